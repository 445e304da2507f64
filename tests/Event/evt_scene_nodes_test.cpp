// The node tree built from bound scene files made by the test builder: which nodes exist and in
// what order, the frame counters of the cut record, which key records go to which node and which
// record fields land in which key fields, the units and cameras of a scene with resources, the
// object-table entries of lights and pack units, and files whose indexes point past their tables.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Event/evt_custom_event.h"
#include "Event/evt_message_window.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Main/g_data_comu.h"
#include "event_fixture.h"
#include "pm_scene_builder.h"
#include "sg/sg_math.h"

namespace {

using event_test::EventTest;

// The images sit 0x10000 bytes apart, with file 2 lowest. build copies each image whole, so one
// larger than 64 KiB would run into its neighbour: file 2 into file 1, file 1 into file 3, and
// file 3 into the effect table.
constexpr GuestAddress kFile1 = 0x1F50000, kFile2 = 0x1F40000, kFile3 = 0x1F60000, kEffects = 0x1F70000;

// A key body whose byte i is 0x40 + i.
std::vector<uint8_t> pattern() {
  // The bytes run from 0x40 to 0x6F, so no two are alike and none is zero. A value found in a key
  // therefore names the body offset it came from, and a zero means nothing was copied there.
  std::vector<uint8_t> b(48);
  for (int i = 0; i < 48; ++i) b[i] = static_cast<uint8_t>(0x40 + i);
  return b;
}
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The width written follows from the argument's type: an int16_t fills two bytes, a uint32_t four.
// The vector is not grown, so at + sizeof v must already lie inside it.
template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}
// The offset counts from the start of the key's body, not of the file record. Copying the bytes
// avoids any alignment or aliasing demand on the body array.
template <class T>
T get(const EvtChild* k, int at) {
  T v;
  std::memcpy(&v, k->body + at, sizeof v);
  return v;
}
// Builds one 20-byte object-table entry: kind and channel in bytes 0 and 1, the name index at 2,
// the frame offset at 4, the mode at 6. The rest stays zero. A name of -1 marks an unnamed entry,
// the sort the loader gives to a node by kind and channel.
std::vector<uint8_t> object_entry(uint8_t kind, uint8_t channel, int16_t name, int16_t offset, uint8_t mode) {
  std::vector<uint8_t> e(20);
  e[0] = kind;
  e[1] = channel;
  put(e, 2, name);
  put(e, 4, offset);
  e[6] = mode;
  return e;
}

// What build turns into three file images. Each table is given as type, entry size, entry count
// and bytes; the count is stated apart from the bytes, which lets a test claim more entries than
// it supplies. The version decides which record layout the loader expects.
struct Scene {
  std::vector<pm_scene::Table> file1, file2, file3;
  uint32_t version = 12;
  pm_scene::Cut cut;
};

// The hooks set in SetUp capture nothing, so they leave their traces in these globals. SetUp
// clears them before each test.
int gAttach = 0, gPack = 0;
std::vector<int32_t> gPackAsked;

