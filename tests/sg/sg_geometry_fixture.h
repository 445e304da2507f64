// Geometry tests: the engine base with streams, the mesh, raster, texture, material and geometry
// modules opened at fixed data offsets, their registries as the game's data gives them, and plain
// materials.
#pragma once
#include <cstring>

#include "sg/sg.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_generate.h"
#include "sg_fixture.h"
#include "sg_object_modules.h"

namespace sgtest {

constexpr int32_t kMeshModuleOffset = 0x200, kGeometryOffset = 0x248;

inline GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

class GeometryFixture : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_registry();
    open_streams();
    std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
    *qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry) =
        SgPluginRegistry{kSgGeometryRecordSize, kSgGeometryRecordSize, 0, 0, 0, 0};
    ASSERT_NE(qzsg__sgpMeshOpen(globals(), kMeshModuleOffset, 48), nullptr);
    qzsg_SgpMeshSetTriStripMethod(nullptr, nullptr);  // the default strip generator, as the executable's data has it
    ASSERT_TRUE(open_object_modules(true, true));
    ASSERT_NE(qzsg__sgpGeometryOpen(globals(), kGeometryOffset, 4), nullptr);
    take_error();
    // Free lists make and free their blocks as entries come and go: one round of each kind first,
    // so that counts of live blocks only see what a test makes.
    drop_material(make_material());
    qzsg__sgpBuildMeshDestroy(qzsg__sgpBuildMeshCreate(0));
    baseline_live_ = arena().live;
  }
  void TearDown() override {
    qzsg__sgpGeometryClose(globals(), kGeometryOffset, 4);
    close_object_modules(true, true);
    qzsg__sgpMeshClose(globals(), kMeshModuleOffset, 48);
    Engine::TearDown();
  }
  static SgpMaterial* make_material() { return static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate()); }
  static void drop_material(SgpMaterial* m) { qzsg_SgpMaterialDestroy(m); }
  uint32_t baseline_live_ = 0;
};

}  // namespace sgtest
