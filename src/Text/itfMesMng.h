// The message manager: message handles over message file images.
#pragma once
#include <cstdint>

// Creates a message handle for a message file image ("MSG0" or "MSG1"); gives the handle number.
int32_t itfMesMngInitialize(void* messageImage);
// Sets the window type of the handle's window.
void itfMesMngChangeWindowType(int32_t handle, int32_t type, int32_t value);
// Frees the handle and its message object; a negative handle does nothing.
void itfMesMngDestroyHandle(int32_t handle);
// Variable slots of the handle's message: a text, a numeric value, or a value by kind (0 a number).
void itfMesMngSetVariableText(int32_t handle, int32_t slot, const char* text);
void itfMesMngSetVariableValue(int32_t handle, int32_t slot, int32_t value);
void itfMesMngSetVariable(int32_t handle, int32_t slot, int32_t value, int32_t kind);
