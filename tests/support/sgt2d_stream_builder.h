// Writer of 2D object streams for tests and fuzz seeds, on ChunkBuilder and apart from the
// readers: object headers (44 bytes) with their matrix chunks, scene bodies with the top-level
// shape piece table, shape pieces (nodes with path chunks 0x1A1 and brush chunks 0x1A2), shape
// indices and pick-region paths.
//
//   ChunkBuilder b;
//   t2dstream::object(b, {1});                    // the root: a scene
//   t2dstream::scene(b, 1, {{square_fill()}});    // one child and a one-piece table
//   t2dstream::object(b, {2, 5});                 // a shape of depth 5
//   b.u32(0);                                     // its piece index
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chunk_builder.h"

namespace t2dstream {

using Rgba = std::array<float, 4>;

struct Header {
  int32_t kind = 0;
  int32_t depth = 666;
  Rgba mult{1, 1, 1, 1};
  Rgba offset{0, 0, 0, 0};  // 1/255 units
  float tx = 0, ty = 0;     // the matrix's position
  uint32_t first = 0;       // the word nothing reads
  bool chunkBeforeMatrix = false;  // another chunk between the header and the matrix chunk
};

// A path point as the path chunk holds it: {type, x, y, normal x, normal y, length}.
struct Point {
  int32_t type;
  float x, y, nx = 0, ny = 0, length = 0;
};
struct Subpath {
  std::vector<Point> points;
  bool closed = true;
  bool flat = true;
  float inset = 0;
};
struct Node {
  bool hasPath = true;   // flags word bit value 4
  uint16_t style = 0;    // bit 0: fill
  std::vector<Subpath> path;
  Rgba colour{255, 255, 255, 255};  // the brush's first colour row
  float halfWidth = 1;
};
struct Piece {
  std::vector<Node> nodes;
  std::optional<uint32_t> count = std::nullopt;  // the node count word as given (default: the nodes')
};

inline void header(ChunkBuilder& b, const Header& h) {
  b.u32(h.first).u32(uint32_t(h.kind)).u32(uint32_t(h.depth));
  for (float v : h.mult) b.f32(v);
  for (float v : h.offset) b.f32(v);
}
inline void matrix(ChunkBuilder& b, float tx, float ty) {
  b.begin(13).begin(1);
  for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, tx, ty, 0.f}) b.f32(v);
  b.u32(3).end().end();
}
// A header and its matrix chunk.
inline void object(ChunkBuilder& b, const Header& h) {
  header(b, h);
  if (h.chunkBeforeMatrix) b.chunk(0x1A2, std::vector<uint8_t>(8, 0x5A));
  matrix(b, h.tx, h.ty);
}

// A path chunk of the subpaths, each further one nested in the one before.
inline void path(ChunkBuilder& b, const std::vector<Subpath>& subs) {
  for (size_t i = 0; i < subs.size(); ++i) {
    const Subpath& s = subs[i];
    const uint32_t flags = (s.closed ? 1u : 0u) | (s.flat ? 2u : 0u) | (i + 1 < subs.size() ? 4u : 0u);
    b.begin(0x1A1).u32(1).u32(uint32_t(s.points.size())).u32(flags).f32(s.inset);
    for (const Point& p : s.points) b.u32(uint32_t(p.type)).f32(p.x).f32(p.y).f32(p.nx).f32(p.ny).f32(p.length);
  }
  for (size_t i = 0; i < subs.size(); ++i) b.end();
}
// A brush chunk: the first colour row as given, the others 0; no texture.
inline void brush(ChunkBuilder& b, const Rgba& colour, float halfWidth) {
  b.begin(0x1A2).u32(1);
  for (int row = 0; row < 4; ++row)
    for (int i = 0; i < 6; ++i) b.f32(row == 0 && i < 4 ? colour[size_t(i)] : 0.0f);
  b.u32(0).f32(halfWidth).u32(0).end();
}
inline void piece(ChunkBuilder& b, const Piece& p) {
  b.u32(0).u32(p.count ? *p.count : uint32_t(p.nodes.size()));
  for (const Node& n : p.nodes) {
    b.u32(n.hasPath ? 4u : 0u);
    if (!n.hasPath) continue;
    b.u16(n.style).u16(0);
    path(b, n.path);
    brush(b, n.colour, n.halfWidth);
  }
}
// The table: its count word (default: the pieces') and the pieces.
inline void table(ChunkBuilder& b, const std::vector<Piece>& pieces, std::optional<uint32_t> count = std::nullopt) {
  b.u32(count ? *count : uint32_t(pieces.size()));
  for (const Piece& p : pieces) piece(b, p);
}
// A scene body's start: the child count, and for the top-level scene its table.
inline void scene(ChunkBuilder& b, uint32_t children, const std::optional<std::vector<Piece>>& pieces = std::nullopt) {
  b.u32(children);
  if (pieces) table(b, *pieces);
}

// Flat subpaths with their normals and lengths: a closed square of 5 points (the last repeating
// the first) and an open line of w points along x.
inline Subpath square(float size = 10, bool closed = true) {
  return Subpath{{{0, 0, 0, 0, -1, 0},
                  {1, size, 0, 0, -1, size},
                  {1, size, size, 1, 0, 2 * size},
                  {1, 0, size, 0, 1, 3 * size},
                  {1, 0, 0, -1, 0, 4 * size}},
                 closed, true, 0};
}
inline Subpath line(int w, bool closed = false) {
  Subpath s{{}, closed, true, 0};
  for (int i = 0; i < w; ++i) s.points.push_back(Point{i ? 1 : 0, float(i), 0, 0, 1, float(i ? i : 1)});
  return s;
}
inline Node fill(std::vector<Subpath> subs, Rgba colour = {255, 255, 255, 255}) {
  return Node{true, 1, std::move(subs), colour, 1};
}
inline Node stroke(std::vector<Subpath> subs, Rgba colour = {255, 255, 255, 255}) {
  return Node{true, 0, std::move(subs), colour, 1};
}

}  // namespace t2dstream
