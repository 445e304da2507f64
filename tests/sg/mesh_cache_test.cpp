// Mesh caches through reads, copies and destruction, and console-native packet data read into
// them, hostile packets among it.
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_world.h"
#include "sg_objects_fixture.h"

namespace {

using namespace sgtest;

int gDestroyed = 0;
void count_destroy(void*) { ++gDestroyed; }

class MeshCaches : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    set_registry(kSgWorldSectorRegistry, sizeof(SgpWorldSector));
    ASSERT_EQ(qzsg__sgxWorldDevicePluginAttach(), 1);
    atomicOffset_ = qzsg_SgpAtomicGetPluginOffset(kSgMeshCachePlugin);
    sectorOffset_ = qzsg_SgpWorldSectorGetPluginOffset(kSgMeshCachePlugin);
    ASSERT_GE(atomicOffset_, 0);
    ASSERT_GE(sectorOffset_, 0);
    open_streams();
    gDestroyed = 0;
  }
  static GuestAddress zeroed(uint32_t n) {
    const GuestAddress b = block(n);
    std::memset(qz_g2h(b), 0, n);
    return b;
  }
  static GuestAddress header(uint16_t meshes) {
    const GuestAddress h = zeroed(sizeof(SgpMeshHeader));
    qz_guest_ptr<SgpMeshHeader>(h)->numMeshes = meshes;
    return h;
  }
  static SgpGeometry* geometry(int32_t morphTargets, GuestAddress mesh, int32_t materials = 0) {
    auto* g = qz_guest_ptr<SgpGeometry>(zeroed(512));
    g->numMorphTargets = morphTargets;
    g->mesh = mesh;
    g->matList.count = materials;
    return g;
  }
  SgpAtomic* atomic(SgpGeometry* g) const {
    auto* a = qz_guest_ptr<SgpAtomic>(zeroed(512));
    a->type = 1;
    a->geometry = qz_h2g(g);
    return a;
  }
  SgpWorldSector* sector(GuestAddress mesh) const {
    auto* s = qz_guest_ptr<SgpWorldSector>(zeroed(512));
    s->type = -1;
    s->mesh = mesh;
    return s;
  }
  static GuestAddress cache_of(GuestAddress word) { return word ? qz_guest_read32(word) : 0; }
  static uint32_t count_of(GuestAddress word) { return qz_guest_read32(cache_of(word)); }
  int32_t atomicOffset_ = -1, sectorOffset_ = -1;
};

TEST_F(MeshCaches, AnAtomicReadPutsTheCacheOnASingleTargetGeometry) {
  SgpGeometry* g = geometry(1, header(3));
  SgpAtomic* a = atomic(g);
  EXPECT_EQ(qzsg_initAtomicMeshCache(a, atomicOffset_, 4), 1);
  const GuestAddress gw = sg_mesh_cache_word_geometry(g);
  ASSERT_NE(cache_of(gw), 0u);
  EXPECT_EQ(count_of(gw), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_read32(cache_of(gw) + 4 + 4 * i), 0u);
  EXPECT_EQ(cache_of(sg_mesh_cache_word_atomic(a)), 0u);
  // Read again with the same count: the same cache.
  const GuestAddress first = cache_of(gw);
  EXPECT_EQ(qzsg_initAtomicMeshCache(a, atomicOffset_, 4), 1);
  EXPECT_EQ(cache_of(gw), first);
  // Two morph targets: the atomic holds its own.
  SgpGeometry* morph = geometry(2, header(2));
  SgpAtomic* b = atomic(morph);
  EXPECT_EQ(qzsg_initAtomicMeshCache(b, atomicOffset_, 4), 1);
  EXPECT_EQ(count_of(sg_mesh_cache_word_atomic(b)), 2u);
  EXPECT_EQ(cache_of(sg_mesh_cache_word_geometry(morph)), 0u);
  // A cache that cannot be made fails the read.
  SgpGeometry* other = geometry(1, header(4));
  arena().fail_hint = kSgMeshCacheHint;
  EXPECT_EQ(qzsg_initAtomicMeshCache(atomic(other), atomicOffset_, 4), 0);
  arena().fail_hint = 0;
}

