// The support module's field icons (projection, clipping, anchors and depth, overlays by kind,
// the draw's states), the party panel's fields and refresh, the area name, the mini-map's fields
// and the free camera, with recording stand-ins of the neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_support_icon.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "quad_picture.h"
#include "test_picture.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

// Checks the field icons, party panel, area name, mini-map fields and free camera without drawing
// anything. Q_Support_UseIconCalls puts kRecorder in place of the neighbours: its entries write
// each request into the shared record a and answer from values that a test set there beforehand. A
// test therefore fills a, runs the call, and compares the text lines or the copied vertex strips.
// SupportIcon resets a and plants a camera and nine textures; the area name and free camera
// fixtures build on it and add their own tables or frame.
struct Answers {
  std::vector<std::string> lines;
  std::vector<std::vector<SgIm2DVertex>> strips;
  bool helper = false;
  float helperAt[3] = {0, 0, 0};
  int32_t floor = 0, tower = 0;
  uint32_t scenario = 0;
  std::vector<GuestAddress> defeated;
  // Indexed by the character number & 7, so a test must keep its characters within 0 to 7 or two
  // of them would share an entry.
  int32_t level[8] = {}, semblan[8] = {};
};
// Global because the recorder's entries are plain functions without captures and can reach nothing
// else.
Answers a;
void rec(const std::string& s) { a.lines.push_back(s); }
std::string n(int64_t v) { return std::to_string(v); }
bool has(const std::string& s) {
  for (const auto& l : a.lines)
    if (l == s) return true;
  return false;
}

// The entries are positional: their order must match the members of FldSupportIconCalls, and an
// entry added in the middle there has to be added at the same place here.
const FldSupportIconCalls kRecorder = {
    [](uint32_t s, uint32_t v) { rec("state " + n(s) + " " + n(v)); },
    [](uint32_t s) -> uint32_t {
      // The answer 77 is a marker: when it later turns up in a state line, the code has put back
      // the value it read and not a fixed one.
      rec("get " + n(s));
      return 77;
    },
    [](int32_t s, uint32_t v) {
      rec("gs " + n(s) + " " + n(v));
      return 1;
    },
    [](SgIm2DVertex* v, int32_t count) {
      rec("draw " + n(count));
      // The vertices are copied during the call, so both strips can be read after the update has
      // returned.
      a.strips.emplace_back(v, v + count);
    },
    [](void* c) -> void* {
      rec("begin");
      return c;
    },
    [](void* c) -> void* {
      rec("end");
      return c;
    },
    [] { return 100.0f; },
    [] { return 0.0f; },
    [](GuestAddress, uint16_t helper, float* out) {
      // Only helper 2 is ever found, and only when the test asks for it; for any other the point
      // is left unwritten and 0 sends the caller to its fallback.
      if (!a.helper || helper != 2) return 0;
      std::memcpy(out, a.helperAt, 12);
      return 1;
    },
    [](const char*) -> void* { return nullptr; },
    [](KwlnTask*, int32_t c, int32_t mode) { rec("mode " + n(c) + " " + n(mode)); },
    [](KwlnTask*, const char* text) { rec(std::string("label ") + text); },
    [] { return a.floor; },
    [] { return a.tower; },
    [] { return a.scenario; },
    [](GuestAddress g) {
      for (GuestAddress d : a.defeated)
        if (d == g) return 1;
      return 0;
    },
    [](int32_t c) { return a.level[c & 7]; },
    [](int32_t c) { return a.semblan[c & 7]; },
    [](GuestAddress image, uint32_t size, int32_t proc) -> KwlnTask* {
      rec("script " + n(image) + " " + n(size) + " " + n(proc));
      return nullptr;
    },
};

