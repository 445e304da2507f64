// The camera's shared geometry: look-at frames and rotations, the battle-area test, the marking of
// units for a shot (rules by mode, the segment test), the near-lens marking and the predicates on
// the framed action. The units' sphere centres, the point-line distance and the other services of
// modules not built yet are stand-ins put into the geometry's calls table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kCamera = 0x1E02000;
constexpr GuestAddress kFrame = 0x1E02400;
constexpr GuestAddress kUnits = 0x1E10000;    // 0x1000 apart
constexpr GuestAddress kActions = 0x1E20000;  // 0x800 apart
constexpr GuestAddress kDatUnits = 0x1E30000;  // 0x100 apart
constexpr GuestAddress kSkills = 0x1E40000;
constexpr GuestAddress kSemblans = 0x1E48000;
constexpr GuestAddress kPoints = 0x1E50000;

// The line through a and b with its foot point, on the x-z plane.
float line_distance(const float* a, const float* b, const float* p, float* out) {
  const double dx = b[0] - a[0], dz = b[1] - a[1];
  const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / (dx * dx + dz * dz);
  const double fx = a[0] + t * dx, fz = a[1] + t * dz;
  if (out) out[0] = static_cast<float>(fx), out[1] = static_cast<float>(fz);
  return static_cast<float>(std::hypot(p[0] - fx, p[1] - fz));
}

int fusion_calls = 0, boss_rule = 0, repelled = 0, frame = 0, frame_count = 0;
GuestAddress seen_camera = 0;

// Plants a small battle in guest memory: the work record, the main camera with its frame, and two
// data tables. Tests add units and actions through the helpers, which link them into the work
// record's lists, where the geometry code finds them.
class BtlCameraGeomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes first, since every later step translates or writes guest addresses.
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    c = &w->camera;
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    std::memset(qz_g2h(kFrame), 0, sizeof(SgFrame));
    // The lens is reached through a chain: the main camera word, the camera, its frame. camera_at
    // moves the end of that chain.
    qz_guest_ptr<SgCamera>(kCamera)->frame = kFrame;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    qz_guest_write32(kBtlSkillPresentationWord, kSkills);
    qz_guest_write32(kDatSemblanFlagRowsWord, kSemblans);
    // Only these rows are cleared: 500 skills of 28 bytes and 8 Semblan rows of 88. A test that
    // plants a higher row number must clear it itself.
    std::memset(qz_g2h(kSkills), 0, 28 * 500);
    std::memset(qz_g2h(kSemblans), 0, 88 * 8);
    fusion_calls = boss_rule = repelled = frame = frame_count = 0;
    seen_camera = 0;
    // Starting from the defaults keeps every service that is not replaced below.
    BtlCameraGeomCalls calls = btlCameraGeomDefaultCalls();
    // The centre is simply the unit's position, so the distances in the tests can be worked out
    // from the x and z given to unit().
    calls.sphere_center = [](GuestAddress unit, float* out) { std::memcpy(out, btl_unit_at(unit)->pos, 12); };
    calls.point_line_distance = line_distance;
    // The call is counted before the range is tested, so a test can tell a predicate that answered
    // 0 without asking from one that asked. Both ends, 272 and 304, count as fusion spells.
    calls.is_fusion_spell = [](int32_t skill) { return ++fusion_calls, skill >= 272 && skill <= 304 ? 1 : 0; };
    calls.boss_shot_rule = [](GuestAddress camera) { return seen_camera = camera, boss_rule; };
    calls.any_target_repelled = [](GuestAddress) { return repelled; };
    calls.anim_frame = [](GuestAddress) { return frame; };
    // The planted count is returned only for the unit's current animation at factor 1. Other
    // queries get -100, which no test plants as a count.
    calls.anim_frame_count = [](GuestAddress unit, int32_t id, float factor) {
      return id == btl_unit_at(unit)->animId && factor == 1.0f ? frame_count : -100;
    };
    calls.current_anim = [](GuestAddress unit) { return static_cast<int32_t>(btl_unit_at(unit)->animId); };
    calls_ = calls;
    // The table is handed over by address, so it must be the member: the local one ends with
    // SetUp. TearDown passes null before the fixture is destroyed.
    btlCameraGeomUseCalls(&calls_);
  }
  void TearDown() override {
    btlCameraGeomUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    // The console data words this fixture planted, as it found them.
    for (GuestAddress word : {kBtlSkillPresentationWord, kDatSemblanFlagRowsWord}) qz_guest_write32(word, 0);
  }
  // Unit i of a side list, on the field, at x, z.
  BtlUnit* unit(int i, int side, float x, float z, bool on_field = true) {
    const GuestAddress a = kUnits + 0x1000 * i;
    // Clearing also wipes the link to the next unit, so an index may be used only once in a test.
    // Building the head of a list again would link the unit to itself.
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = qz_guest_ptr<BtlUnit>(a);
    u->side = static_cast<uint8_t>(side);
    u->pos[0] = x, u->pos[2] = z;
    u->scale = 1.0f;
    u->radius = 10.0f;
    u->options = on_field ? kBtlUnitOptOnField : 0;
    // 77 is neither of the alphas the marking writes, 0 and 255, so finding it later means the
    // alpha was left alone.
    u->fadeColor[3] = 77;
    // Each unit goes in at the head, so the list runs from the last unit built to the first.
    u->next = w->unitLists[side].oldest;
    w->unitLists[side].oldest = a;
    return u;
  }
  // Action i of the action list with unit u, taking part.
  GuestAddress action(int i, BtlUnit* u, bool takes_part = true) {
    const GuestAddress a = kActions + 0x800 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    // Without a unit the link is 0; the flag that it takes part is set separately and does not
    // depend on the link.
    x->unit = u ? qz_h2g(u) : 0;
    x->flagsB = takes_part ? kBtlActBHasUnit : 0;
    x->next = w->actionList;
    w->actionList = a;
    return a;
  }
  static GuestAddress point(int i, float x, float z) {
    const GuestAddress a = kPoints + 16 * i;
    // Height 99 lies between x and z. Code that took the second float for z would get a wrong
    // segment and fail the distance cases.
    const float p[3] = {x, 99.0f, z};
    std::memcpy(qz_g2h(a), p, 12);
    return a;
  }
  void camera_at(float x, float y, float z) { qz_guest_ptr<SgFrame>(kFrame)->modelling.pos = {x, y, z}; }

  // As a member it covers SetUp, the test body and TearDown alike.
  QzpcEeFloatModeScope mode_;
  BtlCameraGeomCalls calls_{};
  BtlWork* w = nullptr;
  BtlCameraWork* c = nullptr;
};

