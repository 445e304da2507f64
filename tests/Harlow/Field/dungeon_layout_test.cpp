// The dungeon floor generator: turning patterns, the placement search and its door check, writing
// a pattern, the walk's draws per try, a whole layout from a scripted draw sequence, and layouts
// from fixed seeds checked against the floor's rules (closed ring, matched doors, every room
// cell reachable from the start room, the room-cell bounds).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../../Kernel/cdvd_fixture.h"
#include "../../support/hang_guard.h"
#include "Harlow/Field/q_fldDungeonLayout.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Kernel/process.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_random.h"

namespace {

// The draws: a scripted prefix, then a seeded xorshift; every draw is counted.
std::deque<uint32_t> sScript;
uint32_t sSeed = 1;
int sDraws = 0;
uint32_t scripted_draw() {
  ++sDraws;
  if (!sScript.empty()) {
    const uint32_t v = sScript.front();
    sScript.pop_front();
    return v;
  }
  sSeed ^= sSeed << 13, sSeed ^= sSeed >> 17, sSeed ^= sSeed << 5;
  return sSeed >> 1;  // 31 bits, as the engine's generator gives
}

std::vector<int> sAsserts;

FldDungeonCell& at(int x, int z) { return *fld_dungeon_cell(x, z); }
FldDungeonFloorCells& floor() { return *fld_dungeon_floor_cells(); }
uint32_t word(GuestAddress a) { return qz_guest_read32(a); }

// Dumps the grid as text: '#' closed, '.' free, the kind digit for a room cell.
std::string dump() {
  std::string s;
  for (int z = 0; z < 16; ++z) {
    for (int x = 0; x < 16; ++x) {
      const FldDungeonCell& c = at(x, z);
      s += c.type == 2 ? '#' : c.type == 0 ? '.' : static_cast<char>('0' + c.kind);
    }
    s += '\n';
  }
  return s;
}

class DungeonLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cdvd_test::set_up_memory());
    std::memset(fld_state(), 0, sizeof(FldState));
    for (GuestAddress a : {kFldDungeonPlacedRooms, kFldDungeonPlaceTries, kFldDungeonLayoutFailed})
      qz_guest_write32(a, 0);
    sScript.clear();
    sSeed = 1;
    sDraws = 0;
    sAsserts.clear();
    Q_FldDungeon_UseRandom(scripted_draw);
    Q_AssertObserve([](const char*, int line) { sAsserts.push_back(line); });
  }
  void TearDown() override {
    Q_FldDungeon_UseRandom(nullptr);
    Q_AssertObserve(nullptr);
    cdvd_test::traps_continue(false);
  }
  // A grid as a generation starts it: cleared, the outer ring closed.
  static void ring() {
    for (int i = 0; i < 16; ++i) at(i, 0).type = at(i, 15).type = at(0, i).type = at(15, i).type = 2;
  }
  static void room(int x, int z, uint8_t sides, uint8_t kind = 0) {
    at(x, z).type = 1, at(x, z).sides = sides, at(x, z).kind = kind;
  }
  static FldDungeonPattern turned(int set, int pattern, int turn) {
    FldDungeonPattern p = *fld_dungeon_pattern(set, pattern);
    Q_FldDungeon_RotatePattern(&p, 1 << turn);
    return p;
  }
  static void bounds(int least, int most, int32_t flags = 0) {
    floor().leastRoomCells = static_cast<uint8_t>(least), floor().mostRoomCells = static_cast<uint8_t>(most);
    fld_state()->floorFlags = flags;
  }
};

