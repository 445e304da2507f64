// The collision controller: creation with its sphere child, the move protocol, the rates, the
// cells, collision and snapping switches, the sub-steps, the hooks, placement and the debug sphere.
#include <cmath>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "Kernel/Kwln/kwln_globals.h"
#include "Scene/scene_calls.h"
#include "sg/sg_camera.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

// Each test builds a controller with make(), hands it a step with move(), lets pass() run the
// updates, then reads the model's matrix, the controller's work and the calls noted in
// unit_record(). Controller calls go through run(), directly or inside the helpers. res_ and
// model_ belong to the last controller made, so pos() after a second make() no longer reads the
// first one's model.
class Controller : public FieldUnits {
 protected:
  // A controller over a character resource of index `index` with its model at the position.
  KwlnTask* make(uint32_t index = 0, float x = 0, float y = 0, float z = 0, float radius = 60.0f,
                 KwlnTask* parent = nullptr) {
    res_ = unit_res(kResModelChar, index, x, y, z, &model_);
    KwlnTask* t = nullptr;
    // The resource id holds the type above ten bits of index, so a character with index 3 is 0x403
    // and one with index 99 is 0x463.
    run([&] { t = Q_FldFrame_CreateCtlTask(parent, static_cast<int32_t>(kResModelChar << 10 | index), 0, radius); });
    return t;
  }
  // A reference into the live matrix: a test that needs the position from before an update has to
  // copy it first.
  const SgV3d& pos() const { return matrix(model_)->pos; }
  static void move(KwlnTask* t, float speed, float x, float y, float z) {
    run([&] {
      const float d[3] = {x, y, z};
      Q_FldFrame_CtlMoveInDir(speed, t, d);
    });
  }
  // Guest addresses of the planted resource record and of its model, both filled in by make().
  GuestAddress res_ = 0, model_ = 0;
};

TEST_F(Controller, CreationNamesTheTasksAndTakesTheModelAndTheUnitRowOfTheResource) {
  // The hero's row holds the model; an enemy row that holds it too wins.
  const GuestAddress m = plant_model(zeroed(layout::kModel), 0, 0, 0);
  const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelChar, 3);
  qz_guest_write32(r + layout::kResModel, m);
  // Two party rows hold the same model and differ in their last value, 4 or 5, so charId shows
  // which row the search took.
  plant_unit_row(qz_h2g(fld_party_row(1)), 0x100, m, r, 4);
  plant_unit_row(qz_h2g(fld_party_row(2)), 0x100, m, r, 5);  // the first party match stops the search
  KwlnTask* t = nullptr;
  run([&] { t = Q_FldFrame_CreateCtlTask(nullptr, 0x403, 7, 35.0f); });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "collision controler");
  EXPECT_EQ(t->priority, 10u);
  KwlnTask* sphere = qz_guest_ptr<KwlnTask>(t->child);
  ASSERT_NE(t->child, 0u);
  EXPECT_STREQ(sphere->name, "collis sphere");
  EXPECT_EQ(sphere->priority, 4174u);
  EXPECT_EQ(*static_cast<int32_t*>(kwlnTaskGetWorkData(sphere)), 0);
  const FldCtl* c = fld_ctl(t);
  // 1 means the controller is free to accept a move. A move sets it to 0, and the update that
  // takes the step sets it back to 1.
  EXPECT_EQ(c->pending, 1);
  EXPECT_EQ(c->resId, 0x403);
  EXPECT_EQ(c->radius, 35.0f);
  EXPECT_EQ(c->model, m);
  EXPECT_EQ(c->charId, 4);
  EXPECT_EQ(c->unitRow, qz_h2g(fld_party_row(1)));
  EXPECT_EQ(c->flags, 0u);

  // The enemy row carries 0 where the party row has 4, so charId has to change along with unitRow;
  // a stale 4 would show that only the row was replaced.
  plant_unit_row(qz_h2g(fld_enemy_row(6)), 0x200, m, r, 0);
  run([&] { t = Q_FldFrame_CreateCtlTask(nullptr, 0x403, 0, 60.0f); });
  EXPECT_EQ(fld_ctl(t)->unitRow, qz_h2g(fld_enemy_row(6)));
  EXPECT_EQ(fld_ctl(t)->charId, 0);
  // A row whose genus is empty does not count.
  plant_unit_row(qz_h2g(fld_enemy_row(6)), 0, m, r, 0);
  // With enemy row 6 and party row 1 both emptied, the search has to step over them and reach
  // party row 2, which still holds the model.
  plant_unit_row(qz_h2g(fld_party_row(1)), 0, m, r, 4);
  run([&] { t = Q_FldFrame_CreateCtlTask(nullptr, 0x403, 0, 60.0f); });
  EXPECT_EQ(fld_ctl(t)->unitRow, qz_h2g(fld_party_row(2)));
}

