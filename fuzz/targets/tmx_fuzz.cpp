// Fuzzes the TMX image decoder (tmxDecodeBuffer) with arbitrary file bytes; the image it gives
// is destroyed again. The same bytes, placed against the end of the guest block, are then made
// into a raster (uttmxCreateRasterFromTmx), whose reads must stay inside them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../fuzz_target.h"
#include "../tmx_standins.h"
#include "Presentation/presentation.h"
#include "platform/guestlib/gport.h"

namespace {

void* no_stream(int32_t, int32_t, const void*) { return nullptr; }
uint32_t no_read(void*, void*, uint32_t) { return 0; }
int no_close(void*, void*) { return 1; }

constexpr TmxEngine kEngine = {no_stream, no_read, no_close, tmx_standins::image_create, tmx_standins::image_allocate,
                               tmx_standins::image_destroy};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    if (qz_guest_init() != 0) __builtin_trap();
    tmxUseEngine(&kEngine);
    uttmxUseEngine(&tmx_standins::kUttmxEngine);
    return true;
  }();
  (void)ready;
  tmx_standins::reset();
  if (void* image = tmxDecodeBuffer(data, size)) tmx_standins::image_destroy(image);
  if (size > 0x100000) return 0;
  const GuestAddress at = kGportEnd - static_cast<uint32_t>(size);
  qz_fence_unpoison(qz_g2h(at), size);
  if (size) std::memcpy(qz_g2h(at), data, size);
  if (GuestAddress r = uttmxCreateRasterFromTmx(at)) tmx_standins::raster_destroy(qz_g2h(r));
  qz_fence_poison(qz_g2h(at), size);
  return 0;
}
