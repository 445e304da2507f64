// Semblan fusion: the calculation rules (which Semblan two to six stock Semblans fuse into, at
// which level and with which skills; recipes, accidents, wild cards and heart items) and the
// lookups the fusion screens and the data store ask of it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/dat_record.h"
#include "platform/runtime/guest_memory.h"

// Fusion modes: normal (2 ingredients), triangle (3), then the three spreads (4, 5, 6).
constexpr int32_t kFclCombineModeCount = 5;
constexpr int32_t kFclCombineMaxIngredients = 6;
// The exclusion list a picker must not return: 12 Semblan ids, 0 where unused.
constexpr int32_t kFclCombineExclusions = 12;
constexpr int32_t kFclCombineStockSlots = 12;

// Game tables in the console executable's data: arcana tables (base + 22 x smaller + larger).
constexpr GuestAddress kFclArcanaNormalTable = 0x6A56B9;
constexpr GuestAddress kFclArcanaTrianglePairTable = 0x6A58E9;
constexpr GuestAddress kFclArcanaTriangleLeadTable = 0x6A5AD9;

// A Semblan's static row (14 bytes per id in the table named by kDatSemblanBaseRowsWord).
struct SemblanBaseRow {
  uint8_t flags;  // bits 0 and 1: never a fusion result
  uint8_t byte1;
  uint8_t arcana;
  uint8_t level;
  uint8_t stats[5];
  uint8_t byte9;
  uint8_t inheritType[2];  // 16-bit row number of the inheritance weights
  uint8_t heartRate;       // percent
  uint8_t arrival;         // index of the arrival message
};
static_assert(sizeof(SemblanBaseRow) == 14);

// A previewed or rolled fusion result.
struct FclCombineResult {
  uint32_t flags;
  DatSemblan semblan;  // id 0: the ingredients fuse into nothing
  int8_t statDelta[5];
  uint8_t reserved61;
  uint16_t inheritedSkills[8];
  uint8_t reserved78[2];
  int32_t linkBonusExp;
};
static_assert(sizeof(FclCombineResult) == 84 && offsetof(FclCombineResult, semblan) == 4 &&
              offsetof(FclCombineResult, statDelta) == 56 && offsetof(FclCombineResult, inheritedSkills) == 62 &&
              offsetof(FclCombineResult, linkBonusExp) == 80);
constexpr uint32_t kFclResultOverLevel = 0x2, kFclResultSpecial = 0x4;

// A special-fusion recipe: result id, three zero words, eight ingredient words, four skills.
struct FclCombineRecipe {
  uint16_t result;
  uint16_t zero[3];
  uint16_t ingredients[8];
  uint16_t skills[4];
};
static_assert(sizeof(FclCombineRecipe) == 32);
// Ingredient word: bits 0..9 id (or arcana with kFclIngredientArcana), kFclIngredientRequired.
constexpr uint16_t kFclIngredientIdMask = 0x3FF, kFclIngredientArcana = 0x4000, kFclIngredientRequired = 0x8000;

// The stock Semblans that matched a recipe's ingredient positions.
struct FclCombineRecipeMatch {
  uint8_t flags;  // kFclMatchIncomplete
  uint8_t pad[3];
  GuestAddress recipe;
  GuestAddress semblans[8];
};
static_assert(sizeof(FclCombineRecipeMatch) == 40);
constexpr uint8_t kFclMatchIncomplete = 0x1;

// One slot of the fusion facility's stock snapshot.
struct FclCombineStockSlot {
  uint32_t mark;
  GuestAddress semblan;  // the stock DatSemblan, 0 for an empty slot
  GuestAddress baseRow;  // its SemblanBaseRow
};
static_assert(sizeof(FclCombineStockSlot) == 12);

