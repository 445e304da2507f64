// The operation rows, the tactics list and the support list of the command menu over a planted
// record and planted party units, with recording stand-ins for the texts, the command panel, the
// requests, the support character's lines and message window and the member voices.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "host_memory_near_guest.h"

namespace {

constexpr GuestAddress kBtl = 0x1C00000;
constexpr GuestAddress kUnits = 0x1C10000;  // one unit record per 0x1000
constexpr GuestAddress kMenu = 0x1D10000;
constexpr uint16_t kL1 = 0x4, kCircle = 0x20, kCross = 0x40;

// Byte positions of the menu record these steps own.
constexpr uint32_t kTacticCodes = 944, kTacticCount = 1028, kSupportCodes = 1032, kSupportCount = 1056;
// Offset kTitles holds two text handles in a row, the name and then the current tactic. The second
// is 0 when the list is opened for all members.
constexpr uint32_t kAssignedTarget = 1064, kTitles = 30632, kHelpState = 30640;
// Bits of the menu's flag word that say the texts of the tactics or support list exist and still
// have to be released.
constexpr uint32_t kTacticsTexts = 0x1000, kSupportTexts = 0x2000;

std::vector<std::string> ev;
void rec(const std::string& s) { ev.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }

std::map<GuestAddress, std::string> texts;  // glyph list -> its text
GuestAddress nextText = 0x6000;
std::map<int32_t, int32_t> tactics;  // character -> current tactic
bool timers[3] = {false, false, false};
// The selection is played through three of these: pending keeps it open, cancelled ends it without
// a target, and chosen is the unit it returns.
int32_t helpState = 0, pending = 0, cancelled = 0, chosen = 0, analyzePending = 0, subMoving = 0;
// A nonzero openState means the question window is still running. Once it is 0, choice 0 is read
// as yes and 1 as no.
int32_t openState = 0, choice = 0;
uint32_t randomValue = 0, badStatus = 0;
uint16_t encounter = 0;
std::map<int32_t, bool> analysedIds, voiceFlags;
DatSemblan navigatorSemblan{};

// Lets the log name a text by its words, not its handle. Handle 0 gives an empty string and an
// unplanted handle gives "?", so a stale handle can be told from none. Entries stay after a
// release, so a released text can still be named.
std::string text_of(GuestAddress a) { return texts.count(a) ? texts[a] : (a ? "?" : ""); }

const BcmTacticsCalls kTactics = [] {
  BcmTacticsCalls k{};
  // A character with no planted entry has tactic 1, which appears as "Act Freely".
  k.ai_tactic = [](int32_t ch) { return tactics.count(ch) ? tactics[ch] : 1; };
  k.timer_running = [](int32_t t) { return timers[t] ? 1 : 0; };
  k.help_state = [] { return helpState; };
  // The caller gets a bare pointer, so the string must outlive the call. The static map provides
  // that, and its nodes do not move when other names are added.
  k.given_name = [](int32_t ch) -> const char* {
    static std::map<int32_t, std::string> names;
    names[ch] = "given" + n(ch);
    return names[ch].c_str();
  };
  k.full_name = [](int32_t ch) -> const char* {
    static std::map<int32_t, std::string> names;
    names[ch] = "full" + n(ch);
    return names[ch].c_str();
  };
  k.skill_name = [](int32_t s) -> const char* {
    static std::map<int32_t, std::string> names;
    names[s] = "skill" + n(s);
    return names[s].c_str();
  };
  // Only character 6 has a Semblan here; the support list is expected to find skill 325 among its
  // skills.
  k.semblan_of = [](int32_t ch) -> const DatSemblan* { return ch == 6 ? &navigatorSemblan : nullptr; };
  k.text = [](const char* s, int32_t x, int32_t y, int32_t style) -> GuestAddress {
    rec("text " + std::string(s ? s : "(null)") + " " + n(x) + " " + n(y) + " " + n(style));
    texts[nextText] = s ? s : "";
    return nextText++;
  };
  k.set_colour = [](GuestAddress a, uint32_t c) { rec("colour " + text_of(a) + " " + std::to_string(c)); };
  // Steps without looking at the pad, so a frame that reaches it moves the cursor even when no
  // button is pressed. Several cases use an empty frame() as one step down.
  k.list_update = [](BpList* l) {  // Down one row with wrap
    l->cursor = l->cursor + 1 == l->rowCount ? 0 : l->cursor + 1;
    if (l->cursor >= l->top + l->visibleRows) l->top = l->cursor - l->visibleRows + 1;
    if (l->cursor < l->top) l->top = l->cursor;
    l->flags |= 1;
  };
  k.panel_open_rows = [] { rec("panel rows"); };
  k.panel_refresh_rows = [] { rec("panel refresh rows"); };
  k.panel_close = [] { rec("panel close"); };
  k.panel_open_sub = [] { rec("panel sub"); };
  k.panel_refresh_sub = [] { rec("panel refresh sub"); };
  k.panel_close_sub = [] { rec("panel close sub"); };
  k.panel_sub_moving = [] { return subMoving; };
  k.selection_pending = [] { return pending; };
  k.selection_cancelled = [] { return cancelled; };
  k.selection_result = [] { return chosen; };
  k.request_analyze = [](int32_t u) { rec("analyze " + n(u)); };
  k.analyze_pending = [] { return analyzePending; };
  // Keeps unit ids and data ids apart, so using one for the other shows: unit 30 must be looked up
  // and logged as 1030.
  k.unit_data_id = [](int32_t u) { return u + 1000; };
  k.analysed = [](int32_t id) -> uint32_t { return analysedIds.count(id) && analysedIds[id] ? 1 : 0; };
  k.speak = [](int32_t speaker, int32_t line) { rec("speak " + n(speaker) + " " + n(line)); };
  k.stop_record = [] { rec("stop"); };
  k.stop_command_record = [] { rec("stop command"); };
  k.support_messages = []() -> void* { return reinterpret_cast<void*>(12); };
  k.open_current = [](void* f) {
    rec("window " + n(static_cast<int32_t>(reinterpret_cast<uintptr_t>(f))));
    return 1;
  };
  k.request_message = [](int32_t r) {
    rec("message " + n(r));
    return 1;
  };
  k.queue_choice = [](int32_t r) {
    rec("choice " + n(r));
    return 1;
  };
  k.update_current = [](int32_t mode) { rec("update " + n(mode)); };
  k.open_state = [] { return openState; };
  k.choice = [] { return choice; };
  k.destroy_message = [] {
    rec("destroy window");
    return 1;
  };
  k.voice_flag = [](int32_t ch) { return voiceFlags.count(ch) && voiceFlags[ch] ? 1 : 0; };
  k.play_voice = [](int32_t v) { rec("voice " + n(v)); };
  k.random = [] { return randomValue; };
  return k;
}();

// Entries not set below keep the program's defaults. Storing and destroying the owned description
// are emptied, so a description shows in the log only as its "line" event.
const BcmCalls kCalls = [] {
  BcmCalls k = bcm_default_calls();
  k.panel_init = [](void*) {};
  k.panel_destroy = [] {};
  k.panel_transitioning = [] { return 0; };
  k.release_text = [](GuestAddress a) {
    rec("release " + text_of(a));
    return 1;
  };
  // Logs the last two arguments alone, the message handle and the record; the position is left out
  // of this log.
  k.message_line = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t h, int32_t r) -> GuestAddress {
    rec("line " + n(h) + " " + n(r));
    return 0x7000;
  };
  k.store_owned = [](GuestAddress) {};
  k.destroy_owned = [] {};
  k.log = [](const char* l) { rec(std::string("log ") + l); };
  k.cue = [](int32_t, int32_t, int32_t, int32_t c) { rec("cue " + n(c)); };
  k.request_selection = [](int32_t kind) { rec("select " + n(kind)); };
  k.set_tactic = [](int32_t ch, int32_t t) { rec("tactic " + n(ch) + " " + n(t)); };
  k.assign_target = [](int32_t u, int32_t t) { rec("target " + n(u) + " " + n(t)); };
  // The same status is returned whichever unit is asked about, so a case sets one value for all.
  k.bad_status = [](int32_t) { return badStatus; };
  k.encounter = [] { return encounter; };
  k.rush_toggle_allowed = [] { return 0; };
  k.timer_arm = [](int32_t t) { rec("arm " + n(t)); };
  k.timer_disarm = [](int32_t t) { rec("disarm " + n(t)); };
  k.take_turn_of = [](int32_t u) { rec("turn of " + n(u)); };
  k.mes_destroy = [](int32_t) {};
  k.panel_close_root = [] {};
  k.rush_show = [] {};
  return k;
}();

