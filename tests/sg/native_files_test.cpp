// A clump file whose geometry keeps its drawable data in console-native form (format bit
// 0x01000000, one transfer packet per material in the geometry's native-data plug-in chunk),
// written from the format apart from the engine's writers, read beside the same clump in the
// engine's stream form; and written back by the engine and read again.
#include <cstring>
#include <vector>

#include "chunk_builder.h"
#include "clump_builder.h"
#include "dma_packet_builder.h"
#include "geometry_builder.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"
#include "sg_clump_fixture.h"

namespace native_files {

using namespace sgtest;

constexpr uint32_t kMeshData = 0x50E, kNativeData = 0x510;

struct Packet {
  uint32_t flag;
  std::vector<uint32_t> words;  // id-3 address words as quadword offsets, as a file holds them
};

// The native-data chunk: struct header, platform word 4, then per mesh {byte count, flag, packet}.
std::vector<uint8_t> native_chunk(const std::vector<Packet>& packets) {
  ChunkBuilder b;
  b.begin(1).u32(4);
  for (const Packet& p : packets) {
    b.u32(uint32_t(4 * p.words.size())).u32(p.flag);
    for (uint32_t w : p.words) b.u32(w);
  }
  return b.end().build();
}

// The mesh chunk of a native geometry: {flags, mesh count, index total}, then per mesh {index
// count, material index}, no indices.
std::vector<uint8_t> native_meshes(uint32_t count) {
  ChunkBuilder b;
  b.u32(1).u32(count).u32(3 * count);
  for (uint32_t i = 0; i < count; ++i) b.u32(3).u32(i);
  return b.build();
}

// Three vertices, one triangle, two materials; native: the counts and the bounding sphere only,
// the meshes without indices and the drawable data in the native-data chunk.
GeometryChunk shape(bool native, const std::vector<Packet>& packets) {
  GeometryChunk g = GeometryChunk::sound(3, {{0, 1, 2, 1}}, native ? kSgGeometryNative : 0, 2);
  const float sphere[4] = {0.5f, 1.0f, -1.0f, 2.5f};
  std::memcpy(g.targets[0].sphere, sphere, sizeof sphere);
  if (native) {
    g.triangles.clear();
    g.targets[0].hasPositions = 0;
    g.targets[0].positions.clear();
    g.extension.push_back({kMeshData, native_meshes(uint32_t(packets.size()))});
    g.extension.push_back({kNativeData, native_chunk(packets)});
  }
  return g;
}

std::vector<uint8_t> clump_file(const GeometryChunk& g) {
  clump::Clump c;
  clump::Frame f;
  f.matrix[9] = 4.0f;  // position x
  c.frames = {f};
  clump::Geometry geometry;
  geometry.chunk = g.build();
  c.geometries = {geometry};
  c.atomics = {clump::Atomic{}};
  return clump::body(c);
}

class NativeFiles : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    *sg_world_sector_registry() = SgPluginRegistry{sizeof(SgpWorldSector), sizeof(SgpWorldSector), 0, 0, 0, 0};
    ASSERT_EQ(qzsg__sgxWorldDevicePluginAttach(), 1);
    ASSERT_GE(qzsg_func_003c2b70(0, kMeshData, 0, 0, 0), 0);
    ASSERT_GE(qzsg_func_003c2ba0(kMeshData, fn(&qzsg_readGeometryMesh, "ppipii"), fn(&qzsg_writeGeometryMesh, "ppipii"),
                                 fn(&sizeGeometryMesh, "ipii")),
              0);
    ASSERT_GE(qzsg_func_003c2b70(0, kNativeData, 0, 0, 0), 0);
    ASSERT_GE(qzsg_func_003c2ba0(kNativeData, fn(&qzsg_readGeometryNative, "ppipii"), fn(&writeGeometryNative, "ppipii"),
                                 fn(&sizeGeometryNative, "ipii")),
              0);
    open_all();
  }
  SgpClump* read(const std::vector<uint8_t>& body) {
    return static_cast<SgpClump*>(qzsg_SgpClumpStreamRead(read_stream(body)));
  }
  static SgpGeometry* geometry_of(SgpClump* c) {
    const std::vector<SgpAtomic*> all = atomics_of(c);
    return all.size() == 1 ? qz_guest_ptr<SgpGeometry>(all[0]->geometry) : nullptr;
  }
  // Engine blocks allocated after the serial that are still live (the test's own buffers, the
  // stream copies among them, have hint 0).
  static int engine_blocks_since(uint32_t serial) {
    int n = 0;
    for (GuestAddress a = kArenaBase; a < arena().top;) {
      const uint32_t* h = static_cast<const uint32_t*>(qz_g2h(a));
      if (h[1] == kLive && h[2] != 0 && h[3] > serial) ++n;
      a += (h[0] + 16 + 15) & ~15u;
    }
    return n;
  }
  static GuestAddress cache_of(SgpGeometry* g) {
    const GuestAddress word = sg_mesh_cache_word_geometry(g);
    return word ? qz_guest_read32(word) : 0;
  }
  // Each cached entry's packet is the file's, its offsets turned into addresses in the new place.
  static void expect_packets(SgpGeometry* g, const std::vector<Packet>& packets, const char* what) {
    const GuestAddress cache = cache_of(g);
    ASSERT_NE(cache, 0u) << what;
    ASSERT_EQ(qz_guest_read32(cache), packets.size()) << what;
    for (uint32_t i = 0; i < packets.size(); ++i) {
      const GuestAddress e = qz_guest_read32(cache + 4 + 4 * i);
      ASSERT_NE(e, 0u) << what << " " << i;
      EXPECT_EQ(qz_guest_ptr<SgResEntry>(e)->owner, qz_h2g(g)) << what;
      const GuestAddress packet = sg_native_entry_packet(e);
      EXPECT_EQ(packet % (packets[i].flag ? 128 : 64), 0u) << what << " " << i;
      for (uint32_t w = 0; w < packets[i].words.size(); ++w) {
        uint32_t want = packets[i].words[w];
        const bool address_word = w % 4 == 1 && (packets[i].words[w - 1] >> 28 & 7) == 3;
        if (address_word) want = packet + 16 * want;
        EXPECT_EQ(qz_guest_read32(packet + 4 * w), want) << what << " mesh " << i << " word " << w;
      }
    }
  }
};