// Fixture that writes scene images into guest memory, binds them to a source and loads the node
// tree into the work. A test fills a Scene, calls build and reads the tree back through nodes,
// node and first. The hook table is global, so it is saved in SetUp and put back in TearDown.
class SceneNodesTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);  // the engine's own transforms
    saved_ = evt_scene_node_calls();
    gAttach = gPack = 0;
    gPackAsked.clear();
    // The third hook notes the pack model number it is asked for and returns 0, so a pack unit
    // finds no model and stays bound to nothing.
    evt_scene_node_calls() = {[](EvtWork*) { ++gAttach; }, [](EvtWork*) { ++gPack; },
                              [](EvtWork*, int32_t n, uint32_t*, int32_t*) -> GuestAddress {
                                gPackAsked.push_back(n);
                                return 0;
                              }};
  }
  void TearDown() override {
    // Tests that build several times release each source themselves and set source_ to null;
    // without that the last source would be released a second time here.
    if (source_) evtSceneSourceRelease(source_, nullptr);
    evt_scene_node_calls() = saved_;
    EventTest::TearDown();
  }
  // Binds the scene's files (file 2 always carries the cut record) and builds the tree.
  int32_t build(Scene scene) {
    // The scene is taken by value, so putting the cut table in front changes this copy and not the
    // caller's. Every scene gets a cut record this way, even an empty one.
    scene.file2.insert(scene.file2.begin(), pm_scene::cut_table(scene.cut));
    const auto f1 = pm_scene::file(1, scene.file1, scene.version);
    const auto f2 = pm_scene::file(2, scene.file2, scene.version);
    const auto f3 = pm_scene::file(3, scene.file3, scene.version);
    std::memcpy(qz_g2h(kFile1), f1.data(), f1.size());
    std::memcpy(qz_g2h(kFile2), f2.data(), f2.size());
    std::memcpy(qz_g2h(kFile3), f3.data(), f3.size());
    source_ = evtSceneSourceCreate();
    uint32_t window[8] = {};
    // Binding is given each image's size along with its address, which is what lets the loader
    // tell an index or count that points past the file. On success it returns the source itself.
    EXPECT_EQ(evtSceneSourceBind(window, source_, qz_g2h(kFile1), qz_g2h(kFile2), qz_g2h(kFile3), f1.size(),
                                 f2.size(), f3.size()),
              source_);
    return evtLoadSceneNodes(source_, work_);
  }
  // Follows the work's list from firstNode through next, so the result keeps the tree's own order.
  // The order checks on channels and units rely on that.
  std::vector<EvtNode*> nodes(int32_t kind) const {
    std::vector<EvtNode*> out;
    for (EvtNode* n = evt_node_at(work_->firstNode); n; n = evt_node_at(n->next))
      if (n->kind == kind) out.push_back(n);
    return out;
  }
  // Gives the first node of the kind with that channel, or null. Together with first, which
  // accepts null, a missing node shows up as a missing key instead of a crash.
  EvtNode* node(int32_t kind, int32_t channel = 0) const {
    for (EvtNode* n : nodes(kind))
      if (n->channel == channel) return n;
    return nullptr;
  }
  static EvtChild* first(const EvtNode* n) { return n ? evt_child_at(n->firstKey) : nullptr; }
  // Sets up an effect table with one entry, which is enough for the loader to make the effect
  // track, kind 37. Call it before build, and after any clearing of the work, since the table's
  // address is kept there.
  void with_effects() {
    std::memset(qz_g2h(kEffects), 0, sizeof(EvtEffectTable));
    qz_guest_ptr<EvtEffectTable>(kEffects)->count = 1;
    work_->effectTable = kEffects;
  }

  EvtSceneSource* source_ = nullptr;

 private:
  EvtSceneNodeCalls saved_{};
};

using pm_scene::key_record;

// An empty scene still yields all the fixed tracks. The list is not in numeric order of kind: 47
// and 49 stand before 5, and 50 before 6. Kinds 10, 35, 36 and 48 appear once per channel, with 3,
// 2, 3 and 8 nodes.
TEST_F(SceneNodesTest, AnEmptySceneGetsOneNodeOfEveryTrackInRankOrder) {
  EXPECT_EQ(build({}), 1);
  const std::vector<int> expected = {4,  47, 49, 5,  50, 6,  7,  10, 10, 10, 19, 28, 29, 34, 35, 35, 36, 36,
                                     36, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 48, 48, 48, 48, 48, 48, 48};
  EXPECT_EQ(kinds(work_), expected);
  // Within one kind the channels must count up from 0 in list order, so the nth node of the kind
  // is channel n.
  for (int32_t kind : {10, 35, 36, 48}) {
    std::vector<int32_t> channels;
    for (EvtNode* n : nodes(kind)) channels.push_back(n->channel);
    for (size_t i = 0; i < channels.size(); ++i) EXPECT_EQ(channels[i], static_cast<int32_t>(i)) << kind;
  }
  for (EvtNode* n = evt_node_at(work_->firstNode); n; n = evt_node_at(n->next)) {
    EXPECT_EQ(n->keyCount, 0);
    EXPECT_EQ(n->shortName, -1);
  }
  EXPECT_EQ(gAttach, 1);
  EXPECT_EQ(gPack, 1);
  EXPECT_TRUE(gPackAsked.empty());  // new pack units have mode 255: no model
  // An unset cut flag holds -1, the same value evtGetCutFlag returns for an index outside 0 to 9.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(*cut_flag_word(i), -1);
}

