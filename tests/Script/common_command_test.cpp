// The common script commands, bound through the binding tables to their command-table entries,
// with the event flags, the engine random generator and the kernel's tasks behind them.
#include <gtest/gtest.h>

#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Script/scrCommonCommand.h"
#include "script_fixture.h"

using namespace script_test;

namespace {

// The frame (1 = the first) in which the script reached its probe, or 0.
int frame_of_probe(ScrProcessRecord* r, int frames = 10) {
  // One call of scrForceTraceCode counts as one frame, so f is the number of the frame that is
  // running.
  for (int f = 1; f <= frames; ++f) {
    const size_t before = probes().size();
    const int32_t result = scrForceTraceCode(r);
    // The probe is checked before the end of the script, because a script can reach its probe and
    // finish within the same frame. Result 2 means that the script has ended.
    if (probes().size() > before) return f;
    if (result == 2) return 0;
  }
  return 0;
}

TEST_F(ScriptTest, TheCommandTableEntriesAreBoundToTheCommonCommands) {
  // The casts reduce the functions to plain addresses, which can then be compared with what the
  // table yields.
  const std::pair<int, const void*> bound[] = {
      {kResourceLoaded, reinterpret_cast<const void*>(&scrCommand_RESOURCE_LOADED)},
      {kRand, reinterpret_cast<const void*>(&scrCommand_RAND)},
      {kSwitch, reinterpret_cast<const void*>(&scrCommand_SWITCH)},
      {kScrGetTimer, reinterpret_cast<const void*>(&scrCommand_SCR_GET_TIMER)},
      {kSqrt, reinterpret_cast<const void*>(&scrCommand_SQRT)}};
  // Table entries are 8 bytes apart, so the command id times 8 gives the entry, which is
  // translated from guest to host before the comparison.
  for (auto [id, fn] : bound)
    EXPECT_EQ(qz_fn_g2h(kCommonFns + 8u * static_cast<uint32_t>(id)), fn) << id;
}

TEST_F(ScriptTest, WaitPausesForItsFramesAndSyncForOne) {
  struct Case {
    int16_t frames;
    int reached;  // frame of the instruction after the command
  } cases[] = {{3, 4}, {1, 2}, {0, 1}, {-2, 1}};
  // A wait of n frames resumes in frame n + 1, so 3 gives 4. Zero and negative counts do not pause
  // at all, and the probe falls in frame 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // The probe list is shared by all scripts of the test, so it is emptied before each case;
    // otherwise probes()[0] would belong to the first one.
    probes().clear();
    ScriptBuilder s;
    s.proc("w").push_short(c.frames).comm(kWait).push_short(1).comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    EXPECT_EQ(frame_of_probe(r), c.reached);
    // The value pushed for the probe is the one entry left on the stack.
    EXPECT_EQ(probes()[0].depth, 1);  // the frame count was popped
    scrReleaseScript(r);
  }
  probes().clear();
  ScriptBuilder s;
  s.proc("s").comm(kSync).push_short(1).comm(kProbe).end();
  ScrProcessRecord* r = start(s);
  // Sync takes no argument and behaves like a wait of 1.
  EXPECT_EQ(frame_of_probe(r), 2);
  scrReleaseScript(r);
}

TEST_F(ScriptTest, RandDrawsOnceAndGivesAValueFromZeroToN) {
  // These are the values the random generator hands out, one per draw and in this order.
  calls().draws = {17, 17, 0xFFFFFFF0u, 12345};
  ScriptBuilder s;
  s.proc("r");
  // The command leaves its result in the return register, so PushREG has to move it to the stack
  // before the probe can see it.
  for (int16_t n : {5, 0, 9, -1}) s.push_short(n).comm(kRand).op(bf::PushREG).comm(kProbe);
  s.end();
  ScrProcessRecord* r = start(s);
  run(r);
  ASSERT_EQ(probes().size(), 4u);
  // The draw is reduced modulo n + 1, which makes n itself a possible result: 17 % 6 is 5.
  EXPECT_EQ(probes()[0].value, 17 % 6);
  EXPECT_EQ(probes()[1].value, 0);
  // The unsigned remainder of 4294967280 by 10 is 0; taken as signed, the draw would be -16 and
  // give -6.
  EXPECT_EQ(probes()[2].value, static_cast<int32_t>(0xFFFFFFF0u % 10u));  // unsigned
  // Here n + 1 is 0, so the remainder has to be skipped to avoid a division by zero.
  EXPECT_EQ(probes()[3].value, 12345);  // n = -1: the whole draw
  // The call with n = 0 uses up a draw although its result can only be 0, so later draws keep
  // their place in the sequence.
  EXPECT_EQ(calls().drawn, 4u);
  scrReleaseScript(r);
}

