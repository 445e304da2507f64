// The audio dump and hash, each run in a child with the sound engine as at start-up (the settings
// are read once per process, sound_child.h): the empty hash at start, a deterministic scene
// against PCM the test computes, WAV files read back by Python's wave module, a killed run, the
// frame window and the size limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "sound_child.h"
#include "fresh_process.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/sound/reverb.h"
#include "sound_fixture.h"
#include "temp_dir.h"

using ::testing::HasSubstr;

namespace {

// The scene: a mono stream of a known ramp at 48 kHz, gains 1, primed with one silent chunk so
// the gain ramp is over; `blocks` renders of 1,000 frames after it.
constexpr uint32_t kSceneFrames = 6000;
int16_t scene_sample(uint32_t i) { return int16_t((int32_t(i * 37) % 40000) - 20000); }

void run_scene() {
  qzsnd_use_offline();
  SndVoice* v = qzsnd_stream_create(1, 8192);
  CHILD_CHECK(v != nullptr);
  qzsnd_voice_set_gain(v, 0, 1.0f, 1.0f);
  qzsnd_voice_play(v, 1);
  std::vector<float> out(2 * 1000);
  qzsnd_render(out.data(), 240);
  std::vector<int16_t> s(kSceneFrames);
  for (uint32_t i = 0; i < kSceneFrames; ++i) s[i] = scene_sample(i);
  qzsnd_stream_write(v, 0, 0, s.data(), kSceneFrames);
  qzsnd_stream_commit(v, kSceneFrames);
  for (uint32_t b = 0; b < kSceneFrames / 1000; ++b) qzsnd_render(out.data(), 1000);
}

// The scene's 16-bit output, computed here: zeros for the primer, then each sample / 32,768,
// through the limiter, times 32,767, truncated; the same value on both sides.
std::string scene_pcm() {
  std::string pcm(240 * 4, '\0');
  for (uint32_t i = 0; i < kSceneFrames; ++i) {
    const double x = scene_sample(i) / 32768.0;
    const double a = std::fabs(x);
    const double y = a <= 0.9f ? x : (x < 0 ? -1 : 1) * (0.9f + (1 - 0.9f) * std::tanh((a - 0.9f) / (1 - 0.9f)));
    const int16_t v = static_cast<int16_t>(float(y) * 32767.0f);
    char two[4];
    memcpy(two, &v, 2);
    memcpy(two + 2, &v, 2);
    pcm.append(two, 4);
  }
  return pcm;
}

std::string python(const std::string& script) {
  std::string out;
  FILE* p = popen(("python3 -c '" + script + "'").c_str(), "r");
  if (!p) return "";
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(AudioHash, RightAfterStartTheHashFileHoldsTheEmptyDigest) {
  TempDir dir;
  const std::string hash = dir / "hash.txt";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", hash.c_str(), 1);
    CHILD_CHECK(diag_hash_on() == 1);
    CHILD_CHECK(read_file(hash) ==
                "sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 bytes=0 samples=0 frames=0 "
                "final=0\n");
    _exit(0);
  });
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(AudioHash, ADeterministicSceneHashesToThePcmComputedHereAndEndsFinal) {
  TempDir dir;
  const std::string hash = dir / "hash.txt", raw = dir / "dump.raw";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", hash.c_str(), 1);
    setenv("QZPC_AUDIO_DUMP", raw.c_str(), 1);
    run_scene();
  });  // a clean exit
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pcm = scene_pcm();
  EXPECT_EQ(read_file(raw) == pcm, true);
  // The digest of that PCM, by Python's hashlib.
  const std::string pcm_path = dir.write("expected.pcm", pcm);
  const std::string digest =
      python("import hashlib; print(hashlib.sha256(open(\"" + pcm_path + "\",\"rb\").read()).hexdigest(), end=\"\")");
  ASSERT_EQ(digest.size(), 64u);
  const size_t bytes = pcm.size();
  EXPECT_EQ(read_file(hash), "sha256=" + digest + " bytes=" + std::to_string(bytes) + " samples=" +
                                 std::to_string(bytes / 2) + " frames=" + std::to_string(bytes / 4) + " final=1\n");
}

