// The scene light slots over a scene of real resource records, the light key defaults, the Bezier
// copy, the weighted pick, and the 2D helpers drawn through recording engine words.
#include "event_fixture.h"

#include <bit>
#include <cmath>

#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"

using namespace event_test;

namespace {

// Finds a model's own light data inside its record. The resource type sits above the low 10 bits
// of resID, and character models keep the data at a different offset from NPC models. Any type
// other than kResModelChar is read at the NPC offset, so pass model records only. The result
// points into the record itself, so a write through it changes the scene.
SceneOwnLights* own(SceneRes* r) {
  const uint32_t at = (r->resID >> 10) == kResModelChar ? kSceneOwnLightsChar : kSceneOwnLightsNpc;
  return reinterpret_cast<SceneOwnLights*>(reinterpret_cast<uint8_t*>(r) + at);
}
// The counterpart of own() for field resources. The type is not checked, so the caller has to pass
// a record that really holds a light set at this offset.
SceneLightSet* set_of(SceneRes* r) {
  return reinterpret_cast<SceneLightSet*>(reinterpret_cast<uint8_t*>(r) + kSceneLightSetOffset);
}
// Slot values: directional (d, d, d), direction (a0, a1), ambient (m, m, m).
void set_slot(int slot, int mode, GuestAddress target, float d, float m, float a0 = 0.0f, float a1 = 0.0f) {
  // One number fills all three colour channels, so a test can tell from a single channel which
  // slot a light came from. The last two of the four angles stay zero.
  const float dir[3] = {d, d, d}, angles[4] = {a0, a1, 0, 0}, amb[3] = {m, m, m};
  sceneLightSlotSet(slot, mode, target, dir, angles, amb);
}

// Every test here starts with a resource manager and one NPC light record in the scene. The
// manager is set up first because make_res creates its records in it.
class LightTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    with_resource_manager();
    npcLight_ = make_res(kResLightNpc, 0);
  }
  SceneRes* npcLight_ = nullptr;
};

