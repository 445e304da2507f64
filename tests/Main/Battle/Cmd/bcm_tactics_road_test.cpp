// The Tactics command on the battle panels' own road: the facade's begin of input builds the
// operation rows from the battle's party, the update task's frames open them from the wheel, open
// a member's tactics list in the command panel's sub-window and apply the change when the rows are
// left, and the draw task lays the tactics page out. Only the text service is stood in for; the
// modules not built yet report trap lines, which continue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../../Kernel/engine_standin.h"
#include "../../../Kernel/task_fixture.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "battle_table_builder.h"

namespace {

constexpr GuestAddress kBtl = 0x1C00000;
constexpr GuestAddress kUnits = 0x1C10000;
constexpr uint16_t kCircle = 0x20, kCross = 0x40;

std::vector<std::string> gTexts;
GuestAddress gNext = 0x6000;

const BcmTacticsCalls kText = [] {
  BcmTacticsCalls k = bcm_default_tactics_calls();
  k.text = [](const char* s, int32_t, int32_t, int32_t) -> GuestAddress {
    gTexts.push_back(s ? s : "");
    // Each stood-in text is an empty, aligned list record of its own: the page layout places it.
    const GuestAddress a = gNext;
    gNext += 0x80;
    std::memset(qz_g2h(a), 0, 0x80);
    return a;
  };
  k.set_colour = [](GuestAddress, uint32_t) {};
  return k;
}();
const BcmCalls kRelease = [] {
  BcmCalls k = bcm_default_calls();
  k.release_text = [](GuestAddress) { return 1; };  // the stood-in texts are no glyph lists
  return k;
}();
const OpDrawCalls kDraw = {[](uint32_t, uint32_t) {}, [](int32_t, uint32_t) { return 1; },
                           [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) {}};

void plant_party() {
  auto* b = qz_guest_ptr<BtlWork>(kBtl);
  std::memset(b, 0, sizeof *b);
  const struct {
    int32_t id;
    uint16_t charId;
  } members[] = {{10, 1}, {12, 2}, {13, 3}};
  GuestAddress prev = 0;
  for (int i = 0; i < 3; ++i) {
    const GuestAddress a = kUnits + 0x1000 * static_cast<GuestAddress>(i);
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    u->id = members[i].id;
    u->charId = members[i].charId;
    u->options = kBtlUnitOptOnField;
    u->prev = prev;
    if (prev) btl_unit_at(prev)->next = a;
    else b->unitLists[kBtlSideParty].oldest = a;
    b->unitLists[kBtlSideParty].newest = a;
    prev = a;
  }
}

class TacticsRoad : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    testing::internal::CaptureStderr();  // the trap lines of the modules not built yet
    // No resident rush set: an earlier test may have left its planted one behind.
    for (GuestAddress a : {kBtlWorkPointer, kBpRootTask, kBpSemblanSlot, kBsRootRushSet}) qz_guest_write32(a, 0);
    battle_table::plant_fusion_table(0x1D40000);  // offers no fusion spell
    // The story flags that open tactics 2, 3, 4, 6 and 8 stay clear: the list offers five.
    for (int32_t f : {390, 4887, 320, 321, 4634, 4635, 4636, 4637, 4638}) datSetFlag(f, 0);
    datSetFlag(321, 1);  // the support character is character 4
    gTexts.clear();
    gNext = 0x6000;
    bcm_use_tactics_calls(&kText);
    bcm_use_calls(&kRelease);
    opDrawUseCalls(&kDraw);
    battle = kwlnTaskCreate(nullptr, "battle", 10, nullptr, nullptr, nullptr);
    panel = bpRootCreateTasks(battle);
    ASSERT_NE(panel, nullptr);
    plant_party();
    qz_guest_write32(kBtlWorkPointer, kBtl);
    datSetAiTactic(2, 1);
    datSetAiTactic(3, 1);
    std::memset(qz_guest_ptr<HPadRecord>(kwln::kPads), 0, sizeof(HPadRecord));
  }
  void TearDown() override {
    kwlnTaskDestroyWithHierarchy(battle);
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
    qz_guest_write32(kBtlWorkPointer, 0);
    testing::internal::GetCapturedStderr();
    bcm_use_tactics_calls(nullptr);
    bcm_use_calls(nullptr);
    opDrawUseCalls(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  // One frame of both panel tasks with these buttons triggered (and repeated).
  void frame(uint16_t buttons = 0) const {
    HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
    p.pressed = p.repeat = buttons;
    bpRootUpdateBattlePanelTask(panel);
    bpRootUpdateBattlePanelDrawTask(panel);
    p.pressed = p.repeat = 0;
  }
  uint32_t menu(uint32_t at) const { return qz_guest_read32(qz_h2g(bcm_work()) + at); }

  KwlnTask* battle = nullptr;
  KwlnTask* panel = nullptr;
  QzpcEeFloatModeScope mode_;
};

TEST_F(TacticsRoad, AMembersTacticIsChosenInTheCommandPanelAndAppliedWhenTheRowsAreLeft) {
  bpRootBeginCommandInput();
  ASSERT_NE(bcm_work(), nullptr);
  // All Members, member 3, member 2, the support row; Tactics available.
  EXPECT_EQ(menu(bcm::kOperationRowCount), 4u);
  EXPECT_NE(menu(bcm::kAvailable) & bcm::kAvTactics, 0u);
  frame();  // the frame input opened in

  qz_guest_write32(qz_h2g(bcm_work()) + bcm::kRootCursor, 3);
  frame(kCross);
  EXPECT_EQ(menu(bcm::kState), 4u);
  const BcmPanelWork* p = bcmPanelWork();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->listKind, 3);
  EXPECT_EQ(p->entryCount, 4);
  EXPECT_EQ(gTexts.front(), "All Members");

  frame();  // the cursor stays: no direction held
  frame(0x4000);  // Down to member 3
  EXPECT_EQ(reinterpret_cast<const BpList*>(bcm_work() + bcm::kLists + 3 * sizeof(BpList))->cursor, 1);
  for (int i = 0; i < 3; ++i) frame();  // the list window in place
  frame(kCross);
  EXPECT_EQ(menu(bcm::kState), 5u);
  EXPECT_EQ(p->subState, 1);
  EXPECT_EQ(p->subEntryCount, 5);  // 1, 5, 7, 9 and character 3's 10
  for (int i = 0; i < 6; ++i) frame();  // the sub-window opens over six drawn frames
  EXPECT_EQ(p->subTick, 6);

  frame(0x4000);  // Down to "Heal/Support"
  frame(kCross);
  EXPECT_EQ(p->subState, 0);  // closing
  EXPECT_EQ(menu(bcm::kOperationRows + 24 + 16), 5u);
  EXPECT_EQ(datGetAiTactic(3), 1);  // not yet applied
  for (int i = 0; i < 7; ++i) frame();
  EXPECT_EQ(menu(bcm::kState), 4u);

  frame(kCircle);
  EXPECT_EQ(menu(bcm::kState), 0u);
  EXPECT_EQ(datGetAiTactic(3), 5);
  EXPECT_EQ(datGetAiTactic(2), 1);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(menu(bcm::kFlags) & bcm::kOperationTexts, 0u);  // released once the panel is still
  bpRootEndCommandInput();
}

}  // namespace
