// The ADX output layer: the middleware's decoded PCM leaves its output joints into mixer streams.
// The consumed position it reports follows the middleware's VBLANK clock at the stream's rate, so
// decoding runs in game time; the mixer stream absorbs the difference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SndVoice;

struct AxrnaHandle {
  uint32_t in_use;
  int32_t channels, active;
  GuestAddress joints[8];
  uint64_t stream;  // host pointer of the mixer stream
  int32_t adjust_flag;
  GuestAddress header_info;
  int32_t bits, rate, volume;
  int32_t pan[8];
  int32_t play, trans;
  uint32_t consumed, ref_position, pad;
  int64_t ref_clock;
  uint32_t last_count, pad2;
};
static_assert(sizeof(AxrnaHandle) == 144 && offsetof(AxrnaHandle, stream) == 48 && offsetof(AxrnaHandle, play) == 108 &&
              offsetof(AxrnaHandle, consumed) == 116 && offsetof(AxrnaHandle, ref_clock) == 128 &&
              offsetof(AxrnaHandle, last_count) == 136);

constexpr int kAxrnaHandles = 16;
constexpr uint32_t kAxrnaReported = 8192, kAxrnaStreamFrames = 16384;
constexpr GuestAddress kAdxtVblankCount = 0x787568;

// The clock C(V) in units of 512 / 48,000 s.
int64_t axrna_clock(uint32_t v);
// The guest address of the handle block (taken on first use).
GuestAddress axrna_block();

void AXRNA_Init();
void AXRNA_Finish();
void AXRNA_EntryErrFunc(GuestAddress function, GuestAddress object);
AxrnaHandle* AXRNA_Create(uint32_t a, uint32_t b);
void AXRNA_Destroy(AxrnaHandle* h);
void AXRNA_SetPlaySw(AxrnaHandle* h, int32_t on);
void AXRNA_SetTransSw(AxrnaHandle* h, int32_t on);
void AXRNA_ExecServer();
int32_t AXRNA_GetNumRoom(AxrnaHandle* h);
int32_t AXRNA_GetNumData(AxrnaHandle* h);
void AXRNA_DiscardData(AxrnaHandle* h, int32_t frames);
void AXRNA_SetSfreq(AxrnaHandle* h, int32_t rate);
int32_t AXRNA_GetSfreq(AxrnaHandle* h);
void AXRNA_SetOutVol(AxrnaHandle* h, int32_t volume);
int32_t AXRNA_GetOutVol(AxrnaHandle* h);
void AXRNA_SetOutPan(AxrnaHandle* h, int32_t channel, int32_t pan);
int32_t AXRNA_GetOutPan(AxrnaHandle* h, int32_t channel);
void AXRNA_SetNumChan(AxrnaHandle* h, int32_t n);
void AXRNA_SetBitPerSmpl(AxrnaHandle* h, int32_t bits);
void AXRNA_SetAdjsfreqFlg(AxrnaHandle* h, int32_t flag);
void AXRNA_SetStmHdInfo(AxrnaHandle* h, void* info);
SndVoice* axrna_stream(const AxrnaHandle* h);
// Moves n frames from line 1 of each channel's joint into the stream (chunks go back to line 0)
// and commits them; false when a channel came up short.
bool axrna_transfer(SndVoice* s, const GuestAddress* joints, int channels, int32_t n);

// The middleware's entry points at their console addresses (handles as guest addresses).
void func_005419c0();
void func_005419d8();
GuestAddress ADXRNA_Create(uint32_t a, uint32_t b);
void ADXRNA_Destroy(GuestAddress h);
void ADXRNA_GetTime(GuestAddress h, int32_t* count, int32_t* rate);
// The mixer category of a middleware player's output: the word 12 bytes into the player's
// handle names its output handle, which must be in use with a stream. 0, or -1 when refused.
int32_t qzsnd_adxt_set_category(GuestAddress player, int32_t category);
