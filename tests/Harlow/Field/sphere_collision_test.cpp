// Sphere collision of the controllers' sub-steps: the point-in-triangle rule, the contact record
// (merging by normal, edge contacts, the 64-contact limit), the sector-world slide, the clump
// push-out and speed limit, the hero's push of idle followers and which bodies a mover meets.
#include <cfloat>

#include "Harlow/Field/fld_mover.h"
#include "platform/runtime/ee_float.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

class Sphere : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    const float wallLimit = 0.5f, pushSpeed = 12.5f;
    std::memcpy(qz_g2h(kFldWallLimit), &wallLimit, 4);
    std::memcpy(qz_g2h(kFldPushSpeed), &pushSpeed, 4);
  }
  // A wall in the plane x = at, over y in [y0, y1] and z in [z0, z1]; both windings (both facings)
  // unless `one` is set.
  static std::vector<float> wall(float at, float y0, float y1, float z0, float z1, bool one = false) {
    std::vector<float> v = {at, y0, z0, at, y1, z0, at, y0, z1, at, y0, z1, at, y1, z0, at, y1, z1};
    if (!one) v.insert(v.end(), {at, y0, z0, at, y0, z1, at, y1, z0, at, y0, z1, at, y1, z1, at, y1, z0});
    return v;
  }
  // Some far-away geometry: a field clump that meets nothing near the origin.
  GuestAddress far_clump() {
    std::vector<float> v;
    floor(v, 5000, 5100, 5000, 5100, 0);
    return clump_of({v});
  }
  // A model whose clump is a wall at x = at.
  GuestAddress ring(float at) {
    const GuestAddress m = plant_model(zeroed(layout::kModel), 0, 0, 0);
    qz_guest_write32(m + kModelClump, clump_of({wall(at, -500, 500, -500, 500)}));
    return m;
  }
  static int32_t resolve(GuestAddress clump, const float* centre, float* move, float radius, uint16_t resId) {
    int32_t r = 0;
    run([&] {
      float c[3], m[3];
      std::memcpy(c, centre, sizeof c);
      std::memcpy(m, move, sizeof m);
      r = FldFrame_ResolveSphereMove(clump, c, m, radius, resId);
      std::memcpy(move, m, sizeof m);
    });
    return r;
  }
  static constexpr uint32_t kModelClump = 220;
};

// ---- Point in triangle ----

TEST_F(Sphere, PointInTriangleTestsInThePlaneAcrossTheLargestNormalAxis) {
  struct Case {
    float n[3];
    float p[3];
    int32_t inside;
  };
  // The triangle (0,0,0), (10,0,0), (0,0,10) seen along a tilted up vector: (x, z) is tested. The
  // rule is half-open: the edges on z = 0 and x = 0 count as inside, the long edge as outside.
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 10};
  const Case cases[] = {
      {{0.2f, 0.96f, 0.2f}, {2, 40, 2}, 1},   {{0.2f, 0.96f, 0.2f}, {8, 0, 8}, 0},
      {{0.2f, 0.96f, 0.2f}, {5, 0, 0}, 1},    {{0.2f, 0.96f, 0.2f}, {0, 0, 5}, 1},
      {{0.2f, 0.96f, 0.2f}, {5, 0, 5}, 0},    {{0.2f, 0.96f, 0.2f}, {-1, 0, 2}, 0},
      {{-0.3f, -0.9f, 0.1f}, {2, -7, 3}, 1},  // a face turned down tests the same plane
      // The same corners seen along x test (z, y): every point has y 0, on the edge line.
      {{0.96f, 0.2f, 0.2f}, {2, 0, 2}, 0},
  };
  for (const Case& k : cases) {
    int32_t r = -1;
    run([&] { r = Q_FldFrame_IsPointInTriangle(k.p, a, b, c, k.n); });
    EXPECT_EQ(r, k.inside) << k.p[0] << "," << k.p[1] << "," << k.p[2] << " n " << k.n[0] << "," << k.n[1];
  }
  // A wall triangle (normal mostly z) tests (x, y).
  const float w0[3] = {0, 0, 0}, w1[3] = {10, 0, 0}, w2[3] = {0, 10, 0};
  const float nz[3] = {0.1f, 0.2f, 0.97f};
  const float in[3] = {2, 2, 50}, out[3] = {2, 11, 0};
  int32_t ri = -1, ro = -1;
  run([&] {
    ri = Q_FldFrame_IsPointInTriangle(in, w0, w1, w2, nz);
    ro = Q_FldFrame_IsPointInTriangle(out, w0, w1, w2, nz);
  });
  EXPECT_EQ(ri, 1);
  EXPECT_EQ(ro, 0);
}

