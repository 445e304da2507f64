// The sound service: sixteen channel records over the audio layer's handles (BGM on channel 0,
// voices on 2, event sounds on 3, ambience and streams on 4), the front records of the six
// sound-bank slots, sound-effect cues, and the task that loads a voice archive's file table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_sndcom.h"
#include "platform/runtime/guest_memory.h"

// The audio layer's creation record of a handle.
struct AcsSndCreateParams {
  uint32_t bufferParameter;  // the stream buffer is sized by this plus one
  uint32_t audioChannels;
  uint32_t rate;
  uint32_t trackCount;
  uint32_t streams;  // 1 for sources read from the disc, 0 for sources in memory
  uint8_t klass;     // 1 music, 2 voice, 3 other
  uint8_t zero[3];
  uint32_t options[4];
};
static_assert(sizeof(AcsSndCreateParams) == 40 && offsetof(AcsSndCreateParams, klass) == 20);

// Source kinds of a channel's last play.
constexpr uint16_t kSndKindFile = 0, kSndKindFile1 = 1, kSndKindMemoryMono = 2, kSndKindMemoryAfs = 3,
                   kSndKindMemoryStereo = 4, kSndKindAfs = 5, kSndKindName = 6;

struct HSndChannel {
  uint32_t active;       // 1 while the channel owns a started sound
  uint32_t pauseArmed;   // cleared by H_Snd_PlayBgm
  int16_t id;            // BGM id, archive file index, -1 after a stop, 0 after a file play
  int16_t reserved;
  uint16_t request;      // 1 once a start was issued
  uint16_t pad0;
  GuestAddress handle;   // the audio handle, 0 = none
  uint16_t kind;         // kSndKind*
  char name[256];
  uint16_t pad1;
  GuestAddress data;     // kinds 2 to 4: the sound image
  uint32_t index;        // kind 5: partition id; kind 3: entry index
  uint32_t dataSize;     // kinds 2 and 4
  int16_t previousId;    // channel 0: the BGM id before the last H_Snd_PlayBgm
  uint16_t pauseCountdown;
};
static_assert(sizeof(HSndChannel) == 296 && offsetof(HSndChannel, handle) == 16 &&
              offsetof(HSndChannel, name) == 22 && offsetof(HSndChannel, data) == 280);

// Front record of a bank slot.
constexpr uint16_t kSndFrontNew = 0, kSndFrontIdle = 1, kSndFrontPending = 2, kSndFrontLoading = 3;
struct HSndSlotWork {
  uint16_t state;
  uint16_t row;  // kSndComMemoryRow for a bank given in memory
  uint16_t slot;
  uint16_t pad0;
  uint32_t loaded;  // 1 once a requested load has completed
  uint16_t fromMemory;
  uint16_t pad1;
  GuestAddress hd, bd, sq;
  uint32_t hdSize, bdSize, sqSize;
};
static_assert(sizeof(HSndSlotWork) == 40);

// Work of an "H_AfsSetProc" task (engine memory, owned by the task).
constexpr uint32_t kSndAfsStart = 0, kSndAfsLoading = 1, kSndAfsDone = 2;
struct HSndAfsWork {
  uint32_t state;
  uint32_t partition;
  uint32_t spare;
  int32_t first, second;
  uint32_t failures;  // failed loads so far (the loader gives up after kSndAfsLoadTries)
  int32_t frames;     // updates spent loading
  GuestAddress infoBuffer;  // 0: the shared default buffer
  uint32_t reserved;
};
static_assert(sizeof(HSndAfsWork) == 36);

constexpr int kSndChannels = 16;
constexpr int kSndUsedChannels = 6;  // channels 0..5 are addressed
constexpr int kSndBgmRows = 116;
// The battle-voice word: 1 while battle voices are set up (the BGM plays lower then).
constexpr GuestAddress kSndBattleVoiceWord = 0x7CDF0C;
// The shared partition-information buffer of voice-archive loads without their own.
constexpr GuestAddress kSndAfsDefaultInfo = 0x7E39F0;
constexpr uint32_t kSndAllocHint = 0x40000;
constexpr int32_t kSndFlagBgmHeld = 5150;  // set: a new BGM is recorded but not started
constexpr int16_t kSndBgmLevel = -30, kSndBgmBattleVoiceLevel = -50;
// A sound that keeps failing (status 4) is restarted at most this many times in a row (three
// seconds of ticks) before the channel counts as stopped.
constexpr int kSndRestartLimit = 180;
// A voice archive whose load fails for a reason other than its absence is tried this many times
// (each try two updates at least: about half a second of 30 updates) before its owner goes on without
// it; an archive the disc does not hold is not tried again.
constexpr int kSndAfsLoadTries = 8;

// The service's records, for tests and the debug views.
extern HSndChannel sChannels[kSndChannels];
extern AcsSndCreateParams sBackendControls[kSndUsedChannels];
extern GuestAddress sChannelData0[8];
extern uint32_t sChannelData1[8];
extern HSndSlotWork sSlotWork[kSndComSlots];
extern GuestAddress sBgmAdxStrings[kSndBgmRows][3];

