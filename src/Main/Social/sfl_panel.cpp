// Card game info panel (see sfl_panel.h): showing the panels, the per-frame timer and camera glide,
// the animation steps and the draw.
#include "Main/Social/sfl_panel.h"

#include "Kernel/accessors.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_raster.h"

namespace {

// Runs one timed panel at a time, either the card count or a revealed card's result, on a work
// record that the caller supplies and sflPanelInit binds. A show function picks textures, sets the
// mode, rewinds the timer and poses frame 0. After that sflPanelUpdate advances the timer and
// recomputes the quads from it, and sflPanelDraw submits them without changing the record. Init
// must come first, then func_0023d7f0 to open the panel, then a show function. Cards, camera,
// rasters, quads, renderer and sound are reached through the replaceable table sCalls.
constexpr const char* kSource = "Main/Social/sfl_panel";
constexpr int kBoundLine = 127, kOpenLine = 156, kCloseLine = 163, kUpdateLine = 178, kDrawLine = 667,
              kNoStackLine = 765, kManyStacksLine = 766, kSwirl0LowLine = 439, kSwirl0HighLine = 443,
              kSwirl1LowLine = 472, kSwirl1HighLine = 475;
constexpr uint32_t kRsTextureRaster = 1, kRsZTest = 6, kRsZWrite = 8, kRsFilter = 9, kRsCull = 20;
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendAlpha = 0x44, kBlendAdd = 0x48, kTestAlpha = 0x717FB, kTestNever = 0x71801;
constexpr int32_t kCountFrames = 50, kResultFrames = 30;

// CombineReplace overwrites the frame's transform instead of adding to it, so callers pass an
// absolute z and repeated calls do not accumulate.
void camera_z(float z) {
  auto* camera = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (!camera || !camera->frame) return;  // Mend: no camera frame to move.
  const SgV3d t{0.0f, 0.0f, z};
  qzsg_SgFrameTranslate(qz_guest_ptr<SgFrame>(camera->frame), &t, CombineReplace);
}
void state(uint32_t s, uint32_t v) { kwln::set_render_state(s, v); }
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) { kwln::im2d_render_triangle(v, n, a, b, c); }

const SflPanelCalls kOwn = {sflCardGetRootCount, camera_z, sflResGetBaseRaster, sflResGetBaseSecondaryRaster,
                            sflResGetEffectRaster, func_0021eb80, bpTexSetQuadCorners, func_0021e170,
                            bpTexSetQuadColor, SgpGsRenderStateSet, state, triangle, sdkSndStartStream};
const SflPanelCalls* sCalls = &kOwn;

// Guest address of the bound record, zero while nothing is bound. The record belongs to the
// caller; nothing here allocates or frees it.
GuestAddress sWork = 0;

// Reports an unbound panel and then returns null, so callers that use the record must still test
// the result.
SflPanelWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<SflPanelWork>(sWork);
}

// Sums, differences and quotients go through the EE float helpers, whose arithmetic need not match
// the host's IEEE results. Replacing them with plain operators could shift positions and alphas
// slightly.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float word_f(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float table_f(GuestAddress t, int k) { return word_f(t + 4 * static_cast<uint32_t>(k)); }
int32_t table_i(GuestAddress t, int k) { return static_cast<int32_t>(qz_guest_read32(t + 4 * static_cast<uint32_t>(k))); }
float lerp(float a, float b, float u) { return add(a, sub(b, a) * u); }

// Colour stays at full white, so only the texture's opacity changes. Alpha is expected within 0 to
// 1, since the scaled value is narrowed to one byte.
void set_alpha(BpQuad* quad, float alpha) {
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(alpha * 255.0f))};
  sCalls->quad_color(quad, rgba);
}
// The pixel rectangle (x, y, w, h) of a raster as the quad's texture rectangle; the whole raster
// with w = 0.
void set_texture(BpQuad* quad, SgRaster* r, int32_t x, int32_t y, int32_t w, int32_t h) {
  // This test comes before the raster check, so a null raster is valid when w is 0; the swirls and
  // the count picture rely on that.
  if (w == 0) {
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    sCalls->quad_uv(quad, full);
    return;
  }
  if (!r || r->width <= 0 || r->height <= 0) return;  // Mend: an image not loaded has no size.
  const float W = float(r->width), H = float(r->height);
  // The last two values are a width and height, not the far corner. On a raster 256 wide, x = 64
  // and w = 128 give 0.25 and 0.5.
  const float uv[4] = {div(float(x), W), div(float(y), H), div(float(w), W), div(float(h), H)};
  sCalls->quad_uv(quad, uv);
}
// Corners run round the perimeter from (dx, dy), the order draw_quad needs for its two triangles
// to meet along the 0-2 diagonal.
void set_box(BpQuad* quad, float w, float h, float dx, float dy) {
  const BpPoint c[4] = {{dx, dy}, {add(w, dx), dy}, {add(w, dx), add(h, dy)}, {dx, add(h, dy)}};
  sCalls->quad_corners(quad, c);
}
void place(BpQuad* quad, BpPoint centre, BpPoint direction, float w, float h, float alpha) {
  const BpPoint size{w, h};
  sCalls->quad_place(quad, &centre, &direction, &size);
  set_alpha(quad, alpha);
}
void draw_quad(BpQuad* quad) {
  // The quad is handed over as four consecutive vertices, so BpQuad must begin with them in
  // SgIm2DVertex layout.
  auto* v = reinterpret_cast<SgIm2DVertex*>(quad);
  sCalls->triangle(v, 4, 0, 1, 2);
  sCalls->triangle(v, 4, 0, 2, 3);
}
void blend(uint32_t test, uint32_t mode) {
  sCalls->gs_state(kGsTest, test);
  sCalls->gs_state(kGsBlend, mode);
}
void texture(SgRaster* r) { sCalls->state(kRsTextureRaster, r ? qz_h2g(r) : 0); }

