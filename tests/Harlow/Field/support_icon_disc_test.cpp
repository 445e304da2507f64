// The field icon textures read at start-up from field/icon/ficon.bin on a disc image of the
// test's own: each of the nine names is read while the archive's members are readable by path,
// and the archive is released after; a disc without it says one line and reads nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/game_disc_fixture.h"
#include "../../platform/runtime/kernel_test_helpers.h"
#include "Harlow/Field/q_support_icon.h"
#include "Kernel/h_cdvd.h"
#include "fresh_process.h"
#include "pak_builder.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> sFound;  // "name bytes" of each read's member, or "name -"

// A texture read that finds its image among the file cache's entries (the archive's members).
void* cache_read(const char* name) {
  uint32_t size = 0;
  void* data = H_Cdvd_CacheFindFile(name, &size);
  sFound.push_back(std::string(name) + " " + (data ? std::string(static_cast<const char*>(data), size) : "-"));
  return data;
}

FldSupportIconCalls with_cache_read() {
  FldSupportIconCalls c = fld_support_icon_default_calls();
  c.texture_read = cache_read;
  return c;
}

void icons_scenario() {
  PakBuilder p;
  for (int i = 0; i < kFldIconTextureCount; ++i) {
    const std::string name = kFldIconTextureNames[i] + std::strlen("field/icon/");
    p.member(name, "image of " + name);
  }
  TempDir dir;
  CHILD_CHECK(cdvd_test::serve_game_disc(dir, {{"FIELD/ICON/FICON.BIN", p.build()}}));
  static const FldSupportIconCalls calls = with_cache_read();
  Q_Support_UseIconCalls(&calls);
  const std::string err = stderr_of([] { Q_Support_LoadFieldIconTextures(); });
  CHILD_CHECK(err.find("jqpc: field") == std::string::npos);
  CHILD_CHECK(sFound.size() == size_t(kFldIconTextureCount));
  for (int i = 0; i < kFldIconTextureCount; ++i) {
    const std::string name = kFldIconTextureNames[i];
    CHILD_CHECK(sFound[i] == name + " image of " + name.substr(std::strlen("field/icon/")));
    CHILD_CHECK(fld_icon_textures()[i] != 0);
  }
  for (int i = 0; i < 4; ++i) H_Cdvd_Read();  // the pump applies the release
  CHILD_CHECK(cdvd_test::cache_in_use() == 0);
  CHILD_CHECK(cdvd_test::queue().empty());
}

void icons_missing_scenario() {
  TempDir dir;
  CHILD_CHECK(cdvd_test::serve_game_disc(dir, {{"FIELD/TABLE/OTHER.BIN", "x"}}));
  static const FldSupportIconCalls calls = with_cache_read();
  Q_Support_UseIconCalls(&calls);
  fld_icon_textures()[3] = 0x1234;
  const std::string err = stderr_of([] { Q_Support_LoadFieldIconTextures(); });
  CHILD_CHECK(err.find("jqpc: field: field/icon/ficon.bin is missing; no field icons are drawn\n") != std::string::npos);
  CHILD_CHECK(sFound.empty());
  for (int i = 0; i < kFldIconTextureCount; ++i) CHILD_CHECK(fld_icon_textures()[i] == 0);
}

TEST(SupportIconDisc, TheNineTexturesAreReadWhileTheArchiveIsHeld) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(icons_scenario());
}

TEST(SupportIconDisc, WithoutTheArchiveOneLineIsSaidAndNoTextureIsRead) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(icons_missing_scenario());
}

}  // namespace
