// The script interpreter: each opcode family over assembled scripts, the command protocol and
// the refusal of every script fault that would read or write outside the code or the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "Kernel/h_dbprt.h"
#include "script_fixture.h"
#include "fresh_process.h"

using namespace script_test;

namespace {

// A body runs after a Proc marker in a script with two integer locals and one float local, so a
// case may use integer locals 0 and 1 and float local 0. The value is the entry's raw 32 bits: a
// float is expected by its bit pattern, which makes the comparison exact.
struct PushCase {
  const char* name;
  std::function<void(ScriptBuilder&)> body;  // leaves one entry on top for the probe
  uint8_t type;
  int32_t value;
};

// Each case assembles a script around one body, ends it with the probe command and checks what the
// probe recorded. The probe takes the entry it records, which is why the depth is 1 inside it and
// 0 once the script has ended.
TEST_F(ScriptTest, PushesAndPopsGiveTheirTypesAndValues) {
  *global_int(3) = 77;
  *global_float(4) = bits(2.5f);
  // The arguments are the command's id, the number of stack entries it takes and its body. A body
  // returns 1 when it has finished and 0 to be called again in a later frame. This one leaves a
  // float in the return register, so PushREG must push type 1.
  command(101, 0, [] {
    scrSetFloatReturnVal(0.25f);
    return 1;
  });
  // The PushI case runs 100000 + 1 on purpose. If the interpreter failed to step over the
  // immediate word, it would take 100000 for an instruction and never reach 100001. In the pop
  // cases the type comes from the destination: 3 stored in a float global is read back as the bits
  // of 3.0, and -2.9 stored in an integer global loses its fraction and gives -2.
  const PushCase cases[] = {
      {"PushS -5", [](ScriptBuilder& s) { s.push_short(-5); }, 0, -5},
      {"PushI skips its immediate", [](ScriptBuilder& s) { s.push_int(100000).push_short(1).op(bf::Add); }, 0, 100001},
      {"PushF", [](ScriptBuilder& s) { s.push_float(1.5f); }, 1, bits(1.5f)},
      {"PushIX", [](ScriptBuilder& s) { s.op(bf::PushIX, 3); }, 0, 77},
      {"PushIF", [](ScriptBuilder& s) { s.op(bf::PushIF, 4); }, 1, bits(2.5f)},
      {"PushREG after a command", [](ScriptBuilder& s) { s.comm(101).op(bf::PushREG); }, 1, bits(0.25f)},
      {"PopIX then PushIX", [](ScriptBuilder& s) { s.push_short(9).pop_global_int(20).op(bf::PushIX, 20); }, 0, 9},
      {"PopFX converts", [](ScriptBuilder& s) { s.push_short(3).pop_global_float(21).op(bf::PushIF, 21); }, 1,
       bits(3.0f)},
      {"PopIX truncates a float", [](ScriptBuilder& s) { s.push_float(-2.9f).pop_global_int(22).op(bf::PushIX, 22); },
       0, -2},
      {"locals", [](ScriptBuilder& s) { s.push_short(12).op(bf::PopLIX, 1).op(bf::PushLIX, 1); }, 0, 12},
      {"float locals", [](ScriptBuilder& s) { s.push_float(0.5f).op(bf::PopLFX, 0).op(bf::PushLFX, 0); }, 1,
       bits(0.5f)},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe list is shared by all scripts of a test, so it is emptied before each case.
    // Otherwise the second case would find two records and the size check would fail.
    probes().clear();
    ScriptBuilder s;
    s.locals(2, 1).proc("main");
    c.body(s);
    s.comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    ASSERT_NE(r, nullptr);
    // A run hands back its list of results, and 2 is the result of a script that has ended. A
    // single 2 therefore says that the script ended at once and never waited.
    EXPECT_EQ(run(r), std::vector<int32_t>{2});
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].type, c.type);
    EXPECT_EQ(probes()[0].value, c.value);
    EXPECT_EQ(probes()[0].depth, 1);
    EXPECT_EQ(r->depth, 0);
    scrReleaseScript(r);
  }
}

// An operand: pushed as an integer (PushI) or a float (PushF).
struct Value {
  bool isFloat;
  int32_t v;  // the integer, or the float's bits
};
Value I(int32_t v) { return {false, v}; }
// Takes the bit pattern itself, for operands that must be exact to the last bit, such as
// 0x33800001, or that are no ordinary number, such as the NaN 0x7FC00000.
Value Fb(uint32_t b) { return {true, static_cast<int32_t>(b)}; }
Value F(float f) { return Fb(qzpc_ee_bits(f)); }

// One two-operand instruction with its operands and the expected entry. The result is held as 32
// raw bits whatever its type, so an expected float is written as a pattern or through bits().
struct OpCase {
  bf::Op op;
  Value a;  // on top
  Value b;  // below
  uint8_t type;
  int32_t result;  // integer, or float bits
};

std::string describe(const OpCase& c) {
  return "op " + std::to_string(c.op) + " a " + std::to_string(c.a.v) + (c.a.isFloat ? "f" : "") + " b " +
         std::to_string(c.b.v) + (c.b.isFloat ? "f" : "");
}

// A float goes into the code as the raw word after its PushF instruction. The pattern thus reaches
// the script unchanged, without a trip through a host float.
void push(ScriptBuilder& s, Value v) {
  if (v.isFloat) s.op(bf::PushF).word(static_cast<uint32_t>(v.v));
  else s.push_int(v.v);
}

class Operations : public ScriptTest {
 protected:
  // Runs one instruction on two operands in a script of its own and checks the single entry it
  // leaves. A failed ASSERT returns from this helper only, so the calling test still goes on to
  // its remaining cases, and the trace text tells which case failed.
  void check(const OpCase& c) {
    SCOPED_TRACE(describe(c));
    probes().clear();
    ScriptBuilder s;
    s.proc("main");
    // B is pushed first so that A ends up on top. For Sub with A = 10 and B = 3 the script pushes
    // 3, then 10, and must leave 7; pushed the other way round it would leave -7.
    push(s, c.b);
    push(s, c.a);
    s.op(c.op).comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    ASSERT_NE(r, nullptr);
    run(r);
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].type, c.type);
    EXPECT_EQ(static_cast<uint32_t>(probes()[0].value), static_cast<uint32_t>(c.result));
    // Two entries went in and one came out: a depth of 2 here would mean that an operand was left
    // behind.
    EXPECT_EQ(probes()[0].depth, 1);
    scrReleaseScript(r);
  }
};

// The last cases fix results that plain C++ leaves undefined: a division by 0, INT32_MIN / -1,
// whose true quotient 2147483648 does not fit, and INT32_MAX + 1. The interpreter must handle
// these itself instead of passing them to the host's signed operators.
TEST_F(Operations, IntegerArithmeticWithTheTopAsFirstOperand) {
  const OpCase cases[] = {
      {bf::Add, I(2), I(3), 0, 5},
      {bf::Sub, I(10), I(3), 0, 7},  // A - B with A on top
      {bf::Mul, I(6), I(-7), 0, -42},
      {bf::Div, I(7), I(2), 0, 3},
      {bf::Div, I(-7), I(2), 0, -3},  // truncating
      {bf::Div, I(7), I(0), 0, 0},    // a divisor of 0 gives 0
      {bf::Div, I(INT32_MIN), I(-1), 0, INT32_MIN},
      {bf::Add, I(INT32_MAX), I(1), 0, INT32_MIN},  // wraps
  };
  for (const OpCase& c : cases) check(c);
}

