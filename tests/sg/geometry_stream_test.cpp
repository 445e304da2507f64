// The geometry chunk: round trips through the writer and the reader, streams made by the
// independent builder (triangle order, versions, morph targets, a bin-mesh extension, no
// vertices), sizes, the chunk-info reader and a family of hostile streams refused without a
// write outside the records.
#include <vector>

#include "geometry_builder.h"
#include "sg/sg_geometry.h"
#include "sg/sg_mesh.h"
#include "sg_geometry_fixture.h"

namespace {

using namespace sgtest;
using Tri = GeometryChunk::Triangle;

class GeometryStream : public GeometryFixture {
 protected:
  // Reads a geometry from a stream that starts with a geometry chunk header; `leaked` (when
  // given) receives the blocks a failed read left behind.
  SgpGeometry* read(const std::vector<uint8_t>& bytes, int32_t* leaked = nullptr) {
    SgStream* s = read_stream(bytes);
    const uint32_t live = arena().live;
    SgpGeometry* geo = nullptr;
    uint32_t length = 0, version = 0;
    if (qzsg_SgStreamFindChunk(s, kSgChunkGeometry, &length, &version)) geo = qzsg_SgpGeometryStreamRead(s);
    if (leaked) *leaked = static_cast<int32_t>(arena().live - live);
    qzsg_SgStreamClose(s, nullptr);
    return geo;
  }
  std::vector<uint8_t> write(const SgpGeometry* geo) {
    SgStream* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_EQ(qzsg_SgpGeometryStreamWrite(geo, s), geo);
    SgMemory m{};
    qzsg_SgStreamClose(s, &m);
    std::vector<uint8_t> out(m.length);
    if (m.length) std::memcpy(out.data(), qz_g2h(m.start), m.length);
    return out;
  }
  static std::vector<uint16_t> u16s(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
    std::vector<uint16_t> out(n);
    std::memcpy(out.data(), bytes.data() + at, 2 * n);
    return out;
  }
};

TEST_F(GeometryStream, StoredTriangleOrderOfVersion36001) {
  GeometryChunk c = GeometryChunk::sound(6, {{3, 4, 5, 1}, {0, 1, 2, 0}}, 0, 2);
  c.structStamp = ChunkBuilder::stamp(0x36001, 0);
  const std::vector<uint8_t> bytes = c.build();
  SgpGeometry* geo = read(bytes);
  ASSERT_NE(geo, nullptr);
  const SgpTriangle* t = sg_geometry_triangles(geo);
  EXPECT_EQ(t[0].vertIndex[0], 3);
  EXPECT_EQ(t[0].vertIndex[1], 4);
  EXPECT_EQ(t[0].vertIndex[2], 5);
  EXPECT_EQ(t[0].matIndex, 1);
  EXPECT_EQ(t[1].vertIndex[2], 2);
  // Written back, the triangle (3, 4, 5) with material 1 is the u16 sequence 4, 3, 1, 5.
  const std::vector<uint8_t> out = write(geo);
  const size_t triangles = 12 + 12 + 16;  // geometry and struct headers, then the counts
  EXPECT_EQ(u16s(out, triangles, 4), (std::vector<uint16_t>{4, 3, 1, 5}));
  qzsg_SgpGeometryDestroy(geo);
}

TEST_F(GeometryStream, RoundTripKeepsEverything) {
  GeometryChunk c = GeometryChunk::sound(4, {{0, 1, 2, 0}, {1, 2, 3, 1}, {2, 3, 0, 0}},
                                         kSgGeometryPrelit | kSgGeometryNormals | 0x20000, 2);
  c.targetCount = 2;
  c.targets.push_back(c.targets[0]);
  for (float& f : c.targets[1].positions) f += 10.0f;
  c.targets[1].sphere[3] = 9.0f;
  for (size_t i = 0; i < c.prelit.size(); ++i) c.prelit[i] = static_cast<uint8_t>(i * 7);
  SgpGeometry* geo = read(c.build());
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(geo->numTexCoordSets, 2);
  EXPECT_EQ(geo->numMorphTargets, 2);
  EXPECT_EQ(geo->matList.count, 2);
  ASSERT_NE(geo->mesh, 0u);
  EXPECT_EQ(qz_guest_ptr<SgpMeshHeader>(geo->mesh)->numMeshes, 2);
  const SgpMorphTarget* t1 = sg_geometry_morph_target(geo, 1);
  EXPECT_EQ(t1->boundingSphere.radius, 9.0f);
  EXPECT_EQ(qz_guest_ptr<float>(t1->verts)[3], 11.0f);
  // Positions and normals announced together arrive in one read: the normals right behind.
  EXPECT_EQ(t1->normals, t1->verts + 48);
  EXPECT_EQ(qz_guest_ptr<float>(t1->normals)[1], 1.0f);
  EXPECT_EQ(qz_guest_ptr<uint8_t>(geo->preLitLum)[5], 35);
  EXPECT_EQ(qz_guest_ptr<float>(geo->texCoords[1])[2], 1.25f);

  const std::vector<uint8_t> out = write(geo);
  ASSERT_EQ(out.size(), 12u + static_cast<uint32_t>(qzsg_SgpGeometryStreamGetSize(geo)));
  SgpGeometry* back = read(out);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags, geo->flags);
  EXPECT_EQ(back->numTriangles, 3);
  EXPECT_EQ(0, std::memcmp(qz_g2h(back->triangles), qz_g2h(geo->triangles), 24));
  EXPECT_EQ(0, std::memcmp(qz_g2h(back->preLitLum), qz_g2h(geo->preLitLum), 16));
  EXPECT_EQ(0, std::memcmp(qz_g2h(back->texCoords[1]), qz_g2h(geo->texCoords[1]), 32));
  for (int i = 0; i < 2; ++i) {
    const SgpMorphTarget* a = sg_geometry_morph_target(geo, i);
    const SgpMorphTarget* b = sg_geometry_morph_target(back, i);
    EXPECT_EQ(0, std::memcmp(&a->boundingSphere, &b->boundingSphere, 16));
    EXPECT_EQ(0, std::memcmp(qz_g2h(a->verts), qz_g2h(b->verts), 96));
  }
  // The writer's own bytes read back to the same bytes.
  EXPECT_EQ(write(back), out);
  qzsg_SgpGeometryDestroy(back);
  qzsg_SgpGeometryDestroy(geo);
}

