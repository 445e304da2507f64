// Effect sprites (kind 7) through the kind table on the real engine: the keyed material colour
// (alpha 255 written as 254), when a sprite is queued over its length with and without looping,
// the quad's corners and texel coordinates from its texture, the depth flag, the table textures'
// bounds, and texture sets shared by clones and freed once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_kind_sprite.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree.h"
#include "effect_engine_fixture.h"
#include "epl_builder.h"
#include "sg/sg_atomic.h"
#include "sg/sg_material.h"
#include "tmx_builder.h"

namespace {

constexpr GuestAddress kNodeData = 0x591000;
constexpr GuestAddress kParams = 0x591100;
constexpr GuestAddress kResource = 0x5A0000;
constexpr uint32_t kSlot = 3;
constexpr uint32_t kLayer = 2;

// A 4 x 4 image of 32-bit pixels takes 4 x 4 x 4 = 64 bytes, each of them 0x11 here.
std::string tmx() { return TmxBuilder(0, 4, 4).pixels(std::string(64, '\x11')).build(); }

// Binds a kind row as the program does: guest words in the row, then the binding tables.
void bind_kind_row(uint32_t kind, uint32_t absent_slots) {
  // A set bit s in absent_slots leaves slot s zero, which is how an empty slot reads. The other
  // words differ by kind and slot: kind 7, slot 2 gets 0x6F3000 + 0x700 + 8 = 0x6F3708.
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
    qz_guest_write32(kEffKindTable + kEffKindRowBytes * kind + 4 * s,
                     (absent_slots >> s) & 1 ? 0 : 0x6F3000 + 0x100 * kind + 4 * s);
  qzpc_apply_patches();
}

// Sprite parameters: a constant key colour, a constant size key of 1, rotation 0.
EffSpriteParams params(uint32_t key_rgb, uint32_t alpha, int32_t length, uint8_t loop, float base, uint8_t depth) {
  // Fields not set below must be 0 and not leftover stack contents, because the block is copied to
  // guest memory as raw bytes.
  EffSpriteParams p{};
  p.colorKeys.startColor = p.colorKeys.endColor = key_rgb;
  p.alpha.alpha = alpha;
  // This is the queue slot the sprite is pushed to. queued() looks in the same slot, so the two
  // must agree.
  p.alpha.ownerWord = kSlot;
  p.alpha.fadeOutStart = 1.0f;
  p.sizeKeys.startValue = p.sizeKeys.endValue = 1.0f;
  p.sizeKeys.ownerWord16 = loop;
  p.length = length;
  // The base size goes in as the float's bit pattern, so 2.0f is stored as 0x40000000.
  std::memcpy(&p.word144, &base, 4);
  p.word148 = depth;
  return p;
}

// Sprites are made, stepped and freed through the kind table's helpers. The static accessors
// follow a sprite's record to its geometry block, and from there to its material and geometry.
class EffKindSprite : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    // Bit 11 leaves the scale vector setter's slot empty for kind 7.
    bind_kind_row(7, 1u << 11);
    // The two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2.
    const int16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(qz_g2h(kEffQuadIndices), quad, sizeof quad);
    effQueueClearAll();
    // Pushes go to the current draw layer, so it has to be the one queued() reads.
    kwlnSetDrawLayer(kLayer);
  }
  void TearDown() override {
    effQueueClearAll();
    EffEngine::TearDown();
  }
  // Each call writes to the same two guest records, so it replaces the node data and parameters of
  // the sprite before; a sprite's own parameters are in rec(a)->params. Without a resource,
  // reference B stays 0 and is not marked as owned.
  static GuestAddress create(const EffSpriteParams& p, int16_t type = 0, GuestAddress resource = 0) {
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    std::memset(qz_g2h(kNodeData), 0, sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(kNodeData);
    k->kind = 7, k->variant = 0x1234, k->refA = kParams, k->ownedA = 1, k->subtype = type;
    k->refB = resource, k->ownedB = resource ? 1 : 0;
    return eff_kind_create(7, qz_g2h(kNodeData));
  }
  static EffSpriteRecord* rec(GuestAddress a) { return qz_guest_ptr<EffSpriteRecord>(a); }
  static EffGeometryBlock* block(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(rec(a)->picture.geometry); }
  static SgpMaterial* material(GuestAddress a) { return qz_guest_ptr<SgpMaterial>(block(a)->material); }
  static SgpGeometry* geo(GuestAddress a) { return geometry_of(block(a)->atomic); }
  // A queue entry is the address of the sprite's geometry block, not of its record, so the list is
  // searched for the block.
  static bool queued(GuestAddress a) {
    for (GuestAddress o : queued_atomics(kLayer, kSlot))
      if (o == rec(a)->picture.geometry) return true;
    return false;
  }
  // Advances and queues once; whether the sprite went into its queue.
  static bool step(GuestAddress a) {
    // Emptying the queues first keeps an entry from an earlier step from being taken for this one.
    effQueueClearAll();
    eff_kind_advance(7, a);
    eff_kind_queue(7, a);
    return queued(a);
  }
  // There is one resource address, so planting replaces the former resource. The bytes stay until
  // then, and a later create may point at them again.
  static GuestAddress plant(const std::vector<uint8_t>& bytes) {
    std::memcpy(qz_g2h(kResource), bytes.data(), bytes.size());
    return kResource;
  }
};

