// The event viewer "(ZikkiPlayMode)EventViewer": the kernel task that plays one story event from
// the three scene files of a reader task. It binds the files, builds the node tree, steps the
// event's frame once per update, lets the frame evaluation act on each new frame, honours waits,
// seeks and the end frame, and ends itself, which tells the field root that the event is over.
// With the play-mode bit clear it is also the stand-alone viewer with frame stepping by pad.
#pragma once
#include <cstdint>

#include "Event/evt_main.h"
#include "Event/evt_work.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct EvtSceneSource;

constexpr uint32_t kEvtViewerPriority = 15;
constexpr int32_t kEvtFlagEventRunning = 5145;
constexpr int32_t kEvtFlagSetupClear = 2576;
constexpr uint32_t kEvtEventCameraRes = 7768, kEvtDebugCameraRes = 7769;
// Cut record event flags.
constexpr uint32_t kEvtHasVoice = 0x1, kEvtBattleAfter = 0x4, kEvtAssistWindow = 0x8;

// ---- Global words shared with other modules ----
extern int32_t gEvtKeyfreeFlag;       // written by the key-free keys
extern int32_t gEvtKeyfreeStartPos;
extern int32_t gEvtMemoryDisplay;     // 1 while the viewer's memory display is on
extern int32_t gEvtDebugSwitch;       // read only: nothing sets it
extern uint16_t gEvtExtraModelResId;
extern GuestAddress gEvtExtraModelLoad;
extern int32_t gEvtFieldEditWait;

// ---- The task ----
KwlnTask* evtEventViewerCreateTask(KwlnTask* parent, KwlnTask* reader);
GuestAddress evtEventViewerUpdateStart(KwlnTask* task);
GuestAddress evtEventViewerUpdateWaitLoad(KwlnTask* task);
GuestAddress evtEventViewerProcessSceneRead(KwlnTask* task);
GuestAddress evtEventViewerUpdateNpcLoad(KwlnTask* task);
GuestAddress evtEventViewerUpdateSetup(KwlnTask* task);
GuestAddress evtEventViewerUpdatePlay(KwlnTask* task);
GuestAddress evtEventViewerUpdateExit(KwlnTask* task);
GuestAddress FUN_0036e140(KwlnTask* task);  // the custom-event wait
GuestAddress FUN_0036d500(KwlnTask* task);  // the field edit wait
void evtEventViewerDestroyTask(KwlnTask* task);

// ---- The key-free words ----
int32_t evtMainIsKeyfreeSet();
int32_t evtMainGetKeyfreeStartPos();
void evtMainResetKeyfree();

// ---- Operations on the work ----
int32_t evtMainLoadEventField(EvtWork* work);
void evtMainReleaseEvent(EvtWork* work);
void evtMainUpdateWaitFlags(EvtWork* work);
void FUN_00362390(EvtWork* work);  // frame stepping by pad
void FUN_003625e0(EvtWork* work);  // the free camera by the sticks
void FUN_0036f370(EvtWork* work);  // the start's first steps alone
// The main camera's field of view kept in the work (nothing without a main camera).
void evtMainSaveCameraFov(EvtWork* work);

// ---- Scene loading (the load request and the restart) ----
GuestAddress evtRequestLoad(EvtWork* work, int32_t major, int32_t minor, int32_t sequence, int32_t file1Only,
                            GuestAddress resume);
void FUN_00393f30(EvtWork* work, GuestAddress resume);

// ---- Editor support: the cut flags of the choices after a seek frame reset ----
void FUN_0038c830(EvtWork* work, int32_t frame);

// ---- Event cameras ----
int32_t FUN_0038a0b0(EvtWork* work);
void FUN_0038a0c0(EvtWork* work, int32_t which);
void FUN_00362f20(EvtWork* work);
// One frame of the debug camera's pad flight (only while it is the active camera).
void evtMenuUpdateDebugCamera(EvtWork* work);
// The debug camera saved into preset 0-2, and preset 2 put back.
void FUN_0038a590(EvtWork* work, int32_t preset);
void FUN_0038a620(EvtWork* work, int32_t preset);
// The main camera's view and right axes without their y parts, normalised; the main camera.
void* FUN_0038a7c0(float* forward, float* right);
// The memory figure while the memory display is on.
void FUN_00362ff0(EvtWork* work);

// ---- The editor's cursor panels and hooks ----
void evtMenuCreatePanels(EvtWork* work);
void evtMenuHidePanels(EvtWork* work);
void FUN_00385b90(EvtWork* work);

// ---- Neighbours not built yet (trap bodies in this folder's pending.cpp) ----
void FUN_003890e0(EvtWork* work);  // take the resource snapshot
void FUN_00388ff0(EvtWork* work);  // free it
void FUN_00389f40();               // release the key clipboard
void FUN_00386d50(EvtWork* work);  // the memory figure
const char* evtEditorMemoryFigure();  // its text, "TOTAL(%3.2fM)"
void FUN_003897f0(EvtWork* work);  // restore the scene from the snapshot
// The key clipboard: all keys of a unit node copied, and pasted into a unit node.
void FUN_00389b50(EvtNode* node);
void FUN_00389d80(EvtWork* work, EvtNode* node);
// The single-key clipboard: stored, and pasted into a control-camera key.
void FUN_0038a140(int32_t kind, const void* key);
void FUN_0038a180(int32_t kind, EvtChild* key);
// Inserting (delta > 0) or removing (delta < 0) frames at frame `at`, in this order.
void FUN_0038b6e0(EvtWork* work, int32_t delta, int32_t at);
void FUN_0038b960(EvtWork* work, int32_t at, int32_t delta);
void FUN_0038bc70(EvtWork* work, int32_t at, int32_t delta);
void FUN_0038a6c0(EvtWork* work);  // save the camera on entering the editor
void FUN_0038a730(EvtWork* work);  // restore it on leaving

// What the viewer calls of modules not built yet; tests put stand-ins here. The defaults are the
// functions above.
struct EvtViewerCalls {
  int32_t (*load_scene_nodes)(EvtSceneSource* source, EvtWork* work);
  void (*evaluate_frame)(int32_t frame, EvtWork* work);
  void (*create_event_draw_tasks)(KwlnTask* parent);
  void (*memory_figure)(EvtWork* work);
};
EvtViewerCalls& evt_viewer_calls();
