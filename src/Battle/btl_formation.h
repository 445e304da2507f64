// Battle formations: the enemy formation table and the placement of the units on its spots; the
// formation effect sets (two halves of up to 32 effect trees pinned to points of two units), their
// reference counts, the named load and the play packets; and the formation works, one showing of
// one half, updated and drawn from the units' effect entries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_formation_calls.h"
#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlEffectPool;
struct BtlEffectEntry;
struct BtlUnit;
struct HCdvdRequest;
struct SgMatrix;

// ---- Formation table (console data) ----

struct BtlFormationSlot {
  uint8_t available;  // 0: the entry does not use this spot
  uint8_t pad1[3];
  float x, z;
  uint8_t pad12[4];
  float radiusCap;  // enemy spots: the unit radius the spot is made for
  float heightCap;
};
static_assert(sizeof(BtlFormationSlot) == 24 && offsetof(BtlFormationSlot, radiusCap) == 16);

struct BtlFormationEntry {
  BtlFormationSlot partySlots[4];
  BtlFormationSlot enemySlots[5];
  uint16_t smallCap, mediumCap, largeCap;
  uint8_t pad222[2];
};
static_assert(sizeof(BtlFormationEntry) == 224 && offsetof(BtlFormationEntry, smallCap) == 216);

constexpr GuestAddress kBtlFormationTable = 0x694F10;
constexpr int kBtlFormationEntries = 24;

struct BtlFormationSizeCounts {
  uint16_t small, medium, large, total;
};
static_assert(sizeof(BtlFormationSizeCounts) == 8);

// ---- Effect sets ----

struct BtlFormationAttach {
  uint8_t attachKind;     // 0 to 12: which point of which unit
  uint8_t heightClass;    // 0 to 3: factor of the half height; 4: absolute height
  uint8_t directionMode;  // 0 to 7 and 11: offset by a turn; 8 none; 9, 10 toward the camera
  uint8_t pad3;
  uint16_t attachValue;  // distance (0: the kind's own) or helper id
};
static_assert(sizeof(BtlFormationAttach) == 6);

struct BtlFormationNode {
  uint8_t nodeType;  // 0xFE no tree, 0xFF shares another node's tree, 0xFD kept with the set
  uint8_t pad1[3];
  uint32_t tree;  // image offset / (part << 5) + node / guest pointer to the instance
  BtlFormationAttach attach;
  uint16_t randomGate;
  uint32_t startFrame;
  uint8_t pad20[4];
};
static_assert(sizeof(BtlFormationNode) == 24 && offsetof(BtlFormationNode, attach) == 8 &&
              offsetof(BtlFormationNode, randomGate) == 14 && offsetof(BtlFormationNode, startFrame) == 16);

constexpr uint8_t kBtlNodeNoTree = 0xFE, kBtlNodeShared = 0xFF, kBtlNodeKept = 0xFD;
constexpr int kBtlFormationMaxNodes = 32;

struct BtlFormationPart {
  uint32_t runLength;
  uint32_t switchFrame;
  uint16_t nodeCount;
  uint8_t pad10[2];
  uint32_t runLength1;  // read of part 1 for its run length
  uint8_t scaleSource;
  uint8_t pad17[3];
  BtlFormationNode nodes[kBtlFormationMaxNodes];
};
static_assert(sizeof(BtlFormationPart) == 788 && offsetof(BtlFormationPart, nodes) == 20);

struct BtlFormationSet {
  uint8_t head[8];
  BtlFormationPart parts[2];
  uint16_t setFlags;
  int16_t refCount;
  GuestAddress sourceImage;
};
static_assert(sizeof(BtlFormationSet) == 1592 && offsetof(BtlFormationSet, parts) == 8 &&
              offsetof(BtlFormationSet, setFlags) == 1584 &&
              offsetof(BtlFormationSet, sourceImage) == kBtlFormationStateSourceAt);
constexpr uint32_t kBtlFormationImageBytes = 1584;
constexpr uint16_t kBtlSetLoadRequested = 0x1, kBtlSetLoaded = 0x2, kBtlSetCopyOnUse = 0x8;

