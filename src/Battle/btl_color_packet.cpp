// The colour packets of the battle.
#include "Battle/btl_color_packet.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_light.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

// Payload of a fade that scales the live field lights. The creator fills only the factors and the
// length; the first update captures the start colours and works out the goals. The creators here
// set no count, so each update relies on a payload that starts out zeroed. With frames 4 a colour
// fade blends at t 0, 0.25, 0.5 and 0.75, and its fifth call writes the exact end and returns 1.
struct ColorLerp {
  float ambFactor[4], dirFactor[4], ambGoal[4], dirGoal[4], ambStart[4], dirStart[4];
  uint32_t frames, count;
};
static_assert(sizeof(ColorLerp) == 104);
// Holds no end colours, because the update reads them from the battle's field light set on each
// call and so follows a change made to that set during the fade.
struct FieldLightReturn {
  float ambStart[4], dirStart[4];
  uint32_t frames, count;
};
static_assert(sizeof(FieldLightReturn) == 40);
struct ColorWork {
  float stage[4], scaleStart[4], charAmbEnd[4], charAmbStart[4], charDirEnd[4], charDirStart[4];
  uint32_t frames, count;
  uint16_t flags;
};
// Six colours of 16 bytes, two words and a half word make 106 bytes, rounded up to 108 by the
// 4-byte alignment. The creator passes this same size to the packet.
static_assert(sizeof(ColorWork) == 108);
// Start colours only: the ends come from the base scene colour, the field light set and the
// character light backup, read again on each update.
struct ReturnToBase {
  float scaleStart[4], fldAmbStart[4], fldDirStart[4], charAmbStart[4], charDirStart[4];
  uint32_t frames, count;
  uint16_t mode;
};
static_assert(sizeof(ReturnToBase) == 92);
struct OverlayTint {
  float end[4], start[4];
  uint32_t frames, count;
};
static_assert(sizeof(OverlayTint) == 40);
struct OverlayReturn {
  float start[4];
  uint32_t frames, count;
};
static_assert(sizeof(OverlayReturn) == 24);
struct UnitFadeIn {
  uint32_t frames, count;
};
static_assert(sizeof(UnitFadeIn) == 8);
// Keeps the address of the action, not its contents, so the update looks up the actor and the
// targets afresh on each call.
struct OtherUnitsFadeOut {
  GuestAddress action;
  uint32_t frames, count;
  uint16_t skill;
  uint8_t pad14[2];
};
static_assert(sizeof(OtherUnitsFadeOut) == 16);

// encounterFlags bit that keeps every unit shown during a skill; the skill row byte whose value 16
// marks a skill that fades nobody.
constexpr uint32_t kEncounterNoUnitFade = 0x8;
// The byte tested for skill 3 lies at 3 * 44 + 17 = 149 bytes from the start of the rows.
constexpr uint32_t kSkillRowBytes = 44, kSkillRowFadeByte = 17;
constexpr uint8_t kSkillKeepsUnits = 16;

// Shadow flag bits the colour packets set and clear.
constexpr uint8_t kShadowDirectional = 0x01, kShadowSmoothed = 0x02, kShadowFixedTarget = 0x04,
                  kShadowHeld = 0x10;
// Kept as raw float bits and turned into floats by qzpc_ee_float where they are used.
constexpr uint32_t kTwoPi = 0x40C90FDBu, kTenth = 0x3DCCCCCDu;

// Returns null without touching anything when no packet can be had. The creators stay correct in
// that case because payload_of passes the null on and their fill-in block is skipped.
BtlPacket* make(uint32_t kind, int32_t size, int32_t (*update)(void*), const char* sig = "ip") {
  BtlPacket* p = btlPacketCreate(kind, size);
  if (!p) return nullptr;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), sig);
  return p;
}
template <typename T>
T* payload_of(BtlPacket* p) {
  return p ? qz_guest_ptr<T>(p->payload) : nullptr;
}

// Gives a typed view of bytes inside the battle work, not a copy, so writes through the result
// change the battle's own light set.
BtlLightSet* set_at(uint8_t* bytes) { return reinterpret_cast<BtlLightSet*>(bytes); }

// Skips the copy when either side is null, so an absent live field light does not stop the rest of
// a fade.
void copy4(float* dst, const float* src) {
  if (dst && src) std::memcpy(dst, src, 16);
}

