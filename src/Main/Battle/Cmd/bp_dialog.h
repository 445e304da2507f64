// The yes/no dialog of the battle panels: a framed question over two choices that Cross and
// Circle answer directly, faded in over 8 frames and out over 4. The facade opens it with three
// message ids of the battle's message file and polls for the answer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kBpDialogWorkWord = 0x7CE368;  // the bound record, 0 while none

// Flag bits.
constexpr uint32_t kBpDialogOpen = 0x1;
constexpr uint32_t kBpDialogAnswered = 0x2;
constexpr uint32_t kBpDialogTexts = 0x4;    // the three text lists exist
constexpr uint32_t kBpDialogClosing = 0x8;
constexpr uint32_t kBpDialogArmed = 0x10;   // input armed once the fade-in has run
constexpr int32_t kBpDialogOpenFrames = 8, kBpDialogCloseFrames = 4;

// Frames of panel texture set 0.
constexpr int32_t kBpDialogLeftOneLine = 85, kBpDialogRightOneLine = 86;
constexpr int32_t kBpDialogLeftTwoLines = 87, kBpDialogRightTwoLines = 88;
constexpr int32_t kBpDialogFirstMark = 89, kBpDialogSecondMark = 90;

struct BpDialogWork {
  uint32_t flags;
  GuestAddress questionText;  // glyph lists
  GuestAddress firstText;
  GuestAddress secondText;
  int32_t answer;  // 0 the first choice, 1 the second
  int32_t openCounter;
  int32_t closeCounter;
  uint32_t reserved0;
  BpQuad windowQuads[3];  // left end, stretched middle, right end
  uint32_t frameLeft;
  uint32_t frameRight;
  int32_t twoLines;
  uint32_t reserved1;
  BpQuad markQuads[2];  // frames 89 and 90
};
static_assert(sizeof(BpDialogWork) == 1328 && offsetof(BpDialogWork, windowQuads) == 32 &&
              offsetof(BpDialogWork, frameLeft) == 800 && offsetof(BpDialogWork, twoLines) == 808 &&
              offsetof(BpDialogWork, markQuads) == 816);

// Releases the three text lists (fade-out release) and clears the texts bit.
void FUN_0025cd30();
// Text helpers, each on the last list of a glyph-list chain: its text rows; its rows centred on
// (x, y); the list moved so that its first glyph stands at (x, y). Pixel positions.
int32_t FUN_0025ceb0(GuestAddress list);
void FUN_0025ce30(int32_t x, int32_t y, GuestAddress list);
void FUN_0025cdb0(GuestAddress list, int32_t x, int32_t y);

// What the dialog calls outside itself; tests put recording stand-ins in their place.
struct BpDialogCalls {
  BpTexSet* (*texture_set)(int32_t index);  // the panel resources' shared sets
  int32_t (*message_handle)();              // the battle's message handle
  // A message record's glyph list (x, y, an unread value, colour, slot, text style, handle, record).
  GuestAddress (*message_text)(int32_t x, int32_t y, float unused, int32_t colour, int32_t slot, int32_t style,
                               int32_t handle, int32_t record);
  int32_t (*count_runs)(GuestAddress list);
  void (*center_rows)(int32_t x, int32_t y, GuestAddress list);  // text units (x 16, y 8)
  void (*move_to)(int32_t x, int32_t y, GuestAddress list);      // text units
  int32_t (*width)(GuestAddress list);                            // pixels
  void (*set_colour)(GuestAddress list, uint32_t colour);
  int32_t (*draw)(GuestAddress list, int32_t mode);
  GuestAddress (*release_when_faded)(GuestAddress list);
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t cue);
};
void bpDialogUseCalls(const BpDialogCalls* calls);  // null: the program's own
BpDialogWork* bpDialogWork();                        // the bound record (null when none)
