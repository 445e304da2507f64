// Battle unit animation: starting animations, the per-frame step, the stance from the status, the
// timing answers and the animation packets.
#include "Battle/btl_unit_anim.h"

#include <cstring>

#include "Battle/btl_boss.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Battle animation ids with a fixed role.
constexpr int32_t kAnimStance = 0, kAnimWalk = 1, kAnimAilment = 3, kAnimDown = 9, kAnimFollow13 = 13,
                  kAnimHeld15 = 15, kAnimLowHp = 17, kAnimDead = 18, kAnimFollow24 = 24, kAnimFollow25 = 25;
// Both bits live in animFlags. The hold bit is set when animation 7 or 15 starts with usable hold
// values and makes the per-frame step stop the model. The other bit suppresses the automatic walk
// and stance switches for one completed step, which clears it at its end, so it has to be set
// again for each further frame.
constexpr uint16_t kAnimFlagHold = 0x4, kAnimFlagByEffect = 0x8;
constexpr uint32_t kMoveDoubleSpeed = 0x4;
constexpr uint32_t kOptStance = 0x20;
constexpr uint16_t kMotionMoving = 0x1;
constexpr int32_t kDisplayUpdate = 4;  // display option kind 4
constexpr uint32_t kSlotBlend = 264;   // the model's slot-0 blend value (1.0 when no blend runs)
// The ailment mask covers bits 0 to 19 except bit 8, which is the haste bit. Slow (0x20) is
// therefore inside the mask and haste is not. The down bit lies just above the mask and is checked
// on its own.
constexpr uint32_t kAilmentStatus = 0xFFEFF, kDownStatus = 0x100000;
constexpr uint32_t kSlowStatus = 0x20, kHasteStatus = 0x100;
constexpr int32_t kHeroWeaponNoBlend = 6;
// The model option bits of modes 0 to 7: mode 1 loops.
constexpr uint8_t kModeOptions[8] = {0, 1, 0, 0, 0, 0, 0, 0};

// The call table needs a pointer of precisely this type, so the wrapper converts the arguments and
// drops any answer of mdlAnimSet.
void anim_set(void* m, int32_t slot, int32_t index, int32_t blend, int32_t options) {
  mdlAnimSet(m, slot, index, blend, options);
}
int32_t dat_is_dead(GuestAddress u, int32_t delta) { return datCalcIsDead(u, delta); }

BtlUnitAnimCalls default_calls() {
  BtlUnitAnimCalls c{};
  c.boss_anim_index = btlBossGetUnitAnimation;
  c.boss_return_blend = func_002f9560;
  c.actor_geometry = btlUnitGetActorGeometry;
  c.held_weapon_type = datCalcGetHeldWeaponType;
  c.is_low_hp = datCalcIsLowHp;
  c.chk_bad_status = datCalcChkBadStatus;
  c.is_dead = dat_is_dead;
  c.bad_status_no_down = datCalcGetBadStatusNoDown;
  c.scenario_mode = datGetScenarioMode;
  c.rand = datCalcRand;
  c.anim_set = anim_set;
  c.anim_set_speed = mdlAnimSetSpeed;
  c.anim_frame = mdlAnimGetCurrentFrame;
  c.anim_set_frame = mdlAnim00318770;
  c.anim_duration = mdlAnimGetDurationInFrameById;
  c.anim_has_entry = mdlAnimHasEntry;
  c.anim_is_placeholder = mdlAnimEntryIsPlaceholder;
  c.option_on = FUN_00287b20;
  c.option_off = FUN_00287cf0;
  c.shake_packet = btlUnitCreateResNullifiedAnimPacket;
  c.knock_back_packet = btlUnitCreateArcMovePacket;
  c.dodge_packet = btlUnitCreateEnmDodgeAnimPacket;
  return c;
}
// The table is built on first use, which avoids any dependence on the order of static
// initialisation. It is handed out by reference, so a table installed through btlUnitAnimUseCalls
// is seen by the very next call.
BtlUnitAnimCalls& calls() {
  static BtlUnitAnimCalls c = default_calls();
  return c;
}

BtlUnit* unit_at(GuestAddress a) { return btl_unit_at(a); }
// Mend: a null unit (a battle without a winner's unit, for one) counts as a unit without a model
// instead of a read of guest address 0.
bool has_model(const BtlUnit* u) { return u && (u->state & kBtlUnitStateModel) != 0; }
// Callers check has_model first, because the model address means nothing while the state bit is
// clear.
void* model_of(const BtlUnit* u) { return qz_g2h(u->model); }
DatUnit* dat_of(const BtlUnit* u) { return u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }

// The entry of a battle animation id, or false when the index lies past the table.
bool entry_of(BtlUnit* u, int32_t anim, BtlAnimEntry& e) {
  // The cast to unsigned lets one comparison reject negative indices as well as those past the
  // end. The entry is then copied out of guest memory, so callers hold a private snapshot and not
  // a pointer into the table.
  const auto index = static_cast<uint32_t>(btlUnitGetAnimIndex(u, anim));
  if (index >= u->animCount) return false;
  std::memcpy(&e, qz_g2h(u->animTable + 10 * index), sizeof e);
  return true;
}

// (int)(frames / (speed x (percent / 100))).
int32_t scaled_frames(float frames, int16_t percent, float speed) {
  // With 30 frames, 150 percent and speed 2 the rate is 3 and the answer 10. Both divisions use
  // the EE helper, so a zero percent or speed follows its rule for division by zero and not the
  // host's.
  const float rate = speed * qzpc_ee_div(static_cast<float>(percent), 100.0f);
  return qzpc_ee_ftoi(qzpc_ee_div(frames, rate));
}

bool finished(const BtlUnit* u) { return *qz_guest_ptr<uint8_t>(u->model + kMdlAnimSlotEnded) == 1; }
float slot_blend(const BtlUnit* u) {
  float v;
  std::memcpy(&v, qz_g2h(u->model + kSlotBlend), 4);
  return v;
}
int32_t current_frame(const BtlUnit* u) { return qzpc_ee_ftoi(calls().anim_frame(model_of(u), 0)); }

uint8_t read8(GuestAddress a) { return *qz_guest_ptr<uint8_t>(a); }
int16_t read_i16(GuestAddress a) {
  int16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}
// The table address is read from its guest word at each call, so a table that moves is followed.
// The charId is not checked and must have a row.
GuestAddress enemy_row(const BtlUnit* u) {
  return qz_guest_read32(kBtlEnemyModelTableWord) + kBtlEnemyModelRowBytes * u->charId;
}
GuestAddress member_row(const BtlUnit* u) {
  // Character 1 has one row per held weapon type instead of a single row, so the answer can change
  // with the equipment and needs a valid data unit.
  if (u->charId == 1) {
    const auto type = static_cast<uint32_t>(calls().held_weapon_type(dat_of(u)));
    return qz_guest_read32(kBtlHeroActorTableWord) + kBtlHeroActorRowBytes * type;
  }
  return qz_guest_read32(kBtlMemberActorTableWord) + kBtlMemberActorRowBytes * u->charId;
}
bool attack_anim(int32_t anim) { return anim >= 4 && anim <= 6; }

// The blend of the return to the stance after a play-once animation.
int16_t return_blend(BtlUnit* u, int32_t anim) {
  // btlUnitAnimate stores this value in idleBlend when it starts a mode 0 animation, and
  // back_to_stance reads it when that animation ends. Zero does not always mean a hard cut, since
  // back_to_stance may then choose a blend of its own.
  switch (anim) {
    case 2: case 7: case 8: case 10: case 11: case 19: case 21: case 22:
      return 0;
    case 4: case 5: case 6:
      if (u->side != kBtlSideParty) return 0;
      return calls().held_weapon_type(dat_of(u)) == kHeroWeaponNoBlend ? 0 : 5;
    default: {
      BtlAnimEntry e;
      return entry_of(u, anim, e) ? static_cast<int16_t>(e.blendFrames) : 0;
    }
  }
}

void back_to_stance(BtlUnit* u) {
  // The blend is taken from the first source that has one: the boss answer, a positive idleBlend,
  // then the table entry of stance 3, 13 or 17. Other stances start without a blend. With stance
  // 3, idleBlend 0 and an index past the table, the answer is 6. The boss call also receives the
  // address of animFlags and so is able to change them.
  int32_t blend = calls().boss_return_blend(u, &u->animFlags);
  if (blend == -1) {
    if (u->idleBlend > 0) {
      blend = u->idleBlend;
    } else {
      blend = 0;
      if (u->idleAnimId == kAnimAilment || u->idleAnimId == kAnimFollow13 || u->idleAnimId == kAnimLowHp) {
        BtlAnimEntry e;
        blend = entry_of(u, u->idleAnimId, e) ? e.blendFrames : 6;
      }
    }
  }
  btlUnitAnimate(qz_h2g(u), u->idleAnimId, blend, u->idleSpeed, u->idleMode);
}