TEST_F(EffKindSprite, TheKeyColourTimesTheSpriteColourGoesToTheMaterialWithFullAlphaAs254) {
  const struct {
    // The low byte of both colours is red: 0x000080FF is red 255, green 128, blue 0. The alphas
    // are multiplied too: 128 x 128 / 255 is about 64. In the last row 255 x 127 / 255 gives 127
    // and is written as it is.
    uint32_t key_rgb, alpha, colour;
    std::vector<int> rgba;
  } cases[] = {
      {0x000080FF, 255, 0xFFFFFFFF, {255, 128, 0, 254}},
      {0x00FFFFFF, 128, 0x80FFFFFF, {255, 255, 255, 64}},
      {0x00FFFFFF, 255, 0x7F0000FF, {255, 0, 0, 127}},
  };
  for (const auto& c : cases) {
    const GuestAddress a = create(params(c.key_rgb, c.alpha, 10, 0, 1.0f, 0));
    ASSERT_NE(a, 0u);
    eff_kind_set_color(7, a, c.colour, nullptr);
    ASSERT_TRUE(step(a));
    EXPECT_EQ(std::vector<int>(material(a)->colour, material(a)->colour + 4), c.rgba) << std::hex << c.key_rgb;
    eff_kind_free(7, a);
  }
}

TEST_F(EffKindSprite, ASpriteShowsFromItsFirstAdvanceUntilItsLengthOrLoops) {
  const GuestAddress once = create(params(0xFFFFFF, 255, 10, 0, 1.0f, 0));
  eff_kind_queue(7, once);
  EXPECT_FALSE(queued(once)) << "frame 0 is never drawn";
  std::vector<int> shown;
  for (int f = 1; f <= 12; ++f) shown.push_back(step(once));
  // Frames 1 to 9 are shown. Frame 10 equals the length and is already past the end, so nine ones
  // are followed by three zeros.
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(rec(once)->frame, 12) << "a sprite that ended keeps counting, invisible";

  const GuestAddress looped = create(params(0xFFFFFF, 255, 10, 1, 1.0f, 0));
  // Nine steps leave the frame at 9, so the step checked next is the one that reaches the length
  // and wraps.
  for (int f = 1; f <= 9; ++f) step(looped);
  EXPECT_TRUE(step(looped)) << "frame 10 becomes 0 and is drawn";
  EXPECT_EQ(rec(looped)->frame, 0);
  step(looped);
  EXPECT_EQ(rec(looped)->frame, 1);
  // Reset takes the frame from 1 back to 0, and queueing alone does not move it on.
  eff_kind_reset(7, looped);
  eff_kind_queue(7, looped);
  EXPECT_EQ(rec(looped)->frame, 0);
  eff_kind_free(7, once);
  eff_kind_free(7, looped);
}

