// Card game data unit: the static tables that drive the card game's rules (card ranks, layouts,
// shuffle rates and speeds, value ranges and the suit cards' rewards, with their Journey and Answer
// variants), and the set-up and face animation of the card models.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/card_scene.h"  // sflDataSetupLayoutPanel, sflDataSetupFramePanel, func_0020ac90, func_0020ac80
#include "platform/runtime/guest_memory.h"

struct PscModel;

// ---- Tables ----

constexpr int kSflCardRankRows = 196;
constexpr int kSflActionRows = 4;
constexpr int kSflLayoutColumns = 10;
constexpr int kSflRewardRows = 50;
constexpr int kSflShuffleRateRows = 32;
constexpr int kSflShuffleSpeedRows = 32;
constexpr int kSflSpanWeightRows = 4;
constexpr int kSflBlankRangeRows = 32;
constexpr int kSflSuitRewardRows = 33;  // by card value 1..10; the other rows are zero
constexpr int kSflEquipmentEntries = 32;
constexpr int kSflCoinEntries = 16;
constexpr int kSflCupEffects = 13;

struct SflCardRankRow {
  uint8_t unused;           // not read by the card game
  uint8_t firstDraw;        // % chance of the first Semblan draw in round 0
  uint8_t secondDraw;       // % chance of a second draw
  uint8_t shining;          // % chance that the round has shining cards
  uint8_t furtherShining;   // % chance that a further suit card shines
  uint8_t zero;
  uint16_t layoutColumn;    // 1..10 into the action rows
  uint16_t valueRangeRow;   // into the value ranges
};
static_assert(sizeof(SflCardRankRow) == 10 && offsetof(SflCardRankRow, layoutColumn) == 6);

// Action rows: a layout row number per layout column, then 8 zero bytes.
struct SflActionRows {
  uint8_t rows[kSflActionRows][kSflLayoutColumns];
  uint8_t tail[8];
};
static_assert(sizeof(SflActionRows) == 48);

struct SflWeightPair {
  uint8_t row;
  uint8_t weight;  // 0: never chosen
};
struct SflRewardRow {
  uint8_t minCards, maxCards;
  SflWeightPair rates[6];
  SflWeightPair speeds[3];
};
static_assert(sizeof(SflRewardRow) == 20);
struct SflRewardRows {
  SflRewardRow rows[kSflRewardRows];
  uint8_t tail[8];
};
static_assert(sizeof(SflRewardRows) == 1008);

struct SflShuffleRate {
  uint8_t swap, out, close;
  uint8_t zero[3];
};
// The rates, with the coin entry kind map right after them.
struct SflShuffleRates {
  SflShuffleRate rows[kSflShuffleRateRows];
  uint8_t coinKindMap[3];
};
static_assert(sizeof(SflShuffleRate) == 6 && offsetof(SflShuffleRates, coinKindMap) == 192);

struct SflShuffleSpeed {
  uint8_t firstFrames, lastFrames, actions;
};
static_assert(sizeof(SflShuffleSpeed) == 3);

// Value ranges of the suit cards: {lowest, highest} for Sword, Wand, Cup, Coin.
struct SflBlankRange {
  uint8_t sword[2], wand[2], cup[2], coin[2];
};
static_assert(sizeof(SflBlankRange) == 8);

struct SflEquipmentEntry {
  int16_t item;    // -1 ends the row
  int16_t rank;    // -1: rank and added effect rolled by the data store
  int16_t effect;
  int16_t weight;
};
struct SflEquipmentRow {
  SflEquipmentEntry entries[kSflEquipmentEntries];
};
static_assert(sizeof(SflEquipmentRow) == 256);

// Twelve i16: stat bonus chance and amount, random points chance and count, charm, courage and
// academics chance and points, experience chance and percent.
struct SflStatRow {
  int16_t values[12];
};
static_assert(sizeof(SflStatRow) == 24);

struct SflConditionPair {
  uint8_t weight;
  uint8_t percent;  // share of the maximum an HP or SP effect restores; 255 where unused
};
struct SflConditionRow {
  SflConditionPair effects[kSflCupEffects];
};
static_assert(sizeof(SflConditionRow) == 26);

// One coin reward entry of the executable's game data.
struct SflCoinEntry {
  int16_t kind;  // -1 end of row, 0 money, 1 item
  uint16_t unused0;
  union {
    int32_t money;
    struct {
      uint16_t item;
      uint16_t unused1;
    };
  };
  int16_t count;
  uint16_t unused2;
};
struct SflCoinRow {
  SflCoinEntry entries[kSflCoinEntries];
};
static_assert(sizeof(SflCoinEntry) == 12 && sizeof(SflCoinRow) == 192 && sizeof(SflCoinRow) * kSflSuitRewardRows == 6336);

// Semblan level limits by hero level: Journey for levels 1..9, Answer for levels 25..34.
constexpr int kSflCardLevelFirst = 1, kSflCardLevelCount = 9;
constexpr int kSflScenarioCardLevelFirst = 25, kSflScenarioCardLevelCount = 10;
extern const int16_t sCardLevels[kSflCardLevelCount];
extern const int16_t sScenarioCardLevels[kSflScenarioCardLevelCount];

// Name tables (guest addresses of strings in the program's image), filled at start-up.
extern GuestAddress sSflSuitNames[4];  // by suit number
extern GuestAddress sSflStatNames[6];  // by Semblan stat index, then 0

// Accessors: each returns the start of its table (the variant of the current scenario mode where
// there are two, asked on every call).
const SflCardRankRow* func_00209dc0();
const SflActionRows* func_00209e70();
const SflRewardRows* func_00209e10();
const SflShuffleRates* func_00209e80();
const SflShuffleSpeed* func_00209e90();
const int8_t* func_00209e60();              // 4 rows of 4 span weights
const SflBlankRange* func_00209e20();
const SflEquipmentRow* func_00209c40();
const SflStatRow* func_00209cc0();
const SflConditionRow* func_00209d00();
const SflCoinRow* func_00209c80();
// The coin entry's kind as 2 (end of row), 0 (money) or 1 (item); -1 for any other kind.
int32_t func_00209d40(const SflCoinEntry* entry);

// The coin reward rows of the executable's game data, by variant (0 Journey, 1 Answer). Their place
// is not known: no rows (null), so a coin card grants nothing.
const SflCoinRow* sflDataCoinRewardRows(int32_t variant);
// The lower edge (y) of the suit and blank card faces, an f32 word of the executable's data. Its
// place is not known: this value is a choice.
constexpr float kSflCardLowerEdgeDefault = -3.84f;
float sflDataCardLowerEdge();
// Seams for tests: where the executable's data words come from (null: the functions above).
void sflDataUseCoinRewardRows(const SflCoinRow* (*rows)(int32_t variant));
void sflDataUseCardLowerEdge(float (*edge)());

// ---- Card model set-up and face animation ----

void sflDataSetupQuadPanel(PscModel* card);  // blank card
void sflDataInitPanel(PscModel* card);       // the common part only, no quads