TEST_F(DungeonLayout, TurningMovesCellsCounterClockwiseAndTurnsBothNibbles) {
  // The one-door room (door north) and the 2 x 2 hall (door south of (1,1)) at each turn.
  const struct {
    int pattern, turn;
    uint8_t c00, c10, c01, c11;
  } cases[] = {
      {5, 0, 0x11, 0, 0, 0},          {5, 1, 0x22, 0, 0, 0},          {5, 2, 0x44, 0, 0, 0},
      {5, 3, 0x88, 0, 0, 0},          {6, 0, 0x0C, 0x06, 0x09, 0x47}, {6, 1, 0x0C, 0x8E, 0x09, 0x03},
      {6, 2, 0x1D, 0x06, 0x09, 0x03}, {6, 3, 0x0C, 0x06, 0x2B, 0x03},
  };
  for (const auto& c : cases) {
    const FldDungeonPattern p = turned(1, c.pattern, c.turn);
    const std::string where = "pattern " + std::to_string(c.pattern) + " turn " + std::to_string(c.turn);
    EXPECT_EQ(p.cells[0][0], c.c00) << where;
    EXPECT_EQ(p.cells[1][0], c.c10) << where;
    EXPECT_EQ(p.cells[3][0], c.c01) << where;
    EXPECT_EQ(p.cells[4][0], c.c11) << where;
  }
  // A mask that is not one bit fills the cells and turns nothing.
  FldDungeonPattern p = *fld_dungeon_pattern(1, 3);
  Q_FldDungeon_RotatePattern(&p, 3);
  EXPECT_EQ(p.cells[0][0], 0x99);
}

TEST_F(DungeonLayout, TurningThreeByThreeAndOneByTwoShapes) {
  // 3 x 3: the ring shifts two places per quarter turn; the centre stays.
  FldDungeonPattern big{};
  big.width = big.depth = 3;
  big.tiles[2] = 5;  // (2,0): door north
  big.tiles[4] = 4;  // centre: the crossing
  FldDungeonPattern p = big;
  Q_FldDungeon_RotatePattern(&p, 2);
  EXPECT_EQ(p.cells[0][0], 0x22);  // (2,0) to (0,0), door west
  EXPECT_EQ(p.cells[2][0], 0x00);
  EXPECT_EQ(p.cells[4][0], 0xFF);
  p = big;
  Q_FldDungeon_RotatePattern(&p, 8);
  EXPECT_EQ(p.cells[8][0], 0x88);  // three turns: (2,0) to (2,2), door east

  // 1 x 2: a corridor over a one-door cell.
  FldDungeonPattern tall{};
  tall.width = 1, tall.depth = 2;
  tall.tiles[0] = 1, tall.tiles[3] = 5;
  const struct {
    int mask;
    uint8_t width, depth, c00, c10, c01;
  } cases[] = {{2, 2, 1, 0xAA, 0x22, 0x00}, {4, 1, 2, 0x44, 0x00, 0x55}, {8, 2, 1, 0x88, 0xAA, 0x00}};
  for (const auto& c : cases) {
    p = tall;
    Q_FldDungeon_RotatePattern(&p, c.mask);
    EXPECT_EQ(p.width, c.width) << c.mask;
    EXPECT_EQ(p.depth, c.depth) << c.mask;
    EXPECT_EQ(p.cells[0][0], c.c00) << c.mask;
    EXPECT_EQ(p.cells[1][0], c.c10) << c.mask;
    EXPECT_EQ(p.cells[3][0], c.c01) << c.mask;
  }
}

