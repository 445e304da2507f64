// The render thread over a spy table: what the recorders encode, what the thread hands the
// "driver" back in which order, the name pools, the local answers, draw merging, the frame
// hand-over's depth and a lost context. The thread runs headless unless a test needs swaps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "gl_spy.h"
#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/render_thread.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/sdl.h"

namespace {

using gl_spy::Call;
using gl_spy::log_call;
using gl_spy::word;
// The names below are references to the spy's own state, so a test sets the driver's answers and
// reads its call log through them. The log is filled while the render thread replays, so the
// fixture holds this mutex whenever it touches gCalls.
std::mutex& gMutex = gl_spy::mutex;
std::vector<Call>& gCalls = gl_spy::calls;
std::map<GLenum, GLint>& gIntegers = gl_spy::integers;
GLenum& gError = gl_spy::error;
size_t& gCopy = gl_spy::copy;
// While this is set, a replayed glFlush blocks until the test fulfils the promise. A promise hands
// out its future only once, so a second flush on the same gate would throw. Tests therefore reset
// the pointer once the held flush has returned.
std::promise<void>* gFlushGate = nullptr;

// The call is logged before the wait, so a held flush still takes its place in the log.
void APIENTRY flush() {
  log_call("Flush", {});
  if (gFlushGate) gFlushGate->get_future().wait();
}

// Each test gets a real context whose function table is overwritten twice: first with spies, then
// with the recorders that qzgl_rt_install() puts in front of them. A test then starts the thread
// itself, because several set environment variables or driver answers that must be in place at the
// start.
class RtSpy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_FALSE(qzgl_rt_active()) << "the spy tests run with the render thread off";
    gl_spy::install();
    // This replacement has to precede qzgl_rt_install(). Assigned afterwards, it would overwrite
    // the recorder, and a gated flush would block the test's own thread instead of the render
    // thread.
    qzgl_glFlush = flush;
    // Answers the spy driver gives to integer queries. The tests expect exactly these numbers
    // back, so a changed value here must be changed there too.
    gIntegers = {{GL_MAX_TEXTURE_SIZE, 4096}, {GL_MAX_RENDERBUFFER_SIZE, 8192}, {GL_UNPACK_ALIGNMENT, 4},
                 {GL_VIEWPORT, 77}};
    gError = GL_NO_ERROR;
    gCopy = 0;
    setenv("QZPC_RENDER_THREAD", "1", 1);
    qzgl_rt_install();
    unsetenv("QZPC_RENDER_THREAD");
  }
  // The variable is set only around the start, so one test's choice does not leak into the next.
  // The final clear() drops whatever the start itself asked of the driver, leaving the log to the
  // test's own calls.
  void start(const char* merge = "1") {
    setenv("QZPC_RT_MERGE", merge, 1);
    ASSERT_EQ(qzgl_rt_start_headless(), 1);
    unsetenv("QZPC_RT_MERGE");
    clear();
  }
  // The thread stops first, so nothing is replayed while the table changes. A test may have
  // stopped it already, so a second stop has to be harmless. Reloading then replaces recorders and
  // spies with the real entry points for later tests that share the context.
  void TearDown() override {
    qzgl_rt_stop(0);
    clear();
    if (qzgl_context_handle()) {
      ASSERT_EQ(qzgl_gl_load(), 0);
      qzgl_gl_context_reset();
    }
  }
  static void clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.clear();
  }
  // The calls executed since the last look (everything recorded before is executed first).
  static std::vector<Call> take() {
    // The drain comes before the lock because the render thread keeps logging until the drain
    // returns. Reading first would miss records that are still queued.
    qzgl_rt_drain();
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<Call> out;
    out.swap(gCalls);
    return out;
  }
  static std::vector<std::string> names(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
  }
};

using V = std::vector<std::string>;
using W = std::vector<uint64_t>;

