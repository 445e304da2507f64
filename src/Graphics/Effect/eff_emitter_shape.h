// The emitter shape skeleton as the shapes' own files use it: the parameter reader, the console
// float and random helpers the shapes share, the shape record of spawn, move and prewarm steps,
// the update skeleton itself, the direction and scale helpers, and the motion law that the cone,
// cone-angle and floor shapes share.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Graphics/Effect/eff_emitter.h"

namespace effshape {

float add(float a, float b);
float sub(float a, float b);
float rnd();
uint32_t rnd_int();
float f32_at(GuestAddress a);
// 2 (r - 0.5) of a fresh draw.
float signed_unit();
// R(b, f) = b x ((1 - f) + f x r).
float randomised(float b, float f);

struct Params {
  uint8_t* p;
  float f(uint32_t off) const {
    float v;
    std::memcpy(&v, p + off, 4);
    return v;
  }
  int32_t i(uint32_t off) const {
    int32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
  }
  int16_t h(uint32_t off) const {
    int16_t v;
    std::memcpy(&v, p + off, 2);
    return v;
  }
  uint8_t b(uint32_t off) const { return p[off]; }
  const float* v(uint32_t off) const { return reinterpret_cast<const float*>(p + off); }
};
Params params_of(const EffEmitter* e);
inline bool local_space(const EffEmitter* e) { return e->flags & 1u; }
// The particle's index in the emitter's points.
inline int32_t index_of(const EffEmitter* e, const EffParticlePoint* pt) {
  return int32_t(pt - qz_guest_ptr<EffParticlePoint>(e->points));
}

// The skeleton's three words at the end of every shape's state.
struct SkeletonWords {
  float sizeFactor, angleOffset, angleScale;
};

// How a shape takes the skeleton's prewarm mode.
enum class Prewarm : uint8_t {
  kSkeleton,  // random age drawn after the spawn, the shape's closed-form prewarm step, age + 1
  kNone,      // spawned as at any tick: no random age, no history copy, no age + 1
  kInSpawn,   // the spawn step draws and sets the age itself; the history copy and age + 1 follow
  kNoAge,     // no random age and no prewarm step; the history copy and age + 1 follow
};

// One shape's own steps inside the skeleton. `prewarm` of spawn says whether the first tick is
// in prewarm mode (only kInSpawn shapes read it).
struct Shape {
  uint32_t stateBytes;     // the shape's state record as this code lays it out
  uint32_t skeletonWords;  // offset of the skeleton's three words
  bool rotates;            // builds the rotation basis
  void (*spawn)(EffEmitter*, const EffEmitterBasis&, EffParticlePoint*, uint8_t* state, bool prewarm);
  void (*move)(EffEmitter*, const EffEmitterBasis&, EffParticlePoint*, uint8_t* state, int32_t age);
  void (*prewarm)(EffEmitter*, const EffEmitterBasis&, EffParticlePoint*, uint8_t* state, int32_t age);
  Prewarm prewarmMode = Prewarm::kSkeleton;
};

// The update skeleton over the shape of table row `row`.
int32_t skeleton(EffEmitter* e, const Shape& shape, uint16_t row);

// position += dir x k, x, y and z each a console add.
void add_scaled(float* position, const float* dir, float k);
// d made unit (spawnVuNormalize10), then M x d unless local space.
void spawn_direction(const EffEmitter* e, const EffEmitterBasis& basis, float* d);
// Working = base x scale for the common size-track words and the shape's own.
void apply_scale(EffEmitter* e, float scale, std::initializer_list<uint32_t> own);

// ---- The motion law of the motion, cone and cone-angle shapes ----
struct MotionState {
  float direction[3];
  float speed;
  SkeletonWords words;
};
static_assert(sizeof(MotionState) == 28);
struct MotionWords {
  uint32_t radius, radiusRandom, speed, speedRandom, acceleration, gravity;
};
constexpr MotionWords kMotionWords = {0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC};
constexpr MotionWords kConeWords = {0xC8, 0xCC, 0xD8, 0xDC, 0xE0, 0xE4};
// Speed and radius draws and the spawn point along the direction d.
void motion_place(EffEmitter* e, const MotionWords& w, EffParticlePoint* pt, uint8_t* raw, const float* d);
// The cone's move and prewarm steps.
void cone_move(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, int32_t age);
void cone_prewarm(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, int32_t age);

// ---- The wave's spawn, shared with the sway ----
// The wave spawn with the axis from the vector at `up`; `after_speed`, when given, makes its own
// draws between the speed draw and the amplitude draws.
void wave_spawn_with(EffEmitter* e, const EffEmitterBasis& basis, EffParticlePoint* pt, uint8_t* raw, GuestAddress up,
                     void (*after_speed)(EffEmitter*, uint8_t* raw));

}  // namespace effshape
