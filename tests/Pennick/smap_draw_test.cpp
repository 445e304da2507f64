// The mini-map draw task: creation and its record, the mode choice and set-up states of both
// modes, the hidden map, the view (tiles, hero icon, reveal, discoveries, the window walk with its
// symbol calls, the fixed mode, the stair icon), the in-cell scroll offsets and the debug print,
// on planted floors and party rows with recording stand-ins for the pieces not built here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Pennick/w_stparts_dirp.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"

namespace field_test {
namespace {

std::string n(int64_t v) { return std::to_string(v); }
std::string f(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
uint32_t pattern(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

struct Tile {
  int hidden = -1;
  float x = -1, y = -1;
  int alpha = -1;
};
struct Recorder {
  std::vector<std::string> lines;  // everything but the per-cell symbol calls
  std::vector<std::string> symbols;
  std::map<GuestAddress, Tile> tiles;
  int32_t hasSmap = 1, tower = 1, random = 1, boss = 0;
  bool stairIconFails = false;
  int32_t requestCount = 0;
  GuestAddress requests[9] = {};
  std::map<GuestAddress, int32_t> loaded;
};
Recorder& rec() {
  static Recorder r;
  return r;
}
void log(const std::string& s) { rec().lines.push_back(s); }
KwlnTask* child(KwlnTask* parent, const char* name, uint32_t size) {
  void* work = size ? sgtest::arena_calloc(1, size, 0) : nullptr;
  return kwlnTaskCreate(parent, name, 6311, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, work);
}
void cell_call(const std::string& what, int32_t x, int32_t z, int32_t c, int32_t r) {
  rec().symbols.push_back(what + " " + n(x) + " " + n(z) + " " + n(c) + " " + n(r));
}

const SmapDrawCalls& recording_draw_calls() {
  static const SmapDrawCalls calls = {
      [] { return rec().hasSmap; },
      [] { return rec().tower; },
      [] { return rec().random; },
      [] { return rec().boss; },
      [](KwlnTask* parent, uint64_t box, int8_t view, uint8_t mode) {
        float xy[2];
        std::memcpy(xy, &box, 8);
        log("mask " + f(xy[0]) + " " + f(xy[1]) + " " + n(view) + " " + n(mode));
        return child(parent, "w_smap mask draw ", 0);
      },
      [](KwlnTask* parent) -> KwlnTask* {
        log("stair icon");
        return rec().stairIconFails ? nullptr : child(parent, "w_staire_disp_proc", sizeof(StaireDisp));
      },
      [](uint8_t m) { log("sparkles reset " + n(m)); },
      [](KwlnTask*) { log("sparkles step"); },
      [](KwlnTask*, uint8_t m, int32_t x, int32_t z, int32_t c, int32_t r) { cell_call("party" + n(m), x, z, c, r); },
      [](KwlnTask*, int32_t x, int32_t z, int32_t c, int32_t r) { cell_call("enemies", x, z, c, r); },
      [](KwlnTask*, int32_t x, int32_t z, int32_t c, int32_t r) { cell_call("markers", x, z, c, r); },
      [](KwlnTask*, int32_t x, int32_t z, int32_t c, int32_t r) { cell_call("objects", x, z, c, r); },
      [](KwlnTask*, int32_t x, int32_t z, int32_t c, int32_t r) { cell_call("teleport", x, z, c, r); },
      [](KwlnTask* t, int32_t major, int32_t minor) {
        log("request floor " + n(major) + " " + n(minor));
        std::memcpy(smap_draw(t)->floorRequests, rec().requests, sizeof rec().requests);
        return rec().requestCount;
      },
      [](HCdvdRequest* r) { return rec().loaded[qz_h2g(r)]; },
      [](KwlnTask*, int32_t major) { log("floor textures " + n(major)); },
      [](KwlnTask*) { log("floor tiles"); },
      [](KwlnTask*) { log("floor cursor"); },
      [](KwlnTask*) { log("floor scroll"); },
      [](KwlnTask*) { log("floor party"); },
      [](KwlnTask*) { log("floor enemies"); },
      [](KwlnTask* parent, float x, float y, int32_t type) {
        log("boxfill " + f(x) + " " + f(y) + " " + n(type));
        return child(parent, "w_boxfill proc", 0);
      },
      [](KwlnTask*, float x, float y, const int32_t* r) {
        log("boxfill rect " + f(x) + " " + f(y) + " " + n(r[0]) + " " + n(r[1]) + " " + n(r[2]) + " " + n(r[3]));
      },
      [](KwlnTask*, int32_t depth) { log("boxfill depth " + n(depth)); },
      [](KwlnTask*, int32_t flag) { log("boxfill shown " + n(flag)); },
      [](KwlnTask* t, float x, float y) {
        rec().tiles[qz_h2g(t)].x = x;
        rec().tiles[qz_h2g(t)].y = y;
      },
      [](KwlnTask* t, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        EXPECT_EQ(r + g + b, 3 * 255);
        rec().tiles[qz_h2g(t)].alpha = a;
      },
      [](void* texture) {
        log("texture destroy " + n(qz_h2g(texture)));
        return 1;
      },
  };
  return calls;
}

const SmapCalls& recording_pieces() {
  static const SmapCalls calls = [] {
    SmapCalls c = smap_default_calls();
    c.destroy_request = [](HCdvdRequest* r) -> int32_t {
      log("release " + n(qz_h2g(r)));
      return 1;
    };
    c.tile_create = [](KwlnTask* parent, GuestAddress, uint8_t, int32_t, float, float) {
      return child(parent, "w_tmx_disp_proc", 0);
    };
    c.tile_hidden = [](KwlnTask* t, int32_t hidden) { rec().tiles[qz_h2g(t)].hidden = hidden; };
    // The centre of the 126 x 126 box (the box anchor of type 0).
    c.box_anchor = [](int32_t, int16_t w1, int16_t h1, int16_t, int16_t) {
      return SgV2d{float(w1 / 2), float(h1 / 2)};
    };
    c.cell_marker_pos = [](float* out, int32_t column, int32_t row) {
      out[0] = 800.0f * float(column);
      out[1] = 0.0f;
      out[2] = 800.0f * float(row);
    };
    return c;
  }();
  return calls;
}

class SmapDrawTask : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Recorder{};
    sprResetLists();
    std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
    fld_word<uint8_t>(kSmapStairsFound) = 0;
    fld_word<uint8_t>(kSmapEscapeFound) = 0;
    fld_word<uint8_t>(kSmapReady) = 0;
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    qz_guest_write32(kSmapSpriteSet, 0x1F50000);
    W_Misc_UseSmapCalls(&recording_pieces());
    W_Misc_UseSmapDrawCalls(&recording_draw_calls());
  }
  void TearDown() override {
    W_Misc_UseSmapDrawCalls(nullptr);
    W_Misc_UseSmapCalls(nullptr);
    for (GuestAddress s = sprSpriteListHead(); s; s = sprSpriteListHead()) campD8SubmitSprite(s);
    sprResetLists();
    FieldUnits::TearDown();
  }

  static FldDungeonCell* cell(int c, int r) { return fld_dungeon_cell(c, r); }
  static void room(int c, int r, uint8_t kind, uint8_t sides = 0) {
    FldDungeonCell* x = cell(c, r);
    x->type = 1;
    x->origin = 1;
    x->kind = kind;
    x->sides = sides;
  }
  static uint64_t box(float x, float y) {
    uint64_t v;
    const float xy[2] = {x, y};
    std::memcpy(&v, xy, 8);
    return v;
  }
  static KwlnTask* create(uint64_t b = box(32.0f, 251.0f)) {
    KwlnTask* t = nullptr;
    run([&] { t = W_Misc_CreateSmapDrawProcTask(nullptr, b); });
    return t;
  }
  static GuestAddress update(KwlnTask* t) {
    GuestAddress r = 0;
    run([&] { r = W_Misc_UpdateSmapDrawProcTask(t); });
    return r;
  }
  // A task through its set-up into the view state (three updates), visible.
  static KwlnTask* viewing() {
    KwlnTask* t = create();
    W_Misc_SetSmapDrawVisible(t, 1);
    for (int i = 0; i < 3; ++i) update(t);
    EXPECT_EQ(smap_draw(t)->state, kSmapView);
    rec().lines.clear();
    rec().symbols.clear();
    return t;
  }
  // A party (rows 0 to 3) or enemy (rows 4 and up as enemy row - 4) unit at world (x, z), its
  // controller keeping the cell of that position.
  void unit(FldUnit* row, uint32_t index, float x, float z) {
    row->genus = zeroed(12);
    row->sceneRes = unit_res(kResModelChar, index, x, 0, z, &row->model);
    run([&] {
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | index), 0, 30.0f);
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
    });
    place(row, x, z);
  }
  static void place(FldUnit* row, float x, float z) {
    matrix(row->model)->pos.x = x;
    matrix(row->model)->pos.z = z;
    FldCtl* ctl = fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(row->sceneRes + scene_res::kCharCtlTask)));
    ctl->gridX = static_cast<int32_t>((x + 400.0f) / 800.0f);
    ctl->gridZ = static_cast<int32_t>((z + 400.0f) / 800.0f);
  }
  // Follower m with a think record (exploring), so that the reveal's discoveries can run.
  void follower(int m, float x, float z) {
    unit(fld_party_row(m), static_cast<uint32_t>(m), x, z);
    auto* w = qz_guest_ptr<NpcThink>(zeroed(sizeof(NpcThink)));
    w->mode = kNpcExplore;
    w->member = static_cast<uint8_t>(m);
    run([&] {
      fld_party_row(m)->thinkTask = qz_h2g(kwlnTaskCreate(nullptr, "npc think proc", 10, nullptr, nullptr, w));
    });
  }
  static int count(const std::vector<std::string>& v, const std::string& prefix) {
    int k = 0;
    for (const std::string& s : v) k += s.rfind(prefix, 0) == 0;
    return k;
  }
  static Tile& tile_at(KwlnTask* t, int c, int r) { return rec().tiles[smap_draw(t)->tiles[16 * r + c].task]; }
  static const CampD8Sprite* corner(KwlnTask* t, int k) {
    return qz_guest_ptr<CampD8Sprite>(smap_draw(t)->frameCorners[k]);
  }
  static StaireDisp* stair(KwlnTask* t) {
    return static_cast<StaireDisp*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(smap_draw(t)->stairIcon)));
  }
};

