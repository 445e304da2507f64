// Dynamic resolution on real GL: the render scale steps down and up from GPU frame times within its
// bounds, resizing the frame target; timed by a stand-in sample source and by timestamp queries
// around frames drawn on llvmpipe.
#include "platform/gl/dynres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gl_test_env.h"
#include "platform/gl/aspect.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/render_thread.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/video.h"

namespace {

uint64_t gSampleNs = 0;
uint32_t gCount = 0;
int gTimerResult = 1;
int gRtActive = 1;
int gRtWanted = 1;
std::vector<int> gTimerSwitches;

int sample_read(uint64_t* ns, uint32_t* count) {
  *ns = gSampleNs;
  *count = gCount;
  return gTimerResult;
}
void sample_enable(int on) { gTimerSwitches.push_back(on); }
int rt_wanted() { return gRtWanted; }
int rt_active() { return gRtActive; }

// What the timer handed the last step, read through to `gRead` (the planted samples, or the
// render thread's timer).
constexpr int kUnread = -2;
struct Handed {
  int result = kUnread;
  uint64_t ns = 0;
  uint32_t serial = 0;
};
Handed gHanded;
int (*gRead)(uint64_t*, uint32_t*) = sample_read;
int handed_read(uint64_t* ns, uint32_t* count) {
  gHanded.result = gRead(ns, count);
  gHanded.ns = *ns;
  gHanded.serial = *count;
  return gHanded.result;
}

// The frame target's pixel size.
std::pair<uint32_t, uint32_t> target() {
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  return {w, h};
}

class Dynres : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
    saved_ = qzgl_dynres_services();
    qzgl_dynres_services() = QzglDynresServices{handed_read, sample_enable, rt_wanted, rt_active};
    gRead = sample_read;
    gSampleNs = 0;
    gCount = 0;
    gTimerResult = 1;
    gRtActive = gRtWanted = 1;
    gTimerSwitches.clear();
    setenv("QZPC_DYNRES_SYNC", "1", 1);
    unsetenv("QZPC_DYNRES_MS");
    qzgl_aspect_set(1.0f);
  }
  void TearDown() override {
    dynresConfigure(qzcfg_video());  // off again
    qzgl_dynres_services() = saved_;
    unsetenv("QZPC_DYNRES_SYNC");
    unsetenv("QZPC_DYNRES_MS");
    qzgl_readback_configure(1, 640, 448);
  }
  static VideoSettings dynamic(int scale) {
    VideoSettings v = *qzcfg_video();
    v.resolution_mode = 0;
    v.scale = scale;
    v.dynamic = 1;
    return v;
  }
  // n presented frames each timed at `ms`.
  static void frames(double ms, int n) {
    for (int i = 0; i < n; ++i) {
      gSampleNs = uint64_t(ms * 1e6);
      ++gCount;
      dynresFrame(qzpc_pad_sdl_window());
    }
  }
  QzglDynresServices saved_;
};

