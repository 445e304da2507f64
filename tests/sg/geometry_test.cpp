// Geometry: creation and its block layout, refusals, native geometry, morph targets, bounding
// spheres, locking and unlocking (meshes built from the triangles' materials), transforms,
// triangle materials, reference counts, iterations and plug-ins.
#include <cmath>
#include <vector>

#include "sg/sg_geometry.h"
#include "sg/sg_math.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_generate.h"
#include "sg/sg_texture.h"
#include "sg_geometry_fixture.h"

namespace {

using namespace sgtest;

// Gives the exact bit pattern, so that radii are compared without any tolerance. Copying the bytes
// avoids reading a float through an integer pointer.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

using Geometry = GeometryFixture;

// Walks one address through the block in the order the arrays must follow, adding each array's
// size. With four vertices and three triangles, prelit colours take 16 bytes, a texture-coordinate
// set 32 and the triangles 24.
TEST_F(Geometry, CreateLaysOutRecordAndArraysInOneBlock) {
  struct Case {
    uint32_t format;
    int32_t sets;
    uint32_t flags;
  };
  // Bits 16 and up give an explicit set count and win over the flags: 0x30004 means three sets
  // although 0x4 alone means one. Without a count, 0x80 means two sets. The stored flags are
  // normalised to 0x4 for one set and 0x80 for more.
  const std::vector<Case> cases = {
      {0x30004, 3, 0x80}, {0x84, 2, 0x80}, {0x04, 1, 0x04}, {0x00, 0, 0x00}, {0x8 | 0x10 | 0x1, 0, 0x19}, {0x80000, 8, 0x80},
  };
  for (const Case& c : cases) {
    SgpGeometry* geo = qzsg_SgpGeometryCreate(4, 3, c.format);
    ASSERT_NE(geo, nullptr) << std::hex << c.format;
    EXPECT_EQ(geo->type, kSgGeometryType);
    EXPECT_EQ(geo->refCount, 1);
    EXPECT_EQ(geo->numTexCoordSets, c.sets);
    EXPECT_EQ(geo->flags, c.flags) << std::hex << c.format;
    EXPECT_EQ(geo->numMorphTargets, 1);
    EXPECT_EQ(geo->mesh, 0u);
    // Prelit colours, texture-coordinate sets, then triangles, right after the record.
    GuestAddress next = g(geo) + kSgGeometryRecordSize;
    if (c.format & kSgGeometryPrelit) {
      EXPECT_EQ(geo->preLitLum, next);
      next += 16;
    } else {
      EXPECT_EQ(geo->preLitLum, 0u);
    }
    for (int i = 0; i < 8; ++i) {
      // Slots past the set count must be null, since the record has eight slots whatever the
      // format.
      EXPECT_EQ(geo->texCoords[i], i < c.sets ? next : 0u) << i;
      if (i < c.sets) next += 32;
    }
    EXPECT_EQ(geo->triangles, next);
    // The block ends with the triangles: for three sets without prelit colours that is the record
    // plus 96 + 24 bytes.
    EXPECT_EQ(arena_header(geo)[0], next + 24 - g(geo));
    EXPECT_EQ(arena_header(geo)[2], kSgGeometryHint);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sg_geometry_triangles(geo)[i].matIndex, kSgNoMaterial);
    const SgpMorphTarget* t = sg_geometry_morph_target(geo, 0);
    EXPECT_EQ(t->parentGeom, g(geo));
    // Morph-target data lives in a second block: the 28-byte target record, then 4 x 12 = 48 bytes
    // of positions, then the normals if the format has them.
    EXPECT_EQ(t->verts, geo->morphTarget + 28);
    EXPECT_EQ(t->normals, (c.format & kSgGeometryNormals) ? t->verts + 48 : 0u);
    qzsg_SgpGeometryDestroy(geo);
  }
}

