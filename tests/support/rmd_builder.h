// Builder of model files (.RMD) for tests: a flat chunk stream of the engine's own chunks (a clump
// from the clump builder, texture, animation and UV dictionaries as opaque payloads) and the
// game's chunks (entry counts, slots, entries, placeholders, aliases, helper points, scale data,
// material animation, effect and shared data). Written from the format; every chunk is valid by
// default and the knobs (a chunk's length word, ids and counts as given) break one thing each.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "chunk_builder.h"
#include "clump_builder.h"

namespace rmd {

using Knobs = ChunkKnobs;

struct Helper {
  uint32_t id = 500, node = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class Builder {
 public:
  Builder& count(uint16_t n, Knobs k = {}) { return u16_chunk(0xF0F000F0, n, k); }
  Builder& next_slot() { return empty(0xF0F00002); }
  Builder& next_entry(int times = 1) {
    for (int i = 0; i < times; ++i) empty(0xF0F00004);
    return *this;
  }
  Builder& placeholder() { return empty(0xF0F00001); }
  Builder& alias(uint16_t source, Knobs k = {}) { return u16_chunk(0xF0F00003, source, k); }
  // An entry record: its 64-byte base matrix (here a scale by s) and `extra` bytes more.
  Builder& entry(float s = 1.0f, uint32_t extra = 0, Knobs k = {}) {
    std::vector<uint8_t> p(64 + extra, 0);
    const float m[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    std::memcpy(p.data(), m, 64);
    return raw(0xF0F00005, p, k);
  }
  // Helper points; `claimed` replaces the count word.
  Builder& helpers(const std::vector<Helper>& points, int32_t claimed = -1, Knobs k = {}) {
    std::vector<uint8_t> p(2);
    const uint16_t n = claimed >= 0 ? uint16_t(claimed) : uint16_t(points.size());
    std::memcpy(p.data(), &n, 2);
    for (const Helper& h : points) {
      put(p, h.id);
      put(p, h.node);
      const auto* f = reinterpret_cast<const uint8_t*>(h.matrix);
      p.insert(p.end(), f, f + 64);
    }
    return raw(0xF0F00006, p, k);
  }
  Builder& scale(uint32_t bytes = 696, Knobs k = {}) { return raw(0xF0F00070, std::vector<uint8_t>(bytes, 0), k); }
  // Material animation of one channel (0 to 3): the payload as given.
  Builder& mat_anim(uint32_t channel, const std::vector<uint8_t>& payload, Knobs k = {}) {
    return raw(0xF0F00080 + channel, payload, k);
  }
  // Effect data for helper ids first to last: the 20-byte header, skip bytes, data bytes;
  // `claimed_length` replaces the header's data length.
  Builder& effect(uint16_t first, uint16_t last, uint32_t data, uint32_t skip = 0, uint32_t kind = 0,
                  int64_t claimed_length = -1, Knobs k = {}) {
    std::vector<uint8_t> p;
    put16(p, first);
    put16(p, last);
    put(p, claimed_length >= 0 ? uint32_t(claimed_length) : data);
    put(p, skip);
    put(p, kind);
    put(p, 0);
    p.resize(p.size() + skip + data, 0x5A);
    return raw(0xF0F000E0, p, k);
  }
  Builder& shared(uint32_t bytes, Knobs k = {}) { return raw(0xF0F000E1, std::vector<uint8_t>(bytes, 0x33), k); }
  Builder& clump(const clump::Clump& c = {}) {
    b_.bytes(clump::chunk(c));
    return *this;
  }
  // Engine dictionaries and animations with opaque bodies (the readers are the engine's).
  Builder& tex_dict(uint32_t bytes = 16) { return raw(0x16, std::vector<uint8_t>(bytes, 0)); }
  Builder& pi_tex_dict(uint32_t bytes = 16) { return raw(0x23, std::vector<uint8_t>(bytes, 0)); }
  Builder& uv_dict(uint32_t bytes = 16) { return raw(0x2B, std::vector<uint8_t>(bytes, 0)); }
  Builder& anim(uint32_t bytes = 16) { return raw(0x1B, std::vector<uint8_t>(bytes, 0)); }
  Builder& begin_container() {
    b_.begin(0x1E);
    return *this;
  }
  Builder& end_container() {
    b_.end();
    return *this;
  }
  Builder& end() { return empty(0); }
  Builder& raw(uint32_t type, const std::vector<uint8_t>& payload, Knobs k = {}) {
    b_.chunk(type, payload, k);
    return *this;
  }
  std::vector<uint8_t> build() const { return b_.build(); }

 private:
  static void put(std::vector<uint8_t>& p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
  }
  static void put16(std::vector<uint8_t>& p, uint16_t v) {
    p.push_back(uint8_t(v));
    p.push_back(uint8_t(v >> 8));
  }
  Builder& empty(uint32_t type) { return raw(type, {}); }
  Builder& u16_chunk(uint32_t type, uint16_t v, Knobs k) {
    std::vector<uint8_t> p;
    put16(p, v);
    return raw(type, p, k);
  }
  ChunkBuilder b_;
};

}  // namespace rmd
