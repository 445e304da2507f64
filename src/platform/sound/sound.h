// The sound engine, audio middleware back ends and movies, as far as other parts call them.
#pragma once
#include <cstdint>

// Sound-processor memory allocation: (name, size, flags) -> an address in the emulated 2 MB
// sound-processor memory, or 0.
uint32_t func_0050b690(uint32_t name, uint32_t size, uint32_t flags);
