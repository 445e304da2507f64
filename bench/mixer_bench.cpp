// Mixing: 48 voices (24 streams resampled from 44.1 kHz and 24 enveloped, looping sample voices
// on the four-point table) rendered for one second of audio, as a fraction of real time on one
// core (goal: at most 3 %), beside SDL's own float mixer summing 48 ready buffers of one second
// and a plain scalar add loop over the same buffers, as ratios in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "fair_ratio.h"
#include "platform/sdl/sdl.h"
#include "platform/sound/mixer.h"

namespace {

constexpr int kVoices = 48;
constexpr uint32_t kFrames = 48000;  // one second
constexpr uint32_t kSourceFrames = 44100 + 64;

struct Scene {
  std::vector<std::vector<int16_t>> stream_data;
  std::vector<int16_t> cycle;
  SndSample sample{};
  std::vector<SndVoice*> streams, samples;
  // The same voices as ready float buffers of one second (interleaved stereo).
  std::vector<std::vector<float>> buffers;

  Scene() {
    qzsnd_use_offline();
    cycle.resize(256);
    for (int i = 0; i < 256; ++i) cycle[i] = int16_t(12000 * std::sin(2 * M_PI * i / 256));
    sample = SndSample{cycle.data(), 256, 0, 1};
    for (int v = 0; v < kVoices / 2; ++v) {
      std::vector<int16_t> s(kSourceFrames);
      for (uint32_t i = 0; i < kSourceFrames; ++i) s[i] = int16_t(8000 * std::sin(2 * M_PI * (200 + 37 * v) * i / 44100.0));
      stream_data.push_back(std::move(s));
      SndVoice* st = qzsnd_stream_create(2, 1u << 16);
      qzsnd_voice_set_rate(st, 44100);
      qzsnd_voice_set_gain(st, 0, 0.02f, 0.01f);
      qzsnd_voice_set_gain(st, 1, 0.01f, 0.02f);
      qzsnd_voice_play(st, 1);
      streams.push_back(st);
      samples.push_back(qzsnd_sample_create());
      qzsnd_voice_set_gain(samples.back(), 0, 0.02f, 0.02f);
    }
    for (int v = 0; v < kVoices; ++v) {
      std::vector<float> b(kFrames * 2);
      for (uint32_t i = 0; i < kFrames * 2; ++i) b[i] = 0.01f * float(std::sin(0.001 * (v + 1) * i));
      buffers.push_back(std::move(b));
    }
  }

  // Refills the streams with one second at 44.1 kHz and restarts the sample voices.
  void reset() {
    const SndEnvelope env{0.005f, 0.2f, 0.7f, 0.3f, 0.0f};
    for (int v = 0; v < kVoices / 2; ++v) {
      qzsnd_stream_flush(streams[v]);
      for (int c = 0; c < 2; ++c) qzsnd_stream_write(streams[v], c, 0, stream_data[v].data(), kSourceFrames);
      qzsnd_stream_commit(streams[v], kSourceFrames);
      qzsnd_sample_start(samples[v], &sample, 256.0 * (220 + 23 * v), &env);
    }
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

std::vector<float> out(kFrames * 2);

void BM_ScalarAddOf48Buffers(benchmark::State& state) {
  Scene& s = scene();
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const std::vector<float>& b : s.buffers)
      for (uint32_t i = 0; i < kFrames * 2; ++i) out[i] += b[i];
    benchmark::DoNotOptimize(out.data());
  }
  fair_ratio::peer(state, timer, "scalar");
}
BENCHMARK(BM_ScalarAddOf48Buffers)->Unit(benchmark::kMillisecond);

void BM_SdlMixAudioFormatOf48Buffers(benchmark::State& state) {
  Scene& s = scene();
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const std::vector<float>& b : s.buffers)
      qz_sdl_mix_audio_f32(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(b.data()),
                           kFrames * 8, 128);
    benchmark::DoNotOptimize(out.data());
  }
  fair_ratio::against(state, timer, "scalar");
  fair_ratio::peer(state, timer, "sdl");
}
BENCHMARK(BM_SdlMixAudioFormatOf48Buffers)->Unit(benchmark::kMillisecond);

// One second of the mixer's render, in its own 1,024-frame calls; the refill is not timed.
void BM_Mixer48VoicesOneSecond(benchmark::State& state) {
  Scene& s = scene();
  double ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
    // The render runs on this thread: its CPU time is its share of a core, whatever else runs.
    const double t0 = fair_ratio::clock_ns(fair_ratio::Clock::thread_cpu);
    for (uint32_t done = 0; done < kFrames;) {
      const uint32_t n = std::min(kFrames - done, kSndRenderFrames);
      qzsnd_render(out.data() + done * 2, n);
      done += n;
    }
    benchmark::DoNotOptimize(out.data());
    ns += fair_ratio::clock_ns(fair_ratio::Clock::thread_cpu) - t0;
  }
  const double per = ns / double(state.iterations());
  state.counters["real_time_fraction"] = per / 1e9;
  fair_ratio::ratio(state, per, "scalar", "x_scalar");
  fair_ratio::ratio(state, per, "sdl", "x_sdl");
}
BENCHMARK(BM_Mixer48VoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
