// What the editor's pages share: the pad, whether a page is the one on top, its text in 12-pixel
// cells at the running level's depth, and the Cross / Circle result.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Event/evt_light.h"
#include "Event/evt_menu.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"

namespace evt_menu {

inline const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
// Only the page whose id is the current page id reads the pad.
inline bool on_top(const EvtWork* w, int32_t id) { return w->currentPage == id; }
// 1 on Cross, -1 on Circle, else 0 (triggered).
inline int32_t confirm_or_back() {
  const uint16_t t = pad().pressed;
  if (t & evt_pad::kCross) return 1;
  if (t & evt_pad::kCircle) return -1;
  return 0;
}
// A page's text at pixel (x, y) at the running level's depth.
template <class... A>
void cell_text(const EvtWork* w, int32_t x, int32_t y, int32_t colour, const char* format, A... args) {
  evtMenuDrawText(x, y, evtMenuLayerDepth(w->runningLevel), colour, format, args...);
}

// One frame's drawing of a node value page: its panel, its title (which uses `title` lines) and
// rows 0 to lines - title lines - 1 below it.
template <class Title, class Row>
void draw_value_page(EvtWork* w, int32_t x, int32_t y, int32_t width, int32_t height, int32_t lines, Title title,
                     Row row) {
  FUN_00385990(w, 12 * x, 12 * y, width, height, evt_menu_panel_depth(w));
  const int32_t t = title(x, y, w);
  for (int32_t i = 0; i < lines - t; ++i) row(x, y + t + i, i, w);
}
// A title in colour 0; two lines.
inline int32_t value_title(const EvtWork* w, int32_t x, int32_t y, const char* text) {
  cell_text(w, 12 * x, 12 * y, 0, "%s", text);
  return 2;
}
// Row `row` of a list of help texts starting at row `first`, in colour 0.
inline void help_row(const EvtWork* w, int32_t x, int32_t y, int32_t row, int32_t first,
                     std::initializer_list<const char*> texts) {
  const int32_t i = row - first;
  if (i >= 0 && i < static_cast<int32_t>(texts.size()) && *texts.begin()[i])
    cell_text(w, 12 * x, 12 * y, 0, "%s", texts.begin()[i]);
}

// Wrapping past either end, and holding within a range.
inline int32_t wrap(int32_t v, int32_t low, int32_t high) { return v > high ? low : v < low ? high : v; }
// The minimum first, then the maximum: a maximum below the minimum wins.
inline int32_t clamp(int32_t v, int32_t low, int32_t high) {
  if (v < low) v = low;
  return v > high ? high : v;
}
// Text `i` of a short label list, none beyond its end.
inline const char* pick(std::initializer_list<const char*> texts, int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(texts.size()) ? texts.begin()[i] : "";
}
// A row of a node value page: its label in colour 0 at the row's x, its value `column` pixels
// further right in colour 4 on the cursor row (the page row cursor), else 0.
template <class... A>
void row_text(const EvtWork* w, int32_t x, int32_t y, int32_t row, int32_t column, const char* label, const char* format,
              A... args) {
  if (label && *label) cell_text(w, 12 * x, 12 * y, 0, "%s", label);
  cell_text(w, 12 * x + column, 12 * y, row == w->pageRow ? 4 : 0, format, args...);
}
// The page row cursor moved by repeat Up and Down over rows 0 to last, wrapping.
inline void move_row(EvtWork* w, int32_t last) {
  const uint16_t rep = pad().repeat;
  if (rep & evt_pad::kUp) w->pageRow = wrap(w->pageRow - 1, 0, last);
  if (rep & evt_pad::kDown) w->pageRow = wrap(w->pageRow + 1, 0, last);
}
// +1 right, -1 left (repeat word), 0 otherwise.
inline int32_t side_step() {
  const uint16_t rep = pad().repeat;
  return (rep & evt_pad::kRight) ? 1 : (rep & evt_pad::kLeft) ? -1 : 0;
}
// The first match of right +1, R1 +10, left -1, L1 -10.
inline int32_t mid_step() {
  const uint16_t rep = pad().repeat;
  return (rep & evt_pad::kRight) ? 1 : (rep & evt_pad::kR1) ? 10 : (rep & evt_pad::kLeft) ? -1 : (rep & evt_pad::kL1) ? -10 : 0;
}

inline bool kind_in(int32_t kind, std::initializer_list<int32_t> kinds) {
  for (int32_t k : kinds)
    if (k == kind) return true;
  return false;
}

// Key body fields (offsets into the 48-byte body).
inline int32_t u8(const EvtChild* k, int at) { return k->body[at]; }
inline int32_t s8(const EvtChild* k, int at) { return static_cast<int8_t>(k->body[at]); }
inline int32_t s16(const EvtChild* k, int at) {
  int16_t v;
  std::memcpy(&v, k->body + at, 2);
  return v;
}
inline int32_t u16(const EvtChild* k, int at) {
  uint16_t v;
  std::memcpy(&v, k->body + at, 2);
  return v;
}
inline int32_t s32(const EvtChild* k, int at) {
  int32_t v;
  std::memcpy(&v, k->body + at, 4);
  return v;
}
inline float f32(const EvtChild* k, int at) {
  float v;
  std::memcpy(&v, k->body + at, 4);
  return v;
}
inline void set8(EvtChild* k, int at, int32_t v) { k->body[at] = static_cast<uint8_t>(v); }
inline void set16(EvtChild* k, int at, int32_t v) {
  const auto h = static_cast<uint16_t>(v);
  std::memcpy(k->body + at, &h, 2);
}
inline void set32(EvtChild* k, int at, int32_t v) { std::memcpy(k->body + at, &v, 4); }
inline void set_f32(EvtChild* k, int at, float v) { std::memcpy(k->body + at, &v, 4); }

}  // namespace evt_menu
