// The random dungeon floor's layout generator: the room pattern and tile tables, turning a pattern,
// the placement search with its door check, writing a pattern into the grid, the recursive walk
// with its sealing, and the whole-layout loop with its accept test. The draw order of the engine's
// random generator is part of the behaviour: a seeded run lays out the same floor.
#include "Harlow/Field/q_fldDungeonLayout.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "Kernel/process.h"
#include "sg/sg_engine.h"

namespace {

constexpr const char* kSource = "q_fldDungeon";
constexpr int kSide = kFldDungeonGridSide;

// ---- Tables ----
// Sides bytes of the 36 tiles; the other seven bytes of each entry are carried and not read.
constexpr uint8_t kTileSides[kFldDungeonTileCount] = {
    0x00, 0x55, 0xDD, 0x99, 0xFF, 0x11, 0x47, 0x09, 0x06, 0x0C, 0x1D, 0x2E, 0x4D, 0x17, 0x2B, 0x8E, 0xCF, 0x6F,
    0x9F, 0x3F, 0x03, 0x4F, 0x8F, 0x0F, 0x2F, 0x1F, 0x55, 0x47, 0x15, 0x06, 0x2E, 0x45, 0x04, 0x08, 0x04, 0x00,
};
using TileEntry = std::array<uint8_t, 8>;
// Choice: the seven bytes after each sides byte are 0 here (their contents are not known).
constexpr std::array<TileEntry, kFldDungeonTileCount> make_tiles() {
  std::array<TileEntry, kFldDungeonTileCount> t{};
  for (int i = 0; i < kFldDungeonTileCount; ++i) t[i][0] = kTileSides[i];
  return t;
}
constexpr std::array<TileEntry, kFldDungeonTileCount> sFldDungeonTileCells = make_tiles();

// A pattern of the table: kind, size and the tiles of (0,0) (1,0) (0,1) (1,1).
constexpr FldDungeonPattern pattern(uint8_t kind, uint8_t width, uint8_t depth, uint8_t t00, uint8_t t10 = 0,
                                    uint8_t t01 = 0, uint8_t t11 = 0) {
  FldDungeonPattern p{};
  p.kind = kind, p.width = width, p.depth = depth, p.level = 0;
  p.tiles[0] = t00, p.tiles[1] = t10, p.tiles[3] = t01, p.tiles[4] = t11;
  return p;
}
using PatternSet = std::array<FldDungeonPattern, kFldDungeonPatternsPerSet>;
// Sets 1 to 8: the second form of the anchor hall (sets 2, 4, 6) closes off its cell (0,0).
constexpr PatternSet make_set(int set) {
  const bool closedAnchor = set == 2 || set == 4 || set == 6;
  PatternSet s{};
  s[0] = pattern(0xFF, 1, 1, 0);
  s[1] = pattern(0, 1, 1, 1);
  s[2] = pattern(1, 1, 1, 2);
  s[3] = pattern(2, 1, 1, 3);
  s[4] = pattern(3, 1, 1, 4);
  s[5] = pattern(4, 1, 1, 5);
  if (set == 0) return s;  // places 6 to 9 are empty patterns (width and depth 0)
  s[6] = pattern(5, 2, 2, 9, 8, 7, 6);
  s[7] = pattern(6, 2, 2, 10, 8, 7, 6);
  s[8] = pattern(7, 2, 2, 30, 8, 7, 27);
  s[9] = closedAnchor ? pattern(8, 2, 2, 0, 34, 33, 6) : pattern(8, 2, 2, 9, 8, 7, 6);
  return s;
}
constexpr std::array<PatternSet, kFldDungeonPatternSets> make_sets() {
  std::array<PatternSet, kFldDungeonPatternSets> a{};
  for (int i = 0; i < kFldDungeonPatternSets; ++i) a[i] = make_set(i);
  return a;
}
constexpr std::array<PatternSet, kFldDungeonPatternSets> sDungeonPatternsAnswer = make_sets();

// ---- State ----
uint32_t (*sDraw)() = nullptr;
uint32_t draw() { return sDraw ? sDraw() : qzsg_SgpRandom(); }

uint32_t& placed_rooms() { return *qz_guest_ptr<uint32_t>(kFldDungeonPlacedRooms); }
uint32_t& place_tries() { return *qz_guest_ptr<uint32_t>(kFldDungeonPlaceTries); }
uint32_t& layout_failed() { return *qz_guest_ptr<uint32_t>(kFldDungeonLayoutFailed); }
FldDungeonFloorCells& floor_cells() { return *fld_dungeon_floor_cells(); }

// Cell reads: a cell outside the grid is neither free nor a room cell.
// Mend: the console read past the grid's edge (bytes of other records) for the second ring of
// the sealing test and for footprints that overhang the grid.
uint8_t type_at(int32_t x, int32_t z) {
  const FldDungeonCell* c = fld_dungeon_cell(x, z);
  return c ? c->type : kFldCellClosed;
}
bool is_free(int32_t x, int32_t z) { return type_at(x, z) == kFldCellFree; }
bool is_room(int32_t x, int32_t z) { return type_at(x, z) == kFldCellRoom; }
FldDungeonCell& cell(int32_t x, int32_t z) { return *fld_dungeon_cell(x, z); }  // x, z inside the grid

// Pattern cell (c, r) of the 3 x 3 block.
uint8_t sides_of(const FldDungeonPattern& p, int c, int r) { return p.cells[3 * r + c][0]; }

// Whether a door bit of the cell at (x, z) is set, for a neighbour that is not free.
bool door(int32_t x, int32_t z, uint8_t bit) {
  const FldDungeonCell* c = fld_dungeon_cell(x, z);
  return c && (c->sides & bit) != 0;
}
uint8_t kind_at(int32_t x, int32_t z) {
  const FldDungeonCell* c = fld_dungeon_cell(x, z);
  return c ? c->kind : 0;
}

// Seals the free neighbours of the room cells beside their doorless walls, in row order.
void seal_room(int32_t x, int32_t z, int32_t width, int32_t depth) {
  for (int32_t cz = z; cz < z + depth; ++cz)
    for (int32_t cx = x; cx < x + width; ++cx) {
      const uint8_t d = cell(cx, cz).sides;
      const auto seal = [](int32_t nx, int32_t nz, bool doorway, bool r1, bool r2, bool r3) {
        if (is_free(nx, nz) && !doorway && !r1 && !r2 && !r3) cell(nx, nz).type = kFldCellClosed;
      };
      seal(cx, cz - 1, d & kFldDoorNorth, is_room(cx + 1, cz - 1), is_room(cx - 1, cz - 1), is_room(cx, cz - 2));
      seal(cx - 1, cz, d & kFldDoorWest, is_room(cx - 1, cz - 1), is_room(cx - 1, cz + 1), is_room(cx - 2, cz));
      seal(cx, cz + 1, d & kFldDoorSouth, is_room(cx + 1, cz + 1), is_room(cx - 1, cz + 1), is_room(cx, cz + 2));
      seal(cx + 1, cz, d & kFldDoorEast, is_room(cx + 1, cz - 1), is_room(cx + 1, cz + 1), is_room(cx + 2, cz));
    }
}

// Follows the doors of every cell of the room, rows first, north, west, south, east.
void follow_doors(int32_t set, int32_t x, int32_t z, int32_t width, int32_t depth) {
  for (int32_t cz = z; cz < z + depth; ++cz)
    for (int32_t cx = x; cx < x + width; ++cx) {
      const uint8_t d = cell(cx, cz).sides;
      if (d & kFldDoorNorth) Q_FldDungeon_PlaceRoomsFrom(set, cx, cz - 1, cx, cz);
      if (d & kFldDoorWest) Q_FldDungeon_PlaceRoomsFrom(set, cx - 1, cz, cx, cz);
      if (d & kFldDoorSouth) Q_FldDungeon_PlaceRoomsFrom(set, cx, cz + 1, cx, cz);
      if (d & kFldDoorEast) Q_FldDungeon_PlaceRoomsFrom(set, cx + 1, cz, cx, cz);
    }
}

// How many of the start cell's neighbours have a door into it.
int doors_into(int32_t x, int32_t z) {
  const auto into = [](int32_t nx, int32_t nz, uint8_t bit) { return !is_free(nx, nz) && door(nx, nz, bit); };
  return into(x, z - 1, kFldDoorSouth) + into(x - 1, z, kFldDoorEast) + into(x, z + 1, kFldDoorNorth) +
         into(x + 1, z, kFldDoorWest);
}

bool is_branching(uint8_t kind) { return kind == 1 || kind == 3; }  // the junction and the crossing

}  // namespace

