// The cursor rectangle task.
#include "Kernel/h_cursor.h"

#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Draws one rectangle from a zeroed work block that hangs on a task. H_Cursor_CreateTask makes the
// block and hands it to the task, and the setters afterwards change just that block.
// H_Cursor_UpdateTask turns the current values into four vertices whenever it draws, so a change
// shows at the next update. H_Cursor_DestroyTask frees the block.
constexpr uint32_t kCursorPriority = 6335;
constexpr uint32_t kEngineMemoryHint = 0x40000;

HCursorWork* work_of(KwlnTask* task) { return static_cast<HCursorWork*>(kwlnTaskGetWorkData(task)); }

void set_colours(HCursorWork* w, uint32_t colour) {
  for (uint32_t& c : w->colours) c = colour;
}

// Corners go in strip order: top left, top right, bottom left, bottom right. With x 100, y 50,
// rect[2] 20 and rect[3] 12 they are (100, 50), (120, 50), (100, 62) and (120, 62); rect[0] and
// rect[1] play no part.
void build_vertices(HCursorWork* w, float near_clip) {
  const float z = qzpc_ee_sub(kwln::near_screen_z(), w->depthOffset);
  const float recip_z = qzpc_ee_div(1.0f, near_clip);
  const float right = qzpc_ee_add(w->x, static_cast<float>(static_cast<int32_t>(w->rect[2])));
  const float bottom = qzpc_ee_add(w->y, static_cast<float>(static_cast<int32_t>(w->rect[3])));
  const float xs[4] = {w->x, right, w->x, right};
  const float ys[4] = {w->y, w->y, bottom, bottom};
  // Clears the fields the loop leaves alone, such as the texture coordinates.
  std::memset(w->vertices, 0, sizeof w->vertices);
  for (int i = 0; i < 4; ++i) {
    SgIm2DVertex& v = w->vertices[i];
    uint8_t rgba[4];
    std::memcpy(rgba, &w->colours[i], sizeof rgba);
    v.x = xs[i];
    v.y = ys[i];
    v.z = z;
    v.recipZ = recip_z;
    v.r = rgba[0];
    v.g = rgba[1];
    v.b = rgba[2];
    v.a = rgba[3];
  }
}

}  // namespace

KwlnTask* H_Cursor_CreateTask(KwlnTask* parent, float depth_offset, float x, float y, const uint32_t* rect,
                              uint32_t colour) {
  // The zeroed block starts with drawState at kCursorNew, one of the two states in which the
  // update draws.
  auto* w = static_cast<HCursorWork*>(kwln::sg_calloc(1, sizeof(HCursorWork), kEngineMemoryHint));
  if (!w) return nullptr;
  KwlnTask* task =
      kwlnTaskCreate(parent, "H CURSOR Draw", kCursorPriority, H_Cursor_UpdateTask, H_Cursor_DestroyTask, w);
  if (!task) {
    kwln::sg_free(w);  // no task to own the work
    return nullptr;
  }
  w->depthOffset = depth_offset;
  w->x = x;
  w->y = y;
  if (rect) std::memcpy(w->rect, rect, sizeof w->rect);  // none given: an empty rectangle
  set_colours(w, colour);
  w->visible = 1;
  return task;
}
QZ_NATIVE(0x1005B0, H_Cursor_CreateTask, "ppxxxpi");

void H_Cursor_SetPos(KwlnTask* task, float x, float y) {
  if (HCursorWork* w = work_of(task)) {
    w->x = x;
    w->y = y;
  }
}
QZ_NATIVE(0x100710, H_Cursor_SetPos, "vpxx");

void H_Cursor_SetRect(KwlnTask* task, const uint32_t* rect) {
  HCursorWork* w = work_of(task);
  if (w && rect) std::memcpy(w->rect, rect, sizeof w->rect);  // none given: the rectangle stays
}
QZ_NATIVE(0x100740, H_Cursor_SetRect, "vpp");

void H_Cursor_SetZOffset(KwlnTask* task, float depth_offset) {
  if (HCursorWork* w = work_of(task)) w->depthOffset = depth_offset;
}
QZ_NATIVE(0x100770, H_Cursor_SetZOffset, "vpx");

void H_Cursor_SetColor(KwlnTask* task, uint32_t colour) {
  if (HCursorWork* w = work_of(task)) set_colours(w, colour);
}
QZ_NATIVE(0x100780, H_Cursor_SetColor, "vpi");

// The pointer leads into the work block itself, so it must not be used after the task is
// destroyed.
uint32_t* H_Cursor_GetShouldDraw(KwlnTask* task) {
  HCursorWork* w = work_of(task);
  return w ? &w->visible : nullptr;
}
QZ_NATIVE(0x100570, H_Cursor_GetShouldDraw, "pp");

GuestAddress H_Cursor_UpdateTask(KwlnTask* task) {
  kwln::set_render_states({{6, 1}, {7, 2}, {8, 1}, {10, 5}, {11, 9}, {9, 2}, {12, 1}, {1, 0}});
  HCursorWork* w = work_of(task);
  if (!w) return 0;
  // Hiding does not end the task: with visible at 0 control falls to the last return, which asks
  // for the end only when drawState is kCursorEnd.
  if (w->visible && (w->drawState == kCursorNew || w->drawState == kCursorDrawn)) {
    auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
    if (!camera) return 0;  // no camera, no depth to draw at
    float near_clip;
    std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
    build_vertices(w, near_clip);
    kwln::im2d_render_primitive(kSgPrimTriStrip, w->vertices, 4);
    w->drawState = kCursorDrawn;
    return 0;
  }
  return w->drawState == kCursorEnd ? kKwlnTaskEnd : 0;
}
QZ_NATIVE(0x100230, H_Cursor_UpdateTask, "ip");

void H_Cursor_DestroyTask(KwlnTask* task) { kwln::sg_free(work_of(task)); }
QZ_NATIVE(0x100580, H_Cursor_DestroyTask, "vp");
