// Field shadows: the interrupt hook, and the projection of a unit's shadow texture onto the
// field's triangles found by collision queries.
#include "Harlow/Field/q_shadow.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_fan.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/kernel.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/registry.h"
#include "sg/collision/coll.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_engine.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"

// ---- The interrupt hook ----

namespace {

// Gives units their shadows as a ring, a projected silhouette or a mirrored copy of the model. A
// task per unit waits until the model is loaded and then draws. For a projected shadow the shadow
// map task renders the silhouette into the unit's raster through the unit's own camera and sets
// textureDrawn; the unit's task then uses that camera's matrix to lay the raster over collision
// triangles, which project() collects in a buffer. Several calls out of this code go through
// tables of function pointers returned by reference, so their entries can be replaced.
FldShadowIntcCalls g_intc_calls = {func_00502e40, func_00503ca8, RemoveIntcHandler};
int32_t g_intc_id = 0;
int32_t g_intc_enabled = 0;

}  // namespace

FldShadowIntcCalls& fld_shadow_intc_calls() { return g_intc_calls; }
int32_t FldShadow_GetIntcHandlerId() { return g_intc_id; }
int32_t FldShadow_GetIntcEnableResult() { return g_intc_enabled; }

// Gives 0 while the field bit of the register is set and -1 otherwise; the cause it is passed
// plays no part.
int32_t FldShadow_PollIntcBit13(int32_t) { return (qzpc_gs_csr_read() & kGsCsrField) ? 0 : -1; }

int32_t FldShadow_InstallIntcHandler() {
  const int id = g_intc_calls.add(kFldShadowIntcCause, FldShadow_PollIntcBit13, 0);
  g_intc_id = id;
  if (id < 0) return 0;
  // A handler that cannot be enabled is removed again and the id becomes -1, while the negative
  // enable result stays readable. When adding fails, the negative id itself is kept and the enable
  // result is left as it was.
  g_intc_enabled = g_intc_calls.enable(kFldShadowIntcCause);
  if (g_intc_enabled < 0) {
    g_intc_calls.remove(kFldShadowIntcCause, id);
    g_intc_id = -1;
    return 0;
  }
  return 1;
}

// ---- What the shadows read of the field ----

namespace {

int32_t dungeon_or_boss_floor() { return Q_Scene_IsRandomDungeonFloor() || Q_Scene_IsBossFloor() ? 1 : 0; }
void hero_cell(SceneRes* hero, int32_t* x, int32_t* z) {
  auto* controller = static_cast<KwlnTask*>(res_object(hero, scene_res::kCharCtlTask));
  *x = Q_FldFrame_CtlGetXGrid(controller);
  *z = Q_FldFrame_CtlGetZGrid(controller);
}

FldShadowFieldCalls g_field_calls = {FldShadow_GetFieldFogOn, dungeon_or_boss_floor, func_001a01c0, hero_cell, Q_Field_Get};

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
  // Undoes the fog-off that precedes shadow drawing, and only where the field has fog; otherwise
  // fog stays off.
  if (fld_shadow_field_calls().fog_on() == 1) state(kStateFog, 1);
}

// One accepted or refused triangle with its vertices in world space.
void project(const SgV3d* p, const SgV3d& n, ShadowProjContext* c) {
  // With light (0, -1, 0) a floor of normal (0, 1, 0) gives -1 and is kept, while a ceiling's
  // underside gives 1 and is dropped. An edge-on triangle gives 0 and is kept.
  if (dot(n, c->light) > 0.0f) return;  // faces away from the light
  SgV3d t[3];
  SgV3d lifted[3];
  for (int i = 0; i < 3; ++i) {
    qzsg_SgV3dTransformPoint(&t[i], &p[i], &c->texMatrix);
    // The drawn vertices are moved along the normal by a small lift, as a shadow in the very plane
    // of the ground would fight with it in the depth test. Texture coordinates come from the
    // unmoved points.
    lifted[i] = SgV3d{add(p[i].x, kShadowProjLift * n.x), add(p[i].y, kShadowProjLift * n.y),
                      add(p[i].z, kShadowProjLift * n.z)};
  }
  const auto all = [&](auto pred) { return pred(t[0]) && pred(t[1]) && pred(t[2]); };
  // A triangle is dropped only when all its corners lie beyond the same edge. One with x at -0.2,
  // 0.5 and 1.3 passes the x test, and a large one that surrounds the whole texture is kept too.
  if (all([](const SgV3d& v) { return v.z < 0.0f; })) return;
  if (all([](const SgV3d& v) { return v.x < 0.0f; }) || all([](const SgV3d& v) { return v.x > 1.0f; })) return;
  if (all([](const SgV3d& v) { return v.y < 0.0f; }) || all([](const SgV3d& v) { return v.y > 1.0f; })) return;
  // Makes sure three more vertices fit: a count of the maximum less 3 still takes a triangle, one
  // of the maximum less 2 does not. The count is reset here because the draw function leaves it
  // alone.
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
      // The fade falls with the square of the depth: at z = 0.5 three quarters of the intensity
      // are left, from z = 1 on nothing. Without the test a negative f would not fit the byte.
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
  // The count comes from the record, so the loop is also held to the table's size; empty slots are
  // passed over.
  const int32_t count = static_cast<int32_t>(rc_word(record, kFldRcClumpCount));
  for (int32_t i = 0; i < count && i < kFldRcMaxClumps; ++i)
    if (const GuestAddress clump = rc_word(record, kFldRcClumps + 4 * static_cast<uint32_t>(i)))
      qzsg_SgpClumpForAllAtomics(qz_guest_ptr<SgpClump>(clump), project_atomic_cb, query);
}