class SupportIcon : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    a = Answers{};
    Q_Support_UseIconCalls(&kRecorder);
    camera_ = qz_guest_ptr<SgCamera>(zeroed(sizeof(SgCamera)));
    // The view matrix is the identity with no offset, so a point's screen fraction is simply x / z
    // or y / z and the expected pixels can be worked out by hand.
    camera_->viewMatrix.right = SgV3d{1, 0, 0};
    camera_->viewMatrix.up = SgV3d{0, 1, 0};
    camera_->viewMatrix.at = SgV3d{0, 0, 1};
    camera_->nearPlane = 1.0f;
    camera_->farPlane = 101.0f;
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    for (int i = 0; i < kFldIconTextureCount; ++i) {
      const GuestAddress t = zeroed(64);
      // 0x5000 is 20480, so a recorded line "state 1 20487" means that texture 7 was selected.
      qz_guest_write32(t, 0x5000 + i);  // the texture's raster word
      fld_icon_textures()[i] = t;
    }
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
  }
  void TearDown() override {
    // The texture and camera words are global guest state; they are zeroed so that no later test
    // meets this test's addresses.
    for (int i = 0; i < kFldIconTextureCount; ++i) fld_icon_textures()[i] = 0;
    qz_guest_write32(kwln::kMainCamera, 0);
    Q_Support_UseIconCalls(nullptr);
    FieldUnits::TearDown();
  }
  static FldIconWork* work(KwlnTask* t) { return static_cast<FldIconWork*>(kwlnTaskGetWorkData(t)); }
  // The default priority 4207 gives an icon without a camera of its own; the enemy tests pass
  // 4184.
  static KwlnTask* icon(int32_t kind, uint32_t priority = 4207) {
    KwlnTask* t = Q_Support_CreateFieldIconDrawTask(nullptr, kind, priority);
    EXPECT_NE(t, nullptr);
    return t;
  }
  static void update(KwlnTask* t) {
    run([t] { Q_Support_UpdateFieldIconTask(t); });
  }
  SgCamera* camera_ = nullptr;
};

TEST_F(SupportIcon, TheTaskKeepsItsKindAndOpensTheCameraOnlyAtTheEnemyPriority) {
  KwlnTask* hero = icon(kFldIconHeroKind, 4207);
  KwlnTask* enemy = icon(kFldIconEnemyKind, 4184);
  EXPECT_EQ(work(hero)->kind, 0);
  EXPECT_EQ(work(hero)->ownCamera, 0);
  EXPECT_EQ(work(enemy)->kind, 5);
  EXPECT_EQ(work(enemy)->ownCamera, 1);
  EXPECT_EQ(work(hero)->visible, 0);
  Q_Support_SetFieldIconVisible(hero, 1);
  Q_Support_SetFieldIconModel(hero, 0x123450);
  EXPECT_EQ(work(hero)->visible, 1);
  EXPECT_EQ(work(hero)->model, 0x123450u);
  update(enemy);  // not visible: nothing
  EXPECT_TRUE(a.lines.empty());
}

TEST_F(SupportIcon, ProjectionPlacesTheCornerSixteenPixelsUpAndLeftOfThePoint) {
  KwlnTask* t = icon(0);
  float depth = 0;
  // Dividing by the depth 2 gives the fractions 0.5 and 0.25 used below. The offset of 16 is half
  // of the 32-pixel icon, so the point ends up at the icon's centre.
  const float p[3] = {1.0f, 0.5f, 2.0f};
  run([&] { depth = Q_Support_ProjectFieldIconDepth(t, p); });
  EXPECT_EQ(depth, 2.0f);
  EXPECT_EQ(work(t)->x, 304.0f);  // 0.5 x 640 - 16
  EXPECT_EQ(work(t)->y, 96.0f);   // 0.25 x 448 - 16
  EXPECT_EQ(work(t)->z, 2.0f);
}

TEST_F(SupportIcon, AnIconIsDrawnUpToTheScreenEdgesAndNotPastThem) {
  // All four limits are inclusive: x from -32 to 640 and y from -32 to 448. An icon that merely
  // touches the edge, with no pixel on the screen, is still sent, and half a pixel further both
  // quads are dropped.
  struct Case {
    float x, y;
    bool drawn;
  } cases[] = {{640.0f, 0.0f, true},  {640.5f, 0.0f, false}, {-32.0f, 0.0f, true}, {-32.5f, 0.0f, false},
               {0.0f, 448.0f, true},  {0.0f, 448.5f, false}, {0.0f, -32.0f, true}, {0.0f, -32.5f, false}};
  for (const Case& c : cases) {
    a.strips.clear();
    // Kind 6 has no overlay shape of its own but still sends a second strip, so two strips mean
    // drawn.
    KwlnTask* t = icon(6);
    Q_Support_SetFieldIconVisible(t, 1);
    work(t)->x = c.x;
    work(t)->y = c.y;
    update(t);
    EXPECT_EQ(a.strips.size(), c.drawn ? 2u : 0u) << c.x << " " << c.y;
  }
}

