// Worlds: a world stream built by the test builder (plane sectors several levels deep on left
// and right spines) read, checked, written back and read again; the hostile-stream family
// refused without a leak; created worlds, locking, unlocking, instancing and rendering through
// stand-in pipelines; the camera's visible-sector array and the atomics drawn from it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "host_memory_near_guest.h"
#include "world_builder.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_resources.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_world.h"
#include "sg_objects_fixture.h"
#include "sg_world_standins.h"

namespace {

using namespace sgtest;
using namespace worldbuild;

constexpr int32_t kPipesOffset = 0x320, kWorldOffset = 0x350, kWorldObjOffset = 0x360, kMeshOffset = 0x370;

// ---- Stand-ins for materials, the mesh optimiser, pipelines and atomics ----

struct StandIns {
  int lists_freed = 0;
  int optimised = 0;
  int textures_set = 0;
  bool fail_optimise = false;
  bool fail_pipeline = false;
  std::vector<GuestAddress> executed;  // sectors a pipeline ran on
  std::vector<GuestAddress> drawn;     // atomics drawn
};
StandIns& standins() {
  static StandIns s;
  return s;
}

uint32_t list_size(GuestAddress list) { return 12 + 4 + 4 * uint32_t(qz_guest_ptr<SgpMaterialList>(list)->count); }
bool list_write(GuestAddress list, SgStream* s) {
  const auto* l = qz_guest_ptr<SgpMaterialList>(list);
  ChunkBuilder b;
  b.header(8, list_size(list)).header(1, 4 + 4 * uint32_t(l->count)).u32(uint32_t(l->count));
  for (int32_t i = 0; i < l->count; ++i) b.u32(qz_guest_read32(qz_guest_read32(l->materials + 4 * i)));
  const std::vector<uint8_t> bytes = b.build();
  return qzsg_SgStreamWrite(s, bytes.data(), uint32_t(bytes.size())) != nullptr;
}
void set_texture(GuestAddress, GuestAddress) { ++standins().textures_set; }
GuestAddress optimise(GuestAddress bm, uint32_t) {
  const GuestAddress h = standin_optimise(bm, standins().fail_optimise);
  if (h) ++standins().optimised;
  return h;
}
bool execute(GuestAddress, void* object, int32_t) {
  standins().executed.push_back(qz_h2g(object));
  return !standins().fail_pipeline;
}
GuestAddress lookup(uint32_t id) { return id == 0x1003 ? 0x5000 : 0; }

// Test atomics: the atomic fields the world module uses, then its world extension; the world
// bounding sphere is the stand-in's, read from the record; drawing records the atomic.
struct TestAtomic {
  SgpAtomic a;
  WorldAtomicExt ext;
};
struct TestClump {
  uint8_t type, subType, flags, privateFlags;
  GuestAddress frame;
  GuestAddress atomics[2], lights[2], cameras[2], worldLink[2];
  GuestAddress callback;
  WorldClumpExt ext;
};
static_assert(offsetof(TestClump, worldLink) == kSgpClumpWorldLinkField &&
              offsetof(TestClump, callback) == kSgpClumpCallBackField);
bool atomic_sphere(GuestAddress a, SgSphere* out) {
  *out = qz_guest_ptr<TestAtomic>(a)->a.worldBoundingSphere;
  return true;
}
void* record_draw(void* a) {
  standins().drawn.push_back(qz_h2g(a));
  return a;
}
void* keep_atomic(void* a) { return a; }
void pipeline_owner(GuestAddress p, uint32_t* id, uint32_t* data) {
  *id = qz_guest_read32(p);
  *data = qz_guest_read32(p + 4);
}
SgCamera* keep(SgCamera* c) { return c; }

// The test tree: x at 0 splits {y at 0: A | B} from {x at 50: C | {z at 0: D | E}}.
Sector test_tree() {
  return plane(0, 0, plane(4, 0, leaf(3, {{0, 1, 2, 0}}), leaf(2), 1, -1),
               plane(0, 50, leaf(1), plane(8, 0, leaf(4, {{0, 1, 2, 1}, {1, 2, 3, 2}}), leaf(0), 2, -2), 55, 45),
               5, -5);
}

class Worlds : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    saved_ = sg_world_services();
    standins() = StandIns{};
    SgWorldServices& s = sg_world_services();
    s.materialListInit = standin_list_init;
    s.materialListDeinit = standin_list_deinit;
    s.materialListRead = standin_list_read;
    s.materialListWrite = list_write;
    s.materialListSize = list_size;
    s.materialSetTexture = set_texture;
    s.meshOptimise = optimise;
    s.pipelineExecute = execute;
    s.pipelineLookup = lookup;
    s.atomicWorldSphere = atomic_sphere;
    s.pipelineOwner = pipeline_owner;
    *sg_world_registry() = SgPluginRegistry{sizeof(SgpWorld), sizeof(SgpWorld), 0, 0, 0, 0};
    *sg_world_sector_registry() = SgPluginRegistry{sizeof(SgpWorldSector), sizeof(SgpWorldSector), 0, 0, 0, 0};
    const int32_t ext = qzsg_SgCameraRegisterPlugin(sizeof(WorldCameraExt), kSgpWorldObjPluginId,
                                                     fn(&qzsg_WorldInitCameraExt, "ppii"),
                                                     fn(&WorldDeInitCameraExt, "ppii"),
                                                     fn(&qzsg_WorldCopyCameraExt, "pppii"));
    ASSERT_GE(ext, 0);
    qz_guest_write32(kSgWorldCameraExtWord, uint32_t(ext));
    qz_guest_write32(kSgWorldAtomicExtWord, offsetof(TestAtomic, ext));
    qz_guest_write32(kSgWorldClumpExtWord, offsetof(TestClump, ext));
    const int32_t light = qzsg_SgpLightRegisterPlugin(sizeof(WorldLightExt), kSgpWorldObjPluginId,
                                                       fn(&qzsg_WorldInitLightExt, "ppii"),
                                                       fn(&WorldDeInitLightExt, "ppii"),
                                                       fn(&qzsg_WorldCopyLightExt, "pppii"));
    ASSERT_GE(light, 0);
    qz_guest_write32(kSgWorldLightExtWord, uint32_t(light));
    attach_more();
    open_modules();
    qz_guest_write32(kSgRenderPipelineOffsetWord, kPipesOffset);
    ASSERT_NE(qzsg__sgpMeshOpen(globals(), kMeshOffset, 48), nullptr);
    qzsg_SgpTieSetFreeListCreateParams(16, 1);
    qzsg_SgpLightTieSetFreeListCreateParams(16, 1);
    ASSERT_NE(WorldObjectOpen(globals(), kWorldObjOffset, 12), nullptr);
    ASSERT_NE(WorldOpen(globals(), kWorldOffset, 12), nullptr);
    // Hold the first blocks of the build-mesh, world-list and stream free lists, so that a leak shows in
    // the count of live blocks.
    keep_block_ = qzsg__sgpBuildMeshCreate(1);
    qzsg__sgpWorldRegisterWorld(&dummy_, 0);
    held_stream_ = read_stream({0});
    baseline_ = arena().live;
  }
  void TearDown() override {
    qzsg__sgpBuildMeshDestroy(keep_block_);
    qzsg__sgpWorldUnregisterWorld(&dummy_);
    qzsg_SgStreamClose(held_stream_, nullptr);
    WorldClose(globals(), kWorldOffset, 12);
    WorldObjectClose(globals(), kWorldObjOffset, 12);
    qzsg__sgpMeshClose(globals(), kMeshOffset, 48);
    sg_world_services() = saved_;
    Objects::TearDown();
  }
  // Reads a world from a copy of the bytes, which is given back afterwards.
  SgpWorld* read(const std::vector<uint8_t>& body) {
    void* bytes = arena_alloc(uint32_t(body.size()) + 1, 0);
    if (!body.empty()) std::memcpy(bytes, body.data(), body.size());
    const SgMemory m{qz_h2g(bytes), uint32_t(body.size())};
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
    SgpWorld* w = qzsg_SgpWorldStreamRead(s);
    qzsg_SgStreamClose(s, nullptr);
    arena_free(bytes);
    return w;
  }
  static std::vector<GuestAddress> sectors(SgpWorld* w) {
    std::vector<GuestAddress> out;
    qzsg_SgpWorldForAllWorldSectors(
        w, [](SgpWorldSector* s, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(s)); return s; },
        &out);
    return out;
  }
  static SgpWorldSector* S(GuestAddress a) { return sg_world_sector_at(a); }
  // Further plug-ins a suite registers before the modules open.
  virtual void attach_more() {}
  SgWorldServices saved_{};
  SgpBuildMesh* keep_block_ = nullptr;
  SgStream* held_stream_ = nullptr;
  SgpWorld& dummy_ = *qz_guest_ptr<SgpWorld>(0x95C000);
  uint32_t baseline_ = 0;
};

// ---- The stream ----

