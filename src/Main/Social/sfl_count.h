// Card game countdown: three images that pop up one after another in the middle of the screen
// while the player picks a card, each with a tick and a growing translucent ghost.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

struct SgRaster;
struct SgIm2DVertex;

constexpr uint32_t kSflCountActive = 0x1;
constexpr uint32_t kSflCountFading = 0x2;
constexpr int32_t kSflCountFrames = 180;
constexpr int32_t kSflCountFadeFrames = 20;

struct SflCountWork {
  uint32_t flags;
  int32_t frame;
  int32_t fade;
  BpQuad ghosts[3];
  BpQuad images[3];
};
static_assert(offsetof(SflCountWork, ghosts) == 12 && sizeof(SflCountWork) == 12 + 6 * sizeof(BpQuad));

void sflCountInit(void* work);
void sflCountShutdown();
void sflCountStart();
void sflCountFadeOut();
int32_t sflCountIsActive();
void sflCountUpdate();
void sflCountDraw();

// What the countdown calls of the archives, the 2D quads, the renderer and the sound (tests put
// recording stand-ins here).
struct SflCountCalls {
  SgRaster* (*raster)(int32_t n);  // sflResGetBaseSecondaryRaster
  void (*quad_uv)(BpQuad* quad, const float* uvwh);
  void (*quad_rect)(BpQuad* quad, const BpRect* rect);
  void (*quad_corners)(BpQuad* quad, const BpPoint* corners);
  void (*quad_color)(BpQuad* quad, const uint8_t* rgba);
  int (*gs_state)(int32_t state, uint32_t value);
  void (*texture)(SgRaster* raster);  // the engine's texture raster state
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
  void (*cue)(int32_t set, int32_t slot, int32_t group, int32_t number);
};
// Replaces the calls (null: the neighbours' own again).
void sflCountUseCalls(const SflCountCalls* calls);
