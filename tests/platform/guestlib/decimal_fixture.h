// Guest fixture of the decimal-conversion, printf and scanf tests: guest memory, the guest heap,
// a reentrancy record behind the word 0x782F30, and the executable's tables that the decimal
// conversion reads (powers of ten, texts), each worked out here from its definition.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/guestlib/decimal.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"

namespace decimal_fixture {

// A natural number as 32-bit digits, least significant first.
using Nat = std::vector<uint32_t>;

inline void mul_small(Nat& n, uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& d : n) {
    const uint64_t v = static_cast<uint64_t>(d) * m + carry;
    d = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  if (carry) n.push_back(static_cast<uint32_t>(carry));
}
// n = n / m; gives the remainder.
inline uint32_t div_small(Nat& n, uint32_t m) {
  uint64_t rem = 0;
  for (size_t i = n.size(); i-- > 0;) {
    const uint64_t v = (rem << 32) | n[i];
    n[i] = static_cast<uint32_t>(v / m);
    rem = v % m;
  }
  while (!n.empty() && n.back() == 0) n.pop_back();
  return static_cast<uint32_t>(rem);
}
inline int bit_length(const Nat& n) {
  if (n.empty()) return 0;
  return 32 * static_cast<int>(n.size() - 1) + (32 - __builtin_clz(n.back()));
}
inline bool bit(const Nat& n, int i) {
  return i >= 0 && static_cast<size_t>(i / 32) < n.size() && ((n[i / 32] >> (i % 32)) & 1u);
}

// The double nearest to n * 2^e2 (+ a little more when `sticky`), ties to even; normal range only.
inline uint64_t nearest_double(const Nat& n, int e2, bool sticky) {
  const int len = bit_length(n);
  uint64_t m = 0;
  for (int i = 0; i < 53; ++i) m = (m << 1) | (bit(n, len - 1 - i) ? 1u : 0u);
  const bool half = bit(n, len - 54);
  bool below = sticky;
  for (int i = len - 55; i >= 0 && !below; --i) below = bit(n, i);
  if (half && (below || (m & 1))) ++m;
  int e = e2 + len - 1;  // exponent of the leading bit
  if (m == (1ull << 53)) {
    m >>= 1;
    ++e;
  }
  return (static_cast<uint64_t>(e + 1023) << 52) | (m & ((1ull << 52) - 1));
}
inline uint64_t power_of_ten(int n) {
  if (n >= 0) {
    Nat v{1};
    for (int i = 0; i < n; ++i) mul_small(v, 10);
    return nearest_double(v, 0, false);
  }
  // 10^n = 2^(K + n) / 5^-n scaled down by 2^K: divide 2^K by 5, -n times (floors nest).
  const int K = 1200;
  Nat v(K / 32 + 1, 0);
  v[K / 32] = 1u << (K % 32);
  bool sticky = false;
  for (int i = 0; i < -n; ++i) sticky |= div_small(v, 5) != 0;
  return nearest_double(v, -K + n, sticky);
}

constexpr GuestAddress kRecord = 0x7D0000;  // the tests' reentrancy record

inline void write_double(GuestAddress a, uint64_t bits) { std::memcpy(qz_g2h(a), &bits, 8); }

// The guest heap and the executable's tables that the decimal conversion reads, written again
// (for fixtures that start each test with fresh guest memory).
inline void write_tables() {
  qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize);
  for (int i = 0; i < kDecimalTensCount; ++i) write_double(kDecimalTens + 8u * i, power_of_ten(i));
  const int big[5] = {16, 32, 64, 128, 256};
  for (int i = 0; i < 5; ++i) {
    write_double(kDecimalBigTens + 8u * i, power_of_ten(big[i]));
    write_double(kDecimalTinyTens + 8u * i, power_of_ten(-big[i]));
  }
  std::memcpy(qz_g2h(kDecimalInfText), "Infinity", 9);
  std::memcpy(qz_g2h(kDecimalNanText), "NaN", 4);
  std::memcpy(qz_g2h(kDecimalZeroText), "0", 2);
  std::memset(qz_g2h(kRecord), 0, sizeof(GuestReent));
}

// Sets everything up once per process and gives the record; later calls only hand it out
// again with its error number cleared.
inline GuestReent* set_up() {
  static bool done = false;
  if (!done) {
    if (!qz_guest_inited()) qz_guest_init();
    write_tables();
    done = true;
  }
  qz_guest_write32(kGuestReentWord, kRecord);
  GuestReent* r = qz_guest_ptr<GuestReent>(kRecord);
  r->err = 0;
  return r;
}

}  // namespace decimal_fixture
