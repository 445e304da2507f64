// What the settings screen and its CONTROLS and SUPPORT pages share inside this folder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/settings/settings_screen.h"

struct QzSdlInput;

// ---- The screen (settings_screen.cpp) ----
constexpr uint64_t kStatusMs = 4000;
// Shows a status line for `row` (-1 for all) for `duration_ms`; printed as "qzpc settings: %s"
// unless `quiet`.
void screenStatus(const char* text, int row, uint64_t duration_ms, bool quiet);
// The status line for the row last acted on, shown for 4 seconds and printed.
void screenMessage(const char* text);
void screenClearStatus();
void screenSound(int cue);
void screenSetActionRow(int row);

// ---- The CONTROLS page (settings_bindings.cpp) ----
constexpr int kBindingRows = 49;
int bindingsRow(int row, CfgRowView* out);
void bindingsHelp(int row, char* out, size_t size);
int bindingsActivate(int row, int direction);
bool bindingsCapturing();
// Ends a capture: with `cue`, cue 2 and an empty status as a cancel; without, quietly.
void bindingsCancel(bool cue);
// An input event while a capture runs; 1 when consumed.
int bindingsEvent(const QzSdlInput& input, int selected_pad);
void bindingsReset();

// ---- The SUPPORT page (settings_support.cpp) ----
bool supportInitialised();
void supportRefresh(bool force);
int supportCount();
int supportRow(int row, CfgRowView* out);
void supportHelp(int row, char* out, size_t size);
int supportActivate(int row, int direction);
// Whether the SUPPORT link carries its "NEW" mark.
bool supportNew();
void supportReset();
int defaultOpener(const char* path, int create);

// ---- Small text helpers ----
// Copies at most `max` bytes of `src` into `out` (capacity `cap`), terminated.
void cutCopy(char* out, size_t cap, const char* src, size_t max);
// Copies `src` upper-cased (ASCII), at most `max` bytes.
void upperCopy(char* out, size_t cap, const char* src, size_t max);
