// The movie player over movies made here: the first picture on the 20th call with the frame
// information and the movie log, the end with and without loop, the stamp, the slots, the names
// tried, the host clock's catching up and frame sync, the audio clock, and the movie's end
// whatever its audio output does (late, stalled, ahead of the first picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fresh_process.h"
#include "movie_fixture.h"
#include "temp_dir.h"
#include "platform/sound/movie_adx.h"
#include "platform/sound/movie_video.h"

namespace {

using namespace movie_test;

class MoviePlayer : public Movies {
 protected:
  void SetUp() override {
    setenv("QZPC_MOVIE_CLOCK", "tick", 1);
    Movies::SetUp();
  }
  // The held picture that a 16-byte copy of a buffer's stamp names.
  static const qzmpeg2_picture* resolve(const uint8_t* stamp) { return qzmpeg2_resolve_stamp(stamp, 0, 0, 0); }
  static std::vector<uint8_t> stamp_of(const std::vector<int32_t>& w) {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(uint32_t(w[0])));
    return std::vector<uint8_t>(p, p + 16);
  }
};

void TheFirstPictureComesOnTheTwentiethCallAndTheLogSaysSo(const std::string& path) {
  setenv("QZPC_MOVIE_LOG", path.c_str(), 1);
  setenv("QZPC_MOVIE_CLOCK", "tick", 1);
  CHILD_CHECK(guest_ready());
  MovieFiles files;
  CHILD_CHECK(files.ok());
  MovieSpec m;
  m.width = 640;
  m.height = 448;
  m.pictures = 2;
  files.write("OP.SFD", movie_bytes(m));
  const uint32_t p = func_0057d5d8(qz_g2h(kCreation));
  CHILD_CHECK(p != 0 && func_00581840(p) == 0);
  CHILD_CHECK(qzpc_movie_start(p, "op.sfd", 0) == 1 && func_00581840(p) == 1);
  int32_t w[36];
  for (int call = 1; call <= 19; ++call) {
    memset(qz_g2h(kFrameInfo), 0xEE, 144);
    func_0057e530(p, qz_g2h(kFrameInfo));
    memcpy(w, qz_g2h(kFrameInfo), sizeof w);
    CHILD_CHECK(w[0] == 0 && uint32_t(w[1]) == 0xEEEEEEEEu && func_00581840(p) == 1);
  }
  func_0057e530(p, qz_g2h(kFrameInfo));
  memcpy(w, qz_g2h(kFrameInfo), sizeof w);
  CHILD_CHECK(w[0] != 0 && func_00581840(p) == 2);
  const int32_t want[13] = {w[0], 0, 2, 640, 448, 40, 28, 3, 29970, 0, 0, 1001, 0};
  CHILD_CHECK(memcmp(w, want, sizeof want) == 0);
  CHILD_CHECK(uint32_t(w[13]) == 0xEEEEEEEEu);  // nothing past the 13 words
  CHILD_CHECK(memcmp(qz_g2h(uint32_t(w[0])), "QZMV", 4) == 0);
  func_0057e530(0x1234, qz_g2h(kFrameInfo));  // an unknown handle
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  std::string expected;
  for (int call = 1; call <= 19; ++call) expected += "calls " + std::to_string(call) + " stat 1 no frame\n";
  expected += "calls 20 stat 2 frame index 0 size 640x448 number 0\n";
  expected += "calls -1 stat -1 no frame\n";
  if (got.str() != expected) fprintf(stderr, "log:\n%s", got.str().c_str());
  CHILD_CHECK(got.str() == expected);
  _exit(0);
}
TEST(MoviePlayerLog, TheFirstPictureComesOnTheTwentiethCallAndTheLogSaysSo) {
  FreshProcess fresh;
  TempDir dir;  // the log goes into a folder of the case's own, under TMPDIR
  EXPECT_EXIT(TheFirstPictureComesOnTheTwentiethCallAndTheLogSaysSo(dir.file("movie.log")), testing::ExitedWithCode(0),
              "");
}

