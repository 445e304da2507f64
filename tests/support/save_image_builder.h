// Builder of save images for tests: a version word, the 52-byte summary header (its byte 50 the
// 8-bit sum of bytes 0..49, for version 2 and above), tagged chunks {u32 id, u32 size, bytes},
// the end-sum chunk 0x2000 (one byte: the sum of every chunk byte before it) and the end mark
// 0xFFFFFFFF. By default it writes a valid image; each knob breaks it in one chosen way.
//
//   SaveImageBuilder b;
//   b.chunk(1, names).chunk(17, flags);
//   std::vector<uint8_t> image = b.build();
//
// standard_layout() lists the 157 data chunks of a version-3 image in order, with the guest
// block each copies, so that a test can build the image a store would write from guest memory
// (written from the format, not from the store's code).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct SaveSummary {
  int16_t day = 0;
  uint8_t time = 0;
  int32_t play_time = 0;
  uint8_t level = 0;
  uint8_t difficulty = 0;
  uint8_t cycle = 0;
  std::array<uint8_t, 36> names{};
  uint8_t scene_major = 0;
  uint8_t scene_minor = 0;
  // The 52 header bytes with the sum at byte 50.
  std::array<uint8_t, 52> bytes() const;
};

struct SaveChunkLayout {
  uint32_t id;
  uint32_t size;
  uint32_t guest;     // the guest block the chunk copies (0 for chunks 6 and 7)
  uint32_t via_word;  // chunks 6 and 7: the guest word that holds their block's address
};

class SaveImageBuilder {
 public:
  static constexpr size_t kHeaderOffset = 4;
  static constexpr size_t kChunkListOffset = 56;  // version 2 and above

  static std::vector<SaveChunkLayout> standard_layout();
  // A builder holding the standard chunks with data read through `read` (guest address, size);
  // chunks 6 and 7 first read their block's address from their word (4 bytes through `read`).
  static SaveImageBuilder from_guest(const std::function<std::vector<uint8_t>(uint32_t, uint32_t)>& read);

  SaveImageBuilder& version(uint32_t v);
  SaveImageBuilder& summary(const SaveSummary& s);
  SaveImageBuilder& chunk(uint32_t id, std::vector<uint8_t> data);

  // Faults.
  // Chunk `index` records `size` instead of its data's length (data unchanged).
  SaveImageBuilder& recorded_size(size_t index, uint32_t size);
  // The end-sum byte holds `sum` instead of the right one.
  SaveImageBuilder& end_sum(uint8_t sum);
  // No end-sum chunk (the end mark follows the last data chunk).
  SaveImageBuilder& no_end_sum();
  // The image is cut to its first `bytes` bytes.
  SaveImageBuilder& truncate(size_t bytes);

  std::vector<uint8_t> build() const;
  // Offset of chunk `index`'s id word in the built image (without faults that move it).
  size_t chunk_offset(size_t index) const;
  size_t chunk_count() const { return chunks_.size(); }

 private:
  struct Chunk {
    uint32_t id;
    std::vector<uint8_t> data;
    std::optional<uint32_t> recorded;
  };
  uint32_t version_ = 3;
  SaveSummary summary_{};
  std::vector<Chunk> chunks_;
  std::optional<uint8_t> end_sum_;
  bool no_end_sum_ = false;
  std::optional<size_t> truncate_;
};

// Damagers of built images.
void flip_byte(std::vector<uint8_t>& image, size_t offset);
void put_u32(std::vector<uint8_t>& image, size_t offset, uint32_t value);
uint32_t get_u32(const std::vector<uint8_t>& image, size_t offset);
