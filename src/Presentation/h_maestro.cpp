// The 2D animation player task "H_DrawMaestro": opens an .anm file as an engine stream, reads its
// maestro, places the maestro's scene on the 640 x 448 2D screen and, once its owner asks it to
// play, advances it by 1/30 s per update and draws it with a global alpha. At the end it ends
// itself, stays on the last picture, or rewinds and waits, as the owner chose.
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_stream.h"

namespace {

constexpr const char* kTaskName = "H_DrawMaestro";
constexpr uint32_t kWorkHint = 0x40000;
constexpr uint32_t kMaestroChunk = 0x1B1;
constexpr float kNearClip = 50.0f;
constexpr float kFlatDepthFactor = 1.01f;  // 0x3F8147AE
constexpr uint32_t kStepBits = 0x3D088889;  // 1/30 s

float step() {
  float f;
  std::memcpy(&f, &kStepBits, 4);
  return f;
}

HMaestroWork* work_of(KwlnTask* task) {
  return task ? static_cast<HMaestroWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

float near_clip_of(const void* camera) {
  float f;
  std::memcpy(&f, static_cast<const uint8_t*>(camera) + kSgCameraNearClip, 4);
  return f;
}

// Ends the camera's update, sets its near clip distance and begins the update again.
void set_near_clip(void* camera, float distance) {
  qzsg_SgCameraEndUpdate(camera);
  qzsg_SgCameraSetNearClipPlane(camera, distance);
  qzsg_SgCameraBeginUpdate(camera);
}

// The first animation of the maestro and its props (the first node of its node list).
Sgt2dAnimNode* first_node(GuestAddress maestro) {
  const GuestAddress n = maestro ? FUN_004b4a60(maestro, 0) : 0;
  return n ? qz_guest_ptr<Sgt2dAnimNode>(n) : nullptr;
}

// 1 when the first animation's next step reaches its final key frame list.
bool at_end(const HMaestroWork* w) {
  Sgt2dAnimNode* n = first_node(w->maestro);
  // Mend: a maestro without animations has nothing to play: it counts as at its end.
  if (!n) return true;
  const float final_time = Sgt2dAnimGetFinalKeyFrameListTime(qz_h2g(&n->anim));
  const float now = Sgt2dAnimGetCurrentTime(&n->anim);
  return now + step() >= final_time;
}

// State 1: the stream, the maestro chunk and the maestro; false when the task ends.
bool open_and_read(HMaestroWork* w) {
  void* s = qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, w->fileName);
  if (!s) {
    qzpf_printf("STREAM OPEN ERROR MAESTRO \n", 0);
    return false;
  }
  w->stream = qz_h2g(s);
  if (!qzsg_SgStreamFindChunk(s, kMaestroChunk, nullptr, nullptr)) {
    qzpf_printf("FIND CHUMK ERROR MAESTRO \n", 0);
    qzsg_SgStreamClose(s, nullptr);
    w->stream = 0;
    return false;
  }
  void* m = func_004b45b0(0, s);
  w->maestro = m ? qz_h2g(m) : 0;
  w->state = kMaestroRead;
  return true;
}

// State 2: the stream closed, the scene placed on the screen.
void place_scene(HMaestroWork* w) {
  if (w->stream) qzsg_SgStreamClose(qz_g2h(w->stream), nullptr);
  w->stream = 0;
  // Mend: a stream whose maestro could not be read leaves nothing to place; the task waits built
  // and draws nothing.
  if (w->maestro) {
    w->scene = func_004b4d60(w->maestro);
    if (w->scene) {
      func_004ae070(w->scene, 1.0f, 1.0f);
      func_004ae0c0(w->scene, 0.0f, 448.0f);
      func_004aef60(qz_g2h(w->scene));
    }
  }
  func_004a9bf0();
  w->state = kMaestroBuilt;
}

// State 4: advance, draw; false when the animation has ended and the task does not stay.
bool play(HMaestroWork* w, void* camera) {
  const float flat = near_clip_of(camera) * kFlatDepthFactor;
  func_004aa3d0(flat);
  func_004aa410(camera);
  if (!w->maestro) return w->stayAtEnd != 0;  // Mend: nothing was read: nothing to advance or draw.
  bool goes_on = true;
  if (w->hold) {
    func_004b5000(w->maestro, 0.0f);
  } else if (w->loop) {
    w->frameCounter = w->frameCounter + 1.0f;
    func_004b5000(w->maestro, step());
  } else if (at_end(w)) {
    func_004b5000(w->maestro, 0.0f);
    goes_on = w->stayAtEnd != 0;
  } else {
    w->frameCounter = w->frameCounter + 1.0f;
    func_004b5000(w->maestro, step());
  }
  func_004b4c70(w->maestro);
  func_004b3cc0(w->maestro);
  kwln::set_render_states({{8, 0}, {6, 0}, {7, 2}, {9, 2}, {12, 1}, {10, 5}, {11, 6}, {9, 2}, {12, 1}});
  if (w->scene) {
    // The colour record lives in engine memory for the call; the scene copies it.
    if (auto* colour = static_cast<float*>(kwln::sg_malloc(16, kWorkHint))) {
      colour[0] = colour[1] = colour[2] = 1.0f;
      colour[3] = w->alpha;
      func_004ae110(w->scene, qz_h2g(colour));
      kwln::sg_free(colour);
    }
  }
  func_004aaa60();
  func_004a9bf0();
  func_004aaa60();
  if (w->scene) func_004ae060(w->scene);
  func_004b5330(w->maestro);
  func_004aad50();
  func_004aad50();
  return goes_on;
}

}  // namespace

