// The default font read through the file service from a disc image of the test's own, in a
// fresh process with the console kernel: bound to slot 0 from the request's bytes, copied to
// slots 1 to 5, reused when asked again, and its request released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../platform/runtime/kernel_test_helpers.h"
#include "Kernel/h_cdvd.h"
#include "Text/fr_font.h"
#include "font_builder.h"
#include "fresh_process.h"
#include "text_disc.h"
#include "temp_dir.h"

namespace {

void default_font_scenario() {
  const fontbuild::Spec spec = fontbuild::pattern_spec(6, true);
  const std::string font = fontbuild::build(spec).bytes;
  TempDir dir;
  CHILD_CHECK(fonttest::serve_disc(dir, {{"FONT/FONT0.FNT", font}}));
  qz_guest_write32(kFrWidthScale, 5);

  const std::string out = stdout_of([] { frFontLoadDefaultFont(); });
  const GuestAddress req = qz_guest_read32(kFrSlotRequests);
  CHILD_CHECK(req != 0);
  const auto* r = qz_guest_ptr<HCdvdRequest>(req);
  CHILD_CHECK(H_Cdvd_IsFileLoaded(const_cast<HCdvdRequest*>(r)) == 1);
  const FrStyleSlot s0 = *frFontSlot(0);
  CHILD_CHECK(s0.buffer == r->data && s0.image == r->data);
  CHILD_CHECK(s0.compressed != 0);
  CHILD_CHECK(out.find("font trans ADDR=0x") == 0 && out.find("fontNum=6\n") != std::string::npos);
  for (int s = 1; s <= 5; ++s) CHILD_CHECK(std::memcmp(frFontSlot(s), frFontSlot(0), 32) == 0);
  CHILD_CHECK(qz_guest_read32(kFrWidthScale) == 0);
  FmGslSubBlocks b;
  CHILD_CHECK(frFontSlotSubBlocks(3, &b));
  uint8_t glyph[512];
  CHILD_CHECK(fmGslContDecodeRun(glyph, 5, 0, &b) == 512);
  CHILD_CHECK(std::memcmp(glyph, spec.glyphs[5].data(), 512) == 0);

  // Asked again while loaded: reported, and the recorded request is kept.
  const std::string again = stdout_of([] { frFontLoadDefaultFont(); });
  CHILD_CHECK(again == "abort2!! FONT SYS : Style 0 have been allocated.\n");
  CHILD_CHECK(qz_guest_read32(kFrSlotRequests) == req);

  // Release: the one request is dropped; the copies lose their glyph tables only.
  const std::string freed = stdout_of([] { frFontReleaseSlots(); });
  CHILD_CHECK(freed == "font cdvd free StyleNo=0\n");
  CHILD_CHECK(qz_guest_read32(kFrSlotRequests) == 0);
  CHILD_CHECK(frFontSlot(0)->buffer == 0 && frFontSlot(0)->image == 0 && frFontSlot(0)->glyphTable == 0);
  CHILD_CHECK(frFontSlot(2)->image == s0.image && frFontSlot(2)->glyphTable == 0);
  // Nothing decodes from the released bytes any more.
  CHILD_CHECK(!frFontSlotSubBlocks(0, &b) && !frFontSlotSubBlocks(2, &b));
}

TEST(DefaultFont, IsReadThroughTheFileServiceIntoSlotZeroAndCopiedToSlotsOneToFive) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(default_font_scenario());
}

void missing_font_scenario() {
  TempDir dir;
  CHILD_CHECK(fonttest::serve_disc(dir, {{"OTHER.BIN", "o"}}));
  const std::string out = stdout_of([] { frFontLoadDefaultFont(); });
  // No file: the slot stays empty with the line of a missing font, and nothing decodes.
  CHILD_CHECK(out == "font data none!!!!!!!!!!!!!!!!!!!!!!\n");
  CHILD_CHECK(frFontSlot(0)->compressed == 0);
  FmGslSubBlocks b;
  CHILD_CHECK(!frFontSlotSubBlocks(1, &b));
}

TEST(DefaultFont, AMissingFileLeavesTheSlotsEmpty) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(missing_font_scenario());
}

}  // namespace
