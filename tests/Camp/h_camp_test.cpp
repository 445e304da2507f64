// The pause menu's root task over the kernel's task system: its companion tasks, the root entries'
// dispatch to the sub-screens, the waits and the return, the close, and the panel controls'
// screen-change tables. The camp sprite set-up, the root draw task and the menu animation request
// are recording stand-ins; the data store reads planted guest data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "camp_fixture.h"
#include "Camp/h_camp.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "platform/runtime/trap.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kSetupDestroyFn = 0x1F00020;
constexpr GuestAddress kDrawUpdateFn = 0x1F00030;
constexpr GuestAddress kDrawDestroyFn = 0x1F00040;
constexpr uint16_t kHeroSemblanId = 0x2A;

std::vector<std::string> gCalls;
std::vector<GuestAddress> gRequests;  // the requests handed out, in order
bool gDrawFails = false;              // the root draw task cannot be made
int32_t gMenuAnswer = 1;              // what the menu animation task answers a request

// ---- Stand-ins ----

void setup_destroy(KwlnTask* t) {
  gCalls.push_back("~setup");
  sg_free(kwlnTaskGetWorkData(t));
  qz_guest_write32(kCampSprSetupTask, 0);
}
KwlnTask* si_setup(KwlnTask* parent, int32_t open_window) {
  gCalls.push_back("setup " + std::string(parent->name) + " " + std::to_string(open_window));
  void* w = sgtest::arena_calloc(1, sizeof(CampSprSetupWork), 0);
  KwlnTask* t = kwlnTaskCreate(parent, kCampSprSetupTaskName, kCampSprSetupPriority, task_test::logging_update,
                               setup_destroy, w);
  qz_guest_write32(kCampSprSetupTask, qz_h2g(t));
  return t;
}

HCdvdRequest* si_request(const char* path, int32_t archive) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(archive));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  gRequests.push_back(qz_h2g(r));
  return r;
}

// The root draw task's closing state counts down one a frame and ends it; its destroy clears the
// shared word as the real one does.
GuestAddress draw_update(KwlnTask* t) {
  auto* w = static_cast<CampRootDrawWork*>(kwlnTaskGetWorkData(t));
  if (w->state == 7 && --w->counter <= 0) return kKwlnTaskEnd;
  return 0;
}
void draw_destroy(KwlnTask* t) {
  gCalls.push_back("~draw");
  sg_free(kwlnTaskGetWorkData(t));
  sCampRootDrawTask = 0;
}
KwlnTask* si_root_draw(KwlnTask* parent, KwlnTask* menu, int32_t mode) {
  gCalls.push_back("draw mode " + std::to_string(mode) + (menu && menu->name == std::string("h_camp_flash_control")
                                                              ? " menu"
                                                              : " nomenu"));
  if (gDrawFails) return nullptr;
  auto* w = static_cast<CampRootDrawWork*>(sgtest::arena_calloc(1, sizeof(CampRootDrawWork), 0));
  w->mode = mode;
  w->result = kCampRootResultNone;
  return kwlnTaskCreate(parent, "H_CampRootDraw", kCampRootPriority, draw_update, draw_destroy, w);
}
void si_alternate(CampRootDrawWork*, float depth) { gCalls.push_back("alternate " + std::to_string(int(depth))); }
void si_closing(CampRootDrawWork*, float depth) { gCalls.push_back("closing " + std::to_string(int(depth))); }
int32_t si_menu(KwlnTask*, int32_t screen) {
  gCalls.push_back("menu " + std::to_string(screen));
  return gMenuAnswer;
}
const CampRootServices kStandIns = {si_setup, si_request, si_root_draw, si_alternate, si_closing, si_menu};

template <class W>
W* work(GuestAddress task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(task))) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
template <class T>
T at(GuestAddress task, uint32_t offset) {
  T v;
  std::memcpy(&v, static_cast<uint8_t*>(kwlnTaskGetWorkData(task_at(task))) + offset, sizeof v);
  return v;
}

class CampRootTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    sgtest::open_engine_base(false);
    H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
    qz_fn_register_sig(kSetupDestroyFn, reinterpret_cast<const void*>(&setup_destroy), "vp");
    qz_fn_register_sig(kDrawUpdateFn, reinterpret_cast<const void*>(&draw_update), "ip");
    qz_fn_register_sig(kDrawDestroyFn, reinterpret_cast<const void*>(&draw_destroy), "vp");
    // The neighbours' task bodies that are not built yet log a line and keep their tasks running.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    h_campUseRootServices(&kStandIns);
    h_campUseSemblanTexServices(&camp_test::kQuietTexture);
    gCalls.clear(), gRequests.clear();
    gDrawFails = false, gMenuAnswer = 1;
    qz_guest_write32(kCampSprSetupTask, 0);
    sCampMenuTask = sCampRootDrawTask = sCampSemblanControlTask = 0;
    gCampPcKaniControlTask = gCampSemblanKaniControlTask = 0;
    gCampRootEntry = 0;
    datSetScenarioMode(0);
    datSetFlag(kCampFlagMenuOpen, 0);
    datSetFlag(kCampFlagCloseAfterItem, 0);
    // The hero's current Semblan: stock slot 0.
    DatGameData& g = datGameData();
    g.flags[144] = 0;
    std::memset(g.stock, 0, sizeof g.stock);
    g.equippedStockSlot = 0;
    g.stock[0].flags = 1;
    g.stock[0].id = kHeroSemblanId;
    field_ = make("field event", 100);
  }
  void TearDown() override {
    h_campUseRootServices(nullptr);
    h_campUseSemblanTexServices(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
    sgtest::close_engine_base(false);
  }

  static CampRootWork* root_work(KwlnTask* root) { return static_cast<CampRootWork*>(kwlnTaskGetWorkData(root)); }
  static void ready_sprites() { work<CampSprSetupWork>(qz_guest_read32(kCampSprSetupTask))->state = kCampSetupDone; }
  static CampRootDrawWork* draw() { return work<CampRootDrawWork>(sCampRootDrawTask); }
  static CampPcKaniWork* party() { return work<CampPcKaniWork>(gCampPcKaniControlTask); }
  static CampSemblanKaniWork* semblan() { return work<CampSemblanKaniWork>(gCampSemblanKaniControlTask); }

  // Opens the menu up to its root entries; the root draw task's announcement of screen 1 to both
  // panel controls has played out (resting, current screen 1) and the controls no longer update.
  KwlnTask* open_menu() {
    KwlnTask* root = h_campCreateTask(field_);
    EXPECT_NE(root, nullptr);
    pass();  // starts
    pass();  // state 0
    ready_sprites();
    pass();  // state 1
    pass();  // state 2: root draw task
    request_root_panels();
    gCalls.clear();
    return root;
  }
  static void request_root_panels() {
    h_campRequestMenuTransition(task_at(gCampPcKaniControlTask), kCampScreenRoot);
    FUN_00122710(task_at(gCampSemblanKaniControlTask), kCampScreenRoot);
    party()->state = 0, semblan()->state = 0;
    // From here the controls hold still, so the requests the root writes stay readable.
    task_at(gCampPcKaniControlTask)->update = task_test::kUpdateFn;
    task_at(gCampSemblanKaniControlTask)->update = task_test::kUpdateFn;
  }
  static std::string children(KwlnTask* t) {
    std::string s;
    for (GuestAddress c = t->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling) {
      const KwlnTask* k = qz_guest_ptr<KwlnTask>(c);
      if (kwlnTaskGetState(k) != kKwlnTaskEnding) s += std::string(k->name) + "/" + std::to_string(k->priority) + " ";
    }
    return s;
  }

  KwlnTask* field_ = nullptr;
};

