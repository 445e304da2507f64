// A small guest arena for engine tests, benchmarks and fuzz targets, installed behind the
// engine's memory words: blocks carved upwards from kArenaBase (the top half of the port area,
// which nothing else uses in these programs), each after a 16-byte header {size, state, hint,
// serial}; freed blocks are not reused, so a use after free or a double free shows. In fuzz builds
// the headers, the slack after each body, the uncarved rest and freed bodies are fenced
// (platform/runtime/guest_fence.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"

namespace sgtest {

// The arena: blocks carved upwards from kArenaBase, each after a 16-byte header {size, state, hint,
// serial}; freed blocks are not reused, so a use after free or a double free shows.
constexpr GuestAddress kArenaBase = 0x3800000;
constexpr GuestAddress kArenaEnd = 0x4000000;
constexpr uint32_t kLive = 0x4C495645, kDead = 0x44454144;

struct ArenaState {
  GuestAddress top = kArenaBase;
  uint32_t live = 0;
  uint32_t allocations = 0;
  int64_t fail_after = -1;  // allocations that succeed before every further one fails
  uint32_t fail_above = 0xFFFFFFFF;
  uint32_t fail_hint = 0;  // allocations with this hint fail (0: none)
  std::vector<uint32_t> hints;
  std::vector<uint32_t> sizes;
  uint32_t bad_frees = 0;
};
inline ArenaState& arena() {
  static ArenaState s;
  return s;
}

inline void* arena_alloc(uint32_t size, uint32_t hint) {
  ArenaState& a = arena();
  a.hints.push_back(hint);
  a.sizes.push_back(size);
  if (a.fail_after == 0 || size > a.fail_above || (a.fail_hint && hint == a.fail_hint)) return nullptr;
  if (a.fail_after > 0) --a.fail_after;
  const uint64_t need = (uint64_t{size} + 16 + 15) & ~uint64_t{15};
  if (a.top + need > kArenaEnd) return nullptr;
  const GuestAddress h = a.top;
  a.top += static_cast<uint32_t>(need);
  const uint32_t header[4] = {size, kLive, hint, ++a.allocations};
  for (int i = 0; i < 4; ++i) qz_fence_write32(qz_g2h(h + 4 * i), header[i]);
  // Fuzz builds: the header and the slack after the body stay fenced; only the body opens.
  qz_fence_unpoison(qz_g2h(h + 16), size);
  ++a.live;
  return qz_g2h(h + 16);
}
// A block's header, for tests; fuzz targets read it through arena_header_word, which the fences allow.
inline uint32_t* arena_header(void* p) { return static_cast<uint32_t*>(qz_g2h(qz_h2g(p) - 16)); }
// Word i of a block's header.
inline uint32_t arena_header_word(const void* p, int i) { return qz_fence_read32(qz_g2h(qz_h2g(p) - 16 + 4 * i)); }
inline void arena_free(void* p) {
  if (!p) return;
  if (arena_header_word(p, 1) != kLive) {
    ++arena().bad_frees;
#ifdef QZ_GUEST_FENCES
    // A fuzz input with a bad free fails where it frees.
    std::fprintf(stderr, "sg test arena: bad free of guest 0x%X\n", qz_h2g(p));
    __sanitizer_print_stack_trace();
    std::abort();
#endif
    return;
  }
  qz_fence_write32(qz_g2h(qz_h2g(p) - 12), kDead);
  qz_fence_poison(p, arena_header_word(p, 0));  // fuzz builds: a freed body is fenced
  --arena().live;
}
// The number of blocks still live that were allocated with the hint.
inline int arena_live_with_hint(uint32_t hint) {
  int n = 0;
  for (GuestAddress h = kArenaBase; h < arena().top;) {
    const void* w = qz_g2h(h + 16);
    if (arena_header_word(w, 1) == kLive && arena_header_word(w, 2) == hint) ++n;
    h += (arena_header_word(w, 0) + 16 + 15) & ~15u;
  }
  return n;
}
inline void* arena_realloc(void* p, uint32_t size, uint32_t hint) {
  void* fresh = arena_alloc(size, hint);
  if (!fresh) return nullptr;
  if (p) {
    const uint32_t old = arena_header_word(p, 0);
    std::memcpy(fresh, p, old < size ? old : size);
    arena_free(p);
  }
  return fresh;
}
inline void* arena_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  const uint64_t n = uint64_t{count} * size;
  if (n > 0xFFFFFFFFull) return nullptr;
  void* p = arena_alloc(static_cast<uint32_t>(n), hint);
  if (p) std::memset(p, 0, static_cast<size_t>(n));
  return p;
}

// Empties the arena; in fuzz builds all of it is fenced until carved. Carving opens bodies below
// the top only, so after the first reset only the part carved since is fenced again (fencing the
// whole 8 MiB was half the time of a small fuzz input).
inline void arena_reset() {
  static bool fenced = false;
  const GuestAddress carved = fenced && arena().top <= kArenaEnd ? arena().top : kArenaEnd;
  arena() = ArenaState{};
  qz_fence_poison(qz_g2h(kArenaBase), carved - kArenaBase);
  fenced = true;
}

template <class F>
GuestAddress fn(F* f, const char* sig) {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), sig);
}

inline const SgMemoryFunctions& arena_memory_functions() {
  static const SgMemoryFunctions set{fn(&arena_alloc, "pii"), fn(&arena_free, "vp"), fn(&arena_realloc, "ppii"),
                                     fn(&arena_calloc, "piii")};
  return set;
}

// Data offsets of the core modules in the engine's global record.
constexpr int32_t kErrorOffset = 0, kStreamOffset = 8, kResourcesOffset = 0x10, kChunkGroupOffset = 0x38;

// A fresh start of the engine's base: its guest words cleared, the arena emptied and installed as
// the memory set, free lists, the string table, the error record and (optionally) the stream
// module opened. The guest memory must exist.
inline void open_engine_base(bool streams) {
  std::memset(qz_g2h(0x7CD000), 0, 0x2000);
  std::memset(qz_g2h(0x95D000), 0, 0x4000);
  arena_reset();
  void* globals = qz_g2h(kSgEngineGlobals);
  qzsg__sgStringOpen();
  qzsg__sgMemoryOpen(&arena_memory_functions());
  sg_install_free_list_words(true);
  qzsg__sgErrorOpen(globals, kErrorOffset, 8);
  if (streams) qzsg__sgStreamModuleOpen(globals, kStreamOffset, 4);
}

// The matching end: the error record taken (and so cleared), the stream module and the error
// record closed, the memory set removed.
inline void close_engine_base(bool streams) {
  void* globals = qz_g2h(kSgEngineGlobals);
  SgError e;
  qzsg_SgErrorGet(&e);
  if (streams) qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
}

// One fuzz input's start on the engine: guest memory made once per process and the engine's base
// opened afresh. Gives the engine's global record, or null for an input too large to be worth
// reading.
inline void* fuzz_engine_start(size_t size, bool streams) {
  static const bool ready = qz_guest_init() == 0 && (qzpc_apply_patches(), true);
  if (!ready) abort();
  if (size > 0x100000) return nullptr;
  open_engine_base(streams);
  return qz_g2h(kSgEngineGlobals);
}

}  // namespace sgtest
