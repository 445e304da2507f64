// The wind kind on the real engine: its slots reached through the kind table, the variant rows
// bound through the program's patch rows, the strip block and its initial fill, the segment fix
// on the instance's copy, textures, the queue step with its colours, the frame loop's life rule,
// and the three strip shapes by bits against the console-rule model (wind_model.py).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_wind.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "sg/sg_texture.h"
#include "test_picture.h"
#include "wind_console.h"
#include "kind_row_check.h"

namespace {

using sgtest::arena;
using windtest::kParamSize;
using windtest::ParamsSpec;

// put_block copies the built block here first and then zeroes the node data 0x400 bytes further
// on, so a block longer than that would lose its tail.
constexpr GuestAddress kBlock = 0x6B9000;     // a writable parameter block, as the file image holds it
constexpr GuestAddress kNodeData = 0x6B9400;  // node data naming it through reference A
constexpr GuestAddress kImage = 0x1234;       // a TMX image the fixture's reader accepts
constexpr uint32_t kDefault = 0xFF808080u;

// Fixture shared by the wind tests. It holds one parameter block and one node data record at fixed
// guest addresses, so put_block replaces what the previous call wrote, and an instance already
// created must live from its own copy. The accessors below follow guest pointers without checking
// them; call them only after create() has been asserted non-zero.
class Wind : public efftest::EffEngine {
 public:
  // The base fixture comes first because the rest writes into guest memory. The fixed random seed
  // makes spawns repeatable, layer 2 is the one queued() looks in, and the texture is planted in
  // the effect table before a node is created, since a node without its own image takes it from
  // there.
  void SetUp() override {
    EffEngine::SetUp();
    windtest::plant_console_data();
    effMiscRandInit(nullptr, 0x00C0FFEE);
    kwlnSetDrawLayer(2);
    effQueueClearAll();
    texture20_ = mdlFileCreateTmxTexture(kImage);
    qz_guest_write32(kMdlEffTextureTable + 4 * kWindEffectTexture, texture20_);
  }
  // The table entry is cleared before the texture is destroyed, so the table never names a dead
  // texture, and the engine goes down last because destroying the texture still needs it.
  void TearDown() override {
    qz_guest_write32(kMdlEffTextureTable + 4 * kWindEffectTexture, 0);
    if (texture20_) qzsg_SgTextureDestroy(qz_g2h(texture20_));
    EffEngine::TearDown();
  }
  // Builds the input for create(): the block's bytes, then node data with the variant at byte 12,
  // the block's address at 16, the resource type at 28 and the image address at 32. The word at 40
  // is 1 just when an image is given. The zeroing of 64 bytes drops whatever an earlier call left
  // there.
  static void put_block(const ParamsSpec& spec, uint16_t variant, uint16_t resource = 0, GuestAddress image = 0) {
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    std::memset(qz_g2h(kNodeData), 0, 64);
    qz_guest_write32(kNodeData + 12, variant);
    qz_guest_write32(kNodeData + 16, kBlock);
    qz_guest_write32(kNodeData + 24, 1);
    qz_guest_write32(kNodeData + 28, resource);
    qz_guest_write32(kNodeData + 32, image);
    qz_guest_write32(kNodeData + 40, image ? 1 : 0);
  }
  // Creation goes through the kind table rather than calling the wind function directly, so the
  // registered row is exercised too. A refused node gives 0.
  static GuestAddress create() { return eff_kind_create(kWindKind, qz_g2h(kNodeData)); }
  static EffWindRecord* at(GuestAddress a) { return qz_guest_ptr<EffWindRecord>(a); }
  static EffWindParams* params(GuestAddress a) { return qz_guest_ptr<EffWindParams>(at(a)->params); }
  static EffWindBlock* block(GuestAddress a) { return qz_guest_ptr<EffWindBlock>(at(a)->block); }
  // The multipart block keeps the counts, draw flags and per-strip materials; the vertex arrays
  // are one step further, in the geometry that geo() reaches through this block's atomic.
  static EffMultipartBlock* geom(GuestAddress a) { return qz_guest_ptr<EffMultipartBlock>(block(a)->geometry); }
  static SgpGeometry* geo(GuestAddress a) {
    return qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(geom(a)->head.atomic)->geometry);
  }
  // Reads the first word of strip i's entry. The stride depends on the record's variant, so the
  // entries can't be indexed as one fixed array type. Zero and above is the strip's age in
  // updates; a strip that isn't running has a negative value.
  static int32_t state(GuestAddress a, int i) {
    return static_cast<int32_t>(qz_guest_read32(block(a)->entries + wind::entry_bytes(at(a)->variant) * i));
  }
  static SgpMaterial* material(GuestAddress a, int i) { return qz_guest_ptr<SgpMaterial>(geom(a)->partMaterial[i]); }
  // Copies the four colour bytes into one word. On a little-endian host the last byte, alpha,
  // becomes the top one, which is why a stored alpha of 254 reads as 0xFE in front.
  static uint32_t material_colour(GuestAddress a, int i) {
    uint32_t c;
    std::memcpy(&c, material(a, i)->colour, 4);
    return c;
  }
  // Positions as raw words, three per vertex, so that comparisons are exact to the bit: an
  // ordinary float comparison would accept -0 for +0.
  static const uint32_t* vert_bits(GuestAddress a) {
    return qz_guest_ptr<uint32_t>(qz_guest_ptr<SgpMorphTarget>(geo(a)->morphTarget)->verts);
  }
  // Two floats per vertex: U of vertex n is at 2n and V at 2n + 1.
  static const float* uv(GuestAddress a) { return qz_guest_ptr<float>(geo(a)->texCoords[0]); }
  // Looks in layer 2, the draw layer SetUp selects; changing one without the other makes each
  // result empty.
  static std::vector<GuestAddress> queued(uint32_t slot) {
    return queued_atomics(2, slot);
  }
  GuestAddress texture20_ = 0;
};

