// The file service: start-up, the per-tick pump of the request queue, the engine file systems.
#pragma once
#include <cstdint>

void H_Cdvd_Init();
void H_Cdvd_Read();
void H_Cdvd_InitFileSystems();