TEST_F(SupportIcon, WithoutAModelTheQuadsLieOnTheNearPlaneWithTheBaseAndOverlayTextures) {
  KwlnTask* t = icon(4, 4207);
  Q_Support_SetFieldIconVisible(t, 1);
  work(t)->x = 100.0f;
  work(t)->y = 50.0f;
  // Changed from the fixture's 1, so that z 2 and its reciprocal 0.5 can only come from the near
  // plane.
  camera_->nearPlane = 2.0f;
  update(t);
  ASSERT_EQ(a.strips.size(), 2u);
  // The corners are in strip order: top left, top right, bottom left, bottom right. The texture
  // coordinates below follow the same order.
  const float xy[4][2] = {{100, 50}, {132, 50}, {100, 82}, {132, 82}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    const SgIm2DVertex& v = a.strips[0][k];
    EXPECT_EQ(v.x, xy[k][0]);
    EXPECT_EQ(v.y, xy[k][1]);
    EXPECT_EQ(v.u, uv[k][0]);
    EXPECT_EQ(v.v, uv[k][1]);
    EXPECT_EQ(v.z, 2.0f);
    EXPECT_EQ(v.recipZ, 0.5f);
    EXPECT_EQ(v.r, 255.0f);
    EXPECT_EQ(v.a, 255.0f);
  }
  // Kind 4: base texture 7, overlay texture 5; no camera of its own: z write off, no fog change.
  const std::vector<std::string> want = {"state 6 1",     "state 8 0",      "state 7 2",    "state 12 1",
                                         "state 9 2",     "gs 2 68",        "gs 3 464891",  "state 1 20487",
                                         "draw 4",        "state 1 20485",  "draw 4"};
  // The whole list is compared, so an added, missing or reordered call fails. The states are set
  // once before the first draw, and only state 1, the raster, changes between the two.
  EXPECT_EQ(a.lines, want);
}

TEST_F(SupportIcon, AnEnemyIconOpensTheCameraAndTurnsTheFogOffAroundItsDraw) {
  KwlnTask* t = icon(5, 4184);
  Q_Support_SetFieldIconVisible(t, 1);
  update(t);
  // Guards the fixed indices below and the one counted back from the end.
  ASSERT_GE(a.lines.size(), 4u);
  EXPECT_EQ(a.lines[0], "begin");
  EXPECT_EQ(a.lines[1], "get 14");
  EXPECT_EQ(a.lines[2], "state 14 0");
  EXPECT_TRUE(has("state 8 1"));
  EXPECT_TRUE(has("state 1 20488"));  // kind 5's base: texture 8
  EXPECT_TRUE(has("state 1 20486"));  // its overlay: texture 6
  // The 77 read at the start is written back before the camera closes, so the fog change does not
  // leak out of the icon's draw.
  EXPECT_EQ(a.lines[a.lines.size() - 2], "state 14 77");
  EXPECT_EQ(a.lines.back(), "end");
}

TEST_F(SupportIcon, AModelAnchorsTheIconAtItsHelperOrAboveItsPositionWithTheScreenDepth) {
  // Near 1, far 101, z-buffer 100 at the near plane and 0 at the far one.
  struct Case {
    // The expected depth is 101 / z - 1, which gives 100 at z 1 and 0 at z 101: for z 4 it is
    // 25.25 - 1 = 24.25, and for z 8 it is 12.625 - 1 = 11.625. The height is raised by 30 at a
    // helper and by 120 at the model's position: -29 + 30 = 1 over 4, and -118 + 120 = 2 over 8,
    // both give the fraction 0.25 and so y 96.
    bool helper;
    float at[3];  // helper point, or the model's position
    float z, screenZ;
  } cases[] = {{true, {1.0f, -29.0f, 4.0f}, 4.0f, 24.25f}, {false, {2.0f, -118.0f, 8.0f}, 8.0f, 11.625f}};
  for (const Case& c : cases) {
    a.strips.clear();
    a.helper = c.helper;
    std::memcpy(a.helperAt, c.at, 12);
    KwlnTask* t = icon(3);
    Q_Support_SetFieldIconVisible(t, 1);
    // The model stands at the same coordinates as the helper, so the different height added is
    // what tells the two anchors apart.
    Q_Support_SetFieldIconModel(t, plant_model(zeroed(layout::kModel), c.at[0], c.at[1], c.at[2]));
    update(t);
    EXPECT_EQ(work(t)->x, 144.0f);
    EXPECT_EQ(work(t)->y, 96.0f);
    EXPECT_EQ(work(t)->z, c.screenZ);
    ASSERT_EQ(a.strips.size(), 2u);
    EXPECT_EQ(a.strips[0][0].z, c.screenZ);
    // The reciprocal comes from the view depth, not from the screen depth stored in z.
    EXPECT_EQ(a.strips[0][0].recipZ, 1.0f / c.z);
  }
}

