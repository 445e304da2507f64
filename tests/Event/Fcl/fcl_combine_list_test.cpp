// The fusion lists frame by frame over a planted stock: rows, partner masks and previews, picks
// refused and accepted, taking picks back, the detail view, the confirmation dialog declined and
// accepted, the accident marks, the recipe rows of a spread; then the spread node around them.
#include <algorithm>
#include <string>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Kernel/h_pad.h"
#include "Presentation/spr_set.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "fcl_fixture.h"

namespace fusionlisttest {

// Filled by kRecording in call order. Most checks compare the whole vector, so a test clears it
// just before the step it looks at; otherwise cues from earlier cursor moves would still be in it.
std::vector<int> gCues;
std::vector<std::pair<int, int>> gScreens;
std::vector<uint32_t> gRuleDraws;  // scripted draws of the rules; 65534 once used up
std::vector<uint32_t> gListDraws;  // scripted draws of the lists' own roll
uint16_t gTriggered = 0;

// Takes scripted draws from the front, one per call. The fallback of 65534 is a high draw, so a
// roll that succeeds on a low value fails once the script is used up: a test that scripts nothing
// gets no accident.
uint32_t next_of(std::vector<uint32_t>& v) {
  if (v.empty()) return 65534;
  const uint32_t d = v.front();
  v.erase(v.begin());
  return d;
}
// The lambdas fill the call table by position, so their order must match the members of
// FclCombineListCalls. They capture nothing, which lets them convert to plain function pointers;
// that is why what they record and what they return live in globals.
const FclCombineListCalls kRecording = {
    [](int32_t cue) { gCues.push_back(cue); },
    [](int32_t panel, int32_t direction) { gScreens.emplace_back(panel, direction); },
    []() { return gTriggered; },
    []() { return next_of(gListDraws); },
};
const FclCombineCalls kRules = {[]() { return next_of(gRuleDraws); }, []() { return 1; }};

// SetUp clears from kBaseRows to 0x1000 past kClassRows in one sweep, so these must stay in
// ascending order. Base rows are 14 bytes each and the growth rows start 0x1000 later, which
// leaves room for ids up to 291 (291 * 14 + 14 = 4088).
constexpr GuestAddress kBaseRows = 0x1D00000, kGrowthRows = 0x1D01000, kClassRows = 0x1D06000;
constexpr GuestAddress kArcanaArea = 0x6A5600, kArcanaAreaEnd = 0x6A5D00;

// Semblans by arcana: 3 {30 lv 12}, 5 {31 lv 16}, 4 {40 lv 5, 41 lv 10}, 7 {20 lv 10, 24 lv 15,
// 22 lv 18}, 1 {50 lv 20: the wild card}, 20 {60 lv 21: the accident}; 3 with 5 fuses into 7,
// 4 with 4 into 4, nothing else fuses.
struct Row {
  int id, arcana, level;
};
// Arcana 6 holds the four ingredients 99, 100, 101 and 103 and their result 34. No pair with
// arcana 6 is planted, so these Semblans meet through the recipe and not through a normal fusion.
// The first row's level, 12, is also the level make() gives to every Semblan it holds.
constexpr Row kRows[] = {{30, 3, 12}, {31, 5, 16}, {40, 4, 5}, {41, 4, 10}, {20, 7, 10}, {24, 7, 15}, {22, 7, 18},
                         {99, 6, 30}, {100, 6, 30}, {101, 6, 30}, {103, 6, 30}, {34, 6, 40},
                         {50, 1, 20}, {60, 20, 21}};

// The smaller arcana picks the row of 22 bytes and the larger the column, so one write serves both
// orders: (3, 5) and (5, 3) both land on byte 22 * 3 + 5 = 71. Both arcana must be below 22 to
// stay in their row.
void put_arcana(GuestAddress table, int x, int y, uint8_t v) {
  *static_cast<uint8_t*>(qz_g2h(table + 22 * (x < y ? x : y) + (x < y ? y : x))) = v;
}

// Reads back the arcana byte that SetUp planted. Id 0 means no Semblan and gives -1, which matches
// no arcana, so a missing preview fails a comparison instead of reading row 0.
int arcana_of_id(int id) { return id ? static_cast<uint8_t*>(qz_g2h(kBaseRows + 14 * id))[2] : -1; }

// Builds a small world of Semblans, arcana pairs and stock slots in guest memory, then drives one
// list frame by frame. Tests call make() once for the list, send input through frame(), and read
// the outcome from the list, its menu rows, its panels and the recorded calls.
class FusionList : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gCues.clear(), gScreens.clear(), gRuleDraws.clear(), gListDraws.clear(), gTriggered = 0;
    fclCombineListUseCalls(&kRecording);
    fclCombineUseCalls(&kRules);
    // One sweep clears the three row tables and the gaps between them. It has to come before the
    // loop that writes arcana and level, since it would wipe them.
    std::memset(qz_g2h(kBaseRows), 0, kClassRows + 0x1000 - kBaseRows);
    qz_guest_write32(kDatSemblanBaseRowsWord, kBaseRows);
    qz_guest_write32(kDatSemblanGrowthRowsWord, kGrowthRows);
    qz_guest_write32(kDatSkillClassRowsWord, kClassRows);
    std::memset(qz_g2h(kArcanaArea), 0, kArcanaAreaEnd - kArcanaArea);
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    datGameData().flags[144] = 0x1000;  // six stock slots
    // The memset above left 0 here, which would name stock slot 0 as the equipped one; -1 means
    // that no slot is equipped.
    datGameData().equippedStockSlot = -1;
    datInitUnit(1);
    datSetLevel(1, 20);
    for (const Row& r : kRows) {
      auto* b = static_cast<uint8_t*>(qz_g2h(kBaseRows + 14 * r.id));
      b[2] = static_cast<uint8_t>(r.arcana), b[3] = static_cast<uint8_t>(r.level);
    }
    put_arcana(kFclArcanaNormalTable, 3, 5, 7);
    put_arcana(kFclArcanaNormalTable, 4, 4, 4);
    std::memset(qz_g2h(kwln::kPads), 0, 2 * kwln::kPadRecordSize);
    nmMesWindowInitCurrent();  // no message window: every message is closed at once
    // Makes link n belong to arcana n for 0 to 22, so the social link test can look its link up by
    // arcana 7.
    for (int link = 0; link < 23; ++link) *qz_guest_ptr<int8_t>(kDatLinkArcanaTable + link) = static_cast<int8_t>(link);
  }
  // The list lives in guest memory, so it is destroyed while the guest is still up, and before the
  // recording calls are taken away. L is null when a test built no list or destroyed it itself.
  void TearDown() override {
    if (L) fclCombineListDestroy(L);
    fclCombineListUseCalls(nullptr);
    fclCombineUseCalls(nullptr);
    Guest::TearDown();
  }
  // Resets the whole slot first, so nothing of an earlier Semblan stays behind. Bit 0 of the flags
  // marks the slot as valid.
  static void hold(int slot, uint16_t id, uint8_t level) {
    DatSemblan& s = datGameData().stock[slot];
    s = DatSemblan{};
    s.flags = 1, s.id = id, s.level = level;
  }
  // Fills slots from 0 in the order given, so the n-th id sits in slot n and in row n of an
  // ingredient list. Slots beyond the given ids keep what they had, and a list already in L is not
  // destroyed here: a test that calls this twice must destroy the first one itself. Modes 0 and 1
  // pick ingredients, higher modes pick a recipe.
  void make(int mode, std::initializer_list<uint16_t> ids) {
    int k = 0;
    for (uint16_t id : ids) hold(k++, id, static_cast<uint8_t>(kRows[0].level));
    FclCombineStockSlot snapshot[kFclCombineStockSlots];
    fclCombineFillStockSlots(snapshot);
    L = static_cast<FclCombinePickList*>(mode < 2 ? fclCombineListCreateIngredientList(snapshot, mode, 0)
                                                  : fclCombineListCreateRecipeList(snapshot, mode, 0));
    ASSERT_NE(L, nullptr);
  }
  uint32_t menu_flags() const { return qz_guest_read32(qz_guest_read32(L->menu + kNmListExtra) + kNmCmdFlags); }
  // One frame with these pad words pressed (cross, circle: the list's own input) and repeated (moves).
  int32_t frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t triggered = 0) {
    // Input reaches the list on two ways: the pad record carries the confirm, back and cursor
    // moves, while gTriggered is what the third call of kRecording returns.
    HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
    p.pressed = pressed, p.repeat = repeat;
    gTriggered = triggered;
    const int32_t r = L->mode < 2 ? fclCombineListUpdateIngredientList(L) : fclCombineListUpdateRecipeList(L);
    // Clearing the input after the update keeps a press to a single frame, so a bare frame() that
    // follows is a frame without input.
    p.pressed = p.repeat = 0;
    gTriggered = 0;
    return r;
  }
  // Frames until the list takes input again.
  void until_open() {
    // Runs no frame at all if the list already takes input. The limit of 60 turns a list that
    // never opens into a failed assertion instead of an endless loop.
    for (int i = 0; i < 60 && (menu_flags() & (kNmCmdInputActive | kNmCmdInputLocked)) != kNmCmdInputActive; ++i)
      frame();
    ASSERT_EQ(menu_flags() & kNmCmdInputActive, kNmCmdInputActive);
  }
  // Gives the first nonzero result of the update: 1 after a confirmed fusion, 2 after leaving with
  // back. A 0 means that the list did not finish within 120 frames.
  int32_t until_done() {
    for (int i = 0; i < 120; ++i)
      if (const int32_t r = frame()) return r;
    return 0;
  }
  // Cursor moves are read from the repeat word, not the pressed word, and each frame with the bit
  // set moves one row.
  void down(int n) {
    for (int i = 0; i < n; ++i) frame(0, 0x4000);
  }
  // Follows the menu's nodes from the head, so the index in the vector is the row number. The
  // pointers lead into rows owned by the list and must not be used after it is destroyed; call
  // this again after a new make().
  std::vector<FclCombinePickRow*> rows() const {
    std::vector<FclCombinePickRow*> v;
    for (GuestAddress n = qz_guest_read32(L->menu + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      v.push_back(qz_guest_ptr<FclCombinePickRow>(qz_guest_read32(qz_guest_read32(n + kNmNodeData) + kNmItemUser)));
    return v;
  }
  // Compares node addresses while counting from the head; -1 means that the cursor is on no node
  // of the list.
  int cursor_index() const {
    int k = 0;
    for (GuestAddress n = qz_guest_read32(L->menu + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext), ++k)
      if (n == qz_guest_read32(L->menu + kNmListCursor)) return k;
    return -1;
  }
  const FclPanel* main_panel(int id) const {
    const GuestAddress p = fclPanelStreamFind(L->panels, id);
    return p ? qz_guest_ptr<FclPanel>(p) : nullptr;
  }
  // The panel is running its open (alpha going up) or close (alpha going down) preset.
  static int direction(const FclPanel* p) {
    // A closing preset has an end alpha of 0. The result uses the same numbers as the screen
    // calls, 0 for in and 1 for out, and -1 for a missing panel, so a check for either direction
    // fails if the panel is not there.
    if (!p) return -1;
    return p->alpha1 == 0 ? 1 : 0;
  }
  // Rows and picks refer to a Semblan by the guest address of its live stock slot, so comparing
  // with this checks the slot itself and not just an equal id.
  static GuestAddress stock_of(int slot) { return qz_h2g(&datGameData().stock[slot]); }
  FclCombinePickList* L = nullptr;
};

constexpr uint16_t kCross = 0x40, kCircle = 0x20;

TEST_F(FusionList, IngredientRowsAreTheStockThenEmptyRowsUpToTheCapacity) {
  make(0, {30, 31, 40});
  const auto r = rows();
  ASSERT_EQ(r.size(), 6u);
  // Bit n stands for stock slot n. Arcana 3 in slot 0 fuses with arcana 5 in slot 1, so row 0 has
  // bit 1 (0x2) and row 1 has bit 0 (0x1). Row 2 has arcana 4, which would need a second arcana 4,
  // and the empty rows have no partner.
  const uint32_t masks[] = {0x2, 0x1, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(r[k]->semblan, k < 3 ? stock_of(k) : 0u) << k;
    EXPECT_EQ(r[k]->partnerMask, masks[k]) << k;
    for (int id : {0, 1, 11}) EXPECT_NE(fclPanelStreamFind(r[k]->panels, id), 0u) << k << " " << id;
  }
  EXPECT_EQ(L->slotCount, 2);
  EXPECT_EQ(L->state, kFclListPicking);
  for (int id : {4, 5, 12, 15, 16}) EXPECT_EQ(direction(main_panel(id)), 0) << id;
  EXPECT_EQ(main_panel(13), nullptr) << "the emblem is the triangle list's";
  EXPECT_EQ(gScreens, (std::vector<std::pair<int, int>>{{5, 0}}));
  // Rows open staggered: row k waits k - k/4 frames.
  EXPECT_EQ(qz_guest_ptr<FclPanel>(fclPanelStreamFind(r[5]->panels, 0))->delay, 5 - 1);
}

TEST_F(FusionList, ConfirmingAnEmptyRowIsRefused) {
  make(0, {30, 31, 40});
  until_open();
  // Three Semblans fill rows 0 to 2, so row 4 is one of the empty rows up to the capacity of six.
  down(4);
  ASSERT_EQ(cursor_index(), 4);
  gCues.clear();
  frame(kCross);
  EXPECT_EQ(gCues, std::vector<int>{8});
  EXPECT_EQ(L->pickedCount, 0);
  EXPECT_EQ(L->state, kFclListPicking);
}

TEST_F(FusionList, TheFirstPickShowsPreviewsAndGreysRowsWithoutAResult) {
  make(0, {30, 31, 40});
  until_open();
  gCues.clear();
  frame(kCross);  // row 0: Semblan 30
  EXPECT_EQ(gCues, std::vector<int>{1});
  ASSERT_EQ(L->pickedCount, 1);
  EXPECT_EQ(L->pickedSlots[0], stock_of(0));
  // A normal fusion has two slots, so after one pick the next one is the last.
  EXPECT_TRUE(L->flags & kFclListLastSlot);
  EXPECT_TRUE(L->flags & kFclListPreviewBuilt);
  const auto r = rows();
  EXPECT_EQ(r[0]->preview.semblan.id, 0) << "the picked row itself";
  // The arcana is checked instead of the id, because three planted Semblans share arcana 7 and the
  // levels decide which of them comes out.
  EXPECT_EQ(arcana_of_id(r[1]->preview.semblan.id), 7) << "30 with 31 fuses into arcana 7";
  EXPECT_EQ(r[2]->preview.semblan.id, 0) << "30 with 40 fuses into nothing";
  EXPECT_EQ(direction(main_panel(17)), 0) << "the second prompt";
  EXPECT_EQ(direction(main_panel(20)), 0) << "the first card";
  const FclPanel* card = main_panel(20);
  ASSERT_NE(card->extra, 0u);
  EXPECT_EQ(qz_guest_ptr<DatSemblan>(card->extra)->id, 30);
  // Refused: the picked row and a row without a result.
  for (int k : {0, 2}) {
    until_open();
    while (cursor_index() < k) down(1);
    // Drops the cues of the cursor moves, so that the refusal cue 8 is the one cue left to
    // compare.
    gCues.clear();
    frame(kCross);
    EXPECT_EQ(gCues, std::vector<int>{8}) << k;
    EXPECT_EQ(L->pickedCount, 1) << k;
  }
}

TEST_F(FusionList, BackTakesTheLastPickBackThenLeavesTheList) {
  make(0, {30, 31, 40});
  until_open();
  down(1);
  frame(kCross);  // row 1: Semblan 31; the cursor returns to the first row
  ASSERT_EQ(L->pickedCount, 1);
  ASSERT_EQ(cursor_index(), 0);
  until_open();
  gCues.clear();
  frame(kCircle);
  EXPECT_EQ(gCues, std::vector<int>{2});
  EXPECT_EQ(L->pickedCount, 0);
  EXPECT_EQ(L->pickedSlots[0], 0u);
  // The pick had sent the cursor to row 0, so finding it on row 1 shows that taking back looks up
  // the row of the returned Semblan.
  EXPECT_EQ(cursor_index(), 1) << "back on the row of the Semblan taken back";
  EXPECT_FALSE(L->flags & (kFclListLastSlot | kFclListPreviewBuilt));
  EXPECT_EQ(direction(main_panel(16)), 0) << "the first prompt reopens";
  EXPECT_EQ(direction(main_panel(20)), 1) << "the first card closes";
  until_open();
  frame(kCircle);
  EXPECT_EQ(L->state, kFclCombineListClosing);
  // Cleared after the back press, so the recorded call shows that screen panel 5 goes out while
  // the list is closing and not on the press itself.
  gScreens.clear();
  EXPECT_EQ(until_done(), 2);
  EXPECT_EQ(gScreens, (std::vector<std::pair<int, int>>{{5, 1}}));
}

TEST_F(FusionList, DecliningTheDialogTakesBackOnlyTheLastPick) {
  make(0, {30, 31, 40});
  until_open();
  frame(kCross);  // 30
  until_open();
  down(1);
  frame(kCross);  // 31: both picked, the list closes for the dialog
  ASSERT_EQ(L->state, kFclListClosingForConfirm);
  // The dialog gets the same result that the row had shown as its preview, so the player confirms
  // what the list promised.
  EXPECT_EQ(L->result.semblan.id, rows()[1]->preview.semblan.id);
  for (int i = 0; i < 60 && L->state == kFclListClosingForConfirm; ++i) frame();
  ASSERT_EQ(L->state, kFclListConfirming);
  EXPECT_TRUE(L->confirm.flags & kFclConfirmActive);
  // Pages 0 and 1 are the two ingredients and page 2 is the result.
  EXPECT_EQ(L->confirm.page, 2) << "the dialog opens on the result page";
  frame();
  frame();  // the dialog is browsing now
  frame(kCircle);  // back on the result page leaves the dialog
  frame();
  EXPECT_EQ(L->state, kFclListPicking);
  EXPECT_EQ(L->pickedCount, 1);
  EXPECT_EQ(L->pickedSlots[0], stock_of(0));
  EXPECT_TRUE(L->flags & kFclListLastSlot);
  EXPECT_EQ(arcana_of_id(rows()[1]->preview.semblan.id), 7) << "the same previews";
}

TEST_F(FusionList, TriangleMasksFollowTheFirstPick) {
  make(1, {40, 41, 30, 31});
  // A triangle needs three Semblans, so the masks stay empty until the first pick gives them
  // something to refer to, and they are emptied again when that pick is taken back.
  for (auto* r : rows()) EXPECT_EQ(r->partnerMask, 0u);
  EXPECT_EQ(direction(main_panel(13)), 0);
  until_open();
  frame(kCross);  // 40
  ASSERT_EQ(L->pickedCount, 1);
  EXPECT_FALSE(L->flags & kFclListLastSlot) << "two slots remain";
  const auto r = rows();
  EXPECT_EQ(r[0]->partnerMask, 0u) << "the picked row";
  for (int k = 1; k < 4; ++k)
    EXPECT_EQ(r[k]->partnerMask, fclCombineGetTrianglePartnerMask(L->stock, 0, k)) << k;
  EXPECT_EQ(direction(main_panel(13)), 1);
  until_open();
  frame(kCircle);
  for (auto* row : rows()) EXPECT_EQ(row->partnerMask, 0u);
  EXPECT_EQ(direction(main_panel(13)), 0);
}

TEST_F(FusionList, TheDetailViewClosesTheListAndReopensItOnBack) {
  make(0, {30, 31, 40});
  until_open();
  gCues.clear();
  // The detail button comes in through the triggered word, not through the pad record that carries
  // the list's own input.
  frame(0, 0, 0x10);  // triangle
  EXPECT_EQ(gCues, std::vector<int>{3});
  EXPECT_EQ(L->state, kFclListClosingForDetail);
  EXPECT_TRUE(menu_flags() & kNmCmdInputLocked);
  for (int i = 0; i < 60 && L->state == kFclListClosingForDetail; ++i) frame();
  ASSERT_EQ(L->state, kFclListDetailView);
  EXPECT_TRUE(L->flags & kFclListDetail);
  gCues.clear(), gScreens.clear();
  qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed = kCircle;
  frame(kCircle);
  EXPECT_EQ(gCues, std::vector<int>{4});
  EXPECT_EQ(L->state, kFclListPicking);
  EXPECT_FALSE(L->flags & kFclListDetail);
  EXPECT_FALSE(menu_flags() & kNmCmdInputLocked);
  EXPECT_EQ(gScreens, (std::vector<std::pair<int, int>>{{5, 0}, {8, 1}}));
}

TEST_F(FusionList, RecipeRowsAreTheAvailableRecipesAndAnIncompleteOneIsRefused) {
  datSetFlag(520, 1);  // opens the first Cross recipe (34 of 103, 101, 100, 99)
  make(2, {103, 101, 100});
  auto r = rows();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(L->slotCount, 4);
  EXPECT_EQ(r[0]->recipe.flags & kFclMatchIncomplete, kFclMatchIncomplete);
  // The row refers to the preview stored inside itself, so this address is valid as long as the
  // row is. With the complete recipe further down the field is 0.
  EXPECT_EQ(r[0]->semblan, qz_h2g(&r[0]->preview.semblan)) << "the fusion of the ingredients found";
  until_open();
  gCues.clear();
  frame(kCross);
  EXPECT_EQ(gCues, std::vector<int>{8});
  EXPECT_EQ(L->state, kFclListPicking);
  // make() overwrites L, so the first list has to go before the second is built. Setting L to null
  // keeps TearDown from destroying it twice if the second make() fails.
  fclCombineListDestroy(L);
  L = nullptr;

  make(2, {103, 101, 100, 99});
  r = rows();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0]->recipe.flags & kFclMatchIncomplete, 0);
  EXPECT_EQ(r[0]->semblan, 0u);
  until_open();
  gCues.clear();
  frame(kCross);
  EXPECT_EQ(gCues, std::vector<int>{1});
  EXPECT_EQ(L->state, kFclListClosingForConfirm);
  // One confirm on a recipe row fills all four picks at once, unlike the ingredient lists, where
  // each confirm adds one.
  EXPECT_EQ(L->pickedCount, 4);
  EXPECT_EQ(L->result.semblan.id, 34);
}

