// The life of a particle node: the emitter tick, the per-point children, the projection of the
// points into particle tanks and onto the draw queues, the node setters, the emitter shapes
// (the shared update skeleton and all eleven shapes) and particle trails.
#pragma once
#include <cstdint>

#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_tree_internal.h"

// Fields of the emitter parameters read by the update, the projection and the shapes.
constexpr uint32_t kEffParamsPosition = 0x00;
constexpr uint32_t kEffParamsRotation = 0x10;
constexpr uint32_t kEffParamsEmitRateRandom = 0x28;
constexpr uint32_t kEffParamsQueueSlot = 0x54;  // u16
constexpr uint32_t kEffParamsSizeRandom = 0x6C;
constexpr uint32_t kEffParamsAngleRandom = 0x98;
constexpr uint32_t kEffParamsPrewarm = 0xBD;  // u8
constexpr uint32_t kEffParamsShape = 0xC8;    // the shape's own words start here

// Console data the shapes read at every use.
constexpr GuestAddress kEffSpawnRandomBase = 0x7CADB0;  // f32 U of the spawn-count randomisation
constexpr GuestAddress kEffPhaseRange = 0x7CAE50;       // f32 V: range of random phases and angles
constexpr GuestAddress kEffWaveUp = 0x69C4F0;           // 16-byte up vector of the wave
constexpr GuestAddress kEffAngleUnit = 0x7CAE64;        // f32: radians per angle unit
constexpr GuestAddress kEffHeadingOffset = 0x7CAE00;    // f32: subtracted from cone-angle headings
constexpr GuestAddress kEffBezierReference = 0x69C4C0;  // 16 bytes: the Bezier chord normal's reference
constexpr GuestAddress kEffBoundedCentre = 0x957A80;    // 16 bytes: the bounded sphere's local centre
constexpr GuestAddress kEffSwayAxis = 0x69C500;         // 16 bytes: the sway axis outside local space

// Particle-tank lock properties.
enum EffTankProperty : uint32_t {
  kEffTankPosition = 0x1,
  kEffTankColor = 0x2,
  kEffTankSize = 0x4,
  kEffTankRotation = 0x20,
  kEffTankUv2 = 0x80,
};
constexpr uint32_t kEffTankLockWrite = 0x40000000;
constexpr uint32_t kEffTankCountChanged = 0x00800000;

// ---- Node update and projection ----
int32_t mdlEffectAdvanceEmitter(EffEmitter* emitter);
void ParticleUpdateScaled(GuestAddress node, float scale);
void ParticleProjectVertices(GuestAddress node, float scale);
void FUN_00332200(GuestAddress emitter);
void mdlEffectStoreQuadA(EffEmitter* emitter, const float* position);
void mdlEffectStoreQuadB(EffEmitter* emitter, const float* rotation);
void mdlEffectLoadQuadA(const EffEmitter* emitter, float* out);
void mdlEffectLoadQuadB(const EffEmitter* emitter, float* out);
void EffEmitterApplyScale(EffEmitter* emitter, float scale);
void mdlEffectQueueGeometryBlock(GuestAddress block, uint16_t slot);
// VF28..VF31 to and from the four rows of a 64-byte block in guest memory.
void effectVuStoreBasis(float* matrix);
void effectVuLoadBasis(const float* matrix);
// VF28..VF31 = the emitter matrix: the rotation rows of the working quaternion and the working
// position as the fourth row.
void effEmitterBuildMatrixVU(const EffEmitter* emitter);
// out = x·VF28 + y·VF29 + z·VF30 + VF31 of the point p (w ignored).
void effEmitterCarryVU(const float* p, float* out);
// The emitter matrix parked in a 64-byte block on the engine scratch stack (the calls made for a
// point may change the vector unit's registers), reloaded before each use. Off (or when the stack
// is full) it leaves points as they are.
class EffEmitterBasis {
 public:
  EffEmitterBasis(const EffEmitter* emitter, bool build);
  // out = p carried to world space (x R0 + y R1 + z R2 + T); a copy when off.
  void carry(const float* p, float* out) const;
  // out = v turned (x R0 + y R1 + z R2); a copy when off.
  void turn(const float* v, float* out) const;

 private:
  efftree::Scratch block_;
  bool on_;
};
// Into [-pi, pi] by steps of 2 pi (console adds).
float effAngleWrap(float angle);

// ---- Emitter shapes ----
void spawnVuNormalize10();
int32_t EffWaveUpdate(EffEmitter* emitter);
int32_t EffWaveApplyScale(EffEmitter* emitter, float scale);
int32_t EffMotionEmitterUpdate(EffEmitter* emitter);
int32_t EffMotionApplyScale(EffEmitter* emitter, float scale);
int32_t EffConeEmitterUpdate(EffEmitter* emitter);
int32_t EffConeApplyScale(EffEmitter* emitter, float scale);
int32_t mdlEffectUpdateHelixEmitter(EffEmitter* emitter);
int32_t EffEmitterKind3ApplyScale(EffEmitter* emitter, float scale);
int32_t mdlEffectUpdateOrbitEmitter(EffEmitter* emitter);
int32_t EffEmitterKind4ApplyScale(EffEmitter* emitter, float scale);
int32_t EffConeAngleEmitterUpdate(EffEmitter* emitter);
int32_t EffConeAngleApplyScale(EffEmitter* emitter, float scale);
int32_t EffBezierEmitterUpdate(EffEmitter* emitter);
int32_t EffBezierApplyScale(EffEmitter* emitter, float scale);
int32_t mdlEffectUpdateFloorEmitter(EffEmitter* emitter);
int32_t EffEmitterKind8ApplyScale(EffEmitter* emitter, float scale);
int32_t mdlEffectUpdateBoundedEmitter(EffEmitter* emitter);
int32_t EffEmitterKind9ApplyScale(EffEmitter* emitter, float scale);
int32_t mdlEffectUpdateSwirlEmitter(EffEmitter* emitter);
int32_t EffEmitterKind10ApplyScale(EffEmitter* emitter, float scale);
int32_t EffSwayParticleUpdate(EffEmitter* emitter);
int32_t EffSwayParticleApplyScale(EffEmitter* emitter, float scale);

// ---- Trails ----
void mdlEffectUpdateParticleTrail(EffEmitter* emitter, EffParticlePoint* point);

// ---- Draw passes ----
constexpr GuestAddress kEffDrawColorScale = 0x7CAF08;  // f32
// The drawers themselves are declared with the layer draw (eff_layer.h).
constexpr GuestAddress kEffObjectScaleVector = 0x69C4E0;  // 16 bytes
