// Model sound cues: the sound side file's bank record, its loading and polling, the cue set-up on
// animation start and the tick countdowns that play voices and sound-effect cues.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct MdlCueBlock {
  GuestAddress bank;  // MdlCueBank, 0 none
  int16_t last_anim;
  uint8_t flags;  // kMdlCueAnimCues, kMdlCueVoices
  uint8_t reserved7;
  int16_t voice_channel;
  int16_t voice_number;
  int16_t voice_countdown;  // -1 idle
  uint16_t reserved14;
  GuestAddress voice_data;
  int16_t se_bank;
  int16_t se_slot;
  int16_t se_a;
  int16_t se_b;
  int16_t se_countdown;  // -1 idle, -2 stop the playing effect
  int16_t se_last_bank;  // -1 none
};
static_assert(sizeof(MdlCueBlock) == 32 && offsetof(MdlCueBlock, flags) == 6 &&
              offsetof(MdlCueBlock, voice_data) == 16 && offsetof(MdlCueBlock, se_countdown) == 28);

struct MdlCueBank {
  GuestAddress data;  // player: the .acx copy; enemy: bank slot 3 to 5
  int32_t refs;
  int16_t type;
  int16_t id;
  int16_t kind;
  uint16_t state;  // kMdlCueReady ...
  GuestAddress request;
  uint8_t reserved[12];
};
static_assert(sizeof(MdlCueBank) == 32);

constexpr uint8_t kMdlCueAnimCues = 0x10, kMdlCueVoices = 0x20;
constexpr uint16_t kMdlCueReady = 0x1, kMdlCueLoading = 0x2, kMdlCueSlotLoaded = 0x4, kMdlCueHandedOver = 0x8;

// Enemy bank slots 3, 4 and 5: {u32 last-use stamp, i16 type, i16 id}; the stamp counter word.
constexpr GuestAddress kMdlBankSlotTable = 0x957220;
constexpr GuestAddress kMdlBankStampCounter = 0x7CE528;
// The root of the sound side file names (a string of the console data).
constexpr GuestAddress kMdlSideFileRoot = 0x7CCA10;
// The console's cue rows (12 bytes each, row = animation id) and the costume flag table.
constexpr GuestAddress kMdlCueRowsWeapon = 0x68F0F0, kMdlCueRowsPlayer = 0x68F888, kMdlCueRowsCostume = 0x69023C,
                       kMdlCueRowsBoss = 0x691020, kMdlCostumeFlags = 0x69BA18;
constexpr uint32_t kMdlCueRowsPerWeapon = 26, kMdlCueRowsPerPlayer = 23, kMdlCueRowsPerBoss = 19;

int32_t func_0031c7e0(GuestAddress model);
void FUN_0031e4d0(MdlCueBlock* block, int16_t type, int16_t id);
void func_0031e8d0(MdlCueBlock* block, int16_t type, int16_t id, GuestAddress data, uint32_t length);
int32_t mdlCueOwnerPoll(MdlCueBlock* block);
int32_t mdlFileSelectCacheSlot(int16_t type, int16_t id);
void mdlCueRetain(MdlCueBlock* destination, const MdlCueBlock* source);
void mdlCueRelease(MdlCueBlock* block);
void func_0031ef80(MdlCueBlock* block, int16_t anim, int16_t blend);
void FUN_0031f5c0(MdlCueBlock* block);
void FUN_0031f6d0(MdlCueBlock* block, int16_t slot, int16_t a, int16_t b);

// The sound side file of a player (.acx) or enemy (.se) model into out; false for other types.
bool mdlCueSideFilePath(int16_t type, int16_t id, char* out, size_t size);
