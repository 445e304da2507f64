// The rush overlay: its layout from the resident rush texture set, the counters that follow the
// hide and spinner requests one step a frame, the quads computed from them, and their submission
// (the ring additively, under the mark).
#include "Main/Battle/Cmd/bp_rush.h"

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "bp_rush";
constexpr int kBoundLine = 50;
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48;
constexpr uint32_t kStateCull = 20, kCullMode = 2;
constexpr float kTurn = 6.2831855f;  // 0x40C90FDB
constexpr int32_t kMarkFrame = 0, kDotFrame = 1;

// Raises the assertion when nothing is bound and still returns, so each caller has to test the
// result for null.
BpRushWork* bound() {
  const GuestAddress a = qz_guest_read32(kBpRushWorkWord);
  if (!a) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;  // Mend: no record, nothing to do (the console went on through the null word)
  }
  return qz_guest_ptr<BpRushWork>(a);
}

// Mend: without the resident rush set (no "bs_init" images) the frames are missing and have no
// size or raster; the overlay then draws nothing visible instead of reading through null.
const BpTexFrame* frame(int32_t index) { return bpTexGetFrame(bsRootGetRushRaster(), index); }
float frame_w(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_h(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

// The alpha is narrowed to one byte, so it must already lie in 0 to 255. A null frame gives the
// quad zero width and height.
void place(BpQuad* q, float x, float y, const BpTexFrame* f, int32_t alpha) {
  const BpRect r = {x, y, frame_w(f), frame_h(f)};
  bpTexSetQuadRect(q, &r);
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  bpTexSetQuadColor(q, rgba);
}

// A missing raster binds 0, so the quads that follow don't pick up whatever texture was set
// before.
void bind(int32_t index) {
  void* raster = bpTexGetFrameRaster(frame(index));
  opDrawCalls().render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
}

void set_bits(uint32_t bits) {
  if (BpRushWork* w = bound()) w->flags |= bits;
}
void clear_bits(uint32_t bits) {
  if (BpRushWork* w = bound()) w->flags &= ~bits;
}

}  // namespace

// Unlike bound(), this lookup raises no assertion, so it can be used to ask whether a record
// exists.
BpRushWork* bpRushWork() {
  const GuestAddress a = qz_guest_read32(kBpRushWorkWord);
  return a ? qz_guest_ptr<BpRushWork>(a) : nullptr;
}

// Clears the flags alone. The counters and quads stay unset until FUN_0025cf20 fills them, and the
// cleared laid-out bit keeps update and draw idle until then. Only the address is stored, so the
// memory must outlive the binding.
void bpRushInit(void* work) {
  auto* w = static_cast<BpRushWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBpRushWorkWord, qz_h2g(w));
}
QZ_HOSTFN(bpRushInit, "vp");

void bpRushShutdown() { qz_guest_write32(kBpRushWorkWord, 0); }
QZ_HOSTFN(bpRushShutdown, "v");

// Needs a bound record. The laid-out bit goes in last, after frames, counters and geometry are
// ready. It is ORed in, so hide or spinner requests made since init survive.
void FUN_0025cf20() {
  BpRushWork* w = bound();
  if (!w) return;
  bpTexSetQuadFrame(&w->markQuad, frame(kMarkFrame));
  for (BpQuad& q : w->dotQuads) bpTexSetQuadFrame(&q, frame(kDotFrame));
  w->fade = 0;
  w->spin = 0;
  w->phase = 0;
  bpRushUpdateGeometry();
  w->flags |= kBpRushLaidOut;
}
QZ_NATIVE(0x25CF20, FUN_0025cf20, "v");