TEST_F(SceneNodesTest, TheEffectTrackExistsOnlyWithEffectsAndTheUnitsAndCameraOnlyWithAResourceManager) {
  // The scene has two model resources and a light resource. Each model becomes a unit node of kind
  // 1 that takes over the resource's position and rotation; the light's values go into the work
  // instead of a node.
  with_effects();
  with_resource_manager();
  SceneRes* hero = make_res(kResModelChar, 0);
  hero->pos[0] = 12.0f;
  hero->rot[1] = 90.0f;
  SceneRes* npc = make_res(kResModelNpc, 7);
  npc->pos[2] = -40.0f;
  SceneRes* light = make_res(kResLightNpc, 0);
  // Each float holds its own index, so the value tells where it was read. Matrix element 15 being
  // 23 means byte 256 + 4 * 23 = 348, and ambient element 1 being 1 means byte 260.
  for (int i = 0; i < 24; ++i) res_float(light, 256 + 4 * i) = static_cast<float>(i);
  Scene s;
  // The records name their unit by resource id and stand in the opposite order to the units. Frame
  // 8 must reach the unit 0xC07 and frame 3 the unit 0x400, so matching by position would fail.
  s.file2.push_back({4, 60, 2, concat({key_record(1, 8, 0, 0, 0x0C07, 0, pattern()),
                                       key_record(1, 3, 0, 0, 0x0400, 0, pattern())})});
  EXPECT_EQ(build(s), 1);
  const std::vector<int> kindsFound = kinds(work_);
  // Units are placed ahead of the message track, the first node of an empty scene.
  EXPECT_EQ(std::vector<int>(kindsFound.begin(), kindsFound.begin() + 3), (std::vector<int>{1, 1, 4}));
  ASSERT_EQ(nodes(33).size(), 1u);
  ASSERT_EQ(nodes(37).size(), 1u);
  const std::vector<EvtNode*> units = nodes(1);
  EXPECT_EQ(units[0]->resId, 0x400);
  EXPECT_EQ(units[0]->resRecord, qz_h2g(hero));
  EXPECT_EQ(units[0]->pos[0], 12.0f);
  EXPECT_EQ(units[0]->rot[1], 90.0f);
  EXPECT_EQ(frames(units[0]), std::vector<int>{3});
  EXPECT_EQ(units[1]->resId, 0xC07);
  EXPECT_EQ(units[1]->pos[2], -40.0f);
  EXPECT_EQ(frames(units[1]), std::vector<int>{8});
  EXPECT_EQ(work_->npcLight.matrix[15], 23.0f);
  EXPECT_EQ(work_->npcLight.ambient[1], 1.0f);
  // The control camera: the event camera 900 units out at (45, 0, 0), the debug camera beside it.
  const EvtNode* cam = nodes(33)[0];
  EXPECT_EQ(cam->resId, kEvtEventCameraRes);
  EXPECT_EQ(cam->rot[0], 45.0f);
  SceneRes* eventCam = MT_Scene_GetRes(kEvtEventCameraRes);
  SceneRes* debugCam = MT_Scene_GetRes(kEvtDebugCameraRes);
  ASSERT_NE(eventCam, nullptr);
  ASSERT_NE(debugCam, nullptr);
  EXPECT_EQ(work_->cameraRes, qz_h2g(eventCam));
  EXPECT_EQ(work_->cameraSelect, 0);
  // Both cameras must start at the control camera's position, so switching from one to the other
  // does not move the view at the start.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(eventCam->pos[i], cam->pos[i]);
    EXPECT_EQ(debugCam->pos[i], cam->pos[i]);
  }
}

