// Animation control of models in frames of 1/30 s, and the head look-at settings of slot 0.
#include "Graphics/Model/mdl_control.h"

#include <cstddef>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_setup.h"
#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"

namespace {

MdlModel* model_of(void* model) { return static_cast<MdlModel*>(model); }
// Mend: the slot is unchecked on the console, so a slot from script data above 3 read and wrote
// past the four slots; such a slot has no animation (nothing is read or written).
bool slot_ok(int32_t slot) { return slot >= 0 && slot < 4; }
MdlAnimSlotState& slot_of(void* model, int32_t slot) { return model_of(model)->slots[slot]; }
MdlUvAnimSlot* uv_of(MdlModel* m) { return reinterpret_cast<MdlUvAnimSlot*>(m->uv_slot); }
const MdlAnimTable* table_of(const MdlAnimSlotState& s) {
  return s.table ? qz_guest_ptr<MdlAnimTable>(s.table) : nullptr;
}

// The slot's table or, on slot 0, the model's material-animation table exists.
bool has_tables(void* model, int32_t slot) {
  return slot_of(model, slot).table || (slot == 0 && model_of(model)->mat_anim_table);
}

// The interpolator of the slot's hierarchy, or null.
SgtAnimInterpolator* slot_interp(const MdlAnimSlotState& s) {
  if (!s.hierarchy) return nullptr;
  const GuestAddress i = qz_guest_ptr<SgpHAnimHierarchy>(s.hierarchy)->interpolator;
  return i ? qz_guest_ptr<SgtAnimInterpolator>(i) : nullptr;
}

float frames(float seconds) { return qzpc_ee_div(seconds, kMdlFrameDuration); }
float clip_duration(GuestAddress animation) { return qz_guest_ptr<SgtAnimClip>(animation)->duration; }

MdlLookBlock& look_of(void* model) { return model_of(model)->slots[0].look; }
void set_look_mode(void* model, uint16_t mode) {
  MdlLookBlock& l = look_of(model);
  l.flags = static_cast<uint16_t>((l.flags & 0xFE1F) | mode);
}

}  // namespace

int32_t mdlAnimHasEntry(void* model, int32_t slot, int32_t id) {
  if (!slot_ok(slot)) return 0;
  MdlModel* m = model_of(model);
  // Mend: a negative id answers 1 whenever the table exists without reading in front of its
  // entries (the word there is the table's own entries address for -1 only).
  if (const MdlAnimTable* t = table_of(m->slots[slot]); t && id < t->count) {
    if (id < 0 || qz_guest_ptr<MdlAnimEntry>(t->entries + 80u * static_cast<uint32_t>(id))->animation != 0) return 1;
  }
  if (slot == 0 && m->mat_anim_table) {
    const MdlMatAnimTable& t = *qz_guest_ptr<MdlMatAnimTable>(m->mat_anim_table);
    if (id < t.count &&
        (id < 0 || qz_guest_ptr<MdlMatAnimEntry>(t.entries + 8u * static_cast<uint32_t>(id))->list != 0))
      return 1;
  }
  return 0;
}

// Always 1 to the game, which never reads it; the stand-in interfaces take it as void.
void mdlAnimSet(void* model, int32_t slot, int32_t id, int32_t blend, int32_t flags) {
  if (!mdlAnimHasEntry(model, slot, id)) return;
  MdlModel* m = model_of(model);
  MdlAnimSlotState& s = m->slots[slot];
  if (slot == 0) {
    const MdlAnimEntry* e = mdl_anim_entry(&s, id);
    if (mdl_anim_entry_plays(e)) {
      m->base = e->base;
    } else {
      mdlInitIdentityMatrix(&m->base);
    }
    mdlUvAnimSet(m->clump, uv_of(m), static_cast<int16_t>(id), static_cast<int16_t>(blend),
                 static_cast<uint32_t>(flags));
  }
  func_003138e0(&s, static_cast<int16_t>(id), static_cast<int16_t>(blend), static_cast<uint32_t>(flags));
  if (slot == 0) {
    MdlCueBlock* cues = reinterpret_cast<MdlCueBlock*>(m->cues);
    if (cues->bank && !(flags & 0x40)) func_0031ef80(cues, static_cast<int16_t>(id), static_cast<int16_t>(blend));
  }
  for (const MdlAttachSlot& a : m->attach)
    if ((a.flags & 1) && a.model && mdlStreamRead(a.model)) mdlAnimSet(qz_g2h(a.model), 0, id, blend, flags);
}

int32_t mdlAnimGetId(void* model, int32_t slot) {
  return slot_ok(slot) && has_tables(model, slot) ? slot_of(model, slot).anim_id : -1;
}

