// The engine as the 2D toolkit's scene readers need it, for the fuzz targets that read whole
// scenes: frames, materials, geometry and the clump module's atomics (stand-in pipelines, no
// mesh module), rasters, textures and images, the toolkit's block counts, string labels whose
// fonts are all missing (an empty memory file system), and the 2D toolkit opened; and a walk
// that makes every shape render through a counter and tests every pick region at a point.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_clump.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_mesh.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "fuzz_target.h"
#include "sg_clump_modules.h"
#include "sg_memory_files.h"
#include "sg_test_arena.h"

namespace fuzz2d {

using namespace sgtest;

constexpr int32_t kRasterAt = 0x600, kTextureAt = 0x680, kImageAt = 0x700;
constexpr uint32_t kPieceHint = 0x30190;  // shape pieces

// A broken invariant: the target's source and the line, then the abort the fuzzer reports.
[[noreturn]] inline void fail(int line, const char* file = __builtin_FILE()) {
  std::fprintf(stderr, "%s: check at line %d failed\n", file, line);
  std::abort();
}

inline void* no_pipeline(void* pipeline, void*, int32_t) { return pipeline; }
inline void* no_default() { return nullptr; }
inline void* no_world(const SgpAtomic*) { return nullptr; }
inline int32_t no_native(SgpGeometry*) { return 1; }
inline int32_t device_accepts(void*, void*, int32_t) { return 1; }
inline SgTexture* no_texture(const char*, const char*) { return nullptr; }
inline void plant(GuestAddress at, const char* s) { std::strcpy(static_cast<char*>(qz_g2h(at)), s); }

inline SgAtomicServices& saved_services() {
  static SgAtomicServices s;
  return s;
}
inline int& renders() {
  static int n = 0;
  return n;
}
inline void* count_render(void* atomic) {
  ++renders();
  return atomic;
}

// Opens everything over the engine base of fuzz_engine_start; false when a module cannot open.
inline bool open_2d_engine(void* globals) {
  fuzz::guest_library();
  qzsg__sgPluginRegistryOpen();
  reset_object_registries();
  SgAtomicServices& services = sg_atomic_services();
  saved_services() = services;
  services = SgAtomicServices{no_pipeline, no_default, no_world, no_native};
  // Frames, materials, geometry and the clump module's atomics; the mesh module stays closed, so
  // a geometry's unlock builds no mesh.
  if (!open_frame_objects() || !qzsg__sgpMaterialOpen(globals, kMaterialOffset, 4) ||
      !qzsg__sgpGeometryOpen(globals, kGeometryOffset, 4) || !qzsg_func_003bfd00(globals, kClumpOffset, 8))
    return false;
  for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
    qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&device_accepts, "ippi"));
  *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
  qzsg_SgRasterSetFreeListCreateParams(8, 1);
  qzsg_SgTextureSetFreeListCreateParams(8, 1);
  qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
  if (!qzsg__sgRasterOpen(globals, kRasterAt, 100) || !qzsg__sgTextureOpen(globals, kTextureAt, 52)) return false;
  qzsg_SgTextureSetReadCallBack(&no_texture);
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(4, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  if (!qzsg__sgImageOpen(globals, kImageAt, 544)) return false;  // the font lookup keeps its search path
  std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
  // Console data: the toolkit's block counts.
  for (GuestAddress w : {kBrushEntriesPerBlockWord, kObjectEntriesPerBlockWord, kTriVertexEntriesPerBlockWord,
                         kTriPolygonEntriesPerBlockWord, kFontEntriesPerBlockWord, kFontEntryEntriesPerBlockWord})
    qz_guest_write32(w, 16);
  for (GuestAddress w : {kBrushPreallocBlocksWord, kObjectPreallocBlocksWord, kTriVertexPreallocBlocksWord,
                         kTriPolygonPreallocBlocksWord, kFontPreallocBlocksWord, kFontEntryPreallocBlocksWord})
    qz_guest_write32(w, 1);
  // String labels look their fonts up along an empty memory file system: every font is missing.
  if (!MemoryFiles::mount()) return false;
  MemoryFiles::files().clear();
  plant(kDefaultFontPath, "mem:");
  plant(kFontExtension, ".fnt");
  plant(kFontOpenMode, "rb");
  func_004ac860(16, 1);
  func_004ac870();
  func_004a5400();
  func_004aa6c0();
  if (!func_004a9330()) return false;
  func_004adb80();
  func_004b1090();
  t2d().curveSubdivision = 4;
  return true;
}

