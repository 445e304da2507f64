// Rendered mixes of the tests: written as a 16-bit WAV file for a person to listen to, and measured
// tone by tone.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"

// Whole, through a temporary beside it renamed into place (test runs at once share the folder);
// whether it was written.
inline bool write_wav(const std::string& path, const std::vector<float>& out) {
  std::string f;
  auto u32 = [&](uint32_t v) { f.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(out.size() * 2);
  f.append("RIFF", 4);
  u32(36 + bytes);
  f.append("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  u32(48000 * 4);
  u16(4);
  u16(16);
  f.append("data", 4);
  u32(bytes);
  for (float x : out) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767))));
  return replace_file(path, {{f.data(), f.size()}});
}

// The amplitude of the `freq` component of one channel of interleaved stereo at 48 kHz, over `n`
// frames from frame `first` (a single-bin DFT: exact for whole cycles in the window).
inline double tone_amplitude(const std::vector<float>& out, size_t first, size_t n, int channel, double freq) {
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = out[2 * (first + i) + size_t(channel)], w = 2 * M_PI * freq * double(i) / 48000;
    re += x * std::cos(w);
    im -= x * std::sin(w);
  }
  return 2 * std::hypot(re, im) / double(n);
}
