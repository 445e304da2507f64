// The render thread's executing side: start and stop, the thread body that replays the recorded
// chunks on the GL context, the merging of immediate-mode draw runs, the synchronous requests,
// the swaps with their surface handling, the frame hand-over and the statistics report.
#include <pthread.h>
#include <time.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/exit_handlers.h"
#include "platform/os/float_mode.h"
#include "platform/gl/fences.h"
#include "platform/gl/gpu_timer.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/render_thread_state.h"
#include "platform/gl/rt_hooks.h"
#include "platform/gl/vertex_ring.h"
#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"

namespace qzgl_rt {
namespace {

using Clock = std::chrono::steady_clock;
// The frame hand-over sleeps in steps of this length, so the check for a late frame runs even when
// no notification arrives.
constexpr auto kStep = std::chrono::milliseconds(100);
constexpr uint64_t kWarnNs = 5000000000ull;

// The game thread's float state, loaded by the render thread before anything else.
struct FloatState {
  // False until start_common has captured the state; render_main then keeps the thread's defaults.
  bool valid;
  uint32_t mxcsr;
  uint16_t x87;
} sFloat = {};

// 'n' leaves scheduling alone, 't' tries round-robin real-time scheduling first, and 'h' only
// raises the nice level.
char sPriority = 'h';

// How long the exit handlers wait for the render thread to stop.
constexpr uint32_t kExitStopMs = 5000;
// The render thread was left running at exit: it holds the context, and nothing waits for it.
bool sHeld = false;

// Asks the thread to stop where it can take the lock, and leaves it: it waits inside a driver call
// that does not return (for the lock of a lost display, or on a server that stopped answering).
void leave_running(const char* why) {
  // 200 tries with a sleep of 1 ms each bound the wait at roughly 200 ms. A plain lock() could
  // block for good if the holder never lets go.
  bool locked = false;
  for (int i = 0; i < 200 && !locked; ++i) {
    locked = sRing.mutex->try_lock();
    if (!locked) qz_os_sleep_ns(1000000);
  }
  if (locked) {
    sRing.stop = true;
    sRing.cond->notify_all();
    sRing.mutex->unlock();
  }
  // Set even when the lock was not obtained: no_thread_to_join reads it, so a later stop returns
  // at once and does not join a thread that may never end.
  sHeld = true;
  fprintf(stderr, "qzgl: the render thread is left running at exit (%s); its GL context is not released\n", why);
}

// Joins the render thread unless it is still running at `until` (a time of qz_os_now_ns; 10 ms at
// least from now).
bool join_until(uint64_t until) {
  const uint64_t now_ns = qz_os_now_ns();
  // The comparison comes before the subtraction because both times are unsigned: with `until`
  // already past, until - now_ns would wrap to a huge wait. A deadline 3 s ahead gives 3000000000,
  // a past one gives the 10 ms minimum.
  const uint64_t wait = until > now_ns + 10000000 ? until - now_ns : 10000000;
  timespec t;  // the join's deadline is of the real-time clock
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += time_t(wait / 1000000000);
  t.tv_nsec += long(wait % 1000000000);
  // Both nanosecond parts are below one second, so their sum is below two and a single carry is
  // enough.
  if (t.tv_nsec >= 1000000000) t.tv_sec += 1, t.tv_nsec -= 1000000000;
  // A join that times out leaves the thread joinable and still running, so the caller must treat
  // false as "not stopped".
  return pthread_timedjoin_np(sRing.thread, nullptr, &t) == 0;
}

// Merge buffers.
struct MergePair {
  // Start of the pair's upload record, kept so that the run's last pair can be handed back to
  // exec_chunk.
  const uint8_t* record;
  // Points into the chunk being replayed, so it is valid only while that chunk is executing.
  const uint8_t* data;
  // Vertices for plain draws, instances for instanced ones.
  uint32_t count;
  uint32_t bytes;
};
MergePair sMergePairs[1024];
// Kept between runs and grown by grow_merge. Reusing it at once is fine because glBufferData
// copies the data before it returns.
uint8_t* sMergeBuf = nullptr;
size_t sMergeCap = 0;

// Statistics of the executing side (only while the report is on).
struct ExecStats {
  // Indexed by opcode; exec_chunk checks that the opcode is below 128 before it counts.
  uint64_t op_count[128], op_ns[128], op_bytes[128];
  uint64_t draws, run_starts, breaks[128];
  // The first state op seen since the last draw, or 0 for none. The next draw charges its run
  // break to this op and clears it.
  uint32_t pending_state_op;
  uint64_t busy_ns, swap_ns;
  uint64_t rt_cpu_ns;          // the render thread's latest sample
  // CPU times at the previous report. The report prints differences, so its CPU line needs
  // have_last and is absent from the first report.
  uint64_t last_rt_cpu, last_gt_cpu;
  bool have_last;
  // Counted by the game thread in qzgl_rt_frame_end, unlike the fields that the render thread
  // fills.
  uint32_t frames;
} sX = {};

inline uint64_t now() { return qz_os_now_ns(); }
inline void stage(int s, uint64_t a, uint64_t b) {
  if (qzgl_rt_stage_hook) qzgl_rt_stage_hook(s, a, b);
}

// Used for the run statistics alone; an op listed or missing here changes the report, not what is
// executed. The numbers must stay in step with the opcode constants.
bool is_state_op(uint32_t op) {
  switch (op) {
    case 2: case 3: case 4: case 6: case 8: case 9: case 10: case 11: case 12: case 24: case 33: case 37: case 38:
    case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 56:
      return true;
    default:
      return false;
  }
}

// A decoded view of one record. Its pointers lead into the chunk and nothing is copied, so it must
// not outlive the chunk.
struct Rec {
  uint32_t op, argc, declared;
  const uint64_t* a;
  const uint8_t* payload;
  const uint8_t* next;
};

// Reads the record at p; false when it does not lie whole before end.
bool read_rec(const uint8_t* p, const uint8_t* end, Rec* r) {
  if (end - p < 8) return false;
  // The header word holds the opcode in its low 16 bits, the argument count in the next 8 and the
  // payload size in its high 32. For example 0x0000000C00040007 is op 7 with 4 arguments and 12
  // payload bytes: the payload starts at byte 40, is padded to 16, and the next record starts at
  // byte 56.
  uint64_t h;
  memcpy(&h, p, 8);
  r->op = uint32_t(h & 0xFFFF);
  r->argc = uint32_t((h >> 16) & 0xFF);
  r->declared = uint32_t(h >> 32);
  r->a = reinterpret_cast<const uint64_t*>(p + 8);
  r->payload = p + 8 + 8 * size_t(r->argc);
  // Payloads are padded to a multiple of 8 so that the next header and its argument words stay
  // aligned for the direct read through r->a.
  const size_t padded = (size_t(r->declared) + 7) & ~size_t(7);
  if (size_t(end - r->payload) < padded) return false;
  r->next = r->payload + padded;
  return true;
}

// Arguments travel as 64-bit words; narrowing through the signed type brings a recorded -1 back as
// -1.
inline GLint I(uint64_t w) { return GLint(int64_t(w)); }
inline GLuint U(uint64_t w) { return GLuint(w); }
inline GLboolean B(uint64_t w) { return GLboolean(w); }
inline float F(uint64_t w) { return bits_float(w); }
// The word may be a real address or, for glVertexAttribPointer and glDrawElements, a byte offset
// into the bound buffer that GL takes in pointer form.
inline const void* P(uint64_t w) { return reinterpret_cast<const void*>(uintptr_t(w)); }
inline void* M(uint64_t w) { return reinterpret_cast<void*>(uintptr_t(w)); }

// ---- Draw merging ----

bool grow_merge(size_t bytes) {
  if (bytes <= sMergeCap) return true;
  // Capacity starts at 64 KiB and doubles: a request for 100000 bytes gives 131072.
  size_t cap = sMergeCap ? sMergeCap : 65536;
  while (cap < bytes) cap *= 2;
  uint8_t* b = static_cast<uint8_t*>(realloc(sMergeBuf, cap));
  // realloc leaves the old block intact on failure, so the buffer and its capacity still match and
  // the caller can fall back to the unmerged records.
  if (!b) return false;
  sMergeBuf = b;
  sMergeCap = cap;
  return true;
}

// Fuses a run of (vertex upload, draw) pairs starting at `record` into one upload and one draw;
// returns the last pair's upload record, which then executes normally, or null.
const uint8_t* merge_draw_run(const uint8_t* record, const uint8_t* end) {
  // Works in two passes. The first collects matching pairs without calling GL, so it can give up
  // at any point with nothing done; the second copies all but the last pair into sMergeBuf and
  // issues one upload and one draw. The last pair is left to run normally so that the buffer ends
  // up holding that pair's own data, as it would without merging.
  uint32_t pairs = 0;
  size_t total = 0;
  bool inst = false;
  uint32_t stride = 0;
  GLenum mode = 0, usage = 0;
  const uint8_t* p = record;
  while (pairs < 1024) {
    Rec up, draw;
    // Only an upload to GL_ARRAY_BUFFER that carries its data can start a pair. Any other record
    // between pairs, a state change for instance, ends the run, which is why one GL state holds
    // for the whole merged draw.
    if (!read_rec(p, end, &up) || up.op != kOpBufferData || up.argc != 4 || up.a[0] != GL_ARRAY_BUFFER ||
        up.a[3] != 1)
      break;
    if (!read_rec(up.next, end, &draw)) break;
    const int64_t size = int64_t(up.a[1]);
    if (size < 1 || size > 262144) break;
    bool this_inst;
    uint32_t this_stride, count;
    GLenum this_mode;
    if (draw.op == kOpDrawArrays && draw.argc == 3) {
      const int64_t first = I(draw.a[1]), n = I(draw.a[2]);
      this_mode = GLenum(draw.a[0]);
      // Each draw must start at vertex 0 of its own upload and use it completely, otherwise the
      // uploads could not be laid end to end. 384 bytes drawn as 6 vertices give a stride of 64,
      // and 240 bytes give 40.
      if (first != 0 || n < 1 || n > 65535 || size % n != 0) break;
      this_stride = uint32_t(size / n);
      if (this_stride != 64 && this_stride != 40) break;
      // With a count that is not a multiple of 3, the leftover vertices would form a triangle with
      // the next draw's first ones.
      const bool tri = this_mode == GL_TRIANGLES && n % 3 == 0;
      // Strip winding alternates with the vertex index, so every strip has to start at an even
      // one. Even counts plus two stitch vertices keep that: a first strip of 4 takes 0 to 3, the
      // stitch 4 and 5, and the second strip starts at 6.
      const bool strip = this_mode == GL_TRIANGLE_STRIP && n % 2 == 0 && n >= 4;
      if (!tri && !strip) break;
      this_inst = false;
      count = uint32_t(n);
    } else if (draw.op == kOpDrawArraysInstanced && draw.argc == 4 && sRing.merge_inst) {
      const int64_t first = I(draw.a[1]), n = I(draw.a[2]), instances = I(draw.a[3]);
      this_mode = GLenum(draw.a[0]);
      // Only four-vertex strips from vertex 0 with exactly 148 bytes per instance qualify, so that
      // appended instances simply raise the instance count: 3 instances must come with 444 bytes.
      if (this_mode != GL_TRIANGLE_STRIP || first != 0 || n != 4 || instances < 1 || instances > 65535 ||
          size != 148 * instances)
        break;
      this_inst = true;
      this_stride = 148;
      count = uint32_t(instances);
    } else {
      break;
    }
    const GLenum this_usage = GLenum(up.a[2]);
    // The first pair sets the kind, stride, mode and usage. A single upload and draw can carry
    // only one of each, so a pair that differs ends the run.
    if (pairs > 0 && (this_inst != inst || this_stride != stride || this_mode != mode || this_usage != usage)) break;
    // From the second strip on, two stitch vertices are added. Two strips of 4 vertices at stride
    // 64 take 256 + (256 + 128) = 640 bytes.
    const size_t add = size_t(size) + (!this_inst && this_mode == GL_TRIANGLE_STRIP && pairs > 0 ? 2 * this_stride : 0);
    if (total + add > 262144) break;
    total += add;
    inst = this_inst;
    stride = this_stride;
    mode = this_mode;
    usage = this_usage;
    sMergePairs[pairs++] = MergePair{p, up.payload, count, uint32_t(size)};
    p = draw.next;
  }
  // The last pair is not fused, so two pairs would leave just one to merge and save no call.
  if (pairs < 3) return nullptr;
  const uint32_t merged = pairs - 1;
  const bool stitch = !inst && mode == GL_TRIANGLE_STRIP;
  size_t bytes = 0;
  // Summed again because total also includes the last pair, which is not copied.
  for (uint32_t i = 0; i < merged; ++i) bytes += sMergePairs[i].bytes + (stitch && i > 0 ? 2 * stride : 0);
  // Without memory nothing has been issued yet, and null makes exec_chunk replay the records one
  // by one.
  if (!grow_merge(bytes)) return nullptr;
  size_t at = 0;
  uint32_t vertices = 0;
  for (uint32_t i = 0; i < merged; ++i) {
    const MergePair& m = sMergePairs[i];
    if (stitch && i > 0) {
      // The previous strip's last vertex and this strip's first: two degenerate triangles.
      memcpy(sMergeBuf + at, sMergeBuf + at - stride, stride);
      memcpy(sMergeBuf + at + stride, m.data, stride);
      at += 2 * stride;
      vertices += 2;
    }
    memcpy(sMergeBuf + at, m.data, m.bytes);
    at += m.bytes;
    vertices += m.count;
  }
  // Goes to the array buffer already bound; the vertex attributes set before the run read the
  // merged data with the stride checked above.
  R.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), sMergeBuf, usage);
  // For instanced runs `vertices` holds the sum of the instance counts.
  if (inst) R.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(vertices));
  else R.glDrawArrays(mode, 0, GLsizei(vertices));
  if (sRing.dump_frame && sRing.dump_frame == sRing.frames_finished)
    printf("rtdump Merged %u %x %zx %zx%c", merged, mode, size_t(vertices), size_t(stride), '\n');
  ++sRing.c.merge_runs;
  // The merged pairs stood for 2 * (pairs - 1) calls and two replace them: 5 pairs give 8 - 2 = 6
  // saved, which is 2 * 5 - 4.
  sRing.c.calls_saved += 2 * uint64_t(pairs) - 4;
  return sMergePairs[merged].record;
}