// Both picks made and the dialog browsing on the result page.
class FusionDialog : public FusionList {
 protected:
  void to_dialog() {
    make(0, {30, 31, 40});
    until_open();
    frame(kCross);
    until_open();
    down(1);
    frame(kCross);
    for (int i = 0; i < 60 && L->state != kFclListConfirming; ++i) frame();
    ASSERT_EQ(L->state, kFclListConfirming);
    // Two frames without input bring the dialog to the point where it reads the pad; a press sent
    // earlier would not count as browsing.
    frame();
    frame();
  }
  // The player's answer to the question: 0 the first (yes).
  static void answer(uint8_t a) { qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent)->chosen = a; }
};

TEST_F(FusionDialog, PagingWrapsAndBackOnAnIngredientPageReturnsToTheResult) {
  to_dialog();
  // The dialog opens on page 2 of 0 to 2. 0x08 goes forward and wraps from 2 to 0; 0x04 goes back
  // from 2 to 1. On an ingredient page both circle and cross lead to the result page, so neither
  // leaves the dialog nor asks the question there.
  struct Step {
    uint16_t pressed;
    int page;
  } steps[] = {{0x08, 0}, {0x08, 1}, {0x08, 2}, {0x04, 1}, {kCircle, 2}, {0x04, 1}, {kCross, 2}};
  for (const Step& st : steps) {
    frame(st.pressed);
    EXPECT_EQ(L->confirm.page, st.page) << st.pressed;
    EXPECT_EQ(L->state, kFclListConfirming);
  }
}

