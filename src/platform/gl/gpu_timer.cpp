// The GPU frame timer: a GPU timestamp before a frame's first chunk and one before its swap,
// six query pairs in flight, results collected once available and never waited for.
#include "platform/gl/gpu_timer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"

namespace {

// Measures the GPU time of a frame by stamping its start and end into a ring of query pairs and
// subtracting. ft_chunk_begin sets the queries up on first use and stamps the start, ft_frame_end
// stamps the end and moves the write slot on, and ft_poll drains finished pairs from the read
// slot. The game thread's calls touch nothing but the atomics; the ring belongs to the render
// thread. A failure lasts until ft_close clears it, after which the next chunk sets everything up
// again.
constexpr uint32_t kSlots = 6;
constexpr GLenum kGpuDisjoint = 0x8FBB;  // GL_GPU_DISJOINT_EXT

struct FrameTimer {
  std::atomic<int> enabled;
  std::atomic<int> failed;
  std::atomic<int32_t> last_us;
  std::atomic<uint32_t> results;
  bool initialised, stamped, es, log;
  uint32_t write, read;
  uint32_t frames_stamped, back, disjoint, ring_full;
  uint64_t mask;
  GLuint queries[kSlots][2];
  bool pending[kSlots];
  void(APIENTRY* gen)(GLsizei, GLuint*);
  void(APIENTRY* del)(GLsizei, const GLuint*);
  void(APIENTRY* counter)(GLuint, GLenum);
  void(APIENTRY* get_uiv)(GLuint, GLenum, GLuint*);
  void(APIENTRY* get_ui64v)(GLuint, GLenum, GLuint64*);
  void(APIENTRY* get_integerv)(GLenum, GLint*);  // the driver's own: this runs on the GL thread
};
FrameTimer FT = {};

void fail(const char* reason) {
  FT.failed.store(1);
  fprintf(stderr, "qzgl: GPU frame timer unavailable (%s)\n", reason);
}

void ft_init() {
  FT.initialised = true;
  FT.es = qzgl_gl_is_es() != 0;
  FT.log = getenv("QZPC_DYNRES_LOG") != nullptr;
  FT.frames_stamped = FT.back = FT.disjoint = FT.ring_full = 0;
  if (!(qzgl_gl_caps() & kQzglCapTimerQuery)) return fail("no timer queries");
  FT.gen = reinterpret_cast<decltype(FT.gen)>(qzgl_gl_proc("glGenQueries"));
  FT.del = reinterpret_cast<decltype(FT.del)>(qzgl_gl_proc("glDeleteQueries"));
  FT.get_uiv = reinterpret_cast<decltype(FT.get_uiv)>(qzgl_gl_proc("glGetQueryObjectuiv"));
  FT.counter = reinterpret_cast<decltype(FT.counter)>(qzgl_gl_proc(FT.es ? "glQueryCounterEXT" : "glQueryCounter"));
  FT.get_ui64v = reinterpret_cast<decltype(FT.get_ui64v)>(
      qzgl_gl_proc(FT.es ? "glGetQueryObjectui64vEXT" : "glGetQueryObjectui64v"));
  auto get_queryiv = reinterpret_cast<void(APIENTRY*)(GLenum, GLenum, GLint*)>(
      qzgl_gl_proc(FT.es ? "glGetQueryivEXT" : "glGetQueryiv"));
  FT.get_integerv = reinterpret_cast<decltype(FT.get_integerv)>(qzgl_gl_proc("glGetIntegerv"));
  if (!FT.gen || !FT.del || !FT.get_uiv || !FT.counter || !FT.get_ui64v || !get_queryiv || !FT.get_integerv)
    return fail("entry points missing");
  GLint bits = 0;
  get_queryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
  if (bits < 1 || bits > 64) return fail("no timestamp counter");
  // Differences are cut to the counter's width, so a wrap between the two stamps still subtracts
  // right: with 36 bits, start 2^36 - 1000 and end 500 give 1500 ns. A width of 64 is set apart
  // because shifting a 64-bit value by 64 is undefined.
  FT.mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  FT.gen(GLsizei(kSlots * 2), &FT.queries[0][0]);
  for (bool& p : FT.pending) p = false;
  FT.write = FT.read = 0;
  FT.stamped = false;
}

void ft_poll() {
  if (!FT.pending[FT.read]) return;
  GLint disjoint = 0;
  // Reading the flag also resets it, so one read serves the whole drain and drops each pair
  // collected in it.
  if (FT.es) FT.get_integerv(kGpuDisjoint, &disjoint);
  while (FT.pending[FT.read]) {
    GLuint available = 0;
    // The end stamp was issued last, so once it is available the start is too and neither result
    // read below can stall. Pairs finish in ring order, so the first unfinished one ends the scan.
    FT.get_uiv(FT.queries[FT.read][1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return;
    GLuint64 start = 0, end = 0;
    FT.get_ui64v(FT.queries[FT.read][0], GL_QUERY_RESULT, &start);
    FT.get_ui64v(FT.queries[FT.read][1], GL_QUERY_RESULT, &end);
    FT.pending[FT.read] = false;
    FT.read = (FT.read + 1) % kSlots;
    ++FT.back;
    if (disjoint) {
      ++FT.disjoint;
      continue;
    }
    const uint64_t ns = (end - start) & FT.mask;
    // Saturates below INT32_MAX: 2147483646999 ns still divides to 2147483646, and longer times
    // are held there.
    const int32_t us = ns >= 2147483647000ull ? 2147483646 : int32_t(ns / 1000);
    // The time is stored before the count goes up, so a reader that sees the new count sees this
    // time or a newer one.
    FT.last_us.store(us);
    FT.results.fetch_add(1);
  }
}

}  // namespace

void qzgl_rt_gpu_timer_enable(int on) { FT.enabled.store(on ? 1 : 0); }
int qzgl_rt_gpu_timer_enabled() { return FT.enabled.load(); }

int qzgl_rt_gpu_timer_read(uint64_t* ns, uint32_t* count) {
  if (FT.failed.load()) return -1;
  const uint32_t n = FT.results.load();
  *count = n;
  *ns = uint64_t(FT.last_us.load()) * 1000;
  return n > 0 ? 1 : 0;
}

void ft_chunk_begin(bool headless, bool lost) {
  if (!FT.initialised) ft_init();
  if (FT.failed.load() || FT.stamped || headless || lost) return;
  if (FT.pending[FT.write]) {
    // The slot to be written still holds the oldest pair; one poll may free it, otherwise this
    // chunk goes unstamped rather than waiting.
    ft_poll();
    if (FT.pending[FT.write]) {
      ++FT.ring_full;
      return;
    }
  }
  FT.counter(FT.queries[FT.write][0], GL_TIMESTAMP);
  FT.stamped = true;
}

void ft_frame_end() {
  if (!FT.stamped) return;
  FT.stamped = false;
  FT.counter(FT.queries[FT.write][1], GL_TIMESTAMP);
  FT.pending[FT.write] = true;
  FT.write = (FT.write + 1) % kSlots;
  ft_poll();
  ++FT.frames_stamped;
  if (FT.log && FT.frames_stamped % 300 == 0)
    fprintf(stderr,
            "qzgl: GPU frame timer: %u frames stamped, %u results back, %u dropped as disjoint, %u chunks that found "
            "the ring full, last %d us%c",
            FT.frames_stamped, FT.back, FT.disjoint, FT.ring_full, FT.last_us.load(), '\n');
}

void ft_close(bool headless, bool lost) {
  // Query names die with a lost context and none exist after a failed set-up, so they are deleted
  // only when GL can still take the call.
  if (FT.initialised && !FT.failed.load() && !headless && !lost) FT.del(GLsizei(kSlots * 2), &FT.queries[0][0]);
  FT.initialised = FT.stamped = false;
  FT.write = FT.read = 0;
  for (bool& p : FT.pending) p = false;
  FT.failed.store(0);
}

QzglGpuTimerCounters qzgl_gpu_timer_counters() {
  return QzglGpuTimerCounters{FT.frames_stamped, FT.back, FT.disjoint, FT.ring_full};
}
