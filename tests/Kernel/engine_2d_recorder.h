// A recording stand-in for the engine's render-state set and immediate 2D primitive draw, placed
// in their guest function words, for the tests of the kernel's 2D drawers (fades, the cursor
// rectangle, debug print).
#pragma once
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"

namespace engine2d_test {

struct Prim {
  int32_t type;
  int32_t count;
  SgIm2DVertex v[4];  // the first four vertices (every drawer hands over one quad)
};
struct Recorder {
  std::vector<Prim> prims;
  std::vector<std::pair<uint32_t, uint32_t>> states;  // in the order set
  size_t prim_after_states = 0;                        // states set before the last primitive
  void clear() {
    prims.clear();
    states.clear();
    prim_after_states = 0;
  }
};
inline Recorder& recorder() {
  static Recorder r;
  return r;
}

inline int record_prim(int32_t type, SgIm2DVertex* v, int32_t count) {
  Prim p{type, count, {}};
  std::memcpy(p.v, v, sizeof(SgIm2DVertex) * static_cast<size_t>(std::clamp(count, 0, 4)));
  recorder().prims.push_back(p);
  recorder().prim_after_states = recorder().states.size();
  return 1;
}
inline int record_state(uint32_t state, uint32_t value) {
  recorder().states.emplace_back(state, value);
  return 1;
}

// Registers the stand-ins at the guest addresses `fns` (draw) and `fns` + 0x10 (render state)
// and stores them in the engine's words; the record starts empty.
inline void install(GuestAddress fns) {
  qz_fn_register_sig(fns, reinterpret_cast<const void*>(&record_prim), "iipi");
  qz_fn_register_sig(fns + 0x10, reinterpret_cast<const void*>(&record_state), "iii");
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, fns);
  kwln::set_word(kwln::kSgRenderStateSetWord, fns + 0x10);
  recorder().clear();
}
inline void uninstall() {
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
  kwln::set_word(kwln::kSgRenderStateSetWord, 0);
}

}  // namespace engine2d_test