uint8_t* menu() { return qz_guest_ptr<uint8_t>(kMenu); }
uint32_t word(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, menu() + at, 4);
  return v;
}
void put(uint32_t at, uint32_t v) { std::memcpy(menu() + at, &v, 4); }
uint32_t flags() { return word(bcm::kFlags); }
uint32_t state() { return word(bcm::kState); }
BpList& list(int i) { return *reinterpret_cast<BpList*>(menu() + bcm::kLists + 52 * i); }
BcmPanelWork& panel() { return *reinterpret_cast<BcmPanelWork*>(menu() + bcm::kPanel); }
HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void press(uint16_t pressed, uint16_t repeat = 0) {
  pad().pressed = pressed;
  pad().repeat = repeat;
}
bool saw(const std::string& s) {
  for (const auto& e : ev)
    if (e == s) return true;
  return false;
}

struct RowView {
  // In flags, 1 marks a row whose tactic was changed and 2 a locked member. Type 0 is "All
  // Members", 1 a member and 2 the support character.
  uint32_t flags, type, unit, character, tactic, target;
};
// Reads one 24-byte row: flags at 0, type at 4, unit id at 8, character at 12, tactic at 16 and
// target at 20. The character is a halfword, so the two bytes after it are left out of the view.
RowView row(int r) {
  const uint32_t at = bcm::kOperationRows + 24u * r;
  uint16_t ch;
  std::memcpy(&ch, menu() + at + 12, 2);
  return {word(at), word(at + 4), word(at + 8), ch, word(at + 16), word(at + 20)};
}
std::vector<uint32_t> types() {
  std::vector<uint32_t> v;
  for (uint32_t r = 0; r < word(bcm::kOperationRowCount); ++r) v.push_back(row(r).type);
  return v;
}

struct Member {
  int32_t id;
  uint16_t charId;
  bool onField;
};
// Links the party units oldest first, as creation does.
void plant(const std::vector<Member>& members) {
  // Clearing the whole work area first also cuts off units of an earlier plant call, so a test can
  // plant a new party at any time.
  auto* b = qz_guest_ptr<BtlWork>(kBtl);
  std::memset(b, 0, sizeof *b);
  // Makes the program's battle pointer lead to the planted area, through which the menu finds the
  // party.
  qz_guest_write32(kBtlWorkPointer, kBtl);
  GuestAddress prev = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    // Units are 0x1000 apart, so the fourth is at 0x1C13000.
    const GuestAddress a = kUnits + 0x1000 * static_cast<GuestAddress>(i);
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    u->id = members[i].id;
    u->charId = members[i].charId;
    u->options = members[i].onField ? kBtlUnitOptOnField : 0;
    u->prev = prev;
    // The first unit has no predecessor and becomes the oldest, while newest moves on with every
    // unit. With an empty party both ends stay 0.
    if (prev) btl_unit_at(prev)->next = a;
    else b->unitLists[kBtlSideParty].oldest = a;
    b->unitLists[kBtlSideParty].newest = a;
    prev = a;
  }
}

int asserts = 0;