// ---- Surface and swap ----

void surface_bind() {
  if (sRing.headless) {
    sRing.rebind_pending = false;
    return;
  }
  // Released first so that the next call really makes the context current on the window instead of
  // repeating a binding already in place.
  qz_sdl_gl_make_current(nullptr, nullptr);
  if (qz_sdl_gl_make_current(sRing.window, sRing.context) != 0) {
    // A context that cannot be bound is treated as lost: exec_chunk then drops the GL records and
    // requests get failure values.
    sRing.lost.store(1);
    return;
  }
  const uint32_t before = sRing.rebinds;
  // Read before the reset below because the message reports how many swaps failed before this
  // bind.
  const uint32_t failed = sRing.failed_swaps;
  if (sRing.rebind_pending) ++sRing.rebinds;
  // Counts binds since the last good swap. The message is limited to the first of them, so a
  // surface that keeps failing does not repeat it at every bind.
  const bool first = sRing.binds_since_good == 0;
  ++sRing.binds_since_good;
  sRing.rebind_pending = false;
  sRing.failed_swaps = 0;
  sRing.c.rebinds = sRing.rebinds;
  if (sRing.rebinds != before && first)
    fprintf(stderr, "qzgl: the context is bound to the window's new surface (%u swaps had failed)\n", failed);
}

