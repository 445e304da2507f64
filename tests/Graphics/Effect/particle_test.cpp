// The particle kind's records on the real engine's textures and the tank double: capacities and
// point counts, the emitter block's layout and copies, refused shapes and sizes, visuals 1 to 7
// created, shared by reference count and freed, bad texture ids, and nested per-point instancing
// that stops at its depth limit on a small stack in a fresh process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "effect_engine_fixture.h"
#include "effect_tree_fixture.h"
#include "epl_builder.h"
#include "fresh_process.h"
#include "small_stack.h"
#include "tmx_builder.h"

namespace {

using epltest::EmitterParamsSpec;
using efftree_test::calls;
using efftree_test::slots_of;

// Guest addresses of the planted inputs. A parameter block takes at most 0x110 bytes and a node
// data record 64, so the 0x1000 spacing keeps them apart; whole texture, track and tree images are
// copied to kResource, which lies after them.
constexpr GuestAddress kParams = 0x590000;
constexpr GuestAddress kNodeData = 0x591000;
constexpr GuestAddress kChildData = 0x592000;
constexpr GuestAddress kResource = 0x5A0000;
constexpr GuestAddress kKind1Fns = 0x6F5100;  // slot s at + 4 s
constexpr GuestAddress kShapeFn = 0x6F5000;
constexpr uint32_t kGuardWord = 0xC0DEC0DE;

// Row sizes as the shape records imply them: {state bytes, parameter bytes}, rows 1 to 11.
constexpr int32_t kRowSizes[12][2] = {{0, 0},     {60, 0xF0},  {48, 0xE0}, {52, 0xF0},  {56, 0xF8},  {40, 0xE8},
                                      {48, 0xF0}, {64, 0x110}, {44, 0xE0}, {52, 0xEC}, {60, 0xF8}, {64, 0x100}};

// A recording shape: spawns every particle at age 0 with a marker position.
int32_t fake_shape(EffEmitter* e) {
  // Writes only the first capacity points, not the history points behind them. The index goes into
  // position[0], so point 9 must read 9.0f after a run.
  auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
  for (int32_t i = 0; i < e->capacity; ++i) p[i] = EffParticlePoint{{float(i), 1, 2, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};
  return 0;
}

// Fills twelve rows of 16 bytes: update function, a zero word, state bytes, parameter bytes. Rows
// 1 to 11 share the one recording function and differ only in sizes; row 0 has no function, which
// makes shape 0 a refused shape.
void plant_shapes() {
  qz_fn_register_sig(kShapeFn, reinterpret_cast<const void*>(&fake_shape), "ip");
  for (uint32_t r = 0; r < 12; ++r) {
    const GuestAddress row = kEffEmitterShapeTable + 16 * r;
    qz_guest_write32(row, r ? kShapeFn : 0);
    qz_guest_write32(row + 4, 0);
    qz_guest_write32(row + 8, uint32_t(kRowSizes[r][0]));
    qz_guest_write32(row + 12, uint32_t(kRowSizes[r][1]));
  }
}

// Kind 1's built slots in the kind table.
void plant_kind1() {
  // The kind table holds guest addresses, not host pointers, so each host function is first
  // registered under a guest address of its own and that address is then written into the slot.
  // The signature gives the return type first, then the arguments.
  const struct {
    uint32_t slot;
    const void* fn;
    const char* sig;
  } rows[] = {
      {kEffSlotCreate, reinterpret_cast<const void*>(&ParticleCreateFromSource), "ip"},
      {kEffSlotFree, reinterpret_cast<const void*>(&ParticleFree), "vi"},
      {kEffSlotClone, reinterpret_cast<const void*>(&ParticleCreateFromParent), "ii"},
      {kEffSlotShareResource, reinterpret_cast<const void*>(&ParticleCopyModeFromSource), "iii"},
      {kEffSlotSetColor, reinterpret_cast<const void*>(&mdlSetObjectHeaderValue), "vii"},
  };
  for (const auto& r : rows) {
    qz_fn_register_sig(kKind1Fns + 4 * r.slot, r.fn, r.sig);
    qz_guest_write32(kEffKindTable + kEffKindRowBytes * 1 + 4 * r.slot, kKind1Fns + 4 * r.slot);
  }
}

// Node data: kind, shape (variant), visual (subtype), absolute references A and B.
GuestAddress node_data(GuestAddress at, uint16_t kind, int16_t shape, int16_t visual, GuestAddress params,
                       GuestAddress resource) {
  // Clearing the record first leaves no fields from an earlier call at the same address. The owned
  // marks are set only for references that are not 0.
  std::memset(qz_g2h(at), 0, 64);
  auto* d = qz_guest_ptr<EffNodeKind>(at);
  d->kind = kind, d->variant = shape, d->subtype = visual;
  d->refA = params, d->ownedA = params ? 1 : 0;
  d->refB = resource, d->ownedB = resource ? 1 : 0;
  return at;
}

// Pads the built block with 0x5A up to 0x110 bytes, the largest parameter size in kRowSizes (row
// 7), so the parameter copy of any planted shape reads only bytes written here.
GuestAddress plant_params(const EmitterParamsSpec& spec, uint32_t bytes = 0x110) {
  std::vector<uint8_t> b = spec.build();
  b.resize(bytes, 0x5A);
  std::memcpy(qz_g2h(kParams), b.data(), b.size());
  return kParams;
}

EffParticleNode* node(GuestAddress a) { return qz_guest_ptr<EffParticleNode>(a); }
EffEmitter* emitter(GuestAddress a) { return qz_guest_ptr<EffEmitter>(node(a)->emitter); }

// A 4 x 4 image with 64 bytes of pixel data, 4 for each of the 16 pixels.
std::string tmx() { return TmxBuilder(0, 4, 4).pixels(std::string(64, '\x11')).build(); }

class EffParticle : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    efftest::tank_seen().withGeometry = true;
    qz_guest_write32(engine_words::kScratchTop, efftree_test::kScratchHigh);
    qz_guest_write32(engine_words::kScratchBottom, efftree_test::kScratchLow);
    const float unit[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    std::memcpy(qz_g2h(kEffDefaultScaleVector), unit, 16);
    // The table is cleared before the recording kind and kind 1 are planted; clearing it later
    // would wipe their slots.
    std::memset(qz_g2h(kEffKindTable), 0, kEffKindRowBytes * kEffKindCount);
    efftree_test::plant_recording_kind();
    plant_kind1();
    plant_shapes();
  }
  // Rewrites the parameters and node data at the same two addresses on each call. Whatever the
  // visual reads from resource has to be in guest memory before the call, and the caller frees the
  // returned node.
  GuestAddress create(int16_t shape, int16_t visual, GuestAddress resource, const EmitterParamsSpec& spec = {}) {
    plant_params(spec);
    return ParticleCreateFromSource(qz_g2h(node_data(kNodeData, 1, shape, visual, kParams, resource)));
  }
};

TEST_F(EffParticle, CapacityIsTheCappedUnsignedProduct) {
  // As an unsigned product -1 x 1 is 0xFFFFFFFF and ends at the cap of 300, while -4 x -2 wraps
  // back to a plain 8. 20 x 3 gives 60 whatever the lifetime. Both rows with duration 0 expect the
  // cap, and rate 0 expects no particles.
  const struct {
    int32_t duration, rate;
    uint32_t lifetime, capacity;
  } cases[] = {{20, 3, 99, 60}, {0, 2, 200, 300}, {0, 1, 400, 300}, {-1, 1, 10, 300}, {-4, -2, 10, 8}, {7, 0, 10, 0}};
  for (const auto& c : cases) {
    EmitterParamsSpec spec;
    spec.emitDuration = c.duration, spec.emitRate = c.rate, spec.lifetime = c.lifetime;
    EXPECT_EQ(effParticleCapacity(plant_params(spec)), c.capacity) << c.duration << " x " << c.rate;
    const GuestAddress n = create(1, kEffVisualNone, kResource, spec);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(node(n)->capacity, c.capacity);
    // A capacity of 0 does not make creation fail: the node is still returned and must be freed,
    // but its visual is 0 whatever was asked for.
    EXPECT_EQ(node(n)->visual, c.capacity ? kEffVisualNone : 0);
    ParticleFree(n);
  }
}

TEST_F(EffParticle, TheEmitterBlockHoldsPointsThenTwoParameterCopiesThenShapeState) {
  EmitterParamsSpec spec;
  spec.emitDuration = 10, spec.emitRate = 1, spec.trailSteps = 4, spec.pointsPerStep = 2, spec.localSpace = 1;
  // A placement away from the origin and turned, so that the two copies differ.
  const float position[4] = {3, -4, 5, 1}, rotation[4] = {0, 0.6f, 0, 0.8f};
  std::copy(position, position + 4, spec.position);
  std::copy(rotation, rotation + 4, spec.rotation);
  const GuestAddress n = create(11, kEffVisualNone, kResource, spec);
  const EffEmitter* e = emitter(n);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(node(n)->nodeFlags & kEffNodeOwnsEmitter, kEffNodeOwnsEmitter);
  EXPECT_EQ(e->shape, 11);
  EXPECT_EQ(e->capacity, 10);
  EXPECT_EQ(e->pointCount, 90) << "10 x (1 + 4 x 2)";
  EXPECT_EQ(e->flags, 1u);
  EXPECT_EQ(e->ticks, 0);
  EXPECT_EQ(e->self, node(n)->emitter);
  // The header takes 48 bytes and each point 32, so the 90 points fill 2880 bytes and params
  // starts at self + 2928.
  EXPECT_EQ(e->points, e->self + 48);
  // History point j of particle i is point capacity + i x 8 + j: particle 3's are 34 to 41, the
  // last of particle 9 is point 89, and the parameters follow right after.
  EXPECT_EQ(e->params, e->points + 32 * 90);
  // The step is the parameter size in shape 11's row, 0x100. Another shape gives another step, for
  // example 0xF0 for shape 1.
  EXPECT_EQ(e->baseParams, e->params + 0x100);
  EXPECT_EQ(e->shapeState, e->baseParams + 0x100);
  // The working copy starts at the origin, unturned; the base copy is the source's.
  const float unit[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(qz_g2h(e->params), unit, 16), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(e->params + 16), unit, 16), 0);
  // Position and rotation fill the first 32 bytes and are the only part of the working copy that
  // is reset; everything after them must equal the source.
  EXPECT_EQ(std::memcmp(qz_g2h(e->params + 32), qz_g2h(kParams + 32), 0x100 - 32), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(e->baseParams), qz_g2h(kParams), 0x100), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(e->baseParams), position, 16), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(e->baseParams + 16), rotation, 16), 0);
  ParticleFree(n);
}