TEST_F(MoviePlayer, WithoutLoopTheLastPictureStaysUntilItsTimeHasPassed) {
  const uint32_t p = play("END.SFD");
  std::vector<int32_t> w = next_picture(p);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[1], 0);
  // One picture a call at the tick clock, in order.
  for (int n = 1; n < 6; ++n) {
    w = frame(p);
    ASSERT_NE(w[0], 0) << n;
    EXPECT_EQ(w[1], n);
    EXPECT_EQ(w[10], n * 1000);
  }
  const std::vector<uint8_t> last = stamp_of(w);
  // No seventh picture: the status turns finished once the clock passes the sixth picture's end,
  // on the next call (six ticks of 1,001/30,000 s after the first picture, floor(6 x 29.97 x
  // 1,001/30,000) = 6 pictures taken), and the last picture stays held.
  EXPECT_EQ(frame(p)[0], 0);
  EXPECT_EQ(func_00581840(p), 3) << "finished on the call after the last picture";
  const qzmpeg2_picture* held = resolve(last.data());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->width, 64);
  // A finished player hands out nothing more.
  EXPECT_EQ(frame(p)[0], 0);
  EXPECT_EQ(func_00581840(p), 3);
}

TEST_F(MoviePlayer, WithLoopTheCallAfterTheLastPictureHandsOutPictureZero) {
  const uint32_t p = play("LOOP.SFD", MovieSpec{}, 1);
  ASSERT_FALSE(next_picture(p).empty());
  for (int n = 1; n < 6; ++n) ASSERT_EQ(frame(p)[1], n);
  const std::vector<int32_t> again = frame(p);
  ASSERT_NE(again[0], 0);
  EXPECT_EQ(again[1], 0);
  EXPECT_EQ(func_00581840(p), 2);
  EXPECT_EQ(frame(p)[1], 1);
  // Releasing the loop lets the pass end.
  qzpc_mwply_release_lp(p);
  for (int i = 0; i < 12 && func_00581840(p) == 2; ++i) frame(p);
  EXPECT_EQ(func_00581840(p), 3);
  EXPECT_EQ(qzpc_mwply_active(), 0);
}

TEST_F(MoviePlayer, OnlyTheNewestStampResolves) {
  const uint32_t p = play("STAMP.SFD");
  const std::vector<int32_t> first = next_picture(p);
  ASSERT_FALSE(first.empty());
  const std::vector<uint8_t> older = stamp_of(first);
  EXPECT_EQ(memcmp(older.data(), "QZMV", 4), 0);
  EXPECT_NE(resolve(older.data()), nullptr);
  const std::vector<int32_t> second = frame(p);
  ASSERT_NE(second[0], 0);
  EXPECT_EQ(second[0], first[0]);  // the same buffer, stamped anew
  const std::vector<uint8_t> newer = stamp_of(second);
  uint32_t s1, s2;
  memcpy(&s1, &older[8], 4);
  memcpy(&s2, &newer[8], 4);
  EXPECT_EQ(s2, s1 + 1);
  EXPECT_EQ(resolve(older.data()), nullptr);
  EXPECT_NE(resolve(newer.data()), nullptr);
  // A stamp of a destroyed player resolves no more; nor does anything but a stamp.
  func_0057db58(p);
  EXPECT_EQ(resolve(newer.data()), nullptr);
  const uint8_t zeros[16] = {};
  EXPECT_EQ(resolve(zeros), nullptr);
}

TEST_F(MoviePlayer, EightSlotsAndUnknownHandles) {
  EXPECT_EQ(func_0057c680(nullptr), 4096);
  EXPECT_EQ(func_0057d5d8(nullptr), 0u);
  std::vector<uint32_t> players;
  for (int i = 0; i < 8; ++i) players.push_back(create());
  for (uint32_t p : players) EXPECT_NE(p, 0u);
  EXPECT_EQ(players[1] - players[0], kPlySlotBytes);
  EXPECT_EQ(create(), 0u);
  // Unknown handles: status 4, every other call ignores them.
  for (uint32_t bad : {0u, players[0] + 4, players[7] + kPlySlotBytes}) {
    EXPECT_EQ(func_00581840(bad), 4);
    EXPECT_EQ(qzpc_movie_start(bad, "X.SFD", 0), 4);
    func_0057e378(bad, 1);
    func_0057ee50(bad);
    func_0057db58(bad);
  }
  EXPECT_EQ(qzpc_movie_start(players[2], nullptr, 0), 0);  // no name: nothing changes
  func_0057db58(players[3]);
  EXPECT_EQ(func_00581840(players[3]), 4);
  EXPECT_EQ(create(), players[3]);
}