TEST_F(FusionDialog, AcceptingClosesTheListAsConfirmedWithoutAccident) {
  to_dialog();
  const uint16_t id = L->result.semblan.id;
  // The answer is planted before the press because no message window is open: the question closes
  // at once and the stored choice is read without waiting. 1 is the second answer, no.
  answer(1);
  frame(kCross);  // decide on the result page: the question, answered with the second answer
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(L->state, kFclListConfirming) << "a no goes back to browsing";
  EXPECT_EQ(L->confirm.state, 4);
  answer(0);
  frame(kCross);
  for (int i = 0; i < 5 && L->state == kFclListConfirming; ++i) frame();
  EXPECT_EQ(L->state, kFclCombineListClosing);
  EXPECT_TRUE(L->flags & kFclListConfirmed);
  EXPECT_FALSE(L->flags & (kFclListAccident | kFclListWildCard));
  EXPECT_FALSE(L->confirm.flags & kFclConfirmActive);
  EXPECT_EQ(until_done(), 1);
  EXPECT_EQ(L->result.semblan.id, id);
}

TEST_F(FusionDialog, AnAccidentMarksTheListAndAWildCardMarksBothBits) {
  struct Case {
    uint32_t listDraw;
    uint32_t marks;
    uint16_t id;
  } cases[] = {{0x9000, kFclListAccident, 60}, {0x100, kFclListAccident | kFclListWildCard, 50}};
  for (const Case& c : cases) {
    // Each case needs an untouched dialog, since the confirmed list of the previous case is
    // already closing and its result has been replaced.
    if (L) fclCombineListDestroy(L), L = nullptr;
    to_dialog();
    // Two rolls decide the outcome. The rules' draw of 0 causes the accident; then the list's own
    // draw tells the kinds apart: 0x9000 leaves a plain accident (Semblan 60) and 0x100 turns it
    // into the wild card (Semblan 50), which carries both marks.
    gRuleDraws = {0};  // the accident roll of a normal fusion: below its threshold; later draws high
    gListDraws = {c.listDraw};
    const FclCombineResult before = L->result;
    answer(0);
    frame(kCross);
    for (int i = 0; i < 5 && L->state == kFclListConfirming; ++i) frame();
    ASSERT_TRUE(L->flags & kFclListConfirmed);
    const uint32_t marks = L->flags & (kFclListAccident | kFclListWildCard);
    EXPECT_EQ(marks, c.marks) << c.listDraw;
    EXPECT_EQ(L->result.semblan.id, c.id) << c.listDraw;
    EXPECT_NE(L->result.semblan.id, before.semblan.id);
  }
}

