// The battle-effect controllers' steps and the destroys that act on battle state: unit light and
// shadow, the light sets, unit colour, field lights and tint, the scene light override, unit
// animation and placement, the camera on a model, field of view, camera state and pad rumble.
#include <cstring>

#include "Graphics/Effect/eff_battle.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Turns a colour byte into a fraction, 255 becoming 1.0.
constexpr float kInv255 = 0.003921569f;  // 0x3B808081
constexpr float kDegToRad = 0.017453292f;  // 0x3C8EFA35
constexpr float kRestFov = 0.6981317f;     // 0x3F32B8C2, 40 degrees
constexpr float kShadowTurn = 0.15f;       // 0x3E19999A
// Option number that the animation step switches around its animate call.
constexpr int32_t kOptionEffectAnim = 4;

// Looked up on each call, so a table set by effBattleUseCalls takes effect at once.
const EffBattleCalls& calls() { return effBattleCalls(); }
EffBattleRecord* rec(GuestAddress a) { return qz_guest_ptr<EffBattleRecord>(a); }
BtlUnit* unit(GuestAddress a) { return qz_guest_ptr<BtlUnit>(a); }

const uint8_t* params(const EffBattleRecord* r) { return qz_guest_ptr<uint8_t>(r->params); }
// Reads a parameter at a byte offset; the memcpy makes alignment irrelevant. Nothing checks the
// offset against the controller's parameter length.
template <class T>
T rd(const uint8_t* p, uint32_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

// Expects eight bytes at `at`: a 32-bit duration, then 16-bit fade-in and fade-out lengths.
// Controller 1 keeps them at offset 12, the other fading controllers at 0.
BtlEplFade envelope(const EffBattleRecord* r, uint32_t at) {
  const uint8_t* p = params(r);
  return btlEplEnvelope(rd<uint32_t>(p, at), rd<uint16_t>(p, at + 4), rd<uint16_t>(p, at + 6), r->frame);
}

void unpack(const uint8_t* bytes, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = float(bytes[i]) * kInv255;
}
// a x (1 - g) + b x g per component.
void blend(float* out, const float* a, const float* b, float g, int n = 4) {
  // `out` may be the same array as `a` or `b`, since each component is read before it is written.
  const float h = qzpc_ee_sub(1.0f, g);
  for (int i = 0; i < n; ++i) out[i] = qzpc_ee_add(a[i] * h, b[i] * g);
}
// The envelope's value: fade-in from `start` to `target`, fade-out from `start` to `base`.
void faded(float* out, const BtlEplFade& f, const float* start, const float* target, const float* base, int n = 4) {
  // In a fade-out g falls from 1 to 0, so it weights the saved start: start 1.0, base 0.5 and g
  // 0.75 give 0.875. Any phase but FadeIn takes this path, so callers must keep Hold out: its g of
  // 0 would jump to the base.
  if (f.phase == BtlEplPhase::FadeIn) blend(out, start, target, f.g, n);
  else blend(out, base, start, f.g, n);
}
// Hold, Idle and Finished leave the last written value standing.
bool writes(const BtlEplFade& f) {
  return f.phase == BtlEplPhase::FadeIn || f.phase == BtlEplPhase::FadeOut || f.phase == BtlEplPhase::Direct;
}

// Valid only for controllers whose handle begins with a model word; in the colour handles that
// word is a float.
GuestAddress handle_model(const EffBattleRecord* r) { return r->handle ? qz_guest_read32(r->handle) : 0; }

// Rotation rows from the record's quaternion, then the uniform scale and the record's position;
// the controller's speed on slot 0; the model updated.
void place(const EffBattleRecord* r, GuestAddress model, float speed, float scale) {
  void* m = qz_g2h(model);
  // 96 bytes hold the 16-float matrix and, from float 16 on, the scale vector. Without scratch
  // memory the model is neither moved nor updated in this frame.
  const efftree::Scratch work(96);
  float* f = work.floats();
  if (!f) return;
  auto* matrix = reinterpret_cast<SgMatrix*>(f);
  mdlEffectBuildBasisRows(matrix, r->rotation);
  mdlTransform(m, matrix, 0);
  float* vec = f + 16;
  vec[0] = vec[1] = vec[2] = r->scale * scale;
  vec[3] = 0.0f;
  mdlScale(m, vec, 2);
  mdlTranslate(m, r->position, 2);
  mdlAnimSetSpeed(m, 0, speed);
  // Comes last, after transform and speed are set; callers read the model's helpers right after
  // this.
  mdlUpdate(m);
}

// A unit without a data unit counts as alive, as there is nothing to ask about.
bool alive(GuestAddress u) {
  const GuestAddress d = unit(u)->datUnit;
  return !d || !calls().isDead(d, 0);
}

// Walks every unit list and leaves the choice to the 4-byte selector; outside a battle nothing is
// called.
template <class F>
void each_selected(const uint8_t* selector, F fn) {
  effBattleEachUnit(0, kBtlUnitListCount - 1, [&](GuestAddress u) {
    if (btlEplUnitIsSelected(u, selector)) fn(u);
  });
}

// The unit back on its grid cell, facing home, in its idle animation.
void home(GuestAddress u) {
  float pos[4] = {}, rot[4] = {};
  calls().home(u, pos, rot, nullptr);
  calls().setPos(u, pos);
  calls().setRot(u, rot);
  calls().updateIdle(u, 0);
  // The idle fields are read only after updateIdle, so that an idle animation it may have changed
  // is the one played.
  const BtlUnit* b = unit(u);
  calls().animate(u, b->idleAnimId, 0, b->idleSpeed, b->idleMode);
}

// Units of lists 0 and 1 that have a data unit, are alive and pass `pick`, back home.
template <class F>
void restore(F pick) {
  effBattleEachUnit(0, 1, [&](GuestAddress u) {
    // The data unit is tested separately because alive() lets units without one pass.
    if (unit(u)->datUnit && pick(u) && alive(u)) home(u);
  });
}

float vlen(float x, float y, float z) { return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(x * x, y * y), z * z)); }
void normalise(float* v) {
  const float l = vlen(v[0], v[1], v[2]);
  // A zero vector is left as it is, which avoids dividing by zero.
  if (l == 0.0f) return;
  for (int i = 0; i < 3; ++i) v[i] = qzpc_ee_div(v[i], l);
}