// Segment counts 0, 1 and 2 are raised to 3, but in the instance's copy alone. The block stands
// for file data that later instances read again, so a write to it would change what they see.
TEST_F(Wind, CreateFixesTheCopysSegmentsAndLeavesTheImage) {
  for (uint16_t variant : {kWindFunnel, kWindFallingFunnel, kWindSpiral})
    for (int32_t segments : {0, 1, 2}) {
      ParamsSpec spec;
      spec.stripCount = 2;
      spec.segments = segments;
      put_block(spec, variant);
      // Taken before the create, so that live_blocks_since at the end counts what this round
      // allocated and left behind.
      const uint32_t serial = arena().allocations;
      const GuestAddress a = create();
      ASSERT_NE(a, 0u) << variant << "/" << segments;
      EXPECT_EQ(qz_guest_ptr<EffWindParams>(kBlock)->segments, segments) << "the file image keeps its value";
      EXPECT_EQ(params(a)->segments, 3) << "the record's copy";
      // One part per strip, and the vertex and triangle counts are for a single part: 3 segments
      // have 3 + 1 = 4 rows of 4 vertices, 16, and 3 x 6 = 18 triangles.
      EXPECT_EQ(geom(a)->partCount, 2);
      EXPECT_EQ(geom(a)->head.vertexCount, 16) << "3 segments: 4 rows of 4 per strip";
      EXPECT_EQ(geom(a)->head.triangleCount, 18);
      // Header defaults.
      EffWindRecord* r = at(a);
      // The copy begins 80 bytes into the record itself, so it shares the record's lifetime and
      // needs no release of its own.
      EXPECT_EQ(r->params, a + 80);
      EXPECT_EQ(r->frame, 0);
      EXPECT_EQ(r->variant, variant);
      EXPECT_EQ(r->packedColor, 0xFFFFFFFFu);
      EXPECT_EQ(std::vector<float>(r->rotation, r->rotation + 4), (std::vector<float>{0, 0, 0, 1}));
      EXPECT_EQ(std::vector<float>(r->scale, r->scale + 4), (std::vector<float>{1, 1, 1, 1}));
      // The strip entries follow a 12-byte head inside the same block, and the block also stores
      // its own guest address.
      EXPECT_EQ(block(a)->entries, at(a)->block + 12);
      EXPECT_EQ(block(a)->self, at(a)->block);
      // Reset strips: free, default colour with alpha 255 stored as 254.
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(state(a, i), kWindStripFree);
        EXPECT_EQ(material_colour(a, i), 0xFE808080u);
        EXPECT_EQ(material(a, i)->texture, texture20_) << "no image: effect texture 20";
      }
      // A later tree from the same image copies the image's value again, and fixes it again.
      const GuestAddress b = create();
      ASSERT_NE(b, 0u);
      EXPECT_EQ(params(b)->segments, 3);
      eff_kind_free(kWindKind, b);
      eff_kind_free(kWindKind, a);
      EXPECT_EQ(live_blocks_since(serial), 0) << "geometry, block and instance given back";
    }
}

// A refusal must return 0 and also give back whatever was allocated before the fault was noticed,
// whether the cause is a bad field or a failed allocation.
TEST_F(Wind, RefusedNodesGiveInstanceZeroAndLeaveNothing) {
  struct Case {
    const char* name;
    uint16_t variant;
    int32_t strips, segments;
  };
  // Each row breaks one field and keeps the other two valid, so a refusal can be traced to that
  // field. Segments of -1 are refused, unlike 0 to 2, which are raised to 3.
  const Case cases[] = {{"variant 0", 0, 1, 3},       {"variant 4", 4, 1, 3},         {"variant 7", 7, 1, 3},
                        {"strips -1", 1, -1, 3},      {"strips huge", 1, 0x7FFFFFFF, 3}, {"segments -1", 2, 1, -1},
                        {"segments 70000", 3, 1, 70000}};
  for (const Case& k : cases) {
    ParamsSpec spec;
    spec.stripCount = k.strips;
    spec.segments = k.segments;
    put_block(spec, k.variant);
    const uint32_t serial = arena().allocations;
    EXPECT_EQ(create(), 0u) << k.name;
    EXPECT_EQ(live_blocks_since(serial), 0) << k.name;
  }
  // Every allocation of a create failing in turn.
  put_block(ParamsSpec{}, kWindFunnel);
  // Moves the failing allocation one place later each round until a create gets through. The loop
  // has no condition of its own: it ends at the break after the first success, or at the assertion
  // on 64.
  for (int64_t n = 0;; ++n) {
    const uint32_t serial = arena().allocations;
    arena().fail_after = n;
    const GuestAddress a = create();
    // Turned off before anything else runs, so the injected failure hits the create and not the
    // free or the checks.
    arena().fail_after = -1;
    if (a) {
      eff_kind_free(kWindKind, a);
      // The first n that succeeds is the number of allocations a create makes, so above 2 means at
      // least three; fewer would show that some allocation path was never made to fail.
      EXPECT_GT(n, 2) << "the instance, geometry and block all allocate";
      break;
    }
    EXPECT_EQ(live_blocks_since(serial), 0) << "allocation " << n << " failing leaves nothing";
    ASSERT_LT(n, 64);
  }
}

