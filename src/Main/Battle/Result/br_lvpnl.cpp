// The level-up panel: the bar, the sliding titles and their flashes, laid out from the entrance
// counter and drawn as 2D quads of icon texture set 0.
#include "Main/Battle/Result/br_lvpnl.h"

#include "Kernel/process.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Keeps one bound record, whose address sWork holds, and turns its flags, counter and kind into
// the six quads of the panel. The owner binds the record with brLvpnlInit, readies the quads with
// func_00275a90 and starts the entrance; each brLvpnlUpdate then moves the counter on and lays
// everything out again through func_002760f0, and brLvpnlDraw submits the result. Updating and
// drawing do nothing until the set-up bit is on.
constexpr const char* kSource = "src/Main/Battle/Result/br_lvpnl";
constexpr int kBoundLine = 59;

// Console render states: the test flags and the alpha-blend word (0x44 blends by the source
// alpha, 0x48 adds the source times its alpha).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48;
constexpr uint32_t kFilterNearest = 1;

// The module global: the guest address of the bound record.
GuestAddress sWork = 0;

BrLvpnlWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<BrLvpnlWork>(sWork);
}

BpTexFrame* frame(int32_t n) {
  BpTexSet* set = brResGetIcon(0);
  return set ? bpTexGetFrame(set, n) : nullptr;
}

// Mend: without the icon set (not loaded) a frame has no size rather than a read through null.
float width_of(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float height_of(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

uint8_t alpha_byte(float a) { return static_cast<uint8_t>(qzpc_ee_ftoi(255.0f * a)); }

void place(BpQuad* q, int32_t n, float x, uint8_t alpha) {
  const BpTexFrame* f = frame(n);
  const BpRect r = {x, 0.0f, width_of(f), height_of(f)};
  bpTexSetQuadRect(q, &r);
  const uint8_t colour[4] = {255, 255, 255, alpha};
  bpTexSetQuadColor(q, colour);
}

// Title alpha and slide offset.
void title_fade(const BrLvpnlWork* w, float* alpha, float* slide) {
  *slide = 0.0f;
  if (!(w->flags & kBrLvpnlEntrance)) {
    *alpha = (w->flags & kBrLvpnlShownBefore) ? 1.0f : 0.0f;
    return;
  }
  const int32_t t = w->counter;
  // Only the first entrance slides. At counter 3 alpha is 3 / 6 = 0.5 and the slide is 0.5 * 100 =
  // 50, so title 1 stands at 178 on its way to 128; from counter 6 on it rests there.
  if (w->kind != 0 || t >= 6) {
    *alpha = 1.0f;
  } else if (t < 0) {
    *alpha = 0.0f;
  } else {
    *alpha = qzpc_ee_div(static_cast<float>(t), 6.0f);
    *slide = qzpc_ee_sub(1.0f, *alpha) * kBrLvpnlSlide;
  }
}

// Flash alpha: up over three frames, then down over thirty.
float flash_fade(const BrLvpnlWork* w) {
  if (!(w->flags & kBrLvpnlEntrance)) return 0.0f;
  // On the first entrance the flash waits three frames, so it peaks at counter 6, just as the
  // titles come to rest, and is gone at 36. Later entrances peak at 3 and are dark at 33. Both
  // ends match the end counts used by brLvpnlUpdate.
  const int32_t start = w->kind == 0 ? 3 : 0, t = w->counter - start;
  if (t < 0) return 0.0f;
  if (t < 3) return qzpc_ee_div(static_cast<float>(t), 3.0f);
  if (t < 33) return qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(t - 3), 30.0f));
  return 0.0f;
}

// The quad computation.
void func_002760f0(BrLvpnlWork* w) {
  float alpha, slide;
  title_fade(w, &alpha, &slide);
  const uint8_t title = alpha_byte(alpha);
  place(&w->title1, kBrLvpnlTitle1Frame, qzpc_ee_add(kBrLvpnlTitle1X, slide), title);
  place(&w->title2, kBrLvpnlTitle2Frame, qzpc_ee_add(kBrLvpnlTitle2X, slide), title);
  const uint8_t flash = alpha_byte(flash_fade(w));
  place(&w->flash1, kBrLvpnlFlash1Frame, kBrLvpnlTitle1X, flash);
  place(&w->flash2, kBrLvpnlFlash2Frame, kBrLvpnlTitle2X, flash);
  const BpTexFrame* bar = frame(kBrLvpnlBarFrame);
  place(&w->bar, kBrLvpnlBarFrame, 0.0f, 255);
  // The extension begins at the bar's right edge with the bar's height. Without the icon set both
  // sizes are zero and nothing shows.
  const BpRect ext = {width_of(bar), 0.0f, kBrLvpnlBarExtension, height_of(bar)};
  bpTexSetQuadRect(&w->barExtension, &ext);
  const uint8_t white[4] = {255, 255, 255, 255};
  bpTexSetQuadColor(&w->barExtension, white);
}

