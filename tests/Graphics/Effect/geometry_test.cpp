// Effect geometry blocks on the real engine (frames, atomics, geometries and materials in the test
// arena): the index patterns of strip and multipart meshes, the never-culled morph sphere, tank
// blocks over a guest-memory tank double, the data references, refused counts and clean-up.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "effect_console_data.h"
#include "effect_engine_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

using sgtest::arena;

using efftest::kTankPlugin;
using efftest::tank_seen;

// Fixture that runs each test against a warmed-up arena. Tests destroy what they create and then
// check that the live allocation count is no higher than the baseline taken in SetUp.
class EffGeometry : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    // One round of each kind first: free lists make their blocks as entries come and go.
    EffGeometryBlock* b[3];
    // All five blocks exist before any is destroyed, so the free lists have to serve several
    // entries at once, as they do when a test holds a block together with its clone.
    for (auto& x : b) x = GeometryBlockCreate(4, 2, 0x4A);
    EffMultipartBlock* m[2];
    for (auto& x : m) x = GeometryCreateMultiPart(2, 4, 2, 0x4A);
    for (auto& x : b) GeometryBlockDestroy(x);
    for (auto& x : m) mdlEffectDestroyMultipartGeometry(x);
    // Free lists give back a block once it empties, so the live count may only fall below this.
    baseline_ = arena().live;
  }
  // Copies the three indices into a std::array, which gtest can compare and print as a whole.
  static std::array<uint16_t, 3> tri(SgpGeometry* g, int t) {
    const SgpTriangle& x = sg_geometry_triangles(g)[t];
    return {x.vertIndex[0], x.vertIndex[1], x.vertIndex[2]};
  }
  // Compared with EXPECT_LE rather than EXPECT_EQ, because a free list block that was still held
  // in SetUp may be given back during a test.
  uint32_t baseline_ = 0;
};

// Two triangles per cell of a row of three: 12 entries.
constexpr int16_t kPattern[18] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 2, 5, 3, 3, 5, 6};

TEST_F(EffGeometry, AStripMeshRepeatsThePatternPerStrip) {
  // Two strips need three rows of vertices, 3 * 3 = 9. Each strip of a row of three has 2 * (3 -
  // 1) = 4 triangles, 8 in all, so only the first 12 pattern entries are used.
  EffGeometryBlock* b = mdlEffectCreateStripGeometry(2, kPattern, 3, 0x4A);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->drawFlags, kEffBlockMesh);
  EXPECT_EQ(b->formatFlags, 0x4Au);
  EXPECT_EQ(b->vertexCount, 9);
  EXPECT_EQ(b->triangleCount, 8);
  EXPECT_EQ(b->link, 0u);
  SgpGeometry* g = geometry_of(b->atomic);
  EXPECT_EQ(g->numVertices, 9);
  EXPECT_EQ(g->numTriangles, 8);
  for (int t = 0; t < 8; ++t) {
    // The second strip uses the same pattern moved on by one row: triangle 4 has j = 0 and base 3,
    // so 0, 3, 1 becomes 3, 6, 4.
    const int base = t < 4 ? 0 : 3, j = t % 4;
    EXPECT_EQ(tri(g, t), (std::array<uint16_t, 3>{uint16_t(kPattern[3 * j] + base), uint16_t(kPattern[3 * j + 1] + base),
                                                  uint16_t(kPattern[3 * j + 2] + base)}))
        << "triangle " << t;
    EXPECT_EQ(g->matList.count, 1);
  }
  const auto* morph = qz_guest_ptr<SgpMorphTarget>(g->morphTarget);
  EXPECT_EQ(qzpc_ee_bits(morph->boundingSphere.radius), kEffMeshRadiusBits);
  EXPECT_EQ(morph->boundingSphere.centre.x, 0.0f);
  EXPECT_EQ(qz_guest_ptr<SgpAtomic>(b->atomic)->frame, b->frame);

  // A clone has the triangles but its own material.
  EffGeometryBlock* c = GeometryCloneBlock(b);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->material, b->material);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(tri(geometry_of(c->atomic), t), tri(g, t));
  // The clone is destroyed while the original is still alive, then the original; each must give
  // back only what is its own.
  GeometryBlockDestroy(c);
  GeometryBlockDestroy(b);

  // The smallest row: three rows of one vertex remain, but 2 * (1 - 1) leaves no triangles, and
  // creation must still succeed.
  EffGeometryBlock* flat = mdlEffectCreateStripGeometry(2, kPattern, 1, 0x4A);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->triangleCount, 0) << "a row of one has no triangles";
  EXPECT_EQ(flat->vertexCount, 3);
  GeometryBlockDestroy(flat);
  EXPECT_LE(arena().live, baseline_) << "destroying gives back every block";
}

