// Message pages: the request of a record, the page builder with its carried style, the paging
// step with confirm and skip, the speaker label and its frame.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "Text/itfPnl.h"
#include "Text/text.h"
#include "Text/itf_mes_bmd.h"
#include "Text/itf_mes_parts.h"
#include "Text/itf_mes_services.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char* kSource = "itfMesManager";
// Pad bit masks. kConfirm holds two bits and either one is enough, since the tests below only ask
// for a non-zero result.
constexpr uint16_t kConfirm = 0x20 | 0x40, kSkip = 0x10;

// Looks up a handle and asserts when it has no object, but still returns null, so callers must
// test the result before using it.
ItfMesObject* checked(int32_t handle) {
  ItfMesObject* o = itfMesMngObject(handle);
  if (!o) Q_Assert(kSource, __LINE__);
  return o;
}

// Callback handed to itfMesSpeakerText with the message object as its untyped first argument.
GuestAddress variable_text(void* object, int32_t slot) {
  return static_cast<ItfMesObject*>(object)->slotText[slot];
}

// Takes the handle by reference and zeroes it, so a second release of the same field does nothing.
void release(GuestAddress& list) {
  if (list) frFontListRelease(list);
  list = 0;
}

// Every list of a chain, from its head.
template <class Fn>
void each_list(GuestAddress list, Fn&& fn) {
  // Any run of the chain may be passed, because the walk starts over from its head. The next link
  // is read after fn returns, so fn must not free the run it is given.
  if (!list) return;
  for (GuestAddress a = itfMesListFirst(list); a; a = frList(a)->next) fn(frList(a));
}

// The label list of a text at the label position: slot 0, palette 1, effect 0, shown at once;
// a first row under 105 pixels is centred on x = 1,472.
GuestAddress build_label(ItfMesObject* o, GuestAddress text) {
  if (!text) return 0;
  const GuestAddress l = frFontBuildTextSimple(o->labelX, o->labelY, 0, 1, 0, 255, text, 0);
  if (!l) return 0;
  // Row widths are in 1/16 pixel and the division truncates: 1679 gives 104 and is centred, 1680
  // gives 105 and stays at labelX.
  if (frFontListRowWidth(0, l) / 16 < 105) frFontListCenterRows(1472, o->labelY, l);
  thunk_FUN_003a6360(l, o->depth);
  return l;
}

void finish_label(ItfMesObject* o) {
  if (!o->labelList) return;
  frFontSetListColor(o->labelList, 0xFFFFFFFFu);
  frFontSetListPalette(o->labelList, 1);
}

}  // namespace

// Mend: an id with bit 15 names a variable slot; the console's label lookup read the speaker-name
// table at that id, past its end, so such ids take the slot's text as the record's speaker does.
GuestAddress itfMesGetLabelText(const ItfMesObject* o) {
  return itfMesSpeakerText(o->image, o->speaker, variable_text, const_cast<ItfMesObject*>(o));
}

// The words fill ItfMesPad by position, so the order of the offsets must match the order of its
// fields. The paging step reads pressed for confirm and held for skip.
ItfMesPad itfMesPadWords() {
  auto w = [](uint32_t off) { return *qz_guest_ptr<uint16_t>(kwln::kPads + off); };
  return {w(0x0C), w(0x0E), w(0x12), w(0x18), w(0x1A)};
}

// The text slots belong to the font system and not to one object, so an object's table has to be
// applied again before its text is built.
void itfMesApplySlotTable(const GuestAddress* slots) {
  for (int32_t s = 0; s < kMesSlotCount; ++s) frFontSetTextSlot(s, slots[s]);
}

// Must run before a build that may use the object's variables or font. The system font slot is
// reloaded only when it holds a different image, so repeated calls for one object stay cheap.
void itfMesPrepareText(ItfMesObject* o) {
  itfMesApplySlotTable(o->slotText);
  // The file does not record its font's size: the font is checked against the end of guest RAM.
  if (o->font && o->font < kGuestRamEnd && frFontSlot(kFrSystemSlot)->image != o->font)
    frFontLoadSystemSlot(o->font, kGuestRamEnd - o->font);
}

