// Card game info panel: the card-count panel at each round's start (with the camera's glide) and
// the two result panels of a revealed card.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

struct SgRaster;
struct SgIm2DVertex;

// Modes.
constexpr int32_t kSflPanelCount = 0, kSflPanelResultA = 1, kSflPanelResultB = 2, kSflPanelHidden = 3;
constexpr uint32_t kSflPanelOpen = 0x1;
constexpr uint32_t kSflPanelAnimating = 0x2;
constexpr uint32_t kSflPanelPickFlag = 0x8;  // cleared by the pick

// Key tables and constants of the executable's data, read in place.
constexpr GuestAddress kSflPanelSwirl0Keys = 0x68E800, kSflPanelSwirl0Scales = 0x68E810,
                       kSflPanelSwirl0Alphas = 0x68E820, kSflPanelSwirl1Keys = 0x68E830,
                       kSflPanelSwirl1Alphas = 0x68E840, kSflPanelSwirl1Angles = 0x68E850;
constexpr GuestAddress kSflPanelPi = 0x7CAF38, kSflPanelZoom = 0x7CAD78, kSflPanelAngle = 0x7CB034,
                       kSflPanelCountSize = 0x7CAE0C;

struct SflPanelWork {
  uint32_t flags;
  int32_t mode;
  int32_t timer;
  int32_t count;
  BpQuad countQuad;
  BpQuad titleQuad;
  BpQuad swirls[2];
  BpQuad results[3];  // zooming, steady, flaring
};
static_assert(offsetof(SflPanelWork, countQuad) == 16 && sizeof(SflPanelWork) == 16 + 7 * sizeof(BpQuad));

void sflPanelInit(void* work);
void sflPanelShutdown();
void func_0023d7f0();       // open, hidden
void sflPanel0023d870();    // closed
void func_0023ee50();       // the card-count panel
void func_0023f010();       // result panel A
void func_0023f1d0();       // result panel B
int32_t sflPanelIsAnimating();
void sflPanelUpdate();
void sflPanelDraw();
void func_0023dac0();       // the animation step of the current mode

// What the panel calls of the cards, the camera, the archives, the quads, the renderer and the
// sound (tests put recording stand-ins here).
struct SflPanelCalls {
  int32_t (*root_count)();                                // sflCardGetRootCount
  void (*camera_z)(float z);                              // the main camera's frame: translation (0, 0, z)
  SgRaster* (*base_raster)(int32_t n);
  SgRaster* (*base_secondary)(int32_t n);
  SgRaster* (*effect_raster)(int32_t n);
  void (*quad_uv)(BpQuad* quad, const float* uvwh);
  void (*quad_corners)(BpQuad* quad, const BpPoint* corners);
  void (*quad_place)(BpQuad* quad, const BpPoint* centre, const BpPoint* direction, const BpPoint* size);
  void (*quad_color)(BpQuad* quad, const uint8_t* rgba);
  int (*gs_state)(int32_t state, uint32_t value);
  void (*state)(uint32_t state, uint32_t value);          // the engine's render states
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
  void (*cue)(int32_t set, int32_t slot, int32_t group, int32_t number);
};
void sflPanelUseCalls(const SflPanelCalls* calls);
