// Atomic set-up of a model's clump and the UV-animation table's shared pieces.
#include "Graphics/Model/mdl_setup.h"

#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_anim.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_userdata.h"

namespace {

// Readies a clump's atomics and materials for drawing and serves the UV-animation table. The
// atomic callbacks look at the geometry's skin first: past 64 bones the pipelines are replaced,
// and skin type or material effects are chosen from the materials. Material names and the
// duplicate-free list feed the UV-animation binding, and the table's release drops what it owns at
// the last reference. The copy and do-nothing callbacks double as markers, since other code
// recognises stepped and frozen interpolators by their addresses.
GuestAddress addr(const void* p) { return qz_h2g(const_cast<void*>(p)); }

// Calls f on every material of the atomic's geometry.
template <class F>
void for_materials(SgpAtomic* atomic, F f) {
  if (!atomic->geometry) return;
  const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  for (int32_t i = 0; i < g->matList.count; ++i) f(qz_guest_read32(g->matList.materials + 4u * uint32_t(i)));
}

// The geometry's skin when it has more than 64 bones, else 0.
bool large_skin(const SgpAtomic* atomic) {
  // Exactly 64 bones still counts as small; an atomic without geometry or skin does too.
  if (!atomic->geometry) return false;
  const GuestAddress skin = mdl_calls().geometry_skin(atomic->geometry);
  return skin && mdl_calls().skin_bones(skin) > kMdlLargeSkinBones;
}

}  // namespace

SgpAtomic* mdlDoubleAtomicEntryW(SgpAtomic* atomic, void*) {
  if (atomic->geometry) {
    const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
    for (int32_t i = 0; i < g->numMorphTargets; ++i) {
      SgpMorphTarget* t = qz_guest_ptr<SgpMorphTarget>(g->morphTarget + uint32_t(i) * sizeof(SgpMorphTarget));
      // Doubling accumulates: a radius of 1.5 becomes 3, and 6 if the same geometry is visited
      // again.
      t->boundingSphere.radius *= 2.0f;
    }
  }
  atomic->interpolator.flags |= 2;  // the engine recomputes the bounding sphere
  return atomic;
}

GuestAddress mdlSetupMatFXMaterial(GuestAddress material) {
  static constexpr uint32_t kByEffect[7] = {0x10020, 0x10021, 0x10022, 0x10023, 0x10024, 0x1002A, 0x1002B};
  const int32_t e = mdl_calls().matfx_effects(material);
  // The range test guards the table index; effect 5 gives 0x1002A, while -1 or 7 falls back to
  // 0x10020, the same as effect 0.
  const GuestAddress pipe = mdl_calls().platform_pipeline(e >= 0 && e <= 6 ? kByEffect[e] : 0x10020);
  qz_guest_ptr<SgpMaterial>(material)->pipeline = pipe;
  return pipe;
}

SgpAtomic* mdlSetupAtomicMatFX(SgpAtomic* atomic, void*) {
  if (!large_skin(atomic)) return atomic;
  atomic->pipeline = mdl_calls().platform_pipeline(kMdlLargeSkinPipeline);
  for_materials(atomic, mdlSetupMatFXMaterial);
  return atomic;
}

// Leaves the atomic's own pipeline alone, so it can run again whenever a material's effect
// changes.
SgpAtomic* mdlSetupMatFXMaterials(SgpAtomic* atomic, void*) {
  if (large_skin(atomic)) for_materials(atomic, mdlSetupMatFXMaterial);
  return atomic;
}

SgpAtomic* func_00314510(SgpAtomic* atomic, void*) {
  MdlCalls& c = mdl_calls();
  const GuestAddress a = addr(atomic);
  if (atomic->geometry && c.geometry_skin(atomic->geometry)) {
    const int32_t type = c.skin_type(a);
    // Types 0 and 3 stay as they are; others become 2 if at least one material has an effect, else
    // 1.
    if (type == 0 || type == 3) return atomic;
    bool effects = false;
    for_materials(atomic, [&](GuestAddress m) { effects |= c.matfx_effects(m) != 0; });
    c.set_skin_type(a, effects ? 2 : 1);
  } else {
    c.enable_matfx(a);
  }
  return atomic;
}

GuestAddress mdlGetMaterialNameUserData(GuestAddress material) {
  const int32_t n = SgpMaterialGetUserDataArrayCount(material);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress array = SgpMaterialGetUserDataArray(material, i);
    const GuestAddress name = SgpUserDataArrayGetName(array);
    // The first array called "name" decides: if it is empty or not of format 3 the result is 0,
    // and later arrays are not tried.
    if (!name || std::strcmp(qz_guest_ptr<const char>(name), "name") != 0) continue;
    if (func_0048ef30(array) >= 1 && SgpUserDataArrayGetFormat(array) == 3) return func_0048ef80(array, 0);
    return 0;
  }
  return 0;
}

uint32_t mdlAppendUniqueListEntry(uint32_t value, GuestAddress list) {
  SgSList* l = qz_guest_ptr<SgSList>(list);
  for (int32_t i = 0; i < l->numElementsFilled; ++i)
    if (qz_guest_read32(l->entries + 4u * uint32_t(i)) == value) return value;
  void* e = qzsg__sgSListGetNewEntry(l, kMdlHint);
  if (e) std::memcpy(e, &value, 4);
  // The value comes back whether it was found, added or could not be added, so the result does not
  // report failure.
  return value;
}

void mdlReleaseBlendTrack(GuestAddress table) {
  MdlUvAnimTable* t = qz_guest_ptr<MdlUvAnimTable>(table);
  // Tests the count before the decrement: 2 becomes 1 and returns, 1 becomes 0 and frees.
  if (t->refs-- != 1) return;
  if (t->materials) qzsg__sgSListDestroy(qz_guest_ptr<SgSList>(t->materials));
  if (t->dictionary) mdl_calls().dict_destroy(t->dictionary);
  for (uint32_t i = 0; i < t->count; ++i) {
    const MdlUvAnimEntry* e = qz_guest_ptr<MdlUvAnimEntry>(t->entries + 8u * i);
    // An alias entry shares a dictionary that it does not own, so destroying it here would free it
    // twice.
    if (e->dictionary && !(e->flags & 1)) mdl_calls().dict_destroy(e->dictionary);
  }
  sg_free_guest(table);
}

void mdlKeyFrameBlendCopy(GuestAddress out, GuestAddress in1, GuestAddress, float) {
  // Takes the earlier key whole and ignores the second key and alpha, which holds the value until
  // the next key. The first 8 bytes of the output stay untouched.
  std::memmove(qz_g2h(out + 8), qz_g2h(in1 + 8), 24);
}
QZ_HOSTFN(mdlKeyFrameBlendCopy, "viiix");
void func_00314060(GuestAddress out, GuestAddress in1, GuestAddress, float, GuestAddress) {
  std::memmove(qz_g2h(out + 8), qz_g2h(in1 + 8), 24);
}
QZ_HOSTFN(func_00314060, "viiixi");
// Writes nothing, so a frozen interpolator's output keeps what it last held.
void FUN_003140a0(GuestAddress, GuestAddress, GuestAddress, float) {}
QZ_HOSTFN(FUN_003140a0, "viiix");
void FUN_003140b0(GuestAddress, GuestAddress, GuestAddress, float, GuestAddress) {}
QZ_HOSTFN(FUN_003140b0, "viiixi");
