// Fuzzes the MAX container's LZARI decoder (qzsave::decompress): a u16 output size, then the compressed stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../fuzz_target.h"
#include "platform/save/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t out_size = static_cast<size_t>(data[0] | data[1] << 8) + 1;
  std::vector<uint8_t> out(out_size);
  qzsave::decompress(data + 2, size - 2, out.data(), out.size());
  return 0;
}