TEST_F(Controller, NpcResourcesGiveTheModelOnlyAndAMissingResourceGivesNothing) {
  GuestAddress m = 0;
  unit_res(kResModelNpc, 2, 0, 0, 0, &m);
  // This party row holds the NPC's own model, so a unitRow of 0 below means the search was
  // skipped, not that it found no match.
  plant_unit_row(qz_h2g(fld_party_row(0)), 0x100, m, 0, 1);
  KwlnTask* npc = nullptr;
  KwlnTask* none = nullptr;
  run([&] {
    // 0xC02 is type 3 with index 2. 0x409 is a character id for which no resource was planted.
    npc = Q_FldFrame_CreateCtlTask(nullptr, 0xC02, 0, 60.0f);
    none = Q_FldFrame_CreateCtlTask(nullptr, 0x409, 0, 60.0f);
  });
  EXPECT_EQ(fld_ctl(npc)->model, m);
  EXPECT_EQ(fld_ctl(npc)->unitRow, 0u);  // no row search for NPC models
  EXPECT_EQ(fld_ctl(none)->model, 0u);
  EXPECT_EQ(fld_ctl(none)->unitRow, 0u);
  // Without a model: the origin, and moves perform nothing but the step is taken.
  float p[3] = {5, 5, 5};
  // The output starts as 5, 5, 5, so the zeros prove that the call writes the origin instead of
  // leaving the array alone.
  Q_FldFrame_CtlGetPos(p, none);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
  move(none, 10, 1, 0, 0);
  EXPECT_EQ(fld_ctl(none)->pending, 0);
  run([&] { Q_FldFrame_UpdateCtlTask(none); });
  EXPECT_EQ(fld_ctl(none)->pending, 1);
  // The update used up the step without reaching any of the recorded hooks.
  EXPECT_TRUE(unit_record().lines.empty());
}

TEST_F(Controller, UnderAParentTheAutomaticPriorityFollowsIt) {
  KwlnTask* parent = kwlnTaskCreate(nullptr, "pad", 15, nullptr, nullptr, nullptr);
  KwlnTask* t = make(0, 0, 0, 0, 60.0f, parent);
  // make() passes 0 for the priority, which selects the automatic one: the parent's 15 plus one.
  EXPECT_EQ(t->priority, 16u);
  EXPECT_EQ(t->parent, qz_h2g(parent));
}

TEST_F(Controller, AllocationFailuresCreateNoControllerOrNoSphere) {
  unit_res(kResModelChar, 0, 0, 0, 0);
  KwlnTask* t = nullptr;
  // fail_after counts the allocations that still succeed: 0 fails the first one, 1 lets the
  // controller's work through and fails the sphere's, and -1 ends the failures.
  sgtest::arena().fail_after = 0;  // the controller's work
  run([&] { t = Q_FldFrame_CreateCtlTask(nullptr, 0x400, 0, 60.0f); });
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("collision controler"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("collis sphere"), nullptr);
  sgtest::arena().fail_after = 1;  // the sphere's work
  run([&] { t = Q_FldFrame_CreateCtlTask(nullptr, 0x400, 0, 60.0f); });
  sgtest::arena().fail_after = -1;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->child, 0u);
  EXPECT_EQ(kwlnTaskGetTaskByName("collis sphere"), nullptr);
  // The controller works without its sphere.
  run([&] { Q_FldFrame_CtlSetFlags(t, CTL_SHOW_SPHERE); });
  // The show flag is set while child is 0, so these updates must cope with having no sphere to
  // pass the flag to.
  pass();
  pass();
}

