// Builder of AFS archives for tests: "AFS\0", the member count, one {offset, size} pair per
// member (little-endian), then the members, each starting on a 2,048-byte sector and padded to
// whole sectors. By default the archive is valid; each knob breaks it in one chosen way.
//
//   AfsBuilder b;
//   b.member("first").member(std::string(5000, 'x'));
//   std::string archive = b.build();
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AfsBuilder {
 public:
  static constexpr size_t kSector = 2048;

  AfsBuilder& member(const std::string& data);
  // `count` members of `size` bytes each, member i filled with the byte 'a' + i % 26.
  AfsBuilder& members(size_t count, size_t size);

  // Faults.
  AfsBuilder& claimed_count(uint32_t count);           // the header's count word (huge counts)
  AfsBuilder& claimed_size(size_t index, uint32_t size);  // a pair's size word (beyond the file)
  AfsBuilder& magic(const std::string& four);          // the first four bytes
  AfsBuilder& truncate(size_t bytes);                  // the archive cut to `bytes`

  std::string build() const;
  // Byte offset of member `index` in the built archive (valid without build()).
  uint32_t offset(size_t index) const;
  // Bytes of the header with its padding: where the first member starts.
  size_t header_bytes() const;

 private:
  std::vector<std::string> members_;
  std::vector<std::pair<size_t, uint32_t>> sizes_;
  std::optional<uint32_t> count_;
  std::string magic_ = std::string("AFS\0", 4);
  std::optional<size_t> truncate_;
};
