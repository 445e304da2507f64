// The ADX player: a handle assembles its chain in the caller's work area (input ring joint,
// stream controller, stream-joint decoder, output joints, output record), starts from a joint or
// a file, reports its time by the sample clock or the VBLANK count, pauses, pans, loops and stops.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct AdxtHandle {
  uint8_t in_use, status, input_kind, channels;
  GuestAddress sjd, stm, rna, in_ring, in_joint, out[2];
  GuestAddress in_buf;
  int32_t in_size, in_mirror;
  GuestAddress out_buf;
  int32_t out_len, out_stride, svr_freq;
  int16_t in_sectors;
  uint16_t threshold;
  int16_t volume, pan[2];
  uint8_t pad70[38];
  uint8_t loop_sw, pad109[3];
  uint8_t wait_play, ready, paused, pad115;
  GuestAddress amp, amp_joints[2], pad128[2];
  int32_t time_offset;
  uint8_t pad140[8];
  GuestAddress lsc;
  uint8_t pad152[4];
  int32_t time_base, vcount_base, sample_offset, sample_add;
  uint8_t pad172, file_defaults, pad174[2];
  GuestAddress in_end;
  uint8_t pad180[16];
  int32_t loop_pos;
};
static_assert(sizeof(AdxtHandle) == 200 && offsetof(AdxtHandle, in_buf) == 32 && offsetof(AdxtHandle, svr_freq) == 56 &&
              offsetof(AdxtHandle, threshold) == 62 && offsetof(AdxtHandle, pan) == 66 && offsetof(AdxtHandle, loop_sw) == 108 &&
              offsetof(AdxtHandle, wait_play) == 112 && offsetof(AdxtHandle, amp) == 116 &&
              offsetof(AdxtHandle, time_offset) == 136 && offsetof(AdxtHandle, lsc) == 148 &&
              offsetof(AdxtHandle, time_base) == 156 && offsetof(AdxtHandle, file_defaults) == 173 &&
              offsetof(AdxtHandle, in_end) == 176 && offsetof(AdxtHandle, loop_pos) == 196);

constexpr GuestAddress kAdxtHandles = 0x787570, kAdxtInitCount = 0x787550, kAdxtVcount = 0x787568,
                       kAdxtMonoFlag = 0x787560, kAdxtFsSlot = 0x787564, kAdxtType5Slot = 0x787558,
                       kAdxtTimeMode = 0x793B14, kAdxtUnitsPerSec = 0x793B60, kAdxtGuard = 0x793B18,
                       kAdxtDefaultFreq = 0x793B1C, kAdxtLastFreq = 0x793B20, kAdxtStopHook = 0x793B2C,
                       kAdxtCorrection = 0x793B38, kAdxtDrift = 0x793B64, kAdxtHeaderCb = 0x793B68,
                       kAdxtEosSector = 0x793B10, kAdxtIdentityWord = 0x997030;
constexpr int kAdxtHandleCount = 16;
enum : uint8_t { kAdxtStopped = 0, kAdxtHeader = 1, kAdxtPrep = 2, kAdxtPlaying = 3, kAdxtDecEnd = 4, kAdxtPlayEnd = 5, kAdxtError = 6 };

void ADXT_Init();  // func_0053ea90
GuestAddress func_00547c18(int32_t channels, GuestAddress work, int32_t bytes);  // create
void ADXT_Destroy(GuestAddress h);
void func_005486a8(GuestAddress h);  // stop
void func_005485d8(GuestAddress h);  // the common stop
void adxt_start_sjd(GuestAddress h, GuestAddress joint);
int32_t adxt_GetTime(GuestAddress h, int32_t* time, int32_t* units);
void func_005489a0(GuestAddress h, int32_t* samples, int32_t* rate);
void func_0054a400(GuestAddress h, int32_t on);  // pause
void ADXT_SetOutPan(GuestAddress h, int32_t channel, int32_t pan);
void func_005494c0(GuestAddress h, int32_t volume);
int32_t func_0054a178(GuestAddress h, int32_t on);  // loop switch
void func_00549ec8();  // the server
void ADXT_ExecServer();
void ADXT_VsyncProc();
int32_t func_00549bb0(GuestAddress h, int32_t channel);
void ADXT_SetTimeMode(int32_t mode);
void ADXT_SetSvrFreq(GuestAddress h, int32_t freq);
// The per-handle step the server runs for every handle in use.
void adxt_exec_handle(GuestAddress h);
// Starts from a file by name (guest text): binds the stream controller to it, then decodes.
void ADXT_StartFname(GuestAddress h, GuestAddress name);
// Starts from encoded bytes in guest memory through a memory joint (released at the stop).
void ADXT_StartMem(GuestAddress h, GuestAddress data, int32_t bytes);
// Starts from a member (file id) of a loaded archive partition.
void ADXT_StartAfs(GuestAddress h, int32_t partition, int32_t file_id);
// Starts from member `index` of an archive image in guest memory.
void ADXT_StartMemIdx(GuestAddress h, GuestAddress data, int32_t index);
