// Mix rendering: the limiter, the interpolation table, streams across rates and dry spells,
// sample voices with envelopes and loops, the diagnostic event ring, and sound measured in the
// output (frequency, level, aliasing).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "sound_fixture.h"

TEST(Limiter, TheCurvePassesUpToPointNineAndSaturatesAtOne) {
  struct Case {
    float in, out, tolerance;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 0}, Case{0.5f, 0.5f, 0}, Case{0.9f, 0.9f, 0}, Case{1.0f, 0.97616f, 1e-5f},
                        Case{-1.0f, -0.97616f, 1e-5f}, Case{2.0f, 1.0f, 0}, Case{-2.0f, -1.0f, 0}, Case{50.0f, 1.0f, 0},
                        Case{-0.9f, -0.9f, 0}}) {
    if (c.tolerance == 0) EXPECT_EQ(qzsnd_soft_limit(c.in), c.out) << c.in;
    else EXPECT_NEAR(qzsnd_soft_limit(c.in), c.out, c.tolerance) << c.in;
  }
  // Monotonic above the knee.
  for (float x = 0.9f; x < 2.0f; x += 0.01f) EXPECT_LE(qzsnd_soft_limit(x), qzsnd_soft_limit(x + 0.01f)) << x;
}

TEST(InterpolationTable, TellingRowsAndEverySetOfFourSumsToUnity) {
  const int16_t* t = qzsnd_interp_table();
  for (int j = 0; j < 8; ++j) EXPECT_EQ(t[j], -1) << j;
  EXPECT_EQ(t[255], 4807);
  EXPECT_EQ(t[256], 4871);
  EXPECT_EQ(t[257], 4935);
  EXPECT_EQ(t[511], 22963);
  for (int i = 0; i < 256; ++i) {
    const int sum = t[255 - i] + t[511 - i] + t[256 + i] + t[i];
    EXPECT_GE(sum, 32639) << i;
    EXPECT_LE(sum, 32641) << i;
  }
  // The kernel falls from the centre outwards.
  for (int j = 256; j < 511; ++j) EXPECT_LE(t[j], t[j + 1]) << j;
}

using MixRender = OfflineMixer;

TEST_F(MixRender, OneQueuedFrameAt44kPlaysWithoutStaleDataThenTheDrySpellIsReported) {
  SndVoice* v = stream(44100);
  // Stale data in the ring after the frame: it must never be heard.
  v->ring[0][1] = 30000;
  render(240);  // the gain ramp settles on a silent chunk
  feed(v, {8000});
  std::vector<float> out = render(240);
  // The frame lasts 48 / 44.1 output frames: it sounds twice, never blended with the stale
  // sample after it, and the frames after are dry.
  EXPECT_FLOAT_EQ(out[0], 8000 / 32768.0f);
  EXPECT_FLOAT_EQ(out[2], 8000 / 32768.0f);
  for (size_t k = 4; k < out.size(); ++k) EXPECT_EQ(out[k], 0.0f) << k;
  QzsndDiagSnapshot d;
  qzsnd_diag_poll(&d);
  EXPECT_EQ(d.event_count, 0u);
  // The gap counters are the process's totals: earlier tests' gaps are counted in them.
  const uint64_t gaps = d.stream_gaps, silent = d.silent_samples;
  feed(v, {100, 100});
  render(10);
  qzsnd_diag_poll(&d);
  ASSERT_EQ(d.event_count, 1u);
  EXPECT_EQ(d.events[0].kind, 4u);
  EXPECT_EQ(d.events[0].value2, 0u);  // category music
  // The dry spell: the 238 frames after the two in that chunk.
  EXPECT_EQ(d.events[0].value1, 238u * 1000000 / 48000);
  EXPECT_EQ(d.stream_gaps - gaps, 1u);
  EXPECT_EQ(d.silent_samples - silent, 238u);
}

TEST_F(MixRender, AStreamFasterThan48kNeverReadsPastItsWritePosition) {
  SndVoice* v = stream(96000);
  for (int i = 0; i < 16; ++i) v->ring[0][i] = 31000;  // stale
  render(240);
  feed(v, {1000, 2000, 3000});
  std::vector<float> out = render(240);
  EXPECT_FLOAT_EQ(out[0], 1000 / 32768.0f);
  EXPECT_FLOAT_EQ(out[2], 3000 / 32768.0f);
  // After three frames at two per output frame, the read position stays at the write position.
  for (size_t k = 4; k < out.size(); ++k) EXPECT_EQ(out[k], 0.0f) << k;
  EXPECT_EQ(qzsnd_stream_consumed(v), 3u);
  EXPECT_EQ(v->fraction, 0.0);
}

