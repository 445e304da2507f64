// Effect geometry blocks: the small guest records that own an effect mesh (engine frame, atomic,
// geometry and material, or a material per part) or a particle tank, and are the draw objects of
// the engine-atomic draw queue; their creation from index patterns, cloning, destruction,
// placement and textures; and the data references with which kinds find their parameter blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;

// Draw flags: bit 0 depth test, bit 1 particle tank, bit 2 mesh.
constexpr int16_t kEffBlockMesh = 5;
constexpr int16_t kEffBlockTank = 3;

struct EffGeometryBlock {
  int16_t drawFlags;
  uint16_t reserved;
  uint32_t formatFlags;    // engine geometry format, or the tank's data flags
  uint16_t vertexCount;    // 0 for a tank; per part in a multipart block
  uint16_t triangleCount;  // the tank's maximum particles; per part in a multipart block
  GuestAddress frame;
  GuestAddress atomic;
  GuestAddress material;   // 0 for a tank and a multipart block
  GuestAddress link;       // the draw queue's
};
static_assert(sizeof(EffGeometryBlock) == 28 && offsetof(EffGeometryBlock, formatFlags) == 4 &&
              offsetof(EffGeometryBlock, vertexCount) == 8 && offsetof(EffGeometryBlock, frame) == 12 &&
              offsetof(EffGeometryBlock, atomic) == 16 && offsetof(EffGeometryBlock, material) == 20 &&
              offsetof(EffGeometryBlock, link) == 24);

// One geometry split into parts with a material each; 44 + 4 x parts bytes.
struct EffMultipartBlock {
  EffGeometryBlock head;
  int16_t partCount;
  int16_t totalVertices;
  int16_t totalTriangles;
  int16_t unused[2];  // both -1
  uint16_t reserved;
  GuestAddress materials;  // the record's own part materials below
  GuestAddress partMaterial[1];
};
static_assert(offsetof(EffMultipartBlock, partCount) == 28 && offsetof(EffMultipartBlock, totalVertices) == 30 &&
              offsetof(EffMultipartBlock, totalTriangles) == 32 && offsetof(EffMultipartBlock, unused) == 34 &&
              offsetof(EffMultipartBlock, materials) == 40 && offsetof(EffMultipartBlock, partMaterial) == 44);

// The morph-target radius of every effect mesh: 1.0e10, so the engine never culls it.
constexpr uint32_t kEffMeshRadiusBits = 0x501502F9;
// The 16 bytes of console data a tank with the constant-two-UV flag takes.
constexpr GuestAddress kEffTankUvConstant = 0x69BE10;
// The engine word holding the tank plug-in's offset in an atomic.
constexpr GuestAddress kEffTankPluginOffsetWord = 0x7CE770;

// True when a mesh of these counts can be made: no negative count, fewer than 65,536 vertices and
// triangles, and vertex and triangle arrays within the engine's allocation cap.
bool effGeometryCountsFit(int64_t vertices, int64_t triangles);

// Creation; each gives null when the counts do not fit or an allocation fails (nothing is left
// behind).
EffGeometryBlock* GeometryBlockCreate(int32_t vertices, int32_t triangles, uint32_t flags);
EffGeometryBlock* mdlEffectCreateStripGeometry(int32_t strips, const int16_t* pattern, int32_t row, uint32_t flags);
EffGeometryBlock* FUN_003233a0(int32_t groups, int32_t triangles_per_group, int32_t vertices_per_group,
                               const int16_t* pattern, uint32_t flags);
EffGeometryBlock* FUN_003234f0(int32_t max_particles, uint32_t data_flags);
EffGeometryBlock* GeometryCloneBlock(const EffGeometryBlock* block);
void GeometryBlockDestroy(EffGeometryBlock* block);

// Placement of the block's frame (translation and rotation may be null).
void GeometryBlockSetFrameMatrix(EffGeometryBlock* block, const float* translation, const float* rotation, float scale);
void FUN_00324470(float scale, EffGeometryBlock* block, const float* translation, const float* rotation);
void FUN_003238d0(EffGeometryBlock* block, const float* translation, const float* rotation, const float* scale);
void FUN_003244c0(EffGeometryBlock* block, const float* translation, const float* rotation, const float* scale);
void GeometryMatrixBuild(SgMatrix* out, const float* translation, const float* rotation, float scale);
void GeometryMatrixBuildCombined(SgMatrix* out, const float* translation, const float* rotation, const float* scale);
// The rotation rows of the normalised quaternion as right, up and at; position 0.
void mdlEffectBuildBasisRows(SgMatrix* out, const float* quaternion);

// Textures.
// The block's material; a tank block has none of its own and uses its atomic's first material.
GuestAddress effGeometryBlockMaterial(const EffGeometryBlock* block);
void GeometryBlockSetTextureFromHandle(EffGeometryBlock* block, GuestAddress tmx);
// out = {raster width, raster height, texture}; gives the height (0 without a texture).
int32_t GeometryBlockGetTextureInfo(const EffGeometryBlock* block, uint32_t* out);

// Multipart meshes.
EffMultipartBlock* GeometryCreateMultiPart(int32_t parts, int32_t vertices_per_part, int32_t triangles_per_part,
                                           uint32_t flags);
EffMultipartBlock* FUN_00323e10(int32_t parts, int32_t cells, int32_t triangles_per_cell, int32_t vertices_per_cell,
                                const int16_t* pattern, uint32_t flags);
EffMultipartBlock* mdlEffectCreateMultipartStripGeometry(int32_t parts, int32_t strips, const int16_t* pattern,
                                                         int32_t row, uint32_t flags);
EffMultipartBlock* mdlEffectCloneMultipartGeometry(const EffMultipartBlock* block);
void mdlEffectDestroyMultipartGeometry(EffMultipartBlock* block);
void mdlEffectSetGeometryTexture(EffMultipartBlock* block, GuestAddress texture);
void mdlEffectUploadGeometryTexture(EffMultipartBlock* block, GuestAddress tmx);

// Data references of node data and kind objects: A is the words at 16 and 24, B at 32 and 40.
// With the second (owned-block) word set the first is absolute; else an offset from the record,
// 0 for none.
GuestAddress mdlEffectResolveRelPtrA(const void* record);
GuestAddress mdlEffectResolveRelPtrB(const void* record);
