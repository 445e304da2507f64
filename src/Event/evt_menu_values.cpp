// The editor's general value pages: the frame, integer and float value pages whose commits write
// the number where the opener's context says, the resource pick page that highlights the picked
// resource in the scene, and the event select page whose commit saves or loads an event.
#include <cstdio>
#include <cstring>

#include "Event/evt_cutin_sequence.h"
#include "Event/evt_main.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_menu_save.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

using namespace evt_pad;
using namespace evt_menu;

// Zero means the colour's address is not known. highlight_colour then reports that and uses a
// built-in colour.
GuestAddress gEvtModelHighlightColour = 0;
GuestAddress gEvtEffectHighlightColour = 0;

namespace {

constexpr const char* kSource = "mt_evtMain";
// This is pi / 180, which turns the degrees typed on the float page into radians for the key.
constexpr float kRadians = 0.017453292f;
constexpr int32_t kPickRows = 13;

// The column's kind depends on the node's kind as well as the selected column. A missing node or
// table, or an index out of range, gives -1, which the commits' switches send to default so that
// no value is written.
int32_t column_kind_of(const EvtWork* w, const EvtNode* n) {
  if (!n || !gEvtKeyColumnTable || n->kind < 0 || n->kind > kEvtKindLast) return -1;
  const auto* c = qz_guest_ptr<const EvtKeyColumns>(gEvtKeyColumnTable) + n->kind;
  return w->selectedColumn >= 0 && w->selectedColumn < 8 ? c->kinds[w->selectedColumn] : -1;
}


// The kept highlighted model or effect of the resource pick page and its saved colour.
struct Highlight {
  void* model = nullptr;
  void* effect = nullptr;
  // One saved colour serves both the model and the effect, so only one of them may be highlighted
  // at a time. Highlighting one while the other is still kept would overwrite the colour the other
  // needs back.
  uint8_t saved[4] = {};
};
Highlight& highlight() {
  static Highlight h;
  return h;
}
void restore_model() {
  Highlight& h = highlight();
  if (h.model) mdlSetColor(h.model, h.saved);
  // Clearing the pointer makes a second call do nothing, so callers can restore without checking
  // whether anything is highlighted.
  h.model = nullptr;
}
void restore_effect() {
  Highlight& h = highlight();
  if (h.effect) mdlEffectSetPackedColor(h.effect, h.saved);
  h.effect = nullptr;
}
const uint8_t* highlight_colour(GuestAddress known, const uint8_t* fallback, const char* what, const char* text) {
  if (known) return qz_guest_ptr<const uint8_t>(known);
  qzpc_unknown_place(what, text);
  return fallback;
}

SceneRes* pick_record(const EvtWork* w, int32_t entry) {
  // Entry 0 is the dashed row for no resource, so real resources start at 1. Entry 3 takes two
  // steps from the list head, and an entry past the end gives null.
  if (entry < 1) return nullptr;
  ResrcManager* m = MT_Scene_GetResManager();
  if (!m) return nullptr;
  SceneRes* r = resrcMngGetListHead(m, static_cast<uint32_t>(w->resourceListType));
  for (int32_t i = 1; r && i < entry; ++i) r = scene_res_at(r->next);
  return r;
}
int32_t pick_count(const EvtWork* w) {
  ResrcManager* m = MT_Scene_GetResManager();
  if (!m) return 0;
  int32_t n = 0;
  // The list is walked in full on each call, so resources added or removed while the page is open
  // are picked up.
  for (SceneRes* r = resrcMngGetListHead(m, static_cast<uint32_t>(w->resourceListType)); r; r = scene_res_at(r->next)) ++n;
  return n;
}

void highlight_record(EvtWork* w, SceneRes* r) {
  // Effects (type 11) and models (type 10) are recoloured and must be restored later. Other types
  // go through a call with the resource's position and keep nothing to undo.
  Highlight& h = highlight();
  if (w->resourceListType == 11) {
    void* effect = res_object(r, scene_res::kFldObject);
    // The row is redrawn on each pass, so an effect already highlighted must be left alone. Saving
    // its colour again would store the highlight colour as the original, and the real one would be
    // lost.
    if (effect == h.effect) return;
    // The previous pick gets its colour back before the new one's colour is read, because both use
    // the same saved bytes.
    restore_effect();
    if (!effect) return;
    mdlEffectGetPackedColor(effect, h.saved);
    h.effect = effect;
    static const uint8_t kDefault[4] = {255, 64, 64, 255};
    mdlEffectSetPackedColor(effect, highlight_colour(gEvtEffectHighlightColour, kDefault,
                                                     "the resource pick's effect highlight colour", "255 64 64 255"));
  } else if (w->resourceListType == 10) {
    void* model = res_object(r, scene_res::kFldObject);
    if (model == h.model) return;
    restore_model();
    if (!model) return;
    if (const uint8_t* c = mdlGetColor(model)) std::memcpy(h.saved, c, 4);
    h.model = model;
    static const uint8_t kDefault[4] = {255, 64, 64, 255};
    mdlSetColor(model, highlight_colour(gEvtModelHighlightColour, kDefault,
                                        "the resource pick's model highlight colour", "255 64 64 255"));
  } else {
    FUN_00396270(50.0f, w, r->pos);
  }
}

}  // namespace

