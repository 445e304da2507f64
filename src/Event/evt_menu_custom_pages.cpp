// The custom-event key pages (custom event, parameter up/down, present receive and give, card
// effect) and the control camera's function curve page.
#include <cstring>

#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"
#include "Scene/mt_scene_func.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// The resource pick page over a custom-event page, list type 3.
void pick_resource(EvtWork* w, int32_t x, int32_t y) {
  // Both positions go back to 0 before the push, so the list opens at its first entry instead of
  // where an earlier list was left. Callers return without popping, so their page stays on the
  // stack beneath page 10.
  w->listTop = w->listCursor = 0;
  w->resourceListType = 3;
  evtMenuPushPage(10, x, y, w);
}
// The node and the key are both tested for null before the kind is read, so callers can pass the
// selected child unchecked. A true result also tells them that k may be dereferenced.
bool custom_key(const EvtWork* w, const EvtChild* k) {
  const EvtNode* n = evt_node_at(w->editNode);
  return n && k && n->kind == kEvtKindCustom;
}
// With no key the result is -1, which matches none of the modes compared on this page, so callers
// need no null test of their own.
int32_t mode(const EvtChild* k) { return k ? k->body[8] : -1; }

}  // namespace

// ---- Page 33: custom event ----

int32_t evtMenuCustomEventDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "CUSTOM EVENT  MENU"); }
void evtMenuCustomEventDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const EvtChild* k = evtMenuGetSelectedChild(w);
  switch (row) {
    case 0: row_text(w, x, y, row, 192, "EDIT PATH", (mode(k) == 0 || mode(k) == 5) ? "PUSH (O)" : " x "); break;
    // Only the low ten bits are shown, giving 0 to 1023: a stored 0x0C05 is drawn as 5.
    case 1: row_text(w, x, y, row, 192, "SHUZINKOU RESID  ", "%d", w->pageValues[0] & 0x3FF); break;
    case 2: row_text(w, x, y, row, 192, "", "EDIT END "); break;
    default: break;
  }
}
// Drawing comes before the on_top test, so the page stays visible while another covers it, yet it
// reads no input then and returns 0. The other pages here follow the same pattern.
int32_t evtMenuCustomEventPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 276, 72, 6, evtMenuCustomEventDrawTitle, evtMenuCustomEventDrawRow);
  if (!on_top(w, 33)) return 0;
  move_row(w, 2);
  return confirm_or_back();
}
int32_t evtMenuCustomEventCommit(int32_t, int32_t, EvtWork* w) {
  EvtChild* k = evtMenuGetSelectedChild(w);
  const int32_t m = mode(k);
  switch (w->pageRow) {
    case 2: evtMenuPopPage(w); break;
    case 1:
      // Modes 0, 3, 4 and 5 accept a resource, a wider set than the path row, which takes only 0
      // and 5. In other modes the confirm does nothing and the page stays open.
      if (custom_key(w, k) && (m == 0 || m == 3 || m == 4 || m == 5)) pick_resource(w, 38, 13);
      break;
    case 0:
      if (custom_key(w, k) && (m == 0 || m == 5)) {
        // A null path block means there is nothing to edit, so the editor is neither loaded nor
        // pushed. When there is one, it must be loaded before page 28 goes on the stack.
        if (EvtPathBlock* path = evtChildEnsurePathBlock(k)) {
          const float zero[3] = {0.0f, 0.0f, 0.0f};
          evtMenuLoadPathEditor(path, zero, zero);
          evtMenuPushPage(28, 12, 28, w);
        }
      }
      break;
    default: break;
  }
  return 0;
}

// ---- Page 37: parameter up/down ----

