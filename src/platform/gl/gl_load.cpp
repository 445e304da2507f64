// GL loading, capabilities, the developer gates on the renderer and the draw gates.
#include "platform/gl/gl_load.h"

#include <strings.h>

#include <initializer_list>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/call_layer.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/probes.h"
#include "platform/gl/programs.h"
#include "platform/gl/renderer_services.h"
#include "platform/sdl/sdl.h"

// Fills the GL pointer table for a new context and decides what the renderer may use there.
// qzgl_gl_load fetches the entry points, reads the driver's strings, derives version, border mode
// and capabilities, applies the environment's gates, installs the call layers and last sets up the
// draw gates. Those work by exchanging four table pointers between the real functions and ones
// that draw nothing, so drawing code need not ask. The driver facts are static and belong to the
// latest load. A count of work left out tells whether a frame is still whole.
#define QZGL_DEFINE_ENTRY(ret, name, params) ret(APIENTRY* qzgl_##name) params = nullptr;
QZGL_ALL_ENTRIES(QZGL_DEFINE_ENTRY)
#undef QZGL_DEFINE_ENTRY

#define QZGL_COUNT_ENTRY(ret, name, params) +1
const int kQzglRequiredEntries = 0 QZGL_REQUIRED_ENTRIES(QZGL_COUNT_ENTRY);
const int kQzglTableEntries = 0 QZGL_ALL_ENTRIES(QZGL_COUNT_ENTRY);
#undef QZGL_COUNT_ENTRY

namespace {

QzglProcLoader sLoader = qz_sdl_gl_proc_address;

char sRenderer[201];
char sDriverId[401];
char sFeatures[241];
int sIsEs = 0;
int sMajor = 0, sMinor = 0;
int sBorderEmulated = 0;
uint32_t sCaps = 0;
int sProgramBinary = 0;

// sDrawOn is the main switch and sDrawSuppressed closes a span on top of it: the gates are open
// only with the first set and the second clear.
int sDrawOn = 1;
int sDrawSuppressed = 0;
// While true, the four pointers below hold the functions to return to. The flag guards against
// saving a skip function as a real one, after which drawing could not be reopened.
bool sRealsKept = false;
void(APIENTRY* sRealClear)(GLbitfield) = nullptr;
void(APIENTRY* sRealDrawArrays)(GLenum, GLint, GLsizei) = nullptr;
void(APIENTRY* sRealDrawArraysInstanced)(GLenum, GLint, GLsizei, GLsizei) = nullptr;
void(APIENTRY* sRealDrawElements)(GLenum, GLsizei, GLenum, const void*) = nullptr;

// Draw work of this frame left out because drawing was switched off (not a suppressed span):
// a frame is drawn whole only while this stays 0.
uint32_t sLeftOut = 0;
void leftOut() {
  if (!sDrawOn) ++sLeftOut;
}

void APIENTRY skipClear(GLbitfield) { leftOut(); }
void APIENTRY skipDrawArrays(GLenum, GLint, GLsizei) { leftOut(); }
void APIENTRY skipDrawArraysInstanced(GLenum, GLint, GLsizei, GLsizei) { leftOut(); }
void APIENTRY skipDrawElements(GLenum, GLsizei, GLenum, const void*) { leftOut(); }

struct CapName {
  uint32_t bit;
  const char* name;
  const char* extensions[4];
};
constexpr CapName kCaps[] = {
    {kQzglCapBufferStorage, "buffer_storage", {"GL_EXT_buffer_storage", "GL_ARB_buffer_storage"}},
    {kQzglCapFramebufferFetch, "framebuffer_fetch",
     {"GL_EXT_shader_framebuffer_fetch", "GL_ARM_shader_framebuffer_fetch"}},
    {kQzglCapParallelCompile, "parallel_compile",
     {"GL_KHR_parallel_shader_compile", "GL_ARB_parallel_shader_compile"}},
    {kQzglCapTimerQuery, "timer_query", {"GL_EXT_disjoint_timer_query", "GL_ARB_timer_query"}},
    {kQzglCapMultiDraw, "multi_draw",
     {"GL_EXT_multi_draw_arrays", "GL_ANGLE_multi_draw", "GL_EXT_multi_draw_indirect",
      "GL_ARB_multi_draw_indirect"}},
    {kQzglCapBaseVertex, "base_vertex",
     {"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
      "GL_ARB_draw_elements_base_vertex"}},
    {kQzglCapProgramBinary, "program_binary", {"GL_ARB_get_program_binary", "GL_OES_get_program_binary"}},
    {kQzglCapInvalidate, "invalidate", {"GL_ARB_invalidate_subdata"}},
    {kQzglCapAstc, "astc", {"GL_KHR_texture_compression_astc_ldr"}},
    {kQzglCapEtc2, "etc2", {"GL_ARB_ES3_compatibility"}},
};

const char* gl_string(GLenum name) {
  const GLubyte* s = qzgl_glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : nullptr;
}

// Features that are core in a version count without their extension being listed. Versions compare
// as major * 10 + minor: ES 3.1 gives 31, which earns the first three bits but not base_vertex or
// astc, which need 32 here.
uint32_t caps_from_version(bool es, int major, int minor) {
  const int v = major * 10 + minor;
  if (es) {
    if (v < 30) return 0;
    uint32_t c = kQzglCapProgramBinary | kQzglCapInvalidate | kQzglCapEtc2;
    if (v >= 32) c |= kQzglCapBaseVertex | kQzglCapAstc;
    return c;
  }
  uint32_t c = 0;
  if (v >= 32) c |= kQzglCapBaseVertex;
  if (v >= 33) c |= kQzglCapTimerQuery;
  if (v >= 41) c |= kQzglCapProgramBinary;
  if (v >= 43) c |= kQzglCapInvalidate | kQzglCapEtc2;
  if (v >= 44) c |= kQzglCapBufferStorage;
  return c;
}

}  // namespace