TEST_F(BtlCameraGeomTest, TheLookAtFrameAndItsQuaternionAgree) {
  const float up[3] = {0, 1, 0};
  struct Case {
    float eye[3], look[3];
  };
  for (const Case k : {Case{{0, 0, 0}, {0, 0, 10}}, Case{{100, 0, 0}, {0, 0, 0}},
                       Case{{300, 200, -400}, {-20, 50, 60}}, Case{{-5, 10, 7}, {40, -3, -90}}}) {
    SgMatrix m;
    std::memset(&m, 0, sizeof m);
    m.flags = 0xABCD;
    // The frame builder takes the point before the eye, while the quaternion call below takes the
    // eye first. Swapping either pair turns the view round.
    btlCameraBuildLookAtFrame(&m, k.look, k.eye, up);
    EXPECT_EQ(m.flags, 0xABCDu) << "the flag word is left";
    EXPECT_EQ(m.pos.x, k.eye[0]);
    // at looks from the eye to the point; right lies in the ground plane.
    const double dx = k.look[0] - k.eye[0], dy = k.look[1] - k.eye[1], dz = k.look[2] - k.eye[2];
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(m.at.x, dx / len, 1e-6);
    EXPECT_NEAR(m.at.y, dy / len, 1e-6);
    EXPECT_NEAR(m.right.y, 0.0, 1e-6);
    float q[4];
    btlCameraLookAtQuat(q, k.eye, k.look, up);
    SgMatrix r;
    // The quaternion is turned back into axes for the comparison, because q and -q stand for the
    // same rotation and comparing components could fail on the sign alone.
    btl_camera_matrix(q, k.eye, &r);
    for (const auto& [got, want] : {std::pair{r.right, m.right}, std::pair{r.up, m.up}, std::pair{r.at, m.at}}) {
      EXPECT_NEAR(got.x, want.x, 2e-6);
      EXPECT_NEAR(got.y, want.y, 2e-6);
      EXPECT_NEAR(got.z, want.z, 2e-6);
    }
  }
  // Looking down +z with y up is no rotation.
  float q[4];
  const float eye[3] = {0, 0, 0}, look[3] = {0, 0, 10};
  btlCameraLookAtQuat(q, eye, look, up);
  EXPECT_EQ(q[3], 1.0f);
  EXPECT_EQ(q[1], 0.0f);
}

