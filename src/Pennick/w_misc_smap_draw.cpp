// The floor mini-map's draw task: creation, the state machine of both modes, the hidden map, the
// view with its window walk, visibility, fixed mode, readiness and the in-cell scroll offsets.
#include "Pennick/w_misc_smap_draw.h"

#include <cstring>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Pennick/w_stparts_dirp.h"
#include "Presentation/spr_set.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Runs the mini-map as a task whose state in SmapDraw moves one step per update. Random and boss
// floors go through mask and set-up to a scrolling view of cell tiles; other tower fields request
// picture files, wait for them and then show a floor map; anything else ends the task. The
// readiness, stairs, escape and revealed-cell bytes live in guest memory outside the work record,
// so they do not go away with it. Symbols are placed by the hero's in-cell scroll offset against
// the subject's own. Outside calls mostly go through two replaceable tables, dc() and pc().
const SmapDrawCalls& dc() { return smap_draw_calls(); }
const SmapCalls& pc() { return smap_calls(); }

constexpr uint32_t kAllocHint = 0x40000;
// The view is 7 cells of 18, which makes the 126 of kBox; these values have to change together.
constexpr int8_t kViewSize = 7, kCellSize = 18;
constexpr int kSide = kFldDungeonGridSide;
constexpr int kFollowers = 3;
constexpr int kEnemies = kFldEnemyRowCount;
constexpr int16_t kBox = 126, kIconSize = 32;
constexpr int32_t kBoxfillPriorityType = 2, kBoxfillDepth = 10;
// Fade runs opposite to the tile alpha below: 0 shows a corner sprite fully, whereas 255 makes a
// tile opaque.
constexpr uint8_t kShownFade = 0, kHiddenFade = 255;
constexpr uint8_t kOpaque = 255, kClear = 0;
constexpr float kWorldCell = 800.0f;
constexpr int32_t kWorldCellInt = 800, kWorldHalfCell = 400;
// The object's world position in its record, and the teleport pad's.
constexpr uint32_t kObjectPosition = 268, kPadPosition = 260;
constexpr int32_t kPadPlaced = 1;
// The debug print: the repeat word of the second pad record, and the button that asks for it.
constexpr uint32_t kPadRepeatWord = 18;
constexpr uint16_t kDebugButton = 0x10;
constexpr int kMaxRequests = 9;

// Turns a guest address into a host pointer, with 0 becoming null, so callers test the pointer
// instead of the address. The function g is the reverse and keeps null as 0.
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// These three return references into guest memory, so assigning to the call writes the shared
// byte.
uint8_t& ready() { return fld_word<uint8_t>(kSmapReady); }
uint8_t& stairs_found() { return fld_word<uint8_t>(kSmapStairsFound); }
uint8_t& escape_found() { return fld_word<uint8_t>(kSmapEscapeFound); }
// The index is 16 x row + column, and the caller must already know that the cell lies in the grid.
uint8_t revealed(int32_t index) { return qz_guest_ptr<uint8_t>(kSmapRevealedCells)[index]; }

bool present(const FldUnit* row) { return row && row->genus && row->sceneRes; }
// Gives null for a missing row or one without a scene resource; callers hand that null on to the
// controller queries.
KwlnTask* ctl_of(const FldUnit* row) {
  return row && row->sceneRes ? host<KwlnTask>(qz_guest_read32(row->sceneRes + scene_res::kCharCtlTask)) : nullptr;
}

// The box position packed as the field code passes it: x in the low half.
uint64_t packed_box(const SmapDraw* w) {
  // The floats are copied bit for bit, not converted. W_Misc_CreateSmapDrawProcTask unpacks its
  // box argument the same way.
  uint32_t x, y;
  std::memcpy(&x, &w->boxX, 4);
  std::memcpy(&y, &w->boxY, 4);
  return static_cast<uint64_t>(y) << 32 | x;
}

// The current field's ids. Departure: with no current field record both are 0 (no floor-map row
// has them) instead of a read through a null record.
void field_ids(int32_t* major, int32_t* minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  *major = s ? s->major : 0;
  *minor = s ? s->minor : 0;
}

// ---- In-cell scroll ----

