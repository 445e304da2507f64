// Frame fences: bound how many frames of GPU work the driver may queue behind the thread that
// makes the GL calls. The basic calls are declared with the renderer's services.
#pragma once
#include <cstdint>

#include "platform/gl/renderer_services.h"

int qzgl_fence_depth();

// What the fences counted since start.
struct QzglFenceCounters {
  uint64_t fenced, waits, held_back, total_wait_ns, longest_wait_ns;
  int applied_depth;
  int broken;
};
QzglFenceCounters qzgl_fence_counters();
