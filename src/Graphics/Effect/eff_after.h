// After-images: the trails that remember where a ribbon's two end points have been, their
// command streams, the ribbon mesh rebuilt from a trail every frame, and the packs that hold a
// model's trails (one global list, updated, reaped and drawn by the "after effect render" task).
// Every record lives in guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// ---- Bound resource records ----

// Thirteen weights of a trail's curve (see the trail and the mesh for their roles).
struct AfPackShape {
  float w[13];
};
static_assert(sizeof(AfPackShape) == 52);

struct AfPackMaterialDef {
  uint32_t flags;         // bit 0: textured
  GuestAddress texture;   // the after-image texture when textured, else 0
  uint8_t colour[4][4];   // pair 0 start, pair 0 end, pair 1 start, pair 1 end (R, G, B, A)
};
static_assert(sizeof(AfPackMaterialDef) == 24 && offsetof(AfPackMaterialDef, colour) == 8);

struct AfPackTrailDef {
  GuestAddress shape;     // AfPackShape
  GuestAddress material;  // AfPackMaterialDef
  uint32_t history;       // N, sections kept
  uint32_t segments;      // K, mesh subdivisions
  uint32_t type;          // ribbon type 0, 1 or 2
  float parameter;        // the band width of type 2
};
static_assert(sizeof(AfPackTrailDef) == 24);

struct AfPackResource {
  uint32_t word4;  // the image's word at offset 4
  int16_t trailCount;
  uint16_t shapeCount;
  uint16_t materialCount;
  uint16_t reserved;
  GuestAddress trails;     // AfPackTrailDef[T], at +36
  GuestAddress shapes;     // AfPackShape[S]
  GuestAddress materials;  // AfPackMaterialDef[M]
  GuestAddress helpers;    // T pairs {helper A, helper B}
  GuestAddress streams;    // T pointers to the copied command streams
  GuestAddress owner;      // MdlModel
};
static_assert(sizeof(AfPackResource) == 36 && offsetof(AfPackResource, trails) == 12 &&
              offsetof(AfPackResource, helpers) == 24 && offsetof(AfPackResource, owner) == 32);

// ---- Trails ----

struct EffAfterTrail {
  GuestAddress def;  // AfPackTrailDef
  uint32_t flags;    // bit 0 fading, bit 1 colours valid
  int32_t count;     // sections held, 0 to N
  int32_t head;      // slot the next section goes to
  GuestAddress pointA, pointB;    // rings of N SgV3d: the end points per section
  GuestAddress startA, endA;      // side A handles of the segment that begins at that section
  GuestAddress startB, endB;      // side B handles
  GuestAddress curveA, curveB;    // sample-curve records (read by nothing else)
  GuestAddress area;              // K x 72 bytes behind the rings (read by nothing else)
  GuestAddress matrix;            // an engine matrix (read by nothing else)
  float fadeWord;                 // 0 when a fade starts
  float clock;                    // seconds
  float fadeStart;                // the clock when the fade started
  float fadeLength;               // seconds
  int16_t type;
  uint16_t reserved;
};
static_assert(sizeof(EffAfterTrail) == 76 && offsetof(EffAfterTrail, pointA) == 16 &&
              offsetof(EffAfterTrail, curveA) == 40 && offsetof(EffAfterTrail, matrix) == 52 &&
              offsetof(EffAfterTrail, clock) == 60 && offsetof(EffAfterTrail, fadeLength) == 68 &&
              offsetof(EffAfterTrail, type) == 72);

constexpr uint32_t kAfTrailFading = 1, kAfTrailColoursValid = 2;

struct EffAfterCommandState {
  uint32_t flags;          // bit 0 waiting, bit 1 emitting, bit 3 world space
  GuestAddress current;    // the current command
  GuestAddress first;      // the stream's first command
  uint32_t unused;
  GuestAddress trail;      // EffAfterTrail
  uint32_t wait;           // runs counted at a wait
  int16_t hold;            // a fade does nothing while this is not 0
  uint16_t reserved;
  uint32_t fadeFrames;     // fade length in frames
};
static_assert(sizeof(EffAfterCommandState) == 32 && offsetof(EffAfterCommandState, trail) == 16 &&
              offsetof(EffAfterCommandState, hold) == 24 && offsetof(EffAfterCommandState, fadeFrames) == 28);

constexpr uint32_t kAfCmdWaiting = 1, kAfCmdEmitting = 2, kAfCmdWorldSpace = 8;

