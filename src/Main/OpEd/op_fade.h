// The opening's own full-screen fade: a colour quad that covers the picture and uncovers it
// again, independent of the kernel's screen fade.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

struct OpFadeWork {
  uint32_t flags;      // kOpFadeRunning
  int32_t direction;   // kOpFade*
  int32_t duration;    // frames of a fade
  int32_t counter;     // frames done, 0 to the duration
  BpQuad quad;
  uint8_t colour[4];   // red, green, blue, alpha
};
static_assert(sizeof(OpFadeWork) == 276 && offsetof(OpFadeWork, quad) == 16 && offsetof(OpFadeWork, colour) == 272);

constexpr uint32_t kOpFadeRunning = 1u << 0;
constexpr int32_t kOpFadeNone = 0, kOpFadeCover = 1, kOpFadeUncover = 2;

void opFadeInit(OpFadeWork* part);
void opFadeShutdown();
void opFadeSetColor(const uint8_t* rgba);
void opFadeStart(int32_t frames);
void opFadeStartIn();
void opFadeStartOut();
void opFadeIn();
void opFadeOut();
uint32_t opFadeIsRunning();
void opFadeUpdate();
void opFadeDraw();
// The bound part, null when none.
OpFadeWork* opFadeWork();