TEST_F(Worlds, StreamReadBuildsTheTreeInOneBlock) {
  WorldShape shape;
  shape.root = test_tree();
  shape.format = kOverlap | kSgpWorldNormals | kSgpWorldPrelit | kSgpWorldTextured2;
  shape.textures = {0, 0x1234, 0};
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->type, 7);
  EXPECT_EQ(w->privateFlags, kSgpWorldSingleBlock);
  EXPECT_EQ(w->numTexCoordSets, 2);
  EXPECT_EQ(w->renderOrder, 2);
  EXPECT_EQ(w->worldFlags, shape.format);
  EXPECT_FLOAT_EQ(w->origin.x, 1.0f);
  EXPECT_EQ(w->numMaterials, 3);
  EXPECT_EQ(standins().textures_set, 1);  // only the textured material
  const std::vector<GuestAddress> ws = sectors(w);
  ASSERT_EQ(ws.size(), 5u);
  // Sector boxes cut by the planes (left and right values overlap by their margins).
  struct Box {
    float lo[3], hi[3];
  };
  const Box expect[5] = {{{-100, -100, -100}, {5, 1, 100}},  {{-100, -1, -100}, {5, 100, 100}},
                         {{-5, -100, -100}, {55, 100, 100}}, {{45, -100, -100}, {100, 100, 2}},
                         {{45, -100, -2}, {100, 100, 100}}};
  for (int i = 0; i < 5; ++i) {
    const SgBBox& b = S(ws[i])->boundingBox;
    EXPECT_EQ((std::vector<float>{b.lower.x, b.lower.y, b.lower.z, b.upper.x, b.upper.y, b.upper.z}),
              (std::vector<float>{expect[i].lo[0], expect[i].lo[1], expect[i].lo[2], expect[i].hi[0],
                                  expect[i].hi[1], expect[i].hi[2]}))
        << "sector " << i;
    EXPECT_EQ(qzsg_SgpWorldSectorGetWorld(S(ws[i])), w);
    EXPECT_NE(S(ws[i])->mesh, 0u);
  }
  const SgpWorldSector* d = S(ws[3]);
  EXPECT_EQ(d->numVertices, 4);
  EXPECT_EQ(d->numTriangles, 2);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(d->mesh)->totalIndicesInMesh, 6u);
  EXPECT_EQ(S(ws[4])->mesh, kSgEmptyMeshHeader);
  EXPECT_EQ(qz_guest_read32(d->normals + 4), 0x00FF0001u);
  EXPECT_EQ(qz_guest_read32(d->preLit + 12), 0x11223303u);
  float uv[2];
  std::memcpy(uv, qz_g2h(d->texCoords[1] + 8 * 3), 8);
  EXPECT_EQ(uv[0], 1.0f);
  EXPECT_EQ(uv[1], 3.0f);
  EXPECT_EQ(d->texCoords[2], 0u);
  const auto* tri = qz_guest_ptr<SgpWorldTriangle>(d->triangles + 8);
  EXPECT_EQ((std::vector<int>{tri->vertex[0], tri->vertex[1], tri->vertex[2], tri->material}),
            (std::vector<int>{1, 2, 3, 2}));
  // Addresses inside the block belong to the world, one past its end does not.
  EXPECT_EQ(qzsg_SgpWorldSectorGetWorld(qz_g2h(qz_h2g(w) + 8)), w);
  const uint32_t size = arena_header(w)[0];
  EXPECT_EQ(qzsg_SgpWorldSectorGetWorld(qz_g2h(qz_h2g(w) + size)), nullptr);
  SgBBox all;
  qzsg__sgpWorldFindBBox(w, &all);
  EXPECT_EQ(all.lower.x, -1.0f);
  EXPECT_EQ(all.upper.z, 3.0f);
  EXPECT_EQ(qzsg_SgpWorldDestroy(w), 1);
  EXPECT_EQ(arena().live, baseline_);
  EXPECT_EQ(arena().bad_frees, 0u);
  EXPECT_EQ(qzsg_SgpWorldSectorGetWorld(S(ws[0])), nullptr);
}

// The game's entry points: the file worker's world read and the field's world release.
TEST_F(Worlds, TheGameEntriesReadAndReleaseWorlds) {
  auto read_entry = qz_fn_call_target<void*(void*)>(0x490050, qz_fn_sig_parse("pp"));
  auto destroy_entry = qz_fn_call_target<int32_t(GuestAddress)>(0x49A290, qz_fn_sig_parse("ii"));
  auto through = [&](const std::vector<uint8_t>& body) {
    void* bytes = arena_alloc(uint32_t(body.size()) + 1, 0);
    std::memcpy(bytes, body.data(), body.size());
    const SgMemory m{qz_h2g(bytes), uint32_t(body.size())};
    void* s = qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m);
    void* w = read_entry(s);
    qzsg_SgStreamClose(s, nullptr);
    arena_free(bytes);
    return static_cast<SgpWorld*>(w);
  };
  WorldShape shape;
  shape.root = test_tree();
  // A world struct stamped with a version outside 0x35000..0x37002: 0, with the bad-version error.
  for (uint32_t version : {0x34FFFu, 0x37003u}) {
    std::vector<uint8_t> body = world_body(shape);
    const uint32_t stamp = ChunkBuilder::stamp(version, 0x37);
    std::memcpy(body.data() + 8, &stamp, 4);
    take_error();
    EXPECT_EQ(through(body), nullptr) << std::hex << version;
    EXPECT_TRUE(error_is(take_error(), 0, uint32_t(kSgErrBadVersion))) << std::hex << version;
    EXPECT_EQ(arena().live, baseline_);
  }
  // A stream-read world is one block: destroying it frees that block and no sector on its own.
  SgpWorld* w = through(world_body(shape));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->privateFlags, kSgpWorldSingleBlock);
  EXPECT_EQ(sectors(w).size(), 5u);
  EXPECT_EQ(destroy_entry(qz_h2g(w)), 1);
  EXPECT_EQ(arena().live, baseline_);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Worlds, StreamDetailsFollowTheFormat) {
  struct Case {
    uint32_t format;
    int sets;
  } cases[] = {{0x00030084, 3}, {0x00000084, 2}, {0x00000004, 1}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(sg_world_tex_coord_sets(c.format), c.sets) << std::hex << c.format;
  // Without the overlap bit every plane sector's left and right values are its plane value.
  WorldShape shape;
  shape.root = test_tree();
  shape.format = 0;
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  const SgpPlaneSector* root = sg_plane_sector_at(w->rootSector);
  EXPECT_EQ(root->leftValue, 0.0f);
  EXPECT_EQ(root->rightValue, 0.0f);
  EXPECT_EQ(sg_plane_sector_at(root->right)->leftValue, 50.0f);
  qzsg_SgpWorldDestroy(w);
  // A native world's sectors carry no arrays: unlock gives them the empty header.
  shape.format = kNative;
  w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  for (GuestAddress a : sectors(w)) {
    EXPECT_EQ(S(a)->triangles, 0u);
    EXPECT_EQ(S(a)->mesh, kSgEmptyMeshHeader);
  }
  qzsg_SgpWorldDestroy(w);
  shape.format = 0;
  // A root world sector reads with no plane sectors and takes the world's box.
  shape.root = leaf(3, {{0, 1, 2, 0}});
  shape.structExtra = 8;  // a longer world struct is read up to its record and the rest skipped
  w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(S(w->rootSector)->boundingBox.upper.x, 100.0f);
  qzsg_SgpWorldDestroy(w);
  EXPECT_EQ(arena().live, baseline_);
}

TEST_F(Worlds, OldSectorStructsStoreTheMaterialFirst) {
  for (uint32_t version : {0x36001u, 0x36002u}) {
    WorldShape shape;
    Sector s = leaf(13, {{2, 10, 11, 12}});
    s.version = ChunkBuilder::stamp(version, 0);
    s.base = 0;
    shape.root = s;
    shape.textures.assign(13, 0);
    SgpWorld* w = read(world_body(shape));
    ASSERT_NE(w, nullptr) << std::hex << version;
    const auto* tri = qz_guest_ptr<SgpWorldTriangle>(S(w->rootSector)->triangles);
    const std::vector<int> got{tri->vertex[0], tri->vertex[1], tri->vertex[2], tri->material};
    EXPECT_EQ(got, version == 0x36001 ? (std::vector<int>{10, 11, 12, 2}) : (std::vector<int>{2, 10, 11, 12}));
    qzsg_SgpWorldDestroy(w);
  }
}

TEST_F(Worlds, WrittenWorldsReadBackTheSame) {
  WorldShape shape;
  shape.root = test_tree();
  shape.format = kSgpWorldNormals | kSgpWorldTextured;  // written with the overlap bit added
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  SgStream* out = writer();
  ASSERT_EQ(qzsg_SgpWorldStreamWrite(w, out), w);
  const std::vector<uint8_t> bytes = taken_bytes(out);
  ASSERT_EQ(bytes.size(), 12 + qzsg_SgpWorldStreamGetSize(w));
  EXPECT_EQ(u32_at(bytes, 0), kSgChunkWorld);
  EXPECT_EQ(u32_at(bytes, 12 + 12 + 36), shape.format | 0x00010000u | kOverlap);
  SgpWorld* back = read(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()));
  ASSERT_NE(back, nullptr);
  const std::vector<GuestAddress> a = sectors(w), b = sectors(back);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const SgpWorldSector *x = S(a[i]), *y = S(b[i]);
    EXPECT_EQ(std::memcmp(&x->boundingBox, &y->boundingBox, 48), 0) << i;
    ASSERT_EQ(x->numVertices, y->numVertices);
    ASSERT_EQ(x->numTriangles, y->numTriangles);
    if (x->numVertices) {
      EXPECT_EQ(std::memcmp(qz_g2h(x->vertices), qz_g2h(y->vertices), 12u * x->numVertices), 0);
      EXPECT_EQ(std::memcmp(qz_g2h(x->normals), qz_g2h(y->normals), 4u * x->numVertices), 0);
      EXPECT_EQ(std::memcmp(qz_g2h(x->texCoords[0]), qz_g2h(y->texCoords[0]), 8u * x->numVertices), 0);
    }
    if (x->numTriangles) {
      EXPECT_EQ(std::memcmp(qz_g2h(x->triangles), qz_g2h(y->triangles), 8u * x->numTriangles), 0);
    }
  }
  qzsg_SgpWorldDestroy(back);
  qzsg_SgpWorldDestroy(w);
  EXPECT_EQ(arena().live, baseline_);
}

