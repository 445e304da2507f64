// The event viewer's draw tasks "event Draw 3D" and "event Draw 2D" and the editor's requests they
// consume: a screen square, an axis cross, the axes of the scene's position resources, a focus
// sphere, a Bezier path with its control points, and a preview of a function curve. Each request
// shows for the one frame whose draw pass meets it.
#include <cstdio>
#include <cstring>

#include "Event/evt_light.h"
#include "Event/evt_work.h"
#include "Event/mt_misc.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_prim.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/gport.h"
#include "Scene/mt_scene_func.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_im3d.h"
#include "sg/sg_math.h"
#include "sg/sg_mesh.h"

namespace {

constexpr uint32_t kDraw3DPriority = 4182, kDraw2DPriority = 4207;
constexpr uint32_t kStateRaster = 1, kStateShade = 7, kStateVertexAlpha = 12, kStateSrcBlend = 10,
                   kStateDstBlend = 11;
constexpr uint32_t kGouraud = 2, kBlendSrcColour = 3, kBlendInvSrcAlpha = 6;
constexpr float kSquareSize = 512.0f;
// Colour words 0xAARRGGBB as the shapes take them, bytes r, g, b, a.
constexpr uint8_t kHighlight[4] = {0xFF, 0x14, 0x14, 0xFF};  // 0xFFFF1414
constexpr uint8_t kAnchor[4] = {0x80, 0x80, 0x80, 0xFF};     // 0xFF808080
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr int kPathPieces = 20, kCurvePieces = 40;
constexpr float kPathStep = 0.05f, kCurveStep = 0.025f;
// The curve preview's box and its text.
constexpr float kBoxX = 210.0f, kBoxY = 70.0f, kBoxSize = 220.0f;
constexpr uint8_t kBoxColour[4] = {40, 40, 40, 220};
constexpr uint8_t kPointColour[4] = {128, 128, 200, 255};
constexpr uint8_t kCurveColour[4] = {255, 160, 160, 255};

EvtWork* parent_work(const KwlnTask* task) {
  const GuestAddress parent = task ? task->parent : 0;
  return parent ? static_cast<EvtWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(parent))) : nullptr;
}

SgMatrix identity() {
  SgMatrix m{};
  return *mdlInitIdentityMatrix(&m);
}

// An immediate 3D line list of point pairs in world space, through an identity transform.
struct Im3DVertex {
  float position[3];
  uint8_t rgba[4];
  uint8_t unused[20];
};
static_assert(sizeof(Im3DVertex) == kSgIm3DVertexStride);
void line_list_3d(const float (*points)[3], int32_t count, const uint8_t* rgba) {
  // The vertices and the matrix lie in guest memory, where the engine's immediate 3D takes them.
  struct Block {
    Im3DVertex v[2 * kPathPieces];
    SgMatrix m;
  };
  static GuestAddress at = 0;
  if (!at) at = qz_gport_alloc(sizeof(Block), 16);
  if (!at) return;
  auto* b = qz_guest_ptr<Block>(at);
  if (count > 2 * kPathPieces) count = 2 * kPathPieces;
  std::memset(b, 0, sizeof *b);
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(b->v[i].position, points[i], 12);
    std::memcpy(b->v[i].rgba, rgba, 4);
  }
  b->m = identity();
  if (!qzsg_SgIm3DTransform(b->v, count, &b->m, 2)) return;
  qzsg_SgIm3DRenderPrimitive(static_cast<int32_t>(kSgPrimLineList));
  qzsg_SgIm3DEnd();
}

void polyline_2d(SgIm2DVertex* vertices, int32_t count) {
  kwln::im2d_render_primitive(static_cast<int32_t>(kSgPrimPolyLine), vertices, count);
}
void text_line(int32_t x, int32_t y, float depth, int32_t colour, const char* text) {
  evtMenuDrawText(x, y, depth, colour, "%s", text);
}

float recip_near_plane(const void* camera) {
  float near_clip;
  std::memcpy(&near_clip, static_cast<const uint8_t*>(camera) + kSgCameraNearClip, sizeof near_clip);
  return qzpc_ee_div(1.0f, near_clip);
}

void axes_states() {
  EvtDrawCalls& c = evt_draw_calls();
  c.set_state(kStateRaster, 0);
  c.set_state(kStateShade, kGouraud);
  c.set_state(kStateVertexAlpha, 1);
  c.set_state(kStateSrcBlend, kBlendSrcColour);
  c.set_state(kStateDstBlend, kBlendInvSrcAlpha);
}

// Identity axes at a point.
SgMatrix at_point(const float* p) {
  SgMatrix m = identity();
  m.pos = {p[0], p[1], p[2]};
  return m;
}

void bezier(float t, const float (*p)[3], float* out) {
  const float x[4] = {p[0][0], p[1][0], p[2][0], p[3][0]};
  const float y[4] = {p[0][1], p[1][1], p[2][1], p[3][1]};
  const float z[4] = {p[0][2], p[1][2], p[2][2], p[3][2]};
  MT_Scene_EvalCubicBezier(t, x, y, z, &out[0], &out[1], &out[2]);
}