struct BtlFormationWork {
  GuestAddress set;
  GuestAddress part;
  uint32_t workFlags;
  int32_t frame;
  uint32_t color;
  int32_t roll;
  GuestAddress unitA;
  GuestAddress unitB;
  float snapOffset[3];
  float snapHeight;
  float snapRadius;
  float snapPos[3];
  float snapRot[4];
  float snapScale;
  uint16_t treeCount;
  uint8_t pad86[2];
  GuestAddress trees;
};
static_assert(sizeof(BtlFormationWork) == 92 && offsetof(BtlFormationWork, color) == kBtlFormationWorkColourAt &&
              offsetof(BtlFormationWork, unitA) == 24 && offsetof(BtlFormationWork, snapOffset) == 32 &&
              offsetof(BtlFormationWork, snapPos) == 52 && offsetof(BtlFormationWork, snapRot) == 64 &&
              offsetof(BtlFormationWork, snapScale) == 80 && offsetof(BtlFormationWork, trees) == 88);

// `workFlags` bits beyond the hit flags.
constexpr uint32_t kBtlWorkRefreshEveryFrame = 0x100, kBtlWorkNotDrawn = 0x400, kBtlWorkFrozen = 0x800,
                   kBtlWorkRefreshAtSwitch = 0x1000, kBtlWorkSlowFade = 0x2000, kBtlWorkNoEnd = 0x4000,
                   kBtlWorkLitLayer = 0x8000;

// Console data: the light block handed over before lit works draw, the attachment kind table.
constexpr GuestAddress kBtlFormationLightBlock = 0x957100;
constexpr GuestAddress kBtlFormationAttachTable = 0x696490;
constexpr int kBtlFormationAttachKinds = 13;

// Packet kinds and payloads.
constexpr uint32_t kBtlPacketFormationPlay = 0x301, kBtlPacketFormationFollow = 0x302,
                   kBtlPacketFormationNamed = 0x400;

struct BtlFormationNamedPayload {
  GuestAddress set;
  GuestAddress request;  // HCdvdRequest, 0 until requested
  GuestAddress name;     // the payload's +16
  int16_t options;       // 0x1 request on the first update
  uint8_t pad14[2];
};
static_assert(sizeof(BtlFormationNamedPayload) == 16);

struct BtlFormationPlayPayload {
  GuestAddress set;
  GuestAddress unitA;
  GuestAddress unitB;
  int16_t part;
  uint8_t pad14[2];
  GuestAddress entry;
  GuestAddress pool;
  int32_t counter;
  uint32_t workFlags;
};
static_assert(sizeof(BtlFormationPlayPayload) == 32 && offsetof(BtlFormationPlayPayload, entry) == 16);

struct BtlFormationFollowPayload {
  GuestAddress set;
  GuestAddress unit;
  int32_t runLimit;
  uint8_t pad12[4];
  uint64_t uid;
  GuestAddress entry;
  int32_t counter;
  uint16_t workFlags;
  uint8_t pad34[6];
};
static_assert(sizeof(BtlFormationFollowPayload) == 40 && offsetof(BtlFormationFollowPayload, uid) == 16 &&
              offsetof(BtlFormationFollowPayload, workFlags) == 32);

// ---- Sets (the rest are in Battle/btl_formation_calls.h) ----
void btlFormationSetState(GuestAddress set);
int32_t btlFormationIsLoaded(GuestAddress set);
uint32_t btlFormationGetIndex(GuestAddress set, int32_t part);
uint32_t btlFormationGetEntry(GuestAddress set, int32_t part);
float btlFormationGetScale(GuestAddress unit);
int32_t btlFormationGetFlags(GuestAddress resultBlock);
void btlFormationSetDrawMatrix(const void* lightSet);

// Packets: creators and callbacks.
BtlPacket* btlFormationCreateNamedPacket(GuestAddress set, const char* name, int16_t options);
BtlPacket* btlFormationCreatePacket(GuestAddress set, GuestAddress unitA, GuestAddress unitB, int32_t part,
                                    int32_t flags);
