// A player run whose sound device blocks for good: an ALSA output that writes into a pipe nobody
// reads. The program still ends when its script says so, with the device's close given up after
// its bounded wait and said in the log.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using ::testing::HasSubstr;

TEST(TestGameSoundDevice, APlayerRunEndsWhenItsSoundDeviceStaysBlocked) {
  TempDir home;
  const std::string iso = home.file("game.iso");
  const RunResult made = run_program(MAKE_TEST_DISC_EXE, {iso}, {}, {}, {"", 60000});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = home.write("script.txt", "wait title=1 stable=40 timeout=3000\nexit 0\n");
  const std::string folder = home.mkdirs("data/Vantrel/DuskmereVell");
  home.write("data/Vantrel/DuskmereVell/vantrel.ini", "[game]\niso = " + iso + "\n");
  home.mkdirs("bin");
  const std::string zenity =
      home.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + home.file("zenity.log") + "\"\nexit 0\n");
  chmod(zenity.c_str(), 0755);
  // The device's pipe, open for reading (so that the device opens at once) and never read: the
  // device fills it and then blocks in its write, through the end of the run.
  const std::string pipe = home.file("device.pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  home.write("asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + pipe +
                                "\"\n  format \"raw\"\n}\n");
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int pipe_size = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(pipe_size, 8192);
  // A player's environment: what a player's shell has and what is set here, nothing else.
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.path()},       {"XDG_DATA_HOME", home.file("data")},
      {"PATH", home.file("bin")},
      {"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", home.file("asound.conf")},
      {"QZPC_INPUT_SCRIPT", script}};
  for (const auto& kv : this_display()) env.push_back(kv);
  // (A run that hangs at its end is killed at the limit: exit code 128 + SIGKILL.)
  const RunResult r = run_program(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), {"", 180000});
  int held = 0;
  ASSERT_EQ(ioctl(reader, FIONREAD, &held), 0);
  close(reader);
  const std::string log = read_file(folder + "/vantrel.log");
  ASSERT_EQ(r.exit_code, 0) << r.err << log;
  EXPECT_THAT(log, HasSubstr("[input_script] exit 0 at flip=")) << log;
  EXPECT_THAT(log, ::testing::ContainsRegex("qzsnd: output \"[^\"]*\" via alsa: device 48000 Hz")) << log;
  // The device was blocked: it had filled the pipe (to within a device buffer of 1,024 frames,
  // 8,192 bytes), and its close was given up.
  EXPECT_GE(held, pipe_size - 8192) << "of " << pipe_size << " bytes";
  EXPECT_THAT(log, HasSubstr("qzsnd: the sound device did not close within 1000 ms (its output is blocked); going "
                             "on without waiting for it"))
      << log;
  EXPECT_EQ(read_file(home.file("zenity.log")), "");
  EXPECT_EQ(player_run_log_fault(log, set_names(env)), "");
}

}  // namespace
