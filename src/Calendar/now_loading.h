// The loading icon "NOW LOADING": a small untextured quad in the lower right of the screen that
// fades in, spins about its vertical axis at a fixed tilt, and fades out on request while the
// field root loads a field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The icon's work (20 bytes, zeroed, from the game heap).
struct NowLoadingWork {
  int32_t state;  // kNowLoading*
  int32_t delay;  // start delay counter
  int32_t alpha;  // 0 to 255
  int32_t spin;   // degrees, grows by 10 per drawn frame
  int32_t tilt;   // degrees
};
static_assert(sizeof(NowLoadingWork) == 20 && offsetof(NowLoadingWork, alpha) == 8 &&
              offsetof(NowLoadingWork, tilt) == 16);

constexpr int32_t kNowLoadingSetUp = 0, kNowLoadingDelay = 1, kNowLoadingShow = 2, kNowLoadingFadeOut = 3;
constexpr uint32_t kNowLoadingPriority = 7382;
// While this event flag is set (a day or slot change animation or an arrival presentation runs)
// the icon hides.
constexpr int32_t kNowLoadingHideFlag = 5153;

GuestAddress nowLoadingUpdateTask(KwlnTask* task);
void nowLoadingDestroyTask(KwlnTask* task);
// Draws the icon at tilt and spin (degrees) with the alpha (0 to 255).
void nowLoadingDrawIcon(int32_t tilt, int32_t spin, int32_t alpha);
