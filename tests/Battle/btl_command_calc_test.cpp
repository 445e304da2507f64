// The command calculation task: root commands from the acting unit's bad status, the facade's
// result turned into the action's command and the calc state through the real task pass, the
// frozen states and re-opening, the return from target selection, the debug pages with their
// codes and drawing, the teardown, the refusal messages and the two packets. Work, action, unit
// and data unit are planted in guest memory; the facade and the rules are recording stand-ins.
#include "Battle/btl_command_calc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_debug_menu.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kAction = 0x1E10000;
constexpr GuestAddress kTarget = 0x1E11000;
constexpr GuestAddress kUnit = 0x1E20000;
constexpr GuestAddress kTargetUnit = 0x1E21000;
constexpr GuestAddress kDat = 0x1E30000;
constexpr GuestAddress kPageUpdate = 0x1F00100;
constexpr GuestAddress kPageDraw = 0x1F00110;

std::vector<std::string> calls;
struct Answers {
  int32_t rush = 0, escape = 0, fade = 0, loading = 0, offerPending = 0, offerOpen = 0, attackSkill = 77;
  uint16_t encounter = 1;
  bool has = false;
  BtlCommandResult result{};
  std::vector<int32_t> codes;  // what the debug page update answers, in order
} ans;

void call(std::string s) { calls.push_back(std::move(s)); }
std::string num(const char* what, long v) { return std::string(what) + " " + std::to_string(v); }

BtlCommandCalcCalls standins() {
  BtlCommandCalcCalls c = btlCommandCalcDefaultCalls();
  c.begin_input = [] { call("begin"); };
  c.end_input = [] { call("end"); };
  c.has_result = [] { return ans.has ? 1 : 0; };
  c.get_result = [](BtlCommandResult* r) { *r = ans.result; };
  c.cancel_selection = [] { call("cancel selection"); };
  c.reopen_menu = [] { call("reopen menu"); };
  c.complete_selection = [](int32_t id) { call(num("complete", id)); };
  c.strip_message = [](int32_t h, int32_t id) { call(num("message", id) + num(" handle", h)); };
  c.request_resources = [] { call("request resources"); };
  c.loading_resources = [] { return ans.loading; };
  c.offer_pending = [] { return ans.offerPending; };
  c.open_offer = [] { call("open offer"); };
  c.offer_open = [] { return ans.offerOpen; };
  c.rush_hide = [] { call("rush hide"); };
  c.rush_unhide = [] { call("rush unhide"); };
  c.enable_attack = [] { call("+attack"); };
  c.disable_attack = [] { call("-attack"); };
  c.enable_skill = [] { call("+skill"); };
  c.disable_skill = [] { call("-skill"); };
  c.enable_item = [] { call("+item"); };
  c.disable_item = [] { call("-item"); };
  c.enable_semblan = [] { call("+semblan"); };
  c.disable_semblan = [] { call("-semblan"); };
  c.enable_escape = [] { call("+escape"); };
  c.disable_escape = [] { call("-escape"); };
  c.enable_tactics = [] { call("+tactics"); };
  c.enable_wait = [] { call("+wait"); };
  c.rush_possible = [] { return ans.rush; };
  c.stop_rush = [] { call("stop rush"); };
  c.can_escape = [](GuestAddress a, int32_t arg) { return a == kAction && arg == 0 ? ans.escape : -1; };
  c.boss_rules = [] { call("boss rules"); };
  c.fade_holds = [] { return ans.fade; };
  c.attack_skill = [](DatUnit* d) { return qz_h2g(d) == kDat ? ans.attackSkill : -1; };
  c.card_skill = [](int32_t item) { return item + 1000; };
  c.analyse = [](int32_t id) { call(num("analyse", id)); };
  c.encounter = [] { return ans.encounter; };
  c.set_flag = [](int32_t f, int32_t v) { call(num("flag", f) + num(" =", v)); };
  c.limit_frozen = [](int32_t on) { call(num("frozen", on)); };
  c.limit_paused = [](int32_t on) { call(num("paused", on)); };
  c.limit_seconds = [] { return 42; };
  return c;
}