// start u + end t, component by component: products first, then the console addition.
void blend(float* out, const float* start, const float* end, float u, float t) {
  if (!out || !start || !end) return;
  // Start 0.2 and end 1.0 at t 0.25 give 0.2 * 0.75 + 1.0 * 0.25 = 0.4. The fourth component is
  // blended like the others.
  for (int i = 0; i < 4; ++i) out[i] = qzpc_ee_add(start[i] * u, end[i] * t);
}

// The common step: t and u of an update that is not the last.
struct Step {
  float t, u;
};
// Needs frames above zero. The updates ensure this by taking their final branch first when count
// has reached frames, which also covers a length of 0. Count 3 of 12 gives t 0.25 and u 0.75; t
// stays below 1, so the end colour is copied exactly by the final branch instead.
Step step_of(uint32_t n, uint32_t frames) {
  const float t = qzpc_ee_div(static_cast<float>(n), static_cast<float>(frames));
  return {t, qzpc_ee_sub(1.0f, t)};
}

// Both flags must be set. When either is missing the light updates return 1 at once, which ends
// the packet with the colours left as they are, not moved to their end values.
bool lights_gate(const BtlWork* w) {
  return w && (w->flags & (kBtlFlagLightsOn | kBtlFlagColourPackets)) == (kBtlFlagLightsOn | kBtlFlagColourPackets);
}

// Walks the four unit lists from the oldest entry. The next link is read after f has run, so f
// must not unlink or free the unit it is given.
template <typename F>
void for_each_unit(BtlWork* w, F&& f) {
  for (int side = 0; side < 4; ++side)
    for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u; u = btl_unit_at(u->next)) f(u);
}

// Null for a unit whose model is hidden or absent; the shadow steps then pass over that unit.
MdlModel* shown_model(BtlUnit* u) {
  return btlUnitIsModelShown(u) && u->model ? qz_guest_ptr<MdlModel>(u->model) : nullptr;
}

void base_scene(float* out) { btl_unpack_colour(qz_guest_read32(kBtlBaseSceneColour), out); }
void base_overlay(float* out) { btl_unpack_colour(qz_guest_read32(kBtlBaseOverlayColour), out); }

// The field colour scale: red, green and blue blended, alpha 1, stored and handed to the scene.
void put_scale(BtlWork* w, const float* start, const float* end, float u, float t) {
  // The blended scale is kept in the battle work as well as sent to the scene, because a following
  // fade takes its start colour from there.
  for (int i = 0; i < 3; ++i) w->fieldColorScale[i] = qzpc_ee_add(start[i] * u, end[i] * t);
  w->fieldColorScale[3] = 1.0f;
  btlLightCalls().field_scale(w->fieldColorScale);
}

// The effect system's pending light set from the battle's field light set.
void hand_effect_lights(const BtlLightSet* f) {
  std::memcpy(qz_g2h(kEffLightAmbient), f->ambient, 16);
  std::memcpy(qz_g2h(kEffLightDirectional), f->directional, 16);
  const float x = f->rotation[0], y = f->rotation[1], z = f->rotation[2], w = f->rotation[3];
  // Dividing 2 by the squared length lets a quaternion that is not of unit length still give a
  // pure rotation. For (0, 0, 1, 1) the squared length is 2 and s is 1, so zz and wz are 1 and the
  // rows become right (0, 1, 0), up (-1, 0, 0) and at (0, 0, 1), a quarter turn about z.
  const float s = qzpc_ee_div(2.0f, qzpc_ee_add(w * w, qzpc_ee_add(qzpc_ee_add(x * x, y * y), z * z)));
  const float xx = x * (x * s), yy = y * (y * s), zz = z * (z * s), xy = x * (y * s), xz = z * (x * s),
              yz = y * (z * s), wx = w * (x * s), wy = w * (y * s), wz = w * (z * s);
  SgMatrix m{};
  m.right = {qzpc_ee_sub(1.0f, qzpc_ee_add(yy, zz)), qzpc_ee_add(xy, wz), qzpc_ee_sub(xz, wy)};
  m.up = {qzpc_ee_sub(xy, wz), qzpc_ee_sub(1.0f, qzpc_ee_add(zz, xx)), qzpc_ee_add(yz, wx)};
  m.at = {qzpc_ee_add(wy, xz), qzpc_ee_sub(yz, wx), qzpc_ee_sub(1.0f, qzpc_ee_add(xx, yy))};
  m.flags = 3;
  std::memcpy(qz_g2h(kEffLightMatrix), &m, sizeof m);
  // Raised last, once both colours and the matrix are in place.
  qz_guest_write32(kEffLightPending, 1);
}

}  // namespace

