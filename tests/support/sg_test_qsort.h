// A stand-in for the guest library's quicksort at its guest address (the mesh generator sorts
// through it) in engine tests and fuzz targets: a stable insertion sort.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/runtime/registry.h"

namespace sgtest {

constexpr GuestAddress kGuestQsortAddress = 0x5225F8;

inline void insertion_qsort(void* base, int32_t count, uint32_t size, int32_t (*cmp)(const void*, const void*)) {
  auto* b = static_cast<uint8_t*>(base);
  std::vector<uint8_t> tmp(size);
  for (int32_t i = 1; i < count; ++i)
    for (int32_t j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; --j) {
      std::memcpy(tmp.data(), b + j * size, size);
      std::memcpy(b + j * size, b + (j - 1) * size, size);
      std::memcpy(b + (j - 1) * size, tmp.data(), size);
    }
}

inline void install_qsort_stand_in() {
  qz_fn_register_sig(kGuestQsortAddress, reinterpret_cast<const void*>(&insertion_qsort), "vpiif");
}

}  // namespace sgtest
