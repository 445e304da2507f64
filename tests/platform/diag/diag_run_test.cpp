// The diagnostics run as a player run meets it: the report in the player log, frame by frame
// under a test clock over a memory image of the game's area words, up to an orderly exit, and the
// next start's rotation of that log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/gl/rt_hooks.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"
#include "platform/settings/player_log.h"
#include "platform/settings/settings.h"
#include "child.h"
#include "elf_builder.h"
#include "not_a_file.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The variables that would make a run a testing run.
const char* const kTestingVariables[] = {
    "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",    "QZPC_TURBO",        "QZPC_VIRTUAL_CLOCK", "QZPC_HIDDEN_WINDOW",
    "QZPC_AUTOPRESS",     "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES",
    "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE",  "QZPC_START_MENU",   "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",
    "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",   "QZPC_ISO",          "DISPLAY",            "WAYLAND_DISPLAY"};

// The test clock: the per-flip step reads these.
uint64_t g_now = 0;
uint64_t g_cpu = 0;
uint64_t now_ns() { return g_now; }
int cpu_ns(uint64_t* out) {
  *out = g_cpu;
  return 0;
}

// A memory image of the guest words the area key reads.
std::map<uint32_t, uint32_t> g_words;
int image_word(uint32_t address, uint32_t* out, void*) {
  auto it = g_words.find(address);
  if (it == g_words.end()) return 0;
  *out = it->second;
  return 1;
}

constexpr uint64_t kMs = 1000000;
constexpr uint64_t kStart = 1000ull * 1000 * kMs;  // 1,000 s on the test clock

// The run: 1,000 field frames of 20 ms (one of them 250 ms, one a 6 s pause), then 600 battle
// frames of 40 ms; the game thread is busy for half of every frame.
struct Plan {
  uint32_t hitch_flip = 600, gap_flip = 700, battle_flip = 1005, last_flip = 1600;
  uint64_t interval(uint32_t flip) const {
    if (flip == hitch_flip) return 250 * kMs;
    if (flip == gap_flip) return 6000 * kMs;
    return flip > battle_flip ? 40 * kMs : 20 * kMs;
  }
};

void frames(const Plan& plan, bool latency) {
  g_words = {{0x7CD540, 0x200000}, {0x200000, 0xABC0005}, {0x200004, 3}};
  g_now = kStart;
  for (uint32_t flip = 1; flip <= plan.last_flip; ++flip) {
    if (flip > 1) {
      const uint64_t d = plan.interval(flip);
      g_now += d;
      g_cpu += d / 2;
    }
    if (flip == plan.battle_flip) g_words[0x7CE3EC] = 0x300000;
    if (latency && qzgl_rt_stage_hook) {
      qzlat_pad_read(g_now - 3 * kMs, g_now - 4 * kMs, 1);
      qzgl_rt_stage_hook(6, g_now - 2 * kMs, g_now - kMs);
    }
    qzpc_frame_hook(flip);
  }
}

struct PlayerRun {
  TempDir dir;
  std::string exe;
  std::string log() const { return dir / "vantrel.log"; }
  PlayerRun() {
    exe = dir.write("SLUS_730.18", std::string(4096, 'x'));
    dir.write("vantrel.ini", "[audio]\nvolume = 50\n[mods]\nenabled = /home/tester/mods/Shiny\n");
  }
  // A player run in a child: the log, the diagnostics, the frames, then an orderly exit (or an
  // abort, which leaves no clean-exit line). `more` are variables of the player's besides.
  int run(const char* diag, bool latency, bool abort_at_end,
          const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    const std::string data = dir.path();
    const std::string path = exe;
    return run_in_child([&] {
      for (const char* v : kTestingVariables) unsetenv(v);
      setenv("TARVIX_DATA", data.c_str(), 1);
      setenv("HOME", "/home/tester", 1);
      setenv("USER", "tester", 1);
      setenv("QZPC_APP_VERSION", "9.9.9-test", 1);
      setenv("QZPC_TRAP_CONTINUE", "1", 1);
      if (diag) setenv("QZPC_DIAG", diag, 1);
      else unsetenv("QZPC_DIAG");
      if (latency) setenv("QZPC_LATENCY_TRACE", "1", 1);
      else unsetenv("QZPC_LATENCY_TRACE");
      for (const auto& [name, value] : more) setenv(name.c_str(), value.c_str(), 1);
      if (qziso_player_log() != 1) _exit(98);
      qzdiag_use_clocks(now_ns, cpu_ns);
      qzdiag_use_memory(image_word, nullptr);
      g_now = kStart;
      qzlat_install();
      qzdiag_startup(path.c_str());
      qzdiag_image_loaded();  // as the program says once its loader took the executable
      qzpc_trap_configure();
      if (qzpc_frame_hook) frames(Plan{}, latency);
      if (abort_at_end) abort();
      exit(0);
    });
  }
};