// The two colours are factors, not targets. The goals are left to the first update, so they build
// on the lights as they stand when the packet starts to run, not when it is created.
BtlPacket* btlMainCreateColorLerpPacket(uint32_t ambient, uint32_t directional, int32_t frames) {
  BtlPacket* p = make(kBtlPacketColorLerp, sizeof(ColorLerp), btlMainFieldColorFadePacketUpdate);
  if (auto* c = payload_of<ColorLerp>(p)) {
    btl_unpack_colour(ambient, c->ambFactor);
    btl_unpack_colour(directional, c->dirFactor);
    // The length must not be negative: -1 would become 4294967295 here and the fade would
    // practically never reach its end.
    c->frames = static_cast<uint32_t>(frames);
  }
  return p;
}

// Builds the packet that brings the live field lights back to the battle's field light set. Only
// the length is stored, since the update finds the goal itself.
BtlPacket* btlCreateTimingPacket(int32_t frames) {
  BtlPacket* p = make(kBtlPacketFieldLightReturn, sizeof(FieldLightReturn), FUN_0029f760);
  if (auto* c = payload_of<FieldLightReturn>(p)) c->frames = static_cast<uint32_t>(frames);
  return p;
}

// Unlike the factors of the colour lerp, these three colours are the end values themselves. The
// flags are acted on only in the first update.
BtlPacket* btlMainCreateColorWorkPacket(uint32_t stage, uint32_t ambient, uint32_t directional, int32_t frames,
                                        uint16_t flags) {
  BtlPacket* p = make(kBtlPacketColorWork, sizeof(ColorWork), btlMainUpdateColorWorkPacket);
  if (auto* c = payload_of<ColorWork>(p)) {
    btl_unpack_colour(stage, c->stage);
    btl_unpack_colour(ambient, c->charAmbEnd);
    btl_unpack_colour(directional, c->charDirEnd);
    c->frames = static_cast<uint32_t>(frames);
    c->flags = flags;
  }
  return p;
}

BtlPacket* btlMainCreateFadePacket(int32_t frames, uint16_t mode) {
  BtlPacket* p = make(kBtlPacketReturnToBase, sizeof(ReturnToBase), btlMainUpdateFadePacket);
  if (auto* c = payload_of<ReturnToBase>(p)) {
    c->frames = static_cast<uint32_t>(frames);
    c->mode = mode;
  }
  return p;
}

BtlPacket* btlMainCreateTintPacket(uint32_t colour, int32_t frames) {
  BtlPacket* p = make(kBtlPacketOverlayTint, sizeof(OverlayTint), btlMainUpdateTintPacket);
  if (auto* c = payload_of<OverlayTint>(p)) {
    btl_unpack_colour(colour, c->end);
    c->frames = static_cast<uint32_t>(frames);
  }
  return p;
}

BtlPacket* btlMainCreateColorFadePacket(int32_t frames) {
  BtlPacket* p = make(kBtlPacketOverlayReturn, sizeof(OverlayReturn), btlMainUpdateColorFadePacket);
  if (auto* c = payload_of<OverlayReturn>(p)) c->frames = static_cast<uint32_t>(frames);
  return p;
}

BtlPacket* btlMainCreateUnitFadeInPacket(int32_t frames) {
  BtlPacket* p = make(kBtlPacketUnitFadeIn, sizeof(UnitFadeIn), btlMainUpdateUnitFadeInPacket);
  if (auto* c = payload_of<UnitFadeIn>(p)) c->frames = static_cast<uint32_t>(frames);
  return p;
}