TEST_F(EffParticle, ANegativeHistoryCountKeepsTheParticlesInsideTheirPoints) {
  EmitterParamsSpec spec;
  // Taken literally, 10 x (1 + -1 x 1) would be 0 points, and the ten particles the shape writes
  // would land on the parameter copies. A negative history product therefore has to count as none.
  spec.emitDuration = 5, spec.emitRate = 2, spec.trailSteps = -1, spec.pointsPerStep = 1;
  const GuestAddress n = create(1, kEffVisualNone, kResource, spec);
  EffEmitter* e = emitter(n);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pointCount, 10) << "no history points, the ten particles";
  // The shape writes every particle; the parameter copies right after the points stay whole.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(e->params)),
                                    static_cast<uint8_t*>(qz_g2h(e->params)) + 2 * 0xF0);
  // Row 1 starts at + 16 and its first word is the update function, so this runs fake_shape
  // through the table. The bytes saved before it are both parameter copies, 2 x 0xF0 for shape 1.
  qz_fn_call_target<int32_t(EffEmitter*)>(qz_guest_read32(kEffEmitterShapeTable + 16), qz_fn_sig_parse("ip"))(e);
  EXPECT_EQ(qz_guest_ptr<EffParticlePoint>(e->points)[9].position[0], 9.0f);
  EXPECT_EQ(std::memcmp(qz_g2h(e->params), before.data(), before.size()), 0);
  ParticleFree(n);
}

