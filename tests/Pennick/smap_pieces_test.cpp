// The mini-map's resources, pieces and grid queries, and its reveal and discovery: the start-up
// loader over a recording file service (files present, missing, unreadable, a set that never
// loads), the cell tiles, hero icon and frame corners made for a planted floor, the room anchor,
// the stair room's approach cell, and the reveal around party members on real controllers with
// planted follower think records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_stparts_dirp.h"
#include "Presentation/spr_set.h"
#include "sg_test_arena.h"

namespace field_test {
namespace {

std::string n(int64_t v) { return std::to_string(v); }
std::string f(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

struct Recorder {
  std::vector<std::string> lines;
  std::set<std::string> missing;     // files the disc does not hold
  std::set<std::string> unreadable;  // textures the engine cannot read
  int loadAfter = 3;                 // services until the sprite set reports loaded (-1: never)
  int services = 0;
  bool tileFails = false;
  std::map<std::string, GuestAddress> textures;
};
Recorder& rec() {
  static Recorder r;
  return r;
}
void log(const std::string& s) { rec().lines.push_back(s); }

constexpr GuestAddress kFakeSet = 0x1F50000;
// Request records the stand-in hands out: one per path, never read by the loader.
HCdvdRequest* fake_request(const char* path) {
  static std::map<std::string, HCdvdRequest> requests;
  return &requests[path];
}
std::string path_of(HCdvdRequest* r) {
  for (const char* p : {kSmapSpriteFile, kSmapHeroArrowFile})
    if (r == fake_request(p)) return p;
  for (int k = 0; k < 9; ++k) {
    const std::string p = "smap/smap" + n(k) + ".tmx";
    if (r == fake_request(p.c_str())) return p;
  }
  return "?";
}

const SmapCalls& recording_calls() {
  static const SmapCalls calls = {
      [](const char* path) -> int32_t { return rec().missing.count(path) ? 0 : 1; },
      [](const char* path, int32_t archive) {
        log(std::string("request ") + path + " " + n(archive));
        return fake_request(path);
      },
      [](HCdvdRequest* r) { log("read " + path_of(r)); },
      [](HCdvdRequest* r) -> int32_t {
        log("release " + path_of(r));
        return 1;
      },
      [](const char* file) -> GuestAddress {
        log(std::string("set ") + file);
        return kFakeSet;
      },
      []() -> int {
        ++rec().services;
        return 0;
      },
      [](GuestAddress set) -> int {
        return set == kFakeSet && rec().loadAfter >= 0 && rec().services >= rec().loadAfter;
      },
      [](const char* name) -> GuestAddress {
        log(std::string("texture ") + name);
        if (rec().unreadable.count(name)) return 0;
        const GuestAddress t = 0x1F51000 + 0x10 * static_cast<GuestAddress>(rec().textures.size());
        rec().textures[name] = t;
        return t;
      },
      [](KwlnTask* parent, GuestAddress texture, uint8_t sizeClass, int32_t rotation, float farU,
         float farV) -> KwlnTask* {
        log("tile " + n(parent != nullptr) + " " + n(texture) + " " + n(sizeClass) + " " + n(rotation) + " " + f(farU) +
            " " + f(farV));
        if (rec().tileFails) return nullptr;
        return kwlnTaskCreate(parent, "w_tmx_disp_proc", 6311, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr,
                              nullptr);
      },
      [](KwlnTask* tile, int32_t hidden) { log("hidden " + n(qz_h2g(tile)) + " " + n(hidden)); },
      [](int32_t type, int16_t w1, int16_t h1, int16_t w2, int16_t h2) {
        log("anchor " + n(type) + " " + n(w1) + " " + n(h1) + " " + n(w2) + " " + n(h2));
        return SgV2d{63.0f, 63.0f};
      },
      [](KwlnTask* parent, float x, float y, int32_t width, int32_t height, float scale) {
        log("icon " + f(x) + " " + f(y) + " " + n(width) + " " + n(height) + " " + f(scale));
        return W_StParts_CreateSmapSymbolDirpTask(parent, x, y, width, height, scale);
      },
      [](float* out, int32_t column, int32_t row) {
        log("marker " + n(column) + " " + n(row));
        out[0] = 100.0f * float(column);
        out[1] = 1.0f;
        out[2] = 100.0f * float(row);
      },
  };
  return calls;
}

class SmapPieces : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Recorder{};
    sprResetLists();
    std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
    fld_word<uint8_t>(kSmapStairsFound) = 0;
    fld_word<uint8_t>(kSmapEscapeFound) = 0;
    W_Misc_UseSmapCalls(&recording_calls());
  }
  void TearDown() override {
    W_Misc_UseSmapCalls(nullptr);
    for (GuestAddress s = sprSpriteListHead(); s; s = sprSpriteListHead()) campD8SubmitSprite(s);
    sprResetLists();
    FieldUnits::TearDown();
  }