TEST(AudioDump, AWavDumpReadsBackInPythonAndAKilledRunKeepsAMatchingHeader) {
  TempDir dir;
  const std::string wav = dir / "scene.wav", raw = dir / "scene.raw";
  // The clean run.
  ASSERT_EQ(sound_child([&] {
              setenv("QZPC_AUDIO_DUMP", wav.c_str(), 1);
              run_scene();
            }).status,
            0);
  const std::string pcm = scene_pcm();
  dir.write("expected.pcm", pcm);
  const std::string check = python(
      "import wave; w = wave.open(\"" + wav + "\"); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
      "w.getnframes(), w.readframes(w.getnframes()) == open(\"" + dir.file("expected.pcm") + "\",\"rb\").read())");
  EXPECT_EQ(check, "2 2 48000 " + std::to_string(pcm.size() / 4) + " True\n");
  // The killed run: it dies between blocks without closing anything.
  const std::string killed = dir / "killed.wav";
  const ChildRun k = sound_child([&] {
    setenv("QZPC_AUDIO_DUMP", killed.c_str(), 1);
    run_scene();
    kill(getpid(), SIGKILL);
  });
  EXPECT_EQ(k.status, 128 + SIGKILL);
  const std::string data = read_file(killed);
  ASSERT_EQ(data.size(), 44 + pcm.size());
  uint32_t riff, size;
  memcpy(&riff, data.data() + 4, 4);
  memcpy(&size, data.data() + 40, 4);
  EXPECT_EQ(size, pcm.size());
  EXPECT_EQ(riff, pcm.size() + 36);
  EXPECT_EQ(data.substr(44), pcm);
}

TEST(AudioHash, TheFrameWindowKeepsFlips100To199) {
  TempDir dir;
  const std::string hash = dir / "hash.txt";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", hash.c_str(), 1);
    setenv("QZPC_AUDIO_FLIPS", "100-200", 1);
    qzsnd_use_offline();
    float block[2 * 100];
    for (uint32_t flip = 90; flip < 210; ++flip) {
      kt_flips = flip;
      qzsnd_render(block, 100);
    }
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(read_file(hash), HasSubstr(" bytes=40000 samples=20000 frames=10000 final=1\n"));
}

TEST(AudioDump, ALimitWithHashingRemovesTheDumpAndHashingGoesOn) {
  TempDir dir;
  const std::string hash = dir / "hash.txt", raw = dir / "dump.raw";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", hash.c_str(), 1);
    setenv("QZPC_AUDIO_DUMP", raw.c_str(), 1);
    setenv("QZPC_AUDIO_DUMP_MAX_MB", "1", 1);
    qzsnd_use_offline();
    std::vector<float> block(2 * 1000);
    for (int i = 0; i < 400; ++i) {  // 400 x 4,000 bytes
      qzsnd_render(block.data(), 1000);
      if (i == 300) CHILD_CHECK(access(raw.c_str(), F_OK) != 0);
    }
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "qzsnd: audio dump passed QZPC_AUDIO_DUMP_MAX_MB=1: removed, the QZPC_AUDIO_HASH goes on\n");
  EXPECT_NE(access(raw.c_str(), F_OK), 0);
  EXPECT_THAT(read_file(hash), HasSubstr(" bytes=1600000 "));
  // Without hashing the file stays at the limit's block.
  const std::string kept = dir / "kept.raw";
  const ChildRun k = sound_child([&] {
    setenv("QZPC_AUDIO_DUMP", kept.c_str(), 1);
    setenv("QZPC_AUDIO_DUMP_MAX_MB", "1", 1);
    qzsnd_use_offline();
    std::vector<float> block(2 * 1000);
    for (int i = 0; i < 400; ++i) qzsnd_render(block.data(), 1000);
  });
  EXPECT_THAT(k.err, HasSubstr(": stopped, the file is kept\n"));
  EXPECT_EQ(read_file(kept).size(), 1052000u);  // 263 blocks: the first at or past 1 MiB
}

