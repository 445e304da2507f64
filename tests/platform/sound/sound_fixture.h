// The offline mixer for sample checks: opened without a device, every voice freed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"

class OfflineMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    qzsnd_use_offline();
    for (int c = 0; c < kSndCategories; ++c) qzsnd_set_category_gain(c, 1.0f);
    qzsnd_set_master(1.0f);
    QzsndDiagSnapshot drain;
    qzsnd_diag_poll(&drain);
    while (drain.event_count) qzsnd_diag_poll(&drain);
  }
  void TearDown() override { qzsnd_shutdown(); }

  // Renders frames (any count) and returns the interleaved stereo output.
  static std::vector<float> render(uint32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    for (uint32_t done = 0; done < frames;) {
      const uint32_t n = std::min(frames - done, kSndRenderFrames);
      qzsnd_render(out.data() + done * 2, n);
      done += n;
    }
    return out;
  }

  // A mono stream at `rate` with channel 0 at full gain on both sides, playing.
  static SndVoice* stream(double rate, uint32_t capacity = 1u << 16) {
    SndVoice* v = qzsnd_stream_create(1, capacity);
    if (!v) return nullptr;
    qzsnd_voice_set_rate(v, rate);
    qzsnd_voice_set_gain(v, 0, 1.0f, 1.0f);
    qzsnd_voice_play(v, 1);
    return v;
  }

  // Writes and commits samples into channel 0.
  static void feed(SndVoice* v, const std::vector<int16_t>& samples) {
    qzsnd_stream_write(v, 0, 0, samples.data(), static_cast<uint32_t>(samples.size()));
    qzsnd_stream_commit(v, static_cast<uint32_t>(samples.size()));
  }
};

// A sine of `hz` at `rate` Hz, `count` samples of amplitude `amp` (full scale 32,767).
inline std::vector<int16_t> sine(double hz, double rate, size_t count, double amp, double phase = 0) {
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i) s[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate + phase)));
  return s;
}
