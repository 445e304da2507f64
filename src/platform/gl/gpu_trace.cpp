// The GPU profiling trace: each frame stamps a timestamp query at its first GL call and at every
// pass change, into one of four banks; a bank is read once its results are available, two or more
// frames later, so the trace never waits for the GPU.
#include "platform/gl/gpu_trace.h"

#include <cstdio>
#include <cstdlib>

#include "platform/diag/diag.h"
#include "platform/gl/call_layer.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/os/exit_handlers.h"
#include "platform/sdl/sdl.h"

// Writes a CSV of GPU time per pass and per frame. qzgl_profile_init opens the file and builds
// sGpu, whose presence means the trace is on; qzgl_profile_touch opens a bank at a frame's first
// call, mark_pass adds a stamp at a change of pass, and qzgl_profile_frame_end reads older banks
// through consume, closes the current one and moves to the next. Frames that cannot be measured
// get a status row instead of times. Init must run again after the context is replaced, and
// qzgl_profile_close needs the context still current because it deletes the queries.
void (*qzgl_profile_pass)(int) = nullptr;

namespace {

constexpr int kBanks = 4;
constexpr uint32_t kMarkers = 128;
constexpr GLenum kGpuDisjoint = 0x8FBB;  // GL_GPU_DISJOINT_EXT

struct Bank {
  // One query more than the markers, so a frame that used all 128 still has a slot for its closing
  // stamp.
  GLuint queries[kMarkers + 1];
  int passes[kMarkers];
  uint32_t count;
  uint32_t frame;
  uint32_t sequence;
  bool pending, overflow, disjoint;
  uint64_t cpu_start, cpu_end;
};

struct Gpu {
  Bank banks[kBanks];
  int current;
  uint32_t frames;
  int pass;
  bool open;
  bool busy;
  bool es;
  uint64_t mask;
  void(APIENTRY* genQueries)(GLsizei, GLuint*);
  void(APIENTRY* deleteQueries)(GLsizei, const GLuint*);
  void(APIENTRY* queryCounter)(GLuint, GLenum);
  void(APIENTRY* getQueryObjectuiv)(GLuint, GLenum, GLuint*);
  void(APIENTRY* getQueryObjectui64v)(GLuint, GLenum, GLuint64*);
};

FILE* sFile = nullptr;
char sBuffer[64 * 1024];
Gpu* sGpu = nullptr;
bool sExitHooked = false;

const char* pass_name(int pass) {
  static const char* const kNames[] = {"other", "scene", "feedback", "ui", "present", "movie"};
  return pass >= 0 && pass <= 5 ? kNames[pass] : "other";
}

void status(uint32_t frame, const char* word) {
  if (sFile) fprintf(sFile, "%u,-1,frame,0,0,0,%s,0,0\n", frame, word);
}

void stamp(GLuint query) {
  const uint64_t t = qzgl_gl_hitch_begin();
  sGpu->queryCounter(query, GL_TIMESTAMP);
  qzgl_gl_hitch_api("query_counter_api", t, query, 0, 0);
}

void mark_pass(int pass) {
  if (!sGpu) return;
  // Kept even with no bank open, so a qzgl_profile_touch later in the frame labels its first
  // segment with it.
  sGpu->pass = pass;
  Bank& b = sGpu->banks[sGpu->current];
  // An open bank holds at least one marker, so count - 1 is a valid index; marking the pass
  // already running adds no stamp.
  if (!sGpu->open || b.overflow || b.passes[b.count - 1] == pass) return;
  if (b.count < kMarkers) {
    stamp(b.queries[b.count]);
    b.passes[b.count++] = pass;
  } else {
    b.overflow = true;
  }
}

void consume() {
  for (Bank& b : sGpu->banks) {
    // A bank closed with sequence 5 is first looked at while frame 7 ends, since frames goes up
    // after this call. Banks are visited in array order, so rows can reach the file out of frame
    // order.
    if (!b.pending || sGpu->frames - b.sequence < 2) continue;
    GLuint available = 0;
    uint64_t t = qzgl_gl_hitch_begin();
    sGpu->getQueryObjectuiv(b.queries[b.count - 1], GL_QUERY_RESULT_AVAILABLE, &available);
    qzgl_gl_hitch_api("query_available_api", t, b.queries[b.count - 1], 0, 0);
    if (!available) continue;
    if (b.overflow) {
      status(b.frame, "marker_overflow");
    } else if (b.disjoint) {
      status(b.frame, "disjoint");
    } else if (b.cpu_end - b.cpu_start > sGpu->mask) {
      status(b.frame, "counter_wrap_ambiguous");
    } else {
      GLuint64 stamps[kMarkers + 1];
      for (uint32_t i = 0; i < b.count; ++i) {
        t = qzgl_gl_hitch_begin();
        sGpu->getQueryObjectui64v(b.queries[i], GL_QUERY_RESULT, &stamps[i]);
        qzgl_gl_hitch_api("query_result_api", t, b.queries[i], 0, 0);
      }
      const auto ull = [](uint64_t v) { return static_cast<unsigned long long>(v); };
      // A bank of n stamps makes n - 1 segments: 1000, 4000 and 9000 give 3000 and 5000, then a
      // frame row of 8000.
      for (uint32_t j = 0; j + 1 < b.count; ++j)
        fprintf(sFile, "%u,%u,%s,%llu,%llu,%llu,ok,%llu,%llu\n", b.frame, j, pass_name(b.passes[j]), ull(stamps[j]),
                ull(stamps[j + 1]), ull((stamps[j + 1] - stamps[j]) & sGpu->mask), ull(b.cpu_start), ull(b.cpu_end));
      const uint64_t first = stamps[0], last = stamps[b.count - 1];
      fprintf(sFile, "%u,-1,frame,%llu,%llu,%llu,ok,%llu,%llu\n", b.frame, ull(first), ull(last),
              ull((last - first) & sGpu->mask), ull(b.cpu_start), ull(b.cpu_end));
    }
    b.pending = false;
    b.count = 0;
  }
}

// Runs at process exit and makes no GL calls: unread banks become status rows instead of being
// queried.
void trace_exit() {
  if (!sFile) return;
  if (sGpu) {
    for (const Bank& b : sGpu->banks)
      if (b.pending) status(b.frame, "pending_at_exit");
    if (sGpu->open || sGpu->busy) status(0, "incomplete_frame_at_exit");
  }
  fclose(sFile);
  sFile = nullptr;
}

template <typename T>
bool look_up(T* out, const char* name) {
  *out = reinterpret_cast<T>(qz_sdl_gl_proc_address(name));
  return *out != nullptr;
}

}  // namespace

