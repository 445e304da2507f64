// Dynamic resolution: GPU frame times from the render thread's timer are averaged over windows of
// 24 samples; a window over budget shrinks the scale, three in a row well under it grow it.
#include "platform/gl/dynres.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/gl/aspect.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gpu_timer.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/renderer_services.h"
#include "platform/settings/video.h"

namespace {

// Scales are in thousandths, so 125 is one eighth.
constexpr int32_t kStep = 125;
constexpr uint32_t kWindow = 24;

struct Dyn {
  int32_t current = 0;
  int32_t minimum = 1000;
  int32_t maximum = 0;
  // The working budget, which the thermal level lowers; sDynBudgetNs keeps the configured one.
  int64_t budget_ns = 0;
  uint32_t samples = 0;
  uint32_t low_windows = 0;
  int64_t sum_ns = 0;
  int64_t mean_ns = 0;
  uint32_t windows = 0;
};
Dyn sDyn;
uint8_t sDynOn = 0;
uint32_t sDynSync = 0;
// 1 while the result of a resize without waiting is still to be collected by dynresFrame.
uint32_t sDynChecking = 0;
uint32_t sDynSerial = 0;
// New timer readings still to be thrown away after a start or a change of scale.
uint32_t sDynSkip = 0;
int32_t sDynPrevMilli = 0;
int64_t sDynBudgetNs = 0;

// Leaves sDyn.current alone, so dynresScaleMilli still answers the last scale.
void switch_off() {
  sDynOn = 0;
  qzgl_dynres_services().timer_enable(0);
}

// The change to `scale` (from the current one): the target is resized, synchronously or not.
void change_scale(SDL_Window* window, int32_t scale, int64_t last_ns) {
  // Kept so that a failed change puts back the aspect factor together with the scale.
  const float aspect_before = qzgl_aspect_width;
  const int32_t old = sDyn.current;
  sDyn.current = scale;
  uint32_t w = 0, h = 0;
  const bool sized = renderSize(window, qzcfg_video(), &w, &h) != 0;
  const int rc = !sized ? -1 : sDynSync ? qzgl_readback_configure(1, w, h) : qzgl_readback_resize_nowait(w, h);
  if (rc != 0) {
    qzgl_aspect_set(aspect_before);
    sDyn.current = old;
    fprintf(stderr, "qzgl: dynamic resolution: cannot resize the render target to %ux%u\n", w, h);
    return;
  }
  qzgl_readback_viewport();
  sDynPrevMilli = old;
  if (!sDynSync) sDynChecking = 1;
  // GPU times arrive late, so the next readings may still belong to frames drawn at the old size.
  sDynSkip = 4;
  fprintf(stderr, "qzgl: dynamic resolution %ux%u (scale %.3f, was %.3f): GPU %.1f ms\n", w, h, scale / 1000.0,
          old / 1000.0, double(last_ns) / 1e6);
}

// The scale a finished window asks for; the current one to keep it.
int32_t decide(int64_t mean) {
  const int32_t C = sDyn.current;
  const int64_t B = sDyn.budget_ns;
  if (mean == 0 || B == 0) return C;
  if (mean > B) {
    sDyn.low_windows = 0;
    // GPU time is taken to grow with the pixel count, the square of the scale, hence the root. The
    // aim is 90% of the budget, rounded down to a step: at scale 2000 with 22 ms allowed and 33 ms
    // measured, sqrt(0.6) * 2000 is 1549, which gives 1500.
    int32_t S = int32_t(std::sqrt(double(B) * 0.9 / double(mean)) * C / kStep) * kStep;
    if (S >= C) S = C < 126 ? C : C - kStep;
    return std::max(S, sDyn.minimum);
  }
  // Between 65% and 100% of the budget the scale holds and the count of low windows starts over,
  // which keeps it from swinging back and forth. With 22 ms the lower bound is 14.3 ms.
  if (mean * 100 < B * 65) {
    if (++sDyn.low_windows < 3) return C;
    sDyn.low_windows = 0;
    // Growth aims at 85% of the budget but gains at most a quarter at once: at scale 1000 with 22
    // ms allowed and 11 ms measured, the root asks for 1303, the cap makes it 1250, and the
    // maximum may lower it further.
    const double grown = std::min(C * 1.25, std::sqrt(double(B) * 0.85 / double(mean)) * C);
    const int32_t S = std::min(int32_t(grown / kStep) * kStep, sDyn.maximum);
    return S > C ? S : C;
  }
  sDyn.low_windows = 0;
  return C;
}

}  // namespace

QzglDynresServices& qzgl_dynres_services() {
  static QzglDynresServices s{qzgl_rt_gpu_timer_read, qzgl_rt_gpu_timer_enable, qzgl_rt_wanted, qzgl_rt_active};
  return s;
}

int dynresActive() { return sDynOn; }
int dynresScaleMilli() { return sDyn.current; }

