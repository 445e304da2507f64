// Material-effect and skin tests: the clump objects with rasters, textures and images, both
// plug-ins attached and opened, textures planted by name for the texture chunks, and a platform
// pipeline registry of dummy pipeline records tagged with their ids.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_matfx.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_raster.h"
#include "sg/sg_skin.h"
#include "sg/sg_texture.h"
#include "sg/sg_texture_read.h"
#include "sg/sg_world.h"
#include "sg_clump_fixture.h"

namespace sgtest {

constexpr int32_t kFxRasterOffset = 0x400, kFxTextureOffset = 0x480, kFxImageOffset = 0x4C0;
// The pipeline ids the two plug-ins look up.
constexpr uint32_t kFxPipeIds[] = {0x1100D, 0x1100E, 0x1100F, 0x11010, 0x11002, 0x11013, 0x11014};

// Textures the texture chunks find by name; "missing" is a named texture that cannot be found
// (the texture read's code 22), "broken" one whose read fails otherwise.
inline std::map<std::string, GuestAddress>& planted() {
  static std::map<std::string, GuestAddress> m;
  return m;
}
inline void* planted_read(const char* name, const char*) {
  const std::string n(name);
  if (n == "broken") {
    sg_error(1, kSgErrNoMemory);
    return nullptr;
  }
  auto it = planted().find(n);
  if (it == planted().end()) {
    sg_error(1, kSgErrTextureNotRead);
    return nullptr;
  }
  SgTexture* t = qz_guest_ptr<SgTexture>(it->second);
  ++t->refCount;
  return t;
}

// A texture chunk naming the texture (filter word 0x1102).
inline void texture_chunk(ChunkBuilder& b, const std::string& name) {
  std::string padded(name);
  padded.resize((name.size() + 4) & ~size_t{3}, '\0');
  b.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0}).chunk(2, padded).chunk(2, std::string(4, '\0'));
  b.begin(3).end().end();
}