void draw_box(float x, float y, float w, float h, float depth, const uint8_t* colour) {
  const float position[2] = {x, y}, size[2] = {w, h};
  evt_draw_calls().rect(depth, position, size, colour);
}

}  // namespace

EvtDrawCalls& evt_draw_calls() {
  static EvtDrawCalls calls = {kwlnGetMainCamera, qzsg_SgCameraBeginUpdate, qzsg_SgCameraEndUpdate,
                               kwln::set_render_state, polyline_2d, primAxisLine3D, primSphereLine3D,
                               line_list_3d, evtDrawRect2D, evtDrawLine2D, text_line};
  return calls;
}

// ---- Requests ----

void mtMiscRequestDebugQuad(EvtWork* work, int32_t x, int32_t y) {
  if (!work) return;
  work->draw.squareFlag = 1;
  work->draw.squareX = x;
  work->draw.squareY = y;
}

void mtMiscRequestDebugAxes(float size, EvtWork* work, const SgMatrix* matrix) {
  if (!work || !matrix) return;  // Mend: without a work or a matrix there is nothing to arm
  work->draw.axesFlag = 1;
  std::memcpy(work->draw.axesMatrix, matrix, sizeof work->draw.axesMatrix);
  work->draw.axesSize = size;
}

void FUN_00395910(EvtWork* work) {
  if (work) work->draw.resAxesFlag = 1;
}
QZ_NATIVE(0x395910, FUN_00395910, "vp");

void FUN_00396270(float radius, EvtWork* work, const float* position) {
  if (!work || !position) return;
  work->draw.sphereFlag = 1;
  work->draw.sphereCentre[0] = position[0];
  work->draw.sphereCentre[1] = qzpc_ee_add(position[1], 1.2f * radius);
  work->draw.sphereCentre[2] = position[2];
  work->draw.sphereRadius = radius;
}

void mtMiscRequestDebugPath(EvtWork* work, const EvtPathBlock* path, int32_t highlighted) {
  if (!work) return;
  work->draw.pathFlag = 1;
  work->draw.pathBlock = evt_addr(path);
  work->draw.pathHighlight = highlighted;
}

void mtMiscRequestCurvePreview(EvtWork* work, const float* curve) {
  if (!work || !curve) return;  // Mend: without a work or a curve there is nothing to arm
  work->draw.curveFlag = 1;
  work->draw.curve = qz_h2g(curve);
}

// ---- The 3D draws ----

void mtMiscDrawDebugQuad(EvtWork* work, const void* camera) {
  static GuestAddress block = 0;
  EvtDrawCalls& c = evt_draw_calls();
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 5);
  if (!v) return;
  const float x0 = static_cast<float>(work->draw.squareX), y0 = static_cast<float>(work->draw.squareY);
  const float x1 = qzpc_ee_add(x0, kSquareSize), y1 = qzpc_ee_add(y0, kSquareSize);
  const float corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  const float z = kwln::near_screen_z(), recip = recip_near_plane(camera);
  for (int i = 0; i < 5; ++i) {
    v[i] = {};
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = z;
    v[i].recipZ = recip;
    v[i].r = 200.0f;
    v[i].g = 80.0f;
    v[i].b = 80.0f;
    v[i].a = 245.0f;
  }
  c.set_state(kStateRaster, 0);
  c.set_state(kStateShade, kGouraud);
  c.set_state(kStateVertexAlpha, 1);
  c.im2d(v, 5);
}

void mtMiscDrawDebugAxes(float size, const SgMatrix* matrix) {
  EvtDrawCalls& c = evt_draw_calls();
  axes_states();
  c.axes(matrix, size, 0);
  const float centre[3] = {matrix->pos.x, matrix->pos.y, matrix->pos.z};
  c.sphere(centre, qzpc_ee_div(size, 6.0f), kHighlight, 0);
}

void FUN_00386e50() {
  for (SceneRes* r = MT_Scene_GetResListHead(kResPoint); r; r = scene_res_at(r->next)) {
    SgMatrix m;
    MT_Scene_BuildResMatrix(&m, r->pos, r->rot);
    // Choice: each resource's cross is the axis cross of the request above (axes and sphere).
    mtMiscDrawDebugAxes(15.0f, &m);
  }
}

void mtMiscDrawDebugPath(const EvtPathBlock* path, int32_t highlighted) {
  EvtDrawCalls& c = evt_draw_calls();
  // Mend: a segment count beyond the block's 25 points is cut to what the block holds.
  const int32_t n = path->segments > 8 ? 8 : path->segments;
  if (n == 0) return;  // a path without segments draws nothing
  for (int32_t i = 0; i <= 3 * n; ++i) {
    const float* p = path->points[i];
    // Choice: the highlighted point is drawn as highlighted only, not also as handle or anchor.
    if (i == highlighted) {
      c.sphere(p, 15.0f, kHighlight, 0);
    } else if (i % 3 != 0) {
      const SgMatrix m = at_point(p);
      mtMiscDrawDebugAxes(20.0f, &m);
    } else {
      c.sphere(p, 7.5f, kAnchor, 0);
    }
  }
  for (int32_t s = 0; s < n; ++s) {
    float pieces[2 * kPathPieces][3];
    float previous[3];
    float t = 0.0f;
    bezier(t, &path->points[3 * s], previous);
    for (int k = 0; k < kPathPieces; ++k) {
      t = qzpc_ee_add(t, kPathStep);
      std::memcpy(pieces[2 * k], previous, 12);
      bezier(t, &path->points[3 * s], previous);
      std::memcpy(pieces[2 * k + 1], previous, 12);
    }
    c.line_list(pieces, 2 * kPathPieces, kWhite);
  }
}

