// The public effect-tree calls the rest of the game makes: thin entries onto the tree machinery.
#include <cstring>

#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Effect/mdl_effect.h"
#include "platform/runtime/bindings.h"

namespace {
GuestAddress g(const void* p) { return qz_h2g(p); }
}  // namespace

void* FUN_0034fcd0(const void* image) {
  const GuestAddress root = FUN_00324bd0(g(image));
  return root ? qz_g2h(root) : nullptr;
}
QZ_NATIVE(0x34FCD0, FUN_0034fcd0, "pp");

void FUN_0034fcf0(void* tree) { FUN_003257e0(g(tree)); }
QZ_NATIVE(0x34FCF0, FUN_0034fcf0, "vp");

void FUN_0034fd30(void* tree) { FUN_003252a0(g(tree)); }
QZ_NATIVE(0x34FD30, FUN_0034fd30, "vp");

void func_0034fd70(void* tree, int32_t layer) {
  kwlnSetDrawLayer(static_cast<uint32_t>(layer));
  FUN_00325500(g(tree));
}
QZ_NATIVE(0x34FD70, func_0034fd70, "vpi");

void FUN_0034ff70(void* tree, float scale) { mdlEffectSetChildScales(g(tree), scale); }
QZ_NATIVE(0x34FF70, FUN_0034ff70, "vpx");

void mdlEffectSetChildPositionVec(void* tree, const float* position) {
  efftree::Scratch s(16);
  if (float* v = s.floats()) {
    v[0] = position[0], v[1] = position[1], v[2] = position[2], v[3] = 0.0f;
    FUN_00325c10(g(tree), v);
  }
}

void mdlEffectSetPackedColor(void* tree, const uint8_t* rgba) {
  uint32_t colour;
  std::memcpy(&colour, rgba, 4);
  mdlEffectApplyPackedColor(g(tree), colour);
}
