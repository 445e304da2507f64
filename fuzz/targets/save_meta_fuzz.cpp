// The ".qzsave-meta" file of a save folder: the input is the file, read into an archive of three
// named files. What was read is written back and read again into a copy without time stamps,
// which must come out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/save/import.h"

namespace {

void name_files(SaveArchive* a) {
  static const char* const kNames[] = {"BASLUS-73018Save0", "icon.sys", "icon.ico"};
  std::memset(a, 0, sizeof *a);
  std::strcpy(a->name, kNames[0]);
  for (const char* n : kNames) std::strcpy(a->files[a->file_count++].name, n);
}

bool same_times(const SaveArchive& a, const SaveArchive& b) {
  if (std::memcmp(&a.created, &b.created, 8) || std::memcmp(&a.modified, &b.modified, 8)) return false;
  for (uint64_t i = 0; i < a.file_count; ++i)
    if (std::memcmp(&a.files[i].created, &b.files[i].created, 8) ||
        std::memcmp(&a.files[i].modified, &b.files[i].modified, 8))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const std::string folder = fuzz::fresh_folder("BASLUS-73018Save0");
  const std::string path = folder + "/.qzsave-meta";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  static SaveArchive read, again;
  name_files(&read);
  if (qzsave::metadata(folder.c_str(), &read, nullptr) != 0) return 0;
  if (qzsave::metadata(folder.c_str(), &read, read.name) != 0) abort();
  name_files(&again);
  if (qzsave::metadata(folder.c_str(), &again, nullptr) != 0 || !same_times(read, again)) abort();
  return 0;
}