TEST_F(LightTest, ResetAndSetWriteTheSlotWords) {
  set_slot(1, kLightSlotTarget, 0x1234, 0.5f, 0.25f, 10.0f, 20.0f);
  set_slot(2, kLightSlotAll, 0x1234, 0.5f, 0.25f);
  set_slot(3, kLightSlotAll, 0, 9.0f, 9.0f);  // no such slot
  set_slot(-1, kLightSlotAll, 0, 9.0f, 9.0f);
  const SceneLightSlot& s = gSceneLightSlots[1];
  // Compared with the bare number and not with kLightSlotTarget, so renumbering the constant would
  // show up here.
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(s.target, 0x1234u);
  EXPECT_EQ(s.directional[2], 0.5f);
  EXPECT_EQ(s.direction[0], 10.0f);
  EXPECT_EQ(s.direction[1], 20.0f);
  EXPECT_EQ(s.ambient[0], 0.25f);
  EXPECT_EQ(s.ambientAlpha, 1.0f);
  EXPECT_EQ(s.word14, 7.0f);  // kept from the reset
  EXPECT_EQ(gSceneLightSlots[2].target, 0u);  // a target only in mode 3
  sceneLightSlotsReset();
  // Reads the slot as sixteen 32-bit words, which pins the memory layout as well as the values:
  // the directional grey in words 2 to 4, the ambient grey in words 10 to 12 and 7.0 in word 14.
  // Comparing bits also tells 0.0 from -0.0.
  const uint32_t* w = reinterpret_cast<const uint32_t*>(&gSceneLightSlots[1]);
  const float grey7 = 0.7f, grey2 = 0.2f, seven = 7.0f;
  const uint32_t want[16] = {0, 0, std::bit_cast<uint32_t>(grey7), std::bit_cast<uint32_t>(grey7),
                             std::bit_cast<uint32_t>(grey7), 0, 0, 0, 0, 0, std::bit_cast<uint32_t>(grey2),
                             std::bit_cast<uint32_t>(grey2), std::bit_cast<uint32_t>(grey2), 0,
                             std::bit_cast<uint32_t>(seven), 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(w[i], want[i]) << "word " << i;
}

TEST_F(LightTest, ModelsTakeTheFirstModelSlotFieldResourcesTheAllSlotAndATargetItsOwn) {
  SceneRes* hero = make_res(kResModelChar, 0);
  SceneRes* npc = make_res(kResModelNpc, 1);
  SceneRes* npc2 = make_res(kResModelNpc, 2);
  SceneRes* field = make_res(kResFld, 0);
  // Each slot has its own values, so a result names its source. Models match slots 0, 1 and 2 and
  // take slot 0, the first model slot. The field resource passes over the model slot 0 and takes
  // the all slot 1.
  set_slot(0, kLightSlotModels, 0, 0.1f, 0.01f);
  set_slot(1, kLightSlotAll, 0, 0.2f, 0.02f);
  set_slot(2, kLightSlotModels, 0, 0.3f, 0.03f);
  evtApplySceneLightSlots(work_);
  EXPECT_EQ(own(hero)->directional[0], 0.1f);
  EXPECT_EQ(own(hero)->ambient[1], 0.01f);
  EXPECT_EQ(own(npc)->directional[2], 0.1f);
  EXPECT_EQ(set_of(field)->first[0], 0.2f);
  EXPECT_EQ(set_of(field)->ambient[0], 0.02f);
  // The fourth ambient float ends at zero although sceneLightSlotSet puts 1.0 in the slot's
  // ambientAlpha, so the slot's alpha does not reach the model.
  EXPECT_EQ(own(hero)->ambient[3], 0.0f);
  // An NPC lit by a model slot also sets the scene's shared NPC light, with its custom light off.
  EXPECT_EQ(Q_Scene_GetNpcDirLightColor()[0], 0.1f);
  EXPECT_EQ(npc->flags & kSceneResCustomLight, 0u);
  // A target slot wins for its target only, which then uses its own light.
  set_slot(2, kLightSlotTarget, qz_h2g(npc2), 0.3f, 0.03f);
  // With slot 0 off, an all slot (1) and a target slot (2) remain.
  set_slot(0, kLightSlotOff, 0, 0.0f, 0.0f);
  // A marker value. If lighting the target also wrote the shared NPC light, 0.9 would turn into
  // 0.3.
  Q_Scene_GetNpcDirLightColor()[0] = 0.9f;
  // Cleared so that the custom light bit checked below can come only from the next call.
  npc2->flags = 0;
  evtApplyLightSlotToResource(work_, npc2, nullptr);
  EXPECT_EQ(own(npc2)->directional[0], 0.3f);
  EXPECT_NE(npc2->flags & kSceneResCustomLight, 0u);
  EXPECT_EQ(Q_Scene_GetNpcDirLightColor()[0], 0.9f);
  evtApplySceneLightSlots(work_);
  EXPECT_EQ(own(hero)->directional[0], 0.2f);  // no model slot left: the all slot
  // The target slot 2 beats the all slot 1 although it has the higher number: a matching target
  // goes before slot order.
  EXPECT_EQ(own(npc2)->directional[0], 0.3f);
}

// The limit counts NPC models, character models and field resources together: 30 + 19 + 1 = 50 are
// still lit. The fixture's NPC light record is not part of the count, or this first pass would
// already be over the limit.
TEST_F(LightTest, MoreThanFiftyModelsAndFieldResourcesTakeNoSlot) {
  for (uint32_t i = 0; i < 30; ++i) make_res(kResModelNpc, i);
  for (uint32_t i = 0; i < 19; ++i) make_res(kResModelChar, i);
  SceneRes* field = make_res(kResFld, 0);
  set_slot(0, kLightSlotAll, 0, 0.4f, 0.04f);
  evtApplySceneLightSlots(work_);  // 50: lit
  EXPECT_EQ(set_of(field)->first[0], 0.4f);
  make_res(kResModelChar, 19);
  // The slot value changes along with the count, so a pass that still applied the slot would show
  // 0.6. The field keeps 0.4 from the earlier pass, which means that going over the limit leaves
  // old light values in place and does not clear them.
  set_slot(0, kLightSlotAll, 0, 0.6f, 0.06f);
  evtApplySceneLightSlots(work_);  // 51: none
  EXPECT_EQ(set_of(field)->first[0], 0.4f);
}

// Angle zero is -180 and angle one is -45. The two turns do not commute, so swapping their order
// would give other axes than the field's default light has.
TEST_F(LightTest, TheSlotsLightMatrixTurnsByAngleOneThenAngleZeroAsTheFieldsDefaultLight) {
  SceneRes* hero = make_res(kResModelChar, 0);
  set_slot(0, kLightSlotAll, 0, 0.5f, 0.5f, -180.0f, -45.0f);
  evtApplySceneLightSlots(work_);
  SgMatrix want;
  Q_Scene_BuildDefaultLightMatrix(&want);
  const SgMatrix& got = own(hero)->directionalMatrix;
  // Only the three axes are compared, not the position. The comparison is by bits, so the slot
  // path has to arrive at the same rounding as Q_Scene_BuildDefaultLightMatrix and not just at a
  // close value.
  for (const auto& [g, w] : {std::pair{got.right, want.right}, {got.up, want.up}, {got.at, want.at}})
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(g[i]), std::bit_cast<uint32_t>(w[i]));
}