// The debug page bodies: the update answers the scripted codes, the draw records its page.
int32_t page_update(void* page, void* action) {
  call(num("update page", static_cast<long>((qz_h2g(page) - kBtlDebugRootPage) / 48)) +
       (qz_h2g(action) == kAction ? "" : " wrong action"));
  if (ans.codes.empty()) return 0;
  const int32_t code = ans.codes.front();
  ans.codes.erase(ans.codes.begin());
  return code;
}
void page_draw(void* page, int32_t x, int32_t y, void* action) {
  call(num("draw page", static_cast<long>((qz_h2g(page) - kBtlDebugRootPage) / 48)) + num(" x", x) + num(" y", y) +
       (qz_h2g(action) == kAction ? "" : " wrong action"));
}

BtlDebugCommandPage* page(int k) { return qz_guest_ptr<BtlDebugCommandPage>(kBtlDebugRootPage + 48u * k); }

class BtlCommandCalc : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    for (GuestAddress a : {kAction, kTarget}) std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    for (GuestAddress u : {kUnit, kTargetUnit}) std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(kDat), 0, sizeof(DatUnit));
    std::memset(page(0), 0, 6 * sizeof(BtlDebugCommandPage));
    act()->unit = kUnit;
    qz_guest_ptr<BtlUnit>(kUnit)->datUnit = kDat;
    qz_guest_ptr<BtlAction>(kTarget)->unit = kTargetUnit;
    qz_guest_ptr<BtlUnit>(kTargetUnit)->id = 23;
    w()->messageHandle = 9;
    battle_ = make("battle", 10);
    w()->battleTask = qz_h2g(battle_);
    qz_fn_register_sig(kPageUpdate, reinterpret_cast<const void*>(&page_update), "ipp");
    qz_fn_register_sig(kPageDraw, reinterpret_cast<const void*>(&page_draw), "vpiip");
    ans = Answers{};
    calls.clear();
    static BtlCommandCalcCalls c;
    c = standins();
    btlCommandCalcUseCalls(&c);
  }
  void TearDown() override {
    if (KwlnTask* t = kwlnTaskGetTaskByName("battle")) kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
    btlPacketDestroyAll();
    btlCommandCalcUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  static BtlAction* act() { return qz_guest_ptr<BtlAction>(kAction); }
  static DatUnit* dat() { return qz_guest_ptr<DatUnit>(kDat); }
  static BtlCommandCalcWork* calc() {
    KwlnTask* t = w()->commandCalcTask ? qz_guest_ptr<KwlnTask>(w()->commandCalcTask) : nullptr;
    return t ? static_cast<BtlCommandCalcWork*>(kwlnTaskGetWorkData(t)) : nullptr;
  }
  // Creates the task and lets one task pass start it; the calls of the creation are cleared.
  void start() {
    ASSERT_NE(btlEffectCreateBattleCommandCalcTask(kAction), 0u);
    kwlnTaskMain();
    calls.clear();
  }
  // One task pass with a facade result ready.
  void decide(uint32_t kind, uint32_t subKind = 0) {
    ans.has = true;
    ans.result = BtlCommandResult{};
    ans.result.kind = kind, ans.result.subKind = subKind;
    ans.result.itemId = 31, ans.result.skillId = 324, ans.result.semblanId = 12, ans.result.unitId = 0x10005;
    kwlnTaskMain();
  }
  KwlnTask* battle_ = nullptr;
};