void* field_record_of(SceneRes* r) { return r ? res_object(r, scene_res::kFldResource) : nullptr; }

// The receiver resources of an atomic projection, in order, each once.
int choose_receivers(SceneRes** out) {
  // Gives at most five entries, which is the room the caller must provide. Outside dungeon and
  // boss floors it is the first field resource alone; on them it is the hero's cell and its four
  // side neighbours, without the diagonals.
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
  uint8_t* state = static_cast<uint8_t*>(f.field_state());
  if (!state) return 0;
  int n = 0;
  for (const auto& cell : cells) {
    // Neighbours beyond the grid's edge are skipped rather than read outside it.
    if (cell[0] < 0 || cell[0] >= kFldCellGridSide || cell[1] < 0 || cell[1] >= kFldCellGridSide) continue;
    // A row of the grid takes 256 bytes and a cell 16: x = 3, z = 2 lies 2 x 256 + 3 x 16 = 560
    // bytes into it.
    int16_t id;
    __builtin_memcpy(&id, state + kFldStateCellGrid + 256 * cell[1] + 16 * cell[0] + kFldCellRoomResId, 2);
    // The cast keeps a negative id from being sign-extended: -1 is looked up as 65535.
    SceneRes* r = MT_Scene_GetRes(static_cast<uint16_t>(id));
    if (!r) continue;
    bool seen = false;
    // Two cells may name the same resource; taking it twice would blend the shadow over itself and
    // darken it.
    for (int i = 0; i < n; ++i) seen |= out[i] == r;
    if (!seen) out[n++] = r;
  }
  return n;
}

}  // namespace

void FldShadow_DrawProjBuffer(ShadowProjContext* c) {
  // Without a matrix the vertices count as world space, where project() has already put them. The
  // vertex count is not reset here; whoever calls must do it. The end call belongs to a successful
  // transform only.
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
  // The corners are in the atomic's own space and are taken to world space by its frame; the
  // atomic is the one FldShadow_ProjectAtomic noted in the record just before the query.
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
  // One record serves all atomics in turn, so the current one must be noted before the query
  // starts its callbacks.
  record->atomic = qz_h2g(atomic);
  static const GuestAddress callback = qz_fn_h2g_sig(reinterpret_cast<const void*>(FldShadow_ProjectSkinnedTriangle),
                                                     "ppppx");
  func_00464120(atomic, qz_guest_ptr<CollQuery>(record->shape), callback, static_cast<int32_t>(qz_h2g(record)));
  return atomic;
}

