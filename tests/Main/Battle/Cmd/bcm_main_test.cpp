// The command menu over a planted record and battle work, with recording stand-ins for the
// command panel, the lists, the tutorials, the offer and the battle actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/dat.h"

namespace {

// Drives the command menu through its public calls and checks both the words left in its work
// record and the order of the outside calls it makes. A table of lambdas takes the place of those
// calls: actions append a text line to ev, while queries return shared globals that a test sets
// beforehand. The fixture rebuilds the record, pad and flags, binds the table and only then
// initialises the menu. A test usually opens input with begin(), plants words straight into the
// record, sets the pad with press() and runs one bcmUpdate per frame. Planting has to follow
// opening, because opening recomputes the cursor, the availability and several flags.
constexpr GuestAddress kBtl = 0x1D00000;
constexpr GuestAddress kMenu = 0x1D10000;

// Tests mostly compare the whole vector, so an extra, missing or reordered call fails them. Clear
// it just before the step under test.
std::vector<std::string> ev;
// Answers for the query lambdas. They live at namespace scope because lambdas without captures can
// reach nothing else; SetUp puts them back to these values.
int32_t rushAllowed = 1, tutorialActive = 0, offerActive = 0, transitioning = 0, partyHasTutor = 0;
uint32_t badStatus = 0;
const int16_t* fusion = nullptr;
int32_t fusionUnseen = 1;

uint16_t encounter = 0;

void rec(const std::string& s) { ev.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }

// Built once by a lambda called on the spot, so the table can be const. Entries not assigned here
// stay null from the value initialisation.
const BcmCalls kStandIns = [] {
  BcmCalls k{};
  k.panel_init = [](void*) { rec("panel init"); };
  k.panel_destroy = [] { rec("panel destroy"); };
  k.panel_open_root = [](int32_t cmd) { rec("open root " + n(cmd)); };
  k.panel_close_root = [] { rec("close root"); };
  k.panel_cursor_down = [](int32_t cmd) { rec("down " + n(cmd)); };
  k.panel_cursor_up = [](int32_t cmd) { rec("up " + n(cmd)); };
  k.panel_cursor_reset = [] { rec("reset"); };
  k.panel_transitioning = [] { return transitioning; };
  k.panel_draw = [] { rec("draw"); };
  k.panel_submit = [] { rec("submit"); };
  k.panel_hide_confirmed_skill = [] { rec("hide confirmed skill"); };
  k.panel_hide_confirmed_item = [] { rec("hide confirmed item"); };
  k.check_skill = [] { rec("check skill"); };
  k.check_item = [] { rec("check item"); };
  k.build_operation_rows = [] { rec("build rows"); };
  k.check_semblan = [] { rec("check semblan"); };
  k.open_skill_list = [] { rec("skill list"); };
  k.open_item_list = [] { rec("item list"); };
  k.open_semblan_list = [] { rec("semblan list"); };
  k.open_operation_rows = [] { rec("operation rows"); };
  k.release_skill_texts = [] { rec("release skill"); };
  k.release_item_texts = [] { rec("release item"); };
  k.release_semblan_texts = [] { rec("release semblan"); };
  k.release_operation_texts = [] { rec("release rows"); };
  k.refresh_skill = [] { rec("refresh skill"); };
  k.refresh_item = [] { rec("refresh item"); };
  k.refresh_semblan = [] { rec("refresh semblan"); };
  k.refresh_operations = [] { rec("refresh rows"); };
  // Besides recording, this sets the ownership bit in the first word of the record, since the menu
  // reads that bit later to decide whether a description has to be given back. Without it the
  // expected "disown" lines would not appear.
  k.store_owned = [](GuestAddress a) {
    rec("own " + n(static_cast<int32_t>(a)));
    uint32_t f;
    std::memcpy(&f, bcm_work(), 4);
    f |= bcm::kDescriptionOwned;
    std::memcpy(bcm_work(), &f, 4);
  };
  k.release_text = [](GuestAddress a) {
    rec("release text " + n(static_cast<int32_t>(a)));
    return 1;
  };
  // Clears the bit that store_owned set, so that a description already given back is not given
  // back twice.
  k.destroy_owned = [] {
    rec("disown");
    uint32_t f;
    std::memcpy(&f, bcm_work(), 4);
    f &= ~bcm::kDescriptionOwned;
    std::memcpy(bcm_work(), &f, 4);
  };
  for (int i = 0; i < 6; ++i) k.update_list[i] = [] { rec("list frame"); };
  // The result carries the last argument, which ties each line to the address owned afterwards:
  // command 4 gives 0x5000 + 4, recorded as "own 20484".
  k.message_line = [](int32_t x, int32_t y, int32_t z, int32_t off, int32_t slot, int32_t style, int32_t h,
                      int32_t r) -> GuestAddress {
    rec("line " + n(x) + " " + n(y) + " " + n(z) + " " + n(off) + " " + n(slot) + " " + n(style) + " " + n(h) +
        " " + n(r));
    return 0x5000 + r;
  };
  // Three distinct fake pointers. mes_init adds 100 to them, so the handles are 109 for root, 107
  // for tactics and 111 for support, and a mixed-up handle shows in the log. They are never
  // dereferenced here.
  k.root_help_file = []() -> void* { return reinterpret_cast<void*>(9); };
  k.tactics_help_file = []() -> void* { return reinterpret_cast<void*>(7); };
  k.support_help_file = []() -> void* { return reinterpret_cast<void*>(11); };
  k.mes_init = [](void* f) {
    rec("mes " + n(static_cast<int32_t>(reinterpret_cast<uintptr_t>(f))));
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(f)) + 100;
  };
  k.mes_destroy = [](int32_t h) { rec("~mes " + n(h)); };
  k.strip_message = [](int32_t h, int32_t id) { rec("strip " + n(h) + " " + n(id)); };
  k.log = [](const char* l) { rec(std::string("log ") + l); };
  // The first three arguments are joined without separators: "cue 000 5" is 0, 0, 0 and then 5.
  k.cue = [](int32_t a, int32_t b, int32_t c, int32_t d) { rec("cue " + n(a) + n(b) + n(c) + " " + n(d)); };
  k.request_selection = [](int32_t kind) { rec("select " + n(kind)); };
  k.start_tactics_tutorial = [](int32_t t) { rec("tactics tutorial " + n(t)); };
  // Both tutorials share one flag, so clearing it ends whichever is showing.
  k.tactics_tutorial_active = [] { return tutorialActive; };
  k.start_basic_tutorial = [] { rec("basic tutorial"); };
  k.basic_tutorial_active = [] { return tutorialActive; };
  k.party_hide = [] { rec("party hide"); };
  k.party_show = [] { rec("party show"); };
  k.fusion_spell = [] { return fusion; };
  k.fusion_unseen = [](uint32_t) { return fusionUnseen; };
  k.open_offer = [](uint32_t s, int32_t a, int32_t b) { rec("offer " + n(s) + " " + n(a) + " " + n(b)); };
  k.offer_active = [] { return offerActive; };
  k.rush_hide = [] { rec("rush hide"); };
  k.rush_show = [] { rec("rush show"); };
  k.rush_toggle_allowed = [] { return rushAllowed; };
  // The index is the cursor position plus one: Attack at 0 uses refuse[1], Wait at 6 uses
  // refuse[7]. Position 3, Tactics, would be index 4, which stays null because a disabled Tactics
  // command refuses silently.
  for (int i : {1, 2, 3, 5, 6, 7}) k.refuse[i] = nullptr;
  k.refuse[1] = [] { rec("refuse 1"); };
  k.refuse[2] = [] { rec("refuse 2"); };
  k.refuse[3] = [] { rec("refuse 3"); };
  k.refuse[5] = [] { rec("refuse 5"); };
  k.refuse[6] = [] { rec("refuse 6"); };
  k.refuse[7] = [] { rec("refuse 7"); };
  k.timer_arm = [](int32_t t) { rec("arm " + n(t)); };
  k.timer_disarm = [](int32_t t) { rec("disarm " + n(t)); };
  k.take_turn_of = [](int32_t u) { rec("turn of " + n(u)); };
  k.assign_target = [](int32_t u, int32_t t) { rec("target " + n(u) + " " + n(t)); };
  k.set_tactic = [](int32_t c, int32_t t) { rec("tactic " + n(c) + " " + n(t)); };
  // The unit asked about is ignored; one answer serves for everybody. bad_status below works the
  // same way.
  k.takes_part = [](int32_t) { return partyHasTutor; };
  k.bad_status = [](int32_t) { return badStatus; };
  k.encounter = [] { return encounter; };
  return k;
}();