// Results are compared bit for bit because they differ from host arithmetic in the last place.
// Rounding 1 + (2^-24 + 2^-47) to nearest would give 0x3F800001, not 0x3F800000. In the Sub case,
// truncating the exact difference would give 0x3F7FFFFE; 0x3F7FFFFF comes out because the small
// operand loses its lowest bit before the subtraction. Sums and quotients too large for a float
// stop at the largest finite value, 0x7F7FFFFF, with the sign kept.
TEST_F(Operations, FloatArithmeticFollowsTheConsoleRules) {
  const OpCase cases[] = {
      {bf::Add, I(3), F(0.5f), 1, bits(3.5f)},  // an integer with a float uses the float form
      {bf::Add, F(0.5f), I(3), 1, bits(3.5f)},
      {bf::Mul, I(2), F(1.5f), 1, bits(3.0f)},
      // The console adder keeps one guard bit and truncates: 1 + (2^-24 + 2^-47) stays 1.
      {bf::Add, F(1.0f), Fb(0x33800001), 1, 0x3F800000},
      {bf::Sub, F(1.0f), Fb(0x33800001), 1, 0x3F7FFFFF},
      {bf::Add, Fb(0x7F7FFFFF), Fb(0x7F7FFFFF), 1, 0x7F7FFFFF},  // no infinity
      // Products truncate in the console float mode (round to nearest would give ...C1).
      {bf::Mul, Fb(0x3F9E0652), Fb(0x3F8CCCCD), 1, 0x3FADD3C0},
      // Quotients round to nearest (truncation would give ...AA); a divisor of 0 gives the largest value.
      {bf::Div, F(1.0f), F(3.0f), 1, 0x3EAAAAAB},
      {bf::Div, F(1.0f), F(0.0f), 1, 0x7F7FFFFF},
      {bf::Div, F(-1.0f), F(0.0f), 1, static_cast<int32_t>(0xFF7FFFFFu)},
      {bf::Sub, F(0.5f), I(2), 1, bits(-1.5f)},
  };
  for (const OpCase& c : cases) check(c);
}

// The nested loops take 1 and 2 as integers and as floats, so each check runs for integer with
// integer, integer with float, float with integer and float with float. The result is an integer 0
// or 1 in all of them, also when both operands are floats.
TEST_F(Operations, ComparisonsAndLogicOnEveryPairing) {
  // A on top, B below: S is A < B.
  const Value one[] = {I(1), F(1.0f)};
  const Value two[] = {I(2), F(2.0f)};
  for (Value a : one)
    for (Value b : two) {
      check({bf::S, a, b, 0, 1});
      check({bf::L, a, b, 0, 0});
      check({bf::SE, a, b, 0, 1});
      check({bf::LE, a, b, 0, 0});
      check({bf::Eq, a, b, 0, 0});
      check({bf::Neq, a, b, 0, 1});
      // The operands are swapped here: 2 is on top, so L, which asks whether A is greater than B,
      // now holds.
      check({bf::L, b, a, 0, 1});
      check({bf::Eq, a, a, 0, 1});
      check({bf::SE, a, a, 0, 1});
      check({bf::LE, a, a, 0, 1});
    }
  const Value zero[] = {I(0), F(0.0f)};
  for (Value z : zero)
    for (Value o : one) {
      check({bf::Or, z, z, 0, 0});
      check({bf::Or, z, o, 0, 1});
      check({bf::And, z, o, 0, 0});
      check({bf::And, o, o, 0, 1});
    }
  // A NaN is unequal to everything and not 0.
  const Value nan = Fb(0x7FC00000);
  // Each ordered comparison gives 0 as soon as one side is a NaN. SE therefore cannot be computed
  // as the opposite of L, since both are 0 for the same operands, and only Neq gives 1. Or and And
  // count a NaN as true because it is not equal to 0.
  check({bf::Eq, nan, nan, 0, 0});
  check({bf::Neq, nan, I(1), 0, 1});
  check({bf::S, nan, I(1), 0, 0});
  check({bf::L, nan, I(1), 0, 0});
  check({bf::SE, nan, I(1), 0, 0});
  check({bf::LE, I(1), nan, 0, 0});
  check({bf::Or, nan, I(0), 0, 1});
  check({bf::And, nan, I(1), 0, 1});
}

TEST_F(ScriptTest, GlobalVariableEntriesReadTheirVariables) {
  // No instruction pushes types 2 and 3; every reader resolves them.
  *global_int(5) = 4;
  *global_int(7) = 10;
  *global_float(6) = bits(2.5f);
  // The fields named B describe the lower entry and those named A the top one. For type 2 or 3 the
  // value is the index of a global integer or global float; for type 0 it is the number itself. In
  // the last case 7 therefore stands for variable 7, which holds 10, while the 10 beside it is a
  // plain 10.
  struct Case {
    uint8_t typeB, typeA;
    int32_t b, a;
    bf::Op op;
    uint8_t type;
    int32_t result;
  } cases[] = {
      {2, 2, 5, 7, bf::Sub, 0, 6},           // 10 - 4, the integer form
      {2, 3, 5, 6, bf::Add, 1, bits(6.5f)},  // 2.5 + 4, the float form
      {0, 3, 3, 6, bf::L, 0, 0},             // 2.5 > 3
      {2, 0, 7, 10, bf::Eq, 0, 1},           // 10 == 10
  };
  for (const Case& c : cases) {
    probes().clear();
    ScriptBuilder s;
    // The script pushes nothing before its operation, because both operands are written straight
    // into the record below.
    s.proc("main").op(c.op).comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    r->pc = 1;  // after the Proc marker, with the stack seeded
    // Entries are stored from the bottom up: with a depth of 2, slot 0 is the lower operand B and
    // slot 1 is the top, A. The type and the value of an entry lie in two parallel arrays and must
    // be set together.
    r->depth = 2;
    r->types[0] = c.typeB;
    r->values[0] = c.b;
    r->types[1] = c.typeA;
    r->values[1] = c.a;
    run(r);
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].type, c.type);
    EXPECT_EQ(probes()[0].value, c.result);
    scrReleaseScript(r);
  }
  // Minus on a type-2 entry negates the variable itself.
  ScriptBuilder s;
  s.proc("main").op(bf::Minus).pop_global_int(30).end();
  ScrProcessRecord* r = start(s);
  r->pc = 1;
  r->depth = 1;
  r->types[0] = 2;
  r->values[0] = 7;
  run(r);
  // Variable 7 held 10. Minus writes -10 into the variable and leaves the entry referring to it,
  // so the pop that follows reads -10 through the same entry and stores it in variable 30.
  EXPECT_EQ(*global_int(7), -10);
  EXPECT_EQ(*global_int(30), -10);
  scrReleaseScript(r);
}

