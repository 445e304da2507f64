// The walker's diagnostics: the dungeon digest (hashes over the state that decides how a floor
// plays out), the field check dump 60 and 900 flips after a field change, the floor cell grid
// rows and the "log" command's state line.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_event.h"
#include "platform/pad/walk_script.h"
#include "platform/runtime/ee_float.h"

// Reads the game's memory word by word through the host and turns it into comparable text: running
// and snapshot hashes, log lines, and dumps of the linked lists hanging off the field's unit
// record. Both digest and dump take a flip number from their caller and decide from it whether to
// report. The digest keeps its running hash in the caller's variable, while the field check
// remembers the last field and its change flip in statics. Small address and hash helpers serve
// both, and the field check ends by printing the grid.
#define QZWALK_STR2(x) #x
// The extra macro level lets __LINE__ expand to its number first; applying # directly would give
// the text "__LINE__".
#define QZWALK_STR(x) QZWALK_STR2(x)
#define QZWALK_SITE "src/platform/pad/walk_digest.cpp:" QZWALK_STR(__LINE__)

namespace qzwalk {

namespace {

// Foreign addresses of the other layout (records with no built owner yet).
constexpr uint32_t kFloorSeed = 0x764330;
constexpr uint32_t kCameraRecord = 0x764B70;

// Upper bounds for the linked list walks below, so a damaged or circular list still ends.
constexpr int kMaxUnits = 64, kMaxObjects = 200, kMaxAreas = 400, kMaxListEntries = 128;
// Departure: the digest reads the field state's 16 x 16 dungeon grid, not 24 rows, which would read past it.
constexpr int kCoarseRows = kFldDungeonGridSide, kCoarseColumns = kFldDungeonGridSide;

// The engine random generator's table, front and rear cursor (0 table without one).
struct Random {
  // All three are addresses; the cursors point into the table, so users subtract the table to get
  // an offset.
  uint32_t table, front, rear;
};
Random random_state(const QzwalkHost* h) {
  const uint32_t globals = kQzwalkEngineGlobals + rd(h, kQzwalkRandomOffsetWord);
  return {rd(h, globals), rd(h, globals + 4), rd(h, globals + 8)};
}

// Does no bounds check: callers keep row and column below the grid side. Rows are the outer
// dimension, so one row step skips a whole row of cells.
uint32_t cell_address(int row, int column) {
  return kFldStateAddress + offsetof(FldState, cells) + uint32_t(sizeof(FldState::cells[0])) * uint32_t(row) +
         uint32_t(sizeof(FldDungeonCell)) * uint32_t(column);
}

// A record's matrix words 0 to 15 without 7, 11 and 15.
uint32_t hash_matrix(const QzwalkHost* h, uint32_t hash, uint32_t m) {
  for (uint32_t i = 0; i < 16; ++i)
    if (i != 7 && i != 11 && i != 15) hash = fnv_word(hash, rd(h, m + 4 * i));
  return hash;
}

// Halves go upward, also below zero: 2.5 gives 3 and -2.5 gives -2. The sum is done in double so
// that adding 0.5 does not round in float precision.
long rounded(float v) { return long(std::floor(double(v) + 0.5)); }
long rounded_at(const QzwalkHost* h, uint32_t address) { return rounded(rdf(h, address)); }

uint32_t seed(const QzwalkHost* h) { return foreign_word(h, kFloorSeed, QZWALK_SITE); }

}  // namespace

// Continues the given hash, so it can extend a running hash or start a fresh one from the basis.
// Without a table it still mixes in one zero word.
uint32_t digest_rng(const QzwalkHost* h, uint32_t hash) {
  const Random r = random_state(h);
  if (!r.table) return fnv_word(hash, 0);
  // Cursors go in as byte offsets from the table, so the hash does not depend on where the table
  // lies in memory.
  hash = fnv_word(hash, r.front - r.table);
  hash = fnv_word(hash, r.rear - r.table);
  for (uint32_t i = 0; i < 31; ++i) hash = fnv_word(hash, rd(h, r.table + 4 * i));
  return hash;
}

void note_grid(const QzwalkHost* h) {
  for (int r = 0; r < kCoarseRows; ++r) {
    char line[256];
    int n = snprintf(line, sizeof line, "CHECK grid row %2d:", r);
    bool shown = false;
    // Each cell takes seven characters whether filled or not, which keeps columns aligned between
    // rows. Type 0x30020001, door 5 and extra 0x00030000 print as " 353002".
    for (int c = 0; c < kCoarseColumns; ++c) {
      const uint32_t at = cell_address(r, c);
      const uint32_t type = rd(h, at), door = rd(h, at + 4), extra = rd(h, at + 8);
      // Only the low byte is tested here, while the digest also demands 3 in the top four bits, so
      // a cell can be printed and yet not be hashed.
      if ((type & 0xFF) == 1) {
        n += snprintf(line + n, sizeof line - size_t(n), " %X%X%04x", (extra >> 16) & 0xF, door & 0xF, type >> 16);
        shown = true;
      } else {
        n += snprintf(line + n, sizeof line - size_t(n), " ......");
      }
    }
    line[160] = 0;
    // Rows without a single filled cell are left out of the log; the row number in the text shows
    // the gaps.
    if (shown) log_line(h, "%s", line);
  }
}

int log_command(QzwalkScript*, const QzwalkHost* h, uint32_t frame) {
  float x = 0, z = 0, fx = 0, fz = 0;
  const bool hero = qzwalk_player(h, &x, &z, &fx, &fz) != 0;
  const uint32_t field = field_id(h);
  const Random r = random_state(h);
  uint32_t front = 0, rotation = 0;
  if (r.table) {
    // Byte offset to word index: a front cursor 12 bytes into the table prints as 3.
    front = (r.front - r.table) / 4;
    // Folds the 31 table words into one, rotating left by 5 before each XOR so that the order of
    // the words matters. It stays 0 when there is no table.
    for (uint32_t i = 0; i < 31; ++i) rotation = ((rotation << 5) | (rotation >> 27)) ^ rd(h, r.table + 4 * i);
  }
  float cam[6] = {};
  // The record's second word points to the camera; if it is zero, all six values print as 0.
  if (const uint32_t camera = rd(h, foreign_at(h, kCameraRecord, QZWALK_SITE) + 4)) {
    for (uint32_t i = 0; i < 3; ++i) cam[i] = rdf(h, camera + 64 + 4 * i), cam[3 + i] = rdf(h, camera + 48 + 4 * i);
  }
  log_line(h,
           "LOG frame %u pos %s %.1f %.1f event %u field %u room %u rng front %u state %08x cam %.1f %.1f %.1f at %.2f "
           "%.2f %.2f step %d seed %08x",
           frame, hero ? "ok" : "none", double(x), double(z), message_state(h), field & 0xFFFF, field >> 16, front,
           rotation, double(cam[0]), double(cam[1]), double(cam[2]), double(cam[3]), double(cam[4]), double(cam[5]),
           dungeon_step(h), seed(h));
  return 1;
}

}  // namespace qzwalk