// ---- Page 7: integer value ----

int32_t evtMenuIntValueDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "VALUE CHANGE."); }
void evtMenuIntValueDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row == 0) cell_text(w, x * 12, y * 12, 4, "     %d", w->intValue);
  help_row(w, x, y, row, 2, {" L,R = VALUE-+", " U,D = VALUE-+10", " RR  = ENTER", " RD  = CANCEL"});
}
int32_t evtMenuIntValuePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 264, 108, 9, evtMenuIntValueDrawTitle, evtMenuIntValueDrawRow);
  if (!on_top(w, 7)) return 0;
  // Confirm and back are handled before the step, so the pass that leaves the page does not also
  // change the value.
  if (const int32_t r = confirm_or_back()) return r;
  const uint16_t rep = pad().repeat;
  // Up lowers the number and down raises it. If several directions repeat at once, the first in
  // this chain wins.
  const int32_t step = (rep & kUp) ? -10 : (rep & kDown) ? 10 : (rep & kLeft) ? -1 : (rep & kRight) ? 1 : 0;
  // With a minimum of 0, pressing up at 5 gives -5 and is brought back to 0. The limits come from
  // intMin and intMax, which must be set before the page opens.
  w->intValue = clamp(w->intValue + step, w->intMin, w->intMax);
  return 0;
}

// ---- Page 8: float value ----

int32_t evtMenuFloatValueDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "VALUE CHANGE."); }
void evtMenuFloatValueDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row == 0) cell_text(w, x * 12, y * 12, 4, "     %.1f", static_cast<double>(w->floatValue));
  help_row(w, x, y, row, 2, {" L,R = VALUE-+0.1", " U,D = VALUE-+1.0", " RR  = ENTER", " RD  = CANCEL"});
}
int32_t evtMenuFloatValuePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 264, 108, 9, evtMenuFloatValueDrawTitle, evtMenuFloatValueDrawRow);
  if (!on_top(w, 8)) return 0;
  if (const int32_t r = confirm_or_back()) return r;
  const uint16_t rep = pad().repeat;
  // The directions match the integer page, at a tenth of the size: up and down move by 1.0, left
  // and right by 0.1.
  const float step = (rep & kUp) ? -1.0f : (rep & kDown) ? 1.0f : (rep & kLeft) ? -0.1f : (rep & kRight) ? 0.1f : 0.0f;
  // The sum goes through qzpc_ee_add rather than the plain + operator, so a replacement must keep
  // that function's float behaviour.
  float v = qzpc_ee_add(w->floatValue, step);
  if (v < w->floatMin) v = w->floatMin;
  if (v > w->floatMax) v = w->floatMax;
  w->floatValue = v;
  return 0;
}

