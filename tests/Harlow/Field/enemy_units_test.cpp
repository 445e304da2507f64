// The enemy units: rows from encounters and markers, the reaper, spawn marker choice, set-up and
// rebuild on the field, the field enemy table file and the enemy pop scheduler with the reaper's
// countdown. The enemies' neighbours are a recorder; groups, models and files are planted.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "platform/guestlib/gport.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "party_fixture.h"

namespace field_test {
namespace {

struct EnemyAnswers {
  std::map<int32_t, std::vector<uint8_t>> levels;  // member levels by encounter number
  std::set<int32_t> flags;
  std::deque<int32_t> picks;  // encounters the pick gives, in order (then 0x10001)
  int32_t floorCount = 0, keepCount = 0, floorEffect = 0;
  uint32_t scenarioMode = 0;
  std::set<GuestAddress> notReady, engaging;
  float reaperAt[3] = {1600, 0, 2400};
  std::map<std::string, std::string> files;
  bool loaded = true;
  std::set<int32_t> noGroup;  // encounters the group maker makes no group for (no table row)
  std::vector<std::string> lines;
};
EnemyAnswers& ea() {
  static EnemyAnswers a;
  return a;
}
void note(const std::string& s) { ea().lines.push_back(s); }
bool noted(const std::string& s) { return std::find(ea().lines.begin(), ea().lines.end(), s) != ea().lines.end(); }
int noted_count(const std::string& prefix) {
  int n = 0;
  for (const auto& l : ea().lines) n += l.rfind(prefix, 0) == 0;
  return n;
}
GuestAddress alloc(uint32_t n) { return party().alloc(n); }
KwlnTask* idle_task(const char* name) {
  return kwlnTaskCreate(nullptr, name, 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
}
GuestAddress loaded_request(const std::string& bytes) {
  const GuestAddress r = alloc(sizeof(HCdvdRequest));
  auto* q = qz_guest_ptr<HCdvdRequest>(r);
  q->state = kCdvdDone;
  q->data = alloc(static_cast<uint32_t>(bytes.size()) + 1);
  q->size = static_cast<uint32_t>(bytes.size());
  std::memcpy(qz_g2h(q->data), bytes.data(), bytes.size());
  return r;
}

const FldEnemyUnitCalls kRecorder = {
    [](int32_t encounter) {
      if (ea().noGroup.count(encounter)) return GuestAddress{0};
      const auto& lv = ea().levels[encounter & 0xFFFF];
      const GuestAddress g = alloc(12), units = alloc(60 * 6);
      qz_guest_ptr<uint16_t>(g)[1] = static_cast<uint16_t>(lv.size());
      qz_guest_write32(g + 4, units);
      for (size_t k = 0; k < lv.size(); ++k) *qz_guest_ptr<uint8_t>(units + 60 * k + 6) = lv[k];
      return g;
    },
    [](int32_t f) { return ea().flags.count(f) ? 1 : 0; },
    [](int32_t f, int32_t v) {
      v ? (void)ea().flags.insert(f) : (void)ea().flags.erase(f);
      note("flag " + std::to_string(f) + " " + std::to_string(v));
    },
    [] { return ea().scenarioMode; },
    [](int32_t, int32_t, int32_t) {
      note("pick");
      if (ea().picks.empty()) return 0x10001;
      const int32_t e = ea().picks.front();
      ea().picks.pop_front();
      return e;
    },
    [](int32_t, int32_t, int32_t) { return ea().floorCount; },
    [](int32_t, int32_t, int32_t) { return ea().keepCount; },
    [] { return 3; },
    [] { return ea().floorEffect; },
    [](uint16_t type, int16_t id) {
      const GuestAddress m = plant_model(alloc(layout::kModel), 0, 0, 0);
      note("model " + std::to_string(type) + " " + std::to_string(id));
      return m;
    },
    [](GuestAddress m) { return ea().notReady.count(m) ? 0 : 1; },
    [](uint32_t index, int32_t shadow, GuestAddress model) -> GuestAddress {
      note("char_res " + std::to_string(index) + " " + std::to_string(shadow));
      const GuestAddress r =
          plant_scene_res(party().manager, alloc(layout::kSceneResRecord), kResModelChar, index, 0);
      qz_guest_write32(r + layout::kResModel, model);
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | index), 0, 0.0f);
      qz_guest_write32(r + layout::kResCharCtl, ctl ? qz_h2g(ctl) : 0);
      return r;
    },
    [](GuestAddress, int32_t slot, int32_t motion, int32_t blend, int32_t loop) {
      note("anim " + std::to_string(slot) + " " + std::to_string(motion) + " " + std::to_string(blend) + " " +
           std::to_string(loop));
    },
    [](GuestAddress, const float* s, int32_t mode) {
      note("scale " + std::to_string(static_cast<int>(s[0] * 10)) + " " + std::to_string(mode));
    },
    [](GuestAddress, GuestAddress, float radius) { note("ring " + std::to_string(static_cast<int>(radius))); },
    [](GuestAddress) { return idle_task("collis mover"); },
    [](int32_t row) {
      note("think " + std::to_string(row));
      return idle_task("ene think");
    },
    [](GuestAddress row) { return ea().engaging.count(row) ? 1 : 0; },
    [] {
      note("icon");
      return idle_task("field icon");
    },
    [](KwlnTask*, GuestAddress) { note("icon_model"); },
    [](KwlnTask*, int32_t on) { note("icon_visible " + std::to_string(on)); },
    [](float* out) { std::memcpy(out, ea().reaperAt, 12); },
    [](const char* path) { return ea().files.count(path) ? 1 : 0; },
    [](const char* path) { return loaded_request(ea().files[path]); },
    [](const char* path) {
      note(std::string("request ") + path);
      return loaded_request(ea().files[path]);
    },
    [](GuestAddress) { return ea().loaded ? 1 : 0; },
    [](GuestAddress) { note("destroy_request"); },
};

class EnemyUnits : public PartyUnits {
 protected:
  void SetUp() override {
    PartyUnits::SetUp();
    ea() = EnemyAnswers{};
    Q_FldUnit_UseEnemyCalls(&kRecorder);
    qz_guest_write32(kBtlEncountTablePointer, 0x1F00000);
    for (int s = 0; s < 4; ++s) {  // the scale vectors: size class s scales by s + 0.5
      const float v[3] = {s + 0.5f, s + 0.5f, s + 0.5f};
      std::memcpy(qz_g2h(kFldUnitScaleTable + 12 * s), v, 12);
    }
    field(21, 0);
  }
  void TearDown() override {
    Q_FldUnit_UseEnemyCalls(nullptr);
    PartyUnits::TearDown();
  }
  GuestAddress marker(float x, float z, float yaw = 0, uint32_t index = 0) {
    return plant_marker(kManager, zeroed(layout::kSceneResRecord), kEnemyTypeMarker, index, x, 0, z, yaw);
  }
  // Markers join at the head of their list: planted in reverse, they stand in the given order.
  void markers(std::vector<std::pair<float, float>> at) {
    for (auto it = at.rbegin(); it != at.rend(); ++it) marker(it->first, it->second);
  }
  static FldUnit* create(int32_t encounter, GuestAddress m) {
    FldUnit* r = nullptr;
    run([&] { r = Q_FldUnit_CreateEnemy(encounter, m); });
    return r;
  }
  static int32_t spawn(int32_t limit) {
    int32_t n = 0;
    run([&] { n = Q_FldUnit_SpawnEnemies(limit); });
    return n;
  }
  static float marker_x(const FldUnit* r) { return reinterpret_cast<const float*>(r->ownMarker + 256)[0]; }
  static int32_t count() { return Q_FldUnit_GetEnemyCount(); }
  // The hero on the field at (x, 0, z).
  void hero_at(float x, float z) {
    const GuestAddress model = plant_model(zeroed(layout::kModel), x, 0, z);
    plant_unit_row(kFldPartyRows, zeroed(12), model, zeroed(layout::kSceneResRecord), 1);
  }
};

// The words whose place in the executable's data is not known (the weapon record count, the
// field root's script phase, pad speed, archive request and memory words) lie in the memory the
// platform hands to guest code, each its own, none inside the executable's image; the dungeon
// task and its floor model keep their places in the executable's data.
TEST_F(EnemyUnits, WordsWithoutAKnownPlaceLieInPortMemory) {
  const GuestAddress words[] = {kFldEnemyWeaponRecordCount, kFldScriptPhase, kFldPadSpeedFactor, kFldPadMoveSpeed,
                                kFldPadSpeedConst,          kFldPacRequest,  kFldFpcRequest,     kFldMemoryWord};
  std::set<GuestAddress> seen;
  for (GuestAddress a : words) {
    EXPECT_GE(a, kGportStart) << std::hex << a;
    EXPECT_LE(a + 4, kGportEnd) << std::hex << a;
    EXPECT_EQ(a % 4, 0u) << std::hex << a;
    EXPECT_TRUE(seen.insert(a).second) << std::hex << a;
  }
  for (GuestAddress a : {kFldDungeonTaskWord, kFldDungeonFloorModel}) EXPECT_LT(a, kGportStart) << std::hex << a;
  // The units' blocks after the unit rows (the enemy table image to the follower words), one
  // stretch of port memory, past the field's other words in its block.
  EXPECT_GE(GuestAddress(kFldEnemyTableImage), kGportStart);
  EXPECT_LE(GuestAddress(kFldBlocksEnd), kGportEnd);
  EXPECT_EQ(kFldBlocksEnd - kFldEnemyTableImage, 0x26D8u);
  EXPECT_GE(GuestAddress(kFldEnemyTableImage), kFldEnemyWeaponRecordCount + 4);
}

TEST_F(EnemyUnits, EncounterBandDecidesKindModelSizeAndLevel) {
  struct Case {
    const char* what;
    int32_t major, minor, encounter;
    std::vector<uint8_t> levels;
    int32_t kind, sizeClass, level;
    const char* model;
  } cases[] = {
      {"one member", 21, 0, 0x10007, {9}, 1, 1, 9, "model 8 1"},
      {"three members, mean truncated", 21, 0, 0x20008, {4, 5, 7}, 2, 2, 5, "model 8 2"},
      {"four members of the strong band", 21, 0, 0x40009, {1, 1, 1, 1}, 3, 3, 1000, "model 8 4"},
      {"band 1 on field (51, 1)", 51, 1, 0x1000A, {2, 3}, 5, 2, 2, "model 8 1"},
      {"unknown band is a normal enemy", 21, 0, 0x3000B, {6}, 1, 1, 6, "model 8 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clear_field_globals();
    ea().lines.clear();
    field(k.major, k.minor);
    ea().levels[k.encounter & 0xFFFF] = k.levels;
    fld_enemy_row(0)->kind = 7;  // what the row held before
    FldUnit* r = create(k.encounter, marker(1250, -500));
    ASSERT_EQ(r, fld_enemy_row(0));
    EXPECT_EQ(r->kind, k.kind);
    EXPECT_EQ(r->sizeClass, k.sizeClass);
    EXPECT_EQ(r->level, k.level);
    EXPECT_TRUE(noted(k.model));
    EXPECT_EQ(r->encountRow, 0x1F00000u + 28u * (k.encounter & 0xFFFF));
    EXPECT_EQ(r->marker, qz_h2g(r->ownMarker));
    EXPECT_EQ(marker_x(r), 1250.0f);
    EXPECT_EQ(r->cellX, 2);
    EXPECT_EQ(r->cellZ, 0);  // (-500 + 400) / 800 truncates toward zero
    EXPECT_EQ(count(), 1);
  }
}

TEST_F(EnemyUnits, TheEnemyCountFollowsTheLiveRowsWhateverTheBand) {
  auto live = [] {
    int n = 0;
    for (int e = 0; e < kFldEnemyRowCount; ++e) n += fld_enemy_row(e)->genus != 0;
    return n;
  };
  field(3, 1);
  const GuestAddress m = marker(0, 0);
  testing::internal::CaptureStderr();
  // Bands 1, 2 and 4, an unknown band 3, and the fallback encounter 1 (band 0) of a failed pick.
  for (int32_t e : {0x10001, 0x20002, 0x40003, 0x30004}) ASSERT_NE(create(e, m), nullptr);
  ea().picks = {0x1FFFF};
  EXPECT_EQ(spawn(5), 1);  // off random floors one enemy per marker: the one planted above
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzpc: field enemy: encounter 0x30004 has band 3, not 1, 2 or 4; placed as a normal enemy"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("qzpc: field enemy: encounter 0x1 has band 0"), std::string::npos) << err;
  EXPECT_EQ(fld_enemy_row(4)->kind, 1);
  EXPECT_EQ(live(), 5);
  EXPECT_EQ(count(), live());
  for (int e : {3, 0, 4}) {
    run([&] { Q_FldUnit_Destroy(fld_enemy_row(e)); });
    EXPECT_EQ(count(), live()) << "row " << e;
  }
  run([] { Q_FldUnit_DestroyAllEc(); });
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(count(), 0);
}

// An encounter the group maker makes no group for (no row in the encounter table) places no
// enemy: no row, model or count is taken, with one line, and the spawn goes on with the next
// marker; the reaper's likewise.
TEST_F(EnemyUnits, AnEncounterWithoutAGroupPlacesNoEnemy) {
  field(3, 1);
  ea().noGroup = {0x10005, kReaperEncounter};
  fld_enemy_row(0)->kind = 7;  // what the row held before
  testing::internal::CaptureStderr();
  EXPECT_EQ(create(0x10005, marker(0, 0)), nullptr);
  const float at[3] = {800, 0, 1600};
  FldUnit* reaper = nullptr;
  run([&] { reaper = Q_FldUnit_CreateReaper(0, at); });
  EXPECT_EQ(reaper, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "qzpc: field enemy: encounter 0x10005 has no enemy group; no enemy is placed\n"
            "qzpc: field enemy: the reaper's encounter has no enemy group; no reaper is placed\n");
  EXPECT_EQ(fld_enemy_row(0)->genus, 0u);
  EXPECT_EQ(fld_enemy_row(0)->kind, 7);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(noted_count("model"), 0);
  // Off random floors the next marker still gets its enemy.
  marker(800, 0);
  ea().picks = {0x10005, 0x10006};
  testing::internal::CaptureStderr();
  EXPECT_EQ(spawn(5), 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(), 1);
  EXPECT_NE(fld_enemy_row(0)->genus, 0u);
  EXPECT_EQ(fld_enemy_row(1)->genus, 0u);
}

TEST_F(EnemyUnits, FullRowsAndFlag5141KeepEnemiesAndTheReaperOff) {
  const GuestAddress m = marker(0, 0);
  for (int e = 0; e < kFldEnemyRowCount; ++e) ASSERT_NE(create(0x10001, m), nullptr);
  EXPECT_EQ(create(0x10001, m), nullptr);
  const float at[3] = {800, 0, 1600};
  FldUnit* reaper = nullptr;
  run([&] { reaper = Q_FldUnit_CreateReaper(0, at); });
  EXPECT_EQ(reaper, nullptr);
  EXPECT_EQ(count(), 24);

  clear_field_globals();
  ea().flags.insert(kFlagNoEnemies);
  run([&] { reaper = Q_FldUnit_CreateReaper(0, at); });
  EXPECT_EQ(reaper, nullptr);
  EXPECT_EQ(spawn(5), 0);
  ea().flags.clear();
  run([&] { reaper = Q_FldUnit_CreateReaper(0, at); });
  ASSERT_NE(reaper, nullptr);
  EXPECT_EQ(reaper->kind, 4);
  EXPECT_EQ(reaper->level, 1000);
  EXPECT_EQ(reaper->encountRow, 0x1F00000u + 28u * 506u);
  EXPECT_TRUE(noted("model 8 3"));
  EXPECT_EQ(reaper->cellX, 1);
  EXPECT_EQ(reaper->cellZ, 2);
}

TEST_F(EnemyUnits, OffRandomFloorsEveryMarkerGetsAnEnemyWhateverTheLimit) {
  field(3, 1);
  markers({{0, 0}, {100, 0}, {200, 0}});
  ea().picks = {0x20005, 0x1FFFF};  // the second pick fails: encounter 1 (band 0)
  static int asserts;
  asserts = 0;
  Q_AssertObserve([](const char* source, int line) { asserts += std::string(source) == "q_unit" && line == 1404; });
  EXPECT_EQ(spawn(1), 3);
  Q_AssertObserve(nullptr);
  EXPECT_EQ(asserts, 1);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(marker_x(fld_enemy_row(2)), 200.0f);
  EXPECT_EQ(fld_enemy_row(0)->kind, 2);
  EXPECT_EQ(fld_enemy_row(1)->encountRow, 0x1F00000u + 28u);
  // Excluded fields place nothing.
  clear_field_globals();
  field(24, 2);
  EXPECT_EQ(spawn(10), 0);
  // Field (51, 1): encounters 466, 467, ... of band 1 after each pick.
  field(51, 1);
  ea().lines.clear();
  EXPECT_EQ(spawn(0), 3);
  EXPECT_EQ(noted_count("pick"), 3);
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(fld_enemy_row(e)->kind, 5);
    EXPECT_EQ(fld_enemy_row(e)->encountRow, 0x1F00000u + 28u * (466u + e));
  }
}

TEST_F(EnemyUnits, RandomFloorMarkersKeepAwayFromThePartyAndFromEachOther) {
  unit_answers().random_floor = 1;
  hero_at(0, 0);
  // A is by the hero; B is the first clear one; D is the farthest from B.
  markers({{500, 0}, {3000, 0}, {6000, 0}, {9000, 0}, {4000, 0}});
  EXPECT_EQ(spawn(2), 2);
  EXPECT_EQ(marker_x(fld_enemy_row(0)), 3000.0f);
  EXPECT_EQ(marker_x(fld_enemy_row(1)), 9000.0f);
  // With both standing, no marker is clear of every enemy by 2000 but 6000 (3000 from each):
  EXPECT_EQ(spawn(5), 1);
  EXPECT_EQ(marker_x(fld_enemy_row(2)), 6000.0f);
  // Then none is clear: the walk ends.
  EXPECT_EQ(spawn(5), 0);
  EXPECT_EQ(count(), 3);
  // Floor effect 1 shrinks the keep-away to 1500: 4000 is 2000 from 6000 and 1000 from 3000...
  ea().floorEffect = 1;
  EXPECT_EQ(spawn(5), 0);
  // ...while a marker exactly 1500 from its nearest enemies now passes (the test is strict).
  marker(7500, 0);
  EXPECT_EQ(spawn(5), 1);
  EXPECT_EQ(marker_x(fld_enemy_row(3)), 7500.0f);
}

TEST_F(EnemyUnits, RandomFloorWithEveryRowTakenEndsTheWalk) {
  unit_answers().random_floor = 1;
  marker(0, 0);
  for (int e = 0; e < kFldEnemyRowCount; ++e) fld_enemy_row(e)->genus = 1;  // taken, no marker
  qz_guest_write32(kFldEnemyCount, 0);
  EXPECT_EQ(spawn(30), 1);
}

TEST_F(EnemyUnits, SetUpPlacesTheSymbolAndGivesTasksAndIcons) {
  ea().levels[2] = {1, 1};
  ea().levels[3] = {1};
  FldUnit* glow = create(0x20002, marker(1000, 2000, 90));
  FldUnit* plain = create(0x10003, marker(-800, 0));
  ea().engaging.insert(qz_h2g(glow));
  ea().notReady.insert(plain->model);
  int32_t all = -1;
  run([&] { all = Q_FldUnit_SetupAllEcUnits(); });
  EXPECT_EQ(all, 0);  // row 1 still streams
  EXPECT_TRUE(noted("char_res 100 0"));
  EXPECT_TRUE(noted("anim 0 0 16 1"));
  EXPECT_TRUE(noted("scale 25 2"));  // size class 2
  EXPECT_TRUE(noted("ring 35"));
  EXPECT_TRUE(noted("think 0"));
  const SgMatrix* mx = mdlGetMatrix(qz_g2h(glow->model));
  EXPECT_EQ(mx->pos.x, 1000.0f);
  EXPECT_EQ(mx->pos.z, 2000.0f);
  EXPECT_NEAR(mx->right.z, -1.0f, 1e-6f);  // turned 90 degrees about y
  EXPECT_NE(glow->moverTask, 0u);
  EXPECT_NE(glow->matAnimTask, 0u);
  EXPECT_EQ(glow->iconTask, 0u);  // it will engage: no icon
  EXPECT_EQ(fld_ctl(qz_guest_ptr<KwlnTask>(res_word(qz_guest_ptr<SceneRes>(glow->sceneRes), 480)))->flags &
                0x40000000u,
            0x40000000u);
  ea().notReady.clear();
  run([&] { all = Q_FldUnit_SetupAllEcUnits(); });
  EXPECT_EQ(all, 1);
  EXPECT_EQ(noted_count("char_res"), 2);  // row 0 is not set up twice
  EXPECT_NE(plain->iconTask, 0u);
  EXPECT_EQ(plain->matAnimTask, 0u);
  EXPECT_TRUE(noted("icon_model"));
  EXPECT_TRUE(noted("icon_visible 1"));
}

TEST_F(EnemyUnits, RestoreAfterABattleKeepsTheMatrixAndTheColourTask) {
  ea().levels[2] = {1};
  FldUnit* r = create(0x20002, marker(400, 400, 30));
  run([] { ASSERT_EQ(Q_FldUnit_SetupAllEcUnits(), 1); });
  uint8_t before[64];
  std::memcpy(before, mdlGetMatrix(qz_g2h(r->model)), 64);
  run([] { Q_FldUnit_ReleaseEcSceneRes(0); });
  EXPECT_EQ(r->sceneRes, 0u);
  EXPECT_EQ(r->matAnimTask, 0u);
  std::memset(mdlGetMatrix(qz_g2h(r->model)), 0x55, 64);
  ea().lines.clear();
  run([] { Q_FldUnit_RestoreEcUnits(); });
  EXPECT_EQ(std::memcmp(before, mdlGetMatrix(qz_g2h(r->model)), 64), 0);
  EXPECT_EQ(noted_count("anim"), 0);
  EXPECT_NE(r->matAnimTask, 0u);
  const GuestAddress colour = r->matAnimTask;
  // A kept colour task is not made again.
  r->sceneRes = 0;
  run([] { Q_FldUnit_RestoreEcUnits(); });
  EXPECT_EQ(r->matAnimTask, colour);
  // Released with their models, the symbols are made again by kind.
  run([] { Q_FldUnit_ReleaseEcSceneRes(1); });
  EXPECT_EQ(r->model, 0u);
  ea().lines.clear();
  run([] { Q_FldUnit_CreateEcModels(); });
  EXPECT_TRUE(noted("model 8 2"));
  ea().notReady.insert(r->model);
  EXPECT_EQ(Q_FldUnit_AreAllEcModelsStreamed(), 0);
}

// The glowing symbol's colour task, made by the set-up, runs in the kernel's task pass: counter 0
// gives the sine's zero, and a quarter turn (K = pi, counter 15) the top of the wave.
TEST_F(EnemyUnits, GlowingSymbolPulsesInTheTaskPass) {
  const float k = 3.14159274f;
  std::memcpy(qz_g2h(kFldEnemyColourPhase), &k, 4);
  ea().levels[2] = {1};
  FldUnit* r = create(0x20002, marker(400, 400));
  run([] { ASSERT_EQ(Q_FldUnit_SetupAllEcUnits(), 1); });
  ASSERT_NE(r->matAnimTask, 0u);
  const auto colour = [&] {
    std::array<uint8_t, 4> c;
    std::memcpy(c.data(), mdlGetColor(qz_g2h(r->model)), 4);
    return c;
  };
  pass();
  EXPECT_EQ(colour(), (std::array<uint8_t, 4>{120, 80, 120, 255}));
  for (int i = 0; i < 15; ++i) pass();
  EXPECT_EQ(colour(), (std::array<uint8_t, 4>{220, 50, 160, 255}));
  // Released with the scene resource, the task is gone and the colour stays where it was.
  run([] { Q_FldUnit_ReleaseEcSceneRes(0); });
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(colour(), (std::array<uint8_t, 4>{220, 50, 160, 255}));
}

TEST_F(EnemyUnits, EnemyTableIsCopiedWholeAndBounded) {
  const char path0[] = "field/table/enemy.bin";
  std::memcpy(qz_g2h(kFldEnemyTablePath0), path0, sizeof path0);
  std::memset(qz_g2h(kFldEnemyTablePath1), 0, 32);
  int32_t r = -1;
  // Missing: 0 and the pointers kept.
  run([&] { r = Q_FldUnit_LoadEnemyTable(); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(qz_guest_read32(kFldEnemyTable), 0u);
  std::string file(384 + 24 * 3, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  ea().files[path0] = file;
  run([&] { r = Q_FldUnit_LoadEnemyTable(); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(qz_guest_read32(kFldEnemyTable), kFldEnemyTableImage);
  EXPECT_EQ(qz_guest_read32(kFldEnemyWeaponRecords), kFldEnemyTableImage + 384);
  EXPECT_EQ(std::memcmp(qz_g2h(kFldEnemyTableImage), file.data(), file.size()), 0);
  EXPECT_TRUE(noted("destroy_request"));
  // Three weapon records: held types 0 to 2 have one, 3 and -1 none.
  EXPECT_EQ(qz_guest_read32(kFldEnemyWeaponRecordCount), 3u);
  EXPECT_EQ(Q_FldEnemy_WeaponRecord(2), kFldEnemyTableImage + 384 + 48);
  EXPECT_EQ(Q_FldEnemy_WeaponRecord(3), 0u);
  EXPECT_EQ(Q_FldEnemy_WeaponRecord(-1), 0u);
  // The second scenario's file through the loader's request, longer than the buffer, and then one
  // short of a weapon record: each refused with one line, the installed table kept whole.
  ea().scenarioMode = 1;
  qz_guest_write32(kFldEnemyTableImage + kFldEnemyTableImageSize, 0xCAFEF00D);  // the word after
  GuestAddress req = 0;
  for (uint32_t size : {kFldEnemyTableImageSize + 1, 384u + 23u, 0u}) {
    SCOPED_TRACE(size);
    ea().files["field/table/enemy_derez.bin"] = std::string(size, '\x11');
    run([&] { req = Q_FldEnemy_RequestTable(); });
    ASSERT_NE(req, 0u);
    ea().loaded = false;
    EXPECT_EQ(Q_FldEnemy_InstallTable(req), 0);
    ea().loaded = true;
    testing::internal::CaptureStderr();
    run([&] { r = Q_FldEnemy_InstallTable(req); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);  // the request is done with all the same
    EXPECT_EQ(err, "qzpc: field: the enemy table holds " + std::to_string(size) +
                       " bytes, not 408 to 6528; it is not installed\n");
    EXPECT_EQ(std::memcmp(qz_g2h(kFldEnemyTableImage), file.data(), file.size()), 0);
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(kFldEnemyTableImage + kFldEnemyTableImageSize - 1), 0);
    EXPECT_EQ(qz_guest_read32(kFldEnemyTableImage + kFldEnemyTableImageSize), 0xCAFEF00Du);
    EXPECT_EQ(qz_guest_read32(kFldEnemyWeaponRecords), kFldEnemyTableImage + 384);
    EXPECT_EQ(qz_guest_read32(kFldEnemyWeaponRecordCount), 3u);
  }
  // The synchronous load refuses a bad file as well, and says so in its result.
  ea().scenarioMode = 0;
  ea().files[path0] = std::string(100, '\x22');
  testing::internal::CaptureStderr();
  run([&] { r = Q_FldUnit_LoadEnemyTable(); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(qz_guest_read32(kFldEnemyWeaponRecordCount), 3u);
  // A file filling the buffer exactly: all 256 records.
  ea().files[path0] = std::string(kFldEnemyTableImageSize, '\x33');
  run([&] { r = Q_FldUnit_LoadEnemyTable(); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(qz_guest_read32(kFldEnemyWeaponRecordCount), 256u);
  EXPECT_EQ(Q_FldEnemy_WeaponRecord(255), kFldEnemyTableImage + 384 + 24 * 255);
  // A request that failed ends the wait all the same: it is dropped with its line and nothing is
  // installed.
  run([&] { req = Q_FldEnemy_RequestTable(); });
  ASSERT_NE(req, 0u);
  qz_guest_ptr<HCdvdRequest>(req)->state = kCdvdFailed;
  ea().loaded = false;
  *qz_guest_ptr<uint8_t>(kFldEnemyTableImage) = 0x33;
  testing::internal::CaptureStderr();
  run([&] { r = Q_FldEnemy_InstallTable(req); });
  const std::string said = testing::internal::GetCapturedStderr();
  ea().loaded = true;
  EXPECT_EQ(r, 1);
  EXPECT_NE(said.find("jqpc: field: field/table/enemy.bin could not be read; the enemy table is not installed\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kFldEnemyTableImage), 0x33);
  ea().files.clear();
  run([&] { req = Q_FldEnemy_RequestTable(); });
  EXPECT_EQ(req, 0u);
}

class EnemyPop : public EnemyUnits {
 protected:
  void SetUp() override {
    EnemyUnits::SetUp();
    unit_answers().random_floor = 1;
    run([&] { task_ = Q_FldUnit_CreateEnemyPopSchedulerTask(nullptr); });
    ASSERT_NE(task_, nullptr);
  }
  void TearDown() override {
    kwlnTaskDestroyWithHierarchy(task_);
    EnemyUnits::TearDown();
  }
  static void rooms(int n) {
    for (int k = 0; k < n; ++k) fld_dungeon_cell(k % 16, k / 16)->type = 1;
  }
  void update(int times = 1) {
    run([&] {
      for (int k = 0; k < times; ++k) Q_FldUnit_UpdateEnemyPopSchedulerTask(task_);
    });
  }
  FldEnemyPopWork* w() { return static_cast<FldEnemyPopWork*>(kwlnTaskGetWorkData(task_)); }
  KwlnTask* task_ = nullptr;
};

TEST_F(EnemyPop, FloorEffectsShapeTheStartCountAndTheReaperLimit) {
  struct Case {
    int32_t effect, floorCount;
    int32_t placed;
    uint32_t limit;
  } cases[] = {{0, 3, 3, 400}, {2, 3, 0, 80}, {1, 5, 10, 80}, {3, 12, 18, 80}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.effect);
    clear_field_globals();
    rooms(40);
    for (int i = 0; i < 20; ++i) marker(5000.0f * i, 0, 0, i);
    *w() = FldEnemyPopWork{};
    ea().floorEffect = k.effect;
    ea().floorCount = k.floorCount;
    ea().keepCount = 20;
    update();
    EXPECT_EQ(w()->state, 1);
    EXPECT_EQ(count(), k.placed);
    EXPECT_EQ(w()->reaperLimit, k.limit);
    update();  // set-up
    EXPECT_EQ(w()->state, 2);
    EXPECT_EQ(Q_FldUnit_IsEnemyPopReady(task_), 1);
    update();  // running: only floors without an effect are refilled
    EXPECT_EQ(w()->state, k.effect == 0 ? 1 : 2);
    EXPECT_EQ(count(), k.effect == 0 ? 20 : k.placed);
  }
}

TEST_F(EnemyPop, ReaperCountdownAndPauseWords) {
  EXPECT_FALSE(ea().flags.count(kFlagReaperByTimer));
  rooms(40);
  update(2);
  ASSERT_EQ(w()->state, 2);
  ASSERT_EQ(w()->reaperLimit, 400u);
  EXPECT_EQ(Q_FldUnit_GetReaperCountdownStage(task_), -1);
  update(30 * 341);  // 341 s counted: 59 s remain
  EXPECT_EQ(Q_FldUnit_GetReaperSecondsRemaining(task_), 59);
  EXPECT_EQ(Q_FldUnit_GetReaperCountdownStage(task_), 1);
  // Either pause word stops the count.
  Q_FldUnit_SetEnemyPopPaused(task_, 1);
  update(100);
  Q_FldUnit_SetEnemyPopPaused(task_, 0);
  func_001d3810(task_, 1);
  update(100);
  func_001d3810(task_, 0);
  EXPECT_EQ(w()->frames, 30u * 341u);
  update(30 * 59);
  EXPECT_EQ(Q_FldUnit_GetReaperCountdownStage(task_), 2);
  EXPECT_EQ(Q_FldUnit_GetReaperSecondsRemaining(task_), 0);
  update(30);  // the count reaches 401 s; the next update sees it above the limit
  EXPECT_EQ(count(), 0);
  update();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(fld_enemy_row(0)->kind, 4);
  EXPECT_EQ(w()->state, 1);
  EXPECT_EQ(w()->reapers, 1);
  EXPECT_TRUE(ea().flags.count(kFlagReaperByTimer));
  // The timer brings one reaper only; a summon brings another at once and leaves the flag.
  update(2);
  EXPECT_EQ(count(), 1);
  ea().flags.erase(kFlagReaperByTimer);
  run([&] { Q_FldUnit_SummonReaperNow(task_); });
  EXPECT_EQ(count(), 2);
  EXPECT_FALSE(ea().flags.count(kFlagReaperByTimer));
  // A shorter limit is taken on random floors only; a new scheduler clears the flag.
  run([&] { Q_FldUnit_ShortenReaperLimit(task_, 2); });
  EXPECT_EQ(w()->reaperLimit, 80u);
  ea().flags.insert(kFlagReaperByTimer);
  KwlnTask* second = nullptr;
  run([&] { second = Q_FldUnit_CreateEnemyPopSchedulerTask(nullptr); });
  EXPECT_FALSE(ea().flags.count(kFlagReaperByTimer));
  kwlnTaskDestroyWithHierarchy(second);
}

TEST_F(EnemyPop, NothingHappensAtTheSchoolTripInn) {
  field(14, 5);
  marker(0, 0);
  ea().floorCount = 1;
  update(3);
  EXPECT_EQ(w()->state, 0);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(Q_FldUnit_IsEnemyPopReady(task_), 1);
  EXPECT_EQ(Q_FldUnit_IsEnemyPopReady(nullptr), 1);
  field(21, 0);
  EXPECT_EQ(Q_FldUnit_IsEnemyPopReady(task_), 0);
  EXPECT_EQ(Q_FldUnit_IsEnemyPopReady(nullptr), 0);
}

}  // namespace
}  // namespace field_test
