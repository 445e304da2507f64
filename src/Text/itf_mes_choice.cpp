// Message choices: opening a selection record with hidden options, the cursor and bound buttons,
// the decision with the chosen option's actions, the fade and the scroll back.
#include <cstdio>
#include <cstring>

#include "Kernel/process.h"
#include "Script/scrTraceCode.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_tag_table.h"
#include "Text/fr_text_list.h"
#include "Text/itfPnl.h"
#include "Text/itf_mes_bmd.h"
#include "Text/itf_mes_parts.h"
#include "Text/itf_mes_services.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Runs the option list of a message window from opening to answer. Opening a selection record
// settles which options are hidden, builds a text list for the visible ones and starts a state
// machine that the manager's calculation task steps through opening, choosing, fading and
// scrolling. The script command calls in repeatedly, watches the same choiceState and, once it is
// negative, returns choiceCursor and clears the choice. While the player moves, choiceCursor is a
// visible row; confirming replaces it with the record's option index, while drawnCursor keeps the
// row for drawing.
constexpr const char* kSource = "itfMesManager";
constexpr uint16_t kUp = 0x1000, kDown = 0x4000, kConfirm = 0x40;
constexpr int32_t kNoOption = 32;
constexpr int32_t kChoiceOpening = 1, kChoiceChoosing = 2, kChoiceFading = 3, kChoiceScrolling = 4, kChoiceDone = -1;

ItfMesObject* checked(int32_t handle) {
  ItfMesObject* o = itfMesMngObject(handle);
  // The report does not replace the null result, so callers still have to test what they get.
  if (!o) Q_Assert(kSource, __LINE__);
  return o;
}

// Lists of a chain from its head.
template <class Fn>
void each_list(GuestAddress list, Fn&& fn) {
  if (!list) return;
  for (GuestAddress a = itfMesListFirst(list); a; a = frList(a)->next) fn(frList(a));
}

}  // namespace

// Appends a built chain to another; every list of the new part learns the common head.
GuestAddress itfMesAppendChain(GuestAddress chain, GuestAddress part) {
  if (!part) return chain;
  if (!chain) return part;
  const GuestAddress head = frList(chain)->head, partHead = frList(part)->head;
  // The chain passed in must be its last list, or the lists behind it would be cut off. Returning
  // the new part lets the caller append again behind it.
  frList(chain)->next = partHead;
  frList(partHead)->prev = chain;
  for (GuestAddress a = partHead; a; a = frList(a)->next) frList(a)->head = head;
  return part;
}

namespace {

// The option index at visible position `row` (32 when none).
int32_t option_at(const ItfMesObject* o, int32_t row, int32_t count) {
  // Counts only options whose hidden bit is clear. With mask 0b0101 and four options, row 1 skips
  // 0, passes 1 as row 0, skips 2 and returns 3. The limit of 32 also keeps the shift within the
  // mask.
  for (int32_t i = 0, v = 0; i < count && i < 32; ++i) {
    if (o->hiddenMask & (1u << i)) continue;
    if (v++ == row) return i;
  }
  return kNoOption;
}

int32_t option_count(const ItfMesObject* o) {
  // Record 0 is a valid selection, so a zero here means "none" only when there is no choice list
  // either.
  if (!o->selection && !o->choiceList) return 0;
  const GuestAddress r = qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, o->selection))->record;
  return *qz_guest_ptr<int16_t>(r + kBmdOptionCount);
}

void cue(int32_t n) { itfMesServices().startCue(0, 0, 0, n); }

void repaint(ItfMesObject* o, int32_t from, int32_t to) {
  // The row being left goes back to palette 0 and the row under the cursor gets 6.
  itfMesPaintChoiceRow(o->choiceList, from, o->visibleOptions, 0);
  itfMesPaintChoiceRow(o->choiceList, to, o->visibleOptions, 6);
}

}  // namespace

int32_t itfMesChoiceRowStep(int32_t visible) {
  if (visible <= 0) return 0;
  // Shares 75 units among the rows and drops the fraction: three rows get 25 each, four get 18.
  return static_cast<int32_t>(qzpc_ee_div(75.0f, static_cast<float>(visible)));
}

