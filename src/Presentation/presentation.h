// Cut-ins and portraits: the calls the game kernel makes at start-up and in its frame phases.
#pragma once
#include <cstdint>

void h_sbnefect2ClearCampResources();
// Portrait slots: start-up, and the per-frame update and draw.
void H_Chrdsp_Init();
void H_Chrdsp_Main();
void H_Maestro_LoadCampFontSprites();
void h_sbnmixefcLoadAreaPanelResource();
void h_sbnmixefcLoadPartyPanelResources();
// Services pending sprite-set loads.
int func_001120c0();
// Draws the queued 2D sprites.
int func_001125d0();