// The shadow's starting direction: looking from high above the light point at the unit's centre.
void aim_shadow(GuestAddress u, const float* light) {
  MdlModel* m = mdl_at(unit(u)->model);
  MdlShadowState& s = m->shadow;
  // Makes the shadow directional and smoothed and drops a fixed target, so the direction computed
  // below is the one in use.
  s.flags = uint8_t((s.flags | kMdlShadowDirectional | kMdlShadowSmoothed) & ~kMdlShadowFixedTarget);
  s.smoothing = kShadowTurn;
  std::memcpy(&s.smoothing_angle, qz_g2h(kBtlEplAngleConstant), 4);
  float centre[4] = {};
  calls().sphereCenter(u, centre);
  SgMatrix rows{};
  // Raising the point by 10000 makes the direction nearly vertical, with the light's sideways
  // offset only tilting it a little.
  const float p[3] = {light[0], qzpc_ee_add(light[1], 10000.0f), light[2]};
  float a[3] = {qzpc_ee_sub(centre[0], p[0]), qzpc_ee_sub(centre[1], p[1]), qzpc_ee_sub(centre[2], p[2])};
  normalise(a);
  // The horizontal vector at right angles to the view direction. For a = (0, -0.8, 0.6) it
  // normalises to (1, 0, 0), and the cross product below gives up = (0, 0.6, 0.8).
  float r[3] = {a[2], 0.0f, -a[0]};
  normalise(r);
  const float up[3] = {qzpc_ee_sub(a[1] * r[2], a[2] * r[1]), qzpc_ee_sub(a[2] * r[0], a[0] * r[2]),
                       qzpc_ee_sub(a[0] * r[1], a[1] * r[0])};
  rows.right = {r[0], r[1], r[2]};
  rows.up = {up[0], up[1], up[2]};
  rows.at = {a[0], a[1], a[2]};
  rows.pos = {p[0], p[1], p[2]};
  SgtQuat q{};
  qzsg_SgtQuatConvertFromMatrix(&q, &rows);
  std::memcpy(s.q, &q, 16);
}

}  // namespace

// ---- 1: unit light ----

