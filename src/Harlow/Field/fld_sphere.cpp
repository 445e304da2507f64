// Sphere collision of the controllers' sub-steps: the contacts between the moved sphere and the
// field's geometry (a sector world, the field clump or the hit model of a dungeon cell) and the
// other bodies on the field (standable objects, the party's and the enemies' base rings, NPCs,
// treasure, the teleport pad), gathered through the engine's sphere queries; and the change of the
// move vector that keeps the sphere out of them. The hero's move also pushes idle followers aside.
#include <cstring>

#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_math.h"

namespace {

constexpr uint16_t kHeroResId = 0x400;
constexpr uint32_t kResIndexMask = 0x3FF;
constexpr uint32_t kPartyResIndexLimit = 100;
constexpr float kSpeedLimit = 9.0f, kSpeedCapped = 8.5f;
constexpr float kPushReach = 97.0f, kPushBeyond = 50.0f;
constexpr uint8_t kThinkModeSolo = 5;
// The stand-on ray of a standable object: from 400 above the sphere centre to 600 below.
constexpr float kStandAbove = 400.0f, kStandBelow = 600.0f;
constexpr uint32_t kFldModelKind = scene_res::kModelFldCollision;  // type-10 resources: 1 a standable object
constexpr uint32_t kBlockCell = 800, kBlockCells = 4;

float dot(const float* a, const float* b) {
  return qzpc_ee_add(qzpc_ee_add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]);
}
float length(const float* v) { return qzpc_ee_sqrt(dot(v, v)); }
float magnitude(float f) { return qzpc_ee_float(qzpc_ee_bits(f) & 0x7FFFFFFFu); }
// The unit vector through the console division: a zero vector gives the division's largest finite
// values, never NaN.
void normalize(float* out, const float* v) {
  const float len = length(v);
  for (int i = 0; i < 3; ++i) out[i] = qzpc_ee_div(v[i], len);
}
bool is_zero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }
float cap() {
  float f;
  std::memcpy(&f, qz_g2h(kFldDistanceCap), 4);
  return f;
}
float guest_float(GuestAddress a) {
  float f;
  std::memcpy(&f, qz_g2h(a), 4);
  return f;
}

void start_record(FldSphereHits* h, const float* c, float radius) {
  std::memset(h, 0, sizeof *h);
  const float d = cap();
  for (float& slot : h->dists) slot = d;
  std::memcpy(h->query.words, c, 3 * sizeof(float));
  std::memcpy(&h->query.words[3], &radius, sizeof radius);
  h->query.type = kCollSphere;
}

bool same_normal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
int find_normal(const FldSphereHits* h, const float* n) {
  for (int i = 0; i < h->count; ++i)
    if (same_normal(h->normals[i], n)) return i;
  return -1;
}
void put(FldSphereHits* h, int i, const float* p, const float* n, float d, bool marking) {
  std::memcpy(h->points[i], p, 12);
  std::memcpy(h->normals[i], n, 12);
  h->dists[i] = d;
  if (marking) {
    if (!h->marked[i]) h->markedCount += 1;
    h->marked[i] = 1;
  }
}
// A contact: replaces the one of the same normal when nearer, else joins the record when nearer
// than the next slot. Mend: a 65th contact is dropped (the record holds 64).
void record(FldSphereHits* h, const float* stored, const float* replacing, const float* n, float d, bool marking) {
  const int i = find_normal(h, n);
  if (i >= 0) {
    if (d < h->dists[i]) put(h, i, replacing, n, d, marking);
    return;
  }
  if (h->count >= kFldSphereHitMax || !(d < h->dists[h->count])) return;
  put(h, h->count, stored, n, d, marking);
  h->count += 1;
}

// The contact of one triangle (world space) with the query sphere.
void contact(FldSphereHits* h, const float* n, const float* v0, const float* v1, const float* v2, bool marking) {
  const float* c = reinterpret_cast<const float*>(h->query.words);
  const float s = qzpc_ee_sub(dot(n, v0), dot(n, c));
  const float p[3] = {qzpc_ee_add(c[0], n[0] * s), qzpc_ee_add(c[1], n[1] * s), qzpc_ee_add(c[2], n[2] * s)};
  if (Q_FldFrame_IsPointInTriangle(p, v0, v1, v2, n)) {
    record(h, p, p, n, magnitude(s), marking);
    return;
  }
  const float* edges[3][2] = {{v0, v1}, {v1, v2}, {v2, v0}};
  for (const auto& e : edges) {
    float q[3];
    FldFrame_ClosestPointOnSegment(q, p, e[0], e[1]);
    const float cq[3] = {qzpc_ee_sub(c[0], q[0]), qzpc_ee_sub(c[1], q[1]), qzpc_ee_sub(c[2], q[2])};
    // A replaced contact takes the edge point, a new one the foot of the perpendicular.
    record(h, p, q, n, length(cq), marking);
  }
}

