// Effect draw layers: the current layer, the seven draw-queue tables (9 layers x 7 queue slots of
// last-in first-out list heads each), the pushes of the kinds' queue handlers, the layer draw with
// its render states and the flush.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kEffDrawLayerWord = 0x7CCA28;  // u16
constexpr uint32_t kEffLayerCount = 9;
constexpr uint32_t kEffQueueSlotCount = 7;
constexpr uint32_t kEffQueueTableBytes = 4 * kEffLayerCount * kEffQueueSlotCount;

// The seven queue tables, by family.
enum EffQueueFamily : uint32_t {
  kEffQueueModel,       // 0x957320, link at 156
  kEffQueueDistortion,  // 0x957420, link at 108
  kEffQueueBillboard,   // 0x957520, link at 92
  kEffQueueObject,      // 0x957620, link at 100
  kEffQueueFilterDirect,  // 0x957720, link at 44
  kEffQueueFilterCopied,  // 0x957820, link at 44
  kEffQueueAtomic,      // 0x957920, link at 24
  kEffQueueFamilyCount,
};
GuestAddress effQueueTable(uint32_t family);
// The head of (family, layer, slot).
GuestAddress effQueueHead(uint32_t family, uint32_t layer, uint32_t slot);

// Console data of the layer draw.
constexpr GuestAddress kEffQueueSlotOrder = 0x7CCA30;     // 7 bytes
constexpr GuestAddress kEffQueueSlotRegisters = 0x69BB90; // 7 x {test word, blend word}
constexpr GuestAddress kEffLayerRenderStates = 0x69BBD0;  // 9 x {engine state, value}
constexpr GuestAddress kEffFilterCopiedRows = 0x69CB98;   // word 1 of 24-byte rows draws
constexpr GuestAddress kEffFilterDirectRows = 0x69CC58;
constexpr int32_t kEffFilterCopiedRowCount = 8;
constexpr int32_t kEffFilterDirectRowCount = 3;

void kwlnSetDrawLayer(uint32_t layer);
uint32_t kwlnGetDrawLayer();

// Pushes (object, queue slot).
void mdlEffectQueueCallback(GuestAddress object, uint32_t slot);
void FUN_00321180(GuestAddress object, uint32_t slot);
void FUN_003211d0(GuestAddress object, uint32_t slot);
uint32_t FUN_00321220(GuestAddress object, uint32_t slot);
void FUN_00321260(GuestAddress object, uint32_t slot);
uint32_t FUN_003212a0(GuestAddress object, uint32_t slot);
uint32_t FUN_003212e0(GuestAddress object, uint32_t slot);

void mdlEffectDrawLayer(uint32_t layer);
void FUN_00321f10(uint32_t layer);
// Empties all seven tables (the boot's first step).
void effQueueClearAll();
void effBlurFilterCopiedDispatch(GuestAddress object);
void effBlurFilterDirectDispatch(GuestAddress object);

// The drawers of the families (eff_particle_draw.cpp); the distortion drawer takes the pass, 0 or 1.
void FUN_0034c390(GuestAddress object);
void ObjectParticleDraw(GuestAddress object);
void ParticleDrawBillboards(GuestAddress object);
void FUN_0034f910(GuestAddress object, int32_t pass);
// Seam for tests: the drawers the layer draw calls (null: the bodies above).
struct EffLayerDrawers {
  void (*model)(GuestAddress);
  void (*object)(GuestAddress);
  void (*billboard)(GuestAddress);
  void (*distortion)(GuestAddress, int32_t);
};
void effLayerUseDrawers(const EffLayerDrawers* drawers);