TEST_F(EffGeometry, AMultipartStripMeshPlacesEachPartAfterThePrevious) {
  // Each part has three strips of a row of 4: (3 + 1) * 4 = 16 vertices and 3 * 6 = 18 triangles.
  // The head holds these counts for one part, and the totals hold them for both, 32 and 36.
  EffMultipartBlock* m = mdlEffectCreateMultipartStripGeometry(2, 3, kPattern, 4, 0x4A);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->head.drawFlags, kEffBlockMesh);
  EXPECT_EQ(m->head.vertexCount, 16);
  EXPECT_EQ(m->head.triangleCount, 18);
  // Materials belong to the parts here, so the head's single material stays empty.
  EXPECT_EQ(m->head.material, 0u);
  EXPECT_EQ(m->partCount, 2);
  EXPECT_EQ(m->totalVertices, 32);
  EXPECT_EQ(m->totalTriangles, 36);
  EXPECT_EQ(m->unused[0], -1);
  // This address points into the block itself, so a plain byte copy of a block would still refer
  // to the original's materials.
  EXPECT_EQ(m->materials, qz_h2g(m) + 44);
  SgpGeometry* g = geometry_of(m->head.atomic);
  EXPECT_EQ(g->numTriangles, 36);
  // Each strip of a row of 4 takes six triangles; strips within a part step by 4.
  EXPECT_EQ(tri(g, 0), (std::array<uint16_t, 3>{0, 3, 1}));
  // Triangle 6 opens the second strip: 0, 3, 1 moved on by 4.
  EXPECT_EQ(tri(g, 6), (std::array<uint16_t, 3>{4, 7, 5}));
  EXPECT_EQ(tri(g, 18), (std::array<uint16_t, 3>{16, 19, 17})) << "part 2 starts 16 vertices on";
  const SgpTriangle* t = sg_geometry_triangles(g);
  EXPECT_NE(t[0].matIndex, t[18].matIndex) << "each part has its own material";
  // Triangle 17 is the last of part 1 and 18 the first of part 2, so these two checks pin the
  // material change to the part boundary.
  EXPECT_EQ(t[0].matIndex, t[17].matIndex);
  EffMultipartBlock* c = mdlEffectCloneMultipartGeometry(m);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(tri(geometry_of(c->head.atomic), 18), tri(g, 18));
  mdlEffectDestroyMultipartGeometry(c);
  mdlEffectDestroyMultipartGeometry(m);
  EXPECT_LE(arena().live, baseline_);
}

TEST_F(EffGeometry, ATankBlockSetsUpItsTankData) {
  // Two different constants show that the 16 bytes checked below come from the planted data and
  // are not fixed in the code.
  for (const auto& constant : {efftest::kTankConstantPlausible, efftest::kTankConstantOdd}) {
    efftest::plant_tank_constant(constant);
    // The two flag words differ only in bit 0x80000, so differences in the tank data between the
    // rounds come from that bit.
    for (uint32_t flags : {0x3u, 0x80003u}) {
      SCOPED_TRACE(flags);
      EffGeometryBlock* b = FUN_003234f0(300, flags);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(tank_seen().max, 300);
      EXPECT_EQ(tank_seen().flags, flags);
      EXPECT_EQ(tank_seen().platform, 2u);
      EXPECT_EQ(b->drawFlags, kEffBlockTank);
      EXPECT_EQ(b->vertexCount, 0);
      EXPECT_EQ(b->triangleCount, 300);
      EXPECT_EQ(b->material, 0u);
      // The tank data lies kTankPlugin bytes past the start of the atomic, and the offsets below
      // count from there.
      const GuestAddress data = b->atomic + kTankPlugin;
      EXPECT_EQ(qz_guest_read32(data + 180), 1u);
      EXPECT_EQ(qz_guest_read32(data + 4), 0u);
      const uint8_t byte66 = *qz_guest_ptr<uint8_t>(data + 66);
      const bool uv = flags & 0x80000;
      EXPECT_EQ(byte66, uv ? 0x99 : 0x91);
      // Checked both ways: with the bit set the planted constant must be there, and without it the
      // 16 bytes must not match.
      EXPECT_EQ(std::memcmp(qz_g2h(data + 224), constant.data(), 16) == 0, uv);
      GeometryBlockDestroy(b);
    }
  }
  // Two constants times two flag words make four blocks, each destroyed once.
  EXPECT_EQ(tank_seen().destroys, 4);
  EXPECT_LE(arena().live, baseline_);
}