TEST_F(DungeonLayout, PlacementSearchTakesTheFirstFreeFootprintAndChecksItsDoorsOnly) {
  ring();
  // The hall must cover (6,6); (7,6) is closed.
  at(7, 6).type = 2;
  FldDungeonPattern hall = turned(1, 6, 0);  // door south of (1,1)
  int32_t x = 6, z = 6;
  // Footprints in order: (6,6) covers (7,6); (5,6) fits.
  ASSERT_EQ(Q_FldDungeon_FindPatternPlacement(&hall, &x, &z), 1);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(z, 6);
  // With (6,7) closed instead, neither anchor of the first row fits; the next row's first does.
  at(7, 6).type = 0;
  at(6, 7).type = 2;
  x = 6, z = 6;
  ASSERT_EQ(Q_FldDungeon_FindPatternPlacement(&hall, &x, &z), 1);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(z, 5);

  // Door cases for the corridor (doors north and south) covering (x, z).
  const struct {
    const char* what;
    int x, z;
    int nx, nz;  // a built neighbour (-1: none; -2: the ring left open)
    uint8_t nsides, ntype;
    int32_t found;
  } cases[] = {
      {"free neighbours play no part", 4, 4, -1, -1, 0, 0, 1},
      {"a door north beside the ring", 4, 1, -2, -1, 0, 0, 0},
      {"a door south beside the ring", 4, 14, -2, -1, 0, 0, 0},
      {"the north neighbour's door matches", 4, 4, 4, 3, 0x40, 1, 1},
      {"a door facing a doorless room", 4, 4, 4, 3, 0x00, 1, 0},
      {"a door facing a sealed cell", 4, 4, 4, 5, 0x00, 2, 0},
      {"a wall facing a door from the west", 4, 4, 3, 4, 0x80, 1, 0},
      {"a doorless east neighbour beside a wall", 4, 4, 5, 4, 0x00, 1, 1},
  };
  for (const auto& c : cases) {
    std::memset(fld_state()->cells, 0, sizeof fld_state()->cells);
    if (c.nx != -2) ring();
    if (c.nx >= 0) at(c.nx, c.nz).type = c.ntype, at(c.nx, c.nz).sides = c.nsides;
    FldDungeonPattern corridor = turned(1, 1, 0);
    int32_t px = c.x, pz = c.z;
    EXPECT_EQ(Q_FldDungeon_FindPatternPlacement(&corridor, &px, &pz), c.found) << c.what;
  }
  // A failing door check on the first footprint tries no other: the hall's door south of (1,1)
  // faces a doorless room below (7,7); anchor (5,6) would be clear of it but is not tried.
  std::memset(fld_state()->cells, 0, sizeof fld_state()->cells);
  ring();
  room(7, 8, 0x00);
  x = 6, z = 6;
  hall = turned(1, 6, 0);
  EXPECT_EQ(Q_FldDungeon_FindPatternPlacement(&hall, &x, &z), 0);
  EXPECT_EQ(x, 6);
}

TEST_F(DungeonLayout, WritingAPatternFillsItsCellsAndCountsTheRoom) {
  ring();
  qz_guest_write32(kFldDungeonPlacedRooms, 3);
  room(6, 7, 0x00, 7);  // taken: left as it is, assertion 292
  const FldDungeonPattern hall = turned(1, 7, 1);
  Q_FldDungeon_PlacePattern(&hall, 5, 6, 1);
  EXPECT_EQ(sAsserts, std::vector<int>{292});
  EXPECT_EQ(word(kFldDungeonPlacedRooms), 4u);
  EXPECT_EQ(at(5, 6).origin, 1);
  EXPECT_EQ(at(6, 6).origin, 0);
  for (auto [x, z] : {std::pair{5, 6}, {6, 6}, {5, 7}}) {
    const FldDungeonCell& c = at(x, z);
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.kind, 6);
    EXPECT_EQ(c.turn, 1);
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.depth, 2);
    EXPECT_EQ(c.number, 3);
  }
  EXPECT_EQ(at(5, 6).sides, hall.cells[0][0]);
  EXPECT_EQ(at(5, 7).sides, hall.cells[3][0]);
  EXPECT_EQ(at(6, 7).kind, 7);
  // Past the grid's edge: both assertions, and nothing written outside the grid.
  sAsserts.clear();
  std::memset(fld_state()->cells, 0, sizeof fld_state()->cells);
  const uint32_t after = fld_state()->scriptImage;
  Q_FldDungeon_PlacePattern(&hall, 15, 15, 0);
  EXPECT_EQ(sAsserts, (std::vector<int>{262, 263}));
  EXPECT_EQ(fld_state()->scriptImage, after);
  EXPECT_EQ(at(15, 15).type, 1);
  EXPECT_EQ(at(0, 0).type, 0);
}

