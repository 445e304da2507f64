// The input script's log ring of the game's console lines, searched by log= conditions.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint32_t kQzpcScriptRingSize = 256;
constexpr uint32_t kQzpcScriptLineCap = 192;  // bytes per entry with the terminator

// 1 when a ring line newer than `mark` contains `pattern`.
int qzpc_input_script_ring_find(const char* pattern, uint32_t mark);
// The last sequence number given out (0 before the first line).
uint32_t qzpc_input_script_ring_mark();
// Decides scripted input without reading the environment (tests of the ring); -1 leaves it
// undecided, so that the next call reads the environment again.
void qzpc_input_script_set_active_for_test(int active);
// Writes the last 8 ring lines, oldest first, as the failure report's log lines.
void qzpc_input_script_ring_print_last(FILE* out);
