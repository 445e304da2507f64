// The event's two cameras: scene resource 7768, the event camera the control-camera keys move,
// and 7769, the free debug camera of the stand-alone viewer; which of them is active.
#include "Event/evt_viewer.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "platform/runtime/bindings.h"

int32_t FUN_0038a0b0(EvtWork* work) { return work->cameraSelect; }
QZ_NATIVE(0x38A0B0, FUN_0038a0b0, "ip");

void FUN_0038a0c0(EvtWork* work, int32_t which) {
  // Choice: a negative selector is ignored like those above 1.
  if (which < 0 || which > 1) return;
  MT_Scene_SetActiveCameraRes(which == 0 ? kEvtEventCameraRes : kEvtDebugCameraRes);
  work->cameraSelect = which;
}
QZ_NATIVE(0x38A0C0, FUN_0038a0c0, "vpi");

void FUN_00362f20(EvtWork* work) {
  if (!MT_Scene_GetResManager()) return;
  FUN_0038a0c0(work, work->cameraSelect == 0 ? 1 : 0);
}
QZ_NATIVE(0x362F20, FUN_00362f20, "vp");
