// Lights: the record, its module (an engine plug-in with a free list), the setters, the cone angle
// and its console arc cosine, the light chunk (18) and the light plug-in registry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"

struct SgpLight {
  uint8_t type;          // 3
  uint8_t lightType;     // 1 directional, 2 ambient, 0x80 and above positioned
  uint8_t flags;         // bit 0 lights atomics, bit 1 lights world sectors
  uint8_t privateFlags;  // bit 0: red, green and blue equal
  GuestAddress frame;
  GuestAddress frameLink[2];
  GuestAddress sync;  // (light) -> light, "pp"
  float radius;
  float colour[4];
  float minusCosCone;
  GuestAddress sectorList[2];  // head of the light's ties to world sectors
  GuestAddress worldLink[2];
  uint16_t lightFrame;
  uint16_t reserved;
};
static_assert(sizeof(SgpLight) == 64 && offsetof(SgpLight, sync) == 16 && offsetof(SgpLight, radius) == 20 &&
              offsetof(SgpLight, colour) == 24 && offsetof(SgpLight, minusCosCone) == 40 &&
              offsetof(SgpLight, sectorList) == 44 && offsetof(SgpLight, worldLink) == 52 &&
              offsetof(SgpLight, lightFrame) == 60);

// The light chunk's struct: radius, red, green, blue, minus cosine, flags | type << 16.
struct SgpLightChunkInfo {
  float radius;
  float red, green, blue;
  float minusCosCone;
  uint32_t typeAndFlags;
};
static_assert(sizeof(SgpLightChunkInfo) == 24);

constexpr uint8_t kSgpLightObjectType = 3;
constexpr uint32_t kSgChunkLight = 18;
constexpr uint32_t kSgpLightPlugin = 1285;
constexpr uint32_t kSgpLightHint = 0x30012, kSgpLightModuleHint = 0x40012;

constexpr GuestAddress kSgLightRegistry = 0x77DD40;
constexpr GuestAddress kSgLightOffsetWord = 0x7CEA00;
constexpr GuestAddress kSgLightOpenCount = 0x7CEA04;
constexpr GuestAddress kSgLightEntriesPerBlock = 0x7CDDB0;
constexpr GuestAddress kSgLightBlocksAtOnce = 0x7CDDB4;
constexpr GuestAddress kSgLightFreeListRecord = 0x95E200;
// The engine's 16-bit light-frame counter (beside the render frame counter at 0x960078).
constexpr GuestAddress kSgLightFrameCounter = 0x96007A;

// Creation and destruction. The first create stores the native LightSync, the second (game code)
// the guest-form no-op; the destroy bodies are one.
SgpLight* qzsg_SgpLightCreate(int32_t type);
void* qzsg_func_003c3d20(int32_t type);
int qzsg_SgpLightDestroy(SgpLight* light);
int qzsg_func_003c3cc0(void* light);
int LightTidyDestroyLight(SgpLight* light);
int qzsg_func_003c3890(SgpLight* light);
SgpLight* LightSync(SgpLight* light);
GuestAddress qzsg_func_003c38a0(GuestAddress light);

// Setters and the cone.
SgpLight* qzsg_SgpLightSetRadius(SgpLight* light, float radius);
void* qzsg_SgpLightSetColor(void* light, const void* colour);
void* qzsg_SgpLightSetFlags(void* light, uint32_t flags);
SgpLight* qzsg_SgpLightSetConeAngle(SgpLight* light, float angle);
float qzsg_SgpLightGetConeAngle(const SgpLight* light);
// The console arc cosine of the cone (single precision, console float rules, clamped to [-1, 1]).
float sg_light_acos(float x);

// The light chunk.
SgpLight* qzsg_SgpLightStreamRead(SgStream* stream);
GuestAddress qzsg_func_003c3ae0(GuestAddress stream);
GuestAddress func_00494580(GuestAddress stream);
const SgpLight* qzsg_SgpLightStreamWrite(const SgpLight* light, SgStream* stream);
uint32_t qzsg_SgpLightStreamGetSize(const SgpLight* light);
uint32_t qzsg_func_003c3980(const SgpLight* light);
SgpLightChunkInfo* qzsg__sgpLightChunkInfoRead(SgStream* stream, SgpLightChunkInfo* info, int32_t* bytesRead);

// Plug-ins (callbacks are guest function addresses; both forms forward to the registry).
int32_t qzsg_SgpLightRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_func_003c3920(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgpLightRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_func_003c3950(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpLightSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpLightGetPluginOffset(uint32_t id);
int32_t qzsg_SgpLightValidatePlugins(const SgpLight* light);
SgPluginRegistry* sg_light_registry();

// The module: open and close as the engine's plug-in machinery calls them. The second pair (the
// one the world plug-in's attach registers) aligns entries to 16 bytes.
void qzsg_SgpLightSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
void* qzsg__sgpLightOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpLightClose(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003c3e90(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003c3e10(void* instance, int32_t offset, int32_t size);