TEST_F(LightTest, WithoutASlotTheSnapshotIsRestoredAndForAnNpcTheSharedLightFromTheWork) {
  SceneRes* hero = make_res(kResModelChar, 0);
  SceneRes* npc = make_res(kResModelNpc, 3);
  // The snapshot: full copies of the two records taken earlier, with other light values.
  std::vector<GuestAddress> copies;
  for (SceneRes* r : {hero, npc}) {
    // The record size depends on the resource type, so it is looked up for each record before the
    // whole record is copied.
    const uint32_t size = resrcMngRecordSize(r->resID >> 10);
    auto* copy = static_cast<uint8_t*>(evtAllocPooled(size, kEvtPoolEditor));
    std::memcpy(copy, r, size);
    // own() works on the copy too, because the copied resID still tells which offset to use.
    own(reinterpret_cast<SceneRes*>(copy))->ambient[0] = 0.33f;
    own(reinterpret_cast<SceneRes*>(copy))->directionalMatrix.pos.x = 5.0f;
    copies.push_back(qz_h2g(copy));
  }
  // The snapshot is an array of guest addresses that point to the copies, not the copies in a row.
  // Two 32-bit addresses take 8 bytes.
  auto* array = static_cast<GuestAddress*>(evtAllocPooled(8, kEvtPoolEditor));
  array[0] = copies[0];
  array[1] = copies[1];
  work_->snapshot = qz_h2g(array);
  work_->snapshotCount = 2;
  // The shared NPC light is restored from the work's own npcLight and not from the record copies.
  // The live value is set to 0.1 so that the change to 0.77 can be seen.
  work_->npcLight.directional[1] = 0.77f;
  Q_Scene_GetNpcDirLightColor()[1] = 0.1f;
  // Moves the live value away from the snapshot's 0.33, otherwise a restore that did nothing for
  // the hero could go unnoticed.
  own(hero)->ambient[0] = 0.9f;
  evtApplySceneLightSlots(work_);  // every slot is off after the reset
  EXPECT_EQ(own(hero)->ambient[0], 0.33f);
  EXPECT_EQ(own(npc)->ambient[0], 0.33f);
  EXPECT_EQ(own(npc)->directionalMatrix.pos.x, 5.0f);
  EXPECT_EQ(Q_Scene_GetNpcDirLightColor()[1], 0.77f);
  // Without a snapshot nothing changes.
  own(hero)->ambient[0] = 0.9f;
  // The array address stays set. A count of zero alone is enough to turn the restore off.
  work_->snapshotCount = 0;
  evtApplySceneLightSlots(work_);
  EXPECT_EQ(own(hero)->ambient[0], 0.9f);
}