// Each family holds its unit (payload word 0) while it lives.
int32_t hold_unit(void* payload) {
  // Only the first four payload bytes are read, which is why one helper serves payloads of
  // different types. Each init must be matched by one destroy, or packetCount stays off balance. A
  // null unit is skipped in both.
  GuestAddress a;
  std::memcpy(&a, payload, 4);
  if (BtlUnit* u = unit_at(a)) ++u->packetCount;
  return 0;
}
int32_t release_unit(void* payload) {
  GuestAddress a;
  std::memcpy(&a, payload, 4);
  if (BtlUnit* u = unit_at(a)) --u->packetCount;
  return 0;
}

// The unit address must stay the first field, because hold_unit and release_unit read it without
// knowing the type. The id is unsigned, so -1 is kept as 0xFFFF and fails the range check when the
// packet runs.
struct AnimPayload {
  GuestAddress unit;
  uint16_t anim;
  int16_t blend;
  float speed;
  int16_t mode;
  uint8_t pad14[2];
};
static_assert(sizeof(AnimPayload) == 16);
struct FramePayload {
  GuestAddress unit;
  int16_t frame;
  uint8_t pad6[2];
};
static_assert(sizeof(FramePayload) == 8);
struct BlendPayload {
  GuestAddress unit;
  int16_t blend;
  uint8_t pad6[2];
  float speed;
  int16_t mode;
  uint8_t pad14[2];
};
static_assert(sizeof(BlendPayload) == 16);

template <typename T>
T* make(BtlPacket*& p, uint32_t kind, int32_t (*init)(void*), int32_t (*update)(void*), int32_t (*destroy)(void*)) {
  // The packet comes back through the reference and the typed payload as the result. When creation
  // fails both are null, and the create functions then return the null packet to their caller.
  p = btlPacketCreate(kind, sizeof(T));
  if (!p) return nullptr;
  // The scheduler calls every callback with the payload as "ip"; the init and destroy answer 0.
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "ip");
  return qz_guest_ptr<T>(p->payload);
}

}  // namespace

BtlUnitAnimCalls btlUnitAnimDefaultCalls() { return default_calls(); }
// The table is copied, so the caller's object may go away afterwards. Its entries are called
// without a null check, so a replacement should start from the default table and change just what
// it needs.
void btlUnitAnimUseCalls(const BtlUnitAnimCalls* c) { calls() = c ? *c : default_calls(); }

// ---- Queries ----

int32_t btlUnitGetAnimIndex(BtlUnit* u, int32_t anim) {
  // The id is not checked against the row length: 26 would read the first byte of the next row.
  // Callers keep to 0 to 25.
  const auto a = static_cast<uint32_t>(anim);
  switch (u->side) {
    case kBtlSideParty:
    case kBtlSideSemblan:
      return read8(kBtlAnimMap + kBtlAnimMapRow * u->side + a);
    case kBtlSideEnemy: {
      // Only -1 falls through to the enemy row of the map; a boss answer of 0 is a real index and
      // is used as it stands.
      const int32_t boss = calls().boss_anim_index(u, anim);
      return boss != -1 ? boss : read8(kBtlAnimMap + kBtlAnimMapRow + a);
    }
    default:
      return 0;
  }
}

// Without a model the answer is 0, which is also the id of the normal stance. A side 0 or 1 unit
// without a model whose idleAnimId is 0 therefore counts as standing idle.
int32_t btlUnitGetCurrentAnimId(const BtlUnit* u) { return has_model(u) ? u->animId : 0; }

int32_t btlUnitGetAnimFrame(const BtlUnit* u) { return has_model(u) ? current_frame(u) : 0; }

// The side is read before has_model gets to test for null, so the caller must pass a real unit
// here, unlike in btlUnitIsPlayingIdleAnim.
int32_t btlUnitIsPlayingMoveAnim(const BtlUnit* u) {
  return u->side < 2 && has_model(u) && u->animId == kAnimWalk ? 1 : 0;
}

int32_t btlUnitIsPlayingIdleAnim(const BtlUnit* u) {
  return u && u->side <= 1 && btlUnitGetCurrentAnimId(u) == u->idleAnimId ? 1 : 0;
}

