// Animation toolkit tests: the engine base with streams, the console float mode, test schemes
// registered with synthetic ids, memory streams to write into and an arena check.
#pragma once
#include <cstring>
#include <vector>

#include "chunk_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_anim.h"
#include "sg_fixture.h"

namespace sgtest {

// A probe scheme's keyframe: the header and one value; its slot: the header, the time and value
// the interpolate callback saw.
struct ProbeKey {
  GuestAddress previous;
  float time;
  float value;
};
struct ProbeSlot {
  GuestAddress k1, k2;
  float time;
  float value;
};

// Every arena block header still reads as written: nothing wrote past a block into the next.
inline bool arena_intact() {
  for (GuestAddress h = kArenaBase; h < arena().top;) {
    const uint32_t* w = static_cast<const uint32_t*>(qz_g2h(h));
    if (w[1] != kLive && w[1] != kDead) return false;
    h += (w[0] + 16 + 15) & ~15u;
  }
  return true;
}

class Anim : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    // The scratch stack the update takes its per-node matrix from.
    const GuestAddress scratch = block(0x1000);
    qz_guest_write32(0x7CEB38, scratch + 0x1000);
    qz_guest_write32(0x7CEB3C, scratch);
  }
  // Registers a scheme from a record in guest memory; the record is the test's own.
  static int32_t register_scheme(const SgtAnimScheme& s) {
    const GuestAddress r = block(sizeof s);
    std::memcpy(qz_g2h(r), &s, sizeof s);
    return qzsg_func_003d5000(r);
  }
  static SgtAnimScheme scheme(int32_t id, int32_t slot = 16, int32_t key = 12) {
    return SgtAnimScheme{id, slot, key, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  QzpcEeFloatModeScope mode_;
};

}  // namespace sgtest
