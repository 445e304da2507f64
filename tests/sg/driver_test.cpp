// The drawing driver's depth-buffer choice, option words, mipmap K field and raster keep call.
#include <cmath>
#include <limits>

#include "platform/gl/camera_target.h"
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_driver.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Driver = Engine;

// Calls the driver's functions and reads back the guest words they leave, covering accepted calls
// as well as refused ones that must change nothing. The plain cases use the Engine fixture as it
// is; the mipmap cases add a texture whose first word points at a raster holding the tested field.
TEST_F(Driver, DepthChoiceSetsBitsAndNearDepthUnlessStarted) {
  struct Case {
    int32_t deep;
    uint32_t bits, near;
  };
  for (const Case c : {Case{1, 32, 0x4B7FFFFF}, Case{0, 16, 0x477FFF00}, Case{7, 32, 0x4B7FFFFF}}) {
    EXPECT_EQ(func_004d82a0(c.deep), 1);
    EXPECT_EQ(qz_guest_read32(kSgDriverDepthBits), c.bits) << c.deep;
    EXPECT_EQ(qz_guest_read32(kSgDeviceZNear), c.near) << c.deep;
  }
  // Goes back to 16 bits first, so a refused call that still wrote would show as 32.
  func_004d82a0(0);
  qz_guest_write32(kSgDriverStartedWord, 1);
  EXPECT_EQ(func_004d82a0(1), 0);
  EXPECT_EQ(qz_guest_read32(kSgDriverDepthBits), 16u);
  EXPECT_EQ(qz_guest_read32(kSgDeviceZNear), 0x477FFF00u);
}

TEST_F(Driver, OptionWordsKeepTheValue) {
  EXPECT_EQ(func_004d8300(1), 1);
  EXPECT_EQ(func_004d8310(-5), 1);
  EXPECT_EQ(qz_guest_read32(kSgDriverOptionA), 1u);
  EXPECT_EQ(qz_guest_read32(kSgDriverOptionB), 0xFFFFFFFBu);
}

class MipmapK : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    // The driver finds its raster data through this offset word, so it must hold the same 40 that
    // field() and set_field() add.
    qz_guest_write32(engine_words::kDriverRasterOffset, 40);
    raster_ = block(128);
    texture_ = block(16);
    qz_guest_write32(texture_, raster_);
  }
  uint16_t field() const {
    uint16_t v;
    std::memcpy(&v, qz_g2h(raster_ + 40 + kSgDriverRasterK), 2);
    return v;
  }
  void set_field(uint16_t v) { std::memcpy(qz_g2h(raster_ + 40 + kSgDriverRasterK), &v, 2); }
  GuestAddress raster_ = 0, texture_ = 0;
};

TEST_F(MipmapK, WritesTwelveSignedBitsKeepingTheTopFour) {
  struct Case {
    float k;
    uint16_t low;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The low 12 bits are k * 16 cut toward zero: 1.0 gives 0x010, and -0.06 gives -0.96 and so 0.
  // Values outside the signed range clamp, 200 * 16 = 3200 to 0x7FF, and NaN lands on the low end,
  // 0x800.
  const Case cases[] = {{1.0f, 0x010}, {-1.0f, 0xFF0}, {200.0f, 0x7FF},  {-200.0f, 0x800},
                        {0.03f, 0x000}, {127.9375f, 0x7FF}, {-128.0f, 0x800}, {1e30f, 0x7FF},
                        {-1e30f, 0x800}, {nan, 0x800},      {-0.0625f, 0xFFF}, {-0.06f, 0x000}};
  for (const uint16_t top : {0x0000, 0xA000, 0xF000}) {
    for (const Case& c : cases) {
      set_field(static_cast<uint16_t>(top | 0x0ABC));
      EXPECT_EQ(func_004d8320(texture_, c.k), texture_);
      EXPECT_EQ(field(), top | c.low) << c.k << " top " << top;
    }
  }
}

TEST_F(MipmapK, NoTextureOrNoRasterWritesNothing) {
  set_field(0x1234);
  EXPECT_EQ(func_004d8320(0, 1.0f), 0u);
  // The raster itself is still there and just the link is cut, so field() can show that nothing
  // was written.
  qz_guest_write32(texture_, 0);
  EXPECT_EQ(func_004d8320(texture_, 1.0f), 0u);
  EXPECT_EQ(field(), 0x1234);
}

TEST_F(Driver, KeepCallAndDisplayRaster) {
  for (const GuestAddress r : {GuestAddress{0}, GuestAddress{0x100000}})
    for (const int32_t keep : {0, 1}) EXPECT_EQ(func_004f1780(r, keep), 1);
  EXPECT_EQ(func_004e3630(), 0u);  // before the frame rasters are set up
}

}  // namespace