TEST_F(EffParticle, RefusedShapesAndSizesGiveNoEmitterAndVisualZero) {
  EmitterParamsSpec big;
  big.trailSteps = 1000, big.pointsPerStep = 100;  // 10 x 100,001 points: past the tank's count
  // Counted in 32 bits this would come to 10 x (1 + 0) = 10 points and look acceptable, so the
  // case passes only if the count is checked without wrapping.
  EmitterParamsSpec wrapping;
  wrapping.trailSteps = 0x10000, wrapping.pointsPerStep = 0x10000;  // 2^32 history points (0 in 32 bits)
  // Shape 0 has no update function, 12 is just past rows 0 to 11 and -1 is before them. The last
  // two cases use the valid shape 1, which leaves the point count as the reason for refusal.
  const struct {
    int16_t shape;
    EmitterParamsSpec spec;
  } cases[] = {{0, {}}, {12, {}}, {-1, {}}, {1, big}, {1, wrapping}};
  for (const auto& c : cases) {
    const GuestAddress n = create(c.shape, kEffVisualTankTexture, kResource, c.spec);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(node(n)->emitter, 0u) << c.shape;
    EXPECT_EQ(node(n)->capacity, 0u);
    EXPECT_EQ(node(n)->visual, 0);
    EXPECT_EQ(node(n)->geometry, 0u);
    ParticleFree(n);
  }
  qz_guest_write32(kEffEmitterShapeTable + 16 * 3, 0);  // row 3 with no update function
  const GuestAddress n = create(3, kEffVisualNone, kResource);
  EXPECT_EQ(node(n)->emitter, 0u);
  EXPECT_EQ(node(n)->visual, 0);
  ParticleFree(n);
}