// The current frame is the start frame limited to 0 through total - 1, with the total taken as at
// least 1. A start of 150 in 100 frames gives 99; a start of 7 with a total of -3 gives 0. The
// start and total fields keep the file's raw values.
TEST_F(SceneNodesTest, TheCurrentFrameIsTheStartFrameKeptInsideTheEvent) {
  // A file's total below 1 counts as 1 (INT32_MIN once overflowed the clamp).
  const int32_t cases[][3] = {{-5, 100, 0},        {150, 100, 99},       {40, 100, 40}, {99, 100, 99},
                              {5, INT32_MIN, 0},   {INT32_MAX, 0, 0},    {7, -3, 0},    {INT32_MIN, INT32_MAX, 0},
                              {INT32_MAX, INT32_MAX, INT32_MAX - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // The work is reused for each case, so everything after its first four bytes is cleared. This
    // empties the node list; otherwise the next build would start with the nodes of the last one.
    std::memset(reinterpret_cast<uint8_t*>(work_) + 4, 0, kEvtWorkBytes - 4);
    Scene s;
    s.cut.start = c[0];
    s.cut.total = c[1];
    s.cut.end = 77;
    s.cut.extra = 0x1234;
    s.cut.flags = 0x5;
    build(s);
    EXPECT_EQ(work_->currentFrame, c[2]);
    EXPECT_EQ(work_->startFrame, c[0]);
    EXPECT_EQ(work_->totalFrames, c[1]);
    EXPECT_EQ(work_->endFrame, 77);
    EXPECT_EQ(work_->lastFrame, -1);
    EXPECT_EQ(work_->cutExtraWord, 0x1234u);
    EXPECT_EQ(work_->eventFlags, 0x5u | 0x8u);  // the binding allows the assist window
    // Besides the single fields, the work keeps a plain copy of the record's 32 bytes.
    EXPECT_EQ(std::memcmp(work_->cutRecord, qz_g2h(source_->cutRecord), 32), 0);
    evtSceneSourceRelease(source_, nullptr);
    source_ = nullptr;
  }
}

// Each track copies the first 8 body bytes, its conditions, and then a stretch whose length
// depends on the kind. A message key, kind 4, takes bytes 8 to 14 and leaves byte 15 at zero. The
// aux column tells whether the record's second word after the kind reaches the key or is dropped.
TEST_F(SceneNodesTest, EachTrackTakesItsRecordsConditionsAndItsStretchOfTheBody) {
  struct Case {
    int32_t kind;
    int from, bytes;
    bool aux;
  };
  const Case cases[] = {{4, 8, 7, true},   {7, 8, 2, true},   {28, 8, 12, true}, {29, 8, 2, false},
                        {34, 8, 0, false}, {37, 8, 28, false}, {38, 8, 8, false}, {39, 8, 8, false},
                        {40, 8, 16, false}, {41, 8, 24, false}, {42, 8, 12, false}, {43, 8, 4, false},
                        {44, 8, 4, false}, {45, 8, 16, false}, {46, 8, 4, false}, {47, 8, 12, false},
                        {49, 8, 8, false}, {50, 8, 4, false}, {5, 8, 3, false},  {19, 8, 6, false}};
  std::vector<std::vector<uint8_t>> file2, file3;
  for (const Case& c : cases) {
    auto rec = key_record(static_cast<uint16_t>(c.kind), static_cast<uint16_t>(c.kind + 100), 0x0BCD, 0, 0, 0, pattern());
    (c.kind == 5 || c.kind == 19 ? file3 : file2).push_back(rec);
  }
  // Frame 2 lies before the first record's frame 104, so the loader must sort by frame and not by
  // file order. The message key under test thus becomes the second of its node, which is why the
  // loop below steps one key on for kind 4.
  file2.push_back(key_record(4, 2, 0, 0, 0, 0, pattern()));  // a second message key, earlier
  Scene s;
  s.file2.push_back({4, 60, static_cast<uint32_t>(file2.size()), concat(file2)});
  s.file3.push_back({4, 60, static_cast<uint32_t>(file3.size()), concat(file3)});
  // Kind 37 is among the cases and has no node without an effect table.
  with_effects();
  build(s);
  EXPECT_TRUE(event_test::seen().asserts.empty());
  const auto body = pattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const EvtNode* n = node(c.kind);
    ASSERT_NE(n, nullptr);
    const EvtChild* k = c.kind == 4 ? evt_child_at(first(n)->next) : first(n);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->frame, c.kind + 100);
    EXPECT_EQ(k->aux, c.aux ? 0x0BCD : 0);
    EXPECT_EQ(std::memcmp(k->body, body.data(), 8), 0);
    EXPECT_EQ(std::memcmp(k->body + c.from, body.data() + c.from, c.bytes), 0);
    // The pattern has no zero byte, so a zero right behind the stretch proves that the copy ended
    // there. For kind 34 the stretch is empty and byte 8 itself must be zero.
    EXPECT_EQ(k->body[c.from + c.bytes], 0);
  }
  EXPECT_EQ(frames(node(4)), (std::vector<int>{2, 104}));
}

// Kinds 5 and 19 have keys in both places to show which file counts. At version 5 the music key of
// frame 2 comes from file 2 and the one of frame 3 in file 3 is passed over; at version 6 it is
// the other way round.
TEST_F(SceneNodesTest, SoundAndMusicKeysComeFromFileTwoBeforeVersionSix) {
  for (uint32_t version : {5u, 6u}) {
    SCOPED_TRACE(version);
    std::memset(reinterpret_cast<uint8_t*>(work_) + 4, 0, kEvtWorkBytes - 4);
    // The hook's list grows over the whole test, so it is emptied here to count the assertions of
    // one version alone.
    event_test::seen().asserts.clear();
    Scene s;
    s.version = version;
    s.file2.push_back({4, 60, 2, concat({key_record(5, 1, 0, 0, 0, 0, {}), key_record(19, 2, 0, 0, 0, 0, {})})});
    s.file3.push_back({4, 60, 1, key_record(19, 3, 0, 0, 0, 0, {})});
    build(s);
    EXPECT_EQ(frames(node(5)), version == 5 ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(frames(node(19)), version == 5 ? std::vector<int>{2} : std::vector<int>{3});
    EXPECT_EQ(event_test::seen().asserts.size(), version == 5 ? 1u : 0u);  // one per file-2 music key
    evtSceneSourceRelease(source_, nullptr);
    source_ = nullptr;
  }
}

// From version 11 on, mode and type are read as they stand. In version 10 one number carries both:
// 3 becomes mode 1 with type 3 - 1 = 2, while 0 and -4 become mode 0 with type -1. The second
// word, 9 in those cases, is ignored.
TEST_F(SceneNodesTest, FadeKeysTakeModeAndTypeByTheVersionRule) {
  struct Case {
    uint32_t version;
    int16_t at20, at22;
    int16_t mode, type;
  };
  const Case cases[] = {{11, 1, 3, 1, 3}, {10, 3, 9, 1, 2}, {10, 0, 9, 0, -1}, {10, -4, 9, 0, -1}, {12, 2, 5, 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 100 + c.at20);
    std::memset(reinterpret_cast<uint8_t*>(work_) + 4, 0, kEvtWorkBytes - 4);
    std::vector<uint8_t> b(48);
    // A 60-byte record has a 12-byte head before its body, so body offsets 8 and 10 are record
    // offsets 20 and 22, as the case fields are named.
    put(b, 8, c.at20);
    put(b, 10, c.at22);
    Scene s;
    s.version = c.version;
    s.file2.push_back({4, 60, 1, key_record(6, 9, 30, 0, 0, 0, b)});
    build(s);
    const EvtChild* k = first(node(6));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->aux, 30);
    EXPECT_EQ(get<int16_t>(k, 8), c.mode);
    EXPECT_EQ(get<int16_t>(k, 10), c.type);
    evtSceneSourceRelease(source_, nullptr);
    source_ = nullptr;
  }
}

