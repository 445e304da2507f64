// Engine core tests: guest memory, a small guest arena of the test's own behind the engine's
// memory words, and the engine modules opened at fixed data offsets in the engine's global record.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"
#include "sg/sg_resources.h"
#include "sg/sg_stream.h"

namespace sgtest {

// The arena: blocks carved upwards from kArenaBase, each after a 16-byte header {size, state, hint,
// serial}; freed blocks are not reused, so a use after free or a double free shows.
constexpr GuestAddress kArenaBase = 0x3800000;  // the top half of the port area, which tests leave alone
constexpr GuestAddress kArenaEnd = 0x3C00000;
constexpr uint32_t kLive = 0x4C495645, kDead = 0x44454144;

struct ArenaState {
  GuestAddress top = kArenaBase;
  uint32_t live = 0;
  uint32_t allocations = 0;
  int64_t fail_after = -1;  // allocations that succeed before every further one fails
  uint32_t fail_above = 0xFFFFFFFF;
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
  if (a.fail_after == 0 || size > a.fail_above) return nullptr;
  if (a.fail_after > 0) --a.fail_after;
  const uint64_t need = (uint64_t{size} + 16 + 15) & ~uint64_t{15};
  if (a.top + need > kArenaEnd) return nullptr;
  const GuestAddress h = a.top;
  a.top += static_cast<uint32_t>(need);
  const uint32_t header[4] = {size, kLive, hint, ++a.allocations};
  std::memcpy(qz_g2h(h), header, sizeof header);
  ++a.live;
  return qz_g2h(h + 16);
}
inline uint32_t* arena_header(void* p) { return static_cast<uint32_t*>(qz_g2h(qz_h2g(p) - 16)); }
inline void arena_free(void* p) {
  if (!p) return;
  uint32_t* h = arena_header(p);
  if (h[1] != kLive) {
    ++arena().bad_frees;
    return;
  }
  h[1] = kDead;
  --arena().live;
}
inline void* arena_realloc(void* p, uint32_t size, uint32_t hint) {
  void* fresh = arena_alloc(size, hint);
  if (!fresh) return nullptr;
  if (p) {
    const uint32_t old = arena_header(p)[0];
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

// Data offsets of the core modules in the engine's global record.
constexpr int32_t kErrorOffset = 0, kStreamOffset = 8, kResourcesOffset = 0x10, kChunkGroupOffset = 0x38;

template <class F>
GuestAddress fn(F* f, const char* sig) {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(f), sig);
}

inline SgError take_error() {
  SgError e{};
  qzsg_SgErrorGet(&e);
  return e;
}
inline bool error_is(const SgError& e, int32_t plugin, uint32_t code) {
  return e.plugin == plugin && static_cast<uint32_t>(e.code) == code;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The native bodies at their guest addresses (the guest library's string functions).
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    std::memset(qz_g2h(0x7CD000), 0, 0x2000);
    std::memset(qz_g2h(0x95D000), 0, 0x4000);
    arena() = ArenaState{};
    const SgMemoryFunctions set{fn(&arena_alloc, "pii"), fn(&arena_free, "vp"), fn(&arena_realloc, "ppii"),
                                fn(&arena_calloc, "piii")};
    ASSERT_EQ(qzsg__sgStringOpen(), 1);
    ASSERT_EQ(qzsg__sgMemoryOpen(&set), 1);
    sg_install_free_list_words(true);
    qzsg__sgErrorOpen(globals(), kErrorOffset, 8);
  }
  void TearDown() override {
    if (streams_open_) qzsg__sgStreamModuleClose(globals(), kStreamOffset, 4);
    if (resources_open_) qzsg__sgResourcesClose(globals(), kResourcesOffset, 40);
    if (registry_open_) qzsg__sgPluginRegistryClose();
    qzsg__sgErrorClose(globals(), kErrorOffset, 8);
    qzsg__sgMemoryClose();
  }
  static void* globals() { return qz_g2h(kSgEngineGlobals); }
  void open_streams() {
    ASSERT_NE(qzsg__sgStreamModuleOpen(globals(), kStreamOffset, 4), nullptr);
    streams_open_ = true;
  }
  void open_resources(uint32_t size) {
    qzsg_SgResourcesSetArenaSize(size);
    ASSERT_NE(qzsg__sgResourcesOpen(globals(), kResourcesOffset, 40), nullptr);
    resources_open_ = true;
  }
  void open_registry() {
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    registry_open_ = true;
  }
  // A guest block of n bytes from the arena (for buffers the engine reads or writes).
  static GuestAddress block(uint32_t n) { return qz_h2g(arena_alloc(n, 0)); }
  // A memory stream over a copy of the bytes (kept in the arena).
  SgStream* read_stream(const std::vector<uint8_t>& bytes) {
    const GuestAddress b = block(static_cast<uint32_t>(bytes.size()) + 1);
    if (!bytes.empty()) std::memcpy(qz_g2h(b), bytes.data(), bytes.size());
    const SgMemory m{b, static_cast<uint32_t>(bytes.size())};
    return qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m);
  }
  bool streams_open_ = false, resources_open_ = false, registry_open_ = false;
};

}  // namespace sgtest