// Besides clearing the planted data, the fixture counts asserts, so a case can demand none or an
// exact number.
struct Tactics : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(menu(), 0, bcm::kWorkSize);
    std::memset(&pad(), 0, sizeof(HPadRecord));
    texts.clear(), tactics.clear(), analysedIds.clear(), voiceFlags.clear();
    nextText = 0x6000;
    for (bool& b : timers) b = false;
    helpState = pending = cancelled = chosen = analyzePending = subMoving = openState = choice = 0;
    randomValue = badStatus = 0;
    encounter = 0;
    navigatorSemblan = DatSemblan{};
    for (int32_t f : {390, 4634, 4635, 4636, 4637, 4638, 4864}) datSetFlag(f, 0);
    datSetAuxData(51, 0), datSetAuxData(52, 0);
    asserts = 0;
    Q_AssertObserve([](const char*, int) { ++asserts; });
    bcm_use_calls(&kCalls);
    bcm_use_tactics_calls(&kTactics);
    bcmInit(menu());
    // Set after bcmInit, so the tests start from support kind 0 whatever initialisation left
    // there.
    put(bcm::kSupportKind, 0);
    // The hero, members 2 and 3, a member off the field.
    plant({{10, 1, true}, {12, 2, true}, {13, 3, true}, {14, 5, false}});
    ev.clear();
  }
  void TearDown() override {
    put(bcm::kFlags, 0);  // nothing left for the teardown to release
    bcmDestroy();
    // The story flags the cases set are the game's, shared with the next test of the process.
    for (int32_t f : {390, 4634, 4635, 4636, 4637, 4638, 4864}) datSetFlag(f, 0);
    bcm_use_tactics_calls(nullptr);
    bcm_use_calls(nullptr);
    Q_AssertObserve(nullptr);
    // The pointer is global to the process, so it must not go on leading to planted units after
    // the test.
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // The rows of the begin of input, then the rows opened from the wheel.
  void open_rows() {
    // The build must come first, because opening the rows reads the row count and row contents it
    // writes.
    bcmBuildOperationRows();
    FUN_00204480();
    ev.clear();
  }
  void frame() {
    // The buttons are released after the update, so a press lasts one frame and does not repeat in
    // the next.
    bcmUpdate();
    press(0);
  }
};

// The program's own text neighbour lays out guest text: a name on a host stack near the guest
// block, to which the slow conversion's wrap gives a guest address, is no guest text and gets no
// list, as any host name.
TEST_F(Tactics, TheOwnTextNeighbourMakesNoListOfAHostNameNearTheGuestBlock) {
  // The start value is neither 0 nor a planted handle, so the final check fails if the call never
  // stored its result.
  GuestAddress list = 0xDEAD;
  if (!run_on_a_stack_near_the_guest_block([&] {
        char name[] = "Host name";
        list = bcm_default_tactics_calls().text(name, 10, 20, 0);
      }))
    GTEST_SKIP() << "no stack can be mapped just below the guest block here";
  EXPECT_EQ(list, 0u);
}

