// Builder of engine chunk streams for tests.
#include "chunk_builder.h"

#include <cstring>
#include <stdexcept>

namespace {

// Shifts put the low byte first whatever the host's byte order; the four bytes must already exist
// in the buffer.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Version 0x37002 with build 0x37 gives major 0x70 and minor 2, so 0x1C000000 + 0x20000 + 0x37 =
// 0x1C020037.
uint32_t ChunkBuilder::stamp(uint32_t version, uint32_t build) {
  const uint32_t major = (version - 0x30000u) >> 8;  // bits 8..15 of the version above 3.0
  const uint32_t minor = version & 0x3Fu;
  return (major << 22) | (minor << 16) | (build & 0xFFFFu);
}

void ChunkBuilder::put_header(uint32_t type, uint32_t length, uint32_t stamp) {
  const size_t at = out_.size();
  out_.resize(at + kHeader);
  put32(out_, at, type);
  put32(out_, at + 4, length);
  put32(out_, at + 8, stamp);
}

void ChunkBuilder::close(const Open& open) {
  // Nested chunks count with their headers, the chunk's own header does not: a 4-byte chunk and an
  // empty one inside make 12 + 4 + 12 = 28.
  const uint64_t held = out_.size() - open.at - kHeader;
  // A given length wins over the delta. The sum is signed, so a negative delta can shorten the
  // length.
  const uint32_t length = open.knobs.length ? *open.knobs.length
                                            : static_cast<uint32_t>(static_cast<int64_t>(held) + open.knobs.length_delta);
  put32(out_, open.at + 4, length);
}

ChunkBuilder& ChunkBuilder::begin(uint32_t type, Knobs knobs) {
  // The offset is recorded before the header is added; the length stays 0 until close patches it.
  open_.push_back({out_.size(), knobs});
  put_header(type, 0, knobs.stamp);
  return *this;
}

ChunkBuilder& ChunkBuilder::end() {
  if (open_.empty()) throw std::logic_error("ChunkBuilder::end without begin");
  close(open_.back());
  open_.pop_back();
  return *this;
}

ChunkBuilder& ChunkBuilder::chunk(uint32_t type, const std::vector<uint8_t>& payload, Knobs knobs) {
  begin(type, knobs);
  bytes(payload);
  return end();
}

ChunkBuilder& ChunkBuilder::chunk(uint32_t type, const std::string& payload, Knobs knobs) {
  return chunk(type, std::vector<uint8_t>(payload.begin(), payload.end()), knobs);
}

// Nothing is pushed on the open list, so this length is never patched and a following end() closes
// the enclosing chunk.
ChunkBuilder& ChunkBuilder::header(uint32_t type, uint32_t length, uint32_t stamp) {
  put_header(type, length, stamp);
  return *this;
}

ChunkBuilder& ChunkBuilder::bytes(const std::vector<uint8_t>& data) {
  out_.insert(out_.end(), data.begin(), data.end());
  return *this;
}

ChunkBuilder& ChunkBuilder::u32(uint32_t value) {
  const size_t at = out_.size();
  out_.resize(at + 4);
  put32(out_, at, value);
  return *this;
}

ChunkBuilder& ChunkBuilder::u16(uint16_t value) {
  out_.push_back(static_cast<uint8_t>(value));
  out_.push_back(static_cast<uint8_t>(value >> 8));
  return *this;
}

ChunkBuilder& ChunkBuilder::f32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return u32(bits);
}

std::vector<uint8_t> ChunkBuilder::build(std::optional<size_t> truncate) const {
  // Closing happens on a copy, so the builder can still be extended after a build.
  ChunkBuilder copy = *this;
  while (!copy.open_.empty()) copy.end();
  std::vector<uint8_t> out = copy.out_;
  // Cutting comes after the lengths are written, so the headers still claim the full sizes.
  if (truncate && *truncate < out.size()) out.resize(*truncate);
  return out;
}