TEST_F(Controller, OneStepAnUpdateAndTheFirstMoveWins) {
  KwlnTask* t = make(0, 100, 0, 200);
  const FldCtl* c = fld_ctl(t);
  move(t, 9, 1, 0, 0);
  EXPECT_EQ(c->pending, 0);
  move(t, 30, 0, 0, 1);  // ignored: a step is pending
  // Had the second move been taken, step would be 0 along x and 30 along z.
  EXPECT_EQ(c->step[0], 9.0f);
  EXPECT_EQ(c->step[2], 0.0f);
  pass();
  EXPECT_EQ(c->pending, 1);
  EXPECT_FLOAT_EQ(pos().x, 109.0f);
  EXPECT_EQ(pos().z, 200.0f);
  EXPECT_EQ(c->step[0], 9.0f);  // kept after the update
  pass();                       // no new move: nothing happens
  EXPECT_FLOAT_EQ(pos().x, 109.0f);
  EXPECT_EQ(c->pending, 1);
  move(t, 30, 0, 0, 1);  // accepted again
  EXPECT_EQ(c->pending, 0);
  EXPECT_EQ(c->step[2], 30.0f);
}

// The step scales with the frame rate, while totalDist grows only when a tick elapsed. The
// fraction is dropped toward zero, so -3.5 adds -3. With 0.9 and two ticks the total stays 0,
// whereas truncating 1.8 afterwards would have given 1.
TEST_F(Controller, RatesHalfStepsOnInterpolatedUpdatesAndTotalDistAddsTheSpeedsIntegerPart) {
  struct Case {
    float dt;
    int ticks;
    float speed;
    float step;
    int32_t total;
  } const cases[] = {
      {1.0f, 1, 10.75f, 10.75f, 10}, {0.5f, 0, 10.75f, 5.375f, 0}, {0.5f, 1, 10.75f, 5.375f, 10},
      {1.0f, 1, -3.5f, -3.5f, -3},   {1.0f, 2, 0.9f, 0.9f, 0},
  };
  for (const Case& k : cases) {
    KwlnTask* t = make(0);
    // Both globals are read during the move itself, so they are set before it and put back to 1 at
    // the end of the case for whatever runs next.
    qz_dt = k.dt;
    qz_dt_ticks = k.ticks;
    // A direction of length 2: totalDist takes the speed, not the step's length.
    move(t, k.speed, 2, 0, 0);
    EXPECT_EQ(fld_ctl(t)->step[0], 2.0f * k.step) << k.dt << " " << k.speed;
    EXPECT_EQ(Q_FldFrame_CtlGetTotalDist(t), k.total) << k.dt << " " << k.speed;
    qz_dt = 1.0f;
    qz_dt_ticks = 1;
  }
}

TEST_F(Controller, CellsFollowTheConsoleRuleAndTheCheckedLookupRefusesCellsOffTheGrid) {
  // The cell is (x + 400) / 800 cut toward zero. For -1000 that is -0.75, cell 0; for -1200 it is
  // exactly -1; for 12800 it is 16.5, cell 16. Cell 0 is therefore wider than the others, reaching
  // from just above -1200 to just below 400.
  struct Case {
    uint32_t xBits;
    int32_t cell;
  } const cases[] = {
      {0xC47A0000u, 0},   // -1000
      {0x43C78000u, 0},   // 399
      {0x43C80000u, 1},   // 400
      {0xC4960000u, -1},  // -1200
      {0x43C7FFFFu, 0},   // 399.99997: the console sum truncates below 800
      {0x46480000u, 16},  // 12800
  };
  KwlnTask* t = make(0);
  for (const Case& k : cases) {
    const float x = qzpc_ee_float(k.xBits);
    run([&] {
      // z gets the negated x, so one placement tests both axes with different values.
      const float p[3] = {x, 0, -x};
      Q_FldFrame_CtlSetPosition(t, p);
    });
    EXPECT_EQ(Q_FldFrame_CtlGetXGrid(t), k.cell) << x;
    EXPECT_EQ(pos().x, x);
    int32_t z = 0;
    // The expected row is computed inside run(), like the controller's own, because the result
    // near a cell border depends on the float rounding mode.
    run([&] { z = fld_cell_of(-x); });
    EXPECT_EQ(Q_FldFrame_CtlGetZGrid(t), z);
  }
  // The case discriminates: host rounding would carry 399.99997 + 400 to 800, cell 1.
  {
    QzpcNearestFloatScope nearest;
    // The input is 400 - 2^-15, and floats just below 800 are 2^-14 apart. The exact sum lies
    // halfway between two floats: rounding to nearest even gives 800, truncation gives the float
    // below. volatile keeps the sum from being folded at compile time, outside the rounding scope.
    volatile float h = qzpc_ee_float(0x43C7FFFFu);
    EXPECT_EQ(static_cast<int>((h + 400.0f) / 800.0f), 1);
  }

  // Columns and rows run from 0 to 15. The position lookups above can return -1 or 16, so a cell
  // number must pass this check before it is used as an index.
  for (auto [column, row, some] : {std::tuple{0, 0, true}, {15, 15, true}, {-1, 0, false}, {0, 16, false},
                                   {16, 3, false}, {3, -1, false}})
    EXPECT_EQ(fld_dungeon_cell(column, row) != nullptr, some) << column << " " << row;
  plant_cell(kFldStateAddress, 3, 5, 0x3007, 0x11);
  EXPECT_EQ(fld_dungeon_cell(3, 5)->roomResId, 0x3007);
  EXPECT_EQ(fld_dungeon_cell(3, 5)->sides, 0x11);
}