// ---- The contact record ----

class Contacts : public Sphere {
 protected:
  // Feeds one triangle to the world callback with the record's query centre at the origin.
  void feed(FldSphereHits* h, const float (&n)[3], const float (&v)[9]) {
    const GuestAddress vs = zeroed(36);
    std::memcpy(qz_g2h(vs), v, 36);
    CollTriangleHit t{};
    t.normal = SgV3d{n[0], n[1], n[2]};
    for (int i = 0; i < 3; ++i) t.vertices[i] = vs + 12u * i;
    run([&] { FldFrame_SectorSphereHit(nullptr, nullptr, &t, 0.0f, h); });
  }
  FldSphereHits* record() {
    auto* h = qz_guest_ptr<FldSphereHits>(zeroed(sizeof(FldSphereHits)));
    for (float& d : h->dists) d = FLT_MAX;
    h->query.type = kCollSphere;  // centre (0, 0, 0)
    return h;
  }
};

TEST_F(Contacts, ANewEdgeContactRecordsTheFootAndAReplacedOneTheEdgePoint) {
  FldSphereHits* h = record();
  // The foot (0, -10, 0) lies outside: the nearest edge point is (10, -10, 0), 14.14 away.
  feed(h, {0, 1, 0}, {10, -10, 0, 20, -10, 0, 10, -10, 10});
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(h->points[0][0], 0.0f);
  EXPECT_EQ(h->points[0][1], -10.0f);
  EXPECT_EQ(h->dists[0], qzpc_ee_sqrt(200.0f));
  // A nearer triangle of the same normal replaces it with its edge point (5, -10, 0).
  feed(h, {0, 1, 0}, {5, -10, -5, 5, -10, 5, 8, -10, 0});
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(h->points[0][0], 5.0f);
  EXPECT_EQ(h->points[0][2], 0.0f);
  EXPECT_EQ(h->dists[0], qzpc_ee_sqrt(125.0f));
  // A farther one of the same normal changes nothing.
  feed(h, {0, 1, 0}, {30, -10, 0, 40, -10, 0, 30, -10, 10});
  EXPECT_EQ(h->count, 1);
  EXPECT_EQ(h->points[0][0], 5.0f);
  // A contact whose foot lies inside records the foot at the plane distance.
  feed(h, {0, 0, 1}, {-5, -5, -8, 5, -5, -8, 0, 5, -8});
  ASSERT_EQ(h->count, 2);
  EXPECT_EQ(h->points[1][2], -8.0f);
  EXPECT_EQ(h->dists[1], 8.0f);
}

TEST_F(Contacts, OnlyExactlyEqualNormalsMergeAndA65thContactIsDropped) {
  FldSphereHits* h = record();
  feed(h, {0, 1, 0}, {-5, -10, -5, 5, -10, -5, 0, -10, 5});
  feed(h, {0, 1, 0}, {-5, -9, -5, 5, -9, -5, 0, -9, 5});
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(h->dists[0], 9.0f);
  // A normal one ulp away is another contact.
  const float y = qzpc_ee_float(qzpc_ee_bits(1.0f) - 1);
  feed(h, {0, y, 0}, {-5, -8, -5, 5, -8, -5, 0, -8, 5});
  EXPECT_EQ(h->count, 2);
  // Up to 64 contacts; the 65th is dropped and the record stays whole.
  for (int i = 2; i < 70; ++i) {
    const float z = 1.0f + static_cast<float>(i);
    feed(h, {0, 0, 1}, {-5, -5, -z, 5, -5, -z, 0, 5, -z});
    h->normals[h->count - 1][0] = static_cast<float>(i);  // keep every normal distinct
  }
  EXPECT_EQ(h->count, kFldSphereHitMax);
  EXPECT_EQ(h->mode, 0);
}