std::vector<std::string> report_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("qzdiag: ", 0) == 0) lines.push_back(line.substr(8));
  return lines;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The environment line names every variable: a long value is cut so that the names after it fit.
TEST(DiagnosticsHeader, TheEnvironmentLineNamesEveryVariableCuttingValuesWhereTheRestWouldNotFit) {
  const std::string long_value = "QZPC_INPUT_SCRIPT=/" + std::string(560, 'p');
  struct Case {
    std::vector<std::string> entries;
    std::string line;  // the whole line when it is known, else ""
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"QZPC_DIAG=1", "QZPC_TURBO=2"}, "QZPC_DIAG=1 QZPC_TURBO=2", {"QZPC_DIAG", "QZPC_TURBO"}},
      {{}, "", {}},
      {{long_value, "QZPC_VIRTUAL_CLOCK=1"}, "", {"QZPC_INPUT_SCRIPT", "QZPC_VIRTUAL_CLOCK"}},
      {{long_value, long_value, "QZPC_DIAG=1", "QZPC_TURBO=1"}, "", {"QZPC_INPUT_SCRIPT", "QZPC_DIAG", "QZPC_TURBO"}},
  };
  for (const Case& c : cases) {
    char line[600];
    qzdiag_environment_text(c.entries, line, sizeof line);
    const std::string text = line;
    EXPECT_LT(text.size(), sizeof line);
    if (!c.line.empty() || c.entries.empty()) {
      EXPECT_EQ(text, c.line);
    }
    for (const std::string& name : c.names) EXPECT_NE(text.find(name + "="), std::string::npos) << name << " in " << text;
    // The last entry, being short, is whole.
    if (!c.entries.empty()) {
      EXPECT_EQ(text.substr(text.size() - c.entries.back().size()), c.entries.back()) << text;
    }
  }
}

// The check of a player run's log sees a testing variable listed after a long value.
TEST(DiagnosticsHeader, ThePlayerRunCheckFindsAVariableListedAfterALongValue) {
  char line[600];
  qzdiag_environment_text({"QZPC_INPUT_SCRIPT=/" + std::string(560, 'p'), "QZPC_VIRTUAL_CLOCK=1"}, line, sizeof line);
  const std::string log = "qzdiag: ---- diagnostic header (format 1) ----\nqzdiag: environment: " + std::string(line) +
                          "\nqzdiag: disc: none\n";
  const std::string fault = player_run_log_fault(log, {"QZPC_INPUT_SCRIPT"});
  EXPECT_THAT(fault, HasSubstr("QZPC_VIRTUAL_CLOCK=1")) << log;
  EXPECT_EQ(player_run_log_fault(log, {"QZPC_INPUT_SCRIPT", "QZPC_VIRTUAL_CLOCK"}), "");
}

