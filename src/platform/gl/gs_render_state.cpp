// Console render states and their GL mapping: blend from the GS ALPHA register, alpha test from
// the GS TEST flags, colour masks from the GS FRAME mask and the test's fail mode, depth, culling
// and the texture-clamp override; the "GSLOG" and "DRAWLOG" developer logs and the GS draw skip.
#include "platform/gl/gs_render_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"

namespace {

// Records the render states the game sets and turns them into GL calls when a draw asks for them.
// func_004d6b90 and SgpGsRenderStateSet only store values; the apply functions for blend, depth,
// colour mask and culling read them back and issue the GL state, and a bit per slot in
// sRenderStateHit tells a state never set from one set to zero. Colour and depth masks changed for
// a draw are undone by the matching restore functions. The logs number draws within a flip and let
// a developer leave chosen ones out.
constexpr uint32_t kSlots = 29;
uint32_t sRenderState[kSlots];
uint32_t sRenderStateHit = 0;

uint32_t sGsDither = 0;
// The starting value 0x44 reads as A 0, B 1, C 0, D 1: ordinary source-alpha blending.
uint32_t sGsAlpha1 = 0x44;
uint32_t sGsTest1 = 0;
const float* sGsFarFog = nullptr;
uint32_t sGsFarFogAddress = 0;
uint32_t sGsMaxMip = 0;

uint32_t sFrameMask = 0;
uint8_t sColorMaskSet = 0;
uint32_t sClampOverride = 0;
uint64_t sClampValue = 0;
uint8_t sGsBlendWarned = 0;

// GS TEST keys (ATE, ATST and AFAIL bits).
constexpr uint32_t kTestAte = 0x0001;
constexpr uint32_t kTestKeyMask = 0x300F;  // ATE, ATST, AFAIL
// ATST 0 never passes, so AFAIL alone decides what is written: 2 leaves depth only, 3 leaves
// colour without alpha.
constexpr uint32_t kTestNeverDepthOnly = 0x2001;
constexpr uint32_t kTestNeverRgbOnly = 0x3001;

bool written(uint32_t n) { return n < kSlots && (sRenderStateHit >> n) & 1; }

// Raster record fields read by the draw log.
constexpr uint32_t kRasterWidth = 12, kRasterHeight = 16, kRasterDepth = 20, kRasterType = 32, kRasterFormat = 35;

uint32_t guest_word(uint32_t a) {
  uint32_t v = 0;
  if (const void* p = qz_g2h(a)) memcpy(&v, p, 4);
  return v;
}

uint8_t guest_byte(uint32_t a) {
  const uint8_t* p = static_cast<const uint8_t*>(qz_g2h(a));
  return p ? *p : 0;
}

// A number in the log switches' forms: "0x" hexadecimal, a leading 0 octal, else decimal.
bool parse_number(const char*& p, unsigned long& out) {
  char* end = nullptr;
  out = strtoul(p, &end, 0);
  if (end == p) return false;
  p = end;
  return true;
}

}  // namespace

// ---- Game-facing ----

int func_004d6b90(int32_t index, uint32_t value) {
  if (uint32_t(index) >= kSlots) return 0;
  sRenderState[index] = value;
  sRenderStateHit |= 1u << index;
  return 1;
}
QZ_NATIVE(0x4D6B90, func_004d6b90, "iii");

int SgpGsRenderStateSet(int32_t state, uint32_t value) {
  switch (state) {
    case 1: sGsDither = value; return 1;
    case 2: sGsAlpha1 = value; return 1;
    case 3: sGsTest1 = value & 0xFFFF; return 1;
    case 4:
      if (!value) return 0;
      sGsFarFogAddress = value;
      // The address is resolved once here; qzgl_sky_far_fog and the getter then read the float
      // through this pointer afresh on each call.
      sGsFarFog = static_cast<const float*>(qz_g2h(value));
      return 1;
    case 5: {
      if (!value) return 0;
      // The value is the address of a count, not the count itself; one outside 1 to 7 is refused
      // and the old count stays.
      const uint32_t n = guest_word(value);
      if (n < 1 || n > 7) return 0;
      sGsMaxMip = n;
      return 1;
    }
    default: return 0;
  }
}

