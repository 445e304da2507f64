// Model update and draw through the recording stand-ins: readiness, alpha 0 and 255, the hidden
// flag, the effect-list colour product, npc material animation, attached models on the parent's
// matrices and speed, interpolated updates, and the effect layer drawn at once.
#include <algorithm>
#include <cstring>

#include "Graphics/Model/mdl_mat_anim.h"
#include "chunk_builder.h"
#include "draw_fixture.h"

namespace mdltest {
namespace {

bool has(const std::string& what) { return std::find(seen().calls.begin(), seen().calls.end(), what) != seen().calls.end(); }

TEST_F(Drawing, AModelThatIsNotReadyIsNeitherUpdatedNorDrawn) {
  const GuestAddress model = ready_model();
  MdlModel* m = mdl_at(model);
  m->flags &= static_cast<uint16_t>(~kMdlFlagReady);
  // This position differs from the one in the clump's frame, so an update that got past the ready
  // check would change the bytes compared below.
  m->matrix.pos = {1, 2, 3};
  const SgMatrix before = F(qz_guest_ptr<SgpClump>(m->clump)->frame).modelling;
  mdlUpdate(m);
  mdlDraw(m);
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(std::memcmp(&before, &F(qz_guest_ptr<SgpClump>(m->clump)->frame).modelling, sizeof before), 0);
  m->flags |= kMdlFlagReady;
  mdlDraw(m);
  // mdlUpdate is not called again after the flag returns, so y = 2 comes from the update that
  // mdlDraw runs by itself.
  EXPECT_EQ(F(qz_guest_ptr<SgpClump>(m->clump)->frame).modelling.pos.y, 2.0f);
  EXPECT_TRUE(has("visible"));
}

// Alpha 0 is not an early return at the top of mdlDraw: the update part still looks up the effect
// list's helper and turns the shadow, and just the drawing is left out. The exact comparison of
// the log fails on even one render state set for the model, the weapon or the shadow.
TEST_F(Drawing, AlphaZeroDrawsNothingOfTheModelItsEffectsAttachmentsOrShadow) {
  light(true, {0, -1, 0});
  const GuestAddress model = ready_model(), weapon = ready_model(kMdlTypeWeapon);
  MdlModel* m = mdl_at(model);
  m->effects = effect_list();
  // Layer 8 is drawn at once instead of being queued, so this setting makes the test cover that
  // path under alpha 0 too.
  m->effect_layer = 8;
  m->flags |= kMdlFlagShadow;
  m->shadow.flags = kMdlShadowDirectional;  // the directional light, followed directly
  attach(model, 0, weapon);
  m->colour[3] = 0;
  mdlDraw(m);
  // (The update still poses the effect list, asking for its helper.)
  EXPECT_EQ(seen().calls, std::vector<std::string>{"helper frame 0"});
  // The shadow still took the light's orientation: the quaternion of a straight-down light.
  float q[4];
  std::memcpy(q, m->shadow.q, 16);
  EXPECT_NE(q[0], 0.0f);
}

TEST_F(Drawing, RenderStatesFollowTheFlagsAndSpecialTransparencyNeedsAlphaBelow255) {
  struct Case {
    uint16_t flags;
    uint8_t alpha;
    std::vector<std::string> calls;
  };
  // The flag alone changes nothing: at alpha 255 the first case has the ordinary states and one
  // draw. At alpha 128 the model is drawn twice. For the first pass state 14 is read, set to 0 and
  // put back to 1 after the draw; the second pass runs with state 8 at 0. The middle case lacks
  // the default flags, which turns states 6, 8 and 14 to 0 and state 20 from 2 to 3.
  const Case cases[] = {
      {kMdlDefaultFlags | kMdlFlagSpecialTransparency, 255,
       {"state 6=1", "state 8=1", "state 14=1", "state 20=2", "gs 2=0x44", "gs 3=0x717FB", "visible"}},
      {kMdlFlagCullFront, 255, {"state 6=0", "state 8=0", "state 14=0", "state 20=3", "gs 2=0x44", "gs 3=0x717FB", "visible"}},
      {kMdlDefaultFlags | kMdlFlagSpecialTransparency, 128,
       {"state 6=1", "state 8=1", "state 14=1", "state 20=2", "gs 2=0x64", "gs 3=0x7000F", "state 6=1", "get 14",
        "state 14=0", "visible", "state 14=1", "gs 2=0x44", "gs 3=0x717FB", "state 6=1", "state 8=0", "visible"}},
  };
  for (const Case& c : cases) {
    const GuestAddress model = ready_model();
    // The flags are replaced as a whole here, so the ready bit has to be added back or mdlDraw
    // would do nothing.
    mdl_at(model)->flags = static_cast<uint16_t>(c.flags | kMdlFlagReady);
    mdl_at(model)->colour[3] = c.alpha;
    seen().calls.clear();
    mdlDraw(mdl_at(model));
    EXPECT_EQ(seen().calls, c.calls) << c.flags << " " << int(c.alpha);
  }
  // With draw buckets: the three passes, z-both only with z test and z write together.
  const GuestAddress model = ready_model();
  // A non-zero buckets address is what moves mdlDraw from direct drawing to the buckets; the
  // "visible" entry of a direct draw must then be missing.
  mdl_at(model)->buckets = gblock(32);
  std::memset(qz_g2h(mdl_at(model)->buckets), 0, 32);
  for (uint16_t f : {uint16_t(kMdlFlagZTest | kMdlFlagZWrite), uint16_t(kMdlFlagZTest)}) {
    mdl_at(model)->flags = static_cast<uint16_t>(f | kMdlFlagReady);
    seen().calls.clear();
    mdlDraw(mdl_at(model));
    const std::string z = f == (kMdlFlagZTest | kMdlFlagZWrite) ? "z1" : "z0";
    EXPECT_TRUE(has("bucket 0 " + z) && has("bucket 1 " + z) && has("bucket 2 " + z)) << f;
    EXPECT_FALSE(has("visible"));
  }
}

TEST_F(Drawing, TheEffectListColourIsTheChannelProductOverTwoHundredFiftyFive) {
  struct Case {
    uint8_t model[4], effect[4];
    std::string colour;
    bool queued;
  };
  // Each product is channel * channel / 255, as in 255 * 64 / 255 = 64 for green in the second
  // case. One factor of each pair is 255, so the results are exact and no case depends on
  // rounding.
  const Case cases[] = {
      {{128, 255, 0, 255}, {255, 255, 255, 255}, "tree colour 128,255,0,255", true},
      {{255, 255, 255, 128}, {128, 64, 255, 255}, "tree colour 128,64,255,128", true},
      {{200, 100, 50, 255}, {255, 255, 255, 0}, "tree colour 200,100,50,0", false},  // alpha 0: colour, no queue
  };
  for (const Case& c : cases) {
    const GuestAddress model = ready_model();
    MdlModel* m = mdl_at(model);
    m->effects = effect_list();
    std::memcpy(m->colour, c.model, 4);
    std::memcpy(m->effect_colour, c.effect, 4);
    seen().calls.clear();
    mdlDraw(m);
    EXPECT_TRUE(has(c.colour)) << c.colour;
    // The test leaves effect_layer as ready_model set it, and the list is then queued on layer 2.
    EXPECT_EQ(has("tree draw 2"), c.queued) << c.colour;
    EXPECT_FALSE(has("layer 8 drawn"));
  }
  // Flag 0x0080 only queues (no colour); layer 8 is drawn at once after the extras.
  const GuestAddress model = ready_model();
  MdlModel* m = mdl_at(model);
  m->effects = effect_list();
  m->flags |= kMdlFlagKeepColours;
  m->effect_layer = 8;
  seen().calls.clear();
  mdlDraw(m);
  EXPECT_EQ(count("tree draw 8"), 1u);
  // rfind with position 0 can match at the start of the string alone, so this counts the entries
  // that begin with "tree colour".
  EXPECT_EQ(std::count_if(seen().calls.begin(), seen().calls.end(),
                          [](const std::string& s) { return s.rfind("tree colour", 0) == 0; }),
            0);
  EXPECT_EQ(seen().calls.back(), "layer 8 drawn");
  // An attached model whose materials have no stored alpha leaves its list alone.
  const GuestAddress bare = ready_model(kMdlTypeWeapon, 0x00FFFFFFu);
  // The second argument of ready_model above is the stored material colour; 0x00FFFFFF has 0 in
  // its top byte, the alpha.
  mdl_at(bare)->effects = effect_list();
  mdl_at(bare)->flags |= kMdlFlagAttached;
  seen().calls.clear();
  mdlDraw(mdl_at(bare));
  EXPECT_TRUE(has("visible"));
  EXPECT_FALSE(has("tree draw 2"));
}

// The name in the payload has to match the material name "skin" given to ready_model in the next
// test, because the reader ties the animation to a material of the clump by that name.
std::vector<uint8_t> transparency_payload() {
  ChunkBuilder b;
  b.u32(2).f32(10.0f).u32(8).u32(4).u32(0);
  b.bytes({'s', 'k', 'i', 'n'});
  for (float k : {0.0f, 0.25f, 10.0f, 0.5f}) b.f32(k);
  return b.build();
}

TEST_F(Drawing, MaterialAnimationRunsFromTheDrawExceptForNpcsHiddenOrAttachedModels) {
  struct Case {
    uint16_t type, flags;
    bool runs;
  };
  const Case cases[] = {{kMdlTypeEnemy, 0, true},
                        {kMdlTypeNpc, 0, false},
                        {kMdlTypeEnemy, kMdlFlagHidden, false},
                        {kMdlTypeEnemy, kMdlFlagAttached, false}};
  for (const Case& c : cases) {
    // ready_model fills this with the guest address of the named material, which is later compared
    // with the addresses in stored_writes.
    GuestAddress skin = 0;
    const GuestAddress model = ready_model(c.type, 0xFF102030u, &skin, {"skin"});
    MdlModel* m = mdl_at(model);
    const GuestAddress list = mdlMatAnimListCreate();
    const std::vector<uint8_t> bytes = transparency_payload();
    SgStream* s = read_stream(bytes);
    ASSERT_EQ(mdlMatAnimReadChunk(s, list, kMdlMatAnimChunk, m->clump, static_cast<uint32_t>(bytes.size())), 1);
    qzsg_SgStreamClose(s, nullptr);
    m->mat_anim_table = gblock(8);  // present; slot 0 plays no id, so the track player stays out
    m->mat_anim_list = list;
    m->flags = static_cast<uint16_t>(m->flags | c.flags);
    // Clearing after the setup makes sure that a write found below was made by mdlDraw.
    seen().stored_writes.clear();
    mdlDraw(m);
    // The pivot application writes the named material's stored colour.
    const bool wrote = std::any_of(seen().stored_writes.begin(), seen().stored_writes.end(),
                                   [&](const auto& w) { return w.first == skin; });
    EXPECT_EQ(wrote, c.runs) << c.type << " " << c.flags;
  }
}

TEST_F(Drawing, HiddenModelsDrawNoShadowAndAShadowFollowsTheModel) {
  light(true, {0, -1, 0});
  const GuestAddress model = ready_model();
  MdlModel* m = mdl_at(model);
  // Hiding wins over the shadow flag: with both set the log stays empty, so neither the model nor
  // its shadow reaches the renderer.
  m->flags |= kMdlFlagShadow | kMdlFlagHidden;
  m->shadow.flags = kMdlShadowDirectional;
  mdlDraw(m);
  EXPECT_TRUE(seen().calls.empty());
  m->flags &= static_cast<uint16_t>(~kMdlFlagHidden);
  mdlDraw(m);
  // The model, then its shadow with z write off, then the restore.
  ASSERT_EQ(count("visible"), 2u);
  // This gs 3 value is not among those expected for the model's own passes (0x717FB and 0x7000F),
  // so it marks the shadow pass.
  EXPECT_TRUE(has("gs 3=0x7C01B"));
  EXPECT_EQ(seen().calls.back(), "state 8=1");
}

TEST_F(Drawing, AttachedModelsTakeTheParentsMatricesAndSlotZeroSpeedOnEveryUpdate) {
  const GuestAddress parent = ready_model(kMdlTypePlayer), sword = ready_model(kMdlTypeWeapon),
                     shield = ready_model(kMdlTypeWeapon);
  MdlModel* p = mdl_at(parent);
  // The two positions use different axes so that their sum can be told apart: (3, 0, 4) and (0, 1,
  // 0) give a parent frame at (3, 1, 4), which is where the x, y and z checks below come from.
  p->matrix.pos = {3, 0, 4};
  p->base.pos = {0, 1, 0};
  const GuestAddress hand = frame();
  const SgV3d at{7, 8, 9};
  qzsg_SgFrameTranslate(&F(hand), &at, 0);
  helper_frames()[5001] = hand;
  attach(parent, 0, sword);
  attach(parent, 3, shield, 5001);
  // Two rounds with different speeds prove that the speed is passed on at each update; a copy made
  // once when attaching would fail the second round.
  for (float speed : {0.5f, 2.0f}) {
    p->slots[0].speed = speed;
    mdlUpdate(p);
    const MdlModel* s = mdl_at(sword);
    EXPECT_EQ(std::memcmp(&s->matrix, &p->matrix, sizeof(SgMatrix)), 0);
    EXPECT_EQ(std::memcmp(&s->base, &p->base, sizeof(SgMatrix)), 0);
    EXPECT_EQ(s->slots[0].speed, speed);
    float uv_speed;
    // The speed is read from byte offset 8 of the raw uv_slot bytes, and memcpy does that without
    // a misaligned or wrongly typed access.
    std::memcpy(&uv_speed, s->uv_slot + 8, 4);
    EXPECT_EQ(uv_speed, speed);
    // The parent's frame matrix is the attached models' parent matrix; the shield rides the helper.
    EXPECT_EQ(s->parent.pos.y, 1.0f);
    EXPECT_EQ(s->parent.pos.x, 3.0f);
    // The shield takes its matrix from the helper frame registered as 5001, placed at (7, 8, 9),
    // hence y = 8. The sword has no helper and takes the parent's own matrix.
    EXPECT_EQ(mdl_at(shield)->matrix.pos.y, 8.0f);
    EXPECT_EQ(F(qz_guest_ptr<SgpClump>(s->clump)->frame).modelling.pos.z, 4.0f);
  }
  EXPECT_TRUE(has("helper frame 5001"));
  // A weapon still loading is skipped by the update.
  mdl_at(sword)->flags &= static_cast<uint16_t>(~kMdlFlagReady);
  p->slots[0].speed = 3.0f;
  mdlUpdate(p);
  // The value is still the 2.0 of the second round, not the 3.0 the parent has now.
  EXPECT_EQ(mdl_at(sword)->slots[0].speed, 2.0f);
}

TEST_F(Drawing, AttachedModelsAreDrawnInTheParentsColourOnlyWhenTheyHaveAStoredAlpha) {
  const GuestAddress parent = ready_model(kMdlTypePlayer), coloured = ready_model(kMdlTypeWeapon),
                     bare = ready_model(kMdlTypeWeapon, 0x00FFFFFFu);
  MdlModel* p = mdl_at(parent);
  const uint8_t rgba[4] = {10, 20, 30, 200};
  std::memcpy(p->colour, rgba, 4);
  // The flag is set on the parent alone, so finding it on the attached model shows that it travels
  // together with the colour.
  p->flags |= kMdlFlagSpecialTransparency;
  attach(parent, 0, coloured);
  attach(parent, 1, bare);
  mdlDraw(p);
  EXPECT_EQ(std::memcmp(mdl_at(coloured)->colour, rgba, 4), 0);
  EXPECT_TRUE(mdl_at(coloured)->flags & kMdlFlagSpecialTransparency);
  // The model without a stored alpha keeps its own 255 instead of taking the parent's red of 10.
  EXPECT_EQ(mdl_at(bare)->colour[0], 255);
  EXPECT_FALSE(mdl_at(bare)->flags & kMdlFlagSpecialTransparency);
}

TEST_F(Drawing, InterpolatedUpdatesRecomputeMatricesButNotTickWork) {
  const GuestAddress model = ready_model();
  MdlModel* m = mdl_at(model);
  m->effects = effect_list();
  int scales = 0;
  // A lambda without captures is needed for the call table, so it reaches the local count through
  // a static pointer. The pointer is assigned apart from its declaration because a static
  // initialiser would run once, and a repeated test would keep the address of an old local.
  static int* counter;
  counter = &scales;
  mdl_calls().tree_scale = [](void*, float) { ++*counter; };
  // Zero ticks stand for an interpolated update: the frame must move to x = 6 while the effect
  // tree's scale is not touched. One tick then brings exactly one scale call.
  qz_dt_ticks = 0;
  m->matrix.pos.x = 6;
  mdlUpdate(m);
  EXPECT_EQ(scales, 0);
  EXPECT_EQ(F(qz_guest_ptr<SgpClump>(m->clump)->frame).modelling.pos.x, 6.0f);
  qz_dt_ticks = 1;
  mdlUpdate(m);
  EXPECT_EQ(scales, 1);
}

}  // namespace
}  // namespace mdltest
