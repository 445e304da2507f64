// The GL call layer: statistics and hitch-timing wrappers, the state cache and the error check,
// each installed over the entry-point table and calling down through the pointers it replaced.
// Also the draw pass, the cached viewport, the cache reset and the statistics line that work on
// the cache and the counters.
#include "platform/gl/call_layer.h"

#include <initializer_list>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Layer 4: statistics and hitch timing.

struct Stats {
  // Counts since the last report; qzgl_gl_stats_report divides them by the number of frames and
  // clears them. With the state cache installed above this layer, calls that the cache swallows
  // never arrive here, so the binds, programs and uniforms are those that were passed on.
  uint32_t draws, buffer_uploads, bytes, tex_params, tex_uploads, fb_copies, programs, binds, uniforms;
};
Stats sStats = {};
bool sStatsOn = false;
FILE* sHitchTrace = nullptr;
// Handed to setvbuf, so it has to live as long as the stream, which static storage ensures.
char sHitchBuffer[64 * 1024];

// Declares one pointer per wrapped entry point for the function that the wrapper replaces. The
// macro is defined anew for each layer with its own prefix (r here, k for the cache, e for the
// error check), so each layer keeps its own way down to the same GL function.
#define QZGL_SAVED(ret, name, params) ret(APIENTRY* r##name) params = nullptr;
QZGL_SAVED(void, Clear, (GLbitfield))
QZGL_SAVED(void, BlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))
QZGL_SAVED(void, CompileShader, (GLuint))
QZGL_SAVED(void, LinkProgram, (GLuint))
QZGL_SAVED(void, Flush, ())
QZGL_SAVED(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))
QZGL_SAVED(GLenum, GetError, ())
QZGL_SAVED(void, DrawArrays, (GLenum, GLint, GLsizei))
QZGL_SAVED(void, DrawArraysInstanced, (GLenum, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))
QZGL_SAVED(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))
QZGL_SAVED(void, TexParameteri, (GLenum, GLenum, GLint))
QZGL_SAVED(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))
QZGL_SAVED(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))
QZGL_SAVED(void, CopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, UseProgram, (GLuint))
QZGL_SAVED(void, BindTexture, (GLenum, GLuint))
QZGL_SAVED(void, Uniform1i, (GLint, GLint))
QZGL_SAVED(void, Uniform1f, (GLint, GLfloat))
QZGL_SAVED(void, Uniform2f, (GLint, GLfloat, GLfloat))
#undef QZGL_SAVED

void hitch_row(const char* kind, uint64_t start, uint64_t duration, uint32_t object, int width, int height) {
  // Writes to the stream without testing it, so callers first check that the trace is open.
  fprintf(sHitchTrace, "%s,%llu,%llu,%u,%d,%d\n", kind, static_cast<unsigned long long>(start),
          static_cast<unsigned long long>(duration), object, width, height);
}

// Times a driver call when the hitch file is open; writes the row always or from 1 ms on.
template <typename F>
void timed(const char* kind, bool always, uint32_t object, int width, int height, F&& call) {
  // Without a trace the call costs one test and the clock is not read.
  if (!sHitchTrace) {
    call();
    return;
  }
  const uint64_t start = qzgl_profile_now_ns();
  call();
  const uint64_t d = qzgl_profile_now_ns() - start;
  // 1000000 ns is 1 ms: a call of 0.4 ms leaves no row unless always is set, as it is for
  // compiles, links and texture uploads.
  if (always || d >= 1000000) hitch_row(kind, start, d, object, width, height);
}

