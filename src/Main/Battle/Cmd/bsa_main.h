// The analysis screen: what is known about one enemy (name, arcana, level, maximum HP and SP, the
// affinities to nine attributes and, in the full mode, its attack attribute and up to eight
// skills), any part of which an enemy can withhold behind a placeholder bar. The battle action's
// analyze state opens and closes it through the battle panel facade; it has no input of its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "platform/runtime/guest_memory.h"

struct DatUnit;

// flags
constexpr uint32_t kBsaActive = 0x1;
constexpr uint32_t kBsaSkillsWithheld = 0x2;
constexpr uint32_t kBsaHpWithheld = 0x4;
constexpr uint32_t kBsaSpWithheld = 0x8;
constexpr uint32_t kBsaAffinitiesWithheld = 0x10;
constexpr uint32_t kBsaLevelWithheld = 0x20;
constexpr uint32_t kBsaTransitioning = 0x40;
constexpr uint32_t kBsaSpecialEnemy = 0x80;  // enemy 294: no attack attribute shown

constexpr int32_t kBsaSpecialEnemyId = 294;
constexpr int32_t kBsaFadeFrames = 10;
constexpr int32_t kBsaColumns = 9, kBsaSkillRows = 8;
constexpr int32_t kBsaNoClass = 5;
// The mode 0 screen shows only the stat block, this far down.
constexpr float kBsaStatOnlyOffset = 180.0f;

// Enemy record bytes the screen reads (62-byte rows behind guest 0x7CE410).
constexpr uint32_t kBsaEnemyArcana = 2, kBsaEnemyLevel = 3, kBsaEnemyHp = 4, kBsaEnemySp = 6, kBsaEnemyDisplay = 30;
constexpr GuestAddress kBsaEnemyNamesWord = 0x7CE4E8;  // 19-byte name rows by enemy id
constexpr uint32_t kBsaEnemyNameBytes = 19;

// A placeholder bar: backing, left cap, the cap's frame stretched, right cap.
struct BsaBar {
  BpQuad backing, leftCap, middle, rightCap;
};

struct BsaSkillRow {
  BpQuad end, endUpper, line, lineStretched;
};

struct BsaWork {
  int32_t mode;  // 0 the stat block only, 1 the full screen
  uint32_t flags;
  int32_t unitId;
  int16_t enemyId;
  int16_t reserved0;
  GuestAddress nameList;
  GuestAddress skillNameLists[kBsaSkillRows];
  int32_t skillCount;
  // Backdrop (untextured).
  BpQuad leftStrip, mainPanel, statPanel, statTail, affinityPanel, affinityTail;
  BpQuad rowPanels[kBsaSkillRows], rowTails[kBsaSkillRows];
  // Stat block.
  BpQuad topPanel, titleStrip, arcana, arcanaBacking, hpLabel, hpField, spLabel, spField;
  BpQuad frameTop, frameSide, rule, ruleStretched, affinityFrame, affinityFrameSide;
  BpQuad cells[kBsaColumns], attributeIcons[kBsaColumns], classIcons[kBsaColumns];
  BsaBar levelBar, hpBar, spBar, affinityBar;
  // Skill block.
  BpQuad skillHeader, attackLabel, attackField, attackIcon;
  BsaSkillRow rows[kBsaSkillRows];
  BpQuad skillIcons[kBsaSkillRows];
  BsaBar skillBars[kBsaSkillRows];
  int32_t level;
  BpQuad levelDigits[2];
  int32_t maxHp, maxSp;
  BpQuad hpDigits[4], spDigits[4];
  int32_t affinityClass[kBsaColumns];
  int32_t attackAttribute;
  int16_t skillIconFrames[kBsaSkillRows];
  int32_t fadeCounter;
  int32_t fadeDirection;  // 0 opening, 1 closing
  int32_t arcanaFrame;    // set-2 frame of the arcana, -1 for none
  uint8_t reserved1[328];
};
static_assert(sizeof(BsaWork) == 42704 && offsetof(BsaWork, nameList) == 16 && offsetof(BsaWork, skillCount) == 52 &&
              offsetof(BsaWork, leftStrip) == 56);

// What the screen takes from the battle units, the battle data, the number font, the text service
// and the sound service; tests put recording stand-ins in their place.
struct BsaCalls {
  BpTexSet* (*texture)(int32_t index);                         // bpResGetTexture
  DatUnit* (*data_unit)(int32_t unitId);                       // the battle unit's data unit
  uint32_t (*mark_analysed)(int32_t enemyId);                  // FUN_0017b1e0
  uint32_t (*affinity)(DatUnit* unit, int32_t attribute);      // datCalcGetUnitAffinity
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);    // datCalcGetSkillAttribute
  uint16_t* (*unit_skills)(DatUnit* unit);                     // datCalcGetUnitSkills
  int32_t (*skill_icon)(int32_t skill);                        // datGetSkillIconIndex
  const char* (*skill_name)(int32_t skill);                    // datCalcGetSkillName
  void (*set_number)(BpQuad* quads, int32_t n, int32_t value, int32_t font);  // bpIFontSetNumber
  void (*place_number)(BpQuad* quads, int32_t n, int32_t value, int32_t font,
                       const BpIFontOrigin* origin);           // bpIFont00238a50
  GuestAddress (*number_raster)(int32_t font);                 // func_00239140
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
  uint16_t (*font_set_flags)(uint16_t bits);                   // frFontSetFlagBits
  uint16_t (*font_clear_flags)(uint16_t bits);                 // frFontClearFlagBits
  GuestAddress (*text_create)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect,
                              GuestAddress list);              // frFontCreateTextList
  void (*text_color)(GuestAddress list, uint32_t colour);      // frFontSetListColor
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);  // frFontSetLinePosition
  void (*text_depth)(GuestAddress list, float depth);          // frFontSetListDepth
  int32_t (*text_draw)(GuestAddress list, int32_t mode);       // frFontDrawListEx
  GuestAddress (*text_release)(GuestAddress list);             // frFontListReleaseWhenFaded
};
const BsaCalls& bsa_main_default_calls();
void bsaMainUseCalls(const BsaCalls* calls);  // null: the program's own

// The arcana's frame of texture set 2 (-1 and the assertion hook for an arcana outside 1 to 23).
int32_t bsaMain00215830(int32_t arcana);