// Goes through the indexed list, because core profiles have no single extension string. The name
// must match whole, so a longer name with the same beginning does not count.
int qzgl_gl_has_extension(const char* wanted) {
  GLint n = 0;
  qzgl_glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const GLubyte* e = qzgl_glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (e && strcmp(reinterpret_cast<const char*>(e), wanted) == 0) return 1;
  }
  return 0;
}

namespace {

uint32_t caps_from_extensions() {
  uint32_t c = 0;
  GLint n = 0;
  qzgl_glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const GLubyte* e = qzgl_glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (!e) continue;
    for (const CapName& cap : kCaps)
      for (const char* x : cap.extensions)
        if (x && strcmp(x, reinterpret_cast<const char*>(e)) == 0) c |= cap.bit;
  }
  return c;
}

bool contains_ignoring_case(const char* hay, const char* needle) {
  const size_t n = strlen(needle);
  for (const char* p = hay; *p; ++p)
    if (strncasecmp(p, needle, n) == 0) return true;
  return n == 0;
}

// The variable holds renderer names separated by bars. One must equal the whole of sRenderer,
// apart from case, so 'A|B' accepts b but not B2. Without a match the process ends here with exit
// code 77.
void referenceGate() {
  const char* want = getenv("QZPC_GATE_RENDERER");
  if (!want || !*want) return;
  const size_t rlen = strlen(sRenderer);
  for (const char* p = want;;) {
    const char* bar = strchr(p, '|');
    const size_t len = bar ? size_t(bar - p) : strlen(p);
    if (len == rlen && strncasecmp(p, sRenderer, len) == 0) return;
    if (!bar) break;
    p = bar + 1;
  }
  fprintf(stderr, "qzgl: reference renderer mismatch: requires '%s', got '%s'; skipped\n", qzdiag_escaped(want).c_str(),
          qzdiag_escaped(sRenderer).c_str());
  fflush(stderr);
  exit(77);
}

// Works from both flags each time, so when drawing is both off and suppressed, lifting one leaves
// the gates closed. Before the first keep_reals there is nothing to restore, so it does nothing.
void apply_draw_gates() {
  if (!sRealsKept) return;
  const bool on = sDrawOn && !sDrawSuppressed;
  qzgl_glClear = on ? sRealClear : skipClear;
  qzgl_glDrawArrays = on ? sRealDrawArrays : skipDrawArrays;
  qzgl_glDrawArraysInstanced = on ? sRealDrawArraysInstanced : skipDrawArraysInstanced;
  qzgl_glDrawElements = on ? sRealDrawElements : skipDrawElements;
}

void keep_reals() {
  if (sRealsKept) return;
  sRealsKept = true;
  sRealClear = qzgl_glClear;
  sRealDrawArrays = qzgl_glDrawArrays;
  sRealDrawArraysInstanced = qzgl_glDrawArraysInstanced;
  sRealDrawElements = qzgl_glDrawElements;
}

}  // namespace

