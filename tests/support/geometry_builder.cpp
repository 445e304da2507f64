/*
 * Builds geometry chunks in two steps: sound() fills a GeometryChunk with matching counts and
 * arrays, and add_to() serialises whatever the fields then hold. Because nothing is cross-checked
 * on writing, a test can change a field between the two steps to get a malformed chunk. build()
 * runs add_to() on a fresh builder, while add_to() alone nests the chunk in a larger stream.
 */
#include "geometry_builder.h"

GeometryChunk GeometryChunk::sound(int32_t vertices, const std::vector<Triangle>& tris, uint32_t format,
                                   int32_t materials) {
  GeometryChunk c;
  c.format = format;
  c.vertexCount = vertices;
  c.triangleCount = static_cast<int32_t>(tris.size());
  c.triangles = tris;
  c.materials = materials;
  if (format & 0x8) c.prelit.assign(4 * static_cast<size_t>(vertices), 0x80);
  uint32_t sets = (format >> 16) & 0xFF;
  // A nonzero set count in bits 16 to 23 wins over the flags: 0x00030004 gives three sets, while
  // plain 0x84 gives two and 0x4 one.
  if (!sets) sets = (format & 0x80) ? 2 : (format & 0x4) ? 1 : 0;
  for (uint32_t s = 0; s < sets; ++s) {
    std::vector<float> uv;
    for (int32_t i = 0; i < vertices; ++i) {
      // U is shifted by the set number so that sets differ: vertex 2 gets (0.5, 1.0) in set 0 and
      // (1.5, 1.0) in set 1.
      uv.push_back(0.25f * static_cast<float>(i) + static_cast<float>(s));
      uv.push_back(0.5f * static_cast<float>(i));
    }
    c.texCoords.push_back(uv);
  }
  Target t;
  t.hasPositions = vertices > 0 ? 1 : 0;
  for (int32_t i = 0; i < vertices; ++i) {
    t.positions.insert(t.positions.end(), {static_cast<float>(i), static_cast<float>(i % 3), -1.0f});
  }
  if (format & 0x10) {
    t.hasNormals = vertices > 0 ? 1 : 0;
    for (int32_t i = 0; i < vertices; ++i) t.normals.insert(t.normals.end(), {0.0f, 1.0f, 0.0f});
  }
  t.sphere[3] = 5.0f;
  // Exactly one target, agreeing with targetCount, which keeps its default of 1.
  c.targets = {t};
  return c;
}

void GeometryChunk::add_to(ChunkBuilder& b) const {
  b.begin(15);
  b.begin(1, structLength ? ChunkBuilder::Knobs{structStamp, *structLength, 0} : ChunkBuilder::stamped(structStamp));
  b.u32(format).u32(static_cast<uint32_t>(triangleCount)).u32(static_cast<uint32_t>(vertexCount));
  b.u32(static_cast<uint32_t>(targetCount));
  b.bytes(prelit);
  for (const auto& set : texCoords)
    for (float f : set) b.f32(f);
  // Vertex 1 goes before vertex 0, so {v0 5, v1 6, v2 7, material 0} is stored as 6, 5, 0, 7.
  for (const Triangle& t : triangles) b.u16(t.v1).u16(t.v0).u16(t.material).u16(t.v2);
  for (const Target& t : targets) {
    for (float f : t.sphere) b.f32(f);
    b.u32(static_cast<uint32_t>(t.hasPositions)).u32(static_cast<uint32_t>(t.hasNormals));
    // Arrays are written whatever the two flags say, so clearing a flag alone leaves its floats in
    // the stream.
    for (float f : t.positions) b.f32(f);
    for (float f : t.normals) b.f32(f);
  }
  b.end();
  plain_material_list(b, materials, listStamp);
  b.begin(3);
  for (const DataChunk& d : extension) b.chunk(d.pluginId, d.payload);
  b.end();
  b.end();
}

std::vector<uint8_t> GeometryChunk::build(std::optional<size_t> truncate) const {
  ChunkBuilder b;
  add_to(b);
  return b.build(truncate);
}

void plain_material_list(ChunkBuilder& b, int32_t materials, uint32_t stamp) {
  b.begin(8, ChunkBuilder::stamped(stamp));
  b.begin(1).u32(static_cast<uint32_t>(materials));
  // One word per material must precede the material chunks; with zero materials only the count
  // word is written.
  for (int32_t i = 0; i < materials; ++i) b.u32(0xFFFFFFFF);
  b.end();
  for (int32_t i = 0; i < materials; ++i) {
    // A white, opaque, untextured material with unit surface properties.
    b.begin(7);
    b.begin(1).u32(0).u32(0xFFFFFFFF).u32(0).u32(0).f32(1.0f).f32(1.0f).f32(1.0f).end();
    b.begin(3).end();
    b.end();
  }
  b.end();
}