GuestAddress mtMiscUpdateEventDraw3DTask(KwlnTask* task) {
  EvtWork* w = parent_work(task);
  if (!w) return 0;
  EvtDrawCalls& c = evt_draw_calls();
  void* camera = c.main_camera();
  if (!camera || !c.begin_update(camera)) return 0;
  auto& d = w->draw;
  if (d.squareFlag) {
    mtMiscDrawDebugQuad(w, camera);
    d.squareFlag = 0;
  }
  if (d.axesFlag) {
    SgMatrix m;
    std::memcpy(&m, d.axesMatrix, sizeof m);
    mtMiscDrawDebugAxes(d.axesSize, &m);
    d.axesFlag = 0;
  }
  if (d.resAxesFlag) {
    FUN_00386e50();
    d.resAxesFlag = 0;
  }
  if (d.sphereFlag) {
    c.sphere(d.sphereCentre, d.sphereRadius, kHighlight, 0);
    d.sphereFlag = 0;
  }
  if (d.pathFlag) {
    if (d.pathBlock) mtMiscDrawDebugPath(qz_guest_ptr<EvtPathBlock>(d.pathBlock), d.pathHighlight);
    d.pathFlag = 0;
  }
  c.end_update(camera);
  return 0;
}
QZ_HOSTFN(mtMiscUpdateEventDraw3DTask, "ip");

// ---- The 2D draw ----

void mtMiscDrawCurvePreview(const float* curve) {
  EvtDrawCalls& c = evt_draw_calls();
  auto screen_x = [](float x) { return qzpc_ee_add(kBoxX, kBoxSize * x); };
  auto screen_y = [](float y) { return qzpc_ee_add(kBoxY, kBoxSize * qzpc_ee_sub(1.0f, y)); };
  draw_box(kBoxX, kBoxY, kBoxSize, kBoxSize, 8.0f, kBoxColour);
  // Choice: a control point's square has its top-left corner at the point.
  draw_box(screen_x(curve[0]), screen_y(curve[2]), 3.0f, 3.0f, 7.0f, kPointColour);
  draw_box(screen_x(curve[1]), screen_y(curve[3]), 3.0f, 3.0f, 7.0f, kPointColour);
  draw_box(36.0f, 72.0f, 160.0f, 36.0f, 7.0f, kBoxColour);
  // Choice: the text lines' formats (console data not known to this build).
  char line[64];
  std::snprintf(line, sizeof line, "P1 %.3f %.3f", static_cast<double>(curve[0]), static_cast<double>(curve[2]));
  c.text(36, 72, 7.0f, 0, line);
  std::snprintf(line, sizeof line, "P2 %.3f %.3f", static_cast<double>(curve[1]), static_cast<double>(curve[3]));
  c.text(36, 84, 7.0f, 0, line);
  c.text(36, 96, 7.0f, 0, "FUNCTION CURVE");
  // Choice: the curve's end points (console data not known to this build) are (0, 0) and (1, 1).
  const float points[4][3] = {{0.0f, 0.0f, 0.0f}, {curve[0], curve[2], 0.0f}, {curve[1], curve[3], 0.0f}, {1.0f, 1.0f, 0.0f}};
  float t = 0.0f, previous[3];
  bezier(t, points, previous);
  for (int k = 0; k < kCurvePieces; ++k) {
    t = qzpc_ee_add(t, kCurveStep);
    float next[3];
    bezier(t, points, next);
    const float a[2] = {screen_x(previous[0]), screen_y(previous[1])};
    const float b[2] = {screen_x(next[0]), screen_y(next[1])};
    c.line(4.0f, a, b, kCurveColour);
    std::memcpy(previous, next, sizeof previous);
  }
}

GuestAddress mtMiscUpdateEventDraw2DTask(KwlnTask* task) {
  EvtWork* w = parent_work(task);
  if (!w || !w->draw.curveFlag) return 0;
  if (w->draw.curve) mtMiscDrawCurvePreview(qz_guest_ptr<float>(w->draw.curve));
  w->draw.curveFlag = 0;
  return 0;
}
QZ_HOSTFN(mtMiscUpdateEventDraw2DTask, "ip");

// ---- The tasks ----

void mtMiscCreateEventDrawTasks(KwlnTask* parent) {
  kwlnTaskCreate(parent, "event Draw 3D", kDraw3DPriority, mtMiscUpdateEventDraw3DTask, nullptr, nullptr);
  kwlnTaskCreate(parent, "event Draw 2D", kDraw2DPriority, mtMiscUpdateEventDraw2DTask, nullptr, nullptr);
}