void btlEplStepUnitFadeInOut(GuestAddress a) {
  // Parameters: unit selector at 0, fade at 12, target colour bytes at 20, model speed at 24 and
  // model scale at 28.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const BtlEplFade f = envelope(r, 12);
  if (f.phase == BtlEplPhase::Finished) return;
  // The light sits at the record's position unless the handle's model has a helper 0, whose
  // position then replaces it.
  float light[4] = {r->position[0], r->position[1], r->position[2], 0.0f};
  if (const GuestAddress model = handle_model(r)) {
    place(r, model, rd<float>(p, 24), rd<float>(p, 28));
    float h[4];
    if (mdlGetHelperPosition(model, 0, h)) std::memcpy(light, h, 12);
  }
  float target[4], base[4];
  unpack(p + 20, target);
  unpack(qz_guest_ptr<uint8_t>(kBtlEplUnitLightBase), base);
  each_selected(p, [&](GuestAddress ua) {
    BtlUnit* u = unit(ua);
    // Done once per unit on frame 0, whatever the phase, and only for units that have a model to
    // carry the shadow.
    if (r->frame == 0 && (u->flags & kBtlUnitHasModel) && u->model) aim_shadow(ua, light);
    if (f.phase == BtlEplPhase::Direct) std::memcpy(u->lightColor, target, 16);
    else if (f.phase != BtlEplPhase::Hold && f.phase != BtlEplPhase::Idle) {
      // The start colour is kept in the unit itself, so each selected unit fades from its own
      // colour. It is saved again when the fade-out begins.
      if (f.save) std::memcpy(u->lightColorSaved, u->lightColor, 16);
      faded(u->lightColor, f, u->lightColorSaved, target, base);
    }
    // Written in Hold and Idle too, so the light point keeps following the moving model until the
    // effect finishes.
    std::memcpy(u->lightPoint, light, 12);
  });
}
QZ_PATCH(0x69CD1C, btlEplStepUnitFadeInOut, "vi");

// ---- 2: character light set ----

void btlEplStepColorPairFade(GuestAddress a) {
  // Fades the character light set, eight floats for two colours, towards the colour bytes at
  // offsets 8 and 12. The fade-out leads back to the backup set.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const BtlEplFade f = envelope(r, 0);
  // The handle is needed as the store for the start values; without it even a Direct write is
  // skipped.
  if (!writes(f) || !r->handle) return;
  float* set = calls().charLightSet();
  float* saved = qz_guest_ptr<float>(r->handle);
  float target[8];
  unpack(p + 8, target);
  unpack(p + 12, target + 4);
  if (f.phase == BtlEplPhase::Direct) {
    std::memcpy(set, target, 32);
    return;
  }
  // Must come before the blend, which overwrites the same set.
  if (f.save) std::memcpy(saved, set, 32);
  faded(set, f, saved, target, calls().charLightSetBackup(), 8);
}
QZ_PATCH(0x69CD38, btlEplStepColorPairFade, "vi");

// ---- 3: unit colour bytes ----

void btlEplStepUnitRgbaFade(GuestAddress a) {
  // Parameters: fade at 0, target colour bytes at 8, unit selector at 12.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const BtlEplFade f = envelope(r, 0);
  if (f.phase == BtlEplPhase::Finished) return;
  float target[4], base[4];
  unpack(p + 8, target);
  unpack(qz_guest_ptr<uint8_t>(kBtlEplColourBase), base);
  each_selected(p + 12, [&](GuestAddress ua) {
    BtlUnit* u = unit(ua);
    // Raised on each frame until the effect finishes, also in Hold and Idle when the bytes
    // themselves stay the same.
    u->flags |= kBtlUnitColourChanged;
    if (f.phase == BtlEplPhase::Direct) {
      std::memcpy(u->colour, p + 8, 4);
      return;
    }
    if (f.phase != BtlEplPhase::FadeIn && f.phase != BtlEplPhase::FadeOut) return;
    if (f.save) std::memcpy(u->colourSaved, u->colour, 4);
    float saved[4], out[4];
    // Each frame blends from the saved bytes and not from the current ones, so rounding errors do
    // not add up.
    unpack(u->colourSaved, saved);
    faded(out, f, saved, target, base);
    // Adding 0.5 before the cut to an integer rounds to nearest: halfway between 0 and 255 is
    // 127.5, stored as 128.
    for (int i = 0; i < 4; ++i) u->colour[i] = uint8_t(int32_t(qzpc_ee_add(255.0f * out[i], 0.5f)));
  });
}
QZ_PATCH(0x69CD54, btlEplStepUnitRgbaFade, "vi");

// ---- 4: field light colours ----