TEST_F(DungeonLayout, TheStartCellTakesOneDrawPerTryAndNeverTwoDoors) {
  ring();
  floor().startX = 5, floor().startZ = 5, floor().anchorX = 10, floor().anchorZ = 10;
  room(5, 6, 0x10);  // the parent below, door north
  room(5, 3, 0x00);  // a room cell two above
  // Turns 0 (door north, back to the parent missing) and 1 fail; turn 2 faces the parent.
  sScript = {0, 1, 2};
  Q_FldDungeon_PlaceRoomsFrom(1, 5, 5, 5, 6);
  EXPECT_EQ(sDraws, 3);
  EXPECT_EQ(word(kFldDungeonPlaceTries), 3u);
  EXPECT_EQ(at(5, 5).kind, 4);
  EXPECT_EQ(at(5, 5).turn, 2);
  EXPECT_EQ(at(5, 5).sides, 0x44);
  // Sealing around it: the free cells beside its walls, but for the one next to the room above.
  EXPECT_EQ(at(5, 4).type, 0);
  EXPECT_EQ(at(4, 5).type, 2);
  EXPECT_EQ(at(6, 5).type, 2);

  // Reached by two doors: no draw, the tries run out and the attempt fails.
  std::memset(fld_state()->cells, 0, sizeof fld_state()->cells);
  ring();
  room(5, 6, 0x10);
  room(4, 5, 0x80);
  sDraws = 0;
  Q_FldDungeon_PlaceRoomsFrom(1, 5, 5, 5, 6);
  EXPECT_EQ(sDraws, 0);
  EXPECT_EQ(word(kFldDungeonLayoutFailed), 1u);
  EXPECT_EQ(word(kFldDungeonPlaceTries), kFldDungeonMaxTries + 1);
  EXPECT_EQ(at(5, 5).type, 0);
  // A failed attempt stops every further call at once.
  room(5, 6, 0x10, 0);
  at(4, 5) = FldDungeonCell{};
  Q_FldDungeon_PlaceRoomsFrom(1, 5, 5, 5, 6);
  EXPECT_EQ(at(5, 5).type, 0);
  EXPECT_EQ(sDraws, 0);
}

TEST_F(DungeonLayout, OtherCellsDrawPatternThenTurnAndRefuseTwoBranchingCellsInARow) {
  const struct {
    const char* what;
    uint8_t parentKind;
    std::vector<uint32_t> draws;
    uint8_t kind;
    uint32_t tries;
  } cases[] = {
      // Junction (r1 1) and crossing (r1 3) refused below a junction; the corridor (r1 8: 0) is taken.
      {"below a junction", 1, {1, 0, 3, 0, 8, 4}, 0, 3},
      {"below a crossing", 3, {3, 0, 0, 0}, 0, 2},
      // The junction's east door meets the room to the east.
      {"below a corridor", 0, {1, 4}, 1, 1},
  };
  for (const auto& c : cases) {
    std::memset(fld_state()->cells, 0, sizeof fld_state()->cells);
    ring();
    floor().startX = 12, floor().startZ = 12, floor().anchorX = 10, floor().anchorZ = 10;
    room(5, 6, 0x10, c.parentKind);  // the parent below, door north
    room(5, 4, 0x40);                // the room above, door south
    if (c.kind == 1) room(6, 5, 0x20);  // the room east, door west
    sScript.assign(c.draws.begin(), c.draws.end());
    sDraws = 0;
    Q_FldDungeon_PlaceRoomsFrom(1, 5, 5, 5, 6);
    EXPECT_EQ(sDraws, static_cast<int>(c.draws.size())) << c.what;
    EXPECT_EQ(at(5, 5).kind, c.kind) << c.what;
    EXPECT_EQ(at(5, 5).turn, 0) << c.what;
    EXPECT_EQ(word(kFldDungeonPlaceTries), c.tries) << c.what;
  }
}