// FUN_0038c540 works out a light block and two floats for a frame from the keys around it. The
// kind of interpolation is the index of the earlier key, and the keys lie at frames 10 and 50
// here.
TEST_F(EventTest, ALightKeyBetweenKeysInterpolatesAndAfterTheLastCopies) {
  EvtNode* node = evtNodeCreate(10, work_);
  work_->startFrame = 0;
  work_->endFrame = 100;
  EvtChild* first = evtNodeCreateChild(node, 10, work_);
  EvtChild* last = evtNodeCreateChild(node, 50, work_);
  const float a = 3.0f, b = 9.0f;
  // The first of the two floats sits at byte 8 of the key's body. memcpy is used because the body
  // is raw bytes.
  std::memcpy(first->body + 8, &a, 4);
  std::memcpy(last->body + 8, &b, 4);
  // The key already has a light block: evtNodeCreateChild attached one for this node kind, so the
  // test only fills it in.
  qz_guest_ptr<EvtLightBlock>(first->extraBlock)->ambient[0] = 0.125f;
  EvtLightBlock block;
  float fa = 0, fb = 0;
  // Interpolation kind 0: the previous key's block and floats.
  FUN_0038c540(work_, node, 30, &block, &fa, &fb);
  EXPECT_EQ(block.ambient[0], 0.125f);
  EXPECT_EQ(fa, 3.0f);
  EXPECT_TRUE(seen().calls.empty());
  // Another kind between two keys: t = (30 - 10) / (50 - 10).
  first->index = 2;
  FUN_0038c540(work_, node, 30, &block, &fa, &fb);
  // t = 20 / 40 = 0.5. The block goes to the recorded lerp with kind 2 and t, while the float is
  // worked out directly: 3 + (9 - 3) * 0.5 = 6.
  EXPECT_EQ(seen().calls, std::vector<std::string>{"lerp block 2 0.500000"});
  EXPECT_EQ(fa, 6.0f);
  // After the last key: its block as it is.
  qz_guest_ptr<EvtLightBlock>(last->extraBlock)->ambient[0] = 0.375f;
  // Frame 60 lies past the last key at 50, so nothing is left to interpolate towards.
  FUN_0038c540(work_, node, 60, &block, &fa, &fb);
  EXPECT_EQ(block.ambient[0], 0.375f);
  EXPECT_EQ(fa, 9.0f);
}