TEST_F(BtlCommandCalc, CreationMakesTheTaskPairAndSetsRootCommandsFromTheBadStatus) {
  struct Case {
    uint32_t status;
    uint16_t flagsA;
    int32_t escape;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 0, 1, {"+attack", "+escape", "+skill", "+item", "-semblan", "+tactics", "+wait", "boss rules", "begin"}},
      {0x20, kBtlActASemblanChange, 0,
       {"-attack", "-escape", "-skill", "-item", "+semblan", "+tactics", "+wait", "boss rules", "begin"}},
      {0x4, 0, 0, {"+attack", "-escape", "-skill", "+item", "-semblan", "+tactics", "+wait", "boss rules", "begin"}},
      {0x80000, 0, 1, {"-attack", "+escape", "-skill", "-item", "-semblan", "+tactics", "+wait", "boss rules", "begin"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.status);
    dat()->badStatus = k.status;
    act()->flagsA = k.flagsA;
    ans.escape = k.escape;
    page(0)->parent = 0x1234, page(0)->child = 0x5678;
    calls.clear();
    const GuestAddress t = btlEffectCreateBattleCommandCalcTask(kAction);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(calls, k.expected);
    EXPECT_EQ(w()->commandCalcTask, t);
    KwlnTask* calcTask = qz_guest_ptr<KwlnTask>(t);
    EXPECT_STREQ(calcTask->name, "battle_command_calc");
    EXPECT_EQ(calcTask->priority, 10u);
    EXPECT_EQ(calcTask->parent, qz_h2g(battle_));
    KwlnTask* draw = kwlnTaskGetTaskByName("battle_command_draw");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->priority, 4207u);
    EXPECT_EQ(draw->parent, t);
    EXPECT_EQ(draw->work, calcTask->work);
    const BtlCommandCalcWork* c = calc();
    EXPECT_EQ(c->state, kBtlCalcWaiting);
    EXPECT_EQ(c->action, kAction);
    EXPECT_EQ(c->rootPage, kBtlDebugRootPage);
    EXPECT_EQ(c->currentPage, kBtlDebugRootPage);
    EXPECT_EQ(c->task, t);
    EXPECT_EQ(page(0)->parent, 0u);
    EXPECT_EQ(page(0)->child, 0u);
    btlEffectDestroyBattleCommandCalcTaskByName();
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
    EXPECT_EQ(w()->commandCalcTask, 0u);
  }
}

TEST_F(BtlCommandCalc, ASecondCreationGivesNoneAndOnlyClearsTheRushBit) {
  ans.rush = 1;
  start();
  const GuestAddress first = w()->commandCalcTask;
  w()->flags = 0x4000;
  EXPECT_EQ(btlEffectCreateBattleCommandCalcTask(kAction), 0u);
  EXPECT_EQ(w()->flags, 0u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(w()->commandCalcTask, first);
}

TEST_F(BtlCommandCalc, TheFacadeResultBecomesTheActionsCommandAndTheCalcState) {
  struct Case {
    uint32_t kind, subKind;
    uint16_t state, skill, item, semblan;
    const char* call;
  } cases[] = {
      {1, 0, kBtlCalcWithTarget, 77, 0, 0, nullptr},    // attack: the unit's attack skill
      {2, 0, kBtlCalcWithTarget, 324, 0, 0, nullptr},   // skill
      {3, 0, kBtlCalcWithTarget, 1031, 31, 0, nullptr}, // item and the skill it uses
      {4, 0, kBtlCalcNoTarget, 0, 0, 0, nullptr},       // selection request without skill
      {4, 1, kBtlCalcWithTarget, 324, 0, 0, nullptr},
      {4, 2, kBtlCalcWithTarget, 324, 0, 0, nullptr},
      {4, 4, kBtlCalcNoTarget, 0, 0, 0, nullptr},       // only the low two bits count
      {5, 0, kBtlCalcNoTarget, 0, 0, 12, nullptr},      // Semblan change
      {6, 0, kBtlCalcNoTarget, 0, 0, 0, nullptr},
      {7, 0, kBtlCalcNoTarget, 0, 0, 0, nullptr},
      {10, 0, kBtlCalcAnalysis, 0, 0, 0, "analyse 65541"},
      {13, 0, kBtlCalcRush, 0, 0, 0, nullptr},
      {9, 0, kBtlCalcWaiting, 0, 0, 0, nullptr},        // unknown kinds change no state
  };
  start();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind * 10 + k.subKind);
    calc()->state = kBtlCalcWaiting;
    std::memset(&act()->command, 0, sizeof act()->command);
    calls.clear();
    decide(k.kind, k.subKind);
    EXPECT_EQ(act()->command.kind, static_cast<int16_t>(k.kind));
    EXPECT_EQ(calc()->state, k.state);
    EXPECT_EQ(act()->command.skillId, k.skill);
    EXPECT_EQ(act()->command.itemId, k.item);
    EXPECT_EQ(act()->command.semblanId, k.semblan);
    std::vector<std::string> expected = {"flag 5132 = 0", "flag 5129 = 0"};
    if (k.call) expected.push_back(k.call);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(btlEffectGetBattleCommandCalcState(), k.state);
  }
}