TEST_F(DungeonLayout, AScriptedLayoutRejectsALoneOneDoorRoomAndAcceptsTheNext) {
  bounds(5, 7);
  // Attempt 1: start (6,7) turn 2; anchor (5,5) turn 0, whose door south of (6,6) reaches the
  // start, which takes turn 0. Five room cells, in bounds, but one one-door cell: rejected.
  // Attempt 2: start (6,8) turn 1; the same anchor; a junction (r1 1, r2 0) at (6,7); its south
  // door reaches the start (turn 0), then its east door a one-door room (r1 4) turned west (r2 1).
  sScript = {4, 5, 2, 3, 3, 0, 0, 4, 6, 1, 3, 3, 0, 1, 0, 0, 4, 1};
  Q_FldDungeon_GenerateLayout(1, 1);
  EXPECT_EQ(sDraws, 18);
  EXPECT_EQ(floor().startX, 6);
  EXPECT_EQ(floor().startZ, 8);
  EXPECT_EQ(floor().startTurn, 1);
  EXPECT_EQ(floor().anchorX, 5);
  EXPECT_EQ(floor().anchorZ, 5);
  EXPECT_EQ(word(kFldDungeonLayoutFailed), 0u);
  EXPECT_EQ(word(kFldDungeonPlacedRooms), 4u);
  const struct {
    int x, z;
    uint8_t kind, number, sides, origin;
  } cells[] = {
      {5, 5, 8, 0, 0x0C, 1}, {6, 6, 8, 0, 0x47, 0}, {6, 7, 1, 1, 0xDD, 1}, {6, 8, 4, 2, 0x11, 1}, {7, 7, 4, 3, 0x22, 1},
  };
  for (const auto& c : cells) {
    const FldDungeonCell& g = at(c.x, c.z);
    EXPECT_EQ(g.type, 1) << c.x << "," << c.z;
    EXPECT_EQ(g.kind, c.kind) << c.x << "," << c.z;
    EXPECT_EQ(g.number, c.number) << c.x << "," << c.z;
    EXPECT_EQ(g.sides, c.sides) << c.x << "," << c.z;
    EXPECT_EQ(g.origin, c.origin) << c.x << "," << c.z;
  }
  // Sealed: beside the start's three walls and the east room's east wall (the anchor hall seals
  // nothing; cells diagonal to a room cell stay free).
  EXPECT_EQ(dump(),
            "################\n"
            "#..............#\n"
            "#..............#\n"
            "#..............#\n"
            "#..............#\n"
            "#....88........#\n"
            "#....88........#\n"
            "#.....14#......#\n"
            "#....#4#.......#\n"
            "#.....#........#\n"
            "#..............#\n"
            "#..............#\n"
            "#..............#\n"
            "#..............#\n"
            "#..............#\n"
            "################\n")
      << dump();
  // An accepted layout is kept: generating again draws nothing.
  Q_FldDungeon_GenerateLayout(1, 1);
  EXPECT_EQ(sDraws, 18);
}

