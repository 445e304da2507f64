// The console-native geometry and world-sector reader: byte 0 chooses a geometry (even) or a
// sector (odd) and, in bits 1-3, its mesh count; the rest is the plug-in's extension data in a
// memory stream. Every entry read lies in its own block with its packet inside it, and releasing
// the cache frees it and every entry.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_mesh.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh_cache.h"
#include "sg/sg_resources.h"
#include "sg/sg_world.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// The blocks of a read cache: the cache and its entries, each entry checked whole when `whole`
// (after a successful read).
std::vector<GuestAddress> check(GuestAddress cache, bool whole) {
  std::vector<GuestAddress> blocks;
  if (!cache) return blocks;
  blocks.push_back(cache);
  for (uint32_t i = 0; i < qz_guest_read32(cache); ++i) {
    const GuestAddress e = qz_guest_read32(cache + 4 + 4 * i);
    if (!e) continue;
    blocks.push_back(e);
    if (!whole) continue;
    const uint32_t block = arena_header_word(qz_g2h(e), 0);
    const SgResEntry* r = qz_guest_ptr<SgResEntry>(e);
    if (r->size + 24 != block || r->ownerRef != cache + 4 + 4 * i) abort();
    const GuestAddress packet = sg_native_entry_packet(e);
    const uint64_t n = block - 583ull;
    if (packet < e + 24 + 432 || packet + n > e + block) abort();
  }
  return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (!fuzz_engine_start(size, true)) return 0;
  if (qzsg__sgPluginRegistryOpen() != 1) abort();
  set_registry(kSgAtomicRegistry, sizeof(SgpAtomic));
  set_registry(kSgGeometryRegistry, kSgGeometryRecordSize);
  set_registry(kSgWorldSectorRegistry, sizeof(SgpWorldSector));
  if (qzsg__sgxWorldDevicePluginAttach() != 1) abort();
  const bool sector = data[0] & 1;
  const uint16_t meshes = (data[0] >> 1) & 7;

  auto* object = static_cast<uint8_t*>(arena_alloc(512, 0));
  std::memset(object, 0, 512);
  GuestAddress word = 0;
  if (sector) {
    auto* header = static_cast<SgpMeshHeader*>(arena_alloc(sizeof(SgpMeshHeader), 0));
    std::memset(header, 0, sizeof *header);
    header->numMeshes = meshes;
    reinterpret_cast<SgpWorldSector*>(object)->mesh = qz_h2g(header);
    word = sg_mesh_cache_word_sector(object);
  } else {
    reinterpret_cast<SgpGeometry*>(object)->matList.count = meshes;
    word = sg_mesh_cache_word_geometry(object);
  }
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size - 1), 0));
  if (input && size > 1) std::memcpy(input, data + 1, size - 1);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size - 1) : 0};
  bool read = false;
  if (auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr) {
    read = (sector ? qzsg__sgpWorldSectorNativeRead(s, object) : qzsg_func_003ce560(s, object)) != 0;
    qzsg_SgStreamClose(s, nullptr);
  }
  // Only a successful read promises whole entries; after a failed one only the release is checked
  // (every block the cache holds is freed).
  const std::vector<GuestAddress> blocks = check(qz_guest_read32(word), read);
  // A geometry's entries are written back: the writer writes what its size announced and leaves
  // every packet in memory as it was.
  if (read && !sector && qz_guest_read32(word)) {
    reinterpret_cast<SgpGeometry*>(object)->flags = kSgGeometryNative;
    std::vector<uint8_t> before;
    for (GuestAddress b : blocks) {
      const auto* p = static_cast<const uint8_t*>(qz_g2h(b));
      before.insert(before.end(), p, p + arena_header_word(qz_g2h(b), 0));
    }
    const int32_t size = qzsg__sgpGeometryNativeSize(object);
    auto* out = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    if (out) {
      if (qzsg__sgpGeometryNativeWrite(out, object) != out) abort();
      SgMemory written{};
      qzsg_SgStreamClose(out, &written);
      if (written.length != uint32_t(size)) abort();
      if (written.start) sg_free_guest(written.start);
    }
    size_t at = 0;
    for (GuestAddress b : blocks) {
      const uint32_t n = arena_header_word(qz_g2h(b), 0);
      if (std::memcmp(before.data() + at, qz_g2h(b), n) != 0) abort();
      at += n;
    }
  }
  qzsg_pluginObjectDestroy(object, int32_t(word - qz_h2g(object)), 4);
  for (GuestAddress b : blocks)
    if (arena_header_word(qz_g2h(b), 1) == kLive) abort();
  if (sector) arena_free(qz_g2h(reinterpret_cast<SgpWorldSector*>(object)->mesh));
  if (input) arena_free(input);
  arena_free(object);
  if (arena().bad_frees) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  qzsg__sgPluginRegistryClose();
  void* globals = qz_g2h(kSgEngineGlobals);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
