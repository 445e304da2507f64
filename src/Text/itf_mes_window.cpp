// Message windows: presets, the window frame's creation, steps and closing, scrolling, and the
// per-frame drawing of frames, label, page text, choices, cursor and page marker.
#include <cstdio>
#include <cstring>

#include "Event/Fcl/fcl.h"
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

constexpr const char* kSource = "itfMesManager";

// Returns null after the assertion when the handle has no object, so every caller still tests the
// result.
ItfMesObject* checked(int32_t handle) {
  ItfMesObject* o = itfMesMngObject(handle);
  if (!o) Q_Assert(kSource, __LINE__);
  return o;
}

// Types 4 to 7 have panel kinds of their own. Any other type falls back to kind 6, which
// itfPnlRegist2 gives no step functions, so such a window opens and closes in one step.
int32_t frame_kind(int32_t type) {
  switch (type) {
    case 4: return kPnlDialog;
    case 5: return kPnlAssist;
    case 6: return kPnlPopup;
    case 7: return kPnlNone;
    default: return 6;
  }
}

uint16_t& manager_flags() { return *qz_guest_ptr<uint16_t>(kMesManagerFlags); }

// While this is true neither the window's open step nor the label's fade-in runs, so their
// counters stand still instead of skipping frames.
bool portraits_wait(const ItfMesObject* o) {
  return !(o->flags & kMesNoPortraitWait) && itfMesServices().portraitsBusy();
}

void set_label_position(ItfMesObject* o, int32_t x, int32_t y) {
  // The list moves by a difference, so this must run before the stored position is overwritten.
  // Going from x 160 to 656 shifts the list by 496.
  itfMesListMove(o->labelList, x - o->labelX, y - o->labelY);
  o->labelX = x, o->labelY = y;
}
void set_text_position(ItfMesObject* o, int32_t x, int32_t y) {
  itfMesListMove(o->pageList, x - o->textX, y - o->textY);
  o->textX = x, o->textY = y;
}

}  // namespace

void itfMesMngApplyWindowPreset(int32_t handle, int32_t preset) {
  ItfMesObject* o = checked(handle);
  // Presets outside 4 to 7 leave the object untouched, including its window type.
  if (!o || preset < 4 || preset > 7) return;
  switch (preset) {
    case 4:
      set_label_position(o, 656, 2632);
      set_text_position(o, 864, 2840);
      o->flags &= ~(kMesNoPortraitWait | kMesNoMarker | kMesNeverAtOnce | kMesNoPaging);
      o->markerX = 561, o->markerY = 395;
      break;
    case 5:
      set_label_position(o, 160, 40);
      set_text_position(o, 1936, 184);
      o->flags |= kMesNoPortraitWait | kMesNoInput | kMesNoMarker | kMesNeverAtOnce;
      break;
    case 6:
      // Presets 6 and 7 change flags only. Label and text stay where they were, and the frame
      // later follows the text position.
      o->flags = (o->flags | kMesNeverAtOnce) & ~(kMesNoPortraitWait | kMesNoMarker | kMesNoPaging);
      break;
    case 7:
      o->flags = (o->flags | kMesNoPortraitWait | kMesNeverAtOnce) & ~(kMesNoMarker | kMesNoPaging);
      break;
  }
  itfMesMngChangeWindowType(handle, preset, 0);
}

void FUN_003a8590() {}

void itfMesCreateWindowFrame(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  // An existing frame is reused. Closing leaves the panel allocated, so a reopened window only
  // gets its position, colour and opening state again.
  if (!o->windowFrame) {
    o->windowFrame = itfPnlRegist2(frame_kind(o->windowType), qz_guest_read32(kMesPanelOwner));
    if (!o->windowFrame) return;
    if (o->labelFrame && o->labelList)
      itfPnl(o->windowFrame)->tabWidth = frFontListRowWidth(0, o->labelList) + frList(o->labelList)->x;
  }
  switch (o->windowType) {
    // The dialog and assist kinds draw at fixed screen positions, so these rectangles do not
    // follow the text.
    case 4: itfPnlSetPosition(o->windowFrame, 0, 0, 0, 0, o->depth); break;
    case 5: itfPnlSetPosition(o->windowFrame, 0, 0, 600, 100, o->depth); break;
    default:
      // The frame fields are margins relative to the text origin. With textX 864, frameX -912 and
      // frameFarX 6704 the frame spans x -48 to 7568.
      itfPnlSetPosition(o->windowFrame, o->textX + o->frameX, o->textY + o->frameY, o->textX + o->frameFarX,
                        o->textY + o->frameFarY, o->depth);
      break;
  }
  itfPnlSetColor(o->windowFrame, o->frameRed, o->frameGreen, o->frameBlue, 0);
  // From here itfMesUpdateFrames runs the open step once per call until it reports completion.
  itfMesSetBits(o, kMesFrameStates, kMesFrameOpening);
}