TEST_F(Geometry, CreateRefusesImpossibleCounts) {
  // Vertex indices are stored in 16 bits, so 65536 vertices are refused with a code of their own.
  EXPECT_EQ(qzsg_SgpGeometryCreate(65536, 0, 0), nullptr);
  EXPECT_EQ(take_error().code, kSgErrTooManyVertices);
  EXPECT_EQ(qzsg_SgpGeometryCreate(3, -1, 0), nullptr);
  // A negative triangle count fails without posting an error. Taking the previous error above
  // matters, or its code would still be found here.
  EXPECT_EQ(take_error().code, kSgErrorNone);
  // Nine texture-coordinate sets do not fit the record's eight slots.
  EXPECT_EQ(qzsg_SgpGeometryCreate(3, 1, 0x90000), nullptr);
  EXPECT_EQ(qzsg_SgpGeometryCreate(3, 1, 0xFF0000), nullptr);
  // Eight bytes a triangle past what 32 bits can count.
  EXPECT_EQ(qzsg_SgpGeometryCreate(3, 0x20000000, 0), nullptr);
  // None of the refusals may leave a partly built geometry behind.
  EXPECT_EQ(arena().live, baseline_live_);
}

TEST_F(Geometry, NativeGeometryHasOnlyItsRecordAndBareTargets) {
  // Prelit colours and texture coordinates are requested on purpose, to show that the native flag
  // overrides them and no array is allocated.
  SgpGeometry* geo = qzsg_SgpGeometryCreate(10, 4, kSgGeometryNative | kSgGeometryPrelit | 0x84);
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(geo->triangles, 0u);
  EXPECT_EQ(geo->preLitLum, 0u);
  for (GuestAddress tc : geo->texCoords) EXPECT_EQ(tc, 0u);
  EXPECT_EQ(arena_header(geo)[0], kSgGeometryRecordSize);
  // Only the bare 28-byte target record, with no room for positions or normals.
  EXPECT_EQ(arena_header(qz_g2h(geo->morphTarget))[0], 28u);
  EXPECT_EQ(sg_geometry_morph_target(geo, 0)->verts, 0u);
  EXPECT_EQ(sg_geometry_morph_target(geo, 0)->normals, 0u);
  qzsg_SgpGeometryDestroy(geo);
}

