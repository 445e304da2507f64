// The facility row menu: creation from a topic table, the open, close and select animations of
// its rows, highlights and menu panels, its frame and its drawing (the cursor row on top).
#include "Event/Fcl/fcl_row_menu.h"

#include <initializer_list>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr int16_t K = kFclKeep;
constexpr GuestAddress kUpdateFn = 0x40D330, kDrawFn = 0x40D3B0, kItemFn = 0x40D400, kExitFn = 0x40C460;
constexpr GuestAddress kRootTable = 0x6A53A0;  // kind 2: the request counter's commands
constexpr int32_t kRootIds[] = {10, 11, 12, 13, 3, 4};

// [id][0 open, 1 close]; the delay is the caller's.
constexpr FclPanelRecord rec(uint32_t id, int16_t x0, int16_t y0, int16_t a0, int16_t a1, int16_t frames) {
  return {id, 0, x0, y0, 0, 0, 0, 0, a0, a1, 0, frames};
}
constexpr FclPanelRecord kClose(uint32_t id) { return rec(id, 0, 0, K, 0, 10); }
constexpr FclPanelRecord kPresets[8][2] = {
    {rec(0, 0, K, K, 255, 10), rec(0, 0, 0, K, 0, 10)},
    {rec(1, 0, 0, 0, 0, 1), rec(1, 0, 0, 255, 0, 4)},
    {rec(2, -300, 0, 0, 255, 14), kClose(2)},
    {rec(3, -600, 0, 0, 255, 14), kClose(3)},
    {rec(4, 0, 0, 0, 255, 14), kClose(4)},
    {rec(5, -600, 0, 0, 255, 14), kClose(5)},
    {rec(6, 600, 0, 0, 255, 14), kClose(6)},
    {rec(7, 0, 0, 0, 255, 14), kClose(7)},
};

GuestAddress start_panel(GuestAddress stream, int32_t id, int32_t which, int16_t delay) {
  // Guard: ids and phases outside the table start nothing (the console read past it).
  if (!stream || id < 0 || id > 7 || which < 0 || which > 1) return 0;
  FclPanelRecord r = kPresets[id][which];
  r.delay = delay;
  const GuestAddress panel = fclPanelStreamStartPanel(stream, r.kind, 0);
  fclPanelStreamApplyRecord(panel, &r);
  return panel;
}

FclRowMenu* menu_at(GuestAddress a) { return qz_guest_ptr<FclRowMenu>(a); }
GuestAddress rec_of(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
GuestAddress next_of(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }
FclRowMenuRow* row_at(GuestAddress node) {
  return qz_guest_ptr<FclRowMenuRow>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser));
}
GuestAddress top_of(GuestAddress list) { return qz_guest_read32(rec_of(list) + kNmCmdTop); }
GuestAddress cursor_of(GuestAddress list) { return qz_guest_read32(list + kNmListCursor); }
int32_t row_number(GuestAddress node) {
  return static_cast<int32_t>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemRow));
}

// The rows from the first visible one to the end, panel 0 with the open or close record.
void play_rows(const FclRowMenu* m, int32_t phase) {
  const GuestAddress cursor = cursor_of(m->list);
  int32_t i = 0;
  for (GuestAddress n = top_of(m->list); n; n = next_of(n), ++i) {
    const int16_t offset = static_cast<int16_t>(-kFclRowMenuPitch * i);
    const GuestAddress a = phase == 0 ? start_panel(row_at(n)->panels, 0, 0, static_cast<int16_t>(i - i / 4))
                                      : start_panel(row_at(n)->panels, 0, 1, 0);
    if (!a) continue;
    FclPanel* p = qz_guest_ptr<FclPanel>(a);
    if (phase == 0) {
      p->y0 = offset;  // unfold from the first row's place
    } else {
      p->y1 = offset;  // fold into the first row's place
      if (phase == 3 && n == cursor) p->alpha1 = 255;
    }
  }
}

void play_highlights(const FclRowMenu* m, int32_t phase) {
  if (phase == 0) {
    for (GuestAddress n = qz_guest_read32(m->list + kNmListHead); n; n = next_of(n)) start_panel(row_at(n)->panels, 1, 0, 0);
  } else if (const GuestAddress c = cursor_of(m->list)) {
    start_panel(row_at(c)->panels, 1, 1, 0);
  }
}

// Draws one row's panels at its place in the window.
void draw_row(GuestAddress list, GuestAddress node, int32_t index, bool is_cursor, GuestAddress ctx_at) {
  const GuestAddress r = rec_of(list);
  auto* ctx = qz_guest_ptr<FclRowMenuDrawContext>(ctx_at);
  ctx->x = static_cast<int32_t>(qz_guest_read32(r + kNmCmdX));
  ctx->y = static_cast<int32_t>(qz_guest_read32(r + kNmCmdY)) + kFclRowMenuPitch * index;
  ctx->alpha = static_cast<int16_t>(qz_guest_read32(r + kNmCmdAlpha));
  ctx->flags = is_cursor ? 1 : 0;
  ctx->list = list;
  ctx->node = node;
  fclPanelStreamForEach(row_at(node)->panels, FUN_0040cc30, ctx_at);
}

}  // namespace

