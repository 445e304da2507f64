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
#include "sg_fixture.h"

namespace sgtest {

// Clear of the engine record's own words (the light-frame counter lies where the base tests keep
// the stream module).
constexpr int32_t kFrameOffset = 0x300, kCameraOffset = 0x304, kLightOffset = 0x308, kObjectStreamOffset = 0x30C;

class Objects : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_registry();
    ASSERT_NE(qzsg__sgStreamModuleOpen(globals(), kObjectStreamOffset, 4), nullptr);
    *qz_guest_ptr<SgPluginRegistry>(kSgFrameRegistry) = SgPluginRegistry{kSgFrameRecordSize, kSgFrameRecordSize, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgCameraRegistry) = SgPluginRegistry{sizeof(SgCamera), sizeof(SgCamera), 0, 0, 0, 0};
    *sg_light_registry() = SgPluginRegistry{sizeof(SgpLight), sizeof(SgpLight), 0, 0, 0, 0};
    qzsg_SgFrameSetFreeListCreateParams(16, 1);
    qzsg_SgCameraSetFreeListCreateParams(8, 1);
    qzsg_SgpLightSetFreeListCreateParams(8, 1);
  }
  // Opens the modules; tests register their plug-ins before.
  void open_modules() {
    ASSERT_NE(qzsg__sgFrameOpen(globals(), kFrameOffset, 4), nullptr);
    ASSERT_NE(qzsg__sgCameraOpen(globals(), kCameraOffset, 4), nullptr);
    ASSERT_NE(qzsg__sgpLightOpen(globals(), kLightOffset, 4), nullptr);
    modules_open_ = true;
  }
  void TearDown() override {
    if (modules_open_) {
      qzsg__sgpLightClose(globals(), kLightOffset, 4);
      qzsg__sgCameraClose(globals(), kCameraOffset, 4);
      qzsg__sgFrameClose(globals(), kFrameOffset, 4);
    }
    qzsg__sgStreamModuleClose(globals(), kObjectStreamOffset, 4);
    Engine::TearDown();
  }
  static SgStream* writer() { return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr)); }
  static std::vector<uint8_t> bytes_of(SgStream* w) {
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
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
