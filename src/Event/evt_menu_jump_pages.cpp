// The jump pages: number editors for the keys of the event's jump nodes (jump frames, weights, a
// counter and its thresholds). One table describes each page's rows, ranges and key fields.
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "platform/runtime/bindings.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// One entry sets how a value is drawn, limited and stored, since both the editor and the commit
// read it. maximum is inclusive and the smallest value is always 0. A bytes of 1 stores through
// set8, anything else through set16.
struct JumpRow {
  const char* label;
  int32_t maximum;
  int32_t lower;  // lines the row is drawn below its place
  int32_t offset, bytes;  // its key field
};
struct JumpPage {
  int32_t id;
  const char* title;
  int32_t width, height, lines, column;
  int32_t rows;
  // Entries past rows are zeroed and have a null label, so loops must stop at rows.
  JumpRow row[8];
};

// A row's position here is also its index in pageValues, so reordering rows changes which value
// each key field receives. In each page height is 12 times lines, as 156 for 13.
constexpr JumpPage kPages[] = {
    {32, "RANDOM JUNP MENU", 276, 144, 12, 156, 8,
     {{"KAKURITU0", 100, 0, 8, 1}, {"KAKURITU1", 100, 0, 9, 1}, {"KAKURITU2", 100, 0, 10, 1}, {"KAKURITU3", 100, 0, 11, 1},
      {"JUMPFRAME0", 30000, 1, 16, 2}, {"JUMPFRAME1", 30000, 1, 18, 2}, {"JUMPFRAME2", 30000, 1, 20, 2},
      {"JUMPFRAME3", 30000, 1, 22, 2}}},
    {34, "CONDITION JUMP  MENU", 276, 120, 10, 192, 6,
     {{"KAZE ", 30000, 0, 8, 2}, {"KAZEGIMI ", 30000, 0, 10, 2}, {"HIROU ", 30000, 0, 12, 2}, {"TUUJOU ", 30000, 0, 14, 2},
      {"KOUTYOU ", 30000, 0, 16, 2}, {"ZEKKOUTYOU ", 30000, 0, 18, 2}}},
    {36, "COMU LV RANDOM JUMP", 348, 84, 7, 288, 2, {{"JUMP1(comuLv x 5Per)", 30000, 0, 8, 2}, {"JUMP2", 30000, 0, 10, 2}}},
    {38, "COUNT JUMP MENU", 300, 156, 13, 192, 8,
     {{"COUNTER NO", 8, 0, 8, 1}, {"CNT VALUE1 IKA ", 250, 1, 12, 1}, {"CNT VALUE2 IKA ", 250, 1, 13, 1},
      {"CNT VALUE3 IKA ", 250, 1, 14, 1}, {"JUMP1 ", 60000, 2, 16, 2}, {"JUMP2 ", 60000, 2, 18, 2},
      {"JUMP3 ", 60000, 2, 20, 2}, {"JUMP4 ", 60000, 2, 22, 2}}},
    {39, "KYUJITU YAKUSOKU JUMP MENU", 360, 60, 5, 312, 2,
     {{"YAKUSOKU DEKIRU  JUMP", 60000, 0, 8, 2}, {"YAKUSOKU DEKINAI JUMP  ", 60000, 0, 10, 2}}},
};

// An id that is not in the table gets the first page, so the reference is always valid.
const JumpPage& page_of(int32_t id) {
  for (const JumpPage& p : kPages)
    if (p.id == id) return p;
  return kPages[0];
}

int32_t title(const JumpPage& p, int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, p.title); }
// x and y count cells of 12, while column is already in drawing units. With y 10, a row whose
// lower is 2 is drawn at 12 * 12 = 144.
void row(const JumpPage& p, int32_t x, int32_t y, int32_t r, EvtWork* w) {
  if (r < 0 || r >= p.rows) return;
  const int32_t py = 12 * (y + p.row[r].lower);
  cell_text(w, 12 * x, py, 0, "%s", p.row[r].label);
  cell_text(w, 12 * x + p.column, py, r == w->pageRow ? 4 : 0, "%d", w->pageValues[r]);
}

// Drawing comes before the on_top test, so the page stays visible under another one but takes no
// input there.
int32_t run(int32_t id, int32_t x, int32_t y, EvtWork* w) {
  const JumpPage& p = page_of(id);
  draw_value_page(
      w, x, y, p.width, p.height, p.lines, [&](int32_t tx, int32_t ty, EvtWork* tw) { return title(p, tx, ty, tw); },
      [&](int32_t rx, int32_t ry, int32_t r, EvtWork* rw) { row(p, rx, ry, r, rw); });
  if (!on_top(w, id)) return 0;
  const uint16_t rep = pad().repeat;
  if (rep & kUp) w->pageRow = w->pageRow <= 0 ? p.rows - 1 : w->pageRow - 1;
  if (rep & kDown) w->pageRow = w->pageRow >= p.rows - 1 ? 0 : w->pageRow + 1;
  const int32_t step = (rep & kRight) ? 1 : (rep & kR1) ? 10 : (rep & kR2) ? 100 : (rep & kLeft) ? -1 : (rep & kL1) ? -10 : (rep & kL2) ? -100 : 0;
  // The step applies to the row selected after this frame's up or down move. The clamp turns 29950
  // + 100 into 30000, and it also runs when the step is 0.
  if (w->pageRow >= 0 && w->pageRow < p.rows) {
    int32_t& v = w->pageValues[w->pageRow];
    v += step;
    if (v < 0) v = 0;
    if (v > p.row[w->pageRow].maximum) v = p.row[w->pageRow].maximum;
  }
  return confirm_or_back();
}

// Without a selected node and child nothing is written and the page stays open.
int32_t commit(int32_t id, EvtWork* w) {
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!evt_node_at(w->editNode) || !k) return 0;
  const JumpPage& p = page_of(id);
  for (int32_t r = 0; r < p.rows; ++r) {
    // Values go up to 250 in one byte and 60000 in two, so the fields have to be read back as
    // unsigned: 60000 read as signed would be -5536.
    if (p.row[r].bytes == 1) set8(k, p.row[r].offset, w->pageValues[r]);
    else set16(k, p.row[r].offset, w->pageValues[r]);
  }
  evtMenuPopPage(w);
  return 0;
}

}  // namespace

#define EVT_JUMP_PAGE(id, name)                                                                              \
  int32_t evtMenu##name##DrawTitle(int32_t x, int32_t y, EvtWork* w) { return title(page_of(id), x, y, w); } \
  void evtMenu##name##DrawRow(int32_t x, int32_t y, int32_t r, EvtWork* w) { row(page_of(id), x, y, r, w); } \
  int32_t evtMenu##name##Page(int32_t x, int32_t y, EvtWork* w) { return run(id, x, y, w); }                 \
  int32_t evtMenu##name##Commit(int32_t, int32_t, EvtWork* w) { return commit(id, w); }
EVT_JUMP_PAGE(32, RandomJump)
EVT_JUMP_PAGE(34, CondJump)
EVT_JUMP_PAGE(36, ComuLvRandomJump)
EVT_JUMP_PAGE(38, CountJump)
EVT_JUMP_PAGE(39, HolidayJump)
#undef EVT_JUMP_PAGE