void APIENTRY cClear(GLbitfield mask) {
  qzgl_profile_touch();
  timed("clear_api", false, mask, 0, 0, [&] { rClear(mask); });
}
void APIENTRY cBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m,
                               GLenum filter) {
  // The value from begin has to be handed back to end, and the pair encloses both the touch and
  // the timed call. cCopyTexSubImage2D follows the same order.
  const int pass = qzgl_profile_feedback_begin();
  qzgl_profile_touch();
  timed("blit_framebuffer_api", false, m, 0, 0, [&] { rBlitFramebuffer(a, b, c, d, e, f, g, h, m, filter); });
  qzgl_profile_feedback_end(pass);
}
void APIENTRY cCompileShader(GLuint s) {
  timed("compile_shader_api", true, s, 0, 0, [&] { rCompileShader(s); });
}
void APIENTRY cLinkProgram(GLuint p) {
  timed("link_program_api", true, p, 0, 0, [&] { rLinkProgram(p); });
}
void APIENTRY cFlush() {
  timed("flush_api", false, 0, 0, 0, [&] { rFlush(); });
}
void APIENTRY cReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out) {
  timed("read_pixels_api", false, format, w, h, [&] { rReadPixels(x, y, w, h, format, type, out); });
}
// Does its own timing because the object column holds the error code, which exists only after the
// call has returned; timed() takes its object beforehand.
GLenum APIENTRY cGetError() {
  const uint64_t start = qzgl_profile_now_ns();
  const GLenum e = rGetError();
  const uint64_t d = qzgl_profile_now_ns() - start;
  if (sHitchTrace && d >= 1000000) hitch_row("get_error_api", start, d, e, 0, 0);
  return e;
}
void APIENTRY cDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++sStats.draws;
  qzgl_profile_touch();
  timed("draw_arrays_api", false, mode, count, 1, [&] { rDrawArrays(mode, first, count); });
}
void APIENTRY cDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  ++sStats.draws;
  qzgl_profile_touch();
  timed("draw_arrays_instanced_api", false, mode, count, instances,
        [&] { rDrawArraysInstanced(mode, first, count, instances); });
}
void APIENTRY cDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++sStats.draws;
  qzgl_profile_touch();
  timed("draw_elements_api", false, mode, count, 1, [&] { rDrawElements(mode, count, type, indices); });
}
// Null data only allocates storage, so it gets a row kind of its own, though it still counts as an
// upload with its full size. The width and height columns carry the byte size and the usage
// enumerant here.
void APIENTRY cBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  ++sStats.buffer_uploads;
  sStats.bytes += uint32_t(size);
  qzgl_profile_touch();
  timed(data ? "buffer_data_api" : "buffer_orphan_api", false, target, int(size), int(usage),
        [&] { rBufferData(target, size, data, usage); });
}
void APIENTRY cTexParameteri(GLenum target, GLenum name, GLint value) {
  ++sStats.tex_params;
  rTexParameteri(target, name, value);
}
void APIENTRY cTexImage2D(GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fmt, GLenum type,
                          const void* px) {
  ++sStats.tex_uploads;
  qzgl_profile_touch();
  timed("tex_image_api", true, 0, w, h, [&] { rTexImage2D(t, l, f, w, h, b, fmt, type, px); });
}
void APIENTRY cTexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum fmt, GLenum type,
                             const void* px) {
  ++sStats.tex_uploads;
  qzgl_profile_touch();
  timed("tex_subimage_api", true, 0, w, h, [&] { rTexSubImage2D(t, l, x, y, w, h, fmt, type, px); });
}
void APIENTRY cCopyTexSubImage2D(GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
  ++sStats.fb_copies;
  const int pass = qzgl_profile_feedback_begin();
  qzgl_profile_touch();
  timed("copy_tex_subimage_api", false, t, w, h, [&] { rCopyTexSubImage2D(t, l, xo, yo, x, y, w, h); });
  qzgl_profile_feedback_end(pass);
}
// Program switches, binds and uniforms are only counted: they read no clock and write no trace
// rows.
void APIENTRY cUseProgram(GLuint p) {
  ++sStats.programs;
  rUseProgram(p);
}
void APIENTRY cBindTexture(GLenum t, GLuint n) {
  ++sStats.binds;
  rBindTexture(t, n);
}
void APIENTRY cUniform1i(GLint l, GLint v) {
  ++sStats.uniforms;
  rUniform1i(l, v);
}
void APIENTRY cUniform1f(GLint l, GLfloat v) {
  ++sStats.uniforms;
  rUniform1f(l, v);
}
void APIENTRY cUniform2f(GLint l, GLfloat a, GLfloat b) {
  ++sStats.uniforms;
  rUniform2f(l, a, b);
}

// ---------------------------------------------------------------------------------------------
// Layer 5: the state cache.

constexpr int kUnits = 4;
// These limit names and locations, not the number of objects. The filter of texture 9000 or a
// uniform at location 50 still reaches the driver, just without being cached.
constexpr int kCacheTextures = 8192;
constexpr int kCachePrograms = 64;
constexpr int kCacheLocations = 48;
constexpr int kCapSlots = 8;
// Stands for "not known". As a name it also lies above the cache limits, so the range tests on
// sProg and sTexBound turn it away before it can index an array.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// The last value sent to one uniform location, padded with zeros to 16 bytes. The kind keeps calls
// with equal bytes apart, such as integer 0 and float 0.0, and valid = 0 means that nothing is
// known yet.
struct UniformEntry {
  uint8_t value[16];
  uint8_t kind;
  uint8_t valid;
  uint8_t pad[2];
};
static_assert(sizeof(UniformEntry) == 20);

// The desired state, as the pass saves and restores it.
struct Desired {
  // Slots are taken from the front, and a zero name marks a free one. The matching cap entry is -1
  // for no request, 0 for disable and 1 for enable.
  GLenum cap_name[kCapSlots];
  int8_t cap[kCapSlots];
  // A request flag for the factors: GL_ZERO is 0, so a zero source factor cannot mean "no
  // request" (the blend row "zero, one" and every glBlendFunc(GL_ZERO, ...) would be lost).
  bool blend_set;
  GLenum blend[4];
  bool blend_color_set;
  float blend_color[4];
  // The colour and the alpha equation; both follow glBlendEquation, glBlendEquationSeparate sets
  // them apart (a subtractive colour blend keeps the destination alpha additive).
  GLenum blend_eq, blend_eq_alpha;
  // Zero means "no request" for these three, which works because no valid depth function, cull
  // face or winding enumerant is 0.
  GLenum depth_func, cull, front;
  int8_t depth_mask;
  int8_t color_mask[4];
};

// What the driver was last told, with the same slot numbers as Desired; sync_state sends only the
// differences between the two. A capability or mask byte of 255 means that nothing has been sent
// to this context yet.
struct Applied {
  uint8_t cap[kCapSlots];
  GLenum blend[4];
  uint32_t blend_color[4];
  GLenum blend_eq, blend_eq_alpha;
  GLenum depth_func, cull, front;
  uint8_t depth_mask;
  uint8_t color_mask[4];
};

bool sCacheOn = false;
// One entry per texture unit, for the GL_TEXTURE_2D binding only.
GLuint sTexBound[kUnits] = {kAllBits, kAllBits, kAllBits, kAllBits};
GLuint sProg = kAllBits;
GLuint sBoundVao = kAllBits;
GLuint sBoundArray = kAllBits;
int sUnit = 0;
// False while the active unit is unknown or beyond the four cached ones. Binds and texture
// parameters then go straight down, because the cache cannot tell which unit they touch.
bool sUnitSet = false;
GLint sViewport[4] = {};
bool sViewportSet = false;
// Indexed by texture name, not by unit, since wrap and filter modes belong to the texture object.
// The columns are those of tex_param_index.
GLint sTexParams[kCacheTextures][4];
// Indexed by program name, then location: uniform values belong to the program object and survive
// a switch to another program and back.
UniformEntry sU[kCachePrograms][kCacheLocations];
// The values are positional and must follow the field order of Desired: the run of five zeros is
// blend_eq, blend_eq_alpha, depth_func, cull and front, then come -1 for depth_mask and four more
// for color_mask.
constexpr Desired kNoRequests = {{}, {-1, -1, -1, -1, -1, -1, -1, -1}, false, {}, false, {}, 0, 0, 0, 0, 0, -1,
                                 {-1, -1, -1, -1}};