// Answers whether the unit's model can really show the id: the mapped index must have an entry,
// and that entry must not be a placeholder. The stance choice asks this before it settles on 17 or
// 18.
int32_t btlUnitAnimPending(BtlUnit* u, int32_t anim) {
  if (!has_model(u)) return 0;
  const int32_t index = btlUnitGetAnimIndex(u, anim);
  return calls().anim_has_entry(model_of(u), 0, index) && calls().anim_is_placeholder(model_of(u), 0, index) != 1
             ? 1
             : 0;
}

// The action point is given in frames of playing time, not in frames of the animation. An action
// point at 24 in an entry of 50 percent comes 48 frames after the start at speed 1.
int32_t btlUnitGetAnimFrameCount(BtlUnit* u, int32_t anim, float speed) {
  BtlAnimEntry e;
  if (!entry_of(u, anim, e)) return 0;
  return scaled_frames(static_cast<float>(e.actFrame), e.speedPercent, speed);
}

// A negative third value means that the entry has no such frame and gives 0, the same answer as a
// missing entry.
int32_t func_00283750(BtlUnit* u, int32_t anim, float speed) {
  BtlAnimEntry e;
  if (!entry_of(u, anim, e) || e.third < 0) return 0;
  return scaled_frames(static_cast<float>(e.third), e.speedPercent, speed);
}

// The length comes from the model and the table supplies only the speed. If the index lies past
// the table, the plain length is returned and the speed argument has no effect.
int32_t btlUnitGetModelAnimFrameCount(GuestAddress unit, int32_t anim, float speed) {
  BtlUnit* u = unit_at(unit);
  if (!has_model(u)) return 0;
  const float d = calls().anim_duration(model_of(u), 0, btlUnitGetAnimIndex(u, anim));
  BtlAnimEntry e;
  if (entry_of(u, anim, e)) return scaled_frames(d, e.speedPercent, speed);
  return qzpc_ee_ftoi(d);
}

int32_t btlUnitGetAnimBlendFrames(BtlUnit* u, int32_t anim) {
  BtlAnimEntry e;
  if (!has_model(u) || !entry_of(u, anim, e)) return 6;
  return e.blendFrames;
}

// This only stores the value. The model receives it at the next btlUnitUpdateAnimation that is not
// holding a frame, and starting another animation overwrites it.
void btlUnitSetAnimSpeed(float speed, BtlUnit* u) {
  if (has_model(u)) u->animSpeed = speed;
}

void btlUnitSetRandomAnimFrame(GuestAddress unit) {
  BtlUnit* u = unit_at(unit);
  if (!u) return;
  // The number is drawn before the model is checked, with a range of 0 when there is no model.
  // Moving the check up would change how many draws are made and so the random values that later
  // callers get.
  const int32_t r = calls().rand(btlUnitGetModelAnimFrameCount(unit, btlUnitGetCurrentAnimId(u), 1.0f));
  if (has_model(u)) calls().anim_set_frame(model_of(u), 0, static_cast<float>(r));
}

void btlUnit00283c00(BtlUnit* u, int32_t frame) {
  if (has_model(u)) calls().anim_set_frame(model_of(u), 0, static_cast<float>(frame));
}

// Any id outside 4 to 6 counts as one hit. An enemy row has one count for all three attacks, while
// a member row keeps one every four bytes: animation 5 gives k = 1 and reads offset 28. Member 4
// has a separate table of 16-bit counts.
int32_t func_00283c70(BtlUnit* u, int32_t anim) {
  if (!attack_anim(anim)) return 1;
  const uint32_t k = static_cast<uint32_t>(anim - 4);
  if (u->side == kBtlSideEnemy) return read_i16(enemy_row(u) + 26);
  if (u->charId == 4) return read_i16(kBtlMember4HitCounts + 2 * k);
  return read_i16(member_row(u) + 24 + 4 * k);
}

// In a member row this value directly follows the count of the same attack, so each attack takes a
// pair of four bytes. Animation 6 has its count at offset 32 and this value at 34. Member 4 has no
// exception here and reads its ordinary row.
int32_t func_00283e40(BtlUnit* u, int32_t anim) {
  if (!attack_anim(anim)) return 0;
  const uint32_t k = static_cast<uint32_t>(anim - 4);
  uint16_t v;
  const GuestAddress at = u->side == kBtlSideEnemy ? enemy_row(u) + 28 : member_row(u) + 26 + 4 * k;
  std::memcpy(&v, qz_g2h(at), 2);
  return v;
}

