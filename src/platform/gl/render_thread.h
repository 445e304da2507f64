// The render thread "qzgl render": the recorders that turn every GL call of the game thread into
// records of a command stream, and the thread that replays them on the GL context. The basic
// controls (start, stop, swap, frame hand-over) are declared with the renderer's services; this
// header adds what the streaming ring, the GPU frame timer, tests and benchmarks use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gl/renderer_services.h"

// Whether the render thread should run (the switches of the environment and the default).
int qzgl_rt_wanted();
// Starts the thread without a window: no context is made current, swaps are only counted.
int qzgl_rt_start_headless();
// Whether the caller is the render thread.
int qzgl_rt_on_render_thread();
// Returns once everything recorded before it has executed.
void qzgl_rt_drain();
// The streaming ring's set-up and upload, through the thread or directly.
int qzgl_rt_ring_init(uint32_t buffer, size_t size);
void qzgl_rt_ring_put(uint64_t offset, const void* data, size_t length);
// Six counters: records, requests, chunks, pool misses, swaps (headless ones when headless),
// swap-interval calls.
void qzgl_rt_counters(uint64_t out[6]);
uint64_t qzgl_rt_frames_done();
// Test seam: the allocator of the records larger than a chunk (malloc again with null).
void qzgl_rt_use_record_allocator(void* (*allocate)(size_t));

// The recording statistics since start (or the last statistics report).
struct QzglRtCounters {
  uint64_t records, rpcs, chunks, pool_misses, bytes;
  uint64_t rpc_wait_ns, chunk_wait_ns, frame_wait_ns;
  uint64_t rpc_by_kind[23];
  uint64_t swaps, headless_swaps, swap_intervals;
  uint64_t merge_runs, calls_saved, rebinds;
};
QzglRtCounters qzgl_rt_stats();
// Names left in pool p (0 textures, 1 buffers, 2 vertex arrays, 3 framebuffers, 4 renderbuffers)
// and whether its refill is pending.
uint32_t qzgl_rt_pool_count(int pool, int* refill_pending);