// Covers where a strip's texture comes from, what a clone takes over from its source and what it
// starts afresh, and the setters with the reset.
TEST_F(Wind, TexturesAndTheSharedInstance) {
  ParamsSpec spec;
  spec.stripCount = 2;
  // Resource type 4 uses texture 20 even with an image.
  put_block(spec, kWindSpiral, kWindResourceNoImage, kImage);
  const GuestAddress plain = create();
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(material(plain, 1)->texture, texture20_);
  // Another type with an image: its own texture on every strip.
  spec.fields = windtest::model_fields(kWindSpiral);
  // Resource type 2 with an image, against the type above that ignores its image. The new texture
  // must differ from the table's one and be the same on both strips.
  put_block(spec, kWindSpiral, 2, kImage);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  const GuestAddress tex = material(a, 0)->texture;
  EXPECT_NE(tex, 0u);
  EXPECT_NE(tex, texture20_);
  EXPECT_EQ(material(a, 1)->texture, tex);

  // The shared instance clones the geometry with its texture and restarts its own header.
  const float pos[4] = {1, 2, 3, 1};
  // Position, colour and frame are moved off their defaults before cloning. Without that, a clone
  // that wrongly copied the header would look the same as one that restarted it.
  eff_kind_set_position(kWindKind, a, pos, nullptr);
  eff_kind_set_color(kWindKind, a, 0x80402010u, nullptr);
  eff_kind_advance(kWindKind, a);
  const GuestAddress c = eff_kind_clone(kWindKind, a);
  ASSERT_NE(c, 0u);
  // The clone has geometry of its own, so the two instances can animate and be freed separately
  // while their materials name the same texture.
  EXPECT_NE(geom(c), geom(a));
  EXPECT_EQ(material(c, 0)->texture, tex);
  EXPECT_EQ(at(c)->frame, 0);
  EXPECT_EQ(at(c)->packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(at(c)->position[0], 0.0f);
  EXPECT_EQ(state(c, 0), kWindStripFree);
  // The parameter copy is carried over byte for byte, including a segment count already fixed in
  // the source.
  EXPECT_EQ(std::memcmp(qz_g2h(at(c)->params), qz_g2h(at(a)->params), kParamSize), 0);

  // The setters.
  const float v3[3] = {2, 3, 4};
  eff_kind_set_scale_vector(kWindKind, a, v3, nullptr);
  // The vector setter takes three lanes, and the fourth reads 1; the uniform setter after it
  // replaces the same three lanes and also leaves 1 in the fourth.
  EXPECT_EQ(std::vector<float>(at(a)->scale, at(a)->scale + 4), (std::vector<float>{2, 3, 4, 1}));
  eff_kind_set_scale(kWindKind, a, 0.5f);
  EXPECT_EQ(std::vector<float>(at(a)->scale, at(a)->scale + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
  eff_kind_reset(kWindKind, a);
  EXPECT_EQ(at(a)->frame, 0);
  for (GuestAddress x : {c, a, plain}) eff_kind_free(kWindKind, x);
}

// Checks the vertex colours and U written at creation, before any advance. Each row has four
// vertices: the outer two are transparent and the inner two carry the row's fade. With 4 segments
// and a fade-in of 0.5, m is 2, so row 1 gets 1/2 x 255 = 127.5, cut to 127; on the way out row 3
// gets (4 - 3) / (4 - 2), again 127, and row 4 gets 0.
TEST_F(Wind, InitialFillFadesTheRowsAndSpreadsU) {
  struct Case {
    float in, out;
    int32_t segments;
    std::vector<uint32_t> alphas;
  };
  // n = 4: m = trunc(4 x in), o = trunc(4 x out); rows 0..4.
  const Case cases[] = {
      {0.5f, 0.5f, 4, {0, 127, 255, 127, 0}},      // m = o = 2: rows 0, 1 fade in, rows 3, 4 fade out
      {0.0f, 1.0f, 4, {255, 255, 255, 255, 255}},  // m = 0, o = n: no row fades
      {0.25f, 0.75f, 3, {255, 255, 255, 0}},        // m = 0 (0.75), o = 2: row 3 is (3-3)/(3-2)
  };
  for (const Case& k : cases) {
    ParamsSpec spec;
    spec.stripCount = 2;
    spec.segments = k.segments;
    spec.vertexFadeIn = k.in;
    spec.vertexFadeOut = k.out;
    // An extent of 3 makes U = v x 3 / 3, so the four vertices of a row have exactly 0, 1, 2 and 3
    // and can be compared without a tolerance.
    spec.uExtent = 3.0f;
    put_block(spec, kWindFunnel);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    const uint32_t* c = qz_guest_ptr<uint32_t>(geo(a)->preLitLum);
    // The strips lie one after another in shared arrays, so strip s starts at vertex per x s, and
    // row j of it four vertices further for each row.
    const uint32_t per = geom(a)->head.vertexCount;
    for (int s = 0; s < 2; ++s)
      for (uint32_t j = 0; j < k.alphas.size(); ++j) {
        // The colour stays white and the fade is in the top byte alone: 127 gives 0x7FFFFFFF.
        const uint32_t inner = k.alphas[j] << 24 | 0xFFFFFF;
        EXPECT_EQ(c[per * s + 4 * j], 0x00FFFFFFu);
        EXPECT_EQ(c[per * s + 4 * j + 1], inner) << "strip " << s << " row " << j;
        EXPECT_EQ(c[per * s + 4 * j + 2], inner);
        EXPECT_EQ(c[per * s + 4 * j + 3], 0x00FFFFFFu);
        for (int v = 0; v < 4; ++v) EXPECT_EQ(uv(a)[2 * (per * s + 4 * j + v)], float(v)) << "U = v x extent / 3";
      }
    eff_kind_free(kWindKind, a);
  }
}

// Traces the order inside one step with a duration of 3. Call 1 updates with counter 0, moves the
// counter to 1 and queues; call 3 updates with counter 2 and queues at 3. Call 4 still updates
// with counter 3 but queues nothing, and call 5 does neither.
TEST_F(Wind, QueuedThroughItsDurationWithStripColours) {
  // White tracks: a strip's colour is the instance colour; an alpha of 255 reaches the material
  // as 254.
  for (uint32_t colour : {0x80402010u, 0xFF402010u}) {
    ParamsSpec spec;
    spec.stripCount = 4;
    spec.duration = 3;
    spec.queueSlot = 4;
    spec.zTest = 0;
    spec.fields = windtest::model_fields(kWindFunnel);
    put_block(spec, kWindFunnel);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    eff_kind_set_color(kWindKind, a, colour, nullptr);
    // Sets the bit in advance, so that finding it clear at the end proves the step wrote the
    // block's z-test value of 0 and didn't just leave a clear bit alone.
    geom(a)->head.drawFlags |= 1;
    eff_kind_queue(kWindKind, a);
    EXPECT_TRUE(queued(4).empty()) << "not before the first advance";
    std::vector<int> queued_at;
    // Five calls against a duration of 3, so the run goes past both the last queue and the last
    // update.
    for (int c = 1; c <= 5; ++c) {
      // Emptied before each call; otherwise the geometry queued by an earlier call would still be
      // found and count as queued again.
      effQueueClearAll();
      WindInstanceAdvanceAndUpdate(a);
      if (queued(4).empty()) continue;
      EXPECT_EQ(queued(4), std::vector<GuestAddress>{block(a)->geometry});
      queued_at.push_back(at(a)->frame);
    }
    EXPECT_EQ(queued_at, (std::vector<int>{1, 2, 3})) << "queued at counter d, not d + 1";
    // At the last queue (counter 3) strips 0 to 2 lived (spawned at counters 0 to 2); strip 3 was
    // still free (it spawned at the update of counter 3, after).
    const uint32_t stored = (colour >> 24) == 255 ? 0xFE402010u : colour;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(material_colour(a, i), stored) << std::hex << colour << " strip " << i;
    EXPECT_EQ(material_colour(a, 3), 0xFE808080u);
    // The update of counter d ran, those from d + 1 on did not: strip 3 spawned, strip 0 at age 3.
    EXPECT_EQ(state(a, 3), 0);
    // One strip spawned per update, at counters 0 to 3. Strip 0 was age 0 at counter 0 and so is 3
    // at counter 3; one more update would have made it 4.
    EXPECT_EQ(state(a, 0), 3);
    EXPECT_EQ(geom(a)->head.drawFlags & 1, 0) << "z-test from the block";
    eff_kind_free(kWindKind, a);
  }
}

TEST_F(Wind, ColourProductTruncatesEachChannel) {
  struct Case {
    uint32_t a, b, want;
  };
  // trunc((a/255') x (b/255') x 255) with 1/255' = 0x3B808081: 255 x 255 gives 255, 128 x 255 gives
  // 128, 128 x 128 gives 64 (64.25...), 1 x 1 gives 0.
  const Case cases[] = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                        {0x80808080u, 0xFFFFFFFFu, 0x80808080u},
                        {0x80808080u, 0x80808080u, 0x40404040u},
                        {0x01010101u, 0x01010101u, 0x00000000u},
                        {0xFF000080u, 0x80FF00FFu, 0x80000080u}};
  // The last row has different values in each channel, so mixed-up channels would show: alpha 255
  // x 128 gives 128, red 0 x 255 and green 0 x 0 give 0, and blue 128 x 255 gives 128.
  for (const Case& k : cases) EXPECT_EQ(windColourProduct(k.a, k.b), k.want) << std::hex << k.a << " x " << k.b;
}

// Only an alpha of 255 is altered: 254 and 0 pass through, and the colour channels are untouched.
// As a result 0xFF102030 and 0xFE102030 can't be told apart once stored.
TEST_F(Wind, MaterialsStoreAlpha255As254) {
  ParamsSpec spec;
  spec.stripCount = 1;
  put_block(spec, kWindSpiral);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  for (uint32_t c : {0xFF102030u, 0xFE102030u, 0x00102030u}) {
    wind::set_material_colour(geom(a)->partMaterial[0], c);
    EXPECT_EQ(material_colour(a, 0), (c >> 24) == 255 ? 0xFE102030u : c);
  }
  eff_kind_free(kWindKind, a);
}

// With a life of 2 a strip shows ages 0, 1 and 2, three updates in all, and the fourth ends it.
// With respawn it becomes -1 and spawns again at the fifth; without, it becomes -2 and stays
// there.
TEST_F(Wind, LifeRuleRetiresOrFreesAndLifeZeroNeverUpdates) {
  for (uint8_t respawn : {0, 1}) {
    ParamsSpec spec;
    spec.stripCount = 1;
    spec.life = 2;
    spec.respawn = respawn;
    spec.fields = windtest::model_fields(kWindFunnel);
    put_block(spec, kWindFunnel);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    std::vector<int32_t> states;
    // Advances without queueing, so the strip's state moves on while no queue step writes a
    // material colour.
    for (int c = 0; c < 5; ++c) {
      eff_kind_advance(kWindKind, a);
      states.push_back(state(a, 0));
    }
    if (respawn) EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 2, -1, 0}));
    else EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 2, -2, -2}));
    EXPECT_EQ(material_colour(a, 0), 0xFE808080u) << "the default colour once the life is over";
    bool zero = true;
    // 48 words are the 16 vertices of a 3-segment strip, three lanes each. In the respawn case the
    // strip is back at age 0 by now, so this also requires that a spawning update leaves the
    // positions at zero until the next one.
    for (int v = 0; v < 48; ++v) zero &= vert_bits(a)[v] == 0;
    EXPECT_EQ(zero, true) << "collapsed";
    eff_kind_free(kWindKind, a);
  }
  ParamsSpec spec;
  spec.life = 0;
  put_block(spec, kWindFunnel);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // Snapshot of the shared random state. Spawning draws from it, so finding its 16 bytes unchanged
  // after three advances shows that no strip was even started.
  const EffRandState before = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  for (int c = 0; c < 3; ++c) eff_kind_advance(kWindKind, a);
  EXPECT_EQ(state(a, 0), kWindStripFree) << "life 0: no update";
  EXPECT_EQ(std::memcmp(&before, qz_g2h(kEffRandGlobalState), 16), 0);
  eff_kind_free(kWindKind, a);
}

