// The mini-map's mask and stair icon tasks.
#include "Pennick/w_misc_smap_mask.h"

#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kMaskBoxfillType = 3;  // priority 6310
constexpr int32_t kMaskDepth = 1;
constexpr float kStaireDepth = 4.0f;

template <class W>
W* work_of(KwlnTask* task) {
  // A null task gives null work, so callers need one check for both cases.
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// Rectangle i's top-left corner and size around the box (bx, by).
struct Rect {
  float x, y;
  int32_t width, height;
};
// The four rectangles interlock around a box of side 126, each starting where its neighbour ends.
// With the box at (100, 50) the edges are left 24, right 226, above -26 and below 176. In mini-map
// mode the first fill then covers x 100 to 311 and y -26 to 50, and the last x 226 to 311 and y 50
// to 252.
Rect mask_rect(int i, uint8_t mode, float bx, float by) {
  const float left = qzpc_ee_sub(bx, 76.0f), right = qzpc_ee_add(bx, 126.0f);
  const float above = qzpc_ee_sub(by, 76.0f), below = qzpc_ee_add(by, 126.0f);
  // Any mode other than the floor map's frames the mini-map's box.
  if (mode != 1) {
    const Rect mini[4] = {{bx, above, 211, 76}, {left, above, 76, 202}, {left, below, 202, 76}, {right, by, 85, 202}};
    return mini[i];
  }
  // The top and left fills start at y 0, so their heights depend on the box: with by 50 they are
  // 50 and 176.
  const Rect floor[4] = {{bx, 0.0f, 320, qzpc_ee_ftoi(by)},
                         {left, 0.0f, 76, qzpc_ee_ftoi(below)},
                         {left, below, 202, 76},
                         {right, by, 320, 202}};
  return floor[i];
}

}  // namespace

// ---- Mask ----

KwlnTask* W_Misc_CreateSmapMaskDrawTask(KwlnTask* parent, uint64_t box, int8_t viewSize, uint8_t mode) {
  // Only records the request; the fills are made on the first update. Once the task exists it owns
  // the work, which its destroy callback frees.
  auto* w = static_cast<SmapMaskDraw*>(sg_calloc(1, sizeof(SmapMaskDraw), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kSmapMaskTaskName, kSmapMaskPriority, W_Misc_UpdateSmapMaskDrawTask,
                                  W_Misc_DestroySmapMaskDrawTask, w);
  if (!task) {
    sg_free(w);  // Mended: no task record to own the work, so it is freed here.
    return nullptr;
  }
  // The halves are float bit patterns, so they are copied, not converted: 0x4248000042C80000 gives
  // x 100 and y 50.
  const uint32_t x = static_cast<uint32_t>(box), y = static_cast<uint32_t>(box >> 32);
  w->built = 0;
  std::memcpy(&w->boxX, &x, 4);
  std::memcpy(&w->boxY, &y, 4);
  w->halfView = static_cast<int8_t>(viewSize / 2);
  w->mode = mode;
  return task;
}

// Builds the frame once. Box and mode are read only in that pass, so changing them afterwards
// moves nothing.
GuestAddress W_Misc_UpdateSmapMaskDrawTask(KwlnTask* task) {
  SmapMaskDraw* w = work_of<SmapMaskDraw>(task);
  if (!w || w->built == 1) return 0;
  for (int i = 0; i < 4; ++i) {
    KwlnTask* fill = W_Misc_CreateBoxfillProcTask(task, w->boxX, w->boxY, kMaskBoxfillType);
    // The work holds 32-bit guest addresses, not host pointers, which its fixed 128-byte layout
    // relies on; 0 stands for no fill.
    w->rectangles[i] = fill ? qz_h2g(fill) : 0;
    const Rect r = mask_rect(i, w->mode, w->boxX, w->boxY);
    w->positions[i][0] = r.x;
    w->positions[i][1] = r.y;
    // The corner is passed separately as x and y, so the rectangle's own first pair stays 0.
    w->sizes[i][0] = w->sizes[i][1] = 0;
    w->sizes[i][2] = r.width;
    w->sizes[i][3] = r.height;
    W_Misc_SetBoxfillRect(fill, r.x, r.y, w->sizes[i]);
    W_Misc_SetBoxfillColor(fill, 0, 0, 0, 0);
    W_Misc_SetBoxfillDepth(fill, kMaskDepth);
  }
  w->built = 1;
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateSmapMaskDrawTask, "ip");

// Frees the work alone; the fills are separate tasks created under this one.
void W_Misc_DestroySmapMaskDrawTask(KwlnTask* task) { sg_free(work_of<SmapMaskDraw>(task)); }
QZ_HOSTFN(W_Misc_DestroySmapMaskDrawTask, "vp");

// ---- Stair icon ----

KwlnTask* W_Misc_CreateStaireDispProcTask(KwlnTask* parent) {
  auto* w = static_cast<StaireDisp*>(sg_calloc(1, sizeof(StaireDisp), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kStaireDispTaskName, kStaireDispPriority, W_Misc_UpdateStaireDispProcTask,
                                  W_Misc_DestroyStaireDispProcTask, w);
  if (!task) {
    sg_free(w);  // Mended: no task record to own the work, so it is freed here.
    return nullptr;
  }
  // The icon starts hidden and draws nothing until its shown flag is set.
  w->x = w->y = 0;
  w->shown = 0;
  return task;
}

GuestAddress W_Misc_UpdateStaireDispProcTask(KwlnTask* task) {
  StaireDisp* w = work_of<StaireDisp>(task);
  if (!w || w->shown == 0) return 0;
  // A new sprite is made on each update while the icon is shown; no handle is kept in the work.
  const GuestAddress a = campD8MakeSprite(0, qz_guest_read32(kSmapSpriteSet), kStaireFrame);
  if (!a) return 0;  // Mended: no sprite record this frame, nothing to draw.
  // The size is only recorded; the sprite goes to x, y without centring.
  w->width = qzpc_ee_ftoi(func_001126b0(a));
  w->height = qzpc_ee_ftoi(func_00112740(a));
  auto* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->depth = kStaireDepth;
  sp->x = w->x;
  sp->y = w->y;
  sp->fade = 0;
  campD8SetSprite(a, 1);
  campD8SubmitSprite(a);
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateStaireDispProcTask, "ip");

void W_Misc_DestroyStaireDispProcTask(KwlnTask* task) { sg_free(work_of<StaireDisp>(task)); }
QZ_HOSTFN(W_Misc_DestroyStaireDispProcTask, "vp");

// Clears only the flag, so the last position stays in the work. A null task is ignored.
void FUN_004302a0(KwlnTask* task) {
  if (StaireDisp* w = work_of<StaireDisp>(task)) w->shown = 0;
}
QZ_NATIVE(0x4302A0, FUN_004302a0, "vp");
