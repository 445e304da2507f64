// The selection quad: frame 58 of panel texture set 2, faded in over 20 updates after a show and
// out over 20 after a hide.
#include "Main/OpEd/bp_select.h"

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Keeps one textured quad in a block supplied by the caller and bound through a guest memory word.
// Show and hide restart a shared counter, the update advances it, and the opacity is worked out
// from the counter and the hiding bit. The active bit gates updating and drawing; it outlasts the
// hide request so that the fade-out can be seen. Init must come before the other calls, which
// report an assertion and do nothing while no block is bound.
constexpr const char* kSource = "bp_select";
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendSourceAlpha = 0x44;
constexpr uint32_t kStateCull = 20, kCullMode = 2;

BpTexSet* (*sTexture)(int32_t) = bpResGetTexture;

BpSelectWork* bound(int line) {
  const GuestAddress a = qz_guest_read32(kBpSelectWorkWord);
  if (!a) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<BpSelectWork>(a);
}

BpTexFrame* picture() { return bpTexGetFrame(sTexture(kBpSelectSet), kBpSelectFrame); }

// Counter 5 gives 0.25 while showing and 0.75 while hiding; at 20 the result is fixed at exactly 1
// or 0.
float opacity(const BpSelectWork* w) {
  const bool steady = w->counter > kBpSelectFadeFrames - 1;
  const float f = qzpc_ee_div(static_cast<float>(w->counter), static_cast<float>(kBpSelectFadeFrames));
  if (w->flags & kBpSelectHiding) return steady ? 0.0f : qzpc_ee_sub(1.0f, f);
  return steady ? 1.0f : f;
}

}  // namespace

void bpSelectUseTextures(BpTexSet* (*texture)(int32_t)) { sTexture = texture ? texture : bpResGetTexture; }

void bpSelectInit(void* work) {
  auto* w = static_cast<BpSelectWork*>(work);
  // The counter and quad are left unset here, since a show fills them before it raises the active
  // bit.
  w->flags = 0;
  w->position[0] = 100.0f;
  w->position[1] = 100.0f;
  qz_guest_write32(kBpSelectWorkWord, qz_h2g(w));
}
QZ_HOSTFN(bpSelectInit, "vp");

void bpSelectShutdown() {
  // Only the binding is dropped; the block stays with the caller.
  if (bound(__LINE__)) qz_guest_write32(kBpSelectWorkWord, 0);
}
QZ_HOSTFN(bpSelectShutdown, "v");

void bpSelectShow() {
  BpSelectWork* w = bound(__LINE__);
  if (!w) return;
  bpTexSetQuadFrame(&w->quad, picture());
  w->counter = 0;
  w->flags &= ~kBpSelectHiding;
  // Counter 0 without the hiding bit gives alpha 0, so the quad is already transparent and placed
  // when it becomes active.
  bpSelectUpdateQuad();
  w->flags |= kBpSelectActive;
}
QZ_HOSTFN(bpSelectShow, "v");

void bpSelectHide() {
  BpSelectWork* w = bound(__LINE__);
  if (!w) return;
  // The fade-out starts from full opacity, even if the fade-in had not finished.
  w->counter = 0;
  w->flags |= kBpSelectHiding;
}
QZ_HOSTFN(bpSelectHide, "v");

void bpSelectSetPosition(const float* position) {
  BpSelectWork* w = bound(__LINE__);
  if (!w) return;
  w->position[0] = position[0];
  w->position[1] = position[1];
  // While inactive the position is just stored; the next show builds the quad from it.
  if (w->flags & kBpSelectActive) bpSelectUpdateQuad();
}
QZ_HOSTFN(bpSelectSetPosition, "vp");

void bpSelectUpdate() {
  BpSelectWork* w = bound(__LINE__);
  if (!w || !(w->flags & kBpSelectActive)) return;
  if (w->flags & kBpSelectHiding) {
    // Twenty updates bring the counter to 20 and the alpha to 0; the twenty-first drops the active
    // bit.
    if (w->counter > kBpSelectFadeFrames - 1) w->flags &= ~kBpSelectActive;
    else ++w->counter;
  } else if (w->counter <= kBpSelectFadeFrames - 1) {
    ++w->counter;
  }
  bpSelectUpdateQuad();
}
QZ_HOSTFN(bpSelectUpdate, "v");

void bpSelectUpdateQuad() {
  BpSelectWork* w = bound(__LINE__);
  if (!w) return;
  const BpTexFrame* f = picture();
  // Without a frame the rectangle shrinks to zero size at the stored position.
  const BpRect r = {w->position[0], w->position[1], f ? static_cast<float>(f->width) : 0.0f,
                    f ? static_cast<float>(f->height) : 0.0f};
  bpTexSetQuadRect(&w->quad, &r);
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(opacity(w) * 255.0f))};
  bpTexSetQuadColor(&w->quad, rgba);
}
QZ_HOSTFN(bpSelectUpdateQuad, "v");

void bpSelectDraw() {
  BpSelectWork* w = bound(__LINE__);
  if (!w || !(w->flags & kBpSelectActive)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  void* raster = bpTexGetFrameRaster(picture());
  // A frame without a raster binds 0, so no earlier texture stays selected.
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  d.gs_state(kGsTest, kGsTestWord);
  d.gs_state(kGsBlend, kGsBlendSourceAlpha);
  opDrawQuad(&w->quad);
}
QZ_HOSTFN(bpSelectDraw, "v");