TEST_F(CampRootTest, TheFirstUpdateMakesTheCompanionsAndTheEntriesWaitForTheSprites) {
  KwlnTask* root = h_campCreateTask(field_);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "H_CampDraw");
  EXPECT_EQ(root->priority, 6335u);
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(root->parent), field_);
  gCampRootEntry = 5;
  pass();
  pass();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"setup H_CampDraw 1"}));
  EXPECT_EQ(children(root),
            "H_CampSprSetupFile/6335 CampSemblanTexControl/6335 h_camp_flash_control/6335 "
            "h_camp_pc_kani_control/6337 h_camp_semblan_kani_con/6337 ");  // names keep 23 characters
  EXPECT_EQ(work<CampSemblanTexWork>(sCampSemblanControlTask)->semblanId, kHeroSemblanId);
  EXPECT_EQ(std::string(task_at(sCampMenuTask)->name), "h_camp_flash_control");
  EXPECT_EQ(root_work(root)->menuTask, sCampMenuTask);
  EXPECT_EQ(work<CampMenuAnimWork>(sCampMenuTask)->screen, kCampScreenClosed);
  EXPECT_EQ(party()->member, 1);
  EXPECT_EQ(party()->screen, 0);
  EXPECT_EQ(semblan()->semblan, qz_h2g(&datGameData().stock[0]));
  EXPECT_EQ(semblan()->member, 1);
  EXPECT_EQ(gCampRootEntry, 0);

  // No entries and no menu-open flag until the sprites are ready.
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(sCampRootDrawTask, 0u);
  EXPECT_EQ(datGetFlag(kCampFlagMenuOpen), 0);
  ready_sprites();
  pass();
  EXPECT_EQ(datGetFlag(kCampFlagMenuOpen), 1);
  EXPECT_EQ(sCampRootDrawTask, 0u);
  pass();
  EXPECT_EQ(gCalls.back(), "draw mode 0 menu");
  ASSERT_NE(sCampRootDrawTask, 0u);
  EXPECT_EQ(root_work(root)->firstOpen, 1);
  EXPECT_EQ(root_work(root)->state, 3);
}

TEST_F(CampRootTest, ASpriteSetUpTaskThatIsAlreadyThereIsReused) {
  KwlnTask* setup = si_setup(field_, 0);
  gCalls.clear();
  KwlnTask* root = h_campCreateTask(field_);
  pass();
  pass();
  EXPECT_EQ(gCalls, std::vector<std::string>{});
  EXPECT_EQ(qz_guest_read32(kCampSprSetupTask), qz_h2g(setup));
  EXPECT_EQ(children(root).find("H_CampSprSetupFile"), std::string::npos);
}