TEST_F(EffGeometry, DataReferencesAreOffsetsUnlessOwned) {
  // The test needs the record's guest address, so it takes the 48 bytes just below the arena's
  // top. This relies on the allocation having been carved from the top at exactly that size.
  const GuestAddress rec = sgtest::arena_alloc(48, 0) ? arena().top - 48 : 0;
  ASSERT_NE(rec, 0u);
  uint8_t* r = qz_guest_ptr<uint8_t>(rec);
  std::memset(r, 0, 48);
  // Both references get the same offset, at 16 for A and at 32 for B, so the results differ only
  // through the ownership word.
  qz_guest_write32(rec + 16, 0x40);
  qz_guest_write32(rec + 32, 0x40);
  EXPECT_EQ(mdlEffectResolveRelPtrA(r), rec + 0x40);
  qz_guest_write32(rec + 24, 1);
  EXPECT_EQ(mdlEffectResolveRelPtrA(r), 0x40u) << "an owned block's reference is absolute";
  // B still resolves as an offset, so the word at 24 governs A alone.
  EXPECT_EQ(mdlEffectResolveRelPtrB(r), rec + 0x40);
  // A zero offset means no reference and gives 0, not the address of the record itself.
  qz_guest_write32(rec + 32, 0);
  EXPECT_EQ(mdlEffectResolveRelPtrB(r), 0u);
}