// Zero tells the caller that there is no schedule. For member 4 the id must already be 4 to 6,
// since it is not checked: animation 5 gives the base plus 8.
GuestAddress func_00283fe0(BtlUnit* u, int32_t anim) {
  if (u->side == kBtlSideEnemy || u->charId != 4) return 0;
  return kBtlMember4HitSchedule + 8 * static_cast<uint32_t>(anim - 4);
}

// ---- Starting and stepping ----

void btlUnitAnimate(GuestAddress unit, int32_t anim, int32_t blend, float speed, int32_t mode) {
  BtlUnit* u = unit_at(unit);
  if (!u) return;
  // The mode is recorded even for a unit without a model, whereas animId and everything below it
  // change only when there is a model to play on.
  u->animMode = static_cast<uint16_t>(mode);
  if (!has_model(u)) return;
  u->animId = static_cast<uint16_t>(anim);
  const int32_t index = btlUnitGetAnimIndex(u, anim);
  BtlAnimEntry e{};
  const bool has_entry = entry_of(u, anim, e);
  // The entry's percent and the requested speed multiply: 150 percent at speed 2 gives 3. Without
  // an entry the speed is 1 and the request is ignored.
  u->animSpeed = has_entry ? qzpc_ee_div(static_cast<float>(e.speedPercent), 100.0f) * speed : 1.0f;
  // The unsigned comparison catches negative modes too, so every mode outside 0 to 7 loops. The
  // table holds only 0 or 1, which leaves the bits of 0x60 free and makes the addition below the
  // same as setting them.
  int32_t options = static_cast<uint32_t>(mode) > 7 ? 1 : kModeOptions[mode];
  if (speed != 1.0f && (attack_anim(anim) || anim == 11)) options += 0x60;
  calls().anim_set(model_of(u), 0, index, blend, options);
  calls().anim_set_speed(model_of(u), 0, u->animSpeed);
  // The sphere, height and radius follow the animation, because id 9 selects a block of its own
  // for party and enemy units. Starting another id brings the ordinary block back. A zero address
  // keeps the previous values.
  if (const GuestAddress g = calls().actor_geometry(u, anim)) {
    BtlGeometryBlock b;
    std::memcpy(&b, qz_g2h(g), sizeof b);
    u->sphereOffset[0] = static_cast<float>(b.x);
    u->sphereOffset[1] = static_cast<float>(b.y);
    u->sphereOffset[2] = static_cast<float>(b.z);
    u->height = static_cast<float>(b.height);
    u->radius = static_cast<float>(b.radius);
  }
  if (anim == 7 || anim == kAnimHeld15) {
    // An action point of 12 with a third value of 20 lets the animation run to frame 12 and then
    // stand still for 20 updates. The count is used up by btlUnitUpdateAnimation and is set again
    // only by a new start.
    if (has_entry && e.actFrame >= 0 && e.third > 0) {
      u->animFlags |= kAnimFlagHold;
      u->holdFrame = e.actFrame;
      u->holdFrames = e.third;
    }
  } else {
    u->animFlags &= static_cast<uint16_t>(~kAnimFlagHold);
  }
  // Mode 0 is the one whose end leads to back_to_stance, so only it prepares a return blend. The
  // other modes leave idleBlend alone.
  if (mode == 0) u->idleBlend = return_blend(u, anim);
}

