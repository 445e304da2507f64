// Boss encounter 0x1B4: the boss (enemy 241) and its second form (enemy 242), which takes no
// part in the fight but is shown and faded in step with the boss. A hit by the boss with result
// flag 0x200 arms a damage budget and brings the second form in; once the boss has taken the
// budget, a voice scene sends the second form away. Also the boss enemy index of every boss.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Event/evt_flags.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kEncounter = 0x1B4;
constexpr uint16_t kBoss = 241, kSecondForm = 242;
constexpr uint16_t kResultArms = 0x200, kResultScene = 0x100;
constexpr uint16_t kDatBossMark = 0x40;       // data-unit flag word bit the rules set and clear
constexpr uint32_t kOptionSceneHold = 0x80000;  // no action enters its start state while set
constexpr int32_t kCaptionFlag = 5631;
constexpr int32_t kCaptionMessage = 478;
constexpr GuestAddress kSecondFormHome = kBtlZeroVector;  // where the second form waits
constexpr GuestAddress kFadeEffectColour = 0x7CC970;

// The second form's fade: show or hide, frames to wait, fade length, frame counter.
void fade(uint32_t show, int16_t wait, uint16_t length) {
  set<uint32_t>(60, show);
  set<int16_t>(64, wait);
  set<uint16_t>(66, length);
  set<uint16_t>(68, 0);
}

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }
// The enemy units, from the list's head (the newest) on.
template <class F>
void each_enemy(F f) {
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u;) {
    BtlUnit* older = btl_unit_at(u->prev);
    f(u);
    u = older;
  }
}
void mark(BtlUnit* u, bool on) {
  if (!u || !u->datUnit) return;
  auto* d = qz_guest_ptr<DatUnit>(u->datUnit);
  d->flags = static_cast<uint16_t>(on ? d->flags | kDatBossMark : d->flags & ~kDatBossMark);
}

}  // namespace

// ---- The boss enemy index ----

int32_t func_002f6c50(int32_t enemy) {
  // Indexed by enemy id - 233; -1 for the ids that are no boss.
  static constexpr int8_t kIndex[64] = {
      22, 23, 24, 25, 26, 27, 28, 29, 30,                      // 233..241
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // 242..255
      0,  1,  2,  3,  4,  5,  6,                               // 256..262
      8,  14, 9,  10, 11, 12, 13,                              // 263..269
      -1, 15, 16, 17, 18, -1, -1,                              // 270..276
      7,  20, 20, 20, 21,                                      // 277..281
      17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,          // 282..293
      19, 21, 17,                                              // 294..296
  };
  static_assert(sizeof kIndex == 64);
  const int32_t k = enemy - 233;
  return k >= 0 && k < 64 ? kIndex[k] : -1;
}
QZ_NATIVE(0x2F6C50, func_002f6c50, "ii");

// ---- Placement, unit load and action creation ----

void btlBossPlaceUnits1B4() { place_wide_front(); }

void btlBossOnUnitLoad1B4() {
  each_enemy([](BtlUnit* u) {
    if (!enemy_is(u, kSecondForm)) return;
    const GuestAddress unit = g(u);
    btlTargetRemoveUnitObstacle(unit);
    btlUnitUpdateIdleAnimFromStatus(unit, 0);
    // Choice: the stored animation is replayed without a blend.
    btlUnitAnimate(unit, u->animId, 0, u->animSpeed, u->animMode);
    calls().hide_model(unit);
    btlUnitSetPos(unit, qz_guest_ptr<float>(kSecondFormHome));
  });
}

int32_t btlBossOnActionCreate1B4(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return 0;
  BtlUnit* u = btl_unit_at(a->unit);
  if (enemy_is(u, kSecondForm)) {
    mark(u, true);
    u->options = (u->options & ~kBtlUnitOptOnField) | 0x140u;
    a->flagsB = static_cast<uint16_t>(a->flagsB & ~kBtlActBInBattle);
    u->options |= 0x400u | 0x2000u;
    btlOrderRemoveActionAll(action);
    set<uint32_t>(60, 0);
  } else if (enemy_is(u, kBoss)) {
    u->options |= 0x2540u;
  }
  return 0;
}

// ---- The second form's display, every frame ----