TEST_F(Dynres, ConfigurationBoundsAndBudget) {
  struct Case {
    const char* ms;
    int64_t budget;
  } cases[] = {{nullptr, 22000000}, {"2", 22000000}, {"150", 22000000}, {"16.6", 16600000}, {"4", 4000000}};
  for (const Case& c : cases) {
    if (c.ms) setenv("QZPC_DYNRES_MS", c.ms, 1);
    const VideoSettings v = dynamic(2);
    testing::internal::CaptureStderr();
    dynresConfigure(&v);
    const std::string err = testing::internal::GetCapturedStderr();
    const QzglDynresState s = qzgl_dynres_state();
    EXPECT_EQ(dynresActive(), 1);
    EXPECT_EQ(s.maximum, 2000);
    EXPECT_EQ(s.minimum, 1000);
    EXPECT_EQ(s.current, 2000);
    EXPECT_EQ(s.budget_ns, c.budget) << (c.ms ? c.ms : "unset");
    char want[128];
    snprintf(want, sizeof want, "qzgl: dynamic resolution on: scale 1 to 2, GPU budget %.1f ms per frame\n",
             double(c.budget) / 1e6);
    EXPECT_EQ(err, want);
  }
  EXPECT_EQ(gTimerSwitches, std::vector<int>(5, 1));
  // Off without the setting, and refused without the render thread.
  VideoSettings off = dynamic(2);
  off.dynamic = 0;
  dynresConfigure(&off);
  EXPECT_EQ(dynresActive(), 0);
  gRtWanted = 0;
  const VideoSettings v = dynamic(3);
  testing::internal::CaptureStderr();
  dynresConfigure(&v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl: video.dynamic needs the render thread (it times the GPU there); the resolution stays at scale:3\n");
  EXPECT_EQ(dynresActive(), 0);
}

TEST_F(Dynres, StepsDownOverBudgetAndUpAfterThreeLowWindows) {
  const VideoSettings v = dynamic(2);
  dynresConfigure(&v);
  // Four ignored samples, then a 24-sample window at 55 ms: sqrt(19.8 / 55) x 2000 / 125 = 9.6 -> 1125.
  frames(55, 4 + 23);
  EXPECT_EQ(qzgl_dynres_state().current, 2000);
  testing::internal::CaptureStderr();
  frames(55, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl: dynamic resolution 720x504 (scale 1.125, was 2.000): GPU 55.0 ms\n");
  EXPECT_EQ(qzgl_dynres_state().current, 1125);
  EXPECT_EQ(target(), std::make_pair(720u, 504u));
  // Between 65 and 100 percent of the budget nothing moves.
  frames(20, 4 + 24 * 3);
  EXPECT_EQ(qzgl_dynres_state().current, 1125);
  // Three windows under 65 percent: min(1125 x 1.25, sqrt(18.7 / 10) x 1125) / 125 = 11.25 -> 1375.
  frames(10, 24 * 2);
  EXPECT_EQ(qzgl_dynres_state().current, 1125);
  frames(10, 24);
  EXPECT_EQ(qzgl_dynres_state().current, 1375);
  EXPECT_EQ(target(), std::make_pair(880u, 616u));
  // Growth stops at the maximum.
  frames(1, 4 + 24 * 3);
  frames(1, 4 + 24 * 3);
  EXPECT_EQ(qzgl_dynres_state().current, 2000);
  EXPECT_EQ(target(), std::make_pair(1280u, 896u));
}

TEST_F(Dynres, WindowEdgesAndTheMinimum) {
  const VideoSettings v = dynamic(2);
  dynresConfigure(&v);
  // 30 ms at 2000: sqrt(19.8 / 30) x 2000 / 125 = 12.998 -> 1500.
  frames(30, 4 + 24);
  EXPECT_EQ(qzgl_dynres_state().current, 1500);
  // A sample with the serial already used counts once.
  frames(100, 4);
  for (int i = 0; i < 30; ++i) dynresFrame(qzpc_pad_sdl_window());
  EXPECT_EQ(qzgl_dynres_state().samples, 0u) << "the four after a change are skipped, repeats are not new";
  frames(200, 24);  // far over: sqrt(19.8 / 200) x 1500 / 125 = 3.8 -> 375, held at the minimum
  EXPECT_EQ(qzgl_dynres_state().current, 1000);
  frames(200, 4 + 24);
  EXPECT_EQ(qzgl_dynres_state().current, 1000);
  EXPECT_EQ(target(), std::make_pair(640u, 448u));
  // A thermal level takes a share of the budget.
  qzgl_dynres_thermal(3);
  EXPECT_EQ(qzgl_dynres_state().budget_ns, 22000000 * 70 / 100);
  qzgl_dynres_thermal(9);
  EXPECT_EQ(qzgl_dynres_state().budget_ns, 22000000 * 55 / 100);
  qzgl_dynres_thermal(0);
  EXPECT_EQ(qzgl_dynres_state().budget_ns, 22000000);
}

TEST_F(Dynres, SwitchesItselfOffWhenTheGpuCannotBeTimed) {
  const VideoSettings v = dynamic(2);
  dynresConfigure(&v);
  gTimerSwitches.clear();
  gTimerResult = 0;  // no sample yet, render thread running: wait
  frames(10, 3);
  EXPECT_EQ(dynresActive(), 1);
  gRtActive = 0;  // no sample and no render thread
  testing::internal::CaptureStderr();
  frames(10, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzgl: dynamic resolution off: the GPU cannot be timed here; the scale stays at 2000/1000\n");
  EXPECT_EQ(dynresActive(), 0);
  EXPECT_EQ(gTimerSwitches, std::vector<int>{0});
  dynresConfigure(&v);
  gTimerResult = -1;
  frames(10, 1);
  EXPECT_EQ(dynresActive(), 0);
}

// `copies` filtered copies of the frame target (w x h) into `scratch` and back.
void draw_copies(int copies, GLuint scratch, uint32_t w, uint32_t h) {
  const GLuint frame = qzgl_readback_framebuffer();
  for (int i = 0; i < copies; ++i) {
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, i % 2 ? scratch : frame);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, i % 2 ? frame : scratch);
    qzgl_glBlitFramebuffer(0, 0, GLint(w), GLint(h), 1, 1, GLint(w) - 1, GLint(h) - 1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, frame);
}

// A scratch colour target of the frame target's current pixel size, for `draw_copies`.
struct Scratch {
  uint32_t w = 0, h = 0;
  std::unique_ptr<GlTestTextureTarget> target;
  GLuint fb = 0;
  Scratch() {
    qzgl_readback_pixel_size(&w, &h);
    target = std::make_unique<GlTestTextureTarget>(int(w), int(h));
    fb = target->framebuffer;
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  }
};

// GPU time of one frame of `copies` filtered copies of the frame target into a scratch target and
// back, measured with timestamp queries.
int64_t timed_frame(int copies) {
  auto gen = reinterpret_cast<void(APIENTRY*)(GLsizei, GLuint*)>(qz_sdl_gl_proc_address("glGenQueries"));
  auto del = reinterpret_cast<void(APIENTRY*)(GLsizei, const GLuint*)>(qz_sdl_gl_proc_address("glDeleteQueries"));
  auto stamp = reinterpret_cast<void(APIENTRY*)(GLuint, GLenum)>(qz_sdl_gl_proc_address("glQueryCounter"));
  auto result =
      reinterpret_cast<void(APIENTRY*)(GLuint, GLenum, GLuint64*)>(qz_sdl_gl_proc_address("glGetQueryObjectui64v"));
  if (!gen || !del || !stamp || !result) return -1;
  const Scratch scratch;
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, scratch.fb);
  gl_test_fill_target(30, 40, 80);
  GLuint q[2];
  gen(2, q);
  stamp(q[0], GL_TIMESTAMP);
  draw_copies(copies, scratch.fb, scratch.w, scratch.h);
  stamp(q[1], GL_TIMESTAMP);
  GLuint64 t0 = 0, t1 = 0;
  result(q[0], GL_QUERY_RESULT, &t0);
  result(q[1], GL_QUERY_RESULT, &t1);
  del(2, q);
  return int64_t(t1 - t0);
}

// Copies per frame, doubled until one frame at the current target takes well over `budget_ns`.
int heavy_copies(int64_t budget_ns) {
  int copies = 2;
  while (copies < 4096 && timed_frame(copies) < budget_ns * 9 / 4) copies *= 2;
  return copies;
}

// A budget in whole milliseconds (the setting's 4 to 100) that a light frame (one copy) at the
// current target stays far under: the slowest of five such frames, each the quickest of three, is
// a quarter of it at most, against the 65 percent that counts as low.
int light_budget_ms() {
  int64_t light = 0;
  for (int i = 0; i < 5; ++i) light = std::max(light, std::min({timed_frame(1), timed_frame(1), timed_frame(1)}));
  return int(std::clamp<int64_t>((light * 4 + 999999) / 1000000, 4, 100));
}

// Dynamic resolution on a real timer, followed frame by frame from what that timer handed it: a
// window holds the new samples (by serial) after the four skipped since the last change, and each
// evaluated window is judged by those samples alone. Its mean is theirs; a mean over the budget
// steps the scale down (held at the minimum), the third window in a row under 65 percent of the
// budget steps it up (held at the maximum), anything else keeps it; the scale stays a multiple of
// 1/8 within its bounds and the frame target has its size. How heavy frames come out on this
// machine at this moment decides only which way a window moves, never whether a case passes; the
// steps' sizes are the planted cases' above.
class TimedWindows {
 public:
  explicit TimedWindows(int64_t budget_ns) : budget_(budget_ns) {}
  // One dynamic-resolution step on `window`.
  void step(SDL_Window* window) {
    const QzglDynresState before = qzgl_dynres_state();
    gHanded = Handed{};
    dynresFrame(window);
    const QzglDynresState after = qzgl_dynres_state();
    EXPECT_EQ(dynresActive(), 1);
    ASSERT_NE(gHanded.result, kUnread) << "the step reads the timer";
    EXPECT_GE(gHanded.result, 0) << "the timer answers";
    if (gHanded.result == 1 && gHanded.serial != serial_) {
      serial_ = gHanded.serial;
      if (before.skip == 0) {
        EXPECT_GT(gHanded.ns, 0u) << "the timer answers with a time";
        counted_.push_back(int64_t(gHanded.ns));
      }
    }
    if (after.windows == before.windows) {
      EXPECT_EQ(after.samples, counted_.size()) << "the window holds the new samples the timer gave";
      EXPECT_EQ(after.current, before.current) << "the scale moves only at a window's end";
      return;
    }
    ++windows;
    SCOPED_TRACE("window " + std::to_string(windows));
    ASSERT_EQ(counted_.size(), 24u);
    int64_t sum = 0;
    for (int64_t c : counted_) sum += c;
    counted_.clear();
    EXPECT_EQ(after.mean_ns, sum / 24) << "the window's mean is the mean of the times the timer gave";
    const int64_t mean = after.mean_ns;
    const int32_t was = before.current, now = after.current;
    if (mean > budget_) {
      lows_ = 0;
      if (was > after.minimum) EXPECT_LT(now, was) << "a mean of " << mean << " ns over the budget";
      else EXPECT_EQ(now, was);
    } else if (mean * 100 < budget_ * 65 && ++lows_ == 3) {
      lows_ = 0;
      if (was < after.maximum) EXPECT_GT(now, was) << "a third low window";
      else EXPECT_EQ(now, was);
    } else {
      if (mean * 100 >= budget_ * 65) lows_ = 0;
      EXPECT_EQ(now, was) << "a mean of " << mean << " ns against a budget of " << budget_;
    }
    EXPECT_GE(now, 1000);
    EXPECT_LE(now, 2000);
    EXPECT_EQ(now % 125, 0);
    EXPECT_EQ(target().first, uint32_t((int64_t(now) * 640 + 500) / 1000));
    if (now != was) ++moves;
  }
  int windows = 0, moves = 0;

 private:
  int64_t budget_;
  uint32_t serial_ = 0;  // as configuring leaves it
  int lows_ = 0;
  std::vector<int64_t> counted_;  // the samples the current window holds
};

// The driver's own timer on this thread feeding the steps: every frame is timed, two windows of
// heavy frames, then light ones (one copy) for four windows more.
TEST_F(Dynres, FollowsTimedFramesOnTheDriver) {
  ASSERT_TRUE(qzgl_gl_caps() & kQzglCapTimerQuery) << "llvmpipe offers timestamp queries";
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);  // the render size of scale 2
  const int budget_ms = light_budget_ms();
  const int64_t budget_ns = int64_t(budget_ms) * 1000000;
  setenv("QZPC_DYNRES_MS", std::to_string(budget_ms).c_str(), 1);
  const VideoSettings v = dynamic(2);
  dynresConfigure(&v);
  ASSERT_EQ(qzgl_dynres_state().budget_ns, budget_ns);
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  const int copies = heavy_copies(budget_ns);
  std::printf("budget %d ms, heavy frames of %d copies\n", budget_ms, copies);
  TimedWindows judge(budget_ns);
  for (int frame = 0; judge.windows < 6 && frame < 6 * (4 + 24) && !HasFatalFailure(); ++frame) {
    const int64_t t = timed_frame(judge.windows < 2 ? copies : 1);
    ASSERT_GT(t, 0) << "the timer answers for frame " << frame;
    gSampleNs = uint64_t(t);
    ++gCount;
    judge.step(qzpc_pad_sdl_window());
  }
  EXPECT_EQ(judge.windows, 6);
  std::printf("%d of 6 windows moved the scale\n", judge.moves);
}

}  // namespace

