// The ending staff roll: the script command that runs it, the "edsr" task with its draw task and
// the states that load the archive, fade in, play the credits movie under the scrolling staff
// lines and fade to dark.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/OpEd/ed_res.h"
#include "Main/OpEd/ed_scroll.h"

struct KwlnTask;

struct EdSrWork {
  uint32_t flags;  // bit 0 running
  GuestAddress task;
  GuestAddress drawTask;
  EdResWork res;
  EdScrollWork scroll;
  int32_t state;  // 0 loading, 1 fading in, 2 credits, 3 fading out
  GuestAddress movieTask;
};
static_assert(sizeof(EdSrWork) == 4552 && offsetof(EdSrWork, scroll) == 28 && offsetof(EdSrWork, state) == 4544);

constexpr uint32_t kEdSrRunning = 1u << 0;
enum EdSrState : int32_t { kEdSrLoading = 0, kEdSrFadeIn = 1, kEdSrCredits = 2, kEdSrFadeOut = 3 };
constexpr uint32_t kEdSrTaskPriority = 10, kEdSrDrawPriority = 7384;
constexpr uint32_t kEdSrAllocHint = 0x40000;
// Movies of the credits: the epilogue's, and the main story's by event flag 2958.
constexpr int32_t kEdMovieEpilogue = 42, kEdMovieWhite = 32, kEdMovieDark = 33;

// Script command 468: 0 while the staff roll runs (the script calls it again next frame), 1 once
// it has ended.
int32_t edSrRunCredits();
GuestAddress edSrUpdateEdsrTask(KwlnTask* task);
GuestAddress edSrUpdateEdsrDrawTask(KwlnTask* task);
void edSrDestroyEdsrTask(KwlnTask* task);
void edSrUpdate();
void edSrStartCredits();
EdSrWork* edSrWork();  // the bound work, null when none