// ---- Sector worlds ----

TEST_F(Sphere, ASphereFallingOntoALevelSectorFloorHasItsMoveRemovedAndAddedBack) {
  std::vector<float> v;
  floor(v, -500, 500, -500, 500, 0);
  const GuestAddress world = world_of(v);
  field_geometry(kFldGeomIsWorld, 0, world);
  float move[3] = {0, -6, 0};
  int32_t r = 0;
  run([&] {
    const float centre[3] = {-100, 30, -50};
    float m[3] = {0, -6, 0};
    r = Q_FldFrame_HandleCollis(centre, m, 30, 0x400);
    std::memcpy(move, m, sizeof m);
  });
  EXPECT_EQ(r, 1);
  // The slide leaves (0, 0, 0), so the removed part (0, -6, 0) comes back.
  EXPECT_EQ(move[0], 0.0f);
  EXPECT_EQ(move[1], -6.0f);
  EXPECT_EQ(move[2], 0.0f);
  // Far above the floor nothing is met.
  run([&] {
    const float centre[3] = {-100, 300, -50};
    float m[3] = {0, -6, 0};
    r = Q_FldFrame_HandleCollis(centre, m, 30, 0x400);
    std::memcpy(move, m, sizeof m);
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(move[1], -6.0f);
}

// ---- Clump fields ----

TEST_F(Sphere, AStandingSphereInsideAWallIsPushedOutByRadiusLessDistance) {
  const GuestAddress clump = clump_of({wall(0, -500, 500, -500, 500, true)});
  const float centre[3] = {25, 50, 0};
  float move[3] = {0, 0, 0};
  EXPECT_EQ(resolve(clump, centre, move, 30, 0x400), 1);
  EXPECT_EQ(move[0], 5.0f);
  EXPECT_EQ(move[1], 0.0f);
  EXPECT_EQ(move[2], 0.0f);
}

TEST_F(Sphere, FloorsDoNotStopAClumpSphereAndFreeMovesAreCappedAbove9) {
  std::vector<float> v;
  floor(v, -500, 500, -500, 500, 40);  // inside the sphere, but a floor: the walls only count
  const GuestAddress clump = clump_of({v});
  struct Case {
    float move[3];
    float out[3];
  };
  const Case cases[] = {
      {{12, 0, 0}, {8.5f, 0, 0}},
      {{0, 0, -12}, {0, 0, -8.5f}},
      {{9, 0, 0}, {9, 0, 0}},
      {{0, 3, 4}, {0, 3, 4}},
  };
  for (const Case& k : cases) {
    const float centre[3] = {0, 50, 0};
    float move[3] = {k.move[0], k.move[1], k.move[2]};
    EXPECT_EQ(resolve(clump, centre, move, 30, 0x401), 0);
    EXPECT_EQ(move[0], k.out[0]);
    EXPECT_EQ(move[1], k.out[1]);
    EXPECT_EQ(move[2], k.out[2]);
  }
  // Without a clump the move is left as it is, even a long one.
  const float centre[3] = {0, 50, 0};
  float move[3] = {12, 0, 0};
  EXPECT_EQ(resolve(0, centre, move, 30, 0x401), 0);
  EXPECT_EQ(move[0], 12.0f);
}

TEST_F(Sphere, AContactAtTheSphereCentreStaysFinite) {
  // The wall passes through the centre: the contact direction has length 0.
  const GuestAddress clump = clump_of({wall(0, -500, 500, -500, 500)});
  const float centre[3] = {0, 50, 0};
  float move[3] = {0, 0, 0};
  resolve(clump, centre, move, 30, 0x400);
  for (float f : move) EXPECT_TRUE(std::isfinite(f)) << f;
}

// ---- The hero's push ----

class Push : public Sphere {
 protected:
  static constexpr GuestAddress kHeroGenus = 0x1F70000, kFollowerGenus = 0x1F70100;
  void SetUp() override {
    Sphere::SetUp();
    clump_ = far_clump();
    field_geometry(0, clump_, 0);
    GuestAddress heroModel = 0;
    const GuestAddress hero = unit_res(kResModelChar, 0, 0, 0, 0, &heroModel);
    plant_unit_row(kFldPartyRows, kHeroGenus, heroModel, hero, 1);
  }
  // Follower row 1 at (x, 0, z) with a mover; returns the mover task.
  KwlnTask* follower(float x, float z) {
    GuestAddress model = 0;
    const GuestAddress res = unit_res(kResModelChar, 1, x, 0, z, &model);
    const GuestAddress row = kFldPartyRows + kFldUnitRowSize;
    plant_unit_row(row, kFollowerGenus, model, res, 2);
    KwlnTask* mover = nullptr;
    run([&] { mover = Q_FldFrame_CreateCollisMoverTask(nullptr, res); });
    fld_party_row(1)->moverTask = qz_h2g(mover);
    return mover;
  }
  void hero_step() {
    const float centre[3] = {0, 60, 0};
    float move[3] = {1, 0, 0};
    resolve(clump_, centre, move, 60, 0x400);
  }
  GuestAddress clump_ = 0;
};

TEST_F(Push, TheHeroNearAnIdleFollowerQueuesOnePushPoint50BeyondIt) {
  KwlnTask* mover = follower(60, 0);
  hero_step();
  ASSERT_EQ(Q_FldFrame_GetMovePointCount(mover), 1);
  const FldMovePoint* p = Q_FldFrame_GetMovePoint(mover, 0);
  EXPECT_EQ(p->kind, kMovePush);
  EXPECT_EQ(p->pos[0], 110.0f);
  EXPECT_EQ(p->pos[1], 0.0f);
  EXPECT_EQ(p->pos[2], 0.0f);
  EXPECT_EQ(p->value, 12.5f);
  // The follower now has a queued point: a second step pushes no more.
  hero_step();
  EXPECT_EQ(Q_FldFrame_GetMovePointCount(mover), 1);
  // A follower's own step pushes nobody.
  const float centre[3] = {60, 60, 0};
  float move[3] = {1, 0, 0};
  Q_FldFrame_ClearMovePoints(mover);  // a push point at the head stays
  EXPECT_EQ(Q_FldFrame_GetMovePointCount(mover), 1);
  resolve(clump_, centre, move, 35, 0x401);
  EXPECT_EQ(Q_FldFrame_GetMovePointCount(mover), 1);
}

TEST_F(Push, FollowersOutOfReachDefeatedOrInSoloBattleAreNotPushed) {
  enum What { kFar, kAtReach, kDefeated, kSolo, kOnTop };
  for (What w : {kFar, kAtReach, kDefeated, kSolo, kOnTop}) {
    reset_units();
    KwlnTask* mover = follower(w == kFar ? 150.0f : w == kAtReach ? 97.0f : w == kOnTop ? 0.0f : 40.0f, 0);
    if (w == kDefeated) unit_answers().defeated_genera = {kFollowerGenus};
    if (w == kSolo) unit_answers().think_modes = {{kFldPartyRows + kFldUnitRowSize, 5}};
    hero_step();
    if (w == kOnTop) {
      // A follower on top of the hero is pushed along a zero-length direction: finite values.
      ASSERT_EQ(Q_FldFrame_GetMovePointCount(mover), 1);
      for (float f : Q_FldFrame_GetMovePoint(mover, 0)->pos) EXPECT_TRUE(std::isfinite(f));
    } else {
      EXPECT_EQ(Q_FldFrame_GetMovePointCount(mover), 0) << w;
    }
    run([&] { kwlnTaskDestroy(mover); });
  }
}

// ---- Which bodies a mover meets ----

class Bodies : public Sphere {
 protected:
  void SetUp() override {
    Sphere::SetUp();
    clump_ = far_clump();
    field_geometry(0, clump_, 0);
  }
  // The step of a sphere at the origin toward +x, a body's wall 15 ahead: 1 when it was met.
  bool met(uint16_t resId) {
    const float centre[3] = {0, 50, 0};
    float move[3] = {5, 0, 0};
    const int32_t r = resolve(clump_, centre, move, 30, resId);
    return r == 1 && move[0] < 0.0f;
  }
  GuestAddress clump_ = 0;
};

TEST_F(Bodies, EnemiesSkipTheGridsEnemyRowsAndEveryMoverMeetsTheOtherBodies) {
  enum Body { kPartyRing, kOwnRing, kGridEnemy, kNpc, kTreasure, kTreasureUnused, kPad };
  struct Case {
    Body body;
    bool partyMeets, enemyMeets;
  };
  const Case cases[] = {
      {kPartyRing, true, true}, {kOwnRing, false, true}, {kGridEnemy, true, false}, {kNpc, true, true},
      {kTreasure, true, true},  {kTreasureUnused, false, false}, {kPad, true, true},
  };
  const uint16_t party = 0x400 | 2, enemy = 0x400 | 100;
  for (const Case& k : cases) {
    clear_field_globals();
    plant_scene(kScene, kManager, 1, 1);
    field_geometry(0, clump_, 0);
    FldEventGridBlock* block = fld_event_grid_block(0, 0);
    switch (k.body) {
      case kPartyRing:
      case kOwnRing: {
        const GuestAddress res = unit_res(kResModelChar, 2, 0, 0, 0);
        qz_guest_write32(res + scene_res::kCharAttached, ring(20));
        plant_unit_row(kFldPartyRows + 2 * kFldUnitRowSize, 0x1F70200, 0, res, 3);
        if (k.body == kPartyRing) qz_guest_ptr<SceneRes>(res)->resID = 0x400 | 3;
        break;
      }
      case kGridEnemy: {
        const GuestAddress res = unit_res(kResModelChar, 150, 0, 0, 0);
        qz_guest_write32(res + scene_res::kCharAttached, ring(20));
        plant_unit_row(kFldEnemyRows, 0x1F70300, 0, res);
        block->enemies[0] = kFldEnemyRows;
        break;
      }
      case kNpc: {
        const GuestAddress res = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelNpc, 4, 0x2);
        qz_guest_write32(res + scene_res::kNpcAttached, ring(20));
        break;
      }
      case kTreasure:
      case kTreasureUnused:
        fld_object(0)->inUse = k.body == kTreasure ? 1 : 0;
        fld_object(0)->ring = ring(20);
        block->objects[0] = kFldObjects;
        break;
      case kPad:
        fld_teleport_pad()->ring = ring(20);
        block->teleportPad = kFldTeleportPad;
        break;
    }
    EXPECT_EQ(met(party), k.partyMeets) << k.body;
    EXPECT_EQ(met(enemy), k.enemyMeets) << k.body;
  }
}

TEST_F(Bodies, AFullEventGridListEndsAfterItsTwentyFourthEntry) {
  FldEventGridBlock* block = fld_event_grid_block(0, 0);
  for (int i = 0; i < kFldEventGridListSize; ++i) block->objects[i] = kFldObjects + kFldObjectSize * (i + 1);
  // The word after the list (the pad word) names a treasure object with a ring: the object walk
  // stops before it (read as a pad it has no ring).
  fld_object(0)->inUse = 1;
  fld_object(0)->ring = ring(20);
  block->teleportPad = kFldObjects;
  EXPECT_FALSE(met(0x401));
  block->objects[23] = kFldObjects;
  EXPECT_TRUE(met(0x401));
}

}  // namespace
}  // namespace field_test