void do_swap(SDL_Window* window) {
  if (sRing.headless) {
    ++sRing.c.headless_swaps;
    return;
  }
  ft_frame_end();
  ++sRing.c.swaps;
  // The repair of an earlier failed swap happens here, just before the next attempt. The clock
  // starts after it, so the bind is not counted as swap time.
  if (sRing.rebind_pending) surface_bind();
  stage(3, 0, 0);
  const uint64_t t0 = now();
  const int failed = qz_sdl_gl_swap(window);
  const uint64_t t1 = now();
  stage(4, t0, t1);
  if (failed == 0) {
    // One good swap ends the failure streak and returns the bind limit to its lowest level.
    sRing.binds_since_good = 0;
    sRing.level = 0;
    sRing.failed_swaps = 0;
  } else {
    // Only marks the bind as due; the next swap performs it through surface_bind.
    sRing.rebind_pending = true;
    ++sRing.failed_swaps;
    const char* e = qz_sdl_error();
    if (e && (strstr(e, "CONTEXT_LOST") || strstr(e, "0x300e"))) {
      sRing.lost.store(1);
    } else if (sRing.binds_since_good >= (30u << sRing.level)) {
      // Reached after 30 binds without a good swap at level 0, 60 at level 1 and so on up to 480
      // at level 4, since 30 is shifted left by the level.
      sRing.binds_since_good = 0;
      if (sRing.level < 4) ++sRing.level;
      sRing.rebind_pending = true;
      fprintf(stderr,
              "qzgl: %d binds to the window's surface were followed by failed swaps (%s); the GL context is built "
              "again\n",
              30, e && *e ? e : "no reason given");
      sRing.lost.store(1);
    } else if (sRing.failed_swaps == 1) {
      fprintf(stderr, "qzgl: a swap failed (%s); the context is bound again before the next one\n",
              e && *e ? e : "no reason given");
    }
  }
  sX.swap_ns += now() - t0;
}

// ---- Records ----

void exec_delete(uint32_t kind, GLsizei n, const GLuint* names) {
  // These kind numbers differ from those of kRpcGenNames and the name pools: here 2 is
  // framebuffers and 4 vertex arrays, there 2 is vertex arrays and 3 framebuffers. A kind must not
  // be passed from one to the other unconverted.
  switch (kind) {
    case 0: R.glDeleteTextures(n, names); break;
    case 1: R.glDeleteBuffers(n, names); break;
    case 2: R.glDeleteFramebuffers(n, names); break;
    case 3: R.glDeleteRenderbuffers(n, names); break;
    // The entry point may be null, in which case the names are not deleted.
    case 4: if (R.glDeleteVertexArrays) R.glDeleteVertexArrays(n, names); break;
    default: break;
  }
}