// S/2 - (p - (800 k - 400)) x S/800.
float in_cell(float cellSize, float p, int32_t k) {
  // Cell k is centred on 800 k, so d is the distance from its low edge. With cellSize 18 and k = 2
  // the edge is 1200: p = 1600 gives 9 - 400 x 0.0225 = 0, and p = 1800 gives -4.5. The result
  // falls as the unit advances, which makes the map slide against its movement.
  const float d = qzpc_ee_sub(p, static_cast<float>(kWorldCellInt * k - kWorldHalfCell));
  const float half = qzpc_ee_div(cellSize, 2.0f);
  const float per_unit = qzpc_ee_div(cellSize, kWorldCell);
  return qzpc_ee_sub(half, d * per_unit);
}
float whole(float v) { return static_cast<float>(qzpc_ee_ftoi(v)); }

// A unit's offset on one axis (0 x, 2 z): its controller's position and cell. Mend: a row
// number outside the rows (no record) reads as a unit without a controller, at (0, 0, 0) in cell 0.
float unit_offset(float cellSize, const FldUnit* row, int axis) {
  KwlnTask* ctl = ctl_of(row);
  float pos[3];
  Q_FldFrame_CtlGetPos(pos, ctl);
  // The cell comes from the controller, not from pos; position_offset below derives it from the
  // position itself.
  const int32_t k = axis == 0 ? Q_FldFrame_CtlGetXGrid(ctl) : Q_FldFrame_CtlGetZGrid(ctl);
  return in_cell(cellSize, pos[axis], k);
}
float position_offset(float cellSize, const float* position, int axis) {
  const int32_t k = axis == 0 ? smapWorldToColumn(position) : smapWorldToRow(position);
  return in_cell(cellSize, position[axis], k);
}

// ---- Pieces ----

void set_corner_fade(SmapDraw* w, uint8_t fade) {
  // A corner whose sprite could not be made has address 0 and is passed over.
  for (GuestAddress a : w->frameCorners)
    if (CampD8Sprite* sp = host<CampD8Sprite>(a)) sp->fade = fade;
}

// Null when no icon task was made, so each user has to test the result.
StaireDisp* stair_icon(const SmapDraw* w) {
  KwlnTask* t = host<KwlnTask>(w->stairIcon);
  return t ? static_cast<StaireDisp*>(kwlnTaskGetWorkData(t)) : nullptr;
}

// A symbol slot seeded from the hero's offsets against the subject's, shifted by `shift` pixels.
void seed(float* slot, const SmapDraw* w, float ox, float oz, float sx, float sz, int32_t shift) {
  // The hero's offset is added and the subject's subtracted, so a subject at the same point within
  // its cell as the hero lands on box + shift.
  slot[0] = qzpc_ee_add(qzpc_ee_sub(qzpc_ee_add(w->boxX, ox), sx), static_cast<float>(shift));
  slot[1] = qzpc_ee_add(qzpc_ee_sub(qzpc_ee_add(w->boxY, oz), sz), static_cast<float>(shift));
}

// The map hidden in a view state: tiles, hero icon, frame and stair icon.
void hide_map(SmapDraw* w) {
  // Walking all 256 slots covers both modes, since the floor map keeps its pictures in the first
  // slots of the same array.
  for (const SmapTile& tile : w->tiles)
    if (KwlnTask* t = host<KwlnTask>(tile.task)) pc().tile_hidden(t, 1);
  if (present(fld_party_row(0)))
    if (KwlnTask* icon = host<KwlnTask>(w->heroIcon)) W_StParts_SetIconVisible(icon, 0);
  set_corner_fade(w, kHiddenFade);
  if (StaireDisp* s = stair_icon(w)) s->shown = 0;
}

