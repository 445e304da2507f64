// Font images for the font tests, benchmarks and fuzz seeds: chosen 32 x 32 4-bit glyph bitmaps
// compressed with a static Huffman code built from their bytes, an optional metrics table, and
// knobs that break one thing at a time.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fontbuild {

using Glyph = std::array<uint8_t, 512>;

struct Spec {
  std::vector<Glyph> glyphs;
  uint32_t headerSize = 32;  // H (at least 24)
  uint8_t palettes = 1;      // P (their bytes are filled with a pattern)
  uint16_t value1 = 0x1234, value2 = 0x5678;
  bool metrics = false;
  std::vector<std::pair<int8_t, int8_t>> metricEntries;  // {left bearing, width} per glyph
  int32_t metricsCut = 0;  // bytes dropped from the end of the metrics table
  uint32_t secondTableSize = 6;
  // Bits appended after the last leaf of glyph i that never reach a leaf (glyph index, count).
  std::vector<std::pair<uint32_t, uint32_t>> trailingBits;
};

// Where the parts of a built image lie.
struct Layout {
  uint32_t metricsSizeAt = 0;  // 0 without metrics
  uint32_t glyphTableAt = 0;
  uint32_t block = 0;  // Z
  uint32_t tree = 0;   // Z + T (the 2-byte word, then the nodes)
  uint32_t nodes = 0;
  uint32_t offsets = 0;
  uint32_t stream = 0;
  uint32_t streamBytes = 0;
};

struct Font {
  std::string bytes;
  Layout layout;
};

Font build(const Spec& spec);

// A glyph of a pattern chosen by `seed`: runs and gradients of the 16 palette indices.
Glyph pattern_glyph(uint32_t seed);
// A spec of n pattern glyphs (with metrics {seed % 5, 20 + seed % 9} when `metrics`).
Spec pattern_spec(uint32_t n, bool metrics);

// Knobs on a built font (each breaks one thing).
void put32(std::string& b, uint32_t at, uint32_t v);
void put16(std::string& b, uint32_t at, uint16_t v);
uint32_t get32(const std::string& b, uint32_t at);
inline void truncate(Font& f, uint32_t size) { f.bytes.resize(size); }
// The tree offset T made to point past the image.
inline void tree_past_end(Font& f) { put32(f.bytes, f.layout.block, uint32_t(f.bytes.size())); }
// Glyph i's end bit moved past the stream.
inline void range_past_stream(Font& f, uint32_t i) {
  put32(f.bytes, f.layout.offsets + 4 * (i + 1), f.layout.streamBytes * 8 + 64);
}
// Node k's child for bit 0 and bit 1 set to a node past the tree.
inline void node_past_tree(Font& f, uint32_t k) {
  put16(f.bytes, f.layout.tree + 2 + 6 * k, uint16_t(f.layout.nodes + 7));
  put16(f.bytes, f.layout.tree + 2 + 6 * k + 2, uint16_t(f.layout.nodes + 7));
}
// Glyph i's start after its end.
inline void descending_offsets(Font& f, uint32_t i) {
  put32(f.bytes, f.layout.offsets + 4 * i, get32(f.bytes, f.layout.offsets + 4 * (i + 1)) + 5);
}

}  // namespace fontbuild
