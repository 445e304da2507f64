// The folder save source: the input is a file list (see fuzz_target.h) written as a save folder,
// which is read into an archive (its files, sidecars, marker and time stamps) and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/save/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kImportContainerMax) return 0;
  const std::string folder = fuzz::fresh_folder("BASLUS-73018Save0");
  fuzz::write_files(folder, data, size);
  static SaveArchive archive;
  std::memset(&archive, 0, sizeof archive);
  char message[kImportMessageSize];
  if (qzsave::folder(folder.c_str(), "BASLUS-73018Save0", &archive, message, sizeof message) == 0) {
    if (archive.file_count > 64) abort();
    for (uint64_t i = 0; i < archive.file_count; ++i)
      if (!qzsave::safe(archive.files[i].name) || (archive.files[i].size && !archive.files[i].data)) abort();
  }
  qzsave_archive_free(&archive);
  return 0;
}