TEST_F(Geometry, MorphTargetsKeepTheirDataWhenAddedAndRemoved) {
  // Ten vertices with normals need 120 + 120 = 240 bytes of data for each target, the figure used
  // in the sizes below.
  SgpGeometry* geo = qzsg_SgpGeometryCreate(10, 0, kSgGeometryNormals);
  // Looks the target up on each call, because adding or removing targets can move the block and
  // leave old pointers stale. Normals get the negated values, so mixing up the two arrays would
  // show.
  auto fill = [&](int target, float base) {
    SgpMorphTarget* t = sg_geometry_morph_target(geo, target);
    float* p = qz_guest_ptr<float>(t->verts);
    float* n = qz_guest_ptr<float>(t->normals);
    for (int i = 0; i < 30; ++i) {
      p[i] = base + static_cast<float>(i);
      n[i] = -base - static_cast<float>(i);
    }
  };
  auto holds = [&](int target, float base) {
    const SgpMorphTarget* t = sg_geometry_morph_target(geo, target);
    const float* p = qz_guest_ptr<float>(t->verts);
    const float* n = qz_guest_ptr<float>(t->normals);
    for (int i = 0; i < 30; ++i)
      if (p[i] != base + static_cast<float>(i) || n[i] != -base - static_cast<float>(i)) return false;
    return t->parentGeom == g(geo);
  };
  fill(0, 100);
  // Adds two targets and returns the index of the first new one: the count goes from 1 to 3 and
  // the result is 1.
  EXPECT_EQ(qzsg_func_003c1ea0(geo, 2), 1);
  EXPECT_EQ(geo->numMorphTargets, 3);
  // All target records come first and then the data of each target, in one block of 3 x 268 = 804
  // bytes.
  EXPECT_EQ(arena_header(qz_g2h(geo->morphTarget))[0], 3u * (28 + 240));
  EXPECT_TRUE(holds(0, 100));
  for (int i = 0; i < 3; ++i) {
    const SgpMorphTarget* t = sg_geometry_morph_target(geo, i);
    // Growing the record table shifts the data, so the addresses are recomputed: target 1 starts
    // at 84 + 240 = 324. Target 0's values were moved along with it, as checked above.
    EXPECT_EQ(t->verts, geo->morphTarget + 3 * 28 + 240u * i);
    EXPECT_EQ(t->normals, t->verts + 120);
  }
  EXPECT_EQ(sg_geometry_morph_target(geo, 2)->boundingSphere.radius, 0.0f);
  fill(1, 200);
  fill(2, 300);
  EXPECT_EQ(qzsg_SgpGeometryAddMorphTarget(geo), 3);
  EXPECT_TRUE(holds(1, 200));
  // Later targets move down by one, so the data filled with 300 at index 2 is found at index 1
  // afterwards.
  EXPECT_EQ(qzsg_SgpGeometryRemoveMorphTarget(geo, 1), geo);
  EXPECT_EQ(geo->numMorphTargets, 3);
  EXPECT_TRUE(holds(0, 100));
  EXPECT_TRUE(holds(1, 300));
  // Index 3 equals the count and is one past the end. A refused removal leaves the count alone.
  EXPECT_EQ(qzsg_SgpGeometryRemoveMorphTarget(geo, 3), nullptr);
  EXPECT_EQ(qzsg_SgpGeometryRemoveMorphTarget(geo, -1), nullptr);
  EXPECT_EQ(geo->numMorphTargets, 3);
  // Clears whatever the refused removals posted, so that the next code belongs to the oversized
  // request.
  take_error();
  // A count whose block cannot be counted in 32 bits leaves the geometry as it was.
  EXPECT_EQ(qzsg_func_003c1ea0(geo, 0x7FFFFFFF), -1);
  EXPECT_EQ(take_error().code, kSgErrNoMemory);
  EXPECT_EQ(geo->numMorphTargets, 3);
  EXPECT_TRUE(holds(1, 300));
  qzsg_SgpGeometryDestroy(geo);
  EXPECT_EQ(arena().live, baseline_live_);
}

TEST_F(Geometry, BoundingSphereOfTheTargetsPositions) {
  // The format asks for neither normals nor texture coordinates; the sphere needs positions only.
  SgpGeometry* geo = qzsg_SgpGeometryCreate(2, 0, 0);
  SgpMorphTarget* t = sg_geometry_morph_target(geo, 0);
  float* p = qz_guest_ptr<float>(t->verts);
  const float points[6] = {0, 0, 0, 2, 0, 0};
  std::memcpy(p, points, sizeof points);
  SgSphere s{};
  EXPECT_EQ(qzsg_SgpMorphTargetCalcBoundingSphere(t, &s), t);
  // The centre is the middle of the positions' extent, (0 + 2) / 2 = 1. The radius is the distance
  // to the farthest point, enlarged by the factor 1.001.
  EXPECT_EQ(s.centre.x, 1.0f);
  EXPECT_EQ(s.centre.y, 0.0f);
  EXPECT_EQ(s.centre.z, 0.0f);
  EXPECT_EQ(bits(s.radius), bits(1.0f * 1.001f));
  // The console-square-root bodies agree on a perfect square.
  SgSphere e{};
  qzsg_func_003c1d40(t, &e);
  EXPECT_EQ(bits(e.radius), bits(s.radius));
  // The guest version takes addresses rather than host pointers, so its result needs 16 bytes of
  // guest memory: a centre and a radius.
  const GuestAddress out = block(16);
  EXPECT_EQ(func_00492e20(g(t), out), g(t));
  EXPECT_EQ(bits(qz_guest_ptr<SgSphere>(out)->radius), bits(s.radius));
  // (1, 1, 1) and (-1, -1, -1): radius sqrt(3) x 1.001.
  const float cube[6] = {1, 1, 1, -1, -1, -1};
  std::memcpy(p, cube, sizeof cube);
  qzsg_SgpMorphTargetCalcBoundingSphere(t, &s);
  EXPECT_EQ(s.centre.x, 0.0f);
  // The square root of 3 is not exact, so a small tolerance replaces the bit comparison used
  // above.
  EXPECT_NEAR(s.radius, std::sqrt(3.0f) * 1.001f, 1e-6f);
  qzsg_SgpGeometryDestroy(geo);

  SgpGeometry* none = qzsg_SgpGeometryCreate(0, 0, 0);
  // Filled with fives first, so that the zeros expected for an empty target prove that the
  // function writes its result.
  s = SgSphere{{5, 5, 5}, 5};
  qzsg_SgpMorphTargetCalcBoundingSphere(sg_geometry_morph_target(none, 0), &s);
  EXPECT_EQ(s.centre.x, 0.0f);
  EXPECT_EQ(s.radius, 0.0f);
  qzsg_SgpGeometryDestroy(none);
}