// The model's tables (python3 wind_model.py). With round-to-nearest adders every one of the
// three frames of every variant gives other bits.
// funnel: frames where round-to-nearest adders give other bits: [0, 1, 2]
constexpr uint32_t kFunnelRows[3][16][3] = {
    {
        {0xC065EFFE, 0x3FE05B15, 0x40EF661A}, {0xC061E6B6, 0x3F605B15, 0x40EB324D},
        {0xC059D425, 0xBF605B15, 0x40E2CAB4}, {0xC055CADD, 0xBFE05B15, 0x40DE96E7},
        {0xC0867AC9, 0x411741A6, 0x40B13DD8}, {0xC08613FB, 0x41090BB1, 0x40B0B659},
        {0xC085465E, 0x40D93F90, 0x40AFA75C}, {0xC084DF90, 0x40BCD3A6, 0x40AF1FDD},
        {0xC0A44206, 0x41890C7E, 0x40902C78}, {0xC0A40933, 0x4181F11D, 0x408FFA98},
        {0xC0A3978C, 0x416774B9, 0x408F96D7}, {0xC0A35EB9, 0x41593DF8, 0x408F64F7},
        {0xC0DC6D1F, 0x41C65A70, 0x407BD74B}, {0xC0D94F49, 0x41BF4D85, 0x407847C0},
        {0xC0D3139C, 0x41B133B0, 0x407128AB}, {0xC0CFF5C6, 0x41AA26C5, 0x406D9920},
    },
    {
        {0xC09234F2, 0x3FE0CBD8, 0x40F11565}, {0xC08FF7CB, 0x3F60CBD8, 0x40ED644F},
        {0xC08B7D7C, 0xBF60CBD8, 0x40E60224}, {0xC0894055, 0xBFE0CBD8, 0x40E2510E},
        {0xC0A29B59, 0x41214FB5, 0x40AFC5E4}, {0xC0A23095, 0x4113199B, 0x40AF527B},
        {0xC0A15B0E, 0x40ED5AD0, 0x40AE6BAA}, {0xC0A0F04A, 0x40D0EE9C, 0x40ADF841},
        {0xC0BF5490, 0x41931A4A, 0x4089710A}, {0xC0BF1BCD, 0x418BFEE6, 0x40894844},
        {0xC0BEAA48, 0x417B903B, 0x4088F6B7}, {0xC0BE7185, 0x416D5973, 0x4088CDF1},
        {0xC0F6B738, 0x41D5734A, 0x405D49C1}, {0xC0F3AF5B, 0x41CE6446, 0x405A91DB},
        {0xC0ED9FA0, 0x41C0463F, 0x4055220E}, {0xC0EA97C3, 0x41B9373B, 0x40526A28},
    },
    {
        {0xC0B53810, 0x3FE1261F, 0x40ED1A70}, {0xC0B2C719, 0x3F61261F, 0x40E9E8BF},
        {0xC0ADE52C, 0xBF61261F, 0x40E3855E}, {0xC0AB7435, 0xBFE1261F, 0x40E053AD},
        {0xC0C151DC, 0x412B5DB5, 0x40A87ACE}, {0xC0C0E3AB, 0x411D277E, 0x40A81AC5},
        {0xC0C00748, 0x4100BB0F, 0x40A75AB4}, {0xC0BF9917, 0x40E509B0, 0x40A6FAAB},
        {0xC0DBC81E, 0x419D2815, 0x40790DDC}, {0xC0DB8F96, 0x41960CAE, 0x4078CDCD},
        {0xC0DB1E87, 0x4187D5DF, 0x40784DAE}, {0xC0DAE5FF, 0x4180BA78, 0x40780D9F},
        {0xC10879C5, 0x41E48B4B, 0x40315CDD}, {0xC1070183, 0x41DD7A9A, 0x402F73E1},
        {0xC10410FE, 0x41CF5939, 0x402BA1EA}, {0xC10298BC, 0x41C84888, 0x4029B8EE},
    },
};
// One V per row for each of the three frames, as float bits. V grows by 0.5 from row to row and by
// about 0.1 from frame to frame: frame 0 starts near 1.746, 2.246, and frame 1 near 1.846.
constexpr uint32_t kFunnelV[3][4] = {
    {0x3FDF8103, 0x400FC081, 0x402FC081, 0x404FC081},
    {0x3FEC4DCF, 0x401626E7, 0x403626E7, 0x405626E7},
    {0x3FF91A9B, 0x401C8D4D, 0x403C8D4D, 0x405C8D4D},
};
// funnel_back: frames where round-to-nearest adders give other bits: [0, 1, 2]
constexpr uint32_t kFunnelBackRows[3][16][3] = {
    {
        {0xC065EFFE, 0x3FE05B15, 0x40EF661A}, {0xC061E6B6, 0x3F605B15, 0x40EB324D},
        {0xC059D425, 0xBF605B15, 0x40E2CAB4}, {0xC055CADD, 0xBFE05B15, 0x40DE96E7},
        {0xBFD908B6, 0x411741A6, 0x40D7C455}, {0xBFD862CC, 0x41090BB1, 0x40D71F63},
        {0xBFD716F7, 0x40D93F90, 0x40D5D57E}, {0xBFD6710D, 0x40BCD3A6, 0x40D5308C},
        {0xBE9D538C, 0x41890C7E, 0x40DA55AD}, {0xBE9D1D1F, 0x4181F11D, 0x40DA0A25},
        {0xBE9CB044, 0x416774B9, 0x40D97314}, {0xBE9C79D7, 0x41593DF8, 0x40D9278C},
        {0x3F9E1D93, 0x41C65A70, 0x40FAC2DC}, {0x3F9BE146, 0x41BF4D85, 0x40F7373A},
        {0x3F9768AB, 0x41B133B0, 0x40F01FF5}, {0x3F952C5E, 0x41AA26C5, 0x40EC9453},
    },
    {
        {0xC046CB88, 0x3FE0CBD8, 0x4103ED0C}, {0xC043C039, 0x3F60CBD8, 0x4101E7E0},
        {0xC03DA99C, 0xBF60CBD8, 0x40FBBB12}, {0xC03A9E4D, 0xBFE0CBD8, 0x40F7B0BB},
        {0xBF97934F, 0x41214FB5, 0x40EC6F30}, {0xBF972FC9, 0x4113199B, 0x40EBD3F3},
        {0xBF9668BE, 0x40ED5AD0, 0x40EA9D78}, {0xBF960538, 0x40D0EE9C, 0x40EA023B},
        {0x3E9FE572, 0x41931A4A, 0x40EB5DF1}, {0x3E9FB602, 0x418BFEE6, 0x40EB181E},
        {0x3E9F5723, 0x417B903B, 0x40EA8C77}, {0x3E9F27B3, 0x416D5973, 0x40EA46A4},
        {0x400288A8, 0x41D5734A, 0x41033285}, {0x4000EE28, 0x41CE6446, 0x410195EF},
        {0x3FFB7252, 0x41C0463F, 0x40FCB988}, {0x3FF83D53, 0x41B9373B, 0x40F9805C},
    },
    {
        {0xC02691D3, 0x3FE1261F, 0x410F48DC}, {0xC0245362, 0x3F61261F, 0x410D5AB8},
        {0xC01FD67F, 0xBF61261F, 0x41097E71}, {0xC01D980E, 0xBFE1261F, 0x4107904D},
        {0xBF26F8A6, 0x412B5DB5, 0x40FF9515}, {0xBF26997A, 0x411D277E, 0x40FF0366},
        {0xBF25DB21, 0x4100BB0F, 0x40FDE009}, {0xBF257BF5, 0x40E509B0, 0x40FD4E5A},
        {0x3F71AAFA, 0x419D2815, 0x40FACBAC}, {0x3F716CD1, 0x41960CAE, 0x40FA8B2A},
        {0x3F70F080, 0x4187D5DF, 0x40FA0A27}, {0x3F70B257, 0x4180BA78, 0x40F9C9A5},
        {0x40353A42, 0x41E48B4B, 0x41082870}, {0x4033469E, 0x41DD7A9A, 0x4106B10E},
        {0x402F5F57, 0x41CF5939, 0x4103C249}, {0x402D6BB3, 0x41C84888, 0x41024AE7},
    },
};
// The same bits as kFunnelV: reversing the turn doesn't affect how the texture runs along the
// strip.
constexpr uint32_t kFunnelBackV[3][4] = {
    {0x3FDF8103, 0x400FC081, 0x402FC081, 0x404FC081},
    {0x3FEC4DCF, 0x401626E7, 0x403626E7, 0x405626E7},
    {0x3FF91A9B, 0x401C8D4D, 0x403C8D4D, 0x405C8D4D},
};
// falling: frames where round-to-nearest adders give other bits: [0, 1, 2]
constexpr uint32_t kFallingRows[3][16][3] = {
    {
        {0xBFA757D5, 0x421B881B, 0x40D7DE08}, {0xC005EA78, 0x421B881B, 0x40CBCD7B},
        {0xC06A6795, 0x421B881A, 0x40B3AC60}, {0xC08E5311, 0x421B881A, 0x40A79BD3},
        {0xBFBD62CB, 0x42236D56, 0x40E3579A}, {0xC010EFF3, 0x42236D56, 0x40D7470D},
        {0xC0756D10, 0x42236D55, 0x40BF25F2}, {0xC093D5CF, 0x42236D55, 0x40B31565},
        {0xBFD36DC1, 0x422B5291, 0x40EED12C}, {0xC01BF56E, 0x422B5291, 0x40E2C09F},
        {0xC0803945, 0x422B5290, 0x40CA9F84}, {0xC099588C, 0x422B5290, 0x40BE8EF7},
        {0xBFE978B7, 0x423337CC, 0x40FA4ABE}, {0xC026FAE9, 0x423337CC, 0x40EE3A31},
        {0xC085BC03, 0x423337CB, 0x40D61916}, {0xC09EDB4A, 0x423337CB, 0x40CA0889},
    },
    {
        {0xC00871EB, 0x42212BB3, 0x40DA0501}, {0xC0373BCD, 0x42212BB3, 0x40CBD4F8},
        {0xC08A67C8, 0x42212BB4, 0x40AF74E6}, {0xC0A1CCB9, 0x42212BB4, 0x40A144DD},
        {0xC01A9909, 0x4228EC08, 0x40E8FC60}, {0xC04962EB, 0x4228EC08, 0x40DACC57},
        {0xC0937B57, 0x4228EC09, 0x40BE6C45}, {0xC0AAE048, 0x4228EC09, 0x40B03C3C},
        {0xC02CC026, 0x4230AC5D, 0x40F7F3BF}, {0xC05B8A08, 0x4230AC5D, 0x40E9C3B6},
        {0xC09C8EE5, 0x4230AC5E, 0x40CD63A4}, {0xC0B3F3D6, 0x4230AC5E, 0x40BF339B},
        {0xC03EE744, 0x42386CB2, 0x4103758F}, {0xC06DB126, 0x42386CB2, 0x40F8BB15},
        {0xC0A5A274, 0x42386CB3, 0x40DC5B03}, {0xC0BD0765, 0x42386CB3, 0x40CE2AFA},
    },
    {
        {0xC04786A6, 0x42269C1A, 0x40DA5DE2}, {0xC071E7BF, 0x42269C1A, 0x40CA2BE1},
        {0xC0A354F8, 0x42269C19, 0x40A9C7DE}, {0xC0B88584, 0x42269C19, 0x409995DD},
        {0xC062A078, 0x422E2A60, 0x40EC1888}, {0xC08680C8, 0x422E2A60, 0x40DBE687},
        {0xC0B0E1E1, 0x422E2A5F, 0x40BB8284}, {0xC0C6126D, 0x422E2A5F, 0x40AB5083},
        {0xC07DBA4A, 0x4235B8A6, 0x40FDD32E}, {0xC0940DB1, 0x4235B8A6, 0x40EDA12D},
        {0xC0BE6ECA, 0x4235B8A5, 0x40CD3D2A}, {0xC0D39F56, 0x4235B8A5, 0x40BD0B29},
        {0xC08C6A0E, 0x423D46EC, 0x4107C6EA}, {0xC0A19A9A, 0x423D46EC, 0x40FF5BD3},
        {0xC0CBFBB3, 0x423D46EB, 0x40DEF7D0}, {0xC0E12C3F, 0x423D46EB, 0x40CEC5CF},
    },
};
// Equal to the funnel's V as well, so the falling shape differs in its positions and not in its
// texture coordinates.
constexpr uint32_t kFallingV[3][4] = {
    {0x3FDF8103, 0x400FC081, 0x402FC081, 0x404FC081},
    {0x3FEC4DCF, 0x401626E7, 0x403626E7, 0x405626E7},
    {0x3FF91A9B, 0x401C8D4D, 0x403C8D4D, 0x405C8D4D},
};
// spiral: frames where round-to-nearest adders give other bits: [0, 1, 2]
constexpr uint32_t kSpiralRows[3][16][3] = {
    {
        {0xBFE8482C, 0x3F88FDE2, 0xC0D05BBD}, {0xBFB2FC3E, 0x3F1F3159, 0xC0D2B28C},
        {0xBF10C8C4, 0xBE8CC6FC, 0xC0D7602B}, {0xBE18C3A0, 0xBF392DE9, 0xC0D9B6FA},
        {0xBE2DEFBC, 0x4024778D, 0xC0CAE524}, {0x3E7C6FB6, 0x4007C4F2, 0xC0CD3BF3},
        {0x3F8A25D3, 0x3F9CBF79, 0xC0D1E992}, {0x3FBF71C1, 0x3F46B487, 0xC0D44061},
        {0x3FB3778F, 0x4078A9E1, 0xC0AE9ADE}, {0x3FE8C37D, 0x405BF746, 0xC0B0F1AD},
        {0x4029ADAD, 0x40229211, 0xC0B59F4C}, {0x404453A4, 0x4005DF76, 0xC0B7F61B},
        {0x402E9BE1, 0x409BE9C4, 0xC07D32BB}, {0x404941D8, 0x408D9076, 0xC080F02C},
        {0x407E8DC6, 0x4061BBB8, 0xC0859DCB}, {0x408C99DE, 0x4045091D, 0xC087F49A},
    },
    {
        {0xBFBE4C5A, 0x3FBB92E4, 0xC0E22485}, {0xBF89006C, 0x3F822DAE, 0xC0E47B54},
        {0xBE73448A, 0x3DF63428, 0xC0E928F3}, {0x3E371AE4, 0xBEA807CE, 0xC0EB7FC2},
        {0x3E934A02, 0x40436989, 0xC0D668EF}, {0x3F343CDE, 0x4026B6EE, 0xC0D8BFBE},
        {0x3FC4B64C, 0x3FDAA372, 0xC0DD6D5D}, {0x3FFA023B, 0x3FA13E3D, 0xC0DFC42C},
        {0x3FF82BF5, 0x408CEE16, 0xC0B29581}, {0x4016BBF1, 0x407D2992, 0xC0B4EC50},
        {0x404C07E0, 0x4043C45C, 0xC0B999EF}, {0x4066ADD7, 0x402711C1, 0xC0BBF0BE},
        {0x405240F0, 0x40ABCFC8, 0xC07535A9}, {0x406CE6E7, 0x409D767B, 0xC079E347},
        {0x4091196A, 0x4080C3E0, 0xC0819F42}, {0x409E6C66, 0x4064D526, 0xC083F611},
    },
    {
        {0xBF8FD587, 0x3FF1803A, 0xC0F2AD24}, {0xBF351331, 0x3FB81B04, 0xC0F503F3},
        {0x3E007226, 0x3F0AA132, 0xC0F9B192}, {0x3F0AB467, 0x3DBEB638, 0xC0FC0861},
        {0x3F451ECC, 0x40634C6B, 0xC0E04AA3}, {0x3F97DB54, 0x404699D0, 0xC0E2A172},
        {0x40013998, 0x400D349B, 0xC0E74F11}, {0x401BDF8F, 0x3FE10400, 0xC0E9A5E0},
        {0x401F326D, 0x409D94CB, 0xC0B4BA16}, {0x4039D864, 0x408F3B7E, 0xC0B710E5},
        {0x406F2453, 0x406511C7, 0xC0BBBE84}, {0x4084E525, 0x40485F2C, 0xC0BE1553},
        {0x4075BEED, 0x40BB56FE, 0xC0698BF6}, {0x40883272, 0x40ACFDB1, 0xC06E3994},
        {0x40A2D869, 0x40904B16, 0xC07794D1}, {0x40B02B65, 0x4081F1C9, 0xC07C426F},
    },
};
// The same steps of 0.5 per row and about 0.1 per frame, but from a start near 1.074.
constexpr uint32_t kSpiralV[3][4] = {
    {0x3F897540, 0x3FC97540, 0x4004BAA0, 0x4024BAA0},
    {0x3F96420C, 0x3FD6420C, 0x400B2106, 0x402B2106},
    {0x3FA30ED8, 0x3FE30ED8, 0x4011876C, 0x4031876C},
};

