// The lightning kind (kind 13): instances on the variant-table instance layer, the Thunder variant
// table (straight, orbit and paired bolts), and the strips the three variants share: ribbon
// meshes of five vertices per row that flash, fade in three steps and wait for their next flash.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_variant.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kThunderKind = 13;
constexpr GuestAddress kThunderVariantTable = 0x69C5D0;
constexpr uint32_t kThunderVariantRows = 5;
constexpr EffVariantTable kThunderVariants{kThunderVariantTable, kThunderVariantRows, false};

// Console data the variants read.
constexpr GuestAddress kThunderWidthVector = 0x69C4A0;  // 4 x f32
constexpr GuestAddress kThunderAxisVector = 0x69C4C0;   // 4 x f32
constexpr GuestAddress kThunderStripPattern = 0x69BCD0; // 24 s16: 8 triangles per segment
constexpr GuestAddress kThunderTiltFactor = 0x7CAE9C;   // f32
constexpr GuestAddress kThunderAmpFactor = 0x7CAD6C;    // f32
constexpr GuestAddress kThunderSwingPeriod = 0x7CAE58;  // f32
constexpr GuestAddress kThunderPhaseRange = 0x7CAE90;   // f32
constexpr float kThunderPi = 3.1415927f;
constexpr float kThunderTwentyDegrees = 0.34906584f;

struct EffThunderInstance {
  float position[4];
  float rotation[4];
  float scale;
  uint32_t packedColor;
  int32_t frame;
  uint32_t variant;
  GuestAddress state;
  GuestAddress params;
  uint8_t unused[8];
};
static_assert(sizeof(EffThunderInstance) == 64 && offsetof(EffThunderInstance, scale) == 32 &&
              offsetof(EffThunderInstance, frame) == 40 && offsetof(EffThunderInstance, state) == 48 &&
              offsetof(EffThunderInstance, params) == 52);
constexpr EffKindLayout kThunderLayout{64, offsetof(EffThunderInstance, frame), offsetof(EffThunderInstance, variant),
                                       offsetof(EffThunderInstance, state), offsetof(EffThunderInstance, params)};

struct ThunderParams {
  EffColorKeys colorKeys;
  uint8_t colorKeysTail[8];
  EffAlphaEnvelope envelope;  // owner word: the queue slot (u16 at +40)
  uint32_t life;
  int32_t stripCount;
  uint32_t segmentCount;
  int32_t restartWait;
  float sway;
  uint32_t unused72;
  uint32_t waveCount;
  float amplitude;
  float drift;
  float driftSpread;
  uint8_t depthTest;
  uint8_t pad93[11];
  float fadeInRows;
  float fadeOutRows;
  uint32_t coreColor;
  uint32_t innerColor;
  uint32_t outerColor;
  float coreHalfWidth;
  float glowWidth;
  float length;
  uint8_t orbitTilted;
  uint8_t pad137[3];
  float radiusStart;
  float radiusStartSpread;
  float radiusEnd;
  float radiusEndSpread;
  float liftRange;
  float orbitSpeed;
  float orbitSpeedSpread;
  float orbitAccel;
};
static_assert(offsetof(ThunderParams, envelope) == 36 && offsetof(ThunderParams, life) == 52 &&
              offsetof(ThunderParams, restartWait) == 64 && offsetof(ThunderParams, waveCount) == 76 &&
              offsetof(ThunderParams, depthTest) == 92 && offsetof(ThunderParams, fadeInRows) == 104 &&
              offsetof(ThunderParams, coreColor) == 112 && offsetof(ThunderParams, length) == 132 &&
              offsetof(ThunderParams, orbitTilted) == 136 && offsetof(ThunderParams, liftRange) == 156 &&
              offsetof(ThunderParams, orbitAccel) == 168 && sizeof(ThunderParams) == 172);
constexpr uint32_t kThunderQueueSlotAt = 40;

// Straight bolt state: word 0 = the entries (the set + 4), 16-byte entries; the paired bolts use
// the same set with 12-byte entries (no baseAngle).
struct ThunderStrip {
  GuestAddress block;
  int32_t counter;
  uint32_t stripColor;
  float baseAngle;
};
static_assert(sizeof(ThunderStrip) == 16);

struct ThunderOrbitSet {
  GuestAddress strips;
  float radius;
  float radiusStep;
  GuestAddress self;
};
static_assert(sizeof(ThunderOrbitSet) == 16);
struct ThunderOrbitStrip {
  GuestAddress block;
  float anchor[3];
  uint32_t unused16;
  int32_t counter;
  uint32_t stripColor;
  float pitch;
  float yaw;
  float speed;
  float phaseStart;
  float lift;
};
static_assert(sizeof(ThunderOrbitStrip) == 48 && offsetof(ThunderOrbitStrip, counter) == 20);

// Instance layer of kind 13.
EffThunderInstance* ThunderInstanceCreate(uint16_t variant, void* block);
EffThunderInstance* ThunderCreateFromScript(void* node_data);
GuestAddress ThunderCreateInstanceForRecord(GuestAddress instance);
int32_t ThunderInstanceDestroy(EffThunderInstance* instance);
int32_t ThunderInstanceStop(EffThunderInstance* instance);
int32_t ThunderInstanceAdvance(EffThunderInstance* instance);
int32_t ThunderInstanceUpdateIfActive(EffThunderInstance* instance);
int32_t ThunderInstanceAdvanceAndUpdate(GuestAddress instance);
int32_t ThunderSetFirstQuad(EffThunderInstance* instance, const float* position);
int32_t ThunderSetSecondQuad(EffThunderInstance* instance, const float* rotation);
int32_t ThunderSetScale(EffThunderInstance* instance, float scale);
int32_t ThunderSetPackedColor(EffThunderInstance* instance, uint32_t colour);

