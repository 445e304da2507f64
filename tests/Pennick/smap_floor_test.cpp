// The floor map: the table's current row (last match) and its group's pictures requested and read
// in table order (the group's low byte sign-extended), the sized picture tiles, the cursor with the
// row's base rotation, the scroll that puts the hero's point under the box centre (rotated rows,
// fixed mode), the party and enemy dots with their drift and box test, and the stair icon's two
// accessors. The table, the scene, the units and the textures are planted; requests, texture reads,
// tiles, icons, controller positions and sprites are a recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Pennick/w_misc_smap_floor.h"
#include "Pennick/w_misc_smap_symbols.h"
#include "Presentation/spr_set.h"
#include "Scene/mt_scene.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace field_test {
namespace {

constexpr GuestAddress kCtlBase = 0x1E02000, kIcon = 0x1E03000, kTileBase = 0x1E04000;
constexpr float kBoxX = 32.0f, kBoxY = 251.0f;

struct Tile {
  GuestAddress texture;
  float x, y;
  uint32_t colour;
  float depth, width, height, farU, farV;
  int32_t rect[4];
};
struct Dot {
  int32_t frame;
  float x, y;
  int fade;
  float depth;
};
struct Rec {
  std::map<GuestAddress, std::array<float, 3>> pos;
  std::vector<std::string> requests, reads;
  std::map<std::string, GuestAddress> textures;
  std::vector<Tile> tiles;
  std::map<GuestAddress, std::pair<float, float>> placed;
  std::map<GuestAddress, int> hidden;
  std::vector<float> rotations;
  std::vector<float> icon;  // x, y, width, height, scale
  std::vector<Dot> dots;
  int made = 0, freed = 0;
};
Rec& rec() {
  static Rec r;
  return r;
}

const SmapFloorCalls kFloorRecorder = {
    [](float* out, KwlnTask* ctl) {
      const auto p = rec().pos[qz_h2g(ctl)];
      std::memcpy(out, p.data(), 12);
      return out;
    },
    [](KwlnTask*, GuestAddress texture, float x, float y, uint32_t colour, float depth, float width, float height,
       float farU, float farV, const int32_t* rect) -> KwlnTask* {
      rec().tiles.push_back({texture, x, y, colour, depth, width, height, farU, farV, {rect[0], rect[1], rect[2], rect[3]}});
      return qz_guest_ptr<KwlnTask>(kTileBase + 0x100 * static_cast<GuestAddress>(rec().tiles.size() - 1));
    },
    [](KwlnTask*, float degrees) { rec().rotations.push_back(degrees); },
};

SmapCalls sSmapCalls;
SmapDrawCalls sDrawCalls;
SmapSymbolCalls sSymbolCalls;

class SmapFloor : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Rec{};
    W_Misc_UseSmapFloorCalls(&kFloorRecorder);
    sSmapCalls = smap_default_calls();
    sSmapCalls.request = [](const char* path, int32_t archive) {
      EXPECT_EQ(archive, 0);
      rec().requests.push_back(path);
      return static_cast<HCdvdRequest*>(qz_g2h(0x1E05000 + 0x10 * static_cast<GuestAddress>(rec().requests.size())));
    };
    sSmapCalls.texture_read = [](const char* name) {
      rec().reads.push_back(name);
      return rec().textures[name];
    };
    sSmapCalls.tile_hidden = [](KwlnTask* t, int32_t h) { rec().hidden[qz_h2g(t)] = h; };
    sSmapCalls.direction_icon = [](KwlnTask*, float x, float y, int32_t wd, int32_t ht, float s) {
      rec().icon = {x, y, static_cast<float>(wd), static_cast<float>(ht), s};
      return qz_guest_ptr<KwlnTask>(kIcon);
    };
    W_Misc_UseSmapCalls(&sSmapCalls);
    sDrawCalls = smap_draw_default_calls();
    sDrawCalls.tile_position = [](KwlnTask* t, float x, float y) { rec().placed[qz_h2g(t)] = {x, y}; };
    W_Misc_UseSmapDrawCalls(&sDrawCalls);
    sSymbolCalls = smap_symbol_default_calls();
    sSymbolCalls.make_sprite = [](GuestAddress, GuestAddress set, int32_t frame) -> GuestAddress {
      EXPECT_EQ(set, 0x1F50000u);
      ++rec().made;
      const GuestAddress a = qz_h2g(sgtest::arena_calloc(1, sizeof(CampD8Sprite), 0));
      qz_guest_ptr<CampD8Sprite>(a)->frame = frame;
      return a;
    };
    sSymbolCalls.set_sprite = [](GuestAddress a, int32_t states) {
      EXPECT_EQ(states, 1);
      const auto* s = qz_guest_ptr<CampD8Sprite>(a);
      rec().dots.push_back({s->frame, s->x, s->y, s->fade, s->depth});
    };
    sSymbolCalls.submit_sprite = [](GuestAddress) { ++rec().freed; };
    sSymbolCalls.sprite_width = [](GuestAddress) { return 16.0f; };
    sSymbolCalls.sprite_height = [](GuestAddress) { return 24.0f; };
    W_Misc_UseSmapSymbolCalls(&sSymbolCalls);
    qz_guest_write32(kSmapSpriteSet, 0x1F50000);

