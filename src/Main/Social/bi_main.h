// Unit info slots: the short-lived pop-ups over a battle unit when an action's result lands on it
// (a result picture and up to two numbers drawn digit by digit). The battle panel facade binds the
// block, fills slots from the battle actions' pop-up requests, and its draw task ages, lays out and
// draws them every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

// The module global: the bound block's guest address, 0 while the module is not initialised.
constexpr GuestAddress kBiMainWork = 0x7CE31C;

constexpr int32_t kBiSlots = 16;
constexpr int32_t kBiLifetime = 50;     // updates a slot lives
constexpr int32_t kBiMaxDigits = 5;
constexpr int32_t kBiMaxValue = 99999;

// BiSlot::flags.
constexpr uint32_t kBiActive = 0x1;
constexpr uint32_t kBiBurst = 0x4;
constexpr uint32_t kBiHidden = 0x8;
constexpr uint32_t kBiKindSet = 0x10;
constexpr uint32_t kBiHitSet = 0x20;
constexpr uint32_t kBiFirstNegative = 0x40;
constexpr uint32_t kBiSecondNegative = 0x80;
constexpr uint32_t kBiFirstShown = 0x100;
constexpr uint32_t kBiSecondShown = 0x200;

// Frames of panel texture set 1.
constexpr int32_t kBiTextureSet = 1;
constexpr int32_t kBiDigitFrame = 46;  // "0" to "9" at 46 to 55

struct BiSlot {
  uint32_t flags;
  int32_t kind;       // 0 to 3, valid with kBiKindSet
  BpQuad marker[3];   // quad 1 (main picture), quad 2, quad 3
  int32_t counter;    // updates since the start, 0 to 50
  int32_t unit;       // running id of the unit
  BpQuad first[kBiMaxDigits];
  int32_t firstValue;  // magnitude shown
  int32_t firstDigits;
  BpQuad second[kBiMaxDigits];
  int32_t secondValue;
  int32_t secondDigits;
  int32_t hitCount;
  int32_t hitIndex;
};
static_assert(sizeof(BiSlot) == 3368 && offsetof(BiSlot, marker) == 8 && offsetof(BiSlot, counter) == 776 &&
              offsetof(BiSlot, first) == 784 && offsetof(BiSlot, second) == 2072 && offsetof(BiSlot, hitIndex) == 3364);

struct BiMainWork {
  BiSlot slots[kBiSlots];
};
// The facade's region for the block is 62,720 bytes; the slots take the start of it.
static_assert(sizeof(BiMainWork) <= 62720);

void* biMainInit(void* work);
void biMainShutdown();
void* biMainAllocSlot();
int32_t func_00242a60();  // 1 while a slot is free
void func_00242320(void* slot, uint32_t kind);
void biSlotSetUnit(void* slot, int32_t unitId);
void func_00242600(void* slot, int32_t value);  // first number
void func_00242720(void* slot, int32_t value);  // second number
void func_00242840(BpQuad* quads, int32_t maxCount, int32_t value);  // digit frames, left to right
void func_002428f0(BpQuad* quad, uint32_t digit);
float func_00242950(int32_t value);             // width of a number
void func_00242a30(void* slot);                 // burst mark
void func_00242c20(void* slot, int32_t hitIndex, int32_t hitCount);
void func_00242540(void* slot);  // start
int32_t func_00242ae0(int32_t unitId);
int32_t func_00242b80(int32_t unitId, float* point);
void biMainUpdate();
void biMainDraw();

// The bound block (null while the module is not initialised).
BiMainWork* biMainWork();

// What the slots call of their neighbours; tests put recording stand-ins in their place.
struct BiMainCalls {
  uint32_t (*find_unit)(uint32_t unitId);                 // btlUnitFindFromId
  void (*hud_anchor)(GuestAddress unit, float* out);      // btlUnitGetHudAnchor
  int32_t (*project)(const float* world, float* screen);  // btlTargetFindInRange
  BpTexSet* (*texture)(int32_t index);                    // bpResGetTexture
  void (*draw_gauges)();                                  // btlEffectDrawAllUnitHpGauges
};
void biMainUseCalls(const BiMainCalls* calls);  // null: the neighbours' own
