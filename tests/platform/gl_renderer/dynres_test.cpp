// Dynamic resolution on real GL: the render scale steps down and up from GPU frame times within its
// bounds, resizing the frame target; timed by a stand-in sample source and by timestamp queries
// around frames drawn on llvmpipe.
#include "platform/gl/dynres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

class Dynres : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
    saved_ = qzgl_dynres_services();
    qzgl_dynres_services() = QzglDynresServices{sample_read, sample_enable, rt_wanted, rt_active};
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
  static std::pair<uint32_t, uint32_t> target() {
    uint32_t w = 0, h = 0;
    qzgl_readback_pixel_size(&w, &h);
    return {w, h};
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

// GPU time of one frame of `copies` filtered copies of the frame target into a scratch target and
// back, measured with timestamp queries.
int64_t timed_frame(int copies) {
  auto gen = reinterpret_cast<void(APIENTRY*)(GLsizei, GLuint*)>(qz_sdl_gl_proc_address("glGenQueries"));
  auto del = reinterpret_cast<void(APIENTRY*)(GLsizei, const GLuint*)>(qz_sdl_gl_proc_address("glDeleteQueries"));
  auto stamp = reinterpret_cast<void(APIENTRY*)(GLuint, GLenum)>(qz_sdl_gl_proc_address("glQueryCounter"));
  auto result =
      reinterpret_cast<void(APIENTRY*)(GLuint, GLenum, GLuint64*)>(qz_sdl_gl_proc_address("glGetQueryObjectui64v"));
  if (!gen || !del || !stamp || !result) return -1;
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  GLuint tex = 0, fb = 0;
  qzgl_glGenTextures(1, &tex);
  qzgl_glBindTexture(GL_TEXTURE_2D, tex);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzgl_glGenFramebuffers(1, &fb);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  gl_test_fill_target(30, 40, 80);
  GLuint q[2];
  gen(2, q);
  stamp(q[0], GL_TIMESTAMP);
  const GLuint target = qzgl_readback_framebuffer();
  for (int i = 0; i < copies; ++i) {
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, i % 2 ? fb : target);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, i % 2 ? target : fb);
    qzgl_glBlitFramebuffer(0, 0, GLint(w), GLint(h), 1, 1, GLint(w) - 1, GLint(h) - 1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  stamp(q[1], GL_TIMESTAMP);
  GLuint64 t0 = 0, t1 = 0;
  result(q[0], GL_QUERY_RESULT, &t0);
  result(q[1], GL_QUERY_RESULT, &t1);
  del(2, q);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, target);
  qzgl_glDeleteFramebuffers(1, &fb);
  qzgl_glDeleteTextures(1, &tex);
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

// The driver's own timer feeding the steps: every frame is timed, and each evaluated window moves
// the scale the way that window's own times say (its mean over the budget steps down, three
// windows in a row under 65 percent of it step up, anything else keeps it). How heavy a frame is
// on this machine at this moment decides only which way it moves, never whether the case passes;
// the steps' sizes are the planted cases' above.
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
  std::vector<int64_t> counted;  // the samples the current window holds, as the timer gave them
  int lows = 0, windows = 0, moves = 0;
  // Two windows of heavy frames, then light ones (one copy) for four windows more.
  for (int frame = 0; windows < 6 && frame < 6 * (4 + 24); ++frame) {
    const int64_t t = timed_frame(windows < 2 ? copies : 1);
    ASSERT_GT(t, 0) << "the timer answers for frame " << frame;
    const QzglDynresState before = qzgl_dynres_state();
    gSampleNs = uint64_t(t);
    ++gCount;
    dynresFrame(qzpc_pad_sdl_window());
    ASSERT_EQ(dynresActive(), 1);
    const QzglDynresState after = qzgl_dynres_state();
    if (before.skip == 0) counted.push_back(t);
    if (after.windows == before.windows) continue;
    ++windows;
    SCOPED_TRACE("window " + std::to_string(windows));
    ASSERT_EQ(counted.size(), 24u);
    int64_t sum = 0;
    for (int64_t c : counted) sum += c;
    counted.clear();
    EXPECT_EQ(after.mean_ns, sum / 24) << "the window's mean is the mean of the times the timer gave";
    const int64_t mean = after.mean_ns;
    const int32_t was = before.current, now = after.current;
    if (mean > budget_ns) {
      lows = 0;
      if (was > after.minimum) EXPECT_LT(now, was) << "a mean of " << mean << " ns over the budget";
      else EXPECT_EQ(now, was);
    } else if (mean * 100 < budget_ns * 65 && ++lows == 3) {
      lows = 0;
      if (was < after.maximum) EXPECT_GT(now, was) << "a third low window";
      else EXPECT_EQ(now, was);
    } else {
      if (mean * 100 >= budget_ns * 65) lows = 0;
      EXPECT_EQ(now, was) << "a mean of " << mean << " ns against a budget of " << budget_ns;
    }
    EXPECT_GE(now, 1000);
    EXPECT_LE(now, 2000);
    EXPECT_EQ(now % 125, 0);
    EXPECT_EQ(target().first, uint32_t((int64_t(now) * 640 + 500) / 1000));
    if (now != was) ++moves;
  }
  EXPECT_EQ(windows, 6);
  std::printf("%d of 6 windows moved the scale\n", moves);
}

}  // namespace

