// The screen quad builders, the projected billboard's two-pass draw and the random quad slot.
#include "Graphics/Effect/eff_screen_quad.h"

#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "platform/runtime/trap.h"

namespace {

constexpr float kScreenW = 640.0f, kScreenH = 448.0f;
constexpr float kBillboardSpan = 7.0f;  // display-raster units
constexpr int32_t kTriangleList = 3;

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
// Clearing bit 31 drops the sign without a float operation: -2.0 is 0xC0000000 and becomes
// 0x40000000, which is 2.0.
float fabs_bits(float f) { return qzpc_ee_float(qzpc_ee_bits(f) & 0x7FFFFFFFu); }
float guest_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }

// Zero means no override, and mdlEffectBuildOffsetQuad then asks effOffsetQuadAngleFactorWord
// instead.
GuestAddress sAngleFactorWord = 0;

float display_w() { return guest_f32(kEffDisplayRaster + 4); }
float display_h() { return guest_f32(kEffDisplayRaster + 8); }

// z, q and the colour of all four vertices.
void fill_common(const uint8_t* rgba, SgIm2DVertex* v) {
  const float z = kwln::near_screen_z();
  float q = 0.0f;  // Departure: without a main camera there is no near plane; q stays 0.
  if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
    float near_clip;
    std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
    // The reciprocal of the near clip distance goes to all four vertices, so a near plane of 0.5
    // gives 2.
    q = fdiv(1.0f, near_clip);
  }
  for (int i = 0; i < 4; ++i) {
    v[i].z = z;
    v[i].recipZ = q;
    v[i].r = float(rgba[0]);
    v[i].g = float(rgba[1]);
    v[i].b = float(rgba[2]);
    v[i].a = float(rgba[3]);
  }
}

// Corners in quad order: (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void set_corners(SgIm2DVertex* v, float x0, float y0, float x1, float y1) {
  // set_uvs walks the corners in this same order, so a change here must be made there too or the
  // texture lands on the wrong corners.
  const float xy[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  for (int i = 0; i < 4; ++i) v[i].x = xy[i][0], v[i].y = xy[i][1];
}

void set_uvs(SgIm2DVertex* v, float uL, float vT, float uR, float vB) {
  const float uv[4][2] = {{uL, vT}, {uL, vB}, {uR, vB}, {uR, vT}};
  for (int i = 0; i < 4; ++i) v[i].u = uv[i][0], v[i].v = uv[i][1];
}

}  // namespace

