// The resident panel images read at start-up from battle/panel/bs_init.bin on a disc image of the
// test's own: two rasters and the rush overlay's texture set made from its three members and the
// request released; a disc without the file, or an archive of two members, says one line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../../Kernel/game_disc_fixture.h"
#include "../../../platform/runtime/kernel_test_helpers.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/bs_root.h"
#include "fresh_process.h"
#include "pak_builder.h"
#include "panel_fixture.h"
#include "temp_dir.h"
#include "tmx_builder.h"

namespace {

// A game disc whose battle volume holds the given files (battle/panel/ is one of its folders).
bool serve_battle_disc(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& btl_files) {
  // Builds the disc from a root and three volumes, with one dummy file each in the data and bgm
  // volumes, so only the battle volume differs between scenarios. Returns false when the memory
  // set-up fails, and then the service is not started.
  IsoBuilder data, btl, bgm, root;
  data.file("FIELD/X.BIN", "x");
  for (const auto& [path, bytes] : btl_files) btl.file(path, bytes);
  bgm.file("TRACK01.ADX", "bgm");
  setenv("QZPC_ISO", dir.write("disc.iso", build_game_disc(root, data, bgm, btl)).c_str(), 1);
  // An override directory inherited from the caller's environment must not take the place of the
  // disc. Both variables are settled before the service starts.
  unsetenv("QZPC_OVERRIDE_DIR");
  if (!cdvd_test::set_up_memory()) return false;
  cdvd_test::start_service();
  return true;
}

// Packs two frames that share one 32 by 8 raster, whose 1024 bytes are 32 × 8 pixels of four
// bytes. The segment spans x 16 to 20, so it starts where the title ends and is 4 wide.
std::string rush_set() {
  panel_test::SourceFrame title, segment;
  title.right = 16, title.bottom = 8;
  segment.left = 16, segment.right = 20, segment.bottom = 4;
  segment.colors[0] = 0x80808080;
  return panel_test::set_source({TmxBuilder(0, 32, 8).pixels(std::string(1024, 'R')).build()}, {title, segment});
}

void resident_scenario() {
  PakBuilder p;
  // Four 32-bit pixels, hence 16 bytes.
  p.member("bs_init0.tmx", TmxBuilder(0, 2, 2).pixels("0123456789abcdef").build());
  // An indexed image: 256 palette entries of four bytes make the 1024, and each of the 4 pixels is
  // one index byte.
  p.member("bs_init1.tmx", TmxBuilder(19, 4, 1).palettes(1, 0, std::string(1024, 'P')).pixels("idx!").build());
  p.member("rush.bin", rush_set());
  TempDir dir;
  CHILD_CHECK(serve_battle_disc(dir, {{"BATTLE/PANEL/BS_INIT.BIN", p.build()}}));
  panel_test::install_rasters();
  const std::string err = stderr_of([] { bsRootInit(); });
  CHILD_CHECK(err.find("jqpc: battle panel") == std::string::npos);
  auto* r0 = static_cast<SgRaster*>(bsRootGetRaster(0));
  auto* r1 = static_cast<SgRaster*>(bsRootGetRaster(1));
  CHILD_CHECK(r0 && r1 && bsRootGetRaster(2) == nullptr);
  // The globals hold guest addresses, so the host pointers from the getter are converted before
  // comparing.
  CHILD_CHECK(qz_guest_read32(kBsRootRaster0) == qz_h2g(r0) && qz_guest_read32(kBsRootRaster1) == qz_h2g(r1));
  CHILD_CHECK(r0->width == 2 && r0->depth == 32 && std::memcmp(qz_g2h(r0->pixels), "0123456789abcdef", 16) == 0);
  CHILD_CHECK(r1->width == 4 && r1->depth == 8 && std::memcmp(qz_g2h(r1->pixels), "idx!", 4) == 0);
  BpTexSet* set = bsRootGetRushRaster();
  CHILD_CHECK(set && qz_guest_read32(kBsRootRushSet) == qz_h2g(set));
  CHILD_CHECK(set->frameCount == 2 && set->rasterCount == 1);
  const BpTexFrame* segment = bpTexGetFrame(set, 1);
  // The width is 20 - 16 = 4, and the source colour byte 0x80 comes out as 255.
  CHILD_CHECK(segment->x == 16 && segment->width == 4 && segment->height == 4 && segment->colors[0][0] == 255);
  // A frame's raster is the whole shared sheet, 32 wide, not the 4-wide segment.
  CHILD_CHECK(static_cast<SgRaster*>(bpTexGetFrameRaster(segment))->width == 32);
  // The request is released: the pump frees it and its cache entries.
  for (int i = 0; i < 4; ++i) H_Cdvd_Read();
  CHILD_CHECK(cdvd_test::cache_in_use() == 0);
  CHILD_CHECK(cdvd_test::queue().empty());
}

void missing_scenario() {
  TempDir dir;
  // The folder exists on this disc, so it is the file alone that is absent.
  CHILD_CHECK(serve_battle_disc(dir, {{"BATTLE/PANEL/OTHER.BIN", "x"}}));
  panel_test::install_rasters();
  // A stale non-zero word is planted so that the zero check at the end proves bsRootInit clears
  // it.
  qz_guest_write32(kBsRootRaster1, 0x1234);
  const std::string err = stderr_of([] { bsRootInit(); });
  const std::string line = "jqpc: battle panel: battle/panel/bs_init.bin could not be read; no resident panel images are made\n";
  const size_t at = err.find(line);
  // Searching again from one past the first match proves the line appears exactly once.
  CHILD_CHECK(at != std::string::npos && err.find(line, at + 1) == std::string::npos);
  CHILD_CHECK(panel_test::rasters().log.empty());
  for (GuestAddress a : {kBsRootRaster0, kBsRootRaster1, kBsRootRushSet}) CHILD_CHECK(qz_guest_read32(a) == 0);
}

void two_members_scenario() {
  PakBuilder p;
  p.member("bs_init0.tmx", TmxBuilder(0, 1, 1).pixels("abcd").build());
  p.member("bs_init1.tmx", TmxBuilder(0, 1, 1).pixels("efgh").build());
  TempDir dir;
  CHILD_CHECK(serve_battle_disc(dir, {{"BATTLE/PANEL/BS_INIT.BIN", p.build()}}));
  panel_test::install_rasters();
  const std::string err = stderr_of([] { bsRootInit(); });
  CHILD_CHECK(err.find("jqpc: battle panel: battle/panel/bs_init.bin has fewer than three members") != std::string::npos);
  // The absent third member costs only the rush set; both rasters are still made.
  CHILD_CHECK(bsRootGetRaster(0) && bsRootGetRaster(1) && bsRootGetRushRaster() == nullptr);
}

TEST(BsRootDisc, TheThreeResidentImagesAreMadeFromTheStartUpArchive) {
  // Set before the fresh process starts, so that the scenario runs under it.
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(resident_scenario());
}

TEST(BsRootDisc, WithoutTheFileOneLineIsSaidAndNoImageIsMade) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(missing_scenario());
}

TEST(BsRootDisc, AnArchiveOfTwoMembersMakesTheTwoRastersAndSaysSo) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(two_members_scenario());
}

}  // namespace
