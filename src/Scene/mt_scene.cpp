// The current scene: load (or keep) a scene by field major and minor id, finish the load, tear it
// down, the scene-level lookups, and the two scene manager tasks.
#include "Scene/mt_scene.h"
#include "platform/guestlib/qsort.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"

// ---- Shared helpers ----

namespace scene {

void print_guest_message(GuestAddress message, uint32_t value) {
  // Bit 0 of the kinds: a %s in the message would take a guest address.
  qzpf_printf(static_cast<const char*>(qz_g2h(message)), 1, value);
}

void print_no_manager() { func_005225a8("not found active resmanager\n"); }

// Zeroing the whole matrix first clears the off-diagonal terms and the position, so just the
// diagonal and the flags are left to set.
void identity(SgMatrix* m) {
  std::memset(m, 0, sizeof *m);
  m->right[0] = m->up[1] = m->at[2] = 1.0f;
  m->flags = kMatrixTypeMask;
}

}  // namespace scene

using namespace scene;

namespace {

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

// Ends a task word's task with its hierarchy and clears the word.
void end_task(GuestAddress& word) {
  // A zero word skips the destroy and stays zero, so ending the same word twice does no harm.
  if (KwlnTask* t = task_at(word)) kwlnTaskDestroyWithHierarchy(t);
  word = 0;
}

// Makes the field resource loader rerun from a step.
// Departure: without a field state record there is no step word to set.
void set_field_init_step(uint32_t step) {
  if (void* field = scene_calls().field_get()) qz_guest_write32(qz_h2g(field) + kFldStateInitStep, step);
}

}  // namespace

// ---- Load, finish, teardown ----

void MT_Scene_Load(int32_t major, int32_t minor) {
  // Starts a scene load, or keeps the current scene if the ids match. The flags are cleared first
  // because FUN_003b58c0, MT_Scene_SetAltMinorId and MT_Scene_TryLoadFinish read them afterwards
  // to learn how this load went, so those calls belong after this one.
  SceneInfo* s = info();
  s->loadFlags = 0;
  // Majors 20 to 28 are reloaded even when the ids match: asking for 5/1 twice in a row hits the
  // cache the second time, while asking for 24/1 twice tears down and loads again.
  if (s->major == major && !(major >= 20 && major <= 28) && s->minor == minor) {
    qzpf_printf("Scene data cashe hit!! major=%d minor=%d\n", 0, major, minor);
    // A hit leaves npcSet and altMinor as the previous load left them, which lets the two setters
    // compare the new values with the old ones.
    s->loadFlags |= kSceneLoadCached;
    return;
  }
  // The teardown must come before the new ids and tasks are stored: it resets the ids to -1 and
  // ends whatever the task words hold.
  MT_Scene_Destroy();
  const SceneCalls& c = scene_calls();
  c.fldrc_request_pac(major, minor);
  c.fldrc_queue_resources(major, minor);
  s->filterTask = qz_h2g(c.fldrc_create_filter_task(nullptr));
  s->major = major;
  s->minor = minor;
  s->npcSet = 0;
  s->altMinor = static_cast<int16_t>(minor);
  // The manager is stored before the light resources are made, since resource lookups by id or
  // type give nothing while there is none.
  s->manager = qz_h2g(resrcMngCreate());
  MT_Scene_CreateResLightChar(0);
  c.init_char_light();
  MT_Scene_CreateResLightNpc(0);
  c.init_npc_light();
  func_005225a8("Scene data load...\n");
}
QZ_NATIVE(0x3B5760, MT_Scene_Load, "vii");

// Chooses the NPC set after MT_Scene_Load. In a fresh load the number is just recorded for the
// loader still to run. In a kept scene the same set has its NPC models marked active again, and a
// different set sends the loader back to step 30.
void FUN_003b58c0(int32_t npcSet) {
  SceneInfo* s = info();
  // The number is cut to 16 bits before the comparison, to match the width of the stored field.
  const int16_t set = static_cast<int16_t>(npcSet);
  if (!(s->loadFlags & kSceneLoadCached)) {
    s->npcSet = set;
    return;
  }
  if (set == s->npcSet) {
    for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next)) r->flags |= kResFlagActive;
    return;
  }
  s->loadFlags |= kSceneLoadNpcSetChanged;
  s->npcSet = set;
  set_field_init_step(30);
}
QZ_NATIVE(0x3B58C0, FUN_003b58c0, "vi");