TEST_F(MoviePlayer, NamesAreCutAndTriedWithTheDataFolder) {
  const std::string movie = movie_bytes(MovieSpec{});
  const std::string long_name(255, 'A');
  files_.write(long_name, movie);
  files_.write("DATA/X/Y.Z", movie);
  files_.write("Q/R.S", movie);
  struct Case {
    std::string name;
    int32_t status;
  } cases[] = {
      {long_name + std::string(45, 'B'), 1},  // cut to the 255 characters that name the file
      {"x\\y.z", 1},                          // X/Y.Z is missing: DATA/X/Y.Z
      {"q\\r.s", 1},                          // Q/R.S itself
      {"nothing.sfd", 4},
  };
  for (const Case& c : cases) {
    const uint32_t p = create();
    EXPECT_EQ(qzpc_movie_start(p, c.name.c_str(), 0), c.status) << c.name;
    EXPECT_EQ(func_00581840(p), c.status);
    if (c.status == 1) {
      EXPECT_FALSE(next_picture(p).empty()) << c.name;
    }
    func_0057db58(p);
  }
}

TEST_F(MoviePlayer, TheAudioClockHoldsPicturesBackUntilTheirTimeIsPlayed) {
  MovieSpec m;
  m.audio_channels = 1;
  const uint32_t p = play("AUDIO.SFD", m);
  qzpc_movie_audio_played(p, 0);
  ASSERT_FALSE(next_picture(p).empty());
  // The audio header was decoded after the first picture's clock reading: the next call moves
  // the clock onto the played audio without a jump.
  EXPECT_EQ(frame(p)[0], 0);
  // Picture 1 is due at 1,001/30,000 s: 1,601.6 frames at 48 kHz.
  qzpc_movie_audio_played(p, 1601);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(p)[0], 0);
  qzpc_movie_audio_played(p, 1602);
  EXPECT_EQ(frame(p)[1], 1);
  EXPECT_EQ(frame(p)[0], 0);
  // A jump in the played audio skips ahead (pictures 2 and 3 dropped).
  qzpc_movie_audio_played(p, 4 * 1602);
  EXPECT_EQ(frame(p)[1], 4);
  EXPECT_EQ(qzpc_mwply_skipped(p), 2);
}

// With nothing pulling the movie's audio (no mixer reports a played position), its decoder keeps
// the newest 480,000 frames once it holds more than twice that: 30,001 frame groups (960,032
// frames) leave exactly the newest 480,000 at the movie's end.
TEST_F(MoviePlayer, WithNothingPullingTheAudioKeepsItsNewest480000Frames) {
  MovieSpec m;
  m.audio_channels = 1;
  m.audio_seconds = 20.0005;  // 960,024 frames, padded to 960,032
  const uint32_t p = play("LONG.SFD", m);
  ASSERT_FALSE(next_picture(p).empty());
  for (int call = 0; call < 12 && func_00581840(p) == 2; ++call) frame(p);
  ASSERT_EQ(func_00581840(p), 3);
  ASSERT_EQ(qzpc_movie_audio_current(), p);
  // The same stream decoded without a limit.
  const AdxStream adx = build_adx(tone(m.tone_hz, m.audio_rate, int(m.audio_rate * m.audio_seconds), 1), 1, m.audio_rate);
  qzadx_decoder* whole = qzadx_open();
  ASSERT_EQ(qzadx_feed(whole, reinterpret_cast<const uint8_t*>(adx.bytes().data()), int32_t(adx.bytes().size())), 0);
  std::vector<int16_t> all(size_t(qzadx_available(whole)));
  all.resize(size_t(qzadx_pull(whole, all.data(), int32_t(all.size()))));
  qzadx_close(whole);
  ASSERT_EQ(all.size(), 960032u);
  std::vector<int16_t> kept(all.size());
  kept.resize(size_t(qzpc_movie_audio_pull(p, kept.data(), int32_t(kept.size()))));
  ASSERT_EQ(kept.size(), 480000u);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - 480000));
}