void draw_quad(BpQuad* q, int32_t n) {
  void* raster = bpTexGetFrameRaster(frame(n));
  opDrawCalls().render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  opDrawQuad(q);
}

}  // namespace

BrLvpnlWork* brLvpnlGetWork() { return sWork ? qz_guest_ptr<BrLvpnlWork>(sWork) : nullptr; }

// Only the flags need clearing: counter and kind are read only while the entrance bit is set, and
// brLvpnlStartEntranceAnimation writes both before setting it.
void brLvpnlInit(BrLvpnlWork* record) {
  record->flags = 0;
  sWork = qz_h2g(record);
}

void func_00275a80() { sWork = 0; }
QZ_NATIVE(0x275A80, func_00275a80, "v");

void func_00275a90() {
  BrLvpnlWork* w = bound();
  if (!w) return;
  bpTexSetQuadFrame(&w->title1, frame(kBrLvpnlTitle1Frame));
  bpTexSetQuadFrame(&w->title2, frame(kBrLvpnlTitle2Frame));
  bpTexSetQuadFrame(&w->flash1, frame(kBrLvpnlFlash1Frame));
  bpTexSetQuadFrame(&w->flash2, frame(kBrLvpnlFlash2Frame));
  bpTexSetQuadFrame(&w->bar, frame(kBrLvpnlBarFrame));
  func_0021e380(&w->barExtension, frame(kBrLvpnlBarFrame), 1);
  func_002760f0(w);
  w->flags |= kBrLvpnlSetUp;
}
QZ_NATIVE(0x275A90, func_00275a90, "v");

void brLvpnlUpdate() {
  BrLvpnlWork* w = bound();
  if (!w || !(w->flags & kBrLvpnlSetUp)) return;
  if (w->flags & kBrLvpnlEntrance) {
    // The end count is laid out once, and the update after it clears the entrance bit. title_fade
    // then takes alpha 1 from the shown-before bit, so the titles stay put.
    const int32_t end = w->kind == 0 ? kBrLvpnlFirstEntranceEnd : kBrLvpnlLaterEntranceEnd;
    if (w->counter < end)
      ++w->counter;
    else
      w->flags &= ~kBrLvpnlEntrance;
  }
  func_002760f0(w);
}

void brLvpnlDraw() {
  BrLvpnlWork* w = bound();
  // Both bits are compared at once: the set-up bit must be on and the no-draw bit off.
  if (!w || (w->flags & (kBrLvpnlSetUp | kBrLvpnlNoDraw)) != kBrLvpnlSetUp) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kFilterNearest);
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  draw_quad(&w->bar, kBrLvpnlBarFrame);
  draw_quad(&w->barExtension, kBrLvpnlBarFrame);
  d.render_state(kOpStateFilter, kOpFilterLinear);
  draw_quad(&w->title1, kBrLvpnlTitle1Frame);
  // Each flash is added on top of its own title, so the normal test and blend states have to be
  // put back before title 2 is drawn.
  d.gs_state(kGsTest, kGsTestAdditive);
  d.gs_state(kGsBlend, kGsBlendAdditive);
  draw_quad(&w->flash1, kBrLvpnlFlash1Frame);
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  draw_quad(&w->title2, kBrLvpnlTitle2Frame);
  d.gs_state(kGsTest, kGsTestAdditive);
  d.gs_state(kGsBlend, kGsBlendAdditive);
  draw_quad(&w->flash2, kBrLvpnlFlash2Frame);
}

void brLvpnlStartEntranceAnimation() {
  BrLvpnlWork* w = bound();
  if (!w) return;
  // The kind is taken from the shown-before bit before that bit is set below; the other way round
  // every entrance would count as a later one and the titles would never slide.
  w->kind = (w->flags & kBrLvpnlShownBefore) ? 1 : 0;
  w->counter = 0;
  w->flags |= kBrLvpnlEntrance | kBrLvpnlShownBefore;
}

void brLvpnlDisableDrawing() {
  if (BrLvpnlWork* w = bound()) w->flags |= kBrLvpnlNoDraw;
}
void brLvpnlEnableDrawing() {
  if (BrLvpnlWork* w = bound()) w->flags &= ~kBrLvpnlNoDraw;
}
