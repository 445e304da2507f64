#include "epl_builder.h"

#include <cstring>

namespace epltest {

namespace {

template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
void put4f(std::vector<uint8_t>& b, size_t at, const float* v) { std::memcpy(b.data() + at, v, 16); }

// The 144-byte node head as an entry holds it.
void put_head(std::vector<uint8_t>& b, size_t at, const EplNodeSpec& n) {
  const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  put4f(b, at + 0, unit);
  put4f(b, at + 16, unit);
  put4f(b, at + 32, ones);
  put4f(b, at + 64, n.position);
  put4f(b, at + 80, n.rotation);
  put(b, at + 96, n.scale);
  put(b, at + 100, n.colour);
  put(b, at + 104, n.flags);
  put(b, at + 116, 1.0f);
  put(b, at + 128, n.startFrame);
  put(b, at + 132, n.nodeFlags);
}

}  // namespace

std::vector<uint8_t> EplImage::build() const {
  const uint32_t count = static_cast<uint32_t>(nodes.size());
  std::vector<uint8_t> b(epl_data_offset(count, count), 0);
  put4f(b, 0, baseOffset);
  put(b, 104, flags);
  put(b, 116, scaleFactor);
  put(b, 128, hostile == EplHostile::kHugeCount ? int32_t{0x7FFFFFFF} : static_cast<int32_t>(count));
  put(b, 136, kEplHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    const EplNodeSpec& n = nodes[i];
    const size_t e = kEplHeaderSize + kEplEntrySize * i;
    put_head(b, e, n);
    uint32_t entry_flags = 0;
    int32_t data = static_cast<int32_t>(epl_data_offset(count, i));
    int32_t parent = n.parent;
    if (n.sharedWith >= 0) entry_flags |= 1, data = n.sharedWith;
    if (n.parent >= 0) entry_flags |= 2;
    if (i == 0) {
      if (hostile == EplHostile::kForwardShared) entry_flags |= 1, data = 1;
      if (hostile == EplHostile::kBadParent) entry_flags |= 2, parent = 1000;
      if (hostile == EplHostile::kOffsetPastEnd) data = static_cast<int32_t>(b.size()) - 8;
    }
    put(b, e + 144, data);
    put(b, e + 148, parent);
    put(b, e + 152, entry_flags);
    std::strncpy(reinterpret_cast<char*>(b.data() + e + 156), n.name.c_str(), 35);
    const size_t d = epl_data_offset(count, i);
    put(b, d + 4, hostile == EplHostile::kKind40 && i == 0 ? uint16_t{40} : n.kind);
    put(b, d + 12, n.variant);
    put(b, d + 28, n.subtype);
    put(b, d + 32, n.refB);
    put(b, d + 36, n.companionB);
  }
  return b;
}

}  // namespace epltest
