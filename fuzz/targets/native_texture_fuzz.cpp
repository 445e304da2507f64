// The native texture chunk's raster content: the input is chunk 4's content (the raster header
// chunk and the pixel chunk) in a memory stream. The header and pixel chunk are read as the
// texture read does, and the pixels decoded into a block of the size the raster create gives,
// fenced by guard bytes that must come back unchanged.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "platform/gl/native_texture.h"
#include "platform/gl/raster_table.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;
constexpr size_t kGuard = 64;
constexpr uint8_t kFence = 0xA5;
// Larger rasters are left out: the decode of one is bounded by its own sizes, not the input's.
constexpr uint64_t kMaxBlock = 16u << 20;

void decode(const QzglNativeHeader& h, const std::vector<uint8_t>& data) {
  // The format byte as the raster create sets it from the creation flags.
  const uint32_t flags = h.format & 0xFFFF;
  const uint32_t code = qzgl_raster_format_code((flags & 0x7F00) ? uint8_t(flags >> 8) : 5);
  if (h.width <= 0 || h.height <= 0 || !code) return;
  const uint64_t stride = qzgl_raster_row_bytes(code, h.width);
  const uint64_t bytes = stride * uint64_t(h.height);
  if (!stride || bytes > kMaxBlock) return;
  std::vector<uint8_t> block(bytes + 2 * kGuard, kFence);
  static QzglNativeTarget t;
  memset(t.palette, kFence, sizeof t.palette);
  t.pixels = block.data() + kGuard;
  t.bytes = bytes;
  t.stride = int64_t(stride);
  t.height = h.height;
  const bool ok = qzgl_native_decode(h, data.data(), data.size(), &t);
  for (size_t i = 0; i < kGuard; ++i)
    if (block[i] != kFence || block[kGuard + bytes + i] != kFence) abort();
  if (ok && t.entries != 0 && t.entries != 16 && t.entries != 256) abort();
  if (ok && t.entries == 16)
    for (size_t i = 64; i < sizeof t.palette; ++i)
      if (t.palette[i] != kFence) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (input && size) std::memcpy(input, data, size);
  const SgMemory memory{input ? qz_h2g(input) : 0, input ? static_cast<uint32_t>(size) : 0};
  if (auto* s = input ? static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory)) : nullptr) {
    QzglNativeHeader h{};
    std::vector<uint8_t> pixels;
    int code = 0;
    if (qzgl_native_read_header(s, &h) && qzgl_native_read_pixels(s, &pixels, &code)) decode(h, pixels);
    qzsg_SgStreamClose(s, nullptr);
  }
  close_engine_base(true);
  return 0;
}