TEST_F(ScriptTest, MinusNotAndIfOnEachType) {
  struct Case {
    const char* name;
    std::function<void(ScriptBuilder&)> body;
    uint8_t type;
    int32_t value;
  } cases[] = {
      {"Minus int", [](ScriptBuilder& s) { s.push_short(5).op(bf::Minus); }, 0, -5},
      {"Minus float flips the sign", [](ScriptBuilder& s) { s.push_float(1.5f).op(bf::Minus); }, 1, bits(-1.5f)},
      {"Not 2.5", [](ScriptBuilder& s) { s.push_float(2.5f).op(bf::Not); }, 0, 0},
      {"Not 0.0", [](ScriptBuilder& s) { s.push_float(0.0f).op(bf::Not); }, 0, 1},
      {"Not int 0", [](ScriptBuilder& s) { s.push_short(0).op(bf::Not); }, 0, 1},
      {"Not int 3", [](ScriptBuilder& s) { s.push_short(3).op(bf::Not); }, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    probes().clear();
    ScriptBuilder s;
    s.proc("main");
    c.body(s);
    s.comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    run(r);
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].type, c.type);
    EXPECT_EQ(probes()[0].value, c.value);
    scrReleaseScript(r);
  }
  // IF jumps to its label on zero and goes on otherwise; the float test is against 0.
  struct IfCase {
    Value condition;
    // Negative zero shows that the float test goes by value and not by bits. Its pattern
    // 0x80000000 is not zero, yet IF must jump. -0.5 goes on, so a negative number counts as true.
    int32_t seen;  // 1 went on, 2 jumped
  } ifs[] = {{F(0.0f), 2}, {F(-0.5f), 1}, {I(0), 2}, {I(3), 1}, {F(-0.0f), 2}};
  for (const IfCase& c : ifs) {
    probes().clear();
    ScriptBuilder s;
    s.proc("main");
    push(s, c.condition);
    // Both branches probe a number of their own and then stop at their own End. Exactly one probe
    // is recorded, and its value tells which way the script went.
    s.if_zero_goto("zero").push_short(1).comm(kProbe).end().label("zero").push_short(2).comm(kProbe).end();
    ScrProcessRecord* r = start(s);
    run(r);
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].value, c.seen);
    EXPECT_EQ(probes()[0].depth, 1);  // the condition was popped
    scrReleaseScript(r);
  }
}

// The pushed numbers mark the path. main probes 1, calls sub, which probes 2 and calls deeper,
// which probes 21; two returns lead back to main for 3. Goto then skips 99, main probes 4, Jmp
// skips 98, and last probes 5. Any of 97, 98 or 99 in the list would mean that a jump fell through
// or that End went on.
TEST_F(ScriptTest, JumpsLabelsCallsAndReturns) {
  ScriptBuilder s;
  s.proc("main")
      .push_short(1).comm(kProbe)
      .call("sub")
      .push_short(3).comm(kProbe)
      .go_to("on")
      .push_short(99).comm(kProbe)
      .label("on")
      .push_short(4).comm(kProbe)
      .jmp("last")
      .push_short(98).comm(kProbe);
  s.proc("sub").push_short(2).comm(kProbe).call("deeper").end();
  s.proc("deeper").push_short(21).comm(kProbe).end();
  // Reached by Jmp: its End at depth 0 ends the whole script.
  s.proc("last").push_short(5).comm(kProbe).end().push_short(97).comm(kProbe);
  ScrProcessRecord* r = start(s);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(run(r), std::vector<int32_t>{2});
  std::vector<int32_t> seen;
  for (const Probe& p : probes()) seen.push_back(p.value);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 21, 3, 4, 5}));
  // Inside the called procedures the return addresses were on the stack below the argument.
  EXPECT_EQ(probes()[1].depth, 2);
  // In deeper the stack holds the return address into main, the one into sub and the pushed 21,
  // hence a depth of 3. Return addresses share the stack, and its limit, with ordinary entries.
  EXPECT_EQ(probes()[2].depth, 3);
  EXPECT_EQ(r->depth, 0);
  scrReleaseScript(r);
}

TEST_F(ScriptTest, GlobalsAreSharedAndLocalsBelongToTheirScript) {
  ScriptBuilder writer;
  writer.locals(1, 0).proc("w").push_short(5).pop_global_int(10).push_short(6).op(bf::PopLIX, 0).end();
  ScriptBuilder reader;
  reader.locals(1, 0).proc("r").op(bf::PushIX, 10).comm(kProbe).op(bf::PushLIX, 0).comm(kProbe).end();
  ScrProcessRecord* w = start(writer);
  // The second image is placed 0x1000 bytes further on, so that both scripts are in memory at once
  // and the reader does not overwrite the writer. The 0 is the index of the procedure to start
  // with.
  ScrProcessRecord* rd = start(reader, 0, kImage + 0x1000);
  // The writer has to finish first, since the reader expects to find its 5 in global 10. The
  // reader's own local 0 must still be 0 although the writer has put 6 into the local with the
  // same index.
  run(w);
  run(rd);
  ASSERT_EQ(probes().size(), 2u);
  EXPECT_EQ(probes()[0].value, 5);
  EXPECT_EQ(probes()[1].value, 0);  // zeroed at start, not the writer's 6
  EXPECT_EQ(qz_guest_ptr<int32_t>(w->localInts)[0], 6);
  scrReleaseScript(w);
  scrReleaseScript(rd);
}

// This test goes through the task system instead of calling run, so that each kwlnTaskMain call is
// one frame and the state of the record between two frames can be checked.
TEST_F(ScriptTest, AWaitingCommandRunsAgainWithTheSameArgumentsAndARisingTimer) {
  struct Call {
    int32_t timer, a0, a1;
  };
  std::vector<Call> seen;
  int n = 0;
  command(102, 2, [&] {
    seen.push_back({scrGetCmdTimer(), scrGetIntPara(0), scrGetIntPara(1)});
    // The body returns 0 on its first two calls and 1 on the third. The script therefore waits
    // twice and goes on within the third frame.
    return ++n < 3 ? 0 : 1;
  });
  ScriptBuilder s;
  s.proc("main").push_short(10).push_short(20).comm(102).push_short(7).comm(kProbe).end();
  void* image = place(s.build());
  KwlnTask* t = scrCreateTaskFromHeader(100, image, placed_bytes(), 0);
  ASSERT_NE(t, nullptr);
  auto* r = static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(t));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->task, qz_h2g(t));

  kwlnTaskMain();
  ASSERT_EQ(seen.size(), 1u);
  // While a command waits, its arguments stay on the stack: the depth is still 2, and the next
  // call must find the same 10 and 20. The timer has already risen to 1 for that call.
  EXPECT_EQ(r->depth, 2);
  EXPECT_EQ(r->cmdTimer, 1);
  kwlnTaskMain();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(probes().empty());
  kwlnTaskMain();
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].timer, i);
    EXPECT_EQ(seen[i].a0, 20);  // argument 0 is the top
    EXPECT_EQ(seen[i].a1, 10);
  }
  // Finished: the two arguments are gone and the timer is back at 0 for the next instruction.
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].depth, 1);
  EXPECT_EQ(probes()[0].timer, 0);
  // One yield is counted for each of the two frames in which the command returned 0. This is read
  // before the frames below, in which the task ends and its record is released.
  EXPECT_EQ(r->yieldCount, 2);
  // The script ended in that frame: its task ends and its release unlinks the record.
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

TEST_F(ScriptTest, ACommandThatSetsTheProgramCounterContinuesThere) {
  command(103, 0, [] {
    // Label 0 is "there", the first label the builder was given. The interpreter must not put its
    // own next instruction over the program counter that the command has set; if it did, the probe
    // would see 1 instead of 2.
    scrSetPC(scrGetLabelAddr(0));
    return 1;
  });
  ScriptBuilder s;
  s.proc("main").comm(103).push_short(1).comm(kProbe).end().label("there").push_short(2).comm(kProbe).end();
  ScrProcessRecord* r = start(s);
  run(r);
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].value, 2);
  scrReleaseScript(r);
}