void btlEplStepColorValueTargetFade(GuestAddress a) {
  // Writes straight into the scene's ambient (k = 0) and directional (k = 1) colours; the field
  // light set supplies both the reference for the target and the end of the fade-out.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const BtlEplFade f = envelope(r, 0);
  if (!writes(f) || !r->handle) return;
  const float* field = calls().fieldLightSet();
  float* scene[2] = {calls().sceneAmbient(), calls().sceneDirectional()};
  float* saved = qz_guest_ptr<float>(r->handle);
  for (int k = 0; k < 2; ++k) {
    float factor[4], target[4];
    unpack(p + 8 + 4 * k, factor);
    // The colour bytes are factors on the field's own light and not absolute colours: byte 255
    // keeps it, byte 128 gives about half.
    for (int i = 0; i < 4; ++i) target[i] = factor[i] * field[4 * k + i];
    if (f.phase == BtlEplPhase::Direct) {
      std::memcpy(scene[k], target, 16);
      continue;
    }
    if (f.save) std::memcpy(saved + 4 * k, scene[k], 16);
    faded(scene[k], f, saved + 4 * k, target, field + 4 * k);
  }
}
QZ_PATCH(0x69CD70, btlEplStepColorValueTargetFade, "vi");

// ---- 5: field tint ----

void btlEplStepColorFade(GuestAddress a) {
  // Fades the first three tint components between the current tint and the colour at offset 8,
  // then back to the resting colour.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const BtlEplFade f = envelope(r, 0);
  if (!writes(f) || !r->handle) return;
  float* tint = calls().fieldTint();
  float* saved = qz_guest_ptr<float>(r->handle);
  float target[4], base[4];
  unpack(p + 8, target);
  unpack(qz_guest_ptr<uint8_t>(kBtlEplColourBase), base);
  if (f.phase == BtlEplPhase::Direct) {
    std::memcpy(tint, target, 12);
  } else {
    if (f.save) std::memcpy(saved, tint, 16);
    faded(tint, f, saved, target, base, 3);
  }
  // The fourth component is not faded but fixed at 1, and the finished tint is handed to the scene
  // after each change.
  tint[3] = 1.0f;
  calls().setFieldColourScale(tint);
}
QZ_PATCH(0x69CD8C, btlEplStepColorFade, "vi");

// ---- 6: light override ----

void btlEplStepLightFadeInOut(GuestAddress a) {
  // Parameters: fade at 0, two colours at 8 and 12, model speed at 16 and model scale at 20. The
  // colours and the matrix go to the effect light block in console data.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const BtlEplFade f = envelope(r, 0);
  if (f.phase == BtlEplPhase::Finished) return;
  const efftree::Scratch work(64);
  auto* helper = reinterpret_cast<SgMatrix*>(work.floats());
  bool have_helper = false;
  if (const GuestAddress model = handle_model(r); model && helper) {
    place(r, model, rd<float>(p, 16), rd<float>(p, 20));
    // Kept aside until the end; if the model has no helper 0, the light matrix stays untouched.
    have_helper = mdlGetHelperMatrix(model, 0, helper) != 0;
  }
  if (writes(f) && r->handle) {
    float* colour[2] = {qz_guest_ptr<float>(kEffLightAmbient), qz_guest_ptr<float>(kEffLightDirectional)};
    auto* h = qz_guest_ptr<BtlEplWideIdHandle>(r->handle);
    for (int k = 0; k < 2; ++k) {
      float target[4];
      unpack(p + 8 + 4 * k, target);
      if (f.phase == BtlEplPhase::Direct) {
        std::memcpy(colour[k], target, 16);
        continue;
      }
      if (f.save) std::memcpy(h->saved[k], colour[k], 16);
      faded(colour[k], f, h->saved[k], target, calls().fieldLightSet() + 4 * k);
    }
    // Set only after both colours are written, and only on frames that changed them.
    qz_guest_write32(kEffLightPending, 1);
  }
  // Not tied to the fade phase: during Hold and Idle the light still follows the model's helper.
  if (have_helper) std::memcpy(qz_g2h(kEffLightMatrix), helper, sizeof(SgMatrix));
}
QZ_PATCH(0x69CDA8, btlEplStepLightFadeInOut, "vi");

// ---- 7: unit animation ----