// Draws, so it needs an open camera update around it, as draw_projected provides. The camera given
// here supplies just the direction, window and matrix of the shadow. The context is reset at each
// call and needs no preparation; an unknown mode draws nothing, and the result is 1 in every case.
int32_t FldShadow_ProjectOntoWorld(SgCamera* camera, void* raster, int32_t mode, CollQuery* shape, float intensity,
                                   float depth, int32_t fade, ShadowProjContext* c) {
  state(kStateTextureRaster, raster_word(raster));
  state(kStateAddressing, 3);
  state(kStateVertexAlpha, 1);
  state(kStateFilter, 2);
  state(kStateSrcBlend, kBlendSrcAlpha);
  // A negative intensity adds to the ground instead of covering it; its magnitude then sets the
  // strength.
  state(kStateDestBlend, intensity < 0.0f ? kBlendSrcAlpha : kBlendInvSrcAlpha);

  const SgFrame* frame = qz_guest_ptr<SgFrame>(camera->frame);
  c->light = frame->modelling.at;
  const float w = camera->viewWindow.x;
  // Maps the window onto the texture: with w = 50 a camera-space x of 50 gives 0, 0 gives 0.5 and
  // -50 gives 1. The third coordinate reaches 1 at a distance of depth + w. The width serves for
  // both axes, so the window must be square.
  const float s = qzpc_ee_div(-0.5f, w);
  const SgV3d scale{s, s, qzpc_ee_div(1.0f, add(depth, w))};
  const SgV3d centre{0.5f, 0.5f, 0.0f};
  // The order matters: into camera space first, then the scale, then the shift by a half. Shifting
  // before the scale would shrink the shift as well.
  qzsg_SgMatrixInvert(&c->texMatrix, &frame->modelling);
  qzsg_SgMatrixScale(&c->texMatrix, &scale, CombinePostConcat);
  qzsg_SgMatrixTranslate(&c->texMatrix, &centre, CombinePostConcat);

  c->fade = static_cast<uint32_t>(fade);
  // The magnitude must not exceed 1, as 255 is the most the byte holds.
  c->intensity = static_cast<uint8_t>(qzpc_ee_ftoi(coll_magnitude(intensity) * 255.0f));
  c->flushCount = 0;
  c->vertexCount = 0;

  bool drew = true;
  if (mode == kShadowProjWorld) {
    if (void* record = field_record_of(MT_Scene_GetResListHead(kResFld))) {
      // The shadow-collision world is preferred, with the primary one as the fallback; with
      // neither, no triangles are found.
      GuestAddress world = rc_word(record, kFldRcShadowCollis);
      if (!world) world = rc_word(record, kFldRcPrimary);
      static const GuestAddress callback =
          qz_fn_h2g_sig(reinterpret_cast<const void*>(FldShadow_ProjectTriangle), "ppppxp");
      if (world) func_00464020(world, shape, callback, static_cast<int32_t>(qz_h2g(c)));
    }
  } else if (mode == kShadowProjAtomics) {
    SceneRes* receivers[5];
    const int n = choose_receivers(receivers);
    // Comes from the engine's heap rather than the stack, since it is passed to the callbacks as a
    // guest address.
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
    // Each flush counts as a full buffer, which fits a maximum that is a multiple of three: a
    // flush happens only when no further triangle has room.
    c->triangleCount = (c->vertexCount + c->flushCount * kShadowProjVertexMax) / 3;
    // project() adds its triangle after any flush, so a count of 0 here means that no triangle was
    // accepted at all.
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

// ---- The per-unit shadow task ----

// Departure (both): the colour words' place in the executable's data is not known; defaults.
uint32_t FldShadow_GetRingColour() {
  qzpc_unknown_place("the field shadows' ring colour (FldShadow_GetRingColour)", "opaque black (0, 0, 0, 255)");
  return kFldShadowRingColourDefault;
}
uint32_t FldShadow_GetClearColour() {
  qzpc_unknown_place("the field shadows' clear colour (FldShadow_GetClearColour)", "zero (0, 0, 0, 0)");
  return kFldShadowClearColourDefault;
}

namespace {

uint32_t ring_colour() { return FldShadow_GetRingColour(); }
uint32_t clear_colour() { return FldShadow_GetClearColour(); }
int32_t model_stream_read(void* model) { return mdlStreamRead(qz_h2g(model)); }
void model_update_matrix(void* model) { mdlUpdateModelMatrix(static_cast<MdlModel*>(model)); }
FldShadowModelCalls g_model_calls = {model_stream_read, mdlDraw, model_update_matrix, ring_colour, clear_colour};

constexpr uint32_t kStateShadeMode = 7, kStateCullMode = 20;
constexpr int32_t kGsAlpha = 2, kGsTest = 3;
constexpr uint32_t kGsAlphaBlend = 0x44, kGsTestDefault = 0x717FB;
constexpr uint8_t kDrawOwnMatrix = 0x04, kDrawCullFront = 0x40;

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
ShadowTexWork* work_of(KwlnTask* task) { return task ? static_cast<ShadowTexWork*>(kwlnTaskGetWorkData(task)) : nullptr; }
MdlModel* model_of(ShadowTexWork* w) { return at<MdlModel>(w->model); }
SgV3d model_position(ShadowTexWork* w) { return model_of(w)->matrix.pos; }

// The zeroing matters: guest addresses of 0 mean none, and state 0 is where the tasks begin.
void* engine_alloc(uint32_t size) {
  void* p = sg_malloc(size, 0);
  if (p) std::memset(p, 0, size);
  return p;
}

// The mirror markers: the first one's position, and with a second the axis and type 4.
void find_mirror_markers(ShadowTexWork* w) {
  // One marker sets just the point; a second one also turns the unit into the mirror type,
  // whatever type was asked for.
  SceneRes* first = MT_Scene_GetResListHead(kResMirrorMarker);
  if (!first) return;
  const float* p0 = &res_float(first, scene_res::kPosPosition);
  std::memcpy(w->mirrorPoint, p0, 12);
  SceneRes* second = scene_res_at(first->next);
  if (!second) return;
  const float* p1 = &res_float(second, scene_res::kPosPosition);
  const float dx = coll_magnitude(sub(p1[0], p0[0]));
  const float dz = coll_magnitude(sub(p1[2], p0[2]));
  const float x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
  // The axis is the direction in which the markers lie further apart: (0, 0, 0) and (10, 0, 2)
  // give dx = 10, dz = 2 and so the x axis. Equal distances give z.
  std::memcpy(w->mirrorAxis, dz < dx ? x : z, 12);
  w->shadowType = kShadowMirror;
}

// The projected shadow's texture, raster, camera and projection context.
void make_projection_objects(ShadowTexWork* w) {
  SgTexture* texture = qzsg_SgTextureCreate(nullptr);
  // Mended: without a texture nothing else is made (it would be written through null); no shadow.
  if (!texture) return;
  texture->filterAddressing = (texture->filterAddressing & ~0xFFFFu) | 0x3302u;  // linear, clamp u and v
  SgRaster* raster = static_cast<SgRaster*>(qzsg_SgRasterCreate(kShadowTexSize, kShadowTexSize, 32, kShadowRasterType));
  qzsg_SgTextureSetRaster(texture, raster);
  w->texture = qz_h2g(texture);
  w->raster = raster ? qz_h2g(raster) : 0;

  SgCamera* camera = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  if (camera) {
    void* frame = qzsg_SgFrameCreate();
    void* depth = frame ? qzsg_SgRasterCreate(kShadowTexSize, kShadowTexSize, 0, kSgRasterZBuffer) : nullptr;
    if (frame) {
      qzsg_SgFrameSetIdentity(frame);
      const SgV3d at{0.0f, 150.0f, -150.0f};
      qzsg_SgFrameTranslate(static_cast<SgFrame*>(frame), &at, CombinePostConcat);
      qzsg__sgObjectHasFrameSetFrame(camera, frame);
    }
    // Given to the camera before the check below, so that FldShadow_DestroyCamera frees it when
    // another step has failed.
    if (depth) camera->zBuffer = qz_h2g(depth);
    if (!frame || !depth || !qzsg_SgCameraSetProjection(camera, 2)) {
      FldShadow_DestroyCamera(camera);
      camera = nullptr;
    }
  }
  if (camera) {
    if (void* world = kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex))))
      qzsg_SgpWorldAddCamera(world, camera);
    // The raster stays the property of the work; the camera only draws into it.
    camera->frameBuffer = w->raster;
    w->camera = qz_h2g(camera);
  }
  if (void* context = sg_malloc(sizeof(ShadowProjContext), 0)) w->context = qz_h2g(context);
}