TEST_F(Controller, RadiusZeroTurnsCollisionAndSnappingOffAndFrozenStopsTheUpdate) {
  KwlnTask* t = make(0, 0, 0, 0);
  std::vector<float> v;
  // A floor at y = -100, below the model's feet at 0, so snapping shows up as a clear jump in
  // height.
  floor(v, -1000, 1000, -1000, 1000, -100);
  field_geometry(0, clump_of({v}), 0);
  run([&] {
    Q_FldFrame_CtlSetFlags(t, CTL_GROUND_SNAP);
    Q_FldFrame_CtlSetSphereCollisRadius(t, 0.0f);
  });
  // A zero radius adds the no-collision flag but leaves the snap flag set; snapping is held back
  // all the same. A nonzero radius later removes only the added flag.
  EXPECT_EQ(fld_ctl(t)->flags, CTL_GROUND_SNAP | CTL_NO_COLLISION);
  move(t, 6, 1, 0, 0);
  pass();
  EXPECT_FLOAT_EQ(pos().x, 6.0f);
  EXPECT_EQ(pos().y, 0.0f);  // no snapping
  EXPECT_TRUE(unit_record().collis.empty());
  for (const std::string& l : unit_record().lines) EXPECT_NE(l, "random_floor");

  run([&] { Q_FldFrame_CtlSetSphereCollisRadius(t, 35.0f); });
  EXPECT_EQ(fld_ctl(t)->flags, CTL_GROUND_SNAP);
  EXPECT_EQ(Q_FldFrame_CtlGetSphereCollisRadius(t), 35.0f);
  move(t, 6, 1, 0, 0);
  pass();
  // One step makes three collision calls, one for each sub-step.
  EXPECT_EQ(unit_record().collis.size(), 3u);
  EXPECT_FLOAT_EQ(pos().y, -100.0f);  // snapped

  run([&] { Q_FldFrame_CtlSetFlags(t, CTL_FROZEN); });
  move(t, 6, 1, 0, 0);
  const SgV3d before = pos();
  // Cleared here so that the check for no lines covers only the frozen update.
  unit_record() = UnitRecord{};
  pass();
  EXPECT_EQ(pos().x, before.x);
  // A move is still accepted while frozen and stays waiting; the first update after the flag is
  // cleared takes it.
  EXPECT_EQ(fld_ctl(t)->pending, 0);
  EXPECT_TRUE(unit_record().lines.empty());
  run([&] { Q_FldFrame_CtlClearFlags(t, CTL_FROZEN); });
  pass();
  EXPECT_EQ(fld_ctl(t)->pending, 1);
}

