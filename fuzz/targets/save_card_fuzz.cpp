// Fuzzes the memory-card image reader (qzsave_card) and the importer's collect step: the input is the start of an 8 MiB card (512-byte pages, or 528-byte pages with ECC when the first byte is odd), erased beyond it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "platform/save/import.h"

namespace {
// The two erased cards, filled once; each input writes over the start of one and erases what it
// wrote afterwards, so that an input costs what it brings rather than 8 MiB.
std::vector<uint8_t>& card(bool spare) {
  static std::vector<uint8_t> plain(8u << 20, 0xFF), with_spare(16384 * 528, 0xFF);
  return spare ? with_spare : plain;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool spare = data[0] & 1;
  std::vector<uint8_t>& image = card(spare);
  // The superblock's magic and geometry are kept valid so that the walk is reached.
  static const char kMagic[] = "Sony PS2 Memory Card Format ";
  memcpy(image.data(), kMagic, 28);
  const size_t n = size - 1 < image.size() - 28 ? size - 1 : image.size() - 28;
  memcpy(image.data() + 28, data + 1, n);
  image[40] = 0x00, image[41] = 0x02, image[42] = 2, image[43] = 0;
  image[48] = 0x00, image[49] = 0x20, image[50] = 0, image[51] = 0;
  char message[kImportMessageSize];
  if (QzImportState* state = qzsave::import_state_new(message, sizeof message)) {
    qzsave_card(image.data(), image.size(), qzsave::collect, state, message, sizeof message);
    qzsave::import_state_free(state);
  }
  memset(image.data(), 0xFF, 28 + n > 52 ? 28 + n : 52);
  return 0;
}
