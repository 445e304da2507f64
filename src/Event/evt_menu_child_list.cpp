// The child list (page 5): the keys of the node being edited as a table, one row per key in frame
// order and one column per value of the key, plus a last row that creates a key. Its commit opens
// the value page, prompt or value window of the confirmed cell.
#include <cstring>

#include "Event/evt_light.h"
#include "Event/evt_main.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_message_window.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/resrc_mng.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"

using namespace evt_pad;
using namespace evt_menu;

// While one of these words is 0, the code below falls back: a column title becomes C plus the
// column kind, column kind 21 gets no title text, and the three name tables go through
// console_labels.
GuestAddress gEvtColumnTitles = 0;
GuestAddress gEvtColumn21Title = 0;
GuestAddress gEvtCustomEventNames = 0;
GuestAddress gEvtFieldObjParamNames = 0;
GuestAddress gEvtFieldEffectModeNames = 0;

namespace {

constexpr const char* kMenuSource = "mt_evtMenu";
// One title line plus 17 key lines is 18 lines of 12 units, the 216 units of panel height that
// evtMenuChildListPage asks for. Change both together.
constexpr int32_t kVisibleKeys = 17;
// Indexed by column kind, in character cells of 12 units: kind 10 is 12 cells wide, so the next
// column starts 144 units further right. A longer text in a cell runs into its neighbour, because
// the cell functions draw from x without checking the width.
constexpr int32_t kWidths[30] = {6, 5, 6, 6, 6, 6, 6, 7, 5, 5, 12, 4, 11, 4, 12, 5, 4, 9, 9, 12, 10, 5, 13, 12, 5, 10, 5, 6, 14, 11};
// Degrees in one radian. Column kind 6 keeps radians in the key and shows and edits degrees.
constexpr float kDegrees = 57.29578f;

// Label tables of the console executable's data, with the named defaults this build uses while
// their place is not known.
GuestAddress sFieldObjParamDefault[2];
GuestAddress sFieldEffectModeDefault[1];
// The bool exists for its initializer: the comma expression registers the lambda during static
// initialization and then yields true. The tables can't be filled right there, since the text
// addresses need guest memory. The texts are static because the tables keep addresses, not
// characters.
const bool kDefaultsFilled = (qz_guest_on_init([] {
                                static const char* const kObj[2] = {"PARAM 0", "PARAM 1"};
                                sFieldObjParamDefault[0] = qz_h2g(kObj[0]);
                                sFieldObjParamDefault[1] = qz_h2g(kObj[1]);
                                static const char kEffect[] = "MODE 0";
                                sFieldEffectModeDefault[0] = qz_h2g(kEffect);
                              }),
                              true);

// Returns the console's table when its address is known; otherwise reports the gap and hands out
// the fallback. The tables may differ in length, so the row limit comes from the caller, not from
// here.
const GuestAddress* console_labels(GuestAddress known, const GuestAddress* fallback, const char* what, const char* text) {
  if (known) return qz_guest_ptr<const GuestAddress>(known);
  qzpc_unknown_place(what, text);
  return fallback;
}
// mode_cell and open_mode_prompt both use 14 rows of this table. The fallback has 16 slots, so the
// limit fits it; a console table must have at least 14.
const GuestAddress* custom_event_names() {
  return console_labels(gEvtCustomEventNames, gEvtCEventModeNames,
                        "the custom-event name table (gEvtCustomEventNames)", "the custom events' short names");
}
const GuestAddress* field_obj_names() {
  return console_labels(gEvtFieldObjParamNames, sFieldObjParamDefault,
                        "the field object parameter names (gEvtFieldObjParamNames)", "PARAM 0, PARAM 1");
}
const GuestAddress* field_effect_names() {
  return console_labels(gEvtFieldEffectModeNames, sFieldEffectModeDefault,
                        "the field effect mode names (gEvtFieldEffectModeNames)", "MODE 0");
}

// evt_menu_label gets no row count, so the range is tested here before the table is read. A bad
// row or an empty slot gives an empty text, which keeps null out of the %s formats.
const char* label(const GuestAddress* table, int32_t row, int32_t rows) {
  if (row < 0 || row >= rows) return "";
  const char* text = evt_menu_label(table, row);
  return text ? text : "";
}

// Null for a node kind outside 0 to kEvtKindLast and while the column table is unknown.
// column_count then gives 0, and the page returns -1 before it draws anything.
const EvtKeyColumns* columns_of(int32_t kind) {
  if (kind < 0 || kind > kEvtKindLast) return nullptr;
  if (!gEvtKeyColumnTable) {
    qzpc_unknown_place("the event keys' column table (gEvtKeyColumnTable)", "no key columns");
    return nullptr;
  }
  return qz_guest_ptr<const EvtKeyColumns>(gEvtKeyColumnTable) + kind;
}
// Capped at 8, the same limit column_kind tests, so a loop over this count stays inside the kinds
// array whatever the record says.
int32_t column_count(int32_t kind) {
  const EvtKeyColumns* c = columns_of(kind);
  return c ? (c->count > 8 ? 8 : c->count) : 0;
}
int32_t column_kind(int32_t kind, int32_t column) {
  const EvtKeyColumns* c = columns_of(kind);
  return c && column >= 0 && column < 8 ? c->kinds[column] : -1;
}

const char* short_name(const EvtWork* w, int32_t index) {
  if (index < 0 || index >= kEvtShortNameCapacity) return "";
  return w->shortNames[index];
}

// childTop is the first row shown and childCursor the line within the visible part: top 5 and
// cursor 3 select row 8. The result may equal keyCount, which is the row that creates a key and
// has no key behind it.
int32_t selected_row(const EvtWork* w) { return w->childCursor + w->childTop; }

// Walks the linked list from the first key, so the cost grows with the index. The result is null
// when the list ends before the index is reached; callers test for that.
EvtChild* key_at(const EvtNode* n, int32_t index) {
  EvtChild* k = evt_child_at(n->firstKey);
  for (; k && index > 0; --index) k = evt_child_at(k->next);
  return k;
}

// ---- Cells ----

void unit_cell(const EvtWork* w, int32_t x, int32_t y, int32_t c, const EvtChild* k) {
  // Byte 8 is the unit command, and it decides what the bytes from 12 on mean. open_unit_key
  // switches on the same byte, so a change of layout has to be made in both functions.
  switch (u8(k, 8)) {
    case 0: case 9: cell_text(w, x, y, c, u8(k, 12) == 0 ? "ON" : "OFF"); break;
    // Byte 12 gives the first letter, and 2 (D) ends the cell there. Byte 13 selects L, which
    // shows byte 14 as stored, or S, which shows it one higher: a stored 0 reads S1. The offsets
    // 24, 72 and 96 are 2, 6 and 8 character cells.
    case 1: {
      const int32_t kind = u8(k, 12);
      cell_text(w, x, y, c, kind == 0 ? "P " : kind == 1 ? "B " : kind == 2 ? "D " : "");
      if (kind == 2) break;
      if (u8(k, 13) == 1) {
        cell_text(w, x + 24, y, c, "L%d ", u8(k, 14));
      } else if (u8(k, 13) == 0) {
        cell_text(w, x + 24, y, c, "S%d", u8(k, 14) + 1);
        if (u8(k, 28) == 1) cell_text(w, x + 72, y, c, "L");
        if (u8(k, 29) == 1) cell_text(w, x + 96, y, c, "M");
      }
      break;
    }
    // Byte 26 selects the D or the R form; the R form leaves byte 12 out, and any other value
    // leaves the cell blank. With bytes 12 to 15 holding 3, 5, 0 and 10 and a 16-bit 60 at 24, the
    // cell reads D(3-5)R 10 60.
    case 2: {
      const char* letter = u8(k, 14) == 0 ? "R" : u8(k, 14) == 1 ? "E" : "";
      if (u8(k, 26) == 0)
        cell_text(w, x, y, c, "D(%d-%d)%s %d %d", u8(k, 12), u8(k, 13), letter, u8(k, 15), s16(k, 24));
      else if (u8(k, 26) == 1)
        cell_text(w, x, y, c, "R(%d)%s %d %d", u8(k, 13), letter, u8(k, 15), s16(k, 24));
      break;
    }
    case 3:
      // A zero 16-bit word at 14 shows dashes and hides the two letters as well. The hex number is
      // padded with spaces, not zeros: 0x401 appears as "0x 401". Bytes 12 and 13 are checked
      // against the letter arrays before they index them.
      if (u16(k, 14) != 0) {
        static const char* const kA[4] = {"D", "M", "P", "S"};
        static const char* const kB[3] = {"S", "N", "F"};
        cell_text(w, x, y, c, "%s", u8(k, 12) < 4 ? kA[u8(k, 12)] : "");
        cell_text(w, x + 24, y, c, "%s", u8(k, 13) < 3 ? kB[u8(k, 13)] : "");
        cell_text(w, x + 48, y, c, "0x%4x", u16(k, 14));
      } else {
        cell_text(w, x, y, c, "-----------");
      }
      break;
    case 4:
      cell_text(w, x, y, c, "Y %.0f", static_cast<double>(f32(k, 12)));
      cell_text(w, x + 84, y, c, " %d", s16(k, 28));
      break;
    case 5: cell_text(w, x, y, c, u8(k, 13) == 1 ? "R-%d" : "D-%d", u8(k, 12)); break;
    case 6:
      if (u8(k, 12) == 1) cell_text(w, x, y, c, "KUBI RESET");
      else cell_text(w, x, y, c, u8(k, 13) == 0 ? "KUBIMOVE N" : "KUBIMOVE F");
      break;
    case 7: cell_text(w, x, y, c, u8(k, 12) == 0 ? "A B=%d" : "D B=%d", u8(k, 13)); break;
    case 8: cell_text(w, x, y, c, "L%d A%d %s", s16(k, 12), u8(k, 16), u8(k, 17) ? "T" : "F"); break;
    case 10: cell_text(w, x, y, c, "L=%d S=%.2f", s16(k, 12), static_cast<double>(f32(k, 16))); break;
    default: cell_text(w, x, y, c, " x"); break;
  }
}

// Which field holds the choice depends on the node kind: byte 8 for many, but byte 12 for kind 29
// and the 16-bit word at 20 for kind 10. open_mode_prompt takes its starting selection from these
// same fields, except for kinds 4 and 39, which start at row 0.
void mode_cell(const EvtWork* w, int32_t x, int32_t y, int32_t c, const EvtNode* n, const EvtChild* k) {
  const int32_t mode = u8(k, 8);
  // Draws the text at position i, or nothing when a stored value lies outside the list, so an odd
  // key leaves a blank cell instead of reading past the texts.
  auto pick = [&](std::initializer_list<const char*> texts, int32_t i) {
    if (i >= 0 && i < static_cast<int32_t>(texts.size())) cell_text(w, x, y, c, "%s", texts.begin()[i]);
  };
  switch (n->kind) {
    case 1: case 48: cell_text(w, x, y, c, "%s", label(sUnitRowNames, mode, 11)); break;
    case 3: case 20: case 21: case 26: cell_text(w, x, y, c, u8(k, 16) == 0 ? " OUT" : " IN"); break;
    case 4: cell_text(w, x, y, c, u8(k, 12) == 0 ? "STOP" : "NOSTOP"); break;
    case 5: pick({"PLAY SECH0", "STOP SECH0", "PLAY SECH1", "STOP SECH1"}, u8(k, 10)); break;
    case 6: cell_text(w, x, y, c, "%s", label(sFadeRowNames, s16(k, 8), 2)); break;
    case 10: cell_text(w, x, y, c, s16(k, 20) == 0 ? " -- " : "1STOP"); break;
    case 12: pick({"NORMAL", "ADD", "SUB"}, s16(k, 8)); break;
    // Seven rows although the label array has eight slots; the prompt for this node kind offers
    // seven too.
    case 19: cell_text(w, x, y, c, "%s", label(sAdxBgmRowNames, s16(k, 8), 7)); break;
    case 24: cell_text(w, x, y, c, u8(k, 28) == 0 ? " HIGH " : "LOW "); break;
    case 28: pick({"START", "STOP"}, mode); break;
    case 29: cell_text(w, x, y, c, u8(k, 12) == 0 ? "NORMAL" : "END STOP"); break;
    case 30: cell_text(w, x, y, c, s16(k, 10) == 0 ? "DOWN" : "UP"); break;
    case 31: pick({"CAPTURE", "DRAW"}, s16(k, 8)); break;
    case 32: cell_text(w, x, y, c, s16(k, 8) == 0 ? " IN " : " OUT "); break;
    case 33: pick({"MOVE D", "ACTIVE"}, u8(k, 10)); break;
    case 34: pick({"MES WAIT", "FADEOUT WAIT"}, mode); break;
    case 35: pick({"LOAD", "FADEOUT", "KUCHI", "MEPACHI"}, mode); break;
    case 36: pick({"LOAD", "START", "RELEASE"}, mode); break;
    case 37: pick({"CREATE", "MOVE D", "DELETE", "ALPHA"}, mode); break;
    case 39: pick({"NO KEYFREE", "KEYFREE"}, mode); break;
    case 41: cell_text(w, x, y, c, "%s", label(custom_event_names(), mode, 14)); break;
    case 43: pick({"KAZE", "KAZEGIMI", "HIROU", "TUUJOU", "KOUTYOU", "ZEKKOUTYOU"}, mode); break;
    case 47: cell_text(w, x, y, c, "%s", label(field_obj_names(), mode, 2)); break;
    case 49: cell_text(w, x, y, c, "%s", label(field_effect_names(), mode, 1)); break;
    default: break;
  }
}

// A one-cell summary of the values that open_node_params loads into a page, a prompt or a window.
// Where that function opens a page too full to summarise, the cell shows dots.
void node_params_cell(const EvtWork* w, int32_t x, int32_t y, int32_t c, const EvtNode* n, const EvtChild* k) {
  const int32_t mode = u8(k, 8);
  switch (n->kind) {
    case 5: cell_text(w, x, y, c, "..."); break;
    case 28:
      if (mode == 1) cell_text(w, x, y, c, "    x     ");
      else if (mode == 0) cell_text(w, x, y, c, "L%d P%d ON%d OFF%d ", s16(k, 12), s16(k, 14), s16(k, 16), s16(k, 18));
      break;
    case 33:
      if (u8(k, 10) == 0) cell_text(w, x, y, c, "%d", s32(k, 40));
      else cell_text(w, x, y, c, "  x     ");
      break;
    case 39: cell_text(w, x, y, c, "STARTPOS %d", s16(k, 12)); break;
    case 40:
      cell_text(w, x, y, c, "(%d,%d,%d,%d) J(%d,%d,%d,%d) ", u8(k, 8), u8(k, 9), u8(k, 10), u8(k, 11), s16(k, 16),
                s16(k, 18), s16(k, 20), s16(k, 22));
      break;
    case 41:
      // Dots stand for the modes that open a page without a summary here (0, 3, 4, 5 and 7), and x
      // for modes that open nothing (1, 8, 10, 11 and 12). A mode that gains a page in
      // open_node_params has to move out of the x group.
      switch (mode) {
        case 0: case 3: case 4: case 5: case 7: cell_text(w, x, y, c, "..."); break;
        case 1: case 8: case 10: case 11: case 12: cell_text(w, x, y, c, " x "); break;
        case 2: {
          static const char* const kParams[8] = {"GAK", "MIR", "YUU", "TIK", "MA  ", "TAI ", "SOK", "UN  "};
          cell_text(w, x, y, c, u8(k, 12) == 0 ? "U" : "D");
          if (u8(k, 13) < 8) cell_text(w, x + 24, y, c, "%s", kParams[u8(k, 13)]);
          cell_text(w, x + 72, y, c, "%d %d %d %d", s8(k, 16), s8(k, 17), s8(k, 18), s8(k, 19));
          break;
        }
        case 6: cell_text(w, x, y, c, "NOEXEC=%d", u8(k, 12)); break;
        case 9:
          switch (u8(k, 12)) {
            case 0: cell_text(w, x, y, c, "KAI ID%d C%d", u16(k, 14), s8(k, 16)); break;
            case 1: cell_text(w, x, y, c, "LVU ID%d", u16(k, 14)); break;
            case 2: cell_text(w, x, y, c, "REV ID%d", u16(k, 14)); break;
            case 3: cell_text(w, x, y, c, "HAM ID%d", u16(k, 14)); break;
            default: break;
          }
          break;
        default: break;
      }
      break;
    case 42:
      cell_text(w, x, y, c, "(%d,%d,%d,%d,%d,%d) ", s16(k, 8), s16(k, 10), s16(k, 12), s16(k, 14), s16(k, 16),
                s16(k, 18));
      break;
    case 44: cell_text(w, x, y, c, "(%d,%d) ", s16(k, 8), s16(k, 10)); break;
    case 45: cell_text(w, x, y, c, "J(%d,%d,%d %d) ", s16(k, 16), s16(k, 18), s16(k, 20), s16(k, 22)); break;
    case 46: cell_text(w, x, y, c, "J(%d,%d)", s16(k, 8), s16(k, 10)); break;
    case 47:
      if (mode == 1) {
        cell_text(w, x, y, c, "M=%d", u8(k, 12));
        cell_text(w, x + 60, y, c, u8(k, 13) == 0 ? "R" : "E");
      } else if (mode == 0) {
        cell_text(w, x, y, c, u8(k, 12) == 0 ? "ON" : "OFF");
      }
      break;
    case 49: cell_text(w, x, y, c, u8(k, 12) == 0 ? "ON" : "OFF"); break;
    case 50:
      cell_text(w, x, y, c, mode == 0 ? "B" : "C");
      cell_text(w, x + 24, y, c, "ch%d %d %d", u8(k, 9), u8(k, 10), u8(k, 11));
      break;
    default: break;
  }
}

void message_cell(const EvtWork* w, int32_t x, int32_t y, int32_t c, const EvtChild* k) {
  // Byte 13 tells how the number is found: 0 is direct, 1 to 5 are R0 to R4 plus an offset, and 6
  // is J, which has no number. The word at 8 packs the number in its low 12 bits and a bank in its
  // top 4. Byte 13 = 2 with word 0x3005 draws R1+5 and B2, since bank 3 is shown one lower and
  // bank 0 as N.
  const int32_t m = u8(k, 13), n = u16(k, 8);
  if (m >= 1 && m <= 5) {
    cell_text(w, x, y, c, "R%d+%d", m - 1, n & 0xFFF);
  } else if (m == 6) {
    cell_text(w, x, y, c, "J ");
    return;
  } else if (m == 0) {
    cell_text(w, x, y, c, "D-%d", n & 0xFFF);
  } else {
    return;
  }
  const int32_t bank = (n >> 12) & 15;
  if (bank == 0) cell_text(w, x + 72, y, c, "N");
  else cell_text(w, x + 72, y, c, "B%d", bank - 1);
}

void condition_cell(const EvtWork* w, int32_t x, int32_t y, int32_t c, const EvtChild* k) {
  // Everything read here lies in the first eight bytes, the stretch that open_cell copies for the
  // condition page. Type 2 with words 12 and 1 and byte 6 = 1 reads "G (12)=1 C"; an unknown bank
  // drops the suffix.
  switch (u8(k, 4)) {
    case 0: cell_text(w, x, y, c, " - "); break;
    case 1: cell_text(w, x, y, c, "L(%d)=%d", s16(k, 0), s16(k, 2)); break;
    case 2: {
      static const char* const kBanks[3] = {" E", " C", " S"};
      cell_text(w, x, y, c, "G (%d)=%d%s", s16(k, 0), s16(k, 2), u8(k, 6) < 3 ? kBanks[u8(k, 6)] : "");
      break;
    }
    default: break;
  }
}

// Finds the on/off value of column kind 5, whose place depends on the node kind; a light node
// keeps it in the key's index field. Kinds not named here count as off.
int32_t flag_of_column5(const EvtNode* n, const EvtChild* k) {
  const int32_t kind = n->kind;
  if (kind_in(kind, {8, 25})) return s16(k, 12);
  if (kind == kEvtKindLight) return k->index;
  if (kind_in(kind, {11, 13, 14, 15, 16, 17, 23, 27})) return s16(k, 8);
  if (kind == 24) return u8(k, 8);
  return 0;
}

// The column kind chooses what is shown, while the node kind often chooses where in the key it is
// stored. open_cell switches on the same column kinds, so the two switches have to agree about
// offsets and signs.
void cell(const EvtWork* w, int32_t x, int32_t y, int32_t c, int32_t columnKind, const EvtNode* n, const EvtChild* k) {
  const int32_t kind = n->kind;
  switch (columnKind) {
    // Key frames are stored relative to their node. With a node offset of 100, a key at frame 20
    // shows 120, and open_cell hands the same sum to the frame page.
    case 0: cell_text(w, x, y, c, "%4d", n->object.frameOffset + k->frame); break;
    case 1:
      // A light node has a usable aux value in mode 3 alone; in other modes the cell shows dashes,
      // and open_cell tests the same condition before it opens the value page.
      if (kind != kEvtKindLight || n->object.mode == 3) cell_text(w, x, y, c, "%4d", k->aux);
      else cell_text(w, x, y, c, " ---");
      break;
    case 2:
      if (kind == 7) cell_text(w, x, y, c, "%4d", s16(k, 8));
      break;
    // For kind 31 the word at 8 is the mode from mode_cell: 0 (CAPTURE) has no value here and
    // shows x, and open_cell refuses to edit it for the same reason.
    case 3:
      if (kind == 8) cell_text(w, x, y, c, "%4d", s16(k, 8));
      else if (kind == 12) cell_text(w, x, y, c, "%4d", s16(k, 10));
      else if (kind == 31) cell_text(w, x, y, c, s16(k, 8) == 0 ? "  x" : "%4d", s16(k, 10));
      break;
    case 4: cell_text(w, x, y, c, "%4d", s16(k, 10)); break;
    case 5: cell_text(w, x, y, c, flag_of_column5(n, k) != 0 ? "ON " : "OFF"); break;
    case 6: cell_text(w, x, y, c, "%.1f", static_cast<double>(f32(k, 8) * kDegrees)); break;
    case 7: break;
    case 8: {
      // Width and sign are part of the format: kinds 3 and 26 read a signed byte because their
      // value page allows -1, which would show as 255 if read unsigned. Node kinds not listed
      // leave the cell blank.
      int32_t v = 0;
      bool shown = true;
      if (kind == 2) v = s16(k, 14);
      else if (kind_in(kind, {3, 26})) v = s8(k, 13);
      else if (kind_in(kind, {4, 5, 29, 30, 38})) v = s16(k, 8);
      else if (kind_in(kind, {6, 19})) v = s16(k, 10);
      else if (kind == 12) v = s32(k, 12);
      else if (kind == 18) v = u8(k, 12);
      else shown = false;
      if (shown) cell_text(w, x, y, c, "%d", v);
      break;
    }
    case 9:
      if (kind_in(kind, {3, 20, 21, 26})) cell_text(w, x, y, c, "%4d", s16(k, 10));
      else if (kind_in(kind, {18, 33})) cell_text(w, x, y, c, "%4d", s16(k, 8));
      break;
    case 10: {
      // Starts at -1 so that an unlisted node kind shows dashes like a key without a resource. The
      // name is cut to 11 characters, which leaves one free cell in this 12-cell column.
      int32_t v = -1;
      if (kind_in(kind, {3, 26})) v = s16(k, 14);
      else if (kind == 9) v = s16(k, 8);
      else if (kind == 18) v = s16(k, 10);
      if (v < 0) cell_text(w, x, y, c, "-----------");
      else cell_text(w, x, y, c, "%-.11s", short_name(w, v));
      break;
    }
    case 11: {
      const int32_t v = kind_in(kind, {22, 25}) ? s16(k, 8) : kind == 9 ? s16(k, 10) : 0;
      cell_text(w, x, y, c, v == 0 ? "OFF" : "ON");
      break;
    }
    case 12: mode_cell(w, x, y, c, n, k); break;
    case 13:
      if (kind == 36) {
        if (u8(k, 8) != 0) cell_text(w, x, y, c, " x ");
        else cell_text(w, x, y, c, u8(k, 24) == 1 ? "R.." : "D..");
      } else {
        cell_text(w, x, y, c, "...");
      }
      break;
    case 14: cell_text(w, x, y, c, "%.1f %.2f", static_cast<double>(f32(k, 8)), static_cast<double>(f32(k, 12))); break;
    case 15:
      if (kind_in(kind, {3, 20, 21, 26})) cell_text(w, x, y, c, "%4d", k->aux);
      break;
    case 16: {
      const int32_t v = kind_in(kind, {20, 21}) ? u8(k, 9) : kind_in(kind, {3, 26}) ? u8(k, 12) : 0;
      cell_text(w, x, y, c, v == 0 ? "OFF" : "ON");
      break;
    }
    case 17: message_cell(w, x, y, c, k); break;
    case 18: condition_cell(w, x, y, c, k); break;
    case 19: unit_cell(w, x, y, c, k); break;
    case 20: {
      if (!kind_in(kind, {14, 15, 17, 23})) {
        Q_Assert(kMenuSource, 4963);
        cell_text(w, x, y, c, "CUR");
        break;
      }
      // 0 and 1 are fixed choices, and from 2 on the value is an index into the short names
      // shifted by two: a stored 5 shows shortNames[3].
      const int32_t v = s16(k, 16);
      if (v == 0) cell_text(w, x, y, c, "CUR");
      else if (v == 1) cell_text(w, x, y, c, "DEF");
      else if (v >= 2) cell_text(w, x, y, c, "%s", short_name(w, v - 2));
      break;
    }
    case 21: cell_text(w, x, y, c, "%d", 0); break;
    case 22: break;
    case 23:
      switch (u8(k, 8)) {
        case 0: cell_text(w, x, y, c, "B=%d F=%d H=%d", s16(k, 16), s16(k, 18), s16(k, 20)); break;
        case 1: cell_text(w, x, y, c, " x "); break;
        case 2: case 3: cell_text(w, x, y, c, u8(k, 12) == 0 ? "OFF" : "ON"); break;
        default: break;
      }
      break;
    case 24: cell_text(w, x, y, c, "...."); break;
    case 25:
      switch (u8(k, 8)) {
        case 0: cell_text(w, x, y, c, "B%d EFF=%d", u8(k, 9), u8(k, 10)); break;
        case 1: cell_text(w, x, y, c, "B%d L%d", u8(k, 9), s16(k, 10)); break;
        case 2: cell_text(w, x, y, c, "B%d", u8(k, 9)); break;
        case 3: cell_text(w, x, y, c, "B%d L%d A%d", u8(k, 9), s16(k, 12), u8(k, 10)); break;
        default: break;
      }
      break;
    case 26:
      if (kind == 37) cell_text(w, x, y, c, u8(k, 8) < 2 ? " --- " : " x ");
      break;
    case 27:
      // The word at 10 selects the form. For 1, the word at 12 is a resource id with its number in
      // the low ten bits: 0x405 shows (5), and ids below 0x400 show a dash.
      if (s16(k, 10) == 1) {
        if (u16(k, 12) < 0x400) cell_text(w, x, y, c, " - ");
        else cell_text(w, x, y, c, "(%d)", u16(k, 12) & 0x3FF);
      } else if (s16(k, 10) == 0) {
        cell_text(w, x, y, c, "---");
      }
      break;
    case 28: node_params_cell(w, x, y, c, n, k); break;
    case 29:
      // Splits a resource id into the part above bit 9, in hex, and the ten-bit number below:
      // 0x2C03 reads "b ID=3". Id 0 means none is set and shows dashes.
      if (kind_in(kind, {47, 49}) && u16(k, 10) != 0)
        cell_text(w, x, y, c, "%x ID=%d ", u16(k, 10) >> 10, u16(k, 10) & 0x3FF);
      else
        cell_text(w, x, y, c, "------ ");
      break;
    default: Q_Assert(kMenuSource, 5374); break;
  }
}

// An unknown column kind has width 0, so the next column is drawn at the same x.
int32_t width_of(int32_t columnKind) { return columnKind >= 0 && columnKind < 30 ? kWidths[columnKind] : 0; }

// ---- The commit's openers ----

void int_page(EvtWork* w, int32_t value, int32_t minimum, int32_t maximum, int32_t x = 15, int32_t y = 10) {
  // A page function receives a position and the work, nothing more, so the value and its bounds
  // have to be stored before the push. Pages 6 and 7 share these three fields; opening either one
  // replaces what the last left there.
  w->intValue = value, w->intMin = minimum, w->intMax = maximum;
  evtMenuPushPage(7, x, y, w);
}
void frame_page(EvtWork* w, int32_t value, int32_t minimum, int32_t maximum) {
  w->intValue = value, w->intMin = minimum, w->intMax = maximum;
  evtMenuPushPage(6, 15, 10, w);
}
void prompt(EvtWork* w, const char* title, int32_t rows, const GuestAddress* labels, int32_t selection) {
  // Title and labels are kept as addresses and read while the prompt is up, so they must outlive
  // this call; string literals and the global tables do. rows must not exceed the length of the
  // label table, as no length travels with it.
  w->choiceSelection = selection;
  w->choiceCount = rows;
  w->choiceTitle = qz_h2g(title);
  w->choiceLabels = qz_h2g(labels);
  evtMenuPushPage(2, 18, 10, w);
}
void window(EvtWork* w, GuestAddress task, int32_t x, int32_t y) {
  // The window task already exists when this runs, because callers create it in the argument.
  // Openers that take only the work therefore need pageValues and scratch filled before the call
  // to window.
  w->openWindow = task;
  evtMenuPushPage(26, x, y, w);
}
void resource_pick(EvtWork* w, int32_t type) {
  // The position is reset because a scroll offset left by a longer list could point past the end
  // of this one.
  w->listTop = w->listCursor = 0;
  w->resourceListType = type;
  evtMenuPushPage(10, 13, 7, w);
}

void open_mode_prompt(EvtWork* w, const EvtNode* n, const EvtChild* k) {
  // Signed here, while mode_cell reads the byte unsigned; the two agree for the small values that
  // the labels cover.
  const int32_t mode = s8(k, 8);
  switch (n->kind) {
    // Row counts are passed by hand and may be smaller than the label array: kind 35 offers 4 of 7
    // rows and kind 36 offers 3 of 5. A new label stays out of reach until its count is raised
    // here.
    case 1: case 48: prompt(w, "UNIT CONTROL TYPE ", 11, sUnitModeNames, mode); break;
    case 3: case 20: case 21: case 26: prompt(w, "FADE MODE", 2, sFadeOutInNames, s8(k, 16)); break;
    case 4: prompt(w, "MESSAGE STOP", 2, sStopNoStopNames, 0); break;
    case 5: prompt(w, "ADX SE MODE ", 4, sAdxSeCommandNames, s8(k, 10)); break;
    case 6: prompt(w, "FADE TYPE  ", 2, sFadeInOutNames, s16(k, 8)); break;
    case 10: prompt(w, "CONFIG DRAW STOP", 2, sSlightDrawNames, s16(k, 20)); break;
    case 12: prompt(w, "TRANS MODE ", 3, sNormalAddSubNames, s16(k, 8)); break;
    case 19: prompt(w, "CONTROL TYPE ", 7, sAdxBgmCommandNames, s16(k, 8)); break;
    case 24: prompt(w, "PRIORITY", 2, sHighLowNames, s8(k, 28)); break;
    case 28: prompt(w, "PADACT TYPE", 2, sStartStopNames, mode); break;
    case 29: prompt(w, "END STOP MODE", 2, sNormalEndStopNames, s8(k, 12)); break;
    case 30: prompt(w, "TIMEI FADE DOWN/UP", 2, sDownUpNames, s16(k, 10)); break;
    case 31: prompt(w, "SELECT MODE", 2, sCaptureDrawNames, s16(k, 8)); break;
    case 32: prompt(w, "BISTA MODE", 2, sBistaInOutNames, s16(k, 8)); break;
    case 33: prompt(w, "CAMERA CONTROL TYPE ", 2, sCtlCamModeNames, s8(k, 10)); break;
    case 34: prompt(w, "WAIT MODE SELECT", 2, sMessageFadesyncWaitNames, mode); break;
    case 35: prompt(w, "B-UP CONTROL SELECT", 4, sBUpModeNames, mode); break;
    case 36: prompt(w, "KOMA MODE", 3, sKomaModeNames, mode); break;
    case 37: prompt(w, "EFFECT MODE", 4, sJQeffModeNames, mode); break;
    case 39: prompt(w, "KEYFREE SELECT  ", 2, sNoKeyfreeKeyfreeNames, 0); break;
    case 41: prompt(w, "CUSTOM EVENT SELECT  ", 14, custom_event_names(), mode); break;
    case 43: prompt(w, "COND ON SELECT  ", 6, sCondOnNames, mode); break;
    case 47: prompt(w, "FIELDOBJ EDIT PARAM  ", 2, field_obj_names(), mode); break;
    case 49: prompt(w, "FIELD EFFECT MODE ", 1, field_effect_names(), mode); break;
    default: break;
  }
}

void open_unit_key(EvtWork* w, const EvtNode* n, const EvtChild* k) {
  // The order of values in v is a contract with the page being pushed, which sees plain integers
  // without offsets. It need not follow the order of the bytes in the key.
  int32_t* v = w->pageValues;
  // Null when the node names no resource. Commands 2 and 4 then open nothing, because their pages
  // work on the resource address kept in the scratch; the other commands don't need it.
  SceneRes* res = n->resId ? MT_Scene_GetRes(n->resId) : nullptr;
  switch (u8(k, 8)) {
    case 0: case 9: prompt(w, "ON/OFF MODE ", 2, sOnOffNames, s8(k, 12)); break;
    case 1:
      w->pageRow = 0;
      v[0] = u8(k, 12), v[1] = u8(k, 13), v[2] = s16(k, 14), v[3] = u8(k, 28), v[4] = u8(k, 29), v[5] = u8(k, 30);
      evtMenuPushPage(27, 13, 13, w);
      break;
    case 2:
      if (!res) break;
      w->pageRow = 0;
      // Bytes 12 to 15, which unit_cell reads as four separate values, travel as one 32-bit word
      // in intValue. Command 3 does the same with its two letter bytes and the word at 14.
      w->intValue = s32(k, 12), w->intMin = 0, w->intMax = 1000;
      evt_menu_scratch(w).word = 0;
      evt_menu_scratch(w).resource = evt_addr(res);
      v[0] = s16(k, 24), v[1] = u8(k, 26), v[2] = u8(k, 27), v[3] = u8(k, 28), v[4] = u8(k, 29);
      v[5] = s16(k, 30), v[6] = s16(k, 32), v[7] = s16(k, 34);
      evtMenuPushPage(16, 15, 10, w);
      break;
    case 3:
      FUN_0038a590(w, 1);
      evt_menu_scratch(w).word = 0;
      w->intValue = s32(k, 12);
      evtMenuPushPage(23, 15, 25, w);
      break;
    case 4:
      if (!res) break;
      w->pageRow = 0;
      FUN_0038a590(w, 1);
      evt_menu_scratch(w).resource = evt_addr(res);
      // The length is that of rot, so rot must not grow beyond the three floats of angles.
      std::memcpy(evt_menu_scratch(w).angles, res->rot, sizeof res->rot);
      w->intMin = 0, w->intMax = 600;
      w->intValue = s16(k, 28);
      // The cast drops the fraction: a stored 90.7 reaches the page as 90.
      v[0] = static_cast<int32_t>(f32(k, 12)), v[1] = 0;
      evtMenuPushPage(25, 12, 25, w);
      break;
    case 5:
      w->pageRow = 0;
      // Swapped against the key: byte 13, the R or D choice, comes first and byte 12, the number,
      // second. Command 6 below keeps the key's order.
      v[0] = u8(k, 13), v[1] = u8(k, 12);
      evtMenuPushPage(29, 12, 23, w);
      break;
    case 6:
      w->pageRow = 0;
      v[0] = u8(k, 12), v[1] = u8(k, 13);
      evtMenuPushPage(31, 12, 23, w);
      break;
    case 7:
      w->pageRow = 0;
      v[0] = u8(k, 12), v[1] = u8(k, 13), v[2] = u8(k, 14), v[3] = s32(k, 16);
      evtMenuPushPage(35, 12, 18, w);
      break;
    case 8: window(w, evtMenuOpenUnitAlphaWindow(w, s16(k, 12), u8(k, 16), u8(k, 17)), 10, 18); break;
    case 10: window(w, evtMenuOpenUnitScaleWindow(w, s16(k, 12), f32(k, 16)), 10, 18); break;
    default: break;
  }
}

void open_node_params(EvtWork* w, const EvtNode* n, const EvtChild* k) {
  int32_t* v = w->pageValues;
  // Reset before the switch, so the pages pushed below start on their first row.
  w->pageRow = 0;
  const int32_t mode = u8(k, 8);
  switch (n->kind) {
    case 28:
      if (mode == 0) window(w, evtMenuOpenPadActWindow(w, s16(k, 12), s16(k, 14), s16(k, 16), s16(k, 18)), 0, 0);
      break;
    case 33:
      // Non-zero is the ACTIVE mode of mode_cell, which has no parameters; the cell shows x for
      // it.
      if (u8(k, 10) != 0) break;
      v[0] = s32(k, 40);
      // For numbers 0 to 5, the 16-byte preset curve is copied into the work if its address is not
      // null. With any other number the page still opens, and curveBlock keeps what it held
      // before.
      if (v[0] >= 0 && v[0] <= 5)
        if (const GuestAddress preset = FUN_003b55b0(v[0])) std::memcpy(w->curveBlock, qz_g2h(preset), 16);
      evtMenuPushPage(40, 10, 23, w);
      break;
    case 39: int_page(w, s16(k, 12), 0, 127); break;
    case 40:
      // v[0] to v[3] take the bytes at 8 to 11, and v[4] to v[7] the 16-bit words at 16, 18, 20
      // and 22, the same order in which the cell prints them.
      for (int i = 0; i < 4; ++i) v[i] = u8(k, 8 + i);
      for (int i = 0; i < 4; ++i) v[4 + i] = s16(k, 16 + 2 * i);
      evtMenuPushPage(32, 13, 18, w);
      break;
    case 41:
      switch (mode) {
        case 0: case 3: case 4: case 5: v[0] = u16(k, 12); evtMenuPushPage(33, 13, 17, w); break;
        case 2:
          v[0] = u8(k, 12), v[1] = u8(k, 13), v[2] = s8(k, 16), v[3] = s8(k, 17), v[4] = s8(k, 18), v[5] = s8(k, 19);
          v[6] = s16(k, 20);
          evtMenuPushPage(37, 13, 21, w);
          break;
        case 6: v[0] = u16(k, 12); evtMenuPushPage(41, 13, 17, w); break;
        case 7:
          // Seven 16-bit words from offsets 12 to 24 fill v[0] to v[6]; the byte at 28 goes last.
          for (int i = 0; i < 7; ++i) v[i] = s16(k, 12 + 2 * i);
          v[7] = u8(k, 28);
          evtMenuPushPage(43, 13, 17, w);
          break;
        case 9:
          v[0] = u8(k, 12), v[1] = s16(k, 14), v[2] = u8(k, 16);
          evtMenuPushPage(45, 13, 17, w);
          break;
        default: break;
      }
      break;
    case 42:
      for (int i = 0; i < 6; ++i) v[i] = s16(k, 8 + 2 * i);
      evtMenuPushPage(34, 13, 21, w);
      break;
    case 44:
      v[0] = s16(k, 8), v[1] = s16(k, 10);
      evtMenuPushPage(36, 13, 21, w);
      break;
    case 45:
      v[0] = s8(k, 8), v[1] = u8(k, 12), v[2] = u8(k, 13), v[3] = u8(k, 14);
      for (int i = 0; i < 4; ++i) v[4 + i] = s16(k, 16 + 2 * i);
      evtMenuPushPage(38, 15, 16, w);
      break;
    case 46:
      v[0] = s16(k, 8), v[1] = s16(k, 10);
      evtMenuPushPage(39, 12, 18, w);
      break;
    case 47:
      if (mode == 1) {
        v[0] = u8(k, 12), v[1] = u8(k, 13), v[2] = s16(k, 14), v[3] = s16(k, 16), v[4] = s16(k, 18);
        evtMenuPushPage(42, 14, 16, w);
      } else if (mode == 0) {
        prompt(w, "ON/OFF MODE ", 2, sOnOffNames, s8(k, 12));
      }
      break;
    case 49:
      if (mode == 0) prompt(w, "ON/OFF MODE ", 2, sOnOffNames, s8(k, 12));
      break;
    case 50:
      for (int i = 0; i < 4; ++i) v[i] = u8(k, 8 + i);
      evtMenuPushPage(47, 14, 17, w);
      break;
    default: break;
  }
}

// Expects editedColumn to be set for this key's node. Branches that push nothing leave the child
// list as the current page, so a confirm on such a cell has no visible effect.
void open_cell(EvtWork* w, EvtNode* n, EvtChild* k) {
  const int32_t kind = n->kind;
  int32_t* v = w->pageValues;
  switch (w->editedColumn) {
    // Works in absolute frames. With a node offset of 100, 600 total frames and a key at 20, the
    // page starts at 120 and accepts 100 to 599. The lower bound keeps the stored relative frame
    // from going negative.
    case 0: frame_page(w, n->object.frameOffset + k->frame, n->object.frameOffset, w->totalFrames - 1); break;
    case 1:
      if (kind != kEvtKindLight || n->object.mode == 3) int_page(w, k->aux, 0, 10000);
      break;
    case 2:
      if (kind == 7) int_page(w, s16(k, 8), 0, 3000);
      break;
    case 3:
      if (kind == 8) int_page(w, s16(k, 8), 0, 255);
      else if (kind == 12) int_page(w, s16(k, 10), -255, 255);
      else if (kind == 31 && s16(k, 8) != 0) int_page(w, s16(k, 10), 0, 255);
      break;
    case 4: int_page(w, s16(k, 10), -255, 255); break;
    case 5: {
      int32_t s = w->choiceSelection;
      if (kind_in(kind, {8, 25})) s = s16(k, 12);
      else if (kind == kEvtKindLight) s = k->index;
      else if (kind_in(kind, {11, 13, 14, 15, 16, 17, 23})) s = s16(k, 8);
      else if (kind == 24) s = s8(k, 8);
      prompt(w, "HOKAN MODE   ", 2, sOffOnNames, s);
      break;
    }
    case 6:
      // The stored angle is in radians, but the value and its limits, 1 to 180, are in degrees.
      w->floatValue = f32(k, 8) * kDegrees, w->floatMin = 1.0f, w->floatMax = 180.0f;
      evtMenuPushPage(8, 15, 10, w);
      break;
    case 7: int_page(w, s16(k, 10), 0, 127); break;
    case 8:
      // The limits belong to the node kind, and some to its mode: kind 6 allows -1 only while its
      // type word is 0, and kind 19 only while its control type is 3. Kind 38 holds a frame and is
      // limited to the event's start and end frames.
      switch (kind) {
        case 1: int_page(w, s16(k, 24), 0, 999); break;
        case 2: int_page(w, s16(k, 14), 0, 999); break;
        case 3: case 26: int_page(w, s8(k, 13), -1, 127); break;
        case 4: int_page(w, s16(k, 8), 0, 500); break;
        case 5: int_page(w, s16(k, 8), 0, 10000); break;
        case 6: int_page(w, s16(k, 10), s16(k, 8) == 0 ? -1 : 0, 7); break;
        case 12: int_page(w, s32(k, 12), 0, 255); break;
        case 18: int_page(w, u8(k, 12), 0, 2); break;
        case 19: int_page(w, s16(k, 10), s16(k, 8) == 3 ? -1 : 0, 255); break;
        case 29: int_page(w, s16(k, 8), 0, 180); break;
        case 30: int_page(w, s16(k, 8), 0, 60); break;
        case 38: int_page(w, s16(k, 8), w->startFrame, w->endFrame); break;
        default: break;
      }
      break;
    case 9:
      if (kind_in(kind, {3, 20, 21, 26})) frame_page(w, s16(k, 10), 0, 10000);
      else if (kind == 18) frame_page(w, s16(k, 8), 0, 10000);
      break;
    case 10: resource_pick(w, 8); break;
    case 11:
      prompt(w, "ON/OFF MODE ", 2, sOffOnNames, kind_in(kind, {22, 25}) ? s16(k, 8) : kind == 9 ? s16(k, 10) : 0);
      break;
    case 12: open_mode_prompt(w, n, k); break;
    case 13:
      if (kind == kEvtKindLight) {
        // Keeps the address of the list for the light window, which gets nothing but the work and
        // so must find it there when it is created below.
        evt_menu_scratch(w).lightList = evt_addr(FUN_0038ab00(n->object.mode, n->object.targetResId));
        if (k->extraBlock) {
          const float* block = qz_guest_ptr<const float>(k->extraBlock);
          // Maps nine floats of the light block to page values: v[0] to v[2] are words 8 to 10,
          // v[3] to v[5] are words 0 to 2, then come 5, 4 and 6. memcpy moves the raw bits, so
          // these integers must be read back as floats, not converted. Without a block, v keeps
          // its earlier contents.
          const int words[9] = {8, 9, 10, 0, 1, 2, 5, 4, 6};
          for (int i = 0; i < 9; ++i) std::memcpy(&v[i], &block[words[i]], 4);
        }
        w->intValue = 4;
        window(w, evtMenuOpenLightWindow(w), 0, 0);
      } else if (kind == 24) {
        evt_menu_scratch(w).word = 0;
        n->editFlag = 1;
        evtMenuPushPage(11, 0, 0, w);
      } else if (kind == 25) {
        // Page 11 serves kinds 24 and 25 alike. Here word2 and word3 are set as well, and the
        // node's editFlag is left alone, unlike in the branch above.
        evt_menu_scratch(w).word = 0;
        evt_menu_scratch(w).word2 = 0;
        evt_menu_scratch(w).word3 = 1;
        evtMenuPushPage(11, 0, 0, w);
      } else if (kind == 36 && u8(k, 8) == 0) {
        // The words at 20 and 22 and byte 24 come first and the words at 12 to 18 after them, so v
        // doesn't follow the key's layout.
        v[0] = s16(k, 20), v[1] = s16(k, 22), v[2] = u8(k, 24), v[3] = s16(k, 12), v[4] = s16(k, 14);
        v[5] = s16(k, 16), v[6] = s16(k, 18), v[7] = u8(k, 26);
        evtMenuPushPage(30, 13, 20, w);
      }
      // Departure: kinds 20 and 21 would open page 12, which has no page and so no way out;
      // nothing is opened.
      break;
    case 15: frame_page(w, k->aux, 0, 10000); break;
    case 16:
      prompt(w, "ON/OFF MODE ", 2, sOffOnNames, kind_in(kind, {3, 26}) ? s8(k, 12) : kind_in(kind, {20, 21}) ? s8(k, 9) : 0);
      break;
    case 17: {
      v[0] = u8(k, 13);
      // Takes the whole word, bank bits included: 0x3005 arrives as 12293, not as 5.
      w->intValue = s16(k, 8);
      v[1] = u8(k, 14);
      evt_menu_scratch(w).word = 0;
      w->intMin = 0;
      // Records count from 0, so 40 records give an upper limit of 39.
      w->intMax = evtMessageWindowRecordCount(w->messageWindow) - 1;
      evtMenuPushPage(13, 15, 10, w);
      break;
    }
    case 18:
      // The page edits this copy, so the key itself is not touched by opening the page.
      std::memcpy(w->conditionBlock, k->body, 8);
      evtMenuPushPage(14, 15, 10, w);
      break;
    case 19: open_unit_key(w, n, k); break;
    case 20:
      // Departure: page 21 has no page and so no way out; nothing is opened (the child list keeps the pad).
      w->listTop = w->listCursor = 0;
      break;
    case 22:
      w->pageRow = 0;
      FUN_0038a590(w, 1);
      break;
    case 23:
      if (u8(k, 8) == 0) {
        // The words at 12 to 20 fill v[0] to v[4]. The cell shows the last three, so the first two
        // can be seen only in the window.
        for (int i = 0; i < 5; ++i) v[i] = s16(k, 12 + 2 * i);
        window(w, evtMenuOpenBustupWindow(w, w->viewerTask), 0, 0);
      } else if (u8(k, 8) == 2) {
        prompt(w, "KUCHI", 2, sKuchiMepachiOffOnNames, 0);
      } else if (u8(k, 8) == 3) {
        prompt(w, "MEPACHI", 2, sKuchiMepachiOffOnNames, 0);
      }
      break;
    case 25:
      switch (u8(k, 8)) {
        case 0:
          v[0] = u8(k, 9), v[1] = u8(k, 10), v[2] = u8(k, 11);
          window(w, evtMenuOpenEffectCreateWindow(w), 0, 0);
          break;
        case 1:
          v[0] = u8(k, 9), v[1] = s16(k, 10);
          window(w, evtMenuOpenEffectMoveWindow(w), 0, 0);
          break;
        case 2: int_page(w, u8(k, 9), 0, 16, 13, 17); break;
        case 3: window(w, evtMenuOpenEffectAlphaWindow(w, u8(k, 9), s16(k, 12), u8(k, 10)), 10, 18); break;
        default: break;
      }
      break;
    case 26:
      if (kind == 37 && u8(k, 8) < 2) {
        // Two points of three floats, at body offsets 12 and 24. They are copied to locals because
        // the body is raw bytes and the editor takes float pointers. Only modes 0 (CREATE) and 1
        // (MOVE D) have them; the cell shows x for the others.
        float a[3], b[3];
        std::memcpy(a, k->body + 12, 12);
        std::memcpy(b, k->body + 24, 12);
        window(w, FUN_00386130(w, a, b), 0, 0);
      }
      break;
    case 27:
      // 1 opens the unit picker with the stored id. 0 opens the camera window, but only if the
      // debug camera resource is in the scene. Its six four-byte words from offset 16 are moved as
      // raw bits into v before the window is created.
      if (s16(k, 10) == 1) {
        window(w, evtMenuOpenUnitPickWindow(w, u16(k, 12), s16(k, 14)), 0, 0);
      } else if (s16(k, 10) == 0 && MT_Scene_GetRes(kEvtDebugCameraRes)) {
        FUN_0038a590(w, 2);
        for (int i = 0; i < 6; ++i) std::memcpy(&v[i], k->body + 16 + 4 * i, 4);
        window(w, FUN_00386310(w), 0, 0);
      }
      break;
    case 28: open_node_params(w, n, k); break;
    case 29:
      if (kind == 49 || kind == 47) {
        evt_menu_scratch(w).word = 0;
        // The picker's list type follows the node kind: 11 for kind 49 and 10 for kind 47.
        resource_pick(w, kind == 49 ? 11 : 10);
      }
      break;
    default: break;  // 14, 21, 24: nothing
  }
}

}  // namespace

