// Text, fonts and messages: the boot of the text system and the current message window.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Boots the window, bank, font and message managers.
void func_003b4ee0();

// Creates a message handle from a message-file image in numbered handle slot n.
void nmMesWindowInstallHandle(int32_t slot, void* image);

// The current message window's record.
struct NmMesWindowState {
  int32_t handle;  // -1 when none
  uint8_t state;   // 0 idle, 1 running, 2 shown, 3 closing
  uint8_t held;
  uint8_t pad[2];
  int32_t pendingChoice;  // -1 when none
  int8_t startCursor;
  uint8_t chosen;
  uint8_t pad2[2];
};
static_assert(sizeof(NmMesWindowState) == 16);
constexpr GuestAddress kNmMesWindowCurrent = 0x95BE90;

constexpr GuestAddress kNmHandleTable = 0x6A3E50;  // i32 message handles, -1 empty
// The trace line of fclDestroyMessage: a format, its text and a second text (console data).
constexpr GuestAddress kNmTraceFormat = 0x7CD6F8, kNmTraceText = 0x6A3E18, kNmTraceText2 = 0x6A3E30;

void nmMesWindowInitRecord(GuestAddress record);
void nmMesWindowInitCurrent();
GuestAddress nmMesWindowGetCurrent();
int32_t nmMesWindowOpenCurrent(void* image);
int32_t nmMesWindowRequestCurrentMessage(int32_t record);
int32_t nmMesWindowQueueCurrentChoice(int32_t record);
void nmMesWindowSetCurrentDefaultChoice(int32_t row);
int32_t nmMesWindowGetCurrentChoice();
int32_t nmMesWindowGetCurrentCursor();
int32_t nmMesWindowLatchChoice();
int32_t nmMesWindowCurrentOpenState();
void nmMesWindowUpdateCurrent(int32_t close);
void nmMesWindowUpdateCurrentAndRelease();
int32_t nmMesWindowCloseCurrent(int32_t close);
int32_t nmMesWindowReleaseCurrent();
void nmMesWindowSetCurrentRunning(int32_t running);
void nmMesWindowSetCurrentMesFlags(uint32_t bits);
void nmMesWindowClearCurrentMesFlags(uint32_t bits);
int32_t FUN_003c82e0(int32_t preset);
int32_t FUN_003c8230(GuestAddress record, int32_t preset);
int32_t FUN_003c83b0();
void nmMesWindowSetCurrentString(int32_t slot, const char* text);
void nmMesWindowSetCurrentValue(int32_t slot, int32_t kind, int32_t value);
int32_t fclDestroyMessage();
int32_t nmMesWindowGetHandle(int32_t slot);
void nmMesWindowReleaseHandle(int32_t slot);
int32_t nmHelpMessageDraw(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette,
                          int32_t kind, int32_t value);
int32_t nmHelpMessageDrawWithFlags(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette,
                                   int32_t flags, int32_t kind, int32_t value);

// The glyph list of a message record placed at (x, y) with a line offset, in a style slot and
// text style (the battle menus' description lines): the record text with options 0, the line
// offset taking the colour's place.
GuestAddress FUN_003a5540(int32_t x, int32_t y, int32_t zero, int32_t lineOffset, int32_t slot, int32_t style,
                          int32_t handle, int32_t record);
// The glyph list of a message record placed at (x, y) in a colour, style slot and text style,
// with the handle's text variables filled in (the third value is not read).
GuestAddress FUN_003a52c0(int32_t x, int32_t y, float unused, int32_t colour, int32_t slot, int32_t style,
                          int32_t handle, int32_t record);