void itfMesListEnableVisible(GuestAddress list) {
  each_list(list, [](FrTextList* l) {
    // Only runs whose first glyph has effect 0 are completed: full speed, waits skipped and the
    // low colour byte, the alpha, set to 255. Runs that start with another effect keep their own
    // reveal.
    if (l->first && frNode(l->first)->effect == 0) {
      l->speed = 255;
      l->skipWaits = 1;
      for (GuestAddress n = l->first; n; n = frNode(n)->next) frNode(n)->colour |= 0xFF;
    }
  });
}
// Offsets are in list units, 1/16 pixel across and 1/8 pixel down, the scale
// itfMesMngBuildRecordText converts to.
void itfMesListMove(GuestAddress list, int32_t dx, int32_t dy) {
  each_list(list, [&](FrTextList* l) { l->x += dx, l->y += dy; });
}
// Replaces the low byte of each glyph's colour and keeps the other three.
void itfMesListSetAlpha(GuestAddress list, uint8_t alpha) {
  each_list(list, [&](FrTextList* l) {
    for (GuestAddress n = l->first; n; n = frNode(n)->next) frNode(n)->colour = (frNode(n)->colour & ~0xFFu) | alpha;
  });
}
void thunk_FUN_003a6360(GuestAddress list, int32_t depth) {
  each_list(list, [&](FrTextList* l) { frFontSetListDepth(qz_h2g(l), static_cast<float>(depth)); });
}
int32_t itfMesListLineCount(GuestAddress first, GuestAddress last) {
  const int32_t h = static_cast<int32_t>(qz_guest_read32(kFrLineSpacing));
  if (!first || !last || h <= 0) return 1;  // no spacing: one row
  // Run heights are in 1/8 pixel while the spacing is in pixels. With a spacing of 20 and runs 160
  // units apart, 160 / 8 / 20 + 1 gives 2 rows.
  return ((frList(last)->y - frList(first)->y) / 8) / h + 1;
}
GuestAddress itfMesListFirst(GuestAddress list) { return list ? frList(list)->head : 0; }
// Writes four adjacent bytes: slot, palette, effect, speed. The nextSlot, nextPalette, nextEffect
// and nextSpeed fields of the object must therefore stay together in that order. The speed comes
// from the newest run even when it has no glyphs; the other three are then left as they were.
void itfMesRowCaptureStyle(GuestAddress list, GuestAddress style) {
  if (!list) return;
  const FrTextList* newest = frList(list);
  uint8_t* s = qz_guest_ptr<uint8_t>(style);
  s[3] = newest->speed;
  if (!newest->last) return;
  const FrGlyphNode* g = frNode(newest->last);
  s[0] = g->slot, s[1] = g->palette, s[2] = g->effect;
}
// Returns the widest row in 1/16 pixel. The counter is an index of runs, so runs sharing a row are
// stepped over together: with runs at y 0, 0 and 160 it measures at index 0, jumps to 2, measures
// again and ends at 3. A run always passes its own height test, so each turn advances.
int32_t itfMesListWidth(GuestAddress list) {
  int32_t widest = 0;
  for (int32_t row = 0, n = frFontCountRuns(list); row < n;) {
    widest = std::max(widest, frFontListRowWidth(row, list));
    // The next row starts at the first run at least 100 units lower.
    GuestAddress a = frList(list)->head;
    for (int32_t i = 0; i < row; ++i) a = frList(a)->next;
    const int32_t y = frList(a)->y;
    while (a && frList(a)->y < y + 100) a = frList(a)->next, ++row;
  }
  return widest;
}

void itfMesResetMarker(ItfMesObject* o) {
  o->markerBits = 0;
  o->markerSettled = o->markerStep = o->markerOffset = 0;
  o->completeFrames = 0;
  o->markerX = 568;
  o->markerY = 395;
}

