// The small display toolbox of the dungeon and calendar displays: the easing curves, the box
// anchor, the timer 0 reader, the flat box task "w_boxfill proc", the textured quad tasks
// "w_tmx_disp_proc" and "w_tmx_disp_ex_proc", and a one-shot textured quad draw. The tasks draw
// one screen quad every frame in their priority slot; their owners move, colour, show and hide
// them through the setters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

struct KwlnTask;

// ---- Easing ----
// Types: 0 linear, 1 sine ease-out, 2 cosine ease-in; another type gives -1.0. The end value when
// frame equals frames.
float W_Misc_EaseValue(uint8_t type, int16_t start, int16_t end, int16_t frame, int16_t frames);
float fclEaseInterpolate(int32_t type, float start, float end, float t, float total);
// out[0] = the x pair eased, out[1] = the y pair.
void W_Misc_EaseVec2(float* out, uint8_t type, int16_t startX, int16_t endX, int16_t startY, int16_t endY,
                     int16_t frame, int16_t frames);

// ---- Small helpers ----
// Type 0: the centre of box 1; 1: the centre of box 1 reached from box 2's centre; 2: the corner at
// which box 2 sits centred in box 1; another type: (0, 0).
SgV2d func_00423fe0(int32_t type, int16_t width1, int16_t height1, int16_t width2, int16_t height2);
uint32_t W_Misc_GetT0Count();  // the console timer 0 count register

// ---- Work records ----
// The part both display records share (320 bytes).
struct MiscDispBase {
  uint8_t state;  // 0 new, 1 drawn once, 2 ends at the next update, more draws nothing
  uint8_t unused1[15];
  SgIm2DVertex vertices[4];  // strip order: reference corner, along x, along y, opposite
  uint8_t colours[4][4];     // red, green, blue, alpha per vertex
  int32_t rect[4];           // x, y, width, height; only the sizes are drawn
  float depth;               // subtracted from the engine's near screen z
  float x, y;                // the reference corner (the centre for kind 1)
  uint8_t boxHidden;         // box only: 1 not drawn
  uint8_t unused317[3];
};
static_assert(sizeof(MiscDispBase) == 320 && offsetof(MiscDispBase, vertices) == 16 &&
              offsetof(MiscDispBase, colours) == 272 && offsetof(MiscDispBase, rect) == 288 &&
              offsetof(MiscDispBase, depth) == 304 && offsetof(MiscDispBase, x) == 308 &&
              offsetof(MiscDispBase, boxHidden) == 316);
using BoxfillWork = MiscDispBase;

// The textured quad's record (400 bytes).
struct TmxDispWork {
  MiscDispBase base;
  GuestAddress texture;  // its first word is the raster
  uint8_t rotation;      // 0 to 3, kind 0 only
  uint8_t kind;          // 0 to 4; 5 or more draws nothing
  uint8_t unused326[2];
  float extentX, extentY;  // display over texture rectangle sizes; not read by the update
  float scale;             // kind 1 only
  uint8_t hidden;          // 1 not drawn
  uint8_t unused341[3];
  float farU, farV;    // kinds 0 and 3
  float nearU, nearV;  // kind 0
  float sizedWidth, sizedHeight;  // kind 3
  uint8_t renderMode;  // 0, 1, 2; another value sets no states
  uint8_t unused369[31];
};
static_assert(sizeof(TmxDispWork) == 400 && offsetof(TmxDispWork, texture) == 320 &&
              offsetof(TmxDispWork, kind) == 325 && offsetof(TmxDispWork, scale) == 336 &&
              offsetof(TmxDispWork, hidden) == 340 && offsetof(TmxDispWork, farU) == 344 &&
              offsetof(TmxDispWork, nearU) == 352 && offsetof(TmxDispWork, sizedWidth) == 360 &&
              offsetof(TmxDispWork, renderMode) == 368);

constexpr uint8_t kMiscDispNew = 0, kMiscDispDrawn = 1, kMiscDispEnd = 2;
constexpr uint32_t kMiscDispAutoBase = 4207;
inline constexpr char kBoxfillTaskName[] = "w_boxfill proc";
inline constexpr char kTmxDispTaskName[] = "w_tmx_disp_proc";
inline constexpr char kTmxDispExTaskName[] = "w_tmx_disp_ex_proc";

// ---- Box fill ----
// Priority type 0 auto from 4207, 1 4197, 2 6311, 3 6310; another type: no task, null.
KwlnTask* W_Misc_CreateBoxfillProcTask(KwlnTask* parent, float x, float y, int32_t priorityType);
GuestAddress W_Misc_UpdateBoxfillProcTask(KwlnTask* task);
void W_Misc_DestroyBoxfillProcTask(KwlnTask* task);
void W_Misc_SetBoxfillDepth(KwlnTask* task, int32_t depth);
// The rectangle is x, y, width, height; the position and the sizes are kept.
void W_Misc_SetBoxfillRect(KwlnTask* task, float x, float y, const int32_t* rectangle);
void W_Misc_SetBoxfillColor(KwlnTask* task, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void W_Misc_SetBoxfillShown(KwlnTask* task, int32_t flag);  // 1 hides the box, 0 shows it

// ---- Textured quads ----
// Kind 0, hidden, at priority 6311; size class under 5 a 19 x 19 quad, else 37 x 37.
KwlnTask* W_Misc_CreateTmxDispProcTask(KwlnTask* parent, GuestAddress texture, uint8_t sizeClass, int32_t rotation,
                                       float farU, float farV);
// Shown, of the given kind; the colour word's bytes are red, green, blue, alpha in memory order;
// the rectangles are x, y, width, height. Auto priority from 4207, or 6310.
KwlnTask* W_Misc_CreateTmxDispExProcTaskAutoPriority(KwlnTask* parent, GuestAddress texture, float x, float y,
                                                     uint32_t colour, float depth, const int32_t* textureRect,
                                                     const int32_t* displayRect, uint8_t kind);
KwlnTask* W_Misc_CreateTmxDispExProcTask(KwlnTask* parent, GuestAddress texture, float x, float y, uint32_t colour,
                                         float depth, const int32_t* textureRect, const int32_t* displayRect,
                                         uint8_t kind);
// Kind 3, hidden, at priority 6311: width x height pixels with texture coordinates (0, 0) to
// (far u, far v).
KwlnTask* W_Misc_CreateTmxDispExSizedProcTask(KwlnTask* parent, GuestAddress texture, float x, float y,
                                              uint32_t colour, float depth, float width, float height, float farU,
                                              float farV, const int32_t* displayRect);
GuestAddress W_Misc_UpdateTmxDispProcTask(KwlnTask* task);
void W_Misc_DestroyTmxDispProcTask(KwlnTask* task);
void W_Misc_SetTmxDispPosition(KwlnTask* task, float x, float y);
void W_Misc_SetTmxDispColor(KwlnTask* task, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void W_Misc_SetTmxDispSize(float width, float height, KwlnTask* task);
void W_Misc_SetTmxDispHidden(KwlnTask* task, int32_t hidden);  // 1 hides, 0 shows
void FUN_00427e60(KwlnTask* task, uint8_t renderMode);

// Draws the texture's whole raster at once on (x, y) to (x + width, y + height), additively; the
// colour word is red in bits 24 to 31 down to alpha in bits 0 to 7.
void FUN_00427e70(float depth, uint32_t colour, float x, float y, int32_t width, int32_t height, GuestAddress texture);