// ---- Creation, readiness, visibility, fixed mode and the end ----

TEST_F(SmapDrawTask, CreationMakesTheRecordAtTheGivenBoxOnlyOnFieldsWithAMiniMap) {
  fld_word<uint8_t>(kSmapReady) = 1;
  rec().hasSmap = 0;
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 1);  // nothing made, nothing changed

  rec().hasSmap = 1;
  KwlnTask* t = create(box(40.5f, 260.0f));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "w_smap draw proc");
  EXPECT_EQ(t->priority, 4207u);
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 0);
  int32_t ready = -1;
  run([&] { ready = FUN_0042ba30(); });
  EXPECT_EQ(ready, 0);
  const SmapDraw* w = smap_draw(t);
  EXPECT_EQ(w->boxX, 40.5f);
  EXPECT_EQ(w->boxY, 260.0f);
  EXPECT_EQ(w->viewSize, 7);
  EXPECT_EQ(w->cellSize, 18);
  EXPECT_EQ(w->floorMapEntry, -1);
  EXPECT_EQ(w->state, 0);
  EXPECT_EQ(w->visible, 0);
  // Everything else zero.
  SmapDraw z{};
  z.boxX = w->boxX;
  z.boxY = w->boxY;
  z.viewSize = 7;
  z.cellSize = 18;
  z.floorMapEntry = -1;
  EXPECT_EQ(std::memcmp(&z, w, sizeof z), 0);

  W_Misc_SetSmapDrawVisible(t, 1);
  EXPECT_EQ(w->visible, 1);
  W_Misc_SetSmapDrawVisible(t, 0);
  EXPECT_EQ(w->visible, 0);
  // The fixed mode copies the hero's position whatever the flag.
  unit(fld_party_row(0), 0, 1234.0f, 5678.0f);
  run([&] { W_Misc_SetSmapDrawFixedPosition(t, 0); });
  EXPECT_EQ(w->fixed, 0);
  EXPECT_EQ(w->fixedPosition[0], 1234.0f);
  EXPECT_EQ(w->fixedPosition[2], 5678.0f);
  place(fld_party_row(0), 10.0f, 20.0f);
  run([&] { W_Misc_SetSmapDrawFixedPosition(t, 1); });
  EXPECT_EQ(w->fixed, 1);
  EXPECT_EQ(w->fixedPosition[0], 10.0f);
  EXPECT_EQ(w->fixedPosition[2], 20.0f);
}

