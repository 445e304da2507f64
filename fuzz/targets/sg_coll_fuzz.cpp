// The collision plug-in's data of one object: byte 0 picks a world sector (even) or a geometry
// (odd), byte 1 the object's triangle count, the rest is the plug-in chunk's payload in a memory
// stream. A tree the read keeps must pass the walk checks; it is written back against the size
// callback and freed by the destructor; nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_coll_plugin.h"
#include "sg/sg_geometry.h"
#include "sg/sg_world.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals || size < 2) return 0;
  QzpcEeFloatModeScope mode;
  constexpr int32_t kOffset = sizeof(SgpWorldSector) > sizeof(SgpGeometry) ? sizeof(SgpWorldSector) : sizeof(SgpGeometry);
  auto* object = static_cast<uint8_t*>(arena_alloc(kOffset + 4, 0));
  auto* morph = static_cast<SgpMorphTarget*>(arena_alloc(sizeof(SgpMorphTarget), 0));
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (!object || !morph || !input) abort();
  std::memset(object, 0, kOffset + 4);
  *morph = SgpMorphTarget{0, SgSphere{{1, 2, 3}, 2}, 0, 0};
  const uint32_t triangles = data[1];
  if (data[0] & 1) {
    auto* g = reinterpret_cast<SgpGeometry*>(object);
    g->type = kCollGeometryType;
    g->numTriangles = static_cast<int32_t>(triangles);
    g->morphTarget = qz_h2g(morph);
  } else {
    auto* sector = reinterpret_cast<SgpWorldSector*>(object);
    sector->numTriangles = static_cast<uint16_t>(triangles);
    sector->boundingBox = SgBBox{{1, 1, 1}, {-1, -1, -1}};
  }
  qzsg_func_00390280(object, kOffset, 4);
  std::memcpy(input, data + 2, size - 2);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size - 2)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    qzsg_func_00390350(s, static_cast<int32_t>(size - 2), object, kOffset, 4);
    qzsg_SgStreamClose(s, nullptr);
  }
  GuestAddress tree;
  std::memcpy(&tree, object + kOffset, 4);
  if (tree) {
    if (!coll_tree_valid(tree, triangles)) abort();
    auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    if (!w || !qzsg_func_003902d0(w, 0, object, kOffset, 4)) abort();
    SgMemory out{};
    qzsg_SgStreamClose(w, &out);
    if (static_cast<int32_t>(out.length) != qzsg_func_00390290(object, kOffset, 4)) abort();
    sg_free_guest(out.start);
  }
  qzsg_func_00390230(object, kOffset, 4);
  if (arena_live_with_hint(kCollTreeHint) != 0) abort();
  close_engine_base(true);
  return 0;
}