// None of the conditions for fading is tested here; the update tests them on every call and may
// end the packet at once.
BtlPacket* btlMainCreateOtherUnitsFadeOutPacket(GuestAddress action, uint16_t skill, int32_t frames) {
  BtlPacket* p = make(kBtlPacketOtherUnitsFadeOut, sizeof(OtherUnitsFadeOut), btlMainUpdateOtherUnitsFadeOutPacket);
  if (auto* c = payload_of<OtherUnitsFadeOut>(p)) {
    c->action = action;
    c->frames = static_cast<uint32_t>(frames);
    c->skill = skill;
  }
  return p;
}

int32_t btlMainFieldColorFadePacketUpdate(void* payload) {
  auto* c = static_cast<ColorLerp*>(payload);
  BtlWork* w = btlWork();
  if (!lights_gate(w)) return 1;
  const BtlLightCalls& calls = btlLightCalls();
  float* amb = calls.fld_amb();
  float* dir = calls.fld_dir();
  if (c->count == 0) {
    copy4(c->ambStart, amb);
    copy4(c->dirStart, dir);
    // Factor 0.5 on a live component of 0.8 gives a goal of 0.4. Fixing the goals once matters,
    // because the live colours are overwritten below and multiplying them again each frame would
    // compound the factor.
    for (int i = 0; i < 4; ++i) {
      c->ambGoal[i] = c->ambStart[i] * c->ambFactor[i];
      c->dirGoal[i] = c->dirStart[i] * c->dirFactor[i];
    }
  }
  // Copies the goals instead of blending, so no rounding remains at the end. A length of 0 arrives
  // here on the first call, after the capture above.
  if (c->count >= c->frames) {
    copy4(amb, c->ambGoal);
    copy4(dir, c->dirGoal);
    return 1;
  }
  const Step s = step_of(c->count, c->frames);
  blend(amb, c->ambStart, c->ambGoal, s.u, s.t);
  blend(dir, c->dirStart, c->dirGoal, s.u, s.t);
  ++c->count;
  return 0;
}
// Same course as the colour lerp, but the goal is the field light set itself, so it undoes such a
// fade whatever its factors were.
int32_t FUN_0029f760(void* payload) {
  auto* c = static_cast<FieldLightReturn*>(payload);
  BtlWork* w = btlWork();
  if (!lights_gate(w)) return 1;
  const BtlLightCalls& calls = btlLightCalls();
  float* amb = calls.fld_amb();
  float* dir = calls.fld_dir();
  const BtlLightSet* f = set_at(w->fieldLightSet);
  if (c->count == 0) {
    copy4(c->ambStart, amb);
    copy4(c->dirStart, dir);
  }
  if (c->count >= c->frames) {
    copy4(amb, f->ambient);
    copy4(dir, f->directional);
    return 1;
  }
  const Step s = step_of(c->count, c->frames);
  blend(amb, c->ambStart, f->ambient, s.u, s.t);
  blend(dir, c->dirStart, f->directional, s.u, s.t);
  ++c->count;
  return 0;
}

QZ_NATIVE(0x29F760, FUN_0029f760, "ip");

int32_t btlMainUpdateColorWorkPacket(void* payload) {
  auto* c = static_cast<ColorWork*>(payload);
  BtlWork* w = btlWork();
  if (!lights_gate(w)) return 1;
  BtlLightSet* ch = set_at(w->charLightSet);
  if (c->count == 0) {
    // The intermediate steps send alpha 1 through put_scale, while the last step sends this colour
    // whole. Forcing its alpha to 1 keeps the two in agreement.
    c->stage[3] = 1.0f;
    copy4(c->scaleStart, w->fieldColorScale);
    copy4(c->charAmbStart, ch->ambient);
    copy4(c->charDirStart, ch->directional);
    // Done once at the start and whatever the shadow flags say; the later steps do not hand the
    // lights over again.
    hand_effect_lights(set_at(w->fieldLightSet));
    if (!(c->flags & kBtlColorWorkKeepShadows)) {
      const bool out = c->flags & kBtlColorWorkShadowsOut;
      for_each_unit(w, [&](BtlUnit* u) {
        MdlModel* m = shown_model(u);
        if (!m) return;
        // The held bit marks the shadow as claimed by this colour work. A return-to-base fade that
        // is already running sees it at its end and leaves such a shadow alone.
        m->shadow.flags |= kShadowSmoothed | kShadowFixedTarget | kShadowHeld;
        // Fading out aims at strength 0 with step 6, fading in at strength 80 with step 4.
        m->shadow.strength_target = out ? 0 : 80;
        m->shadow.strength_step = out ? 6 : 4;
        m->shadow.smoothing = qzpc_ee_float(kTenth);
        m->shadow.smoothing_angle = qzpc_ee_float(kTwoPi);
      });
    }
  }
  if (c->count >= c->frames) {
    btlLightCalls().field_scale(c->stage);
    copy4(w->fieldColorScale, c->stage);
    copy4(ch->ambient, c->charAmbEnd);
    copy4(ch->directional, c->charDirEnd);
    return 1;
  }
  const Step s = step_of(c->count, c->frames);
  put_scale(w, c->scaleStart, c->stage, s.u, s.t);
  blend(ch->ambient, c->charAmbStart, c->charAmbEnd, s.u, s.t);
  blend(ch->directional, c->charDirStart, c->charDirEnd, s.u, s.t);
  ++c->count;
  return 0;
}

