// Plots of effect meshes for a person to look at: the triangles of a mesh drawn flat (x to the
// right, y up) with their vertex colours blended over a dark ground, scaled into a picture.
#pragma once
#include <cstdint>
#include <vector>

namespace effplot {

struct Vertex {
  float x, y;
  uint8_t rgba[4];
};

class Plot {
 public:
  // A picture of width x height showing the area [x0, x1] x [y0, y1].
  Plot(uint32_t width, uint32_t height, float x0, float y0, float x1, float y1);
  // One triangle, its colours interpolated and blended by their alpha.
  void triangle(const Vertex& a, const Vertex& b, const Vertex& c);
  const std::vector<uint8_t>& rgba() const { return pixels_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Pixels that are not the ground.
  uint32_t lit() const;

 private:
  uint32_t width_, height_;
  float x0_, y0_, sx_, sy_;
  std::vector<uint8_t> pixels_;
};

// A picture of width x height around the vertices: their area widened by a tenth (and a unit),
// then to the picture's aspect. The vertices must not be empty.
Plot plot_around(const std::vector<Vertex>& vertices, uint32_t width, uint32_t height);

}  // namespace effplot