TEST_F(SmapDrawTask, TheModeIsChosenByTheFieldAndAFieldOutsideTheTowerEndsOnTheSecondUpdate) {
  struct Case {
    const char* what;
    int32_t tower, random, boss;
    uint8_t next;
  };
  for (const Case& k : {Case{"random floor", 1, 1, 0, kSmapStart}, Case{"boss floor", 1, 0, 1, kSmapStart},
                        Case{"other tower field", 1, 0, 0, kSmapFloorRequest},
                        Case{"outside the tower", 0, 1, 1, kSmapEnd}}) {
    SCOPED_TRACE(k.what);
    rec().tower = k.tower;
    rec().random = k.random;
    rec().boss = k.boss;
    KwlnTask* t = create();
    EXPECT_EQ(update(t), 0u);
    EXPECT_EQ(smap_draw(t)->state, k.next);
    if (k.next == kSmapEnd) {
      EXPECT_EQ(update(t), kKwlnTaskEnd);
    }
  }
  EXPECT_EQ(count(rec().lines, "mask"), 0);
}

TEST_F(SmapDrawTask, TheCellMiniMapMakesItsMaskThenItsPiecesWhileHiddenAndIsReadyAfter) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);  // the centre of cell (5, 5)
  follower(1, 4800.0f + 200.0f, 4000.0f);         // 200 east of the centre of (6, 5)
  unit(fld_enemy_row(2), 20, 2400.0f, 4000.0f);   // the centre of (3, 5)
  fld_object(4)->inUse = 1;
  float* obj = qz_guest_ptr<float>(kFldObjects + 312 * 4 + 268);
  obj[0] = 4000.0f;
  obj[2] = 4000.0f + 600.0f;
  fld_teleport_pad()->state = 1;
  float* pad = qz_guest_ptr<float>(kFldTeleportPad + 260);
  pad[0] = 7200.0f;
  pad[2] = 1600.0f;
  // The stair room anchored at (9, 9), entered from (8, 9).
  room(9, 9, 8, 0x02);
  room(8, 9, 1);
  room(5, 5, 0);

  KwlnTask* t = create();  // hidden throughout
  update(t);
  update(t);  // states 1 and 2 in one update
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"mask 32 251 7 0"}));
  EXPECT_EQ(smap_draw(t)->state, kSmapSetUp);
  ASSERT_NE(smap_draw(t)->mask, 0u);
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(smap_draw(t)->mask)->parent, qz_h2g(t));
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 0);

  rec().lines.clear();
  update(t);
  const SmapDraw* w = smap_draw(t);
  EXPECT_EQ(w->state, kSmapView);
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 1);
  int32_t ready = 0;
  run([&] { ready = FUN_0042ba30(); });
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"stair icon", "sparkles reset 1"}));
  EXPECT_NE(w->tiles[16 * 5 + 5].task, 0u);
  EXPECT_NE(w->heroIcon, 0u);
  EXPECT_NE(w->stairIcon, 0u);
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(w->frameCorners[k], 0u);
    EXPECT_EQ(corner(t, k)->fade, 255);
  }
  // Seeds: box + the hero's whole offsets (0) - the subject's + trunc(18 / 4) + 2, and - 36 more
  // for all but the followers. Follower 1: 9 - 600 x 18/800 = -4.5, truncated to -4.
  EXPECT_EQ(w->followerSymbols[0][0], 32.0f + 4.0f + 6.0f);
  EXPECT_EQ(w->followerSymbols[0][1], 251.0f + 6.0f);
  EXPECT_EQ(w->enemySymbols[2][0], 2.0f);
  EXPECT_EQ(w->enemySymbols[2][1], 221.0f);
  EXPECT_EQ(w->enemySymbols[0][0], 0.0f);  // absent enemies are not seeded
  EXPECT_EQ(w->objectSymbols[4][0], 2.0f);
  EXPECT_EQ(w->objectSymbols[4][1], 251.0f - 4.5f - 30.0f);  // 200 past its row's centre, unrounded
  EXPECT_EQ(w->escapeSymbol[0], 2.0f);
  EXPECT_EQ(w->escapeCell[0], 9);
  EXPECT_EQ(w->escapeCell[1], 2);
  EXPECT_EQ(w->stairApproachCell[0], 8);
  EXPECT_EQ(w->stairApproachCell[1], 9);
  EXPECT_EQ(w->stairPosition[0], 7200.0f);
  EXPECT_EQ(w->stairPosition[1], 7200.0f);

  // Hidden in the view: nothing runs, every piece is hidden.
  rec().lines.clear();
  Tile& room_tile = tile_at(t, 5, 5);
  room_tile.hidden = 0;
  stair(t)->shown = 1;
  W_StParts_SetIconVisible(qz_guest_ptr<KwlnTask>(w->heroIcon), 1);
  EXPECT_EQ(update(t), 0u);
  EXPECT_EQ(room_tile.hidden, 1);
  EXPECT_EQ(stair(t)->shown, 0);
  EXPECT_EQ(qz_guest_ptr<SmapSymbolDirp>(qz_guest_read32(w->heroIcon + 60))->dirpVisible, 0);
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_TRUE(rec().symbols.empty());
  EXPECT_EQ(qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 5 + 5], 0);  // nothing revealed while hidden

  // Shown: the frame is drawn.
  W_Misc_SetSmapDrawVisible(t, 1);
  update(t);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(corner(t, k)->fade, 0);
  EXPECT_EQ(qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 5 + 5], 1);
}

