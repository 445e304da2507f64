// An AI script procedure as the interpreter runs it: the commands come through the script
// command table with their arguments from the script's stack, answer through the result
// register, and decide for the action that is the script's user data.
#include <vector>

#include "Kernel/game_heap.h"
#include "btl_ai_script_fixture.h"
#include "script_builder.h"

namespace {

using namespace ai_script_test;

constexpr GuestAddress kHeap = 0x1C00000, kImage = 0x1D00000;

class AiScriptRoad : public AiScriptTest {
 protected:
  void SetUp() override {
    AiScriptTest::SetUp();
    qz_guest_write32(kScrCurrentScript, 0);
    std::memset(qz_g2h(kScrListCount), 0, 12);
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    H_Malloc_Init(qz_g2h(kHeap), 512 * 1024);
    qz_guest_write32(kScrCommandCount, 0x200);
  }
  static void argc(uint32_t id, int32_t n) { qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * id)->argumentCount = n; }
};

TEST_F(AiScriptRoad, AProcedureAsksAConditionAndSetsTheCommandOfItsAction) {
  action(1, 0);
  const GuestAddress me = action(0, 1, 30);
  argc(0x33, 1);
  argc(0x71, 1);
  argc(0x1c9, 0);
  // result0 = MyHp(30); result1 = average own level; summon enemy 3.
  ScriptBuilder s;
  s.proc("AI_TEST")
      .push_int(30).comm(0x33).op(bf::PushREG).pop_global_int(0)
      .comm(0x1c9).op(bf::PushREG).pop_global_int(1)
      .push_int(0x1003).comm(0x71)
      .end();
  const std::vector<uint8_t> image = s.build();
  std::memcpy(qz_g2h(kImage), image.data(), image.size());
  testing::internal::CaptureStdout();
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  ASSERT_NE(r, nullptr);
  r->userData = me;
  const int32_t ran = scrTraceCode(r);
  EXPECT_EQ(r->depth, 0) << "every command's arguments were taken";
  scrReleaseScript(r);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ran, 2) << "the procedure ran to its end";
  EXPECT_EQ(qz_guest_read32(kScrGlobalArea), 1u);
  EXPECT_EQ(qz_guest_read32(kScrGlobalArea + 4), 7u);
  EXPECT_EQ(cmd(me).kind, kBtlCommandSummon);
  EXPECT_EQ(cmd(me).summonIds[0], 3);
}

}  // namespace
