// Facility sprite packs and drawing: the pack's sets made from cached files, the current pack
// replaced and destroyed, entry sprites with offsets, scales and render-state forms, number texts
// with separators and alignment, the rectangle and triangle primitives, and the memory-card
// window presets with the slot rows' glyph function; over a recording stand-in of the sprite
// layer and the engine's render-state and 2D primitive words.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Kernel/mc.h"
#include "Text/nm_list.h"
#include "Presentation/spr_set.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"

namespace {

// ---- The stand-in ----
struct Drawn {
  CampD8Sprite sprite;
  int32_t setStates;
};
struct Layer {
  std::vector<Drawn> drawn;
  int submitted = 0;
  std::vector<GuestAddress> images, destroyed;
  std::map<std::string, GuestAddress> cache;  // path -> bytes
  std::vector<std::pair<int32_t, uint32_t>> gs;
  std::vector<std::pair<uint32_t, uint32_t>> states;
  struct Prim {
    int32_t type;
    std::vector<SgIm2DVertex> v;
    uint32_t raster;
    size_t statesBefore;
  };
  std::vector<Prim> prims;
  uint32_t raster = 0;
};
Layer gL;
constexpr GuestAddress kSetBase = 0x01C00000, kSharedBase = 0x01D00000;

GuestAddress make_sprite(GuestAddress, GuestAddress set, int32_t frame) {
  auto* sp = static_cast<CampD8Sprite*>(sgtest::arena_calloc(1, sizeof(CampD8Sprite), 0));
  sp->set = set;
  sp->frame = frame;
  sp->red = sp->green = sp->blue = 255;
  return qz_h2g(sp);
}
void set_sprite(GuestAddress s, int32_t states) { gL.drawn.push_back({*qz_guest_ptr<CampD8Sprite>(s), states}); }
void submit(GuestAddress) { ++gL.submitted; }
GuestAddress from_image(GuestAddress image) {
  gL.images.push_back(image);
  return kSetBase + 16 * static_cast<GuestAddress>(gL.images.size());
}
void destroy_set(GuestAddress s) { gL.destroyed.push_back(s); }
GuestAddress shared(int32_t i) { return kSharedBase + 16 * static_cast<GuestAddress>(i); }
void* find(const char* path, uint32_t* size) {
  auto it = gL.cache.find(path);
  if (it == gL.cache.end()) return nullptr;
  *size = 64;
  return qz_g2h(it->second);
}
int gs(int32_t s, uint32_t v) {
  gL.gs.push_back({s, v});
  return 1;
}
const FclDrawServices kStandIns = {make_sprite, set_sprite, submit, from_image, destroy_set, shared, find, gs};

int32_t rec_state(uint32_t s, uint32_t v) {
  gL.states.push_back({s, v});
  if (s == 1) gL.raster = v;
  return 1;
}
int32_t rec_prim(int32_t type, SgIm2DVertex* v, int32_t n) {
  gL.prims.push_back({type, std::vector<SgIm2DVertex>(v, v + n), gL.raster, gL.states.size()});
  return 1;
}

struct Glyph {
  float x;
  int32_t code, index, count;
  uint32_t colour;
  int32_t font;
};
std::vector<Glyph> gGlyphs;
void rec_glyph(float x, float, float, uint32_t colour, int32_t font, int32_t code, int32_t index, int32_t count,
               GuestAddress) {
  gGlyphs.push_back({x, code, index, count, colour, font});
}

class FclDrawTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gL = Layer{};
    gGlyphs.clear();
    fclDrawUseServices(&kStandIns);
    qz_guest_write32(kFclCurrentPackWord, 0);
    qz_guest_write32(kFclCurrentPackResourceWord, 0);
    qz_guest_write32(kFclEaseAngle, 0x3FC90FDB);         // pi / 2
    qz_guest_write32(kFclDegreesToRadians, 0x3C8EFA35);  // pi / 180
    kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));
    const float near_z = 10.0f, far_clip = 4.0f;
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
    camera = qz_h2g(sgtest::arena_calloc(1, 0x100, 0));
    std::memcpy(qz_g2h(camera + kSgCameraFarClip), &far_clip, 4);
    qz_guest_write32(kwln::kMainCamera, camera);
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    kwln::set_word(kwln::kSgRenderStateSetWord, 0);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
    fclDrawUseServices(nullptr);
    Guest::TearDown();
  }
  GuestAddress str(const char* s) {
    auto* p = static_cast<char*>(sgtest::arena_calloc(1, uint32_t(strlen(s) + 1), 0));
    strcpy(p, s);
    return qz_h2g(p);
  }
  // A description of `names.size()` files (each cached unless listed in `missing`) and 30 entries.
  GuestAddress desc(const std::vector<const char*>& names) {
    auto* table = static_cast<GuestAddress*>(sgtest::arena_calloc(uint32_t(names.size()), 4, 0));
    for (size_t i = 0; i < names.size(); ++i) {
      table[i] = str(names[i]);
      gL.cache[names[i]] = qz_h2g(sgtest::arena_calloc(1, 64, 0));
    }
    auto* entries = static_cast<FclSpriteEntry*>(sgtest::arena_calloc(30, sizeof(FclSpriteEntry), 0));
    entries[3] = {1, 5, 3, -2};
    entries[28] = {0, 40, 0, 0};
    entries[29] = {1, 60, 1, 1};
    auto* d = static_cast<FclSpritePackDesc*>(sgtest::arena_calloc(1, sizeof(FclSpritePackDesc), 0));
    *d = {qz_h2g(table), uint32_t(names.size()), qz_h2g(entries), 30};
    return qz_h2g(d);
  }
  GuestAddress install(const std::vector<const char*>& names) {
    fclSpritePackInit(desc(names), 0x55);
    EXPECT_EQ(FUN_0040e390(), 1);
    return qz_guest_read32(kFclCurrentPackWord);
  }
  QzpcEeFloatModeScope mode;
  GuestAddress camera = 0;
};