// The channel is body byte 9, read as signed. Records whose channel has no node are dropped: frame
// 3 asks for channel 2 of kind 35, which has channels 0 and 1, and frame 5 asks for channel -1 of
// kind 36.
TEST_F(SceneNodesTest, ChannelledTracksTakeTheRecordsOfTheirChannel) {
  auto channelled = [](uint16_t kind, uint16_t frame, uint8_t mode, int8_t channel) {
    auto b = pattern();
    b[8] = mode;
    b[9] = static_cast<uint8_t>(channel);
    return key_record(kind, frame, 0, 0, 0, 0, b);
  };
  Scene s;
  s.file2.push_back({4, 60, 7,
                     concat({channelled(35, 1, 2, 1), channelled(35, 2, 4, 0), channelled(35, 3, 0, 2),
                             channelled(36, 4, 0, 2), channelled(36, 5, 0, -1), channelled(36, 6, 0, 0),
                             channelled(36, 7, 1, 2)})});
  build(s);
  EXPECT_EQ(frames(node(35, 1)), std::vector<int>{1});
  EXPECT_EQ(frames(node(35, 0)), std::vector<int>{2});
  EXPECT_EQ(frames(node(36, 2)), (std::vector<int>{4, 7}));
  EXPECT_EQ(frames(node(36, 0)), std::vector<int>{6});
  EXPECT_EQ(frames(node(36, 1)), std::vector<int>{});
  const EvtChild* side1 = first(node(35, 1));
  EXPECT_EQ(side1->body[9], 1);
  EXPECT_EQ(side1->body[23], 0x40 + 23);
  // Mode 4 clears bytes 8 to 23, the mode and channel bytes included, but the conditions in front
  // of them are still copied.
  const EvtChild* cleared = first(node(35, 0));  // mode 4: nothing of the record's values
  for (int i = 8; i < 24; ++i) EXPECT_EQ(cleared->body[i], 0) << i;
  EXPECT_EQ(cleared->body[0], 0x40);
}

// The aux value and the block index change places at version 7. In version 6 the word at record
// offset 4 is the block and the one at 30 the aux value; from version 7 it is the reverse. The
// first two lights hold 1 and 20 in opposite order, so each version has one that reads as aux 20
// with block 1.
TEST_F(SceneNodesTest, LightKeysTakeTheirChannelAuxAndBlockByTheVersionRule) {
  std::vector<uint8_t> blocks(2 * 48);
  // Each 48-byte block is filled with one value, 0xA0 for block 0 and 0xA1 for block 1, so a
  // single byte tells which block a key received.
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i / 48 + 0xA0);
  for (uint32_t version : {6u, 7u}) {
    SCOPED_TRACE(version);
    std::memset(reinterpret_cast<uint8_t*>(work_) + 4, 0, kEvtWorkBytes - 4);
    auto light = [](uint16_t frame, int16_t channel, int16_t at4, int16_t at30) {
      auto b = pattern();
      put(b, 16, channel);
      put(b, 18, at30);
      return key_record(10, frame, static_cast<uint16_t>(at4), 0xFFFE, 0, 0, b);
    };
    Scene s;
    s.version = version;
    s.file2.push_back({4, 60, 3, concat({light(5, 2, 1, 20), light(6, 0, 20, 1), light(7, 1, 9, 9)})});
    s.file2.push_back({13, 48, 2, blocks});
    s.file2.push_back({21, 20, 3, concat({object_entry(10, 2, -1, 4, 1), object_entry(10, 2, -1, 8, 2),
                                          object_entry(48, 3, -1, 6, 0xFF)})});
    build(s);
    // Picks the light whose words are laid out for this version: the one of channel 2 for version
    // 6, the one of channel 0 for version 7.
    const EvtChild* k = first(node(10, version == 6 ? 2 : 0));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->aux, 20);
    EXPECT_EQ(k->index, -2);
    EXPECT_EQ(get<float>(k, 8), get<float>(k, 8));  // copied bit for bit (0x4B4A4948)
    EXPECT_EQ(get<uint32_t>(k, 8), 0x4B4A4948u);
    EXPECT_EQ(get<uint32_t>(k, 12), 0x4F4E4D4Cu);
    // Bytes 16 to 19 of the record's body hold the channel and the word at offset 30, so the check
    // resumes behind them: bytes 20 and 21 are 0x54 and 0x55, read low byte first.
    EXPECT_EQ(get<uint16_t>(k, 20), 0x5554u);
    ASSERT_NE(k->extraBlock, 0u);
    EXPECT_EQ(qz_guest_ptr<uint8_t>(k->extraBlock)[47], 0xA1);  // block 1
    // Block index 9 lies outside the table: the key keeps the block it was made with.
    const EvtChild* outside = first(node(10, 1));
    ASSERT_NE(outside, nullptr);
    EXPECT_NE(qz_guest_ptr<uint8_t>(outside->extraBlock)[0], 0xA0);
    EXPECT_NE(qz_guest_ptr<uint8_t>(outside->extraBlock)[0], 0xA1);
    // The first unnamed entry of kind and channel is the node's.
    EXPECT_EQ(node(10, 2)->object.frameOffset, 4);
    EXPECT_EQ(node(10, 2)->object.mode, 1);
    EXPECT_EQ(node(48, 3)->object.frameOffset, 6);
    // No entry names channel 0 of kind 10, so that node's object entry stays zeroed.
    EXPECT_EQ(node(10, 0)->object.kind, 0);
    evtSceneSourceRelease(source_, nullptr);
    source_ = nullptr;
  }
}