// The host clock at 29.97 pictures a second, from a clock the test moves.
uint64_t g_now_ns;
uint64_t test_clock() { return g_now_ns; }

void TheHostClockSkipsAfterAStallUnlessFrameSyncIsOn() {
  setenv("QZPC_MOVIE_CLOCK", "host", 1);
  unsetenv("QZPC_VIRTUAL_CLOCK");
  unsetenv("QZPC_TURBO");
  CHILD_CHECK(guest_ready());
  qzpc_movie_use_clock(test_clock);
  MovieFiles files;
  CHILD_CHECK(files.ok());
  MovieSpec m;
  m.pictures = 12;
  files.write("HOST.SFD", movie_bytes(m));
  for (int sync : {0, 1}) {
    g_now_ns = 5000000000ull;
    const uint32_t p = func_0057d5d8(qz_g2h(kCreation));
    func_0057e378(p, sync);
    CHILD_CHECK(qzpc_movie_start(p, "HOST.SFD", 0) == 1);
    int32_t w[13];
    for (int call = 1; call <= 20; ++call) func_0057e530(p, qz_g2h(kFrameInfo));
    memcpy(w, qz_g2h(kFrameInfo), sizeof w);
    CHILD_CHECK(w[0] != 0 && w[1] == 0);
    // A stall of 100 ms: floor(29.97 x 0.1) = 2 is due, then at 250 ms floor(7.49) = 7; with
    // frame sync the pictures come one a call.
    g_now_ns += 100000000;
    func_0057e530(p, qz_g2h(kFrameInfo));
    memcpy(w, qz_g2h(kFrameInfo), sizeof w);
    CHILD_CHECK(w[0] != 0 && w[1] == (sync ? 1 : 2) && qzpc_mwply_skipped(p) == (sync ? 0 : 1));
    g_now_ns += 150000000;
    func_0057e530(p, qz_g2h(kFrameInfo));
    memcpy(w, qz_g2h(kFrameInfo), sizeof w);
    CHILD_CHECK(w[0] != 0 && w[1] == (sync ? 2 : 7) && qzpc_mwply_skipped(p) == (sync ? 0 : 5));
    func_0057db58(p);
  }
  _exit(0);
}
TEST(MoviePlayerHostClock, TheHostClockSkipsAfterAStallUnlessFrameSyncIsOn) {
  FreshProcess fresh;
  EXPECT_EXIT(TheHostClockSkipsAfterAStallUnlessFrameSyncIsOn(), testing::ExitedWithCode(0), "");
}

// The audio output as the mixer's feed reports it to the player, against the clock: from `start`
// seconds after the movie's start it plays at `speed` times the clock's pace, in device buffers
// of 1,024 frames, until `stall` seconds of sound have played (negative: never, and the whole
// sound is played); `silent` outputs report nothing at all.
struct AudioOutput {
  const char* what;
  bool silent;
  double start, speed, stall;
  double finished_by;  // the clock's seconds by which the movie has ended
  bool audio_paced;    // the pictures follow the played sound, not the clock
};
constexpr double kFirstPicture = 19 * 0.016666667;  // the 20th call's clock reading
const AudioOutput kOutputs[] = {
    {"no output (the feed never reports)", true, 0, 0, -1, 2.0, false},
    {"an output that plays from the first picture on", false, kFirstPicture, 1, -1, 2.2, true},
    {"an output slower than the clock", false, kFirstPicture, 0.8, -1, 2.6, true},
    // The sound plays from the stream's opening, before the first picture: the played audio runs
    // ahead of the movie's clock by as much, and never reaches the last pictures' time.
    {"an output that plays from the stream's opening, before the first picture", false, 0, 1, -1, 2.4, false},
    {"an output that starts a second late", false, 1.0, 1, -1, 2.4, false},
    {"an output that stalls after 0.6 s of sound", false, kFirstPicture, 1, 0.6, 2.4, false},
    {"an output that stalls before its first buffer", false, 0, 1, 0, 2.2, false},
};
constexpr int kStallPictures = 45;  // 1.5 s of pictures and of sound, as the opening's movie
constexpr uint64_t kCallNs = 16666667;  // the game's calls, one a 60 Hz frame

