// The game library's sscanf: the bytes up to the first NUL are the format, the rest the text.
// Every destination is a host buffer as long as the text, so that any store past what a
// conversion may write is caught; at most 16 conversions are kept.
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "platform/guestlib/scanf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t fmt_len = strnlen(bytes, size);
  std::string fmt(bytes, fmt_len);
  const std::string text = fmt_len < size ? std::string(bytes + fmt_len + 1, size - fmt_len - 1) : std::string();
  // Each "%" may take one destination: cut the format before the 17th.
  size_t percents = 0;
  for (size_t i = 0; i < fmt.size(); ++i)
    if (fmt[i] == '%' && ++percents > 16) {
      fmt.resize(i);
      break;
    }
  const size_t room = std::strlen(text.c_str()) + 16;  // a string takes the text and a terminator
  std::vector<std::vector<char>> dst(16, std::vector<char>(room));
  func_00523b40(text.c_str(), fmt.c_str(), dst[0].data(), dst[1].data(), dst[2].data(), dst[3].data(),
                dst[4].data(), dst[5].data(), dst[6].data(), dst[7].data(), dst[8].data(), dst[9].data(),
                dst[10].data(), dst[11].data(), dst[12].data(), dst[13].data(), dst[14].data(), dst[15].data());
  return 0;
}
