// Text, fonts and messages: the boot of the text system.
#pragma once
#include <cstdint>

// Boots the window, bank, font and message managers.
int func_003b4ee0();

// Creates a message handle from a message-file image in numbered handle slot n.
void nmMesWindowInstallHandle(int32_t slot, void* image);