uint8_t* menu() { return qz_guest_ptr<uint8_t>(kMenu); }
// Copies through memcpy, so a word can be read at any byte offset without alignment or aliasing
// trouble.
uint32_t word(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, menu() + at, 4);
  return v;
}
void put(uint32_t at, uint32_t v) { std::memcpy(menu() + at, &v, 4); }
HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
// Overwrites all three pad words, so press(0) releases everything. Nothing here ages the input: a
// press stays "new" on each later bcmUpdate until the next call to press.
void press(uint16_t pressed, uint16_t repeat = 0, uint16_t stick = 0) {
  pad().pressed = pressed;
  pad().repeat = repeat;
  pad().dirRepeat = stick;
}

struct Menu : ::testing::Test {
  void SetUp() override {
    // Has to come first, since everything below reads or writes guest memory.
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kBtl), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kBtl);
    // A recognisable handle: messages shown in the battle's own strip are recorded as "strip 42
    // ...", apart from the menu's handles 107, 109 and 111.
    btlWork()->messageHandle = 42;
    std::memset(menu(), 0, bcm::kWorkSize);
    std::memset(&pad(), 0, sizeof(HPadRecord));
    rushAllowed = 1, tutorialActive = 0, offerActive = 0, transitioning = 0, partyHasTutor = 0;
    badStatus = 0, fusion = nullptr, fusionUnseen = 1, encounter = 0;
    // Flags, the remembered cursor in aux slot 48 and the scenario mode are game data outside the
    // menu record, so clearing the record does not reset them.
    for (int32_t f : {223, 390, 392, 4870, 4871, 4872, 4887, 320, 321}) datSetFlag(f, 0);
    datSetAuxData(48, 0);
    datSetScenarioMode(0);
    // Bound before bcmInit so that initialisation already goes to the recorders; the clear
    // afterwards drops what it logged.
    bcm_use_calls(&kStandIns);
    bcmInit(menu());
    ev.clear();
  }
  void TearDown() override {
    // Destroyed while the table is still bound, so that teardown calls also land in the recorders.
    bcmDestroy();
    bcm_use_calls(nullptr);
  }
  // Opens input with every command available but the given ones, and clears the record of it.
  void begin() {
    bcmBeginCommandInput();
    bcmUpdate();  // the opening frame consumes input
    ev.clear();
  }
};