class FxSkin : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    planted().clear();
    *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
    set_registry(kSgWorldSectorRegistry, sizeof(SgpWorldSector));
    set_registry(kSgRasterRegistry, sizeof(SgRaster));
    set_registry(kSgTextureRegistry, sizeof(SgTexture));
    set_registry(kSgTexDictionaryRegistry, sizeof(SgTexDictionary));
    set_registry(kSgImageRegistry, kSgImageRecordSize);
    if (attach_matfx_) {
      ASSERT_EQ(qzsg_func_003999a0(), 1);
    }
    ASSERT_EQ(qzsg_func_003d4fc0(), 1);  // the animation toolkit and hierarchies, for the palette
    ASSERT_EQ(qzsg_func_00396f00(), 1);
    ASSERT_EQ(qzsg_func_003b82d0(), 1);
    attach_more();
    open_all();
    ASSERT_TRUE(sgtest::open_hanim_data());
    for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
      qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&device_ok, "ippi"));
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdFindRasterFormat, fn(&device_format, "ippi"));
    qzsg_SgRasterSetFreeListCreateParams(16, 1);
    qzsg_SgTextureSetFreeListCreateParams(16, 1);
    qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgRasterOpen(globals(), kFxRasterOffset, 100), nullptr);
    ASSERT_NE(qzsg__sgTextureOpen(globals(), kFxTextureOffset, 52), nullptr);
    ASSERT_NE(qzsg__sgImageOpen(globals(), kFxImageOffset, 544), nullptr);
    saved_objects_ = sg_object_services();
    sg_object_services().textureRead = planted_read;
    if (attach_matfx_) {
      qz_guest_write32(kSgMatFXEntriesPerBlock, 4);
      qz_guest_write32(kSgMatFXBlocksAtOnce, 1);
      ASSERT_NE(MatFXOpen(globals(), 0, 0), nullptr);
    }
    qz_guest_write32(kSgSkinEntriesPerBlock, 4);
    qz_guest_write32(kSgSkinBlocksAtOnce, 1);
    ASSERT_NE(qzsg_func_003b7860(globals(), 0, 0), nullptr);
    registry();
    // The game's selector table: byte i is i + 0x40.
    for (uint32_t i = 0; i < 36; ++i) *static_cast<uint8_t*>(qz_g2h(kSgMatFXBlendSelectors + i)) = uint8_t(0x40 + i);
    take_error();
  }
  void TearDown() override {
    planted().clear();
    qzsg_func_003b7970(globals(), 0, 0);
    HAnimClose(globals(), 0, 0);
    if (attach_matfx_) MatFXClose(globals(), 0, 0);
    sg_object_services() = saved_objects_;
    qzsg__sgImageClose(globals(), kFxImageOffset, 544);
    qzsg__sgTextureClose(globals(), kFxTextureOffset, 52);
    qzsg__sgRasterClose(globals(), kFxRasterOffset, 100);
    *qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry) = SgPdsRegistry{};
    Clumps::TearDown();
  }
  static int32_t device_ok(void*, void*, int32_t) { return 1; }
  // The raster format of an image: its own size and depth, of the type asked for.
  static int32_t device_format(void* out, void* in, int32_t type) {
    auto* r = static_cast<SgRaster*>(out);
    const auto* im = static_cast<const SgImage*>(in);
    r->width = im->width;
    r->height = im->height;
    r->depth = im->depth;
    r->type = static_cast<uint8_t>(type);
    return 1;
  }

  // The registry: one built dummy pipeline per id, its plug-in word 0x131 and data word the id.
  void registry() {
    const uint32_t n = std::size(kFxPipeIds);
    const GuestAddress entries = block(20 * n);
    auto* e = qz_guest_ptr<SgPdsPipeRecord>(entries);
    for (uint32_t i = 0; i < n; ++i) {
      const GuestAddress p = block(sizeof(SgxPipeline));
      std::memset(qz_g2h(p), 0, sizeof(SgxPipeline));
      qz_guest_ptr<SgxPipeline>(p)->pluginId = 0x131;
      qz_guest_ptr<SgxPipeline>(p)->pluginData = kFxPipeIds[i];
      e[i] = SgPdsPipeRecord{0x6B4F20, 0, kFxPipeIds[i], 1, p};
    }
    *qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry) = SgPdsRegistry{entries, int32_t(n), int32_t(n), 1};
  }
  // The id of the dummy pipeline an object holds (0 for none).
  static uint32_t pipe_id(GuestAddress pipeline) {
    return pipeline ? qz_guest_ptr<SgxPipeline>(pipeline)->pluginData : 0;
  }

  // A named texture on a w x h raster, planted for the texture chunks; the caller holds one reference.
  static GuestAddress texture(const std::string& name, int32_t w = 4, int32_t h = 4) {
    void* raster = w ? qzsg_SgRasterCreate(w, h, 32, 4) : nullptr;
    SgTexture* t = qzsg_SgTextureCreate(static_cast<SgRaster*>(raster));
    EXPECT_NE(t, nullptr);
    qzsg_func_003ef470(t, name.c_str());
    planted()[name] = qz_h2g(t);
    return qz_h2g(t);
  }
  static int32_t refs(GuestAddress texture) { return qz_guest_ptr<SgTexture>(texture)->refCount; }
  static GuestAddress material() { return qz_h2g(qzsg_SgpMaterialCreate()); }
  static SgpMatFX& fx(GuestAddress material) { return *qz_guest_ptr<SgpMatFX>(sg_matfx_record(material)); }
  static int used_records() { return used(kSgMatFXFreeListWord); }
  static int used_skins() { return used(kSgSkinFreeList); }

  // Reads a sub-chunk body through a read callback; the stream's position after it in *end.
  template <class Read>
  SgStream* read_body(const std::vector<uint8_t>& body, Read read, uint64_t* end = nullptr, size_t extra = 0) {
    std::vector<uint8_t> bytes = body;
    bytes.resize(body.size() + extra, 0xEE);
    SgStream* s = read_stream(bytes);
    SgStream* r = read(s, static_cast<int32_t>(body.size()));
    if (end) sg_stream_tell(s, end);
    qzsg_SgStreamClose(s, nullptr);
    return r;
  }
  // What a write callback writes.
  template <class Write>
  std::vector<uint8_t> write_body(Write write) {
    SgStream* w = writer();
    EXPECT_NE(write(w), nullptr);
    return bytes_of(w);
  }

  // Every block header of the arena intact: nothing wrote outside its block.
  static bool arena_intact() {
    uint32_t serial = 0;
    for (GuestAddress h = kArenaBase; h < arena().top;) {
      const uint32_t* w = static_cast<const uint32_t*>(qz_g2h(h));
      if ((w[1] != kLive && w[1] != kDead) || w[3] <= serial) return false;
      serial = w[3];
      h += (w[0] + 16 + 15) & ~15u;
    }
    return arena().bad_frees == 0;
  }

  // The allocator ledger: blocks the engine holds (the test's own buffers have hint 0).
  static int engine_blocks() {
    int n = 0;
    for (GuestAddress h = kArenaBase; h < arena().top;) {
      const uint32_t* w = static_cast<const uint32_t*>(qz_g2h(h));
      if (w[1] == kLive && w[2] != 0) ++n;
      h += (w[0] + 16 + 15) & ~15u;
    }
    return n;
  }

  // Further plug-ins a suite attaches before the modules open.
  virtual void attach_more() {}

  SgObjectServices saved_objects_{};
  bool attach_matfx_ = true;
};

}  // namespace sgtest