const FldDungeonPattern* fld_dungeon_pattern(int32_t set, int32_t pattern) {
  if (set < 0 || set >= kFldDungeonPatternSets || pattern < 0 || pattern >= kFldDungeonPatternsPerSet) return nullptr;
  return &sDungeonPatternsAnswer[set][pattern];
}

const uint8_t* fld_dungeon_tile(int32_t tile) {
  return tile >= 0 && tile < kFldDungeonTileCount ? sFldDungeonTileCells[tile].data() : nullptr;
}

void Q_FldDungeon_UseRandom(uint32_t (*d)()) { sDraw = d; }

void Q_FldDungeon_RotatePattern(FldDungeonPattern* p, int32_t turnMask) {
  const int n = turnMask == 1 ? 0 : turnMask == 2 ? 1 : turnMask == 4 ? 2 : turnMask == 8 ? 3 : 0;
  for (int i = 0; i < 9; ++i) {
    const uint8_t* tile = fld_dungeon_tile(p->tiles[i]);
    // Every tile number of the table lies inside the tile table; anything else gives an empty cell.
    if (tile) std::memcpy(p->cells[i], tile, 8);
    else std::memset(p->cells[i], 0, 8);
  }
  uint8_t old[9][8];
  const auto at = [](int c, int r) { return 3 * r + c; };
  for (int q = 0; q < n; ++q) {
    if (p->width == 3 && p->depth == 3) {
      std::memcpy(old, p->cells, sizeof old);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) std::memcpy(p->cells[at(r, 2 - c)], old[at(c, r)], 8);
    } else if (p->width == 2 && p->depth == 2) {
      std::memcpy(old, p->cells, sizeof old);
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) std::memcpy(p->cells[at(r, 1 - c)], old[at(c, r)], 8);
    }
  }
  if (p->width == 1 && p->depth == 2 && n != 0) {
    std::memcpy(old, p->cells, sizeof old);
    if (n == 2) {
      std::memcpy(p->cells[at(0, 0)], old[at(0, 1)], 8);
      std::memcpy(p->cells[at(0, 1)], old[at(0, 0)], 8);
    } else {
      if (n == 1) {
        std::memcpy(p->cells[at(1, 0)], old[at(0, 1)], 8);
      } else {
        std::memcpy(p->cells[at(0, 0)], old[at(0, 1)], 8);
        std::memcpy(p->cells[at(1, 0)], old[at(0, 0)], 8);
      }
      std::memset(p->cells[at(0, 1)], 0, 8);
      p->width = 2, p->depth = 1;
    }
  }
  for (int i = 0; i < 9; ++i) {
    const uint8_t s = p->cells[i][0];
    const uint8_t lo = s & 0x0F, hi = s >> 4;
    const auto turn = [n](uint8_t v) { return static_cast<uint8_t>(((v << n) | (v >> (4 - n))) & 0x0F); };
    p->cells[i][0] = static_cast<uint8_t>(turn(lo) | (turn(hi) << 4));
  }
}

