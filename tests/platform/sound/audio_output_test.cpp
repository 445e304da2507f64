// Audio output and pacing, each run in a child of its own with the sound engine as at start-up
// (the mixer opens once per process, sound_child.h): SDL2's disk, dummy and a missing driver, the
// virtual clock and the muted per-VBLANK mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "sound_child.h"
#include "fresh_process.h"
#include "sound_fixture.h"
#include "temp_dir.h"
#include "platform/os/clock.h"
#include "text_match.h"

using ::testing::HasSubstr;

namespace {

std::vector<uint8_t> bytes_of(const std::string& path) {
  const std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A playing mono stream holding a 440 Hz sine of amplitude 0.6 for `seconds`.
SndVoice* sine_stream(double seconds) {
  const uint32_t frames = uint32_t(seconds * 48000);
  SndVoice* v = qzsnd_stream_create(1, frames + 16);
  CHILD_CHECK(v != nullptr);
  qzsnd_voice_set_gain(v, 0, 1.0f, 1.0f);
  const std::vector<int16_t> s = sine(440, 48000, frames, 0.6 * 32767);
  qzsnd_stream_write(v, 0, 0, s.data(), frames);
  qzsnd_stream_commit(v, frames);
  qzsnd_voice_play(v, 1);
  return v;
}

// Where the first frame with sound begins (the size when there is none).
size_t first_sound(const std::vector<uint8_t>& bytes, size_t frame_bytes) {
  size_t at = 0;
  while (at + frame_bytes <= bytes.size() &&
         std::all_of(bytes.begin() + at, bytes.begin() + at + frame_bytes, [](uint8_t b) { return b == 0; }))
    at += frame_bytes;
  return at;
}

// How many bytes a file holds from its first frame with sound on.
size_t sound_bytes(const std::string& path, size_t frame_bytes) {
  const std::vector<uint8_t> b = bytes_of(path);
  return b.size() - first_sound(b, frame_bytes);
}

size_t file_size(const std::string& path) { return read_file(path).size(); }

// Waits until `done` holds, however slowly a loaded machine gets there: the wait gives up only
// once `progress` (a count the device or the pacer advances: bytes written, frames rendered,
// callbacks) has stood still for ten seconds, which a device that plays at all never does.
bool wait_while_advancing(const std::function<bool()>& done, const std::function<uint64_t()>& progress) {
  uint64_t last = progress();
  auto moved = std::chrono::steady_clock::now();
  while (!done()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t now = progress();
    if (now != last) last = now, moved = std::chrono::steady_clock::now();
    else if (std::chrono::steady_clock::now() - moved > std::chrono::seconds(10)) return false;
  }
  return true;
}

// The device's progress for wait_while_advancing: its callbacks and the mixer's frames.
uint64_t device_progress() {
  QzsndDiagSnapshot d;
  qzsnd_diag_poll(&d);
  return uint64_t(d.callbacks) + qzsnd_frames_rendered();
}

}  // namespace

TEST(AudioOutput, TheDiskDriverGetsTheDumpTimesTheUserVolume) {
  TempDir dir;
  const std::string disk = dir / "disk.raw", dump = dir / "dump.raw";
  const ChildRun r = sound_child([&] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    setenv("QZPC_AUDIO_DUMP", dump.c_str(), 1);
    qzsnd_set_latency("normal");
    qzsnd_set_user_volume(0.5f);
    CHILD_CHECK(qzsnd_open() == 0);
    CHILD_CHECK(qzsnd_has_device());
    sine_stream(2.0);
    // Wait for two tenths of a second of sound on both sides (either may begin with silent
    // buffers, see below): on a loaded machine the disk driver's thread can fall far behind the
    // wall clock, or play a long silence before the stream starts.
    CHILD_CHECK(wait_while_advancing(
        [&] { return sound_bytes(disk, 8) >= 2 * 4800 * 8 && sound_bytes(dump, 4) >= 2 * 4800 * 4; },
        [&] { return file_size(disk) + file_size(dump); }));
    qzsnd_shutdown();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(text_contains(
      r.err, "qzsnd: output \"[^\"]*\" via disk: device 48000 Hz, 2 ch, SDL_AUDIO_F32LE, buffer 1024 frames "
             "\\(21\\.3 ms\\); mixer 48000 Hz stereo float\n"))
      << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzsnd: audio.latency=normal: the platform's low-latency path not requested\n"));
  std::vector<uint8_t> d = bytes_of(disk), p = bytes_of(dump);
  // Silent buffers before the sine (asked for while the output was still muted, or rendered
  // before the stream played) need not be in both: line both up at the sine's first sound.
  d.erase(d.begin(), d.begin() + first_sound(d, 8));
  p.erase(p.begin(), p.begin() + first_sound(p, 4));
  const size_t frames = std::min(d.size() / 8, p.size() / 4);
  ASSERT_GE(frames, 4800u) << d.size() << " " << p.size();
  size_t loud = 0;
  for (size_t k = 0; k < frames * 2; ++k) {
    float f;
    int16_t s;
    memcpy(&f, d.data() + k * 4, 4);
    memcpy(&s, p.data() + k * 2, 2);
    // The dump holds the block truncated to 16 bits; the device got it times 0.5.
    ASSERT_NEAR(f, s / 32767.0f * 0.5f, 0.5f / 32767 + 1e-6) << k;
    loud += std::fabs(f) > 0.25f;
  }
  EXPECT_GT(loud, frames / 4);  // the sine really played
}

TEST(AudioOutput, WithoutAnAudioDriverThePacerAdvancesStreamsInRealTime) {
  const ChildRun r = sound_child([] {
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    CHILD_CHECK(qzsnd_open() == -1);
    CHILD_CHECK(qzsnd_open() == -1);
    SndVoice* v = sine_stream(2.0);
    const uint64_t t0 = qz_os_now_ns();
    const uint32_t c0 = qzsnd_stream_consumed(v);
    // It plays: a quarter of a second of the stream is consumed, however long a loaded machine
    // takes.
    double played = 0, seconds = 0;
    wait_while_advancing(
        [&] {
          const uint32_t c = qzsnd_stream_consumed(v);
          seconds = double(qz_os_now_ns() - t0) / 1e9;
          played = double(c - c0) / 48000.0;
          return played >= 0.25;
        },
        [&] { return qzsnd_stream_consumed(v); });
    fprintf(stderr, "played %.3f s in %.3f s\n", played, seconds);
    CHILD_CHECK(played >= 0.25);
    // In real time, never ahead of it: one 10 ms chunk per tick of the clock, and at most two
    // chunks at once after a late tick.
    CHILD_CHECK(played <= seconds + 0.02 + 1e-9);
    qzsnd_shutdown();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, ::testing::StartsWith("qzsnd: SDL audio init failed: "));
  EXPECT_THAT(r.err, HasSubstr("; pacing without a device\n"));
}

TEST(AudioOutput, TheDummyDriverCallsBackAndTheDiagnosticsSeeTheDevice) {
  const ChildRun r = sound_child([] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    qzsnd_set_latency("SAFE");
    CHILD_CHECK(qzsnd_open() == 0);
    SndVoice* v = sine_stream(1.0);
    // Until the device has called back and the stream has played.
    CHILD_CHECK(wait_while_advancing(
        [&] {
          QzsndDiagSnapshot d;
          qzsnd_diag_poll(&d);
          return d.callbacks > 0 && qzsnd_stream_consumed(v) > 0;
        },
        device_progress));
    QzsndDiagSnapshot d;
    qzsnd_diag_poll(&d);
    CHILD_CHECK(d.output_active == 1);
    CHILD_CHECK(d.device_buffer_us == 42666);  // 2,048 frames
    CHILD_CHECK(d.callbacks > 0);
    CHILD_CHECK(qzsnd_stream_consumed(v) > 0);
    CHILD_CHECK(qzsnd_frames_rendered() >= d.callbacks * 2048);
    qzsnd_shutdown();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(" via dummy: device 48000 Hz, 2 ch, SDL_AUDIO_F32LE, buffer 2048 frames (42.7 ms)"));
  EXPECT_THAT(r.err, HasSubstr("qzsnd: audio.latency=safe: the platform's low-latency path not requested (the OpenSL ES "
                               "output did not open or is not available here)\n"));
}

TEST(AudioOutput, OnTheVirtualClockTenVblanksRender8008FramesWithoutADevice) {
  const ChildRun r = sound_child([] {
    setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CHILD_CHECK(qzsnd_open() == 0);
    CHILD_CHECK(!qzsnd_has_device());
    CHILD_CHECK(qzsnd_is_virtual());
    qzsnd_set_frame_driven(1);  // ignored in virtual mode
    std::vector<uint64_t> steps;
    for (int i = 0; i < 10; ++i) {
      const uint64_t before = qzsnd_frames_rendered();
      qzsnd_virtual_tick();
      steps.push_back(qzsnd_frames_rendered() - before);
    }
    for (uint64_t s : steps) CHILD_CHECK(s == 800 || s == 801);
    CHILD_CHECK(qzsnd_frames_rendered() == 8008);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(AudioOutput, AMutedMixerRendersPerVblankWhileTheDeviceGetsSilence) {
  TempDir dir;
  const std::string disk = dir / "disk.raw";
  const ChildRun r = sound_child([&] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    qzsnd_set_frame_driven(1);
    CHILD_CHECK(qzsnd_open() == 0);
    sine_stream(1.0);
    // Until the device has played its first 1,024 frames, while the mixer is muted.
    CHILD_CHECK(wait_while_advancing([&] { return file_size(disk) >= 8 * 1024; }, [&] { return file_size(disk); }));
    CHILD_CHECK(qzsnd_frames_rendered() == 0);  // the callback plays silence
    for (int i = 0; i < 10; ++i) qzsnd_virtual_tick();
    CHILD_CHECK(qzsnd_frames_rendered() == 8008);
    qzsnd_set_frame_driven(0);
    qzsnd_virtual_tick();  // in real time again: the tick does nothing
    CHILD_CHECK(qzsnd_frames_rendered() >= 8008);
    qzsnd_shutdown();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzsnd: muted, rendering per VBLANK period at 0 frames rendered\n"));
  EXPECT_THAT(r.err, HasSubstr("qzsnd: device plays in real time at 8008 frames rendered\n"));
  // What the device got while muted was silence.
  const std::vector<uint8_t> d = bytes_of(disk);
  ASSERT_GE(d.size(), 8u * 1024);
  for (size_t k = 0; k < 8 * 1024; ++k) ASSERT_EQ(d[k], 0) << k;
}

TEST(AudioOutput, TheLockstepLiveDeviceIsFedPerVblankThroughTheQueue) {
  TempDir dir;
  const std::string disk = dir / "disk.raw";
  const ChildRun r = sound_child([&] {
    setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
    setenv("QZPC_LOCKSTEP_LIVE", "1", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    CHILD_CHECK(qzsnd_open() == 0);
    CHILD_CHECK(qzsnd_has_device() && qzsnd_is_virtual());
    sine_stream(1.0);
    for (int i = 0; i < 30; ++i) qzsnd_virtual_tick();
    CHILD_CHECK(qzsnd_frames_rendered() == 24024);
    // The disk device plays the queue after what it has written so far: the queued frames and a
    // buffer in flight on either side on.
    const size_t written = file_size(disk);
    CHILD_CHECK(wait_while_advancing([&] { return file_size(disk) >= written + 8 * (24024 + 2 * 1024); },
                                     [&] { return file_size(disk); }));
    QzsndDiagSnapshot d;
    qzsnd_diag_poll(&d);
    CHILD_CHECK(d.output_active == 0);  // virtual: the device is not the render driver
    CHILD_CHECK(d.callbacks == 0);
    qzsnd_shutdown();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(" via disk: device 48000 Hz"));
  const std::vector<uint8_t> d = bytes_of(disk);
  // What the queue held reached the device: the sine's samples, not silence. The device may
  // have played silence before the first tick queued anything (a loaded machine), so the whole
  // file counts.
  ASSERT_GE(d.size(), 8u * 4800);
  size_t loud = 0;
  for (size_t k = 0; k < d.size() / 4; ++k) {
    float f;
    memcpy(&f, d.data() + k * 4, 4);
    loud += std::fabs(f) > 0.3f;
  }
  EXPECT_GT(loud, 2000u);
}

TEST(AudioOutput, TheMeterPrintsPerCategoryAfter48000FramesNeverBefore) {
  const ChildRun r = sound_child([] {
    setenv("QZPC_AUDIO_METER", "1", 1);
    qzsnd_use_offline();
    SndVoice* v = sine_stream(2.0);
    qzsnd_voice_set_category(v, 2);
    std::vector<float> block(2 * 1000);
    for (int i = 0; i < 47; ++i) qzsnd_render(block.data(), 1000);
    fprintf(stderr, "47000\n");
    qzsnd_render(block.data(), 1000);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  // A sine of 0.6 in both channels: RMS 0.6 / sqrt 2, less the gain ramp's first chunk.
  std::vector<std::string> m;
  ASSERT_TRUE(text_matches(r.err,
                           "47000\nqzsnd: meter music=0\\.0000 effects=0\\.0000 voice=(0\\.[0-9]{4}) "
                           "movie=0\\.0000\n",
                           &m))
      << r.err;
  EXPECT_NEAR(std::stod(m[1]), 0.6 / std::sqrt(2.0), 0.002);
}

TEST(AudioOutput, TheSoundLogPrefixesItsLinesWithTheFramesRendered) {
  const ChildRun r = sound_child([] {
    setenv("QZPC_SOUND_LOG", "1", 1);
    qzsnd_use_offline();
    SndVoice* v = qzsnd_stream_create(2, 64);
    qzsnd_voice_set_rate(v, 32000);
    qzsnd_voice_play(v, 1);
    float block[2 * 480];
    qzsnd_render(block, 480);
    std::vector<int16_t> data(4, 100);
    SndVoice* s = qzsnd_sample_create();
    SndSample once{data.data(), 4, 0, 0};
    qzsnd_sample_start(s, &once, 0, nullptr);
    qzsnd_set_sample_interp(0);
    qzsnd_sample_start(s, &once, 0, nullptr);
    qzsnd_render(block, 10);
    qzsnd_voice_destroy(v);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "[snd t=0] stream_play v=0 on=1 rate=32000.0 category=0\n"
            "[snd t=480] sample_start v=1 rate=48000.00 frames=4 loop=0/0 atk=0.0000 dec=0.0000 sus=1.000 "
            "susdec=0.00 rel=0.0000\n"
            "[snd t=480] sample_start v=1 rate=48000.00 frames=4 loop=0/0 atk=0.0000 dec=0.0000 sus=1.000 "
            "susdec=0.00 rel=0.0000\n"
            "[snd t=480] sample_done v=1 state=0 pos=4 level=1.0000\n"
            "[snd t=490] stream_destroy v=0\n");
}

TEST(AudioOutput, ARunEndingWithoutAShutdownStopsThePacerAndTheDeviceCleanly) {
  for (const char* driver : {"nonexistent", "dummy"}) {
    const ChildRun r = sound_child([&] {
      setenv("SDL_AUDIODRIVER", driver, 1);
      qzsnd_open();
      SndVoice* v = sine_stream(1.0);
      // Until the render thread (the device's or the pacer's) has played some of the stream.
      CHILD_CHECK(wait_while_advancing([&] { return qzsnd_stream_consumed(v) > 0; },
                                       [&] { return qzsnd_stream_consumed(v); }));
    });  // exit(0) with the render thread running
    EXPECT_EQ(r.status, 0) << driver << "\n" << r.err;
  }
}

namespace {

// The folder of this process's thread named `name` under /proc, or "" when it has none.
std::string thread_named(const std::string& name) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return "";
  std::string found;
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::string comm = read_file(task + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) found = task;
  }
  closedir(tasks);
  return found;
}

// Whether the thread named `name` of this process waits in a futex (a lock or a condition).
bool thread_waits_in_futex(const std::string& name) {
  const std::string task = thread_named(name);
  // The first field is the number of the system call it waits in.
  return !task.empty() && read_file(task + "/syscall").rfind(std::to_string(SYS_futex) + " ", 0) == 0;
}

}  // namespace

// A game thread the quit layer parked while it held the mixer's lock: the pacer waits for the lock
// for good, and the exit goes on without it after its bound, saying so.
TEST(AudioOutput, AnExitDoesNotWaitBeyondItsBoundForAPacerHeldOnTheMixersLock) {
  const ChildRun r = sound_child([] {
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    CHILD_CHECK(qzsnd_open() == -1);  // the pacer renders
    std::thread([] {
      qzsnd_lock();
      for (;;) pause();
    }).detach();
    // Until the pacer waits for the lock, however long a loaded machine takes to get there (a
    // minute at most, a hang guard).
    const uint64_t until = qz_os_now_ns() + 60000000000ull;
    while (!thread_waits_in_futex("qzsnd-pacer") && qz_os_now_ns() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CHILD_CHECK(thread_waits_in_futex("qzsnd-pacer"));
    // A hang guard far above the bound: an exit that waits for the pacer ends on the alarm.
    alarm(60);
  });  // exit(0) with the pacer held
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzsnd: the pacer did not stop within 1000 ms (it waits for the mixer's lock); going "
                               "on without waiting for it\n"));
}

// A run's end stops SDL's audio, and the ALSA driver's device watcher (a thread of the lowest
// priority, which a loaded machine runs last and slowest) with it: none is left for the process's
// own end.
TEST(AudioOutput, TheExitStopsSdlsAudioWithItsDeviceWatcher) {
  FreshProcess fresh;  // the sound layer's exit handler registered in this child, after the check below
  EXPECT_EXIT(
      {
        // ALSA's null device.
        TempDir* dir = new TempDir;
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        setenv("ALSA_CONFIG_PATH", dir->write("asound.conf", "pcm.!default {\n  type null\n}\n").c_str(), 1);
        // Runs after the sound layer's exit handler, which is registered after it.
        atexit([] {
          fputs(thread_named("SDLHotplugALSA").empty() ? "no device watcher at the end\n"
                                                       : "the device watcher still runs at the end\n",
                stderr);
        });
        CHILD_CHECK(qzsnd_open() == 0);
        // The watcher names itself once it runs: a minute at most (a hang guard).
        const uint64_t until = qz_os_now_ns() + 60000000000ull;
        while (thread_named("SDLHotplugALSA").empty() && qz_os_now_ns() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CHILD_CHECK(!thread_named("SDLHotplugALSA").empty());
        delete dir;  // its configuration read
        exit(0);
      },
      ::testing::ExitedWithCode(0), "no device watcher at the end\n");
}
