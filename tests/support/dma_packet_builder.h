// Console transfer packets for tests: chains of 16-byte tags (id in bits 28-30 of the first word,
// quadword count in bits 0-15, address in the second word) with their data quadwords.
#pragma once
#include <cstdint>
#include <vector>

class DmaPacket {
 public:
  // An id-1 tag followed by `quadwords` data quadwords (each word = `fill` + its index); `count`
  // overrides the tag's count (a count past the packet's end makes an overrun).
  DmaPacket& data(uint32_t quadwords, uint32_t fill = 0x1000, int64_t count = -1);
  // An id-3 tag whose address word holds `value` (a quadword offset as stored in a stream, or an
  // address as held in memory).
  DmaPacket& ref(uint32_t value);
  // A tag of any id with the given count and address word (ids 0, 6, 7 end a chain; 2, 4, 5 have
  // no rule in the walks).
  DmaPacket& tag(uint32_t id, uint32_t count = 0, uint32_t address = 0);
  DmaPacket& end(uint32_t id = 7) { return tag(id); }
  const std::vector<uint32_t>& words() const { return words_; }
  uint32_t bytes() const { return uint32_t(4 * words_.size()); }

 private:
  std::vector<uint32_t> words_;
};
