// The message object's pages, choices and window frames: what the manager, the window layer and
// the three parts call of each other.
#pragma once
#include <cstdint>

#include "Text/itfMesMng.h"

// Page state (flag bits 0..2) and choice bits (3..5).
constexpr uint32_t kMesPageStates = 0x7, kMesPageWaitFrame = 2, kMesPageRevealing = 3, kMesPageComplete = 4;
constexpr uint32_t kMesChoiceBits = 0x38, kMesChoiceBuilding = 0x10, kMesChoiceRevealing = 0x18,
                   kMesChoiceWaiting = 0x20, kMesChoiceDecided = 0x28;
constexpr uint32_t kMesFrameClosing = 0x300;
constexpr uint32_t kMesChoiceFrames = 0xC00, kMesChoiceFrameOpening = 0x400, kMesChoiceFrameOpen = 0x800,
                   kMesChoiceFrameClosing = 0xC00;
constexpr uint32_t kMesLabelFadingIn = 0x1000, kMesLabelShown = 0x2000, kMesLabelFadingOut = 0x3000;
constexpr uint32_t kMesLabelHidden = 0x10000, kMesTextHidden = 0x20000, kMesChoiceHidden = 0x40000,
                   kMesFramesHidden = 0x80000, kMesNoMarker = 0x100000, kMesNeverAtOnce = 0x400000,
                   kMesNoPaging = 0x800000, kMesFirstFrame = 0x1000000, kMesNoPortraitWait = 0x2000000,
                   kMesNoInput = 0x4000000, kMesAdvanceOnWait = 0x8000000;
constexpr GuestAddress kMesSkipLock = 0x7CE620;  // bit 0: holding skip does nothing
constexpr GuestAddress kMesInlineLabel = 0x95ABF0;

inline ItfMesObject* itfMesObj(GuestAddress a) { return a ? qz_guest_ptr<ItfMesObject>(a) : nullptr; }
inline GuestAddress itfMesAddr(const ItfMesObject* o) { return o ? qz_h2g(o) : 0; }
inline uint32_t itfMesPageState(const ItfMesObject* o) { return o->flags & kMesPageStates; }
inline void itfMesSetPageState(ItfMesObject* o, uint32_t s) { o->flags = (o->flags & ~kMesPageStates) | s; }
inline void itfMesSetBits(ItfMesObject* o, uint32_t mask, uint32_t v) { o->flags = (o->flags & ~mask) | v; }

// The pad words of the task being updated.
struct ItfMesPad {
  uint16_t held, pressed, repeat, stickPressed, stickRepeat;
};
ItfMesPad itfMesPadWords();

// ---- Records of the bound file ----
// Record-table entry n of the object's bound image (no range check).
GuestAddress itfMesRecordEntry(const ItfMesObject* o, int32_t n);
// The speaker name of the object's current speaker id (0 for none).
GuestAddress itfMesGetLabelText(const ItfMesObject* o);

// ---- Pages ----
void itfMesBuildPageText(GuestAddress object);
void itfMesUpdateLabelFrame(GuestAddress object);
void itfMesSetInlineLabel(GuestAddress object, GuestAddress text);
void itfMesReleaseRowText(GuestAddress object, int32_t withLabel);
void itfMesMngReleaseRowText(int32_t handle, int32_t withLabel);
void itfMesMngSetRowPosition(int32_t handle, int32_t x, int32_t y);
// Width of the widest row of page `page` of message record `record`, in 1/16 pixels (0 for a
// record without that page).
int32_t itfMesMngMeasureText(int32_t handle, int32_t record, int32_t page);
void itfMesMngSetMarkerPosition(int32_t handle, int32_t x, int32_t y);
void itfMesMngSetFramePosition(int32_t handle, int32_t x0, int32_t y0, int32_t depth, int32_t x1, int32_t y1);
// The speaker slot whose sprite the window's assist panel draws.
void itfMesMngSetAssistSlot(int32_t handle, int32_t slot);
// The glyph list of the window's rows: the second to fourth values as the assist callers pass
// them (1, 5, 32 for a queued assist message; 0, 0, 32 for the shared assist window).
void FUN_003a5210(int32_t handle, int32_t slot, int32_t palette, int32_t mode, int32_t parameter);
// Script commands 38 and 39: the assist message in a window of preset 6 or 7.
int32_t FUN_003a2260();
int32_t FUN_003a2440();
void itfMesListEnableVisible(GuestAddress list);
void itfMesListMove(GuestAddress list, int32_t dx, int32_t dy);
void itfMesListSetAlpha(GuestAddress list, uint8_t alpha);
void thunk_FUN_003a6360(GuestAddress list, int32_t depth);
int32_t itfMesListLineCount(GuestAddress first, GuestAddress last);
int32_t itfMesListWidth(GuestAddress list);
// The first list of a chain (a chain is held by its newest list); 0 for none.
GuestAddress itfMesListFirst(GuestAddress list);
// The style the next page starts with, from a built page: the newest list's mode and its last
// glyph's style slot, palette and glyph mode, into `style` (slot, palette, effect, speed bytes).
void itfMesRowCaptureStyle(GuestAddress list, GuestAddress style);
// Variable slot tables: 32 words zeroed; every set allocation freed and both tables cleared.
void itfMesClearSlots(GuestAddress slots);
void itfMesFreeSlots(GuestAddress object);
// The choice fields back to their creation values (list, mask, state, cursors).
void itfMesChoiceReset(GuestAddress object);
void itfMesApplySlotTable(const GuestAddress* slots);
// Variables to the font text slots and the message font to style slot 8.
void itfMesPrepareText(ItfMesObject* o);
void itfMesResetMarker(ItfMesObject* o);

