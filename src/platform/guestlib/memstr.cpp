// The guest library's memory, string and integer-parsing functions.
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/qsort.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

// ---- Byte-write observer ----

static QzBytesObserver bytes_observer = nullptr;

// Null passes the test whatever is installed, so it removes another owner's observer too.
// Installing the same function twice succeeds; replacing one function by another takes a call with
// null in between.
int qzpc_bytes_observer(QzBytesObserver fn) {
  if (fn && bytes_observer && bytes_observer != fn) return -1;
  bytes_observer = fn;
  return 0;
}

// The report has the same form as the one before a fill, and no phase 1 call follows it.
int qzpc_bytes_invalidate(void* p, uint32_t len) {
  if (QzBytesObserver fn = bytes_observer) fn(p, nullptr, len, 0);
  return 0;
}

// ---- Memory ----

void* func_00521408(void* dst, int32_t byte, uint32_t n) {
  // The observer also hears of fills of length 0; only the memset is skipped then. The fill uses
  // the low byte of the argument, so 0x1FF writes 0xFF.
  if (QzBytesObserver fn = bytes_observer) fn(dst, nullptr, n, 0);
  if (n) std::memset(dst, static_cast<unsigned char>(byte), n);
  return dst;
}
QZ_NATIVE(0x521408, func_00521408, "ppii");

// The copy itself is overlap-safe in both entries: overlapping memcpy arguments get the result
// memmove gives rather than whatever a forward copy happens to leave.
static void* observed_copy(void* dst, const void* src, uint32_t n) {
  // Read once, so that both phases reach the same function even if the callback changes the
  // installed observer.
  QzBytesObserver fn = bytes_observer;
  if (fn) fn(dst, src, n, 0);
  if (n) std::memmove(dst, src, n);
  // When the ranges overlap, the source may already be overwritten at this point; its old contents
  // can only be read in phase 0.
  if (fn) fn(dst, src, n, 1);
  return dst;
}

void* func_00521250(void* dst, const void* src, uint32_t n) { return observed_copy(dst, src, n); }
QZ_NATIVE(0x521250, func_00521250, "pppi");

void* func_00521300(void* dst, const void* src, uint32_t n) { return observed_copy(dst, src, n); }
QZ_NATIVE(0x521300, func_00521300, "pppi");

// Bytes compare as unsigned: 0x80 against 0x7F gives 1, where signed characters would give -255. A
// length of 0 gives 0 without reading either pointer.
int32_t func_005211b8(const void* a, const void* b, uint32_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (uint32_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return static_cast<int32_t>(x[i]) - static_cast<int32_t>(y[i]);
  return 0;
}
QZ_NATIVE(0x5211B8, func_005211b8, "ippi");

// ---- Strings ----

int32_t func_00524128(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  // The shorter string loses through its terminator: "ab" against "abc" ends at 0 - 99 = -99.
  for (;; ++x, ++y)
    if (*x != *y || *x == 0) return static_cast<int32_t>(*x) - static_cast<int32_t>(*y);
}
QZ_NATIVE(0x524128, func_00524128, "ipp");

int32_t func_00524670(const char* a, const char* b, uint32_t n) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (uint32_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return static_cast<int32_t>(x[i]) - static_cast<int32_t>(y[i]);
    // The bytes are equal here, so a zero means that both strings have ended and nothing behind
    // the terminators may be read.
    if (x[i] == 0) break;
  }
  return 0;
}
QZ_NATIVE(0x524670, func_00524670, "ippi");

uint32_t func_00524388(const char* s) { return static_cast<uint32_t>(std::strlen(s)); }
QZ_NATIVE(0x524388, func_00524388, "ip");

char* func_00524a50(const char* s, const char* sub) { return const_cast<char*>(std::strstr(s, sub)); }
QZ_NATIVE(0x524A50, func_00524a50, "ppp");

