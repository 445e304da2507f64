// Trap bodies of the opening, title and ending, which are not built yet.
#include "Main/OpEd/op_root.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* opRootCreateTask(KwlnTask*) {
  QZPC_PENDING("opRootCreateTask");
  return nullptr;
}