// The event's start and end frames come from the scene file: differences across the whole
// 32-bit range wrap (as the console computes them) and the key's outcome stays the defined one.
TEST_F(EventTest, ALightKeyWithExtremeEventFramesKeepsItsDefinedOutcome) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    int32_t start, end, frame;
  };
  // Each case overflows a signed 32-bit difference. kMax - kMin wraps to -1, and kMin - kMax wraps
  // to 1. 2130706669 + 303234048 = 2433940717 wraps to -1861026579. In the last case the event is
  // one frame long, but 65535 - kMin is out of range. Signed overflow is undefined in C++, so the
  // wrap has to be computed on unsigned values.
  const Case cases[] = {{kMin, kMax, 0}, {-303234048, 2130706669, 1}, {kMax, kMin, 0}, {kMin, kMin + 1, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.frame);
    // A fresh node for each case, so that the keys of the case before do not count.
    EvtNode* node = evtNodeCreate(10, work_);
    work_->startFrame = c.start;
    work_->endFrame = c.end;
    EvtLightBlock block;
    std::memset(&block, 0xEE, sizeof block);
    // Both floats start at a value that is neither of the expected ones, so the 7 and the 0 below
    // must have been written by the call.
    float fa = 1.0f, fb = 1.0f;
    // No key: the reset block and floats.
    FUN_0038c540(work_, node, c.frame, &block, &fa, &fb);
    EXPECT_EQ(fa, 7.0f);
    EXPECT_EQ(fb, 0.0f);
    // One key before the frame, of an interpolating kind, none after it: its block as it is.
    EvtChild* key = evtNodeCreateChild(node, 0, work_);
    ASSERT_NE(key, nullptr);
    // Kind 2 would interpolate, but without a later key there is no partner, so no lerp may be
    // recorded. In two of the cases the frame is 0, the key's own frame, and the key counts as
    // reached there.
    key->index = 2;
    const float a = 3.0f;
    std::memcpy(key->body + 8, &a, 4);
    qz_guest_ptr<EvtLightBlock>(key->extraBlock)->ambient[0] = 0.375f;
    FUN_0038c540(work_, node, c.frame, &block, &fa, &fb);
    EXPECT_EQ(block.ambient[0], 0.375f);
    EXPECT_EQ(fa, 3.0f);
    EXPECT_TRUE(seen().calls.empty());
    // A second key at frame 40 and the frame at 10: interpolated by the keys alone, t = 10 / 40,
    // whatever the event's frames.
    EvtChild* after = evtNodeCreateChild(node, 40, work_);
    ASSERT_NE(after, nullptr);
    const float b = 5.0f;
    std::memcpy(after->body + 8, &b, 4);
    FUN_0038c540(work_, node, 10, &block, &fa, &fb);
    EXPECT_EQ(seen().calls, std::vector<std::string>{"lerp block 2 0.250000"});
    // 3 + (5 - 3) * 0.25 = 3.5.
    EXPECT_EQ(fa, 3.5f);
    // The next case again expects an empty call list before its second key, so this case's lerp
    // has to go.
    seen().calls.clear();
  }
}