TEST_F(FclDrawTest, APackMakesItsSetsFromTheCacheAndTheCurrentPackIsReplacedAndDestroyed) {
  const GuestAddress first = install({"facility/a.spr", "facility/b.spr"});
  ASSERT_NE(first, 0u);
  const auto* p = qz_guest_ptr<FclSpritePack>(first);
  EXPECT_EQ(p->loaded, 2);
  EXPECT_EQ(p->entryCount, 30u);
  EXPECT_EQ(p->sets, first + sizeof(FclSpritePack));
  ASSERT_EQ(gL.images.size(), 2u);
  EXPECT_EQ(gL.images[1], gL.cache["facility/b.spr"]);
  EXPECT_EQ(qz_guest_read32(p->sets + 4), kSetBase + 32);
  EXPECT_EQ(qz_guest_read32(kFclCurrentPackResourceWord), 0x55u);
  // Installing another frees the old pack's sets first; a file missing from the cache leaves an empty slot.
  const GuestAddress d = desc({"facility/c.spr", "facility/gone.spr"});
  gL.cache.erase("facility/gone.spr");
  fclSpritePackInit(d, 0x66);
  EXPECT_EQ(gL.destroyed, (std::vector<GuestAddress>{kSetBase + 16, kSetBase + 32}));
  const GuestAddress second = qz_guest_read32(kFclCurrentPackWord);
  EXPECT_EQ(qz_guest_ptr<FclSpritePack>(second)->loaded, 0);  // init loads nothing
  FUN_0040e390();
  EXPECT_EQ(qz_guest_read32(qz_guest_ptr<FclSpritePack>(second)->sets + 4), 0u);
  fclSpritePackDestroy();
  EXPECT_EQ(gL.destroyed.size(), 3u);
  EXPECT_EQ(qz_guest_read32(kFclCurrentPackWord), 0u);
  EXPECT_EQ(qz_guest_read32(kFclCurrentPackResourceWord), 0u);
  fclSpritePackFree(0);
}

