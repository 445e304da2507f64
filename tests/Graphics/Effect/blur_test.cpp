// The screen blur filter kinds: creation through the kind table with the variant rows, queueing by
// draw layer, shared texture holders, the rectangle variants' quads and passes, and the slot sets'
// placement, ticks and draws.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_blur.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "tmx_builder.h"

namespace blur_test {

using engine2d_test::recorder;

// Each block has its own fixed address. The parameters run from 0x5B1500 to the resource at
// 0x5B1800, and one test places a second resource at kResource + 0x200, so that space must stay
// free too.
constexpr GuestAddress kFns = 0x5B1000;
constexpr GuestAddress kCamera = 0x5B1100;
constexpr GuestAddress kNode = 0x5B1400;
constexpr GuestAddress kParams = 0x5B1500;
constexpr GuestAddress kResource = 0x5B1800;
constexpr GuestAddress kDisplay = 0x5B1F00;
constexpr GuestAddress kAngleFactor = 0x5B1E00;  // the offset window's angle factor (f32)
// The same number goes into the parameters as the owner word and is later used to find the
// instance in the queue, so the two places must agree.
constexpr uint16_t kSlot = 3;

// One entry is one indexed draw, kept as a copy of its vertices. The list is shared by all tests
// in the program, so SetUp empties it and a test clears it again before the draw it wants to
// count.
std::vector<std::vector<SgIm2DVertex>>& indexed() {
  static std::vector<std::vector<SgIm2DVertex>> v;
  return v;
}
// The line gives the primitive type, then vertices x indices, so "draw 3 4x6" is a quad of four
// vertices and six indices. Vertices are copied because the caller's buffer may be reused for the
// next pass. The registered signature string has to match these parameters.
int record_indexed(int32_t type, SgIm2DVertex* v, int32_t count, uint16_t*, int32_t n) {
  recorder().events.push_back("draw " + std::to_string(type) + " " + std::to_string(count) + "x" + std::to_string(n));
  indexed().emplace_back(v, v + count);
  return 1;
}
// The value goes through qzpc_ee_bits first, so the guest word holds the form the engine's float
// code reads. Doubles are copied as they are.
void put_f32(GuestAddress a, float f) { qz_guest_write32(a, qzpc_ee_bits(f)); }
void put_f64(GuestAddress a, double d) { std::memcpy(qz_g2h(a), &d, 8); }

class EffBlur : public efftest::EffEngine {
 protected:
  // The base fixture opens the engine first. The function words have to be written before
  // qzpc_apply_patches, which binds them. The texture bytes and sizes are plain data and can
  // follow later.
  void SetUp() override {
    EffEngine::SetUp();
    // The console data's function words of the two kinds' rows and the filled variant rows, which
    // the program's patch rows bind.
    for (uint32_t k : {4u, 5u})
      for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
        qz_guest_write32(kEffKindTable + kEffKindRowBytes * k + 4 * s,
                         s == 6 || s == 9 || s == 11 ? 0 : 0x5B3000 + 0x100 * k + 4 * s);
    // Each row is 24 bytes: four function words, then the texture byte at 16 and the parameter
    // size at 20. The last number is the first word to fill, so variants 3, 4 and 7 of the copied
    // table get all four, while the others get words 2 and 3 and have no allocate function.
    const struct {
      GuestAddress table;
      uint32_t v, first;
    } filled[] = {{kEffBlurCopiedTable, 1, 2}, {kEffBlurCopiedTable, 2, 2}, {kEffBlurCopiedTable, 3, 0},
                  {kEffBlurCopiedTable, 4, 0}, {kEffBlurCopiedTable, 5, 2}, {kEffBlurCopiedTable, 7, 0},
                  {kEffBlurDirectTable, 1, 2}, {kEffBlurDirectTable, 2, 2}};
    // Eight rows are cleared, enough for variant 7, so the variants not listed above keep zero
    // words.
    for (GuestAddress t : {kEffBlurCopiedTable, kEffBlurDirectTable}) std::memset(qz_g2h(t), 0, 24 * 8);
    for (const auto& f : filled)
      for (uint32_t w = f.first; w < 4; ++w)
        qz_guest_write32(f.table + 24 * f.v + 4 * w, 0x5B3800 + (f.table - kEffBlurCopiedTable) + 24 * f.v + 4 * w);
    qzpc_apply_patches();
    engine2d_test::install(kFns);
    qz_fn_register_sig(kFns + 0x30, reinterpret_cast<const void*>(&record_indexed), "iipipi");
    kwln::set_word(kwln::kSgIm2DRenderIndexedPrimitiveWord, kFns + 0x30);
    indexed().clear();
    effMiscUseGsStateSet(&engine2d_test::record_gs);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    kwln::set_word(kwln::kMainCamera, kCamera);
    put_f32(kCamera + kSgCameraNearClip, 1.0f);
    // The raster word is followed by its width and height. The full-screen cases expect their far
    // corner at 640, 448, and the smaller quads are centred on half of that.
    qz_guest_write32(kEffDisplayRaster, kDisplay);
    put_f32(kEffDisplayRaster + 4, 640.0f);
    put_f32(kEffDisplayRaster + 8, 448.0f);
    // Two triangles share the diagonal from vertex 0 to vertex 2, which is why the tests read
    // opposite corners from those two vertices.
    const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(qz_g2h(kEffQuadIndices), six, sizeof six);
    put_f32(kAngleFactor, 1.0f);
    effOffsetQuadUseAngleFactorWord(kAngleFactor);
    // The console data of the variant rows: texture byte and parameter size.
    for (uint32_t v = 0; v < kEffBlurCopiedRows; ++v) row_data(kEffBlurCopiedTable, v, v == 2 || v == 3 || v == 4 || v == 7, 244);
    for (uint32_t v = 0; v < kEffBlurDirectRows; ++v) row_data(kEffBlurDirectTable, v, v == 2, 228);
    put_f32(kEffBlurPhaseLimit, 3.0f);
    put_f32(kEffSlotStartPhase, 0.5f);
    // The alpha factor is (K - phase) * M. Ticks A and B differ in K, 4 against 5, so the same
    // phase gives them different alphas.
    put_f64(kEffBlurAlphaKA, 4.0), put_f64(kEffBlurAlphaKB, 5.0), put_f64(kEffBlurAlphaM, 0.125);
    effQueueClearAll();
    // Layer 2 lies below 5, so the queue test can see it raised.
    kwlnSetDrawLayer(2);
    // A fixed seed makes the random slot positions the same on each run.
    effMiscRandInit(rand_state(), 1234);
    params_ = EffBlurParams{};
    // The low byte is red, so this colour gives red 64. Start and end are equal in all the keyed
    // tracks, which keeps the values constant over time and the expected numbers simple.
    params_.colorKeys.startColor = params_.colorKeys.endColor = 0x00FF8040u;
    params_.alpha.alpha = 128, params_.alpha.ownerWord = kSlot, params_.alpha.fadeOutStart = 1.0f;
    keys(params_.zoomKeys, 50.0f);
    keys(params_.angleKeys, 0.0f);
    keys(params_.sizeKeys, 40.0f);
    params_.screenFixed = 1;
    std::memset(qz_g2h(kParams), 0, 256);
  }
  // The queue is emptied while the instances' memory is still open, and the recorder words are
  // zeroed before the base fixture closes the engine.
  void TearDown() override {
    effQueueClearAll();
    effMiscUseGsStateSet(nullptr);
    effOffsetQuadUseAngleFactorWord(0);
    engine2d_test::uninstall();
    kwln::set_word(kwln::kSgIm2DRenderIndexedPrimitiveWord, 0);
    kwln::set_word(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }
  static EffRandState* rand_state() { return qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
  static void row_data(GuestAddress table, uint32_t v, bool texture, uint32_t size) {
    *static_cast<uint8_t*>(qz_g2h(table + 24 * v + 16)) = texture ? 1 : 0;
    qz_guest_write32(table + 24 * v + 20, size);
  }
  static void keys(EffScalarKeys& k, float v) {
    k = EffScalarKeys{};
    k.startValue = k.endValue = v;
  }
  // The parameter block (with the tick record's words) and a node of (kind, variant).
  GuestAddress create(uint32_t kind, uint16_t variant, GuestAddress resource = 0, int16_t type = 0,
                      const EffBlurTick* t = nullptr) {
    // The parameters are written anew for each node, so a test changes params_ first and then
    // calls create. A given tick record is laid over the block from byte 192. The result is 0 when
    // the kind refuses the node.
    std::memcpy(qz_g2h(kParams), &params_, sizeof params_);
    if (t) std::memcpy(qz_g2h(kParams + 192), t, sizeof *t);
    std::memset(qz_g2h(kNode), 0, sizeof(EffNodeKind));
    auto* n = qz_guest_ptr<EffNodeKind>(kNode);
    n->kind = uint16_t(kind), n->variant = int16_t(variant), n->refA = kParams, n->ownedA = 1;
    // Without a resource both the reference and its owned word are 0, which leads to an instance
    // with no texture holder.
    n->subtype = type, n->refB = resource, n->ownedB = resource ? 1 : 0;
    return eff_kind_create(kind, qz_g2h(kNode));
  }
  GuestAddress tmx() {
    // Sixteen pixels of four bytes each make the 64 bytes. The image is written over kResource, so
    // it replaces an index left there, and the reverse.
    const std::string image = TmxBuilder(0, 4, 4).pixels(std::string(64, '\x22')).build();
    std::memcpy(qz_g2h(kResource), image.data(), image.size());
    return kResource;
  }
  static EffBlurRecord* rec(GuestAddress a) { return qz_guest_ptr<EffBlurRecord>(a); }
  static EffBlurTick* tick(GuestAddress a) { return qz_guest_ptr<EffBlurTick>(rec(a)->params + 192); }
  static EffRandomQuadSlot* slots(GuestAddress a) { return qz_guest_ptr<EffRandomQuadSlot>(rec(a)->state); }
  EffBlurParams params_{};
};

TEST_F(EffBlur, CreationFillsTheRecordAndTheQueueRaisesLowLayersToFive) {
  params_.duration = 9;
  const GuestAddress a = create(4, 1);
  ASSERT_NE(a, 0u);
  const EffBlurRecord* r = rec(a);
  EXPECT_EQ(r->variant, 1u);
  EXPECT_EQ(r->color, 0xFFFFFFFFu);
  EXPECT_EQ(r->scale, 1.0f);
  EXPECT_EQ(r->position[3], 1.0f);
  // The parameters are kept inside the instance, 48 bytes in. The shared block at kParams can
  // therefore be rewritten for the next node without changing this one.
  EXPECT_EQ(r->params, a + 48);
  EXPECT_EQ(effBlurParams(a)->duration, 9);
  EXPECT_EQ(r->state, 0u) << "a row without an allocate word has no variant state";
  EXPECT_EQ(r->texture, 0u) << "no resource, no texture holder";
  // The layer was set to 2 in SetUp, so the place to look is 5, for the empty queue here as well
  // as for the filled one after the advance.
  eff_kind_queue(4, a);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterCopied, 5, kSlot)), 0u) << "counter 0 is not queued";
  eff_kind_advance(4, a);
  EXPECT_EQ(r->counter, 1);
  eff_kind_queue(4, a);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterCopied, 5, kSlot)), a);
  const GuestAddress b = create(5, 1);
  ASSERT_NE(b, 0u);
  // A layer above 5 is kept, so this instance must appear under 7, in the direct kind's own queue.
  kwlnSetDrawLayer(7);
  eff_kind_advance(5, b);
  eff_kind_queue(5, b);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterDirect, 7, kSlot)), b);
  eff_kind_reset(5, b);
  EXPECT_EQ(rec(b)->counter, 0);
  eff_kind_set_scale(5, b, 2.5f);
  eff_kind_set_color(5, b, 0x11223344u, nullptr);
  const float p[4] = {1, 2, 3, 4};
  eff_kind_set_position(5, b, p, nullptr);
  EXPECT_EQ(rec(b)->scale, 2.5f);
  EXPECT_EQ(rec(b)->color, 0x11223344u);
  EXPECT_EQ(rec(b)->position[2], 3.0f);
  // The row count itself is the first variant number past the table.
  EXPECT_EQ(create(4, kEffBlurCopiedRows), 0u) << "a variant beyond the table makes no instance";
  EXPECT_EQ(create(5, kEffBlurDirectRows), 0u);
  // The queue heads still hold both addresses, so they are cleared before the instances are freed.
  effQueueClearAll();
  eff_kind_free(4, a);
  eff_kind_free(5, b);
}