// The arguments are picked to expose a bad round trip through the record: a negative int, floats
// whose bit patterns must survive, booleans, and an offset of 0x123456789 that loses its top bits
// if it is cut to 32. The two pointers are byte offsets into a bound buffer, so they must arrive
// as numbers with nothing copied from them.
TEST_F(RtSpy, RecordsReplayInOrderWithTheirArgumentsNarrowedBack) {
  start();
  qzgl_glViewport(-3, 2, 640, 448);
  qzgl_glClearColor(0.25f, -1.5f, 1e-30f, 1.0f);
  qzgl_glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  qzgl_glBindBufferRange(GL_UNIFORM_BUFFER, 2, 9, GLintptr(0x123456789), 256);
  qzgl_glVertexAttribPointer(3, 4, GL_FLOAT, GL_TRUE, 40, reinterpret_cast<const void*>(24));
  qzgl_glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(0x40));
  qzgl_glFlush();
  const auto calls = take();
  ASSERT_EQ(names(calls), (V{"Viewport", "ClearColor", "ColorMask", "BindBufferRange", "VertexAttribPointer",
                             "DrawElements", "Flush"}));
  EXPECT_EQ(calls[0].a, (W{word(GLint(-3)), 2, 640, 448}));
  EXPECT_EQ(calls[1].a, (W{word(0.25f), word(-1.5f), word(1e-30f), word(1.0f)}));
  EXPECT_EQ(calls[2].a, (W{1, 0, 1, 0}));
  EXPECT_EQ(calls[3].a, (W{GL_UNIFORM_BUFFER, 2, 9, 0x123456789, 256}));
  EXPECT_EQ(calls[4].a, (W{3, 4, GL_FLOAT, 1, 40, 24}));
  EXPECT_EQ(calls[5].a, (W{GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0x40}));
}

TEST_F(RtSpy, GetErrorWaitsForEverythingBeforeItAndAnswersTheRenderThreadsError) {
  start();
  gError = GL_INVALID_VALUE;
  qzgl_glEnable(GL_BLEND);
  qzgl_glDisable(GL_DEPTH_TEST);
  const uint64_t rpcs = qzgl_rt_stats().rpcs;
  EXPECT_EQ(qzgl_glGetError(), GLenum(GL_INVALID_VALUE));
  EXPECT_EQ(qzgl_rt_stats().rpcs, rpcs + 1);
  // The error was read after the two records had executed.
  EXPECT_EQ(names(take()), (V{"Enable", "Disable", "GetError"}));
  // The first query consumed the error, as glGetError does, so the second one finds none.
  EXPECT_EQ(qzgl_glGetError(), GLenum(GL_NO_ERROR));
}

