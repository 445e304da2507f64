// The input-script language: tokens, commands with their defaults and options, condition words,
// labels, limits and every error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "child.h"
#include "fresh_process.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

// Checks the input-script parser along two paths. Cases on the ScriptParse fixture parse inside
// the test process, with a die handler that turns a fatal parse error into a ParseError they can
// catch, and then read the parsed steps or conditions back. Cases about exit status, limits and
// the environment write a script to a temporary file and load it in a child process, comparing its
// status and standard error. The die handler, timeout scale and stored rng lines outlast one
// parse, so the fixture resets them around each case and the children start by marking the script
// state undecided.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Leaves by exception, so parsing stops at the first error as it does when the process ends. The
// exception keeps its own copy of the message.
[[noreturn]] void throw_die(const char* message) { throw ParseError(message); }

class ScriptParse : public ::testing::Test {
 protected:
  // The scale is a percentage, so 100 leaves the timeouts as written and the expected numbers can
  // be read straight from the script text.
  void SetUp() override {
    qzpc_input_script_set_die_for_test(throw_die);
    qzpc_input_script_set_timeout_scale(100);
    rng_lines_ = qzpc_input_script_rng_count();
  }
  // The handler has to go as well: the child tests expect a fatal error to end the process with
  // status 2, which a thrown ParseError would not do.
  void TearDown() override {
    qzpc_input_script_set_die_for_test(nullptr);
    qzpc_input_script_set_timeout_scale(100);
    qzpc_input_script_rng_truncate_for_test(rng_lines_);  // the rng lines the case parsed
  }
  // The reference points into the parser's current steps, and the next parseScript reuses the same
  // indexes, so check one script's steps before parsing another. The index is not checked against
  // the step count here.
  static const QzpcScriptStep& step(int i) { return qzpc_input_script_steps()[i]; }
  // Gives the parser's message, or an empty string when the text parsed, so comparing with ""
  // asserts success. Steps parsed by a successful call stay readable afterwards.
  static std::string error_of(const std::string& text) {
    try {
      parseScript(text.c_str());
    } catch (const ParseError& e) {
      return e.what();
    }
    return "";
  }
  // A refused token leaves through throw_die, so a returned condition means that the token was
  // accepted.
  static QzpcScriptCond cond(const char* token) {
    QzpcScriptCond c;
    parseCond(token, &c, 1);
    return c;
  }

 private:
  int rng_lines_ = 0;
};

// The script file through the real loading, in a child: exit status and standard error.
ChildRun load_in_child(const std::string& text, const char* scale = nullptr) {
  TempDir dir;
  const std::string path = dir.write("run.txt", text);
  // What the lambda changes, environment included, stays in the child, so runs cannot affect each
  // other or the fixture cases. The temporary directory must live until the child has ended.
  return child_with_stderr([&] {
    qzpc_input_script_set_active_for_test(-1);  // undecided, as in a fresh process
    qzpc_input_script_rng_truncate_for_test(0);  // no rng lines stored yet, as in a fresh process
    setenv("QZPC_INPUT_SCRIPT", path.c_str(), 1);
    if (scale) setenv("QZPC_INPUT_SCRIPT_TIMEOUT_SCALE", scale, 1);
    // With the state undecided, this query is what reads the environment and loads the script, so
    // the variables must be set before it. A parse error ends the child here.
    qzpc_input_script_active();
  });
}

