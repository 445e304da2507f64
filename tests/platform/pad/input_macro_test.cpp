// The input macro: a built-in script run through the driver that hands back the developer script
// it interrupted as it stood, drops itself on a failure, and the settings screen's Config request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <string>

#include "child.h"
#include "platform/os/terminal.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/runtime/guest_memory.h"
#include "platform/settings/settings_screen.h"
#include "script_state_planter.h"
#include "temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class InputMacro : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(qz_guest_init(), 0); }
};

// Starts a child with no script table and scripted input decided as `active`.
ChildRun in_child(int active, const std::function<void()>& body) {
  return child_with_stderr([&] {
    qzpc_input_script_put_table(nullptr, 0);
    qzpc_input_script_set_active_for_test(active);
    body();
  });
}

// Runs frames [from, to) and prints "m<frame>=<mask>" for each frame that presses something.
void frames(uint32_t from, uint32_t to) {
  for (uint32_t f = from; f < to; ++f)
    if (const uint16_t m = qzpc_input_script_buttons(f)) fprintf(stderr, "m%u=%x\n", f, m);
}

std::string mask(const char* button, uint32_t frame) {
  char b[32];
  snprintf(b, sizeof b, "m%u=%x\n", frame, buttonBit(button));
  return b;
}

TEST_F(InputMacro, TheInterruptedScriptResumesInItsStepWithItsStartFrameAndDoneFlag) {
  // Steps 0..6 run at once; step 7 waits from frame 0. The macro runs in frames 5 to 15, and
  // step 7, back from frame 16, times out after frame 20 as if the macro had not run: it kept
  // its start frame, so the macro's frames counted toward its timeout.
  ChildRun r = in_child(1, [] {
    parseScript("log 0\nlog 1\nlog 2\nlog 3\nlog 4\nlog 5\nlabel six\nwait msg timeout=20 else=late\nlog never\n"
                "label late\nlog late\n");
    frames(0, 5);
    if (qzpc_input_macro("press circle\nsleep 5\n") != 0) _exit(30);
    frames(5, 25);
    if (qzpc_input_macro_running()) _exit(31);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(mask("circle", 5) + mask("circle", 6) + mask("circle", 7)));
  EXPECT_THAT(r.err, HasSubstr("[input_script] line 2 ok flip=15 waited=5: sleep 5\n"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] line 8 TIMEOUT -> else late: wait msg timeout=20\n"
                               "[input_script] log: flip=21 late\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("log: flip=16"))) << "no step before step 7 runs again";
  EXPECT_THAT(r.err, Not(HasSubstr("never")));
  EXPECT_EQ(r.err.find("DONE"), r.err.rfind("DONE")) << "the script's own end, once";

  // A script that had finished stays finished: no second DONE, no step runs again.
  r = in_child(1, [] {
    parseScript("log once\n");
    frames(0, 3);
    qzpc_input_macro("sleep 2\n");
    frames(3, 10);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("log: flip=0 once"), r.err.rfind("log: flip="));
  EXPECT_EQ(r.err.find("DONE"), r.err.rfind("DONE")) << r.err;
}

TEST_F(InputMacro, CancelInTheMiddleOfAPressStopsItsButtonsAtOnce) {
  for (int active : {0, 1}) {
    const ChildRun r = in_child(active, [&] {
      if (active) parseScript("sleep 100\n");  // a developer script that presses nothing
      frames(0, 2);
      qzpc_input_macro("press cross hold=10\n");
      frames(2, 5);
      qzpc_input_macro_cancel();
      qzpc_input_macro_cancel();  // nothing runs: nothing happens
      frames(5, 12);
      fprintf(stderr, "active=%d running=%d\n", qzpc_input_script_active(), qzpc_input_macro_running());
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(mask("cross", 2) + mask("cross", 3) + mask("cross", 4)));
    EXPECT_THAT(r.err, Not(HasSubstr("m5=")));
    EXPECT_THAT(r.err, HasSubstr("active=" + std::to_string(active) + " running=0\n"));
  }
}

TEST_F(InputMacro, AFailedStepDropsTheRequestOnceAndTheProcessGoesOn) {
  // The player started the run from a terminal, which the log has taken standard error from.
  TempDir dir;
  const std::string terminal = dir.file("terminal.txt");
  const ChildRun r = in_child(0, [&] {
    qz_os_terminal_keep(open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    qzpc_input_macro("wait msg timeout=3\npress cross\n");
    fprintf(stderr, "second while running: %d\n", qzpc_input_macro("press circle\n"));
    frames(0, 10);
    fprintf(stderr, "running=%d\n", qzpc_input_macro_running());
    fprintf(stderr, "next request: %d\n", qzpc_input_macro("press circle\n"));
    frames(10, 12);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("second while running: -1\n"));
  const std::string dropped =
      "qzpc: the Config request was dropped (the game was not ready for it: TIMEOUT: wait msg timeout=3)\n";
  EXPECT_THAT(r.err, HasSubstr(dropped));
  EXPECT_EQ(r.err.find("dropped"), r.err.rfind("dropped"));
  // The terminal is told too: the player asked for the screen and nothing opened.
  EXPECT_EQ(read_file(terminal), dropped);
  EXPECT_THAT(r.err, Not(HasSubstr("INPUT_SCRIPT FAIL")));
  EXPECT_THAT(r.err, Not(HasSubstr(mask("cross", 4))));
  EXPECT_THAT(r.err, HasSubstr("running=0\nnext request: 0\n"));
  EXPECT_THAT(r.err, HasSubstr(mask("circle", 10)));
}

TEST_F(InputMacro, TheSettingsScreensConfigRequestRunsThroughTheDriver) {
  const ChildRun r = in_child(0, [] {
    setenv("QZPC_SETTINGS_TEST", "1", 1);
    // The title screen's menu 17, ready for input.
    ScriptStatePlanter p;
    p.title(17);
    qz_settings_open();
    qz_settings_service();
    fprintf(stderr, "running=%d\n", qzpc_input_macro_running());
    frames(0, 8);
    qz_settings_open();
    qz_settings_service();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("running=1\n"));
  // wait title=17 title_ready stable=3 holds in its third frame (2), and press cross follows.
  EXPECT_THAT(r.err, HasSubstr(mask("cross", 2) + mask("cross", 3) + mask("cross", 4)));
  EXPECT_THAT(r.err, HasSubstr("qzpc settings: another scripted input is running; the Config request is dropped\n"));
}

}  // namespace
