// The check two message targets share: every page, option, speaker name and font of a message
// image the message manager bound lies inside [image, end), each text ending there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Text/itfMesMng.h"
#include "Text/itf_mes_bmd.h"
#include "platform/runtime/guest_memory.h"

namespace fuzz {

inline void check_message_image_inside(GuestAddress image, GuestAddress end) {
  auto ends_inside = [&](GuestAddress t) {
    if (t < image || t >= end || !std::memchr(qz_g2h(t), 0, end - t)) abort();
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
  const GuestAddress font = itfMesRecordFont(image);
  if (font && (font < image || font >= end)) abort();
}

}  // namespace fuzz
