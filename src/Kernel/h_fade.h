// The fade service: one screen fade at a time, asked for by game code (fade-out, kind, colour and
// length, then the fade-in) and drawn every frame by the root's late draw task. At start-up it
// loads the archive of its animations and keeps it for the whole run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The fade work (statics of the executable in guest memory, from kFadeWork).
struct HFadeWork {
  uint32_t active;         // 1 while a fade exists
  GuestAddress outTask;    // fade-out animation task or 0
  GuestAddress inTask;     // fade-in animation task or 0
  GuestAddress effect;     // effect instance of the day fade or 0
  GuestAddress texture;    // image texture of the day fade or 0
  GuestAddress loadRequest;  // background load of that texture or 0
  int16_t ramp;            // effect ramp, 0 to 100
  uint8_t unused0[2];
  uint8_t blue;            // custom colour
  uint8_t unused1[3];
  uint8_t green;
  uint8_t unused2[3];
  uint8_t red;
  uint8_t unused3[7];
  int16_t duration;        // frames
  uint8_t unused4[2];
  int16_t counter;
  uint8_t unused5[2];
  int16_t kind;            // kFadeKind*
  uint8_t unused6[2];
};
static_assert(sizeof(HFadeWork) == 56);
static_assert(offsetof(HFadeWork, ramp) == 0x18 && offsetof(HFadeWork, blue) == 0x1C &&
              offsetof(HFadeWork, green) == 0x20 && offsetof(HFadeWork, red) == 0x24 &&
              offsetof(HFadeWork, duration) == 0x2C && offsetof(HFadeWork, counter) == 0x30 &&
              offsetof(HFadeWork, kind) == 0x34);
constexpr GuestAddress kFadeWork = 0x7CDED4;
// The request of "camp/fade_pak.pak" (never released).
constexpr GuestAddress kFadePakRequest = 0x7E39D0;

inline HFadeWork* H_Fade_Work() { return qz_guest_ptr<HFadeWork>(kFadeWork); }

// Fade kinds.
constexpr int16_t kFadeKindLeftRight = 0, kFadeKindTime = 1, kFadeKindArea = 2, kFadeKindColour = 3,
                  kFadeKindMove = 4, kFadeKindColour2 = 5, kFadeKindWhite = 6, kFadeKindDay = 7,
                  kFadeKindCustom = 8;
// Phases.
constexpr uint16_t kFadeOutAsked = 0, kFadeOutLoading = 1, kFadeOutRunning = 2, kFadeCovered = 3,
                   kFadeInAsked = 4, kFadeInRunning = 5, kFadeInLoading = 7;

void H_Fade_ReadPak();
void H_Fade_Main();
// 1 when a fade-out starts, 0 when a fade exists already.
int32_t H_Fade_FadeOut();
// 1 when the fade-in starts, 0 when the screen is not covered.
int32_t H_Fade_FadeIn();
void H_Fade_SetType(int16_t kind);
void H_Fade_SetCustomColor(uint8_t red, uint8_t green, uint8_t blue);
// Frames; a counter above it is lowered to it.
void H_Fade_SetDuration(int16_t frames);
int32_t H_Fade_IsHolding();      // a fade exists and the screen is covered
int32_t H_Fade_IsFadeOutDone();  // no fade exists or the screen is covered
void H_Fade_Clear();             // ends any fade at once
// The per-kind steps of H_Fade_Main.
void H_Fade_Anim();
void H_Fade_Transition();
void H_Fade_White();
void H_Fade_Day();
void H_Fade_Custom();

// 1 while a fade exists (read by the widescreen 2D layout).
int jqws_fade_active();