void bpRushUpdate() {
  BpRushWork* w = bound();
  if (!w || !(w->flags & kBpRushLaidOut)) return;
  w->phase = (w->phase + 1) % kBpRushPhases;
  // Either request alone fades the overlay out; it returns only once both bits are clear. A
  // reversal midway continues from the current step, so nothing jumps.
  if (w->flags & (kBpRushHide | kBpRushSecondaryHide)) {
    if (w->fade > 0) --w->fade;
  } else if (w->fade < kBpRushFadeSteps) {
    ++w->fade;
  }
  if (w->flags & kBpRushSpinner) {
    if (w->spin < kBpRushSpinSteps) ++w->spin;
  } else if (w->spin > 0) {
    --w->spin;
  }
  bpRushUpdateGeometry();
}
QZ_HOSTFN(bpRushUpdate, "v");

void bpRushUpdateGeometry() {
  BpRushWork* w = bound();
  if (!w) return;
  // The divisors match kBpRushFadeSteps and kBpRushSpinSteps, which keeps both factors within 0 to
  // 1; change them together.
  const float f = qzpc_ee_div(static_cast<float>(w->fade), 16.0f);
  const float s = qzpc_ee_div(static_cast<float>(w->spin), 10.0f);
  const float turn = qzpc_ee_div(static_cast<float>(w->phase), 10.0f) * kTurn;
  // With fade 8 and spin 5 both factors are 0.5, so the radius is 5; fully shown it is 20.
  const float radius = f * s * 20.0f;
  const float f255 = f * 255.0f;

  place(&w->markQuad, 41.0f, 379.0f, frame(kMarkFrame), qzpc_ee_ftoi(f255));
  const BpTexFrame* dot = frame(kDotFrame);
  const int32_t dotAlpha = qzpc_ee_ftoi(f255 * s);
  for (int32_t i = 0; i < kBpRushDots; ++i) {
    // Dots sit a seventh of a turn apart, and phase 5 rotates them all by half a turn.
    const float angle = qzpc_ee_add(turn, qzpc_ee_div(static_cast<float>(i) * kTurn, 7.0f));
    // At radius 0 every dot lands on (45, 383). The offsets are added one by one because each
    // float addition rounds, and folding them could alter the result.
    const float x = qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(func_0052e6d8(angle) * radius, 35.0f), 6.0f), 4.0f);
    const float y = qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(func_0052e878(angle) * radius, 366.0f), 13.0f), 4.0f);
    place(&w->dotQuads[i], x, y, dot, dotAlpha);
  }
}
QZ_HOSTFN(bpRushUpdateGeometry, "v");

void bpRushDraw() {
  BpRushWork* w = bound();
  if (!w || !(w->flags & kBpRushLaidOut)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  bind(kDotFrame);
  d.gs_state(kGsTest, kGsTestAdditive);
  d.gs_state(kGsBlend, kGsBlendAdditive);
  for (BpQuad& q : w->dotQuads) opDrawQuad(&q);
  bind(kMarkFrame);
  // Set again before the mark, which would otherwise be blended additively like the dots.
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  opDrawQuad(&w->markQuad);
}
QZ_HOSTFN(bpRushDraw, "v");

// Each requester owns its own bit, so clearing one hide request leaves the other in force.
void bpRushRequestHide() { set_bits(kBpRushHide); }
QZ_HOSTFN(bpRushRequestHide, "v");
void bpRushClearHideRequest() { clear_bits(kBpRushHide); }
QZ_HOSTFN(bpRushClearHideRequest, "v");
void bpRushRequestSecondaryHide() { set_bits(kBpRushSecondaryHide); }
QZ_HOSTFN(bpRushRequestSecondaryHide, "v");
void bpRushClearSecondaryHideRequest() { clear_bits(kBpRushSecondaryHide); }
QZ_HOSTFN(bpRushClearSecondaryHideRequest, "v");
// Only sets the target; bpRushUpdate then opens the ring over ten calls, and closes it as
// gradually once the bit is cleared.
void bpRushShowSpinner() { set_bits(kBpRushSpinner); }
QZ_HOSTFN(bpRushShowSpinner, "v");
void bpRushHideSpinner() { clear_bits(kBpRushSpinner); }
QZ_HOSTFN(bpRushHideSpinner, "v");
