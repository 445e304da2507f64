// Trap bodies of the collision queries not built yet: the world sphere and box workers and the
// atomic sphere dispatcher.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/collision/coll.h"

int32_t func_00460ec0(SgpWorld*, const float*, GuestAddress, QzHostFn, int32_t) {
  return QZPC_PENDING("func_00460ec0");
}
int32_t func_004606b0(SgpWorld*, const SgBBox*, QzHostFn, int32_t) { return QZPC_PENDING("func_004606b0"); }
int32_t func_00463f20(SgpAtomic*, GuestAddress, GuestAddress, GuestAddress, int32_t) {
  return qzpc_trap("func_00463f20 (no body yet)", 0x463F20, __builtin_return_address(0));
}
QZ_NATIVE(0x463F20, func_00463f20, "ipiiii");
