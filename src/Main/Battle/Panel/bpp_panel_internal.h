// What the plate's two source files share: the calls in force, frame lookups, the base point and
// the console blend pairs.
#pragma once
#include <cstdint>

#include "Main/Battle/Panel/bpp_panel.h"

const BppPanelCalls& bpp_panel_calls();
// Frame `index` of `set`, null for no set or an index past its table.
BpTexFrame* bpp_panel_frame(BpTexSet* set, int32_t index);
// Frame `index` of shared panel texture set `set`.
BpTexFrame* bpp_panel_shared_frame(int32_t set, int32_t index);
// The plate's position plus its acting and slide offsets, without the hit shake.
BpPoint bpp_panel_base_point(const BppPanel* plate);
// Normal (test 0x717FB, blend 0x44) or additive (test 0x71801, blend 0x48).
void bpp_panel_blend(bool additive);
void bpp_panel_assert(int line);