int32_t mdlAnim003185b0(void* model, int32_t slot) { return slot_ok(slot) && has_tables(model, slot) ? 1 : 0; }

int32_t mdlAnimEntryIsPlaceholder(void* model, int32_t slot, int32_t id) {
  if (!slot_ok(slot)) return 0;
  const MdlAnimEntry* e = mdl_anim_entry(&slot_of(model, slot), id);
  return e && e->animation == kMdlPlaceholderMark ? 1 : 0;
}

float mdlAnimGetDurationInFrame(void* model, int32_t slot) {
  if (!slot_ok(slot)) return 0.0f;
  const MdlAnimSlotState& s = slot_of(model, slot);
  if (s.anim_id < 0) return 0.0f;
  const SgtAnimInterpolator* i = slot_interp(s);
  if (!i || !i->current_animation) return 0.0f;
  return frames(clip_duration(i->current_animation));
}

float mdlAnimGetDurationInFrameById(void* model, int32_t slot, int32_t id) {
  if (!slot_ok(slot)) return 0.0f;
  const MdlAnimSlotState& s = slot_of(model, slot);
  if (!s.hierarchy) return 0.0f;
  // Mend: an id whose entry plays no real animation has no duration (it read guest address 0).
  const MdlAnimEntry* e = mdl_anim_entry(&s, id);
  if (!mdl_anim_entry_plays(e)) return 0.0f;
  return frames(clip_duration(e->animation));
}

float mdlAnimGetCurrentFrame(void* model, int32_t slot) {
  if (!slot_ok(slot)) return 0.0f;
  const MdlAnimSlotState& s = slot_of(model, slot);
  return s.anim_id < 0 ? 0.0f : frames(s.time);
}

void mdlAnim00318770(void* model, int32_t slot, float frame) {
  if (!slot_ok(slot)) return;
  MdlModel* m = model_of(model);
  MdlAnimSlotState& s = m->slots[slot];
  const float t = frame * kMdlFrameDuration;
  // (A slot without a skeleton has no interpolator to set: nothing to do there, as at the start.)
  if (mdl_anim_entry_plays(mdl_anim_entry(&s, s.anim_id)) && slot_interp(s)) {
    qzsg_func_003d5e40(qz_guest_ptr<SgpHAnimHierarchy>(s.hierarchy)->interpolator, t);
    s.flags |= kMdlSlotTimeSet;
  }
  if (slot == 0) func_00314730(uv_of(m), t);
}

void mdlAnimSetSpeed(void* model, int32_t slot, float speed) {
  if (!slot_ok(slot)) return;
  MdlModel* m = model_of(model);
  m->slots[slot].speed = speed;
  if (slot == 0) uv_of(m)->speed = speed;
}

// ---- Look-at ----

int32_t mdlLookAtIsActive(void* model) { return (look_of(model).flags & kMdlLookModes) ? 1 : 0; }

void mdlLookAtSetTargetPosXYZ(void* model, const float* vector) {
  set_look_mode(model, kMdlLookWorld);
  std::memcpy(look_of(model).target, vector, 12);
}

void mdlLookAtSetTargetPosXYZCS(void* model, const float* vector) {
  set_look_mode(model, kMdlLookCamera);
  std::memcpy(look_of(model).target, vector, 12);
}

void mdlLookAtSetTargetPosXY(void* model, float first, float second) {
  set_look_mode(model, kMdlLookAngles);
  look_of(model).target[0] = first;
  look_of(model).target[1] = second;
}

void mdlLookAtDisableTarget(void* model) { look_of(model).flags |= kMdlLookRelease; }
void mdl003191b0(void* model) { look_of(model).flags |= kMdlLookReseed; }
void mdlLookAtSetBlendRotFactor(void* model, float factor) { look_of(model).blend = factor; }
void mdlLookAtSetMaxAngles(void* model, float first, float second) {
  look_of(model).limit1 = first;
  look_of(model).limit2 = second;
}
void mdlLookAtSetTargetScale(void* model, const float* scale) { std::memcpy(look_of(model).scale, scale, 12); }
void mdlLookAtSetFlags(void* model, uint16_t flags) { look_of(model).flags = flags; }
uint16_t mdlLookAtGetFlags(void* model) { return look_of(model).flags; }

// The scene code reads a slot's end flag through these constants.
static_assert(offsetof(MdlModel, slots) + offsetof(MdlAnimSlotState, state) == kMdlAnimSlotEnded &&
              sizeof(MdlAnimSlotState) == kMdlAnimSlotStride);