const float* guest_vec(GuestAddress a) { return qz_guest_ptr<float>(a); }

// The contacts of a model's clump (its atomics).
void gather_model(FldSphereHits* h, GuestAddress model) {
  if (!model) return;
  const GuestAddress clump = mdlGetClump(model);
  if (clump) qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), FldFrame_SphereAtomicCallback, h);
}

SgMatrix* model_matrix(GuestAddress model) { return mdlGetMatrix(qz_g2h(model)); }

// The hero's push of a follower standing in the way.
void push_follower(const FldUnit* row) {
  const FldUnit* hero = fld_party_row(0);
  if (!hero->model || !row->model) return;
  const SgV3d& hp = model_matrix(hero->model)->pos;
  const SgV3d& fp = model_matrix(row->model)->pos;
  const float v[3] = {qzpc_ee_sub(fp.x, hp.x), qzpc_ee_sub(fp.y, hp.y), qzpc_ee_sub(fp.z, hp.z)};
  if (!(length(v) < kPushReach)) return;
  auto* mover = row->moverTask ? qz_guest_ptr<KwlnTask>(row->moverTask) : nullptr;
  if (!mover || Q_FldFrame_GetMovePointCount(mover) != 0) return;
  const FldUnitCalls& calls = fld_unit_calls();
  if (calls.genus_defeated(row->genus)) return;
  if (calls.unit_think_mode(qz_h2g(row)) == kThinkModeSolo) return;
  float dir[3];
  normalize(dir, v);
  float target[3] = {qzpc_ee_add(fp.x, dir[0] * kPushBeyond), qzpc_ee_add(fp.y, dir[1] * kPushBeyond),
                     qzpc_ee_add(fp.z, dir[2] * kPushBeyond)};
  func_001afd40(mover, target, guest_float(kFldPushSpeed));
}

// The event-grid block of a position: on random dungeon floors the 4 x 4-cell block under it.
FldEventGridBlock* grid_block(const float* centre) {
  if (!fld_unit_calls().is_random_dungeon_floor()) return fld_event_grid_block(0, 0);
  const int32_t bx = qzpc_ee_ftoi(qzpc_ee_add(centre[0], 400.0f)) / static_cast<int32_t>(kBlockCell);
  const int32_t bz = qzpc_ee_ftoi(qzpc_ee_add(centre[2], 400.0f)) / static_cast<int32_t>(kBlockCell);
  return fld_event_grid_block(bx / static_cast<int32_t>(kBlockCells), bz / static_cast<int32_t>(kBlockCells));
}

// Contact i's direction from its point to the sphere centre c, and the sphere's penetration.
float away_from(const FldSphereHits& h, int i, const float* c, float radius, float* dir) {
  const float cp[3] = {qzpc_ee_sub(c[0], h.points[i][0]), qzpc_ee_sub(c[1], h.points[i][1]),
                       qzpc_ee_sub(c[2], h.points[i][2])};
  normalize(dir, cp);
  return qzpc_ee_sub(radius, h.dists[i]);
}

SceneRes* res_at(GuestAddress a) { return a ? qz_guest_ptr<SceneRes>(a) : nullptr; }

}  // namespace

// ---- Geometry tests ----

int32_t Q_FldFrame_IsPointInTriangle(const float* p, const float* a, const float* b, const float* c,
                                     const float* n) {
  const float ax = magnitude(n[0]), ay = magnitude(n[1]), az = magnitude(n[2]);
  int u, v;  // the axes kept
  if (ay < az) {
    if (ax < az) u = 0, v = 1;  // z dropped
    else u = 2, v = 1;          // x dropped
  } else {
    if (ax < ay) u = 0, v = 2;  // y dropped
    else u = 2, v = 1;          // x dropped
  }
  const float* vs[3] = {a, b, c};
  static constexpr int kEdges[3][2] = {{0, 2}, {1, 0}, {2, 1}};
  int crossings = 0;
  for (const auto& e : kEdges) {
    const float* vi = vs[e[0]];
    const float* vj = vs[e[1]];
    if (!((vi[v] <= p[v] && p[v] < vj[v]) || (vj[v] <= p[v] && p[v] < vi[v]))) continue;
    const float at = qzpc_ee_add(
        qzpc_ee_div(qzpc_ee_sub(vj[u], vi[u]) * qzpc_ee_sub(p[v], vi[v]), qzpc_ee_sub(vj[v], vi[v])), vi[u]);
    if (p[u] < at) ++crossings;
  }
  return crossings & 1;
}