// Opcodes of the command stream (16-bit words; a 32-bit operand is two words, low half first).
enum : uint16_t {
  kAfOpEnd = 0x0000,
  kAfOpWait = 0x0001,
  kAfOpEmitOn = 0x0100,
  kAfOpEmitOff = 0x0101,
  kAfOpClear = 0x0102,
  kAfOpFade = 0x0200,
  kAfOpHold = 0x0201,
  kAfOpFadeLength = 0x0202,
  kAfOpWorldSpace = 0x0400,
};
// Words an opcode takes, 0 for the end and for a word that is no opcode.
uint32_t effAfterOpcodeWords(uint16_t op);

void effAfterInitTrail(EffAfterTrail* trail, const AfPackTrailDef* def);
void effAfterDestroyTrail(EffAfterTrail* trail);
void effAfterResetCommand(EffAfterCommandState* state);
void effAfterRunCommands(EffAfterCommandState* state);
void effAfterQueuePush(EffAfterTrail* trail, const SgV3d* a, const SgV3d* b);
void effAfterQueueSectionOffsets(EffAfterTrail* trail, int32_t age);
void effAfterSideAxis(EffAfterTrail* trail, int32_t age, int32_t side, SgV3d* out);
void func_001e88f0(EffAfterTrail* trail, int32_t age, SgV3d* out);  // reference direction
float effAfterSideSegmentLength(EffAfterTrail* trail, int32_t age, int32_t side);
float effAfterSectionTurnFactor(EffAfterTrail* trail, int32_t age);
int32_t effAfterHistoryIndex(const EffAfterTrail* trail, int32_t age);
void func_001ed080(float seconds, EffAfterTrail* trail);  // starts a fade
void func_001ed0b0(EffAfterTrail* trail);                 // flags, count, head and clock to 0
void func_001ed0d0(EffAfterTrail* trail, const float* step);
GuestAddress func_001e7ce0(int32_t segments, int32_t samples);  // a sample-curve record
void func_001e7de0(GuestAddress curve);

// The points and handles of a section by age.
SgV3d* effAfterRing(const EffAfterTrail* trail, GuestAddress ring, int32_t age);

// ---- Mesh ----

// The morph-target radius of every ribbon: 1.0e9, so the engine never culls it.
constexpr uint32_t kAfRibbonRadiusBits = 0x4E6E6B28;

// Vertices and triangles of a ribbon of this type and segment count (0 and 0 for no known type).
void effAfterRibbonCounts(int32_t type, int64_t segments, int64_t* vertices, int64_t* triangles);
GuestAddress effAfterCreateRibbon(EffAfterTrail* trail, GuestAddress material);
void func_001ed8a0(EffAfterTrail* trail, GuestAddress geometry);
void effAfterRebuildTrailMesh(EffAfterTrail* trail, const GuestAddress* geometry);
void effAfterSectionFraction(EffAfterTrail* trail, float x, int32_t* segment, float* fraction);
float Vpad_GetSegmentLength(EffAfterTrail* trail, int32_t age);
void func_001ed0f0(EffAfterTrail* trail, int32_t pair, float t, uint8_t* rgba);

// ---- Packs ----

struct AfPack {
  uint32_t flags;
  GuestAddress resource;   // AfPackResource
  GuestAddress trails;     // EffAfterTrail[T], at +36
  GuestAddress objects;    // T pairs {atomic, material}
  GuestAddress commands;   // EffAfterCommandState[T]
  GuestAddress endpoints;  // T pairs {SgV3d A, SgV3d B}, world positions
  GuestAddress previous;
  GuestAddress next;
  uint8_t colour[4];
};
static_assert(sizeof(AfPack) == 36 && offsetof(AfPack, previous) == 24 && offsetof(AfPack, colour) == 32);

constexpr uint32_t kAfPackStarted = 1, kAfPackRefreshed = 2, kAfPackDrawWanted = 4, kAfPackReleased = 8,
                   kAfPackColourSet = 0x10;
// The event flag that turns after-images off.
constexpr int32_t kAfPackOffFlag = 5120;

void AfPackReleaseByOwner(GuestAddress owner);
bool AfPackIsActive(const void* pack);
bool AfPackHasEntries(const EffAfterCommandState* state);
void AfPackUpdate(AfPack* pack);
void AfPackDraw(AfPack* pack);

// Seam for tests: the helper-point lookup of the models (null: mdlGetHelperMatrix).
using AfPackHelperLookup = int32_t (*)(uint32_t model, uint16_t helper, SgMatrix* out);
void AfPackUseHelperLookup(AfPackHelperLookup lookup);