TEST_F(Geometry, UnlockBuildsMeshesFromTheTrianglesMaterials) {
  SgpGeometry* geo = qzsg_SgpGeometryCreate(6, 3, 0);
  SgpMaterial* a = make_material();
  SgpMaterial* b = make_material();
  SgpTriangle* tri = sg_geometry_triangles(geo);
  qzsg_SgpGeometryTriangleSetVertexIndices(geo, &tri[0], 0, 1, 2);
  qzsg_SgpGeometryTriangleSetVertexIndices(geo, &tri[1], 3, 4, 5);
  qzsg_SgpGeometryTriangleSetVertexIndices(geo, &tri[2], 2, 1, 3);
  // The first use of a material appends it to the geometry's list; later uses find the existing
  // entry. So three assignments give two entries, and material a gains one reference, not two.
  EXPECT_EQ(qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[0], a), geo);
  EXPECT_EQ(qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[1], b), geo);
  EXPECT_EQ(qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[2], a), geo);
  EXPECT_EQ(geo->matList.count, 2);
  EXPECT_EQ(a->refCount, 2);
  // The third triangle reuses a's index 0 instead of getting a third entry.
  EXPECT_EQ(tri[2].matIndex, 0);
  EXPECT_EQ(qzsg_SgpGeometryTriangleGetMaterial(geo, &tri[1]), b);

  ASSERT_EQ(qzsg_SgpGeometryUnlock(geo), geo);
  ASSERT_NE(geo->mesh, 0u);
  SgpMeshHeader* h = qz_guest_ptr<SgpMeshHeader>(geo->mesh);
  EXPECT_EQ(h->flags, kSgMeshTriList);
  EXPECT_EQ(h->numMeshes, 2);
  // Three triangles of three indices each. Triangles 0 and 2 share material a and give its mesh
  // six; b's mesh gets the other three.
  EXPECT_EQ(h->totalIndicesInMesh, 9u);
  const SgpMesh* m = sg_mesh_first(h);
  // Meshes come out in material-list order here, not in triangle order.
  EXPECT_EQ(m[0].material, g(a));
  EXPECT_EQ(m[0].numIndices, 6u);
  EXPECT_EQ(m[1].material, g(b));
  EXPECT_EQ(m[1].numIndices, 3u);
  const uint16_t* idx = qz_guest_ptr<uint16_t>(m[1].indices);
  EXPECT_EQ(std::vector<uint16_t>(idx, idx + 3), (std::vector<uint16_t>{3, 4, 5}));
  // The build mesh and the scratch lists are gone: only the header is new.
  EXPECT_EQ(arena().hints.end()[-1] != kSgBuildMeshTrianglesHint, true);

  // Unlock with a header changes nothing; a lock without bit 0 keeps it, with bit 0 drops it.
  EXPECT_EQ(qzsg_SgpGeometryUnlock(geo), geo);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(geo->mesh), h);
  qzsg_SgpGeometryLock(geo, 0xFF0);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(geo->mesh), h);
  // Lock bits are recorded even when they do not drop the header.
  EXPECT_EQ(geo->lockedSinceLastInst, 0xFF0);
  qzsg_SgpGeometryLock(geo, 0x1);
  EXPECT_EQ(geo->mesh, 0u);
  // Locks accumulate: 0xFF0 | 0x1 = 0xFF1.
  EXPECT_EQ(geo->lockedSinceLastInst, 0xFF1);
  ASSERT_EQ(qzsg_SgpGeometryUnlock(geo), geo);
  EXPECT_NE(geo->mesh, 0u);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(geo->mesh)->numMeshes, 2);
  EXPECT_EQ(geo->lockedSinceLastInst, 0xFF1);  // unlock clears no lock bits

  // Strips when the format asks for them; the winding of the run is kept.
  geo->flags |= kSgGeometryTriStrip;
  // The old header must be dropped first, as unlock leaves an existing one alone and the new strip
  // flag would have no effect.
  qzsg_SgpGeometryLock(geo, 0x1);
  ASSERT_EQ(qzsg_SgpGeometryUnlock(geo), geo);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(geo->mesh)->flags, kSgMeshTriStrip);

  qzsg_SgpGeometryDestroy(geo);
  // Destroying the geometry gives back the material list's references, leaving the test's own to
  // be dropped below.
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 1);
  drop_material(a);
  drop_material(b);
  EXPECT_EQ(arena().live, baseline_live_);
}

