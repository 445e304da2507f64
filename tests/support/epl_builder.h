// Effect file images (.EPL) for tests: a 144-byte header, a table of 192-byte node entries, and
// per node a 64-byte node-data record (the 44-byte common head and 20 kind bytes), each field
// written from the effect file's offset tables. Knobs break the image in one chosen way.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace epltest {

struct EplNodeSpec {
  uint16_t kind = 1;
  int16_t variant = 0;
  int16_t subtype = 0;
  float position[4] = {0.0f, 5.0f, 0.0f, 1.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float scale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t flags = 0x80;
  int32_t startFrame = 0;
  uint32_t nodeFlags = 0;
  std::string name = "node";
  int32_t sharedWith = -1;  // index of the entry whose instance is cloned
  int32_t parent = -1;      // parented entry: index of the parent
  // Reference B of the node data: an offset from the data record (0 none) and its companion.
  int32_t refB = 0;
  float companionB = 0.0f;
};

enum class EplHostile {
  kNone,
  kKind40,         // node 0 names kind 40
  kForwardShared,  // node 0 is shared with entry 4, a later one (so its index is read as offset 4)
  kBadParent,      // node 0 is parented to entry 1000
  kHugeCount,      // the header claims 0x7FFFFFFF nodes
  kOffsetPastEnd,  // node 0's data lies past the end of the image
  kUnalignedData,  // node 0's data offset is not a multiple of 4
  kUnalignedTable, // the node table's offset is not a multiple of 4
};

struct EplImage {
  std::vector<EplNodeSpec> nodes;
  uint32_t flags = 0;
  float scaleFactor = 1.0f;
  float baseOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  EplHostile hostile = EplHostile::kNone;

  std::vector<uint8_t> build() const;
};

// Offsets of the parts in a built image.
constexpr uint32_t kEplHeaderSize = 144;
constexpr uint32_t kEplEntrySize = 192;
constexpr uint32_t kEplNodeDataSize = 64;
inline uint32_t epl_data_offset(uint32_t count, uint32_t i) { return kEplHeaderSize + kEplEntrySize * count + kEplNodeDataSize * i; }

// ---- Sprite-track sources: the track data (t bytes: t, key count, 20-byte keys, then each key's
// frame list and extra words or sub-keys), the texture count and offsets, then the TMX images ----

struct TrackFrameSpec {
  int16_t width = 16, height = 16, pivotX = 0, pivotY = 0;
  int16_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // 12.4 fixed point
  int16_t texture = 0, duration = 0;
  uint32_t frameWord = 0;
};

struct TrackKeySpec {
  std::vector<TrackFrameSpec> frames;
  std::vector<int32_t> extras;                       // written when flags bit 0 is set
  std::vector<std::pair<int16_t, int16_t>> subKeys;  // {key, start delay}: a composite key
  uint8_t pairing = 0;
  uint32_t flags = 0;                                // the composite bit is added for sub-keys
  // Faults: a frame count or a frame-list offset other than the built one.
  std::optional<int32_t> frameCountOverride;
  std::optional<int32_t> framesOffsetOverride;
};

struct TrackSource {
  std::vector<TrackKeySpec> keys;
  std::vector<std::string> images;  // TMX images, one per texture
  std::optional<int32_t> keyCountOverride;  // fault: the key count word
  std::vector<uint8_t> build() const;
};

// ---- Effect texture-set sources: 16-byte head (word 1 frame count, byte 8 flags), 16-byte
// entries (word 0 duration - 1, word 1 image bytes), the images back to back ----

struct TextureSetSource {
  std::vector<uint32_t> durationWords;  // duration - 1 per frame
  std::vector<std::string> images;      // one per frame
  uint8_t flags = 0;
  std::optional<int32_t> countOverride;  // fault: the frame count word
  std::vector<uint8_t> build() const;
};

// ---- Emitter parameter blocks: the 200-byte common head, then the shape's words ----

struct EmitterParamsSpec {
  int32_t emitDuration = 10, emitRate = 1;
  uint32_t lifetime = 20;
  uint8_t localSpace = 0, prewarm = 0;
  int32_t trailSteps = 0, pointsPerStep = 0;
  uint16_t queueSlot = 0;
  std::vector<uint32_t> shapeWords;  // from +0xC8
  // The first two vectors (+0x00 and +0x10: the placement's position and rotation).
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f}, rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<uint8_t> build() const;
};
constexpr uint32_t kEmitterParamsHead = 200;

// ---- Lightning parameter blocks (172 bytes): the colour header (colour keys at +0, alpha
// envelope at +36 with the queue slot at +40), then the strip and variant fields ----

enum class ThunderHostile {
  kNone,
  kSegments70000,   // segmentCount 70,000
  kSegmentsMinus1,  // segmentCount 0xFFFFFFFF
  kLifeMinus1,      // life 0xFFFFFFFF
};

