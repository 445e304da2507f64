// The field's event table (one 44-byte entry per hit area, from the disc or the field archive)
// and the geometric queries on the scene's hit areas. Console float arithmetic throughout.
#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_event.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Keeps the field's event table as a private copy in the field state and answers where points and
// units stand relative to the scene's hit areas. A request names either a disc file or the archive
// copy, and installing it replaces the old table, after which entries can be looked up by index.
// The hit queries walk one linked list of guest records. They split by floor: looking up a hit's
// id works only off random dungeon floors, the two nearness tests only on them.
constexpr uint32_t kAllocHint = 0x40000;
constexpr float kHitBand = 100.0f;
constexpr float kSceneModelReach = 200.0f;
constexpr uint32_t kSceneModelId = 0x2BFF;  // type 10, index 1023
// Byte offsets into a hit record; corner k starts at 284 + 12k, so corner 3 is at 320.
constexpr uint32_t kHitNext = 248, kHitPosition = 260, kHitCorners = 284, kCornerStride = 12;
constexpr uint32_t kFldModelWord = 260;

const float* guest_vec(GuestAddress a) { return qz_guest_ptr<float>(a); }
const float* corner(GuestAddress hit, int k) { return guest_vec(hit + kHitCorners + kCornerStride * k); }

// Inside triangle (a, b, c) seen from above, within the strict height band around `band`.
bool in_triangle(const float* p, const float* a, const float* b, const float* c, const float* band) {
  static const float kUp[3] = {0.0f, 1.0f, 0.0f};
  if (!Q_FldFrame_IsPointInTriangle(p, a, b, c, kUp)) return false;
  // The height is measured from one corner, not from the triangle's plane. With that corner at y
  // 50, a point passes only when its y lies strictly between -50 and 150.
  return qzpc_ee_sub(band[1], kHitBand) < p[1] && p[1] < qzpc_ee_add(band[1], kHitBand);
}

// The first type-13 record (list order) whose rectangle holds p: its address, or 0.
GuestAddress walk_hits(const float* p) {
  SceneRes* head = MT_Scene_GetResListHead(kResFldHit);
  // Links are guest addresses, so the host head is converted first; an empty list skips the loop.
  for (GuestAddress r = head ? qz_h2g(head) : 0; r; r = qz_guest_read32(r + kHitNext)) {
    const float *c0 = corner(r, 0), *c1 = corner(r, 1), *c2 = corner(r, 2), *c3 = corner(r, 3);
    // The corners run in rows, not around the edge: triangles 0-1-2 and 1-2-3 share the diagonal
    // 1-2. Each takes its height band from its own first corner.
    if (in_triangle(p, c0, c1, c2, c0) || in_triangle(p, c1, c2, c3, c1)) return r;
  }
  return 0;
}

// Points into the model's matrix, so it follows later moves; the model must not be 0.
const float* model_position(GuestAddress model) { return &mdlGetMatrix(qz_g2h(model))->pos.x; }

float distance(const float* a, const float* b) {
  const SgV3d d = {qzpc_ee_sub(a[0], b[0]), qzpc_ee_sub(a[1], b[1]), qzpc_ee_sub(a[2], b[2])};
  return qzsg_SgV3dLength(&d);
}

}  // namespace

void Q_FldEvent_InstallTableImage(const void* data, uint32_t size) {
  // The old table goes first, so a failed allocation leaves none instead of a stale one.
  Q_FldEvent_ReleaseTableData();
  FldState* f = fld_state();
  // Size 0 still asks for one byte, so an empty image is not taken for a failed allocation.
  void* block = sg_calloc(1, size ? size : 1, kAllocHint);
  // Without a block the field has no table (count 0); the caller drops the request and is done.
  if (!block) {
    std::fprintf(stderr, "qzpc: field: the event table (%u bytes) cannot be allocated; the field has none\n", size);
    return;
  }
  std::memcpy(block, data, size);
  f->eventTable = qz_h2g(block);
  // Division drops a partial last entry: 100 bytes at 44 each give 2.
  f->eventTableCount = static_cast<int32_t>(size / kFldEventTableEntrySize);
}

