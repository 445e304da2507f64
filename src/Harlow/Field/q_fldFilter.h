// The field's screen filter: a grid of 8 x 7 screen quads whose corner colours come from one
// entry of "field/FILTER.FLD", blended over the frame in one of four modes, with transitions from
// entry to entry; the "field filter" task that runs it every frame and keeps its settings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SgCamera;

constexpr int32_t kFldFilterEntries = 256;
constexpr int32_t kFldFilterColumns = 9, kFldFilterRows = 8;  // corners
constexpr int32_t kFldFilterQuads = (kFldFilterColumns - 1) * (kFldFilterRows - 1);
struct FldFilterEntry {
  int32_t mode;  // 0 to 3; another value leaves the blend word as it is
  uint8_t colour[kFldFilterRows][kFldFilterColumns][4];  // R, G, B, A; row 0 at the top
};
static_assert(sizeof(FldFilterEntry) == 292);
constexpr uint32_t kFldFilterTableSize = sizeof(FldFilterEntry) * kFldFilterEntries;  // 74,752
static_assert(kFldFilterTableSize == 74752);
constexpr const char* kFldFilterFile = "field/FILTER.FLD";

// The filter's words. They have no known place in the console executable's data and nothing
// else reads them, so they are host statics of the filter.
struct FldFilterState {
  GuestAddress table;  // the table buffer, allocated once
  int32_t target;
  int32_t current;
  float fraction;
  float duration;
  int32_t alpha;  // 255 leaves the colours as they are
  GuestAddress quads;  // 56 x 4 console 2D vertices
};
FldFilterState& fld_filter_state();

// The console blend (render state 2) and test (render state 3) words.
constexpr uint32_t kFldFilterBlend[4] = {0x44, 0x48, 0x42, 0x06};
constexpr uint32_t kFldFilterTest = 0x71801, kFldFilterRestoreBlend = 0x44, kFldFilterRestoreTest = 0x717FB;

void Q_FldFilter_Init();
void Q_FldFilter_InitQuads(SgCamera* camera);
void fldFilterBeginTransition(int32_t index, int32_t mode, int32_t duration);
void Q_FldFilter_SetAlpha(int32_t alpha);
void Q_FldFilter_Main();
// The table install behind the start-up read: the file's bytes into the table (a short file is
// copied as far as it goes and the rest zeroed, a long one cut to the table).
void fld_filter_install(const void* data, uint32_t size);

// ---- The "field filter" task ----
struct FldFilterTaskWork {
  uint32_t unused;
  uint32_t index;
  uint32_t type;  // 1 at creation
  uint32_t alpha;  // 200 at creation
  uint32_t duration;
};
static_assert(sizeof(FldFilterTaskWork) == 20);
constexpr uint32_t kFldFilterTaskPriority = 4197;

KwlnTask* Q_Fldrc_CreateFilterTask(KwlnTask* parent);
GuestAddress Q_Fldrc_UpdateFilterTask(KwlnTask* task);
void Q_Fldrc_DestroyFilterTask(KwlnTask* task);
void Q_Fldrc_SetFilterIndex(GuestAddress task, int32_t value);
void Q_Fldrc_SetFilterType(GuestAddress task, int32_t value);
void Q_Fldrc_SetFilterDuration(GuestAddress task, int32_t value);
void Q_Fldrc_SetFilterAlpha(GuestAddress task, int32_t value);

// The console render-state set the draw calls (tests put a recorder here).
struct FldFilterCalls {
  int (*gs_state)(int32_t state, uint32_t value);
};
FldFilterCalls& fld_filter_calls();