    table_ = zeroed(kOpmapBlocks * kOpmapBlockSize);
    qz_guest_write32(kFldOpmapTable, table_);
    auto* w = qz_guest_ptr<SmapDraw>(zeroed(sizeof(SmapDraw)));
    w->boxX = kBoxX;
    w->boxY = kBoxY;
    w->floorMapEntry = -1;
    run([&] { draw_ = kwlnTaskCreate(nullptr, "w_smap draw proc", 4207, nullptr, nullptr, w); });
  }
  void TearDown() override {
    W_Misc_UseSmapFloorCalls(nullptr);
    W_Misc_UseSmapCalls(nullptr);
    W_Misc_UseSmapDrawCalls(nullptr);
    W_Misc_UseSmapSymbolCalls(nullptr);
    qz_guest_write32(kFldOpmapTable, 0);
    FieldUnits::TearDown();
  }
  SmapDraw* w() { return smap_draw(draw_); }
  static void field(int32_t major, int32_t minor) {
    qz_guest_write32(qz_guest_read32(kSceneInfoWord) + layout::kSceneMajor, static_cast<uint32_t>(major));
    qz_guest_write32(qz_guest_read32(kSceneInfoWord) + layout::kSceneMinor, static_cast<uint32_t>(minor));
  }
  OpmapFloorRow& row(int32_t major, int k) {
    const GuestAddress b = table_ + kOpmapBlockSize * static_cast<GuestAddress>(major - kOpmapFirstMajor);
    if (qz_guest_read32(b) < static_cast<uint32_t>(k + 1)) qz_guest_write32(b, static_cast<uint32_t>(k + 1));
    return *qz_guest_ptr<OpmapFloorRow>(b + 4 + 40 * static_cast<GuestAddress>(k));
  }
  void add(int32_t major, int k, int32_t group, uint16_t minor, float xOff = 0, float yOff = 0, float rot = 0,
           float refX = 0, float refZ = 0) {
    row(major, k) = OpmapFloorRow{group, static_cast<uint16_t>(major), minor, 200, 100, xOff, yOff, rot, refX, 0, refZ};
  }
  GuestAddress texture(int32_t width, int32_t height) {
    const GuestAddress r = zeroed(sizeof(SgRaster)), t = zeroed(sizeof(SgTexture));
    qz_guest_ptr<SgRaster>(r)->width = width;
    qz_guest_ptr<SgRaster>(r)->height = height;
    qz_guest_ptr<SgTexture>(t)->raster = r;
    return t;
  }
  // A unit whose controller stands at (x, y, z).
  void unit(FldUnit* u, int id, float x, float y, float z) {
    u->genus = zeroed(12);
    u->sceneRes = zeroed(512);
    const GuestAddress ctl = kCtlBase + 0x10 * static_cast<GuestAddress>(id);
    qz_guest_write32(u->sceneRes + scene_res::kCharCtlTask, ctl);
    rec().pos[ctl] = {x, y, z};
  }
  void hero_at(float x, float z) { unit(fld_party_row(0), 0, x, 0, z); }
  // Group 1 of major 33 with the current field's row and the scroll's tiles made.
  void one_picture(float rot, float refX, float refZ) {
    field(33, 4);
    add(33, 0, 1, 4, 10, 20, rot, refX, refZ);
    rec().textures["smap/s033_004"] = texture(256, 128);
    run([&] {
      w()->requestCount = static_cast<int8_t>(W_Misc_RequestSmapFloorFiles(draw_, 33, 4));
      W_Misc_LoadSmapFloorTextures(draw_, 33);
      W_Misc_CreateSmapFloorTileSprites(draw_);
    });
  }
  std::pair<float, float> scroll() {
    run([&] { W_Misc_UpdateSmapFloorTilePositions(draw_); });
    return rec().placed[kTileBase];
  }

  GuestAddress table_ = 0;
  KwlnTask* draw_ = nullptr;
};

