// The GL thread's per-frame GPU work: frame fences and the GPU frame timer over spy entry points,
// the streaming ring's allocation and frame protection on llvmpipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/fences.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gpu_timer.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/vertex_ring.h"
#include "platform/sdl/sdl.h"

namespace {

// Holds the spied calls in call order as "what handle" strings. The tests compare the whole log,
// so an extra, missing or reordered call fails them.
std::vector<std::string> gLog;
// Counted up before use, so the first handle after a reset is 1 and no fence gets 0, which GL
// returns when glFenceSync fails.
uintptr_t gNextSync = 0;
GLenum gWaitAnswer = GL_ALREADY_SIGNALED;
int gTimeouts = 0;  // waits answered with a timeout before gWaitAnswer
bool gNoFenceSync = false;
bool gPollBusy = false;  // polls find the GPU busy, waits find it done

std::string item(const char* what, uintptr_t n) { return std::string(what) + " " + std::to_string(n); }

GLsync APIENTRY spy_fence_sync(GLenum, GLbitfield) {
  ++gNextSync;
  gLog.push_back(item("fence", gNextSync));
  return reinterpret_cast<GLsync>(gNextSync);
}
// A zero timeout is a poll and is logged as "wait"; a non-zero one is logged as "wait100ms"
// whatever its value. gPollBusy decides first, then gTimeouts is used up one call at a time, and
// only then does gWaitAnswer count.
GLenum APIENTRY spy_client_wait(GLsync s, GLbitfield, GLuint64 timeout) {
  gLog.push_back(item(timeout ? "wait100ms" : "wait", reinterpret_cast<uintptr_t>(s)));
  if (gPollBusy) return timeout ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
  if (gTimeouts > 0) {
    --gTimeouts;
    return GL_TIMEOUT_EXPIRED;
  }
  return gWaitAnswer;
}
void APIENTRY spy_delete_sync(GLsync s) { gLog.push_back(item("delete", reinterpret_cast<uintptr_t>(s))); }
void APIENTRY spy_finish() { gLog.push_back("finish"); }

// Names without a spy go to SDL's real lookup, so the rest of GL keeps working on the open
// context. gNoFenceSync is read at each lookup, so a test sets it before the bind that looks the
// name up.
void* fence_loader(const char* name) {
  if (strcmp(name, "glFenceSync") == 0) return gNoFenceSync ? nullptr : reinterpret_cast<void*>(&spy_fence_sync);
  if (strcmp(name, "glClientWaitSync") == 0) return reinterpret_cast<void*>(&spy_client_wait);
  if (strcmp(name, "glDeleteSync") == 0) return reinterpret_cast<void*>(&spy_delete_sync);
  if (strcmp(name, "glFinish") == 0) return reinterpret_cast<void*>(&spy_finish);
  return qz_sdl_gl_proc_address(name);
}

class FenceSpy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    // The spies write to plain globals without a lock, so the fence calls have to run on the
    // test's own thread.
    ASSERT_FALSE(qzgl_rt_active());
    old_ = qzgl_gl_set_loader(fence_loader);
    gLog.clear();
    gNextSync = 0;
    gWaitAnswer = GL_ALREADY_SIGNALED;
    gTimeouts = 0;
    gNoFenceSync = false;
    qzgl_fence_reset();
    qzgl_fence_set_depth(0);
    bind();
  }
  // The order matters: the old loader goes back before the bind, so that the bind finds the real
  // entry points and not the spies. The depth then returns to what the environment asks for.
  void TearDown() override {
    qzgl_fence_set_depth(0);
    qzgl_fence_reset();
    qzgl_gl_set_loader(old_);
    qzgl_fence_bind();
    qzgl_fence_set_depth(qzgl_frames_in_flight());
  }
  // A fresh ring for the context, with the depth applied at the next frame end.
  static int bind() {
    const int broken = qzgl_fence_bind();
    qzgl_fence_frame_end();  // applies depth 0: nothing pending
    // Forgets what the bind and the frame end logged. With the handle count back at 0, a test's
    // first fence is number 1.
    gLog.clear();
    gNextSync = 0;
    return broken;
  }
  QzglProcLoader old_ = nullptr;
};

using V = std::vector<std::string>;

