// The dungeon rooms: a room's resources from its room model and hit image (turned and moved with
// the room, hit areas and spawn, object and pad markers only on random floors), the cell marker
// words by marker count and turn, the marker positions, the window of rooms shown for each camera
// yaw and the enemy symbols shown near the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_fldDungeonCell.h"
#include "Harlow/Field/q_fldDungeonLayout.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Kernel/process.h"
#include "Scene/resrc_mng.h"
#include "sg/sg_math.h"
#include "field_fixture.h"

namespace {

using namespace field_test;
using Cell = std::pair<int32_t, int32_t>;
using Cells = std::set<Cell>;

constexpr GuestAddress kRoomModel = 0x1F80000;  // FldRc of room kind 2
constexpr GuestAddress kClone = 0x1F90000;      // what the clone stand-in hands out
constexpr GuestAddress kHitImage = 0x1FA0000;
constexpr int kKind = 2;

struct CloneCall {
  GuestAddress model;
  float position[3];
  int32_t turns;
};
std::vector<CloneCall> sClones;
std::vector<int> sAsserts;
Cell sHeroCell{0, 0};
float sYaw = 0.0f;
std::set<GuestAddress> sNearRows;

GuestAddress clone_room(GuestAddress model, const float* position, int32_t turns) {
  sClones.push_back({model, {position[0], position[1], position[2]}, turns});
  std::memset(qz_g2h(kClone), 0, sizeof(FldRc));
  FldRc* rc = fldrc_at(kClone);
  rc->placementCount = 3;
  rc->placements[0].kind = kFldRcPlaceModel;
  rc->placements[0].model = 0x1FB0000;
  rc->placements[1].kind = kFldRcPlaceEffect;
  rc->placements[1].effectTree = 0x1FB0100;
  rc->placements[2].kind = kFldRcPlaceShared;  // not handed over
  rc->placements[2].model = 0x1FB0200;
  return kClone;
}
const FldDungeonCellCalls kRecording = {
    clone_room,
    [](KwlnTask*) { return sHeroCell.first; },
    [](KwlnTask*) { return sHeroCell.second; },
    [] { return sYaw; },
    [](GuestAddress a, GuestAddress, float distance) {
      EXPECT_EQ(distance, 2000.0f);
      return sNearRows.count(a) ? 1 : 0;
    },
};

class DungeonCellsTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    sClones.clear();
    sAsserts.clear();
    sNearRows.clear();
    scene()->manager = qz_h2g(resrcMngCreate());
    ASSERT_NE(scene()->manager, 0u);
    ids(21, 0);  // a random floor
    std::memset(state()->cells, 0, sizeof state()->cells);
    std::memset(qz_g2h(kRoomModel), 0, sizeof(FldRc));
    for (int k = 0; k < 9; ++k) state()->worlds[k] = k == kKind ? kRoomModel : 0;
    state()->worldCount = 9;
    std::memset(qz_g2h(kFldEnemyRows), 0, kFldEnemyRowCount * kFldUnitRowSize);
    Q_FldDungeon_UseCellCalls(&kRecording);
    Q_AssertObserve([](const char*, int line) { sAsserts.push_back(line); });
    // The engine's own vector transforms (the room's turn uses them).
    qz_guest_write32(kSgVectorOffsetWord, 0x200);
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    Q_FldDungeon_UseCellCalls(nullptr);
    state()->worldCount = 0;
    FieldTest::TearDown();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  static void ids(int32_t major, int32_t minor) {
    scene()->major = major;
    scene()->minor = minor;
  }
  static SceneRes* make(int type, uint32_t index) {
    return resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene()->manager), (type << 10) | index);
  }
  static void hit_image(const HbnBuilder& hbn) {
    const std::vector<uint8_t> image = hbn.build();
    std::memcpy(qz_g2h(kHitImage), image.data(), image.size());
    fldrc_at(kRoomModel)->hitData = kHitImage;
  }
  // A room of the layout: its origin and cells as the generator writes them.
  static void room(int x, int z, int w, int d, int turn, int level) {
    for (int r = 0; r < d; ++r)
      for (int c = 0; c < w; ++c) {
        FldDungeonCell* g = fld_dungeon_cell(x + c, z + r);
        if (!g) continue;
        g->type = kFldCellRoom;
        g->kind = kKind;
        g->width = uint8_t(w), g->depth = uint8_t(d);
        g->turn = uint8_t(turn);
        g->level = int8_t(level);
      }
    fld_dungeon_cell(x, z)->origin = 1;
  }
  static std::vector<std::string> made() {
    std::vector<std::string> out;
    for (uint32_t type = 10; type <= 19; ++type)
      for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next))
        out.push_back(std::to_string(type) + ":" + std::to_string(r->resID & 0x3FF));
    std::sort(out.begin(), out.end());
    return out;
  }
  static bool shown(const SceneRes* r) { return (r->flags & 0x2) != 0; }
  static std::vector<float> marker_pos(int x, int z) {
    float p[3] = {9, 9, 9};
    Q_FldDungeon_GetCellMarkerPos(p, x, z);
    return {p[0], p[1], p[2]};
  }
};

