// Console pipeline callbacks that templates name but nothing runs while drawing (the object node
// hands the whole object to GL drawing first): the material pipes' instance callback and the
// immediate-3D pipes' routines, whose console instancing and transfer-packet work ends at a
// stopping stub, and the two constant callbacks.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/sg_ps2all.h"

namespace {

// Console routines for instancing and transfer packets: absent here, reaching one stops the run.
int32_t stop_at(const char* what, const void* caller) { return qzpc_trap(what, 0, caller); }

constexpr uint32_t kSourceObjectWord = 2;  // pipe data: the source object
constexpr uint8_t kWorldSectorKind = 255;

}  // namespace

// Material callback 3 (instance): the console's sector or atomic instancing routine.
int32_t qzsg_SgpMeshPS2AllInstanceCallBack(void* pipeData) {
  const GuestAddress object = static_cast<const uint32_t*>(pipeData)[kSourceObjectWord];
  const bool sector = object && *static_cast<const uint8_t*>(qz_g2h(object)) == kWorldSectorKind;
  return stop_at(sector ? "console world-sector instancing" : "console atomic instancing", __builtin_return_address(0));
}
QZ_HOSTFN(qzsg_SgpMeshPS2AllInstanceCallBack, "ip");

// Resource-entry allocation of the immediate-3D pipes: opens a console transfer packet.
int32_t qzsg_SgIm3DPS2AllResEntryAllocCallBack(void*) {
  return stop_at("console transfer packet open", __builtin_return_address(0));
}
QZ_HOSTFN(qzsg_SgIm3DPS2AllResEntryAllocCallBack, "ip");

int32_t qzsg_func_003d22f0(void*) { return stop_at("console immediate-3D packet routine", __builtin_return_address(0)); }
QZ_HOSTFN(qzsg_func_003d22f0, "ip");

int32_t qzsg_func_003d2710() { return 1; }
QZ_HOSTFN(qzsg_func_003d2710, "i");
int32_t qzsg_func_003d3120() { return 0; }
QZ_HOSTFN(qzsg_func_003d3120, "i");
