// Message files: the input is a .bmd image bound with its size between two fenced guard areas;
// a refused image must leave every byte as it was, a bound one must keep the guards, and every
// page, option and speaker name of a bound image must end inside it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "Text/itf_mes_bmd.h"
#include "platform/runtime/guest_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::guest_library() || size > (1u << 20)) return 0;
  constexpr GuestAddress kArea = 0x01C00000;
  constexpr uint32_t kGuard = 64;
  uint8_t* area = static_cast<uint8_t*>(qz_g2h(kArea));
  std::memset(area, 0xA5, size + 2 * kGuard);
  if (size) std::memcpy(area + kGuard, data, size);
  const GuestAddress image = kArea + kGuard;
  const int32_t r = itfMesRecordFixupSized(image, static_cast<uint32_t>(size));
  for (uint32_t i = 0; i < kGuard; ++i)
    if (area[i] != 0xA5 || area[kGuard + size + i] != 0xA5) abort();
  if (r != 0) {
    if (size && std::memcmp(area + kGuard, data, size) != 0) abort();
    return 0;
  }
  const GuestAddress end = image + static_cast<GuestAddress>(size);
  auto ends_inside = [&](GuestAddress t) {
    if (t < image || t >= end) abort();
    if (!std::memchr(qz_g2h(t), 0, end - t)) abort();
  };
  const int32_t n = itfMesRecordCount(image);
  for (int32_t k = 0; k < n; ++k) {
    const GuestAddress e = itfMesRecordEntryOf(image, k);
    const GuestAddress rec = qz_guest_read32(e + 4);
    if (qz_guest_read32(e) == kBmdMessageRecord) {
      for (int32_t p = 0; GuestAddress t = itfMesRecordTextAt(rec, p); ++p) ends_inside(t);
      uint16_t speaker;
      std::memcpy(&speaker, qz_g2h(rec + kBmdSpeaker), 2);
      if (!(speaker & 0x8000)) ends_inside(itfMesSpeakerText(image, speaker, nullptr, nullptr));
    } else {
      int16_t m;
      std::memcpy(&m, qz_g2h(rec + kBmdOptionCount), 2);
      if (m < 0 || m > 32) abort();
      for (int32_t o = 0; o < m; ++o) ends_inside(qz_guest_read32(rec + kBmdOptions + 4 * uint32_t(o)));
    }
  }
  // A second bind leaves the image as it is.
  std::string once(static_cast<const char*>(qz_g2h(image)), size);
  if (itfMesRecordFixupSized(image, static_cast<uint32_t>(size)) != 0) abort();
  if (std::memcmp(qz_g2h(image), once.data(), size) != 0) abort();
  return 0;
}
