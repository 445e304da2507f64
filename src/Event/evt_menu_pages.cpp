// The editor's pages that are tied to no key kind: the project page (the root menu on entry), the
// choice page that every prompt uses and whose commit writes the chosen label back, the name
// keyboard and the node list (the root of the node phase).
#include <cstring>

#include "Event/evt_custom_event.h"
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_light.h"
#include "Event/evt_main.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Graphics/Model/mdl.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/resrc_mng.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

using namespace evt_pad;
using evt_menu::cell_text;
using evt_menu::kind_in;
using evt_menu::set16;
using evt_menu::set_f32;
using evt_menu::on_top;
using evt_menu::pad;

// Guest table of 30-byte names indexed by node kind; while it is 0, kind_name makes up KIND and
// the number.
GuestAddress gEvtNodeKindNames = 0;
// Guest character grid with rows 12 bytes apart, of which the keyboard reads the first eleven;
// while it is 0, the built-in grid is used.
GuestAddress gEvtKeyboardGrid = 0;

namespace {

constexpr const char* kSource = "mt_evtMain";
// Type 1, index 0 by the split the node list uses: 1024 >> 10 is 1 and the low ten bits are 0.
constexpr uint32_t kHeroRes = 1024;
constexpr int32_t kProjectRows = 17, kNodeRows = 15;

// The cut record copy's bytes the project page shows (offsets as in the scene file).
int32_t cut32(const EvtWork* w, int at) {
  // The record is held as plain bytes, so the value is copied out rather than read through a cast
  // pointer, which could break alignment and aliasing rules.
  int32_t v;
  std::memcpy(&v, w->cutRecord + at, 4);
  return v;
}
int32_t cut16(const EvtWork* w, int at) {
  int16_t v;
  std::memcpy(&v, w->cutRecord + at, 2);
  return v;
}

void prompt(EvtWork* w, int32_t x, int32_t y, int32_t selection, int32_t count, const char* title,
            const GuestAddress* labels) {
  // The choice page reads these fields on its next run, so they are set before the push. The title
  // and labels are kept as addresses and not copied, so both must outlive the prompt; literals and
  // static arrays do.
  w->choiceSelection = selection;
  w->choiceCount = count;
  w->choiceTitle = title ? qz_h2g(title) : 0;
  w->choiceLabels = qz_h2g(labels);
  evtMenuPushPage(2, x, y, w);
}

void int_page(EvtWork* w, int32_t value, int32_t minimum, int32_t maximum) {
  // Value and range are shared work fields that any later number page overwrites, so they are
  // filled right before page 7 is pushed.
  w->intValue = value;
  w->intMin = minimum;
  w->intMax = maximum;
  evtMenuPushPage(7, 15, 10, w);
}

void window_page(EvtWork* w, GuestAddress window) {
  w->openWindow = window;
  evtMenuPushPage(26, 15, 10, w);
}

const char* kind_name(int32_t kind) {
  // Both results live in static buffers that the next call overwrites, so the name has to be used
  // before another is asked for.
  static char fallback[16];
  if (!gEvtNodeKindNames) {
    qzpc_unknown_place("the event node kind names (gEvtNodeKindNames)", "KIND<n>");
    std::snprintf(fallback, sizeof fallback, "KIND%d", kind);
    return fallback;
  }
  // One byte longer than a table entry, because a name may fill all 30 bytes without a terminator.
  static char name[31];
  std::memcpy(name, qz_g2h(gEvtNodeKindNames + 30u * static_cast<uint32_t>(kind)), 30);
  name[30] = 0;
  return name;
}

// The name keyboard's grid: four rows of eleven characters.
char grid_char(int32_t row, int32_t column) {
  // Twelve bytes a row hold eleven characters and the terminator. Row and column are not checked
  // here, so callers must stay within 0 to 3 and 0 to 10.
  static const char kDefault[4][12] = {"ABCDEFGHIJK", "LMNOPQRSTUV", "WXYZ0123456", "789_BSKO   "};
  if (!gEvtKeyboardGrid) {
    qzpc_unknown_place("the name keyboard's character grid (gEvtKeyboardGrid)", "A to Z, 0 to 9, _, B S K O");
    return kDefault[row][column];
  }
  return static_cast<char>(*qz_guest_ptr<uint8_t>(gEvtKeyboardGrid + 12u * static_cast<uint32_t>(row) +
                                                  static_cast<uint32_t>(column)));
}

// Both ends are included: from 12 to 39 zeroes 28 bytes.
void clear(EvtChild* k, int from, int to) { std::memset(k->body + from, 0, static_cast<size_t>(to - from + 1)); }

// The chosen label written into the selected key of the child list, by the edited column kind.
void write_choice(EvtWork* w, EvtNode* n, EvtChild* k, int32_t s) {
  const int32_t kind = n->kind;
  uint8_t* b = k->body;
  // Taken before anything is written, so the branches below can tell a new mode from the old one
  // choosing itself again.
  const uint8_t mode = b[8];
  auto in = [&](std::initializer_list<int32_t> kinds) { return kind_in(kind, kinds); };
  switch (w->editedColumn) {
    case -1:
      // Choice 0 deletes the selected key, choice 2 deletes until no key is selected, and choice 1
      // deletes nothing. The key pointer must not be used after a delete, so this case returns
      // straight away.
      if (s == 0) {
        evtMenuDeleteSelectedChild(w);
      } else if (s == 2) {
        while (evtMenuGetSelectedChild(w)) evtMenuDeleteSelectedChild(w);
      }
      return;
    case 5:
      // The column alone does not fix the place: these kinds keep it in bytes 12 and 13, a light
      // in the index field outside the body, and others at byte 8.
      if (in({8, 25})) set16(k, 12, s);
      else if (kind == kEvtKindLight) k->index = s;
      else if (in({11, 13, 14, 15, 16, 17, 23, 27})) set16(k, 8, s);
      else if (kind == 24) b[8] = static_cast<uint8_t>(s);
      return;
    case 11:
      if (in({22, 25})) set16(k, 8, s);
      else if (kind == 9) set16(k, 10, s);
      return;
    case 12:
      if (in({1, 48})) {
        // The bytes from 12 on mean different things in each mode, so a real change clears them
        // and sets the new mode's defaults. Choosing the current mode again keeps the values
        // already edited.
        if (s != mode) {
          clear(k, 12, 39);
          switch (s) {
            // Bytes 46 and 47 lie past the cleared range, so they are written for this mode but
            // not reset when another is chosen.
            case 1: b[14] = 5, b[46] = 13, b[47] = 6; break;
            case 2: set16(k, 32, 100), set16(k, 34, 100); break;
            case 3: b[12] = 1, b[13] = 5; break;
            case 4: set16(k, 28, 20), b[34] = 13, b[35] = 6; break;
            case 10: set_f32(k, 16, 1.0f); break;
            default: break;
          }
        }
        // Written after the comparison and the defaults, whether or not the mode changed.
        b[8] = static_cast<uint8_t>(s);
      } else if (in({3, 20, 21, 26})) {
        b[16] = static_cast<uint8_t>(s);
      } else if (in({4, 29})) {
        b[12] = static_cast<uint8_t>(s);
      } else if (kind == 5) {
        if (s > 3) Q_Assert(kSource, 10369);
        b[10] = static_cast<uint8_t>(s);
        // The odd choices start with 10 in the first field and the even ones with 0, even when the
        // same choice is made again.
        set16(k, 8, s == 1 || s == 3 ? 10 : 0);
      } else if (kind == 6) {
        set16(k, 8, s);
        // Choice 0 stores -1 in the second field, as the bytes FF FF; any other choice stores 0.
        set16(k, 10, s == 0 ? -1 : 0);
      } else if (kind == kEvtKindLight) {
        set16(k, 20, s);
      } else if (in({12, 19, 31, 32})) {
        set16(k, 8, s);
      } else if (kind == 24) {
        b[28] = static_cast<uint8_t>(s);
      } else if (in({28, 35})) {
        // A change of mode drops the eight bytes 12 to 19; the same mode again leaves them alone.
        if (s != mode) clear(k, 12, 19);
        b[8] = static_cast<uint8_t>(s);
      } else if (kind == 30) {
        set16(k, 10, s);
      } else if (kind == 33) {
        // This kind keeps its choice in byte 10 and not in byte 8, so it compares with that byte,
        // read as signed.
        if (s != static_cast<int8_t>(b[10])) {
          set16(k, 8, 30);
          clear(k, 36, 43);
          // Choices 0 and 1 each fill bytes 12 to 35 afresh. Any other choice leaves that range as
          // it was, although byte 8 and bytes 36 to 43 have been reset above.
          if (s == 0) {
            std::memset(b + 12, 0, 4);
            set_f32(k, 16, 0.0f), set_f32(k, 20, 640.0f), set_f32(k, 24, -780.0f);
            set_f32(k, 28, 32.0f), set_f32(k, 32, 0.0f);
          } else if (s == 1) {
            b[12] = 0, b[13] = 0, b[14] = 0x84, b[15] = 0x03;
            clear(k, 16, 35);
          }
        }
        b[10] = static_cast<uint8_t>(s);
      } else if (in({34, 36, 39, 43, 49})) {
        b[8] = static_cast<uint8_t>(s);
      } else if (kind == 37) {
        if (s != mode) {
          // The range takes in bytes 10 to 13, so it has to be cleared before the defaults below
          // are put there.
          clear(k, 9, 35);
          if (s == 3) b[10] = 0xFF, set16(k, 12, 0);
          else if (s == 1) set16(k, 10, 30);
          else if (s == 0) b[10] = 0;
        }
        b[8] = static_cast<uint8_t>(s);
      } else if (kind == kEvtKindCustom) {
        // Here the parameters in bytes 12 to 31 are cleared on every commit, even when the mode
        // chosen is the one already set.
        b[8] = static_cast<uint8_t>(s);
        clear(k, 12, 31);
      } else if (kind == 47) {
        if (s != mode) {
          clear(k, 12, 19);
          // The 100 goes into bytes 18 and 19, the end of the range just cleared, so the order of
          // the two lines matters.
          if (s == 1) b[13] = 1, set16(k, 18, 100);
        }
        b[8] = static_cast<uint8_t>(s);
      }
      return;
    case 16:
      if (in({20, 21})) b[9] = static_cast<uint8_t>(s);
      else if (in({3, 26})) b[12] = static_cast<uint8_t>(s);
      return;
    case 19:
      // In modes other than 0 and 9 the choice is dropped without a write, because byte 12 has
      // another use there: choosing mode 3, for one, sets it to 1.
      if (in({1, 48}) && (mode == 0 || mode == 9)) b[12] = static_cast<uint8_t>(s);
      return;
    case 23:
      if (kind == 35 && (mode == 2 || mode == 3)) b[12] = static_cast<uint8_t>(s);
      return;
    case 28:
      if (kind == 49 || (kind == 47 && (mode == 0 || mode == 1))) b[12] = static_cast<uint8_t>(s);
      return;
    default:
      // A column without a case of its own writes nothing to the key.
      Q_Assert(kSource, 10693);
      return;
  }
}

// FIELD EDIT: the editor's scene changes undone before the field editor takes over.
void hand_over_to_field_editor(EvtWork* w) {
  // With no resource manager nothing is torn down and the flag stays clear, so the hand-over does
  // not start.
  if (!MT_Scene_GetResManager()) return;
  FUN_003897f0(w);
  FUN_00388ff0(w);
  MT_Scene_ClearActiveCameraRes();
  FUN_0038d720(w);
  evtCustomEventReleaseRes();
  FUN_0039e7c0();
  FUN_0036efb0();
  // Set last, once the camera, the custom event's resources and the hero are gone.
  w->flags |= kEvtFieldEdit;
}

}  // namespace

