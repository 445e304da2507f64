// Developer tooling that presses the pad without a player: the walk script, the input script's
// buttons and injected presses (the read's scripted sources), the autopress timetable of
// QZPC_AUTOPRESS, and the virtual test pad of the "virtual" input mode. All of it counts time in
// the tooling clock (qzpc_pad_autopress_set_clock).
#pragma once
#include <cstdint>

#include "platform/pad/pad_read.h"
#include "platform/pad/walk.h"

// ---- The tooling clock and the start gate ----

// The tooling clock's value; false (and *clock untouched) when no clock is set.
bool qzpc_pad_tool_clock(uint32_t* clock);
// The start gate: closed while QZPC_AUTOPRESS_NEWGAME or QZPC_AUTOPRESS_LOAD is set and no
// autopress origin has been set. It keeps the walk script, the input-script buttons and autopress
// out of the read.
bool qzpc_pad_start_gate_open();
// Sets the autopress origin (shift = x - origin) and opens the start gate; returns origin.
int qzpc_pad_autopress_set_origin(int origin, float x);

// ---- Autopress ----

struct QzpcAutopressEntry {
  uint16_t button;
  double start, hold, period;
  int32_t count;  // 0 repeats without end
};
constexpr int kQzpcAutopressCapacity = 256;
// Parses NAME@START[:HOLD][/PERIOD[*COUNT]] entries separated by commas: the number of entries,
// or -1 (with one line on standard error) on the first bad entry.
int qzpc_pad_autopress_parse(const char* text, QzpcAutopressEntry* entries, int capacity);
// Presses the buttons of the entries active at time t.
void qzpc_pad_autopress_apply(const QzpcAutopressEntry* entries, int count, double t, QzpcPadSnapshot* snapshot);
// The millisecond counter the seconds timetable runs on (SDL's ticks; null restores them).
void qzpc_pad_autopress_set_ticks(uint64_t (*ticks)());

// ---- Scripted sources ----

// Injects `buttons` from the clock's value for `frames` frames; the frame at which they stop.
int qzpc_pad_inject(int buttons, int frames);
// The walk script's status, or -2 without one.
int qzpc_pad_walk_status();
using QzpcNavProbe = int (*)(uint64_t user, float x, float y, float z, float radius);
using QzpcNavGround = int (*)(uint64_t user, float x, float z, float top, float bottom, float* height);
using QzpcPadTest = int (*)(int);
int qzpc_pad_set_nav(QzpcNavProbe probe, QzpcNavGround ground, QzpcPadTest ready);
int qzpc_pad_set_walk_hold(QzpcPadTest hold);
using QzpcBattleTurnHook = int (*)(int line, char* buffer, int size);
using QzpcSkillActiveHook = int (*)(int skill);
using QzpcPassiveGrantedHook = int (*)(int unit, int skill);
int qzpc_pad_set_battle_turn_hook(QzpcBattleTurnHook hook);
int qzpc_pad_set_skill_active(QzpcSkillActiveHook hook);
int qzpc_pad_set_passive_granted(QzpcPassiveGrantedHook hook);

// The walker's calls, replaceable by tests (a null table restores the walker's own).
struct QzpcWalkerCalls {
  QzwalkScript* (*parse)(const char* text, char* error, int error_size);
  int (*status)(const QzwalkScript* script);
  uint32_t (*frame)(QzwalkScript* script, const QzwalkHost* host, uint32_t frame);
  uint32_t (*tick)(QzwalkScript* script, const QzwalkHost* host);
  int (*player)(const QzwalkHost* host, float* x, float* z, float* facing_x, float* facing_z);
  uint32_t (*player_matrix)(const QzwalkHost* host);
  void (*checks_frame)(const QzwalkHost* host, uint32_t flip);
  int (*dungeon_digest)(const QzwalkHost* host, uint32_t flip, uint32_t every, uint32_t* roll, char* buffer,
                        int size);
};
void qzpc_pad_set_walker_for_test(const QzpcWalkerCalls* calls);

// ---- The virtual test pad ----

struct QzpcVirtualPattern {
  uint32_t start;
  int32_t x, y, jitter, dpad, hz;
};
// Reads QZPC_PAD_VIRTUAL's "START,X,Y,XJITTER,DPAD_UP,HZ"; false when a field is missing or out
// of range.
bool qzpc_pad_virtual_parse(const char* text, QzpcVirtualPattern* out);
// The manual feed of the settings screen's tests: 0, or -1 when refused.
int qzpc_pad_virtual_press(int buttons, int frames);
int qzpc_pad_virtual_stick(int x, int y, int frames);

// Ends the program from inside a pad read or the pad's start-up: the window close's exit.
[[noreturn]] void qzpc_pad_exit(int code);
