// The system page's fusion-spell, calendar and request pages, the settings rows' help box and the
// social-link list's footer on real GL (llvmpipe) at 640 x 448, drawn from sprite sets made from
// .spr images through the sprite layer (texts by quiet stand-ins); pixels checked against where
// the layout puts each piece, each frame written as a PNG to look at.
#include <string>
#include <vector>

#include "Camp/h_camp.h"
#include "Camp/h_camp_system.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/presentation.h"
#include "sprite_cells_gl.h"

namespace {

using namespace sprite_cells;
constexpr uint8_t kClear[3] = {0, 0, 0};

int32_t no_text(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) { return 0; }
int32_t no_text_scaled(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t, int32_t) { return 0; }
int32_t no_help(int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t no_message(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

class CampSystemPagesGl : public SpriteCellsGl {
 protected:
  void SetUp() override {
    SpriteCellsGl::SetUp();
    services_ = h_campSystemServices();
    services_.text = no_text_scaled, services_.plain_text = no_text, services_.help = no_help;
    services_.quest_title = no_message, services_.quest_text = no_message;
    h_campUseSystemServices(&services_);
    slot_ = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
  }
  void TearDown() override {
    h_campUseSystemServices(nullptr);
    for (int32_t k = 0; k < 14; ++k) qz_guest_write32(kCampResources + 4 * k, 0);
    for (int32_t k = 0; k < kCampComuSetCount; ++k) qz_guest_write32(kCampComuSprSets + 4 * k, 0);
    SpriteCellsGl::TearDown();
  }
  // Set A with the given frames replaced, every other frame a 2 x 2 speck of the darkest cell.
  GuestAddress set_with(int count, std::initializer_list<std::pair<int, SprFrame>> frames) {
    std::vector<SprFrame> f(size_t(count), cell_frame(15, 2, 2));
    for (const auto& [k, frame] : frames) f[size_t(k)] = frame;
    return make_set(f);
  }
  // The slot settled at (x, y) with fade 0.
  MixTransition* at(float x, float y) {
    slot_->depth = 100.0f, slot_->pos = {x, y}, slot_->fadeLevel = 0;
    return slot_;
  }
  CampSystemServices services_{};
  MixTransition* slot_ = nullptr;
};

TEST_F(CampSystemPagesGl, TheFusionSpellPagesPlatesScrollBarAndCursorStandWhereTheLayoutPutsThem) {
  GuestAddress sets[2] = {set_with(60, {{41, cell_frame(0, 250, 30)},    // row plates at (341, 87 + 35 i)
                                        {33, cell_frame(2, 12, 140)},    // the scroll bar at (612, 262)
                                        {34, cell_frame(3, 12, 10)},     // its thumb at (612, 266 + 64 t / 10)
                                        {32, cell_frame(4, 30, 30)}}),   // the cursor mark at (599, 87 + 35 r)
                          set_with(20, {})};
  begin();
  h_campSystemDrawFusionSpellRecord(at(341, 87), sets, 4, 5, 2);
  h_campSystemDrawFusionSpellRecord(at(599, 87), sets, 5, 5, 2);
  const std::vector<uint8_t> f = finish("camp-system-fusion-spells-gl.png");
  expect_colour(f, 460, 100, kCells[0], "first row plate");
  expect_colour(f, 460, 345, kCells[0], "eighth row plate");
  expect_colour(f, 460, 119, kClear, "between two plates");
  expect_colour(f, 617, 280, kCells[2], "scroll bar");
  expect_colour(f, 617, 302, kCells[3], "thumb at 64 x 5 / 10 = 32 down");
  expect_colour(f, 617, 250, kClear, "above the scroll bar");
  expect_colour(f, 614, 100, kClear, "no cursor mark on the first row");
  expect_colour(f, 614, 87 + 70 + 15, kCells[4], "cursor mark on the third row");
}

TEST_F(CampSystemPagesGl, TheCalendarGridShowsAprilFromItsWednesdayCell) {
  GuestAddress sets[2] = {set_with(100, {{89, cell_frame(1, 36, 40)},   // a day cell
                                         {86, cell_frame(5, 36, 3)},    // the closing line
                                         {73, cell_frame(13, 10, 10)}}), // the selected-day mark
                          set_with(20, {})};
  begin();
  h_campSystemDrawCalendarRecord(at(327, 103), sets, 16, 4, 7);
  h_campSystemDrawCalendarRecord(at(327, 103), sets, 18, 4, 7);
  const std::vector<uint8_t> f = finish("camp-system-calendar-april-gl.png");
  // Cells are 41 across and 44 down from (327, 103); 1 April is cell 3, 30 April cell 32.
  auto cx = [](int j) { return 327 + 41 * (j % 7); };
  auto cy = [](int j) { return 103 + 44 * (j / 7); };
  expect_colour(f, cx(2) + 18, cy(2) + 20, kClear, "31 March's cell is empty");
  expect_colour(f, cx(3) + 18, cy(3) + 20, kCells[1], "1 April");
  expect_colour(f, cx(32) + 18, cy(32) + 20, kCells[1], "30 April");
  expect_colour(f, cx(34) + 18, cy(34) + 20, kClear, "after the month");
  expect_colour(f, cx(33) + 10, cy(33), kCells[5], "the closing line at cell 33, one up and left");
  expect_colour(f, cx(9) + 5, cy(9) + 5, kCells[13], "7 April's mark");
}

TEST_F(CampSystemPagesGl, TheRequestPagesRowPlatesAndCursorFollowTheCursorRow) {
  GuestAddress sets[2] = {set_with(60, {{54, cell_frame(6, 50, 30)},    // plate left at (50, 93 + 35 k)
                                        {55, cell_frame(7, 40, 30)},    // middle pieces at 107 and 533
                                        {14, cell_frame(8, 20, 28)},    // right end at 620
                                        {37, cell_frame(10, 50, 30)},   // the cursor's left part
                                        {39, cell_frame(11, 40, 30)}}), // and its right part at 534
                          set_with(20, {})};
  begin();
  h_campSystemDrawQuestRecord(at(50, 93), sets, 6, 1);
  h_campSystemDrawQuestRecord(at(51, 93), sets, 7, 1);
  const std::vector<uint8_t> f = finish("camp-system-requests-gl.png");
  expect_colour(f, 70, 105, kCells[6], "first row plate");
  expect_colour(f, 120, 105, kCells[7], "first row middle piece");
  expect_colour(f, 628, 175, kCells[8], "third row right end");
  expect_colour(f, 70, 140, kCells[10], "the cursor on the second row");
  expect_colour(f, 550, 140, kCells[11], "the cursor's right part");
  expect_colour(f, 550, 105, kCells[7], "the first row's right middle piece");
}

TEST_F(CampSystemPagesGl, ASettingsRowsHelpLineStandsInItsBlueBox) {
  begin();
  at(55, 383);
  const std::string help(50, 'h');  // two lines: the 37-high box
  jqcfgHelpText(help.c_str(), 55.0f, 383.0f, slot_);
  const std::vector<uint8_t> f = finish("camp-system-settings-help-gl.png");
  const uint8_t blue[3] = {58, 155, 246};
  expect_colour(f, 60, 390, blue, "box top");
  expect_colour(f, 380, 420, blue, "box bottom right");
  expect_colour(f, 60, 425, kClear, "below the 37-high box");
  expect_colour(f, 45, 400, kClear, "left of the box");
}

TEST_F(CampSystemPagesGl, TheSocialLinkListsFooterShowsItsFourIcons) {
  std::vector<SprFrame> s10(8, cell_frame(15, 2, 2));
  s10[0] = cell_frame(0, 12, 20);
  s10[6] = cell_frame(1, 100, 20);
  std::vector<SprFrame> r13(9, cell_frame(15, 2, 2));
  r13[1] = cell_frame(2, 80, 20);
  r13[3] = cell_frame(3, 70, 20);
  qz_guest_write32(kCampComuSprSets + 4 * 10, make_set(s10));
  qz_guest_write32(kCampResources + 4 * 13, make_set(r13));
  begin();
  campListFooter(100.0f);
  const std::vector<uint8_t> f = finish("camp-comu-list-footer-gl.png");
  expect_colour(f, 40, 425, kCells[0], "first icon at 36");
  expect_colour(f, 120, 425, kCells[1], "second icon at 52");
  expect_colour(f, 500, 425, kCells[2], "third icon at 465");
  expect_colour(f, 600, 425, kCells[3], "fourth icon at 561");
  expect_colour(f, 300, 425, kClear, "between the icons");
  expect_colour(f, 40, 410, kClear, "above the footer");
}

}  // namespace
