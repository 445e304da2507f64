// Shared by the Semblan unit's source files: reads of the static Semblan rows.
#pragma once
#include <cstring>

#include "Main/Battle/Data/datSemblan.h"
#include "platform/runtime/guest_memory.h"

namespace dat {

// A row of a table that was never loaded starts at guest address 0: its reads give 0.
inline uint8_t guest_u8(GuestAddress a) { return qz_guest_range_ok(a, 1) ? *qz_guest_ptr<const uint8_t>(a) : 0; }
inline uint16_t guest_u16(GuestAddress a) {
  uint16_t v = 0;
  if (qz_guest_range_ok(a, 2)) std::memcpy(&v, qz_g2h(a), 2);
  return v;
}
// Ids 192..223 are the party members' own Semblans.
inline bool is_party_semblan(uint32_t id) { return (id & 0xFFE0) == 0xC0; }
inline GuestAddress semblan_base_row(uint32_t id) {
  return qz_guest_read32(kDatSemblanBaseRowsWord) + kDatSemblanBaseRowBytes * id;
}
inline GuestAddress party_semblan_row(uint32_t id) {
  return qz_guest_read32(kDatPartySemblanRowsWord) + kDatPartySemblanRowBytes * (id - 192);
}
inline GuestAddress semblan_growth_row(uint32_t id) {
  return qz_guest_read32(kDatSemblanGrowthRowsWord) + kDatSemblanGrowthRowBytes * id;
}

}  // namespace dat
