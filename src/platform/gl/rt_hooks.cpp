// The renderer's hook slots that other subsystems fill.
#include "platform/gl/rt_hooks.h"

void (*qzgl_rt_stage_hook)(int stage, uint64_t a, uint64_t b) = nullptr;
