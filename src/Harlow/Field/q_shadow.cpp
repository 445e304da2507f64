// Field shadows: the interrupt hook, and the projection of a unit's shadow texture onto the
// field's triangles found by collision queries.
#include "Harlow/Field/q_shadow.h"

#include "Harlow/Field/field.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "sg/collision/coll.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"

// ---- The interrupt hook ----

namespace {

FldShadowIntcCalls g_intc_calls = {func_00502e40, func_00503ca8, RemoveIntcHandler};
int32_t g_intc_id = 0;
int32_t g_intc_enabled = 0;

}  // namespace

FldShadowIntcCalls& fld_shadow_intc_calls() { return g_intc_calls; }
int32_t FldShadow_GetIntcHandlerId() { return g_intc_id; }
int32_t FldShadow_GetIntcEnableResult() { return g_intc_enabled; }

int32_t FldShadow_PollIntcBit13(int32_t) { return (qzpc_gs_csr_read() & kGsCsrField) ? 0 : -1; }

// The boot ignores the result, so it is kept beside the id rather than returned.
void FldShadow_InstallIntcHandler() {
  const int id = g_intc_calls.add(kFldShadowIntcCause, FldShadow_PollIntcBit13, 0);
  g_intc_id = id;
  if (id < 0) return;
  g_intc_enabled = g_intc_calls.enable(kFldShadowIntcCause);
  if (g_intc_enabled < 0) {
    g_intc_calls.remove(kFldShadowIntcCause, id);
    g_intc_id = -1;
  }
}

// ---- What the shadows read of the field ----

namespace {

int32_t major_minor(int32_t* minor) {
  const SceneInfo* scene = MT_Scene_GetScene();
  *minor = scene ? scene->minor : -1;
  return scene ? scene->major : -1;
}
bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

int32_t dungeon_or_boss_floor() {
  int32_t minor;
  const int32_t major = major_minor(&minor);
  const bool random = minor == 0 && (in(major, 21, 28) || in(major, 41, 48));
  return random || in(major, 51, 58) || in(major, 71, 78);
}
int32_t tower_field() {
  int32_t minor;
  const int32_t major = major_minor(&minor);
  return dungeon_or_boss_floor() || in(major, 30, 38);
}
void hero_cell(SceneRes* hero, int32_t* x, int32_t* z) {
  void* controller = res_object(hero, scene_res::kCharCtlTask);
  *x = Q_FldFrame_CtlGetXGrid(controller);
  *z = Q_FldFrame_CtlGetZGrid(controller);
}

FldShadowFieldCalls g_field_calls = {FldShadow_GetFieldFogOn, dungeon_or_boss_floor, tower_field, hero_cell};

}  // namespace

FldShadowFieldCalls& fld_shadow_field_calls() { return g_field_calls; }

// ---- Projection onto the world ----

namespace {

constexpr uint32_t kStateTextureRaster = 1, kStateAddressing = 2, kStateDepthTest = 6, kStateDepthWrite = 8,
                   kStateFilter = 9, kStateSrcBlend = 10, kStateDestBlend = 11, kStateVertexAlpha = 12,
                   kStateFog = 14;
constexpr uint32_t kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
constexpr uint32_t kIm3DFlags = 0x19;
constexpr int32_t kTriList = 3;

inline float add(float a, float b) { return qzpc_ee_add(a, b); }
inline float sub(float a, float b) { return qzpc_ee_sub(a, b); }
inline float dot(const SgV3d& a, const SgV3d& b) { return add(add(a.x * b.x, a.y * b.y), a.z * b.z); }

void state(uint32_t s, uint32_t v) { kwln::set_render_state(s, v); }
uint32_t raster_word(void* raster) { return raster ? qz_h2g(raster) : 0; }

void fog_back() {
  if (fld_shadow_field_calls().fog_on() == 1) state(kStateFog, 1);
}

// One accepted or refused triangle with its vertices in world space.
void project(const SgV3d* p, const SgV3d& n, ShadowProjContext* c) {
  if (dot(n, c->light) > 0.0f) return;  // faces away from the light
  SgV3d t[3];
  SgV3d lifted[3];
  for (int i = 0; i < 3; ++i) {
    qzsg_SgV3dTransformPoint(&t[i], &p[i], &c->texMatrix);
    lifted[i] = SgV3d{add(p[i].x, kShadowProjLift * n.x), add(p[i].y, kShadowProjLift * n.y),
                      add(p[i].z, kShadowProjLift * n.z)};
  }
  const auto all = [&](auto pred) { return pred(t[0]) && pred(t[1]) && pred(t[2]); };
  if (all([](const SgV3d& v) { return v.z < 0.0f; })) return;
  if (all([](const SgV3d& v) { return v.x < 0.0f; }) || all([](const SgV3d& v) { return v.x > 1.0f; })) return;
  if (all([](const SgV3d& v) { return v.y < 0.0f; }) || all([](const SgV3d& v) { return v.y > 1.0f; })) return;
  if (c->vertexCount >= kShadowProjVertexMax - 2) {
    FldShadow_DrawProjBuffer(c);
    ++c->flushCount;
    c->vertexCount = 0;
  }
  for (int i = 0; i < 3; ++i) {
    ShadowProjVertex& v = c->vertices[c->vertexCount + i];
    v.pos[0] = lifted[i].x, v.pos[1] = lifted[i].y, v.pos[2] = lifted[i].z;
    v.u = t[i].x, v.v = t[i].y;
    uint8_t value = c->intensity;
    if (c->fade) {
      const float f = sub(1.0f, t[i].z * t[i].z);
      value = f < 0.0f ? 0 : static_cast<uint8_t>(qzpc_ee_ftoi(f * static_cast<float>(c->intensity)));
    }
    v.rgba[0] = v.rgba[1] = v.rgba[2] = v.rgba[3] = value;
  }
  c->vertexCount += 3;
}

SgV3d vertex(GuestAddress a) { return *qz_guest_ptr<SgV3d>(a); }

uint32_t& rc_word(void* record, uint32_t offset) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(record) + offset);
}