EvtMenuScratch& evt_menu_scratch(EvtWork* work) {
  // The scratch is a view of a raw stretch inside the work, and this check stops a new field from
  // running over what follows it. Nothing clears it between pages, which is why the openers above
  // set the words their page uses before they push it.
  static_assert(sizeof(EvtMenuScratch) <= sizeof work->pageScratch);
  return *reinterpret_cast<EvtMenuScratch*>(work->pageScratch);
}

int32_t evtMenuChildListDrawTitle(int32_t x, int32_t y, EvtWork* w) {
  // Returns 1 even without a node: the result is the number of lines the title takes, and
  // evtMenuChildListPage adds it to y to place the first key row.
  const EvtNode* n = evt_node_at(w->editNode);
  if (!n) return 1;
  int32_t px = x * 12;
  for (int32_t i = 0; i < column_count(n->kind); ++i) {
    const int32_t ck = column_kind(n->kind, i);
    if (ck == 21) {
      if (gEvtColumn21Title) cell_text(w, px, y * 12, 14, "%s", static_cast<const char*>(qz_g2h(gEvtColumn21Title)));
      continue;
    }
    if (gEvtColumnTitles && ck >= 0 && ck < 30) {
      // The table holds 32-bit addresses, so kind 10 is read 40 bytes in. An empty slot draws
      // nothing but still takes up its column's width.
      const GuestAddress t = qz_guest_read32(gEvtColumnTitles + 4u * static_cast<uint32_t>(ck));
      if (t) cell_text(w, px, y * 12, 14, "%s", static_cast<const char*>(qz_g2h(t)));
    } else {
      qzpc_unknown_place("the child list's column titles (gEvtColumnTitles)", "C<column kind>");
      cell_text(w, px, y * 12, 14, "C%d", ck);
    }
    px += 12 * width_of(ck);
  }
  return 1;
}