// Vertices 0 to 33 of the ring: the centre, 32 rim points and the rim point at angle 0 again.
void build_ring(ShadowRing* ring) {
  const uint32_t colour = g_model_calls.ring_colour();
  uint8_t rgba[4];
  std::memcpy(rgba, &colour, 4);
  uint8_t colours[4 * kQFanVertices] = {};
  colours[3] = 128;  // the centre: black at half alpha; the rim transparent
  const QFan fan = QFan_Build(rgba, ring->radius, colours);
  ring->material = fan.material;
  ring->atomic = fan.atomic;
}

// A model address of 0 never counts as loaded, so such a unit stays in state 0 and draws nothing.
bool loaded(ShadowTexWork* w) { return w->model && g_model_calls.stream_read(model_of(w)) != 0; }

void draw_ring(ShadowTexWork* w) {
  ShadowRing* ring = at<ShadowRing>(w->ring);
  SgpAtomic* atomic = ring ? at<SgpAtomic>(ring->atomic) : nullptr;
  if (!atomic || !w->model) return;  // a type set later whose ring was never made
  const SgV3d p = model_position(w);
  // Only the position is taken over, so the ring stays flat and unturned however the model leans.
  qzsg_SgFrameTranslate(at<SgFrame>(atomic->frame), &p, CombineReplace);
  SgCamera* main = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (!main || !qzsg_SgCameraBeginUpdate(main)) return;
  state(kStateShadeMode, 2);
  state(kStateDepthTest, 1);
  state(kStateDepthWrite, 0);
  state(kStateFog, 0);
  SgpGsRenderStateSet(kGsAlpha, kGsAlphaBlend);
  SgpGsRenderStateSet(kGsTest, kGsTestDefault);
  if (atomic->renderCallBack)
    qz_fn_call_target<SgpAtomic*(SgpAtomic*)>(atomic->renderCallBack, qz_fn_sig_parse("pp"))(atomic);
  fog_back();
  qzsg_SgCameraEndUpdate(main);
}

void draw_projected(ShadowTexWork* w) {
  SgCamera* camera = at<SgCamera>(w->camera);
  ShadowProjContext* context = at<ShadowProjContext>(w->context);
  if (!camera || !context || !w->raster || !w->model) return;  // no camera: nothing to project
  // Mended: a texture the shadow map could not draw (its camera found none of the renderer's eight
  // render targets free) would be projected as a slab of the vertex colour; the unit loses its shadow.
  if (!w->textureDrawn) return;
  const SgV3d p = model_position(w);
  const float r = w->radius;
  CollQuery* shape = static_cast<CollQuery*>(engine_alloc(sizeof(CollQuery)));
  if (!shape) return;
  SgCamera* main = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (main && qzsg_SgCameraBeginUpdate(main)) {
    state(kStateFog, 0);
    void* record = field_record_of(MT_Scene_GetResListHead(kResFld));
    if (record) {
      float* f = reinterpret_cast<float*>(shape->words);
      int32_t mode;
      // The flag decides both the shape and the mode, which belong together: a box from p + r to p
      // - r for a world, a sphere of centre and radius for atomics. With p = (10, 0, 0) and r = 5
      // the corners are (15, 5, 5) and (5, -5, -5).
      if (rc_word(record, kFldRcFlags) & kFldRcFlagWorld) {
        f[0] = add(p.x, r), f[1] = add(p.y, r), f[2] = add(p.z, r);
        f[3] = sub(p.x, r), f[4] = sub(p.y, r), f[5] = sub(p.z, r);
        shape->type = kCollBox;
        mode = kShadowProjWorld;
      } else {
        f[0] = p.x, f[1] = p.y, f[2] = p.z, f[3] = r;
        shape->type = kCollSphere;
        mode = kShadowProjAtomics;
      }
      FldShadow_ProjectOntoWorld(camera, qz_g2h(w->raster), mode, shape, 1.0f, qzpc_ee_div(r, 2.0f), 0, context);
    }
    fog_back();
    qzsg_SgCameraEndUpdate(main);
  }
  sg_free(shape);
}

