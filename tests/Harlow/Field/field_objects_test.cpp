// The field objects and the teleport pad: which markers they take (on random floors and elsewhere),
// the item inside, their models and base rings, the pad's decision, and the rebuild and removal.
// The neighbours are a recorder; markers, rooms, the hero and the loaded models are planted.
#include <algorithm>
#include <deque>
#include <string>

#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_unit_object.h"
#include "Kernel/process.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

struct ObjectAnswers {
  int32_t randomFloor = 0, bossFloor = 0, floorEffect = 0, objectCount = 0;
  int failedClones = 0;  // clones of the treasure models that fail first
  std::deque<GuestAddress> entries;  // what the weighted pick gives, in order (then 0)
  std::vector<std::string> lines;
  std::vector<int> asserts;
};
ObjectAnswers& oa() {
  static ObjectAnswers a;
  return a;
}
void note(const std::string& s) { oa().lines.push_back(s); }
std::string num(float f) { return std::to_string(static_cast<int>(f)); }
int count_of(const std::string& prefix) {
  return static_cast<int>(std::count_if(oa().lines.begin(), oa().lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}
bool noted(const std::string& s) { return std::find(oa().lines.begin(), oa().lines.end(), s) != oa().lines.end(); }

constexpr GuestAddress kModel1 = 0x1F70000, kModel2 = 0x1F70400, kPadModel = 0x1F70800, kBaseModel = 0x1F70C00;
// Clones are tagged by the loaded model they copy: a clone's first word names its source.
std::string source_of(GuestAddress clone) {
  const GuestAddress s = qz_guest_read32(clone);
  return s == kModel1 ? "obj1" : s == kModel2 ? "obj2" : s == kPadModel ? "pad" : s == kBaseModel ? "base" : "?";
}
// A zeroed block from the test arena.
GuestAddress take(uint32_t n) {
  void* p = sgtest::arena_alloc(n, 0);
  std::memset(p, 0, n);
  return qz_h2g(p);
}
constexpr GuestAddress kManagerAddress = 0x1F60040;

const FldObjectCalls kRecorder = {
    [] { return oa().randomFloor; },
    [] { return oa().bossFloor; },
    ScriptedRandom::draw,
    [] { return 7; },
    [] { return oa().floorEffect; },
    [](int32_t, int32_t, int32_t floor) {
      note("object_count " + std::to_string(floor));
      return oa().objectCount;
    },
    [](int32_t, int32_t, int32_t) -> GuestAddress {
      if (oa().entries.empty()) return 0;
      const GuestAddress e = oa().entries.front();
      oa().entries.pop_front();
      return e;
    },
    [](int32_t id, int32_t rank, int32_t effect, GuestAddress out) {
      note("with_rank " + std::to_string(id) + " " + std::to_string(rank) + " " + std::to_string(effect));
      qz_guest_write32(out, 0xAAAA0000u | static_cast<uint32_t>(id));
      return 1;
    },
    [](int32_t id, GuestAddress out) {
      note("rolled " + std::to_string(id));
      qz_guest_write32(out, 0xBBBB0000u | static_cast<uint32_t>(id));
      return 1;
    },
    [](GuestAddress model) -> GuestAddress {
      if ((model == kModel1 || model == kModel2) && oa().failedClones > 0) {
        --oa().failedClones;
        note("clone failed");
        return 0;
      }
      const GuestAddress m = take(64);
      qz_guest_write32(m, model);
      return m;
    },
    [](GuestAddress m, int16_t layer) { note("layer " + source_of(m) + " " + std::to_string(layer)); },
    [](GuestAddress m, const float* a, float deg, int32_t mode) {
      note("rotate " + source_of(m) + " " + num(a[0]) + num(a[1]) + num(a[2]) + " " + num(deg) + " " +
           std::to_string(mode));
    },
    [](GuestAddress m, const float* v, int32_t mode) {
      note("translate " + source_of(m) + " " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " " +
           std::to_string(mode));
    },
    [](GuestAddress m, const float* s, int32_t mode) {
      note("scale " + source_of(m) + " " + num(s[0]) + " " + num(s[1]) + " " + num(s[2]) + " " + std::to_string(mode));
    },
    [](GuestAddress m) { note("update " + source_of(m)); },
    [](uint32_t index, GuestAddress model) -> uint32_t {
      const GuestAddress r = plant_scene_res(kManagerAddress, take(layout::kSceneResRecord), kResModelFld, index);
      qz_guest_write32(r + scene_res::kModelFld, model);
      note("create_res " + std::to_string(index) + " " + source_of(model));
      return kResModelFld << 10 | index;
    },
    [](uint32_t id) { note("destroy_res " + std::to_string(id)); },
    [](uint32_t id, int32_t on) { note("visible " + std::to_string(id) + " " + std::to_string(on)); },
    [] { note("rebuild_grid"); },
};

class FieldObjects : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    ASSERT_EQ(kManager, kManagerAddress);
    Q_FldObject_UseCalls(&kRecorder);
    Q_AssertObserve([](const char*, int line) { oa().asserts.push_back(line); });
    reset();
  }
  // A fresh field: the blocks cleared, an empty scene, the loaded models, a quiet recorder.
  static void reset() {
    clear_field_globals();
    plant_scene(kScene, kManager, 1, 1);
    oa() = ObjectAnswers{};
    ScriptedRandom::values({0});
    fld_state()->objectModel1 = kModel1;
    fld_state()->objectModel2 = kModel2;
    qz_guest_write32(kFldDungeonFloorModel, kPadModel);
    qz_guest_write32(kFldBaseModel, kBaseModel);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    Q_FldObject_UseCalls(nullptr);
    FieldUnits::TearDown();
  }
  // Markers join at the head of their list: planted in reverse, they stand in the given order.
  void markers(uint32_t type, std::vector<std::pair<float, float>> at) {
    for (auto it = at.rbegin(); it != at.rend(); ++it)
      plant_marker(kManager, zeroed(layout::kSceneResRecord), type, 0, it->first, 5.0f, it->second, 90.0f);
  }
  // The hero at the markers' height.
  static void hero_at(float x, float z) { fld_party_row(0)->model = plant_model(zeroed(layout::kModel), x, 5, z); }
  static GuestAddress entry(uint16_t id, uint8_t rank, uint8_t flags) {
    const GuestAddress e = take(12);
    qz_guest_ptr<uint16_t>(e)[1] = id;
    qz_guest_ptr<uint8_t>(e)[5] = rank;
    qz_guest_ptr<uint8_t>(e)[7] = flags;
    return e;
  }
  void entries(int n) {
    for (int i = 0; i < n; ++i) oa().entries.push_back(entry(100, 0, 0));
  }
  static float x_of(const uint8_t* head) { return reinterpret_cast<const float*>(head + 256)[0]; }
  static float z_of(const uint8_t* head) { return reinterpret_cast<const float*>(head + 256)[2]; }
  static std::vector<std::pair<float, float>> placed() {
    std::vector<std::pair<float, float>> out;
    for (int k = 0; k < kFldObjectCount; ++k)
      if (fld_object(k)->inUse) out.push_back({x_of(fld_object(k)->marker), z_of(fld_object(k)->marker)});
    return out;
  }
  static int32_t count() { return fld_word<int32_t>(kFldObjectCountWord); }
  static void place_objects() {
    run([] { Q_FldObject_PlaceFloorObjects(); });
  }
  static void place_pad() {
    run([] { Q_FldDungeon_PlaceTeleportPad(); });
  }
};