int32_t itfMesCountClearBits(int32_t n, uint32_t mask) {
  int32_t c = 0;
  for (int32_t i = 0; i < n && i < 32; ++i) c += !(mask & (1u << i));
  return c;
}

void itfMesPaintChoiceRow(GuestAddress list, int32_t row, int32_t, uint8_t palette) {
  int32_t r = -1, y = 0;
  each_list(list, [&](FrTextList* l) {
    // Rows are recognised by height, not by list count: a list opens a new row when it lies at
    // least 100 below the first list of the current one. Lists at y 1928, 1928 and 2128 belong to
    // rows 0, 0 and 1.
    if (r < 0 || l->y >= y + 100) ++r, y = l->y;
    if (r == row)
      for (GuestAddress n = l->first; n; n = frNode(n)->next) frNode(n)->palette = palette;
  });
}

GuestAddress itfMesBuildChoiceList(GuestAddress texts, int32_t count, uint32_t mask, int32_t x, int32_t y, int32_t depth,
                                   int32_t step, uint8_t slot) {
  GuestAddress chain = 0;
  for (int32_t i = 0; i < count && i < 32; ++i) {
    // A hidden option does not advance y, so the visible ones close up without gaps.
    if (mask & (1u << i)) continue;
    const GuestAddress l = frFontBuildTextSimple(x, y, slot, 0, 0, 255, qz_guest_read32(texts + 4 * static_cast<uint32_t>(i)), 0);
    if (!l) continue;
    const int32_t lines = itfMesListLineCount(itfMesListFirst(l), l);
    chain = itfMesAppendChain(chain, l);
    // A step of 0 lets each option take the height of its own lines, so an option of two lines
    // pushes the next one down by two line spacings.
    y += step ? step : lines * static_cast<int32_t>(qz_guest_read32(kFrLineSpacing)) * 8;
  }
  thunk_FUN_003a6360(chain, depth);
  itfMesListSetAlpha(chain, 255);
  return chain;
}

void itfMesMngOpenChoice(int32_t handle, int32_t record) {
  ItfMesObject* o = checked(handle);
  if (!o) return;
  // The old list goes before the record is checked, so a refused record leaves the object without
  // a choice list. choiceState is not touched on that path, which lets the script command see that
  // nothing opened.
  if (o->choiceList) frFontListRelease(o->choiceList);
  o->choiceList = 0;
  // Mend: a record outside the file or of another kind is refused (the console read it anyway).
  if (record < 0 || record >= itfMesRecordCount(o->image)) return;
  const auto* entry = qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, record));
  if (entry->kind != kBmdSelectionRecord) {
    Q_Assert(kSource, __LINE__);
    return;
  }
  const int32_t count = *qz_guest_ptr<int16_t>(entry->record + kBmdOptionCount);
  const GuestAddress texts = entry->record + kBmdOptions;
  uint32_t added = 0;
  for (int32_t i = 0; i < count && i < 32; ++i) {
    // Options that are already hidden do not have their tag run. For the others, bit 0x20 of the
    // text flags after the run decides whether the option is hidden too.
    if (o->hiddenMask & (1u << i)) continue;
    frFontRunTagInText(qz_guest_read32(texts + 4 * static_cast<uint32_t>(i)), 0, 0xF340);
    if (qz_guest_read32(kFrTextFlags) & 0x20) added |= 1u << i;
  }
  // The new bits are added to the mask set beforehand, and the merged mask then governs the row
  // count, the list and the later mapping from row to option.
  o->hiddenMask |= added;
  const int32_t v = itfMesCountClearBits(count, o->hiddenMask);
  o->selection = record;
  // Mend: with every option hidden the choice is decided at once with option 32 (the console's
  // row step came from 75 / 0, whose conversion to an integer is undefined).
  if (v == 0) {
    o->visibleOptions = 0;
    o->choiceCursor = o->drawnCursor = kNoOption;
    itfMesSetBits(o, kMesChoiceBits, kMesChoiceDecided);
    o->choiceState = kChoiceDone;
    return;
  }
  int32_t x = o->choiceX, y, step = 0;
  // Type 4 places its rows in a fixed area. Four rows use a step of 200 from 1928; other counts
  // divide 600 units and start about half a step down. Three rows give s = 25, a step of 200 and y
  // = 24 * 4 + 1928 = 2024. itfMesDrawChoiceCursor repeats this arithmetic, so the two must change
  // together.
  if (o->windowType == 4) {
    x = o->choiceX = 3824;
    if (v == 4) {
      step = 200;
      y = 1928;
    } else {
      const int32_t s = itfMesChoiceRowStep(v);
      step = s * 8;
      y = (s & ~1) * 4 + 1928;
    }
  } else {
    // Places the list so that rows of 200 end at choiceY: with three rows and choiceY 3904 they
    // lie at 3504, 3704 and 3904.
    y = o->choiceY - 200 * v + 200;
  }
  itfMesPrepareText(o);
  o->choiceList = itfMesBuildChoiceList(texts, count, o->hiddenMask, x, y, o->depth, step, 1);
  o->visibleOptions = static_cast<int16_t>(v);
  itfMesSetBits(o, kMesChoiceBits, kMesChoiceBuilding);
  // The frame functions measure choiceList and read visibleOptions, so both have to be set before
  // this call.
  if (o->windowType == 4) itfMesCreateChoiceFrameType4(itfMesAddr(o));
  else if (o->windowType == 3) FUN_003a3530(itfMesAddr(o));
  o->choiceState = kChoiceOpening;
}