TEST_F(SmapDrawTask, AStairIconThatCannotBeMadeLeavesItsHandleEmptyAndTheMapStillRuns) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  room(6, 5, 8);
  rec().stairIconFails = true;
  KwlnTask* t = viewing();
  EXPECT_EQ(smap_draw(t)->stairIcon, 0u);
  fld_word<uint8_t>(kSmapStairsFound) = 1;
  EXPECT_EQ(update(t), 0u);
  W_Misc_SetSmapDrawVisible(t, 0);
  EXPECT_EQ(update(t), 0u);
}

TEST_F(SmapDrawTask, InTheTaskPassItSetsUpUnderItsParentAndEndsWithItTogetherWithItsChildren) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);
  room(5, 5, 0);
  const int live = sgtest::arena_live_with_hint(0x40000);
  KwlnTask* field = nullptr;
  KwlnTask* t = nullptr;
  run([&] {
    field = kwlnTaskCreate(nullptr, "field root", 100, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
    t = W_Misc_CreateSmapDrawProcTask(field, box(32.0f, 251.0f));
  });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->parent, qz_h2g(field));
  for (int i = 0; i < 4; ++i) pass();  // one pass starts the tasks, three run the set-up
  EXPECT_EQ(smap_draw(t)->state, kSmapView);
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 1);
  std::vector<KwlnTask*> children;
  for (GuestAddress c = t->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling)
    children.push_back(qz_guest_ptr<KwlnTask>(c));
  EXPECT_EQ(children.size(), 4u);  // the mask, the room tile, the stair icon, the hero icon
  run([&] { kwlnTaskDestroyWithHierarchy(field); });
  for (int i = 0; i < 4; ++i) pass();  // past the ending delay
  EXPECT_EQ(kwlnTaskExists(t), 0);
  for (KwlnTask* c : children) EXPECT_EQ(kwlnTaskExists(c), 0);
  EXPECT_EQ(sprSpriteListHead(), 0u);  // the frame corners went with the work
  EXPECT_EQ(sgtest::arena_live_with_hint(0x40000), live);
}

