// The script-opened panels on real GL (llvmpipe) at 640 x 448: the equipment swap's views, the
// discard panel, the member status page and the party status page's hint bar, drawn from sprite
// sets made from .spr images through the sprite layer (texts, numbers and help lines by quiet
// stand-ins); one or two pixels of each checked against where the layout puts its pieces, each
// frame written as a PNG to look at.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Camp/camp_one_shot.h"
#include "Camp/h_camp_fr_status.h"
#include "Camp/h_camp_item.h"
#include "Camp/h_camp_trade.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "gl_raster_engine.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "raster_gl_fixture.h"
#include "sprite_cells_gl.h"
#include "sg/sg_math.h"
#include "sg_object_modules.h"
#include "spr_builder.h"
#include "test_picture.h"
#include "tmx_builder.h"

namespace {

using namespace sprite_cells;

void no_list(float, float, float, const CampEquipList*, int32_t) {}
int32_t no_text(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) { return 0; }
int32_t no_text_scaled(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t, int32_t) { return 0; }
int32_t no_number(float, float, float, int32_t, int32_t, const char*, int32_t) { return 0; }
int32_t no_help(int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
// Gives one name for any item id, so the ids planted in the tests need no entry in a name table.
const char* a_name(int32_t, int32_t) { return "piece"; }
float no_layer(uint32_t) { return 0.0f; }
void no_digits(GuestAddress, int32_t, float, float, int32_t, uint8_t, uint8_t, uint8_t, uint8_t, int32_t, int32_t) {}
void no_rotated(GuestAddress, int32_t, float, float, int32_t, float, float) {}
void no_picture(float, uint32_t, float, float, int32_t, int32_t, GuestAddress) {}

// Holds both service tables as members because the camp code is handed their addresses, which have
// to stay valid from SetUp to TearDown.
class CampPanelsGl : public SpriteCellsGl {
 protected:
  void SetUp() override {
    SpriteCellsGl::SetUp();
    // Value-initialised, so a service not assigned below stays null; a panel that starts calling
    // another one needs it added here.
    CampTradeServices t{};
    // The rectangle and sprite services are the real ones, since their output is what the tests
    // look for.
    t.rect = func_00113a30, t.list = no_list, t.list_row = no_list, t.sprite = camp_one_shot::sprite, t.tinted = camp_one_shot::tinted;
    t.scaled = camp_one_shot::scaled, t.text = no_text, t.number = no_number, t.help = no_help, t.item_name = a_name;
    t.layer_depth = no_layer;
    trade_ = t;
    h_campUseTradeServices(&trade_);
    CampFrStatusServices s{};
    s.widescreen = [] { return 0; };
    s.sprite = camp_one_shot::sprite, s.tinted = camp_one_shot::tinted, s.rotated = no_rotated, s.picture = no_picture, s.text = no_text;
    s.text_scaled = no_text_scaled, s.help = no_help, s.item_name = a_name, s.number = no_digits;
    status_ = s;
    h_campUseFrStatusServices(&status_);
  }
  void TearDown() override {
    // Withdraws the tables before the fixture that owns them is destroyed, so no pointer to a dead
    // member stays installed.
    h_campUseTradeServices(nullptr);
    h_campUseFrStatusServices(nullptr);
    // Clears 14 four-byte words, which covers slots 0, 9, 11 and 12 filled by the derived fixture;
    // otherwise they would still hold this test's set addresses in the next one.
    for (int32_t k = 0; k < 14; ++k) qz_guest_write32(kCampResources + 4 * k, 0);
    SpriteCellsGl::TearDown();
  }
  CampTradeServices trade_{};
  CampFrStatusServices status_{};
};

TEST_F(CampPanelsGl, TheSwapPanelsVeilCoversTheScreenInItsTealColour) {
  begin();
  FUN_00169110(0.0f, 0.0f, nullptr, 0);
  const std::vector<uint8_t> f = finish("camp-swap-panel-gl.png");
  const uint8_t teal[3] = {32, 128, 128};
  // Two points far apart, near the bottom right and the top left, show that the rectangle spans
  // the screen and not just the panel's own area.
  expect_colour(f, 600, 400, teal, "veil");
  expect_colour(f, 5, 5, teal, "veil corner");
}

TEST_F(CampPanelsGl, TheDiscardPanelsBoxesStandWhereTheLayoutPutsThem) {
  // Every frame starts as a 2 x 2 speck, so pieces the test does not check can be drawn without
  // covering a probed pixel. The count must stay above the highest index replaced below.
  std::vector<SprFrame> b(92, cell_frame(15, 2, 2));
  b[72] = cell_frame(0, 312, 140);  // the detail box's left part at (36, 242)
  b[73] = cell_frame(1, 250, 140);  // its right part at (348, 242)
  b[68] = cell_frame(2, 16, 197);   // the scroll bar from (541, 38)
  b[64] = cell_frame(3, 279, 30);   // the highlighted row's band at (246, 43)
  b[60] = cell_frame(4, 279, 30);   // other bag rows' bands at (246, 43 + 33 i)
  const GuestAddress a = make_set(std::vector<SprFrame>(30, cell_frame(15, 2, 2)));
  const GuestAddress setB = make_set(b);
  // Zeroed memory leaves cursorRow at 0, which makes the first row the highlighted one.
  auto* list = static_cast<CampEquipList*>(sgtest::arena_calloc(1, sizeof(CampEquipList), 0));
  list->count = 3;
  for (int i = 0; i < 3; ++i) list->rows[i].itemId = 10 + i, list->rows[i].source = i, list->rows[i].category = 5;
  begin();
  FUN_00169B90(0.0f, 0.0f, a, setB, list, 0);
  const std::vector<uint8_t> f = finish("camp-discard-panel-gl.png");
  expect_colour(f, 150, 330, kCells[0], "detail box left");
  expect_colour(f, 500, 330, kCells[1], "detail box right");
  expect_colour(f, 548, 150, kCells[2], "scroll bar");
  // The highlighted band covers y 43 to 73; the next row starts at 43 + 33 = 76, so the probe at
  // 83 falls in the plain band.
  expect_colour(f, 400, 50, kCells[3], "highlighted row");
  expect_colour(f, 400, 83, kCells[4], "second row");
}

// Adds the sprite sets, one member's equipment and the transition slots that the status page
// reads; draw() then shows one element at a time from them.
class StatusPageGl : public CampPanelsGl {
 protected:
  void SetUp() override {
    CampPanelsGl::SetUp();
    std::vector<SprFrame> s10(43, cell_frame(15, 2, 2));
    s10[36] = cell_frame(5, 560, 30);  // the row frame at (x - 15, y + 4)
    std::vector<SprFrame> s12(1, cell_frame(6, 640, 448));  // the background pattern
    std::vector<SprFrame> s13(9, cell_frame(15, 2, 2));
    s13[8] = cell_frame(7, 150, 30);  // party mode's hint parts
    s13[4] = cell_frame(8, 150, 30);
    s13[2] = cell_frame(9, 100, 30);  // member mode's
    std::vector<SprFrame> s1(20, cell_frame(15, 2, 2));
    // The vector numbers are not the slot numbers: s10 goes to slot 9, s12 to slot 11 and s13 to
    // slot 12.
    qz_guest_write32(kCampResources + 4 * 0, make_set(s1));
    qz_guest_write32(kCampResources + 4 * 9, make_set(s10));
    qz_guest_write32(kCampResources + 4 * 11, make_set(s12));
    qz_guest_write32(kCampResources + 4 * 12, make_set(s13));
    work_ = static_cast<PartyStatusDrawWork*>(sgtest::arena_calloc(1, sizeof(PartyStatusDrawWork), 0));
    // Has to be the same member whose equipment is planted in the loop below.
    work_->member = 2;
    for (int32_t k = 0; k < 4; ++k) {
      datSetEquipmentIdx(2, k, k);
      DatEquipEntry& e = *func_0016fdb0(2, k);
      // Wipes the entry first so that no field left from earlier data reaches the page.
      e = DatEquipEntry{};
      // Gives ids 12, 1012, 2012 and 3012 with type bits 1, 2, 4 and 8, so the four slots all
      // differ.
      e.itemId = uint16_t(12 + 1000 * k), e.type = 1u << k, e.attack = 30;
    }
    // Elements index this array directly; the tests go up to element 8.
    slots_ = h_sbnmixefcAllocTransitions(10);
  }
  // The element at its shown place, settled (fade 0).
  void draw(int32_t element, MixVec2 at, bool list = false) {
    // Start and end are the same point, so the step cannot move the element away from it. Both
    // calls come before drawing because the record functions take their placement from the slot.
    h_sbnmixefcStartTransition(&slots_[element], 0, 2, 1, at, at, 0, 0, 100.0f, 0, 0);
    h_sbnmixefcStepTransition(&slots_[element]);
    // Element numbers mean different pieces in the two drawers: 2 is the first equipment row in
    // one and the current piece's band in the other.
    if (list) h_campDrawFrStatusChangeListRecord(&slots_[element], element, work_);
    else h_campDrawFrStatusEquipmentRecord(&slots_[element], element, work_);
  }
  PartyStatusDrawWork* work_ = nullptr;
  MixTransition* slots_ = nullptr;
};

TEST_F(StatusPageGl, TheMemberPageShowsThePatternFromMidScreenAndTheEquipmentRowFrames) {
  begin();
  int32_t counter = 9;
  float x = 320.0f;
  h_campFrStatusDrawBackground(&counter, &x, 0.0f);  // fully faded in, first seen from x 320
  // Row frames sit 4 below each element, so their tops are at 51, 87, 123 and 159; the probes at y
  // 62 and 170 fall in the first and fourth.
  for (int32_t i = 0; i < 4; ++i) draw(2 + i, {15.0f, 47.0f + 36.0f * float(i)});
  draw(8, {0.0f, 415.0f});
  const std::vector<uint8_t> f = finish("camp-member-status-page-gl.png");
  const uint8_t clear[3] = {0, 0, 0};
  // Both background probes are at y 20, above the first row frame, so nothing else covers them.
  expect_colour(f, 100, 20, clear, "left of the pattern");
  expect_colour(f, 600, 20, kCells[6], "pattern");
  expect_colour(f, 300, 62, kCells[5], "first row frame");
  expect_colour(f, 300, 170, kCells[5], "fourth row frame");
  // partyMode is still 0 from the zeroed work record, which selects this hint.
  expect_colour(f, 500, 425, kCells[9], "member mode hint");
}

TEST_F(StatusPageGl, TheChangeListShowsTitleCurrentPieceHighlightedCandidateAndHint) {
  std::vector<SprFrame> b(41, cell_frame(15, 2, 2));
  b[23] = cell_frame(10, 200, 20);  // title at (19, 36)
  b[24] = cell_frame(11, 600, 40);  // the current piece's band at (0, 60)
  b[37] = cell_frame(12, 460, 24);  // the highlighted candidate at (117, 108 + 26 x cursor)
  b[36] = cell_frame(13, 300, 20);  // the hint at (28, 421)
  b[39] = cell_frame(3, 8, 130);    // the scroll bar at (600, 109)
  work_->setB = make_set(b);
  auto* list = static_cast<CampEquipList*>(sgtest::arena_calloc(1, sizeof(CampEquipList), 0));
  list->count = 3;
  // Puts the highlight at y 108 + 26 = 134, down to 158, so the probe at 145 hits it and the one
  // at 119 stays in the first candidate's row.
  list->cursorRow = 1;
  // The sources run -1, 0, 1, so the list includes a negative one.
  for (int i = 0; i < 3; ++i) list->rows[i].itemId = 12 + i, list->rows[i].source = i - 1, list->rows[i].kind = 1;
  // The work record stores a guest address, not a host pointer, hence the arena allocation and the
  // conversion.
  work_->list = qz_h2g(list);
  begin();
  draw(0, {19.0f, 36.0f}, true);
  draw(1, {419.0f, 37.0f}, true);
  draw(2, {0.0f, 60.0f}, true);
  draw(3, {117.0f, 108.0f}, true);
  draw(7, {28.0f, 421.0f}, true);
  const std::vector<uint8_t> f = finish("camp-member-status-change-list-gl.png");
  expect_colour(f, 150, 45, kCells[10], "title");
  expect_colour(f, 300, 90, kCells[11], "current piece");
  expect_colour(f, 300, 145, kCells[12], "highlighted candidate (second row)");
  const uint8_t clear[3] = {0, 0, 0};
  // Black is expected because this test never draws the background pattern.
  expect_colour(f, 300, 119, clear, "first candidate, not highlighted");
  expect_colour(f, 200, 430, kCells[13], "hint");
  expect_colour(f, 603, 180, kCells[3], "scroll bar");
}

TEST_F(StatusPageGl, ThePartyPagesRowsAndHintBarShowThePagingParts) {
  // Set before any draw, since the record functions read the mode from the work record; the hint
  // then uses frames 8 and 4 instead of frame 2.
  work_->partyMode = 1;
  begin();
  for (int32_t i = 0; i < 4; ++i) draw(2 + i, {15.0f, 47.0f + 36.0f * float(i)});
  draw(8, {0.0f, 415.0f});
  const std::vector<uint8_t> f = finish("camp-party-status-page-gl.png");
  expect_colour(f, 300, 98, kCells[5], "second row frame");
  expect_colour(f, 250, 425, kCells[7], "paging hint");
  expect_colour(f, 400, 425, kCells[8], "second hint");
}

}  // namespace