struct ThunderParamsSpec {
  uint32_t startColor = 0xFFFFFFFFu, alpha = 255;
  uint16_t queueSlot = 0;
  uint32_t life = 0;
  int32_t stripCount = 2;
  uint32_t segmentCount = 4;
  int32_t restartWait = 0;
  float sway = 2.0f;
  uint32_t waveCount = 2;
  float amplitude = 4.0f, drift = 0.5f, driftSpread = 0.5f;
  uint8_t depthTest = 1;
  float fadeInRows = 0.25f, fadeOutRows = 0.75f;
  uint32_t coreColor = 0xFFFFFFFFu, innerColor = 0xC0FFC0C0u, outerColor = 0x40FF8080u;
  float coreHalfWidth = 1.0f, glowWidth = 2.0f, length = 40.0f;
  uint8_t orbitTilted = 0;
  float radiusStart = 20.0f, radiusStartSpread = 0.5f, radiusEnd = 40.0f, radiusEndSpread = 0.5f;
  float liftRange = 5.0f, orbitSpeed = 0.1f, orbitSpeedSpread = 0.5f, orbitAccel = 0.01f;
  ThunderHostile hostile = ThunderHostile::kNone;
  std::vector<uint8_t> build() const;
};
constexpr uint32_t kThunderParamsSize = 172;
// The block of the lightning pictures: three strips of 16 segments, 60 long, waving widely, with a
// thin white core and blue glow edges.
inline ThunderParamsSpec thunder_picture_spec() {
  ThunderParamsSpec spec;
  spec.stripCount = 3;
  spec.segmentCount = 16;
  spec.length = 60.0f;
  spec.amplitude = 6.0f;
  spec.sway = 6.0f;
  spec.coreHalfWidth = 0.6f;
  spec.glowWidth = 1.8f;
  spec.outerColor = 0x00FF6040u;
  spec.innerColor = 0xA0FFA080u;
  return spec;
}

// ---- Flash-quad parameter blocks (variants 1 to 6): the shared head up to +0x5F (colour keys
// with the start colour throughout, the alpha envelope with the queue slot at +0x28, the slot
// life cycle fields, the inner and outer colours), then the variant words from +0x60 ----

enum class FlashHostile {
  kNone,
  kVariant0,       // the node names variant 0
  kVariant10,      // the node names variant 10
  kSlotsMinus1,    // slotCount -1
  kSlots20000,     // slotCount 20,000
  kDurationMinus1, // duration 0xFFFFFFFF
};

struct FlashParamsSpec {
  uint16_t variant = 1;
  uint32_t startColor = 0xFFFFFFFFu, alpha = 255;
  float fadeInEnd = 0.0f, fadeOutStart = 1.0f;
  uint16_t queueSlot = 0;
  uint32_t duration = 0;
  int32_t slotCount = 4;
  float slotFadeIn = 0.25f, slotFadeOut = 0.75f;
  uint32_t slotLife = 8;
  uint32_t spawnPerTick = 4;
  uint8_t respawn = 1, prefill = 0, depthTest = 1;
  uint32_t innerColor = 0xFFFFFFFFu, outerColor = 0x80FF8040u;
  // The variant words at +0x60 + 4 i, as bit patterns (set them with set / set_int / set_byte).
  uint32_t words[17] = {};
  FlashHostile hostile = FlashHostile::kNone;

  void set(uint32_t offset, float v);
  void set_int(uint32_t offset, int32_t v);
  void set_byte(uint32_t offset, uint8_t v);
  // The node's variant number after the hostile mode.
  uint16_t node_variant() const;
  // paramSize of the variant (the length build() gives).
  uint32_t size() const;
  std::vector<uint8_t> build() const;
};
// paramSize of variants 0 to 6.
constexpr uint32_t kFlashParamsSize[7] = {0, 0x80, 0x8C, 0x9C, 0x80, 0x88, 0xA4};
// A plausible block of each variant: pieces of a few units around the node, turning, moving and
// fading over an 8-frame slot life.
FlashParamsSpec flash_spec(uint16_t variant);
// ---- Shape words of the emitter shapes 3, 4 and 6 to 11 (EffEmitterParams from +0xC8, in
// offset order; `words()` goes into EmitterParamsSpec::shapeWords) ----