TEST_F(EffKindSprite, TheQuadLiesInTheLocalXZPlaneWithItsTexturesCoordinates) {
  // The quad is measured by this raster size, not by the 4 x 4 image: a width of 4 would give 16 x
  // 4 / 32 / 16 x 2 = 0.25 instead of 2.
  raster_width() = 32, raster_height() = 16;
  const std::string image = tmx();
  // Base size 2: half extents 16 x 32 / 32 / 16 x 2 = 2 and 16 x 16 / 32 / 16 x 2 = 1.
  const GuestAddress a = create(params(0xFFFFFF, 255, 0, 0, 2.0f, 1), kEffSpriteTmx,
                                plant(std::vector<uint8_t>(image.begin(), image.end())));
  ASSERT_NE(a, 0u);
  ASSERT_NE(material(a)->texture, 0u);
  EXPECT_EQ(rec(a)->nodeWord, 0x1234u);
  const float pos[4] = {10.0f, 20.0f, 30.0f, 1.0f};
  eff_kind_set_position(7, a, pos, nullptr);
  ASSERT_TRUE(step(a)) << "length 0: endless";
  // The vertices stay in local space: the position 10, 20, 30 shows up in the frame's translation
  // checked below, not in the corners.
  const SgV3d* v = qz_guest_ptr<SgV3d>(sg_geometry_morph_target(geo(a), 0)->verts);
  const float* uv = qz_guest_ptr<float>(geo(a)->texCoords[0]);
  const struct {
    // Corners 0 and 3 are opposite, as are 1 and 2, which fits the index order of the two
    // triangles. The +x side has u = 1, and the +z side has 0 as its second coordinate.
    float x, z, u, w;
  } expected[4] = {{2, 1, 1, 0}, {-2, 1, 0, 0}, {2, -1, 1, 1}, {-2, -1, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::vector<float>({v[i].x, v[i].y, v[i].z}), std::vector<float>({expected[i].x, 0, expected[i].z})) << i;
    EXPECT_EQ(std::vector<float>({uv[2 * i], uv[2 * i + 1]}), std::vector<float>({expected[i].u, expected[i].w})) << i;
  }
  const auto* prelit = qz_guest_ptr<uint8_t>(geo(a)->preLitLum);
  // Four corners with four colour bytes each make 16.
  EXPECT_EQ(std::vector<uint8_t>(prelit, prelit + 16), std::vector<uint8_t>(16, 0xFF));
  EXPECT_EQ(block(a)->drawFlags & 1, 1) << "the depth-test byte sets bit 0";
  const SgFrame* frame = qz_guest_ptr<SgFrame>(block(a)->frame);
  EXPECT_EQ(std::vector<float>({frame->modelling.pos.x, frame->modelling.pos.y, frame->modelling.pos.z}),
            std::vector<float>({10.0f, 20.0f, 30.0f}));
  eff_kind_free(7, a);

  // kResource still holds the image planted above, so it is not planted again.
  const GuestAddress flat = create(params(0xFFFFFF, 255, 0, 0, 2.0f, 0), kEffSpriteTmx, kResource);
  // The bit is set by hand so that the step has something to clear; on a fresh block it could have
  // been 0 already.
  block(flat)->drawFlags |= 1;
  step(flat);
  EXPECT_EQ(block(flat)->drawFlags & 1, 0) << "a zero depth-test byte clears it";
  eff_kind_free(7, flat);
}

