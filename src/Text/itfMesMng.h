// The message manager: 64 message handles over 488-byte message objects bound to message file
// images, their variable slots, flags and states, the script commands and the two manager tasks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Manager words ----
constexpr GuestAddress kMesLiveHandles = 0x959EC0;
constexpr GuestAddress kMesPanelOwner = 0x959EC4;
constexpr GuestAddress kMesFrameCounter = 0x959EC8;
constexpr GuestAddress kMesManagerFlags = 0x959ECC;  // u16
constexpr GuestAddress kMesPool = 0x959ED0;          // FmPool
constexpr GuestAddress kMesEntries = 0x959EE0;       // 64 x MesHandleEntry
constexpr int32_t kMesHandleCount = 64;
constexpr int32_t kMesSlotCount = 32;
constexpr GuestAddress kMesTextBuffers6 = 0x959870, kMesTextBuffers7 = 0x958BF0;
constexpr uint32_t kMesTextBufferBytes = 1024;
constexpr GuestAddress kMesSkillNames = 0x7CE4EC, kMesArcanaNames = 0x7CE4F0, kMesNames16 = 0x7CE4E8;
constexpr int32_t kMesEventFlagEngineMemory = 5156;

struct MesHandleEntry {
  GuestAddress prev, next;
  int32_t index;
  GuestAddress current;
  GuestAddress currentCopy;
  GuestAddress places[4][2];
};
static_assert(sizeof(MesHandleEntry) == 52);

struct ItfMesObject {
  uint32_t flags;
  GuestAddress image;
  GuestAddress font;
  int32_t depth;
  uint8_t reserved16[2];
  int16_t windowType;
  int32_t labelX, labelY;
  GuestAddress labelList;
  uint16_t speaker;
  uint8_t reserved34[2];
  int32_t textX, textY;
  GuestAddress record;
  GuestAddress pageList;
  uint8_t rowState;
  uint8_t endFlags;
  uint8_t nextSlot, nextPalette, nextEffect, nextSpeed;
  int16_t lineCount, pageIndex, pageCount;
  int32_t choiceX, choiceY;
  int32_t selection;
  GuestAddress choiceList;
  uint32_t hiddenMask;
  int16_t choiceState, choiceCursor, drawnCursor, visibleOptions;
  int32_t cursorColumn, widestRow;
  int16_t choiceFade, boundButtons;
  int16_t buttons[15][2];
  uint8_t reserved164[4];
  GuestAddress labelFrame, windowFrame, choiceFrame;
  int32_t frameX, frameY, frameFarX, frameFarY;
  int32_t frameRed, frameGreen, frameBlue, frameAlpha;
  GuestAddress slotText[kMesSlotCount];
  GuestAddress slotBlock[kMesSlotCount];
  uint8_t markerBits;
  uint8_t reserved469;
  int16_t markerSettled, markerStep, markerOffset;
  int32_t completeFrames;
  int16_t markerX, markerY;
  GuestAddress pageCallback;
};
static_assert(sizeof(ItfMesObject) == 488 && offsetof(ItfMesObject, windowType) == 18 &&
              offsetof(ItfMesObject, rowState) == 52 && offsetof(ItfMesObject, choiceX) == 64 &&
              offsetof(ItfMesObject, buttons) == 104 && offsetof(ItfMesObject, labelFrame) == 168 &&
              offsetof(ItfMesObject, frameAlpha) == 208 && offsetof(ItfMesObject, slotText) == 212 &&
              offsetof(ItfMesObject, slotBlock) == 340 && offsetof(ItfMesObject, markerBits) == 468 &&
              offsetof(ItfMesObject, completeFrames) == 476 && offsetof(ItfMesObject, pageCallback) == 484);
// The object's part a handle's new current object takes over: the three frame panels and the frame geometry.
constexpr uint32_t kMesFramePartOffset = 168, kMesFramePartBytes = 44;

// Object flag bits named by callers.
constexpr uint32_t kMesFrameStates = 0x300, kMesFrameOpening = 0x100, kMesFrameOpen = 0x200, kMesLabelFrameStates = 0x3000, kMesUsesFramePanel = 0x200000;

