/*
 * Collects member contents and optional faults, then lays out the whole archive in one pass. The
 * setters only record what they are given, so faults may be set before or after the members they
 * concern. Header size and offsets are computed from the real members, which keeps the layout
 * intact under false counts or sizes.
 */
#include "afs_builder.h"

namespace {

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

AfsBuilder& AfsBuilder::member(const std::string& data) {
  members_.push_back(data);
  return *this;
}

AfsBuilder& AfsBuilder::members(size_t count, size_t size) {
  for (size_t i = 0; i < count; ++i) members_.push_back(std::string(size, static_cast<char>('a' + i % 26)));
  return *this;
}

AfsBuilder& AfsBuilder::claimed_count(uint32_t count) {
  count_ = count;
  return *this;
}

AfsBuilder& AfsBuilder::claimed_size(size_t index, uint32_t size) {
  sizes_.push_back({index, size});
  return *this;
}

AfsBuilder& AfsBuilder::magic(const std::string& four) {
  // Exactly four bytes are kept, zero-filled if short, so that replacing the first four in `build`
  // shifts nothing.
  magic_ = four.substr(0, 4);
  magic_.resize(4, '\0');
  return *this;
}

AfsBuilder& AfsBuilder::truncate(size_t bytes) {
  truncate_ = bytes;
  return *this;
}

size_t AfsBuilder::header_bytes() const {
  // 255 members fill one sector exactly (8 + 2040); 256 need two.
  return round_up(8 + 8 * members_.size(), kSector);
}

uint32_t AfsBuilder::offset(size_t index) const {
  size_t at = header_bytes();
  // An empty member adds nothing, so it shares its offset with the next. An index past the end
  // gives the end of the untruncated archive.
  for (size_t i = 0; i < index && i < members_.size(); ++i) at += round_up(members_[i].size(), kSector);
  return static_cast<uint32_t>(at);
}

std::string AfsBuilder::build() const {
  std::string out(header_bytes(), '\0');
  out.replace(0, 4, magic_);
  put32(out, 4, count_ ? *count_ : static_cast<uint32_t>(members_.size()));
  for (size_t i = 0; i < members_.size(); ++i) {
    put32(out, 8 + 8 * i, offset(i));
    put32(out, 12 + 8 * i, static_cast<uint32_t>(members_[i].size()));
  }
  // Runs after the true sizes are written, so claims overwrite them; the last claim for an index
  // wins.
  for (const auto& [index, size] : sizes_)
    if (index < members_.size()) put32(out, 12 + 8 * index, size);
  for (const std::string& m : members_) {
    out += m;
    out.resize(round_up(out.size(), kSector), '\0');
  }
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}
