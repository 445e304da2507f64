// Custom events: their start from a key, the model lists of file 1's model directory, the models
// attached to a unit's hands and the pack units' npc model resources.
#include "Event/evt_custom_event.h"

#include <cstdio>
#include <cstring>

#include "Event/evt_main.h"
#include "Event/evt_service.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_viewer.h"
#include "Event/evt_work.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

const char sSemblanVoiceFinished[] = "> No further power is available.";
const char sSemblanVoiceMore[] = "> It seems further power lies hidden...";

namespace {

constexpr const char* kSource = "mt_evtCustom";
constexpr int kNoLine = 0;  // the unit's assertion lines are not known to this build
// Resource numbers 910 to 917 belong to the pack units. They stay below 1024, so they fit the
// ten-bit number part of a resource id.
constexpr int32_t kPackUnitBase = 910, kPackUnits = 8;
constexpr uint32_t kNpcType = 3;
constexpr uint32_t kPriority = 16, kGameOverPriority = 6336;
constexpr int32_t kHanDenwaKind = 4;
constexpr uint32_t kHanDenwaWorkBytes = 2268;
constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kModelDirEntryBytes = 32;
constexpr uint16_t kAttachType = 5;
constexpr int32_t kAttachSlots = 3;

// One row per kind: the task's name, the size of its work and its two callbacks. The size must
// agree with the one the kind's destroy function passes to evtFreePooled, as the 16 of the card
// effect does.
struct Kind {
  const char* name;
  uint32_t bytes;
  KwlnTaskUpdateFn update;
  KwlnTaskDestroyFn destroy;
};
// The row index is the kind number read from the key, so rows must keep their order. HanDenwa
// holds index 4 here although evtCustomEventStart sends that kind to its own create function.
const Kind kKinds[kEvtCustomKinds] = {
    {"CustomEvent HiruSasoi", 156, evtCustomEventUpdateHiruSasoiTask, evtCustomEventDestroyHiruSasoiTask},
    {"CustomEvent Basho2Sasoi", 60, evtCustomEventUpdateBasho2SasoiTask, evtCustomEventDestroyBasho2SasoiTask},
    {"CustomEvent ParamUD", 92, evtCustomEventUpdateParamUdTask, evtCustomEventDestroyParamUdTask},
    {"CustomEvent HolyHogo", 56, evtCustomEventUpdateHolyHogoTask, evtCustomEventDestroyHolyHogoTask},
    {"HanDenwa", kHanDenwaWorkBytes, evtCustomEventUpdateHanDenwaTask, evtCustomEventDestroyHanDenwaTask},
    {"CustomEvent UwakiHakkaku", 108, evtCustomEventUpdateUwakiHakkakuTask, evtCustomEventDestroyUwakiHakkakuTask},
    {"CustomEvent Morau Present", 68, evtCustomEventUpdateMorauPresentTask, evtCustomEventDestroyMorauPresentTask},
    {"CustomEvent Ageru Present", 108, evtCustomEventUpdateAgeruPresentTask, evtCustomEventDestroyAgeruPresentTask},
    {"CustomEvent Hiduke Message", 56, evtCustomEventUpdateHidukeMessageTask,
     evtCustomEventDestroyHidukeMessageTask},
    {"CustomEvent Card Effect", 16, evtCustomEventUpdateCardEffectTask, evtCustomEventDestroyCardEffectTask},
    {"CustomEvent GameOver", 64, evtCustomEventUpdateGameOverTask, evtCustomEventDestroyGameOverTask},
    {"CustomEvent HaveSbnu", 56, evtCustomEventUpdateHaveSbnuTask, evtCustomEventDestroyHaveSbnuTask},
    {"LvupMes HaveSbnu", 52, evtCustomEventUpdateLvupMesHaveSbnuTask, evtCustomEventDestroyLvupMesHaveSbnuTask},
    {"CustomEvent Sbnukoe", 68, evtCustomEventUpdateSbnukoeTask, evtCustomEventDestroySbnukoeTask},
};
constexpr int32_t kGameOverKind = 10;

// The common head of a kind's work.
struct CustomHead {
  // evtCustomEventStart writes work and key through this type, so each pooled kind's work must
  // begin with these same three words.
  int32_t state;
  GuestAddress work, key;
};

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

// Fills `list` (capacity `capacity`) from the model directory's entries of `use`, entry i taking
// model id base + i. Entries whose data lies outside file 1 are refused.
int32_t load_list(EvtWork* work, uint32_t use, EvtWork::CustomModel* list, int32_t capacity, int32_t base) {
  // The list is cleared before any check, so an early return leaves empty entries rather than
  // those of an earlier event.
  std::memset(list, 0, sizeof(EvtWork::CustomModel) * static_cast<uint32_t>(capacity));
  const auto* s = work->sceneSource ? qz_guest_ptr<EvtSceneSource>(work->sceneSource) : nullptr;
  if (!s || !s->modelDir.table || !s->file1Header) return 0;
  const uint32_t fileSize = s->imageSizes[0];
  int32_t count = 0;
  for (int32_t i = 0; i < s->modelDir.count && count < capacity; ++i) {
    uint32_t entry[8];
    // An entry is eight words: word 4 is the data's offset in file 1, word 5 its size and word 6
    // the use it is filtered by.
    std::memcpy(entry, qz_g2h(s->modelDir.table + kModelDirEntryBytes * static_cast<uint32_t>(i)), sizeof entry);
    if (entry[6] != use) continue;
    const uint32_t offset = entry[4], size = entry[5];
    // Mend: a model whose data reaches past file 1 is refused rather than read out of bounds.
    if (offset > fileSize || size > fileSize - offset) {
      std::fprintf(stderr, "evt: model directory entry %d refused: data %u+%u lies outside file 1 (%u bytes)\n", i,
                   offset, size, fileSize);
      continue;
    }
    // The entry points into file 1 instead of copying the data, so it is valid only while that
    // file stays loaded. Skipped and refused entries use up no number, which keeps the ids
    // consecutive from the base.
    list[count] = {s->file1Header + offset, size, static_cast<int16_t>(base + count), {0, 0}};
    ++count;
  }
  return count;
}

GuestAddress model_address(void* model) { return model ? qz_h2g(model) : 0; }

}  // namespace

