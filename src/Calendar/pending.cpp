// Trap bodies of the calendar and social links, which are not built yet.
#include "Calendar/calendar.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Calendar/comu_table.h"