  static std::string err_of(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
  }
  static FldDungeonCell* cell(int c, int r) { return fld_dungeon_cell(c, r); }
  // A one-cell room (anchor of itself) of the kind at (c, r).
  static void room(int c, int r, uint8_t kind, uint8_t turn = 0, uint8_t sides = 0) {
    FldDungeonCell* x = cell(c, r);
    x->type = 1;
    x->origin = 1;
    x->kind = kind;
    x->turn = turn;
    x->sides = sides;
  }
  // A 2 x 2 room anchored at (c, r).
  static void big_room(int c, int r, uint8_t kind, uint8_t turn = 0) {
    for (int dc = 0; dc < 2; ++dc)
      for (int dr = 0; dr < 2; ++dr) {
        FldDungeonCell* x = cell(c + dc, r + dr);
        x->type = 1;
        x->origin = dc == 0 && dr == 0;
        x->kind = kind;
        x->turn = turn;
        x->width = 2;
      }
  }
  // The draw task with a zeroed work at the usual box.
  KwlnTask* draw_task() {
    auto* w = qz_guest_ptr<SmapDraw>(zeroed(sizeof(SmapDraw)));
    w->boxX = 32.0f;
    w->boxY = 251.0f;
    w->viewSize = 7;
    w->cellSize = 18;
    KwlnTask* t = nullptr;
    run([&] { t = kwlnTaskCreate(nullptr, "w_smap draw proc", 4208, nullptr, nullptr, w); });
    return t;
  }
  // Party member m on the field, its controller in cell (c, r); followers get a think record
  // (in the mode) behind a task of their own.
  NpcThink* member(int m, int c, int r, uint8_t mode = kNpcExplore) {
    FldUnit* row = fld_party_row(m);
    row->genus = zeroed(12);  // party genus (0)
    row->sceneRes = unit_res(kResModelChar, static_cast<uint32_t>(m), 800.0f * c, 0, 800.0f * r, &row->model);
    run([&] {
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | m), 0, 30.0f);
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
    });
    move(m, c, r);
    if (m == 0) return nullptr;
    auto* w = qz_guest_ptr<NpcThink>(zeroed(sizeof(NpcThink)));
    w->mode = mode;
    w->member = m;
    run([&] { row->thinkTask = qz_h2g(kwlnTaskCreate(nullptr, "npc think proc", 10, nullptr, nullptr, w)); });
    return w;
  }
  static void move(int m, int c, int r) {
    const GuestAddress res = fld_party_row(m)->sceneRes;
    FldCtl* ctl = fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(res + scene_res::kCharCtlTask)));
    ctl->gridX = c;
    ctl->gridZ = r;
  }
  static void reveal(KwlnTask* t, int m, int c, int r) {
    run([&] { W_Misc_RevealSmapCells(t, static_cast<uint8_t>(m), static_cast<int8_t>(c), static_cast<int8_t>(r)); });
  }
  static std::vector<int> revealed() {
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
      if (qz_guest_ptr<uint8_t>(kSmapRevealedCells)[i]) v.push_back(i);
    return v;
  }
  static uint8_t stairs() { return fld_word<uint8_t>(kSmapStairsFound); }
  static uint8_t escape() { return fld_word<uint8_t>(kSmapEscapeFound); }
};

// ---- The start-up loader ----