void FUN_0036efb0() {
  SceneRes* hero = MT_Scene_GetRes(kHeroRes);
  if (!hero) return;
  // The model is reached through its record, so it is destroyed before the record is. A record
  // without a model is still removed.
  if (void* model = res_object(hero, scene_res::kModelCharNpc)) mdlDestroy(model);
  MT_Scene_DestroyRes(kHeroRes);
}
QZ_NATIVE(0x36EFB0, FUN_0036efb0, "v");

// ---- Page 1: the project page ----

void evtMenuProjectDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  // The index in this list is the row number that the drawing, the commit and the choice commit
  // all switch on. Inserting a row means renumbering all three, and the event flag bits are
  // derived from rows 14 to 16 as well.
  static const char* const kLabels[kProjectRows] = {
      "SAVE PROJ    >>", "LOAD PROJ    >>", "LOAD NEW PROJ>>", "SET START FRAME", "SET END   FRAME", "SET TOTAL FRAME",
      "MOVE ALLFRAME ",  "FIELD NO",        "FIELD EDIT",      "PC CONTROL",      "COUNT IDX",       "DEF TABLE",
      "DEBUG MENU",      "SPU SOUND",       "LOAD VOICE",      "MESSAGE TYPE",    "BATTLE BLUR"};
  if (row < 0 || row >= kProjectRows) return;
  // The cursor row is 4 while this page reads the pad and 5 while another page covers it, so the
  // row that opened a prompt stays marked.
  const int32_t colour = row == w->projectRow ? (on_top(w, 1) ? 4 : 5) : 0;
  const int32_t px = x * 12, py = y * 12;
  cell_text(w, px, py, colour, "%s", kLabels[row]);
  switch (row) {
    case 7:
      cell_text(w, px + 108, py, colour, "(%d,%d,%d,%d)", cut32(w, 16), cut32(w, 20), w->cutRecord[26], cut16(w, 28));
      break;
    case 9: cell_text(w, px + 120, py, colour, " (%s)", w->cutRecord[24] ? "TRUE" : "FALSE"); break;
    case 10:
      if (w->cutRecord[25] == 0)
        cell_text(w, px + 120, py, colour, "(DONTUSE)");
      else
        cell_text(w, px + 120, py, colour, "(NO %d)", w->cutRecord[25]);
      break;
    case 11: {
      int32_t count = 0;
      if (evtCutinGetSequenceCount(w, &count) != 1)
        cell_text(w, px + 120, py, colour, "(NO TABLE)");
      else
        cell_text(w, px + 120, py, colour, "(CURNO %d)", evtCutinGetSequenceIndex(w));
      break;
    }
    case 14: cell_text(w, px + 132, py, colour, (w->eventFlags & 1) ? "(TRUE)" : "(FALSE)"); break;
    case 16: cell_text(w, px + 144, py, colour, (w->eventFlags & 4) ? "(TRUE)" : "(FALSE)"); break;
    default: break;
  }
}

