/*
 * Synthesises a sine tone as interleaved PCM, and joins encoded video with optional ADX audio into
 * one program stream.
 */
#include "movie_builder.h"

#include <cmath>

#include "adx_builder.h"
#include "mpeg2_builder.h"
#include "program_stream_builder.h"

namespace movie_test {

// The peak falls by 1000 per channel: 9000 for channel 0, 8000 for channel 1.
std::vector<int16_t> tone(double hz, int rate, int frames, int channels) {
  std::vector<int16_t> pcm(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[size_t(i) * channels + c] = int16_t(std::lround((9000 - 1000 * c) * std::sin(2 * M_PI * hz * i / rate)));
  return pcm;
}

std::string movie_bytes(const MovieSpec& m) {
  Mpeg2StreamSpec v;
  v.width = m.width;
  v.height = m.height;
  v.frames = m.pictures;
  const Mpeg2Stream video = build_mpeg2_stream(v);
  std::string audio;
  if (m.audio_channels) {
    // Frames count per channel: 48000 Hz for 2.0 s gives 96000, whatever the channel number.
    const int frames = int(m.audio_rate * m.audio_seconds);
    audio = build_adx(tone(m.tone_hz, m.audio_rate, frames, m.audio_channels), m.audio_channels, m.audio_rate).bytes();
  }
  return ps::interleave(video.bytes, audio, true, 1024);
}

}  // namespace movie_test
