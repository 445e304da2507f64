/*
 * Collects the parts of a save image through chained setters and turns them into bytes in build(),
 * which is const, so one builder can give several images. Faults are stored beside the true data
 * and take effect during that pass. Chunks keep the order they were added in, and the index that
 * recorded_size and chunk_offset take is a position in that order, not a chunk id. Image words are
 * written low byte first whatever the host, while the summary's wider fields are copied in host
 * order.
 */
#include "save_image_builder.h"

#include <cstring>

namespace {

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The array starts zeroed, so the gaps at bytes 3, 11 and 51 stay zero. The sum has to come after
// the fields it covers.
std::array<uint8_t, 52> SaveSummary::bytes() const {
  std::array<uint8_t, 52> h{};
  std::memcpy(&h[0], &day, 2);
  h[2] = time;
  std::memcpy(&h[4], &play_time, 4);
  h[8] = level;
  h[9] = difficulty;
  h[10] = cycle;
  std::memcpy(&h[12], names.data(), 36);
  h[48] = scene_major;
  h[49] = scene_minor;
  unsigned sum = 0;
  for (int i = 0; i < 50; ++i) sum += h[i];
  // The cast keeps the low 8 bits: a sum of 300 is stored as 44.
  h[50] = static_cast<uint8_t>(sum);
  return h;
}

std::vector<SaveChunkLayout> SaveImageBuilder::standard_layout() {
  std::vector<SaveChunkLayout> l = {
      {1, 36, 0x836200, 0},    {2, 80, 0x836224, 0},     {3, 1288, 0x836274, 0},  {4, 16, 0x83677C, 0},
      {5, 8, 0x83678C, 0},     {6, 6000, 0, 0x836794},   {7, 600, 0, 0x836798},   {8, 2, 0x83679C, 0},
      {9, 1, 0x83679E, 0},     {10, 4, 0x8367A0, 0},     {11, 2, 0x8367A4, 0},    {12, 1, 0x8367A6, 0},
      {13, 1024, 0x8367A7, 0}, {14, 2, 0x836BA8, 0},     {15, 624, 0x836BAC, 0},  {16, 13312, 0x836E1C, 0},
      {17, 704, 0x83A21C, 0},  {18, 4, 0x83A6DC, 0},     {19, 8, 0x83A6E0, 0},    {20, 4, 0x83A6E8, 0},
      {21, 4, 0x83A6EC, 0},    {22, 4, 0x83A6F0, 0},     {23, 4, 0x83A6F4, 0},    {24, 44, 0x83A8C4, 0},
      {25, 512, 0x83A4DC, 0},  {26, 28, 0x83A6FC, 0},    {27, 16, 0x83A718, 0},   {28, 8, 0x83A728, 0},
      {29, 4, 0x83A730, 0},    {30, 256, 0x83A734, 0},   {31, 144, 0x83A834, 0},  {33, 424, 0x83A8F0, 0},
      {34, 1, 0x83679E, 0},    {35, 4, 0x83AA98, 0},     {36, 4, 0x83A6F8, 0},
  };
  // The twelve sizes add up to 868, the distance from one record to the next, so the pieces cover
  // each record without gaps. For k = 1, n = 2 the id is 0x202 and the address 0x834010 + 868 +
  // 84.
  const uint32_t piece_size[12] = {4, 80, 8, 80, 48, 52, 16, 16, 80, 400, 80, 4};
  for (uint32_t k = 0; k < 10; ++k) {
    uint32_t offset = 0;
    for (uint32_t n = 0; n < 12; ++n) {
      l.push_back({0x100 * (k + 1) + n, piece_size[n], 0x834010 + 868 * k + offset, 0});
      offset += piece_size[n];
    }
  }
  l.push_back({0x1000, 400, 0x833E80, 0});
  l.push_back({0x1001, 600, 0x833C20, 0});
  return l;
}

SaveImageBuilder SaveImageBuilder::from_guest(const std::function<std::vector<uint8_t>(uint32_t, uint32_t)>& read) {
  SaveImageBuilder b;
  for (const SaveChunkLayout& c : standard_layout()) {
    uint32_t at = c.guest;
    if (c.via_word) {
      // The copy below takes 4 bytes, so the callback must return at least that many.
      const std::vector<uint8_t> w = read(c.via_word, 4);
      std::memcpy(&at, w.data(), 4);
    }
    b.chunk(c.id, read(at, c.size));
  }
  return b;
}

SaveImageBuilder& SaveImageBuilder::version(uint32_t v) {
  version_ = v;
  return *this;
}
SaveImageBuilder& SaveImageBuilder::summary(const SaveSummary& s) {
  summary_ = s;
  return *this;
}
SaveImageBuilder& SaveImageBuilder::chunk(uint32_t id, std::vector<uint8_t> data) {
  chunks_.push_back({id, std::move(data), std::nullopt});
  return *this;
}
// The chunk must already be added; at() throws for an index past the last one.
SaveImageBuilder& SaveImageBuilder::recorded_size(size_t index, uint32_t size) {
  chunks_.at(index).recorded = size;
  return *this;
}
SaveImageBuilder& SaveImageBuilder::end_sum(uint8_t sum) {
  end_sum_ = sum;
  return *this;
}
SaveImageBuilder& SaveImageBuilder::no_end_sum() {
  no_end_sum_ = true;
  return *this;
}
SaveImageBuilder& SaveImageBuilder::truncate(size_t bytes) {
  truncate_ = bytes;
  return *this;
}

std::vector<uint8_t> SaveImageBuilder::build() const {
  std::vector<uint8_t> out;
  append_u32(out, version_);
  if (version_ >= 2) {
    const auto h = summary_.bytes();
    out.insert(out.end(), h.begin(), h.end());
  }
  // The sum starts here, which leaves the version word and the summary out of it.
  const size_t list = out.size();
  for (const Chunk& c : chunks_) {
    append_u32(out, c.id);
    append_u32(out, c.recorded.value_or(static_cast<uint32_t>(c.data.size())));
    out.insert(out.end(), c.data.begin(), c.data.end());
  }
  // Summed before the end-sum chunk is appended, so that chunk's own id and size do not count.
  // Recorded sizes do count, so an image with a false size still carries a matching sum.
  if (!no_end_sum_) {
    unsigned sum = 0;
    for (size_t i = list; i < out.size(); ++i) sum += out[i];
    append_u32(out, 0x2000);
    append_u32(out, 1);
    out.push_back(end_sum_.value_or(static_cast<uint8_t>(sum)));
  }
  append_u32(out, 0xFFFFFFFF);
  // The cut comes last, so it can remove the end mark too. A length at or beyond the image's size
  // changes nothing.
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}

// Steps over 8 bytes of id and size plus the real data length, even where another size is
// recorded. In version 3 with a first chunk of 36 bytes, chunk 1 is at 56 + 8 + 36 = 100. An index
// equal to the chunk count gives the end of the data chunks.
size_t SaveImageBuilder::chunk_offset(size_t index) const {
  size_t at = version_ >= 2 ? kChunkListOffset : 4;
  for (size_t i = 0; i < index; ++i) at += 8 + chunks_.at(i).data.size();
  return at;
}

// Inverting all eight bits changes the byte whatever it held, and a second call restores it.
void flip_byte(std::vector<uint8_t>& image, size_t offset) { image.at(offset) ^= 0xFF; }
void put_u32(std::vector<uint8_t>& image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get_u32(const std::vector<uint8_t>& image, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(image.at(offset + i)) << (8 * i);
  return v;
}
