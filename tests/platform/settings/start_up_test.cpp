// Start-up as a player meets it: the problem box and the terminal line of the disc-image step,
// the clean-exit line of an orderly exit, the platform step of the game's start-up and the
// random-draw hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child.h"
#include "platform/disc/qziso.h"
#include "platform/pad/pad_tooling.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/update_rate.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/jq_platform.h"
#include "platform/settings/settings.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using testing::HasSubstr;

// Children unset these before the disc-image step, so that a display, an image path or a test
// switch inherited from the shell cannot decide the result.
const std::vector<std::string> kNonPlayerVariables = {
    "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",     "QZPC_TURBO",        "QZPC_VIRTUAL_CLOCK", "QZPC_HIDDEN_WINDOW",
    "QZPC_AUTOPRESS",     "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES",
    "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE",   "QZPC_START_MENU",   "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",
    "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",    "QZPC_ISO",          "QZPC_DIAG",          "DISPLAY",
    "WAYLAND_DISPLAY"};

// The box, the terminal and the log are all compared with this one text. Another test cuts it at
// ". Set ", so the first sentence must keep ending there.
const std::string kNoDialog =
    "There is no disc image set and no dialog can be shown. Set the QZPC_ISO environment variable, or `iso` under "
    "[game] in vantrel.ini, to the path of your Duskmere Vell (USA) disc image.";

// What the box seam saw.
std::string g_title, g_text;
// The counter and the two texts change in the child's memory, so the parent's copies stay as they
// were and each child starts from zero. Results have to leave the child as an exit code or in a
// file.
int g_boxes = 0;
// Answering 0 tells the caller that the box was shown.
int watching_box(const char* title, const char* text) {
  ++g_boxes;
  g_title = title;
  g_text = text;
  return 0;
}

// Runs the disc-image step in a child with no image and no dialog program; the exit code tells
// what the box seam saw: 0 no box, 1 the box with the right title and text, 2 something else.
int disc_step_boxes(bool player_run, const TempDir& dir) {
  return run_in_child([&] {
    for (const std::string& v : kNonPlayerVariables) unsetenv(v.c_str());
    // The hidden window is what separates a testing run from a player run here; all else is the
    // same.
    if (!player_run) setenv("QZPC_HIDDEN_WINDOW", "1", 1);
    setenv("TARVIX_DATA", dir.path().c_str(), 1);
    // The temporary folder is the whole PATH, so no dialog program of the desktop can be found and
    // started.
    setenv("PATH", dir.path().c_str(), 1);
    // Codes 9 and 8 stand for a failed redirection and a step that did not answer -1, apart from
    // the 0 to 2 that describe the box. _exit ends the child without running the exit handlers it
    // shares with the test program.
    if (!freopen("/dev/null", "w", stderr)) _exit(9);
    qz_sdl_set_error_box(watching_box);
    char path[1100];
    if (qziso_prepare(path, sizeof path) != -1) _exit(8);
    if (g_boxes == 0) _exit(0);
    // The conditional binds more loosely than &&, so the whole chain selects 1 or 2.
    _exit(g_boxes == 1 && g_title == "Duskmere Vell" && g_text == (player_run ? kNoDialog : "") ? 1 : 2);
  });
}

TEST(ProblemBox, APlayerRunShowsTheDiscImageProblemInABoxTitledDuskmereVell) {
  TempDir dir;
  EXPECT_EQ(disc_step_boxes(true, dir), 1);
  EXPECT_EQ(disc_step_boxes(false, dir), 0) << "a testing run shows no box";
}

TEST(ProblemBox, AGoneImageFromTheSettingsFileWithNoDialogIsOneBox) {
  TempDir dir;
  const std::string gone = dir / "gone.iso";
  {
    // The inner block keeps the file handle local, and closing it before the child starts makes
    // sure the settings are on disk.
    FILE* f = fopen((dir / "vantrel.ini").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "[game]\niso = %s\n", gone.c_str());
    fclose(f);
  }
  const int status = run_in_child([&] {
    for (const std::string& v : kNonPlayerVariables) unsetenv(v.c_str());
    setenv("TARVIX_DATA", dir.path().c_str(), 1);
    setenv("PATH", dir.path().c_str(), 1);
    if (!freopen("/dev/null", "w", stderr)) _exit(9);
    qz_sdl_set_error_box(watching_box);
    char path[1100];
    if (qziso_prepare(path, sizeof path) != -1) _exit(8);
    // The sentence about the missing file replaces the first sentence of kNoDialog. The search
    // finds the full stop of ". Set " and the + 1 steps over it, so the appended part begins with
    // the space before "Set".
    const std::string text = "The disc image " + gone +
                             " from the settings file does not exist, and no dialog can be shown to pick another." +
                             kNoDialog.substr(kNoDialog.find(". Set ") + 1);
    // One box with a wrong text ends as 11, no box as 10 and two boxes as 12, so the code alone
    // tells the cases apart.
    _exit(g_boxes == 1 && g_text == text ? 0 : 10 + g_boxes);
  });
  EXPECT_EQ(status, 0) << "10 + the number of boxes when the one box is not the one expected";
}

