// The maker logos of the opening: two full-screen images shown one after the other between fades
// of the opening's own fade.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

struct OpLogoWork {
  uint32_t flags;       // kOpLogoRunning
  int32_t logo;         // the logo shown, 0 or 1
  BpQuad quad;
  int32_t shownFrames;  // frames the logo has been fully shown
  int32_t phase;        // kOpLogo*
};
static_assert(sizeof(OpLogoWork) == 272 && offsetof(OpLogoWork, quad) == 8 && offsetof(OpLogoWork, phase) == 268);

constexpr uint32_t kOpLogoRunning = 1u << 0;
constexpr int32_t kOpLogoFadingIn = 0, kOpLogoShowing = 1, kOpLogoFadingOut = 2;
// Frames a logo stays fully shown unless a button cuts it short.
constexpr int32_t kOpLogoShowFrames = 75;
constexpr int32_t kOpLogoFadeFrames = 20;

void opLogoInit(OpLogoWork* part);
void opLogoShutdown();
void opLogoStartRaster();
uint32_t opLogoIsRunning();
void opLogoUpdate();
void opLogoDraw();
// The bound part, null when none.
OpLogoWork* opLogoWork();
