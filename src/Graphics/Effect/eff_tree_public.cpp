// The public effect-tree calls the rest of the game makes: thin entries onto the tree machinery.
#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Effect/mdl_effect.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_math.h"

namespace {
// The tree machinery takes guest addresses while the callers here hold host pointers, so each tree
// goes through this conversion on its way in.
GuestAddress g(const void* p) { return qz_h2g(p); }
EffNodeHeader* tree_of(void* tree) { return static_cast<EffNodeHeader*>(tree); }

// Whatever converter is set here has to leave its quaternion in VF10: it returns nothing, and
// mdlEffectSetMatrixPose picks the result up from that register.
void (*sMatrixToQuat)(const float*) = effMiscMatrixToQuatVU;

// Hands the quaternion in VF10 to the tree's rotation, through a 16-byte aligned copy.
void set_rotation_from_vf10(void* tree) {
  efftree::Scratch s(16);
  // Without scratch memory the call is dropped and the tree keeps its old rotation.
  if (float* q = s.floats()) {
    std::memcpy(q, qzpc_vu0.vf[10], 16);
    FUN_00325d60(g(tree), q);
  }
}
}  // namespace

// Root address 0 means no tree was made; it is turned into null here and is not put through the
// address conversion.
void* FUN_0034fcd0(const void* image) {
  const GuestAddress root = FUN_00324bd0(g(image));
  return root ? qz_g2h(root) : nullptr;
}
QZ_NATIVE(0x34FCD0, FUN_0034fcd0, "pp");

void FUN_0034fcf0(void* tree) { FUN_003257e0(g(tree)); }
QZ_NATIVE(0x34FCF0, FUN_0034fcf0, "vp");

void FUN_0034fd30(void* tree) { FUN_003252a0(g(tree)); }
QZ_NATIVE(0x34FD30, FUN_0034fd30, "vp");

// The layer is set before the tree call, so that it is in force while the tree is handled. It is
// not put back afterwards.
void func_0034fd70(void* tree, int32_t layer) {
  kwlnSetDrawLayer(static_cast<uint32_t>(layer));
  FUN_00325500(g(tree));
}
QZ_NATIVE(0x34FD70, func_0034fd70, "vpi");

void FUN_0034ff70(void* tree, float scale) { mdlEffectSetChildScales(g(tree), scale); }
QZ_NATIVE(0x34FF70, FUN_0034ff70, "vpx");

// Reads three floats from the caller and fills the fourth with 0, so a plain three-float vector is
// enough. When no scratch memory is to be had the position stays as it was.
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

void* FUN_0034fd50(void* tree) {
  const GuestAddress root = FUN_00325920(g(tree));
  return root ? qz_g2h(root) : nullptr;
}
QZ_NATIVE(0x34FD50, FUN_0034fd50, "pp");

void FUN_0034fd10(void* tree) { FUN_00325b80(g(tree)); }
QZ_NATIVE(0x34FD10, FUN_0034fd10, "vp");

// Does the work of FUN_0034fd30 and then that of func_0034fd70, but with the layer set ahead of
// both steps.
void FUN_0034fdb0(void* tree, int32_t layer) {
  kwlnSetDrawLayer(static_cast<uint32_t>(layer));
  FUN_003252a0(g(tree));
  FUN_00325500(g(tree));
}
QZ_NATIVE(0x34FDB0, FUN_0034fdb0, "vpi");

// The angles are scaled by a factor read from guest memory on each call. The conversion leaves its
// quaternion in VF10, so nothing that uses that register may come between it and the hand-over.
void mdlEffectSetEulerRotation(void* tree, float x, float y, float z) {
  const float k = qzpc_ee_float(qz_guest_read32(kEffDegreesToRadians));
  effMiscEulerToQuatVU(x * k, y * k, z * k);
  set_rotation_from_vf10(tree);
}

// Works on a copy, so the caller's matrix is unchanged. The position goes first and the quaternion
// conversion last, because VF10 must still hold the result when the rotation is set.
void mdlEffectSetMatrixPose(void* tree, const SgMatrix* matrix) {
  float m[16];
  std::memcpy(m, matrix, sizeof m);
  mdlEffectSetChildPositionVec(tree, m + 12);
  // Clears floats 3, 7, 11 and 15. In an SgMatrix these places hold the flags and padding words,
  // which must not reach the converter as numbers.
  for (int r = 0; r < 4; ++r) m[4 * r + 3] = 0.0f;
  sMatrixToQuat(m);
  set_rotation_from_vf10(tree);
}

uint32_t mdlEffectGetPackedColor(void* tree, uint8_t* rgba) {
  const uint32_t colour = tree_of(tree)->packedColor;
  std::memcpy(rgba, &colour, 4);
  return colour;
}

// Uses only the tree's rotation and position; no scale is applied here. The flags and padding
// words are zeroed so that no stale values stay in the caller's matrix.
void mdlEffectBuildObjectMatrix(void* tree, SgMatrix* out) {
  const EffNodeHeader* t = tree_of(tree);
  mdlEffectBuildBasisRows(out, t->rotation);
  out->pos = SgV3d{t->position[0], t->position[1], t->position[2]};
  out->flags = out->pad1 = out->pad2 = out->pad3 = 0;
}

int32_t mdlEffectGetFrameCount(void* tree) { return tree_of(tree)->frameCount; }

// The same flush as the effect draw layers' own: one body under both names.
void FUN_00350080(int32_t layer) { FUN_00321f10(static_cast<uint32_t>(layer) & 0xFFFFu); }
QZ_NATIVE(0x350080, FUN_00350080, "vi");

// The choice is shared by all trees and lasts until the next call; null brings back the default
// converter. A replacement must leave its quaternion in VF10 too.
void mdlEffectUseMatrixToQuat(void (*convert)(const float* matrix)) {
  sMatrixToQuat = convert ? convert : effMiscMatrixToQuatVU;
}
