// The material-effects chunk reader: the input is the plug-in chunk's body in a memory stream,
// read into a stand-in material. Texture chunks find textures of a 2x2 raster by name (a name
// starting with "x" is a texture that cannot be found). What is read must end the stream at the
// chunk's end and write back as many bytes as its size says; after the material's destructor
// every texture holds only the harness's own reference and no effect record is in use.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_image.h"
#include "sg/sg_matfx.h"
#include "sg/sg_material.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_texture.h"
#include "sg/sg_texture_read.h"
#include "sg_object_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr uint32_t kMaterialExt = sizeof(SgpMaterial);
constexpr int32_t kImageOffset = 0x400;

std::map<std::string, SgTexture*>& textures() {
  static std::map<std::string, SgTexture*> m;
  return m;
}

void* texture_read(const char* name, const char*) {
  const std::string n(name);
  if (n.empty() || n[0] == 'x' || textures().size() > 16) {
    sg_error(1, kSgErrTextureNotRead);
    return nullptr;
  }
  SgTexture*& t = textures()[n];
  if (!t) {
    t = qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(2, 2, 32, 4)));
    if (!t) abort();
    qzsg_func_003ef470(t, name);
  }
  ++t->refCount;
  return t;
}

int used_records() {
  static int n;
  n = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++n; };
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgMatFXFreeListWord)), fn(count, "vpp"),
                            nullptr);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  qzsg__sgPluginRegistryOpen();
  if (!open_object_modules(true, false)) abort();
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(16, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  if (!qzsg__sgImageOpen(globals, kImageOffset, 544)) abort();
  const SgObjectServices saved = sg_object_services();
  sg_object_services().textureRead = texture_read;
  textures().clear();
  qz_guest_write32(kSgMatFXMaterialOffsetWord, kMaterialExt);
  qz_guest_write32(kSgMatFXEntriesPerBlock, 4);
  qz_guest_write32(kSgMatFXBlocksAtOnce, 1);
  if (!MatFXOpen(globals, 0, 0)) abort();
  for (uint32_t i = 0; i < 36; ++i) *static_cast<uint8_t*>(qz_g2h(kSgMatFXBlendSelectors + i)) = uint8_t(i);
  auto* material = static_cast<uint8_t*>(arena_alloc(kMaterialExt + 4, 0));
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!material || !input) abort();
  std::memset(material, 0, kMaterialExt + 4);
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  bool read = false;
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    SgStream* r = qzsg_func_00398d20(s, static_cast<int32_t>(size), material, 0, 0);
    uint64_t at = 0;
    if (r && (!sg_stream_tell(s, &at) || at != size)) abort();
    read = r != nullptr;
    qzsg_SgStreamClose(s, nullptr);
  }
  if (auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr))) {
    if (!qzsg_func_00398970(w, 0, material, 0, 0)) abort();
    SgMemory out{};
    qzsg_SgStreamClose(w, &out);
    if (static_cast<int32_t>(out.length) != qzsg_func_003990a0(material, 0, 0)) abort();
    sg_free_guest(out.start);
  }
  MatFXMaterialDestructor(material, 0, 0);
  if (used_records() != 0 || arena_live_with_hint(kSgImageHint) != 0) abort();
  // After a read that succeeds every reference the read took is dropped. (A failed read may leave
  // one: the texture chunk reader keeps the texture of a chunk cut inside its extension.)
  for (auto& [name, t] : textures()) {
    if (t->refCount < 1 || (read && t->refCount != 1)) abort();
    while (t->refCount > 1) qzsg_SgTextureDestroy(t);
    qzsg_SgTextureDestroy(t);
  }
  textures().clear();
  MatFXClose(globals, 0, 0);
  sg_object_services() = saved;
  qzsg__sgImageClose(globals, kImageOffset, 544);
  close_object_modules(true, false);
  qzsg__sgPluginRegistryClose();
  close_engine_base(true);
  return 0;
}