int32_t func_002f5d80(GuestAddress unit) {
  BtlUnit* boss = btl_unit_at(unit);
  if (!enemy_is(boss, kBoss) || !btlUnitIsModelShown(boss)) return 0;
  BtlUnit* second = first_enemy(kSecondForm);
  if (!second) return 0;
  const int16_t wait = get<int16_t>(64);
  if (wait != 0) set<int16_t>(64, static_cast<int16_t>(wait - 1));
  const uint16_t length = get<uint16_t>(66), frame = get<uint16_t>(68);
  // The fade's alpha: frame x 255 / length, divided as the console does and truncated.
  const auto ramp = [&] {
    return static_cast<uint32_t>(qzpc_ee_ftoi(qzpc_ee_div(static_cast<float>(frame * 255), static_cast<float>(length))));
  };
  uint32_t colour;
  if (get<uint32_t>(60)) {
    if (wait != 0) {
      calls().hide_model(g(second));
      return 0;
    }
    if (frame < length) {
      colour = (ramp() & 0xFF) << 24 | 0xFFFFFFu;
      set<uint16_t>(68, static_cast<uint16_t>(frame + 1));
    } else {
      colour = 0xFFFFFFFFu;
    }
  } else {
    if (wait != 0) {
      colour = 0xFFFFFFFFu;
    } else if (frame < length) {
      colour = ((255u - ramp()) & 0xFF) << 24 | 0xFFFFFFu;
      set<uint16_t>(68, static_cast<uint16_t>(frame + 1));
    } else {
      calls().hide_model(g(second));
      return 0;
    }
  }
  if (btlUnitIsModelShown(boss) && btlUnitGetDrawColor(boss)[3] != 0) {
    uint8_t rgba[4];
    std::memcpy(rgba, &colour, 4);
    btlUnitSetColor(second, rgba);
    calls().show_model(g(second));
  } else {
    calls().hide_model(g(second));
  }
  return 0;
}

// ---- The result rule after every hit ----

int32_t func_002f5bf0(GuestAddress source, GuestAddress target, GuestAddress result) {
  if (btlBossEncounterId() != kEncounter || !result) return 0;
  int32_t hp;
  uint16_t flags;
  std::memcpy(&hp, qz_g2h(result), 4);
  std::memcpy(&flags, qz_g2h(result + 26), 2);
  GuestAddress scene;
  BtlUnit* actor = unit_of(source);
  if (enemy_is(actor, kBoss)) {
    if (flags & kResultArms) {
      set<uint32_t>(52, 1);
      if (first_enemy(kSecondForm)) fade(1, 0, 10);
      mark(actor, true);
    }
    if (!(flags & kResultScene)) return 0;
    scene = source;
  } else if (enemy_is(unit_of(target), kBoss) && hp < 0 && get<uint32_t>(52) == 1) {
    const int32_t damage = -hp;
    const int32_t budget = get<int32_t>(56);
    if (damage < budget) {
      set<int32_t>(56, budget - damage);
      return 0;
    }
    set<int32_t>(56, 0);
    scene = target;
  } else {
    return 0;
  }
  if (!btlVoiceHasQueuedScene())
    btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002f6840), "vp"),
                       qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002f6ab0), "ip"), scene);
  return 0;
}

// ---- The budget scene ----

void func_002f6840(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlUnit* u = unit_of(action);
  const GuestAddress unit = g(u);
  const uint64_t owner = uid_of(action);
  btlWork()->flags |= kOptionSceneHold;
  const int32_t budget = get<int32_t>(56);
  const GuestAddress f = formation_state(budget <= 0 ? 3 : 2);
  put(calls().reset_packet(1, 4095), 1, owner);
  put(btlCameraCreateSetStatePacket(0, 1), 0, owner);
  put(calls().formation_packet(f, unit, unit, 0, 512), 2, owner);
  put(calls().formation_packet(f, unit, unit, 1, 512), 2, owner);
  if (budget <= 0) {
    each_enemy([](BtlUnit* e) {
      if (enemy_is(e, kSecondForm)) fade(0, 30, 4);
    });
    put(func_002dd760(3, calls().pak_file(0), 4), 1, owner, 30);
    if (!datIsFlagSet(kCaptionFlag)) {
      datSetFlagOn(kCaptionFlag);
      put(btlTargetCreateEmptyPacket(), 1, owner);
      put(btlTargetCreateSimplePacket(32, kCaptionMessage), 1, owner);
    }
  }
  calls().release_state(f);
}

int32_t func_002f6ab0(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  const uint64_t owner = uid_of(action);
  if (btlPacketFindFirstByActionUID(owner, kBtlUidMask)) return 1;
  set<uint32_t>(52, 0);
  mark(unit_of(action), false);
  btlWork()->flags &= ~kOptionSceneHold;
  put(btlCreateTimingPacket(16), 1, owner);
  put(btlMainCreateFadePacket(16, 4), 1, owner);
  put(btlMainCreateColorFadePacket(16), 1, owner);
  return 0;
}

// ---- The skill callback and the AI script commands ----

int32_t func_002f6bc0(void*) {
  fade(0, 40, 0);
  return 1;
}
QZ_NATIVE(0x2F6BC0, func_002f6bc0, "ip");

void func_002f6bf0(int32_t budget) {
  if (btlBossEncounterId() != kEncounter) return;
  set<uint32_t>(52, 0);
  set<int32_t>(56, budget);
}
QZ_NATIVE(0x2F6BF0, func_002f6bf0, "vi");

int32_t func_002f6c20() { return btlBossEncounterId() == kEncounter ? static_cast<int32_t>(get<uint32_t>(52)) : 0; }
QZ_NATIVE(0x2F6C20, func_002f6c20, "i");

// ---- The ENEMY DEAD staging ----

void btlBossEnemyDead1B4() {
  death_scene(last_enemy(kBoss), 4, "E1B4_99.ADX");
  put(btlEffectCreateFadeOutPacket(qz_guest_ptr<uint8_t>(kFadeEffectColour), 24), 1, 0, 200);
}
