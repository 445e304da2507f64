// The event viewer task "(ZikkiPlayMode)EventViewer": start, scene read, default NPC load, setup,
// the play state's frame step, waits and end, exit and destroy; the release of a loaded event;
// the key-free words the field root reads after the task has gone.
#include "Event/evt_menu.h"
#include "Event/evt_viewer.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_fade.h"
#include "Event/Fcl/fcl_bank.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_light.h"
#include "Event/evt_message_window.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"
#include "Calendar/comu_table.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Script/scrComuCommand.h"
#include "Text/text.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

// Runs one event as a task whose update functions return the guest address of the next state, 0 to
// stay, or kKwlnTaskEnd. Start asks for a load, the scene read builds the event from its files
// over many updates, setup prepares camera and drawing, and the play state then evaluates and
// advances one frame per update until it asks for the exit. All states share one EvtWork, whose
// flag bits send play into loading, NPC loading or a custom event and bring it back. Destroying
// the task releases the event; the key-free words are globals so that they outlive it.
int32_t gEvtKeyfreeFlag = 0;
int32_t gEvtKeyfreeStartPos = 0;
int32_t gEvtMemoryDisplay = 0;
int32_t gEvtDebugSwitch = 0;
// This id and the load address after it carry the extra model through read states 6 and 7, across
// updates.
uint16_t gEvtExtraModelResId = 0;
GuestAddress gEvtExtraModelLoad = 0;
// Counts the updates since the field editor's task ended; FUN_0036d500 resets it while the editor
// is alive.
int32_t gEvtFieldEditWait = 0;