using namespace qzwalk;

// Returns 1 when a report was formatted into the buffer and 0 when the buffer was left untouched.
// The caller owns roll and must carry it unchanged from call to call, since it accumulates on
// every call and not just on reporting flips. Two runs compare equal only if they make the same
// sequence of calls.
int qzwalk_dungeon_digest(const QzwalkHost* h, uint32_t flip, uint32_t every, uint32_t* roll, char* buffer, int size) {
  const uint32_t matrix = qzwalk_player_matrix(h);
  if (matrix) *roll = hash_matrix(h, *roll, matrix);
  *roll = digest_rng(h, *roll);
  // Comes after the roll update so that silent flips still count. Testing every for zero first
  // avoids a division by zero and means "never report".
  if (every == 0 || flip % every != 0) return 0;
  uint32_t grid = kFnvBasis;
  for (int r = 0; r < kCoarseRows; ++r)
    for (int c = 0; c < kCoarseColumns; ++c) {
      const uint32_t at = cell_address(r, c);
      const uint32_t type = rd(h, at);
      // Cells that fail the test add nothing, so changes inside them do not show in the grid hash.
      if ((type & 0xF00000FFu) != 0x30000001u) continue;
      // Mixes in the position, so the same cell content moved elsewhere changes the hash: row 2,
      // column 5 gives 0x0205.
      grid = fnv_word(grid, uint32_t(c) | uint32_t(r) << 8);
      grid = fnv_word(grid, type);
      grid = fnv_word(grid, rd(h, at + 4));
      grid = fnv_word(grid, rd(h, at + 8));
    }
  const uint32_t rng = digest_rng(h, kFnvBasis);
  uint32_t mt = kFnvBasis;
  for (uint32_t i = 0; i < 624; ++i) mt = fnv_word(mt, rd(h, kQzwalkTwisterState + 4 * i));
  const uint32_t player = matrix ? hash_matrix(h, kFnvBasis, matrix) : kFnvBasis;
  uint32_t units = kFnvBasis, count = 0;
  const uint32_t f = field_units(h);
  uint32_t u = f ? rd(h, f + qzwalk_res_list(kResModelChar)) : 0;
  // The count rises with each visited unit, so it stops at kMaxUnits on longer lists. A unit
  // without a model contributes only its id.
  for (int i = 0; u && i < kMaxUnits; ++i, u = rd(h, u + kQzwalkResNext), ++count) {
    units = fnv_word(units, half(h, u, 0));
    if (const uint32_t p = rd(h, u + kQzwalkUnitModel)) units = hash_matrix(h, units, p);
  }
  // -1 means no battle task, 0 a task whose work pointer is still zero, otherwise the state word
  // from the work block.
  int32_t battle = -1;
  if (task_node(h, "battle")) {
    const uint32_t work = rd(h, kQzwalkBattleWorkWord);
    battle = work ? int32_t(rd(h, work + offsetof(BtlWork, stateBlock.state))) : 0;
  }
  const uint32_t field = field_id(h);
  snprintf(buffer, size_t(size > 0 ? size : 0),
           "dungeon digest flip %u field %u:%u step %d seed %08x grid %08x rng %08x mt %08x player %08x units %u:%08x "
           "battle %d roll %08x",
           flip, field & 0xFFFF, field >> 16, dungeon_step(h), seed(h), grid, rng, mt, player, count, units, battle,
           *roll);
  return 1;
}