namespace {

// With the render thread its GPU frame timer measures the replayed frames and drives the steps,
// and the resize a step makes is checked there. Frames start at a weight this machine gave well
// over the budget on the game thread; each window that does not step the scale down doubles it (up
// to five windows, 16 times the weight), so a machine whose pace changes only delays the step.
// (A process of its own: the timer's results counter lives for the whole process.)
using DynresThread = Dynres;
TEST_F(DynresThread, TheRenderThreadsTimerDrivesIt) {
  ASSERT_TRUE(qzgl_gl_caps() & kQzglCapTimerQuery) << "llvmpipe offers timestamp queries";
  constexpr int64_t kBudgetNs = 4000000;  // the lowest the setting takes: the lightest heavy frames
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  int copies = heavy_copies(kBudgetNs);
  std::printf("frames of %d copies of 1280 x 896 to start with\n", copies);
  qzgl_dynres_services() = saved_;
  qzgl_dynres_services().timer_read = handed_read;  // what the render thread's timer hands the steps
  gRead = saved_.timer_read;
  unsetenv("QZPC_DYNRES_SYNC");  // the resize is checked on the render thread, its answer read later
  setenv("QZPC_RENDER_THREAD", "1", 1);
  setenv("QZPC_DYNRES_MS", "4", 1);
  qzgl_context_close();
  ASSERT_EQ(qzgl_context_open(), 0);
  ASSERT_TRUE(qzgl_rt_active());
  const VideoSettings v = dynamic(2);
  dynresConfigure(&v);
  ASSERT_EQ(dynresActive(), 1);
  ASSERT_EQ(qzgl_dynres_state().budget_ns, kBudgetNs);
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  SDL_Window* window = qzpc_pad_sdl_window();
  TimedWindows judge(kBudgetNs);
  {
    const Scratch scratch;
    // 28 samples make a window; the frame cap only stops a run whose timer hands no samples.
    int frame = 0;
    for (; frame < 300 && judge.windows < 5 && judge.moves == 0 && !HasFatalFailure(); ++frame) {
      draw_copies(copies, scratch.fb, scratch.w, scratch.h);
      qzgl_rt_swap(window);
      qzgl_rt_frame_end();
      const int windows = judge.windows;
      judge.step(window);
      if (judge.windows > windows && judge.windows < 5 && judge.moves == 0) copies *= 2;
    }
    ASSERT_EQ(judge.moves, 1) << "after " << frame << " frames, " << judge.windows << " windows (the last's mean "
                              << qzgl_dynres_state().mean_ns << " ns), frames of " << copies << " copies";
    EXPECT_LT(qzgl_dynres_state().current, 2000);
    std::printf("the scale stepped after %d frames (%d windows), at %d copies\n", frame, judge.windows, copies);
  }
  EXPECT_EQ(qzgl_dynres_state().checking, 1u);
  for (int i = 0; i < 20 && qzgl_dynres_state().checking && !HasFatalFailure(); ++i) {
    qzgl_rt_swap(window);
    qzgl_rt_frame_end();
    qzgl_rt_drain();
    judge.step(window);
  }
  EXPECT_EQ(qzgl_dynres_state().checking, 0u) << "the render thread answered the resize's check";
  EXPECT_EQ(dynresActive(), 1) << "the resized target is usable";
  const uint32_t want_w = uint32_t((int64_t(qzgl_dynres_state().current) * 640 + 500) / 1000);
  EXPECT_EQ(target().first, want_w);
  unsetenv("QZPC_RENDER_THREAD");
  dynresConfigure(qzcfg_video());
  qzgl_context_close();
  ASSERT_EQ(qzgl_context_open(), 0);
}

}  // namespace