// Makes the scrolling view's pieces once, then seeds the symbol slots of whatever is present. It
// must finish before view runs, which relies on the tiles, the stair cells and the stair position
// stored here.
void set_up(KwlnTask* task, SmapDraw* w) {
  W_Misc_CreateSmapCellTileSprites(task);
  w->stairIcon = 0;  // a kept icon is dropped, not ended
  w->stairIcon = g(dc().create_stair_icon(task));
  W_Misc_CreateSmapCursor(task);

  const int32_t S = w->cellSize;
  const float s = static_cast<float>(S);
  const float ox = FUN_00429ef0(s, 0), oz = FUN_00429fe0(s, 0);
  // With S = 18 the integer division gives 4, so party_shift is 6 and shift is 6 - 36 = -30. The 2
  // S term is the same two-cell margin that window_walk takes off.
  const int32_t party_shift = S / 4 + 2, shift = S / 4 + 2 - 2 * S;
  for (int m = 1; m <= kFollowers; ++m) {
    // Absent followers keep the zeroed slot from creation, and their sparkles are not reset.
    if (!present(fld_party_row(m))) continue;
    seed(w->followerSymbols[m - 1], w, ox, oz, FUN_00429ef0(s, m), FUN_00429fe0(s, m), party_shift);
    dc().reset_sparkles(static_cast<uint8_t>(m));
  }
  for (int e = 0; e < kEnemies; ++e) {
    if (!present(fld_enemy_row(e))) continue;
    seed(w->enemySymbols[e], w, ox, oz, FUN_0042a230(s, e), FUN_0042a310(s, e), shift);
  }
  for (int o = 0; o < kFldObjectCount; ++o) {
    const FldObject* obj = fld_object(o);
    if (!obj->inUse) continue;
    const float* pos = qz_guest_ptr<float>(qz_h2g(obj) + kObjectPosition);
    seed(w->objectSymbols[o], w, ox, oz, FUN_0042a3f0(s, pos), FUN_0042a4a0(s, pos), shift);
  }
  // The escape symbol and its cell are filled in just when a pad is placed; view compares the
  // hero's cell with this one to mark the escape point found.
  if (fld_teleport_pad()->state == kPadPlaced) {
    const float* pos = qz_guest_ptr<float>(kFldTeleportPad + kPadPosition);
    seed(w->escapeSymbol, w, ox, oz, FUN_0042a3f0(s, pos), FUN_0042a4a0(s, pos), shift);
    w->escapeCell[0] = static_cast<int8_t>(smapWorldToColumn(pos));
    w->escapeCell[1] = static_cast<int8_t>(smapWorldToRow(pos));
  }
  float approach[3];
  // Besides giving the approach position, this call stores the stair room's anchor and position in
  // the work, and window_walk needs those for the stair icon.
  FUN_0042fd80(approach, task);
  w->stairApproachCell[0] = static_cast<int8_t>(smapWorldToColumn(approach));
  w->stairApproachCell[1] = static_cast<int8_t>(smapWorldToRow(approach));
  // The corners are made with the hidden fade; the next update with the map visible brings them
  // up.
  FUN_00430630(task);
}