TEST_F(MixRender, AProducerStoppingMidChunkLeavesSilenceAndOneEventWithTheDryLength) {
  SndVoice* v = stream(48000);
  qzsnd_voice_set_category(v, 2);
  render(240);
  feed(v, std::vector<int16_t>(100, 5000));
  std::vector<float> out = render(480);
  EXPECT_FLOAT_EQ(out[99 * 2], 5000 / 32768.0f);
  for (size_t f = 100; f < 480; ++f) EXPECT_EQ(out[f * 2], 0.0f) << f;
  feed(v, std::vector<int16_t>(10, 5000));
  render(240);
  QzsndDiagSnapshot d;
  qzsnd_diag_poll(&d);
  ASSERT_EQ(d.event_count, 1u);
  EXPECT_EQ(d.events[0].kind, 4u);
  EXPECT_EQ(d.events[0].value2, 2u);
  EXPECT_EQ(d.events[0].value1, 380u * 1000000 / 48000);
  EXPECT_EQ(d.max_stream_gap_ns, 380ull * 1000000000 / 48000);
}

TEST_F(MixRender, TheDiagnosticPollCopiesSixteenFromTheThirtySecondNewestAndContinues) {
  for (uint32_t i = 0; i < 40; ++i) qzsnd_diag_event(3, i, 0);
  QzsndDiagSnapshot d;
  const uint32_t read = qzsnd_diag_poll(&d);
  ASSERT_EQ(d.event_count, 16u);
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(d.events[k].value1, 8 + k);
  qzsnd_diag_poll(&d);
  ASSERT_EQ(d.event_count, 16u);
  EXPECT_EQ(d.events[0].value1, 24u);
  EXPECT_EQ(d.events[15].value1, 39u);
  EXPECT_EQ(qzsnd_diag_poll(&d), read + 16);
  EXPECT_EQ(d.event_count, 0u);
}

TEST_F(MixRender, MasterGainClipsAndThePeakIsReportedOnce) {
  SndVoice* v = stream(48000);
  render(240);
  QzsndDiagSnapshot d;
  qzsnd_diag_poll(&d);
  const uint64_t clipped = d.clipped_samples;  // a running count of the process
  qzsnd_set_master(2.0f);
  feed(v, std::vector<int16_t>(10, 16384));  // 0.5 x 2 = 1.0: at full scale, not above it
  feed(v, std::vector<int16_t>(10, 24576));  // 0.75 x 2 = 1.5
  const std::vector<float> out = render(20);
  EXPECT_NEAR(out[0], qzsnd_soft_limit(1.0f), 1e-7);
  EXPECT_NEAR(out[30], 1.0f, 1e-5);
  EXPECT_LT(out[30], 1.0f);
  qzsnd_diag_poll(&d);
  EXPECT_EQ(d.clipped_samples - clipped, 20u);
  EXPECT_FLOAT_EQ(d.peak, 1.5f);
  qzsnd_diag_poll(&d);
  EXPECT_EQ(d.peak, 0.0f);
}

TEST_F(MixRender, ASineAt44kComesOutAt48kWithItsFrequencyLevelAndALowAliasingFloor) {
  constexpr double kHz = 1000, kAmp = 16384;
  SndVoice* v = stream(44100, 1u << 17);
  feed(v, sine(kHz, 44100, 100000, kAmp));
  const std::vector<float> out = render(48000);
  // One tenth of a second after the ramp: 10 Hz bins.
  constexpr size_t kN = 4800, kStart = 9600;
  std::vector<double> x(kN);
  double sq = 0;
  for (size_t i = 0; i < kN; ++i) {
    x[i] = out[(kStart + i) * 2];
    sq += x[i] * x[i];
  }
  const double rms = std::sqrt(sq / kN);
  const double expect_rms = kAmp / 32768.0 / std::sqrt(2.0);
  EXPECT_NEAR(20 * std::log10(rms / expect_rms), 0.0, 0.1);
  // The spectrum (a plain DFT of the window, whole cycles of 1 kHz so no leakage).
  size_t peak = 0;
  double peak_power = 0, rest = 0;
  std::vector<double> power(kN / 2);
  for (size_t k = 1; k < kN / 2; ++k) {
    std::complex<double> acc = 0;
    for (size_t i = 0; i < kN; ++i) acc += x[i] * std::polar(1.0, -2 * M_PI * double(k) * double(i) / kN);
    power[k] = std::norm(acc);
    if (power[k] > peak_power) {
      peak_power = power[k];
      peak = k;
    }
  }
  EXPECT_EQ(peak * 48000 / kN, 1000u);
  for (size_t k = 1; k < kN / 2; ++k)
    if (k < peak - 2 || k > peak + 2) rest += power[k];
  // Linear interpolation leaves the images of 1 kHz around 44.1 kHz about 65 dB down.
  EXPECT_LT(10 * std::log10(rest / peak_power), -50.0);
}

