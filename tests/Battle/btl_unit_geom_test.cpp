// Battle unit geometry: sphere, grid and toward-target centres, the gauge and marker points,
// geometry blocks by side and animation, side bounds, the opposing-side framing, attack reach,
// Semblan placement and alpha, and the placement category. Units, model table rows and game data
// are planted by the test; the facing helper, boss hooks and skill questions are stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_light.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;  // one unit every 0x1000 bytes
constexpr GuestAddress kSemblanRows = 0x1E40000;
constexpr GuestAddress kEnemyRows = 0x1E50000;
constexpr GuestAddress kMemberRows = 0x1E60000;
constexpr GuestAddress kHeroRows = 0x1E70000;
constexpr GuestAddress kSkillRows = 0x1E80000;
constexpr GuestAddress kAnimTable = 0x1E90000;
constexpr GuestAddress kHeroAction = 0x1EA0000;
constexpr GuestAddress kBossBlock = 0x1EB0000;
constexpr GuestAddress kModel = 0x1EC0000;

// The 180-degree yaw: (x, y, z) -> (-x, y, -z), exact under the quaternion transform.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};

struct Face {
  float from[3], to[3];
};
std::vector<Face> faced;
std::vector<std::string> made;
float face_quat[4];
GuestAddress boss_block = 0;
float boss_reach = -1.0f;
int32_t boss_places = 0, weapon = 0, physical = 0, attribute = -1, helper = 0;

BtlUnitGeomCalls stand_ins() {
  BtlUnitGeomCalls c{};
  c.face = [](float* q, const float* from, const float* to) {
    Face f;
    std::memcpy(f.from, from, sizeof f.from);
    std::memcpy(f.to, to, sizeof f.to);
    faced.push_back(f);
    std::memcpy(q, face_quat, sizeof face_quat);
  };
  c.boss_geometry = [](BtlUnit*) { return boss_block; };
  c.boss_reach = [](BtlUnit*, BtlUnit*, int32_t) { return boss_reach; };
  c.boss_placement = [](BtlUnit*, float* p) {
    if (boss_places) p[0] = p[1] = p[2] = 7.0f;
    return boss_places;
  };
  c.held_weapon_type = [](DatUnit*) { return weapon; };
  c.helper_position = [](GuestAddress, uint16_t id, float* out) {
    if (!helper) return int32_t{0};
    out[0] = 1.0f, out[1] = 2.0f, out[2] = static_cast<float>(id);
    return int32_t{1};
  };
  c.skill_is_physical = [](int32_t) { return physical; };
  c.skill_attribute = [](DatUnit*, int32_t) { return attribute; };
  c.disable_look_at = [](GuestAddress) { made.push_back("look-at off"); };
  return c;
}

