// Mesh caches through reads, copies and destruction, and console-native packet data read into
// them, hostile packets among it.
#include <vector>

#include "chunk_builder.h"
#include "dma_packet_builder.h"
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

TEST_F(MeshCaches, TheGameEntryResizesACacheReleasingItsEntries) {
  SgpWorldSector* ws = sector(header(2));
  const GuestAddress word = sg_mesh_cache_word_sector(ws);
  ASSERT_NE(qzsg_func_003ce050(word, 2), 0u);
  const GuestAddress old = cache_of(word);
  const GuestAddress plain = block(64);
  *qz_guest_ptr<SgResEntry>(plain) = SgResEntry{0, 0, 40, qz_h2g(ws), old + 4, fn(&count_destroy, "vp")};
  qz_guest_write32(old + 4, plain);
  auto resize = qz_fn_call_target<GuestAddress(GuestAddress, uint32_t)>(0x49E5A0, qz_fn_sig_parse("iii"));
  EXPECT_EQ(resize(word, 5), word);
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_FALSE(arena_header(qz_g2h(plain))[1] == kLive);
  EXPECT_FALSE(arena_header(qz_g2h(old))[1] == kLive);
  EXPECT_EQ(count_of(word), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(qz_guest_read32(cache_of(word) + 4 + 4 * i), 0u) << i;
  // A cache that cannot be had leaves the word 0.
  arena().fail_hint = kSgMeshCacheHint;
  EXPECT_EQ(resize(word, 3), word);
  arena().fail_hint = 0;
  EXPECT_EQ(cache_of(word), 0u);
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
  EXPECT_EQ(entry_of(sg_mesh_cache_word_geometry(two), 1), 0u);  // the unread entry leaves its slot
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
  auto raw = [](uint32_t n, uint32_t flag, std::vector<uint32_t> words, ChunkBuilder::Knobs k = {}) {
    ChunkBuilder b;
    b.begin(1, k).u32(4).u32(n).u32(flag);
    for (uint32_t w : words) b.u32(w);
    return b.end().build();
  };
  const Case cases[] = {
      {"a length that wraps the block size", raw(0xFFFFFFF0u, 1, {0x70000000, 0, 0, 0}), false},
      {"a length past the chunk", raw(64, 1, {0x70000000, 0, 0, 0}), false},
      // The chunk claims more than the stream holds, so a length of 0xFFFFFF02 fits it and wrapped
      // the entry's size to 329 bytes.
      {"a chunk length past the stream", raw(0xFFFFFF02u, 1, {0x70000000, 0, 0, 0}, ChunkBuilder::claimed(0xFFFFFF20u)),
       false},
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

// ---- Native data written back: the writers and sizes ----

class NativeWrites : public MeshCaches {
 protected:
  // A native geometry with `materials` meshes read from a chunk of these packets.
  SgpGeometry* read_geometry(const std::vector<Mesh>& meshes) {
    SgpGeometry* g = geometry(1, 0, int32_t(meshes.size()));
    g->flags = kSgGeometryNative;
    EXPECT_EQ(qz_fn_call_target<GuestAddress(void*, void*)>(0x49E9F0, qz_fn_sig_parse("ipp"))(
                  read_stream(native_chunk(meshes)), g),
              qz_h2g(g));
    return g;
  }
  // What the writer at its guest address writes for the object, and the size it announced.
  std::vector<uint8_t> write(SgpGeometry* g, int32_t* size = nullptr) {
    if (size) *size = qz_fn_call_target<int32_t(void*)>(0x49ECD0, qz_fn_sig_parse("ip"))(g);
    SgStream* out = writer();
    EXPECT_EQ(qz_fn_call_target<void*(void*, void*)>(0x49E830, qz_fn_sig_parse("ppp"))(out, g), out);
    return bytes_of(out);
  }
  static Mesh mesh(uint32_t flag, const DmaPacket& p) { return Mesh{flag, p.words()}; }
};

TEST_F(NativeWrites, OnlyNativeObjectsAreWrittenAndAnEmptyCacheGivesTheHeaderAlone) {
  SgpGeometry* g = read_geometry({mesh(1, DmaPacket().data(1).end())});
  g->flags = 0;
  int32_t size = -1;
  EXPECT_TRUE(write(g, &size).empty());
  EXPECT_EQ(size, 0);
  // A sector of no native world: nothing either, though it has a cache.
  SgpWorldSector* ws = sector(header(1));
  ASSERT_NE(qzsg_func_003ce050(sg_mesh_cache_word_sector(ws), 1), 0u);
  EXPECT_EQ(qzsg__sgpWorldSectorNativeSize(ws), 0);
  SgStream* out = writer();
  EXPECT_EQ(qzsg__sgpWorldSectorNativeWrite(out, ws), out);
  EXPECT_TRUE(bytes_of(out).empty());
  // A native geometry whose cache is empty: type 1, length 4, the stamp, the platform word.
  SgpGeometry* empty = geometry(1, 0, 0);
  empty->flags = kSgGeometryNative;
  ASSERT_NE(qzsg_func_003ce050(sg_mesh_cache_word_geometry(empty), 0), 0u);
  const std::vector<uint8_t> bytes = write(empty, &size);
  EXPECT_EQ(size, 16);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(u32_at(bytes, 0), 1u);
  EXPECT_EQ(u32_at(bytes, 4), 4u);
  EXPECT_EQ(u32_at(bytes, 8), ChunkBuilder::kStamp);
  EXPECT_EQ(u32_at(bytes, 12), 4u);
  // A sector without meshes reads that chunk back, and so does one without a mesh header.
  for (GuestAddress h : {header(0), GuestAddress{0}}) {
    SgpWorldSector* s = sector(h);
    ASSERT_NE(qzsg__sgpWorldSectorNativeRead(read_stream(bytes), s), 0u);
    EXPECT_EQ(count_of(sg_mesh_cache_word_sector(s)), 0u);
  }
}

TEST_F(NativeWrites, PacketsComeBackWithTheirFlagPlacementAndAddresses) {
  // Without reference tags: flag 1 and 128-byte placement; with them flag 0, 64-byte placement,
  // and the address words pointing into the new packet.
  const DmaPacket plain = DmaPacket().data(2).end();
  const DmaPacket refs = DmaPacket().data(1).ref(3).ref(1).end(0);
  for (const DmaPacket* p : {&plain, &refs}) {
    const bool hasRefs = p == &refs;
    SgpGeometry* g = read_geometry({mesh(hasRefs ? 0 : 1, *p)});
    int32_t size = 0;
    const std::vector<uint8_t> bytes = write(g, &size);
    ASSERT_EQ(int32_t(bytes.size()), size);
    EXPECT_EQ(u32_at(bytes, 20), hasRefs ? 0u : 1u);
    const uint32_t n = u32_at(bytes, 16);
    EXPECT_GE(n, p->bytes());
    // The stream holds the quadword offsets again; the packet in memory its addresses.
    EXPECT_EQ(std::memcmp(bytes.data() + 24, p->words().data(), p->bytes()), 0);
    const GuestAddress old = sg_native_entry_packet(entry_of(sg_mesh_cache_word_geometry(g), 0));
    if (hasRefs) {
      EXPECT_EQ(qz_guest_read32(old + 36), old + 48);
    }

    SgpGeometry* back = geometry(1, 0, 1);
    ASSERT_NE(qzsg_func_003ce560(read_stream(bytes), back), 0u);
    const GuestAddress e = entry_of(sg_mesh_cache_word_geometry(back), 0);
    const GuestAddress packet = sg_native_entry_packet(e);
    EXPECT_EQ(packet % (hasRefs ? 64 : 128), 0u);
    EXPECT_EQ(packet, hasRefs ? (e + 519) & ~63u : (e + 583) & ~127u);
    EXPECT_EQ(qz_guest_ptr<SgResEntry>(e)->size, n + 559);
    if (hasRefs) {
      EXPECT_EQ(qz_guest_read32(packet + 36), packet + 48);
      EXPECT_EQ(qz_guest_read32(packet + 52), packet + 16);
    } else {
      EXPECT_EQ(std::memcmp(qz_g2h(packet), p->words().data(), p->bytes()), 0);
    }
  }
}

TEST_F(NativeWrites, ByteCountsAtEitherPlacementKeepThePacketWhole) {
  // At 64-byte placement the count runs from the packet to 24 bytes before the entry's end: 40 to
  // 103 bytes more than was read, and a second round trip reads it again.
  const DmaPacket p = DmaPacket().ref(2).data(1).end();
  SgpGeometry* g = read_geometry({mesh(0, p)});
  const std::vector<uint8_t> once = write(g);
  const uint32_t n = u32_at(once, 16);
  EXPECT_GE(n, p.bytes() + 40);
  EXPECT_LE(n, p.bytes() + 103);
  SgpGeometry* again = geometry(1, 0, 1);
  again->flags = kSgGeometryNative;
  ASSERT_NE(qzsg_func_003ce560(read_stream(once), again), 0u);
  EXPECT_EQ(std::memcmp(write(again).data() + 24, once.data() + 24, p.bytes()), 0);

  // At 128-byte placement an entry whose packet lies 576 bytes in would give 17 bytes less than
  // the packet: the packet's own length is written. A packet shorter than 17 bytes once made that
  // difference wrap to about 4 GiB.
  for (const DmaPacket& q : {DmaPacket().data(3).end(), DmaPacket().end()}) {
  SCOPED_TRACE(q.bytes());
  const GuestAddress base = (block(2048) + 127) & ~127u;
  const GuestAddress e = base + 64;  // (e + 583) rounds down to e + 576
  std::memset(qz_g2h(e), 0, q.bytes() + 583);
  *qz_guest_ptr<SgResEntry>(e) = SgResEntry{0, 0, q.bytes() + 559, 0, 0, 0};
  const GuestAddress packet = (e + 583) & ~127u;
  ASSERT_EQ(packet - e, 576u);
  qz_guest_write32(e + 24 + 8, packet);
  std::memcpy(qz_g2h(packet), q.words().data(), q.bytes());
  SgpGeometry* planted = geometry(1, 0, 2);
  planted->flags = kSgGeometryNative;
  ASSERT_NE(qzsg_func_003ce050(sg_mesh_cache_word_geometry(planted), 2), 0u);
  qz_guest_write32(qz_guest_read32(sg_mesh_cache_word_geometry(planted)) + 4, e);
  int32_t size = 0;
  const std::vector<uint8_t> bytes = write(planted, &size);
  ASSERT_EQ(int32_t(bytes.size()), size);
  EXPECT_EQ(u32_at(bytes, 16), q.bytes());
  EXPECT_EQ(std::memcmp(bytes.data() + 24, q.words().data(), q.bytes()), 0);
  // The second slot is empty: an empty record {0, 1}, so the reader still finds two records.
  EXPECT_EQ(u32_at(bytes, 24 + q.bytes()), 0u);
  EXPECT_EQ(u32_at(bytes, 28 + q.bytes()), 1u);
  EXPECT_EQ(bytes.size(), 16u + 8 + q.bytes() + 8);
  SgpGeometry* two = geometry(1, 0, 2);
  ASSERT_NE(qzsg_func_003ce560(read_stream(bytes), two), 0u);
  }
}

TEST_F(NativeWrites, AWrongPlatformLeavesTheCacheAndSurplusRecordsArePassedOver) {
  SgpGeometry* g = read_geometry({mesh(1, DmaPacket().data(1).end())});
  const GuestAddress cache = qz_guest_read32(sg_mesh_cache_word_geometry(g));
  const GuestAddress entry = entry_of(sg_mesh_cache_word_geometry(g), 0);
  take_error();
  EXPECT_EQ(qzsg_func_003ce560(read_stream(native_chunk({mesh(1, DmaPacket().end())}, 3)), g), 0u);
  EXPECT_EQ(take_error().code, kSgErrorNone);
  EXPECT_EQ(qz_guest_read32(sg_mesh_cache_word_geometry(g)), cache);
  EXPECT_EQ(entry_of(sg_mesh_cache_word_geometry(g), 0), entry);
  // Two records for a one-material geometry, then a marker: the read ends at the chunk's end.
  std::vector<uint8_t> bytes = native_chunk({mesh(1, DmaPacket().end()), mesh(1, DmaPacket().data(2).end())});
  bytes.insert(bytes.end(), {0x78, 0x56, 0x34, 0x12});
  SgStream* s = read_stream(bytes);
  ASSERT_NE(qzsg_func_003ce560(s, geometry(1, 0, 1)), 0u);
  uint32_t marker = 0;
  ASSERT_NE(qzsg_SgStreamReadInt32(s, &marker, 4), nullptr);
  EXPECT_EQ(marker, 0x12345678u);
}

// Hostile chains in memory: the writer's walks touch nothing past the packet, end at ids without a
// rule and leave the packet as it was. Reference tags lie past the packet's end so that a walk
// going on would convert them.
TEST_F(NativeWrites, HostileChainsAreWalkedOnlyInsideThePacket) {
  // (Address words in memory are addresses: 0x40 converts to an offset and back exactly.)
  struct Case {
    const char* what;
    DmaPacket packet;
    bool endsEarly;  // the walk stops before the tail; else it runs to the byteCount's end
  };
  const Case cases[] = {
      {"a count past the packet", DmaPacket().data(1, 0, 0xFF).ref(0x40), true},
      {"no end tag", DmaPacket().data(1).ref(0x40), false},
      {"id 2", DmaPacket().tag(2).ref(0x40), true},
      {"id 4", DmaPacket().tag(4).ref(0x40), true},
      {"id 5", DmaPacket().tag(5).ref(0x40), true},
  };
  // A tail word that is no whole number of quadwords from the packet (0x47) does not survive the
  // round trip through offsets: the writer puts the bytes back as they were.
  for (const uint32_t tail : {0x40u, 0x47u})
  for (const Case& c : cases) {
    SCOPED_TRACE(tail);
    const uint32_t n = c.packet.bytes();
    const GuestAddress base = (block(2048) + 127) & ~127u;
    const GuestAddress e = base;
    const GuestAddress packet = (e + 583) & ~127u;
    std::memset(qz_g2h(e), 0, 1024);
    *qz_guest_ptr<SgResEntry>(e) = SgResEntry{0, 0, n + 559, 0, 0, 0};
    qz_guest_write32(e + 24 + 8, packet);
    const uint32_t written = n + 559 - (packet - e);  // the count runs past the packet: the tail
    for (uint32_t at = n; at < written + 256; at += 16) {
      qz_guest_write32(packet + at, 0x30000000);
      qz_guest_write32(packet + at + 4, tail);
    }
    std::memcpy(qz_g2h(packet), c.packet.words().data(), n);
    std::vector<uint8_t> before(written + 256);
    std::memcpy(before.data(), qz_g2h(packet), before.size());
    SgpGeometry* g = geometry(1, 0, 1);
    g->flags = kSgGeometryNative;
    ASSERT_NE(qzsg_func_003ce050(sg_mesh_cache_word_geometry(g), 1), 0u);
    qz_guest_write32(qz_guest_read32(sg_mesh_cache_word_geometry(g)) + 4, e);
    const std::vector<uint8_t> bytes = write(g);
    ASSERT_EQ(bytes.size(), 24u + written) << c.what;
    EXPECT_EQ(std::memcmp(before.data(), qz_g2h(packet), before.size()), 0) << c.what;
    if (tail != 0x40) continue;
    // In the stream no reference past the end of the walk was converted; one inside it was.
    for (uint32_t at = n; at + 8 <= written; at += 16)
      EXPECT_EQ(u32_at(bytes, 24 + at + 4) == 0x40u, c.endsEarly) << c.what << " +" << at;
    EXPECT_EQ(u32_at(bytes, 24 + n - 12), c.endsEarly ? 0x40u : uint32_t(int32_t(0x40 - packet) / 16)) << c.what;
  }
}

}  // namespace
