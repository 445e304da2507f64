// A recording stand-in for the engine's render-state set and get and immediate 2D primitive draw,
// placed in their guest function words, for the tests of the 2D drawers (fades, the cursor
// rectangle, debug print, the effects' screen fill). The get answers from a map of state values
// that the sets update; `gs` records a console render-state set handed to it through a seam.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "platform/runtime/guest_memory.h"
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
  std::map<uint32_t, uint32_t> values;                 // what the get answers (0 when never set)
  std::vector<std::string> events;                     // "get 14", "set 14=0", "gs 2=0x44", "prim 4x4"
  void clear() {
    prims.clear();
    states.clear();
    prim_after_states = 0;
    values.clear();
    events.clear();
  }
};
inline Recorder& recorder() {
  static Recorder r;
  return r;
}

inline int record_prim(int32_t type, SgIm2DVertex* v, int32_t count) {
  // As the renderer does, vertices outside guest memory are refused.
  if (!qz_guest_asset_buffer_contains(v, sizeof(SgIm2DVertex) * static_cast<size_t>(std::max(count, 1)))) {
    recorder().events.push_back("prim refused: vertices outside guest memory");
    return 0;
  }
  Prim p{type, count, {}};
  std::memcpy(p.v, v, sizeof(SgIm2DVertex) * static_cast<size_t>(std::clamp(count, 0, 4)));
  recorder().prims.push_back(p);
  recorder().prim_after_states = recorder().states.size();
  recorder().events.push_back("prim " + std::to_string(type) + "x" + std::to_string(count));
  return 1;
}
inline int record_state(uint32_t state, uint32_t value) {
  recorder().states.emplace_back(state, value);
  recorder().values[state] = value;
  recorder().events.push_back("set " + std::to_string(state) + "=" + std::to_string(value));
  return 1;
}
inline int record_get(uint32_t state, uint32_t* out) {
  *out = recorder().values[state];
  recorder().events.push_back("get " + std::to_string(state));
  return 1;
}
inline int record_gs(int32_t state, uint32_t value) {
  char b[48];
  std::snprintf(b, sizeof b, "gs %d=0x%X", state, value);
  recorder().events.push_back(b);
  return 1;
}

// Registers the stand-ins at the guest addresses `fns` (draw), `fns` + 0x10 (render state set)
// and `fns` + 0x20 (render state get) and stores them in the engine's words; the record starts
// empty.
inline void install(GuestAddress fns) {
  qz_fn_register_sig(fns, reinterpret_cast<const void*>(&record_prim), "iipi");
  qz_fn_register_sig(fns + 0x10, reinterpret_cast<const void*>(&record_state), "iii");
  qz_fn_register_sig(fns + 0x20, reinterpret_cast<const void*>(&record_get), "iip");
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, fns);
  kwln::set_word(kwln::kSgRenderStateSetWord, fns + 0x10);
  kwln::set_word(kwln::kSgRenderStateGetWord, fns + 0x20);
  recorder().clear();
}
inline void uninstall() {
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
  kwln::set_word(kwln::kSgRenderStateSetWord, 0);
  kwln::set_word(kwln::kSgRenderStateGetWord, 0);
}

}  // namespace engine2d_test