void itfMesMngCloseWindow(int32_t handle) {
  ItfMesObject* o = checked(handle);
  if (!o) return;
  if (o->windowType == 4) itfMesServices().stepPortraits();
  // Closing is only requested here. itfMesUpdateFrames plays the steps and clears the bits later,
  // so callers that need the window gone must wait for kMesFrameStates to become 0.
  if (o->windowFrame) itfMesSetBits(o, kMesFrameStates, kMesFrameClosing);
  if (o->labelFrame) itfMesSetBits(o, kMesLabelFrameStates, kMesLabelFadingOut);
  const GuestAddress object = itfMesAddr(o);
  itfMesReleaseRowText(object, 1);
  itfMesClearChoice(object);
  o->flags &= ~kMesUsesFramePanel;
}

void itfMesUpdateFrames(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (!o) return;
  switch (o->flags & kMesFrameStates) {
    case kMesFrameOpen: itfPnlRunIdleStep(o->windowFrame); break;
    case kMesFrameClosing:
      // A nonzero result means the step has finished. The panel itself is kept for the next
      // opening.
      if (itfPnlRunCloseStep(o->windowFrame)) itfMesSetBits(o, kMesFrameStates, 0);
      break;
    case kMesFrameOpening:
      // The order of the two tests matters: the open step must not advance while the portraits are
      // still busy.
      if (portraits_wait(o) || !itfPnlRunOpenStep(o->windowFrame)) break;
      // The voices of the first page play now that the window is open.
      if (const GuestAddress text = itfMesRecordTextAt(o->record, o->pageIndex)) {
        frFontRunTagInText(text, o->pageList, 0xF248);
        frFontRunTagInText(text, o->pageList, 0xF349);
      }
      itfMesSetBits(o, kMesFrameStates, kMesFrameOpen);
      // itfMesDraw shows text only from this page state on, so the text stays hidden until the
      // frame is fully open.
      itfMesSetPageState(o, kMesPageRevealing);
      break;
    default: break;
  }
  if (ItfPnl* label = itfPnl(o->labelFrame)) {
    switch (o->flags & kMesLabelFrameStates) {
      case kMesLabelFadingIn:
        if (portraits_wait(o)) break;
        label->alpha += 32;
        // Starting from 0, alpha goes 32, 64 and so on to 192, and the seventh step is capped at
        // 200.
        if (label->alpha >= 200) {
          label->alpha = 200;
          itfMesSetBits(o, kMesLabelFrameStates, kMesLabelShown);
        }
        break;
      case kMesLabelFadingOut: {
        const int32_t before = label->alpha;
        label->alpha -= 32;
        // The test uses the value before subtraction, so alpha never stays negative. From 200 it
        // runs 168, 136, 104, 72, 40, 8, and the seventh step ends the fade and frees the panel.
        if (before <= 32) {
          label->alpha = 0;
          itfMesSetBits(o, kMesLabelFrameStates, 0);
          itfPnlRelease(o->labelFrame);
          // The handle is cleared with the release, since this function looks the panel up again
          // on the next frame.
          o->labelFrame = 0;
        }
        break;
      }
      default: break;
    }
  }
  switch (o->flags & kMesChoiceFrames) {
    case kMesChoiceFrameClosing:
      if (itfPnlRunCloseStep(o->choiceFrame)) {
        // Unlike the window frame, the choice frame is freed as soon as it has closed.
        itfMesSetBits(o, kMesChoiceFrames, 0);
        itfPnlRelease(o->choiceFrame);
        o->choiceFrame = 0;
      }
      break;
    case kMesChoiceFrameOpening:
      if (itfPnlRunOpenStep(o->choiceFrame)) {
        itfMesSetBits(o, kMesChoiceFrames, kMesChoiceFrameOpen);
        itfMesSetPageState(o, kMesPageRevealing);
      }
      break;
    default: break;
  }
}

