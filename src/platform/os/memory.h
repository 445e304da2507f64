// Host address-space reservation, mapping and page protection.
#pragma once
#include <cstddef>
#include <cstdint>

void* qz_os_reserve_aligned(uint64_t reserve, uint64_t commit, uint64_t align);
void* qz_os_reserve_anywhere(uint64_t reserve, uint64_t commit);
void* qz_os_map_anywhere(uint64_t size);
int qz_os_protect_pages(void* p, size_t len, int writable);
int qz_os_image_range(uintptr_t* start, uintptr_t* end);
int qz_os_map_fixed(uintptr_t address, size_t size, const char** error);
