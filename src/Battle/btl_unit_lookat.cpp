// Battle unit look-at: the per-frame pass, the switch-off and the three look-at packets.
#include "Battle/btl_unit_lookat.h"

#include <cstring>

#include "Battle/btl_effect_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_control.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// While this animation plays, the per-frame pass leaves the look-at state alone and only switches
// an active target off.
constexpr uint16_t kAnimKeepsState = 16;
constexpr uint32_t kSlotBlend = 264;  // the model's slot-0 blend value (1.0 when no blend runs)
// With this bit set in the model's flags, the per-frame pass hands over no target and leaves the
// current one as it is.
constexpr uint16_t kLookAtFlagHeld = 0x200;
constexpr float kMaxAngleFirst = 70.0f, kMaxAngleSecond = 75.0f;
constexpr int32_t kDisplayLookAt = 3;  // display option kind 3

BtlUnitLookAtCalls default_calls() {
  BtlUnitLookAtCalls c{};
  c.is_active = mdlLookAtIsActive;
  c.clear_state = mdl003191b0;
  c.disable_target = mdlLookAtDisableTarget;
  c.set_target = mdlLookAtSetTargetPosXYZ;
  c.set_max_angles = mdlLookAtSetMaxAngles;
  c.set_blend_factor = mdlLookAtSetBlendRotFactor;
  c.flags = mdlLookAtGetFlags;
  c.option_on = FUN_00287b20;
  c.find_unit = btlUnitFindFromId;
  c.hud_anchor = btlUnitGetHudAnchor;
  return c;
}
// The table is built from the defaults on first use and returned by reference, so
// btlUnitLookAtUseCalls can overwrite it as a whole.
BtlUnitLookAtCalls& calls() {
  static BtlUnitLookAtCalls c = default_calls();
  return c;
}

// Accepts null and tests the state bit, not the model address, so callers can use it as their
// guard before model_of.
bool has_model(const BtlUnit* u) { return u && (u->state & kBtlUnitStateModel) != 0; }
void* model_of(const BtlUnit* u) { return qz_g2h(u->model); }
float game_float(GuestAddress a) {
  float f;
  std::memcpy(&f, qz_g2h(a), 4);
  return f;
}
float slot_blend(const BtlUnit* u) { return game_float(u->model + kSlotBlend); }

// Every unit of list `side` on the field, from the list's first unit.
template <class F>
void each_on_field(uint8_t side, F&& f) {
  BtlWork* w = btlWork();
  if (!w) return;
  for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u;) {
    // The link is read before the callback runs, so the callback may unlink the unit without
    // ending the walk.
    BtlUnit* next = btl_unit_at(u->next);
    if (u->options & kBtlUnitOptOnField) f(u);
    u = next;
  }
}
// The payload unit without a group option, else the groups the options name (party first).
template <class F>
void each_addressed(GuestAddress unit, int32_t options, F&& f) {
  // A group option makes the payload unit irrelevant: with 0x3 the party and then the enemies are
  // visited, and with 0 just the payload unit.
  if (!(options & (kBtlLookAtParty | kBtlLookAtEnemies))) {
    // Mend: a packet with neither a unit nor a group does nothing instead of writing a unit at
    // guest address 0.
    if (BtlUnit* u = btl_unit_at(unit)) f(u);
    return;
  }
  if (options & kBtlLookAtParty) each_on_field(kBtlSideParty, f);
  if (options & kBtlLookAtEnemies) each_on_field(kBtlSideEnemy, f);
}

// A unit without a model skips the tuning, but the calling packet still stores its look-at mode.
void prepare_model(BtlUnit* u) {
  if (!has_model(u)) return;
  calls().set_max_angles(model_of(u), kMaxAngleFirst, kMaxAngleSecond);
  calls().set_blend_factor(model_of(u), game_float(kBtlLookAtOnFactor));
}

GuestAddress word_at(const void* payload, size_t offset) {
  GuestAddress a;
  std::memcpy(&a, static_cast<const uint8_t*>(payload) + offset, 4);
  return a;
}
// Inits pass 1 and destroys pass -1 for the same payload word, so the two must stay paired or the
// unit's packet count drifts.
void count_on(GuestAddress unit, int16_t delta) {
  if (BtlUnit* u = btl_unit_at(unit)) u->packetCount = static_cast<int16_t>(u->packetCount + delta);
}

