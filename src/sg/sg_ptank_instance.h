// Particle-tank instancing: the writers that turn a tank's arrays and constants into quads of four
// vertices (position templates and stream writers, generic and console sets), the instancing driver
// with its select steps, end and render steps, and the console pipeline set's callbacks. Tanks draw
// through GL directly, so nothing on the drawing road runs these; they are the engine's instancing
// API for tanks that go through a pipeline.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_ptank.h"

// A writer's output stream is an SgPTankDescriptor: vertex k of particle i lies at
// data + (4i + k) * stride, the stride read as a signed byte distance (as the input strides are).
using SgPTankStream = SgPTankDescriptor;

// The driver's local record: four words for the setup and end steps, four stream descriptors, the
// right and up axes of the billboard templates.
struct SgPTankInstancing {
  uint32_t setupWords[4];
  SgPTankStream positions, uvs, colours, normals;
  float right[3];
  float up[3];
};
static_assert(sizeof(SgPTankInstancing) == 72);

// Position templates, "vpppip": (descriptor, right, up, particle count, array block).
using SgPTankPositionTemplate = void(SgPTankStream*, const float*, const float*, int32_t, void*);
// Stream writers, "vpip": (descriptor, particle count, array block).
using SgPTankStreamWriter = void(SgPTankStream*, int32_t, void*);

// ---- Generic position templates ----
void qzsg_func_003b4ab0(SgPTankStream*, const float*, const float*, int32_t, void*);  // constant size
void qzsg_func_003b4c10(SgPTankStream*, const float*, const float*, int32_t, void*);  // constant size, centre
void qzsg_func_003b4ff0(SgPTankStream*, const float*, const float*, int32_t, void*);  // sizes
void qzsg_func_003b5650(SgPTankStream*, const float*, const float*, int32_t, void*);  // sizes, centre
void qzsg_func_003b4db0(SgPTankStream*, const float*, const float*, int32_t, void*);  // constant size, rotations
void qzsg_func_003b53b0(SgPTankStream*, const float*, const float*, int32_t, void*);  // ..., centre
void qzsg_sgpPTankGENInsPosNCPSPR(SgPTankStream*, const float*, const float*, int32_t, void*);  // sizes, rotations
void qzsg_func_003b5820(SgPTankStream*, const float*, const float*, int32_t, void*);  // ..., centre
void qzsg_func_003b5ac0(SgPTankStream*, const float*, const float*, int32_t, void*);  // matrices
void qzsg_func_003b5bf0(SgPTankStream*, const float*, const float*, int32_t, void*);  // matrices, centre

// ---- Generic stream writers ----
void qzsg_func_003b6390(SgPTankStream*, int32_t, void*);  // two UV pairs per particle
void qzsg_func_003b6420(SgPTankStream*, int32_t, void*);  // four UV pairs per particle
void qzsg_func_003b64c0(SgPTankStream*, int32_t, void*);  // constant two UV pairs
void qzsg_func_003b6540(SgPTankStream*, int32_t, void*);  // constant four UV pairs
void qzsg_func_003b5d20(SgPTankStream*, int32_t, void*);  // colour per particle
void qzsg_func_003b5fb0(SgPTankStream*, int32_t, void*);  // colours per vertex
void qzsg_func_003b6020(SgPTankStream*, int32_t, void*);  // constant vertex colours
void qzsg_func_003b61e0(SgPTankStream*, int32_t, void*);  // constant colour
void qzsg_func_003b65d0(SgPTankStream*, int32_t, void*);  // normals

// ---- Console stream writers: the generic per-vertex loop with a block copy or fill where the
// layouts allow. The game's executable carries the same bodies at its own addresses. ----
void qzsg_sgpPTankGsInsUV4(SgPTankStream*, int32_t, void*);        // four UV pairs (func_00485e20)
void qzsg_func_003b4120(SgPTankStream*, int32_t, void*);           // constant four UV pairs
void qzsg_sgpPTankGsInsColorPV(SgPTankStream*, int32_t, void*);    // colours per vertex (func_00485070)
void qzsg_sgpPTankGsInsColorPVC(SgPTankStream*, int32_t, void*);   // constant vertex colours (func_00485110)
void qzsg_sgpPTankGsInsColorPPC(SgPTankStream*, int32_t, void*);   // constant colour (func_00485440)
// The engine library's copies of the four console writers above.
inline constexpr SgPTankStreamWriter* qzsg_func_003b3f50 = &qzsg_sgpPTankGsInsUV4;
inline constexpr SgPTankStreamWriter* qzsg_func_003b31a0 = &qzsg_sgpPTankGsInsColorPV;
inline constexpr SgPTankStreamWriter* qzsg_func_003b3240 = &qzsg_sgpPTankGsInsColorPVC;
inline constexpr SgPTankStreamWriter* qzsg_func_003b3570 = &qzsg_sgpPTankGsInsColorPPC;
// The console constant-two-UV writer takes the per-vertex loop at every stride, and the console
// normal writer has no fast path: both are the generic bodies.
inline constexpr SgPTankStreamWriter* qzsg_sgpPTankGsInsUV2C = &qzsg_func_003b64c0;
inline constexpr SgPTankStreamWriter* qzsg_func_003b4230 = &qzsg_func_003b65d0;

