// Dynamic resolution: the render scale moves between 1 and the configured scale in steps of 1/8
// so that the GPU time per frame stays within a budget.
#pragma once
#include <cstdint>

struct SDL_Window;
struct VideoSettings;

// Sets dynamic resolution up from the settings, or off.
void dynresConfigure(const VideoSettings* video);
// One step per presented frame.
void dynresFrame(SDL_Window* window);
// 1 while dynamic resolution is on; the current scale in thousandths.
int dynresActive();
int dynresScaleMilli();
// Scales the working budget for a thermal level (0 to 4 and above).
void qzgl_dynres_thermal(int level);

// What dynamic resolution reads of the render thread and its GPU frame timer (replaceable by
// tests).
struct QzglDynresServices {
  int (*timer_read)(uint64_t* ns, uint32_t* count);  // -1 failed, 0 no result yet, 1 a result
  void (*timer_enable)(int on);
  int (*rt_wanted)();
  int (*rt_active)();
};
QzglDynresServices& qzgl_dynres_services();

// The state as the tests read it.
struct QzglDynresState {
  int32_t current, minimum, maximum;
  int64_t budget_ns, configured_budget_ns;
  uint32_t samples, low_windows, windows;
  int64_t sum_ns, mean_ns;
  uint32_t skip, checking, sync;
};
QzglDynresState qzgl_dynres_state();