TEST_F(FenceSpy, EachFrameWaitsForTheFenceInsertedDepthFramesEarlier) {
  for (int depth = 0; depth <= 4; ++depth) {
    SCOPED_TRACE(depth);
    // Back to depth 0 before the bind, so that fences left by the previous depth are dropped there
    // and do not show up in this round's log.
    qzgl_fence_set_depth(0);
    bind();
    qzgl_fence_set_depth(depth);
    for (int frame = 0; frame < 7; ++frame) qzgl_fence_frame_end();
    V want;
    // Builds the expected log. At depth 2, frames 1 and 2 only insert fences, frame 3 gives "fence
    // 3", "wait 1", "delete 1", and frame 7 ends with "delete 5". At depth 0 it stays empty: no
    // fence is made at all.
    for (int k = 1; depth > 0 && k <= 7; ++k) {
      want.push_back(item("fence", uintptr_t(k)));
      if (k > depth) {
        want.push_back(item("wait", uintptr_t(k - depth)));
        want.push_back(item("delete", uintptr_t(k - depth)));
      }
    }
    EXPECT_EQ(gLog, want);
    EXPECT_EQ(qzgl_fence_depth(), depth);
  }
}

TEST_F(FenceSpy, LoweringTheDepthDropsThePendingFences) {
  qzgl_fence_set_depth(2);
  // The third frame end already waits for fence 1 and deletes it, so fences 2 and 3 are pending
  // when the depth changes. They are then deleted without a wait.
  for (int frame = 0; frame < 3; ++frame) qzgl_fence_frame_end();
  gLog.clear();
  qzgl_fence_set_depth(1);
  qzgl_fence_frame_end();
  // Fences 2 and 3 go; fence 4 has nothing older to wait for.
  EXPECT_EQ(gLog, (V{"delete 3", "delete 2", "fence 4"}));  // in slot order
  gLog.clear();
  qzgl_fence_frame_end();
  EXPECT_EQ(gLog, (V{"fence 5", "wait 4", "delete 4"}));
  const QzglFenceCounters c = qzgl_fence_counters();
  EXPECT_EQ(c.applied_depth, 1);
}

TEST_F(FenceSpy, AFrameTheGpuHoldsIsWaitedForInStepsAndCountedAsHeldBack) {
  qzgl_fence_set_depth(1);
  qzgl_fence_frame_end();
  const QzglFenceCounters before = qzgl_fence_counters();
  gLog.clear();
  // Three timeouts make four calls: the poll and two 100 ms steps time out, and the third step
  // succeeds. The counters see this as one wait and one held-back frame, however many steps it
  // took.
  gTimeouts = 3;
  qzgl_fence_frame_end();
  EXPECT_EQ(gLog, (V{"fence 2", "wait 1", "wait100ms 1", "wait100ms 1", "wait100ms 1", "delete 1"}));
  const QzglFenceCounters after = qzgl_fence_counters();
  EXPECT_EQ(after.held_back - before.held_back, 1u);
  EXPECT_EQ(after.waits - before.waits, 1u);
  EXPECT_EQ(after.broken, 0);
}

TEST_F(FenceSpy, AFailedWaitTurnsTheBoundOffUntilTheNextBind) {
  qzgl_fence_set_depth(1);
  qzgl_fence_frame_end();
  // The wait for fence 1 now fails outright, which is not a timeout to be retried. The frame end
  // reports it on stderr and sets broken, and later frame ends make no GL fence calls.
  gWaitAnswer = GL_WAIT_FAILED;
  testing::internal::CaptureStderr();
  qzgl_fence_frame_end();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("the frames in flight are no longer bounded"),
            std::string::npos);
  EXPECT_EQ(qzgl_fence_counters().broken, 1);
  gLog.clear();
  qzgl_fence_frame_end();
  EXPECT_TRUE(gLog.empty());
  gWaitAnswer = GL_ALREADY_SIGNALED;
  // Calls the bind directly and not the fixture's bind(), so the handle count runs on: fences 1
  // and 2 came before, and the next is 3. It has no older fence to wait for, so it stands alone in
  // the log.
  EXPECT_EQ(qzgl_fence_bind(), 0);
  qzgl_fence_frame_end();
  EXPECT_EQ(gLog, V{"fence 3"});
}

TEST_F(FenceSpy, AContextWithoutFenceSyncIsBrokenFromTheBindAndNeverFences) {
  gNoFenceSync = true;
  // SetUp has already bound with working entry points; this second bind meets the missing
  // glFenceSync and says so in its return value. The finish below still reaches glFinish, which
  // does not depend on fences.
  EXPECT_EQ(bind(), 1);
  qzgl_fence_set_depth(2);
  for (int frame = 0; frame < 4; ++frame) qzgl_fence_frame_end();
  EXPECT_TRUE(gLog.empty());
  qzgl_fence_finish();
  EXPECT_EQ(gLog, V{"finish"});
}