int32_t Q_FldDungeon_FindPatternPlacement(const FldDungeonPattern* p, int32_t* x, int32_t* z) {
  const int32_t w = p->width, d = p->depth;
  const auto fits = [w, d](int32_t ax, int32_t az) {
    for (int32_t r = 0; r < d; ++r)
      for (int32_t c = 0; c < w; ++c)
        if (!is_free(ax + c, az + r)) return false;
    return true;
  };
  bool found = false;
  int32_t ax = 0, az = 0;
  for (int32_t i = 0; i < d && !found; ++i)
    for (int32_t j = 0; j < w && !found; ++j)
      if (fits(*x - j, *z - i)) ax = *x - j, az = *z - i, found = true;
  if (!found) return 0;
  // Doors on this footprint only: none through the outer ring, and every built neighbour's door
  // towards the cell matches the cell's door towards it.
  const auto matches = [](int32_t nx, int32_t nz, uint8_t theirs, bool ours) {
    return is_free(nx, nz) || door(nx, nz, theirs) == ours;
  };
  for (int32_t r = 0; r < d; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const int32_t px = ax + c, pz = az + r;
      const uint8_t s = sides_of(*p, c, r);
      if (pz == 1 && (s & kFldDoorNorth)) return 0;
      if (pz == kSide - 2 && (s & kFldDoorSouth)) return 0;
      if (px == 1 && (s & kFldDoorWest)) return 0;
      if (px == kSide - 2 && (s & kFldDoorEast)) return 0;
      if (!matches(px, pz - 1, kFldDoorSouth, s & kFldDoorNorth) || !matches(px - 1, pz, kFldDoorEast, s & kFldDoorWest) ||
          !matches(px, pz + 1, kFldDoorNorth, s & kFldDoorSouth) || !matches(px + 1, pz, kFldDoorWest, s & kFldDoorEast))
        return 0;
    }
  *x = ax, *z = az;
  return 1;
}