void step_count(SflPanelWork* w) {
  const int32_t t = w->timer;
  const float g = word_f(kSflPanelCountSize);
  // The count picture slides in from the right over four frames: the offset is 614 at timer 0, 307
  // at 2 and 0 from 4 on.
  const float o2 = t <= 3 ? sub(1.0f, div(float(t), 4.0f)) * 614.0f : 0.0f;
  const float size = 64.0f * g;
  set_box(&w->countQuad, size, size, add(o2, 26.0f), 65.0f);
  // The title waits at 526 while the count picture arrives, then follows: still 526 at timer 4,
  // 263 at 6 and 0 from 8 on.
  const float o1 = t < 4 ? 526.0f : t <= 7 ? sub(1.0f, div(float(t - 4), 4.0f)) * 526.0f : 0.0f;
  set_box(&w->titleQuad, 174.0f, 32.0f, add(o1, 114.0f), 59.0f);
  // Both quads stay opaque up to timer 26, then fade together: 0.5 at 38 and 0 at 50, the last
  // frame.
  const float a = t < 26 ? 1.0f : sub(1.0f, div(float(t - 26), 24.0f));
  set_alpha(&w->countQuad, a);
  set_alpha(&w->titleQuad, a);
}

void step_result(SflPanelWork* w) {
  const int32_t t = w->timer;
  const BpPoint centre{320.0f, 224.0f};
  // Swirl quad 0.
  int k = t == kResultFrames ? 3 : -1;
  // A segment includes its first key but not the next one, so the final frame, 30, is settled
  // beforehand as k = 3: a held last key with nothing to interpolate towards.
  for (int i = 0; i < 3 && k < 0; ++i)
    if (table_i(kSflPanelSwirl0Keys, i) <= t && t < table_i(kSflPanelSwirl0Keys, i + 1)) k = i;
  if (k < 0) {
    Q_Assert(kSource, t < table_i(kSflPanelSwirl0Keys, 0) ? kSwirl0LowLine : kSwirl0HighLine);
  } else if (k == 3) {
    place(&w->swirls[0], centre, {0.0f, -1.0f}, 690.0f * table_f(kSflPanelSwirl0Scales, 3),
          488.0f * table_f(kSflPanelSwirl0Scales, 3), table_f(kSflPanelSwirl0Alphas, 3));
  } else {
    const int32_t k0 = table_i(kSflPanelSwirl0Keys, k), k1 = table_i(kSflPanelSwirl0Keys, k + 1);
    // Progress through the segment: with keys 10 and 20, timer 15 would give 0.5.
    const float u = div(float(t - k0), float(k1 - k0));
    const float s = lerp(table_f(kSflPanelSwirl0Scales, k), table_f(kSflPanelSwirl0Scales, k + 1), u);
    const float a = lerp(table_f(kSflPanelSwirl0Alphas, k), table_f(kSflPanelSwirl0Alphas, k + 1), u);
    place(&w->swirls[0], centre, {0.0f, -1.0f}, 690.0f * s, 488.0f * s, a);
  }
  // Swirl quad 1. A timer outside its keys leaves the quad as it was.
  k = t == kResultFrames ? 2 : -1;
  for (int i = 0; i < 2 && k < 0; ++i)
    if (table_i(kSflPanelSwirl1Keys, i) <= t && t < table_i(kSflPanelSwirl1Keys, i + 1)) k = i;
  if (k < 0) {
    Q_Assert(kSource, t < table_i(kSflPanelSwirl1Keys, 0) ? kSwirl1LowLine : kSwirl1HighLine);
  } else {
    const int32_t k0 = table_i(kSflPanelSwirl1Keys, k), k1 = table_i(kSflPanelSwirl1Keys, k + 1);
    const float u = div(float(t - k0), float(k1 - k0));
    const float s = k == 2 ? table_f(kSflPanelSwirl1Angles, 2) : 1.0f;
    const float a = lerp(table_f(kSflPanelSwirl1Alphas, k), table_f(kSflPanelSwirl1Alphas, k + 1), u);
    const float v = lerp(table_f(kSflPanelSwirl1Angles, k), table_f(kSflPanelSwirl1Angles, k + 1), u);
    // The interpolated value is in degrees. Dividing by 360, doubling and multiplying by the word
    // at kSflPanelPi converts it, so 90 gives half that constant.
    const float turns = div(v, 360.0f);
    const float alpha = add(turns, turns) * word_f(kSflPanelPi);
    place(&w->swirls[1], centre, {func_0052e878(alpha), -func_0052e6d8(alpha)}, 690.0f * s, 488.0f * s, a);
  }
  // The result captions.
  const float W = w->mode == kSflPanelResultA ? 463.0f : 510.0f, H = 89.0f;
  const float z = word_f(kSflPanelZoom), angle = word_f(kSflPanelAngle);
  const BpPoint at{320.0f, 182.0f}, dir{func_0052e878(angle), -func_0052e6d8(angle)};
  const float ft = float(t);
  float zs = 1.0f, za;
  // The zooming caption shrinks from 1 + z to normal size while fading in, reaching full alpha at
  // timer 7. It then fades out at normal size, with 0.125 left at 14 and 0 from 15.
  if (t <= 6) zs = add(1.0f, z * sub(1.0f, div(ft, 7.0f))), za = div(ft, 7.0f);
  else za = t <= 14 ? sub(1.0f, div(float(t - 7), 8.0f)) : 0.0f;
  // The steady caption takes over as the zooming one fades: 0 at timer 7, 0.875 at 14, full from
  // 15 to 22, then down to 0 at 30.
  const float sa = t < 7 ? 0.0f : t <= 14 ? div(float(t - 7), 8.0f) : t <= 21 ? 1.0f : sub(1.0f, div(float(t - 22), 8.0f));
  float fs = 1.0f, fa = 0.0f;
  // The flare shrinks and brightens over frames 7 to 14, peaks at normal size and full alpha at
  // 15, then grows again while fading. At 25 its alpha is 1/11, and from 26 it is 0.
  if (t >= 7 && t <= 14) fs = add(1.0f, z * sub(1.0f, div(float(t - 7), 8.0f))), fa = div(float(t - 7), 8.0f);
  else if (t >= 15 && t <= 25) fs = add(1.0f, div(z * float(t - 15), 11.0f)), fa = sub(1.0f, div(float(t - 15), 11.0f));
  place(&w->results[0], at, dir, W * zs, H * zs, za);
  place(&w->results[1], at, dir, W, H, sa);
  place(&w->results[2], at, dir, W * fs, H * fs, fa);
}