// An entry's control characters are written escaped and its backslashes doubled, so that no
// value ends the line and no two values read the same.
TEST(DiagnosticsHeader, TheEnvironmentLineEscapesControlCharactersAndBackslashes) {
  const struct {
    std::string entry, line;
  } cases[] = {
      {"QZPC_X=\nqzdiag: clean exit\n", "QZPC_X=\\nqzdiag: clean exit\\n"},
      {"QZPC_X=a\tb\rc", "QZPC_X=a\\tb\\rc"},
      {std::string("QZPC_X=\x01\x1b\x7f", 10), "QZPC_X=\\x01\\x1B\\x7F"},
      {"QZPC_X=C:\\games", "QZPC_X=C:\\\\games"},
      // The text of an escape is not the character it stands for.
      {"QZPC_X=\\n", "QZPC_X=\\\\n"},
      {"QZPC_X=\\x0A", "QZPC_X=\\\\x0A"},
      {"QZPC_\nqzdiag: clean exit\n=1", "QZPC_\\nqzdiag: clean exit\\n=1"},
      {"QZPC_X=caf\xC3\xA9 \xE2\x80\xA6", "QZPC_X=caf\xC3\xA9 \xE2\x80\xA6"},
  };
  for (const auto& c : cases) {
    char line[600];
    qzdiag_environment_text({c.entry, "QZPC_DIAG=1"}, line, sizeof line);
    EXPECT_EQ(std::string(line), c.line + " QZPC_DIAG=1");
  }
  // A long value of escapes is cut between two of them.
  char line[600];
  std::string newlines(700, '\n');
  qzdiag_environment_text({"QZPC_S=" + newlines}, line, sizeof line);
  EXPECT_TRUE(text_matches(line, "QZPC_S=(\\\\n)+")) << line;
  EXPECT_GE(strlen(line), sizeof line - 2);
}

// An entry that does not fit is left out without hiding the entries after it, and the line says
// how many were left out.
TEST(DiagnosticsHeader, TheEnvironmentLineSaysHowManyEntriesItLeftOut) {
  const std::string more = "\xE2\x80\xA6 and ";
  const std::string huge_name(599, 'N');  // as the redaction leaves a 599-byte name
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    size_t size;
    std::string line;
  };
  const Case cases[] = {
      {"a name too long, then a short entry", {"QZPC_" + huge_name.substr(5), "QZPC_B=1"}, 600, "QZPC_B=1 " + more + "1 more"},
      {"a name too long between two", {"QZPC_A=1", "QZPC_" + huge_name.substr(5), "QZPC_B=1"}, 600,
       "QZPC_A=1 QZPC_B=1 " + more + "1 more"},
      {"nothing fits", {"QZPC_" + std::string(100, 'N')}, 50, more + "1 more"},
      {"a 599-byte name alone fills the line", {"QZPC_" + huge_name.substr(5)}, 600, "QZPC_" + huge_name.substr(5)},
      {"room for two and the count",
       {"QZPC_A=1", "QZPC_B=2", "QZPC_C=3", "QZPC_D=4", "QZPC_E=5"}, 40, "QZPC_A=1 QZPC_B=2 " + more + "3 more"},
      {"all five in 45 bytes", {"QZPC_A=1", "QZPC_B=2", "QZPC_C=3", "QZPC_D=4", "QZPC_E=5"}, 45,
       "QZPC_A=1 QZPC_B=2 QZPC_C=3 QZPC_D=4 QZPC_E=5"},
      {"a long entry cut, a short one after it left out, a shorter one shown",
       {"QZPC_L=" + std::string(100, 'v'), "QZPC_MEDIUM=" + std::string(30, 'm'), "QZPC_S=1"}, 80,
       "QZPC_L=" + std::string(48, 'v') + " QZPC_S=1 " + more + "1 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> line(c.size);
    qzdiag_environment_text(c.entries, line.data(), line.size());
    EXPECT_EQ(std::string(line.data()), c.line);
  }

  // Forty variables: as many shown whole as fit with the count, in their order, and the count of
  // the others.
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("QZPC_VARIABLE_" + std::to_string(10 + i) + "=some value");
  char line[600];
  qzdiag_environment_text(forty, line, sizeof line);
  std::vector<std::string> groups;
  ASSERT_TRUE(text_matches(line, "(.*) " + more + "([0-9]+) more", &groups)) << line;
  const size_t left_out = std::stoul(groups[2]);
  ASSERT_GT(left_out, 0u);
  std::string shown;
  for (size_t i = 0; i < 40 - left_out; ++i) shown += (i ? " " : "") + forty[i];
  EXPECT_EQ(groups[1], shown);
  EXPECT_GT(shown.size() + 1 + forty[0].size() + 1 + more.size() + groups[2].size() + 5, sizeof line - 1)
      << "one more entry would have fitted";
}