TEST_F(BtlCommandCalc, DecidedStatesFreezeThePollUntilInputIsReopened) {
  start();
  decide(2);
  ASSERT_EQ(calc()->state, kBtlCalcWithTarget);
  act()->command.skillId = 5;
  calls.clear();
  kwlnTaskMain();  // frozen: nothing is read, not even the flags
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(act()->command.skillId, 5);

  func_002bed10();  // a refused skill: the menu is re-opened
  EXPECT_EQ(calls, std::vector<std::string>{"reopen menu"});
  EXPECT_EQ(calc()->state, kBtlCalcWaiting);

  decide(4, 1);
  calls.clear();
  func_002bed10();  // a cancelled selection request
  EXPECT_EQ(calls, std::vector<std::string>{"cancel selection"});

  decide(4, 1);
  calls.clear();
  func_002bedd0(kTarget);  // the request completed with the target's unit
  EXPECT_EQ(calls, std::vector<std::string>{"complete 23"});
  EXPECT_EQ(calc()->state, kBtlCalcWaiting);

  decide(2);
  calls.clear();
  func_002bedd0(kTarget);  // a plain skill: nothing to complete
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(calc()->state, kBtlCalcWaiting);

  // While the fade holds or the command tasks are idle nothing is polled.
  calls.clear();
  ans.fade = 1;
  kwlnTaskMain();
  ans.fade = 0;
  w()->testFlags = 0x4;
  kwlnTaskMain();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(calc()->state, kBtlCalcWaiting);
}

TEST_F(BtlCommandCalc, WithoutATaskTheStateIsFiveAndTheCallsDoNothing) {
  EXPECT_EQ(btlEffectGetBattleCommandCalcState(), kBtlCalcNoTarget);
  func_002bed10();
  func_002bedd0(kTarget);
  func_002bf850();
  btlEffectDestroyBattleCommandCalcTaskByName();
  EXPECT_TRUE(calls.empty());
}

