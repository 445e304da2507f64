// Memory-card screen tests: the real lists and menus, recording stand-ins for the fonts, facility panels and drawing,
// cut-in fill, calendar, sound and file calls of the flow, a message table and a place-name table
// in guest memory, and a frame loop that runs the task tree with the pad's newly pressed buttons.
#pragma once
#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/mc.h"
#include "Text/nm_list.h"
#include "memcard_fixture.h"

namespace mc_test {

// Guest areas of the stand-ins.
constexpr GuestAddress kStandInArena = 0x1D00000;
constexpr uint32_t kStandInArenaSize = 0x100000;
constexpr GuestAddress kTables = 0x1E80000;

struct Recorder {
  std::vector<std::string> log;  // draws, cues, messages and list calls, in order
  uint32_t next = kStandInArena;
  // The slot list (the real menu), its items, and whether it was asked to open.
  GuestAddress list = 0;
  std::vector<GuestAddress> items;
  bool open = false;
  // Panel streams.
  std::vector<std::pair<GuestAddress, std::vector<GuestAddress>>> streams;
  std::vector<GuestAddress> destroyedStreams;
  std::vector<GuestAddress> released;
  bool recordDraws = false;
  KwlnTask* task = nullptr;          // the screen under test
  std::vector<int32_t> messages;     // each message the window made current, in order
};
inline Recorder& rec() {
  static Recorder r;
  return r;
}
inline void note(const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  rec().log.emplace_back(line);
}
inline GuestAddress alloc(uint32_t bytes) {
  const GuestAddress a = rec().next;
  rec().next += (bytes + 15) & ~15u;
  CHILD_CHECK(rec().next <= kStandInArena + kStandInArenaSize);
  memset(qz_g2h(a), 0, bytes);
  return a;
}

// ---- Slot list: the real command-list menu, its creation, position and opening noted ----
inline GuestAddress list_create(uint32_t flags, uint32_t bytes, int32_t rows, int32_t spacing) {
  note("list create %u %u %d %d", flags, bytes, rows, spacing);
  rec().list = nmCmdListCreate(flags, bytes, rows, spacing);
  return rec().list;
}
inline void list_destroy(GuestAddress list) {
  note("list destroy");
  nmCmdListDestroy(list);
}
inline void list_position(GuestAddress list, int32_t x, int32_t y) {
  note("list at %d %d", x, y);
  nmCmdListSetPosition(list, x, y);
}
inline void list_add(GuestAddress list, int32_t id, uint32_t bytes, GuestAddress label) {
  rec().items.push_back(nmCmdListAddItem(list, id, bytes, label));
}
inline void list_update(GuestAddress list) { nmCmdListUpdate(list); }
inline void list_draw(GuestAddress list) { nmCmdListDraw(list); }
inline void list_open(GuestAddress list) {
  rec().open = true;
  note("list open");
  nmCmdListRequestOpen(list);
}
// The list is open for input: faded in, input active and not locked.
inline bool list_ready() {
  if (!rec().list) return false;
  const uint32_t s = nmCmdListGetStatus(rec().list);
  return (s & 0xFF) == 1 && (s & (1u << 30)) && !(s & (1u << 31));
}
inline void set_cursor(size_t slot) { nmListSetCursor(rec().list, rec().list + kNmListHeader, rec().items[slot]); }

// ---- Node lists: the real intrusive lists ----
inline void node_remove(GuestAddress list, GuestAddress node) { nmListRemoveAndFreeNode(list, list + kNmListHeader, node); }

// ---- Fonts and drawing ----
inline int32_t font_height(int32_t) { return 20; }
inline int32_t font_text(float x, float y, float, uint32_t c, int32_t style, int32_t slot, const char* text,
                         int32_t align) {
  if (rec().recordDraws) note("text '%s' %g %g colour %08x style %d slot %d align %d", text, x, y, c, style, slot, align);
  return 0;
}
inline int32_t font_spaced(float x, float y, float, uint32_t c, int32_t style, int32_t slot, const char* text, int32_t,
                        int32_t) {
  if (rec().recordDraws) note("name '%s' %g %g colour %08x style %d slot %d", text, x, y, c, style, slot);
  return 0;
}
inline std::vector<GuestAddress>* panels_of(GuestAddress stream) {
  for (auto& [s, p] : rec().streams)
    if (s == stream) return &p;
  return nullptr;
}
inline GuestAddress stream_create(GuestAddress) {
  const GuestAddress s = alloc(16);
  rec().streams.push_back({s, {}});
  return s;
}
inline void stream_destroy(GuestAddress s) { rec().destroyedStreams.push_back(s); }
inline void stream_update(GuestAddress) {}
inline void stream_for_each(GuestAddress s, FclPanelFn fn, GuestAddress arg) {
  if (auto* p = panels_of(s))
    for (GuestAddress panel : *p) fn(s, panel, arg);
}
inline GuestAddress stream_start(GuestAddress s, uint32_t kind, uint32_t extra) {
  const GuestAddress panel = alloc(64 + extra);
  qz_guest_write32(panel + kFclPanelKind, kind);
  qz_guest_write32(panel + kFclPanelPayload, panel + 56);
  panels_of(s)->push_back(panel);
  return panel;
}
// The panel takes its targets at once (a stream that has finished animating).
inline void stream_apply(GuestAddress panel, const FclPanelRecord* r) {
  auto put = [&](uint32_t offset, int16_t v) {
    if (v != kFclKeep) memcpy(qz_g2h(panel + offset), &v, 2);
  };
  put(kFclPanelX, r->targetX);
  put(kFclPanelY, r->targetY);
  put(kFclPanelAlpha, r->targetAlpha);
  note("panel kind %u to %d %d alpha %d", r->kind, r->targetX, r->targetY, r->targetAlpha);
}
inline void pack_init(GuestAddress, int32_t) { note("sprite pack"); }
inline int32_t pack_loaded() { return 1; }
inline void pack_destroy() { note("sprite pack destroyed"); }
inline void pack_sprite(float x, float y, float, int32_t alpha, int32_t id, int32_t frame) {
  if (rec().recordDraws) note("sprite %d frame %d %g %g alpha %d", id, frame, x, y, alpha);
}
inline void pack_sprite_ex(float x, float y, float, int32_t alpha, int32_t id, int32_t, int32_t, int32_t, float, float,
                           float) {
  if (rec().recordDraws) note("sprite-ex %d %g %g alpha %d", id, x, y, alpha);
}
inline void draw_rect(float x, float y, float, float w, float h, uint32_t c) {
  if (rec().recordDraws) note("rect %g %g %gx%g colour %08x", x, y, w, h, c);
}
inline void draw_triangle(float x, float y, float, float, float, float, uint32_t c, float, float) {
  if (rec().recordDraws) note("triangle %g %g colour %08x", x, y, c);
}
inline void screen_element(GuestAddress, int32_t e, int32_t d) { note("element %d %s", e, d ? "out" : "in"); }
inline GuestAddress sprite_sets() { return 0x1E7F000; }
inline void draw_number(float x, float y, float, uint32_t c, int32_t font, const char* text, int32_t align, int32_t,
                        GuestAddress) {
  if (rec().recordDraws) note("number '%s' %g %g colour %08x font %d align %d", text, x, y, c, font, align);
}
inline void draw_fill(float, uint32_t c, float x, float y, float w, float h) {
  note("fill %g %g %gx%g colour %08x", x, y, w, h, c);
}
// A calendar of 30-day months from April, day 0 a Sunday.
inline int32_t month_of(int32_t d) { return 4 + d / 30; }
inline int32_t day_of_month(int32_t d) { return 5 + d % 30; }
inline int32_t week_day(int32_t d) { return (d + 7) % 7; }
inline void cue(int32_t c) { note("cue %d", c); }
inline GuestAddress request(const char* path, int32_t) {
  note("request %s", path);
  return alloc(16);
}
inline int32_t loaded(GuestAddress) { return 1; }
inline void release(GuestAddress r) { rec().released.push_back(r); }

inline const McServices kStandIns = {
    list_create, list_destroy, nmCmdListSetUpdateCallback, nmCmdListSetDrawCallback, nmCmdListSetItemCallback,
    list_position, list_add, list_update, list_draw, nmCmdListGetMovedDown, nmCmdListGetMovedUp,
    nmCmdListWasPagedDown, nmCmdListWasPagedUp, nmCmdListIsCancelled, nmCmdListGetConfirmed, list_open,
    nmCmdListLockInput, nmCmdListUnlockInput, nmListAllocContext, nmListDestroyContext, nmListAppendNewNode,
    node_remove, nmListGetUserData, nmListGetHead, nmListGetNext, font_height, font_text, font_spaced,
    stream_create, stream_destroy, stream_update, stream_for_each, stream_start, stream_apply, pack_init,
    pack_loaded, pack_destroy, pack_sprite, pack_sprite_ex, draw_rect, draw_triangle, screen_element,
    sprite_sets, draw_number, draw_fill, month_of, day_of_month, week_day, cue, request, loaded, release,
};

// Message kinds by index: 0 no input, 1 acknowledge, 2 yes/no; one line "message <index>" each.
inline void make_tables() {
  constexpr int kCount = 30;
  const GuestAddress entries = kTables, lines = kTables + 0x1000, texts = kTables + 0x2000;
  for (int i = 0; i < kCount; ++i) {
    int16_t kind = 1;
    if (i == 1 || i == 4 || i == 11) kind = 2;
    if (i == 2 || i == 7 || i == 12 || i == 15) kind = 0;
    const GuestAddress text = texts + 32 * static_cast<uint32_t>(i);
    snprintf(qz_guest_ptr<char>(text), 32, "message %d", i);
    qz_guest_write32(lines + 4 * static_cast<uint32_t>(i), text);
    McMessageEntry e{lines + 4 * static_cast<uint32_t>(i), 1, kind, static_cast<int16_t>(i == 11 ? 1 : 0)};
    memcpy(qz_g2h(entries + 12 * static_cast<uint32_t>(i)), &e, sizeof e);
  }
  qz_guest_write32(kMcMessageTableWord, entries);
  qz_guest_write32(kMcMessageCountWord, kCount);
  const GuestAddress places = kTables + 0x3000, names = kTables + 0x3100;
  const char* place_names[] = {"Nowhere", "Harbour", "School"};
  for (uint32_t i = 0; i < 3; ++i) {
    strcpy(qz_guest_ptr<char>(names + 32 * i), place_names[i]);
    McPlaceNameEntry p{i == 0 ? 0u : 3u, i, names + 32 * i};
    memcpy(qz_g2h(places + 12 * i), &p, sizeof p);
  }
  qz_guest_write32(kMcPlaceTableWord, places);
  qz_guest_write32(kMcPlaceCountWord, 3);
}

inline void start_screen(const TempDir& dir) {
  memcard_test::start_cards(dir);
  rec() = Recorder{};
  mcUseServices(&kStandIns);
  make_tables();
}

// The index of the window's current message, or -1.
inline int32_t current_message(KwlnTask* task) {
  if (!kwlnTaskExists(task)) return -1;
  auto* w = static_cast<McProcWork*>(kwlnTaskGetWorkData(task));
  const auto* win = static_cast<McWindowWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(w->window)));
  return win->current ? qz_guest_ptr<McMessageNode>(win->current)->index : -1;
}

