// Random-roll injection and roll snapshot files: the injection table against the battle rolls'
// maxima, the line grammar with its errors, the guest words a load writes, and the roll steps
// and automatic load of an input script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/guest_memory.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_base.h"
#include "roll_file_builder.h"
#include "script_state_planter.h"
#include "temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Carries a die message out of the code under test as an exception, so one process can check many
// failing inputs in turn instead of ending at the first.
struct Died : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Has to leave by throwing, since the code that dies does not expect control back. runtime_error
// keeps its own copy of the message, so it outlives the buffer it was built in.
[[noreturn]] void throw_die(const char* message) { throw Died(message); }

constexpr uint32_t kPluginOffset = 0x40;
// The engine finds its random globals as a base plus an offset read from guest memory, so the
// tests compute the same sum. It comes to 0x009600b0, the address in the "does not look
// initialised" message below.
constexpr GuestAddress kGlobals = kSgEngineGlobals + kPluginOffset;
constexpr GuestAddress kTable = 0x300000;

// The engine generator as its plug-in leaves it: table, cursors at words 2 and 5, end.
void plant_generator() {
  // Loads reach the globals through this word. Changing it later in a test sends them to another
  // address.
  qz_guest_write32(kSgRandomOffsetWord, kPluginOffset);
  qz_guest_write32(kGlobals, kTable);
  // The globals hold guest addresses, not indices: word 2 is 2 * 4 = 8 bytes into the table, word
  // 5 is 20, and the end is 31 * 4 = 124.
  qz_guest_write32(kGlobals + 4, kTable + 8);
  qz_guest_write32(kGlobals + 8, kTable + 20);
  qz_guest_write32(kGlobals + 12, kTable + 124);
  // The high halves AAAA and EEEE mark words no load has touched, and the low half gives the
  // index. Tests compare against them to show that nothing was written yet.
  for (uint32_t i = 0; i < 31; ++i) qz_guest_write32(kTable + 4 * i, 0xAAAA0000 + i);
  for (uint32_t i = 0; i < 4; ++i) qz_guest_write32(kQzpcEffRandState + 4 * i, 0xEEEE0000 + i);
}

// Guest memory is set up once for the suite, but the generator is planted again before each test
// because tests move its cursors, end and offset word.
class RollInject : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(qz_guest_init(), 0); }
  void SetUp() override { plant_generator(); }
};

// The message of the die that `body` ends in, or "" when it returns.
template <class F>
std::string die_of(F body) {
  // The throwing handler is in place only while the body runs and is removed on both paths, return
  // and Died. An exception of another type would pass through and leave it installed.
  qzpc_input_script_set_die_for_test(throw_die);
  std::string message;
  try {
    body();
  } catch (const Died& e) {
    message = e.what();
  }
  qzpc_input_script_set_die_for_test(nullptr);
  return message;
}

// The line is taken by value because rngParseLine wants a writable character buffer, which a
// string literal cannot give.
void parse(QzpcRollSnapshot* s, std::string line, const char* label = "t.txt") {
  rngParseLine(s, line.data(), label);
}

// Applies a snapshot with the given "rolls" pairs and then draws each maximum, printing
// "draw MAX -> RESULT" through the data store's roll hook (the game's own roll is 77).
ChildRun draws(const std::vector<std::pair<long, long>>& pairs, const std::vector<uint32_t>& maxima) {
  // Applying a snapshot changes process-wide injection state, so each sequence of draws gets its
  // own child, and its stderr holds the draws and the injection's notices in the order they
  // happened.
  return child_with_stderr([&] {
    QzpcRollSnapshot s;
    rngEmpty(&s);
    std::string line = RollFileBuilder().rolls(pairs).text();
    rngParseLine(&s, line.data(), "t");
    rngApply(&s, "t", 0);
    for (uint32_t m : maxima) fprintf(stderr, "draw %u -> %u\n", m, qzpc_dcr_value(m, 77));
  });
}

