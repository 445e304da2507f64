// The plain node value pages: icon, koma cut-in, head (kubi), model attach, field object
// animation, debug, footstep and sound-processor sound effect. Each shows its rows, changes the
// row under the cursor with the pads while it is on top, and its commit writes the page values
// into the selected key.
#include <algorithm>
#include <cstring>

#include "Event/evt_cutin_sequence.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Graphics/Model/mdl_control.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/bindings.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {



// The first match of right +1, R1 +10, R2 +100, left -1, L1 -10, L2 -100.
int32_t big_step() {
  // Only one step comes back per call, so Right held with L2 gives 1, not -99. Page 35 uses this
  // for its ID row, where 0 to 65535 would be too far to cross in single steps.
  const uint16_t rep = pad().repeat;
  return (rep & kRight) ? 1 : (rep & kR1) ? 10 : (rep & kR2) ? 100 : (rep & kLeft) ? -1 : (rep & kL1) ? -10 : (rep & kL2) ? -100 : 0;
}

// The commit's common end: with the key, write and pop; without it, stay.
template <class Write>
int32_t write_key(EvtWork* w, Write write) {
  // Both the node and the key must resolve before anything is written. If either is missing, the
  // page stays open with its values intact.
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!evt_node_at(w->editNode) || !k) return 0;
  write(k, w->pageValues);
  evtMenuPopPage(w);
  return 0;
}

// The preset lives outside pageValues, so no commit writes it into a key. It is handed out by
// reference because page 46 both steps it and resets it, and there is one for the whole program,
// not one per EvtWork.
uint8_t& footstep_preset() {
  static uint8_t preset = 0;
  return preset;
}

}  // namespace

// ---- Page 29: icon ----

int32_t evtMenuIconDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "ICON MENU"); }
// With REF, NO is an index into the cut-in sequence, so the row also looks up the icon it leads to
// and shows it in brackets. With DIRECT, NO is the icon itself.
void evtMenuIconDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  if (row == 0) row_text(w, x, y, row, 0, "TYPE", "      %s   ", pick({"DIRECT", "REF"}, v[0]));
  if (row == 1) {
    row_text(w, x, y, row, 0, "NO", "      %d   ", v[1]);
    int32_t icon = 0;
    // The looked-up icon is printed only when the lookup returns 1; otherwise the row shows the
    // bare index.
    if (v[0] == 1 && evtCutinGetSequenceByte(w, v[1], &icon) == 1)
      cell_text(w, 12 * x, 12 * y, row == w->pageRow ? 4 : 0, "          (%d)   ", icon);
  }
}
// Drawing comes before the on_top test, so the page stays visible under a page opened above it,
// while the pads act only on the top page.
int32_t evtMenuIconPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 240, 60, 5, evtMenuIconDrawTitle, evtMenuIconDrawRow);
  if (!on_top(w, 29)) return 0;
  move_row(w, 1);
  int32_t* v = w->pageValues;
  if (const int32_t s = side_step()) {
    // Both assignments belong to this if. NO goes back to 0 because the two types have different
    // ranges: 20 is valid for DIRECT (0 to 24) but not for REF (0 to 9).
    if (w->pageRow == 0) v[0] = v[0] ? 0 : 1, v[1] = 0;
    else v[1] = wrap(v[1] + s, 0, v[0] == 0 ? 24 : 9);
  }
  return confirm_or_back();
}
int32_t evtMenuIconCommit(int32_t, int32_t, EvtWork* w) {
  // The order in the key is the reverse of the page: the type goes to offset 13 and the number to
  // 12.
  return write_key(w, [](EvtChild* k, const int32_t* v) { set8(k, 13, v[0]), set8(k, 12, v[1]); });
}

// ---- Page 30: koma cut-in ----