// Needs a call on every flip: the delays are tested for equality, so a skipped flip skips its
// dump. The room is part of the field id, so changing rooms restarts the wait as well.
void qzwalk_checks_frame(const QzwalkHost* h, uint32_t flip) {
  static uint32_t last_field = 0xFFFFFFFEu;  // -2: the first call only records
  static uint32_t changed_at = 0;
  const uint32_t field = field_id(h);
  if (field != last_field) {
    last_field = field;
    changed_at = flip;
    return;
  }
  // A change at flip 1000 dumps at 1060 and 1900. The unsigned difference stays right when the
  // flip counter wraps.
  if (field == 0xFFFFFFFFu || (flip - changed_at != 60 && flip - changed_at != 900)) return;
  // Lives until the function returns, so it covers the float work of the whole dump.
  QzpcNearestFloatScope nearest;
  const uint32_t entries = rd(h, kFldStateAddress + offsetof(FldState, eventTableCount)),
                 table = rd(h, kFldStateAddress + offsetof(FldState, eventTable));
  log_line(h, "CHECKS field %u room %u: %u event table entries at %08x", field & 0xFFFF, field >> 16, entries, table);
  const uint32_t f = field_units(h);
  if (!f) return;
  uint32_t a = rd(h, f + qzwalk_res_list(kResFldHit));
  for (int i = 0; a && i < kMaxAreas; ++i, a = rd(h, a + kQzwalkResNext)) {
    float xs[4], zs[4];
    // Corners are 12 bytes apart, with x at offset 0 and z at 8. The loop below reduces them to a
    // bounding box, so a rotated area prints larger than it is.
    for (uint32_t k = 0; k < 4; ++k) xs[k] = rdf(h, a + kQzwalkAreaCorners + 12 * k), zs[k] = rdf(h, a + kQzwalkAreaCorners + 8 + 12 * k);
    float x0 = xs[0], x1 = xs[0], z0 = zs[0], z1 = zs[0];
    for (int k = 1; k < 4; ++k) {
      x0 = std::fmin(x0, xs[k]), x1 = std::fmax(x1, xs[k]);
      z0 = std::fmin(z0, zs[k]), z1 = std::fmax(z1, zs[k]);
    }
    const uint32_t word0 = rd(h, a), index = word0 & 0x3FF;
    char line[512];
    // The raw bits are x and z of the first and last corner (offsets 0, 8, 36, 44), showing exact
    // values that the rounded ranges hide.
    int n = snprintf(line, sizeof line, "CHECK area %08x id %04x x %ld..%ld z %ld..%ld bits %08x %08x %08x %08x", a,
                     word0 & 0xFFFF, rounded(x0), rounded(x1), rounded(z0), rounded(z1), rd(h, a + kQzwalkAreaCorners),
                     rd(h, a + kQzwalkAreaCorners + 8), rd(h, a + kQzwalkAreaCorners + 36), rd(h, a + kQzwalkAreaCorners + 44));
    // Matches both 0x3FE and 0x3FF, which name procedures 1 and 0 instead of table entries. Other
    // indexes are looked up only if they lie inside the event table.
    if ((index & 0x3FE) == 0x3FE) {
      snprintf(line + n, sizeof line - size_t(n), " field-script procedure %d", index == 0x3FE ? 1 : 0);
    } else if (table && index < entries) {
      const uint32_t e = table + uint32_t(sizeof(FldEventTableEntry)) * index;
      // One word read covers both bytes: 0x0203 prints as kind 03, type 02.
      const uint32_t kind = rd(h, e + offsetof(FldEventTableEntry, facing));  // facing, then button
      snprintf(line + n, sizeof line - size_t(n), " event %u kind %02x type %02x script %u flags %x %x %x", index,
               kind & 0xFF, (kind >> 8) & 0xFF, rd(h, e + offsetof(FldEventTableEntry, procedure)),
               rd(h, e + offsetof(FldEventTableEntry, flags[0])), rd(h, e + offsetof(FldEventTableEntry, flags[1])),
               rd(h, e + offsetof(FldEventTableEntry, flags[2])));
    }
    line[300] = 0;
    log_line(h, "%s", line);
  }
  uint32_t o = rd(h, f + qzwalk_res_list(kResModelFld));
  for (int i = 0; o && i < kMaxObjects; ++i, o = rd(h, o + kQzwalkResNext)) {
    const uint32_t model = rd(h, o + kQzwalkObjectModel);
    // Prints the record's own position beside its model's x and z, so a difference between them is
    // visible. Without a model the latter print as 0.
    log_line(h, "CHECK object %08x id %04x flags %x pos %ld %ld %ld model pos %ld %ld", o, half(h, o, 0), rd(h, o + kQzwalkResFlags),
             rounded_at(h, o + kQzwalkResPos), rounded_at(h, o + kQzwalkResPos + 4), rounded_at(h, o + kQzwalkResPos + 8),
             model ? rounded_at(h, model + kQzwalkModelX) : 0L, model ? rounded_at(h, model + kQzwalkModelZ) : 0L);
  }
  uint32_t u = rd(h, f + qzwalk_res_list(kResModelChar));
  for (int i = 0; u && i < kMaxUnits; ++i, u = rd(h, u + kQzwalkResNext)) {
    const uint32_t p = rd(h, u + kQzwalkUnitModel);
    log_line(h, "CHECK unit %08x id %04x flags %x pos %ld %ld", u, half(h, u, 0), rd(h, u + kQzwalkResFlags),
             p ? rounded_at(h, p + kQzwalkModelX) : 0L, p ? rounded_at(h, p + kQzwalkModelZ) : 0L);
  }
  // The list number selects the list head, and the array order is the order in the log.
  static const struct {
    uint32_t list;
    const char* label;
  } kLists[] = {{12, "list 0xC (scene objects: chests, props)"},
                {15, "list 0xF (encounter spawn points)"},
                {16, "list 0x10 (encounter slots)"},
                {17, "list 0x11 (slot models)"},
                {14, "list 0xE (floor goal)"}};
  for (const auto& l : kLists) {
    uint32_t e = rd(h, f + qzwalk_res_list(int(l.list)));
    for (int i = 0; e && i < kMaxListEntries; ++i, e = rd(h, e + kQzwalkResNext))
      log_line(h, "CHECK %s %08x id %04x flags %x pos %ld %ld %ld", l.label, e, half(h, e, 0), rd(h, e + kQzwalkResFlags),
               rounded_at(h, e + kQzwalkPointPos), rounded_at(h, e + kQzwalkPointPos + 4),
               rounded_at(h, e + kQzwalkPointPos + 8));
  }
  note_grid(h);
}