TEST_F(SupportIcon, OverlaysShrinkOrFadeByKind) {
  struct Case {
    // Kind 1 widens its inset on every second update up to 4 and then shows 0 twice; kinds 2 and 4
    // widen it on each update, from 1 to 4, and then go to 0.
    int32_t kind;
    std::vector<float> insets;  // per update; empty: the alpha sawtooth
  } cases[] = {{1, {0, 1, 1, 2, 2, 3, 3, 4, 0, 0}}, {2, {1, 2, 3, 4, 0, 1}}, {4, {1, 2, 3, 4, 0}}};
  for (const Case& c : cases) {
    // One task serves all the updates of a kind, because the animation's counter is kept in its
    // work data.
    KwlnTask* t = icon(c.kind);
    Q_Support_SetFieldIconVisible(t, 1);
    work(t)->x = 10.0f;
    work(t)->y = 20.0f;
    for (size_t i = 0; i < c.insets.size(); ++i) {
      a.strips.clear();
      update(t);
      ASSERT_EQ(a.strips.size(), 2u);
      const float g = c.insets[i];
      EXPECT_EQ(a.strips[1][0].x, 10.0f + g) << c.kind << " update " << i;
      EXPECT_EQ(a.strips[1][0].y, 20.0f + g);
      // 42 is 10 + 32. The far corner moves in by the same inset as the near one, so the overlay
      // shrinks about its centre: at inset 3 it runs from x 13 to 39.
      EXPECT_EQ(a.strips[1][3].x, 42.0f - g);
      EXPECT_EQ(a.strips[1][3].y, 52.0f - g);
      EXPECT_EQ(a.strips[1][0].a, 255.0f);
    }
  }
  // Kinds 0, 3 and 5: full-size overlay, alpha the low byte of a counter falling by 10.
  for (int32_t kind : {0, 3, 5}) {
    KwlnTask* t = icon(kind);
    Q_Support_SetFieldIconVisible(t, 1);
    // The first update brings the counter to -10, whose low byte is 246; the next two give -20 and
    // -30, so 236 and 226.
    const float alphas[] = {246, 236, 226};
    for (float alpha : alphas) {
      a.strips.clear();
      update(t);
      EXPECT_EQ(a.strips[1][0].x, 0.0f);
      EXPECT_EQ(a.strips[1][3].x, 32.0f);
      EXPECT_EQ(a.strips[1][2].a, alpha) << kind;
    }
    work(t)->counter = 4;  // wraps below zero: -6 & 0xFF
    a.strips.clear();
    update(t);
    EXPECT_EQ(a.strips[1][0].a, 250.0f);
  }
  // Any other kind: an all-zero overlay.
  KwlnTask* t = icon(6);
  Q_Support_SetFieldIconVisible(t, 1);
  a.strips.clear();
  update(t);
  const SgIm2DVertex zero{};
  // Comparing bytes covers every field of the vertex, the reciprocal depth and texture coordinates
  // included.
  EXPECT_EQ(std::memcmp(&a.strips[1][0], &zero, sizeof zero), 0);
}