Desired sD = kNoRequests;
Applied sA;
// Every deferred request and every reset clears this. While it is true sync_state returns at once,
// so a run of draws without state changes costs one test per draw.
bool sStateSynced = false;

#define QZGL_SAVED(ret, name, params) ret(APIENTRY* k##name) params = nullptr;
QZGL_SAVED(void, UseProgram, (GLuint))
QZGL_SAVED(void, BindVertexArray, (GLuint))
QZGL_SAVED(void, ActiveTexture, (GLenum))
QZGL_SAVED(void, BindTexture, (GLenum, GLuint))
QZGL_SAVED(void, Viewport, (GLint, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, TexParameteri, (GLenum, GLenum, GLint))
QZGL_SAVED(void, DeleteTextures, (GLsizei, const GLuint*))
QZGL_SAVED(void, Uniform1i, (GLint, GLint))
QZGL_SAVED(void, Uniform1f, (GLint, GLfloat))
QZGL_SAVED(void, Uniform2f, (GLint, GLfloat, GLfloat))
QZGL_SAVED(void, Uniform3f, (GLint, GLfloat, GLfloat, GLfloat))
QZGL_SAVED(void, Uniform4f, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))
QZGL_SAVED(void, LinkProgram, (GLuint))
QZGL_SAVED(void, BindBuffer, (GLenum, GLuint))
QZGL_SAVED(void, DeleteBuffers, (GLsizei, const GLuint*))
QZGL_SAVED(void, Enable, (GLenum))
QZGL_SAVED(void, Disable, (GLenum))
QZGL_SAVED(void, BlendFunc, (GLenum, GLenum))
QZGL_SAVED(void, BlendFuncSeparate, (GLenum, GLenum, GLenum, GLenum))
QZGL_SAVED(void, BlendColor, (GLfloat, GLfloat, GLfloat, GLfloat))
QZGL_SAVED(void, BlendEquation, (GLenum))
QZGL_SAVED(void, BlendEquationSeparate, (GLenum, GLenum))
QZGL_SAVED(void, DepthFunc, (GLenum))
QZGL_SAVED(void, CullFace, (GLenum))
QZGL_SAVED(void, FrontFace, (GLenum))
QZGL_SAVED(void, DepthMask, (GLboolean))
QZGL_SAVED(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))
QZGL_SAVED(void, DrawArrays, (GLenum, GLint, GLsizei))
QZGL_SAVED(void, DrawArraysInstanced, (GLenum, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))
QZGL_SAVED(void, Clear, (GLbitfield))
QZGL_SAVED(void, CopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, BlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))
QZGL_SAVED(void, BindFramebuffer, (GLenum, GLuint))
QZGL_SAVED(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))
QZGL_SAVED(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))
#undef QZGL_SAVED