struct BtlUnitGeom : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kBtlZeroVector), 0, 12);
    qz_guest_write32(kDatSemblanFlagRowsWord, kSemblanRows);
    qz_guest_write32(kBtlEnemyModelTableWord, kEnemyRows);
    qz_guest_write32(kBtlMemberActorTableWord, kMemberRows);
    qz_guest_write32(kBtlHeroActorTableWord, kHeroRows);
    qz_guest_write32(kBtlSkillPresentationWord, kSkillRows);
    for (uint32_t row = 0; row < 3; ++row)
      for (uint32_t a = 0; a < kBtlAnimMapRow; ++a) *qz_guest_ptr<uint8_t>(kBtlAnimMap + kBtlAnimMapRow * row + a) = a;
    static const BtlUnitGeomCalls c = stand_ins();
    btlUnitGeomUseCalls(&c);
    faced.clear();
    made.clear();
    std::memcpy(face_quat, kIdentity, sizeof face_quat);
    boss_block = 0;
    boss_reach = -1.0f;
    boss_places = weapon = physical = helper = 0;
    attribute = -1;
    count = 0;
  }
  void TearDown() override {
    btlUnitGeomUseCalls(nullptr);
    // The console data words and the animation map this fixture planted, as it found them.
    for (GuestAddress word : {kDatSemblanFlagRowsWord, kBtlEnemyModelTableWord, kBtlMemberActorTableWord,
                              kBtlHeroActorTableWord, kBtlSkillPresentationWord})
      qz_guest_write32(word, 0);
    std::memset(qz_g2h(kBtlAnimMap), 0, 3 * kBtlAnimMapRow);
  }

  // A unit on the field in list `side` (appended as the newest), at `pos`, with the creation
  // defaults of its geometry.
  BtlUnit* unit(uint8_t side, float x, float y, float z) {
    const GuestAddress a = kUnits + 0x1000 * count++;
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    u->side = side;
    u->id = static_cast<int32_t>(count);
    u->pos[0] = x, u->pos[1] = y, u->pos[2] = z;
    std::memcpy(u->rot, kIdentity, sizeof u->rot);
    u->scale = 1.0f;
    u->sphereOffset[1] = 75.0f;
    u->height = 150.0f;
    u->radius = 50.0f;
    u->options = kBtlUnitOptOnField;
    auto& list = btlWork()->unitLists[side];
    u->prev = list.newest;
    if (list.newest) qz_guest_ptr<BtlUnit>(list.newest)->next = a;
    else list.oldest = a;
    list.newest = a;
    return u;
  }
  static GuestAddress g(const BtlUnit* u) { return qz_h2g(u); }
  static void vec(GuestAddress at, float x, float y, float z) {
    const float v[3] = {x, y, z};
    std::memcpy(qz_g2h(at), v, sizeof v);
  }
  static void i16s(GuestAddress at, std::initializer_list<int16_t> v) {
    for (int16_t x : v) {
      std::memcpy(qz_g2h(at), &x, 2);
      at += 2;
    }
  }
  uint32_t count = 0;
};

#define EXPECT_VEC(v, x, y, z) \
  do {                         \
    EXPECT_FLOAT_EQ((v)[0], x); \
    EXPECT_FLOAT_EQ((v)[1], y); \
    EXPECT_FLOAT_EQ((v)[2], z); \
  } while (0)

TEST_F(BtlUnitGeom, SphereCentresAndTheirRaisedPoints) {
  BtlUnit* u = unit(kBtlSideParty, 10.0f, 0.0f, 20.0f);
  u->scale = 2.0f;
  float c[3], hud[3], mark[3];
  btlUnitGetSphereWorldCenter(g(u), c);
  btlUnitGetHudAnchor(g(u), hud);
  btlUnitGetStatusMarkerPoint(g(u), mark);
  EXPECT_VEC(c, 10.0f, 150.0f, 20.0f);
  EXPECT_VEC(hud, 10.0f, 150.0f + 150.0f * 0.2f, 20.0f);
  EXPECT_VEC(mark, 10.0f, 150.0f + 150.0f * 0.5f, 20.0f);

  // The offset is scaled, then turned by the unit's rotation; the grid form starts at the cell
  // centre (cell 70 is at 0) and keeps the unit's height.
  u->sphereOffset[0] = 4.0f;
  u->sphereOffset[2] = 10.0f;
  std::memcpy(u->rot, kHalfTurn, sizeof u->rot);
  u->pos[1] = 5.0f;
  u->cellX = 70;
  u->cellZ = 72;
  btlUnitGetSphereWorldCenter(g(u), c);
  EXPECT_VEC(c, 2.0f, 155.0f, 0.0f);
  btlUnitGetGridSphereCenter(g(u), c);
  EXPECT_VEC(c, -8.0f, 155.0f, 30.0f);
  // The model centre is helper point 0 of a present model, else the sphere centre.
  float m[3];
  btlUnitGetModelCenterWorld(g(u), m);
  EXPECT_VEC(m, 2.0f, 155.0f, 0.0f);
  u->state = kBtlUnitStateModel;
  u->model = kModel;
  helper = 1;
  btlUnitGetModelCenterWorld(g(u), m);
  EXPECT_VEC(m, 1.0f, 2.0f, 0.0f);
}

