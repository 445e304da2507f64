// The after-image hook the models call on a wrapper's pack: the console's body is empty.
#include "Graphics/Effect/mdl_effect.h"

void func_001ee220(void*) {}
