// Engine object tests: the engine base with the plug-in registries, streams, frames, cameras and
// lights opened at fixed data offsets, memory streams to write into, and the counts of records in
// use in a module's free list.
#pragma once
#include <cstring>
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_memory.h"
#include "sg_fixture.h"
#include "sg_clump_modules.h"

namespace sgtest {

class Objects : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_registry();
    reset_object_registries();
  }
  // Opens the modules; tests register their plug-ins before.
  void open_modules() {
    ASSERT_TRUE(open_frame_objects());
    modules_open_ = true;
  }
  void TearDown() override {
    if (modules_open_) close_frame_objects();
    Engine::TearDown();
  }
  static SgStream* writer() { return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr)); }
  static std::vector<uint8_t> bytes_of(SgStream* w) {
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
  }
  // A writer's bytes, its buffer given back to the engine.
  static std::vector<uint8_t> taken_bytes(SgStream* w) {
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    std::vector<uint8_t> out(p, p + m.length);
    sg_free_guest(m.start);
    return out;
  }
  static uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  // Records in use in the free list whose guest address lies in the word at `word`.
  static int used(GuestAddress word) {
    static int n;
    n = 0;
    void (*cb)(void*, void*) = [](void*, void*) { ++n; };
    qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(word)), fn(cb, "vpp"), nullptr);
    return n;
  }
  static int used_frames() { return used(kSgEngineGlobals + kFrameOffset); }
  static int used_lights() { return used(kSgEngineGlobals + kLightOffset); }
  static int used_cameras() { return used(kSgEngineGlobals + kCameraOffset); }
  static uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  static float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  bool modules_open_ = false;
};

// A light chunk's body: the struct and an empty extension.
inline std::vector<uint8_t> light_body(float radius, float r, float g, float b, float minusCos, uint32_t typeFlags,
                                       ChunkBuilder::Knobs structKnobs = {}) {
  ChunkBuilder c;
  c.begin(1, structKnobs).f32(radius).f32(r).f32(g).f32(b).f32(minusCos).u32(typeFlags).end().begin(3).end();
  return c.build();
}

}  // namespace sgtest