int32_t btlMainUpdateFadePacket(void* payload) {
  auto* c = static_cast<ReturnToBase*>(payload);
  BtlWork* w = btlWork();
  if (!lights_gate(w)) return 1;
  const BtlLightCalls& calls = btlLightCalls();
  float* fldAmb = calls.fld_amb();
  float* fldDir = calls.fld_dir();
  BtlLightSet* ch = set_at(w->charLightSet);
  const BtlLightSet* f = set_at(w->fieldLightSet);
  const BtlLightSet* backup = set_at(w->charLightBackup);
  float base[4];
  base_scene(base);
  // The mode bits say what to leave alone, so they are inverted: mode 0 restores both unit colours
  // and shadows, and mode 6 restores neither.
  const bool unitColours = !(c->mode & kBtlFadeKeepUnitColours);
  const bool shadows = !(c->mode & kBtlFadeKeepShadows);
  if (c->count == 0) {
    copy4(c->scaleStart, w->fieldColorScale);
    copy4(c->charAmbStart, ch->ambient);
    copy4(c->charDirStart, ch->directional);
    copy4(c->fldAmbStart, fldAmb);
    copy4(c->fldDirStart, fldDir);
    // The unit colours are saved even when the mode keeps them; only the shadow part depends on
    // it.
    for_each_unit(w, [&](BtlUnit* u) {
      std::memcpy(u->colourSaved, u->effectColor, 4);
      copy4(u->lightColorSaved, u->lightColor);
      MdlModel* m = shadows ? shown_model(u) : nullptr;
      if (!m) return;
      // Dropping the held bit gives up an earlier claim on the shadow, so if it is set again by
      // the last step, a newer colour work has started in the meantime.
      m->shadow.flags = static_cast<uint8_t>((m->shadow.flags | kShadowSmoothed) & ~(kShadowFixedTarget | kShadowHeld));
      m->shadow.strength_target = 0;
      // A length of 0 takes the whole strength in one step and avoids the division. Otherwise the
      // quotient is cut to a whole byte: 100 over 30 frames gives 3.
      m->shadow.strength_step =
          c->frames == 0 ? m->shadow.strength : static_cast<uint8_t>(m->shadow.strength / c->frames);
    });
  }
  if (c->count >= c->frames) {
    calls.field_scale(base);
    copy4(w->fieldColorScale, base);
    copy4(fldAmb, f->ambient);
    copy4(fldDir, f->directional);
    copy4(ch->ambient, backup->ambient);
    copy4(ch->directional, backup->directional);
    if (unitColours) {
      float overlay[4];
      base_overlay(overlay);
      for_each_unit(w, [&](BtlUnit* u) {
        // Copies the packed base colour byte for byte, which avoids the unpacking and packing that
        // the intermediate steps need.
        std::memcpy(u->effectColor, qz_g2h(kBtlBaseSceneColour), 4);
        copy4(u->lightColor, overlay);
      });
    }
    if (shadows) {
      for_each_unit(w, [&](BtlUnit* u) {
        MdlModel* m = shown_model(u);
        if (!m || (m->shadow.flags & kShadowHeld)) return;
        m->shadow.flags =
            static_cast<uint8_t>((m->shadow.flags & ~(kShadowDirectional | kShadowFixedTarget)) | kShadowSmoothed);
        // The new shadow starts a quarter above its target elevation, capped at 1: a target of 0.6
        // starts at 0.75, and 0.9 would give 1.125 and starts at 1.
        const float slant = m->shadow.elevation_target * 1.25f;
        m->shadow.elevation = slant > 1.0f ? 1.0f : slant;
        m->shadow.elevation_rate = qzpc_ee_float(kTenth);
        // The strength restarts from 0 with a target of 160, so the returning shadow grows in from
        // nothing.
        m->shadow.strength = 0;
        m->shadow.strength_target = 160;
        m->shadow.strength_step = 6;
        m->shadow.smoothing = 1.0f;
        m->shadow.smoothing_angle = qzpc_ee_float(kTwoPi);
      });
    }
    return 1;
  }
  const Step s = step_of(c->count, c->frames);
  put_scale(w, c->scaleStart, base, s.u, s.t);
  blend(fldAmb, c->fldAmbStart, f->ambient, s.u, s.t);
  blend(fldDir, c->fldDirStart, f->directional, s.u, s.t);
  blend(ch->ambient, c->charAmbStart, backup->ambient, s.u, s.t);
  blend(ch->directional, c->charDirStart, backup->directional, s.u, s.t);
  if (unitColours) {
    // Brings the saved colour bytes to the same float scale as the base colour before the two are
    // blended.
    const float k = qzpc_ee_float(0x3B808081u);
    for_each_unit(w, [&](BtlUnit* u) {
      for (int i = 0; i < 4; ++i) {
        const float start = static_cast<float>(u->colourSaved[i]) * k;
        u->effectColor[i] = btl_pack_component(qzpc_ee_add(start * s.u, base[i] * s.t));
      }
      // The unit light is scaled down towards zero during the fade; the base overlay colour is set
      // only by the last step.
      for (int i = 0; i < 4; ++i) u->lightColor[i] = u->lightColorSaved[i] * s.u;
    });
  }
  ++c->count;
  return 0;
}

