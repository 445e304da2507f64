// Console data of the effects core planted at its guest addresses for tests: the kind table with
// the five empty-kind handlers in the empty kinds' rows and recording fakes in the others (bound
// through the production binding rows and patch rows at the table's words), and the particle
// tank's 16-byte constant, with a plausible and an odd value set.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "native_row.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace efftest {

constexpr GuestAddress kTankConstant = 0x69BE10;
// Guest addresses of the fake kinds' handlers: kind k, slot s.
constexpr GuestAddress fake_address(uint32_t k, uint32_t s) { return 0x6F0000 + 0x100 * k + 4 * s; }

// The rows of the kinds with handlers: kind and its empty slots (bits).
struct KindRow {
  uint32_t kind;
  uint32_t empty;
};
constexpr uint32_t bit(uint32_t s) { return 1u << s; }
constexpr KindRow kKindRows[] = {
    {1, bit(11)},           {2, bit(6) | bit(11)},         {4, bit(6) | bit(9) | bit(11)},
    {5, bit(6) | bit(9) | bit(11)}, {7, bit(11)},          {9, bit(6) | bit(9) | bit(10) | bit(11)},
    {10, bit(6)},           {12, bit(6)},                  {13, bit(6) | bit(11)},
    {15, bit(6) | bit(11)}, {16, bit(6)},
    {21, bit(6) | bit(8) | bit(9) | bit(10) | bit(11) | bit(12)},
    {23, bit(8) | bit(9) | bit(10) | bit(11)}, {26, bit(11)}, {27, bit(11)}, {28, bit(11)},
    {29, bit(11)},          {30, bit(6) | bit(9) | bit(10) | bit(11)}, {31, bit(6) | bit(11)},
};
// The empty kinds' handler of each slot.
constexpr GuestAddress kEmptyKindSlots[13] = {0x324650, 0x324630, 0x324630, 0x324630, 0x324630,
                                               0x324650, 0x324640, 0x324630, 0x324640, 0x324640,
                                               0x324660, 0x324640, 0x324670};

// One call a fake kind saw.
struct KindCall {
  uint32_t kind, slot;
  uint32_t a, b, c;
  float f;
};
inline std::vector<KindCall>& kind_calls() {
  static std::vector<KindCall> v;
  return v;
}
// The instance the fakes' create and clone return: the kind's fake record.
constexpr GuestAddress fake_instance(uint32_t k) { return 0x6F8000 + 0x40 * k; }

template <uint32_t K, uint32_t S>
struct Fake {
  static int32_t ints(uint32_t a, uint32_t b, uint32_t c) {
    kind_calls().push_back({K, S, a, b, c, 0.0f});
    return S == kEffSlotCreate || S == kEffSlotClone ? static_cast<int32_t>(fake_instance(K)) : 0;
  }
  static int32_t scale(uint32_t instance, float f) {
    kind_calls().push_back({K, S, instance, 0, 0, f});
    return 0;
  }
  // A create that works with host pointers both ways, as some kinds do.
  static void* create_pp(void* node_data) {
    kind_calls().push_back({K, S, qz_h2g(node_data), 0, 0, 0.0f});
    return qz_g2h(fake_instance(K));
  }
};

// Patch rows for every fake: call-site signatures, but kind 10's create takes and gives pointers.
template <uint32_t K, uint32_t S>
QzPatchRow patch_row() {
  const GuestAddress loc = kEffKindTable + kEffKindRowBytes * K + 4 * S;
  if constexpr (S == kEffSlotSetScale) return {loc, reinterpret_cast<QzFnPtr>(&Fake<K, S>::scale), "iix"};
  if constexpr (S == kEffSlotCreate && K == 10) return {loc, reinterpret_cast<QzFnPtr>(&Fake<K, S>::create_pp), "pp"};
  return {loc, reinterpret_cast<QzFnPtr>(&Fake<K, S>::ints), "iiii"};
}

template <uint32_t K, size_t... S>
void add_kind_rows(std::vector<QzPatchRow>& rows, std::index_sequence<S...>) {
  (rows.push_back(patch_row<K, static_cast<uint32_t>(S)>()), ...);
}
template <size_t... I>
std::vector<QzPatchRow> all_patch_rows(std::index_sequence<I...>) {
  std::vector<QzPatchRow> rows;
  (add_kind_rows<kKindRows[I].kind>(rows, std::make_index_sequence<13>()), ...);
  return rows;
}

// The kind table as the console data holds it, bound as the program binds it.
inline void plant_kind_table() {
  for (uint32_t k = 0; k < kEffKindCount; ++k)
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s) qz_guest_write32(kEffKindTable + kEffKindRowBytes * k + 4 * s, kEmptyKindSlots[s]);
  for (const KindRow& r : kKindRows)
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * r.kind + 4 * s, (r.empty & bit(s)) ? 0 : fake_address(r.kind, s));
  static std::vector<QzPatchRow> rows = all_patch_rows(std::make_index_sequence<std::size(kKindRows)>());
  static std::vector<const QzPatchRow*> patch;
  patch.clear();
  for (const QzPatchRow& r : rows) patch.push_back(&r);
  static std::vector<const QzNativeRow*> native;
  native.clear();
  for (GuestAddress a : {0x324630u, 0x324640u, 0x324650u, 0x324660u, 0x324670u}) {
    const QzNativeRow* row = native_row(a);
    ASSERT_NE(row, nullptr) << "no production row for " << std::hex << a;
    native.push_back(row);
  }
  qzpc_apply_tables({native.data(), native.size(), nullptr, 0, nullptr, 0, patch.data(), patch.size()});
  kind_calls().clear();
}

// The tank constant: a plausible value set (white) and an odd one, to show it is read from memory.
constexpr std::array<uint32_t, 4> kTankConstantPlausible = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
constexpr std::array<uint32_t, 4> kTankConstantOdd = {0x40C00000, 0x12345678, 0xBF000000, 0x00000001};
inline void plant_tank_constant(const std::array<uint32_t, 4>& v) { std::memcpy(qz_g2h(kTankConstant), v.data(), 16); }

}  // namespace efftest