// The limit counts appended characters, not the size of the buffer, and the terminator comes on
// top: "ab" with "cdef" and n = 2 becomes "abcd", so dst needs strlen(dst) + n + 1 bytes at most.
char* func_005244c0(char* dst, const char* src, uint32_t n) {
  char* d = dst + std::strlen(dst);
  while (n && *src) {
    *d++ = *src++;
    --n;
  }
  *d = 0;
  return dst;
}
QZ_NATIVE(0x5244C0, func_005244c0, "pppi");

char* func_00524828(char* dst, const char* src, uint32_t n) {
  uint32_t i = 0;
  // A source of n or more characters leaves no terminator: "abcd" with n = 3 stores only "abc".
  // "ab" with n = 5 stores two letters and three zeros.
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}
QZ_NATIVE(0x524828, func_00524828, "pppi");

// ---- String splitter ----

static bool is_delimiter(unsigned char c, const char* delims) {
  // The terminator never counts as a delimiter, which is what stops the skipping loop in split at
  // the end of the string.
  for (const char* d = delims; *d; ++d)
    if (static_cast<unsigned char>(*d) == c) return true;
  return false;
}

// The BSD algorithm; `saved` holds the guest address of the next character to scan, 0 for none.
static char* split(char* s, const char* delims, GuestAddress* saved) {
  if (!s) {
    if (*saved == 0) return nullptr;
    s = static_cast<char*>(qz_g2h(*saved));
  }
  while (is_delimiter(static_cast<unsigned char>(*s), delims)) ++s;
  if (*s == 0) {
    *saved = 0;
    return nullptr;
  }
  char* token = s;
  for (;; ++s) {
    if (*s == 0) {
      *saved = 0;
      return token;
    }
    // The delimiter is overwritten, so the string must be writable. With "a,,b" and ",", the first
    // call returns "a" and saves the second comma; the next call skips that comma and returns "b",
    // so runs of delimiters give no empty tokens.
    if (is_delimiter(static_cast<unsigned char>(*s), delims)) {
      *s = 0;
      *saved = qz_h2g(s + 1);
      return token;
    }
  }
}

// All callers share one saved position: starting a second string abandons the rest of the first.
char* qzonly_func_00443f18(char* s, const char* delims) { return split(s, delims, &qz_reent()->strtok_last); }
QZ_NATIVE(0x443F18, qzonly_func_00443f18, "ppp");

// The saved word is read only when s is null, so it needs no value before the first call on a
// string.
char* qzonly_func_00443f38(char* s, const char* delims, GuestAddress* saved) { return split(s, delims, saved); }
QZ_NATIVE(0x443F38, qzonly_func_00443f38, "pppp");

// ---- Integer parsing ----

static int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  // Higher than every base up to 36, so for those bases any other character, the terminator
  // included, ends the digit loop in qz_parse_integer.
  return 99;
}

uint64_t qz_parse_integer(GuestReent* record, const char* s, const char** end, int base, bool is_signed) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 of an octal number is left in place and counts as a digit, so a plain "0" is
    // still a conversion.
    base = p[0] == '0' ? 8 : 10;
  }

  const uint64_t limit = is_signed ? (negative ? 1ull << 63 : (1ull << 63) - 1) : ~0ull;
  // A negative base accepts no digit at all.
  const uint64_t ubase = base > 0 ? static_cast<uint64_t>(base) : 1;
  // These two detect overflow before the multiplication. For a positive signed number in base 10
  // the cutoff is 922337203685477580 and cutlim is 7: at that value a further 7 still fits and an
  // 8 does not. For a negative number cutlim is 8.
  const uint64_t cutoff = limit / ubase;
  const uint64_t cutlim = limit % ubase;
  uint64_t value = 0;
  bool any = false, overflow = false;
  for (;; ++p) {
    int d = digit_value(*p);
    if (base <= 0 || d >= base) break;
    any = true;
    // The remaining digits are still consumed, so the end position lies behind the whole number.
    if (overflow) continue;
    if (value > cutoff || (value == cutoff && static_cast<uint64_t>(d) > cutlim)) {
      overflow = true;
      continue;
    }
    value = value * ubase + static_cast<uint64_t>(d);
  }
  if (end) *end = any ? reinterpret_cast<const char*>(p) : s;
  if (!any) return 0;
  if (overflow) {
    (record ? record : qz_reent())->err = kGuestERANGE;
    // For a negative signed number the limit is 1 << 63, whose bits already are the smallest
    // int64_t, so it needs no negation.
    return limit;
  }
  // Negation wraps in 64 bits, also for the unsigned entries: "-1" gives 0xFFFFFFFFFFFFFFFF there,
  // with no error number.
  return negative ? 0 - value : value;
}