void H_Snd_Init();
void H_Snd_Update();

int32_t H_Snd_PlayBgm(int32_t id);
int32_t hsndQueueSound(int32_t id);
void H_Snd_StopBgm();
void H_Snd_StopBgmFade(int32_t frames);
int32_t H_Snd_GetCurrentBgmId();
int32_t func_001099a0();

int32_t H_Snd_PlayFile(int32_t channel, const char* path);
int32_t func_0010a410(int32_t channel, const char* name);
int32_t func_0010a2e0(int32_t partition, int32_t channel, int32_t fileId);
int32_t func_0010a240(int32_t channel, GuestAddress image, int32_t entry);
void H_Snd_StopChannelFade(int32_t channel, int32_t ignored, int32_t frames);
void func_00109e30(int32_t channel);
int32_t func_00109f60(int32_t channel, int32_t ignored);
int32_t H_Snd_IsChannelPlaying(int32_t channel);
int32_t func_00109170();
int32_t H_Snd_StartChannel(int32_t channel);
int32_t H_Snd_StopChannel(int32_t channel);

int32_t H_Snd_LoadBankFile(int32_t slot, int32_t row);
int32_t H_Snd_LoadBankFromMemory(int32_t slot, GuestAddress hd, uint32_t hdSize, GuestAddress bd, uint32_t bdSize,
                                 GuestAddress sq, uint32_t sqSize);
int32_t H_Snd_IsBankSlotReady(int32_t slot);
void hsndSlotUpdate(HSndSlotWork* front);
void sdkSndStartStream(int32_t slot, int32_t cueChannel, int32_t set, int32_t number);
void H_Snd_StopSeCue(int32_t slot, int32_t cueChannel);

KwlnTask* H_Snd_CreateStreamTask(KwlnTask* parent, int32_t partition, GuestAddress infoBuffer, uint32_t spare,
                                 int32_t first, int32_t second);
int32_t H_Snd_StreamTaskIsFinished(KwlnTask* task);
GuestAddress H_Snd_StreamTaskUpdate(KwlnTask* task);
void H_Snd_StreamTaskDestroy(KwlnTask* task);

// The audio layer's and the sound processor's calls of the service and the bank slots (the
// driver calls go through platform/sound/sdr.h); tests put stand-ins in their place.
struct HSndPlatformCalls {
  // Start-up of the movie layer, the sound server and the middleware.
  int32_t (*movie_init)(void* record);
  int32_t (*server_init)();
  void (*highlight_enable)();
  int32_t (*server_frequency)(int32_t value);
  void (*server_step)();
  void (*highlight_down)(int32_t frames);
  void (*highlight_back)(int32_t frames);
  void (*highlight_depth)(int32_t level);
  // Handles.
  int32_t (*work_size)(void* record);
  GuestAddress (*create)(void* record, void* work, int32_t size);
  void (*destroy)(GuestAddress handle);
  int32_t (*status)(GuestAddress handle);
  void (*stop)(GuestAddress handle);
  void (*pause)(GuestAddress handle, int32_t on);
  int32_t (*is_paused)(GuestAddress handle);
  void (*loop)(GuestAddress handle, int32_t flag);
  void (*level)(GuestAddress handle, int32_t level);
  void (*fade_out)(GuestAddress handle, int32_t frames);
  void (*fade_in)(GuestAddress handle, int32_t frames);
  void (*volume_time)(GuestAddress handle, int32_t frames);
  void (*switch_delay)(GuestAddress handle, int32_t frames);
  void (*fade_hold)(GuestAddress handle, int32_t frames);
  // Sources: a disc file by game path (the file service's stream open), a middleware file name,
  // an AFS partition entry, an image in memory, an entry of an AFS image in memory.
  void (*start_stream)(GuestAddress handle, const char* path);
  void (*start_name)(GuestAddress handle, const char* name);
  void (*start_afs)(GuestAddress handle, int32_t partition, int32_t file_id);
  void (*start_memory)(GuestAddress handle, GuestAddress data, int32_t size);
  void (*start_memory_afs)(GuestAddress handle, GuestAddress data, int32_t entry);
  int32_t (*partition_status)(int32_t partition);
  // The sound library, the sound-memory heap and IOP memory.
  int32_t (*library_start)();
  int32_t (*remote)(int32_t a, int32_t command, int32_t b, int32_t c);
  int32_t (*heap_start)(void* table, int32_t count, int32_t mode);
  uint32_t (*spu_alloc)(uint32_t size);
  uint32_t (*iop_alloc)(uint32_t name, uint32_t size, uint32_t flags);
  int32_t (*iop_free)(uint32_t address);
  uint32_t (*set_dma)(void* descriptors, int32_t count);
  // 1 when the disc holds no file for a partition load of the game path (it stays so).
  int32_t (*file_missing)(const char* path);
};
void H_Snd_UsePlatform(const HSndPlatformCalls* calls);  // null: the platform's own calls
const HSndPlatformCalls& hsnd_platform();
