// A 640 x 448 MPEG-2 movie (30 pictures, single-threaded decoding) through the demultiplexer and
// the movie video decoder, against libavcodec's own parse / send-packet / receive-frame loop over
// the same elementary stream in the same run; then the same with the CPU RGBA conversion of every
// picture and with the tiled 32-bit fill, against that loop with a plain libswscale conversion.
// Counters: frames per second, the ratio to the loop (x_floor: the loop leaves out the reading of the
// movie file and its demultiplexing, which the case does) and the headroom over 29.97 fps.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "fair_ratio.h"
#include "movie_vfs.h"
#include "mpeg2_builder.h"
#include "platform/sound/movie_demux.h"
#include "platform/sound/movie_video.h"
#include "program_stream_builder.h"

namespace {

constexpr int kFrames = 30;

struct Movie {
  MovieFiles files;
  Mpeg2Stream es;
  std::string name;
  Movie() {
    Mpeg2StreamSpec spec;
    spec.frames = kFrames;
    spec.gop = 12;
    spec.max_b_frames = 2;
    es = build_mpeg2_stream(spec);
    name = files.write("BENCH.SFD", ps::interleave(es.bytes, std::string(), true, 2028));
  }
};

Movie& movie() {
  static Movie m;
  return m;
}

void rates(benchmark::State& state, int frames) {
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["headroom_x"] =
      benchmark::Counter(double(frames) / 29.97, benchmark::Counter::kIsIterationInvariantRate);
}

// libavcodec alone: parse, send, receive; `convert` adds a cached libswscale RGBA conversion.
struct PlainLoop {
  bool convert;
  std::vector<uint8_t> rgba = std::vector<uint8_t>(640 * 448 * 4);
  SwsContext* sws = nullptr;
  int frames = 0;
  explicit PlainLoop(bool c) : convert(c) {}
  ~PlainLoop() { sws_freeContext(sws); }
  // One pass over the movie.
  void operator()() {
    const std::string& es = movie().es.bytes;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    AVPacket* pkt = av_packet_alloc();
    // Each picture is kept until the next one is taken, as the movie player keeps the one it shows.
    AVFrame* held[2] = {av_frame_alloc(), av_frame_alloc()};
    int cur = 0;
    frames = 0;
    auto receive = [&] {
      while (avcodec_receive_frame(ctx, held[cur]) == 0) {
        AVFrame* frame = held[cur];
        if (convert) {
          sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
          uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
          const int stride[4] = {frame->width * 4, 0, 0, 0};
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        }
        ++frames;
        cur ^= 1;
        av_frame_unref(held[cur]);
      }
    };
    const auto* b = reinterpret_cast<const uint8_t*>(es.data());
    int left = int(es.size());
    for (;;) {
      uint8_t* out = nullptr;
      int out_size = 0;
      const int used = av_parser_parse2(parser, ctx, &out, &out_size, b, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      b += used;
      left -= used;
      if (out_size > 0) {
        pkt->data = out;
        pkt->size = out_size;
        avcodec_send_packet(ctx, pkt);
        receive();
      }
      if (left == 0 && out_size == 0) break;
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&held[0]);
    av_frame_free(&held[1]);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    benchmark::DoNotOptimize(rgba.data());
  }
};

void plain_loop(benchmark::State& state, bool convert) {
  PlainLoop plain(convert);
  for (auto _ : state) plain();
  rates(state, plain.frames);
}

enum class Output { kNone, kRgba, kTiled };

// The demultiplexer and the movie video decoder over the movie file, with the chosen output.
struct MoviePath {
  Output output;
  std::vector<uint8_t> out = std::vector<uint8_t>(size_t(qzmpeg2_ipu_rgb32_size(640, 448)));
  int frames = 0;
  explicit MoviePath(Output o) : output(o) {}
  // One pass over the movie.
  void operator()() {
    sfd_demux* d = sfd_demux_open(movie().name.c_str());
    qzmpeg2_decoder* dec = qzmpeg2_open();
    qzmpeg2_picture p{};
    frames = 0;
    auto take = [&] {
      while (qzmpeg2_receive(dec, &p) == 1) {
        if (output == Output::kRgba) qzmpeg2_frame_to_rgba_ipu(&p, out.data(), p.width * 4);
        if (output == Output::kTiled) qzmpeg2_to_ipu_rgb32(dec, &p, out.data());
        ++frames;
      }
    };
    sfd_packet pkt{};
    while (sfd_demux_next(d, &pkt) == 1) {
      if (pkt.stream_id != 0xE0) continue;
      qzmpeg2_feed(dec, pkt.data, pkt.length, pkt.has_pts ? int64_t(pkt.pts) : AV_NOPTS_VALUE);
      take();
    }
    qzmpeg2_flush(dec);
    take();
    qzmpeg2_close(dec);
    sfd_demux_close(d);
    benchmark::DoNotOptimize(out.data());
  }
};

// The movie path's x_floor comes from rounds of its peer loop's pass (the same work as the peer
// benchmark) and its own pass, both single-threaded on the thread's CPU time, so that load that
// comes and goes weighs on both alike.
void movie_path(benchmark::State& state, Output output) {
  MoviePath path(output);
  PlainLoop plain(output != Output::kNone);
  fair_ratio::Rounds rounds(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) {
    rounds.peer(plain);
    state.SetIterationTime(rounds.case_(path));
  }
  rounds.report(state, "x_floor");
  rates(state, path.frames);
}

void BM_PlainDecode(benchmark::State& state) { plain_loop(state, false); }
void BM_MovieDecode(benchmark::State& state) { movie_path(state, Output::kNone); }
void BM_PlainConvert(benchmark::State& state) { plain_loop(state, true); }
void BM_MovieRgba(benchmark::State& state) { movie_path(state, Output::kRgba); }
void BM_MovieTiled(benchmark::State& state) { movie_path(state, Output::kTiled); }

BENCHMARK(BM_PlainDecode)->Name("mpeg2_640x448/libavcodec_loop_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieDecode)->Name("mpeg2_640x448/demux_decode")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlainConvert)->Name("mpeg2_640x448/libavcodec_loop_swscale_floor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieRgba)->Name("mpeg2_640x448/demux_decode_rgba")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MovieTiled)->Name("mpeg2_640x448/demux_decode_tiled")->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
