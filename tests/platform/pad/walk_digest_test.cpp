// The walker's diagnostics: the dungeon digest line and its running roll, the field check dump's
// timing and lines, over planted memory where every foreign read yields 0 (this game) and over a
// synthetic field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Harlow/Field/field.h"
#include "platform/pad/walk_script.h"
#include "walk_fixture.h"

namespace {

// The field state's dungeon grid: cell (x, z) at 256 z + 16 x.
constexpr uint32_t kCells = kFldStateAddress + offsetof(FldState, cells);

using namespace walk_test;

// FNV-1a written out here, byte by byte.
uint32_t fnv(uint32_t h, const std::vector<uint32_t>& words) {
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) {
      h ^= (w >> (8 * i)) & 0xFF;
      h *= 0x01000193u;
    }
  return h;
}
constexpr uint32_t kBasis = 0x811C9DC5;

std::string hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08x", v);
  return b;
}

// The engine generator's state: the plug-in offset 0x10, a 31-word table, front at word 2, rear
// at word 3.
constexpr uint32_t kTable = 0x200000;
void plant_random(Memory& m) {
  m.set(kQzwalkRandomOffsetWord, 0x10);
  m.set(kQzwalkEngineGlobals + 0x10, kTable);
  m.set(kQzwalkEngineGlobals + 0x14, kTable + 8);
  m.set(kQzwalkEngineGlobals + 0x18, kTable + 12);
  for (uint32_t i = 0; i < 31; ++i) m.set(kTable + 4 * i, i + 1);
}
uint32_t random_hash(uint32_t h) {
  std::vector<uint32_t> words = {8, 12};
  for (uint32_t i = 0; i < 31; ++i) words.push_back(i + 1);
  return fnv(h, words);
}

TEST(WalkDigest, ThisSystemLineFollowsPlantedMemoryAndRollsEveryCall) {
  ThisSystem m;
  const QzwalkHost h = m.host();
  char line[320];
  uint32_t roll = kBasis;
  // No engine table: rng is the hash of a zero word; flip 250 only advances the roll.
  const uint32_t zero = kBasis * 16777619u * 16777619u * 16777619u * 16777619u;
  EXPECT_EQ(fnv(kBasis, {0}), zero);
  EXPECT_EQ(qzwalk_dungeon_digest(&h, 250, 100, &roll, line, int(sizeof line)), 0);
  EXPECT_EQ(roll, zero);
  EXPECT_EQ(qzwalk_dungeon_digest(&h, 250, 0, &roll, line, int(sizeof line)), 0);
  EXPECT_EQ(roll, fnv(zero, {0}));

  plant_random(m);
  std::vector<uint32_t> twister;
  for (uint32_t i = 0; i < 624; ++i) {
    m.set(kQzwalkTwisterState + 4 * i, i * 7919u);
    twister.push_back(i * 7919u);
  }
  // Two units with ids (the second with a position record) in the field's guest record.
  m.set(kQzwalkFieldWorkWord, 0x310000);
  m.set(0x310000 + offsetof(SceneInfo, manager), 0x311000);
  m.set(0x311000 + qzwalk_res_list(kResModelChar), 0x320000);
  m.set(0x320000, 0xABCD0481);  // id 0x481 in the low half
  m.set(0x320000 + kQzwalkResNext, 0x321000);
  m.set(0x321000, 0x12);
  m.set(0x321000 + kQzwalkUnitModel, 0x322000);
  std::vector<uint32_t> position;
  for (uint32_t i = 0; i < 16; ++i) {
    m.set(0x322000 + 4 * i, 100 + i);
    if (i != 7 && i != 11 && i != 15) position.push_back(100 + i);
  }
  std::vector<uint32_t> unit_words = {0x481, 0x12};
  unit_words.insert(unit_words.end(), position.begin(), position.end());
  // The dungeon task's step.
  m.set(kQzwalkDungeonTaskWord, 0x330000);
  m.set(0x330000 + offsetof(KwlnTask, work), 0x331000);
  m.set(0x331004, 4);

  const uint32_t before = roll;
  ASSERT_EQ(qzwalk_dungeon_digest(&h, 300, 100, &roll, line, int(sizeof line)), 1);
  EXPECT_EQ(roll, random_hash(before));
  EXPECT_EQ(std::string(line), "dungeon digest flip 300 field 0:0 step 4 seed 00000000 grid 811c9dc5 rng " +
                                   hex(random_hash(kBasis)) + " mt " + hex(fnv(kBasis, twister)) +
                                   " player 811c9dc5 units 2:" + hex(fnv(kBasis, unit_words)) + " battle -1 roll " +
                                   hex(roll));
}

