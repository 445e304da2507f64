// Immediate 3D: the engine's module record with its pipeline slots and vertex pool, and the
// public transform, render and end calls, which hand the work to the GL immediate 3D renderer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_mesh.h"  // the primitive types (6, point lists, only for the pipeline slots)

constexpr uint32_t kSgIm3DMaxVertices = 65536;
constexpr uint32_t kSgIm3DVertexStride = 36;
constexpr uint32_t kSgIm3DPoolFlags = 0x18;  // added to every transform's flags
// Errors of the core plug-in.
constexpr int32_t kSgErrNoVerticesTransformed = 35;
constexpr int32_t kSgErrPrimTypeOutOfRange = 37;
constexpr int32_t kSgErrTooManyIm3DVertices = 50;

// The vertex pool with the draw stash.
struct SgIm3DPool {
  uint16_t numElements;
  uint16_t pad;
  GuestAddress elements;
  uint32_t stride;
  uint32_t flags;
  GuestAddress ltm;
  GuestAddress stashPipeline;
  int32_t stashPrimType;
  GuestAddress stashIndices;
  int32_t stashNumIndices;
};
static_assert(sizeof(SgIm3DPool) == 36);

// The module record inside the engine's global record (124 bytes are reserved for it).
struct SgIm3DModule {
  GuestAddress currentTransformPipeline;
  GuestAddress currentRenderPipelines[6];  // by primitive type 1..6
  GuestAddress defaultTransformPipeline;
  GuestAddress defaultRenderPipelines[6];
  SgIm3DPool pool;
  uint16_t scratchIndices[4];  // the index array of a single triangle or line while it draws
};
static_assert(offsetof(SgIm3DModule, pool) == 56 && sizeof(SgIm3DModule) <= 124);

// What the module calls of the GL immediate 3D renderer (tests put stand-ins here).
struct SgIm3DServices {
  int (*transform)(const void* vertices, int32_t numVertices, const void* matrix);
  void (*end)();
  int (*draw)(int32_t type, const uint16_t* indices, int32_t numIndices);
};
SgIm3DServices& sg_im3d_services();

// (The module's open and close, core plug-in 1034, are in sg/sg_lifecycle.h.)
// The number of open instances.
int32_t sg_im3d_open_count();
SgIm3DPool* qzsg__sgIm3DGetPool();

void* qzsg_SgIm3DTransform(void* vertices, int32_t numVertices, void* matrix, uint32_t flags);
int32_t qzsg_SgIm3DEnd();
int32_t qzsg_SgIm3DRenderIndexedPrimitive(int32_t type, uint16_t* indices, int32_t numIndices);
int32_t qzsg_SgIm3DRenderPrimitive(int32_t type);
int32_t qzsg_SgIm3DRenderTriangle(int32_t index1, int32_t index2, int32_t index3);
int32_t qzsg_SgIm3DRenderLine(int32_t index1, int32_t index2);
void* qzsg_SgIm3DGetTransformPipeline();
void* qzsg_SgIm3DSetTransformPipeline(void* pipeline);
void* qzsg_SgIm3DGetRenderPipeline(int32_t type);
void* qzsg_SgIm3DSetRenderPipeline(void* pipeline, int32_t type);

// A step of the world plug-in's device open: nothing to do.
int32_t func_0049c8c0();
