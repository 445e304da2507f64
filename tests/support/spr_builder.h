// Builder of .spr sprite files for tests and fuzz seeds: the 32-byte header with its texture and
// frame counts, the texture and frame tables of {u32, u32 offset} entries, then the images (each
// padded to 16 bytes) and the 128-byte frame records.
//
//   std::string file = spr_file({TmxBuilder(0, 4, 4).pixels(px).build()}, {frame});
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Presentation/spr_set.h"

inline std::string spr_le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A frame of the texel rectangle with all four corner colours the same (0x80808080: white at
// full console intensity).
inline SprFrame spr_frame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour = 0x80808080u) {
  SprFrame f{};
  f.left = left, f.top = top, f.right = right, f.bottom = bottom;
  f.colourTopLeft = f.colourTopRight = f.colourBottomLeft = f.colourBottomRight = colour;
  return f;
}

inline std::string spr_file(const std::vector<std::string>& images, const std::vector<SprFrame>& frames) {
  std::string head(32, '\0');
  const uint16_t t = uint16_t(images.size()), n = uint16_t(frames.size());
  std::memcpy(&head[kSprTextureCountOffset], &t, 2);
  std::memcpy(&head[kSprFrameCountOffset], &n, 2);
  const uint32_t at = uint32_t(32 + 8 * (images.size() + frames.size()));
  std::string table, body;
  for (const std::string& im : images) {
    table += spr_le32(0) + spr_le32(at + uint32_t(body.size()));
    body += im;
    body.resize((body.size() + 15) & ~size_t{15}, '\0');
  }
  for (const SprFrame& f : frames) {
    table += spr_le32(0) + spr_le32(at + uint32_t(body.size()));
    body.append(reinterpret_cast<const char*>(&f), sizeof f);
  }
  return head + table + body;
}
