// The engine's image chunk reader: the input is the body of an image chunk (the struct chunk,
// the pixel rows and the palette) in a memory stream; every image read is checked against its
// own pixel block and destroyed, and the reader is run until it refuses.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_image.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;
constexpr int32_t kImageOffset = 0x200;

// A read image's pixel block holds its rows and, for depths up to 8, the palette behind them.
void check(const SgImage* im) {
  if (im->width <= 0 || im->height <= 0 || im->stride <= 0 || !im->pixels) abort();
  const uint64_t rows = uint64_t(im->stride) * uint64_t(im->height);
  const uint64_t palette = im->depth <= 8 ? 4ull << im->depth : 0;
  const uint32_t block = arena_header_word(qz_g2h(im->pixels), 0);
  if (rows + palette > block) abort();
  if (im->depth <= 8 && im->palette != im->pixels + rows) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(16, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  if (!qzsg__sgImageOpen(globals, kImageOffset, 544)) abort();
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  if (auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr) {
    for (int i = 0; i < 8; ++i) {
      SgImage* im = qzsg_SgImageStreamRead(s);
      if (!im) break;
      check(im);
      qzsg_SgImageDestroy(im);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  SgError e;
  qzsg_SgErrorGet(&e);
  qzsg__sgImageClose(globals, kImageOffset, 544);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