void draw_mirror(ShadowTexWork* w) {
  if (!w->model || !w->ring) return;  // a type set later: no ring and no mirror plane were made
  MdlModel* model = model_of(w);
  SgCamera* main = static_cast<SgCamera*>(kwlnGetMainCamera());
  // Without a second marker there is no mirror plane: only the ring is drawn.
  const bool plane = w->mirrorAxis[0] != 0.0f || w->mirrorAxis[2] != 0.0f;
  if (plane && main && qzsg_SgCameraBeginUpdate(main)) {
    // The model itself is moved to its image, drawn and put back, so the whole matrix is saved
    // first.
    const SgMatrix saved = model->matrix;
    // Taken before the scale, which would also act on the position; the mirrored point is written
    // over it afterwards.
    SgV3d p = model->matrix.pos;
    SgV3d scale{1.0f, 1.0f, 1.0f};
    if (w->mirrorAxis[0] == 0.0f) {  // axis (0, 0, 1): mirrored in x
      scale.x = -1.0f;
      // Reflection in the plane: with the marker at x = 100 a model at 130 is drawn at 70.
      p.x = sub(2.0f * w->mirrorPoint[0], p.x);
    } else {
      scale.z = -1.0f;
      p.z = sub(2.0f * w->mirrorPoint[2], p.z);
    }
    model->flags |= kDrawOwnMatrix;
    qzsg_SgMatrixScale(&model->matrix, &scale, CombinePostConcat);
    model->matrix.pos = p;
    qzsg_SgMatrixOptimize(&model->matrix, nullptr);
    qzsg_SgMatrixUpdate(&model->matrix);
    // A scale of -1 in one axis turns the winding round, so front faces are culled for this one
    // draw.
    model->flags |= kDrawCullFront;
    g_model_calls.update_matrix(model);
    g_model_calls.draw(model);
    model->flags &= ~kDrawCullFront;
    state(kStateCullMode, 2);
    // The matrix must be back before draw_ring, which reads the model's position; otherwise the
    // ring would lie under the image.
    model->matrix = saved;
    model->flags &= ~kDrawOwnMatrix;
    g_model_calls.update_matrix(model);
    qzsg_SgCameraEndUpdate(main);
  }
  draw_ring(w);
}

}  // namespace

FldShadowModelCalls& fld_shadow_model_calls() { return g_model_calls; }

// Also takes down a half-built camera, as each part is tested. The frame is released from the
// camera before it is destroyed. The frame buffer is merely unhooked, because it is the work's
// raster, which the task's destroy function frees.
void FldShadow_DestroyCamera(SgCamera* camera) {
  if (!camera) return;
  if (void* frame = at<void>(camera->frame)) {
    qzsg__sgObjectHasFrameReleaseFrame(camera);
    qzsg_SgFrameDestroy(frame);
  }
  if (void* depth = at<void>(camera->zBuffer)) qzsg_SgRasterDestroy(depth);
  camera->zBuffer = 0;
  camera->frameBuffer = 0;
  qzsg_SgCameraDestroy(camera);
}

KwlnTask* Q_FldShadow_CreateRenderTexTask(KwlnTask* parent, int32_t resId, int32_t shadow) {
  auto* w = static_cast<ShadowTexWork*>(engine_alloc(sizeof(ShadowTexWork)));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "renderTex for shadow", kShadowTaskPriority, Q_SPipe_UpdateRenderTexForShadowTask,
                                  Q_SPipe_DestroyRenderTexForShadowTask, w);
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  w->resId = static_cast<uint16_t>(resId);
  w->shadowType = static_cast<uint16_t>(shadow);
  // Comes before the objects are made, since it can change the type and with it which of them are
  // needed.
  find_mirror_markers(w);
  if (w->shadowType == kShadowRing || w->shadowType == kShadowMirror) {
    if (auto* ring = static_cast<ShadowRing*>(engine_alloc(sizeof(ShadowRing)))) {
      ring->radius = kShadowRingRadius;
      w->ring = qz_h2g(ring);
    }
  }
  if (w->shadowType == kShadowProjected) make_projection_objects(w);
  // A unit of another type gets no resource, and the update then returns early every time.
  const int type = scene_res_type(static_cast<uint32_t>(resId));
  if (type == kResModelNpc || type == kResModelChar) {
    SceneRes* r = MT_Scene_GetRes(static_cast<uint32_t>(resId));
    if (r) {  // the assertion hook is empty
      w->resource = qz_h2g(r);
      w->model = res_word(r, scene_res::kModelCharNpc);
    }
  }
  return task;
}