void MT_Scene_SetAltMinorId(int32_t altMinor) {
  SceneInfo* s = info();
  const int16_t a = static_cast<int16_t>(altMinor);
  if (!(s->loadFlags & kSceneLoadCached)) {
    s->altMinor = a;
    return;
  }
  if (a == s->altMinor) return;
  s->loadFlags |= kSceneLoadAltMinorChanged;
  s->altMinor = a;
  // A changed NPC set has already put the loader back at step 30, and writing 40 here would skip
  // the steps between. In the opposite call order FUN_003b58c0 overwrites 40 with 30, so with both
  // changed the loader restarts from 30 either way.
  if (!(s->loadFlags & kSceneLoadNpcSetChanged)) set_field_init_step(40);
}
QZ_NATIVE(0x3B5980, MT_Scene_SetAltMinorId, "vi");

// Meant to be called repeatedly: 0 means the loader is still at work, 1 that there is nothing more
// to wait for. Without a manager no load is under way, so that also gives 1.
int32_t MT_Scene_TryLoadFinish() {
  SceneInfo* s = info();
  if (!s->manager) return 1;
  // A kept scene with the same NPC set and alternate minor id has nothing to load, so the loader
  // is not run.
  if ((s->loadFlags & kSceneLoadCached) && !(s->loadFlags & (kSceneLoadNpcSetChanged | kSceneLoadAltMinorChanged)))
    return 1;
  if (scene_calls().fldrc_init() == 0) return 0;
  // A kept scene that reran part of its load still has its tasks, so a second pair is not made.
  if (!s->managerTask) s->managerTask = qz_h2g(MT_SceneFunc_CreateTasks());
  return 1;
}
QZ_NATIVE(0x3B5A10, MT_Scene_TryLoadFinish, "i");

void MT_Scene_Destroy() {
  // Mend: without a scene record (the executable's data names none) there are no scene tasks or
  // ids to end; those steps are skipped instead of following a null record, and the field's own
  // clean-up below still runs.
  SceneInfo* s = qz_guest_read32(kSceneInfoWord) ? info() : nullptr;
  const SceneCalls& c = scene_calls();
  if (s) {
    // The tasks end before the resources because the manager task's update walks the resource
    // lists and its draw task uses the effect records.
    end_task(s->managerTask);
    if (s->filterTask) {
      kwlnTaskPrintTrees();
      end_task(s->filterTask);
    }
  }
  if (ResrcManager* m = manager()) {
    for (int t = 0; t < kSceneResTypeCount; ++t) {
      SceneRes* r = scene_res_at(m->head[t]);
      while (r) {
        // The next link is read before the destroy, after which the record can no longer be relied
        // on.
        SceneRes* next = scene_res_at(r->next);
        MT_Scene_DestroyRes(r->resID);
        r = next;
      }
    }
    // The manager goes after its lists are emptied, since resources are destroyed by id while it
    // still exists.
    resrcMngDestroy(m);
    s->manager = 0;  // a manager is only found through a record
  }
  if (c.now_seq_id() != 5) {
    // The floor model is destroyed here only when the current floor is 0; otherwise its word is
    // left untouched.
    if (qz_guest_read32(kFldDungeonFloorModel) && c.dungeon_current_floor() == 0) {
      c.mdl_destroy(qz_g2h(qz_guest_read32(kFldDungeonFloorModel)));
      qz_guest_write32(kFldDungeonFloorModel, 0);
    }
    for (int i = 0; i < kFldDungeonResourceCount; ++i) {
      const GuestAddress word = kFldDungeonResources + 4 * i;
      if (const GuestAddress r = qz_guest_read32(word)) {
        c.fldrc_destroy(qz_g2h(r));
        qz_guest_write32(word, 0);
      }
    }
  }
  // Departure: without a field state record (none set up yet) its two models are skipped.
  if (void* field = c.field_get()) {
    for (uint32_t offset : {kFldStateObjectModel1, kFldStateObjectModel2}) {
      const GuestAddress word = qz_h2g(field) + offset;
      if (const GuestAddress model = qz_guest_read32(word)) {
        c.mdl_destroy(qz_g2h(model));
        qz_guest_write32(word, 0);
      }
    }
  }
  c.release_pack_data();
  c.release_nm_script();
  c.release_ns_script();
  c.release_event_table();
  if (s) {
    // With the ids at -1, a later load of the scene just torn down misses the cache and really
    // loads.
    s->major = -1;
    s->minor = -1;
    s->npcSet = 0;
    s->altMinor = 0;
    s->word24 = 0;
  }
  c.free_list_purge_all();
}
QZ_NATIVE(0x3B5AB0, MT_Scene_Destroy, "v");

