// The event module's services for the stand-alone viewer and its editor: the cut flags of the
// choices that a seek leaves behind.
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

void FUN_0038c830(EvtWork* work, int32_t frame) {
  const EvtNode* message = evt_node_at(work->firstNode);
  while (message && message->kind != kEvtKindMessage) message = evt_node_at(message->next);
  if (!message) return;
  for (int32_t i = 0; i < kEvtCutFlagCount; ++i) {
    bool asked = false;
    for (const EvtChild* k = evt_child_at(message->firstKey); k && k->frame <= frame && !asked;
         k = evt_child_at(k->next)) {
      int32_t number = 0, branch = 0;
      asked = evtMessageChildGetValue(work, k, &number, &branch) && branch == i + 1;
    }
    if (asked || evtGetCutFlag(i) == -1) continue;
    evtSetCutFlag(i, -1);
    func_005225a8("initial cutflag[%d] \n", i);
  }
}
QZ_NATIVE(0x38C830, FUN_0038c830, "vpi");
