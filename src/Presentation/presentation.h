// Cut-ins and portraits: the calls the game kernel makes at start-up and in its frame phases.
#pragma once
#include <cstdint>

#include "Presentation/camp_resources.h"
#include "Presentation/h_chrdsp.h"
#include "Presentation/mix_area_panel.h"
#include "Presentation/mix_transition.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

void h_sbnmixefcLoadPartyPanelResources();

// ---- 2D animation player tasks ----
// A task that loads and builds the .anm animation and then waits, built and not drawn; null when
// it cannot be created.
KwlnTask* H_Maestro_CreateTask(KwlnTask* parent, uint32_t priority, const char* name);
int H_Maestro_FinishedInit(KwlnTask* task);  // 1 once loaded and built
void H_Maestro_RequestDraw(KwlnTask* task);  // starts playing
// 1 when the animation has reached its last key frame (or is not playing).
int H_Maestro_00111cb0(KwlnTask* task);
void H_Maestro_00111f20(KwlnTask* task, int32_t stop_at_end);
// Without looping the animation ends at its last key frame and the task ends.
void H_Maestro_SetShouldLoop(KwlnTask* task, int32_t loop);

// ---- The cut-in player "H_CutInPlayer" ----
// A new player, a child of the parent, that loads the cut-in named by the key (four 16-bit parts).
KwlnTask* func_00110f80(KwlnTask* parent, const uint16_t* key);
void func_00111580(KwlnTask* player, float x, float y);  // the player's offset
int32_t func_001114b0(KwlnTask* player);                 // 1 once the cut-in is read and ready
void func_00111530(KwlnTask* player);                    // starts the playback
void func_00111500(KwlnTask* player);                    // asks for the end of the playback

// ---- 2D sprites ----
// Draws the texture stretched over the rectangle as a 2D sprite (widescreen-aware); colour
// packed with red in the top byte and alpha in the low byte.
void func_001140d0(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height,
                   GuestAddress texture);

// A filled rectangle in the 640 x 448 2D space, colour red in the top byte, alpha in the low byte.
void func_00113a30(float depth, uint32_t colour, float x, float y, float width, float height);
// A new raster with a TMX image's palette and pixels (guest addresses); 0 for a refused image.
GuestAddress uttmxCreateRasterFromTmx(GuestAddress tmx);

// The field party and area panels as the field root drives them.
KwlnTask* Q_Panel_CreatePartyPanel(KwlnTask* parent);
int32_t Q_Panel_IsPartyPanelReady(KwlnTask* panel);
KwlnTask* Q_Panel_CreateAreaPanel(KwlnTask* parent);
void Q_Panel_Show(KwlnTask* panel, int32_t on);
// The field party panel's member modes (0 normal, 1 in a skirmish, 2 defeated, 3 level rose) and
// its visibility.
void h_sbnmixefcSetPartyPanelMode(KwlnTask* panel, int32_t character, int32_t mode);
void h_sbnmixefcSetPartyPanelVisible(KwlnTask* panel, int32_t visible);