void Q_FldDungeon_PlacePattern(const FldDungeonPattern* p, int32_t x, int32_t z, int32_t turn) {
  if (x + p->width > kSide) Q_Assert(kSource, 262);
  if (z + p->depth > kSide) Q_Assert(kSource, 263);
  if (FldDungeonCell* origin = fld_dungeon_cell(x, z)) origin->origin = 1;
  for (int32_t r = 0; r < p->depth; ++r)
    for (int32_t c = 0; c < p->width; ++c) {
      FldDungeonCell* g = fld_dungeon_cell(x + c, z + r);
      // Mend: a cell past the grid's edge is skipped; the console wrote into the next row or past
      // the grid.
      if (!g) continue;
      if (g->type != kFldCellFree) {
        Q_Assert(kSource, 292);
        continue;
      }
      g->type = kFldCellRoom;
      g->sides = sides_of(*p, c, r);
      g->width = p->width, g->depth = p->depth;
      g->kind = p->kind;
      g->turn = static_cast<uint8_t>(turn);
      g->level = p->level;
      g->number = static_cast<uint8_t>(placed_rooms());
    }
  ++placed_rooms();
}

void Q_FldDungeon_PlaceRoomsFrom(int32_t set, int32_t x, int32_t z, int32_t parentX, int32_t parentZ) {
  if (x <= 0 || x >= kSide - 1 || z <= 0 || z >= kSide - 1) return;
  if (!is_free(x, z) || layout_failed() == 1 || !fld_dungeon_pattern(set, 0)) return;
  const PatternSet& patterns = sDungeonPatternsAnswer[set];
  FldDungeonFloorCells& f = floor_cells();
  FldDungeonPattern copy;
  if (x == f.anchorX && z == f.anchorZ) {
    copy = patterns[kFldDungeonAnchorPattern];
    Q_FldDungeon_RotatePattern(&copy, 1 << f.anchorTurn);
    Q_FldDungeon_PlacePattern(&copy, x, z, f.anchorTurn);
  } else {
    place_tries() = 1;
    for (;;) {
      bool tried = false;
      int32_t turn = 0, index = 0;
      if (x == f.startX && z == f.startZ) {
        if (doors_into(x, z) <= 1) {
          index = kFldDungeonStartPattern;
          turn = static_cast<int32_t>(draw() & 3);
          tried = true;
        }
      } else {
        const uint32_t r1 = draw(), r2 = draw();
        index = static_cast<int32_t>(r1 & 7) + 1;
        turn = static_cast<int32_t>(r2 & 3);
        // No two branching cells in a row.
        tried = !((index == 2 || index == 4) && !is_free(parentX, parentZ) && is_branching(kind_at(parentX, parentZ)));
      }
      if (tried) {
        copy = patterns[index];
        Q_FldDungeon_RotatePattern(&copy, 1 << turn);
        int32_t ax = x, az = z;
        if (Q_FldDungeon_FindPatternPlacement(&copy, &ax, &az)) {
          Q_FldDungeon_PlacePattern(&copy, ax, az, turn);
          x = ax, z = az;
          if (!(fld_state()->floorFlags & kFldFloorFlagsNoSeal)) seal_room(x, z, copy.width, copy.depth);
          break;
        }
      }
      if (++place_tries() > kFldDungeonMaxTries) {
        layout_failed() = 1;
        return;
      }
    }
  }
  follow_doors(set, x, z, copy.width, copy.depth);
}