TEST_F(MeshCaches, CopiesGetTheirOwnCaches) {
  SgpGeometry* morph = geometry(2, header(3));
  SgpAtomic* source = atomic(morph);
  ASSERT_EQ(qzsg_initAtomicMeshCache(source, atomicOffset_, 4), 1);
  const GuestAddress sourceCache = cache_of(sg_mesh_cache_word_atomic(source));
  SgpAtomic* copy = atomic(morph);
  qz_guest_write32(sg_mesh_cache_word_atomic(copy), sourceCache);  // as the plain copy leaves it
  EXPECT_EQ(qzsg_pluginAtomicCopy(copy, source, atomicOffset_, 4), copy);
  const GuestAddress copied = cache_of(sg_mesh_cache_word_atomic(copy));
  EXPECT_NE(copied, 0u);
  EXPECT_NE(copied, sourceCache);
  EXPECT_EQ(qz_guest_read32(copied), 3u);
  EXPECT_TRUE(arena_header(qz_g2h(sourceCache))[1] == kLive);
  // One morph target: the geometry's cache serves and the atomic's word is cleared.
  SgpAtomic* single = atomic(geometry(1, header(3)));
  qz_guest_write32(sg_mesh_cache_word_atomic(single), 0x1234);
  EXPECT_EQ(qzsg_pluginAtomicCopy(single, source, atomicOffset_, 4), single);
  EXPECT_EQ(cache_of(sg_mesh_cache_word_atomic(single)), 0u);
  // A geometry without a mesh header keeps no cache; a sector gets one of its mesh count.
  SgpGeometry* bare = geometry(1, 0);
  qz_guest_write32(sg_mesh_cache_word_geometry(bare), 0x1234);
  EXPECT_EQ(qzsg_pluginGeometryCopy(bare, bare, qzsg_SgpGeometryGetPluginOffset(kSgMeshCachePlugin), 4), bare);
  EXPECT_EQ(cache_of(sg_mesh_cache_word_geometry(bare)), 0u);
  SgpWorldSector* ws = sector(header(5));
  EXPECT_EQ(qzsg_pluginSectorCopy(ws, ws, sectorOffset_, 4), ws);
  EXPECT_EQ(count_of(sg_mesh_cache_word_sector(ws)), 5u);
}

TEST_F(MeshCaches, DestroyingLeavesArenaEntriesToTheArena) {
  open_resources(0x4000);
  SgpWorldSector* ws = sector(header(2));
  ASSERT_EQ(qzsg_initSectorMeshCache(ws, sectorOffset_, 4), 1);
  const GuestAddress c = cache_of(sg_mesh_cache_word_sector(ws));
  // Slot 0: an entry linked in the arena; slot 1: a plain block outside it.
  SgResEntry* linked = qzsg_SgResourcesAllocateResEntry(ws, qz_guest_ptr<GuestAddress>(c + 4), 64, 0);
  ASSERT_NE(linked, nullptr);
  ASSERT_TRUE(linked->next || linked->prev);
  const GuestAddress plain = block(64);
  *qz_guest_ptr<SgResEntry>(plain) = SgResEntry{0, 0, 40, qz_h2g(ws), c + 8, fn(&count_destroy, "vp")};
  qz_guest_write32(c + 8, plain);
  EXPECT_EQ(qzsg_pluginObjectDestroy(ws, sectorOffset_, 4), ws);
  EXPECT_EQ(cache_of(sg_mesh_cache_word_sector(ws)), 0u);
  EXPECT_EQ(linked->ownerRef, 0u);
  EXPECT_TRUE(linked->next || linked->prev);
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_FALSE(arena_header(qz_g2h(plain))[1] == kLive);
  EXPECT_FALSE(arena_header(qz_g2h(c))[1] == kLive);
  EXPECT_EQ(arena().bad_frees, 0u);
}

// ---- Native data ----

struct Mesh {
  uint32_t flag;
  std::vector<uint32_t> packet;  // words
};
std::vector<uint8_t> native_chunk(const std::vector<Mesh>& meshes, uint32_t platform = 4,
                                  ChunkKnobs knobs = ChunkKnobs{}) {
  ChunkBuilder b;
  b.begin(1, knobs).u32(platform);
  for (const Mesh& m : meshes) {
    b.u32(uint32_t(4 * m.packet.size())).u32(m.flag);
    for (uint32_t w : m.packet) b.u32(w);
  }
  return b.end().build();
}

GuestAddress entry_of(GuestAddress word, uint32_t i) { return qz_guest_read32(qz_guest_read32(word) + 4 + 4 * i); }