TEST_F(Menu, BeginLogsTheMaskComputesAvailabilityAndOpensTheWheelOnTheRememberedCommand) {
  // Item is disabled and enabled again, so it logs ON, while Wait and Operation stay masked. This
  // shows that each call changes just its own command.
  bcmDisableItemCommand();
  bcmDisableWaitCommand();
  bcmDisableOperationCommand();
  bcmEnableItemCommand();
  datSetFlag(390, 1);
  datSetAuxData(48, 4);
  // Starting from all ones exposes the bits that opening clears. The ownership bit is left out so
  // that no "disown" comes before the first description line.
  put(bcm::kFlags, 0xFFFFFFFFu & ~bcm::kDescriptionOwned);
  bcmBeginCommandInput();
  const std::vector<std::string> want = {
      "log ATTACK : ON\n", "log SKILL : ON\n", "log ITEM : ON\n", "log SEMBLAN : ON\n", "log ESCAPE : ON\n",
      "log WAIT : OFF\n", "log OPERATION : OFF\n",
      "mes 7", "mes 9", "mes 11",
      "check skill", "check item", "build rows", "check semblan",
      "line 100 100 0 -78 2 6 109 4", "own 20484",
      "open root 4", "cue 1152 17", "rush hide"};
  EXPECT_EQ(ev, want);
  EXPECT_EQ(word(bcm::kRootCursor), 4u);
  EXPECT_EQ(word(bcm::kAvailable), bcm::kAvAttack | bcm::kAvEscape);  // the list checks are stand-ins
  EXPECT_EQ(word(bcm::kFlags), (0xFFFFFFFFu & 0xD9FFF85Eu) | bcm::kDescriptionOwned | bcm::kInputConsumed);
  EXPECT_EQ(word(bcm::kRootHelp), 109u);
  EXPECT_EQ(word(bcm::kTacticsHelp), 107u);
  EXPECT_EQ(word(bcm::kSupportHelp), 111u);
  // The panel's enables follow the available word: Attack and Escape only.
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(word(bcm::kPanelCommandEnabled + 4 * i), (i == 0 || i == 5) ? 1u : 0u);

  // Without flag 390 the wheel starts on Attack; the mask outlives the input.
  bcmEnableWaitCommand();
  // Aux slot 48 still holds 4, so the cursor of 0 below proves that the flag, not the stored
  // value, decides whether the position is remembered.
  datSetFlag(390, 0);
  put(bcm::kFlags, 0);
  ev.clear();
  bcmBeginCommandInput();
  EXPECT_EQ(word(bcm::kRootCursor), 0u);
  EXPECT_EQ(word(bcm::kAvailable), bcm::kAvAttack | bcm::kAvEscape | bcm::kAvWait);
}

