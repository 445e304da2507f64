// The 2D object stream's top-level scene reader: the input is a root object header with its
// matrix chunk and a scene body (child count, shape piece table, children of every kind, nested
// scenes) in a memory stream, read by the root scene reader. A read scene has its matrices
// updated, is drawn from the root (a stand-in render callback on each atomic, neutral root
// colours), has its pick regions tested at a point and is destroyed; the free lists, the transformation stack and the arena must come back as they
// were. The read runs on a 64 KB coroutine stack, a console file worker's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/ee_float.h"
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
#include "sg_clump_modules.h"
#include "sg_memory_files.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// A broken invariant: its line, then the abort the fuzzer reports.
[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "sg_2d_scene fuzz: check at line %d failed\n", line);
  std::abort();
}

constexpr int32_t kRasterAt = 0x600, kTextureAt = 0x680, kImageAt = 0x700;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kPieceHint = 0x30190;

void* no_pipeline(void* pipeline, void*, int32_t) { return pipeline; }
void* no_default() { return nullptr; }
void* no_world(const SgpAtomic*) { return nullptr; }
int32_t no_native(SgpGeometry*) { return 1; }
int32_t device_accepts(void*, void*, int32_t) { return 1; }
SgTexture* no_texture(const char*, const char*) { return nullptr; }
void plant(GuestAddress at, const char* s) { std::strcpy(static_cast<char*>(qz_g2h(at)), s); }

int renders = 0;
void* count_render(void* atomic) {
  ++renders;
  return atomic;
}

// Walks the tree (explicit stack: it may be 30 scenes deep): every shape's atomic renders
// through the counter, and every pick region is tested at a point.
void prepare(GuestAddress root, GuestAddress point) {
  GuestAddress stack[kSgt2dMaxSceneDepth + 1];
  int top = 0;
  stack[0] = root;
  while (top >= 0) {
    const Sgt2dObject* s = t2d_object(stack[top--]);
    for (int32_t i = 0, n = t2d_order_count(s); i < n; ++i) {
      const GuestAddress c = t2d_order_child(s, i);
      Sgt2dObject* o = t2d_object(c);
      if (o->kind == kSgt2dScene) {
        if (top + 1 > kSgt2dMaxSceneDepth) fail(__LINE__);  // deeper than the reader lets through
        stack[++top] = c;
      } else if (o->kind == kSgt2dShape && o->shape.atomic) {
        if (qz_guest_ptr<Sgt2dShapePiece>(o->shape.piece)->refCount < 1) fail(__LINE__);
        qz_guest_ptr<SgpAtomic>(o->shape.atomic)->renderCallBack = fn(&count_render, "pp");
      } else if (o->kind == kSgt2dRegion) {
        func_004ae1f0(c, point);
      }
    }
  }
}

GuestAddress g_stream;
QzCoro *g_self, *g_co;

