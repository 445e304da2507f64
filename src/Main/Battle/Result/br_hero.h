// The hero result panel: the full-screen status page while the hero levels up after a battle.
// Colour bands, the three social stats with gauge, cursor and rank, level, HP and SP with their
// gauges, the physical-condition icon, the given name, the experience to the next level in a
// framed box, a banner, a tall side picture and a strip that scrolls up without end. Images from
// the hero level-up archive of the result resources, numbers in the result number font. The
// record lives in the battle result's work; the result sets the page up when the hero's level-up
// display starts, lays it out on every result update, draws it from its first draw task and
// releases it when the display has faded out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

constexpr uint32_t kBrHeroSetUp = 0x1;
// The scroll counter's last value (it runs 0..1050 and starts again).
constexpr int32_t kBrHeroScrollEnd = 1050;
// The largest experience to the next level shown.
constexpr int32_t kBrHeroExpShown = 99999;
// The number-font set of every number of the page.
constexpr int32_t kBrHeroNumberFont = 2;
// The hero's character id.
constexpr int32_t kBrHeroId = 1;

struct BrHeroWork {
  uint32_t flags;
  BpQuad statLabelQuads[3];  // set L0 frames 22..24: academics, charm, courage
  BpQuad statUpperQuads[3];  // set L0 frames 25..27
  BpQuad topBandQuad;
  BpQuad middleBandQuad;
  BpQuad bottomBandQuad;
  BpQuad gaugeQuads[3];      // set L0 frame 28
  BpQuad cursorQuads[3];     // set L0 frame 29
  BpQuad rankQuads[3];       // set L0 frames rank, rank + 7, rank + 14
  int32_t statRanks[3];      // each social stat's level minus 1
  BpQuad sideQuad;           // set L3 frame 0's raster, whole
  BpQuad stripQuads[2];      // raster R1, whole, scrolling
  BpQuad frame0Quad;         // set L1 frame 0
  int32_t level;
  int32_t hp;
  int32_t maxHp;
  int32_t sp;
  int32_t maxSp;
  int32_t condition;
  int32_t expToNext;
  BpQuad levelDigitQuads[2];
  BpQuad hpDigitQuads[3];
  BpQuad maxHpDigitQuads[3];
  BpQuad hpGaugeQuad;        // set L1 frame 4, cropped at hp / maxHp
  BpQuad spDigitQuads[3];
  BpQuad maxSpDigitQuads[3];
  BpQuad spGaugeQuad;        // set L1 frame 5, cropped at sp / maxSp
  BpQuad bannerQuad;         // raster R0, whole
  BpQuad conditionQuad;      // set L1 condition icon
  GuestAddress nameList;     // glyph list of the hero's given name
  BpQuad expBoxQuad;         // set L1 frame 17
  BpQuad expBoxMiddleQuad;   // set L1 frame 17, its last column stretched
  BpQuad expBoxEndQuad;      // set L1 frame 34
  BpQuad nextExpDigitQuads[5];
  int32_t counter;           // scroll counter
  // Frames 6, 7, 8, 10, 9, 9 of set L1 while the hero has bad status bit 7 at set-up; the page
  // neither places nor draws them.
  BpQuad ailmentQuads[6];
  uint8_t reserved[816];     // the rest of the record's 14,692 bytes
};
static_assert(sizeof(BrHeroWork) == 14692 && offsetof(BrHeroWork, statRanks) == 4612 &&
              offsetof(BrHeroWork, nameList) == 10284 && offsetof(BrHeroWork, counter) == 12336);

void brHeroInit(BrHeroWork* record);
void brHeroShutdown();
void brHeroRelease();
// Set-up: reads the hero's values and builds the page.
void brHero00262790();
// Per-update step: advances the scroll and lays the page out.
void brHero00263170();
void brHeroDraw();
// The condition icon frame of set L1 (frame 0 for a condition outside 0..5).
BpTexFrame* brHeroGetPortraitFrame(int32_t condition);
// The bound record, null when none.
BrHeroWork* brHeroGetWork();

// Calls into the data store and the font system; tests put stand-ins here.
struct BrHeroCalls {
  int32_t (*level)(int32_t id);                 // datGetLevel
  int32_t (*exp_to_next)(int32_t id);           // datGetExpUntilNextLevel
  int32_t (*hp)(int32_t id);                    // datGetHp
  int32_t (*sp)(int32_t id);                    // datGetSp
  int32_t (*max_hp)(int32_t id);                // datGetMaxHp
  int32_t (*max_sp)(int32_t id);                // datGetMaxSp
  int32_t (*academic_point)(int32_t id);        // datGetAcademicPoint
  int32_t (*charm_point)(int32_t id);           // datGetCharmPoint
  int32_t (*courage_point)(int32_t id);         // datGetCouragePoint
  int32_t (*academic_level)(int32_t points);    // datGetAcademicLevel
  int32_t (*charm_level)(int32_t points);       // datGetCharmLevel
  int32_t (*courage_level)(int32_t points);     // datGetCourageLevel
  int32_t (*condition)(int32_t id);             // datGetPhysicalCondition
  uint32_t (*bad_status)(int32_t id);           // datGetBadStatusNoDown
  const char* (*given_name)(int32_t id);        // datSemblanGetGivenName
  uint16_t (*font_set_flags)(uint16_t bits);    // frFontSetFlagBits
  uint16_t (*font_clear_flags)(uint16_t bits);  // frFontClearFlagBits
  GuestAddress (*text_create)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect,
                              GuestAddress list);  // frFontCreateTextList
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);  // frFontSetLinePosition
  void (*text_color)(GuestAddress list, uint32_t colour);          // frFontSetListColor
  int32_t (*text_draw)(GuestAddress list, int32_t mode);           // frFontDrawListEx
  GuestAddress (*text_release)(GuestAddress list);                 // frFontListReleaseWhenFaded
};
const BrHeroCalls& br_hero_default_calls();
void brHeroUseCalls(const BrHeroCalls* calls);  // null: the program's own
