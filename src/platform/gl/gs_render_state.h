// Console render states of the GL renderer core.
#pragma once
#include <cstdint>

// Sets console render state 1..5 (raw graphics-synthesiser words for 2 and 3).
int SgpGsRenderStateSet(int32_t state, uint32_t value);
