// The battle result's root: the result global and the end of the "battle result" task.
#include "Main/Battle/Result/br_root.h"

#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Result/btl_result.h"
#include "platform/runtime/bindings.h"

namespace {
GuestAddress sWork = 0;  // the result global
}  // namespace

GuestAddress br_root_work_global() { return sWork; }
void br_root_set_work_global(GuestAddress work) { sWork = work; }

void func_001f1c20(KwlnTask* task) {
  sWork = 0;
  // Mend: no task, nothing to end (the kernel stops the run on a null task).
  if (task) kwlnTaskDestroyWithHierarchy(task);
}
QZ_NATIVE(0x1F1C20, func_001f1c20, "vp");