// ---- Lookups ----

void mt_scene_stop_without_record() {
  char line[160];
  std::snprintf(line, sizeof line,
                "qzpc: stopped: the scene record word 0x%08X is 0 in the executable's data (exit code %d)\n",
                kSceneInfoWord, kPendingStopExitCode);
  qzpc_stop_in_order(line);
}

// Null while there is no scene record: its callers check.
SceneInfo* MT_Scene_GetScene() { return qz_guest_read32(kSceneInfoWord) ? info() : nullptr; }
QZ_NATIVE(0x3B5CF0, MT_Scene_GetScene, "p");

ResrcManager* MT_Scene_GetResManager() { return manager(); }
QZ_NATIVE(0x3B5D00, MT_Scene_GetResManager, "p");

// Like the other resource lookups here, this answers for an absent manager itself, so callers may
// ask before a load or after a teardown and get null, or 0 for the count.
SceneRes* MT_Scene_GetRes(uint32_t resId) {
  ResrcManager* m = manager();
  return m ? resrcMngGetRes(m, resId) : nullptr;
}
QZ_NATIVE(0x3B5D10, MT_Scene_GetRes, "pi");

SceneRes* MT_Scene_GetResListHead(uint32_t type) {
  ResrcManager* m = manager();
  return m ? resrcMngGetListHead(m, type) : nullptr;
}
QZ_NATIVE(0x3B5D50, MT_Scene_GetResListHead, "pi");

SceneRes* MT_Scene_GetResTail(uint32_t type) {
  ResrcManager* m = manager();
  return m ? resrcMngGetListTail(m, type) : nullptr;
}
QZ_NATIVE(0x3B5DA0, MT_Scene_GetResTail, "pi");

int32_t MT_Scene_GetTotalResInList(uint32_t type) {
  ResrcManager* m = manager();
  return m ? resrcMngGetTotalResInList(m, type) : 0;
}
QZ_NATIVE(0x3B5DF0, MT_Scene_GetTotalResInList, "ii");

int32_t FUN_003b5620(int32_t major, int32_t minor) {
  char path[64];
  // Both ids are padded to three digits: major 5 and minor 12 give field/model/f005_012.rws.
  std::snprintf(path, sizeof path, "field/model/f%03d_%03d.rws", major, minor);
  return scene_calls().file_exists(path) ? 1 : 0;
}
QZ_NATIVE(0x3B5620, FUN_003b5620, "iii");

// ---- Scene manager tasks ----

KwlnTask* MT_SceneFunc_CreateTasks() {
  KwlnTask* parent = kwlnTaskCreate(nullptr, "SceneManager Task", 110, MT_SceneFunc_UpdateSceneMngTask,
                                    MT_SceneFunc_DestroySceneMngTask, nullptr);
  // The draw task is a child of the manager task, so ending the manager task with its hierarchy in
  // MT_Scene_Destroy ends both, and one task word is enough.
  kwlnTaskCreate(parent, "SceneManager Draw", 2109, MT_SceneFunc_UpdateSceneMngDrawTask, nullptr, nullptr);
  return parent;
}
QZ_NATIVE(0x3BD0B0, MT_SceneFunc_CreateTasks, "p");

GuestAddress MT_SceneFunc_UpdateSceneMngTask(KwlnTask*) {
  MT_Scene_UpdateShake();
  // Starts at 1, so resources of type 0 get no per-frame update, although MT_Scene_Destroy does
  // empty that list.
  for (int t = 1; t < kSceneResTypeCount; ++t)
    for (SceneRes* r = MT_Scene_GetResListHead(t); r; r = scene_res_at(r->next)) MT_Scene_UpdateRes(r);
  for (SceneRes* r = MT_Scene_GetResListHead(kResCamera); r; r = scene_res_at(r->next)) {
    // The first camera in list order whose active word is 1 is applied and the search stops, so
    // list order decides when several are active.
    if (static_cast<int32_t>(res_word(r, scene_res::kCameraActive)) == 1) {
      MT_Scene_ApplyCameraResource(r);
      break;
    }
  }
  return 0;
}
QZ_NATIVE(0x3BCCB0, MT_SceneFunc_UpdateSceneMngTask, "ip");