// The first page of message record `record` of the handle's file as a glyph list at (x, y) in
// pixels (the third value is not read), in the style slot and palette, revealed at once; option
// bit 0 also sets the list's palette; the list takes the colour. 0 (reported) for a record
// without pages.
GuestAddress itfMesMngBuildRecordText(int32_t x, int32_t y, int32_t unused, uint32_t colour, int32_t slot,
                                      int32_t palette, int32_t options, int32_t handle, int32_t record);

// One-shot drawing of a record's first page at (x, y) in pixels (the third value is not read),
// and of two records, the second below the first.
void FUN_003a5570(int32_t x, int32_t y, int32_t unused, uint32_t colour, int32_t slot, int32_t palette, int32_t options,
                  int32_t handle, int32_t record);
void FUN_003a56f0(int32_t x, int32_t y, int32_t unused, uint32_t colour, int32_t slot, int32_t palette, int32_t options,
                  int32_t handle, int32_t record, int32_t handle2, int32_t record2);

// ---- Choices ----
void itfMesMngOpenChoice(int32_t handle, int32_t record);
void itfMesMngClearChoice(int32_t handle);
void itfMesClearChoice(GuestAddress object);
int32_t itfMesMngGetChoiceState(int32_t handle);
void itfMesMngSetChoiceState(int32_t handle, int32_t value);
int32_t itfMesMngGetChoiceCursor(int32_t handle);
int32_t itfMesMngGetChoiceCursorAlt(int32_t handle);
void itfMesMngSetChoiceCursor(int32_t handle, int32_t option);
void itfMesMngSetChoiceHiddenMask(int32_t handle, uint32_t mask);
void itfMesMngBindChoiceButton(int32_t handle, int32_t button, int32_t option);
int32_t itfMesCountClearBits(int32_t n, uint32_t mask);
// Appends a built chain to another (either may be 0); the new tail.
GuestAddress itfMesAppendChain(GuestAddress chain, GuestAddress part);
void itfMesPaintChoiceRow(GuestAddress list, int32_t row, int32_t rows, uint8_t palette);
int32_t itfMesUpdateChoiceInput(GuestAddress object);
int32_t itfMesFindBoundChoice(GuestAddress object);
void itfMesDrawChoiceCursor(GuestAddress object);
void FUN_003a8260(GuestAddress object);
// The choice frame panels of window types 4 and 3 (over the object's choice list).
void itfMesCreateChoiceFrameType4(GuestAddress object);
void FUN_003a3530(GuestAddress object);
// Row spacing s of window type 4 for v visible options (0 when none is visible).
int32_t itfMesChoiceRowStep(int32_t visible);
int32_t itfMesCmdWindowChoose();
int32_t itfMesCmdWindowBindChoiceButton();

// ---- Window frames and drawing ----
void itfMesCreateWindowFrame(GuestAddress object);
void itfMesScrollWindow(GuestAddress object, int32_t dy);
void itfMesDrawFrames(GuestAddress object);
void itfMesDrawMarker(GuestAddress object);
void itfMesDrawWindowSprite(int32_t x, int32_t y, int32_t value, int32_t alpha, int32_t sprite);