// The fill's index scratch, which the toolkit keeps between draws, given back (before a leak check).
inline void drop_index_scratch() {
  if (t2d().indexScratch) sg_free_guest(t2d().indexScratch);
  t2d().indexScratch = 0;
  t2d().indexScratchCapacity = 0;
}

// Closes what open_2d_engine opened, and the engine base.
inline void close_2d_engine(void* globals) {
  FUN_004b1050();
  FUN_004adb50();
  func_004a91f0();
  func_004aa620();
  func_004a53b0();
  func_004ac7f0();
  qzsg__sgImageClose(globals, kImageAt, 544);
  qzsg__sgTextureClose(globals, kTextureAt, 52);
  qzsg__sgRasterClose(globals, kRasterAt, 100);
  qzsg_func_003bfc40(globals, kClumpOffset, 8);
  qzsg__sgpGeometryClose(globals, kGeometryOffset, 4);
  qzsg__sgpMaterialClose(globals, kMaterialOffset, 4);
  close_frame_objects();
  sg_atomic_services() = saved_services();
  qzsg__sgPluginRegistryClose();
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
}

// Walks the tree (explicit stack: it may be 30 scenes deep): every shape's atomic renders
// through the counter, and every pick region is tested at the point. False when the tree is
// deeper than the reader lets through or a shape's piece has no reference.
inline bool prepare_scene(GuestAddress root, GuestAddress point) {
  GuestAddress stack[kSgt2dMaxSceneDepth + 1];
  int top = 0;
  stack[0] = root;
  while (top >= 0) {
    const Sgt2dObject* s = t2d_object(stack[top--]);
    for (int32_t i = 0, n = t2d_order_count(s); i < n; ++i) {
      const GuestAddress c = t2d_order_child(s, i);
      Sgt2dObject* o = t2d_object(c);
      if (o->kind == kSgt2dScene) {
        if (top + 1 > kSgt2dMaxSceneDepth) return false;
        stack[++top] = c;
      } else if (o->kind == kSgt2dShape && o->shape.atomic) {
        if (qz_guest_ptr<Sgt2dShapePiece>(o->shape.piece)->refCount < 1) return false;
        qz_guest_ptr<SgpAtomic>(o->shape.atomic)->renderCallBack = fn(&count_render, "pp");
      } else if (o->kind == kSgt2dRegion) {
        func_004ae1f0(c, point);
      }
    }
  }
  return true;
}

// The input in an arena block (one byte more, so that an empty input has one) and a memory stream
// over it.
struct InputStream {
  uint8_t* bytes;
  SgStream* stream;
};
inline InputStream open_input(const uint8_t* data, size_t size) {
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) fail(__LINE__);
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
  if (!s) fail(__LINE__);
  return {input, s};
}
inline void close_input(const InputStream& in) {
  qzsg_SgStreamClose(in.stream, nullptr);
  arena_free(in.bytes);
}

// Runs `body` on a 64 KB coroutine stack, a console file worker's; false when none can be made.
inline bool on_worker_stack(void (*body)()) {
  constexpr uint32_t kStackSize = 0x10000;
  static void (*job)();
  static QzCoro *self, *co;
  job = body;
  self = qz_coro_adopt();
  void* stack = qz_guest_stack_alloc(kStackSize);
  if (!stack) return false;
  co = qz_coro_create(stack, kStackSize, [] {
    job();
    qz_coro_switch(co, self);
  });
  if (!co) return false;
  qz_coro_switch(self, co);
  qz_coro_destroy(co);
  qz_coro_destroy(self);
  qz_guest_stack_free(stack);
  return true;
}

}  // namespace fuzz2d
