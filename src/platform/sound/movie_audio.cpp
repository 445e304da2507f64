// The movie players' audio stop.
#include "platform/runtime/bindings.h"
#include "platform/sound/sound.h"

// Mend: the release of a movie with audio calls this, which had no body and stopped the run at
// the end of every such movie; closing the player stops its audio, so there is nothing to do.
void func_00584338(uint32_t) {}
QZ_NATIVE(0x584338, func_00584338, "vi");