TEST_F(FclDrawTest, EntrySpritesTakeTheEntrysSetFrameAndOffsetInEachForm) {
  install({"a.spr", "b.spr"});
  fclDrawPackSprite(10.7f, 20.0f, 0.5f, 0x180, 3, 2);
  // Ex at scale 0.5: the entry offset is halved, the caller's position is not.
  fclDrawPackSpriteEx(10.0f, 20.0f, 0.0f, 255, 3, 1, 4, -6, 45.0f, 0.5f, 0.5f);
  FUN_0040e420(0.0f, 0.0f, 0.0f, 0, 3, 0, 0, 0, 0.0f, 1.0f, 2.0f);
  ASSERT_EQ(gL.drawn.size(), 3u);
  EXPECT_EQ(gL.submitted, 3);
  const CampD8Sprite& a = gL.drawn[0].sprite;
  EXPECT_EQ(a.set, kSetBase + 32);
  EXPECT_EQ(a.frame, 7);
  EXPECT_EQ(a.x, 13.0f);
  EXPECT_EQ(a.y, 18.0f);
  EXPECT_EQ(a.depth, 0.5f);
  EXPECT_EQ(a.fade, 255 - 0x80);
  EXPECT_EQ(gL.drawn[0].setStates, 1);
  const CampD8Sprite& b = gL.drawn[1].sprite;
  EXPECT_EQ(b.frame, 6);
  EXPECT_EQ(b.x, 11.5f);
  EXPECT_EQ(b.y, 19.0f);
  EXPECT_EQ(b.scaleX, 2048);
  EXPECT_EQ(b.pivotX, 4);
  EXPECT_EQ(b.pivotY, -6);
  EXPECT_EQ(b.angle, 45.0f);
  EXPECT_EQ(b.fade, 0);
  EXPECT_EQ(gL.drawn[1].setStates, 1);
  EXPECT_EQ(gL.drawn[2].sprite.scaleY, 8192);
  EXPECT_EQ(gL.drawn[2].sprite.y, -4.0f);
  EXPECT_EQ(gL.drawn[2].setStates, 0);  // drawn under the caller's render states
}