TEST(InputScriptErrors, EveryErrorLineEndsTheRunWithStatus2) {
  // Thirteen conditions, one past the limit of 12. The string must stay alive through the loop
  // below, because the table stores only its c_str() pointer.
  const std::string many_conds = "wait " + [] {
    std::string s;
    for (int i = 0; i < 13; ++i) s += "msg ";
    return s;
  }();
  // Each row holds a script and the message expected after the common prefix. A thirteenth
  // condition is reported differently by command: wait names the limit, while spam calls the extra
  // word a bad argument. Element numbers are multiplied by 16, so -134217728 would still give the
  // smallest 32-bit value and -134217729 is the first one below the range.
  const char* const cases[][2] = {
      {"frobnicate", "line 1: unknown step 'frobnicate'"},
      {"sleep\nwait", "line 2: wait without a condition"},
      {"assert timeout=4", "line 1: assert without a condition"},
      {"press +cross", "line 1: press wants a button"},
      {"press Cross", "line 1: press wants a button"},
      {"press", "line 1: press wants a button"},
      {"press cross hold=2 hard", "line 1: bad press argument 'hard'"},
      {"hold cross", "line 1: hold wants a button and a count or `until`"},
      {"hold frob 3", "line 1: hold wants a button and a count or `until`"},
      {"hold cross until timeout=9", "line 1: hold until without a condition"},
      {"hold cross until msg stable=3", "line 1: bad condition 'stable=3'"},
      {"spam", "line 1: spam wants a button"},
      {"spam cross msg until choice", "line 1: bad spam argument 'msg'"},
      {"spam cross until msg msg msg msg msg msg msg msg msg msg msg msg msg", "line 1: bad spam argument 'msg'"},
      {"spam cross every=0 until msg", "line 1: spam wants `until COND`, every >= 1, hold >= 1"},
      {"spam cross hold=0 until msg", "line 1: spam wants `until COND`, every >= 1, hold >= 1"},
      {"spam cross", "line 1: spam wants `until COND`, every >= 1, hold >= 1"},
      {"nav", "line 1: nav wants a button"},
      {"nav up hold=0 until msg", "line 1: nav wants `until COND`"},
      {"nav up right", "line 1: bad nav argument 'right'"},
      {"talk msg", "line 1: bad talk argument 'msg'"},
      {"talk idle=0 until msg", "line 1: talk wants `until COND`"},
      {"talk", "line 1: talk wants `until COND`"},
      {"inc 8", "line 1: inc wants a counter 0..7"},
      {"zero -1", "line 1: inc wants a counter 0..7"},
      {"teleport", "line 1: teleport X Y Z [nudge=BTN] [post=N] [press=BTN] | teleport enemy [N] ..."},
      {"teleport 10 0", "line 1: teleport X Y Z [nudge=BTN] [post=N] [press=BTN] | teleport enemy [N] ..."},
      {"teleport hit", "line 1: teleport X Y Z [nudge=BTN] [post=N] [press=BTN] | teleport enemy [N] ..."},
      {"teleport enemy near", "line 1: bad teleport argument 'near'"},
      {"teleport ap nudge=frob", "line 1: bad teleport argument 'nudge=frob'"},
      {"dump", "line 1: dump TAG"},
      {"shot a b", "line 1: shot NAME"},
      {"key", "line 1: key NAME"},
      {"key Frob", "line 1: key Frob: not an SDL scancode name"},
      {"label", "line 1: label NAME"},
      {"goto", "line 1: goto NAME [if COND...]"},
      {"label a\ngoto a when msg", "line 2: goto NAME [if COND...]"},
      {"goto nowhere", "line 1: goto nowhere: no such label"},
      {"sleep\nwait msg else=retry\nsleep", "line 2: else=retry: no such label"},
      {"wait msg#x", "line 1: bad condition 'msg#x'"},
      {"wait battle=frob", "line 1: bad condition 'battle=frob'"},
      {"wait !", "line 1: bad condition '!'"},
      {"wait word=1>2>3>4>5:0", "line 1: bad condition 'word=1>2>3>4>5:0'"},
      {"wait word=0x300000", "line 1: bad condition 'word=0x300000'"},
      {"wait tw=task:5", "line 1: bad condition 'tw=task:5'"},
      {"wait near=1,2", "line 1: bad condition 'near=1,2'"},
      {"wait field=3_4", "line 1: bad condition 'field=3_4'"},
      {"wait menu=status", "line 1: bad condition 'menu=status'"},
      {"wait title", "line 1: bad condition 'title'"},
      {"wait enemy=1", "line 1: bad condition 'enemy=1'"},
      // An element number whose scaled value overflows the condition's value.
      {"wait efnull_555555555", "line 1: bad condition 'efnull_555555555'"},
      {"wait efweak2_-134217729", "line 1: bad condition 'efweak2_-134217729'"},
      {many_conds.c_str(), "line 1: more than 12 conditions"},
  };
  // Each row needs a child of its own, since its error ends the process.
  for (const auto& c : cases) {
    const ChildRun r = load_in_child(c[0]);
    EXPECT_EQ(r.status, 2) << c[0];
    // The whole of standard error is compared, so a failed load must print its one error line and
    // no step summary.
    EXPECT_EQ(r.err, std::string("qzpc: INPUT_SCRIPT: ") + c[1] + "\n") << c[0];
  }
}