uint32_t float_bits(float f) {
  // Colours are compared by their bits, which lets all ones serve as the reset value: it is a NaN
  // pattern that no ordinary colour has.
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// A 255 never equals a requested 0 or 1, so after this the next sync sends each capability and
// mask that has a request.
void reset_applied() {
  for (uint8_t& c : sA.cap) c = 255;
  memset(sA.blend, 0, sizeof sA.blend);
  for (uint32_t& c : sA.blend_color) c = kAllBits;
  sA.blend_eq = sA.blend_eq_alpha = 0;
  sA.depth_func = sA.cull = sA.front = 0;
  sA.depth_mask = 255;
  memset(sA.color_mask, 0xFF, sizeof sA.color_mask);
}

// Bytes of 0xFF make each GLint -1, which is no wrap or filter enumerant, so the next setting of
// each parameter goes through.
void reset_tex_params() { memset(sTexParams, 0xFF, sizeof sTexParams); }

// Brings the driver in line with the requests just before a call that depends on them. The setters
// only write sD, so enabling, disabling and enabling blending again between two draws comes down
// to one driver call at most.
void sync_state() {
  if (sStateSynced) return;
  sStateSynced = true;
  for (int i = 0; i < kCapSlots; ++i) {
    // Skips free slots, slots without a request and values that the driver already has.
    if (!sD.cap_name[i] || sD.cap[i] < 0 || uint8_t(sD.cap[i]) == sA.cap[i]) continue;
    if (sD.cap[i] == 1) kEnable(sD.cap_name[i]);
    else kDisable(sD.cap_name[i]);
    sA.cap[i] = uint8_t(sD.cap[i]);
  }
  if (sD.blend_set && memcmp(sD.blend, sA.blend, sizeof sA.blend) != 0) {
    kBlendFuncSeparate(sD.blend[0], sD.blend[1], sD.blend[2], sD.blend[3]);
    memcpy(sA.blend, sD.blend, sizeof sA.blend);
  }
  if (sD.blend_color_set) {
    uint32_t bits[4];
    for (int i = 0; i < 4; ++i) bits[i] = float_bits(sD.blend_color[i]);
    if (memcmp(bits, sA.blend_color, sizeof bits) != 0) {
      kBlendColor(sD.blend_color[0], sD.blend_color[1], sD.blend_color[2], sD.blend_color[3]);
      memcpy(sA.blend_color, bits, sizeof bits);
    }
  }
  // A difference in either half sends both. Equal halves take the plain call, while
  // GL_FUNC_SUBTRACT for colour with GL_FUNC_ADD for alpha needs the separate one.
  if (sD.blend_eq && (sD.blend_eq != sA.blend_eq || sD.blend_eq_alpha != sA.blend_eq_alpha)) {
    if (sD.blend_eq == sD.blend_eq_alpha) kBlendEquation(sD.blend_eq);
    else kBlendEquationSeparate(sD.blend_eq, sD.blend_eq_alpha);
    sA.blend_eq = sD.blend_eq;
    sA.blend_eq_alpha = sD.blend_eq_alpha;
  }
  if (sD.depth_func && sD.depth_func != sA.depth_func) {
    kDepthFunc(sD.depth_func);
    sA.depth_func = sD.depth_func;
  }
  if (sD.cull && sD.cull != sA.cull) {
    kCullFace(sD.cull);
    sA.cull = sD.cull;
  }
  if (sD.front && sD.front != sA.front) {
    kFrontFace(sD.front);
    sA.front = sD.front;
  }
  if (sD.depth_mask >= 0 && uint8_t(sD.depth_mask) != sA.depth_mask) {
    kDepthMask(GLboolean(sD.depth_mask));
    sA.depth_mask = uint8_t(sD.depth_mask);
  }
  // The four channels are always requested together, so the first one stands for all of them.
  if (sD.color_mask[0] >= 0 && memcmp(sD.color_mask, sA.color_mask, 4) != 0) {
    kColorMask(GLboolean(sD.color_mask[0]), GLboolean(sD.color_mask[1]), GLboolean(sD.color_mask[2]),
               GLboolean(sD.color_mask[3]));
    memcpy(sA.color_mask, sD.color_mask, 4);
  }
}

// sProg starts at kAllBits, so even a first call with program 0 goes through.
void APIENTRY wUseProgram(GLuint p) {
  if (p == sProg) return;
  sProg = p;
  kUseProgram(p);
}
void APIENTRY wBindVertexArray(GLuint v) {
  if (v == sBoundVao) return;
  sBoundVao = v;
  kBindVertexArray(v);
}
// A unit such as GL_TEXTURE5 is passed on but leaves sUnitSet false; otherwise a bind meant for it
// would be written into the entry of the cached unit chosen before.
void APIENTRY wActiveTexture(GLenum unit) {
  if (unit >= GL_TEXTURE0 && unit < GL_TEXTURE0 + kUnits) {
    const int u = int(unit - GL_TEXTURE0);
    if (sUnitSet && sUnit == u) return;
    sUnit = u;
    sUnitSet = true;
  } else {
    sUnitSet = false;
  }
  kActiveTexture(unit);
}
void APIENTRY wBindTexture(GLenum target, GLuint name) {
  // A unit has a separate binding for each target, so binding a cube map, for example, leaves the
  // 2D entry valid.
  if (target == GL_TEXTURE_2D && sUnitSet) {
    if (sTexBound[sUnit] == name) return;
    sTexBound[sUnit] = name;
  }
  kBindTexture(target, name);
}
void APIENTRY wViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (sViewportSet && sViewport[0] == x && sViewport[1] == y && sViewport[2] == w && sViewport[3] == h) return;
  sViewport[0] = x;
  sViewport[1] = y;
  sViewport[2] = w;
  sViewport[3] = h;
  sViewportSet = true;
  kViewport(x, y, w, h);
}
// Gives the column in sTexParams; -1 sends any other parameter past the cache.
int tex_param_index(GLenum name) {
  switch (name) {
    case GL_TEXTURE_WRAP_S: return 0;
    case GL_TEXTURE_WRAP_T: return 1;
    case GL_TEXTURE_MIN_FILTER: return 2;
    case GL_TEXTURE_MAG_FILTER: return 3;
    default: return -1;
  }
}
void APIENTRY wTexParameteri(GLenum target, GLenum name, GLint value) {
  const int i = tex_param_index(name);
  // With texture 12 bound on the active unit, a change of GL_TEXTURE_MAG_FILTER looks at
  // sTexParams[12][3]. An unknown binding fails the range test and the call is passed on.
  if (target == GL_TEXTURE_2D && sUnitSet && sTexBound[sUnit] < GLuint(kCacheTextures) && i >= 0) {
    GLint& cached = sTexParams[sTexBound[sUnit]][i];
    if (cached == value) return;
    cached = value;
  }
  kTexParameteri(target, name, value);
}
// GL may hand a deleted name out again for a new texture with default parameters, so the
// remembered parameters of the name are dropped. Deletion also puts texture 0 back on the units
// that had it bound. If sTexBound did not follow, binding the reused name would be swallowed as a
// repeat.
void APIENTRY wDeleteTextures(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint t = names[i];
    if (t < GLuint(kCacheTextures))
      for (GLint& p : sTexParams[t]) p = -1;
    for (GLuint& b : sTexBound)
      if (b == t) b = 0;
  }
  kDeleteTextures(n, names);
}
// True when the call must reach the driver (and the entry is written).
bool uniform_changes(GLint location, uint8_t kind, const void* value, size_t bytes) {
  // Calls before a program is known, and programs or locations outside the table, go to the driver
  // every time.
  if (sProg >= GLuint(kCachePrograms) || location < 0 || location >= kCacheLocations) return true;
  UniformEntry& e = sU[sProg][location];
  uint8_t v[16] = {};
  // The rest of v stays zero, so all 16 bytes can be compared whatever the number of components.
  memcpy(v, value, bytes);
  if (e.valid && e.kind == kind && memcmp(e.value, v, 16) == 0) return false;
  memcpy(e.value, v, 16);
  e.kind = kind;
  e.valid = 1;
  return true;
}
// The number passed as the kind only has to differ between the five uniform wrappers.
void APIENTRY wUniform1i(GLint l, GLint a) {
  if (uniform_changes(l, 1, &a, 4)) kUniform1i(l, a);
}
void APIENTRY wUniform1f(GLint l, GLfloat a) {
  if (uniform_changes(l, 2, &a, 4)) kUniform1f(l, a);
}
void APIENTRY wUniform2f(GLint l, GLfloat a, GLfloat b) {
  const GLfloat v[2] = {a, b};
  if (uniform_changes(l, 3, v, sizeof v)) kUniform2f(l, a, b);
}
void APIENTRY wUniform3f(GLint l, GLfloat a, GLfloat b, GLfloat c) {
  const GLfloat v[3] = {a, b, c};
  if (uniform_changes(l, 4, v, sizeof v)) kUniform3f(l, a, b, c);
}
void APIENTRY wUniform4f(GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
  const GLfloat v[4] = {a, b, c, d};
  if (uniform_changes(l, 5, v, sizeof v)) kUniform4f(l, a, b, c, d);
}
// Linking sets the uniforms of a program back to their initial values and may give them new
// locations. If the entries were kept, a value sent again after the link would be taken for one
// already there.
void APIENTRY wLinkProgram(GLuint p) {
  if (p < GLuint(kCachePrograms)) memset(sU[p], 0, sizeof sU[p]);
  kLinkProgram(p);
}
// Only the array buffer binding is cached. The element array binding belongs to the vertex array
// object, so it changes with glBindVertexArray without any call coming through here.
void APIENTRY wBindBuffer(GLenum target, GLuint b) {
  if (target == GL_ARRAY_BUFFER) {
    if (b == sBoundArray) return;
    sBoundArray = b;
  }
  kBindBuffer(target, b);
}
// GL puts 0 back when a bound buffer is deleted. The cache follows, so that a new buffer that gets
// the same name is really bound.
void APIENTRY wDeleteBuffers(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i)
    if (names[i] == sBoundArray) sBoundArray = 0;
  kDeleteBuffers(n, names);
}
// The slot that holds the capability or the first free one (which then takes it); -1 when all
// eight hold others.
int cap_slot(GLenum cap) {
  for (int i = 0; i < kCapSlots; ++i) {
    if (sD.cap_name[i] == cap) return i;
    if (!sD.cap_name[i]) {
      sD.cap_name[i] = cap;
      // The slot may have stood for another capability before sD was cleared or restored, so what
      // was last applied through it says nothing about this one.
      sA.cap[i] = 255;
      return i;
    }
  }
  return -1;
}
void request_cap(GLenum cap, int8_t on) {
  const int i = cap_slot(cap);
  // A ninth capability is not deferred: it goes down at once, and the draw pass neither saves nor
  // restores it.
  if (i < 0) {
    if (on) kEnable(cap);
    else kDisable(cap);
    return;
  }
  sD.cap[i] = on;
  sStateSynced = false;
}
void APIENTRY wEnable(GLenum cap) { request_cap(cap, 1); }
void APIENTRY wDisable(GLenum cap) { request_cap(cap, 0); }
// Like the other setters of deferred state, this records the request and drops the synced flag;
// the driver hears of it at the next draw, clear, copy or blit.
void APIENTRY wBlendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d) {
  sD.blend[0] = a;
  sD.blend[1] = b;
  sD.blend[2] = c;
  sD.blend[3] = d;
  sD.blend_set = true;
  sStateSynced = false;
}
// Goes through the separate form, so that the cache knows the factors in one shape only.
void APIENTRY wBlendFunc(GLenum src, GLenum dst) { wBlendFuncSeparate(src, dst, src, dst); }
void APIENTRY wBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  sD.blend_color[0] = r;
  sD.blend_color[1] = g;
  sD.blend_color[2] = b;
  sD.blend_color[3] = a;
  sD.blend_color_set = true;
  sStateSynced = false;
}
void APIENTRY wBlendEquationSeparate(GLenum rgb, GLenum alpha) {
  sD.blend_eq = rgb;
  sD.blend_eq_alpha = alpha;
  sStateSynced = false;
}
void APIENTRY wBlendEquation(GLenum e) { wBlendEquationSeparate(e, e); }
void APIENTRY wDepthFunc(GLenum f) {
  sD.depth_func = f;
  sStateSynced = false;
}
void APIENTRY wCullFace(GLenum f) {
  sD.cull = f;
  sStateSynced = false;
}
void APIENTRY wFrontFace(GLenum f) {
  sD.front = f;
  sStateSynced = false;
}
// Reduced to 0 or 1 because GL takes any nonzero value as true, while the sync compares the
// numbers themselves.
void APIENTRY wDepthMask(GLboolean m) {
  sD.depth_mask = int8_t(m ? 1 : 0);
  sStateSynced = false;
}
void APIENTRY wColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  sD.color_mask[0] = int8_t(r ? 1 : 0);
  sD.color_mask[1] = int8_t(g ? 1 : 0);
  sD.color_mask[2] = int8_t(b ? 1 : 0);
  sD.color_mask[3] = int8_t(a ? 1 : 0);
  sStateSynced = false;
}
// Every call that writes a target (or copies from one, binds one or uploads a texture) through the
// cache moves this serial on.
uint64_t sWriteSerial = 0;