// A player's variables that hold newlines, in every header line that shows one, plant no line in
// the log: a run that aborts ends with no clean-exit line of its own.
TEST(DiagnosticsHeader, AVariableHoldingNewlinesPlantsNoLineInTheLog) {
  PlayerRun p;
  const int code = p.run("1", false, true,
                         {{"QZPC_PLANTED", "a\nqzdiag: clean exit\n"},
                          {"QZPC_MODE", "b\nqzdiag: clean exit"},
                          {"QZPC_MODS", "c\nqzdiag: clean exit"},
                          {"QZPC_APP_VERSION", "d\nqzdiag: clean exit"}});
  EXPECT_TRUE(code == 3 || code == 128 + SIGABRT) << code;
  const std::string log = read_file(p.log());
  const std::vector<std::string> lines = report_lines(log);
  for (const std::string& l : lines) EXPECT_NE(l.rfind("clean exit", 0), 0u) << log;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) EXPECT_NE(l.rfind("qzdiag: clean exit", 0), 0u) << log;
  const auto line_of = [&](const std::string& prefix) {
    const std::vector<std::string> found = lines_starting(lines, prefix);
    return found.empty() ? std::string() : found[0];
  };
  EXPECT_EQ(line_of("build: "), "build: d\\nqzdiag: clean exit (app version)");
  EXPECT_THAT(line_of("settings: "), HasSubstr(" game.mode=b\\nqzdiag: clean exit"));
  EXPECT_THAT(line_of("mods: "), testing::EndsWith(" switch=c\\nqzdiag: clean exit"));
  EXPECT_THAT(line_of("environment: "), HasSubstr("QZPC_PLANTED=a\\nqzdiag: clean exit\\n"));
}

TEST(DiagnosticsRun, APlayerRunWritesTheHeaderThePerfLinesAndTheSummaryThenTheCleanExit) {
  PlayerRun p;
  ASSERT_EQ(p.run("1", true, false), 0);
  const std::string log = read_file(p.log());
  const std::vector<std::string> lines = report_lines(log);
  ASSERT_GE(lines.size(), 12u) << log;

  // The header in its order, then the display line of the first flip.
  const char* const order[] = {"---- diagnostic header (format 1; the GPU is the next \"qzgl:\" line, the audio "
                               "device the \"qzsnd: output\" line) ----",
                               "started ", "build: 9.9.9-test (app version)", "program: ", "os: ", "cpu: ",
                               "settings: ", "video policy: ", "mods: ", "environment: ", "disc: ",
                               "display: SDL video driver none, no window"};
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(lines[i].rfind(order[i], 0), 0u) << i << ": " << lines[i];
  EXPECT_TRUE(text_matches(lines[1], "started [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z UTC; t= values "
                                     "below are seconds since then"))
      << lines[1];
  EXPECT_THAT(lines[4], testing::MatchesRegex("os: Linux [^,]+ x86_64, x86_64, SDL platform Linux"));
  EXPECT_THAT(lines[5], testing::MatchesRegex("cpu: .+, [0-9]+ logical cores; memory [0-9]+ MiB"));
  EXPECT_THAT(lines[6], HasSubstr(" audio.volume=50 audio.latency=(default) "));
  EXPECT_THAT(lines[6], testing::StartsWith("settings: video.fullscreen=(default) video.width=(default)"));
  EXPECT_EQ(lines[8], "mods: enabled=~/mods/Shiny load_order=default packs=none switch=(unset)");
  EXPECT_THAT(lines[9], HasSubstr("QZPC_DIAG=1"));
  EXPECT_THAT(lines[9], HasSubstr("QZPC_LATENCY_TRACE=1"));
  EXPECT_THAT(lines[9], Not(HasSubstr("QZPC_APP_VERSION")));
  EXPECT_EQ(lines[10], "disc: no disc image named (started from an extracted executable); executable 4096 bytes, loaded");

  // The first window closes 10 s after the area change at flip 15: 500 frames of 20 ms.
  const std::vector<std::string> perf = lines_starting(lines, "perf ");
  ASSERT_GE(perf.size(), 4u) << log;
  EXPECT_EQ(perf[0],
            "perf t=10s area=\"f5:r3\" fps=50.0 n=500 avg=20.0ms p50=21 p95=21 p99=21 max=20ms slow=0 hitch=0 "
            "cad=500/0/0/0 busy=10.0ms(50%)");
  for (const std::string& l : perf) EXPECT_THAT(l, testing::MatchesRegex("perf t=[0-9]+s area=\"f5:r3( battle)?\" .*"));
  EXPECT_THAT(perf.back(), HasSubstr("area=\"f5:r3 battle\" fps=25.0"));
  EXPECT_THAT(perf.back(), HasSubstr(" avg=40.0ms p50=41 p95=41 p99=41 max=40ms slow=0 hitch=0"));

  // The 250 ms frame (flip 600, 598 x 20 ms + 250 ms after the start) and the 6 s pause, which
  // is a long flip too, though it counts as a background gap and not in the statistics.
  const std::vector<std::string> hitches = lines_starting(lines, "hitch ");
  ASSERT_EQ(hitches.size(), 2u) << log;
  EXPECT_EQ(hitches[0], "hitch t=12.2s area=\"f5:r3\": one flip took 250 ms, 125 ms of it game-thread CPU");
  EXPECT_EQ(hitches[1], "hitch t=20.2s area=\"f5:r3\": one flip took 6000 ms, 3000 ms of it game-thread CPU");

  // The latency trace's texts inside the report: one per window, the run's in the summary.
  const std::vector<std::string> latency = lines_starting(lines, "latency (ms, mean/p50/p95/max) ");
  ASSERT_GE(latency.size(), 2u) << log;
  EXPECT_THAT(latency.front(), HasSubstr(" window "));
  EXPECT_THAT(latency.front(), HasSubstr("frames, blank inferred from the swap return: pad->blank 2.0/"));
  EXPECT_THAT(latency.back(), HasSubstr("latency (ms, mean/p50/p95/max) run "));
  EXPECT_THAT(log, Not(HasSubstr("qzlat: latency ("))) << "attached: the trace does not print by itself";

  // The summary: the run with its one background gap, the areas by their 95th percentile.
  const std::vector<std::string> summary = lines_starting(lines, "summary ");
  ASSERT_EQ(summary.size(), 3u) << log;
  EXPECT_THAT(summary[0], testing::MatchesRegex("summary run=[0-9]+s n=1598 .* hitch=1 .* background-gaps=1"));
  EXPECT_THAT(summary[1], testing::StartsWith("summary area \"f5:r3 battle\" n="));
  EXPECT_THAT(summary[2], testing::StartsWith("summary area \"f5:r3\" n="));
  EXPECT_EQ(lines.back(), "clean exit");
  EXPECT_EQ(log.substr(log.size() - 19), "qzdiag: clean exit\n");

  // The next start keeps it as the previous log and makes no unclean copy.
  ASSERT_EQ(qziso_rotate_log(p.log().c_str()), 0);
  EXPECT_EQ(read_file(p.dir / "vantrel.prev.log"), log);
  EXPECT_EQ(read_file(p.dir / "vantrel.unclean.log"), "");
}