void FUN_003569e0(GuestAddress a) {
  // Parameters: selector at 0, animation at 4, mode at 6, speed at 8, the animate argument at 12
  // and a flag byte at 14.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  each_selected(p, [&](GuestAddress ua) {
    if (!alive(ua)) return;
    // Raised on each frame for as long as the effect is advanced; the animation itself starts only
    // on frame 0.
    unit(ua)->animFlags |= kBtlUnitAnimByEffect;
    if (r->frame != 0) return;
    // With flag byte 0 the option is switched off before the animation starts; it is switched on
    // afterwards in either case.
    if (p[14] == 0) calls().optionOff(ua, kOptionEffectAnim);
    calls().animate(ua, rd<uint16_t>(p, 4), rd<uint16_t>(p, 12), rd<float>(p, 8), rd<uint16_t>(p, 6));
    calls().optionOn(ua, kOptionEffectAnim);
  });
}
QZ_PATCH(0x69CDC4, FUN_003569e0, "vi");

// ---- 8: unit placement ----

void btlEplStepUnitPlacement(GuestAddress a) {
  // Parameters: selector at 0, duration at 4, model speed at 8, model scale at 12 and a nonzero
  // word at 16 to send the units home on the last frame.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const uint32_t d = rd<uint32_t>(p, 4), t = r->frame;
  if (d != 0 && t > d) return;
  if (t == d && rd<uint32_t>(p, 16) != 0) {
    // On this frame the units go home and the model is not placed any more.
    restore([&](GuestAddress u) { return btlEplUnitIsSelected(u, p) != 0; });
    return;
  }
  const GuestAddress model = handle_model(r);
  if (!model) return;
  // The same product that place() puts on the model, needed again below to take it out of the
  // helper matrix.
  const float s = r->scale * rd<float>(p, 12);
  place(r, model, rd<float>(p, 8), rd<float>(p, 12));
  const efftree::Scratch work(128);
  float* f = work.floats();
  if (!f) return;
  auto* h = reinterpret_cast<SgMatrix*>(f);
  auto* unscaled = reinterpret_cast<SgMatrix*>(f + 16);
  if (!mdlGetHelperMatrix(model, 0, h)) return;
  // The debug drawing of the helper (a battle debug switch) is left to the battle's debug layer.
  each_selected(p, [&](GuestAddress ua) {
    if (!alive(ua)) return;
    const float pos[4] = {h->pos.x, h->pos.y, h->pos.z, 1.0f};
    calls().setPos(ua, pos);
    SgMatrix inv{};
    mdlInitIdentityMatrix(&inv);
    // The helper matrix carries the model's scale. Record scale 2 times parameter 1.5 gives 3, so
    // scaling by 1/3 leaves the rotation alone for the unit.
    const float k = qzpc_ee_div(1.0f, s);
    const SgV3d sv{k, k, k};
    qzsg_SgMatrixScale(&inv, &sv, 0);
    qzsg_SgMatrixMultiply(unscaled, h, &inv);
    calls().setRotFromMat(ua, unscaled);
  });
}
QZ_PATCH(0x69CDE0, btlEplStepUnitPlacement, "vi");

// ---- 9: camera on a model ----

void btlEplStepCameraModel(GuestAddress a) {
  // Parameters: duration at 44, model speed at 48, model scale at 52 and a 16-bit value at 56 that
  // chooses how the camera is taken over.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const uint32_t d = rd<uint32_t>(p, 44), t = r->frame;
  if (d != 0 && t > d) return;
  if (t == 0) {
    // 0 resets the camera and sets up its default geometry; any other value enters state 1 without
    // the reset, so that setup is skipped.
    if (rd<int16_t>(p, 56) == 0) {
      calls().cameraSetState(1, 0, 1);
      calls().cameraSetup(0, 0, 0, 0.0f, 0x40);
    } else {
      calls().cameraSetState(1, 0, 0);
    }
  }
  // If the camera has since gone to another state, this step leaves it alone and does not fight
  // over it.
  if (calls().cameraGetState() != 1 || !r->handle) return;
  const auto* c = qz_guest_ptr<BtlEplCameraModel>(r->handle);
  if (!c->model) return;
  place(r, c->model, rd<float>(p, 48), rd<float>(p, 52));
  const efftree::Scratch work(128);
  float* f = work.floats();
  if (!f) return;
  auto* eye = reinterpret_cast<SgMatrix*>(f);
  auto* target = reinterpret_cast<SgMatrix*>(f + 16);
  // Mend: a model without helper p or p + 1 leaves the camera where it is.
  if (!mdlGetHelperMatrix(c->model, c->pair, eye) || !mdlGetHelperMatrix(c->model, uint16_t(c->pair + 1), target))
    return;
  const float e[3] = {eye->pos.x, eye->pos.y, eye->pos.z};
  const float tg[3] = {target->pos.x, target->pos.y, target->pos.z};
  const float up[3] = {eye->up.x, eye->up.y, eye->up.z};
  // Seven floats: the eye position in the first three, the look-at quaternion in the last four.
  float pose[7];
  calls().lookAt(pose + 3, e, tg, up);
  std::memcpy(pose, e, 12);
  calls().curveReset(calls().cameraCurve(), pose);
}
QZ_PATCH(0x69CDFC, btlEplStepCameraModel, "vi");