// Neighbouring cubic segments share an end point, so n segments need 3n + 1 points: 7 for the two
// segments here.
TEST_F(EventTest, TheBezierCopyTakesThreeNPlusOnePointsForwardOrBackward) {
  EvtPathBlock path{};
  path.segments = 2;
  // Every coordinate holds its point's index, so a copied value tells which point it came from.
  // The 25 points are enough for eight segments, 3 * 8 + 1.
  for (int i = 0; i < 25; ++i) path.points[i][0] = path.points[i][1] = path.points[i][2] = float(i);
  // 304 bytes are a 4-byte head, whose first byte is the segment count, and 25 points of 12 bytes
  // each.
  uint8_t curve[304];
  std::memset(curve, 0xEE, sizeof curve);
  evtBezierPathToCurve(&path, curve, 0);
  EXPECT_EQ(curve[0], 2);
  const auto point = [&](int i, int c) {
    float v;
    std::memcpy(&v, curve + 4 + 12 * i + 4 * c, 4);
    return v;
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(point(i, 2), float(i));
  EXPECT_EQ(curve[4 + 12 * 7], 0xEE);  // nothing past point 6
  evtBezierPathToCurve(&path, curve, 1);
  // Backward starts from the last point in use, 6, and not from the block's last point, 24.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(point(i, 0), float(6 - i));
  // Another path type copies nothing; a count past the block's points is cut to them.
  std::memset(curve, 0xEE, sizeof curve);
  path.type = 1;
  evtBezierPathToCurve(&path, curve, 0);
  EXPECT_EQ(curve[0], 0xEE);
  path.type = 0;
  path.segments = 200;
  evtBezierPathToCurve(&path, curve, 1);
  // 200 segments are cut to 8, the most that 25 points can hold. The backward copy then starts at
  // point 24, so the cut has to come before the start point is worked out.
  EXPECT_EQ(curve[0], 8);
  EXPECT_EQ(point(0, 1), 24.0f);
}

// The weights become ranges one after another within a draw of 0 to 99: 30 gives 0 to 29 and 50
// gives 30 to 79. Draws from 80 up fall in no range and go to the largest weight, index 2.
TEST_F(EventTest, TheWeightedPickTakesTheRangeOfTheDrawOrElseTheLargestWeight) {
  const int32_t weights[] = {30, 0, 50, 0};
  struct Case {
    int32_t draw, index;
  } cases[] = {{0, 0}, {29, 0}, {30, 2}, {79, 2}, {80, 2}, {99, 2}};
  for (const Case& c : cases) {
    // Sets the number that the recorded random call hands out next.
    seen().draws = {c.draw};
    EXPECT_EQ(evtPickWeightedIndex(4, weights), c.index) << c.draw;
  }
  EXPECT_EQ(gEvtPickTable[0].high, 29);
  // An entry of weight zero gets a low bound of -1 and takes no room, so the next range starts
  // right after 29.
  EXPECT_EQ(gEvtPickTable[1].low, -1);
  EXPECT_EQ(gEvtPickTable[2].low, 30);
  EXPECT_EQ(gEvtPickTable[2].high, 79);
  // The ties add up to 80, so a draw of 95 falls back to the largest weight, and of the two equal
  // ones the first wins. With no positive weight at all the answer is index 0.
  const int32_t ties[] = {20, 30, 30}, none[] = {0, -5};
  seen().draws = {95};
  EXPECT_EQ(evtPickWeightedIndex(3, ties), 1);
  seen().draws = {10};
  EXPECT_EQ(evtPickWeightedIndex(2, none), 0);
  seen().calls.clear();
  EXPECT_EQ(evtPickWeightedIndex(0, weights), 0);
  EXPECT_EQ(seen().calls, std::vector<std::string>{"random 100"});  // a draw all the same
}

TEST_F(EventTest, LayerDepthsClampedSumsAndTextColours) {
  EXPECT_EQ(std::bit_cast<uint32_t>(evtMenuLayerDepth(3)), std::bit_cast<uint32_t>(70.0f));
  EXPECT_EQ(std::bit_cast<uint32_t>(evtMenuLayerDepth(0)), std::bit_cast<uint32_t>(100.0f));
  // The depth is 100 - 10 * layer, and a negative layer is not clamped: -2 gives 120.
  EXPECT_EQ(std::bit_cast<uint32_t>(evtMenuLayerDepth(-2)), std::bit_cast<uint32_t>(120.0f));
  EXPECT_EQ(evtClampAdd(5, 10, 0, 12), 12);
  EXPECT_EQ(evtClampAdd(5, -10, 0, 12), 0);
  EXPECT_EQ(evtClampAdd(5, 3, 0, 12), 8);
  const std::pair<int32_t, uint32_t> colours[] = {{0, 0xFFE6E6E6}, {1, 0xFFFF8080}, {2, 0},         {3, 0},
                                                  {4, 0xFFFF8080}, {5, 0xFFFF8080}, {6, 0xFF64F0F0}, {7, 0xFF808080},
                                                  {13, 0xFF808080}, {14, 0xFFC8C880}, {15, 0xFF808080}, {-1, 0xFF808080}};
  for (auto [index, colour] : colours) EXPECT_EQ(evt_menu_text_colour(index), colour) << index;
}

// ---- 2D drawing through recording engine words ----

constexpr GuestAddress kCamera = 0x1E05000;
constexpr GuestAddress kRecorders = 0x1E06000;
// What a draw call sent to the engine. States pile up in the order they were set, while type and
// vertices hold the last primitive only. A type of -1 means nothing was drawn yet.
struct Drawn {
  std::vector<std::pair<uint32_t, uint32_t>> states;
  int32_t type = -1;
  std::vector<SgIm2DVertex> vertices;
};
// The recorders are plain functions without access to a fixture, so they share this one static
// record. It outlives a test and has to be reset before each one.
Drawn& drawn() {
  static Drawn d;
  return d;
}
int record_state(uint32_t state, uint32_t value) {
  drawn().states.push_back({state, value});
  return 1;
}
int record_primitive(int32_t type, SgIm2DVertex* v, int32_t count) {
  drawn().type = type;
  // The vertices are copied, so the checks do not depend on how long the caller's array lives.
  drawn().vertices.assign(v, v + count);
  return 1;
}

class DrawTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    drawn() = Drawn{};
    qz_fn_register_sig(kRecorders, reinterpret_cast<const void*>(&record_state), "iii");
    qz_fn_register_sig(kRecorders + 0x10, reinterpret_cast<const void*>(&record_primitive), "iipi");
    // The engine calls through these guest words, so pointing them at the registered recorders
    // diverts every state change and primitive of the 2D helpers.
    qz_guest_write32(kwln::kSgRenderStateSetWord, kRecorders);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, kRecorders + 0x10);
    // These two give the expected vertex values: z is nearZ minus the depth, so depth 40 gives
    // 960, and recipZ is 1 / 0.5 = 2.
    const float nearZ = 1000.0f, nearClip = 0.5f;
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &nearZ, 4);
    std::memset(qz_g2h(kCamera), 0, 0x100);
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &nearClip, 4);
    qz_guest_write32(kwln::kMainCamera, kCamera);
  }
  void TearDown() override {
    // The words live in guest memory outside the fixture. They are cleared so that later code does
    // not find the recorders or this camera there.
    qz_guest_write32(kwln::kSgRenderStateSetWord, 0);
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    EventTest::TearDown();
  }
  static uint32_t console_state(int n) {
    uint32_t v = 0;
    SgpGsRenderStateGet(n, &v);
    return v;
  }
};