// Compares each position and V by bits over three frames after the spawn, because a different
// rounding rule changes just the last bits and a tolerance would hide it.
TEST_F(Wind, StripShapesMatchTheConsoleRuleModel) {
  struct Case {
    uint32_t variant;
    const uint32_t (*rows)[16][3];
    const uint32_t (*v)[4];
    float speed;  // the funnel's angular speed base (field 236); 0: the model's
  };
  // The funnel turning the other way turns its rows the other way too.
  const Case cases[] = {{kWindFunnel, kFunnelRows, kFunnelV, 0.0f},
                        {kWindFunnel, kFunnelBackRows, kFunnelBackV, -0.15f},
                        {kWindFallingFunnel, kFallingRows, kFallingV, 0.0f},
                        {kWindSpiral, kSpiralRows, kSpiralV, 0.0f}};
  for (const Case& k : cases) {
    // Both funnel cases print the same variant number on failure; the speed is what tells them
    // apart.
    SCOPED_TRACE(k.speed);
    ParamsSpec spec;
    spec.fields = windtest::model_fields(k.variant);
    // Fields are keyed by their byte offset in the block. Reversing the speed changes the x and z
    // lanes, while the y lanes of the two funnel tables are identical, as is the whole first row
    // of frame 0.
    if (k.speed != 0.0f) spec.fields[236] = k.speed;
    put_block(spec, static_cast<uint16_t>(k.variant));
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    // Seeded again after the create, so the spawn below draws from a known state whatever ran
    // earlier. The tables hold for this seed and this order of calls; an extra draw before the
    // spawn would change all that follow.
    effMiscRandInit(nullptr, 0x00C0FFEE);
    eff_kind_advance(kWindKind, a);  // spawns
    for (int frame = 0; frame < 3; ++frame) {
      eff_kind_advance(kWindKind, a);
      for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(vert_bits(a)[3 * i + c], k.rows[frame][i][c])
              << "variant " << k.variant << " frame " << frame << " vertex " << i << " lane " << c;
      for (int j = 0; j < 4; ++j)
        for (int v = 0; v < 4; ++v) {
          uint32_t bits;
          std::memcpy(&bits, &uv(a)[2 * (4 * j + v) + 1], 4);
          ASSERT_EQ(bits, k.v[frame][j]) << "variant " << k.variant << " frame " << frame << " row " << j;
        }
    }
    eff_kind_free(kWindKind, a);
  }
}