// ---- 10: field of view ----

void btlEplStepCameraFov(GuestAddress a) {
  // Blends linearly between two angles in degrees and stores radians. From 40 to 60 over 30
  // frames, frame 15 gives 50 degrees, about 0.873. Duration 0 changes nothing.
  const EffBattleRecord* r = rec(a);
  const uint8_t* p = params(r);
  const uint32_t d = rd<uint32_t>(p, 0), t = r->frame;
  if (d == 0 || t > d) return;
  const float from = rd<float>(p, 4), to = rd<float>(p, 8);
  const float w = qzpc_ee_div(float(t), float(d));
  *calls().cameraFov() = qzpc_ee_add(from, w * qzpc_ee_sub(to, from)) * kDegToRad;
}
QZ_PATCH(0x69CE18, btlEplStepCameraFov, "vi");

// Destroying the effect always returns to the resting angle, whatever value was set before it
// started.
void btlEplResetCameraFov(GuestAddress) { *calls().cameraFov() = kRestFov; }
QZ_PATCH(0x69CE10, btlEplResetCameraFov, "vi");

// ---- 11: camera state ----

void FUN_00357540(GuestAddress) {}
// The destroy has nothing to undo: the camera state chosen on frame 0 stays in force.
QZ_PATCH(0x69CE2C, FUN_00357540, "vi");

// Acts only on frame 0. The camera first goes to state 1 with default geometry, then to the state
// chosen by the word at 0; other values leave it in state 1.
void FUN_00357550(GuestAddress a) {
  const EffBattleRecord* r = rec(a);
  if (r->frame != 0) return;
  const uint8_t* p = params(r);
  calls().cameraSetState(1, 0, 1);
  calls().cameraSetup(0, 0, 0, 0.0f, 0x40);
  switch (rd<uint32_t>(p, 0)) {
    case 0: calls().cameraSetState(37, 0, 1); break;
    case 1: calls().cameraSetState(38, 0, 1); break;
    case 2: {
      const GuestAddress target = qz_guest_read32(kBtlEplSelection + 4);
      // State 39 takes the action found for the selected target as its parameter, so the selection
      // must be set before the effect starts.
      const GuestAddress action = target ? calls().findAction(target) : 0;
      // Mend: without a target or its action the camera stays in state 1 ("NOP").
      if (action) calls().cameraSetState(39, action, 1);
      break;
    }
    default: break;
  }
  // A nonzero byte at 4 also sends home the living units of lists 0 and 1, without any selector.
  if (p[4]) restore([](GuestAddress) { return true; });
}
QZ_PATCH(0x69CE34, FUN_00357550, "vi");

// ---- 12: rumble ----

void mdlEffectStartRumble(GuestAddress a) {
  // The pattern starts once, on frame 0, and again after FUN_00357ba0 has rewound the record. Its
  // four 16-bit values sit four bytes apart.
  const EffBattleRecord* r = rec(a);
  if (r->frame != 0) return;
  const uint8_t* p = params(r);
  // The pad service starts the pattern only when the vibration setting (game flag 0x183) is on.
  calls().startRumble(rd<uint16_t>(p, 0), rd<uint16_t>(p, 4), rd<uint16_t>(p, 8), rd<uint16_t>(p, 12));
}
QZ_PATCH(0x69CE50, mdlEffectStartRumble, "vi");

// Ends the rumble together with the effect, even if the pattern's total time has not run out.
void mdlEffectStopRumble(GuestAddress) { calls().stopRumble(); }
QZ_PATCH(0x69CE48, mdlEffectStopRumble, "vi");