void show_result(int32_t mode) {
  SflPanelWork* w = bound();
  if (!w) return;
  for (BpQuad& q : w->swirls) set_texture(&q, nullptr, 0, 0, 0, 0);
  SgRaster* caption = sCalls->effect_raster(mode == kSflPanelResultA ? 1 : 2);
  for (BpQuad& q : w->results) set_texture(&q, caption, 1, 1, mode == kSflPanelResultA ? 463 : 510, 89);
  w->mode = mode;
  w->timer = 0;
  w->flags |= kSflPanelAnimating;
  // Mode and timer must already be set, because this step reads both. It poses the quads for frame
  // 0, so a draw before the next update does not show the previous panel's pose.
  func_0023dac0();
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. Null restores the default
// table.
void sflPanelUseCalls(const SflPanelCalls* calls) { sCalls = calls ? calls : &kOwn; }

// Clears only the flags. The mode is first set by func_0023d7f0, and the timer, count and quads by
// the show functions. The record must lie in guest memory, as its address is stored in guest form.
void sflPanelInit(void* work) {
  auto* w = static_cast<SflPanelWork*>(work);
  w->flags = 0;
  sWork = qz_h2g(w);
}

void sflPanelShutdown() {
  // Called only for its report when nothing is bound.
  bound();
  sWork = 0;
}

void func_0023d7f0() {
  SflPanelWork* w = bound();
  if (!w) return;
  if (w->flags & kSflPanelOpen) Q_Assert(kSource, kOpenLine);
  w->mode = kSflPanelHidden;
  w->flags |= kSflPanelOpen;
}

// The pick clears flag 8 of the panel, which nothing else sets or reads.
void sflPanel0023f430() {
  if (SflPanelWork* w = bound()) w->flags &= ~kSflPanelPickFlag;
}

void sflPanel0023d870() {
  SflPanelWork* w = bound();
  if (!w) return;
  if (!(w->flags & kSflPanelOpen)) Q_Assert(kSource, kCloseLine);
  w->flags &= ~kSflPanelOpen;
}

void func_0023ee50() {
  SflPanelWork* w = bound();
  if (!w) return;
  int32_t n = sCalls->root_count();
  sCalls->camera_z(0.0f);
  if (n == 0) Q_Assert(kSource, kNoStackLine);
  if (n >= 7) Q_Assert(kSource, kManyStacksLine);
  // Mend: the count picks one of six pictures; keep it inside them.
  n = n < 1 ? 1 : n > 6 ? 6 : n;
  set_texture(&w->countQuad, nullptr, 0, 0, 0, 0);
  set_texture(&w->titleQuad, sCalls->base_raster(0), 1, 0, 174, 32);
  w->mode = kSflPanelCount;
  w->timer = 0;
  w->flags |= kSflPanelAnimating;
  // Stored after clamping to 1 to 6, because the draw uses count - 1 as a picture index from 0 to
  // 5.
  w->count = n;
  func_0023dac0();
  sCalls->cue(1, 0, 6, 0);
}

void func_0023f010() { show_result(kSflPanelResultA); }
void func_0023f1d0() { show_result(kSflPanelResultB); }

int32_t sflPanelIsAnimating() {
  const SflPanelWork* w = bound();
  // Returns the raw flag bit, 2 while animating, so test for nonzero and not for 1.
  return w ? static_cast<int32_t>(w->flags & kSflPanelAnimating) : 0;
}

// Poses the quads purely from mode and timer without advancing either, so extra calls within a
// frame are harmless. Hidden mode leaves the quads untouched.
void func_0023dac0() {
  SflPanelWork* w = bound();
  if (!w) return;
  if (w->mode == kSflPanelCount) step_count(w);
  else if (w->mode == kSflPanelResultA || w->mode == kSflPanelResultB) step_result(w);
}

void sflPanelUpdate() {
  SflPanelWork* w = bound();
  if (!w) return;
  if (!(w->flags & kSflPanelOpen)) Q_Assert(kSource, kUpdateLine);
  if (w->mode == kSflPanelHidden) return;
  const int32_t limit = w->mode == kSflPanelCount ? kCountFrames : kResultFrames;
  // The flag falls one update after the timer reaches its limit: a count panel gets to 50 on the
  // 50th update and stops animating on the 51st. The timer then holds at the limit, which keeps
  // later steps on the final pose.
  if (w->timer < limit) ++w->timer;
  else w->flags &= ~kSflPanelAnimating;
  func_0023dac0();
  if (w->mode == kSflPanelCount && w->timer < kCountFrames) {
    // An ease-out equal to -100 * (1 - p)^2: z is -92.16 at timer 1, -25 at 24 and exactly 0 at
    // 49, after which the camera is left alone.
    const float p = div(float(w->timer + 1), 50.0f);
    sCalls->camera_z(sub(sub(200.0f * p, 100.0f * p * p), 100.0f));
  }
}

void sflPanelDraw() {
  SflPanelWork* w = bound();
  if (!w) return;
  if (!(w->flags & kSflPanelOpen)) Q_Assert(kSource, kDrawLine);
  sCalls->state(kRsFilter, 2);
  sCalls->state(kRsCull, 2);
  sCalls->state(kRsZWrite, 0);
  sCalls->state(kRsZTest, 0);
  blend(kTestAlpha, kBlendAlpha);
  if (w->mode == kSflPanelResultA || w->mode == kSflPanelResultB) {
    blend(kTestNever, kBlendAdd);
    // Depth testing is on for the swirls only and is switched off again before the captions.
    sCalls->state(kRsZTest, 1);
    texture(sCalls->effect_raster(0));
    draw_quad(&w->swirls[0]);
    draw_quad(&w->swirls[1]);
    sCalls->state(kRsZTest, 0);
    texture(sCalls->effect_raster(w->mode == kSflPanelResultA ? 1 : 2));
    blend(kTestNever, kBlendAdd);
    // Captions are drawn flare first, then steady, then zooming on top. Blend state persists
    // between draws, so the steady one switches to alpha blending and the zooming one back to
    // additive.
    draw_quad(&w->results[2]);
    blend(kTestAlpha, kBlendAlpha);
    draw_quad(&w->results[1]);
    blend(kTestNever, kBlendAdd);
    draw_quad(&w->results[0]);
  } else if (w->mode == kSflPanelCount) {
    blend(kTestNever, kBlendAdd);
    texture(sCalls->base_raster(0));
    draw_quad(&w->titleQuad);
    texture(sCalls->base_secondary(w->count - 1));
    draw_quad(&w->countQuad);
  }
}
