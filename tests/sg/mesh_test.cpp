// Meshes: the mesh module's serial numbers and primitive-type tables, build meshes, header
// destruction and the bin-mesh data (sizes, batches, native owners, hostile counts and indices).
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_geometry.h"
#include "sg/sg_mesh.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// Turns a host pointer into a guest address, with null becoming 0.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// Where the module's block starts inside the engine globals. Open and close have to be given the
// same offset.
constexpr int32_t kMeshOffset = 0x200;

// Runs each test with the engine, the streams and the mesh module open, and an owner geometry
// whose vertex and material counts are the limits that mesh data is checked against.
class Meshes : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
    ASSERT_NE(qzsg__sgpMeshOpen(globals(), kMeshOffset, 48), nullptr);
    // An owner: a geometry record of 10 vertices with a list of two materials (addresses only).
    owner_ = qz_guest_ptr<SgpGeometry>(block(sizeof(SgpGeometry)));
    *owner_ = SgpGeometry{};
    // The type and the vertex count matter to the readers: with 10 vertices, 9 is the highest
    // index accepted.
    owner_->type = kSgGeometryType;
    owner_->numVertices = 10;
    materials_ = block(8);
    qz_guest_write32(materials_, 0x1000);
    qz_guest_write32(materials_ + 4, 0x2000);
    owner_->matList = SgpMaterialList{materials_, 2, 2};
  }
  void TearDown() override {
    // The module closes before the engine, whose globals hold its block.
    qzsg__sgpMeshClose(globals(), kMeshOffset, 48);
    Engine::TearDown();
  }
  // A header of the given meshes {indices, material} in one block, as the generator lays it out.
  SgpMeshHeader* make_header(const std::vector<std::pair<std::vector<uint16_t>, GuestAddress>>& meshes,
                             uint32_t flags = kSgMeshTriStrip) {
    uint32_t total = 0;
    for (const auto& m : meshes) total += static_cast<uint32_t>(m.first.size());
    // One block holds the 16-byte header, 12 bytes for each mesh record and 2 for each index. One
    // mesh of three indices takes 16 + 12 + 6 = 34 bytes.
    auto* h = qzsg__sgpMeshHeaderCreate(16 + 12 * static_cast<uint32_t>(meshes.size()) + 2 * total);
    *h = SgpMeshHeader{flags, static_cast<uint16_t>(meshes.size()), 7, total, 0};
    SgpMesh* mesh = sg_mesh_first(h);
    // The indices start right behind the last mesh record. The pool pointer then moves on as they
    // are copied, so each record has to take its address before its own copy starts.
    auto* pool = reinterpret_cast<uint16_t*>(mesh + meshes.size());
    for (const auto& m : meshes) {
      *mesh = SgpMesh{g(pool), static_cast<uint32_t>(m.first.size()), m.second};
      for (uint16_t i : m.first) *pool++ = i;
      ++mesh;
    }
    return h;
  }
  // Writes the header to a memory stream and returns a copy of the bytes. Closing the stream hands
  // over its buffer through m, so the length is known only after that.
  std::vector<uint8_t> written(const SgpMeshHeader* h) {
    SgStream* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_EQ(qzsg__sgpMeshWrite(h, owner_, s, &owner_->matList), s);
    SgMemory m{};
    qzsg_SgStreamClose(s, &m);
    std::vector<uint8_t> out(m.length);
    if (m.length) std::memcpy(out.data(), qz_g2h(m.start), m.length);
    return out;
  }
  // Reads a header; `leaked` (when given) receives the blocks the read left behind beyond its result.
  SgpMeshHeader* read(const std::vector<uint8_t>& bytes, int32_t* leaked = nullptr) {
    SgStream* s = read_stream(bytes);
    const uint32_t live = arena().live;
    SgpMeshHeader* h = qzsg__sgpMeshRead(s, owner_, &owner_->matList);
    // Measured while the stream is still open, so its own blocks cancel out. A header that was
    // read successfully is one expected block and is subtracted.
    if (leaked) *leaked = static_cast<int32_t>(arena().live - live) - (h ? 1 : 0);
    qzsg_SgStreamClose(s, nullptr);
    return h;
  }
  static std::vector<uint16_t> indices(const SgpMesh& m) {
    const uint16_t* p = qz_guest_ptr<uint16_t>(m.indices);
    return std::vector<uint16_t>(p, p + m.numIndices);
  }
  SgpGeometry* owner_ = nullptr;
  GuestAddress materials_ = 0;
};