TEST_F(MixRender, AnEnvelopeReachesAThousandthAtItsTimeWithinOneFrame) {
  std::vector<int16_t> dc(64, 16384);
  SndSample s{dc.data(), 64, 0, 1};
  SndVoice* v = qzsnd_sample_create();
  qzsnd_voice_set_gain(v, 0, 1.0f, 1.0f);
  const SndEnvelope env{0.0f, 0.1f, 0.0f, 0.0f, 0.0f};  // instant attack, 0.1 s decay to 0
  qzsnd_sample_start(v, &s, 48000, &env);
  uint32_t frames = 0;
  float out[2];
  // The attack's one frame, then the decay's frames until the level is a thousandth.
  do {
    qzsnd_render(out, 1);
    ++frames;
  } while (v->level > 0.001f && frames < 10000);
  EXPECT_NEAR(double(frames), 1 + 4800, 1.0);
  // A 0.01 s attack climbs 1/480 a frame at 48 kHz: half way at frame 240.
  const SndEnvelope slow{0.01f, 0.0f, 1.0f, 0.0f, 0.0f};
  qzsnd_sample_start(v, &s, 48000, &slow);
  qzsnd_render(out, 1);
  EXPECT_NEAR(v->level, 1.0 / 480, 1e-6);
  for (int i = 1; i < 240; ++i) qzsnd_render(out, 1);
  EXPECT_NEAR(v->level, 0.5, 1e-4);
}

TEST_F(MixRender, ShortReleaseEndsAtOnceAndLoopsWrapInsideOneFrame) {
  std::vector<int16_t> ramp(10);
  for (int i = 0; i < 10; ++i) ramp[i] = int16_t(1000 * i);
  SndSample looped{ramp.data(), 10, 2, 1};
  SndVoice* v = qzsnd_sample_create();
  qzsnd_voice_set_gain(v, 0, 1.0f, 1.0f);
  qzsnd_sample_start(v, &looped, 4.0 * 48000 * 4095.75 / 4096, nullptr);  // step 16,383
  ASSERT_EQ(v->step, 16383u);
  float out[2 * 4];
  qzsnd_render(out, 2);
  // 16,383 / 4,096: three frames on the first output frame, four more on the second: 7.
  EXPECT_EQ(v->sample_pos, 7u);
  qzsnd_render(out, 1);
  EXPECT_EQ(v->sample_pos, 3u);  // 7 + 4 = 11 -> wrapped past 10 to the loop start 2, then 3
  const SndEnvelope quick{0.0f, 0.0f, 1.0f, 0.0004f, 0.0f};
  qzsnd_sample_start(v, &looped, 48000, &quick);
  qzsnd_render(out, 4);
  EXPECT_EQ(qzsnd_sample_done(v), 0);
  qzsnd_sample_release(v);
  qzsnd_render(out, 1);
  EXPECT_EQ(qzsnd_sample_done(v), 1);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(v->env_state, 0);
  // A sample without a loop ends at its frame count and stays done.
  SndSample once{ramp.data(), 10, 0, 0};
  qzsnd_sample_start(v, &once, 48000, nullptr);
  render(20);
  EXPECT_EQ(qzsnd_sample_done(v), 1);
  EXPECT_EQ(qzsnd_voice_playing(v), 0);
  render(20);
  EXPECT_EQ(qzsnd_sample_done(v), 1);
}

// A producer thread against the renderer: every frame arrives once and in order.
TEST_F(MixRender, AProducerAndTheRendererShareAStreamWithoutLosingOrTearingFrames) {
  SndVoice* v = stream(48000, 4096);
  render(240);
  const uint64_t overruns = qzsnd_stream_overruns();
  constexpr uint32_t kTotal = 200000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    uint32_t sent = 0;
    int16_t piece[256];
    while (sent < kTotal) {
      uint32_t n = std::min<uint32_t>(qzsnd_stream_room(v), 256);
      n = std::min(n, kTotal - sent);
      if (n == 0) {
        std::this_thread::yield();
        continue;
      }
      for (uint32_t i = 0; i < n; ++i) piece[i] = int16_t(1 + (sent + i) % 29000);
      qzsnd_stream_write(v, 0, 0, piece, n);
      qzsnd_stream_commit(v, n);
      sent += n;
    }
    done = true;
  });
  std::vector<int> heard;
  std::vector<float> out(kSndRenderFrames * 2);
  while (!done || qzsnd_stream_data(v) > 0) {
    qzsnd_render(out.data(), kSndRenderFrames);
    for (uint32_t f = 0; f < kSndRenderFrames; ++f)
      if (out[f * 2] != 0.0f) heard.push_back(int(std::lround(out[f * 2] * 32768.0f)));
  }
  producer.join();
  ASSERT_EQ(heard.size(), kTotal);
  for (uint32_t i = 0; i < kTotal; ++i)
    if (heard[i] != int(1 + i % 29000)) FAIL() << "frame " << i << " heard " << heard[i];
  EXPECT_EQ(qzsnd_stream_overruns(), overruns);
}
