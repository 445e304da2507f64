// Trap bodies of the battle results and Semblan growth, which are not built yet.
#include "Main/Battle/Result/btl_result.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
