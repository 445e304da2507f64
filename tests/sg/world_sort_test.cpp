// Sorting a geometry's vertices by material: every material's triangles on one run of vertices,
// vertices shared by two materials copied into both runs, plug-in data copied through the
// plug-ins' own copy callbacks, and triangles without a material refused.
#include <vector>

#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_world.h"
#include "sg_geometry_fixture.h"

namespace {

using namespace sgtest;

// Stands in as both constructor and destructor below. Because a new geometry's word starts at 0, a
// nonzero value in the sorted geometry has to come from a copy, not from creation.
void* zero_data(void* object, int32_t offset, int32_t) {
  qz_guest_write32(qz_h2g(object) + uint32_t(offset), 0);
  return object;
}
// A plug-in that owns what its word names: a copy gets an owner of its own (marked + 100).
void* copy_data(void* destination, void* source, int32_t offset, int32_t) {
  // The added 100 tells this callback apart from a raw copy of the record: a source word of 7
  // arrives as 107, where a plain byte copy would leave 7.
  qz_guest_write32(qz_h2g(destination) + uint32_t(offset), qz_guest_read32(qz_h2g(source) + uint32_t(offset)) + 100);
  return destination;
}

// Global because the callback is a plain function with no user-data argument. Entry k is the old
// index of new vertex k; the entries are copied so that they can be checked after the sort
// returns.
std::vector<uint16_t> g_remap;
void record_remap(SgpGeometry*, SgpGeometry*, const uint16_t* remap, int32_t count) {
  g_remap.assign(remap, remap + count);
}

class Sorting : public GeometryFixture {};

TEST_F(Sorting, EachMaterialGetsItsOwnRunOfVertices) {
  // Registered before the geometry is created, so that the record has room for the word which the
  // test later writes at this offset.
  const int32_t offset = qzsg__sgPluginRegistryAddPlugin(sg_geometry_registry(), 4, 0x7701, fn(&zero_data, "ppii"),
                                                          fn(&zero_data, "ppii"), fn(&copy_data, "pppii"));
  ASSERT_GE(offset, 0);
  SgpGeometry* src = qzsg_SgpGeometryCreate(4, 2, kSgGeometryNormals | kSgGeometryTextured);
  ASSERT_NE(src, nullptr);
  SgpMaterial* m0 = make_material();
  SgpMaterial* m1 = make_material();
  qzsg__sgpMaterialListAppendMaterial(&src->matList, m0);
  qzsg__sgpMaterialListAppendMaterial(&src->matList, m1);
  drop_material(m0);
  drop_material(m1);
  SgpTriangle* t = sg_geometry_triangles(src);
  // Material 1 comes first on purpose, so triangle order and material order disagree, and vertices
  // 1 and 2 are used by both materials.
  t[0] = {{0, 1, 2}, 1};
  t[1] = {{1, 2, 3}, 0};
  SgpMorphTarget* mt = sg_geometry_morph_target(src, 0);
  // Each vertex's values encode its index, so a copied vertex can be traced to its source: vertex
  // 2 has position (2, 12, 22) and u = 1.0.
  for (uint32_t v = 0; v < 4; ++v) {
    const float p[3] = {float(v), 10.0f + v, 20.0f + v};
    std::memcpy(qz_g2h(mt->verts + 12 * v), p, 12);
    std::memcpy(qz_g2h(mt->normals + 12 * v), p, 12);
    const float uv[2] = {0.5f * v, 1.0f};
    std::memcpy(qz_g2h(src->texCoords[0] + 8 * v), uv, 8);
  }
  qz_guest_write32(qz_h2g(src) + uint32_t(offset), 7);
  // Neither possible answer, so the 0 expected below must have been written by the call.
  int32_t sorted = -1;
  ASSERT_EQ(qzsg_SgpGeometryIsCorrectlySorted(src, &sorted), src);
  EXPECT_EQ(sorted, 0);  // needs 3 + 3 vertices, has 4
  SgpGeometry* g = qzsg_SgpGeometrySortByMaterial(src, record_remap);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numVertices, 6);
  // Material 0's run comes first and takes old vertices 1, 2, 3 as new 0 to 2; material 1's run
  // takes 0, 1, 2 as new 3 to 5. Old vertices 1 and 2 therefore appear twice.
  EXPECT_EQ(g_remap, (std::vector<uint16_t>{1, 2, 3, 0, 1, 2}));
  const SgpTriangle* n = sg_geometry_triangles(g);
  // Triangles keep their places and only their indices change: the first still has material 1, and
  // its old 0, 1, 2 become 3, 4, 5.
  EXPECT_EQ((std::vector<int>{n[0].vertIndex[0], n[0].vertIndex[1], n[0].vertIndex[2], n[0].matIndex}),
            (std::vector<int>{3, 4, 5, 1}));
  EXPECT_EQ((std::vector<int>{n[1].vertIndex[0], n[1].vertIndex[1], n[1].vertIndex[2], n[1].matIndex}),
            (std::vector<int>{0, 1, 2, 0}));
  // New vertex 3 came from old vertex 0, so it must hold y = 10 and u = 0. Exact comparison works
  // because these floats have no rounding.
  for (uint32_t k = 0; k < 6; ++k) {
    float p[3], uv[2];
    std::memcpy(p, qz_g2h(sg_geometry_morph_target(g, 0)->verts + 12 * k), 12);
    std::memcpy(uv, qz_g2h(g->texCoords[0] + 8 * k), 8);
    EXPECT_EQ(p[1], 10.0f + g_remap[k]) << k;
    EXPECT_EQ(uv[0], 0.5f * g_remap[k]) << k;
  }
  EXPECT_EQ(qz_guest_read32(qz_h2g(g) + uint32_t(offset)), 107u);  // through the copy callback
  EXPECT_NE(g->mesh, 0u);                                           // unlocked
  // Now 3 + 3 vertices are needed and 6 are there.
  ASSERT_EQ(qzsg_SgpGeometryIsCorrectlySorted(g, &sorted), g);
  EXPECT_EQ(sorted, 1);
  EXPECT_EQ(g->matList.count, 2);
  qzsg_SgpGeometryDestroy(g);
  // A triangle without a material is refused by both.
  t[1].matIndex = kSgNoMaterial;
  // A marker value: a refused check must leave the caller's result untouched.
  sorted = 5;
  EXPECT_EQ(qzsg_SgpGeometrySortByMaterial(src, nullptr), nullptr);
  EXPECT_EQ(qzsg_SgpGeometryIsCorrectlySorted(src, &sorted), nullptr);
  EXPECT_EQ(sorted, 5);
  qzsg_SgpGeometryDestroy(src);
  // Also shows that the refused calls left no block allocated.
  EXPECT_EQ(arena().live, baseline_live_);
}