TEST_F(Tactics, BuildingTheRowsFollowsTheDirectableMembersAndTheSupportKind) {
  // "All Members" needs two members who can be directed. Character 3 in tactic 10 gets a row with
  // flag 2 but does not count, which leaves one member and no such row. Character 9 in tactic 10
  // has flag 2 in both scenarios, but "All Members" is missing only in the epilogue. Support kind
  // 2 leaves out the support row.
  struct Case {
    const char* what;
    std::vector<Member> party;
    std::map<int32_t, int32_t> tactic;
    uint32_t supportKind, epilogue;
    std::vector<uint32_t> types;
    std::vector<uint32_t> locked;  // row flags of the member rows
  } cases[] = {
      {"two members and the navigator", {{10, 1, true}, {12, 2, true}, {13, 3, true}}, {}, 0, 0, {0, 1, 1, 2}, {0, 0}},
      {"one member", {{10, 1, true}, {12, 2, true}, {14, 5, false}}, {}, 1, 0, {1, 2}, {0}},
      {"character 3 in tactic 10 is not directed", {{12, 2, true}, {13, 3, true}}, {{3, 10}}, 0, 0, {1, 1, 2}, {2, 0}},
      {"character 9 in tactic 10 in the epilogue", {{19, 9, true}, {12, 2, true}}, {{9, 10}}, 0, 1, {1, 1, 2}, {0, 2}},
      {"character 9 in tactic 10 in the main story", {{19, 9, true}, {12, 2, true}}, {{9, 10}}, 0, 0, {0, 1, 1, 2}, {0, 2}},
      {"no support character", {{10, 1, true}, {12, 2, true}}, {}, 2, 0, {1}, {0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    plant(k.party);
    tactics = k.tactic;
    put(bcm::kSupportKind, k.supportKind);
    put(bcm::kAvailable, 0);
    datSetScenarioMode(k.epilogue);
    bcmBuildOperationRows();
    EXPECT_EQ(types(), k.types);
    std::vector<uint32_t> locked;
    // Locks are compared for member rows alone, in row order, so "All Members" and the support row
    // do not shift the expected list.
    for (uint32_t r = 0; r < k.types.size(); ++r)
      if (row(r).type == 1) locked.push_back(row(r).flags);
    EXPECT_EQ(locked, k.locked);
    EXPECT_EQ(word(940), k.types.size());
    EXPECT_EQ(word(bcm::kAvailable), bcm::kAvTactics);
  }
  // The scenario mode is shared program data that the fixture does not reset, so the test puts it
  // back itself.
  datSetScenarioMode(0);
  // Rows in list order from the newest unit: member 3 was linked last.
  plant({{12, 2, true}, {13, 3, true}});
  tactics = {{2, 4}, {3, 7}};
  bcmBuildOperationRows();
  EXPECT_EQ(row(1).unit, 13u);
  EXPECT_EQ(row(1).character, 3u);
  EXPECT_EQ(row(1).tactic, 7u);
  EXPECT_EQ(row(2).character, 2u);
  EXPECT_EQ(row(2).tactic, 4u);
}

TEST_F(Tactics, NoRowMarksTacticsUnavailableUnlessDisabled) {
  // The hero gets no row, and kind 2 gives no support row, so nothing is left to list.
  plant({{10, 1, true}});
  put(bcm::kSupportKind, 2);
  bcmBuildOperationRows();
  EXPECT_EQ(word(bcm::kOperationRowCount), 0u);
  EXPECT_EQ(word(bcm::kAvailable), 0u);
  EXPECT_NE(flags() & bcm::kNoOperation, 0u);
  put(bcm::kFlags, 0);
  // With the command disabled, the same empty party must not set kNoOperation.
  put(bcm::kDisabled, bcm::kDisOperation);
  bcmBuildOperationRows();
  EXPECT_EQ(flags() & bcm::kNoOperation, 0u);
  plant({{10, 1, true}, {12, 2, true}});
  bcmBuildOperationRows();
  EXPECT_EQ(word(bcm::kAvailable), 0u);  // rows, but Tactics disabled
}

TEST_F(Tactics, TheSupportBitsComeFromTheTimersTheFlagAndTheHelpState) {
  // Stale bits of the last input: the wanted and running ones go, the last two stay.
  put(bcm::kFlags, 0x3FC000 | bcm::kLocked);
  bcmBuildOperationRows();
  EXPECT_EQ(flags(), bcm::kLocked | 0x300000u);
  EXPECT_EQ(word(kHelpState), 0u);
  put(bcm::kFlags, bcm::kLocked);
  // All the sources are switched on at once, so the build has to collect every support bit in one
  // pass.
  timers[2] = true, timers[0] = true;
  datSetFlag(4864, 1);
  helpState = 2;
  bcmBuildOperationRows();
  EXPECT_EQ(flags(), bcm::kLocked | bcm::kAnalysisRunning | bcm::kAnalysisWanted | bcm::kHelpRunning |
                         bcm::kHelpWanted | 0x100000u | 0x200000u);
  EXPECT_EQ(word(kHelpState), 2u);
  // Without a support character none is taken.
  put(bcm::kSupportKind, 2);
  bcmBuildOperationRows();
  // The stale last two bits are still there because the flag word was not reset before this build.
  // The wanted and running bits are gone although the timers still answer 1.
  EXPECT_EQ(flags(), bcm::kLocked | 0x300000u);
  EXPECT_EQ(types(), (std::vector<uint32_t>{0, 1, 1}));
}

TEST_F(Tactics, OpeningTheRowsShowsTheirTextsAndRestoresTheRememberedRow) {
  bcmBuildOperationRows();
  tactics[3] = 10;  // read at the build only
  datSetFlag(390, 1);
  // The support row is remembered as 11, not as its row number. Here it is found again as row 3,
  // after "All Members" and two members.
  datSetAuxData(51, 11);  // the support row
  FUN_00204480();
  EXPECT_EQ(list(3).cursor, 3);
  EXPECT_EQ(list(3).rowCount, 4);
  EXPECT_EQ(state(), 4u);
  EXPECT_NE(flags() & bcm::kOperationTexts, 0u);
  // Rows are 144 apart and the cursor row has style 6. "All Members" has no tactic text. Member 3
  // still shows "Act Freely", because its tactic changed after the build.
  const std::vector<std::string> want = {
      "text All Members 1840 2240 0", "text given3 1840 2384 0",   "text Act Freely 3920 2384 0",
      "text given2 1840 2528 0",      "text Act Freely 3920 2528 0", "text given4 1840 2672 6",
      "text Support 3920 2672 6",     "panel rows",                  "cue 3"};
  EXPECT_EQ(ev, want);
  const BcmPanelWork& p = panel();
  // The panel numbers kinds differently from the record: 1 is "All Members", 0 a member and 2
  // support, against types 0, 1 and 2 in the row.
  EXPECT_EQ(p.rows.operations[0].kind, 1);
  EXPECT_EQ(text_of(p.rows.operations[0].name), "All Members");
  EXPECT_EQ(p.rows.operations[0].tactic, 0u);
  EXPECT_EQ(p.rows.operations[1].kind, 0);
  EXPECT_EQ(text_of(p.rows.operations[2].tactic), "Act Freely");
  EXPECT_EQ(p.rows.operations[3].kind, 2);
  EXPECT_EQ(p.cursor, 3);
  EXPECT_EQ(p.scrollTop, 0);
  EXPECT_EQ(p.entryCount, 4);
  EXPECT_EQ(p.extraRows, 0);

  // A move rebuilds the texts, the cursor row recoloured.
  ev.clear();
  frame();  // Cross-free frame: the cursor steps (the stand-in wraps to row 0)
  EXPECT_EQ(list(3).cursor, 0);
  EXPECT_TRUE(saw("release All Members"));
  EXPECT_TRUE(saw("text All Members 1840 2240 6"));
  EXPECT_TRUE(saw("colour All Members " + std::to_string(0x8080FFFFu)));
  // The row the cursor left is drawn again as well, and its text gets its colour back.
  EXPECT_TRUE(saw("colour given4 " + std::to_string(0xFFFFFFFFu)));
  EXPECT_EQ(ev.back(), "panel refresh rows");
  // Locked, the cursor row takes the locked colour.
  ev.clear();
  bcmLockCommandInput();
  EXPECT_TRUE(saw("colour All Members " + std::to_string(0x0000FFFFu)));
}

TEST_F(Tactics, CrossOpensTheRowsListsButNotALockedRowAndCircleAppliesTheTactics) {
  tactics = {{2, 7}, {3, 10}};
  bcmBuildOperationRows();  // rows: member 3 (locked), member 2, support: no All Members
  ASSERT_EQ(types(), (std::vector<uint32_t>{1, 1, 2}));
  // Offset 24 steps to row 1 and 20 to its target field.
  put(bcm::kOperationRows + 20 + 24, 44);  // member 2's assigned target
  FUN_00204480();
  EXPECT_EQ(panel().rows.operations[0].dimmed, 1);
  EXPECT_EQ(panel().rows.operations[1].dimmed, 0);
  ev.clear();
  press(kCross);
  frame();
  EXPECT_EQ(state(), 4u);  // locked: nothing
  EXPECT_TRUE(ev.empty());
  // The remembered row is unchanged too, so a refused Cross leaves no trace for the next time the
  // rows open.
  EXPECT_EQ(datGetAuxData(51), 0);

  press(kCircle);
  frame();
  // Circle sends the tactic of every member row, the locked one included. The target follows for
  // member 2 alone, whose tactic is 7. Tactics are sent by character, here 2, and targets by unit,
  // here 12.
  const std::vector<std::string> want = {"tactic 3 10", "tactic 2 7", "target 12 44", "panel close", "cue 4"};
  EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + 5), want);
  EXPECT_EQ(state(), 0u);
  // Bit 0x4 stands for the operation texts; they outlive this frame because the closing panel
  // still shows them.
  EXPECT_EQ(word(bcm::kPendingReleases), 0x4u);
  // Released once the panel is still, in the next frame.
  ev.clear();
  frame();
  EXPECT_EQ(word(bcm::kPendingReleases), 0u);
  EXPECT_EQ(flags() & bcm::kOperationTexts, 0u);
  EXPECT_TRUE(saw("release given3"));
}