TEST(DiagnosticsRun, WithTheDiagnosticsOffThereIsNoReportButTheOrderlyExitIsStillClean) {
  PlayerRun p;
  ASSERT_EQ(p.run("0", false, false), 0);
  const std::string log = read_file(p.log());
  EXPECT_EQ(report_lines(log), std::vector<std::string>{"clean exit"}) << log;
  ASSERT_EQ(qziso_rotate_log(p.log().c_str()), 0);
  EXPECT_EQ(read_file(p.dir / "vantrel.unclean.log"), "");
  EXPECT_EQ(read_file(p.dir / "vantrel.prev.log"), log);
}

TEST(DiagnosticsRun, AnAbortLeavesNoCleanExitAndTheNextStartKeepsTheUncleanLog) {
  for (const char* diag : {"1", "0"}) {
    SCOPED_TRACE(diag);
    PlayerRun p;
    const int code = p.run(diag, false, true);
    EXPECT_TRUE(code == 3 || code == 128 + SIGABRT) << code;  // the abort report, or the signal itself
    const std::string log = read_file(p.log());
    EXPECT_THAT(log, Not(HasSubstr("clean exit")));
    ASSERT_EQ(qziso_rotate_log(p.log().c_str()), 0);
    EXPECT_EQ(read_file(p.dir / "vantrel.unclean.log"), log);
  }
}