TEST_F(MeshCaches, NativePacketsLoadIntoAlignedEntries) {
  const std::vector<uint32_t> tags = {0x10000001, 0, 0, 0, 1, 2, 3, 4, 0x70000000, 0, 0, 0};
  for (uint32_t flag : {1u, 0u}) {
    SgpGeometry* g = geometry(1, 0, 1);
    ASSERT_NE(qzsg_func_003ce560(read_stream(native_chunk({{flag, {tags.begin(), tags.begin() + 8}}})), g), 0u);
    const GuestAddress e = entry_of(sg_mesh_cache_word_geometry(g), 0);
    ASSERT_NE(e, 0u);
    const SgResEntry* r = qz_guest_ptr<SgResEntry>(e);
    EXPECT_EQ(r->next | r->prev, 0u);
    EXPECT_EQ(r->size, 32u + 559);
    EXPECT_EQ(r->owner, qz_h2g(g));
    EXPECT_EQ(r->ownerRef, qz_guest_read32(sg_mesh_cache_word_geometry(g)) + 4);
    const GuestAddress packet = sg_native_entry_packet(e);
    EXPECT_EQ(packet % (flag ? 128 : 64), 0u) << flag;
    EXPECT_EQ(packet, flag ? (e + 583) & ~127u : (e + 519) & ~63u);
    EXPECT_EQ(std::memcmp(qz_g2h(packet), tags.data(), 32), 0);
    EXPECT_EQ(arena_header(qz_g2h(e))[0], 32u + 583);
  }
  // A reference tag's quadword offset becomes an address.
  SgpGeometry* g = geometry(1, 0, 1);
  ASSERT_NE(qzsg_func_003ce560(read_stream(native_chunk({{0, {0x30000000, 2, 0, 0, 0x70000000, 0, 0, 0}}})), g), 0u);
  const GuestAddress packet = sg_native_entry_packet(entry_of(sg_mesh_cache_word_geometry(g), 0));
  EXPECT_EQ(qz_guest_read32(packet + 4), packet + 32);
  // Back to offsets and again to addresses through the entry's instance header.
  const GuestAddress instance = entry_of(sg_mesh_cache_word_geometry(g), 0) + 24;
  EXPECT_EQ(qzsg_func_003ce170(instance), 0);
  EXPECT_EQ(qz_guest_read32(packet + 4), 2u);
  EXPECT_EQ(qzsg_func_003ce230(instance), 0);
  EXPECT_EQ(qz_guest_read32(packet + 4), packet + 32);
}

TEST_F(MeshCaches, ASectorCacheOfAnotherCountIsRemadeBeforeReading) {
  SgpWorldSector* ws = sector(header(3));
  ASSERT_NE(qzsg_func_003ce050(sg_mesh_cache_word_sector(ws), 2), 0u);
  const GuestAddress old = cache_of(sg_mesh_cache_word_sector(ws));
  const Mesh m{1, {0x70000000, 0, 0, 0}};
  ASSERT_NE(qzsg__sgpWorldSectorNativeRead(read_stream(native_chunk({m, m, m})), ws), 0u);
  EXPECT_NE(cache_of(sg_mesh_cache_word_sector(ws)), old);
  EXPECT_EQ(count_of(sg_mesh_cache_word_sector(ws)), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(entry_of(sg_mesh_cache_word_sector(ws), i), 0u) << i;
  // Through the world's stream callback, too.
  EXPECT_NE(qzsg_readWorldSectorNative(read_stream(native_chunk({m, m, m})), 0, ws, 0, 0), nullptr);
}

TEST_F(MeshCaches, BadChunksFailTheRead) {
  const Mesh m{1, {0x70000000, 0, 0, 0}};
  take_error();
  SgpGeometry* g = geometry(1, 0, 1);
  EXPECT_EQ(qzsg_func_003ce560(read_stream(native_chunk({m}, 4, ChunkBuilder::stamped(ChunkBuilder::stamp(0x34FFF, 0)))), g),
            0u);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000004u));
  EXPECT_EQ(cache_of(sg_mesh_cache_word_geometry(g)), 0u);  // failed before the platform word
  EXPECT_EQ(qzsg_func_003ce560(read_stream(native_chunk({m}, 5)), g), 0u);
  EXPECT_EQ(qzsg_func_003ce560(read_stream(ChunkBuilder().chunk(3, std::vector<uint8_t>(8)).build()), g), 0u);
  // A short read of the second packet keeps the first entry in the cache.
  SgpGeometry* two = geometry(1, 0, 2);
  const std::vector<uint8_t> bytes = native_chunk({m, m});
  EXPECT_EQ(qzsg_func_003ce560(read_stream({bytes.begin(), bytes.end() - 4}), two), 0u);
  EXPECT_NE(entry_of(sg_mesh_cache_word_geometry(two), 0), 0u);
}

