// Trap bodies of the scene-graph engine: console pipeline callbacks that nothing runs while
// drawing (the object pipelines hand every object to GL drawing before a callback would be
// called), whose console records are not laid out here.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_base.h"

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