// Not a mirror of the setter for states 4 and 5: those take addresses, while this hands back the
// float's raw bits and the count itself.
int SgpGsRenderStateGet(int32_t state, uint32_t* out) {
  if (!out) return 0;
  switch (state) {
    case 1: *out = sGsDither; return 1;
    case 2: *out = sGsAlpha1; return 1;
    case 3: *out = sGsTest1; return 1;
    case 4: {
      uint32_t bits = 0;
      if (sGsFarFog) memcpy(&bits, sGsFarFog, 4);
      *out = bits;
      return 1;
    }
    case 5: *out = sGsMaxMip; return 1;
    default: return 0;
  }
}

int func_004d81b0(int32_t state, uint32_t* out) { return SgpGsRenderStateGet(state, out); }
QZ_NATIVE(0x4D81B0, func_004d81b0, "iip");

// ---- Recorded engine render states ----

uint32_t qzgl_render_state(uint32_t n) { return n < kSlots ? sRenderState[n] : 0; }
uint32_t qzgl_render_state_or(uint32_t n, uint32_t fallback) { return written(n) ? sRenderState[n] : fallback; }
uint32_t qzgl_render_state_written() { return sRenderStateHit; }
void qzgl_render_state_restore(uint32_t n, uint32_t value, uint32_t saved_mask) {
  if (n >= kSlots) return;
  sRenderState[n] = value;
  // Puts back the written bit with the value: a slot unwritten at the time of the save reads as
  // unwritten again, so qzgl_render_state_or gives its fallback once more.
  sRenderStateHit = (sRenderStateHit & ~(1u << n)) | (saved_mask & (1u << n));
}

// ---- GS states ----

uint32_t qzgl_sky_alpha_raw() { return sGsAlpha1; }
uint32_t qzgl_sky_test_raw() { return sGsTest1; }
int qzgl_sky_alpha_uses_source() { return ((sGsAlpha1 >> 4) & 3) == 0; }

// Returns the ATST number as the comparison, 0 for no test, and 8 for never because 0 is taken. An
// odd AFAIL still writes colour on failure, so such fragments must not be discarded and
// qzgl_gs_alpha_color_fail reports them instead. Flags 0x80B have ATE 1, ATST 5 and AFAIL 0,
// giving 5 (greater or equal) against a reference of 0x80.
int qzgl_gs_test_func(uint32_t flags) {
  const uint32_t ate = flags & 1, atst = (flags >> 1) & 7, afail = (flags >> 12) & 3;
  if (!ate || (afail & 1) || atst == 1) return 0;
  if (atst == 0) return afail == 0 ? 8 : 0;
  return int(atst);
}
float qzgl_gs_test_ref(uint32_t flags) { return float((flags >> 4) & 0xFF); }
int qzgl_sky_alpha_func() { return qzgl_gs_test_func(sGsTest1); }
float qzgl_sky_alpha_ref() { return qzgl_gs_test_ref(sGsTest1); }

// Covers the AFAIL values qzgl_gs_test_func turns away: 1, colour only, and 3, colour without
// alpha. Flags 0x380B return 3 with function 5 and reference 128; on a 0 return the outputs are
// left untouched.
int qzgl_gs_alpha_color_fail(uint32_t flags, int* out_func, float* out_ref) {
  const uint32_t ate = flags & 1, atst = (flags >> 1) & 7, afail = (flags >> 12) & 3;
  if (!ate || afail == 0 || afail == 2 || atst == 1) return 0;
  if (out_func) *out_func = atst == 0 ? 8 : int(atst);
  if (out_ref) *out_ref = qzgl_gs_test_ref(flags);
  return int(afail);
}

// Bit 14 turns the destination alpha test on and bit 15 picks the wanted alpha bit, so 1 means
// pass where it is clear and 2 where it is set.
int qzgl_sky_date() {
  if (!(sGsTest1 & 0x4000)) return 0;
  return (sGsTest1 & 0x8000) ? 2 : 1;
}

float qzgl_sky_far_fog(float depth) {
  if (!sGsFarFog) return 0;
  const float v = *sGsFarFog;
  return (depth < v && v < 1e30f) ? v : 0;
}