TEST_F(FusionDialog, ASpecialResultRollsNoAccident) {
  to_dialog();
  // Set on the finished result, so everything else is the same as in a normal fusion and the flag
  // alone accounts for the missing accident.
  L->result.flags |= kFclResultSpecial;
  gRuleDraws = {0, 0};  // would be an accident for a normal result
  gListDraws = {0x100};
  answer(0);
  frame(kCross);
  for (int i = 0; i < 5 && L->state == kFclListConfirming; ++i) frame();
  ASSERT_TRUE(L->flags & kFclListConfirmed);
  EXPECT_EQ(L->flags & (kFclListAccident | kFclListWildCard), 0u);
  // The scripted draw is still in the queue, which proves that the list never rolled, not merely
  // that the roll missed.
  EXPECT_EQ(gListDraws.size(), 1u) << "no wild-card draw";
}

TEST_F(FusionList, DecliningARecipeTakesBackOneIngredientAndReopensTheRecipes) {
  datSetFlag(520, 1);
  make(2, {103, 101, 100, 99});
  until_open();
  frame(kCross);
  for (int i = 0; i < 60 && L->state != kFclListConfirming; ++i) frame();
  ASSERT_EQ(L->state, kFclListConfirming);
  frame();
  frame();
  gScreens.clear();
  frame(kCircle);
  frame();
  EXPECT_EQ(L->state, kFclListPicking);
  // The dialog's decline removes just the last of the four ingredients, so three stay recorded
  // although the list is back to choosing a recipe.
  EXPECT_EQ(L->pickedCount, 3);
  EXPECT_EQ(L->pickedSlots[3], 0u);
  EXPECT_EQ(gScreens, (std::vector<std::pair<int, int>>{{6, 0}, {9, 1}}));
  for (int id : {9, 10, 12, 15, 19}) EXPECT_EQ(direction(main_panel(id)), 0) << id;
}