TEST_F(Geometry, UnlockRanksTexturesRastersAndPipelinesByFirstUse) {
  // Materials m0..m2 with textures t0, t1, t0 (rasters r0, r0), pipelines p, 0, p.
  SgpGeometry* geo = qzsg_SgpGeometryCreate(3, 3, 0);
  SgpMaterial* m[3] = {make_material(), make_material(), make_material()};
  auto* t0 = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
  auto* t1 = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
  // Two different textures share one raster, so texture ranks and raster ranks can be told apart:
  // m1 must get texture rank 1 but raster rank 0.
  t0->raster = t1->raster = 0x5000;
  m[0]->texture = m[2]->texture = g(t0);
  m[1]->texture = g(t1);
  m[0]->pipeline = m[2]->pipeline = 0x6000;
  SgpTriangle* tri = sg_geometry_triangles(geo);
  // Assigned from the last triangle to the first, so that material indices run against triangle
  // order and cannot be confused with triangle numbers.
  for (int i = 0; i < 3; ++i) qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[2 - i], m[i]);
  // Capture the build mesh the optimiser receives through a strip generator of the test's own.
  static std::vector<SgpBuildMeshTriangle> seen;
  // The vector is static because the callback cannot capture and still convert to a plain function
  // pointer. It is cleared since it outlives a single run.
  seen.clear();
  auto capture = [](SgpBuildMesh* b, void*) -> SgpMeshHeader* {
    const auto* t = qz_guest_ptr<SgpBuildMeshTriangle>(b->triangles);
    // Copied out here because the unlock frees the build mesh before the test can look at it.
    seen.assign(t, t + b->numTriangles);
    return nullptr;  // refused: the unlock fails and frees the build mesh
  };
  qzsg_SgpMeshSetTriStripMethod(capture, nullptr);
  // Sends the unlock through the strip generator installed above; without this flag the capture
  // would not be called.
  geo->flags |= kSgGeometryTriStrip;
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg_SgpGeometryUnlock(geo), nullptr);
  // The failed unlock must release the build mesh and all its working memory.
  EXPECT_EQ(arena().live, live);
  // The method is set for the whole module, not for this geometry, so it is reset before other
  // code unlocks a strip.
  qzsg_SgpMeshSetTriStripMethod(nullptr, nullptr);
  ASSERT_EQ(seen.size(), 3u);
  // Triangle 0 has m2, triangle 1 m1, triangle 2 m0.
  const uint16_t want[3][4] = {{2, 0, 0, 0}, {1, 1, 0, 1}, {0, 0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].matIndex, want[i][0]) << i;
    EXPECT_EQ(seen[i].textureIndex, want[i][1]) << i;
    EXPECT_EQ(seen[i].rasterIndex, want[i][2]) << i;
    // A null pipeline counts as a value with its own rank: p is met first and gets 0, then m1's
    // null gets 1.
    EXPECT_EQ(seen[i].pipelineIndex, want[i][3]) << i;
  }
  // These textures are raw blocks filled in by hand, so they are detached before the materials are
  // released and could try to release them too.
  for (SgpMaterial* x : m) x->texture = 0;
  qzsg_SgpGeometryDestroy(geo);
  for (SgpMaterial* x : m) drop_material(x);
}