std::vector<std::string> load_lines(const std::string& path) {
  return {"request " + path + " 0", "read " + path, "texture " + path, "release " + path};
}

TEST_F(SmapPieces, TheLoaderReadsTheSetThenTheNineRoomTexturesThenTheArrowEachWhileItsFileIsRead) {
  std::string err;
  run([&] { err = err_of([] { W_Misc_LoadSmapTextures(); }); });
  EXPECT_EQ(err, "");
  std::vector<std::string> want = {"request smap/i_mini_map01.spr 0", "read smap/i_mini_map01.spr",
                                   "set smap/i_mini_map01.spr", "release smap/i_mini_map01.spr"};
  for (int k = 0; k < 9; ++k)
    for (const std::string& l : load_lines("smap/smap" + n(k) + ".tmx")) want.push_back(l);
  for (const std::string& l : load_lines(kSmapHeroArrowFile)) want.push_back(l);
  EXPECT_EQ(rec().lines, want);
  EXPECT_EQ(rec().services, 3);  // serviced until the set reports loaded
  EXPECT_EQ(qz_guest_read32(kSmapSpriteSet), kFakeSet);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(qz_guest_read32(kSmapRoomTextures + 4 * k), rec().textures["smap/smap" + n(k) + ".tmx"]) << k;
  EXPECT_EQ(qz_guest_read32(kSmapHeroArrowTexture), rec().textures[kSmapHeroArrowFile]);
  EXPECT_NE(qz_guest_read32(kSmapHeroArrowTexture), 0u);
}

TEST_F(SmapPieces, MissingUnreadableAndNeverLoadingFilesLeaveTheirWordsEmptyAndTheRestLoads) {
  struct Case {
    const char* what;
    std::set<std::string> missing, unreadable;
    int loadAfter;
    std::string err;
    GuestAddress set;
  };
  const Case cases[] = {
      {"missing texture", {"smap/smap3.tmx"}, {}, 0, "jqpc: smap: smap/smap3.tmx is missing; it is not loaded\n",
       kFakeSet},
      {"missing set", {kSmapSpriteFile}, {}, 0, "jqpc: smap: smap/i_mini_map01.spr is missing; it is not loaded\n", 0},
      // The loader checks no result: an unreadable texture leaves its word 0 without a line.
      {"unreadable arrow", {}, {kSmapHeroArrowFile}, 0, "", kFakeSet},
      {"set never loads", {}, {}, -1,
       "jqpc: smap: smap/i_mini_map01.spr could not be loaded; its sprite set stays empty\n", kFakeSet},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    rec() = Recorder{};
    rec().missing = k.missing;
    rec().unreadable = k.unreadable;
    rec().loadAfter = k.loadAfter;
    for (int i = 0; i < 9; ++i) qz_guest_write32(kSmapRoomTextures + 4 * i, 0xDEAD);
    qz_guest_write32(kSmapHeroArrowTexture, 0xDEAD);
    qz_guest_write32(kSmapSpriteSet, 0xDEAD);
    std::string err;
    run([&] { err = err_of([] { W_Misc_LoadSmapTextures(); }); });
    EXPECT_EQ(err, k.err);
    EXPECT_EQ(qz_guest_read32(kSmapSpriteSet), k.set);
    if (k.loadAfter < 0) {
      EXPECT_EQ(rec().services, 16);  // bounded
    }
    std::vector<std::string> paths = {kSmapHeroArrowFile};
    for (int i = 0; i < 9; ++i) paths.push_back("smap/smap" + n(i) + ".tmx");
    for (const std::string& p : paths) {
      const GuestAddress word = p == kSmapHeroArrowFile ? kSmapHeroArrowTexture
                                                        : kSmapRoomTextures + 4 * GuestAddress(p[9] - '0');
      const bool gone = k.missing.count(p) || k.unreadable.count(p);
      EXPECT_EQ(qz_guest_read32(word), gone ? 0u : rec().textures[p]) << p;
      // A file the disc holds is requested and released; a missing one is not asked for.
      const size_t requested = std::count(rec().lines.begin(), rec().lines.end(), "request " + p + " 0");
      const size_t released = std::count(rec().lines.begin(), rec().lines.end(), "release " + p);
      EXPECT_EQ(requested, k.missing.count(p) ? 0u : 1u) << p;
      EXPECT_EQ(released, requested) << p;
    }
    const size_t set_released = std::count(rec().lines.begin(), rec().lines.end(), "release smap/i_mini_map01.spr");
    EXPECT_EQ(set_released, k.missing.count(kSmapSpriteFile) ? 0u : 1u);
  }
}