void itfMesScrollWindow(GuestAddress object, int32_t dy) {
  ItfMesObject* o = itfMesObj(object);
  // Stored positions change together with the lists. Otherwise the next set_text_position or
  // set_label_position would compute its shift from a stale origin.
  o->textY += dy;
  itfMesListMove(o->pageList, 0, dy);
  if (o->windowFrame) itfPnlSetPositionOffset(o->windowFrame, 0, dy, 0, dy, 0);
  if (o->labelFrame) itfPnlSetPositionOffset(o->labelFrame, 0, dy, 0, dy, 0);
  o->labelY += dy;
  itfMesListMove(o->labelList, 0, dy);
}

void itfMesDrawWindowSprite(int32_t x, int32_t y, int32_t value, int32_t alpha, int32_t sprite) {
  const ItfMesServices& s = itfMesServices();
  // The sprite stores transparency, the reverse of the alpha passed in: alpha 255 is written as 0.
  // Alpha is expected in 0 to 255 because the result is cut to one byte.
  const GuestAddress sp = s.makeSprite(0, qz_guest_read32(kMesWindowSprites), sprite);
  if (!sp) return;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  std::memcpy(qz_g2h(sp + 16), &fx, 4);
  std::memcpy(qz_g2h(sp + 20), &fy, 4);
  *qz_guest_ptr<uint8_t>(sp + 25) = static_cast<uint8_t>(255 - alpha);
  qz_guest_write32(sp + 44, static_cast<uint32_t>(value));
  s.setSprite(sp, 1);
  s.submitSprite(sp);
}

void itfMesDrawFrames(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (o->flags & kMesFramesHidden) return;
  if (o->flags & kMesFrameStates) {
    // Type 3 draws no frame, yet still raises the manager bit while its frame state is active.
    if (o->windowType != 3) itfPnlDispatchDraw(o->windowFrame, 0);
    manager_flags() |= 2;
  }
  if (o->choiceFrame) itfPnlDispatchDraw(o->choiceFrame, 0);
}

void itfMesDrawMarker(GuestAddress object) {
  const ItfMesObject* o = itfMesObj(object);
  // The marker fades as markerStep rises: step 0 is opaque, step 2 gives transparency 102 and
  // alpha 153, and step 5 or more is invisible.
  const float t = qzpc_ee_div(static_cast<float>(o->markerStep * 255), 5.0f);
  const int32_t transparency = t >= 255.0f ? 255 : (t <= 0.0f ? 0 : static_cast<int32_t>(t));
  itfMesDrawWindowSprite(o->markerX, o->markerY + o->markerOffset - 5, 0, 255 - transparency, 16);
}

void itfMesDraw(GuestAddress object) {
  ItfMesObject* o = itfMesObj(object);
  if (!o) return;
  // The bit is rebuilt on each draw: cleared here and raised again by itfMesDrawFrames if the
  // frame is active.
  manager_flags() &= static_cast<uint16_t>(~2u);
  itfMesDrawFrames(object);
  // The hidden text is the label and the page; choices and markers draw on their own bits.
  if (itfMesPageState(o) >= kMesPageRevealing && !(o->flags & kMesTextHidden)) {
    if (o->labelList && !(o->flags & kMesLabelHidden)) frFontDrawList(o->labelList);
    // The list must be drawn before the state is compared, or a completed page would vanish. A
    // positive result is taken as fully revealed, and the state test makes completeFrames restart
    // only once.
    if (o->pageList && frFontDrawList(o->pageList) > 0 && itfMesPageState(o) != kMesPageComplete) {
      itfMesSetPageState(o, kMesPageComplete);
      o->completeFrames = 0;
    }
  }
  if (o->markerBits & 2) {
    if (o->windowType == 3) FUN_003a8260(object);
    else itfMesDrawChoiceCursor(object);
  }
  const uint32_t bits = o->flags & kMesChoiceBits;
  if (!(o->flags & kMesChoiceHidden) && bits >= kMesChoiceRevealing && o->choiceList) {
    if (frFontDrawListMode(o->choiceList, 1) > 0 && bits == kMesChoiceRevealing) {
      // A cursor of -1 means no option is selected yet, so the first one becomes current before
      // its row is painted.
      if (o->choiceCursor == -1) o->choiceCursor = o->drawnCursor = 0;
      itfMesPaintChoiceRow(o->choiceList, o->choiceCursor, o->visibleOptions, 6);
      itfMesSetBits(o, kMesChoiceBits, kMesChoiceWaiting);
      // Plain assignment also drops bit 1, so the page marker disappears at once. The cursor test
      // above has already passed, so a newly enabled cursor appears on the next draw.
      o->markerBits = 2;
    }
  }
  if (o->markerBits & 1) itfMesDrawMarker(object);
}

