// Builder of clump streams for tests.
#include "clump_builder.h"

#include <algorithm>

#include "geometry_builder.h"

namespace clump {

// A ready-made chunk goes in byte for byte, and the other fields of g are then ignored.
void geometry(ChunkBuilder& b, const Geometry& g) {
  if (!g.chunk.empty()) {
    b.bytes(g.chunk);
    return;
  }
  std::vector<GeometryChunk::Triangle> triangles;
  // Corners wrap round the vertices: with 4 of them, triangle 3 is 3, 0, 1. Without vertices no
  // triangle is made, which also keeps the modulo from dividing by zero.
  for (int32_t t = 0; g.vertices > 0 && t < g.triangles; ++t) {
    const auto v = [&](int32_t k) { return static_cast<uint16_t>((t + k) % g.vertices); };
    triangles.push_back({v(0), v(1), v(2), 0xFFFF});
  }
  GeometryChunk c = GeometryChunk::sound(g.vertices, triangles, 0, 0);
  std::copy(g.sphere.begin(), g.sphere.end(), c.targets[0].sphere);
  c.structStamp = g.stamp;
  c.add_to(b);
}

namespace {

void atomic(ChunkBuilder& b, const Atomic& a) {
  b.begin(20).begin(1).u32(static_cast<uint32_t>(a.frame)).u32(static_cast<uint32_t>(a.geometry)).u32(a.flags);
  if (a.structBytes >= 16) b.u32(0);
  // Three words are always written, so a structBytes of 12 stops there, 16 adds the zero word, and
  // 20 adds one filler word after it.
  for (uint32_t n = 16; n < a.structBytes; n += 4) b.u32(0xA5A5A5A5);
  b.end();
  if (a.own) geometry(b, *a.own);
  b.begin(3).bytes(a.extension).end().end();
}

}  // namespace

std::vector<uint8_t> body(const Clump& c) {
  ChunkBuilder b;
  // The count knobs change only the numbers written; the lists below keep their real lengths.
  b.begin(1)
      .u32(static_cast<uint32_t>(c.atomicCount.value_or(static_cast<int32_t>(c.atomics.size()))))
      .u32(static_cast<uint32_t>(c.lightCount.value_or(static_cast<int32_t>(c.lights.size()))))
      .u32(0);
  for (uint32_t n = 12; n < c.structBytes; n += 4) b.u32(0);
  b.end();
  b.begin(14).begin(1).u32(static_cast<uint32_t>(c.frames.size()));
  for (const Frame& f : c.frames) {
    for (float m : f.matrix) b.f32(m);
    b.u32(static_cast<uint32_t>(f.parent)).u32(f.flags);
  }
  b.end();
  // One empty extension per frame follows the struct, inside the frame list.
  for (size_t i = 0; i < c.frames.size(); ++i) b.begin(3).end();
  b.end();
  b.begin(26).begin(1).u32(static_cast<uint32_t>(c.geometryCount.value_or(static_cast<int32_t>(c.geometries.size())))).end();
  for (const Geometry& g : c.geometries) geometry(b, g);
  b.end();
  for (const Atomic& a : c.atomics) atomic(b, a);
  for (const Light& l : c.lights) {
    b.begin(1).u32(static_cast<uint32_t>(l.frame)).end();
    b.begin(18).begin(1).f32(l.radius).f32(l.red).f32(l.green).f32(l.blue).f32(l.minusCos).u32(l.typeAndFlags).end();
    b.begin(3).end().end();
  }
  b.begin(3).end();
  return b.build();
}

std::vector<uint8_t> chunk(const Clump& c) {
  ChunkBuilder b;
  b.begin(16).bytes(body(c)).end();
  return b.build();
}

std::vector<uint8_t> atomic_body(const Atomic& a, const Geometry& g) {
  Atomic own = a;
  // The geometry has to sit inside the atomic chunk, so it replaces any the copy already had.
  own.own = g;
  ChunkBuilder b;
  atomic(b, own);
  std::vector<uint8_t> out = b.build();
  // Drops the atomic chunk's own 12-byte header and keeps what it encloses.
  return std::vector<uint8_t>(out.begin() + ChunkBuilder::kHeader, out.end());
}

Clump many(int32_t frames, int32_t geometries, int32_t atomics, int32_t vertices) {
  Clump c;
  c.frames.clear();
  for (int32_t i = 0; i < frames; ++i) {
    Frame f;
    // Makes a binary tree: frames 1 and 2 hang from 0, frames 3 and 4 from 1.
    f.parent = i == 0 ? -1 : (i - 1) / 2;
    f.matrix[9] = static_cast<float>(i);
    c.frames.push_back(f);
  }
  for (int32_t i = 0; i < geometries; ++i) {
    Geometry g;
    g.vertices = vertices;
    g.sphere = {0, 0, 0, static_cast<float>(i + 1)};
    c.geometries.push_back(g);
  }
  for (int32_t i = 0; i < atomics; ++i) {
    Atomic a;
    // Atomics go round the frames and geometries in turn, so both counts must be above zero when
    // atomics are asked for.
    a.frame = i % frames;
    a.geometry = i % geometries;
    c.atomics.push_back(a);
  }
  return c;
}

}  // namespace clump
