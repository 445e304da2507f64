// Trap bodies of the battle panels, which are not built yet.
#include "Main/Battle/Panel/bs_root.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bsRootInit() { QZPC_PENDING("bsRootInit"); }
KwlnTask* bpRootCreateTasks(KwlnTask*) {
  QZPC_PENDING("bpRootCreateTasks");
  return nullptr;
}
void bpRootRequestRushSecondaryHide() { QZPC_PENDING("bpRootRequestRushSecondaryHide"); }
