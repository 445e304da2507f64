// Font tests: guest memory, the engine's base over the test arena, a raster device of the test's
// own, the font manager's words cleared, and font images placed in the arena.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_font.h"
#include "font_builder.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_plugin.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"

namespace fonttest {

class Font : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    ASSERT_TRUE(rasterdev::open_texture_modules(qz_g2h(kSgEngineGlobals)));
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(kFrSlotRequests), 0, 36);
    std::memset(qz_g2h(0x95AE10), 0, 4);
    std::memset(qz_g2h(0x95AEA0), 0, 0x20);
    // Console data the tests plant themselves: glyph sizes of the nine slots and 4 palettes.
    for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 32;
    for (uint32_t i = 0; i < 4 * 64; ++i) *qz_guest_ptr<uint8_t>(kFrPalettes + i) = uint8_t(i * 3 + 1);
  }
  void TearDown() override {
    rasterdev::close_texture_modules(qz_g2h(kSgEngineGlobals));
    qzsg__sgPluginRegistryClose();
    sgtest::close_engine_base(false);
  }
  // A copy of the bytes in the arena (with 64 spare bytes after it); its guest address.
  static GuestAddress place(const std::string& bytes) {
    const GuestAddress a = qz_h2g(sgtest::arena_alloc(uint32_t(bytes.size()) + 64, 0));
    std::memcpy(qz_g2h(a), bytes.data(), bytes.size());
    std::memset(qz_g2h(a + uint32_t(bytes.size())), 0xCC, 64);
    return a;
  }
  // Binds a built font to a slot; the compressed block address (0: refused).
  static GuestAddress bind(int slot, const fontbuild::Font& f) {
    testing::internal::CaptureStdout();
    const GuestAddress z = frFontSlotLoad(uint8_t(slot), place(f.bytes), 0, uint32_t(f.bytes.size()));
    testing::internal::GetCapturedStdout();
    return z;
  }
};

}  // namespace fonttest
