// The custom event that shows the arcana card effect from an event key (kind 9).
#include <cstring>

#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_main.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "mt_evtCustom";
constexpr int kNoLine = 0;  // the unit's assertion lines are not known to this build

struct CardEffectKindWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress cardTask;
};
constexpr int32_t kCardEffectKindBytes = 16;
// The destroy function frees by this size and the kind table allocates 16 bytes, so a new field
// has to change both.
static_assert(sizeof(CardEffectKindWork) == kCardEffectKindBytes);

CardEffectKindWork* work_of(KwlnTask* task) { return static_cast<CardEffectKindWork*>(kwlnTaskGetWorkData(task)); }

}  // namespace

// State 0 starts the card effect as a child task, state 1 waits until that task is gone and state
// 2 ends the event on the following update.
GuestAddress evtCustomEventUpdateCardEffectTask(KwlnTask* task) {
  CardEffectKindWork* w = work_of(task);
  switch (w->state) {
    case 0: {
      const auto* event = qz_guest_ptr<EvtWork>(w->work);
      const auto* key = qz_guest_ptr<EvtChild>(w->key);
      const int32_t card = static_cast<int8_t>(key->body[12]);
      const int32_t resource = evt_body<uint16_t>(key, 14);
      // Cards 1 to 3 use the active social link; any other card reads the link from the key's
      // signed byte 16.
      int32_t link = card >= 1 && card <= 3 ? datGetActiveSocialLink() : static_cast<int8_t>(key->body[16]);
      if (!datIsSocialLinkIdValid(link)) {
        // In play mode an invalid link ends the event without a card. Outside it link 0 stands in,
        // so the effect can still be shown.
        if (event->flags & kEvtPlayMode) {
          Q_Assert(kSource, kNoLine);
          return kKwlnTaskEnd;
        }
        link = 0;
      }
      KwlnTask* effect = evtCardEffectCreateTask(task, link, card, resource);
      w->cardTask = effect ? qz_h2g(effect) : 0;
      w->state = 1;
      break;
    }
    case 1:
      // A failed creation left cardTask at 0, which counts as finished; otherwise the event would
      // wait forever.
      if (!w->cardTask || !kwlnTaskExists(qz_guest_ptr<KwlnTask>(w->cardTask))) w->state = 2;
      break;
    case 2: return kKwlnTaskEnd;
    default: break;
  }
  return 0;
}
QZ_HOSTFN(evtCustomEventUpdateCardEffectTask, "ip");

void evtCustomEventDestroyCardEffectTask(KwlnTask* task) {
  evtFreePooled(work_of(task), kEvtPoolCustom, kCardEffectKindBytes);
}
QZ_HOSTFN(evtCustomEventDestroyCardEffectTask, "vp");
