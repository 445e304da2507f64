// Script command 184, bound to its entry of the script command table: a script reads a cut flag
// and goes on in the same step.
#include <gtest/gtest.h>

#include "../Script/script_fixture.h"
#include "Event/evt_service.h"
#include "Kernel/process.h"

using namespace script_test;

namespace {

constexpr int kGetCutFlag = 184;

std::vector<int> sAsserts;
void heard(const char*, int line) { sAsserts.push_back(line); }

TEST_F(ScriptTest, CommandOneEightyFourGivesTheCutFlagAndCompletesAtOnce) {
  // The executable's entry: a guest function address and one argument; the binding tables put
  // the native body behind that address.
  auto* e = qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8u * kGetCutFlag);
  e->function = 0x1F40000;
  qzpc_apply_patches();
  EXPECT_EQ(qz_fn_g2h(e->function), reinterpret_cast<const void*>(&evtGetCutFlagCommand));
  e->argumentCount = 1;
  gScrMemory = kScrGlobalArea;
  for (int i = 0; i < 10; ++i) evtSetCutFlag(i, 40 + i);
  sAsserts.clear();
  Q_AssertObserve(heard);
  ScriptBuilder s;
  s.proc("c");
  for (int16_t index : {3, 9, 10, -1}) s.push_short(index).comm(kGetCutFlag).op(bf::PushREG).comm(kProbe);
  s.end();
  ScrProcessRecord* r = start(s);
  // All four reads and their probes run in the first frame: the command never waits.
  EXPECT_EQ(scrForceTraceCode(r), 2);
  Q_AssertObserve(nullptr);
  ASSERT_EQ(probes().size(), 4u);
  EXPECT_EQ(probes()[0].value, 43);
  EXPECT_EQ(probes()[1].value, 49);
  EXPECT_EQ(probes()[2].value, -1);
  EXPECT_EQ(probes()[3].value, -1);
  EXPECT_EQ(sAsserts.size(), 2u);  // the two indexes outside 0..9
  scrReleaseScript(r);
}

}  // namespace