TEST_F(EffKindSprite, TableTexturesOutsideTheTableOrEmptyGiveNone) {
  SgTexture* t = qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(8, 8, 32, 0x9004)));
  ASSERT_NE(t, nullptr);
  // With the table cleared, entry 3 becomes the one filled entry, and index 4 finds a zero word.
  std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
  qz_guest_write32(kEffTextureTable + 4 * 3, qz_h2g(t));
  const struct {
    // The resource is a single 16-bit index here. Used without a bound, 0xFFFF would lead 4 x
    // 65535 = 262140 bytes past the table's start.
    uint16_t index;
    bool textured;
  } cases[] = {{3, true}, {4, false}, {22, false}, {0xFFFF, false}};
  for (const auto& c : cases) {
    *qz_guest_ptr<uint16_t>(kResource) = c.index;
    const GuestAddress a = create(params(0xFFFFFF, 255, 0, 0, 1.0f, 0), kEffSpriteTableTexture, kResource);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(material(a)->texture, c.textured ? qz_h2g(t) : 0u) << c.index;
    // A sprite without a texture is still queued.
    EXPECT_TRUE(step(a));
    // Freeing the sprite must leave the table's texture alone, since the test destroys it after
    // the loop.
    eff_kind_free(7, a);
  }
  // The entry is cleared first, so the table does not keep the address of a destroyed texture.
  qz_guest_write32(kEffTextureTable + 4 * 3, 0);
  qzsg_SgTextureDestroy(t);
}

TEST_F(EffKindSprite, ACloneSharesTheTextureSetAndTheLastFreeReleasesIt) {
  epltest::TextureSetSource src;
  src.durationWords = {0};
  src.images = {tmx()};
  const GuestAddress a = create(params(0xFFFFFF, 255, 0, 0, 1.0f, 0), kEffSpriteTextureSet, plant(src.build()));
  ASSERT_NE(rec(a)->picture.textureSet, 0u);
  // This pointer is good as long as one sprite holds the set. It is last read after a is freed,
  // while b still has its reference.
  auto* set = qz_guest_ptr<EffTextureSet>(rec(a)->picture.textureSet);
  EXPECT_EQ(set->refCount, 1);
  const GuestAddress b = eff_kind_clone(7, a);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(rec(b)->picture.textureSet, rec(a)->picture.textureSet);
  EXPECT_EQ(set->refCount, 2);
  // The set is shared but the geometry block is not, so the two sprites have separate queue
  // entries.
  EXPECT_NE(rec(b)->picture.geometry, rec(a)->picture.geometry);
  EXPECT_EQ(std::memcmp(&rec(b)->params, &rec(a)->params, sizeof(EffSpriteParams)), 0);
  EXPECT_EQ(rec(b)->color, 0xFFFFFFFFu);
  ASSERT_TRUE(step(b));
  EXPECT_EQ(material(b)->texture, qz_guest_read32(set->textures)) << "the set's frame texture is drawn";
  // The original goes first, which shows that the count, not the sprite that loaded the set, keeps
  // it alive.
  eff_kind_free(7, a);
  EXPECT_EQ(set->refCount, 1);
  eff_kind_free(7, b);
}

TEST_F(EffKindSprite, AShortParameterBlockAtTheEndOfGuestMemoryIsCopiedAsFarAsItGoes) {
  // Just 8 of the 152 parameter bytes checked below lie inside guest memory; a full copy would
  // read 144 bytes past its end.
  const GuestAddress last = kGuestBlockSize - 8;
  std::memset(qz_g2h(last), 0xAB, 8);
  // The node data is filled by hand because create() points reference A at kParams.
  std::memset(qz_g2h(kNodeData), 0, sizeof(EffNodeKind));
  auto* k = qz_guest_ptr<EffNodeKind>(kNodeData);
  k->kind = 7, k->refA = last, k->ownedA = 1;
  const GuestAddress a = eff_kind_create(7, qz_g2h(kNodeData));
  ASSERT_NE(a, 0u);
  const auto* p = reinterpret_cast<const uint8_t*>(&rec(a)->params);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), std::vector<uint8_t>(8, 0xAB));
  // The part that could not be read, 152 - 8 = 144 bytes, is zero in the record.
  EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 152), std::vector<uint8_t>(144, 0));
  eff_kind_free(7, a);
}

}  // namespace