// Replaces the page list with the page at pageIndex. The build starts in the style carried from
// the previous page and ends by storing the style for the next one. The old list is released
// first, so a page without text leaves pageList at 0.
void itfMesBuildPageText(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  release(o->pageList);
  const GuestAddress text = itfMesRecordTextAt(o->record, o->pageIndex);
  if (!text) {
    Q_Assert(kSource, __LINE__);
    return;
  }
  const bool dialog = o->windowType == 4 && (o->flags & kMesUsesFramePanel);
  // Line spacing and height scale are global to the font code, so they are changed for this one
  // build and put back right after it.
  if (dialog) {
    frFontSetLineSpacing(20);
    qz_guest_write32(kFrHeightScale, 116);
  }
  const GuestAddress list =
      frFontBuildTextSimple(o->textX, o->textY, o->nextSlot, o->nextPalette, o->nextEffect, o->nextSpeed, text, 0);
  // Kept in a local before other text is built, such as the inline label at the end of this
  // function.
  const uint32_t built = qz_guest_read32(kFrTextFlags);
  if (dialog) {
    frFontResetLineSpacing();
    qz_guest_write32(kFrHeightScale, 0);
  }
  if (list) {
    const GuestAddress first = itfMesListFirst(list);
    // The returned handle is the newest run, so it serves as the last row of the count. In pixels
    // the centre is x 256, with y 396 for a single row and 383 for more.
    if (o->windowType == 3) frFontListCenterRows(4096, itfMesListLineCount(first, list) == 1 ? 3168 : 3064, list);
    if (!(o->flags & kMesNeverAtOnce) && (*qz_guest_ptr<uint16_t>(kMesManagerFlags) & 1)) itfMesListEnableVisible(list);
    itfMesRowCaptureStyle(list, object + offsetof(ItfMesObject, nextSlot));
  }
  // With both bits clear, itfMesUpdateRow turns the page without waiting for a button.
  o->endFlags = static_cast<uint8_t>(built & 3);
  itfMesSetBits(o, kMesLabelHidden, (built & 2) ? kMesLabelHidden : 0);
  // Both flags are decided anew for each page. Bit 0x80 wins over 0x40: it advances on the wait
  // and blocks the buttons, while 0x40 advances but still accepts them.
  if (built & 0x80) o->flags |= kMesNoInput | kMesAdvanceOnWait;
  else if (built & 0x40) o->flags = (o->flags | kMesAdvanceOnWait) & ~kMesNoInput;
  else o->flags &= ~(kMesNoInput | kMesAdvanceOnWait);
  // The callback runs before the new list is stored, so it sees pageList as 0.
  if ((built & 0x04) && o->pageCallback)
    qz_fn_call_target<void(GuestAddress)>(o->pageCallback, qz_fn_sig_parse("vi"))(object);
  if (list) {
    thunk_FUN_003a6360(list, o->depth);
    o->lineCount = static_cast<int16_t>(itfMesListLineCount(itfMesListFirst(list), list));
  }
  if (built & 0x10) itfMesSetInlineLabel(object, kMesInlineLabel);
  o->pageList = list;
}

// Clearing the speaker marks the label as belonging to no record. A request whose record has no
// speaker then finds no change and keeps this label, while one with a speaker replaces it.
void itfMesSetInlineLabel(GuestAddress object, GuestAddress text) {
  ItfMesObject* o = itfMesObj(object);
  release(o->labelList);
  o->labelList = build_label(o, text);
  o->speaker = kBmdNoSpeaker;
}

// Starts a message at the given page and returns 1, or 0 when nothing was started. The carried
// style is not reset here, so text continues in the style of the previous message unless
// itfMesReleaseRowText ran in between.
int32_t itfMesMngRequestMessage(int32_t handle, int32_t record, int32_t firstPage) {
  ItfMesObject* o = checked(handle);
  if (!o) return 0;
  // Mend: a record outside the file or of another kind is refused (the console read it as a message).
  if (record < 0 || record >= itfMesRecordCount(o->image)) return 0;
  const auto* entry = qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, record));
  if (entry->kind != kBmdMessageRecord) {
    Q_Assert(kSource, __LINE__);
    return 0;
  }
  o->record = entry->record;
  o->pageIndex = static_cast<int16_t>(firstPage);
  o->pageCount = *qz_guest_ptr<int16_t>(entry->record + kBmdPageCount);
  if (o->pageCount == 0) return 0;
  const GuestAddress object = itfMesAddr(o);
  // Variables and font have to be in place before the page and the label are built.
  itfMesPrepareText(o);
  // The flag bit is raised for the page build only; the label below is built without it.
  frFontSetFlagBits(0x0100);
  itfMesBuildPageText(object);
  frFontClearFlagBits(0x0100);
  const uint16_t speaker = *qz_guest_ptr<uint16_t>(entry->record + kBmdSpeaker);
  // The same speaker keeps the existing label and frame. A new speaker also drops the frame,
  // because its width was taken from the old name. A change to no speaker releases only the text,
  // and the frame is left to fade out.
  if (speaker != o->speaker) {
    release(o->labelList);
    o->speaker = speaker;
    if (speaker != kBmdNoSpeaker) {
      if (o->labelFrame) itfPnlRelease(o->labelFrame);
      o->labelFrame = 0;
      itfMesSetBits(o, kMesLabelFrameStates, 0);
      o->labelList = build_label(o, itfMesGetLabelText(o));
    }
  }
  finish_label(o);
  itfMesUpdateLabelFrame(object);
  const uint32_t frame = o->flags & kMesFrameStates;
  // With a frame panel that is absent or closing, the window has to open first and the page waits
  // for it. Otherwise the text starts to appear at once.
  if ((o->flags & kMesUsesFramePanel) && (frame == 0 || frame == kMesFrameClosing)) {
    qzpf_printf("open message request!!\n", 0);
    itfMesCreateWindowFrame(object);
    itfPnlRunResetStep(o->windowFrame);
    itfMesSetPageState(o, kMesPageWaitFrame);
  } else {
    itfMesSetPageState(o, kMesPageRevealing);
  }
  // State 1 lets itfMesUpdateRow work on this row; that function sets 255 once the message is
  // done.
  o->rowState = 1;
  // Makes the first update ignore the buttons, so the press that led to this message does not also
  // complete its page.
  o->flags |= kMesFirstFrame;
  qzpf_printf("itfMesMngRequestMessage() type=%d \n", 0, static_cast<int32_t>(o->windowType));
  return 1;
}

