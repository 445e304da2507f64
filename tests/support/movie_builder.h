// Movies as the game's movie player reads them: MPEG-2 video made with libavcodec's encoder over
// the moving test pattern and ADX audio of a tone from the project's ADX builder, interleaved
// into one MPEG-2 program stream.
#pragma once
#include <string>
#include <vector>
#include <cstdint>

namespace movie_test {

// A tone of `hz` at `rate` Hz, `frames` frames of `channels` channels (channel c a little softer).
std::vector<int16_t> tone(double hz, int rate, int frames, int channels);

struct MovieSpec {
  int width = 64, height = 48, pictures = 6;
  int audio_channels = 0;  // 0: no audio stream
  int audio_rate = 48000;
  double audio_seconds = 2.0;
  double tone_hz = 1000;
};

// The program stream, or one without video when the encoder is missing.
std::string movie_bytes(const MovieSpec& m);

}  // namespace movie_test
