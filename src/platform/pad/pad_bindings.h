// The key and gamepad bindings of the sixteen pad buttons and the stick dead zone, read from the
// [input] section of the settings file.
#pragma once
#include <cstdint>

#include "platform/pad/pad_read.h"

struct QzpcKeyBinding {
  uint16_t button;
  int first, second;  // SDL scancodes, 0 for no key
};
struct QzpcPadBinding {
  uint16_t button;
  int pad_button;  // SDL gamepad button, -1 for none
};
constexpr int kQzpcBindingRows = 16;
// The tables in row order (up, down, left, right, cross, ... for the keys; cross, circle, ... for
// the gamepad) and the dead zone in stick units (0..16,383).
const QzpcKeyBinding* qzpc_pad_key_bindings();
const QzpcPadBinding* qzpc_pad_pad_bindings();
int qzpc_pad_stick_dead();
// The buttons bound to the key with this scancode, and to this gamepad button (0 for none).
uint16_t qzpc_pad_key_buttons(int scancode);
uint16_t qzpc_pad_gamepad_buttons(int pad_button);
// Whether the last load gave the button of settings row `index` (up, down, left, right, cross, ...)
// its default keys in place of its line, which named no key the pad could take (or took Cross's
// or Start's last key): the keys the pad follows are then not those the line reads.
int qzpc_pad_keys_defaulted(int index);
// Puts the built-in defaults back (tests; the program only ever loads over them).
void qzpc_pad_bindings_reset();