TEST_F(Meshes, OpenFillsSerialAndPrimitiveTables) {
  SgpMeshGlobals* m = sg_mesh_globals();
  EXPECT_EQ(qz_h2g(m), kSgEngineGlobals + kMeshOffset);
  EXPECT_EQ(qzsg__sgpMeshGetNextSerialNumber(), 1);
  EXPECT_EQ(qzsg__sgpMeshGetNextSerialNumber(), 2);
  const uint8_t* table = m->meshFlagsToPrimType;
  // Single flags each map to one type, while combinations such as 3 or 31 map to 0.
  const std::vector<std::pair<uint32_t, uint8_t>> flagsToType = {{0, 3}, {1, 4}, {2, 5}, {4, 1}, {8, 2}, {16, 6}, {3, 0}, {31, 0}};
  for (const auto& [flags, type] : flagsToType) EXPECT_EQ(table[flags], type) << "flags " << flags;
  // The entry for primitive type t lies t bytes after the first table's last entry.
  const uint8_t expected[7] = {0, 4, 8, 0, 1, 2, 16};
  // The second table runs the other way: flags 1 give type 4, and entry 31 + 4 gives back 1. Type
  // 0 is not looked up, since it would land on the first table's last entry.
  for (int t = 1; t <= 6; ++t) EXPECT_EQ(table[31 + t], expected[t]) << "type " << t;
}

TEST_F(Meshes, BuildMeshGrowsOneTriangleAtATime) {
  SgpBuildMesh* b = qzsg__sgpBuildMeshCreate(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->triangleCapacity, 0u);
  EXPECT_EQ(b->triangles, 0u);
  ASSERT_EQ(qzsg__sgpBuildMeshAddTriangle(b, 0x1000, 1, 2, 3, 4, 5, 6, 7), b);
  EXPECT_EQ(b->triangleCapacity, 1u);
  // The first word before a block is its size, so the array holds exactly one 20-byte triangle.
  EXPECT_EQ(arena_header(qz_g2h(b->triangles))[0], 20u);
  ASSERT_EQ(qzsg__sgpBuildMeshAddTriangle(b, 0x2000, 8, 9, 10, 11, 12, 13, 14), b);
  EXPECT_EQ(b->triangleCapacity, 2u);
  // The array address is read again after the second add, because growing may have moved the
  // triangles.
  const SgpBuildMeshTriangle& t = qz_guest_ptr<SgpBuildMeshTriangle>(b->triangles)[1];
  EXPECT_EQ(t.vertIndex[0], 8);
  EXPECT_EQ(t.vertIndex[2], 10);
  EXPECT_EQ(t.material, 0x2000u);
  EXPECT_EQ(t.matIndex, 11);
  EXPECT_EQ(t.textureIndex, 12);
  EXPECT_EQ(t.rasterIndex, 13);
  EXPECT_EQ(t.pipelineIndex, 14);
  EXPECT_EQ(qzsg__sgpBuildMeshDestroy(b), 1);

  SgpBuildMesh* sized = qzsg__sgpBuildMeshCreate(5);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->triangleCapacity, 5u);
  EXPECT_EQ(arena().hints.back(), kSgBuildMeshTrianglesHint);
  // Five adds fill the reserved room exactly, so the capacity must not change.
  for (int i = 0; i < 5; ++i) qzsg__sgpBuildMeshAddTriangle(sized, 0, i, i, i, 0, 0, 0, 0);
  EXPECT_EQ(sized->triangleCapacity, 5u);
  qzsg__sgpBuildMeshDestroy(sized);

  // The game's guest forms take and give guest addresses.
  const GuestAddress guest = func_00495b10(0);
  ASSERT_NE(guest, 0u);
  // The last argument is wider than its 16-bit field, so 0x10004 is stored as 4.
  EXPECT_EQ(func_00495cf0(guest, 0x3000, 4, 5, 6, 1, 2, 3, 0x10004), guest);
  const SgpBuildMeshTriangle& gt = *qz_guest_ptr<SgpBuildMeshTriangle>(qz_guest_ptr<SgpBuildMesh>(guest)->triangles);
  EXPECT_EQ(gt.vertIndex[1], 5);
  EXPECT_EQ(gt.pipelineIndex, 4);
  EXPECT_EQ(gt.material, 0x3000u);
  qzsg__sgpBuildMeshDestroy(qz_guest_ptr<SgpBuildMesh>(guest));
}