// Arguments are read by position and argc is not consulted, so the recorder of each op must write
// as many words, in the same order, as its case reads here.
void exec_record(const Rec& r) {
  const uint64_t* a = r.a;
  switch (r.op) {
    case kOpActiveTexture: R.glActiveTexture(U(a[0])); break;
    case kOpBindTexture: R.glBindTexture(U(a[0]), U(a[1])); break;
    case kOpCopyTexSubImage2D:
      R.glCopyTexSubImage2D(U(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), I(a[6]), I(a[7]));
      break;
    case kOpTexParameteri: R.glTexParameteri(U(a[0]), U(a[1]), I(a[2])); break;
    case kOpClearColor: R.glClearColor(F(a[0]), F(a[1]), F(a[2]), F(a[3])); break;
    case kOpClear: R.glClear(U(a[0])); break;
    case kOpFlush: R.glFlush(); break;
    case kOpViewport: R.glViewport(I(a[0]), I(a[1]), I(a[2]), I(a[3])); break;
    case kOpEnable: R.glEnable(U(a[0])); break;
    case kOpDisable: R.glDisable(U(a[0])); break;
    case kOpBlendFunc: R.glBlendFunc(U(a[0]), U(a[1])); break;
    case kOpBindVertexArray: R.glBindVertexArray(U(a[0])); break;
    case kOpBindBuffer: R.glBindBuffer(U(a[0]), U(a[1])); break;
    case kOpBindBufferBase: R.glBindBufferBase(U(a[0]), U(a[1]), U(a[2])); break;
    case kOpBindBufferRange:
      R.glBindBufferRange(U(a[0]), U(a[1]), U(a[2]), GLintptr(int64_t(a[3])), GLsizeiptr(int64_t(a[4])));
      break;
    case kOpEnableVertexAttribArray: R.glEnableVertexAttribArray(U(a[0])); break;
    case kOpVertexAttribPointer: R.glVertexAttribPointer(U(a[0]), I(a[1]), U(a[2]), B(a[3]), I(a[4]), P(a[5])); break;
    case kOpVertexAttribDivisor: R.glVertexAttribDivisor(U(a[0]), U(a[1])); break;
    case kOpDeleteShader: R.glDeleteShader(U(a[0])); break;
    case kOpCompileShader: R.glCompileShader(U(a[0])); break;
    case kOpDeleteProgram: R.glDeleteProgram(U(a[0])); break;
    case kOpAttachShader: R.glAttachShader(U(a[0]), U(a[1])); break;
    case kOpLinkProgram: R.glLinkProgram(U(a[0])); break;
    case kOpUseProgram: R.glUseProgram(U(a[0])); break;
    case kOpUniform2f: R.glUniform2f(I(a[0]), F(a[1]), F(a[2])); break;
    case kOpUniform1i: R.glUniform1i(I(a[0]), I(a[1])); break;
    case kOpUniform1f: R.glUniform1f(I(a[0]), F(a[1])); break;
    case kOpUniform3f: R.glUniform3f(I(a[0]), F(a[1]), F(a[2]), F(a[3])); break;
    case kOpUniform4f: R.glUniform4f(I(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4])); break;
    case kOpDrawArrays: R.glDrawArrays(U(a[0]), I(a[1]), I(a[2])); break;
    case kOpDrawArraysInstanced: R.glDrawArraysInstanced(U(a[0]), I(a[1]), I(a[2]), I(a[3])); break;
    case kOpDrawElements: R.glDrawElements(U(a[0]), I(a[1]), U(a[2]), P(a[3])); break;
    case kOpFramebufferTexture2D: R.glFramebufferTexture2D(U(a[0]), U(a[1]), U(a[2]), U(a[3]), I(a[4])); break;
    case kOpBindRenderbuffer: R.glBindRenderbuffer(U(a[0]), U(a[1])); break;
    case kOpRenderbufferStorage: R.glRenderbufferStorage(U(a[0]), U(a[1]), I(a[2]), I(a[3])); break;
    case kOpFramebufferRenderbuffer: R.glFramebufferRenderbuffer(U(a[0]), U(a[1]), U(a[2]), U(a[3])); break;
    case kOpDepthFunc: R.glDepthFunc(U(a[0])); break;
    case kOpDepthMask: R.glDepthMask(B(a[0])); break;
    case kOpCullFace: R.glCullFace(U(a[0])); break;
    case kOpBlitFramebuffer:
      R.glBlitFramebuffer(I(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), I(a[6]), I(a[7]), U(a[8]), U(a[9]));
      break;
    case kOpFrontFace: R.glFrontFace(U(a[0])); break;
    case kOpColorMask: R.glColorMask(B(a[0]), B(a[1]), B(a[2]), B(a[3])); break;
    case kOpBlendEquation: R.glBlendEquation(U(a[0])); break;
    case kOpBlendEquationSeparate: R.glBlendEquationSeparate(U(a[0]), U(a[1])); break;
    case kOpBlendFuncSeparate: R.glBlendFuncSeparate(U(a[0]), U(a[1]), U(a[2]), U(a[3])); break;
    case kOpBlendColor: R.glBlendColor(F(a[0]), F(a[1]), F(a[2]), F(a[3])); break;
    // The payload address is never null, even for an empty payload, so a[8] records whether the
    // caller passed pixels. A null pointer makes GL allocate the storage without filling it.
    case kOpTexImage:
      R.glTexImage2D(U(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), U(a[6]), U(a[7]),
                     a[8] ? r.payload : nullptr);
      break;
    case kOpTexSubImage:
      R.glTexSubImage2D(U(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), U(a[6]), U(a[7]),
                        a[8] ? r.payload : nullptr);
      break;
    case kOpBufferData:
      // Here a[3] plays the same part: zero means storage of the given size with undefined
      // contents.
      R.glBufferData(U(a[0]), GLsizeiptr(int64_t(a[1])), a[3] ? r.payload : nullptr, U(a[2]));
      break;
    case kOpUniformV: {
      // The float array was recorded as payload; an empty payload is passed on as null.
      const GLfloat* v = r.declared ? reinterpret_cast<const GLfloat*>(r.payload) : nullptr;
      switch (a[0]) {
        case 0: R.glUniform3fv(I(a[1]), I(a[2]), v); break;
        case 1: R.glUniformMatrix3fv(I(a[1]), I(a[2]), B(a[3]), v); break;
        case 2: R.glUniformMatrix4fv(I(a[1]), I(a[2]), B(a[3]), v); break;
        case 3: R.glUniform4fv(I(a[1]), I(a[2]), v); break;
        default: break;
      }
      break;
    }
    case kOpDelete: exec_delete(U(a[0]), I(a[1]), reinterpret_cast<const GLuint*>(r.payload)); break;
    case kOpRefill:
      // exec_chunk lets this op through on a lost context so that the refill can be cancelled here
      // instead of asking GL for names.
      if (sRing.lost.load()) pool_refill_cancel(int(a[0]));
      else pool_refill(int(a[0]));
      break;
    case kOpSwap: do_swap(static_cast<SDL_Window*>(M(a[0]))); break;
    case kOpSwapInt:
      ++sRing.c.swap_intervals;
      if (!sRing.headless) qz_sdl_gl_set_swap_interval(I(a[0]));
      break;
    // The argument is the address of the requester's own Rpc, which must stay alive until rpc_exec
    // has set `done`.
    case kOpRpc: rpc_exec(static_cast<Rpc*>(M(a[0]))); break;
    case kOpPixelStore: R.glPixelStorei(U(a[0]), I(a[1])); break;
    case kOpBindFramebuffer: R.glBindFramebuffer(U(a[0]), U(a[1])); break;
    case kOpRebind:
      // Marked as pending first so that surface_bind counts this as a rebind.
      sRing.rebind_pending = true;
      surface_bind();
      break;
    case kOpTargetCheck:
      sRing.check_status = R.glCheckFramebufferStatus(GL_FRAMEBUFFER);
      sRing.check_error = R.glGetError();
      // Status and error are written before this release store, so a reader that sees the flag
      // with an acquire load also sees both values.
      sRing.check_ready.store(1, std::memory_order_release);
      break;
    case kOpRingPut: qzgl_ring_exec_put(a[0], r.payload, size_t(a[1])); break;
    // An unknown opcode is skipped; its header still tells exec_chunk where the next record
    // starts.
    default: break;
  }
}

