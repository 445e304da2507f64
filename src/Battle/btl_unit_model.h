// Battle unit models: loading a unit's model and registering it as a scene resource, releasing
// it, showing and hiding the unit and its weapons, fading its base colour, and the display options
// on the model (full shadow, special transparency, look-at, the model's update bit, scene hiding),
// through the display packets or direct calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlEffectPool;
struct HCdvdRequest;
struct MdlCueBlock;

constexpr uint32_t kBtlPacketUnitModel = 0x10F, kBtlPacketUnitResRelease = 0x110, kBtlPacketUnitResLoad = 0x111,
                   kBtlPacketUnitColorFade = 0x112, kBtlPacketUnitShow = 0x113, kBtlPacketUnitHide = 0x114,
                   kBtlPacketUnitShowWeapons = 0x115, kBtlPacketUnitHideWeapons = 0x116,
                   kBtlPacketUnitClearEffectFlags = 0x11A;

// Display option kinds.
constexpr int32_t kBtlDisplayFullShadow = 1, kBtlDisplaySpecial = 2, kBtlDisplayLookAt = 3, kBtlDisplayUpdate = 4,
                  kBtlDisplaySceneHide = 5;

// Model packet flags.
constexpr int16_t kBtlModelSpecial = 0x1, kBtlModelShadow = 0x2, kBtlModelRegister = 0x4, kBtlModelInvisible = 0x8,
                  kBtlModelNoInitRequest = 0x10, kBtlModelRandomFrame = 0x20, kBtlModelObstacle = 0x40,
                  kBtlModelNoShadowBytes = 0x100;

// Game data: the full shadow value and the colour scale of the blend.
constexpr GuestAddress kBtlModelShadowValue = 0x7CAD78, kBtlModelColourScale = 0x7CAF08;

// Model record bytes the unit module touches.
constexpr uint32_t kMdlTypeAt = 212, kMdlIdAt = 214, kMdlHiddenAt = 216, kMdlDrawFlagsAt = 217, kMdlShadowFlagsAt = 904,
                   kMdlShadowValueAt = 924, kMdlShadowBytesAt = 936, kMdlSlotFlagsAt = 948, kMdlSlotModelAt = 952,
                   kMdlSlotStride = 12, kMdlCueOwnerAt = 1016, kMdlUpdateFlagsAt = 1022;

struct BtlModelPayload {
  GuestAddress unit;
  int16_t type;
  int16_t id;
  int16_t flags;
  uint8_t pad10[2];
  GuestAddress request;  // model packet: HCdvdRequest; resource load packet: started
};
static_assert(sizeof(BtlModelPayload) == 16 && offsetof(BtlModelPayload, request) == 12);

struct BtlColorFadePayload {
  GuestAddress unit;
  uint8_t start[4];
  uint8_t target[4];
  int16_t alphaFrames;
  int16_t colourFrames;
  uint8_t mode;
  uint8_t options;
  int16_t counter;
};
static_assert(sizeof(BtlColorFadePayload) == 20 && offsetof(BtlColorFadePayload, mode) == 16 &&
              offsetof(BtlColorFadePayload, counter) == 18);

// Display options and visibility.
void FUN_00287b20(GuestAddress unit, int32_t kind);
void FUN_00287cf0(GuestAddress unit, int32_t kind);
void btlUnitShowModel(GuestAddress unit);
void btlUnitHideModel(GuestAddress unit);
uint32_t btlUnitBlendPacketColor(const uint8_t* start, const uint8_t* target, float t);

// Packet creators.
BtlPacket* btlUnitCreateModelPacket(GuestAddress unit, int32_t id, int32_t flags);
BtlPacket* btlUnitCreateResReleasePacket(GuestAddress unit);
BtlPacket* btlUnitCreateResourceLoadPacket(GuestAddress unit, int32_t id, int32_t flags);
BtlPacket* btlUnitCreateColorFadePacket(GuestAddress unit, uint32_t target, int32_t alphaFrames, int32_t colourFrames,
                                        int32_t mode, int32_t options);