TEST_F(Tactics, TheTacticsListOffersByFlagsAndCharacter) {
  struct Case {
    const char* what;
    std::vector<Member> party;
    uint32_t epilogue;
    int row;  // 0 is "All Members"
    std::vector<uint32_t> codes;
  } cases[] = {
      {"a member", {{12, 2, true}, {13, 3, true}}, 0, 2, {1, 2, 5, 7, 8, 9}},
      {"character 3", {{12, 2, true}, {13, 3, true}}, 0, 1, {1, 2, 5, 7, 8, 9, 10}},
      {"all members", {{12, 2, true}, {13, 3, true}}, 0, 0, {1, 2, 5, 7, 8, 9}},
      {"character 9 in the epilogue", {{12, 2, true}, {19, 9, true}}, 1, 1, {1, 2, 5, 7, 8, 9, 10}},
      {"character 9 in the main story", {{12, 2, true}, {19, 9, true}}, 0, 1, {1, 2, 5, 7, 8, 9}},
  };
  // With no flag set the list offers 1, 5, 7 and 9. These two flags add 2 and 8. Tactic 10 depends
  // on the character instead: it is offered to 3, and to 9 in the epilogue.
  datSetFlag(4635, 1), datSetFlag(4638, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Drops the bit that says the tactics texts exist, so the next list does not start by
    // releasing those of the case before.
    put(bcm::kFlags, 0);
    plant(k.party);
    datSetScenarioMode(k.epilogue);
    bcmBuildOperationRows();
    // The list is built for the row under the operation cursor, so moving that cursor is enough to
    // choose the member.
    list(3).cursor = k.row;
    bcmCreateTacticsList();
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < word(kTacticCount); ++i) codes.push_back(word(kTacticCodes + 4 * i));
    EXPECT_EQ(codes, k.codes);
  }
  datSetScenarioMode(0);
}

TEST_F(Tactics, TheTacticsListOpensOnTheMembersTacticWithItsTitles) {
  // All five flags open tactics 1 to 9, so tactic t stands on row t - 1.
  for (int32_t f : {4634, 4635, 4636, 4637, 4638}) datSetFlag(f, 1);
  tactics = {{2, 9}, {3, 1}};
  open_rows();
  list(3).cursor = 2;  // member 2, tactic 9: the eighth of nine rows
  bcmCreateTacticsList();
  const BpList& b = list(4);
  EXPECT_EQ(b.rowCount, 9);
  EXPECT_EQ(b.visibleRows, 4);
  EXPECT_EQ(b.cursor, 8);
  EXPECT_EQ(b.top, 5);  // the last row: the last page
  EXPECT_EQ(state(), 5u);
  EXPECT_NE(flags() & kTacticsTexts, 0u);
  EXPECT_EQ(text_of(word(kTitles)), "full2");
  EXPECT_TRUE(saw("text Stand By 0 0 6"));  // the title's tactic, highlighted
  EXPECT_TRUE(saw("text Conserve SP 5200 2240 0"));
  EXPECT_TRUE(saw("text Same Target 5200 2528 0"));
  EXPECT_TRUE(saw("text Stand By 5200 2672 6"));  // the cursor row
  EXPECT_TRUE(saw("line 0 8"));                   // tactic 9's help record
  const BcmPanelWork& p = panel();
  EXPECT_EQ(p.subEntryCount, 9);
  EXPECT_EQ(p.subCursor, 8);
  EXPECT_EQ(p.subScrollTop, 5);
  EXPECT_EQ(p.subRowCount, 4);
  // The panel's sub rows are indexed by visible line: cursor 8 less top 5 gives 3.
  EXPECT_EQ(text_of(p.subRows[3].name), "Stand By");
  // The header shares the title's handle and is not a second text, so it is gone when the title is
  // released.
  EXPECT_EQ(p.headerTexts[0], word(kTitles));
  EXPECT_EQ(text_of(p.headerTexts[1]), "Stand By");
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(ev.end() - 3, ev.end()),
            (std::vector<std::string>{"panel sub", "cue 3", "log start command operation ----------+\n"}));
  EXPECT_EQ(asserts, 0);
}

TEST_F(Tactics, CursorWindowOfTheTacticsList) {
  // {current tactic, cursor row, first visible row} over the ten tactics.
  const int32_t cases[][3] = {{1, 0, 0}, {3, 2, 0}, {4, 3, 1}, {9, 8, 6}, {10, 9, 6}};
  for (int32_t f : {4634, 4635, 4636, 4637, 4638}) datSetFlag(f, 1);
  for (const auto& k : cases) {
    SCOPED_TRACE(k[0]);
    put(bcm::kFlags, 0);
    tactics = {{3, k[0]}};
    bcmBuildOperationRows();
    // The row has to be searched for because it moves. With tactic 10, character 3 is locked, "All
    // Members" disappears and the member stands on row 0 instead of row 1.
    for (int r = 0; r < 4; ++r)
      if (row(r).type == 1 && row(r).character == 3) list(3).cursor = r;
    bcmCreateTacticsList();
    EXPECT_EQ(list(4).cursor, k[1]);
    // The top is cursor - 2, held between 0 and 10 - 4 = 6. Row 3 gives 1, so a row stays visible
    // below the cursor, while rows 8 and 9 both end at 6.
    EXPECT_EQ(list(4).top, k[2]);
  }
}

