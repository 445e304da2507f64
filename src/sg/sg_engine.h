// The scene-graph engine's start-up, world, light, camera and frame-show calls of the game kernel.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"
#include "sg/sg_resources.h"

// A PDS pipe registration record {template in the executable's data, linked pipe id or 0, pipe
// id, kind 1 or 2, 0}.
struct SgPdsPipeRecord {
  GuestAddress pipeTemplate;
  uint32_t linkedId;
  uint32_t pipeId;
  uint32_t kind;
  GuestAddress pipeline;  // the built pipeline, 0 until built
};
static_assert(sizeof(SgPdsPipeRecord) == 20);


// Engine start-up, in this order: init (with the four engine memory functions), open, video mode, start.
int qzsg_SgEngineInit(const GuestAddress* memoryFunctions, uint32_t flags, uint32_t arenaSize);
int qzsg_SgEngineOpen(const void* parameters);
int qzsg_SgEngineSetVideoMode(int32_t mode);
int qzsg_SgEngineStart();
// The DMA packet buffer's settings (size in bytes, ring length, memory block): 1, or 0 when refused.
int qzsg_func_003f4f90(uint32_t size, uint32_t ringLength, uint32_t memory);
// PDS plug-in attach with an initial registry size.
int qzsg_func_0039b5a0(int32_t count);
// Registers a PDS pipe template.
int qzsg_func_0039b680(const SgPdsPipeRecord* record);
// Plug-in attaches: world, collision, spline, material effects, animation toolkit,
// hierarchical animation, skin, geometry animation, UV animation, the compressed bone keyframe
// scheme (id 2, registered directly), particle tanks, random numbers, user data.
int qzsg_func_003ca430();
int qzsg_func_00390520();
int qzsg_func_003bbe20();
int qzsg_func_003999a0();
int qzsg_func_003d4fc0();
int qzsg_func_00396f00();
int qzsg_func_003b82d0();
int qzsg_func_0039b380();
int qzsg_SgpUVAnimPluginAttach();
int qzsg_func_00417470();
int qzsg_func_003a16c0();
int qzsg_func_003b7110();
int qzsg_func_003bd160();
// Worlds and lights (type 1 directional, 2 ambient).
void* qzsg_func_003c9eb0(const SgBBox* box);
void* qzsg_SgpWorldAddCamera(void* world, void* camera);
void* qzsg_func_003c3d20(int32_t type);
int qzsg_func_003c3cc0(void* light);
void* qzsg_SgpLightSetColor(void* light, const void* colour);
// The light's flags byte (1: lights atomics only).
void* qzsg_SgpLightSetFlags(void* light, uint32_t flags);
void* qzsg_func_003cbe80(void* world, void* light);
// Frames: combine 0 replaces the matrix, 2 concatenates after it; angles in degrees.
void* qzsg_SgFrameSetIdentity(void* frame);
void* qzsg_SgFrameRotate(void* frame, const void* axis, float angle, int32_t combine);
// Cameras: clip planes, clear (mode 2: depth only), update brackets (null on failure) and the
// raster show, which is the frame flip.
void* qzsg_SgCameraSetNearClipPlane(void* camera, float distance);
void* qzsg_SgCameraSetFarClipPlane(void* camera, float distance);
void* qzsg_SgCameraClear(void* camera, const void* colour, int32_t mode);
void* qzsg_SgCameraBeginUpdate(void* camera);
void* qzsg_SgCameraEndUpdate(void* camera);
void* qzsg_SgCameraShowRaster(void* camera, void* device, uint32_t flags);
// The engine's guest word at 0x77F61C (a raster depth the start-up prints).
constexpr GuestAddress kSgRasterDepthWord = 0x77F61C;
int qzsg_func_00410360();
// Registers an image format (callbacks are guest function addresses); 0 on failure.
int qzsg_SgImageRegisterImageFormat(const char* extension, GuestAddress read, GuestAddress write);
// Registers a guest function as the VBLANK-start handler and enables the cause; 0 removes it.
int qzsg_func_00418b18(GuestAddress handler);
// The frame-list auto-update switch (1: frames read from streams are linked with dirty marking).
void qzsg_SgFrameListSetAutoUpdate(int32_t flag);
// The engine random generator and the Mersenne twister.
// Seeding returns the last warm-up draw; a draw is 31 random bits.
uint32_t qzsg_SgpRandomSeed(uint32_t seed);
void qzsg_SgpRandomSeedMT(uint32_t seed);
uint32_t qzsg_SgpRandom();

// Game-linked engine parts: depth-buffer width before the device starts (1: 32-bit, 0: 16-bit),
// drawing-driver option words, the BMP image reader and writer.
int func_004d82a0(int32_t flag);
inline int qzsg_SgpGsSelectDeepZBuffer(int32_t deep) { return func_004d82a0(deep); }  // the engine's name
int func_004d8300(int32_t value);
int func_004d8310(int32_t value);
void* func_004ba2a0(const char* name);
void* func_004bad50(void* image, const char* name);
// Game-linked engine parts read by the asynchronous file worker: a world from a stream, a
// keyframe animation from a file (the name's guest address).
void* func_00490050(void* stream);
// The field's world release and the model manager's clump copy (the engine's world destroy and
// clump clone under the game's entry points).
int32_t func_0049a290(GuestAddress world);
GuestAddress func_00491cc0(GuestAddress clump);
void* func_004b69b0(GuestAddress name);