// The wheel has seven positions, and next and previous wrap between 6 and 0. A turn plays its cue,
// moves the panel, gives back the old description and then owns the new one.
TEST_F(Menu, TheWheelTurnsByThePadWords) {
  struct Case {
    const char* name;
    uint32_t start;
    bool swap;
    uint16_t pressed, repeat, stick;
    uint32_t cursor;
    std::vector<std::string> events;
  };
  // The masks are 0x1000 up, 0x2000 right, 0x4000 down, 0x8000 left and 0x20 Circle. With down and
  // up both held (0x5000), next wins. Circle away from Attack jumps to 0 without a cue and
  // discards the direction: from 5, 0x4020 gives 0 rather than 6.
  const std::vector<Case> cases = {
      {"down wraps 6 to 0", 6, false, 0, 0x4000, 0, 0, {"cue 000 5", "down 0", "disown", "line 100 100 0 -78 2 6 109 0", "own 20480"}},
      {"left is next", 2, false, 0, 0x8000, 0, 3, {"cue 000 5", "down 3", "disown", "line 100 100 0 -78 2 6 109 3", "own 20483"}},
      {"up wraps 0 to 6", 0, false, 0, 0x1000, 0, 6, {"cue 000 5", "up 6", "disown", "line 100 100 0 -78 2 6 109 6", "own 20486"}},
      {"the stick right is previous", 3, false, 0, 0, 0x2000, 2, {"cue 000 5", "up 2", "disown", "line 100 100 0 -78 2 6 109 2", "own 20482"}},
      {"down and up together: next", 3, false, 0, 0x5000, 0, 4, {"cue 000 5", "down 4", "disown", "line 100 100 0 -78 2 6 109 4", "own 20484"}},
      {"flag 392: right is next", 3, true, 0, 0x2000, 0, 4, {"cue 000 5", "down 4", "disown", "line 100 100 0 -78 2 6 109 4", "own 20484"}},
      {"flag 392: left is previous", 3, true, 0, 0x8000, 0, 2, {"cue 000 5", "up 2", "disown", "line 100 100 0 -78 2 6 109 2", "own 20482"}},
      {"circle on attack still turns", 0, false, 0, 0x4020, 0, 1, {"cue 000 5", "down 1", "disown", "line 100 100 0 -78 2 6 109 1", "own 20481"}},
      {"circle elsewhere goes to attack", 5, false, 0, 0x4020, 0, 0, {"reset", "disown", "line 100 100 0 -78 2 6 109 0", "own 20480"}},
      {"nothing pressed", 5, false, 0, 0, 0, 5, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    begin();
    // Set after opening, which shows that the swap is read during the update and not fixed when
    // input begins.
    datSetFlag(392, k.swap ? 1 : 0);
    put(bcm::kRootCursor, k.start);
    // 77 is no wheel position, so any store of the cursor would be noticed.
    datSetAuxData(48, 77);
    press(k.pressed, k.repeat, k.stick);
    bcmUpdate();
    EXPECT_EQ(word(bcm::kRootCursor), k.cursor);
    EXPECT_EQ(ev, k.events);
    EXPECT_EQ(datGetAuxData(48), 77);  // turning never stores the cursor
    press(0);
    bcmEndCommandInput();
  }
}

// The no-content flags are looked at before the refusals: with Skill unavailable and kNoSkill set,
// message 207 appears instead of "refuse 2". A decision gives back the description first and then
// logs.
TEST_F(Menu, CrossActsOnTheCommandUnderTheCursor) {
  struct Case {
    const char* name;
    uint32_t cursor, available, flags;
    bool noSupport;
    std::vector<std::string> events;
    bool decided;
  };
  using namespace bcm;
  // The three branches for each list command are open, explain that it is empty, and refuse.
  // Tactics has two empty messages, 211 normally and 212 when flag 4887 is set, and shows nothing
  // when merely disabled.
  const std::vector<Case> cases = {
      {"attack decides", 0, kAvAttack, 0, false, {"disown", "log \n"}, true},
      {"attack refused", 0, 0, 0, false, {"refuse 1"}, false},
      {"skill opens", 1, kAvSkill, 0, false, {"skill list"}, false},
      {"no usable skill, also disabled: 207", 1, 0, kNoSkill, false, {"strip 42 207"}, false},
      {"skill refused", 1, 0, 0, false, {"refuse 2"}, false},
      {"no item: 210", 2, 0, kNoItem, false, {"strip 42 210"}, false},
      {"item refused", 2, 0, 0, false, {"refuse 3"}, false},
      {"tactics opens", 3, kAvTactics, 0, false, {"operation rows"}, false},
      {"no row: 211", 3, 0, kNoOperation, false, {"strip 42 211"}, false},
      {"no row, no support character: 212", 3, 0, kNoOperation, true, {"strip 42 212"}, false},
      {"tactics disabled with rows: nothing", 3, 0, 0, false, {}, false},
      {"semblan opens", 4, kAvSemblan, 0, false, {"semblan list"}, false},
      {"no other semblan: 213", 4, 0, kNoSemblan, false, {"strip 42 213"}, false},
      {"semblan refused", 4, 0, 0, false, {"refuse 5"}, false},
      {"escape decides", 5, kAvEscape, 0, false, {"disown", "log \n"}, true},
      {"escape refused", 5, 0, 0, false, {"refuse 6"}, false},
      {"wait decides", 6, kAvWait, 0, false, {"disown", "log \n"}, true},
      {"wait refused", 6, 0, 0, false, {"refuse 7"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    begin();
    datSetFlag(4887, k.noSupport ? 1 : 0);
    put(kRootCursor, k.cursor);
    put(kAvailable, k.available);
    // Combined with the current flags rather than written over them, because losing the ownership
    // bit would remove the expected "disown".
    put(kFlags, word(kFlags) | k.flags);
    press(0x40);
    bcmUpdate();
    EXPECT_EQ(ev, k.events);
    EXPECT_EQ(bcmIsCommandDecided(), k.decided ? 1 : 0);
    // Cross stores the cursor even when the command is refused, unlike turning the wheel.
    EXPECT_EQ(datGetAuxData(48), static_cast<int32_t>(k.cursor));
    // The state stays 0 even when a list opens, because the open calls only record here; the wheel
    // code itself does not change it.
    EXPECT_EQ(word(kState), 0u);
    press(0);
    bcmEndCommandInput();
  }
}

// Buttons that bypass the cursor. Each decision leaves the cursor where it was, so the two query
// functions are what tells a Triangle decision from a Square one.
TEST_F(Menu, ShortcutsDecideOnlyWhereAllowed) {
  using namespace bcm;
  begin();
  put(kRootCursor, 2);
  rushAllowed = 0;
  press(0x10);  // Triangle without the rush toggle: nothing
  bcmUpdate();
  EXPECT_EQ(bcmIsCommandDecided(), 0);
  rushAllowed = 1;
  // The Triangle press is still in the pad record, so only the changed permission makes this frame
  // decide.
  bcmUpdate();
  EXPECT_EQ(bcmIsCommandDecided(), 1);
  EXPECT_EQ(func_00207f70(), 1);
  EXPECT_EQ(func_00207fc0(), 0);
  bcmEndCommandInput();

  begin();
  put(kRootCursor, 2);
  press(0x80);  // Square with Wait available, cursor elsewhere
  bcmUpdate();
  EXPECT_EQ(func_00207fc0(), 1);
  EXPECT_EQ(bcmGetSelectedCommand(), 2);
  bcmEndCommandInput();

  // Disabled before begin(), since the mask is turned into availability when input opens.
  bcmDisableWaitCommand();
  begin();
  press(0x80);
  bcmUpdate();
  EXPECT_EQ(bcmIsCommandDecided(), 0);
  // L1: the analysis selection needs Tactics and a support character.
  press(0x4);
  bcmUpdate();
  EXPECT_EQ(ev, (std::vector<std::string>{"cue 000 8"}));
  // The two conditions are added one at a time. Either one missing gives cue 8 and no selection;
  // with both met, the request goes out before cue 3 and the state becomes 6.
  put(kAvailable, word(kAvailable) | kAvTactics);
  put(kSupportKind, 2);  // no support character
  ev.clear();
  bcmUpdate();
  EXPECT_EQ(ev, (std::vector<std::string>{"cue 000 8"}));
  put(kSupportKind, 0);
  ev.clear();
  bcmUpdate();
  EXPECT_EQ(ev, (std::vector<std::string>{"select 1", "cue 000 3"}));
  EXPECT_EQ(word(kState), 6u);
  EXPECT_EQ(word(kSupportSubState), 1u);
  EXPECT_TRUE(word(kFlags) & kAnalysisFromRoot);
  bcmEndCommandInput();
}

TEST_F(Menu, InputIsIgnoredWhileLockedSuspendedConsumedOrReleasing) {
  using namespace bcm;
  begin();
  // Cross stays pressed through the whole test, so any frame that accepted input would log a
  // decision on Attack.
  press(0x40);
  bcmLockCommandInput();
  EXPECT_EQ(FUN_00201AF0(), 1);
  ev.clear();
  bcmUpdate();
  EXPECT_TRUE(ev.empty());
  FUN_00201D10();  // unlocked: the unlock frame still ignores input
  EXPECT_EQ(FUN_00201AF0(), 0);
  ev.clear();
  bcmUpdate();
  EXPECT_TRUE(ev.empty());
  FUN_00201C30();
  ev.clear();
  bcmUpdate();
  EXPECT_TRUE(ev.empty());
  FUN_00201E00();
  // Spends the frame after resuming, as after unlocking, so that the Cross is still unhandled when
  // the release step below begins.
  bcmUpdate();
  // A skill-text release waits for the panel's transition, then input works again.
  put(kPendingReleases, 1);
  transitioning = 1;
  ev.clear();
  bcmUpdate();
  EXPECT_TRUE(ev.empty());
  transitioning = 0;
  bcmUpdate();  // released first, then the wheel takes the Cross in the same frame
  EXPECT_EQ(ev, (std::vector<std::string>{"release skill", "disown", "log \n"}));
  EXPECT_EQ(word(kPendingReleases), 0u);
  bcmEndCommandInput();
}

// All three opening events are made due at once. They run as state 10, then 11, then 9, and each
// starts in the frame that finds the previous one finished; the wheel's opening cue sounds only
// when state 0 is reached.
TEST_F(Menu, TutorialsAndTheOfferRunOneAfterTheOtherBeforeTheWheel) {
  static const int16_t spell[3] = {5, 12, 34};
  fusion = spell;
  encounter = 468;
  partyHasTutor = 1;
  tutorialActive = 1;
  offerActive = 1;
  bcmBeginCommandInput();
  EXPECT_EQ(word(bcm::kStartEvents), 7u);
  EXPECT_EQ(word(bcm::kState), 10u);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "tactics tutorial 2"), ev.end());
  ev.clear();
  bcmUpdate();
  bcmDraw();  // nothing is drawn while a tutorial shows
  EXPECT_TRUE(ev.empty());
  tutorialActive = 0;
  bcmUpdate();
  // The party display is restored after one tutorial and hidden again for the next, so hide and
  // show stay paired.
  EXPECT_EQ(ev, (std::vector<std::string>{"party show", "basic tutorial", "party hide"}));
  EXPECT_EQ(word(bcm::kState), 11u);
  ev.clear();
  bcmUpdate();
  EXPECT_EQ(ev, (std::vector<std::string>{"party show", "offer 5 12 34"}));
  EXPECT_EQ(word(bcm::kState), 9u);
  ev.clear();
  bcmUpdate();
  EXPECT_TRUE(ev.empty());
  offerActive = 0;
  bcmUpdate();
  EXPECT_EQ(word(bcm::kState), 0u);
  EXPECT_EQ(ev.back(), "cue 1152 17");
  ev.clear();
  bcmDraw();
  EXPECT_EQ(ev, (std::vector<std::string>{"draw", "submit"}));
  bcmEndCommandInput();

  // With the tutorials and the offer seen only the wheel opens.
  datSetFlag(4873, 1);
  datSetFlag(4870, 1);
  fusionUnseen = 0;
  bcmBeginCommandInput();
  EXPECT_EQ(word(bcm::kStartEvents), 0u);
  EXPECT_EQ(word(bcm::kState), 0u);
  bcmEndCommandInput();
  // Flag 4873 is not among those SetUp clears, so it has to be put back here or it would stay set
  // for later tests.
  datSetFlag(4873, 0);
  datSetFlag(4870, 0);
}

TEST_F(Menu, TheBasicTutorialConditionReadsOneAilmentBit) {
  partyHasTutor = 1;
  struct Case {
    uint32_t bits;
    int32_t want;
  } cases[] = {{0, 1}, {1u << 0, 0}, {1u << 6, 0}, {1u << 7, 1}, {1u << 18, 1}, {1u << 19, 0},
               {(1u << 0) | (1u << 19), 1}, {1u << 20, 1}};
  for (const Case& k : cases) {
    badStatus = k.bits;
    EXPECT_EQ(bcmCanStartBasicTutorial(), k.want) << std::hex << k.bits;
  }
  badStatus = 0;
  datSetFlag(223, 1);
  EXPECT_EQ(bcmCanStartBasicTutorial(), 0);
  // Flag 223 remains set from here on; the mode change alone lifts its effect, which leaves the
  // battle flag and then the party answer as the only blocker in turn.
  datSetScenarioMode(1);  // flag 223 counts only in the main story
  EXPECT_EQ(bcmCanStartBasicTutorial(), 1);
  btlWork()->flags |= 0x200000;
  EXPECT_EQ(bcmCanStartBasicTutorial(), 0);
  btlWork()->flags = 0;
  partyHasTutor = 0;
  EXPECT_EQ(bcmCanStartBasicTutorial(), 0);
}

TEST_F(Menu, ThePanelFadesOutAndInOverSixteenFrames) {
  begin();
  // Compares the raw float bits. Sixteenths are exact in binary, so no tolerance is needed.
  const auto alpha = [] {
    uint32_t bits;
    std::memcpy(&bits, menu() + bcm::kPanelAlpha, 4);
    return bits;
  };
  EXPECT_EQ(word(bcm::kOpacityCounter), 1u);
  // The counter starts at 1 and needs 15 frames to reach 16; the other five show that it stops
  // there.
  for (int i = 0; i < 20; ++i) bcmUpdate();
  EXPECT_EQ(word(bcm::kOpacityCounter), 16u);
  EXPECT_EQ(alpha(), 0x3F800000u);
  func_002085e0();
  for (int i = 0; i < 4; ++i) bcmUpdate();
  EXPECT_EQ(alpha(), 0x3F400000u);  // 12 / 16
  // No frame runs between these two calls, so only their combined effect is seen: from 12 the
  // counter falls, and 15 frames are enough to show that it stops at 0.
  func_00208680();
  func_00208630();
  for (int i = 0; i < 15; ++i) bcmUpdate();
  EXPECT_EQ(alpha(), 0u);
  func_002086d0();
  for (int i = 0; i < 3; ++i) bcmUpdate();
  EXPECT_EQ(alpha(), 0x3E400000u);  // 3 / 16
  bcmEndCommandInput();
}

// Closing input applies the tactics rows first, then switches the timers, and then frees texts and
// help messages before closing the panel.
TEST_F(Menu, EndAppliesChangedTacticsAndSwitchesTurnTimers) {
  using namespace bcm;
  begin();
  struct Row {
    uint32_t flags, type, unit;
    uint16_t charId;
    // Only rows 1 and 3 are applied, having flag 1 and type 1. Row 0 fails on type 0, row 2 on its
    // clear flag and row 4 on type 2. Row 3 has target 0, so it sets a tactic but assigns no
    // target.
    uint32_t tactic, target;
  } rows[] = {{1, 0, 0, 0, 3, 0}, {1, 1, 21, 2, 7, 55}, {0, 1, 22, 3, 4, 0}, {1, 1, 23, 5, 2, 0}, {1, 2, 0, 4, 1, 0}};
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t at = kOperationRows + kOperationRowSize * i;
    put(at, rows[i].flags);
    put(at + 4, rows[i].type);
    put(at + 8, rows[i].unit);
    // The character id is 16 bits wide, unlike its neighbours, so only two bytes are written.
    std::memcpy(menu() + at + 12, &rows[i].charId, 2);
    put(at + 16, rows[i].tactic);
    put(at + 20, rows[i].target);
  }
  put(kOperationRowCount, 5);
  put(kAnalysedUnit, 99);
  // Analysis wanted and not running: arm; skill-325 running and no longer wanted: disarm; help
  // running and wanted: left alone.
  put(kFlags, word(kFlags) | kAnalysisWanted | kSkill325Running | kHelpRunning | kHelpWanted | kItemTexts);
  ev.clear();
  bcmEndCommandInput();
  const std::vector<std::string> want = {"tactic 2 7",   "target 21 55",  "tactic 5 2",  "arm 2",
                                         "turn of 99",   "disarm 1",      "disown",      "release item",
                                         "~mes 109",     "~mes 107",      "~mes 111",    "close root",
                                         "rush show"};
  EXPECT_EQ(ev, want);
}

