// Fuzzes the TMX image decoder (tmxDecodeBuffer) with arbitrary file bytes; the image it gives
// is destroyed again.
#include <cstddef>
#include <cstdint>

#include "../fuzz_target.h"
#include "../tmx_standins.h"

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
    return true;
  }();
  (void)ready;
  tmx_standins::reset();
  if (void* image = tmxDecodeBuffer(data, size)) tmx_standins::image_destroy(image);
  return 0;
}
