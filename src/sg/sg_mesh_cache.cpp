// Mesh caches: the world device plug-in (1295) that keeps one cache of resource-entry slots per
// geometry, atomic or world sector through creation, stream reads, copies and destruction; the
// walk over a stored packet's transfer tags; and the list of registered worlds.
#include "sg/sg_mesh_cache.h"

#include "platform/runtime/bindings.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"

namespace {

// Gives geometries, atomics and world sectors a plug-in word for the guest address of a cache, a
// block with one resource-entry slot per mesh. Attach registers the word and its callbacks:
// creation clears it, copying and the stream callbacks size a cache to the mesh count, destruction
// releases it. An atomic whose geometry has one morph target relies on the geometry's cache. Apart
// from this, a walk over packet tags swaps addresses for offsets. The three offsets below serve
// the word accessors, which give 0 until attach has set them.
int32_t gGeometryOffset = -1, gAtomicOffset = -1, gSectorOffset = -1;
void forget_offsets() { gGeometryOffset = gAtomicOffset = gSectorOffset = -1; }
const bool kOffsetsHookRegistered = (qz_guest_on_init(forget_offsets), true);

// An unregistered plug-in has offset -1; its word address becomes 0, which fit refuses.
GuestAddress word_at(void* object, int32_t offset) { return offset < 0 ? 0 : qz_h2g(object) + uint32_t(offset); }
MeshCache* cache_at(GuestAddress c) { return qz_guest_ptr<MeshCache>(c); }
uint32_t mesh_count(GuestAddress header) { return qz_guest_ptr<SgpMeshHeader>(header)->numMeshes; }

// The owner's cache sized to the mesh header's count; false when it cannot be made.
bool fit(GuestAddress word, GuestAddress header) {
  if (!word) return false;
  const uint32_t n = mesh_count(header);
  const GuestAddress c = qz_guest_read32(word);
  // A cache of the right size is kept with its slots; any other count replaces it. The resize
  // returns the word even when it fails, so success is judged by what the word holds afterwards.
  if (!c || cache_at(c)->count != n) qzsg_func_003ce050(word, n);
  return qz_guest_read32(word) != 0;
}

// A copy's cache: its own, never the source's (whose address the plain copy left in the word).
bool fresh(GuestAddress word, GuestAddress header) {
  // Zeroed first, because fit would otherwise reuse the source's cache or free it while the source
  // still points to it.
  qz_guest_write32(word, 0);
  return fit(word, header);
}

SgpGeometry* geometry_of(const void* atomic) {
  const GuestAddress g = static_cast<const SgpAtomic*>(atomic)->geometry;
  return g ? qz_guest_ptr<SgpGeometry>(g) : nullptr;
}

enum : uint32_t { kTagCount = 1, kTagReference = 3 };

}  // namespace

GuestAddress sg_mesh_cache_word_geometry(void* g) { return word_at(g, gGeometryOffset); }
GuestAddress sg_mesh_cache_word_atomic(void* a) { return word_at(a, gAtomicOffset); }
GuestAddress sg_mesh_cache_word_sector(void* s) { return word_at(s, gSectorOffset); }

int qzsg__sgxWorldDevicePluginAttach() {
  // All five registrations are tried before the result is judged, so a failure in one does not
  // stop the others.
  gGeometryOffset = qzsg_SgpGeometryRegisterPlugin(4, kSgMeshCachePlugin, qzsg_func_003d48c0, qzsg_pluginObjectDestroy,
                                                   qzsg_pluginGeometryCopy);
  gAtomicOffset = qzsg_SgpAtomicRegisterPlugin(4, kSgMeshCachePlugin, sg_host_fn(&qzsg_func_003d48c0, "ppii"),
                                               sg_host_fn(&qzsg_pluginObjectDestroy, "ppii"),
                                               sg_host_fn(&qzsg_pluginAtomicCopy, "pppii"));
  gSectorOffset = qzsg_SgpWorldSectorRegisterPlugin(4, kSgMeshCachePlugin, sg_host_fn(&qzsg_func_003d48c0, "ppii"),
                                                    sg_host_fn(&qzsg_pluginObjectDestroy, "ppii"),
                                                    sg_host_fn(&qzsg_pluginSectorCopy, "pppii"));
  const int32_t a = qzsg_SgpAtomicSetStreamAlwaysCallBack(kSgMeshCachePlugin, sg_host_fn(&qzsg_initAtomicMeshCache, "ipii"));
  const int32_t s =
      qzsg_SgpWorldSectorSetStreamAlwaysCallBack(kSgMeshCachePlugin, sg_host_fn(&qzsg_initSectorMeshCache, "ipii"));
  return gGeometryOffset >= 0 && gAtomicOffset >= 0 && gSectorOffset >= 0 && a >= 0 && s >= 0 ? 1 : 0;
}

