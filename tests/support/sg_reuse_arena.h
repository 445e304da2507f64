// Engine memory words over the test arena with reuse, for benchmarks whose timed loops allocate
// and free: freed blocks are kept by rounded size and handed out again, so a loop can run for as
// long as it likes. Install after the engine base is open.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace sgtest {

inline std::map<uint32_t, std::vector<void*>>& reuse_spare() {
  static std::map<uint32_t, std::vector<void*>> m;
  return m;
}
inline uint32_t reuse_rounded(uint32_t size) { return (size + 15) & ~15u; }
inline void* reuse_alloc(uint32_t size, uint32_t hint) {
  std::vector<void*>& list = reuse_spare()[reuse_rounded(size)];
  if (list.empty()) return arena_alloc(reuse_rounded(size), hint);
  void* p = list.back();
  list.pop_back();
  return p;
}
inline void reuse_free(void* p) {
  if (p) reuse_spare()[arena_header(p)[0]].push_back(p);
}
inline void* reuse_realloc(void* p, uint32_t size, uint32_t hint) {
  void* fresh = reuse_alloc(size, hint);
  if (fresh && p) {
    const uint32_t old = arena_header(p)[0];
    std::memcpy(fresh, p, old < size ? old : size);
    reuse_free(p);
  }
  return fresh;
}
inline void* reuse_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  void* p = reuse_alloc(count * size, hint);
  if (p) std::memset(p, 0, count * size);
  return p;
}

// Reopens the engine's memory module over the reusing allocator.
inline void install_reuse_arena() {
  static const SgMemoryFunctions reuse{fn(&reuse_alloc, "pii"), fn(&reuse_free, "vp"), fn(&reuse_realloc, "ppii"),
                                       fn(&reuse_calloc, "piii")};
  qzsg__sgMemoryClose();
  qzsg__sgMemoryOpen(&reuse);
}

// A guest block and the engine base over the reusing allocator, with the plug-in registries and
// the object modules on bare registries (`adjust` may change them before the modules open);
// atomics reach no pipeline, world or native data. False when a module did not open.
inline bool open_reusing_clump_engine(int32_t atomicsPerBlock, void (*adjust)() = nullptr) {
  qz_guest_init();
  qzpc_apply_patches();
  open_engine_base(false);
  install_reuse_arena();
  sg_install_free_list_words(true);
  qzsg__sgPluginRegistryOpen();
  reset_object_registries(atomicsPerBlock);
  if (adjust) adjust();
  sg_atomic_services() = SgAtomicServices{
      [](void* pipeline, void*, int32_t) { return pipeline; }, []() -> void* { return nullptr; },
      [](const SgpAtomic*) -> void* { return nullptr; }, [](SgpGeometry*) -> int32_t { return 1; }};
  return open_clump_objects();
}

}  // namespace sgtest
