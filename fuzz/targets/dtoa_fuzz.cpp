// The game library's dtoa with any value, mode and digit count (the guest entry accepts every
// mode): it ends, and gives decimal digits without a trailing zero, or a special text.
// Input: 8 bytes of the value, 1 byte of the mode (read as signed), 4 bytes of the count, all
// little-endian; missing bytes are zero.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/guestlib/decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuestReent* r = fuzz::guest_library();
  uint8_t in[13] = {};
  std::memcpy(in, data, size < sizeof in ? size : sizeof in);
  uint64_t value;
  int32_t ndigits;
  std::memcpy(&value, in, 8);
  const int mode = static_cast<int8_t>(in[8]);
  std::memcpy(&ndigits, in + 9, 4);
  int decpt = 0, sign = 0;
  char* end = nullptr;
  const char* s = qz_decimal_dtoa(r, value, mode, ndigits, &decpt, &sign, &end);
  if (!s) return 0;  // the guest heap ran out: reported through errno
  if (end != s + std::strlen(s)) abort();
  if (decpt == 9999) return 0;  // infinity or NaN text
  for (const char* c = s; c < end; ++c)
    if (*c < '0' || *c > '9') abort();
  if (end > s && end[-1] == '0' && !(end - s == 1 && decpt == 1)) abort();  // "0" is the zero text
  return 0;
}