// ---- Handles and objects ----
void itfMesMngSetup();
// Creates a message handle for a message file image ("MSG0" or "MSG1") of `size` bytes, bound
// through the sized check (itfMesRecordFixupSized); the handle, or -1 when all 64 are in use or
// the image is refused (a line names the file).
int32_t itfMesMngInitialize(void* messageImage, uint32_t size);
// The bytes a message image has: to the end of the loaded file or archive member holding it (the
// file cache knows every request's file and member), else to the end of the engine block it
// starts (a copy), else to the end of guest RAM; 0 for an image outside guest RAM (host memory).
uint32_t itfMesImageBytes(const void* messageImage);
// itfMesMngInitialize for an image whose caller holds no size: bounded by itfMesImageBytes.
int32_t itfMesMngInitializeLoaded(void* messageImage);
void itfMesMngDestroyHandle(int32_t handle);
void itfMesMngFreeHandle(int32_t handle);
void itfMesMngShutdown(KwlnTask* task);
// An object bound to the image of `size` bytes; 0 when there is no memory or the image is refused.
GuestAddress itfMesObjectCreate(GuestAddress image, uint32_t size);
void itfMesObjectFree(GuestAddress object);
// The handle's current object (0 for a handle outside 0..63 or without one).
ItfMesObject* itfMesMngObject(int32_t handle);
void itfMesMngSelectPlace(int32_t handle, int32_t place);

// ---- Variables ----
void itfMesObjectSetString(GuestAddress object, int32_t slot, const char* text, int32_t length);
void itfMesObjectSetNumber(GuestAddress object, int32_t slot, int32_t value);
void itfMesMngSetVariableText(int32_t handle, int32_t slot, const char* text);
void itfMesMngSetVariableValue(int32_t handle, int32_t slot, int32_t value);
GuestAddress itfMesMngGetVariableText(int32_t handle, int32_t slot);
GuestAddress FUN_003a6c10(int32_t value, GuestAddress output);
// Fills a slot from a typed value (0 a decimal text, 4 glyph digits, 17 a number, ...).
void itfMesMngSetVariable(int32_t handle, int32_t slot, int32_t value, int32_t type);

// ---- Records, flags and states ----
uint32_t itfMesMngGetRecordKind(int32_t handle, int32_t n);
int32_t itfMesMngGetRecordCount(int32_t handle);
void itfMesMngSetFlagBits(int32_t handle, uint32_t bits);
void itfMesMngClearFlagBits(int32_t handle, uint32_t bits);
uint32_t itfMesMngGetFlags(int32_t handle);
int32_t itfMesMngGetRowState(int32_t handle);
void itfMesMngSetRowState(int32_t handle, int32_t value);

// ---- Window type ----
void itfMesMngChangeWindowType(int32_t handle, int32_t type, int32_t alpha);
void itfMesBoxSetType(GuestAddress framePart, int32_t type, int32_t alpha);

// ---- Tasks ----
GuestAddress itfMesMngCalcTask(KwlnTask* task);
GuestAddress itfMesMngDrawTask(KwlnTask* task);
void itfMesUpdateMarker(ItfMesObject* object);

// ---- Script commands ----
int32_t itfMesCmdWindowShowMessage();
int32_t itfMesCmdWindowOpen();
int32_t itfMesCmdWindowClose();
int32_t itfMesCmdWindowSetHiddenMask();
int32_t itfMesCmdWindowSetValue();

// ---- Pages, choices and windows (Text/itf_mes_page.cpp, itf_mes_choice.cpp, itf_mes_window.cpp) ----
int32_t itfMesMngRequestMessage(int32_t handle, int32_t record, int32_t firstPage);
void itfMesMngApplyWindowPreset(int32_t handle, int32_t preset);
void itfMesMngCloseWindow(int32_t handle);
void itfMesReleaseFrames(GuestAddress object);
void itfPnlRelease(GuestAddress panel);
void itfMesUpdateFrames(GuestAddress object);
void itfMesUpdateRow(GuestAddress object);
void itfMesUpdateChoice(GuestAddress object);
void itfMesDraw(GuestAddress object);
