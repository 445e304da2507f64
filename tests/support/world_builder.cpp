// Builder of world chunk bodies (see world_builder.h).
#include "world_builder.h"

#include <utility>

namespace worldbuild {

// A count in bits 16 to 23 wins over the flags: 0x00030080 gives 3 sets, 0x80 alone 2, 0x04 alone
// 1.
int tex_sets(uint32_t format) {
  if (format & 0x00FF0000) return int((format >> 16) & 0xFF);
  if (format & 0x80) return 2;
  return (format & 0x04) ? 1 : 0;
}

std::vector<uint8_t> material_list_chunk(const std::vector<uint32_t>& textures, uint32_t stamp) {
  ChunkBuilder b;
  b.begin(8, ChunkBuilder::stamped(stamp)).begin(1).u32(uint32_t(textures.size()));
  for (uint32_t t : textures) b.u32(t);
  b.end().end();
  return b.build();
}
Sector leaf(int vertices, std::vector<std::vector<uint16_t>> tris) {
  Sector s;
  for (int i = 0; i < vertices; ++i) s.vertices.insert(s.vertices.end(), {float(i), float(i) + 0.5f, -float(i)});
  s.tris = std::move(tris);
  return s;
}
Sector plane(int32_t type, float value, Sector left, Sector right, float lv, float rv) {
  Sector s;
  s.plane = true;
  s.type = type;
  s.value = value;
  s.leftValue = lv;
  s.rightValue = rv;
  s.children = {std::move(left), std::move(right)};
  return s;
}

namespace {

struct Counts {
  int planes = 0, worlds = 0, vertices = 0, triangles = 0;
};
// Adds to `c`, so the caller starts from zeros. Vertices or triangles set on a plane are not
// counted, just as put_sector does not write them.
void count(const Sector& s, Counts& c) {
  if (s.plane) {
    ++c.planes;
    for (const Sector& k : s.children) count(k, c);
    return;
  }
  ++c.worlds;
  c.vertices += int(s.vertices.size() / 3);
  c.triangles += int(s.tris.size());
}

// Writes the left subtree and then the right one inside the plane's own chunk. A plane needs both
// children, since they are indexed without a test.
void put_sector(ChunkBuilder& b, const Sector& s, uint32_t format, int sets) {
  if (s.plane) {
    // The two words after the value are 1 for a child that is a world sector and 0 for a plane.
    b.begin(10).begin(1).u32(uint32_t(s.type)).f32(s.value).u32(!s.children[0].plane).u32(!s.children[1].plane);
    b.f32(s.leftValue).f32(s.rightValue).end();
    put_sector(b, s.children[0], format, sets);
    put_sector(b, s.children[1], format, sets);
    b.end();
    return;
  }
  const uint32_t V = uint32_t(s.vertices.size() / 3), T = uint32_t(s.tris.size());
  b.begin(9).begin(1, ChunkBuilder::stamped(s.version)).u32(s.base).u32(T).u32(V);
  for (float f : s.bounds) b.f32(f);
  b.u32(0).u32(0);
  // A native format still announces its counts and box, but no geometry follows them.
  if (!(format & kNative)) {
    if (V) {
      for (float f : s.vertices) b.f32(f);
      if (format & kNormals)
        for (uint32_t i = 0; i < V; ++i) b.u32(0x00FF0000u + i);
      // Too few colours repeat: with 2 given, vertex 3 takes colour 1.
      if (format & kPrelit)
        for (uint32_t i = 0; i < V; ++i) b.u32(s.prelit.empty() ? 0x11223300u + i : s.prelit[i % s.prelit.size()]);
      // Set and vertex number make each pair distinct: vertex 2 has (1, 2) in set 1.
      for (int k = 0; k < sets; ++k)
        for (uint32_t i = 0; i < V; ++i) b.f32(float(k)).f32(float(i));
    }
    for (const auto& t : s.tris)
      for (uint16_t v : t) b.u16(v);
  }
  b.end().begin(3).bytes(s.extension).end().end();
}


}  // namespace

std::vector<uint8_t> world_body(const WorldShape& w) {
  Counts c;
  // The totals stand in the struct ahead of the sectors, so the tree is walked once before
  // anything is written.
  count(w.root, c);
  const int sets = tex_sets(w.format);
  ChunkBuilder b;
  b.begin(1).u32(!w.root.plane).f32(-1).f32(-2).f32(-3).u32(uint32_t(c.triangles));
  b.u32(uint32_t(c.vertices + w.totalsDelta)).u32(uint32_t(c.planes)).u32(uint32_t(c.worlds)).u32(uint32_t(w.colSector));
  b.u32(w.format);
  for (float f : w.bounds) b.f32(f);
  for (uint32_t i = 0; i < w.structExtra; ++i) b.bytes({0xEE});
  b.end();
  b.bytes(w.materialList.empty() ? material_list_chunk(w.textures, w.listStamp) : w.materialList);
  put_sector(b, w.root, w.format, sets);
  b.begin(3).end();
  return b.build();
}

// Built from the bottom up, each turn making the tree so far a right child: depth 2 gives 2 planes
// and 3 empty world sectors, depth 0 a single empty one.
Sector spine(int depth) {
  Sector s = leaf(0);
  for (int i = 0; i < depth; ++i) s = plane(0, 0, leaf(0), std::move(s), 0, 0);
  return s;
}

}  // namespace worldbuild
