// Builder of engine chunk streams for tests: 12-byte little-endian headers {type, length, library
// stamp}, each followed by its payload; a chunk opened with begin() nests every chunk and byte
// added until its end(), and its length is then the size of what it holds. Written apart from
// the engine's own writers. By default every header is valid; each knob breaks one chunk in one
// chosen way.
//
//   ChunkBuilder b;
//   b.begin(16).chunk(1, {1, 2, 3, 4}).begin(3).end().end();
//   std::vector<uint8_t> stream = b.build();
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Faults of one chunk.
struct ChunkKnobs {
  uint32_t stamp = 0x1C020037;           // a wrong version
  std::optional<uint32_t> length;        // the length word as given (past the end, beyond the parent)
  int64_t length_delta = 0;              // added to the true length
};

class ChunkBuilder {
 public:
  using Knobs = ChunkKnobs;
  static constexpr uint32_t kStamp = 0x1C020037;  // version 0x37002, build 0x37
  static constexpr size_t kHeader = 12;

  // A stamp for version v and build b (for v >= 0x30000), or an old-style stamp (v >> 8).
  static uint32_t stamp(uint32_t version, uint32_t build);
  static uint32_t old_stamp(uint32_t version) { return version >> 8; }

  // One fault each: a stamp (wrong version), a length word as given, the true length plus delta.
  static Knobs stamped(uint32_t stamp) { return Knobs{stamp, std::nullopt, 0}; }
  static Knobs claimed(uint32_t length) { return Knobs{kStamp, length, 0}; }
  static Knobs off_by(int64_t delta) { return Knobs{kStamp, std::nullopt, delta}; }

  // Opens a chunk that holds what follows until end().
  ChunkBuilder& begin(uint32_t type, Knobs knobs = {});
  ChunkBuilder& end();
  // A whole chunk with the given payload.
  ChunkBuilder& chunk(uint32_t type, const std::vector<uint8_t>& payload, Knobs knobs = {});
  ChunkBuilder& chunk(uint32_t type, const std::string& payload, Knobs knobs = {});
  // A bare header with no payload of its own (its length word as given).
  ChunkBuilder& header(uint32_t type, uint32_t length, uint32_t stamp = kStamp);
  // Raw payload bytes at the current place.
  ChunkBuilder& bytes(const std::vector<uint8_t>& data);
  ChunkBuilder& u32(uint32_t value);
  ChunkBuilder& u16(uint16_t value);
  ChunkBuilder& f32(float value);

  // The stream; every chunk still open is closed first. `truncate` cuts it to that many bytes.
  std::vector<uint8_t> build(std::optional<size_t> truncate = std::nullopt) const;
  size_t size() const { return out_.size(); }

 private:
  struct Open {
    size_t at;  // offset of the header
    Knobs knobs;
  };
  void put_header(uint32_t type, uint32_t length, uint32_t stamp);
  void close(const Open& open);
  std::vector<uint8_t> out_;
  std::vector<Open> open_;
};
