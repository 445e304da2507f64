// The stock-over backdrop, sprite-set frame quads and the card game's overlay record set-up.
// The backdrop is the "stock over bg" task that the trade panel creates over its equipment
// stock-over screen: diagonal colour bands, a picture shown through a band that sweeps in, and
// three sprite-set frames that slide in along the diagonal; it slides out and ends its task by
// itself once its closing is over. The frame-quad helpers turn a frame of a sprite set (whole, or
// one of its edges or corners) into a 2D quad of the battle panels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

struct KwlnTask;

// The card game's Semblan-selection overlay record word (read directly by the card game).
constexpr GuestAddress kBrItemOverlayWord = 0x7CE378;

// flags bits.
constexpr uint32_t kBrStockOverActive = 0x1, kBrStockOverAnimating = 0x2;
// mode.
constexpr int32_t kBrStockOverOpening = 0, kBrStockOverClosing = 1;
// The counter's last value.
constexpr int32_t kBrStockOverCounterEnd = 10;
// The sprite-set frames the backdrop draws.
constexpr int32_t kBrStockOverFrame52 = 52, kBrStockOverFrame53 = 53, kBrStockOverFrame54 = 54,
                  kBrStockOverPictureFrame = 58;
constexpr uint32_t kBrStockOverPriority = 6325;
constexpr uint32_t kBrStockOverAllocHint = 0x40000;

struct BrStockOverWork {
  uint32_t flags;
  int32_t mode;
  GuestAddress spriteSet;  // SprSet
  int32_t counter;
  BpQuad maskBandQuad;
  BpQuad darkBandQuad;
  BpQuad lightBandQuad;
  BpQuad screenQuad;
  BpQuad frame52Quad;
  BpQuad frame53Quad;
  BpQuad frame54Quad;
  BpQuad pictureQuad;
  BpVertex cornerTriangle[3];
};
static_assert(sizeof(BrStockOverWork) == 2256 && offsetof(BrStockOverWork, maskBandQuad) == 16 &&
              offsetof(BrStockOverWork, screenQuad) == 784 && offsetof(BrStockOverWork, pictureQuad) == 1808 &&
              offsetof(BrStockOverWork, cornerTriangle) == 2064);

// The leading fields of the card game's Semblan-selection overlay record that its set-up writes:
// the flags word and a full-screen quad where the backdrop keeps its screen quad.
struct SflPselOverlayHead {
  uint32_t flags;
  uint8_t unused[780];
  BpQuad screenQuad;
};
static_assert(offsetof(SflPselOverlayHead, screenQuad) == offsetof(BrStockOverWork, screenQuad));

// ---- The backdrop ----
KwlnTask* brItemCreateStockOverBgTask(KwlnTask* parent, GuestAddress spriteSet);
GuestAddress brItemUpdateStockOverBgTask(KwlnTask* task);
void brItemDestroyStockOverBgTask(KwlnTask* task);
// Binds the set, builds the frame quads, starts the opening and marks the backdrop active.
void brItem0025d8a0(GuestAddress spriteSet);
// Starts the opening.
void brItem0025d9e0();
// Starts the closing.
void brItem0025f570();
// Per-frame layout: the counter and the geometry.
void FUN_0025da30();
// Draws the backdrop.
void FUN_0025ed40();
// The bound work record and the task, null when none.
BrStockOverWork* brItemStockOverWork();
KwlnTask* brItemStockOverTask();

// ---- The card game's overlay record ----
void sflPselOverlayInit(SflPselOverlayHead* record);

// ---- Sprite-set frame quads ----
// Texture coordinates {uL, vT, uR, vB} of the whole frame (flips not applied).
void FUN_0025fb60(GuestAddress spriteSet, int32_t frame, float* out);
// The quad's texture coordinates, corner colours, depth and reciprocal depth from a whole frame.
void func_0025f5d0(BpQuad* quad, GuestAddress spriteSet, int32_t frame);
// Texture coordinates of one edge (0 top, 1 right, 2 bottom, 3 left) or corner (4 top-right,
// 5 bottom-right, 6 bottom-left, 7 top-left) one texel wide, with the frame's flips.
void sflPsel00260430(GuestAddress spriteSet, int32_t frame, float* out, int32_t part);
// The quad from one edge or corner part.
void func_0025fc50(BpQuad* quad, GuestAddress spriteSet, int32_t frame, int32_t part);
// The frame's width and height in texels, and its raster (guest address, 0 when none).
int32_t sflPsel00260900(GuestAddress spriteSet, int32_t frame);
int32_t sflPsel00260920(GuestAddress spriteSet, int32_t frame);
GuestAddress sflPsel00260940(GuestAddress spriteSet, int32_t frame);