void AMovieEndsInTimeWhateverItsAudioOutputDoes(const AudioOutput& out) {
  setenv("QZPC_MOVIE_CLOCK", "host", 1);
  unsetenv("QZPC_VIRTUAL_CLOCK");
  unsetenv("QZPC_TURBO");
  CHILD_CHECK(guest_ready());
  qzpc_movie_use_clock(test_clock);
  MovieFiles files;
  CHILD_CHECK(files.ok());
  MovieSpec m;
  m.pictures = kStallPictures;
  m.audio_channels = 1;
  m.audio_seconds = kStallPictures / 30.0;
  files.write("STALL.SFD", movie_bytes(m));
  const uint64_t t0 = g_now_ns = 5000000000ull;
  const uint32_t p = func_0057d5d8(qz_g2h(kCreation));
  CHILD_CHECK(qzpc_movie_start(p, "STALL.SFD", 0) == 1);
  const double sound = m.audio_seconds;
  auto played_at = [&](double t) {
    const double a = std::max(0.0, (t - out.start) * out.speed);
    if (out.stall >= 0) return uint64_t(std::min(a, out.stall) * 48000) / 1024 * 1024;
    // (The sound's last part, less than a buffer, is played with the buffer after it.)
    return a >= sound ? uint64_t(sound * 48000) : uint64_t(a * 48000) / 1024 * 1024;
  };
  int next = 0;  // the picture the movie shows next
  double first_at = -1, longest = 0, last_new = 0, audio_at_first = 0;
  int finished = 0;
  for (int call = 0; call < 600 && !finished; ++call) {
    const double t = double(g_now_ns - t0) * 1e-9;
    const uint64_t played = played_at(t);
    if (!out.silent) qzpc_movie_audio_played(p, played);
    func_0057e530(p, qz_g2h(kFrameInfo));
    int32_t w[13];
    memcpy(w, qz_g2h(kFrameInfo), sizeof w);
    if (w[0]) {
      // Every picture in its order, none dropped.
      if (w[1] != next) fprintf(stderr, "%s: picture %d at %.3f s, %d expected\n", out.what, w[1], t, next);
      CHILD_CHECK(w[1] == next);
      if (next == 0) first_at = t, audio_at_first = double(played) / 48000;
      longest = std::max(longest, t - (next ? last_new : t));
      last_new = t;
      ++next;
      // Paced by the sound: no picture before the sound played since the first reaches its time.
      if (out.audio_paced && played < uint64_t(sound * 48000)) {
        const double due = w[1] * 1001.0 / 30000.0 - 1e-9;
        if (double(played) / 48000 - audio_at_first < due)
          fprintf(stderr, "%s: picture %d with %.3f s of sound played\n", out.what, w[1], double(played) / 48000);
        CHILD_CHECK(double(played) / 48000 - audio_at_first >= due);
      }
    }
    if (func_00581840(p) == 3) {
      finished = 1;
      if (t > out.finished_by) fprintf(stderr, "%s: ended at %.3f s\n", out.what, t);
      CHILD_CHECK(t <= out.finished_by);
    }
    g_now_ns += kCallNs;
  }
  if (!finished)
    fprintf(stderr, "%s: still playing after 10 s, %d pictures shown, %.3f s without a new one\n", out.what, next,
            double(g_now_ns - t0) * 1e-9 - last_new);
  CHILD_CHECK(finished);
  CHILD_CHECK(next == kStallPictures);
  // No picture stood longer than a stalled output is waited for, and two pictures' time.
  if (longest > 0.25 + 2 * 1001.0 / 30000.0) fprintf(stderr, "%s: a picture stood %.3f s\n", out.what, longest);
  CHILD_CHECK(longest <= 0.25 + 2 * 1001.0 / 30000.0);
  CHILD_CHECK(first_at >= 0);
  func_0057db58(p);
  _exit(0);
}
TEST(MoviePlayerHostClock, AMovieEndsInTimeWhateverItsAudioOutputDoes) {
  FreshProcess fresh;
  for (const AudioOutput& out : kOutputs)
    EXPECT_EXIT(AMovieEndsInTimeWhateverItsAudioOutputDoes(out), testing::ExitedWithCode(0), "") << out.what;
}

}  // namespace