int32_t evtMenuValueCommit(int32_t, int32_t parent, EvtWork* w) {
  const int32_t v = w->intValue;
  // The destination is found in order: project rows in phase 0, then the offset page (parent 15),
  // then the selected key by column kind. Phase 0 rows not listed below fall through to the key
  // path.
  if (w->editorPhase == 0) {
    switch (w->projectRow) {
      case 11:
        evtCutinSetSequenceIndex(w, v);
        FUN_00393f30(w, qz_fn_h2g(reinterpret_cast<const void*>(evtEventViewerUpdatePlay)));
        // Two pops close both this page and the one under it.
        evtMenuPopPage(w);
        evtMenuPopPage(w);
        return 0;
      case 6:
        FUN_0038b6e0(w, v, w->currentFrame);
        FUN_0038b960(w, w->currentFrame, v);
        FUN_0038bc70(w, w->currentFrame, v);
        evtMenuPopPage(w);
        return 0;
      case 5:
        // The number entered is the last frame, and the total is one more because frames count
        // from 0: entering 299 gives 300 frames.
        w->totalFrames = v + 1;
        evtMenuPopPage(w);
        return 0;
      default: break;
    }
  } else if (parent == 15) {
    // Only part 3 takes its number from here. For the other parts nothing is stored, but the page
    // still closes.
    if (evtMenuGetSelectedOffsetPart(w) == 3)
      if (EvtNode* n = evt_node_at(w->editNode)) n->object.mode = static_cast<uint8_t>(v);
    evtMenuPopPage(w);
    return 0;
  }
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!n || !k) return 0;
  const int32_t kind = n->kind;
  switch (column_kind_of(w, n)) {
    case 1: k->aux = static_cast<int16_t>(v); break;
    case 2: if (kind == 7) set16(k, 8, v); break;
    case 3:
      if (kind == 8) set16(k, 8, v);
      else if (kind == 12 || kind == 31) set16(k, 10, v);
      break;
    case 4: case 7: set16(k, 10, v); break;
    // This column takes the float value, not v. It is entered in degrees and stored in radians, so
    // 90.0 becomes about 1.5708.
    case 6: set_f32(k, 8, w->floatValue * kRadians); break;
    // The same column kind lands at a different offset and width depending on the node's kind, so
    // a new node kind needs its own line here. Kinds not listed close the page without writing.
    case 8:
      if (kind == 2) set16(k, 14, v);
      else if (kind_in(kind, {3, 26})) set8(k, 13, v);
      else if (kind_in(kind, {4, 5, 29, 30, 38})) set16(k, 8, v);
      else if (kind_in(kind, {6, 19})) set16(k, 10, v);
      else if (kind == 12) set32(k, 12, v);
      else if (kind == 18) set8(k, 12, v);
      break;
    case 25: if (u8(k, 8) == 2) set8(k, 9, v); break;
    case 28: if (kind == 39) set16(k, 12, v); break;
    default: break;
  }
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 6: frame value ----

int32_t evtMenuFrameValueDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "FRAME CHANGE."); }
void evtMenuFrameValueDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row == 0) cell_text(w, x * 12, y * 12, 0, "     %d", w->intValue);
  help_row(w, x, y, row, 2, {" L,R = FRMAE-+", " U,D = FRAME-+10", "L1,R1= FRAME-+100", " RR  = ENTER", " RD  = CANCEL",
                             " RL  = NOW FRAME", " ST  = CAMERA FOCUS"});
}
int32_t evtMenuFrameValuePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 264, 132, 11, evtMenuFrameValueDrawTitle, evtMenuFrameValueDrawRow);
  if (!on_top(w, 6)) return 0;
  if (const int32_t r = confirm_or_back()) return r;
  const HPadRecord& p = pad();
  if (p.pressed & kSquare) {
    // Square replaces any step in this pass, and the result still goes through the clamp below, so
    // a current frame outside the limits is not taken as it is.
    w->intValue = w->currentFrame;
  } else {
    const uint16_t rep = p.repeat;
    const int32_t step = (rep & kL1)     ? -100
                         : (rep & kR1)   ? 100
                         : (rep & kUp)   ? -10
                         : (rep & kDown) ? 10
                         : (rep & kLeft) ? -1
                         : (rep & kRight) ? 1
                                          : 0;
    w->intValue += step;
  }
  w->intValue = clamp(w->intValue, w->intMin, w->intMax);
  // Holding Start makes the editor's current frame follow the value. The comparison keeps
  // FUN_00362240 from being called again on each pass while the frame is unchanged.
  if ((p.held & kStart) && w->intValue != w->currentFrame) {
    w->currentFrame = w->intValue;
    FUN_00362240(w);
  }
  return 0;
}