TEST_F(EffParticle, TankVisualsTakeTheirTextureAndSpriteUnits) {
  // Sprite units are the raster size over 32: 64 / 32 = 2.0 and 32 / 32 = 1.0. They follow the
  // raster size set here, not the 4 x 4 image.
  raster_width() = 64, raster_height() = 32;
  const std::string image = tmx();
  std::memcpy(qz_g2h(kResource), image.data(), image.size());
  const GuestAddress n = create(1, kEffVisualTankTexture, kResource);
  EXPECT_EQ(node(n)->visual, kEffVisualTankTexture);
  EXPECT_EQ(node(n)->spriteUnitX, 2.0f);
  EXPECT_EQ(node(n)->spriteUnitY, 1.0f);
  const auto* block = qz_guest_ptr<EffGeometryBlock>(node(n)->geometry);
  EXPECT_EQ(block->formatFlags, kEffTankFlagsConstUv);
  EXPECT_EQ(efftest::tank_seen().max, 10) << "one tank entry per point";
  const auto* material = qz_guest_ptr<SgpMaterial>(effGeometryBlockMaterial(block));
  ASSERT_NE(material->texture, 0u);
  EXPECT_EQ(qz_guest_ptr<SgTexture>(material->texture)->refCount, 1) << "only the material holds it";
  // A node from it shares the units and its tank clone gets the texture.
  const GuestAddress c = ParticleCreateFromParent(n);
  EXPECT_EQ(node(c)->visual, kEffVisualTankTexture);
  EXPECT_EQ(node(c)->spriteUnitX, 2.0f);
  const auto* cm = qz_guest_ptr<SgpMaterial>(effGeometryBlockMaterial(qz_guest_ptr<EffGeometryBlock>(node(c)->geometry)));
  EXPECT_EQ(cm->texture, material->texture);
  EXPECT_EQ(qz_guest_ptr<SgTexture>(material->texture)->refCount, 2);
  ParticleFree(c);
  ParticleFree(n);
  // One for each node: the clone shares the texture but has a tank of its own.
  EXPECT_EQ(efftest::tank_seen().destroys, 2);
}