// ---- The view ----

TEST_F(SmapDrawTask, TheViewPlacesTilesAroundTheHeroAndShowsOnlyRevealedRooms) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);  // cell (5, 5), offsets 0
  room(5, 5, 0, 0x08);                           // open east into (6, 5)
  room(6, 5, 1);
  room(5, 8, 2);  // in the window, not revealed
  // A 2 x 2 room anchored at (2, 2): one tile, at its anchor.
  for (int dc = 0; dc < 2; ++dc)
    for (int dr = 0; dr < 2; ++dr) {
      FldDungeonCell* x = cell(2 + dc, 2 + dr);
      x->type = 1;
      x->origin = dc == 0 && dr == 0;
      x->kind = 5;
      x->width = 2;
    }
  room(12, 5, 3);  // outside the window (hx + 7)
  KwlnTask* t = viewing();
  update(t);

  // The hero's cell is view cell (5, 5): box + 18 x 5 - 36 = box + 54; the icon at the box centre.
  EXPECT_EQ(tile_at(t, 5, 5).hidden, 0);
  EXPECT_EQ(tile_at(t, 5, 5).x, 32.0f + 54.0f);
  EXPECT_EQ(tile_at(t, 5, 5).y, 251.0f + 54.0f);
  EXPECT_EQ(tile_at(t, 5, 5).alpha, 255);
  EXPECT_EQ(tile_at(t, 6, 5).alpha, 255);  // revealed through the passage
  EXPECT_EQ(tile_at(t, 6, 5).x, 32.0f + 72.0f);
  EXPECT_EQ(tile_at(t, 5, 8).hidden, 0);
  EXPECT_EQ(tile_at(t, 5, 8).alpha, 0);
  EXPECT_EQ(tile_at(t, 5, 8).y, 251.0f + 108.0f);
  EXPECT_EQ(tile_at(t, 2, 2).hidden, 0);
  EXPECT_EQ(tile_at(t, 2, 2).x, 32.0f);
  EXPECT_EQ(smap_draw(t)->tiles[16 * 2 + 3].task, 0u);
  EXPECT_EQ(tile_at(t, 12, 5).hidden, 1);  // hidden by the view's first step, never placed
  EXPECT_EQ(tile_at(t, 12, 5).x, -1.0f);
  const SmapDraw* w = smap_draw(t);
  const auto* icon = qz_guest_ptr<SmapSymbolDirp>(qz_guest_read32(w->heroIcon + 60));
  EXPECT_EQ(icon->dirpX, 95.0f);
  EXPECT_EQ(icon->dirpY, 314.0f);
  EXPECT_EQ(icon->dirpVisible, 1);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"sparkles step"}));

  // 200 east of the centre: ox = trunc(9 - 13.5) = -4, the tiles move 4 pixels left.
  place(fld_party_row(0), 4200.0f, 4000.0f);
  update(t);
  EXPECT_EQ(tile_at(t, 5, 5).x, 32.0f + 50.0f);
  EXPECT_EQ(tile_at(t, 5, 5).y, 251.0f + 54.0f);
  // In the fixed mode the cells still follow the hero; the scroll comes from the fixed position.
  run([&] { W_Misc_SetSmapDrawFixedPosition(t, 1); });  // (4200, 4000): ox -4
  place(fld_party_row(0), 4000.0f, 4000.0f - 200.0f);
  update(t);
  EXPECT_EQ(tile_at(t, 5, 5).x, 32.0f + 50.0f);
  EXPECT_EQ(tile_at(t, 5, 5).y, 251.0f + 54.0f);
}

