// Debug draw markers: small tasks that draw a wire point, the camera's dead-zone cylinder and a
// position marker (axes and a sphere on a matrix) in the scene, and a colour-box editor that edits
// a colour word through a debug list box.
#include <cstring>

#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr float kPointRadius = 10.0f;
constexpr float kAxisLength = 60.0f, kPositionRadius = 20.0f;
constexpr float kDropDepth = 800.0f, kDropLift = 3.0f;
constexpr uint32_t kIdentityFlags = 0x20003;
constexpr int32_t kColorBoxX = 256, kColorBoxY = 200;
constexpr const char* kChannels[4] = {"RED", "GREEN", "BLUE", "ALPHA"};

template <class T>
T* work(KwlnTask* task) {
  return static_cast<T*>(kwlnTaskGetWorkData(task));
}

// Allocates the work zeroed, so a new marker starts with its draw flag at 0 and stays hidden until
// a setter turns it on. With fixed set, base is the exact priority; otherwise it is only the base
// for the automatic choice. The two create calls take name and base in opposite order.
template <class T>
KwlnTask* create(KwlnTask* parent, uint32_t base, const char* name, KwlnTaskUpdateFn update, bool fixed) {
  auto* w = static_cast<T*>(sg_calloc(1, sizeof(T), kDevAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = fixed ? kwlnTaskCreate(parent, name, base, update, Q_Draw_DestroyTask, w)
                         : kwlnTaskCreateWithAutoPriority(parent, base, name, update, Q_Draw_DestroyTask, w);
  // Without a task no destroy callback will ever run, so the work has to be released here.
  if (!task) sg_free(w);
  return task;
}

// Needed after code writes into the matrix fields directly, as the position setter and the ground
// drop do. The paths that go through the translate and rotate calls do not use it.
void refresh(SgMatrix* m) {
  MatrixTolerances tolerances{};
  qzsg_SgEngineGetMatrixTolerances(&tolerances);
  qzsg_SgMatrixOptimize(m, &tolerances);
  qzsg_SgMatrixUpdate(m);
}

}  // namespace

// ---- Tasks ----

KwlnTask* Q_Draw_CreatePointTask(KwlnTask* parent) {
  return create<DrawPointWork>(parent, kDrawMarkerBasePriority, "draw point", Q_Draw_UpdatePointTask, false);
}
KwlnTask* Q_Draw_CreateCylinderTask(KwlnTask* parent) {
  return create<DrawCylinderWork>(parent, kDrawMarkerBasePriority, "field camera cylinder", Q_Draw_UpdateCylinderTask,
                                  false);
}
// Returns null when either the work or the task could not be made. The marker has no draw flag: it
// shows from its first update on.
KwlnTask* Q_Draw_CreatePositionTask(KwlnTask* parent) {
  KwlnTask* task = create<DrawPositionWork>(parent, kDrawPositionPriority, "position draw", Q_Draw_UpdatePositionTask, true);
  if (!task) return nullptr;
  auto* w = work<DrawPositionWork>(task);
  // The work arrives zeroed, and a matrix with zero axes would collapse the drawn axes to a point,
  // so the identity is written out by hand together with its flags.
  w->matrix.right = SgV3d{1, 0, 0};
  w->matrix.up = SgV3d{0, 1, 0};
  w->matrix.at = SgV3d{0, 0, 1};
  w->matrix.pos = SgV3d{0, 0, 0};
  w->matrix.flags = kIdentityFlags;
  const uint8_t red[4] = {255, 0, 0, 255};
  std::memcpy(w->colour, red, 4);
  return task;
}
// Only the address of the colour is kept. The four bytes belong to the caller and must stay valid
// while the task lives, because the update reads them once and then writes them on each pass.
KwlnTask* Q_Draw_CreateColorBoxTask(KwlnTask* parent, GuestAddress colourWord) {
  KwlnTask* task = create<DrawColorBoxWork>(parent, kDrawColorBoxBasePriority, kDrawColorBoxName, Q_Draw_UpdateColorBoxTask, false);
  if (task) work<DrawColorBoxWork>(task)->colour = colourWord;
  return task;
}

// A return of 0 keeps the task running, so a hidden point still costs an update but can be shown
// again at any time.
GuestAddress Q_Draw_UpdatePointTask(KwlnTask* task) {
  auto* w = work<DrawPointWork>(task);
  if (w->draw) q_devtool_calls().sphere(&w->centre.x, kPointRadius, w->colour, 1);
  return 0;
}
QZ_HOSTFN(Q_Draw_UpdatePointTask, "ip");

GuestAddress Q_Draw_UpdateCylinderTask(KwlnTask* task) {
  auto* w = work<DrawCylinderWork>(task);
  if (w->draw)
    q_devtool_calls().cylinder(&w->centre.x, w->radius, w->height,
                               kDrawCylinderColour, 1);
  return 0;
}
QZ_HOSTFN(Q_Draw_UpdateCylinderTask, "ip");

GuestAddress Q_Draw_UpdatePositionTask(KwlnTask* task) {
  auto* w = work<DrawPositionWork>(task);
  void* camera = kwlnGetMainCamera();
  // With no main camera, or one that refuses to begin, this update draws nothing and the task
  // lives on.
  if (!camera || !qzsg_SgCameraBeginUpdate(camera)) return 0;
  q_devtool_calls().axes(&w->matrix, kAxisLength, 1);
  q_devtool_calls().sphere(&w->matrix.pos.x, kPositionRadius, w->colour, 1);
  // Pairs with the successful begin above; a return added between the two would leave the camera
  // update open.
  qzsg_SgCameraEndUpdate(camera);
  return 0;
}
QZ_HOSTFN(Q_Draw_UpdatePositionTask, "ip");

// Runs in three steps: state 0 builds the list box and loads it from the colour, state 1 copies
// the edited values back on each update, and state 2 falls to the default case and ends the task.
GuestAddress Q_Draw_UpdateColorBoxTask(KwlnTask* task) {
  auto* w = work<DrawColorBoxWork>(task);
  auto* colour = static_cast<uint8_t*>(qz_g2h(w->colour));
  switch (w->state) {
    case 0: {
      KwlnTask* box = sdkLboxCreate(task, kColorBoxX, kColorBoxY);
      if (!box) return 0;  // tried again next update
      w->box = qz_h2g(box);
      // Entry i stands for byte i of the colour, in the order of kChannels. The returned ids are
      // not kept: state 1 asks for the entries by the numbers 0 to 3, so this order must stay.
      for (int i = 0; i < 4; ++i) {
        const int32_t id = sdkLboxAddEntry(box, kChannels[i]);
        sdkLboxSetEntryInt(box, id, colour[i], 0, 255, 0);
      }
      sdkLboxSetRequest(box, 1);
      w->state = 1;
      return 0;
    }
    case 1: {
      KwlnTask* box = qz_guest_ptr<KwlnTask>(w->box);
      // The cast keeps the low eight bits, so a value of 256 would be stored as 0. An entry
      // without a value pointer leaves its byte as it was.
      for (int i = 0; i < 4; ++i)
        if (const int32_t* v = sdkLboxGetValuePtr(box, i)) colour[i] = static_cast<uint8_t>(*v);
      // Tested after the copy, so an edit made in the same update as the button press is still
      // stored. The task itself ends one update later.
      if (qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed & kPadCircle) w->state = 2;
      return 0;
    }
    default: return kKwlnTaskEnd;  // the list box ends with the task
  }
}
QZ_HOSTFN(Q_Draw_UpdateColorBoxTask, "ip");

// One callback serves all four tasks, since each work is a single block from create() and owns
// nothing else.
void Q_Draw_DestroyTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_Draw_DestroyTask, "vp");