TEST_F(EffBlur, SharedHoldersKeepTheirTextureUntilTheLastInstanceAndTableTexturesAreNeverDestroyed) {
  const GuestAddress a = create(4, 2, tmx(), 1);
  ASSERT_NE(rec(a)->texture, 0u);
  const auto* ref = qz_guest_ptr<EffBlurTextureRef>(rec(a)->texture);
  ASSERT_NE(ref->texture, 0u);
  auto* texture = qz_guest_ptr<SgTexture>(ref->texture);
  texture->refCount += 1;  // the test's own reference shows when the holder lets go
  const GuestAddress b = eff_kind_clone(4, a);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(rec(b)->texture, rec(a)->texture);
  EXPECT_EQ(ref->count, 2);
  // The holder's count is 2 here, so the first free must leave the texture's two references alone:
  // the holder's and the test's. The second free drops the holder's and leaves 1.
  eff_kind_free(4, a);
  EXPECT_EQ(texture->refCount, 2) << "the second instance still holds it";
  eff_kind_free(4, b);
  EXPECT_EQ(texture->refCount, 1);
  qzsg_SgTextureDestroy(texture);

  SgTexture* table = qzsg_SgTextureCreate(nullptr);
  // Type 4 takes a 16-bit index from the resource and looks the texture up in the engine's table.
  // The holder then points at a texture it doesn't own, so its last drop must not change the
  // reference count.
  ASSERT_NE(table, nullptr);
  qz_guest_write32(kMdlEffTextureTable + 4 * 5, qz_h2g(table));
  const uint16_t index = 5;
  std::memcpy(qz_g2h(kResource), &index, 2);
  const GuestAddress c = create(5, 2, kResource, 4);
  ASSERT_NE(rec(c)->texture, 0u);
  EXPECT_EQ(qz_guest_ptr<EffBlurTextureRef>(rec(c)->texture)->texture, qz_h2g(table));
  eff_kind_free(5, c);
  EXPECT_EQ(table->refCount, 1) << "a table texture is not the holder's";
  // The table word is zeroed before the texture goes, so that no later lookup finds a destroyed
  // texture.
  qz_guest_write32(kMdlEffTextureTable + 4 * 5, 0);
  qzsg_SgTextureDestroy(table);

  const uint16_t beyond = 22;
  std::memcpy(qz_g2h(kResource), &beyond, 2);
  const GuestAddress d = create(5, 2, kResource, 4);
  EXPECT_EQ(qz_guest_ptr<EffBlurTextureRef>(rec(d)->texture)->texture, 0u) << "index 22 is beyond the table";
  const GuestAddress e = create(5, 2, kResource, 7);
  EXPECT_EQ(qz_guest_ptr<EffBlurTextureRef>(rec(e)->texture)->texture, 0u) << "another type makes an empty holder";
  eff_kind_free(5, d);
  eff_kind_free(5, e);  // the last drop of an empty holder destroys nothing
  // Variant 1 has no texture byte in its row; giving it a resource must not stop its creation.
  EXPECT_EQ(create(5, 1, kResource, 4) != 0, true);
}