TEST_F(EffGeometry, CountsTheFieldsCannotHoldAreRefusedWithoutAWrite) {
  // Guard words just past everything the arena has carved.
  const GuestAddress guard = arena().top;
  for (int i = 0; i < 64; ++i) qz_guest_write32(guard + 4 * i, 0xA5A5A5A5);
  // Together with the guard words this catches a refusal that comes too late: the counter shows an
  // allocation, the guards a write past the arena's top.
  const uint32_t allocations = arena().allocations;
  EXPECT_EQ(GeometryBlockCreate(70000, 2, 0x4A), nullptr);
  EXPECT_EQ(GeometryBlockCreate(-1, 2, 0x4A), nullptr);
  EXPECT_EQ(GeometryBlockCreate(4, -1, 0x4A), nullptr);
  EXPECT_EQ(mdlEffectCreateStripGeometry(-1, kPattern, 3, 0x4A), nullptr);
  // 23333 strips need 23334 rows of 3 vertices, so the limit has to be tested on the product and
  // not on the arguments.
  EXPECT_EQ(mdlEffectCreateStripGeometry(23333, kPattern, 3, 0x4A), nullptr) << "70,002 vertices";
  EXPECT_EQ(GeometryCreateMultiPart(2, 35000, 2, 0x4A), nullptr) << "70,000 vertices in all";
  // Two groups of 35000 vertices make 70,000 here too, although each group alone would fit.
  EXPECT_EQ(FUN_003233a0(2, 1, 35000, kPattern, 0x4A), nullptr);
  EXPECT_EQ(FUN_003234f0(70000, 3), nullptr);
  // The exact boundary: 65535 is the largest value a 16-bit count can hold, and it is accepted for
  // both counts at once.
  EXPECT_FALSE(effGeometryCountsFit(65536, 0));
  EXPECT_TRUE(effGeometryCountsFit(65535, 65535));
  EXPECT_EQ(arena().allocations, allocations) << "nothing was allocated";
  EXPECT_EQ(tank_seen().creates, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(qz_guest_read32(guard + 4 * i), 0xA5A5A5A5u);
}

TEST_F(EffGeometry, AFailedAllocationLeavesNothingBehind) {
  // Moves the failure one allocation further on each round, so creation is cut short at successive
  // stages.
  for (int64_t fail_after = 0; fail_after < 8; ++fail_after) {
    arena().fail_after = fail_after;
    EffGeometryBlock* b = GeometryBlockCreate(4, 2, 0x4A);
    // Switches the failure off before the clean-up. Creation may have succeeded if it needed fewer
    // allocations than the limit, hence the null test below.
    arena().fail_after = -1;
    if (b) GeometryBlockDestroy(b);
    EXPECT_LE(arena().live, baseline_) << "failing after " << fail_after;
  }
  // A block without an atomic frees its frame, material and record.
  EffGeometryBlock* b = GeometryBlockCreate(4, 2, 0x4A);
  ASSERT_NE(b, nullptr);
  qzsg_func_003c02e0(qz_guest_ptr<SgpAtomic>(b->atomic));
  // The atomic was dealt with separately above, so the field is cleared to keep
  // GeometryBlockDestroy from handling it a second time.
  b->atomic = 0;
  GeometryBlockDestroy(b);
  EXPECT_LE(arena().live, baseline_);
}

TEST_F(EffGeometry, TexturesFromImagesAreHeldOnlyByTheMaterials) {
  EffGeometryBlock* b = GeometryBlockCreate(4, 2, 0x4A);
  ASSERT_NE(b, nullptr);
  // The 9s show which fields are written: without a texture, info[2] becomes 0 while info[0] keeps
  // its 9.
  uint32_t info[3] = {9, 9, 9};
  EXPECT_EQ(GeometryBlockGetTextureInfo(b, info), 0);
  EXPECT_EQ(info[2], 0u) << "no texture";
  EXPECT_EQ(info[0], 9u);
  GeometryBlockSetTextureFromHandle(b, 0x1234);
  const GuestAddress tex = qz_guest_ptr<SgpMaterial>(b->material)->texture;
  ASSERT_NE(tex, 0u);
  // A count of 2 would mean the reference from creating the texture was never dropped, and the
  // texture would outlive its materials.
  EXPECT_EQ(qz_guest_ptr<SgTexture>(tex)->refCount, 1) << "the material's reference only";
  EXPECT_EQ(GeometryBlockGetTextureInfo(b, info), 16);
  EXPECT_EQ(info[0], 32u);
  EXPECT_EQ(info[1], 16u);
  EXPECT_EQ(info[2], tex);
  EffGeometryBlock* c = GeometryCloneBlock(b);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(c->material)->texture, tex) << "the clone shares the texture";
  EXPECT_EQ(qz_guest_ptr<SgTexture>(tex)->refCount, 2);

  EffMultipartBlock* m = GeometryCreateMultiPart(3, 4, 2, 0x4A);
  ASSERT_NE(m, nullptr);
  mdlEffectUploadGeometryTexture(m, 0x1234);
  const GuestAddress mtex = qz_guest_ptr<SgpMaterial>(m->partMaterial[0])->texture;
  ASSERT_NE(mtex, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m->partMaterial[i])->texture, mtex);
  // One reference for each of the three part materials and none left over from the upload.
  EXPECT_EQ(qz_guest_ptr<SgTexture>(mtex)->refCount, 3);
  mdlEffectSetGeometryTexture(m, tex);
  // The block and its clone hold two references, and the three parts of m add three more.
  EXPECT_EQ(qz_guest_ptr<SgTexture>(tex)->refCount, 5);
  mdlEffectDestroyMultipartGeometry(m);
  GeometryBlockDestroy(c);
  GeometryBlockDestroy(b);
}

