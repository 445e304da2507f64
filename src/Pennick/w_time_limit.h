// The countdown time limit of timed field events: the clock panel "w_TimeLimit draw" at the left of
// the screen that counts whole seconds down on the kernel's game frame counter (30 steps a second),
// the operations the field and battle code freeze, pause, stop and read it with, and the script
// commands that create, start, freeze, stop and read it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The clock's task, 0 while none exists: at most one clock is addressed at a time.
constexpr GuestAddress kTimeLimitTaskWord = 0x7CE6F8;
// Nine markers {frame (low byte, signed), x, y} of signed 16-bit values in the executable's data.
constexpr GuestAddress kTimeLimitMarkers = 0x6B4B80;
constexpr int32_t kTimeLimitMarkerCount = 9;
inline constexpr char kTimeLimitTaskName[] = "w_TimeLimit draw";
inline constexpr char kTimeLimitSpriteFile[] = "smap/i_timelimit01.spr";
constexpr uint32_t kTimeLimitBasePriority = 4207;
constexpr int32_t kTimeLimitFramesPerSecond = 30;  // game frame counter steps

// Sprite frames of the clock's set.
constexpr int32_t kTimeLimitFramePanel = 0, kTimeLimitFrameDigit0 = 10, kTimeLimitFrameColon = 20;

constexpr uint8_t kTimeLimitCreate = 0, kTimeLimitLoading = 1, kTimeLimitReady = 2, kTimeLimitGrowIn = 3,
                  kTimeLimitRunning = 4, kTimeLimitEnd = 6;

// The clock's work record (96 bytes, zeroed from the engine allocator).
struct TimeLimitWork {
  GuestAddress spriteSet;  // SprSet of "smap/i_timelimit01.spr", 0 until created
  uint8_t state;           // kTimeLimit*
  uint8_t startRequest;    // 1 once the clock has been asked to appear
  uint16_t fade;           // always 0: every clock sprite is drawn unfaded
  int8_t markerIndex;      // 0 to 8
  int8_t elapsed;          // frames of the current second, as last counted
  int16_t easeCounter;     // grow-in frame
  float scale;             // 0.0 at creation, 0.1 to 1.0 growing in, then 1.0
  uint8_t frozen;          // the countdown stands while not 0
  uint8_t unused17[3];
  int32_t seconds;         // seconds left
  uint8_t digits[4];       // tens and units of minutes, tens and units of seconds
  uint32_t secondStart;    // game frame counter at the start of the current second
  int8_t heldFrames;       // frames of the current second counted before a freeze
  uint8_t paused;          // 1: the update does nothing at all
  uint8_t unused34[62];
};
static_assert(sizeof(TimeLimitWork) == 96 && offsetof(TimeLimitWork, state) == 4 &&
              offsetof(TimeLimitWork, markerIndex) == 8 && offsetof(TimeLimitWork, scale) == 12 &&
              offsetof(TimeLimitWork, frozen) == 16 && offsetof(TimeLimitWork, seconds) == 20 &&
              offsetof(TimeLimitWork, digits) == 24 && offsetof(TimeLimitWork, secondStart) == 28 &&
              offsetof(TimeLimitWork, heldFrames) == 32 && offsetof(TimeLimitWork, paused) == 33);

// Creates the clock frozen, unloaded and unstarted with the seconds; returns its task, or null
// (the handle word unchanged) when its record or task cannot be made.
KwlnTask* W_StParts_CreateTimeLimitDrawTask(KwlnTask* parent, int32_t seconds);
GuestAddress W_StParts_UpdateTimeLimitDrawTask(KwlnTask* task);
void W_StParts_DestroyTimeLimitDrawTask(KwlnTask* task);

// The operations below do nothing while no clock exists.
int32_t FUN_0045a3b0();  // 1 when a clock exists with its sprites loaded, else 0
void W_StParts_RequestTimeLimitStart();  // the clock grows in as soon as it is ready
void W_TimeLimit_Stop();                 // the clock ends at its next update
// Only the low 8 bits of the flags are kept.
void W_TimeLimit_SetFrozen(int32_t flag);  // not 0: the countdown stands, keeping the frames counted
void W_TimeLimit_SetPaused(int32_t flag);  // 1: the clock's update does nothing
int32_t W_TimeLimit_GetSeconds();          // the seconds left, -1 without a clock
// The running clock's drawing and counting, once a frame.
void W_TimeLimit_DrawClock();
void W_TimeLimit_UpdateCountdown();

// Script commands 418 to 423; each completes at once.
int32_t W_Misc_ScrCmd_CREATE_TIME_LIMIT();      // (seconds)
int32_t FUN_004254c0();                         // IS_TIME_LIMIT_READY: 1 or 0
int32_t FUN_00425530();                         // START_TIME_LIMIT: 0
int32_t FUN_00425580();                         // STOP_TIME_LIMIT: 0
int32_t W_Misc_ScrCmd_FREEZE_TIME_LIMIT();      // (flag): 0
int32_t W_Misc_ScrCmd_GET_TIME_LIMIT_SECONDS();  // the seconds, -1 without a clock
