// The reaper's refuge: the anchor hall (the 2 x 2 room of kind 8) and the passage out of it, whose
// two cell markers the reaper waits at and faces.
#include "Harlow/Field/fld_blocks.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_ene_wander.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint8_t kRefugeKind = 8;

bool is_refuge(const FldDungeonCell* cell) { return cell && cell->kind == kRefugeKind; }

}  // namespace

float* FUN_00452f70(float* out, KwlnTask* task) {
  EneThink* w = ene_think(task);
  float outside[3] = {0, 0, 0}, inside[3] = {0, 0, 0};
  // The block: the first room origin cell of kind 8 in row-major order, else cell (0, 0).
  int32_t blockColumn = 0, blockRow = 0;
  bool found = false;
  for (int32_t r = 0; r < kFldDungeonGridSide && !found; ++r) {
    for (int32_t col = 0; col < kFldDungeonGridSide && !found; ++col) {
      const FldDungeonCell* cell = fld_dungeon_cell(col, r);
      if (cell && cell->origin == 1 && cell->kind == kRefugeKind) {
        blockColumn = col;
        blockRow = r;
        found = true;
      }
    }
  }
  static constexpr struct {
    uint8_t bit;
    int8_t dc, dr;
  } kPassages[4] = {{0x1, 0, -1}, {0x2, -1, 0}, {0x4, 0, 1}, {0x8, 1, 0}};
  for (int32_t dc = 0; dc < 2; ++dc) {
    for (int32_t dr = 0; dr < 2; ++dr) {
      const int32_t col = blockColumn + dc, r = blockRow + dr;
      const FldDungeonCell* cell = fld_dungeon_cell(col, r);
      if (!cell) continue;  // a block at the grid's edge: its outer cells have no record
      for (const auto& p : kPassages) {
        if (!(cell->sides & p.bit)) continue;
        const FldDungeonCell* next = fld_dungeon_cell(col + p.dc, r + p.dr);
        // Mended: a passage off the grid leads to no cell and gives no waiting place.
        if (!next || is_refuge(next)) continue;
        ene_wander_calls().cell_marker(outside, col + p.dc, r + p.dr);
        ene_wander_calls().cell_marker(inside, col, r);
      }
    }
  }
  if (w) {
    w->refugeInside[0] = inside[0];
    w->refugeInside[1] = inside[1];
    w->refugeInside[2] = inside[2];
  }
  if (out) {
    out[0] = outside[0];
    out[1] = outside[1];
    out[2] = outside[2];
  }
  return out;
}
QZ_NATIVE(0x452F70, FUN_00452f70, "ppp");
