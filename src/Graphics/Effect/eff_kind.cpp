// Effect kind dispatch through the kind table in console data, and the empty kinds' handlers.
#include "Graphics/Effect/eff_kind.h"

#include <cstring>

#include "platform/runtime/bindings.h"

// Turns a kind number and a slot into a call of the handler the table names. Each wrapper passes
// its slot and a signature string to slot_fn, which looks up the table word, has the registry
// resolve it to a host function and casts that to the wrapper's type. A lookup that yields null
// makes the wrapper do nothing or answer 0. The empty handlers at the top are registered under
// their guest addresses so that table words can resolve to them.
int32_t FUN_00324650() { return 0; }
QZ_NATIVE(0x324650, FUN_00324650, "i");
void FUN_00324630() {}
QZ_NATIVE(0x324630, FUN_00324630, "v");
void FUN_00324640() {}
QZ_NATIVE(0x324640, FUN_00324640, "v");
void FUN_00324660() {}
QZ_NATIVE(0x324660, FUN_00324660, "v");
void FUN_00324670() {}
QZ_NATIVE(0x324670, FUN_00324670, "v");

GuestAddress eff_kind_slot_word(uint32_t kind, uint32_t slot) {
  // Departure: a kind number beyond the table (it comes from effect files) reads as an empty kind
  // instead of reading whatever console data follows the table.
  if (kind >= kEffKindCount || slot >= kEffKindSlotCount) return 0;
  GuestAddress word;
  // A row is 13 consecutive 4-byte words, so the slot number is a word index: slot 8 is read at
  // byte 32, the setPosition field.
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&effKindTable()->kinds[kind]) + 4 * slot, 4);
  return word;
}

QzHostFn eff_kind_slot(uint32_t kind, uint32_t slot, FnSignature call_site) {
  const GuestAddress word = eff_kind_slot_word(kind, slot);
  const bool optional = slot >= kEffSlotReset || slot == kEffSlotAdvanceAndQueue || slot == kEffSlotShareResource;
  // Only an optional slot may be empty quietly. A zero word in create, advance, queue, free or
  // clone of a kind inside the table still goes to the registry, while a kind beyond the table
  // gives null for every slot.
  if (word == 0 && (optional || kind >= kEffKindCount)) return nullptr;
  return qz_fn_g2h_sig(word, call_site);
}

namespace {

// The cast is unchecked, so F and the site string must be kept in step by hand. The first letter
// is the result and the rest are the arguments: i for an integer or guest address, p for a host
// pointer, x for a float.
template <class F>
F* slot_fn(uint32_t kind, uint32_t slot, const char* site) {
  return reinterpret_cast<F*>(eff_kind_slot(kind, slot, qz_fn_sig_parse(site)));
}

}  // namespace

GuestAddress eff_kind_create(uint32_t kind, void* node_data) {
  auto* f = slot_fn<GuestAddress(void*)>(kind, kEffSlotCreate, "ip");
  // A 0 here means that no instance exists, which eff_kind_free accepts.
  return f ? f(node_data) : 0;
}

GuestAddress eff_kind_clone(uint32_t kind, GuestAddress instance) {
  auto* f = slot_fn<GuestAddress(GuestAddress)>(kind, kEffSlotClone, "ii");
  return f ? f(instance) : 0;
}

void eff_kind_advance(uint32_t kind, GuestAddress instance) {
  if (auto* f = slot_fn<int32_t(GuestAddress)>(kind, kEffSlotAdvance, "ii")) f(instance);
}

void eff_kind_queue(uint32_t kind, GuestAddress instance) {
  if (auto* f = slot_fn<int32_t(GuestAddress)>(kind, kEffSlotQueue, "ii")) f(instance);
}

void eff_kind_free(uint32_t kind, GuestAddress instance) {
  // Handlers take the instance as the address of their record and may read it at once, so 0 must
  // not reach them.
  if (instance == 0) return;
  if (auto* f = slot_fn<int32_t(GuestAddress)>(kind, kEffSlotFree, "ii")) f(instance);
}

int32_t eff_kind_reset(uint32_t kind, GuestAddress instance) {
  auto* f = slot_fn<int32_t(GuestAddress)>(kind, kEffSlotReset, "ii");
  return f ? f(instance) : 0;
}

int32_t eff_kind_advance_and_queue(uint32_t kind, GuestAddress instance) {
  auto* f = slot_fn<int32_t(GuestAddress)>(kind, kEffSlotAdvanceAndQueue, "ii");
  return f ? f(instance) : 0;
}

int32_t eff_kind_share_resource(uint32_t kind, GuestAddress instance, GuestAddress other) {
  auto* f = slot_fn<int32_t(GuestAddress, GuestAddress)>(kind, kEffSlotShareResource, "iii");
  return f ? f(instance, other) : 0;
}

// Departure (slots 8, 11 and 12): the node's kind object is passed as the extra argument the kinds
// read; the console left whatever its register held there.
int32_t eff_kind_set_position(uint32_t kind, GuestAddress instance, const float* position, void* kind_object) {
  auto* f = slot_fn<int32_t(GuestAddress, const float*, void*)>(kind, kEffSlotSetPosition, "iipp");
  return f ? f(instance, position, kind_object) : 0;
}

int32_t eff_kind_set_rotation(uint32_t kind, GuestAddress instance, const float* rotation) {
  auto* f = slot_fn<int32_t(GuestAddress, const float*)>(kind, kEffSlotSetRotation, "iip");
  return f ? f(instance, rotation) : 0;
}

int32_t eff_kind_set_scale(uint32_t kind, GuestAddress instance, float scale) {
  auto* f = slot_fn<int32_t(GuestAddress, float)>(kind, kEffSlotSetScale, "iix");
  return f ? f(instance, scale) : 0;
}

int32_t eff_kind_set_scale_vector(uint32_t kind, GuestAddress instance, const float* scale, void* kind_object) {
  auto* f = slot_fn<int32_t(GuestAddress, const float*, void*)>(kind, kEffSlotSetScaleVector, "iipp");
  return f ? f(instance, scale, kind_object) : 0;
}

int32_t eff_kind_set_color(uint32_t kind, GuestAddress instance, uint32_t colour, void* kind_object) {
  auto* f = slot_fn<int32_t(GuestAddress, uint32_t, void*)>(kind, kEffSlotSetColor, "iiip");
  return f ? f(instance, colour, kind_object) : 0;
}