// A command may read any number either way, whatever type was pushed. Reading a float as an
// integer cuts towards zero, so 2.9 gives 2 and -2.9 gives -2, not -3. Each call takes its one
// argument, so End finds an empty stack.
TEST_F(ScriptTest, ParametersConvertByType) {
  std::vector<int32_t> ints;
  std::vector<float> floats;
  command(104, 1, [&] {
    ints.push_back(scrGetIntPara(0));
    floats.push_back(scrGetFloatPara(0));
    return 1;
  });
  ScriptBuilder s;
  s.proc("main").push_float(2.9f).comm(104).push_float(-2.9f).comm(104).push_short(-4).comm(104).end();
  ScrProcessRecord* r = start(s);
  run(r);
  EXPECT_EQ(ints, (std::vector<int32_t>{2, -2, -4}));
  EXPECT_EQ(floats, (std::vector<float>{2.9f, -2.9f, -4.0f}));
  scrReleaseScript(r);
}

TEST_F(ScriptTest, TheTraceSwitchLogsEachOperand) {
  qz_guest_write32(kScrTraceSwitch, 1);
  const int before = H_Dbprt_LogCount();
  ScriptBuilder s;
  s.proc("main").push_short(-2).pop_global_int(0).end();
  ScrProcessRecord* r = start(s);
  run(r);
  // The switch is a word in guest memory and not part of the script's record, so releasing the
  // script would not turn it off.
  qz_guest_write32(kScrTraceSwitch, 0);
  const int count = H_Dbprt_LogCount();
  ASSERT_GE(count, 4);
  if (before < 11) {  // the log keeps 15 lines
    EXPECT_STREQ(H_Dbprt_LogLine(count - 4), ">>>SCRIPT TRACE <0x0>\n");
    EXPECT_STREQ(H_Dbprt_LogLine(count - 3), ">>>SCRIPT TRACE <0xFFFFFFFE>\n");
  }
  scrReleaseScript(r);
}

// The switch turned by a command takes effect at the next instruction: the instructions after
// the command that turns it on are traced up to the command that turns it off, which is traced
// too; what follows is not.
TEST_F(ScriptTest, TheTraceSwitchTurnedByACommandActsFromTheNextInstruction) {
  command(140, 0, [] {
    qz_guest_write32(kScrTraceSwitch, 1);
    return 1;
  });
  command(141, 0, [] {
    qz_guest_write32(kScrTraceSwitch, 0);
    return 1;
  });
  ScriptBuilder s;
  s.proc("main").push_short(5).comm(140).push_short(-3).pop_global_int(0).comm(141).push_short(7).op(bf::Not);
  s.pop_global_int(1).end();
  ScrProcessRecord* r = start(s);
  H_Dbprt_FmtLog("before the run\n");  // the log keeps its last 15 lines: the run's follow this one
  EXPECT_EQ(run(r, 1), std::vector<int32_t>{2});
  const int count = H_Dbprt_LogCount();
  ASSERT_GE(count, 4);
  // The marker sitting directly before the last three lines proves two things at once: nothing up
  // to and including command 140 was traced, and nothing after command 141 was.
  EXPECT_STREQ(H_Dbprt_LogLine(count - 4), "before the run\n");
  EXPECT_STREQ(H_Dbprt_LogLine(count - 3), ">>>SCRIPT TRACE <0xFFFFFFFD>\n");  // PushS -3
  EXPECT_STREQ(H_Dbprt_LogLine(count - 2), ">>>SCRIPT TRACE <0x0>\n");         // PopIX 0
  EXPECT_STREQ(H_Dbprt_LogLine(count - 1), ">>>SCRIPT TRACE <0x8D>\n");        // Comm 141
  EXPECT_EQ(*global_int(0), -3);
  EXPECT_EQ(*global_int(1), 0);
  scrReleaseScript(r);
}

// A command's body follows its table entry and the registry: an entry pointed at another function
// by a command, and that function bound to another body, each serve the next call of the command.
int gOtherCalls = 0, gThirdCalls = 0;
// The registry takes a plain function address, which a capturing lambda cannot give. The two
// bodies are therefore free functions, and their counters are globals that the test sets back to 0
// before it uses them.
int32_t other_body() {
  ++gOtherCalls;
  return 1;
}
int32_t third_body() {
  ++gThirdCalls;
  return 1;
}
TEST_F(ScriptTest, ACommandCalledAgainFollowsItsEntryAndItsBinding) {
  constexpr GuestAddress kOtherFn = kTestFn + 0x100;
  gOtherCalls = gThirdCalls = 0;
  qz_fn_register_sig(kOtherFn, reinterpret_cast<const void*>(&other_body), "i");
  int firstCalls = 0;
  command(143, 0, [&] {
    ++firstCalls;
    return 1;
  });
  // This command redirects command 143 to the other function while the script is running. An
  // interpreter that remembered the function from the first two calls would go on calling the old
  // one.
  command(142, 0, [] {
    entry(143, kOtherFn, 0);
    return 1;
  });
  command(144, 0, [] {
    qz_fn_register_sig(kOtherFn, reinterpret_cast<const void*>(&third_body), "i");
    return 1;
  });
  ScriptBuilder s;
  // The calls of 143 are split by the two changes: two calls reach the first body, then 142
  // changes the table entry and one call reaches other_body, then 144 binds that same address to
  // third_body, which gets the last two. Hence the counts 2, 1 and 2.
  s.proc("main").label("top").comm(143).comm(143).comm(142).comm(143).comm(144).comm(143).comm(143).end();
  ScrProcessRecord* r = start(s);
  EXPECT_EQ(run(r, 1), std::vector<int32_t>{2});
  EXPECT_EQ(firstCalls, 2);
  EXPECT_EQ(gOtherCalls, 1);
  EXPECT_EQ(gThirdCalls, 2);
  scrReleaseScript(r);
}

// ---- Faults refused ----

struct FaultCase {
  const char* name;
  std::function<void(ScriptBuilder&)> body;
  const char* report;  // part of the line on standard error
};

