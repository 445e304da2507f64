// The .anm maestro reader and the maestro time advance over whole files of the test writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "maestro_fixture.h"
#include "sg/2d/sgt2d.h"
#include "sgt2d_stream_builder.h"
#include "small_stack.h"

namespace anim2dtest {
namespace {

using t2dstream::Header;
using t2dstream::Piece;

// A root scene of `children` empty child scenes.
std::vector<uint8_t> scene_bytes(uint32_t children) {
  ChunkBuilder b;
  t2dstream::object(b, Header{kSgt2dScene});
  t2dstream::scene(b, children, std::vector<Piece>{});
  for (uint32_t i = 0; i < children; ++i) {
    t2dstream::object(b, Header{kSgt2dScene});
    t2dstream::scene(b, 0);
  }
  return b.build();
}

AnmAnimation anim(const std::vector<float>& times) {
  AnmAnimation a;
  for (float t : times) a.cue(t);
  return a;
}

// Node 0 over the scene with two cues; node 1 over child 1 of the scene, one button listed.
AnmMaestroFile valid_file() {
  AnmMaestroFile f;
  f.sceneFlag = 1;
  f.scene = scene_bytes(2);
  f.buttons = {AnmButton{7, 0, 0}};
  f.listStarts = {0};
  f.messages = {AnmMessage{1}, AnmMessage{0}};
  f.nodes = {AnmNode{{AnmFrameEntry{}, AnmFrameEntry{5, 6, {}, 0}}, -1, -1, anim({0.0f, 0.1f})},
             AnmNode{{AnmFrameEntry{-1, -1, {0}, -1}}, 0, 1, anim({0.0f})}};
  return f;
}

class MaestroRead : public Maestro {
 protected:
  void SetUp() override {
    Maestro::SetUp();
    const GuestAddress m = read(valid_file());  // warms the engine's free lists
    ASSERT_NE(m, 0u);
    FUN_004b4410(m);
  }
  GuestAddress read(const AnmMaestroFile& f) {
    const std::vector<uint8_t> bytes = f.build();
    void* b = arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(b, bytes.data(), bytes.size());
    const SgMemory mem{qz_h2g(b), uint32_t(bytes.size())};
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &mem));
    void* r = func_004b45b0(0, s);
    qzsg_SgStreamClose(s, nullptr);
    arena_free(b);
    return r ? qz_h2g(r) : 0;
  }
};

TEST_F(MaestroRead, NodeCountZeroLeavesNodesEmpty) {
  AnmMaestroFile f;
  const GuestAddress m = read(f);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(count(maestro_at(m)->nodes), 0);
  EXPECT_EQ(maestro_at(m)->header[3], 4u);
  EXPECT_EQ(maestro_at(m)->scene, 0u);
  FUN_004b4410(m);
}

TEST_F(MaestroRead, SceneAfterForeignChunkAndNodesReady) {
  AnmMaestroFile f = valid_file();
  ChunkBuilder foreign;
  foreign.chunk(0x1A2, std::vector<uint8_t>(8, 0x5A));
  f.beforeScene = foreign.build();
  const GuestAddress m = read(f);
  ASSERT_NE(m, 0u);
  const GuestAddress scene = maestro_at(m)->scene;
  ASSERT_NE(scene, 0u);
  EXPECT_EQ(FUN_004ae8f0(scene), 2);
  ASSERT_EQ(count(maestro_at(m)->nodes), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(node_of(m, i)->flags, kSgt2dNodeEntered);
  EXPECT_NE(FUN_004ae010(scene), 0u);                       // node 0 keeps the scene shown
  EXPECT_EQ(FUN_004ae010(FUN_004ae900(scene, 1)), 0u);      // node 1's object is hidden
  EXPECT_EQ(func_004b1a80(&node_of(m, 0)->anim), 0);        // cue 0 in force
  // A frame entry with no button indices keeps an empty list.
  const auto* t = qz_guest_ptr<Sgt2dFrameTable>(node_of(m, 0)->frameTable);
  const auto* e = static_cast<Sgt2dFrameEntry*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(t->entries), 1));
  EXPECT_EQ(e->extra0, 5);
  EXPECT_EQ(e->messageList, 0);
  ASSERT_NE(e->buttonIndices, 0u);
  EXPECT_EQ(count(e->buttonIndices), 0);
  FUN_004b4410(m);
}