void btlUnitUpdateAnimation(BtlUnit* u) {
  if (!has_model(u)) return;
  void* m = model_of(u);
  // While a frame is held the step ends here, so neither the walk and stance switches nor the mode
  // rules run, and the effect bit is not cleared. Once holdFrames reaches 0 the animation
  // continues, although the hold bit is still set.
  if ((u->animFlags & kAnimFlagHold) && current_frame(u) >= u->holdFrame && u->holdFrames > 0) {
    calls().anim_set_speed(m, 0, 0.0f);
    --u->holdFrames;
    return;
  }
  // Setting the speed again on every step is what ends a hold and what brings in a value from
  // btlUnitSetAnimSpeed. It also undoes the stop of mode 3 for a moment, which that case then
  // repeats within the same step.
  calls().anim_set_speed(m, 0, u->animSpeed);
  const GuestAddress g = qz_h2g(u);
  if (!(u->animFlags & kAnimFlagByEffect)) {
    // On sides 0 and 1 a unit that already walks is left alone, so its walk does not restart each
    // frame. When the movement ends, the walk gives way to the stance over 6 frames, unless the
    // walk is itself the stance.
    if (u->motion & kMotionMoving) {
      if (!(u->side <= 1 && u->animId == kAnimWalk))
        btlUnitAnimate(g, kAnimWalk, 4, (u->moveOptions & kMoveDoubleSpeed) ? 2.0f : 1.0f, 1);
    } else if (u->side <= 1 && u->animId == kAnimWalk && u->idleAnimId != kAnimWalk) {
      btlUnitAnimate(g, u->idleAnimId, 6, u->idleSpeed, u->idleMode);
    }
  }
  // Read after the walk and stance switches, which may have just started something else. The mode
  // tested below is likewise the one that the new animation set.
  const int32_t current = btlUnitGetCurrentAnimId(u);
  switch (u->animMode) {
    case 0:
      // The comparison with idleAnimId keeps an ended stance from being started over and over.
      if (finished(u) && current != u->idleAnimId) back_to_stance(u);
      break;
    case 3:
      // The freeze at the action point waits until the blend has completed, so the model does not
      // stop in a half-mixed pose. If the action point is 0 or there is no entry, it stops as soon
      // as the blend is done.
      if (slot_blend(u) >= 1.0f && current_frame(u) >= btlUnitGetAnimFrameCount(u, current, 1.0f))
        calls().anim_set_speed(m, 0, 0.0f);
      break;
    case 4:
      // Modes 4 to 7 each lead to a fixed follow-up once the first animation has ended. The
      // follow-up starts in mode 1 or 2, which have no case here, so the chain goes no further.
      if (finished(u) && current != kAnimFollow13) btlUnitAnimate(g, kAnimFollow13, 0, 1.0f, 1);
      break;
    case 5:
      if (finished(u) && current != kAnimHeld15) btlUnitAnimate(g, kAnimHeld15, 0, 1.0f, 2);
      break;
    case 6:
      if (finished(u) && current != kAnimFollow24) btlUnitAnimate(g, kAnimFollow24, 0, 1.0f, 2);
      break;
    case 7:
      if (finished(u) && current != kAnimFollow25) btlUnitAnimate(g, kAnimFollow25, 0, 1.0f, 2);
      break;
    default:
      break;
  }
  // The bit covers one step only, so a unit goes back to automatic walking and standing as soon as
  // nobody sets it any more.
  u->animFlags &= static_cast<uint16_t>(~kAnimFlagByEffect);
}

void btlUnitUpdateIdleAnimFromStatus(GuestAddress unit, int32_t blend) {
  BtlUnit* u = unit_at(unit);
  // Mend: a unit without a data unit (a Semblan) has no status to choose a stance from and keeps
  // its stance, instead of reading a data unit at guest address 0.
  if (!u || !u->datUnit) return;
  DatUnit* d = dat_of(u);
  // Later checks overrule earlier ones, in the order low HP, ailment, down, dead. A unit with low
  // HP and an ailment gets 3, and with the down bit as well it gets 9. Low HP counts only if the
  // model can show 17; otherwise the choice starts from 0.
  int32_t s = calls().is_low_hp(d) && btlUnitAnimPending(u, kAnimLowHp) ? kAnimLowHp : kAnimStance;
  if (calls().chk_bad_status(d, kAilmentStatus)) s = kAnimAilment;
  if (calls().chk_bad_status(d, kDownStatus)) s = kAnimDown;
  int32_t mode = 1;
  int16_t stanceBlend = u->idleBlend;
  // Death changes the stance only when the unit's option asks for it and the model can show 18.
  // Otherwise the stance found above stays. The dead stance uses mode 2 in place of the looping
  // mode 1.
  if (calls().is_dead(u->datUnit, 0) && (u->options & kOptStance) && btlUnitAnimPending(u, kAnimDead)) {
    s = kAnimDead;
    mode = 2;
    stanceBlend = 0;
  }
  const uint32_t status = calls().bad_status_no_down(d);
  float speed = 1.0f;
  // The whole status word is compared, not a single bit, so slow or haste combined with any other
  // status in that word leaves the speed at 1.
  if (status == kSlowStatus) speed = 0.5f;
  else if (status == kHasteStatus) speed = calls().scenario_mode() == 0 ? 3.0f : 2.0f;
  const int32_t old = u->idleAnimId;
  // The model changes at once only if it is showing the old stance and the new one differs. During
  // any other animation just the fields below change, and the new stance appears when that
  // animation returns to it. A new speed for the same stance also waits for the next start.
  if (u->side <= 1 && btlUnitGetCurrentAnimId(u) == old && old != s) btlUnitAnimate(unit, s, blend, speed, mode);
  u->idleAnimId = static_cast<uint16_t>(s);
  u->idleBlend = stanceBlend;
  u->idleSpeed = speed;
  u->idleMode = static_cast<uint8_t>(mode);
}