void Q_FldDungeon_GenerateLayout(int32_t set, int32_t) {
  // Mend: a set outside the table would read past it; the floor is left as it is, with one line.
  if (set < 0 || set >= kFldDungeonPatternSets) {
    std::fprintf(stderr, "jqpc: dungeon: room pattern set %d is outside the table (0 to 8); the floor is not laid out\n",
                 set);
    return;
  }
  FldState* s = fld_state();
  FldDungeonFloorCells& f = floor_cells();
  // Mend: bounds no layout can meet (least above most, say) looped for ever; the attempts are capped
  // and the floor is left as the last attempt laid it, with one line.
  for (int32_t attempt = 0;; ++attempt) {
    const FldDungeonCell& start = cell(f.startX & 15, f.startZ & 15);
    if (f.startX < kSide && f.startZ < kSide && start.type == kFldCellRoom && start.kind == kFldDungeonOneDoorKind &&
        layout_failed() != 1)
      return;
    if (attempt == kFldDungeonLayoutAttempts) {
      std::fprintf(stderr, "qzpc: dungeon layout: no layout for set %d, room cells %u..%u\n", set,
                   static_cast<unsigned>(f.leastRoomCells), static_cast<unsigned>(f.mostRoomCells));
      return;
    }
    layout_failed() = 0;
    placed_rooms() = 0;
    std::memset(s->cells, 0, sizeof s->cells);
    for (int32_t i = 0; i < kSide; ++i) {
      cell(i, 0).type = cell(i, kSide - 1).type = kFldCellClosed;
      cell(0, i).type = cell(kSide - 1, i).type = kFldCellClosed;
    }
    f.startX = f.startZ = 0;
    while (!is_free(f.startX, f.startZ)) {
      f.startX = static_cast<uint8_t>(draw() % 12 + 2);
      f.startZ = static_cast<uint8_t>(draw() % 12 + 2);
      f.startTurn = static_cast<uint8_t>(draw() & 3);
    }
    f.anchorX = f.anchorZ = 0;
    while (!is_free(f.anchorX, f.anchorZ) || !is_free(f.anchorX + 1, f.anchorZ) || !is_free(f.anchorX, f.anchorZ + 1) ||
           !is_free(f.anchorX + 1, f.anchorZ + 1)) {
      f.anchorX = static_cast<uint8_t>(draw() % 11 + 2);
      f.anchorZ = static_cast<uint8_t>(draw() % 11 + 2);
      f.anchorTurn = static_cast<uint8_t>(draw() & 3);
    }
    Q_FldDungeon_PlaceRoomsFrom(set, f.anchorX, f.anchorZ, 0, 0);
    int32_t roomCells = 0, oneDoorCells = 0;
    for (int32_t z = 0; z < kSide; ++z)
      for (int32_t x = 0; x < kSide; ++x) {
        roomCells += cell(x, z).type == kFldCellRoom;
        oneDoorCells += cell(x, z).kind == kFldDungeonOneDoorKind;
      }
    if (roomCells > f.mostRoomCells || roomCells < f.leastRoomCells) layout_failed() = 1;
    if (oneDoorCells < 2) layout_failed() = 1;
  }
}
