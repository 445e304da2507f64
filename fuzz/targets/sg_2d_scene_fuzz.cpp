// The 2D object stream's top-level scene reader: the input is a root object header with its
// matrix chunk and a scene body (child count, shape piece table, children of every kind, nested
// scenes) in a memory stream, read into a record of the object free list as the root reader does.
// A read scene has every shape drawn (a stand-in render callback on each atomic, neutral colours)
// and is destroyed; the free lists, the transformation stack and the arena must come back as they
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

// Draws every shape of the tree (explicit stack: the tree may be 30 scenes deep).
void draw_shapes(GuestAddress root, GuestAddress mult, GuestAddress offset) {
  GuestAddress stack[kSgt2dMaxSceneDepth + 1];
  int top = 0;
  stack[0] = root;
  while (top >= 0) {
    const Sgt2dObject* s = t2d_object(stack[top--]);
    if (!s->scene.children || (s->flags & kSgt2dChildRefs)) continue;
    const int32_t n = qz_guest_ptr<SgSList>(s->scene.children)->numElementsFilled;
    for (int32_t i = 0; i < n && i < s->scene.childCount; ++i) {
      const GuestAddress c = FUN_004ae900(qz_h2g(const_cast<Sgt2dObject*>(s)), i);
      Sgt2dObject* o = t2d_object(c);
      if (o->kind == kSgt2dScene) {
        if (top + 1 > kSgt2dMaxSceneDepth) fail(__LINE__);  // deeper than the reader lets through
        stack[++top] = c;
      } else if (o->kind == kSgt2dShape && o->shape.atomic) {
        if (qz_guest_ptr<Sgt2dShapePiece>(o->shape.piece)->refCount < 1) fail(__LINE__);
        qz_guest_ptr<SgpAtomic>(o->shape.atomic)->renderCallBack = fn(&count_render, "pp");
        func_004af9d0(c, mult, offset);
        if (t2d().ctmTop != 0) fail(__LINE__);
      }
    }
  }
}

GuestAddress g_stream;
QzCoro *g_self, *g_co;

void read_and_destroy() {
  QzpcEeFloatModeScope mode;
  const GuestAddress root = func_004adca0();
  if (!root) fail(__LINE__);
  func_004adcc0(root, kSgt2dScene);
  if (!func_004addb0(root, g_stream)) {
    FUN_004adc70(root);
    return;
  }
  if (func_004aebf0(root, g_stream, 0)) {
    const GuestAddress colours = sg_malloc_guest(32, 0);
    if (!colours) fail(__LINE__);
    for (int c = 0; c < 4; ++c) {
      qz_guest_write32(colours + 4 * c, 0x3F800000);  // 1.0
      qz_guest_write32(colours + 16 + 4 * c, 0);
    }
    draw_shapes(root, colours, colours + 16);
    sg_free_guest(colours);
  }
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