// An entry number outside the pack's table draws nothing in every form, and an entry whose set slot
// lies outside the pack's files gets no set (the memory-card screen drew entries past a short
// table, and a stale word past the pack's slots, taken as a set, crashed it).
TEST_F(FclDrawTest, AnEntryOutsideThePackDrawsNothingAndASlotOutsideItsFilesNoSet) {
  const GuestAddress pack = install({"a.spr"});
  fclDrawPackSprite(0.0f, 0.0f, 0.0f, 0, 30, 0);
  fclDrawPackSprite(0.0f, 0.0f, 0.0f, 0, -1, 0);
  fclSpritePackDrawSpriteEx(0.0f, 0.0f, 0.0f, 0, 31, 0, pack, 0, 0, 0.0f, 1.0f, 1.0f);
  FUN_0040e930(0.0f, 0.0f, 0.0f, 0, 400, 0, pack, 0, 0, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(gL.drawn.empty());
  EXPECT_EQ(gL.submitted, 0);
  // Entry 3 names set slot 1; the pack has one file.
  fclDrawPackSprite(0.0f, 0.0f, 0.0f, 0, 3, 0);
  ASSERT_EQ(gL.drawn.size(), 1u);
  EXPECT_EQ(gL.drawn[0].sprite.set, 0u);
  EXPECT_EQ(gL.drawn[0].sprite.frame, 5);
}

TEST_F(FclDrawTest, NumberTextsGroupDigitsInThreesAndAlign) {
  const GuestAddress glyph = qz_fn_h2g(reinterpret_cast<const void*>(rec_glyph));
  struct Case {
    const char* text;
    int32_t flags;
    int32_t width;
    std::vector<int32_t> codes;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {"1234567", 0x8, 124, {1, 10, 2, 3, 4, 10, 5, 6, 7}, {100, 117, 122, 138, 154, 171, 176, 192, 208}},
      {"123", 0x8, 48, {1, 2, 3}, {100, 116, 132}},
      {"1234", 0x8, 70, {1, 10, 2, 3, 4}, {100, 117, 122, 138, 154}},
      {"1234", 0x0, 64, {1, 2, 3, 4}, {100, 116, 132, 148}},
      {"42", 0x3, 32, {4, 2}, {68, 84}},     // bit 0 wins: right-aligned at x
      {"42", 0x2, 32, {4, 2}, {84, 100}},    // centred
      {" 7", 0x0, 32, {7}, {116}},           // a space advances without drawing
      {"  234", 0x8, 86, {10, 2, 3, 4}, {133, 138, 154, 170}},  // a blank before a separator costs one more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gGlyphs.clear();
    EXPECT_EQ(fclDrawSpriteDrawNumberText(100.0f, 0.0f, 0.0f, 0x11223344, 2, c.text, c.flags, 16, glyph, 0), c.width);
    ASSERT_EQ(gGlyphs.size(), c.codes.size());
    for (size_t i = 0; i < gGlyphs.size(); ++i) {
      EXPECT_EQ(gGlyphs[i].code, c.codes[i]) << i;
      EXPECT_EQ(gGlyphs[i].x, c.xs[i]) << i;
    }
  }
  // The index of the code and the number of codes go to the glyph function.
  EXPECT_EQ(gGlyphs.back().index, 5);
  EXPECT_EQ(gGlyphs.back().count, 6);
}

TEST_F(FclDrawTest, DrawNumberUsesTheFontsSharedSetFramesAndAdvance) {
  EXPECT_EQ(fclDrawNumber(0.0f, 5.0f, 0.0f, 0x1C0, 3, "25", 0), 30);
  ASSERT_EQ(gL.drawn.size(), 2u);
  const CampD8Sprite& two = gL.drawn[0].sprite;
  EXPECT_EQ(two.set, shared(1));  // font 3 draws in font 1's set, 11 frames higher
  EXPECT_EQ(two.frame, 13);
  EXPECT_EQ(gL.drawn[1].sprite.x, 15.0f);
  EXPECT_EQ(two.fade, 255 - 0xC0);
  EXPECT_EQ(two.red, 255);
  EXPECT_EQ(gL.drawn[0].setStates, 1);
  gL.drawn.clear();
  const GuestAddress glyph = qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph));
  EXPECT_EQ(glyph, 0x40EEF0u);
  fclDrawSpriteDrawNumberText(0.0f, 0.0f, 1.0f, 0x10203040, 0, "9", 0, 16, glyph, 0);
  ASSERT_EQ(gL.drawn.size(), 1u);
  EXPECT_EQ(gL.drawn[0].sprite.set, shared(0));
  EXPECT_EQ(gL.drawn[0].sprite.frame, 9);
  EXPECT_EQ(gL.drawn[0].sprite.red, 0x10);
  EXPECT_EQ(gL.drawn[0].sprite.green, 0x20);
  EXPECT_EQ(gL.drawn[0].sprite.blue, 0x30);
  EXPECT_EQ(gL.drawn[0].sprite.fade, 255 - 0x40);
}