TEST(ProblemBox, WithoutADisplayTheBoxIsSkippedQuietly) {
  TempDir dir;
  const std::string err = dir / "err.txt";
  const int status = run_in_child([&] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Standard error goes to a file, because the test also demands that skipping the box prints
    // nothing.
    if (!freopen(err.c_str(), "w", stderr)) _exit(9);
    _exit(qz_sdl_error_box("Duskmere Vell", "no one sees this") == -1 ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(err), "");
}

// What SDL's own box was given, one call to a line of the record file.
std::string g_own_box_record;
// The record goes to a file because the call happens in a child. It is opened for appending, so a
// second call would add to the first and spoil the comparison.
int recording_own_box(const char* title, const char* text) {
  FILE* f = fopen(g_own_box_record.c_str(), "ab");
  if (!f) return -1;
  fprintf(f, "%s|%s", title, text);
  fclose(f);
  return 0;
}

// The text after the last break is kept as a line even when empty: "a\n" gives "a" and "", and an
// empty text gives one empty line. The test can therefore notice a stray break at the end.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ProblemBox, SdlsOwnBoxGetsTheDiscImageTextInLinesThatFitTheScreen) {
  TempDir dir;
  TempDir bin;  // neither zenity nor kdialog
  g_own_box_record = dir / "own_box.txt";
  const int status = run_in_child([&] {
    for (const std::string& v : kNonPlayerVariables) unsetenv(v.c_str());
    setenv("TARVIX_DATA", dir.path().c_str(), 1);
    setenv("PATH", bin.path().c_str(), 1);
    // A display has to be named, since without one the box is skipped before SDL's own box is
    // reached.
    setenv("DISPLAY", ":stand-in", 1);
    if (!freopen("/dev/null", "w", stderr)) _exit(9);
    qz_sdl_set_own_box(recording_own_box);
    char path[1100];
    _exit(qziso_prepare(path, sizeof path) == -1 ? 0 : 8);
  });
  ASSERT_EQ(status, 0);
  const std::string record = read_file(g_own_box_record);
  ASSERT_EQ(record.rfind("Duskmere Vell|", 0), 0u) << record;
  // The title and the "|" take 14 characters, 8 + 1 + 4 + 1, and the rest is the text as it was
  // broken up.
  const std::vector<std::string> lines = split_lines(record.substr(14));
  EXPECT_GT(lines.size(), 2u);
  std::string joined;
  for (const std::string& line : lines) {
    // The text is plain ASCII, so the size in bytes is also the number of characters on the line.
    EXPECT_LE(line.size(), 70u) << line;
    EXPECT_FALSE(line.empty());
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    // Joining the lines with single spaces must give back the original text, which shows that no
    // word was lost, split or doubled.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, kNoDialog) << "only spaces became line breaks";
}

TEST(ProblemBox, BoxLinesBreakAtSpacesAndLongPathsAtSlashesAndKeepTheTextsOwnBreaks) {
  struct Case {
    const char* text;
    size_t width;
    const char* lines;
  };
  // A path too wide for a line starts on its own line: "see /home/me" would fit in 12, yet "see"
  // stands alone. Pieces break before a slash, and a piece that is still too wide, such as
  // "/name.iso" with 9 characters against 8, stays whole. In the last case 7 characters take 10
  // bytes and still fit a width of 7.
  const Case cases[] = {
      {"", 10, ""},
      {"short", 10, "short"},
      {"one two three", 7, "one two\nthree"},
      {"one  two", 20, "one two"},
      {"a /a/very/long/path/name.iso b", 8, "a\n/a/very\n/long\n/path\n/name.iso\nb"},  // a path breaks at '/'
      {"see /home/me/log.txt now", 12, "see\n/home/me\n/log.txt now"},
      {"averyveryverylongword x", 8, "averyveryverylongword\nx"},  // no '/' to break at
      {"first\nsecond line here", 11, "first\nsecond line\nhere"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9 abc", 7, "\xc3\xa9\xc3\xa9\xc3\xa9 abc"},  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(qz_sdl_box_lines(c.text, c.width), c.lines) << c.text;
}

TEST(ProblemBox, TheDesktopsDialogProgramGetsTheTextWhole) {
  TempDir bin;
  const std::string args = bin / "args.txt";
  {
    FILE* f = fopen((bin / "zenity").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The script writes each of its arguments on a line of its own and exits with 0, as a dialog
    // that was closed normally. The doubled percent sign leaves a single one for the shell's
    // printf.
    fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s'; done\nexit 0\n", args.c_str());
    fclose(f);
    chmod((bin / "zenity").c_str(), 0755);
  }
  g_own_box_record = bin / "own_box.txt";
  const int status = run_in_child([&] {
    // The folder with the script comes first, so it is found before a zenity installed on the
    // machine.
    setenv("PATH", (bin.path() + ":/bin:/usr/bin").c_str(), 1);
    setenv("DISPLAY", ":stand-in", 1);
    qz_sdl_set_own_box(recording_own_box);
    _exit(qz_sdl_error_box("Duskmere Vell", kNoDialog.c_str()) == 0 ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  // The text arrives as one argument without added line breaks; the breaking into short lines is
  // for SDL's own box.
  EXPECT_THAT(read_file(args), HasSubstr("--text=" + kNoDialog + "\n"));
  EXPECT_EQ(read_file(g_own_box_record), "") << "SDL's box is not shown when the dialog program showed one";
}

// Runs the program with no arguments under a pseudo-terminal, as a player starting it from a
// terminal, with `path` as its PATH; returns what the terminal showed (line ends as the terminal
// makes them).
RunResult under_terminal(std::vector<std::pair<std::string, std::string>> env, const std::string& path) {
  // PATH joins the list before the names are collected, so the list of variables to unset is built
  // from the complete environment.
  env.push_back({"PATH", path});
  return run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)));
}

TEST(PlayerStart, AProblemReachesTheTerminalTheLogAndTheExitIsClean) {
  TempDir data;
  TempDir bin;  // no dialog program
  // A display is named (none behind it: the box is not shown), as a player run needs one.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"TARVIX_DATA", data.path()}, {"HOME", data.path()}, {"DISPLAY", ":stand-in"}};
  const RunResult r = under_terminal(env, bin.path());
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  // The comparison is exact: the settings line, then the problem once, each ended by "\r\n" as a
  // terminal turns a line break.
  EXPECT_EQ(r.out, "qzpc: wrote the settings file " + data.path() + "/vantrel.ini\r\nqzpc: " + kNoDialog + "\r\n");
  const std::string log = read_file(data / "vantrel.log");
  EXPECT_THAT(log, HasSubstr("jqpc: build "));
  EXPECT_THAT(log, HasSubstr("qzpc: " + kNoDialog + "\n"));
  EXPECT_THAT(log, testing::EndsWith("\nqzdiag: clean exit\n")) << "an orderly exit before the diagnostics start";

  // The next start finds a clean previous run: kept, no unclean copy, and no terminal line twice.
  const RunResult again = under_terminal(env, bin.path());
  EXPECT_EQ(again.exit_code, 1);
  // The settings file exists by now, so the line about writing it is gone.
  EXPECT_EQ(again.out, "qzpc: " + kNoDialog + "\r\n");
  // The whole log of the first run must have been moved aside unchanged before the second run
  // wrote its own.
  EXPECT_EQ(read_file(data / "vantrel.prev.log"), log);
  struct stat st;
  EXPECT_NE(stat((data / "vantrel.unclean.log").c_str(), &st), 0);
}

TEST(PlayerStart, WithoutATerminalTheProblemGoesToTheLogOnly) {
  TempDir data;
  TempDir bin;
  RunLimits limits;
  limits.timeout_ms = 30000;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"TARVIX_DATA", data.path()}, {"HOME", data.path()}, {"PATH", bin.path()}, {"DISPLAY", ":stand-in"}};
  const RunResult r = run_program(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), limits);
  EXPECT_EQ(r.exit_code, 1);
  // The exact comparison shows that the problem text is absent from standard error, while the line
  // about the settings file still appears there.
  EXPECT_EQ(r.err, "qzpc: wrote the settings file " + data.path() + "/vantrel.ini\n");
  EXPECT_THAT(read_file(data / "vantrel.log"), HasSubstr("qzpc: " + kNoDialog + "\n"));
}

// Runs body in a child with standard error in a file; what it wrote, or "exit N" on a failure.
std::string child_stderr(const std::function<void()>& body) {
  // The folder lives in the parent until the file has been read, so the text outlasts the child.
  TempDir dir;
  const std::string path = dir / "err.txt";
  const int status = run_in_child([&] {
    if (!freopen(path.c_str(), "w", stderr)) _exit(9);
    body();
    // _exit does not flush the C streams, so buffered text would be lost without this.
    fflush(stderr);
    _exit(0);
  });
  // A body that ends early with its own code makes the result "exit N". That fails the caller's
  // search for an expected message and shows the code.
  return status == 0 ? read_file(path) : "exit " + std::to_string(status);
}

TEST(PlatformStart, TheStepHandsTheAudioSettingsToTheSoundEngineAndFillsTheFrameHooks) {
  TempDir data;
  data.write("vantrel.ini", "[audio]\nvolume = 50\nlatency = low\n");
  const std::string err = child_stderr([&] {
    unsetenv("QZPC_ISO");
    setenv("QZPC_CONFIG", (data / "vantrel.ini").c_str(), 1);
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    // The trap settings are read from the environment, so this follows the setenv calls and comes
    // before the platform step that could trap.
    qzpc_trap_configure();
    jq_platform_init();
    if (qzpc_vblank_period_hook != qzsnd_virtual_tick || qzpc_pace_audio_hook != qzsnd_set_frame_driven) _exit(3);
    // The pad tooling counts in the input clock: an injection lasts from its value on.
    if (qzpc_pad_inject(0, 5) != int(qzdt_input_clock() + 5)) _exit(4);
    // The sound engine holds the settings' volume / 100 and the low latency.
    if (qzsnd_user_volume() != 0.5f || qzsnd_latency() != 0) _exit(5);
  });
  // The sound engine takes the settings without a trap; the tooling clock is set.
  EXPECT_EQ(err.find("TRAP qzsnd_"), std::string::npos) << err;
  // Each search starts where the last text was found, so further entries would have to appear in
  // the listed order.
  const std::vector<std::string> order = {"qzpc: sceCdInit: QZPC_ISO is unset"};
  size_t at = 0;
  for (const std::string& what : order) {
    at = err.find(what, at);
    ASSERT_NE(at, std::string::npos) << what << " in\n" << err;
  }
  EXPECT_EQ(err.find("qzpc_pad_autopress_set_clock"), std::string::npos) << err;
}

TEST(RandomDraws, TheEngineDrawLogCoversDraws311ToTheLimit) {
  // Both bounds are tested from each side: 310 and 1001 print nothing, 311 and 1000 do. The values
  // are three times the draw number, so 311 gives 933, which is 3a5 in hexadecimal.
  const std::string err = child_stderr([] {
    setenv("QZPC_LOG_RANDOM", "1000", 1);
    unsetenv("QZPC_LOG_RNG");
    qzpc_rng_draws = 5;
    qzpc_rng_note(0xABCD);
    // since_last is the distance from the previous note: 320 - 5 = 315. The first note counts from
    // zero.
    qzpc_rng_draws = 320;
    qzpc_rng_note(0x12);
    for (uint32_t n : {1u, 310u, 311u, 1000u, 1001u}) qzpc_rng_value(n, n * 3);
  });
  EXPECT_EQ(err,
            "qzpc: RngSeed seed=0000abcd draws=5 since_last=5 flip=0\n"
            "qzpc: RngSeed seed=00000012 draws=320 since_last=315 flip=0\n"
            "qzpc: RngDraw 311 000003a5 flip=0\n"
            "qzpc: RngDraw 1000 00000bb8 flip=0\n");
}

TEST(RandomDraws, ALimitOfOnePrintsOnlySeedNotesAndTheGeneralLogPrintsEveryDraw) {
  EXPECT_EQ(child_stderr([] {
              setenv("QZPC_LOG_RANDOM", "1", 1);
              unsetenv("QZPC_LOG_RNG");
              qzpc_rng_note(1);
              // Draw 400 lies above the limit of 1, so just the seed note is printed.
              qzpc_rng_value(400, 1);
            }),
            "qzpc: RngSeed seed=00000001 draws=0 since_last=0 flip=0\n");
  EXPECT_EQ(child_stderr([] {
              unsetenv("QZPC_LOG_RANDOM");
              setenv("QZPC_LOG_RNG", "2", 1);
              qzpc_rng_note(1);
              qzpc_rng_value(3, 0xFF);
              // Setting the log to 0 while running stops the output even though the variable still
              // says 2, so draw 4 is missing. The general log leaves the seed note out as well.
              qzpc_rng_log_set(0);
              qzpc_rng_value(4, 0xFF);
            }),
            "qzpc: RngDraw 3 000000ff flip=0\n");
}

TEST(RandomDraws, TheEffectDrawLimitTakesAnyBase) {
  const std::string err = child_stderr([] {
    // "0x10" is read as 16, so of the twenty draws the first sixteen are printed; read as decimal
    // digits it would stop at the "x".
    setenv("QZPC_LOG_EFFRNG", "0x10", 1);
    unsetenv("QZPC_LOG_RNG");
    for (uint32_t i = 1; i <= 20; ++i) qzpc_effrng_value(i);
  });
  size_t lines = 0;
  for (char c : err) lines += c == '\n';
  EXPECT_EQ(lines, 16u) << err;
  EXPECT_THAT(err, testing::StartsWith("qzpc: EffRng 1 00000001 flip=0\n"));
  EXPECT_THAT(err, testing::EndsWith("qzpc: EffRng 16 00000010 flip=0\n"));
}

}  // namespace
