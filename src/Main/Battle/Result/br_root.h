// The battle result's root: the work global of the running result and the end of its task.
#pragma once
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The result global: the guest address of the running result's work record, 0 when none.
GuestAddress br_root_work_global();
void br_root_set_work_global(GuestAddress work);
