// The small display toolbox: the easing curves and the box anchor as tables of cases, and the box
// fill and textured quad tasks drawing through recording stand-ins in the engine's render-state
// and immediate 2D primitive words, with a planted main camera and font line height.
#include "Pennick/w_misc_disp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "../Kernel/engine_2d_recorder.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Text/fr_font.h"
#include "platform/gl/gs_render_state.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace {

using States = std::vector<std::pair<uint32_t, uint32_t>>;

// The expected values follow integer halves that truncate toward zero. Type 0 halves only the
// first size, so -5 gives -2 and 7 gives 3. Type 1 adds half the second size to half the
// difference, so heights 60 and 21 give 19 + 10 = 29, not 30. Type 2 is the plain half difference,
// (640 - 100) / 2 = 270, and type 3 stays at the origin.
TEST(MiscBoxAnchor, ByType) {
  struct Case {
    int32_t type;
    int16_t w1, h1, w2, h2;
    float x, y;
  };
  const Case cases[] = {
      {0, 126, 126, 32, 32, 63.0f, 63.0f}, {0, -5, 7, 0, 0, -2.0f, 3.0f},
      {1, 100, 60, 30, 21, 50.0f, 29.0f},  {1, 10, 10, 31, 3, 5.0f, 4.0f},  // (10 - 31) / 2 = -10
      {2, 640, 448, 100, 50, 270.0f, 199.0f}, {2, 5, 5, 2, 2, 1.0f, 1.0f}, {2, 2, 2, 9, 9, -3.0f, -3.0f},
      {3, 640, 448, 100, 50, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // The anchor comes back as floats but holds whole numbers, so exact comparison is right here.
    const SgV2d a = func_00423fe0(c.type, c.w1, c.h1, c.w2, c.h2);
    EXPECT_EQ(a.x, c.x) << c.type << " " << c.w1 << "," << c.w2;
    EXPECT_EQ(a.y, c.y) << c.type << " " << c.h1 << "," << c.h2;
  }
}

constexpr GuestAddress kFns = 0x1F03000;
// Primitive z is this value less the record's depth: depth 3 must give 497 and depth 5 must give
// 495.
constexpr float kNearScreenZ = 500.0f;
// The reciprocal z of each vertex is expected to be 1 / 0.25 = 4, so changing this changes the
// recipZ checks.
constexpr float kNearClip = 0.25f;
// A new box takes its size from the line height: 8 * 24 = 192 wide and 24 high.
constexpr uint8_t kLineHeight = 24;
// It serves both as the value expected in state 1 and as the address of a real SgRaster that the
// one-shot quad test fills in, so it must stay inside writable guest memory.
constexpr uint32_t kRaster = 0x1ABC00;

class MiscDisp : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    engine2d_test::install(kFns);
    // The camera is a blank block in which only the near clip is planted; drawing code that reads
    // another camera field would find zero.
    const GuestAddress camera = zeroed(256);
    std::memcpy(qz_g2h(camera + kSgCameraNearClip), &kNearClip, 4);
    kwln::set_word(kwln::kMainCamera, camera);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
    *qz_guest_ptr<uint8_t>(kFrSlotSize + 1) = kLineHeight;
    texture_ = zeroed(sizeof(SgTexture));
    qz_guest_ptr<SgTexture>(texture_)->raster = kRaster;
  }
  void TearDown() override {
    // The main camera and the line height are global engine words, so they are put back to zero
    // before the recorder and the base fixture go; otherwise a later test would see this test's
    // camera.
    kwln::set_word(kwln::kMainCamera, 0);
    *qz_guest_ptr<uint8_t>(kFrSlotSize + 1) = 0;
    engine2d_test::uninstall();
    FieldUnits::TearDown();
  }
  // Makes a bare task without functions or work data, whose only use is to be a parent with a
  // known priority for the tasks under test.
  static KwlnTask* parent(uint32_t priority) {
    KwlnTask* t = nullptr;
    run([&] { t = kwlnTaskCreate(nullptr, "owner", priority, nullptr, nullptr, nullptr); });
    return t;
  }
  // Calls an update function once, outside the task pass, and returns its answer. The result
  // starts at 1 so that an expected 0 can only come from the update itself.
  static GuestAddress update(GuestAddress (*fn)(KwlnTask*), KwlnTask* t) {
    GuestAddress r = 1;
    run([&] { r = fn(t); });
    return r;
  }
  // Neither cast checks the task's type: box is for boxfill tasks and tmx for textured quad tasks,
  // whose record holds the box fields in its base member.
  static BoxfillWork* box(KwlnTask* t) { return static_cast<BoxfillWork*>(kwlnTaskGetWorkData(t)); }
  static TmxDispWork* tmx(KwlnTask* t) { return static_cast<TmxDispWork*>(kwlnTaskGetWorkData(t)); }
  // Reads the GS render-state words, which are numbered apart from the states in drawn.states.
  // After one update, state 2 can be 3 in the recorder and 0x44 here.
  static uint32_t gs(int32_t state) {
    uint32_t v = 0;
    SgpGsRenderStateGet(state, &v);
    return v;
  }
  // The corners drawn by primitive p, as (x, y) pairs.
  std::vector<std::pair<float, float>> corners(size_t p) const {
    std::vector<std::pair<float, float>> out;
    // The vertices come out in draw order, which for an unturned quad is top left, top right,
    // bottom left, bottom right. An index past the recorded primitives throws instead of reading
    // stray memory.
    for (const SgIm2DVertex& v : drawn.prims.at(p).v) out.emplace_back(v.x, v.y);
    return out;
  }
  // Gives the texture coordinates in the same vertex order as corners, so entry i of both lists
  // belongs to the same vertex.
  std::vector<std::pair<float, float>> uvs(size_t p) const {
    std::vector<std::pair<float, float>> out;
    for (const SgIm2DVertex& v : drawn.prims.at(p).v) out.emplace_back(v.u, v.v);
    return out;
  }

  GuestAddress texture_ = 0;
  // This refers to the one shared recorder, which keeps adding to its lists across updates; call
  // clear before an update whose output is checked alone.
  engine2d_test::Recorder& drawn = engine2d_test::recorder();
};