TEST_F(BtlCommandCalc, TheTeardownClosesInputAndGivesTheRushToggleBack) {
  ans.rush = 1;
  start();
  EXPECT_EQ(w()->flags & 0x4000, 0u);
  btlEffectDestroyBattleCommandCalcTaskByName();
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(calls, (std::vector<std::string>{"end", "rush unhide"}));
  EXPECT_EQ(w()->flags & 0x4000, 0x4000u);
  EXPECT_EQ(w()->commandCalcTask, 0u);
  EXPECT_EQ(kwlnTaskGetTaskByName("battle_command_calc"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("battle_command_draw"), nullptr);
  EXPECT_EQ(btlEffectGetBattleCommandCalcState(), kBtlCalcNoTarget);
  // A new command input can start again.
  EXPECT_NE(btlEffectCreateBattleCommandCalcTask(kAction), 0u);
}

TEST_F(BtlCommandCalc, TheDebugMenuFollowsThePageCodesAndDrawsTheOpenPages) {
  w()->testFlags = 0x2000000;
  start();
  for (int k : {0, 4}) page(k)->update = kPageUpdate, page(k)->draw = kPageDraw;
  page(0)->child = kBtlDebugRootPage + 4 * 48;  // the root's update links it when it opens a page
  page(4)->parent = kBtlDebugRootPage;

  ans.codes = {2};  // open: the skill page takes the input
  kwlnTaskMain();
  EXPECT_EQ(calls, (std::vector<std::string>{"flag 5132 = 1", "flag 5129 = 1", "update page 0", "draw page 0 x 16 y 300",
                                             "draw page 4 x 16 y 300"}));
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage + 4 * 48);

  ans.codes = {4};  // decided and back: the root has the input again, its child link cleared
  kwlnTaskMain();
  EXPECT_EQ(calc()->state, kBtlCalcWithTarget);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage);
  EXPECT_EQ(page(0)->child, 0u);

  // Re-opening from state 3 passes through 6 for exactly one update before the pages are polled.
  func_002bed10();
  EXPECT_EQ(calc()->state, kBtlCalcReopen);
  calls.clear();
  kwlnTaskMain();
  EXPECT_EQ(calc()->state, kBtlCalcWaiting);
  EXPECT_EQ(calls, (std::vector<std::string>{"flag 5132 = 1", "flag 5129 = 1", "draw page 0 x 16 y 300"}));
  ans.codes = {6};
  calls.clear();
  kwlnTaskMain();
  EXPECT_EQ(calls.at(2), "update page 0");
  EXPECT_EQ(calc()->state, kBtlCalcNoTarget);

  // Back from target selection in the debug menu: only state 3 is re-opened.
  func_002bedd0(kTarget);
  EXPECT_EQ(calc()->state, kBtlCalcNoTarget);
  calc()->state = kBtlCalcWithTarget;
  func_002bedd0(kTarget);
  EXPECT_EQ(calc()->state, kBtlCalcReopen);

  // Go back with no parent and unknown codes change nothing.
  calc()->state = kBtlCalcWaiting;
  ans.codes = {1, 5};
  kwlnTaskMain();
  kwlnTaskMain();
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage);
  EXPECT_EQ(calc()->state, kBtlCalcWaiting);
}

TEST_F(BtlCommandCalc, RefusalMessagesFollowTheBadStatusOfTheActingUnit) {
  struct Case {
    int command;
    uint32_t status;
    uint16_t encounter;
    int32_t escape;
    int32_t message;  // -1 none
  } cases[] = {
      {1, 0x20, 1, 0, 205}, {2, 0x20, 1, 0, 205}, {3, 0x20, 1, 0, 205}, {1, 0x40, 1, 0, 206},
      {2, 0x44, 1, 0, 206}, {1, 0x4, 1, 0, -1},   {2, 0x4, 1, 0, 208},  {3, 0x4, 1, 0, -1},
      {3, 0, 429, 0, 209},  {3, 0x40, 429, 0, 206}, {1, 0, 429, 0, -1}, {5, 0, 1, 0, 214},
      {6, 0, 1, 1, -1},     {6, 0, 1, 0, 215},    {12, 0, 1, 0, 215},   {7, 0x20, 1, 0, -1},
      {4, 0x20, 1, 0, -1},
  };
  start();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command * 1000 + k.status);
    dat()->badStatus = k.status;
    ans.encounter = k.encounter;
    ans.escape = k.escape;
    calls.clear();
    func_002bf690(k.command);
    if (k.message < 0) EXPECT_TRUE(calls.empty());
    else EXPECT_EQ(calls, std::vector<std::string>{num("message", k.message) + " handle 9"});
  }
  // The command menu's wrappers, one per root command.
  dat()->badStatus = 0x4;
  ans.escape = 0;
  calls.clear();
  for (void (*f)() : {func_002bf850, func_002bf8b0, func_002bf8e0, func_002bf910, func_002bf880, func_002bf940}) f();
  EXPECT_EQ(calls, (std::vector<std::string>{"message 208 handle 9", "message 214 handle 9", "message 215 handle 9"}));
}

