// The cut-in packets (kinds 0xC00 to 0xC0D): the battle side of the five full-screen cut-ins
// (Semblan, all-out prompt, all-out attack, fusion spell, escape), which create the cut-in tasks
// under the battle task, start them, wait for fixed points of their playback and forget them;
// and the character whose portrait a unit's Semblan cut-in shows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct KwlnTask;

constexpr uint32_t kBtlPacketSbnEfect0 = 0xC00, kBtlPacketSbnEfect0Play = 0xC01, kBtlPacketSbnEfect0End = 0xC02,
                   kBtlPacketSbnEfect1 = 0xC03, kBtlPacketSbnEfect1Play = 0xC04, kBtlPacketSbnEfect1End = 0xC05,
                   kBtlPacketSbnEfect2 = 0xC06, kBtlPacketSbnEfect2End = 0xC07, kBtlPacketAllOutDecline = 0xC08,
                   kBtlPacketMixraid = 0xC09, kBtlPacketMixraidRun = 0xC0A, kBtlPacketEscEfect = 0xC0B,
                   kBtlPacketEscEfectPlay = 0xC0C, kBtlPacketEscEfectEnd = 0xC0D;

// The payloads.
struct BtlSbnEfect0Payload {
  uint16_t character;
  uint16_t unitId;
};
struct BtlCutinCharacterPayload {
  int16_t character;
};
// The play, run and end packets count their updates; the first update sets `started`.
struct BtlCutinCountPayload {
  int16_t counter;
  uint8_t pad2[2];
  uint32_t started;
};
static_assert(sizeof(BtlCutinCountPayload) == 8 && offsetof(BtlCutinCountPayload, started) == 4);
struct BtlSbnEfect2Payload {
  uint32_t character[3];  // 0 for an empty place
  uint32_t zero;
};
static_assert(sizeof(BtlSbnEfect2Payload) == 16);
struct BtlMixraidPayload {
  uint32_t character;  // not used
  uint32_t spell;
};
struct BtlMixraidRunPayload {
  int16_t counter;
};

// No cut-in character.
constexpr uint32_t kBtlNoCutinCharacter = 0xFFFF;
// The cut-in character of the action's unit: a party unit's own id, an enemy's from the table of
// enemies 233 to 294, else 0xFFFF.
uint32_t func_002e33f0(GuestAddress action);

// The packet creators; each returns an unregistered packet.
BtlPacket* btlVoiceCreateSbnEfect0Packet(uint16_t character, uint16_t unitId);
BtlPacket* btlVoiceCreateSbnEfect0PlayPacket();
BtlPacket* btlVoiceCreateSbnEfect0EndPacket();
BtlPacket* btlVoiceCreateSbnEfect1Packet(int16_t character);
BtlPacket* btlVoiceCreateSbnEfect1PlayPacket();
BtlPacket* btlVoiceCreateSbnEfect1EndPacket();
BtlPacket* btlVoiceCreateSbnEfect2Packet(uint32_t character1, uint32_t character2, uint32_t character3);
BtlPacket* btlVoiceCreateSbnEfect2EndPacket();
BtlPacket* func_002e3d10();  // ends the all-out attack cut-in (declined)
BtlPacket* func_002e3de0(uint32_t character, uint32_t spell);
BtlPacket* func_002e3f20();
BtlPacket* func_002e3fe0(int16_t character);
BtlPacket* func_002e40d0();
BtlPacket* func_002e41d0();

// Init and update callbacks (called with the payload; an update's non-zero result finishes it).
int32_t btlCutinInitSbnEfect0(void* payload);
int32_t btlCutinUpdateSbnEfect0(void* payload);
int32_t btlCutinUpdateSbnEfect0Play(void* payload);
int32_t btlCutinUpdateSbnEfect0End(void* payload);
int32_t btlCutinInitSbnEfect1(void* payload);
int32_t btlCutinUpdateSbnEfect1(void* payload);
int32_t btlCutinUpdateSbnEfect1Play(void* payload);
int32_t btlCutinUpdateSbnEfect1End(void* payload);
int32_t btlCutinInitSbnEfect2(void* payload);
int32_t btlCutinUpdateSbnEfect2(void* payload);
int32_t btlCutinUpdateSbnEfect2End(void* payload);
int32_t btlCutinUpdateAllOutDecline(void* payload);
int32_t btlCutinInitMixraid(void* payload);
int32_t btlCutinUpdateMixraid(void* payload);
int32_t btlCutinUpdateMixraidRun(void* payload);
int32_t btlCutinInitEscEfect(void* payload);
int32_t btlCutinUpdateEscEfect(void* payload);
int32_t btlCutinUpdateEscEfectPlay(void* payload);
int32_t btlCutinUpdateEscEfectEnd(void* payload);

// The cut-in module's calls; tests put recording stand-ins in their place.
struct BtlCutinCalls {
  KwlnTask* (*sbn0_create)(KwlnTask* parent, int32_t character, int32_t unitId);  // func_001166a0
  int32_t (*sbn0_ready)(KwlnTask* task);                                          // func_00116760
  void (*sbn0_start)(KwlnTask* task);                                             // func_00116780
  int32_t (*sbn0_length)(KwlnTask* task, int32_t index);                          // func_001167c0
  void (*sbn0_end)(KwlnTask* task);                     // H_Maestro_RequestEndSbnEfect0
  KwlnTask* (*sbn1_create)(KwlnTask* parent, int32_t character);                  // func_00116e20
  int32_t (*sbn1_ready)(KwlnTask* task);                                          // func_00116ed0
  void (*sbn1_start)(KwlnTask* task);                                             // func_00116ef0
  int32_t (*sbn1_length)();                                                       // func_00116f10
  int32_t (*sbn1_past49)(KwlnTask* task);                                         // func_00116f30
  void (*sbn1_end)(KwlnTask* task);                                               // func_00116f50
  int32_t (*sbn1_frame)(KwlnTask* task);                // H_Maestro_GetSbnEfect1Frame
  KwlnTask* (*sbn2_create)(KwlnTask* parent, GuestAddress members);  // h_sbnefect2CreateSbnEfect2DrawTask
  int32_t (*sbn2_ready)(KwlnTask* task);                             // h_sbnefect2IsSbnEfect2Ready
  void (*sbn2_start)(KwlnTask* task);                                // h_sbnefect2StartSbnEfect2
  int32_t (*sbn2_length)();                                          // func_001193c0
  KwlnTask* (*mix_create)(KwlnTask* parent, int32_t spell, GuestAddress semblans);
  int32_t (*mix_ready)(KwlnTask* task);
  void (*mix_start)(KwlnTask* task);
  int32_t (*mix_frame)(KwlnTask* task);
  KwlnTask* (*esc_create)(KwlnTask* parent, int32_t character);
  int32_t (*esc_ready)(KwlnTask* task);
  void (*esc_start)(KwlnTask* task);
  int32_t (*esc_held)(KwlnTask* task);
  void (*esc_release)(KwlnTask* task);
  int32_t (*esc_frame)(KwlnTask* task);
  int32_t (*esc_length)();                                           // func_0018f0a0
  int (*task_state)(const KwlnTask* task);                           // kwlnTaskGetState
  bool (*task_destroy_hierarchy)(KwlnTask* task);                    // kwlnTaskDestroyWithHierarchy
};
void btlCutinUseCalls(const BtlCutinCalls* calls);  // null: the program's own