GuestAddress Q_SPipe_UpdateRenderTexForShadowTask(KwlnTask* task) {
  ShadowTexWork* w = work_of(task);
  SceneRes* r = at<SceneRes>(w->resource);
  // A unit without a resource counts as not visible rather than being read through null.
  if (!r || !(r->flags & kResFlagActive) || w->paused == 1) return 0;
  if (w->state == 2) return kKwlnTaskEnd;
  // State 0 lasts until the model is loaded; drawing starts with the next update after that.
  if (w->state == 0) {
    switch (w->shadowType) {
      case kShadowNone: w->state = 1; break;
      case kShadowProjected:
        if (loaded(w)) w->radius = kShadowProjRadius, w->state = 1;
        break;
      case kShadowModel:
        if (loaded(w)) mdlEnableFullShadow(w->model), w->state = 1;
        break;
      case kShadowRing:
      case kShadowMirror:
        if (loaded(w)) {
          if (ShadowRing* ring = at<ShadowRing>(w->ring)) build_ring(ring);
          w->state = 1;
        }
        break;
      default: break;
    }
    return 0;
  }
  switch (w->shadowType) {
    case kShadowProjected: draw_projected(w); break;
    case kShadowRing: draw_ring(w); break;
    case kShadowMirror: draw_mirror(w); break;
    default: break;
  }
  return 0;
}
QZ_HOSTFN(Q_SPipe_UpdateRenderTexForShadowTask, "ip");

void Q_SPipe_DestroyRenderTexForShadowTask(KwlnTask* task) {
  ShadowTexWork* w = work_of(task);
  if (!w) return;
  if (w->shadowType == kShadowProjected) {
    if (SgCamera* camera = at<SgCamera>(w->camera)) {
      // The camera leaves the world before it is destroyed, or the world would keep a dangling
      // entry.
      if (void* world = kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex))))
        qzsg_SgpWorldRemoveCamera(static_cast<SgpWorld*>(world), camera);
      FldShadow_DestroyCamera(camera);
    }
    SgTexture* texture = at<SgTexture>(w->texture);
    if (void* raster = at<void>(w->raster)) qzsg_SgRasterDestroy(raster);
    if (texture) {
      // The raster is already gone; clearing the field keeps the texture's own destruction from
      // reaching it again.
      texture->raster = 0;
      qzsg_SgTextureDestroy(texture);
    }
    if (void* context = at<void>(w->context)) sg_free(context);
  }
  if (ShadowRing* ring = at<ShadowRing>(w->ring)) {
    if (void* material = at<void>(ring->material)) qzsg_SgpMaterialDestroy(static_cast<SgpMaterial*>(material));
    if (SgpAtomic* atomic = at<SgpAtomic>(ring->atomic)) {
      void* frame = at<void>(atomic->frame);
      qzsg_func_003c02e0(atomic);
      if (frame) qzsg_SgFrameDestroy(frame);
    }
    sg_free(ring);
  }
  sg_free(w);
}
QZ_HOSTFN(Q_SPipe_DestroyRenderTexForShadowTask, "vp");

void Q_FldShadow_SetRenderTexPaused(KwlnTask* task, int32_t value) {
  // The update tests for exactly 1, so any other value lets the task run.
  if (ShadowTexWork* w = work_of(task)) w->paused = static_cast<uint32_t>(value);
}
int32_t Q_FldShadow_GetRenderTexMode(KwlnTask* task) {
  ShadowTexWork* w = work_of(task);
  return w ? w->shadowType : 0;
}
void Q_FldShadow_SetRenderTexMode(KwlnTask* task, int32_t mode) {
  // Only the number changes; rings, cameras and buffers are not made here, which is why the
  // drawing functions test for them.
  if (ShadowTexWork* w = work_of(task)) w->shadowType = static_cast<uint16_t>(mode);
}

void* Q_FldShadow_SetRingRadius(KwlnTask* task, float radius) {
  ShadowTexWork* w = work_of(task);
  ShadowRing* ring = w ? at<ShadowRing>(w->ring) : nullptr;
  if (!ring) return nullptr;
  // Kept even when the fan does not exist yet: build_ring uses it once the model is loaded,
  // although the result here is null.
  ring->radius = radius;
  SgpAtomic* atomic = at<SgpAtomic>(ring->atomic);
  if (!atomic) return nullptr;
  SgpGeometry* geometry = at<SgpGeometry>(atomic->geometry);
  qzsg_SgpGeometryLock(geometry, 4095);
  QFan_WriteCircle(geometry, radius);
  qzsg_SgpGeometryUnlock(geometry);
  return ring;
}
float Q_FldShadow_GetRingRadius(KwlnTask* task) {
  ShadowTexWork* w = work_of(task);
  ShadowRing* ring = w ? at<ShadowRing>(w->ring) : nullptr;
  return ring ? ring->radius : 0.0f;
}

// ---- The shadow map task ----