// ---- Pictures ----

// One node of each animation at frame 30 (8 prewarmed, respawning strips of 12 segments), plotted
// from the side (x to the right, y up) with the vertex colours modulated by the material colour
// the queue step wrote: "wind-<variant>.png" at 640 x 448.
TEST_F(Wind, PicturesOfTheThreeAnimationsAtFrame30) {
  struct Case {
    uint16_t variant;
    const char* file;
  };
  const Case cases[] = {{kWindFunnel, "wind-funnel.png"},
                        {kWindFallingFunnel, "wind-falling-funnel.png"},
                        {kWindSpiral, "wind-spiral.png"}};
  for (const Case& k : cases) {
    ParamsSpec spec;
    // The plotting loops below use 8 as a literal, so they have to change along with this count.
    spec.stripCount = 8;
    // 12 segments give 13 rows, so each strip has 13 x 4 = 52 vertices.
    spec.segments = 12;
    spec.life = 60;
    spec.prewarm = 1;
    spec.respawn = 1;
    spec.stripColour = 0xFFFFD0A0u;
    spec.fields = windtest::model_fields(k.variant);
    put_block(spec, k.variant);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u) << k.file;
    for (int t = 0; t < 30; ++t) {
      effQueueClearAll();
      // The full step is used, not the plain advance, because its queue part writes the strip
      // colours into the materials that the plot multiplies in.
      WindInstanceAdvanceAndUpdate(a);
    }
    const SgpGeometry* g = geo(a);
    const auto* v = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
    const auto* c = qz_guest_ptr<uint8_t>(g->preLitLum);
    const uint32_t per = geom(a)->head.vertexCount;
    std::vector<effplot::Vertex> all;
    for (uint32_t i = 0; i < 8; ++i) {
      const uint8_t* m = material(a, int(i))->colour;
      for (uint32_t j = 0; j < per; ++j) {
        effplot::Vertex p{v[per * i + j].x, v[per * i + j].y, {}};
        // Integer product over 255, cut down: vertex alpha 127 with material alpha 254 gives 32258
        // / 255 = 126.
        for (int q = 0; q < 4; ++q) p.rgba[q] = uint8_t(c[4 * (per * i + j) + q] * m[q] / 255);
        all.push_back(p);
      }
    }
    effplot::Plot plot = effplot::plot_around(all, 640, 448);
    // The engine's own index pattern for one segment, six triangles of three indices, each
    // relative to the segment's first vertex. Using it means the picture is joined up as the drawn
    // geometry is.
    const int16_t* band = qz_guest_ptr<int16_t>(kWindStripPattern);
    for (uint32_t i = 0; i < 8; ++i)
      for (uint32_t seg = 0; seg + 1 < per / 4; ++seg)
        for (int tri = 0; tri < 6; ++tri) {
          // Neighbouring segments share a row, so the base moves by 4 vertices per segment: with
          // 52 vertices per strip, segment 2 of strip 1 starts at 52 + 8 = 60.
          const uint32_t base = per * i + 4 * seg;
          plot.triangle(all[base + band[3 * tri]], all[base + band[3 * tri + 1]], all[base + band[3 * tri + 2]]);
        }
    // A coarse check that something visible was drawn, out of 640 x 448 = 286720 pixels; the
    // shapes themselves are held to exact values by the bit comparison above.
    EXPECT_GT(plot.lit(), 2000u) << k.file << ": the strips cover part of the picture";
    EXPECT_TRUE(put_test_png(k.file, plot.rgba().data(), plot.width(), plot.height(), true));
    eff_kind_free(kWindKind, a);
  }
}

