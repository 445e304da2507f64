// The scripted pad sources a read consults before the host devices (walk and input scripts, the
// injected buttons, autopress), the virtual test pad's feed, and the pad trace (not part of the
// program yet: until it is, it records nothing).
#pragma once
#include <cstdint>

#include "platform/pad/pad_read.h"

// Stage 2 of the read: walk-script, input-script and injected buttons.
void qzpc_pad_scripted_buttons(QzpcPadSnapshot* snapshot);
// Stage 3: the autopress timetable.
void qzpc_pad_autopress_buttons(QzpcPadSnapshot* snapshot);
// Stage 5: drives the virtual test pad once per clock value.
void qzpc_pad_virtual_feed();
// Sees every packet scePadRead hands the game.
void qzpc_pad_trace_packet(const uint8_t* packet);