// ---- Pieces made once per map ----

TEST_F(SmapPieces, EachRoomGetsOneHiddenTileAtItsAnchorWithItsKindTextureTurnAndCorner) {
  for (int k = 0; k < 9; ++k) qz_guest_write32(kSmapRoomTextures + 4 * k, 0x1F52000 + 0x10 * k);
  room(4, 5, 2, 3);
  big_room(8, 8, 6, 1);
  room(15, 15, 8, 2);
  cell(1, 1)->origin = 1;  // an anchor that is no floor
  cell(2, 2)->type = 1;    // a floor that is no anchor
  KwlnTask* t = draw_task();
  SmapDraw* w = smap_draw(t);
  // A kept handle is dropped, not ended; every made entry's byte is cleared.
  KwlnTask* old = nullptr;
  run([&] { old = kwlnTaskCreate(nullptr, "old tile", 6311, nullptr, nullptr, nullptr); });
  w->tiles[16 * 5 + 4].task = qz_h2g(old);
  for (SmapTile& e : w->tiles) e.made = 0xAA;
  run([&] { W_Misc_CreateSmapCellTileSprites(t); });

  std::vector<std::string> tiles;
  for (const std::string& l : rec().lines)
    if (l.rfind("tile ", 0) == 0) tiles.push_back(l);
  EXPECT_EQ(tiles, (std::vector<std::string>{"tile 1 " + n(0x1F52020) + " 2 3 0.625 0.625",
                                             "tile 1 " + n(0x1F52060) + " 6 1 0.59375 0.59375",
                                             "tile 1 " + n(0x1F52080) + " 8 2 0.59375 0.59375"}));
  for (int index : {16 * 5 + 4, 16 * 8 + 8, 16 * 15 + 15}) {
    SCOPED_TRACE(index);
    const GuestAddress tile = w->tiles[index].task;
    ASSERT_NE(tile, 0u);
    EXPECT_EQ(qz_guest_ptr<KwlnTask>(tile)->parent, qz_h2g(t));
    EXPECT_EQ(std::count(rec().lines.begin(), rec().lines.end(), "hidden " + n(tile) + " 1"), 1);
    EXPECT_EQ(w->tiles[index].made, 0);
  }
  EXPECT_NE(w->tiles[16 * 5 + 4].task, qz_h2g(old));
  EXPECT_EQ(kwlnTaskExists(old), 1);
  for (int index = 0; index < 256; ++index)
    if (index != 16 * 5 + 4 && index != 16 * 8 + 8 && index != 16 * 15 + 15) {
      EXPECT_EQ(w->tiles[index].task, 0u) << index;
      EXPECT_EQ(w->tiles[index].made, 0xAA) << index;
    }

  // A tile whose task cannot be made leaves its entry 0 and is not hidden.
  rec() = Recorder{};
  rec().tileFails = true;
  run([&] { W_Misc_CreateSmapCellTileSprites(t); });
  EXPECT_EQ(w->tiles[16 * 5 + 4].task, 0u);
  EXPECT_EQ(std::count_if(rec().lines.begin(), rec().lines.end(),
                          [](const std::string& l) { return l.rfind("hidden", 0) == 0; }),
            0);
}

