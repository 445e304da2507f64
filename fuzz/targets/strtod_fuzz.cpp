// The game library's strtod on any text: it ends, its end lies inside the text, and a range
// error is the only error it reports.
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "platform/guestlib/decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuestReent* r = fuzz::guest_library();
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL byte
  r->err = 0;
  char* end = nullptr;
  qz_decimal_strtod(r, text.c_str(), &end);
  if (end < text.c_str() || end > text.c_str() + text.size()) abort();
  if (r->err != 0 && r->err != kGuestERANGE) abort();
  return 0;
}