// Each kind's two quads after three updates, painted as a picture: the base in blue, the overlay
// in amber at its alpha. Kinds 1, 2 and 4 shrink the overlay (insets 1, 3 and 3 by then), kinds 0,
// 3 and 5 fade it (alpha 226).
TEST_F(SupportIcon, EachKindsQuadsAfterThreeUpdatesAsAPicture) {
  const uint8_t ground[3] = {0, 0, 0}, base[3] = {40, 60, 200}, overlay[3] = {255, 190, 0};
  const struct {
    int32_t kind;
    int inset;
    float alpha;
  } kinds[] = {{0, 0, 226}, {1, 1, 255}, {2, 3, 255}, {3, 0, 226}, {4, 3, 255}, {5, 0, 226}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    KwlnTask* t = icon(k.kind);
    Q_Support_SetFieldIconVisible(t, 1);
    work(t)->x = 16.0f;
    work(t)->y = 16.0f;
    for (int i = 0; i < 3; ++i) {
      // Cleared before each update, so that after the loop only the third update's two strips are
      // left.
      a.strips.clear();
      update(t);
    }
    ASSERT_EQ(a.strips.size(), 2u);
    ASSERT_EQ(a.strips[0].size(), 4u);
    ASSERT_EQ(a.strips[1].size(), 4u);
    test_support::QuadPicture pic(64, 64, ground);
    pic.paint(a.strips[0].data(), base, a.strips[0][0].a);
    pic.paint(a.strips[1].data(), overlay, a.strips[1][0].a);
    // Worked out from the kind: the overlay square from 16 + inset to 48 - inset over the base
    // square from 16 to 48.
    const int lo = 16 + k.inset, hi = 48 - k.inset;
    // The overlay's first pixel is lo and its last is hi - 1, as the far edge is exclusive. For
    // kind 2 with inset 3 that is 19 to 44.
    const uint8_t* in = pic.at(static_cast<uint32_t>(lo), static_cast<uint32_t>(lo));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(in[c], test_support::blend_byte(base[c], overlay[c], k.alpha)) << c;
    // Only a shrunken overlay leaves a rim: at x 16 the base colour must show there unmixed.
    if (k.inset > 0) {
      const uint8_t* rim = pic.at(16, static_cast<uint32_t>(lo));
      EXPECT_EQ(rim[2], base[2]);
      EXPECT_EQ(rim[0], base[0]);
    }
    const uint8_t* last = pic.at(static_cast<uint32_t>(hi) - 1, static_cast<uint32_t>(hi) - 1);
    EXPECT_EQ(last[0], test_support::blend_byte(base[0], overlay[0], k.alpha));
    const uint8_t* out = pic.at(48, 48);  // past the base square
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    EXPECT_TRUE(put_test_png("field_icon_kind" + std::to_string(k.kind) + "_quads.png", pic.data(), 64, 64));
  }
}

// ---- Party panel ----

TEST_F(SupportIcon, ThePartyPanelShowsOnItsListedFieldsOrByFlagOrInTheTower) {
  // Fields 4/10, 21/50 and 26/53 are each paired with the next minor, so a limit that is off by
  // one fails. Field 6/1 is not listed and shows by the flag alone or by the tower alone. On 33/1
  // the tower is not enough, but the flag still opens the panel.
  struct Case {
    int32_t major, minor, flag, tower, want;
  } cases[] = {{4, 10, 0, 0, 1},  {4, 11, 0, 0, 0},  {21, 50, 0, 0, 1}, {21, 51, 0, 0, 0}, {44, 50, 0, 0, 1},
               {48, 50, 0, 0, 0}, {22, 51, 0, 0, 1}, {23, 52, 0, 0, 0}, {26, 53, 0, 0, 1}, {26, 54, 0, 0, 0},
               {39, 3, 0, 0, 1},  {39, 2, 0, 0, 0},  {6, 1, 1, 0, 1},   {6, 1, 0, 1, 1},   {33, 1, 0, 1, 0},
               {33, 1, 1, 1, 1}};
  for (const Case& c : cases) {
    plant_scene(kScene, kManager, c.major, c.minor);
    a.tower = c.tower;
    // Starts at -1, which matches neither expected answer, so a call that never ran would fail.
    int32_t got = -1;
    run([&] {
      // Set for each case, to 0 as well, so that no case inherits the flag of the one before.
      datSetFlag(3111, c.flag);
      got = Q_Support_FieldHasPartyPanel();
    });
    EXPECT_EQ(got, c.want) << c.major << "/" << c.minor;
  }
}

