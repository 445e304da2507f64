// Card game tables: the static rule tables of the card game and their accessors. The tables lie
// in the program's data (guest-addressable through the image window); the variant accessors ask
// the scenario mode on every call (0: the Journey tables, otherwise the Answer tables).
#include <array>

#include "Kernel/process.h"
#include "Main/Social/sfl_data.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

namespace {

// The source name handed to Q_Assert by func_00209d40.
constexpr const char* kSource = "Main/Battle/Panel/sfl_data";

// A run of consecutive rank rows with the same contents; both first and last belong to the run.
struct RankRun {
  int first, last;
  SflCardRankRow row;
};
// The runs ascend without overlapping. Row 83 differs from its neighbours, which is why the equal
// rows 82 and 84 to 98 stand in two runs. When splitting a run, keep the numbers contiguous, since
// a skipped row silently stays zero.
constexpr RankRun kRankRuns[] = {
    {1, 11, {255, 100, 0, 5, 10, 0, 1, 1}},     {12, 31, {255, 100, 0, 5, 10, 0, 2, 2}},
    {32, 46, {255, 100, 0, 5, 10, 0, 3, 3}},    {47, 55, {255, 100, 0, 5, 10, 0, 4, 4}},
    {56, 67, {255, 100, 0, 5, 10, 0, 5, 5}},    {68, 79, {255, 100, 0, 5, 10, 0, 6, 6}},
    {80, 80, {255, 100, 0, 0, 0, 0, 6, 6}},     {81, 81, {255, 100, 0, 100, 0, 0, 6, 6}},
    {82, 82, {255, 100, 0, 5, 10, 0, 7, 7}},    {83, 83, {255, 100, 0, 5, 10, 0, 2, 2}},
    {84, 98, {255, 100, 0, 5, 10, 0, 7, 7}},    {99, 113, {255, 100, 0, 5, 10, 0, 8, 8}},
    {114, 119, {255, 100, 0, 5, 10, 0, 9, 9}},  {120, 123, {255, 100, 0, 5, 10, 0, 10, 10}},
    {124, 124, {255, 100, 0, 5, 10, 0, 9, 9}},  {125, 125, {100, 0, 0, 0, 0, 0, 1, 11}},
    {126, 126, {100, 0, 0, 0, 0, 0, 2, 12}},    {127, 127, {100, 0, 0, 0, 0, 0, 3, 13}},
    {128, 128, {100, 0, 0, 0, 0, 0, 4, 14}},    {129, 129, {100, 0, 0, 0, 0, 0, 5, 15}},
    {130, 130, {100, 0, 0, 0, 0, 0, 6, 16}},    {131, 131, {255, 100, 0, 5, 10, 0, 9, 25}},
    {132, 132, {255, 100, 0, 5, 10, 0, 9, 26}}, {133, 133, {255, 100, 0, 5, 10, 0, 9, 27}},
    {134, 134, {255, 100, 0, 5, 10, 0, 9, 28}}, {135, 135, {255, 100, 0, 5, 10, 0, 9, 29}},
    {136, 136, {255, 100, 0, 5, 10, 0, 9, 30}}, {137, 137, {255, 100, 0, 5, 10, 0, 9, 31}},
    {138, 138, {255, 100, 0, 5, 10, 0, 9, 25}}, {139, 139, {255, 100, 0, 5, 10, 0, 9, 24}},
    {140, 143, {255, 100, 0, 5, 10, 0, 9, 25}},
};  // rows 0 and 144..195 are zero

// Starts from a zeroed table and copies each run over its rows, so a row that no run names reads
// as all zeros. The run {12, 31}, for example, fills twenty rows, 31 included.
constexpr std::array<SflCardRankRow, kSflCardRankRows> make_rank_rows() {
  std::array<SflCardRankRow, kSflCardRankRows> t{};
  for (const RankRun& r : kRankRuns)
    for (int i = r.first; i <= r.last; ++i) t[i] = r.row;
  return t;
}

constexpr SflActionRows make_action_rows() {
  // Row 3 (round 0) takes layout rows 0, 4, 8, ...; row 0 (a Semblan at or below the hero's level)
  // 1, 5, 9, ...; row 1 (shining cards) 2, 6, ...; row 2 (later round) 3, 7, ...
  SflActionRows t{};
  // Indexed by action row, giving the place inside each group of four layout rows. Action row 1 in
  // column 2 becomes 4 * 2 + 2 = 10, while action row 3 in the same column becomes 8.
  constexpr int kOffset[kSflActionRows] = {1, 2, 3, 0};
  for (int a = 0; a < kSflActionRows; ++a)
    for (int c = 0; c < kSflLayoutColumns; ++c) t.rows[a][c] = static_cast<uint8_t>(4 * c + kOffset[a]);
  return t;
}

// One reward value's equipment list. The value is the row index in the finished table, and count
// must equal the number of entries written out, because make_equipment copies that many and puts
// the end marker right behind them.
struct EquipmentList {
  int value, count;
  SflEquipmentEntry entries[kSflEquipmentEntries];
};
// The stat row for one reward value; the value becomes the index in the finished table.
struct StatList {
  int value;
  int16_t values[12];
};
// The condition row for one reward value, with one pair for each cup effect.
struct ConditionList {
  int value;
  SflConditionPair effects[kSflCupEffects];
};

// A layout row is found by number, 4 * column + offset from make_action_rows, so the order is part
// of the data. Inserting or removing a single row would shift every later group and send the
// action rows to the wrong layouts.
constexpr SflRewardRow kLayoutRows[40] = {
    {2, 3, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 60}, {1, 40}, {0, 0}}},  // row 0
    {2, 3, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 60}, {1, 40}, {0, 0}}},  // row 1
    {3, 4, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 50}, {1, 50}, {0, 0}}},  // row 2
    {3, 4, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 50}, {1, 50}, {0, 0}}},  // row 3
    {2, 4, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 50}, {1, 50}, {0, 0}}},  // row 4
    {2, 4, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 50}, {1, 50}, {0, 0}}},  // row 5
    {3, 4, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 50}, {1, 50}, {0, 0}}},  // row 6
    {3, 4, {{1, 100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 50}, {1, 50}, {0, 0}}},  // row 7
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 60}, {0, 0}}},  // row 8
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 60}, {0, 0}}},  // row 9
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 60}, {0, 0}}},  // row 10
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 60}, {0, 0}}},  // row 11
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 12
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 13
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 14
    {3, 4, {{1, 50}, {3, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 15
    {3, 5, {{1, 50}, {4, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 16
    {3, 5, {{1, 50}, {4, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 17
    {3, 5, {{1, 50}, {4, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 18
    {3, 5, {{1, 50}, {4, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 19
    {3, 5, {{1, 50}, {6, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 20
    {3, 5, {{1, 50}, {6, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 21
    {3, 5, {{1, 50}, {6, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 22
    {3, 5, {{1, 50}, {6, 50}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 23
    {4, 5, {{1, 40}, {4, 30}, {6, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 24
    {4, 5, {{1, 40}, {4, 30}, {6, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 25
    {4, 5, {{1, 40}, {4, 30}, {6, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 26
    {4, 5, {{1, 40}, {4, 30}, {6, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 27
    {4, 5, {{1, 40}, {4, 30}, {8, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 28
    {4, 5, {{1, 40}, {4, 30}, {8, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 29
    {4, 5, {{1, 40}, {4, 30}, {8, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 30
    {4, 5, {{1, 40}, {4, 30}, {8, 30}, {0, 0}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 31
    {4, 5, {{1, 25}, {4, 25}, {8, 25}, {0, 25}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 32
    {4, 5, {{1, 25}, {4, 25}, {8, 25}, {0, 25}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 33
    {4, 5, {{1, 25}, {4, 25}, {8, 25}, {0, 25}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 34
    {4, 5, {{1, 25}, {4, 25}, {8, 25}, {0, 25}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 35
    {4, 5, {{1, 10}, {4, 20}, {8, 30}, {0, 40}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 36
    {4, 5, {{1, 10}, {4, 20}, {8, 30}, {0, 40}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 37
    {4, 5, {{1, 10}, {4, 20}, {8, 20}, {0, 40}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 38
    {4, 5, {{1, 10}, {4, 20}, {8, 30}, {0, 40}, {0, 0}, {0, 0}}, {{0, 40}, {1, 30}, {2, 30}}},  // row 39
};

// The Answer variant has a list for each value from 1 to 10. Within one list an item may appear
// several times with a different third number, such as 0x0CB with 68, 49 and 13 under value 2, so
// an item number alone does not identify an entry.
constexpr EquipmentList kAnswerEquipment[] = {
    {1, 3, {{0x001, -1, -1, 33}, {0x020, -1, -1, 33}, {0x0AC, -1, -1, 34}}},
    {2, 17, {{0xC03, -1, -1, 5}, {0xC05, -1, -1, 5}, {0xBFF, -1, -1, 5}, {0xC01, -1, -1, 5}, {0x0CB, 2, 68, 10}, {0x0CB, 2, 49, 10}, {0x0CB, 2, 13, 10}, {0x804, 2, 13, 5}, {0x804, 2, 109, 5}, {0x0A3, 2, 50, 5}, {0x0A3, 2, 13, 5}, {0x04F, 2, 19, 5}, {0x04F, 2, 27, 5}, {0x3F5, 2, 76, 5}, {0x3F5, 2, 9, 5}, {0x7DF, 2, 107, 5}, {0x7DF, 2, 100, 5}}},
    {3, 13, {{0xC1B, -1, -1, 5}, {0xC1E, -1, -1, 5}, {0xC25, -1, -1, 5}, {0xC26, -1, -1, 5}, {0xC27, -1, -1, 5}, {0x0C7, 2, 59, 15}, {0x0DC, 2, 65, 10}, {0x0DC, 2, 68, 15}, {0x0DC, 2, 50, 10}, {0x7FB, 2, 101, 10}, {0x467, 2, 29, 5}, {0x0E5, 2, 59, 5}, {0x005, 2, 3, 5}}},
    {4, 12, {{0x030, 2, 33, 5}, {0x0C9, 2, 50, 10}, {0x0C9, 2, 19, 10}, {0x0C9, 2, 68, 10}, {0x412, 2, 10, 10}, {0x413, 2, 77, 10}, {0x81B, 2, 116, 10}, {0x81B, 2, 119, 10}, {0xBF9, -1, -1, 5}, {0xBFB, -1, -1, 5}, {0xBFD, -1, -1, 5}, {0xC48, -1, -1, 10}}},
    {5, 13, {{0xC00, -1, -1, 5}, {0xC02, -1, -1, 5}, {0xC04, -1, -1, 5}, {0xC06, -1, -1, 5}, {0xC1C, -1, -1, 5}, {0xC1F, -1, -1, 5}, {0x003, 2, 50, 10}, {0x0D7, 2, 33, 10}, {0x0D7, 2, 50, 10}, {0x0D7, 2, 4, 10}, {0x064, 2, 29, 10}, {0x408, 2, 10, 10}, {0x42A, 2, 77, 10}}},
    {6, 12, {{0xC33, -1, -1, 5}, {0xBF4, -1, -1, 10}, {0xBF5, -1, -1, 10}, {0xBF6, -1, -1, 10}, {0xBFA, -1, -1, 5}, {0xBFC, -1, -1, 5}, {0xBFE, -1, -1, 5}, {0x0D8, 2, 65, 10}, {0x0D8, 2, 4, 10}, {0x0D8, 2, 14, 10}, {0x0E7, 2, 68, 10}, {0x806, 2, 101, 10}}},
    {7, 10, {{0x01B, 2, 137, 15}, {0x01B, 2, 5, 15}, {0x01B, 2, 69, 5}, {0x029, 2, 137, 10}, {0x06A, 2, 5, 10}, {0x421, 2, 83, 10}, {0xBF0, -1, -1, 10}, {0xBF1, -1, -1, 5}, {0xBF2, -1, -1, 10}, {0xBF3, -1, -1, 10}}},
    {8, 11, {{0x0DA, 2, 137, 10}, {0x0DA, 2, 51, 10}, {0x0DA, 2, 35, 10}, {0x06F, 2, 15, 10}, {0x08F, 2, 69, 10}, {0x415, 2, 20, 10}, {0x422, 2, 83, 5}, {0x808, 2, 128, 5}, {0xBEF, -1, -1, 10}, {0xC2A, -1, -1, 10}, {0xC1A, -1, -1, 10}}},
    {9, 8, {{0x407, 2, 84, 20}, {0x7F0, 2, 129, 20}, {0x0D1, 2, 140, 5}, {0x051, 2, 69, 15}, {0x0D1, 2, 142, 10}, {0x00B, 2, 69, 15}, {0x0D1, 2, 60, 10}, {0xC4D, -1, -1, 5}}},
    {10, 20, {{0x0D1, -1, -1, 30}, {0x065, -1, -1, 10}, {0x090, -1, -1, 10}, {0x409, 2, 87, 2}, {0x409, 2, 90, 2}, {0x409, 2, 93, 2}, {0x409, 2, 96, 2}, {0x41A, 2, 90, 3}, {0x41A, 2, 93, 3}, {0x424, 2, 87, 3}, {0x424, 2, 96, 3}, {0xBE9, -1, -1, 3}, {0xBEC, -1, -1, 3}, {0x0D0, -1, -1, 3}, {0x004, -1, -1, 3}, {0x031, -1, -1, 3}, {0x050, -1, -1, 3}, {0x071, -1, -1, 3}, {0x0B0, -1, -1, 3}, {0x0F1, -1, -1, 3}}},
};
// The Journey lists begin at value 2; row 1 comes from the emptyValue1 switch of make_equipment.
// The last numbers of each list add up to 100, for example six times 16 plus 4 under value 6, so a
// changed entry needs a balancing change in its list.
constexpr EquipmentList kJourneyEquipment[] = {
    {2, 5, {{0x02C, -1, -1, 23}, {0x02E, -1, -1, 23}, {0x0A0, -1, -1, 23}, {0x007, -1, -1, 23}, {0x006, -1, -1, 8}}},
    {3, 5, {{0x00D, -1, -1, 23}, {0x026, -1, -1, 23}, {0x049, -1, -1, 23}, {0x0A6, -1, -1, 23}, {0x025, -1, -1, 8}}},
    {4, 6, {{0x01C, -1, -1, 21}, {0x021, -1, -1, 21}, {0x041, -1, -1, 21}, {0x0AD, -1, -1, 21}, {0x0A3, -1, -1, 8}, {0x04F, -1, -1, 8}}},
    {5, 6, {{0x008, -1, -1, 21}, {0x028, -1, -1, 21}, {0x04D, -1, -1, 21}, {0x0A1, -1, -1, 21}, {0x005, -1, -1, 8}, {0x0A9, -1, -1, 8}}},
    {6, 7, {{0x010, -1, -1, 16}, {0x027, -1, -1, 16}, {0x047, -1, -1, 16}, {0x069, -1, -1, 16}, {0x08C, -1, -1, 16}, {0x0A7, -1, -1, 16}, {0x030, -1, -1, 4}}},
    {7, 9, {{0x01B, -1, -1, 14}, {0x022, -1, -1, 14}, {0x042, -1, -1, 15}, {0x06D, -1, -1, 15}, {0x088, -1, -1, 15}, {0x0AE, -1, -1, 15}, {0x003, -1, -1, 4}, {0x084, -1, -1, 4}, {0x064, -1, -1, 4}}},
    {8, 8, {{0x009, -1, -1, 15}, {0x02F, -1, -1, 15}, {0x04E, -1, -1, 15}, {0x062, -1, -1, 16}, {0x082, -1, -1, 15}, {0x0A2, -1, -1, 16}, {0x002, -1, -1, 4}, {0x04A, -1, -1, 4}}},
    {9, 11, {{0x012, -1, -1, 14}, {0x02B, -1, -1, 14}, {0x048, -1, -1, 14}, {0x070, -1, -1, 14}, {0x08E, -1, -1, 14}, {0x0AF, -1, -1, 14}, {0x08F, -1, -1, 2}, {0x06F, -1, -1, 2}, {0x029, -1, -1, 4}, {0x06A, -1, -1, 4}, {0x044, -1, -1, 4}}},
    {10, 9, {{0x01D, -1, -1, 14}, {0x023, -1, -1, 14}, {0x043, -1, -1, 15}, {0x06E, -1, -1, 15}, {0x089, -1, -1, 15}, {0x0AA, -1, -1, 15}, {0x00B, -1, -1, 4}, {0x051, -1, -1, 4}, {0x08A, -1, -1, 4}}},
};

// Only slots 1, 3 and 11 vary between the rows. Slot 11 climbs by 20 for each value, from 120 to
// 280 at value 9, and then jumps to 340 at value 10.
constexpr StatList kStatRows[] = {
    {1, {2, 1, 1, 2, 0, 0, 0, 0, 0, 0, 97, 120}},
    {2, {2, 1, 1, 2, 0, 0, 0, 0, 0, 0, 97, 140}},
    {3, {2, 2, 1, 3, 0, 0, 0, 0, 0, 0, 97, 160}},
    {4, {2, 2, 1, 4, 0, 0, 0, 0, 0, 0, 97, 180}},
    {5, {2, 3, 1, 4, 0, 0, 0, 0, 0, 0, 97, 200}},
    {6, {2, 3, 1, 6, 0, 0, 0, 0, 0, 0, 97, 220}},
    {7, {2, 4, 1, 6, 0, 0, 0, 0, 0, 0, 97, 240}},
    {8, {2, 4, 1, 8, 0, 0, 0, 0, 0, 0, 97, 260}},
    {9, {2, 5, 1, 7, 0, 0, 0, 0, 0, 0, 97, 280}},
    {10, {2, 5, 1, 10, 0, 0, 0, 0, 0, 0, 97, 340}},
};
// The first numbers of the pairs add up to 100 in each row: 70 + 20 + 10 for value 1, and 40 + 40
// + 10 + 10 for value 5. Keep that total when changing one of them. The position of a pair is its
// effect index, so the {0, 255} pairs must stay as place holders.
constexpr ConditionList kConditionRows[] = {
    {1, {{70, 20}, {20, 10}, {0, 255}, {0, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {2, {{60, 30}, {20, 20}, {0, 255}, {0, 255}, {20, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {3, {{30, 40}, {30, 25}, {0, 255}, {0, 255}, {20, 255}, {20, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {4, {{50, 45}, {30, 30}, {0, 255}, {0, 255}, {10, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {5, {{40, 50}, {40, 35}, {0, 255}, {0, 255}, {10, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {6, {{40, 55}, {40, 40}, {0, 255}, {0, 255}, {10, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {7, {{40, 60}, {40, 45}, {0, 255}, {0, 255}, {10, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {8, {{40, 70}, {40, 50}, {0, 255}, {0, 255}, {10, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {9, {{40, 80}, {40, 60}, {0, 255}, {0, 255}, {10, 255}, {10, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
    {10, {{0, 0}, {100, 100}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}, {0, 255}}},
};

// Copies the layout rows into the table's own type. The count 40 matches the size of kLayoutRows,
// and further rows of the table, if it has more, stay zero.
constexpr SflRewardRows make_reward_rows() {
  SflRewardRows t{};
  for (int i = 0; i < 40; ++i) t.rows[i] = kLayoutRows[i];
  return t;
}

// Builds two things that share one table: nine rows of three rates, and the small map that
// func_00209d40 uses to turn a coin entry's kind into a code.
constexpr SflShuffleRates make_shuffle_rates() {
  SflShuffleRates t{};
  constexpr uint8_t kRates[9][3] = {{40, 40, 20}, {100, 0, 0}, {0, 100, 0}, {80, 10, 0}, {70, 30, 0},
                                    {30, 70, 0},  {80, 0, 20}, {0, 50, 50}, {60, 0, 40}};
  // The three rates are followed by three zero bytes, which are written out to fill the row.
  for (int i = 0; i < 9; ++i) t.rows[i] = {kRates[i][0], kRates[i][1], kRates[i][2], {0, 0, 0}};
  // The slot is kind + 1, so that the end kind -1 lands on index 0. func_00209d40 applies the same
  // shift when reading, and the two must change together.
  t.coinKindMap[0] = 2;  // kind -1: end of row
  t.coinKindMap[1] = 0;  // kind 0: money
  t.coinKindMap[2] = 1;  // kind 1: item
  return t;
}

// Rows 0 to 2 have speeds of their own, and rows 3 to 9 share one setting. Anything above row 9
// would stay zero.
constexpr std::array<SflShuffleSpeed, kSflShuffleSpeedRows> make_shuffle_speeds() {
  std::array<SflShuffleSpeed, kSflShuffleSpeedRows> t{};
  t[0] = {20, 9, 5};
  t[1] = {10, 3, 6};
  t[2] = {20, 3, 6};
  for (int i = 3; i <= 9; ++i) t[i] = {20, 12, 6};
  return t;
}

// Turns the compact lists into fixed-size rows indexed by reward value. The array length N is
// deduced, so the ten Answer lists and the nine Journey lists go through the same code. Row 0 gets
// no list and no end marker: it stays all zero, so its first item reads 0 and not -1.
template <size_t N>
constexpr std::array<SflEquipmentRow, kSflSuitRewardRows> make_equipment(const EquipmentList (&lists)[N],
                                                                          bool emptyValue1) {
  std::array<SflEquipmentRow, kSflSuitRewardRows> t{};
  // Choice: a value with no entries (the Journey's value 1) is a row that ends at once.
  if (emptyValue1) t[1].entries[0].item = -1;
  for (const EquipmentList& l : lists) {
    // The list's value is used directly as row index, so it must lie below kSflSuitRewardRows.
    for (int i = 0; i < l.count; ++i) t[l.value].entries[i] = l.entries[i];
    // The marker sits right after the last used entry: the three entries of Answer value 1 fill
    // slots 0 to 2, and slot 3 gets item -1. A list that fills the whole row has no room for a
    // marker, so a reader must also stop at kSflEquipmentEntries.
    if (l.count < kSflEquipmentEntries) t[l.value].entries[l.count].item = -1;
  }
  return t;
}

// Places each stat list at the row of its value; row 0 has no list and stays zero.
constexpr std::array<SflStatRow, kSflSuitRewardRows> make_stat_rows() {
  std::array<SflStatRow, kSflSuitRewardRows> t{};
  for (const StatList& l : kStatRows)
    for (int i = 0; i < 12; ++i) t[l.value].values[i] = l.values[i];
  return t;
}

// Works like make_stat_rows, copying one pair for each cup effect. Row 0 stays zero, which differs
// from the {0, 255} pairs used in the listed rows.
constexpr std::array<SflConditionRow, kSflSuitRewardRows> make_condition_rows() {
  std::array<SflConditionRow, kSflSuitRewardRows> t{};
  for (const ConditionList& l : kConditionRows)
    for (int i = 0; i < kSflCupEffects; ++i) t[l.value].effects[i] = l.effects[i];
  return t;
}

bool journey() { return datGetScenarioMode() == 0; }

// Replacement source for the coin rows, set by sflDataUseCoinRewardRows; while it is null,
// func_00209c80 calls sflDataCoinRewardRows.
const SflCoinRow* (*sCoinRows)(int32_t) = nullptr;

}  // namespace

// ---- The tables, in the program's data ----

const std::array<SflCardRankRow, kSflCardRankRows> sSflCardRankRows = make_rank_rows();
const SflActionRows sSflActionRows = make_action_rows();
const SflRewardRows sSflRewardRows = make_reward_rows();
const SflShuffleRates sSflShuffleRates = make_shuffle_rates();
const std::array<SflShuffleSpeed, kSflShuffleSpeedRows> sSflShuffleSpeeds = make_shuffle_speeds();
// The used weights in each of the first three rows add up to 100: 50 + 50, then 30 + 30 + 40, then
// 15 + 20 + 30 + 35. A -1 fills the unused places, so it must not be added in as a weight. The
// last row is all zero.
const int8_t sSflSpanWeights[kSflSpanWeightRows][4] = {{50, 50, -1, -1}, {30, 30, 40, -1}, {15, 20, 30, 35}, {0, 0, 0, 0}};
// A const at namespace scope has internal linkage in C++, so this extern declaration is what lets
// other units link to the table.
extern const SflBlankRange sSflBlankRangesAnswer[kSflBlankRangeRows];
// Each row holds four pairs, the lower bound first, and the bounds stay within 1 to 10. Most rows
// repeat one pair four times; rows such as 11 give the places different ranges. The trailing
// numbers are the row indices, which must not shift.
const SflBlankRange sSflBlankRangesAnswer[kSflBlankRangeRows] = {
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},  // 0
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},  // 1
    {{1, 2}, {1, 2}, {1, 2}, {1, 2}},  // 2
    {{1, 3}, {1, 3}, {1, 3}, {1, 3}},  // 3
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 4
    {{2, 5}, {2, 5}, {2, 5}, {2, 5}},  // 5
    {{3, 6}, {3, 6}, {3, 6}, {3, 6}},  // 6
    {{4, 7}, {4, 7}, {4, 7}, {4, 7}},  // 7
    {{5, 8}, {5, 8}, {5, 8}, {5, 8}},  // 8
    {{6, 9}, {6, 9}, {6, 9}, {6, 9}},  // 9
    {{7, 10}, {7, 10}, {7, 10}, {7, 10}},  // 10
    {{1, 2}, {3, 5}, {3, 4}, {3, 4}},  // 11
    {{3, 4}, {4, 6}, {4, 5}, {4, 5}},  // 12
    {{5, 6}, {6, 8}, {6, 7}, {6, 7}},  // 13
    {{7, 8}, {8, 9}, {8, 9}, {8, 9}},  // 14
    {{8, 9}, {9, 10}, {9, 10}, {9, 10}},  // 15
    {{10, 10}, {10, 10}, {10, 10}, {10, 10}},  // 16
    {{3, 6}, {4, 7}, {3, 6}, {4, 7}},  // 17
    {{4, 7}, {4, 7}, {4, 7}, {4, 7}},  // 18
    {{4, 7}, {4, 7}, {4, 7}, {4, 7}},  // 19
    {{4, 7}, {5, 8}, {4, 7}, {5, 8}},  // 20
    {{5, 8}, {5, 8}, {5, 8}, {5, 8}},  // 21
    {{5, 8}, {5, 8}, {5, 8}, {5, 8}},  // 22
    {{5, 8}, {6, 9}, {5, 8}, {6, 9}},  // 23
    {{9, 10}, {9, 10}, {9, 10}, {9, 10}},  // 24
    {{7, 9}, {7, 9}, {7, 9}, {7, 9}},  // 25
    {{2, 2}, {2, 3}, {2, 3}, {2, 3}},  // 26
    {{2, 3}, {2, 4}, {2, 4}, {2, 4}},  // 27
    {{3, 4}, {3, 4}, {3, 4}, {3, 4}},  // 28
    {{4, 5}, {4, 5}, {4, 5}, {4, 5}},  // 29
    {{5, 6}, {5, 6}, {5, 6}, {5, 6}},  // 30
    {{6, 7}, {6, 7}, {6, 7}, {6, 7}},  // 31
};
// Gives the Journey table external linkage, as for the Answer table.
extern const SflBlankRange sSflBlankRangesJourney[kSflBlankRangeRows];
// Rows 0 to 23 equal those of the Answer table, so a change there usually belongs in both. The
// variants part from row 24 on: rows 24 and 25 are {6, 9} throughout, against {9, 10} and {7, 9},
// and rows 26 to 31 are all {1, 4}, where the Answer table climbs from {2, 2} to {6, 7}.
const SflBlankRange sSflBlankRangesJourney[kSflBlankRangeRows] = {
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},  // 0
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},  // 1
    {{1, 2}, {1, 2}, {1, 2}, {1, 2}},  // 2
    {{1, 3}, {1, 3}, {1, 3}, {1, 3}},  // 3
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 4
    {{2, 5}, {2, 5}, {2, 5}, {2, 5}},  // 5
    {{3, 6}, {3, 6}, {3, 6}, {3, 6}},  // 6
    {{4, 7}, {4, 7}, {4, 7}, {4, 7}},  // 7
    {{5, 8}, {5, 8}, {5, 8}, {5, 8}},  // 8
    {{6, 9}, {6, 9}, {6, 9}, {6, 9}},  // 9
    {{7, 10}, {7, 10}, {7, 10}, {7, 10}},  // 10
    {{1, 2}, {3, 5}, {3, 4}, {3, 4}},  // 11
    {{3, 4}, {4, 6}, {4, 5}, {4, 5}},  // 12
    {{5, 6}, {6, 8}, {6, 7}, {6, 7}},  // 13
    {{7, 8}, {8, 9}, {8, 9}, {8, 9}},  // 14
    {{8, 9}, {9, 10}, {9, 10}, {9, 10}},  // 15
    {{10, 10}, {10, 10}, {10, 10}, {10, 10}},  // 16
    {{3, 6}, {4, 7}, {3, 6}, {4, 7}},  // 17
    {{4, 7}, {4, 7}, {4, 7}, {4, 7}},  // 18
    {{4, 7}, {4, 7}, {4, 7}, {4, 7}},  // 19
    {{4, 7}, {5, 8}, {4, 7}, {5, 8}},  // 20
    {{5, 8}, {5, 8}, {5, 8}, {5, 8}},  // 21
    {{5, 8}, {5, 8}, {5, 8}, {5, 8}},  // 22
    {{5, 8}, {6, 9}, {5, 8}, {6, 9}},  // 23
    {{6, 9}, {6, 9}, {6, 9}, {6, 9}},  // 24
    {{6, 9}, {6, 9}, {6, 9}, {6, 9}},  // 25
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 26
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 27
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 28
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 29
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 30
    {{1, 4}, {1, 4}, {1, 4}, {1, 4}},  // 31
};
// The Answer lists include value 1, so no empty row is requested.
const std::array<SflEquipmentRow, kSflSuitRewardRows> sSflRewardEquipmentRowsAnswer = make_equipment(kAnswerEquipment, false);
// Passing true gives row 1 an end marker in its first slot. Without it the row would be all zeros
// and would read as entries of item 0.
const std::array<SflEquipmentRow, kSflSuitRewardRows> sSflRewardEquipmentRowsJourney = make_equipment(kJourneyEquipment, true);
// Both variants of the stat and condition rows hold the same values.
const std::array<SflStatRow, kSflSuitRewardRows> sSflRewardStatRowsJourney = make_stat_rows();
// Kept as a separate object, so that each variant has an address of its own and can be changed
// without touching the other.
const std::array<SflStatRow, kSflSuitRewardRows> sSflRewardStatRowsAnswer = make_stat_rows();
const std::array<SflConditionRow, kSflSuitRewardRows> sSflRewardConditionRowsJourney = make_condition_rows();
const std::array<SflConditionRow, kSflSuitRewardRows> sSflRewardConditionRowsAnswer = make_condition_rows();

// Levels in non-descending order, from 2 to 6, with repeats.
const int16_t sCardLevels[kSflCardLevelCount] = {2, 2, 2, 3, 4, 5, 5, 6, 6};
// The scenario cards' levels, again non-descending, from 23 to 29.
const int16_t sScenarioCardLevels[kSflScenarioCardLevelCount] = {23, 23, 24, 24, 25, 25, 26, 27, 28, 29};

// Guest addresses, not host pointers. They stay zero until fill_names has run, so nothing may read
// the names before guest initialisation.
GuestAddress sSflSuitNames[4];
// Six slots for five names; fill_names sets the last one to 0.
GuestAddress sSflStatNames[6];

namespace {

// Six characters just hold the longest name, "Sword", with its terminator; a longer name needs a
// wider array.
const char kSuitNameText[4][6] = {"Sword", "Coin", "Wand", "Cup"};
// Ten characters just hold "Endurance" with its terminator. The order of the names fixes their
// index in sSflStatNames.
const char kStatNameText[5][10] = {"Strength", "Magic", "Endurance", "Agility", "Luck"};

// The unit's static-data initialiser, run once the guest memory exists.
void fill_names() {
  // The texts are static, so the converted addresses stay valid for the whole run.
  for (int i = 0; i < 4; ++i) sSflSuitNames[i] = qz_h2g(kSuitNameText[i]);
  for (int i = 0; i < 5; ++i) sSflStatNames[i] = qz_h2g(kStatNameText[i]);
  sSflStatNames[5] = 0;
}
// The constructor of this static object runs at program start, too early to convert addresses, so
// it only registers fill_names to be called later. Removing the object would leave both name
// tables zero.
struct Registration {
  Registration() { qz_guest_on_init(fill_names); }
} const registration;

}  // namespace

// ---- Accessors ----

const SflCardRankRow* func_00209dc0() { return sSflCardRankRows.data(); }
// The string describes the signature, result first: "p" returns a pointer and takes nothing, while
// "ip" further down returns an integer and takes a pointer. It has to match the function.
QZ_NATIVE(0x209DC0, func_00209dc0, "p");
const SflActionRows* func_00209e70() { return &sSflActionRows; }
QZ_NATIVE(0x209E70, func_00209e70, "p");
const SflRewardRows* func_00209e10() { return &sSflRewardRows; }
QZ_NATIVE(0x209E10, func_00209e10, "p");
const SflShuffleRates* func_00209e80() { return &sSflShuffleRates; }
QZ_NATIVE(0x209E80, func_00209e80, "p");
const SflShuffleSpeed* func_00209e90() { return sSflShuffleSpeeds.data(); }
QZ_NATIVE(0x209E90, func_00209e90, "p");
// Hands out the two-dimensional table as a flat byte pointer: weight c of row r lies at 4 * r + c,
// so row 2 starts at offset 8.
const int8_t* func_00209e60() { return &sSflSpanWeights[0][0]; }
QZ_NATIVE(0x209E60, func_00209e60, "p");

// The pointer belongs to the mode at the time of the call. Code that keeps it across a mode change
// would go on reading the other variant's ranges.
const SflBlankRange* func_00209e20() { return journey() ? sSflBlankRangesJourney : sSflBlankRangesAnswer; }
QZ_NATIVE(0x209E20, func_00209e20, "p");
// Both variants share the row layout, so callers can walk either one in the same way, up to an
// item of -1 or the end of the row.
const SflEquipmentRow* func_00209c40() {
  return journey() ? sSflRewardEquipmentRowsJourney.data() : sSflRewardEquipmentRowsAnswer.data();
}
QZ_NATIVE(0x209C40, func_00209c40, "p");
// The mode chooses between two equal tables at present, so the result differs only in its address.
const SflStatRow* func_00209cc0() {
  return journey() ? sSflRewardStatRowsJourney.data() : sSflRewardStatRowsAnswer.data();
}
QZ_NATIVE(0x209CC0, func_00209cc0, "p");
// Chooses like func_00209cc0, and here too the two variants hold equal values.
const SflConditionRow* func_00209d00() {
  return journey() ? sSflRewardConditionRowsJourney.data() : sSflRewardConditionRowsAnswer.data();
}
QZ_NATIVE(0x209D00, func_00209d00, "p");
// Departure (both): the words' place in the executable's data is not known; defaults.
const SflCoinRow* sflDataCoinRewardRows(int32_t) {
  qzpc_unknown_place("the card game's coin reward rows (sflDataCoinRewardRows)", "no rows, a coin card grants nothing");
  return nullptr;
}
float sflDataCardLowerEdge() {
  qzpc_unknown_place("the card faces' lower edge (sflDataCardLowerEdge)", "-3.84, a choice");
  return kSflCardLowerEdgeDefault;
}

// Installs another source for the coin rows; passing null brings the default back. The source is
// asked on each call of func_00209c80, so a change takes effect at once.
void sflDataUseCoinRewardRows(const SflCoinRow* (*rows)(int32_t)) { sCoinRows = rows; }
// The source receives 0 for the Journey and 1 otherwise, the reverse of the truth value of
// journey(). The result can be null, as it is with the default source, so callers must check it
// before reading a row.
const SflCoinRow* func_00209c80() { return (sCoinRows ? sCoinRows : sflDataCoinRewardRows)(journey() ? 0 : 1); }
QZ_NATIVE(0x209C80, func_00209c80, "p");

// Translates an entry's kind into a code by table lookup: -1 gives 2, 0 gives 0 and 1 gives 1. The
// entry is read at once, so it must not be null.
int32_t func_00209d40(const SflCoinEntry* entry) {
  const int32_t k = entry->kind;
  // Only three kinds have a map slot. Without this check a kind of 5 would read index 6, past the
  // slots that are filled. The result -1 cannot be mistaken for a valid code, since those run from
  // 0 to 2.
  if (k < -1 || k > 1) {
    Q_Assert(kSource, 140);
    return -1;
  }
  return sSflShuffleRates.coinKindMap[k + 1];
}
QZ_NATIVE(0x209D40, func_00209d40, "ip");
