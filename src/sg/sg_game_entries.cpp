// The world and clump operations under the entry points that the game's modules call: each
// forwards to the engine's own operation, which it is.
#include "platform/runtime/bindings.h"
#include "sg/sg_clump.h"
#include "sg/sg_engine.h"
#include "sg/sg_stream.h"
#include "sg/sg_world.h"

// The asynchronous file worker's world read.
void* func_00490050(void* stream) { return qzsg_SgpWorldStreamRead(static_cast<SgStream*>(stream)); }
QZ_NATIVE(0x490050, func_00490050, "pp");

int32_t func_0049a290(GuestAddress world) { return qzsg_SgpWorldDestroy(qz_guest_ptr<SgpWorld>(world)); }
QZ_NATIVE(0x49A290, func_0049a290, "ii");

GuestAddress func_00491cc0(GuestAddress clump) {
  SgpClump* clone = qzsg_SgpClumpClone(qz_guest_ptr<SgpClump>(clump));
  return clone ? qz_h2g(clone) : 0;
}
QZ_NATIVE(0x491CC0, func_00491cc0, "ii");
