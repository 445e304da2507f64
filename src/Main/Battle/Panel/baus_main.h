// Turn-order and HP overview: while the battle interface is suspended, a small plate over every
// living unit on the field with its HP bar and its places in the turn order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct DatUnit;

constexpr int32_t kBausEntries = 10;
constexpr int32_t kBausOrderSlots = 12;
constexpr uint32_t kBausShowing = 0x1;  // BausWork::flags
constexpr uint32_t kBausHidden = 0x1;   // BausEntry::flags: the unit is off screen this frame

// Texture-set pictures.
constexpr int32_t kBausPlateSet = 1, kBausPlateFrame = 1;
constexpr int32_t kBausBarSet = 5, kBausBarFrame = 4;
constexpr int32_t kBausDigitSet = 1, kBausDigitFrame = 46;  // digits 0..9 at 46..55
constexpr int32_t kBausHeadFrame = 70;                       // the head-of-order marker (set 1)

struct BausEntry {
  uint32_t flags;
  int32_t unit;   // running id
  int32_t hp;     // at opening
  int32_t maxHp;  // at opening
  BpQuad turn[2];
  int32_t places[2];  // order indices, or -1 and -1 for the tenth place
  int32_t placeCount;
  BpQuad bar;
  BpQuad plate;
};
static_assert(sizeof(BausEntry) == 1052 && offsetof(BausEntry, turn) == 16 && offsetof(BausEntry, places) == 528 &&
              offsetof(BausEntry, bar) == 540 && offsetof(BausEntry, plate) == 796);

struct BausWork {
  uint32_t flags;
  BausEntry entries[kBausEntries];
  int32_t count;
};
static_assert(sizeof(BausWork) == 10528 && offsetof(BausWork, count) == 10524);

void bausInit(void* work);
void bausShutdown();
void func_00208b30();  // open: builds, lays out and shows the entries
void func_002094f0();  // close
void func_00209540();  // per-frame layout while showing
void func_00208f60();  // layout of all entries
void func_002095a0();  // draw while showing
// Digit rows: the value printed with "%d" into the quads' frames, last digit in the first quad.
void func_00209940(BpQuad* quads, int32_t maxCount, int32_t value);
// Digit rows: the value's quads placed at `position`, the last digit rightmost, 15 pixels apart.
void func_00209a00(BpQuad* quads, int32_t count, int32_t value, const float* position, float scale);
void* func_00209c00();  // raster of digit frame 46
void func_00209ba0(BpQuad* quad, uint32_t digit);

// The bound block (null while the module is not initialised).
BausWork* bausWork();

// What the overview reads of its neighbours; tests put recording stand-ins in their place.
struct BausCalls {
  GuestAddress (*order_unit)(uint16_t index);                 // btlOrderGetUnitByIdx
  int32_t (*is_dead)(GuestAddress dataUnit, int32_t delta);   // datCalcIsDead
  int32_t (*hp)(DatUnit* unit);                               // datCalcGetHp
  int32_t (*max_hp)(DatUnit* unit);                           // datCalcGetMaxHp
  void (*model_centre)(BtlUnit* unit, float* out);            // btlUnitGetModelCenterWorld
  int32_t (*project)(const float* world, float* screen);      // btlTargetFindInRange
  BpTexSet* (*texture)(int32_t index);                        // bpResGetTexture
};
void bausUseCalls(const BausCalls* calls);  // null: the neighbours' own
