// Meshes: the mesh header (one block with its meshes and index pool), the build mesh that
// geometry and sector unlock fill for the mesh generator, the mesh module with its serial
// numbers and primitive-type tables, and the bin-mesh data of geometry and world chunks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_material.h"
#include "sg/sg_stream.h"

// Mesh flags: the primitive kind of every mesh of a header.
constexpr uint32_t kSgMeshTriList = 0;
constexpr uint32_t kSgMeshTriStrip = 1;
constexpr uint32_t kSgMeshTriFan = 2;
constexpr uint32_t kSgMeshLineList = 4;
constexpr uint32_t kSgMeshPolyLine = 8;
constexpr uint32_t kSgMeshPointList = 16;

struct SgpMeshHeader {
  uint32_t flags;
  uint16_t numMeshes;
  uint16_t serialNum;
  uint32_t totalIndicesInMesh;
  uint32_t firstMeshOffset;  // bytes from the end of the header to the first mesh; 0 here
};
static_assert(sizeof(SgpMeshHeader) == 16 && offsetof(SgpMeshHeader, numMeshes) == 4 &&
              offsetof(SgpMeshHeader, serialNum) == 6 && offsetof(SgpMeshHeader, totalIndicesInMesh) == 8 &&
              offsetof(SgpMeshHeader, firstMeshOffset) == 12);

struct SgpMesh {
  GuestAddress indices;  // into the header's index pool (u16 each)
  uint32_t numIndices;
  GuestAddress material;
};
static_assert(sizeof(SgpMesh) == 12 && offsetof(SgpMesh, numIndices) == 4 && offsetof(SgpMesh, material) == 8);

struct SgpBuildMeshTriangle {
  uint16_t vertIndex[3];
  uint16_t reserved;
  GuestAddress material;
  uint16_t matIndex;       // sort key 1: index into the owner's material list
  uint16_t textureIndex;   // sort key 2
  uint16_t rasterIndex;    // sort key 3
  uint16_t pipelineIndex;  // sort key 4
};
static_assert(sizeof(SgpBuildMeshTriangle) == 20 && offsetof(SgpBuildMeshTriangle, material) == 8 &&
              offsetof(SgpBuildMeshTriangle, matIndex) == 12 && offsetof(SgpBuildMeshTriangle, pipelineIndex) == 18);

struct SgpBuildMesh {
  uint32_t triangleCapacity;
  uint32_t numTriangles;
  GuestAddress triangles;  // SgpBuildMeshTriangle array
};
static_assert(sizeof(SgpBuildMesh) == 12 && offsetof(SgpBuildMesh, triangles) == 8);

// The mesh module's per-instance data in the engine globals.
struct SgpMeshGlobals {
  uint16_t nextSerialNum;
  uint16_t reserved;
  GuestAddress stripFreeList;          // the triangle stripper's scratch free list while it runs
  uint8_t meshFlagsToPrimType[32];
  uint8_t primTypeToMeshFlags[8];      // entry for primitive type t at index t - 1
};
static_assert(sizeof(SgpMeshGlobals) == 48 && offsetof(SgpMeshGlobals, stripFreeList) == 4 &&
              offsetof(SgpMeshGlobals, meshFlagsToPrimType) == 8 && offsetof(SgpMeshGlobals, primTypeToMeshFlags) == 40);

// The engine's primitive types.
constexpr uint32_t kSgPrimLineList = 1, kSgPrimPolyLine = 2, kSgPrimTriList = 3, kSgPrimTriStripType = 4,
                   kSgPrimTriFan = 5, kSgPrimPointList = 6;

constexpr uint32_t kSgMeshPluginId = 1282;
constexpr uint32_t kSgBinMeshPluginId = 1294;
constexpr uint32_t kSgMeshHint = 0x30502;
constexpr uint32_t kSgBuildMeshTrianglesHint = 0x1030502;
constexpr uint32_t kSgBuildMeshFreeListHint = 0x40502;

