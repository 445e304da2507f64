// Battle effects: the per-unit pools of effect entries and the battle-wide effect list the 3D
// draw task walks, the status-effect handles that show a unit's ailment, the 60 effect formation
// slots of the battle effect archive, the boot formation, the skill effect script paths, and the
// effect module's small packets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;

// One effect shown on a unit (36 bytes, engine memory, zero-filled before use).
struct BtlEffectEntry {
  uint16_t flags;
  uint8_t pad2[2];
  uint32_t colour;  // packed RGBA, red in the low byte, alpha in the high byte
  uint8_t fadeStep;
  uint8_t pad9[3];
  int32_t frameCount;
  GuestAddress formationWork;
  GuestAddress effectTree;
  GuestAddress model;
  GuestAddress prev;
  GuestAddress next;
};
static_assert(sizeof(BtlEffectEntry) == 36 && offsetof(BtlEffectEntry, colour) == 4 &&
              offsetof(BtlEffectEntry, fadeStep) == 8 && offsetof(BtlEffectEntry, frameCount) == 12 &&
              offsetof(BtlEffectEntry, formationWork) == 16 && offsetof(BtlEffectEntry, prev) == 28 &&
              offsetof(BtlEffectEntry, next) == 32);

constexpr uint16_t kBtlEffectAdvance = 0x0020, kBtlEffectDraw = 0x0010, kBtlEffectFrozen = 0x0040,
                   kBtlEffectFadingIn = 0x0080, kBtlEffectFadingOut = 0x0100, kBtlEffectEnabled = 0x0200;
constexpr uint32_t kBtlEffectResetColour = 0xFFFFFFFFu;
constexpr uint8_t kBtlEffectResetStep = 20;

// One unit's pool (200 bytes): 48 entries made with the pool, and the mask of those handed out.
constexpr int kBtlEffectPoolEntries = 48;
struct BtlEffectPool {
  GuestAddress entries[kBtlEffectPoolEntries];
  uint64_t inUse;
};
static_assert(sizeof(BtlEffectPool) == 200 && offsetof(BtlEffectPool, inUse) == 192);

// One unit's status-effect handle (24 bytes).
struct BtlEffectHandle {
  uint8_t flags;  // 0x01: the formation id changed since the last update
  uint8_t pad1[3];
  GuestAddress unit;
  GuestAddress entry;
  GuestAddress formationState;  // the slot's state the handle references, or 0
  int16_t formationId;          // -1 for none
  uint8_t pad18[2];
  uint32_t colour;
};
static_assert(sizeof(BtlEffectHandle) == 24 && offsetof(BtlEffectHandle, formationId) == 16 &&
              offsetof(BtlEffectHandle, colour) == 20);
constexpr uint8_t kBtlEffectHandleChanged = 0x01;

// BtlWork: bit of `flags` set once the effect formation slots are loaded; bits of `testFlags`.
constexpr uint32_t kBtlFlagEffectSlotsLoaded = 0x40000;
constexpr uint32_t kBtlTestLooseEffectFiles = 0x4000000;
constexpr uint32_t kBtlTestSkillScript = 0x1;
constexpr int kBtlEffectFormationSlots = 60;

// Console data and globals of the module.
constexpr GuestAddress kBtlEffectBootFormation = 0x7CE4F4;   // BtlFormationState of the boot formation
constexpr GuestAddress kBtlEffectBootPathWord = 0x7CC6F0;    // guest address of its file path
constexpr GuestAddress kBtlEffectDefaultTintWord = 0x7CC970;  // the default ailment tint
constexpr GuestAddress kBtlEffectLoosePaths = 0x696C80;      // 60 guest addresses of file paths
constexpr const char* kBtlEffectArchivePath = "snd_benc/btleff.bin";

// Packet kinds.
constexpr uint32_t kBtlPacketKindEffectLoad = 0x306, kBtlPacketKindCrossfade = 0x308,
                   kBtlPacketKindSelectUnits = 0x309, kBtlPacketKindEffectFadeOut = 0x30A;

