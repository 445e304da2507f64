// Decimal conversion of the game library: doubles to decimal digits (dtoa) and decimal text to
// doubles (strtod), David Gay's algorithms in the reentrant form of the console's library. Every
// floating-point step goes through the console's software doubles, the power-of-ten tables and
// the texts for infinity, NaN and zero are read from the executable's data in guest memory, and
// the big integers live in the guest heap, on free lists kept per reentrancy record.
//
// Doubles travel as their 64-bit patterns. `record` is the host pointer of a reentrancy record
// (in guest memory); big integers are host pointers into guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"

// Console data read by the conversions (loaded from the executable).
constexpr GuestAddress kDecimalTens = 0x7BEB78;      // 1e0..1e22, 23 doubles
constexpr GuestAddress kDecimalBigTens = 0x7BEC40;   // 1e16, 1e32, 1e64, 1e128, 1e256
constexpr GuestAddress kDecimalTinyTens = 0x7BEC68;  // 1e-16, 1e-32, 1e-64, 1e-128, 1e-256
constexpr GuestAddress kDecimalInfText = 0x7BEAC8;   // 8 characters
constexpr GuestAddress kDecimalNanText = 0x7BEAD8;   // 3 characters
constexpr GuestAddress kDecimalZeroText = 0x7BEAE0;  // 1 character
constexpr int kDecimalTensCount = 23;
constexpr int kDecimalBigTensCount = 5;

// Big integer in guest memory: header, then maxwds 32-bit digits, least significant first.
struct GuestBigint {
  GuestAddress next;  // next free big integer of the same class
  int32_t k;          // size class
  int32_t maxwds;     // 2^k digits
  int32_t sign;
  int32_t wds;        // digits in use
};
static_assert(sizeof(GuestBigint) == 20);
inline uint32_t* qz_bigint_digits(GuestBigint* b) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(b) + sizeof(GuestBigint));
}
inline const uint32_t* qz_bigint_digits(const GuestBigint* b) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(b) + sizeof(GuestBigint));
}

// Digits of `value`: mode 0/1 shortest round trip, 2/4 at most ndigits significant digits, 3/5
// ndigits after the point (6..9 as 2..5 without the floating-point shortcut). Gives the digit
// string (no trailing zeros) with the decimal point's position in *decpt (9999 for an infinity
// or a NaN), the sign bit in *sign and, when rve is not null, the end of the digits in *rve. The
// string stays valid until the next dtoa with the same record. When the guest heap cannot
// supply a big integer the record's errno becomes 12 and the result is null.
char* qz_decimal_dtoa(GuestReent* record, uint64_t value, int mode, int ndigits, int* decpt, int* sign,
                      char** rve);
// The double that `text` denotes (leading white space, sign, digits, point, exponent); *end (if
// not null) receives the first character after the number, or `text` when there is none. Range
// errors store 34 in the record's errno and give infinity or zero.
uint64_t qz_decimal_strtod(GuestReent* record, const char* text, char** end);

// Big-integer helpers. Each returns null (and changes nothing it was given) when the heap is
// exhausted or when a big integer it needs is null.
GuestBigint* qz_decimal_alloc(GuestReent* record, int k);
void qz_decimal_free(GuestReent* record, GuestBigint* b);
GuestBigint* qz_decimal_multadd(GuestReent* record, GuestBigint* b, int m, int a);
int qz_decimal_hi0(uint32_t x);
int qz_decimal_lo0(uint32_t* y);
GuestBigint* qz_decimal_i2b(GuestReent* record, int i);
GuestBigint* qz_decimal_mult(GuestReent* record, GuestBigint* a, GuestBigint* b);
GuestBigint* qz_decimal_pow5(GuestReent* record, GuestBigint* b, int k);
GuestBigint* qz_decimal_lshift(GuestReent* record, GuestBigint* b, int k);
int qz_decimal_cmp(const GuestBigint* a, const GuestBigint* b);
GuestBigint* qz_decimal_diff(GuestReent* record, GuestBigint* a, GuestBigint* b);
GuestBigint* qz_decimal_d2b(GuestReent* record, uint64_t value, int* e, int* bits);
int qz_decimal_quorem(GuestBigint* b, GuestBigint* S);
GuestBigint* qz_decimal_s2b(GuestReent* record, const char* s, int nd0, int nd, uint32_t y9);
uint64_t qz_decimal_ulp(uint64_t x);
uint64_t qz_decimal_b2d(GuestBigint* a, int* e);
uint64_t qz_decimal_ratio(GuestBigint* a, GuestBigint* b);

// Guest entries: dtoa and strtod with a reentrancy record; the end pointers are stored as guest
// addresses.
char* func_0051e4b0(GuestReent* record, uint64_t value, int mode, int ndigits, int* decpt, int* sign,
                    GuestAddress* rve);
uint64_t func_00524aa8(GuestReent* record, const char* text, GuestAddress* end);