// A pack unit's channel is body byte 40. The keys of channel 3 are given as frames 4 and 2 and
// must come out sorted.
TEST_F(SceneNodesTest, PackUnitsTakeTheirChannelsKeysAndAskForTheirModel) {
  auto pack = [](uint16_t frame, uint8_t channel) {
    auto b = pattern();
    b[8] = 0;
    b[40] = channel;
    return key_record(48, frame, 0, 0, 0, 0, b);
  };
  Scene s;
  s.file2.push_back({4, 60, 3, concat({pack(4, 3), pack(2, 3), pack(9, 7)})});
  s.file2.push_back({21, 20, 2, concat({object_entry(48, 3, -1, 0, 2), object_entry(48, 5, 7, 0, 1)})});
  build(s);
  EXPECT_EQ(frames(node(48, 3)), (std::vector<int>{2, 4}));
  EXPECT_EQ(frames(node(48, 7)), std::vector<int>{9});
  EXPECT_EQ(first(node(48, 3))->body[40], 3);
  // The record's index field is 0, yet the key has -1: pack keys do not take that field over,
  // unlike light keys.
  EXPECT_EQ(first(node(48, 3))->index, -1);
  // Channel 3 names pack model 2, which is not registered: bound to nothing. Channel 5's entry is
  // named, so it is passed over (with the assertion hook) and channel 5 keeps mode 255.
  EXPECT_EQ(gPackAsked, std::vector<int32_t>{2});
  EXPECT_EQ(node(48, 3)->resId, 0);
  EXPECT_EQ(node(48, 5)->object.mode, 255);
  EXPECT_FALSE(event_test::seen().asserts.empty());
}