int32_t evtMenuKomaDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "KOMA MENU"); }
void evtMenuKomaDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  // REF decides which rows are live: rows 3 to 6 show x under REF, and row 7 shows x under DIRECT.
  const bool ref = v[2] == 1;
  switch (row) {
    case 0: row_text(w, x, y, row, 120, "X    ", "%d   ", v[0]); break;
    case 1: row_text(w, x, y, row, 120, "Y    ", "%d   ", v[1]); break;
    case 2: row_text(w, x, y, row, 120, "TYPE", "%s   ", pick({"DIRECT", "REF"}, v[2])); break;
    case 3: case 4: case 6: {
      // The table is indexed by row number. The blank entries are rows drawn by other cases, with
      // row 5 kept apart because it prints in hex.
      static const char* const kLabels[7] = {"", "", "", "CHARA", "FACE", "", "SYURUI"};
      if (ref) row_text(w, x, y, row, 120, kLabels[row], "x   ");
      else row_text(w, x, y, row, 120, kLabels[row], "%d   ", v[row]);
      break;
    }
    case 5:
      if (ref) row_text(w, x, y, row, 120, "FUKU", "x   ");
      else row_text(w, x, y, row, 120, "FUKU", "0x%x   ", v[5]);
      break;
    case 7: {
      int32_t k0, k1, k2, k3;
      // A live REFNO is resolved to the four values it stands for, so they can be read without
      // leaving the page. An entry whose lookup does not return 1 is marked as one not to use.
      if (!ref) row_text(w, x, y, row, 120, "REFNO", "x   ");
      else if (evtCutinGetSequenceQuad(w, v[7], &k0, &k1, &k2, &k3) == 1)
        row_text(w, x, y, row, 120, "REFNO", "%d (%d,%d,0x%x,%d)  ", v[7], k0, k1, k2, k3);
      else
        row_text(w, x, y, row, 120, "REFNO", "%d (DONTUSE TABLE)", v[7]);
      break;
    }
    default: break;
  }
}
int32_t evtMenuKomaPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 300, 132, 11, evtMenuKomaDrawTitle, evtMenuKomaDrawRow);
  if (!on_top(w, 30)) return 0;
  move_row(w, 7);
  int32_t* v = w->pageValues;
  const int32_t row = w->pageRow;
  if (row == 0 || row == 1) {
    // The position may be negative, which is why it is clamped around zero rather than from zero
    // like the other rows.
    v[row] = clamp(v[row] + mid_step(), -512, 512);
  } else if (row == 2) {
    if (side_step()) {
      v[2] = v[2] == 1 ? 0 : 1;
      if (v[2] == 0) v[7] = 0;
    }
    // This runs on each pass while the cursor rests on TYPE, not just after a change, so the
    // values of the unused type are zeroed even if they came in with the key. A commit from this
    // row therefore never leaves both sets filled.
    if (v[2] == 1) v[3] = v[4] = v[5] = v[6] = 0;
    else v[7] = 0;
  } else if (row >= 3 && row <= 6) {
    // Rows 3 to 6 can change only under DIRECT. FUKU and SYURUI stop at 15, CHARA and FACE at 255.
    if (v[2] == 0) v[row] = clamp(v[row] + side_step(), 0, row == 5 || row == 6 ? 15 : 255);
  } else if (row == 7) {
    v[7] = clamp(v[7] + side_step(), 0, 9);
  }
  return confirm_or_back();
}
int32_t evtMenuKomaCommit(int32_t, int32_t, EvtWork* w) {
  return write_key(w, [](EvtChild* k, const int32_t* v) {
    // The slots do not follow the key's layout: X and Y go to 20 and 22, while slots 3 to 6 fill
    // 12 to 18. Any change to the row order must be matched here and in the draw and page code.
    set16(k, 20, v[0]), set16(k, 22, v[1]), set8(k, 24, v[2]), set16(k, 12, v[3]), set16(k, 14, v[4]);
    set16(k, 16, v[5]), set16(k, 18, v[6]), set8(k, 26, v[7]);
  });
}

// ---- Page 31: head (kubi) ----

