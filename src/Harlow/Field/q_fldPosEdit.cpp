// The field editor's position editor ("create Pos" and the position list) and the editors'
// steering of a marker or an NPC from pad 0.
#include <cstdio>
#include <cstring>

#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldEdit.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Runs two editor tasks as state machines over the same kind of work record, and moves a marker or
// an NPC controller from the pad. The first task asks for a resource ID, creates the scene point
// and its marker, lets the user steer the marker and then stores both in an editor record. The
// second lists those records and moves or deletes the chosen one. While steering, only the marker
// moves; the scene resource follows when the position is stored. In both tasks a state without a
// case of its own ends the task.
constexpr uint32_t kStyle = 2;
constexpr int32_t kDeadZone = 48;
constexpr float kStickSpeed = 0.12f, kTurnSpeed = -0.025f, kLift = 10.0f;
constexpr uint8_t sPlacedColor[4] = {0xA8, 0x00, 0x00, 0xA8};
constexpr uint8_t sPickedColor[4] = {0x00, 0xA8, 0xA8, 0xA8};

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return at<KwlnTask>(a); }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
const HPadRecord* pad0() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
FldPosEditWork* work(KwlnTask* task) { return static_cast<FldPosEditWork*>(kwlnTaskGetWorkData(task)); }
// Destroys the task and clears the caller's word, so that a second call on the same word does
// nothing.
void end_task(GuestAddress& word) {
  if (KwlnTask* t = task_at(word)) kwlnTaskDestroyWithHierarchy(t);
  word = 0;
}
int32_t value(KwlnTask* box, int32_t id) { return fld_edit_value(box, id); }
int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// ---- Descriptors of this unit ----
HrlLboxDescriptor sFldPosEditDescriptors[2];
void qz_ginit_1() {
  // The order is relied on by the create task: it reads the ID from entry 0 and takes a cross on
  // entry 1 as the request to create. The ID runs from 0 to 1023.
  sFldPosEditDescriptors[0] = {qz_h2g("RESID"), kLboxInt, 0, 0, 0, 1023, 0, 0};
  sFldPosEditDescriptors[1] = {qz_h2g("CREATE!!"), kLboxPlain, 0, 0, 0, 0, 0, 0};
}
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// The main camera's yaw in degrees (0 without a camera).
float camera_yaw() {
  auto* camera = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (!camera || !camera->frame) return 0.0f;
  return QDraw_MatrixYawDeg(qzsg_SgFrameGetLTM(qz_g2h(camera->frame)));
}

// Gives one interface to both kinds of target: with a controller the marker is ignored and may be
// null, without one the marker is used.
void position_of(KwlnTask* marker, KwlnTask* controller, float* p) {
  if (controller) Q_FldFrame_CtlGetPos(p, controller);
  else Q_Draw_CopyPositionCenter(p, marker);
}
void set_position(KwlnTask* marker, KwlnTask* controller, const float* p) {
  if (controller) Q_FldFrame_CtlSetPosition(controller, p);
  else Q_Draw_SetPositionPos(marker, p);
}

// The scene resource follows its record's matrix.
void place(uint16_t resId, const SgMatrix* m) {
  // The angles are taken from the matrix in the order pitch, yaw, roll, in degrees.
  const float angles[3] = {QDraw_MatrixPitchDeg(m), QDraw_MatrixYawDeg(m), QDraw_MatrixRollDeg(m)};
  fld_edit_calls().place(resId, &m->pos.x, angles);
}

KwlnTask* create(KwlnTask* parent, uint32_t base, const char* name, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy) {
  // The work is zeroed, so both tasks begin in state 0. Once the task exists its destroy function
  // frees the work; if creation fails it is freed here.
  auto* w = static_cast<FldPosEditWork*>(sg_calloc(1, sizeof(FldPosEditWork), kDevAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, base, name, update, destroy, w);
  if (!task) sg_free(w);
  return task;
}

}  // namespace

