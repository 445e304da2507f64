// Builder of ".pak" archives for tests: members one after another, each a 256-byte header (name
// in 252 bytes with its terminator, then the size as a little-endian u32), the data, and zero
// padding to the next multiple of 64. By default it writes a valid archive that ends at the end
// of the last member's padding; each knob breaks it in one chosen way.
//
//   PakBuilder p;
//   p.member("fade/if_lr_0a.anm", "bytes").member("b.bin", std::string(64, 'b'));
//   std::string image = p.build();
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PakBuilder {
 public:
  static constexpr size_t kHeader = 256;
  static constexpr size_t kNameBytes = 252;

  // Adds a member (the name is recorded as given, at most 251 bytes).
  PakBuilder& member(const std::string& name, const std::string& data);
  // An empty header (256 zero bytes) behind the last member.
  PakBuilder& end_header();
  // The last member's padding is left out, so that its data reaches the end of the archive.
  PakBuilder& unpadded_end();

  // Faults. The image is cut to its first `bytes` bytes: a truncated member table.
  PakBuilder& truncate(size_t bytes);
  // Member `index` records `size` instead of its real size (its data and padding are unchanged).
  PakBuilder& recorded_size(size_t index, uint32_t size);

  std::string build() const;
  // Offset of member `index`'s header in the built image (valid without faults that move it).
  size_t header_offset(size_t index) const;

  static size_t padded(size_t n) { return (n + 63) & ~size_t{63}; }

 private:
  struct Member {
    std::string name, data;
    std::optional<uint32_t> recorded;
  };
  std::vector<Member> members_;
  bool end_header_ = false, unpadded_end_ = false;
  std::optional<size_t> truncate_;
};
