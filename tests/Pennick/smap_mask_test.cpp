// The mini-map's mask and stair icon: the mask's four box fills built on its first update, drawn
// through recording stand-ins in the engine's render-state and immediate 2D primitive words, and
// the stair icon's sprite drawn from a planted sprite set; and both made by the mini-map draw task
// itself in the task pass.
#include "Pennick/w_misc_smap_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "../Kernel/engine_2d_recorder.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Presentation/spr_set.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kFns = 0x1F03000;
// Planted as the engine's near screen depth so that drawn z values are predictable: the stair icon
// at depth 4 must come out at 500 - 4 = 496.
constexpr float kNearScreenZ = 500.0f;

// Fixture that swaps the engine's drawing for a recorder and gives each test a known screen depth
// and empty sprite lists. The tests create tasks through run(), call their updates directly or
// through pass(), then read the work data and the recorded primitives.
class SmapMask : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    engine2d_test::install(kFns);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
    sprResetLists();
  }
  // The draw calls and the sprite set word are global, so they are reset here before the base
  // fixture goes down; otherwise a later test would start with this one's table or planted set.
  void TearDown() override {
    W_Misc_UseSmapDrawCalls(nullptr);
    qz_guest_write32(kSmapSpriteSet, 0);
    engine2d_test::uninstall();
    FieldUnits::TearDown();
  }
  // Packs a position the way the create functions take it: the bits of x in the low 32 bits, those
  // of y in the high 32.
  static uint64_t packed(float x, float y) {
    uint32_t a, b;
    std::memcpy(&a, &x, 4);
    std::memcpy(&b, &y, 4);
    return uint64_t{b} << 32 | a;
  }
  // A bare parent with the draw task's name and priority but no update or work data, so the pieces
  // can be tested without the real draw task running.
  static KwlnTask* owner() {
    KwlnTask* t = nullptr;
    run([&] { t = kwlnTaskCreate(nullptr, "w_smap draw proc", 4208, nullptr, nullptr, nullptr); });
    return t;
  }
  // The result starts at 1, so an expected 0 can only have come from the update itself.
  static GuestAddress update(GuestAddress (*fn)(KwlnTask*), KwlnTask* t) {
    GuestAddress r = 1;
    run([&] { r = fn(t); });
    return r;
  }
  static SmapMaskDraw* mask(KwlnTask* t) { return static_cast<SmapMaskDraw*>(kwlnTaskGetWorkData(t)); }
  static StaireDisp* stair(KwlnTask* t) { return static_cast<StaireDisp*>(kwlnTaskGetWorkData(t)); }
  // Refers to the one shared recorder, whose primitives pile up until clear(); tests clear it
  // before each draw they count.
  engine2d_test::Recorder& drawn = engine2d_test::recorder();
};

TEST_F(SmapMask, CreatedUnbuiltUnderTheDrawTask) {
  KwlnTask* parent = owner();
  KwlnTask* t = nullptr;
  run([&] { t = W_Misc_CreateSmapMaskDrawTask(parent, packed(32.0f, 251.0f), 7, 1); });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "w_smap mask draw ");
  EXPECT_EQ(t->priority, 6310u);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  const SmapMaskDraw* w = mask(t);
  EXPECT_EQ(w->built, 0);
  EXPECT_EQ(w->boxX, 32.0f);
  EXPECT_EQ(w->boxY, 251.0f);
  // Half of the view size 7 in whole cells: 7 / 2 = 3.
  EXPECT_EQ(w->halfView, 3);
  EXPECT_EQ(w->mode, 1);
  EXPECT_EQ(w->rectangles[0], 0u);

  // One byte below the work's size, so the allocation of the mask's work is the one refused. The
  // limit is lifted right after the call, before anything else needs memory.
  sgtest::arena().fail_above = sizeof(SmapMaskDraw) - 1;
  // Starts as a non-null value so that the null result is proved to come from the failed creation.
  KwlnTask* none = reinterpret_cast<KwlnTask*>(1);
  run([&] { none = W_Misc_CreateSmapMaskDrawTask(parent, 0, 7, 0); });
  sgtest::arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(none, nullptr);
}

