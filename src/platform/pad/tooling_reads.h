// The pad tooling's reads of game records in guest memory: every read lies in
// 0x100000..0x3FFFFFC, and anything else reads as 0, so a missing or broken record never faults.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/runtime/guest_memory.h"

namespace qzpc_reads {

inline bool readable(GuestAddress a, uint32_t size = 4) {
  return a >= 0x100000 && a <= 0x4000000u - size && a <= 0x3FFFFFC;
}
inline uint32_t rd32(GuestAddress a) { return readable(a) ? qz_guest_read32(a) : 0; }
inline int32_t rd16(GuestAddress a) {
  if (!readable(a, 2)) return 0;
  int16_t v;
  memcpy(&v, qz_g2h(a), 2);
  return v;
}
inline uint32_t rdu16(GuestAddress a) { return static_cast<uint16_t>(rd16(a)); }
inline int32_t rd8(GuestAddress a) { return readable(a, 1) ? *static_cast<int8_t*>(qz_g2h(a)) : 0; }
inline float rdf(GuestAddress a) {
  const uint32_t u = rd32(a);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

}  // namespace qzpc_reads