// Streams that would overflow a record, the block or the walks are refused with the engine's
// read error, and nothing stays allocated.
TEST_F(Worlds, HostileStreamsAreRefused) {
  struct Case {
    std::string name;
    WorldShape shape;
    int32_t code;
  };
  std::vector<Case> cases;
  auto add = [&](const std::string& name, auto change, int32_t code = kSgErrRead) {
    WorldShape s;
    s.root = test_tree();
    change(s);
    cases.push_back({name, s, code});
  };
  add("plane type past the vector", [](WorldShape& s) { s.root.children[1].type = 12; });
  add("plane type not a component", [](WorldShape& s) { s.root.type = 2; });
  add("tree deeper than the walk stacks", [&](WorldShape& s) { s.root = spine(64); });
  add("nine coordinate sets", [](WorldShape& s) { s.format = 0x00090000; });
  add("material index past the list", [](WorldShape& s) { s.root.children[0].children[0].tris[0][3] = 3; });
  add("material window past the list", [](WorldShape& s) { s.root.children[0].children[0].base = 3; });
  add("vertex past the sector", [](WorldShape& s) { s.root.children[0].children[0].tris[0][2] = 3; });
  add("totals smaller than the sectors", [](WorldShape& s) { s.totalsDelta = -1; });
  add("negative totals", [](WorldShape& s) { s.totalsDelta = -1000; });
  add("collision sectors", [](WorldShape& s) { s.colSector = 1; }, kSgErrBadVersion);
  add("material list of a newer version", [](WorldShape& s) { s.listStamp = ChunkBuilder::stamp(0x37003, 0); },
      kSgErrBadVersion);
  for (const Case& c : cases) {
    take_error();
    EXPECT_EQ(read(world_body(c.shape)), nullptr) << c.name;
    // (Core codes are recorded without their plug-in id.)
    EXPECT_EQ(take_error().code, c.code) << c.name;
    EXPECT_EQ(arena().live, baseline_) << c.name;
    EXPECT_EQ(arena().bad_frees, 0u) << c.name;
  }
  // A tree 63 plane sectors deep is still read.
  WorldShape ok;
  ok.root = spine(63);
  SgpWorld* w = read(world_body(ok));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(sectors(w).size(), 64u);
  qzsg_SgpWorldDestroy(w);
  // Truncated streams at every length fail cleanly.
  WorldShape shape;
  shape.root = test_tree();
  const std::vector<uint8_t> body = world_body(shape);
  for (size_t n = 0; n < body.size(); n += 7) {
    SgpWorld* t = read(std::vector<uint8_t>(body.begin(), body.begin() + long(n)));
    if (t) qzsg_SgpWorldDestroy(t);
    ASSERT_EQ(arena().live, baseline_) << n;
  }
}

TEST_F(Worlds, ChunkInfoReadersReadTheStructs) {
  WorldShape shape;
  shape.root = test_tree();
  const std::vector<uint8_t> body = world_body(shape);
  SgStream* s = read_stream(body);
  SgpWorldChunkInfo info;
  int32_t size = 0;
  ASSERT_NE(qzsg__sgpWorldChunkInfoRead(s, &info, &size), nullptr);
  EXPECT_EQ(size, 12 + 64);
  EXPECT_EQ(info.numPlaneSectors, 4);
  EXPECT_EQ(info.numWorldSectors, 5);
  EXPECT_EQ(info.numTriangles, 3);
  qzsg_SgStreamClose(s, nullptr);
}

// ---- Created worlds, locking and instancing ----

TEST_F(Worlds, CreatedWorldsHaveOneEmptySectorAndFreeEverything) {
  const SgBBox box{{150, 150, 150}, {-150, -150, -150}};
  SgpWorld* w = qzsg_SgpWorldCreate(&box);
  ASSERT_NE(w, nullptr);
  const std::vector<GuestAddress> ws = sectors(w);
  ASSERT_EQ(ws.size(), 1u);
  EXPECT_EQ(S(ws[0])->mesh, kSgEmptyMeshHeader);
  EXPECT_EQ(S(ws[0])->boundingBox.lower.y, -150.0f);
  EXPECT_EQ(qzsg_SgpWorldSectorGetWorld(S(ws[0])), w);
  EXPECT_EQ(qzsg_SgpWorldLock(w), w);
  EXPECT_EQ(S(ws[0])->mesh, 0u);
  EXPECT_EQ(qzsg_SgpWorldUnlock(w), w);
  EXPECT_EQ(qzsg_SgpWorldUnlock(w), w);  // nothing to rebuild
  EXPECT_EQ(standins().optimised, 2);
  EXPECT_EQ(qzsg_SgpWorldDestroy(w), 1);
  EXPECT_EQ(arena().live, baseline_);
  // A mesh that cannot be built fails the creation without a leak.
  standins().fail_optimise = true;
  EXPECT_EQ(qzsg_SgpWorldCreate(&box), nullptr);
  EXPECT_EQ(arena().live, baseline_);
  standins().fail_optimise = false;
  // Registries smaller than the records give no worlds.
  sg_world_sector_registry()->sizeOfStruct = 100;
  EXPECT_EQ(qzsg_SgpWorldCreate(&box), nullptr);
  sg_world_sector_registry()->sizeOfStruct = sizeof(SgpWorldSector);
  EXPECT_EQ(arena().live, baseline_);
  // No memory for the world.
  arena().fail_after = 0;
  take_error();
  EXPECT_EQ(qzsg_SgpWorldCreate(&box), nullptr);
  EXPECT_EQ(take_error().code, kSgErrNoMemory);
  arena().fail_after = -1;
}

TEST_F(Worlds, TieFreeListsOpenOnUnsetParametersAndUseStoredOnes) {
  const auto lists = [] {
    const WorldObjGlobals* g = sg_world_obj_globals();
    return std::pair{qz_guest_ptr<SgFreeList>(g->tieFreeList)->entriesPerBlock,
                     qz_guest_ptr<SgFreeList>(g->lightTieFreeList)->entriesPerBlock};
  };
  const struct {
    int32_t ties, tieBlocks, lightTies, lightTieBlocks;
    uint32_t tiesPerBlock, lightTiesPerBlock;
  } cases[] = {
      {0, 0, 0, 0, 16, 16},     // the zeroed words of an executable that stores nothing
      {-3, 2, 8, 0, 16, 8},     // a negative count is unset too; a stored one is used, no block made
      {4, 2, 6, 1, 4, 6},       // stored parameters are used
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ties);
    WorldObjectClose(globals(), kWorldObjOffset, 12);
    qzsg_SgpTieSetFreeListCreateParams(c.ties, c.tieBlocks);
    qzsg_SgpLightTieSetFreeListCreateParams(c.lightTies, c.lightTieBlocks);
    ASSERT_NE(WorldObjectOpen(globals(), kWorldObjOffset, 12), nullptr);
    EXPECT_EQ(lists(), std::pair(c.tiesPerBlock, c.lightTiesPerBlock));
  }
}

TEST_F(Worlds, InstancingSetsTheNativeFlagOnlyWhenEverySectorInstanced) {
  WorldShape shape;
  shape.root = test_tree();
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  qz_guest_write32(kSgCurrentWorldWord, qz_h2g(w));
  standins().fail_pipeline = true;
  EXPECT_EQ(qzsg_SgpWorldInstance(w), 1);
  EXPECT_EQ(w->worldFlags & (kSgpWorldNative | kSgpWorldInstancing), 0u);
  // Only sectors with triangles run the pipeline (the default sector pipeline from the registry).
  EXPECT_EQ(standins().executed.size(), 2u);
  standins().fail_pipeline = false;
  EXPECT_EQ(qzsg_SgpWorldInstance(w), 1);
  EXPECT_EQ(w->worldFlags & (kSgpWorldNative | kSgpWorldInstancing), kSgpWorldNative);
  EXPECT_EQ(qzsg_SgpWorldInstance(w), 1);  // native: nothing more
  EXPECT_EQ(standins().executed.size(), 4u);
  qz_guest_write32(kSgCurrentWorldWord, 0);
  qzsg_SgpWorldDestroy(w);
}