TEST_F(GeometryStream, VersionWindowOfTheStructChunk) {
  for (uint32_t v : {0x34FFFu, 0x37003u}) {
    GeometryChunk c = GeometryChunk::sound(3, {{0, 1, 2, 0}}, 0, 1);
    c.structStamp = ChunkBuilder::stamp(v, 0);
    take_error();
    EXPECT_EQ(read(c.build()), nullptr) << std::hex << v;
    EXPECT_EQ(take_error().code, kSgErrBadVersion);
  }
  for (uint32_t v : {0x35000u, 0x37002u}) {
    GeometryChunk c = GeometryChunk::sound(3, {{0, 1, 2, 0}}, 0, 1);
    c.structStamp = ChunkBuilder::stamp(v, 0);
    SgpGeometry* geo = read(c.build());
    EXPECT_NE(geo, nullptr) << std::hex << v;
    if (geo) qzsg_SgpGeometryDestroy(geo);
  }
  GeometryChunk late = GeometryChunk::sound(3, {{0, 1, 2, 0}}, 0, 1);
  late.listStamp = ChunkBuilder::stamp(0x37003, 0);
  int32_t leaked = -1;
  EXPECT_EQ(read(late.build(), &leaked), nullptr);
  EXPECT_EQ(leaked, 0);
}

TEST_F(GeometryStream, NoVerticesStoresNoTriangles) {
  GeometryChunk c;
  c.triangleCount = 5;
  SgpGeometry* geo = read(c.build());
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(geo->numTriangles, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sg_geometry_triangles(geo)[i].matIndex, kSgNoMaterial);
  EXPECT_EQ(geo->mesh, kSgEmptyMeshHeader);
  EXPECT_EQ(qzsg_func_003c2bd0(geo), 16 + 24);
  qzsg_SgpGeometryDestroy(geo);
}

// The bin-mesh extension's reader of this test: the mesh header from the stream.
SgStream* read_bin_mesh(SgStream* s, int32_t, void* object, int32_t, int32_t) {
  auto* geo = static_cast<SgpGeometry*>(object);
  SgpMeshHeader* h = qzsg__sgpMeshRead(s, geo, &geo->matList);
  geo->mesh = h ? qz_h2g(h) : 0;
  return h ? s : nullptr;
}

TEST_F(GeometryStream, BinMeshExtensionKeepsItsHeader) {
  ASSERT_GE(qzsg_SgpGeometryRegisterPlugin(0, kSgBinMeshPluginId, nullptr, nullptr, nullptr), 0);
  ASSERT_GE(qzsg_SgpGeometryRegisterPluginStream(kSgBinMeshPluginId, read_bin_mesh, nullptr, nullptr), 0);
  GeometryChunk c = GeometryChunk::sound(4, {{0, 1, 2, 0}, {1, 2, 3, 0}}, kSgGeometryTriStrip, 1);
  // One strip of four indices with material 0.
  c.extension.push_back({kSgBinMeshPluginId, ChunkBuilder().u32(1).u32(1).u32(4).u32(4).u32(0).u32(0).u32(1).u32(2).u32(3).build()});
  SgpGeometry* geo = read(c.build());
  ASSERT_NE(geo, nullptr);
  const SgpMeshHeader* h = qz_guest_ptr<SgpMeshHeader>(geo->mesh);
  EXPECT_EQ(h->serialNum, 1);  // read, not rebuilt by the unlock
  EXPECT_EQ(h->numMeshes, 1);
  EXPECT_EQ(h->totalIndicesInMesh, 4u);
  qzsg_SgpGeometryDestroy(geo);
}