int32_t evtMenuFrameValueCommit(int32_t, int32_t, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!n || !k) return 0;
  const int32_t v = w->intValue;
  switch (column_kind_of(w, n)) {
    case 0:
      // The page shows absolute frames, but a key stores its frame relative to the node's offset:
      // 120 with an offset of 100 is stored as 20.
      k->frame = static_cast<uint16_t>(v - n->object.frameOffset);
      // The children are sorted again because the new frame may move this key past its neighbours.
      evtNodeSortChildren(n);
      break;
    case 9:
      if (kind_in(n->kind, {3, 20, 21, 26})) set16(k, 10, v);
      else if (kind_in(n->kind, {18, 33})) set16(k, 8, v);
      break;
    case 15: k->aux = static_cast<int16_t>(v); break;
    default: break;
  }
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 10: resource pick ----

void evtMenuResourcePickDrawRow(int32_t x, int32_t y, int32_t entry, EvtWork* w) {
  // Entries are numbered over the whole list, so the row under the cursor is the scroll position
  // plus the cursor's place in the window.
  const int32_t colour = entry == w->listTop + w->listCursor ? 4 : 0;
  if (entry == 0) {
    cell_text(w, x * 12, y * 12, colour, "-------");
    return;
  }
  if (SceneRes* r = pick_record(w, entry)) {
    // Only the low ten bits of the ID are shown: 0xC05 appears as 5. The commit stores from the
    // full resID, not this shortened number.
    cell_text(w, x * 12, y * 12, colour, "RESID  %d", r->resID & 0x3FF);
    // Drawing the selected row also highlights its resource in the scene, so the highlight follows
    // the cursor without separate code.
    if (entry == w->listTop + w->listCursor) highlight_record(w, r);
  }
}

int32_t evtMenuResourcePickPage(int32_t x, int32_t y, EvtWork* w) {
  FUN_00385990(w, x * 12, y * 12, 144, 156, evt_menu_panel_depth(w));
  // The dashed row has no resource to highlight, so drawing it would leave the previous pick
  // coloured. The colour is put back here instead.
  if (w->listTop + w->listCursor == 0) {
    if (w->resourceListType == 11) restore_effect();
    if (w->resourceListType == 10) restore_model();
  }
  for (int32_t i = 0; i < kPickRows; ++i) evtMenuResourcePickDrawRow(x, y + i, w->listTop + i, w);
  if (!on_top(w, 10)) return 0;
  FUN_003625e0(w);
  // One is added for the dashed row. Five resources make 6 entries and a window of 6 rows, while
  // 40 make 41 entries in a window of 13.
  const int32_t entries = pick_count(w) + 1;
  evtMenuMoveListCursor(&w->listTop, &w->listCursor, entries, entries < kPickRows ? entries : kPickRows, kDown, kUp);
  const int32_t r = confirm_or_back();
  if (r != 0) {
    // The colour is put back on both confirm and back; otherwise the picked model or effect would
    // stay tinted in the scene after the page closes.
    if (w->resourceListType == 10) restore_model();
    if (w->resourceListType == 11) restore_effect();
  }
  return r;
}

int32_t evtMenuResourcePickCommit(int32_t, int32_t, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!n || !k || !MT_Scene_GetResManager()) return 0;
  const SceneRes* r = pick_record(w, w->listTop + w->listCursor);
  // The dashed row, or an entry no longer in the list, gives ID 0.
  const int32_t id = r ? r->resID : 0;
  switch (column_kind_of(w, n)) {
    case 10:
      if (kind_in(n->kind, {3, 26})) set16(k, 14, 0xFFFF);
      else if (n->kind == 18) set16(k, 10, 0xFFFF);
      break;
    case 28:
      if (n->kind != kEvtKindCustom) break;
      // For a custom node, the key's type byte decides where the ID goes. Each write also updates
      // the matching page value, so the open page's copy agrees with the key.
      switch (u8(k, 8)) {
        case 0: case 3: case 4: case 5: set16(k, 12, id), w->pageValues[0] = id; break;
        case 2: set16(k, 20, id), w->pageValues[6] = id; break;
        case 7:
          func_005225a8("ageru pre basiclist\n");
          // Type 7 takes the ID only when the cursor row is 4; from other rows the page closes
          // without storing it.
          if (w->pageRow == 4) set16(k, 20, id), w->pageValues[4] = id;
          break;
        case 9: set16(k, 14, id), w->pageValues[1] = id; break;
        default: break;
      }
      break;
    case 29:
      if (kind_in(n->kind, {47, 49})) set16(k, 10, id);
      break;
    default: break;
  }
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 9: event select ----