void itfMesUpdateLabelFrame(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (o->labelList && !(o->flags & kMesLabelHidden)) {
    // The frame is sized only when it is created. Its margins are 45 pixels on the left and right
    // (720 / 16), and it reaches from 13 pixels above labelY to 34 below (104 / 8, 272 / 8).
    if (!o->labelFrame) {
      o->labelFrame = itfPnlRegist2(7, qz_guest_read32(kMesPanelOwner));
      const int32_t w = itfMesListWidth(o->labelList);
      itfPnlSetPosition(o->labelFrame, o->labelX - 720, o->labelY - 104, o->labelX + w + 720, o->labelY + 272, o->depth);
      // Starts with the last component at 0; the fade-in state set below is what marks it to
      // appear.
      itfPnlSetColor(o->labelFrame, 127, 127, 127, 0);
    }
    itfMesSetBits(o, kMesLabelFrameStates, kMesLabelFadingIn);
  } else if (o->labelFrame) {
    itfMesSetBits(o, kMesLabelFrameStates, kMesLabelFadingOut);
  }
}

void itfMesUpdateRow(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (!o || o->rowState != 1) return;
  const ItfMesPad pad = itfMesPadWords();
  const bool noInput = o->flags & kMesNoInput;
  // The lock stops only the held skip button; confirm still works.
  const bool skipFree = !(qz_guest_read32(kMesSkipLock) & 1);
  if (itfMesPageState(o) != kMesPageComplete) {
    const bool fresh = !(o->flags & (kMesFirstFrame | kMesNeverAtOnce));
    // A press during the reveal shows the rest of the page and its label but does not turn it.
    // Turning is considered only in a later update, once the page state is complete.
    if (!noInput && fresh && ((pad.pressed & kConfirm) || ((pad.held & kSkip) && skipFree))) {
      frFontEnableList(o->pageList);
      frFontEnableList(o->labelList);
    }
    o->flags &= ~kMesFirstFrame;
    return;
  }
  ++o->completeFrames;
  // Without paging the row is finished as soon as its current page is complete, whatever pages
  // remain.
  if (o->flags & kMesNoPaging) {
    o->rowState = 255;
    return;
  }
  if (!(o->flags & kMesNoMarker)) o->markerBits = 1;
  // Confirm can turn the page in its first complete frame, while a held skip waits for the fifth,
  // so each page stays readable for a moment. The last two conditions ignore noInput, which is how
  // pages with blocked buttons still move on.
  const bool turn = (!noInput && (pad.pressed & kConfirm)) ||
                    (!noInput && o->completeFrames >= 5 && (pad.held & kSkip) && skipFree) || o->endFlags == 0 ||
                    ((o->flags & kMesAdvanceOnWait) && FUN_003b1710(o->pageList) != 0);
  if (!turn) return;
  qzpf_printf("push kai page button!!\n", 0);
  // Saved because the reset below moves the marker to its default place; window type 6 puts it
  // back.
  const int16_t mx = o->markerX, my = o->markerY;
  itfMesResetMarker(o);
  ++o->pageIndex;
  itfMesServices().stopChannel(2, 0);
  // pageIndex has already been advanced: with 3 pages, leaving page 1 gives 2 and builds the last
  // page, and leaving page 2 gives 3 and ends the row.
  if (o->pageIndex < o->pageCount) {
    itfMesPrepareText(o);
    itfMesBuildPageText(object);
    if (o->windowType == 6 && o->pageList) {
      frFontSetListMode(o->pageList, 32);
      FUN_003b0c20(o->pageList, 0);
      frFontSetListSlot(o->pageList, 0);
      frFontSetListPalette(o->pageList, 0);
      o->markerX = mx, o->markerY = my;
    }
    itfMesUpdateLabelFrame(object);
    itfMesSetPageState(o, kMesPageRevealing);
  } else {
    o->rowState = 255;
  }
}

