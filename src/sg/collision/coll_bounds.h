// The collision module's further bodies: texel density of a sector's triangles, the collision
// extension's stream read and the morph animation records.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_world.h"

struct TexelDensityContext {
  uint32_t unused;
  GuestAddress world;
  GuestAddress texture;
  float sum;
  int32_t count;
  float scale;               // screen pixels over the view window's area
  GuestAddress materialTest;  // (material, texture) -> non-zero to measure
};
static_assert(sizeof(TexelDensityContext) == 28);

constexpr int32_t kCollAnimPlugin = 290;
constexpr uint32_t kCollChunk = 44;

SgpWorldSector* func_004bca00(SgpWorldSector* sector, TexelDensityContext* ctx);
int32_t func_004bc830(const float* uv, const float* pos, int32_t i0, int32_t i1, int32_t i2, TexelDensityContext* ctx);
int32_t func_0045f600(GuestAddress stream, int32_t length, void* object, int32_t offset);
void* func_00464280(int32_t n);
void* func_004643b0(void* record, int32_t k, int32_t m);
