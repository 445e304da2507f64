// Console-native geometry and world-sector data (plug-in 1296): one ready transfer packet per
// mesh, read from the object's extension into resource entries of its mesh cache. Nothing draws
// from them; they are kept for the native writer.
#include <cstdint>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_resources.h"
#include "sg/sg_stream.h"
#include "sg/sg_world.h"

namespace {

constexpr uint32_t kStructChunk = 1;
constexpr uint32_t kInstanceHeader = 432;
constexpr uint32_t kEntryExtra = 583;  // entry fields, instance header and alignment room

bool read_word(SgStream* s, uint32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }

// Reads the packets of `meshes` meshes into the cache held by `word`, for `owner`.
bool read_native(SgStream* s, void* owner, GuestAddress word, uint32_t meshes) {
  uint32_t length = 0, version = 0;
  if (!word || !qzsg_SgStreamFindChunk(s, kStructChunk, &length, &version)) return false;
  uint32_t platform = 0;
  if (!read_word(s, &platform) || platform != kSgNativePlatform) return false;
  const GuestAddress old = qz_guest_read32(word);
  if (!old || qz_guest_read32(old) != meshes) qzsg_func_003ce050(word, meshes);
  const GuestAddress cache = qz_guest_read32(word);
  if (!cache) return false;
  // Mend: every length is bounded by what the chunk has left (in 64-bit arithmetic), and the
  // chunk's own length by what the stream still holds where it knows that, so a packet can neither
  // wrap its block size nor be read past its block.
  int64_t left = int64_t(length) - 4;
  if (uint64_t held = 0; sg_stream_left(s, &held) && int64_t(held) < left) left = int64_t(held);
  for (uint32_t i = 0; i < meshes; ++i) {
    uint32_t n = 0;
    if (left < 8 || !read_word(s, &n)) return false;
    left -= 8;
    if (int64_t(n) > left || uint64_t(n) + kEntryExtra > UINT32_MAX) return false;
    left -= n;
    const GuestAddress slot = cache + 4 + 4 * i;
    const GuestAddress e = sg_malloc_guest(n + kEntryExtra, kSgMeshCacheHint);
    if (!e) return false;
    // Mend: an entry whose packet could not be read leaves its slot (its header was never made).
    auto drop = [&] {
      qz_guest_write32(slot, 0);
      sg_free_guest(e);
      return false;
    };
    qz_guest_write32(slot, e);
    *qz_guest_ptr<SgResEntry>(e) = SgResEntry{0, 0, n + kSgNativeEntrySizeExtra, qz_h2g(owner), slot,
                                              sg_host_fn(&qzsg_reDestroyCallBack, "vp")};
    uint32_t flag = 0;
    if (!read_word(s, &flag)) return drop();
    const GuestAddress header = e + sizeof(SgResEntry);
    std::memset(qz_g2h(header), 0, kInstanceHeader);
    const GuestAddress packet = flag ? (e + kEntryExtra) & ~127u : (e + 519) & ~63u;
    qz_guest_write32(header + 8, packet);
    if (n && qzsg_SgStreamRead(s, qz_g2h(packet), n) != n) return drop();
    sg_packet_convert_references(packet, n, false);
    func_00503b98(e, e + n + kEntryExtra);
  }
  // Mend: records beyond the object's mesh count are passed over, so that the reader consumes
  // exactly its chunk and the next plug-in's data is read from its own start.
  return left <= 0 || qzsg_SgStreamSkip(s, uint32_t(left)) != nullptr;
}

}  // namespace

GuestAddress qzsg_func_003ce560(SgStream* s, void* geometry) {
  auto* g = static_cast<SgpGeometry*>(geometry);
  const uint32_t meshes = g->matList.count > 0 ? uint32_t(g->matList.count) : 0;
  return read_native(s, g, sg_mesh_cache_word_geometry(g), meshes) ? qz_h2g(g) : 0;
}
QZ_HOSTFN(qzsg_func_003ce560, "ipp");
QZ_NATIVE(0x49E9F0, qzsg_func_003ce560, "ipp");

GuestAddress qzsg__sgpWorldSectorNativeRead(SgStream* s, void* sector) {
  auto* ws = static_cast<SgpWorldSector*>(sector);
  const GuestAddress word = sg_mesh_cache_word_sector(ws);
  // Mend: a sector without a mesh header has no meshes (its count would be read from address 0).
  const uint32_t meshes = ws->mesh ? qz_guest_ptr<SgpMeshHeader>(ws->mesh)->numMeshes : 0;
  return read_native(s, ws, word, meshes) ? qz_h2g(ws) : 0;
}
QZ_HOSTFN(qzsg__sgpWorldSectorNativeRead, "ipp");