// Hostile packets: nothing is written outside the entry's packet, and a length that the chunk
// cannot hold fails the read. Guest memory where the entry will lie is filled with reference
// tags first, so that a walk past the packet would change them.
TEST_F(MeshCaches, HostilePacketsStayInsideTheirBlock) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool reads;
  };
  auto raw = [](uint32_t n, uint32_t flag, std::vector<uint32_t> words) {
    ChunkBuilder b;
    b.begin(1).u32(4).u32(n).u32(flag);
    for (uint32_t w : words) b.u32(w);
    return b.end().build();
  };
  const Case cases[] = {
      {"a length that wraps the block size", raw(0xFFFFFFF0u, 1, {0x70000000, 0, 0, 0}), false},
      {"a length past the chunk", raw(64, 1, {0x70000000, 0, 0, 0}), false},
      {"a count tag that skips past the packet", native_chunk({{1, {0x100000FF, 0, 0, 0}}}), true},
      {"a count tag whose next tag lies past the packet", native_chunk({{0, {0x10000000, 0, 0, 0}}}), true},
      {"a reference tag in the packet's last quadword", native_chunk({{1, {0x10000000, 0, 0, 0, 0x30000000, 1, 0, 0}}}),
       true},
      {"id 2", native_chunk({{1, {0x20000000, 0, 0, 0, 0x30000000, 1, 0, 0}}}), true},
      {"id 4", native_chunk({{1, {0x40000000, 0, 0, 0, 0x30000000, 1, 0, 0}}}), true},
      {"id 5", native_chunk({{1, {0x50000000, 0, 0, 0, 0x30000000, 1, 0, 0}}}), true},
  };
  for (const Case& c : cases) {
    SgpGeometry* g = geometry(1, 0, 1);
    ASSERT_EQ(qzsg_func_003ce050(sg_mesh_cache_word_geometry(g), 1), sg_mesh_cache_word_geometry(g));
    SgStream* s = read_stream(c.bytes);
    // The entry is the arena's next block: fill from there with reference tags.
    const GuestAddress from = arena().top;
    const uint32_t span = 2048;
    for (uint32_t at = 0; at < span; at += 16) {
      qz_guest_write32(from + at, 0x30000000);
      qz_guest_write32(from + at + 4, 1);
    }
    std::vector<uint8_t> before(span);
    std::memcpy(before.data(), qz_g2h(from), span);
    const GuestAddress got = qzsg_func_003ce560(s, g);
    EXPECT_EQ(got != 0, c.reads) << c.what;
    const GuestAddress e = entry_of(sg_mesh_cache_word_geometry(g), 0);
    if (!c.reads) {
      EXPECT_EQ(e, 0u) << c.what;
      EXPECT_EQ(std::memcmp(before.data(), qz_g2h(from), span), 0) << c.what;
      continue;
    }
    ASSERT_NE(e, 0u) << c.what;
    const GuestAddress packet = sg_native_entry_packet(e);
    const uint32_t n = arena_header(qz_g2h(e))[0] - 583;
    // Every byte past the packet is as it was (the entry fields and header lie before it).
    for (GuestAddress a = packet + n; a < from + span; a += 4)
      ASSERT_EQ(qz_guest_read32(a), *reinterpret_cast<const uint32_t*>(before.data() + (a - from))) << c.what << " at +"
                                                                                                 << (a - packet);
    // Reference tags that lay inside the packet and in the walk are converted; none past an end.
    if (std::string(c.what) == "a reference tag in the packet's last quadword") {
      EXPECT_EQ(qz_guest_read32(packet + 20), packet + 16) << c.what;
    } else if (n > 16) {
      EXPECT_EQ(qz_guest_read32(packet + 20), 1u) << c.what;
    }
  }
}

}  // namespace