int32_t evtMenuProjectPage(int32_t x, int32_t y, EvtWork* w) {
  // Seventeen rows of 12 pixels make the height of 204.
  FUN_00385990(w, x * 12, y * 12, 264, 204, evt_menu_panel_depth(w));
  for (int32_t row = 0; row < kProjectRows; ++row) evtMenuProjectDrawRow(x, y + row, row, w);
  if (!on_top(w, 1)) return 0;
  // No top row is passed because all seventeen rows fit and the list does not scroll.
  evtMenuMoveListCursor(nullptr, &w->projectRow, kProjectRows, kProjectRows, kDown, kUp);
  return evt_menu::confirm_or_back();
}

int32_t evtMenuProjectCommit(int32_t, int32_t, EvtWork* w) {
  switch (w->projectRow) {
    case 0: case 1: case 2:
      // All three rows open the same page with the cursor at its first cell; projectRow keeps
      // which of them was chosen.
      w->keyboardColumn = w->keyboardRow = 0;
      evtMenuPushPage(9, 19, 5, w);
      break;
    case 3: case 4: prompt(w, 19, 5, 0, 2, "FRAME SET.OK? ", sYesNoNames); break;
    // The total is edited as the last frame number: 300 frames open as 299. The lower limit is the
    // end frame, so the total cannot be cut to less than the range in use.
    case 5: int_page(w, w->totalFrames - 1, w->endFrame, 10000); break;
    case 6: int_page(w, 0, -5000, 5000); break;
    case 7:
      w->intValue = 2;
      // The four numbers the FIELD NO row shows are copied from the cut record before the window
      // is opened.
      w->pageValues[0] = cut32(w, 16);
      w->pageValues[1] = cut32(w, 20);
      w->pageValues[2] = w->cutRecord[26];
      w->pageValues[3] = cut16(w, 28);
      window_page(w, evtMenuOpenFieldNoWindow(w));
      break;
    case 8: prompt(w, 19, 5, 0, 2, "FIELD EDIT GO? ", sYesNoNames); break;
    case 9:
      w->intValue = 3;
      window_page(w, evtMenuOpenPcControlWindow(w));
      break;
    case 10: window_page(w, evtMenuOpenUseCounterWindow(w)); break;
    case 11: {
      int32_t count = 0;
      // Without a sequence table nothing opens; with 5 entries the index can run from 0 to 4.
      if (evtCutinGetSequenceCount(w, &count) == 1) int_page(w, evtCutinGetSequenceIndex(w), 0, count - 1);
      break;
    }
    case 12: evtMenuPushPage(44, 12, 18, w); break;
    case 13: window_page(w, evtMenuOpenSpuFileWindow(w, cut16(w, 30) != 0 ? 1 : 0)); break;
    // The flag's current bit is the preselected choice, so choice 1 must be the label that turns
    // it on. The two frame prompts use the other label order, where choice 0 confirms.
    case 14: prompt(w, 19, 5, w->eventFlags & 1, 2, "VOICE FILE LOAD?", sNoYesNames); break;
    case 15: prompt(w, 19, 5, (w->eventFlags >> 1) & 1, 2, "MESSAGE TYPE", sNormalGameoverNames); break;
    case 16: prompt(w, 19, 5, (w->eventFlags >> 2) & 1, 2, "BATTLE BLUR USE?", sNoYesNames); break;
    default: Q_Assert(kSource, 10926); break;
  }
  return 0;
}