int32_t evtCustomEventResId(int32_t n) { return n + kPackUnitBase; }

void evtCustomEventReleaseRes() {
  for (int32_t n = 0; n < kPackUnits; ++n) {
    // Type 3 sits above the ten number bits: 3 * 1024 + 910 = 3982 for unit 0.
    const uint32_t id = (kNpcType << 10) | static_cast<uint32_t>(evtCustomEventResId(n));
    if (MT_Scene_GetRes(id)) MT_Scene_DestroyRes(id);
  }
}

// At most one custom event is recorded at a time, so a running one is destroyed with its children
// before the new task is made. Work and key are stored as addresses in the new task's work and
// must outlive it.
int32_t evtCustomEventStart(EvtWork* work, EvtChild* key) {
  if (KwlnTask* running = task_at(work->customTask)) {
    // The recorded task may have ended by itself since the last start, so its existence is checked
    // before it is destroyed.
    if (kwlnTaskExists(running)) kwlnTaskDestroyWithHierarchy(running);
    work->customTask = 0;
  }
  const int32_t kind = key->body[8];
  KwlnTask* viewer = task_at(work->viewerTask);
  KwlnTask* task = nullptr;
  if (kind == kHanDenwaKind) {
    task = evtCustomEventCreateHanDenwaTask(viewer, evt_body<uint16_t>(key, 12));
  } else if (kind < kEvtCustomKinds) {
    const Kind& k = kKinds[kind];
    // Only work and key are filled in below. The kind's state is not set here, so the pooled block
    // has to come with state 0.
    auto* w = static_cast<CustomHead*>(evtAllocPooled(k.bytes, kEvtPoolCustom));
    if (w) {
      w->work = qz_h2g(work);
      w->key = qz_h2g(key);
      task = kwlnTaskCreate(viewer, k.name, kind == kGameOverKind ? kGameOverPriority : kPriority, k.update,
                            k.destroy, w);
      if (!task) evtFreePooled(w, kEvtPoolCustom, static_cast<int32_t>(k.bytes));  // Mend: no task owns it
    }
  } else {
    // An unknown kind makes no task, but the lines below still run.
    Q_Assert(kSource, kNoLine);
  }
  // The flag is raised even if no task was made, so it alone does not prove that an event runs;
  // customTask is 0 in that case.
  work->customTask = task ? qz_h2g(task) : 0;
  work->flags |= kEvtCustomRunning;
  return 1;
}
QZ_HOSTFN(evtCustomEventStart, "ipp");