void* qzsg_func_003d48c0(void* object, int32_t offset, int32_t) {
  qz_guest_write32(word_at(object, offset), 0);
  return object;
}
QZ_HOSTFN(qzsg_func_003d48c0, "ppii");

void* qzsg_pluginObjectDestroy(void* object, int32_t offset, int32_t) {
  const GuestAddress word = word_at(object, offset);
  if (const GuestAddress c = qz_guest_read32(word)) {
    qzsg_func_003cdfa0(c);
    qz_guest_write32(word, 0);
  }
  return object;
}
QZ_HOSTFN(qzsg_pluginObjectDestroy, "ppii");

void* qzsg_pluginGeometryCopy(void* destination, const void*, int32_t offset, int32_t) {
  const GuestAddress word = word_at(destination, offset);
  // The mesh header is read from the destination, so it must be set before this callback runs for
  // the copy to get a cache.
  const GuestAddress header = static_cast<SgpGeometry*>(destination)->mesh;
  if (!header) {
    qz_guest_write32(word, 0);
    return destination;
  }
  return fresh(word, header) ? destination : nullptr;
}
QZ_HOSTFN(qzsg_pluginGeometryCopy, "pppii");

void* qzsg_pluginAtomicCopy(void* destination, void* source, int32_t offset, int32_t) {
  const GuestAddress word = word_at(destination, offset);
  // The destination may not have its geometry yet; the source's then supplies the morph count and
  // mesh header.
  const SgpGeometry* g = geometry_of(destination) ? geometry_of(destination) : geometry_of(source);
  if (!g || !g->mesh || g->numMorphTargets < 2) {
    qz_guest_write32(word, 0);  // the geometry's cache serves
    return destination;
  }
  return fresh(word, g->mesh) ? destination : nullptr;
}
QZ_HOSTFN(qzsg_pluginAtomicCopy, "pppii");

void* qzsg_pluginSectorCopy(void* destination, void*, int32_t offset, int32_t) {
  const GuestAddress word = word_at(destination, offset);
  const GuestAddress header = static_cast<SgpWorldSector*>(destination)->mesh;
  if (!header) {
    qz_guest_write32(word, 0);
    return destination;
  }
  return fresh(word, header) ? destination : nullptr;
}
QZ_HOSTFN(qzsg_pluginSectorCopy, "pppii");

int32_t qzsg_initAtomicMeshCache(void* atomic, int32_t offset, int32_t) {
  SgpGeometry* g = geometry_of(atomic);
  if (!g || !g->mesh) return 1;
  // With one morph target the cache belongs to the geometry, so a second atomic on that geometry
  // finds it already sized and leaves it alone; otherwise the atomic uses its own word.
  const GuestAddress word = g->numMorphTargets == 1 ? sg_mesh_cache_word_geometry(g) : word_at(atomic, offset);
  return fit(word, g->mesh) ? 1 : 0;
}
QZ_HOSTFN(qzsg_initAtomicMeshCache, "ipii");

int32_t qzsg_initSectorMeshCache(void* sector, int32_t offset, int32_t) {
  const GuestAddress header = static_cast<SgpWorldSector*>(sector)->mesh;
  if (!header) return 1;
  return fit(word_at(sector, offset), header) ? 1 : 0;
}
QZ_HOSTFN(qzsg_initSectorMeshCache, "ipii");

