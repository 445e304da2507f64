// The title menu: the story list (main story, epilogue) and the main list (load, new game,
// configuration, story list) over an animated background of layered full-screen pictures, with the
// title logo sliding in. It holds no input logic: the opening root tells it which list to show and
// which item is selected.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"

constexpr uint32_t kOpMenuWorkSize = 7976;

// An item of a list: counters, then its images (the main list uses all three: selected, flash,
// unselected; the story list only the first two: selected, unselected).
struct OpMenuItem {
  int32_t selection;    // 0..8: frames since the item was selected
  int32_t deselection;  // 0..16: frames since the item was left (0 while selected)
  BpQuad quads[3];
};
static_assert(sizeof(OpMenuItem) == 776);

struct OpMenuWork {
  uint32_t flags;  // kOpMenu* bits
  BpQuad layers[9];  // background layers 1 to 9
  int32_t t1300, t500, t150;
  int32_t appearance;  // 0..80 from the start
  BpQuad logo;
  BpVertex glow[3];  // the shaded triangle in the lower left corner
  int32_t t80;
  int32_t t150More[4];  // stepped with t150: always the same value
  int32_t intro;        // 0..40 from the start
  int32_t mainCursor;
  OpMenuItem mainItems[4];
  int32_t header;  // 0..8: fade-in of the story header above the main list
  BpQuad headers[2];
  int32_t storyCursor;
  OpMenuItem storyItems[2];
};
static_assert(sizeof(OpMenuWork) == kOpMenuWorkSize && offsetof(OpMenuWork, logo) == 2324 &&
              offsetof(OpMenuWork, mainItems) == 2800 && offsetof(OpMenuWork, storyItems) == 6424);

constexpr uint32_t kOpMenuRunning = 1u << 0, kOpMenuAppearing = 1u << 2, kOpMenuIntro = 1u << 3,
                   kOpMenuMainShown = 1u << 5;

void opMenuInit(void* part);
void opMenuShutdown();
void opMenuStart();
void opMenuStop();
void opMenuSelectItem(int32_t n);
void opMenuSelectSecondItem(int32_t n);
void opMenuShowMainList();
void opMenuShowGameList();
uint32_t opMenuIsIntroPlaying();
void opMenu0026dc70();  // replays the appearance
void opMenuUpdate();
void opMenuDrawTitleRasters();
void opMenuDrawTitleSprite();
// The bound part, null when none.
OpMenuWork* opMenuWork();