TEST(WalkDigest, TheGridAndHeroOverSyntheticMemory) {
  Field m;
  const QzwalkHost h = m.host();
  // One valid floor cell (2, 1) and one whose type fails the mask.
  const uint32_t cell = kCells + 256 * 1 + 16 * 2;
  m.set(cell, 0x30050001);
  m.set(cell + 4, 0x13);
  m.set(cell + 8, 0x000A0000);
  m.set(kCells, 0x40000001);
  m.set(kSceneInfoWord, 0x340000);  // scene 1:2
  m.set(0x340000 + offsetof(SceneInfo, major), 1);
  m.set(0x340000 + offsetof(SceneInfo, minor), 2);
  m.set(0x764330, 0xFEEDF00D);
  std::vector<uint32_t> matrix;
  for (uint32_t i = 0; i < 16; ++i)
    if (i != 7 && i != 11 && i != 15) matrix.push_back(m.words[Field::kMatrix + 4 * i]);
  uint32_t roll = kBasis;
  char line[320];
  ASSERT_EQ(qzwalk_dungeon_digest(&h, 0, 100, &roll, line, int(sizeof line)), 1);
  EXPECT_EQ(roll, fnv(fnv(kBasis, matrix), {0}));
  EXPECT_THAT(line, ::testing::StartsWith("dungeon digest flip 0 field 1:2 step -1 seed feedf00d grid " +
                                          hex(fnv(kBasis, {2 | 1 << 8, 0x30050001, 0x13, 0x000A0000})) + " rng "));
  EXPECT_THAT(line, ::testing::HasSubstr(" player " + hex(fnv(kBasis, matrix)) + " units 0:811c9dc5 battle -1 "));
  // A task "battle" shows the battle state.
  m.task(kwln::kEndingHead, 0x350000, "battle");
  m.set(kQzwalkBattleWorkWord, 0x351000);
  m.set(0x351000 + offsetof(BtlWork, stateBlock.state), 8);
  ASSERT_EQ(qzwalk_dungeon_digest(&h, 100, 100, &roll, line, int(sizeof line)), 1);
  EXPECT_THAT(line, ::testing::HasSubstr(" battle 8 roll "));
}

std::string bits(float f) {
  uint32_t w;
  memcpy(&w, &f, 4);
  return hex(w);
}

TEST(WalkChecks, ThisSystemNeverDumps) {
  ThisSystem m;
  const QzwalkHost h = m.host();
  for (uint32_t f = 0; f < 1000; ++f) qzwalk_checks_frame(&h, f);
  EXPECT_TRUE(m.lines.empty());
}