// The guest entries: the end position becomes a guest address, the record is the caller's.
static uint64_t parse_entry(GuestReent* record, const char* s, GuestAddress* end, int32_t base, bool is_signed) {
  const char* stop = nullptr;
  uint64_t v = qz_parse_integer(record, s, end ? &stop : nullptr, base, is_signed);
  if (end) *end = qz_h2g(stop);
  return v;
}

// Mend: a null record ended the program; the error number of an overflow goes to the global
// record then, as for the three entries without one (parse_entry passes the null on).
int64_t func_00525a10(GuestReent* record, const char* s, GuestAddress* end, int32_t base) {
  return static_cast<int64_t>(parse_entry(record, s, end, base, true));
}
QZ_NATIVE(0x525A10, func_00525a10, "ipppi");

uint64_t func_00525c80(GuestReent* record, const char* s, GuestAddress* end, int32_t base) {
  return parse_entry(record, s, end, base, false);
}
QZ_NATIVE(0x525C80, func_00525c80, "ipppi");

int64_t func_00525c50(const char* s, GuestAddress* end, int32_t base) {
  return static_cast<int64_t>(parse_entry(nullptr, s, end, base, true));
}
QZ_NATIVE(0x525C50, func_00525c50, "ippi");

uint64_t func_00525e98(const char* s, GuestAddress* end, int32_t base) { return parse_entry(nullptr, s, end, base, false); }
QZ_NATIVE(0x525E98, func_00525e98, "ippi");

int64_t func_0051e0f0(const char* s) { return static_cast<int64_t>(qz_parse_integer(nullptr, s, nullptr, 10, true)); }
QZ_NATIVE(0x51E0F0, func_0051e0f0, "ip");

// ---- Keyed sort ----


static uint32_t keyed_sort_offset = 0;

// The sort passes only two record pointers, so the key's position comes from keyed_sort_offset,
// which func_004f7080 sets before each sort. One sort must finish before another with a different
// offset starts.
static int32_t keyed_sort_cmp(const void* a, const void* b) {
  uint32_t ka, kb;
  std::memcpy(&ka, static_cast<const uint8_t*>(a) + keyed_sort_offset, 4);
  std::memcpy(&kb, static_cast<const uint8_t*>(b) + keyed_sort_offset, 4);
  // Subtracting would misorder distant keys: 0 - 0xFFFFFFFF wraps to 1.
  return ka > kb ? 1 : ka < kb ? -1 : 0;
}
QZ_HOSTFN(keyed_sort_cmp, "ipp");

void func_004f7080(void* records, int32_t count, uint32_t stride, uint32_t key_offset, uint32_t low_key,
                   uint32_t high_key) {
  // The sum is taken in 64 bits because a key_offset of 0xFFFFFFFE plus 4 would wrap to 2 and
  // pass. The two key bounds only decide whether to sort; records with keys outside them are
  // sorted as well.
  if (!records || uint64_t{stride} < uint64_t{key_offset} + 4 || low_key >= high_key || count < 2) return;
  keyed_sort_offset = key_offset;
  // The guest qsort may call the comparison through its guest handle: make sure the handle
  // carries the signature, so that a guest-address call site gets an adapter.
  static const GuestAddress cmp_handle = qz_fn_h2g_sig(reinterpret_cast<const void*>(&keyed_sort_cmp), "ipp");
  (void)cmp_handle;
  using Qsort = void(void*, int32_t, uint32_t, int32_t (*)(const void*, const void*));
  qz_fn_call_target<Qsort>(kGuestQsort, qz_fn_sig_parse("vpiif"))(records, count, stride, &keyed_sort_cmp);
}
QZ_NATIVE(0x4F7080, func_004f7080, "vpiiiii");
