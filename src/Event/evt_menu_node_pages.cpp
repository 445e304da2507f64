// Node-level pages of the editor: the node offset page (the node's frame offset, mode byte and
// target resource id, as its kind's offset parts say), shown below the key list, and the light
// target page that picks what a light node lights.
#include <cstring>

#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

using namespace evt_pad;
using namespace evt_menu;

// Guest table of 4-byte string addresses indexed by part kind; while it is 0, part_label uses its
// built-in names.
GuestAddress gEvtOffsetPartLabels = 0;
// Guest table of one byte per part kind, the part's width in 12-pixel cells; while it is 0, each
// part is 10 cells wide.
GuestAddress gEvtOffsetPartWidths = 0;

namespace {

// Fifteen rows of 12 pixels fill the 180-pixel panel of the light target page.
constexpr int32_t kTargetRows = 15;

// The label of part kind `kind` (also the light mode names at 10 to 12).
const char* part_label(int32_t kind) {
  // A negative kind must not index the table; it falls through to the switch and gives an empty
  // label. A zero table entry also gives an empty label.
  if (gEvtOffsetPartLabels && kind >= 0) {
    const GuestAddress t = qz_guest_read32(gEvtOffsetPartLabels + 4u * static_cast<uint32_t>(kind));
    return t ? static_cast<const char*>(qz_g2h(t)) : "";
  }
  qzpc_unknown_place("the node offset page's part labels (gEvtOffsetPartLabels)",
                     "FRAME OFS, LIGHT, PATH, NUMBER; light modes OFF, ALL, MODEL");
  switch (kind) {
    case 0: return "FRAME OFS";
    case 1: return "LIGHT";
    case 2: return "PATH";
    case 3: return "NUMBER";
    case 10: return "OFF";
    case 11: return "ALL";
    case 12: return "MODEL";
    default: return "";
  }
}
int32_t part_width(int32_t kind) {
  if (gEvtOffsetPartWidths && kind >= 0) return *qz_guest_ptr<uint8_t>(gEvtOffsetPartWidths + static_cast<uint32_t>(kind));
  qzpc_unknown_place("the node offset page's part widths (gEvtOffsetPartWidths)", "10 cells");
  return 10;
}

void part_value(const EvtWork* w, int32_t px, int32_t py, int32_t colour, int32_t kind, const EvtNode* n) {
  switch (kind) {
    case 0: cell_text(w, px, py, colour, "  %d", n->object.frameOffset); break;
    case 1:
      // Modes 0 to 2 are named by labels 10 to 12, so mode 1 reads label 11. Higher modes name one
      // resource, so its id is shown instead.
      if (n->object.mode > 2) cell_text(w, px, py, colour, "0x%x", n->object.targetResId);
      else cell_text(w, px, py, colour, "%s", part_label(10 + n->object.mode));
      break;
    case 2: cell_text(w, px, py, colour, n->object.mode != 0 ? "ZETTAI" : "SOUTAI"); break;
    // The mode byte is read as signed here, so a stored 255 shows as -1, the lowest value the
    // number page offers for this part.
    case 3: cell_text(w, px, py, colour, "  %d", static_cast<int8_t>(n->object.mode)); break;
    default: break;
  }
}

// Back to the child list: the column after the offsets' part, the cursor at the creation row (up)
// or at the first key (down).
void back_to_child_list(EvtWork* w, const EvtNode* n, bool up) {
  w->selectedColumn = w->offsetPart != 0 ? 1 : 0;
  if (!up) {
    w->childTop = w->childCursor = 0;
  } else if (n->keyCount >= 20) {
    // The creation row comes after the last key, at index keyCount. With 25 keys the top is 6 and
    // the cursor 19, and 6 + 19 = 25.
    w->childTop = n->keyCount - 19;
    w->childCursor = 19;
  } else {
    w->childTop = 0;
    w->childCursor = n->keyCount;
  }
}

SceneRes* target_record(int32_t entry, int32_t* c3) {
  *c3 = MT_Scene_GetTotalResInList(kResModelNpc);
  // Entries 0 to 2 are the fixed choices, so list records start at entry 3. With 4 NPC records,
  // entry 6 is the last of them and entry 7 the first character record.
  int32_t i = entry - 3;
  if (i < 0) return nullptr;
  SceneRes* r = MT_Scene_GetResListHead(kResModelNpc);
  for (; r && i > 0; --i) r = scene_res_at(r->next);
  if (r) return r;
  i = entry - 3 - *c3;
  // Still negative when the NPC count covered this entry but the walk ran out of records; there is
  // then no target to return.
  if (i < 0) return nullptr;
  r = MT_Scene_GetResListHead(kResModelChar);
  for (; r && i > 0; --i) r = scene_res_at(r->next);
  return r;
}

}  // namespace

// ---- Page 15: node offsets ----

void evtMenuNodeOffsetDrawRow(int32_t x, int32_t y, int32_t, EvtWork* w) {
  const EvtNode* n = evt_node_at(w->editNode);
  const EvtOffsetParts* parts = n ? evt_menu_offset_parts(n->kind) : nullptr;
  // A node whose kind has no offset parts gets no row, and the page below leaves without drawing
  // its panel.
  if (!parts) return;
  int32_t s = 0;
  // Bounded by the array size as well as the count, so a large count cannot read past the kinds.
  for (int32_t i = 0; i < parts->count && i < static_cast<int32_t>(sizeof parts->kinds); ++i) {
    const int32_t kind = parts->kinds[i];
    cell_text(w, 12 * (x + s), 12 * y, 14, "%s", part_label(kind));
    part_value(w, 12 * (x + s), 12 * (y + 1), i == w->offsetPart && on_top(w, 15) ? 4 : 0, kind, n);
    // Widths add up from left to right: after a first part 10 cells wide, the second starts at x +
    // 10. Labels sit on line y and values on the line below.
    s += part_width(kind);
  }
}

