// The 2D toolkit's chunk readers: byte 0 picks the brush chunk (odd) or the path chunk (even);
// the rest is the chunk's body in a memory stream. A brush read is checked for its references
// and destroyed; a path read is checked record by record, bounded and flattened, and destroyed.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg_base.h"
#include "sg/sg_object_streams.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// Textures named by a texture chunk: a 100 by 64 raster (not a power of two) or none.
void* texture_read(const char* name, const char*) {
  if (name[0] == 'x') return nullptr;
  auto* raster = static_cast<SgRaster*>(qzsg_SgRasterCreate(100, 64, 0, 0));
  return qzsg_SgTextureCreate(raster);
}

void check_path(GuestAddress head) {
  for (GuestAddress r = head; r; r = qz_guest_ptr<Path2d>(r)->next) {
    const Path2d* p = qz_guest_ptr<Path2d>(r);
    if (p->current != head && r != head) abort();
    if (p->nodeCount < 0 && p->nodes == 0) abort();  // an empty editable subpath keeps its list
  }
  float box[4];
  func_004ac120(qz_g2h(head), box);
  for (GuestAddress r = head; r; r = qz_guest_ptr<Path2d>(r)->next) {
    const GuestAddress d = func_004ac570();
    if (!d) abort();
    func_004abd50(d, r);
    func_004ac390(qz_g2h(d));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  if (!qzsg__sgPluginRegistryOpen()) abort();
  if (!open_object_modules(true, false)) abort();
  const SgObjectServices saved = sg_object_services();
  sg_object_services().textureRead = texture_read;
  qz_guest_write32(kBrushEntriesPerBlockWord, 4);
  qz_guest_write32(kBrushPreallocBlocksWord, 1);
  func_004ac860(16, 1);
  func_004ac870();
  func_004a5400();
  func_004aa390(0.5f);
  t2d().curveSubdivision = 7;

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size > 1) std::memcpy(input, data + 1, size - 1);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size - 1) : 0};
  auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr;
  if (s && (data[0] & 1)) {
    const GuestAddress b = func_004a5470();
    if (!b) abort();
    func_004a6530(b, qz_h2g(s));
    const Brush2d* br = qz_guest_ptr<Brush2d>(b);
    if (br->refCount != 1) abort();
    if (br->texture && qz_guest_ptr<SgTexture>(br->texture)->refCount != 1) abort();
    if (func_004a5540(qz_g2h(b)) != 1) abort();
  } else if (s) {
    const GuestAddress p = func_004ac570();
    if (!p) abort();
    if (func_004acb10(p, qz_h2g(s))) check_path(p);
    func_004ac390(qz_g2h(p));
  }
  if (s) qzsg_SgStreamClose(s, nullptr);

  func_004a53b0();
  func_004ac7f0();
  sg_object_services() = saved;
  SgError e;
  qzsg_SgErrorGet(&e);
  close_object_modules(true, false);
  qzsg__sgPluginRegistryClose();
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