// Parameter 0 is the selector, and selector s takes the label in parameter s + 1; a label of -1
// means no jump.
TEST_F(ScriptTest, SwitchJumpsToTheChosenLabel) {
  struct Case {
    const char* name;
    std::vector<int16_t> params;  // parameter 0 first
    int32_t seen;                 // the label reached, or 100 for the next instruction
    // Whether the message about an excessive selector must appear on stderr.
    bool report;
  } cases[] = {
      {"selector 1 takes parameter 2", {1, 4, 9, -1, -1, -1, -1, -1}, 9, false},
      {"selector 0", {0, 4, 9, -1, -1, -1, -1, -1}, 4, false},
      {"selector 6", {6, 0, 0, 0, 0, 0, 0, 3}, 3, false},
      {"selector -1", {-1, 4, 9, -1, -1, -1, -1, -1}, 100, false},
      {"chosen label -1", {1, 4, -1, -1, -1, -1, -1, -1}, 100, false},
      {"selector 7 is bounded", {7, 1, 1, 1, 1, 1, 1, 1}, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probes().clear();
    ScriptBuilder s;
    s.proc("sw");
    // The parameters are pushed last to first, so that parameter 0 ends on top. The test happens
    // before the decrement, so the unsigned index runs from 7 to 0 without wrapping.
    for (size_t i = c.params.size(); i-- > 0;) s.push_short(c.params[i]);
    // 100 lies outside the label numbers 0 to 9, so it can only come from falling through to the
    // next instruction.
    s.comm(kSwitch).push_short(100).comm(kProbe).end();
    // Each label probes its own number and then ends, so the value seen identifies the target and
    // execution cannot run on into the next label.
    for (int16_t l = 0; l < 10; ++l) s.label("L" + std::to_string(l)).push_short(l).comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    testing::internal::CaptureStderr();
    run(r);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].value, c.seen);
    EXPECT_EQ(probes()[0].depth, 1);  // all eight parameters were popped
    // The check works both ways: the message must appear for selector 7 and must be absent in the
    // other cases, including selector -1.
    EXPECT_EQ(err.find("SWITCH selector above 6 ignored") != std::string::npos, c.report) << err;
    scrReleaseScript(r);
  }
}

TEST_F(ScriptTest, PutAndPutStrWriteToTheGameConsole) {
  ScriptBuilder s;
  s.proc("p").push_short(-12).comm(kPut).push_str("hello").comm(kPutStr).end();
  ScrProcessRecord* r = start(s);
  testing::internal::CaptureStdout();
  run(r);
  // The comparison is exact, so the prefixes, the sign and one line break per command are all part
  // of the expected output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PUT -> -12\nPUTSTR -> hello\n");
  scrReleaseScript(r);
}

TEST_F(ScriptTest, ButtonCommandsMaskPadZero) {
  HPadRecord* pads = qz_guest_ptr<HPadRecord>(kwln::kPads);
  pads[0].pressed = kPadCross | kPadCircle;
  pads[0].held = kPadCross | kPadCircle | kPadUp;
  // Start is pressed on the second pad alone. It is also in the mask below, so it would show up in
  // the result if the command read more than pad 0.
  pads[1].pressed = kPadStart;
  ScriptBuilder s;
  // The masks are pushed as ints because 0xFFFF does not fit in a signed 16-bit value.
  s.proc("b")
      .push_int(kPadCross | kPadStart).comm(kTriggered).op(bf::PushREG).comm(kProbe)
      .push_int(0xFFFF).comm(kHeld).op(bf::PushREG).comm(kProbe)
      .end();
  ScrProcessRecord* r = start(s);
  run(r);
  ASSERT_EQ(probes().size(), 2u);
  // Circle is pressed but not in the mask, and Start is in the mask but not pressed on pad 0,
  // which leaves Cross.
  EXPECT_EQ(probes()[0].value, kPadCross);
  EXPECT_EQ(probes()[1].value, kPadCross | kPadCircle | kPadUp);
  scrReleaseScript(r);
}