void exec_chunk(const Chunk* chunk) {
  const uint8_t* p = chunk->data;
  const uint8_t* end = p + chunk->used;
  const uint8_t* unmerged = nullptr;  // the record a merge left to execute normally
  while (p < end) {
    Rec r;
    // Without a whole record there is no way to find the next one, so the rest of the chunk is
    // dropped.
    if (!read_rec(p, end, &r)) break;
    // The pair a merge handed back is not offered for merging again, or a run cut short by the
    // size or pair limit could swallow it. With 5 pairs, 4 are fused and the fifth upload and draw
    // go through exec_record.
    if (sRing.merge && r.op == kOpBufferData && p != unmerged && !sRing.lost.load()) {
      if (const uint8_t* q = merge_draw_run(p, end)) {
        p = unmerged = q;
        continue;
      }
    }
    // Requests still run because a game thread waits for their answer, and refills so that they
    // can be cancelled. Everything else, swaps included, is passed over until the loss is cleared.
    if (sRing.lost.load() && r.op != kOpRpc && r.op != kOpRefill) {
      p = r.next;
      continue;
    }
    const uint64_t t0 = sRing.stats ? now() : 0;
    // A value of N dumps what is replayed once N frames have finished; 0 turns the dump off.
    if (sRing.dump_frame && sRing.dump_frame == sRing.frames_finished && r.op <= kOpBlendEquationSeparate)
      printf("rtdump %s %llx %llx %llx %llx%c", op_name(r.op), (unsigned long long)(r.argc > 0 ? r.a[0] : 0),
             (unsigned long long)(r.argc > 1 ? r.a[1] : 0), (unsigned long long)(r.argc > 2 ? r.a[2] : 0),
             (unsigned long long)(r.argc > 3 ? r.a[3] : 0), '\n');
    if (sRing.stats) {
      if (is_state_op(r.op)) {
        // Only the first state op after a draw is kept. For draw, A, B, draw the second draw
        // starts a new run and the break is charged to A.
        if (!sX.pending_state_op) sX.pending_state_op = r.op;
      } else if (r.op == kOpDrawArrays || r.op == kOpDrawArraysInstanced || r.op == kOpDrawElements) {
        ++sX.draws;
        if (sX.pending_state_op) {
          ++sX.run_starts;
          ++sX.breaks[sX.pending_state_op];
          sX.pending_state_op = 0;
        }
      }
    }
    exec_record(r);
    if (sRing.stats && r.op < 128) {
      ++sX.op_count[r.op];
      sX.op_ns[r.op] += now() - t0;
      // Counts the padded size, so a 12-byte payload adds 16.
      sX.op_bytes[r.op] += (uint64_t(r.declared) + 7) & ~uint64_t(7);
    }
    p = r.next;
  }
}

void set_priority() {
  // Linux: the requests are made and their refusals ignored.
  if (sPriority == 'n') return;
  // Takes the lowest round-robin priority. If the system refuses it, control falls through to the
  // nice level below.
  if (sPriority == 't') {
    sched_param sp = {};
    sp.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &sp) == 0) return;
  }
  // Linux applies this call to the single thread whose id is given, so the rest of the process
  // keeps its priority.
  setpriority(PRIO_PROCESS, pid_t(gettid()), -10);
}

void* render_main(void*) {
  qz_os_thread_float_defaults();
  qz_os_thread_signal_stack();
  pthread_setname_np(pthread_self(), "qzgl render");
  // Comes after the defaults so that the modes captured from the starting thread are the ones that
  // stay.
  if (sFloat.valid) {
    qz_os_float_mode_set(sFloat.mxcsr, sFloat.x87);
  }
  set_priority();
  {
    // start_thread waits for `ready` under this lock, so it reads started_well only after the bind
    // has been tried.
    std::lock_guard<std::mutex> lock(*sRing.mutex);
    sRing.started_well = sRing.headless || qz_sdl_gl_make_current(sRing.window, sRing.context) == 0;
    sRing.ready = true;
    sRing.cond->notify_all();
    // The thread ends by itself here, and start_thread joins it and reports the failure.
    if (!sRing.started_well) {
      sRing.exited.store(1);
      return nullptr;
    }
  }
  for (;;) {
    Chunk* chunk;
    {
      std::unique_lock<std::mutex> lock(*sRing.mutex);
      while (!sRing.head && !sRing.stop) sRing.cond->wait(lock);
      // Reached with an empty queue only when stop is set. Chunks queued before the stop are
      // therefore still replayed, which qzgl_rt_stop relies on.
      if (!sRing.head) break;
      // The chunk is unlinked under the lock but replayed outside it, so the game thread can queue
      // more in the meantime.
      chunk = sRing.head;
      sRing.head = chunk->next;
      if (!sRing.head) sRing.tail = nullptr;
    }
    const uint64_t t0 = now();
    if (qzgl_rt_gpu_timer_enabled()) ft_chunk_begin(sRing.headless, sRing.lost.load() != 0);
    stage(2, t0, 0);
    exec_chunk(chunk);
    if (chunk->frame_end) {
      if (sRing.frame_check) sRing.frame_check("the render thread's frame");
      // The fence and the ring do their frame-end work with GL, so both need a window context that
      // is not lost.
      if (!sRing.headless && !sRing.lost.load()) {
        qzgl_fence_frame_end();
        qzgl_ring_exec_frame_end();
      }
      stage(5, now(), 0);
    }
    sX.busy_ns += now() - t0;
    if (sRing.stats) {
      uint64_t cpu = 0;
      if (qz_os_thread_cpu_ns(&cpu) == 0) sX.rt_cpu_ns = cpu;
    }
    // Finishing the frame, giving the chunk back and waking the waiters happen under one lock, so
    // a thread waiting for a frame or for a free chunk cannot miss the change.
    std::lock_guard<std::mutex> lock(*sRing.mutex);
    if (chunk->frame_end) ++sRing.frames_finished;
    // A single-use chunk is freed with its data; the others go back to the free list for reuse.
    if (chunk->one_off) {
      free(chunk->data);
      free(chunk);
    } else {
      chunk->next = sRing.free_list;
      sRing.free_list = chunk;
    }
    sRing.cond->notify_all();
  }
  ft_close(sRing.headless, sRing.lost.load() != 0);
  if (!sRing.headless) {
    // Has to come before the context is released on the next line, because fences need it current.
    if (!sRing.lost.load()) qzgl_fence_finish();
    qz_sdl_gl_make_current(nullptr, nullptr);
  }
  // Set last, so whoever polls this flag knows that the context has already been released.
  sRing.exited.store(1);
  return nullptr;
}

const char* env(const char* name) { return getenv(name); }

