// The pad service: start-up and the per-tick poll of both ports.
#pragma once
#include <cstdint>

void H_Pad_Init();
void H_Pad_Update();