TEST_F(NativeFiles, ANativeClumpLoadsLikeItsStreamFormWithThePacketsInTheMeshCache) {
  // Mesh 0: a data tag of two quadwords, a reference to the packet's second quadword, the end;
  // mesh 1: one data quadword and the end (no reference: stored with flag 1).
  DmaPacket first, second;
  first.data(2).ref(1).end();
  second.data(1, 0x2000).end();
  const std::vector<Packet> packets = {{0, first.words()}, {1, second.words()}};
  const uint32_t serial = arena().allocations;
  SgpClump* native = read(clump_file(shape(true, packets)));
  SgpClump* plain = read(clump_file(shape(false, {})));
  ASSERT_NE(native, nullptr);
  ASSERT_NE(plain, nullptr);
  SgpGeometry* n = geometry_of(native);
  SgpGeometry* p = geometry_of(plain);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(p, nullptr);
  // What both forms share: the frame, the counts, the materials and the bounding sphere.
  const auto* nf = static_cast<const SgFrame*>(qz_g2h(native->frame));
  const auto* pf = static_cast<const SgFrame*>(qz_g2h(plain->frame));
  for (const auto member : {&SgMatrix::right, &SgMatrix::up, &SgMatrix::at, &SgMatrix::pos})
    EXPECT_EQ(std::memcmp(&(nf->modelling.*member), &(pf->modelling.*member), sizeof(SgV3d)), 0);
  EXPECT_EQ(nf->modelling.pos.x, 4.0f);
  EXPECT_EQ(n->flags & kSgGeometryNative, kSgGeometryNative);
  EXPECT_EQ(p->flags & kSgGeometryNative, 0u);
  EXPECT_EQ(n->numVertices, p->numVertices);
  EXPECT_EQ(n->numTriangles, p->numTriangles);
  EXPECT_EQ(n->matList.count, 2);
  EXPECT_EQ(p->matList.count, 2);
  const SgSphere& ns = sg_geometry_morph_target(n, 0)->boundingSphere;
  const SgSphere& ps = sg_geometry_morph_target(p, 0)->boundingSphere;
  EXPECT_EQ(std::memcmp(&ns, &ps, sizeof ns), 0);
  // The native form carries no vertex or triangle arrays; its drawable data is the packets.
  EXPECT_EQ(n->triangles, 0u);
  EXPECT_EQ(sg_geometry_morph_target(n, 0)->verts, 0u);
  EXPECT_NE(p->triangles, 0u);
  expect_packets(n, packets, "read");
  // Written back by the engine and read again: the same packets (a 64-byte placed packet is
  // written with the bytes up to its entry's end, which follow its end tag).
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgpClumpStreamWrite(native, w), native);
  const std::vector<uint8_t> written = taken_bytes(w);
  expect_packets(n, packets, "after the write");
  SgpClump* again = read(std::vector<uint8_t>(written.begin() + 12, written.end()));
  ASSERT_NE(again, nullptr);
  expect_packets(geometry_of(again), packets, "read again");
  qzsg_SgpClumpDestroy(again);
  qzsg_SgpClumpDestroy(native);
  qzsg_SgpClumpDestroy(plain);
  EXPECT_EQ(engine_blocks_since(serial), 0);
}

}  // namespace native_files