TEST_F(SmapFloor, RequestsAndReadsTheCurrentRowsGroupInTableOrder) {
  field(33, 2);
  add(33, 0, 1, 2);
  add(33, 1, 2, 5);
  add(33, 2, 1, 7);
  add(33, 3, 0x101, 2);  // same field again (the last match wins); its group's low byte is 1
  add(33, 4, 1, 9);
  add(33, 5, 0x101, 8);  // the whole i32 is compared: not of group 1
  int32_t n = 0;
  run([&] { n = W_Misc_RequestSmapFloorFiles(draw_, 33, 2); });
  EXPECT_EQ(n, 3);
  EXPECT_EQ(w()->floorMapEntry, 3);
  EXPECT_EQ(rec().requests, (std::vector<std::string>{"smap/s033_002.tmx", "smap/s033_007.tmx", "smap/s033_009.tmx"}));
  EXPECT_EQ(std::vector<int16_t>(w()->floorRows, w()->floorRows + 4), (std::vector<int16_t>{0, 2, 4, -1}));
  for (int j = 0; j < 3; ++j) EXPECT_NE(w()->floorRequests[j], 0u);
  rec().textures["smap/s033_007"] = 0x1F000;
  run([&] { W_Misc_LoadSmapFloorTextures(draw_, 33); });
  EXPECT_EQ(rec().reads, (std::vector<std::string>{"smap/s033_002", "smap/s033_007", "smap/s033_009"}));
  EXPECT_EQ(w()->floorTextures[1], 0x1F000u);

  // Group 0xFF: the low byte sign-extended is -1, which matches a row of group -1 only.
  add(33, 6, 0xFF, 3);
  add(33, 7, -1, 6);
  rec().requests.clear();
  run([&] { n = W_Misc_RequestSmapFloorFiles(draw_, 33, 3); });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(rec().requests, (std::vector<std::string>{"smap/s033_006.tmx"}));
}

TEST_F(SmapFloor, AFieldWithoutARowGetsNoPictures) {
  add(33, 0, 1, 2);
  struct Case {
    int32_t major, minor;
  };
  for (const Case c : {Case{33, 3}, Case{30, 2}, Case{39, 2}}) {
    int32_t n = -1;
    run([&] { n = W_Misc_RequestSmapFloorFiles(draw_, c.major, c.minor); });
    EXPECT_EQ(n, 0) << c.major;
    EXPECT_EQ(w()->floorMapEntry, -1);
    EXPECT_EQ(w()->floorRows[0], -1);
  }
  EXPECT_TRUE(rec().requests.empty());
}

TEST_F(SmapFloor, TilesShowTheRowsTopLeftTexelsAndSkipAFailedTexture) {
  field(34, 1);
  add(34, 0, 3, 1, 10, 20);
  add(34, 1, 3, 2, -50, 7);
  rec().textures["smap/s034_001"] = texture(256, 128);
  run([&] {
    w()->requestCount = static_cast<int8_t>(W_Misc_RequestSmapFloorFiles(draw_, 34, 1));
    W_Misc_LoadSmapFloorTextures(draw_, 34);
    W_Misc_CreateSmapFloorTileSprites(draw_);
  });
  ASSERT_EQ(rec().tiles.size(), 1u);
  const Tile& t = rec().tiles[0];
  EXPECT_EQ(t.texture, rec().textures["smap/s034_001"]);
  EXPECT_EQ(t.x, 42.0f);
  EXPECT_EQ(t.y, 271.0f);
  EXPECT_EQ(t.colour, 0xFFFFFFFFu);
  EXPECT_EQ(t.depth, 5.0f);
  EXPECT_EQ(t.width, 200.0f);
  EXPECT_EQ(t.height, 100.0f);
  EXPECT_EQ(t.farU, 0.78125f);
  EXPECT_EQ(t.farV, 0.78125f);
  EXPECT_EQ(std::vector<int32_t>(t.rect, t.rect + 4), (std::vector<int32_t>{0, 0, 256, 128}));
  EXPECT_EQ(w()->tiles[0].task, kTileBase);
  EXPECT_EQ(w()->tiles[1].task, 0u);  // its texture read failed
  EXPECT_EQ(w()->floorBase[1][0], -18.0f);
  EXPECT_EQ(w()->floorBase[1][1], 258.0f);
}

