// Navigator battle comments: game code raises a numbered situation (0 to 31) with an action and
// two arguments; the selector bound to that situation turns it into a comment number or
// declines; the chosen comment is queued and a frame or two later a random record of its message
// file (inside the comment archive) is shown in the assist window. One comment plays at a time,
// and the same comment or situation is not repeated while it plays.
// (btlEfficacyReset, btlSoundUpdateRecords, btlReleaseSoundBank, FUN_002db480, FUN_002db9f0 and
// FUN_002dbac0 are also declared in Battle/btl_core_calls.h; FUN_002dba60 and the packet
// creators the main states use in Battle/btl_main_state_calls.h; btlSoundRequestRecord in
// Battle/btl_result_packet.h; btlSoundStopRecord in Battle/btl_action_command.h.)
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlAction;
struct BtlPacket;
struct DatUnit;
struct HCdvdRequest;

// The selector table of the executable: situation s is the guest function word at
// kBtlNaviSelectors + 4s, signature "ipiii" (action, a, b, 0) -> comment, negative for none.
constexpr GuestAddress kBtlNaviSelectors = 0x6978F0;
constexpr int32_t kBtlNaviSituations = 32;
// The situation a boss rule raises (it speaks even where the encounter forbids comments).
constexpr int32_t kBtlSituationBoss = 31;

// Request flags.
constexpr int32_t kBtlNaviWaitDone = 0x1, kBtlNaviInterrupt = 0x2, kBtlNaviWhilePlaying = 0x4;
// The game flag that silences the navigator.
constexpr int32_t kBtlNaviSilentFlag = 4887;
// `EncountEntry` byte +1 bits.
constexpr uint8_t kBtlEncountNoComments = 0x4, kBtlEncountRestricted = 0x10;
// The speaker after a reset: the navigator, character 6.
constexpr int16_t kBtlNaviSpeaker = 6;

// One entry of the comment archive's table, indexed by comment number.
struct BtlNaviArchiveEntry {
  uint16_t restriction;  // low byte: not in restricted encounters; above 255: not in 433..435 of a scenario
  uint8_t pad2[2];
  uint32_t offset;       // the comment's message file inside the archive
  uint8_t pad8[4];
};
static_assert(sizeof(BtlNaviArchiveEntry) == 12);

// Packet kinds and payloads.
constexpr uint32_t kBtlPacketKindComment = 0x800, kBtlPacketKindDirectComment = 0x801,
                   kBtlPacketKindStopComment = 0x802;
struct BtlNaviRequestPayload {
  GuestAddress action;
  uint32_t situation;
  uint32_t a;
  uint32_t b;
  uint32_t flags;
  uint32_t result;  // the last answer of the request (1 once accepted)
};
struct BtlNaviDirectPayload {
  int16_t situation;
  uint8_t pad2[2];
  int32_t comment;
};
static_assert(sizeof(BtlNaviRequestPayload) == 24 && sizeof(BtlNaviDirectPayload) == 8 &&
              offsetof(BtlNaviDirectPayload, comment) == 4);

// ---- The comment layer ----
void btlEfficacyReset();
void btlReleaseSoundBank();
// 0 when the request must be retried later (a comment is queued), 1 otherwise.
int32_t btlSoundRequestRecord(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags);
// Queues a comment unless it is already playing or queued.
void FUN_002db9f0(int32_t situation, int32_t comment);
void btlSoundUpdateRecords();
void btlSoundUpdateRecordRequest();
void btlSoundStopRecord();
void FUN_002dbac0();
int32_t FUN_002dba60();
// Reserve availability: 0 a reserve group can join, 2 one has joined, 1 or 3 by the absent
// party members (3 when one of them is dead).
int32_t FUN_002db480();

// ---- Comment packets (unregistered) and their updates ----
BtlPacket* btlTargetCreateTargetPacket(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags);
int32_t btlTargetUpdateTargetPacket(void* payload);
BtlPacket* btlTargetCreateSimplePacket(int32_t situation, int32_t comment);
int32_t btlTargetSimpleCommand(void* payload);
BtlPacket* btlTargetCreateEmptyPacket();
int32_t FUN_002db860(void* payload);

// ---- Selectors, by situation ----
int32_t FUN_002d8390(BtlAction* action, int32_t a, int32_t b, int32_t zero);                       // 0
int32_t FUN_002d8610(BtlAction* action, int32_t a, int32_t b, int32_t zero);                       // 1
int32_t func_002D8680(BtlAction* action, int32_t a, int32_t b, int32_t zero);                      // 2
int32_t btlEfficacyGetResultIndexOnEscape(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 3
int32_t btlEfficacyGetResultIndexForOneToFourEnemies(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 4
int32_t btlEfficacyGetResultIndexForTwoToFiveEnemies(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 5
int32_t FUN_002d8850(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 6
int32_t func_002d89e0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 7
int32_t func_002d8a80(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 8
int32_t func_002d8ac0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 9
int32_t func_002d8b00(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 10
int32_t func_002d8b10(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 11
int32_t func_002d8b20(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 12
int32_t func_002d8b30(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 13
int32_t FUN_002d8b40(BtlAction* action, int32_t a, int32_t b, int32_t zero);   // 15
int32_t func_002d8cf0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 16
int32_t func_002d8db0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 17
int32_t func_002d8dc0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 18
int32_t btlEfficacyGetResultIndexOnLeaderDown(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 19
int32_t btlEfficacyGetResultIndexOnBad(BtlAction* action, int32_t a, int32_t b, int32_t zero);         // 20
int32_t FUN_002d8f40(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 21
int32_t FUN_002d8f70(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 22
int32_t FUN_002d9aa0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 23
int32_t FUN_002d9b20(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 24
int32_t FUN_002d9be0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 26
int32_t FUN_002d9ca0(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 27
int32_t FUN_002d9d60(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 28
int32_t FUN_002d9d70(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 29
int32_t btlEfficacyGetResultIndexOnCharm(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 30
int32_t FUN_002da930(BtlAction* action, int32_t a, int32_t b, int32_t zero);  // 31

// What the comment layer calls of other modules; tests put stand-ins here (null restores the
// defaults).
struct BtlNaviCalls {
  int32_t (*rand)(int32_t n);                 // datCalcRand
  void (*set_source)(GuestAddress image);     // fclMiscSetBmdSource
  int32_t (*queue)(int32_t kind, int32_t record, int32_t value, int32_t extra);  // fclMiscQueueRequest
  int32_t (*queued_records)();                // fclMiscGetRecordCount
  void (*set_done)();                         // fclMiscSetDoneFlag
  void (*prune)();                            // FUN_003c8f40
  void (*close_window)();                     // FUN_003c8f70
  uint32_t (*close_active)();                 // fclMiscCloseActiveHandle
  int32_t (*record_count)(GuestAddress image);  // itfMesRecordCount
  int32_t (*destroy)(HCdvdRequest* request);  // H_Cdvd_Destroy
  int32_t (*living)(int32_t sideMask, uint32_t status);      // btlTargetCountUnitsWithoutBadStatus
  uint16_t (*average_level)(uint16_t sideMask, uint32_t status);  // btlTargetGetAverageLevel
  int32_t (*genus_defeated)(uint32_t genus);  // datUnitIsGenusDefeated
  int32_t (*buff_state)(DatUnit* unit, uint32_t mask);  // FUN_00301ca0
};
BtlNaviCalls btlNaviDefaultCalls();
void btlNaviUseCalls(const BtlNaviCalls* calls);