// The copied size is stride * (h - 1) + w * pixel size. The stride is the row length, or the width
// when that is 0, times the pixel size, rounded up to the alignment. For 5 x 3 GL_RED at alignment
// 4 the stride is 8, so 8 * 2 + 5 = 21 bytes are copied and the last row is never read past its
// end.
TEST_F(RtSpy, PixelUploadsAreCopiedWithTheUnpackStrideOrSentSynchronously) {
  start();
  uint8_t px[256];
  // The values start at 1, so no copied byte is zero and the copy cannot be mistaken for the zero
  // padding behind it.
  for (int i = 0; i < 256; ++i) px[i] = uint8_t(i + 1);
  struct Case {
    GLint alignment, row_length;
    GLenum format, type;
    GLint skip_rows;
    int w, h;
    size_t copied;   // bytes handed over (-1: a synchronous request with the caller's pointer)
    size_t record;   // bytes of the record in the chunk
  };
  // A record is 8 bytes, then nine 8-byte arguments, then the pixels with 8 zero bytes, rounded up
  // to a multiple of 8: 21 + 8 = 29 becomes 32. The last three cases differ from the first in one
  // setting each (format, type or skipped rows), and that alone forces the synchronous path.
  const Case cases[] = {
      {4, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0, 3, 2, 24, 8 + 9 * 8 + 32},  // stride 12, declared 32
      {8, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0, 3, 2, 28, 8 + 9 * 8 + 40},  // stride 16, declared 36
      {4, 7, GL_RGBA, GL_UNSIGNED_BYTE, 0, 3, 2, 40, 8 + 9 * 8 + 48},  // stride 28
      {4, 0, GL_RED, GL_UNSIGNED_BYTE, 0, 5, 3, 21, 8 + 9 * 8 + 32},   // stride 8, declared 29
      {4, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 2, 0, 8 + 9 * 8 + 8},    // nothing to copy, the 8 zero bytes
      {4, 0, GL_RGB, GL_UNSIGNED_BYTE, 0, 3, 2, size_t(-1), 0},
      {4, 0, GL_RGBA, GL_FLOAT, 0, 3, 2, size_t(-1), 0},
      {4, 0, GL_RGBA, GL_UNSIGNED_BYTE, 1, 3, 2, size_t(-1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " row " << c.row_length << " format 0x"
                                    << std::hex << c.format << " type 0x" << c.type << std::dec << " skip "
                                    << c.skip_rows);
    qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
    qzgl_glPixelStorei(GL_UNPACK_ROW_LENGTH, c.row_length);
    qzgl_glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skip_rows);
    // This drains the three PixelStorei records, so that neither the log nor the byte counter read
    // next includes them.
    take();
    const QzglRtCounters before = qzgl_rt_stats();
    // This is how many bytes the spy saves from the pixel pointer. For a copied upload it reaches
    // 8 past the pixels, so the zero padding is checked as well.
    gCopy = c.copied == size_t(-1) ? 24 : c.copied + 8;
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.w, c.h, 0, c.format, c.type, px);
    const auto calls = take();
    const QzglRtCounters after = qzgl_rt_stats();
    ASSERT_EQ(names(calls), V{"TexImage2D"});
    if (c.copied == size_t(-1)) {
      EXPECT_EQ(after.rpc_by_kind[14], before.rpc_by_kind[14] + 1);
      // A synchronous upload can pass the caller's pointer on, because the caller waits until the
      // driver is done with it. A copied upload must show a different address, as the caller may
      // reuse its memory at once.
      EXPECT_EQ(calls[0].a[8], word(static_cast<const void*>(px)));
      continue;
    }
    // The record and the drain's request record (16 bytes) went over.
    EXPECT_EQ(after.bytes - before.bytes, c.record + 16);
    EXPECT_NE(calls[0].a[8], word(static_cast<const void*>(px)));
    std::vector<uint8_t> want(px, px + c.copied);
    want.insert(want.end(), 8, 0);
    EXPECT_EQ(calls[0].bytes, want);
  }
  qzgl_glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  qzgl_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Without pixels nothing is copied and the driver sees a null pointer.
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const auto calls = take();
  ASSERT_EQ(names(calls), (V{"PixelStorei", "PixelStorei", "PixelStorei", "TexImage2D"}));
  EXPECT_EQ(calls[3].a[8], 0u);
}

