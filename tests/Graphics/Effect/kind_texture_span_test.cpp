// Effect kinds' textures while a file's kinds are made: a kind reads its texture image where its
// node data's reference B leads, and only the file's own bytes are read for it. An image inside
// the file makes a raster from those bytes; an offset that leads outside the file (past its end,
// beyond the guard words after it, or before its start) makes none, whatever image lies there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_geometry.h"
#include "Presentation/presentation.h"
#include "Presentation/uttmx.h"
#include "effect_tree_fixture.h"
#include "tmx_builder.h"

namespace {

using namespace efftree_test;
using epltest::EplImage;

constexpr GuestAddress kRaster = 0x6F0000, kPixels = 0x6F0100;
constexpr uint32_t kPixelBytes = 4 * 4 * 4;  // a 4 x 4 image of 32-bit pixels
constexpr uint8_t kUntouched = 0xEE;

// The raster calls: one raster in guest memory whose level 0 is kPixels.
const UttmxEngine kRasterStandIns = {
    [](int32_t, int32_t, int32_t, int32_t) -> void* { return qz_g2h(kRaster); },
    [](void*, uint32_t, int32_t) -> void* { return qz_g2h(kPixels); },
    [](void* r) { return r; },
    [](void*, int32_t) -> void* { return nullptr; },
    [](void* r) { return r; },
    [](void*) { return 1; },
};

GuestAddress sRaster = 0;  // what the kind's texture read made

// A kind whose create reads its texture as the textured kinds do: the image its reference B
// leads to, made into a raster with no size given.
GuestAddress textured_create(void* data) {
  const GuestAddress image = mdlEffectResolveRelPtrB(data);
  sRaster = image ? uttmxCreateRasterFromTmx(image) : 0;
  return kInstances;
}

std::vector<uint8_t> tmx_of(char fill) {
  const std::string t = TmxBuilder(0, 4, 4).pixels(std::string(kPixelBytes, fill)).build();
  return std::vector<uint8_t>(t.begin(), t.end());
}

class EffKindTextureSpan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    open_effect_guest();
    qz_fn_register_sig(kSlotFns + 0x10 * kEffSlotCreate, reinterpret_cast<const void*>(&textured_create), "ip");
    uttmxUseEngine(&kRasterStandIns);
  }
  void TearDown() override {
    uttmxUseEngine(nullptr);
    uttmxSetReadSpan(0, 0);
    sgtest::close_engine_base(false);
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(EffKindTextureSpan, AKindsTextureIsReadFromItsOwnFileOnly) {
  const uint32_t data = epltest::epl_data_offset(1, 0);  // node 0's data record in the file
  EplImage base;
  base.nodes = {node_of_kind()};
  const std::vector<uint8_t> epl = base.build();
  const uint32_t size = uint32_t(epl.size());
  const GuestAddress after_guards = kImage + size + 16 * 4;
  struct Case {
    const char* name;
    bool image_in_file;  // the file ends with the image, else the file is the effect alone
    GuestAddress outside;  // where an image outside the file lies (0 none)
    int64_t ref;           // reference B: from the data record to the image
    bool made;
  };
  const Case cases[] = {
      {"an image at the file's end", true, 0, int64_t(size) - data, true},
      {"an image past the file, after its guard words", false, after_guards, int64_t(after_guards) - (kImage + data),
       false},
      {"an image before the file", false, kImage - 0x200, -0x200 - int64_t(data), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(qz_g2h(kImage - 0x200), 0, 0x200);
    std::memset(qz_g2h(kPixels), kUntouched, kPixelBytes);
    if (c.outside) {
      const std::vector<uint8_t> stray = tmx_of('O');
      std::memcpy(qz_g2h(c.outside), stray.data(), stray.size());
    }
    EplImage image = base;
    image.nodes[0].refB = int32_t(c.ref);
    std::vector<uint8_t> bytes = image.build();
    if (c.image_in_file) {
      const std::vector<uint8_t> own = tmx_of('I');
      bytes.insert(bytes.end(), own.begin(), own.end());
    }
    sRaster = 1;
    const GuestAddress root = effTreeInstance(plant_image(bytes), uint32_t(bytes.size()));
    ASSERT_NE(root, 0u);
    EXPECT_EQ(sRaster, c.made ? kRaster : 0u);
    const std::string pixels(qz_guest_ptr<const char>(kPixels), kPixelBytes);
    EXPECT_EQ(pixels, std::string(kPixelBytes, c.made ? 'I' : char(kUntouched))) << "no byte outside the file is read";
    EXPECT_TRUE(guards_intact(bytes.size()));
    FUN_003257e0(root);  // the tree destroyed
  }
  // Outside a file's kinds, an image is read wherever it lies.
  const std::vector<uint8_t> stray = tmx_of('O');
  std::memcpy(qz_g2h(after_guards), stray.data(), stray.size());
  EXPECT_EQ(uttmxCreateRasterFromTmx(after_guards), kRaster);
}

}  // namespace