TEST_F(BtlCommandCalc, ThePanelLoadAndFusionOfferPacketsStepThroughTheFacade) {
  BtlPacket* load = btlEffectCreateBattlePanelLoadPacket();
  EXPECT_EQ(load->kindId, 0x508u);
  EXPECT_EQ(load->flags & kBtlPacketCancellable, 0);
  void* lp = qz_g2h(load->payload);
  ans.loading = 1;
  EXPECT_EQ(btlEffectUpdateBattlePanelLoadPacket(lp), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"request resources"});
  EXPECT_EQ(btlEffectUpdateBattlePanelLoadPacket(lp), 0);
  ans.loading = 0;
  EXPECT_EQ(btlEffectUpdateBattlePanelLoadPacket(lp), 1);
  EXPECT_EQ(calls.size(), 1u);

  BtlPacket* offer = func_002bddd0();
  EXPECT_EQ(offer->kindId, 0x50Bu);
  void* op = qz_g2h(offer->payload);
  calls.clear();
  EXPECT_EQ(btlEffectUpdateFusionOfferPacket(op), 1);  // nothing pending: done at once
  EXPECT_TRUE(calls.empty());

  BtlPacket* offer2 = func_002bddd0();
  void* op2 = qz_g2h(offer2->payload);
  ans.offerPending = 1, ans.rush = 1, ans.offerOpen = 1;
  w()->flags = 0x4000;
  EXPECT_EQ(btlEffectUpdateFusionOfferPacket(op2), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"stop rush", "rush hide", "open offer"}));
  EXPECT_EQ(w()->flags, 0u);
  EXPECT_EQ(btlEffectUpdateFusionOfferPacket(op2), 0);  // still open
  ans.offerOpen = 0;
  EXPECT_EQ(btlEffectUpdateFusionOfferPacket(op2), 1);
  EXPECT_EQ(w()->flags, 0x4000u);
  EXPECT_EQ(calls.back(), "rush unhide");
  for (BtlPacket* p : {load, offer, offer2}) btlPacketTeardown(p);

  // The countdown pass-throughs.
  calls.clear();
  func_002bfc50(1);
  func_002bfc70(0);
  EXPECT_EQ(func_002bfc90(), 42);
  EXPECT_EQ(calls, (std::vector<std::string>{"frozen 1", "paused 0"}));
}

// ---- The debug command menu's own pages, reached through the debug option ----

