// Battle voice: the party voice archive (channel 4) and the navigator archives (channel 2), their
// boot-time tables and per-battle packets, the playing and stopping of lines, and the voice-scene
// queue with the boss event hooks at battle start, action start and action end.
// (btlVoiceLoadAfs is declared in Battle/btl_table.h; btlVoiceInit, btlVoice002e2f20 and
// btlVoiceFreePlaybackBuffers in Battle/btl_core_calls.h.)
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;

// Words of the voice layer.
constexpr GuestAddress kBtlVoicePartyResidentWord = 0x7CE4FC;  // 1: archive 450's table is resident
constexpr GuestAddress kBtlVoiceNaviResidentWord = 0x7CE500;   // 1: archives 451 and 452 are resident
constexpr GuestAddress kBtlVoiceActiveWord = 0x7CDF0C;         // 1 while a battle's voice layer is set up

// The three archives: number, partition slot and table buffer size.
struct BtlVoiceArchive {
  int32_t number;
  int32_t slot;
  uint32_t tableBytes;
};
constexpr BtlVoiceArchive kBtlVoiceArchives[3] = {{450, 3, 2764}, {451, 4, 1344}, {452, 5, 2572}};
constexpr int32_t kBtlVoicePartyChannel = 4, kBtlVoiceNaviChannel = 2;
constexpr int32_t kBtlVoiceFadeFrames = 8;

// Packet kinds (module 0x0A).
constexpr uint32_t kBtlPacketKindVoiceLoad = 0xA00, kBtlPacketKindVoiceRequest = 0xA01,
                   kBtlPacketKindVoiceLine = 0xA02, kBtlPacketKindVoiceId = 0xA03,
                   kBtlPacketKindVoiceEntry = 0xA04;

// Payloads.
struct BtlVoiceLoadPayload {
  GuestAddress task;  // the stream task, 0 for none
  uint32_t started;
};
struct BtlVoiceIdPayload {
  GuestAddress task;
  uint32_t started;
  int16_t which;  // non-zero: archive 452, else 451
  uint8_t pad[2];
};
struct BtlVoiceEntryPayload {
  uint16_t slot, channel, entry, wait;
  uint32_t started;
};
static_assert(sizeof(BtlVoiceLoadPayload) == 8 && sizeof(BtlVoiceIdPayload) == 12 && sizeof(BtlVoiceEntryPayload) == 12);

struct BtlVoiceRequestPayload {
  GuestAddress action;  // the speaking BtlAction
  uint16_t kind;        // 1..26: the selector
  uint8_t pad[2];
  int32_t arg1, arg2;
  int32_t state;  // 0 choosing, 1 speaking
};
static_assert(sizeof(BtlVoiceRequestPayload) == 20);

// The voice selector table of the executable: the selector of kind k (1..26) is the guest
// function word at kBtlVoiceSelectors + 4k (action, argument 1, argument 2) -> line or -1.
constexpr GuestAddress kBtlVoiceSelectors = 0x697C10;
constexpr int32_t kBtlVoiceSelectorKinds = 26;

// The party archive packet: makes archive 450 ready for the battle. Not cancellable.
BtlPacket* btlVoiceCreateLoadPacket();
int32_t btlVoiceUpdateLoadPacket(void* payload);
// The navigator archive packet (which: 1 for archive 452, 0 for 451). Not cancellable.
BtlPacket* btlVoiceCreateIdPacket(int32_t which);
int32_t btlVoiceUpdateIdPacket(void* payload);
// A voice request of the speaking action: its selector picks the line when the packet runs.
BtlPacket* btlVoiceCreateRequestPacket(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
int32_t btlVoiceUpdateRequestPacket(void* payload);
// A packet that plays a party line on channel 4; returns the packet's guest address.
GuestAddress func_002e2cb0(int32_t line);
int32_t func_002e2c70(void* payload);
// A packet that plays (slot, entry) on a channel and, with wait bit 0, stays until it stops.
BtlPacket* func_002e30a0(int32_t slot, int32_t channel, int32_t entry, int32_t wait);
int32_t func_002e3010(void* payload);

// Playing and stopping.
void func_002ddba0(int32_t line);  // a party line on channel 4 at once
void btlVoiceFadeOutStream();      // stops channel 4 with an 8-frame fade
void func_002e2d00(int32_t line);  // a navigator line on channel 2
void func_002e2d40();              // stops channel 2 with an 8-frame fade

// Voice scenes (start function "vp", per-frame function "ip", both guest function addresses).
void btlVoiceQueueScene(GuestAddress init, GuestAddress update, GuestAddress arg);
void func_002e4240(GuestAddress arg);
int32_t btlVoiceHasQueuedScene();

// Boss event hooks (actions are guest addresses of BtlAction records).
int32_t btlVoiceStartBattleStartEvent(GuestAddress action);
int32_t func_002e42c0();
int32_t func_002e4310();
int32_t btlVoiceStartActionStartEvent(GuestAddress action);
int32_t btlVoiceStartActionEndEvent(GuestAddress action);
int32_t btlVoiceUpdateActionEndEvent();

// ---- Navigator analysis ----
// The navigator's analysis line tables (console data; 10 attribute rows of 18 bytes and a
// closing row), used while event flag 321 is set and clear.
constexpr GuestAddress kBtlNaviLinesFlagSet = 0x697980, kBtlNaviLinesFlagClear = 0x697A50;
constexpr int32_t kBtlNaviFlag = 321;
struct DatUnit;
// The navigator line for an enemy BtlUnit, or -1.
int32_t FUN_002dbb00(GuestAddress unit);
// The affinity provider of the analysis (null: datCalcGetUnitAffinity); tests put a stand-in here.
void btlVoiceUseAffinity(uint32_t (*affinity)(DatUnit* unit, int32_t attribute));
// The analysis slot (guest address of its 4 bytes: i8 side, pad, u16 affinity row id) of the
// action's enemy unit, or 0 when the action has no unit or all twelve slots are held.
GuestAddress func_002e3120(GuestAddress action);
void btlAnalyzeMarkElementKnown(GuestAddress attacker, GuestAddress target, int32_t skill);
int32_t btlAnalyzeIsElementKnown(GuestAddress action, int32_t attribute);