TEST(FenceDepth, FramesInFlightIsOneDigitFromZeroToFour) {
  const struct {
    const char* value;
    int depth;
  } cases[] = {{"0", 0}, {"1", 1}, {"4", 4}, {"5", 0}, {"12", 0}, {"", 0}, {"x", 0}, {"2 ", 0}};
  // A value that is not exactly one digit from 0 to 4 counts as 0 and is not clamped: "5" gives 0,
  // not 4, and the trailing space in "2 " spoils it. The variable is read anew at each call.
  for (const auto& c : cases) {
    setenv("QZPC_FRAMES_IN_FLIGHT", c.value, 1);
    EXPECT_EQ(qzgl_frames_in_flight(), c.depth) << "'" << c.value << "'";
  }
  unsetenv("QZPC_FRAMES_IN_FLIGHT");
  EXPECT_EQ(qzgl_frames_in_flight(), 0);
  // Unlike the variable, the setter clamps: 9 becomes 4 and -1 becomes 0.
  qzgl_fence_set_depth(9);
  EXPECT_EQ(qzgl_fence_depth(), 4);
  qzgl_fence_set_depth(-1);
  EXPECT_EQ(qzgl_fence_depth(), 0);
}

// ---- The GPU frame timer over spy queries ----

std::vector<GLuint> gCounters;  // queries stamped
// The answer to each availability query; 0 keeps the results of all stamped frames outstanding.
GLuint gAvailable = 1;
// The counter width reported to the timer. With 48 bits, timestamps wrap at 2^48, so a frame's end
// can be smaller than its start.
GLint gBits = 48;
uint64_t gStart = 0, gEnd = 0;
bool gNoQueryCounter = false;

// Hands out names from 1 upwards. The timer uses them in pairs, so a frame's start stamp has an
// odd name and its end stamp the even one after it, which q_ui64v relies on.
void APIENTRY q_gen(GLsizei n, GLuint* ids) {
  for (GLsizei i = 0; i < n; ++i) ids[i] = GLuint(i + 1);
}
void APIENTRY q_delete(GLsizei, const GLuint*) {}
void APIENTRY q_counter(GLuint id, GLenum) { gCounters.push_back(id); }
void APIENTRY q_uiv(GLuint, GLenum, GLuint* out) { *out = gAvailable; }
// Start queries have odd names, end queries even ones.
void APIENTRY q_ui64v(GLuint id, GLenum, GLuint64* out) { *out = id % 2 ? gStart : gEnd; }
void APIENTRY q_iv(GLenum, GLenum, GLint* out) { *out = gBits; }

void* timer_loader(const char* name) {
  const struct {
    const char* name;
    void* fn;
  } spies[] = {{"glGenQueries", reinterpret_cast<void*>(&q_gen)},
               {"glDeleteQueries", reinterpret_cast<void*>(&q_delete)},
               {"glQueryCounter", gNoQueryCounter ? nullptr : reinterpret_cast<void*>(&q_counter)},
               {"glGetQueryObjectuiv", reinterpret_cast<void*>(&q_uiv)},
               {"glGetQueryObjectui64v", reinterpret_cast<void*>(&q_ui64v)},
               {"glGetQueryiv", reinterpret_cast<void*>(&q_iv)}};
  // A matching name returns its entry even when that is null, so a glQueryCounter meant to be
  // missing is not found in the real context after all.
  for (const auto& s : spies)
    if (strcmp(name, s.name) == 0) return s.fn;
  return qz_sdl_gl_proc_address(name);
}

class TimerSpy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_FALSE(qzgl_rt_active());
    old_ = qzgl_gl_set_loader(timer_loader);
    gCounters.clear();
    gAvailable = 1;
    gBits = 48;
    gNoQueryCounter = false;
    // Drops timer state left from before, so the first chunk of the test opens the timer again
    // through the spies.
    ft_close(false, false);
  }
  void TearDown() override {
    // Closed while the spy loader is still installed; the query names are made up and mean nothing
    // to the real context.
    ft_close(false, false);
    qzgl_gl_set_loader(old_);
  }
  static void frame() {
    ft_chunk_begin(false, false);
    ft_chunk_begin(false, false);  // a frame's later chunks stamp nothing more
    ft_frame_end();
  }
  QzglProcLoader old_ = nullptr;
};

