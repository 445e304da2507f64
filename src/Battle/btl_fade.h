// The encounter fade: the task "battle_encount_fade" that covers the frozen screen with a blurred,
// zooming copy of the last frame while a battle loads, dissolves it with a 20-frame white flash
// once the battle is ready, then fades the screen in and ends. Also its two full-screen 2D
// drawers: the frame-raster quad scaled about the screen centre and the radial colour fan.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/guest_memory.h"

// The task's work, one static record.
struct BtlFadeWork {
  uint8_t phase;   // kBtlFadeIdle .. kBtlFadeWaitFadeIn
  uint16_t frame;  // flash frames drawn so far
  int16_t delay;   // cover frames still to draw before the flash
  int16_t mode;    // 1 script and event battles, 0 field encounters and the test state
};
static_assert(sizeof(BtlFadeWork) == 8 && offsetof(BtlFadeWork, frame) == 2 && offsetof(BtlFadeWork, delay) == 4 &&
              offsetof(BtlFadeWork, mode) == 6);

constexpr uint8_t kBtlFadeIdle = 0, kBtlFadeFlash = 1, kBtlFadeCover = 2, kBtlFadeWaitFadeIn = 3;
constexpr const char* kBtlFadeTaskName = "battle_encount_fade";
constexpr uint32_t kBtlFadeTaskPriority = 7359;
// Flash frames before the cover has gone.
constexpr uint16_t kBtlFadeFlashFrames = 20;
// Console render-state words of the passes: the blend (ALPHA) words and the test word.
constexpr uint32_t kBtlFadeBlendNormal = 0x44, kBtlFadeBlendAdd = 0x48, kBtlFadeBlendFlash = 0x54,
                   kBtlFadeTest = 0x31801;

BtlFadeWork* btlFadeWork();

// Creates the task in the cover phase with the mode; an existing task is returned unchanged.
KwlnTask* btlFadeCreateTask(int32_t mode);
// Starts the flash after `delay` more cover frames.
void btlFadeStart(int16_t delay);
void btlFadeStartImmediate();
// 1 while the phase is not idle.
int32_t btlFadeIsActive();
// Always 1: callers never wait on the fade to begin the battle.
int32_t btlFadeAllowsBattleTransition();
// Always 0: the formation and gauge drawers never skip for the fade.
int32_t btlFadeSuppressesFormationUpdates();
// The task's update: draws the phase's frame with the engine render states kept; -1 once the
// screen has been faded in.
GuestAddress btlFadeUpdate(KwlnTask* task);

// The frame quad: the drawing driver's frame raster over the 640 x 448 screen (scale 0), or
// scaled about the screen centre by `scale`, tinted with the colour record {r, g, b, a}.
void FUN_002fe0b0(float scale, const uint8_t* colour, uint32_t blend, uint32_t test, uint32_t filter);
// The radial fan: a disc of radius `radius` x the screen's half diagonal about the screen centre,
// blending from the centre colour to the rim colour.
void FUN_002fe780(float radius, const uint8_t* centre, const uint8_t* rim, uint32_t blend, uint32_t test);

// What the fade calls outside itself; tests put recording stand-ins here.
struct BtlFadeCalls {
  int (*gs_state)(int32_t state, uint32_t value);  // SgpGsRenderStateSet
  int32_t (*fade_out_done)();                      // H_Fade_IsFadeOutDone
  int32_t (*fade_in)();                            // H_Fade_FadeIn
  void (*quad)(float scale, const uint8_t* colour, uint32_t blend, uint32_t test, uint32_t filter);
  void (*fan)(float radius, const uint8_t* centre, const uint8_t* rim, uint32_t blend, uint32_t test);
  void (*screen_colour)(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t handle_states);
  void (*mask_pair)();     // mdlEffectEmitMaskedTagPair
  void (*mask_restore)();  // mdlFileRestoreFrame1Packet
};
BtlFadeCalls btlFadeDefaultCalls();
// Null restores the defaults.
void btlFadeUseCalls(const BtlFadeCalls* calls);
const BtlFadeCalls& btlFadeCalls();