namespace {

constexpr const char* kSource = "mt_evtMain";
constexpr int kNoLine = 0;  // the viewer's assertion lines are not known to this build
constexpr const char* kTaskName = "(ZikkiPlayMode)EventViewer";
constexpr float kEventFov = 35.0f;
// With type 3 in the bits above the low ten, the default NPCs get resource ids 3972, 3973 and
// 3974.
constexpr int32_t kDefaultNpcBase = 900;
constexpr uint32_t kNpcType = 3;
// Type 1, number 0, in the same packing of type and number.
constexpr uint32_t kHeroRes = 1024;
constexpr uint32_t kCutCounterByte = 25;

// Pad bits.
constexpr uint16_t kL2 = 0x1, kR2 = 0x2, kL1 = 0x4, kR1 = 0x8, kSquare = 0x80, kSelect = 0x100, kL3 = 0x200,
                   kStart = 0x800, kRight = 0x2000, kLeft = 0x8000;
// Stick values 60 to 187 count as centred; 59 and 188 already move.
constexpr uint8_t kStickLow = 59, kStickHigh = 188;

EvtWork* work_of(const KwlnTask* task) { return task ? static_cast<EvtWork*>(kwlnTaskGetWorkData(task)) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
// The work stores task addresses that can outlive their tasks, so existence is asked before one is
// used.
bool task_alive(GuestAddress a) { return a && kwlnTaskExists(task_at(a)); }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
template <class F>
GuestAddress fn(F* f) {
  return qz_fn_h2g(reinterpret_cast<const void*>(f));
}
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
bool play_mode(const EvtWork* w) { return (w->flags & kEvtPlayMode) != 0; }
// The play-mode-only pad toggles answer outside play mode, or with the debug switch on.
bool debug_keys(const EvtWork* w) { return !play_mode(w) || FUN_0039e6f0() == 1; }
EvtSceneSource* source_of(const EvtWork* w) {
  return w->sceneSource ? qz_guest_ptr<EvtSceneSource>(w->sceneSource) : nullptr;
}
// Null until a main camera exists; callers then skip their field-of-view step.
void* main_camera() {
  const GuestAddress c = qz_guest_read32(kwln::kMainCamera);
  return c ? qz_g2h(c) : nullptr;
}
uint32_t default_npc_res(int32_t i) { return (kNpcType << 10) | static_cast<uint32_t>(kDefaultNpcBase + i); }

// The bound scene's cut record, copied out (the file's offsets need not be aligned); false without.
// The scene read asks before the tree build copies the record into the work.
bool cut_of(const EvtWork* w, EvtPMCutRecord* out) {
  const EvtSceneSource* s = source_of(w);
  if (!s || !s->cutRecord) return false;
  std::memcpy(out, qz_g2h(s->cutRecord), sizeof *out);
  return true;
}

// Ends the event with a line saying why: the field root sees the task gone and goes on.
GuestAddress give_up(EvtWork* w, const char* why) {
  std::fprintf(stderr, "%s: event %s is not played: %s\n", kTaskName, w->eventName, why);
  return kKwlnTaskEnd;
}

// The global copy is refreshed whether or not the button was pressed, so other readers follow the
// work's value.
void toggle_memory_display(EvtWork* w) {
  if ((pad().pressed & kL3) && debug_keys(w)) w->memoryDisplay = w->memoryDisplay ? 0 : 1;
  gEvtMemoryDisplay = w->memoryDisplay ? 1 : 0;
}

// Exit with the encounter fade when a battle follows.
GuestAddress request_exit(EvtWork* w) {
  if (w->eventFlags & kEvtBattleAfter) btlFadeCreateTask(1);
  w->flags |= kEvtExit;
  return 0;
}

void delete_nodes(EvtWork* w) {
  // Takes the head of each list until none is left, which depends on the delete and unlink calls
  // advancing that head. Children go before their node, and the node is unlinked before its memory
  // is freed.
  while (EvtNode* n = evt_node_at(w->firstNode)) {
    while (EvtChild* k = evt_child_at(n->firstKey)) evtNodeDeleteChild(n, k);
    evtWorkUnlinkNode(n, w);
    evtFreePooled(n, kEvtPoolNode, kEvtNodeBytes);
  }
}

// Mend: a destroyed task is forgotten as well, so that no later query meets its freed record.
void destroy_task(GuestAddress& task) {
  if (task_alive(task)) kwlnTaskDestroyWithHierarchy(task_at(task));
  task = 0;
}

// Scene read state 3: the reader's three images bound into a new scene source. 0 to stay.
GuestAddress bind_reader(EvtWork* w) {
  KwlnTask* reader = task_at(w->readerTask);
  const EvtPMReaderWork* rw = evtPMFileReaderGetWork(reader);
  if (!rw) return give_up(w, "its scene file reader has gone");
  // Mend: a reader without file 1 has nothing to bind; the event ends rather than retrying.
  if (!rw->images[0]) return give_up(w, "scene file 1 could not be read");
  // Addition: a missing file 2 or 3 is said; the binding goes on without it.
  for (int32_t f = 1; f < 3; ++f)
    if (!rw->images[f])
      std::fprintf(stderr, "%s: event %s: scene file %d could not be read; played without it\n", kTaskName,
                   w->eventName, f + 1);
  EvtSceneSource* s = evtSceneSourceCreate();
  if (!s) {
    w->sceneSource = 0;
    Q_Assert(kSource, kNoLine);
    return 0;
  }
  void* images[3];
  uint32_t sizes[3];
  for (int32_t f = 0; f < 3; ++f) {
    images[f] = rw->images[f] ? qz_g2h(rw->images[f]) : nullptr;
    sizes[f] = evtPMFileReaderImageSize(rw, f);
  }
  // The event's numbers first: the binding names the event's files in what it refuses.
  s->major = rw->major;
  s->minor = rw->minor;
  if (!evtSceneSourceBind(w->messageWindow, s, images[0], images[1], images[2], sizes[0], sizes[1], sizes[2])) {
    // The source is not yet stored in the work here, so this is the one place that can release it.
    evtSceneSourceRelease(s, w->messageWindow);
    return give_up(w, "scene file 1 cannot be bound");
  }
  s->file1Template = rw->templates[0];
  s->file2Template = rw->templates[1];
  s->file3Template = rw->templates[2];
  // The load requests and templates move into the source, so the event can reach them without
  // going through the reader again.
  for (int32_t f = 0; f < 3; ++f) s->requests[f] = rw->requests[f];
  w->sceneSource = g(s);
  func_005225a8("[evtEventViewerProcessSceneRead] data create!\n");
  return 0;
}

// The effect files of file 1's embedded file directory.
void append_effect_files(EvtWork* w, EvtEffectTable* table) {
  const EvtSceneSource* s = source_of(w);
  if (!s || !s->fileDir.table) return;
  const uint32_t size = s->imageSizes[0];
  const GuestAddress file1 = s->file1Header;
  for (int32_t i = 0; i < s->fileDir.count; ++i) {
    const uint32_t at = s->fileDir.table - file1 + 16u * static_cast<uint32_t>(i);
    if (at + 16 > size) break;  // Mend: the directory is read only inside file 1
    uint32_t entry[4];
    std::memcpy(entry, qz_g2h(file1 + at), sizeof entry);
    if (entry[2] == 4 && entry[1] < size) mtMiscAppendEntry(table, file1 + entry[1]);
  }
}

// The cut-in sequence's variant of the reader's event restarts the event with its default NPCs.
void apply_variant(EvtWork* w) {
  const EvtPMReaderWork* rw = task_alive(w->readerTask) ? evtPMFileReaderGetWork(task_at(w->readerTask)) : nullptr;
  int32_t count = 0;
  if (!rw || evtCutinGetSequenceCount(w, &count) != 1) return;
  if (rw->variant < 0 || rw->variant >= count) return;
  evtCutinSetSequenceIndex(w, rw->variant);
  FUN_00393f30(w, fn(evtEventViewerUpdatePlay));
}

}  // namespace

// One shared table returned by reference; a replaced entry is used by the running viewer from its
// next call on.
EvtViewerCalls& evt_viewer_calls() {
  static EvtViewerCalls calls = {evtLoadSceneNodes, evtMainEvaluateFrame, mtMiscCreateEventDrawTasks, FUN_00386d50};
  return calls;
}

// ---- Creation and the key-free words ----

KwlnTask* evtEventViewerCreateTask(KwlnTask* parent, KwlnTask* reader) {
  auto* w = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
  if (w) {  // without one the pool has run the assertion hook
    std::memset(w, 0, kEvtWorkBytes);
    w->self = g(w);
  }
  // Cleared here and not at the end, since they are read after the previous event's task has gone.
  gEvtKeyfreeFlag = 0;
  gEvtKeyfreeStartPos = 0;
  KwlnTask* task = kwlnTaskCreate(parent, kTaskName, kEvtViewerPriority, evtEventViewerUpdateStart,
                                  evtEventViewerDestroyTask, w);
  if (!w) return task;
  if (!task) {
    evtFreePooled(w, kEvtPoolWork, kEvtWorkBytes);  // Mend: with no task to own it the work is given back.
    return nullptr;
  }
  w->viewerTask = g(task);
  w->readerTask = g(reader);
  return task;
}

int32_t evtMainIsKeyfreeSet() { return gEvtKeyfreeFlag != 0 ? 1 : 0; }
int32_t evtMainGetKeyfreeStartPos() { return gEvtKeyfreeStartPos; }
void evtMainResetKeyfree() {
  gEvtKeyfreeFlag = 0;
  gEvtKeyfreeStartPos = 0;
}

// ---- Start, wait-load and the scene read ----

void FUN_0036f370(EvtWork* w) {
  w->lowMark = qz_guest_read32(kSgByteTotal);  // Choice: the engine memory's byte total stands for its counter
  evtMenuCreatePanels(w);
  // The work itself was counted in category 0 before this, and that counter survives the clearing.
  evtMenuClearSlots();
  datSetFlag(kEvtFlagEventRunning, 1);
}
QZ_NATIVE(0x36F370, FUN_0036f370, "vp");

void evtMainSaveCameraFov(EvtWork* w) {
  if (void* c = main_camera()) w->savedFov = Q_View_GetFov(c);
}

// Takes the event's numbers and variant from the reader, then asks for the load with the wait
// state as the place to continue. A reader that is missing ends the task here.
GuestAddress evtEventViewerUpdateStart(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a viewer created without its work has no event to play.
  FUN_0036f370(w);
  const EvtPMReaderWork* rw = task_alive(w->readerTask) ? evtPMFileReaderGetWork(task_at(w->readerTask)) : nullptr;
  if (!rw) {
    Q_Assert(kSource, kNoLine);
    // Mend: without a reader there is nothing to read; the viewer ends as a played event does.
    w->flags = kEvtPlayMode;
    return give_up(w, "no scene file reader was given");
  }
  evtSetMajorNo(w, rw->major);
  evtSetMinorNo(w, rw->minor);
  evtCutinSetSequenceIndex(w, rw->variant);
  // Major numbers are padded with blanks and minor ones with zeros: 80 and 5 give "E 80_005".
  std::snprintf(w->eventName, sizeof w->eventName, "E%3d_%03d", rw->major, rw->minor);
  func_005225a8("(zikki playmode process1)majorno = %d minarno = %d\n", rw->major, rw->minor);
  w->memoryDisplay = 0;
  // A plain assignment that drops all other bits, so it has to stand before evtRequestLoad; flags
  // raised by the request would be lost otherwise.
  w->flags = kEvtPlayMode;
  const GuestAddress next = fn(evtEventViewerUpdateWaitLoad);
  evtRequestLoad(w, rw->major, rw->minor, w->sequenceIndex, 0, next);
  return next;
}
QZ_HOSTFN(evtEventViewerUpdateStart, "ip");

// Passed twice in a normal start: first with the load pending, which leads to the scene read, then
// after read state 16 has cleared the bit, which leads to setup.
GuestAddress evtEventViewerUpdateWaitLoad(KwlnTask* task) {
  const EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  if (w->flags & kEvtLoadPending) return fn(evtEventViewerProcessSceneRead);
  func_005225a8("(polygon movie start!! zikki load&datset complete)\n");
  return fn(evtEventViewerUpdateSetup);
}
QZ_HOSTFN(evtEventViewerUpdateWaitLoad, "ip");

// A break goes straight on to the next read state within the same update, while return 0 gives the
// frame back and resumes at readState. States that wait must therefore return, or the loop would
// spin without letting the loaders run.
GuestAddress evtEventViewerProcessSceneRead(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  for (;;) {
    switch (w->readState) {
      // The old event is released before anything new is read, and the camera's field of view is
      // saved before setup replaces it.
      case 0:
        evtMainReleaseEvent(w);
        FUN_00361070(reinterpret_cast<uint8_t*>(w));
        evtMainSaveCameraFov(w);
        w->readState = 1;
        break;
      case 1:
        // A reader handed over at creation is used as it is; otherwise one is started from the
        // event numbers.
        if (!w->readerTask)
          w->readerTask = g(FUN_00397f80(w->majorNo, w->minorNo, w->sequenceIndex, w->file1Only));
        func_005225a8("evt majorno=%d minorno=%d\n", w->majorNo, w->minorNo);
        // Mend: a reader that could not be made, or that has gone, would be waited for for ever.
        if (!task_alive(w->readerTask)) return give_up(w, "its scene file reader could not be made");
        w->readState = 2;
        break;
      case 2:
        if (!task_alive(w->readerTask)) return give_up(w, "its scene file reader has gone");
        if (!evtPMFileReaderIsReady(task_at(w->readerTask))) return 0;
        w->readState = 3;
        break;
      case 3: {
        const GuestAddress r = bind_reader(w);
        // A non-zero result ends the task. Zero without a source keeps state 3 for another
        // attempt.
        if (r || !w->sceneSource) return r;
        w->readState = 4;
        break;
      }
      case 4:
        // Only a result of 1 leads to the wait for the field; with 0 state 5 is skipped, and the
        // extra model's count is left as it was.
        if (evtMainLoadEventField(w) == 1) {
          w->readState = 5;
          func_005225a8("[evtEventViewerProcessSceneRead] scene read\n");
          return 0;
        }
        w->readState = 6;
        break;
      case 5: {
        if (!MT_Scene_TryLoadFinish()) return 0;
        EvtPMCutRecord cut{};
        // The extra model is wanted only outside play mode, when the cut record asks for control
        // of the player character; the count is thus 0 or 1.
        w->extraModelCount = !play_mode(w) && cut_of(w, &cut) && cut.pcControl != 0 ? 1 : 0;
        w->readState = 6;
        break;
      }
      case 6:
        // States 6 and 7 alternate, loading one model per round, until the count reaches 0.
        if (w->extraModelCount <= 0) {
          w->readState = 8;
          break;
        }
        gEvtExtraModelLoad = mdlCreateAndResolvePath(0, 2, 0);
        w->readState = 7;
        break;
      case 7:
        if (mdlStreamRead(gEvtExtraModelLoad) != 1) return 0;
        gEvtExtraModelResId = static_cast<uint16_t>(MT_Scene_003b6000(0, qz_g2h(gEvtExtraModelLoad)));
        SceneDraw_SetResVisibleChecked(gEvtExtraModelResId, 1);
        --w->extraModelCount;
        w->readState = 6;
        break;
      case 8:
        for (SceneRes* r = MT_Scene_GetResListHead(kNpcType); r; r = scene_res_at(r->next))
          if (const GuestAddress model = res_word(r, scene_res::kModelCharNpc)) func_0031be80(model);
        w->readState = 9;
        break;
      case 9: {
        EvtEffectTable* table = evtEffectTableCreate();
        w->effectTable = g(table);
        // Effects are optional: without a table state 10 lets the event pass.
        if (table) {
          append_effect_files(w, table);
          evtEffectSequenceReset(table);
        }
        w->readState = 10;
        return 0;
      }
      case 10:
        // Waits for the effect files, so that the nodes are built only when scene, models and
        // effects are ready.
        if (w->effectTable && !evtEffectTableUpdateLoad(qz_guest_ptr<EvtEffectTable>(w->effectTable))) return 0;
        w->readState = 11;
        break;
      case 11:
        evt_viewer_calls().load_scene_nodes(source_of(w), w);
        w->readState = 14;
        return 0;
      case 14:
        if (!(w->eventFlags & kEvtHasVoice)) {
          w->readState = 16;
          return 0;
        }
        // The stream is created under the viewer's task with the event's numbers, and state 15
        // waits for it.
        w->voiceTask = g(H_Snd_CreateStreamTask(task, 2, 0, 2, w->majorNo, w->minorNo));
        w->readState = 15;
        break;
      case 15:
        // Mend: a voice stream that could not be started is not waited for.
        if (task_alive(w->voiceTask) && !H_Snd_StreamTaskIsFinished(task_at(w->voiceTask))) return 0;
        w->readState = 16;
        break;
      case 16: {
        // Cleared before returning to the resume state; with the bit still set, the wait and play
        // states would go back into the read.
        w->flags &= ~kEvtLoadPending;
        const int32_t cue = FUN_003bd8b0(w->majorNo, w->minorNo, w->sequenceIndex);
        // Both 0 and -1 stand for no cue.
        if (cue != 0 && cue != -1) mtMiscPlayCue(cue);
        if (!play_mode(w)) FUN_003890e0(w);
        apply_variant(w);
        return w->readResume;
      }
      default:
        Q_Assert(kSource, kNoLine);
        return kKwlnTaskEnd;  // Mend: an unknown read state cannot go on.
    }
  }
}
QZ_HOSTFN(evtEventViewerProcessSceneRead, "ip");

// Returns 1 when state 5 should wait for the scene and 0 when the event goes on without one. A cut
// with neither placement nor environment needs no field.
int32_t evtMainLoadEventField(EvtWork* w) {
  EvtPMCutRecord cut{};
  if (!cut_of(w, &cut)) return 0;  // Mend: a scene without a cut record names no field.
  if (cut.placement == 0 && cut.environment == 0) return 0;
  // No load is started in play mode, yet the result is 1, so state 5 still asks the scene whether
  // a load is finished.
  if (play_mode(w)) return 1;
  if (!FUN_003b5620(cut.fieldMajor, cut.fieldMinor)) return 0;
  MT_Scene_Load(cut.fieldMajor, cut.fieldMinor);
  FUN_003b58c0(cut.placement);
  if (cut.environment != 0) MT_Scene_SetAltMinorId(cut.environment);
  func_005225a8("load field majorno=%d minorno=%d\n", cut.fieldMajor, cut.fieldMinor);
  return 1;
}

// ---- Default NPCs ----

GuestAddress evtEventViewerUpdateNpcLoad(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  const int32_t count = w->npcCount < 3 ? w->npcCount : 3;  // Mend: the block has room for three
  const int32_t i = w->npcIndex;
  switch (w->npcLoadState) {
    case 0:
      FUN_00397450();
      w->npcLoadState = MT_Scene_GetResManager() ? 1 : 4;
      return 0;
    case 1:
      for (int32_t n = 0; n < count; ++n) {
        // Nodes already made are kept, so running this state again creates no duplicates.
        if (w->npcNodes[n]) continue;
        EvtNode* node = evtNodeCreate(kEvtKindUnit, w);
        w->npcNodes[n] = g(node);
        if (node) evtLoadUnitChildren(source_of(w), w, node, default_npc_res(n));
      }
      w->npcLoadState = 2;
      return 0;
    case 2:
      if (i >= count) {
        w->npcLoadState = 4;
        return 0;
      }
      // A slot without a model is bound by resource id alone, with no resource record.
      if (w->npcs[i].modelId == 0) {
        evtNodeBindResource(evt_node_at(w->npcNodes[i]), default_npc_res(i), 0);
        ++w->npcIndex;
        return 0;
      }
      w->npcModelLoad = mdlCreateAndResolvePath(static_cast<uint16_t>(w->npcs[i].modelType),
                                                static_cast<int16_t>(w->npcs[i].modelId), 0);
      w->npcLoadState = 3;
      return 0;
    case 3: {
      if (!w->npcModelLoad) {  // Mend: a model that could not be requested is skipped.
        ++w->npcIndex;
        w->npcLoadState = 2;
        return 0;
      }
      if (mdlStreamRead(w->npcModelLoad) != 1) return 0;
      void* model = qz_g2h(w->npcModelLoad);
      const uint32_t id = MT_Scene_CreateResModelNpc(static_cast<uint32_t>(kDefaultNpcBase + i), 3, model);
      if (id == 0) Q_Assert(kSource, kNoLine);
      MT_Scene_SetResActiveById(id, 1);
      SceneRes* res = MT_Scene_GetRes(id);
      // Follows the call that makes the resource active, so that a model of party member 0 ends up
      // hidden.
      if (res) FUN_0038d910(res);
      EvtNode* node = evt_node_at(w->npcNodes[i]);
      evtNodeBindResource(node, id, g(res));
      if (node)
        if (const uint8_t* c = mdlGetColor(model)) std::memcpy(&node->colour, c, 4);
      ++w->npcIndex;
      w->npcLoadState = 2;
      return 0;
    }
    case 4:
      w->npcLoadState = 5;
      return 0;
    default:
      // Without clearing the bit the play state would return to this load on its next update.
      w->flags &= ~kEvtNpcLoad;
      return w->npcResume;
  }
}
QZ_HOSTFN(evtEventViewerUpdateNpcLoad, "ip");

// ---- Setup and play ----

GuestAddress evtEventViewerUpdateSetup(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  datSetFlag(kEvtFlagSetupClear, 0);
  mtMiscCreateFrameVarTask(task);
  evt_viewer_calls().create_event_draw_tasks(task);
  if (void* c = main_camera()) Q_View_SetFov(c, kEventFov);
  // Switched off again when the task is destroyed.
  Q_Scene_SetShouldSortNpcs(1);
  FUN_0038a0c0(w, 0);
  return fn(evtEventViewerUpdatePlay);
}
QZ_HOSTFN(evtEventViewerUpdateSetup, "ip");

// Evaluates the current frame, handles the pad and the waits, then chooses the next frame. The
// order matters: wait flags are brought up to date before the frame is advanced, so a wait that
// ends now costs no further update.
GuestAddress evtEventViewerUpdatePlay(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  const HPadRecord& p = pad();
  evtMenuHidePanels(w);
  // Tested by priority: an exit wins over a load, a load over NPCs, and those over a custom event.
  // None of these paths evaluates or advances the frame.
  if (w->flags & kEvtExit) return fn(evtEventViewerUpdateExit);
  if (w->flags & kEvtLoadPending) return fn(evtEventViewerProcessSceneRead);
  if (w->flags & kEvtNpcLoad) return fn(evtEventViewerUpdateNpcLoad);
  if (w->flags & kEvtCustomRunning) return fn(FUN_0036e140);
  if (w->memoryDisplay) evt_viewer_calls().memory_figure(w);
  // Keys start moves, sounds and fades, so a held frame must not be evaluated again.
  if (w->currentFrame != w->lastFrame) {
    evt_viewer_calls().evaluate_frame(w->currentFrame, w);
    w->lastFrame = w->currentFrame;
  }
  if (w->editorPhase == 0) toggle_memory_display(w);
  gEvtMemoryDisplay = w->memoryDisplay ? 1 : 0;
  if ((p.pressed & kL2) && debug_keys(w)) {
    // The task's name serves as the on and off state: when it is found the display is removed,
    // otherwise created.
    if (kwlnTaskGetTaskByName("metrics draw"))
      Q_Clump_CreateKillMetricsTask();
    else
      Q_Clump_CreateMetricsDrawTask();
  }
  // Acted on at the end, so that the current frame is completed before the editor takes over.
  bool enterEditor = false;
  if (!play_mode(w)) {
    if (p.pressed & kR2) {
      w->flags |= kEvtPaused;
      enterEditor = true;
    } else {
      FUN_003625e0(w);
      if (MT_Scene_GetResManager() && (p.pressed & kSquare)) FUN_00362f20(w);
      // Start pauses only when nothing is stopping the event and resumes only from a pause. While
      // another wait holds the event unpaused, the button changes nothing.
      if (p.pressed & kStart) {
        if (!(w->flags & kEvtStopMask))
          w->flags |= kEvtPaused;
        else if (w->flags & kEvtPaused)
          w->flags &= ~kEvtPaused;
      }
      if (w->flags & kEvtPaused) FUN_00362390(w);
    }
  }
  evtApplySceneLightSlots(w);
  if (w->sceneSource && evtMessageWindowIsOpen(w->messageWindow)) evtMessageWindowUpdate(w->messageWindow);
  evtMainUpdateWaitFlags(w);
  const bool bothShoulders = (p.held & (kL1 | kR1)) == (kL1 | kR1);
  if (play_mode(w) && FUN_0039e6f0() == 1 && bothShoulders) return request_exit(w);
  // Only minors 1 and 5 of major 80 can be skipped with Start, from frame 31 on; the music is
  // stopped because the end of the event is not reached.
  const bool skippable = w->majorNo == 80 && (w->minorNo == 1 || w->minorNo == 5);
  if (skippable && w->currentFrame >= 31 && (p.pressed & kStart)) {
    H_Snd_StopBgm();
    return request_exit(w);
  }
  // Reached after the end frame has been evaluated, since evaluation stands higher up in this
  // function.
  if (play_mode(w) && w->currentFrame >= w->endFrame) return request_exit(w);
  int32_t next = w->currentFrame;
  // A stopped event keeps its frame. At the end frame outside play mode the pause bit is flipped
  // instead, so the viewer holds there and does not exit.
  if (!w->stopped) {
    if (w->currentFrame < w->endFrame)
      next = w->currentFrame + 1;
    else if (!play_mode(w))
      w->flags ^= kEvtPaused;
  }
  // A seek overrides both the stop and the normal advance, which is how paused scrubbing moves the
  // frame; it is used once.
  if (w->seekPending) {
    next = w->seekFrame;
    w->seekPending = 0;
  }
  w->currentFrame = next;
  if (!enterEditor) return 0;
  // The page stack is emptied before the first page is pushed, so a previous editor session leaves
  // nothing below it.
  w->stackTop = 0;
  w->currentPage = 0;
  w->editorPhase = 0;
  FUN_0038a6c0(w);
  evtMenuPushPage(1, 2, 2, w);
  FUN_00362fa0(w);
  mtMiscDestroyAllKomaSlots();
  fclBankManager003cf440();
  H_Snd_StopBgm();
  if (w->fadeActive) {
    H_Fade_Clear();
    w->fadeActive = 0;
  }
  FUN_0038a0c0(w, 1);
  return fn(evtMenuUpdateState);
}
QZ_HOSTFN(evtEventViewerUpdatePlay, "ip");

// Clears each wait bit once the thing it waits for has ended, then reduces all stop bits to one 0
// or 1. Waits are independent, so the event moves on only after the last of them is gone.
void evtMainUpdateWaitFlags(EvtWork* w) {
  uint32_t& f = w->flags;
  if ((f & kEvtMessageWait) && evtMessageWindowIsDone(w->messageWindow)) f &= ~kEvtMessageWait;
  if ((f & kEvtAssistWait) && (w->eventFlags & kEvtAssistWindow)) {
    // The bit falls only once the current window reports state 0; the window is still updated on
    // each pass while waiting.
    if (nmMesWindowCurrentOpenState() == 0) {
      nmMesWindowReleaseCurrent();
      f &= ~kEvtAssistWait;
    }
    nmMesWindowUpdateCurrentAndRelease();
  }
  // Choice: a panel counts as no longer showing once its slot is free again.
  for (int32_t slot = 0; slot < kKomaSlots; ++slot)
    if ((f & (kEvtPanelWait << slot)) && mtMiscGetKomaState(slot) == kKomaFree) f &= ~(kEvtPanelWait << slot);
  if ((f & kEvtPortraitWait) && !fclBankManagerIsBusy()) f &= ~kEvtPortraitWait;
  if ((f & kEvtFadeWait) && H_Fade_IsFadeOutDone()) f &= ~kEvtFadeWait;
  if ((f & kEvtMovieWait) && !task_alive(w->movieTask)) {
    f &= ~kEvtMovieWait;
    w->movieTask = 0;
  }
  const int32_t stopped = (f & kEvtStopMask) != 0 ? 1 : 0;
  // Only a change is passed on: 1 when the event starts running again, 0 when it stops.
  if (stopped != w->stopped) {
    w->stopped = stopped;
    FUN_00362120(stopped ? 0 : 1, 0, w);
    func_005225a8("stop manager exec\n");
  }
}

// ---- Stand-alone controls ----

void FUN_00362390(EvtWork* w) {
  const HPadRecord& p = pad();
  const uint16_t t = p.repeat, h = p.held;
  const int32_t cur = w->currentFrame;
  int32_t step = 0;
  if (t & kR2) {
    if (const EvtChild* k = evtWorkFindNextCameraChild(w)) step = k->frame - cur;
  } else if (t & kL2) {
    if (const EvtChild* k = evtWorkFindPrevCameraChild(w)) step = k->frame - cur;
  } else if ((t & kR1) && (h & kRight)) {
    if (cur > 0) step = 100;
  } else if ((t & kL1) && (h & kLeft)) {
    if (cur > 0) step = -100;
  } else if (t & kLeft) {
    if (cur > 0) step = -1;
  } else if (t & kRight) {
    if (cur < w->totalFrames - 1) step = 1;
  } else if (t & kL1) {
    step = -10;
  } else if (t & kR1) {
    step = 10;
  } else if ((p.pressed & kSelect) && cur != w->startFrame) {
    step = w->startFrame - cur;
    w->flags &= ~(kEvtMessageWait | kEvtAssistWait);
  }
  // Nothing is torn down when no button applied or no camera key was found in that direction.
  if (step == 0) return;
  FUN_00362fa0(w);
  int32_t target = cur + step;
  // The upper limit comes first, so that with no frames at all the -1 it gives is raised to 0.
  // With 300 frames, 250 plus 100 becomes 299, and 40 minus 100 becomes 0.
  if (target > w->totalFrames - 1) target = w->totalFrames - 1;
  if (target < 0) target = 0;
  FUN_0038c830(w, target);
  w->seekFrame = target;
  w->seekPending = 1;
  if (step > 0) FUN_003b83d0(step);
}
QZ_NATIVE(0x362390, FUN_00362390, "vp");

// Flies the debug camera with the sticks, but only while FUN_0038a0b0 gives 1 and the camera
// resource exists.
void FUN_003625e0(EvtWork* w) {
  if (FUN_0038a0b0(w) != 1) return;
  SceneRes* cam = MT_Scene_GetRes(kEvtDebugCameraRes);
  if (!cam) return;
  const HPadRecord& p = pad();
  // The view direction: (0, 0, 1) turned by the first angle about x, then by the second about y.
  constexpr float kRadians = 3.1415927f / 180.0f;
  const float a = cam->rot[0] * kRadians, b = cam->rot[1] * kRadians;
  const float ca = func_0052e6d8(a);
  // Zero angles give (0, 0, 1); 90 degrees about y gives (1, 0, 0), and 90 about x gives (0, -1,
  // 0).
  const float dir[3] = {ca * func_0052e878(b), qzpc_ee_sub(0.0f, func_0052e878(a)),
                        ca * func_0052e6d8(b)};
  float move = 0.0f;
  // A stick pushed to its low end moves 13 units forward along the view per update, however far it
  // is pushed.
  if (p.leftY <= kStickLow) move = 13.0f;
  else if (p.leftY >= kStickHigh) move = -13.0f;
  if (move != 0.0f)
    for (int i = 0; i < 3; ++i) cam->pos[i] = qzpc_ee_add(cam->pos[i], move * dir[i]);
  auto turn = [](uint8_t stick, float& angle) {
    if (stick <= kStickLow) angle = qzpc_ee_add(angle, 2.5f);
    else if (stick >= kStickHigh) angle = qzpc_ee_sub(angle, 2.5f);
  };
  auto between = [](uint8_t stick) { return stick > kStickLow && stick < kStickHigh; };
  // One angle changes per update: the left stick's x comes first, then the right stick's x, and
  // its y only when both are centred.
  if (!between(p.leftX))
    turn(p.leftX, cam->rot[1]);
  else if (!between(p.rightX))
    turn(p.rightX, cam->rot[1]);
  else
    turn(p.rightY, cam->rot[0]);
}
QZ_NATIVE(0x3625E0, FUN_003625e0, "vp");

// ---- Custom-event wait, field edit wait, exit and destroy ----

GuestAddress FUN_0036e140(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  toggle_memory_display(w);
  if (w->memoryDisplay) evt_viewer_calls().memory_figure(w);
  if (task_alive(w->customTask)) return 0;
  w->flags &= ~kEvtCustomRunning;
  w->customTask = 0;
  return fn(evtEventViewerUpdatePlay);
}
QZ_NATIVE(0x36E140, FUN_0036e140, "ip");

// Waits while the field editor lives and for five more updates after it has ended, then asks for
// the event to be loaded again and returns to play on the sixth.
GuestAddress FUN_0036d500(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  if (task_alive(w->fieldEditorTask)) {
    gEvtFieldEditWait = 0;
    return 0;
  }
  if (gEvtFieldEditWait <= 4) {
    ++gEvtFieldEditWait;
    return 0;
  }
  const GuestAddress play = fn(evtEventViewerUpdatePlay);
  evtRequestLoad(w, w->majorNo, w->minorNo, 0, 0, play);
  w->flags &= ~kEvtFieldEdit;
  // Passes back the value just read, so the camera choice stays the same while being applied anew.
  FUN_0038a0c0(w, FUN_0038a0b0(w));
  gEvtFieldEditWait = 0;
  return play;
}
QZ_NATIVE(0x36D500, FUN_0036d500, "ip");

// Holds the task until the fade-out is complete and, when a battle follows, until the battle fade
// allows the transition. Ending earlier would release the scene while it can still be seen.
GuestAddress evtEventViewerUpdateExit(KwlnTask* task) {
  const EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  if (!H_Fade_IsFadeOutDone()) {
    func_005225a8("wait fade end\n");
    return 0;
  }
  if ((w->eventFlags & kEvtBattleAfter) && !btlFadeAllowsBattleTransition()) return 0;
  return kKwlnTaskEnd;
}
QZ_HOSTFN(evtEventViewerUpdateExit, "ip");

void evtEventViewerDestroyTask(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return;
  // Read before the release, and used to pick the matching clean-up afterwards.
  const bool play = play_mode(w);
  evtMainReleaseEvent(w);
  if (!play) FUN_00389f40();
  MT_Scene_ClearActiveCameraRes();
  if (play) {
    // The cut record is copied inside the work, so it can still be read after the scene source is
    // released. Values 1 to 8 select 0 to 7; others select nothing.
    const uint8_t counter = w->cutRecord[kCutCounterByte];
    if (counter >= 1 && counter <= 8) func_0016ddd0(counter - 1);
  } else {
    // Only a viewer outside play mode destroys the reader itself.
    destroy_task(w->readerTask);
  }
  Q_Scene_SetShouldSortNpcs(0);
  FUN_00385b90(w);
  datSetFlag(kEvtFlagEventRunning, 0);
  fclBankManager003cf440();
  // The task's pointer is cleared before the memory goes, so work_of gives null from here on.
  kwlnTaskSetWorkData(task, nullptr);
  evtFreePooled(w, kEvtPoolWork, kEvtWorkBytes);
  evtSlotTableIdle();
  func_005225a8("evt Shutdown\n");
}
QZ_HOSTFN(evtEventViewerDestroyTask, "vp");

// Used both before a new scene read and when the task is destroyed, so addresses and counts are
// reset as things are released and a second run finds nothing to free twice.
void evtMainReleaseEvent(EvtWork* w) {
  const bool play = play_mode(w);
  fclBankManager003cf440();
  FUN_00395420();
  H_Pad_StopRumble();
  MT_Scene_StopShake();
  mtMiscDestroyAllKomaSlots();
  sceneLightSlotsReset();
  FUN_00362fa0(w);
  FUN_0038d720(w);
  // In play mode the music goes on, as do the scene and hero below, which the event does not take
  // down.
  if (!play) H_Snd_StopBgm();
  destroy_task(w->movieTask);
  evtCustomEventReleaseRes();
  if (w->effectTable) {
    evtEffectTableRelease(qz_guest_ptr<EvtEffectTable>(w->effectTable));
    w->effectTable = 0;
  }
  if (!play) {
    // Destroying the resource takes its model with it.
    if (MT_Scene_GetRes(kHeroRes)) MT_Scene_DestroyRes(kHeroRes);
    FUN_00388ff0(w);
    MT_Scene_Destroy();
    func_005225a8("free stage\n");
    if (w->fadeActive == 1) {
      H_Fade_Clear();
      w->fadeActive = 0;
      func_005225a8("fade clear \n");
    }
  }
  // Nodes were built from the scene source, so they go before it is released.
  delete_nodes(w);
  evtSceneSourceRelease(source_of(w), w->messageWindow);
  w->sceneSource = 0;
  // The custom event's task goes last and its address is cleared, so a later query does not find
  // it.
  destroy_task(w->customTask);
}
