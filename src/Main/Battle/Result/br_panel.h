// The result panels: the first screen after a won battle. A graphic in the upper right, the
// hero's adjusted experience as a seven-digit number with its label and a bar, up to three
// item-drop rows (name, count mark, two-digit count, key-item or ordinary-item mark), the hero's
// level and given name, five decorations that slide in along the diagonal and three diagonal
// colour bands that sweep across the screen; the whole screen slides and fades in over ten frames
// and out over ten. Images from the result base archive's two texture sets, the level digits in
// the result number font. The record lives in the battle result's work; the result initialises
// it when its task is created, sets it up and starts the entrance when the panels are shown,
// updates it on every result update, polls the animation, starts the exit when it moves on, draws
// it from its draw tasks and shuts it down with the result task.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

// flags bits.
constexpr uint32_t kBrPanelSetUp = 0x1, kBrPanelAnimating = 0x2, kBrPanelHasRows = 0x4, kBrPanelExpBonus = 0x8;
// state.
constexpr int32_t kBrPanelHidden = 0, kBrPanelEntrance = 1, kBrPanelExit = 2;
constexpr int32_t kBrPanelMaxRows = 3;
// The number-font set of the level digits.
constexpr int32_t kBrPanelNumberFont = 1;

// One drop row.
struct BrPanelRow {
  int32_t isKeyItem;
  int32_t itemId;   // low 16 bits name the item
  int32_t count;    // 0..99
  GuestAddress nameList;
  BpQuad barQuad;           // base set 0 frame 4
  BpQuad countMarkQuad;     // base set 0 frame 1
  BpQuad countDigitQuads[2];  // base set 1 frames 0..9
  BpQuad kindQuad;          // base set 1 frame 10 (ordinary) or 11 (key item)
};
static_assert(sizeof(BrPanelRow) == 1296 && offsetof(BrPanelRow, barQuad) == 16);

// The console keeps the quads on 16-byte boundaries; the padding fields stand for that.
struct BrPanelWork {
  uint32_t flags;
  uint8_t pad0[12];
  BpQuad frame0Quad;  // base set 0 frame 0 (upper right)
  BpQuad frame5Quad;  // base set 0 frame 5 (lower right)
  BpQuad frame3Quad;  // base set 0 frame 3 (beside the level)
  GuestAddress heroNameList;
  uint8_t pad1[12];
  BpQuad levelDigitQuads[2];  // number font set 1
  BpQuad expDigitQuads[7];    // base set 1 frames 13..22
  BpQuad expLabelQuad;        // base set 0 frame 2
  BpQuad expBarQuad;          // base set 0 frame 4
  BrPanelRow rows[kBrPanelMaxRows];
  int32_t rowCount;
  uint8_t pad2[12];
  BpQuad frame6Quad;
  BpQuad frame9QuadA;
  BpQuad frame8Quad;  // frame 10 with the experience bonus
  BpQuad frame9QuadB;
  BpQuad frame7Quad;
  BpQuad backBandQuad;
  BpQuad darkBandQuad;
  BpQuad lightBandQuad;
  BpQuad screenQuad;
  int32_t level;      // 1..99
  int32_t expAmount;  // 0..9,999,999
  int32_t counter;    // 0..10
  int32_t state;
};
static_assert(sizeof(BrPanelWork) == 9840 && offsetof(BrPanelWork, frame0Quad) == 16 &&
              offsetof(BrPanelWork, heroNameList) == 784 && offsetof(BrPanelWork, levelDigitQuads) == 800 &&
              offsetof(BrPanelWork, rows) == 3616 && offsetof(BrPanelWork, rowCount) == 7504 &&
              offsetof(BrPanelWork, frame6Quad) == 7520 && offsetof(BrPanelWork, level) == 9824 &&
              offsetof(BrPanelWork, state) == 9836);

// What the result's reward rules hand over (48 bytes).
struct BrResultPanelRow {
  int32_t isKeyItem;
  int32_t itemId;
  int32_t count;
};
struct BrResultPanelData {
  uint32_t flags;  // bit 0: experience bonus
  BrResultPanelRow rows[kBrPanelMaxRows];
  int32_t rowCount;
  int32_t heroExp;
};
static_assert(sizeof(BrResultPanelData) == 48 && offsetof(BrResultPanelData, rowCount) == 40);
constexpr uint32_t kBrResultExpBonus = 0x1;

// ---- Entry points of the battle result ----
void brPanelInit(BrPanelWork* record);
void brPanelShutdown();
// Sets the panels up for this result; leaves them hidden.
void brPanel00234a00(const BrResultPanelData* data);
// Starts the entrance / the exit.
void brPanel00236280();
void brPanel002362e0();
// Not 0 while an entrance or exit still animates.
uint32_t brPanel00236340();
// Per-update step: the counter, then the layout.
void brPanel00235010();
// Lays all quads and lists out for the current state and counter.
void brPanel00236390();
void brPanelDraw();
// Digit frames of a number (style 1: base set 1 frames 0..9, style 0: frames 13..22), quad 0
// the leftmost digit; and their left-aligned placement (23 pixels apart for style 0, 16 for 1).
void brPanel00235f30(BpQuad* quads, int32_t slots, int32_t value, int32_t style);
void brPanel00235ff0(BpQuad* quads, int32_t slots, int32_t value, int32_t style, const BpPoint* pos);
void brPanel002361d0(BpQuad* quad, int32_t digit, int32_t style);
// The bound record, null when none.
BrPanelWork* brPanelGetWork();

// Calls into the data store and the font system; tests put stand-ins here.
struct BrPanelCalls {
  int32_t (*level)(int32_t id);                        // datGetLevel
  uint32_t (*scenario_mode)();                         // datGetScenarioMode
  const char* (*given_name)(int32_t id);               // datSemblanGetGivenName
  const char* (*item_name)(int32_t id, int32_t cell);  // datGetItemName
  uint16_t (*font_set_flags)(uint16_t bits);           // frFontSetFlagBits
  uint16_t (*font_clear_flags)(uint16_t bits);         // frFontClearFlagBits
  GuestAddress (*text_create)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect,
                              GuestAddress list);      // frFontCreateTextList
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);  // frFontSetLinePosition
  void (*text_color)(GuestAddress list, uint32_t colour);          // frFontSetListColor
  void (*text_depth)(GuestAddress list, float depth);              // frFontSetListDepth
  int32_t (*text_draw)(GuestAddress list, int32_t mode);           // frFontDrawListEx
  GuestAddress (*text_release)(GuestAddress list);                 // frFontListReleaseWhenFaded
};
const BrPanelCalls& br_panel_default_calls();
void brPanelUseCalls(const BrPanelCalls* calls);  // null: the program's own
