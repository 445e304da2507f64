// The font code's containers (the cell cache whose side areas hold glyph records, node rings,
// index pools) and its untextured drawing (colour scaling, the gouraud quad, the three-band bar).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Text/fr_font.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kFrAllocHint = 0x40000;

// ---- Cell cache ----
constexpr GuestAddress kFmCellArray = 0x95AEA0;
constexpr GuestAddress kFmSideBlock = 0x95AEA4;
constexpr GuestAddress kFmCellWidth = 0x95AEA8;
constexpr GuestAddress kFmCellHeight = 0x95AEAC;
constexpr GuestAddress kFmCellBytes = 0x95AEB0;
constexpr GuestAddress kFmCellTotal = 0x95AEB4;
constexpr GuestAddress kFmCellFree = 0x95AEB8;
constexpr GuestAddress kFmCellHead = 0x95AEBC;
constexpr GuestAddress kFmCellBuilt = 0x7CE64C;  // u8

struct FmCell {
  int32_t number;
  int32_t x0, y0, x1, y1;  // 1/16 pixel
  GuestAddress side;
  GuestAddress prev;
  GuestAddress next;
};
static_assert(sizeof(FmCell) == 32);

struct FrGlyphRecord {
  int32_t index;
  int16_t references;
  uint8_t pad[2];
  GuestAddress cell;
  GuestAddress entry;
};
static_assert(sizeof(FrGlyphRecord) == 16);

int32_t fmGslContCacheInit(int32_t ignored, int32_t columns, int32_t rows, int32_t cell_width, int32_t cell_height,
                           int32_t side_bytes);
int32_t fmGslContCacheDestroy();
GuestAddress fmGslContCacheAllocCell();
int32_t fmGslContCacheFreeCell(GuestAddress cell);

// ---- Node rings ----
GuestAddress fmGslContAllocNodes(int32_t item_size, int32_t count);
GuestAddress fmGslContPopNode(GuestAddress ring);
int32_t fmGslContPushNode(GuestAddress item, GuestAddress ring);
int32_t fmGslContFreeNode(GuestAddress ring);

// ---- Index pools ----
struct FmPool {
  GuestAddress usedHead, usedTail, freeHead, freeTail;
};
struct FmPoolItem {
  GuestAddress prev, next;
  int32_t index;
};
void fmGslContPoolInit(GuestAddress pool, GuestAddress first, int32_t count, int32_t stride);
GuestAddress fmGslContPoolAlloc(GuestAddress pool);
void fmGslContPoolUnlink(GuestAddress item, GuestAddress pool);

// ---- Untextured drawing ----
struct FmColour {
  int32_t r, g, b, a;
};
void fmGslContScaleColors(FmColour* out, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                          const FmColour* in, int32_t n);
struct FmPoint {
  int32_t x, y;  // 1/16 and 1/8 pixel
};
constexpr GuestAddress kFmQuadVertices = 0x95AEC0;  // 4 x 64-byte engine 2D vertices
// Console data of the three-band bar: the point order and the three per-vertex colour choices.
constexpr GuestAddress kFmBarPointOrder = 0x7CD52C;
constexpr GuestAddress kFmBarChoice[3] = {0x6A2A28, 0x6A2A2C, 0x6A2A30};
void fmGslContDrawGouraudQuad(const FmPoint* points, const FmColour* colours, int32_t i0, int32_t i1, int32_t i2,
                              int32_t i3, int32_t k0, int32_t k1, int32_t k2, int32_t k3);
// A bar over rect {x0, y0, x1, y1} in three bands, the outer two fading to transparent.
void FUN_003b4d10(const int32_t* rect, const int32_t* colour, int32_t ignored, int32_t inset);
void FUN_003b4e90();
void FUN_003b4ea0();
void FUN_003b4eb0();
void FUN_003b4ec0();
void FUN_003b4ed0();