TEST_F(RollInject, TheTableStandsInForMatchingDrawsUntilUsedUpOrAMaximumDiffers) {
  // The first three draws match their rolls' maxima and take 57, 3 and 9. The fourth finds no roll
  // left and falls back to the game's 77.
  ChildRun r = draws({{100, 57}, {100, 3}, {16, 9}}, {100, 100, 16, 100, 100});
  ASSERT_EQ(r.status, 0) << r.err;
  // A draw is printed after its call returns, so the notice standing behind "draw 16 -> 9" shows
  // that it comes from the fourth call, not from the one that takes the last roll.
  EXPECT_THAT(r.err, HasSubstr("draw 100 -> 57\ndraw 100 -> 3\ndraw 16 -> 9\n"
                               "[input_script] rolls: the table (3 rolls) is used up at flip "));
  EXPECT_THAT(r.err, HasSubstr("draw 100 -> 77\ndraw 100 -> 77\n"));
  EXPECT_EQ(r.err.find("used up"), r.err.rfind("used up")) << "one line, then the game's rolls";

  // Roll 1 expects a maximum of 100 but the second draw asks for 16. That ends the injection for
  // good: the third draw has maximum 100, which roll 1 would match, and still gets 77.
  r = draws({{100, 57}, {100, 3}, {16, 9}}, {100, 16, 100, 16});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("draw 100 -> 57\n[input_script] rolls: MAXIMUM MISMATCH at roll 1: retail max 100, "
                               "port max 16 (flip "));
  EXPECT_THAT(r.err, HasSubstr("): the injection stops here\ndraw 16 -> 77\ndraw 100 -> 77\ndraw 16 -> 77\n"));
}

