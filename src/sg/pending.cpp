// Trap bodies of the scene-graph engine, which is not built yet.
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_base.h"

// ---- Used by the guest library's engine shims ----
#include "platform/runtime/bindings.h"

int qzsg_func_003cc170() { return QZPC_PENDING("qzsg_func_003cc170"); }


#include "sg/sg_engine.h"
#include "platform/runtime/bindings.h"

// ---- Start-up, world, lights, cameras and the frame show (the game kernel's calls) ----
int qzsg_func_00390520() { return QZPC_PENDING("qzsg_func_00390520"); }
int qzsg_func_003bbe20() { return QZPC_PENDING("qzsg_func_003bbe20"); }
int qzsg_func_00410360() { return QZPC_PENDING("qzsg_func_00410360"); }
void* func_004ba2a0(const char*) { return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_004ba2a0 (no body yet)", 0x4BA2A0, __builtin_return_address(0)))); }
QZ_NATIVE(0x4BA2A0, func_004ba2a0, "pp");
void* func_004bad50(void*, const char*) { return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_004bad50 (no body yet)", 0x4BAD50, __builtin_return_address(0)))); }
QZ_NATIVE(0x4BAD50, func_004bad50, "ppp");
void* func_00490050(void*) { return reinterpret_cast<void*>(uintptr_t(qzpc_trap("func_00490050 (no body yet)", 0x490050, __builtin_return_address(0)))); }
QZ_NATIVE(0x490050, func_00490050, "pp");

// ---- Streams and object reads (the TMX reader and the asynchronous file worker) ----
void* qzsg_func_003bba90(const char*) { return reinterpret_cast<void*>(uintptr_t(QZPC_PENDING("qzsg_func_003bba90"))); }

// ---- Splines (the control-point setter) and the console driver's DMA flush ----
#include "sg/sg_dma_settings.h"
#include "sg/sg_plugin_statics.h"
void* qzsg_func_003b9a40(void*, const float*) {
  return reinterpret_cast<void*>(uintptr_t(QZPC_PENDING("qzsg_func_003b9a40")));
}
void qzsg_func_003f4a80() { QZPC_PENDING("qzsg_func_003f4a80"); }


// ---- Pipelines and native instance data (what atomics call, sg/sg_atomic.h) ----
struct SgpGeometry;


// ---- The collision plug-in's tree readers ----
#include "sg/sg_coll_tree.h"
GuestAddress qzsg_func_0038fd30(SgStream*) { return static_cast<GuestAddress>(QZPC_PENDING("qzsg_func_0038fd30")); }
GuestAddress qzsg_func_0038fe90(SgStream*, int32_t, int32_t, const SgBBox*, int32_t*) {
  return static_cast<GuestAddress>(QZPC_PENDING("qzsg_func_0038fe90"));
}
int func_0046bd00(GuestAddress, GuestAddress) {
  return qzpc_trap("func_0046bd00 (no body yet)", 0x46BD00, __builtin_return_address(0));
}
QZ_NATIVE(0x46BD00, func_0046bd00, "iii");

// ---- Particle tanks: the console pipeline set and instancing ----
#include "sg/sg_ptank.h"
// The builders of the six tank pipelines (the set, or 0 for the pipelines the set does not hold).
GuestAddress qzsg_func_003a7f80(GuestAddress) { return QZPC_PENDING("qzsg_func_003a7f80"); }
GuestAddress qzsg_func_003a8500(GuestAddress) { return QZPC_PENDING("qzsg_func_003a8500"); }
GuestAddress qzsg_func_003a6ba0(GuestAddress) { return QZPC_PENDING("qzsg_func_003a6ba0"); }
GuestAddress qzsg_func_003a7160(GuestAddress) { return QZPC_PENDING("qzsg_func_003a7160"); }
GuestAddress qzsg_func_003a8ca0(GuestAddress) { return QZPC_PENDING("qzsg_func_003a8ca0"); }
GuestAddress qzsg_func_003a92d0(GuestAddress) { return QZPC_PENDING("qzsg_func_003a92d0"); }
int32_t qzsg__sgpPTankGENInstance(void*, void*, int32_t, uint32_t) { return QZPC_PENDING("qzsg__sgpPTankGENInstance"); }
int32_t qzsg__sgpPTankGsFastInstance(void*, void*, int32_t, uint32_t) {
  return QZPC_PENDING("qzsg__sgpPTankGsFastInstance");
}

// ---- UV animation: the plane angle of parametric values from a matrix, and the dictionary
// reader of streams older than the UV kind's compatibility version ----
#include "sg/sg_uvanim.h"
float UVAnimParametricAngle(float, float) { return static_cast<float>(QZPC_PENDING("UVAnimParametricAngle")); }
GuestAddress UVAnimDictLegacyRead(GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("UVAnimDictLegacyRead")); }
QZ_HOSTFN(UVAnimDictLegacyRead, "ii");
