// The message page (which message a message key shows, its answer flag and display) and the
// condition page (the flag condition under which a key plays).
#include <cstring>

#include "Event/evt_cutin_sequence.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_message_window.h"
#include "platform/runtime/bindings.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// Indexed by pageValues[0]. REF0 to REF4 are sources 1 to 5 and read sequence entries 0 to 4,
// hence the src - 1 in offset_of.
constexpr const char* kSources[7] = {"DIRECT", "REF0", "REF1", "REF2", "REF3", "REF4", "JOUTYUU"};
// The index is one more than the flag number in the text, because 0 means no flag: index 3 is L
// FLAG 2.
constexpr const char* kLocalFlags[11] = {"L FLAG NOTUSE",
                                         "L FLAG 0",
                                         "L FLAG 1",
                                         "L FLAG 2",
                                         "L FLAG 3",
                                         "L FLAG 4",
                                         "L FLAG 5",
                                         "L FLAG 6 (HOUKAGO SASOI)",
                                         "L FLAG 7 (KYUJITU SASOI)",
                                         "L FLAG 8 (BASHO2 IKU?)",
                                         "L FLAG 9 (RESERVE)"};
constexpr const char* kKinds[3] = {"Disable", "LOCAL  FLAG", "GLOBAL FLAG"};
constexpr const char* kBanks[3] = {"EVT FLAG", "COMU FLAG", "SYS FLAG"};

// The cursors of the two pages live in separate scratch words, so moving one does not disturb the
// other.
int32_t& message_row(EvtWork* w) { return evt_menu_scratch(w).word; }
int32_t& condition_row(EvtWork* w) { return evt_menu_scratch(w).word2; }
int32_t source(const EvtWork* w) { return w->pageValues[0]; }

// The message-number offset of a REF source, false when the sequence entry cannot be read.
bool offset_of(EvtWork* w, int32_t src, uint16_t* out) { return evtCutinGetSequenceValue(w, src - 1, out) == 1; }
const char* record_kind(EvtWork* w, int32_t n) { return FUN_0039f750(w->messageWindow, n) ? "(BRANCH)" : "(NORMAL)"; }


// Condition block fields.
int16_t cond16(const EvtWork* w, int at) {
  int16_t v;
  // conditionBlock is a byte buffer, so its 16-bit fields are copied in and out rather than read
  // through a cast pointer. Bytes 0 and 2 start the flag number and the compare value; byte 4 is
  // the kind and byte 6 the global flag bank.
  std::memcpy(&v, w->conditionBlock + at, 2);
  return v;
}
void set_cond16(EvtWork* w, int at, int32_t v) {
  const auto h = static_cast<int16_t>(v);
  std::memcpy(w->conditionBlock + at, &h, 2);
}

}  // namespace

// ---- Page 13: message ----

int32_t evtMenuMessageDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "MESSAGE MENU"); }

// intValue packs two things: the message number in the low 12 bits and the local flag index in the
// four above. 0x3005 is message 5 with index 3, shown as L FLAG 2.
void evtMenuMessageDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t c = row == message_row(w) ? 4 : 0, px = 12 * x, py = 12 * y;
  const int32_t src = source(w), n = w->intValue & 0xFFF, f = (w->intValue >> 12) & 15;
  switch (row) {
    case 0: cell_text(w, px, py, c, "     %s", src >= 0 && src <= 6 ? kSources[src] : ""); break;
    case 1:
      if (src == 0) {
        cell_text(w, px, py, c, "     %d", n);
        cell_text(w, px + 216, py, c, "%s", record_kind(w, n));
      } else if (src >= 1 && src <= 5) {
        uint16_t v = 0;
        // An unreadable sequence entry leaves the line blank, since neither the offset nor the
        // final message is known.
        if (!offset_of(w, src, &v)) break;
        cell_text(w, px, py, c, "     %d", n);
        // 0xFFFF stands for -1, no offset, so no record is looked up. Otherwise the record shown
        // is the sum: number 20 with offset 5 describes message 25.
        if (v == 0xFFFF) {
          cell_text(w, px + 108, py, c, "(OFF -1)");
        } else {
          cell_text(w, px + 108, py, c, "(OFF %d)", v);
          cell_text(w, px + 216, py, c, "%s", record_kind(w, n + v));
        }
      }
      break;
    case 2:
      if (src != 6) cell_text(w, px, py, c, "     %s", f <= 10 ? kLocalFlags[f] : "");
      break;
    case 3: cell_text(w, px, py, c, w->pageValues[1] ? "     TUTORIAL DISP" : "     NORMAL DISP"); break;
    default: help_row(w, x, y, row, 5, {" L,R = VALUE-+", " U,D = SELECT ", " RR  = ENTER"}); break;
  }
}