TEST_F(ScriptTest, NoopsPopTheirArgumentsAndDoNothingElse) {
  ScriptBuilder s;
  // kNoop3 removes 1, 2 and 3 and kNoop removes nothing, so the probe finds the 9 that was pushed
  // first.
  s.proc("n").push_short(9).push_short(1).push_short(2).push_short(3).comm(kNoop3).comm(kNoop).comm(kProbe).end();
  ScrProcessRecord* r = start(s);
  r->types[kScrReturnRegister] = 0;
  // A known value in the return register shows that neither command writes a result.
  r->values[kScrReturnRegister] = 55;
  run(r);
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].value, 9);
  EXPECT_EQ(probes()[0].depth, 1);
  EXPECT_EQ(r->values[kScrReturnRegister], 55);
  scrReleaseScript(r);
}

TEST_F(ScriptTest, SqrtGivesTheConsoleSquareRoot) {
  ScriptBuilder s;
  s.proc("q").push_float(2.0f).comm(kSqrt).op(bf::PushREG).comm(kProbe).push_short(16).comm(kSqrt).op(bf::PushREG)
      .comm(kProbe).end();
  ScrProcessRecord* r = start(s);
  run(r);
  ASSERT_EQ(probes().size(), 2u);
  EXPECT_EQ(probes()[0].type, kScrTypeFloat);
  // The probe hands over the raw bits of the float, so the result is compared as a bit pattern and
  // an error in the last place would fail.
  EXPECT_EQ(static_cast<uint32_t>(probes()[0].value), 0x3FB504F3u);  // sqrt 2 rounded to nearest
  // The short 16 gives 4.0, whose bits are 0x40800000.
  EXPECT_EQ(static_cast<uint32_t>(probes()[1].value), 0x40800000u);  // an integer argument converts
  scrReleaseScript(r);
}

TEST_F(ScriptTest, ResourceCommandsReadSetAndClearEventFlags) {
  // Flag 12 starts set and flag 13 clear, so the two queries must give different answers.
  calls().flags[12] = true;
  ScriptBuilder s;
  s.proc("f")
      .push_short(12).comm(kResourceLoaded).op(bf::PushREG).comm(kProbe)
      .push_short(13).comm(kResourceLoaded).op(bf::PushREG).comm(kProbe)
      .push_short(13).comm(kLoadResource)
      .push_short(12).comm(kUnloadResource)
      .push_int(5632).comm(kLoadResource)  // above the last flag: asserted, still passed on
      .end();
  ScrProcessRecord* r = start(s);
  run(r);
  // Both queries run before the flags are changed, so 13 still reads 0. Setting and clearing are
  // checked through the log.
  ASSERT_EQ(probes().size(), 2u);
  EXPECT_EQ(probes()[0].value, 1);
  EXPECT_EQ(probes()[1].value, 0);
  EXPECT_EQ(calls().log,
            (std::vector<std::string>{"isFlag 12", "isFlag 13", "flagOn 13", "flagClear 12", "flagOn 5632"}));
  scrReleaseScript(r);
}

TEST_F(ScriptTest, ScrRunStartsASiblingProcedureAsATask) {
  ScriptBuilder s;
  // The top argument is the procedure index and the one below it is added to the parent's
  // priority: 200 + 5 gives the 205 checked below. Procedure 1 is "side".
  s.proc("main").push_short(5).push_short(1).comm(kRunScript).op(bf::PushREG).pop_global_int(0)
      .push_short(0).push_short(2).comm(kRunScript)  // beyond the procedures: nothing
      .op(bf::PushREG).pop_global_int(1)
      .comm(kSync).end();
  s.proc("side").push_short(77).comm(kProbe).end();
  void* image = place(s.build());
  // The script is started as a task here because the command needs a parent task; compare the next
  // test, where there is none.
  KwlnTask* parent = scrCreateTaskFromHeader(200, image, placed_bytes(), 0);
  kwlnTaskMain();
  const GuestAddress child = static_cast<GuestAddress>(*global_int(0));
  ASSERT_NE(child, 0u);
  // Index 2 is past the two procedures, so the second call leaves the register alone and global 1
  // receives the first child's address again.
  EXPECT_EQ(*global_int(1), *global_int(0));  // the register was left as it was
  auto* t = qz_guest_ptr<KwlnTask>(child);
  EXPECT_EQ(kwlnTaskExists(t), 1);
  EXPECT_STREQ(t->name, "side");
  EXPECT_EQ(t->priority, 205u);
  auto* cr = static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(t));
  auto* pr = static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(parent));
  // The child runs on the parent's image and code and has no copy of its own, so it depends on
  // that image staying in place.
  EXPECT_EQ(cr->image, pr->image);
  EXPECT_EQ(cr->code, pr->code);
  EXPECT_EQ(cr->ownedCopy, 0u);
  // The child may need another pass before it runs, so up to two are allowed, stopping once it has
  // probed.
  for (int i = 0; i < 2 && probes().empty(); ++i) kwlnTaskMain();
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].record, cr);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  // After a few more passes both scripts have ended, and the list of running scripts must be empty
  // again.
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