// The sync has to come before the draw is passed on, or the draw would run with the state of an
// earlier one.
void APIENTRY wDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++sWriteSerial;
  sync_state();
  kDrawArrays(mode, first, count);
}
void APIENTRY wDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  ++sWriteSerial;
  sync_state();
  kDrawArraysInstanced(mode, first, count, instances);
}
void APIENTRY wDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++sWriteSerial;
  sync_state();
  kDrawElements(mode, count, type, indices);
}
// glClear obeys the scissor test and the colour and depth masks, so pending requests matter here
// as much as for a draw.
void APIENTRY wClear(GLbitfield mask) {
  ++sWriteSerial;
  sync_state();
  kClear(mask);
}
void APIENTRY wCopyTexSubImage2D(GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
  ++sWriteSerial;
  sync_state();
  kCopyTexSubImage2D(t, l, xo, yo, x, y, w, h);
}
// A blit is cut by the scissor test, which is one of the deferred capabilities, hence the sync.
void APIENTRY wBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m,
                               GLenum filter) {
  ++sWriteSerial;
  sync_state();
  kBlitFramebuffer(a, b, c, d, e, f, g, h, m, filter);
}
// A bind may change the target and an upload may write one: both count as writes.
void APIENTRY wBindFramebuffer(GLenum t, GLuint f) {
  // Only the serial moves: a bind uses none of the deferred state, so the requests can go on
  // waiting.
  ++sWriteSerial;
  kBindFramebuffer(t, f);
}
void APIENTRY wTexImage2D(GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fmt, GLenum type,
                          const void* px) {
  ++sWriteSerial;
  kTexImage2D(t, l, f, w, h, b, fmt, type, px);
}
void APIENTRY wTexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum fmt, GLenum type,
                             const void* px) {
  ++sWriteSerial;
  kTexSubImage2D(t, l, x, y, w, h, fmt, type, px);
}

