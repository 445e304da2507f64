/*
 * Appends tags and data to one word list, so the order of the chained calls is the order in the
 * packet.
 */
#include "dma_packet_builder.h"

DmaPacket& DmaPacket::tag(uint32_t id, uint32_t count, uint32_t address) {
  words_.insert(words_.end(), {(id & 7) << 28 | (count & 0xFFFF), address, 0, 0});
  return *this;
}

DmaPacket& DmaPacket::data(uint32_t quadwords, uint32_t fill, int64_t count) {
  // With the defaults, data(2) writes a tag whose first word is 0x10000002, then the eight words
  // 0x1000 to 0x1007.
  tag(1, count < 0 ? quadwords : uint32_t(count));
  for (uint32_t i = 0; i < 4 * quadwords; ++i) words_.push_back(fill + i);
  return *this;
}

DmaPacket& DmaPacket::ref(uint32_t value) { return tag(3, 0, value); }
