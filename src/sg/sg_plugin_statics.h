// Small engine functions other modules lean on: the Mersenne-twister seeding, the setter of one
// spline control point, the free wrapper of the collision plug-in, the skin plug-in's open step
// and the immediate-3D globals word.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The twister state: 624 words and the position word.
constexpr GuestAddress kSgRandomMTState = 0x95D410;
constexpr GuestAddress kSgRandomMTPosition = 0x7CDBC4;
constexpr uint32_t kSgRandomMTWords = 624;

// The spline record fields this module touches.
constexpr uint32_t kSgSplinePointCount = 0x08;  // stored control points (i32)
constexpr uint32_t kSgSplineType = 0x0C;        // 1 open, 2 closed
constexpr uint32_t kSgSplineUserPoints = 0x14;  // address of the {x, y, z} control points
constexpr int32_t kSgSplinePluginId = 258;

// The skin plug-in's globals.
constexpr GuestAddress kSgSkinPalette = 0x95DE1C;        // the scratch block rounded up to 16
constexpr GuestAddress kSgSkinPaletteBlock = 0x95DE20;   // the scratch block as allocated
constexpr GuestAddress kSgSkinFreeList = 0x95DE28;
constexpr GuestAddress kSgSkinOpenCount = 0x95DE30;
constexpr GuestAddress kSgSkinFreeListRecord = 0x95DDE0;
constexpr GuestAddress kSgSkinEntriesPerBlock = 0x7CDBC8;
constexpr GuestAddress kSgSkinBlocksAtOnce = 0x7CDBCC;
constexpr uint32_t kSgSkinHint = 0x40116;
constexpr uint32_t kSgSkinScratchSize = 16399;

// The guest address of the immediate-3D module's globals block; 0 until the module opens.
extern GuestAddress qzsg__sgIm3DGlobals;

// (Seeding the twister, qzsg_SgpRandomSeedMT: sg/sg_engine.h.)
// Sets control point index of the spline and recomputes it: the spline, or null.
void* qzsg_func_003bb4a0(void* spline, int32_t index, const float* point);
void* FUN_0048d370(void* spline, int32_t index, const float* point);  // the game's entry
// Frees a block through the engine's free function (which returns nothing here).
void qzsg_func_0038fb10(GuestAddress block);
// The skin plug-in's engine open: the instance, or null when its free list or scratch block
// cannot be made.
void* qzsg_func_003b7860(void* instance, int32_t offset, int32_t size);

// Recomputes a spline from its control points (the spline toolkit): the spline, or null.
void* qzsg_func_003b9a40(void* spline, const float* points);