struct HelixWords {
  float heightSpread = 0, radiusStart = 0, radiusStartRandom = 0, radiusEnd = 0, radiusEndRandom = 0;
  float angularSpeed = 0, angularSpeedRandom = 0, riseSpeed = 0, riseSpeedRandom = 0, angularAcceleration = 0, gravity = 0;
  std::vector<uint32_t> words() const;
};
struct OrbitWords {
  float radiusStart = 0, radiusStartRandom = 0, radiusEnd = 0, radiusEndRandom = 0;
  float angularSpeed = 0, angularSpeedRandom = 0, angularAcceleration = 0, gravity = 0;
  std::vector<uint32_t> words() const;
};
struct ConeAngleWords {
  float radius = 0, radiusRandom = 0, coneSpread = 0, coneSpreadRandom = 0;
  float speed = 0, speedRandom = 0, acceleration = 0, gravity = 0;
  int32_t angleRange = 0;
  std::vector<uint32_t> words() const;
};
struct BezierWords {
  int16_t control1Percent = 0;
  float control1Offset = 0, control1OffsetRandom = 0;
  int16_t control2Percent = 100;
  float control2Offset = 0, control2OffsetRandom = 0;
  int16_t rollRange = 0;
  float twistSpeed = 0, twistSpeedRandom = 0, twistAcceleration = 0;
  float travelSpeed = 0, travelSpeedRandom = 0, travelAcceleration = 0;
  float startPoint[3] = {0, 0, 0}, endPoint[3] = {0, 0, 0};
  float endSpread = 0, endDrop = 0;
  std::vector<uint32_t> words() const;
};
struct FloorWords {
  float radius = 0, radiusRandom = 0, coneSpread = 0, coneSpreadRandom = 0, floorHeight = 0;
  float speed = 0, speedRandom = 0, acceleration = 0, gravity = 0;
  float restitution = 0, restitutionRandom = 0, restitutionDecay = 1;
  std::vector<uint32_t> words() const;
};
struct BoundedWords {
  float radiusStart = 0, radiusStartRandom = 0, radiusEnd = 0, radiusEndRandom = 0;
  int32_t radiusTicks = 1;
  float speed = 0, speedRandom = 0, acceleration = 0;
  std::vector<uint32_t> words() const;
};
struct SwirlWords {
  float radiusStart = 0, radiusEnd = 0, angularSpeed = 0, angularSpeedRandom = 0;
  float angularAcceleration = 0, gravity = 0, polarSpread = 0;
  uint8_t alternate = 0;
  std::vector<uint32_t> words() const;
};
struct SwayWords {
  float spread = 0, speed = 0, speedRandom = 0, gravity = 0;
  float amplitudeStart = 0, amplitudeStartRandom = 0, amplitudeEnd = 0, amplitudeEndRandom = 0;
  float phaseSpeed = 0, phaseSpeedRandom = 0, floorHeight = -1e30f;
  float restitution = 0, restitutionRandom = 0, restitutionDecay = 1;
  std::vector<uint32_t> words() const;
};

// ---- Track parameter blocks: the 28-byte head (segment count, head start tick, the four ribbon
// colours, ten times the head particle scale), then the emitter parameters ----

struct TrackParamsSpec {
  uint16_t segmentCount = 4;
  uint32_t headStartTick = 0;
  uint32_t headCenterColor = 0xFFFFFFFFu, headEdgeColor = 0x80FFC040u;
  uint32_t tailCenterColor = 0x00FF2000u, tailEdgeColor = 0x00800000u;
  float headParticleScale = 10.0f;
  EmitterParamsSpec emitter;
  std::vector<uint8_t> build() const;
};
constexpr uint32_t kTrackParamsHead = 28;

// ---- Ring parameter blocks: the colour header (colour keys at +0, alpha envelope at +36 with the
// queue slot at +40), duration, segments, depth test, radius, colours and widths; then per layout
// the growth words (circle +96.., disc +92..) or the spokes' inner block room and spike words ----

enum class RingHostile {
  kNone,
  kSegments70000,   // segmentCount 70,000
  kSegmentsMinus1,  // segmentCount 0xFFFFFFFF
};

struct RingParamsSpec {
  uint32_t layout = 1;  // 1 circle, 2 spokes, 3 disc
  uint32_t startColor = 0xFFFFFFFFu, alpha = 255;
  uint16_t queueSlot = 0;
  uint32_t duration = 0;
  uint32_t segmentCount = 16;
  uint8_t depthTest = 1;
  float startRadius = 10.0f;
  uint32_t innerColor = 0x00FFFFFFu, bandColor = 0xFFFFC080u, outerColor = 0x00FF4000u;
  float innerWidth = 2.0f, bandWidth = 2.0f, outerWidth = 2.0f;
  float speed = 1.0f, acceleration = 0.0f;
  uint8_t reverse = 0;
  float spokeLength = 8.0f, spokeSpread = 0.5f;
  RingHostile hostile = RingHostile::kNone;
  std::vector<uint8_t> build() const;
};
constexpr uint32_t kRingParamsSize = 108;
constexpr uint32_t kRingSpokeParamsSize = 208;

}  // namespace epltest