int32_t evtMenuParamUpDownDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "PARAM UPDOWN MENU"); }
void evtMenuParamUpDownDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  static const char* const kAmounts[4] = {"40PER VALUE", "30PER VALUE", "20PER VALUE", "10PER VALUE"};
  if (row == 0) row_text(w, x, y, row, 144, "TYPE", "%s", pick({"UP", "DOWN"}, v[0]));
  if (row == 1)
    row_text(w, x, y, row, 144, "PARAM", "%s",
             pick({"GAKURYOKU", "MIRYOKU", "YUUKI", "TIKARA<SBN>", "MA    <SBN>", "TAI   <SBN>", "SOKU  <SBN>", "UN    <SBN>"}, v[1]));
  // Rows 2 to 5 index pageValues directly but the label table from 0, so row 2 pairs v[2] with
  // "40PER VALUE" and row 5 pairs v[5] with "10PER VALUE".
  if (row >= 2 && row <= 5) row_text(w, x, y, row, 144, kAmounts[row - 2], "%d", v[row]);
  if (row == 6) row_text(w, x, y, row, 144, "RESID", "%d", v[6] & 0x3FF);
}
int32_t evtMenuParamUpDownPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 300, 108, 9, evtMenuParamUpDownDrawTitle, evtMenuParamUpDownDrawRow);
  if (!on_top(w, 37)) return 0;
  move_row(w, 6);
  int32_t* v = w->pageValues;
  if (const int32_t s = side_step()) {
    // With two choices, left and right both just flip the value, and any nonzero value becomes 0.
    if (w->pageRow == 0) v[0] = v[0] ? 0 : 1;
    else if (w->pageRow == 1) v[1] = wrap(v[1] + s, 0, 7);
    else if (w->pageRow <= 5) v[w->pageRow] = clamp(v[w->pageRow] + s, 0, 20);
  }
  return confirm_or_back();
}
int32_t evtMenuParamUpDownCommit(int32_t, int32_t, EvtWork* w) {
  // Confirming on the RESID row opens the list and leaves the key untouched; confirming on any
  // other row writes the whole page and closes it.
  if (w->pageRow == 6) {
    pick_resource(w, 38, 13);
    return 0;
  }
  if (EvtChild* k = evtMenuGetSelectedChild(w)) {
    const int32_t* v = w->pageValues;
    set8(k, 12, v[0]), set8(k, 13, v[1]);
    // v[2] to v[5] land in body bytes 16 to 19. Sideways edits are held to 0 to 20, so they fit in
    // a byte.
    for (int i = 0; i < 4; ++i) set8(k, 16 + i, v[2 + i]);
  }
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 41: present receive ----

int32_t evtMenuPresentReceiveDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "PRESENT MENU"); }
void evtMenuPresentReceiveDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row == 0) row_text(w, x, y, row, 300, "MORAWANAI JUMPFRAME ", "%d", w->pageValues[0]);
}
int32_t evtMenuPresentReceivePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 60, 5, evtMenuPresentReceiveDrawTitle, evtMenuPresentReceiveDrawRow);
  if (!on_top(w, 41)) return 0;
  if (w->pageRow == 0) {
    const uint16_t rep = pad().repeat;
    // The first held button in this chain wins, so L2 with Right gives -100, not -99. From 50, L2
    // reaches -50 and the clamp brings it back to 0.
    const int32_t step = (rep & kL2) ? -100 : (rep & kR2) ? 100 : (rep & kL1) ? -10 : (rep & kR1) ? 10 : (rep & kRight) ? 1 : (rep & kLeft) ? -1 : 0;
    w->pageValues[0] = clamp(w->pageValues[0] + step, 0, 30000);
  }
  return confirm_or_back();
}
int32_t evtMenuPresentReceiveCommit(int32_t, int32_t, EvtWork* w) {
  if (EvtChild* k = evtMenuGetSelectedChild(w)) set16(k, 12, w->pageValues[0]);
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 43: present give ----

int32_t evtMenuPresentGiveDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "PRESENT AGERU MENU"); }
void evtMenuPresentGiveDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  static const char* const kLabels[8] = {"AGENAI        JUMP ", "SHOU YOROKOBI JUMP ", "TYUU YOROKOBI JUMP ",
                                         "DAI  YOROKOBI JUMP ", "AITE  RESID ",        "AITE YOROKOBI MOTNO ",
                                         "NEXT MOTNO ",         "TYPE "};
  const int32_t* v = w->pageValues;
  if (row >= 0 && row <= 3) row_text(w, x, y, row, 288, kLabels[row], "%d", v[row]);
  if (row >= 4 && row <= 6) row_text(w, x, y, row, 288, kLabels[row], "%d", v[row] & 0x3FF);
  if (row == 7) row_text(w, x, y, row, 288, kLabels[7], "%s", pick({"NORMAL", "CHRISTMAS"}, v[7]));
}
int32_t evtMenuPresentGivePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 420, 132, 11, evtMenuPresentGiveDrawTitle, evtMenuPresentGiveDrawRow);
  if (!on_top(w, 43)) return 0;
  move_row(w, 7);
  int32_t* v = w->pageValues;
  const int32_t r = w->pageRow;
  // Row 4 is left out because its value comes from the resource list opened by the commit, not
  // from stepping.
  if (r <= 3 || r == 5 || r == 6) {
    v[r] = clamp(v[r] + mid_step(), 0, 30000);
  } else if (r == 7) {
    // Overshoot goes to the opposite end rather than by remainder: 1 plus 1 gives 2 and becomes 0,
    // while 0 minus 1 becomes 1.
    v[7] += mid_step();
    if (v[7] > 1) v[7] = 0;
    else if (v[7] < 0) v[7] = 1;
  }
  return confirm_or_back();
}
int32_t evtMenuPresentGiveCommit(int32_t, int32_t, EvtWork* w) {
  if (w->pageRow == 4) {
    pick_resource(w, 38, 13);
    return 0;
  }
  if (EvtChild* k = evtMenuGetSelectedChild(w)) {
    const int32_t* v = w->pageValues;
    // The four jump values are 16-bit and sit at offsets 12, 14, 16 and 18. Offset 20 is skipped,
    // as v[4] is not stored by this commit.
    for (int i = 0; i < 4; ++i) set16(k, 12 + 2 * i, v[i]);
    set16(k, 22, v[5]), set16(k, 24, v[6]), set8(k, 28, v[7]);
  }
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 45: card effect ----

int32_t evtMenuCardEffectDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "CARD EFFECT MENU"); }
void evtMenuCardEffectDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t* v = w->pageValues;
  if (row == 0) row_text(w, x, y, row, 240, "TYPE ", "%s", pick({"KAIKIN", "LVUP", "REVERSE", "HAMETU"}, v[0]));
  if (row == 1) row_text(w, x, y, row, 240, "SHUZINKOU RESID", "%d", v[1] & 0x3FF);
  if (row == 2 && v[0] == 0) row_text(w, x, y, row, 240, "COMU ID", "%d", v[2]);
}
int32_t evtMenuCardEffectPage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 72, 6, evtMenuCardEffectDrawTitle, evtMenuCardEffectDrawRow);
  if (!on_top(w, 45)) return 0;
  int32_t* v = w->pageValues;
  // The third row is drawn only for type 0, so the cursor limit uses the same test. The type
  // changes only from row 0, so the cursor cannot be stranded on the hidden row.
  move_row(w, v[0] == 0 ? 2 : 1);
  if (const int32_t s = side_step()) {
    if (w->pageRow == 0) {
      v[0] = wrap(v[0] + s, 0, 3);
      // Clearing both values on a type change keeps the old type's resource and COMU ID from being
      // carried into the new one.
      v[1] = v[2] = 0;
    } else if (w->pageRow == 2) {
      v[2] = wrap(v[2] + s, 0, 29);
    }
  }
  return confirm_or_back();
}
int32_t evtMenuCardEffectCommit(int32_t, int32_t, EvtWork* w) {
  if (w->pageRow == 1) {
    pick_resource(w, 13, 7);
    return 0;
  }
  if (EvtChild* k = evtMenuGetSelectedChild(w)) set8(k, 12, w->pageValues[0]), set8(k, 16, w->pageValues[2]);
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 40: function curve ----

int32_t evtMenuFunctionCurveDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "FUNCTION CURVE MENU"); }
void evtMenuFunctionCurveDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row == 0) row_text(w, x, y, row, 312, "FUNC CURVE TYPE  ", "%d", w->pageValues[0]);
}
int32_t evtMenuFunctionCurvePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 60, 5, evtMenuFunctionCurveDrawTitle, evtMenuFunctionCurveDrawRow);
  if (!on_top(w, 40)) return 0;
  const HPadRecord& p = pad();
  // This is a reference, so changing the type updates the page value at once; the curve floats are
  // instead edited in a local copy and written back below.
  int32_t& type = w->pageValues[0];
  float c[4];
  std::memcpy(c, w->curveBlock, sizeof c);
  if (w->pageRow == 0) {
    if (const int32_t s = side_step()) {
      type = wrap(type + s, 0, 5);
      // A null preset address leaves the current four floats as they are.
      if (const GuestAddress preset = FUN_003b55b0(type)) std::memcpy(c, qz_g2h(preset), sizeof c);
    }
    // This runs after the sideways step, so it sees the new type when both inputs arrive together.
    // Type 0 is excluded.
    if ((p.repeat & kSquare) && type != 0) FUN_003b55d0(static_cast<uint32_t>(type), c);
  }
  if (type != 0) {
    auto stick = [](uint8_t b, float& v, float low, float high) {
      // Bytes 60 to 187 form a dead zone, so a stick resting near 128 changes nothing. On leftX,
      // 30 takes 0.50 to about 0.49 and 200 takes it to about 0.51.
      if (b <= 59) v = qzpc_ee_add(v, low);
      else if (b >= 188) v = qzpc_ee_add(v, high);
    };
    stick(p.leftX, c[0], -0.01f, 0.01f);
    // The vertical axes swap the signs because a pushed-up stick reads low, so up raises the
    // value.
    stick(p.leftY, c[2], 0.01f, -0.01f);
    stick(p.rightX, c[1], -0.01f, 0.01f);
    stick(p.rightY, c[3], 0.01f, -0.01f);
    // Limits each float to 0 to 1 after the sticks have moved it, so 0.995 plus 0.01 ends at 1.
    for (float& v : c) v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  }
  // The write-back must come before the preview request, which is handed curveBlock itself and
  // would otherwise get the values from before this edit.
  std::memcpy(w->curveBlock, c, sizeof c);
  mtMiscRequestCurvePreview(w, reinterpret_cast<const float*>(w->curveBlock));
  return confirm_or_back();
}
int32_t evtMenuFunctionCurveCommit(int32_t, int32_t, EvtWork* w) {
  const EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  // Here 33 is a node kind, not the page number 33 used above. On any other kind nothing is
  // stored, but the page still closes.
  if (n && k && n->kind == 33) set8(k, 40, w->pageValues[0]);
  evtMenuPopPage(w);
  return 0;
}