class BtlDebugMenu : public BtlCommandCalc {
 protected:
  static constexpr GuestAddress kEnemyRows = 0x1E50000, kSkillRows = 0x1E60000;
  void SetUp() override {
    BtlCommandCalc::SetUp();
    // The acting unit: an enemy whose row names its attack and its eight skills.
    std::memset(qz_g2h(kEnemyRows), 0, sizeof(DatEnemyRow) * 4);
    DatEnemyRow* row = qz_guest_ptr<DatEnemyRow>(kEnemyRows + sizeof(DatEnemyRow) * 2);
    row->attackSkill = 12;
    const uint16_t skills[8] = {300, 7, 0, 464, 41, 9, 2, 7};
    std::memcpy(row->skills, skills, sizeof skills);
    qz_guest_write32(kDatEnemyTableWord, kEnemyRows);
    dat()->flags = kDatUnitEnemy;
    dat()->charId = 2;
    // Skills usable in battle (bit 0x02 of the row's second byte): 7, 9, 41, 300 and 464.
    std::memset(qz_g2h(kSkillRows), 0, 44 * 470);
    for (int id : {7, 9, 41, 300, 464}) qz_guest_ptr<uint8_t>(kSkillRows + 44 * id)[1] = 0x02;
    qz_guest_ptr<uint8_t>(kSkillRows + 44 * 2)[1] = 0x01;
    qz_guest_write32(kDatSkillRowsWord, kSkillRows);
    // The page bodies bound at their guest addresses, as the binding tables bind them at start-up.
    const struct {
      GuestAddress at;
      const void* fn;
      const char* sig;
    } bodies[] = {{0x2BE2E0, reinterpret_cast<const void*>(&FUN_002BE2E0), "vp"},
                  {0x2BE2F0, reinterpret_cast<const void*>(&func_002be2f0), "ipp"},
                  {0x2BE580, reinterpret_cast<const void*>(&func_002be580), "ipp"},
                  {0x2BE5D0, reinterpret_cast<const void*>(&func_002BE5D0), "ipp"},
                  {0x2BE5F0, reinterpret_cast<const void*>(&func_002BE5F0), "ipp"},
                  {0x2BE610, reinterpret_cast<const void*>(&func_002BE610), "vp"},
                  {0x2BE620, reinterpret_cast<const void*>(&func_002be620), "ipp"},
                  {0x2BE9D0, reinterpret_cast<const void*>(&FUN_002BE9D0), "vp"},
                  {0x2BE9E0, reinterpret_cast<const void*>(&func_002be9e0), "ipp"}};
    for (const auto& b : bodies) qz_fn_register_sig(b.at, b.fn, b.sig);
    // The page records with their bound function words; the root opens pages 1 to 5 by row.
    const GuestAddress words[6][3] = {{0x2BE2E0, 0x2BE2F0, 0}, {0, 0x2BE580, 0}, {0, 0x2BE5D0, 0},
                                      {0, 0x2BE5F0, 0},        {0x2BE610, 0x2BE620, 0}, {0x2BE9D0, 0x2BE9E0, 0}};
    for (int k = 0; k < 6; ++k) {
      page(k)->init = words[k][0], page(k)->update = words[k][1], page(k)->draw = words[k][2];
      page(k)->rows = 10, page(k)->count = 5;
      if (k) qz_guest_write32(kBtlDebugChildTable + 4 * (k - 1), kBtlDebugRootPage + 48u * k);
    }
    std::memset(pad(), 0, sizeof(HPadRecord));
    w()->testFlags = 0x2000000;
  }
  void TearDown() override {
    qz_guest_write32(kDatEnemyTableWord, 0);
    qz_guest_write32(kDatSkillRowsWord, 0);
    std::memset(pad(), 0, sizeof(HPadRecord));
    BtlCommandCalc::TearDown();
  }
  static HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
  // One update of the calc task with these buttons newly pressed and auto-repeating (the task
  // pass would read the pad afresh from the console's pad packet).
  void press(uint16_t buttons) {
    pad()->pressed = buttons & (kPadCross | kPadCircle);
    pad()->repeat = buttons & ~(kPadCross | kPadCircle);
    btlEffectUpdateBattleCommandCalcTask(qz_guest_ptr<KwlnTask>(w()->commandCalcTask));
    pad()->pressed = pad()->repeat = 0;
  }
};

TEST_F(BtlDebugMenu, TheCursorStepScrollsAtTheSecondToLastRowAndWrapsAtBothEnds) {
  BtlDebugCommandPage* p = page(4);
  p->count = 623, p->rows = 10, p->top = 0, p->cursor = 0;
  pad()->repeat = kPadDown;
  std::vector<std::pair<int, int>> seen;  // (top, cursor) after each step
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(func_002bdfb0(p), 4);
    seen.emplace_back(p->top, p->cursor);
  }
  EXPECT_EQ(seen[7], (std::pair<int, int>{0, 8}));
  EXPECT_EQ(seen[8], (std::pair<int, int>{1, 9})) << "the list scrolls once the cursor is on row 8 of 10";
  p->top = 613, p->cursor = 622;
  EXPECT_EQ(func_002bdfb0(p), 4);
  EXPECT_EQ(p->top, 0);
  EXPECT_EQ(p->cursor, 0) << "down at the last row wraps to the first";
  pad()->repeat = 0, pad()->dirRepeat = kPadUp;
  EXPECT_EQ(func_002bdfb0(p), 3);
  EXPECT_EQ(p->top, 613);
  EXPECT_EQ(p->cursor, 622) << "up at the first row wraps to the last";
  pad()->dirRepeat = kPadLeft;
  p->rows = 0;
  EXPECT_EQ(func_002bdfb0(p), 3);
  EXPECT_EQ(p->cursor, 622) << "a page step with no rows moves nothing";
  pad()->dirRepeat = 0;
  EXPECT_EQ(func_002bdfb0(p), 0);
  pad()->dirPressed = kPadCross;
  EXPECT_EQ(func_002bdfb0(p), 2);
  pad()->dirPressed = kPadCircle;
  EXPECT_EQ(func_002bdfb0(p), 1);
  // A cursor past the count is put back on the last row first.
  pad()->dirPressed = 0;
  p->rows = 10, p->count = 5, p->cursor = 9;
  EXPECT_EQ(func_002bdfb0(p), 0);
  EXPECT_EQ(p->cursor, 4);
  EXPECT_EQ(p->top, 0);
}