TEST_F(FusionList, SocialLinkBonusExperience) {
  const int32_t link = datFindSocialLinkByArcana(7);
  struct Case {
    int rank, level, bonus;
  } cases[] = {{10, 20, 29050}, {0, 20, 0}};
  // The order of the cases matters: the rank 0 case comes last and leaves the link at rank 0,
  // which the first dialog check below relies on.
  for (const Case& c : cases) {
    datSetSocialLinkLevel(link, c.rank);
    if (c.rank) {
      EXPECT_EQ(fclCombineCalcSocialLinkBonusExp(link, c.level), c.bonus) << c.rank;
    }
  }
  // Rank 0: the dialog reports no bonus and leaves the result's bonus at 0.
  make(0, {30, 31, 40});
  FclCombineConfirm d{};
  // Semblan 24 has arcana 7, the arcana of the link whose rank is set above, so the dialog finds
  // that link for the bonus.
  L->result.semblan.id = 24;
  L->result.semblan.level = 20;
  EXPECT_EQ(fclCombineConfirmInit(L, &d), 0);
  EXPECT_EQ(d.result.linkBonusExp, 0);
  datSetSocialLinkLevel(link, 10);
  EXPECT_EQ(fclCombineConfirmInit(L, &d), 29050);
  EXPECT_EQ(d.result.linkBonusExp, 29050);
  EXPECT_EQ(d.page, 2);
  EXPECT_EQ(d.count, 2);
}