// The 11 x 11 cells around the hero's cell: tiles placed and shown, symbols drawn, the stair icon
// placed once the stairs are found.
void window_walk(KwlnTask* task, SmapDraw* w, int32_t hx, int32_t hz) {
  const int32_t S = w->cellSize, N = w->viewSize, h = N / 2;
  const float s = static_cast<float>(S);
  float ox, oz;
  // Fixed mode freezes the scroll offset alone; hx and hz still come from the hero's controller.
  if (w->fixed) {
    ox = FUN_0042a0d0(s, w->fixedPosition);
    oz = FUN_0042a180(s, w->fixedPosition);
  } else {
    ox = FUN_00429ef0(s, 0);
    oz = FUN_00429fe0(s, 0);
  }
  const float two_cells = static_cast<float>(2 * S);
  StaireDisp* stair = stair_icon(w);
  // Both loops test their counter after the pass: the pass with N + 3 runs too.
  int32_t r = 0;
  do {
    int32_t c = 0;
    do {
      // With N = 7, h is 3 and c runs from 0 to 10, so X spans hx - 5 to hx + 5 and c = 5 is the
      // hero's own column. The two extra cells on each side take in rooms anchored outside the box
      // that may reach into it.
      const int32_t X = hx - h - 2 + c, Z = hz - h - 2 + r;
      const FldDungeonCell* cell = fld_dungeon_cell(X, Z);
      // A cell outside the 16 x 16 grid is null. Testing it here, before index is formed, keeps
      // the lookups in tiles and the revealed bytes in range near the map's edges.
      if (cell) {
        const float sc = static_cast<float>(S * c), sr = static_cast<float>(S * r);
        const int32_t index = kSide * Z + X;
        KwlnTask* tile = host<KwlnTask>(w->tiles[index].task);
        // A room's tile hangs on its anchor cell, so a 2 x 2 room is drawn once. The task is
        // checked for existence before it is touched.
        if (cell->type == 1 && cell->origin == 1 && kwlnTaskExists(tile) == 1) {
          pc().tile_hidden(tile, 0);
          // An unrevealed room is still placed and unhidden, but with alpha 0, so it stays
          // invisible until its anchor cell is revealed.
          dc().tile_color(tile, kOpaque, kOpaque, kOpaque, revealed(index) == 1 ? kOpaque : kClear);
          // For the hero's column this is boxX + 18 x 5 + ox - 36 = boxX + 54 + ox, the left edge
          // of the middle one of the seven columns.
          dc().tile_position(tile, qzpc_ee_sub(qzpc_ee_add(qzpc_ee_add(w->boxX, sc), ox), two_cells),
                             qzpc_ee_sub(qzpc_ee_add(qzpc_ee_add(w->boxY, sr), oz), two_cells));
        }
        // These symbol calls run for every grid cell in the window, up to 121 times an update, and
        // get both the grid cell (X, Z) and the window place (c, r).
        for (int m = 1; m <= kFollowers; ++m) dc().party_symbol(task, static_cast<uint8_t>(m), X, Z, c, r);
        dc().enemy_symbols(task, X, Z, c, r);
        dc().markers(task, X, Z, c, r);
        dc().objects(task, X, Z, c, r);
        dc().teleport_marker(task, X, Z, c, r);
        // The icon is placed once, at the stair room's anchor, and not before the stairs are
        // found.
        if (stairs_found() == 1 && cell->kind == kSmapStairRoomKind && cell->origin == 1 && stair) {
          const float ax = FUN_0042a3f0(s, w->stairPosition), az = FUN_0042a4a0(s, w->stairPosition);
          const float centre = static_cast<float>(S / 2);
          const auto place = [&](float box, float along, float o, float a) {
            // With S = 18, c = 5 and both offsets 0 this comes to box + 90 - 36 + 9 - 6 = box +
            // 57, three past the cell's left edge at 54.
            float v = qzpc_ee_sub(qzpc_ee_add(qzpc_ee_add(box, along), o), a);
            v = qzpc_ee_sub(qzpc_ee_add(qzpc_ee_sub(v, two_cells), centre), 6.0f);
            return static_cast<int16_t>(qzpc_ee_ftoi(v));
          };
          stair->x = place(w->boxX, sc, ox, ax);
          stair->y = place(w->boxY, sr, oz, az);
          stair->shown = 1;
        }
      }
    } while (++c <= N + 3);
  } while (++r <= N + 3);
}