TEST_F(FclDrawTest, TheRectangleIsAStripAtTheNearDepthWithItsStatesAndOptionalTexture) {
  fclDrawRect(10.0f, 20.0f, 2.0f, 30.0f, 40.0f, 0x0E8BEC80);
  const std::vector<std::pair<uint32_t, uint32_t>> kStates = {{6, 1}, {8, 1}, {7, 2}, {9, 2}, {12, 1},
                                                              {14, 0}, {20, 2}, {1, 0}};
  EXPECT_EQ(gL.gs, (std::vector<std::pair<int32_t, uint32_t>>{{2, 68}, {3, 0x717FB}}));
  ASSERT_EQ(gL.prims.size(), 1u);
  const Layer::Prim& p = gL.prims[0];
  const std::vector<std::pair<uint32_t, uint32_t>> before(gL.states.begin(), gL.states.begin() + long(p.statesBefore));
  EXPECT_EQ(before, kStates);
  EXPECT_EQ(p.type, 4);
  ASSERT_EQ(p.v.size(), 4u);
  const float want[4][2] = {{10, 20}, {10, 60}, {40, 20}, {40, 60}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.v[i].x, want[i][0]) << i;
    EXPECT_EQ(p.v[i].y, want[i][1]) << i;
    EXPECT_EQ(p.v[i].z, 8.0f);
    EXPECT_EQ(p.v[i].r, 14.0f);
    EXPECT_EQ(p.v[i].g, 139.0f);
    EXPECT_EQ(p.v[i].b, 236.0f);
    EXPECT_EQ(p.v[i].a, 128.0f);
    EXPECT_EQ(p.v[i].recipZ, 0.0f);
    EXPECT_EQ(p.v[i].u, 0.0f);
  }
  EXPECT_EQ(gL.states.back().first, 1u);
  EXPECT_EQ(gL.states.back().second, 0u);
  // Kept states and a raster: only the raster is bound, with the corners' coordinates and 1 / far.
  gL = Layer{};
  FUN_0040d640(0.0f, 0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF, 1, 0x4242);
  EXPECT_TRUE(gL.gs.empty());
  ASSERT_EQ(gL.prims.size(), 1u);
  EXPECT_EQ(gL.prims[0].raster, 0x4242u);
  EXPECT_EQ(gL.prims[0].statesBefore, 1u);
  EXPECT_EQ(gL.prims[0].v[1].v, 1.0f);
  EXPECT_EQ(gL.prims[0].v[2].u, 1.0f);
  EXPECT_EQ(gL.prims[0].v[3].recipZ, 0.25f);
  EXPECT_EQ(gL.raster, 0u);
  // The depth-0 form.
  FUN_0040d5b0(1, 2, 3, 4, 0xFF);
  EXPECT_EQ(gL.prims.back().v[3].x, 4.0f);
  EXPECT_EQ(gL.prims.back().v[3].y, 6.0f);
  EXPECT_EQ(gL.prims.back().v[0].z, 10.0f);
}

TEST_F(FclDrawTest, TheTrianglePutsItsCornersAtTheAnglesAndRadiiTurnedByTheConstants) {
  fclDrawTriangle(100.0f, 200.0f, 1.0f, 10.0f, 20.0f, 30.0f, 0xFFFFFF40, 0.0f, 0.0f);
  ASSERT_EQ(gL.prims.size(), 1u);
  const Layer::Prim& p = gL.prims[0];
  EXPECT_EQ(p.type, 3);
  ASSERT_EQ(p.v.size(), 3u);
  // With E a quarter turn, angle 0 points up; +120 and -120 lie down-left and down-right.
  const float want[3][2] = {{100.0f, 190.0f}, {100.0f - 17.3205f, 210.0f}, {100.0f + 25.9808f, 215.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p.v[i].x, want[i][0], 1e-3) << i;
    EXPECT_NEAR(p.v[i].y, want[i][1], 1e-3) << i;
    EXPECT_EQ(p.v[i].z, 9.0f);
    EXPECT_EQ(p.v[i].a, 64.0f);
  }
  EXPECT_EQ(gL.gs.size(), 2u);
  gL = Layer{};
  fclDrawTriangle(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f);  // keeps the states
  EXPECT_TRUE(gL.gs.empty());
  EXPECT_EQ(gL.prims[0].statesBefore, 0u);
}

// ---- Memory-card window presets ----

class FclMcPresetTest : public FclDrawTest {
 protected:
  void SetUp() override {
    FclDrawTest::SetUp();
    auto* w = static_cast<McProcWork*>(sgtest::arena_calloc(1, sizeof(McProcWork), 0));
    work = qz_h2g(w);
    w->screenStream = stream = fclPanelStreamCreate(work);
  }
  void TearDown() override {
    fclPanelStreamDestroy(stream);
    FclDrawTest::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) fclPanelStreamUpdate(stream);
  }
  FclPanel& panel(int32_t id) { return *qz_guest_ptr<FclPanel>(fclPanelStreamFind(stream, id)); }
  int count() {
    int n = 0;
    for (GuestAddress a = nmListGetHead(qz_guest_ptr<FclPanelStream>(stream)->list); a; a = nmListGetNext(a)) ++n;
    return n;
  }
  GuestAddress work = 0, stream = 0;
};