TEST_F(FieldObjects, OffRandomFloorsEveryMarkerGetsAnObjectWithItsModelRingAndRoom) {
  oa().objectCount = 1;  // not a limit here
  markers(kFldObjectMarkerType, {{0, 0}, {1000, 800}, {-200, 0}});
  hero_at(0, 0);  // nearness does not count off random floors
  const GuestAddress first = entry(100, 0, 0), second = entry(200, 0, 1), third = entry(300, 0, 0);
  oa().entries = {first, second, third};
  // The room of cell (1, 1), where the second marker stands ((1000 + 400) / 800 = 1.75).
  const GuestAddress room = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFld, 5);
  plant_cell(kFldStateAddress, 1, 1, static_cast<uint16_t>(kResFld << 10 | 5));
  fld_object(31)->inUse = 1;  // cleared by the placement
  fld_word<int32_t>(kFldObjectCountWord) = 9;
  place_objects();

  EXPECT_TRUE(noted("object_count 7"));
  ASSERT_EQ(placed(), (std::vector<std::pair<float, float>>{{0, 0}, {1000, 800}, {-200, 0}}));
  EXPECT_EQ(count(), 3);
  const GuestAddress want[] = {first, second, third};
  for (int k = 0; k < 3; ++k) {
    const FldObject* o = fld_object(k);
    EXPECT_EQ(o->entry, want[k]);
    EXPECT_EQ(o->resId, static_cast<int16_t>(kResModelFld << 10 | (1022 - k))) << k;
    SceneRes* res = MT_Scene_GetRes(static_cast<uint16_t>(o->resId));
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res_word(res, kFldModelResRing), o->ring);
    EXPECT_EQ(source_of(o->ring), "base");
    EXPECT_EQ(source_of(res_word(res, scene_res::kModelFld)), k == 1 ? "obj2" : "obj1");
    EXPECT_EQ(res_word(res, kFldModelResRoom), k == 1 ? room : 0u) << k;
  }
  // One object's model in full: layer 3, turned and moved (mode 2), its ring turned, scaled by 30,
  // moved and updated, then shown.
  const std::vector<std::string> second_model = {
      "create_res 1021 obj2",          "layer obj2 3",   "rotate obj2 010 90 2", "translate obj2 1000 5 800 2",
      "rotate base 010 90 2",          "scale base 30 30 30 2", "translate base 1000 5 800 2", "update base",
      "visible " + std::to_string(kResModelFld << 10 | 1021) + " 1"};
  auto at = std::find(oa().lines.begin(), oa().lines.end(), "create_res 1021 obj2");
  ASSERT_NE(at, oa().lines.end());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(second_model.size())), second_model);
  EXPECT_EQ(fld_object(31)->inUse, 0);
}

