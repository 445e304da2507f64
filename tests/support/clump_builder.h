// Builder of clump streams for tests: a clump chunk (16) with its struct of counts, frame list
// (14), geometry list (26) of plain geometry chunks (15, made by the geometry builder: no prelit
// colours, no texture coordinates, one morph target with positions, no materials), atomic chunks (20), light
// entries (struct with the frame index, light chunk 18) and an empty extension. Written from the
// format, apart from the engine's writers. Every field is valid by default; the knobs break one
// thing each.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chunk_builder.h"

namespace clump {

struct Frame {
  std::array<float, 12> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // right, up, at, position
  int32_t parent = -1;
  uint32_t flags = 0;
};

struct Geometry {
  int32_t vertices = 3;
  int32_t triangles = 0;
  std::array<float, 4> sphere = {0, 0, 0, 1};  // centre and radius of the morph target
  uint32_t stamp = ChunkBuilder::kStamp;       // of the geometry's struct chunk
  // The whole geometry chunk as given, in place of the plain one (another format, materials,
  // plug-in data).
  std::vector<uint8_t> chunk;
};

struct Atomic {
  int32_t frame = 0;
  int32_t geometry = 0;
  uint32_t flags = 5;
  uint32_t structBytes = 16;       // 12: without the reserved word; 20: one word more
  std::optional<Geometry> own;     // its own geometry chunk (clumps with an empty geometry list)
  std::vector<uint8_t> extension;  // data chunks of the atomic's extension, as given
};

struct Light {
  int32_t frame = 0;
  float radius = 0, red = 1, green = 1, blue = 1, minusCos = 0;
  uint32_t typeAndFlags = 0x10003;
};

struct Clump {
  std::vector<Frame> frames{Frame{}};
  std::vector<Geometry> geometries;
  std::vector<Atomic> atomics;
  std::vector<Light> lights;
  // Knobs: counts as written in place of the true ones, and a clump struct longer than 12 bytes.
  std::optional<int32_t> atomicCount, lightCount, geometryCount;
  uint32_t structBytes = 12;
};

// One geometry chunk with its header.
void geometry(ChunkBuilder& b, const Geometry& g);
// The clump chunk's body (what follows its header), or the whole chunk.
std::vector<uint8_t> body(const Clump& c);
std::vector<uint8_t> chunk(const Clump& c);
// The body of a stand-alone atomic chunk: struct, own geometry chunk, empty extension.
std::vector<uint8_t> atomic_body(const Atomic& a, const Geometry& g);

// A clump of `atomics` atomics over `frames` frames sharing `geometries` geometries of
// `vertices` vertices each (the benchmark's and the seeds' larger clumps).
Clump many(int32_t frames, int32_t geometries, int32_t atomics, int32_t vertices);

}  // namespace clump