TEST_F(SmapFloor, CursorSitsAtTheBoxCentreWithTheRowsRotationAndHidesThePictures) {
  hero_at(500, 900);
  one_picture(90, 0, 0);
  w()->floorPivot[0] = w()->floorPivot[2] = 7.0f;
  run([&] { W_Misc_CreateSmapFloorCursor(draw_); });
  EXPECT_EQ(rec().icon, (std::vector<float>{kBoxX + 63, kBoxY + 63, 32, 32, 1.0f}));
  EXPECT_EQ(w()->heroIcon, kIcon);
  EXPECT_EQ(rec().rotations, (std::vector<float>{90.0f}));
  EXPECT_EQ(w()->floorPivot[0], 0.0f);
  EXPECT_EQ(w()->floorPivot[2], 0.0f);
  EXPECT_EQ(rec().placed.count(kTileBase), 1u);  // scrolled once
  EXPECT_EQ(rec().hidden[kTileBase], 1);

  // Without the hero's data unit nothing is made.
  rec() = Rec{};
  fld_party_row(0)->genus = 0;
  w()->heroIcon = 0;
  run([&] { W_Misc_CreateSmapFloorCursor(draw_); });
  EXPECT_TRUE(rec().icon.empty());
  EXPECT_EQ(w()->heroIcon, 0u);
}

TEST_F(SmapFloor, ScrollPutsTheHerosPointUnderTheBoxCentre) {
  // Unrotated: the hero on the reference point puts the picture's top-left corner at the centre.
  hero_at(1000, -600);
  one_picture(0, 1000, -600);
  auto [x, y] = scroll();
  EXPECT_EQ(x, kBoxX + 63);
  EXPECT_EQ(y, kBoxY + 63);
  // 400 units east move the picture 9 pixels west.
  rec().pos[kCtlBase][0] = 1400;
  std::tie(x, y) = scroll();
  EXPECT_NEAR(x, kBoxX + 63 - 9, 1e-4);
  EXPECT_NEAR(y, kBoxY + 63, 1e-4);
  // Fixed mode follows the fixed position, not the hero.
  w()->fixed = 1;
  w()->fixedPosition[0] = 1000, w()->fixedPosition[2] = -200;
  std::tie(x, y) = scroll();
  EXPECT_NEAR(x, kBoxX + 63, 1e-4);
  EXPECT_NEAR(y, kBoxY + 63 - 9, 1e-4);
  // No hero scene object: the pictures stay where they are.
  fld_party_row(0)->sceneRes = 0;
  rec().placed.clear();
  run([&] { W_Misc_UpdateSmapFloorTilePositions(draw_); });
  EXPECT_TRUE(rec().placed.empty());
}

TEST_F(SmapFloor, ARotatedRowTurnsTheHerosMovementOnThePicture) {
  hero_at(0, 0);
  one_picture(90, 0, 0);
  const auto [x0, y0] = scroll();
  rec().pos[kCtlBase][0] = 400;  // east in the world
  const auto [x1, y1] = scroll();
  EXPECT_NEAR(x1, x0, 1e-3);
  EXPECT_NEAR(std::fabs(y1 - y0), 9.0f, 1e-3);
}