namespace {

// A choice frame panel of the given kind over the rectangle, at the object's depth, opening.
void choice_frame(ItfMesObject* o, int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The previous panel is released first, so the object holds one choice frame at a time.
  if (o->choiceFrame) itfPnlRelease(o->choiceFrame);
  o->choiceFrame = itfPnlRegist2(kind, qz_guest_read32(kMesPanelOwner));
  itfPnlSetPosition(o->choiceFrame, x0, y0, x1, y1, o->depth);
  itfPnlSetColor(o->choiceFrame, 0, 0, 0, 0);
  itfMesSetBits(o, kMesChoiceFrames, kMesChoiceFrameOpening);
}

}  // namespace

void itfMesCreateChoiceFrameType4(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  const int32_t w = itfMesListWidth(o->choiceList) / 2, v = o->visibleOptions;
  // The frame extends half the list width to each side of x 3824 and grows by 200 a row: three
  // rows reach from 1928 to 2728.
  choice_frame(o, 11, 3824 - w, 1928, 3824 + w, 200 * v + 2128);
}

void FUN_003a3530(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  // The rows are centred on x 4096 first; the frame then leaves 512 units beyond half the list
  // width on both sides.
  frFontListCenterRows(4096, 1200, o->choiceList);
  const int32_t w = itfMesListWidth(o->choiceList) / 2, v = o->visibleOptions;
  choice_frame(o, 9, 3584 - w, 1072, 4608 + w, 200 * v + 1328);
}