int32_t evtMenuMessagePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 360, 120, 10, evtMenuMessageDrawTitle, evtMenuMessageDrawRow);
  if (!on_top(w, 13)) return 0;
  const HPadRecord& p = pad();
  const uint16_t rep = p.repeat;
  int32_t n = w->intValue & 0xFFF, f = (w->intValue >> 12) & 15, src = source(w);
  const int32_t step = (rep & kRight) ? 1 : (rep & kLeft) ? -1 : 0;
  if (step != 0) {
    switch (message_row(w)) {
      case 0:
        src = wrap(src + step, 0, 6);
        // Number and flag belong to the old source, so a new source starts both at 0.
        n = f = 0;
        break;
      case 1:
        n += step;
        // Going below the lowest number wraps to intMax; that limit is intMin for DIRECT and 0 for
        // the REF sources. Source 6 has no number to edit, so its step is taken back.
        if (src == 0 && n < w->intMin) n = w->intMax;
        else if (src >= 1 && src <= 5 && n < 0) n = w->intMax;
        else if (src <= 5 && n > w->intMax) n = 0;
        else if (src == 6) n -= step;
        break;
      case 2: f = wrap(f + step, 0, 10); break;
      case 3: w->pageValues[1] = w->pageValues[1] ? 0 : 1; break;
      default: break;
    }
  }
  // Packs the pair again: number 5 with flag index 3 gives 5 + 3 * 4096 = 12293. The number must
  // stay within 4095, or it would run into the flag bits.
  w->intValue = n | f << 12;
  w->pageValues[0] = src;
  if (rep & kUp) message_row(w) = wrap(message_row(w) - 1, 0, 3);
  if (rep & kDown) message_row(w) = wrap(message_row(w) + 1, 0, 3);
  if (p.pressed & kCross) {
    uint16_t v = 0;
    // A REF source can be confirmed only if its sequence entry can be read.
    if (src >= 1 && src <= 5 && !offset_of(w, src, &v)) return 0;
    if (evtMessageWindowIsOpen(w->messageWindow)) {
      if (src >= 1 && src <= 5) return 1;
      const uint32_t kind = FUN_0039f750(w->messageWindow, n);
      // For other sources the flag must suit the message: no flag with a record of kind 0, or a
      // flag with kind 1. On a mismatch, or with the message window closed, the press is ignored
      // and the page stays open.
      if ((f == 0 && kind == 0) || (f != 0 && kind == 1)) return 1;
    }
  }
  // The frame pops the page on -1 without calling the commit, so the child keeps its old values.
  return (p.pressed & kCircle) ? -1 : 0;
}

int32_t evtMenuMessageCommit(int32_t, int32_t, EvtWork* w) {
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!evt_node_at(w->editNode) || !k) return 0;
  // The packed value can reach 10 * 4096 + 4095 = 45055, so this field has to be read back as
  // unsigned.
  set16(k, 8, w->intValue);
  set8(k, 13, w->pageValues[0]);
  set8(k, 14, w->pageValues[1]);
  // Above 4095 means that a local flag is set; the 16-bit field at 10 is then cleared.
  if (w->intValue > 4095) set16(k, 10, 0);
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 14: condition ----

int32_t evtMenuConditionDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "FLAG COMPARE MENU"); }

