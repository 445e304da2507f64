// Field resource drawing: the opaque and transparent passes of one resource under a camera, the
// dungeon rooms' clone, quarter-turn rotation and move, and the two material scalings (surface
// properties and colours) that keep the unscaled values in material user data.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;

// The console source name and lines the passes report to the assertion hook.
constexpr int32_t kFldRcOpaqueWorldLine = 1923, kFldRcOpaqueClumpLine = 1956;
constexpr int32_t kFldRcTransWorldLine = 2093, kFldRcTransClumpLine = 2118;

// ---- Passes ----
void Q_Fldrc_DrawOpaque(GuestAddress camera, GuestAddress rc);
void Q_Fldrc_DrawTransparent(GuestAddress camera, GuestAddress rc);
// The resource's display slot: the secondary slot with flag bit 31, else the third slot with bit
// 30, else the primary slot (0 when that slot is empty).
GuestAddress FldRc_DisplaySlot(GuestAddress rc);

// ---- Rooms ----
// The new room record turned by quarterTurns x 90 degrees and moved to position, or 0 for a
// resource that holds a world (or when nothing can be allocated).
GuestAddress FldRc_CloneRoom(GuestAddress rc, const float* position, int32_t quarterTurns);
void FldRc_RotateY(GuestAddress rc, float degrees);
void FldRc_Translate(GuestAddress rc, const float* offset, float degrees);

// ---- Surface properties: min(1.0, unscaled x factor), factors ambient, specular, diffuse ----
void FldRc_ScaleSurfaceProps(GuestAddress rc, const float* scale);
void FldRc_ScaleWorldSurfaceProps(GuestAddress world, const float* scale);
void FldRc_ScaleClumpSurfaceProps(GuestAddress clump, const float* scale);
void FldRc_ScaleAtomicSurfaceProps(GuestAddress atomic, const float* scale);
void FldRc_ScaleMaterialSurfaceProps(GuestAddress material, const float* scale);

// ---- Material colours: unscaled channel x factor, truncated, 255 at or above 255 ----
// FldRc_ScaleMaterialColors (rc, scale) is declared in q_scene.h.
void FldRc_ScaleWorldMaterialColors(GuestAddress world, const float* scale);
void FldRc_ScaleClumpMaterialColors(GuestAddress clump, const float* scale);
void FldRc_ScaleAtomicMaterialColors(GuestAddress atomic, const float* scale);
void FldRc_ScaleMaterialColor(GuestAddress material, const float* scale);
// Q_Fldrc_EnsureMaterialColorBackup and Q_Fldrc_SetMaterialColorUserData are declared in field.h.

// ---- Engine calls of the passes and the room moves (tests put recorders here) ----
struct FldRcDrawCalls {
  int32_t (*camera_begin)(GuestAddress camera);  // non-zero when the update began
  void (*camera_end)(GuestAddress camera);
  void (*world_render)(GuestAddress world);
  void (*world_add_camera)(GuestAddress world, GuestAddress camera);
  void (*world_remove_camera)(GuestAddress world, GuestAddress camera);
  void (*world_add_light)(GuestAddress world, GuestAddress light);
  void (*world_remove_light)(GuestAddress world, GuestAddress light);
  void (*buckets_opaque)(GuestAddress buckets, int32_t depth);
  void (*buckets_transparent)(GuestAddress buckets, int32_t depth);
  void (*render_visible)(GuestAddress clump);
  GuestAddress (*clump_clone)(GuestAddress clump);
  GuestAddress (*model_clone)(GuestAddress model);
};
FldRcDrawCalls& fldrc_draw_calls();
