// The game's sound control: faders that move a volume along a curve over server ticks, the
// sound-control server with its 16 sounds (each one or two voice objects over ADX players), and
// the voice highlight that lowers the music while a voice plays. Every record lies in guest
// memory in the console's layout; callbacks and voice-object operations are guest functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Faders ----

constexpr int32_t kAcsLevelMax = 3238200, kAcsSilence = -960;
enum : uint8_t { kAcsFaderIdle = 0, kAcsFaderDelay = 1, kAcsFaderMoving = 2, kAcsFaderHolding = 3 };
constexpr uint8_t kAcsCurveLog = 1;  // any other curve byte is the decibel curve

struct AcsFader {
  uint8_t state, pad1[3];
  int32_t step, counter, reached, delay, hold;
  uint8_t curve, pad25[3];
  int32_t volume, level, target, prev_target;
  GuestAddress start_fn, start_a, start_b, end_fn, end_a, end_b;
};
static_assert(sizeof(AcsFader) == 68 && offsetof(AcsFader, curve) == 24 && offsetof(AcsFader, volume) == 28 &&
              offsetof(AcsFader, start_fn) == 44 && offsetof(AcsFader, end_fn) == 56);

GuestAddress func_00531a28(GuestAddress fader, int32_t size);  // create
void func_00531a90(GuestAddress fader);                          // reset
void func_00531ad0(GuestAddress fader, int32_t volume);          // set at once
void func_00531b00(GuestAddress fader, int32_t target, int32_t time, int32_t delay, int32_t hold);
void func_00531c00(GuestAddress fader);  // one tick
void func_00531bc0(GuestAddress fader);  // reverse
void func_00531d40(GuestAddress fader, int32_t curve);
void func_00531d48(GuestAddress fader, GuestAddress fn, GuestAddress a, GuestAddress b);  // start callback
void func_00531d58(GuestAddress fader, GuestAddress fn, GuestAddress a, GuestAddress b);  // end callback
int32_t func_00531ab8(GuestAddress fader);  // state
int32_t func_00531ac8(GuestAddress fader);  // volume
int32_t func_00531dd8(GuestAddress fader, int32_t from, int32_t to, int32_t time);  // step
int32_t func_00531f90(GuestAddress fader, int32_t volume);  // level of a volume
int32_t func_00531e60(GuestAddress fader, int32_t level);   // volume of a level
// The sound control's error report (the middleware's error path).
void func_00531a10(const char* message);

// ---- Sounds and the server ----

struct AcsCreateParams {
  int32_t n, channels, rate, tracks, k;
  uint8_t kind, pad21[3];
  int32_t dual, aix, ahx, s;
};
static_assert(sizeof(AcsCreateParams) == 40 && offsetof(AcsCreateParams, kind) == 20);
enum : uint8_t { kAcsKindMusic = 1, kAcsKindVoice = 2 };

struct AcsEntry {
  GuestAddress vo;
  uint8_t busy, action, pad[2];
  GuestAddress fader;
};
static_assert(sizeof(AcsEntry) == 12);
enum : uint8_t { kAcsIdle = 0, kAcsFadingOut = 1, kAcsFadingIn = 2, kAcsChanging = 3 };
enum : uint8_t { kAcsNoAction = 0, kAcsActStart = 1, kAcsActStop = 2, kAcsActPause = 3 };

struct AcsStartRequest {
  int32_t kind;  // 0 file name, 1 archive file, 2 memory, 3 memory by index
  GuestAddress name;
  int32_t partition, file_id;
  GuestAddress data;
  int32_t size;
  GuestAddress idx_data;
  int32_t index;
};
static_assert(sizeof(AcsStartRequest) == 32);

struct AcsSound {
  GuestAddress vo[2], active_vo, prev_vo;
  int32_t active, previous;
  AcsEntry entries[2];
  AcsStartRequest request;
  int32_t initialised, initialising, res88, dual, paused, unpause, res104;
  GuestAddress ahx, name_buf;
  int32_t res116;
  AcsCreateParams params;
  int32_t vo_count;
  uint8_t fading, pad165[3];
  int32_t fade_out, fade_in, vol_time, xfade, hold, out_vol;
  GuestAddress track_table;
  int32_t duck, duck_applied;
  GuestAddress event_fn;
};
static_assert(sizeof(AcsSound) == 208 && offsetof(AcsSound, request) == 48 && offsetof(AcsSound, initialised) == 80 &&
              offsetof(AcsSound, params) == 120 && offsetof(AcsSound, fading) == 164 &&
              offsetof(AcsSound, fade_out) == 168 && offsetof(AcsSound, hold) == 184 && offsetof(AcsSound, event_fn) == 204);