void view(KwlnTask* task, SmapDraw* w) {
  // Everything is hidden first and window_walk then unhides what is in range, so a tile that
  // leaves the window disappears. With no hero present, the tiles stay hidden.
  for (const SmapTile& tile : w->tiles) {
    KwlnTask* t = host<KwlnTask>(tile.task);
    if (kwlnTaskExists(t) == 1) pc().tile_hidden(t, 1);
  }
  const FldUnit* hero = fld_party_row(0);
  const bool hero_here = present(hero);
  int32_t hx = 0, hz = 0;
  if (hero_here) {
    KwlnTask* ctl = ctl_of(hero);
    hx = Q_FldFrame_CtlGetXGrid(ctl);
    hz = Q_FldFrame_CtlGetZGrid(ctl);
    // The icon keeps one place in the box while the map scrolls beneath it; recomputing that place
    // each time lets it follow boxX and boxY.
    const SgV2d anchor = pc().box_anchor(0, kBox, kBox, kIconSize, kIconSize);
    w->heroIconX = qzpc_ee_add(w->boxX, anchor.x);
    w->heroIconY = qzpc_ee_add(w->boxY, anchor.y);
    if (KwlnTask* icon = host<KwlnTask>(w->heroIcon)) {
      W_StParts_SetIconPosition(icon, w->heroIconX, w->heroIconY);
      W_StParts_SetIconVisible(icon, 1);
    }
    // Revealing and discovery come before window_walk, so a newly entered room and the stair icon
    // appear in the same update.
    W_Misc_RevealSmapCells(task, 0, static_cast<int8_t>(hx), static_cast<int8_t>(hz));
    const FldDungeonCell* cell = fld_dungeon_cell(hx, hz);
    const bool on_approach = hx == w->stairApproachCell[0] && hz == w->stairApproachCell[1];
    // Stepping on the approach cell or on any cell of the stair room finds the stairs. Nothing
    // here resets the byte, so repeating the write does no harm.
    if ((stairs_found() == 0 && on_approach) || (cell && cell->kind == kSmapStairRoomKind)) stairs_found() = 1;
    if (escape_found() == 0 && hx == w->escapeCell[0] && hz == w->escapeCell[1]) escape_found() = 1;
  }
  // Followers reveal cells at their own positions, even when the hero is absent.
  for (int m = 1; m <= kFollowers; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (!present(row)) continue;
    KwlnTask* ctl = ctl_of(row);
    W_Misc_RevealSmapCells(task, static_cast<uint8_t>(m), static_cast<int8_t>(Q_FldFrame_CtlGetXGrid(ctl)),
                           static_cast<int8_t>(Q_FldFrame_CtlGetZGrid(ctl)));
  }
  if (hero_here) window_walk(task, w, hx, hz);
  dc().step_sparkles(task);
}

// A negative count reads as 0. The result bounds both the request slots and the tile slots that
// floor_view shows.
int32_t request_count(const SmapDraw* w) {
  // Mend: a count past the nine request slots is held to them (the slots after them are the
  // floor-map textures).
  return w->requestCount < 0 ? 0 : w->requestCount > kMaxRequests ? kMaxRequests : w->requestCount;
}

// State 16: true once every request has loaded and the textures and the box fill are made.
bool floor_files_loaded(KwlnTask* task, SmapDraw* w) {
  const int32_t n = request_count(w);
  for (int i = 0; i < n; ++i) {
    HCdvdRequest* r = host<HCdvdRequest>(w->floorRequests[i]);
    // The first request still loading ends this attempt before anything is made; the state stays
    // at waiting and the next update starts over. Empty slots are skipped.
    if (r && cdvd::loaded_or_stop(r, dc().file_loaded(r)) != 1) return false;
  }
  int32_t major, minor;
  field_ids(&major, &minor);
  // Textures are loaded while the requests are still held; the requests are destroyed further
  // down, once their data is no longer needed.
  dc().load_floor_textures(task, major);
  w->boxfill = 0;
  KwlnTask* box = dc().create_boxfill(task, w->boxX, w->boxY, kBoxfillPriorityType);
  w->boxfill = g(box);
  if (box) {
    const int32_t rect[4] = {0, 0, kBox, kBox};
    dc().boxfill_rect(box, w->boxX, w->boxY, rect);
    dc().boxfill_depth(box, kBoxfillDepth);
    dc().boxfill_shown(box, 1);
  }
  for (int i = 0; i < n; ++i) {
    if (HCdvdRequest* r = host<HCdvdRequest>(w->floorRequests[i])) pc().destroy_request(r);
    // Clearing the slot keeps a destroyed request from being reached again.
    w->floorRequests[i] = 0;
  }
  return true;
}

void floor_view(KwlnTask* task, SmapDraw* w) {
  // Showing is repeated on each update because hide_map may have hidden the tiles and the hero
  // icon in between.
  if (KwlnTask* box = host<KwlnTask>(w->boxfill)) dc().boxfill_shown(box, 1);
  if (present(fld_party_row(0)))
    if (KwlnTask* icon = host<KwlnTask>(w->heroIcon)) W_StParts_SetIconVisible(icon, 1);
  const int32_t n = request_count(w);
  // In this mode slot i is picture i of the floor map, not a grid cell index.
  for (int i = 0; i < n; ++i)
    if (KwlnTask* t = host<KwlnTask>(w->tiles[i].task)) pc().tile_hidden(t, 0);
  dc().update_floor_tiles(task);
  dc().floor_party_arrows(task);
  dc().floor_enemy_arrows(task);
}