void itfMesClearChoice(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (!o) return;
  // Only the list is released here. The frame panel stays with the object until
  // itfMesReleaseFrames or the next choice_frame.
  if (o->choiceList) frFontListRelease(o->choiceList);
  itfMesChoiceReset(object);
  o->flags &= ~0x40038u;
}
void itfMesChoiceReset(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  // Forgets the list without releasing it, so a caller that still owns one must release it first.
  // The hidden mask is cleared too, which makes a mask last for one choice.
  o->choiceList = 0;
  o->visibleOptions = 0;
  o->hiddenMask = 0;
  o->choiceState = 0;
  o->choiceCursor = o->drawnCursor = -1;
}
void itfMesMngClearChoice(int32_t handle) {
  if (ItfMesObject* o = checked(handle)) itfMesClearChoice(itfMesAddr(o));
}
int32_t itfMesMngGetChoiceState(int32_t handle) {
  ItfMesObject* o = checked(handle);
  return o ? o->choiceState : 0;
}
void itfMesMngSetChoiceState(int32_t handle, int32_t value) {
  if (ItfMesObject* o = checked(handle)) o->choiceState = static_cast<int16_t>(value);
}
int32_t itfMesMngGetChoiceCursor(int32_t handle) {
  ItfMesObject* o = checked(handle);
  return o ? o->choiceCursor : -1;
}
int32_t itfMesMngGetChoiceCursorAlt(int32_t handle) { return itfMesMngGetChoiceCursor(handle); }
void itfMesMngSetChoiceCursor(int32_t handle, int32_t option) {
  ItfMesObject* o = checked(handle);
  if (!o) return;
  int32_t row = 0;
  // Turns an option index into its visible row. With mask 0b0010, option 3 has three clear bits up
  // to and including itself, which makes it row 2. Hidden or out-of-range options fall back to row
  // 0.
  if (option >= 0 && option < 32 && !(o->hiddenMask & (1u << option)))
    row = itfMesCountClearBits(option + 1, o->hiddenMask) - 1;
  o->choiceCursor = o->drawnCursor = static_cast<int16_t>(row);
}
void itfMesMngSetChoiceHiddenMask(int32_t handle, uint32_t mask) {
  if (ItfMesObject* o = checked(handle)) o->hiddenMask = mask;
}
void itfMesMngBindChoiceButton(int32_t handle, int32_t button, int32_t option) {
  ItfMesObject* o = checked(handle);
  // Buttons 12 and 14 are the bits of kUp and kDown, which move the cursor and so cannot be bound.
  // Button 6 is the bit of kConfirm and is stored as 5 instead.
  if (!o || button < 0 || button == 12 || button == 14) return;
  if (button == 6) button = 5;
  // Binding a button again changes its option in place, so each button has at most one entry among
  // the 15.
  for (int32_t i = 0; i < o->boundButtons; ++i)
    if (o->buttons[i][0] == button) {
      o->buttons[i][1] = static_cast<int16_t>(option);
      return;
    }
  if (o->boundButtons >= 15) return;
  o->buttons[o->boundButtons][0] = static_cast<int16_t>(button);
  o->buttons[o->boundButtons][1] = static_cast<int16_t>(option);
  ++o->boundButtons;
}

int32_t itfMesFindBoundChoice(GuestAddress object) {
  const ItfMesObject* o = itfMesObj(object);
  const uint16_t pressed = itfMesPadWords().pressed;
  for (int32_t i = 0; i < o->boundButtons && i < 15; ++i)
    if (o->buttons[i][0] < 16 && (pressed & (1u << o->buttons[i][0]))) return o->buttons[i][1];
  return -1;
}

namespace {
void move_cursor(ItfMesObject* o, int32_t to) {
  // Repainting needs the old cursor to restore its row, so it comes before the assignment.
  repaint(o, o->choiceCursor, to);
  o->choiceCursor = o->drawnCursor = static_cast<int16_t>(to);
  cue(0);
  // The cursor's bounce starts again; its marker bit stays, or the moved cursor would vanish.
  o->markerSettled = o->markerStep = o->markerOffset = 0;
}
}  // namespace