TEST_F(BtlUnitGeom, TowardTargetFormsUseTheFacingInsteadOfTheRotation) {
  BtlUnit* u = unit(kBtlSideParty, 10.0f, 0.0f, 20.0f);
  BtlUnit* o = unit(kBtlSideEnemy, -30.0f, 1.0f, 90.0f);
  u->sphereOffset[2] = 10.0f;
  u->cellX = 70, u->cellZ = 70;
  std::memcpy(face_quat, kHalfTurn, sizeof face_quat);
  float c[3];
  btlUnitGetSphereCenterTowardTarget(g(u), g(o), c);
  EXPECT_VEC(c, 10.0f, 75.0f, 10.0f);
  btlUnitGetGridSphereCenterTowardTarget(g(u), g(o), c);
  EXPECT_VEC(c, 0.0f, 75.0f, -10.0f);
  ASSERT_EQ(faced.size(), 2u);
  for (const Face& f : faced) {  // both face from the unit's position to the other's
    EXPECT_VEC(f.from, 10.0f, 0.0f, 20.0f);
    EXPECT_VEC(f.to, -30.0f, 1.0f, 90.0f);
  }
  // Animation 9's block turned the same way (func_00280390).
  u->charId = 2;
  i16s(kMemberRows + kBtlMemberActorRowBytes * 2 + 10, {3, 40, 6});
  func_00280390(g(u), g(o), c);
  EXPECT_VEC(c, 7.0f, 40.0f, 14.0f);
}