BtlPacket* func_002bb2f0(GuestAddress set, GuestAddress unit, int32_t runLimit, uint64_t uid, int32_t flags);
int32_t btlFormationInitNamedPacket(void* payload);
int32_t btlFormationUpdateNamedPacket(void* payload);
int32_t btlFormationInitPacket(void* payload);
int32_t btlFormationIsReady(void* payload);
int32_t btlFormationHasEntry(void* payload);
int32_t btlFormationRelease(void* payload);
int32_t func_002bb050(void* payload);
int32_t func_002bb0b0(void* payload);
int32_t func_002bb290(void* payload);

// ---- Works: attachment points ----
void btlFormationVuTransform(float d, float h, const float* base, const float* quat, const BtlFormationAttach* attach,
                             float* out);
// 1 when a rotation was produced into out.
int32_t func_002ba0f0(GuestAddress work, GuestAddress unit, const BtlFormationAttach* attach, float* out);
void effectVuStore0(float* out);
void btlFormationClearAttachVector(GuestAddress work, GuestAddress unit, GuestAddress attach, float* out);

// ---- Placement ----
void btlFormationCountEnemySizes(BtlFormationSizeCounts* counts);
int32_t btlFormationFindEntryIndex(const BtlFormationSizeCounts* counts);
int16_t btlFormationSelectEnemyEntry();
void btlFormationPlaceUnits();
void btlFormationSetSlotOccupancy(GuestAddress unit, int32_t slot, int32_t value);
void func_002b77c0(GuestAddress unit);

// Services of other modules, in one table so that tests can stand in for them. Defaults: the
// real functions.
struct BtlFormationCalls {
  // Effect trees.
  GuestAddress (*tree_instance)(GuestAddress image);  // FUN_00324bd0
  GuestAddress (*tree_instance_sized)(GuestAddress image, uint32_t size);  // effTreeInstance
  GuestAddress (*tree_clone)(GuestAddress tree);      // FUN_00325920
  void (*tree_destroy)(GuestAddress tree);            // FUN_003257e0
  void (*tree_place)(GuestAddress tree, const float* position);
  void (*tree_rotate)(GuestAddress tree, const float* rotation);
  void (*tree_scale)(GuestAddress tree, float scale);
  void (*tree_colour)(GuestAddress tree, uint32_t colour);
  void (*tree_advance)(GuestAddress tree);
  void (*tree_queue)(GuestAddress tree);
  void (*select_pair)(GuestAddress a, GuestAddress b);
  void (*light_set)(const SgMatrix* lights);  // FUN_00321320
  uint32_t (*get_layer)();
  void (*set_layer)(uint32_t layer);
  void (*camera_position)(float* out);
  // Models.
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);
  int32_t (*helper_matrix)(GuestAddress model, uint16_t helper, SgMatrix* out);
  void (*model_refresh)(GuestAddress model);  // mdlUpdateModelMatrix, func_00318b90
  // Boss rules, data, disc, effect entries, packets, units.
  GuestAddress (*boss_geometry)(BtlUnit* unit);  // func_002fc520
  int32_t (*boss_place)();
  int32_t (*rand)(int32_t n);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*find_file)(const char* path, uint32_t* size);
  int32_t (*drop_request)(HCdvdRequest* request);
  BtlEffectEntry* (*alloc_entry)(BtlEffectPool* pool);
  int32_t (*free_entry)(BtlEffectPool* pool, BtlEffectEntry* entry);
  BtlPacket* (*find_uid)(uint64_t uid, uint64_t mask);
  int32_t (*is_dead)(GuestAddress dataUnit, int32_t delta);
  int32_t (*count_living)(int32_t sideMask, uint32_t status);
  float (*group_bounds)(int32_t sideMask, int32_t excludeMask, float* centre, float* highest, float* lowest,
                        int32_t mode);
  void (*sphere_center)(GuestAddress unit, float* out);
  void (*face)(float* quat, const float* from, const float* to);
  void (*report)(const char* message, const char* source, int line);  // Q_Abort
};
BtlFormationCalls btlFormationDefaultCalls();
// Null restores the defaults.
void btlFormationUseCalls(const BtlFormationCalls* calls);
const BtlFormationCalls& btl_formation_calls();