// Applies one frame of pad input and returns 1 when the caller may go on to look at cross and
// circle. It returns 0 while a height button or square is held, so a position cannot be confirmed
// or cancelled on those frames. Moving and turning do not hold the caller back.
int32_t fld_edit_steer(KwlnTask* marker, KwlnTask* controller) {
  const HPadRecord* p = pad0();
  const uint16_t held = p->held;
  // Centres the stick bytes on 0, giving -128 to 127. The direction buttons then replace an axis
  // with full deflection, and where opposite buttons are held the later test wins.
  int32_t z = p->leftY - 128, x = p->leftX - 128;
  if (held & kPadUp) z = -128;
  if (held & kPadDown) z = 128;
  if (held & kPadLeft) x = -128;
  if (held & kPadRight) x = 128;
  if (magnitude(x) > kDeadZone || magnitude(z) > kDeadZone) {
    SgMatrix turn{};
    turn.right = SgV3d{1, 0, 0};
    turn.up = SgV3d{0, 1, 0};
    turn.at = SgV3d{0, 0, 1};
    turn.flags = 0x20003;
    const SgV3d yAxis{0, 1, 0};
    // The matrix starts as an identity with no translation, so transforming a point by it only
    // turns the direction by the camera's yaw. This makes the movement relative to the view.
    qzsg_SgMatrixRotate(&turn, &yAxis, camera_yaw(), CombinePostConcat);
    const SgV3d v{static_cast<float>(x), 0.0f, static_cast<float>(z)};
    SgV3d n{}, d{};
    qzsg_SgV3dNormalize(&n, &v);
    // Up on the pad is negative z, so the sign is reversed to make it point along the positive z
    // axis before the turn.
    n = SgV3d{-n.x, -n.y, -n.z};
    qzsg_SgV3dTransformPoint(&d, &n, &turn);
    // The speed comes from the sum of both axes, since the direction is a unit vector. One axis at
    // 128 moves 128 x 0.12 / 2 = 7.68 per call, and both at 128 move 15.36.
    const float distance = qzpc_ee_div(static_cast<float>(magnitude(x) + magnitude(z)) * kStickSpeed, 2.0f);
    if (controller) Q_FldFrame_CtlMoveInDir(distance, controller, &d.x);
    else Q_Draw_MovePositionInDir(marker, &d.x, distance);
  }
  const int32_t r = p->rightX - 128;
  if (magnitude(r) > kDeadZone) {
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    // Full left, -128, turns by 3.2 degrees per call; full right, 127, by -3.175.
    const float degrees = static_cast<float>(r) * kTurnSpeed;
    if (controller) Q_FldFrame_CtlRotate(controller, axis, degrees);
    else Q_Draw_RotatePosition(marker, axis, degrees);
  }
  if (held & (kPadR2 | kPadL1 | kPadL2 | kPadR1)) {
    float pos[3];
    position_of(marker, controller, pos);
    // R2 and L1 subtract 10 from y, L2 and R1 add 10. With buttons of both pairs held, the
    // subtraction wins.
    pos[1] = held & (kPadR2 | kPadL1) ? qzpc_ee_sub(pos[1], kLift) : qzpc_ee_add(pos[1], kLift);
    set_position(marker, controller, pos);
    return 0;
  }
  if (held & kPadSquare) {
    if (controller) Q_FldFrame_SnapToGround(controller);
    else func_001a5000(marker);
    return 0;
  }
  return 1;
}

KwlnTask* Q_FldPosEdit_CreateCreatePosTask(KwlnTask* parent) {
  return create(parent, kFldPosEditPriority, "create Pos", Q_FldPosEdit_UpdateCreatePosTask,
                Q_FldPosEdit_DestroyCreatePosTask);
}
// The position list's name is the one its creator gives it.
KwlnTask* Q_FldPosEdit_CreateCreateNpcListTask(KwlnTask* parent) {
  return create(parent, kFldPosListPriority, "create Npc list", Q_FldPosEdit_UpdateCreateNpcListTask,
                Q_FldPosEdit_DestroyCreateNpcListTask);
}
void Q_FldPosEdit_DestroyCreatePosTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldPosEdit_DestroyCreatePosTask, "vp");
void Q_FldPosEdit_DestroyCreateNpcListTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldPosEdit_DestroyCreateNpcListTask, "vp");