int32_t evtMenuKubiDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "KUBI MENU"); }
void evtMenuKubiDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  const bool reset = v[0] == 1;
  if (row == 0) row_text(w, x, y, row, 108, "SYORI", "%s", pick({"KUBI MOVE", "KUBI RESET"}, v[0]));
  if (row == 1) {
    if (reset) row_text(w, x, y, row, 108, "SPEED", "  x   ");
    else row_text(w, x, y, row, 108, "SPEED", "%s", pick({"NORMAL", "FAST"}, v[1]));
  }
  // This row holds no value. It is a way into the rotation editor, which the commit opens when the
  // cursor is here and SYORI is KUBI MOVE.
  if (row == 2) row_text(w, x, y, row, 108, "", reset ? "  x  " : "EDIT ROT");
}
int32_t evtMenuKubiPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 240, 60, 5, evtMenuKubiDrawTitle, evtMenuKubiDrawRow);
  if (!on_top(w, 31)) return 0;
  move_row(w, 2);
  int32_t* v = w->pageValues;
  if (side_step()) {
    // Changing SYORI also puts SPEED back to NORMAL, so a reset key does not carry a leftover
    // speed.
    if (w->pageRow == 0) v[0] = v[0] ? 0 : 1, v[1] = 0;
    else if (w->pageRow == 1) v[1] = v[1] ? 0 : 1;
  }
  return confirm_or_back();
}
int32_t evtMenuKubiCommit(int32_t, int32_t, EvtWork* w) {
  // This commit does not use write_key because one of its paths opens another page instead of
  // closing this one.
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!n || !k) return 0;
  const int32_t* v = w->pageValues;
  set8(k, 12, v[0]), set8(k, 13, v[1]);
  // A reset drops the stored rotation: 12 bytes, the size of three floats.
  if (v[0] == 1) std::memset(k->body + 16, 0, 12);
  // The type and speed are already in the key at this point, so opening the rotation editor does
  // not lose them. Under KUBI RESET the row does nothing special and the page closes as usual.
  if (w->pageRow == 2 && v[0] == 0) {
    if (SceneRes* r = MT_Scene_GetRes(n->resId)) {
      // The editor starts from the two angles held in the key, with the third fixed at 0, and is
      // placed at the position of the node's resource. Without that resource nothing opens and
      // this page stays up.
      float angles[3] = {f32(k, 16), f32(k, 20), 0.0f};
      w->openWindow = FUN_00386230(w, r->pos, angles);
      evtMenuPushPage(26, 0, 0, w);
    }
    // There is no pop here, so page 26 lies on top of this page.
    return 0;
  }
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 35: model attach ----

int32_t evtMenuAttachModelDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "ATTACH MODEL MENU"); }
void evtMenuAttachModelDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  // DETACH uses only the bank number, so the model index and position ID are shown as x and cannot
  // be changed.
  const bool detach = v[0] == 1;
  switch (row) {
    case 0: row_text(w, x, y, row, 192, "TYPE ", "%s", pick({"ATTACH", "DETACH"}, v[0])); break;
    case 1: row_text(w, x, y, row, 192, "BANKNO ", "%d", v[1]); break;
    case 2: detach ? row_text(w, x, y, row, 192, "MODEL INDEX ", "x") : row_text(w, x, y, row, 192, "MODEL INDEX ", "%d", v[2]); break;
    case 3: detach ? row_text(w, x, y, row, 192, "3DMAXPOS ID ", "x") : row_text(w, x, y, row, 192, "3DMAXPOS ID ", "%d", v[3]); break;
    default: break;
  }
}
int32_t evtMenuAttachModelPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 276, 84, 7, evtMenuAttachModelDrawTitle, evtMenuAttachModelDrawRow);
  if (!on_top(w, 35)) return 0;
  move_row(w, 3);
  int32_t* v = w->pageValues;
  switch (w->pageRow) {
    case 0:
      // Switching type clears the other three values. Since rows 2 and 3 are locked under DETACH,
      // they stay 0 until the type is switched back.
      if (side_step()) v[0] = v[0] ? 0 : 1, v[1] = v[2] = v[3] = 0;
      break;
    case 1: v[1] = clamp(v[1] + side_step(), 0, 2); break;
    case 2: if (v[0] == 0) v[2] = clamp(v[2] + side_step(), 0, 9); break;
    case 3: if (v[0] == 0) v[3] = clamp(v[3] + big_step(), 0, 65535); break;
    default: break;
  }
  return confirm_or_back();
}
int32_t evtMenuAttachModelCommit(int32_t, int32_t, EvtWork* w) {
  // The ID is written with set32 at offset 16, while the other three are single bytes from 12 on.
  // Offset 15 is left untouched.
  return write_key(w, [](EvtChild* k, const int32_t* v) { set8(k, 12, v[0]), set8(k, 13, v[1]), set8(k, 14, v[2]), set32(k, 16, v[3]); });
}

// ---- Page 42: field object animation ----

namespace {
int32_t field_motion_count(EvtWork* w) {
  // The model is reached from the selected key: its 16-bit value at offset 10 is a resource ID,
  // and that resource holds the model. A gap anywhere in this chain gives 0, which callers treat
  // as no motions.
  const EvtChild* k = evtMenuGetSelectedChild(w);
  SceneRes* r = k ? MT_Scene_GetRes(static_cast<uint32_t>(u16(k, 10))) : nullptr;
  void* model = r ? res_object(r, scene_res::kFldObject) : nullptr;
  if (!model) return 0;
  int32_t count = 0;
  // Entries are counted, not numbered: motions 0, 1 and 2 give 3, and the page then allows 0 to 2.
  // That relies on motions being numbered from 0 without gaps.
  for (int32_t m = 0; m < 64; ++m) count += mdlAnimHasEntry(model, 0, m) == 1 ? 1 : 0;
  return count;
}
}  // namespace

int32_t evtMenuFieldObjAnimDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "FIELD OBJ ANIM MENU"); }
void evtMenuFieldObjAnimDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  switch (row) {
    case 0:
      row_text(w, x, y, row, 192, "MOT NO ", "%d", v[0]);
      cell_text(w, 12 * x + 228, 12 * y, row == w->pageRow ? 4 : 0, "(MAX %d)", field_motion_count(w));
      break;
    case 1: row_text(w, x, y, row, 192, "LOOP ", "%s", pick({"REPEAT ", "END "}, v[1])); break;
    case 2: row_text(w, x, y, row, 192, "HOKAN NO ", "%d", v[2]); break;
    case 3: row_text(w, x, y, row, 192, "OFFSET NO ", "%d", v[3]); break;
    case 4: row_text(w, x, y, row, 192, "SPEED ", "%d", v[4]); break;
    default: break;
  }
}
int32_t evtMenuFieldObjAnimPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 108, 9, evtMenuFieldObjAnimDrawTitle, evtMenuFieldObjAnimDrawRow);
  if (!on_top(w, 42)) return 0;
  move_row(w, 4);
  int32_t* v = w->pageValues;
  switch (w->pageRow) {
    case 0: {
      const int32_t count = field_motion_count(w);
      // With 5 motions the range is 0 to 4. With none, the top would be -1, so the value is set to
      // 0 instead of being clamped.
      v[0] = count > 0 ? clamp(v[0] + mid_step(), 0, count - 1) : 0;
      break;
    }
    case 1: if (side_step()) v[1] = v[1] ? 0 : 1; break;
    // Rows 2 and 3 share this line because each row number is also its slot in pageValues.
    case 2: case 3: v[w->pageRow] = std::max(0, v[w->pageRow] + mid_step()); break;
    case 4: v[4] = clamp(v[4] + mid_step(), 10, 500); break;
    default: break;
  }
  return confirm_or_back();
}
int32_t evtMenuFieldObjAnimCommit(int32_t, int32_t, EvtWork* w) {
  return write_key(w, [](EvtChild* k, const int32_t* v) {
    // The motion number fits its byte because the count looks at 64 entries, so the highest choice
    // is 63.
    set8(k, 12, v[0]), set8(k, 13, v[1]), set16(k, 14, v[2]), set16(k, 16, v[3]), set16(k, 18, v[4]);
  });
}

// ---- Page 44: debug ----

int32_t evtMenuDebugDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "DEBUG MENU"); }
void evtMenuDebugDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  static const char* const kLabels[3] = {"COMU LV ", "COUNTER NO", "COUNTER VALUE"};
  if (row >= 0 && row < 3) row_text(w, x, y, row, 288, kLabels[row], "%d", w->pageValues[0]);
  if (row == 3) row_text(w, x, y, row, 288, "CONDITION", "KAZE");
}
int32_t evtMenuDebugPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 108, 9, evtMenuDebugDrawTitle, evtMenuDebugDrawRow);
  if (!on_top(w, 44)) return 0;
  move_row(w, 3);
  return confirm_or_back();
}
int32_t FUN_003689c0(int32_t, int32_t, EvtWork* w) {
  evtMenuGetSelectedChild(w);  // found, nothing written
  evtMenuPopPage(w);
  return 0;
}
QZ_NATIVE(0x3689C0, FUN_003689c0, "iiip");

// ---- Page 46: footstep ----