// Every limit of a valid file broken in turn fails the read and gives every block back.
TEST_F(MaestroRead, BrokenLimitsFailTheReadWithoutLeaks) {
  const std::vector<std::pair<const char*, std::function<void(AnmMaestroFile&)>>> cases = {
      {"parent below -1", [](AnmMaestroFile& f) { f.nodes[1].parent = -2; }},
      {"parent not earlier", [](AnmMaestroFile& f) { f.nodes[1].parent = 1; }},
      {"child index past the children", [](AnmMaestroFile& f) { f.nodes[1].childIndex = 2; }},
      {"child index below -1", [](AnmMaestroFile& f) { f.nodes[1].childIndex = -3; }},
      {"frame table shorter than the cues", [](AnmMaestroFile& f) { f.nodes[0].frames.pop_back(); }},
      {"button index past the buttons", [](AnmMaestroFile& f) { f.nodes[1].frames[0].buttons = {1}; }},
      {"negative button index", [](AnmMaestroFile& f) { f.nodes[1].frames[0].buttons = {-1}; }},
      {"message list past the lists", [](AnmMaestroFile& f) { f.nodes[0].frames[1].messageList = 1; }},
      {"message list below -1", [](AnmMaestroFile& f) { f.nodes[0].frames[1].messageList = -2; }},
      {"no scene chunk", [](AnmMaestroFile& f) { f.scene.clear(); }},
  };
  for (const auto& [name, breakIt] : cases) {
    SCOPED_TRACE(name);
    AnmMaestroFile f = valid_file();
    breakIt(f);
    const uint32_t live = arena().live;
    const int maestros = used_in(3);
    EXPECT_EQ(read(f), 0u);
    EXPECT_EQ(arena().live, live);
    EXPECT_EQ(used_in(3), maestros);
  }
}

TEST_F(MaestroRead, HundredReadsLeaveArenaAndPools) {
  const uint32_t live = arena().live;
  const int pools[] = {used_in(3), used_in(4), used_in(6), used_in(10)};
  for (int i = 0; i < 100; ++i) {
    const GuestAddress m = read(valid_file());
    ASSERT_NE(m, 0u);
    FUN_004b4410(m);
  }
  EXPECT_EQ(arena().live, live);
  const int after[] = {used_in(3), used_in(4), used_in(6), used_in(10)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], pools[i]);
}

// ---- Time advance ----

TEST_F(MaestroRead, AdvanceByZeroChangesNothing) {
  const GuestAddress m = read(valid_file());
  ASSERT_NE(m, 0u);
  maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
  EXPECT_EQ(func_004b5000(m, 0.0f), m);
  EXPECT_EQ(Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim), 0.0f);
  EXPECT_EQ(node_of(m, 0)->flags, kSgt2dNodeEntered);
  EXPECT_TRUE(Seen::handled().empty());
  FUN_004b4410(m);
}

TEST_F(MaestroRead, AdvanceStepsToTheBoundaryThenTheRest) {
  const GuestAddress m = read(valid_file());
  ASSERT_NE(m, 0u);
  maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
  const float dt = f(0x3D088889);
  // Three updates: 0.1 s, node 0 reaches its final cue and is rewound with `entered`.
  EXPECT_EQ(func_004b5000(m, dt), m);
  EXPECT_FALSE(node_of(m, 0)->flags & kSgt2dNodeEntered);  // cleared by the first step
  EXPECT_EQ(func_004b5000(m, dt), m);
  EXPECT_TRUE(Seen::handled().empty());
  EXPECT_EQ(func_004b5000(m, dt), m);
  EXPECT_EQ(func_004b5000(m, dt), m);
  // Node 0 has come round: back near cue 0, and its cue-1 list (message type 1) was posted.
  EXPECT_LT(Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim), 0.1f);
  EXPECT_EQ(Seen::handled(), std::vector<int32_t>{1});
  EXPECT_EQ(maestro_at(m)->currentNode, -1);
  FUN_004b4410(m);
}