QzglDynresState qzgl_dynres_state() {
  return QzglDynresState{sDyn.current,     sDyn.minimum, sDyn.maximum, sDyn.budget_ns, sDynBudgetNs,
                         sDyn.samples,     sDyn.low_windows, sDyn.windows, sDyn.sum_ns, sDyn.mean_ns,
                         sDynSkip,         sDynChecking, sDynSync};
}

void dynresConfigure(const VideoSettings* video) {
  // 1.
  double B = 22;
  const char* ms = getenv("QZPC_DYNRES_MS");
  if (ms && *ms) B = strtod(ms, nullptr);
  // The negated test also catches NaN. Text that is not a number parses as 0 and falls back to 22
  // as well.
  if (!(B <= 100) || B < 4) B = 22;
  // 2.
  sDynOn = 0;
  sDynChecking = 0;
  sDynSync = getenv("QZPC_DYNRES_SYNC") != nullptr;
  // 3.
  if (!video || !video->dynamic) return;
  QzglDynresServices& s = qzgl_dynres_services();
  // 4.
  if (!s.rt_wanted()) {
    fprintf(stderr,
            "qzgl: video.dynamic needs the render thread (it times the GPU there); the resolution stays at "
            "scale:%d\n",
            video->scale);
    return;
  }
  // 5.
  sDyn = Dyn{};
  // Starts at the largest scale, never below 1000; a configured scale of 2 gives 2000, and only
  // windows over budget bring it down.
  sDyn.maximum = std::max(video->scale * 1000 / kStep * kStep, 1000);
  sDyn.minimum = 1000;
  sDyn.current = sDyn.maximum;
  sDynBudgetNs = std::llround(B * 1e6);
  sDyn.budget_ns = sDynBudgetNs;
  sDynOn = 1;
  sDynSerial = 0;
  sDynSkip = 4;
  s.timer_enable(1);
  fprintf(stderr, "qzgl: dynamic resolution on: scale 1 to %d, GPU budget %.1f ms per frame\n", video->scale, B);
}

void dynresFrame(SDL_Window* window) {
  if (!sDynOn) return;
  QzglDynresServices& s = qzgl_dynres_services();
  // 1.
  uint64_t ns = 0;
  uint32_t serial = 0;
  const int timed = s.timer_read(&ns, &serial);
  // 2.
  int ok = 0;
  uint32_t status = 0, error = 0;
  // Looked at before the timer result is judged, so a failed resize is undone even on a frame
  // without a new reading.
  if (sDynChecking && qzgl_readback_resize_result(&ok, &status, &error)) {
    sDynChecking = 0;
    if (!ok) {
      fprintf(stderr, "qzgl: the resized render target is not usable (framebuffer status 0x%x, GL error 0x%x)\n",
              status, error);
      sDyn.current = sDynPrevMilli;
      switch_off();
      fprintf(stderr, "qzgl: dynamic resolution off: the resized render target failed; back to scale %.3f\n",
              sDyn.current / 1000.0);
      uint32_t w = 0, h = 0;
      if (renderSize(window, qzcfg_video(), &w, &h) && qzgl_readback_resize_nowait(w, h) == 0) qzgl_readback_viewport();
      return;
    }
  }
  // 3.
  if (timed < 0 || (timed == 0 && !s.rt_active())) {
    fprintf(stderr, "qzgl: dynamic resolution off: the GPU cannot be timed here; the scale stays at %u/1000\n",
            unsigned(sDyn.current));
    switch_off();
    return;
  }
  if (timed == 0) return;
  // 4.
  if (serial == sDynSerial) return;
  sDynSerial = serial;
  if (sDynSkip > 0) {
    --sDynSkip;
    return;
  }
  // 5.
  sDyn.sum_ns += int64_t(ns);
  if (++sDyn.samples < kWindow) return;
  const int64_t mean = sDyn.sum_ns / kWindow;
  sDyn.mean_ns = mean;
  ++sDyn.windows;
  sDyn.sum_ns = 0;
  sDyn.samples = 0;
  // 6.
  const int32_t old = sDyn.current;
  const int32_t next = decide(mean);
  // 7.
  if (getenv("QZPC_DYNRES_LOG"))
    fprintf(stderr, "qzgl: dynamic resolution window %u: mean GPU %.2f ms at scale %.3f\n", sDyn.windows,
            double(mean) / 1e6, old / 1000.0);
  // 8.
  if (next != old) change_scale(window, next, int64_t(ns));
}

// Works from the configured budget, so repeated calls do not compound: 22 ms becomes 18.7 at level
// 2, 15.4 at level 3 and 12.1 above, and level 1 or lower restores 22. A window already under way
// is judged by the new budget when it ends.
void qzgl_dynres_thermal(int level) {
  if (!sDynOn) return;
  const int percent = level <= 1 ? 100 : level == 2 ? 85 : level == 3 ? 70 : 55;
  sDyn.budget_ns = sDynBudgetNs * percent / 100;
}