TEST_F(Worlds, DefaultPipelinesFallBackToThePlatformOnes) {
  EXPECT_EQ(sg_default_pipeline(kSgDefaultSectorPipeline), 0x5000u);
  // The registry had no atomic and material pipelines: their defaults stay null.
  EXPECT_EQ(sg_default_pipeline(kSgDefaultAtomicPipeline), 0u);
  EXPECT_EQ(qzsg_SgpWorldSetDefaultSectorPipeline(0x6000), 0x6000u);
  EXPECT_EQ(qzsg_SgpWorldSetDefaultSectorPipeline(0), 0x5000u);
  EXPECT_EQ(sg_default_pipeline(kSgPlatformSectorPipeline), 0x5000u);
}

// With the engine's own material list and mesh optimiser, a read world's sectors get meshes by
// material.
TEST_F(Worlds, RealMaterialsAndMeshesBuildTheSectorMeshes) {
  *qz_guest_ptr<SgPluginRegistry>(kSgMaterialRegistry) = SgPluginRegistry{28, 28, 0, 0, 0, 0};
  qzsg_SgpMaterialSetFreeListCreateParams(8, 1);
  ASSERT_NE(qzsg__sgpMaterialOpen(globals(), 0x3A0, 4), nullptr);
  SgWorldServices& svc = sg_world_services();
  svc.materialListInit = saved_.materialListInit;
  svc.materialListDeinit = saved_.materialListDeinit;
  svc.materialListRead = saved_.materialListRead;
  svc.meshOptimise = saved_.meshOptimise;
  ChunkBuilder list;
  list.begin(8).begin(1).u32(3).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).end();
  for (uint32_t i = 0; i < 3; ++i) {
    list.begin(7).begin(1).u32(0).u32(0xFF000000u + i).u32(0).u32(0).f32(1).f32(1).f32(1).end().begin(3).end().end();
  }
  list.end();
  WorldShape shape;
  shape.root = test_tree();
  shape.materialList = list.build();
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->numMaterials, 3);
  const std::vector<GuestAddress> ws = sectors(w);
  const auto* d = qz_guest_ptr<SgpMeshHeader>(S(ws[3])->mesh);
  EXPECT_EQ(d->numMeshes, 2);  // D's triangles use materials 1 and 2
  EXPECT_EQ(d->totalIndicesInMesh, 6u);
  EXPECT_EQ(sg_mesh_first(const_cast<SgpMeshHeader*>(d))->material, qz_guest_read32(w->materials + 4));
  EXPECT_EQ(S(ws[4])->mesh, kSgEmptyMeshHeader);
  EXPECT_EQ(qzsg_SgpWorldLock(w), w);
  EXPECT_EQ(qzsg_SgpWorldUnlock(w), w);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(S(ws[3])->mesh)->totalIndicesInMesh, 6u);
  qzsg_SgpWorldDestroy(w);
  EXPECT_EQ(arena().live, baseline_);
  qzsg__sgpMaterialClose(globals(), 0x3A0, 4);
}

// A sector's mesh travels in its mesh extension: written out and read back, the read sector keeps
// the header from the stream and unlock builds nothing for it.
TEST_F(Worlds, SectorMeshesTravelInTheirExtension) {
  ASSERT_GE(qzsg_SgpWorldSectorRegisterPlugin(0, kSgpMeshStreamPluginId, 0, 0, 0), 0);
  ASSERT_GE(qzsg_SgpWorldSectorRegisterPluginStream(kSgpMeshStreamPluginId, fn(&qzsg_readSectorMesh, "ppipii"),
                                                    fn(&qzsg_writeSectorMesh, "ppipii"),
                                                    fn(&qzsg_sizeSectorMesh, "ipii")),
            0);
  sg_world_services().meshOptimise = saved_.meshOptimise;
  WorldShape shape;
  shape.root = test_tree();
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  SgStream* out = writer();
  ASSERT_EQ(qzsg_SgpWorldStreamWrite(w, out), w);
  SgMemory written{};
  qzsg_SgStreamClose(out, &written);
  const auto* p = static_cast<const uint8_t*>(qz_g2h(written.start));
  EXPECT_EQ(written.length, 12 + qzsg_SgpWorldStreamGetSize(w));
  const std::vector<uint8_t> bytes(p + 12, p + written.length);
  sg_free_guest(written.start);
  const int built = standins().optimised;
  sg_world_services().meshOptimise = optimise;  // counts what unlock would build
  SgpWorld* back = read(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(standins().optimised, built);
  const std::vector<GuestAddress> a = sectors(w), b = sectors(back);
  const auto* ha = qz_guest_ptr<SgpMeshHeader>(S(a[3])->mesh);
  const auto* hb = qz_guest_ptr<SgpMeshHeader>(S(b[3])->mesh);
  EXPECT_EQ(hb->numMeshes, ha->numMeshes);
  EXPECT_EQ(hb->totalIndicesInMesh, ha->totalIndicesInMesh);
  qzsg_SgpWorldDestroy(back);
  qzsg_SgpWorldDestroy(w);
}

TEST(WorldGeometry, SortedChecksCountEachMaterialsVertexRun) {
  ASSERT_EQ(qz_guest_init(), 0);
  open_engine_base(false);
  auto* g = static_cast<SgpGeometry*>(arena_calloc(1, sizeof(SgpGeometry), 0));
  auto* tris = static_cast<SgpTriangle*>(arena_calloc(3, sizeof(SgpTriangle), 0));
  tris[0] = {{0, 1, 2}, 0};
  tris[1] = {{3, 4, 5}, 1};
  tris[2] = {{1, 5, 2}, 1};  // material 1 reaches back to vertex 1: runs overlap
  g->triangles = qz_h2g(tris);
  g->numTriangles = 3;
  g->numVertices = 6;
  g->matList.count = 2;
  int32_t sorted = -1;
  EXPECT_EQ(qzsg_SgpGeometryIsCorrectlySorted(g, &sorted), g);
  EXPECT_EQ(sorted, 0);  // needs 3 + 5 vertices
  tris[2] = {{3, 5, 4}, 1};
  EXPECT_EQ(qzsg_SgpGeometryIsCorrectlySorted(g, &sorted), g);
  EXPECT_EQ(sorted, 1);
  // An unused material lowers the count by 65,534, so an unsorted geometry reads as sorted.
  tris[2] = {{1, 5, 2}, 1};
  g->matList.count = 3;
  EXPECT_EQ(qzsg_SgpGeometryIsCorrectlySorted(g, &sorted), g);
  EXPECT_EQ(sorted, 1);
  g->flags = kSgGeometryNative;
  g->matList.count = 2;
  EXPECT_EQ(qzsg_SgpGeometryIsCorrectlySorted(g, &sorted), g);
  EXPECT_EQ(sorted, 1);
  g->flags = 0;
  arena().fail_after = 0;
  sorted = 7;
  EXPECT_EQ(qzsg_SgpGeometryIsCorrectlySorted(g, &sorted), nullptr);
  EXPECT_EQ(sorted, 7);
  arena().fail_after = -1;
  qzsg__sgErrorClose(qz_g2h(kSgEngineGlobals), kErrorOffset, 8);
  qzsg__sgMemoryClose();
}

// Native packets are written with their reference addresses as 16-byte offsets from the packet
// start and left in memory as they were.
GuestAddress g_cache = 0;
GuestAddress test_cache(void*, bool) { return g_cache; }
GuestAddress test_packet(GuestAddress entry) { return entry + 32; }
uint32_t test_platform(bool) { return 4; }

// Freeing a native geometry's instanced data: a cache of the right size keeps its record and loses
// its entries; a missing or mis-sized one is remade for the mesh header's count first.
std::vector<std::pair<GuestAddress, uint32_t>> remakes;
GuestAddress remade_cache = 0;
GuestAddress remake_cache(void* object, bool sector, uint32_t count) {
  EXPECT_FALSE(sector);
  remakes.push_back({qz_h2g(object), count});
  return remade_cache;
}
std::vector<GuestAddress> notified;
void entry_destroyed(void* entry) { notified.push_back(qz_h2g(entry)); }

TEST_F(Worlds, FreeingNativeInstancedDataEmptiesACacheOfTheMeshCount) {
  open_resources(0x4000);
  SgWorldServices& svc = sg_world_services();
  svc.meshCache = test_cache;
  svc.meshCacheRemake = remake_cache;
  remakes.clear();
  notified.clear();
  auto* g = static_cast<SgpGeometry*>(qz_g2h(block(sizeof(SgpGeometry))));
  std::memset(g, 0, sizeof *g);
  const GuestAddress header = block(sizeof(SgpMeshHeader));
  std::memset(qz_g2h(header), 0, sizeof(SgpMeshHeader));
  qz_guest_ptr<SgpMeshHeader>(header)->numMeshes = 3;
  g->mesh = header;
  // A cache of three slots, two of them holding entries of the resources arena.
  auto cache_of = [](uint32_t n) {
    const GuestAddress c = block(4 + 4 * n);
    std::memset(qz_g2h(c), 0, 4 + 4 * n);
    qz_guest_write32(c, n);
    return c;
  };
  g_cache = cache_of(3);
  for (uint32_t slot : {0u, 2u})
    ASSERT_NE(qzsg_SgResourcesAllocateResEntry(g, qz_guest_ptr<GuestAddress>(g_cache + 4 + 4 * slot), 64,
                                               fn(&entry_destroyed, "vp")),
              nullptr);
  const GuestAddress e0 = qz_guest_read32(g_cache + 4), e2 = qz_guest_read32(g_cache + 12);
  const uint32_t used = qzsg_SgResourcesGetArenaUsage();
  EXPECT_EQ(qzsg_func_003ce2e0(g), 1);
  EXPECT_TRUE(remakes.empty());
  EXPECT_EQ(notified, (std::vector<GuestAddress>{e0, e2}));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_read32(g_cache + 4 + 4 * i), 0u) << i;
  EXPECT_LT(qzsg_SgResourcesGetArenaUsage(), used);

  // No cache, or one of another count: remade for three meshes, and the new cache's slots are
  // what is freed.
  remade_cache = cache_of(3);
  for (const GuestAddress present : {GuestAddress{0}, cache_of(2)}) {
    remakes.clear();
    notified.clear();
    g_cache = present;
    EXPECT_EQ(qzsg_func_003ce2e0(g), 1);
    EXPECT_EQ(remakes, (std::vector<std::pair<GuestAddress, uint32_t>>{{qz_h2g(g), 3u}}));
    EXPECT_TRUE(notified.empty());
  }
  // Without a mesh header the count is 0.
  g->mesh = 0;
  g_cache = remade_cache;
  remakes.clear();
  EXPECT_EQ(qzsg_func_003ce2e0(g), 1);
  EXPECT_EQ(remakes, (std::vector<std::pair<GuestAddress, uint32_t>>{{qz_h2g(g), 0u}}));
}