TEST_F(Geometry, EmptyMaterialListGivesTheSharedEmptyHeader) {
  SgpGeometry* geo = qzsg_SgpGeometryCreate(3, 1, 0);
  // The triangle exists but has no material, so there is nothing to build meshes from and no
  // header is allocated.
  ASSERT_EQ(qzsg_SgpGeometryUnlock(geo), geo);
  EXPECT_EQ(geo->mesh, kSgEmptyMeshHeader);
  EXPECT_EQ(qzsg_SgpGeometryForAllMeshes(geo, [](SgpMesh* m, SgpMeshHeader*, void*) { return m; }, nullptr), geo);
  qzsg_SgpGeometryDestroy(geo);
  EXPECT_EQ(arena().live, baseline_live_);
  // The shared header is not an arena block. Destroying the geometry must recognise it and not
  // free it.
  EXPECT_EQ(arena().bad_frees, 0u);

  SgpGeometry* space = qzsg_SgpGeometryCreateSpace(7.5f);
  ASSERT_NE(space, nullptr);
  // This creator sets the empty header itself, with no unlock by the caller, and stores the given
  // radius in its target's sphere.
  EXPECT_EQ(space->mesh, kSgEmptyMeshHeader);
  EXPECT_EQ(sg_geometry_morph_target(space, 0)->boundingSphere.radius, 7.5f);
  qzsg_SgpGeometryDestroy(space);
}

TEST_F(Geometry, TransformMovesPositionsNormalisesNormalsAndRebounds) {
  // Where the two modules keep their state in the globals. Each takes 24 bytes, so the first ends
  // at 0x278, below the second at 0x280.
  constexpr int32_t kMatrixOffset = 0x260, kVectorOffset = 0x280;
  // Both modules are opened before the transform, which relies on them for its matrix and vector
  // work.
  ASSERT_NE(qzsg__sgMatrixOpen(globals(), kMatrixOffset, 24), nullptr);
  ASSERT_NE(qzsg__sgVectorOpen(globals(), kVectorOffset, 24), nullptr);
  SgpGeometry* geo = qzsg_SgpGeometryCreate(2, 0, kSgGeometryNormals);
  SgpMorphTarget* t = sg_geometry_morph_target(geo, 0);
  // The normals have lengths 2 and 3 on purpose, so that merely transforming them without
  // normalising would fail.
  const float p[6] = {0, 0, 0, 2, 0, 0}, n[6] = {0, 2, 0, 3, 0, 0};
  std::memcpy(qz_g2h(t->verts), p, sizeof p);
  std::memcpy(qz_g2h(t->normals), n, sizeof n);
  SgMatrix m{};
  // An identity rotation with a shift of 10 along x: positions must move, while normals keep their
  // direction.
  m.right = {1, 0, 0};
  m.up = {0, 1, 0};
  m.at = {0, 0, 1};
  m.pos = {10, 0, 0};
  ASSERT_EQ(qzsg_SgpGeometryTransform(geo, &m), geo);
  const float* q = qz_guest_ptr<float>(t->verts);
  EXPECT_EQ(q[0], 10.0f);
  EXPECT_EQ(q[3], 12.0f);
  const float* nn = qz_guest_ptr<float>(t->normals);
  EXPECT_NEAR(nn[1], 1.0f, 1e-6f);
  EXPECT_NEAR(nn[3], 1.0f, 1e-6f);
  // The sphere is recomputed from the moved points, (10 + 12) / 2 = 11.
  EXPECT_EQ(t->boundingSphere.centre.x, 11.0f);
  // The transform leaves its lock bits set, since unlock does not clear them. Bit 0 is absent, so
  // the transform would not drop an existing mesh header.
  EXPECT_EQ(geo->lockedSinceLastInst, 0x6);
  EXPECT_EQ(geo->mesh, kSgEmptyMeshHeader);
  qzsg_SgpGeometryDestroy(geo);
  // Closed in the reverse of the opening order, after the last use by the geometry.
  qzsg__sgVectorClose(globals(), kVectorOffset, 24);
  qzsg__sgMatrixClose(globals(), kMatrixOffset, 24);
}