float* FldFrame_ClosestPointOnSegment(float* out, const float* p, const float* a, const float* b) {
  const float d[3] = {qzpc_ee_sub(b[0], a[0]), qzpc_ee_sub(b[1], a[1]), qzpc_ee_sub(b[2], a[2])};
  const float t = qzpc_ee_sub(dot(p, d), dot(a, d));
  const float dd = dot(d, d);
  if (t <= 0.0f) {
    std::memcpy(out, a, 12);
  } else if (t < dd) {
    const float k = qzpc_ee_div(t, dd);
    for (int i = 0; i < 3; ++i) out[i] = qzpc_ee_add(a[i], d[i] * k);
  } else {
    std::memcpy(out, b, 12);
  }
  return out;
}

// ---- The query callbacks ----

void* FldFrame_SectorSphereHit(void*, void*, CollTriangleHit* t, float, FldSphereHits* h) {
  contact(h, &t->normal.x, guest_vec(t->vertices[0]), guest_vec(t->vertices[1]), guest_vec(t->vertices[2]), false);
  return t;
}

SgpAtomic* FldFrame_SphereAtomicCallback(SgpAtomic* atomic, void* record) {
  auto* h = static_cast<FldSphereHits*>(record);
  h->atomic = qz_h2g(atomic);
  static const GuestAddress callback =
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&FldFrame_CollectSphereHits), "ppppx");
  func_00464120(atomic, &h->query, callback, static_cast<int32_t>(qz_h2g(h)));
  return atomic;
}

void* FldFrame_CollectSphereHits(void*, CollTriangleHit* t, FldSphereHits* h, float) {
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(qz_guest_ptr<SgpAtomic>(h->atomic)->frame));
  SgV3d n;
  qzsg_SgV3dTransformVectors(&n, &t->normal, 1, ltm);
  float nn[3];
  normalize(nn, &n.x);
  SgV3d v[3];
  for (int i = 0; i < 3; ++i) qzsg_SgV3dTransformPoints(&v[i], qz_guest_ptr<SgV3d>(t->vertices[i]), 1, ltm);
  if (h->mode == 0 && dot(nn, h->moveDir) >= 0.0f) return t;       // the face does not oppose the move
  if (magnitude(nn[1]) > guest_float(kFldWallLimit)) return t;      // floors and ceilings
  contact(h, nn, &v[0].x, &v[1].x, &v[2].x, h->mode == 1);
  return t;
}

// ---- Resolution ----

int32_t FldFrame_SphereSweepWorld(GuestAddress world, const float* centre, float* move, float radius) {
  if (!world) return 0;
  const float c[3] = {qzpc_ee_add(centre[0], move[0]), qzpc_ee_add(centre[1], move[1]),
                      qzpc_ee_add(centre[2], move[2])};
  FldSphereHits h;
  start_record(&h, c, radius);
  static const GuestAddress callback =
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&FldFrame_SectorSphereHit), "ppppxp");
  func_00464020(world, &h.query, callback, static_cast<int32_t>(qz_h2g(&h)));
  const float limit = cap();
  int32_t changed = 0;
  for (int i = 0; i < h.count; ++i) {
    if (!(h.dists[i] < limit)) continue;
    float dir[3];
    const float pen = away_from(h, i, c, radius, dir);
    const float d = dot(move, dir);
    float push[3];
    if (d < 0.0f) {
      for (int k = 0; k < 3; ++k) {
        move[k] = qzpc_ee_sub(move[k], dir[k] * d);
        push[k] = dir[k] * d;
      }
      changed = 1;
    } else {
      for (int k = 0; k < 3; ++k) push[k] = dir[k] * pen;
    }
    if (is_zero(move)) {
      for (int k = 0; k < 3; ++k) move[k] = qzpc_ee_add(move[k], push[k]);
      changed = 1;
    }
  }
  return changed;
}