// ---- Mapping to GL ----

void qzgl_gs_alpha_apply(uint64_t alpha) {
  const uint32_t sel = uint32_t(alpha & 0xFF);
  if (sel == 0) {
    qzgl_glDisable(GL_BLEND);
    return;
  }
  const uint32_t a = sel & 3, b = (sel >> 2) & 3, c = (sel >> 4) & 3, d = (sel >> 6) & 3;
  const uint32_t fix = uint32_t((alpha >> 32) & 0xFF);
  const GLenum cf = c == 0 ? GL_SRC_ALPHA : c == 1 ? GL_DST_ALPHA : GL_CONSTANT_ALPHA;
  const GLenum cc = c == 0 ? GL_ONE_MINUS_SRC_ALPHA : c == 1 ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_CONSTANT_ALPHA;
  GLenum eq = GL_FUNC_ADD, src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
  if (a == 0 && b == 1 && d == 1) {
    src = cf;
    dst = cc;
  } else if (a == 0 && b == 2 && d == 1) {
    src = cf;
    dst = GL_ONE;
  } else if (a == 2 && b == 0 && d == 1) {
    // Cd - Cs x C, as with 0x42: GL's reverse subtract takes the source term from the destination
    // term.
    eq = GL_FUNC_REVERSE_SUBTRACT;
    src = cf;
    dst = GL_ONE;
  } else if (a == 0 && b == 2 && d == 2) {
    src = cf;
    dst = GL_ZERO;
  } else if (a == 2 && b == 2 && d == 1) {
    src = GL_ZERO;
    dst = GL_ONE;
  } else if (a == 0 && b == 1 && c == 2 && d == 0 && fix == 0) {
    // Added row: (Cs - Cd) x FIX 0 + Cs = Cs, a plain copy of the source (the crossfade's capture, 0x2024).
    src = GL_ONE;
    dst = GL_ZERO;
  } else if (a == 2 && b == 1 && d == 0) {
    // Added row: (0 - Cd) x C + Cs = Cs - C x Cd (0x06, the field filter's mode 3, with C = As).
    eq = GL_FUNC_SUBTRACT;
    src = GL_ONE;
    dst = cf;
  } else if (!sGsBlendWarned) {
    sGsBlendWarned = 1;
    fprintf(stderr, "qzgl: GS ALPHA 0x%02x has no GL blend mapping; using source-alpha blend\n", sel);
  }
  qzgl_glEnable(GL_BLEND);
  // The alpha equation stays additive: the console's blend never touches the written alpha, so a
  // subtractive colour blend must still write the source alpha (GL_ONE, GL_ZERO below).
  qzgl_glBlendEquationSeparate(eq, GL_FUNC_ADD);
  // A FIX above 0x80 is a factor above 1 on the console; GL clamps the constant, so such blends
  // come out darker than the console's.
  qzgl_glBlendColor(0, 0, 0, float(fix) / 128.0f);
  qzgl_glBlendFuncSeparate(src, dst, GL_ONE, GL_ZERO);
}

void qzgl_sky_apply_blend() {
  // The 32-bit state packs FIX in its top byte, where the register has it at bits 32 to 39.
  // 0x80000068 becomes selector 0x68 with FIX 0x80, a constant of 1.0, so source and destination
  // are added.
  qzgl_gs_alpha_apply(uint64_t(sGsAlpha1 & 0xFF) | (uint64_t(sGsAlpha1 >> 24) << 32));
}

void qzgl_depth_apply_values(int test, int write) {
  if (test) {
    qzgl_glEnable(GL_DEPTH_TEST);
    qzgl_glDepthFunc(GL_LEQUAL);
    qzgl_glDepthMask(write ? GL_TRUE : GL_FALSE);
  } else if (write) {
    // GL writes no depth while the depth test is disabled, so writing without testing needs the
    // test on with a comparison that passes everything.
    qzgl_glEnable(GL_DEPTH_TEST);
    qzgl_glDepthFunc(GL_ALWAYS);
    qzgl_glDepthMask(GL_TRUE);
  } else {
    qzgl_glDisable(GL_DEPTH_TEST);
    qzgl_glDepthMask(GL_FALSE);
  }
}