SgpAtomic* project_atomic_cb(SgpAtomic* atomic, void* record) {
  return FldShadow_ProjectAtomic(atomic, static_cast<ShadowAtomicQuery*>(record));
}

// Every atomic of a receiver resource's field record: its shadow-collision clump, else its
// extra clumps.
void project_record_atomics(void* record, ShadowAtomicQuery* query) {
  if (const GuestAddress collis = rc_word(record, kFldRcShadowCollis)) {
    qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(collis), project_atomic_cb, query);
    return;
  }
  const int32_t count = static_cast<int32_t>(rc_word(record, kFldRcClumpCount));
  for (int32_t i = 0; i < count && i < kFldRcMaxClumps; ++i)
    if (const GuestAddress clump = rc_word(record, kFldRcClumps + 4 * static_cast<uint32_t>(i)))
      qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), project_atomic_cb, query);
}

void* field_record_of(SceneRes* r) { return r ? res_object(r, scene_res::kFldResource) : nullptr; }

// The receiver resources of an atomic projection, in order, each once.
int choose_receivers(SceneRes** out) {
  const FldShadowFieldCalls& f = fld_shadow_field_calls();
  if (!f.is_dungeon_or_boss_floor()) {
    SceneRes* field = MT_Scene_GetResListHead(kResFld);
    if (!field) return 0;
    out[0] = field;
    return 1;
  }
  SceneRes* hero = MT_Scene_GetRes(kFldHeroResId);
  if (!hero) return 0;
  int32_t x = 0, z = 0;
  f.hero_cell(hero, &x, &z);
  const int32_t cells[5][2] = {{x, z}, {x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}};
  uint8_t* state = static_cast<uint8_t*>(Q_Field_Get());
  int n = 0;
  for (const auto& cell : cells) {
    // Neighbours beyond the grid's edge are skipped rather than read outside it.
    if (cell[0] < 0 || cell[0] >= kFldCellGridSide || cell[1] < 0 || cell[1] >= kFldCellGridSide) continue;
    int16_t id;
    __builtin_memcpy(&id, state + kFldStateCellGrid + 256 * cell[1] + 16 * cell[0] + kFldCellRoomResId, 2);
    SceneRes* r = MT_Scene_GetRes(static_cast<uint16_t>(id));
    if (!r) continue;
    bool seen = false;
    for (int i = 0; i < n; ++i) seen |= out[i] == r;
    if (!seen) out[n++] = r;
  }
  return n;
}

}  // namespace

void FldShadow_DrawProjBuffer(ShadowProjContext* c) {
  if (qzsg_SgIm3DTransform(c->vertices, static_cast<int32_t>(c->vertexCount), nullptr, kIm3DFlags)) {
    qzsg_SgIm3DRenderPrimitive(kTriList);
    qzsg_SgIm3DEnd();
  }
}

void* FldShadow_ProjectTriangle(void*, void*, CollTriangleHit* triangle, float, ShadowProjContext* context) {
  const SgV3d p[3] = {vertex(triangle->vertices[0]), vertex(triangle->vertices[1]), vertex(triangle->vertices[2])};
  project(p, triangle->normal, context);
  return triangle;
}