QzglProcLoader qzgl_gl_set_loader(QzglProcLoader loader) {
  QzglProcLoader old = sLoader;
  sLoader = loader ? loader : qz_sdl_gl_proc_address;
  return old;
}

void* qzgl_gl_proc(const char* name) { return sLoader(name); }

// Two combinations pass. Mode software-reference, with neither of the other variables asking for
// hardware, accepts just llvmpipe or a name starting with 'llvmpipe (', so 'llvmpipe2' fails. Mode
// hardware or unset needs QZPC_CI_HARDWARE_GL=1, a renderer that is not software and, if one is
// named, that name somewhere in the renderer's. Anything else, an unknown mode included, fails.
int qzgl_gl_ci_gate_passes(const char* renderer) {
  const char* mode = getenv("QZPC_CI_GL_MODE");
  const char* hw = getenv("QZPC_CI_HARDWARE_GL");
  const char* wanted = getenv("QZPC_CI_GL_RENDERER");
  const bool hw1 = hw && strcmp(hw, "1") == 0;
  const bool has_wanted = wanted && *wanted;
  if (mode && strcmp(mode, "software-reference") == 0 && !hw1 && !has_wanted) {
    if (strcmp(renderer, "llvmpipe") == 0 || strncmp(renderer, "llvmpipe (", 10) == 0) return 1;
    return 0;
  }
  if ((!mode || !*mode || strcmp(mode, "hardware") == 0) && hw1 && *renderer) {
    if (qzgl_is_software_renderer(renderer)) return 0;
    return !has_wanted || contains_ignoring_case(renderer, wanted);
  }
  return 0;
}

