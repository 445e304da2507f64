// The event editor's seven cursor panels: created under the viewer task at its start, hidden at
// the start of every play and editor frame (the pages place them).
#include "Event/evt_viewer.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cursor.h"
#include "platform/runtime/bindings.h"

namespace {
constexpr int32_t kPanels = 7;
constexpr uint32_t kPanelColour = 0xB40A400A;
constexpr float kPanelDepth = 2.0f;

KwlnTask* panel(const EvtWork* work, int32_t i) {
  const GuestAddress a = work->panels[i];
  KwlnTask* t = a ? qz_guest_ptr<KwlnTask>(a) : nullptr;
  return t && kwlnTaskExists(t) ? t : nullptr;
}
}  // namespace

void evtMenuCreatePanels(EvtWork* work) {
  const uint32_t rect[4] = {0, 0, 130, 288};
  KwlnTask* viewer = work->viewerTask ? qz_guest_ptr<KwlnTask>(work->viewerTask) : nullptr;
  for (int32_t i = 0; i < kPanels; ++i) {
    KwlnTask* t = H_Cursor_CreateTask(viewer, kPanelDepth, 0.0f, 0.0f, rect, kPanelColour);
    work->panels[i] = t ? qz_h2g(t) : 0;
    if (t) *H_Cursor_GetShouldDraw(t) = 0;
  }
}

void evtMenuHidePanels(EvtWork* work) {
  work->panelsUsed = 0;
  for (int32_t i = 0; i < kPanels; ++i)
    if (KwlnTask* t = panel(work, i)) *H_Cursor_GetShouldDraw(t) = 0;
}

// The panels are children of the viewer task and end with it: nothing to release.
void FUN_00385b90(EvtWork*) {}
QZ_NATIVE(0x385B90, FUN_00385b90, "vp");
