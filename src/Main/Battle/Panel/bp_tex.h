// Panel texture sets and 2D quads: texture sets built from archive members that pack TMX images
// and a frame table, rasters from TMX images, and the setters of the 2D quads that panels and
// other screens draw with.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

struct SgRaster;

// A 2D quad: four immediate-mode 2D vertices, top-left, top-right, bottom-right, bottom-left;
// drawn by its owner as the triangles (0, 1, 2) and (0, 2, 3).
struct BpQuad {
  SgIm2DVertex v[4];
};
static_assert(sizeof(BpQuad) == 256);

// The head of a texture set (a guest block of 20 + 44 x frames + 4 x rasters bytes).
struct BpTexSet {
  uint32_t unused;
  GuestAddress frames;   // frameCount x 44-byte frames
  GuestAddress rasters;  // rasterCount x raster addresses
  uint32_t rasterCount;
  uint32_t frameCount;
};
static_assert(sizeof(BpTexSet) == 20 && offsetof(BpTexSet, rasters) == 8 && offsetof(BpTexSet, frameCount) == 16);

// A quad rectangle in the 640 x 448 2D space.
struct BpRect {
  float x, y, w, h;
};

// Builds a texture set from a texture-set source (an archive member); returns it.
BpTexSet* bpTex0021c9f0(const void* source);
// Destroys the set's rasters and frees the set.
void func_0021cc20(BpTexSet* set);
// A raster made from a TMX image.
SgRaster* bpTexCreateTmxRaster(const void* tmx);
// Corners (x, y), (x + w, y), (x + w, y + h), (x, y + h).
void bpTexSetQuadRect(BpQuad* quad, const BpRect* rect);
// The same colour {R, G, B, A} on all four vertices.
void bpTexSetQuadColor(BpQuad* quad, const uint8_t* rgba);
// Texture coordinates (u, v), (u + du, v), (u + du, v + dv), (u, v + dv) from {u, v, du, dv}, and
// the reciprocal camera z.
void func_0021eb80(BpQuad* quad, const float* uvdudv);