TEST_F(RtSpy, NamesComeFromPoolsThatTheRenderThreadRefills) {
  start();
  int pending = 0;
  ASSERT_EQ(qzgl_rt_pool_count(0, &pending), 256u);
  const uint64_t rpcs = qzgl_rt_stats().rpcs;
  // The render thread is held in a glFlush, so that the refill waits behind it.
  std::promise<void> gate;
  // Set before the flush is recorded, so the render thread is certain to find the gate when it
  // replays the call.
  gFlushGate = &gate;
  qzgl_glFlush();
  GLuint names[300] = {};
  qzgl_glGenTextures(200, names);
  EXPECT_EQ(qzgl_rt_stats().rpcs, rpcs);  // served at once
  for (int i = 1; i < 200; ++i) EXPECT_EQ(names[i], names[i - 1] + 1);
  // 256 - 200 leaves 56, which is under the refill mark of 128. The refill shows as pending and
  // cannot finish, since the render thread is still held in the flush.
  EXPECT_EQ(qzgl_rt_pool_count(0, &pending), 56u);  // below half the fill: a refill is on its way
  EXPECT_EQ(pending, 1);
  gate.set_value();
  take();
  // Only after take() has drained is the flush known to have returned, so the gate can be removed
  // without the render thread still using it.
  gFlushGate = nullptr;
  EXPECT_EQ(qzgl_rt_pool_count(0, &pending), 256u);
  EXPECT_EQ(pending, 0);
  // More than the pool holds: a miss served by a synchronous request.
  const QzglRtCounters before = qzgl_rt_stats();
  GLuint many[300] = {};
  qzgl_glGenTextures(300, many);
  const QzglRtCounters after = qzgl_rt_stats();
  EXPECT_EQ(after.pool_misses, before.pool_misses + 1);
  EXPECT_EQ(after.rpc_by_kind[13], before.rpc_by_kind[13] + 1);
  EXPECT_NE(many[299], 0u);
  EXPECT_EQ(qzgl_rt_pool_count(0, nullptr), 256u);
  // Buffers have a fill of 32: taking 17 leaves 15 and asks for a refill.
  GLuint b[17];
  qzgl_glGenBuffers(17, b);
  take();
  EXPECT_EQ(qzgl_rt_pool_count(1, &pending), 32u);
}

TEST_F(RtSpy, FourQueriesAreAnsweredOnTheGameThread) {
  // This has to come before start(), because the binding is read from the driver there and tracked
  // on the game thread afterwards.
  gIntegers[GL_DRAW_FRAMEBUFFER_BINDING] = 3;
  start();
  const uint64_t rpcs = qzgl_rt_stats().rpcs;
  GLint v = -1;
  qzgl_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  EXPECT_EQ(v, 4096);  // asked of the driver when the thread started
  qzgl_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &v);
  EXPECT_EQ(v, 8192);
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
  EXPECT_EQ(v, 3);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, 7);
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
  EXPECT_EQ(v, 7);
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &v);
  EXPECT_EQ(v, 7);
  // GL_FRAMEBUFFER bound 7 to both targets, and this moves only the read target to 5. Deleting 7
  // then has to reset the draw binding to 0, as GL does for a bound framebuffer, and leave the
  // read binding at 5.
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, 5);
  const GLuint seven = 7;
  qzgl_glDeleteFramebuffers(1, &seven);
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
  EXPECT_EQ(v, 0);
  qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(qzgl_rt_stats().rpcs, rpcs);
  // Any other name is a synchronous request.
  qzgl_glGetIntegerv(GL_VIEWPORT, &v);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(qzgl_rt_stats().rpcs, rpcs + 1);
}

// The order of calls must survive the detour: the half-filled current chunk is submitted first,
// then the oversized one, so Enable still executes before BufferData.
TEST_F(RtSpy, ARecordAboveAChunkGetsAOneOffChunkSubmittedAtOnce) {
  start();
  std::vector<uint8_t> data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  qzgl_glEnable(GL_BLEND);  // the current chunk holds a record already
  const QzglRtCounters before = qzgl_rt_stats();
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STREAM_DRAW);
  const QzglRtCounters after = qzgl_rt_stats();
  // The chunk that was current and the one-off chunk.
  EXPECT_EQ(after.chunks, before.chunks + 2);
  // Bytes are counted on submission, so the Enable recorded before the first reading is included:
  // 8 + 8 = 16 for it, then 8 + 4 * 8 + 300000 for the upload.
  EXPECT_EQ(after.bytes - before.bytes, 16u + (8 + 4 * 8 + 300000));
  const auto calls = take();
  ASSERT_EQ(names(calls), (V{"Enable", "BufferData"}));
  EXPECT_EQ(calls[1].bytes, data);
}