TEST_F(ScriptTest, ScrRunWithoutATaskWarnsAndLeavesTheRegister) {
  ScriptBuilder s;
  s.proc("owned").push_short(0).push_short(1).comm(kRunScript).end();
  s.proc("side").end();
  // start gives a script record that no task drives, which is the situation the command warns
  // about.
  ScrProcessRecord* r = start(s);
  r->types[kScrReturnRegister] = 0;
  r->values[kScrReturnRegister] = 31;
  testing::internal::CaptureStdout();
  run(r);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "warning scrCommonCommand 459  \xA2\xA8\xB7\xD9\xB9\xF0:SCR_RUN()\xA4\xB3\xA4\xCE\xA5\xB3\xA5\xDE\xA5\xF3"
            "\xA5\xC9\xA4\xCF\xA5\xD7\xA5\xED\xA5\xBB\xA5\xB9\xB7\xBF\xA5\xB9\xA5\xAF\xA5\xEA\xA5\xD7\xA5\xC8\xA4\xC7"
            "\xA4\xCE\xA4\xDF\xCD\xAD\xB8\xFA\xA4\xC7\xA4\xB9\xA1\xA3\n");
  // The refused command leaves the register as it was, and the count of 1 below shows that no
  // second script was started.
  EXPECT_EQ(r->values[kScrReturnRegister], 31);
  EXPECT_EQ(qz_guest_read32(kScrListCount), 1u);
  scrReleaseScript(r);
}

// Returning 0 lets the task go on, so the victim stays alive until something kills it.
GuestAddress idle_update(KwlnTask*) { return 0; }

TEST_F(ScriptTest, KillExistsAndTimerActOnOtherTasks) {
  KwlnTask* victim = kwlnTaskInit("victim", 10, idle_update, nullptr, nullptr);
  // Two passes bring the victim's timer to 2, the value the script reads below.
  kwlnTaskMain();
  kwlnTaskMain();
  *global_int(0) = static_cast<int32_t>(qz_h2g(victim));
  ScriptBuilder s;
  s.proc("k")
      .op(bf::PushIX, 0).comm(kScrExists).op(bf::PushREG).comm(kProbe)
      .op(bf::PushIX, 0).comm(kScrGetTimer).op(bf::PushREG).comm(kProbe)
      .op(bf::PushIX, 0).comm(kScrKill)
      .op(bf::PushIX, 0).comm(kScrKillSync)
      .push_short(1).comm(kProbe)
      // The task has ended: kill does nothing, the sync finishes at once, the queries give 0.
      .op(bf::PushIX, 0).comm(kScrKill)
      .op(bf::PushIX, 0).comm(kScrKillSync)
      .op(bf::PushIX, 0).comm(kScrExists).op(bf::PushREG).comm(kProbe)
      .op(bf::PushIX, 0).comm(kScrGetTimer).op(bf::PushREG).comm(kProbe)
      .end();
  ScrProcessRecord* r = start(s);
  // Kill merely puts the victim into the ending state. The sync then holds the script until the
  // task is really gone, so the first call returns 1 after two probes.
  EXPECT_EQ(scrForceTraceCode(r), 1);  // waits in the sync
  ASSERT_EQ(probes().size(), 2u);
  EXPECT_EQ(probes()[0].value, 1);
  EXPECT_EQ(probes()[1].value, 2);
  EXPECT_EQ(kwlnTaskGetState(victim), kKwlnTaskEnding);
  int frames = 1;
  // The task pass comes first so that the victim can finish ending before the script checks again.
  // The limit of 10 frames keeps a stuck sync from hanging the test.
  while (probes().size() == 2 && frames < 10) {
    kwlnTaskMain();
    scrForceTraceCode(r);
    ++frames;
  }
  EXPECT_EQ(kwlnTaskExists(victim), 0);
  // The third probe is the marker after the sync; the last two are the queries on the task that
  // has ended.
  ASSERT_EQ(probes().size(), 5u);
  EXPECT_EQ(probes()[3].value, 0);
  EXPECT_EQ(probes()[4].value, 0);
  // An empty stack shows that every command took its argument, also on the paths where the task
  // was already gone.
  EXPECT_EQ(r->depth, 0);
  scrReleaseScript(r);
}

}  // namespace
