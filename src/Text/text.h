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

void nmMesWindowInitRecord(GuestAddress record);
void nmMesWindowInitCurrent();
