// The binary world stream reader: the input is the body of a world chunk in a memory stream.
// Materials and the mesh optimiser are small stand-ins (a material list of texture words, a
// header per sector); every world read is checked against its own block, written out again and
// destroyed, and nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_world.h"
#include "sg_test_arena.h"
#include "sg_world_standins.h"

namespace {

using namespace sgtest;
constexpr int32_t kPipesOffset = 0x320, kWorldOffset = 0x350, kMeshOffset = 0x370;

bool list_write(GuestAddress, SgStream*) { return true; }
uint32_t list_size(GuestAddress) { return 0; }
void set_texture(GuestAddress, GuestAddress) {}
GuestAddress optimise(GuestAddress bm, uint32_t) { return standin_optimise(bm); }
GuestAddress lookup(uint32_t) { return 0; }
// The stand-in materials' texture words come from the input: never read through them.
GuestAddress raster_of(GuestAddress texture) { return texture; }

bool inside(GuestAddress a, uint64_t n, GuestAddress block, uint32_t size) {
  return a >= block && uint64_t(a - block) + n <= size;
}

// Every sector and array of a read world lies in its block, and every triangle names a material
// of the list and vertices of its sector.
void check(SgpWorld* w) {
  const GuestAddress block = qz_h2g(w);
  const uint32_t size = arena_header_word(w, 0);
  const bool native = w->worldFlags & kSgpWorldNative;
  if (w->numTexCoordSets > 8) abort();
  sg_world_walk(w->rootSector, [&](GuestAddress a) {
    const SgpWorldSector* s = sg_world_sector_at(a);
    if (!inside(a, sizeof(SgpWorldSector), block, size) || !s->mesh) abort();
    const uint32_t V = s->numVertices, T = s->numTriangles;
    if (!native && V && !inside(s->vertices, 12ull * V, block, size)) abort();
    if (!native && T) {
      if (!inside(s->triangles, 8ull * T, block, size)) abort();
      for (uint32_t t = 0; t < T; ++t) {
        const auto* tri = qz_guest_ptr<SgpWorldTriangle>(s->triangles + 8 * t);
        if (s->matListWindowBase + tri->material >= uint32_t(w->numMaterials)) abort();
        if (tri->vertex[0] >= V || tri->vertex[1] >= V || tri->vertex[2] >= V) abort();
      }
    }
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  qzsg__sgPluginRegistryOpen();
  SgWorldServices& svc = sg_world_services();
  const SgWorldServices saved = svc;
  svc.materialListInit = standin_list_init;
  svc.materialListDeinit = standin_list_deinit;
  svc.materialListRead = standin_list_read;
  svc.materialListWrite = list_write;
  svc.materialListSize = list_size;
  svc.materialSetTexture = set_texture;
  svc.meshOptimise = optimise;
  svc.pipelineLookup = lookup;
  svc.textureRaster = raster_of;
  *sg_world_registry() = SgPluginRegistry{sizeof(SgpWorld), sizeof(SgpWorld), 0, 0, 0, 0};
  *sg_world_sector_registry() = SgPluginRegistry{sizeof(SgpWorldSector), sizeof(SgpWorldSector), 0, 0, 0, 0};
  qz_guest_write32(kSgRenderPipelineOffsetWord, kPipesOffset);
  if (!qzsg__sgpMeshOpen(globals, kMeshOffset, 48) || !WorldOpen(globals, kWorldOffset, 12)) abort();
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  if (auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr) {
    if (SgpWorld* w = qzsg_SgpWorldStreamRead(s)) {
      check(w);
      if (auto* out = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr))) {
        qzsg_SgpWorldStreamWrite(w, out);
        SgMemory written{};
        qzsg_SgStreamClose(out, &written);
        if (written.start) sg_free_guest(written.start);
      }
      qzsg_SgpWorldDestroy(w);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  SgError e;
  qzsg_SgErrorGet(&e);
  WorldClose(globals, kWorldOffset, 12);
  qzsg__sgpMeshClose(globals, kMeshOffset, 48);
  svc = saved;
  qzsg__sgPluginRegistryClose();
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