TEST_F(SmapPieces, TheHeroIconSitsAtTheBoxCentreOnlyWhileTheHeroIsOnTheField) {
  KwlnTask* t = draw_task();
  SmapDraw* w = smap_draw(t);
  w->heroIcon = 0x1234;
  run([&] { W_Misc_CreateSmapCursor(t); });
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_EQ(w->heroIcon, 0x1234u);  // no hero: the handle stays as it was

  member(0, 3, 3);
  run([&] { W_Misc_CreateSmapCursor(t); });
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"anchor 0 126 126 32 32", "icon 95 314 32 32 1"}));
  EXPECT_EQ(w->heroIconX, 95.0f);
  EXPECT_EQ(w->heroIconY, 314.0f);
  ASSERT_NE(w->heroIcon, 0u);
  KwlnTask* icon = qz_guest_ptr<KwlnTask>(w->heroIcon);
  EXPECT_STREQ(icon->name, "smap_symbol_dirp");
  EXPECT_EQ(icon->parent, qz_h2g(t));
}

TEST_F(SmapPieces, TheFourFrameCornersAreKeptHiddenSpritesAtFixedScreenPositions) {
  qz_guest_write32(kSmapSpriteSet, kFakeSet);
  KwlnTask* t = draw_task();
  SmapDraw* w = smap_draw(t);
  w->boxX = 300.0f;  // the corners do not follow the box
  run([&] { FUN_00430630(t); });
  const float x[4] = {7, 95, 7, 95}, y[4] = {227, 227, 313, 313};
  GuestAddress s = sprSpriteListHead();
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_NE(w->frameCorners[slot], 0u);
    EXPECT_EQ(w->frameCorners[slot], s);  // in the global list, in slot order
    const CampD8Sprite* sp = qz_guest_ptr<CampD8Sprite>(w->frameCorners[slot]);
    EXPECT_EQ(sp->set, kFakeSet);
    EXPECT_EQ(sp->frame, slot);
    EXPECT_EQ(sp->x, x[slot]);
    EXPECT_EQ(sp->y, y[slot]);
    EXPECT_EQ(sp->depth, 50.0f);
    EXPECT_EQ(sp->fade, 255);
    EXPECT_EQ(sp->red + sp->green + sp->blue, 3 * 255);
    s = sp->next;
  }
  EXPECT_EQ(s, 0u);
}

// ---- Grid queries ----

TEST_F(SmapPieces, TheRoomAnchorIsTheSameForAllFourCellsOfARoomAndZeroOtherwise) {
  room(3, 3, 1);
  big_room(8, 8, 5);
  big_room(0, 0, 6);  // anchored at cell 0: looks like no room
  big_room(14, 14, 7);
  struct Case {
    int c, r;
    uint8_t want;
  };
  for (const Case& k : {Case{3, 3, 0}, Case{8, 8, 136}, Case{9, 8, 136}, Case{8, 9, 136}, Case{9, 9, 136},
                        Case{0, 0, 0}, Case{1, 1, 0}, Case{15, 15, 238}, Case{14, 15, 238}, Case{5, 5, 0},
                        Case{-1, 0, 0}, Case{16, 3, 0}}) {
    uint8_t got = 0xFF;
    run([&] { got = W_Misc_GetSmapRoomAnchor(static_cast<int8_t>(k.c), static_cast<int8_t>(k.r)); });
    EXPECT_EQ(got, k.want) << k.c << "," << k.r;
  }
  float out[3] = {1, 1, 1};
  smapCellToWorld(out, 3, 5);
  EXPECT_EQ(out[0], 2400.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 4000.0f);
}

TEST_F(SmapPieces, TheStairRoomIsTheLastAnchorAndItsApproachTheLastPassageOutOfTheRoom) {
  big_room(2, 2, 8);  // an earlier stair room, superseded
  cell(2, 2)->sides = 0x08;
  big_room(5, 5, 8);
  // Inside the room, passages between its own cells lead nowhere; out of it, (5, 6) opens west
  // and (6, 5) east: (6, 5) comes later (columns outer, rows inner) and wins.
  cell(5, 5)->sides = 0x08 | 0x04;
  cell(5, 6)->sides = 0x02 | 0x01;
  cell(6, 5)->sides = 0x08 | 0x02;
  cell(4, 6)->kind = 1;
  cell(7, 5)->kind = 2;
  KwlnTask* t = draw_task();
  SmapDraw* w = smap_draw(t);
  float out[3] = {9, 9, 9};
  float* got = nullptr;
  run([&] { got = FUN_0042fd80(out, t); });
  EXPECT_EQ(got, out);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"marker 4 6", "marker 7 5"}));
  EXPECT_EQ(out[0], 700.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 500.0f);
  EXPECT_EQ(w->stairAnchor[0], 5);
  EXPECT_EQ(w->stairAnchor[1], 5);
  EXPECT_EQ(w->stairPosition[0], 4000.0f);
  EXPECT_EQ(w->stairPosition[1], 4000.0f);
  EXPECT_EQ(w->stairPosition[2], 0.0f);

  // No stair room: the anchor (0, 0); no passage at the corner leaves (0, 0, 0).
  clear_field_globals();
  rec().lines.clear();
  w->stairPosition[0] = w->stairPosition[1] = 7.0f;
  run([&] { FUN_0042fd80(out, t); });
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);
  EXPECT_EQ(w->stairAnchor[0] + w->stairAnchor[1], 0);
  EXPECT_EQ(w->stairPosition[0] + w->stairPosition[1], 0.0f);
}

