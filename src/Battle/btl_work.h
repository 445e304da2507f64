// The battle work record, the battle request and the battle core's guest globals.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_camera.h"
#include "Battle/btl_navi_work.h"
#include "Battle/btl_route.h"
#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kBtlWorkPointer = 0x7CE3EC;      // the running battle's BtlWork, 0 when none
constexpr GuestAddress kBtlUidCounter = 0x7CC510;       // u64
constexpr GuestAddress kBtlCharResCounter = 0x7CC518;   // u16
constexpr GuestAddress kBtlHeroDiedGuard = 0x7CE3F0;    // u32
constexpr GuestAddress kBtlEncountTable = 0x7CE4A8;     // EncountEntry rows of 28 bytes
constexpr GuestAddress kBtlMessageImage = 0x7CE4E0;     // battle message file image

// The 52-byte parameter block of the battle game sequence.
struct BtlRequest {
  uint32_t flags;
  GuestAddress hero;
  GuestAddress members[3];
  GuestAddress enemies;
  int16_t stageMajor;
  int16_t stageMinor;
  struct Absent {
    GuestAddress genus;
    float distance;
  } absent[3];
};
static_assert(sizeof(BtlRequest) == 52 && offsetof(BtlRequest, stageMajor) == 24 && offsetof(BtlRequest, absent) == 28);

struct BtlResultRecord {
  uint8_t resultFlags;
  uint8_t pad1[3];
  struct Drop {
    int16_t item;
    uint8_t pad2[2];
    int32_t count;
  } drops[3];
  int32_t dropCount;
  int32_t experience;
  int16_t aliveIds[4];
  int32_t aliveCount;
  int32_t partyCount;
  int32_t topDefeatedLevel;
  int32_t defeatedLevel;
  int32_t encounterId;
  int32_t defeatedCount;
};
static_assert(sizeof(BtlResultRecord) == 68);

struct BtlStateBlock {
  int32_t state;
  int32_t nextState;
  int32_t frames;
  uint16_t wait;
  uint16_t poseWait;
  uint16_t poseFrames;
  uint8_t pad18[2];
  int32_t skipped;
};
static_assert(sizeof(BtlStateBlock) == 24);

// Fields in the order of the record; the unit lists sit at 336, the first unit of list s at
// 340 + 8s where the effect nodes read it (Battle/btl_effect_calls.h). The camera block before
// them and the reserve at the end keep the record's 3,440 bytes.
struct BtlWork {
  uint32_t flags;
  uint32_t encounterFlags;
  uint32_t testFlags;
  uint16_t pendingResets;
  int16_t openingSide;
  int16_t outcome;
  uint8_t pad18[2];
  BtlCameraWork camera;  // the battle camera's block (Battle/btl_camera.h)
  GuestAddress heroAction;
  GuestAddress actionList;
  uint8_t reserved324[12];
  // Per side: the newest unit (the list's last) and the oldest (its first); units link oldest to
  // newest through `next` and back through `prev` (Battle/btl_unit.h).
  struct {
    GuestAddress newest, oldest;
  } unitLists[4];
  uint8_t pad368[4];
  struct {
    GuestAddress tail, head;
  } packetLists[4];
  GuestAddress effectList;
  uint8_t fieldLightSet[48];
  uint8_t charLightSet[48];
  uint8_t charLightBackup[48];
  float fieldColorScale[4];
  float overlayColor[4];
  uint16_t stageMajor;
  uint16_t stageMinor;
  uint16_t orderFlags;
  uint8_t pad590[2];
  int32_t turnCount;
  GuestAddress prevAction;
  GuestAddress order[12];
  GuestAddress interruptQueue[12];
  BtlStateBlock stateBlock;
  uint16_t turnTimers;
  uint8_t turnTimerFlags;
  uint8_t pad723;
  int16_t supportKind;
  uint8_t pad726[2];
  GuestAddress supportArchive;
  int16_t reinforceEntry;
  int16_t reinforceCount;
  uint8_t analysisSlots[12][4];
  int16_t cueQueueSlot;
  int8_t cueQueueAge;
  uint8_t cueRecords[16][6];
  uint8_t voiceFlags;
  uint16_t voiceSlot;
  uint8_t pad886[2];
  GuestAddress voiceTable;
  uint16_t naviVoiceFlags;
  uint16_t naviVoiceSlot;
  GuestAddress naviVoiceTable;
  GuestAddress sceneInit;
  GuestAddress sceneUpdate;
  GuestAddress sceneArg;
  uint8_t bossRecord[116];
  GuestAddress allOutMembers[4];
  uint16_t allOutMemberCount;
  int16_t enemiesDefeated;
  int16_t enemiesDefeatedByKind16;  // defeated by a hit of HP effect kind 16
  int16_t escapeCount;  // escape attempts of the hero so far
  uint32_t messageHandle;
  uint8_t partyCount;
  uint8_t noRequest;
  uint8_t pad1058[2];
  BtlRequest request;
  BtlResultRecord result;
  uint32_t specialDefeats;
  GuestAddress formationSlots[60];
  GuestAddress effectArchive;
  GuestAddress battleTask;
  GuestAddress commandCalcTask;
  GuestAddress cutinTask;
  GuestAddress allOutTask;
  GuestAddress resultTask;
  GuestAddress panelTask;
  // Choice: the turn timers' and navigator comments' block (Battle/btl_navi_work.h) lives in
  // the bytes after the battle core's fields, before the route search.
  BtlNaviWork navi;
  // Choice: the formation placement's spot occupancy (1 taken) sits in free words of the record:
  // the party's here, the enemies' after the route search. Its entry and enemy count are
  // `reinforceEntry` and `reinforceCount`.
  int32_t partySlotUsed[4];
  // Choice: the route search's obstacle list and graph nodes live in the reserve after the
  // battle core's fields (only the route search reads them).
  BtlRouteSearch route;
  int32_t enemySlotUsed[5];
  uint8_t reserved[3440 - 1516 - sizeof(BtlRouteSearch) - 64 - 20];
  // The battle script variables 0 to 15: the record's last 64 bytes.
  int32_t scriptVars[16];
};
static_assert(sizeof(BtlWork) == 3440);
static_assert(offsetof(BtlWork, camera) == 20 && offsetof(BtlWork, heroAction) == 316 &&
              offsetof(BtlWork, unitLists) == 336 && offsetof(BtlWork, packetLists) == 372 &&
              offsetof(BtlWork, stateBlock) == 696 && offsetof(BtlWork, request) == 1060 &&
              offsetof(BtlWork, battleTask) == 1428 && offsetof(BtlWork, scriptVars) == 3376 &&
              offsetof(BtlWork, route) == 1516 && offsetof(BtlWork, navi) == 1452);

// Battle flag bits used by the core.
constexpr uint32_t kBtlFlagRunning = 0x1;
constexpr uint32_t kBtlFlagSequence = 0x8000;
constexpr uint32_t kBtlFlagsDefault = 0x481077C;

// The running battle's work record, or null.
inline BtlWork* btlWork() {
  const GuestAddress a = qz_guest_read32(kBtlWorkPointer);
  return a ? qz_guest_ptr<BtlWork>(a) : nullptr;
}
