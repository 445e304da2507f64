// The renderer's stage hook: called, when set, with (stage, a, b): 0 the render thread starts;
// 1 (now) the game thread submits a frame; 2 (now) the render thread starts executing it; 3 just
// before the render thread's swap; 4 (call, return) its swap; 5 (now) it finished the frame;
// 6 (call, return) a swap made without a render thread.
#pragma once
#include <cstdint>

extern void (*qzgl_rt_stage_hook)(int stage, uint64_t a, uint64_t b);