TEST_F(SupportIcon, TheRefreshMarksDefeatsAndRisenLevelsOnce) {
  KwlnTask* panel = kwlnTaskCreate(nullptr, "panel", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
  fld_state()->partyPanelTask = qz_h2g(panel);
  auto row = [&](int m, uint16_t ch, int32_t level, int32_t heroLevel, bool onField = true) {
    FldUnit* r = fld_party_row(m);
    // 0x200 + m is the value that the defeat question is asked with, so 0x203 in the list below is
    // row 3.
    plant_unit_row(qz_h2g(r), 0x200 + m, 0, onField ? zeroed(16) : 0, ch);
    r->level = level;
    r->heroLevel = heroLevel;
    r->scriptImage = 0x300000 + m;
    r->scriptSize = 64;
  };
  row(0, 1, 5, 10);   // the hero: character level 10 -> 11
  row(1, 2, 20, 0);   // Semblan level 20 -> 21
  row(2, 3, 30, 0);   // unchanged
  row(3, 4, 40, 0);   // defeated
  a.level[1] = 11;
  a.semblan[1] = 7;
  a.semblan[2] = 21;
  a.semblan[3] = 30;
  // Row 3 has a risen level too, but defeat is decided first: it gets mode 2 and its stored level
  // stays at 40.
  a.semblan[4] = 99;
  a.defeated = {0x203};
  run([] { Q_Support_RefreshPartyPanel(); });
  // Mode 3 marks a rise, 0 no change and 2 a defeat. Row 1's rise also starts its script, from
  // image 0x300001, which is 3145729; the hero's rise starts none.
  const std::vector<std::string> first = {"mode 1 3", "script 3145729 64 8", "mode 2 3", "mode 3 0", "mode 4 2"};
  EXPECT_EQ(a.lines, first);
  // The refresh stores the levels it has read, which is why the second one below reports no rise
  // for the same values.
  EXPECT_EQ(fld_party_row(0)->heroLevel, 11);
  EXPECT_EQ(fld_party_row(0)->level, 7);
  EXPECT_EQ(fld_party_row(1)->level, 21);
  EXPECT_EQ(fld_party_row(3)->level, 40);
  // Again with nothing risen but the hero's Semblan level: every live member normal.
  a.lines.clear();
  a.semblan[1] = 8;
  run([] { Q_Support_RefreshPartyPanel(); });
  const std::vector<std::string> second = {"mode 1 0", "mode 2 0", "mode 3 0", "mode 4 2"};
  EXPECT_EQ(a.lines, second);
  // A row off the field is left out; without a panel nothing is sent.
  row(2, 3, 30, 0, false);
  a.lines.clear();
  run([] { Q_Support_RefreshPartyPanel(); });
  EXPECT_FALSE(has("mode 3 0"));
  fld_state()->partyPanelTask = 0;
  a.lines.clear();
  run([] { Q_Support_RefreshPartyPanel(); });
  EXPECT_TRUE(a.lines.empty());
  kwlnTaskDestroy(panel);
}

// ---- Area name and the mini-map's fields ----

class AreaName : public SupportIcon {
 protected:
  void SetUp() override {
    SupportIcon::SetUp();
    // The size is a difference of addresses, so this relies on the minor tables lying below the
    // epilogue names. Majors that get no table here hold 0.
    std::memset(qz_g2h(kFldAreaMinorTables), 0, kFldFloorNamesEpilogue + 200 * kFldAreaNameSize - kFldAreaMinorTables);
    const GuestAddress minors = zeroed(32);
    // The lookup has two steps: the word at 4 x major points to a list of 16-bit name indices, and
    // the minor picks one. Field 6/2 thus reads entry 2, which is 5, the Lower Hall.
    qz_guest_ptr<uint16_t>(minors)[2] = 5;
    qz_guest_write32(kFldAreaMinorTables + 4 * 6, minors);
    name(kFldAreaNames, 0, "");
    name(kFldAreaNames, 5, "Lower Hall");
    name(kFldAreaNames, 72, "Area 72");
    name(kFldAreaNames, 73, "Area 73");
    name(kFldFloorNamesMain, 12, "Main 12F");
    name(kFldFloorNamesEpilogue, 12, "Epilogue 12F");
  }
  static void name(GuestAddress table, uint32_t i, const char* s) {
    // The text and its terminator must fit in kFldAreaNameSize, or they run into the next entry.
    std::strcpy(qz_guest_ptr<char>(table + i * kFldAreaNameSize), s);
  }
  static std::string current() {
    GuestAddress g = 0;
    run([&] { g = Q_Support_GetCurrentAreaName(); });
    // A null address becomes a text that no case expects, so it fails as a mismatch and is not
    // read as a string.
    return g ? std::string(static_cast<const char*>(qz_g2h(g))) : "(none)";
  }
};

TEST_F(AreaName, TheNameComesFromTheFieldOrTheFloor) {
  // With floor 0 the major and minor decide. Floor 12 reads entry 12 of the main names in scenario
  // 0 and of the epilogue names in scenario 1, while floors 402 and 403 read area names 72 and 73.
  // For floors 400 and 401 the scenario makes no difference.
  struct Case {
    int32_t major, minor, floor;
    uint32_t scenario;
    const char* want;
  } cases[] = {{6, 2, 0, 0, "Lower Hall"}, {7, 2, 0, 0, ""},        {400, 0, 400, 0, "Thebel 2F"},
               {400, 0, 400, 1, "Thebel 2F"}, {1, 0, 401, 0, "Arqa ???F"}, {1, 0, 401, 1, "Arqa ???F"},
               {1, 0, 402, 1, "Area 72"},     {1, 0, 403, 0, "Area 73"},     {1, 0, 12, 0, "Main 12F"},   {1, 0, 12, 1, "Epilogue 12F"},
               {300, 0, 0, 0, ""},            {6, -1, 0, 0, ""}};
  for (const Case& c : cases) {
    plant_scene(kScene, kManager, c.major, c.minor);
    a.floor = c.floor;
    a.scenario = c.scenario;
    EXPECT_EQ(current(), c.want) << c.major << "/" << c.minor << " floor " << c.floor;
  }
}

TEST_F(AreaName, TheAreaPanelTakesTheCurrentNameOrTheIndexedOne) {
  plant_scene(kScene, kManager, 6, 2);
  run([] { Q_Support_ShowAreaName(-1); });  // no panel
  EXPECT_TRUE(a.lines.empty());
  KwlnTask* panel = kwlnTaskCreate(nullptr, "area", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
  fld_state()->areaPanelTask = qz_h2g(panel);
  // -1 goes through the current field, 6/2, and so reaches name 5; 72 is used directly as an index
  // into the area names.
  run([] {
    Q_Support_ShowAreaName(-1);
    Q_Support_ShowAreaName(72);
  });
  const std::vector<std::string> want = {"label Lower Hall", "label Area 72"};
  EXPECT_EQ(a.lines, want);
  kwlnTaskDestroy(panel);
}

TEST_F(SupportIcon, TheMiniMapShowsInTheTowerExceptOnItsListedFields) {
  // Major and minor count together: 31/1 is hidden but 31/2 shown, and 32/2 is hidden but 32/1
  // shown. The last two cases differ only in the tower answer.
  struct Case {
    int32_t major, minor, tower, want;
  } cases[] = {{33, 5, 1, 0}, {31, 1, 1, 0}, {35, 1, 1, 0}, {37, 1, 1, 0}, {32, 2, 1, 0},
               {31, 2, 1, 1}, {32, 1, 1, 1}, {40, 1, 1, 1}, {40, 1, 0, 0}};
  for (const Case& c : cases) {
    plant_scene(kScene, kManager, c.major, c.minor);
    a.tower = c.tower;
    EXPECT_EQ(func_001ddd30(), c.want) << c.major << "/" << c.minor;
  }
}

// ---- The free camera ----

class FreeCamera : public SupportIcon {
 protected:
  void SetUp() override {
    SupportIcon::SetUp();
    frame_ = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    ASSERT_NE(frame_, nullptr);
    camera_->frame = qz_h2g(frame_);
    // Three different values, so that a swapped or lost coordinate is noticed.
    frame_->modelling.pos = SgV3d{5, 6, 7};
    // 128 is the stick's centre. The base fixture zeroes the pads, and a zero byte would count as
    // a stick pushed all the way.
    pad()->leftX = pad()->leftY = pad()->rightX = pad()->rightY = 128;
    task_ = Q_Support_CreateSetFreeCameraProcTask(nullptr, camera_);
    ASSERT_NE(task_, nullptr);
    step();  // state 0: the frame's matrix saved
  }
  void TearDown() override {
    // The test of the circle button has already ended the task by now, so it is destroyed only if
    // it still exists.
    if (kwlnTaskExists(task_)) kwlnTaskDestroy(task_);
    // Unlinked before the frame is destroyed, so the camera never points to a frame that is gone.
    camera_->frame = 0;
    qzsg_SgFrameDestroy(frame_);
    SupportIcon::TearDown();
  }
  static HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
  void step() {
    run([this] { Q_Support_UpdateFreeCameraTask(task_); });
  }
  const SgMatrix& m() const { return frame_->modelling; }
  SgFrame* frame_ = nullptr;
  KwlnTask* task_ = nullptr;
};

TEST_F(FreeCamera, TheLeftStickTurnsInPlaceAndTheRightStickMoves) {
  auto* w = static_cast<FldFreeCameraWork*>(kwlnTaskGetWorkData(task_));
  EXPECT_EQ(w->state, 1);
  EXPECT_EQ(w->saved.pos.z, 7.0f);
  // Inside the dead zone nothing moves.
  pad()->leftX = 176;
  // 176 and 80 are both exactly 48 from the centre, so this also proves that the dead zone
  // includes its limit.
  pad()->rightY = 80;
  step();
  EXPECT_EQ(m().right.x, 1.0f);
  EXPECT_EQ(m().pos.z, 7.0f);
  // Left stick X 228: -1.25 degrees about the up axis, the position kept.
  pad()->leftX = 228;
  pad()->rightY = 128;
  step();
  // 228 is 100 past the centre. Turning by r about the up axis makes the right axis (cos r, 0,
  // -sin r), so right.z comes out at about +0.022.
  const double r = -1.25 * M_PI / 180.0;
  EXPECT_NEAR(m().right.x, std::cos(r), 1e-5);
  EXPECT_NEAR(m().right.z, -std::sin(r), 1e-5);
  // The turn must be about the camera's own place: about the world origin, the position (5, 6, 7)
  // would have swung round as well.
  EXPECT_NEAR(m().pos.x, 5.0f, 1e-5);
  EXPECT_NEAR(m().pos.z, 7.0f, 1e-5);
  // D-pad up: back to yaw 0, the position kept.
  pad()->leftX = 128;
  pad()->pressed = kPadUp;
  step();
  EXPECT_NEAR(m().right.x, 1.0f, 1e-6);
  EXPECT_NEAR(m().at.z, 1.0f, 1e-6);
  EXPECT_NEAR(m().pos.z, 7.0f, 1e-5);
  // Right stick Y 228: along the at axis by -10; L1 without right-stick input: down by 10.
  pad()->pressed = 0;
  // The button was released first, or the yaw reset would act again in this step. With yaw 0 the
  // at axis is z, so the move takes z from 7 to -3.
  pad()->rightY = 228;
  step();
  EXPECT_NEAR(m().pos.z, -3.0f, 1e-4);
  pad()->rightY = 128;
  pad()->held = kPadL1;
  step();
  // 6 - 10. The right stick was centred before, because L1 moves the camera down only without
  // input from it.
  EXPECT_NEAR(m().pos.y, -4.0f, 1e-4);
}

TEST_F(FreeCamera, CrossPrintsTheMatrixAndCircleEndsTheTool) {
  pad()->pressed = kPadCross;
  testing::internal::CaptureStdout();
  step();
  const std::string out = testing::internal::GetCapturedStdout();
  // A match at position 0 means that the output begins with the right axis; the position and an
  // empty line come later in it.
  EXPECT_EQ(out.rfind("1.000000 0.000000 0.000000\n", 0), 0u) << out;
  EXPECT_NE(out.find("5.000000 6.000000 7.000000\n\n"), std::string::npos) << out;
  pad()->pressed = kPadCircle;
  step();
  // The button only sets state 2. The work data is still there to be read, and the next update is
  // what ends the task.
  EXPECT_EQ(static_cast<FldFreeCameraWork*>(kwlnTaskGetWorkData(task_))->state, 2);
  step();  // the task ends
  // Four passes of the task system give the ended task time to be removed before its existence is
  // asked.
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_FALSE(kwlnTaskExists(task_));
}

}  // namespace
}  // namespace field_test