void qzgl_depth_apply() {
  // An unwritten slot 6 means the test is on; an unwritten slot 8 means no writing.
  const int test = !written(6) || sRenderState[6] != 0;
  const int write = written(8) && sRenderState[8] != 0;
  qzgl_depth_apply_values(test, write);
}

// The open depth mask matters beyond draws, since glClear leaves depth alone while it is closed.
// Whether the test is enabled is not changed here.
void qzgl_depth_restore() {
  qzgl_glDepthMask(GL_TRUE);
  qzgl_glDepthFunc(GL_LEQUAL);
}

void qzgl_frame_mask_set(uint32_t mask) { sFrameMask = mask; }
uint32_t qzgl_frame_mask_get() { return sFrameMask; }

void qzgl_frame_mask_apply() {
  const uint32_t t = sGsTest1 & kTestKeyMask;
  if (t == kTestNeverDepthOnly) {
    qzgl_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    sColorMaskSet = 1;
    return;
  }
  const bool rgb_only = t == kTestNeverRgbOnly;
  // Nothing is masked, so GL is left as it is; a mask from an earlier draw stays until
  // qzgl_frame_mask_restore.
  if (!rgb_only && sFrameMask == 0) return;
  // GL masks whole channels, so one is closed only when all eight of its mask bits are set:
  // 0x00FFFFFF closes red, green and blue, while 0x00000080 closes nothing.
  qzgl_glColorMask((sFrameMask & 0xFF) != 0xFF, ((sFrameMask >> 8) & 0xFF) != 0xFF,
                   ((sFrameMask >> 16) & 0xFF) != 0xFF, ((sFrameMask >> 24) & 0xFF) != 0xFF && !rgb_only);
  sColorMaskSet = 1;
}

void qzgl_frame_mask_rgb_only() {
  qzgl_glColorMask((sFrameMask & 0xFF) != 0xFF, ((sFrameMask >> 8) & 0xFF) != 0xFF,
                   ((sFrameMask >> 16) & 0xFF) != 0xFF, GL_FALSE);
  sColorMaskSet = 1;
}

void qzgl_frame_mask_restore() {
  if (!sColorMaskSet) return;
  qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  sColorMaskSet = 0;
}

int qzgl_color_mask_full() { return sColorMaskSet ? 0 : 1; }

void qzgl_gs_clamp_set(uint64_t clamp) {
  sClampOverride = 1;
  sClampValue = clamp;
}
void qzgl_gs_clamp_clear() { sClampOverride = 0; }
// The low two bits are the U mode and the next two the V mode: 0x4 gives U 0 and V 1. A return of
// 0 tells the caller that no override is active.
int qzgl_gs_clamp_get(int* out_u, int* out_v) {
  if (!sClampOverride) return 0;
  if (out_u) *out_u = int(sClampValue & 3);
  if (out_v) *out_v = int((sClampValue >> 2) & 3);
  return 1;
}

void qzgl_cull_apply() {
  const uint32_t mode = written(20) ? sRenderState[20] : 0;
  if (mode == 2 || mode == 3) {
    qzgl_glEnable(GL_CULL_FACE);
    qzgl_glFrontFace(GL_CCW);
    qzgl_glCullFace(mode == 2 ? GL_BACK : GL_FRONT);
  } else {
    qzgl_glDisable(GL_CULL_FACE);
  }
}

// Copies recorded state only: no GL call is made, and the dither, far fog, mip and sColorMaskSet
// values are not part of the snapshot.
void qzgl_state_save(QzglStateSnapshot* s) {
  memcpy(s->slots, sRenderState, sizeof sRenderState);
  s->written = sRenderStateHit;
  s->alpha1 = sGsAlpha1;
  s->test1 = sGsTest1;
  s->frame_mask = sFrameMask;
  s->clamp_override = sClampOverride;
  s->clamp_value = sClampValue;
}

void qzgl_state_restore(const QzglStateSnapshot* s) {
  memcpy(sRenderState, s->slots, sizeof sRenderState);
  sRenderStateHit = s->written;
  sGsAlpha1 = s->alpha1;
  sGsTest1 = s->test1;
  sFrameMask = s->frame_mask;
  sClampOverride = s->clamp_override;
  sClampValue = s->clamp_value;
}

