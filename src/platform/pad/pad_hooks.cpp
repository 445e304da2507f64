// The input layer's hook slots that other subsystems fill.
#include "platform/pad/pad_hooks.h"

void (*qzpc_pad_read_hook)(uint64_t now_ns, uint64_t pump_ns, int pumped) = nullptr;