int32_t itfMesUpdateChoiceInput(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  const ItfMesPad pad = itfMesPadWords();
  const int32_t last = o->visibleOptions - 1;
  if ((pad.repeat | pad.stickRepeat) & kUp) {
    // A held direction keeps moving through the repeat words but stops at the end of the list;
    // going round to the other end takes a fresh press.
    if (o->choiceCursor > 0) { move_cursor(o, o->choiceCursor - 1); return 0; }
    if ((pad.pressed | pad.stickPressed) & kUp) { move_cursor(o, last); return 0; }
    return 0;
  }
  if ((pad.repeat | pad.stickRepeat) & kDown) {
    if (o->choiceCursor < last) { move_cursor(o, o->choiceCursor + 1); return 0; }
    if ((pad.pressed | pad.stickPressed) & kDown) { move_cursor(o, 0); return 0; }
    return 0;
  }
  if (pad.pressed & kConfirm) {
    cue(1);
    qzpf_printf("ok button push\n", 0);
    // From here the cursor is an option index that the script can use: with option 0 hidden, row 0
    // becomes option 1. drawnCursor is left alone so that the marker stays on its row.
    o->choiceCursor = static_cast<int16_t>(option_at(o, o->choiceCursor, option_count(o)));
    return 1;
  }
  for (int32_t i = 0; i < o->boundButtons && i < 15; ++i) {
    if (o->buttons[i][0] >= 16 || !(pad.pressed & (1u << o->buttons[i][0]))) continue;  // no such pad bit
    const int32_t option = o->buttons[i][1];
    // A button bound to a negative option takes the press without deciding, and later bindings are
    // not looked at in that call.
    if (option < 0) return 0;
    cue(2);
    if (option != o->choiceCursor) {
      repaint(o, o->choiceCursor, option);
      o->choiceCursor = o->drawnCursor = static_cast<int16_t>(option);
    }
    return 1;
  }
  return 0;
}

void itfMesUpdateChoice(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (!o) return;
  const bool frameOpening = (o->flags & kMesChoiceFrames) == kMesChoiceFrameOpening;
  switch (o->choiceState) {
    case kChoiceOpening:
      if (o->windowType == 2) {
        // e is the top of the option rows and f the bottom of the page text. With four options at
        // choiceY 3904 and three lines from textY 2840, e is 3304 and f is 3440, so the text must
        // scroll up before the options can show.
        const int32_t e = o->choiceY - 200 * o->visibleOptions + 200, f = 200 * o->lineCount + o->textY;
        if (e < f && o->pageList) {
          // 2840 is the starting textY, so the frame is resized before the text has moved. An
          // overlap of 136 gives 136 - 8 + 64 = 192; an exact multiple of 64 still gains another
          // 64.
          if (o->textY == 2840 && o->windowFrame) {
            const int32_t d = f - e;
            itfPnl(o->windowFrame)->height = d - d % 64 + 64;
          }
          itfMesScrollWindow(object, -64);
          return;
        }
        if (frameOpening) return;
        for (GuestAddress a = o->pageList; a; a = frList(a)->prev)
          for (GuestAddress n = frList(a)->first; n; n = frNode(n)->next) frNode(n)->palette = 0;
      } else {
        if (frameOpening) return;
        if (o->labelList) frFontSetListColor(o->labelList, 0xFFFFFF80u);
        if (o->pageList) frFontSetListColor(o->pageList, 0xFFFFFF80u);
        if (o->windowType == 4) {
          if (o->labelList) frFontSetListPalette(o->labelList, 0), frFontSetListMode(o->labelList, 0);
          if (o->pageList) frFontSetListMode(o->pageList, 0);
        }
      }
      itfMesSetBits(o, kMesChoiceBits, kMesChoiceRevealing);
      o->choiceState = kChoiceChoosing;
      break;
    case kChoiceChoosing:
      // Input counts only once the choice bits read waiting, so presses made while the options are
      // being revealed decide nothing.
      if ((o->flags & kMesChoiceBits) != kMesChoiceWaiting || !itfMesUpdateChoiceInput(object)) break;
      o->choiceList = frFontListReleaseWhenFaded(o->choiceList);
      // The cursor is already an option index here, and the range test keeps kNoOption from
      // indexing the text array. Flag 0x0080 is set only while the chosen option's tag runs.
      if (o->choiceCursor >= 0 && o->choiceCursor < option_count(o)) {
        const GuestAddress r = qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, o->selection))->record;
        frFontSetFlagBits(0x0080);
        frFontRunTagInText(qz_guest_read32(r + kBmdOptions + 4 * static_cast<uint32_t>(o->choiceCursor)), 0, 0xF541);
        frFontClearFlagBits(0x0080);
      }
      o->markerSettled = 1;
      // 127 lies far outside the bounce table, so markerSettled must be 1 with it:
      // itfMesUpdateMarker then returns before using the step.
      o->markerStep = 127;
      if ((o->flags & kMesChoiceFrames) == kMesChoiceFrameOpen) itfMesSetBits(o, kMesChoiceFrames, kMesChoiceFrameClosing);
      itfMesSetBits(o, kMesChoiceBits, kMesChoiceDecided);
      o->choiceFade = 128;
      o->choiceState = kChoiceFading;
      break;
    case kChoiceFading:
      o->choiceFade = static_cast<int16_t>(o->choiceFade - 16);
      // The fade falls from 128 by 16 a step and ends on reaching 16, which takes seven steps.
      if (o->choiceFade <= 16) {
        o->choiceFade = 0;
        o->choiceState = kChoiceScrolling;
        itfMesResetMarker(o);
      }
      break;
    case kChoiceScrolling:
      // Scrolls the page back by 64 a step until textY is at its starting 2840 again; without a
      // page the choice is done at once.
      if (o->pageList && o->textY <= 2839) {
        itfMesScrollWindow(object, 64);
        break;
      }
      o->choiceState = kChoiceDone;
      break;
    default:
      break;
  }
}