// This work comes from sg_calloc and not from the event pool, so its destroy function gives it
// back with sg_free. The phone resource is written at byte 4, which the HanDenwa work's layout has
// to match.
KwlnTask* evtCustomEventCreateHanDenwaTask(KwlnTask* parent, int32_t resourceId) {
  void* w = sg_calloc(1, kHanDenwaWorkBytes, kAllocHint);
  if (!w) return nullptr;  // Mend: without its work there is no call to make
  // The work begins with the state word and the 16-bit phone resource.
  qz_guest_ptr<uint16_t>(qz_h2g(w) + 4)[0] = static_cast<uint16_t>(resourceId);
  KwlnTask* task = kwlnTaskCreate(parent, "HanDenwa", kPriority, evtCustomEventUpdateHanDenwaTask,
                                  evtCustomEventDestroyHanDenwaTask, w);
  if (!task) sg_free(w);  // Mend: no task to own the work: give it back rather than lose it
  return task;
}
QZ_HOSTFN(evtCustomEventCreateHanDenwaTask, "ppi");

// Takes the use 1 entries, at most 10 of them, with model ids 30000 to 30009.
void evtCustomEventLoadAttachModelList(EvtWork* work) {
  work->attachCount = load_list(work, 1, work->attachModels, kEvtAttachModels, kEvtAttachModelBase);
  func_005225a8("regist ATTACH MODEL no =%d\n", work->attachCount);
}
QZ_HOSTFN(evtCustomEventLoadAttachModelList, "vp");

// Takes the use 2 entries, at most 5 of them, with model ids 31000 to 31004.
void evtCustomEventLoadPackModelList(EvtWork* work) {
  work->packCount = load_list(work, 2, work->packModels, kEvtPackModels, kEvtPackModelBase);
  func_005225a8("PACK MODEL No =%d\n", work->packCount);
}
QZ_HOSTFN(evtCustomEventLoadPackModelList, "vp");

// The range check uses the list's capacity and not packCount. An n past the loaded models
// therefore returns a cleared entry, with data, size and id all 0, and callers must test the
// returned address.
GuestAddress evtCustomEventGetPackModel(EvtWork* work, int32_t n, uint32_t* size, int32_t* id) {
  if (n < 0 || n >= kEvtPackModels) return 0;  // Mend: a negative n is refused as n of 5 is
  const EvtWork::CustomModel& m = work->packModels[n];
  *size = m.size;
  *id = m.id;
  return m.data;
}
QZ_HOSTFN(evtCustomEventGetPackModel, "ipipp");

// Replaces whatever the slot holds with the listed model and binds it to the given helper. A model
// id that mdlSearch already finds is attached by id alone; otherwise the data and size from file 1
// are passed along.
int32_t evtCustomEventAttachModel(EvtWork* work, void* model, int32_t slot, int32_t entry, int32_t helper) {
  if (!model || slot < 0 || slot >= kAttachSlots || entry < 0 || entry >= work->attachCount) return 0;
  const GuestAddress parent = model_address(model);
  const auto s = static_cast<uint16_t>(slot);
  // The old attachment goes before the helper is looked up, so a missing helper returns 0 and
  // leaves the slot empty.
  mdlDestroyAttachedWpn(parent, s);
  SgMatrix matrix;
  if (!mdlGetHelperMatrix(parent, static_cast<uint16_t>(helper), &matrix)) return 0;
  const EvtWork::CustomModel& m = work->attachModels[entry];
  // Choice: the attached model is made with flags 1, as the pack units' models are.
  if (mdlSearch(kAttachType, m.id, 0))
    func_00319490(parent, s, kAttachType, m.id, 1);
  else
    func_00319390(parent, s, kAttachType, m.id, m.data, m.size, 1);
  // The binding comes last because it works on the attachment just made in this slot.
  mdl003196d0(parent, s, helper);
  return 1;
}
QZ_HOSTFN(evtCustomEventAttachModel, "ippiii");

// A null model or a slot outside 0 to 2 is ignored, which lets the loops below pass models without
// checking them.
void evtCustomEventDetachModel(void* model, int32_t slot) {
  if (!model || slot < 0 || slot >= kAttachSlots) return;
  mdlDestroyAttachedWpn(model_address(model), static_cast<uint16_t>(slot));
}
QZ_HOSTFN(evtCustomEventDetachModel, "vpi");

void evtCustomEventDetachAllModels(void* model) {
  for (int32_t slot = 0; slot < kAttachSlots; ++slot) evtCustomEventDetachModel(model, slot);
}
QZ_HOSTFN(evtCustomEventDetachAllModels, "vp");

// An npc resource without a model yields a null pointer here, and the detach call ignores it.
void FUN_0039e7c0() {
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next))
    evtCustomEventDetachAllModels(res_object(r, scene_res::kModelCharNpc));
}
QZ_HOSTFN(FUN_0039e7c0, "v");

int32_t FUN_0039e6f0() { return gEvtDebugSwitch; }
QZ_NATIVE(0x39E6F0, FUN_0039e6f0, "i");
