// Software double arithmetic of the game library, as the console's runtime does it (the console
// CPU has no double unit): IEEE 754 binary64 with these differences
//   - every result is rounded toward zero (products and quotients are truncated, sums keep a
//     sticky bit while aligning so that they truncate too);
//   - no subnormals: a subnormal operand reads as a signed zero and a result below 2^-1022
//     becomes a signed zero;
//   - a result of 2^1024 or more becomes a signed infinity;
//   - in an addition, an operand 64 or more binary places smaller than the other is ignored;
//   - invalid operations (inf - inf, 0 * inf, 0 / 0, inf / inf) give the library's NaN record
//     packed (guest 0x7C0488; while guest memory is not set up, or before the executable is
//     loaded, that record reads as all zeros, which packs to 0x7FF8000000000000).
//
// How values travel (C++ types of every routine below):
//   - a double is its 64-bit binary64 bit pattern in a uint64_t, as the console passes doubles
//     in integer registers. Never host double arithmetic: convert at the boundary with
//     qzpc_dp_from_host / qzpc_dp_to_host (bit copies only);
//   - a single is a host float that holds the console single's 32-bit pattern (console format:
//     exponent field 255 is an ordinary number, there is no single infinity or NaN). Only its
//     bits are read or written, never host float arithmetic.
//
// None of the routines keeps state or reports anything; they run on any console thread.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Public routines ----
uint64_t func_00531170(uint64_t a, uint64_t b);  // a + b (guest 0x531170)
uint64_t dpsub(uint64_t a, uint64_t b);          // a - b (host-function handle)
uint64_t func_00531230(uint64_t a, uint64_t b);  // a * b (guest 0x531230)
uint64_t dpdiv(uint64_t a, uint64_t b);          // a / b (host-function handle)
// -1 when a < b, 0 when equal (+0, -0 and subnormals are all equal), 1 when a > b or when
// either is a NaN (host-function handle).
int32_t dpcmp(uint64_t a, uint64_t b);
uint64_t litodp(int32_t v);            // int32 to double, exact (host-function handle)
int32_t dptoli(uint64_t a);            // double to int32, toward zero, saturating (guest 0x5317D0)
uint32_t func_005318f8(uint64_t a);    // double to uint32, toward zero, negatives give 0 (0x5318F8)
uint64_t fptodp(float f);              // console single to double, exact (host-function handle)
float dptofp(uint64_t a);              // double to console single, truncated (guest 0x5318A0)
uint64_t func_0052eac8(int64_t v);     // int64 to double (guest 0x52EAC8)
uint64_t func_0052ec28(uint64_t a);    // double to uint64 (guest 0x52EC28)
int64_t func_0052ed30(uint64_t a);     // double to int64 (guest 0x52ED30)

// ---- Unpacked numbers ----
// Classes of an unpacked number.
enum : uint32_t {
  kDpClassSignallingNan = 0,
  kDpClassQuietNan = 1,
  kDpClassZero = 2,
  kDpClassNumber = 3,
  kDpClassInfinity = 4,
};

// Unpacked double, the console's 24-byte working record. A number is fraction / 2^60 *
// 2^exponent with the implicit one at bit 60 and eight guard bits below the 52 stored bits; a
// NaN keeps its 52 stored bits unshifted.
struct DpRecord {
  uint32_t cls;
  uint32_t sign;  // 0 or 1
  int32_t exponent;
  uint32_t unused;
  uint64_t fraction;
};
static_assert(sizeof(DpRecord) == 24 && offsetof(DpRecord, exponent) == 8 && offsetof(DpRecord, fraction) == 16);

// Unpacked single, 16 bytes: the implicit one at bit 30, seven guard bits.
struct FpRecord {
  uint32_t cls;
  uint32_t sign;
  int32_t exponent;
  uint32_t fraction;
};
static_assert(sizeof(FpRecord) == 16 && offsetof(FpRecord, fraction) == 12);

// The library's NaN record in the console executable's data.
constexpr GuestAddress kDpNanRecord = 0x7C0488;

// The packed NaN record: what invalid operations give.
uint64_t qzpc_dp_nan();

// ---- Internal routines on records in guest memory (arguments are guest addresses) ----
void func_00530eb8(GuestAddress pattern, GuestAddress out);          // unpack a double
uint64_t func_00530de0(GuestAddress record);                         // pack a double record
uint64_t func_00531870(uint32_t cls, uint32_t sign, int32_t exponent, uint64_t fraction);
uint32_t func_00530d18(GuestAddress pattern, GuestAddress out);      // unpack a single; gives the class
float func_00530c60(GuestAddress record);                            // pack a single record
float func_00530d70(uint32_t cls, uint32_t sign, int32_t exponent, uint32_t fraction);
// Record operations; each gives the guest address of the record that holds the result: one of
// the operands, the output record or the NaN record. Operand records may be changed (signs).
GuestAddress func_00530f48(GuestAddress a, GuestAddress b, GuestAddress out);  // a + b
GuestAddress func_00531288(GuestAddress a, GuestAddress b, GuestAddress out);  // a * b
GuestAddress func_005314d8(GuestAddress a, GuestAddress b);                    // a / b into a
int32_t func_005315d0(GuestAddress a, GuestAddress b);                         // compare as dpcmp

// ---- Host conveniences (bit copies, no arithmetic) ----
inline uint64_t qzpc_dp_from_host(double d) { return std::bit_cast<uint64_t>(d); }
inline double qzpc_dp_to_host(uint64_t bits) { return std::bit_cast<double>(bits); }

// A soft double with operators for native code that computes formulas: +, -, *, / are the
// routines above. Comparisons go through cmp() (dpcmp's rules: NaN compares as greater).
struct SoftDouble {
  uint64_t bits = 0;

  static constexpr SoftDouble from_words(uint32_t hi, uint32_t lo) {
    return {(static_cast<uint64_t>(hi) << 32) | lo};
  }
  static SoftDouble from_int(int32_t v) { return {litodp(v)}; }
  constexpr uint32_t hi() const { return static_cast<uint32_t>(bits >> 32); }
  constexpr uint32_t lo() const { return static_cast<uint32_t>(bits); }
  constexpr SoftDouble with_hi(uint32_t h) const { return from_words(h, lo()); }
  constexpr SoftDouble with_lo(uint32_t l) const { return from_words(hi(), l); }
  constexpr SoftDouble lo_cleared() const { return {bits & 0xFFFFFFFF00000000ull}; }
  constexpr SoftDouble negated() const { return {bits ^ 0x8000000000000000ull}; }

  friend SoftDouble operator+(SoftDouble a, SoftDouble b) { return {func_00531170(a.bits, b.bits)}; }
  friend SoftDouble operator-(SoftDouble a, SoftDouble b) { return {dpsub(a.bits, b.bits)}; }
  friend SoftDouble operator*(SoftDouble a, SoftDouble b) { return {func_00531230(a.bits, b.bits)}; }
  friend SoftDouble operator/(SoftDouble a, SoftDouble b) { return {dpdiv(a.bits, b.bits)}; }
  static int32_t cmp(SoftDouble a, SoftDouble b) { return dpcmp(a.bits, b.bits); }
};