// Depends on the battle work alone, not on the light flags, so the overlay can fade while the
// lights are off.
int32_t btlMainUpdateTintPacket(void* payload) {
  auto* c = static_cast<OverlayTint*>(payload);
  BtlWork* w = btlWork();
  if (!w) return 1;
  if (c->count == 0) copy4(c->start, w->overlayColor);
  if (c->count >= c->frames) {
    copy4(w->overlayColor, c->end);
    return 1;
  }
  const Step s = step_of(c->count, c->frames);
  blend(w->overlayColor, c->start, c->end, s.u, s.t);
  ++c->count;
  return 0;
}

int32_t btlMainUpdateColorFadePacket(void* payload) {
  auto* c = static_cast<OverlayReturn*>(payload);
  BtlWork* w = btlWork();
  if (!w) return 1;
  float base[4];
  // Read on each call, so the fade follows a base overlay colour that changes while it runs.
  base_overlay(base);
  if (c->count == 0) copy4(c->start, w->overlayColor);
  if (c->count >= c->frames) {
    copy4(w->overlayColor, base);
    return 1;
  }
  const Step s = step_of(c->count, c->frames);
  blend(w->overlayColor, c->start, base, s.u, s.t);
  ++c->count;
  return 0;
}

int32_t btlMainUpdateUnitFadeInPacket(void* payload) {
  auto* c = static_cast<UnitFadeIn*>(payload);
  BtlWork* w = btlWork();
  if (!w) return 1;
  // The flush of the pending resets makes a fade-in of its own.
  if ((w->flags & kBtlFlagResetsPending) && (w->pendingResets & kBtlResetUnitFadeIn)) return 1;
  const bool last = c->count >= c->frames;
  uint8_t a = 255;
  if (!last) {
    const float t = qzpc_ee_div(static_cast<float>(c->count), static_cast<float>(c->frames));
    // Alpha rises with time: count 0 gives 0, and halfway 0.5 * 255 = 127.5 goes into the integer
    // conversion.
    a = static_cast<uint8_t>(qzpc_ee_ftoi(t * 255.0f) & 0xFF);
  }
  for (int side = kBtlSideParty; side <= kBtlSideEnemy; ++side)
    for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u; u = btl_unit_at(u->next)) {
      // Passing over units whose alpha is already at least this high means the fade never darkens
      // anyone. A unit at 200 is left alone until the rising value exceeds 200.
      if (u->modelRes == 0 || (u->options & kBtlUnitOptDead) || u->baseColor[3] >= a) continue;
      const uint8_t rgba[4] = {u->baseColor[0], u->baseColor[1], u->baseColor[2], a};
      btlUnitSetColor(u, rgba);
    }
  ++c->count;
  return last ? 1 : 0;
}