void debug_print() {
  const uint16_t repeat = *qz_guest_ptr<uint16_t>(kwln::kPads + kwln::kPadRecordSize + kPadRepeatWord);
  if (!(repeat & kDebugButton)) return;
  const SgV3d zero{0.0f, 0.0f, 0.0f};
  qzpf_printf("len = %f\n", 0, static_cast<double>(qzsg_SgV3dLength(&zero)));
}

}  // namespace

// ---- The task ----

KwlnTask* W_Misc_CreateSmapDrawProcTask(KwlnTask* parent, uint64_t box) {
  // A field without a mini-map gets no task, so callers must accept null.
  if (!dc().field_has_smap()) return nullptr;
  // The record starts zeroed, so visible is 0 and the map stays hidden until
  // W_Misc_SetSmapDrawVisible turns it on.
  auto* w = static_cast<SmapDraw*>(sg_calloc(1, sizeof(SmapDraw), kAllocHint));
  if (!w) return nullptr;
  const auto x = static_cast<uint32_t>(box), y = static_cast<uint32_t>(box >> 32);
  std::memcpy(&w->boxX, &x, 4);
  std::memcpy(&w->boxY, &y, 4);
  w->viewSize = kViewSize;
  w->cellSize = kCellSize;
  w->floorMapEntry = -1;
  // Readiness is withdrawn before the new task exists, so FUN_0042ba30 cannot report an earlier
  // map's set-up as this one's.
  ready() = 0;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kSmapDrawPriority, kSmapDrawTaskName,
                                                  W_Misc_UpdateSmapDrawProcTask, W_Misc_DestroySmapDrawProcTask, w);
  if (!task) sg_free(w);  // Mend: no task record to own the work, so it is freed here.
  return task;
}

GuestAddress W_Misc_UpdateSmapDrawProcTask(KwlnTask* task) {
  SmapDraw* w = smap_draw(task);
  if (!w) return 0;
  // The drawn marks hold for a single update and are cleared even when the map is hidden.
  std::memset(w->followerDrawn, 0, sizeof w->followerDrawn);
  if (w->visible) {
    set_corner_fade(w, kShownFade);
  } else if (w->state == kSmapView || w->state == kSmapFloorView) {
    hide_map(w);
    return 0;
  }
  switch (w->state) {
    case kSmapChooseMode:
      // Ending is the default, so a field outside the tower returns kKwlnTaskEnd on the following
      // update.
      w->state = kSmapEnd;
      if (dc().tower_field()) w->state = dc().random_floor() || dc().boss_floor() ? kSmapStart : kSmapFloorRequest;
      break;
    case kSmapStart:
      w->state = kSmapMakeMask;
      [[fallthrough]];
    case kSmapMakeMask:
      // The last argument tells the modes apart: 0 for the scrolling view here, 1 for the floor
      // map below.
      w->mask = g(dc().create_mask(task, packed_box(w), w->viewSize, 0));
      w->state = kSmapSetUp;
      break;
    case kSmapSetUp:
      set_up(task, w);
      w->state = kSmapView;
      // Readiness is set after set_up has returned, so whoever sees 1 can count on the pieces and
      // seeds having been handled.
      ready() = 1;
      break;
    case kSmapView:
      view(task, w);
      break;
    case kSmapFloorRequest: {
      int32_t major, minor;
      field_ids(&major, &minor);
      w->requestCount = static_cast<int8_t>(dc().request_floor_files(task, major, minor));
      w->state = kSmapFloorWait;
      break;
    }
    case kSmapFloorWait:
      // Stays in this state, asking again on each update, until the files are in.
      if (floor_files_loaded(task, w)) w->state = kSmapFloorMake;
      break;
    case kSmapFloorMake:
      dc().create_floor_tiles(task);
      w->mask = g(dc().create_mask(task, packed_box(w), w->viewSize, 1));
      dc().create_floor_cursor(task);
      ready() = 1;
      // As in set_up, the corners start hidden and are shown by the next visible update.
      FUN_00430630(task);
      w->state = kSmapFloorView;
      break;
    case kSmapFloorView:
      floor_view(task, w);
      break;
    case kSmapEnd:
      return kKwlnTaskEnd;
    default:  // 3 to 12 and past 19: nothing
      break;
  }
  debug_print();
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateSmapDrawProcTask, "ip");

