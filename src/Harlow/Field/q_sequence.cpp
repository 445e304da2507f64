// The field's sequences (Field, Field2, Dungeon), the main camera's view angle and the small field
// helpers and tasks.
#include "Harlow/Field/q_sequence.h"

#include <cstdio>
#include <cstring>

#include "Calendar/calendar.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"
#include "sg/sg_userdata.h"

namespace {

// Starts, ends and polls the field's root tasks, sets the camera's view angle and runs short
// helper tasks. Each call function stores the new task's address in a word; exit ends that task
// with its children, and check reports 1 once the task is gone. Field and Field2 share one word,
// so just the latest root can be reached through it, while the dungeon has its own guest word. The
// helper tasks get a zeroed work block from create_helper, end themselves by returning
// kKwlnTaskEnd and free the block when destroyed.
constexpr const char* kSource = "q_sequence";
constexpr uint32_t kHelperPriority = 10;
constexpr uint32_t kRmdFadePriority = 4207;
constexpr uint32_t kResIndexMask = 0x3FF;
constexpr int32_t kResIndexCount = 1024;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
template <class T>
T* work_of(const KwlnTask* task) {
  return static_cast<T*>(kwlnTaskGetWorkData(task));
}

// Ends the task named by a word, with its children, and clears the word.
void end_root(GuestAddress& word) {
  if (KwlnTask* t = task_at(word)) kwlnTaskDestroyWithHierarchy(t);
  word = 0;
}
// 0 while the task named by the word runs; otherwise clears the word and gives 1.
int32_t check_ended(GuestAddress& word) {
  // A word of 0 counts as ended, so a sequence whose task could not be created reads as finished
  // at the first check.
  if (word && kwlnTaskExists(task_at(word))) return 0;
  word = 0;
  return 1;
}

// A task under `parent` with automatic priority and a zeroed work block of `size` bytes; the work
// goes back when no task can be made.
template <class W>
KwlnTask* create_helper(KwlnTask* parent, uint32_t base, const char* name, KwlnTaskUpdateFn update,
                        KwlnTaskDestroyFn destroy, W** out) {
  // The block is zeroed, so a helper's state starts at 0. The out pointer is written only on
  // success; callers test the task before they touch the work.
  auto* w = static_cast<W*>(sg_calloc(1, sizeof(W), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, base, name, update, destroy, w);
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  *out = w;
  return task;
}

void free_work(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}

// Alpha is cut to one byte, so it must stay within 0 to 255; 256 would become 0.
void set_model_alpha(GuestAddress model, int32_t alpha) {
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  mdlSetColor(qz_g2h(model), rgba);
}

}  // namespace

// ---- Sequences ----

void Q_Seq_CallField(int32_t, void* parameters) {
  // Mend: a request without a parameter block is reported and starts no field.
  if (!parameters) {
    Q_Assert(kSource, 88);
    return;
  }
  const auto* p = static_cast<const FldSeqParams*>(parameters);
  if (p->major == 0) Q_Assert(kSource, 88);
  // The -1 stands where Field2 passes its event major; the place to load comes from the block.
  KwlnTask* root = Q_Field_CreateRootTask(nullptr, p->major, p->minor, p->startPosition, p->placement, p->altMinor, 0,
                                          6, 128, 0, -1, 0, 0, 0);
  fld_state()->rootTask = g(root);
}
int32_t Q_Seq_ExitField() {
  end_root(fld_state()->rootTask);
  return 0;
}
int32_t Q_Seq_CheckField() { return check_ended(fld_state()->rootTask); }

void Q_Seq_CallField2(int32_t, void* parameters) {
  // Mend: as the Field sequence, a missing block starts nothing.
  if (!parameters) {
    Q_Assert(kSource, 145);
    return;
  }
  const auto* p = static_cast<const FldSeq2Params*>(parameters);
  if (p->eventMajor == 0) Q_Assert(kSource, 145);
  KwlnTask* root =
      Q_Field_CreateRootTask(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, p->eventMajor, p->eventMinor, p->eventVariant, 0);
  fld_state()->rootTask = g(root);
}
int32_t Q_Seq_ExitField2() { return Q_Seq_ExitField(); }
int32_t Q_Seq_CheckField2() { return Q_Seq_CheckField(); }

void Q_Seq_CallDungeon(int32_t, void* parameters) {
  // Without a block both words stay 0, so floor 0 and arrival 0 are passed on.
  FldSeqDungeonParams p{};
  if (parameters) std::memcpy(&p, parameters, sizeof p);
  qz_guest_write32(kFldDungeonTaskWord, g(Q_FldDungeon_CreateTask(nullptr, p.floor, p.arrival)));
}
int32_t Q_Seq_ExitDungeon() {
  // The dungeon task's destroy clears the word.
  if (KwlnTask* t = task_at(qz_guest_read32(kFldDungeonTaskWord))) kwlnTaskDestroyWithHierarchy(t);
  return 0;
}
int32_t Q_Seq_CheckDungeon() {
  GuestAddress word = qz_guest_read32(kFldDungeonTaskWord);
  // check_ended works on a local copy, which is then written back: unchanged while the task runs,
  // 0 once it has ended.
  const int32_t done = check_ended(word);
  qz_guest_write32(kFldDungeonTaskWord, word);
  return done;
}

// The sequence table's rows of the Field (2), Field2 (3) and Dungeon (5) sequences.
QZ_PATCH(0x68F038, Q_Seq_CallField, "vip");
QZ_PATCH(0x68F03C, Q_Seq_ExitField, "i");
QZ_PATCH(0x68F040, Q_Seq_CheckField, "i");
QZ_PATCH(0x68F044, Q_Seq_CallField2, "vip");
QZ_PATCH(0x68F048, Q_Seq_ExitField2, "i");
QZ_PATCH(0x68F04C, Q_Seq_CheckField2, "i");
QZ_PATCH(0x68F05C, Q_Seq_CallDungeon, "vip");
QZ_PATCH(0x68F060, Q_Seq_ExitDungeon, "i");
QZ_PATCH(0x68F064, Q_Seq_CheckDungeon, "i");

// ---- View angle ----

void Q_View_SetFov(void* camera, float degrees) {
  const float pi = qzpc_ee_float(kFldPiBits);
  // Half the angle in radians goes in, pi/4 for 90 degrees. The result is the window's height and
  // the width is that times the aspect, so the given angle is the vertical one and stays the same
  // in widescreen.
  const float h = func_0052e930(qzpc_ee_div(qzpc_ee_div(degrees * pi, 180.0f), 2.0f));
  const float aspect = qzpc_ee_float(jqws_active() ? kQViewAspectWideBits : kQViewAspectNarrowBits);
  const float window[2] = {h * aspect, h};
  qzsg_SgCameraSetViewWindow(camera, window);
}

float Q_View_GetFov(void* camera) {
  const float h = static_cast<const SgCamera*>(camera)->viewWindow.y;
  return (2.0f * func_0052e408(h)) * qzpc_ee_float(kFldRadToDegBits);
}

// ---- Helpers ----

int32_t Q_Misc_FindNextFreeResId(uint32_t type) {
  int32_t i = 0;
  SceneRes* const head = MT_Scene_GetResListHead(type);
  for (SceneRes* r = head; r;) {
    // A match restarts the walk from the head, because the list need not be sorted by index. With
    // indices 1, 0, 2 the candidate goes 0, 1, 2, 3 and 3 is returned; an empty list gives 0. The
    // mask caps an index at 1023, so no entry matches 1024 and the walk ends.
    if (static_cast<int32_t>(r->resID & kResIndexMask) == i) {
      ++i;
      r = head;
    } else {
      r = scene_res_at(r->next);
    }
  }
  // Mend: index 1024 would be the next type's first id; a full type has no free index.
  if (i >= kResIndexCount) {
    std::fprintf(stderr, "field: no free scene resource index of type %u\n", type);
    return -1;
  }
  return i;
}

namespace {
const FldCalendarQueries kCalendar = {clndIsHolidayOrSunday, clndIsDateInRange};
const FldCalendarQueries* sCalendar = &kCalendar;
}  // namespace

// Keeps the pointer and not a copy, so the table must outlive its use here.
void Q_Misc_UseCalendar(const FldCalendarQueries* queries) { sCalendar = queries ? queries : &kCalendar; }

void func_001a5cd0() {
  const auto in = sCalendar->date_in_range;
  if (!sCalendar->holiday_or_sunday()) {
    datSetFlag(kFldFlagHolidayPlain, 1);
    datSetFlag(kFldFlagHolidaySeason, 0);
    return;
  }
  // Of the two flags exactly one is left at 1. The plain flag is set on ordinary days and also on
  // a holiday or Sunday inside one of these three periods; the other is set on a holiday or Sunday
  // outside them, whatever its name suggests.
  const bool season = in(7, 27, 8, 2) || in(8, 10, 8, 15) || in(11, 17, 11, 20);
  datSetFlag(kFldFlagHolidayPlain, season ? 1 : 0);
  datSetFlag(kFldFlagHolidaySeason, season ? 0 : 1);
}
QZ_NATIVE(0x1A5CD0, func_001a5cd0, "v");

KwlnTask* Q_Misc_CreateDelayMdlFreeTask(GuestAddress model) {
  FldDelayMdlFreeWork* w = nullptr;
  KwlnTask* task = create_helper(nullptr, kHelperPriority, "delay model free", Q_Misc_UpdateDelayMdlFreeTask,
                                 Q_Misc_DestroyDelayMdlFreeTask, &w);
  if (task) w->model = model;
  return task;
}

GuestAddress Q_Misc_UpdateDelayMdlFreeTask(KwlnTask* task) {
  FldDelayMdlFreeWork* w = work_of<FldDelayMdlFreeWork>(task);
  // State 0 waits for the load and state 1 frees, so the model goes one update after it is found
  // ready.
  if (w->state == 0) {
    const MdlModel* m = mdl_at(w->model);
    if (mdlStreamRead(w->model)) {
      w->state = 1;
    } else if (!m->load_stream && !(m->flags & kMdlFlagCopyPending)) {
      // Mend: a model whose load has nothing left to wait for (no stream, no copy) would be
      // polled for ever; it counts as done.
      std::fprintf(stderr, "field: the model to free has no load in progress; it is freed as it is\n");
      w->state = 1;
    }
    return 0;
  }
  mdlDestroy(qz_g2h(w->model));
  return kKwlnTaskEnd;
}
void Q_Misc_DestroyDelayMdlFreeTask(KwlnTask* task) { free_work(task); }

KwlnTask* Q_Misc_CreateRmdFadeTask(KwlnTask* parent, GuestAddress model, int32_t target, int32_t frames) {
  if (!model) return nullptr;
  FldRmdFadeWork* w = nullptr;
  KwlnTask* task = create_helper(parent, kRmdFadePriority, "rmd fade(harlow)", Q_Misc_UpdateRmdFadeTask,
                                 Q_Misc_DestroyRmdFadeTask, &w);
  if (!task) return nullptr;
  w->model = model;
  w->target = static_cast<float>(target);
  // The fade starts from the opposite end, not from the model's present alpha: a target other than
  // 0 starts at 0, and a target of 0 starts at 255.
  w->current = target != 0 ? 0.0f : 255.0f;
  w->framesLeft = frames;
  set_model_alpha(model, target != 0 ? 0 : 255);
  return task;
}

GuestAddress Q_Misc_UpdateRmdFadeTask(KwlnTask* task) {
  FldRmdFadeWork* w = work_of<FldRmdFadeWork>(task);
  if (w->framesLeft > 0) {
    // Each step covers an equal share of what remains, which makes the fade linear: 0 to 255 in
    // three frames gives 85, 170, 255. The test above also keeps the divisor from being 0.
    w->current = qzpc_ee_add(w->current, qzpc_ee_div(qzpc_ee_sub(w->target, w->current), float(w->framesLeft)));
    set_model_alpha(w->model, qzpc_ee_ftoi(w->current));
    --w->framesLeft;
    return 0;
  }
  // The update after the last step sets the target itself, so rounding cannot leave the alpha off
  // it; a frame count of 0 or less comes straight here.
  set_model_alpha(w->model, qzpc_ee_ftoi(w->target));
  return kKwlnTaskEnd;
}
void Q_Misc_DestroyRmdFadeTask(KwlnTask* task) { free_work(task); }

namespace {
struct ScrShutdownWork {
  GuestAddress task;
};
}  // namespace

KwlnTask* Q_Misc_CreateScrShutdownTask(KwlnTask* target) {
  ScrShutdownWork* w = nullptr;
  // The task has no parent, so it is no child of the target that it will end with its whole
  // hierarchy.
  KwlnTask* task = create_helper(nullptr, kHelperPriority, "script shutdown(harlow)", Q_Misc_UpdateScrShutdownTask,
                                 Q_Misc_DestroyScrShutdownTask, &w);
  if (task) w->task = g(target);
  return task;
}

GuestAddress Q_Misc_UpdateScrShutdownTask(KwlnTask* task) {
  KwlnTask* target = task_at(work_of<ScrShutdownWork>(task)->task);
  // Mend: a task that has already ended is not ended again.
  if (target && kwlnTaskExists(target)) kwlnTaskDestroyWithHierarchy(target);
  return kKwlnTaskEnd;
}
void Q_Misc_DestroyScrShutdownTask(KwlnTask* task) { free_work(task); }

GuestAddress Q_Misc_FindMaterialUserDataByName(GuestAddress material, const char* name) {
  // Arrays without a name are passed over; the comparison is case-sensitive and the first match
  // wins.
  const int32_t n = SgpMaterialGetUserDataArrayCount(material);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress array = SgpMaterialGetUserDataArray(material, i);
    const GuestAddress text = array ? SgpUserDataArrayGetName(array) : 0;
    if (text && std::strcmp(static_cast<const char*>(qz_g2h(text)), name) == 0) return array;
  }
  return 0;
}