TEST_F(RollInject, ValuesKeepSixteenBitsAndOnesNotBelowTheirMaximumAreNamedAndStillInjected) {
  // 70000 - 65536 = 4464 is what remains in sixteen bits, and the check against the maximum sees
  // that value. 99 is the largest value below 100 and so brings no notice.
  const ChildRun r = draws({{100, 70000}, {100, 120}, {100, 99}}, {100, 100, 100});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("draw 100 -> 4464\n"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] rolls: roll 0 injects 4464, not below its maximum 100"));
  EXPECT_THAT(r.err, HasSubstr("[input_script] rolls: roll 1 injects 120, not below its maximum 100"));
  EXPECT_THAT(r.err, HasSubstr("draw 100 -> 120\ndraw 100 -> 99\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("roll 2 injects")));
}

TEST_F(RollInject, LinesSetTheirFieldsAsTheGrammarSays) {
  QzpcRollSnapshot s;
  rngEmpty(&s);
  parse(&s, "rpj 4");
  EXPECT_EQ(s.rpj, 4);
  // -1 marks a cursor that no line has given. A load needs both cursors before it moves either.
  EXPECT_EQ(s.rpk, -1);
  // Too few "eff" words leave the state unset without an error, whereas a short "rp" line ends the
  // run.
  parse(&s, "eff 1 2 3");
  EXPECT_EQ(s.eff_set, 0);
  // Words are read as hexadecimal with or without the 0x prefix, and a fifth one is ignored.
  parse(&s, "eff 0xa b c d e");
  EXPECT_EQ(s.eff_set, 1);
  EXPECT_EQ(s.eff[0], 0xAu);
  EXPECT_EQ(s.eff[3], 0xDu);
  // The "mt" words add up over several lines, and the set flag waits for all 624. Index 312 is
  // therefore the first word of the second line.
  parse(&s, RollFileBuilder().words("mt", RollFileBuilder::sequence(312, 1)).text());
  EXPECT_EQ(s.mt_set, 0);
  EXPECT_EQ(s.mt_count, 312);
  parse(&s, RollFileBuilder().words("mt", RollFileBuilder::sequence(312, 2)).text());
  EXPECT_EQ(s.mt_set, 1);
  EXPECT_EQ(s.mt[312], 2u);
  // Integer forms; a key without its value changes nothing; comments only in the first column.
  parse(&s, "mti 0x10");
  // Numbers follow the C prefixes, unlike the hexadecimal words: 010 is octal 8 and 0x10 is 16.
  parse(&s, "frame 010");
  parse(&s, "rpk");
  parse(&s, "prev");
  parse(&s, "# rp 1");
  parse(&s, " \t\r");
  EXPECT_EQ(s.mti, 16u);
  EXPECT_EQ(s.mti_set, 1);
  EXPECT_EQ(s.frame, 8u);
  EXPECT_EQ(s.rpk, -1);
  EXPECT_EQ(s.prev_set, 0);
  EXPECT_EQ(s.rp_set, 0);
}

TEST_F(RollInject, BadLinesAndLoadsEndThroughDieWithTheirMessage) {
  TempDir dir;
  const std::string comment = dir.write("comment.txt", "  # word\n");
  const std::string rp30 = dir.write("rp30.txt", RollFileBuilder().words("rp", RollFileBuilder::sequence(30, 1)).text());
  struct Case {
    std::string text;  // parsed as lines of t.txt
    std::string message;
  };
  // Each text goes just past a limit: 30 words where 31 are needed, 400 + 225 = 625 MT words over
  // two lines, a maximum without its value, and 2049 pairs against 2048.
  const std::vector<Case> cases = {
      {RollFileBuilder().words("rp", RollFileBuilder::sequence(30, 1)).text(), "rngload: t.txt: rp has 30 words, not 31"},
      {RollFileBuilder().mt(RollFileBuilder::sequence(625, 1), 400).text(), "rngload: t.txt: more than 624 MT words"},
      {"rolls 100 5 16", "rngload: t.txt: rolls wants MAX VALUE pairs (at most 2048)"},
      {RollFileBuilder().rolls(std::vector<std::pair<long, long>>(2049, {2, 1})).text(),
       "rngload: t.txt: rolls wants MAX VALUE pairs (at most 2048)"},
      {"seed 5", "rngload: t.txt: unknown key 'seed'"},
  };
  for (const Case& c : cases) {
    QzpcRollSnapshot s;
    rngEmpty(&s);
    EXPECT_EQ(die_of([&] {
                std::string text = c.text;
                // The parser takes one line at a time, so the text is split here. For a last line
                // without a newline, end is npos and substr stops at the end of the text.
                for (size_t at = 0; at < text.size();) {
                  const size_t end = text.find('\n', at);
                  std::string line = text.substr(at, end - at);
                  rngParseLine(&s, line.data(), "t.txt");
                  at = end == std::string::npos ? text.size() : end + 1;
                }
              }),
              c.message);
  }
  // Leading blanks are skipped before the key is read, but a comment counts only in the first
  // column, so an indented # becomes an unknown key.
  EXPECT_EQ(die_of([&] { rngLoadFile(comment.c_str(), 0); }), "rngload: " + comment + ": unknown key '#'");
  EXPECT_EQ(die_of([&] { rngLoadFile(dir.file("none.txt").c_str(), 0); }), "rngload: cannot open " + dir.file("none.txt"));
  EXPECT_EQ(die_of([&] { rngLoadFile(rp30.c_str(), 0); }), "rngload: " + rp30 + ": rp has 30 words, not 31");
  // An engine table that is not set up refuses the "rp" words and writes nothing.
  const std::string rp = dir.write("rp.txt", RollFileBuilder().rp(RollFileBuilder::sequence(31, 5)).text());
  // An end 120 bytes past the table means 30 words instead of 31, which is enough for the load to
  // refuse it. 120 is the 0x78 in the message.
  qz_guest_write32(kGlobals + 12, kTable + 120);
  EXPECT_EQ(die_of([&] { rngLoadFile(rp.c_str(), 0); }),
            "rngload: SgpRandomGlobals at 0x009600b0 does not look initialised (state 0x00300000 end 0x00300078)");
  qz_guest_write32(kSgRandomOffsetWord, 0x7FFFFFF0);
  EXPECT_THAT(die_of([&] { rngLoadFile(rp.c_str(), 0); }), HasSubstr("does not look initialised (state 0x00000000"));
  // The first word still has its planted value, so the check runs before any table word is
  // written.
  EXPECT_EQ(qz_guest_read32(kTable), 0xAAAA0000u);
}

TEST_F(RollInject, AFileLoadWritesEveryGivenWordAndOnlyThose) {
  TempDir dir;
  const auto rp = RollFileBuilder::sequence(31, 0x10000000);
  const auto mt = RollFileBuilder::sequence(624, 0x20000000);
  const auto eff = RollFileBuilder::sequence(4, 0x30000000);
  // One "mt" line of all 624 words runs past 5,600 characters.
  RollFileBuilder file;
  file.raw("# a roll snapshot").rp(rp, 7, 30).mt(mt, 624).number("mti", 624).words("eff", eff).raw("prev 2a\r")
      .number("frame", 1234).rolls({{100, 1}});
  // Makes sure the builder really put the 624 words on one line. Were they split up, the test
  // would pass without trying a long line.
  ASSERT_GT(file.text().find('\n', file.text().find("\nmt ") + 1) - file.text().find("\nmt "), 5600u);
  const std::string path = dir.write("full.txt", file.text());
  const std::string cursors = dir.write("j.txt", RollFileBuilder().rp(rp, 3).text());
  const ChildRun r = child_with_stderr([&] {
    // These are the words just before or after the ranges a load writes, such as 624 * 4 = 2496
    // bytes past the MT state. A write that runs over by one word would change one of them.
    const GuestAddress beside[] = {kTable - 4, kTable + 124, kSgRandomMTState - 4, kSgRandomMTState + 2496,
                                   kSgRandomMTPosition + 4, kQzpcEffRandState + 16, kQzpcLastPercentRoll + 4};
    for (GuestAddress a : beside) qz_guest_write32(a, 0x5A5A5A5A);
    rngLoadFile(path.c_str(), 42);
    for (GuestAddress a : beside)
      if (qz_guest_read32(a) != 0x5A5A5A5A) _exit(18);
    // Each check exits with its own code, so the status in a failure tells which part of the load
    // went wrong.
    for (uint32_t i = 0; i < 31; ++i)
      if (qz_guest_read32(kTable + 4 * i) != rp[i]) _exit(10);
    // The cursors are stored as addresses: j = 7 gives 7 * 4 = 28 and k = 30 gives 120.
    if (qz_guest_read32(kGlobals + 4) != kTable + 28 || qz_guest_read32(kGlobals + 8) != kTable + 120) _exit(11);
    for (uint32_t i = 0; i < 624; ++i)
      if (qz_guest_read32(kSgRandomMTState + 4 * i) != mt[i]) _exit(12);
    if (qz_guest_read32(kSgRandomMTPosition) != 624) _exit(13);
    for (uint32_t i = 0; i < 4; ++i)
      if (qz_guest_read32(kQzpcEffRandState + 4 * i) != eff[i]) _exit(14);
    if (qz_guest_read32(kQzpcLastPercentRoll) != 0x2A) _exit(15);
    if (qzpc_rng_injection().active != 1 || qzpc_rng_injection().count != 1) _exit(16);
    // "rpj" without "rpk" leaves the cursors where they were.
    qz_guest_write32(kGlobals + 4, kTable + 8);
    // Both cursors are put back to values the first load did not leave, so a second load that
    // moved either would show.
    qz_guest_write32(kGlobals + 8, kTable + 20);
    rngLoadFile(cursors.c_str(), 43);
    if (qz_guest_read32(kGlobals + 4) != kTable + 8 || qz_guest_read32(kGlobals + 8) != kTable + 20) _exit(17);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] rngload " + path +
                               ": flip=42 rp=1(j=7 k=30) mt=1 eff=1 prev=1 rolls=1 (retail frame 1234)\n"));
  EXPECT_THAT(r.err, HasSubstr(": flip=43 rp=1(j=3 k=-1) mt=0 eff=0 prev=0 rolls=0 (retail frame 0)\n"));
}

// Runs an input script in a child with the generator planted, frames 0..frames-1.
ChildRun run_script(const std::string& script, int frames, const std::function<void(uint32_t)>& each = nullptr) {
  return child_with_stderr([&] {
    qzpc_input_script_set_active_for_test(1);
    parseScript(script.c_str());
    for (int f = 0; f < frames; ++f) {
      // The callback runs before the frame's input step, so at frame 1 it sees what the script did
      // in frame 0.
      if (each) each(uint32_t(f));
      qzpc_input_script_buttons(uint32_t(f));
    }
  });
}

TEST_F(RollInject, RouteLinesLoadThroughAFileLessRngloadOrWhenArmedBeforeTheNextRoll) {
  // The route's lines: the table without its cursors, and the effect state.
  const std::string rp = RollFileBuilder().rp(RollFileBuilder::sequence(31, 0x40000000), 1).text();
  // The builder's text has two lines, the table and "rpj", and a route needs the "rng " prefix on
  // each, so it is cut after the first newline.
  const std::string route = "rng " + rp.substr(0, rp.find('\n') + 1) + "rng " + rp.substr(rp.find('\n') + 1);
  ChildRun r = run_script(route + "rng eff 1 2 3 4\nrngload\nlog loaded\n", 2, [](uint32_t f) {
    if (f == 1) fprintf(stderr, "eff %x table %x\n", qz_guest_read32(kQzpcEffRandState + 12), qz_guest_read32(kTable));
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] rngload (the route's rng lines): flip=0 rp=1(j=1 k=-1) mt=0 eff=1"));
  EXPECT_THAT(r.err, HasSubstr("eff 4 table 40000000\n"));

  // Armed: nothing is written until the battle rolls ask, and then once.
  r = run_script("rng eff 5 6 7 8\nrng rolls 4 1\nrngarm\n", 2, [](uint32_t f) {
    if (f != 1) return;
    fprintf(stderr, "before %x\n", qz_guest_read32(kQzpcEffRandState));
    // The first call loads the snapshot and disarms it. The second, below, would print another
    // "(armed:" line if it were still armed.
    qzpc_dcr_pre();
    fprintf(stderr, "after %x draw %u\n", qz_guest_read32(kQzpcEffRandState), qzpc_dcr_value(4, 0));
    qzpc_dcr_pre();
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] rngarm at flip=0: the snapshot loads before the next datCalcRand\n"));
  EXPECT_THAT(r.err, HasSubstr("before eeee0000\n[input_script] rngload (armed: before the next datCalcRand): "));
  EXPECT_THAT(r.err, HasSubstr("after 5 draw 1\n"));
  EXPECT_EQ(r.err.find("(armed:"), r.err.rfind("(armed:"));

  // A route of rolls alone is no snapshot to load: the "no FILE" exit.
  unsetenv("QZPC_RNG_LOAD");
  // QZPC_RNG_LOAD has to be unset first, or the step would take its file instead of failing.
  r = run_script("rng rolls 100 5\nrngload\n", 2);
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("qzpc: INPUT_SCRIPT: rngload: no FILE, QZPC_RNG_LOAD is not set and the route has no "
                               "`rng` lines\n"));
}

TEST_F(RollInject, QzpcRngLoadLoadsAfterTwoFramesOfBattleCommandInput) {
  TempDir dir;
  const std::string path = dir.write("r.txt", RollFileBuilder().words("eff", {9, 9, 9, 9}).text());
  ChildRun r = child_with_stderr([&] {
    setenv("QZPC_RNG_LOAD", path.c_str(), 1);
    qzpc_input_script_put_table(nullptr, 0);  // no script: the variable alone
    qzpc_input_script_set_active_for_test(-1);  // decided from the environment
    ScriptStatePlanter p;
    plant_generator();
    for (uint32_t f = 0; f < 8; ++f) {
      if (f == 2) p.battle();
      // The battle alone at frame 2 does not count. Command input is seen at frames 3 and 4, so
      // the load comes at flip 4, and the frames up to 7 show that it does not repeat.
      if (f == 3) p.action(5);
      // With no script, the variable alone has to keep the input script active, both before the
      // load and after it.
      if (!qzpc_input_script_active()) _exit(20);
      qzpc_input_script_buttons(f);
    }
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] rngload " + path + ": flip=4 rp=0(j=-1 k=-1) mt=0 eff=1"));
  EXPECT_EQ(r.err.find("rngload"), r.err.rfind("rngload")) << "once";

  // A script that loads for itself is left to do so.
  r = child_with_stderr([&] {
    setenv("QZPC_RNG_LOAD", path.c_str(), 1);
    ScriptStatePlanter p;
    plant_generator();
    p.battle();
    p.action(5);
    qzpc_input_script_set_active_for_test(1);
    // Battle and command input are there from frame 0, so an automatic load would come well before
    // the sleep ends. The only load is the script's own at flip 5, which takes its path from the
    // variable.
    parseScript("sleep 5\nrngload\n");
    for (uint32_t f = 0; f < 8; ++f) qzpc_input_script_buttons(f);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] rngload " + path + ": flip=5 "));
  // The path is absolute, so "rngload /" matches only load lines, and finding the same place from
  // both ends means there is just one.
  EXPECT_EQ(r.err.find("rngload /"), r.err.rfind("rngload /")) << r.err;
}

}  // namespace