TEST_F(Tactics, AllMembersLeavesTheLockedMemberAndSpeaksThroughARandomMember) {
  plant({{12, 2, true}, {13, 3, true}, {17, 7, true}});
  tactics = {{3, 10}};
  open_rows();
  // Members 2 and 7 can still be directed, so "All Members" is present despite the locked member.
  ASSERT_EQ(types(), (std::vector<uint32_t>{0, 1, 1, 1, 2}));  // 7, 3 (locked), 2
  list(3).cursor = 0;
  bcmCreateTacticsList();
  EXPECT_EQ(list(4).cursor, 0);
  EXPECT_EQ(text_of(word(kTitles)), "All Members");
  EXPECT_EQ(word(kTitles + 4), 0u);
  frame();                       // one step down the offered 1, 5, 7, 9
  EXPECT_EQ(list(4).cursor, 1);  // tactic 5
  ev.clear();
  randomValue = 5;  // 5 mod 3 members: the third member row, character 2
  press(0, kCross);
  frame();
  // Confirming for all writes tactic 5 to the unlocked rows and marks them changed with flag 1.
  // The locked row keeps both its tactic and its flag.
  EXPECT_EQ(row(1).tactic, 5u);
  EXPECT_EQ(row(1).flags, 1u);
  EXPECT_EQ(row(2).tactic, 10u);  // locked
  EXPECT_EQ(row(2).flags, 2u);
  EXPECT_EQ(row(3).tactic, 5u);
  EXPECT_TRUE(saw("voice 162"));
  EXPECT_TRUE(saw("panel close sub"));
  EXPECT_TRUE(saw("text Heal/Support 3920 2384 0"));  // the rows' texts rebuilt at their places
  EXPECT_EQ(ev.back(), "cue 4");
  EXPECT_EQ(word(bcm::kTacticsSubState), 2u);
  EXPECT_EQ(text_of(panel().rows.operations[1].tactic), "Heal/Support");

  // Back to the rows once the sub-window is still.
  subMoving = 1;
  frame();
  EXPECT_EQ(state(), 5u);
  subMoving = 0;
  ev.clear();
  frame();
  EXPECT_EQ(state(), 4u);
  EXPECT_EQ(flags() & kTacticsTexts, 0u);
  EXPECT_TRUE(saw("release All Members"));  // the title
}

TEST_F(Tactics, AssignTargetWaitsForTheSelectionAndACancelChangesNothing) {
  open_rows();
  list(3).cursor = 2;  // member 2
  bcmCreateTacticsList();
  // With no flag set the offered tactics are 1, 5, 7 and 9, so row 2 is tactic 7, which needs a
  // target.
  list(4).cursor = 2;  // tactic 7
  ev.clear();
  press(0, kCross);
  frame();
  // Confirming starts a selection of kind 0 and writes nothing to the row, which is why a cancel
  // has nothing to undo.
  EXPECT_EQ(ev, (std::vector<std::string>{"log \n", "select 0"}));
  EXPECT_NE(flags() & bcm::kHidden, 0u);
  EXPECT_EQ(word(bcm::kTacticsSubState), 1u);
  pending = 1;
  frame();
  EXPECT_NE(flags() & bcm::kHidden, 0u);
  pending = 0, cancelled = 1;
  frame();
  EXPECT_EQ(flags() & bcm::kHidden, 0u);
  EXPECT_EQ(word(bcm::kTacticsSubState), 0u);
  EXPECT_EQ(row(2).tactic, 1u);
  EXPECT_EQ(row(2).flags, 0u);

  press(0, kCross);
  frame();
  // The answer from the last selection is still "cancelled" when the new one opens, so it must be
  // replaced before the frame that reads it.
  cancelled = 0, chosen = 77;
  ev.clear();
  frame();
  EXPECT_EQ(row(2).tactic, 7u);
  EXPECT_EQ(row(2).target, 77u);
  EXPECT_EQ(row(2).flags, 1u);
  // The other member's row stays as it was, since the choice was made for one member.
  EXPECT_EQ(row(1).tactic, 1u);
  EXPECT_EQ(word(kAssignedTarget), 77u);
  EXPECT_TRUE(saw("voice 162"));
  EXPECT_EQ(word(bcm::kTacticsSubState), 2u);
  // The changed row reaches the member at the end of input.
  ev.clear();
  bcmEndCommandInput();
  EXPECT_TRUE(saw("tactic 2 7"));
  EXPECT_TRUE(saw("target 12 77"));
  // The end of input skips a row without the changed flag. Circle differs: it sends unchanged rows
  // as well.
  EXPECT_FALSE(saw("tactic 3 1"));
}

TEST_F(Tactics, TheSupportListRowsStatesAndRememberedRow) {
  struct Case {
    const char* what;
    uint32_t kind, bits;
    bool skill325;
    // In the states, 0 is a row that can be started, 1 one that is not available and 2 one that is
    // running. When both apply, not available wins, as the last case shows. The third row needs
    // support kind 1 as well as skill 325, so the first case has two rows although the skill is
    // planted.
    std::vector<uint32_t> codes;
    std::vector<int32_t> states;
    std::vector<std::string> names;
  } cases[] = {
      {"navigator 4", 0, 0, true, {0, 1}, {0, 0}, {"skill324", "Request Help"}},
      {"navigator 6 without skill 325", 1, 0x4000, false, {0, 1}, {2, 0}, {"skill326", "Request Help"}},
      {"navigator 6 with it", 1, 0x10000 | 0x8000, true, {0, 1, 2}, {0, 2, 2}, {"skill326", "Request Help", "skill325"}},
      {"not available", 1, 0x200000 | 0x100000 | 0x10000 | 0x8000, true, {0, 1, 2}, {0, 1, 1}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    put(bcm::kFlags, k.bits);
    put(bcm::kSupportKind, k.kind);
    navigatorSemblan = DatSemblan{};
    for (int16_t& s : navigatorSemblan.skills) s = -1;
    if (k.skill325) navigatorSemblan.skills[3] = 325;
    bcmBuildOperationRows();
    // Building the rows takes the support bits afresh from the timers and flags, which would wipe
    // the case's bits, so they are planted again.
    put(bcm::kFlags, k.bits);
    ev.clear();
    bcmCreateSupportList();
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < word(kSupportCount); ++i) codes.push_back(word(kSupportCodes + 4 * i));
    EXPECT_EQ(codes, k.codes);
    std::vector<int32_t> states;
    for (size_t i = 0; i < codes.size(); ++i) states.push_back(panel().subRows[i].state);
    EXPECT_EQ(states, k.states);
    for (size_t i = 0; i < k.names.size(); ++i) EXPECT_EQ(text_of(panel().subRows[i].name), k.names[i]);
    EXPECT_EQ(text_of(word(kTitles)), k.kind == 1 ? "full6" : "full4");
    EXPECT_EQ(list(5).visibleRows, static_cast<int32_t>(codes.size()));
    EXPECT_EQ(state(), 6u);
    EXPECT_EQ(ev.back(), "cue 3");
  }
  // The remembered row, only while flag 390 is set; its description record.
  put(bcm::kFlags, 0);
  // Row 1 is remembered, but flag 390 is off at this point, so the first list still opens on row
  // 0.
  datSetAuxData(52, 1);
  bcmCreateSupportList();
  EXPECT_EQ(list(5).cursor, 0);
  put(bcm::kFlags, 0);
  datSetFlag(390, 1);
  ev.clear();
  bcmCreateSupportList();
  EXPECT_EQ(list(5).cursor, 1);
  EXPECT_TRUE(saw("line 0 2"));
}