TEST_F(ScriptTest, EveryUnsafeScriptFaultIsRefusedWithItsReport) {
  entry(120, 0, 0);  // a null command
  command(121, 3);   // takes more arguments than the stack holds
  // The numbers in the reports follow from the Proc marker at index 0. With one PushS at index 1,
  // running on reaches index 2, the first one outside. For the late label the code is Proc, Goto
  // and End, which is 3 words, so a label placed after End starts at 3. The script has two integer
  // locals and no float local, which makes integer index 2 and float index 0 the first bad ones.
  const FaultCase cases[] = {
      {"push at depth 27",
       [](ScriptBuilder& s) {
         for (int i = 0; i < 27; ++i) s.push_short(1);
         s.push_short(2);
       },
       "push at depth 27 refused"},
      {"pop at depth 0", [](ScriptBuilder& s) { s.pop_global_int(0); }, "PopIX needs 1 stack entries and the depth is 0"},
      {"operation with one entry", [](ScriptBuilder& s) { s.push_short(1).op(bf::Add); },
       "a two-operand operation needs 2 stack entries and the depth is 1"},
      {"IF on an empty stack", [](ScriptBuilder& s) { s.if_zero_goto("x").label("x"); }, "IF needs 1"},
      {"End with no return address", [](ScriptBuilder& s) { s.push_short(1).end(); }, "End with no return address"},
      {"command id beyond the table", [](ScriptBuilder& s) { s.comm(600); }, "command 600 outside the command table"},
      {"negative command id", [](ScriptBuilder& s) { s.comm(-1); }, "command -1 outside the command table"},
      {"null command", [](ScriptBuilder& s) { s.comm(120); }, "command 120 has no function"},
      {"command pops more than the depth", [](ScriptBuilder& s) { s.push_short(1).comm(121); },
       "command 121 takes 3 arguments and the depth is 1"},
      {"running off the end of the code", [](ScriptBuilder& s) { s.push_short(1); }, "instruction index 2 outside"},
      {"label beyond the code", [](ScriptBuilder& s) { s.go_to("after").end().label("after"); },
       "label 0 starts at instruction 3 outside the code of 3 words"},
      {"label index beyond the table", [](ScriptBuilder& s) { s.op(bf::Goto, 9); }, "label index 9 outside"},
      {"procedure index beyond the table", [](ScriptBuilder& s) { s.op(bf::Call, 5); }, "procedure index 5 outside"},
      {"PushI without its immediate", [](ScriptBuilder& s) { s.op(bf::PushI); }, "PushI immediate beyond the code"},
      {"bad opcode", [](ScriptBuilder& s) { s.op(static_cast<bf::Op>(40)); }, "opcode 40"},
      {"local integer beyond the count", [](ScriptBuilder& s) { s.push_short(1).op(bf::PopLIX, 2); },
       "local integer index 2 outside"},
      {"negative local", [](ScriptBuilder& s) { s.op(bf::PushLIX, -1); }, "local integer index -1 outside"},
      {"local float without floats", [](ScriptBuilder& s) { s.push_float(1).op(bf::PopLFX, 0); },
       "local float index 0 outside"},
      {"global integer 256", [](ScriptBuilder& s) { s.push_short(1).pop_global_int(256); },
       "global integer index 256 outside"},
      {"global float -1", [](ScriptBuilder& s) { s.op(bf::PushIF, -1); }, "global float index -1 outside"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptBuilder s;
    s.locals(2, 0).proc("bad");
    c.body(s);
    ScrProcessRecord* r = start(s);
    ASSERT_NE(r, nullptr);
    // Canaries: the return register, the word after the local array and the first float global.
    r->types[kScrReturnRegister] = 0;
    // The return register lives in the same arrays as the stack entries, so a push that went too
    // far could change it. The pattern set here must come through every fault untouched.
    r->values[kScrReturnRegister] = 0x5A5A;
    // The script has two integer locals, so the word at index 2 is the one that an unchecked
    // PopLIX 2 would overwrite.
    int32_t* after_locals = qz_guest_ptr<int32_t>(r->localInts) + 2;
    *after_locals = 0x1234;
    *global_float(0) = 0x4321;
    // Capturing starts just before the run and ends right after it, so that the text searched
    // below holds this script's reports and no earlier ones.
    testing::internal::CaptureStderr();
    const std::vector<int32_t> results = run(r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(results, std::vector<int32_t>{2}) << "the script ends";
    EXPECT_NE(err.find("jqpc: script <bad>: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.report), std::string::npos) << err;
    EXPECT_EQ(r->types[kScrReturnRegister], 0);
    EXPECT_EQ(r->values[kScrReturnRegister], 0x5A5A);
    EXPECT_EQ(*after_locals, 0x1234);
    EXPECT_EQ(*global_float(0), 0x4321);
    // 27 entries is the most a script can hold, and a refused push must not raise the depth beyond
    // it.
    EXPECT_LE(r->depth, 27);
    scrReleaseScript(r);
  }
}

TEST_F(ScriptTest, AParameterBeyondTheDepthReadsAsNothingWithItsReport) {
  // The starting values differ from the expected 0, 0.0 and null, so the checks below can pass
  // only if the command really ran and the three reads gave their empty results.
  int32_t i = -1;
  float f = -1;
  const char* str = "x";
  command(105, 1, [&] {
    // The depth is 1, so index 0 is the one argument there is. 3 is far beyond it, 1 is the first
    // index beyond it, and -1 lies on the other side. None of these reads ends the script.
    i = scrGetIntPara(3);
    f = scrGetFloatPara(1);
    str = scrGetStrPara(-1);
    return 1;
  });
  ScriptBuilder s;
  s.proc("p").push_short(1).comm(105).push_short(7).comm(kProbe).end();
  ScrProcessRecord* r = start(s);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(r), std::vector<int32_t>{2});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(i, 0);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(str, nullptr);
  EXPECT_NE(err.find("scrGetIntPara(3) beyond the stack's depth 1"), std::string::npos) << err;
  EXPECT_NE(err.find("scrGetFloatPara(1) beyond the stack's depth 1"), std::string::npos) << err;
  EXPECT_NE(err.find("scrGetStrPara(-1) beyond the stack's depth 1"), std::string::npos) << err;
  ASSERT_EQ(probes().size(), 1u);  // the script goes on
  scrReleaseScript(r);
}

// A script that repeats a refused read in a loop reports its first 16 refusals and one line that
// the rest are not reported (one line a pass once flooded the log); a new script reports afresh.
TEST_F(ScriptTest, ARefusalRepeatedInALoopIsReportedSixteenTimes) {
  command(105, 1, [&] { return scrGetIntPara(3), 1; });
  ScriptBuilder s;
  // Local 0 counts the passes. Each pass pushes a 1, which command 105 takes, then adds 1 to the
  // counter and asks whether 100, on top, is greater than it. At 99 the script goes round again;
  // at 100 the comparison gives 0 and IF leaves the loop, after 100 refused reads.
  s.locals(1, 0).proc("loop").push_short(0).op(bf::PopLIX, 0).label("top").push_short(1).comm(105);
  s.op(bf::PushLIX, 0).push_short(1).op(bf::Add).op(bf::PopLIX, 0).op(bf::PushLIX, 0).push_short(100);
  s.op(bf::L).if_zero_goto("end").go_to("top").label("end").push_short(7).comm(kProbe).end();
  // The second script comes from the same builder but has a record of its own. Finding 16 lines
  // again shows that the limit is counted for each script and not for the whole process.
  for (int pass = 0; pass < 2; ++pass) {
    ScrProcessRecord* r = start(s);
    testing::internal::CaptureStderr();
    run(r);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("scrGetIntPara(3) beyond"); at != std::string::npos; at = err.find("scrGetIntPara(3) beyond", at + 1))
      ++lines;
    EXPECT_EQ(lines, 16u) << pass << err;
    EXPECT_NE(err.find("jqpc: script <loop>: further refusals of this script are not reported"), std::string::npos) << err;
    scrReleaseScript(r);
  }
  ASSERT_EQ(probes().size(), 2u);  // each script ran its 100 passes to the end
}

// A read of the wrong kind gives an empty value and does not stop the script: the string reads as
// 0 and 0.0, and the integer 3 reads as a null string. The reads themselves take nothing off the
// stack, so three reads in a row see the same argument.
TEST_F(ScriptTest, RejectedTypesReadAsZeroAndLeaveTheStack) {
  std::vector<int32_t> ints;
  std::vector<float> floats;
  std::vector<const char*> strs;
  command(106, 1, [&] {
    ints.push_back(scrGetIntPara(0));
    floats.push_back(scrGetFloatPara(0));
    strs.push_back(scrGetStrPara(0));
    return 1;
  });
  ScriptBuilder s;
  s.proc("p").push_str("text").comm(106).push_short(3).comm(106).end();
  ScrProcessRecord* r = start(s);
  run(r);
  ASSERT_EQ(ints.size(), 2u);
  EXPECT_EQ(ints[0], 0);
  EXPECT_EQ(floats[0], 0.0f);
  ASSERT_NE(strs[0], nullptr);
  EXPECT_STREQ(strs[0], "text");
  EXPECT_EQ(ints[1], 3);
  EXPECT_EQ(strs[1], nullptr);
  scrReleaseScript(r);
  // Minus and Not on a return address report and leave the entry.
  ScriptBuilder m;
  m.proc("m").call("sub").end();
  // If Minus or Not changed the type of the return address, End would no longer find one, and the
  // script would stop inside sub with an entry left on its stack.
  m.proc("sub").op(bf::Minus).op(bf::Not).end();
  r = start(m);
  EXPECT_EQ(run(r), std::vector<int32_t>{2});
  EXPECT_EQ(r->depth, 0);  // the return address survived and End used it
  scrReleaseScript(r);
}

// Forwarding stand-ins bound in place of every opcode handler: each call is counted by opcode and
// runs the standard handler, so a script traced through them takes every handler's own road.
struct ForwardedHandlers {
  static inline QzHostFn standard[kScrOpcodeCount] = {};
  static inline int calls[kScrOpcodeCount] = {};
  // One function stands in for all opcodes, so it has to find out which one it was called for. It
  // reads the instruction at the record's program counter, which must still point at it, and does
  // so before the standard handler moves the counter on.
  static int32_t forward(ScrProcessRecord* r) {
    const int16_t op = qz_guest_ptr<const ScrInstruction>(r->code)[r->pc].opcode;
    ++calls[op];
    return reinterpret_cast<int32_t (*)(ScrProcessRecord*)>(standard[op])(r);
  }
  static void bind(int op) {
    standard[op] = qz_fn_g2h(scrCodeFuncAddress(op));
    qz_fn_register_sig(scrCodeFuncAddress(op), reinterpret_cast<const void*>(&forward), "ip");
  }
  static void restore(int op) { qz_fn_register_sig(scrCodeFuncAddress(op), standard[op], "ip"); }
  static int total() {
    int n = 0;
    for (int c : calls) n += c;
    return n;
  }
};

// Everything a run leaves that a script or its caller can see.
struct Outcome {
  std::vector<int32_t> results;
  std::vector<std::tuple<uint8_t, int32_t, int32_t, int32_t>> probes;
  int32_t pc, depth, cmdTimer, yieldCount;
  std::vector<uint8_t> types;
  std::vector<int32_t> values, locals, globals;
  std::string err;
  // The defaulted comparison covers all members, the text on standard error included. A field
  // added here takes part in the comparison without further work, but it has to be filled in where
  // the outcome is collected.
  bool operator==(const Outcome&) const = default;
};

struct EquivalenceCase {
  const char* name;
  std::function<void(ScriptBuilder&)> body;
};

// The loop runs the simple opcodes in place while their table entries are the standard handlers;
// every script gives exactly what the handlers themselves give, on the ordinary road and on every
// refused, reported or ending one.
TEST_F(ScriptTest, OpcodesRunInPlaceGiveWhatTheirHandlersGive) {
  // The body returns 0 at timer 0 and at timer 1, and 1 at timer 2.
  command(130, 1, [] { return scrGetCmdTimer() < 2 ? 0 : 1; });  // waits two frames
  command(131, 0, [] {
    scrSetFloatReturnVal(-1.5f);
    return 1;
  });
  command(133, 3);  // takes three arguments
  command(134, 0, [] {
    scrSetPC(scrGetLabelAddr(0));
    return 1;
  });
  const auto arithmetic = [](ScriptBuilder& s, bf::Op op) {
    // True marks a float given by its bits: 0x40200000 is 2.5, 0x80000000 is negative zero and
    // 0x7F7FFFFF is the largest finite value.
    const std::pair<bool, int32_t> operands[] = {{false, 7}, {false, -2}, {false, 0}, {true, 0x40200000},
                                                 {true, 0x80000000}, {true, 0x7F7FFFFF}, {false, INT32_MIN}};
    for (auto [af, a] : operands)
      for (auto [bf_, b] : operands) {
        if (bf_) s.push_float(qzpc_ee_float(static_cast<uint32_t>(b)));
        else s.push_int(b);
        if (af) s.push_float(qzpc_ee_float(static_cast<uint32_t>(a)));
        else s.push_int(a);
        s.op(op).comm(kProbe).pop_global_int(9);
      }
  };
  std::vector<EquivalenceCase> cases = {
      {"pushes and pops of every kind",
       [](ScriptBuilder& s) {
         s.push_short(-5).push_int(100000).push_float(2.5f).op(bf::PushIX, 3).op(bf::PushIF, 4).comm(131);
         s.op(bf::PushREG).comm(kProbe).pop_global_float(6).comm(kProbe).pop_global_int(7).op(bf::PopLIX, 1);
         s.op(bf::PopLFX, 0).op(bf::PopIX, 8).op(bf::PopLIX, 0).push_float(-2.9f).op(bf::PopLIX, 1);
         s.push_short(3).op(bf::PopLFX, 0).op(bf::PushLIX, 0).op(bf::PushLIX, 1).op(bf::PushLFX, 0);
         s.comm(kProbe).comm(130).comm(kProbe).end();
       }},
      {"a return address popped as an integer",
       [](ScriptBuilder& s) { s.call("sub").end().proc("sub").op(bf::PopLIX, 0).op(bf::PushLIX, 0).comm(kProbe).end(); }},
      {"a return address popped as a float", [](ScriptBuilder& s) { s.call("sub").end().proc("sub").op(bf::PopLFX, 0); }},
      {"a string popped", [](ScriptBuilder& s) { s.push_str("x").op(bf::PopIX, 1).push_str("y").op(bf::PopLFX, 0); }},
      {"add", [&](ScriptBuilder& s) { arithmetic(s, bf::Add); }},
      {"sub", [&](ScriptBuilder& s) { arithmetic(s, bf::Sub); }},
      {"mul", [&](ScriptBuilder& s) { arithmetic(s, bf::Mul); }},
      {"div", [&](ScriptBuilder& s) { arithmetic(s, bf::Div); }},
      {"compares and logic",
       [&](ScriptBuilder& s) {
         for (bf::Op op : {bf::Or, bf::And, bf::Eq, bf::Neq, bf::S, bf::L, bf::SE, bf::LE}) arithmetic(s, op);
       }},
      {"an operation on a return address", [](ScriptBuilder& s) { s.call("sub").end().proc("sub").push_short(1).op(bf::Add).end(); }},
      {"an operation on strings", [](ScriptBuilder& s) { s.push_str("a").push_short(2).op(bf::S).comm(kProbe); }},
      {"jumps, calls and returns",
       [](ScriptBuilder& s) {
         // The expected path probes 2 in one, 4 in three, then 1 back in main, and 3 after the
         // jump to two. There 0.0 jumps over the 9, -0.5 is not zero and goes on, and the integer
         // 0 jumps over the 8. The two zeros thus test IF on a float and on an integer.
         s.call("one").push_short(1).comm(kProbe).jmp("two").end();
         s.proc("one").push_short(2).comm(kProbe).call("three").end();
         s.proc("two").push_float(0.0f).if_zero_goto("zero").push_short(9).comm(kProbe).label("zero");
         s.push_float(-0.5f).if_zero_goto("zero").push_short(0).if_zero_goto("last").push_short(8).comm(kProbe);
         s.label("last").push_short(3).comm(kProbe).end();
         s.proc("three").push_short(4).comm(kProbe).end();
       }},
      {"IF on a return address", [](ScriptBuilder& s) { s.call("sub").end().label("l").end().proc("sub").if_zero_goto("l"); }},
      {"IF on a string", [](ScriptBuilder& s) { s.push_str("a").if_zero_goto("l").label("l").comm(kProbe).end(); }},
      {"IF to a label beyond the table", [](ScriptBuilder& s) { s.push_short(0).op(bf::IF, 7); }},
      {"IF taken past a bad label is not", [](ScriptBuilder& s) { s.push_short(1).op(bf::IF, 7).comm(kProbe).end(); }},
      {"push at depth 27",
       [](ScriptBuilder& s) {
         // Four cases fill the stack to 27 entries, each with a different push opcode, and then
         // try one more entry with PushI, PushF, PushREG or Call. This way the full stack is met
         // by four kinds of instruction, Call with its return address among them.
         for (int i = 0; i < 27; ++i) s.push_short(static_cast<int16_t>(i));
         s.push_int(5);
       }},
      {"PushF at depth 27",
       [](ScriptBuilder& s) {
         for (int i = 0; i < 27; ++i) s.op(bf::PushLIX, 0);
         s.push_float(5);
       }},
      {"PushREG at depth 27",
       [](ScriptBuilder& s) {
         for (int i = 0; i < 27; ++i) s.op(bf::PushIX, 0);
         s.op(bf::PushREG);
       }},
      {"Call at depth 27",
       [](ScriptBuilder& s) {
         for (int i = 0; i < 27; ++i) s.op(bf::PushIF, 0);
         s.call("main");
       }},
      {"pops at depth 0",
       [](ScriptBuilder& s) { s.op(bf::PopLIX, 0); }},
      {"pops at depth 0, float", [](ScriptBuilder& s) { s.op(bf::PopFX, 0); }},
      {"operation at depth 1", [](ScriptBuilder& s) { s.push_short(1).op(bf::Mul); }},
      {"End with an integer on top", [](ScriptBuilder& s) { s.push_short(1).end(); }},
      {"End at depth 0", [](ScriptBuilder& s) { s.end(); }},
      {"jump beyond the procedures", [](ScriptBuilder& s) { s.op(bf::Jmp, 4); }},
      {"call beyond the procedures", [](ScriptBuilder& s) { s.op(bf::Call, -1); }},
      {"goto beyond the labels", [](ScriptBuilder& s) { s.op(bf::Goto, 3); }},
      {"PushI without its immediate", [](ScriptBuilder& s) { s.op(bf::PushI); }},
      {"locals beyond their counts", [](ScriptBuilder& s) { s.op(bf::PushLIX, 2); }},
      {"float locals beyond their count", [](ScriptBuilder& s) { s.push_short(1).op(bf::PopLFX, 1); }},
      {"globals beyond 255", [](ScriptBuilder& s) { s.op(bf::PushIX, 256); }},
      {"negative globals", [](ScriptBuilder& s) { s.push_short(1).op(bf::PopFX, -1); }},
      {"running off the code", [](ScriptBuilder& s) { s.push_short(1).op(bf::Proc); }},
      {"Not on every type",
       [](ScriptBuilder& s) {
         s.push_float(0.0f).op(bf::Not).comm(kProbe).push_float(-0.5f).op(bf::Not).comm(kProbe);
         s.push_float(-0.0f).op(bf::Not).comm(kProbe).push_short(0).op(bf::Not).comm(kProbe);
         s.push_short(3).op(bf::Not).comm(kProbe).op(bf::PushREG).op(bf::Not).comm(kProbe);
         s.push_str("a").op(bf::Not).comm(kProbe).end();
       }},
      {"Not on a return address", [](ScriptBuilder& s) { s.call("sub").end().proc("sub").op(bf::Not).end(); }},
      {"Not at depth 0", [](ScriptBuilder& s) { s.op(bf::Not).comm(kProbe).end(); }},
      {"a command beyond the table", [](ScriptBuilder& s) { s.push_short(1).comm(502).comm(kProbe).end(); }},
      {"a negative command", [](ScriptBuilder& s) { s.push_short(1).op(bf::Comm, -1).comm(kProbe).end(); }},
      {"a command without a function", [](ScriptBuilder& s) { s.push_short(1).comm(120).comm(kProbe).end(); }},
      {"a command with more arguments than entries",
       [](ScriptBuilder& s) { s.push_short(1).comm(133).comm(kProbe).end(); }},
      {"a command that moves the program counter",
       [](ScriptBuilder& s) { s.comm(134).push_short(1).comm(kProbe).end().label("there").push_short(2).comm(kProbe).end(); }},
      {"a waiting loop over frames",
       [](ScriptBuilder& s) {
         s.push_short(0).op(bf::PopLIX, 0).label("top").op(bf::PushLIX, 0).push_short(1).op(bf::Add);
         s.op(bf::PopLIX, 0).push_short(0).comm(130).push_short(4).op(bf::PushLIX, 0).op(bf::S);
         s.if_zero_goto("top").op(bf::PushLIX, 0).comm(kProbe).end();
       }},
  };
  // Runs one case from a fixed starting state and collects what it leaves. Probes and globals
  // outlive a script, so they are reset here; otherwise a second run of the same case would start
  // from the first one's leftovers and the outcomes could differ for that reason alone.
  const auto outcome = [&](const EquivalenceCase& c) {
    probes().clear();
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    *global_int(3) = 77;
    *global_float(4) = bits(2.5f);
    ScriptBuilder s;
    s.locals(2, 1).proc("main");
    c.body(s);
    ScrProcessRecord* r = start(s);
    EXPECT_NE(r, nullptr);
    Outcome o{};
    // A lambda that returns a value cannot use ASSERT, which returns nothing. A failed start is
    // therefore reported by EXPECT and answered with an empty outcome.
    if (!r) return o;
    testing::internal::CaptureStderr();
    o.results = run(r, 12);
    o.err = testing::internal::GetCapturedStderr();
    for (const Probe& p : probes()) o.probes.emplace_back(p.type, p.value, p.depth, p.timer);
    o.pc = r->pc;
    o.depth = r->depth;
    o.cmdTimer = r->cmdTimer;
    o.yieldCount = r->yieldCount;
    // All 28 slots are copied, whatever the depth is at the end. What popped entries leave behind
    // above the depth must be the same on both roads too.
    o.types.assign(r->types, r->types + 28);
    o.values.assign(r->values, r->values + 28);
    const int32_t* li = qz_guest_ptr<int32_t>(r->localInts);
    o.locals = {li[0], li[1], qz_guest_ptr<int32_t>(r->localFloats)[0]};
    // One copy takes the global integers and the global floats together. The floats are taken as
    // raw bits, so 0.0 and -0.0 count as different here.
    o.globals.assign(global_int(0), global_int(0) + 2 * kScrGlobalCount);
    scrReleaseScript(r);
    return o;
  };
  struct Restore {
    ~Restore() {
      for (int op = 0; op < kScrOpcodeCount; ++op) ForwardedHandlers::restore(op);
    }
  };
  for (const EquivalenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This run comes first, while the table still holds the standard handlers, because that is the
    // condition for the loop to run opcodes in place.
    const Outcome in_place = outcome(c);
    std::fill(std::begin(ForwardedHandlers::calls), std::end(ForwardedHandlers::calls), 0);
    {
      Restore restore;
      for (int op = 0; op < kScrOpcodeCount; ++op) ForwardedHandlers::bind(op);
      const Outcome handled = outcome(c);
      // Without this check the comparison could pass for the wrong reason: if the loop ignored the
      // bound handlers, both runs would be in place and would agree by themselves.
      EXPECT_GT(ForwardedHandlers::total(), 0) << "the loop called the bound handlers";
      EXPECT_TRUE(in_place == handled) << "in place:\n" << in_place.err << "\nhandlers:\n" << handled.err;
      // The comparison above already covers these four parts. They are compared once more on their
      // own so that a failure shows which part differs and with what values.
      EXPECT_EQ(in_place.probes, handled.probes);
      EXPECT_EQ(in_place.results, handled.results);
      EXPECT_EQ(in_place.values, handled.values);
      EXPECT_EQ(in_place.globals, handled.globals);
    }
    const int counted = ForwardedHandlers::total();
    EXPECT_TRUE(outcome(c) == in_place) << "again in place";
    EXPECT_EQ(ForwardedHandlers::total(), counted) << "the standard handlers are back";
  }
}

// A handler bound in the table while a script runs (from a command) serves the rest of that run,
// opcodes the loop would run in place included.
TEST_F(ScriptTest, AHandlerBoundDuringARunServesTheRestOfIt) {
  // The counters are static and keep what earlier tests in the same process counted, so they start
  // from 0 here.
  std::fill(std::begin(ForwardedHandlers::calls), std::end(ForwardedHandlers::calls), 0);
  struct Restore {
    ~Restore() { ForwardedHandlers::restore(kScrPushS); }
  } restore;
  command(132, 0, [] {
    ForwardedHandlers::bind(kScrPushS);
    return 1;
  });
  ScriptBuilder s;
  s.proc("main").push_short(1).comm(132).push_short(2).push_short(3).op(bf::Add).comm(kProbe).pop_global_int(9).end();
  ScrProcessRecord* r = start(s);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(run(r), std::vector<int32_t>{2});
  EXPECT_EQ(ForwardedHandlers::calls[kScrPushS], 2);
  EXPECT_EQ(ForwardedHandlers::total(), 2);
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].value, 5);
  // The 1 pushed before the command still lies under the sum 5, and the pop after the probe takes
  // it off, so that End finds an empty stack.
  EXPECT_EQ(probes()[0].depth, 2);
  scrReleaseScript(r);
}

