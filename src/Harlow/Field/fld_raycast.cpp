// Field raycasts: where a segment first meets the field's geometry (its sector world, the hit
// model of the dungeon cell under the segment's start, or its clump), through the engine's line
// queries; and the ground snapping of a controller.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_clump.h"
#include "sg/sg_math.h"

namespace {

// Both ends are inclusive in fld_is_dungeon_field: majors 51 and 78 count as dungeon fields, 50
// and 79 do not.
constexpr int32_t kDungeonMajorFirst = 51, kDungeonMajorLast = 78;
// SnapToGround: from the controller's radius above the model down to 800 below it, landing 3
// above the ground found.
constexpr float kSnapBelow = 800.0f, kSnapLift = 3.0f;

float dot(const float* a, const float* b) {
  return qzpc_ee_add(qzpc_ee_add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]);
}
float negated(float f) { return qzpc_ee_float(qzpc_ee_bits(f) ^ 0x80000000u); }

// start + (end - start) x t into out.
void point_on(const float* start, const float* end, float t, float* out) {
  // t is not clamped: 0 gives the start, 1 the end, and a value outside that range gives a point
  // beyond the segment.
  for (int i = 0; i < 3; ++i) out[i] = qzpc_ee_add(start[i], qzpc_ee_sub(end[i], start[i]) * t);
}

// The segment is six floats, start then end. Zeroing the record clears hit, and also leaves
// nearest at 0, so a query that compares distances must set nearest after this call.
void start_record(FldRayQuery* r, const float* segment, float* out) {
  std::memset(r, 0, sizeof *r);
  r->out = qz_h2g(out);
  std::memcpy(r->query.words, segment, 6 * sizeof(float));
  r->query.type = kCollLine;
}
const float* line_of(const FldRayQuery* r) { return reinterpret_cast<const float*>(r->query.words); }

// Returns 1 on a hit. On a miss or a zero clump it returns 0 and leaves out unwritten, so callers
// must test the result before reading the point.
int32_t raycast_clump(GuestAddress clump, const float* segment, float* out) {
  if (!clump) return 0;
  FldRayQuery r;
  start_record(&r, segment, out);
  // The cap is the starting bound: with nearest still 0 from start_record, no positive distance
  // would pass the hit callback's test.
  std::memcpy(&r.nearest, qz_g2h(kFldDistanceCap), sizeof r.nearest);
  qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), FldFrame_RaycastAtomicCallback, &r);
  return r.hit;
}

}  // namespace

// ---- Geometry of the field ----

GuestAddress fld_geometry_record() { return fld_state()->worlds[0]; }

bool fld_is_dungeon_field() {
  if (fld_unit_calls().is_random_dungeon_floor()) return true;
  const SceneInfo* scene = MT_Scene_GetScene();
  return scene && scene->major >= kDungeonMajorFirst && scene->major <= kDungeonMajorLast;
}

// Finds the cell's room among the loaded field resources by its id, cut to 16 bits to compare with
// resID. The first match decides, even when it has no geometry record; 0 means no clump.
GuestAddress fld_cell_clump(int32_t column, int32_t row) {
  const FldDungeonCell* cell = fld_dungeon_cell(column, row);
  if (!cell) return 0;
  const uint16_t id = static_cast<uint16_t>(cell->roomResId);
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next)) {
    if (r->resID != id) continue;
    const GuestAddress record = res_word(r, scene_res::kFldResource);
    return record ? qz_guest_read32(record + kFldGeomClump) : 0;
  }
  return 0;
}

// ---- Raycasts ----