// ---- Setters ----

void Q_Draw_SetPointDrawEnabled(KwlnTask* task, int32_t value) { work<DrawPointWork>(task)->draw = value; }
// Copies three floats, so the caller's array may go away afterwards. The work is cast unchecked:
// the task must be one made by Q_Draw_CreatePointTask, and the other setters likewise need their
// own kind.
void Q_Draw_SetPointCenter(KwlnTask* task, const float* centre) { std::memcpy(&work<DrawPointWork>(task)->centre, centre, 12); }
void Q_Draw_SetPointColor(KwlnTask* task, const uint8_t* colour) { std::memcpy(work<DrawPointWork>(task)->colour, colour, 4); }
void Q_Draw_SetCylinderDrawEnabled(KwlnTask* task, int32_t value) { work<DrawCylinderWork>(task)->draw = value; }
void Q_Draw_SetCylinderCenter(KwlnTask* task, const float* centre) {
  std::memcpy(&work<DrawCylinderWork>(task)->centre, centre, 12);
}
void Q_Draw_SetCylinderRadius(KwlnTask* task, float radius) { work<DrawCylinderWork>(task)->radius = radius; }
void Q_Draw_SetCylinderHeight(KwlnTask* task, float height) { work<DrawCylinderWork>(task)->height = height; }
void Q_Draw_SetPositionColor(KwlnTask* task, const uint8_t* colour) {
  std::memcpy(work<DrawPositionWork>(task)->colour, colour, 4);
}

