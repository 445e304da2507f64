// The keeper's menu drawing (panel decorations, press effects, command rows), the background's
// animation command codes, and the rule lookups of the arms-combine and the requests: dominant
// stat, skill flags, key rules with their level rows and bands, Semblan rows, and matching and
// granting equipment by an item reference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct DatSemblan;
struct KwlnTask;

// ---- The menu's rows (the panel and row callbacks are declared in fcl_shop_root.h) ----
int32_t FclShopDrawBadge(int32_t x, int32_t y, int32_t alpha, void* list, void* node);
int32_t FUN_00400a90(int32_t x, int32_t y, int32_t alpha, void* list, void* node);

// Applies a background row's command code to a 2D animation; returns the code.
int32_t FUN_00401600(void* ignored, KwlnTask* animation, int32_t code);

// ---- Rule tables of the console executable's data: {first record, record count} pairs ----
constexpr GuestAddress kFclKeyRuleTableWord = 0x7CD8D0;     // FclShopKeyRule
constexpr GuestAddress kFclLevelBandTableWord = 0x7CD8D8;   // FclShopLevelBand
constexpr GuestAddress kFclSemblanRowTableWord = 0x7CD8E0;  // FclShopSemblanRow
// The dimming factor of unavailable rows (float).
constexpr GuestAddress kFclDimFactorWord = 0x7CAD80;

struct FclShopLevelRow {
  uint8_t lowest, highest;
  int16_t value[2];
};
static_assert(sizeof(FclShopLevelRow) == 6);
struct FclShopKeyRule {
  uint32_t statMask;  // dominant-stat bits
  uint16_t key;       // a skill card's key
  uint16_t weapon;    // item id of the made weapon
  GuestAddress levels;  // FclShopLevelRow[levelCount]
  uint32_t levelCount;
};
static_assert(sizeof(FclShopKeyRule) == 16 && offsetof(FclShopKeyRule, levels) == 8);
struct FclShopLevelBand {
  uint8_t lowest, highest;
  uint8_t arcana[22][2];  // entry of arcana k (1..22) at offset 2 k
};
static_assert(sizeof(FclShopLevelBand) == 46);
struct FclShopSemblanRow {
  int16_t id;
  uint8_t data[4];
};
static_assert(sizeof(FclShopSemblanRow) == 6);

// The dominant-stat bit of a Semblan: 1, 2, 3, 4, 8 or 16.
int32_t FUN_004016d0(const DatSemblan* semblan);
// The event flag of a skill, 0 when it has none.
int32_t fclShopFindSkillFlag(int32_t skill);
int32_t FUN_00401800(int32_t skill);
const FclShopKeyRule* fclShopFindKeyRule(int32_t key, const DatSemblan* semblan);
// `pair` is the {levels, levelCount} pair of a key rule.
const FclShopLevelRow* FUN_00401c90(const uint32_t* pair, const DatSemblan* semblan);
const FclShopLevelBand* FUN_00401cf0(const DatSemblan* semblan);
const FclShopSemblanRow* FUN_00401d90(const DatSemblan* semblan);

// Item references: bits 0-15 item id, 16-23 added effect, 24-27 rank.
constexpr uint32_t kFclMatchRankAtMost = 0x01, kFclMatchAnyRank = 0x02, kFclMatchAnyEffect = 0x04,
                   kFclMatchWorn = 0x08;
constexpr uint32_t kFclGrantDrawRandom = 0x01, kFclGrantDrawAlways = 0x02, kFclGrantRolledEffect = 0x04;
int32_t FUN_00402510(int32_t reference, int32_t slot, int32_t flags, int32_t bag);
int32_t FUN_004026b0(int32_t reference, int32_t count, int32_t flags);

// What the menu panels and the command codes call (tests put recording doubles here; null restores
// these). The command labels draw through the root menu's calls (fclShopUseRootCalls).
struct FclShopMenuPanelCalls {
  void (*drawSprite)(int32_t x, int32_t y, float depth, int32_t alpha, int32_t entry, int32_t frame, GuestAddress pack);
  void (*rebuild)(KwlnTask* task);  // H_Maestro_00111c50
  void (*play)(KwlnTask* task);     // H_Maestro_RequestDraw
  void (*setAlpha)(KwlnTask* task, float alpha);
  uint32_t (*random)();  // SgpRandom
};
void fclShopUseMenuPanelCalls(const FclShopMenuPanelCalls* calls);
const FclShopMenuPanelCalls& fclShopMenuPanelCalls();