// Type 0 is linear with the step truncated: 10 * 1 / 3 gives 3. The last frame yields the end
// value even for the unknown type 7, which gives -1 at any earlier frame tested, so the end test
// has to win over the choice of curve.
TEST_F(MiscDisp, EaseValuesByTypeAndFrame) {
  struct Case {
    uint8_t type;
    int16_t start, end, frame, frames;
    float want;
  };
  const Case cases[] = {
      {0, 10, 20, 5, 10, 15.0f}, {0, 0, 10, 1, 3, 3.0f},    {0, 0, -10, 1, 3, -3.0f},  // truncated toward zero
      {1, 0, 100, 0, 10, 0.0f},  {2, 0, 100, 0, 10, 0.0f},  {0, 0, 100, 10, 10, 100.0f},
      {1, 0, 100, 10, 10, 100.0f}, {7, 0, 100, 10, 10, 100.0f}, {7, 0, 100, 3, 10, -1.0f},
      {0, 5, 9, 3, 0, 5.0f},  // no step without frames: the start holds
  };
  for (const Case& c : cases) {
    float got = 0;
    run([&] { got = W_Misc_EaseValue(c.type, c.start, c.end, c.frame, c.frames); });
    EXPECT_EQ(got, c.want) << int(c.type) << " " << c.start << ".." << c.end << " " << c.frame << "/" << c.frames;
  }
  // The curves halfway: sine out runs ahead of the line, cosine in behind it.
  float out = 0, in = 0;
  // Halfway is 45 degrees: 100 * sin gives 70.7107 and 100 * (1 - cos) gives 29.2893. Unlike the
  // linear type, the curves keep their fraction.
  run([&] {
    out = W_Misc_EaseValue(1, 0, 100, 5, 10);
    in = W_Misc_EaseValue(2, 0, 100, 5, 10);
  });
  EXPECT_NEAR(out, 70.7107f, 1e-3f);
  EXPECT_NEAR(in, 29.2893f, 1e-3f);
}

