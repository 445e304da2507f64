// The screen crossfade: the permanent "effect_crossfade" task takes a copy of the displayed frame
// when a crossfade is started and draws it over the following frames with an opacity falling from
// full to nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

struct EffCrossfadeWork {
  uint8_t state;  // kEffCrossfade*
  uint8_t pad0;
  uint16_t duration;
  uint16_t count;
  uint16_t pad1;
  GuestAddress raster;  // the copy
  GuestAddress camera;  // renders into the copy
};
static_assert(sizeof(EffCrossfadeWork) == 16 && offsetof(EffCrossfadeWork, duration) == 2 &&
              offsetof(EffCrossfadeWork, count) == 4 && offsetof(EffCrossfadeWork, raster) == 8 &&
              offsetof(EffCrossfadeWork, camera) == 12);

enum : uint8_t {
  kEffCrossfadeIdle = 0,
  kEffCrossfadeStart = 1,
  kEffCrossfadeCapture = 2,
  kEffCrossfadeFading = 3,
  kEffCrossfadeFinished = 4,
};

// The copy: a 512 x 256 camera raster.
constexpr int32_t kEffCrossfadeWidth = 512, kEffCrossfadeHeight = 256, kEffCrossfadeDepth = 16;
constexpr int32_t kEffCrossfadeRasterFlags = 0x185;

// 1 when started; 0 when no "effect_crossfade" task runs or a crossfade is under way.
int32_t mdlEffectStartCrossfade(int32_t duration);
GuestAddress mdlEffectUpdateCrossfadeTask(KwlnTask* task);
// 1 when the displayed frame was copied; 0 when the crossfade camera could not begin its update.
int32_t mdlEffectCaptureCrossfadeDisplay(EffCrossfadeWork* work);
void mdlEffectDrawCameraFade(EffCrossfadeWork* work);
void mdlEffectReleaseCameraTexture(EffCrossfadeWork* work);
// The copy's alpha on the given update of a fade of `duration` frames.
uint8_t effCrossfadeAlpha(uint16_t count, uint16_t duration);
