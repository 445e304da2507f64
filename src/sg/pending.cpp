// Trap bodies of the scene-graph engine, which is not built yet.
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_base.h"

// ---- Used by the guest library's engine shims ----
#include "platform/runtime/bindings.h"

int qzsg_func_003cc170() { return QZPC_PENDING("qzsg_func_003cc170"); }


#include "sg/sg_engine.h"
#include "platform/runtime/bindings.h"


// ---- The console driver's DMA flush ----
#include "sg/sg_dma_settings.h"
#include "sg/sg_plugin_statics.h"
void qzsg_func_003f4a80() { QZPC_PENDING("qzsg_func_003f4a80"); }


// ---- Pipelines and native instance data (what atomics call, sg/sg_atomic.h) ----
struct SgpGeometry;


// ---- Particle tanks: console callbacks of the tank pipelines (never run: tanks draw through GL) ----
// Material callback 2 (resource-entry allocation) of the console material pipelines.
int32_t qzsg_func_003d0850(void*) { return QZPC_PENDING("qzsg_func_003d0850"); }
QZ_HOSTFN(qzsg_func_003d0850, "ip");
// The 2D and 3D material pipelines' instance callbacks (node data, atomic).
int32_t qzsg_func_003a6570(void*, void*) { return QZPC_PENDING("qzsg_func_003a6570"); }
QZ_HOSTFN(qzsg_func_003a6570, "ipp");
int32_t qzsg_func_003a7970(void*, void*) { return QZPC_PENDING("qzsg_func_003a7970"); }
QZ_HOSTFN(qzsg_func_003a7970, "ipp");
// The 2D object pipeline's object set-up (node data, matrix).
int32_t qzsg_func_003a6df0(void*, void*) { return QZPC_PENDING("qzsg_func_003a6df0"); }
QZ_HOSTFN(qzsg_func_003a6df0, "ipp");

// ---- Console object-pipeline callbacks that the platform pipeline descriptions name ----
// The atomic, world-sector and immediate-3D object set-ups and the resource-entry allocation of
// the material callback sets: the engine's bodies of those roles are not built yet.
QZ_TRAP(0x4A09D0, func_004a09d0);
QZ_TRAP(0x4A4060, func_004a4060);
QZ_TRAP(0x4A2560, func_004a2560);
QZ_TRAP(0x4A0CE0, func_004a0ce0);

// ---- UV animation: the plane angle of parametric values from a matrix, and the dictionary
// reader of streams older than the UV kind's compatibility version ----
#include "sg/sg_uvanim.h"
float UVAnimParametricAngle(float, float) { return static_cast<float>(QZPC_PENDING("UVAnimParametricAngle")); }
GuestAddress UVAnimDictLegacyRead(GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("UVAnimDictLegacyRead")); }
QZ_HOSTFN(UVAnimDictLegacyRead, "ii");

// ---- The game's particle-tank entry points (the effects' tank blocks call them) ----
#include "sg/sg_ptank.h"
GuestAddress func_00474210(int32_t, uint32_t, uint32_t) {
  return qzpc_trap("func_00474210 (no body yet)", 0x474210, __builtin_return_address(0));
}
QZ_NATIVE(0x474210, func_00474210, "iiii");
int32_t thunk_FUN_00491a80(GuestAddress) {
  return qzpc_trap("thunk_FUN_00491a80 (no body yet)", 0x491A80, __builtin_return_address(0));
}
QZ_NATIVE(0x491A80, thunk_FUN_00491a80, "ii");
int32_t func_00474640(GuestAddress, void*, uint32_t, uint32_t) {
  return qzpc_trap("func_00474640 (no body yet)", 0x474640, __builtin_return_address(0));
}
QZ_NATIVE(0x474640, func_00474640, "iipii");
int32_t func_004747f0(GuestAddress) { return qzpc_trap("func_004747f0 (no body yet)", 0x4747F0, __builtin_return_address(0)); }
QZ_NATIVE(0x4747F0, func_004747f0, "ii");
int32_t func_00477050(GuestAddress) { return qzpc_trap("func_00477050 (no body yet)", 0x477050, __builtin_return_address(0)); }
QZ_NATIVE(0x477050, func_00477050, "ii");
int32_t func_00474820(GuestAddress, int32_t, uint32_t) {
  return qzpc_trap("func_00474820 (no body yet)", 0x474820, __builtin_return_address(0));
}
QZ_NATIVE(0x474820, func_00474820, "iiii");
// The UV-dictionary reader and the schema's current dictionary, and a sub-hierarchy of an
// animation hierarchy (the model reader reaches them through its call table).
GuestAddress func_004b79d0(GuestAddress, GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("func_004b79d0")); }
GuestAddress func_004b7760(GuestAddress, GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("func_004b7760")); }