TEST_F(BtlCameraGeomTest, PosesOutsideTheAreaComeBackAlongTheirForwardDirection) {
  struct Case {
    float pos[3];
    float forward[3];  // the planted axis; identity rotations keep it
    int32_t result;
    float want[3];
  };
  // The pose moves along the forward axis by excess / |component|. From x = -1700 with forward (1,
  // 0, 0.5) the excess is 200, so x gains 200 and z gains 100, from 20 to 120. When both x and z
  // are outside, only z's step counts: 1600 exceeds by 100, x moves by -50 to 1750 and stays
  // outside. Exactly 1500 is inside.
  const Case cases[] = {
      {{1800, 5, 0}, {-1, 0, 0}, 1, {1500, 5, 0}},
      {{1800, 5, 0}, {1, 0, 0}, 1, {2100, 5, 0}},  // the sign is not tested
      {{-1700, 0, 20}, {1, 0, 0.5f}, 1, {-1500, 0, 120}},
      {{1800, 5, 0}, {0, 0, 1}, 1, {7, 7, 7}},     // no x component: out is left
      {{0, 0, 1600}, {0, 0, -2}, 1, {0, 0, 1500}},
      {{1800, 0, -1600}, {-0.5f, 0, 1}, 1, {1750, 0, -1500}},  // z replaces x
      {{1500, 0, -1500}, {1, 0, 0}, 0, {7, 7, 7}},
  };
  for (const Case& k : cases) {
    std::memcpy(qz_g2h(kBtlCamAxisFront), k.forward, 12);
    const BtlCameraPose p = {{k.pos[0], k.pos[1], k.pos[2]}, {0, 0, 0, 1}};
    // 7 marks an output that was not written, which happens inside the area and when the axis has
    // no component to move along.
    float out[3] = {7, 7, 7};
    EXPECT_EQ(btlCameraClampOffsetToLimit(&p, out), k.result) << k.pos[0];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], k.want[i], 1e-3) << k.pos[0] << " " << k.pos[2] << " " << i;
    // The output is optional; the result alone tells whether the pose is outside.
    EXPECT_EQ(btlCameraClampOffsetToLimit(&p, nullptr), k.result);
    // The pose's own position as the output gives the same.
    BtlCameraPose own = p;
    btlCameraClampOffsetToLimit(&own, own.pos);
    // Where nothing is written, own.pos still holds the input position and not the 7s in out, so
    // the comparison would not hold.
    if (k.want[0] != 7) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(own.pos[i], out[i]) << k.pos[0];
    }
  }
}