// The shared empty mesh header (all fields 0) in the executable's data.
constexpr GuestAddress kSgEmptyMeshHeader = 0x77DD90;
// The mesh module's globals offset in the engine globals, its open count and the address of the
// module-wide build-mesh free list.
constexpr GuestAddress kSgMeshOffsetWord = 0x7CE850;
constexpr GuestAddress kSgMeshOpenCount = 0x7CE854;
constexpr GuestAddress kSgBuildMeshFreeListWord = 0x7CE848;

SgpMeshGlobals* sg_mesh_globals();

// Module.
void* qzsg__sgpMeshOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpMeshClose(void* instance, int32_t offset, int32_t size);
uint16_t qzsg__sgpMeshGetNextSerialNumber();

// Headers.
SgpMeshHeader* qzsg__sgpMeshHeaderCreate(uint32_t size);
void qzsg__sgpMeshHeaderDestroy(SgpMeshHeader* header);
int qzsg__sgpMeshDestroy(SgpMeshHeader* header);
// callback (mesh, header, data) -> mesh or null; "pppp" when it is a guest function.
using SgpMeshCallBack = SgpMesh* (*)(SgpMesh* mesh, SgpMeshHeader* header, void* data);
SgpMeshHeader* qzsg__sgpMeshHeaderForAllMeshes(SgpMeshHeader* header, SgpMeshCallBack callback, void* data);
// The meshes of a header (they follow its 16 bytes).
inline SgpMesh* sg_mesh_first(SgpMeshHeader* header) {
  return reinterpret_cast<SgpMesh*>(reinterpret_cast<uint8_t*>(header + 1) + header->firstMeshOffset);
}

// Build meshes.
SgpBuildMesh* qzsg__sgpBuildMeshCreate(uint32_t capacity);
SgpBuildMesh* qzsg__sgpBuildMeshAddTriangle(SgpBuildMesh* mesh, GuestAddress material, int32_t v0, int32_t v1,
                                             int32_t v2, uint16_t matIndex, uint16_t textureIndex,
                                             uint16_t rasterIndex, uint16_t pipelineIndex);
int qzsg__sgpBuildMeshDestroy(SgpBuildMesh* mesh);

// Bin-mesh data. The owner is a geometry (type 8) or a world (type 7); list: the owner's
// material list.
SgStream* qzsg__sgpMeshWrite(const SgpMeshHeader* header, const void* owner, SgStream* stream,
                             const SgpMaterialList* list);
SgpMeshHeader* qzsg__sgpMeshRead(SgStream* stream, const void* owner, const SgpMaterialList* list);
int32_t qzsg__sgpMeshSize(const SgpMeshHeader* header, const void* owner);

// The further bodies of the operations above: header create (game code), open (the world
// plug-in attach), build-mesh create, add and destroy (the world unlock, the optimiser), header
// destroy (world sectors); the game's guest forms of build-mesh create and add.
SgpMeshHeader* qzsg_func_003c54a0(uint32_t size);
void* qzsg_func_003c5510(void* instance, int32_t offset, int32_t size);
SgpBuildMesh* qzsg_func_003c55f0(uint32_t capacity);
SgpBuildMesh* qzsg_func_003c57d0(SgpBuildMesh* mesh, GuestAddress material, int32_t v0, int32_t v1, int32_t v2,
                                  uint16_t matIndex, uint16_t textureIndex, uint16_t rasterIndex,
                                  uint16_t pipelineIndex);
int qzsg_func_003c5700(SgpBuildMesh* mesh);
int qzsg_func_003c5760(SgpMeshHeader* header);
GuestAddress func_00495b10(uint32_t capacity);
GuestAddress func_00495cf0(GuestAddress mesh, GuestAddress material, int32_t v0, int32_t v1, int32_t v2,
                           uint32_t matIndex, uint32_t textureIndex, uint32_t rasterIndex, uint32_t pipelineIndex);
