// The flat ground fan that the shadow ring and the sector marker draw: one engine atomic whose
// geometry has 34 vertices (the centre, then 33 rim vertices, the last closing the circle) and 32
// triangles (0, k + 2, k + 1) of one material, with prelit colours, under an identity frame.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgpGeometry;

constexpr int32_t kQFanVertices = 34;
constexpr int32_t kQFanTriangles = 32;
constexpr uint32_t kQFanGeometryFlags = 0x4A;
constexpr float kQFanHeight = 5.0f;
constexpr float kQFanStep = 0.19634955f;  // a 32nd of a turn

struct QFan {
  GuestAddress atomic;    // 0 when it could not be made
  GuestAddress material;  // 0 when it could not be made
};

// The centre at (0, 5, 0) and the rim of the given radius at height 5 from +X towards +Z.
void QFan_WriteCircle(SgpGeometry* geometry, float radius);
// Makes the fan: the material in `colour` (RGBA bytes), a circle of `radius`, the 34 prelit
// colours from `prelit` (4 bytes each), the bounding sphere of the result; the atomic holds the
// only reference to the geometry.
QFan QFan_Build(const uint8_t* colour, float radius, const uint8_t* prelit);