BtlPacket* btlUnitCreateShowPacket(GuestAddress unit);
BtlPacket* btlUnitCreateHidePacket(GuestAddress unit);
BtlPacket* btlUnitCreateShowWeaponsPacket(GuestAddress unit);
BtlPacket* btlUnitCreateHideWeaponsPacket(GuestAddress unit);
BtlPacket* btlUnitCreateClearEffectFlagsPacket(GuestAddress unit);

// Packet callbacks.
int32_t btlUnitInitModelPacket(void* payload);
int32_t btlUnitUpdateModelPacket(void* payload);
int32_t btlUnitUpdateResReleasePacket(void* payload);
int32_t func_00286380(void* payload);
int32_t func_002863f0(void* payload);
int32_t btlUnitDestroyResourcePacket(void* payload);
int32_t btlUnitUpdateColorFadePacket(void* payload);
int32_t btlUnitUpdateShowPacket(void* payload);
int32_t btlUnitUpdateHidePacket(void* payload);
int32_t btlUnitUpdateShowWeaponsPacket(void* payload);
int32_t btlUnitUpdateHideWeaponsPacket(void* payload);
int32_t btlUnitUpdateClearEffectFlagsPacket(void* payload);

// Services of other modules, in one table so that tests can stand in for them. Defaults: the
// real functions.
struct BtlUnitModelCalls {
  void (*shadow_on)(GuestAddress model);
  void (*shadow_off)(GuestAddress model);
  void (*special_on)(void* model);
  void (*special_off)(void* model);
  uint16_t (*look_flags)(void* model);
  void (*set_look_flags)(void* model, uint16_t flags);
  void (*look_blend)(void* model, float factor);
  void (*look_angles)(void* model, float first, float second);
  void (*look_clear)(void* model);  // mdl003191b0
  void (*look_target_off)(void* model);
  void (*res_visible)(uint32_t res, int32_t on);  // SceneDraw_SetResVisibleChecked
  int32_t (*attached_loaded)(GuestAddress model, uint16_t slot);  // mdl00319770
  void (*clear_pool_flags)(BtlEffectPool* pool);
  void (*destroy_model)(void* model);
  GuestAddress (*search)(uint16_t type, int16_t id, uint16_t mask);
  GuestAddress (*clone)(GuestAddress model);
  int32_t (*pack_path)(uint16_t type, uint16_t id, char* out);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  int32_t (*drop_request)(HCdvdRequest* request);
  void (*release_file)(HCdvdRequest* request);  // mdlReleaseFileOnceUnread
  GuestAddress (*from_archive)(uint16_t type, int16_t id, HCdvdRequest* request, uint32_t flags);
  int32_t (*attach_weapons)(GuestAddress model);
  int32_t (*stream_read)(GuestAddress model);
  int32_t (*semblan_kind)(int32_t semblan);  // FUN_0017c0e0
  uint32_t (*res_semblan)(uint32_t semblan, void* model);
  uint32_t (*res_char)(uint32_t index, void* model);
  void (*effect_layer)(GuestAddress model, int16_t layer);
  int32_t (*free_char_res)();
  void (*directional_only)(uint32_t res, int32_t on);
  int32_t (*high_cut)(GuestAddress unit);
  float (*add_obstacle)(GuestAddress unit, GuestAddress out);
  void (*idle_from_status)(GuestAddress unit, int32_t blend);
  void (*animate)(GuestAddress unit, int32_t anim, int32_t blend, float speed, int32_t mode);
  void (*random_frame)(GuestAddress unit);
  void (*destroy_res)(uint32_t res);
  int32_t (*reload_cues)(GuestAddress model);  // func_0031c7e0
  int32_t (*cue_poll)(MdlCueBlock* block);
};
BtlUnitModelCalls btlUnitModelDefaultCalls();
// Null restores the defaults.
void btlUnitModelUseCalls(const BtlUnitModelCalls* calls);
