// Battle sound: the battle's music, cue packets with their per-slot de-duplication, the skill
// sound bank and its cue queue, stream files, in-memory archive entries, model cues and the
// navigator's support-message archive.
// (btlSoundReset, btlSoundUpdate and func_002dcd20 are declared in Battle/btl_core_calls.h; the
// music calls, btlSound002dcf80 and the creators the main states use in Battle/btl_main_state_calls.h.)
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct HCdvdRequest;
struct MdlCueBlock;

// One record per cue slot of bank slot 1; set and sequence -1 and age -1 when empty.
struct BtlSoundCueRecord {
  int16_t set;
  int16_t sequence;
  int8_t age;
  uint8_t pad5;
};
static_assert(sizeof(BtlSoundCueRecord) == 6);
constexpr int kBtlSoundCueRecords = 16;

// Flags of BtlWork read and written here.
constexpr uint32_t kBtlFlagOwnsMusic = 0x40;
constexpr uint32_t kBtlFlagSupportLoaded = 0x1000000;

// The three-word table of the support-message archives' names (console data).
constexpr GuestAddress kBtlSupportArchiveNames = 0x697B90;
constexpr int32_t kBtlSupportArchiveCount = 3;

// Packet kinds.
constexpr uint32_t kBtlPacketKindSupportLoad = 0x803, kBtlPacketKindCue = 0x901, kBtlPacketKindChannelCue = 0x902,
                   kBtlPacketKindSkillSE = 0x903, kBtlPacketKindCueQueue = 0x904, kBtlPacketKindStream = 0x905,
                   kBtlPacketKindArchiveEntry = 0x907, kBtlPacketKindModelCue = 0x908,
                   kBtlPacketKindSetCueFlag20 = 0x909, kBtlPacketKindClearCueFlag20 = 0x90A;

// Payloads.
struct BtlSoundSupportPayload {
  int16_t index;
  int16_t step;
};
struct BtlSoundCuePayload {
  int16_t slot, set, sequence;
};
struct BtlSoundSkillSEPayload {
  int16_t sound;
  int16_t step;
  GuestAddress request;  // HCdvdRequest, 0 none
  uint16_t defer;
  uint8_t pad10[2];
};
struct BtlSoundStreamPayload {
  int16_t channel;
  uint8_t pad2[2];
  GuestAddress name;  // the characters that follow
  char chars[1];      // the name with its terminating zero
};
struct BtlSoundEntryPayload {
  int16_t channel;
  uint8_t pad2[2];
  GuestAddress image;
  int16_t entry;
  uint8_t pad10[2];
};
struct BtlSoundModelCuePayload {
  GuestAddress unit;
  int16_t slot, set, sequence;
  uint8_t pad10[2];
};
static_assert(sizeof(BtlSoundSupportPayload) == 4 && sizeof(BtlSoundCuePayload) == 6 &&
              sizeof(BtlSoundSkillSEPayload) == 12 && offsetof(BtlSoundStreamPayload, chars) == 8 &&
              sizeof(BtlSoundEntryPayload) == 12 && sizeof(BtlSoundModelCuePayload) == 12);

// The services this layer calls; tests put stand-ins here (null restores the defaults).
struct BtlSoundCalls {
  int32_t (*play_bgm)(int32_t id);                           // H_Snd_PlayBgm
  void (*stop_bgm)();                                        // H_Snd_StopBgm
  void (*stop_bgm_fade)(int32_t frames);                     // H_Snd_StopBgmFade
  void (*stop_channel_fade)(int32_t channel, int32_t ignored, int32_t frames);  // H_Snd_StopChannelFade
  int32_t (*stop_channel)(int32_t channel, int32_t ignored);  // func_00109f60
  int32_t (*play_file)(int32_t channel, const char* path);    // H_Snd_PlayFile
  int32_t (*play_entry)(int32_t channel, GuestAddress image, int32_t entry);  // func_0010a240
  void (*start_cue)(int32_t bank, int32_t slot, int32_t set, int32_t sequence);  // sdkSndStartStream
  void (*stop_cue)(int32_t bank, int32_t slot);                                  // H_Snd_StopSeCue
  int32_t (*load_bank)(int32_t bank, GuestAddress hd, uint32_t hdSize, GuestAddress bd, uint32_t bdSize,
                       GuestAddress sq, uint32_t sqSize);  // H_Snd_LoadBankFromMemory
  int32_t (*bank_ready)(int32_t bank);                     // H_Snd_IsBankSlotReady
  HCdvdRequest* (*request)(const char* path, int32_t archive);  // H_Cdvd_Request
  int32_t (*loaded)(HCdvdRequest* request);                     // H_Cdvd_IsFileLoaded
  int32_t (*destroy)(HCdvdRequest* request);                    // H_Cdvd_Destroy
  void (*model_cue)(MdlCueBlock* block, int16_t slot, int16_t set, int16_t sequence);  // FUN_0031f6d0
  void (*or_assist_flags)(uint32_t bits);  // fclMiscOrStateFlags
  uint32_t (*scenario_mode)();             // datGetScenarioMode
};
BtlSoundCalls btlSoundDefaultCalls();
void btlSoundUseCalls(const BtlSoundCalls* calls);

// Records of BtlWork (its cue records are not aligned: they are copied in and out).
BtlSoundCueRecord btlSoundGetCueRecord(int32_t slot);
void btlSoundSetCueRecord(int32_t slot, const BtlSoundCueRecord& record);

// The battle track of the running battle's encounter.
int32_t btlSoundBattleTrack();

// Music and channels.
void btlSoundStopBgmIfEnabled();

// Packet creators (unregistered packets) and their callbacks.
BtlPacket* btlSoundCreateCuePacket(int32_t slot, int32_t set, int32_t sequence);
int32_t btlSoundStopChannel(void* payload);
int32_t btlSoundPlayCue(void* payload);
BtlPacket* btlSoundCreateChannelCuePacket(int32_t slot, int32_t set, int32_t sequence);
int32_t btlSoundInitChannelCuePacket(void* payload);
int32_t btlSoundUpdateChannelCuePacket(void* payload);
int32_t btlSoundInitSkillSEPacket(void* payload);
int32_t btlSoundUpdateSkillSEPacket(void* payload);
// The skill bank's file name: "skill/" and the id in three upper-case hexadecimal digits, ".se".
void btlSoundSkillSEPath(int32_t sound, char* out, size_t size);
int32_t func_002dd510(void* payload);
BtlPacket* btlSoundCreateStreamPacket(int32_t channel, const char* name);
int32_t btlSoundLoadStream(void* payload);
BtlPacket* func_002dd760(int32_t channel, GuestAddress image, int32_t entry);
int32_t func_002dd720(void* payload);
BtlPacket* func_002dd830(GuestAddress unit, int32_t slot, int32_t set, int32_t sequence);
int32_t func_002dd7d0(void* payload);
int32_t func_002dd8b0(void* payload);
int32_t func_002dd930(void* payload);
int32_t btlSoundUpdateBankLoadPacket(void* payload);
