// The TMX read callback (tmxImageReadCallback): the input is the file that the engine stream
// stand-in opens, read through it into a buffer of the engine's memory functions (the test
// arena, fenced in fuzz builds) and decoded; the image it gives is destroyed again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../fuzz_target.h"
#include "../tmx_standins.h"
#include "sg_test_arena.h"

namespace {

struct File {
  const uint8_t* data;
  size_t size;
  size_t at;
} g_file;

void* open_file(int32_t, int32_t, const void*) {
  g_file.at = 0;
  return &g_file;
}
uint32_t read_file(void* stream, void* buffer, uint32_t length) {
  auto* f = static_cast<File*>(stream);
  const size_t n = length < f->size - f->at ? length : f->size - f->at;
  std::memcpy(buffer, f->data + f->at, n);
  f->at += n;
  return static_cast<uint32_t>(n);
}
int close_file(void*, void*) { return 1; }

constexpr TmxEngine kEngine = {open_file, read_file, close_file, tmx_standins::image_create,
                               tmx_standins::image_allocate, tmx_standins::image_destroy};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sgtest::fuzz_engine_start(size, false)) return 0;
  static const bool ready = (tmxUseEngine(&kEngine), true);
  (void)ready;
  tmx_standins::reset();
  g_file = File{data, size, 0};
  if (void* image = tmxImageReadCallback("image.tmx")) tmx_standins::image_destroy(image);
  if (sgtest::arena().live != 0) abort();  // the file buffer goes back
  qzsg__sgErrorClose(qz_g2h(kSgEngineGlobals), sgtest::kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