TEST_F(SmapMask, FourInvisibleRectanglesFrameTheBoxOnceByMode) {
  struct Want {
    float x, y;
    int32_t width, height;
  };
  struct Case {
    uint8_t mode;
    float bx, by;
    Want rects[4];
  };
  // The view is 126 wide and high, so box (32, 251) ends at (158, 377). The strips go round it
  // like a pinwheel, each covering one corner: in mode 0 the top one starts at 251 - 76 = 175 and
  // runs 126 + 85 = 211 wide. In mode 1 the top and left strips start at y 0 instead. The half
  // pixel in 251.5 shows that positions keep their fraction while sizes drop it: the top strip is
  // 251 high.
  const Case cases[] = {
      {0, 32.0f, 251.0f, {{32, 175, 211, 76}, {-44, 175, 76, 202}, {-44, 377, 202, 76}, {158, 251, 85, 202}}},
      {1, 32.0f, 251.5f, {{32, 0, 320, 251}, {-44, 0, 76, 377}, {-44, 377.5f, 202, 76}, {158, 251.5f, 320, 202}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    KwlnTask* parent = owner();
    KwlnTask* t = nullptr;
    run([&] { t = W_Misc_CreateSmapMaskDrawTask(parent, packed(c.bx, c.by), 7, c.mode); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(update(W_Misc_UpdateSmapMaskDrawTask, t), 0u);
    const SmapMaskDraw* w = mask(t);
    EXPECT_EQ(w->built, 1);
    for (int i = 0; i < 4; ++i) {
      const Want& r = c.rects[i];
      EXPECT_EQ(w->positions[i][0], r.x) << i;
      EXPECT_EQ(w->positions[i][1], r.y) << i;
      EXPECT_EQ(std::vector<int32_t>(w->sizes[i], w->sizes[i] + 4), (std::vector<int32_t>{0, 0, r.width, r.height}));
      auto* fill = qz_guest_ptr<KwlnTask>(w->rectangles[i]);
      ASSERT_NE(w->rectangles[i], 0u);
      EXPECT_STREQ(fill->name, "w_boxfill proc");
      EXPECT_EQ(fill->priority, 6310u);
      EXPECT_EQ(fill->parent, qz_h2g(t));
      const auto* b = static_cast<const BoxfillWork*>(kwlnTaskGetWorkData(fill));
      EXPECT_EQ(b->x, r.x);
      EXPECT_EQ(b->y, r.y);
      EXPECT_EQ(b->rect[2], r.width);
      EXPECT_EQ(b->rect[3], r.height);
      EXPECT_EQ(b->depth, 1.0f);
      // Byte 3 is alpha; zero at all corners makes the fill invisible although it is still drawn.
      for (const auto& colour : b->colours) EXPECT_EQ(colour[3], 0);
      // Drawn: a clear quad at its place.
      drawn.clear();
      // Updating this one fill by hand, not through a pass, is what lets the next check demand
      // exactly one primitive.
      update(W_Misc_UpdateBoxfillProcTask, fill);
      ASSERT_EQ(drawn.prims.size(), 1u);
      EXPECT_EQ(drawn.prims[0].v[0].x, r.x);
      EXPECT_EQ(drawn.prims[0].v[3].y, r.y + float(r.height));
      EXPECT_EQ(drawn.prims[0].v[0].a, 0.0f);
    }
    // A later update builds nothing more, even with the box moved.
    const GuestAddress first = w->rectangles[0];
    mask(t)->boxX = 300.0f;
    update(W_Misc_UpdateSmapMaskDrawTask, t);
    EXPECT_EQ(w->rectangles[0], first);
    EXPECT_EQ(w->positions[0][0], c.rects[0].x);
    // The rectangles end with the mask.
    run([&] { kwlnTaskDestroyWithHierarchy(parent); });
    // Several passes go by before the check, so the destruction need not be complete at once.
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_EQ(kwlnTaskExists(first == 0 ? nullptr : qz_guest_ptr<KwlnTask>(first)), 0);
  }
}

TEST_F(SmapMask, StairIconDrawsFrameFourOnlyWhileShown) {
  // A loaded set whose frame 4 is an untextured 20 x 14 rectangle.
  const GuestAddress set = zeroed(sizeof(SprSet));
  // Five frames make 4 the last valid index. The others stay zeroed, so a 20 x 14 result can only
  // come from frame 4.
  const GuestAddress frames = zeroed(5 * sizeof(SprFrame));
  auto* s = qz_guest_ptr<SprSet>(set);
  s->state = 5;
  s->frameCount = 5;
  s->frameTable = frames;
  auto* f = qz_guest_ptr<SprFrame>(frames) + 4;
  f->flags = kSprUntextured;
  f->right = 20;
  f->bottom = 14;
  f->colourTopLeft = f->colourTopRight = f->colourBottomLeft = f->colourBottomRight = 0x80808080u;
  qz_guest_write32(kSmapSpriteSet, set);

  KwlnTask* parent = owner();
  KwlnTask* t = nullptr;
  run([&] { t = W_Misc_CreateStaireDispProcTask(parent); });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "w_staire_disp_proc");
  EXPECT_EQ(t->priority, 6311u);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  EXPECT_EQ(stair(t)->shown, 0);
  EXPECT_EQ(update(W_Misc_UpdateStaireDispProcTask, t), 0u);
  EXPECT_TRUE(drawn.prims.empty());

  // Placed and shown as the draw task does once the stairs are found.
  stair(t)->x = 70;
  stair(t)->y = 300;
  stair(t)->shown = 1;
  // Two rounds show that the icon is drawn anew on every update and leaves no sprite behind in the
  // list.
  for (int frame = 0; frame < 2; ++frame) {
    drawn.clear();
    EXPECT_EQ(update(W_Misc_UpdateStaireDispProcTask, t), 0u);
    ASSERT_EQ(drawn.prims.size(), 1u) << frame;
    EXPECT_EQ(drawn.prims[0].v[0].x, 70.0f);
    EXPECT_EQ(drawn.prims[0].v[0].y, 300.0f);
    EXPECT_EQ(drawn.prims[0].v[0].z, 496.0f);  // depth 4
    EXPECT_EQ(stair(t)->width, 20);
    EXPECT_EQ(stair(t)->height, 14);
    EXPECT_EQ(sprSpriteListHead(), 0u);  // made, drawn and freed in the update
  }
  // Hides the icon again: the update after it draws nothing.
  FUN_004302a0(t);
  drawn.clear();
  update(W_Misc_UpdateStaireDispProcTask, t);
  EXPECT_TRUE(drawn.prims.empty());
}

}  // namespace

namespace {

// The mini-map draw task with its own pieces (mask, stair icon, box fills, tiles) on a random
// floor; only the field's queries and the pieces not built here are stood in for.
const SmapDrawCalls& random_floor_calls() {
  // Starts from the default calls, so whatever is not replaced below runs for real. The table is
  // static and so outlives the test that installs its address.
  static const SmapDrawCalls calls = [] {
    SmapDrawCalls c = smap_draw_default_calls();
    c.field_has_smap = [] { return 1; };
    c.tower_field = [] { return 1; };
    c.random_floor = [] { return 1; };
    c.boss_floor = [] { return 0; };
    c.reset_sparkles = [](uint8_t) {};
    c.step_sparkles = [](KwlnTask*) {};
    c.party_symbol = [](KwlnTask*, uint8_t, int32_t, int32_t, int32_t, int32_t) {};
    c.enemy_symbols = [](KwlnTask*, int32_t, int32_t, int32_t, int32_t) {};
    c.markers = [](KwlnTask*, int32_t, int32_t, int32_t, int32_t) {};
    c.objects = [](KwlnTask*, int32_t, int32_t, int32_t, int32_t) {};
    c.teleport_marker = [](KwlnTask*, int32_t, int32_t, int32_t, int32_t) {};
    return c;
  }();
  return calls;
}

TEST_F(SmapMask, TheMiniMapDrawTaskMakesTheMaskAndStairIconInTheTaskPass) {
  W_Misc_UseSmapDrawCalls(&random_floor_calls());
  // A one-cell room that is its own anchor, enough floor for one tile; its entry is 16 * 5 + 5 =
  // 85, checked below.
  fld_dungeon_cell(5, 5)->type = 1;
  fld_dungeon_cell(5, 5)->origin = 1;
  KwlnTask* field = nullptr;
  KwlnTask* t = nullptr;
  run([&] {
    field = kwlnTaskCreate(nullptr, "field root", 100, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
    const float xy[2] = {32.0f, 251.0f};
    uint64_t b;
    std::memcpy(&b, xy, 8);
    t = W_Misc_CreateSmapDrawProcTask(field, b);
  });
  ASSERT_NE(t, nullptr);
  W_Misc_SetSmapDrawVisible(t, 1);
  // The draw task gets several passes to reach its view state, since the pieces are made in the
  // task pass and not by the create call.
  for (int i = 0; i < 5; ++i) pass();
  const SmapDraw* w = smap_draw(t);
  EXPECT_EQ(w->state, kSmapView);
  ASSERT_NE(w->mask, 0u);
  ASSERT_NE(w->stairIcon, 0u);
  auto* m = qz_guest_ptr<KwlnTask>(w->mask);
  EXPECT_STREQ(m->name, "w_smap mask draw ");
  EXPECT_STREQ(qz_guest_ptr<KwlnTask>(w->stairIcon)->name, "w_staire_disp_proc");
  int fills = 0;
  // Walks the mask's children through their sibling links; a child that is not a box fill fails
  // the name check.
  for (GuestAddress c = m->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling) {
    EXPECT_STREQ(qz_guest_ptr<KwlnTask>(c)->name, "w_boxfill proc");
    ++fills;
  }
  EXPECT_EQ(fills, 4);
  EXPECT_STREQ(qz_guest_ptr<KwlnTask>(w->tiles[16 * 5 + 5].task)->name, "w_tmx_disp_proc");
  // A pass draws the mask's four clear rectangles.
  drawn.clear();
  pass();
  int clear = 0;
  // A pass draws the other pieces too, so the mask's quads are picked out by their zero alpha
  // instead of by the total count.
  for (const engine2d_test::Prim& p : drawn.prims) clear += p.v[0].a == 0.0f;
  EXPECT_EQ(clear, 4);
  // Only the root is destroyed; the mask has to go with it as a descendant, through the draw task.
  run([&] { kwlnTaskDestroyWithHierarchy(field); });
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(m), 0);
}

}  // namespace