// Path blocks are copied for modes 0 and 5 when the index is inside the table. For field objects
// of mode 1 the speed is checked: 9 and 501 are replaced by 100 while 10 is kept. Mode 2 leaves 9
// alone.
TEST_F(SceneNodesTest, CustomEventAndFieldObjectKeysGetTheirPathAndSpeed) {
  std::vector<uint8_t> paths(2 * 304);
  for (size_t i = 0; i < paths.size(); ++i) paths[i] = static_cast<uint8_t>(i / 304 + 1);
  auto custom = [](uint16_t frame, uint8_t mode, int16_t path) {
    std::vector<uint8_t> b(48);
    b[8] = mode;
    return key_record(41, frame, 0, 0, 0, path, b);
  };
  auto object = [](uint16_t frame, uint8_t mode, uint32_t value) {
    std::vector<uint8_t> b(48);
    b[8] = mode;
    // The 32-bit value is stored low half first, so its high half lands at body offset 18, where
    // the speed is read: 0x90000 gives 9 and 0x1F50000 gives 501.
    put(b, 16, value);
    return key_record(47, frame, 0, 0, 0, 0, b);
  };
  Scene s;
  s.file2.push_back({4, 60, 7,
                     concat({custom(1, 0, 1), custom(2, 5, 2), custom(3, 3, 0), object(4, 1, 0x90000),
                             object(5, 1, 0xA0000), object(6, 1, 0x1F50000), object(7, 2, 0x90000)})});
  s.file2.push_back({26, 304, 2, paths});
  build(s);
  std::vector<int> firstBytes;
  for (const EvtChild* k = first(node(41)); k; k = evt_child_at(k->next)) {
    ASSERT_NE(k->pathBlock, 0u);
    // Byte 303 is the last of the 304-byte block, so the value 2 also shows that the block was
    // copied to its end.
    firstBytes.push_back(qz_guest_ptr<uint8_t>(k->pathBlock)[303]);
  }
  // Block 1 copied; index 2 lies outside the table (assertion hook); mode 3 keeps its new block.
  EXPECT_EQ(firstBytes, (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(event_test::seen().asserts.size(), 1u);
  std::vector<int> speeds;
  for (const EvtChild* k = first(node(47)); k; k = evt_child_at(k->next)) speeds.push_back(get<uint16_t>(k, 18));
  EXPECT_EQ(speeds, (std::vector<int>{100, 0x000A, 100, 9}));
}

// Name slots in the work are handed out in order of first use, not by file index. The entries 1,
// 0, 1, 7 give the slots 0, 1, 0 and -1: the repeated name shares its slot, and 7 lies past the
// two names.
TEST_F(SceneNodesTest, SpriteNodesAreNamedFromFileOneShortNames) {
  std::vector<uint8_t> names(2 * 32);
  std::memcpy(&names[0], "spr_a", 6);
  std::memset(&names[32], 'b', 32);  // no terminator: cut to 31 characters
  std::vector<uint8_t> sprites;
  for (uint32_t n : {1u, 0u, 1u, 7u}) {
    std::vector<uint8_t> e(16);
    put(e, 0, n);
    sprites.insert(sprites.end(), e.begin(), e.end());
  }
  Scene s;
  s.file1.push_back({1, 32, 2, names});
  s.file1.push_back({22, 16, 4, sprites});
  build(s);
  std::vector<int32_t> named;
  for (const EvtNode* n : nodes(24)) named.push_back(n->shortName);
  EXPECT_EQ(named, (std::vector<int32_t>{0, 1, 0, -1}));
  EXPECT_EQ(std::string(work_->shortNames[0]), std::string(31, 'b'));
  EXPECT_EQ(std::string(work_->shortNames[1]), "spr_a");
  for (const EvtNode* n : nodes(24)) EXPECT_EQ(n->keyCount, 0);
}

// Files whose counts and indexes point past their tables build a tree from what lies inside.
TEST_F(SceneNodesTest, IndexesPastTheirTablesAreLeftOut) {
  struct Case {
    const char* name;
    Scene scene;
    int32_t kind, keys;
  };
  // One message record with an empty body, enough to count as a key.
  auto message = [](uint16_t frame) { return key_record(4, frame, 0, 0, 0, 0, {}); };
  std::vector<Case> cases;
  cases.push_back({"key count past the file", {}, 4, 1});
  // The table claims 1000 records but holds one, so one key is expected.
  cases.back().scene.file2.push_back({4, 60, 1000, message(3)});
  cases.push_back({"path index past the table", {}, 41, 1});
  // A path index past the table costs the key its path data, not its existence, so the key count
  // stays 1.
  cases.back().scene.file2.push_back({4, 60, 1, key_record(41, 1, 0, 0, 0, 300, {})});
  cases.push_back({"object table count past the file", {}, 10, 0});
  cases.back().scene.file2.push_back({21, 20, 5000, object_entry(10, 0, -1, 0, 0)});
  cases.push_back({"sprite name past the names", {}, 24, 0});
  // All bytes are 0xFF, so the name index is far past any table. The sprite node must still be
  // made, without keys.
  cases.back().scene.file1.push_back({22, 16, 1, std::vector<uint8_t>(16, 0xFF)});
  cases.push_back({"version 4 short keys", {}, 4, 1});
  cases.back().scene.version = 4;
  cases.back().scene.file2.push_back({4, 16, 1, std::vector<uint8_t>{4, 0, 8, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(reinterpret_cast<uint8_t*>(work_) + 4, 0, kEvtWorkBytes - 4);
    EXPECT_EQ(build(c.scene), 1);
    ASSERT_NE(node(c.kind), nullptr);
    EXPECT_EQ(node(c.kind)->keyCount, c.keys);
    evtSceneSourceRelease(source_, nullptr);
    source_ = nullptr;
  }
}

// A version 4 record is 16 bytes: kind, frame and aux words, two more bytes, then 8 body bytes.
// Those land at key offset 8, since the short record has no conditions. A message key takes 7 of
// them, so the final 8 is cut off.
TEST_F(SceneNodesTest, AShortKeyOfVersionFourCarriesOnlyItsFirstBodyBytes) {
  Scene s;
  s.version = 4;
  s.file2.push_back({4, 16, 1, std::vector<uint8_t>{4, 0, 8, 0, 7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}});
  build(s);
  const EvtChild* k = first(node(4));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->frame, 8);
  EXPECT_EQ(k->aux, 7);
  EXPECT_EQ((std::vector<int>(k->body + 8, k->body + 16)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(k->body[0], 0);
}

TEST_F(SceneNodesTest, AnUnboundSourceBuildsNothing) {
  // Held in a local and not in source_, so TearDown does not release it as well.
  EvtSceneSource* s = evtSceneSourceCreate();
  EXPECT_EQ(evtLoadSceneNodes(s, work_), 0);
  EXPECT_EQ(work_->nodeCount, 0);
  EXPECT_EQ(evtLoadSceneNodes(nullptr, work_), 0);
  evtSceneSourceRelease(s, nullptr);
}

}  // namespace

namespace {

std::vector<std::string> gArgs;
// The hooks must return text that outlives the call. The static map keeps each string for the
// whole run, and its entries do not move when others are added, so earlier pointers stay valid.
const char* text_of(const std::string& s) {
  static std::map<std::string, std::string> texts;
  return texts.emplace(s, s).first->second.c_str();
}

// Adds a message window whose calls write down the variables they are given. Texts are logged as
// the slot and the text, numbers with a # before the value, so an argument set through the wrong
// call is noticed.
class MessageArgsTest : public SceneNodesTest {
 protected:
  void SetUp() override {
    SceneNodesTest::SetUp();
    gArgs.clear();
    EvtMessageWindowCalls c{};
    c.record_count = [](int32_t) { return 4; };
    c.set_variable_text = [](int32_t, int32_t slot, const char* t) {
      gArgs.push_back(std::to_string(slot) + " " + (t ? t : "(null)"));
    };
    c.set_variable = [](int32_t, int32_t slot, int32_t v, int32_t) {
      gArgs.push_back(std::to_string(slot) + " #" + std::to_string(v));
    };
    c.link_title = [](int32_t link) { return text_of("title" + std::to_string(link)); };
    c.link_arcana = [](int32_t link) { return link + 10; };
    c.arcana_name = [](int32_t arcana) { return text_of("arcana" + std::to_string(arcana)); };
    c.link_level = [](int32_t) { return 6; };
    // The window code is given the address of calls_, so the table must be a member that lasts
    // until TearDown takes it away again, not the local it was filled in.
    calls_ = c;
    evtMessageWindowUseCalls(&calls_);
  }
  void TearDown() override {
    evtMessageWindowUseCalls(nullptr);
    SceneNodesTest::TearDown();
  }
  // The work's window as an open one, and the event's numbers.
  void open_window(int32_t major, int32_t minor) {
    // Marks the window as open directly, with no message shown. It must come after the work is
    // cleared, which would close the window again.
    auto* w = reinterpret_cast<EvtMessageWindow*>(work_->messageWindow);
    w->open = 1;
    w->handle = 5;
    work_->majorNo = major;
    work_->minorNo = minor;
  }
  EvtMessageWindowCalls calls_{};
};

// With link 3 active and event 910/1, slot 0 gets the title, slot 1 the arcana name for 3 + 10 =
// 13 and slot 2 the level 6. A closed window or any of the other event numbers listed leaves the
// variables alone.
TEST_F(MessageArgsTest, TheLinkEventsNameTheActiveLinkWhileTheWindowIsOpen) {
  datSetActiveSocialLink(3);
  struct Case {
    int32_t major, minor;
    bool open;
    std::vector<std::string> args;
  };
  const Case cases[] = {{910, 1, true, {"0 title3", "1 arcana13", "2 #6"}},
                        {910, 1, false, {}},
                        {910, 2, true, {}},
                        {809, 1, true, {}},  // no social-link change pending
                        {808, 1, true, {}}};  // no pending event block
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major * 10 + c.minor);
    std::memset(reinterpret_cast<uint8_t*>(work_) + 4, 0, kEvtWorkBytes - 4);
    gArgs.clear();
    if (c.open) open_window(c.major, c.minor);
    // The numbers are set with the window closed too, so that the second case differs from the
    // first by the window alone.
    work_->majorNo = c.major;
    work_->minorNo = c.minor;
    build({});
    EXPECT_EQ(gArgs, c.args);
    evtSceneSourceRelease(source_, nullptr);
    source_ = nullptr;
  }
}

// A link number of 255 is refused: the assertion hook runs and no variable is set, although window
// and event number are those of the case that names the link.
TEST_F(MessageArgsTest, WithoutAValidActiveLinkNoLinkIsNamed) {
  datSetActiveSocialLink(255);
  open_window(910, 1);
  build({});
  EXPECT_TRUE(gArgs.empty());
  EXPECT_FALSE(event_test::seen().asserts.empty());
}

}  // namespace
