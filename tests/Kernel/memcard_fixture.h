// Memory-card tests: a kernel in a fresh process over a temporary card folder (QZPC_SAVE_DIR),
// card 0 mounted by the memory-card start-up, with helpers to make and read the card's files.
#pragma once
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kernel/h_memcard.h"
#include "kernel_main_fixture.h"
#include "platform/save/memcard.h"
#include "save_image_builder.h"
#include "temp_dir.h"

namespace memcard_test {

// Starts the kernel over `dir` and mounts card 0.
inline void start_cards(const TempDir& dir) {
  kernel_main_test::start_kernel();
  setenv("QZPC_SAVE_DIR", dir.path().c_str(), 1);
  qz_mc_reset();
  memset(qz_g2h(0x7CDFF0), 0, 0x50);
  H_Memcard_Init();
  CHILD_CHECK(qz_guest_read32(kMemcardPortWord) == 0);
}

inline std::string card_file(const TempDir& dir, const std::string& name) { return dir.path() + "/mc0/" + name; }
inline std::string game_file(const TempDir& dir, int slot, const char* family = "BASLUS-73018Save") {
  const std::string folder = family + std::to_string(slot);
  return card_file(dir, folder + "/" + folder);
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A valid version-3 image with the given summary and a few chunks.
inline std::vector<uint8_t> image_with(const SaveSummary& s, uint8_t fill = 0x11) {
  SaveImageBuilder b;
  b.summary(s).chunk(0x30, std::vector<uint8_t>(4096, fill));
  return b.build();
}

// Calls `step` once per frame until it gives a result other than 0 (at most `frames` calls);
// the step word before each call is appended to `steps` when it differs from the last one.
inline int32_t run_until_result(int32_t (*step)(), std::vector<int32_t>* steps = nullptr, int frames = 400) {
  for (int i = 0; i < frames; ++i) {
    const auto before = static_cast<int32_t>(qz_guest_read32(kMemcardStepWord));
    if (steps && (steps->empty() || steps->back() != before)) steps->push_back(before);
    if (const int32_t r = step()) return r;
  }
  return 0x7FFFFFFF;
}

using ::stdout_of;

// A file-operation write that fails as on a full disk.
inline long failing_write(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

}  // namespace memcard_test