namespace {

using namespace movie_test;

class MoviePlayerFaults : public Movies {
 protected:
  void SetUp() override {
    setenv("QZPC_MOVIE_CLOCK", "tick", 1);
    Movies::SetUp();
  }
};

TEST_F(MoviePlayerFaults, APictureLargerThanTheFrameCopyStopsTheMovie) {
  MovieSpec m;
  m.width = 656;
  m.pictures = 2;
  const uint32_t p = play("WIDE.SFD", m);
  testing::internal::CaptureStderr();
  for (int call = 0; call < 20; ++call) EXPECT_EQ(frame(p)[0], 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "movie: picture of 656 x 48 in \"WIDE.SFD\" is larger than 640 x 448; movie stopped\n");
  EXPECT_EQ(func_00581840(p), 4);
}

TEST_F(MoviePlayerFaults, AMovieWithoutPicturesEndsInTheErrorStatus) {
  const std::string audio = build_adx(tone(440, 48000, 4800, 1), 1, 48000).bytes();
  files_.write("SOUND.SFD", ps::interleave("", audio, true));
  for (int loop : {0, 1}) {
    const uint32_t p = create();
    ASSERT_EQ(qzpc_movie_start(p, "SOUND.SFD", loop), 1);
    for (int call = 0; call < 20; ++call) EXPECT_EQ(frame(p)[0], 0);
    EXPECT_EQ(func_00581840(p), 4) << loop;
  }
}

}  // namespace

namespace {

using namespace movie_test;

// With tiled buffers on, the buffer holds the picture itself in the tiled 32-bit layout (the
// stamp overwritten): detiled, it is the picture's RGBA conversion with alpha 255.
void TiledBuffersHoldThePictureInMacroblocks() {
  setenv("QZPC_MOVIE_TILED", "1", 1);
  setenv("QZPC_MOVIE_CLOCK", "tick", 1);
  CHILD_CHECK(guest_ready());
  MovieFiles files;
  CHILD_CHECK(files.ok());
  MovieSpec m;
  m.width = 72;  // a partial last macroblock column
  files.write("TILED.SFD", movie_bytes(m));
  const uint32_t p = func_0057d5d8(qz_g2h(kCreation));
  CHILD_CHECK(qzpc_movie_start(p, "TILED.SFD", 0) == 1);
  int32_t w[13] = {};
  for (int call = 0; call < 20; ++call) func_0057e530(p, qz_g2h(kFrameInfo));
  memcpy(w, qz_g2h(kFrameInfo), sizeof w);
  CHILD_CHECK(w[0] != 0 && w[3] == 72 && w[5] == 5 && w[6] == 3);
  const auto* tiles = static_cast<const uint8_t*>(qz_g2h(uint32_t(w[0])));
  CHILD_CHECK(memcmp(tiles, "QZMV", 4) != 0);
  std::vector<uint8_t> detiled(72 * 48 * 4, 0), want(72 * 48 * 4);
  qzpc_movie_detile_rgb32(tiles, w[5], w[6], detiled.data(), 72 * 4, 72, 48);
  // The held picture, found through a stamp of its own serial.
  const MovieStamp stamp{{'Q', 'Z', 'M', 'V'}, 0, 1, 0};
  const qzmpeg2_picture* held = qzmpeg2_resolve_stamp(&stamp, 0, 0, 0);
  CHILD_CHECK(held && qzmpeg2_frame_to_rgba_ipu(held, want.data(), 72 * 4) == 0);
  for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
  CHILD_CHECK(detiled == want);
  // Written again on request; refused for an unknown handle.
  memset(qz_g2h(uint32_t(w[0])), 0, 1024);
  CHILD_CHECK(qzpc_mwply_fill_tiled(p) == 0 && memcmp(tiles, &want[0], 3) == 0);
  CHILD_CHECK(qzpc_mwply_fill_tiled(p + 4) == -1);
  _exit(0);
}
TEST(MoviePlayerTiled, TiledBuffersHoldThePictureInMacroblocks) {
  FreshProcess fresh;
  EXPECT_EXIT(TiledBuffersHoldThePictureInMacroblocks(), testing::ExitedWithCode(0), "");
}

}  // namespace
