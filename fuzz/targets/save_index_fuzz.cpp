// Fuzzes the emulator folder card's time-stamp index parser (qzsave::pcsx2_index) with arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "../fuzz_target.h"
#include "platform/save/import.h"

// Passes the input to the parser as pointer and length, with no terminating zero added, along with
// an archive already listing three named files that the text's entries can refer to.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kImportIndexMax) return 0;
  auto archive = std::make_unique<SaveArchive>();
  memset(archive.get(), 0, sizeof *archive);
  // The files get names only; their data and sizes stay zero from the memset.
  for (int i = 0; i < 3; ++i) snprintf(archive->files[i].name, 40, "%s", i == 0 ? "icon.sys" : i == 1 ? "icon.ico" : "BASLUS-73018Save0");
  archive->file_count = 3;
  qzsave::pcsx2_index(reinterpret_cast<const char*>(data), size, archive.get());
  return 0;
}