// The rules every accepted floor keeps.
void check_floor(const std::string& where, int least, int most, bool sealing) {
  const FldDungeonFloorCells& f = floor();
  int roomCells = 0, oneDoor = 0, closed = 0;
  for (int z = 0; z < 16; ++z)
    for (int x = 0; x < 16; ++x) {
      const FldDungeonCell& c = at(x, z);
      const bool edge = x == 0 || z == 0 || x == 15 || z == 15;
      if (edge) {
        EXPECT_EQ(c.type, 2) << where << " " << x << "," << z;
      }
      roomCells += c.type == 1;
      oneDoor += c.kind == 4;
      closed += c.type == 2;
      if (c.type != 1) continue;
      // Each door leads into a room cell with the door back.
      const struct {
        uint8_t bit, back;
        int dx, dz;
      } doors[] = {{0x10, 0x40, 0, -1}, {0x20, 0x80, -1, 0}, {0x40, 0x10, 0, 1}, {0x80, 0x20, 1, 0}};
      for (const auto& d : doors) {
        const FldDungeonCell& n = at(x + d.dx, z + d.dz);
        if (c.sides & d.bit) {
          EXPECT_EQ(n.type, 1) << where << " door from " << x << "," << z;
          EXPECT_TRUE(n.sides & d.back) << where << " door from " << x << "," << z;
        } else if (n.type == 1 && n.number != c.number) {
          EXPECT_FALSE(n.sides & d.back) << where << " door into a wall at " << x << "," << z;
        }
      }
    }
  EXPECT_GE(roomCells, least) << where;
  EXPECT_LE(roomCells, most) << where;
  EXPECT_GE(oneDoor, 2) << where;
  if (!sealing) {
    EXPECT_EQ(closed, 60) << where;
  }
  // The start room: a one-door room whose door faces a room cell.
  const FldDungeonCell& s = at(f.startX, f.startZ);
  EXPECT_EQ(s.type, 1) << where;
  EXPECT_EQ(s.kind, 4) << where;
  EXPECT_GE(f.startX, 2);
  EXPECT_LE(f.startX, 13);
  EXPECT_GE(f.startZ, 2);
  EXPECT_LE(f.startZ, 13);
  // Every room cell is reachable from the start through doors and within rooms.
  std::set<std::pair<int, int>> seen{{f.startX, f.startZ}};
  std::vector<std::pair<int, int>> todo{{f.startX, f.startZ}};
  while (!todo.empty()) {
    auto [x, z] = todo.back();
    todo.pop_back();
    const FldDungeonCell& c = at(x, z);
    const struct {
      uint8_t bit;
      int dx, dz;
    } steps[] = {{0x10, 0, -1}, {0x20, -1, 0}, {0x40, 0, 1}, {0x80, 1, 0}};
    for (const auto& st : steps) {
      const int nx = x + st.dx, nz = z + st.dz;
      const FldDungeonCell& n = at(nx, nz);
      if (n.type != 1) continue;
      if (!(c.sides & st.bit) && n.number != c.number) continue;
      if (seen.insert({nx, nz}).second) todo.push_back({nx, nz});
    }
  }
  EXPECT_EQ(static_cast<int>(seen.size()), roomCells) << where << "\n" << dump();
  // The start room's one door faces the cell it was reached from: that cell has the door back, and
  // no other neighbour has a door into the start cell.
  const struct {
    uint8_t bit, back;
    int dx, dz;
  } sides[] = {{0x10, 0x40, 0, -1}, {0x20, 0x80, -1, 0}, {0x40, 0x10, 0, 1}, {0x80, 0x20, 1, 0}};
  int doors = 0, into = 0;
  for (const auto& d : sides) {
    const FldDungeonCell& n = at(f.startX + d.dx, f.startZ + d.dz);
    const bool back = n.type == 1 && (n.sides & d.back);
    if (s.sides & d.bit) {
      ++doors;
      EXPECT_TRUE(back) << where << " the start door faces no door";
    }
    into += back;
  }
  EXPECT_EQ(doors, 1) << where;
  EXPECT_EQ(into, 1) << where;
}

TEST_F(DungeonLayout, LayoutsFromFixedSeedsKeepTheFloorRules) {
  const struct {
    int least, most;
    int32_t flags;
  } floors[] = {{8, 40, 0}, {20, 60, 0}, {6, 30, 1}};
  for (const auto& fl : floors)
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      const int set = 1 + static_cast<int>(seed % 8);
      const std::string where = "seed " + std::to_string(seed) + " set " + std::to_string(set) + " bounds " +
                                std::to_string(fl.least) + ".." + std::to_string(fl.most) + " flags " +
                                std::to_string(fl.flags);
      std::memset(fld_state(), 0, sizeof(FldState));
      bounds(fl.least, fl.most, fl.flags);
      sSeed = seed * 2654435761u;
      Q_FldDungeon_GenerateLayout(set, 1);
      check_floor(where, fl.least, fl.most, fl.flags == 0);
      if (HasFailure()) return;
    }
}

TEST_F(DungeonLayout, ThreeHundredSeedsOverEverySetKeepTheFloorRules) {
  test_support::HangGuard guard("300 dungeon layouts");
  bool written = false;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const int set = 1 + static_cast<int>(seed % 8);
    const std::string where = "seed " + std::to_string(seed) + " set " + std::to_string(set);
    std::memset(fld_state(), 0, sizeof(FldState));
    bounds(10, 60);
    sSeed = seed * 2246822519u + 1;
    Q_FldDungeon_GenerateLayout(set, 1);
    check_floor(where, 10, 60, true);
    if (HasFailure()) return;
    if (!written) {
      // One accepted floor as a text map for a person to look at ('S' the start cell).
      std::string map = dump();
      map[floor().startZ * 17 + floor().startX] = 'S';
      // Under the build folder whatever the working directory.
      const std::string name =
          std::string(VANTREL_TEST_OUTPUT_DIR) + "/DungeonLayout.ThreeHundredSeedsOverEverySetKeepTheFloorRules.txt";
      const std::string part = name + "." + std::to_string(getpid());
      std::ofstream(part) << where << "\n" << map;
      ASSERT_EQ(std::rename(part.c_str(), name.c_str()), 0);
      struct stat st;
      EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
      written = true;
    }
  }
}