// Releases what the work record owns directly, then the record itself. Tiles, icons, mask and box
// fill were created with this task as parent and are not ended here.
void W_Misc_DestroySmapDrawProcTask(KwlnTask* task) {
  SmapDraw* w = smap_draw(task);
  if (!w) return;
  for (GuestAddress& t : w->floorTextures) {
    // The handle is turned back into a host pointer for the call; zero slots, as on the scrolling
    // route, are skipped.
    if (t) dc().destroy_texture(qz_g2h(t));
    t = 0;
  }
  for (GuestAddress& s : w->frameCorners) {
    if (s) campD8SubmitSprite(s);
    s = 0;
  }
  sg_free(w);
}
QZ_HOSTFN(W_Misc_DestroySmapDrawProcTask, "vp");

void W_Misc_SetSmapDrawVisible(KwlnTask* task, int32_t flag) {
  // The flag is cut to 8 bits, so 256 would count as hidden.
  if (SmapDraw* w = smap_draw(task)) w->visible = static_cast<uint8_t>(flag);
}

void W_Misc_SetSmapDrawFixedPosition(KwlnTask* task, int32_t flag) {
  SmapDraw* w = smap_draw(task);
  if (!w) return;
  w->fixed = static_cast<uint8_t>(flag);
  // The hero's position is captured whatever the flag, so switching fixed mode off refreshes it
  // too. Calling again with 1 moves the frozen point to where the hero now stands.
  Q_FldFrame_CtlGetPos(w->fixedPosition, ctl_of(fld_party_row(0)));
}

int32_t FUN_0042ba30() { return ready() == 1 ? 1 : 0; }
QZ_NATIVE(0x42BA30, FUN_0042ba30, "i");

// ---- In-cell scroll offsets ----

float FUN_00429ef0(float cellSize, int32_t member) { return whole(unit_offset(cellSize, fld_party_row(member), 0)); }
QZ_NATIVE(0x429EF0, FUN_00429ef0, "xxi");
float FUN_00429fe0(float cellSize, int32_t member) { return whole(unit_offset(cellSize, fld_party_row(member), 2)); }
QZ_NATIVE(0x429FE0, FUN_00429fe0, "xxi");
// Enemy offsets keep their fraction, unlike the party's.
float FUN_0042a230(float cellSize, int32_t enemy) { return unit_offset(cellSize, fld_enemy_row(enemy), 0); }
QZ_NATIVE(0x42A230, FUN_0042a230, "xxi");
float FUN_0042a310(float cellSize, int32_t enemy) { return unit_offset(cellSize, fld_enemy_row(enemy), 2); }
QZ_NATIVE(0x42A310, FUN_0042a310, "xxi");
// For a bare world position, fraction kept; used for objects, the teleport pad and the stair icon.
float FUN_0042a3f0(float cellSize, const float* position) { return position_offset(cellSize, position, 0); }
QZ_NATIVE(0x42A3F0, FUN_0042a3f0, "xxp");
float FUN_0042a4a0(float cellSize, const float* position) { return position_offset(cellSize, position, 2); }
QZ_NATIVE(0x42A4A0, FUN_0042a4a0, "xxp");
// The whole-number variant stands in for the hero's offset in fixed mode, so window_walk gets the
// same kind of value either way.
float FUN_0042a0d0(float cellSize, const float* position) { return whole(position_offset(cellSize, position, 0)); }
QZ_NATIVE(0x42A0D0, FUN_0042a0d0, "xxp");
float FUN_0042a180(float cellSize, const float* position) { return whole(position_offset(cellSize, position, 2)); }
QZ_NATIVE(0x42A180, FUN_0042a180, "xxp");
