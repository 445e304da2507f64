// The debug window "hrl window": a frame drawn edge by edge and a background that fades in, as
// five screen-aligned quads placed in the main camera's space; the quad atomic and the
// screen-to-camera placement also serve the list box's cursor bar.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

namespace {

// Writes both outputs on either path, so a caller never reads stale values; 0 by 0 stands for a
// video mode that cannot be read.
void engine_screen_size(int32_t* width, int32_t* height) {
  SgVideoMode mode{};
  if (qzsg_SgEngineGetVideoModeInfo(&mode, qzsg_SgEngineGetCurrentVideoMode())) {
    *width = mode.width;
    *height = mode.height;
  } else {
    *width = 0;
    *height = 0;
  }
}
void prim_axes(const SgMatrix* matrix, float length, int32_t flag) { primAxisLine3D(matrix, length, flag); }
GuestAddress write_bmp(GuestAddress image, const char* path) {
  // The engine's BMP writer (qzsg_func_003d96b0) under its format-callback entry.
  void* written = func_004bad50(qz_g2h(image), path);
  return written ? qz_h2g(written) : 0;
}

// q_devtool_calls hands this table out by reference, so a replaced entry takes effect from the
// next call through it. func_001e7b10 takes its screen size from here rather than calling
// engine_screen_size directly.
QDevToolCalls g_calls = {engine_screen_size, primSphereLine3D, primCylinderLine3D, prim_axes, Q_FldFrame_Raycast,
                         write_bmp};

// Guest address 0 means "nothing there" and becomes a null pointer, so callers test the pointer
// and not the address.
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
HrlWindowWork* work_of(KwlnTask* task) {
  return task ? static_cast<HrlWindowWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
SgCamera* main_camera() { return static_cast<SgCamera*>(kwlnGetMainCamera()); }
SgpGeometry* geometry_of(SgpAtomic* atomic) { return atomic ? at<SgpGeometry>(atomic->geometry) : nullptr; }
// Each quad owns four consecutive vertices, so quad 4 starts at vertex 16. The atomic must already
// have its geometry.
SgV3d* quad_vertices(SgpAtomic* atomic, int32_t quad) {
  SgpGeometry* g = geometry_of(atomic);
  return at<SgV3d>(sg_geometry_morph_target(g, 0)->verts) + 4 * quad;
}
// Same four-per-quad layout as the vertices. Usable only for a geometry created with prelit
// colours; func_001e78c0 tests for that array before filling it.
uint32_t* quad_colours(SgpAtomic* atomic, int32_t quad) { return at<uint32_t>(geometry_of(atomic)->preLitLum) + 4 * quad; }
float f(int32_t v) { return static_cast<float>(v); }
float half(float v) { return qzpc_ee_div(v, 2.0f); }

constexpr uint32_t kDepthTestState = 6, kDepthWriteState = 8;
constexpr int32_t kGsAlpha = 2, kGsTest = 3;
constexpr uint32_t kGsAlphaBlend = 0x44, kGsTestDefault = 0x717FB;

}  // namespace

QDevToolCalls& q_devtool_calls() { return g_calls; }

// Writes one quad's screen corners (top-left, top-right, bottom-left, bottom-right) and places
// them at the view depth of a 16-bit depth value.
void hrl_put_quad(SgpAtomic* atomic, int32_t quad, float x0, float y0, float x1, float y1, int32_t depth16) {
  // The corner order must stay in step with the triangle indices set in func_001e78c0, or the quad
  // folds over itself.
  SgV3d* v = quad_vertices(atomic, quad);
  v[0] = SgV3d{x0, y0, 0.0f};
  v[1] = SgV3d{x1, y0, 0.0f};
  v[2] = SgV3d{x0, y1, 0.0f};
  v[3] = SgV3d{x1, y1, 0.0f};
  // Up to here the corners are screen pixels; this call replaces them in place with camera-space
  // positions, all four at the same depth.
  func_001e7b10(v, func_001e7c20(depth16));
}

// Draws an atomic at once through its render callback with the states the tools draw with.
void hrl_draw_atomic(SgpAtomic* atomic, uint32_t depthTest) {
  // The states come before the callback because the callback draws with whatever is set at that
  // moment. They are not put back afterwards, so later drawing has to set its own.
  kwln::set_render_state(kDepthTestState, depthTest);
  kwln::set_render_state(kDepthWriteState, 0);
  SgpGsRenderStateSet(kGsAlpha, kGsAlphaBlend);
  SgpGsRenderStateSet(kGsTest, kGsTestDefault);
  if (atomic->renderCallBack)
    qz_fn_call_target<SgpAtomic*(SgpAtomic*)>(atomic->renderCallBack, qz_fn_sig_parse("pp"))(atomic);
}

// ---- Quads ----

SgpAtomic* func_001e78c0(int32_t quadCount, uint32_t formatFlags) {
  // Returns null when the geometry or the atomic cannot be made. The quads have no positions yet:
  // the caller places them with hrl_put_quad and gives them materials with func_001e7aa0.
  SgCamera* camera = main_camera();
  SgpGeometry* geometry = qzsg_SgpGeometryCreate(4 * quadCount, 2 * quadCount, formatFlags);
  if (!geometry) return nullptr;
  SgpTriangle* triangles = at<SgpTriangle>(geometry->triangles);
  for (int32_t k = 0; k < quadCount; ++k) {
    // Quad 0 becomes triangles 0, 2, 1 and 1, 2, 3; quad 1 becomes 4, 6, 5 and 5, 6, 7. Both
    // halves share the top-right to bottom-left diagonal and wind the same way, so they face the
    // same side.
    qzsg_SgpGeometryTriangleSetVertexIndices(geometry, &triangles[2 * k], 4 * k, 4 * k + 2, 4 * k + 1);
    qzsg_SgpGeometryTriangleSetVertexIndices(geometry, &triangles[2 * k + 1], 4 * k + 1, 4 * k + 2, 4 * k + 3);
  }
  if (uint32_t* colours = at<uint32_t>(geometry->preLitLum)) {
    const uint32_t prelit = qz_guest_read32(kHrlQuadPrelitColour);
    for (int32_t i = 0; i < 4 * quadCount; ++i) colours[i] = prelit;
  }
  SgpMorphTarget* target = sg_geometry_morph_target(geometry, 0);
  // The sphere sits on the view axis midway between the clip planes, for example at 51 for planes
  // at 1 and 101. It therefore lies inside the view volume wherever the quads are moved later.
  const float middle = camera ? half(qzpc_ee_add(camera->nearPlane, camera->farPlane)) : 0.0f;
  target->boundingSphere = SgSphere{{0.0f, 0.0f, middle}, 0.0f};
  SgpAtomic* atomic = qzsg_func_003c00e0();
  if (atomic) {
    qzsg_func_003c0210(atomic, geometry, 0);
    // Attached to the camera's own frame: vertex positions are camera-space positions.
    if (camera && camera->frame) qzsg_SgpAtomicSetFrame(atomic, qz_g2h(camera->frame));
  }
  // Also reached when no atomic was made; the geometry then has no other holder and goes away
  // here.
  qzsg_SgpGeometryDestroy(geometry);  // the atomic holds it now
  return atomic;
}
QZ_NATIVE(0x1E78C0, func_001e78c0, "pii");

// A quad is two triangles, so quad 4 covers triangles 8 and 9; both need the material or half the
// quad would differ.
void func_001e7aa0(SgpAtomic* atomic, int32_t quad, SgpMaterial* material) {
  SgpGeometry* geometry = geometry_of(atomic);
  SgpTriangle* triangles = at<SgpTriangle>(geometry->triangles);
  qzsg_SgpGeometryTriangleSetMaterial(geometry, &triangles[2 * quad], material);
  qzsg_SgpGeometryTriangleSetMaterial(geometry, &triangles[2 * quad + 1], material);
}
QZ_NATIVE(0x1E7AA0, func_001e7aa0, "vpip");

// Inverts the perspective depth mapping: 65535 gives the near plane, 0 the far plane, and larger
// values lie nearer. The reciprocal of the result is linear in the depth value. With near 1 and
// far 3, 21845 gives -196605 / -109225 = 1.8.
float func_001e7c20(int32_t depth16) {
  const SgCamera* camera = main_camera();
  const float n = camera ? camera->nearPlane : 0.0f, fr = camera ? camera->farPlane : 0.0f;
  const float k = -65535.0f;
  const float top = k * n * fr;
  const float bottom = qzpc_ee_sub(k * fr, f(depth16 - 65535) * qzpc_ee_sub(fr, n));
  return qzpc_ee_div(top, bottom);
}
QZ_NATIVE(0x1E7C20, func_001e7c20, "xi");

// Converts exactly four vertices in place; their incoming z is ignored and replaced by the given
// depth.
void func_001e7b10(SgV3d* v, float z) {
  const SgCamera* camera = main_camera();
  int32_t w = 0, h = 0;
  g_calls.screen_size(&w, &h);
  const float vwx = camera ? camera->viewWindow.x : 0.0f, vwy = camera ? camera->viewWindow.y : 0.0f;
  for (int i = 0; i < 4; ++i) {
    // The screen centre maps to 0 and the left and top edges to positive values, since camera x
    // runs against screen x. On a screen 640 wide, x = 160 gives 0.25, hence half the view
    // window's x extent times z.
    const float sx = qzpc_ee_sub(0.5f, qzpc_ee_div(v[i].x, f(w)));
    const float sy = qzpc_ee_sub(0.5f, qzpc_ee_div(v[i].y, f(h)));
    v[i] = SgV3d{sx * 2.0f * vwx * z, sy * 2.0f * vwy * z, z};
  }
}
QZ_NATIVE(0x1E7B10, func_001e7b10, "vpx");

// Accepts null. The frame is the main camera's own, lent to the atomic in func_001e78c0, so the
// atomic is detached before it is released.
void func_001e7a60(SgpAtomic* atomic) {
  if (!atomic) return;
  qzsg_SgpAtomicSetFrame(atomic, nullptr);
  qzsg_func_003c02e0(atomic);
}
QZ_NATIVE(0x1E7A60, func_001e7a60, "vp");

// ---- The window task ----

KwlnTask* Q_SceneDraw_CreateHrlWindowTask(KwlnTask* parent, const HrlRect* rect, const uint8_t* frameColour,
                                          const uint8_t* backgroundColour) {
  // The zeroed block matters: edge lengths start at 0, and the atomic, material and scratch words
  // stay 0 until filled, which is how the destroy function knows what to release.
  auto* w = static_cast<HrlWindowWork*>(sg_calloc(1, sizeof(HrlWindowWork), kDevAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kHrlBasePriority, "hrl window", Q_SceneDraw_UpdateHrlWindowTask,
                                                  Q_SceneDraw_DestroyHrlWindowTask, w);
  // No task means nobody will run the destroy function, so the work block is freed here.
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  // 1 lets the update function draw the window. The rectangle and both colours are copied, so the
  // caller's memory need not outlive this call.
  w->request = 1;
  w->rect = *rect;
  std::memcpy(w->frameColour, frameColour, 4);
  std::memcpy(w->backgroundColour, backgroundColour, 4);
  // One byte for each whole 8 by 8 cell plus 32: a 320 by 80 window gets 40 * 10 + 32 = 432.
  // Partial cells are dropped by the integer division.
  w->scratchSize = static_cast<uint32_t>((rect->width / 8) * (rect->height / 8) + 32);
  // A failed allocation leaves both words 0 and the window is still created. Both words name the
  // same block, so only one of them may be freed.
  if (void* scratch = sg_malloc(w->scratchSize, kDevAllocHint)) w->scratch = w->scratchCopy = qz_h2g(scratch);
  return task;
}

namespace {

// The five quads of a rectangle at the laid-out depths.
void layout(HrlWindowWork* w, const HrlRect& r) {
  SgpAtomic* atomic = at<SgpAtomic>(w->atomic);
  if (!atomic) return;
  // Vertex positions are only rewritten between this lock and the unlock below.
  qzsg_SgpGeometryLock(geometry_of(atomic), 2);
  const float x = f(r.x), y = f(r.y), x1 = f(r.x + r.width), y1 = f(r.y + r.height);
  hrl_put_quad(atomic, 0, x, y, x1, f(r.y + 2), kHrlDepthEdge);
  // Edges are 2 pixels thick and grow inwards: with x = 10 and width 100 the right edge spans 108
  // to 110, and the corners overlap.
  hrl_put_quad(atomic, 1, f(r.x + r.width - 2), y, x1, y1, kHrlDepthEdge);
  hrl_put_quad(atomic, 2, x, f(r.y + r.height - 2), x1, y1, kHrlDepthEdge);
  hrl_put_quad(atomic, 3, x, y, f(r.x + 2), y1, kHrlDepthEdge);
  hrl_put_quad(atomic, 4, x, y, x1, y1, kHrlDepthBack);
  qzsg_SgpGeometryUnlock(geometry_of(atomic));
}

// Null when the material cannot be created; the callers keep 0 for it then.
SgpMaterial* material_with(const uint8_t* colour) {
  auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
  if (m) std::memcpy(m->colour, colour, 4);
  return m;
}

void build(HrlWindowWork* w) {
  SgpAtomic* atomic = func_001e78c0(5, kHrlQuadFormat);
  if (!atomic) return;  // tried again next update
  w->atomic = qz_h2g(atomic);
  SgpMaterial* frame = material_with(w->frameColour);
  // The alpha byte doubles as the current fade level, so the wanted alpha is saved before the byte
  // is zeroed. This also has to follow the early return above: a retry must still find the
  // caller's alpha.
  w->targetAlpha = f(w->backgroundColour[3]);
  w->backgroundColour[3] = 0;
  SgpMaterial* back = material_with(w->backgroundColour);
  w->frameMaterial = frame ? qz_h2g(frame) : 0;
  w->backgroundMaterial = back ? qz_h2g(back) : 0;
  const uint32_t prelit = qz_guest_read32(kHrlQuadPrelitColour);
  for (int32_t q = 0; q < 5; ++q) {
    func_001e7aa0(atomic, q, q < 4 ? frame : back);
    uint32_t* c = quad_colours(atomic, q);
    for (int i = 0; i < 4; ++i) c[i] = prelit;
    // All four corners coincide, so an edge covers no area until its own growing state places it.
    if (q < 4) hrl_put_quad(atomic, q, 0.0f, 0.0f, 0.0f, 0.0f, kHrlDepthEdgeGrowing);
  }
  const HrlRect& r = w->rect;
  // The background has its full size from the start; it stays invisible because its material
  // begins with alpha 0.
  hrl_put_quad(atomic, 4, f(r.x), f(r.y), f(r.x + r.width), f(r.y + r.height), kHrlDepthBackGrowing);
  qzsg_SgpGeometryUnlock(geometry_of(atomic));
  w->state = kHrlWinTop;
}

// One frame of the edge of states 1 to 4: clockwise from the top-left corner.
void grow_edge(HrlWindowWork* w) {
  SgpAtomic* atomic = at<SgpAtomic>(w->atomic);
  // Needs the four edge states to be consecutive, in the order top, right, bottom, left, with the
  // fade state next, since the state is advanced by ++.
  const int32_t edge = static_cast<int32_t>(w->state) - kHrlWinTop;
  const HrlRect& r = w->rect;
  const float side = f(edge == 0 || edge == 2 ? r.width : r.height);
  qzsg_SgpGeometryLock(geometry_of(atomic), 2);
  float& length = w->edge[edge];
  // An edge takes three updates: a side of 100 is drawn at 0, 50 and 100. The index was taken
  // before the state advances, so the finished edge is still drawn at full length below.
  if (!(side > length)) {
    length = side;
    ++w->state;
  }
  const float x = f(r.x), y = f(r.y), x1 = f(r.x + r.width), y1 = f(r.y + r.height);
  const float L = length;
  switch (edge) {
    case 0: hrl_put_quad(atomic, 0, x, y, qzpc_ee_add(x, L), f(r.y + 2), kHrlDepthEdgeGrowing); break;
    case 1: hrl_put_quad(atomic, 1, f(r.x + r.width - 2), y, x1, qzpc_ee_add(y, L), kHrlDepthEdgeGrowing); break;
    // The bottom edge grows leftwards, so its left end moves: with x1 = 110 and a length of 50 it
    // spans 60 to 110. The left edge likewise grows upwards.
    case 2: hrl_put_quad(atomic, 2, qzpc_ee_sub(x1, L), f(r.y + r.height - 2), x1, y1, kHrlDepthEdgeGrowing); break;
    default: hrl_put_quad(atomic, 3, x, qzpc_ee_sub(y1, L), f(r.x + 2), y1, kHrlDepthEdgeGrowing); break;
  }
  // The length advances after drawing, for the next update.
  length = qzpc_ee_add(length, half(side));
  qzsg_SgpGeometryUnlock(geometry_of(atomic));
}

// Raises the alpha by an eighth of the target per update. A target of 128 goes 16, 32 and so on to
// 128 in eight updates, and the ninth switches to the steady state.
void fade(HrlWindowWork* w) {
  const int32_t target = qzpc_ee_ftoi(w->targetAlpha);
  const int32_t alpha = w->backgroundColour[3];
  if (!(alpha < target)) {
    w->backgroundColour[3] = static_cast<uint8_t>(target);
    w->state = kHrlWinSteady;
  } else {
    // With a target of 255 the eighth step reaches 248 and the ninth computes 279, which as a byte
    // would be 23. With a target of 4 the sum 0.5 truncates to 0.
    int32_t next = qzpc_ee_ftoi(qzpc_ee_add(f(alpha), qzpc_ee_div(w->targetAlpha, 8.0f)));
    // Mended: a target below 8 adds less than 1 and the fade would never end: step at least 1.
    if (next < alpha + 1) next = alpha + 1;
    // Mended: a step past the target would wrap the alpha byte: it stops at the target.
    if (next > target) next = target;
    w->backgroundColour[3] = static_cast<uint8_t>(next);
  }
  // Runs on both paths so that the final alpha reaches the material too.
  if (auto* back = at<SgpMaterial>(w->backgroundMaterial)) std::memcpy(back->colour, w->backgroundColour, 4);
}

}  // namespace

GuestAddress Q_SceneDraw_UpdateHrlWindowTask(KwlnTask* task) {
  HrlWindowWork* w = work_of(task);
  switch (w->state) {
    case kHrlWinBuild: build(w); break;
    case kHrlWinTop:
    case kHrlWinRight:
    case kHrlWinBottom:
    case kHrlWinLeft: grow_edge(w); break;
    case kHrlWinFade: fade(w); break;
    default: layout(w, w->rect); break;
  }
  // Read after the switch because build may have created the atomic in this same update.
  SgpAtomic* atomic = at<SgpAtomic>(w->atomic);
  // Only drawing depends on the gate and the request; growth and fade go on while the window is
  // hidden.
  if (atomic && kwlnTaskIsPriorityGateBOpen() && w->request == 1) hrl_draw_atomic(atomic, 1);
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateHrlWindowTask, "ip");

// Works at any stage: a window destroyed before build ran has zero handles, and those are skipped.
// The work block goes last, since the handles are read from it.
void Q_SceneDraw_DestroyHrlWindowTask(KwlnTask* task) {
  HrlWindowWork* w = work_of(task);
  if (!w) return;
  if (auto* m = at<SgpMaterial>(w->frameMaterial)) qzsg_SgpMaterialDestroy(m);
  if (auto* m = at<SgpMaterial>(w->backgroundMaterial)) qzsg_SgpMaterialDestroy(m);
  func_001e7a60(at<SgpAtomic>(w->atomic));
  if (w->scratch) sg_free(qz_g2h(w->scratch));
  sg_free(w);
}
QZ_HOSTFN(Q_SceneDraw_DestroyHrlWindowTask, "vp");

void Q_SceneDraw_LayoutHrlWindow(KwlnTask* window, const HrlRect* rect) {
  HrlWindowWork* w = work_of(window);
  // Ignored while the window is still being built, growing or fading, as those states place the
  // quads themselves.
  if (w && w->state == kHrlWinSteady) layout(w, *rect);
}

// Any value but 1 hides the window without stopping its animation.
void Q_SceneDraw_SetHrlWindowRequest(KwlnTask* window, int32_t value) {
  if (HrlWindowWork* w = work_of(window)) w->request = static_cast<uint32_t>(value);
}

// 1 while the window is still opening; 0 once steady, and also for a null window.
int32_t func_001a2390(KwlnTask* window) {
  const HrlWindowWork* w = work_of(window);
  return w && w->state != kHrlWinSteady ? 1 : 0;
}
QZ_NATIVE(0x1A2390, func_001a2390, "ip");

int32_t Q_SceneDraw_ShowDebugText(GuestAddress, int32_t, int32_t, const char*) { return 0; }