TEST_F(Wind, EverySlotOfTheKindsRowIsCalledThroughTheTable) {
  using efftest::body;
  // The position in this list is the slot number, so the order matters; the null entry says that
  // slot 6 is empty for this kind.
  efftest::expect_kind_row(kWindKind, {body(WindCreateKindEntry), body(WindInstanceAdvanceAndUpdate),
                                       body(WindInstanceAdvance), body(WindInstanceUpdateIfActive),
                                       body(WindInstanceDestroy), body(WindCreateKindEntryAlt), nullptr,
                                       body(FUN_00345fa0), body(WindSetFirstQuad), body(WindSetSecondQuad),
                                       body(WindSetUniformScale), body(WindSetVec3), body(WindSetPackedColor)});
  ParamsSpec spec;
  spec.stripCount = 2;
  put_block(spec, kWindFunnel);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  const GuestAddress twin = eff_kind_clone(kWindKind, a);
  ASSERT_NE(twin, 0u);
  const efftest::SlotArgs args;
  // One frame each: the queues are flushed between frames (an object is queued once a frame).
  const uint32_t slot = *qz_guest_ptr<uint16_t>(at(a)->params + kWindQueueSlotAt);
  eff_kind_advance_and_queue(kWindKind, a);
  EXPECT_EQ(at(a)->frame, 1);
  EXPECT_EQ(queued(slot).size(), 1u) << "slot 1 queues";
  // Needed before the next check, which expects an empty queue after a plain advance; the entry
  // left by slot 1 would otherwise make it fail.
  effQueueClearAll();
  eff_kind_advance(kWindKind, a);
  EXPECT_EQ(at(a)->frame, 2);
  EXPECT_TRUE(queued(slot).empty()) << "slot 2 only advances";
  eff_kind_queue(kWindKind, a);
  EXPECT_EQ(queued(slot).size(), 1u) << "slot 3 queues";
  effQueueClearAll();
  // Runs the remaining slots with known arguments. The checks after it rely on its order: the
  // reset has to follow the steps for the frame to be 0, and the scale vector has to be set after
  // the uniform scale, which writes the same lanes.
  efftest::call_slots(kWindKind, a, twin, args);
  EXPECT_EQ(at(a)->frame, 0) << "the reset after the steps";
  EXPECT_EQ(std::vector<float>(at(a)->position, at(a)->position + 4), std::vector<float>(args.position, args.position + 4));
  EXPECT_EQ(std::vector<float>(at(a)->rotation, at(a)->rotation + 4), std::vector<float>(args.rotation, args.rotation + 4));
  // Three lanes only, since the vector setter takes no fourth.
  EXPECT_EQ(std::vector<float>(at(a)->scale, at(a)->scale + 3), std::vector<float>(args.scaleVector, args.scaleVector + 3));
  EXPECT_EQ(at(a)->packedColor, args.colour);
  eff_kind_free(kWindKind, twin);
  eff_kind_free(kWindKind, a);
}

}  // namespace