// Straight bolt (variant 1).
int32_t mdlEffectRandomizeEntryDelays(EffThunderInstance* instance);
void* ThunderBoltCreate(ThunderParams* block);
int32_t ThunderGeometryDestroy(EffThunderInstance* instance);
int32_t ThunderBoltUpdateStrip(EffThunderInstance* instance);
int32_t ThunderBoltWriteRows(EffThunderInstance* instance);

// Orbit bolt (variant 3).
int32_t ThunderOrbitBoltInit(EffThunderInstance* instance);
void* ThunderOrbitBoltCreate(ThunderParams* block);
int32_t ThunderPaddedGeometryDestroy(EffThunderInstance* instance);
int32_t ThunderOrbitBoltUpdateStrip(EffThunderInstance* instance);
int32_t ThunderOrbitBoltWriteRows(EffThunderInstance* instance);

// Paired bolts (variant 4): 12-byte entries {block, counter, stripColor}.
int32_t ThunderPairedInitStates(EffThunderInstance* instance);
void* ThunderPairedCreate(ThunderParams* block);
int32_t ThunderPairedGeometryDestroy(EffThunderInstance* instance);
int32_t ThunderPairedUpdateStrip(EffThunderInstance* instance);
int32_t ThunderPairedWriteRows(EffThunderInstance* instance);

// What the three variants share.
namespace thunder {

// The instance's parameter copy.
ThunderParams* params_of(const EffThunderInstance* instance);
// Departure: refuses (0) a negative strip count and a set of more than the cap; the console
// allocated whatever the count gave.
GuestAddress alloc_set(int32_t strips, uint32_t head_bytes, uint32_t entry_bytes);
// Raises segmentCount below 3 to 3 in the block (and, `odd`, an even count by one); then false
// when a strip mesh of that many segments cannot be made.
bool fix_segments(ThunderParams* block, bool odd);
// The strip mesh of the block's segment count (flags 0x48), null on failure.
EffGeometryBlock* create_mesh(const ThunderParams* block);
// nIn and nOut of the block: the fade rows, truncated as unsigned.
void fade_rows(const ThunderParams* block, uint32_t* n_in, uint32_t* n_out);
// The strip meshes of a set: for each of the block's strips a mesh whose address goes to the
// entry's first word, its rows pre-lit (the paired rule keeps the two rows of a corner alike), and
// the entry's colour word at `colour_at` set to 0. False, with the meshes made so far destroyed,
// when one cannot be made.
bool make_meshes(const ThunderParams* block, GuestAddress entries, uint32_t stride, uint32_t colour_at, bool paired);
// GeometryBlockDestroy on the first word of each of `count` entries.
void destroy_meshes(GuestAddress entries, uint32_t stride, int32_t count);
// The spent path of the flash cycle: -1, or -1 - (random mod restartWait).
int32_t spent_counter(int32_t restart_wait);
// Start values -1 - (random AND mask) for the counters of `count` entries, in order.
void start_counters(GuestAddress entries, uint32_t stride, uint32_t counter_at, int32_t count, uint32_t mask);
// The rowFree of a set whose word 0 names its entries: every mesh, then the set.
void destroy_set(EffThunderInstance* instance, uint32_t stride);

// One tick of a strip's flash cycle for the variants that test the alpha before any draw:
// ready (`ready` runs, full colour, counter 0), spent (a new wait) or flashing (alpha down a step,
// `rebuild` runs, counter + 1).
template <class Ready, class Rebuild>
void flash_tick(int32_t& counter, uint32_t& colour, int32_t restart_wait, Ready ready, Rebuild rebuild) {
  if (counter == -1) {
    ready();
    colour = 0xFFFFFFFF;
    counter = 0;
  } else if ((colour >> 24) <= 0x40) {
    counter = spent_counter(restart_wait);
  } else {
    colour -= 0x40u << 24;
    rebuild();
    counter += 1;
  }
}
// The queue step of the three variants: entries of `stride` bytes from `entries`.
void write_rows(EffThunderInstance* instance, GuestAddress entries, uint32_t stride, uint32_t counter_at,
                uint32_t colour_at, bool rotate);
// Unlocks the mesh and marks it for instancing again when the block asks.
void finish_rebuild(EffGeometryBlock* mesh);
// The forward axis of the main camera's world matrix; false without a main camera.
bool camera_forward(float* out);

// Vector steps on the vector unit (three components; VF20 to VF22 as scratch).
struct V3 {
  float x, y, z;
};
V3 add(const V3& a, const V3& b);
V3 sub(const V3& a, const V3& b);
V3 mul(const V3& a, float k);
V3 cross(const V3& a, const V3& b);
V3 normalise(const V3& a);
float dot(const V3& a, const V3& b);
V3 vec_at(GuestAddress a);
float console_word(GuestAddress a);
// The vertex positions of a mesh, locked for writing.
V3* lock_vertices(EffGeometryBlock* mesh);

// The ribbon offsets of a block: across the row (edge, inner, middle, inner, edge) and the
// distances from vertex 0, summed in order.
struct Ribbon {
  float across[5];
  float along[5];
  explicit Ribbon(const ThunderParams* block);
};
// Row r of the mitred ribbon: vertex (r, k) = vertex (r - 1, k) + dir x ((m_k + e_k t) + len),
// then m_k = e_k t.
void mitre_row(V3* v, uint32_t r, const V3& dir, float t, float len, const Ribbon& ribbon, float* mitre);
// v x the rows in VF28..VF30 (row-vector convention).
V3 turn(const V3& v);

}  // namespace thunder