TEST_F(BtlCameraGeomTest, AShotMarksUnitsByMode) {
  BtlUnit* hero = unit(0, 0, 0, 0);
  BtlUnit* actor = unit(1, 0, 10, 0);
  BtlUnit* target = unit(2, 1, 20, 0);
  BtlUnit* enemy = unit(3, 1, 30, 0);
  BtlUnit* ally = unit(4, 0, 40, 0);
  BtlUnit* away = unit(5, 1, 50, 0, false);
  BtlUnit* idle = unit(6, 1, 60, 0);
  // Mode bit 0x4 spares the hero, who is found through this word and not by side or list order.
  w->heroAction = action(0, hero);
  const GuestAddress g = action(1, actor);
  const GuestAddress t = action(2, target);
  action(3, enemy);
  action(4, ally);
  action(5, away);
  action(6, idle, false);
  // Targets are held as action addresses, not unit addresses.
  btl_action_at(g)->command.targets[0] = t;
  btl_action_at(g)->command.targetCount = 1;
  // The first five follow the columns of Case; the last two are units no row may change and are
  // checked on their own.
  BtlUnit* all[] = {hero, actor, target, enemy, ally, away, idle};
  struct Case {
    bool with_action;
    uint16_t mode;
    uint16_t flags[5];  // hero, actor, target, enemy, ally (starting from 0x2 | 0x4 except noted)
    uint8_t alpha[5];
  };
  // 0x2 is the hidden bit and 0x4 the visible bit. Mode 0x40 clears hidden for everyone, with
  // alpha 255 unless 0x10 is added. Otherwise units are hidden with alpha 0, except those the mode
  // spares: the hero for 0x4, actor and target for 0x1 with 0x2, the actor's side for 0x1 with
  // 0x8. With 0x20 and 0x80 together, the others lose the visible bit and keep their alpha.
  const Case cases[] = {
      {true, 0x40 | 0x7, {4, 4, 4, 4, 4}, {255, 255, 255, 255, 255}},
      {true, 0x40 | 0x10, {4, 4, 4, 4, 4}, {77, 77, 77, 77, 77}},
      {false, 0x0, {6, 6, 6, 6, 6}, {0, 0, 0, 0, 0}},
      {false, 0x4, {4, 6, 6, 6, 6}, {255, 0, 0, 0, 0}},
      {false, 0x4 | 0x20 | 0x80, {4, 2, 2, 2, 2}, {255, 77, 77, 77, 77}},
      {true, 0x1 | 0x2, {6, 4, 4, 6, 6}, {0, 255, 255, 0, 0}},
      {true, 0x1 | 0x8, {4, 4, 6, 6, 4}, {255, 255, 0, 0, 255}},
  };
  for (const Case& k : cases) {
    for (BtlUnit* u : all) u->displayFlags = kBtlCamUnitHidden | kBtlCamUnitVisible, u->fadeColor[3] = 77;
    // Both points are 0, so there is no segment and positions do not matter; the mode alone
    // decides.
    btlCameraSetupActionGeometry(k.with_action ? static_cast<int32_t>(g) : 0, 0, 0, 5.0f, k.mode);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(all[i]->displayFlags, k.flags[i]) << "mode " << k.mode << " unit " << i;
      EXPECT_EQ(all[i]->fadeColor[3], k.alpha[i]) << "mode " << k.mode << " unit " << i;
    }
    // A hidden unit would also read 6, so it is the rows expecting 4 elsewhere that show this unit
    // was passed over.
    EXPECT_EQ(away->displayFlags, 6) << "off the field";
    EXPECT_EQ(idle->fadeColor[3], 77) << "its action takes no part";
  }
  // Hiding switched off for the encounter: nothing changes.
  w->encounterFlags = kBtlCamNoUnitHiding;
  for (BtlUnit* u : all) u->displayFlags = 0;
  btlCameraSetupActionGeometry(0, 0, 0, 0.0f, 0);
  for (BtlUnit* u : all) EXPECT_EQ(u->displayFlags, 0);
}

TEST_F(BtlCameraGeomTest, AShotHidesOnlyUnitsBesideItsSegment) {
  // The segment runs from (0, 0) to (100, 0). A unit is hidden when its distance less its own
  // radius is at most the shot's radius and its foot lies between the ends, both included.
  BtlUnit* near = unit(0, 1, 50, 30);      // 30 from the segment, radius 10: 20
  BtlUnit* far = unit(1, 1, 50, 40);       // 30
  BtlUnit* beyond = unit(2, 1, 150, 1);    // its foot lies past B
  BtlUnit* behind = unit(3, 1, -0.5f, 0);  // on the line's extension before A
  BtlUnit* end = unit(4, 0, 100, -20);     // foot exactly on B
  int i = 0;
  for (BtlUnit* u : {near, far, beyond, behind, end}) action(i++, u);
  // At 25 the near unit's 20 is well within; at 20 it is exactly on the limit and must still be
  // hidden.
  for (const float r : {25.0f, 20.0f}) {
    for (BtlUnit* u : {near, far, beyond, behind, end}) u->displayFlags = 0, u->fadeColor[3] = 77;
    btlCameraSetupActionGeometry(0, static_cast<int32_t>(point(0, 0, 0)), static_cast<int32_t>(point(1, 100, 0)), r, 0);
    EXPECT_EQ(near->displayFlags, kBtlCamUnitHidden) << r;
    EXPECT_EQ(near->fadeColor[3], 0) << r;
    EXPECT_EQ(far->displayFlags, 0) << r;
    EXPECT_EQ(beyond->displayFlags, 0) << r;
    EXPECT_EQ(behind->displayFlags, 0) << r;
    EXPECT_EQ(end->displayFlags, kBtlCamUnitHidden) << r;
  }
  // One missing point: no segment, radius 0, every unit hidden.
  for (BtlUnit* u : {near, far, beyond}) u->displayFlags = 0;
  // The large radius and the single point have no effect, so even the unit whose foot lay past B
  // is hidden now.
  btlCameraSetupActionGeometry(0, static_cast<int32_t>(point(0, 0, 0)), 0, 1000.0f, 0);
  for (BtlUnit* u : {near, far, beyond}) EXPECT_EQ(u->displayFlags, kBtlCamUnitHidden);
}

