// The skill, item and Semblan lists of the command menu over a planted record, planted Semblans,
// skill entries and use records, with recording stand-ins for the panel, the texts and the preview.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/dat.h"
#include "Main/dat_record.h"

namespace {

// Runs the menu's list functions against fake game data and compares the menu record, the panel
// work and an event log with expected values. Two call tables send outward calls into lambdas that
// read the planted globals or append to ev. A case therefore plants data, sets the pad, calls one
// function and reads the result at byte offsets of the record. The planted data is global, so the
// fixture resets it before each test. It installs both tables before bcmInit and takes them out
// after bcmDestroy.
constexpr GuestAddress kMenu = 0x1D10000;
constexpr uint16_t kL1 = 0x4, kR1 = 0x8, kCircle = 0x20, kCross = 0x40, kSquare = 0x80;

// Keeps the events in call order. Comparing the whole vector proves order and absence, while saw
// proves presence alone.
std::vector<std::string> ev;
std::string n(int32_t v) { return std::to_string(v); }
void rec(const std::string& s) { ev.push_back(s); }

// Planted game data.
DatSemblan current{}, stockRows[12]{};
std::map<int32_t, std::array<uint8_t, 44>> skills;  // menu skills and their cost type
std::map<int32_t, int32_t> usable;                  // skill -> usability (absent: 0)
std::map<int32_t, DatUsableRecord> useRecords;
std::map<int32_t, int32_t> bag;
int16_t spellRow[3] = {0, 0, 0};
bool spell = false;
// Handle for the next name text. It counts up on each call, so two texts made in one test have
// different handles.
GuestAddress nextText = 0x6000;
int32_t loading = 0;

DatSemblan semblan(uint16_t id, uint8_t level, std::vector<int16_t> sk = {}) {
  DatSemblan s{};
  s.flags = 1, s.id = id, s.level = level;
  // Zero-initialised slots would all hold skill id 0. The filler is -1, an id that no test plants,
  // so skill_entry answers null for it.
  for (int16_t& k : s.skills) k = -1;
  for (size_t i = 0; i < sk.size(); ++i) s.skills[i] = sk[i];
  return s;
}
// Bit 0x2 in byte 1 is what makes an entry count as a menu skill; an all-zero entry is found but
// not listed. Byte 3 is the cost type, which reaches the panel as costKind: type 1 gives 0 and
// type 2 gives 1.
void menuSkill(int32_t id, uint8_t costType = 2) {
  std::array<uint8_t, 44> e{};
  e[1] = 0x2, e[3] = costType;
  skills[id] = e;
}
// Plants the use record and the held count together. An item is listed when its count is above 0
// and its class is not 2, so item(4050, 0) and item(4060, 4, 2) both stay out of the list.
void item(int32_t id, int32_t count, uint32_t useClass = 0) {
  DatUsableRecord r{};
  r.useClass = useClass;
  useRecords[id] = r;
  bag[id] = count;
}

// Built once by a lambda that is called on the spot, so the table can be const. The entries read
// the globals when called, which lets a test change an answer by changing the data, without a new
// table.
const BcmListCalls kList = [] {
  BcmListCalls k{};
  k.hero_unit = []() -> DatUnit* { return nullptr; };
  k.hero_semblan = []() -> const DatSemblan* { return &current; };
  k.stock = [](int32_t slot) -> const DatSemblan* { return stockRows[slot].flags ? &stockRows[slot] : nullptr; };
  k.skill_entry = [](int32_t s) -> const uint8_t* {
    auto it = skills.find(s);
    return it == skills.end() ? nullptr : it->second.data();
  };
  k.usability = [](DatUnit*, int32_t s) { return usable.count(s) ? usable[s] : 0; };
  // The cost differs for each skill, so a cost seen in the panel also identifies its row: skill
  // 440 must show 441.
  k.cost = [](DatUnit*, int32_t s) { return s + 1; };
  k.use_record = [](int32_t i) -> const DatUsableRecord* {
    auto it = useRecords.find(i);
    return it == useRecords.end() ? nullptr : &it->second;
  };
  k.item_count = [](int32_t owner, int32_t i) { return owner == 1 && bag.count(i) ? bag[i] : 0; };
  k.card_skill = [](int32_t i) { return i - 3000; };
  k.icon = [](int32_t s) { return s % 13; };
  k.name_text = [](int32_t kind, int32_t id, int32_t x, int32_t y, int32_t style) {
    rec("text " + n(kind) + " " + n(id) + " " + n(x) + " " + n(y) + " " + n(style));
    return nextText++;
  };
  k.set_colour = [](GuestAddress, uint32_t c) { rec("colour " + std::to_string(c)); };
  // The handle is logged in decimal, so 0x7100 appears as "fade 28928"; the tests build the
  // expected string through n for the same reason.
  k.release_when_faded = [](GuestAddress a) -> GuestAddress {
    rec("fade " + n(static_cast<int32_t>(a)));
    return 0;
  };
  // Makes the window number readable in the "line" events: window 7 becomes 107 and window 5
  // becomes 105.
  k.mes_handle = [](int32_t window) { return 100 + window; };
  // Ignores the pad, so any update that reaches it moves the cursor. With 9 rows and 4 visible, a
  // step from row 3 to row 4 gives top 4 - 4 + 1 = 1, and the wrap to row 0 pulls top back to 0.
  k.list_update = [](BpList* l) {  // Down one row with wrap
    l->cursor = l->cursor + 1 == l->rowCount ? 0 : l->cursor + 1;
    if (l->cursor >= l->top + l->visibleRows) l->top = l->cursor - l->visibleRows + 1;
    if (l->cursor < l->top) l->top = l->cursor;
    l->flags |= 1;
  };
  k.preview_load = [](int32_t id) { rec("preview " + n(id)); };
  k.preview_set = [](int32_t id) { rec("preview set " + n(id)); };
  k.preview_destroy = [] { rec("preview off"); };
  k.preview_loading = [] { return loading; };
  k.panel_open[0] = [] { rec("panel skills"); };
  k.panel_open[1] = [] { rec("panel items"); };
  k.panel_open[2] = [] { rec("panel semblans"); };
  // Every refresh entry logs the same words, so the log shows that a refresh took place but not
  // for which list.
  for (auto& f : k.panel_refresh) f = [] { rec("panel refresh"); };
  k.panel_close = [] { rec("panel close"); };
  k.panel_confirmed_skill = [] { rec("panel confirmed skill"); };
  k.panel_confirmed_item = [] { rec("panel confirmed item"); };
  return k;
}();

// Starts from the program's defaults, so entries not assigned below keep their normal behaviour.
const BcmCalls kCalls = [] {
  BcmCalls k = bcm_default_calls();
  k.panel_init = [](void*) {};
  k.panel_destroy = [] {};
  // Reports the panel as still at all times, so no test here has to wait for an opening or closing
  // to end.
  k.panel_transitioning = [] { return 0; };
  k.release_text = [](GuestAddress a) {
    rec("release " + n(static_cast<int32_t>(a)));
    return 1;
  };
  k.message_line = [](int32_t x, int32_t y, int32_t z, int32_t off, int32_t slot, int32_t style, int32_t h,
                      int32_t r) -> GuestAddress {
    rec("line " + n(x) + " " + n(y) + " " + n(z) + " " + n(off) + " " + n(slot) + " " + n(style) + " " + n(h) +
        " " + n(r));
    // The record number is part of the handle, so descriptions of different records can be told
    // apart.
    return 0x7000 + static_cast<GuestAddress>(r);
  };
  k.mes_init = [](void*) { return 1; };
  k.root_help_file = []() -> void* { return nullptr; };
  k.log = [](const char* l) { rec(std::string("log '") + l + "'"); };
  k.cue = [](int32_t, int32_t, int32_t, int32_t c) { rec("cue " + n(c)); };
  k.party_hide = [] { rec("party hide"); };
  k.party_show = [] { rec("party show"); };
  k.fusion_spell = []() -> const int16_t* { return spell ? spellRow : nullptr; };
  return k;
}();

uint8_t* menu() { return qz_guest_ptr<uint8_t>(kMenu); }
uint32_t word(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, menu() + at, 4);
  return v;
}
uint16_t half(uint32_t at) {
  uint16_t v;
  std::memcpy(&v, menu() + at, 2);
  return v;
}
void put(uint32_t at, uint32_t v) { std::memcpy(menu() + at, &v, 4); }
// The list cursors lie one after another, 52 bytes each: 0 is the skill list, 1 the item list and
// 2 the Semblan list.
BpList& list(int i) { return *reinterpret_cast<BpList*>(menu() + bcm::kLists + 52 * i); }
BcmPanelWork& panel() { return *reinterpret_cast<BcmPanelWork*>(menu() + bcm::kPanel); }
HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
// Replaces both fields and leaves held alone. The values stay until the next call, so two updates
// in a row see the same buttons.
void press(uint16_t pressed, uint16_t repeat = 0) {
  pad().pressed = pressed;
  pad().repeat = repeat;
}
bool saw(const std::string& s) {
  for (const auto& e : ev)
    if (e == s) return true;
  return false;
}