// ---- Result calculation (ingredients: guest addresses of stock DatSemblan records) ----
// 0 no result, 1 by the arcana tables, 2 by a recipe; clears p first.
int32_t fclCombineFuse(DatSemblan* p, int32_t mode, const GuestAddress* ingredients);
int32_t fclCombineBuildResult(FclCombineResult* result, int32_t mode, const GuestAddress* ingredients);
int32_t fclCombineFuseNormal(DatSemblan* p, int32_t a, int32_t b);
int32_t fclCombineFuseTriangle(DatSemblan* p, GuestAddress first, GuestAddress second, GuestAddress third);
// The result's arcana when a recipe of the set matched the ids (p then holds it), else 0.
int32_t fclCombineFuseSpecial(DatSemblan* p, int32_t set, const uint16_t* ids, int32_t count);
int32_t fclCombineGetTriangleArcana(GuestAddress first, GuestAddress second, GuestAddress third);
int32_t fclCombinePickResultAbove(int32_t arcana, uint8_t level, const uint16_t* exclusions);
int32_t fclCombinePickResultBelow(int32_t arcana, uint8_t level, const uint16_t* exclusions);
void fclCombineInheritSkills(DatSemblan* p, const GuestAddress* ingredients, int32_t count);
int32_t fclCombineMisc003d7a30(DatSemblan* p, const GuestAddress* ingredients, int32_t count);
int32_t fclCombineIsResultAllowed(int32_t semblanId);

// ---- Random outcomes (all drawn from the engine generator) ----
// Kind 0 normal, 1 triangle, 2 recipe result.
int32_t fclCombineRollAccident(int32_t kind);
int32_t fclCombineRollWildCard();
int32_t fclCombineMakeAccidentSemblan(FclCombineResult* out, const FclCombineResult* normal,
                                      const uint16_t* exclusions);
int32_t fclCombineMakeWildCard(FclCombineResult* out, const FclCombineResult* normal, const uint16_t* exclusions);
// Gives out the normal result's inherited skills.
void FUN_003d6e60(FclCombineResult* out, const FclCombineResult* normal);
int32_t fclCombineRollHeartItem(DatSemblan* p);

// ---- Availability and recipes (stock: the 12 slots of a snapshot) ----
int32_t fclCombineHasUnlockedRecipe(const FclCombineStockSlot* stock, int32_t set);
int32_t fclCombineHasCompleteRecipe(const FclCombineStockSlot* stock, int32_t set);
int32_t fclCombineMatchRecipeByIndex(FclCombineRecipeMatch* match, int32_t set, int32_t index,
                                     const FclCombineStockSlot* stock);
int32_t fclCombineMatchRecipe(FclCombineRecipeMatch* match, const FclCombineRecipe* recipe, int32_t needed,
                              const FclCombineStockSlot* stock);
// The bit mask of the ids used (0: no match), the matched count in *matched when given.
uint32_t fclCombineMatchMaterials(const FclCombineRecipe* recipe, int32_t ignored, const uint16_t* ids, int32_t count,
                                  int32_t* matched);
int32_t fclCombineGetRecipeCount(int32_t set);
uint32_t fclCombineGetNormalPartnerMask(const FclCombineStockSlot* stock, int32_t picked);
uint32_t fclCombineGetTrianglePartnerMask(const FclCombineStockSlot* stock, int32_t first, int32_t second);
int32_t fclCombineIsResultOwned(const FclCombineResult* result);

// ---- Lookups ----
// The skill-rank map of the current scenario: one signed rank per skill id 0..623.
const int8_t* fclCombineGetSkillRankMap();
int32_t fclCombineGetSocialLinkPromptMessage(int32_t semblanId);
// The message id of the Semblan's arrival text.
int32_t fclCombineGetArrivalMessage(int32_t semblanId);
const char* fclCombineGetSocialLinkName(int32_t link);

// The engine generator and the moon phase, as the rules draw and read them (tests replace them;
// null restores the program's own).
struct FclCombineCalls {
  uint32_t (*random)();        // qzsg_SgpRandom
  int32_t (*moon_phase)();     // clndGetCurrentMoonPhase
};
void fclCombineUseCalls(const FclCombineCalls* calls);

// ---- The fusion facility (shop type 7) ----
void fclCombineStart();
void fclCombineDestroy();
// 1 while the fusion facility runs.
int32_t fclCombine003d04b0();