TEST_F(SmapDrawTask, TheWindowWalkVisitsElevenByElevenCellsInsideTheGridInRowOrder) {
  struct Case {
    int hx, hz, cells;
    std::string first, last;
  };
  for (const Case& k : {Case{5, 5, 121, "0 0 0 0", "10 10 10 10"}, Case{0, 0, 36, "0 0 5 5", "5 5 10 10"},
                        Case{15, 7, 66, "10 2 0 0", "15 12 5 10"}}) {
    SCOPED_TRACE(n(k.hx) + "," + n(k.hz));
    clear_field_globals();
    unit(fld_party_row(0), 0, 800.0f * k.hx, 800.0f * k.hz);
    KwlnTask* t = viewing();
    update(t);
    ASSERT_EQ(rec().symbols.size(), 7u * k.cells);
    const std::vector<std::string> order = {"party1", "party2", "party3", "enemies", "markers", "objects", "teleport"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(rec().symbols[i], order[i] + " " + k.first);
    EXPECT_EQ(rec().symbols.back(), "teleport " + k.last);
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
  }
  // Without the hero nothing is walked, revealed or shown; the sparkle step still runs.
  clear_field_globals();
  std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  room(0, 0, 0);
  KwlnTask* t = viewing();
  update(t);
  EXPECT_TRUE(rec().symbols.empty());
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"sparkles step"}));
  EXPECT_EQ(tile_at(t, 0, 0).hidden, 1);
  EXPECT_EQ(qz_guest_ptr<uint8_t>(kSmapRevealedCells)[0], 0);
}