// Vertex k of a strip: 40 bytes whose first word is k.
std::vector<uint8_t> strip(uint32_t first, uint32_t count, uint32_t stride) {
  std::vector<uint8_t> v(size_t(count) * stride, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = first + i;
    memcpy(&v[size_t(i) * stride], &k, 4);
  }
  return v;
}

// Nine strips become one draw of 9 * 4 + 8 * 2 = 52 vertices, or 52 * 40 = 2080 bytes. The two
// stitching vertices between strips give only triangles without area, and being an even number
// they keep the winding of the next strip. Since the tenth pair runs by itself, the buffer ends up
// holding the last upload, as it would without merging.
TEST_F(RtSpy, TenStripPairsMergeIntoOneUploadAndOneDrawAndTheTenthRunsUnmerged) {
  start();
  for (uint32_t q = 0; q < 10; ++q) {
    const auto v = strip(q * 4, 4, 40);
    qzgl_glBufferData(GL_ARRAY_BUFFER, 160, v.data(), GL_STREAM_DRAW);
    qzgl_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  const QzglRtCounters before = qzgl_rt_stats();
  const auto calls = take();
  const QzglRtCounters after = qzgl_rt_stats();
  ASSERT_EQ(names(calls), (V{"BufferData", "DrawArrays", "BufferData", "DrawArrays"}));
  EXPECT_EQ(calls[0].a[1], 2080u);
  EXPECT_EQ(calls[1].a, (W{GL_TRIANGLE_STRIP, 0, 52}));
  EXPECT_EQ(calls[2].a[1], 160u);
  EXPECT_EQ(calls[3].a, (W{GL_TRIANGLE_STRIP, 0, 4}));
  // The stitched vertex order: each strip, then its last vertex and the next strip's first.
  std::vector<uint32_t> order;
  for (size_t i = 0; i < calls[0].bytes.size(); i += 40) {
    uint32_t k;
    memcpy(&k, &calls[0].bytes[i], 4);
    order.push_back(k);
  }
  // For the first two strips this gives 0 1 2 3, 3 4, 4 5 6 7.
  std::vector<uint32_t> want;
  for (uint32_t q = 0; q < 9; ++q) {
    if (q) {
      want.push_back(q * 4 - 1);
      want.push_back(q * 4);
    }
    for (uint32_t i = 0; i < 4; ++i) want.push_back(q * 4 + i);
  }
  EXPECT_EQ(order, want);
  EXPECT_EQ(after.merge_runs - before.merge_runs, 1u);
  // Nine uploads and nine draws became one of each: 18 - 2 = 16.
  EXPECT_EQ(after.calls_saved - before.calls_saved, 16u);
}

// The last pair of a run stays unmerged, so two pairs leave just one and nothing to join it to.
// With alternating strides the uploads are 160 and 256 bytes, and no neighbours match. The
// triangle list is the counterexample that does merge.
TEST_F(RtSpy, RunsThatDoNotQualifyExecuteUnmerged) {
  struct Case {
    const char* what;
    std::vector<uint32_t> strides;
    GLenum mode;
    uint32_t count;
    const char* merge;
    size_t calls;
  };
  const Case cases[] = {
      {"two pairs", {40, 40}, GL_TRIANGLE_STRIP, 4, "1", 4},
      {"strides differ", {40, 64, 40, 64}, GL_TRIANGLE_STRIP, 4, "1", 8},
      {"a strip of two vertices", {40, 40, 40}, GL_TRIANGLE_STRIP, 2, "1", 6},
      {"merging off", {40, 40, 40, 40}, GL_TRIANGLE_STRIP, 4, "0", 8},
      {"a triangle list", {64, 64, 64, 64}, GL_TRIANGLES, 6, "1", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Merging is chosen at the start of the thread, so each case starts and stops its own.
    start(c.merge);
    for (size_t i = 0; i < c.strides.size(); ++i) {
      const auto v = strip(uint32_t(i) * c.count, c.count, c.strides[i]);
      qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size()), v.data(), GL_STREAM_DRAW);
      qzgl_glDrawArrays(c.mode, 0, GLsizei(c.count));
    }
    const auto calls = take();
    EXPECT_EQ(calls.size(), c.calls);
    if (c.mode == GL_TRIANGLES) {
      // Concatenated with no stitching vertices: 3 lists of 6 in one draw, then the last pair.
      ASSERT_EQ(calls.size(), 4u);
      EXPECT_EQ(calls[0].a[1], 3u * 6 * 64);
      EXPECT_EQ(calls[1].a, (W{GL_TRIANGLES, 0, 18}));
      EXPECT_EQ(calls[3].a, (W{GL_TRIANGLES, 0, 6}));
    }
    qzgl_rt_stop(0);
  }
}

