// Converting and uploading a 512 x 512 raster of each console format on llvmpipe: the unlock's own
// path (SSE2 conversion, then the texture's sub-image), the same with the per-pixel conversion,
// and a bare glTexSubImage2D of ready RGBA8 pixels as the floor, each followed by glFinish.
#include <benchmark/benchmark.h>

#include "gl_bench_context.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/raster_upload.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"
#include "sg/sg_raster.h"

namespace {

constexpr int kSize = 512;
constexpr GuestAddress kRasters = 0x1F00000;
constexpr GuestAddress kReentRecord = 0x1FF0000;
// Indexed together with kNames by the benchmark argument, so the two tables must keep the same
// order and length, as must made[] in raster().
const uint32_t kFormats[] = {1, 2, 3, 4, 5, 6, 0x20, 0x40};
const char* const kNames[] = {"1555", "565", "4444", "LUM8", "8888", "888", "PAL8", "PAL4"};

BenchGlFinish gFinish = nullptr;

bool open_once() {
  gFinish = bench_gl_open(kReentRecord);
  return gFinish != nullptr;
}

// The raster of a format, created and filled with varied pixels (a palette too) and uploaded once.
SgRaster* raster(int k) {
  // Rasters are kept for the life of the program and shared by the three benchmarks. A failed
  // creation leaves the slot null, so the next call tries again.
  static SgRaster* made[8] = {};
  if (made[k]) return made[k];
  // Records lie 64 bytes apart, so SgRaster must fit in 64 bytes; index 7 lands at 0x1F001C0.
  SgRaster* r = static_cast<SgRaster*>(qz_g2h(kRasters + GuestAddress(k) * 64));
  memset(r, 0, sizeof *r);
  r->parent = qz_h2g(r);
  r->width = r->height = kSize;
  r->depth = 32;
  // The format code goes into the bits from 8 up: index 4 has code 5 and passes 0x504, index 6 has
  // code 0x20 and passes 0x2004.
  if (!func_004db350(nullptr, r, int32_t(kFormats[k] << 8) | 4)) return nullptr;
  GuestAddress px = 0;
  func_004de0a0(&px, r, 0);
  uint8_t* p = static_cast<uint8_t*>(qz_g2h(px));
  // Takes bits 24 to 31 of the product as the pixel byte: i = 1 gives 0x9E and i = 2 gives 0x3C.
  // The count uses the stride, so whole rows are filled whatever the pixel size.
  for (size_t i = 0, n = size_t(r->stride) * kSize; i < n; ++i) p[i] = uint8_t(i * 2654435761u >> 24);
  // PAL8 fills 256 entries of 4 bytes, 1,024 in all; other rasters with a palette stop at 64
  // bytes, the 16 entries of PAL4.
  if (r->palette)
    for (int i = 0; i < 1024 && (kFormats[k] == 0x20 || i < 64); ++i)
      static_cast<uint8_t*>(qz_g2h(r->palette))[i] = uint8_t(i * 7);
  // The unlock converts and uploads, so the first upload happens here, outside the timed loops.
  func_004dece0(nullptr, r, 0);
  return made[k] = r;
}

// On false the error is already set on the state and the caller must return without using *r.
bool ready(benchmark::State& state, SgRaster** r) {
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return false;
  }
  *r = raster(int(state.range(0)));
  if (!*r) state.SkipWithError("raster create failed");
  state.SetLabel(kNames[state.range(0)]);
  return *r != nullptr;
}

void BM_UnlockSse2(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  SgRaster* r;
  if (!ready(state, &r)) return;
  // No pixel is written between lock and unlock; the loop times the conversion and upload of the
  // same data.
  for (auto _ : state) {
    GuestAddress px = 0;
    func_004de0a0(&px, r, 0);
    func_004dece0(nullptr, r, 0);
    gFinish();
  }
  // Counts the RGBA8 result, 1,048,576 bytes per iteration, not the source size, so rates compare
  // directly across formats.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_ScalarConvertUpload(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  SgRaster* r;
  if (!ready(state, &r)) return;
  QzglRasterRecord* rec = qzgl_raster_find(r);
  std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
  const uint32_t code = qzgl_raster_format_code(r->format);
  // Formats without a palette pass null to the converter.
  const uint8_t* pal = r->palette ? static_cast<const uint8_t*>(qz_g2h(r->palette)) : nullptr;
  for (auto _ : state) {
    uint8_t lo, hi;
    qzgl_raster_convert(QzglConvertSource{code, kSize, kSize, r->stride, rec->pixels, pal}, rgba.data(), &lo, &hi, 0);
    qzgl_raster_upload_rgba(rec, kSize, kSize, rgba.data());
    gFinish();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_BareTexSubImage(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  SgRaster* r;
  if (!ready(state, &r)) return;
  std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4, 0x5A);
  // Uses the raster's own texture, since glTexSubImage2D needs storage that already exists;
  // ready() has created it.
  const GLuint texture = qzgl_raster_find(r)->texture;
  for (auto _ : state) {
    qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    qzgl_glBindTexture(GL_TEXTURE_2D, texture);
    qzgl_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gFinish();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

BENCHMARK(BM_UnlockSse2)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ScalarConvertUpload)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The floor's pixels are RGBA8 whatever the raster's format, so one case, 8888, serves for all
// eight.
BENCHMARK(BM_BareTexSubImage)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