struct Lists : ::testing::Test {
  void SetUp() override {
    // Must come before the first use of menu() or pad(), which turn guest addresses into host
    // pointers.
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(menu(), 0, bcm::kWorkSize);
    std::memset(&pad(), 0, sizeof(HPadRecord));
    current = semblan(10, 5);
    for (auto& s : stockRows) s = DatSemblan{};
    skills.clear(), usable.clear(), useRecords.clear(), bag.clear();
    spell = false, loading = 0, nextText = 0x6000;
    // The flag and the two remembered values belong to the program's own data, not to the menu
    // record, so clearing the record does not reset them. A leftover would move a list's first
    // cursor.
    datSetFlag(390, 0);
    datSetAuxData(49, 0), datSetAuxData(50, 0);
    bcm_use_calls(&kCalls);
    bcm_use_list_calls(&kList);
    bcmInit(menu());
    // Cleared last, so that events logged during initialisation do not count in the test.
    ev.clear();
  }
  void TearDown() override {
    bcmDestroy();
    bcm_use_list_calls(nullptr);
    bcm_use_calls(nullptr);
  }
};

TEST_F(Lists, AvailabilityAtBeginOfInput) {
  struct Case {
    const char* what;
    bool menuSkill, fusion, disabled;
    uint32_t available, flag;
  } cases[] = {
      {"no menu skill, no spell", false, false, false, 0, bcm::kNoSkill},
      {"the spell alone", false, true, false, bcm::kAvSkill, 0},
      {"a menu skill", true, false, false, bcm::kAvSkill, 0},
      {"a menu skill, disabled", true, false, true, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts without the bits of the one before; otherwise an availability bit set
    // earlier would hide a missing one. In the disabled case neither kAvSkill nor kNoSkill is
    // expected: the skill exists but cannot be used.
    put(bcm::kFlags, 0), put(bcm::kAvailable, 0), put(bcm::kDisabled, k.disabled ? bcm::kDisSkill : 0);
    skills.clear();
    current = semblan(10, 5, {300, 200});
    menuSkill(200);
    skills[300] = {};  // listed in the table but not a menu skill
    if (!k.menuSkill) skills.erase(200);
    spell = k.fusion;
    bcmCheckSkillCommandUsable();
    EXPECT_EQ(word(bcm::kAvailable), k.available);
    EXPECT_EQ(word(bcm::kFlags) & bcm::kNoSkill, k.flag);
  }

  // Items: an item of use class 2 and an item not held leave nothing to list.
  put(bcm::kFlags, 0), put(bcm::kAvailable, 0), put(bcm::kDisabled, 0);
  item(4001, 3, 2), item(4002, 0);
  FUN_00202C90();
  EXPECT_EQ(word(bcm::kFlags) & bcm::kNoItem, bcm::kNoItem);
  item(4222, 1);
  FUN_00202C90();
  EXPECT_EQ(word(bcm::kAvailable), bcm::kAvItem);

  // Semblans: a stock of only the current Semblan offers no change.
  put(bcm::kFlags, 0), put(bcm::kAvailable, 0);
  // The stock row has the same id as the current Semblan, so it offers nothing to change to. Id 11
  // in slot 3 then makes the command available, across the empty slots between.
  stockRows[0] = current;
  bcmCheckSemblanCommandUsable();
  EXPECT_EQ(word(bcm::kFlags), bcm::kNoSemblan);
  stockRows[3] = semblan(11, 2);
  bcmCheckSemblanCommandUsable();
  EXPECT_EQ(word(bcm::kAvailable), bcm::kAvSemblan);
}

TEST_F(Lists, TheSkillListOpensOnTheSpellAloneWhenTheSemblanHasNoMenuSkill) {
  spell = true, spellRow[0] = 440;
  // Usability 2 appears in the panel as state 3. The row is still listed and still shows its cost.
  usable[440] = 2;  // cost not payable now
  bcmCreateSkillList();
  EXPECT_EQ(word(116), 1u);
  EXPECT_EQ(word(bcm::kSkillRows), 0x3u);
  EXPECT_EQ(half(bcm::kSkillRows + 4), 440);
  EXPECT_EQ(panel().rows.skills[0].state, 3);
  EXPECT_EQ(panel().rows.skills[0].cost, 441);
  EXPECT_EQ(word(bcm::kState), 1u);
  EXPECT_TRUE(word(bcm::kFlags) & bcm::kSkillTexts);
  EXPECT_TRUE(saw("text 0 440 1840 2240 6"));
  EXPECT_TRUE(saw("line 100 100 0 -1 2 6 107 440"));  // the description from message window 7
  EXPECT_TRUE(saw("panel skills") && saw("cue 3"));
}

TEST_F(Lists, TheSkillCursorIsRestoredFromTheRememberedSkill) {
  std::vector<int16_t> nine;
  // Skills 101 to 108 follow the spell, so skill 100 + r stands on row r and the list has nine
  // rows.
  for (int16_t s = 101; s <= 108; ++s) nine.push_back(s), menuSkill(s);
  current = semblan(10, 5, nine);
  spell = true, spellRow[0] = 400;  // row 0: nine rows in all
  struct Case {
    int32_t flag, remembered, cursor, top;
  } cases[] = {{1, 108, 8, 5}, {1, 103, 3, 1}, {1, 101, 1, 0}, {1, 999, 0, 0}, {0, 108, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.remembered);
    datSetFlag(390, k.flag);
    datSetAuxData(49, k.remembered);
    ev.clear();
    bcmCreateSkillList();
    EXPECT_EQ(list(0).rowCount, 9);
    EXPECT_EQ(list(0).visibleRows, 4);
    EXPECT_EQ(list(0).cursor, k.cursor);
    // The expected tops equal cursor - 2 kept within 0 and 9 - 4 = 5. Row 8 would give 6 and is
    // held at 5, row 3 gives 1, and row 1 gives -1 and becomes 0. An unknown skill, or flag 390
    // off, leaves the cursor on row 0.
    EXPECT_EQ(list(0).top, k.top);
    EXPECT_EQ(panel().scrollTop, k.top);
    // The cursor row is the highlighted one among the visible rows.
    const int32_t line = k.cursor - k.top;
    const int32_t id = k.cursor == 0 ? 400 : 100 + k.cursor;
    EXPECT_TRUE(saw("text 0 " + n(id) + " 1840 " + n(2240 + 144 * line) + " 6"));
    bcmDestroySkillList();
  }
}

TEST_F(Lists, SkillListFrames) {
  current = semblan(10, 5, {101, 102});
  menuSkill(101, 1), menuSkill(102, 2);
  usable[101] = 1;
  bcmCreateSkillList();
  EXPECT_EQ(panel().rows.skills[0].costKind, 0);
  EXPECT_EQ(panel().rows.skills[1].costKind, 1);
  ev.clear();

  press(kCross);  // an unusable row: nothing, no cue
  bcmUpdateSkillList();
  EXPECT_TRUE(ev.empty());
  EXPECT_FALSE(word(bcm::kFlags) & bcm::kDecided);

  press(0);  // a move refreshes the rows and the description
  bcmUpdateSkillList();
  EXPECT_EQ(list(0).cursor, 1);
  EXPECT_TRUE(saw("line 100 100 0 -1 2 6 107 102") && saw("panel refresh"));
  EXPECT_EQ(panel().helpIconShown, 1);
  EXPECT_EQ(panel().helpIcon, 102 % 13);

  ev.clear();
  press(kCross);
  bcmUpdateSkillList();
  EXPECT_TRUE(word(bcm::kFlags) & bcm::kDecided);
  EXPECT_EQ(datGetAuxData(49), 102);
  EXPECT_EQ(panel().confirmed.skill.state, 0);
  EXPECT_EQ(panel().confirmed.skill.cost, 103);
  EXPECT_NE(word(bcm::kConfirmedSkillText), 0u);
  EXPECT_TRUE(saw("panel confirmed skill") && saw("log ''"));

  ev.clear();
  // The decision is taken back by hand so that Circle can be tried on the same open list.
  put(bcm::kFlags, word(bcm::kFlags) & ~bcm::kDecided);
  press(kCircle);
  bcmUpdateSkillList();
  EXPECT_EQ(word(bcm::kState), 0u);
  EXPECT_EQ(word(bcm::kPendingReleases), 0x1u);  // released after the closing transition
  EXPECT_TRUE(word(bcm::kFlags) & bcm::kSkillTexts);
  EXPECT_TRUE(saw("panel close") && saw("cue 4"));
}

TEST_F(Lists, TheItemListHoldsOnlyHeldBattleItemsInAscendingOrder) {
  item(4100, 2), item(4005, 1), item(4050, 0), item(4060, 4, 2), item(4222, 9);
  datSetFlag(390, 1);
  // Item 4222 is the third of the three listed items, so the cursor must open on row 2. All three
  // fit in the window, hence top 0.
  datSetAuxData(50, 4222);
  bcmCreateItemList();
  ASSERT_EQ(word(608), 3u);
  EXPECT_EQ(half(bcm::kItemIds), 4005);
  EXPECT_EQ(half(bcm::kItemIds + 2), 4100);
  EXPECT_EQ(half(bcm::kItemIds + 4), 4222);
  EXPECT_EQ(list(1).cursor, 2);
  EXPECT_EQ(list(1).top, 0);
  EXPECT_EQ(panel().rows.items[2].stock, 9);
  EXPECT_TRUE(saw("line 100 100 0 -1 2 6 105 222"));  // record id - 4000 of message window 5
  EXPECT_EQ(panel().helpIcon, (4222 - 3000) % 13);
  EXPECT_EQ(word(bcm::kState), 2u);

  press(kCross);
  bcmUpdateItemList();
  EXPECT_EQ(datGetAuxData(50), 4222);
  // Confirming copies the count as it is; the item is not taken from the bag at this point.
  EXPECT_EQ(panel().confirmed.item.stock, 9);
  EXPECT_TRUE(saw("panel confirmed item"));
}

// The battle allocates the menu's block without clearing it: opening a list releases no text it
// never made.
TEST_F(Lists, AListOpenedOnAnUnclearedBlockReleasesNoStaleText) {
  stockRows[0] = semblan(21, 3);
  for (void (*open)() : {bcmCreateSkillList, bcmCreateItemList, bcmCreateSemblanList}) {
    // The menu from SetUp is torn down while its record is still valid, before the fill overwrites
    // it.
    bcmDestroy();
    std::memset(menu(), 0xCD, bcm::kWorkSize);
    bcmInit(menu());
    ev.clear();
    open();
    // rfind with position 0 looks only at the start of the string, so this rejects every event
    // that begins with "release", whatever handle follows.
    for (const auto& e : ev) EXPECT_NE(e.rfind("release", 0), 0u) << e;
  }
}

TEST_F(Lists, SemblanListAndPreview) {
  current = semblan(10, 5);
  // The current Semblan is in stock slot 1 as well but is listed once, as row 0. The others follow
  // in slot order, which gives 10, 21, 22.
  stockRows[0] = semblan(21, 3), stockRows[1] = current, stockRows[4] = semblan(22, 7);
  bcmCreateSemblanList();
  ASSERT_EQ(list(2).rowCount, 3);
  EXPECT_EQ(half(bcm::kSemblanRows), 10);
  EXPECT_EQ(half(bcm::kSemblanRows + 8), 21);
  EXPECT_EQ(half(bcm::kSemblanRows + 16), 22);
  EXPECT_EQ(panel().rows.semblans[2].level, 7);
  EXPECT_TRUE(saw("colour " + std::to_string(0xFFE678FFu)));  // the current Semblan under the cursor
  EXPECT_EQ(word(bcm::kState), 3u);

  ev.clear();
  press(kCross);  // the current Semblan refuses
  bcmUpdateSemblanList();
  // The whole log is compared, so the refusal must make this one sound and neither move the cursor
  // nor confirm.
  EXPECT_EQ(ev, std::vector<std::string>{"cue 8"});

  ev.clear();
  press(kSquare);  // the preview opens even on the current Semblan's row
  bcmUpdateSemblanList();
  EXPECT_TRUE(saw("preview 10") && saw("party hide") && saw("cue 1"));
  EXPECT_TRUE(word(bcm::kFlags) & bcm::kHidden);
  EXPECT_EQ(word(bcm::kSemblanSubState), 1u);

  press(kCross);  // refused in the preview too
  bcmUpdateSemblanList();
  EXPECT_EQ(word(bcm::kSemblanSubState), 1u);

  ev.clear();
  press(0, kL1);  // row 0 wraps to the last
  bcmUpdateSemblanList();
  EXPECT_EQ(list(2).cursor, 2);
  press(0, kR1);  // the last wraps to the current Semblan's row
  bcmUpdateSemblanList();
  EXPECT_EQ(list(2).cursor, 0);
  // The log is not cleared between the two steps, so it holds the preview changes of both.
  EXPECT_TRUE(saw("preview set 22") && saw("preview set 10") && saw("cue 0"));

  loading = 1;  // nothing while the preview loads
  ev.clear();
  press(kCircle);
  bcmUpdateSemblanList();
  EXPECT_TRUE(ev.empty());
  loading = 0;

  // Moves off the current Semblan's row to row 1, Semblan 21, because Cross is refused on row 0.
  press(0, kR1);
  bcmUpdateSemblanList();
  ev.clear();
  press(kCross);
  bcmUpdateSemblanList();
  EXPECT_TRUE(saw("preview off") && saw("party show"));
  EXPECT_TRUE(word(bcm::kFlags) & bcm::kDecided);
  EXPECT_FALSE(word(bcm::kFlags) & bcm::kHidden);
  EXPECT_EQ(bcmGetSelectedSemblanId(), 21);
}

TEST_F(Lists, TheItemRowsRefreshOnlyInAFrameInWhichTheCursorMoved) {
  BcmListCalls real = kList;
  real.list_update = bpListUpdate;  // the list cursor itself
  bcm_use_list_calls(&real);
  item(4005, 1), item(4100, 2), item(4222, 9);
  bcmCreateItemList();
  ASSERT_EQ(list(1).rowCount, 3);
  struct Frame {
    uint16_t repeat;
    int32_t cursor;
    bool refresh;
  };
  // The frames with no direction stand between moves to show that a move reported in one frame
  // does not cause a refresh in the next.
  const Frame frames[] = {{kPadDown, 1, true}, {0, 1, false}, {kPadDown, 2, true}, {0, 2, false}, {kPadUp, 1, true}};
  for (const Frame& f : frames) {
    ev.clear();
    press(0, f.repeat);
    // The press helper does not write held, so it is set here to agree with repeat.
    pad().held = f.repeat;
    bcmUpdateItemList();
    EXPECT_EQ(list(1).cursor, f.cursor);
    EXPECT_EQ(saw("panel refresh"), f.refresh) << f.cursor;
  }
}

TEST_F(Lists, OneOwnedDescriptionFadesOutWhenReplaced) {
  bcmStoreOwnedResource(0x7100);
  bcmStoreOwnedResource(0x7200);  // asserts; the first still fades out
  EXPECT_TRUE(saw("fade " + n(0x7100)));
  // The slot holds the newer handle although the first was still owned, so the replacement goes
  // through after the assert.
  EXPECT_EQ(word(bcm::kDescription), 0x7200u);
  bcmDestroyOwnedResource();
  EXPECT_TRUE(saw("fade " + n(0x7200)));
  EXPECT_FALSE(word(bcm::kFlags) & bcm::kDescriptionOwned);
}

// The owned description line is the one the panel draws as its help text, and none once it goes.
TEST_F(Lists, TheOwnedDescriptionIsThePanelsHelpText) {
  const auto help = [] { return panel().helpText; };
  bcmStoreOwnedResource(0x7100);
  EXPECT_EQ(help(), 0x7100u);
  bcmStoreOwnedResource(0x7200);
  EXPECT_EQ(help(), 0x7200u);
  bcmDestroyOwnedResource();
  EXPECT_EQ(help(), 0u);
}

}  // namespace