// The world-object extensions register on every class they extend and keep their offsets.
TEST(WorldAttach, ExtensionsRegisterOnEveryClassAndKeepTheirOffsets) {
  ASSERT_EQ(qz_guest_init(), 0);
  open_engine_base(false);
  ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
  struct Reg {
    GuestAddress at;
    uint32_t size;
  };
  // Every registry starts with no plug-ins and its size set to the bare record, so the first
  // extension added lands directly behind that record. This must come before the extensions
  // register.
  for (const Reg& r : {Reg{kSgEngineRegistry, 0x200}, Reg{kSgCameraRegistry, sizeof(SgCamera)},
                       Reg{kSgAtomicRegistry, sizeof(SgpAtomic)}, Reg{kSgClumpRegistry, sizeof(SgpClump)},
                       Reg{kSgLightRegistry, sizeof(SgpLight)}, Reg{kSgGeometryRegistry, kSgGeometryRecordSize},
                       Reg{kSgWorldRegistry, sizeof(SgpWorld)}, Reg{kSgWorldSectorRegistry, sizeof(SgpWorldSector)},
                       Reg{kSgMaterialRegistry, kSgMaterialRecordSize}})
    *qz_guest_ptr<SgPluginRegistry>(r.at) = SgPluginRegistry{r.size, r.size, 0, 0, 0, 0};
  ASSERT_EQ(qzsg__sgpWorldObjRegisterExtensions(), 1);
  EXPECT_EQ(qz_guest_read32(kSgWorldCameraExtWord), sizeof(SgCamera));
  EXPECT_EQ(qz_guest_read32(kSgWorldAtomicExtWord), sizeof(SgpAtomic));
  EXPECT_EQ(qz_guest_read32(kSgWorldClumpExtWord), sizeof(SgpClump));
  EXPECT_EQ(qz_guest_read32(kSgWorldLightExtWord), sizeof(SgpLight));
  // The exact sum shows that the record grew by this one extension and nothing else.
  EXPECT_EQ(qz_guest_ptr<SgPluginRegistry>(kSgAtomicRegistry)->sizeOfStruct, sizeof(SgpAtomic) + sizeof(WorldAtomicExt));
  // From here on only registration is checked, through a non-negative offset; the exact positions
  // are left open.
  EXPECT_GE(qzsg_SgpWorldGetPluginOffset(kSgpRightsPluginId), 0);
  EXPECT_GE(qzsg_SgpWorldSectorGetPluginOffset(kSgpMeshStreamPluginId), 0);
  EXPECT_GE(qzsg_SgpWorldSectorGetPluginOffset(kSgpNativeStreamPluginId), 0);
  EXPECT_GE(qzsg_SgpGeometryGetPluginOffset(kSgpMeshStreamPluginId), 0);
  EXPECT_GE(qzsg_SgpMaterialGetPluginOffset(kSgpRightsPluginId), 0);
  EXPECT_GE(qzsg_SgEngineGetPluginOffset(kSgpWorldObjPluginId), 0);
  qzsg__sgPluginRegistryClose();
  qzsg__sgErrorClose(qz_g2h(kSgEngineGlobals), kErrorOffset, 8);
  qzsg__sgMemoryClose();
}

}  // namespace
