// Fuzzes the platform's TMX decoder (qztmx_decode) with arbitrary file bytes; a decoded image is
// freed again.
#include <cstddef>
#include <cstdint>

#include "../fuzz_target.h"
#include "platform/gl/qztmx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzTmxImage image;
  if (qztmx_decode(data, size, &image) == 0) qztmx_free(&image);
  return 0;
}
