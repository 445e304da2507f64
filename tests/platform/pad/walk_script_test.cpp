// The walk-script language and runner: the parser's acceptance, stored arguments and exact error
// texts; the runner frame by frame where every foreign read yields 0 (this game), and over a
// synthetic memory laid out as the walker's records through the host's translation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "child.h"
#include "platform/pad/walk_script.h"
#include "walk_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using namespace walk_test;

// Parses `text`; `error` gets the parser's message.
Script parse(const std::string& text, std::string* error = nullptr, int size = 1024) {
  // The buffer starts zeroed so that it reads as an empty string even if the parser writes no
  // message into it. `size` is also the limit handed to the parser, which lets a test check how a
  // message is cut.
  std::vector<char> buffer(size_t(size), '\0');
  // The returned script is owned here and released by `qzwalk_free`; a refused text gives a null
  // `Script`, so callers test it before use.
  Script s(qzwalk_parse(text.c_str(), buffer.data(), size));
  if (error) *error = buffer.data();
  return s;
}

// ---- The language ----

TEST(WalkParse, AcceptsAndRefusesLines) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Many rows sit in pairs on either side of a limit: 32 and 33 for `choose:`, 23 and 24
  // characters for a task name, 439 and 440 or 575 and 576 for a skill number, 768 and 769 for an
  // item.
  const Case cases[] = {
      {"timeout:0", false},
      {"timeout:10x", false},
      {"choose:0", false},
      {"choose:33", false},
      {"choose:32", true},
      {"press:CROSS", false},
      {"press:cross:5x", false},
      {"walk:1,2,0", false},
      {"walk:1", false},
      {"walk:1,2,3,4", false},
      {"walk:unit:5,0", false},
      {"walk:unitx", false},
      {"walk:shadow:3", false},
      {"waitstate16:0x101==1", false},
      {"waitstate16:0x100==0x10000", false},
      {"waitstate:0x100=1", false},
      {"waittask:", false},
      {"waittask:abcdefghijklmnopqrstuvwx", false},  // 24 characters
      {"waittask:abcdefghijklmnopqrstuvw", true},    // 23
      {"waittask:abc:off", true},
      {"waittask:abc:off:circle", false},
      {"waittask:abc:on", false},
      {"skiptask:abc:off:circle", true},
      {"skiptask:abc:jump", false},
      {"waitcontrol:onn", false},
      {"waitmsg:closed", true},
      {"skip:0", false},
      {"push:1,2,0", false},
      {"navdump:", false},
      {"logx", false},
      {"waitchoice ", true},  // trimmed
      {"battle:", false},
      {"battle:off", true},
      {"battle:plan=", false},
      {"battle:plan=skill:440", false},
      {"battle:plan=skill:575", false},
      {"battle:plan=skill:439,skill:576,item:769,item:1023,", true},
      {"battle:plan=item:768", false},
      {"battle:plan=cross,,circle", false},
      {"battle:plan=cross;", false},
      {"battle:plan=cross;skip=x", true},  // "skip=" is not validated
      {"battle:plan=cross;target9=5", false},
      {"battle:plan=cross;guard=7:1,", false},
      {"battlerule:dead=circle", true},
      {"battlerule:hp<0=cross", false},
      {"battlerule:hp<65535=cross", true},
      {"battlerule:weak:8=cross", false},
      {"battlerule:weak:7@1,3=cross", true},
      {"battlerule:dead@9=cross", false},
      {"battlerule:dead=", false},
      {"battleturn:ally:9=cross", false},
      {"battleturn:ally:8=cross", true},
      {"battleturn:cross,skill:1", true},
      {"battleturn:enemy:0=cross", false},
      {"waitbtl:menu:9", false},
      {"waitbtl:menux", false},
      {"waitbtl:dead:65536", false},
      {"autoskip:of", false},
      {"frobnicate", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const Script s = parse(c.text, &error);
    if (c.ok) {
      // A failed ASSERT leaves the whole test, so the rows after it are not tried; a refused row
      // below uses EXPECT and lets the loop go on.
      ASSERT_TRUE(s) << error;
    } else {
      EXPECT_FALSE(s);
      // The message quotes the command after trimming, so a refused row must have no outer blanks
      // and no `#` part for this comparison with its raw text to hold.
      EXPECT_EQ(error, std::string("line 1: bad command '") + c.text + "'");
    }
  }
}