GuestAddress Q_FldPosEdit_UpdateCreatePosTask(KwlnTask* task) {
  FldPosEditWork* w = work(task);
  const uint16_t pressed = pad0()->pressed;
  const bool cross = pressed & kPadCross, circle = pressed & kPadCircle;
  switch (w->state) {
    case 0: {
      KwlnTask* box = Q_SceneDraw_CreateHrlListBoxTask(task, 32, 32, kStyle);
      if (!box) return 0;
      w->box = g(box);
      sdkLboxAddDescriptors(box, sFldPosEditDescriptors, 2);
      sdkLboxSetRequest(box, 1);
      w->state = 1;
      return 0;
    }
    case 1: {
      KwlnTask* box = task_at(w->box);
      if (cross && sdkLboxGetSelectedId(box) == 1) {
        const auto id = static_cast<uint16_t>(value(box, 0));
        // An ID whose record already exists is refused before anything is created, so the user can
        // change the number in the same box and try again.
        if (Q_VPad_FindFieldTaskNode(static_cast<uint16_t>((id & kFldEditIndexMask) + kFldEditResPosBase))) {
          Q_SceneDraw_ShowDebugText(g(task), 0, 180, "already exist resource ID");
          return 0;
        }
        w->resId = static_cast<uint16_t>(fld_edit_calls().create_point(id));
        // The marker gets no parent, so it is not a child of this task and can stay with the
        // record after the editor closes.
        w->marker = g(Q_Draw_CreatePositionTask(nullptr));
        end_task(w->box);
        w->state = 2;
      } else if (!cross && circle) {
        // State 3 has no case, so the next update ends the task.
        w->state = 3;
      }
      return 0;
    }
    case 2: {
      KwlnTask* marker = task_at(w->marker);
      if (!fld_edit_steer(marker, nullptr)) return 0;
      if (circle) {
        // Cancelling takes back both things made in state 1, the scene resource and the marker,
        // and state 0 then opens a new ID box.
        fld_edit_calls().destroy_res(w->resId);
        end_task(w->marker);
        w->state = 0;
      } else if (cross) {
        if (FldEditPosNode* n = Q_VPad_AllocFieldTaskNode()) {
          n->resId = w->resId;
          n->marker = w->marker;
          n->matrix = *Q_Draw_GetPositionMatrix(marker);
          place(n->resId, &n->matrix);
        }
        w->marker = 0;  // the record's marker now
        w->state = 0;
      }
      return 0;
    }
    default: return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_FldPosEdit_UpdateCreatePosTask, "ip");

GuestAddress Q_FldPosEdit_UpdateCreateNpcListTask(KwlnTask* task) {
  FldPosEditWork* w = work(task);
  const uint16_t pressed = pad0()->pressed;
  const bool cross = pressed & kPadCross, circle = pressed & kPadCircle;
  KwlnTask* box = task_at(w->box);
  switch (w->state) {
    case 0: {
      w->count = 0;
      const int32_t count = fld_edit_list_box(
          task, Q_VPad_GetFieldEditorNodes()[1], w->box,
          [](GuestAddress a, char* text, size_t size) {
            std::snprintf(text, size, "ResID=%04d", at<FldEditPosNode>(a)->resId & kFldEditIndexMask);
          },
          [](GuestAddress a) { return at<FldEditPosNode>(a)->next; });
      // A negative count leaves the state at 0, so the list is tried again on the next update.
      if (count < 0) return 0;
      w->count = count;
      if (w->count == 0) {
        end_task(w->box);
        w->state = 6;
        return 0;
      }
      // The word is read again here because box was fetched before the list was built.
      sdkLboxSetRequest(task_at(w->box), 1);
      w->state = 1;
      return 0;
    }
    case 1: {
      // Sets all markers back to the placed colour on each update before the selected one is
      // coloured, so the highlight follows the selection. Each row's value is the address of its
      // record.
      for (int32_t i = 0; i < w->count; ++i)
        if (auto* n = at<FldEditPosNode>(static_cast<GuestAddress>(value(box, i))))
          if (KwlnTask* m = task_at(n->marker)) Q_Draw_SetPositionColor(m, sPlacedColor);
      auto* picked = at<FldEditPosNode>(static_cast<GuestAddress>(value(box, sdkLboxGetSelectedId(box))));
      if (picked && task_at(picked->marker)) Q_Draw_SetPositionColor(task_at(picked->marker), sPickedColor);
      if (cross && picked) {
        end_task(w->box);
        // The marker and ID are copied out of the record. The marker still belongs to the record,
        // so this task must not destroy it.
        w->marker = picked->marker;
        w->resId = picked->resId;
        w->box = g(fld_edit_two_entry_box(task, 32, 32, "MOVE POS", "DELETE POS"));
        w->state = 2;
      } else if (circle) {
        end_task(w->box);
        w->state = 6;
      }
      return 0;
    }
    case 2: w->state = 3; return 0;
    case 3:
      if (cross) {
        const int32_t id = sdkLboxGetSelectedId(box);
        // Entry 0 moves and entry 1 deletes. Either choice turns off the action box's request, and
        // the states that follow turn it on again when they return here.
        if (id == 1) {
          w->confirm = g(fld_edit_two_entry_box(task, 300, 220, "NO", "YES"));
          sdkLboxSetRequest(box, 0);
          w->state = 5;
        } else if (id == 0) {
          sdkLboxSetRequest(box, 0);
          w->state = 4;
        }
      }
      // Mend: circle on the frame whose cross opened a box or started a move waits for the next frame,
      // so that no confirmation box is left open with the action box gone.
      if (circle && w->state == 3) {
        end_task(w->box);
        w->state = 0;
      }
      return 0;
    case 4: {
      KwlnTask* marker = task_at(w->marker);
      // Cross and circle both end the move and store the position; there is no way back to the old
      // one.
      if (!fld_edit_steer(marker, nullptr) || !(cross || circle)) return 0;
      // The record is looked up again by its ID, and the matrix and the scene resource are updated
      // only if it is found.
      if (FldEditPosNode* n = Q_VPad_FindFieldTaskNode(w->resId)) {
        n->matrix = *Q_Draw_GetPositionMatrix(marker);
        place(n->resId, &n->matrix);
      }
      sdkLboxSetRequest(box, 1);
      w->state = 3;
      return 0;
    }
    case 5:
      if (cross) {
        if (sdkLboxGetSelectedId(task_at(w->confirm)) == 1) {
          // State 0 builds the list afresh, because its rows hold record addresses and one of them
          // is about to be freed.
          w->state = 0;
          Q_VPad_FreeFieldTaskNode(Q_VPad_FindFieldTaskNode(w->resId), 1);
          w->marker = 0;
          end_task(w->box);
        } else {
          w->state = 3;
          sdkLboxSetRequest(box, 1);
        }
        // Both answers close the confirmation box. Circle has no effect in this state.
        end_task(w->confirm);
      }
      return 0;
    default: return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_FldPosEdit_UpdateCreateNpcListTask, "ip");