TEST_F(FieldObjects, NoObjectCountNoObjectsUnlessTheFloorEffectIsTwo) {
  struct Case {
    int32_t effect, objectCount, random;
    size_t placed;
  } cases[] = {
      {0, 0, 1, 0},   // no objects on this floor
      {1, 0, 0, 0},   // neither elsewhere
      {2, 0, 1, 10},  // the floor effect places up to 10
      {0, 3, 1, 3},   // the floor row's count is the limit
      {2, 3, 1, 10},  // the effect's limit wins
  };
  for (const Case& k : cases) {
    reset();
    oa().floorEffect = k.effect;
    oa().objectCount = k.objectCount;
    oa().randomFloor = k.random;
    std::vector<std::pair<float, float>> at;
    for (int i = 0; i < 12; ++i) at.push_back({1000.0f * (i + 1), 0});
    markers(kFldObjectMarkerType, at);
    entries(12);
    place_objects();
    EXPECT_EQ(placed().size(), k.placed) << k.effect << " " << k.objectCount << " " << k.random;
    EXPECT_EQ(count(), static_cast<int32_t>(k.placed));
  }
}

TEST_F(FieldObjects, RandomFloorObjectsKeepClearOfHeroAndPadAndSpreadOut) {
  oa().randomFloor = 1;
  oa().floorEffect = 2;
  hero_at(0, 0);
  FldTeleportPad* pad = fld_teleport_pad();
  pad->state = 1;
  reinterpret_cast<float*>(pad->marker + 256)[0] = 2000;
  markers(kFldObjectMarkerType,
          {{300, 0}, {2200, 0}, {1000, 0}, {1050, 0}, {5000, 0}, {-3000, 0}, {0, 6000}, {499.99f, 0}});
  entries(10);
  place_objects();
  // (300, 0) and (499.99, 0) lie within 500 of the hero, (2200, 0) within 500 of the pad. The first
  // object takes the first marker left; (1050, 0) lies within 100 of it for ever after. Then the
  // largest summed distance: (0, 6000) over the tie of (5000, 0) and (-3000, 0) at 4000 each; then
  // (5000, 0) at 4000 + 7810 over (-3000, 0) at 4000 + 6708; then (-3000, 0), and nothing is left.
  EXPECT_EQ(placed(), (std::vector<std::pair<float, float>>{{1000, 0}, {0, 6000}, {5000, 0}, {-3000, 0}}));
  EXPECT_EQ(count(), 4);
}

TEST_F(FieldObjects, TheItemInsideFollowsTheEntrysIdAndRank) {
  struct Case {
    uint16_t id;
    uint8_t rank;
    const char* call;  // null: no item
    uint32_t word;
  } cases[] = {
      {3000, 0, "rolled 3000", 0xBBBB0000u | 3000}, {3999, 4, "with_rank 3999 2 4", 0xAAAA0000u | 3999},
      {4000, 3, "rolled 4000", 0xBBBB0000u | 4000}, {4999, 0, "rolled 4999", 0xBBBB0000u | 4999},
      {5000, 2, nullptr, 0},
  };
  for (const Case& k : cases) {
    reset();
    markers(kFldObjectMarkerType, {{0, 0}});
    oa().objectCount = 1;
    oa().entries = {entry(k.id, k.rank, 0)};
    place_objects();
    ASSERT_EQ(placed().size(), 1u) << k.id;
    EXPECT_EQ(count_of("rolled") + count_of("with_rank"), k.call ? 1 : 0) << k.id;
    if (k.call) {
      EXPECT_TRUE(noted(k.call)) << k.id;
    }
    const uint8_t* item = fld_object(0)->item;
    EXPECT_EQ(qz_guest_read32(qz_h2g(item)), k.word) << k.id;
    EXPECT_TRUE(std::all_of(item + 4, item + 20, [](uint8_t b) { return b == 0; })) << k.id;
  }
}