// ---- Developer logs and skips ----

namespace {

struct GsLog {
  bool read = false;
  bool on = false;
  unsigned long first = 0, last = 0;
  int ranges = 0;
  unsigned long skip[64][2];
  uint32_t flip = 0xFFFFFFFFu;
  uint32_t index = 0;  // sLogIndex: the next draw's number within the flip
  uint32_t current = 0;
};
GsLog sGs;

void gs_read() {
  if (sGs.read) return;
  sGs.read = true;
  if (const char* v = getenv("QZPC_GS_LOG")) {
    const char* p = v;
    // "120,125" logs flips 120 to 125; a lone number logs one flip, and a bad second number falls
    // back to the first.
    if (parse_number(p, sGs.first)) {
      sGs.on = true;
      sGs.last = sGs.first;
      if (*p == ',') {
        ++p;
        if (!parse_number(p, sGs.last)) sGs.last = sGs.first;
      }
    }
  }
  if (const char* v = getenv("QZPC_GS_SKIP")) {
    const char* p = v;
    // "3-5,9" gives the ranges 3 to 5 and 9 to 9; reading stops at the first text that does not
    // fit, keeping the ranges found so far.
    while (*p && sGs.ranges < 64) {
      unsigned long a = 0, b = 0;
      if (!parse_number(p, a)) break;
      b = a;
      if (*p == '-') {
        ++p;
        if (!parse_number(p, b)) b = a;
      }
      sGs.skip[sGs.ranges][0] = a;
      sGs.skip[sGs.ranges][1] = b;
      ++sGs.ranges;
      if (*p != ',') break;
      ++p;
    }
  }
}

struct DrawLog {
  bool read = false;
  long first = -1, last = -1;
  long upto = -1, skip = -1;
  uint32_t flip = 0xFFFFFFFFu;
  unsigned long number = 0;
};
DrawLog sDl;

}  // namespace

// Asking has a side effect: a call in a logged flip takes the next draw number, so it must be made
// once per draw and before qzgl_gs_skip, which judges that number.
int qzgl_gs_log_on() {
  gs_read();
  if (!sGs.on) return 0;
  const uint32_t f = qzpc_flip_count();
  if (f < sGs.first || f > sGs.last) return 0;
  if (f != sGs.flip) {
    sGs.flip = f;
    sGs.index = 0;
  }
  sGs.current = sGs.index++;
  return 1;
}

int qzgl_gs_skip() {
  gs_read();
  if (!sGs.on || sGs.ranges == 0) return 0;
  const uint32_t f = qzpc_flip_count();
  // The flip comparison refuses a number left over from an earlier flip.
  if (f < sGs.first || f > sGs.last || sGs.flip != f) return 0;
  for (int i = 0; i < sGs.ranges; ++i)
    if (sGs.current >= sGs.skip[i][0] && sGs.current <= sGs.skip[i][1]) return 1;
  return 0;
}

void qzgl_gs_log_draw(const char* name, uint32_t mode, int32_t count, const float* box, uint32_t z,
                      const float* rgba, uint32_t raster, uint64_t alpha, uint32_t test, uint32_t zt, uint32_t zw) {
  const float nobox[4] = {-10000, -10000, -10000, -10000};
  const float nocol[4] = {0, 0, 0, 0};
  if (!box) box = nobox;
  if (!rgba) rgba = nocol;
  fprintf(stderr,
          "GSLOG %u %s mode %u n %d box %.0f %.0f %.0f %.0f z %u rgba %.0f,%.0f,%.0f,%.0f tex %08x%s alpha %llx test "
          "%x zt %u zw %u fbmsk %08x cull %u rwfog %u fogcol %06x\n",
          qzpc_flip_count(), name, mode, count, box[0], box[1], box[2], box[3], z, rgba[0], rgba[1], rgba[2], rgba[3],
          raster, raster && qzgl_raster_is_frame(raster) ? " FRAME" : "", static_cast<unsigned long long>(alpha), test,
          zt, zw, sFrameMask, qzgl_render_state_or(20, 1), qzgl_render_state_or(14, 0), sRenderState[15] & 0xFFFFFF);
}