TEST_F(Worlds, NativePacketsAreWrittenWithOffsets) {
  SgWorldServices& svc = sg_world_services();
  svc.meshCache = test_cache;
  svc.entryPacket = test_packet;
  svc.platformWord = test_platform;
  // Entry 0: a count tag with one quadword, a reference tag to the packet's third quadword, an
  // end tag. Entry 1: a count tag and an end tag only.
  auto entry = [&](const std::vector<uint32_t>& words) {
    const uint32_t size = 32 + 4 * uint32_t(words.size());
    const GuestAddress e = block(size);
    std::memset(qz_g2h(e), 0, size);
    qz_guest_ptr<SgResEntry>(e)->size = size;
    for (size_t i = 0; i < words.size(); ++i) qz_guest_write32(e + 32 + 4 * uint32_t(i), words[i]);
    return e;
  };
  const GuestAddress e0 = entry({0x10000001, 0, 0, 0, 1, 2, 3, 4, 0x30000002, 0, 0, 0, 0x70000000, 0, 0, 0});
  qz_guest_write32(e0 + 32 + 36, e0 + 32 + 0x20);
  const GuestAddress e1 = entry({0x10000000, 0, 0, 0, 0x70000000, 0, 0, 0});
  g_cache = block(12);
  qz_guest_write32(g_cache, 2);
  qz_guest_write32(g_cache + 4, e0);
  qz_guest_write32(g_cache + 8, e1);
  std::vector<uint8_t> before(64);
  std::memcpy(before.data(), qz_g2h(e0 + 32), 64);
  auto* g = static_cast<SgpGeometry*>(qz_g2h(block(sizeof(SgpGeometry))));
  std::memset(g, 0, sizeof *g);
  EXPECT_EQ(sizeGeometryNative(g, 0, 0), 0);  // not native: nothing written
  g->flags = kSgGeometryNative;
  EXPECT_EQ(sizeGeometryNative(g, 0, 0), 16 + 72 + 40);
  SgStream* out = writer();
  ASSERT_EQ(writeGeometryNative(out, 0, g, 0, 0), out);
  const std::vector<uint8_t> bytes = taken_bytes(out);
  ASSERT_EQ(bytes.size(), 16u + 72 + 40);
  EXPECT_EQ(u32_at(bytes, 0), 1u);
  EXPECT_EQ(u32_at(bytes, 4), 16u + 72 + 40 - 12);
  EXPECT_EQ(u32_at(bytes, 12), 4u);
  EXPECT_EQ(u32_at(bytes, 16), 64u);  // data length
  EXPECT_EQ(u32_at(bytes, 20), 0u);   // it holds a reference
  EXPECT_EQ(u32_at(bytes, 24 + 36), 2u);  // the reference as quadwords from the start
  EXPECT_EQ(std::memcmp(qz_g2h(e0 + 32), before.data(), 64), 0);
  EXPECT_EQ(u32_at(bytes, 88), 32u);
  EXPECT_EQ(u32_at(bytes, 92), 1u);  // no reference: flag 1, bytes unchanged
  EXPECT_EQ(std::memcmp(bytes.data() + 96, qz_g2h(e1 + 32), 32), 0);
}

TEST_F(Worlds, ASectorsNativeDataIsWrittenOnlyForANativeWorld) {
  SgWorldServices& svc = sg_world_services();
  svc.meshCache = test_cache;
  svc.entryPacket = test_packet;
  svc.platformWord = test_platform;
  WorldShape shape;
  shape.root = test_tree();
  SgpWorld* w = read(world_body(shape));
  ASSERT_NE(w, nullptr);
  SgpWorldSector* ws = S(sectors(w)[3]);
  const uint32_t words[8] = {0x10000001, 0, 0, 0, 9, 8, 7, 6};
  const GuestAddress e = block(64);
  std::memset(qz_g2h(e), 0, 64);
  qz_guest_ptr<SgResEntry>(e)->size = 64;
  std::memcpy(qz_g2h(e + 32), words, sizeof words);
  g_cache = block(8);
  qz_guest_write32(g_cache, 1);
  qz_guest_write32(g_cache + 4, e);
  EXPECT_EQ(qzsg__sgpWorldSectorNativeSize(ws), 0);
  SgStream* out = writer();
  EXPECT_EQ(qzsg__sgpWorldSectorNativeWrite(out, ws), out);
  EXPECT_TRUE(bytes_of(out).empty());
  w->worldFlags |= kSgpWorldNative;
  EXPECT_EQ(qzsg__sgpWorldSectorNativeSize(ws), 16 + 8 + 32);
  out = writer();
  EXPECT_EQ(qz_fn_call_target<void*(void*, void*)>(0x49EE70, qz_fn_sig_parse("ppp"))(out, ws), out);
  const std::vector<uint8_t> bytes = bytes_of(out);
  ASSERT_EQ(bytes.size(), 16u + 8 + 32);
  EXPECT_EQ(u32_at(bytes, 12), 4u);
  EXPECT_EQ(u32_at(bytes, 16), 32u);
  EXPECT_EQ(u32_at(bytes, 20), 1u);
  EXPECT_EQ(std::memcmp(bytes.data() + 24, words, sizeof words), 0);
  EXPECT_EQ(qz_fn_call_target<int32_t(void*)>(0x49F340, qz_fn_sig_parse("ip"))(ws), 16 + 8 + 32);
  w->worldFlags &= ~kSgpWorldNative;
  g_cache = 0;
  qzsg_SgpWorldDestroy(w);
}

// ---- Cameras and rendering ----

