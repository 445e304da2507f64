// Panel texture service: engine rasters and texture sets made from the TMX images of the panel
// archives, and the 2D quads the panels draw with them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

// TMX image fields read (an in-memory image as the archives store it).
constexpr uint32_t kBpTmxPaletteCount = 16;  // u8
constexpr uint32_t kBpTmxWidth = 18;         // u16
constexpr uint32_t kBpTmxHeight = 20;        // u16
constexpr uint32_t kBpTmxFormat = 22;        // u8
constexpr uint32_t kBpTmxHeaderSize = 64;    // palettes, then pixels, from here

// A frame of a texture set (44 bytes).
struct BpTexFrame {
  GuestAddress set;      // the owning BpTexSet
  uint32_t flags;        // bit 0 horizontal mirror, bit 1 vertical mirror
  uint32_t rasterIndex;
  int32_t width;
  int32_t height;
  int32_t x;
  int32_t y;
  uint8_t colors[4][4];  // R, G, B, A of the top-left, top-right, bottom-right, bottom-left corners
};
static_assert(sizeof(BpTexFrame) == 44 && offsetof(BpTexFrame, x) == 20 && offsetof(BpTexFrame, colors) == 28);

// A texture set: this header, the frames, then the raster table (one guest block).
struct BpTexSet {
  uint32_t unused;
  GuestAddress frames;  // the block + 20
  GuestAddress rasters; // after the frames: rasterCount guest addresses of rasters
  uint32_t rasterCount;
  uint32_t frameCount;
};
static_assert(sizeof(BpTexSet) == 20);
constexpr uint32_t kBpTexAllocHint = 0x40000;

// One immediate-2D vertex: the engine's own form (64 bytes).
using BpVertex = SgIm2DVertex;
// Four vertices: top-left, top-right, bottom-right, bottom-left.
struct BpQuad {
  BpVertex v[4];
};
static_assert(sizeof(BpQuad) == 256);

struct BpUvRect {
  float left, top, right, bottom;
};
struct BpRect {
  float x, y, w, h;
};
struct BpPoint {
  float x, y;
};

// The engine's near screen z of 2D drawing (the device record's f32).
constexpr GuestAddress kBpNearScreenZ = 0x960088;

// The raster calls of the service; tests put recording stand-ins in their place.
struct BpTexRasterCalls {
  void* (*create)(int32_t width, int32_t height, int32_t depth, int32_t flags);
  int (*destroy)(void* raster);
  void* (*lock)(void* raster, uint32_t level, int32_t mode);
  void (*unlock)(void* raster);
  void* (*lock_palette)(void* raster, int32_t mode);
  void (*unlock_palette)(void* raster);
};
void bpTexUseRasterCalls(const BpTexRasterCalls* calls);  // null: the engine's own

// Rasters and sets.
void* bpTexCreateTmxRaster(const void* image);
BpTexSet* bpTex0021c9f0(const void* source);
void func_0021cc20(BpTexSet* set);
// The same reads bounded by the member's size in bytes (outside input: archives read from the
// disc). An image too short for its pixels gives a raster with no pixels copied; a set source
// whose tables or records reach past the member gives no set (null) and a line on standard error.
void* bp_tex_create_tmx_raster(const void* image, uint32_t size);
BpTexSet* bp_tex_build_set(const void* source, uint32_t size);

// Frames.
BpTexFrame* bpTexGetFrame(BpTexSet* set, int32_t index);
void* bpTexGetFrameRaster(const BpTexFrame* frame);
void bpTexGetFrameUv(const BpTexFrame* frame, BpUvRect* out);
void func_0021cec0(const BpTexFrame* frame, BpUvRect* out, int32_t mode);

// Quads.
void bpTexSetQuadFrame(BpQuad* quad, const BpTexFrame* frame);
void func_0021e380(BpQuad* quad, const BpTexFrame* frame, int32_t mode);
void bpTexSetQuadRect(BpQuad* quad, const BpRect* rect);
void bpTexSetQuadCorners(BpQuad* quad, const BpPoint* corners);
void func_0021e170(BpQuad* quad, const BpPoint* centre, const BpPoint* direction, const BpPoint* size);
void bpTexSetQuadColor(BpQuad* quad, const uint8_t* rgba);
void bpTexSetQuadCornerColors(BpQuad* quad, const uint8_t* colors);
void bpTexSetQuadDepth(BpQuad* quad, float z);
void func_0021eae0(BpQuad* quad, const BpUvRect* uv);
void func_0021eb80(BpQuad* quad, const float* uvdudv);
float func_0021ea00(uint32_t depth);