TEST_F(MaestroRead, FallingCueTimesAndTinyPeriodsReturn) {
  // Falling times, a 1e-6 s period, and a 0.001 s period over a whole second (cut at 64 cycles).
  const std::vector<std::pair<std::vector<float>, float>> cases = {
      {{0.5f, 0.2f, 0.1f}, f(0x3D088889)}, {{0.0f, 1e-6f, 2e-6f}, f(0x3D088889)}, {{0.0f, 0.001f, 0.002f}, 1.0f}};
  for (const auto& [times, dt] : cases) {
    AnmMaestroFile file;
    file.sceneFlag = 1;
    file.scene = scene_bytes(0);
    file.nodes = {AnmNode{{AnmFrameEntry{}, AnmFrameEntry{}, AnmFrameEntry{}}, -1, -1, anim(times)}};
    const GuestAddress m = read(file);
    ASSERT_NE(m, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(func_004b5000(m, dt), m);
    EXPECT_EQ(func_004b5000(m, dt), m);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;  // once per maestro
    EXPECT_EQ(maestro_at(m)->currentNode, -1);
    FUN_004b4410(m);
  }
}

TEST_F(MaestroRead, ReadCompletesOnAFileWorkersStack) {
  GuestAddress m = 0;
  on_small_stack([&] { m = read(valid_file()); });
  ASSERT_NE(m, 0u);
  EXPECT_EQ(count(maestro_at(m)->nodes), 2);
  FUN_004b4410(m);
}

// A node 0 whose lists are 1/30 s apart, list k posting message type k + 1.
AnmMaestroFile thirtieths() {
  AnmMaestroFile f;
  f.sceneFlag = 1;
  f.scene = scene_bytes(0);
  f.listStarts = {0, 2, 4, 6};
  f.messages = {AnmMessage{1}, AnmMessage{0}, AnmMessage{2}, AnmMessage{0},
                AnmMessage{3}, AnmMessage{0}, AnmMessage{4}, AnmMessage{0}};
  const float t = qzpc_ee_float(0x3D088889);
  f.nodes = {AnmNode{{AnmFrameEntry{-1, -1, {}, 0}, AnmFrameEntry{-1, -1, {}, 1}, AnmFrameEntry{-1, -1, {}, 2},
                      AnmFrameEntry{-1, -1, {}, 3}},
                     -1, -1, anim({0.0f, t, 2 * t, 3 * t})}};
  return f;
}

TEST_F(MaestroRead, CrossingABoundaryProcessesOnceThenStepsTheRest) {
  const GuestAddress m = read(thirtieths());
  ASSERT_NE(m, 0u);
  maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
  const float dt = f(0x3D088889);
  const float first = qzpc_ee_sub(dt, 0.01f);
  EXPECT_EQ(func_004b5000(m, first), m);  // posts and handles cue 0's list on entry
  EXPECT_EQ(Seen::handled(), (std::vector<int32_t>{1}));
  Seen::handled().clear();
  EXPECT_EQ(func_004b5000(m, dt), m);
  // 0.01 s to the boundary: cue 1's list handled once; then 0.023333 s more, no second pass.
  EXPECT_EQ(Seen::handled(), (std::vector<int32_t>{2}));
  EXPECT_NEAR(Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim), first + dt, 1e-6);
  FUN_004b4410(m);
}

TEST_F(MaestroRead, DtEqualToTheRemainingTimeDoesNotCross) {
  const GuestAddress m = read(thirtieths());
  ASSERT_NE(m, 0u);
  maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
  node_of(m, 0)->flags &= ~kSgt2dNodeEntered;
  EXPECT_EQ(func_004b5000(m, f(0x3D088889)), m);
  EXPECT_TRUE(Seen::handled().empty());  // cue 1's list is queued, not processed
  EXPECT_EQ(queue(m)->count, 1);
  FUN_004b4410(m);
}

// All nodes paused: no reference, nothing happens. A hidden node neither moves nor posts, and
// keeps `entered`.
TEST_F(MaestroRead, PausedOrHiddenNodesStayPut) {
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "hidden");
    const GuestAddress m = read(thirtieths());
    ASSERT_NE(m, 0u);
    maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
    Seen::handled().clear();
    if (paused) node_of(m, 0)->flags |= kSgt2dNodePaused;
    else func_004adfd0(maestro_at(m)->scene, 0);
    EXPECT_EQ(func_004b5000(m, f(0x3D088889)), m);
    EXPECT_EQ(Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim), 0.0f);
    EXPECT_TRUE(node_of(m, 0)->flags & kSgt2dNodeEntered);
    EXPECT_TRUE(Seen::handled().empty());
    FUN_004b4410(m);
  }
}

// A fast node crossing three cues in one step posts only the list of the last one.
TEST_F(MaestroRead, ThreeCuesCrossedPostOnlyTheLastList) {
  AnmMaestroFile f = thirtieths();
  f.scene = scene_bytes(1);
  for (AnmFrameEntry& e : f.nodes[0].frames) e.messageList = -1;
  f.nodes.push_back(AnmNode{{AnmFrameEntry{-1, -1, {}, 0}, AnmFrameEntry{-1, -1, {}, 1}, AnmFrameEntry{-1, -1, {}, 2},
                             AnmFrameEntry{-1, -1, {}, 3}, AnmFrameEntry{}},
                            0, 0, anim({0.0f, 0.005f, 0.01f, 0.015f, 0.1f})});
  const GuestAddress m = read(f);
  ASSERT_NE(m, 0u);
  maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
  func_004adfd0(FUN_004ae900(maestro_at(m)->scene, 0), 1);  // node 1's object shown
  for (int i = 0; i < 2; ++i) node_of(m, i)->flags &= ~kSgt2dNodeEntered;
  EXPECT_EQ(func_004b5000(m, qzpc_ee_float(0x3D088889)), m);
  EXPECT_EQ(func_004b1a80(&node_of(m, 1)->anim), 3);
  EXPECT_EQ(func_004b3cc0(m), m);
  EXPECT_EQ(Seen::handled(), std::vector<int32_t>{4});
  FUN_004b4410(m);
}

