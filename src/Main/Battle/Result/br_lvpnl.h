// The level-up panel: the banner across the top of the screen while the hero levels up and while
// Semblans grow. A bar stretched over the width, two title images that slide in and two flash
// images over them, all frames of the result resources' icon texture set 0. The record lives in
// its owner's work (the battle result, or the growth sequence started from a fusion); the owner
// sets it up, starts the entrance, updates and draws it every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

// flags bits.
constexpr uint32_t kBrLvpnlSetUp = 0x1, kBrLvpnlEntrance = 0x2, kBrLvpnlShownBefore = 0x4,
                   kBrLvpnlNoDraw = 0x8;
// Frames of icon texture set 0.
constexpr int32_t kBrLvpnlTitle1Frame = 0, kBrLvpnlTitle2Frame = 1, kBrLvpnlFlash1Frame = 2,
                  kBrLvpnlFlash2Frame = 3, kBrLvpnlBarFrame = 11;
// Where the titles rest, and how far the first entrance slides them in from.
constexpr float kBrLvpnlTitle1X = 128.0f, kBrLvpnlTitle2X = 359.0f, kBrLvpnlSlide = 100.0f;
// The bar extension's width.
constexpr float kBrLvpnlBarExtension = 650.0f;
// The last count of the two entrance kinds.
constexpr int32_t kBrLvpnlFirstEntranceEnd = 36, kBrLvpnlLaterEntranceEnd = 33;

struct BrLvpnlWork {
  uint32_t flags;
  BpQuad title1;
  BpQuad flash1;
  BpQuad title2;
  BpQuad flash2;
  BpQuad bar;
  BpQuad barExtension;
  int32_t counter;  // frames since the entrance started
  int32_t kind;     // 0 the first entrance, 1 later entrances
};
static_assert(sizeof(BrLvpnlWork) == 1548 && offsetof(BrLvpnlWork, title1) == 4 &&
              offsetof(BrLvpnlWork, barExtension) == 1284 && offsetof(BrLvpnlWork, counter) == 1540);

void brLvpnlInit(BrLvpnlWork* record);
// Shutdown: clears the module global.
void func_00275a80();
// Set-up: the frames of icon texture set 0 onto the quads, then the first layout.
void func_00275a90();
void brLvpnlUpdate();
void brLvpnlDraw();
void brLvpnlStartEntranceAnimation();
void brLvpnlDisableDrawing();
void brLvpnlEnableDrawing();
// The bound record, null when none.
BrLvpnlWork* brLvpnlGetWork();