struct AcsVoiceHighlight {
  GuestAddress table, fader_addr;
  AcsFader fader;
  int32_t enabled;
  uint8_t state, pad81[3];
  int32_t fade_down, fade_back, depth;
};
static_assert(sizeof(AcsVoiceHighlight) == 96 && offsetof(AcsVoiceHighlight, enabled) == 76 &&
              offsetof(AcsVoiceHighlight, fade_down) == 84);

struct AcsServer {
  GuestAddress slots[16];
  GuestAddress vhl_addr;
  AcsVoiceHighlight vhl;
  int32_t init_count, initialising, saved;
};
static_assert(sizeof(AcsServer) == 176 && offsetof(AcsServer, vhl) == 68 && offsetof(AcsServer, init_count) == 164);

// The voice objects' interface tables (16 guest functions each) in the executable's data, and
// the word that names the game's sound-control server record.
constexpr GuestAddress kAcsAdxTable = 0x7C0520, kAcsAixTable = 0x7C0630, kAcsServerWord = 0x793F44;
constexpr int32_t kAcsSoundBytes = 208, kAcsAdxWrapper = 12, kAcsAixWrapper = 16, kAcsNameBytes = 256;
enum : int { kAcsSlotCreate = 0, kAcsSlotDestroy = 1, kAcsSlotFname = 2, kAcsSlotAfs = 3, kAcsSlotMem = 4,
             kAcsSlotMemIdx = 5, kAcsSlotStop = 6, kAcsSlotPause = 7, kAcsSlotPauseState = 8, kAcsSlotStatus = 9,
             kAcsSlotVolume = 10, kAcsSlotTrackVolume = 12, kAcsSlotLoop = 14, kAcsSlotHandle = 15 };
// The AIX table's output volume (slot 10): the volume on every track of an AIX voice object.
void func_00532688(GuestAddress vo, int32_t volume);

int32_t ACSSVR_Init(GuestAddress server);
GuestAddress ACSSVR_CreatSnd(GuestAddress server, const AcsCreateParams* params, GuestAddress work, int32_t size);
void ACSSVR_DestroySnd(GuestAddress server, GuestAddress sound);
int32_t func_005351c0(GuestAddress server);  // the server function: one tick
void func_00535178(GuestAddress server);
int32_t func_005351b0(GuestAddress server);
void ACSSVR_ExecHndl(GuestAddress server, GuestAddress sound);
// The work bytes a sound with this creation record needs (its 208-byte record included).
int32_t acs_work_size(const AcsCreateParams* params);

GuestAddress ACSSND_Create(GuestAddress work, int32_t size);
void ACSSND_StartFname(GuestAddress sound, const char* name);
void ACSSND_StartAfs(GuestAddress sound, int32_t partition, int32_t file_id);
void ACSSND_StartMem(GuestAddress sound, GuestAddress data, int32_t size);
void ACSSND_StartMemIdx(GuestAddress sound, GuestAddress data, int32_t index);
void ACSSND_Start(GuestAddress sound, GuestAddress request);
void ACSSND_Stop(GuestAddress sound);
void ACSSND_SetOutVol(GuestAddress sound, int32_t volume);
void ACSSND_SetLpFlg(GuestAddress sound, int32_t flag);
void func_00533558(GuestAddress sound, int32_t v);  // fade-out time
void func_00533560(GuestAddress sound, int32_t v);  // fade-in time
void func_00533568(GuestAddress sound, int32_t v);  // volume-change time
void func_00533588(GuestAddress sound, int32_t v);  // crossfade offset
void func_00533598(GuestAddress sound, int32_t v);  // hold
void ACSSND_Pause(GuestAddress sound, int32_t flag);
int32_t ACSSND_GetStatPause(GuestAddress sound);
int32_t func_005331a8(GuestAddress sound);  // status 0..4
GuestAddress ACSSND_GetAdxt(GuestAddress sound, int32_t index);
GuestAddress ACSSND_GetNextAdxt(GuestAddress sound);
GuestAddress ACSSND_GetActiveAdxt(GuestAddress sound);
int32_t ACSSND_GetNumAdxt(GuestAddress sound);

// ---- The voice highlight ----

GuestAddress func_005351e8(GuestAddress record, int32_t size);  // create
void func_005355b8(GuestAddress record);                          // reset
void func_005352f8(GuestAddress record);                          // detach the fader
int32_t func_00535278(GuestAddress record);                       // attach and start the fader
void ACSVHL_EnableVoiceHighlight(GuestAddress record);
void func_00535340(GuestAddress record);  // disable
int32_t func_00535348(GuestAddress record);
int32_t func_00535350(GuestAddress record);
int32_t func_00535358(GuestAddress record);
void func_00535370(GuestAddress record, int32_t v);  // fade-down time
void func_00535378(GuestAddress record, int32_t v);  // fade-back time
void func_00535380(GuestAddress record, int32_t v);  // depth
GuestAddress func_00535170(GuestAddress server);
void func_005353a8(GuestAddress record);  // one step