void evtMenuDrawChildRow(int32_t x, int32_t y, int32_t colour, const EvtChild* k, EvtWork* w) {
  const EvtNode* n = evt_node_at(w->editNode);
  if (!n || !k) return;
  int32_t px = x * 12;
  for (int32_t i = 0; i < column_count(n->kind); ++i) {
    const int32_t ck = column_kind(n->kind, i);
    // Only the selected column receives the row's colour and the others get 0, so the highlight
    // marks a single cell rather than the whole row.
    cell(w, px, y * 12, i == w->selectedColumn ? colour : 0, ck, n, k);
    px += 12 * width_of(ck);
  }
}

void evtMenuChildListDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const EvtNode* n = evt_node_at(w->editNode);
  // Row keyCount passes, as it is the row that creates a key. Later rows draw nothing, which lets
  // the page ask for 17 rows however short the list is.
  if (!n || row > n->keyCount || row < 0) return;
  // The selected row uses colour 4 while page 5 is on top and 5 while another page covers it;
  // other rows use 0.
  const int32_t colour = row == selected_row(w) ? (on_top(w, 5) ? 4 : 5) : 0;
  if (row == n->keyCount) {
    cell_text(w, x * 12, y * 12, row == selected_row(w) ? colour : 8, "----- NEW FRAME -----");
    return;
  }
  evtMenuDrawChildRow(x, y, colour, key_at(n, row), w);
}

