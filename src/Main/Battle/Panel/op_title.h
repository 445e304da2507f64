// The title screen of the opening: what the opening root drives. Trap bodies in this folder's
// pending.cpp until the module is built.
#pragma once
#include <cstdint>

constexpr uint32_t kOpTitleWorkSize = 3728;

void opTitleInit(void* part);
void opTitleShutdown();
void opTitle002692d0();  // starts the title screen
void opTitle002694b0();  // stops it
void opTitle00269550();  // starts the outro timer
void opTitle002695b0();  // skips the intro
uint32_t opTitleIsReady();
void opTitleUpdate();
void opTitleDraw();

// ---- The title mesh: a full-screen triangle mesh whose vertices a caller's function fills ----
#include "platform/runtime/guest_memory.h"

constexpr int32_t kOpTitleMeshGrid = 0, kOpTitleMeshStaggered = 1;

// One engine block: this header, the 64-byte immediate 2D vertices, then the 16-bit indices.
struct OpTitleMesh {
  GuestAddress vertices;
  GuestAddress indices;
  int32_t columns;
  int32_t rows;
  int32_t vertexCount;
  int32_t indexCount;
  int32_t layout;  // kOpTitleMesh*
};
static_assert(sizeof(OpTitleMesh) == 28);

// The caller's vertex function (guest function address, signature "vp") and its user word.
struct OpTitleMeshVertexFn {
  GuestAddress fn;
  GuestAddress user;
};
// What the walk hands the vertex function once per vertex.
struct OpTitleMeshVertexArgs {
  GuestAddress mesh;
  float u, v;  // 0..1 across and down the mesh
  GuestAddress user;
  int32_t index;  // into the vertex array
};
static_assert(sizeof(OpTitleMeshVertexArgs) == 20);

OpTitleMesh* opTitleCreateMesh(int32_t layout, int32_t columns, int32_t rows);
int32_t opTitleFreeMesh(OpTitleMesh* mesh);
int32_t opTitleDrawMesh(OpTitleMesh* mesh);
int32_t opTitle00269a10(OpTitleMesh* mesh, OpTitleMeshVertexFn* fn);  // walks every vertex
