// Card game cursor: the pulsing frame that marks the card under selection, the highlight over the
// selected card, the card tints and the three fixed labels. (The pick counter's new-game
// initialiser, datInitShufflePickCounter, is declared with the game data store's calls in
// Main/dat.h.)
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Social/sfl_card.h"
#include "platform/runtime/guest_memory.h"

struct SgRaster;

constexpr int kSflCursorCards = 6;
constexpr uint32_t kSflCursorVisible = 1u << 0;
constexpr uint32_t kSflCursorAnimating = 1u << 1;

// Animation modes.
constexpr int32_t kSflCursorGlide = 0;
constexpr int32_t kSflCursorJump = 1;
constexpr int32_t kSflCursorAppear = 2;
constexpr int32_t kSflCursorHide = 3;

struct SflCursorSlot {
  int32_t highlightLevel;  // 0..256
  int32_t tintLevel;       // 0..256
  BpQuad frame;
  BpQuad highlight;
};

// The cursor's work, in guest memory (inside the shuffle root's work).
struct SflCursorWork {
  uint32_t flags;
  float from[3], to[3], current[3];  // world positions
  int32_t step;
  int32_t previous;
  int32_t card;
  int32_t pulse;  // 0..59
  SflCursorSlot slots[kSflCursorCards];
  int32_t mode;
  BpQuad labels[3];
};
static_assert(offsetof(SflCursorWork, step) == 40 && offsetof(SflCursorWork, slots) == 56 &&
              offsetof(SflCursorWork, mode) == 3176 && sizeof(SflCursorWork) == 3948);

void sflCursorInit(SflCursorWork* work);
void sflCursorShutdown();
void sflCursorStart();
void sflCursorMoveTo(int32_t card);
void sflCursor0025b3b0(int32_t card);  // jump with a cross-fade
void sflCursorHide();
void sflCursorUpdate();
void sflCursorLayout();
void sflCursorDraw();

// What the cursor calls of its neighbours (tests put recording stand-ins here).
struct SflCursorCalls {
  void (*node_pos)(int32_t slot, float* out);           // sflCardSetNodePos
  void (*project)(float* out, const float* position);  // gcPoseProjectToScreen
  SflCardNode* (*find_node)(int32_t slot);             // sflCardFindNodeById
  void (*apply_alpha)(float factor, SflCardNode* node);  // sflCardApplyGlobalAlpha
  SgRaster* (*base_raster)(int32_t n);                 // sflResGetBaseRaster
  SgRaster* (*ground_raster)(int32_t n);               // sflResGetGroundRaster
  void (*quad_rect)(BpQuad* quad, const BpRect* rect);
  void (*quad_color)(BpQuad* quad, const uint8_t* rgba);
  void (*quad_uv)(BpQuad* quad, const float* uvwh);  // func_0021eb80
  int (*gs_state)(int32_t state, uint32_t value);    // SgpGsRenderStateSet
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
};
// Replaces the calls (null: the neighbours' own functions again).
void sflCursorUseCalls(const SflCursorCalls* calls);
// The bound work (null when none is bound).
SflCursorWork* sflCursorWork();

// Seam for tests: the random draw of the pick counter (null: the engine's generator).
void sflCursorUseRandom(uint32_t (*draw)());