// The float version does not truncate: a quarter of the way from 10 to 20 is 12.5. For types 1 and
// 2 halfway to 8, the values are 8 * sin 45 = 5.656854 and the remainder 2.343146. Type 3 is
// unknown and gives -1.
TEST_F(MiscDisp, EaseFloatCurvesAndThePair) {
  struct Case {
    int32_t type;
    float start, end, t, total, want, tolerance;
  };
  // A tolerance of 0 demands the exact value; only the cases that go through sine or cosine
  // between the ends get some slack.
  const Case cases[] = {
      {0, 10.0f, 20.0f, 2.5f, 10.0f, 12.5f, 0.0f}, {0, 1.0f, 2.0f, 4.0f, 4.0f, 2.0f, 0.0f},
      {1, 0.0f, 8.0f, 0.0f, 3.0f, 0.0f, 0.0f},     {1, 0.0f, 8.0f, 1.0f, 2.0f, 5.656854f, 1e-4f},
      {2, 0.0f, 8.0f, 1.0f, 2.0f, 2.343146f, 1e-4f}, {3, 0.0f, 8.0f, 1.0f, 2.0f, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float got = 0;
    run([&] { got = fclEaseInterpolate(c.type, c.start, c.end, c.t, c.total); });
    EXPECT_NEAR(got, c.want, c.tolerance) << c.type << " " << c.t << "/" << c.total;
  }
  float pair[2] = {};
  // The arguments after the type are start and end of the first value, then start and end of the
  // second. At 2 of 4, 0 to 10 gives 5 and 100 to 50 gives 75; reading them as two points would
  // give 50 and 30.
  run([&] { W_Misc_EaseVec2(pair, 0, 0, 10, 100, 50, 2, 4); });
  EXPECT_EQ(pair[0], 5.0f);
  EXPECT_EQ(pair[1], 75.0f);
}

TEST_F(MiscDisp, BoxFillPriorityByTypeAndItsDefaults) {
  KwlnTask* owner = parent(4300);
  struct Case {
    int32_t type;
    uint32_t priority;
  };
  // With an owner at 4300, type 0 lands just above it at 4301, while type 1 falls below it and
  // types 2 and 3 far above.
  for (const Case& c : {Case{0, 4301}, Case{1, 4197}, Case{2, 6311}, Case{3, 6310}}) {
    KwlnTask* t = nullptr;
    run([&] { t = W_Misc_CreateBoxfillProcTask(owner, 12.5f, 40.0f, c.type); });
    ASSERT_NE(t, nullptr) << c.type;
    EXPECT_STREQ(t->name, "w_boxfill proc");
    EXPECT_EQ(t->priority, c.priority) << c.type;
    EXPECT_EQ(t->parent, qz_h2g(owner));
    const BoxfillWork* w = box(t);
    // The record has to lie in guest memory in its full length, since guest addresses are used to
    // reach a task's work data.
    EXPECT_TRUE(qz_guest_asset_buffer_contains(w, sizeof *w));
    EXPECT_EQ(w->state, kMiscDispNew);
    // The default for every corner is white at alpha 128, not 255.
    for (const auto& colour : w->colours) EXPECT_EQ(std::vector<uint8_t>(colour, colour + 4), (std::vector<uint8_t>{255, 255, 255, 128}));
    EXPECT_EQ(w->rect[2], 8 * kLineHeight);
    EXPECT_EQ(w->rect[3], kLineHeight);
    EXPECT_EQ(w->depth, 1.0f);
    EXPECT_EQ(w->x, 12.5f);
    EXPECT_EQ(w->y, 40.0f);
    EXPECT_EQ(w->boxHidden, 0);
  }
  // An unknown type makes no task and keeps no record.
  const uint32_t live = sgtest::arena().live;
  // A non-null start value proves that the null checked below was returned by the create call.
  KwlnTask* none = reinterpret_cast<KwlnTask*>(1);
  run([&] { none = W_Misc_CreateBoxfillProcTask(owner, 0, 0, 7); });
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(sgtest::arena().live, live);
  // No record, no task.
  sgtest::arena().fail_above = sizeof(BoxfillWork) - 1;
  // With the limit one byte under the record's size, the record's allocation fails while smaller
  // ones still succeed. The limit must be lifted right after, or later allocations of that size
  // would fail too.
  run([&] { none = W_Misc_CreateBoxfillProcTask(nullptr, 0, 0, 2); });
  sgtest::arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(none, nullptr);
}

TEST_F(MiscDisp, BoxFillDrawsItsRectangleEveryFrameUntilHiddenOrEnded) {
  KwlnTask* t = nullptr;
  run([&] {
    t = W_Misc_CreateBoxfillProcTask(nullptr, 0, 0, 3);
    // The two 99s are decoys: the position comes from the float arguments, and only 211 and 76 are
    // taken from the rectangle.
    const int32_t rect[4] = {99, 99, 211, 76};
    W_Misc_SetBoxfillRect(t, 32.0f, 175.0f, rect);
    W_Misc_SetBoxfillColor(t, 10, 20, 30, 40);
    W_Misc_SetBoxfillDepth(t, 3);
  });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(box(t)->rect[0], 0);  // only the sizes are taken
  EXPECT_EQ(update(W_Misc_UpdateBoxfillProcTask, t), 0u);
  // The order counts as well as the values. State 1 carries the raster for textured quads, so 0
  // here means the box is drawn without a texture.
  const States states = {{6, 1}, {7, 2}, {8, 1}, {10, 5}, {11, 6}, {9, 2}, {12, 1}, {1, 0}};
  EXPECT_EQ(drawn.states, states);
  ASSERT_EQ(drawn.prims.size(), 1u);
  EXPECT_EQ(drawn.prims[0].type, 4);
  EXPECT_EQ(drawn.prims[0].count, 4);
  // The far corner is position plus size: 32 + 211 = 243 and 175 + 76 = 251.
  EXPECT_EQ(corners(0), (std::vector<std::pair<float, float>>{{32, 175}, {243, 175}, {32, 251}, {243, 251}}));
  for (const SgIm2DVertex& v : drawn.prims[0].v) {
    EXPECT_EQ(v.z, 497.0f);
    EXPECT_EQ(v.recipZ, 4.0f);
    EXPECT_EQ(v.r, 10.0f);
    EXPECT_EQ(v.g, 20.0f);
    EXPECT_EQ(v.b, 30.0f);
    EXPECT_EQ(v.a, 40.0f);
  }
  // The first update moves the record from new to drawn, and it goes on drawing in that state.
  EXPECT_EQ(box(t)->state, kMiscDispDrawn);

  // Hidden: the states are still set, nothing is drawn.
  drawn.clear();
  // The argument is a hidden flag despite the setter's name: 1 stops the drawing and 0 resumes it.
  W_Misc_SetBoxfillShown(t, 1);
  EXPECT_EQ(update(W_Misc_UpdateBoxfillProcTask, t), 0u);
  EXPECT_EQ(drawn.states, states);
  EXPECT_TRUE(drawn.prims.empty());
  W_Misc_SetBoxfillShown(t, 0);
  drawn.clear();
  update(W_Misc_UpdateBoxfillProcTask, t);
  EXPECT_EQ(drawn.prims.size(), 1u);

  // A larger state draws nothing; state 2 ends the task, whose destroy gives the record back.
  box(t)->state = 3;
  drawn.clear();
  update(W_Misc_UpdateBoxfillProcTask, t);
  EXPECT_TRUE(drawn.prims.empty());
  // The count is taken just before the end, so that the drop by exactly one below can be put down
  // to the record.
  const uint32_t live = sgtest::arena().live;
  box(t)->state = kMiscDispEnd;
  // The end goes through real task passes instead of a direct update call, because it is the
  // scheduler that destroys the task. Several passes leave it room to finish; afterwards t is only
  // asked about, not read.
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  EXPECT_EQ(sgtest::arena().live, live - 1);
}

TEST_F(MiscDisp, TexturedQuadCreatesAndTheirInitialValues) {
  KwlnTask* owner = parent(4300);
  KwlnTask *small = nullptr, *large = nullptr, *ex = nullptr, *exAuto = nullptr, *sized = nullptr;
  // The two sizes differ on both axes so that the extents can be told apart: 128 / 64 = 2 across
  // and 8 / 32 = 0.25 down.
  const int32_t texRect[4] = {0, 0, 64, 32}, dispRect[4] = {1, 2, 128, 8};
  run([&] {
    small = W_Misc_CreateTmxDispProcTask(owner, texture_, 4, 2, 0.5f, 0.75f);
    large = W_Misc_CreateTmxDispProcTask(owner, texture_, 5, 1, 0.5f, 0.75f);
    // This create takes the colour word low byte first, so 0x04030201 becomes 1, 2, 3, 4. The
    // one-shot quad reads its word the other way round.
    ex = W_Misc_CreateTmxDispExProcTask(owner, texture_, 3.0f, 4.0f, 0x04030201, 2.0f, texRect, dispRect, 2);
    exAuto = W_Misc_CreateTmxDispExProcTaskAutoPriority(owner, texture_, 3.0f, 4.0f, 0xFFFFFFFF, 2.0f, texRect,
                                                        dispRect, 1);
    sized = W_Misc_CreateTmxDispExSizedProcTask(owner, texture_, 7.0f, 8.0f, 0xFFFFFFFF, 5.0f, 30.0f, 20.0f, 0.25f,
                                                0.125f, dispRect);
  });
  ASSERT_TRUE(small && large && ex && exAuto && sized);
  struct Case {
    KwlnTask* t;
    const char* name;
    uint32_t priority;
    uint8_t kind, hidden;
  };
  // The plain and the sized quads start hidden and need W_Misc_SetTmxDispHidden with 0 before they
  // draw; the other two are visible at once. Kinds 1 and 2 are the last create argument, while 0
  // and 3 are set by the create function used.
  for (const Case& c : {Case{small, "w_tmx_disp_proc", 6311, 0, 1}, Case{large, "w_tmx_disp_proc", 6311, 0, 1},
                        Case{ex, "w_tmx_disp_ex_proc", 6310, 2, 0}, Case{exAuto, "w_tmx_disp_ex_proc", 4301, 1, 0},
                        Case{sized, "w_tmx_disp_ex_proc", 6311, 3, 1}}) {
    EXPECT_STREQ(c.t->name, c.name);
    EXPECT_EQ(c.t->priority, c.priority) << c.name;
    EXPECT_EQ(c.t->parent, qz_h2g(owner));
    const TmxDispWork* w = tmx(c.t);
    EXPECT_EQ(w->kind, c.kind) << c.name;
    EXPECT_EQ(w->hidden, c.hidden) << c.name << " kind " << int(c.kind);
    EXPECT_EQ(w->texture, texture_);
    EXPECT_EQ(w->scale, 1.0f);
    EXPECT_EQ(w->renderMode, 0);
  }
  const TmxDispWork* s = tmx(small);
  EXPECT_EQ(s->base.rect[2], 19);
  EXPECT_EQ(s->base.rect[3], 19);
  // The near edge depends on the size selector: 1/32 for selector 4 and 1/64 for selector 5, whose
  // quad is 37 wide instead of 19. The far edge is the pair passed in.
  EXPECT_EQ(s->nearU, 0.03125f);
  EXPECT_EQ(s->nearV, 0.03125f);
  EXPECT_EQ(s->farU, 0.5f);
  EXPECT_EQ(s->farV, 0.75f);
  EXPECT_EQ(s->rotation, 2);
  EXPECT_EQ(s->base.depth, 5.0f);
  EXPECT_EQ(s->base.x, 100.0f);
  EXPECT_EQ(s->base.y, 100.0f);
  EXPECT_EQ(s->base.colours[3][3], 255);
  const TmxDispWork* l = tmx(large);
  EXPECT_EQ(l->base.rect[2], 37);
  EXPECT_EQ(l->nearU, 0.015625f);
  const TmxDispWork* e = tmx(ex);
  // The whole display rectangle is kept here, position included, unlike the box setter, which
  // takes the sizes alone.
  EXPECT_EQ(std::vector<int32_t>(e->base.rect, e->base.rect + 4), (std::vector<int32_t>{1, 2, 128, 8}));
  EXPECT_EQ(e->extentX, 2.0f);
  EXPECT_EQ(e->extentY, 0.25f);
  for (const auto& colour : e->base.colours) EXPECT_EQ(std::vector<uint8_t>(colour, colour + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(e->base.depth, 2.0f);
  const TmxDispWork* z = tmx(sized);
  EXPECT_EQ(z->sizedWidth, 30.0f);
  EXPECT_EQ(z->sizedHeight, 20.0f);
  EXPECT_EQ(z->farU, 0.25f);
  EXPECT_EQ(z->farV, 0.125f);
}

// Only the corners turn; the texture coordinates stay in vertex order, so the image turns with
// them. For rotation 1 the image's top left lands at the bottom left, a quarter turn
// anticlockwise; 2 is a half turn and 3 a quarter turn clockwise.
TEST_F(MiscDisp, KindZeroCornersFollowTheRotation) {
  using Pts = std::vector<std::pair<float, float>>;
  // Selector 0 gives a 19 by 19 quad, so the corners run from (10, 20) to (29, 39).
  const std::pair<float, float> tl{10, 20}, tr{29, 20}, bl{10, 39}, br{29, 39};
  struct Case {
    int32_t rotation;
    Pts want;
  };
  const Case cases[] = {{0, {tl, tr, bl, br}}, {1, {bl, tl, br, tr}}, {2, {br, bl, tr, tl}}, {3, {tr, br, tl, bl}}};
  for (const Case& c : cases) {
    KwlnTask* t = nullptr;
    run([&] { t = W_Misc_CreateTmxDispProcTask(nullptr, texture_, 0, c.rotation, 0.5f, 0.75f); });
    ASSERT_NE(t, nullptr);
    W_Misc_SetTmxDispPosition(t, 10.0f, 20.0f);
    W_Misc_SetTmxDispHidden(t, 0);
    drawn.clear();
    update(W_Misc_UpdateTmxDispProcTask, t);
    ASSERT_EQ(drawn.prims.size(), 1u) << c.rotation;
    EXPECT_EQ(corners(0), c.want) << "rotation " << c.rotation;
    EXPECT_EQ(uvs(0), (Pts{{0.03125f, 0.03125f}, {0.5f, 0.03125f}, {0.03125f, 0.75f}, {0.5f, 0.75f}}));
    // A rotation past 3 keeps the corners of the last draw and still draws.
    tmx(t)->rotation = 4;
    // The move makes the kept corners visible: had they been worked out again, they would start at
    // 300.
    W_Misc_SetTmxDispPosition(t, 300.0f, 300.0f);
    drawn.clear();
    update(W_Misc_UpdateTmxDispProcTask, t);
    ASSERT_EQ(drawn.prims.size(), 1u);
    EXPECT_EQ(corners(0), c.want);
  }
}

TEST_F(MiscDisp, KindsOneToFourAndTheirTextureCoordinates) {
  using Pts = std::vector<std::pair<float, float>>;
  const int32_t texRect[4] = {0, 0, 16, 16}, dispRect[4] = {0, 0, 20, 3};
  KwlnTask *centred = nullptr, *plain = nullptr, *rows = nullptr, *sized = nullptr, *none = nullptr;
  run([&] {
    centred = W_Misc_CreateTmxDispExProcTask(nullptr, texture_, 100.0f, 50.0f, ~0u, 1.0f, texRect, dispRect, 1);
    plain = W_Misc_CreateTmxDispExProcTask(nullptr, texture_, 100.0f, 50.0f, ~0u, 1.0f, texRect, dispRect, 2);
    rows = W_Misc_CreateTmxDispExProcTask(nullptr, texture_, 100.0f, 50.0f, ~0u, 1.0f, texRect, dispRect, 4);
    none = W_Misc_CreateTmxDispExProcTask(nullptr, texture_, 100.0f, 50.0f, ~0u, 1.0f, texRect, dispRect, 5);
    sized = W_Misc_CreateTmxDispExSizedProcTask(nullptr, texture_, 100.0f, 50.0f, ~0u, 1.0f, 30.0f, 6.0f, 0.25f,
                                                0.5f, dispRect);
  });
  // Scale 2 turns the 20 by 3 quad into 40 by 6 around (100, 50), hence 80 to 120 and 47 to 53.
  // Kinds 2 and 3 use the position as their top left corner instead.
  tmx(centred)->scale = 2.0f;
  update(W_Misc_UpdateTmxDispProcTask, centred);
  update(W_Misc_UpdateTmxDispProcTask, plain);
  W_Misc_SetTmxDispHidden(sized, 0);
  update(W_Misc_UpdateTmxDispProcTask, sized);
  ASSERT_EQ(drawn.prims.size(), 3u);
  // The whole image is mapped although the texture rectangle is 16 by 16 and the display 20 by 3:
  // for kinds 1 and 2 the coordinates do not follow those sizes.
  const Pts whole = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  EXPECT_EQ(corners(0), (Pts{{80, 47}, {120, 47}, {80, 53}, {120, 53}}));
  EXPECT_EQ(uvs(0), whole);
  EXPECT_EQ(corners(1), (Pts{{100, 50}, {120, 50}, {100, 53}, {120, 53}}));
  EXPECT_EQ(uvs(1), whole);
  EXPECT_EQ(corners(2), (Pts{{100, 50}, {130, 50}, {100, 56}, {130, 56}}));
  EXPECT_EQ(uvs(2), (Pts{{0, 0}, {0.25f, 0}, {0, 0.5f}, {0.25f, 0.5f}}));

  // Kind 4: one strip per pixel row of the height.
  drawn.clear();
  update(W_Misc_UpdateTmxDispProcTask, rows);
  ASSERT_EQ(drawn.prims.size(), 3u);
  // Each strip shows its own third of the image: row 1 spans y 51 to 52 and v 1/3 to 2/3. Thirds
  // are not exact in floats, hence the looser comparison for v.
  for (size_t i = 0; i < 3; ++i) {
    const float y = 50.0f + float(i);
    EXPECT_EQ(corners(i), (Pts{{100, y}, {120, y}, {100, y + 1}, {120, y + 1}})) << i;
    EXPECT_FLOAT_EQ(drawn.prims[i].v[0].v, float(i) / 3.0f);
    EXPECT_FLOAT_EQ(drawn.prims[i].v[3].v, float(i + 1) / 3.0f);
    EXPECT_EQ(drawn.prims[i].v[3].u, 1.0f);
  }
  // Height 0 draws nothing; kind 5 neither.
  W_Misc_SetTmxDispSize(20.9f, 0.7f, rows);
  EXPECT_EQ(tmx(rows)->base.rect[2], 20);
  EXPECT_EQ(tmx(rows)->base.rect[3], 0);
  drawn.clear();
  update(W_Misc_UpdateTmxDispProcTask, rows);
  update(W_Misc_UpdateTmxDispProcTask, none);
  EXPECT_TRUE(drawn.prims.empty());
}

TEST_F(MiscDisp, RenderModesSetTheirStatesEvenWhenHidden) {
  KwlnTask* t = nullptr;
  run([&] { t = W_Misc_CreateTmxDispProcTask(nullptr, texture_, 0, 0, 1.0f, 1.0f); });
  ASSERT_NE(t, nullptr);
  struct Case {
    uint8_t mode;
    uint32_t filter, blend, test;
  };
  // Mode 1 differs from mode 0 only in state 9, while mode 2 also changes both GS words.
  for (const Case& c : {Case{0, 1, 0x44, 0x17FB}, Case{1, 2, 0x44, 0x17FB}, Case{2, 2, 0x48, 0x1801}}) {
    FUN_00427e60(t, c.mode);
    // Both GS words are wiped before each case; modes 0 and 1 expect the same values, so leftovers
    // from the previous case would otherwise pass.
    SgpGsRenderStateSet(2, 0);
    SgpGsRenderStateSet(3, 0);
    drawn.clear();
    update(W_Misc_UpdateTmxDispProcTask, t);  // hidden since its creation
    const States want = {{6, 1}, {7, 2}, {8, 1}, {10, 5}, {11, 6}, {9, c.filter}, {12, 1}, {1, kRaster}, {2, 3}};
    EXPECT_EQ(drawn.states, want) << int(c.mode);
    EXPECT_TRUE(drawn.prims.empty());
    EXPECT_EQ(gs(2), c.blend);
    EXPECT_EQ(gs(3), c.test);
  }
  FUN_00427e60(t, 3);
  drawn.clear();
  W_Misc_SetTmxDispHidden(t, 0);
  W_Misc_SetTmxDispColor(t, 1, 2, 3, 4);
  update(W_Misc_UpdateTmxDispProcTask, t);
  // Mode 3 sets no states at all and leaves the quad to whatever is in force, yet still draws it.
  EXPECT_TRUE(drawn.states.empty());
  ASSERT_EQ(drawn.prims.size(), 1u);
  EXPECT_EQ(drawn.prims[0].v[2].b, 3.0f);
  EXPECT_EQ(drawn.prims[0].v[2].z, 495.0f);
}

TEST_F(MiscDisp, OneShotQuadSplitsTheColourWordHighByteFirst) {
  auto* raster = qz_guest_ptr<SgRaster>(kRaster);
  // The size is needed because the texture coordinates are computed in texels. The raster sits at
  // a fixed address, so its size is cleared again after the call.
  raster->width = 16, raster->height = 8;
  run([&] { FUN_00427e70(2.0f, 0x11223344, 5.0f, 6.0f, 10, 20, texture_); });
  raster->width = raster->height = 0;
  // The Part's states, then the whole image clamped along u and v (states 3 and 4) while it is
  // drawn, and both put back.
  const States want = {{6, 1}, {7, 2}, {8, 1}, {9, 2}, {12, 1}, {11, 6}, {10, 5}, {1, kRaster}, {2, 4},
                       {3, 3},  {4, 3}, {3, 0}, {4, 0}};
  EXPECT_EQ(drawn.states, want);
  // Eleven states precede the primitive, so the last two entries, which put states 3 and 4 back to
  // 0, come after the draw.
  EXPECT_EQ(drawn.prim_after_states, 11u);
  EXPECT_EQ(gs(2), 0x48u);
  EXPECT_EQ(gs(3), 0x1801u);
  ASSERT_EQ(drawn.prims.size(), 1u);
  // The position is (5, 6) and the size 10 by 20, which gives the far corner (15, 26).
  EXPECT_EQ(corners(0), (std::vector<std::pair<float, float>>{{5, 6}, {15, 6}, {5, 26}, {15, 26}}));
  // The whole 16 x 8 image, its edges at GL's texel centres (31/64 of a texel on; the renderer
  // adds the other 1/64).
  const float u0 = (31.0f / 64) / 16, u1 = (16 + 31.0f / 64) / 16, v0 = (31.0f / 64) / 8, v1 = (8 + 31.0f / 64) / 8;
  EXPECT_EQ(uvs(0), (std::vector<std::pair<float, float>>{{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}}));
  for (const SgIm2DVertex& v : drawn.prims[0].v) {
    // The bytes 0x11, 0x22, 0x33 and 0x44 are 17, 34, 51 and 68, in the order red, green, blue,
    // alpha.
    EXPECT_EQ(v.r, 17.0f);
    EXPECT_EQ(v.g, 34.0f);
    EXPECT_EQ(v.b, 51.0f);
    EXPECT_EQ(v.a, 68.0f);
    EXPECT_EQ(v.z, 498.0f);
    EXPECT_EQ(v.recipZ, 4.0f);
  }
}

TEST_F(MiscDisp, TimerCountIsTheHardwareWord) {
  // The word is planted directly in guest memory, and the getter has to return it unscaled.
  qz_guest_write32(kwln::kTimer0Count, 0x1234);
  EXPECT_EQ(W_Misc_GetT0Count(), 0x1234u);
}

}  // namespace