TEST_F(TimerSpy, AWrappedFortyEightBitCounterStillGivesTheFrameTime) {
  // The start lies 1,000,000 ns before the wrap and the end 2,000,000 ns after it, so the frame
  // took 3,000,000 ns. A plain 64-bit subtraction would give a huge number.
  gStart = (uint64_t(1) << 48) - 1000000;
  gEnd = 2000000;
  uint64_t ns = 0;
  uint32_t before = 0;
  // The count may already be above zero, so the test takes it as a base and expects one more.
  ASSERT_GE(qzgl_rt_gpu_timer_read(&ns, &before), 0);
  frame();
  uint32_t count = 0;
  EXPECT_EQ(qzgl_rt_gpu_timer_read(&ns, &count), 1);
  EXPECT_EQ(count, before + 1);
  EXPECT_EQ(ns, 3000000u);  // 3 ms
  EXPECT_EQ(gCounters, (std::vector<GLuint>{1, 2}));
}

TEST_F(TimerSpy, ResultsSixFramesLateSkipTheSeventhFrame) {
  gAvailable = 0;
  // Each frame takes two stamps, so six frames without results fill the ring with 12 queries. The
  // seventh goes untimed and is counted in ring_full.
  for (int f = 0; f < 6; ++f) frame();
  EXPECT_EQ(gCounters.size(), 12u);
  const QzglGpuTimerCounters before = qzgl_gpu_timer_counters();
  ft_chunk_begin(false, false);
  ft_frame_end();
  EXPECT_EQ(gCounters.size(), 12u);  // no stamp this frame
  const QzglGpuTimerCounters after = qzgl_gpu_timer_counters();
  EXPECT_EQ(after.ring_full - before.ring_full, 1u);
  EXPECT_EQ(after.stamped, 6u);
  // Once the results are in, the ring turns again.
  gAvailable = 1;
  gStart = 100;
  gEnd = 5100;
  frame();
  EXPECT_EQ(gCounters.size(), 14u);
  // The six late frames and the one just drawn have all been read back.
  EXPECT_EQ(qzgl_gpu_timer_counters().back, 7u);
}

TEST_F(TimerSpy, MissingEntryPointsMakeTheTimerUnavailableOnce) {
  gNoQueryCounter = true;
  testing::internal::CaptureStderr();
  frame();
  frame();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "qzgl: GPU frame timer unavailable (entry points missing)";
  EXPECT_NE(err.find(line), std::string::npos);
  // The first and last places found are the same, so the two frames printed the line once.
  EXPECT_EQ(err.find(line), err.rfind(line));
  uint64_t ns = 0;
  uint32_t count = 0;
  EXPECT_EQ(qzgl_rt_gpu_timer_read(&ns, &count), -1);
  ft_close(false, false);
  // Closing clears the unavailable state, although glQueryCounter is still missing here: the lack
  // is noticed when a frame is stamped, not when the time is read.
  EXPECT_GE(qzgl_rt_gpu_timer_read(&ns, &count), 0);
}

// ---- The streaming ring on llvmpipe (buffer storage is there) ----

class Ring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_FALSE(qzgl_rt_active());
    qzgl_ring_reset();
    unsetenv("QZPC_STREAM_RING");
    unsetenv("QZPC_STREAM_RING_MB");
  }
  // The variables go first, then the ring, so the next test that asks for a ring opens one of the
  // default size.
  void TearDown() override {
    unsetenv("QZPC_STREAM_RING");
    unsetenv("QZPC_STREAM_RING_MB");
    qzgl_ring_reset();
  }
  static constexpr size_t kMB = 1 << 20;
  // 5 MB, because the largest upload tried has to exceed the 4 MB limit of a 16 MB ring.
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(5 * kMB, 0x5A);
};

TEST_F(Ring, TheSizeComesFromTheVariableAndZeroSwitchesTheRingOffQuietly) {
  // Sizes that are too large, zero, empty or not a number fall back to 16 MB. A size of 0 does not
  // switch the ring off; only QZPC_STREAM_RING=0 does, further down.
  const struct {
    const char* mb;
    size_t size;
  } cases[] = {{"300", 16}, {"8", 8}, {"256", 256}, {"0", 16}, {"abc", 16}, {"", 16}};
  for (const auto& c : cases) {
    // The size is taken when the ring opens, so each case needs a reset before its variable
    // counts.
    qzgl_ring_reset();
    setenv("QZPC_STREAM_RING_MB", c.mb, 1);
    ASSERT_EQ(qzgl_ring_usable(), 1) << c.mb;
    EXPECT_EQ(qzgl_ring_counters().size, c.size * kMB) << c.mb;
    EXPECT_NE(qzgl_ring_buffer(), 0u);
  }
  qzgl_ring_reset();
  setenv("QZPC_STREAM_RING", "0", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_ring_usable(), 0);
  EXPECT_EQ(qzgl_ring_usable(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("streaming ring"), std::string::npos);
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 64), -1);
}