void drawlog_parse() {
  if (sDl.read) return;
  sDl.read = true;
  if (const char* v = getenv("QZPC_DRAW_LOG")) {
    if (strcmp(v, "all") == 0) {
      sDl.first = 0;
      sDl.last = 0x7FFFFFFF;
    } else {
      char* end = nullptr;
      const long n = strtol(v, &end, 10);
      // Text that is no number leaves first at -1, which keeps the log off; "12-20" sets both
      // ends.
      if (end != v) {
        sDl.first = sDl.last = n;
        if (*end == '-') {
          const char* m = end + 1;
          const long l = strtol(m, &end, 10);
          if (end != m) sDl.last = l;
        }
      }
    }
  }
  if (const char* v = getenv("QZPC_DRAW_UPTO")) sDl.upto = strtol(v, nullptr, 10);
  if (const char* v = getenv("QZPC_DRAW_SKIP")) sDl.skip = strtol(v, nullptr, 10);
}

int qzgl_drawlog_wanted() {
  drawlog_parse();
  const long f = long(qzpc_flip_count());
  return sDl.first >= 0 && f >= sDl.first && f <= sDl.last && qzgl_gl_draw_enabled();
}

void qzgl_drawlog_frame() { sDl.number = 0; }

int qzgl_drawlog(const char* name, int32_t primitive, int32_t count, const float* box, const float* rgba,
                 const char* note) {
  // Outside the logged flips the draw goes ahead, so the skip and upto limits act only within
  // them.
  if (!qzgl_drawlog_wanted()) return 1;
  const uint32_t flip = qzpc_flip_count();
  if (flip != sDl.flip) {
    sDl.flip = flip;
    sDl.number = 0;
  }
  const unsigned long number = sDl.number++;
  char boxText[64] = "";
  if (box) snprintf(boxText, sizeof boxText, "(%4.0f,%4.0f)-(%4.0f,%4.0f)", box[0], box[1], box[2], box[3]);
  char colour[16] = "";
  if (rgba)
    snprintf(colour, sizeof colour, "%02x%02x%02x%02x", unsigned(lroundf(rgba[0])) & 0xFF,
             unsigned(lroundf(rgba[1])) & 0xFF, unsigned(lroundf(rgba[2])) & 0xFF, unsigned(lroundf(rgba[3])) & 0xFF);
  char tex[96] = "untextured";
  if (written(1) && sRenderState[1]) {
    const uint32_t r = sRenderState[1];
    snprintf(tex, sizeof tex, "tex %08x %dx%d d%d type%d fmt%02x%s", r, int32_t(guest_word(r + kRasterWidth)),
             int32_t(guest_word(r + kRasterHeight)), int32_t(guest_word(r + kRasterDepth)),
             guest_byte(r + kRasterType) & 0xF, guest_byte(r + kRasterFormat), qzgl_raster_is_frame(r) ? " FRAME" : "");
  }
  const uint32_t a = sGsAlpha1;
  fprintf(stderr,
          "DRAWLOG flip %u #%lu %-6s prim %d x%-4d %s rgba %s | %s | alpha %u%u%u%u fix %02x %s | test %04x | z%c%c | "
          "fbmsk %08x | fog %u\n",
          flip, number, name, primitive, count, boxText, colour, tex, a & 3, (a >> 2) & 3, (a >> 4) & 3, (a >> 6) & 3,
          a >> 24, (written(12) && sRenderState[12]) ? "ABE" : "opaque", sGsTest1,
          (written(6) && sRenderState[6] == 0) ? '-' : 'T', (written(8) && sRenderState[8] == 0) ? '-' : 'W',
          sFrameMask, qzgl_render_state_or(14, 0));
  if (note) fprintf(stderr, "        %s\n", note);
  // Numbers start at 0: a skip of 7 drops the eighth draw, and an upto of 7 keeps 0 to 6. The log
  // line is printed either way.
  if (sDl.skip >= 0 && long(number) == sDl.skip) return 0;
  if (sDl.upto >= 0 && long(number) >= sDl.upto) return 0;
  return 1;
}