// One frame: the pad's newly pressed buttons for this frame, then the task pass.
inline void frame(uint16_t pressed = 0) {
  memcpy(qz_g2h(kwln::kWorkPads + 14), &pressed, 2);
  kwlnTaskMain();
  if (rec().task) {
    const int32_t m = current_message(rec().task);
    if (m >= 0 && (rec().messages.empty() || rec().messages.back() != m)) rec().messages.push_back(m);
  }
}
constexpr uint16_t kCross = 0x40, kCircle = 0x20, kLeft = 0x8000, kRight = 0x2000;
// Runs frames until the current message is `index` and open for input (at most `frames`).
inline bool wait_for_message(KwlnTask* task, int32_t index, int frames = 400) {
  for (int i = 0; i < frames; ++i) {
    if (current_message(task) == index) {
      auto* w = static_cast<McProcWork*>(kwlnTaskGetWorkData(task));
      const auto* win = static_cast<McWindowWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(w->window)));
      if (qz_guest_ptr<McMessageNode>(win->current)->phase == 6) return true;
    }
    frame();
  }
  return false;
}
// Runs frames until the task is ending or gone.
inline bool wait_for_end(KwlnTask* task, int frames = 400) {
  for (int i = 0; i < frames; ++i) {
    if (!kwlnTaskExists(task) || kwlnTaskGetState(task) == 3) return true;
    frame();
  }
  return false;
}

}  // namespace mc_test
