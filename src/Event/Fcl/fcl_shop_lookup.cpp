// The shops' service lookups that other screens use.
#include "Event/Fcl/fcl.h"
#include "platform/runtime/bindings.h"

namespace {
// The facility sprite-set list in the executable's data that the memory-card screen builds its
// sprite pack from.
constexpr GuestAddress kFacilitySpriteSetList = 0x6A99C0;
}  // namespace

void* FUN_003efef0() { return qz_g2h(kFacilitySpriteSetList); }
QZ_NATIVE(0x3EFEF0, FUN_003efef0, "p");
