// Down markers: while the player chooses a command or a target, a small picture bobs above every
// unit on the field that is in the down state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct DatUnit;

// The record's guest address (0 while the module is not initialised).
constexpr GuestAddress kBpdWorkPointer = 0x7CE350;

constexpr uint32_t kBpdEnabled = 0x1, kBpdReady = 0x2;  // BpdWork::flags
constexpr int32_t kBpdMarkers = 10;
constexpr int32_t kBpdPhases = 15;                       // updates per bob cycle
constexpr int32_t kBpdSet = 1, kBpdFrame = 76;           // the marker's picture
constexpr uint32_t kBpdDownStatus = 0x100000;            // bad-status bit of the down state

// The quads sit on the console's 16-byte alignment, so the block fills its 2,912 bytes.
struct BpdMarker {
  int32_t unit;  // running id
  uint32_t pad4[3];
  BpQuad quad;
  float x, y;     // projected marker point
  float opacity;  // 0 to 1
  uint32_t pad284;
};
static_assert(sizeof(BpdMarker) == 288 && offsetof(BpdMarker, quad) == 16 && offsetof(BpdMarker, opacity) == 280);

struct BpdWork {
  uint32_t flags;
  uint32_t pad4[3];
  BpdMarker markers[kBpdMarkers];
  int32_t count;  // markers valid this frame
  int32_t phase;  // 0 to 14
  uint32_t pad2904[2];
};
static_assert(sizeof(BpdWork) == 2912 && offsetof(BpdWork, markers) == 16 && offsetof(BpdWork, count) == 2896);

void bpdInit(void* work);
void bpdShutdown();
void bpdEnable();
void bpdDisable();
void bpd00253410();  // the ten marker quads' frames, once the panel resources are in
void bpdUpdate();    // collects and lays out the markers
void bpdDraw();

// The bound block (null while none).
BpdWork* bpdWork();

// What the markers read of the battle units, the camera and the panel resources; tests put
// recording stand-ins in their place.
struct BpdCalls {
  void (*marker_point)(GuestAddress unit, float* out);     // btlUnitGetStatusMarkerPoint
  int32_t (*project)(const float* world, float* screen);   // btlTargetFindInRange
  int32_t (*bad_status)(DatUnit* unit, uint32_t mask);     // datCalcChkBadStatus
  uint8_t* (*draw_colour)(BtlUnit* unit);                  // btlUnitGetDrawColor
  BpTexSet* (*texture)(int32_t index);                     // bpResGetTexture
};
void bpdUseCalls(const BpdCalls* calls);  // null: the neighbours' own