TEST_F(Geometry, ReferencesAndTheUnconditionalFree) {
  SgpGeometry* geo = qzsg_SgpGeometryCreate(3, 1, 0);
  SgpMaterial* a = make_material();
  qzsg_SgpGeometryTriangleSetMaterial(geo, sg_geometry_triangles(geo), a);
  EXPECT_EQ(qzsg_SgpGeometryAddRef(geo), geo);
  // With two references, destroy only lowers the count to 1. The geometry and its hold on the
  // material stay intact.
  EXPECT_EQ(qzsg_SgpGeometryDestroy(geo), 1);
  EXPECT_EQ(geo->refCount, 1);
  EXPECT_EQ(a->refCount, 2);
  qzsg_SgpGeometryAddRef(geo);
  // The count is 2 again at this point, yet the geometry goes at once and releases its material.
  // Other holders would be left with a dead pointer.
  EXPECT_EQ(qzsg_func_003c1c70(geo), 1);  // whatever the count
  EXPECT_EQ(a->refCount, 1);
  drop_material(a);
  EXPECT_EQ(arena().live, baseline_live_);
  // Game code's guest bodies.
  const GuestAddress made = func_00493710(4, 2, 0x4);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(func_00492f80(made, 1), 1);
  EXPECT_EQ(func_00493b60(made), 1);
  EXPECT_EQ(arena().live, baseline_live_);
}

TEST_F(Geometry, TriangleAccessorsAndMaterialIteration) {
  SgpGeometry* geo = qzsg_SgpGeometryCreate(3, 2, 0);
  SgpTriangle* tri = sg_geometry_triangles(geo);
  // Indices are cut to 16 bits without a refusal: 0x10002 is stored as 2.
  qzsg_SgpGeometryTriangleSetVertexIndices(geo, &tri[0], 0x10002, 1, 0);
  uint16_t v0 = 9, v2 = 9;
  // A null output is skipped. The outputs start at 9, so the values 2 and 0 show that they were
  // written.
  EXPECT_EQ(qzsg_SgpGeometryTriangleGetVertexIndices(geo, &tri[0], &v0, nullptr, &v2), geo);
  EXPECT_EQ(v0, 2);
  EXPECT_EQ(v2, 0);
  EXPECT_EQ(qzsg_SgpGeometryTriangleGetMaterial(geo, &tri[0]), nullptr);
  SgpMaterial* a = make_material();
  SgpMaterial* b = make_material();
  qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[0], a);
  qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[1], b);
  // A null material resets the triangle to the no-material index instead of adding an entry to the
  // list.
  qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[1], nullptr);
  EXPECT_EQ(tri[1].matIndex, kSgNoMaterial);
  static std::vector<SgpMaterial*> seen;
  seen.clear();
  // Returning null from the callback ends the walk after the first material, but the function
  // still returns the geometry.
  EXPECT_EQ(qzsg_SgpGeometryForAllMaterials(
                geo, [](SgpMaterial* m, void*) -> SgpMaterial* { seen.push_back(m); return nullptr; }, nullptr),
            geo);
  EXPECT_EQ(seen, (std::vector<SgpMaterial*>{a}));
  // This geometry was never unlocked and has no mesh header, so the walk returns null, unlike the
  // shared empty header, for which it returns the geometry.
  EXPECT_EQ(qzsg_SgpGeometryForAllMeshes(geo, [](SgpMesh* m, SgpMeshHeader*, void*) { return m; }, nullptr), nullptr);
  qzsg_SgpGeometryDestroy(geo);
  drop_material(a);
  drop_material(b);
}

