// Host address-space reservation, mapping and page protection, and the C heap's keep limits.
#pragma once
#include <cstddef>
#include <cstdint>

void* qz_os_reserve_aligned(uint64_t reserve, uint64_t commit, uint64_t align);
void* qz_os_reserve_anywhere(uint64_t reserve, uint64_t commit);
void* qz_os_map_anywhere(uint64_t size);
int qz_os_protect_pages(void* p, size_t len, int writable);
int qz_os_image_range(uintptr_t* start, uintptr_t* end);
int qz_os_map_fixed(uintptr_t address, size_t size, const char** error);

// Keeps freed heap memory for reuse from the start: blocks under 32 MiB come from the heap, and
// its free top is given back to the system only past 64 MiB (the limits glibc's own adaptive
// thresholds reach at most). With glibc's starting limits, buffers of a frame or a load freed at
// the heap's top were given back and faulted in again on the next use. A MALLOC_MMAP_THRESHOLD_
// or MALLOC_TRIM_THRESHOLD_ in the environment stands. Returns the number of limits set (0-2).
int qz_os_heap_keep_freed_memory();