int32_t evtMenuEventSelectDrawTitle(int32_t x, int32_t y, EvtWork* w) {
  cell_text(w, x * 12, y * 12, 0, "[E%3d_%03d.PM1+2+3]", gEvtMajorNo, gEvtMinorNo);
  return 2;
}
void evtMenuEventSelectDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t px = x * 12;
  if (row == 0 || row == 1) {
    cell_text(w, px, y * 12, 14, row == 0 ? " EVENT" : "   CUT");
    cell_text(w, px + 96, y * 12, w->keyboardRow == row ? 4 : 0, row == 0 ? "%3d" : "%03d",
              row == 0 ? gEvtMajorNo : gEvtMinorNo);
  }
  help_row(w, x, y, row, 3, {" L,R = NO-+", " U,D = SELECT", " RR  = ENTER", " RD  = CANCEL", " RL  = SET 600"});
}

int32_t evtMenuEventSelectPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 216, 132, 11, evtMenuEventSelectDrawTitle, evtMenuEventSelectDrawRow);
  if (!on_top(w, 9)) return 0;
  const HPadRecord& p = pad();
  // There are only two rows, so up and down both just switch to the other one.
  if (p.pressed & kUp) w->keyboardRow ^= 1;
  if (p.pressed & kDown) w->keyboardRow ^= 1;
  const bool cut = w->keyboardRow == 1;
  int32_t v = cut ? gEvtMinorNo : gEvtMajorNo;
  const uint16_t rep = p.repeat;
  // The event number may be 0, but the cut number starts at 1. The same lower limit is used in the
  // clamp below.
  if ((rep & kLeft) && v > (cut ? 1 : 0)) --v;
  if ((rep & kRight) && v <= 998) ++v;
  if (rep & kL1) {
    if (!cut) v -= 10;
    else if (v > 1) v = v < 12 ? 1 : v - 10;
  }
  if (rep & kL2) v -= 100;
  // These steps add up within one pass, so R1 and R2 together give +110. The clamp comes after
  // them all.
  if (rep & kR1) v += 10;
  if (rep & kR2) v += 100;
  // The result goes straight into the global event or cut number, so backing out of the page keeps
  // the change.
  v = clamp(v, cut ? 1 : 0, 999);
  (cut ? gEvtMinorNo : gEvtMajorNo) = static_cast<int16_t>(v);
  return confirm_or_back();
}

int32_t evtMenuEventSelectCommit(int32_t, int32_t, EvtWork* w) {
  // The project row that opened the page chooses the action: 0 saves, 1 and 2 load, with 2 passing
  // a different flag. Other rows raise the assertion and change nothing.
  const int32_t item = w->projectRow;
  if (item < 0 || item > 2) {
    Q_Assert(kSource, 7931);
    return 0;
  }
  const int32_t major = gEvtMajorNo, minor = gEvtMinorNo;
  evtSetMajorNo(w, major);
  evtSetMinorNo(w, minor);
  // The event number is padded with spaces and the cut number with zeros: event 5, cut 12 gives "E
  // 5_012".
  std::snprintf(w->eventName, sizeof w->eventName, "E%3d_%03d", major, minor);
  if (item == 0) {
    FUN_0038e860(1, w);
  } else {
    evtRequestLoad(w, major, minor, 0, item == 2 ? 1 : 0,
                   qz_fn_h2g(reinterpret_cast<const void*>(evtEventViewerUpdatePlay)));
  }
  // This path returns -1 without popping a page itself, unlike the other commits here, which pop
  // and return 0.
  return -1;
}