// ---------------------------------------------------------------------------------------------
// Layer 6: the error check.

uint32_t sErrPrinted = 0;

#define QZGL_SAVED(ret, name, params) ret(APIENTRY* e##name) params = nullptr;
QZGL_SAVED(void, DrawArrays, (GLenum, GLint, GLsizei))
QZGL_SAVED(void, DrawArraysInstanced, (GLenum, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))
QZGL_SAVED(void, Clear, (GLbitfield))
QZGL_SAVED(void, CopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))
QZGL_SAVED(void, BlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))
QZGL_SAVED(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))
QZGL_SAVED(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))
#undef QZGL_SAVED

void check_errors(const char* what) {
  // GL can hold several error flags, and glGetError returns and clears one at a time, so the loop
  // runs until none is left. An error raised by a call that this layer does not wrap is reported
  // under the name of the next wrapped call.
  for (GLenum e = qzgl_glGetError(); e != GL_NO_ERROR; e = qzgl_glGetError()) {
    // The output stops after 40 lines while the count goes on; qzgl_gl_errors_seen returns the
    // full count.
    if (sErrPrinted < 40) fprintf(stderr, "qzgl: GL error 0x%x after %s\n", e, what);
    ++sErrPrinted;
  }
}
// With the cache underneath, the check also covers the state calls that the sync made for this
// draw, so the fault may lie in one of those.
void APIENTRY xDrawArrays(GLenum mode, GLint first, GLsizei count) {
  eDrawArrays(mode, first, count);
  check_errors("glDrawArrays");
}
void APIENTRY xDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  eDrawArraysInstanced(mode, first, count, instances);
  check_errors("glDrawArraysInstanced");
}
void APIENTRY xDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  eDrawElements(mode, count, type, indices);
  check_errors("glDrawElements");
}
void APIENTRY xClear(GLbitfield mask) {
  eClear(mask);
  check_errors("glClear");
}
void APIENTRY xCopyTexSubImage2D(GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
  eCopyTexSubImage2D(t, l, xo, yo, x, y, w, h);
  check_errors("glCopyTexSubImage2D");
}
void APIENTRY xBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m,
                               GLenum filter) {
  eBlitFramebuffer(a, b, c, d, e, f, g, h, m, filter);
  check_errors("glBlitFramebuffer");
}
void APIENTRY xTexImage2D(GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fmt, GLenum type,
                          const void* px) {
  eTexImage2D(t, l, f, w, h, b, fmt, type, px);
  check_errors("glTexImage2D");
}
void APIENTRY xTexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum fmt, GLenum type,
                             const void* px) {
  eTexSubImage2D(t, l, x, y, w, h, fmt, type, px);
  check_errors("glTexSubImage2D");
}

// ---------------------------------------------------------------------------------------------
// The draw pass.

struct PassSave {
  // The requests are copied whole, while the viewport, textures, program and vertex array are kept
  // as what was really bound. The framebuffer and array buffer bindings are not included and stay
  // as the pass leaves them.
  Desired desired;
  GLint viewport[4];
  bool viewport_set;
  int unit;
  bool unit_set;
  GLuint tex[kUnits];
  GLuint prog, vao;
};
PassSave sPass;
bool sPassOpen = false;

}  // namespace

// Moves the current table entry into the layer's saved pointer and puts the wrapper in its place,
// so the layer installed last is called first. An install must not run twice on the same table:
// the wrapper would be saved as its own target and call itself without end.
#define QZGL_WRAP(prefix, saved, name) \
  saved##name = qzgl_gl##name;         \
  qzgl_gl##name = prefix##name;