class WorldCameras : public Worlds {
 protected:
  void SetUp() override {
    Worlds::SetUp();
    WorldShape shape;
    shape.root = test_tree();
    world_ = read(world_body(shape));
    ASSERT_NE(world_, nullptr);
    ws_ = sectors(world_);
    camera_ = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(camera_, nullptr);
    WorldCameraExt* ext = sg_camera_world_ext(camera_);
    ext->oldSync = ext->oldBeginUpdate = ext->oldEndUpdate = fn(&keep, "pp");
    frame_ = qz_guest_ptr<SgFrame>(block(sizeof(SgFrame)));
    std::memset(frame_, 0, sizeof(SgFrame));
    frame_->root = qz_h2g(frame_);
    sg_link_init(qz_h2g(frame_) + offsetof(SgFrame, objectsNext));
    camera_->frame = qz_h2g(frame_);
    frustum({-1000, -1000, -1000}, {1000, 1000, 1000});
  }
  void TearDown() override {
    camera_->frame = 0;
    qzsg_SgCameraDestroy(camera_);
    qzsg_SgpWorldDestroy(world_);
    Worlds::TearDown();
  }
  // A box-shaped frustum: six axis planes and the box.
  void frustum(SgV3d lo, SgV3d hi) {
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
      SgFrustumPlane& up = camera_->planes[2 * a];
      SgFrustumPlane& down = camera_->planes[2 * a + 1];
      up = {};
      down = {};
      (&up.normal.x)[a] = 1;
      up.distance = h[a];
      (&up.closestX)[a] = 1;
      (&down.normal.x)[a] = -1;
      down.distance = -l[a];
      (&down.closestX)[a] = 0;
    }
    camera_->frustumBox = {hi, lo};
  }
  std::vector<GuestAddress> visible() {
    std::vector<GuestAddress> out;
    qzsg_SgCameraForAllSectorsInFrustum(
        camera_, [](SgpWorldSector* s, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(s)); return s; },
        &out);
    return out;
  }
  TestAtomic* atomic(SgSphere sphere) {
    auto* t = qz_guest_ptr<TestAtomic>(block(sizeof(TestAtomic)));
    std::memset(t, 0, sizeof *t);
    t->a.type = 1;
    t->a.flags = 0x05;
    t->a.sync = fn(&keep_atomic, "pp");
    t->a.renderCallBack = fn(&record_draw, "pp");
    t->a.worldBoundingSphere = sphere;
    sg_link_init(qz_h2g(t) + offsetof(SgpAtomic, sectorList));
    WorldInitAtomicExt(t, 0, 0);
    return t;
  }
  // Ties an atomic to a sector by hand, as the atomic sync does.
  void tie(TestAtomic* a, GuestAddress sector) {
    auto* t = qz_guest_ptr<SgpTie>(block(sizeof(SgpTie)));
    t->object = qz_h2g(a);
    t->sector = sector;
    const GuestAddress head = sector + offsetof(SgpWorldSector, atomicTies);
    sg_link_insert_tail(head, qz_h2g(t));
    t->objectLink[0] = t->objectLink[1] = qz_h2g(t) + offsetof(SgpTie, objectLink);
  }
  void begin() { WorldCameraBeginUpdate(camera_); }
  SgpWorld* world_ = nullptr;
  std::vector<GuestAddress> ws_;
  SgCamera* camera_ = nullptr;
  SgFrame* frame_ = nullptr;
};

TEST_F(WorldCameras, TheCameraSyncListsVisibleSectorsInRenderOrder) {
  qzsg_SgpWorldAddCamera(world_, camera_);
  EXPECT_EQ(qzsg_SgCameraGetWorld(camera_), world_);
  frame_->ltm.pos = frame_->modelling.pos = {-10, 0, 0};  // on the low side of the root plane
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  // Back to front: at every plane the side away from the camera first.
  EXPECT_EQ(visible(), (std::vector<GuestAddress>{ws_[4], ws_[3], ws_[2], ws_[1], ws_[0]}));
  world_->renderOrder = 1;
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  EXPECT_EQ(visible(), (std::vector<GuestAddress>{ws_[0], ws_[1], ws_[2], ws_[3], ws_[4]}));
  // A frustum on the high side of x = 50 (past the left value 55) sees D and E only; a box
  // ending exactly on a plane of the frustum stays in.
  frustum({60, -10, -10}, {90, 10, 10});
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  EXPECT_EQ(visible(), (std::vector<GuestAddress>{ws_[3], ws_[4]}));
  frustum({60, -10, 2}, {90, 10, 10});  // a box minimum on the left value does not enter the left
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  EXPECT_EQ(visible(), (std::vector<GuestAddress>{ws_[4]}));
  frustum({100, -10, -10}, {200, 10, 10});
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  EXPECT_EQ(visible(), (std::vector<GuestAddress>{ws_[3], ws_[4]}));
  frustum({100.5f, -10, -10}, {200, 10, 10});
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  EXPECT_TRUE(visible().empty());
  // Removal keeps the array but empties it; a second removal is refused.
  EXPECT_EQ(qzsg_SgpWorldRemoveCamera(world_, camera_), world_);
  EXPECT_TRUE(visible().empty());
  EXPECT_NE(sg_camera_world_ext(camera_)->frustumSectors, 0u);
  EXPECT_EQ(qzsg_SgpWorldRemoveCamera(world_, camera_), nullptr);
}

TEST_F(WorldCameras, AFailedGrowthKeepsTheCapacityTrue) {
  qzsg_SgpWorldAddCamera(world_, camera_);
  arena().fail_after = 0;
  take_error();
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  arena().fail_after = -1;
  EXPECT_EQ(take_error().code, kSgErrNoMemory);
  EXPECT_EQ(sg_camera_world_ext(camera_)->capacity, 0);
  EXPECT_TRUE(visible().empty());
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  EXPECT_EQ(sg_camera_world_ext(camera_)->capacity, 50);
  EXPECT_EQ(visible().size(), 5u);
}

TEST_F(WorldCameras, RenderingDrawsEachAtomicOncePerFrame) {
  qzsg_SgpWorldAddCamera(world_, camera_);
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  TestAtomic* wide = atomic({{0, 0, 0}, 1});
  TestAtomic* outside = atomic({{5000, 0, 0}, 1});
  TestAtomic* hidden = atomic({{0, 0, 0}, 1});
  TestAtomic* only_a = atomic({{0, 0, 0}, 1});
  for (GuestAddress s : {ws_[0], ws_[2], ws_[3]}) tie(wide, s);
  tie(only_a, ws_[0]);
  tie(outside, ws_[0]);
  tie(outside, ws_[2]);
  tie(hidden, ws_[1]);  // in a sector with no triangles: its render callback skips the pipeline
  qz_guest_write32(kSgCurrentCameraWord, qz_h2g(camera_));
  begin();
  EXPECT_EQ(sg_current_world(), world_);
  qzsg_SgpWorldRender(world_);
  // Back to front: E, D, C, B, A; the wide atomic is drawn in D only.
  EXPECT_EQ(standins().drawn, (std::vector<GuestAddress>{qz_h2g(wide), qz_h2g(hidden), qz_h2g(only_a)}));
  EXPECT_EQ(outside->a.renderFrame, sg_render_frame());  // tested once, stamped, not drawn
  // Sectors whose render callback fails (D and A, the ones with triangles) hide their atomics: the
  // wide atomic is drawn from C instead, the one in A only is not drawn.
  standins().drawn.clear();
  standins().fail_pipeline = true;
  begin();
  qzsg_SgpWorldRender(world_);
  EXPECT_EQ(standins().drawn, (std::vector<GuestAddress>{qz_h2g(wide), qz_h2g(hidden)}));
  standins().fail_pipeline = false;
  WorldCameraEndUpdate(camera_);
  EXPECT_EQ(sg_current_world(), nullptr);
  qz_guest_write32(kSgCurrentCameraWord, 0);
}

TEST_F(WorldCameras, ATieWithoutAnAtomicIsLeftAlone) {
  SgpTie* t = qz_guest_ptr<SgpTie>(block(sizeof(SgpTie)));
  *t = SgpTie{{1, 2}, 0, {3, 4}, ws_[0]};
  EXPECT_EQ(qzsg__sgpTieDestroy(t), 1);
  EXPECT_EQ(t->sectorLink[0], 1u);
  EXPECT_EQ(t->objectLink[1], 4u);
}

TEST_F(WorldCameras, AtomicsTieToTheSectorsTheirSpheresReach) {
  TestAtomic* t = atomic({{60, 0, 0}, 4});
  qzsg_SgpWorldAddAtomic(world_, &t->a);
  EXPECT_EQ(qzsg_SgpAtomicGetWorld(&t->a), world_);
  ASSERT_EQ(WorldAtomicSync(&t->a), &t->a);
  std::vector<GuestAddress> got;
  auto collect = [](SgpWorldSector* s, void* d) {
    static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(s));
    return s;
  };
  qzsg_SgpAtomicForAllWorldSectors(&t->a, collect, &got);
  EXPECT_EQ(got, (std::vector<GuestAddress>{ws_[4], ws_[3]}));
  const GuestAddress ties = kSgEngineGlobals + kWorldObjOffset;
  EXPECT_EQ(used(ties), 2);
  WorldAtomicSync(&t->a);  // an unmoved atomic: the same ties again
  EXPECT_EQ(used(ties), 2);
  // Removal takes the ties; the destructor takes them too and puts the saved sync back.
  qzsg_SgpWorldRemoveAtomic(world_, &t->a);
  EXPECT_EQ(used(ties), 0);
  EXPECT_EQ(qzsg_SgpAtomicGetWorld(&t->a), nullptr);
  qzsg_SgpWorldAddAtomic(world_, &t->a);
  WorldAtomicSync(&t->a);
  WorldDeInitAtomicExt(&t->a, 0, 0);
  EXPECT_EQ(used(ties), 0);
  EXPECT_EQ(t->a.sync, fn(&keep_atomic, "pp"));
}