// Empties the row and returns the carried style to its defaults: slot 0, palette 0, effect 0,
// speed 255. Without withLabel the label and speaker stay, so a following request by the same
// speaker reuses them.
void itfMesReleaseRowText(GuestAddress object, int32_t withLabel) {
  ItfMesObject* o = itfMesObj(object);
  if (!o) return;
  release(o->pageList);
  o->record = 0;
  o->rowState = 0;
  o->pageCount = 0;
  o->nextSlot = o->nextPalette = o->nextEffect = 0;
  o->nextSpeed = 0xFF;
  o->lineCount = o->pageIndex = 0;
  o->flags &= ~0x20007u;
  if (withLabel) {
    release(o->labelList);
    o->speaker = kBmdNoSpeaker;
  }
}
void itfMesMngReleaseRowText(int32_t handle, int32_t withLabel) {
  if (ItfMesObject* o = checked(handle)) itfMesReleaseRowText(itfMesAddr(o), withLabel);
}

void itfMesMngSetRowPosition(int32_t handle, int32_t x, int32_t y) {
  ItfMesObject* o = checked(handle);
  if (!o || (o->textX == x && o->textY == y)) return;
  // The list is shifted by the difference and not rebuilt, so reveal progress and the offsets
  // between runs survive. The old position must still be in textX and textY here.
  itfMesListMove(o->pageList, x - o->textX, y - o->textY);
  o->textX = x, o->textY = y;
}

// Returns the widest row of a page in 1/16 pixel, or 0 when there is no such text. The page is
// built as a temporary list and released again, so the object's current page and carried style are
// untouched.
int32_t itfMesMngMeasureText(int32_t handle, int32_t record, int32_t page) {
  ItfMesObject* o = checked(handle);
  // Mend: a record outside the file or a selection record has no pages to measure.
  if (!o || record < 0 || record >= itfMesRecordCount(o->image)) return 0;
  const auto* entry = qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, record));
  if (entry->kind != kBmdMessageRecord || *qz_guest_ptr<int16_t>(entry->record + kBmdPageCount) <= 0) return 0;
  const GuestAddress text = itfMesRecordTextAt(entry->record, page);
  if (!text) return 0;
  itfMesPrepareText(o);
  // Built from style slot 0 with palette 0, as a fresh request starts; only the widths are read.
  GuestAddress list = frFontBuildTextSimple(0, 0, 0, 0, 0, 255, text, 0);
  const int32_t width = list ? itfMesListWidth(list) : 0;  // already in 1/16 pixels
  release(list);
  return width;
}

void itfMesMngSetMarkerPosition(int32_t handle, int32_t x, int32_t y) {
  if (ItfMesObject* o = checked(handle)) o->markerX = static_cast<int16_t>(x), o->markerY = static_cast<int16_t>(y);
}

// ---- Record texts ----

GuestAddress itfMesMngBuildRecordText(int32_t x, int32_t y, int32_t, uint32_t colour, int32_t slot, int32_t palette,
                                      int32_t options, int32_t handle, int32_t record) {
  // Builds with whatever text slots and system font are current, so a caller that needs the
  // handle's own must apply them first. The caller owns the returned list.
  ItfMesObject* o = checked(handle);
  // Mend: a record outside the file has no entry to read: none.
  if (!o || record < 0 || record >= itfMesRecordCount(o->image)) return 0;
  const auto* entry = qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, record));
  const GuestAddress text = entry->kind == kBmdMessageRecord ? itfMesRecordTextAt(entry->record, 0) : 0;
  if (!text) {
    Q_Assert(kSource, __LINE__);
    return 0;
  }
  // Pixels become list units: x 10, y 10 is passed on as 160 and 80.
  const GuestAddress list = frFontBuildTextSimple(x * 16, y * 8, static_cast<uint8_t>(slot), static_cast<uint8_t>(palette),
                                                  0, 255, text, 0);
  if (!list) return 0;
  // Repaints the whole list, overriding palette changes made inside the text.
  if (options & 1) frFontSetListPalette(list, static_cast<uint8_t>(palette));
  frFontSetListColor(list, colour);
  return list;
}

