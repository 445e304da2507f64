// Builder of world chunk bodies for tests and fuzz seeds: a tree of plane sectors and world
// sectors written as the world chunk lays them out (the world struct, a material list, the root
// sector chunk, the extension), with knobs for the faults of hostile streams. The material list
// is the test stand-in's: a struct chunk {count, one texture word a material}.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "chunk_builder.h"

namespace worldbuild {

constexpr uint32_t kNormals = 0x10, kPrelit = 0x08, kNative = 0x01000000, kOverlap = 0x40000000;

struct Sector {
  bool plane = false;
  int32_t type = 0;  // plane axis as a byte offset: 0, 4, 8
  float value = 0, leftValue = 0, rightValue = 0;
  std::vector<Sector> children;  // left, right
  // A world sector: vertex positions (3 a vertex), triangles as stored (4 values), the material
  // window base and the struct chunk's stamp.
  std::vector<float> vertices;
  std::vector<std::vector<uint16_t>> tris;
  uint32_t base = 0;
  uint32_t version = ChunkBuilder::kStamp;
  std::vector<uint8_t> extension;  // data chunks of the world sector's extension, as given
  // Prelit colours, one word a vertex (empty: a pattern of near-black ones), and the sector's
  // bounding box (inf, sup).
  std::vector<uint32_t> prelit;
  std::array<float, 6> bounds = {-1, -2, -3, 1, 2, 3};
};

// A world sector of n vertices (i, i + 0.5, -i) and the given triangles.
Sector leaf(int vertices, std::vector<std::vector<uint16_t>> tris = {});
Sector plane(int32_t type, float value, Sector left, Sector right, float leftValue, float rightValue);
// A right spine `depth` plane sectors deep, each with an empty world sector on its left.
Sector spine(int depth);

struct WorldShape {
  Sector root;
  uint32_t format = kOverlap;
  std::vector<uint32_t> textures = {0, 0, 0};
  int totalsDelta = 0;       // added to the announced vertex total
  uint32_t structExtra = 0;  // bytes appended to the world struct
  int32_t colSector = 0;
  uint32_t listStamp = ChunkBuilder::kStamp;
  std::vector<uint8_t> materialList;  // a whole material list chunk in place of the stand-in's
  std::array<float, 6> bounds = {100, 100, 100, -100, -100, -100};  // the world's box (sup, inf)
};

std::vector<uint8_t> material_list_chunk(const std::vector<uint32_t>& textures, uint32_t stamp = ChunkBuilder::kStamp);
// The number of texture-coordinate sets a format gives.
int tex_sets(uint32_t format);
// The world chunk's body (what follows its 12-byte header).
std::vector<uint8_t> world_body(const WorldShape& shape);

}  // namespace worldbuild
