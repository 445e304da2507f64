// Custom events that give or take something: receiving a present (kind 6), which shows nothing.
#include <cstring>

#include "Event/evt_custom_event.h"
#include "Event/evt_message_window.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

// Kind 6's work: the common head, the archive request and the message window; the rest is
// never filled.
struct MorauPresentWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  uint8_t spare[20];
};
constexpr int32_t kMorauPresentBytes = 68;
static_assert(sizeof(MorauPresentWork) == kMorauPresentBytes);

template <class W>
W* work_of(KwlnTask* task) {
  return static_cast<W*>(kwlnTaskGetWorkData(task));
}
EvtWork* event_of(GuestAddress a) { return qz_guest_ptr<EvtWork>(a); }

}  // namespace

GuestAddress evtCustomEventUpdateMorauPresentTask(KwlnTask* task) {
  auto* w = work_of<MorauPresentWork>(task);
  switch (w->state) {
    case 0: w->state = 5; break;
    case 5:
      if (!(event_of(w->work)->flags & kEvtPlayMode)) FUN_00172ae0();
      return kKwlnTaskEnd;
    default: break;
  }
  evtMessageWindowUpdate(w->window);
  return 0;
}
QZ_HOSTFN(evtCustomEventUpdateMorauPresentTask, "ip");

void evtCustomEventDestroyMorauPresentTask(KwlnTask* task) {
  auto* w = work_of<MorauPresentWork>(task);
  if (w->request) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(w->request));
  evtMessageWindowClose(w->window);
  evtFreePooled(w, kEvtPoolCustom, kMorauPresentBytes);
}
QZ_HOSTFN(evtCustomEventDestroyMorauPresentTask, "vp");