GuestAddress FUN_003a52c0(int32_t x, int32_t y, float, int32_t colour, int32_t slot, int32_t style, int32_t handle,
                          int32_t record) {
  // Applies the handle's variables only; the system font is left as it is.
  if (ItfMesObject* o = itfMesMngObject(handle)) itfMesApplySlotTable(o->slotText);
  const GuestAddress list =
      itfMesMngBuildRecordText(x, y, 0, static_cast<uint32_t>(colour), slot, style, 0, handle, record);
  // Forces one slot on the whole list, even where the text switched to another.
  if (list) frFontSetListSlot(list, static_cast<uint8_t>(slot));
  return list;
}

GuestAddress FUN_003a5540(int32_t x, int32_t y, int32_t zero, int32_t lineOffset, int32_t slot, int32_t style,
                          int32_t handle, int32_t record) {
  return itfMesMngBuildRecordText(x, y, zero, static_cast<uint32_t>(lineOffset), slot, style, 0, handle, record);
}

// ---- One-shot record drawing ----

namespace {
// The first page of a message record of a handle's file, built at (x, y) in pixels with the
// handle's variables and message font; 0 when the handle, the record or its page is missing.
GuestAddress build_record_once(int32_t x, int32_t y, uint32_t& colour, int32_t slot, int32_t palette, int32_t options,
                               int32_t handle, int32_t record) {
  ItfMesObject* o = itfMesMngObject(handle);
  if (o) itfMesPrepareText(o);
  if (palette == 10) {  // drawn as palette 5, a little fainter
    palette = 5;
    // An alpha of 255 becomes 216.75 and is cut to 216. The colour is a reference, so the caller
    // draws with the reduced value.
    const float a = static_cast<float>(colour & 0xFF) * 0.85f;  // as the one-call text draw scales it
    colour = (colour & ~0xFFu) | (static_cast<uint32_t>(a) & 0xFF);
  }
  const GuestAddress list = itfMesMngBuildRecordText(x, y, 0, colour, slot, palette, options, handle, record);
  if (list) frFontSetListSlot(list, static_cast<uint8_t>(slot));
  return list;
}
// Takes over the list: it is drawn once and released, so the caller must not use the handle
// afterwards.
void draw_once(GuestAddress list, uint32_t colour) {
  frFontSetListColor(list, colour);
  frFontDrawListMode(list, 1);
  frFontListRelease(list);
}
}  // namespace

void FUN_003a5570(int32_t x, int32_t y, int32_t, uint32_t colour, int32_t slot, int32_t palette, int32_t options,
                  int32_t handle, int32_t record) {
  if (const GuestAddress l = build_record_once(x, y, colour, slot, palette, options, handle, record)) draw_once(l, colour);
}

void FUN_003a56f0(int32_t x, int32_t y, int32_t, uint32_t colour, int32_t slot, int32_t palette, int32_t options,
                  int32_t handle, int32_t record, int32_t handle2, int32_t record2) {
  if (handle < 0 || record < 0 || handle2 < 0 || record2 < 0) {
    Q_Assert(kSource, __LINE__);
    return;
  }
  const GuestAddress first = build_record_once(x, y, colour, slot, palette, options, handle, record);
  if (!first) return;
  // The second text goes 25 pixels lower when the first is a single run, otherwise 50.
  const int32_t below = frFontCountRuns(first) == 1 ? 25 : 50;
  // A copy, so that palette 10 fades the shared colour only once. From alpha 255 the first build
  // leaves 216 in colour, the second puts 183 in this copy, and both texts are drawn with 216.
  uint32_t c2 = colour;
  const GuestAddress second = build_record_once(x, y + below, c2, slot, palette, options, handle2, record2);
  // Joined into one chain, the two texts are drawn and released together by a single call.
  draw_once(itfMesAppendChain(first, second), colour);
}