TEST_F(SmapDrawTask, TheHeroFindsTheStairsAndTheEscapePointAndTheStairIconFollowsTheStairRoom) {
  unit(fld_party_row(0), 0, 4000.0f, 4000.0f);  // (5, 5)
  room(5, 5, 0);
  room(7, 5, 8, 0x02);  // the stair room, entered from (6, 5)
  room(6, 5, 0, 0x08);
  fld_teleport_pad()->state = 1;
  float* pad = qz_guest_ptr<float>(kFldTeleportPad + 260);
  pad[0] = 800.0f * 6;
  pad[2] = 800.0f * 4;
  KwlnTask* t = viewing();
  const SmapDraw* w = smap_draw(t);
  ASSERT_EQ(w->stairApproachCell[0], 6);
  ASSERT_EQ(w->escapeCell[0], 6);
  update(t);
  EXPECT_EQ(fld_word<uint8_t>(kSmapStairsFound), 0);
  EXPECT_EQ(stair(t)->shown, 0);

  struct Step {
    float x, z;
    uint8_t stairs, escape;
  };
  // The escape cell (6, 4), the approach cell (6, 5), the stair room (7, 5). The cells (6, 6) and
  // (5, 4) share only its column or only its row.
  for (const Step& s :
       {Step{4800, 4800, 0, 0}, Step{4000, 3200, 0, 0}, Step{4800, 3200, 0, 1}, Step{4800, 4000, 1, 1}}) {
    place(fld_party_row(0), s.x, s.z);
    update(t);
    EXPECT_EQ(fld_word<uint8_t>(kSmapStairsFound), s.stairs) << s.x << ", " << s.z;
    EXPECT_EQ(fld_word<uint8_t>(kSmapEscapeFound), s.escape) << s.x << ", " << s.z;
  }
  // The hero at (6, 5): the stair room is view cell (6, 5): box + 108 - 36 + 9 - 6.
  EXPECT_EQ(stair(t)->shown, 1);
  EXPECT_EQ(stair(t)->x, 32 + 75);
  EXPECT_EQ(stair(t)->y, 251 + 90 - 36 + 9 - 6);
  // Once shown the icon keeps its place after the stair room has left the window.
  place(fld_party_row(0), 800.0f * 15, 800.0f * 15);
  update(t);
  EXPECT_EQ(stair(t)->shown, 1);
  EXPECT_EQ(stair(t)->x, 107);

  // Standing in a stair room finds the stairs too.
  fld_word<uint8_t>(kSmapStairsFound) = 0;
  place(fld_party_row(0), 800.0f * 7, 800.0f * 5);
  update(t);
  EXPECT_EQ(fld_word<uint8_t>(kSmapStairsFound), 1);
}

// ---- The floor map ----

TEST_F(SmapDrawTask, TheFloorMapWaitsForItsPicturesThenMakesItsPiecesAndViewsThem) {
  rec().random = 0;
  qz_guest_write32(kScene, 33);
  qz_guest_write32(kScene + 4, 4);
  rec().requestCount = 2;
  rec().requests[0] = 0x1F58000;
  rec().requests[1] = 0x1F58100;
  unit(fld_party_row(0), 0, 0.0f, 0.0f);
  const int live = sgtest::arena_live_with_hint(0x40000);
  KwlnTask* t = create();
  SmapDraw* w = smap_draw(t);
  update(t);
  update(t);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"request floor 33 4"}));
  EXPECT_EQ(w->requestCount, 2);
  rec().loaded[0x1F58000] = 1;
  update(t);  // the second is still loading
  EXPECT_EQ(w->state, kSmapFloorWait);
  rec().loaded[0x1F58100] = 1;
  update(t);
  EXPECT_EQ(w->state, kSmapFloorMake);
  EXPECT_EQ(rec().lines,
            (std::vector<std::string>{"request floor 33 4", "floor textures 33", "boxfill 32 251 2",
                                      "boxfill rect 32 251 0 0 126 126", "boxfill depth 10", "boxfill shown 1",
                                      "release " + n(0x1F58000), "release " + n(0x1F58100)}));
  EXPECT_EQ(w->floorRequests[0] + w->floorRequests[1], 0u);
  ASSERT_NE(w->boxfill, 0u);
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 0);

  rec().lines.clear();
  update(t);
  EXPECT_EQ(w->state, kSmapFloorView);
  EXPECT_EQ(fld_word<uint8_t>(kSmapReady), 1);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"floor tiles", "mask 32 251 7 1", "floor cursor"}));
  EXPECT_NE(w->frameCorners[3], 0u);

  // The floor map's tiles sit in the first request-count entries of the tile table.
  KwlnTask* tiles[3];
  for (int i = 0; i < 3; ++i) {
    run([&] { tiles[i] = child(t, "w_tmx_disp_ex_proc", 0); });
    w->tiles[i].task = qz_h2g(tiles[i]);
  }
  rec().lines.clear();
  update(t);  // hidden: tiles hidden, nothing drawn
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_EQ(rec().tiles[w->tiles[0].task].hidden, 1);
  EXPECT_EQ(rec().tiles[w->tiles[2].task].hidden, 1);
  W_Misc_SetSmapDrawVisible(t, 1);
  update(t);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"boxfill shown 1", "floor scroll", "floor party", "floor enemies"}));
  EXPECT_EQ(rec().tiles[w->tiles[0].task].hidden, 0);
  EXPECT_EQ(rec().tiles[w->tiles[1].task].hidden, 0);
  EXPECT_EQ(rec().tiles[w->tiles[2].task].hidden, 1);  // past the request count

  // The end releases the floor textures and the frame corners with the work.
  w->floorTextures[0] = 0x1F59000;
  w->floorTextures[8] = 0x1F59100;
  rec().lines.clear();
  EXPECT_NE(t->destroy, 0u);
  run([&] { W_Misc_DestroySmapDrawProcTask(t); });
  EXPECT_EQ(rec().lines,
            (std::vector<std::string>{"texture destroy " + n(0x1F59000), "texture destroy " + n(0x1F59100)}));
  EXPECT_EQ(sprSpriteListHead(), 0u);
  EXPECT_EQ(sgtest::arena_live_with_hint(0x40000), live);  // the work is freed
}