void itfMesDrawChoiceCursor(GuestAddress object) {
  const ItfMesObject* o = itfMesObj(object);
  if (!(o->markerBits & 2) || o->drawnCursor == -1) return;
  int32_t rowY;
  if (o->visibleOptions == 4) {
    rowY = 200 * o->drawnCursor + 1928;
  } else {
    const int32_t s = itfMesChoiceRowStep(o->visibleOptions);
    // Same layout as in itfMesMngOpenChoice: row 1 of three is 200 + 96 + 1928 = 2224. Text units
    // are eight to one sprite unit, hence the division below.
    rowY = o->drawnCursor * s * 8 + (s & ~1) * 4 + 1928;
  }
  itfMesDrawWindowSprite(225, rowY / 8 + 2, 0, 255, 18);
  itfMesDrawWindowSprite(561, rowY / 8 + 2, 0, 255, 19);
}

void FUN_003a8260(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (!(o->markerBits & 2) || o->drawnCursor == -1 || !o->choiceList) return;
  o->widestRow = itfMesListWidth(o->choiceList);
  o->cursorColumn = frList(itfMesListFirst(o->choiceList))->x;
  int32_t position[2] = {0, 0};
  frFontListRowPosition(position, o->drawnCursor, o->choiceList);
  qzpf_printf("%s drawCursolVist\n", 0, kSource);
}

// ---- Script commands ----

int32_t itfMesCmdWindowChoose() {
  const int32_t h = scrGetMesHandleIdx();
  ItfMesObject* o = itfMesMngObject(h);
  if (!o) return 1;
  // A result of 0 keeps the command waiting and 1 ends it. State 0 means that the choice has yet
  // to be opened, so the first call opens it and later ones only watch the state.
  if (o->choiceState == 0) {
    itfMesMngOpenChoice(h, scrGetIntPara(0));
    if (o->choiceState == 0) return 1;  // nothing opened: the command ends
    return 0;
  }
  if (o->choiceState < 0) {
    o->choiceState = 0;
    // The answer has to be handed over before the clear, which sets the cursor to -1. When all
    // options were hidden, the script receives 32.
    scrSetIntReturnVal(o->choiceCursor);
    itfMesClearChoice(itfMesAddr(o));
    return 1;
  }
  return 0;
}

int32_t itfMesCmdWindowBindChoiceButton() {
  const int32_t h = scrGetMesHandleIdx();
  if (h >= 0) itfMesMngBindChoiceButton(h, scrGetIntPara(0), scrGetIntPara(1));
  return 1;
}

QZ_NATIVE(0x3A3530, FUN_003a3530, "vi");
QZ_PATCH(0x7B92C8, itfMesCmdWindowChoose, "i");
QZ_PATCH(0x7B93F0, itfMesCmdWindowBindChoiceButton, "i");