// Needs the new context to be current. The order matters: required pointers come before the first
// GL call, the version before the capabilities, and the layers before the draw gates. Returns -1
// for a missing entry point or for an unnamed renderer under a reference gate; a failed CI or
// reference match ends the process instead.
int qzgl_gl_load() {
  // 1. Every required entry point, all tried before the load fails.
  bool missing = false;
#define QZGL_LOAD_REQUIRED(ret, name, params)                                  \
  qzgl_##name = reinterpret_cast<ret(APIENTRY*) params>(sLoader(#name));     \
  if (!qzgl_##name) {                                                          \
    fprintf(stderr, "qzgl: GL entry point %s not available\n", #name);         \
    missing = true;                                                            \
  }
  QZGL_REQUIRED_ENTRIES(QZGL_LOAD_REQUIRED)
#undef QZGL_LOAD_REQUIRED
  void* pp = sLoader("glProgramParameteri");
  void* gb = sLoader("glGetProgramBinary");
  void* pb = sLoader("glProgramBinary");
  // All three or none: with one missing the other two are set to null as well, so callers need a
  // single test.
  sProgramBinary = pp && gb && pb;
  qzgl_glProgramParameteri = sProgramBinary ? reinterpret_cast<decltype(qzgl_glProgramParameteri)>(pp) : nullptr;
  qzgl_glGetProgramBinary = sProgramBinary ? reinterpret_cast<decltype(qzgl_glGetProgramBinary)>(gb) : nullptr;
  qzgl_glProgramBinary = sProgramBinary ? reinterpret_cast<decltype(qzgl_glProgramBinary)>(pb) : nullptr;
  qzgl_glDeleteVertexArrays = reinterpret_cast<decltype(qzgl_glDeleteVertexArrays)>(sLoader("glDeleteVertexArrays"));
  // 2.
  if (missing) return -1;
  // 3. Driver identity.
  const char* version = gl_string(GL_VERSION);
  const char* renderer = gl_string(GL_RENDERER);
  const char* vendor = gl_string(GL_VENDOR);
  snprintf(sRenderer, sizeof sRenderer, "%s", renderer ? renderer : "");
  snprintf(sDriverId, sizeof sDriverId, "%s|%s|%s", version ? version : "", renderer ? renderer : "",
           vendor ? vendor : "");
  qzgl_progcache_undecided();
  sIsEs = version && strncmp(version, "OpenGL ES", 9) == 0;
  sMajor = sMinor = 0;
  if (version) {
    const char* v = version;
    // Skips 'OpenGL ES ' (10 characters): 'OpenGL ES 3.1 x' leaves '3.1 x', read as 3 and 1. Text
    // that does not parse gives 0.0, which earns no capability by version.
    if (sIsEs) v = strlen(version) > 10 ? version + 10 : "";
    if (sscanf(v, "%d.%d", &sMajor, &sMinor) != 2) sMajor = sMinor = 0;
  }

  // 4. Texture border emulation.
  sBorderEmulated = 0;
  // Border clamp is core on desktop GL and from ES 3.2, so only an older ES without either
  // extension needs the emulation. The environment variable below can override the result both
  // ways.
  if (sIsEs && (sMajor * 10 + sMinor) < 32)
    sBorderEmulated =
        !qzgl_gl_has_extension("GL_EXT_texture_border_clamp") && !qzgl_gl_has_extension("GL_OES_texture_border_clamp");
  if (const char* b = getenv("QZPC_GLES_BORDER")) {
    if (strcmp(b, "shader") == 0) sBorderEmulated = 1;
    else if (strcmp(b, "native") == 0) sBorderEmulated = 0;
  }

  // 5.
  fprintf(stderr, "qzgl: %s, %s, %s (%s, texture border %s)\n", qzdiag_escaped(version).c_str(),
          qzdiag_escaped(renderer ? renderer : "?").c_str(), qzdiag_escaped(vendor ? vendor : "?").c_str(),
          sIsEs ? "OpenGL ES" : "desktop OpenGL", sBorderEmulated ? "shader" : "hardware");

  // 6. Capabilities.
  sCaps = caps_from_version(sIsEs, sMajor, sMinor) | caps_from_extensions();
  size_t used = 0;
  sFeatures[0] = 0;
  for (const CapName& cap : kCaps) {
    const int n = snprintf(sFeatures + used, sizeof sFeatures - used, " %s=%d", cap.name, (sCaps & cap.bit) ? 1 : 0);
    if (n < 0 || used + size_t(n) >= sizeof sFeatures) break;
    used += size_t(n);
  }
  fprintf(stderr, "qzgl: optional features:%s\n", sFeatures);

  // 7. Continuous-integration gate.
  if (getenv("QZPC_CI_GL_MODE") || getenv("QZPC_CI_HARDWARE_GL") || getenv("QZPC_CI_GL_RENDERER")) {
    if (!qzgl_gl_ci_gate_passes(sRenderer)) {
      const char* mode = getenv("QZPC_CI_GL_MODE");
      fprintf(stderr,
              "qzgl: CI requires hardware renderer or exact llvmpipe software-reference mode; got '%s' (mode '%s')\n",
              qzdiag_escaped(sRenderer).c_str(), qzdiag_escaped(mode ? mode : "unset").c_str());
      fflush(stderr);
      exit(1);
    }
  }

  // 8. Reference gate.
  const char* gate = getenv("QZPC_GATE_RENDERER");
  if (gate && *gate && !sRenderer[0]) {
    fprintf(stderr, "qzgl: reference scope requires a valid loaded GL renderer\n");
    return -1;
  }
  referenceGate();

  // 9 to 14: probes, profiling, the render thread's recorders and the call layer's wrappers.
  probe_cache_begin();
  probe_window_srgb();
  qzgl_profile_init(sIsEs);
  qzgl_rt_install();
  if (getenv("QZPC_GLSTATS") || getenv("QZPC_GL_HITCH_TRACE") || getenv("QZPC_GPU_TRACE")) {
    qzgl_gl_stats_set_on();
    qzgl_gl_hitch_open(getenv("QZPC_GL_HITCH_TRACE"));
    qzgl_gl_stats_install();
  }
  const char* cache = getenv("QZPC_GLCACHE");
  if (!(cache && cache[0] == '0')) qzgl_gl_state_cache_install();
  probe_output_rounding();
  probe_edge_rule();
  probe_cache_end();
  if (getenv("QZPC_GLERR")) errcheck_install();
  // A new context: the draw gates take the top of this context's layers as the real entry points,
  // so that a gated frame's draws and clears still pass through the state cache when it reopens.
  sRealsKept = false;
  keep_reals();
  // If drawing was off or suppressed before this load, the gates close again over the new
  // pointers.
  apply_draw_gates();
  return 0;
}

int qzgl_gl_is_es() { return sIsEs; }
uint32_t qzgl_gl_caps() { return sCaps; }
int qzgl_gl_border_native() { return !sBorderEmulated; }
int qzgl_gl_version_major() { return sMajor; }
int qzgl_gl_version_minor() { return sMinor; }
const char* qzgl_gl_renderer() { return sRenderer; }
const char* qzgl_gl_driver_id() { return sDriverId; }
const char* qzgl_gl_features_text() { return sFeatures; }
// Answers from the fetched pointers, while the program_binary capability bit comes from version
// and extensions. Only this one tells whether the calls can be made.
int qzgl_gl_has_program_binary() { return sProgramBinary; }

int qzgl_gl_opt_in(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '1';
}

// The opposite default of qzgl_gl_opt_in: on when unset or empty, off only when the value starts
// with 0.
int qzgl_gl_feature(const char* name) {
  const char* v = getenv(name);
  return !(v && v[0] == '0');
}

// Returns the environment's own value, possibly null, unless a line of the limits file overrides
// it: gate name, renderer pattern, limit. With gate 'blur' and renderer 'llvmpipe (x)', the line
// 'blur LLVM 4.5' gives 4.5. The first match wins. An override lives in a static buffer that the
// next override rewrites, so copy it to keep it.
const char* qzgl_gate_limit(const char* name) {
  const char* value = getenv(name);
  const char* path = getenv("QZPC_GATE_LIMITS");
  const char* gate = getenv("QZPC_GATE_NAME");
  if (!value || !path || !gate || !sRenderer[0]) return value;
  FILE* f = fopen(path, "r");
  if (!f) return value;
  static char limit[40];
  char line[256];
  const char* result = value;
  while (fgets(line, sizeof line, f)) {
    if (char* hash = strchr(line, '#')) *hash = 0;
    char g[96], pattern[96], l[40];
    if (sscanf(line, "%95s %95s %39s", g, pattern, l) != 3) continue;
    if (strcmp(g, gate) != 0 || !contains_ignoring_case(sRenderer, pattern)) continue;
    snprintf(limit, sizeof limit, "%s", l);
    fprintf(stderr, "qzgl: gate %s: limit %s for a renderer matching '%s' (the ctest limit is %s)\n", gate, limit,
            qzdiag_escaped(pattern).c_str(), qzdiag_escaped(value).c_str());
    result = limit;
    break;
  }
  fclose(f);
  return result;
}

int qzgl_gl_draw_enabled() { return sDrawOn; }

// Asking counts as trying to draw: with drawing off, the question itself marks the frame as
// incomplete. qzgl_gl_draw_enabled asks without that effect.
int qzgl_gl_draw_work() {
  leftOut();
  return sDrawOn;
}

// Belongs at the start of a frame, since it clears the left-out count: called after work was
// skipped, it would make a partial frame look whole.
void qzgl_gl_set_draw(int on) {
  keep_reals();
  sDrawOn = on ? 1 : 0;
  sLeftOut = 0;
  apply_draw_gates();
}

// Reopens drawing late in a frame, but only while nothing has been left out. After
// qzgl_gl_set_draw(0), one skipped clear makes the count 1, and the answer stays 0 until the next
// qzgl_gl_set_draw.
int qzgl_gl_draw_rest_of_frame() {
  if (!sDrawOn && sLeftOut == 0) {
    keep_reals();
    sDrawOn = 1;
    apply_draw_gates();
  }
  return sDrawOn && sLeftOut == 0;
}

int qzgl_gl_frame_drawn_whole() { return sDrawOn && sLeftOut == 0; }

// Work dropped in a suppressed span is not counted while drawing is on, so the frame still passes
// as drawn whole.
void qzgl_gl_suppress_draw(int on) {
  const int s = on ? 1 : 0;
  if (s == sDrawSuppressed) return;
  keep_reals();
  sDrawSuppressed = s;
  apply_draw_gates();
}

// A nonzero answer does not promise a visible draw: when one of the listed variables is set, the
// caller carries on even with drawing off, and the skip functions drop the draw. Those variables
// are looked up on the first call only.
int qzgl_gl_prepare_draw() {
  static int logs = -1;
  if (logs < 0) {
    logs = 0;
    for (const char* v : {"QZPC_DRAW_LOG", "QZPC_DRAW_UPTO", "QZPC_DRAW_SKIP", "QZPC_GS_LOG", "QZPC_GS_SKIP",
                          "QZPC_GLSTATS"})
      if (getenv(v)) logs = 1;
  }
  leftOut();
  if (sDrawOn && !sDrawSuppressed) qzgl_frame_hold_before_draw();
  return sDrawOn || logs;
}

// Unlike qzgl_gl_prepare_draw, this also answers 0 inside a suppressed span and counts nothing.
int qzgl_gl_draws_reach_target() { return sDrawOn && !sDrawSuppressed ? 1 : 0; }
