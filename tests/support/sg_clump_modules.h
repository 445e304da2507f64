// The engine's object modules for tests, benchmarks and fuzz targets: their registries set to the
// bare record sizes, small free-list parameters, and the modules opened and closed at fixed data
// offsets in the engine's global record (clear of the record's own words). The engine base (the
// memory set, errors, the plug-in registries) must be open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_hanim.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_math.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_raster.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace sgtest {

constexpr int32_t kFrameOffset = 0x300, kCameraOffset = 0x304, kLightOffset = 0x308, kObjectStreamOffset = 0x30C,
                  kClumpOffset = 0x310, kGeometryOffset = 0x318, kMaterialOffset = 0x31C, kMeshOffset = 0x340;
constexpr int32_t kMeshGlobalsSize = 48;
constexpr int32_t kVectorOffset = 0x380, kMatrixOffset = 0x3A0, kMathsGlobalsSize = 24;

inline void set_registry(GuestAddress at, uint32_t size) {
  *qz_guest_ptr<SgPluginRegistry>(at) = SgPluginRegistry{size, size, 0, 0, 0, 0};
}

// Registries without plug-ins and the free-list parameters (entries per block, one block each).
inline void reset_object_registries(int32_t atomicsPerBlock = 16) {
  set_registry(kSgFrameRegistry, kSgFrameRecordSize);
  set_registry(kSgCameraRegistry, sizeof(SgCamera));
  set_registry(kSgLightRegistry, sizeof(SgpLight));
  set_registry(kSgAtomicRegistry, sizeof(SgpAtomic));
  set_registry(kSgClumpRegistry, sizeof(SgpClump));
  set_registry(kSgGeometryRegistry, kSgGeometryRecordSize);
  set_registry(kSgMaterialRegistry, kSgMaterialRecordSize);
  qzsg_SgFrameSetFreeListCreateParams(16, 1);
  qzsg_SgCameraSetFreeListCreateParams(8, 1);
  qzsg_SgpLightSetFreeListCreateParams(8, 1);
  qzsg_SgpAtomicSetFreeListCreateParams(atomicsPerBlock, 1);
  qzsg_SgpClumpSetFreeListCreateParams(8, 1);
  qz_guest_write32(kSgMaterialEntriesPerBlock, 8);
  qz_guest_write32(kSgMaterialBlocksAtOnce, 1);
}

// Streams, vector and matrix maths, frames, cameras and lights.
inline bool open_frame_objects() {
  void* g = qz_g2h(kSgEngineGlobals);
  return qzsg__sgStreamModuleOpen(g, kObjectStreamOffset, 4) && qzsg__sgMatrixOpen(g, kMatrixOffset, kMathsGlobalsSize) &&
         qzsg__sgVectorOpen(g, kVectorOffset, kMathsGlobalsSize) && qzsg__sgFrameOpen(g, kFrameOffset, 4) &&
         qzsg__sgCameraOpen(g, kCameraOffset, 4) && qzsg__sgpLightOpen(g, kLightOffset, 4);
}
inline void close_frame_objects() {
  void* g = qz_g2h(kSgEngineGlobals);
  qzsg__sgpLightClose(g, kLightOffset, 4);
  qzsg__sgCameraClose(g, kCameraOffset, 4);
  qzsg__sgFrameClose(g, kFrameOffset, 4);
  qzsg__sgVectorClose(g, kVectorOffset, kMathsGlobalsSize);
  qzsg__sgMatrixClose(g, kMatrixOffset, kMathsGlobalsSize);
  qzsg__sgStreamModuleClose(g, kObjectStreamOffset, 4);
}

// Atomic services that draw nothing: every pipeline run succeeds, no default pipeline, no world,
// native instance data freed at once (for fuzz targets and benchmarks with no renderer).
inline SgAtomicServices quiet_atomic_services() {
  return SgAtomicServices{[](void* pipeline, void*, int32_t) -> void* { return pipeline; },
                          []() -> void* { return nullptr; }, [](const SgpAtomic*) -> void* { return nullptr; },
                          [](SgpGeometry*) -> int32_t { return 1; }};
}