void itfMesMngSetFramePosition(int32_t handle, int32_t x0, int32_t y0, int32_t depth, int32_t x1, int32_t y1) {
  if (ItfMesObject* o = checked(handle)) itfPnlSetPosition(o->windowFrame, x0, y0, x1, y1, depth);
}
void itfMesMngSetAssistSlot(int32_t handle, int32_t slot) {
  if (ItfMesObject* o = checked(handle)) itfPnlSetAssistSlot(o->windowFrame, slot);
}

void FUN_003a5210(int32_t handle, int32_t slot, int32_t palette, int32_t mode, int32_t parameter) {
  ItfMesObject* o = checked(handle);
  // Without a page list there is nothing to style, which is why start_assist_message requests the
  // message first.
  if (!o || !o->pageList) return;
  frFontSetListMode(o->pageList, static_cast<uint8_t>(mode));
  FUN_003b0c20(o->pageList, static_cast<int16_t>(parameter));
  frFontSetListSlot(o->pageList, static_cast<uint8_t>(slot));
  frFontSetListPalette(o->pageList, static_cast<uint8_t>(palette));
}

namespace {
// The script's message in a window of preset 6 or 7 placed from the tag argument store.
int32_t start_assist_message(int32_t h, ItfMesObject* o, int32_t preset, int32_t slot, int32_t palette) {
  itfMesMngApplyWindowPreset(h, preset);
  o->flags |= kMesUsesFramePanel;
  // A refused request returns 0, and the calling command then reports 1 so the script does not
  // wait for a message that never started.
  if (!itfMesMngRequestMessage(h, scrGetIntPara(0), 0)) return 0;
  FUN_003c9570(h);
  FUN_003a5210(h, slot, palette, 32, 0);
  return 1;
}
}  // namespace

int32_t FUN_003a2260() {
  const int32_t h = scrGetMesHandleIdx();
  ItfMesObject* o = itfMesMngObject(h);
  if (!o) return 1;
  // Returns 0 while the message is in progress and 1 when it is over or could not start. rowState
  // carries the progress between calls.
  if (o->rowState == 0) return start_assist_message(h, o, 6, 0, 0) ? 0 : 1;
  if (o->rowState == 255) {
    itfMesMngCloseWindow(h);
    itfMesReleaseRowText(itfMesAddr(o), 0);
    // Moving from 255 to 254 makes the close happen once. Later calls fall through to the test
    // below, which waits for the frame to finish closing.
    o->rowState = 254;
    return 0;
  }
  if (o->rowState >= 0x80 && (o->flags & kMesFrameStates) == 0) {
    // The default dialog layout is restored only after the frame bits are 0, so the closing pop-up
    // does not change shape midway.
    itfMesMngApplyWindowPreset(h, 4);
    o->labelX = 656, o->labelY = 2632, o->textX = 864, o->textY = 2840;
    o->choiceX = 3824, o->choiceY = 3904;
    o->frameX = -912, o->frameY = -128, o->frameFarX = 6704, o->frameFarY = 648;
    o->flags &= ~kMesNeverAtOnce;
    o->rowState = 0;
    return 1;
  }
  return 0;
}

int32_t FUN_003a2440() {
  const int32_t h = scrGetMesHandleIdx();
  ItfMesObject* o = itfMesMngObject(h);
  if (!o) return 1;
  if (o->rowState == 0) return start_assist_message(h, o, 7, 1, 5) ? 0 : 1;
  // Unlike FUN_003a2260, this command neither closes the window nor restores preset 4. It ends as
  // soon as rowState reaches 0x80.
  if (o->rowState >= 0x80) {
    o->rowState = 0;
    return 1;
  }
  return 0;
}

QZ_PATCH(0x7B93E0, FUN_003a2260, "i");
QZ_PATCH(0x7B93E8, FUN_003a2440, "i");