// 1e-3: the turn is the engine's rotation matrix, whose sines of quarter turns are not exact.
void expect_near3(const float* got, std::vector<float> want, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-3) << what << " axis " << k;
}

HbnBuilder room_block(int cellMarkers) {
  HbnBuilder hbn;
  hbn.areas = {{0x0407, 0, 55, {0, 0, 0}, 200, 100, 0}};
  hbn.pieces[0] = {{1, {0, 0, 0}, 0}};       // type 14: the field loader's
  hbn.pieces[1] = {{9, {100, 0, 0}, 100}};   // enemy spawn
  hbn.pieces[2] = {{9, {0, 0, 100}, 90}};    // floor object
  hbn.pieces[3] = {{9, {0, 50, 0}, 0}};      // teleport pad
  for (int m = 0; m < cellMarkers; ++m) hbn.pieces[4].push_back({uint16_t(30 + m), {float(10 * m), 0, 0}, 0});
  return hbn;
}

TEST_F(DungeonCellsTest, RoomResourcesTurnedAndMovedWithTheRoomOnARandomFloor) {
  hit_image(room_block(4));
  room(3, 4, 2, 2, 1, 1);
  Q_FldDungeon_InitCells();

  ASSERT_EQ(sClones.size(), 1u);
  EXPECT_EQ(sClones[0].model, kRoomModel);
  expect_near3(sClones[0].position, {2800, 300, 3600}, "room position");
  EXPECT_EQ(sClones[0].turns, 3);  // (1 & 3) ^ 2
  EXPECT_EQ(made(), (std::vector<std::string>{"10:0", "11:0", "12:67", "13:7", "15:0", "16:0", "17:0", "18:0", "18:1",
                                               "18:2", "18:3"}));
  SceneRes* room = MT_Scene_GetRes((12 << 10) | 67);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(shown(room));
  EXPECT_EQ(res_word(room, scene_res::kFldResource), kClone);
  for (Cell c : {Cell{3, 4}, Cell{4, 4}, Cell{3, 5}, Cell{4, 5}})
    EXPECT_EQ(uint16_t(fld_dungeon_cell(c.first, c.second)->roomResId), (12 << 10) | 67);
  EXPECT_EQ(fld_dungeon_cell(5, 4)->roomResId, 0);
  // The clone's models and effects belong to the room now.
  for (int type : {10, 11}) {
    SceneRes* r = MT_Scene_GetRes((type << 10) | 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(res_word(r, 256), uint32_t((12 << 10) | 67));
    EXPECT_TRUE(shown(r));
  }
  EXPECT_EQ(res_word(MT_Scene_GetRes(10 << 10), scene_res::kModelFld), 0x1FB0000u);
  EXPECT_EQ(fldrc_at(kClone)->placementCount, 0);
  // A 270-degree turn takes +x to +z, +z to -x and -z to +x.
  SceneRes* hit = MT_Scene_GetRes((13 << 10) | 7);
  EXPECT_EQ(res_word(hit, scene_res::kHitValue), 55u);
  expect_near3(&res_float(hit, scene_res::kHitCorners), {2850, 300, 3500}, "hit corner 0 (-100, -50)");
  expect_near3(&res_float(hit, scene_res::kHitCorners + 36), {2750, 300, 3700}, "hit corner 3 (100, 50)");
  struct Marker {
    int type;
    std::vector<float> position;
    float yaw;
  } markers[] = {
      {15, {2800, 300, 3700}, 10},   // 100 + 270 = 370, less 360
      {16, {2700, 300, 3600}, 360},  // 90 + 270: not above 360
      {17, {2800, 350, 3600}, 270},
  };
  for (const Marker& m : markers) {
    SceneRes* r = MT_Scene_GetRes(uint32_t(m.type) << 10);
    ASSERT_NE(r, nullptr) << m.type;
    expect_near3(&res_float(r, scene_res::kPosPosition), m.position, std::to_string(m.type));
    EXPECT_NEAR(res_float(r, scene_res::kPosSize), m.yaw, 1e-3) << m.type;
  }
  // Turn 1: m1 m3 / m0 m2; marker m lies at (10 m, 0, 0) of the model, (2800, 300, 3600 + 10 m).
  const int want[4][3] = {{3, 4, 1}, {4, 4, 3}, {3, 5, 0}, {4, 5, 2}};
  for (const auto& w : want) {
    EXPECT_EQ(fld_dungeon_cell(w[0], w[1])->markerResId, (18 << 10) | w[2]);
    const std::vector<float> p = marker_pos(w[0], w[1]);
    expect_near3(p.data(), {2800, 300, 3600.0f + 10 * w[2]}, "cell marker " + std::to_string(w[2]));
  }
  EXPECT_TRUE(sAsserts.empty());
}

TEST_F(DungeonCellsTest, BossFloorsGetOnlyTheRoomsAndTheirCellMarkers) {
  ids(51, 1);
  hit_image(room_block(1));
  room(6, 6, 1, 1, 0, 0);
  Q_FldDungeon_InitCells();
  EXPECT_EQ(made(), (std::vector<std::string>{"10:0", "11:0", "12:102", "18:0"}));
  EXPECT_EQ(fld_dungeon_cell(6, 6)->markerResId, 18 << 10);
  expect_near3(marker_pos(6, 6).data(), {4800, 0, 4800 - 0.0f}, "one marker, turn 0 is a half turn");
  // Off the dungeon floors there are no marker positions.
  ids(10, 1);
  EXPECT_EQ(marker_pos(6, 6), (std::vector<float>{0, 0, 0}));
}

TEST_F(DungeonCellsTest, CellMarkerWordsByCountAndTurn) {
  struct Case {
    int markers, turn;
    int want[4];  // cells (x, z), (x+1, z), (x, z+1), (x+1, z+1); -2: not written
    bool asserted;
  } cases[] = {
      {3, 0, {-1, 0, 1, 2}, false}, {3, 1, {0, 2, -1, 1}, false}, {3, 2, {2, 1, 0, -1}, false},
      {3, 3, {1, -1, 2, 0}, false}, {4, 2, {3, 2, 1, 0}, false},  {4, 3, {2, 0, 3, 1}, false},
      {2, 0, {-2, -2, -2, -2}, false}, {5, 0, {-2, -2, -2, -2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.markers) + " markers, turn " + std::to_string(c.turn));
    SetUp();
    hit_image(room_block(c.markers));
    room(7, 7, 2, 2, c.turn, 0);
    Q_FldDungeon_BuildCellRoom(119, 7, 7);
    EXPECT_EQ(MT_Scene_GetTotalResInList(18), c.markers);  // all of them are made
    const Cell cells[4] = {{7, 7}, {8, 7}, {7, 8}, {8, 8}};
    for (int k = 0; k < 4; ++k) {
      const int32_t word = fld_dungeon_cell(cells[k].first, cells[k].second)->markerResId;
      EXPECT_EQ(word, c.want[k] == -2 ? 0 : c.want[k] < 0 ? -1 : (18 << 10) | c.want[k]) << k;
      // The closed corner of the L-shaped hall has no marker position.
      if (c.want[k] == -1) {
        EXPECT_EQ(marker_pos(cells[k].first, cells[k].second), (std::vector<float>{0, 0, 0}));
      }
    }
    EXPECT_EQ(sAsserts, c.asserted ? std::vector<int>{530} : std::vector<int>{});
    TearDown();
  }
}

TEST_F(DungeonCellsTest, OnlyRoomOriginsAreBuiltAndOverhangsAreReported) {
  hit_image(room_block(0));
  room(3, 3, 2, 1, 0, 0);
  Q_FldDungeon_BuildCellRoom(52, 4, 3);  // inside the room, not its origin
  Q_FldDungeon_BuildCellRoom(0, 0, 0);   // free
  EXPECT_TRUE(made().empty());
  EXPECT_TRUE(sClones.empty());
  // A room reaching past the grid: reported, built on the cells there are.
  room(15, 15, 2, 2, 0, 0);
  Q_FldDungeon_BuildCellRoom(255, 15, 15);
  EXPECT_EQ(sAsserts, (std::vector<int>{313, 314}));
  EXPECT_EQ(uint16_t(fld_dungeon_cell(15, 15)->roomResId), (12 << 10) | 255);
  // A room model without a hit image: the room and its carried objects only.
  fldrc_at(kRoomModel)->hitData = 0;
  Q_FldDungeon_BuildCellRoom(51, 3, 3);
  EXPECT_EQ(MT_Scene_GetTotalResInList(13), 1);  // the first room's
}

TEST_F(DungeonCellsTest, WindowOfCellsForEachCameraYaw) {
  const Cells ahead = {{-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {-2, 1}, {-1, 1}, {0, 1},
                       {1, 1},   {2, 1},  {-2, 2}, {-1, 2}, {0, 2},  {1, 2}, {2, 2}, {-1, 3}, {0, 3},  {1, 3}};
  const Cells diagonal = {{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {-1, 0}, {0, 0}, {1, 0},
                          {2, 0},   {3, 0},  {-1, 1}, {0, 1},  {1, 1},  {2, 1}, {3, 1},
                          {-1, 2},  {0, 2},  {1, 2},  {2, 2},  {0, 3},  {1, 3}};
  auto turned = [](const Cells& s, int xx, int xz, int zx, int zz) {
    Cells out;
    for (Cell c : s) out.insert({xx * c.first + xz * c.second, zx * c.first + zz * c.second});
    return out;
  };
  struct Case {
    float yaw;
    Cells want;
  } cases[] = {
      {0.0f, ahead},
      {22.5f, ahead},
      {-22.5f, ahead},
      {22.51f, diagonal},
      {67.5f, diagonal},
      {90.0f, turned(ahead, 0, 1, 1, 0)},      // f = dx, s = dz
      {112.5f, turned(ahead, 0, 1, 1, 0)},
      {135.0f, turned(diagonal, 1, 0, 0, -1)}, // (+1, -1)
      {157.51f, turned(ahead, 1, 0, 0, -1)},   // f = -dz
      {180.0f, turned(ahead, 1, 0, 0, -1)},
      {-179.0f, turned(ahead, 1, 0, 0, -1)},
      {-157.5f, turned(diagonal, -1, 0, 0, -1)},
      {-112.5f, turned(ahead, 0, -1, 1, 0)},   // f = -dx
      {-67.5f, turned(diagonal, -1, 0, 0, 1)},
      {-22.51f, turned(diagonal, -1, 0, 0, 1)},
      {NAN, {}},
  };
  for (const Case& c : cases) {
    int32_t cells[21][2];
    const int32_t n = fld_dungeon_view_window(c.yaw, cells);
    Cells got;
    for (int i = 0; i < n; ++i) got.insert({cells[i][0], cells[i][1]});
    EXPECT_EQ(size_t(n), got.size()) << c.yaw;
    EXPECT_EQ(got, c.want) << c.yaw;
  }
}

TEST_F(DungeonCellsTest, VisibilityShowsTheRoomsAroundTheHeroAndTheNearEnemies) {
  // A 1 x 1 room on every cell.
  for (int z = 0; z < 16; ++z)
    for (int x = 0; x < 16; ++x) {
      make(kResFld, 16 * z + x)->flags |= 0x2;
      fld_dungeon_cell(x, z)->roomResId = int16_t((12 << 10) | (16 * z + x));
    }
  SceneRes* nearModel = make(kResModelFld, 1);
  res_word(nearModel, 256) = (12 << 10) | 17;  // room (1, 1)
  SceneRes* farEffect = make(kResFldEffect, 2);
  res_word(farEffect, 256) = (12 << 10) | 85;  // room (5, 5)
  farEffect->flags |= 0x2;
  SceneRes* loose = make(kResModelFld, 3);  // no room: keeps its flag
  loose->flags |= 0x2;
  SceneRes* enemies[3];
  for (int e = 0; e < 3; ++e) {
    enemies[e] = make(kResModelChar, 4 + e);
    enemies[e]->flags |= (e == 1 ? 0x2 : 0);
    FldUnit* row = fld_enemy_row(e);
    row->genus = e == 2 ? 0 : 0x100;  // row 2 is not in use
    row->sceneRes = qz_h2g(enemies[e]);
  }
  sNearRows = {qz_h2g(fld_enemy_row(0))};
  SceneRes* hero = make(kResModelChar, 0);
  res_word(hero, scene_res::kCharCtlTask) = 0x1FC0000;
  sHeroCell = {1, 1};
  sYaw = -135.0f;  // north-west: the window reaches past the grid's corner
  Q_FldDungeon_UpdateCellVisibility();

  Cells visible;
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next))
    if (shown(r)) visible.insert({(r->resID & 0x3FF) % 16, (r->resID & 0x3FF) / 16});
  EXPECT_EQ(visible, (Cells{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(qz_guest_read32(kFldDungeonHeroCellX), 1u);
  EXPECT_EQ(qz_guest_read32(kFldDungeonHeroCellZ), 1u);
  EXPECT_TRUE(shown(nearModel));
  EXPECT_FALSE(shown(farEffect));
  EXPECT_TRUE(shown(loose));
  EXPECT_TRUE(shown(enemies[0]));   // near
  EXPECT_FALSE(shown(enemies[1]));  // far
  EXPECT_FALSE(shown(enemies[2]));  // not in use: untouched

  // Without the hero every room is shown and the last hero cell kept.
  MT_Scene_DestroyRes(0x400);
  sHeroCell = {9, 9};
  Q_FldDungeon_UpdateCellVisibility();
  int hidden = 0;
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next)) hidden += !shown(r);
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(qz_guest_read32(kFldDungeonHeroCellX), 1u);
  EXPECT_TRUE(shown(farEffect));

  // Off the dungeon floors nothing changes.
  ids(10, 1);
  MT_Scene_GetRes((12 << 10) | 3)->flags &= ~0x2u;
  Q_FldDungeon_UpdateCellVisibility();
  EXPECT_FALSE(shown(MT_Scene_GetRes((12 << 10) | 3)));
}

}  // namespace