TEST_F(DungeonLayout, BoundsNoLayoutMeetsEndAfterTheAttemptCapWithOneLine) {
  // Set 0's anchor pattern is empty, so an attempt places nothing and draws only its start and
  // anchor cells (three draws each): the attempts are cheap and countable.
  bounds(50, 10);
  testing::internal::CaptureStderr();
  {
    test_support::HangGuard guard("a layout with least 50 and most 10 room cells");
    Q_FldDungeon_GenerateLayout(0, 1);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "qzpc: dungeon layout: no layout for set 0, room cells 50..10\n");
  EXPECT_EQ(sDraws, 6 * kFldDungeonLayoutAttempts);
  EXPECT_EQ(kFldDungeonLayoutAttempts, 100000);
  // The floor is left as the last attempt laid it: the ring closed, the start cell not a room.
  EXPECT_EQ(at(0, 0).type, 2);
  EXPECT_EQ(at(floor().startX, floor().startZ).type, 0);
}

TEST_F(DungeonLayout, TheSameSeedLaysOutTheSameFloorAndExactBoundsHold) {
  bounds(12, 12);
  sSeed = 77;
  Q_FldDungeon_GenerateLayout(3, 1);
  check_floor("exact 12", 12, 12, true);
  std::vector<uint8_t> first(sizeof fld_state()->cells);
  std::memcpy(first.data(), fld_state()->cells, first.size());
  const int draws = sDraws;
  std::memset(fld_state(), 0, sizeof(FldState));
  bounds(12, 12);
  sSeed = 77, sDraws = 0;
  Q_FldDungeon_GenerateLayout(3, 1);
  EXPECT_EQ(sDraws, draws);
  EXPECT_EQ(std::memcmp(first.data(), fld_state()->cells, first.size()), 0) << dump();
}

TEST_F(DungeonLayout, TheProgramDrawsFromTheEngineGenerator) {
  // The engine generator's block and its 31-word table, as its plug-in opens them.
  constexpr uint32_t kOffset = 0x380;
  constexpr GuestAddress kTable = 0x1F80000;
  qz_guest_write32(kSgRandomOffsetWord, kOffset);
  auto* g = qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kOffset);
  g->state = kTable, g->end = kTable + 4 * kSgRandomWords;
  Q_FldDungeon_UseRandom(nullptr);
  std::vector<uint8_t> first;
  for (int run = 0; run < 2; ++run) {
    std::memset(fld_state(), 0, sizeof(FldState));
    bounds(10, 40);
    qzsg_SgpRandomSeed(4242);
    const uint32_t before = qzpc_rng_draws;
    Q_FldDungeon_GenerateLayout(5, 1);
    EXPECT_GT(qzpc_rng_draws - before, 6u);
    check_floor("engine generator", 10, 40, true);
    const uint8_t* cells = &fld_state()->cells[0][0][0];
    if (run == 0) first.assign(cells, cells + sizeof fld_state()->cells);
    else EXPECT_EQ(std::memcmp(first.data(), cells, first.size()), 0) << dump();
  }
  g->state = 0;
}

TEST_F(DungeonLayout, ASetOutsideTheTableLeavesTheFloorAlone) {
  at(3, 3).type = 1;
  testing::internal::CaptureStderr();
  Q_FldDungeon_GenerateLayout(-18, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("room pattern set -18 is outside the table"), std::string::npos) << err;
  EXPECT_EQ(at(3, 3).type, 1);
  EXPECT_EQ(at(0, 0).type, 0);
  EXPECT_EQ(sDraws, 0);
}

TEST_F(DungeonLayout, FieldInitialisationCallsTheGenerator) {
  Q_Fldrc_UseInitCalls(nullptr);
  EXPECT_EQ(fld_init_calls().generate_layout, &Q_FldDungeon_GenerateLayout);
}

}  // namespace