TEST_F(FieldObjects, AnObjectSetWithNoWeightStopsThePlacement) {
  markers(kFldObjectMarkerType, {{0, 0}, {1000, 0}});
  oa().objectCount = 2;
  oa().entries = {entry(100, 0, 0)};  // then none
  place_objects();
  EXPECT_EQ(oa().asserts, std::vector<int>{2140});
  EXPECT_EQ(placed().size(), 1u);
  EXPECT_EQ(count(), 1);
}

TEST_F(FieldObjects, ThePadIsDecidedByChanceOnDungeonAndBossFloorsOnly) {
  struct Case {
    const char* what;
    int32_t random, boss;
    uint16_t chance;
    std::vector<uint32_t> draws;
    int32_t state;
    int drawsMade;
  } cases[] = {
      {"other field", 0, 0, 100, {0}, 0, 0},
      {"chance 30, draw 29 tries", 1, 0, 30, {129, 0}, 1, 2},
      {"chance 30, draw 30 does not", 1, 0, 30, {230}, 2, 1},
      {"boss floor always tries", 0, 1, 0, {99, 0}, 1, 2},
  };
  for (const Case& k : cases) {
    reset();
    oa().randomFloor = k.random;
    oa().bossFloor = k.boss;
    fld_state()->floorParam3 = k.chance;
    markers(kFldPadMarkerType, {{3000, 0}});
    ScriptedRandom::values(k.draws);
    place_pad();
    EXPECT_EQ(fld_teleport_pad()->state, k.state) << k.what;
    EXPECT_EQ(ScriptedRandom::draws(), k.drawsMade) << k.what;
    EXPECT_EQ(count_of("create_res"), k.state == 1 ? 1 : 0) << k.what;
    if (k.boss) {
      EXPECT_EQ(fld_state()->floorParam3, 100) << k.what;
    }
  }
}

TEST_F(FieldObjects, ThePadTakesAMarkerAwayFromTheHeroWithinTwelveDraws) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> at;
    std::vector<uint32_t> draws;  // after the chance draw
    int32_t state;
    int drawsMade;
    float x;
  } cases[] = {
      {"no pad marker", {}, {}, 2, 1, 0},
      {"the k-th marker by the draw", {{100, 0}, {4000, 0}, {6000, 0}}, {5}, 1, 2, 6000},
      {"near ones drawn again", {{100, 0}, {4000, 0}}, {0, 2, 0, 1}, 1, 5, 4000},
      {"exactly 500 is not farther", {{500, 0}}, {0}, 2, 13, 0},
      {"all near: twelve draws", {{100, 0}, {-300, 0}}, {0, 1}, 2, 13, 0},
      {"the twelfth draw finds one too late", {{100, 0}, {4000, 0}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, 13, 4000},
  };
  for (const Case& k : cases) {
    reset();
    oa().randomFloor = 1;
    fld_state()->floorParam3 = 100;
    hero_at(0, 0);
    markers(kFldPadMarkerType, k.at);
    std::vector<uint32_t> draws = {0};
    draws.insert(draws.end(), k.draws.begin(), k.draws.end());
    // The listed draws, then draws that keep hitting the first marker.
    for (int i = 0; i < 20; ++i) draws.push_back(0);
    ScriptedRandom::values(draws);
    place_pad();
    const FldTeleportPad* pad = fld_teleport_pad();
    EXPECT_EQ(pad->state, k.state) << k.what;
    EXPECT_EQ(ScriptedRandom::draws(), k.drawsMade) << k.what;
    EXPECT_EQ(x_of(pad->marker), k.x) << k.what;
  }
}