TEST_F(Meshes, BuildMeshOutOfMemoryRecordsAndGivesNothing) {
  qzsg__sgpBuildMeshDestroy(qzsg__sgpBuildMeshCreate(0));  // the free list has its block
  take_error();
  const uint32_t live = arena().live;
  // Refuses requests above 99 bytes: the array of ten triangles needs 200, while small blocks
  // still succeed. The failed create must then leave the live count as it was.
  arena().fail_above = 99;
  EXPECT_EQ(qzsg__sgpBuildMeshCreate(10), nullptr);
  EXPECT_TRUE(take_error().code == kSgErrNoMemory);
  EXPECT_EQ(arena().live, live);
  arena().fail_above = 0xFFFFFFFF;
  SgpBuildMesh* b = qzsg__sgpBuildMeshCreate(0);
  arena().fail_after = 0;
  EXPECT_EQ(qzsg__sgpBuildMeshAddTriangle(b, 0, 0, 1, 2, 0, 0, 0, 0), nullptr);
  // The count rises only once there is room for the triangle, so a failed add leaves the mesh as
  // it was and it can still be destroyed.
  EXPECT_EQ(b->numTriangles, 0u);
  arena().fail_after = -1;
  qzsg__sgpBuildMeshDestroy(b);
}

TEST_F(Meshes, BuildMeshWithTheModuleClosedFailsAsOutOfMemory) {
  qzsg__sgpMeshClose(globals(), kMeshOffset, 48);
  ASSERT_EQ(qz_guest_read32(kSgBuildMeshFreeListWord), 0u);
  take_error();
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg__sgpBuildMeshCreate(4), nullptr);
  EXPECT_EQ(take_error().code, kSgErrNoMemory);
  EXPECT_EQ(arena().live, live);
  // Opened again because TearDown closes the module once more.
  ASSERT_NE(qzsg__sgpMeshOpen(globals(), kMeshOffset, 48), nullptr);
}

TEST_F(Meshes, DestroyLeavesTheSharedEmptyHeader) {
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg__sgpMeshDestroy(qz_guest_ptr<SgpMeshHeader>(kSgEmptyMeshHeader)), 1);
  // The shared header sits at a fixed guest address and was never allocated, so passing it to the
  // arena's free would be counted as a bad free.
  EXPECT_EQ(arena().bad_frees, 0u);
  SgpMeshHeader* h = make_header({{{0, 1, 2}, 0x1000}});
  EXPECT_EQ(arena().live, live + 1);
  EXPECT_EQ(qzsg__sgpMeshDestroy(h), 1);
  EXPECT_EQ(arena().live, live);
}

TEST_F(Meshes, ForAllMeshesStopsAtFirstNull) {
  SgpMeshHeader* h = make_header({{{0, 1, 2}, 0x1000}, {{3, 4, 5}, 0x2000}, {{6, 7, 8}, 0x1000}});
  // Static because the callback has to be a plain function pointer and cannot capture. It is
  // cleared in case the test runs more than once.
  static std::vector<GuestAddress> seen;
  seen.clear();
  auto cb = [](SgpMesh* m, SgpMeshHeader*, void*) -> SgpMesh* {
    seen.push_back(m->material);
    return seen.size() < 2 ? m : nullptr;
  };
  // The second call returns null, so the third mesh is never visited. The header comes back even
  // when the walk stops early.
  EXPECT_EQ(qzsg__sgpMeshHeaderForAllMeshes(h, cb, nullptr), h);
  EXPECT_EQ(seen, (std::vector<GuestAddress>{0x1000, 0x2000}));
  qzsg__sgpMeshDestroy(h);
}

TEST_F(Meshes, BinMeshRoundTripInBatches) {
  std::vector<uint16_t> long_run(300);
  // The remainder keeps every index below the owner's 10 vertices, otherwise reading the data back
  // would refuse it.
  for (uint16_t i = 0; i < 300; ++i) long_run[i] = i % 10;
  SgpMeshHeader* h = make_header({{long_run, 0x2000}, {{1, 2, 3}, 0x1000}, {{4, 5, 6}, 0x3000}});
  const std::vector<uint8_t> bytes = written(h);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(qzsg__sgpMeshSize(h, owner_)));
  // Indices take 4 bytes in the stream but 2 in memory, so the whole is 12 + 24 + 1224 = 1260
  // bytes.
  ASSERT_EQ(bytes.size(), 12u + 3 * 8 + 4 * 306);
  // The head holds flags, mesh count and total, followed by the first mesh's index count and
  // material index. Material 0x2000 is second in the list, hence the 1.
  const std::vector<uint8_t> expected_head = ChunkBuilder().u32(1).u32(3).u32(306).u32(300).u32(1).build();
  EXPECT_TRUE(std::equal(expected_head.begin(), expected_head.end(), bytes.begin()));
  // The material missing from the owner's list is written as index 0.
  const size_t third = 12 + 8 + 1200 + 8 + 12;
  EXPECT_EQ(bytes[third + 4], 0);

  SgpMeshHeader* back = read(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags, 1u);
  EXPECT_EQ(back->numMeshes, 3);
  EXPECT_EQ(back->totalIndicesInMesh, 306u);
  EXPECT_EQ(back->firstMeshOffset, 0u);
  // The serial number is not stored: the header was made with 7, but reading gives it the next
  // number from the module.
  EXPECT_EQ(back->serialNum, 1);
  const SgpMesh* m = sg_mesh_first(back);
  EXPECT_EQ(indices(m[0]), long_run);
  EXPECT_EQ(m[0].material, 0x2000u);
  EXPECT_EQ(indices(m[1]), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(m[1].material, 0x1000u);
  // Material 0x3000 was written as index 0, so it comes back as the first material in the list.
  EXPECT_EQ(m[2].material, 0x1000u);
  // The first mesh's 300 indices take 600 bytes, and the next mesh follows directly.
  EXPECT_EQ(m[1].indices, m[0].indices + 600);
  SgpMeshHeader* again = read(bytes);
  EXPECT_EQ(again->serialNum, 2);
  qzsg__sgpMeshDestroy(again);
  qzsg__sgpMeshDestroy(back);
  qzsg__sgpMeshDestroy(h);
}