// Pools, entries and the list.
BtlEffectPool* btlEffectAllocPool();
void btlEffectFreePool(BtlEffectPool* pool);
BtlEffectEntry* btlEffectAllocEntry(BtlEffectPool* pool);
int32_t btlEffectFreeEntry(BtlEffectPool* pool, BtlEffectEntry* entry);
void btlEffectResetEntry(BtlEffectEntry* entry);
void btlEffectReleaseNode(BtlEffectEntry* entry);
void btlUnitResourceClearFlag(BtlEffectPool* pool);
void btlEffectReleaseAllNodes();
void btlEffectDrawAll();

// Status-effect handles.
BtlEffectHandle* btlEffectCreateHandle(GuestAddress unit);
void btlEffectDestroyHandle(BtlEffectHandle* handle);
void btlEffectHandleSetFormationId(BtlEffectHandle* handle, int16_t id);
int16_t btlEffectHandleGetFormationId(BtlEffectHandle* handle);
void btlEffectHandleSetAlphaColor(BtlEffectHandle* handle, uint32_t colour);
void func_002bbe00(BtlEffectHandle* handle);
int32_t btlEffectGetSlotIdFromMask(uint32_t status);
void func_002bc0e0(uint32_t status, uint8_t* colour);

// Effect formation slots, the boot formation and skill effect scripts.
BtlPacket* btlEffectCreateLoadPacket();
int32_t btlEffectInitLoadPacket(void* payload);
int32_t btlEffectUpdateLoadPacket(void* payload);
void btlEffectReleaseFormationSlots();
void btlEffectLoadShadowFormations();
void btlEffectFormatSkillBedPath(int32_t skill, char* path);
// The data of member n of a loaded effect formation archive for n = 0..59 into `members` (0 for a
// member the archive lacks or that runs past its image); the count of members found.
int btl_effect_archive_members(GuestAddress request, GuestAddress members[kBtlEffectFormationSlots]);

// Packets.
BtlPacket* btlEffectCreateReleasePacket(int16_t frames);
int32_t func_002bc7b0(void* payload);
BtlPacket* btlFormationDispatchPacketNew(GuestAddress unitA, GuestAddress unitB, GuestAddress unitC);
int32_t btlFormationDispatchArgs(void* payload);
BtlPacket* btlEffectCreateFadeOutPacket(const uint8_t* colour, int32_t frames);
int32_t btlEffectUpdateFadeOutPacket(void* payload);

// Battle lifecycle hooks of the module (they do nothing).
void btlFormation002bb760();
void btlFormation002bf970();
void func_002bf980();
void btlFormation002bf990();
void btlFormation002bf9a0();

// What the module calls of formations, models and effect trees, in one table so that tests can
// stand in for them. Defaults: the real functions.
struct BtlEffectCalls {
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*set_slot)(GuestAddress state, GuestAddress image);
  void (*release_state)(GuestAddress state);
  void (*copy_default)(GuestAddress state);
  GuestAddress (*create_work)(GuestAddress state, uint16_t part, GuestAddress a, GuestAddress b, int32_t flags);
  void (*reset_work)(GuestAddress work);
  int32_t (*update_work)(GuestAddress work);
  void (*draw_work)(GuestAddress work);
  void (*model_update)(void* model);
  void (*model_set_colour)(void* model, const uint8_t* rgba);
  void (*model_draw)(void* model);
  void (*model_destroy)(void* model);
  void (*tree_advance)(GuestAddress tree);
  void (*tree_colour)(GuestAddress tree, uint32_t colour);
  void (*tree_queue)(GuestAddress tree);
  void (*tree_destroy)(GuestAddress tree);
};
BtlEffectCalls btlEffectDefaultCalls();
// Null restores the defaults.
void btlEffectUseCalls(const BtlEffectCalls* calls);
