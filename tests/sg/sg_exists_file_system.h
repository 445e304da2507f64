// A file system for engine tests that answers only whether a file exists, made the default for
// names without a device prefix: enough for the image reads, which ask before they read.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "sg/sg.h"
#include "sg/sg_fs.h"
#include "sg_test_arena.h"

namespace sgtest {

// A copy of the text in the test arena.
inline const char* guest_text(const char* s) {
  char* t = static_cast<char*>(arena_alloc(static_cast<uint32_t>(std::strlen(s)) + 1, 0));
  std::strcpy(t, s);
  return t;
}

// `exists` is a guest function (file system, guest path) -> 1 or 0, "ipi".
inline SgFileSystem* install_exists_file_system(GuestAddress exists) {
  const char tokens[5][4] = {"+", "b", "r", "w", "a"};
  std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
  qzsg_FsManagerOpen(-1);
  auto* fs = static_cast<SgFileSystem*>(arena_alloc(sizeof(SgFileSystem), 0));
  std::memset(fs, 0, sizeof *fs);
  fs->files = qz_h2g(arena_alloc(112, 0));
  std::memset(qz_g2h(fs->files), 0, 112);
  qz_guest_ptr<SgFile>(fs->files)->owner = qz_h2g(fs);
  fs->file_count = 1;
  fs->get_file = 0x4C0830;  // the guest library's slot accessor
  fs->exists = exists;
  EXPECT_EQ(qzsg_FsInit(fs, 1, guest_text("img"), guest_text("img:")), 1);
  EXPECT_EQ(qzsg_FsManagerRegister(fs), 1);
  qzsg_FsManagerSetDefault(fs);
  return fs;
}

}  // namespace sgtest
