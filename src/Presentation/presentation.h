// Cut-ins and portraits: the calls the game kernel makes at start-up and in its frame phases.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Presentation/camp_resources.h"
#include "Presentation/cutin.h"
#include "Presentation/h_chrdsp.h"
#include "Presentation/mix_area_panel.h"
#include "Presentation/mix_party_panel.h"
#include "Presentation/mix_transition.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- 2D animation player tasks "H_DrawMaestro" ----
enum HMaestroState : int32_t {
  kMaestroCreated = 0,
  kMaestroOpening = 1,
  kMaestroRead = 2,     // read, the stream still open
  kMaestroBuilt = 3,    // waits for H_Maestro_RequestDraw
  kMaestroPlaying = 4,
};
// The task's work, 308 bytes, zeroed at creation.
struct HMaestroWork {
  int32_t state;
  GuestAddress fileRequest;  // with the load flag: the file service's request of the file
  GuestAddress stream;       // open between states 1 and 2
  GuestAddress maestro;      // Sgt2dMaestro
  GuestAddress scene;        // the maestro's scene object
  float frameCounter;        // 1.0 per advanced update
  char fileName[256];
  int32_t loop;         // advance past the final key frame list
  int32_t hold;         // advance by 0 s
  int32_t stayAtEnd;    // keep the task and its last picture at the end
  int32_t rewindAtEnd;  // at the end, back to key frame list 0 and wait built
  float alpha;          // alpha multiplier of the whole scene
  int32_t loadFlag;     // request the file through the file service first
  uint32_t spare;
};
static_assert(sizeof(HMaestroWork) == 308 && offsetof(HMaestroWork, fileName) == 24 &&
              offsetof(HMaestroWork, loop) == 280 && offsetof(HMaestroWork, alpha) == 296 &&
              offsetof(HMaestroWork, loadFlag) == 300);

// A task that loads and builds the .anm animation and then waits, built and not drawn; null when
// it cannot be created.
KwlnTask* H_Maestro_CreateTask(KwlnTask* parent, uint32_t priority, const char* name);
int H_Maestro_FinishedInit(KwlnTask* task);  // 1 once loaded and built
void H_Maestro_RequestDraw(KwlnTask* task);  // starts playing
// 1 when the animation has reached its last key frame (or is not playing).
int H_Maestro_00111cb0(KwlnTask* task);
// The stay-at-end word: at its end the animation keeps its task and its last picture.
void H_Maestro_00111f20(KwlnTask* task, int32_t stop_at_end);
// Without looping the animation ends at its last key frame and the task ends.
void H_Maestro_SetShouldLoop(KwlnTask* task, int32_t loop);
// The alpha multiplier (0.0 to 1.0) of everything the animation draws.
void H_Maestro_SetAlphaMult(KwlnTask* task, float alpha);
// The task's update (0 keeps it, -1 ends it) and destroy.
GuestAddress H_Maestro_UpdateTask(KwlnTask* task);
void H_Maestro_DestroyTask(KwlnTask* task);

// ---- The cut-in player "H_CutInPlayer" and its drawing: Presentation/cutin.h ----

// ---- Immediate 2D quads ----
// Drawn at once in the 640 x 448 2D space; a colour is red << 24 | green << 16 | blue << 8 |
// alpha; the depth is subtracted from the near screen z; a texture is an engine texture whose
// first word is its raster.
// Filled rectangles, normal and additive blending.
void func_00113a30(float depth, uint32_t colour, float x, float y, float width, float height);
void func_00113d80(float depth, uint32_t colour, float x, float y, float width, float height);
// The whole texture stretched over the rectangle: normal blending (widescreen-aware), additive.
void func_001140d0(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height,
                   GuestAddress texture);
void func_00114af0(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height,
                   GuestAddress texture);
// The width x height texels from (u, v) as a rectangle at (x, y); flip 1 mirrors left to right,
// flip 2 top to bottom (widescreen-aware).
void func_00114e70(int32_t flip, float depth, uint32_t rgba, float x, float y, float u, float v, int32_t width,
                   int32_t height, GuestAddress texture);
// A quad in strip order (top-left, top-right, bottom-left, bottom-right) with one RGB colour
// (red in bits 16-23) and per-vertex alpha, at the depth, through the immediate 2D path; it sets
// the texture raster state and no other.
void im2dDrawStripQuad(const float x[4], const float y[4], const float u[4], const float v[4], uint32_t rgb,
                       const int32_t alpha[4], float depth, GuestAddress raster);
// The texture as a 640-wide band in two halves, its left edge at the edge alpha (low byte).
void func_00114450(float depth, uint32_t rgba, int32_t edge_alpha, float x, float y, int32_t unused,
                   int32_t height, GuestAddress texture);
// An untextured quadrilateral through four points in strip order, each with its own alpha.
void func_00115350(float depth, uint32_t rgba, MixVec2 p0, MixVec2 p1, MixVec2 p2, MixVec2 p3, int32_t a0,
                   int32_t a1, int32_t a2, int32_t a3);

// A new raster with a TMX image's palette and pixels (guest addresses); 0 for a refused image.
GuestAddress uttmxCreateRasterFromTmx(GuestAddress tmx);

// The field party and area panels as the field drives them: the party panel is created hidden,
// the area panel named after the current area and hidden; one call shows or hides either.
KwlnTask* Q_Panel_CreatePartyPanel(KwlnTask* parent);
int32_t Q_Panel_IsPartyPanelReady(KwlnTask* panel);
KwlnTask* Q_Panel_CreateAreaPanel(KwlnTask* parent);
void Q_Panel_Show(KwlnTask* panel, int32_t on);

// ---- More of the 2D animation player ----
// The rewind-at-end word: a non-looping animation that does not stay on its last frame goes back
// to its first key frame list at its end (built, not drawn) instead of ending its task.
void func_00111ca0(KwlnTask* task, int32_t keep);
// The hold word: the animation stands where it is.
void func_00111f10(KwlnTask* task, int32_t frozen);
// Rewinds the animation to its first key frame list (built, not drawn).
void H_Maestro_00111c50(KwlnTask* task);