TEST_F(WorldCameras, ASectorWalkSurvivesItsCallbackRemovingTheAtomic) {
  std::vector<TestAtomic*> all;
  for (int i = 0; i < 3; ++i) {
    all.push_back(atomic({{-50, -50, 0}, 1}));
    qzsg_SgpWorldAddAtomic(world_, &all.back()->a);
    WorldAtomicSync(&all.back()->a);
  }
  struct Ctx {
    SgpWorld* world;
    std::vector<GuestAddress> seen;
  } ctx{world_, {}};
  qzsg_SgpWorldSectorForAllAtomics(
      S(ws_[0]),
      [](void* a, void* d) {
        auto* c = static_cast<Ctx*>(d);
        c->seen.push_back(qz_h2g(a));
        qzsg_SgpWorldRemoveAtomic(c->world, a);
        return a;
      },
      &ctx);
  EXPECT_EQ(ctx.seen, (std::vector<GuestAddress>{qz_h2g(all[2]), qz_h2g(all[1]), qz_h2g(all[0])}));
  EXPECT_TRUE(sg_link_empty(ws_[0] + offsetof(SgpWorldSector, atomicTies)));
}

// A frustum query in the same frame as the rendering does not hide an atomic from drawing, and
// every query reports each atomic (and each clump) once, however many queries came before.
TEST_F(WorldCameras, FrustumQueriesReportOnceAndLeaveRenderingAlone) {
  qzsg_SgpWorldAddCamera(world_, camera_);
  ASSERT_EQ(WorldCameraSync(camera_), camera_);
  TestAtomic* wide = atomic({{0, 0, 0}, 200});
  TestAtomic* other = atomic({{-50, -50, 0}, 1});
  TestAtomic* far = atomic({{5000, 0, 0}, 1});
  auto* clump = qz_guest_ptr<TestClump>(block(sizeof(TestClump)));
  std::memset(clump, 0, sizeof *clump);
  clump->type = 2;
  static std::vector<GuestAddress> reported;
  reported.clear();
  void* (*report)(void*, void*) = [](void* c, void*) {
    reported.push_back(qz_h2g(c));
    return c;
  };
  clump->callback = fn(report, "ppp");
  wide->a.clump = other->a.clump = qz_h2g(clump);
  for (TestAtomic* t : {wide, other, far}) {
    qzsg_SgpWorldAddAtomic(world_, &t->a);
    WorldAtomicSync(&t->a);
  }
  qz_guest_write32(kSgCurrentCameraWord, qz_h2g(camera_));
  begin();
  // The first query's number is past 65,535 and its low 16 bits equal this frame's render stamp.
  sg_world_obj_globals()->passCounter = 0x10000 + sg_render_frame() - 1;
  for (int q = 0; q < 3; ++q) {
    std::vector<GuestAddress> seen;
    qzsg_SgCameraForAllAtomicsInFrustum(
        camera_, [](void* a, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(a)); return a; },
        &seen);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<GuestAddress>{qz_h2g(wide), qz_h2g(other)})) << q;
  }
  qzsg_SgCameraForAllClumpsInFrustum(camera_, nullptr);
  EXPECT_EQ(reported, (std::vector<GuestAddress>{qz_h2g(clump)}));
  // The same frame's rendering still draws both atomics, once each.
  qzsg_SgpWorldRender(world_);
  std::vector<GuestAddress> drawn = standins().drawn;
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<GuestAddress>{qz_h2g(wide), qz_h2g(other)}));
  // A callback that stops ends the query at once.
  int calls = 0;
  qzsg_SgCameraForAllAtomicsInFrustum(
      camera_, [](void*, void* d) { ++*static_cast<int*>(d); return static_cast<void*>(nullptr); }, &calls);
  EXPECT_EQ(calls, 1);
  qz_guest_write32(kSgCurrentCameraWord, 0);
}

TEST_F(WorldCameras, ClumpsBringTheirAtomicsIntoTheWorldAndOut) {
  auto* clump = qz_guest_ptr<TestClump>(block(sizeof(TestClump)));
  std::memset(clump, 0, sizeof *clump);
  clump->type = 2;
  for (uint32_t list : {8u, 16u, 24u}) sg_link_init(qz_h2g(clump) + list);
  WorldInitClumpExt(clump, 0, 0);
  TestAtomic* a = atomic({{-50, -50, 0}, 1});
  TestAtomic* b = atomic({{60, 0, 0}, 1});
  for (TestAtomic* t : {a, b}) {
    t->a.clump = qz_h2g(clump);
    sg_link_insert_tail(qz_h2g(clump) + 8, qz_h2g(t) + offsetof(SgpAtomic, inClumpLink));
  }
  EXPECT_EQ(qzsg_SgpWorldAddClump(world_, clump), world_);
  EXPECT_EQ(world_->numClumps, 1);
  EXPECT_EQ(qzsg_SgpClumpGetWorld(clump), world_);
  EXPECT_EQ(qzsg_SgpAtomicGetWorld(&a->a), world_);
  EXPECT_EQ(qzsg_SgpAtomicGetWorld(&b->a), world_);
  std::vector<GuestAddress> seen;
  qzsg_SgpWorldForAllClumps(
      world_, [](void* c, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(c)); return c; }, &seen);
  EXPECT_EQ(seen, (std::vector<GuestAddress>{qz_h2g(clump)}));
  WorldAtomicSync(&a->a);
  EXPECT_EQ(qzsg_SgpWorldRemoveClump(world_, clump), world_);
  EXPECT_EQ(world_->numClumps, 0);
  EXPECT_EQ(qzsg_SgpAtomicGetWorld(&a->a), nullptr);
  EXPECT_EQ(used(kSgEngineGlobals + kWorldObjOffset), 0);
  EXPECT_TRUE(sg_link_empty(qz_h2g(world_) + offsetof(SgpWorld, clumpList)));
  take_error();
  EXPECT_EQ(qzsg_SgpWorldRemoveClump(world_, clump), nullptr);
  EXPECT_TRUE(error_is(take_error(), kSgpWorldPlugin, kSgpWorldErrClumpNotInWorld));
}

// ---- Lights ----

class WorldLights : public WorldCameras {
 protected:
  SgpLight* light(int32_t type, SgV3d at = {}, float radius = 1) {
    SgpLight* l = qzsg_SgpLightCreate(type);
    auto* f = qz_guest_ptr<SgFrame>(block(sizeof(SgFrame)));
    std::memset(f, 0, sizeof(SgFrame));
    f->root = qz_h2g(f);
    f->ltm.pos = f->modelling.pos = at;
    l->frame = qz_h2g(f);
    l->radius = radius;
    lights_.push_back(l);
    return l;
  }
  void TearDown() override {
    for (SgpLight* l : lights_) {
      l->frame = 0;
      qzsg_SgpLightDestroy(l);
    }
    WorldCameras::TearDown();
  }
  static std::vector<GuestAddress> sectors_of(SgpLight* l) {
    std::vector<GuestAddress> out;
    qzsg_SgpLightForAllWorldSectors(
        l, [](SgpWorldSector* s, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(s)); return s; },
        &out);
    return out;
  }
  static std::vector<GuestAddress> lights_of(SgpWorldSector* s) {
    std::vector<GuestAddress> out;
    qzsg_SgpWorldSectorForAllLights(
        s, [](void* l, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(l)); return l; }, &out);
    return out;
  }
  static GuestAddress& ext_world(SgpLight* l) {
    return qz_guest_ptr<WorldLightExt>(qz_h2g(l) + qz_guest_read32(kSgWorldLightExtWord))->world;
  }
  std::vector<SgpLight*> lights_;
};

TEST_F(WorldLights, PositionedLightsTieToTheSectorsTheyReach) {
  SgpLight* point = light(0x80, {60, 0, 0}, 4);  // reaches x 56..64: D and E, beside C's edge at 55
  SgpLight* sun = light(1);
  EXPECT_EQ(qzsg_SgpWorldAddLight(world_, point), world_);
  qzsg_SgpWorldAddLight(world_, sun);
  EXPECT_EQ(qzsg_SgpLightGetWorld(point), world_);
  EXPECT_TRUE(sectors_of(point).empty());  // no ties before the next synchronisation
  WorldLightSync(point);
  EXPECT_EQ(sectors_of(point), (std::vector<GuestAddress>{ws_[4], ws_[3]}));  // newest at the head
  WorldLightSync(point);
  EXPECT_EQ(sectors_of(point), (std::vector<GuestAddress>{ws_[4], ws_[3]}));
  // A sector lists its tied lights, then the world's global lights.
  EXPECT_EQ(lights_of(S(ws_[3])), (std::vector<GuestAddress>{qz_h2g(point), qz_h2g(sun)}));
  EXPECT_EQ(lights_of(S(ws_[2])), (std::vector<GuestAddress>{qz_h2g(sun)}));
  // A box ending exactly on C's left value does not reach C... one crossing it does.
  point->radius = 5;  // 55..65
  WorldLightSync(point);
  EXPECT_EQ(sectors_of(point).size(), 2u);
  point->radius = 5.5f;
  WorldLightSync(point);
  EXPECT_EQ(sectors_of(point).size(), 3u);
  // A directional light gets no ties and visits every sector of its world.
  WorldLightSync(sun);
  EXPECT_EQ(sectors_of(sun), ws_);
  // World iteration: global lights first; stopping in them never reaches the local ones.
  std::vector<GuestAddress> seen;
  qzsg_SgpWorldForAllLights(
      world_, [](void* l, void* d) { static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(l)); return l; },
      &seen);
  EXPECT_EQ(seen, (std::vector<GuestAddress>{qz_h2g(sun), qz_h2g(point)}));
  seen.clear();
  qzsg_SgpWorldForAllLights(
      world_,
      [](void* l, void* d) {
        static_cast<std::vector<GuestAddress>*>(d)->push_back(qz_h2g(l));
        return static_cast<void*>(nullptr);
      },
      &seen);
  EXPECT_EQ(seen, (std::vector<GuestAddress>{qz_h2g(sun)}));
  // Removal destroys the ties and unlinks the light.
  const int used_before = used(kSgEngineGlobals + kWorldObjOffset + 4);
  EXPECT_EQ(used_before, 3);
  qzsg_SgpWorldRemoveLight(world_, point);
  EXPECT_EQ(used(kSgEngineGlobals + kWorldObjOffset + 4), 0);
  EXPECT_EQ(lights_of(S(ws_[3])), (std::vector<GuestAddress>{qz_h2g(sun)}));
  EXPECT_EQ(qzsg_SgpLightGetWorld(point), nullptr);
}

