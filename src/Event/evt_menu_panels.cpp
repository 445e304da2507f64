// The event editor's seven cursor panels: created under the viewer task at its start, hidden at
// the start of every play and editor frame, and placed by the pages, one per page drawn.
#include "Event/evt_menu.h"
#include "Event/evt_viewer.h"
#include "Kernel/process.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cursor.h"
#include "platform/runtime/bindings.h"

namespace {
constexpr int32_t kPanels = 7;
constexpr uint32_t kPanelColour = 0xB40A400A;
constexpr float kPanelDepth = 2.0f;
// A placed panel: the current page's, and any other.
constexpr uint32_t kCurrentColour = 0xD21E501E, kOtherColour = 0x640A3C0A;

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

void FUN_00385990(EvtWork* work, int32_t x, int32_t y, int32_t width, int32_t height, float depth) {
  const int32_t n = work->panelsUsed;
  if (n >= kPanels) {
    Q_Assert("mt_evtMenu", 11255);
    return;  // Mend: no eighth panel to place (the record holds seven)
  }
  work->panelsUsed = static_cast<uint8_t>(n + 1);
  KwlnTask* t = panel(work, n);
  if (!t) return;
  *H_Cursor_GetShouldDraw(t) = 1;
  if (work->runningPage == 11) return;  // the sprite-key page only shows its panel
  H_Cursor_SetPos(t, static_cast<float>(x), static_cast<float>(y));
  H_Cursor_SetZOffset(t, depth);
  const uint32_t rect[4] = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  H_Cursor_SetRect(t, rect);
  H_Cursor_SetColor(t, work->runningPage == work->currentPage ? kCurrentColour : kOtherColour);
}