// A procedure or label row whose start lies outside the code (at 2^31 or above among them, which
// an int32_t reads as negative) ends the script with its line, on the loop's road and on the
// handlers' alike.
TEST_F(ScriptTest, AStartOutsideTheCodeIsRefusedWithItsLineOnBothRoads) {
  struct Case {
    const char* name;
    void (*body)(ScriptBuilder&);
    // Selects the table whose row is changed: the label table for Goto and IF, the procedure table
    // for Jmp and Call.
    bool label;  // the row patched is the label's, else the procedure's "far"
    const char* report;
  };
  const Case cases[] = {
      {"Jmp", [](ScriptBuilder& s) { s.jmp("far"); }, false, "procedure 1 starts at instruction"},
      {"Call", [](ScriptBuilder& s) { s.call("far"); }, false, "procedure 1 starts at instruction"},
      {"Goto", [](ScriptBuilder& s) { s.go_to("l"); }, true, "label 0 starts at instruction"},
      {"IF taken", [](ScriptBuilder& s) { s.push_short(0).if_zero_goto("l"); }, true, "label 0 starts at instruction"},
  };
  struct Restore {
    ~Restore() {
      for (int op = 0; op < kScrOpcodeCount; ++op) ForwardedHandlers::restore(op);
    }
  };
  for (const Case& c : cases) {
    // The first two starts are negative when read as int32_t, so a check that only asked whether
    // the start is below the code size would let them through. 0x7FFFFFFF is the largest start
    // that stays positive, and the last one is the smallest that is outside.
    for (uint32_t at : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0u}) {
      for (bool handlers : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(at) + (handlers ? " through the handlers" : " in place"));
        Restore restore;
        std::fill(std::begin(ForwardedHandlers::calls), std::end(ForwardedHandlers::calls), 0);
        if (handlers)
          for (int op = 0; op < kScrOpcodeCount; ++op) ForwardedHandlers::bind(op);
        ScriptBuilder s;
        s.proc("main");
        c.body(s);
        s.push_short(1).comm(kProbe).end().label("l").push_short(2).comm(kProbe).end();
        s.proc("far").push_short(3).comm(kProbe).end();
        // Taken after the last instruction has been added, so it is the number of words in the
        // code and also the first index outside it.
        const uint32_t code = static_cast<uint32_t>(s.here());
        ScrProcessRecord* r = start(s);
        ASSERT_NE(r, nullptr);
        // 0 stands for the first index past the code.
        const uint32_t to = at ? at : code;
        // The script has one label, in row 0. Its procedures are main in row 0 and far in row 1,
        // so row 1 is the one to change. The row is changed in the placed image after the start,
        // which means the script starts from a correct table and meets the bad row only when it
        // jumps.
        ScrNameEntry* row = qz_guest_ptr<ScrNameEntry>(c.label ? r->labels : r->procedures) + (c.label ? 0 : 1);
        row->index = to;
        probes().clear();
        testing::internal::CaptureStderr();
        const std::vector<int32_t> results = run(r);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(results, std::vector<int32_t>{2}) << "the script ends";
        // The start is written as an unsigned number: 0x80000000 must be reported as 2147483648
        // and 0xFFFFFFFF as 4294967295, not as negative values.
        const std::string line = std::string(c.report) + " " + std::to_string(to) + " outside the code of " +
                                 std::to_string(code) + " words";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_TRUE(probes().empty()) << "nothing ran past the jump";
        if (handlers) {
          EXPECT_GT(ForwardedHandlers::total(), 0);
        }
        scrReleaseScript(r);
      }
    }
  }
}

}  // namespace