TEST_F(BtlCameraGeomTest, UnitsNearTheLensAreMarkedEachFrame) {
  camera_at(0, 0, 250);
  BtlUnit* edge = unit(0, 0, 0, 0);  // radius 25 x scale 2 + 200 = 250: exactly on the limit
  edge->radius = 25.0f, edge->scale = 2.0f;
  BtlUnit* out = unit(1, 1, 0, -0.01f);
  out->radius = 25.0f, out->scale = 2.0f;
  // This unit and the next stand exactly at the lens, so they would be marked if they were looked
  // at.
  BtlUnit* semblan = unit(2, kBtlSideSemblan, 0, 250);
  BtlUnit* off = unit(3, 1, 0, 250, false);
  // Starting with both bits shows that leaving the range, here 250.01 against 250, clears the near
  // bit and keeps the visible one.
  out->displayFlags = kBtlCamUnitNear | kBtlCamUnitVisible;
  btlCameraCheckUnitFade();
  EXPECT_EQ(edge->displayFlags, kBtlCamUnitNear);
  EXPECT_EQ(out->displayFlags, kBtlCamUnitVisible);
  EXPECT_EQ(semblan->displayFlags, 0) << "Semblan units are not visited";
  EXPECT_EQ(off->displayFlags, 0);
  // A second pass from further away takes the mark off again: it is decided anew on each call, not
  // kept.
  camera_at(0, 0, 1000);
  btlCameraCheckUnitFade();
  EXPECT_EQ(edge->displayFlags, 0);
}