// A testing run with the diagnostics switched on, standard error in a file: `area_of` (flip)
// gives the field id the memory image shows, `interval_of` (flip) the frame's length.
std::string testing_run(uint32_t flips, const std::function<uint32_t(uint32_t)>& area_of,
                        const std::function<uint64_t(uint32_t)>& interval_of) {
  TempDir dir;
  const std::string err = dir / "err.txt";
  const std::string exe = dir.write("SLUS_730.18", "x");
  const int status = run_in_child([&] {
    if (!freopen(err.c_str(), "w", stderr)) _exit(97);
    setenv("QZPC_DIAG", "1", 1);
    setenv("QZPC_HIDDEN_WINDOW", "1", 1);
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    unsetenv("QZPC_LATENCY_TRACE");
    qzdiag_use_clocks(now_ns, cpu_ns);
    qzdiag_use_memory(image_word, nullptr);
    g_now = kStart;
    qzdiag_startup(exe.c_str());
    qzpc_trap_configure();
    for (uint32_t flip = 1; flip <= flips; ++flip) {
      if (flip > 1) g_now += interval_of(flip);
      g_words = {{0x7CD540, 0x200000}, {0x200000, area_of(flip)}, {0x200004, 0}};
      qzpc_frame_hook(flip);
    }
    exit(0);
  });
  EXPECT_EQ(status, 0);
  return read_file(err);
}

// The video policy line names the resolution and the render size the settings give.
struct PolicyCase {
  const char* video;   // the [video] section's lines
  const char* resolution;
  const char* render;
};
const PolicyCase kPolicyCases[] = {
    {"width = 1280\nheight = 960\nfit = 4:3\n", "native:3", "1280x960"},  // the default
    {"resolution = native:1\nwidth = 1280\nheight = 960\nfit = 4:3\n", "native:1", "640x448"},
    {"resolution = native:3\nwidth = 1280\nheight = 960\nfit = 4:3\n", "native:3", "1280x960"},
    {"resolution = native:3\nwidth = 2560\nheight = 1440\nfit = 4:3\n", "native:3", "1920x1344"},
    {"resolution = native\nwidth = 1000\nheight = 600\nfit = stretch\n", "native", "1000x600"},
    {"resolution = native:2\nwidth = 1920\nheight = 1080\naspect = 16:9\n", "native:2", "1706x896"},
    {"resolution = native:3\nfullscreen = 1\n", "native:3", "set by the window (at most 3 times the console's frame)"},
    {"resolution = scale:2\n", "scale", "1280x896"},
    {"resolution = scale:2\naspect = auto\n", "scale", "set by the window's shape (scale 2)"},
    {"resolution = 960x672\n", "explicit", "960x672"},
};

TEST(DiagnosticsRun, TheVideoPolicyLineGivesTheRenderSizeInForce) {
  for (const PolicyCase& c : kPolicyCases) {
    PlayerRun p;
    p.dir.write("vantrel.ini", std::string("[video]\n") + c.video);
    ASSERT_EQ(p.run("1", false, false), 0);
    const std::string log = read_file(p.log());
    const std::vector<std::string> policy = lines_starting(report_lines(log), "video policy: ");
    ASSERT_EQ(policy.size(), 1u) << log;
    EXPECT_THAT(policy[0], HasSubstr(std::string(" resolution=") + c.resolution + " ")) << c.video;
    EXPECT_THAT(policy[0], HasSubstr(std::string(" render=") + c.render + " fit=")) << c.video;
  }
}

TEST(DiagnosticsRun, AreasFirstSeenAfterNinetySixShareTheOverflowRow) {
  // A first area of 15 frames, then 101 areas of 150 frames each (changing on flips where the key
  // is read): the 97th area seen and later, the slowest, share one row, which the summary lists
  // since one of the 96 rows has too few frames to be ranked.
  const std::string err = testing_run(
      15000, [](uint32_t flip) { return flip < 30 ? 1000 : flip / 150; },
      [](uint32_t flip) { return (flip - 1) / 150 >= 95 ? 40 * kMs : 20 * kMs; });
  const std::vector<std::string> summary = lines_starting(report_lines(err), "summary area ");
  ASSERT_EQ(summary.size(), 8u) << err;
  EXPECT_THAT(summary[0], testing::StartsWith("summary area \"other areas\" n=750 avg=40.0ms p50=41 p95=41"));
  for (size_t i = 1; i < summary.size(); ++i) EXPECT_THAT(summary[i], HasSubstr(" p95=21 ")) << summary[i];
}