namespace {

// A script that never yields stops the run in order: the line names the script's image and its
// procedure, and the exit code is the orderly stop's.
TEST_F(ScriptTest, AScriptThatNeverYieldsStopsTheRunInOrder) {
  FreshProcess fresh;
  ScriptBuilder s;
  s.proc("first").end();
  // Each pass pushes one entry and pops it again, so the depth never grows and no stack fault can
  // end the script. Only the limit on instructions without a yield stops it.
  s.proc("spin").label("top").push_short(1).op(bf::PopLIX, 0).go_to("top");
  s.locals(1, 0);
  // The script starts with procedure 1, spin, and not with the first one. The stop line must name
  // the procedure that is running, so it has to show spin and the index 1.
  ScrProcessRecord* r = start(s, 1);
  ASSERT_NE(r, nullptr);
  // EXPECT_EXIT runs the statement in a child process and checks its exit code and its text on
  // standard error. The script in this process never runs, so its record is still there to be
  // released afterwards.
  EXPECT_EXIT(run(r, 1), ::testing::ExitedWithCode(kPendingStopExitCode),
              "qzpc: script at 0x[0-9A-F]+, procedure <spin> \\(1\\): 10000000 instructions without yielding; the "
              "run stops \\(exit code 4\\)");
  scrReleaseScript(r);
}

}  // namespace