// ---- Fill and copy helpers of the console writers ----
void qzsg_func_003a4270(GuestAddress to, int32_t count, uint32_t value);             // words
void qzsg_func_003a4850(GuestAddress to, int32_t count, const uint32_t pattern[4]);  // 16-byte pattern
void qzsg_func_003a4ab0(GuestAddress to, int32_t count, const uint32_t pattern[8]);  // 32-byte pattern
void qzsg_func_003a4d50(GuestAddress to, GuestAddress from, int32_t length);         // copy

// ---- Driver, select steps, end and render steps ----
// Setup and end steps: (instancing record, atomic, array block, particle count, instance flags).
constexpr const char* kSgPTankSetupSignature = "vppiii";
constexpr const char* kSgPTankEndSignature = "pppiii";
void qzsg_func_003b47f0(GuestAddress atomic);  // generic select step
void* qzsg_func_003b6cb0(void* instancing, void* atomic, int32_t, int32_t, int32_t);  // end step
int32_t qzsg_func_003b6cc0(GuestAddress atomic, GuestAddress arrayBlock);            // render step
// qzsg__sgpPTankGENInstance and qzsg__sgpPTankGsFastInstance are declared in sg/sg_ptank.h.

// ---- Console pipeline set ----
// Console templates and writers this program does not have (stopping stubs).
void qzsg_sgpPTankGsInsPosCCPM(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosNCPM(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosCCCSNR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosNCCSNR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosCCPSPR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosNCPSPR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosCCCSPR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosNCCSPR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosCCPSNR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsPosNCPSNR(SgPTankStream*, const float*, const float*, int32_t, void*);
void qzsg_sgpPTankGsInsUV2(SgPTankStream*, int32_t, void*);
void qzsg_sgpPTankGsInsColorPP(SgPTankStream*, int32_t, void*);
void qzsg__sgpPTankGsInstanceSelectCB(GuestAddress atomic);
// ALPHA word from the tank's blends through the console blend table; 0 for an entry of all ones.
uint64_t qzsg_func_003a2bb0(GuestAddress arrayBlock);
uint32_t qzsg__sgpPTankGsSetupRenderStateAddress(GuestAddress arrayBlock, GuestAddress texture);
// The 2D instance callback's setup step: the ALPHA word on 0x10000000, the console transfer set-up
// (a stopping stub), then the setup words and the streams of the current console buffer.
void qzsg_sgpPTankGsInsSetup_Spr2dGenNoSwapping(void* instancing, void* atomic, int32_t arrayBlock, int32_t count,
                                                int32_t flags);
void qzsg_func_003a29f0(GuestAddress arrayBlock, GuestAddress texture);  // console raster words (stops)
int32_t qzsg_func_003a8840(void* node, void* params);  // a node body that draws the tank through GL

// ---- Tanks of matrices drawn in batches (the second callback record) ----
GuestAddress qzsg_func_003a9c70(GuestAddress arrayBlock, int32_t maxParticles, uint32_t dataFlags,
                                uint32_t platformFlags);  // allocation step
int32_t qzsg__sgpPTankGsClonePipeCreateCallBack(GuestAddress atomic, GuestAddress arrayBlock, int32_t maxParticles,
                                                uint32_t dataFlags, uint32_t platformFlags);  // creation step
void* qzsg_func_003a9f40(void* atomic);   // render step
void* qzsg_func_003a93b0(void* atomic);   // batch renderer (console batch functions: stops)

// Console executable data the pipeline set and instancing read: made by this program in guest
// memory at first use (tests may plant their own before the engine open).
struct SgPTankConsoleData {
  GuestAddress nodeDefinition;   // the tank node: one node, its body a stopping stub
  GuestAddress clusters[4];      // D1, D2, D3 and the fourth: 16-byte cluster definitions
  GuestAddress codeArray2D, codeArray3D;  // four entries each
  GuestAddress blendTable;       // 6 x 6 ALPHA words, destination blend the row
  GuestAddress matrixCallbacks;  // {allocation step, creation step, render step, 0}
};
SgPTankConsoleData& sg_ptank_console_data();
// The same, made now when it is not there yet.
const SgPTankConsoleData& sg_ptank_console_data_ready();
