// Attached models in a parent's five slots, and the helper points of a model's skeleton.
#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_reader.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"

namespace {

// Mend: the slot index is unchecked on the console, so slot 5 and above wrote over the helper
// table word (+1008) and beyond; such a slot is refused.
bool slot_ok(uint16_t slot) {
  if (slot < kMdlAttachSlots) return true;
  std::fprintf(stderr, "qzmdl: attachment slot %u refused (slots are 0 to 4)\n", slot);
  return false;
}

// Stores a new attached model in the slot (its helper id stays as it was).
GuestAddress hold(GuestAddress parent, uint16_t slot, GuestAddress model) {
  if (!model) return 0;
  MdlAttachSlot& a = mdl_at(parent)->attach[slot];
  a.model = model;
  mdl_at(model)->flags |= kMdlFlagOwnerUpdates | kMdlFlagAttached;
  a.flags |= 1;
  return model;
}

// The world matrix of the frame carrying the helper id as "tarnHelperId" user data.
const SgMatrix* helper_frame_ltm(const MdlModel* m, uint16_t helper) {
  const GuestAddress f = mdl_calls().helper_frame(m->clump, kMdlHelperIdKey, helper);
  return f ? qzsg_SgFrameGetLTM(qz_g2h(f)) : nullptr;
}

}  // namespace

GuestAddress func_003192a0(GuestAddress parent, uint16_t slot, uint16_t type, int16_t id, const char* path,
                           uint32_t flags) {
  if (!slot_ok(slot)) return 0;
  return hold(parent, slot, mdlCreateFromPath(type, id, path, flags));
}

GuestAddress func_00319390(GuestAddress parent, uint16_t slot, uint16_t type, int16_t id, GuestAddress image,
                           uint32_t size, uint32_t flags) {
  if (!slot_ok(slot)) return 0;
  return hold(parent, slot, mdlCreateFromRmdMemory(type, id, image, size, flags));
}

GuestAddress func_00319490(GuestAddress parent, uint16_t slot, uint16_t type, int16_t id, uint32_t flags) {
  if (!slot_ok(slot)) return 0;
  return hold(parent, slot, mdlCreateAndResolvePath(type, id, flags));
}

GuestAddress func_003195f0(GuestAddress parent, uint16_t slot, GuestAddress source) {
  if (!slot_ok(slot)) return 0;
  return hold(parent, slot, mdlClone(source));
}

void mdl003196d0(GuestAddress parent, uint16_t slot, int32_t helper) {
  if (slot_ok(slot)) mdl_at(parent)->attach[slot].helper = helper;
}

int32_t mdlDestroyAttachedWpn(GuestAddress parent, uint16_t slot) {
  if (!slot_ok(slot)) return 0;
  MdlAttachSlot& a = mdl_at(parent)->attach[slot];
  if (!a.model) return 0;
  mdlDestroy(qz_g2h(a.model));
  a.model = 0;
  a.flags &= static_cast<uint8_t>(~1u);
  return 1;
}

void mdlSetAttachedWpnParentMatrix(MdlModel* model, const SgMatrix* matrix) {
  for (const MdlAttachSlot& a : model->attach)
    if (a.model) std::memcpy(&mdl_at(a.model)->parent, matrix, sizeof(SgMatrix));
}

int32_t mdlGetHelperMatrix(GuestAddress model, uint16_t helper, SgMatrix* out) {
  const MdlModel* m = mdl_at(model);
  if (m->helpers) return mdlComputeAttachMatrix(out, m->helpers, helper, m->clump);
  const SgMatrix* ltm = helper_frame_ltm(m, helper);
  if (!ltm) return 0;
  std::memcpy(out, ltm, sizeof(SgMatrix));
  return 1;
}

int32_t mdlGetHelperPosition(GuestAddress model, uint16_t helper, float* out) {
  const MdlModel* m = mdl_at(model);
  SgMatrix w;
  const SgMatrix* found = nullptr;
  if (m->helpers) {
    if (mdlComputeAttachMatrix(&w, m->helpers, helper, m->clump)) found = &w;
  } else {
    found = helper_frame_ltm(m, helper);
  }
  if (!found) return 0;
  std::memcpy(out, &found->pos, 12);
  return 1;
}

int32_t mdlGetHelperCount(GuestAddress model) {
  const MdlModel* m = mdl_at(model);
  if (m->helpers) return qz_guest_ptr<MdlHelperTable>(m->helpers)->count;
  return mdl_calls().helper_frames(m->clump, kMdlHelperIdKey);
}