// Node 0 reaching its final time is back at cue 0 with `entered`; its child node is rewound and
// its object hidden; cue 0's list posts at the next advance.
TEST_F(MaestroRead, FinalTimeRewindsTheNodeAndItsChildren) {
  AnmMaestroFile f = thirtieths();
  f.scene = scene_bytes(1);
  f.nodes.push_back(AnmNode{{AnmFrameEntry{}, AnmFrameEntry{}}, 0, 0, anim({0.0f, 1.0f})});
  const GuestAddress m = read(f);
  ASSERT_NE(m, 0u);
  maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
  const GuestAddress child = FUN_004ae900(maestro_at(m)->scene, 0);
  func_004adfd0(child, 1);
  int updates = 0;
  for (; updates < 8; ++updates) {
    EXPECT_EQ(func_004b5000(m, qzpc_ee_float(0x3D088889)), m);
    if (node_of(m, 0)->flags & kSgt2dNodeEntered) break;
  }
  ASSERT_LT(updates, 8);
  EXPECT_EQ(func_004b1a80(&node_of(m, 0)->anim), 0);
  EXPECT_EQ(Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim), 0.0f);
  EXPECT_TRUE(node_of(m, 1)->flags & kSgt2dNodeEntered);
  EXPECT_EQ(func_004b1a80(&node_of(m, 1)->anim), 0);  // on cue 0 (the jump moves cues, not time)
  EXPECT_EQ(FUN_004ae010(child), 0u);
  Seen::handled().clear();
  EXPECT_EQ(func_004b5000(m, qzpc_ee_float(0x3D088889)), m);
  ASSERT_FALSE(Seen::handled().empty());
  EXPECT_EQ(Seen::handled().front(), 1);  // cue 0's list
  FUN_004b4410(m);
}

// On its last cue (index 3 at 0.1, cue 2's list at 0.0667) the reference period is 0.0333 and the
// boundary 0.0333 s ahead: 0.03 s does not cross (queued messages wait), 0.04 s does.
TEST_F(MaestroRead, LastCuePeriodComesFromTheCueBefore) {
  for (const auto& [dt, crosses] : {std::pair{0.03f, false}, std::pair{0.04f, true}}) {
    SCOPED_TRACE(dt);
    AnmMaestroFile f = thirtieths();
    f.nodes[0].anim = anim({0.0f, 0.0333f, 0.0667f, 0.1f});
    const GuestAddress m = read(f);
    ASSERT_NE(m, 0u);
    maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
    Sgt2dAnimGotoKeyFrameListByIndex(&node_of(m, 0)->anim, FUN_004b4a60(m, 0) + 32, 3);
    ASSERT_EQ(node_of(m, 0)->anim.nextCue, 0u);
    node_of(m, 0)->flags &= ~kSgt2dNodeEntered;
    func_004b39f0(m, 1);
    Seen::handled().clear();
    EXPECT_EQ(func_004b5000(m, dt), m);
    EXPECT_EQ(!Seen::handled().empty(), crosses);
    FUN_004b4410(m);
  }
}

// A paused node 0 makes node 1 the reference: its boundary at 0.01 s is crossed and queued
// messages are processed; with node 0 as reference (next boundary 1 s away) they would wait.
TEST_F(MaestroRead, PausedFirstNodeHandsTheReferenceOn) {
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused);
    AnmMaestroFile f = thirtieths();
    f.scene = scene_bytes(1);
    f.nodes[0] = AnmNode{{AnmFrameEntry{}, AnmFrameEntry{}}, -1, -1, anim({0.0f, 1.0f})};
    f.nodes.push_back(AnmNode{{AnmFrameEntry{}, AnmFrameEntry{}, AnmFrameEntry{}}, 0, 0, anim({0.0f, 0.01f, 0.2f})});
    const GuestAddress m = read(f);
    ASSERT_NE(m, 0u);
    maestro_at(m)->messageHandler = fn(&handler_spy, "iii");
    for (int i = 0; i < 2; ++i) node_of(m, i)->flags &= ~kSgt2dNodeEntered;
    if (paused) node_of(m, 0)->flags |= kSgt2dNodePaused;
    func_004b39f0(m, 1);
    Seen::handled().clear();
    EXPECT_EQ(func_004b5000(m, qzpc_ee_float(0x3D088889)), m);
    EXPECT_EQ(!Seen::handled().empty(), paused);
    FUN_004b4410(m);
  }
}

}  // namespace
}  // namespace anim2dtest