TEST_F(DrawTest, ARectangleIsSixWholePixelVerticesWithDepthAndBlendStates) {
  const float pos[2] = {10.7f, 20.2f}, size[2] = {30.5f, 5.9f};
  const uint8_t colour[4] = {255, 128, 0, 64};
  evtDrawRect2D(40.0f, pos, size, colour);
  EXPECT_EQ(drawn().type, 3);
  ASSERT_EQ(drawn().vertices.size(), 6u);
  // Edges are cut to whole pixels after adding the size: right is 10.7 + 30.5 = 41.2, so 41, and
  // bottom is 20.2 + 5.9 = 26.1, so 26. Cutting position and size first would give 40 and 25. The
  // two triangles share the top-right and bottom-left corners.
  const float want[6][2] = {{10, 20}, {41, 20}, {10, 26}, {10, 26}, {41, 20}, {41, 26}};
  for (int i = 0; i < 6; ++i) {
    const SgIm2DVertex& v = drawn().vertices[i];
    EXPECT_EQ(v.x, want[i][0]) << i;
    EXPECT_EQ(v.y, want[i][1]) << i;
    EXPECT_EQ(v.z, 960.0f);
    EXPECT_EQ(v.recipZ, 2.0f);
    EXPECT_EQ(v.r, 255.0f);
    EXPECT_EQ(v.g, 128.0f);
    EXPECT_EQ(v.a, 64.0f);
  }
  // The order of the states is checked as well. State 1 takes the raster, and zero means none.
  EXPECT_EQ(drawn().states, (std::vector<std::pair<uint32_t, uint32_t>>{
                                {1, 0}, {7, 2}, {12, 1}, {6, 1}, {8, 1}, {10, 5}, {11, 6}}));
  EXPECT_EQ(console_state(2), 0x44u);
  EXPECT_EQ(console_state(3) & 0xFFFF, 0x17FBu);
}