TEST_F(BtlDebugMenu, TheUsableSkillsAreTheBattleSkillsOfTheSlotsSortedAndZeroFilled) {
  uint16_t out[8];
  std::memset(out, 0xFF, sizeof out);
  EXPECT_EQ(func_002bde10(kAction, nullptr), 5) << "7 twice, 9, 41 and 300; 464 is past the last";
  EXPECT_EQ(func_002bde10(kAction, out), 5);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 8), (std::vector<uint16_t>{7, 7, 9, 41, 300, 0, 0, 0}));
}

TEST_F(BtlDebugMenu, WithTheDebugOptionThePagesDecideAttackEscapeWaitSkillAndItem) {
  start();
  // Row 0 opens the attack page; confirming it decides the attack and goes back to the root.
  press(kPadCross);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage + 48);
  EXPECT_EQ(page(1)->parent, kBtlDebugRootPage);
  press(kPadCross);
  EXPECT_EQ(calc()->state, kBtlCalcWithTarget);
  EXPECT_EQ(act()->command.kind, 1);
  EXPECT_EQ(act()->command.skillId, 12);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage);
  // Row 1, escape: decided without a target.
  calc()->state = kBtlCalcWaiting;
  press(kPadDown);
  EXPECT_EQ(page(0)->cursor, 1);
  press(kPadCross);
  press(kPadCross);
  EXPECT_EQ(act()->command.kind, 6);
  EXPECT_EQ(calc()->state, kBtlCalcNoTarget);
  // Row 3, the skill list: its init counts 623 rows; the cursor's row + 1 is the skill.
  calc()->state = kBtlCalcWaiting;
  calc()->currentPage = kBtlDebugRootPage;
  page(0)->cursor = 3;
  press(kPadCross);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage + 4 * 48);
  EXPECT_EQ(page(4)->count, 623);
  press(kPadDown);
  press(kPadDown);
  press(kPadCross);
  EXPECT_EQ(act()->command.kind, 2);
  EXPECT_EQ(act()->command.skillId, 3);
  EXPECT_EQ(calc()->state, kBtlCalcWithTarget);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage + 4 * 48) << "a skill keeps its page for the target";
  // Cancel goes back to the root; cancel on the root only resets its cursor.
  calc()->state = kBtlCalcWaiting;
  press(kPadCircle);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage);
  page(0)->cursor = 2;
  press(kPadCircle);
  EXPECT_EQ(page(0)->cursor, 0);
  EXPECT_EQ(calc()->currentPage, kBtlDebugRootPage);
  // Row 4, the items: item 4001 + row, whose skill is the skill card's (none planted: 0).
  page(0)->cursor = 4;
  press(kPadCross);
  press(kPadDown);
  press(kPadCross);
  EXPECT_EQ(act()->command.kind, 3);
  EXPECT_EQ(act()->command.itemId, 4002);
  EXPECT_EQ(calc()->state, kBtlCalcWithTarget);
}

}  // namespace