TEST(WalkParse, StoresArgumentsDefaultsAndTimeouts) {
  const Script s = parse(
      "\n# comments and blank lines give no command\n\t \r\n"
      "press:cross:1   # a hold below 3 frames is 3\n"
      "press:circle\n"
      "timeout:50\n"
      "walk:,5\n"
      "walk:unit\n"
      "walk:obj:0x12,7.5\n"
      "waitstate16:0x102!=0xFFFF\n"
      "skiptask:abc:off:circle\n"
      "waitbtl:menu:3\n"
      "waitbtl:menu\n");
  ASSERT_TRUE(s);
  // Ten lines hold text for a command, but the `timeout:` line is not stored, which leaves nine.
  // The indices below skip it: `walk:,5` is c[2].
  ASSERT_EQ(s->count, 9);
  // The script has no `autoskip:` line, so this is the value a script starts with.
  EXPECT_EQ(s->autoskip, 1);
  const QzwalkCommand* c = s->commands;
  EXPECT_STREQ(c[0].text, "press:cross:1");
  EXPECT_EQ(c[0].kind, kQzwalkPress);
  EXPECT_EQ(c[0].button, kQzwalkCross);
  EXPECT_EQ(c[0].x, 3.0f);
  EXPECT_EQ(c[1].x, 3.0f);
  EXPECT_EQ(c[1].timeout, 3000u);
  EXPECT_EQ(c[2].timeout, 50u);  // a timeout line changes only the commands after it
  EXPECT_EQ(c[2].kind, kQzwalkWalk);
  EXPECT_EQ(c[2].mode, 0u);
  // The empty text before the comma is read as 0 and is not an error.
  EXPECT_EQ(c[2].x, 0.0f);
  EXPECT_EQ(c[2].z, 5.0f);
  EXPECT_EQ(c[2].radius, 40.0f);
  EXPECT_EQ(c[3].mode, 1u);
  EXPECT_EQ(c[3].second, 0u);  // the nearest unit above 1119
  // The default radius depends on the form: 150 for a unit, 40 for a plain point.
  EXPECT_EQ(c[3].radius, 150.0f);
  // An object shares the `second` field with unit ids and is told apart by the flag bit, so the id
  // must be read with that bit masked off.
  EXPECT_EQ(c[4].second, 0x12u | kQzwalkTargetObject);
  EXPECT_EQ(c[4].radius, 7.5f);
  EXPECT_EQ(c[5].kind, kQzwalkWaitState);
  // Mode 1 goes with the 16-bit form; `first` is the address, `second` the value compared with,
  // and `negate` is set by `!=`.
  EXPECT_EQ(c[5].mode, 1u);
  EXPECT_EQ(c[5].first, 0x102u);
  EXPECT_EQ(c[5].second, 0xFFFFu);
  EXPECT_EQ(c[5].negate, 1u);
  EXPECT_EQ(c[6].kind, kQzwalkSkipTask);
  EXPECT_EQ(c[6].mode, 0u);
  EXPECT_EQ(c[6].button, kQzwalkCircle);
  // "waitbtl:menu:N" reaches its own form.
  EXPECT_EQ(c[7].kind, kQzwalkWaitBtl);
  EXPECT_EQ(c[7].second, 3u);
  EXPECT_EQ(c[8].kind, kQzwalkWaitBtl);
  EXPECT_EQ(c[8].second, 0u);
  // An empty text is a valid script with no commands, not a null one.
  EXPECT_EQ(parse("")->count, 0);
}

TEST(WalkParse, LineNumbersCountEveryLineAndMessagesQuoteTheUsedPart) {
  std::string error;
  EXPECT_FALSE(parse("# c\n\nwait:1\nfrobnicate  # x\n", &error));
  EXPECT_EQ(error, "line 4: bad command 'frobnicate'");
  // A 600-character line is cut to its first 511.
  const std::string line = "bad" + std::string(597, 'x');
  // The line has 3 + 597 = 600 characters. With the cut at 511 the whole message is 533 characters
  // long and fits the 1024-byte buffer, so only the line limit is seen here.
  EXPECT_FALSE(parse("wait:1\n" + line + "\n", &error));
  EXPECT_EQ(error, "line 2: bad command '" + line.substr(0, 511) + "'");
  // The message is cut at the buffer as snprintf cuts.
  EXPECT_FALSE(parse("frobnicate", &error, 12));
  EXPECT_EQ(error, "line 1: bad");
}