namespace {

FldShadowMapCalls g_map_calls = {Q_Scene_GetCharDirLightMat, Q_Scene_GetNpcDirLightMat, FldShadow_SetKind6DrawSwitch};

constexpr float kTexSize = static_cast<float>(kShadowTexSize);

void band(float y0, float y1, int c0, int c1, float z, float recipZ) {
  Q_FldShadow_Draw(0.0f, y0, kTexSize, y1, kShadowBandColours[c0], kShadowBandColours[c1], z, recipZ);
}

bool kind6_hidden_player(const MdlModel* m) {
  if (m->type != kMdlTypePlayer) return false;
  switch (m->id) {
    case 2: case 4: case 5: case 7: case 8: return true;
    default: return false;
  }
}

}  // namespace

FldShadowMapCalls& fld_shadow_map_calls() { return g_map_calls; }
// The pass word is the clump passes' own: their translucent pass reads it.
int32_t FldShadow_GetShadowMapPass() { return static_cast<int32_t>(qz_guest_read32(kShadowMapPassWord)); }

void FldShadow_SetKind6DrawSwitch(int32_t on) { Q_Clump_SetDrawSwitch(kSwitchKind6, static_cast<uint32_t>(on)); }

int32_t Q_FldShadow_Draw(float x0, float y0, float x1, float y1, const uint8_t* colour0, const uint8_t* colour1,
                         float screenZ, float recipZ) {
  // Mended: the vertices lie in guest memory; the renderer refused a host static array.
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 4);
  if (!v) return 0;
  // Strip order, top and bottom in turn: even vertices lie at y0 and take colour0, odd ones at y1
  // and take colour1.
  const float xy[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* c = (i & 1) ? colour1 : colour0;
    v[i] = SgIm2DVertex{};
    v[i].x = xy[i][0], v[i].y = xy[i][1], v[i].z = screenZ, v[i].recipZ = recipZ;
    v[i].r = c[0], v[i].g = c[1], v[i].b = c[2], v[i].a = c[3];
  }
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
  return 1;
}

void FldShadow_RenderUnitTexture(SceneRes* r, ShadowTexWork* w, bool character) {
  SgCamera* s = at<SgCamera>(w->camera);
  MdlModel* m = model_of(w);
  // Cleared first, so that each early return below leaves the unit's task with nothing to project.
  w->textureDrawn = 0;
  // A projected shadow without its camera, or without the raster its camera draws into, draws nothing.
  if (!s || !m || !s->frame || !w->raster) return;
  SgFrame* frame = at<SgFrame>(s->frame);
  // Must not be 0, as the near plane is derived from it and divided by later. The unit's task sets
  // it when the model is loaded.
  const float radius = w->radius;
  // 1. Along the light of the unit's secondary directional light.
  const SgMatrix* light =
      (r->flags & kResFlagCustomLight)
          ? reinterpret_cast<const SgMatrix*>(reinterpret_cast<uint8_t*>(r) +
                                              (character ? kCharOwnSecondaryMatrix : kNpcOwnSecondaryMatrix))
          : (character ? g_map_calls.char_light_matrix() : g_map_calls.npc_light_matrix());
  if (!light) return;  // no light set: nothing to look along
  // Only the axes are copied; the position is kept and moved by a difference further down.
  frame->modelling.right = light->right;
  frame->modelling.up = light->up;
  frame->modelling.at = light->at;
  qzsg_SgMatrixOptimize(&frame->modelling, nullptr);
  qzsg_SgMatrixUpdate(&frame->modelling);
  // 2. The projection volume.
  const float r1 = 1.1f * radius;
  // For a radius of 100, r1 is 110, the far plane 1100, the near plane 0.11 and the window side
  // 154, or 220 in a tower field.
  const float far = 10.0f * r1;
  qzsg_SgCameraSetFarClipPlane(s, far);
  qzsg_SgCameraSetNearClipPlane(s, 0.001f * r1);
  const float side = r1 * (fld_shadow_field_calls().is_tower_field() ? 2.0f : 1.4f);
  const float window[2] = {side, side};
  qzsg_SgCameraSetViewWindow(s, window);
  // 3. Half the far distance behind the unit's middle, along the light.
  const SgV3d p = m->matrix.pos;
  const SgV3d& cur = frame->modelling.pos;
  const SgV3d& a = frame->modelling.at;
  // Half the far distance puts the unit's middle, radius / 2 above its position, midway in the
  // volume, so parts before and behind it are both caught.
  const float half = 0.5f * far;
  const SgV3d move{sub(sub(p.x, cur.x), half * a.x), sub(sub(add(p.y, qzpc_ee_div(radius, 2.0f)), cur.y), half * a.y),
                   sub(sub(p.z, cur.z), half * a.z)};
  qzsg_SgFrameTranslate(frame, &move, CombinePostConcat);
  SgMatrix* ltm = qzsg_SgFrameGetLTM(frame);
  qzsg_SgMatrixOrthoNormalize(ltm, ltm);
  // 4. Clear and open the texture.
  const uint32_t clear = g_model_calls.clear_colour();
  qzsg_SgCameraClear(s, &clear, 3);
  if (!qzsg_SgCameraBeginUpdate(s)) return;  // the assertion hook is empty
  w->textureDrawn = 1;
  // 5-9. The silhouette: characters black, attachments hidden.
  uint8_t colour[4];
  std::memcpy(colour, m->colour, 4);
  if (character) {
    const uint8_t black[4] = {0, 0, 0, 255};
    std::memcpy(m->colour, black, 4);
  }
  uint8_t attached[5];
  for (int i = 0; i < 5; ++i) attached[i] = m->attach[i].flags, m->attach[i].flags &= ~1u;
  // Marks the silhouette pass for the clump code while the model is drawn. It must go back to 0,
  // or ordinary drawing would be treated as this pass.
  qz_guest_write32(kShadowMapPassWord, 1);
  if (character && kind6_hidden_player(m)) g_map_calls.set_kind6_draw(0);
  m->flags |= kDrawOwnMatrix;
  g_model_calls.draw(m);
  m->flags &= ~kDrawOwnMatrix;
  // Switched back on for every character, not only for those it was switched off for.
  if (character) g_map_calls.set_kind6_draw(1);
  qz_guest_write32(kShadowMapPassWord, 0);
  // The slots take back their own flags, so that an empty slot is not marked shown.
  for (int i = 0; i < 5; ++i) m->attach[i].flags = attached[i];
  if (character) std::memcpy(m->colour, colour, 4);
  // 10-14. The alpha bands.
  state(kStateFog, 0);
  // The bands cover the finished picture as flat strips, so depth plays no part.
  state(kStateDepthTest, 0);
  state(kStateDepthWrite, 0);
  state(kStateShadeMode, 2);
  state(kStateTextureRaster, 0);
  const float z = qzpc_ee_float(kwln::word(kwln::kSgNearScreenZ));
  const float recipZ = qzpc_ee_div(1.0f, s->nearPlane);
  SgpGsRenderStateSet(kGsAlpha, kGsAlphaBlend);
  SgpGsRenderStateSet(kGsTest, kGsTestDefault);
  // Neighbouring bands share a colour at the seam, index 1 at 48 and index 2 at 76, so the
  // gradient has no step. Units other than characters get no band below 76.
  band(0.0f, 48.0f, 0, 1, z, recipZ);
  SgpGsRenderStateSet(kGsAlpha, kGsAlphaBlend);
  SgpGsRenderStateSet(kGsTest, kShadowBandTest);
  band(48.0f, 76.0f, 1, 2, z, recipZ);
  if (character) band(76.0f, kTexSize, 2, 3, z, recipZ);
  SgpGsRenderStateSet(kGsAlpha, kGsAlphaBlend);
  SgpGsRenderStateSet(kGsTest, kGsTestDefault);
  state(kStateCullMode, 2);
  fog_back();
  qzsg_SgCameraEndUpdate(s);
}

