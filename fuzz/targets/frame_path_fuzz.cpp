// The capture file-name formats (QZPC_CAPTURE_PNG, QZPC_DUMP_RAM) on any text: only a format with
// one integer conversion is used, and the name it makes ends inside the buffer.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/gl/capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL byte
  char out[64];
  std::memset(out, 0x55, sizeof out);
  if (qzgl_frame_path(text.c_str(), 4294967295u, out, sizeof out) && !std::memchr(out, 0, sizeof out)) abort();
  return 0;
}
