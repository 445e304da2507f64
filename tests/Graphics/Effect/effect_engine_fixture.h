// The real engine for effect tests that make geometry blocks and textures: clump objects in the
// test arena, rasters and textures (a TMX image becomes a raster of the fixture's chosen size),
// the console float mode, and a guest-memory particle-tank double (an atomic-sized record with
// the plug-in data at kTankPlugin) in the tank entry points' guest addresses.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "../../sg/sg_clump_fixture.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Model/mdl_calls.h"
#include "native_row.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_ptank.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace efftest {

constexpr uint32_t kTankPlugin = 0x100;
struct TankSeen {
  int creates = 0, destroys = 0;
  int32_t max = 0;
  uint32_t flags = 0, platform = 0;
  bool withGeometry = false;  // the double's atomic gets a geometry with one material, as a tank's
};
inline TankSeen& tank_seen() {
  static TankSeen s;
  return s;
}
inline GuestAddress tank_create_double(int32_t max, uint32_t flags, uint32_t platform) {
  ++tank_seen().creates;
  tank_seen().max = max, tank_seen().flags = flags, tank_seen().platform = platform;
  void* p = sgtest::arena_alloc(kTankPlugin + 256, 0x3012F);
  std::memset(p, 0xEE, kTankPlugin + 256);
  std::memset(p, 0, sizeof(SgpAtomic));
  qz_guest_write32(qz_h2g(p) + kTankPlugin + 4, 77);  // an active count, cleared at creation
  *static_cast<uint8_t*>(qz_g2h(qz_h2g(p) + kTankPlugin + 66)) = 0x11;  // bits 0 and 4 stay
  if (tank_seen().withGeometry) {
    EXPECT_TRUE(sg_ptank_give_geometry(static_cast<SgpAtomic*>(p)));
  }
  return qz_h2g(p);
}
inline int32_t tank_destroy_double(GuestAddress atomic) {
  ++tank_seen().destroys;
  if (const GuestAddress g = qz_guest_ptr<SgpAtomic>(atomic)->geometry) qzsg_SgpGeometryDestroy(qz_guest_ptr<SgpGeometry>(g));
  sgtest::arena_free(qz_g2h(atomic));
  return 1;
}

inline int32_t device_accepts(void*, void*, int32_t) { return 1; }

class EffEngine : public sgtest::Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    open_all();
    open_textures();
    mode_.emplace();
    tank_seen() = TankSeen{};
    qz_fn_register_sig(0x474210, reinterpret_cast<const void*>(&tank_create_double), "iiii");
    qz_fn_register_sig(0x491A80, reinterpret_cast<const void*>(&tank_destroy_double), "ii");
    qz_guest_write32(kEffTankPluginOffsetWord, kTankPlugin);
  }
  void TearDown() override {
    // Back to the bound bodies.
    for (GuestAddress a : {0x474210u, 0x491A80u}) {
      const QzNativeRow* row = native_row(a);
      qz_fn_register_sig(a, reinterpret_cast<const void*>(row->native), row->signature);
    }
    mdl_calls() = saved_calls_;
    mode_.reset();
    qzsg__sgTextureClose(sgtest::Engine::globals(), kTextureModule, 52);
    qzsg__sgRasterClose(sgtest::Engine::globals(), kRasterModule, 100);
    Clumps::TearDown();
  }
  // The size of the raster a TMX image becomes.
  static int32_t& raster_width() {
    static int32_t w = 32;
    return w;
  }
  static int32_t& raster_height() {
    static int32_t h = 16;
    return h;
  }
  // Rasters and textures beside the clump modules' data, for the texture calls.
  static constexpr int32_t kRasterModule = 0x3C0, kTextureModule = 0x430;
  void open_textures() {
    for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
      qz_guest_write32(kSgStandardFunctions + 4 * s, sgtest::fn(&device_accepts, "ippi"));
    *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
    qzsg_SgRasterSetFreeListCreateParams(8, 1);
    qzsg_SgTextureSetFreeListCreateParams(8, 1);
    qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgRasterOpen(sgtest::Engine::globals(), kRasterModule, 100), nullptr);
    ASSERT_NE(qzsg__sgTextureOpen(sgtest::Engine::globals(), kTextureModule, 52), nullptr);
    saved_calls_ = mdl_calls();
    raster_width() = 32, raster_height() = 16;
    mdl_calls().tmx_raster = [](GuestAddress) -> GuestAddress {
      return qz_h2g(qzsg_SgRasterCreate(raster_width(), raster_height(), 32, 0x9004));
    };
  }
  MdlCalls saved_calls_{};
  static SgpGeometry* geometry_of(GuestAddress atomic) {
    return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(atomic)->geometry);
  }
  std::optional<QzpcEeFloatModeScope> mode_;
};

}  // namespace efftest