bool start_common() {
  if (!sRing.installed || sRing.active) return false;
  sync_init();
  // Captures the SSE and x87 control state of the calling thread, which render_main loads later.
  uint32_t mx = _mm_getcsr();
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  sFloat = FloatState{true, mx, cw};
  const char* d = env("QZPC_RENDER_THREAD_DEPTH");
  // Only the first character counts: "3" gives 3, "12" gives 1, and anything outside 1 to 4 or an
  // unset variable gives 1.
  sRing.depth = d && d[0] >= '1' && d[0] <= '4' ? uint32_t(d[0] - '0') : 1;
  const char* s = env("QZPC_RENDER_THREAD_STATS");
  sRing.stats = s && s[0] == '1';
  const char* m = env("QZPC_RT_MERGE");
  // On unless the variable starts with '0'; merge_inst below follows the same rule.
  sRing.merge = !(m && m[0] == '0');
  const char* mi = env("QZPC_RT_MERGE_INST");
  sRing.merge_inst = !(mi && mi[0] == '0');
  const char* df = env("QZPC_RT_DUMP_FRAME");
  sRing.dump_frame = df ? strtoull(df, nullptr, 10) : 0;
  const char* pr = env("QZPC_RENDER_THREAD_PRIORITY");
  sPriority = pr && (pr[0] == 'n' || pr[0] == 't') ? pr[0] : 'h';
  // The render thread does not exist yet, so its state can be reset without the lock.
  sRing.stop = sRing.ready = sRing.started_well = false;
  sRing.lost.store(0);
  sRing.exited.store(0);
  sRing.rebind_pending = false;
  sRing.failed_swaps = sRing.rebinds = sRing.binds_since_good = sRing.level = 0;
  sRing.frames_submitted = sRing.frames_finished = 0;
  stage(0, 0, 0);
  sRing.cur = nullptr;
  sRing.c = QzglRtCounters{};
  sX = ExecStats{};
  sRing.unpack_alignment = 4;
  sRing.unpack_row_length = sRing.unpack_skip_rows = sRing.unpack_skip_pixels = 0;
  sRing.unpack_skip_images = sRing.unpack_image_height = 0;
  sRing.read_fb = sRing.draw_fb = 0;
  // Fallbacks set before the queries: glGetIntegerv leaves the variable untouched when it fails,
  // so the limits then stay at 2048.
  sRing.max_texture = sRing.max_renderbuffer = 2048;
  R.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &sRing.max_texture);
  R.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &sRing.max_renderbuffer);
  // These queries start the recorders' copies of the framebuffer and unpack state from the
  // context's real values. They run on the caller's thread, where the context is still current.
  R.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &sRing.read_fb);
  R.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &sRing.draw_fb);
  R.glGetIntegerv(GL_UNPACK_ALIGNMENT, &sRing.unpack_alignment);
  if (sRing.unpack_alignment < 1) sRing.unpack_alignment = 4;
  R.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &sRing.unpack_row_length);
  for (int i = 0; i < kPools; ++i) {
    sRing.pools[i].target = i == 0 ? 256 : 32;
    // Filled directly here, since no render thread exists yet to execute a refill record.
    pool_refill(i);
  }
  return true;
}

bool start_thread() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool made = pthread_create(&sRing.thread, &attr, render_main, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!made) return false;
  {
    std::unique_lock<std::mutex> lock(*sRing.mutex);
    while (!sRing.ready) sRing.cond->wait(lock);
  }
  // `ready` is set on failure too, so the outcome is in started_well. The thread is already
  // ending, and the join releases it.
  if (!sRing.started_well) {
    pthread_join(sRing.thread, nullptr);
    return false;
  }
  // Stored before `active`, because qzgl_rt_on_render_thread compares ids only once active is set.
  sRing.render_thread_id = sRing.thread;
  sRing.active = true;
  // The handler is registered once per process, however often the thread is stopped and started
  // again.
  if (!sRing.exit_hook) {
    sRing.exit_hook = true;
    QZ_OS_AT_EXIT(qzgl_rt_stop_at_exit);
    qz_sdl_x11_exit_watch();  // its stop releases the context on the display
  }
  return true;
}

void report() {
  // Every figure is divided by the frame count; 1 stands in when there were no frames.
  const double f = sX.frames ? double(sX.frames) : 1.0;
  const QzglRtCounters& c = sRing.c;
  fprintf(stderr,
          "qzgl render thread: %u frames: per frame %.0f records %.1f KB %.2f rpcs; game thread waits %.3f ms for the "
          "fence, %.3f ms for rpcs, %.3f ms for chunks; render thread busy %.3f ms (swap %.3f ms); name pool misses "
          "%llu\n",
          sX.frames, double(c.records) / f, double(c.bytes) / 1024.0 / f, double(c.rpcs) / f,
          double(c.frame_wait_ns) * 1e-6 / f, double(c.rpc_wait_ns) * 1e-6 / f, double(c.chunk_wait_ns) * 1e-6 / f,
          double(sX.busy_ns) * 1e-6 / f, double(sX.swap_ns) * 1e-6 / f, (unsigned long long)c.pool_misses);
  fprintf(stderr, "qzgl render thread: round trips by call (op:count):");
  for (uint32_t k = 0; k < kRpcKinds; ++k)
    if (c.rpc_by_kind[k]) fprintf(stderr, " %u:%llu", k, (unsigned long long)c.rpc_by_kind[k]);
  fprintf(stderr, "\n");
  uint32_t order[128];
  uint32_t n = 0;
  for (uint32_t op = 0; op < 128; ++op)
    if (sX.op_ns[op]) order[n++] = op;
  // Sorted by total time, most expensive first. The sort is stable, so ops with equal times keep
  // their opcode order, and at most 14 are printed.
  std::stable_sort(order, order + n, [](uint32_t a, uint32_t b) { return sX.op_ns[a] > sX.op_ns[b]; });
  for (uint32_t i = 0; i < n && i < 14; ++i) {
    const uint32_t op = order[i];
    fprintf(stderr, "qzgl render thread:   op %-18s %7.1f/frame %7.3f ms/frame (%5.2f us each) %7.1f KB/frame\n",
            op_name(op), double(sX.op_count[op]) / f, double(sX.op_ns[op]) * 1e-6 / f,
            double(sX.op_ns[op]) * 1e-3 / double(sX.op_count[op]), double(sX.op_bytes[op]) / 1024.0 / f);
  }
  // The share of draws that needed no state change: 200 draws with 50 run starts give 75%.
  const double pct = sX.draws ? double(sX.draws - sX.run_starts) * 100.0 / double(sX.draws) : 0.0;
  fprintf(stderr,
          "qzgl render thread:   draws %.1f/frame, state-run starts %.1f/frame (draws with no state change since the "
          "previous draw: %.1f%%); run breaks by first state op:",
          double(sX.draws) / f, double(sX.run_starts) / f, pct);
  // Lists only ops that caused at least 2% of the run breaks: with 400 run starts an op needs 8,
  // as 8 * 50 = 400.
  for (uint32_t op = 0; op < 128; ++op)
    if (sX.breaks[op] && sX.breaks[op] * 50 >= sX.run_starts)
      fprintf(stderr, " %s=%.1f", op_name(op), double(sX.breaks[op]) / f);
  fprintf(stderr, "\n");
  uint64_t gt = 0;
  // Measures the calling thread, here the game thread; the render thread leaves its own sample in
  // rt_cpu_ns after each chunk.
  const bool gt_known = qz_os_thread_cpu_ns(&gt) == 0;
  if (gt_known && sX.rt_cpu_ns && sX.have_last)
    fprintf(stderr,
            "qzgl render thread:   thread CPU time per frame (not wall time): game thread %.3f ms, render thread %.3f "
            "ms%c",
            double(gt - sX.last_gt_cpu) * 1e-6 / f, double(sX.rt_cpu_ns - sX.last_rt_cpu) * 1e-6 / f, '\n');
  if (sRing.merge)
    fprintf(stderr, "qzgl render thread:   merged immediate-mode draws: %.1f runs/frame, %.1f driver calls saved/frame%c",
            double(c.merge_runs) / f, double(c.calls_saved) / f, '\n');
  if (gt_known && sX.rt_cpu_ns) {
    sX.last_gt_cpu = gt;
    sX.last_rt_cpu = sX.rt_cpu_ns;
    sX.have_last = true;
  }
  // Zero what the report printed; the CPU samples stay for the next one.
  const uint64_t last_gt = sX.last_gt_cpu, last_rt = sX.last_rt_cpu, rt = sX.rt_cpu_ns;
  const bool have = sX.have_last;
  sX = ExecStats{};
  sX.last_gt_cpu = last_gt;
  sX.last_rt_cpu = last_rt;
  sX.rt_cpu_ns = rt;
  sX.have_last = have;
  // The counters the report does not print stay.
  const QzglRtCounters kept = sRing.c;
  sRing.c = QzglRtCounters{};
  sRing.c.swaps = kept.swaps;
  sRing.c.headless_swaps = kept.headless_swaps;
  sRing.c.swap_intervals = kept.swap_intervals;
  sRing.c.rebinds = kept.rebinds;
}

}  // namespace

