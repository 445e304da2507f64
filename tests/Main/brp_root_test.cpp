// The growth root that hosts the Semblan growth sequence for fusion: its tasks and module records,
// the binding of the growth data, the panel's opening on a planted stock Semblan, each level-up's
// start and the hand-over to the level-up message, and the shutdown. The hosted modules are
// recording stand-ins; the kernel's tasks and the data store are the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/brp_root.h"
#include "dat_fixture.h"
#include "platform/runtime/update_rate.h"
#include "semblan_tables.h"

namespace dat_test {
namespace {

constexpr GuestAddress kTaskArena = 0x1800000;
constexpr uint32_t kTaskArenaSize = 640 * 1024;
constexpr GuestAddress kResource = 0x1E80000;

struct Rec {
  std::vector<std::string> log;
  std::map<std::string, int32_t> answer;
  int asserts = 0;
};
Rec& rec() {
  static Rec r;
  return r;
}
void note(const std::string& s) { rec().log.push_back(s); }
int32_t ask(const char* name) {
  auto it = rec().answer.find(name);
  return it == rec().answer.end() ? 0 : it->second;
}
std::string n(int64_t v) { return std::to_string(v); }
// Offset of a module record from the next allocation at the root's creation (its work).
GuestAddress gBase = 0;
std::string at(const void* p) { return n(qz_h2g(const_cast<void*>(p)) - gBase); }
void on_assert(const char* source, int) {
  if (std::string(source) == "src/Main/Battle/Result/brp_root") ++rec().asserts;
}

#define LOG(label) [] { note(label); }
const BrpRootCalls kRec = {
    // sequence
    [](BrpSeqWork* w) { note("seq init " + at(w)); }, LOG("seq shutdown"),
    [](const BrpSeqStartArgs* a) { note("seq start " + n(a->options) + " " + n(a->semblanId)); },
    LOG("seq level up message"), LOG("seq update"), [] { return ask("seq running"); },
    [] { return ask("seq waits preview"); },
    // resources
    [](BrResWork* w) { note("res init " + at(w)); }, LOG("res update"), LOG("res shutdown"),
    [](const void* d, uint32_t size) { note("res messages +" + n(qz_h2g(const_cast<void*>(d)) - kResource) + " " + n(size)); },
    [](int32_t k, const void* d) { note("res icons " + n(k) + " +" + n(qz_h2g(const_cast<void*>(d)) - kResource)); },
    // level panel
    [](BrLvpnlWork* w) { note("lvpnl init " + at(w)); }, LOG("lvpnl update"), LOG("lvpnl draw"), LOG("lvpnl set up"),
    LOG("lvpnl shutdown"),
    // preview
    [](BrpSemblanPreviewWork* w) { note("preview init " + at(w)); }, LOG("preview update"), LOG("preview shutdown"),
    [](KwlnTask* p, uint32_t id) { note("preview open " + n(qz_h2g(p)) + " " + n(id)); }, LOG("preview card on"),
    LOG("preview card off"),
    // growth panel
    [](BrpParamWork* w) { note("param init " + at(w)); }, LOG("param update"), LOG("param draw"),
    LOG("param shutdown"), LOG("param build"), LOG("param release"),
    [](int32_t k) { note("param skill " + n(k)); }, [](int32_t k) { note("param next skill " + n(k)); },
    [](int32_t l) { note("param next level " + n(l)); }, [](int32_t c) { note("param markers " + n(c)); },
    [](int32_t s, int32_t v) { note("stat number " + n(s) + "=" + n(v)); },
    [](int32_t s, int32_t v) { note("stat value " + n(s) + "=" + n(v)); },
    [](int32_t s, int32_t v) { note("stat gain " + n(s) + "=" + n(v)); },
    // sound
    [](int32_t ch, const char* path) {
      note("play " + n(ch) + " " + path);
      return 1;
    },
};

class BrpRootTest : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel words: no tasks left from other tests
    H_Malloc_Init(qz_g2h(kTaskArena), kTaskArenaSize);
    qz_dt_ticks = 1;
    engine_standin::install();
    tables = std::make_unique<SemblanTables>();
    rec() = Rec{};
    Q_AssertObserve(on_assert);
    brpRootUseCalls(&kRec);
  }
  void TearDown() override {
    if (brpRootGetWork()) func_00275520();
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
    brpRootUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  // One kernel pass; what the modules were asked meanwhile.
  std::vector<std::string> pass() {
    rec().log.clear();
    testing::internal::CaptureStdout();
    kwlnTaskMain();
    testing::internal::GetCapturedStdout();
    return rec().log;
  }
  std::unique_ptr<SemblanTables> tables;
};

TEST_F(BrpRootTest, CreationLaysTheModulesOutInOneWorkAndMakesBothTasks) {
  gBase = engine_standin::state().next;
  brpCreateSemblanGrowTasks();
  BrpGrowWork* w = brpRootGetWork();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(qz_h2g(w), gBase);
  const std::vector<std::string> want = {"seq init 0", "res init 528", "lvpnl init 608", "preview init 2176",
                                         "param init 2192"};
  EXPECT_EQ(rec().log, want);
  // The work comes from the allocator uncleared: the flags and the sequence's pause word are set.
  EXPECT_EQ(w->flags, 0u);
  EXPECT_EQ(w->seq.pause, 0);
  KwlnTask* grow = qz_guest_ptr<KwlnTask>(w->growTask);
  KwlnTask* draw = qz_guest_ptr<KwlnTask>(w->drawTask);
  EXPECT_STREQ(grow->name, "semblan grow");
  EXPECT_EQ(grow->priority, 10u);
  EXPECT_STREQ(draw->name, "semblan grow draw");
  EXPECT_EQ(draw->priority, 6315u);
  EXPECT_EQ(grow->work, qz_h2g(w));
  EXPECT_EQ(draw->work, qz_h2g(w));

  // Fusion's growth data: the message data and both icon sets, by their offsets in the record.
  auto* r = qz_guest_ptr<BrpGrowResource>(kResource);
  *r = {0, kBrpGrowResourceKind, 0x40, 0x123, 0x200, 0, 0x600};
  rec().log.clear();
  func_002757e0(r);
  const std::vector<std::string> bound = {"res messages +64 291", "res icons 0 +512", "res icons 1 +1536"};
  EXPECT_EQ(rec().log, bound);
  EXPECT_EQ(rec().asserts, 0);
  r->kind = 2;  // reported, and bound all the same
  func_002757e0(r);
  EXPECT_EQ(rec().asserts, 1);
}

TEST_F(BrpRootTest, OpeningThePanelShowsTheStockSemblansSkillsNextSkillAndStats) {
  constexpr int kId = 20;
  tables->set_base(kId, 10, {});
  // Learned at 12 (101), 15 (102, already held), 18 (103); an evolution mark at 16.
  tables->set_growth(kId, {1, 1, 1, 1, 1}, {{2, 1, 101}, {5, 1, 102}, {6, 4, 0}, {8, 1, 103}});
  DatSemblan& s = datGameData().stock[0];
  s.flags = 1;
  s.id = kId;
  s.level = 11;
  s.skills[0] = 50;
  s.skills[1] = 51;
  s.skills[2] = 102;
  const uint8_t natural[5] = {30, 40, 50, 60, 95};
  const int8_t bonus[5] = {5, 0, -3, 0, 10};
  std::memcpy(s.natural, natural, 5);
  std::memcpy(s.bonus, bonus, 5);
  brpCreateSemblanGrowTasks();
  rec().log.clear();
  func_002758e0(qz_guest_ptr<KwlnTask>(0x1E90000), kId);
  const std::vector<std::string> want = {
      "preview open " + n(0x1E90000) + " 20", "preview card on", "param skill 50", "param skill 51",
      "param skill 102", "param next skill 101", "param next level 12", "param markers 1",
      "stat number 0=35", "stat value 0=35", "stat gain 0=0", "stat number 1=40", "stat value 1=40",
      "stat gain 1=0", "stat number 2=47", "stat value 2=47", "stat gain 2=0", "stat number 3=60",
      "stat value 3=60", "stat gain 3=0", "stat number 4=99", "stat value 4=99", "stat gain 4=0",
      "param build"};
  EXPECT_EQ(rec().log, want);

  // Nothing left to learn: no next-skill text, no markers.
  s.level = 18;
  rec().log.clear();
  func_002758e0(qz_guest_ptr<KwlnTask>(0x1E90000), kId);
  EXPECT_EQ(std::vector<std::string>(rec().log.begin() + 5, rec().log.begin() + 6),
            std::vector<std::string>{"param markers 0"});
  // A Semblan not in the stock is reported and leaves the panel alone.
  rec().log.clear();
  func_002758e0(qz_guest_ptr<KwlnTask>(0x1E90000), 77);
  EXPECT_EQ(rec().asserts, 1);
  EXPECT_EQ(rec().log, (std::vector<std::string>{"preview open " + n(0x1E90000) + " 77", "preview card on"}));
}

TEST_F(BrpRootTest, EachLevelUpStartsWithTheJingleAndRunsUntilTheSequenceEnds) {
  brpCreateSemblanGrowTasks();
  rec().log.clear();
  const BrpGrowStartArgs args = {{1, 20, 0}, 0x1E90000};
  rec().answer["seq running"] = 1;
  rec().answer["seq waits preview"] = 1;
  func_002755d0(&args.seq);
  const std::vector<std::string> start = {"lvpnl set up", "param release", "seq start 1 20", "param build",
                                          "play 3 SOUND2\\EVENT\\EVE_530.ADX"};
  EXPECT_EQ(rec().log, start);
  EXPECT_EQ(func_00275670(), 1);

  // The modules every frame; the level-up message waits for the preview, then starts once.
  const std::vector<std::string> frame = {"res update", "lvpnl update", "seq update", "preview update",
                                          "param update"};
  std::vector<std::string> log = pass();
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5), frame);
  EXPECT_EQ(std::count(log.begin(), log.end(), "seq level up message"), 0);
  rec().answer["seq waits preview"] = 0;
  log = pass();
  EXPECT_EQ(std::count(log.begin(), log.end(), "seq level up message"), 1);
  log = pass();
  EXPECT_EQ(std::count(log.begin(), log.end(), "seq level up message"), 0);
  // Drawing: the level panel, then the growth panel.
  const auto lv = std::find(log.begin(), log.end(), "lvpnl draw");
  ASSERT_NE(lv, log.end());
  ASSERT_NE(lv + 1, log.end());
  EXPECT_EQ(*(lv + 1), "param draw");
  EXPECT_EQ(func_00275670(), 1);
  rec().answer["seq running"] = 0;
  pass();
  EXPECT_EQ(func_00275670(), 0);
  EXPECT_EQ(rec().asserts, 0);
}

TEST_F(BrpRootTest, ShutdownEndsTheModulesAndTasksAndFreesTheWork) {
  brpCreateSemblanGrowTasks();
  const GuestAddress work = qz_h2g(brpRootGetWork());
  pass();
  rec().log.clear();
  func_00275520();
  const std::vector<std::string> want = {"preview card off", "seq shutdown", "res shutdown", "lvpnl shutdown",
                                         "preview shutdown", "param shutdown"};
  EXPECT_EQ(rec().log, want);
  EXPECT_EQ(brpRootGetWork(), nullptr);
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), work), freed.end());
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskGetTaskByName("semblan grow"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("semblan grow draw"), nullptr);
  // Without a root every operation reports and does nothing.
  rec().log.clear();
  EXPECT_EQ(func_00275670(), 0);
  func_002755d0(nullptr);
  func_00275520();
  EXPECT_EQ(rec().asserts, 3);
  EXPECT_TRUE(rec().log.empty());
}

}  // namespace
}  // namespace dat_test