TEST(WalkParse, The1025thCommandLineIsTooMany) {
  std::string lines;
  for (int i = 0; i < 1024; ++i) lines += "wait:1\n";
  std::string error;
  const Script full = parse(lines, &error);
  ASSERT_TRUE(full) << error;
  // The limit is tested from both sides: exactly 1024 commands still parse, and one further line
  // is refused with a message that carries no line number.
  EXPECT_EQ(full->count, 1024);
  EXPECT_FALSE(parse(lines + "wait:1\n", &error));
  EXPECT_EQ(error, "too many commands");
  EXPECT_FALSE(parse(lines + "timeout:5\n", &error));  // a timeout line counts too
  EXPECT_EQ(error, "too many commands");
}

TEST(WalkParse, TheBattleSubLanguageFillsItsRecords) {
  QzwalkBattleDriver d;
  ASSERT_TRUE(qzwalk::battle_parse("plan=cross,skill:0x10;first2=circle;target2=0x10;guard=7:1,3;delay=5;semblan=modal",
                                   &d));
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.plan_count, 2);
  // A button step is a mask with the button's bit set, while a skill or item step is its number
  // with a flag bit added; both kinds share one array.
  EXPECT_EQ(d.plan[0], 1u << kQzwalkCross);
  EXPECT_EQ(d.plan[1], 0x10u | kQzwalkStepSkill);
  EXPECT_EQ(d.first_count, 2);  // no "first=": a copy of the plan
  EXPECT_EQ(d.first_plan[1], d.plan[1]);
  // Characters are numbered from 1 in the text and from 0 in the arrays, so `first2` and `target2`
  // fill index 1.
  EXPECT_EQ(d.character_first_counts[1], 1);
  EXPECT_EQ(d.targets[1], 0x10u);
  EXPECT_EQ(d.guard_id, 7u);
  // Characters 1 and 3 become bits 0 and 2: 0x1 + 0x4 = 0x5.
  EXPECT_EQ(d.guard_characters, 0x5u);
  EXPECT_EQ(d.delay, 5u);
  EXPECT_EQ(d.semblan_modal, 1);
  // The same record is parsed into again on purpose: the delay of 5 from the first text must not
  // survive, and 20 comes back as the default.
  ASSERT_TRUE(qzwalk::battle_parse("off", &d));
  EXPECT_EQ(d.active, 0);
  EXPECT_EQ(d.delay, 20u);

  QzwalkBattleRule r;
  ASSERT_TRUE(qzwalk_battle_rule_parse("charge:0x20@2,8=item:800,cross", &r));
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(r.value, 0x20u);
  // Characters 2 and 8 become bits 1 and 7: 0x02 + 0x80 = 0x82.
  EXPECT_EQ(r.characters, 0x82u);
  EXPECT_THAT(std::vector<uint32_t>(r.steps, r.steps + r.step_count),
              ElementsAre(800u | kQzwalkStepItem, 1u << kQzwalkCross));
  ASSERT_TRUE(qzwalk_battle_turn_parse("enemy:300=square", &r));
  EXPECT_EQ(r.kind, 8);
  EXPECT_EQ(r.value, 300u);
  ASSERT_TRUE(qzwalk_battle_turn_parse("circle", &r));
  // A turn text without an `ally:` or `enemy:` part has kind 0 and consists of steps only.
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.step_count, 1);
  std::string plan;
  // Each "up," takes three characters, so the first 96 hold 32 steps and the full 99 hold 33.
  for (int i = 0; i < 33; ++i) plan += "up,";
  int count = -1;
  uint32_t steps[32];
  EXPECT_TRUE(qzwalk::battle_plan(plan.c_str(), 32 * 3, steps, &count));  // 32 steps and a closing comma
  EXPECT_EQ(count, 32);
  // The length argument, not the end of the string, bounds the parse. At full length the 33rd step
  // has no place in the 32-entry array and the plan is refused.
  EXPECT_FALSE(qzwalk::battle_plan(plan.c_str(), int(plan.size()), steps, &count));
}