uint64_t qzgl_profile_now_ns() {
  const uint64_t c = qz_sdl_performance_counter();
  const uint64_t f = qz_sdl_performance_frequency();
  if (!f) return 0;
  // Whole seconds and the remainder are scaled apart, since c x 10^9 would overflow 64 bits after
  // about 31 minutes at 10 MHz. At that rate 25000000 ticks give 2 s plus 500000000 ns.
  return c / f * 1000000000ull + c % f * 1000000000ull / f;
}

int qzgl_profile_on() { return sGpu != nullptr; }

void qzgl_profile_init(int es) {
  // 1.
  if (sGpu) {
    // The old context took its query names with it, so the state is freed without GL calls and its
    // unfinished frames are reported.
    if (sGpu->open || sGpu->busy) status(0, "incomplete_frame_context_lost");
    for (const Bank& b : sGpu->banks)
      if (b.pending) status(b.frame, "context_lost");
    free(sGpu);
    sGpu = nullptr;
  }
  // Cleared ahead of the early returns, so a disabled or failed set-up leaves no hook behind.
  qzgl_profile_pass = nullptr;
  // 2.
  const char* path = getenv("QZPC_GPU_TRACE");
  if (!path || !*path) return;
  // 3.
  if (!sFile) {
    sFile = fopen(path, "w");
    if (!sFile) {
      fprintf(stderr, "qzgl: cannot open GPU trace %s\n", qzdiag_escaped(path).c_str());
      return;
    }
    setvbuf(sFile, sBuffer, _IOFBF, sizeof sBuffer);
    fputs("frame,segment,pass,gpu_start_ns,gpu_end_ns,elapsed_ns,status,cpu_start_ns,cpu_end_ns\n", sFile);
    // The handler is registered once per process, though the file may be closed and opened again.
    if (!sExitHooked) {
      sExitHooked = true;
      if (QZ_OS_AT_EXIT(trace_exit) != 0) {
        status(0, "exit_handler_unavailable");
        fclose(sFile);
        sFile = nullptr;
        return;
      }
    }
  }
  // 4.
  if (es && !qzgl_gl_has_extension("GL_EXT_disjoint_timer_query")) {
    status(0, "unsupported_disjoint_timer_query");
    fflush(sFile);
    return;
  }
  // 5.
  Gpu* g = static_cast<Gpu*>(calloc(1, sizeof(Gpu)));
  if (!g) {
    status(0, "allocation_failed");
    fflush(sFile);
    return;
  }
  g->es = es != 0;
  void(APIENTRY * getQueryiv)(GLenum, GLenum, GLint*) = nullptr;
  bool found = look_up(&g->genQueries, "glGenQueries") && look_up(&g->deleteQueries, "glDeleteQueries") &&
               look_up(&g->getQueryObjectuiv, "glGetQueryObjectuiv");
  if (es)
    found = found && look_up(&g->queryCounter, "glQueryCounterEXT") &&
            look_up(&g->getQueryObjectui64v, "glGetQueryObjectui64vEXT") && look_up(&getQueryiv, "glGetQueryivEXT");
  else
    found = found && look_up(&g->queryCounter, "glQueryCounter") &&
            look_up(&g->getQueryObjectui64v, "glGetQueryObjectui64v") && look_up(&getQueryiv, "glGetQueryiv");
  GLint bits = 0;
  if (found) getQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
  if (!found || bits < 1 || bits > 64) {
    status(0, found ? "unsupported_timestamp_counter" : "unsupported_query_entrypoints");
    free(g);
    fflush(sFile);
    return;
  }
  // 6.
  g->mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
  for (Bank& b : g->banks) g->genQueries(GLsizei(kMarkers + 1), b.queries);
  sGpu = g;
  qzgl_profile_pass = mark_pass;
  fprintf(stderr, "qzgl: nonblocking GPU timestamp trace enabled (%s, %d-bit counter, 4 query banks)\n",
          es ? "EXT_disjoint_timer_query" : "ARB_timer_query", bits);
}