// The state picks which confirmed text goes: 2 is the item list and 1 the skill list. The text is
// released and its word zeroed before the display is hidden, and the decision is withdrawn too.
TEST_F(Menu, WithdrawingEndsTheConfirmedDisplayOfTheOpenList) {
  using namespace bcm;
  begin();
  put(kState, 2);
  put(kConfirmedItemText, 0x7000);
  put(kConfirmedSkillText, 0x7100);
  put(kFlags, word(kFlags) | kDecided);
  FUN_00205410();
  EXPECT_EQ(ev, (std::vector<std::string>{"release text 28672", "hide confirmed item"}));
  EXPECT_EQ(word(kConfirmedItemText), 0u);
  EXPECT_EQ(word(kConfirmedSkillText), 0x7100u);  // only the open list's
  EXPECT_EQ(bcmIsCommandDecided(), 0);
  put(kState, 1);
  ev.clear();
  FUN_00205410();
  EXPECT_EQ(ev, (std::vector<std::string>{"release text 28928", "hide confirmed skill"}));
  EXPECT_EQ(bcmIsCommandInputReady(), 0);  // not on the wheel
  put(kState, 0);
  EXPECT_EQ(bcmIsCommandInputReady(), 1);
}

TEST_F(Menu, SelectedIdsAndListCues) {
  using namespace bcm;
  auto* lists = reinterpret_cast<BpList*>(menu() + kLists);
  const uint16_t skill = 321, item = 4007, semblan = 88;
  // The layouts differ: skill rows are 8 bytes with the id at offset 4, item ids are a plain
  // 16-bit array, and semblan rows are 8 bytes with the id at the start.
  std::memcpy(menu() + kSkillRows + 8 * 3 + 4, &skill, 2);
  std::memcpy(menu() + kItemIds + 2 * 5, &item, 2);
  std::memcpy(menu() + kSemblanRows + 8 * 11, &semblan, 2);
  lists[0].cursor = 3;
  lists[1].cursor = 5;
  lists[2].cursor = 11;
  EXPECT_EQ(bcmGetSelectedSkillId(), 321);
  EXPECT_EQ(bcmGetSelectedItemId(), 4007);
  EXPECT_EQ(bcmGetSelectedSemblanId(), 88);
  lists[0].cursor = 9;  // beyond the rows: no id
  EXPECT_EQ(bcmGetSelectedSkillId(), 0);

  BpList l{};
  // The filler makes any byte the initialiser fails to write show up in the comparison.
  std::memset(l.cues, 0xAA, sizeof l.cues);
  l.flags = 1;
  bcmInitCommandPanelEntries(&l);
  // Bit 2 is added and the existing bit 0 kept: 1 | 4 is 5.
  EXPECT_EQ(l.flags, 5u);
  for (int i = 0; i < 8; ++i) {
    // Only the fourth byte ever differs from zero, and only for the indexes with bit 1 set.
    const uint8_t want[4] = {0, 0, 0, static_cast<uint8_t>((i == 2 || i == 3 || i == 6 || i == 7) ? 5 : 0)};
    EXPECT_EQ(std::memcmp(l.cues[i], want, 4), 0) << i;
  }
}

// Uses plain TEST instead of the fixture, so that no menu record is bound.
TEST(MenuUnbound, OperationsWithoutARecordAssertAndDoNothing) {
  ASSERT_EQ(qz_guest_init(), 0);
  int asserts = 0;
  // Static, so that the lambda can reach the counter without a capture.
  static int* counter = &asserts;
  Q_AssertObserve([](const char*, int line) {
    // Counts only the assert raised at that position in its source, so moving that assert means
    // changing 356 here. Each of the three calls below should raise it once.
    if (line == 356) ++*counter;
  });
  bcmUpdate();
  bcmLockCommandInput();
  EXPECT_EQ(bcmIsCommandDecided(), 0);
  EXPECT_EQ(asserts, 3);
  // Removed before asserts goes out of scope, since the observer writes through a pointer to it.
  Q_AssertObserve(nullptr);
}

}  // namespace