TEST_F(BtlCameraGeomTest, ThePredicatesReadTheFramedAction) {
  BtlUnit* actor = unit(0, 0, 0, 0);
  BtlUnit* sem = unit(1, kBtlSideSemblan, 0, 0);
  // The number picks the Semblan row, which starts at byte 88 * 5 of the table.
  sem->charId = 5;
  BtlUnit* foe = unit(2, 1, 0, 0);
  const GuestAddress a = action(0, actor);
  const GuestAddress t = action(1, foe);
  BtlAction* x = btl_action_at(a);
  x->command.targets[0] = t;
  x->command.targetCount = 1;
  // Without an action every predicate answers 0.
  EXPECT_EQ(btlCameraActionIsItem(c) | FUN_002a3550(c) | FUN_002a3820(c) | FUN_002a3380(c) | FUN_002a3420(c) |
                btlCameraAnyTargetIsDead(c) | FUN_002a32f0(qz_h2g(c)),
            0);
  // With no action the predicate returns before it asks the fusion service.
  EXPECT_EQ(fusion_calls, 0);
  c->camParam = a;
  x->command.kind = kBtlCommandItem;
  EXPECT_EQ(btlCameraActionIsItem(c), 1);
  x->command.kind = kBtlCommandSkill;
  EXPECT_EQ(btlCameraActionIsItem(c), 0);
  x->command.chosenSkillId = 280;
  // The two ids are set apart on purpose: 280 lies in the fusion range and 10 does not, so the
  // answer 1 can only come from the chosen skill. The table lookups below use row 10 instead.
  x->command.skillId = 10;
  EXPECT_EQ(FUN_002a3550(c), 1) << "the chosen skill, not the substitute";
  // Skill row 10: the word at byte 2 and its flag byte.
  uint8_t* row = static_cast<uint8_t*>(qz_g2h(kSkills + 28 * 10));
  // Byte 3 is the upper half of the 16 bits at byte 2, so this sets 0x4000 there.
  row[3] = 0x40;
  EXPECT_EQ(FUN_002a3820(c), 1);
  row[3] = 0;
  struct Case {
    uint8_t flags;
    bool semblan_bit, boss;
    int32_t r3380, r3420;
  };
  // Without the Semblan bit, 0x10 makes both answers 0 and 0x20 is needed for the second. With it,
  // 0x20 no longer helps and both are 0, until the boss encounter turns the second to 1 even
  // though 0x10 is set.
  for (const Case k : {Case{0x00, false, false, 1, 0}, Case{0x20, false, false, 1, 1}, Case{0x10, false, false, 0, 0},
                       Case{0x30, false, false, 0, 0}, Case{0x20, true, false, 0, 0}, Case{0x10, true, true, 0, 1}}) {
    row[2] = k.flags;
    // The row is reached from the actor through its Semblan unit's number. When the bit is off the
    // row holds 0x2, not 0, which shows that only 0x1 is tested.
    actor->semblan = qz_h2g(sem);
    *static_cast<uint8_t*>(qz_g2h(kSemblans + 88 * 5)) = k.semblan_bit ? 0x1 : 0x2;
    w->flags = k.boss ? kBtlCamBossEncounter : 0;
    EXPECT_EQ(FUN_002a3380(c), k.r3380) << int(k.flags) << k.semblan_bit;
    EXPECT_EQ(FUN_002a3420(c), k.r3420) << int(k.flags) << k.semblan_bit;
  }
  // A dead target through its data unit.
  foe->datUnit = kDatUnits;
  std::memset(qz_g2h(kDatUnits), 0, sizeof(DatUnit));
  qz_guest_ptr<DatUnit>(kDatUnits)->hp = 3;
  // The check goes from the target's action to its unit and on to the data unit, where hp 3 is
  // alive and 0 is dead.
  EXPECT_EQ(btlCameraAnyTargetIsDead(c), 0);
  qz_guest_ptr<DatUnit>(kDatUnits)->hp = 0;
  EXPECT_EQ(btlCameraAnyTargetIsDead(c), 1);
  // The reaction test: the boss rule, the actor's status bit 0x80, a repelled target.
  actor->datUnit = kDatUnits + 0x100;
  std::memset(qz_g2h(actor->datUnit), 0, sizeof(DatUnit));
  // All three causes are off here. Each is then switched on alone, with the one before put back to
  // 0, so each is seen to be enough by itself.
  EXPECT_EQ(FUN_002a32f0(qz_h2g(c)), 0);
  EXPECT_EQ(seen_camera, qz_h2g(c));
  qz_guest_ptr<DatUnit>(actor->datUnit)->badStatus = 0x80;
  EXPECT_EQ(FUN_002a32f0(qz_h2g(c)), 1);
  qz_guest_ptr<DatUnit>(actor->datUnit)->badStatus = 0;
  repelled = 1;
  EXPECT_EQ(FUN_002a32f0(qz_h2g(c)), 1);
  repelled = 0, boss_rule = 1;
  EXPECT_EQ(FUN_002a32f0(qz_h2g(c)), 1);
}

TEST_F(BtlCameraGeomTest, AnAnimationIsFinishedOnItsActFrame) {
  BtlUnit* u = unit(0, 0, 0, 0);
  u->animId = 7;
  u->baseColor[3] = 255;
  u->state = kBtlUnitStateModel;
  frame_count = 12;
  struct Case {
    int frame;
    uint8_t alpha;
    uint32_t state;
    int32_t want;
  };
  // Frame 11 of 12 is not finished, and 12 already is. At frame 30 the answer still falls to 0
  // when the base alpha is 0 or the model state bit is missing.
  for (const Case k : {Case{11, 255, kBtlUnitStateModel, 0}, Case{12, 255, kBtlUnitStateModel, 1},
                       Case{30, 255, kBtlUnitStateModel, 1}, Case{30, 0, kBtlUnitStateModel, 0},
                       Case{30, 255, 0, 0}}) {
    frame = k.frame;
    u->baseColor[3] = k.alpha;
    u->state = k.state;
    EXPECT_EQ(btlCameraUnitAnimFinished(c, u), k.want) << k.frame;
  }
  EXPECT_EQ(btlCameraUnitAnimFinished(c, nullptr), 0);
}

TEST_F(BtlCameraGeomTest, PoseCopiesCopyTheWholePose) {
  // Seven different values, so a component that is dropped or swapped shows in the comparison.
  const BtlCameraPose in = {{1, 2, 3}, {4, 5, 6, 7}};
  for (auto* copy : {FUN_002a4470, FUN_002a44b0, FUN_002a44f0}) {
    BtlCameraPose out{};
    copy(&out, &in);
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
  }
}

}  // namespace