// The first three draws merge into one of 2 + 5 + 1 = 8 instances with 8 * 148 bytes, and the
// last, with 3, runs alone. Switched off, all four uploads and four draws reach the driver.
TEST_F(RtSpy, InstancedQuadsMergeUnlessSwitchedOff) {
  for (const char* inst : {"1", "0"}) {
    SCOPED_TRACE(inst);
    setenv("QZPC_RT_MERGE_INST", inst, 1);
    start();
    unsetenv("QZPC_RT_MERGE_INST");
    const GLsizei counts[] = {2, 5, 1, 3};
    for (GLsizei n : counts) {
      std::vector<uint8_t> v(size_t(n) * 148, uint8_t(n));
      qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size()), v.data(), GL_DYNAMIC_DRAW);
      qzgl_glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, n);
    }
    const auto calls = take();
    if (inst[0] == '1') {
      ASSERT_EQ(calls.size(), 4u);
      EXPECT_EQ(calls[0].a[1], 8u * 148);
      EXPECT_EQ(calls[1].a, (W{GL_TRIANGLE_STRIP, 0, 4, 8}));
      EXPECT_EQ(calls[3].a, (W{GL_TRIANGLE_STRIP, 0, 4, 3}));
    } else {
      EXPECT_EQ(calls.size(), 8u);
    }
    qzgl_rt_stop(0);
  }
}

