// The streaming vertex ring: per-frame vertex, index and bone-palette data written into one
// persistently mapped GPU buffer. The allocating side runs on the game thread, the executing
// side (the mapping and the frame fences) on the thread that owns the GL context.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gl/renderer_services.h"

// Allocating side (game thread).
int qzgl_ring_usable();
uint32_t qzgl_ring_buffer();
// The offset in the buffer the bytes went to, or -1 (the caller then uploads with glBufferData).
int64_t qzgl_ring_put_aligned(const void* data, size_t length, size_t alignment);
int64_t qzgl_ring_put(const void* data, size_t length);
uint64_t qzgl_ring_generation();

// Executing side (GL thread).
int qzgl_ring_exec_init(uint32_t buffer, size_t size);
void qzgl_ring_exec_put(uint64_t position, const void* data, size_t length);

// What both sides counted.
struct QzglRingCounters {
  uint64_t uploads, bytes, misses, too_large, share_used, frames, largest_frame, largest_upload;
  uint64_t waits, wait_ns;
  uint32_t queued;  // frame fences in the queue
  int broken;
  size_t size;
};
QzglRingCounters qzgl_ring_counters();