TEST_F(FclMcPresetTest, WindowPartsStartTheirPanelsByPhase) {
  // Parts without panels and phases other than open and close start nothing.
  for (int32_t part : {1, 2, 3, 7}) FUN_0041c180(work, part, 0);
  FUN_0041c180(work, 4, 2);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(fclPanelStreamIsSettled(stream), 1);
  // Part 6 opens three panels in one call, id 3 with its extra bytes.
  FUN_0041c180(work, 6, 0);
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(panel(1).duration, 10);
  EXPECT_EQ(panel(2).alpha1, 255);
  EXPECT_EQ(panel(2).extra, 0u);
  EXPECT_NE(panel(3).extra, 0u);
  frames(6);  // halfway: alpha 0 + 255 x 5 / 10
  EXPECT_EQ(panel(3).alpha, 127);
  FUN_0041c180(work, 6, 1);  // closing fades all three from where they are
  for (int32_t id : {1, 2, 3}) {
    EXPECT_EQ(panel(id).alpha0, 127) << id;
    EXPECT_EQ(panel(id).alpha1, 0) << id;
  }
  frames(11);
  EXPECT_EQ(panel(1).alpha, 0);
  EXPECT_EQ(fclPanelStreamIsSettled(stream), 1);
  // Part 4 twice: the same panel restarts from y -250.
  FUN_0041c180(work, 4, 0);
  frames(3);
  const GuestAddress four = fclPanelStreamFind(stream, 4);
  EXPECT_NE(panel(4).y, -250);
  FUN_0041c180(work, 4, 0);
  EXPECT_EQ(fclPanelStreamFind(stream, 4), four);
  EXPECT_EQ(panel(4).y, -250);
  EXPECT_EQ(panel(4).duration, 4);
  FUN_0041c180(work, 4, 1);
  EXPECT_EQ(panel(4).y, 0);
  EXPECT_EQ(panel(4).y1, 100);
  EXPECT_EQ(panel(4).duration, 7);
  // Part 5 clears the first 16-bit value of its extra bytes in either phase.
  FUN_0041c180(work, 5, 0);
  *qz_guest_ptr<int16_t>(panel(5).extra) = 9;
  FUN_0041c180(work, 5, 1);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(panel(5).extra), 0);
  EXPECT_EQ(panel(5).y1, 150);
  EXPECT_EQ(count(), 5);
}

TEST_F(FclMcPresetTest, TheSlotRowGlyphDrawsEntry28Or29WithTheGlyphAsFrameOffset) {
  install({"a.spr", "b.spr"});
  const GuestAddress glyph = qz_fn_h2g(reinterpret_cast<const void*>(FUN_0041c140));
  EXPECT_EQ(glyph, 0x41C140u);
  FUN_0040ec20(50.0f, 60.0f, 0.0f, 0xFFFFFF80, 1, "12", 0, 16, glyph);
  FUN_0040ec20(50.0f, 60.0f, 0.0f, 0xFFFFFF80, 0, "3", 0, 16, glyph);
  ASSERT_EQ(gL.drawn.size(), 3u);
  EXPECT_EQ(gL.drawn[0].sprite.set, kSetBase + 32);  // entry 29: set 1, frame 60, offset (1, 1)
  EXPECT_EQ(gL.drawn[0].sprite.frame, 61);
  EXPECT_EQ(gL.drawn[1].sprite.frame, 62);
  EXPECT_EQ(gL.drawn[1].sprite.x, 67.0f);
  EXPECT_EQ(gL.drawn[1].sprite.y, 61.0f);
  EXPECT_EQ(gL.drawn[1].sprite.fade, 255 - 0x80);
  EXPECT_EQ(gL.drawn[2].sprite.set, kSetBase + 16);  // entry 28: set 0, frame 40
  EXPECT_EQ(gL.drawn[2].sprite.frame, 43);
}

}  // namespace