TEST_F(Controller, ThreeSubStepsOfAThirdEachCollideFromTheSphereCentre) {
  KwlnTask* t = make(0, 30, 50, 0, 40.0f);
  move(t, 9, 1, 0, 0);
  // The collision stand-in halves every sub-step's x.
  unit_answers().collide = [](const float*, float* m, float, uint16_t) { m[0] = m[0] * 0.5f; };
  pass();
  const auto& k = unit_record().collis;
  ASSERT_EQ(k.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(k[i][0], 30.0f + 1.5f * float(i)) << i;  // the centre moved by the adjusted steps
    EXPECT_EQ(k[i][1], 90.0f);                               // a radius above the feet
    EXPECT_EQ(k[i][3], 3.0f);                                // a third of the step, as given
    EXPECT_EQ(k[i][6], 40.0f);
    EXPECT_EQ(k[i][7], float(0x400));
  }
  EXPECT_FLOAT_EQ(pos().x, 34.5f);
  // The collision call adjusts the sub-step only; the stored step keeps the full 9.
  EXPECT_EQ(fld_ctl(t)->step[0], 9.0f);
}

TEST_F(Controller, HugeStepsStayFinite) {
  KwlnTask* t = make(0);
  move(t, FLT_MAX, 1, -1, 1);
  EXPECT_EQ(fld_ctl(t)->step[0], FLT_MAX);
  pass();
  pass();
  // x is already near the largest float after the first step, so adding a second one would
  // overflow to infinity in ordinary rounding. The sum must stay finite.
  move(t, FLT_MAX, 1, -1, 1);
  pass();
  EXPECT_TRUE(std::isfinite(pos().x) && std::isfinite(pos().y) && std::isfinite(pos().z));
  // Rules out a result that is finite merely because the position was reset or the step dropped.
  EXPECT_GT(pos().x, 1e38f);
  EXPECT_EQ(Q_FldFrame_CtlGetXGrid(t), INT32_MAX);  // the conversion saturates
}

// A footstep needs both a character index below 100 and at least one elapsed tick: 99 with one
// tick has it, 100 does not, and neither does 3 with no tick. The hero log runs in all four cases.
TEST_F(Controller, HooksTheHeroLogMayMoveTheModelAndFootstepsRunForUnitsOnTicks) {
  struct Case {
    uint32_t index;
    int ticks;
    bool footstep;
  } const cases[] = {{0, 1, true}, {99, 1, true}, {100, 1, false}, {3, 0, false}};
  for (const Case& k : cases) {
    // Lines recorded in an earlier case would otherwise satisfy or spoil the searches below.
    reset_units();
    KwlnTask* t = make(k.index, 0, 0, 0);
    qz_dt_ticks = k.ticks;
    move(t, 4, 0, 0, 1);
    // The hook receives a pointer to the position inside the model's matrix, model_ + 48, so
    // writing through it moves the model.
    unit_answers().hero_log = [](uint32_t, float* p) { p[0] = 900.0f; };
    pass();
    qz_dt_ticks = 1;
    const uint16_t id = static_cast<uint16_t>(0x400 | k.index);
    char line[64];
    std::snprintf(line, sizeof line, "hero_log %04x %x", id, model_ + 48);
    EXPECT_NE(std::find(unit_record().lines.begin(), unit_record().lines.end(), line), unit_record().lines.end());
    EXPECT_EQ(pos().x, 900.0f);
    // (900 + 400) / 800 is 1.625, cell 1. The step had no x part, so the cell must be computed
    // after the hook has run.
    EXPECT_EQ(Q_FldFrame_CtlGetXGrid(t), 1);  // the cell of the moved position
    std::snprintf(line, sizeof line, "footstep %x 0 %04x", model_, id);
    EXPECT_EQ(std::find(unit_record().lines.begin(), unit_record().lines.end(), line) != unit_record().lines.end(),
              k.footstep)
        << k.index << " " << k.ticks;
  }
}