// ---- Reveal and discovery ----

TEST_F(SmapPieces, AMemberRevealsItsCellAndThroughItsPassagesWithTwoByTwoRoomsByTheirAnchor) {
  KwlnTask* t = draw_task();
  room(4, 4, 0, 0, 0x08 | 0x02);  // corridor open east and west
  room(5, 4, 0);
  room(3, 4, 0);
  room(4, 3, 0);  // north, but no passage
  member(0, 4, 4);
  reveal(t, 0, 4, 4);
  EXPECT_EQ(revealed(), (std::vector<int>{16 * 4 + 3, 16 * 4 + 4, 16 * 4 + 5}));

  // A passage south into a 2 x 2 room reveals its anchor; standing in it reveals the anchor too.
  std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  big_room(8, 8, 5);
  room(9, 7, 0, 0, 0x04);  // opens south into (9, 8)
  reveal(t, 0, 9, 7);
  EXPECT_EQ(revealed(), (std::vector<int>{16 * 7 + 9, 16 * 8 + 8}));
  std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  cell(9, 9)->sides = 0x08 | 0x01;  // east into (10, 9); north into its own room
  reveal(t, 0, 9, 9);
  EXPECT_EQ(revealed(), (std::vector<int>{16 * 8 + 8, 16 * 9 + 10}));

  // Outside the grid, and through passages out of it, nothing is revealed.
  std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
  room(0, 0, 0, 0, 0x01 | 0x02);
  reveal(t, 0, 0, 0);
  reveal(t, 0, -1, 3);
  reveal(t, 0, 3, 16);
  EXPECT_EQ(revealed(), (std::vector<int>{0}));
}

TEST_F(SmapPieces, FollowersFindTheEscapePointAndReportItUnlessFollowingOrPaused) {
  KwlnTask* t = draw_task();
  SmapDraw* w = smap_draw(t);
  w->escapeCell[0] = 6;
  w->escapeCell[1] = 2;
  w->stairApproachCell[0] = w->stairApproachCell[1] = 15;
  member(0, 0, 0);
  struct Case {
    const char* what;
    uint8_t mode, paused;
    bool revealedEscape;
    uint8_t found;
    bool report;
  };
  for (const Case& k : {Case{"exploring", kNpcExplore, 0, true, 1, true},
                        Case{"following", kNpcFollow, 0, true, 0, false},
                        Case{"paused", kNpcExplore, 1, true, 0, false},
                        Case{"not revealed", kNpcExplore, 0, false, 0, false}}) {
    SCOPED_TRACE(k.what);
    fld_word<uint8_t>(kSmapEscapeFound) = 0;
    std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
    NpcThink* f2 = member(2, 9, 9, k.mode);
    f2->paused = k.paused;
    if (k.revealedEscape) qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 2 + 6] = 1;
    reveal(t, 2, 9, 9);
    EXPECT_EQ(escape(), k.found);
    EXPECT_EQ(f2->reportRequested, k.report ? 1 : 0);
    if (k.report) {
      EXPECT_EQ(f2->reportNumber, kReportFindEscape);
    }
  }

  // The hero finds it through the revealed flags only while no follower is paused.
  fld_word<uint8_t>(kSmapEscapeFound) = 0;
  qz_guest_ptr<uint8_t>(kSmapRevealedCells)[16 * 2 + 6] = 1;
  NpcThink* f1 = member(1, 9, 9, kNpcFollow);
  f1->paused = 1;
  reveal(t, 0, 0, 0);
  EXPECT_EQ(escape(), 0);
  EXPECT_EQ(W_Misc_IsAnyFollowerPaused(), 1);
  f1->paused = 0;
  npc_think_of_member(2)->paused = 0;
  EXPECT_EQ(W_Misc_IsAnyFollowerPaused(), 0);
  reveal(t, 0, 0, 0);
  EXPECT_EQ(escape(), 1);
}