// ---- Packets ----

#define BTL_UNIT_PACKET_HOLD(Init, Destroy)               \
  int32_t Init(void* payload) { return hold_unit(payload); } \
  int32_t Destroy(void* payload) { return release_unit(payload); }
// Each packet kind gets a pair of functions of its own over the same two helpers, so that every
// pair can be registered and stored in its packets by address.
BTL_UNIT_PACKET_HOLD(btlUnitInitAnimPacket, btlUnitDestroyAnimPacket)
BTL_UNIT_PACKET_HOLD(btlUnitInitSetAnimFramePacket, btlUnitDestroySetAnimFramePacket)
BTL_UNIT_PACKET_HOLD(btlUnitInitAnimBlendPacket, btlUnitDestroyAnimBlendPacket)
BTL_UNIT_PACKET_HOLD(btlUnitInitReturnToIdleAnimPacket, btlUnitDestroyReturnToIdleAnimPacket)
BTL_UNIT_PACKET_HOLD(btlUnitInitWaitIdleAnimPacket, btlUnitDestroyWaitIdleAnimPacket)
#undef BTL_UNIT_PACKET_HOLD
QZ_HOSTFN(btlUnitInitAnimPacket, "ip");
// The signature, an int32_t result and one pointer, has to agree with the string that make passes
// for the same function.
QZ_HOSTFN(btlUnitDestroyAnimPacket, "ip");
QZ_HOSTFN(btlUnitInitSetAnimFramePacket, "ip");
QZ_HOSTFN(btlUnitDestroySetAnimFramePacket, "ip");
QZ_HOSTFN(btlUnitInitAnimBlendPacket, "ip");
QZ_HOSTFN(btlUnitDestroyAnimBlendPacket, "ip");
QZ_HOSTFN(btlUnitInitReturnToIdleAnimPacket, "ip");
QZ_HOSTFN(btlUnitDestroyReturnToIdleAnimPacket, "ip");
QZ_HOSTFN(btlUnitInitWaitIdleAnimPacket, "ip");
QZ_HOSTFN(btlUnitDestroyWaitIdleAnimPacket, "ip");

// Ids -2 to -4 do not stand for animations: they hand the unit to another motion packet, and the
// blend, speed and mode are then ignored.
BtlPacket* btlUnitCreateAnimPacket(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode) {
  if (anim == -2) return calls().shake_packet(unit, 32.0f);
  if (anim == -3) return calls().knock_back_packet(unit, 6);
  if (anim == -4) return calls().dodge_packet(unit);
  BtlPacket* p = nullptr;
  auto* a = make<AnimPayload>(p, kBtlPacketUnitAnim, btlUnitInitAnimPacket, btlUnitUpdateAnimPacket,
                              btlUnitDestroyAnimPacket);
  if (!a) return p;
  a->unit = unit;
  // Both -5 and -1 are stored as 0xFFFF. That is above the last id, so the packet finishes at its
  // first step without touching the unit's animation.
  a->anim = static_cast<uint16_t>(anim == -5 ? -1 : anim);
  a->blend = blend;
  a->speed = speed;
  a->mode = static_cast<int16_t>(mode);
  return p;
}

int32_t btlUnitUpdateAnimPacket(void* payload) {
  const auto* a = static_cast<const AnimPayload*>(payload);
  if (a->anim > kBtlAnimLastId) return 1;
  btlUnitAnimate(a->unit, a->anim, a->blend, a->speed, a->mode);
  return 1;
}
QZ_HOSTFN(btlUnitUpdateAnimPacket, "ip");

BtlPacket* btlUnitCreateSetAnimFramePacket(GuestAddress unit, int32_t frame) {
  BtlPacket* p = nullptr;
  auto* f = make<FramePayload>(p, kBtlPacketUnitSetAnimFrame, btlUnitInitSetAnimFramePacket,
                               btlUnitUpdateSetAnimFramePacket, btlUnitDestroySetAnimFramePacket);
  if (!f) return p;
  f->unit = unit;
  f->frame = static_cast<int16_t>(frame);
  return p;
}

