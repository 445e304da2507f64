// Skeletal animation of models: the shared animation tables, starting an id on one of a model's
// four animation slots, the per-update advance and pose with cross-fades and layering, the end and
// loop handling, the per-animation effect sets, the material animation that follows slot 0 and the
// release of what a slot owns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// One frame of the game (1/30 s).
constexpr float kMdlFrameDuration = 0.033333335f;

// Slot flags (u16 at slot +0).
constexpr uint16_t kMdlSlotLoop = 0x01, kMdlSlotLayered = 0x02, kMdlSlotTimeSet = 0x04, kMdlSlotScaleKey = 0x10;
// Start flags of func_003138e0.
constexpr uint32_t kMdlStartLoop = 0x01, kMdlStartNoWrapper = 0x20;

struct MdlAnimEntry {
  SgMatrix base;
  GuestAddress animation;  // 0, the placeholder mark, or an animation of the engine's toolkit
  uint32_t flags;          // bit 0: alias (another entry owns the animation)
  uint32_t reserved[2];
};
static_assert(sizeof(MdlAnimEntry) == 80 && offsetof(MdlAnimEntry, animation) == 64);

struct MdlAnimTable {
  GuestAddress entries;  // table + 16
  uint16_t count;
  int16_t refs;
  uint32_t reserved[2];
};
static_assert(sizeof(MdlAnimTable) == 16);

struct MdlAnimResourceSet {
  uint32_t count;
  uint8_t colour[4];
  float scale[3];
  GuestAddress lists;  // count effect lists, at +52
  GuestAddress active_list;
  GuestAddress pending_list;
  GuestAddress wrappers;  // count shared wrappers, at +52 + 4 x count
  GuestAddress active_wrapper;
  GuestAddress pending_wrapper;
  uint32_t wrapper_pending;
  uint16_t countdown;
  uint16_t reserved50;
};
static_assert(sizeof(MdlAnimResourceSet) == 52 && offsetof(MdlAnimResourceSet, lists) == 20 &&
              offsetof(MdlAnimResourceSet, wrapper_pending) == 44 && offsetof(MdlAnimResourceSet, countdown) == 48);

struct MdlMatAnimEntry {
  GuestAddress list;
  uint32_t flags;  // bit 0: alias
};
struct MdlMatAnimTable {
  GuestAddress entries;  // table + 8
  uint16_t count;
  int16_t refs;
};
static_assert(sizeof(MdlMatAnimEntry) == 8 && sizeof(MdlMatAnimTable) == 8);

GuestAddress mdlCreateAnimEntryTable(uint16_t count);
// The entry of an id in a slot's table: null when there is no table or the id is negative or at
// or beyond the count.
MdlAnimEntry* mdl_anim_entry(const MdlAnimSlotState* slot, int32_t id);
// An entry plays when its animation word is neither 0 nor the placeholder mark.
bool mdl_anim_entry_plays(const MdlAnimEntry* entry);

void func_003138e0(MdlAnimSlotState* slot, int16_t id, int16_t fade_frames, uint32_t flags);
MdlAnimSlotState* func_00313490(MdlAnimSlotState* slot, MdlAnimSlotState* previous);
// The loop callback of a slot's hierarchy interpolator (interpolator or 0, slot) -> interpolator.
GuestAddress func_00313090(GuestAddress interpolator, GuestAddress slot);
int32_t mdlBlendAnimInterpolators(GuestAddress out, GuestAddress in1, GuestAddress in2, float alpha);
uint16_t mdlAnimResourceSetUpdate(GuestAddress set, GuestAddress model);
// words: the model's material-animation table word and the current-list word after it.
void mdlTrackPlayerUpdate(GuestAddress* words, MdlAnimSlotState* slot0);
void func_003132c0(MdlAnimSlotState* slot);
void mdlReleaseAnimEntryTable(GuestAddress table);