// ---- The runner ----

TEST(WalkRunner, EightCommandsFinishPerCallAndTheNinthStartsOnTheNext) {
  ThisSystem m;
  const QzwalkHost h = m.host();
  const Script s = parse("wait:0\nwait:0\nwait:0\nwait:0\nwait:0\nwait:0\nwait:0\nwait:0\nwait:5\n");
  EXPECT_EQ(qzwalk_frame(s.get(), &h, 100), 0u);
  // `index` counts from 0, so 8 means the ninth command is next; the log line below counts from 1
  // and calls the last finished one 8. The ninth is not logged until it starts.
  EXPECT_EQ(s->index, 8);
  EXPECT_EQ(m.lines.size(), 8u);
  EXPECT_EQ(m.lines.back(), "walk script 8/9: wait:0 (frame 100)");
  EXPECT_EQ(qzwalk_frame(s.get(), &h, 101), 0u);
  EXPECT_EQ(m.lines.back(), "walk script 9/9: wait:5 (frame 101)");
  // `wait:5` started at frame 101, so frames 102 to 105 are elapsed 1 to 4 and the script is still
  // running; frame 106 is elapsed 5 and ends it.
  for (uint32_t f = 102; f < 106; ++f) qzwalk_frame(s.get(), &h, f);
  EXPECT_EQ(qzwalk_status(s.get()), 0);
  qzwalk_frame(s.get(), &h, 106);
  EXPECT_EQ(qzwalk_status(s.get()), 1);
  EXPECT_EQ(m.lines.back(), "walk script done");
  EXPECT_EQ(qzwalk_frame(s.get(), &h, 107), 0u);  // finished: nothing more
}

// Runs a script from frame 1000 until it ends or `frames` have passed; the elapsed counts at
// which it pressed, with the mask of the first, and the frame at which the status changed.
struct Trace {
  std::vector<uint32_t> pressed;
  uint32_t mask = 0;
  int status = 0;
  // Updated on each frame run, so if the status stays 0 this is simply the last frame tried,
  // `frames` - 1.
  uint32_t end = 0;
  std::string last;
};
Trace run(const std::string& text, uint32_t frames) {
  ThisSystem m;
  const QzwalkHost h = m.host();
  const Script s = parse(text);
  // ASSERT cannot be used in a function that returns a value, so the null script is reported here
  // and the empty trace returned below before anything dereferences it.
  EXPECT_TRUE(s) << text;
  Trace t;
  if (!s) return t;
  for (uint32_t e = 0; e < frames && t.status == 0; ++e) {
    const uint32_t b = qzwalk_frame(s.get(), &h, 1000 + e);
    if (b) {
      if (t.pressed.empty()) t.mask = b;
      // One mask is kept per run, so a script that presses different buttons on different frames
      // fails here.
      EXPECT_EQ(b, t.mask) << text << " at " << e;
      t.pressed.push_back(e);
    }
    t.status = qzwalk_status(s.get());
    t.end = e;
  }
  t.last = m.lines.empty() ? "" : m.lines.back();
  return t;
}

