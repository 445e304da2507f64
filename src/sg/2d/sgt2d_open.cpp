// The 2D toolkit's open and close, the brush module's lists and the device and transformation
// defaults.
#include <cassert>

#include "Camp/camp_menu.h"
#include "Kernel/h_fade.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/settings/jq_platform.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kVertexScratchBytes = 9216;
constexpr uint32_t kScratchHint = 0x40190, kBrushListHint = 0x401A2;

void set_identity(SgMatrix* m) {
  *m = SgMatrix{};
  m->right.x = m->up.y = m->at.z = 1.0f;
  m->flags |= kMatrixFlagIdentity | kMatrixTypeOrthonormal;
}

#ifndef NDEBUG
// Records still taken from one of the toolkit's lists (debug builds check them at close).
int used_in(GuestAddress list) {
  static int n;
  n = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++n; };
  if (list)
    qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(list), qz_fn_h2g_sig(reinterpret_cast<const void*>(count), "vpp"),
                              nullptr);
  return n;
}
int dictionary_fonts() {
  int n = 0;
  for (GuestAddress e = t2d().fontEntries; e; e = qz_guest_read32(e + 8)) ++n;
  return n;
}
int scratch_records() {
  int n = 0;
  for (GuestAddress r = t2d().scratchPath; r; r = qz_guest_ptr<Path2d>(r)->next) ++n;
  return n;
}
#endif

}  // namespace

Toolkit2dQueries& t2d_queries() {
  static Toolkit2dQueries q{jqws_active, jqws_fade_active, jqws_menu_open};
  return q;
}

void t2d_set_identity(SgMatrix* m) { set_identity(m); }

int func_004a5400() {
  Toolkit2dState& s = t2d();
  s.vertexScratch = sg_malloc_guest(kVertexScratchBytes, kScratchHint);
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      120, static_cast<int32_t>(qz_guest_read32(kBrushEntriesPerBlockWord)), 16,
      static_cast<int32_t>(qz_guest_read32(kBrushPreallocBlocksWord)), &s.brushFreeListHeader, kBrushListHint);
  s.brushFreeList = list ? qz_h2g(list) : 0;
  return 1;
}
QZ_NATIVE(0x4A5400, func_004a5400, "i");

int func_004a53b0() {
  Toolkit2dState& s = t2d();
  if (s.brushFreeList) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(s.brushFreeList));
  s.brushFreeList = 0;
  sg_free_guest(s.vertexScratch);
  s.vertexScratch = 0;
  return 1;
}
QZ_NATIVE(0x4A53B0, func_004a53b0, "i");

int func_004aa6c0() {
  Toolkit2dState& s = t2d();
  s.ctmTop = 0;
  SgMatrix* base = qzsg_SgMatrixCreate();
  s.ctmStack[0] = base ? qz_h2g(base) : 0;
  if (base) set_identity(base);
  set_identity(&s.metricMatrix);
  s.flatDepth = 1.0f;
  s.toleranceScale = 0.5f;
  s.curveSubdivision = 7;
  s.deviceValid = 0;
  s.toleranceValid = 0;
  for (int i = 1; i < 32; ++i) s.ctmStack[i] = 0;
  s.camera = 0;
  s.indexScratch = 0;
  s.indexScratchCapacity = 0;
  return 1;
}
QZ_NATIVE(0x4AA6C0, func_004aa6c0, "i");

int func_004aa620() {
  Toolkit2dState& s = t2d();
  for (GuestAddress& level : s.ctmStack) {
    if (level) qzsg_SgMatrixDestroy(qz_guest_ptr<SgMatrix>(level));
    level = 0;
  }
  s.ctmTop = 0;
  if (s.indexScratch) {
    sg_free_guest(s.indexScratch);
    s.indexScratch = 0;
    s.indexScratchCapacity = 0;
  }
  return 1;
}
QZ_NATIVE(0x4AA620, func_004aa620, "i");

int func_004aa550(void* camera) {
  // The toolkit's records live in the engine's lists: with the engine not started (no drawing
  // device) nothing is opened, instead of allocating from lists that do not exist.
  if (qz_guest_read32(kSgMatrixOpenCount) == 0) return 0;
  // A second open without a close would re-create free lists still linked into the engine's list
  // of free lists: such an open closes first.
  if (t2d().ctmStack[0] || t2d().pathFreeList) {
    assert(!"2D toolkit opened twice");
    func_004aa5c0();
  }
  func_004b1090();
  func_004ac870();
  func_004a5400();
  func_004a9330();
  func_004adb80();
  func_004aa6c0();
  FUN_004b1100();
  return func_004aa410(camera);
}
QZ_NATIVE(0x4AA550, func_004aa550, "ip");

int func_004aa5c0() {
  // Brushes, paths or fonts still live when the lists go.
  assert(used_in(t2d().brushFreeList) == 0);
  assert(used_in(t2d().pathFreeList) == scratch_records());
  assert(used_in(t2d().fontFreeList) == dictionary_fonts());
  FUN_004b11a0();
  func_004aa620();
  FUN_004adb50();
  func_004a91f0();
  func_004a53b0();
  func_004ac7f0();
  FUN_004b1050();
  return func_004aa410(nullptr);
}
QZ_NATIVE(0x4AA5C0, func_004aa5c0, "i");