void read_and_destroy() {
  QzpcEeFloatModeScope mode;
  const GuestAddress root = func_004aeea0(g_stream);
  if (!root) return;
  const GuestAddress point = sg_malloc_guest(8, 0);
  if (!point) fail(__LINE__);
  qz_guest_write32(point, 0x40A00000);  // (5, 5)
  qz_guest_write32(point + 4, 0x40A00000);
  for (int c = 0; c < 4; ++c) {
    qz_guest_write32(kRootColourMult + 4 * c, 0x3F800000);  // 1.0
    qz_guest_write32(kRootColourOffset + 4 * c, 0);
  }
  func_004aef60(qz_g2h(root));
  if (t2d().ctmTop != 0) fail(__LINE__);
  prepare(root, point);
  func_004ae940(root);
  if (t2d().ctmTop != 0) fail(__LINE__);
  prepare(root, point);
  sg_free_guest(point);
  func_004ae5a0(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, false);
  if (!globals) return 0;
  fuzz::guest_library();
  qzsg__sgPluginRegistryOpen();
  reset_object_registries();
  SgAtomicServices& services = sg_atomic_services();
  const SgAtomicServices saved = services;
  services = SgAtomicServices{no_pipeline, no_default, no_world, no_native};
  // Frames, materials, geometry and the clump module's atomics; the mesh module stays closed, so
  // a geometry's unlock builds no mesh.
  if (!open_frame_objects() || !qzsg__sgpMaterialOpen(globals, kMaterialOffset, 4) ||
      !qzsg__sgpGeometryOpen(globals, kGeometryOffset, 4) || !qzsg_func_003bfd00(globals, kClumpOffset, 8))
    fail(__LINE__);
  for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
    qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&device_accepts, "ippi"));
  *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
  qzsg_SgRasterSetFreeListCreateParams(8, 1);
  qzsg_SgTextureSetFreeListCreateParams(8, 1);
  qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
  if (!qzsg__sgRasterOpen(globals, kRasterAt, 100) || !qzsg__sgTextureOpen(globals, kTextureAt, 52)) fail(__LINE__);
  qzsg_SgTextureSetReadCallBack(&no_texture);
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(4, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  if (!qzsg__sgImageOpen(globals, kImageAt, 544)) fail(__LINE__);  // the font lookup keeps its search path
  std::memset(qz_g2h(kSgEmptyMeshHeader), 0, sizeof(SgpMeshHeader));
  // Console data: the toolkit's block counts.
  for (GuestAddress w : {kBrushEntriesPerBlockWord, kObjectEntriesPerBlockWord, kTriVertexEntriesPerBlockWord,
                         kTriPolygonEntriesPerBlockWord, kFontEntriesPerBlockWord, kFontEntryEntriesPerBlockWord})
    qz_guest_write32(w, 16);
  for (GuestAddress w : {kBrushPreallocBlocksWord, kObjectPreallocBlocksWord, kTriVertexPreallocBlocksWord,
                         kTriPolygonPreallocBlocksWord, kFontPreallocBlocksWord, kFontEntryPreallocBlocksWord})
    qz_guest_write32(w, 1);
  // String labels look their fonts up along an empty memory file system: every font is missing.
  if (!MemoryFiles::mount()) fail(__LINE__);
  MemoryFiles::files().clear();
  plant(kDefaultFontPath, "mem:");
  plant(kFontExtension, ".fnt");
  plant(kFontOpenMode, "rb");
  func_004ac860(16, 1);
  func_004ac870();
  func_004a5400();
  func_004aa6c0();
  if (!func_004a9330()) fail(__LINE__);
  func_004adb80();
  func_004b1090();
  t2d().curveSubdivision = 4;

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) fail(__LINE__);
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
  if (!s) fail(__LINE__);
  g_stream = qz_h2g(s);
  renders = 0;
  const int pieces = arena_live_with_hint(kPieceHint), nodes = arena_live_with_hint(kShapeNodeHint);
  g_self = qz_coro_adopt();
  void* stack = qz_guest_stack_alloc(kStackSize);
  if (!stack) fail(__LINE__);
  g_co = qz_coro_create(stack, kStackSize, [] {
    read_and_destroy();
    qz_coro_switch(g_co, g_self);
  });
  if (!g_co) fail(__LINE__);
  qz_coro_switch(g_self, g_co);
  qz_coro_destroy(g_co);
  qz_coro_destroy(g_self);
  qz_guest_stack_free(stack);
  // Everything the read made in its own blocks went with the destroy: pieces, tables, child and
  // order lists, colour arrays (the fill's index scratch, which stays, aside) and node lists.
  if (t2d().indexScratch) sg_free_guest(t2d().indexScratch);
  t2d().indexScratch = 0;
  t2d().indexScratchCapacity = 0;
  if (arena_live_with_hint(kPieceHint) != pieces || arena_live_with_hint(kShapeNodeHint) != nodes) fail(__LINE__);
  if (t2d().ctmTop != 0) fail(__LINE__);
  if (arena().bad_frees) fail(__LINE__);
  qzsg_SgStreamClose(s, nullptr);
  arena_free(input);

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
  services = saved;
  qzsg__sgPluginRegistryClose();

  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
