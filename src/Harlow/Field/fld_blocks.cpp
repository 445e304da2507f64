// The dungeon cell rule and the checked cell lookup of the field units.
#include "Harlow/Field/fld_blocks.h"

#include "platform/runtime/ee_float.h"

int32_t fld_cell_of(float coordinate) {
  return qzpc_ee_ftoi(qzpc_ee_div(qzpc_ee_add(coordinate, 400.0f), 800.0f));
}

FldDungeonCell* fld_dungeon_cell(int32_t column, int32_t row) {
  if (column < 0 || column >= kFldDungeonGridSide || row < 0 || row >= kFldDungeonGridSide) return nullptr;
  return reinterpret_cast<FldDungeonCell*>(fld_state()->cells[row][column]);
}