// Lines that do not apply to the chosen kind show x: number and value need a flag kind, the bank
// needs the global one.
void evtMenuConditionDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const int32_t c = row == condition_row(w) ? 4 : 0, px = 12 * x, py = 12 * y;
  const int32_t kind = w->conditionBlock[4];
  switch (row) {
    case 0: cell_text(w, px, py, c, "    %s", kind <= 2 ? kKinds[kind] : ""); break;
    case 1:
      if (kind != 0) cell_text(w, px, py, c, "    0x%x", cond16(w, 0));
      else cell_text(w, px, py, c, "    x");
      cell_text(w, px + 144, py, 0, "  (FlagNo)");
      break;
    case 2:
      if (kind != 0) cell_text(w, px, py, c, "    %d", cond16(w, 2));
      else cell_text(w, px, py, c, "    x");
      cell_text(w, px + 144, py, 0, "  (CMP VALUE)");
      break;
    case 3:
      if (kind == 2) cell_text(w, px, py, c, "    %s", w->conditionBlock[6] <= 2 ? kBanks[w->conditionBlock[6]] : "");
      else cell_text(w, px, py, c, "    x");
      cell_text(w, px + 144, py, 0, "  (GFLAG TYPE)");
      break;
    default: help_row(w, x, y, row, 5, {" L,R = VALUE-+", " U,D = SELECT ", " RR  = ENTER", " RD  = CANCEL"}); break;
  }
}

int32_t evtMenuConditionPage(int32_t x, int32_t y, EvtWork* w) {
  // Repairs the block before drawing, even when the page is not on top: an unknown kind becomes
  // Disable and a negative flag number becomes 0.
  if (w->conditionBlock[4] > 2) w->conditionBlock[4] = 0;
  if (cond16(w, 0) < 0) set_cond16(w, 0, 0);
  draw_value_page(w, x, y, 324, 144, 12, evtMenuConditionDrawTitle, evtMenuConditionDrawRow);
  if (!on_top(w, 14)) return 0;
  const HPadRecord& p = pad();
  const uint16_t rep = p.repeat;
  uint8_t& kind = w->conditionBlock[4];
  const int32_t step = (rep & kLeft)    ? -1
                       : (rep & kRight) ? 1
                       : (rep & kL1)    ? -10
                       : (rep & kR1)    ? 10
                       : (rep & kL2)    ? -100
                       : (rep & kR2)    ? 100
                                        : 0;
  switch (condition_row(w)) {
    case 0:
      if (rep & (kLeft | kRight)) {
        kind = static_cast<uint8_t>(wrap(kind + ((rep & kLeft) ? -1 : 1), 0, 2));
        // The limits depend on the kind, so the other fields are cleared with it; a global flag
        // number such as 4000 would be out of range for a local flag, whose maximum is 9.
        set_cond16(w, 0, 0);
        set_cond16(w, 2, 0);
        w->conditionBlock[6] = 0;
      }
      break;
    case 1: case 2: {
      if (step == 0) break;
      const int at = condition_row(w) == 1 ? 0 : 2;
      // Flag numbers run to 4999 for global flags and 9 for local ones, and stay at 0 when
      // disabled. Compare values run to 1 for global flags, else to 10. A global flag number of
      // 4950 stepped by 100 stops at 4999.
      const int32_t maximum = condition_row(w) == 1 ? (kind == 2 ? 4999 : kind == 1 ? 9 : 0) : (kind == 2 ? 1 : 10);
      int32_t v = static_cast<int16_t>(cond16(w, at) + step);
      if (v < 0) v = 0;
      if (v > maximum) v = maximum;
      set_cond16(w, at, v);
      break;
    }
    case 3:
      if (kind == 2 && (rep & (kLeft | kRight)))
        w->conditionBlock[6] = static_cast<uint8_t>(wrap(w->conditionBlock[6] + ((rep & kLeft) ? -1 : 1), 0, 2));
      break;
    default: break;
  }
  // The cursor moves after the edit, so left or right held together with up or down changes the
  // old row. The jump pages do it the other way round.
  if (rep & kUp) condition_row(w) = wrap(condition_row(w) - 1, 0, 3);
  if (rep & kDown) condition_row(w) = wrap(condition_row(w) + 1, 0, 3);
  return confirm_or_back();
}

int32_t evtMenuConditionCommit(int32_t, int32_t, EvtWork* w) {
  if (!evt_node_at(w->editNode)) return 0;
  if (EvtChild* k = evtMenuGetSelectedChild(w)) {
    // The first eight bytes of the body are replaced as a whole, including bytes 5 and 7, which
    // this page never edits. The page closes only when there was a child to write to.
    std::memcpy(k->body, w->conditionBlock, 8);
    evtMenuPopPage(w);
  }
  return 0;
}