TEST_F(DrawTest, ATexturedQuadKeepsItsCornersAsGivenAndBindsTheTexturesRaster) {
  constexpr GuestAddress kTexture = 0x1E07000;
  qz_guest_write32(kTexture, 0x1E08000);  // the texture's raster
  const float corners[4][2] = {{0.5f, 1.25f}, {10.75f, 2}, {3, 9.5f}, {12, 11}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const uint8_t colour[4] = {9, 8, 7, 6};
  evtDrawTexturedQuad2D(corners, uv, kTexture, colour, 100.0f);
  ASSERT_EQ(drawn().vertices.size(), 6u);
  // Two triangles over the shared edge from corner 1 to corner 2. Unlike the plain rectangle, the
  // corners keep their fractions.
  const int order[6] = {0, 1, 2, 1, 2, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(drawn().vertices[i].x, corners[order[i]][0]) << i;
    EXPECT_EQ(drawn().vertices[i].y, corners[order[i]][1]) << i;
    EXPECT_EQ(drawn().vertices[i].u, uv[order[i]][0]) << i;
    EXPECT_EQ(drawn().vertices[i].z, 900.0f);
  }
  // The raster is read from the texture's first word. Binding the texture's own address,
  // 0x1E07000, would fail here.
  EXPECT_EQ(drawn().states.front(), (std::pair<uint32_t, uint32_t>{1, 0x1E08000}));
}

TEST_F(DrawTest, ALineKeepsTheDepthStatesAndBlendsBySourceColour) {
  const float from[2] = {1.9f, 2.5f}, to[2] = {100.2f, 50.0f};
  const uint8_t colour[4] = {1, 2, 3, 4};
  evtDrawLine2D(0.0f, from, to, colour);
  EXPECT_EQ(drawn().type, 1);
  ASSERT_EQ(drawn().vertices.size(), 2u);
  EXPECT_EQ(drawn().vertices[0].x, 1.0f);
  EXPECT_EQ(drawn().vertices[1].x, 100.0f);
  EXPECT_EQ(drawn().vertices[1].z, 1000.0f);
  // States 6 and 8, which the rectangle sets, are missing here, and state 10 gets 3 where the
  // rectangle gives it 5.
  EXPECT_EQ(drawn().states, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {7, 2}, {12, 1}, {10, 3}, {11, 6}}));
}

TEST_F(DrawTest, ATexturedRectangleTurnsAboutItsCentreAndBlendOneAddsTheSource) {
  const float pos[2] = {100, 100}, size[2] = {40, 20}, tl[2] = {0, 0}, br[2] = {1, 0.5f};
  const uint8_t colour[4] = {255, 255, 255, 255};
  evtDrawTexturedRect2D(pos, size, tl, br, 0, colour, 5.0f, 90.0f, 1);
  ASSERT_EQ(drawn().vertices.size(), 6u);
  // Corners top-left, top-right, bottom-left, bottom-right as drawn first: turned a quarter about
  // the centre (120, 110), top-left (-20, -10) lands at (130, 90).
  const SgIm2DVertex& topLeft = drawn().vertices[0];
  // The corner goes through a sine and a cosine, so its position is checked within a tolerance.
  EXPECT_NEAR(topLeft.x, 130.0f, 1e-4f);
  EXPECT_NEAR(topLeft.y, 90.0f, 1e-4f);
  EXPECT_EQ(topLeft.u, 0.0f);
  // The texture coordinates stay with their corners and do not turn: vertex 1 is still the top
  // right and vertex 5 the bottom right.
  EXPECT_EQ(drawn().vertices[1].u, 1.0f);
  EXPECT_EQ(drawn().vertices[5].v, 0.5f);
  EXPECT_EQ(console_state(2), 0x48u);
  // The blend functions are kept.
  for (auto [state, value] : drawn().states) EXPECT_TRUE(state != 10 && state != 11) << state;
  // Without a camera nothing is drawn.
  qz_guest_write32(kwln::kMainCamera, 0);
  // Clears the first drawing, so that an empty vertex list can only mean the second call drew
  // nothing.
  drawn() = Drawn{};
  evtDrawTexturedRect2D(pos, size, tl, br, 0, colour, 5.0f, 0.0f, 0);
  EXPECT_TRUE(drawn().vertices.empty());
}

}  // namespace
