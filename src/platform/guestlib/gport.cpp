// The port allocation area and its pool of host-text copies.
#include "platform/guestlib/gport.h"

#include <atomic>
#include <cstring>

static GuestAddress gport_next = kGportStart;

GuestAddress qz_gport_alloc(uint32_t size, uint32_t alignment) {
  if (alignment < 16) alignment = 16;
  if (alignment & (alignment - 1)) return 0;
  if (qz_guest_init() != 0) return 0;
  const GuestAddress position = (gport_next + (alignment - 1)) & ~(alignment - 1);
  if (position < gport_next || position >= kGportEnd || kGportEnd - position < size) return 0;
  gport_next = position + size;
  if (size) std::memset(qz_g2h(position), 0, size);
  return position;
}

// Pool entries are published pointer first, then address, then the count (release), so a
// reader that sees the count sees whole entries.
namespace {
struct StrEntry {
  std::atomic<const char*> text{nullptr};
  std::atomic<GuestAddress> guest{0};
};
StrEntry str_pool[kGportStrPoolSize];
std::atomic<int> str_count{0};
}  // namespace

GuestAddress qz_gport_str(const char* text) {
  if (!text) return 0;
  const int n = str_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (str_pool[i].text.load(std::memory_order_relaxed) == text) return str_pool[i].guest.load(std::memory_order_relaxed);
  if (n >= kGportStrPoolSize) return 0;
  const size_t len = std::strlen(text);
  if (len >= 0xFFFFFFFFu) return 0;
  const GuestAddress copy = qz_gport_alloc(static_cast<uint32_t>(len + 1), 16);
  if (!copy) return 0;
  std::memcpy(qz_g2h(copy), text, len + 1);
  str_pool[n].text.store(text, std::memory_order_release);
  str_pool[n].guest.store(copy, std::memory_order_release);
  str_count.store(n + 1, std::memory_order_release);
  return copy;
}
