// Trap bodies of the event runtime and the event editor: none is left.
#include "platform/runtime/trap.h"