GuestAddress qzsg_func_003ce050(GuestAddress word, uint32_t count) {
  // The old cache is released and the word cleared before the allocation, so a failure leaves 0
  // there and not a freed address.
  if (const GuestAddress old = qz_guest_read32(word)) {
    qzsg_func_003cdfa0(old);
    qz_guest_write32(word, 0);
  }
  // One count word and one word per slot: 3 meshes take 16 bytes, with slot 2 at offset 12.
  const GuestAddress c = sg_malloc_guest(count * 4 + 4, kSgMeshCacheHint);
  if (!c) return word;
  cache_at(c)->count = count;
  for (uint32_t i = 0; i < count; ++i) qz_guest_write32(c + 4 + 4 * i, 0);
  qz_guest_write32(word, c);
  return word;
}
QZ_HOSTFN(qzsg_func_003ce050, "iii");
// The game's modules and the engine enter the resize at one address.
QZ_NATIVE(0x49E5A0, qzsg_func_003ce050, "iii");

void qzsg_func_003cdfa0(GuestAddress c) {
  for (uint32_t i = cache_at(c)->count; i-- > 0;) {
    const GuestAddress e = qz_guest_read32(c + 4 + 4 * i);
    if (!e) continue;
    SgResEntry* entry = qz_guest_ptr<SgResEntry>(e);
    // A linked entry is still in a list, so it is not freed here; only its owner reference is
    // cleared, as the slot vanishes with the block.
    if (entry->next || entry->prev) {
      entry->ownerRef = 0;  // the arena frees it later
      continue;
    }
    // An unlinked entry is released here: its notify runs while the memory is still valid, then
    // the entry is freed.
    if (entry->destroyNotify) qz_fn_call_target<void(void*)>(entry->destroyNotify, qz_fn_sig_parse("vp"))(entry);
    sg_free_guest(e);
  }
  sg_free_guest(c);
}
QZ_HOSTFN(qzsg_func_003cdfa0, "vi");

bool sg_packet_convert_references(GuestAddress packet, uint32_t length, bool toOffsets) {
  bool any = false;
  // Mend: the walk stays inside the packet; ids without a rule end it.
  for (uint64_t at = 0; at + 8 <= length;) {
    const uint32_t tag = qz_guest_read32(packet + uint32_t(at));
    const uint32_t id = (tag >> 28) & 7;
    if (id == kTagReference) {
      const GuestAddress word = packet + uint32_t(at) + 4;
      const uint32_t v = qz_guest_read32(word);
      // Signed division lets a reference point before the packet: with the packet at 0x1000,
      // 0x1040 becomes 4 and 0xFF0 becomes -1, and multiplying back wraps to the same address.
      // Only distances that are multiples of 16 survive the round trip. The word carries no mark
      // of its state, so the two directions must alternate.
      qz_guest_write32(word, toOffsets ? uint32_t(int32_t(v - packet) / 16) : v * 16 + packet);
      any = true;
      at += 16;
    } else if (id == kTagCount) {
      // The low 16 bits count 16-byte units after the tag's own 16 bytes: 0x10000003 moves on by
      // 16 + 48 = 64 bytes.
      at += 16 + 16ull * (tag & 0xFFFF);
    } else {
      break;
    }
  }
  return any;
}

namespace {
// The packet of the entry whose instance header is given, and its length in the entry.
int32_t convert_entry(GuestAddress header, bool toOffsets) {
  const GuestAddress entry = header - sizeof(SgResEntry);
  const GuestAddress packet = sg_native_entry_packet(entry);
  // The entry's size counts the bytes after SgResEntry; with 1000 of them and a packet 32 bytes
  // past the instance header, 968 are walked.
  const uint32_t length = qz_guest_ptr<SgResEntry>(entry)->size - (packet - entry - uint32_t(sizeof(SgResEntry)));
  return sg_packet_convert_references(packet, length, toOffsets) ? 0 : 1;
}
}  // namespace

GuestAddress sg_native_entry_packet(GuestAddress entry) { return qz_guest_read32(entry + sizeof(SgResEntry) + 8); }

int32_t qzsg_func_003ce170(GuestAddress header) { return convert_entry(header, true); }
QZ_HOSTFN(qzsg_func_003ce170, "ii");
int32_t qzsg_func_003ce230(GuestAddress header) { return convert_entry(header, false); }
QZ_HOSTFN(qzsg_func_003ce230, "ii");

// The world module keeps the list; this is its registration under the unit's own entry.
void qzsg_func_003c9940(GuestAddress world, uint32_t memorySize) {
  qzsg__sgpWorldRegisterWorld(qz_guest_ptr<SgpWorld>(world), memorySize);
}
QZ_HOSTFN(qzsg_func_003c9940, "vii");
