// The fade service: its pak at start-up and its per-frame drawing.
#pragma once
#include <cstdint>

void H_Fade_ReadPak();
void H_Fade_Main();
