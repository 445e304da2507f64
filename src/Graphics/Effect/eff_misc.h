// The effect code's small kit: vector-unit maths on the emulated register file, the effect random
// generator (shared with the battle rules) and the flat screen colour fill.
//
// Maths routines take their inputs in, and leave their results in, fixed registers: vectors and
// quaternions in VF10 and VF11, matrix rows in VF24 to VF27 and VF28 to VF31. VF12 to VF23 are
// their scratch registers; a caller stores a result before the next call.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Random generator ----

// Four words of 128-bit shift-and-xor state, in guest memory.
struct EffRandState {
  uint32_t s[4];
};
static_assert(sizeof(EffRandState) == 16);

// The global state (used whenever a call is given a null state).
constexpr GuestAddress kEffRandGlobalState = 0x957BF0;

void effMiscRandInit(EffRandState* state, uint32_t seed);
// The next value; every draw is reported to the random-number log.
uint32_t effMiscRand(EffRandState* state);
// The next value's low 24 bits over 2^24: in [0, 1).
float effMiscRandFloat(EffRandState* state);
// The same from the global state (the form the scene's call table holds).
float effMiscRandFloat();
// The next value modulo n; n = 0 gives 0 after the draw.
uint32_t effMiscRandRange(EffRandState* state, uint32_t n);

// ---- Vector-unit maths ----

// VF10 = VF10 x VF11 (quaternions).
void effMiscQuatMultiplyVU();
// VF10 = VF10 / |VF10| over all four components.
void effMiscNormalizeVU();
// VF28..VF31 = the rotation rows of the quaternion in VF10 (taken as unit length).
void effMiscBuildRotationVU();
// VF10 = the quaternion of the Euler angles a, b, c (radians).
void effMiscEulerToQuatVU(float a, float b, float c);
// VF10 = the quaternion of the rotation rows of a 4x4 matrix (fourth words ignored).
void effMiscMatrixToQuatVU(const float* matrix);
// VF28..VF31 = rotation about x; VF24..VF27 = rotation about y.
void effMiscRotateXVU(float angle);
void effMiscRotateYVU(float angle);
// VF28..VF31 = VF28..VF31 x VF24..VF27 (each row turned by the second matrix).
void effMiscCombineRotationVU();
// out (16 floats) = the rotation by `angle` about `axis` (three floats); VF10 holds the
// normalised axis after.
void effMiscAxisAngleMatrix(float angle, const float* axis, float* out);
// VF28..VF31 = the same rows.
void effMiscAxisAngleVU(float angle, const float* axis);

// ---- Screen fill ----

// Draws the colour over the whole 640 x 448 screen; with `handle_states` non-zero the render
// states it needs are set around the draw and restored after.
void effMiscDrawScreenColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t handle_states);
// Seam for tests: the console render-state set the fill calls (null: the renderer's own).
using EffGsStateSet = int (*)(int32_t state, uint32_t value);
void effMiscUseGsStateSet(EffGsStateSet set);
// A console render-state set through that seam (all effect drawing sets them this way).
void effMiscGsStateSet(int32_t state, uint32_t value);