// A plug-in's constructor sees its data at the offset the registration returned.
std::vector<int32_t>& plugin_log() {
  // Lives until the program ends, so a test has to clear it before relying on its contents.
  static std::vector<int32_t> log;
  return log;
}
// Logs the offset it was given and writes a marker there with the size in its low bits, so one
// word proves that both arguments arrived: a size of 4 gives 0xC0FFEE04.
void* plugin_ctor(void* object, int32_t offset, int32_t size) {
  plugin_log().push_back(offset);
  qz_guest_write32(qz_h2g(object) + static_cast<uint32_t>(offset), 0xC0FFEE00u + static_cast<uint32_t>(size));
  return object;
}

TEST_F(Geometry, PluginsGetDataInEveryGeometry) {
  plugin_log().clear();
  // Must be registered before the geometry is created, since creation reserves the plug-in's bytes
  // and runs its constructor.
  const int32_t off = qzsg_SgpGeometryRegisterPlugin(4, 0x7F01, plugin_ctor, nullptr, nullptr);
  // The first plug-in's data begins right where the plain record ends.
  EXPECT_EQ(off, static_cast<int32_t>(kSgGeometryRecordSize));
  EXPECT_EQ(qzsg_SgpGeometryGetPluginOffset(0x7F01), off);
  EXPECT_EQ(qzsg_SgpGeometryGetPluginOffset(0x7F02), -1);
  ASSERT_NE(qzsg__sgpGeometryGetTKListFirstRegEntry(), nullptr);
  EXPECT_EQ(qzsg__sgpGeometryGetTKListFirstRegEntry()->pluginID, 0x7F01u);
  SgpGeometry* geo = qzsg_SgpGeometryCreate(2, 1, 0x4);
  ASSERT_NE(geo, nullptr);
  // One geometry means exactly one constructor call.
  EXPECT_EQ(plugin_log(), (std::vector<int32_t>{off}));
  EXPECT_EQ(qz_guest_read32(g(geo) + static_cast<uint32_t>(off)), 0xC0FFEE04u);
  // The arrays follow the plug-in data.
  EXPECT_EQ(geo->texCoords[0], g(geo) + static_cast<uint32_t>(off) + 4);
  qzsg_SgpGeometryDestroy(geo);
}

TEST_F(Geometry, ModuleCountsItsOpenInstances) {
  // The fixture has already opened the module once for this test.
  EXPECT_EQ(qz_guest_read32(kSgGeometryOpenCount), 1u);
  EXPECT_EQ(qz_guest_read32(kSgGeometryOffsetWord), static_cast<uint32_t>(kGeometryOffset));
  EXPECT_EQ(qzsg_func_003c1d20(globals(), kGeometryOffset, 4), globals());
  EXPECT_EQ(qz_guest_read32(kSgGeometryOpenCount), 0u);
  // Opened again to restore the state the fixture set up, so that its teardown finds the module
  // open.
  qzsg__sgpGeometryOpen(globals(), kGeometryOffset, 4);
}

}  // namespace