template <typename T>
T* make(BtlPacket*& p, uint32_t kind, int32_t (*init)(void*), int32_t (*update)(void*), int32_t (*destroy)(void*)) {
  // The packet comes back through `p` and its typed payload as the result. When creation fails
  // both are null, and callers return `p` as it stands.
  p = btlPacketCreate(kind, sizeof(T));
  if (!p) return nullptr;
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "ip");
  return qz_guest_ptr<T>(p->payload);
}

}  // namespace

BtlUnitLookAtCalls btlUnitLookAtDefaultCalls() { return default_calls(); }
// The table is copied, so the caller's own may go out of scope afterwards.
void btlUnitLookAtUseCalls(const BtlUnitLookAtCalls* c) { calls() = c ? *c : default_calls(); }

void btlUnitUpdateLookAt(BtlUnit* u) {
  if (!has_model(u)) return;
  void* m = model_of(u);
  // Any animation other than 0 suspends the look-at. The mode and target fields are kept, so the
  // look-at resumes by itself once animId is 0 again.
  if (u->animId != 0) {
    if (u->animId != kAnimKeepsState) calls().clear_state(m);
    if (calls().is_active(m)) calls().disable_target(m);
    return;
  }
  // A slot blend of, say, 0.6 means an animation blend is still running; no new target is handed
  // over until it reaches 1.0.
  if (u->lookAtMode == kBtlLookAtNone || slot_blend(u) < 1.0f || (calls().flags(m) & kLookAtFlagHeld)) return;
  if (u->lookAtMode == kBtlLookAtPoint) {
    calls().set_target(m, u->lookAtPoint);
  } else if (u->lookAtMode == kBtlLookAtUnit && u->lookAtUnitId != 0) {
    // The target is found again by id on every pass, so no unit address is kept that could go
    // stale between frames.
    const GuestAddress target = calls().find_unit(static_cast<uint32_t>(u->lookAtUnitId));
    if (target && target != qz_h2g(u)) {
      float p[3];
      calls().hud_anchor(target, p);
      calls().set_target(m, p);
    } else {
      // The id no longer finds a unit, or the unit would look at itself. Zeroing the id makes
      // later passes skip this branch, although the mode stays at kBtlLookAtUnit.
      calls().disable_target(m);
      u->lookAtUnitId = 0;
    }
  }
}

// The unit's lookAtMode is not touched, so a per-frame pass that gets through its checks can set
// the target again.
void btlUnitDisableLookAt(GuestAddress unit) {
  BtlUnit* u = btl_unit_at(unit);
  if (!has_model(u) || !calls().is_active(model_of(u))) return;
  calls().clear_state(model_of(u));
  calls().disable_target(model_of(u));
}

// ---- Packets ----

// Look at a point and switch off: the payload unit only. Look at a unit: the target as well.
int32_t btlUnitInitLookAtPacket(void* payload) {
  // With a group option the other members of the group are not counted.
  count_on(word_at(payload, 0), 1);
  return 0;
}
int32_t btlUnitDestroyLookAtPacket(void* payload) {
  count_on(word_at(payload, 0), -1);
  return 0;
}
int32_t btlUnitInitLookAtUnitPacket(void* payload) {
  count_on(word_at(payload, 0), 1);
  count_on(word_at(payload, 4), 1);
  return 0;
}
int32_t btlUnitDestroyLookAtUnitPacket(void* payload) {
  count_on(word_at(payload, 0), -1);
  count_on(word_at(payload, 4), -1);
  return 0;
}
int32_t btlUnitInitLookAtDeactivatePacket(void* payload) { return btlUnitInitLookAtPacket(payload); }
int32_t btlUnitDestroyLookAtDeactivatePacket(void* payload) { return btlUnitDestroyLookAtPacket(payload); }
QZ_HOSTFN(btlUnitInitLookAtPacket, "ip");
QZ_HOSTFN(btlUnitDestroyLookAtPacket, "ip");
QZ_HOSTFN(btlUnitInitLookAtUnitPacket, "ip");
QZ_HOSTFN(btlUnitDestroyLookAtUnitPacket, "ip");
QZ_HOSTFN(btlUnitInitLookAtDeactivatePacket, "ip");
QZ_HOSTFN(btlUnitDestroyLookAtDeactivatePacket, "ip");