// With slot 0 equipped the equipped Semblan is an ingredient, so the result 24 takes over its
// place. With slot 2 equipped, Semblan 40 is not used up and must stay the equipped one even if
// the stock is rearranged.
TEST_F(FusionList, TheCommitSwapsTheIngredientsForTheResultAndKeepsTheEquippedOneEquipped) {
  struct Case {
    int equippedSlot;
    int equippedAfter;
  } cases[] = {{0, 24}, {2, 40}};
  for (const Case& c : cases) {
    for (int k = 0; k < 12; ++k) datGameData().stock[k] = DatSemblan{};
    hold(0, 30, 12), hold(1, 31, 16), hold(2, 40, 5);
    datSemblanSetEquippedHeroSemblan(c.equippedSlot);
    FclCombineResult r{};
    // The valid bit is left out on purpose of the check below: the commit has to add 0x1 itself
    // while keeping 0x4, which gives 0x5.
    r.semblan.flags = 0x4;  // a heart item
    r.semblan.id = 24;
    r.semblan.level = 15;
    const GuestAddress ingredients[] = {stock_of(0), stock_of(1)};
    EXPECT_EQ(fclCombineCommitResult(&r, ingredients, 2), 1);
    EXPECT_EQ(datSemblanGetHeroSemblanById(30), nullptr);
    EXPECT_EQ(datSemblanGetHeroSemblanById(31), nullptr);
    ASSERT_NE(datSemblanGetHeroSemblanById(40), nullptr);
    const DatSemblan* made = datSemblanGetHeroSemblanById(24);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->level, 15);
    EXPECT_EQ(made->flags & 0x5, 0x5) << "valid and the heart item";
    EXPECT_EQ(datSemblanGetEquippedHeroSemblanId(), c.equippedAfter) << c.equippedSlot;
  }
}

// ---- Drawing: a pack whose entry e draws frame 100 e of set kPackSet, recorded by the stand-in ----

constexpr GuestAddress kPack = 0x1E00000, kPackSets = 0x1E00100, kPackEntries = 0x1E00200, kSprite = 0x1E01000;
// Two different set addresses let the recording tell the pack's sprites, which it lists in full,
// from digit glyphs, which it just counts.
constexpr GuestAddress kPackSet = 0x1E08000, kGlyphSet = 0x1E09000;
// One recorded draw. The frame number is split as entry * 100 + frame, so 4201 reads as entry 42,
// frame 1; this works as long as an entry uses fewer than 100 frames. Alpha is 255 minus the
// sprite's fade.
struct Sprite {
  int entry, frame, x, y, alpha;
  bool operator==(const Sprite&) const = default;
};
std::vector<Sprite> gSprites;
int gGlyphs = 0;
const FclDrawServices kDrawRecording = {
    [](GuestAddress, GuestAddress set, int32_t frame) -> GuestAddress {
      // Every request reuses the one record at kSprite, so a sprite must be drawn before the next
      // is requested. The reset keeps values of the previous sprite from leaking into this one.
      auto* sp = qz_guest_ptr<CampD8Sprite>(kSprite);
      *sp = CampD8Sprite{};
      sp->set = set, sp->frame = frame;
      return kSprite;
    },
    [](GuestAddress a, int32_t) {
      const auto* sp = qz_guest_ptr<CampD8Sprite>(a);
      if (sp->set == kPackSet)
        gSprites.push_back({sp->frame / 100, sp->frame % 100, static_cast<int>(sp->x), static_cast<int>(sp->y),
                            255 - sp->fade});
      else
        ++gGlyphs;
    },
    [](GuestAddress) {},
    nullptr,
    nullptr,
    [](int32_t) { return kGlyphSet; },
    nullptr,
    nullptr,
};

class FusionListDraw : public FusionList {
 protected:
  void SetUp() override {
    FusionList::SetUp();
    gSprites.clear(), gGlyphs = 0;
    fclDrawUseServices(&kDrawRecording);
    qz_guest_write32(kPackSets, kPackSet);
    // Gives entry e the base frame 100 * e, which the recording divides back into entry and frame.
    // The 90 entries of 8 bytes take 720 bytes and end well before kSprite; the count in the pack
    // below must match.
    for (int e = 0; e < 90; ++e)
      *qz_guest_ptr<FclSpriteEntry>(kPackEntries + 8 * e) = {0, static_cast<int16_t>(100 * e), 0, 0};
    *qz_guest_ptr<FclSpritePack>(kPack) = {1, 0, kPackSets, kPackEntries, 90};
    qz_guest_write32(kFclCurrentPackWord, kPack);
  }
  void TearDown() override {
    fclDrawUseServices(nullptr);
    FusionList::TearDown();
  }
  // Steps k nodes from the head, the same order as rows(), so node(k) and rows()[k] belong
  // together. k must be below the number of rows.
  GuestAddress node(int k) const {
    GuestAddress n = qz_guest_read32(L->menu + kNmListHead);
    while (k-- > 0) n = qz_guest_read32(n + kNmNodeNext);
    return n;
  }
  std::vector<int> entries() const {
    std::vector<int> v;
    for (const Sprite& sp : gSprites) v.push_back(sp.entry);
    return v;
  }
  // A row panel of this id at (0, 0), fully shown, drawn for row k in the given pass.
  void row_panel(int id, int k, uint16_t flags, int16_t listAlpha = 255, bool firstPass = true) {
    // Calls the row panel's draw directly with a panel of its own, so no opening animation or
    // delay affects the result. The row stands at (10, 20), which is why the expected positions
    // start from there. The pass flag is set just for the call and cleared afterwards, as the
    // list's own draw leaves it.
    FclPanel p{};
    p.id = id;
    p.alpha = 255;
    FclCombineRowDrawArgs a = {10, 20, listAlpha, flags, qz_h2g(L), qz_h2g(rows()[k]), L->menu, node(k)};
    if (firstPass) L->flags |= kFclListRowPass;
    fclCombineListDrawRowPanel(nullptr, &p, &a);
    L->flags &= ~kFclListRowPass;
  }
};