TEST_F(FieldObjects, APlacedPadIsBuiltOnEveryCallAndObjectsKeepClearOfIt) {
  oa().randomFloor = 1;
  oa().objectCount = 2;
  fld_state()->floorParam3 = 100;
  hero_at(0, 0);
  markers(kFldPadMarkerType, {{2000, 800}});
  markers(kFldObjectMarkerType, {{2100, 800}, {4000, 0}});
  entries(2);
  ScriptedRandom::values({0});
  run([] { Q_FldDungeon_PlacePadAndObjects(); });
  const FldTeleportPad* pad = fld_teleport_pad();
  ASSERT_EQ(pad->state, 1);
  EXPECT_EQ(placed(), (std::vector<std::pair<float, float>>{{4000, 0}}));
  const std::vector<std::string> pad_model = {
      "create_res 1023 pad",   "rotate pad 010 90 2",        "translate pad 2000 5 800 2", "rotate base 010 90 2",
      "scale base 50 50 50 2", "translate base 2000 5 800 2", "update base",
      "visible " + std::to_string(kResModelFld << 10 | 0x3FF) + " 1"};
  ASSERT_GE(oa().lines.size(), pad_model.size());
  EXPECT_EQ(std::vector<std::string>(oa().lines.begin(), oa().lines.begin() + 8), pad_model);
  SceneRes* res = MT_Scene_GetRes(kResModelFld << 10 | 0x3FF);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res_word(res, kFldModelResRing), pad->ring);
  EXPECT_FALSE(noted("layer pad 3"));
  EXPECT_EQ(count(), 1);  // the one object: the pad is not counted

  // After a battle: built again from the record with no draw; a pad that is not there stays away.
  oa().lines.clear();
  const int drawn = ScriptedRandom::draws();
  place_pad();
  EXPECT_EQ(ScriptedRandom::draws(), drawn);
  EXPECT_EQ(count_of("create_res 1023 pad"), 1);
  EXPECT_EQ(count(), 1);  // nor counted again when rebuilt
  fld_teleport_pad()->state = 2;
  oa().lines.clear();
  place_pad();
  EXPECT_TRUE(oa().lines.empty());
}

// An object whose model could not be cloned stands without one and is not counted: on a random
// floor its placement goes to the next marker, and removing it counts nothing down.
TEST_F(FieldObjects, AnObjectWhoseCloneFailedIsNotCountedAndLeavesItsPlacement) {
  oa().randomFloor = 1;
  oa().floorEffect = 0;
  oa().objectCount = 2;
  oa().failedClones = 1;
  hero_at(0, 0);
  markers(kFldObjectMarkerType, {{1000, 0}, {3000, 0}, {6000, 0}, {9000, 0}});
  entries(4);
  place_objects();
  EXPECT_EQ(count_of("clone failed"), 1);
  EXPECT_EQ(count_of("create_res"), 2);
  EXPECT_EQ(placed().size(), 3u);  // the model-less one and the two the limit allows
  EXPECT_EQ(count(), 2);
  FldObject* bare = fld_object(0);
  ASSERT_EQ(bare->inUse, 1);
  ASSERT_EQ(bare->resId, 0);
  run([&] { Q_FldObject_Destroy(bare); });
  EXPECT_EQ(bare->inUse, 0);
  EXPECT_EQ(count(), 2);
}

TEST_F(FieldObjects, AfterABattleObjectsReappearWhereTheyWereButAnOpenedOneDoesNot) {
  markers(kFldObjectMarkerType, {{0, 0}, {1000, 0}, {2000, 0}});
  oa().objectCount = 3;
  entries(3);
  place_objects();
  ASSERT_EQ(count(), 3);
  FldObject* opened = fld_object(1);
  const GuestAddress entryKept = opened->entry;
  oa().lines.clear();
  run([&] { Q_FldObject_Destroy(opened); });
  EXPECT_EQ(oa().lines,
            (std::vector<std::string>{"destroy_res " + std::to_string(kResModelFld << 10 | 1021), "rebuild_grid"}));
  EXPECT_EQ(opened->inUse, 0);
  EXPECT_EQ(opened->resId, 0);
  EXPECT_EQ(opened->entry, entryKept);  // only the first 12 bytes are cleared
  EXPECT_EQ(count(), 2);
  // Destroying it again (a second reset of the same object) does nothing at all.
  oa().lines.clear();
  run([&] { Q_FldObject_Destroy(opened); });
  EXPECT_TRUE(oa().lines.empty());
  EXPECT_EQ(count(), 2);

  oa().lines.clear();
  run([] { Q_FldObject_RecreateModels(); });
  EXPECT_EQ(count_of("create_res"), 2);
  EXPECT_TRUE(noted("create_res 1022 obj1"));
  EXPECT_TRUE(noted("create_res 1020 obj1"));
  EXPECT_TRUE(noted("translate obj1 2000 5 0 2"));
  EXPECT_FALSE(noted("translate obj1 1000 5 0 2"));
  EXPECT_EQ(oa().lines.back(), "rebuild_grid");
  EXPECT_EQ(placed(), (std::vector<std::pair<float, float>>{{0, 0}, {2000, 0}}));
}

}  // namespace
}  // namespace field_test