TEST_F(BtlUnitGeom, GeometryBlockBySideAndAnimation) {
  BtlUnit* s = unit(kBtlSideSemblan, 0, 0, 0);
  BtlUnit* e = unit(kBtlSideEnemy, 0, 0, 0);
  BtlUnit* hero = unit(kBtlSideParty, 0, 0, 0);
  BtlUnit* member = unit(kBtlSideParty, 0, 0, 0);
  BtlUnit* fourth = unit(3, 0, 0, 0);
  s->charId = 5, e->charId = 12, hero->charId = 1, member->charId = 3;
  weapon = 4;
  struct Case {
    BtlUnit* u;
    int32_t anim;
    GuestAddress want;
  } cases[] = {
      {s, 0, kSemblanRows + 88 * 5 + 2},   {s, 9, kSemblanRows + 88 * 5 + 2},
      {e, 0, kEnemyRows + 232 * 12},       {e, 9, kEnemyRows + 232 * 12 + 10},
      {hero, 4, kHeroRows + 296 * 4},      {hero, 9, kHeroRows + 296 * 4 + 10},
      {member, 0, kMemberRows + 266 * 3},  {member, 9, kMemberRows + 266 * 3 + 10},
      {fourth, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(btlUnitGetActorGeometry(c.u, c.anim), c.want) << c.anim;
  boss_block = kBossBlock;
  EXPECT_EQ(btlUnitGetActorGeometry(e, 9), kBossBlock);
  EXPECT_EQ(btlUnitGetActorGeometry(member, 9), kMemberRows + 266 * 3 + 10);  // only enemies ask

  // The animation-0 block, scaled and turned into the world.
  member->scale = 0.5f;
  member->pos[0] = 100.0f;
  std::memcpy(member->rot, kHalfTurn, sizeof member->rot);
  i16s(kMemberRows + 266 * 3, {20, 60, -8});
  float c[3];
  btlUnitGetAnimBoundsWorldCenter(g(member), c);
  EXPECT_VEC(c, 90.0f, 30.0f, 4.0f);
}

TEST_F(BtlUnitGeom, GroupBoundsOverNoneOneAndSeveralUnits) {
  float centre[3] = {-1, -1, -1}, high = -1, low = -1;
  EXPECT_EQ(btlUnitGetGroupBounds(0x2, 0, centre, &high, &low, 0), 0.0f);
  EXPECT_VEC(centre, -1.0f, -1.0f, -1.0f);
  EXPECT_EQ(high, -1.0f);
  EXPECT_EQ(low, -1.0f);

  // One unit: the larger of its radius and half its height.
  BtlUnit* a = unit(kBtlSideEnemy, 50.0f, 0.0f, 0.0f);
  EXPECT_EQ(btlUnitGetGroupBounds(0x2, 0, centre, &high, &low, 0), 75.0f);
  EXPECT_VEC(centre, 50.0f, 75.0f, 0.0f);
  EXPECT_EQ(high, 150.0f);
  EXPECT_EQ(low, 150.0f);

  // Two units 100 apart: half the distance plus the radius, whatever their heights.
  BtlUnit* b = unit(kBtlSideEnemy, -50.0f, 40.0f, 0.0f);
  b->height = 300.0f;
  EXPECT_EQ(btlUnitGetGroupBounds(0x2, 0, centre, nullptr, &low, 0), 100.0f);
  EXPECT_VEC(centre, 0.0f, 95.0f, 0.0f);
  EXPECT_EQ(low, 150.0f);
  btlUnitGetGroupBounds(0x2, 0, nullptr, &high, nullptr, 0);
  EXPECT_EQ(high, 265.0f);

  // Units off the field, of an excluded kind or of another side do not count.
  unit(kBtlSideEnemy, 900.0f, 0.0f, 0.0f)->options = 0;
  unit(kBtlSideEnemy, 900.0f, 0.0f, 0.0f)->options |= kBtlUnitOptDead;
  unit(kBtlSideParty, 900.0f, 0.0f, 0.0f);
  EXPECT_EQ(btlUnitGetGroupBounds(0x2, kBtlUnitOptDead, centre, nullptr, nullptr, 0), 100.0f);
  EXPECT_VEC(centre, 0.0f, 95.0f, 0.0f);

  // Mode 0x1: cell centres, and the height of the sphere offset scaled.
  a->cellX = 74, a->cellZ = 70;  // x 100
  b->cellX = 70, b->cellZ = 70;  // x 0
  b->scale = 2.0f;
  EXPECT_EQ(btlUnitGetGroupBounds(0x2, kBtlUnitOptDead, centre, nullptr, nullptr, 1), 150.0f);
  EXPECT_VEC(centre, 50.0f, 132.5f, 0.0f);
}

TEST_F(BtlUnitGeom, OpposingSideFramingForPartyAndEnemies) {
  BtlUnit* hero = unit(kBtlSideParty, 0.0f, 0.0f, 0.0f);
  hero->cellX = 70, hero->cellZ = 60;  // z -250
  BtlUnit* e1 = unit(kBtlSideEnemy, 0.0f, 0.0f, 0.0f);
  BtlUnit* e2 = unit(kBtlSideEnemy, 0.0f, 0.0f, 0.0f);
  BtlUnit* gone = unit(kBtlSideEnemy, 0.0f, 0.0f, 0.0f);
  e1->cellX = 66, e1->cellZ = 80;  // (-100, 250)
  e2->cellX = 74, e2->cellZ = 80;  // (100, 250)
  gone->cellX = 10, gone->options |= kBtlUnitOptDead;
  auto* action = qz_guest_ptr<BtlAction>(kHeroAction);
  std::memset(action, 0, sizeof *action);
  action->unit = g(hero);
  btlWork()->heroAction = kHeroAction;

  float cell[3], rot[4], opp[3];
  btlUnit0027f7c0(g(hero), cell, rot, opp);
  EXPECT_VEC(cell, 0.0f, 0.0f, -250.0f);
  EXPECT_VEC(opp, 0.0f, 75.0f, 250.0f);  // the living enemies' grid centre
  ASSERT_EQ(faced.size(), 1u);
  EXPECT_VEC(faced[0].from, 0.0f, 0.0f, -250.0f);
  EXPECT_VEC(faced[0].to, 0.0f, 75.0f, 250.0f);

  // An enemy faces the hero's grid sphere centre unless the boss hook fills the point.
  faced.clear();
  btlUnit0027f7c0(g(e1), nullptr, nullptr, opp);
  EXPECT_VEC(opp, 0.0f, 75.0f, -250.0f);
  EXPECT_TRUE(faced.empty());
  boss_places = 1;
  btlUnit0027f7c0(g(e1), nullptr, rot, opp);
  EXPECT_VEC(opp, 7.0f, 7.0f, 7.0f);
  EXPECT_EQ(faced.size(), 1u);
  // A fourth-list unit faces the origin; with only the cell asked for, nothing else runs.
  faced.clear();
  BtlUnit* other = unit(3, 0.0f, 3.0f, 0.0f);
  btlUnit0027f7c0(g(other), cell, nullptr, opp);
  EXPECT_VEC(opp, 0.0f, 0.0f, 0.0f);
  btlUnit0027f7c0(g(other), cell, nullptr, nullptr);
  EXPECT_VEC(cell, -1750.0f, 3.0f, -1750.0f);
  EXPECT_TRUE(faced.empty());
}

TEST_F(BtlUnitGeom, AttackReachFromTheTableEntryAndTheTarget) {
  BtlUnit* u = unit(kBtlSideParty, 0, 0, 0);
  BtlUnit* t = unit(kBtlSideEnemy, 0, 0, 0);
  u->animTable = kAnimTable;
  u->animCount = 6;
  u->scale = 2.0f;
  u->sphereOffset[2] = 5.0f;
  t->radius = 30.0f;
  const BtlAnimEntry e{0, 100, 0, 40, 0};
  std::memcpy(qz_g2h(kAnimTable + 10 * 4), &e, sizeof e);
  EXPECT_EQ(btlUnitGetAnimReach(g(u), g(t), 4), 120.0f);  // 40 x 2 + 30 + 5 x 2
  boss_reach = 500.0f;
  EXPECT_EQ(btlUnitGetAnimReach(g(u), g(t), 4), 590.0f);
  // No table entry: 0, whatever the target's size.
  t->radius = 1000.0f;
  EXPECT_EQ(btlUnitGetAnimReach(g(u), g(t), 6), 0.0f);
}

TEST_F(BtlUnitGeom, SemblanPlacementBesideTheOwnerAndInFrontOfTheTarget) {
  BtlUnit* owner = unit(kBtlSideParty, 100.0f, 0.0f, 0.0f);
  BtlUnit* s = unit(kBtlSideSemblan, 0, 0, 0);
  BtlUnit* target = unit(kBtlSideEnemy, 0.0f, 0.0f, 500.0f);
  s->charId = 3;
  s->scale = 2.0f;
  std::memcpy(owner->rot, kHalfTurn, sizeof owner->rot);
  const GuestAddress row = kSemblanRows + 88 * 3;
  i16s(row + 12, {10, 20, 30, -5, 0, 15});

  // Modes 0 and 1: the row's offset m, scaled by the Semblan and turned with the owner, from the
  // owner's foot point.
  float pos[3], rot[4];
  btlUnitComputePlacement(g(s), g(owner), g(target), 4, pos, rot, 0);
  EXPECT_VEC(pos, 80.0f, 40.0f, -60.0f);
  EXPECT_EQ(std::memcmp(rot, kHalfTurn, sizeof rot), 0);
  btlUnitComputePlacement(g(s), g(owner), g(target), 4, pos, nullptr, 0x101);  // the mode is a byte
  EXPECT_VEC(pos, 110.0f, 0.0f, -30.0f);
  EXPECT_TRUE(faced.empty());

  // Mode 2: the reach plus 50 along direction D and the row's first i16 along A, from the
  // target's centre as if it faced the owner.
  vec(kBtlUnitDirD, 0.0f, 0.0f, -1.0f);
  vec(kBtlUnitDirA, 1.0f, 0.0f, 0.0f);
  s->animTable = kAnimTable;
  s->animCount = 6;
  const BtlAnimEntry e{0, 100, 0, 25, 0};
  std::memcpy(qz_g2h(kAnimTable + 10 * 4), &e, sizeof e);
  btlUnitComputePlacement(g(s), g(owner), g(target), 4, pos, rot, 2);
  // Reach = 25 x 2 + 50 (target radius) + 0 = 100, plus 50: 150. Side = 10 x 2.
  EXPECT_VEC(pos, 20.0f, 0.0f, 350.0f);
  ASSERT_EQ(faced.size(), 3u);
  EXPECT_VEC(faced[0].from, 0.0f, 0.0f, 500.0f);  // the target toward the owner
  EXPECT_VEC(faced[0].to, 100.0f, 0.0f, 0.0f);
  EXPECT_VEC(faced[1].from, 100.0f, 0.0f, 0.0f);  // the owner toward that centre
  EXPECT_VEC(faced[1].to, 0.0f, 75.0f, 500.0f);
  EXPECT_VEC(faced[2].from, 20.0f, 0.0f, 350.0f);  // the rotation: the position toward it
  EXPECT_VEC(faced[2].to, 0.0f, 75.0f, 500.0f);
}

TEST_F(BtlUnitGeom, SemblanAlphaAndPlacementCategory) {
  BtlUnit* s = unit(kBtlSideSemblan, 0, 0, 0);
  s->charId = 9;
  *qz_guest_ptr<uint8_t>(kSemblanRows + 88 * 9 + 86) = 0x80;
  *qz_guest_ptr<uint8_t>(kSemblanRows + 88 * 207 + 86) = 0x40;
  EXPECT_EQ(btlUnitGetSemblanAlphaColor(g(s)), 0x80FFFFFFu);
  s->charId = 207;
  EXPECT_EQ(btlUnitGetSemblanAlphaColor(g(s)), 0xFFFFFFFFu);

  BtlUnit* caster = unit(kBtlSideParty, 0, 0, 0);
  *qz_guest_ptr<uint8_t>(kSkillRows + 28 * 10 + 3) = 0x02;  // skill 10: stays with the caster
  *qz_guest_ptr<uint8_t>(kSkillRows + 28 * 11 + 2) = 0x01;  // skill 11: second placement
  struct Case {
    int32_t skill, physical, attribute, flag, want;
  } cases[] = {
      {464, 1, -1, 1, 1}, {-1, 1, -1, 1, 1},   // out of the table
      {5, 0, 16, 0, 1},   {5, 0, 17, 0, 1},  {5, 0, 4, 0, 3},
      {10, 1, -1, 1, 0},  {11, 1, -1, 0, 1}, {11, 1, -1, 1, 2}, {12, 1, -1, 1, 1},
  };
  for (const Case& c : cases) {
    physical = c.physical;
    attribute = c.attribute;
    EXPECT_EQ(btlCommandGetPlacementCategory(g(s), g(caster), c.skill, c.flag), c.want) << c.skill << " " << c.flag;
  }
}

TEST_F(BtlUnitGeom, FacingATargetRespectsTheRotationLockButAlwaysDropsTheLookAt) {
  BtlUnit* u = unit(kBtlSideParty, 0, 0, 0);
  std::memcpy(face_quat, kHalfTurn, sizeof face_quat);
  const float p[3] = {0.0f, 0.0f, -10.0f};
  u->options |= kBtlUnitOptRotLocked;
  btlUnitFaceTarget(g(u), p);
  EXPECT_EQ(std::memcmp(u->rot, kIdentity, sizeof u->rot), 0);
  EXPECT_EQ(u->state & kBtlUnitStateDirty, 0u);
  u->options &= ~kBtlUnitOptRotLocked;
  btlUnitFaceTarget(g(u), p);
  EXPECT_EQ(std::memcmp(u->rot, kHalfTurn, sizeof u->rot), 0);
  EXPECT_NE(u->state & kBtlUnitStateDirty, 0u);
  EXPECT_EQ(made, (std::vector<std::string>{"look-at off", "look-at off"}));
}

}  // namespace