// The point is copied into the payload, so the caller's array need not outlive the call.
BtlPacket* btlUnitCreateLookAtPacket(GuestAddress unit, const float* point, int32_t options) {
  BtlPacket* p = nullptr;
  auto* l = make<BtlLookAtPayload>(p, kBtlPacketUnitLookAt, btlUnitInitLookAtPacket, btlUnitUpdateLookAtPacket,
                                   btlUnitDestroyLookAtPacket);
  if (!l) return p;
  l->unit = unit;
  std::memcpy(l->point, point, sizeof l->point);
  l->options = options;
  return p;
}

// One call does the whole set-up and returns 1 to end the packet; the turning itself is left to
// btlUnitUpdateLookAt. Options 0x3 address the party alone, and 0x2 is masked to 0 and falls back
// to the payload unit.
int32_t btlUnitUpdateLookAtPacket(void* payload) {
  BtlLookAtPayload l;
  std::memcpy(&l, payload, sizeof l);
  // The point form groups the party only.
  each_addressed(l.unit, l.options & kBtlLookAtParty, [&](BtlUnit* u) {
    prepare_model(u);
    u->lookAtMode = kBtlLookAtPoint;
    std::memcpy(u->lookAtPoint, l.point, sizeof l.point);
    // By default this reaches FUN_00287b20, which sets the model's look flags 0x1000 and 0x2000
    // and clears 0x800.
    calls().option_on(qz_h2g(u), kDisplayLookAt);
  });
  return 1;
}
QZ_HOSTFN(btlUnitUpdateLookAtPacket, "ip");

BtlPacket* btlUnitCreateLookAtUnitPacket(GuestAddress unit, GuestAddress target, int32_t options) {
  BtlPacket* p = nullptr;
  auto* l = make<BtlLookAtUnitPayload>(p, kBtlPacketUnitLookAtUnit, btlUnitInitLookAtUnitPacket,
                                       btlUnitUpdateLookAtUnitPacket, btlUnitDestroyLookAtUnitPacket);
  if (!l) return p;
  l->unit = unit;
  l->target = target;
  l->options = options;
  return p;
}

// When the target belongs to the addressed group it receives its own id too; the per-frame pass
// notices this and drops the look-at for that unit alone.
int32_t btlUnitUpdateLookAtUnitPacket(void* payload) {
  BtlLookAtUnitPayload l;
  std::memcpy(&l, payload, sizeof l);
  // Mend: without a target unit the id stays 0 (looked at by nobody) instead of reading a unit at
  // guest address 0.
  const BtlUnit* t = btl_unit_at(l.target);
  const int32_t id = t ? t->id : 0;
  each_addressed(l.unit, l.options, [&](BtlUnit* u) {
    prepare_model(u);
    u->lookAtMode = kBtlLookAtUnit;
    u->lookAtUnitId = id;
    calls().option_on(qz_h2g(u), kDisplayLookAt);
  });
  return 1;
}
QZ_HOSTFN(btlUnitUpdateLookAtUnitPacket, "ip");

BtlPacket* btlUnitCreateLookAtDeactivatePacket(GuestAddress unit, int32_t options) {
  BtlPacket* p = nullptr;
  auto* l = make<BtlLookAtOffPayload>(p, kBtlPacketUnitLookAtOff, btlUnitInitLookAtDeactivatePacket,
                                      btlUnitUpdateLookAtDeactivatePacket, btlUnitDestroyLookAtDeactivatePacket);
  if (!l) return p;
  l->unit = unit;
  l->options = options;
  return p;
}

int32_t btlUnitUpdateLookAtDeactivatePacket(void* payload) {
  BtlLookAtOffPayload l;
  std::memcpy(&l, payload, sizeof l);
  each_addressed(l.unit, l.options, [&](BtlUnit* u) {
    if (!has_model(u)) return;  // a unit without a model keeps its mode
    void* m = model_of(u);
    // The switch-off factor and the angles go in first, so they are already in force when the
    // target is disabled.
    calls().set_blend_factor(m, game_float(kBtlLookAtOffFactor));
    calls().set_max_angles(m, kMaxAngleFirst, kMaxAngleSecond);
    calls().disable_target(m);
    // Without this the next per-frame pass would hand the old target over again. The stored point
    // and id may stay, as they are not read in this mode.
    u->lookAtMode = kBtlLookAtNone;
  });
  return 1;
}
QZ_HOSTFN(btlUnitUpdateLookAtDeactivatePacket, "ip");
