// The shop's screen panels: backdrops, money plates, button-guide bars and the ambient particle
// layer, played from a fixed record table into the shop's panel stream and drawn per pass.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct FclPanel;

// One ambient particle (16 bytes); life 0 marks a free slot.
struct FclShopParticle {
  int32_t layer;  // 0 back pass, 1 front pass
  int16_t x, y;
  uint8_t alpha;
  int8_t speed;
  uint16_t life;
  int8_t sway;
  uint8_t delay;
  int16_t angle;  // degrees
};
static_assert(sizeof(FclShopParticle) == 16 && offsetof(FclShopParticle, life) == 10 &&
              offsetof(FclShopParticle, angle) == 14);
constexpr int kFclShopParticles = 64;
// Panel 17's work area.
struct FclShopParticleWork {
  uint8_t flags;  // kFclShopParticlesFromRight
  uint8_t unused1[3];
  uint8_t speed;  // of the last burst
  uint8_t alpha;  // the panel's, copied every frame
  uint16_t sinceBurst;
  uint16_t interval;  // 0: not yet chosen
  uint8_t unused10[2];
  FclShopParticle particles[kFclShopParticles];
  int32_t live;
};
static_assert(sizeof(FclShopParticleWork) == 1040 && offsetof(FclShopParticleWork, particles) == 12 &&
              offsetof(FclShopParticleWork, live) == 1036);
constexpr uint8_t kFclShopParticlesFromRight = 0x02;
constexpr int32_t kFclShopParticlePanel = 17;
// The console executable's float that scales the back burst's count.
constexpr GuestAddress kFclShopBackBurstScale = 0x7CADD0;

int32_t fclShopDrawParticlePanel(FclPanel* panel);
int32_t fclShopParticleSpawn(FclShopParticleWork* work, int32_t layer, int32_t speed, int32_t count, int32_t delay_range);
int32_t fclShopParticleStep(FclShopParticleWork* work, FclShopParticle* particle);

// The random draws of the particles (tests put a script here; null restores the engine generator).
void fclShopPanelUseRandom(uint32_t (*draw)());