TEST_F(Meshes, NativeOwnerCarriesNoIndices) {
  owner_->flags = kSgGeometryNative;
  SgpMeshHeader* h = make_header({{{0, 1, 2, 3}, 0x1000}, {{4, 5}, 0x2000}});
  const std::vector<uint8_t> bytes = written(h);
  EXPECT_EQ(bytes.size(), 12u + 2 * 8);
  EXPECT_EQ(qzsg__sgpMeshSize(h, owner_), 28);
  SgpMeshHeader* back = read(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(arena_header(back)[0], 16u + 2 * 12);
  const SgpMesh* m = sg_mesh_first(back);
  // A native owner's data keeps the index counts but no indices. Both meshes point at the end of
  // the block, so these addresses must not be read through.
  const GuestAddress past_meshes = g(back) + 16 + 2 * 12;
  EXPECT_EQ(m[0].indices, past_meshes);
  EXPECT_EQ(m[1].indices, past_meshes);
  EXPECT_EQ(m[0].numIndices, 4u);
  EXPECT_EQ(m[1].material, 0x2000u);
  qzsg__sgpMeshDestroy(back);
  qzsg__sgpMeshDestroy(h);
}

// Hostile bin-mesh data: each case is refused with nothing left allocated.
TEST_F(Meshes, HostileBinMeshDataIsRefusedWithoutLeaks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read_error;  // the mend's own error (a short read reports the stream's)
  };
  // Each inner list is an index count, a material index and then the indices. The count is written
  // as given, even where it does not match, so that false data can be built.
  auto data = [](uint32_t count, uint32_t total, const std::vector<std::vector<uint32_t>>& meshes) {
    ChunkBuilder b;
    b.u32(0).u32(count).u32(total);
    for (const auto& m : meshes) {
      b.u32(m[0]).u32(m[1]);
      for (size_t i = 2; i < m.size(); ++i) b.u32(m[i]);
    }
    return b.build();
  };
  // The limits are met from just outside: material 2 of two, vertex 10 of ten. The huge total, at
  // 2 bytes an index, needs more than 32 bits can count.
  const std::vector<Case> cases = {
      {"mesh count beyond 16 bits", data(0x10000, 0, {}), true},
      {"indices beyond the total", data(2, 3, {{3, 0, 0, 1, 2}, {3, 1, 3, 4, 5}}), true},
      {"indices short of the total", data(1, 6, {{3, 0, 0, 1, 2}}), true},
      {"total too large for memory", data(1, 0xFFFFFFF0u, {{3, 0, 0, 1, 2}}), true},
      {"material index past the list", data(1, 3, {{3, 2, 0, 1, 2}}), true},
      {"vertex index past the vertices", data(1, 3, {{3, 0, 0, 10, 2}}), true},
      {"indices cut short", ChunkBuilder().u32(0).u32(1).u32(3).u32(3).u32(0).u32(0).build(), false},
      {"mesh pair cut short", ChunkBuilder().u32(0).u32(2).u32(3).u32(3).u32(0).u32(0).u32(1).u32(2).u32(3).build(), false},
      {"header cut short", ChunkBuilder().u32(0).u32(1).build(), false},
  };
  for (const Case& c : cases) {
    take_error();
    // Starts at -1 so that a 0 below can come only from the read itself.
    int32_t leaked = -1;
    EXPECT_EQ(read(c.bytes, &leaked), nullptr) << c.what;
    EXPECT_EQ(leaked, 0) << c.what;
    const SgError e = take_error();
    // For data cut short only the null result and the absence of leaks are checked, because the
    // error then comes from the stream.
    if (c.read_error) {
      EXPECT_TRUE(e.code == kSgErrRead) << c.what;
    }
  }
}

}  // namespace