TEST(WalkRunner, CommandsFrameByFrameWhereForeignReadsYieldZero) {
  const uint32_t cross = 1u << kQzwalkCross;
  // The mashing pattern presses on the first 3 of every 24 frames. The next group would begin at
  // elapsed 48, after all the mashing cases below have ended.
  const std::vector<uint32_t> mash = {0, 1, 2, 24, 25, 26};
  struct Case {
    const char* script;
    std::vector<uint32_t> pressed;
    uint32_t mask;
    int status;
    uint32_t end;  // the frame (elapsed) at which the status changed
    const char* reason;
  };
  // A timeout of 40 still allows elapsed 40 and fails on 41. `press:cross:5` holds for elapsed 0
  // to 4, then presses nothing until it finishes at 8. In the last row `exit` ends the script
  // within the first call, so `wait:5` does not delay it.
  const Case cases[] = {
      {"press:cross:5", {0, 1, 2, 3, 4}, cross, 1, 8, nullptr},
      {"skip:30", mash, cross, 1, 30, nullptr},
      {"timeout:40\nwaitstate:0x100000==5", {}, 0, -1, 41, "timeout"},
      {"waitcontrol:off", {}, 0, 1, 0, nullptr},
      {"waitmsg:closed", {}, 0, 1, 0, nullptr},
      {"timeout:40\nwaitcontrol:on", {}, 0, -1, 41, "timeout"},
      {"timeout:40\nwaitmsg:open", {}, 0, -1, 41, "timeout"},
      {"timeout:40\nwaitfield:1:2", {}, 0, -1, 41, "timeout"},
      {"timeout:40\nwaitchoice", {}, 0, -1, 41, "timeout"},
      {"timeout:40\nskipmsg", mash, cross, -1, 41, "timeout"},
      {"timeout:40\nskipfield:1:2", mash, cross, -1, 41, "timeout"},
      {"timeout:40\nchoose:2", mash, cross, -1, 41, "timeout"},
      {"timeout:40\nface:90", {}, 0, -1, 41, "the player is not under control"},
      {"push:10,20,30", {}, 0, 1, 30, nullptr},
      {"timeout:40\nskipevtmsg:1:2", {}, 0, -1, 41, "timeout"},
      {"timeout:40\nwaittask:rotate pc", {}, 0, -1, 41, "timeout"},
      {"waittask:rotate pc:off", {}, 0, 1, 0, nullptr},
      {"timeout:40\nskiptask:battle:square", mash, 1u << 7, -1, 41, "timeout"},
      {"autoskip:off\nbattleskip:on\nplan:on\nexit\nwait:5", {}, 0, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Sixty frames are enough for the slowest row, which ends at 41.
    const Trace t = run(c.script, 60);
    EXPECT_EQ(t.pressed, c.pressed);
    if (!c.pressed.empty()) {
      EXPECT_EQ(t.mask, c.mask);
    }
    EXPECT_EQ(t.status, c.status);
    EXPECT_EQ(t.end, c.end);
    if (c.reason) {
      // The leading quote closes the quoted command in the failure line, so the reason must follow
      // the command directly.
      EXPECT_THAT(t.last, HasSubstr(std::string("': ") + c.reason + "; player NOT under control"));
    }
  }
}

TEST(WalkRunner, TheFailureLineNamesTheCommandAndThePlayer) {
  // `waitstate` is on the third line but is command 2, since the timeout line is not stored. It
  // starts in the same call that finishes `wait:0` and fails at elapsed 4, well within 10 frames.
  const Trace t = run("wait:0\ntimeout:3\nwaitstate:0x100000==5", 10);
  EXPECT_EQ(t.last,
            "WALK SCRIPT FAILED at command 2 'waitstate:0x100000==5': timeout; player NOT under control x=0.0 z=0.0 "
            "facing=(0.00,0.00) aim=(0,0) planned=-1 shut=0");
}

TEST(WalkRunner, TickStepsByTheGameFrameCounter) {
  Memory m;
  // The host keeps a pointer to `m`, so words set later are seen by its reads. The choice of
  // address translation, however, is made when `host()` is called.
  const QzwalkHost h = m.host();
  const Script s = parse("skip:1000");
  const uint32_t cross = 1u << kQzwalkCross;
  const auto tick = [&](uint32_t counter) {
    m.set(kwln::kFrameCounter, counter);
    return qzwalk_tick(s.get(), &h);
  };
  EXPECT_EQ(tick(100), cross);  // the command starts at 100: elapsed 0
  EXPECT_EQ(tick(100), cross);  // a still counter repeats the last mask
  // Counters 0 and 0xFFFFFFFF also repeat the last mask and leave the script's frame alone: the
  // command's start stays at 100, which is why 110 below is elapsed 10.
  EXPECT_EQ(tick(0), cross);
  EXPECT_EQ(tick(0xFFFFFFFF), cross);
  EXPECT_EQ(tick(110), 0u);     // a jump of 10 runs frame 110 only (elapsed 1 and 2 would press)
  EXPECT_EQ(tick(124), cross);  // elapsed 24
  EXPECT_EQ(tick(127), cross);  // 125 and 126 press, 127 does not: their OR
  // `last_buttons` keeps the mask of the last frame run, not the OR that was returned, so the
  // repeated counter on the next line gives 0.
  EXPECT_EQ(s->last_buttons, 0u);
  EXPECT_EQ(tick(127), 0u);
  EXPECT_EQ(tick(120), 0u);  // a counter behind the last frame: one frame, elapsed 20
  EXPECT_EQ(s->last_game_frame, 120u);
}

TEST(WalkRunner, ReadsTasksTheHeroAndSteersOverTheHostsMemory) {
  Field m;
  const QzwalkHost h = m.host();
  // `task()` links at the head, so "fldTask" comes first in the running list and the search has to
  // follow `next` to get here.
  EXPECT_EQ(qzwalk::task_node(&h, "evtEvent"), Field::kEvent);
  EXPECT_EQ(qzwalk::task_node(&h, "rotate pc"), Field::kHero);
  // The name must match as a whole; a prefix of "evtEvent" finds nothing.
  EXPECT_EQ(qzwalk::task_node(&h, "evt"), 0u);
  float x = 0, z = 0, fx = 0, fz = 0;
  ASSERT_EQ(qzwalk_player(&h, &x, &z, &fx, &fz), 1);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(z, -20.0f);
  EXPECT_EQ(fx, 1.0f);  // normalised
  EXPECT_EQ(fz, 0.0f);
  EXPECT_EQ(qzwalk_player_matrix(&h), Field::kMatrix);
  // Eight directions from the camera's vectors.
  EXPECT_EQ(qzwalk::steer(&h, 0, 1), 1u);   // forward: up
  EXPECT_EQ(qzwalk::steer(&h, 0, -1), 2u);  // down
  // The stored side vector points along -x, so +x is its opposite and comes out as right.
  EXPECT_EQ(qzwalk::steer(&h, 1, 0), 8u);   // right
  EXPECT_EQ(qzwalk::steer(&h, -1, 0), 4u);  // left
  EXPECT_EQ(qzwalk::steer(&h, 1, 1), 9u);   // up and right inside the diagonal band
  // This direction lies about 17 degrees off the right, too little for the diagonal, so only one
  // button is pressed.
  EXPECT_EQ(qzwalk::steer(&h, 1, 0.3f), 8u);
  EXPECT_EQ(qzwalk::steer(&h, 0, 0), 0u);

  // The hero faces +x: "face:90" is done at once, "face:0" steers up; "push:" steers toward
  // its point from the hero.
  const Script s = parse("face:90\nface:0\n");
  EXPECT_EQ(qzwalk_frame(s.get(), &h, 5), 1u);
  // `face:90` finished and `face:0` began in the same call, so index 1 is the command still
  // running and the up press belongs to it.
  EXPECT_EQ(s->index, 1);
  const Script p = parse("push:110,-20,3\n");
  // The hero stands at (10, -20), so the point (110, -20) lies straight along +x.
  EXPECT_EQ(qzwalk_frame(p.get(), &h, 5), 8u);
  // "waitcontrol:on" is done once the hero task has its work; a matrix out of range is no hero.
  const Script w = parse("waitcontrol:on\n");
  qzwalk_frame(w.get(), &h, 1);
  EXPECT_EQ(qzwalk_status(w.get()), 1);
  m.set(Field::kWork + offsetof(VPadRotateWork, model), 0x4000000);
  EXPECT_EQ(qzwalk_player(&h, &x, &z, &fx, &fz), 0);
  EXPECT_EQ(qzwalk_player_matrix(&h), 0u);
}

TEST(WalkRunner, ForeignReadsGoThroughTheGamesDiagnosticOncePerAddress) {
  // In a child: the diagnostic notes each address once per process.
  const ChildRun r = child_with_stderr([] {
    Memory m;
    // This must be set before `host()`, which then leaves `foreign` unset so that reads take the
    // game's own translation.
    m.game_diagnostic = true;
    const QzwalkHost h = m.host();
    // The two calls read different addresses, the camera word among them, and three rounds give
    // each address the chance to be reported more than once.
    for (int i = 0; i < 3; ++i) qzwalk::steer(&h, 0, 1), qzwalk::message_state(&h);
  });
  ASSERT_EQ(r.status, 0);
  const std::string& err = r.err;
  for (const char* a : {"0x00764b70", "0x00764604"}) {
    const std::string line = std::string("jq: Brightfold address ") + a + " at src/platform/pad/walk_script.cpp:";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    // The first and last occurrence being the same means the line appears exactly once; the check
    // above rules out that both searches found nothing.
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
  }
}

}  // namespace
