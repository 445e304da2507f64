// Stand-in engine memory functions for in-process kernel tests: allocation from a bump arena in
// guest memory and a list of freed blocks, installed in the engine's function words.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace engine_standin {

constexpr GuestAddress kArena = 0x1900000;
constexpr GuestAddress kFns = 0x1F03000;

struct State {
  GuestAddress next = kArena;
  GuestAddress limit = 0;  // the arena's end, when a test sets one (its data lies beyond)
  std::vector<GuestAddress> freed;
  bool fail = false;  // allocations give null while set
};
inline State& state() {
  static State s;
  return s;
}
inline void* engine_malloc(uint32_t size, uint32_t) {
  if (state().fail) return nullptr;
  const GuestAddress a = state().next;
  if (state().limit && a + ((size + 15) & ~15u) > state().limit) {
    // Past the end the allocation would overwrite the test's own data: stop here, saying so.
    std::fprintf(stderr, "engine stand-in: %u bytes at 0x%X run past the arena's end 0x%X\n", size, a, state().limit);
    std::abort();
  }
  state().next += (size + 15) & ~15u;
  // Not zero-filled, as the engine's allocation: a fill shows fields left unset.
  std::memset(qz_g2h(a), 0xCD, size);
  return qz_g2h(a);
}
inline void* engine_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  void* p = engine_malloc(count * size, hint);
  if (p) std::memset(p, 0, count * size);
  return p;
}
inline void engine_free(void* p) { state().freed.push_back(qz_h2g(p)); }

// Fresh arena and freed list; installs the functions in the engine's words. The file layer's
// request list is emptied too: its requests lived in the arena that is given up here, and a
// later request would walk them after other allocations have overwritten them.
inline void install() {
  state() = State{};
  std::memset(qz_g2h(kCdvdListHead), 0, sizeof(HCdvdRequest));
  qz_fn_register_sig(kFns, reinterpret_cast<const void*>(&engine_malloc), "pii");
  qz_fn_register_sig(kFns + 0x10, reinterpret_cast<const void*>(&engine_free), "vp");
  qz_fn_register_sig(kFns + 0x20, reinterpret_cast<const void*>(&engine_calloc), "piii");
  qz_guest_write32(kSgMallocWord, kFns);
  qz_guest_write32(kSgFreeWord, kFns + 0x10);
  qz_guest_write32(kSgCallocWord, kFns + 0x20);
}

}  // namespace engine_standin