TEST_F(Controller, PlacementRotationForwardMovesAndMatrixUpdates) {
  KwlnTask* t = make(0, 100, 0, 0);
  // A quarter turn about the vertical line through the model keeps its position.
  run([&] {
    const float up[3] = {0, 1, 0};
    Q_FldFrame_CtlRotate(t, up, 90.0f);
  });
  EXPECT_FLOAT_EQ(pos().x, 100.0f);
  EXPECT_NEAR(pos().z, 0.0f, 1e-4);
  // The at axis turns from +z to +x, which fixes the direction of a positive angle.
  EXPECT_NEAR(matrix(model_)->at.x, 1.0f, 1e-6);
  // Forward: along the normalised at-axis.
  matrix(model_)->at = SgV3d{0, 0, 3};
  run([&] { Q_FldFrame_CtlMoveForward(t, 5.0f); });
  EXPECT_EQ(fld_ctl(t)->step[0], 0.0f);
  // The at axis has length 3 here; without normalising, the step would be 15.
  EXPECT_FLOAT_EQ(fld_ctl(t)->step[2], 5.0f);

  // The source's axes, the own position; a unit row's size class scales the model.
  const float scale[2][3] = {{1, 1, 1}, {2, 3, 4}};
  std::memcpy(qz_g2h(kFldUnitScaleTable), scale, sizeof scale);
  SgMatrix src{};
  // The position 7, 7, 7 is there to be ignored: only the three axes may be taken over.
  src.right = {0, 0, -1}, src.up = {0, 1, 0}, src.at = {1, 0, 0}, src.pos = {7, 7, 7};
  run([&] { Q_FldFrame_CtlUpdateMdlMat(t, &src); });
  EXPECT_EQ(matrix(model_)->right.z, -1.0f);
  EXPECT_EQ(matrix(model_)->at.x, 1.0f);
  EXPECT_FLOAT_EQ(pos().x, 100.0f);
  fld_ctl(t)->unitRow = qz_h2g(fld_enemy_row(0));
  // The last argument, size class 1, selects the second row of the table, {2, 3, 4}.
  plant_unit_row(qz_h2g(fld_enemy_row(0)), 0x100, model_, res_, 0, 1);
  run([&] { Q_FldFrame_CtlUpdateMdlMat(t, &src); });
  // The factors apply to the x, y and z components of every axis, not one factor to each axis.
  // right points along -z and so gets 4, while at points along x and gets 2; scaling per axis
  // would give -2 and 4.
  EXPECT_EQ(matrix(model_)->right.z, -4.0f);
  EXPECT_EQ(matrix(model_)->up.y, 3.0f);
  EXPECT_EQ(matrix(model_)->at.x, 2.0f);
  EXPECT_FLOAT_EQ(pos().x, 100.0f);  // the position stays where it was
  EXPECT_FLOAT_EQ(pos().z, 0.0f);
}

// ---- The debug sphere ----

int gBegins = 0, gEnds = 0;
// Makes begin_update return null, which the sphere's update must take as a refusal to draw.
bool gBeginOk = true;
void* begin_update(void* camera) {
  ++gBegins;
  return gBeginOk ? camera : nullptr;
}
void* end_update(void* camera) {
  ++gEnds;
  return camera;
}

TEST_F(Controller, TheSphereFollowsTheFlagAndDrawsThroughTheMainCamera) {
  KwlnTask* t = make(0, 10, 20, 30, 25.0f);
  KwlnTask* sphere = qz_guest_ptr<KwlnTask>(t->child);
  const uint8_t colour[4] = {1, 2, 3, 4};
  std::memcpy(qz_g2h(kFldCollisSphereColour), colour, 4);
  auto* camera = qz_guest_ptr<SgCamera>(zeroed(sizeof(SgCamera)));
  camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&begin_update), "pp");
  camera->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&end_update), "pp");
  // The sphere's update finds its camera through this global word. It is set back to 0 at the end,
  // so no later test meets this camera.
  qz_guest_write32(kwln::kMainCamera, qz_h2g(camera));
  gBegins = gEnds = 0;
  gBeginOk = true;

  run([&] { Q_FldFrame_CtlSetFlags(t, CTL_SHOW_SPHERE); });
  run([&] { Q_FldFrame_UpdateCtlTask(t); });  // no step pending: mirrors the flag
  // The sphere reads its own work word, not the controller's flags, so a changed flag takes effect
  // only once the controller has updated.
  EXPECT_EQ(*static_cast<int32_t*>(kwlnTaskGetWorkData(sphere)), 1);
  run([&] { Q_FldFrame_UpdateCollisSphereTask(sphere); });
  ASSERT_EQ(unit_record().spheres.size(), 1u);
  const SphereLine& s = unit_record().spheres[0];
  EXPECT_EQ(s.centre[0], 10.0f);
  // The centre sits one radius above the feet: 20 + 25.
  EXPECT_EQ(s.centre[1], 45.0f);
  EXPECT_EQ(s.centre[2], 30.0f);
  EXPECT_EQ(s.radius, 25.0f);
  EXPECT_EQ(std::memcmp(s.rgba, colour, 4), 0);
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(gBegins, 1);
  EXPECT_EQ(gEnds, 1);

  gBeginOk = false;  // the camera refuses: nothing drawn, no end
  run([&] { Q_FldFrame_UpdateCollisSphereTask(sphere); });
  EXPECT_EQ(unit_record().spheres.size(), 1u);
  // A refused begin must not be paired with an end, so the count stays at 1.
  EXPECT_EQ(gEnds, 1);

  gBeginOk = true;
  run([&] { Q_FldFrame_CtlClearFlags(t, CTL_SHOW_SPHERE); });
  pass();  // the controller clears the flag before the sphere's update
  EXPECT_EQ(*static_cast<int32_t*>(kwlnTaskGetWorkData(sphere)), 0);
  EXPECT_EQ(unit_record().spheres.size(), 1u);
  qz_guest_write32(kwln::kMainCamera, 0);
}