// What the parent process decided before (the switches read with none set, frames counted, a
// reverb left on) is not what the child of sound_child sees.
TEST(AudioHash, AChildReadsItsSwitchesAfterTheParentDecidedThem) {
  qzsnd_use_offline();
  std::vector<int16_t> preset(32, 1);
  qzsnd_reverb_setup(preset.data(), 4096);
  qzsnd_reverb_enable(1);
  float block[2 * 240];
  qzsnd_render(block, 240);
  (void)qz_os_virtual_clock();
  (void)qzsnd_log_on();
  ASSERT_EQ(diag_hash_on(), 0);
  ASSERT_GT(qzsnd_frames_rendered(), 0u);
  TempDir dir;
  const std::string hash = dir / "hash.txt";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", hash.c_str(), 1);
    setenv("QZPC_SOUND_LOG", "1", 1);
    setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
    CHILD_CHECK(diag_hash_on() == 1);
    CHILD_CHECK(qzsnd_log_on());
    CHILD_CHECK(qz_os_virtual_clock() == 1);
    CHILD_CHECK(qzsnd_frames_rendered() == 0);
    CHILD_CHECK(qzrev_work_length() == 0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // The parent's own state is given back as a test leaves it.
  qzsnd_reverb_enable(0);
  qzsnd_reverb_setup(preset.data(), 0);
  qzsnd_shutdown();
}

TEST(AudioDump, LongAndEmptyPathsLeaveTheFeaturesOff) {
  const std::string long_path = "/tmp/" + std::string(600, 'a');
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", long_path.c_str(), 1);
    setenv("QZPC_AUDIO_DUMP", long_path.c_str(), 1);
    CHILD_CHECK(diag_hash_on() == 0);
    CHILD_CHECK(diag_dump_file() == nullptr);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "qzsnd: QZPC_AUDIO_HASH ignored (path too long)\n"
            "qzsnd: QZPC_AUDIO_DUMP ignored (path too long)\n");
  const ChildRun e = sound_child([&] {
    setenv("QZPC_AUDIO_HASH", "", 1);
    setenv("QZPC_AUDIO_DUMP", "", 1);
    CHILD_CHECK(diag_hash_on() == 0);
    CHILD_CHECK(diag_dump_file() == nullptr);
  });
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err, "");
}

namespace {
// The power of `hz` in a stretch of the left channel (Goertzel).
double power_at(const std::vector<int16_t>& stereo, size_t first, size_t count, double hz) {
  const double w = 2 * M_PI * hz / 48000, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s0 = stereo[(first + i) * 2] / 32768.0 + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (double(count) * count);
}
}  // namespace

// A C major chord from three enveloped sample voices over a bass stream at 44.1 kHz, dumped as a
// WAV into a folder of the case's own and its notes measured there; the file is then put whole
// into the test output folder for a person to listen to (runs at once share that folder).
TEST(AudioDump, AChordOfSeveralVoicesIsWrittenToListenToAndHoldsItsNotes) {
  TempDir dir;
  const std::string wav = dir / "sound-chord.wav";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_AUDIO_DUMP", wav.c_str(), 1);
    qzsnd_use_offline();
    // One cycle of a sine in 64 frames, looped: a note of f Hz plays at 64 f frames a second.
    static std::vector<int16_t> cycle = sine(1, 64, 64, 12000);
    static SndSample looped{cycle.data(), 64, 0, 1};
    const SndEnvelope env{0.01f, 0.3f, 0.6f, 0.4f, 0.0f};
    std::vector<SndVoice*> notes;
    for (double hz : {261.63, 329.63, 392.0}) {
      SndVoice* v = qzsnd_sample_create();
      qzsnd_voice_set_gain(v, 0, 0.8f, 0.8f);
      qzsnd_sample_start(v, &looped, 64 * hz, &env);
      notes.push_back(v);
    }
    SndVoice* bass = qzsnd_stream_create(1, 1 << 17);
    qzsnd_voice_set_rate(bass, 44100);
    qzsnd_voice_set_gain(bass, 0, 0.5f, 0.5f);
    const std::vector<int16_t> low = sine(130.81, 44100, 88200, 8000);
    qzsnd_stream_write(bass, 0, 0, low.data(), 88200);
    qzsnd_stream_commit(bass, 88200);
    qzsnd_voice_play(bass, 1);
    std::vector<float> block(2 * 1000);
    for (int i = 0; i < 96; ++i) {
      if (i == 72) for (SndVoice* v : notes) qzsnd_sample_release(v);
      qzsnd_render(block.data(), 1000);
    }
  });
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string data = read_file(wav);
  const std::string kept = std::string(VANTREL_TEST_OUTPUT_DIR) + "/sound-chord.wav";
  EXPECT_TRUE(replace_file(kept, {{data.data(), data.size()}})) << kept;
  ASSERT_EQ(data.size(), 44 + 96000u * 4);
  std::vector<int16_t> pcm((data.size() - 44) / 2);
  memcpy(pcm.data(), data.data() + 44, pcm.size() * 2);
  // In the sustain (0.5 s to 1.4 s) each note stands well above a frequency between them.
  const double between = power_at(pcm, 24000, 43200, 300.0);
  for (double hz : {130.81, 261.63, 329.63, 392.0}) EXPECT_GT(power_at(pcm, 24000, 43200, hz), 1000 * between) << hz;
  // After the release (0.4 s to a thousandth) the notes are gone and the bass remains.
  EXPECT_LT(power_at(pcm, 91000, 4800, 329.63), 1e-3 * power_at(pcm, 24000, 43200, 329.63));
  EXPECT_GT(power_at(pcm, 91000, 4800, 130.81), 0.1 * power_at(pcm, 24000, 43200, 130.81));
}