void rpc_exec(Rpc* q) {
  // Cleared first, so a kind without a return value, or one the lost branch does not list, answers
  // 0. For creation calls and the framebuffer status that is GL's own failure value.
  q->result = 0;
  const uint64_t* a = q->a;
  if (!sRing.lost.load()) {
    switch (q->kind) {
      case kRpcGetString: q->result = uint64_t(uintptr_t(R.glGetString(U(a[0])))); break;
      case kRpcGetStringi: q->result = uint64_t(uintptr_t(R.glGetStringi(U(a[0]), U(a[1])))); break;
      // GL writes straight into the caller's memory, which stays valid because the caller waits
      // for `done`.
      case kRpcGetIntegerv: R.glGetIntegerv(U(a[0]), static_cast<GLint*>(M(a[1]))); break;
      case kRpcGetError: q->result = R.glGetError(); break;
      case kRpcCreateShader: q->result = R.glCreateShader(U(a[0])); break;
      case kRpcCreateProgram: q->result = R.glCreateProgram(); break;
      case kRpcShaderSource:
        R.glShaderSource(U(a[0]), I(a[1]), static_cast<const GLchar* const*>(P(a[2])),
                         static_cast<const GLint*>(P(a[3])));
        break;
      case kRpcGetShaderiv: R.glGetShaderiv(U(a[0]), U(a[1]), static_cast<GLint*>(M(a[2]))); break;
      case kRpcGetShaderInfoLog:
        R.glGetShaderInfoLog(U(a[0]), I(a[1]), static_cast<GLsizei*>(M(a[2])), static_cast<GLchar*>(M(a[3])));
        break;
      case kRpcGetProgramiv: R.glGetProgramiv(U(a[0]), U(a[1]), static_cast<GLint*>(M(a[2]))); break;
      case kRpcGetUniformLocation:
        // Widened through the signed type so that -1, for a name that is not an active uniform,
        // survives in the 64-bit result.
        q->result = uint64_t(int64_t(R.glGetUniformLocation(U(a[0]), static_cast<const GLchar*>(P(a[1])))));
        break;
      case kRpcCheckFramebufferStatus: q->result = R.glCheckFramebufferStatus(U(a[0])); break;
      case kRpcReadPixels: R.glReadPixels(I(a[0]), I(a[1]), I(a[2]), I(a[3]), U(a[4]), U(a[5]), M(a[6])); break;
      case kRpcGenNames: {
        GLuint* out = static_cast<GLuint*>(M(a[2]));
        // 0 textures, 1 buffers, 2 vertex arrays, 3 framebuffers, anything else renderbuffers.
        switch (a[0]) {
          case 0: R.glGenTextures(I(a[1]), out); break;
          case 1: R.glGenBuffers(I(a[1]), out); break;
          case 2: R.glGenVertexArrays(I(a[1]), out); break;
          case 3: R.glGenFramebuffers(I(a[1]), out); break;
          default: R.glGenRenderbuffers(I(a[1]), out); break;
        }
        break;
      }
      case kRpcTexImage:
        R.glTexImage2D(U(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), U(a[6]), U(a[7]), P(a[8]));
        break;
      case kRpcTexSubImage:
        R.glTexSubImage2D(U(a[0]), I(a[1]), I(a[2]), I(a[3]), I(a[4]), I(a[5]), U(a[6]), U(a[7]), P(a[8]));
        break;
      case kRpcBufferData: R.glBufferData(U(a[0]), GLsizeiptr(int64_t(a[1])), P(a[2]), U(a[3])); break;
      case kRpcProgramParameteri: R.glProgramParameteri(U(a[0]), U(a[1]), I(a[2])); break;
      case kRpcGetProgramBinary:
        R.glGetProgramBinary(U(a[0]), I(a[1]), static_cast<GLsizei*>(M(a[2])), static_cast<GLenum*>(M(a[3])),
                             M(a[4]));
        break;
      case kRpcProgramBinary: R.glProgramBinary(U(a[0]), U(a[1]), P(a[2]), I(a[3])); break;
      case kRpcUniformLocations: {
        const char* const* names = static_cast<const char* const*>(P(a[2]));
        int32_t* out = static_cast<int32_t*>(M(a[3]));
        // Looks up a whole list of names in one round trip instead of one request per name.
        for (int i = 0; i < I(a[1]); ++i) out[i] = R.glGetUniformLocation(U(a[0]), names[i]);
        break;
      }
      case kRpcRingInit: q->result = uint64_t(qzgl_ring_exec_init(U(a[0]), size_t(a[1]))); break;
      default: break;
    }
  } else {
    // A lost context answers every request with its failure value, outputs included, so that a
    // caller never reads an untouched variable as a status or a size.
    switch (q->kind) {
      case kRpcGetIntegerv: if (a[1]) *static_cast<GLint*>(M(a[1])) = 0; break;
      case kRpcGetShaderiv:
      case kRpcGetProgramiv: if (a[2]) *static_cast<GLint*>(M(a[2])) = 0; break;
      case kRpcGetShaderInfoLog:
        if (a[2]) *static_cast<GLsizei*>(M(a[2])) = 0;
        // An empty string needs room for its terminator, so nothing is written into a buffer of
        // size 0.
        if (a[3] && I(a[1]) > 0) *static_cast<GLchar*>(M(a[3])) = 0;
        break;
      // GL ignores uniform calls on location -1, so a caller can go on using this answer.
      case kRpcGetUniformLocation: q->result = uint64_t(int64_t(-1)); break;
      case kRpcGenNames:
        for (int i = 0; a[2] && i < I(a[1]); ++i) static_cast<GLuint*>(M(a[2]))[i] = 0;
        break;
      case kRpcGetProgramBinary:
        if (a[2]) *static_cast<GLsizei*>(M(a[2])) = 0;
        if (a[3]) *static_cast<GLenum*>(M(a[3])) = 0;
        break;
      case kRpcUniformLocations:
        for (int i = 0; a[3] && i < I(a[1]); ++i) static_cast<int32_t*>(M(a[3]))[i] = -1;
        break;
      default: break;
    }
  }
  // `done` is set under the lock so that a requester between its check and its wait cannot miss
  // the wake-up. The request is not touched afterwards, as its owner may drop it as soon as it
  // sees the flag.
  std::lock_guard<std::mutex> lock(*sRing.mutex);
  q->done.store(1, std::memory_order_release);
  sRing.cond->notify_all();
}

}  // namespace qzgl_rt

