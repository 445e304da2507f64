// The effect kind table: 32 kinds of 13 handler slots each, guest function words in the console
// executable's data. The effects core reaches a kind only through these calls, which fetch the
// slot's word and call it through the function registry with the call site's signature.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"

constexpr GuestAddress kEffKindTable = 0x69BE20;
constexpr uint32_t kEffKindCount = 32;
constexpr uint32_t kEffKindSlotCount = 13;
constexpr uint32_t kEffKindRowBytes = 4 * kEffKindSlotCount;

enum EffKindSlot : uint32_t {
  kEffSlotCreate = 0,
  kEffSlotAdvanceAndQueue = 1,
  kEffSlotAdvance = 2,
  kEffSlotQueue = 3,
  kEffSlotFree = 4,
  kEffSlotClone = 5,
  kEffSlotShareResource = 6,
  kEffSlotReset = 7,
  kEffSlotSetPosition = 8,
  kEffSlotSetRotation = 9,
  kEffSlotSetScale = 10,
  kEffSlotSetScaleVector = 11,
  kEffSlotSetColor = 12,
};

// The guest function word of (kind, slot); 0 for an empty slot or a kind outside the table.
GuestAddress eff_kind_slot_word(uint32_t kind, uint32_t slot);
// The native function to call for (kind, slot) with the call site's signature; null when the slot
// is empty and optional (slots 7 to 12) or the kind lies outside the table.
QzHostFn eff_kind_slot(uint32_t kind, uint32_t slot, FnSignature call_site);

// The core's calls of each slot. `kind_object` is the node's kind object, passed on to the
// setters that take it.
GuestAddress eff_kind_create(uint32_t kind, void* node_data);
GuestAddress eff_kind_clone(uint32_t kind, GuestAddress instance);
void eff_kind_advance(uint32_t kind, GuestAddress instance);
void eff_kind_queue(uint32_t kind, GuestAddress instance);
// Only for a non-zero instance.
void eff_kind_free(uint32_t kind, GuestAddress instance);
void eff_kind_reset(uint32_t kind, GuestAddress instance);
void eff_kind_set_position(uint32_t kind, GuestAddress instance, const float* position, void* kind_object);
void eff_kind_set_rotation(uint32_t kind, GuestAddress instance, const float* rotation);
void eff_kind_set_scale(uint32_t kind, GuestAddress instance, float scale);
void eff_kind_set_scale_vector(uint32_t kind, GuestAddress instance, const float* scale, void* kind_object);
void eff_kind_set_color(uint32_t kind, GuestAddress instance, uint32_t colour, void* kind_object);

// The handlers of the empty kinds (no arguments): 0, and four that do nothing.
int32_t FUN_00324650();
void FUN_00324630();
void FUN_00324640();
void FUN_00324660();
void FUN_00324670();
