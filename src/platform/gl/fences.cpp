// Frame fences: at each frame end a GPU fence is inserted and the one inserted `depth` frames
// earlier is waited for, so the CPU never runs more than `depth` frames ahead of the GPU.
#include "platform/gl/fences.h"

#include <atomic>
#include <cstdio>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/os/clock.h"

namespace {

struct FenceState {
  void(APIENTRY* finish)();
  GLsync(APIENTRY* fence_sync)(GLenum, GLbitfield);
  GLenum(APIENTRY* client_wait)(GLsync, GLbitfield, GLuint64);
  void(APIENTRY* delete_sync)(GLsync);
  // Set by the game thread, read by the GL thread at each frame end: an atomic, not a plain
  // integer shared between the two threads.
  std::atomic<int> depth;
  // The depth the ring is laid out for. Only the frame end changes it, so a new depth takes effect
  // there.
  int applied;
  // Once set, no more fences are inserted or waited for until qzgl_fence_bind or qzgl_fence_reset
  // clears it.
  bool broken;
  // One slot for each frame of the greatest depth, 4; a smaller depth uses only the first slots.
  GLsync fences[4];
  uint32_t position;
  uint64_t fenced, waits, held_back, total_ns, longest_ns;
};
FenceState F = {};

constexpr GLuint64 kStepNs = 100000000;  // 100 ms
constexpr int kSteps = 100;             // 10 s in all

// Only forgets the handles; fences that are still valid have to be deleted first, as the depth
// change does.
void clear_ring() {
  for (GLsync& f : F.fences) f = nullptr;
  F.position = 0;
}

}  // namespace

// Returns 1 when a fence entry point is missing. glFinish is optional and does not affect the
// answer.
int qzgl_fence_bind() {
  F.broken = false;
  clear_ring();
  F.finish = reinterpret_cast<decltype(F.finish)>(qzgl_gl_proc("glFinish"));
  F.fence_sync = reinterpret_cast<decltype(F.fence_sync)>(qzgl_gl_proc("glFenceSync"));
  F.client_wait = reinterpret_cast<decltype(F.client_wait)>(qzgl_gl_proc("glClientWaitSync"));
  F.delete_sync = reinterpret_cast<decltype(F.delete_sync)>(qzgl_gl_proc("glDeleteSync"));
  if (!F.fence_sync || !F.client_wait || !F.delete_sync) F.broken = true;
  return F.broken ? 1 : 0;
}

void qzgl_fence_reset() {
  F.broken = false;
  clear_ring();
}

void qzgl_fence_set_depth(int n) { F.depth.store(n < 0 ? 0 : n > 4 ? 4 : n); }
int qzgl_fence_depth() { return F.depth.load(); }

void qzgl_fence_finish() {
  if (F.finish) F.finish();
}

void qzgl_fence_frame_end() {
  const int depth = F.depth.load();
  // 1.
  if (depth != F.applied) {
    if (!F.broken)
      for (GLsync f : F.fences)
        if (f) F.delete_sync(f);
    clear_ring();
    F.applied = depth;
  }
  // 2.
  if (depth < 1 || F.broken) return;
  // 3.
  GLsync fresh = F.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!fresh) {
    F.broken = true;
    fprintf(stderr, "qzgl: glFenceSync failed: the GPU frames in flight are not bounded\n");
    return;
  }
  // 4.
  const uint32_t slot = F.position % uint32_t(depth);
  GLsync old = F.fences[slot];
  F.fences[slot] = fresh;
  ++F.position;
  ++F.fenced;
  if (!old) return;
  // 5.
  const uint64_t t0 = qz_os_now_ns();
  // A zero timeout only asks whether the GPU is done, which tells a finished frame from one that
  // holds the CPU back. The flush bit gets the fence submitted, so that it can signal.
  GLenum r = F.client_wait(old, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
    F.delete_sync(old);
    F.total_ns += qz_os_now_ns() - t0;
    ++F.waits;
    return;
  }
  // 6.
  bool timed_out = false;
  if (r == GL_TIMEOUT_EXPIRED) {
    // A failed wait leaves the loop at once; only an expired timeout is tried again.
    for (int i = 0; i < kSteps; ++i) {
      r = F.client_wait(old, GL_SYNC_FLUSH_COMMANDS_BIT, kStepNs);
      if (r != GL_TIMEOUT_EXPIRED) break;
    }
    const uint64_t waited = qz_os_now_ns() - t0;
    if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
      F.delete_sync(old);
      F.total_ns += waited;
      ++F.waits;
      ++F.held_back;
      if (waited > F.longest_ns) F.longest_ns = waited;
      return;
    }
    timed_out = r == GL_TIMEOUT_EXPIRED;
  }
  // 7.
  F.broken = true;
  fprintf(stderr,
          "qzgl: the GPU did not finish a frame within %u s (or the wait failed): the frames in flight are no longer "
          "bounded\n",
          10u);
  F.delete_sync(old);
  const uint64_t waited = qz_os_now_ns() - t0;
  F.total_ns += waited;
  ++F.waits;
  // A failed wait adds to the total time but not to the held-back count or the longest wait.
  if (timed_out) {
    ++F.held_back;
    if (waited > F.longest_ns) F.longest_ns = waited;
  }
}

void qzgl_fence_report() {
  // Also keeps the average below from dividing by zero. That average is over all fenced frames,
  // including the first ones that had nothing to wait for.
  if (!F.fenced) return;
  const double total_ms = double(F.total_ns) * 1e-6;
  fprintf(stderr,
          "qzgl: GPU frames in flight bounded to %d: %llu frames fenced, the CPU waited %.1f ms for the GPU in all "
          "(%.3f ms a frame); the GPU still held the frame %d back at %llu of them, the longest wait %.1f ms (this "
          "process's own queue: with 0 it never was more than %d frames deep, whatever the system-wide Via5 count "
          "is)\n",
          F.applied, (unsigned long long)F.fenced, total_ms, total_ms / double(F.fenced), F.applied,
          (unsigned long long)F.held_back, double(F.longest_ns) * 1e-6, F.applied);
}

QzglFenceCounters qzgl_fence_counters() {
  return QzglFenceCounters{F.fenced, F.waits, F.held_back, F.total_ns, F.longest_ns, F.applied, F.broken ? 1 : 0};
}