KwlnTask* Q_FldShadow_CreateShadowMapTask(KwlnTask* parent) {
  auto* w = static_cast<ShadowMapWork*>(engine_alloc(sizeof(ShadowMapWork)));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "shadow map camera", kShadowMapTaskPriority, Q_FldShadow_UpdateShadowMapTask,
                                  Q_FldShadow_DestroyShadowMapTask, w);
  if (!task) sg_free(w);
  return task;
}

GuestAddress Q_FldShadow_UpdateShadowMapTask(KwlnTask* task) {
  auto* w = static_cast<ShadowMapWork*>(kwlnTaskGetWorkData(task));
  if (w->state == 0) {
    w->state = 1;
    return 0;
  }
  if (w->state == 2) return kKwlnTaskEnd;
  if (w->state != 1) return 0;
  SgpLight* lights[3] = {static_cast<SgpLight*>(kwlnGetDirectionalLight()),
                         static_cast<SgpLight*>(kwlnGetSecondaryLight()), static_cast<SgpLight*>(kwlnGetAmbientLight())};
  // The lights are switched off while the silhouettes are drawn and get their own flags back
  // afterwards; a light that does not exist is left out both times.
  uint8_t saved[3] = {};
  for (int i = 0; i < 3; ++i)
    if (lights[i]) saved[i] = lights[i]->flags, lights[i]->flags = 0;
  for (const int type : {kResModelChar, kResModelNpc}) {
    const bool character = type == kResModelChar;
    for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next)) {
      if (!(r->flags & kResFlagActive)) continue;
      const GuestAddress t = res_word(r, character ? scene_res::kCharShadowTask : scene_res::kNpcShadowTask);
      ShadowTexWork* sw = t ? work_of(qz_guest_ptr<KwlnTask>(t)) : nullptr;
      // State 0 means the model may still be loading, with no radius set yet, so such units wait.
      if (sw && sw->shadowType == kShadowProjected && sw->state > 0) FldShadow_RenderUnitTexture(r, sw, character);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (lights[i]) lights[i]->flags = saved[i];
  return 0;
}
QZ_HOSTFN(Q_FldShadow_UpdateShadowMapTask, "ip");

void Q_FldShadow_DestroyShadowMapTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldShadow_DestroyShadowMapTask, "vp");