// ---- The position marker's matrix ----

void Q_Draw_CopyPositionCenter(float* destination, KwlnTask* task) {
  std::memcpy(destination, &work<DrawPositionWork>(task)->matrix.pos, 12);
}
// Points into the task's work, so it must not be used once the task is destroyed.
SgMatrix* Q_Draw_GetPositionMatrix(KwlnTask* task) { return &work<DrawPositionWork>(task)->matrix; }

// Replaces the position alone; the three axes keep the rotation they had.
void Q_Draw_SetPositionPos(KwlnTask* task, const float* position) {
  SgMatrix* m = Q_Draw_GetPositionMatrix(task);
  std::memcpy(&m->pos, position, 12);
  refresh(m);
}

// The direction is not normalised: (0, 0, 2) with a distance of 5 moves the marker 10 units. The
// step is combined after the existing transform, so it follows the world axes and not the marker's
// own.
void Q_Draw_MovePositionInDir(KwlnTask* task, const float* direction, float distance) {
  const SgV3d step{direction[0] * distance, direction[1] * distance, direction[2] * distance};
  qzsg_SgMatrixTranslate(Q_Draw_GetPositionMatrix(task), &step, CombinePostConcat);
}

// Turns the marker on the spot by moving it to the origin, rotating, and moving it back. A marker
// at (10, 0, 0) ends at (10, 0, 0); without the two moves, half a turn about y would carry it to
// (-10, 0, 0).
void Q_Draw_RotatePosition(KwlnTask* task, const float* axis, float degrees) {
  SgMatrix* m = Q_Draw_GetPositionMatrix(task);
  // Has to be a copy, because the first translate changes m->pos and the last one needs the old
  // value.
  const SgV3d p = m->pos;
  const SgV3d back{-p.x, -p.y, -p.z};
  const SgV3d a{axis[0], axis[1], axis[2]};
  qzsg_SgMatrixTranslate(m, &back, CombinePostConcat);
  qzsg_SgMatrixRotate(m, &a, degrees, CombinePostConcat);
  qzsg_SgMatrixTranslate(m, &p, CombinePostConcat);
}

// Drops the marker onto whatever lies below it. From y = 100 the ray ends at y = -700; a hit at y
// = 20 puts the marker at y = 23, slightly above the surface.
void func_001a5000(KwlnTask* task) {
  SgMatrix* m = Q_Draw_GetPositionMatrix(task);
  const float line[6] = {m->pos.x, m->pos.y, m->pos.z, m->pos.x, qzpc_ee_sub(m->pos.y, kDropDepth), m->pos.z};
  float hit[3] = {};
  // Any result other than 1 leaves the marker where it was.
  if (q_devtool_calls().raycast(line, hit) != 1) return;
  m->pos = SgV3d{hit[0], qzpc_ee_add(hit[1], kDropLift), hit[2]};
  refresh(m);
}
QZ_NATIVE(0x1A5000, func_001a5000, "vp");
