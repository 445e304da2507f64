// Trap bodies of the calendar and social links, which are not built yet.
#include "Calendar/calendar.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Calendar/comu_table.h"

// The "w wait task"'s update and destroy.
#include "Pennick/w_stparts_dead.h"
GuestAddress W_StParts_UpdateWaitTask(KwlnTask*) { return QZPC_PENDING("W_StParts_UpdateWaitTask"); }
QZ_HOSTFN(W_StParts_UpdateWaitTask, "ip");
void W_StParts_DestroyWaitTask(KwlnTask*) { QZPC_PENDING("W_StParts_DestroyWaitTask"); }
QZ_HOSTFN(W_StParts_DestroyWaitTask, "vp");