// Each rectangle variant after one advance at counter 0, then its draw: quad corners and the
// events of its passes.
TEST_F(EffBlur, RectangleVariantsBuildTheirQuadsAndDrawTheirPasses) {
  SgTexture* table = qzsg_SgTextureCreate(nullptr);
  // The raster is a bare number here. It has to differ from kDisplay so that the event strings
  // tell the mask pass from the screen pass.
  table->raster = 0x5B2000;
  qz_guest_write32(kMdlEffTextureTable + 4 * 1, qz_h2g(table));
  const uint16_t index = 1;
  std::memcpy(qz_g2h(kResource + 0x200), &index, 2);
  const std::string display = std::to_string(kDisplay), mask = std::to_string(0x5B2000);
  const struct {
    uint32_t kind;
    uint16_t variant;
    float corners[4];  // x0, y0, x1, y1 of the last pass's quad
    std::vector<std::string> events;
  } cases[] = {
      {4, 1, {0, 0, 640, 448}, {"set 1=" + display, "gs 3=0x31001", "draw 3 4x6"}},
      {4, 5, {0, 0, 640, 448}, {"set 1=" + display, "gs 3=0x31001", "draw 3 4x6"}},
      {4, 2, {280, 184, 360, 264}, {"set 1=" + mask, "gs 2=0x44", "gs 3=0x31001", "draw 3 4x6", "gs 2=0x58",
                                    "set 1=" + display, "gs 3=0x31001", "draw 3 4x6", "gs 2=0x48"}},
      {5, 1, {0, 0, 640, 448}, {"set 1=0", "gs 3=0x31001", "draw 3 4x6"}},
      {5, 2, {280, 184, 360, 264}, {"set 1=" + mask, "gs 2=0x44", "gs 3=0x31001", "draw 3 4x6", "gs 2=0x58",
                                    "set 1=0", "gs 3=0x31001", "draw 3 4x6", "gs 2=0x48"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " variant " << c.variant);
    const GuestAddress a = create(c.kind, c.variant, kResource + 0x200, 4);
    ASSERT_NE(a, 0u);
    eff_kind_advance(c.kind, a);
    // State 2 starts at 0x48, and the events of the two-pass cases end by setting it to 0x48
    // again, so the draw must restore what it changed.
    SgpGsRenderStateSet(2, 0x48);
    // Creation and advance may have recorded events of their own, so the lists are emptied just
    // before the draw.
    recorder().events.clear();
    indexed().clear();
    (c.kind == 4 ? effBlurFilterCopiedDispatch : effBlurFilterDirectDispatch)(a);
    EXPECT_EQ(recorder().events, c.events);
    ASSERT_FALSE(indexed().empty());
    const auto& v = indexed().back();
    EXPECT_EQ(v[0].x, c.corners[0]);
    EXPECT_EQ(v[0].y, c.corners[1]);
    EXPECT_EQ(v[2].x, c.corners[2]);
    EXPECT_EQ(v[2].y, c.corners[3]);
    EXPECT_EQ(v[0].a, 128.0f) << "the keyed alpha times the instance's white";
    EXPECT_EQ(v[0].r, 64.0f);
    if (c.variant == 2) {
      EXPECT_EQ(indexed().front()[2].u, 1.0f) << "the mask pass shows the whole texture";
    }
    // The low 24 bits cover red, green and blue. A mask left set by the first pass would block
    // colour writes in later draws.
    EXPECT_EQ(qzgl_frame_mask_get() & 0xFFFFFF, 0u);
    eff_kind_free(c.kind, a);
  }
  qz_guest_write32(kMdlEffTextureTable + 4 * 1, 0);
  qzsg_SgTextureDestroy(table);
}

TEST_F(EffBlur, CopiedZoomAndOffsetFieldsAndTheDurationRules) {
  params_.duration = 2;
  const GuestAddress a = create(4, 1), b = create(4, 5);
  const auto* qa = qz_guest_ptr<EffScreenQuadDesc>(rec(a)->params + 192);
  const auto* qb = qz_guest_ptr<EffScreenQuadDesc>(rec(b)->params + 192);
  eff_kind_advance(4, a);
  eff_kind_advance(4, b);
  // Variant 1 treats the track as a percentage: 1 + 50 * 0.01 = 1.5. Variant 5 adds the 50 as it
  // is and gets 51.
  EXPECT_EQ(qa->zoom, qzpc_ee_add(1.0f, 50.0f * 0.01f));
  EXPECT_EQ(qb->zoom, 51.0f) << "copied 5 keeps the track's value (faithful)";
  EXPECT_EQ(qa->unread, uint32_t(kSlot));
  // The first advance ran at counter 0. With a duration of 2 the counters 0, 1 and 2 are shown,
  // and the quad is hidden once the counter is greater than the duration.
  for (int i = 0; i < 2; ++i) eff_kind_advance(4, a);  // counters 1, 2: still drawn
  EXPECT_EQ(qa->rgba[3], 128);
  eff_kind_advance(4, a);  // counter 3 > duration 2
  EXPECT_EQ(qa->rgba[3], 0);
  recorder().events.clear();
  effBlurFilterCopiedDispatch(a);
  EXPECT_TRUE(recorder().events.empty()) << "a hidden quad draws nothing";
  // Counter 0 is already greater than -1, so this quad is hidden from its first frame on.
  params_.duration = -1;
  const GuestAddress n = create(5, 1);
  eff_kind_advance(5, n);
  const auto* qn = qz_guest_ptr<EffDirectRectDesc>(rec(n)->params + 192);
  EXPECT_EQ(qn->rgba[3], 0) << "a negative duration hides at every counter";
  EXPECT_EQ(qn->x1, 640.0f) << "the rectangle is still reset at counter 0";
  for (GuestAddress o : {a, b}) eff_kind_free(4, o);
  eff_kind_free(5, n);
}

TEST_F(EffBlur, NewSlotsStartAtTheFixedPhaseAndTheGeneratorIsDrawnPerSlotInOrder) {
  EffBlurTick t{};
  t.count = 3, t.delayOrStep = 6, t.step200 = 0.25f, t.color = 0x80FFFFFFu, t.size = 20;
  t.f220 = 320.0f, t.f224 = 224.0f, t.f228 = 30.0f, t.ringMinY = 10.0f, t.ringMinX = 20.0f;
  for (const uint16_t variant : {uint16_t{3}, uint16_t{7}}) {
    SCOPED_TRACE(variant);
    // The generator's state is copied by value before and after the creation. Replaying from the
    // first copy must give the same slots, and must end at the second copy.
    const EffRandState start = *rand_state();
    const GuestAddress a = create(4, variant, tmx(), 1, &t);
    ASSERT_NE(rec(a)->state, 0u);
    const EffRandState after = *rand_state();
    // The same slots placed one by one from the same generator state.
    *rand_state() = start;
    for (int i = 0; i < 3; ++i) {
      EffRandomQuadSlot s{};
      std::memcpy(&s, &slots(a)[i], sizeof s);
      // The expected slot starts as a copy of the real one, so fields that the placement doesn't
      // write can't cause a difference.
      EffRandomQuadSlot want = s;
      if (variant == 3) mdlEffectInitRandomQuad(rec(a)->params + 192, &want);
      else effBlurFilterSpawnSlot(rec(a)->params + 192, &want);
      EXPECT_EQ(want.delay, s.delay) << i;
      EXPECT_EQ(want.quad.cx, s.quad.cx) << i;
      EXPECT_EQ(want.quad.cy, s.quad.cy) << i;
      EXPECT_EQ(std::bit_cast<uint32_t>(s.phase), kEffBlurNewSlotPhaseBits) << i;
    }
    EXPECT_EQ(std::memcmp(rand_state(), &after, sizeof after), 0) << "no draws beyond the slots'";
    eff_kind_free(4, a);
  }
  t.count = 0;
  // A count of 0 leaves the state word 0, and both the advance and the free below have to cope
  // with that.
  const GuestAddress empty = create(4, 7, tmx(), 1, &t);
  EXPECT_EQ(rec(empty)->state, 0u) << "no slots, no set";
  eff_kind_advance(4, empty);
  eff_kind_free(4, empty);
  // A maximum delay of -1 gives delay 0 with the generator moved on as usual.
  t.count = 1, t.delayOrStep = 0xFFFFFFFFu;
  EffRandomQuadSlot s{};
  effBlurFilterSpawnSlot(kParams + 192, &s);
  // The tick record reaches the guest only now. The call above still placed its slot from the
  // previous record, so this second call is the one that sees the -1.
  std::memcpy(qz_g2h(kParams + 192), &t, sizeof t);
  effBlurFilterSpawnSlot(kParams + 192, &s);
  EXPECT_EQ(s.delay, 0);
  // Variant 4 staggers its slots by the start spacing.
  t.count = 3, t.step200 = 0.5f;
  const GuestAddress g = create(4, 4, tmx(), 1, &t);
  // In this variant the delay field holds the bits of a float. With a spacing of 0.5 the slots
  // start at 0, -0.5 and -1.0, so they come up one after another.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::bit_cast<float>(slots(g)[i].delay), -0.5f * float(i)) << i;
  eff_kind_free(4, g);
}

TEST_F(EffBlur, PulsingTicksWaitPlaceAgainAndFadeWithThePhase) {
  EffBlurTick t{};
  t.count = 2, t.delayOrStep = 0, t.step200 = 0.25f, t.color = 0x80FFFFFFu, t.size = 20, t.f216 = 0.5f;
  std::memcpy(qz_g2h(kParams + 192), &t, sizeof t);
  EffRandomQuadSlot s[2]{};
  // The first slot waits and the second is due, so one call covers both paths: the waiting slot
  // counts down from 2 to 1 and its phase stands still.
  s[0].delay = 2, s[0].phase = 1.0f;
  s[1].delay = 0, s[1].phase = 1.0f;
  effBlurFilterTickSlotsA(kParams + 192, s);
  EXPECT_EQ(s[0].delay, 1);
  EXPECT_EQ(s[0].quad.rgba[3], 0) << "a waiting slot is hidden";
  EXPECT_EQ(s[0].phase, 1.0f);
  // F = (4 - 1) x 0.125 = 0.375, alpha trunc(0.375 x 128) = 48.
  EXPECT_EQ(s[1].quad.rgba[3], 48);
  // The alpha and zoom above use the phase before the step, 1.0; the step of 0.25 is added
  // afterwards.
  EXPECT_EQ(s[1].phase, 1.25f);
  EXPECT_EQ(s[1].quad.zoom, qzpc_ee_add(1.0f, func_0052e878(1.0f) * 0.5f));
  // Past the limit (3.0) the slot is placed anew at the start phase (0.5) before it pulses.
  s[1].phase = 3.5f;
  effBlurFilterTickSlotsB(kParams + 192, s);
  // The new start phase of 0.5 already gets its step within the same call: 0.5 + 0.25. The alpha
  // again uses the phase before the step, (5 - 0.5) * 0.125 = 0.5625, and 0.5625 * 128 = 72.
  EXPECT_EQ(s[1].phase, 0.75f);
  EXPECT_EQ(s[1].quad.rgba[3], uint8_t(qzpc_ee_ftoi(float((5.0 - 0.5) * 0.125) * 128.0f))) << "tick B's constant";
}

TEST_F(EffBlur, GrowingSlotsWaitGrowFadeAndRestart) {
  EffBlurTick t{};
  // For the growing slots this word is the step per frame as float bits, not a whole number of
  // frames, and the slot's delay field holds its progress in the same form.
  t.count = 2, t.delayOrStep = std::bit_cast<uint32_t>(0.25f), t.color = 0x80FFFFFFu, t.size = 10;
  t.f216 = 0.0f, t.f220 = 0.5f, t.f224 = 100.7f, t.f228 = 50.2f, t.word = 9, t.angle = 0.125f;
  std::memcpy(qz_g2h(kParams + 192), &t, sizeof t);
  EffRandomQuadSlot s[2]{};
  s[0].delay = std::bit_cast<int32_t>(0.5f);
  s[1].delay = std::bit_cast<int32_t>(-0.25f);
  effBlurFilterAdvanceSlots(kParams + 192, s);
  EXPECT_EQ(s[0].quad.rgba[3], 64) << "(1 - 0.5) x 128";
  // The centre 100.7 loses its fraction and becomes 100. The left edge at 95 is 5 away from it,
  // and the lower edge at 55 is 5 from the truncated 50.
  EXPECT_EQ(s[0].quad.cx, 100.0f);
  EXPECT_EQ(s[0].quad.x0, 95.0f);
  EXPECT_EQ(s[0].quad.y1, 55.0f);
  EXPECT_EQ(std::bit_cast<float>(s[0].delay), 0.75f);
  // The step from -0.25 reaches 0 exactly, but the slot stays hidden for this call because it was
  // still below 0 when the call began.
  EXPECT_EQ(std::bit_cast<float>(s[1].delay), 0.0f) << "a waiting slot only moves on";
  EXPECT_EQ(s[1].quad.rgba[3], 0);
  s[0].delay = std::bit_cast<int32_t>(1.0f);
  // Progress 1.0 plus the step of 0.25 passes 1.0, so it returns to 0 and is not carried over as
  // 0.25. The restart also fills in the word and the angle from the tick record.
  effBlurFilterAdvanceSlots(kParams + 192, s);
  EXPECT_EQ(std::bit_cast<float>(s[0].delay), 0.0f) << "past 1.0 the slot starts again";
  EXPECT_EQ(s[0].phase, 0.0f);
  EXPECT_EQ(s[0].quad.unread, 9u);
  EXPECT_EQ(s[0].quad.angle, 0.125f);
}

TEST_F(EffBlur, SlotSetsDrawTheirShownSlotsOnlyWithATextureAndThroughTheLayer) {
  EffBlurTick t{};
  t.count = 3, t.delayOrStep = 0, t.step200 = 0.25f, t.size = 20;
  put_f32(kEffBlurPhaseLimit, 100.0f);
  const GuestAddress a = create(4, 3, tmx(), 1, &t);
  // A delay of 5 is still running after one advance, so this slot stays hidden while slots 0 and 2
  // are shown.
  slots(a)[1].delay = 5;  // waits
  eff_kind_advance(4, a);
  eff_kind_queue(4, a);
  ASSERT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterCopied, 5, kSlot)), a);
  // The order table is filled with each slot's own index, so the layer draw reaches kSlot among
  // the others.
  for (uint8_t i = 0; i < kEffQueueSlotCount; ++i) *static_cast<uint8_t*>(qz_g2h(kEffQueueSlotOrder + i)) = i;
  indexed().clear();
  mdlEffectDrawLayer(5);
  EXPECT_EQ(indexed().size(), 4u) << "two shown slots, two passes each";
  // Drawing the layer also empties its queue, so an instance has to be queued again for the next
  // frame.
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterCopied, 5, kSlot)), 0u);
  // Without a texture the set draws nothing.
  const GuestAddress b = create(4, 3, 0, 0, &t);
  eff_kind_advance(4, b);
  indexed().clear();
  effBlurFilterCopiedDispatch(b);
  EXPECT_TRUE(indexed().empty());
  eff_kind_free(4, a);
  eff_kind_free(4, b);
}

}  // namespace blur_test
