// Lens flares (effect kind 9): a chain of thirteen screen-facing elements laid along the line
// from the anchor's screen position through the screen centre, scaled and faded by how close the
// anchor is to the centre, drawn just in front of the main camera in draw layer 5.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr uint32_t kEffFlareElements = 13;
constexpr uint32_t kEffFlareVertices = kEffFlareElements * 16;
constexpr uint32_t kEffFlareParamBytes = 64;

struct EffFlareRecord {
  float position[4];
  int32_t frame;
  uint32_t colour;
  uint8_t params[kEffFlareParamBytes];
  GuestAddress geometry;  // EffMultipartBlock
};
static_assert(sizeof(EffFlareRecord) == 92 && offsetof(EffFlareRecord, frame) == 16 &&
              offsetof(EffFlareRecord, params) == 24 && offsetof(EffFlareRecord, geometry) == 88);

// Parameter block offsets.
constexpr uint32_t kEffFlareQueueSlot = 40;  // u16
constexpr uint32_t kEffFlareIntensity = 52;  // f32
constexpr uint32_t kEffFlareLength = 56;     // s32, 0 or less endless
constexpr uint32_t kEffFlareSetIndex = 60;   // u8

struct EffFlareElement {
  float position;  // 1 at the anchor, 0 at the screen centre
  float size;
  uint32_t texture;  // effect texture index (low 8 bits)
  uint32_t colour;   // alpha 0 switches the element off
};
static_assert(sizeof(EffFlareElement) == 16);

// Where the flare finds its data in the console executable: the flare-set table (208 bytes a set)
// with its number of sets, and the 16-bit triangle indices of one quad of a part.
struct EffFlareTables {
  GuestAddress sets;
  uint32_t setCount;
  GuestAddress quadIndices;
};
// Those places. They are not known: no tables, so a flare makes no geometry and draws nothing.
constexpr EffFlareTables kEffFlareTablesDefault = {0, 0, 0};
EffFlareTables effFlareDataTables();
// Seam for tests: the tables to use instead (null: effFlareDataTables).
void effFlareUseDataTables(const EffFlareTables* tables);

// Kind-table row 9.
GuestAddress mdlEffectCreateGridForObject(void* node_data);
GuestAddress mdlEffectCreateGridForRecord(GuestAddress params);
GuestAddress mdlEffectCreateGridFromInstance(GuestAddress source);
int32_t mdlEffectIncrementAndRender(GuestAddress record);
int32_t mdlEffectIncrementCounter(GuestAddress record);
int32_t mdlEffectRenderFlares(GuestAddress record);
void mdlEffectDestroyGridObject(GuestAddress record);
void mdlEffectResetEmitterTicks(GuestAddress record);
void mdlEffectStoreQuad(GuestAddress record, const float* position);
void mdlEffectSetWord5(GuestAddress record, uint32_t colour);
