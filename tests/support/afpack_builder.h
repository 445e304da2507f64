// After-image resources (the AfPackImage block of a model file), versions 100 and 101: a header,
// shape records, material records and trail records each followed by its command stream. Valid by
// default; every field can be set, so a test states only what is special about its case.
#pragma once
#include <cstdint>
#include <vector>

namespace afpack_test {

// Command stream words.
struct Stream {
  std::vector<uint16_t> words;
  Stream& end() { return op(0x0000); }
  Stream& wait(uint32_t runs) { return op(0x0001).u32(runs); }
  Stream& emit_on() { return op(0x0100); }
  Stream& emit_off() { return op(0x0101); }
  Stream& clear() { return op(0x0102); }
  Stream& fade() { return op(0x0200); }
  Stream& hold(uint16_t h) { return op(0x0201).op(h); }
  Stream& fade_length(uint32_t frames) { return op(0x0202).u32(frames); }
  Stream& world() { return op(0x0400); }
  Stream& op(uint16_t w) {
    words.push_back(w);
    return *this;
  }
  Stream& u32(uint32_t v) { return op(uint16_t(v)).op(uint16_t(v >> 16)); }
};

struct Shape {
  int16_t id = 1;
  // w1 to w13 as stored (the bound shape swaps w9 and w10).
  float w[13] = {1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.3f, 0.1f, 0.3f, 0.1f, 1.0f, 0.0f};
};

struct Material {
  int16_t id = 1;
  uint16_t flags = 0;           // bit 0 textured
  int16_t must_be_zero[2] = {0, 0};
  uint8_t colour[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 0}, {0, 255, 0, 255}, {255, 255, 255, 0}};
};

struct Trail {
  uint16_t shape = 1, material = 1;
  uint32_t helper_a = 10, helper_b = 11;
  uint16_t history = 8, segments = 4;
  uint16_t type = 1;        // version 101 only
  float parameter = 2.0f;   // version 101 only
  Stream stream = Stream().emit_on().wait(1000000).end();
  // Stored stream size in bytes; negative: the stream's own size.
  int64_t stored_size = -1;
};

struct Image {
  uint32_t version = 101;
  uint32_t word4 = 0x12345678;
  std::vector<Shape> shapes = {Shape{}};
  std::vector<Material> materials = {Material{}};
  std::vector<Trail> trails = {Trail{}};
  // Counts written into the header; negative: the vectors' sizes.
  int32_t trail_count = -1, shape_count = -1, material_count = -1;
  std::vector<uint8_t> bytes() const;
};

}  // namespace afpack_test