TEST_F(Tactics, ConfirmingASupportRow) {
  struct Case {
    const char* what;
    uint32_t kind;
    // Encounter 417 changes the question for stopping the analysis from records 3 and 4 to 6 and
    // 7.
    uint16_t encounter;
    uint32_t bits;
    int32_t help, code;
    std::vector<std::string> events;
    // A stopped support keeps its bit until the question is answered. Help and skill 325 set
    // theirs at once, while analysis sets nothing before a target is chosen. In the second form of
    // help the spoken line follows the help state: 1 gives 188 and 3 gives 190.
    uint32_t subState, bitsAfter;
  } cases[] = {
      {"analysis", 0, 0, 0, 0, 0, {"select 1"}, 1, 0},
      {"stopping analysis, navigator 4", 0, 0, 0x4000, 0, 0, {"stop", "window 12", "message 0", "choice 1"}, 3, 0x4000},
      {"stopping analysis, navigator 6", 1, 0, 0x4000, 0, 0, {"stop", "window 12", "message 3", "choice 4"}, 3, 0x4000},
      {"stopping analysis in 417", 1, 417, 0x4000, 0, 0, {"stop", "window 12", "message 6", "choice 7"}, 3, 0x4000},
      {"help, second form", 0, 0, 0x200000, 3, 1, {"stop", "speak 32 190", "panel close sub", "cue 4"}, 9, 0x200000},
      {"help, second form 1", 0, 0, 0x200000, 1, 1, {"stop", "speak 32 188", "panel close sub", "cue 4"}, 9, 0x200000},
      {"stopping help", 1, 0, 0x10000, 0, 1, {"stop", "window 12", "message 12", "choice 13"}, 5, 0x10000},
      {"help", 0, 0, 0, 0, 1, {"stop", "speak 32 184", "panel close sub", "cue 4"}, 9, 0x10000},
      {"skill 325 gone", 1, 0, 0x100000, 0, 2, {"stop", "speak 32 176", "panel close sub", "cue 4"}, 9, 0x100000},
      {"stopping skill 325", 1, 0, 0x8000, 0, 2, {"stop", "window 12", "message 15", "choice 16"}, 7, 0x8000},
      {"skill 325", 1, 0, 0, 0, 2, {"stop", "speak 32 175", "panel close sub", "cue 4"}, 9, 0x8000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    put(bcm::kSupportKind, k.kind);
    encounter = k.encounter;
    put(bcm::kFlags, k.bits);
    put(kHelpState, static_cast<uint32_t>(k.help));
    // Each code is stored at the index equal to itself, so the cursor can be set to the code
    // directly.
    put(kSupportCodes + 4 * static_cast<uint32_t>(k.code), static_cast<uint32_t>(k.code));
    put(kSupportCount, 3);
    list(5).cursor = k.code;
    ev.clear();
    FUN_00207340();
    EXPECT_EQ(ev, k.events);
    EXPECT_EQ(word(bcm::kSupportSubState), k.subState);
    EXPECT_EQ(flags(), k.bitsAfter);
    EXPECT_EQ(datGetAuxData(52), k.code);
  }
  EXPECT_EQ(asserts, 0);
}

TEST_F(Tactics, StopQuestionsAndFinalMessages) {
  struct Case {
    const char* what;
    uint32_t kind, subState, bit;
    int32_t choice;
    // The final message is two records after the question shown in the confirm test: 3 leads to 5,
    // 12 to 14 and 15 to 17.
    std::vector<std::string> events;
    uint32_t next;
  } cases[] = {
      {"analysis, yes", 1, 3, 0x4000, 0, {"update 0", "message 5"}, 4},
      {"analysis, yes, navigator 4", 0, 3, 0x4000, 0, {"update 0", "message 2"}, 4},
      {"analysis, no", 1, 3, 0x4000, 1, {"update 0", "destroy window", "panel close sub", "cue 4"}, 9},
      {"help, yes", 1, 5, 0x10000, 0, {"update 0", "message 14"}, 6},
      {"help, yes, navigator 4", 0, 5, 0x10000, 0, {"update 0", "message 11"}, 6},
      {"skill 325, yes", 1, 7, 0x8000, 0, {"update 0", "message 17"}, 8},
      {"skill 325, no", 1, 7, 0x8000, 1, {"update 0", "destroy window", "panel close sub", "cue 4"}, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    put(bcm::kSupportKind, k.kind);
    put(bcm::kState, 6);
    put(bcm::kSupportSubState, k.subState);
    put(bcm::kFlags, k.bit);
    choice = k.choice;
    openState = 1;  // the question still runs
    ev.clear();
    frame();
    // While the window runs, the frame updates it and does nothing else, even though the answer is
    // already planted.
    EXPECT_EQ(ev, std::vector<std::string>{"update 0"});
    openState = 0;
    ev.clear();
    frame();
    EXPECT_EQ(ev, k.events);
    EXPECT_EQ(word(bcm::kSupportSubState), k.next);
    // Only a yes clears the support's bit; a no goes to leaving with the support still running.
    EXPECT_EQ(flags(), k.choice == 0 ? 0u : k.bit);
  }
  // The final message closes the window and leaves the list.
  put(bcm::kSupportSubState, 6);
  ev.clear();
  frame();
  EXPECT_EQ(ev, (std::vector<std::string>{"update 1", "destroy window", "panel close sub", "cue 4"}));
  // Leaving ends once the sub-window is still: the support texts go, back to the rows.
  put(bcm::kFlags, kSupportTexts);
  // The title handle is planted together with its words, so that the release can be recognised in
  // the log.
  put(kTitles, 0x6100);
  texts[0x6100] = "full6";
  subMoving = 1;
  frame();
  EXPECT_EQ(state(), 6u);
  subMoving = 0;
  ev.clear();
  frame();
  EXPECT_EQ(state(), 4u);
  EXPECT_EQ(flags(), 0u);
  EXPECT_TRUE(saw("release full6"));
}

TEST_F(Tactics, TheAnalysisTarget) {
  // From the support list: an unknown enemy becomes the turn timer and the navigator comments.
  put(bcm::kState, 6);
  put(bcm::kSupportSubState, 1);
  // An analysis is already running. Choosing a new enemy must clear this bit and leave just the
  // wanted one, which the flag check below proves.
  put(bcm::kFlags, bcm::kAnalysisRunning);
  pending = 1;
  frame();
  EXPECT_TRUE(ev.empty());
  // Unit 30 has data id 1030, which is not in the planted table, so it counts as unknown.
  pending = 0, chosen = 30;
  encounter = 417;
  frame();
  EXPECT_EQ(ev, (std::vector<std::string>{"log enemy   : 1030\n", "log analyze : OFF\n", "stop command",
                                          "speak 32 136", "panel close sub", "cue 4"}));
  EXPECT_EQ(flags(), bcm::kAnalysisWanted);
  EXPECT_EQ(word(bcm::kAnalysedUnit), 30u);
  EXPECT_EQ(word(bcm::kSupportSubState), 9u);
  // It becomes turn timer 2 at the end of input, taking the chosen unit's turn.
  ev.clear();
  bcmEndCommandInput();
  EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + 2), (std::vector<std::string>{"arm 2", "turn of 30"}));

  // A known enemy opens the analysis screen; from the root wheel it returns there.
  put(bcm::kState, 0);
  put(bcm::kFlags, bcm::kAnalysisWanted);
  // The shortcut on L1 is tried with Tactics available, and with the wanted bit still set from an
  // earlier choice.
  put(bcm::kAvailable, bcm::kAvTactics);
  press(kL1);
  ev.clear();
  frame();
  EXPECT_EQ(ev, (std::vector<std::string>{"select 1", "cue 3"}));
  EXPECT_EQ(state(), 6u);
  analysedIds[1031] = true;
  chosen = 31;
  ev.clear();
  frame();
  EXPECT_EQ(ev, (std::vector<std::string>{"log enemy   : 1031\n", "log analyze : ON\n", "analyze 31"}));
  // A known enemy needs no analysis, so the wanted bit goes. The bit that remembers the start from
  // the wheel stays until the screen closes, as it decides where to return.
  EXPECT_EQ(flags(), bcm::kAnalysisFromRoot);
  EXPECT_EQ(word(bcm::kSupportSubState), 2u);
  analyzePending = 1;
  frame();
  EXPECT_EQ(state(), 6u);
  analyzePending = 0;
  frame();
  EXPECT_EQ(state(), 0u);
  EXPECT_EQ(flags(), 0u);

  // Cancelled from the root: back to the wheel, not to the support list.
  press(kL1);
  frame();
  cancelled = 1;
  frame();
  EXPECT_EQ(state(), 0u);
  EXPECT_EQ(flags() & bcm::kAnalysisFromRoot, 0u);
  // Cancelled from the list: back to its input.
  put(bcm::kState, 6);
  put(bcm::kSupportSubState, 1);
  frame();
  EXPECT_EQ(state(), 6u);
  EXPECT_EQ(word(bcm::kSupportSubState), 0u);
}