// ---- Page 2: the choice page ----

int32_t evtMenuChoiceDrawTitle(int32_t x, int32_t y, EvtWork* w) {
  // Zero lines used tells the page to start the choices at the top of the panel.
  if (!w->choiceTitle) return 0;
  cell_text(w, x * 12, y * 12, 0, "%s", static_cast<const char*>(qz_g2h(w->choiceTitle)));
  return 2;
}

void evtMenuChoiceDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row < 0 || row >= w->choiceCount || !w->choiceLabels) return;
  // The labels are a guest array of 4-byte string addresses; a zero entry leaves its line blank.
  const GuestAddress text = qz_guest_read32(w->choiceLabels + 4u * static_cast<uint32_t>(row));
  if (!text) return;
  const int32_t colour = row == w->choiceSelection ? (on_top(w, 2) ? 4 : 5) : 0;
  cell_text(w, x * 12, y * 12, colour, "%s", static_cast<const char*>(qz_g2h(text)));
}

int32_t evtMenuChoicePage(int32_t x, int32_t y, EvtWork* w) {
  int32_t width = 120;
  if (w->choiceTitle) {
    const auto length = static_cast<int32_t>(std::strlen(static_cast<const char*>(qz_g2h(w->choiceTitle))));
    // Twelve pixels a character, six characters at least: the 14 characters of the frame prompt's
    // title give 168. Only the title is measured, not the labels.
    width = 12 * (length > 6 ? length : 6);
  }
  FUN_00385990(w, x * 12, y * 12, width, w->choiceCount * 12 + 36, evt_menu_panel_depth(w));
  const int32_t used = evtMenuChoiceDrawTitle(x, y, w);
  // Runs on to the panel's last line, and the row drawing ignores numbers past the count. Two
  // choices give 60 pixels or five lines: two for the title and rows 0 to 2.
  for (int32_t i = 0; i <= w->choiceCount + 2 - used; ++i) evtMenuChoiceDrawRow(x, y + used + i, i, w);
  if (!on_top(w, 2)) return 0;
  evtMenuMoveListCursor(nullptr, &w->choiceSelection, w->choiceCount, w->choiceCount, kDown, kUp);
  return evt_menu::confirm_or_back();
}