void MT_SceneFunc_DestroySceneMngTask(KwlnTask*) {
  *qz_guest_ptr<int16_t>(kSceneShakeActive) = 0;
  scene_calls().eff_seq_stop();
}
QZ_NATIVE(0x3BCD80, MT_SceneFunc_DestroySceneMngTask, "vp");

namespace {

// An effect is drawn when it is active, has a tree and is in the wanted draw mode; mode 0 effects
// are sorted by distance, mode 1 effects keep list order.
bool drawable_effect(SceneRes* r, uint8_t mode) {
  return (r->flags & kResFlagActive) && res_word(r, scene_res::kEffectTree) &&
         res_byte(r, scene_res::kEffectDrawMode) == mode;
}

}  // namespace

GuestAddress MT_SceneFunc_UpdateSceneMngDrawTask(KwlnTask*) {
  SceneRes* head = MT_Scene_GetResListHead(kResEffect);
  // The sorted mode 0 effects are queued first, with 3 as the queue argument, then the mode 1
  // effects with 6.
  FUN_003bceb0(head);
  for (SceneRes* r = head; r; r = scene_res_at(r->next))
    if (drawable_effect(r, 1)) scene_calls().eff_queue_draw(res_object(r, scene_res::kEffectTree), 6);
  return 0;
}
QZ_NATIVE(0x3BD010, MT_SceneFunc_UpdateSceneMngDrawTask, "ip");

namespace {
}

void FUN_003bceb0(SceneRes* first) {
  // Counts first to size the array, then fills it using the same test. The two passes must keep
  // matching conditions, or the fill would run past the allocation.
  uint32_t count = 0;
  for (SceneRes* r = first; r; r = scene_res_at(r->next))
    if (drawable_effect(r, 0)) ++count;
  auto* array = static_cast<GuestAddress*>(engine_alloc(count * 4));
  // Departure: a failed allocation draws nothing instead of writing through a null array.
  if (!array) return;
  uint32_t n = 0;
  for (SceneRes* r = first; r; r = scene_res_at(r->next))
    if (drawable_effect(r, 0)) array[n++] = qz_h2g(r);
  using Compare = int32_t (*)(const GuestAddress*, const GuestAddress*);
  using Qsort = void(void*, int32_t, uint32_t, Compare);
  // Sorts 4-byte guest addresses, not host pointers, which is why the comparison turns each entry
  // back into a record.
  qz_fn_call_target<Qsort>(kGuestQsort, qz_fn_sig_parse("vpiif"))(array, static_cast<int32_t>(count), 4,
                                                                   &MT_Scene_CompareEffectDistance);
  for (uint32_t i = 0; i < count; ++i)
    scene_calls().eff_queue_draw(res_object(scene_res_at(array[i]), scene_res::kEffectTree), 3);
  // The queue was given the effect trees rather than the array, so the array can be freed now.
  engine_free(array);
}
QZ_NATIVE(0x3BCEB0, FUN_003bceb0, "vp");

namespace {

// The distance of an effect record's tree from the eye.
float eye_distance(GuestAddress record, const float* eye) {
  // The tree's matrix is built anew for each call, and just its position is used for the distance.
  SgMatrix m;
  scene_calls().eff_build_object_matrix(res_object(scene_res_at(record), scene_res::kEffectTree), &m);
  const float d[3] = {sub(m.pos[0], eye[0]), sub(m.pos[1], eye[1]), sub(m.pos[2], eye[2])};
  return scene_calls().v3d_length(d);
}

}  // namespace

// Orders two effect records by distance from the main camera's position, nearer first. The eye is
// read again on each comparison, so nothing has to be prepared before the sort.
int32_t MT_Scene_CompareEffectDistance(const GuestAddress* a, const GuestAddress* b) {
  const SceneCalls& c = scene_calls();
  auto* camera = static_cast<uint8_t*>(kwlnGetMainCamera());
  const GuestAddress frame = qz_guest_read32(qz_h2g(camera) + kSgObjectFrame);
  const SgMatrix* ltm = c.frame_get_ltm(qz_g2h(frame));
  const float eye[3] = {ltm->pos[0], ltm->pos[1], ltm->pos[2]};
  const float da = eye_distance(*a, eye);
  const float db = eye_distance(*b, eye);
  // The sign decides the order: distances 12.0 and 7.5 give 4, so the first record goes after the
  // second.
  return truncate(sub(da, db));
}
QZ_NATIVE(0x3BCDA0, MT_Scene_CompareEffectDistance, "ipp");