void mdlEffectBuildRectQuad(const EffScreenQuadDesc* d, SgIm2DVertex* v) {
  fill_common(d->rgba, v);
  set_corners(v, d->x0, d->y0, d->x1, d->y1);
  set_uvs(v, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Leaves u and v as they were, unlike mdlEffectBuildRectQuad, so a caller that draws with a
// texture must fill them itself.
void mdlEffectBuildDirectRectQuad(const EffDirectRectDesc* d, SgIm2DVertex* v) {
  fill_common(d->rgba, v);
  set_corners(v, d->x0, d->y0, d->x1, d->y1);
}

void mdlEffectBuildOffsetQuad(const EffScreenQuadDesc* d, SgIm2DVertex* v) {
  fill_common(d->rgba, v);
  const GuestAddress factor = sAngleFactorWord ? sAngleFactorWord : effOffsetQuadAngleFactorWord();
  float ox = 0.0f, oy = 0.0f;  // no shift without the factor
  if (factor) {
    const float theta = d->angle * guest_f32(factor);
    ox = func_0052e878(theta) * d->zoom, oy = func_0052e6d8(theta) * d->zoom;
  }
  // The rectangle stays put on the screen and only the sampled window moves. With a raster 640
  // wide, x0 = 160 and ox = 32, the left edge samples u = 192 / 640 = 0.3.
  set_corners(v, d->x0, d->y0, d->x1, d->y1);
  const float w = display_w(), h = display_h();
  set_uvs(v, fdiv(fadd(d->x0, ox), w), fdiv(fadd(d->y0, oy), h), fdiv(fadd(d->x1, ox), w),
          fdiv(fadd(d->y1, oy), h));
}

// Departure: the factor's place in the executable's data is not known; no word.
GuestAddress effOffsetQuadAngleFactorWord() {
  qzpc_unknown_place("the offset window's angle factor (effOffsetQuadAngleFactorWord)",
                     "none, the offset window does not shift");
  return kEffOffsetQuadAngleFactorWordDefault;
}

void effOffsetQuadUseAngleFactorWord(GuestAddress word) { sAngleFactorWord = word; }

int32_t mdlEffectProjectBillboardQuad(const EffScreenQuadDesc* d, SgIm2DVertex* v) {
  // Only a rectangle wholly outside is refused. One that just touches an edge, such as x1 = 0 or
  // x0 = 640, goes on.
  if (d->x0 > kScreenW || d->y0 > kScreenH || d->x1 < 0.0f || d->y1 < 0.0f) return 0;
  fill_common(d->rgba, v);
  const float W = display_w(), H = display_h(), s = d->zoom;
  const float a = fdiv(d->cx, W), b = fdiv(d->cy, H);
  // The edges become offsets from the centre in raster fractions, scaled by zoom. With W = 640, cx
  // = 320, x0 = 160, x1 = 480 and zoom 2, a is 0.5 and the offsets are -0.5 and 0.5, so u runs
  // from 0 to 1. A larger zoom thus samples more of the raster and makes the picture smaller.
  const float du0 = fsub(fdiv(d->x0, W), a) * s, du1 = fsub(fdiv(d->x1, W), a) * s;
  const float dv0 = fsub(fdiv(d->y0, H), b) * s, dv1 = fsub(fdiv(d->y1, H), b) * s;
  const float w = fabs_bits(fsub(du0, du1)), h = fabs_bits(fsub(dv0, dv1));
  // Written as a negated test so that a NaN span is refused too. A zoom of 0 gives a span of 0 and
  // ends here, with z, recipZ and the colour already written but no corners or texture
  // coordinates.
  if (!(0.0f < w && w < kBillboardSpan && 0.0f < h && h < kBillboardSpan)) return 0;
  set_corners(v, d->x0, d->y0, d->x1, d->y1);
  const float pairs[4][2] = {{du0, dv0}, {du0, dv1}, {du1, dv1}, {du1, dv0}};
  if (d->angle == 0.0f) {
    for (int i = 0; i < 4; ++i) v[i].u = fadd(a, pairs[i][0]), v[i].v = fadd(b, pairs[i][1]);
  } else {
    // Rotates each offset about (a, b), with c in the cosine's place and n in the sine's. This
    // happens after the division by W and H, so the turn is in raster fractions, not pixels. With
    // c = 0 and n = 1, (-0.5, -0.5) turns to (0.5, -0.5).
    const float c = func_0052e6d8(d->angle), n = func_0052e878(d->angle);
    for (int i = 0; i < 4; ++i) {
      const float du = pairs[i][0], dv = pairs[i][1];
      v[i].u = fadd(a, fsub(du * c, dv * n));
      v[i].v = fadd(b, fadd(du * n, dv * c));
    }
  }
  return 1;
}

void effScreenQuadDraw(SgIm2DVertex* v) {
  kwln::im2d_render_indexed_primitive(kTriangleList, v, 4, qz_guest_ptr<uint16_t>(kEffQuadIndices), 6);
}

// Draws the rectangle first with the holder's raster, then again with a window of the display
// raster. The second pass is dropped when mdlEffectProjectBillboardQuad refuses the quad, but the
// first has been drawn by then.
void mdlEffectDrawProjectedBillboard(const EffScreenQuadDesc* desc, const GuestAddress* holder) {
  // Mended: the vertices lie in guest memory; the renderer refused host static arrays.
  static GuestAddress block = 0;
  // One block holds both quads, four vertices each, and its address is kept between calls. Without
  // a block the function leaves before it touches any render state.
  SgIm2DVertex* first = kwln::im2d_vertex_block(&block, 8);
  if (!first) return;
  SgIm2DVertex* second = first + 4;
  std::memset(first, 0, 8 * sizeof(SgIm2DVertex));
  uint32_t saved = 0;
  // Must be read before the first pass overwrites state 2: the second pass builds its value from
  // it and the last line puts it back.
  SgpGsRenderStateGet(2, &saved);
  kwln::set_render_state(1, holder[0]);
  mdlEffectEmitMaskedTagPair();
  effMiscGsStateSet(2, 0x44);
  effMiscGsStateSet(3, 0x31001);
  mdlEffectBuildRectQuad(desc, first);
  effScreenQuadDraw(first);
  qzgl_mdleffect_frame_mask(0);
  // Adds bit 0x10 to the caller's value rather than to the first pass's 0x44.
  effMiscGsStateSet(2, saved | 0x10);
  if (mdlEffectProjectBillboardQuad(desc, second)) {
    kwln::set_render_state(1, qz_guest_read32(kEffDisplayRaster));
    effMiscGsStateSet(3, 0x31001);
    mdlEffectEmitValuePacket(kEffDisplayRegionClamp);
    effScreenQuadDraw(second);
    mdlEffectEmitSlotPacket();
  }
  effMiscGsStateSet(2, saved);
}

// Fills the slot from the parameter block but leaves own and the quad's zoom untouched, so they
// keep what the slot held before.
void mdlEffectInitRandomQuad(GuestAddress params, EffRandomQuadSlot* slot) {
  // Departure: a maximum delay of 0 or less (-1 would make the divisor 0) gives delay 0; the value
  // is still drawn, so the generator's sequence is the same.
  const int32_t max_delay = int32_t(qz_guest_read32(params + 4));
  slot->delay = int32_t(effMiscRandRange(nullptr, max_delay > 0 ? uint32_t(max_delay) + 1 : 0));
  slot->phase = guest_f32(kEffSlotStartPhase);
  EffScreenQuadDesc& q = slot->quad;
  const uint32_t colour = qz_guest_read32(params + 12);
  std::memcpy(q.rgba, &colour, 4);
  q.unread = qz_guest_read32(params + 16);
  q.angle = guest_f32(params + 20);
  const float spread = guest_f32(params + 36);
  // The order of the draws is fixed: delay, then x, then y. Swapping them would give other
  // positions for the same generator state.
  const float r = effMiscRandFloat(nullptr);
  const float r2 = effMiscRandFloat(nullptr);
  // Maps a draw from 0 to 1 onto -1 to 1 and scales it by the spread. A base of 320, a spread of
  // 40 and a draw of 0.75 give 340.
  q.cx = fadd(guest_f32(params + 28), fsub(2.0f * r, 1.0f) * spread);
  q.cy = fadd(guest_f32(params + 32), fsub(2.0f * r2, 1.0f) * spread);
  // The size is stored as an integer and serves both axes, so the quad is square. A size of 64
  // around cx = 340 gives x0 = 308 and x1 = 372.
  const float half = float(int32_t(qz_guest_read32(params + 40))) * 0.5f;
  q.x0 = fsub(q.cx, half);
  q.y0 = fsub(q.cy, half);
  q.x1 = fadd(q.cx, half);
  q.y1 = fadd(q.cy, half);
}