int32_t evtMenuChildListPage(int32_t x, int32_t y, EvtWork* w) {
  // Besides 0 for staying, the page returns 1 for confirm, -1 for Circle or a node without
  // columns, -2 for the delete prompt and -4 for the node offsets. evtMenuChildListCommit acts on
  // these codes.
  if (w->nodeCount == 0) return 0;
  EvtNode* n = evt_node_at(w->editNode);
  if (!n || column_count(n->kind) == 0) return -1;
  FUN_00385990(w, x * 12, y * 12, 480, 216, evt_menu_panel_depth(w));
  const int32_t used = evtMenuChildListDrawTitle(x, y, w);
  for (int32_t r = 0; r < kVisibleKeys; ++r) evtMenuChildListDrawRow(x, y + used + r, w->childTop + r, w);
  // A covered list is still drawn but must not read the pad, or one press would act on both pages.
  if (!on_top(w, 5)) return 0;
  const HPadRecord& p = pad();
  const uint16_t t = p.pressed, rep = p.repeat;
  // Moving off either end of the list leads to the offsets page, for node kinds that have offset
  // parts. This has to come before the cursor moves, since it tests the row held before the press.
  // It reads fresh presses, not repeats, so holding the button doesn't leave the list.
  if (evt_menu_offset_parts(n->kind)) {
    if ((t & kUp) && selected_row(w) == 0) return -4;
    if ((t & kDown) && selected_row(w) == n->keyCount) return -4;
  }
  // One more than the keys for the row that creates one: 5 keys give 6 rows, all visible, while 40
  // keys give 41 rows with 17 visible.
  const int32_t items = n->keyCount + 1;
  evtMenuMoveListCursor(&w->childTop, &w->childCursor, items, items < kVisibleKeys ? items : kVisibleKeys, kDown, kUp);
  const int32_t columns = column_count(n->kind);
  if (columns > 1) {
    // A fresh press wraps around at the ends, while the repeat of a held button stops there.
    // Testing the press first keeps a frame that reports both from moving two columns.
    if (t & kLeft) w->selectedColumn = w->selectedColumn > 0 ? w->selectedColumn - 1 : columns - 1;
    else if ((rep & kLeft) && w->selectedColumn > 0) --w->selectedColumn;
    if (t & kRight) w->selectedColumn = w->selectedColumn < columns - 1 ? w->selectedColumn + 1 : 0;
    else if ((rep & kRight) && w->selectedColumn < columns - 1) ++w->selectedColumn;
  }
  int32_t result = (t & kCross) ? 1 : (t & kCircle) ? -1 : 0;
  // Taken after the cursor has moved, so copy and paste act on the row now selected. On the last
  // row it is null and both do nothing.
  EvtChild* selected = selected_row(w) < n->keyCount ? key_at(n, selected_row(w)) : nullptr;
  // Holding Triangle turns Select and Start into copy and paste for the whole node. The early
  // return keeps the same press from also copying or pasting a single key, and it leaves Square
  // unread; Cross and Circle still count.
  if (p.held & kTriangle) {
    if (t & kSelect) {
      func_005225a8("all copy\n");
      FUN_00389b50(n);
    } else if (t & kStart) {
      func_005225a8("all paste\n");
      FUN_00389d80(w, n);
    }
    return result;
  }
  if (t & kSelect) {
    if (selected) {
      FUN_0038a140(n->kind, selected);
      func_005225a8("copy\n");
    }
  } else if (t & kStart) {
    if (selected) {
      FUN_0038a180(n->kind, selected);
      func_005225a8("paste\n");
    }
  }
  // Comes last, so Square wins over Cross or Circle pressed in the same frame.
  if (t & kSquare) result = -2;
  return result;
}

