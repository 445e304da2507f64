// The pixels of a frame's area that are not what a drawn box should leave: inside the box (its
// image's colour) and around it (the ground), counted apart, the first few listed for the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

struct BoxFaults {
  int inside = 0;     // pixels of the box that are not its colour
  int around = 0;     // pixels around it that are not the ground
  std::string where;  // "(x,y) r,g,b" of the first of them
};

// Whether an RGB pixel is within `by` steps of `want` in each channel.
inline bool rgb_near(const uint8_t* p, const uint8_t* want, int by) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int(p[k]) - int(want[k])) > by) return false;
  return true;
}

// Walks the rows y0..y1-1 and columns x0..x1-1 of an RGBA frame `width` pixels wide, top row
// first: `in_box(x, y)` says whether a pixel belongs to the box, `ok(pixel, in_box)` whether it is
// what it should be.
template <class InBox, class Ok>
BoxFaults box_faults(const uint8_t* rgba, int width, int x0, int y0, int x1, int y1, InBox in_box, Ok ok) {
  BoxFaults f;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const bool in = in_box(x, y);
      if (ok(p, in)) continue;
      ++(in ? f.inside : f.around);
      if (f.where.size() < 300)
        f.where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(p[0]) + "," +
                   std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
  return f;
}
