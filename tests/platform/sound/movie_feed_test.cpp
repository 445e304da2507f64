// The movie audio feed on the offline mixer: its stream appears with the decoded header, carries
// the movie's tone in the movie category, times the pictures by what has been played, drains at
// the end, gives way to a new movie at once and is not made for audio it cannot play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "movie_fixture.h"
#include "sound_fixture.h"

namespace {

using namespace movie_test;

class MovieFeed : public MoviesOn<OfflineMixer> {
 protected:
  void SetUp() override {
    setenv("QZPC_MOVIE_CLOCK", "tick", 1);
    MoviesOn<OfflineMixer>::SetUp();
  }
  // The movie-category stream, or null.
  static SndVoice* movie_stream() {
    SndVoice* table = qzsnd_voice_table();
    for (int i = 0; i < kSndVoices; ++i)
      if (table[i].kind == 1 && table[i].category == 3) return &table[i];
    return nullptr;
  }
  // Frequency of one channel by its rising zero crossings.
  static double frequency(const std::vector<float>& out, int channel) {
    int rising = 0, first = -1, last = -1;
    for (size_t i = 1; i < out.size() / 2; ++i)
      if (out[2 * (i - 1) + channel] < 0 && out[2 * i + channel] >= 0) {
        ++rising;
        if (first < 0) first = int(i);
        last = int(i);
      }
    return rising > 1 ? (rising - 1) * double(kSndRate) / (last - first) : 0;
  }
  // A mono movie playing: its first picture taken (which decodes the audio header) and one chunk
  // mixed (which makes the stream); 0 when that failed.
  uint32_t playing(const std::string& name) {
    MovieSpec m;
    m.audio_channels = 1;
    const uint32_t p = play(name, m);
    if (next_picture(p).empty()) return 0;
    render(240);
    return movie_stream() ? p : 0;
  }
  static float peak(const std::vector<float>& out, int channel) {
    float m = 0;
    for (size_t i = channel; i < out.size(); i += 2) m = std::max(m, std::fabs(out[i]));
    return m;
  }
};

TEST_F(MovieFeed, TheToneReachesTheMixInTheMovieCategoryAndTimesThePictures) {
  MovieSpec m;
  m.audio_channels = 2;
  m.audio_rate = 32000;
  m.tone_hz = 500;
  m.pictures = 12;
  const uint32_t p = play("TONE.SFD", m);
  // Nothing pumped yet: the header is unknown and no stream is made.
  render(960);
  EXPECT_EQ(movie_stream(), nullptr);
  ASSERT_FALSE(next_picture(p).empty());
  render(240);
  SndVoice* s = movie_stream();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(s->rate, 32000.0);
  EXPECT_EQ(frame(p)[0], 0);  // the clock moves onto the played audio
  const std::vector<float> out = render(4000);
  // Channel 0 on the left only, channel 1 on the right only (a little softer), both at 500 Hz.
  EXPECT_NEAR(frequency(out, 0), 500.0, 5.0);
  EXPECT_NEAR(frequency(out, 1), 500.0, 5.0);
  EXPECT_NEAR(peak(out, 0), 9000 / 32768.0, 0.02);
  EXPECT_NEAR(peak(out, 1), 8000 / 32768.0, 0.02);
  // 4,000 frames at 48 kHz mixed since the clock moved (the last chunk after the last report):
  // floor(29.97 x 0.0833) = picture 2, one skipped.
  const std::vector<int32_t> w = frame(p);
  EXPECT_EQ(w[1], 2);
  EXPECT_EQ(qzpc_mwply_skipped(p), 1);
  // The movie category's gain silences it.
  qzsnd_set_category_gain(3, 0.0f);
  const std::vector<float> muted = render(960);
  EXPECT_EQ(peak(muted, 0), 0.0f);
}

TEST_F(MovieFeed, TheLastFramesPlayOutAndTheStreamGoesWhenEmpty) {
  const uint32_t p = playing("DRAIN.SFD");
  ASSERT_NE(p, 0u);
  frame(p);  // with the audio position known, a second of audio is decoded ahead
  render(240);
  SndVoice* s = movie_stream();
  const uint32_t queued = qzsnd_stream_data(s);
  ASSERT_GT(queued, 4800u);
  func_0057db58(p);
  made_.clear();
  const std::vector<float> tail = render(2400);
  EXPECT_EQ(movie_stream(), s);
  EXPECT_GT(peak(tail, 0), 0.2f);  // still sounding
  EXPECT_EQ(qzsnd_stream_data(s), queued - 2400);
  render(queued - 2400);
  EXPECT_EQ(qzsnd_stream_data(s), 0u);
  render(240);
  EXPECT_EQ(movie_stream(), nullptr);
}

TEST_F(MovieFeed, ANewMovieCutsTheOldStreamAtOnce) {
  ASSERT_NE(playing("OLD.SFD"), 0u);
  ASSERT_GT(qzsnd_stream_data(movie_stream()), 0u);
  MovieSpec m;
  m.audio_channels = 1;
  const uint32_t b = play("NEW.SFD", m);
  render(240);
  EXPECT_EQ(movie_stream(), nullptr);  // cut although it held frames; the new header is not known yet
  ASSERT_FALSE(next_picture(b).empty());
  render(240);
  EXPECT_NE(movie_stream(), nullptr);
}

// A mixer reset frees the feed's stream while its movie plays on; the first stream made afterwards
// takes the same slot and is another owner's: the feed neither feeds nor destroys it.
TEST_F(MovieFeed, AfterAMixerResetTheFeedLeavesTheStreamInItsOldSlotAlone) {
  const uint32_t p = playing("RESET.SFD");
  ASSERT_NE(p, 0u);
  SndVoice* old = movie_stream();
  qzsnd_shutdown();
  qzsnd_use_offline();
  SndVoice* other = qzsnd_stream_create(1, 1u << 12);
  ASSERT_EQ(other, old);  // the slot is free again and the first one taken
  qzsnd_voice_play(other, 1);
  func_0057db58(p);  // the movie gone: the feed would let its stream play out, then drop it
  made_.clear();
  render(480);
  EXPECT_EQ(other->kind, 1);
  ASSERT_NE(other->ring[0], nullptr);
  EXPECT_EQ(qzsnd_stream_data(other), 0u);  // nothing fed into it
  qzsnd_voice_destroy(other);
}

// (The ADX decoder refuses a header of 6 channels, so the format never becomes known.)
TEST_F(MovieFeed, SixChannelsGetNoStreamAndThePicturesRunOnTheClock) {
  MovieSpec m;
  m.audio_channels = 6;
  const uint32_t p = play("SIX.SFD", m);
  ASSERT_FALSE(next_picture(p).empty());
  render(2400);
  EXPECT_EQ(movie_stream(), nullptr);
  for (int n = 1; n < 6; ++n) EXPECT_EQ(frame(p)[1], n);
}

}  // namespace