int32_t Q_FldFrame_Raycast(const float* segment, float* out) {
  const GuestAddress geometry = fld_geometry_record();
  if (geometry && (*qz_guest_ptr<uint8_t>(geometry + kFldGeomFlags) & kFldGeomIsWorld)) {
    const GuestAddress world = qz_guest_read32(geometry + kFldGeomWorld);
    // A field flagged as a world never falls back to a clump, so a missing world is simply a miss.
    if (!world) return 0;
    FldRayQuery r;
    start_record(&r, segment, out);
    static const GuestAddress callback =
        qz_fn_h2g_sig(reinterpret_cast<const void*>(&FldFrame_RaycastSector), "ppppp");
    func_00464020(world, &r.query, callback, static_cast<int32_t>(qz_h2g(&r)));
    return r.hit;
  }
  GuestAddress clump = 0;
  // Only the cell under the segment's start is tested. A vertical segment stays within that cell;
  // a slanted one is not tested against the neighbours it enters.
  if (fld_is_dungeon_field())
    clump = fld_cell_clump(fld_cell_of(segment[0]), fld_cell_of(segment[2]));
  else if (geometry)
    clump = qz_guest_read32(geometry + kFldGeomClump);
  return raycast_clump(clump, segment, out);
}

int32_t FldFrame_RaycastWorld(SgpClump* clump, const float* segment, float* out) {
  // Tests one given clump and bypasses the choice of field geometry; FldFrame_ResolveSphereMove
  // uses it to find the top of standable objects.
  return raycast_clump(clump ? qz_h2g(clump) : 0, segment, out);
}

SgpAtomic* FldFrame_RaycastAtomicCallback(SgpAtomic* atomic, void* record) {
  auto* r = static_cast<FldRayQuery*>(record);
  // The same record serves every atomic visited, so nearest carries over and the closest hit of
  // the whole clump wins.
  r->atomic = qz_h2g(atomic);
  static const GuestAddress callback =
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&FldFrame_RaycastHitCallback), "ppppx");
  func_00464120(atomic, &r->query, callback, static_cast<int32_t>(qz_h2g(r)));
  return atomic;
}

// The distance is used as the fraction along the segment: from y 200 to y -1000, 0.25 gives y
// -100. The comparison is strict, so of two equal hits the first reported stays.
void* FldFrame_RaycastHitCallback(void*, CollTriangleHit* triangle, FldRayQuery* r, float distance) {
  if (distance < r->nearest) {
    const float* line = line_of(r);
    point_on(line, line + 3, distance, qz_guest_ptr<float>(r->out));
    r->hit = 1;
    r->nearest = distance;
  }
  return triangle;
}

void* FldFrame_RaycastSector(void*, void*, CollTriangleHit* triangle, FldRayQuery* r) {
  const float* start = line_of(r);
  const float* end = start + 3;
  const float* n = &triangle->normal.x;
  const float d[3] = {qzpc_ee_sub(end[0], start[0]), qzpc_ee_sub(end[1], start[1]), qzpc_ee_sub(end[2], start[2])};
  // A line parallel to the plane (n.d = 0) gives the console division's largest finite value.
  const float t = qzpc_ee_div(negated(qzpc_ee_sub(dot(n, start), dot(n, &triangle->point.x))), dot(n, d));
  point_on(start, end, t, qz_guest_ptr<float>(r->out));
  r->hit = 1;
  // The triangle goes back so that the query goes on: the last triangle reported gives the point.
  return triangle;
}

void Q_FldFrame_SnapToGround(KwlnTask* task) {
  FldCtl* c = fld_ctl(task);
  if (!c || !c->model) return;
  void* model = qz_g2h(c->model);
  SgMatrix* m = mdlGetMatrix(model);
  const SgV3d p = m->pos;
  // With the model at y 100 and a radius of 40, the ray runs from y 140 to y -700; ground at y 95
  // puts the model at y 98.
  const float segment[6] = {p.x, qzpc_ee_add(p.y, c->radius), p.z, p.x, qzpc_ee_sub(p.y, kSnapBelow), p.z};
  float hit[3];
  // Without ground below, the matrix and the collision grid stay as they were.
  if (!Q_FldFrame_Raycast(segment, hit)) return;
  m->pos = SgV3d{hit[0], qzpc_ee_add(hit[1], kSnapLift), hit[2]};
  // The position was written straight into the matrix, so the matrix is brought up to date before
  // the controller's grid is refreshed.
  qzsg_SgMatrixOptimize(m, nullptr);
  qzsg_SgMatrixUpdate(m);
  Q_FldFrame_UpdateCollisGrid(task);
}