int32_t btlUnitUpdateSetAnimFramePacket(void* payload) {
  const auto* f = static_cast<const FramePayload*>(payload);
  BtlUnit* u = unit_at(f->unit);
  if (has_model(u)) calls().anim_set_frame(model_of(u), 0, static_cast<float>(f->frame));
  return 1;
}
QZ_HOSTFN(btlUnitUpdateSetAnimFramePacket, "ip");

// Restarts whatever the unit is playing with a new blend, speed and mode, but at the same frame.
// The animation is looked up when the packet runs, not when it is created.
BtlPacket* btlUnit00284f50(GuestAddress unit, int16_t blend, float speed, int32_t mode) {
  BtlPacket* p = nullptr;
  auto* b = make<BlendPayload>(p, kBtlPacketUnitAnimBlend, btlUnitInitAnimBlendPacket, btlUnitUpdate00284f50Packet,
                               btlUnitDestroyAnimBlendPacket);
  if (!b) return p;
  b->unit = unit;
  b->blend = blend;
  b->speed = speed;
  b->mode = static_cast<int16_t>(mode);
  return p;
}

int32_t btlUnitUpdate00284f50Packet(void* payload) {
  const auto* b = static_cast<const BlendPayload*>(payload);
  BtlUnit* u = unit_at(b->unit);
  if (!has_model(u)) return 1;
  // The display option is off only during the restart. The return for a unit without a model comes
  // before this line, so the option is never left off.
  calls().option_off(b->unit, kDisplayUpdate);
  // The frame has to be read before btlUnitAnimate starts the animation again, and is put back
  // afterwards so that the motion carries on where it was.
  const float frame = calls().anim_frame(model_of(u), 0);
  btlUnitAnimate(b->unit, u->animId, b->blend, b->speed, b->mode);
  calls().anim_set_frame(model_of(u), 0, frame);
  calls().option_on(b->unit, kDisplayUpdate);
  return 1;
}
QZ_HOSTFN(btlUnitUpdate00284f50Packet, "ip");

BtlPacket* btlUnitCreateReturnToIdleAnimPacket(GuestAddress unit, int32_t blend) {
  BtlPacket* p = nullptr;
  auto* f = make<FramePayload>(p, kBtlPacketUnitReturnToIdle, btlUnitInitReturnToIdleAnimPacket,
                               btlUnitUpdateReturnToIdleAnimPacket, btlUnitDestroyReturnToIdleAnimPacket);
  if (!f) return p;
  f->unit = unit;
  f->frame = static_cast<int16_t>(blend);  // the blend frames share the frame packet's layout
  return p;
}

int32_t btlUnitUpdateReturnToIdleAnimPacket(void* payload) {
  const auto* f = static_cast<const FramePayload*>(payload);
  BtlUnit* u = unit_at(f->unit);
  // The stance is read when the packet runs, so a status change since its creation is respected. A
  // unit already in its stance is not restarted.
  if (u && btlUnitGetCurrentAnimId(u) != u->idleAnimId)
    btlUnitAnimate(f->unit, u->idleAnimId, f->frame, u->idleSpeed, u->idleMode);
  return 1;
}
QZ_HOSTFN(btlUnitUpdateReturnToIdleAnimPacket, "ip");

BtlPacket* btlUnitCreateWaitIdleAnimPacket(GuestAddress unit) {
  BtlPacket* p = nullptr;
  auto* w = make<GuestAddress>(p, kBtlPacketUnitWaitIdle, btlUnitInitWaitIdleAnimPacket,
                               btlUnitUpdateWaitIdleAnimPacket, btlUnitDestroyWaitIdleAnimPacket);
  // The payload is the unit address alone, which is also all that the shared hold and release
  // helpers need.
  if (w) *w = unit;
  return p;
}

int32_t btlUnitUpdateWaitIdleAnimPacket(void* payload) {
  GuestAddress a;
  std::memcpy(&a, payload, 4);
  // The packet answers 0 until the unit shows its stance. A null unit or one on a side above 1
  // answers 0 at every step, so the caller should queue this only for sides 0 and 1.
  return btlUnitIsPlayingIdleAnim(unit_at(a));
}
QZ_HOSTFN(btlUnitUpdateWaitIdleAnimPacket, "ip");
