// Trap bodies of the 2D animation player, which are not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/anim2d/sgt2d_maestro.h"

// The default message handler (with the button passes).
GuestAddress func_004b5b50(GuestAddress, GuestAddress) {
  return qzpc_trap("func_004b5b50 (no body yet)", 0x4B5B50, __builtin_return_address(0));
}
QZ_NATIVE(0x4B5B50, func_004b5b50, "iii");