TEST(DiagnosticsRun, AWindowOfFewerThanThirtyFramesWritesNoPerfLine) {
  const std::string err = testing_run(
      25, [](uint32_t) { return 1u; }, [](uint32_t) { return 20 * kMs; });
  const std::vector<std::string> lines = report_lines(err);
  EXPECT_TRUE(lines_starting(lines, "perf ").empty()) << err;
  EXPECT_EQ(lines_starting(lines, "summary area ").size(), 0u) << "no area reaches 120 frames";
  EXPECT_THAT(lines_starting(lines, "summary run=").at(0), HasSubstr(" n=24 "));
  EXPECT_EQ(lines.back(), "clean exit");
}

TEST(DiagnosticsRun, TheProgramOnASyntheticExecutableWritesTheHeaderAndItsAbortLeavesNoCleanExit) {
  TempDir dir;
  ElfBuilder elf;
  elf.entry(0x100000);
  elf.segment(0x100000, std::vector<uint8_t>(0x100, 0), 0x800000);
  const std::string exe = dir / "SLUS_000.00";
  elf.write(exe);
  // Past the pending bodies the start-up runs until the engine's memory functions are missing.
  const RunResult r = run_program(VANTREL_EXE, {exe},
                                  {{"QZPC_DIAG", "1"}, {"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_VIRTUAL_CLOCK", "1"},
                                   {"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("data")}},
                                  {"QZPC_ISO", "QZPC_LATENCY_TRACE"}, RunLimits{"", 60000});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  const std::vector<std::string> lines = report_lines(r.err);
  const char* const order[] = {"---- diagnostic header", "started ", "build: ", "program: vantrel, ", "os: ", "cpu: ",
                               "settings: ", "video policy: ", "mods: ", "environment: ", "disc: "};
  ASSERT_GE(lines.size(), std::size(order)) << r.err;
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(lines[i].rfind(order[i], 0), 0u) << i << ": " << lines[i];
  EXPECT_THAT(lines[9], HasSubstr("QZPC_DIAG=1"));
  EXPECT_EQ(lines[10], "disc: no disc image named (started from an extracted executable); executable " +
                           std::to_string(read_file(exe).size()) + " bytes, loaded");
  EXPECT_THAT(r.err, Not(HasSubstr("qzdiag: clean exit")));
}

// The build's version file beside the program, when it holds a pipe, a terminal or a device, is
// passed over as a missing one, where the header's open of a pipe (and its read of a terminal)
// waited for good; a version file that is a file is read. The program is a copy of the built one
// in the case's own folder; each run stops once the build line is out.
TEST(DiagnosticsHeader, AVersionFileThatIsNoFileIsPassedOver) {
  TempDir dir;
  const std::string program = dir.mkdirs("bin") + "/vantrel";
  dir.write("bin/vantrel", read_file(VANTREL_EXE));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  ElfBuilder elf;
  elf.entry(0x100000);
  elf.segment(0x100000, std::vector<uint8_t>(0x100, 0), 0x800000);
  const std::string exe = dir / "SLUS_000.00";
  elf.write(exe);
  const auto build_line = [&] {
    const RunResult r = run_program(program, {exe},
                                    {{"QZPC_DIAG", "1"}, {"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_VIRTUAL_CLOCK", "1"},
                                     {"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("data")}},
                                    {"QZPC_ISO", "QZPC_LATENCY_TRACE", "QZPC_APP_VERSION"},
                                    RunLimits{"qzdiag: program: ", 30000});
    const std::vector<std::string> found = lines_starting(report_lines(r.err), "build: ");
    return found.empty() ? "(no build line) " + r.err : found[0];
  };
  const std::string none = build_line();
  ASSERT_EQ(none.rfind("build: ", 0), 0u) << none;
  EXPECT_GT(none.size(), strlen("build: "));
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    const NotAFileAt odd(dir / "bin/VERSION.txt", k.kind);
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(build_line(), none);
  }
  dir.write("bin/VERSION.txt", "9.9.9 test build\n");
  EXPECT_EQ(build_line(), "build: 9.9.9 test build");
}

}  // namespace
