// The mini-map's reveal of cells around each party member, and the discovery of the escape point
// and the stairs (with the follower's report when it is not walking with the hero).
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc_smap.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int kSide = kFldDungeonGridSide;
constexpr int kFollowerCount = 3;

uint8_t& revealed(int32_t index) {
  return *qz_guest_ptr<uint8_t>(kSmapRevealedCells + static_cast<GuestAddress>(index));
}
uint8_t& stairs_found() { return fld_word<uint8_t>(kSmapStairsFound); }
uint8_t& escape_found() { return fld_word<uint8_t>(kSmapEscapeFound); }

bool in_grid(int32_t column, int32_t row) { return column >= 0 && column < kSide && row >= 0 && row < kSide; }

// The revealed flag's index of a cell: its 2 x 2 room's anchor, else the cell itself.
int32_t flag_index(int32_t column, int32_t row) {
  const uint8_t anchor = W_Misc_GetSmapRoomAnchor(static_cast<int8_t>(column), static_cast<int8_t>(row));
  return anchor ? anchor : kSide * row + column;
}

// Whether a cell's own flag (no room rule) is set; a cell outside the grid has none.
bool cell_flag_set(int32_t column, int32_t row) { return in_grid(column, row) && revealed(kSide * row + column) == 1; }

const FldUnit* follower_row(int32_t member) {
  return member >= 1 && member <= kFollowerCount ? fld_party_row(member) : nullptr;
}
bool present(const FldUnit* row) { return row && row->genus && row->sceneRes; }

KwlnTask* row_ctl(const FldUnit* row) {
  const GuestAddress a = row->sceneRes ? qz_guest_read32(row->sceneRes + scene_res::kCharCtlTask) : 0;
  return a ? qz_guest_ptr<KwlnTask>(a) : nullptr;
}

bool busy(const NpcThink* w) { return w->reportRequested == 1 || w->actionWait == 1 || w->actionPending == 1; }

void follower_discoveries(const SmapDraw* w, uint8_t m) {
  if (FUN_00435260(m) != 0) return;
  const FldUnit* row = follower_row(m);
  const NpcThink* think = npc_think_of_member(m);
  const bool following = W_UnitRowMode(qz_h2g(row)) == kNpcFollow;
  if (!following && escape_found() == 0 && cell_flag_set(w->escapeCell[0], w->escapeCell[1])) {
    W_StParts_RequestReportFindEscape(m);
    escape_found() = 1;
  }
  if (stairs_found() != 0) return;
  KwlnTask* ctl = row_ctl(row);
  const int32_t column = Q_FldFrame_CtlGetXGrid(ctl), r = Q_FldFrame_CtlGetZGrid(ctl);
  if (column == w->stairApproachCell[0] && r == w->stairApproachCell[1]) {
    if (busy(think)) return;
    if (!following) W_StParts_RequestReportFindStair(m);
    stairs_found() = 1;
    return;
  }
  const FldDungeonCell* cell = fld_dungeon_cell(column, r);
  if (cell && cell->kind == kSmapStairRoomKind) stairs_found() = 1;
}

}  // namespace

void W_Misc_RevealSmapCells(KwlnTask* draw, uint8_t member, int8_t column, int8_t row) {
  const SmapDraw* w = smap_draw(draw);
  if (!w) return;
  const int32_t c0 = column, r0 = row;
  // Mend: a member outside the grid reveals nothing (its cell has no record and its index would
  // name a byte outside the 256 flags).
  if (const FldDungeonCell* cell = fld_dungeon_cell(c0, r0)) {
    revealed(flag_index(c0, r0)) = 1;
    // Through the passages: column + 1, column - 1, row - 1, row + 1.
    constexpr struct {
      uint8_t bit;
      int dc, dr;
    } kPassages[4] = {{0x08, 1, 0}, {0x02, -1, 0}, {0x01, 0, -1}, {0x04, 0, 1}};
    for (const auto& p : kPassages) {
      if (!(cell->sides & p.bit)) continue;
      // Mend: a passage out of the grid reveals nothing.
      if (!in_grid(c0 + p.dc, r0 + p.dr)) continue;
      revealed(flag_index(c0 + p.dc, r0 + p.dr)) = 1;
    }
  }
  if (member >= 1 && member <= kFollowerCount) {
    follower_discoveries(w, member);
  } else if (member == 0) {
    if (W_Misc_IsAnyFollowerPaused() == 0 && escape_found() == 0 && cell_flag_set(w->escapeCell[0], w->escapeCell[1]))
      escape_found() = 1;
  }
}

int32_t FUN_00435260(uint8_t member) {
  const FldUnit* row = follower_row(member);
  if (!present(row)) return 1;
  // Mend: a follower without a think task counts as absent instead of a read through a null work.
  const NpcThink* w = npc_think_of_member(member);
  return w ? w->paused : 1;
}
QZ_NATIVE(0x435260, FUN_00435260, "ii");

int32_t FUN_0043c730(uint8_t member) {
  const NpcThink* w = npc_think_of_member(member);
  // Mend: without a think work there is no busy byte to be 1.
  return w && busy(w) ? 0 : 1;
}
QZ_NATIVE(0x43C730, FUN_0043c730, "ii");

int32_t W_Misc_IsAnyFollowerPaused() {
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    if (!present(follower_row(m))) continue;
    const NpcThink* w = npc_think_of_member(m);
    if (w && w->paused == 1) return 1;
  }
  return 0;
}