TEST_F(RtSpy, WithDepthTwoTheHandOverBlocksAtTheThirdFrameAhead) {
  setenv("QZPC_RENDER_THREAD_DEPTH", "2", 1);
  start();
  unsetenv("QZPC_RENDER_THREAD_DEPTH");
  std::promise<void> gate;
  gFlushGate = &gate;
  qzgl_glFlush();  // holds the render thread inside frame 1
  qzgl_rt_frame_end();
  qzgl_rt_frame_end();  // two frames ahead: allowed
  // The third hand-over is expected to block, so it runs on a helper thread while this one only
  // waits, and nothing is recorded from two threads at once.
  auto third = std::async(std::launch::async, [] { qzgl_rt_frame_end(); });
  // This must stay an EXPECT. An ASSERT would leave the test with the gate closed, and the
  // destructor of the std::async future would wait forever for the blocked hand-over.
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  gate.set_value();
  EXPECT_EQ(third.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  gFlushGate = nullptr;
  take();
  EXPECT_EQ(qzgl_rt_frames_done(), 3u);
}

TEST_F(RtSpy, StoppingExecutesEverythingSubmittedIncludingItsSwaps) {
  start();
  uint64_t before[6];
  qzgl_rt_counters(before);
  for (int f = 0; f < 3; ++f) {
    qzgl_glClear(GL_COLOR_BUFFER_BIT);
    qzgl_rt_swap(nullptr);
    qzgl_rt_frame_end();
  }
  // No frame end follows this record, so it reaches the driver only if the stop submits the
  // unfinished chunk before the thread ends.
  qzgl_glDepthFunc(GL_LEQUAL);  // recorded, not yet handed over
  qzgl_rt_stop(0);
  EXPECT_FALSE(qzgl_rt_active());
  uint64_t after[6];
  qzgl_rt_counters(after);
  EXPECT_EQ(after[4] - before[4], 3u);  // headless swaps
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_EQ(names(gCalls), (V{"Clear", "Clear", "Clear", "DepthFunc"}));
}

// Fails with an error text that names a lost context, which the render thread acts on at the first
// failure. The other failing swap below uses a text that does not, and there the thread retries.
int lost_swap(SDL_Window*) {
  qz_sdl_set_error("eglSwapBuffers failed: EGL_CONTEXT_LOST (0x300e)");
  return -1;
}

TEST_F(RtSpy, ALostContextDropsRecordsAndAnswersRequestsWithFailureValues) {
  // The real window and context, so that swaps are made; the calls still go to the spies.
  SDL_Window* window = qzpc_pad_sdl_window();
  ASSERT_NE(window, nullptr);
  // This bypasses start(), which is headless, so the log has to be cleared by hand.
  ASSERT_EQ(qzgl_rt_start(window, qzgl_context_handle()), 1);
  clear();
  QzSdlSwapFn old = qz_sdl_set_swap(lost_swap);
  testing::internal::CaptureStderr();
  qzgl_rt_swap(window);
  qzgl_rt_frame_end();
  qzgl_rt_drain();
  const std::string err = testing::internal::GetCapturedStderr();
  qz_sdl_set_swap(old);
  EXPECT_EQ(qzgl_rt_context_lost(), 1);
  EXPECT_EQ(err.find("swap failed"), std::string::npos) << err;
  clear();
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  // The outputs begin with values that no failure answer uses, so a request that returned without
  // writing them would be noticed.
  GLint v = 12345, status = 12345, length = 5;
  qzgl_glGetIntegerv(GL_VIEWPORT, &v);
  qzgl_glGetShaderiv(4, GL_COMPILE_STATUS, &status);
  char log[8] = "garbage";
  qzgl_glGetShaderInfoLog(4, sizeof log, &length, log);
  EXPECT_EQ(qzgl_glGetUniformLocation(4, "uColour"), -1);
  EXPECT_EQ(qzgl_glCreateShader(GL_VERTEX_SHADER), 0u);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(status, GL_FALSE);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(log[0], 0);
  {
    // The inner scope releases the mutex before the stop and the clear() in TearDown, which locks
    // it again. The message's gCalls[0] is evaluated only when the check fails, so an empty log is
    // never indexed.
    std::lock_guard<std::mutex> lock(gMutex);
    EXPECT_TRUE(gCalls.empty()) << gCalls.size() << " calls reached the driver, the first " << gCalls[0].name;
  }
  qzgl_rt_stop(1);
  EXPECT_EQ(qzgl_rt_context_lost(), 0);
  EXPECT_EQ(qz_sdl_gl_current_context(), qzgl_context_handle());
}

int failing_swap(SDL_Window*) {
  qz_sdl_set_error("BadSurface");
  return -1;
}

// Swap 1 fails without a bind, and swaps 2 to 30 make 29 binds, so the context still counts as
// usable after the loop. Swap 31 makes the 30th bind, and its failure marks the context lost.
TEST_F(RtSpy, ThirtyBindsFollowedByFailedSwapsAskForANewContext) {
  SDL_Window* window = qzpc_pad_sdl_window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(qzgl_rt_start(window, qzgl_context_handle()), 1);
  QzSdlSwapFn old = qz_sdl_set_swap(failing_swap);
  testing::internal::CaptureStderr();
  // The first swap fails; each later one binds the surface first, and the 30th bind's failure
  // gives up on the context.
  for (int swap = 1; swap <= 30; ++swap) {
    qzgl_rt_swap(window);
    qzgl_rt_frame_end();
    // Draining each round makes sure the swap has been executed before the lost flag is read.
    qzgl_rt_drain();
    EXPECT_EQ(qzgl_rt_context_lost(), 0) << swap;
  }
  qzgl_rt_swap(window);
  qzgl_rt_frame_end();
  qzgl_rt_drain();
  const std::string err = testing::internal::GetCapturedStderr();
  qz_sdl_set_swap(old);
  EXPECT_EQ(qzgl_rt_context_lost(), 1);
  EXPECT_NE(err.find("qzgl: a swap failed (BadSurface); the context is bound again before the next one"),
            std::string::npos);
  EXPECT_NE(err.find("qzgl: 30 binds to the window's surface were followed by failed swaps (BadSurface); the GL "
                     "context is built again"),
            std::string::npos);
  EXPECT_EQ(qzgl_rt_stats().rebinds, 30u);
  qzgl_rt_stop(1);
  EXPECT_EQ(qz_sdl_gl_current_context(), qzgl_context_handle());
}

// The first three of a frame's four pairs become one upload and one draw, which saves 6 - 2 = 4
// calls. The texture bind at the end of each frame keeps runs from joining across frames.
TEST_F(RtSpy, TheStatisticsReportComesEveryThousandFrames) {
  setenv("QZPC_RENDER_THREAD_STATS", "1", 1);
  start();
  unsetenv("QZPC_RENDER_THREAD_STATS");
  testing::internal::CaptureStderr();
  for (int f = 0; f < 1000; ++f) {
    for (uint32_t q = 0; q < 4; ++q) {
      const auto v = strip(q * 4, 4, 40);
      qzgl_glBufferData(GL_ARRAY_BUFFER, 160, v.data(), GL_STREAM_DRAW);
      qzgl_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    qzgl_glBindTexture(GL_TEXTURE_2D, 3);
    qzgl_rt_frame_end();
  }
  // There is no drain before this, so the report has to be written by the time the thousandth
  // qzgl_rt_frame_end() returns.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl render thread: 1000 frames: per frame "), std::string::npos) << err;
  EXPECT_NE(err.find("qzgl render thread: round trips by call (op:count):"), std::string::npos);
  EXPECT_NE(err.find("qzgl render thread:   op BufferData"), std::string::npos);
  // Four pairs a frame: three merged, the last one's draw executes as a record and counts; each
  // frame's run of draws starts after the texture bind of the frame before.
  EXPECT_NE(err.find("draws 1.0/frame, state-run starts 1.0/frame"), std::string::npos) << err;
  // The newline in the expected text means that no other call may be listed after BindTexture.
  EXPECT_NE(err.find("run breaks by first state op: BindTexture=1.0\n"), std::string::npos) << err;
  EXPECT_NE(err.find("merged immediate-mode draws: 1.0 runs/frame, 4.0 driver calls saved/frame"), std::string::npos);
}

// GLSTATS overrides an explicit request for the thread and says so on stderr. The variable is
// removed before GLFINISH is tried, since it would keep the answer at 0; a GLFINISH of "0" counts
// as off and leaves the thread wanted.
TEST(RtSwitches, TheToolsThatCallTheDriverThemselvesSwitchTheThreadOff) {
  setenv("QZPC_RENDER_THREAD", "1", 1);
  setenv("QZPC_GLSTATS", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_rt_wanted(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "qzgl: render thread off: QZPC_GLSTATS calls the driver from the game thread"),
            std::string::npos);
  unsetenv("QZPC_GLSTATS");
  setenv("QZPC_GLFINISH", "0", 1);
  EXPECT_EQ(qzgl_rt_wanted(), 1);
  unsetenv("QZPC_GLFINISH");
  setenv("QZPC_RENDER_THREAD", "0", 1);
  EXPECT_EQ(qzgl_rt_wanted(), 0);
  setenv("QZPC_RENDER_THREAD", "", 1);
  qzgl_rt_set_default(1);
  EXPECT_EQ(qzgl_rt_wanted(), 1);
  qzgl_rt_set_default(0);
  EXPECT_EQ(qzgl_rt_wanted(), 0);
  unsetenv("QZPC_RENDER_THREAD");
}

}  // namespace