TEST_F(EffGeometry, PlacementMatricesReplaceTheFramesMatrix) {
  EffGeometryBlock* b = GeometryBlockCreate(4, 2, 0x4A);
  ASSERT_NE(b, nullptr);
  // Returns a copy of the matrix 16 bytes into the frame, so it has to be called again after each
  // placement.
  const auto frame_matrix = [&] { return *static_cast<const SgMatrix*>(qz_g2h(b->frame + 16)); };
  const float t[3] = {1, 2, 3};
  const float half_turn_z[4] = {0, 0, 2, 0};  // normalised first: 180 degrees about z
  GeometryBlockSetFrameMatrix(b, t, half_turn_z, 2.0f);
  SgMatrix m = frame_matrix();
  // A half turn about z negates x and y, and the scale of 2 then gives -2, -2 and 2. The
  // translation stays 1, 2, 3, so it is not scaled.
  EXPECT_EQ((std::array<float, 3>{m.right.x, m.right.y, m.right.z}), (std::array<float, 3>{-2, 0, 0}));
  EXPECT_EQ((std::array<float, 3>{m.up.x, m.up.y, m.up.z}), (std::array<float, 3>{0, -2, 0}));
  EXPECT_EQ((std::array<float, 3>{m.at.x, m.at.y, m.at.z}), (std::array<float, 3>{0, 0, 2}));
  EXPECT_EQ((std::array<float, 3>{m.pos.x, m.pos.y, m.pos.z}), (std::array<float, 3>{1, 2, 3}));

  // No rotation: the identity, marked so; scale first.
  FUN_00324470(1.0f, b, nullptr, nullptr);
  m = frame_matrix();
  EXPECT_EQ(m.right.x, 1.0f);
  // The previous placement left 1 here, so a 0 shows that the matrix is replaced and not combined
  // with the old one.
  EXPECT_EQ(m.pos.x, 0.0f);
  EXPECT_EQ(m.flags & 0x20003, 0x20003u);

  // A scale vector, then the rotation, then the translation.
  const float s[3] = {1, 2, 3};
  FUN_003238d0(b, t, half_turn_z, s);
  m = frame_matrix();
  // The per-axis scale 1, 2, 3 meets the same half turn, so only the x and y entries change sign.
  EXPECT_EQ((std::array<float, 3>{m.right.x, m.up.y, m.at.z}), (std::array<float, 3>{-1, -2, 3}));
  EXPECT_EQ(m.right.y, 0.0f);
  EXPECT_EQ((std::array<float, 3>{m.pos.x, m.pos.y, m.pos.z}), (std::array<float, 3>{1, 2, 3}));
  // With neither rotation nor translation only the scale is left, and the position from the call
  // before must be gone.
  FUN_003244c0(b, nullptr, nullptr, s);
  m = frame_matrix();
  EXPECT_EQ((std::array<float, 3>{m.right.x, m.up.y, m.at.z}), (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(m.pos.z, 0.0f);
  GeometryBlockDestroy(b);
}

TEST_F(EffGeometry, PatternedMeshesStepTheirBasePerGroup) {
  constexpr int16_t kQuad[6] = {0, 1, 2, 2, 1, 3};
  // Three groups of two triangles over four vertices each: 12 vertices and 6 triangles, with the
  // pattern moved on by 4 per group.
  EffGeometryBlock* b = FUN_003233a0(3, 2, 4, kQuad, 0x4A);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->vertexCount, 12);
  EXPECT_EQ(b->triangleCount, 6);
  SgpGeometry* g = geometry_of(b->atomic);
  EXPECT_EQ(tri(g, 2), (std::array<uint16_t, 3>{4, 5, 6}));
  // The second triangle of the third group: 2, 1, 3 plus a base of 2 * 4 = 8.
  EXPECT_EQ(tri(g, 5), (std::array<uint16_t, 3>{10, 9, 11}));
  GeometryBlockDestroy(b);

  // Two parts of two cells: the base runs on across parts; each part its material.
  EffMultipartBlock* m = FUN_00323e10(2, 2, 2, 4, kQuad, 0x4A);
  ASSERT_NE(m, nullptr);
  // The head counts one part: two cells of 4 vertices and 2 triangles each.
  EXPECT_EQ(m->head.vertexCount, 8);
  EXPECT_EQ(m->head.triangleCount, 4);
  g = geometry_of(m->head.atomic);
  EXPECT_EQ(tri(g, 4), (std::array<uint16_t, 3>{8, 9, 10})) << "part 2, cell 1";
  // The last triangle lies in the fourth cell overall, so its base is 3 * 4 = 12, and 2, 1, 3
  // becomes 14, 13, 15.
  EXPECT_EQ(tri(g, 7), (std::array<uint16_t, 3>{14, 13, 15}));
  const SgpTriangle* t = sg_geometry_triangles(g);
  EXPECT_EQ(t[0].matIndex, t[3].matIndex);
  // Triangle 4 is the first of part 2, so the material changes here while the vertex base simply
  // runs on.
  EXPECT_NE(t[3].matIndex, t[4].matIndex);
  mdlEffectDestroyMultipartGeometry(m);
  EXPECT_LE(arena().live, baseline_);
}

}  // namespace
