// Fuzzes the save container readers (qzsave_decode: PSU, PSV, MAX, CBS, SharkPort) and the save image check with arbitrary file bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "../fuzz_target.h"
#include "platform/save/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto archive = std::make_unique<SaveArchive>();
  char message[256];
  if (qzsave_decode(data, size, archive.get(), message, sizeof message) == 0) {
    for (uint64_t i = 0; i < archive->file_count; ++i)
      qzsave_image_validate(archive->files[i].data, archive->files[i].size, message, sizeof message);
    qzsave_archive_free(archive.get());
  }
  qzsave_image_validate(data, size, message, sizeof message);
  return 0;
}