// qzgl_gl_hitch_open has to come before this call, because the wrappers that serve only the trace
// are left out when no file is open.
void qzgl_gl_stats_install() {
  sStatsOn = true;
  QZGL_WRAP(c, r, Clear)
  QZGL_WRAP(c, r, BlitFramebuffer)
  if (sHitchTrace) {
    QZGL_WRAP(c, r, CompileShader)
    QZGL_WRAP(c, r, LinkProgram)
    QZGL_WRAP(c, r, Flush)
    QZGL_WRAP(c, r, ReadPixels)
    QZGL_WRAP(c, r, GetError)
  }
  QZGL_WRAP(c, r, DrawArrays)
  QZGL_WRAP(c, r, DrawArraysInstanced)
  QZGL_WRAP(c, r, DrawElements)
  QZGL_WRAP(c, r, BufferData)
  QZGL_WRAP(c, r, TexParameteri)
  QZGL_WRAP(c, r, TexImage2D)
  QZGL_WRAP(c, r, TexSubImage2D)
  QZGL_WRAP(c, r, CopyTexSubImage2D)
  QZGL_WRAP(c, r, UseProgram)
  QZGL_WRAP(c, r, BindTexture)
  QZGL_WRAP(c, r, Uniform1i)
  QZGL_WRAP(c, r, Uniform1f)
  QZGL_WRAP(c, r, Uniform2f)
}

// Requests in sD outlive the reset and carry over to the new context;
// qzgl_gl_state_cache_clear_requests is what drops them.
void qzgl_gl_state_cache_install() {
  // A new context's table: nothing the cache remembers of the previous context holds.
  qzgl_gl_context_reset();
  QZGL_WRAP(w, k, UseProgram)
  QZGL_WRAP(w, k, BindVertexArray)
  QZGL_WRAP(w, k, ActiveTexture)
  QZGL_WRAP(w, k, BindTexture)
  QZGL_WRAP(w, k, Viewport)
  QZGL_WRAP(w, k, TexParameteri)
  QZGL_WRAP(w, k, DeleteTextures)
  QZGL_WRAP(w, k, Uniform1i)
  QZGL_WRAP(w, k, Uniform1f)
  QZGL_WRAP(w, k, Uniform2f)
  QZGL_WRAP(w, k, Uniform3f)
  QZGL_WRAP(w, k, Uniform4f)
  QZGL_WRAP(w, k, LinkProgram)
  QZGL_WRAP(w, k, BindBuffer)
  QZGL_WRAP(w, k, DeleteBuffers)
  QZGL_WRAP(w, k, Enable)
  QZGL_WRAP(w, k, Disable)
  QZGL_WRAP(w, k, BlendFunc)
  QZGL_WRAP(w, k, BlendFuncSeparate)
  QZGL_WRAP(w, k, BlendColor)
  QZGL_WRAP(w, k, BlendEquation)
  QZGL_WRAP(w, k, BlendEquationSeparate)
  QZGL_WRAP(w, k, DepthFunc)
  QZGL_WRAP(w, k, CullFace)
  QZGL_WRAP(w, k, FrontFace)
  QZGL_WRAP(w, k, DepthMask)
  QZGL_WRAP(w, k, ColorMask)
  QZGL_WRAP(w, k, DrawArrays)
  QZGL_WRAP(w, k, DrawArraysInstanced)
  QZGL_WRAP(w, k, DrawElements)
  QZGL_WRAP(w, k, Clear)
  QZGL_WRAP(w, k, CopyTexSubImage2D)
  QZGL_WRAP(w, k, BlitFramebuffer)
  QZGL_WRAP(w, k, BindFramebuffer)
  QZGL_WRAP(w, k, TexImage2D)
  QZGL_WRAP(w, k, TexSubImage2D)
  sCacheOn = true;
  // The object names saved by a pass that was still open belong to the previous context, so that
  // pass must not be restored into this one.
  sPassOpen = false;
}

void errcheck_install() {
  QZGL_WRAP(x, e, DrawArrays)
  QZGL_WRAP(x, e, DrawArraysInstanced)
  QZGL_WRAP(x, e, DrawElements)
  QZGL_WRAP(x, e, Clear)
  QZGL_WRAP(x, e, CopyTexSubImage2D)
  QZGL_WRAP(x, e, BlitFramebuffer)
  QZGL_WRAP(x, e, TexImage2D)
  QZGL_WRAP(x, e, TexSubImage2D)
}
#undef QZGL_WRAP

// Forgets what was asked for without a driver call: state that was already applied stays until a
// new request differs from it.
void qzgl_gl_state_cache_clear_requests() {
  sD = kNoRequests;
  sStateSynced = false;
}

// Two equal readings mean that no draw, clear, copy, blit, framebuffer bind or texture upload went
// through the cache in between.
uint64_t qzgl_gl_write_serial() { return sWriteSerial; }

// The flag alone is not enough, since a newly loaded table holds other pointers. glEnable can
// serve as the test because the error check, which may lie on top, does not wrap it.
int qzgl_gl_state_cache_installed() { return sCacheOn && qzgl_glEnable == wEnable; }

uint32_t qzgl_gl_errors_seen() { return sErrPrinted; }

void qzgl_gl_stats_set_on() { sStatsOn = true; }

void qzgl_gl_hitch_open(const char* path) {
  // The first successful open stays in force. A failed one leaves the pointer null, so a later
  // call can try again.
  if (sHitchTrace || !path || !*path) return;
  sHitchTrace = fopen(path, "w");
  if (!sHitchTrace) {
    fprintf(stderr, "qzgl: cannot open hitch trace %s\n", qzdiag_escaped(path).c_str());
    return;
  }
  // setvbuf must come before any other operation on the stream, so the header line is written
  // after it.
  setvbuf(sHitchTrace, sHitchBuffer, _IOFBF, sizeof sHitchBuffer);
  fputs("kind,timestamp_ns,duration_ns,object,width,height\n", sHitchTrace);
}

uint64_t qzgl_gl_hitch_begin() { return sHitchTrace ? qzgl_profile_now_ns() : 0; }