GuestAddress Q_FldEvent_RequestTableData(int32_t major, int32_t minor) {
  if (Q_Fldrc_GetFldPacCdvd()) return kFldPacMarker;
  char path[64];
  std::snprintf(path, sizeof path, "field/table/h%03d_%03d.bin", major, minor);
  return fld_request_if_present(path);
}

int32_t Q_FldEvent_InstallTableData(GuestAddress request) {
  // Nothing was requested, so it answers 1 at once and leaves the current table alone.
  if (!request) return 1;
  char member[64] = "";
  // The placeholder 1 names the archive copy, never a request's address (fld_take_file).
  if (request == kFldPacMarker) {
    const SceneInfo* s = MT_Scene_GetScene();
    // The member is named after the current scene, not the ids given to the request, so the scene
    // must already be the wanted one.
    std::snprintf(member, sizeof member, "field/pack/h%03d_%03d.bin", s ? s->major : -1, s ? s->minor : -1);
  }
  return fld_take_file(
      request, member, [](const void* data, uint32_t size, void*) { Q_FldEvent_InstallTableImage(data, size); }, nullptr);
}

void Q_FldEvent_ReleaseTableData() {
  FldState* f = fld_state();
  if (!f->eventTable) {
    f->eventTableCount = 0;
    return;
  }
  f->eventTableCount = 0;
  sg_free(qz_g2h(f->eventTable));
  f->eventTable = 0;
}

const FldEventTableEntry* fld_event_table_entry(int32_t index) {
  const FldState* f = fld_state();
  // The result points into the table's block and dies with the next install or release.
  if (!f->eventTable || index < 0 || index >= f->eventTableCount) return nullptr;
  return qz_guest_ptr<FldEventTableEntry>(f->eventTable) + index;
}

void fld_event_target_point(const FldEventTableEntry* e, GuestAddress hit, float* out) {
  // Row 0 is a filler, since kind 0 uses the record's own position. Kind 2 takes the midpoint of
  // corners 0 and 2; a kind outside 0 to 4 leaves the point at zero.
  static constexpr int kCorners[5][2] = {{-1, -1}, {0, 1}, {0, 2}, {2, 3}, {1, 3}};
  out[0] = out[1] = out[2] = 0.0f;
  if (e->targetKind == 0) {
    std::memcpy(out, guest_vec(hit + kHitPosition), 12);
  } else if (e->targetKind >= 1 && e->targetKind <= 4) {
    const float *a = corner(hit, kCorners[e->targetKind][0]), *b = corner(hit, kCorners[e->targetKind][1]);
    for (int i = 0; i < 3; ++i) out[i] = qzpc_ee_add(a[i], b[i]) * 0.5f;
  }
}

int32_t Q_FldEvent_FindFldHitAt(const float* point, GuestAddress* hit) {
  if (fld_unit_calls().is_random_dungeon_floor()) return -1;
  const GuestAddress r = walk_hits(point);
  if (!r) return -1;
  // Written only on success; the caller may pass null.
  if (hit) *hit = r;
  return *qz_guest_ptr<int16_t>(r);
}

int32_t Q_FldEvent_IsUnitNearFldHit(GuestAddress row) {
  if (!fld_unit_calls().is_random_dungeon_floor()) return 0;
  const FldUnit* u = row ? qz_guest_ptr<FldUnit>(row) : nullptr;
  // A row without a model stands nowhere.
  if (!u || !u->model) return 0;
  return walk_hits(model_position(u->model)) ? 1 : 0;
}

int32_t Q_FldEvent_IsPcNearSceneModel() {
  if (!fld_unit_calls().is_random_dungeon_floor()) return 0;
  const FldUnit* hero = fld_party_row(0);
  if (!hero->genus || !hero->model) return 0;
  SceneRes* r = MT_Scene_GetRes(kSceneModelId);
  if (!r) return 0;
  const GuestAddress model = res_word(r, kFldModelWord);
  if (!model) return 0;
  // The distance includes height, and exactly 200 does not count as near.
  return distance(model_position(model), model_position(hero->model)) < kSceneModelReach ? 1 : 0;
}
