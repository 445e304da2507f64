// The facilities' Semblan model viewer, as the Semblan evolution scene uses it (trap bodies in
// this folder's pending.cpp until the viewer is built), and the fusion's skill-rank map.
#pragma once
#include <cstdint>

struct KwlnTask;

// Creates the viewer task "psModel"; the second value is ignored.
KwlnTask* psModelCreateTask(KwlnTask* parent, int32_t unused);
// An unchanged id changes nothing; a new one is taken while the viewer is idle, else kept pending.
void psModelSetSemblan(KwlnTask* viewer, int32_t semblanId);
// Bit 0 of the viewer's flags: idle (its model loaded, or no model).
int32_t func_003cdc80(KwlnTask* viewer);
// Fades the model's colour to the RGBA bytes at `rgba` over `frames` frames (0: at once).
void psModelFadeColor(KwlnTask* viewer, const void* rgba, int32_t frames);
// Turns on a display option.
void FUN_003cde00(KwlnTask* viewer, int32_t option);
// The fusion skill-rank map: one signed rank per skill id 0..623.
const int8_t* fclCombineGetSkillRankMap();
