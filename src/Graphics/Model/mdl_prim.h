// 3D debug shapes for tools and effect debugging, in RGBA bytes; each sets the render states it
// needs and puts them back afterwards when its last argument is not 0.
#pragma once
#include <cstdint>

struct SgMatrix;

// A size x size pixel square centred on the projected point.
void primQuad3D(const float* point, const uint8_t* rgba, float size, int32_t set_states);
void primLine3D(const float* start, const float* end, const uint8_t* rgba, int32_t set_states);
// The matrix's three axes from its position, x red, y blue, z green.
void primAxisLine3D(const SgMatrix* matrix, float length, int32_t set_states);
// A 20-segment wire circle in the plane of the matrix's right and at axes (identity when null).
void primCircleLine3D(const float* centre, float radius, const uint8_t* rgba, const SgMatrix* matrix,
                      int32_t set_states);
// 18 circles.
void primSphereLine3D(const float* centre, float radius, const uint8_t* rgba, int32_t set_states);
// 8 rings and 20 lines.
void primCylinderLine3D(const float* centre, float radius, float height, const uint8_t* rgba, int32_t set_states);
