// Builder of geometry chunks (type 15) for tests and fuzz seeds, on top of ChunkBuilder: the
// struct chunk (counts, prelit colours, texture-coordinate sets, triangles in the stored order
// vertex 1, vertex 0, material, vertex 2, morph targets), a material list chunk of plain
// untextured materials and an extension chunk with given data chunks. Written apart from the
// engine's writer. The counts are written as given, so a test can make them lie.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "chunk_builder.h"

struct GeometryChunk {
  struct Triangle {
    uint16_t v0, v1, v2, material;
  };
  struct Target {
    float sphere[4] = {0, 0, 0, 0};
    int32_t hasPositions = 0, hasNormals = 0;
    std::vector<float> positions, normals;  // written as given (3 per vertex when sound)
  };
  struct DataChunk {
    uint32_t pluginId;
    std::vector<uint8_t> payload;
  };

  uint32_t format = 0;
  int32_t triangleCount = 0, vertexCount = 0, targetCount = 1;
  std::vector<uint8_t> prelit;                 // RGBA per vertex
  std::vector<std::vector<float>> texCoords;   // one (u, v) array per set
  std::vector<Triangle> triangles;
  std::vector<Target> targets = {Target{}};
  int32_t materials = 0;                       // plain materials in the list
  uint32_t structStamp = ChunkBuilder::kStamp;
  uint32_t listStamp = ChunkBuilder::kStamp;
  std::optional<uint32_t> structLength;        // the struct chunk's length word as given
  std::vector<DataChunk> extension;

  // Counts, arrays and one morph target for v vertices and the triangles, in a sound shape.
  static GeometryChunk sound(int32_t vertices, const std::vector<Triangle>& triangles, uint32_t format, int32_t materials);
  // The whole chunk, header included; `truncate` cuts it to that many bytes.
  std::vector<uint8_t> build(std::optional<size_t> truncate = std::nullopt) const;
  // Appends the chunk to a builder.
  void add_to(ChunkBuilder& b) const;
};

// A material list chunk (8) of `materials` white, opaque, untextured materials.
void plain_material_list(ChunkBuilder& b, int32_t materials, uint32_t stamp = ChunkBuilder::kStamp);
