// Memory-card sequences: the library start-up and first mount.
#pragma once
#include <cstdint>

void H_Memcard_Init();
