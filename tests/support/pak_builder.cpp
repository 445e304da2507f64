// Builder of ".pak" archives for tests.
#include "pak_builder.h"

#include <cstring>
#include <stdexcept>

PakBuilder& PakBuilder::member(const std::string& name, const std::string& data) {
  // The longest name is 251 bytes, so at least one zero of the 252-byte field stays behind it as
  // terminator. The copy in build() has no check of its own and relies on this one.
  if (name.size() >= kNameBytes) throw std::invalid_argument("pak member name too long");
  members_.push_back({name, data, std::nullopt});
  return *this;
}

PakBuilder& PakBuilder::end_header() {
  end_header_ = true;
  return *this;
}

PakBuilder& PakBuilder::unpadded_end() {
  unpadded_end_ = true;
  return *this;
}

PakBuilder& PakBuilder::truncate(size_t bytes) {
  truncate_ = bytes;
  return *this;
}

PakBuilder& PakBuilder::recorded_size(size_t index, uint32_t size) {
  members_.at(index).recorded = size;
  return *this;
}

size_t PakBuilder::header_offset(size_t index) const {
  size_t offset = 0;
  // With members of 5 and 64 bytes, index 2 gives (256 + 64) + (256 + 64) = 640. An index past the
  // last member stops at the end of its padding.
  for (size_t i = 0; i < index && i < members_.size(); ++i) offset += kHeader + padded(members_[i].data.size());
  return offset;
}

std::string PakBuilder::build() const {
  std::string out;
  for (size_t i = 0; i < members_.size(); ++i) {
    const Member& m = members_[i];
    std::string header(kHeader, '\0');
    std::memcpy(header.data(), m.name.data(), m.name.size());
    const uint32_t size = m.recorded.value_or(static_cast<uint32_t>(m.data.size()));
    for (int b = 0; b < 4; ++b) header[kNameBytes + b] = static_cast<char>((size >> (8 * b)) & 0xFF);
    out += header;
    out += m.data;
    const bool last = i + 1 == members_.size();
    // Five data bytes get 59 zeros, 64 get none.
    if (!(last && unpadded_end_)) out.append(padded(m.data.size()) - m.data.size(), '\0');
  }
  if (end_header_) out.append(kHeader, '\0');
  // Cutting comes last, so the length counts the end header too; a larger value must not grow the
  // image.
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}
