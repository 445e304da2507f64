// Trap bodies of the text services not built yet.
#include "Text/text.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

GuestAddress FUN_003a5540(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return QZPC_PENDING("FUN_003a5540");
}
GuestAddress FUN_003a52c0(int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) {
  return QZPC_PENDING("FUN_003a52c0");
}