// The walk's cursor goes on its caller's stack only where that stack is guest memory: a host stack
// near the guest block gets a cursor block of its own, as any host stack does.
TEST_F(WorldLights, ASectorWalkFromAHostStackNearTheGuestBlockKeepsItsCursorInGuestMemory) {
  SgpLight* a = light(0x80, {-50, -50, 0}, 1);
  SgpLight* b = light(0x80, {-50, -50, 0}, 1);
  for (SgpLight* l : {a, b}) qzsg_SgpWorldAddLight(world_, l);
  WorldLightSync(a);
  WorldLightSync(b);
  std::vector<GuestAddress> seen;
  const uint32_t live = arena().live;
  if (!run_on_a_stack_near_the_guest_block([&] { seen = lights_of(S(ws_[0])); }))
    GTEST_SKIP() << "no stack can be mapped just below the guest block here";
  EXPECT_EQ(seen, (std::vector<GuestAddress>{qz_h2g(b), qz_h2g(a)}));
  EXPECT_EQ(arena().live, live);  // the cursor's block given back
  EXPECT_EQ(lights_of(S(ws_[0])), seen);
}

TEST_F(WorldLights, ASectorWalkSurvivesItsCallbackRemovingTheLight) {
  SgpLight* a = light(0x80, {-50, -50, 0}, 1);
  SgpLight* b = light(0x80, {-50, -50, 0}, 1);
  SgpLight* sun = light(2);
  for (SgpLight* l : {a, b, sun}) qzsg_SgpWorldAddLight(world_, l);
  WorldLightSync(a);
  WorldLightSync(b);
  struct Ctx {
    SgpWorld* world;
    std::vector<GuestAddress> seen;
  } ctx{world_, {}};
  qzsg_SgpWorldSectorForAllLights(
      S(ws_[0]),
      [](void* l, void* d) {
        auto* c = static_cast<Ctx*>(d);
        c->seen.push_back(qz_h2g(l));
        qzsg_SgpWorldRemoveLight(c->world, static_cast<SgpLight*>(l));
        return l;
      },
      &ctx);
  EXPECT_EQ(ctx.seen, (std::vector<GuestAddress>{qz_h2g(b), qz_h2g(a), qz_h2g(sun)}));
  EXPECT_TRUE(lights_of(S(ws_[0])).empty());
  // A destroyed light's ties go with it (the light stays linked in the world: destroying an
  // object does not take it out of its world).
  SgpLight* c = light(0x80, {-50, -50, 0}, 1);
  ext_world(c) = qz_h2g(world_);
  WorldLightSync(c);
  EXPECT_EQ(used(kSgEngineGlobals + kWorldObjOffset + 4), 1);
  c->frame = 0;
  lights_.pop_back();
  qzsg_SgpLightDestroy(c);
  EXPECT_EQ(used(kSgEngineGlobals + kWorldObjOffset + 4), 0);
}

// ---- A world file in console-native form ----

// A native world whose sectors carry their meshes (without indices) and one transfer packet a
// mesh in their extensions, written from the format, read beside the same world in stream form.
class NativeWorlds : public Worlds {
 protected:
  void attach_more() override {
    ASSERT_EQ(qzsg__sgxWorldDevicePluginAttach(), 1);
    for (uint32_t id : {kSgpMeshStreamPluginId, kSgpNativeStreamPluginId})
      ASSERT_GE(qzsg_SgpWorldSectorRegisterPlugin(0, id, 0, 0, 0), 0);
    ASSERT_GE(qzsg_SgpWorldSectorRegisterPluginStream(kSgpMeshStreamPluginId, fn(&qzsg_readSectorMesh, "ppipii"),
                                                      fn(&qzsg_writeSectorMesh, "ppipii"),
                                                      fn(&qzsg_sizeSectorMesh, "ipii")),
              0);
    ASSERT_GE(qzsg_SgpWorldSectorRegisterPluginStream(kSgpNativeStreamPluginId,
                                                      fn(&qzsg_readWorldSectorNative, "ppipii"),
                                                      fn(&writeWorldSectorNative, "ppipii"),
                                                      fn(&sizeWorldSectorNative, "ipii")),
              0);
  }
  // The sector's extension: its meshes {flags, count, total; {indices, material} each} and the
  // native-data chunk {struct header, platform 4; {byte count, flag, packet} each}.
  static std::vector<uint8_t> sector_extension(const std::vector<std::vector<uint32_t>>& packets) {
    ChunkBuilder b;
    b.begin(kSgpMeshStreamPluginId).u32(1).u32(uint32_t(packets.size())).u32(3 * uint32_t(packets.size()));
    for (uint32_t i = 0; i < packets.size(); ++i) b.u32(3).u32(i);
    b.end().begin(kSgpNativeStreamPluginId).begin(1).u32(4);
    for (const auto& p : packets) {
      b.u32(4 * uint32_t(p.size())).u32(1);
      for (uint32_t w : p) b.u32(w);
    }
    return b.end().end().build();
  }
};

TEST_F(NativeWorlds, ANativeWorldLoadsLikeItsStreamFormWithEachSectorsPacketsInItsCache) {
  const std::vector<uint32_t> one = {0x10000001, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x70000000, 0, 0, 0};
  const std::vector<uint32_t> two = {0x10000000, 0, 0, 0, 0x70000000, 0, 0, 0};
  WorldShape plain;
  plain.root = plane(0, 0, leaf(3, {{0, 1, 2, 0}}), leaf(4, {{0, 1, 2, 1}, {1, 2, 3, 2}}), 1, -1);
  WorldShape native = plain;
  native.format = kOverlap | kNative;
  native.root.children[0].extension = sector_extension({one});
  native.root.children[1].extension = sector_extension({one, two});
  SgpWorld* p = read(world_body(plain));
  SgpWorld* n = read(world_body(native));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(n, nullptr);
  const std::vector<GuestAddress> ps = sectors(p), ns = sectors(n);
  ASSERT_EQ(ns.size(), 2u);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(n->numMaterials, p->numMaterials);
  const size_t meshes[2] = {1, 2};
  for (size_t i = 0; i < 2; ++i) {
    // The same sector shapes: boxes and counts; the native one has no arrays of its own.
    EXPECT_EQ(std::memcmp(&S(ns[i])->boundingBox, &S(ps[i])->boundingBox, sizeof(SgBBox)), 0) << i;
    EXPECT_EQ(S(ns[i])->numVertices, S(ps[i])->numVertices) << i;
    EXPECT_EQ(S(ns[i])->numTriangles, S(ps[i])->numTriangles) << i;
    EXPECT_EQ(S(ns[i])->triangles, 0u) << i;
    EXPECT_EQ(S(ns[i])->vertices, 0u) << i;
    EXPECT_NE(S(ps[i])->triangles, 0u) << i;
    // Each sector's cache holds one entry a mesh, its packet as the file holds it.
    const GuestAddress word = sg_mesh_cache_word_sector(S(ns[i]));
    ASSERT_NE(word, 0u);
    const GuestAddress cache = qz_guest_read32(word);
    ASSERT_NE(cache, 0u) << i;
    ASSERT_EQ(qz_guest_read32(cache), meshes[i]) << i;
    for (uint32_t m = 0; m < meshes[i]; ++m) {
      const GuestAddress e = qz_guest_read32(cache + 4 + 4 * m);
      ASSERT_NE(e, 0u);
      EXPECT_EQ(qz_guest_ptr<SgResEntry>(e)->owner, ns[i]);
      const std::vector<uint32_t>& want = m == 0 ? one : two;
      const GuestAddress packet = sg_native_entry_packet(e);
      EXPECT_EQ(packet % 128, 0u);
      EXPECT_EQ(std::memcmp(qz_g2h(packet), want.data(), 4 * want.size()), 0) << i << " " << m;
    }
  }
  EXPECT_EQ(qzsg_SgpWorldDestroy(n), 1);
  EXPECT_EQ(qzsg_SgpWorldDestroy(p), 1);
}

}  // namespace