// Start is the value that qzgl_gl_hitch_begin returned before the work; like most wrapped calls,
// the work leaves a row from 1 ms on.
void qzgl_gl_hitch_api(const char* kind, uint64_t start, uint32_t object, int width, int height) {
  if (!sHitchTrace) return;
  const uint64_t now = qzgl_profile_now_ns();
  if (now - start >= 1000000) hitch_row(kind, start, now - start, object, width, height);
}

// Both times are totals over the frames: a swap_ms of 300 over 60 frames prints 5.000. Zero frames
// return before the division and leave the counters running.
void qzgl_gl_stats_report(uint32_t frames, double swap_ms, double present_ms) {
  if (!sStatsOn || !frames) return;
  const double f = frames;
  fprintf(stderr,
          "qzgl stats: %u frames: per frame %.1f draws, %.1f buffer uploads (%.1f KB), %.1f tex params, %.1f tex "
          "uploads, %.1f fb copies, %.1f program switches, %.1f texture binds, %.1f uniforms; swap %.3f ms, present "
          "%.3f ms\n",
          frames, sStats.draws / f, sStats.buffer_uploads / f, sStats.bytes / f / 1024.0, sStats.tex_params / f,
          sStats.tex_uploads / f, sStats.fb_copies / f, sStats.programs / f, sStats.binds / f, sStats.uniforms / f,
          swap_ms / f, present_ms / f);
  // Pushes the buffered rows out with each report, so a run that ends abruptly loses only the rows
  // written since the last one.
  if (sHitchTrace) fflush(sHitchTrace);
  sStats = {};
}

// Returns 1 only when it opened a pass. Passes do not nest: a second begin gets 0 and leaves the
// saved copy alone, so only a caller that got 1 should end the pass.
int qzgl_gl_pass_begin() {
  if (!sCacheOn || sPassOpen) return 0;
  sPass.desired = sD;
  memcpy(sPass.viewport, sViewport, sizeof sViewport);
  sPass.viewport_set = sViewportSet;
  sPass.unit = sUnit;
  sPass.unit_set = sUnitSet;
  memcpy(sPass.tex, sTexBound, sizeof sTexBound);
  sPass.prog = sProg;
  sPass.vao = sBoundVao;
  sPassOpen = true;
  // These requests come after the copy into sPass, so that the end of the pass brings back the
  // earlier ones.
  for (GLenum cap : {GLenum(GL_BLEND), GLenum(GL_DEPTH_TEST), GLenum(GL_CULL_FACE), GLenum(GL_SCISSOR_TEST)})
    request_cap(cap, 0);
  // Stores 1 in each of the four bytes, the same value that wColorMask keeps for a true channel.
  memset(sD.color_mask, 1, sizeof sD.color_mask);
  sStateSynced = false;
  return 1;
}

void qzgl_gl_pass_end() {
  if (!sPassOpen) return;
  sPassOpen = false;
  sStateSynced = false;
  // The requests come back as a whole and reach the driver at the next sync. The bindings below
  // are restored at once through the table, so the cache's own records move along with them.
  sD = sPass.desired;
  if (sPass.viewport_set &&
      (!sViewportSet || memcmp(sPass.viewport, sViewport, sizeof sViewport) != 0))
    qzgl_glViewport(sPass.viewport[0], sPass.viewport[1], sPass.viewport[2], sPass.viewport[3]);
  for (int u = 0; u < kUnits; ++u) {
    // An unknown binding cannot be restored, and one that the pass left unchanged needs no call.
    if (sPass.tex[u] == kAllBits || sPass.tex[u] == sTexBound[u]) continue;
    // This moves the active unit, which is why the saved unit is restored only after the loop.
    qzgl_glActiveTexture(GL_TEXTURE0 + GLenum(u));
    qzgl_glBindTexture(GL_TEXTURE_2D, sPass.tex[u]);
  }
  if (sPass.unit_set) qzgl_glActiveTexture(GL_TEXTURE0 + GLenum(sPass.unit));
  // Mend: no unit chosen before the pass is the context's unit 0; a pass that chose one left it
  // active, and every later bind (the movie's planes' pass ends on unit 2) missed the sampled unit.
  else if (sUnitSet && sUnit != 0) qzgl_glActiveTexture(GL_TEXTURE0);
  // A program or vertex array that was unknown before the pass is left as it is, since there is no
  // name to go back to.
  if (sPass.prog != kAllBits && sPass.prog != sProg) qzgl_glUseProgram(sPass.prog);
  if (sPass.vao != kAllBits && sPass.vao != sBoundVao) qzgl_glBindVertexArray(sPass.vao);
}

// Returns 0 and leaves out untouched until a viewport has gone through the cache since the last
// reset.
int qzgl_gl_viewport(int32_t out[4]) {
  if (!sViewportSet) return 0;
  memcpy(out, sViewport, sizeof sViewport);
  return 1;
}

// Forgets what is known of the driver without making a GL call, so the next bind, viewport or
// uniform of each kind goes through even if it repeats the last one.
void qzgl_gl_context_reset() {
  memset(sU, 0, sizeof sU);
  for (GLuint& t : sTexBound) t = kAllBits;
  sProg = sBoundVao = sBoundArray = kAllBits;
  reset_tex_params();
  sUnit = 0;
  sUnitSet = false;
  sViewportSet = false;
  sStateSynced = false;
  reset_applied();
}

namespace {
// The applied state starts at its reset values.
struct AppliedInit {
  // Statics start as zeros, which would read as "already disabled" for each capability, and a
  // first glDisable would then be skipped as redundant.
  AppliedInit() {
    reset_applied();
    reset_tex_params();
  }
} sAppliedInit;
}  // namespace
