// The scripted pad sources a read consults before the host devices (walk and input scripts, the
// injected buttons, autopress), the virtual test pad's feed, and the pad trace. Their tooling is
// not part of the program yet: until it is, they press nothing and record nothing.
#pragma once
#include <cstdint>

#include "platform/pad/pad_read.h"

void qzpc_pad_scripted_buttons(QzpcPadSnapshot* snapshot);
void qzpc_pad_autopress_buttons(QzpcPadSnapshot* snapshot);
void qzpc_pad_virtual_feed();
// Sees every packet scePadRead hands the game.
void qzpc_pad_trace_packet(const uint8_t* packet);