TEST_F(Tactics, MemberVoices) {
  struct Case {
    int32_t charId;
    bool flag;
    uint32_t epilogue, badStatus;
    // The voice flag picks the next number, as 162 and 163 for character 2 show. Character 9 has
    // another number in the epilogue. Status bits 0x10 and 0x80000 silence the member, but 0x400
    // does not, and character 11 has no voice.
    int32_t voice;  // -1: none
  } cases[] = {
      {2, false, 0, 0, 162}, {2, true, 0, 0, 163},   {3, false, 0, 0, 243}, {4, true, 0, 0, 345},
      {5, false, 0, 0, 417}, {7, true, 0, 0, 491},   {8, false, 0, 0, 563}, {9, true, 0, 0, 633},
      {9, false, 1, 0, 1131}, {10, false, 0, 0, 701}, {10, true, 0, 0, 702}, {11, false, 0, 0, -1},
      {2, false, 0, 0x10, -1}, {2, false, 0, 0x80000, -1}, {2, false, 0, 0x400, 162},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.charId);
    voiceFlags[k.charId] = k.flag;
    datSetScenarioMode(k.epilogue);
    badStatus = k.badStatus;
    ev.clear();
    func_00208860(k.charId);
    EXPECT_EQ(ev, k.voice < 0 ? std::vector<std::string>{} : std::vector<std::string>{"voice " + n(k.voice)});
  }
  datSetScenarioMode(0);
  badStatus = 0;
  ev.clear();
  func_00208860(6);
  EXPECT_TRUE(ev.empty());
  // The total is 1, so this call for character 6 asserted and none in the loop did, not even the
  // one for character 11.
  EXPECT_EQ(asserts, 1);
}

}  // namespace
