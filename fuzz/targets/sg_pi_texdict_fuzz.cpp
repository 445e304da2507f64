// Platform-independent texture dictionaries: the input is a chunk-35 body in a memory stream,
// read through the driver's real format choice and set-image conversion over the test device;
// every texture of a returned dictionary must have a raster of the size the device holds, and
// the dictionary is destroyed with everything in it (rasters created and destroyed must match).
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_pi_texdict.h"
#include "sg/sg_quantise.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  if (qzsg__sgPluginRegistryOpen() != 1 || !rasterdev::open_texture_modules(globals)) abort();
  qz_guest_write32(kSgQuantDepthWord, 8);
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  if (auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr) {
    SgTexDictionary* before = qzsg_SgTexDictionaryGetCurrent();
    const GuestAddress d = SgtPITexDictionaryStreamRead(qz_h2g(s));
    if (d) {
      qzsg_SgTexDictionaryForAllTextures(
          qz_guest_ptr<SgTexDictionary>(d),
          [](SgTexture* t, void*) -> SgTexture* {
            const auto* r = t->raster ? qz_guest_ptr<SgRaster>(t->raster) : nullptr;
            if (!r || rasterdev::gDev.base.count(t->raster) == 0) abort();
            const auto size = rasterdev::gDev.base[t->raster];
            if (r->width != size.first || r->height != size.second) abort();
            if (t->name[31] && std::memchr(t->name, 0, 32) == nullptr) abort();
            return t;
          },
          nullptr);
      qzsg_SgTexDictionaryDestroy(qz_g2h(d));
    }
    if (qzsg_SgTexDictionaryGetCurrent() != before) abort();  // the current dictionary is the one before
    qzsg_SgStreamClose(s, nullptr);
  }
  if (rasterdev::gDev.created != rasterdev::gDev.destroyed) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  rasterdev::close_texture_modules(globals);
  qzsg__sgPluginRegistryClose();
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
