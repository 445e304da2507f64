// The sprite key page: a marker node's 2D sprite key edited in place with the pads, every change
// going straight into the key.
#include <cstring>

#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Kernel/process.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// The cursor row is kept in the menu's scratch record, so it lasts from frame to frame; line()
// compares against it to highlight the selected row.
int32_t& sprite_row(EvtWork* w) { return evt_menu_scratch(w).word; }
constexpr int32_t kRowY[9] = {120, 132, 0, 0, 0, 180, 192, 204, 216};  // 0: no line on screen

// The value comes in as a double so that one signature serves both formats; with integer set it is
// cast back, because "%d" needs an int argument.
void line(EvtWork* w, int32_t row, const char* label, const char* format, double value, bool integer) {
  const float depth = evtMenuLayerDepth(w->runningLevel);
  evtMenuDrawText(120, kRowY[row], depth, 0, "%s", label);
  const int32_t colour = row == sprite_row(w) ? 6 : 0;
  if (integer) evtMenuDrawText(120, kRowY[row], depth, colour, format, static_cast<int32_t>(value));
  else evtMenuDrawText(120, kRowY[row], depth, colour, format, value);
}

}  // namespace

int32_t evtMenuEditSpriteChild(EvtWork* w) {
  if (!evt_node_at(w->editNode)) Q_Assert("mt_evtMenu", 2153);
  EvtChild* k = evtMenuGetSelectedChild(w);
  EvtNode* n = evt_node_at(w->editNode);
  // Mend: without the node or its key there is nothing to edit; the edit ends.
  if (!k || !n) return 0;
  static const char* const kBlends[3] = {"      SEMI", "      ADD", "      SUB"};
  line(w, 0, "X:", "  %d", s16(k, 12), true);
  line(w, 1, "Y:", "  %d", s16(k, 14), true);
  line(w, 5, "A:", "  %d", u8(k, 19), true);
  const float depth = evtMenuLayerDepth(w->runningLevel);
  evtMenuDrawText(120, kRowY[6], depth, 0, "BLEND:");
  // A blend byte of 3 or more has no name in kBlends, so the label then stands alone.
  if (u8(k, 9) < 3) evtMenuDrawText(120, kRowY[6], depth, sprite_row(w) == 6 ? 6 : 0, "%s", kBlends[u8(k, 9)]);
  line(w, 7, "ScaleW:", "       %3.2f ", f32(k, 20), false);
  line(w, 8, "ScaleH:", "       %3.2f ", f32(k, 24), false);
  const HPadRecord& p = pad();
  const uint16_t rep = p.repeat;
  int32_t& row = sprite_row(w);
  int32_t s = 0;
  // Moving the cursor takes precedence: s stays 0 in a frame that changes row. Rows 2 to 4 can be
  // selected although no line is drawn for them.
  if (rep & kDown) row = row >= 8 ? 0 : row + 1;
  else if (rep & kUp) row = row <= 0 ? 8 : row - 1;
  else s = (rep & kLeft) ? -1 : (rep & kRight) ? 1 : (rep & kL2) ? -10 : (rep & kR2) ? 10 : 0;
  if (s != 0) {
    switch (row) {
      // Row 0 edits the halfword at 12 and row 1 the one at 14, held to -500..1000: 995 with R2
      // gives 1005, stored as 1000.
      case 0: case 1: {
        int32_t v = static_cast<int16_t>(s16(k, 12 + 2 * row) + s);
        set16(k, 12 + 2 * row, v < -500 ? -500 : v > 1000 ? 1000 : v);
        break;
      }
      // Rows 2 to 5 map to the bytes at 16 to 19, the last being "A", and stop at 0 and 255
      // without wrapping.
      case 2: case 3: case 4: case 5: {
        const int32_t v = u8(k, 14 + row) + s;
        set8(k, 14 + row, v >= 255 ? 255 : v <= 0 ? 0 : v);
        break;
      }
      case 6: {
        const int32_t old = u8(k, 9);
        int32_t v = old + s;
        // Wraps only when the step starts from an end; otherwise it clamps, so 1 with R2 gives 11,
        // stored as 2, and the next press goes to 0.
        if (s > 0 && old == 2) v = 0;
        else if (s < 0 && old == 0) v = 2;
        else v = v < 0 ? 0 : v > 2 ? 2 : v;
        set8(k, 9, v);
        break;
      }
      // One step is 0.01, or 0.10 with L2 and R2. A value short of the limit stops there first:
      // 9.95 plus 0.10 is stored as 10.0, and the next step up wraps to -10.0.
      case 7: case 8: {
        const int at = row == 7 ? 20 : 24;
        const float old = f32(k, at), d = qzpc_ee_div(static_cast<float>(s), 100.0f);
        float v = qzpc_ee_add(old, d);
        if (d > 0.0f && old >= 10.0f) v = -10.0f;
        else if (d < 0.0f && old <= -10.0f) v = 10.0f;
        else v = v < -10.0f ? -10.0f : v > 10.0f ? 10.0f : v;
        set_f32(k, at, v);
        break;
      }
      default: break;
    }
  }
  // Leaving does not undo anything, as the key already holds the edits.
  if (p.pressed & kCircle) {
    n->editFlag = 0;
    func_005225a8("edit end\n");
    return 0;
  }
  return 1;
}

int32_t FUN_00373590(int32_t, int32_t, EvtWork* w) {
  const EvtNode* n = evt_node_at(w->editNode);
  if (!n) return 0;
  if (n->kind == 24) {
    if (evtMenuEditSpriteChild(w) == 1) return 0;
    // The window's process is ended before its address is cleared; the zero keeps a later pass
    // from killing it again.
    if (w->openWindow) zebkKillProcess(qz_guest_ptr<KwlnTask>(w->openWindow), 1);
    w->openWindow = 0;
    return 1;
  }
  // Departure: a kind-25 key has no editor here and no button would leave the page; Circle backs
  // out so that the editor is not stuck.
  if (n->kind == 25 && on_top(w, 11)) return (pad().pressed & kCircle) ? -1 : 0;
  return 0;
}

// There is no value to copy into the key here, because evtMenuEditSpriteChild stores each change
// as it is made.
int32_t FUN_00367440(int32_t, int32_t, EvtWork* w) {
  evtMenuGetSelectedChild(w);  // found, nothing written
  evtMenuPopPage(w);
  return 0;
}
QZ_NATIVE(0x373590, FUN_00373590, "iiip");
QZ_NATIVE(0x367440, FUN_00367440, "iiip");