// ---- In-cell scroll and the debug print ----

TEST_F(SmapDrawTask, ScrollOffsetsRunFromHalfACellAtTheLowEdgeToMinusHalfAtTheHighEdge) {
  struct Case {
    float x;
    float whole, exact;  // rounded and unrounded offsets in x, S = 18
  };
  // 18/800 is 0x3CB851EC (0.0225000009); d times it, truncated, is 9, 13.5 and 4.5 for d = 400,
  // 600 and 200, and 17.977499 (0x418FD1EB) for d = 799.
  float q = 0;
  run([&] { q = qzpc_ee_div(18.0f, 800.0f); });
  ASSERT_EQ(pattern(q), 0x3CB851ECu);
  for (const Case& k : {Case{4000.0f, 0.0f, 0.0f}, Case{4200.0f, -4.0f, -4.5f}, Case{3800.0f, 4.0f, 4.5f},
                        Case{3600.0f, 9.0f, 9.0f}, Case{4399.0f, -8.0f, -0x1.1f47acp+3f}}) {
    SCOPED_TRACE(k.x);
    const float p[3] = {k.x, 0.0f, 4000.0f};
    float a = 0, b = 0;
    run([&] {
      a = FUN_0042a0d0(18.0f, p);
      b = FUN_0042a3f0(18.0f, p);
    });
    EXPECT_EQ(a, k.whole);
    EXPECT_EQ(pattern(b), pattern(k.exact));
  }
  // A unit's offsets use the cell its controller keeps, not its position's.
  unit(fld_party_row(0), 0, 4200.0f, 4000.0f);
  unit(fld_enemy_row(0), 30, 4200.0f, 4000.0f);
  float a = 0, b = 0, c = 0;
  run([&] {
    a = FUN_00429ef0(18.0f, 0);
    b = FUN_0042a230(18.0f, 0);
    const GuestAddress res = fld_party_row(0)->sceneRes;
    fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(res + scene_res::kCharCtlTask)))->gridX = 4;
    c = FUN_00429ef0(18.0f, 0);
  });
  EXPECT_EQ(a, -4.0f);
  EXPECT_EQ(b, -4.5f);
  EXPECT_EQ(c, -22.0f);  // 9 - 1400 x 0.0225 = -22.5, truncated
}

TEST_F(SmapDrawTask, TriangleRepeatedOnTheSecondPadPrintsTheLengthLine) {
  // The line goes through the game's printf: its reentrancy record and heap.
  constexpr GuestAddress kReentRecord = 0x1FA3000;
  std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
  qz_guest_write32(kGuestReentWord, kReentRecord);
  GuestAddress start, end;
  if (qzpc_heap_guest_span(&start, &end) != 0) {
    ASSERT_EQ(qzpc_heap_init(qz_g2h(0x1C00000), 0x200000), 0);
  }
  KwlnTask* t = create();
  smap_draw(t)->state = 12;  // an unused state runs nothing but the end-of-update step
  testing::internal::CaptureStdout();
  update(t);
  *qz_guest_ptr<uint16_t>(kwln::kPads + kwln::kPadRecordSize + 18) = 0x10;
  update(t);
  *qz_guest_ptr<uint16_t>(kwln::kPads + 18) = 0x10;  // the first pad does not count
  *qz_guest_ptr<uint16_t>(kwln::kPads + kwln::kPadRecordSize + 18) = 0;
  update(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "len = 0.000000\n");
  EXPECT_TRUE(rec().lines.empty());
}

}  // namespace
}  // namespace field_test
