// Font tests: guest memory, the engine's base over the test arena, a raster device of the test's
// own, the font manager's words cleared, and font images placed in the arena.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_font.h"
#include "font_builder.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_plugin.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"

namespace fonttest {

// What the engine's 2D primitive and render-state words receive.
struct Drawn {
  int32_t type, count;
  SgIm2DVertex v[4];
  uint32_t raster;
};
inline std::vector<Drawn> gDrawn;
inline uint32_t gRasterState = 0;
inline int record_prim(int32_t type, SgIm2DVertex* v, int32_t count) {
  Drawn d{type, count, {}, gRasterState};
  std::memcpy(d.v, v, sizeof d.v);
  gDrawn.push_back(d);
  return 1;
}
inline std::vector<std::pair<uint32_t, uint32_t>> gStates;
inline int record_state(uint32_t state, uint32_t value) {
  if (state == 1) gRasterState = value;
  gStates.emplace_back(state, value);
  return 1;
}
// The spies in the engine's primitive and render-state words, and a main camera.
inline void install_drawing() {
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&record_prim, "iipi"));
  kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&record_state, "iii"));
  // A whole camera record, zeroed: the arena's next block must not lie inside it.
  const GuestAddress cam = qz_h2g(sgtest::arena_alloc(sizeof(SgCamera), 0));
  std::memset(qz_g2h(cam), 0, sizeof(SgCamera));
  const float near_clip = 0.5f, near_z = 10.0f;
  std::memcpy(qz_g2h(cam + kSgCameraNearClip), &near_clip, 4);
  std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
  qz_guest_write32(kwln::kMainCamera, cam);
}
inline void remove_drawing() {
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
  kwln::set_word(kwln::kSgRenderStateSetWord, 0);
  qz_guest_write32(kwln::kMainCamera, 0);
}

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