int32_t evtMenuNodeOffsetPage(int32_t x, int32_t y, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  const EvtOffsetParts* parts = n ? evt_menu_offset_parts(n->kind) : nullptr;
  if (!parts) return 0;
  FUN_00385990(w, 12 * x, 12 * y, 336, 36, evt_menu_panel_depth(w));
  evtMenuNodeOffsetDrawRow(x, y, 0, w);
  if (!on_top(w, 15)) return 0;
  const int32_t count = parts->count < 10 ? parts->count : 10;
  // The part cursor is kept in the work, so it can point past the end when this node has fewer
  // parts than the one edited before.
  if (w->offsetPart >= count) w->offsetPart = count - 1;
  const uint16_t t = pad().pressed;
  if (t & kRight) {
    w->offsetPart = w->offsetPart + 1 < count ? w->offsetPart + 1 : 0;
  } else if (t & kLeft) {
    w->offsetPart = w->offsetPart > 0 ? w->offsetPart - 1 : count - 1;
  } else if (t & kCross) {
    switch (parts->kinds[w->offsetPart]) {
      case 0:
        // The number page edits a copy within 0 to totalFrames - 1; the node is not written here.
        w->intValue = n->object.frameOffset, w->intMin = 0, w->intMax = w->totalFrames - 1;
        evtMenuPushPage(7, 15, 10, w);
        break;
      case 1:
        // The target list opens at its first entry, whatever target the node has now.
        w->listTop = w->listCursor = 0;
        evtMenuPushPage(17, 15, 10, w);
        break;
      case 2:
        // The choice page commits this one itself: for a prompt opened over page 15 on part kind 2
        // it writes the selection into the node's mode.
        w->choiceSelection = n->object.mode;
        w->choiceCount = 2;
        w->choiceTitle = qz_h2g("PATH APPLY MODE");
        w->choiceLabels = qz_h2g(sPathApplyModes);
        evtMenuPushPage(2, 18, 10, w);
        break;
      case 3:
        // Sign-extended so that a mode of 255 opens as -1, inside the range of -1 to 4.
        w->intValue = static_cast<int8_t>(n->object.mode), w->intMin = -1, w->intMax = 4;
        evtMenuPushPage(7, 15, 10, w);
        break;
      default: break;
    }
    return 1;
  } else if (t & (kUp | kDown)) {
    // Up and down leave the offset row, so the child list's cursor is placed before -1 is
    // returned.
    back_to_child_list(w, n, (t & kUp) != 0);
    return -1;
  } else if (t & kCircle) {
    return -1;
  }
  return 0;
}

// ---- Page 17: light target ----

void evtMenuSlightTargetDrawRow(int32_t x, int32_t y, int32_t entry, EvtWork* w) {
  const int32_t colour = entry == w->listTop + w->listCursor ? 4 : 0;
  static const char* const kFixed[3] = {"DISABLE", "ALL", "UNIT ALL"};
  if (entry >= 0 && entry < 3) {
    cell_text(w, x * 12, y * 12, colour, "%s", kFixed[entry]);
    return;
  }
  int32_t c3 = 0;
  // An entry past both lists has no record and leaves its line blank.
  if (const SceneRes* r = target_record(entry, &c3)) cell_text(w, x * 12, y * 12, colour, "resId 0x%x", r->resID);
}

int32_t evtMenuSlightTargetPage(int32_t x, int32_t y, EvtWork* w) {
  const int32_t c3 = MT_Scene_GetTotalResInList(kResModelNpc), c1 = MT_Scene_GetTotalResInList(kResModelChar);
  FUN_00385990(w, x * 12, y * 12, 240, 180, evt_menu_panel_depth(w));
  for (int32_t i = 0; i < kTargetRows; ++i) evtMenuSlightTargetDrawRow(x, y + i, w->listTop + i, w);
  if (!on_top(w, 17)) return 0;
  // The three fixed choices are counted with both lists: 4 NPC and 2 character records make 9
  // entries.
  const int32_t n = c3 + c1 + 3;
  // The window is the shorter of the list and the panel, so a list of 9 keeps the cursor within 9
  // rows and does not run into blank ones.
  evtMenuMoveListCursor(&w->listTop, &w->listCursor, n, n < kTargetRows ? n : kTargetRows, kDown, kUp);
  return confirm_or_back();
}

int32_t evtMenuSlightTargetCommit(int32_t, int32_t, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  if (!n) return 0;  // Mend: no node, nothing to write into
  const int32_t e = w->listTop + w->listCursor;
  if (e >= 0 && e <= 2) {
    // The fixed entries are stored as the mode itself. The target id is left as it was, since it
    // is read for mode 3.
    n->object.mode = static_cast<uint8_t>(e);
  } else {
    // Mode 3 means that one resource is lit, so the id must be set with it. If the record has gone
    // the id becomes 0, which the node list takes as nothing to preview.
    n->object.mode = 3;
    int32_t c3 = 0;
    const SceneRes* r = target_record(e, &c3);
    n->object.targetResId = r ? r->resID : 0;
  }
  evtMenuPopPage(w);
  return 0;
}