int32_t evtMenuChildListCommit(int32_t code, int32_t, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  // Must stay ahead of the test for the last row: Down on that row sends -4 too and would be
  // swallowed there. The offset part starts at 0 from the first column and at 1 from any other.
  if (code == -4) {
    w->offsetPart = w->selectedColumn != 0 ? 1 : 0;
    evtMenuPushPage(15, 12, 28, w);
    return 0;
  }
  if (!n) return 0;
  // There is no key behind this row, so confirm creates one at the current frame and the remaining
  // codes, the delete request among them, are dropped.
  if (selected_row(w) == n->keyCount) {
    if (code == 1) evtNodeCreateChild(n, w->currentFrame, w);
    return 0;
  }
  if (code == -3) return 0;
  if (code == -2) {
    // No column kind is -1, which sets this prompt apart from the ones opened for a cell. The
    // count of 3 matches the length of the label table.
    w->editedColumn = -1;
    w->choiceSelection = 0;
    w->choiceCount = 3;
    w->choiceTitle = qz_h2g("DELETE FRAME.OK? ");
    w->choiceLabels = qz_h2g(sYesNoDeleteAllNames);
    evtMenuPushPage(2, 18, 11, w);
    return 0;
  }
  // Stores the column kind, not its position on screen, and has to come first because open_cell
  // switches on it. Codes 0 and -1 have no test of their own and would open the cell as well, so
  // the caller must not pass them.
  w->editedColumn = column_kind(n->kind, w->selectedColumn);
  if (EvtChild* k = key_at(n, selected_row(w))) open_cell(w, n, k);
  return 0;
}
