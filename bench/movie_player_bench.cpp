// The game thread's cost of one movie frame at 640 x 448 on the CPU path: one get-current-frame
// call of the movie player (frame sync and loop on, so every call decodes and hands out one
// picture), the movie task's copy of the picture buffer and the upload into the movie raster with
// the GPU conversion off; against the bare RGBA conversion of the same picture in the same run.
// Time is per frame (every call hands out a picture); x_floor is the ratio to the bare conversion (a floor: the
// call also decodes, copies and uploads).
// The bare conversion itself prints x_floor against libswscale's fast table path on the same
// picture (the same filter without accurate rounding and full chroma interpolation), a floor: its
// bytes differ from the exact conversion's on every picture form (the movie conversion test shows
// it), so the conversion cannot take it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "fair_ratio.h"
#include "gl_bench_context.h"
#include "movie_vfs.h"
#include "mpeg2_builder.h"
#include "platform/gl/raster_table.h"
#include "platform/sound/movie_player.h"
#include "platform/sound/movie_video.h"
#include "platform/sound/sound.h"
#include "program_stream_builder.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kReentRecord = 0x1FF0000;
constexpr GuestAddress kRaster = 0x1F00000, kCreation = 0x1F01000, kInfo = 0x1F02000;
constexpr GuestAddress kCopy = 0x2000000;  // the task's 640 x 448 frame copy

struct Bench {
  MovieFiles files;
  SgRaster* raster = nullptr;
  uint32_t player = 0;
  bool ok = false;
  Bench() {
    setenv("QZPC_MOVIE_GPU", "0", 1);
    setenv("QZPC_MOVIE_CLOCK", "tick", 1);
    if (!bench_gl_open(kReentRecord) || !files.ok()) return;
    Mpeg2StreamSpec spec;
    spec.frames = 30;
    spec.gop = 12;
    spec.max_b_frames = 2;
    files.write("BENCH.SFD", ps::interleave(build_mpeg2_stream(spec).bytes, std::string(), true, 2028));
    raster = static_cast<SgRaster*>(qz_g2h(kRaster));
    memset(raster, 0, sizeof *raster);
    raster->parent = kRaster;
    raster->width = 640;
    raster->height = 448;
    raster->depth = 32;
    if (!func_004db350(nullptr, raster, 0x584)) return;
    memset(qz_g2h(kCreation), 0, 48);
    player = func_0057d5d8(qz_g2h(kCreation));
    func_0057e378(player, 1);
    ok = player && qzpc_movie_start(player, "BENCH.SFD", 1) == 1;
    for (int i = 0; ok && i < 20; ++i) func_0057e530(player, qz_g2h(kInfo));
  }
  // One frame as the movie task runs it: 1 when a picture came.
  int frame() {
    func_0057e530(player, qz_g2h(kInfo));
    const uint32_t pixels = qz_guest_read32(kInfo);
    if (!pixels) return 0;
    memcpy(qz_g2h(kCopy), qz_g2h(pixels), 640 * 448 * 4);
    qzpc_movie_upload(raster, kCopy, int32_t(qz_guest_read32(kInfo + 20)), int32_t(qz_guest_read32(kInfo + 24)));
    return 1;
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_SwscaleTablePathFloor(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok || !b.frame()) return state.SkipWithError("no movie");
  const qzmpeg2_picture* p = qzmpeg2_resolve_stamp(qz_g2h(kCopy), kCopy, 0, 0);
  if (!p) return state.SkipWithError("no held picture");
  SwsContext* ctx = sws_getContext(p->width, p->height, AV_PIX_FMT_YUV420P, p->width, p->height, AV_PIX_FMT_RGBA,
                                   SWS_POINT, nullptr, nullptr, nullptr);
  if (!ctx) return state.SkipWithError("no conversion context");
  const int* m = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(ctx, m, 0, m, 1, 0, 1 << 16, 1 << 16);
  std::vector<uint8_t> rgba(640 * 448 * 4);
  const uint8_t* src[4] = {p->planes[0], p->planes[1], p->planes[2], nullptr};
  const int src_stride[4] = {p->line_sizes[0], p->line_sizes[1], p->line_sizes[2], 0};
  uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {640 * 4, 0, 0, 0};
  fair_ratio::Timer timer;
  for (auto _ : state) {
    sws_scale(ctx, src, src_stride, 0, p->height, dst, dst_stride);
    benchmark::DoNotOptimize(rgba.data());
  }
  fair_ratio::peer(state, timer, "table path");
  sws_freeContext(ctx);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_BareConversion(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok || !b.frame()) return state.SkipWithError("no movie");
  const qzmpeg2_picture* p = qzmpeg2_resolve_stamp(qz_g2h(kCopy), kCopy, 0, 0);
  if (!p) return state.SkipWithError("no held picture");
  std::vector<uint8_t> rgba(640 * 448 * 4);
  fair_ratio::Timer timer;
  for (auto _ : state) {
    qzmpeg2_frame_to_rgba_ipu(p, rgba.data(), 640 * 4);
    benchmark::DoNotOptimize(rgba.data());
  }
  fair_ratio::peer(state, timer, "frame");
  fair_ratio::against_floor(state, timer, "table path");
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PlayerFrameAndUpload(benchmark::State& state) {
  Bench& b = bench();
  if (!b.ok) return state.SkipWithError("no movie");
  int64_t frames = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) frames += b.frame();
  fair_ratio::against_floor(state, timer, "frame");
  state.SetItemsProcessed(frames);
}

BENCHMARK(BM_SwscaleTablePathFloor)->Name("movie_640x448/swscale_table_path_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConversion)->Name("movie_640x448/bare_rgba_conversion")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerFrameAndUpload)->Name("movie_640x448/get_frame_copy_upload_cpu")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