int32_t FldFrame_ResolveSphereMove(GuestAddress clump, const float* centre, float* move, float radius,
                                   uint16_t resId) {
  const float c[3] = {qzpc_ee_add(centre[0], move[0]), qzpc_ee_add(centre[1], move[1]),
                      qzpc_ee_add(centre[2], move[2])};
  FldSphereHits h;
  start_record(&h, c, radius);
  normalize(h.moveDir, move);
  if (!clump) return 0;

  // First pass: the field's walls and the standable objects, every facing.
  h.mode = 1;
  qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), FldFrame_SphereAtomicCallback, &h);
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelFld); r; r = res_at(r->next)) {
    if (!(r->flags & kResFlagActive) || res_word(r, kFldModelKind) != 1) continue;
    const GuestAddress model = res_word(r, scene_res::kModelFld);
    gather_model(&h, model);
    if (!model) continue;
    const GuestAddress objectClump = mdlGetClump(model);
    const float segment[6] = {centre[0], qzpc_ee_add(centre[1], kStandAbove), centre[2],
                              centre[0], qzpc_ee_sub(centre[1], kStandBelow), centre[2]};
    float hit[3];
    if (FldFrame_RaycastWorld(objectClump ? qz_guest_ptr<SgpClump>(objectClump) : nullptr, segment, hit))
      move[1] = qzpc_ee_sub(hit[1], qzpc_ee_sub(centre[1], radius));
  }

  // Second pass: the bodies, faces that oppose the move only.
  h.mode = 0;
  const FldEventGridBlock* block = grid_block(centre);
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    const FldUnit* row = fld_party_row(m);
    if (!row->genus || !row->sceneRes) continue;
    SceneRes* res = qz_guest_ptr<SceneRes>(row->sceneRes);
    if (res->resID == resId) continue;
    gather_model(&h, res_word(res, scene_res::kCharAttached));
    if (resId == kHeroResId) push_follower(row);
  }
  // An event-grid list is walked to its first 0 entry; a full list ends after its 24th.
  if ((resId & kResIndexMask) < kPartyResIndexLimit && block) {
    for (GuestAddress e : block->enemies) {
      if (!e) break;
      const FldUnit* row = qz_guest_ptr<FldUnit>(e);
      if (!row->genus || !row->sceneRes) continue;
      SceneRes* res = qz_guest_ptr<SceneRes>(row->sceneRes);
      if (!(res->flags & kResFlagActive)) continue;
      gather_model(&h, res_word(res, scene_res::kCharAttached));
    }
  }
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = res_at(r->next))
    if (r->flags & kResFlagActive) gather_model(&h, res_word(r, scene_res::kNpcAttached));
  if (block) {
    for (GuestAddress o : block->objects) {
      if (!o) break;
      const FldObject* object = qz_guest_ptr<FldObject>(o);
      if (object->inUse) gather_model(&h, object->ring);
    }
    if (block->teleportPad) gather_model(&h, qz_guest_ptr<FldTeleportPad>(block->teleportPad)->ring);
  }

  // Resolution.
  bool allMarked = true;
  for (int i = 0; i < h.count; ++i)
    if (!h.marked[i]) allMarked = false;
  const float limit = cap();
  int32_t changed = 0;
  for (int i = 0; i < h.count; ++i) {
    if (!(h.dists[i] < limit)) continue;
    float dir[3];
    const float pen = away_from(h, i, c, radius, dir);
    const bool gate = allMarked ? dot(move, h.normals[i]) < 0.0f : true;
    if (gate && (dot(move, dir) < 0.0f || h.marked[i])) {
      for (int k = 0; k < 3; ++k) move[k] = qzpc_ee_add(move[k], dir[k] * pen);
      changed = 1;
    }
    if (is_zero(move)) {
      for (int k = 0; k < 3; ++k) move[k] = qzpc_ee_add(move[k], dir[k] * pen);
      changed = 1;
    }
  }
  const float len = length(move);
  if (len > kSpeedLimit)
    for (int k = 0; k < 3; ++k) move[k] = qzpc_ee_div(move[k], len) * kSpeedCapped;
  return changed;
}

int32_t Q_FldFrame_HandleCollis(const float* centre, float* move, float radius, uint16_t resId) {
  const GuestAddress geometry = fld_geometry_record();
  if (geometry && (*qz_guest_ptr<uint8_t>(geometry + kFldGeomFlags) & kFldGeomIsWorld))
    return FldFrame_SphereSweepWorld(qz_guest_read32(geometry + kFldGeomWorld), centre, move, radius);
  GuestAddress clump = 0;
  if (fld_is_dungeon_field()) {
    // The cell the mover's controller stands in (a cell beyond the grid has no geometry).
    if (SceneRes* r = MT_Scene_GetRes(resId)) {
      const uint32_t at = scene_res_type(resId) == kResModelChar ? scene_res::kCharCtlTask : scene_res::kNpcCtlTask;
      if (const FldCtl* ctl = fld_ctl(res_word(r, at) ? qz_guest_ptr<KwlnTask>(res_word(r, at)) : nullptr))
        clump = fld_cell_clump(ctl->gridX, ctl->gridZ);
    }
  } else if (geometry) {
    clump = qz_guest_read32(geometry + kFldGeomClump);
  }
  return FldFrame_ResolveSphereMove(clump, centre, move, radius, resId);
}