TEST_F(EffParticle, TableTexturesAreBoundedByTheTable) {
  raster_width() = 128, raster_height() = 64;
  const GuestAddress texture = mdlFileCreateTmxTexture(kResource);
  // Only entry 3 is filled afterwards, so id 4 stands for an empty entry and ids from 22 on for
  // those out of range.
  std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
  qz_guest_write32(kEffTextureTable + 4 * 3, texture);
  qz_guest_write32(kEffShakeRest, texture);  // what lies past the table's end
  // The id is the low half of the word: 0x00050003 must pick entry 3 just as 3 does.
  for (uint32_t word : {0x00050003u, 3u}) {
    qz_guest_write32(kResource + 0x100, word);
    const GuestAddress n = create(1, kEffVisualTankTableTexture, kResource + 0x100);
    EXPECT_EQ(node(n)->visual, kEffVisualTankTableTexture);
    EXPECT_EQ(node(n)->spriteUnitX, 4.0f);
    EXPECT_EQ(node(n)->spriteUnitY, 2.0f);
    EXPECT_EQ(qz_guest_ptr<SgTexture>(texture)->refCount, 2) << "the table's and the material's";
    // Gives back the material's reference, so the count returns to 1 and the second pass can
    // expect 2 again.
    ParticleFree(n);
  }
  // Ids past the 22 entries and empty entries: no texture, no tank, visual 0.
  for (uint32_t word : {22u, 28u, 30u, 0xFFFFu, 4u}) {
    qz_guest_write32(kResource + 0x100, word);
    const GuestAddress n = create(1, kEffVisualTankTableTexture, kResource + 0x100);
    EXPECT_EQ(node(n)->visual, 0) << word;
    EXPECT_EQ(node(n)->geometry, 0u);
    ParticleFree(n);
  }
  EXPECT_EQ(qz_guest_ptr<SgTexture>(texture)->refCount, 1) << "nothing was counted into the words past the table";
  qzsg_SgTextureDestroy(qz_guest_ptr<SgTexture>(texture));
}

TEST_F(EffParticle, TrackAndTextureSetVisualsAreSharedByReference) {
  epltest::TrackSource track;
  track.images = {tmx()};
  track.keys.resize(1);
  track.keys[0].frames.resize(1);
  const std::vector<uint8_t> t = track.build();
  std::memcpy(qz_g2h(kResource), t.data(), t.size());
  const GuestAddress a = create(1, kEffVisualTankUvTrack, kResource);
  EXPECT_EQ(node(a)->visual, kEffVisualTankUvTrack);
  EXPECT_EQ(qz_guest_ptr<EffGeometryBlock>(node(a)->geometry)->formatFlags, kEffTankFlagsUvPerParticle);
  const auto* track_instance = qz_guest_ptr<EffTrackInstance>(node(a)->uvTrack);
  auto* resource = qz_guest_ptr<EffTrackResource>(track_instance->resource);
  EXPECT_EQ(resource->refCount, 1);
  const GuestAddress b = ParticleCreateFromParent(a);
  EXPECT_NE(node(b)->uvTrack, node(a)->uvTrack) << "an instance of its own";
  EXPECT_EQ(qz_guest_ptr<EffTrackInstance>(node(b)->uvTrack)->resource, track_instance->resource);
  EXPECT_EQ(resource->refCount, 2);
  ParticleFree(b);
  EXPECT_EQ(resource->refCount, 1);
  // The last reference goes here, so resource must not be read after this line.
  ParticleFree(a);

  epltest::TextureSetSource set;
  set.durationWords = {1, 2};
  set.images = {tmx(), tmx()};
  const std::vector<uint8_t> s = set.build();
  std::memcpy(qz_g2h(kResource), s.data(), s.size());
  const GuestAddress c = create(1, kEffVisualBillboards, kResource);
  EXPECT_EQ(node(c)->visual, kEffVisualBillboards);
  EXPECT_EQ(node(c)->geometry, 0u);
  auto* texture_set = qz_guest_ptr<EffTextureSet>(node(c)->textureSet);
  const GuestAddress d = ParticleCreateFromParent(c);
  EXPECT_EQ(node(d)->textureSet, node(c)->textureSet);
  EXPECT_EQ(texture_set->refCount, 2);
  // The first owner is freed before its clone, which shows that the set lives until its last user
  // is gone.
  ParticleFree(c);
  EXPECT_EQ(texture_set->refCount, 1);
  ParticleFree(d);
  // A source that fails its checks gives visual 0.
  qz_guest_write32(kResource + 4, 0xFFFFFFFFu);
  const GuestAddress e = create(1, kEffVisualBillboards, kResource);
  EXPECT_EQ(node(e)->visual, 0);
  ParticleFree(e);
}

