// Host memory near the guest block, where the slow conversion's wrap gives host pointers guest
// addresses (a host stack, an arena or a library can lie there, by chance or with address
// randomisation off): for cases that check a caller tells such host memory from guest memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/runtime/guest_memory.h"

// Runs `body` on a host thread whose stack lies just below the guest block, where the wrap gives
// its addresses guest ones far above guest RAM; false when no such stack can be mapped here.
bool run_on_a_stack_near_the_guest_block(const std::function<void()>& body);

// `bytes` of zeroed host memory placed 4 GiB above or below guest address `g`'s place in the
// block, so that the wrap gives its first byte the guest address `g`, whose guest memory holds
// bytes of its own. get() is null when neither place is free here.
class HostMemoryWrappingTo {
 public:
  HostMemoryWrappingTo(GuestAddress g, size_t bytes);
  ~HostMemoryWrappingTo();
  HostMemoryWrappingTo(const HostMemoryWrappingTo&) = delete;
  HostMemoryWrappingTo& operator=(const HostMemoryWrappingTo&) = delete;

  uint8_t* get() const { return at_; }

 private:
  void* map_ = nullptr;
  size_t map_bytes_ = 0;
  uint8_t* at_ = nullptr;
};
