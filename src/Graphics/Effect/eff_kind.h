// The effect kind table: 32 kinds of 13 handler slots each, guest function words in the console
// executable's data. The effects core reaches a kind only through these calls, which fetch the
// slot's word and call it through the function registry with the call site's signature.
#pragma once
#include <cstddef>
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

// One kind's row of the table: the guest function word of each slot, 0 for an empty slot.
struct EffKindRow {
  GuestAddress create, advanceAndQueue, advance, queue, free, clone, shareResource, reset, setPosition, setRotation,
      setScale, setScaleVector, setColor;
};
// The whole table, kinds 0 to 31, at kEffKindTable in console data.
struct EffKindTable {
  EffKindRow kinds[kEffKindCount];
};
static_assert(sizeof(EffKindRow) == kEffKindRowBytes && sizeof(EffKindTable) == kEffKindRowBytes * kEffKindCount &&
              offsetof(EffKindRow, advanceAndQueue) == 4 * kEffSlotAdvanceAndQueue &&
              offsetof(EffKindRow, shareResource) == 4 * kEffSlotShareResource &&
              offsetof(EffKindRow, setRotation) == 4 * kEffSlotSetRotation &&
              offsetof(EffKindRow, setScale) == 4 * kEffSlotSetScale &&
              offsetof(EffKindRow, setScaleVector) == 4 * kEffSlotSetScaleVector &&
              offsetof(EffKindRow, setColor) == 4 * kEffSlotSetColor);
inline const EffKindTable* effKindTable() { return qz_guest_ptr<EffKindTable>(kEffKindTable); }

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
// The optional slots (7 to 12) answer the slot's result, 0 when the slot is empty.
int32_t eff_kind_reset(uint32_t kind, GuestAddress instance);
int32_t eff_kind_set_position(uint32_t kind, GuestAddress instance, const float* position, void* kind_object);
int32_t eff_kind_set_rotation(uint32_t kind, GuestAddress instance, const float* rotation);
int32_t eff_kind_set_scale(uint32_t kind, GuestAddress instance, float scale);
int32_t eff_kind_set_scale_vector(uint32_t kind, GuestAddress instance, const float* scale, void* kind_object);
int32_t eff_kind_set_color(uint32_t kind, GuestAddress instance, uint32_t colour, void* kind_object);
// Slots 1 and 6, which the core itself never calls: a kind's combined advance and queue, and its
// resource sharing with another instance. Skipped when the slot is empty; the slot's result or 0.
int32_t eff_kind_advance_and_queue(uint32_t kind, GuestAddress instance);
int32_t eff_kind_share_resource(uint32_t kind, GuestAddress instance, GuestAddress other);

// The handlers of the empty kinds (no arguments): 0, and four that do nothing.
int32_t FUN_00324650();
void FUN_00324630();
void FUN_00324640();
void FUN_00324660();
void FUN_00324670();