// Each root entry: its sub-screen task, where the root keeps it, the exit it starts on the root
// draw task and what the panel controls are asked; then the sub-screen ends and the entries return.
struct EntryCase {
  int32_t entry;
  const char* task;
  bool side;
  std::vector<std::string> calls;  // at the dispatch and the sub-screen's creation
  int32_t drawState;               // the root draw task's state after the dispatch
  int32_t partyState, semblanState, panelScreen;
};
class CampEntryTest : public CampRootTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CampEntryTest, TheEntryOpensItsScreenWaitsForItsEndAndShowsTheEntriesAgain) {
  const EntryCase& c = GetParam();
  KwlnTask* root = open_menu();
  CampRootWork* rw = root_work(root);
  draw()->result = c.entry, draw()->state = 10;
  pass();  // dispatch
  EXPECT_EQ(gCampRootEntry, c.entry);
  EXPECT_EQ(draw()->state, c.drawState);
  if (c.drawState == 8) {
    EXPECT_EQ(draw()->counter, 22);
  }
  pass();  // creation
  EXPECT_EQ(gCalls, c.calls);
  const GuestAddress screen = c.side ? rw->sideTask : rw->screenTask;
  EXPECT_EQ(c.side ? rw->screenTask : rw->sideTask, 0u);
  ASSERT_NE(screen, 0u);
  EXPECT_STREQ(task_at(screen)->name, c.task);
  EXPECT_EQ(task_at(screen)->priority, 6334u);
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(task_at(screen)->parent), root);
  EXPECT_EQ(party()->state, c.partyState);
  EXPECT_EQ(semblan()->state, c.semblanState);
  EXPECT_EQ(party()->screen, c.panelScreen);
  EXPECT_EQ(semblan()->screen, c.panelScreen);

  // The sub-screen runs; the root waits. The old root draw task has ended meanwhile.
  for (int i = 0; i < 8; ++i) pass();
  EXPECT_EQ(c.side ? rw->sideTask : rw->screenTask, screen);
  EXPECT_EQ(rw->state % 2, 0);
  if (sCampRootDrawTask) kwlnTaskDestroy(task_at(sCampRootDrawTask));
  pass();
  pass();
  gCalls.clear();
  kwlnTaskDestroy(task_at(screen));
  pass();
  EXPECT_EQ(c.side ? rw->sideTask : rw->screenTask, 0u);
  EXPECT_EQ(rw->state, 2);
  pass();
  EXPECT_EQ(rw->state, 3);
  ASSERT_NE(sCampRootDrawTask, 0u);
  EXPECT_EQ(gCalls, std::vector<std::string>{"draw mode 1 menu"});
  EXPECT_EQ(gCampRootEntry, c.entry);  // the new root draw task starts its cursor here
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CampEntryTest,
    ::testing::Values(EntryCase{0, "H_NewCampSkillDraw", false, {"request camp/camp_skil.pak 1"}, 10, 0, 0, 1},
                      EntryCase{1, "H_CampNewItem", false, {"request camp/camp_item.pak 1"}, 10, 0, 0, 1},
                      EntryCase{2, "H_CampStatusSemblanDraw", false, {"closing 100"}, 8, 11, 5, 4},
                      EntryCase{3, "H_CampSoubi1Draw", true, {"closing 100"}, 8, 11, 5, 15},
                      EntryCase{4, "H_CampPcStatusRoot", true, {}, 10, 0, 0, 1},
                      // The creation state asks for screen 7 again: nothing changes.
                      EntryCase{5, "H_CampComuDraw", false, {"closing 100", "request camp/comu/datComuHelp.bmd 0"}, 8,
                                11, 5, 7},
                      EntryCase{6, "H_CampSystemMenuDraw", false, {"closing 100"}, 8, 11, 5, 6}));

TEST_F(CampRootTest, ALiveRootDrawTaskPlaysTheReturnAnimationInsteadOfANewOne) {
  KwlnTask* root = open_menu();
  const GuestAddress first = sCampRootDrawTask;
  draw()->result = 4, draw()->state = 10;
  pass();
  pass();
  gCalls.clear();
  kwlnTaskDestroy(task_at(root_work(root)->sideTask));
  pass();
  pass();
  EXPECT_EQ(sCampRootDrawTask, first);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"alternate 100"}));
  EXPECT_EQ(draw()->state, 5);
  EXPECT_EQ(draw()->counter, 0);
  EXPECT_EQ(draw()->result, -1);
  EXPECT_EQ(h_campGetRootCommand(task_at(first)), -1);
}

