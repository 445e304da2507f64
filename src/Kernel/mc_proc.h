// The memory-card operation flow as the carry-over import starts it.
#pragma once
#include <cstdint>

struct KwlnTask;

// Creates the memory-card operation task under `parent` in `mode` (0: load).
KwlnTask* mcCreateProcTask(KwlnTask* parent, int32_t mode);
