// Atomic and clump tests: the object modules with geometries, meshes, materials and the clump
// module opened, the clump extensions registered on lights and cameras, and recording stand-ins
// for the pipelines, the default pipeline and the world that atomics reach.
#pragma once
#include <string>
#include <vector>

#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg_objects_fixture.h"

namespace sgtest {

// A stand-in pipeline record and the default one.
constexpr GuestAddress kOwnPipeline = 0x3700000, kDefaultPipeline = 0x3700100;

// What the stand-ins saw: pipeline runs {pipeline, object}, world queries, native frees.
struct Seen {
  std::vector<std::pair<GuestAddress, GuestAddress>> pipelines;
  int worldQueries = 0;
  std::vector<GuestAddress> nativeFrees;
  void* world = nullptr;        // what the world query answers
  bool pipelineFails = false;
};
inline Seen& seen() {
  static Seen s;
  return s;
}

class Clumps : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    seen() = Seen{};
    saved_ = sg_atomic_services();
    SgAtomicServices& s = sg_atomic_services();
    s.pipelineExecute = [](void* pipeline, void* object, int32_t heapReset) -> void* {
      EXPECT_EQ(heapReset, 1);
      seen().pipelines.push_back({qz_h2g(pipeline), qz_h2g(object)});
      return seen().pipelineFails ? nullptr : pipeline;
    };
    s.defaultPipeline = []() -> void* { return qz_g2h(kDefaultPipeline); };
    s.atomicGetWorld = [](const SgpAtomic*) -> void* {
      ++seen().worldQueries;
      return seen().world;
    };
    s.nativeInstanceFree = [](SgpGeometry* g) -> int32_t {
      seen().nativeFrees.push_back(qz_h2g(g));
      return 1;
    };
  }
  // Registers the clump extensions, then opens every module.
  void open_all() {
    ASSERT_TRUE(open_clump_objects());
    clumps_open_ = true;
  }
  void TearDown() override {
    if (clumps_open_) {
      close_clump_objects();
      modules_open_ = false;
    }
    sg_atomic_services() = saved_;
    Objects::TearDown();
  }
  // Blocks of the test arena allocated after the given serial number that are still live.
  static int live_blocks_since(uint32_t serial) {
    int n = 0;
    for (GuestAddress a = kArenaBase; a < arena().top;) {
      const uint32_t* h = static_cast<const uint32_t*>(qz_g2h(a));
      if (h[1] == kLive && h[3] > serial) ++n;
      a += (h[0] + 16 + 15) & ~15u;
    }
    return n;
  }
  static int used_atomics() { return used(kSgEngineGlobals + kClumpOffset); }
  static int used_clumps() { return used(kSgEngineGlobals + kClumpOffset + 4); }
  // A geometry of n vertices whose single morph target has the given sphere.
  static SgpGeometry* geometry(float radius, SgV3d centre = {0, 0, 0}, int32_t vertices = 3) {
    SgpGeometry* g = qzsg_SgpGeometryCreate(vertices, 0, 0);
    EXPECT_NE(g, nullptr);
    if (g) sg_geometry_morph_target(g, 0)->boundingSphere = SgSphere{centre, radius};
    return g;
  }
  static SgFrame* frame() { return static_cast<SgFrame*>(qzsg_SgFrameCreate()); }
  // Atomics of the clump in for-all order.
  static std::vector<SgpAtomic*> atomics_of(SgpClump* c) {
    std::vector<SgpAtomic*> out;
    qzsg_SgpClumpForAllAtomics(
        c,
        [](SgpAtomic* a, void* data) -> SgpAtomic* {
          static_cast<std::vector<SgpAtomic*>*>(data)->push_back(a);
          return a;
        },
        &out);
    return out;
  }
  static std::vector<SgpLight*> lights_of(SgpClump* c) {
    std::vector<SgpLight*> out;
    qzsg_SgpClumpForAllLights(
        c,
        [](SgpLight* l, void* data) -> SgpLight* {
          static_cast<std::vector<SgpLight*>*>(data)->push_back(l);
          return l;
        },
        &out);
    return out;
  }
  SgAtomicServices saved_{};
  bool clumps_open_ = false;
};

}  // namespace sgtest
