// The GPU frame timer: timestamp queries around each frame on the render thread, read back
// without waiting, the newest frame's GPU time handed to the game thread through atomics.
#pragma once
#include <cstdint>

// Game thread.
void qzgl_rt_gpu_timer_enable(int on);
// -1 when the timer failed; else the results counter into count and the newest frame time in
// nanoseconds into ns, and 1 once a result has arrived.
int qzgl_rt_gpu_timer_read(uint64_t* ns, uint32_t* count);
int qzgl_rt_gpu_timer_enabled();

// The render thread: before each chunk while enabled, just before each swap, at the thread's end.
void ft_chunk_begin(bool headless, bool lost);
void ft_frame_end();
void ft_close(bool headless, bool lost);

// The log line's counters: frames stamped, results back, dropped as disjoint, chunks that found
// the ring full.
struct QzglGpuTimerCounters {
  uint32_t stamped, back, disjoint, ring_full;
};
QzglGpuTimerCounters qzgl_gpu_timer_counters();