TEST(WalkChecks, AFieldThatStaysDumpsTwiceAt60And900FlipsWithItsRecords) {
  Field m;
  const QzwalkHost h = m.host();
  // The event table and the field's records.
  constexpr uint32_t kEvents = 0x360000, F = 0x370000, A = 0x371000, A2 = 0x372000, O = 0x373000, U = 0x374000,
                     P = 0x375000, E = 0x376000;
  m.set(kFldStateAddress + offsetof(FldState, eventTableCount), 5);
  m.set(kFldStateAddress + offsetof(FldState, eventTable), kEvents);
  m.set(kEvents + 132, 1), m.set(kEvents + 136, 2), m.set(kEvents + 140, 3);
  m.set(kEvents + 144, 0x0207), m.set(kEvents + 148, 9);
  // Scene 1:2 with its resource manager F.
  m.set(kQzwalkFieldWorkWord, 0x310000);
  m.set(0x310000 + offsetof(SceneInfo, major), 1);
  m.set(0x310000 + offsetof(SceneInfo, minor), 2);
  m.set(0x310000 + offsetof(SceneInfo, manager), F);
  m.set(F + qzwalk_res_list(kResFldHit), A);
  m.set(A, 0x1003);
  const float xs[4] = {100.4f, 300.6f, 300.0f, 100.0f}, zs[4] = {-50.5f, -50.0f, 50.0f, 50.0f};
  for (uint32_t k = 0; k < 4; ++k)
    m.setf(A + kQzwalkAreaCorners + 12 * k, xs[k]), m.setf(A + kQzwalkAreaCorners + 8 + 12 * k, zs[k]);
  m.set(A + kQzwalkResNext, A2);
  m.set(A2, 0x37FE);
  m.set(F + qzwalk_res_list(kResModelFld), O);
  m.set(O, 0x22), m.set(O + kQzwalkResFlags, 0x40);
  m.setf(O + kQzwalkResPos, 1.5f), m.setf(O + kQzwalkResPos + 4, 2.49f), m.setf(O + kQzwalkResPos + 8, -3.5f);
  m.set(F + qzwalk_res_list(kResModelChar), U);
  m.set(U, 0x480), m.set(U + kQzwalkResFlags, 3), m.set(U + kQzwalkUnitModel, P);
  m.setf(P + kQzwalkModelX, 10.5f), m.setf(P + kQzwalkModelZ, -10.5f);
  m.set(F + qzwalk_res_list(kResFld), E);
  m.set(E, 0x11), m.set(E + kQzwalkResFlags, 1);
  m.setf(E + kQzwalkPointPos, 7), m.setf(E + kQzwalkPointPos + 4, 8), m.setf(E + kQzwalkPointPos + 8, 9);
  const uint32_t cell = kCells + 256 * 1 + 16 * 2;
  m.set(cell, 0x30050001), m.set(cell + 4, 0x13), m.set(cell + 8, 0x000A0000);
  // The word after the grid's last row (the field script's image) is not a seventeenth row.
  m.set(kCells + 256 * 16, 0x30050001);

  std::vector<uint32_t> dumps;
  for (uint32_t f = 1000; f <= 2100; ++f) {
    const size_t n = m.lines.size();
    qzwalk_checks_frame(&h, f);
    if (m.lines.size() != n) dumps.push_back(f);
  }
  EXPECT_EQ(dumps, (std::vector<uint32_t>{1060, 1900}));
  ASSERT_EQ(m.lines.size(), 2 * 7u);
  EXPECT_THAT(std::vector<std::string>(m.lines.begin(), m.lines.begin() + 6),
              ::testing::ElementsAre(
                  "CHECKS field 1 room 2: 5 event table entries at 00360000",
                  "CHECK area 00371000 id 1003 x 100..301 z -50..50 bits " + bits(100.4f) + " " + bits(-50.5f) + " " +
                      bits(100.0f) + " " + bits(50.0f) + " event 3 kind 07 type 02 script 9 flags 1 2 3",
                  "CHECK area 00372000 id 37fe x 0..0 z 0..0 bits 00000000 00000000 00000000 00000000 field-script "
                  "procedure 1",
                  "CHECK object 00373000 id 0022 flags 40 pos 2 2 -3 model pos 0 0",
                  "CHECK unit 00374000 id 0480 flags 3 pos 11 -10",
                  "CHECK list 0xC (scene objects: chests, props) 00376000 id 0011 flags 1 pos 7 8 9"));
  std::string row = "CHECK grid row  1: ...... ...... A33005";
  for (int c = 3; c < 16; ++c) row += " ......";
  EXPECT_EQ(m.lines[6], row);
}

}  // namespace