TEST_F(FusionListDraw, PartnerMaskColumnsStopAtTheStockCapacity) {
  datGameData().flags[144] = 0x2000;  // eight slots
  make(0, {30, 31, 40});
  // Replaces the mask with bits 0 and 2 to get marks with a gap. With eight slots, columns 0 and 2
  // show entry 42, the other columns below 8 show entry 43, and columns 8 to 11 show entry 45.
  // Columns are 22 apart, so column 11 is at x = 252.
  rows()[0]->partnerMask = 0x5;
  row_panel(1, 0, kFclCombineRowCursor);
  ASSERT_EQ(gSprites.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const int entry = i >= 8 ? 45 : (i == 0 || i == 2) ? 42 : 43;
    EXPECT_EQ(gSprites[i], (Sprite{entry, i < 8 ? 1 : 0, 10 + 22 * i, 20, 255})) << i;
  }
}

TEST_F(FusionListDraw, RowNumbersTakeTheOddFrameOnTheCursorOrWhenGreyed) {
  make(0, {30, 31, 40, 41, 20});
  struct Case {
    uint16_t flags;
    int frame;
  } cases[] = {{0, 8}, {kFclCombineRowCursor, 9}, {kFclCombineRowGreyed, 9}};
  // Row numbers have two frames each: item 5 starts at 2 * (5 - 1) = 8, and the cursor or greying
  // adds 1.
  for (const Case& c : cases) {
    gSprites.clear();
    row_panel(0, 4, c.flags, 255, false);  // item id 5
    ASSERT_FALSE(gSprites.empty());
    EXPECT_EQ(gSprites.back().entry, 36);
    EXPECT_EQ(gSprites.back().frame, c.frame) << c.flags;
    EXPECT_EQ(gSprites.front().entry, 37) << "the arcana icon first";
  }
  EXPECT_GT(gGlyphs, 0) << "the level digits";
}

TEST_F(FusionListDraw, AnEmptyRowDrawsItsPlaceholderBoxes) {
  make(0, {30});
  row_panel(0, 2, kFclCombineRowGreyed, 255, false);
  EXPECT_EQ(entries(), (std::vector<int>{38, 39, 39, 39, 39, 39, 39, 39, 39, 40, 40, 36}));
  // Index 8 is the last of the eight boxes of entry 39, which are 21 apart: 10 + 21 * 7 = 157.
  EXPECT_EQ(gSprites[8].x, 10 + 21 * 7);
  EXPECT_EQ(gGlyphs, 0);
}

TEST_F(FusionListDraw, AFadedListDrawsNoRowPanel) {
  make(0, {30, 31});
  for (int id : {0, 1, 2, 3, 7, 8, 11})
    for (bool first : {true, false}) row_panel(id, 0, kFclCombineRowCursor, 0, first);
  EXPECT_TRUE(gSprites.empty());
  EXPECT_EQ(gGlyphs, 0);
  // Half the list's alpha halves the panel's.
  row_panel(2, 0, 0, 128);
  EXPECT_EQ(gSprites, (std::vector<Sprite>{{49, 0, 10, 20, 128}, {61, 0, 10, 20, 128}, {62, 0, 10, 20, 128}}));
}

TEST_F(FusionListDraw, ACardWithoutASemblanDrawsOnlyItsFrame) {
  make(0, {30, 31});
  FclPanel p{};
  p.alpha = 255;
  p.x = 5, p.y = 7;
  for (int id : {20, 21}) {
    gSprites.clear();
    p.id = id;
    fclCombineListDrawPanel(nullptr, &p, qz_g2h(L->menu));
    const std::vector<int> frame = id == 20 ? std::vector<int>{21, 22, 23} : std::vector<int>{22, 23};
    EXPECT_EQ(entries(), frame) << id;
    // The panel is at y = 7 for both cards; the second card's frame is drawn 26 lower, at 33.
    EXPECT_EQ(gSprites.front().y, id == 20 ? 7 : 33) << id;
  }
}

TEST_F(FusionListDraw, AnIncompleteRecipeShowsPlaceholdersAndItsMissingIngredientsDimmed) {
  datSetFlag(520, 1);
  make(2, {103, 101, 100});
  FclCombinePickRow* r = rows()[0];
  // Clearing the id makes the row take the branch for no fused Semblan, which shows placeholder
  // boxes instead of a name and level.
  r->preview.semblan.id = 0;  // nothing fused from the ingredients found
  row_panel(7, 0, kFclCombineRowCursor, 255, false);
  EXPECT_EQ(entries(), (std::vector<int>{57, 39, 39, 39, 39, 39, 39, 39, 39, 40, 40}));
  EXPECT_EQ(gSprites[0].x, 10 - 325);
  EXPECT_EQ(gSprites[1].x, 10 - 325 + 290);
  gSprites.clear();
  row_panel(8, 0, kFclCombineRowCursor, 255, false);
  // Four ingredient lines: 103, 101, 100 found (even row-number frames), 99 missing (odd).
  std::vector<int> numbers;
  for (const Sprite& sp : gSprites)
    if (sp.entry == 36) numbers.push_back(sp.frame);
  EXPECT_EQ(numbers, (std::vector<int>{0, 2, 4, 7}));
}