void fclRowMenuStartPanel(GuestAddress stream, int32_t id, int32_t which, int16_t delay) {
  start_panel(stream, id, which, delay);
}

GuestAddress fclRowMenuCreate(int32_t kind) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclRowMenu), kFclRowMenuRows, kFclRowMenuPitch);
  if (!list) return 0;
  const GuestAddress menu = nmCmdListUserArea(list);
  FclRowMenu* m = menu_at(menu);
  m->list = list;
  m->panels = fclPanelStreamCreate(menu);
  m->kind = kind;
  if (kind == 2) {
    FUN_0040c1e0(menu, kRootTable, kRootIds, 6);
    fclShopRefreshAttendantRows(m);
  } else {
    FUN_0040c1e0(menu, kFclRowMenuTopicTables + 8u * static_cast<uint32_t>(kind), nullptr, 0);
  }
  nmCmdListRequestOpen(list);
  nmCmdListSetUpdateCallback(list, kUpdateFn);
  nmCmdListSetDrawCallback(list, kDrawFn);
  nmCmdListSetItemCallback(list, kItemFn);
  nmCmdListSetExitCallback(list, kExitFn);
  nmCmdListSetPosition(list, 0, 0);
  const GuestAddress r = rec_of(list);
  *qz_guest_ptr<int16_t>(r + kNmCmdFadeInLength) = 10;
  *qz_guest_ptr<int16_t>(r + kNmCmdFadeOutLength) = 10;
  fclRowMenuStartPanel(m->panels, 4, 0, 0);
  fclRowMenuPlayPanel(menu, 0, 0);
  fclRowMenuPlayPanel(menu, 1, 0);
  if (kind == 2) {
    for (int32_t id : {5, 6}) fclRowMenuStartPanel(m->panels, id, 0, 0);
  } else {
    for (int32_t id : {2, 3, 7}) fclRowMenuStartPanel(m->panels, id, 0, 0);
  }
  return menu;
}

void fclRowMenuDestroy(GuestAddress menu) {
  if (!menu) return;
  // The record lies in the list's user area: read both words before either goes.
  const GuestAddress panels = menu_at(menu)->panels, list = menu_at(menu)->list;
  if (panels) fclPanelStreamDestroy(panels);
  nmCmdListDestroy(list);
}

// The close sequence of the list's own hiding, also run after a cancel.
void FUN_0040c5b0(GuestAddress menu) {
  const FclRowMenu* m = menu_at(menu);
  fclRowMenuStartPanel(m->panels, 4, 1, 0);
  fclRowMenuPlayPanel(menu, 0, 1);
  fclRowMenuPlayPanel(menu, 1, 1);
  for (int32_t id : {2, 3, 7}) fclRowMenuStartPanel(m->panels, id, 1, 0);
}

void FUN_0040c650(GuestAddress menu) {
  fclRowMenuPlayPanel(menu, 0, 3);
  fclRowMenuStartPanel(menu_at(menu)->panels, 7, 1, 0);
}

void FUN_0040c6a0(GuestAddress menu) {
  fclRowMenuPlayPanel(menu, 0, 0);
  fclRowMenuStartPanel(menu_at(menu)->panels, 7, 0, 0);
}

int32_t fclRowMenuUpdate(GuestAddress menu) {
  const int32_t result = nmCmdListUpdate(menu_at(menu)->list);
  if (result == 2) FUN_0040c5b0(menu);
  return result;
}

void fclRowMenuDraw(GuestAddress menu) {
  const GuestAddress list = menu_at(menu)->list;
  nmCmdListDraw(list);
  const GuestAddress top = top_of(list), cursor = cursor_of(list);
  if (!top) return;
  // The drawer takes its frame by guest address: a short-lived engine block per draw.
  const GuestAddress ctx = sg_malloc_guest(sizeof(FclRowMenuDrawContext), 0x40000);
  if (!ctx) return;
  int32_t index = 0;
  for (GuestAddress n = top; n && index < kFclRowMenuRows; n = next_of(n), ++index)
    if (n != cursor) draw_row(list, n, index, false, ctx);
  if (cursor) draw_row(list, cursor, row_number(cursor) - row_number(top), true, ctx);
  sg_free_guest(ctx);
}

void fclRowMenuPlayPanel(GuestAddress menu, int32_t panel, int32_t phase) {
  const FclRowMenu* m = menu_at(menu);
  if (phase != 0 && phase != 1 && phase != 3) return;
  if (panel == 0) {
    play_rows(m, phase);
  } else if (panel == 1) {
    play_highlights(m, phase);
  } else if (panel >= 2 && panel <= 7 && phase != 3) {
    fclRowMenuStartPanel(m->panels, panel, phase, 0);
  }
}