int32_t evtMenuChoiceCommit(int32_t, int32_t parent, EvtWork* w) {
  const int32_t s = w->choiceSelection;
  // The parent is the page the prompt was opened from, and it decides what the selection means: a
  // path mode, a key field or a project setting.
  switch (parent) {
    case 15:
      if (evtMenuGetSelectedOffsetPart(w) == 2) {
        if (EvtNode* n = evt_node_at(w->editNode)) n->object.mode = static_cast<uint8_t>(s);
        evtMenuPopPage(w);
      }
      return 0;
    case 5: {
      EvtNode* n = evt_node_at(w->editNode);
      EvtChild* k = evtMenuGetSelectedChild(w);
      // Mend: with the key gone there is nothing to write into; the prompt closes.
      if (!n || !k) {
        Q_Assert(kSource, 10244);
      } else {
        write_choice(w, n, k, s);
      }
      evtMenuPopPage(w);
      return 0;
    }
    case 1:
      switch (w->projectRow) {
        case 3:
          // Any other answer just closes the prompt through the pop below. Confirming returns -1
          // instead and does not pop here.
          if (s != 0) break;
          w->startFrame = w->currentFrame;
          // Keeps start from passing end: setting the start at frame 120 with the end at 100 moves
          // the end to 120 too.
          if (w->endFrame < w->currentFrame) w->endFrame = w->currentFrame;
          return -1;
        case 4:
          if (s != 0) break;
          w->endFrame = w->currentFrame;
          // The same rule from the other side: an end set before the start pulls the start back
          // with it.
          if (w->startFrame > w->currentFrame) w->startFrame = w->currentFrame;
          return -1;
        case 8:
          if (s == 0) hand_over_to_field_editor(w);
          break;
        case 14: case 15: case 16: {
          // Rows 14, 15 and 16 own bits 0, 1 and 2; row 15 gives 1 << 1 = 2. The other flags are
          // kept.
          const uint32_t bit = 1u << (w->projectRow - 14);
          w->eventFlags = s != 0 ? (w->eventFlags | bit) : (w->eventFlags & ~bit);
          break;
        }
        default:
          return 0;
      }
      evtMenuPopPage(w);
      return 0;
    default:
      return 0;
  }
}

