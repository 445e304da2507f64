// The event helpers' flag wrappers.
#include "Event/evt_flags.h"

#include "Main/dat.h"

void datSetFlagOn(int32_t flag) { datSetFlag(flag, 1); }
void datClearFlag(int32_t flag) { datSetFlag(flag, 0); }
int32_t datIsFlagSet(int32_t flag) { return datGetFlag(flag) != 0 ? 1 : 0; }