TEST_F(CampRootTest, CancelClosesTheMenuOnceTheClosingAnimationIsOver) {
  KwlnTask* root = open_menu();
  gCampRootEntry = 3;
  gMenuAnswer = 0;  // the background is still playing a clip step: the fade-out is refused
  draw()->result = kCampRootResultCancel, draw()->state = 10;
  pass();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"closing 100", "menu 0"}));
  EXPECT_EQ(draw()->state, 7);
  EXPECT_EQ(party()->state, 11);
  EXPECT_EQ(party()->screen, 0);
  EXPECT_EQ(semblan()->state, 5);
  EXPECT_EQ(semblan()->screen, 0);
  // The root draw task ends on the 22nd update of its closing state; the root on its next one.
  for (int updates = 0; sCampRootDrawTask != 0 && updates < 40; ++updates) {
    EXPECT_EQ(kwlnTaskGetState(root), int(kKwlnTaskRunning));
    pass();
  }
  ASSERT_EQ(sCampRootDrawTask, 0u);
  EXPECT_EQ(kwlnTaskGetState(root), int(kKwlnTaskRunning));
  pass();
  EXPECT_EQ(kwlnTaskGetState(root), int(kKwlnTaskEnding));
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(root), 0);
  EXPECT_EQ(field_->child, 0u);
  EXPECT_EQ(datGetFlag(kCampFlagMenuOpen), 0);
  EXPECT_EQ(sCampMenuTask, 0u);
  EXPECT_EQ(sCampRootDrawTask, 0u);
  EXPECT_EQ(gCampPcKaniControlTask, 0u);
  EXPECT_EQ(gCampSemblanKaniControlTask, 0u);
  EXPECT_EQ(qz_guest_read32(kCampSprSetupTask), 0u);
  EXPECT_EQ(gCampRootEntry, 3);
}

// Choice: without a root draw task the entries count as cancelled and the menu closes.
TEST_F(CampRootTest, WithoutARootDrawTaskTheMenuCloses) {
  gDrawFails = true;
  KwlnTask* root = h_campCreateTask(field_);
  pass();
  pass();
  ready_sprites();
  pass();
  pass();  // state 2: no root draw task
  gCalls.clear();
  pass();  // cancel
  EXPECT_EQ(gCalls, (std::vector<std::string>{"menu 0"}));
  // The fade-out asked of a card that was never shown only returns it to rest.
  EXPECT_EQ(party()->screen, 0);
  EXPECT_EQ(party()->state, 0);
  pass();
  EXPECT_EQ(kwlnTaskGetState(root), int(kKwlnTaskEnding));
}

TEST_F(CampRootTest, LeavingTheFloorThroughAnItemClosesTheWholeMenu) {
  KwlnTask* root = open_menu();
  draw()->result = 1, draw()->state = 10;
  pass();
  pass();
  const GuestAddress item = root_work(root)->screenTask;
  EXPECT_EQ(at<uint32_t>(item, 0), 2u);
  EXPECT_EQ(at<GuestAddress>(item, kCampItemRequestOffset), gRequests.at(0));
  kwlnTaskDestroy(task_at(sCampRootDrawTask));  // the item screen's yield
  datSetFlag(kCampFlagCloseAfterItem, 1);
  kwlnTaskDestroy(task_at(item));
  gCalls.clear();
  pass();
  EXPECT_EQ(kwlnTaskGetState(root), int(kKwlnTaskEnding));
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(root), 0);
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "draw mode 1 menu"), 0);
  EXPECT_EQ(datGetFlag(kCampFlagCloseAfterItem), 1);
  EXPECT_EQ(datGetFlag(kCampFlagMenuOpen), 0);
}

