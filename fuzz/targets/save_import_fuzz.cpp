// The whole save import into a card folder: byte 0 chooses the slot (its low five bits modulo 17,
// less one: -1 picks a free slot) and, with its top bit, that the rest is a save folder (a file
// list, see fuzz_target.h) rather than one file (a container, a card image or a game save). The
// source is imported twice into a fresh card, the second time over what the first one wrote.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../fuzz_target.h"
#include "platform/save/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kImportContainerMax) return 0;
  const int slot = (data[0] & 0x1F) % 17 - 1;
  std::string source;
  if (data[0] & 0x80) {
    source = fuzz::fresh_folder("source") + "/BASLUS-73018Save" + std::to_string(data[0] & 0xF);
    if (mkdir(source.c_str(), 0755) != 0) return 0;
    fuzz::write_files(source, data + 1, size - 1);
  } else {
    source = fuzz::scratch_file(data + 1, size - 1);
  }
  const std::string card = fuzz::fresh_folder("card");
  char message[kImportMessageSize];
  for (int round = 0; round < 2; ++round) qzsave_import(source.c_str(), card.c_str(), slot, message, sizeof message);
  return 0;
}
