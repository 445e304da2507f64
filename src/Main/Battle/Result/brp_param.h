// The growth parameter panel: the screen furniture under the Semblan growth messages. Eight
// skill slots with the skill names, the box of the next skill with its level and markers for the
// skills that follow, and the five stats with numbers, bars and pulsing gain highlights; it also
// carries the growth sequence's forget cursor and the help line of the skill under it. Sprites
// from camp sprite sets 8 and 10, icons from the result resources' icon set 1, numbers in the
// result number font. The record lives in its owner's work (the battle result, or the growth
// root started from a fusion); the growth sequence fills and animates it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

// flags bits.
constexpr uint32_t kBrpParamBuilt = 0x1, kBrpParamNextSkill = 0x2, kBrpParamGainFade = 0x4,
                   kBrpParamGainOn = 0x8, kBrpParamNewSkill = 0x10, kBrpParamCursor = 0x20,
                   kBrpParamHidden = 0x40;
constexpr int32_t kBrpParamSlots = 8, kBrpParamStats = 5, kBrpParamMarkers = 7;
// The number-font set of the panel's numbers.
constexpr int32_t kBrpParamNumberFont = 2;
// The camp sprite sets the panel draws from.
constexpr int32_t kBrpParamSet8 = 8, kBrpParamSet10 = 10;

// The console keeps the quads on 16-byte boundaries; the padding fields stand for that.
struct BrpParamSlot {
  BpQuad frameQuad;
  GuestAddress nameList;
  uint8_t pad[12];
};
static_assert(sizeof(BrpParamSlot) == 272);

struct BrpParamStat {
  int32_t number;
  uint8_t pad0[12];
  BpQuad numberQuads[2];
  int32_t barValue;
  int32_t gain;
  uint8_t pad1[8];
  BpQuad barQuad;
  BpQuad gainQuad;
  BpQuad frameQuad;
  BpQuad stretchQuad;
  BpQuad endQuad;
};
static_assert(sizeof(BrpParamStat) == 1824 && offsetof(BrpParamStat, barValue) == 528 &&
              offsetof(BrpParamStat, barQuad) == 544);

struct BrpParamWork {
  uint32_t flags;
  uint8_t pad0[12];
  BrpParamSlot slots[kBrpParamSlots];
  BrpParamStat stats[kBrpParamStats];
  BpQuad labelQuad;
  BpQuad boxQuads[3];  // left, stretched middle, right
  BpQuad markerQuads[kBrpParamMarkers];
  int32_t markerCount;
  int32_t nextLevel;
  int32_t listCount;
  int32_t fadeCounter;
  int32_t pulseCounter;  // 0..9
  int32_t newSkillCounter;
  uint8_t pad1[8];
  BpQuad levelQuads[2];
  GuestAddress nextSkillList;
  uint8_t pad2[12];
  BpQuad newIconQuads[2];  // icon frames 1 and 0
  int32_t cursorColumn;    // 0..2
  int32_t cursorLine;      // 0..3
  uint8_t pad3[8];
  BpQuad cursorQuad;  // icon frame 0
};
static_assert(sizeof(BrpParamWork) == 15472 && offsetof(BrpParamWork, stats) == 2192 &&
              offsetof(BrpParamWork, labelQuad) == 11312 && offsetof(BrpParamWork, markerCount) == 14128 &&
              offsetof(BrpParamWork, levelQuads) == 14160 && offsetof(BrpParamWork, nextSkillList) == 14672 &&
              offsetof(BrpParamWork, newIconQuads) == 14688 && offsetof(BrpParamWork, cursorColumn) == 15200 &&
              offsetof(BrpParamWork, cursorQuad) == 15216);

// ---- Entry points of the growth hosts and the growth sequence ----
void func_00276d10(BrpParamWork* record);  // init
void brpParamShutdown();
// Releases the text lists; the panel is no longer built.
void func_00277070();
// Builds and shows the panel.
void func_00276d90();
void brpParamUpdate();
void brpParamDraw();
// Text lists: a skill slot's name, the next skill's name; their release.
void func_002791b0(int32_t skill);
void func_00279330(int32_t skill);
void func_00279120();
void func_002792c0();
void brpParamSetUnlockedSkillLevel(int32_t level);
void brpParamSetUnlockedSkillIndex(int32_t count);
void brpParamSetStatNumber(int32_t stat, int32_t value);
void brpParamSetStatValue(int32_t stat, int32_t value);
void brpParamSetStatGain(int32_t stat, int32_t value);
void func_00279660();         // gain highlights on
void func_002796b0();         // starts the highlight fade
int32_t func_00279700();      // the fade runs
void func_00279750();         // starts the new-skill animation
int32_t func_002797a0();      // the new-skill animation runs
void func_002797f0();         // forget cursor on
void func_00279840();         // forget cursor off
void func_00279890(int32_t column, int32_t line);
void func_002798f0();         // hidden
// The help skill word shared with the growth sequence: -1 no help line.
int32_t brpParamHelpSkill();
void brpParamSetHelpSkill(int32_t skill);
// The bound record, null when none.
BrpParamWork* brpParamGetWork();

// Calls into the data layer and the font system; tests put stand-ins here.
struct BrpParamCalls {
  const char* (*skill_name)(int32_t skill);     // datCalcGetSkillName (19-byte rows)
  uint16_t (*font_set_flags)(uint16_t bits);    // frFontSetFlagBits
  uint16_t (*font_clear_flags)(uint16_t bits);  // frFontClearFlagBits
  GuestAddress (*text_create)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect,
                              GuestAddress list);  // frFontCreateTextList
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);  // frFontSetLinePosition
  void (*text_depth)(GuestAddress list, float depth);              // frFontSetListDepth
  void (*text_color)(GuestAddress list, uint32_t colour);          // frFontSetListColor
  int32_t (*text_draw)(GuestAddress list, int32_t mode);           // frFontDrawListEx
  GuestAddress (*text_release)(GuestAddress list);                 // frFontListReleaseWhenFaded
  int32_t (*help_draw)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette,
                       int32_t kind, int32_t value);  // nmHelpMessageDraw
};
const BrpParamCalls& brp_param_default_calls();
void brpParamUseCalls(const BrpParamCalls* calls);  // null: the program's own