TEST_F(EffParticle, PerPointChildrenAndTreesAreMadeClonedAndFreedOnce) {
  node_data(kChildData, efftree_test::kKind, 0, 0, 0, 0);
  EmitterParamsSpec spec;
  spec.emitDuration = 3, spec.emitRate = 1;
  const GuestAddress n = create(1, kEffVisualChildNodes, kChildData, spec);
  EXPECT_EQ(node(n)->visual, kEffVisualChildNodes);
  EXPECT_EQ(node(n)->children, node(n)->childBlock);
  // The first point's child is created from the data and the other two are cloned: 1 + 2 calls for
  // three points.
  EXPECT_EQ(slots_of(calls()), (std::vector<uint32_t>{kEffSlotCreate, kEffSlotClone, kEffSlotClone}));
  const GuestAddress c = ParticleCreateFromParent(n);
  EXPECT_EQ(node(c)->visual, kEffVisualChildNodes);
  calls().clear();
  ParticleFree(c);
  ParticleFree(n);
  EXPECT_EQ(slots_of(calls()), (std::vector<uint32_t>(6, kEffSlotFree))) << "one free per owner and point";

  epltest::EplImage image;
  image.nodes = {efftree_test::node_of_kind()};
  const std::vector<uint8_t> bytes = image.build();
  std::memcpy(qz_g2h(kResource), bytes.data(), bytes.size());
  calls().clear();
  const GuestAddress t = create(1, kEffVisualChildTrees, kResource, spec);
  EXPECT_EQ(node(t)->visual, kEffVisualChildTrees);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(qz_guest_read32(node(t)->trees + 4 * i), 0u) << i;
  const GuestAddress u = ParticleCreateFromParent(t);
  EXPECT_EQ(node(u)->visual, kEffVisualChildTrees);
  ParticleFree(u);
  ParticleFree(t);
  size_t frees = 0;
  for (const auto& call : calls()) frees += call.slot == kEffSlotFree;
  // Two owners x three points x one node in each tree.
  EXPECT_EQ(frees, 6u);
}

TEST_F(EffParticle, AColourSetStoresTheNodesColour) {
  const GuestAddress n = create(1, kEffVisualNone, kResource);
  // Goes through kind 1's colour slot, which plant_kind1 points at mdlSetObjectHeaderValue, so the
  // word that function writes has to be the node's color field.
  eff_kind_set_color(1, n, 0x80402010u, nullptr);
  EXPECT_EQ(node(n)->color, 0x80402010u);
  ParticleFree(n);
}

// A node whose per-point children are its own data (nesting without end asked for): four levels
// built, on a 64 KB stack.
void run_self_nesting() {
  EmitterParamsSpec spec;
  spec.emitDuration = 1, spec.emitRate = 1;
  plant_params(spec);
  // Reference B is the record's own address, so each level finds the same data again. With one
  // particle a level the result is a chain, not a spreading tree.
  node_data(kNodeData, 1, 1, kEffVisualChildNodes, kParams, kNodeData);
  GuestAddress top = 0;
  on_small_stack([&] { top = ParticleCreateFromSource(qz_g2h(kNodeData)); });
  CHILD_CHECK(top != 0);
  int levels = 0;
  // Follows point 0's child down until a node no longer has the child visual, which is where the
  // depth limit cut in. The bound of 6 ends the walk if the limit fails.
  for (GuestAddress n = top; node(n)->visual == kEffVisualChildNodes; ++levels) {
    const GuestAddress kind_object = qz_guest_read32(node(n)->children);
    n = qz_guest_ptr<EffNodeKind>(kind_object)->instance;
    CHILD_CHECK(n != 0 && levels < 6);
  }
  CHILD_CHECK(levels == 4);
  ParticleFree(top);
  _exit(0);
}

TEST_F(EffParticle, NestedInstancingStopsAtItsDepthLimit) {
  FreshProcess fresh;
  // The nesting runs in a child process, so overflowing the small stack would end only that
  // process and show up as a missing exit code 0.
  EXPECT_EXIT(run_self_nesting(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