TEST_F(Ring, UploadsAreAlignedRefusedWhenTooLargeAndWrapToTheNextLap) {
  ASSERT_EQ(qzgl_ring_usable(), 1);
  const QzglRingCounters start = qzgl_ring_counters();
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 5 * kMB), -1);  // above a quarter of 16 MB
  EXPECT_EQ(qzgl_ring_counters().too_large - start.too_large, 1u);
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 0), -1);
  // The offsets follow from rounding up: 10 bytes end at 10, the next upload starts at 64 and ends
  // at 164, the next starts at 256 and ends at 264, and the plain put rounds that to 272, a
  // multiple of 16.
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 10), 0);
  EXPECT_EQ(qzgl_ring_put_aligned(bytes_.data(), 100, 64), 64);
  EXPECT_EQ(qzgl_ring_put_aligned(bytes_.data(), 8, 256), 256);
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 8), 272);
  const uint64_t generation = qzgl_ring_generation();
  qzgl_ring_note_frame();
  EXPECT_EQ(qzgl_ring_generation(), generation + 1);
  for (int i = 0; i < 3; ++i) ASSERT_GE(qzgl_ring_put(bytes_.data(), 4 * kMB), 0);
  // The frame is closed before the wrap. Within one frame the last 4 MB would reach that frame's
  // own data and be refused.
  qzgl_ring_exec_frame_end();
  qzgl_ring_note_frame();
  // 288 bytes + 12 MB written: 4 MB more would pass the end and start the next lap.
  const int64_t at = qzgl_ring_put(bytes_.data(), 4 * kMB);
  EXPECT_EQ(at, 0);
  // Four small uploads, three of 4 MB and the wrapped one make 8; the two refused calls are not
  // counted.
  EXPECT_EQ(qzgl_ring_counters().uploads - start.uploads, 8u);
}

TEST_F(Ring, AFrameMayNotOverwriteItsOwnData) {
  ASSERT_EQ(qzgl_ring_usable(), 1);
  const QzglRingCounters start = qzgl_ring_counters();
  for (int i = 0; i < 3; ++i) ASSERT_GE(qzgl_ring_put(bytes_.data(), 4 * kMB), 0);
  ASSERT_GE(qzgl_ring_put(bytes_.data(), 4 * kMB - 100 * 1024), 0);  // 15.9 MB in this frame
  // Only 100 KB are left before the end, so 200 KB would have to start at 0, where this frame's
  // first upload lies. The put is refused and counted in share_used.
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 200 * 1024), -1);
  EXPECT_EQ(qzgl_ring_counters().share_used - start.share_used, 1u);
  // The next frame has its share again.
  qzgl_ring_exec_frame_end();
  qzgl_ring_note_frame();
  EXPECT_EQ(qzgl_ring_put(bytes_.data(), 200 * 1024), 0);
}

TEST_F(Ring, AWriteReachingAFrameInFlightWaitsForItsFence) {
  // The ring's fences are spies that find every frame still on the GPU when polled.
  const QzglProcLoader old = qzgl_gl_set_loader(fence_loader);
  gLog.clear();
  gNextSync = 0;
  gPollBusy = true;
  gNoFenceSync = false;
  ASSERT_EQ(qzgl_ring_usable(), 1);
  const QzglRingCounters start = qzgl_ring_counters();
  // Frame 1 writes [0, 8 MB), frame 2 [8 MB, 16 MB): nothing to wait for yet.
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < 2; ++i) ASSERT_GE(qzgl_ring_put(bytes_.data(), 4 * kMB), 0);
    qzgl_ring_exec_frame_end();
    qzgl_ring_note_frame();
  }
  EXPECT_EQ(qzgl_ring_counters().waits, start.waits);
  EXPECT_EQ(qzgl_ring_counters().queued, 2u);
  // Frame 3's first write ends at 20 MB, past frame 1's start plus the ring: frame 1 is waited for.
  gLog.clear();
  // Frame 2 starts at 8 MB and is reached only by writes past 24 MB, so it stays queued. The log
  // shows no poll before the timed wait.
  ASSERT_EQ(qzgl_ring_put(bytes_.data(), 4 * kMB), 0);
  EXPECT_EQ(gLog, (V{"wait100ms 1", "delete 1"}));
  EXPECT_EQ(qzgl_ring_counters().waits - start.waits, 1u);
  EXPECT_EQ(qzgl_ring_counters().queued, 1u);
  EXPECT_EQ(qzgl_ring_counters().broken, 0);
  // Put back here because Ring's TearDown resets only the ring and its variables.
  gPollBusy = false;
  qzgl_gl_set_loader(old);
}

}  // namespace
