// The cursor rectangle task: one flat-coloured rectangle drawn on the 2D screen every frame (the
// highlight behind a selected entry), moved, resized, recoloured, hidden or shown by its owner
// through the task handle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sg/sg.h"

struct KwlnTask;

// The cursor work (336 bytes of engine memory, owned by the task).
struct HCursorWork {
  SgIm2DVertex vertices[4];  // rebuilt at every draw
  uint8_t unused0[16];
  uint16_t drawState;        // kCursor*
  uint8_t unused1[2];
  float x, y;                // top-left corner in screen pixels
  uint32_t rect[4];          // the third is the width, the fourth the height (pixels)
  float depthOffset;         // subtracted from the engine's near screen z
  uint32_t colours[4];       // one per vertex: bytes red, green, blue, alpha in memory order
  uint32_t visible;          // drawn only while not 0
  uint8_t unused2[12];
};
static_assert(sizeof(HCursorWork) == 336);
static_assert(offsetof(HCursorWork, drawState) == 272 && offsetof(HCursorWork, x) == 276 &&
              offsetof(HCursorWork, rect) == 284 && offsetof(HCursorWork, depthOffset) == 300 &&
              offsetof(HCursorWork, colours) == 304 && offsetof(HCursorWork, visible) == 320);

// Draw states.
constexpr uint16_t kCursorNew = 0, kCursorDrawn = 1, kCursorEnd = 2;

// The task "H CURSOR Draw" under the parent, or null when the work or the task cannot be made.
KwlnTask* H_Cursor_CreateTask(KwlnTask* parent, float depth_offset, float x, float y, const uint32_t* rect,
                              uint32_t colour);
void H_Cursor_SetPos(KwlnTask* task, float x, float y);
void H_Cursor_SetRect(KwlnTask* task, const uint32_t* rect);
void H_Cursor_SetZOffset(KwlnTask* task, float depth_offset);
void H_Cursor_SetColor(KwlnTask* task, uint32_t colour);  // all four vertices
// The visible word, through which the owner hides (0) or shows (1) the rectangle.
uint32_t* H_Cursor_GetShouldDraw(KwlnTask* task);
GuestAddress H_Cursor_UpdateTask(KwlnTask* task);
void H_Cursor_DestroyTask(KwlnTask* task);
