// The scripted pad sources a read consults before the host devices (walk and input scripts, the
// injected buttons, autopress), the virtual test pad's feed, and the pad trace.
#pragma once
#include <cstdint>

#include "platform/pad/pad_read.h"

// Stage 2 of the read: walk-script, input-script and injected buttons. Returns the buttons of
// them that a running input macro pressed (0 while none runs).
uint16_t qzpc_pad_scripted_buttons(QzpcPadSnapshot* snapshot);
// Stage 3: the autopress timetable.
void qzpc_pad_autopress_buttons(QzpcPadSnapshot* snapshot);
// Stage 5: drives the virtual test pad once per clock value.
void qzpc_pad_virtual_feed();
// Sees every packet scePadRead hands the game: one row of QZPC_PAD_TRACE per game frame.
void qzpc_pad_trace_packet(const uint8_t* packet);
// The walker's read hook: the guest word in 0x100000..0x1FFFFFC, else 0.
uint32_t walkRead32(uint64_t user, uint32_t address);