TEST_F(CampRootTest, SubScreenWorksCarryTheirCreatorsWords) {
  for (uint32_t scenario : {0u, 1u}) {
    datSetScenarioMode(scenario);
    KwlnTask* sys = h_campSystemCreateMenuDrawTask(field_, 6334);
    EXPECT_EQ(at<int32_t>(qz_h2g(sys), kCampSystemCursorOffset), scenario ? 4 : 0) << scenario;
  }
  KwlnTask* skill = h_campSkillCreateSkillDrawTask(field_, 6334);
  EXPECT_EQ(at<GuestAddress>(qz_h2g(skill), kCampSkillRequestOffset), gRequests.at(0));
  KwlnTask* comu = h_campComuCreateDrawTask(field_, 6334);
  EXPECT_EQ(at<GuestAddress>(qz_h2g(comu), kCampComuHelpOffset), gRequests.at(1));
  KwlnTask* status = h_campStatusCreatePcStatusRootTask(field_, 6334, 1);
  EXPECT_EQ(at<int16_t>(qz_h2g(status), kCampPcStatusRootPageOffset), 1);
  KwlnTask* equip = h_campEquipCreateSoubi1DrawTask(field_, 6334, 50.0f, 50.0f, 1);
  EXPECT_EQ(at<float>(qz_h2g(equip), kCampSoubi1PositionOffset), 50.0f);
  EXPECT_EQ(at<float>(qz_h2g(equip), kCampSoubi1PositionOffset + 4), 50.0f);
  EXPECT_EQ(at<uint16_t>(qz_h2g(equip), kCampSoubi1MemberOffset), 1);
  EXPECT_EQ(at<int32_t>(qz_h2g(equip), kCampSoubi1WordOffset), 1);
  KwlnTask* sbn = h_campStatusCreateSemblanDrawTask(field_, 6334, 50.0f, 50.0f, 1);
  EXPECT_EQ(at<float>(qz_h2g(sbn), kCampSemblanScreenPositionOffset), 50.0f);
  EXPECT_EQ(at<int16_t>(qz_h2g(sbn), kCampSemblanScreenModeOffset), 1);
}

// The two panel controls' request tables: (requested, current) -> the state written, or none.
TEST_F(CampRootTest, PanelRequestsStartTheAnimationsOfTheirTables) {
  KwlnTask* pc = h_campCreatePcKaniControlTask(field_);
  KwlnTask* sb = h_campSemblanCreateKaniControlTask(field_, nullptr);
  struct Row {
    int32_t want, from, party, semblan;  // -1: no state written
  };
  const Row rows[] = {
      {0, 7, 11, 5},  {1, 0, 1, 1},     {1, 1, -1, -1},   {1, 2, -1, 3},   {1, 3, 9, 13},   {1, 10, -1, -1},
      {1, 16, 9, 3},  {2, 0, 1, -1},    {2, 1, -1, 5},    {2, 3, 7, 11},   {2, 5, -1, 3},   {2, 6, 9, 3},
      {3, 2, 5, 9},   {3, 5, -1, -1},   {3, 6, -1, 3},    {4, 1, 11, 5},   {4, 3, -1, 5},   {6, 2, 11, 5},
      {7, 1, 11, 5},  {7, 2, 11, -1},   {9, 1, 13, 5},    {13, 1, 13, 7},  {13, 2, -1, -1}, {15, 1, 11, 5},
      {16, 2, 11, -1}, {10, 1, -1, -1}, {14, 0, -1, -1},  {17, 0, -1, -1}, {-1, 0, -1, -1},
  };
  auto* p = static_cast<CampPcKaniWork*>(kwlnTaskGetWorkData(pc));
  auto* s = static_cast<CampSemblanKaniWork*>(kwlnTaskGetWorkData(sb));
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.want) + " from " + std::to_string(r.from));
    p->state = s->state = 99;
    p->screen = s->screen = r.from;
    EXPECT_EQ(h_campRequestMenuTransition(pc, r.want), 1);
    EXPECT_EQ(FUN_00122710(sb, r.want), 1);
    EXPECT_EQ(p->state, r.party < 0 ? 99 : r.party);
    EXPECT_EQ(s->state, r.semblan < 0 ? 99 : r.semblan);
    EXPECT_EQ(p->screen, r.want);
    EXPECT_EQ(s->screen, r.want);
  }
  // The same request twice: the animation starts once.
  p->screen = 1, p->state = 0;
  h_campRequestMenuTransition(pc, kCampScreenEquipment);
  p->state = 0;
  h_campRequestMenuTransition(pc, kCampScreenEquipment);
  EXPECT_EQ(p->state, 0);
}

}  // namespace