TEST(InputScriptErrors, AMissingFileAndTooManyStepsEndTheRun) {
  const ChildRun missing = child_with_stderr([] {
    qzpc_input_script_set_active_for_test(-1);
    setenv("QZPC_INPUT_SCRIPT", "/nonexistent/run.txt", 1);
    qzpc_input_script_active();
  });
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "qzpc: INPUT_SCRIPT: cannot open /nonexistent/run.txt\n");

  std::string text;
  for (int i = 0; i < 20000; ++i) text += "sleep\n";
  const ChildRun fits = load_in_child(text);
  EXPECT_EQ(fits.status, 0);
  // load_in_child picks the path itself, so only the end of the summary line can be matched here.
  EXPECT_NE(fits.err.find(": 20000 steps\n"), std::string::npos) << fits.err;
  const ChildRun over = load_in_child(text + "frobnicate\n");  // the 20,001st is not even read
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "qzpc: INPUT_SCRIPT: more than 20000 steps\n");
}

TEST(InputScriptErrors, BlankAndCommentLinesGiveZeroSteps) {
  TempDir dir;
  // Covers an empty line, an indented comment with a CRLF end, a line holding just a tab, and a
  // comment without a final newline.
  const std::string path = dir.write("empty.txt", "\n   # nothing here\r\n\t\n#x");
  const ChildRun r = child_with_stderr([&] {
    qzpc_input_script_set_active_for_test(-1);
    setenv("QZPC_INPUT_SCRIPT", path.c_str(), 1);
    // Must come before the step count, because this call does the loading. A script without steps
    // still counts as active.
    CHILD_CHECK(qzpc_input_script_active() == 1);
    CHILD_CHECK(qzpc_input_script_step_count() == 0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "[input_script] " + path + ": 0 steps\n");
}

TEST(InputScriptErrors, AFileOverTheCapIsCutWithAWarning) {
  TempDir dir;
  // The cut falls inside the last comment, so the text parses either way; the warning tells.
  std::string big = "sleep\n#";
  // Fills the comment with x up to exactly the cap, which must load without a warning. The longer
  // file adds a y and an unknown step; if reading went past the cap, frobnicate would end the
  // child with status 2.
  big.resize(kQzpcScriptFileCap, 'x');
  const std::string exact = dir.write("exact.txt", big);
  const std::string over = dir.write("over.txt", big + "y\nfrobnicate\n");
  for (const std::string* p : {&exact, &over}) {
    const ChildRun r = child_with_stderr([&] {
      qzpc_input_script_set_active_for_test(-1);
      setenv("QZPC_INPUT_SCRIPT", p->c_str(), 1);
      CHILD_CHECK(qzpc_input_script_active() == 1);
      CHILD_CHECK(qzpc_input_script_step_count() == 1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string steps = "[input_script] " + *p + ": 1 steps\n";
    // The warning comes before the step summary, and the text that was read still runs as a script
    // of one step.
    if (p == &exact) EXPECT_EQ(r.err, steps);
    else EXPECT_EQ(r.err, "qzpc: INPUT_SCRIPT: " + *p + " is longer than 2097151 bytes; only those are read\n" + steps);
  }
}

TEST(InputScriptErrors, TheTimeoutScaleComesFromTheEnvironment) {
  const struct {
    const char* scale;
    // The odd 301 shows the rounding: 301 * 50 / 100 is 150.5, cut to 150. A scale of zero or
    // below is ignored, which leaves 301, and 200 doubles it to 602.
    int timeout;
  } cases[] = {{"50", 150}, {"0", 301}, {"-5", 301}, {"200", 602}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.write("run.txt", "wait msg timeout=301\n");
    const ChildRun r = child_with_stderr([&] {
      qzpc_input_script_set_active_for_test(-1);
      setenv("QZPC_INPUT_SCRIPT", path.c_str(), 1);
      setenv("QZPC_INPUT_SCRIPT_TIMEOUT_SCALE", c.scale, 1);
      qzpc_input_script_active();
      CHILD_CHECK(qzpc_input_script_steps()[0].timeout == c.timeout);
    });
    EXPECT_EQ(r.status, 0) << c.scale << r.err;
  }
}

TEST_F(ScriptParse, TokensCommentsQuotesAndElseLabels) {
  // A # inside a word belongs to the word; the next script shows that one at the start of a word
  // begins a comment.
  ASSERT_EQ(error_of("wait msg#x"), "line 1: bad condition 'msg#x'");
  parseScript("wait msg # comment\nlog \"two  spaces\" after\nlabel retry\nwait else=retry choice");
  ASSERT_EQ(qzpc_input_script_step_count(), 4);
  EXPECT_EQ(step(0).ncond, 1);
  // Quotes keep the two spaces together in one token, while separate tokens are joined by one
  // space. The log text leaves out the command word, but the wait text keeps it.
  EXPECT_STREQ(step(0).text, "wait msg");
  EXPECT_STREQ(step(1).text, "two  spaces after");
  EXPECT_STREQ(step(3).else_label, "retry");
  // A label takes a step of its own, so retry is step 2. The else= option is kept apart from the
  // conditions and does not appear in the step's text.
  EXPECT_EQ(step(3).else_step, 2);
  EXPECT_STREQ(step(3).text, "wait choice");
  EXPECT_EQ(step(3).line, 4u);
}

TEST_F(ScriptParse, ALineKeepsItsFirst40Tokens) {
  // This makes 45 tokens: log and t1 to t44. The 40 that are kept are log and t1 to t39, so the
  // expected text ends at t39.
  std::string line = "log";
  for (int i = 1; i < 45; ++i) line += " t" + std::to_string(i);
  parseScript(line.c_str());
  std::string want;
  for (int i = 1; i < 40; ++i) want += (i > 1 ? " t" : "t") + std::to_string(i);
  EXPECT_EQ(std::string(step(0).text), want);
  // A bad press argument as the 41st token is never looked at; as the 40th it is.
  std::string press = "press cross";
  // Two words and 37 options make 39 tokens, so " bad" comes 40th and is read. One more hold=1
  // moves it to 41st, where it is dropped without an error.
  for (int i = 2; i < 39; ++i) press += " hold=1";
  EXPECT_EQ(error_of(press + " bad"), "line 1: bad press argument 'bad'");
  EXPECT_EQ(error_of(press + " hold=1 bad"), "");
}

TEST_F(ScriptParse, CommandDefaultsAndOptions) {
  // The numbers at the line ends are step indexes, which the checks below use. Adding a line in
  // the middle shifts them and also the goto target.
  parseScript(
      "press cross+up hold=5\n"    // 0
      "press cross+\n"             // 1
      "wait control\n"             // 2
      "wait control stable=7\n"    // 3
      "teleport enemy 2\n"         // 4
      "teleport 1 2 3\n"           // 5
      "teleport 1 2 3 timeout=6000\n"  // 6
      "teleport 1 2 3 timeout=601 off=0.5,-2 press=circle nudge=down post=9 maxgroup=3\n"  // 7
      "label end\n"                // 8
      "goto end if\n"              // 9
      "goto end if msg choice\n"   // 10
      "talk idle=30 hold=circle nomenu until msg\n"  // 11
      "spam square until msg every=7\n"  // 12
      "hold cross 12 whatever\n"   // 13
      "sleep\n"                    // 14
      "inc\n"                      // 15
      "zero 3\n"                   // 16
      "exit 5\n"                   // 17
      "rnglog\n"                   // 18
      "teleport ap\n"              // 19
      "teleport hit 1f post=2\n"   // 20
      "key return\n"               // 21
      "nav left until msg\n");     // 22
  EXPECT_EQ(step(0).kind, kStepPress);
  // Button names joined by + are combined as bits: cross 0x4000 and up 0x0010 give 0x4010. A
  // trailing +, as in step 1, adds nothing.
  EXPECT_EQ(step(0).buttons, 0x4010);
  EXPECT_EQ(step(0).a, 5);
  EXPECT_EQ(step(0).b, 2);
  EXPECT_EQ(step(1).buttons, 0x4000);
  // A wait for control gets a stable count of 4 unless the script gives one.
  EXPECT_EQ(step(2).stable, 4);
  EXPECT_EQ(step(3).stable, 7);
  EXPECT_EQ(step(4).b, 4);
  EXPECT_EQ(step(4).a, 4);
  EXPECT_EQ(step(4).buttons, 0x0010);
  EXPECT_EQ(step(5).timeout, 600);
  EXPECT_EQ(step(5).x, 1.0f);
  EXPECT_EQ(step(5).z, 3.0f);
  // 6000 is the general default, as step 0 shows, and teleport turns it into 600. A written
  // timeout=6000 therefore reads the same as none, while 601 stands.
  EXPECT_EQ(step(6).timeout, 600);
  EXPECT_EQ(step(7).timeout, 601);
  // The offset is added while parsing: 1 + 0.5 gives x 1.5 and 3 - 2 gives z 1.
  EXPECT_EQ(step(7).x, 1.5f);
  EXPECT_EQ(step(7).z, 1.0f);
  EXPECT_EQ(step(7).c, 0x2000);
  EXPECT_EQ(step(7).buttons, 0x0040);
  EXPECT_EQ(step(7).a, 9);
  EXPECT_EQ(step(7).maxgroup, 3u);
  // The label is resolved to its step index, 8. An `if` without conditions is accepted and leaves
  // the count at 0.
  EXPECT_EQ(step(9).c, 8);
  EXPECT_EQ(step(9).ncond, 0);
  EXPECT_EQ(step(10).ncond, 2);
  EXPECT_EQ(step(11).b, 30);
  // The hold button circle, 0x2000, shares this field with the nomenu flag, 0x10000, which lies
  // above the 16 button bits.
  EXPECT_EQ(step(11).c, 0x12000);
  EXPECT_EQ(step(11).buttons, 0x4000);
  // Options are still recognised after the conditions, so every=7 does not become a second
  // condition. The hold of 3 is the default.
  EXPECT_EQ(step(12).b, 7);
  EXPECT_EQ(step(12).a, 3);
  // The word after the count is ignored here, unlike a stray word after press, which is an error.
  EXPECT_EQ(step(13).kind, kStepHoldCount);
  EXPECT_EQ(step(13).a, 12);
  EXPECT_EQ(step(14).a, 1);
  EXPECT_EQ(step(15).a, 0);
  EXPECT_EQ(step(15).b, 0);
  EXPECT_EQ(step(16).a, 3);
  // inc and zero fill the same fields: a is the counter, 0 when left out, and b is 1 for zero.
  EXPECT_EQ(step(16).b, 1);
  EXPECT_EQ(step(17).a, 5);
  EXPECT_EQ(step(18).a, 1);
  EXPECT_EQ(step(19).hit, -1);
  // The hit number is read as hexadecimal, so 1f is 31; without a number the field holds -1.
  EXPECT_EQ(step(20).hit, 0x1f);
  EXPECT_EQ(step(20).a, 2);
  EXPECT_STREQ(step(21).text, "return");
  EXPECT_EQ(step(22).b, 10);
  EXPECT_EQ(step(22).kind, kStepNav);
  EXPECT_EQ(step(0).timeout, 6000);
  // -1 stands for no else label, because 0 is a valid step index.
  EXPECT_EQ(step(0).else_step, -1);
}

TEST_F(ScriptParse, LargeTimeoutsScaleWithoutWrapping) {
  // The scale is applied while parsing, so it has to be set before parseScript. Steps already
  // parsed hold scaled numbers.
  qzpc_input_script_set_timeout_scale(50);
  parseScript("wait msg timeout=301\nwait msg timeout=0\nwait msg timeout=100000000");
  EXPECT_EQ(step(0).timeout, 150);
  EXPECT_EQ(step(1).timeout, 0);
  EXPECT_EQ(step(2).timeout, 50000000);  // 32 bits gave (1e8 * 50 mod 2^32) / 100
  qzpc_input_script_set_timeout_scale(1000);
  parseScript("wait msg timeout=2000000000");
  // 2000000000 * 1000 / 100 is 20000000000, which does not fit in 32 bits, so the result stops at
  // the largest int.
  EXPECT_EQ(step(0).timeout, INT32_MAX);
}

TEST_F(ScriptParse, TheLastOfTwoLabelsWins) {
  parseScript("label a\nlabel a\ngoto a");
  EXPECT_EQ(step(2).c, 1);
}

TEST_F(ScriptParse, ConditionWords) {
  // Dates become days counted from 4/5: 5/1 is 26 days later and 3/31 is 360. A date outside that
  // range or the calendar still parses, with value -1000. For efweak1_2 the value is 2 * 16 + 1 =
  // 33, and efnull adds 2 instead of 1. hit, nohit and herobad read hexadecimal, flag and have
  // decimal. The arg of tw, tw16 and tw8 is the width in bytes: 4, 2 and 1.
  const struct {
    const char* token;
    int kind, value, arg;
  } cases[] = {
      {"ctr3>=5", 76, 5, 3}, {"or", 37, 0, 0}, {"herohp<30", 38, 30, 0}, {"herobad", 43, 0x1F, 0},
      {"herobad=40", 43, 0x40, 0}, {"fpc3<20", 48, 20, 3}, {"fspc2<9", 49, 9, 2}, {"fhp<50", 44, 50, 0},
      {"bpc2<10", 51, 10, 2}, {"efhp1<99", 68, 99, 1}, {"efsp3<4", 69, 4, 3}, {"bsp4<6", 70, 6, 4},
      {"flv<10", 50, 10, 0}, {"fhero<7", 45, 7, 0}, {"fsp<8", 46, 8, 0}, {"enemy<3", 53, 3, 0},
      {"efdown2", 57, 0, 2}, {"atac2_3", 55, 3, 2}, {"efweak1_2", 54, 33, 1}, {"efnull3_4", 54, 66, 3},
      {"efoe2", 52, 0, 2}, {"bdead3", 71, 0, 3}, {"fdead", 47, 0, 0}, {"enemy", 42, 0, 0},
      {"anydead", 41, 0, 0}, {"msg", 4, 0, 0}, {"msg_open", 4, 0, 0}, {"msg=anything", 4, 0, 0},
      {"day=3", 30, 3, 0}, {"date=4/5", 30, 0, 0}, {"date=5/1", 30, 26, 0}, {"date=3/31", 30, 360, 0},
      {"date=4/4", 30, -1000, 0}, {"date=2/29", 30, -1000, 0}, {"date=13/1", 30, -1000, 0},
      {"hit=1a", 32, 0x1a, 0}, {"field=f12_3", 1, 12, 3}, {"title=8", 24, 8, 0}, {"wheel=2", 59, 2, 0},
      {"skill=5", 62, 5, 0}, {"tweak", 78, 0, 0}, {"nohit=ff", 36, 0xff, 0}, {"floor=4", 34, 4, 0},
      {"event=1", 21, 1, 0}, {"prompt", 28, 0, 0}, {"choice", 6, 0, 0}, {"control", 2, 0, 0},
      {"nocontrol", 3, 0, 0}, {"msg_ready", 22, 0, 0}, {"semblanid=7", 65, 7, 0}, {"msg_closed", 5, 0, 0},
      {"choice_ready", 23, 0, 0}, {"title_cursor=1", 25, 1, 0}, {"title_ready", 27, 0, 0},
      {"nochoice", 7, 0, 0}, {"choice_cursor=2", 8, 2, 0}, {"task=a", 10, 0, 0}, {"notask=a", 11, 0, 0},
      {"menu=townmap", 12, 0, 0}, {"cursor=3", 13, 3, 0}, {"slot=4", 14, 4, 0}, {"battle", 15, 0, 0},
      {"battle=command", 16, 0, 0}, {"battle=target", 29, 0, 0}, {"battle=allout", 35, 0, 0},
      {"ui_ready", 58, 1, 0}, {"wheel_ready", 58, 0, 0}, {"bstate=1", 60, 1, 0}, {"bsub=2", 61, 2, 0},
      {"skillcur=3", 63, 3, 0}, {"itemid=4", 64, 4, 0}, {"turn=1", 66, 1, 0}, {"tacticcur=2", 56, 2, 0},
      {"target=3", 67, 3, 0}, {"tstrong", 77, 0, 0}, {"tcount=2", 72, 2, 0}, {"result=7", 86, 7, 0}, {"skillok", 75, 0, 0},
      {"equipped=9", 74, 9, 0}, {"have=4001", 73, 4001, 1}, {"have=4001:0", 73, 4001, 0},
      {"slrank=3:5", 79, 3, 5}, {"slrank=3:>5", 79, 3, 5}, {"slactive=2", 80, 2, 0}, {"nobattle", 17, 0, 0},
      {"flag=100", 18, 100, 1}, {"flag=100:2", 18, 100, 2}, {"noflag=100", 18, 100, 0},
      {"time=3", 31, 3, 0}, {"access", 33, 0, 0}, {"flip=100", 19, 100, 0}, {"near=100,200,50", 20, 0, 0},
      {"word=0x300000>8:5", 26, 5, 0}, {"tw=a:b:16>4:!-3", 81, -3, 4}, {"tw16=t:0:1", 81, 1, 2},
      {"tw8=t:0x10:7", 81, 7, 1}, {"log=done", 9, 0, 0}, {"!msg", 4, 0, 0},
  };
  for (const auto& c : cases) {
    const QzpcScriptCond got = cond(c.token);
    EXPECT_EQ(got.kind, c.kind) << c.token;
    EXPECT_EQ(got.value, c.value) << c.token;
    EXPECT_EQ(got.arg, c.arg) << c.token;
  }
  // The ! prefix sets a separate mark and leaves the kind as it was, so !msg is still kind 4.
  EXPECT_EQ(cond("!msg").negate, 1);
  EXPECT_EQ(cond("slrank=3:>5").alt, 1);
  // The text part may itself hold a colon: a:b stays whole, 16>4 becomes the chain of two words,
  // and !-3 gives the value -3 with alt set.
  const QzpcScriptCond tw = cond("tw=a:b:16>4:!-3");
  EXPECT_STREQ(tw.text, "a:b");
  EXPECT_EQ(tw.nwords, 2);
  EXPECT_EQ(tw.words[0], 16);
  EXPECT_EQ(tw.words[1], 4);
  EXPECT_EQ(tw.alt, 1);
  const QzpcScriptCond w = cond("word=0x300000>8:!5");
  EXPECT_EQ(w.words[0], 0x300000);
  EXPECT_EQ(w.words[1], 8);
  EXPECT_EQ(w.alt, 1);
  const QzpcScriptCond n = cond("near=100,200.5,-50");
  EXPECT_EQ(n.nx, 100.0f);
  EXPECT_EQ(n.ny, 200.5f);
  EXPECT_EQ(n.nr, -50.0f);
  // The name is wrapped into the longer text that the condition stores, not kept by itself.
  EXPECT_STREQ(cond("proc=town").text, "procedure start <town>");
  EXPECT_STREQ(cond("proc_end=town").text, "end <town>");
}

TEST_F(ScriptParse, ButtonNamesAndNumbers) {
  EXPECT_EQ(buttonBit("start"), 0x0008);
  // 0x0400, 0x0200 and 0x0001 combined.
  EXPECT_EQ(buttonBit("l1+r2+select"), 0x0601);
  EXPECT_EQ(buttonBit(""), 0);
  // An empty part in the middle or an unknown name makes the whole result 0, even though cross and
  // up are valid by themselves.
  EXPECT_EQ(buttonBit("cross++up"), 0);
  EXPECT_EQ(buttonBit("crossx"), 0);
  const char* text = "-12.5,x";
  const char* p = text;
  // parseNum moves the pointer to the first character it did not use, which lets a caller go on at
  // the comma.
  EXPECT_EQ(parseNum(&p), -12.5f);
  EXPECT_EQ(*p, ',');
  p = "0.1";
  EXPECT_EQ(parseNum(&p), 0.1f);  // nearest, whatever the game's float mode
  p = "1e5";
  EXPECT_EQ(parseNum(&p), 1.0f);  // no exponent
  EXPECT_EQ(*p, 'e');
}

TEST_F(ScriptParse, RngLinesAreStoredInOrder) {
  // The store may already hold lines, and parsing appends to it rather than clearing it, so the
  // indexes are checked relative to this count. A bare rng stores an empty line.
  const int before = qzpc_input_script_rng_count();
  parseScript("rng 1 2 3\nrng\n");
  EXPECT_EQ(step(0).a, before);
  EXPECT_STREQ(qzpc_input_script_rng_line(before), "1 2 3");
  EXPECT_STREQ(qzpc_input_script_rng_line(before + 1), "");
}

TEST(InputScriptErrors, The513thRngLineIsRefused) {
  std::string text;
  for (int i = 0; i < 512; ++i) text += "rng 1\n";
  const ChildRun r = load_in_child(text + "rng 2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "qzpc: INPUT_SCRIPT: line 513: more than 512 rng lines\n");
}

// The bound of the condition kinds is the parser's largest kind: every kind the parser's source
// sets ("kind = N" or a word table's "{"word", N}") lies within it, and the largest is the bound;
// "name=" (the largest) parses to it.
TEST_F(ScriptParse, TheConditionKindBoundIsTheParsersLargestKind) {
  // Reads the parser's source at run time, so the source tree must be present where the test runs.
  std::FILE* f = std::fopen(VANTREL_SOURCE_DIR "/src/platform/pad/input_script_parse.cpp", "rb");
  ASSERT_NE(f, nullptr);
  std::string source;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) source.append(buffer, n);
  std::fclose(f);
  int largest = 0, seen = 0;
  // A match fills just one of the two groups, and the loop takes whichever is not empty. The
  // pattern depends on the spacing, so a kind written as kind=5 would not be seen.
  for (const std::vector<std::string>& k : text_find_all(source, R"(kind = ([0-9]+)|\{"[a-z_]+", ([0-9]+)\})")) {
    ++seen;
    largest = std::max(largest, std::stoi(k[1].empty() ? k[2] : k[1]));
  }
  // Guards against a pattern that has stopped matching most of the source, which would make the
  // largest number found meaningless.
  EXPECT_GT(seen, 50) << "the parser's kinds were found";
  EXPECT_EQ(largest, kQzpcCondKindMax);
  QzpcScriptCond c{};
  parseCond("name=8:2", &c, 1);
  EXPECT_EQ(c.kind, kQzpcCondKindMax);
  EXPECT_EQ(c.value, 8);
  EXPECT_EQ(c.arg, 2);
}

}  // namespace
