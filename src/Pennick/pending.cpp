// Trap bodies of the dungeon map displays and the dungeon actors, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"


#include "Harlow/Field/q_unit_calls.h"