TEST_F(GeometryStream, NativeStructSizeAndChunkInfo) {
  SgpGeometry* native = qzsg_SgpGeometryCreate(10, 0, kSgGeometryNative);
  EXPECT_EQ(qzsg_func_003c2bd0(native), 40);
  qzsg_SgpGeometryDestroy(native);

  // Two vertices with positions and no triangles: a struct of 16 + 24 + 24 = 64 bytes.
  GeometryChunk c = GeometryChunk::sound(2, {}, 0, 0);
  ChunkBuilder b;
  c.add_to(b);
  const std::vector<uint8_t> bytes = b.build();
  SgStream* s = read_stream(bytes);
  uint32_t length, version;
  ASSERT_TRUE(qzsg_SgStreamFindChunk(s, kSgChunkGeometry, &length, &version));
  SgpGeometryChunkInfo info{};
  int32_t consumed = 0;
  ASSERT_EQ(qzsg__sgpGeometryChunkInfoRead(s, &info, &consumed), &info);
  EXPECT_EQ(consumed, 64 + 12);
  EXPECT_EQ(info.numVertices, 2);
  EXPECT_EQ(info.numTriangles, 0);
  // The stream now stands at the material list chunk.
  uint32_t type = 0;
  ASSERT_TRUE(qzsg_SgStreamReadChunkHeader(s, &type, &length, &version, nullptr));
  EXPECT_EQ(type, 8u);
  qzsg_SgStreamClose(s, nullptr);
}

// Hostile streams: each is refused, nothing of the geometry stays allocated and no arena block's
// header was overwritten (a write through a null array address would fault the test).
TEST_F(GeometryStream, HostileStreamsAreRefusedWithoutStrayWrites) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto base = [] { return GeometryChunk::sound(4, {{0, 1, 2, 0}, {1, 2, 3, 0}}, 0x4, 1); };
  std::vector<Case> cases;
  {
    GeometryChunk c = base();
    c.format = 0x90000;
    cases.push_back({"nine texture-coordinate sets", c.build()});
    c.format = 0xFF0000;
    cases.push_back({"255 texture-coordinate sets", c.build()});
  }
  {
    GeometryChunk c = base();
    c.triangleCount = 0x20000001;  // 8 x T wraps in 32 bits
    cases.push_back({"8 x triangles overflows", c.build()});
    c.triangleCount = 0x7FFFFFFF;
    cases.push_back({"triangles past the chunk", c.build()});
  }
  {
    GeometryChunk c = base();
    c.format = 0x80004;
    c.vertexCount = 0xFFFF;  // 8 x V x 8 sets: 4 MB from a small chunk
    cases.push_back({"8 x vertices x sets past the chunk", c.build()});
  }
  {
    GeometryChunk c = base();
    c.targetCount = 0x0AAAAAAB;
    cases.push_back({"morph-target count overflows", c.build()});
    c.targetCount = -3;
    cases.push_back({"negative morph-target count", c.build()});
  }
  {
    GeometryChunk c = base();
    c.format |= kSgGeometryNative;
    c.prelit.clear();
    c.texCoords.clear();
    c.triangles.clear();
    c.triangleCount = 0;
    cases.push_back({"native target announces positions", c.build()});
  }
  {
    GeometryChunk c = base();
    c.targets[0].hasNormals = 1;
    c.targets[0].normals = c.targets[0].positions;
    cases.push_back({"normals without the normals flag", c.build()});
  }
  {
    GeometryChunk c = base();
    c.texCoords[0].resize(4);
    c.structLength = 16 + 32 + 16 + 24 + 48;  // claims the full struct
    cases.push_back({"texture coordinates cut short", c.build(12 + 12 + 16 + 16)});
  }
  {
    GeometryChunk c = base();
    c.triangles[1].v2 = 4;
    cases.push_back({"vertex index past the vertices", c.build()});
  }
  {
    GeometryChunk c = base();
    c.triangles[0].material = 1;
    cases.push_back({"material index past the list", c.build()});
    c.triangles[0].material = 0xFFFF;
    cases.push_back({"no material with a non-empty list", c.build()});
  }
  {
    const std::vector<uint8_t> whole = base().build();
    for (size_t cut : {size_t{30}, size_t{60}, size_t{100}, whole.size() - 20})
      cases.push_back({"stream cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))});
  }
  for (const Case& c : cases) {
    int32_t leaked = -1;
    EXPECT_EQ(read(c.bytes, &leaked), nullptr) << c.what;
    EXPECT_EQ(leaked, 0) << c.what;
    // Every block of the arena still has its header.
    for (GuestAddress at = kArenaBase; at < arena().top;) {
      const uint32_t* h = qz_guest_ptr<uint32_t>(at);
      ASSERT_TRUE(h[1] == kLive || h[1] == kDead) << c.what << " at " << std::hex << at;
      at += (h[0] + 16 + 15) & ~15u;
    }
  }
}

}  // namespace
