// The guest heap of the game's standard library.
#pragma once
#include <cstdint>

int qzpc_heap_init(void* start, uint32_t size);
