// Atomic set-up after a model's clump is read (doubled bounds, skin and material-effect
// pipelines) and the UV-animation table's material names, material list and release.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgpAtomic;
struct SgpMaterial;

struct MdlUvAnimSlot {
  uint16_t flags;  // bit 0 loop
  uint8_t state;   // 1 ended (the id's UV animation holds its last key), 0 playing
  uint8_t reserved3;
  int16_t anim_id;  // -1 none
  uint16_t reserved6;
  float speed;
  float time0;  // the materials' own UV animations
  float time1;  // the id's UV animations
  uint16_t countdown;
  uint16_t reserved22;
  GuestAddress table;  // MdlUvAnimTable
};
static_assert(sizeof(MdlUvAnimSlot) == 28);

struct MdlUvAnimEntry {
  GuestAddress dictionary;
  uint32_t flags;  // bit 0 alias
};
struct MdlUvAnimTable {
  GuestAddress entries;     // table + 16
  GuestAddress dictionary;  // load-time dictionary
  GuestAddress materials;   // growable list of 4-byte material entries
  uint16_t count;
  int16_t refs;
};
static_assert(sizeof(MdlUvAnimTable) == 16 && sizeof(MdlUvAnimEntry) == 8);

// Platform pipeline ids: the large-skin atomic pipeline and the material pipeline per effect type.
constexpr uint32_t kMdlLargeSkinPipeline = 0x1001F;
constexpr uint32_t kMdlLargeSkinBones = 64;

SgpAtomic* mdlDoubleAtomicEntryW(SgpAtomic* atomic, void* data);
SgpAtomic* mdlSetupAtomicMatFX(SgpAtomic* atomic, void* frame);
SgpAtomic* mdlSetupMatFXMaterials(SgpAtomic* atomic, void* data);
GuestAddress mdlSetupMatFXMaterial(GuestAddress material);
SgpAtomic* func_00314510(SgpAtomic* atomic, void* data);

GuestAddress mdlGetMaterialNameUserData(GuestAddress material);
uint32_t mdlAppendUniqueListEntry(uint32_t value, GuestAddress list);
void mdlReleaseBlendTrack(GuestAddress table);

// Copy callbacks of stepped UV interpolators and the do-nothing pair of a frozen one.
void mdlKeyFrameBlendCopy(GuestAddress out, GuestAddress in1, GuestAddress in2, float alpha);
void func_00314060(GuestAddress out, GuestAddress in1, GuestAddress in2, float time, GuestAddress custom);
void FUN_003140a0(GuestAddress out, GuestAddress in1, GuestAddress in2, float alpha);
void FUN_003140b0(GuestAddress out, GuestAddress in1, GuestAddress in2, float time, GuestAddress custom);

// UV animation of a model: the material list and stepped materials, binding an id, the per-tick
// advance, setting the time, and the loop callbacks (interpolator, UV slot or 0) -> interpolator.
void mdlSetupUvAnims(MdlUvAnimSlot* slot, GuestAddress clump);
int16_t mdlUvAnimSet(GuestAddress clump, MdlUvAnimSlot* slot, int16_t id, int16_t fade_frames, uint32_t flags);
void func_00314d30(MdlUvAnimSlot* slot);
void func_00314730(MdlUvAnimSlot* slot, float time);
GuestAddress mdlAnimLoopCallback(GuestAddress interpolator, GuestAddress slot);
GuestAddress mdlAnimLoopRewind(GuestAddress interpolator, GuestAddress slot);
SgpAtomic* mdlForEachAtomicListEntry(SgpAtomic* atomic, void* pair);