int32_t evtMenuFootstepDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "ASIOTO MENU"); }
void evtMenuFootstepDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  // This page uses slots 8 to 11, so row n shows slot 8 + n. The page and its commit must keep the
  // same base.
  const int32_t* v = w->pageValues;
  switch (row) {
    case 0: row_text(w, x, y, row, 240, "ASIOTO USE ", "%s", v[8] ? "TRUE" : "FALSE"); break;
    case 1: row_text(w, x, y, row, 240, "ASIOTO CHNO ", "%d", v[9]); break;
    case 2: row_text(w, x, y, row, 240, "ASIOTO KANKAKU ", "%d", v[10]); break;
    case 3: row_text(w, x, y, row, 240, "ASIOTO WAIT ", "%d", v[11]); break;
    default: break;
  }
}
int32_t evtMenuFootstepPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 72, 6, evtMenuFootstepDrawTitle, evtMenuFootstepDrawRow);
  if (!on_top(w, 46)) return 0;
  move_row(w, 3);
  int32_t* v = w->pageValues;
  const HPadRecord& p = pad();
  // While Triangle is held, left and right step through presets instead of changing the row under
  // the cursor.
  if (p.held & kTriangle) {
    uint8_t& preset = footstep_preset();
    // Right goes round from 2 to 0, while left stops at 0.
    if (p.repeat & kRight) preset = preset >= 2 ? 0 : preset + 1;
    else if ((p.repeat & kLeft) && preset > 0) --preset;
    // Values are filled in only on a left or right step, so just holding Triangle changes nothing.
    // Preset 1 sets KANKAKU to 13 and WAIT to 6, preset 2 sets 8 and 6, and preset 0 leaves the
    // current numbers alone.
    if (p.repeat & (kRight | kLeft)) {
      if (preset == 1) v[10] = 13, v[11] = 6;
      else if (preset == 2) v[10] = 8, v[11] = 6;
    }
  } else {
    // Letting go of Triangle starts the presets over, so the first Right of the next hold picks
    // preset 1.
    footstep_preset() = 0;
    if (const int32_t s = side_step()) {
      switch (w->pageRow) {
        case 0: v[8] = v[8] ? 0 : 1; break;
        case 1: v[9] = wrap(v[9] + s, 0, 3); break;
        case 2: case 3: v[8 + w->pageRow] = wrap(v[8 + w->pageRow] + s, 0, 60); break;
        default: break;
      }
    }
  }
  const int32_t r = confirm_or_back();
  // pageRow is shared between pages, so on leaving it is moved to a row chosen by the key's type
  // byte: 6 for type 1, 3 for type 4. The commit does not read pageRow, so moving it first is
  // harmless.
  if (r != 0) {
    const EvtNode* n = evt_node_at(w->editNode);
    const EvtChild* k = evtMenuGetSelectedChild(w);
    if (n && k && kind_in(n->kind, {kEvtKindUnit, kEvtKindPackUnit})) {
      if (k->body[8] == 1) w->pageRow = 6;
      else if (k->body[8] == 4) w->pageRow = 3;
    }
  }
  return r;
}
int32_t evtMenuFootstepCommit(int32_t, int32_t, EvtWork* w) {
  const EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (n && k && kind_in(n->kind, {kEvtKindUnit, kEvtKindPackUnit})) {
    // The four bytes sit at 44 to 47 for key type 1 and at 32 to 35 for type 4. For example,
    // KANKAKU (slot 10) goes to 46 or 34. Other types give -1 and nothing is written.
    const int at = k->body[8] == 1 ? 44 : k->body[8] == 4 ? 32 : -1;
    if (at >= 0)
      for (int i = 0; i < 4; ++i) set8(k, at + i, w->pageValues[8 + i]);
  }
  // Unlike write_key, this closes the page even when no key was written.
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 47: sound-processor sound effect ----

int32_t evtMenuSpuSeDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "SPU SE MENU"); }
void evtMenuSpuSeDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  switch (row) {
    case 0: row_text(w, x, y, row, 240, "SPUSE TYPE ", "%s", pick({"BSE", "COMSE"}, v[0])); break;
    case 1: row_text(w, x, y, row, 240, "CHNO ", "%d", v[1]); break;
    case 2: row_text(w, x, y, row, 240, "SET NUMBER ", "%d", v[2]); break;
    case 3: row_text(w, x, y, row, 240, "SEQ NUMBER ", "%d", v[3]); break;
    default: break;
  }
}
int32_t evtMenuSpuSePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 72, 6, evtMenuSpuSeDrawTitle, evtMenuSpuSeDrawRow);
  if (!on_top(w, 47)) return 0;
  move_row(w, 3);
  // These are the highest values by row, each counting from 0 and wrapping past either end. The
  // table is indexed by pageRow, so a new row needs an entry here as well as a larger move_row
  // limit.
  static constexpr int32_t kTops[4] = {1, 1, 4, 127};
  if (const int32_t s = side_step()) w->pageValues[w->pageRow] = wrap(w->pageValues[w->pageRow] + s, 0, kTops[w->pageRow]);
  return confirm_or_back();
}
int32_t evtMenuSpuSeCommit(int32_t, int32_t, EvtWork* w) {
  // These values start at offset 8, not 12 as on several other pages here.
  return write_key(w, [](EvtChild* k, const int32_t* v) { set8(k, 8, v[0]), set8(k, 9, v[1]), set8(k, 10, v[2]), set8(k, 11, v[3]); });
}