TEST_F(SmapPieces, FollowersFindTheStairsOnTheApproachCellOrInTheStairRoom) {
  KwlnTask* t = draw_task();
  SmapDraw* w = smap_draw(t);
  w->stairApproachCell[0] = 4;
  w->stairApproachCell[1] = 6;
  big_room(5, 5, 8);
  member(0, 0, 0);
  struct Case {
    const char* what;
    uint8_t mode;
    int c, r;
    uint8_t busyByte;  // 0 none, else which: 1 report pending, 2 action wait, 3 action pending
    uint8_t found;
    bool report;
  };
  for (const Case& k : {Case{"exploring on the approach", kNpcExplore, 4, 6, 0, 1, true},
                        Case{"following on the approach", kNpcFollow, 4, 6, 0, 1, false},
                        Case{"report pending", kNpcExplore, 4, 6, 1, 0, false},
                        Case{"action wait", kNpcExplore, 4, 6, 2, 0, false},
                        Case{"action pending", kNpcExplore, 4, 6, 3, 0, false},
                        Case{"in the stair room", kNpcExplore, 6, 6, 0, 1, false},
                        Case{"elsewhere", kNpcExplore, 2, 2, 0, 0, false}}) {
    SCOPED_TRACE(k.what);
    fld_word<uint8_t>(kSmapStairsFound) = 0;
    NpcThink* f3 = member(3, k.c, k.r, k.mode);
    uint8_t* busy[] = {nullptr, &f3->reportRequested, &f3->actionWait, &f3->actionPending};
    if (k.busyByte) *busy[k.busyByte] = 1;
    EXPECT_EQ(FUN_0043c730(3), k.busyByte ? 0 : 1);
    reveal(t, 3, k.c, k.r);
    EXPECT_EQ(stairs(), k.found);
    EXPECT_EQ(f3->reportNumber == kReportFindStair && f3->reportRequested == 1, k.report);
    // Once found, nothing changes on the approach cell.
    if (k.found) {
      f3->reportRequested = 0;
      move(3, 4, 6);
      reveal(t, 3, 4, 6);
      EXPECT_EQ(f3->reportRequested, 0);
    }
  }
  // The hero's own stair discovery is the view's, not the reveal's.
  fld_word<uint8_t>(kSmapStairsFound) = 0;
  move(0, 4, 6);
  reveal(t, 0, 4, 6);
  EXPECT_EQ(stairs(), 0);
}

TEST_F(SmapPieces, AnAbsentOrTaskLessFollowerDiscoversNothing) {
  EXPECT_EQ(FUN_00435260(1), 1);  // absent
  member(1, 0, 0);
  EXPECT_EQ(FUN_00435260(1), 0);
  npc_think_of_member(1)->paused = 1;
  EXPECT_EQ(FUN_00435260(1), 1);
  fld_party_row(1)->thinkTask = 0;
  EXPECT_EQ(FUN_00435260(1), 1);
  EXPECT_EQ(FUN_0043c730(1), 1);
  EXPECT_EQ(W_Misc_IsAnyFollowerPaused(), 0);
  KwlnTask* t = draw_task();
  qz_guest_ptr<uint8_t>(kSmapRevealedCells)[0] = 1;  // the escape cell (0, 0) of an unplaced pad
  reveal(t, 1, 0, 0);
  EXPECT_EQ(escape(), 0);
  EXPECT_EQ(stairs(), 0);
}

}  // namespace
}  // namespace field_test
