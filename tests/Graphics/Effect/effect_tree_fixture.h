// Guest state for effect-tree tests: the engine's base over the test arena, the engine scratch
// stack, the default scale vector, and one recording kind (kind 3's row of the kind table) whose
// slots log what they were handed, vectors read at call time.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_tree.h"
#include "epl_builder.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg_test_arena.h"

namespace efftree_test {

constexpr uint32_t kKind = 3;
constexpr GuestAddress kSlotFns = 0x6E0000;  // slot s at + 0x10 s
constexpr GuestAddress kInstances = 0x6E8000;
constexpr GuestAddress kScratchLow = 0x6C0000, kScratchHigh = 0x6D0000;
constexpr GuestAddress kImage = 0x500000;
constexpr uint32_t kGuard = 0xC0DEC0DE;

struct Call {
  uint32_t slot;
  GuestAddress instance;
  float v[4];
  float f;
  uint32_t u;
};
inline std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}
inline uint32_t& next_instance() {
  static uint32_t n = 0;
  return n;
}

inline Call& log(uint32_t slot, GuestAddress instance) {
  calls().push_back(Call{slot, instance, {}, 0.0f, 0});
  return calls().back();
}
// The create also notes the data's reference B words (32 and 36) as it sees them.
inline GuestAddress k_create(void* data) {
  Call& c = log(kEffSlotCreate, 0);
  c.u = qz_h2g(data);
  std::memcpy(c.v, static_cast<const uint8_t*>(data) + 32, 8);
  return kInstances + 0x10 * next_instance()++;
}
inline GuestAddress k_clone(GuestAddress i) {
  log(kEffSlotClone, i);
  return kInstances + 0x10 * next_instance()++;
}
template <uint32_t S>
inline int32_t k_plain(GuestAddress i) {
  log(S, i);
  return 0;
}
template <uint32_t S>
inline int32_t k_vector(GuestAddress i, const float* v) {
  std::memcpy(log(S, i).v, v, 16);
  return 0;
}
template <uint32_t S>
inline int32_t k_vector_obj(GuestAddress i, const float* v, void*) {
  std::memcpy(log(S, i).v, v, 16);
  return 0;
}
inline int32_t k_scale(GuestAddress i, float f) {
  log(kEffSlotSetScale, i).f = f;
  return 0;
}
inline int32_t k_colour(GuestAddress i, uint32_t c, void*) {
  log(kEffSlotSetColor, i).u = c;
  return 0;
}

inline void plant_recording_kind() {
  const struct {
    uint32_t slot;
    const void* fn;
    const char* sig;
  } rows[] = {
      {kEffSlotCreate, reinterpret_cast<const void*>(&k_create), "ip"},
      {kEffSlotAdvanceAndQueue, reinterpret_cast<const void*>(&k_plain<1>), "ii"},
      {kEffSlotAdvance, reinterpret_cast<const void*>(&k_plain<2>), "ii"},
      {kEffSlotQueue, reinterpret_cast<const void*>(&k_plain<3>), "ii"},
      {kEffSlotFree, reinterpret_cast<const void*>(&k_plain<4>), "ii"},
      {kEffSlotClone, reinterpret_cast<const void*>(&k_clone), "ii"},
      {kEffSlotShareResource, reinterpret_cast<const void*>(&k_plain<6>), "ii"},
      {kEffSlotReset, reinterpret_cast<const void*>(&k_plain<7>), "ii"},
      {kEffSlotSetPosition, reinterpret_cast<const void*>(&k_vector_obj<8>), "iipp"},
      {kEffSlotSetRotation, reinterpret_cast<const void*>(&k_vector<9>), "iip"},
      {kEffSlotSetScale, reinterpret_cast<const void*>(&k_scale), "iix"},
      {kEffSlotSetScaleVector, reinterpret_cast<const void*>(&k_vector_obj<11>), "iipp"},
      {kEffSlotSetColor, reinterpret_cast<const void*>(&k_colour), "iiip"},
  };
  for (const auto& r : rows) {
    qz_fn_register_sig(kSlotFns + 0x10 * r.slot, r.fn, r.sig);
    qz_guest_write32(kEffKindTable + kEffKindRowBytes * kKind + 4 * r.slot, kSlotFns + 0x10 * r.slot);
  }
  calls().clear();
  next_instance() = 0;
}

// Every other kind's row as the executable's table fills an empty kind: the five stubs, so that a
// node of any kind in the table has its handlers (the tree calls slots 0 to 5 without a test).
inline void plant_empty_kinds() {
  const struct {
    GuestAddress guest;
    const void* fn;
    const char* sig;
  } stubs[] = {{0x324650, reinterpret_cast<const void*>(&FUN_00324650), "i"},
               {0x324630, reinterpret_cast<const void*>(&FUN_00324630), "v"},
               {0x324640, reinterpret_cast<const void*>(&FUN_00324640), "v"},
               {0x324660, reinterpret_cast<const void*>(&FUN_00324660), "v"},
               {0x324670, reinterpret_cast<const void*>(&FUN_00324670), "v"}};
  for (const auto& s : stubs) qz_fn_register_sig(s.guest, s.fn, s.sig);
  // The stub of each slot, 0 to 12.
  constexpr int kStubOfSlot[kEffKindSlotCount] = {0, 1, 1, 1, 1, 0, 2, 1, 2, 2, 3, 2, 4};
  for (uint32_t kind = 0; kind < kEffKindCount; ++kind) {
    if (kind == kKind) continue;
    for (uint32_t slot = 0; slot < kEffKindSlotCount; ++slot)
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * kind + 4 * slot, stubs[kStubOfSlot[slot]].guest);
  }
}

// The effect maths' scratch stack and guest memory for trees.
inline void open_effect_guest() {
  sgtest::open_engine_base(false);
  std::memset(qz_g2h(kEffKindTable), 0, kEffKindRowBytes * kEffKindCount);
  qz_guest_write32(engine_words::kScratchTop, kScratchHigh);
  qz_guest_write32(engine_words::kScratchBottom, kScratchLow);
  const float unit[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  std::memcpy(qz_g2h(kEffDefaultScaleVector), unit, 16);
  plant_recording_kind();
}

// An image planted at kImage with guard words after it; its guest address.
inline GuestAddress plant_image(const std::vector<uint8_t>& bytes) {
  std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
  for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kImage + uint32_t(bytes.size()) + 4 * i, kGuard);
  return kImage;
}
inline bool guards_intact(size_t size) {
  for (uint32_t i = 0; i < 16; ++i)
    if (qz_guest_read32(kImage + uint32_t(size) + 4 * i) != kGuard) return false;
  return true;
}

inline epltest::EplNodeSpec node_of_kind(uint16_t kind = kKind) {
  epltest::EplNodeSpec n;
  n.kind = kind;
  return n;
}

inline std::vector<uint32_t> slots_of(const std::vector<Call>& c) {
  std::vector<uint32_t> s;
  for (const Call& x : c) s.push_back(x.slot);
  return s;
}

}  // namespace efftree_test
