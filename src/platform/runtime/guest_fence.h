// Fences inside guest memory for fuzz builds: the allocators that carve guest memory mark the
// bytes between their blocks and the blocks they free as unaddressable through AddressSanitizer's
// manual poisoning, so that an overrun or a use after free inside guest memory is reported like
// one in host memory. Outside fuzz builds (VANTREL_FUZZ with AddressSanitizer) every call here is
// empty and the allocators behave exactly as without it.
//
// Poisoning works in 8-byte granules: a fenced range should begin on an 8-byte boundary (its end
// may fall anywhere). An allocator reads and writes its own bookkeeping under a fence through
// qz_fence_read32 / qz_fence_write32, which are not checked.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(VANTREL_FUZZ) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QZ_GUEST_FENCES 1
#endif
#endif

#ifdef QZ_GUEST_FENCES
inline void qz_fence_poison(const void* p, size_t n) {
  if (n) ASAN_POISON_MEMORY_REGION(p, n);
}
inline void qz_fence_unpoison(const void* p, size_t n) {
  if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
}
__attribute__((no_sanitize("address"))) inline uint32_t qz_fence_read32(const void* p) {
  return *static_cast<const volatile uint32_t*>(p);
}
__attribute__((no_sanitize("address"))) inline void qz_fence_write32(void* p, uint32_t v) {
  *static_cast<volatile uint32_t*>(p) = v;
}
#else
inline void qz_fence_poison(const void*, size_t) {}
inline void qz_fence_unpoison(const void*, size_t) {}
inline uint32_t qz_fence_read32(const void* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline void qz_fence_write32(void* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
#endif