TEST_F(FusionListDraw, TheListDrawReachesEveryPanelThroughTheCommandList) {
  make(0, {30, 31, 40});
  until_open();
  // The list takes input before all of its panels have finished opening, so extra frames are
  // needed until they stand at their final positions.
  for (int i = 0; i < 30; ++i) frame();  // every panel settled
  gSprites.clear();
  fclCombineList003db580(L);
  const auto has = [](int entry, int x, int y) {
    return std::any_of(gSprites.begin(), gSprites.end(),
                       [&](const Sprite& s) { return s.entry == entry && s.x == x && s.y == y; });
  };
  EXPECT_TRUE(has(26, 0, 0)) << "the stock column header";
  EXPECT_TRUE(has(14, 0, 0)) << "the hero plate";
  EXPECT_TRUE(has(12, 0, 0)) << "the mode title";
  EXPECT_TRUE(has(13, 0, 0)) << "the first prompt";
  for (int k = 0; k < 6; ++k) {
    EXPECT_TRUE(has(k < 3 ? 34 : 35, 0, 24 * k)) << "row plate " << k << ": empty rows are greyed";
    EXPECT_TRUE(has(36, 0, 24 * k)) << "row number " << k;
  }
  // Plates (first row pass) come before the names and numbers (second pass) of the same row.
  const auto first = [&](int entry) {
    // Gives the position of the entry's first draw, so a smaller value means drawn earlier and
    // therefore underneath. An entry that was not drawn gives the size of the vector.
    return std::find_if(gSprites.begin(), gSprites.end(), [&](const Sprite& s) { return s.entry == entry; }) -
           gSprites.begin();
  };
  EXPECT_LT(first(41), first(36));
  EXPECT_EQ(L->flags & kFclListRowPass, 0u);
}

// ---- The spread node over a sequence of its own ----

constexpr GuestAddress kSpreadDesc = 0x1E10000;

// Runs the spread node in a sequence of its own. The node creates and owns its list through
// w->list, so the L of the base fixture stays null and TearDown destroys the node's list
// separately.
class SpreadNode : public FusionList {
 protected:
  void SetUp() override {
    FusionList::SetUp();
    std::memset(qz_g2h(kSpreadDesc), 0, 36);
    // The word at offset 16 of the node description is the size of the work area. It must be
    // written before the node is created, since w is then used as a full FclCombineSpreadWork.
    qz_guest_write32(kSpreadDesc + 16, sizeof(FclCombineSpreadWork));
    seq = nmSeqAllocContext(0, sizeof(FclCombineContext));
    ASSERT_NE(seq, 0u);
    node = nmSeqCreateNode(seq, kFclCombineSpreadNodeId, kSpreadDesc, 0, 2);
    ASSERT_NE(node, 0u);
    w = qz_guest_ptr<FclCombineSpreadWork>(nmSeqNodeGetWork(node));
    fclCombineSpreadNodeInit(qz_g2h(seq), qz_g2h(node));
  }
  void TearDown() override {
    if (w->list) fclCombineListDestroy(qz_g2h(w->list)), w->list = 0;
    FusionList::TearDown();
  }
  void* update(uint16_t pressed = 0) {
    HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
    p.pressed = pressed;
    void* r = fclCombineSpreadNodeUpdate(qz_g2h(seq), qz_g2h(node));
    p.pressed = 0;
    return r;
  }
  GuestAddress seq = 0, node = 0;
  FclCombineSpreadWork* w = nullptr;
};

TEST_F(SpreadNode, LeavingTheListEndsTheNodeWithoutARitual) {
  EXPECT_EQ(w->state, 1);
  for (int k = 0; k < 3; ++k) hold(k, static_cast<uint16_t>(kRows[k].id), 12);
  w->fusionMode = 0;
  EXPECT_EQ(update(), nullptr);
  EXPECT_EQ(w->state, 3);
  ASSERT_NE(w->list, 0u);
  const auto* list = qz_guest_ptr<FclCombinePickList>(w->list);
  EXPECT_EQ(list->mode, 0);
  EXPECT_EQ(list->stock[2].semblan, stock_of(2));
  void* done = nullptr;
  // Circle is pressed once, on frame 30, late enough for the list to take input. The remaining
  // frames let it close, and the loop stops at the first step the node returns.
  for (int i = 0; i < 120 && !done; ++i) done = update(i == 30 ? kCircle : 0);
  EXPECT_NE(done, nullptr) << "the done step";
  EXPECT_EQ(w->list, 0u);
  EXPECT_EQ(w->effect, 0u);
  EXPECT_EQ(w->state, 2);
}

TEST_F(SpreadNode, AModeAboveFourBuildsNoList) {
  w->fusionMode = 5;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(update(), nullptr);
  EXPECT_EQ(w->state, 1);
  EXPECT_EQ(w->list, 0u);
}

TEST_F(SpreadNode, TheBonusIsCountedInAtMostFortyFiveFramesASegment) {
  struct Case {
    int bonus, crossAt;
    std::vector<int> adds;
  };
  // Expected additions for a bonus of 1000: an even split over 45 frames would be about 22 a
  // frame, but at least 45 is added, so 22 frames add 990 and one more adds the last 10. For 4500
  // the split is exactly 100 a frame, and cross on frame 3 adds the remaining 4300 at once.
  std::vector<int> small(22, 45);
  small.push_back(10);
  const Case cases[] = {
      {1000, -1, small},
      {4500, -1, std::vector<int>(45, 100)},
      {4500, 3, {100, 100, 4300}},
  };
  for (const Case& c : cases) {
    hold(0, 30, 80);
    DatSemblan& s = datGameData().stock[0];
    const auto next = static_cast<int32_t>(datSemblanGetExpForNextLevel(&s));
    ASSERT_GT(next, 20000);
    // Puts the Semblan 20000 short of its next level, so even the largest bonus of 4500 causes no
    // level-up that would lead the node elsewhere.
    s.exp = static_cast<uint32_t>(next - 20000);
    w->result = s;
    w->bonusExp = c.bonus;
    // Enters the node directly at the counting states, skipping the list and the ritual. The work
    // fields set just above are what those earlier states would otherwise have to supply.
    w->state = 29;
    std::vector<int> adds;
    for (int f = 1; f <= 60 && (w->state == 29 || w->state == 30); ++f) {
      const uint32_t before = s.exp;
      update(f == c.crossAt ? kCross : 0);
      // One entry per update, so the vector checks the number of frames as well as the amounts; an
      // update that added nothing would show up as a 0.
      adds.push_back(static_cast<int>(s.exp - before));
    }
    EXPECT_EQ(adds, c.adds) << c.bonus << " " << c.crossAt;
    EXPECT_EQ(w->bonusExp, 0);
    EXPECT_EQ(w->state, 32) << "on to the white fade";
  }
}

}  // namespace fusionlisttest