// The clump extensions on lights and cameras (before those modules open), then every module.
inline bool open_clump_objects() {
  void* g = qz_g2h(kSgEngineGlobals);
  return qzsg_func_003bfdf0() == 1 && open_frame_objects() && qzsg__sgpMaterialOpen(g, kMaterialOffset, 4) &&
         qzsg__sgpMeshOpen(g, kMeshOffset, kMeshGlobalsSize) && qzsg__sgpGeometryOpen(g, kGeometryOffset, 4) &&
         qzsg_func_003bfd00(g, kClumpOffset, 8);
}
inline void close_clump_objects() {
  void* g = qz_g2h(kSgEngineGlobals);
  qzsg_func_003bfc40(g, kClumpOffset, 8);
  qzsg__sgpGeometryClose(g, kGeometryOffset, 4);
  qzsg__sgpMeshClose(g, kMeshOffset, kMeshGlobalsSize);
  qzsg__sgpMaterialClose(g, kMaterialOffset, 4);
  close_frame_objects();
}

// One fuzz input's engine over clumps: the base of fuzz_engine_start, the plug-in registries,
// bare object registries, quiet atomic services and the clump object modules. `globals` is null
// for an input too large to read. `attach`, when given, registers plug-ins before the modules open
// (it gives 1 on success). finish() undoes the rest in reverse order and, with
// `check_arena`, aborts on arena blocks left live or freed badly before the base closes.
struct ClumpFuzzEngine {
  void* globals;
  SgAtomicServices saved{};

  explicit ClumpFuzzEngine(size_t size, int (*attach)() = nullptr) : globals(fuzz_engine_start(size, false)) {
    if (!globals) return;
    qzsg__sgPluginRegistryOpen();
    reset_object_registries();
    if (attach && attach() != 1) abort();
    saved = sg_atomic_services();
    sg_atomic_services() = quiet_atomic_services();
    if (!open_clump_objects()) abort();
  }
  void finish(bool check_arena) {
    close_clump_objects();
    sg_atomic_services() = saved;
    qzsg__sgPluginRegistryClose();
    if (check_arena && (arena().live != 0 || arena().bad_frees != 0)) abort();
    qzsg__sgErrorClose(globals, kErrorOffset, 8);
    qzsg__sgMemoryClose();
  }
};

// The raster and texture modules (the texture dictionaries with them) beside the clump modules'
// data, over bare registries and standard functions that accept everything; a texture read by
// name finds no file. As the game's start-up opens them before any world or clump is read.
// `attach`, when given, registers plug-ins once every object registry is bare, before any module
// opens (its records then have their extensions' room).
constexpr int32_t kRasterModuleOffset = 0x3C0, kTextureModuleOffset = 0x430;
inline int32_t standard_accepts(void*, void*, int32_t) { return 1; }
inline SgTexture* no_texture_file(const char*, const char*) { return nullptr; }
inline bool open_texture_objects(int (*attach)() = nullptr) {
  void* g = qz_g2h(kSgEngineGlobals);
  for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
    qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&standard_accepts, "ippi"));
  *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
  qzsg_SgRasterSetFreeListCreateParams(8, 1);
  qzsg_SgTextureSetFreeListCreateParams(8, 1);
  qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
  if (attach && attach() != 1) return false;
  if (!qzsg__sgRasterOpen(g, kRasterModuleOffset, 100) || !qzsg__sgTextureOpen(g, kTextureModuleOffset, 52))
    return false;
  qzsg_SgTextureSetReadCallBack(no_texture_file);
  return true;
}
inline void close_texture_objects() {
  void* g = qz_g2h(kSgEngineGlobals);
  qzsg__sgTextureClose(g, kTextureModuleOffset, 52);
  qzsg__sgRasterClose(g, kRasterModuleOffset, 100);
}

// The hierarchy plug-in's data opened (its free list of blocks of 8 records, the standard keyframe
// scheme) and the matrix update's scratch stack of `scratch` bytes from the arena.
inline bool open_hanim_data(uint32_t scratch = 0x400) {
  qz_guest_write32(kSgHAnimEntriesPerBlock, 8);
  qz_guest_write32(kSgHAnimBlocksAtOnce, 1);
  if (!qzsg_func_00396750(qz_g2h(kSgEngineGlobals), 0, 0)) return false;
  const GuestAddress stack = qz_h2g(arena_alloc(scratch, 0));
  qz_guest_write32(0x7CEB38, stack + scratch);
  qz_guest_write32(0x7CEB3C, stack);
  return true;
}

}  // namespace sgtest