// ---- Page 3: the name keyboard (no page of this system opens it) ----

int32_t evtMenuNameKeyboardDrawTitle(int32_t x, int32_t y, EvtWork* w) {
  // At most eleven characters of each part are printed, which also bounds the read if a terminator
  // is missing.
  cell_text(w, x * 12, y * 12, 0, "[%.11s.%.11s]", w->nameText, w->nameSuffix);
  return 2;
}

void evtMenuNameKeyboardDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row < 0 || row > 3) return;
  for (int32_t c = 0; c < 11; ++c) cell_text(w, (x + c) * 12, y * 12, 0, "%c", grid_char(row, c));
}

int32_t evtMenuNameKeyboardPage(int32_t x, int32_t y, EvtWork* w) {
  FUN_00385990(w, x * 12, y * 12, 168, 72, evt_menu_panel_depth(w));
  // The title takes two lines and the grid four, which fill the 72-pixel panel.
  const int32_t used = evtMenuNameKeyboardDrawTitle(x, y, w);
  for (int32_t row = 0; row < 4; ++row) evtMenuNameKeyboardDrawRow(x, y + used + row, row, w);
  if (!on_top(w, 3)) return 0;
  evtMenuMoveListCursor(nullptr, &w->keyboardRow, 4, 4, kDown, kUp);
  evtMenuMoveListCursor(nullptr, &w->keyboardColumn, 11, 11, kRight, kLeft);
  const uint16_t t = pad().pressed;
  // Circle leaves the page when pressed without Cross; with both pressed, Cross is handled.
  if ((t & kCircle) && !(t & kCross)) return -1;
  if (!(t & kCross)) return 0;
  const char c = grid_char(w->keyboardRow, w->keyboardColumn);
  const size_t length = strnlen(w->nameText, sizeof w->nameText);
  // The position decides, not the character: rows 0 to 2 and the first four cells of row 3 type
  // what they show, so B in row 0 is a letter while B further along row 3 deletes.
  if (w->keyboardRow < 3 || w->keyboardColumn <= 3) {
    // Eight characters is the limit, so the last terminator goes to index 8. Further characters
    // are ignored.
    if (length < 8) {
      w->nameText[length] = c;
      w->nameText[length + 1] = 0;
    }
  } else if (c == 'B' || c == 'S') {
    // Removes the last character; an empty name stays empty.
    if (length > 0) w->nameText[length - 1] = 0;
  } else if ((c == 'K' || c == 'O') && length > 0) {
    // The name is accepted only when it has at least one character.
    return 1;
  }
  return 0;
}