// ---- The scene resource layer creates the controllers ----

TEST_F(Controller, CharacterAndNpcModelResourcesGetTheirControllersFromTheSceneLayer) {
  SceneCalls calls = scene_default_calls();
  // The shadow task is replaced by a stub that creates nothing, leaving the controllers as the
  // subject of the test.
  calls.create_shadow_task = [](KwlnTask*, int32_t, int32_t) -> KwlnTask* { return nullptr; };
  MT_Scene_UseCalls(&calls);
  uint32_t ids[2] = {0, 0};
  run([&] {
    ids[0] = MT_Scene_CreateResModelChar(2, 0, qz_g2h(plant_model(zeroed(layout::kModel), 0, 0, 0)));
    ids[1] = MT_Scene_CreateResModelNpc(5, 0, qz_g2h(plant_model(zeroed(layout::kModel), 0, 0, 0)));
  });
  // Done before the assertions, since a failing ASSERT leaves the test at once and would skip it.
  MT_Scene_UseCalls(nullptr);
  ASSERT_EQ(ids[0], 0x402u);
  // 3 << 10 | 5; the character id above is 1 << 10 | 2.
  ASSERT_EQ(ids[1], 0xC05u);
  for (int i = 0; i < 2; ++i) {
    SceneRes* r = MT_Scene_GetRes(ids[i]);
    // Character and NPC records keep their controller in different slots.
    auto* t = static_cast<KwlnTask*>(res_object(r, i == 0 ? scene_res::kCharCtlTask : scene_res::kNpcCtlTask));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "collision controler");
    EXPECT_EQ(fld_ctl(t)->radius, 60.0f);
    EXPECT_EQ(fld_ctl(t)->resId, ids[i]);
    EXPECT_EQ(fld_ctl(t)->model, res_word(r, scene_res::kModelCharNpc));
  }
}

// ---- The scripted random source ----

TEST_F(Controller, TheScriptedRandomSourceGivesItsValuesOrXorshiftAndCountsDraws) {
  ScriptedRandom::values({7, 9});
  const FldUnitCalls& c = fld_unit_calls();
  EXPECT_EQ(c.random(), 7u);
  EXPECT_EQ(c.random(), 9u);
  // The list starts over once it is used up, so the third draw gives 7 again.
  EXPECT_EQ(c.random(), 7u);
  EXPECT_EQ(ScriptedRandom::draws(), 3);
  ScriptedRandom::xorshift(1);
  EXPECT_EQ(c.random(), 270369u);  // 1 ^ 1 << 13, then >> 17 and << 5
  EXPECT_EQ(c.random(), 67634689u);
  // Switching the source restarts the count: only the two xorshift draws are included, not the
  // three before them.
  EXPECT_EQ(ScriptedRandom::draws(), 2);
}

}  // namespace
}  // namespace field_test