using namespace qzgl_rt;

int qzgl_rt_start(SDL_Window* window, void* context) {
  // The context must be current on the calling thread, because start_common queries it and fills
  // the name pools there.
  if (!window || !context || !sRing.installed || sRing.active || qz_sdl_gl_current_context() != context) return 0;
  sRing.headless = false;
  sRing.window = window;
  sRing.context = context;
  if (!start_common()) return 0;
  // A context can be current on one thread at a time, so it is released here before render_main
  // binds it.
  qz_sdl_gl_make_current(nullptr, nullptr);
  if (!start_thread()) {
    // Takes the context back so that the game thread can go on drawing with it.
    qz_sdl_gl_make_current(window, context);
    fprintf(stderr, "qzgl: the render thread could not start; drawing on the game thread\n");
    return 0;
  }
  fprintf(stderr, "qzgl: render thread started (depth %u)\n", sRing.depth);
  return 1;
}

int qzgl_rt_start_headless() {
  if (!sRing.installed || sRing.active) return 0;
  sRing.headless = true;
  sRing.window = nullptr;
  sRing.context = nullptr;
  if (!start_common()) return 0;
  if (!start_thread()) return 0;
  return 1;
}

int qzgl_rt_on_render_thread() {
  return sRing.active && pthread_equal(pthread_self(), sRing.render_thread_id) ? 1 : 0;
}

// Whether there is no render thread for this caller to join: none runs, it was left running, the
// caller is that thread, or the X display is lost (it is left running then).
static bool no_thread_to_join() {
  if (!sRing.active || sHeld || qzgl_rt_on_render_thread()) return true;
  // Mend: a join when the X display is lost waited for good for a thread that waits for the
  // display's lock, which the thread that met the loss holds until the process ends.
  if (qz_sdl_display_lost()) {
    // Also sets sHeld, so later calls return at the test above without repeating the wait or the
    // message.
    leave_running("the X display was lost");
    return true;
  }
  return false;
}

void qzgl_rt_stop(int rebind) {
  if (no_thread_to_join()) return;
  // Queues the partly filled chunk before stop is set, so everything recorded so far is replayed
  // before the thread ends.
  submit_cur(0);
  {
    std::lock_guard<std::mutex> lock(*sRing.mutex);
    sRing.stop = true;
    sRing.cond->notify_all();
  }
  // This wait has no time limit, unlike the one in qzgl_rt_stop_at_exit.
  pthread_join(sRing.thread, nullptr);
  sRing.active = false;
  sRing.lost.store(0);
  // The render thread released the context when it ended, so the caller can make it current here
  // if it wants to go on drawing.
  if (rebind && !sRing.headless) qz_sdl_gl_make_current(sRing.window, sRing.context);
}

void qzgl_rt_stop_at_exit() {
  if (no_thread_to_join()) return;
  // Mend: the exit handlers' join waited for good for a thread held in the driver (a swap on a
  // server that stopped answering), and the run never ended; the wait is bounded at exit.
  // Mend: the ring's lock was taken with no bound before that wait, and a game thread the quit
  // layer parked while it held the lock (in a frame's end) kept the run from ending; the lock
  // is taken within the same bound.
  const uint64_t until = qz_os_now_ns() + uint64_t(kExitStopMs) * 1000000u;
  bool locked = false;
  while (!(locked = sRing.mutex->try_lock()) && qz_os_now_ns() < until) qz_os_sleep_ns(1000000);
  if (locked) {
    // The variant for a caller that already holds the ring's lock; it queues the last partial
    // chunk before the stop.
    queue_cur_locked(0);
    sRing.stop = true;
    sRing.cond->notify_all();
    sRing.mutex->unlock();
    while (!sRing.exited.load() && qz_os_now_ns() < until) qz_os_sleep_ns(1000000);
    // Mend: the join after the thread's last command had no bound, and the thread's own end (the
    // driver's and the libraries' thread-local clean-up) went unbounded too; it is joined within
    // what is left of the bound.
    if (sRing.exited.load() && join_until(until)) {
      sRing.active = false;
      sRing.lost.store(0);
      return;
    }
  }
  // Reached when the lock, the thread's end or the join did not come in time. `active` stays set
  // and sHeld marks the thread as left behind.
  leave_running("it did not stop within 5 s");
}

int qzgl_rt_held() { return sHeld ? 1 : 0; }

int qzgl_rt_stop_nowait(uint32_t ms) {
  // Asks for a stop without joining: the current chunk is not queued, `active` stays set, and the
  // result tells whether the thread ended within about ms milliseconds.
  if (!sRing.active) return 0;
  bool locked = false;
  for (int i = 0; i < 200 && !locked; ++i) {
    locked = sRing.mutex->try_lock();
    if (!locked) qz_os_sleep_ns(1000000);
  }
  if (!locked) return 0;
  sRing.stop = true;
  sRing.cond->notify_all();
  sRing.mutex->unlock();
  for (uint32_t i = 0; i < ms && !sRing.exited.load(); ++i) qz_os_sleep_ns(1000000);
  return sRing.exited.load();
}

int qzgl_rt_context_lost() { return sRing.lost.load(); }

uint64_t qzgl_rt_frames_done() {
  // The mutex does not exist before the first start, and no frame can have finished by then.
  if (!sRing.mutex) return 0;
  std::lock_guard<std::mutex> lock(*sRing.mutex);
  return sRing.frames_finished;
}

void qzgl_rt_frame_end() {
  if (!sRing.active) return;
  const uint64_t t0 = now();
  stage(1, t0, 0);
  // Queues the current chunk marked as the end of a frame; render_main counts the frame as
  // finished once it has replayed that chunk.
  submit_cur(1);
  {
    std::unique_lock<std::mutex> lock(*sRing.mutex);
    bool warned = false;
    // Lets the game thread run at most `depth` frames ahead. At depth 1, with 5 submitted and 3
    // finished, it waits; once the fourth is finished the difference is 1 and it goes on.
    while (sRing.frames_submitted - sRing.frames_finished > sRing.depth) {
      sRing.cond->wait_for(lock, kStep);
      // Warns once per call and keeps waiting, since going on would break the depth limit.
      if (!warned && now() - t0 > kWarnNs) {
        warned = true;
        fprintf(stderr, "qzgl: render thread has not finished frame %llu after 5 s\n",
                (unsigned long long)(sRing.frames_finished + 1));
      }
    }
  }
  sRing.c.frame_wait_ns += now() - t0;
  // With statistics on, the game thread prints and resets them every 1000 frames.
  if (sRing.stats && ++sX.frames >= 1000) report();
}