TEST_F(SmapFloor, DotsOfFollowersAndEnemiesWithTheirDriftAndBoxTest) {
  hero_at(1000, 2000);
  one_picture(0, 0, 0);
  unit(fld_party_row(1), 1, 1300, 0, 2000);  // 300 east of the hero
  unit(fld_party_row(3), 3, 1000, 0, 2000);
  fld_party_row(2)->genus = zeroed(12);      // no scene object: not present
  unit(fld_enemy_row(0), 10, 1000 + 2800, 0, 2000);  // dot at the box's right edge
  unit(fld_enemy_row(23), 33, 1000 - 60000, 0, 2000);  // far away
  run([&] {
    W_Misc_DrawSmapFloorPartyArrows(draw_);
    W_Misc_DrawSmapFloorEnemyArrows(draw_);
  });
  ASSERT_EQ(rec().dots.size(), 4u);
  EXPECT_EQ(rec().made, 4);
  EXPECT_EQ(rec().freed, 4);
  const Dot& f1 = rec().dots[0];
  EXPECT_EQ(f1.frame, 7);
  EXPECT_EQ(f1.depth, 2.0f);
  // Centred 6.75 right of the box centre, less the drift 1300 x 2.25 / 100 x 2.25 / 100 = 0.658125;
  // 2000 units of z drift 1.0125 up.
  EXPECT_NEAR(f1.x + 8, kBoxX + 63 + 6.75f - 0.658125f, 1e-3);
  EXPECT_NEAR(f1.y + 12, kBoxY + 63 - 1.0125f, 1e-3);
  EXPECT_EQ(f1.fade, 0);
  EXPECT_EQ(rec().dots[1].frame, 7);
  EXPECT_NEAR(rec().dots[1].x + 8, kBoxX + 63 - 0.50625f, 1e-3);
  // Enemy 0: 2800 east is 63 pixels, its top-left x at the box's far edge less 8: hidden.
  EXPECT_EQ(rec().dots[2].frame, 11);
  EXPECT_GE(rec().dots[2].x + 12, kBoxX + 126);
  EXPECT_EQ(rec().dots[2].fade, 255);
  EXPECT_EQ(rec().dots[3].frame, 11);
  EXPECT_EQ(rec().dots[3].fade, 255);

  // The left edge: with the reference on the enemy (no drift) 2800 units west put the dot's top-left
  // x at box x - 8 exactly, which hides it; 44.5 units nearer shows it.
  for (int e : {0, 23}) fld_enemy_row(e)->genus = 0;
  fld_party_row(1)->genus = fld_party_row(3)->genus = 0;
  rec().pos[kCtlBase] = {0, 0, 0};
  row(33, 0).referenceX = -2800;
  struct Case {
    float x;
    int fade;
  };
  for (const Case c : {Case{-2800, 255}, Case{-2755.5f, 0}}) {
    rec().dots.clear();
    unit(fld_enemy_row(5), 15, c.x, 0, 0);
    run([&] { W_Misc_DrawSmapFloorEnemyArrows(draw_); });
    ASSERT_EQ(rec().dots.size(), 1u);
    if (c.fade == 255) {
      EXPECT_EQ(rec().dots[0].x, kBoxX - 8);
    }
    EXPECT_EQ(rec().dots[0].fade, c.fade) << c.x;
    EXPECT_EQ(rec().dots[0].y, kBoxY + 63 - 12);
  }
}

TEST_F(SmapFloor, DotSumsTruncateAsTheConsoleDoes) {
  // 175 / 2^17 units east scale to 63 / 2^21 exactly, 3.9375 steps of 2^-17 at the box centre's
  // x of 95: the console keeps 3 (0x42AE0003 after the half width), round-to-nearest would give 4.
  hero_at(0, 0);
  one_picture(0, 0, 0);
  const float d = 175.0f / 131072.0f;
  row(33, 0).referenceX = d;  // no drift: sx is 63
  unit(fld_enemy_row(2), 12, d, 0, 0);
  run([&] { W_Misc_DrawSmapFloorEnemyArrows(draw_); });
  ASSERT_EQ(rec().dots.size(), 1u);
  uint32_t bits;
  std::memcpy(&bits, &rec().dots[0].x, 4);
  EXPECT_EQ(bits, 0x42AE0003u);
  EXPECT_EQ(rec().dots[0].y, kBoxY + 63 - 12);
}

TEST_F(SmapFloor, NoHeroSceneObjectDrawsNoDots) {
  hero_at(0, 0);
  one_picture(0, 0, 0);
  unit(fld_party_row(1), 1, 100, 0, 0);
  fld_party_row(0)->sceneRes = 0;
  run([&] { W_Misc_DrawSmapFloorPartyArrows(draw_); });
  EXPECT_EQ(rec().made, 0);
}

TEST_F(SmapFloor, StairIconAccessors) {
  auto* s = qz_guest_ptr<StaireDisp>(zeroed(sizeof(StaireDisp)));
  s->width = 24;
  s->height = 40;
  KwlnTask* icon = nullptr;
  run([&] { icon = kwlnTaskCreate(nullptr, "w_staire_disp_proc", 10, nullptr, nullptr, s); });
  const float x = 12.9f, y = -3.7f;
  uint32_t xb, yb;
  std::memcpy(&xb, &x, 4);
  std::memcpy(&yb, &y, 4);
  run([&] { FUN_00430220(icon, static_cast<uint64_t>(yb) << 32 | xb); });
  EXPECT_EQ(s->x, 12);
  EXPECT_EQ(s->y, -3);
  EXPECT_EQ(s->shown, 1);
  int32_t out[4] = {-1, -1, -1, -1};
  run([&] { FUN_00430270(out, icon); });
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{0, 0, 24, 40}));
}

}  // namespace
}  // namespace field_test
