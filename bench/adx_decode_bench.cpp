// The middleware's native ADX sample decoding against FFmpeg's adpcm_adx decoder on the same
// stream (one second of 44.1 kHz stereo from the tests' encoder), one thread, in samples per
// second; the native case reports its time over FFmpeg's as x_peer.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstring>
#include <vector>

#include "adx_builder.h"
#include "fair_ratio.h"
#include "platform/sound/adxb.h"

namespace {

constexpr int kRate = 44100, kChannels = 2;

// Both cases decode this one stream. It is encoded on the first call, before either timer starts,
// and then kept. Samples are interleaved: i / 2 is the time step and i & 1 the channel, so entries
// 0 and 1 are the same instant with the second channel one radian ahead.
const AdxStream& stream() {
  static const AdxStream s = [] {
    std::vector<int16_t> pcm(size_t(kRate) * kChannels);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(9000 * std::sin(2 * M_PI * 440.0 * double(i / 2) / kRate + double(i & 1)));
    return build_adx(pcm, kChannels, kRate);
  }();
  return s;
}

// `samples` is the count for one iteration, not a running total, because an iteration-invariant
// rate is multiplied by the iteration count before it is divided by the time.
void rate(benchmark::State& state, int64_t samples) {
  state.counters["samples_per_s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsIterationInvariantRate);
}

void ffmpeg_adx(benchmark::State& state) {
  const AdxStream& s = stream();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_ADX);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = kRate;
  av_channel_layout_default(&ctx->ch_layout, kChannels);
  ctx->block_align = 18 * kChannels;
  // The context owns this block and avcodec_free_context releases it, so it has to come from
  // FFmpeg's allocator. The zeroed padding is there for bitstream readers that run past the end.
  ctx->extradata = static_cast<uint8_t*>(av_mallocz(s.header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  memcpy(ctx->extradata, s.header.data(), s.header.size());
  ctx->extradata_size = int(s.header.size());
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> data(s.data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  memcpy(data.data(), s.data.data(), s.data.size());
  int64_t samples = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    samples = 0;
    // The packet borrows the vector's bytes without a buffer reference, so av_packet_free leaves
    // them alone and the vector must outlive the loop.
    pkt->data = data.data();
    pkt->size = int(s.data.size());
    avcodec_send_packet(ctx, pkt);
    while (avcodec_receive_frame(ctx, frame) == 0) {
      samples += frame->nb_samples;
      benchmark::DoNotOptimize(frame->data[0]);
      av_frame_unref(frame);
    }
  }
  fair_ratio::peer(state, timer, "adx");
  rate(state, samples);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
}
BENCHMARK(ffmpeg_adx);

void native_adx(benchmark::State& state) {
  const AdxStream& s = stream();
  int32_t c1, c2;
  ADX_GetCoefficient(500, kRate, &c1, &c2);
  // Counts blocks of 18 bytes, each for a single channel. A stereo pair is 36 bytes, so it counts
  // as 2 and needs 2 * 16 = 32 samples of room in each output.
  const int32_t frames = int32_t(s.data.size() / 18);
  std::vector<int16_t> out0(size_t(frames) * 16), out1(size_t(frames) * 16);
  int64_t samples = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    // Fresh histories make each pass decode from the same starting state.
    int16_t h0[2] = {0, 0}, h1[2] = {0, 0};
    uint16_t key = 0;
    const int32_t n = ADX_DecodeSte4AsSte(reinterpret_cast<const uint8_t*>(s.data.data()), frames, out0.data(), h0,
                                          out1.data(), h1, int16_t(c1), int16_t(c2), &key, 0, 0);
    // Samples per channel, the same unit as FFmpeg's nb_samples: n = 2 gives one pair and 32
    // samples.
    samples = int64_t(n / 2) * 32;
    benchmark::DoNotOptimize(out0.data());
    benchmark::DoNotOptimize(out1.data());
  }
  fair_ratio::against(state, timer, "adx");
  rate(state, samples);
}
BENCHMARK(native_adx);

}  // namespace
