// The scene light slots that an event's light nodes set, the curve helpers (Bezier path to curve,
// weighted random index) and the 2D drawing helpers of the event runtime and its editor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/evt_scene_load.h"
#include "Event/evt_work.h"

struct SceneRes;
struct SgV3d;
struct SgMatrix;

// ---- Light slots ----
struct SceneLightSlot {
  int32_t mode;             // 0 off, 1 all, 2 models, 3 one target
  GuestAddress target;      // the target resource record (mode 3 only)
  float directional[3];
  uint32_t word5;
  float direction[4];       // angle 0, angle 1, two further words
  float ambient[3];
  float ambientAlpha;       // 1.0 when set by a key
  float word14;             // 7.0 on reset
  uint32_t word15;
};
static_assert(sizeof(SceneLightSlot) == 64 && offsetof(SceneLightSlot, direction) == 24 &&
              offsetof(SceneLightSlot, ambient) == 40);
constexpr int32_t kSceneLightSlots = 3;
enum : int32_t { kLightSlotOff = 0, kLightSlotAll = 1, kLightSlotModels = 2, kLightSlotTarget = 3 };
// The slots (in the program's data).
extern SceneLightSlot gSceneLightSlots[kSceneLightSlots];

// A light key's extra block: directional colour, direction, ambient colour.
struct EvtLightBlock {
  float directional[4];
  float direction[4];
  float ambient[4];
};
static_assert(sizeof(EvtLightBlock) == 48);
constexpr uint32_t kEvtLightBlockBytes = 48;

// The two light axes (the direction's angle 1 turns about the first, angle 0 about the second) and
// the screen axis of the rotated rectangle.
extern const SgV3d kEvtLightAxis1;
extern const SgV3d kEvtLightAxis2;
extern const SgV3d kEvtScreenAxis;

void sceneLightSlotsReset();
void sceneLightSlotSet(int32_t slot, int32_t mode, GuestAddress target, const float* directional,
                       const float* direction, const float* ambient);
void evtApplySceneLightSlots(EvtWork* work);
void evtApplyLightSlotToResource(EvtWork* work, SceneRes* resource, SceneRes* snapshot);
void FUN_0038c540(EvtWork* work, EvtNode* node, int32_t frame, EvtLightBlock* block, float* a, float* b);

// ---- The light matrix and live light editing ----
// Identity turned (pre-concatenated) about the first light axis by angle 1, then about the second
// by angle 0.
void FUN_0038b600(SgMatrix* m, float angle0, float angle1);
// A light-edit list: the saved lights of the resources it covers and the scene's shared NPC light.
struct EvtLightEditEntry {
  uint16_t resId;
  uint8_t spare[2];
  float ambient[4];
  float directional[4];
  float matrix[16];
};
struct EvtLightEditList {
  int32_t count;
  int32_t kind;  // 1 models and field resources, 2 character and NPC models, 3 one resource
  GuestAddress entries;
  float ambient[4];
  float directional[4];
  float matrix[16];
};
static_assert(sizeof(EvtLightEditEntry) == 100 && sizeof(EvtLightEditList) == 108);
extern int32_t gEvtLightEditCount;  // the entry count of the list last made
EvtLightEditList* FUN_0038ab00(int32_t kind, uint32_t resId);
void FUN_0038a920(EvtLightEditEntry* entries, SceneRes* resource, int32_t index);
void FUN_0038b550(EvtLightEditList* list, const float* ambient, const float* directional, float angle0, float angle1);
void FUN_0038b2c0(EvtLightEditEntry* entry, const float* ambient, const float* directional, float angle0,
                  float angle1, int32_t kind);
void FUN_0038b140(EvtLightEditList* list);
void FUN_0038af70(const EvtLightEditEntry* entry);

// ---- Curves ----
void evtBezierPathToCurve(const EvtPathBlock* path, uint8_t* curve, int32_t reverse);
constexpr int32_t kEvtPickEntries = 10;
struct EvtPickEntry {
  int32_t low, high, weight;
};
extern EvtPickEntry gEvtPickTable[kEvtPickEntries];
int32_t evtPickWeightedIndex(int32_t count, const int32_t* weights);

// ---- 2D drawing (positions and sizes in 640 x 448 screen pixels; colour bytes r, g, b, a) ----
void evtDrawRect2D(float depth, const float* position, const float* size, const uint8_t* colour);
void evtDrawTexturedQuad2D(const float (*corners)[2], const float (*uv)[2], GuestAddress texture,
                           const uint8_t* colour, float depth);
void evtDrawTexturedRect2D(const float* position, const float* size, const float* uvTopLeft,
                           const float* uvBottomRight, GuestAddress texture, const uint8_t* colour, float depth,
                           float angle, int32_t blend);
void evtDrawLine2D(float depth, const float* start, const float* end, const uint8_t* colour);
float evtMenuLayerDepth(int32_t level);
void evtMenuDrawText(int32_t x, int32_t y, float depth, int32_t colour, const char* format, ...);
uint32_t evt_menu_text_colour(int32_t index);
int32_t evtClampAdd(int32_t a, int32_t b, int32_t low, int32_t high);

// ---- Neighbours not built yet (trap bodies in this folder's pending.cpp) ----
int32_t FUN_00395200(int32_t n);