namespace {

// With the render thread the GPU frame timer measures the replayed frames and drives the steps.
// (A process of its own: the timer's results counter lives for the whole process.)
using DynresThread = Dynres;
TEST_F(DynresThread, TheRenderThreadsTimerDrivesIt) {
  ASSERT_TRUE(qzgl_gl_caps() & kQzglCapTimerQuery) << "llvmpipe offers timestamp queries";
  // The frame's weight comes from this machine: copies of the scale-2 target, doubled on the game
  // thread's context until one frame takes well over the budget.
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  const int copies = heavy_copies(20000000);
  std::printf("a frame of %d copies of 1280 x 896\n", copies);
  ASSERT_GE(std::max(timed_frame(copies), timed_frame(copies)), 20000000) << "frames that heavy cannot be made here";
  qzgl_dynres_services() = saved_;
  unsetenv("QZPC_DYNRES_SYNC");  // the resize is checked on the render thread, its answer read later
  setenv("QZPC_RENDER_THREAD", "1", 1);
  setenv("QZPC_DYNRES_MS", "20", 1);
  qzgl_context_close();
  ASSERT_EQ(qzgl_context_open(), 0);
  ASSERT_TRUE(qzgl_rt_active());
  const VideoSettings v = dynamic(2);
  dynresConfigure(&v);
  ASSERT_EQ(dynresActive(), 1);
  ASSERT_EQ(qzgl_readback_configure(1, 1280, 896), 0);
  GLuint tex = 0, fb = 0;
  qzgl_glGenTextures(1, &tex);
  qzgl_glBindTexture(GL_TEXTURE_2D, tex);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 896, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  qzgl_glGenFramebuffers(1, &fb);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, fb);
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  SDL_Window* window = qzpc_pad_sdl_window();
  // 28 samples make the first step; the cap only stops a run that never steps.
  int frame = 0;
  for (; frame < 400 && dynresActive() && qzgl_dynres_state().current == 2000; ++frame) {
    const GLuint target = qzgl_readback_framebuffer();
    for (int i = 0; i < copies; ++i) {
      qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, i % 2 ? fb : target);
      qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, i % 2 ? target : fb);
      qzgl_glBlitFramebuffer(0, 0, 1280, 896, 1, 1, 1279, 895, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, target);
    qzgl_rt_swap(window);
    qzgl_rt_frame_end();
    dynresFrame(window);
  }
  EXPECT_EQ(dynresActive(), 1);
  EXPECT_LT(qzgl_dynres_state().current, 2000) << "after " << frame << " frames";
  EXPECT_GE(qzgl_dynres_state().current, 1000);
  EXPECT_EQ(qzgl_dynres_state().checking, 1u);
  for (int i = 0; i < 20 && qzgl_dynres_state().checking; ++i) {
    qzgl_rt_swap(window);
    qzgl_rt_frame_end();
    qzgl_rt_drain();
    dynresFrame(window);
  }
  EXPECT_EQ(qzgl_dynres_state().checking, 0u) << "the render thread answered the resize's check";
  EXPECT_EQ(dynresActive(), 1) << "the resized target is usable";
  const uint32_t want_w = uint32_t((int64_t(qzgl_dynres_state().current) * 640 + 500) / 1000);
  EXPECT_EQ(target().first, want_w);
  qzgl_glDeleteFramebuffers(1, &fb);
  qzgl_glDeleteTextures(1, &tex);
  unsetenv("QZPC_RENDER_THREAD");
  dynresConfigure(qzcfg_video());
  qzgl_context_close();
  ASSERT_EQ(qzgl_context_open(), 0);
}

}  // namespace