void* FldShadow_ProjectSkinnedTriangle(void*, CollTriangleHit* triangle, ShadowAtomicQuery* record, float) {
  const SgpAtomic* atomic = qz_guest_ptr<SgpAtomic>(record->atomic);
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(atomic->frame));
  SgV3d p[3];
  for (int i = 0; i < 3; ++i) {
    const SgV3d local = vertex(triangle->vertices[i]);
    qzsg_SgV3dTransformPoint(&p[i], &local, ltm);
  }
  project(p, triangle->normal, qz_guest_ptr<ShadowProjContext>(record->context));
  return triangle;
}

SgpAtomic* FldShadow_ProjectAtomic(SgpAtomic* atomic, ShadowAtomicQuery* record) {
  record->atomic = qz_h2g(atomic);
  static const GuestAddress callback = qz_fn_h2g_sig(reinterpret_cast<const void*>(FldShadow_ProjectSkinnedTriangle),
                                                     "ppppx");
  func_00464120(atomic, qz_guest_ptr<CollQuery>(record->shape), callback, static_cast<int32_t>(qz_h2g(record)));
  return atomic;
}

int32_t FldShadow_ProjectOntoWorld(SgCamera* camera, void* raster, int32_t mode, CollQuery* shape, float intensity,
                                   float depth, int32_t fade, ShadowProjContext* c) {
  state(kStateTextureRaster, raster_word(raster));
  state(kStateAddressing, 3);
  state(kStateVertexAlpha, 1);
  state(kStateFilter, 2);
  state(kStateSrcBlend, kBlendSrcAlpha);
  state(kStateDestBlend, intensity < 0.0f ? kBlendSrcAlpha : kBlendInvSrcAlpha);

  const SgFrame* frame = qz_guest_ptr<SgFrame>(camera->frame);
  c->light = frame->modelling.at;
  const float w = camera->viewWindow.x;
  const float s = qzpc_ee_div(-0.5f, w);
  const SgV3d scale{s, s, qzpc_ee_div(1.0f, add(depth, w))};
  const SgV3d centre{0.5f, 0.5f, 0.0f};
  qzsg_SgMatrixInvert(&c->texMatrix, &frame->modelling);
  qzsg_SgMatrixScale(&c->texMatrix, &scale, CombinePostConcat);
  qzsg_SgMatrixTranslate(&c->texMatrix, &centre, CombinePostConcat);

  c->fade = static_cast<uint32_t>(fade);
  c->intensity = static_cast<uint8_t>(qzpc_ee_ftoi(coll_magnitude(intensity) * 255.0f));
  c->flushCount = 0;
  c->vertexCount = 0;

  bool drew = true;
  if (mode == kShadowProjWorld) {
    if (void* record = field_record_of(MT_Scene_GetResListHead(kResFld))) {
      GuestAddress world = rc_word(record, kFldRcShadowCollis);
      if (!world) world = rc_word(record, kFldRcPrimary);
      static const GuestAddress callback =
          qz_fn_h2g_sig(reinterpret_cast<const void*>(FldShadow_ProjectTriangle), "ppppxp");
      if (world) func_00464020(world, shape, callback, static_cast<int32_t>(qz_h2g(c)));
    }
  } else if (mode == kShadowProjAtomics) {
    SceneRes* receivers[5];
    const int n = choose_receivers(receivers);
    ShadowAtomicQuery* query = static_cast<ShadowAtomicQuery*>(sg_malloc(sizeof(ShadowAtomicQuery), 0));
    if (query) {
      *query = ShadowAtomicQuery{qz_h2g(shape), qz_h2g(c), 0};
      for (int i = 0; i < n; ++i)
        if (void* record = field_record_of(receivers[i])) project_record_atomics(record, query);
      sg_free(query);
    }
  } else {
    c->triangleCount = 0;
    drew = false;
  }
  if (drew) {
    c->triangleCount = (c->vertexCount + c->flushCount * kShadowProjVertexMax) / 3;
    if (c->vertexCount) {
      state(kStateTextureRaster, raster_word(raster));
      state(kStateFog, 0);
      state(kStateDepthTest, 1);
      state(kStateDepthWrite, 0);
      FldShadow_DrawProjBuffer(c);
      fog_back();
      c->vertexCount = 0;
    }
  }
  state(kStateDestBlend, kBlendInvSrcAlpha);
  state(kStateSrcBlend, kBlendSrcAlpha);
  return 1;
}