// ---- Page 4: the node list ----

void evtMenuNodeListDrawRow(int32_t x, int32_t y, int32_t index, EvtWork* w) {
  if (index < 0 || index >= w->nodeCount) return;
  EvtNode* n = evt_node_at(w->firstNode);
  // Nodes are a linked list, so each row walks from the first node to its own index.
  for (int32_t i = 0; n && i < index; ++i) n = evt_node_at(n->next);
  if (!n) return;
  int32_t colour = 0;
  if (index == w->nodeListCursor + w->nodeListTop) {
    colour = 5;
    if (on_top(w, 4)) {
      colour = 4;
      // Drawing the cursor row is what selects the node: while this page is on top, editNode
      // follows the cursor and the child list goes back to its first key and column. Without this,
      // a position left from a longer list could carry over to this node.
      w->selectedColumn = w->childCursor = w->childTop = 0;
      w->editNode = evt_addr(n);
    }
    // A negative index means the node has no short name. Otherwise the name is shown beside the
    // list, at a height fixed by the page and not by the row.
    if (n->shortName >= 0 && n->shortName < kEvtShortNameCapacity)
      cell_text(w, x * 12 + 168, w->pageY * 12 + 24, 0, "%.31s", w->shortNames[n->shortName]);
  }
  // The id splits into a type and a ten-bit index: 0xC05 is type 3, index 5.
  const uint32_t type = n->resId >> 10, resIndex = n->resId & 0x3FF;
  if (type == 3 && resIndex >= 900 && resIndex <= 902) {
    // Indices 900 to 902 show as DEFNPC0 to DEFNPC2 in place of the kind name.
    cell_text(w, x * 12, y * 12, colour, "DEFNPC%d", static_cast<int32_t>(resIndex) - 900);
    return;
  }
  cell_text(w, x * 12, y * 12, colour, "%s", kind_name(n->kind));
  if (type == 3 && n->kind != kEvtKindPackUnit)
    cell_text(w, x * 12 + 48, y * 12, colour, "(%d)", resIndex);
  else if (type == 1)
    cell_text(w, x * 12 + 48, y * 12, colour, "(PC%d)", resIndex);
}

int32_t evtMenuNodeListPage(int32_t x, int32_t y, EvtWork* w) {
  FUN_00385990(w, x * 12, y * 12, 108, 180, evt_menu_panel_depth(w));
  for (int32_t r = 0; r < kNodeRows; ++r) evtMenuNodeListDrawRow(x, y + r, w->nodeListTop + r, w);
  // Must come after the rows are drawn, since they have just set editNode to the node under the
  // cursor.
  if (EvtNode* n = evt_node_at(w->editNode)) {
    uint32_t resId = 0;
    if (n->kind == kEvtKindUnit || n->kind == kEvtKindPackUnit) resId = n->resId;
    else if (n->kind == kEvtKindLight && n->object.mode == 3) resId = n->object.targetResId;
    if (resId)
      if (SceneRes* r = MT_Scene_GetRes(resId)) FUN_00396270(50.0f, w, r->pos);
    w->previewedNode = evt_addr(n);
  }
  // With no nodes there is nothing to move over or open, so the pad is not read at all.
  if (!on_top(w, 4) || w->nodeCount <= 0) return 0;
  evtMenuMoveListCursor(&w->nodeListTop, &w->nodeListCursor, w->nodeCount,
                        w->nodeCount < kNodeRows ? w->nodeCount : kNodeRows, kDown, kUp);
  FUN_003625e0(w);
  return evt_menu::confirm_or_back();
}

int32_t evtMenuNodeListCommit(int32_t, int32_t, EvtWork* w) {
  // Page 5 works on editNode, which the cursor row's drawing has already set, so nothing needs to
  // be passed on here.
  evtMenuPushPage(5, 12, 3, w);
  func_005225a8("enter objlist\n");
  return 0;
}
