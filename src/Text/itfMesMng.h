// The message manager: message handles over message file images.
#pragma once
#include <cstdint>

// Creates a message handle for a message file image ("MSG0" or "MSG1"); gives the handle number.
int32_t itfMesMngInitialize(void* messageImage);
// Sets the window type of the handle's window.
void itfMesMngChangeWindowType(int32_t handle, int32_t type, int32_t value);
// Frees the handle and its message object; a negative handle does nothing.
void itfMesMngDestroyHandle(int32_t handle);
