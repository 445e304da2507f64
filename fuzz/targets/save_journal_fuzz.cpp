// The save-transaction journal and the recovery that reads it: byte 0 chooses the slot (its low
// four bits) and what stands beside the journal (bit 5: the staging folder it names, bit 6: the
// backup folder, bit 7: the slot folder); with bit 4 the harness writes the journal's digest
// over its first 224 bytes so that the fields behind the digest are reached. Bytes 1 to 256 are
// the journal (short inputs give a short journal); what follows is a file list (see
// fuzz_target.h) for the staging folder. Recovery runs on a fresh card folder.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/save/sidecar.h"
#include "platform/save/transaction.h"

namespace {

// A field of the journal that names a folder of the card: its text when it is one plain name.
std::string folder_name(const uint8_t* field) {
  const std::string name(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), 64));
  if (name.empty() || name == "." || name == ".." || name.size() == 64 || name.find('/') != std::string::npos) return {};
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  const size_t length = size - 1 < kQzSaveJournalSize ? size - 1 : kQzSaveJournalSize;
  uint8_t journal[kQzSaveJournalSize] = {};
  std::memcpy(journal, data + 1, length);
  if ((flags & 0x10) && length == kQzSaveJournalSize) qz_save_hash(journal, 224, journal + 224);

  const std::string card = fuzz::fresh_folder("card");
  char slot[33];
  qz_save_slot_name(flags & 0xF, slot);
  const std::string path = card + "/.qzmod-" + slot + ".txn";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(journal, 1, length, f);
    fclose(f);
  }
  const std::string staging = folder_name(journal + 16), backup = folder_name(journal + 80);
  if ((flags & 0x20) && !staging.empty() && mkdir((card + "/" + staging).c_str(), 0755) == 0 && size > 1 + length)
    fuzz::write_files(card + "/" + staging, data + 1 + length, size - 1 - length);
  if ((flags & 0x40) && !backup.empty()) mkdir((card + "/" + backup).c_str(), 0755);
  if (flags & 0x80) mkdir((card + "/" + slot).c_str(), 0755);

  char message[256];
  qz_save_transactions_recover(card.c_str(), message, sizeof message);
  return 0;
}
