// Builder of panel texture-set sources for tests: the 32-byte head with its image and frame
// counts and the offsets of its two tables, the image table and the frame table of {u32, u32
// offset} entries (each table led by one word), then the TMX images and the 116-byte frame
// records.
//
//   TexSetFrame f;
//   f.right = 8, f.bottom = 4;
//   std::string source = tex_set_source({TmxBuilder(0, 8, 4).pixels(px).build()}, {f});
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// One frame record of a set source.
struct TexSetFrame {
  uint32_t raster = 0;
  uint32_t flags = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint32_t colors[4] = {};  // 0xRRGGBBAA on the 0..128 scale
};

inline std::string tex_set_source(const std::vector<std::string>& images, const std::vector<TexSetFrame>& frames) {
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
  };
  std::string s(32, '\0');
  const uint16_t n = static_cast<uint16_t>(images.size()), f = static_cast<uint16_t>(frames.size());
  std::memcpy(&s[20], &n, 2);
  std::memcpy(&s[22], &f, 2);
  const size_t image_table = 32, frame_table = image_table + 4 + 8 * images.size();
  put32(s, 24, static_cast<uint32_t>(image_table));
  put32(s, 28, static_cast<uint32_t>(frame_table));
  size_t at = frame_table + 4 + 8 * frames.size();
  s.resize(at, '\0');
  for (size_t i = 0; i < images.size(); ++i) {
    put32(s, image_table + 4 + 8 * i, static_cast<uint32_t>(s.size()));
    s += images[i];
  }
  for (size_t j = 0; j < frames.size(); ++j) {
    const size_t rec = s.size();
    put32(s, frame_table + 4 + 8 * j, static_cast<uint32_t>(rec));
    s.resize(rec + 116, '\0');
    const TexSetFrame& fr = frames[j];
    put32(s, rec + 20, fr.raster);
    put32(s, rec + 24, fr.flags);
    put32(s, rec + 84, static_cast<uint32_t>(fr.left));
    put32(s, rec + 88, static_cast<uint32_t>(fr.top));
    put32(s, rec + 92, static_cast<uint32_t>(fr.right));
    put32(s, rec + 96, static_cast<uint32_t>(fr.bottom));
    for (int c = 0; c < 4; ++c) put32(s, rec + 100 + 4 * c, fr.colors[c]);
  }
  return s;
}
