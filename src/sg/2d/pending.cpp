// Trap bodies of the 2D toolkits, which are not built yet.
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"


// The string label's destroyer while no body is bound at its guest address.
int t2d_label_destroy_pending(GuestAddress) {
  return qzpc_trap("func_004ad6a0 (no body yet)", 0x4AD6A0, __builtin_return_address(0));
}

