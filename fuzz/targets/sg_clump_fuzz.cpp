// The engine's clump stream and light chunk readers: the input is the body of a clump chunk in a
// memory stream (frames, geometry list, atomics, lights, cameras, extension); every clump read is
// written back and destroyed, and the same bytes are then read as light chunk bodies. The object
// modules are opened over the test arena for each input and closed after it.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  for (int pass = 0; pass < 2 && input; ++pass) {
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
    if (!s) break;
    for (int i = 0; i < 4; ++i) {
      if (pass == 0) {
        auto* c = static_cast<SgpClump*>(qzsg_SgpClumpStreamRead(s));
        if (!c) break;
        if (auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr))) {
          qzsg_SgpClumpStreamWrite(c, w);
          SgMemory written{};
          qzsg_SgStreamClose(w, &written);
          if (written.start) sg_free_guest(written.start);
        }
        qzsg_SgpClumpDestroy(c);
      } else {
        SgpLight* l = qzsg_SgpLightStreamRead(s);
        if (!l) break;
        qzsg_SgpLightDestroy(l);
      }
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  engine.finish(false);
  return 0;
}
