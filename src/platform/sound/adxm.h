// The audio middleware's start-up glue and console shims: its threads on the console kernel, the
// VBLANK wait and service, the per-frame step, the voice-count configuration and the small
// system calls the middleware makes (interrupt masking, cache invalidation, disc status words).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kAdxmSetupCount = 0x784940, kAdxmSetupCleared = 0x784938;
constexpr GuestAddress kAdxmThreadSetup = 0x788648, kAdxmWaitFlag = 0x78869C;
constexpr GuestAddress kAdxmVoiceChannels = 0x7A93F0, kAdxmVoiceBytes = 0x7A93F4, kAdxmVoiceConfigured = 0x7A93F8,
                       kAdxmStereoVoices = 0x7A9418, kAdxmMonoVoices = 0x7A941C;
constexpr GuestAddress kAdxmDiscStatus = 0x7A091C, kAdxmDiscPrevious = 0x7A0918, kAdxmDiscCallbackPair = 0x7A1D74;
constexpr int kAdxmMaxChannels = 32;
constexpr int32_t kAdxmBytesPerChannel = 16640;

// The priorities of the middleware's threads.
constexpr int kAdxmGamePriority = 24, kAdxmVsyncPriority = 16, kAdxmFsPriority = 18, kAdxmServerPriority = 25,
              kAdxmCountPriority = 8;

struct AdxmThreads {
  int game, vsync, fs, server, count;
};
// The ids recorded by the thread set-up (all 0 before it).
const AdxmThreads& adxm_threads();
// The root path's guest address kept by the file-system device set-up (0 before it).
GuestAddress adxm_root_path();
// Wakes of the counting thread (it is created suspended and nothing in the program resumes it).
uint32_t adxm_count_wakes();

// Voice configuration: 1 when taken, 0 when refused (with an error report).
int32_t func_0055f688(int32_t stereo, int32_t mono);
int32_t OSDisableInterrupts();
int32_t OSRestoreInterrupts(int32_t previous);
void DCInvalidateRange(GuestAddress start, uint32_t bytes);
int32_t ADXM_IsSetupThrd();
void ADXM_WaitVsync();
int32_t func_005397b8();  // the set-up count
void func_00558988(int32_t code);  // disc status: previous = current, current = code
void func_00559fc0(int32_t a, int32_t b);  // the disc callback pair
// The player's VBLANK step (counts the blank and runs the player's server).
void ADXT_VsyncProc();