KwlnTask* H_Maestro_CreateTask(KwlnTask* parent, uint32_t priority, const char* name) {
  auto* w = static_cast<HMaestroWork*>(kwln::sg_calloc(1, sizeof(HMaestroWork), kWorkHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kTaskName, priority, H_Maestro_UpdateTask, H_Maestro_DestroyTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  // Mend: a name longer than the field is cut to fit with its terminator.
  std::strncpy(w->fileName, name ? name : "", sizeof w->fileName - 1);
  w->fileName[sizeof w->fileName - 1] = 0;
  w->loop = 0;
  w->alpha = 1.0f;
  return task;
}

int H_Maestro_FinishedInit(KwlnTask* task) {
  const HMaestroWork* w = work_of(task);
  return w && w->state >= kMaestroBuilt ? 1 : 0;
}

void H_Maestro_RequestDraw(KwlnTask* task) {
  if (HMaestroWork* w = work_of(task)) w->state = kMaestroPlaying;
}

void H_Maestro_SetShouldLoop(KwlnTask* task, int32_t loop) {
  if (HMaestroWork* w = work_of(task)) w->loop = loop;
}

void func_00111f10(KwlnTask* task, int32_t hold) {
  if (HMaestroWork* w = work_of(task)) w->hold = hold;
}
QZ_NATIVE(0x111F10, func_00111f10, "vpi");

void H_Maestro_00111f20(KwlnTask* task, int32_t stay) {
  if (HMaestroWork* w = work_of(task)) w->stayAtEnd = stay;
}
QZ_NATIVE(0x111F20, H_Maestro_00111f20, "vpi");

void func_00111ca0(KwlnTask* task, int32_t rewind) {
  if (HMaestroWork* w = work_of(task)) w->rewindAtEnd = rewind;
}
QZ_NATIVE(0x111CA0, func_00111ca0, "vpi");

void H_Maestro_SetAlphaMult(KwlnTask* task, float alpha) {
  if (HMaestroWork* w = work_of(task)) w->alpha = alpha;
}

int H_Maestro_00111cb0(KwlnTask* task) {
  const HMaestroWork* w = work_of(task);
  if (!w || w->state != kMaestroPlaying) return 1;
  return at_end(w) ? 1 : 0;
}
QZ_NATIVE(0x111CB0, H_Maestro_00111cb0, "ip");

void H_Maestro_00111c50(KwlnTask* task) {
  HMaestroWork* w = work_of(task);
  if (!w) return;
  if (Sgt2dAnimNode* n = first_node(w->maestro)) Sgt2dAnimGotoKeyFrameListByIndex(&n->anim, qz_h2g(&n->props), 0);
  w->state = kMaestroBuilt;
}
QZ_NATIVE(0x111C50, H_Maestro_00111c50, "vp");

GuestAddress H_Maestro_UpdateTask(KwlnTask* task) {
  HMaestroWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  void* camera = kwlnGetMainCamera();
  // Mend: without a main camera there is no near plane to set the 2D device up with; the task
  // waits where it is.
  if (!camera) return 0;
  const float saved = near_clip_of(camera);
  set_near_clip(camera, kNearClip);
  func_004aa390(0.5f);
  func_004aa3d0(near_clip_of(camera) * kFlatDepthFactor);
  func_004a9f20(0.0f, 0.0f, 640.0f, 448.0f);
  func_004aa410(camera);
  bool goes_on = true;
  switch (w->state) {
    case kMaestroCreated:
      if (w->loadFlag) {
        HCdvdRequest* r = H_Cdvd_Request(w->fileName, 0);
        w->fileRequest = r ? qz_h2g(r) : 0;
      }
      w->state = kMaestroOpening;
      w->frameCounter = 0.0f;
      [[fallthrough]];
    case kMaestroOpening:
      // Mend: a failed request goes on to the open, whose failure ends the task (the console
      // waited for ever).
      if (w->loadFlag && w->fileRequest && !H_Cdvd_IsFileLoaded(qz_guest_ptr<HCdvdRequest>(w->fileRequest)) &&
          !cdvd::request_failed(qz_guest_ptr<HCdvdRequest>(w->fileRequest)))
        break;
      goes_on = open_and_read(w);
      break;
    case kMaestroRead:
      place_scene(w);
      break;
    case kMaestroBuilt:
      break;
    case kMaestroPlaying:
      if (!play(w, camera)) {
        if (w->rewindAtEnd) H_Maestro_00111c50(task);
        else goes_on = false;
      }
      break;
    default:
      break;
  }
  set_near_clip(camera, saved);
  return goes_on ? 0 : kKwlnTaskEnd;
}
QZ_HOSTFN(H_Maestro_UpdateTask, "ip");

void H_Maestro_DestroyTask(KwlnTask* task) {
  HMaestroWork* w = work_of(task);
  if (!w) return;
  if (w->fileRequest) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(w->fileRequest));
  w->fileRequest = 0;
  // Mend: a stream still open (the task destroyed between its read and its placing) is closed.
  if (w->stream) qzsg_SgStreamClose(qz_g2h(w->stream), nullptr);
  w->stream = 0;
  if (w->maestro) FUN_004b4410(w->maestro);
  w->maestro = 0;
  kwln::sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(H_Maestro_DestroyTask, "vp");