void qzgl_profile_touch() {
  if (!sGpu || sGpu->open || sGpu->busy) return;
  Bank& b = sGpu->banks[sGpu->current];
  // The oldest bank is still unread, so this frame is skipped whole; busy keeps later touches out
  // until the frame ends.
  if (b.pending) {
    sGpu->busy = true;
    return;
  }
  b.count = 1;
  b.overflow = b.disjoint = false;
  b.passes[0] = sGpu->pass;
  b.cpu_start = qzgl_profile_now_ns();
  stamp(b.queries[0]);
  sGpu->open = true;
}

int qzgl_profile_feedback_begin() {
  if (!sGpu) return 0;
  const int previous = sGpu->pass;
  // Feedback work inside the present pass stays counted as present. The return value goes to
  // qzgl_profile_feedback_end, which restores the pass.
  if (previous != kQzglPassPresent) mark_pass(kQzglPassFeedback);
  return previous;
}

void qzgl_profile_feedback_end(int previous) { mark_pass(previous); }

void qzgl_profile_frame_end(uint32_t frame) {
  if (!sGpu || (!sGpu->open && !sGpu->busy)) return;
  // 1.
  if (sGpu->es) {
    GLint disjoint = 0;
    qzgl_glGetIntegerv(kGpuDisjoint, &disjoint);
    // A break in the GPU clock can spoil any stamp in flight, so the banks are flagged together,
    // before consume can print one; qzgl_profile_touch clears the flag on reuse.
    if (disjoint)
      for (Bank& b : sGpu->banks) b.disjoint = true;
  }
  // 2.
  consume();
  // 3.
  if (sGpu->busy) {
    status(frame, "query_ring_busy");
    // The current index stays put, so the next frame tries the same bank, which consume may just
    // have freed.
    sGpu->busy = false;
  } else {
    Bank& b = sGpu->banks[sGpu->current];
    stamp(b.queries[b.count++]);
    b.cpu_end = qzgl_profile_now_ns();
    b.frame = frame;
    b.sequence = sGpu->frames;
    b.pending = true;
    sGpu->current = (sGpu->current + 1) % kBanks;
    sGpu->open = false;
  }
  // 4.
  ++sGpu->frames;
  sGpu->pass = kQzglPassOther;
  if (frame % 60 == 0) fflush(sFile);
}

void qzgl_profile_close() {
  qzgl_profile_pass = nullptr;
  if (sGpu) {
    consume();
    if (sGpu->open || sGpu->busy) status(0, "incomplete_frame_at_close");
    for (Bank& b : sGpu->banks) {
      if (b.pending) status(b.frame, "pending_at_close");
      sGpu->deleteQueries(GLsizei(kMarkers + 1), b.queries);
    }
    free(sGpu);
    sGpu = nullptr;
  }
  if (sFile) {
    fclose(sFile);
    sFile = nullptr;
  }
}
