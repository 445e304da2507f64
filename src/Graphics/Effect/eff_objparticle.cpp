// Object-particle helpers: direction entries drawn from the effect generator, the palette tint on
// the vector unit's colour register, and the for-all-atomics colour callbacks.
#include "Graphics/Effect/eff_objparticle.h"

#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_misc.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"

namespace {

// Sets up object-particle directions and applies their colours. mdlEffectInitDirectionEntry gives
// an entry its unit direction, speed, start angle and variant, and mdlEffectMultiplyPaletteColorVU
// later uses that variant as its place in the six-colour palette. The tint multiplies the vector
// unit's colour register in place, so the base colour must be loaded before it. The two atomic
// callbacks work on materials instead: one writes their colour, the other sets the geometry flag
// for modulating by it.
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kModulateByMaterialColor = 0x40;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

// A palette colour as four floats times the palette scale.
void unpack(uint32_t c, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = float((c >> (8 * i)) & 0xFF) * kEffColorScale;  // a palette colour's channels before the blend
}

SgpGeometry* geometry_of(SgpAtomic* atomic) {
  return atomic && atomic->geometry ? qz_guest_ptr<SgpGeometry>(atomic->geometry) : nullptr;
}

}  // namespace

void mdlEffectInitDirectionEntry(GuestAddress record, EffDirectionEntry* e) {
  const auto* r = qz_guest_ptr<EffObjectParticleRecord>(record);
  const EffObjectParticleParams& p = r->params;
  float d[3];
  if (p.randomDirection) {
    for (float& v : d) v = sub(effMiscRandFloat(nullptr), 0.5f) * 2.0f;
  } else {
    for (int i = 0; i < 3; ++i) d[i] = p.direction[i];
  }
  const float len2 = add(add(d[0] * d[0], d[1] * d[1]), d[2] * d[2]);
  // A zero vector has no direction to normalise, so it becomes straight up along y.
  if (len2 == 0.0f) {
    e->direction[0] = 0.0f, e->direction[1] = 1.0f, e->direction[2] = 0.0f;
  } else {
    const float k = qzpc_ee_rsqrt(1.0f, len2);
    for (int i = 0; i < 3; ++i) e->direction[i] = d[i] * k;
  }
  const float v = p.speedVariation;
  // Speed 10, variation 0.4 and a draw of 0.5 give 10 * (0.6 + 0.2) = 8.
  e->speed = p.speed * add(sub(1.0f, v), effMiscRandFloat(nullptr) * v);
  e->startAngle = effMiscRandFloat(nullptr) * kTwoPi;
  if (p.variantMode == 2) {
    // Uses the entry's index, so e must lie in the record's own array; index 7 gives variant 1.
    e->variant = int8_t(((qz_h2g(e) - r->directions) / sizeof(EffDirectionEntry)) % 6);
  } else if (p.variantMode == 1) {
    e->variant = int8_t(effMiscRand(nullptr) % 6u);
  } else {
    // Not a palette index: the palette tint expects 0 to 5.
    e->variant = -1;
  }
}

void mdlEffectMultiplyPaletteColorVU(const EffObjectParticleRecord* r, const EffDirectionEntry* e, int32_t t) {
  const EffObjectParticleParams& p = r->params;
  const int32_t v = e->variant;
  float c[4];
  // Below 6 the step f would be 0 and the divisions by it fail, so the colour stays fixed.
  if (p.paletteCycle < 6) {
    unpack(p.palette[v], c);
  } else {
    const int32_t f = p.paletteCycle / 6;
    // With cycle 60, t 25 and variant 1, f is 10, h is 3, n is 4 and m is 0.5, an even blend of
    // colours 3 and 4.
    const int32_t h = (t / f + v) % 6;
    const int32_t n = (h + 1) % 6;
    const float m = qzpc_ee_div(float(t % f), float(f));
    float a[4], b[4];
    unpack(p.palette[h], a);
    unpack(p.palette[n], b);
    for (int i = 0; i < 4; ++i) c[i] = add(a[i] * sub(1.0f, m), b[i] * m);
  }
  float* reg = qzpc_vu0.vf[kEffColorVf];
  for (int i = 0; i < 4; ++i) reg[i] = reg[i] * c[i];
}

SgpAtomic* mdlEffectSetAllColors(SgpAtomic* atomic, void* packed_colour) {
  SgpGeometry* g = geometry_of(atomic);
  if (!g) return atomic;
  const uint32_t colour = *static_cast<const uint32_t*>(packed_colour);
  for (int32_t i = 0; i < g->matList.count; ++i) {
    const GuestAddress m = qz_guest_read32(g->matList.materials + 4u * uint32_t(i));
    if (!m) continue;
    uint8_t* rgba = qz_guest_ptr<SgpMaterial>(m)->colour;
    for (int k = 0; k < 4; ++k) rgba[k] = uint8_t(colour >> (8 * k));
    if (rgba[3] > 254) rgba[3] = 254;  // an engine material's alpha of 255 is stored as 254
  }
  return atomic;
}

SgpAtomic* mdlEffectSetFlag40(SgpAtomic* atomic, void*) {
  if (SgpGeometry* g = geometry_of(atomic)) g->flags |= kModulateByMaterialColor;
  return atomic;
}
