// The skin plug-in's readers: byte 0 picks the form (0 plain, 1 console-native, 2 the older atomic
// form), byte 1 the geometry's vertex count, the rest is the plug-in chunk's body in a memory
// stream. A skin read must lie inside its blocks, keep every weighted bone below its bone count,
// end the stream at the chunk's end, write back as many bytes as its size says and pose a palette;
// destroying the geometry must leave no record or block behind.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_skin.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

// Stand-in records: a geometry and an atomic with the skin's extension words right after them.
constexpr uint32_t kGeometryExt = sizeof(SgpGeometry), kAtomicExt = sizeof(SgpAtomic);

int used_records() {
  static int n;
  n = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++n; };
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgSkinFreeList)), fn(count, "vpp"), nullptr);
  return n;
}

uint32_t block_size(GuestAddress a) { return arena_header_word(qz_g2h(a), 0); }
bool inside(GuestAddress start, uint64_t bytes, GuestAddress block) {
  return start >= block && start + bytes <= uint64_t{block} + block_size(block);
}

void check(const SkinRecord& s, uint32_t vertices, bool native) {
  const GuestAddress b = s.data_block;
  if (!b || !inside(s.inverse_bind_matrices, 64ull * s.bone_count, b) || !inside(s.used_bones, s.used_bone_count, b))
    abort();
  if (!native) {
    if (!inside(s.vertex_bone_indices, 4ull * vertices, b) || !inside(s.vertex_weights, 16ull * vertices, b)) abort();
    const auto* idx = static_cast<const uint8_t*>(qz_g2h(s.vertex_bone_indices));
    const auto* w = static_cast<const uint8_t*>(qz_g2h(s.vertex_weights));
    for (uint32_t i = 0; i < 4 * vertices; ++i) {
      uint32_t bits;
      std::memcpy(&bits, w + 4 * i, 4);
      if ((bits & 0x7F800000u) && idx[i] >= s.bone_count) abort();
    }
  }
  if (s.mesh_count > 0 &&
      !inside(s.bone_remap, s.bone_count + 2ull * uint32_t(s.mesh_count) + 2ull * uint32_t(s.run_count), s.bone_remap))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals || size < 2) return 0;
  const uint8_t form = data[0] % 3;
  const uint32_t vertices = data[1];
  data += 2;
  size -= 2;
  qz_guest_write32(kSgSkinGeometryOffsetWord, kGeometryExt);
  qz_guest_write32(kSgSkinAtomicOffsetWord, kAtomicExt);
  qz_guest_write32(kSgSkinEntriesPerBlock, 4);
  qz_guest_write32(kSgSkinBlocksAtOnce, 1);
  if (!qzsg_func_003b7860(globals, 0, 0)) abort();
  auto* geometry = static_cast<SgpGeometry*>(arena_alloc(kGeometryExt + 4, 0));
  auto* atomic = static_cast<SgpAtomic*>(arena_alloc(kAtomicExt + 4, 0));
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!geometry || !atomic || !input) abort();
  std::memset(geometry, 0, kGeometryExt + 4);
  std::memset(atomic, 0, kAtomicExt + 4);
  geometry->numVertices = static_cast<int32_t>(vertices);
  geometry->flags = form == 1 ? kSgGeometryNative : 0;
  atomic->geometry = qz_h2g(geometry);
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    const int32_t length = static_cast<int32_t>(size);
    SgStream* r = form == 2 ? qzsg_func_003b8050(s, length, atomic, 0, 0) : qzsg_func_003b7e00(s, length, geometry, 0, 0);
    uint64_t at = 0;
    if (r && (!sg_stream_tell(s, &at) || at != size)) abort();
    qzsg_SgStreamClose(s, nullptr);
  }
  if (const GuestAddress skin = qzsg_func_003b83f0(qz_h2g(geometry))) {
    check(*qz_guest_ptr<SkinRecord>(skin), vertices, form == 1);
    if (auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr))) {
      if (!qzsg_func_003b7ca0(w, 0, geometry, 0, 0)) abort();
      SgMemory out{};
      qzsg_SgStreamClose(w, &out);
      if (static_cast<int32_t>(out.length) != qzsg_func_003b7c10(geometry, 0, 0)) abort();
      sg_free_guest(out.start);
    }
    func_0046b510(qz_h2g(atomic), skin);
  }
  qzsg_func_003b7a10(geometry, 0, 0);
  if (used_records() != 0 || arena_live_with_hint(kSgSkinRecordHint) != 0) abort();
  qzsg_func_003b7970(globals, 0, 0);
  close_engine_base(true);
  return 0;
}
