// The engine's material list and material chunk readers: the input is the body of a material
// list chunk (the struct with the count and back-references, then the material chunks with
// their texture chunks and extensions, rights to render among them) in a memory stream. Every
// list read is checked entry by entry and torn down; then the chunk-info reader runs over the
// same bytes.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_object_streams.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// The texture chunk's read: a texture of that name, filed in the current dictionary.
void* texture_read(const char* name, const char*) {
  if (SgTexture* t = qzsg_TextureDefaultFind(name)) {
    ++t->refCount;
    return t;
  }
  SgTexture* t = qzsg_SgTextureCreate(nullptr);
  if (!t) return nullptr;
  qzsg_func_003ef470(t, name);
  if (SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent()) qzsg_SgTexDictionaryAddTexture(d, t);
  return t;
}

int32_t rights(void*, int32_t, int32_t, int32_t) { return 1; }

SgStream* open_input(const uint8_t* data, size_t size) {
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (!input) return nullptr;
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
}

// A list read holds one reference on each entry, each a live material with a sane texture.
void check(const SgpMaterialList* l) {
  if (l->count < 0 || l->count > l->space || (l->count && !l->materials)) abort();
  for (int32_t i = 0; i < l->count; ++i) {
    const SgpMaterial* m = qzsg__sgpMaterialListGetMaterial(l, i);
    if (!m || m->refCount < 1) abort();
    if (m->texture && qz_guest_ptr<SgTexture>(m->texture)->refCount < 1) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  if (!qzsg__sgPluginRegistryOpen()) abort();
  if (!open_object_modules(true, true)) abort();
  SgPluginRegistry* registry = qzsg_SgpMaterialGetRegistry();
  qzsg__sgPluginRegistryAddPlugin(registry, 0, kSgRightsToRenderPlugin, 0, 0, 0);
  qzsg__sgPluginRegistryAddPluginStream(registry, kSgRightsToRenderPlugin, fn(&qzsg__sgpReadMaterialRights, "ppipii"),
                                        fn(&qzsg__sgpWriteMaterialRights, "ppipii"),
                                        fn(&qzsg__sgpSizeMaterialRights, "ipii"));
  qzsg__sgPluginRegistryAddPlugin(registry, 0, 0x77, 0, 0, 0);
  qzsg_SgpMaterialSetStreamRightsCallBack(0x77, fn(&rights, "ipiii"));
  const SgObjectServices saved = sg_object_services();
  sg_object_services().textureRead = texture_read;

  if (SgStream* s = open_input(data, size)) {
    auto* list = static_cast<SgpMaterialList*>(arena_alloc(sizeof(SgpMaterialList), 0));
    if (list && qzsg__sgpMaterialListStreamRead(s, qzsg__sgpMaterialListInitialize(list))) {
      check(list);
      qzsg__sgpMaterialListDeinitialize(list);
    } else if (list && (list->count || list->materials)) {
      abort();  // a refused read leaves the list empty
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  if (SgStream* s = open_input(data, size)) {
    SgpMaterialChunkInfo info;
    int32_t consumed = 0;
    if (qzsg__sgpMaterialChunkInfoRead(s, &info, &consumed) && consumed < 12) abort();
    qzsg_SgStreamClose(s, nullptr);
  }

  sg_object_services() = saved;
  SgError e;
  qzsg_SgErrorGet(&e);
  close_object_modules(true, true);
  qzsg__sgPluginRegistryClose();
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