// All conditions are tested again on each call, so the fade can also end midway, leaving the
// alphas where they were.
int32_t btlMainUpdateOtherUnitsFadeOutPacket(void* payload) {
  auto* c = static_cast<OtherUnitsFadeOut*>(payload);
  BtlWork* w = btlWork();
  const BtlAction* a = btl_action_at(c->action);
  // Mend: without the battle, the action or its actor there is nobody to fade.
  if (!w || !a || !btl_unit_at(a->unit)) return 1;
  const BtlUnit* actor = btl_unit_at(a->unit);
  if (w->encounterFlags & kEncounterNoUnitFade) return 1;
  if (const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord)) {
    if (*qz_guest_ptr<uint8_t>(rows + kSkillRowBytes * c->skill + kSkillRowFadeByte) == kSkillKeepsUnits) return 1;
  }
  const uint16_t n = a->command.targetCount;
  // A side other than the party fades the others only for an action with two or more targets.
  if (n <= 1 && actor->side != kBtlSideParty) return 1;
  // Without a target class only the actor's own side is faded; otherwise 3 selects the sides of
  // bits 0 and 1.
  const uint32_t mask = btlActionHasNoTargetClass(c->action) ? (1u << actor->side) : 3u;
  const auto target_unit = [&](int i) {
    const BtlAction* t = btl_action_at(a->command.targets[i]);
    return t ? btl_unit_at(t->unit) : nullptr;
  };
  if (actor->side == kBtlSideParty) {
    if (n == 0) return 1;
    bool all_party = true;
    // At most 12 targets are looked at, whatever the count says. Targets without a unit are
    // ignored, so a party action with no target outside the party ends the packet.
    for (int i = 0; i < n && i < 12; ++i)
      if (const BtlUnit* t = target_unit(i); t && t->side != kBtlSideParty) all_party = false;
    if (all_party) return 1;
  }
  const bool last = c->count >= c->frames;
  uint8_t alpha = 0;
  if (!last) {
    const float t = qzpc_ee_div(static_cast<float>(c->count), static_cast<float>(c->frames));
    // The reverse of the fade-in: count 0 gives 255, and the last call uses the 0 set above.
    alpha = static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_sub(1.0f, t) * 255.0f));
  }
  for (int side = kBtlSideParty; side <= kBtlSideEnemy; ++side) {
    if (!(mask & (1u << side))) continue;
    for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u; u = btl_unit_at(u->next)) {
      if (u->modelRes == 0 || (u->options & kBtlUnitOptDead) || u == actor) continue;
      const uint8_t rgba[4] = {u->baseColor[0], u->baseColor[1], u->baseColor[2], alpha};
      btlUnitSetColor(u, rgba);
    }
  }
  // Must follow the fade loop, which has just dimmed any targets on the chosen sides. Writing 255
  // afterwards keeps them fully visible, including an actor who is its own target.
  for (int i = 0; i < n && i < 12; ++i)
    if (BtlUnit* t = target_unit(i)) {
      const uint8_t rgba[4] = {t->baseColor[0], t->baseColor[1], t->baseColor[2], 255};
      btlUnitSetColor(t, rgba);
    }
  ++c->count;
  return last ? 1 : 0;
}

// The signature matches the one make uses when it stores an update in a packet: an integer result
// and one pointer.
QZ_HOSTFN(btlMainFieldColorFadePacketUpdate, "ip");
QZ_HOSTFN(btlMainUpdateOtherUnitsFadeOutPacket, "ip");
QZ_HOSTFN(btlMainUpdateUnitFadeInPacket, "ip");
QZ_HOSTFN(btlMainUpdateColorWorkPacket, "ip");
QZ_HOSTFN(btlMainUpdateFadePacket, "ip");
QZ_HOSTFN(btlMainUpdateTintPacket, "ip");
QZ_HOSTFN(btlMainUpdateColorFadePacket, "ip");
