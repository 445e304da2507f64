// Boss encounter 0x1A6's wheel of chance: the voice scene that spawns the wheel, its pointer and
// display unit 232, spins them until the player stops the wheel with Cross, reads the sector the
// pointer rests in and executes that sector's skill and caption as enemy 265's action.
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_table.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_battle.h"
#include "Graphics/Model/mdl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Panel/bs_root.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

#include <cstring>

namespace {

using namespace btl_boss_enc;

constexpr uint32_t kOptionSceneHold = 0x80000;
constexpr uint16_t kPointer = 231, kDisplay = 232;
constexpr int16_t kNoSector = -1;
constexpr float kTopSpeed = 3.0f, kBrake = 0.025f;
constexpr GuestAddress kAcceleration = 0x7CAFEC;   // f32 added to the spin speed per frame
constexpr GuestAddress kPointerVector = 0x697890;  // the pointer's facing in its helper's frame
constexpr int32_t kOwnAuraSlot = 33;               // the formation state the 0x302 packet plays
constexpr uint16_t kPointerFacingHelper = 20, kPointerTipHelper = 21;
constexpr uint32_t kDisplayRowBytes = 232, kDisplayScale = 20;

// The scene's states (scratch +68) and the spin's (scratch +66).
enum : int16_t { kSetUp = 0, kResolve = 2, kCleanUp = 3 };
enum : int16_t { kSpinStart = 0, kSpinUp = 1, kSpinWait = 2, kSpinDown = 3 };

// The wheel's unit id by skill 365 to 370 (368 has no wheel).
uint16_t wheel_id(int32_t skill) {
  static constexpr uint16_t kIds[6] = {226, 227, 228, 0, 229, 230};
  return skill >= 365 && skill <= 370 ? kIds[skill - 365] : 0;
}
// The sector table of a wheel (226 to 230), 0 for none.
GuestAddress sectors_of(uint16_t wheel) {
  static constexpr GuestAddress kTables[5] = {0x699E60, 0x699EB0, 0x699F00, 0x699F50, 0x699F90};
  return wheel >= 226 && wheel <= 230 ? kTables[wheel - 226] : 0;
}

struct Sector {
  int16_t edge1, edge2, first;
  uint16_t second;
};
static_assert(sizeof(Sector) == 8);

BtlUnit* scene_unit(uint32_t position) { return btl_unit_at(get<uint32_t>(position)); }
bool has_table() {
  const BtlUnit* wheel = scene_unit(48);
  return wheel && sectors_of(wheel->charId) != 0;
}
GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }
bool shown(const BtlUnit* u) { return u && (u->flags & kBtlUnitHasModel) && u->model; }

void select_units() { mdlEffectSetSelectedUnitsTriple(get<uint32_t>(52), get<uint32_t>(48), get<uint32_t>(56)); }

void give_speed(float speed) {
  for (uint32_t pos : {48u, 52u})
    if (BtlUnit* u = scene_unit(pos)) u->animSpeed = speed;
}

BtlPacket* callback(int32_t (*fn)(void*), GuestAddress arg) { return btlPacketCreateCallbackPacket(fn, arg); }

// The ground-plane direction of a point, normalised (the zero vector stays zero).
void flat_dir(const float* p, float out[2]) {
  SgV3d v{p[0], 0.0f, p[2]};
  qzsg_SgV3dNormalize(&v, &v);
  out[0] = v.x, out[1] = v.z;
}
float dot(const float a[2], const float b[2]) { return qzpc_ee_add(a[0] * b[0], a[1] * b[1]); }

// ---- State 0: the set-up ----

int32_t set_up(BtlAction* a) {
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  const GuestAddress actor = a->unit;
  BtlWork* w = btlWork();
  const bool strength = btlBoss1A6IsStrengthAlive() == 0;  // 266 absent or dead
  const int32_t skill = get<int16_t>(64);
  const uint16_t wheelId = wheel_id(skill);
  set<int16_t>(66, kSpinStart);
  w->flags |= kOptionSceneHold;

  // The wheel, its pointer and display unit 232, at the origin.
  const uint16_t ids[3] = {wheelId, kPointer, kDisplay};
  BtlUnit* units[3] = {};
  for (int i = 0; i < 3; ++i) {
    units[i] = btlUnitCreate(kBtlSideEnemy);
    set<uint32_t>(48 + 4 * static_cast<uint32_t>(i), g(units[i]));
    if (!units[i]) continue;  // the engine allocator's failure: that unit is left out
    units[i]->charId = ids[i];
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    btlUnitSetPos(g(units[i]), origin);
  }
  for (int i = 0; i < 2; ++i)
    if (units[i]) {
      btlUnitSetScale(units[i], 0.5f);
      units[i]->animSpeed = 0.0f;
    }
  if (units[2]) {
    const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
    // Mend: without the display table the unit keeps its scale.
    if (rows) {
      const uint16_t percent = *qz_guest_ptr<uint16_t>(rows + kDisplayRowBytes * kDisplay + kDisplayScale);
      btlUnitSetScale(units[2], qzpc_ee_div(static_cast<float>(percent), 100.0f));
    }
  }
  select_units();
  const GuestAddress wheel = g(units[0]), pointer = g(units[1]), display = g(units[2]);

  const GuestAddress f2 = formation_state(2), f3 = formation_state(3), f4 = formation_state(4);
  put(btlEffectCreateSkillNameMessagePacket(actor, skill), 3, owner);
  if (!strength) put(callback(func_002ecc20, actor), 1, owner);
  const uint64_t q = put(btlSoundCreateSkillSEPacket(skill, 0), 1, owner);
  const uint64_t pa = put(btlUnitCreateAnimPacket(actor, 7, 6, 1.0f, 0), 1, owner);
  put(calls().reset_packet(3, 4095), 0, owner, 0, pa);
  put(btlCameraCreateSetStatePacket(0, 1), 0, owner, 0, pa);
  put(btlCameraCreateSetStatePacket(action, 17), 0, owner, 0, pa);
  skill_colours(action, skill, owner, kBtlWaitUidGone, pa, 0);
  const int32_t appear = btlUnitGetModelAnimFrameCount(actor, 24, 1.0f) + 6;
  const uint64_t ma = put(also(btlUnitCreateModelPacket(wheel, wheelId, 30), q), 1, owner,
                          static_cast<int16_t>(appear), pa);
  const uint64_t mb = put(btlUnitCreateModelPacket(pointer, kPointer, 30), 1, owner, 0, ma);
  const uint64_t mc = put(btlUnitCreateModelPacket(display, kDisplay, 30), 1, owner, 0, mb);
  const uint64_t models[3] = {ma, mb, mc};
  const GuestAddress shownUnits[3] = {wheel, pointer, display};
  for (int i = 0; i < 3; ++i)
    put(btlUnitCreateColorFadePacket(shownUnits[i], 0xFFFFFFFFu, 0, 0, 1, 1), 1, owner, 2, models[i]);
  put(func_002bb2f0(w->formationSlots[kOwnAuraSlot], actor, 0, mc, 768), 1, owner, 0, pa);
  put(btlSoundCreateChannelCuePacket(10, 2, 5), 1, 0, 0, pa);
  const uint64_t u = put(also(calls().formation_packet(f2, actor, actor, 0, 512), mc), 2, owner, 0, mb);
  put(func_002dd760(3, calls().pak_file(0), 0), 1, 0, 0, u, kBtlWaitUidRunning);
  // The caption of the first wheel use, else of the first use of 370 or 369, once a battle each.
  int32_t caption = -1, delay = 0;
  if (get<uint32_t>(84) == 0) {
    caption = 38, delay = 40;
    set<uint32_t>(84, 1);
  } else if (skill == 370 && get<uint32_t>(92) == 0) {
    caption = 41, delay = 52;
    set<uint32_t>(92, 1);
  } else if (skill == 369 && get<uint32_t>(88) == 0) {
    caption = 40, delay = 52;
    set<uint32_t>(88, 1);
  }
  if (caption != -1) {
    put(btlTargetCreateEmptyPacket(), 1, 0, static_cast<int16_t>(delay), u, kBtlWaitUidRunning);
    put(btlTargetCreateSimplePacket(32, caption), 1, 0, static_cast<int16_t>(delay), u, kBtlWaitUidRunning);
  }
  const uint64_t v = put(calls().formation_packet(f3, actor, actor, 0, 512), 2, owner, 0, u);
  static constexpr float kEye[3] = {52.43f, 1013.33f, 860.28f}, kAt[3] = {52.98f, 936.54f, 796.25f};
  const uint64_t w2 = put(btlCameraCreateMoveToPacket(action, nullptr, nullptr, kEye, kAt, 1.0f), 1, owner, 0, v);
  const uint64_t x = put(lingering(callback(func_002ecf80, action), 30), 1, owner, 26, w2);
  if (!strength) put(callback(func_002ecbe0, actor), 1, owner, 0, x);
  const uint64_t y = put(calls().formation_packet(f4, actor, actor, 0, 512), 2, owner, 0, x);
  put(func_002dd760(3, calls().pak_file(0), 1), 1, owner, 0, y, kBtlWaitUidRunning);
  put(btlMainCreateTintPacket(0xFFFFFFFFu, 20), 1, owner, 30, y, kBtlWaitUidRunning);
  for (GuestAddress f : {f2, f3, f4}) calls().release_state(f);
  set<int16_t>(68, kResolve);
  return 1;
}

// ---- State 2: the sector's skill ----

int32_t resolve(BtlAction* a) {
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  const GuestAddress actor = a->unit;
  select_units();
  if (btlPacketFindFirstByActionUID(owner, kBtlUidMask)) return 1;
  // Choice: a wheel that rested on no sector (it has no table) plays no skill.
  if (get<int16_t>(76) == kNoSector) {
    set<int16_t>(68, kCleanUp);
    return 1;
  }
  a->command.kind = 2;
  a->command.skillId = static_cast<uint16_t>(get<int16_t>(76));
  calls().pick_targets(action, 0);
  calls().calc_results(action);
  const GuestAddress f5 = formation_state(5), f6 = formation_state(6);
  const uint64_t p1 = put(calls().formation_packet(f5, actor, actor, 0, 512), 2, owner);
  put(btlMainCreateColorFadePacket(20), 1, owner, 0, p1, kBtlWaitUidRunning);
  const int16_t caption = get<int16_t>(78);
  for (int32_t i = 0; i < a->command.targetCount && i < 12; ++i) {
    const GuestAddress target = a->command.targets[i];
    const BtlAction* t = btl_action_at(target);
    if (!t) continue;  // Mend: an empty target slot has nothing to stage
    put(btlPacketCreateHpRatio(t->unit), 1, owner);
    const uint64_t shownT = put(calls().formation_packet(f5, actor, t->unit, 1, 512), 2, owner, static_cast<int16_t>(i));
    target_hits(action, target, shownT, owner, actor, i == 0 ? caption : -1, true);
  }
  const uint64_t p6 = put(calls().formation_packet(f6, actor, actor, 0, 512), 2, owner, 0, p1);
  put(func_002dd760(3, calls().pak_file(0), 2), 1, owner, 0, p6, kBtlWaitUidRunning);
  skill_closing(owner, kBtlWaitUidGone, p6, 0, false);
  calls().release_state(f5);
  calls().release_state(f6);
  set<int16_t>(68, kCleanUp);
  return 1;
}

// ---- State 3: the display units go ----

int32_t clean_up(BtlAction* a) {
  select_units();
  if (btlPacketFindFirstByActionUID(a->uid, kBtlUidMask)) return 1;
  btlWork()->flags &= ~kOptionSceneHold;
  for (uint32_t pos : {48u, 52u, 56u}) {
    if (BtlUnit* u = scene_unit(pos)) btlUnitRelease(u);
    set<uint32_t>(pos, 0);
  }
  mdlEffectClearSelectedUnits();
  return 0;
}

}  // namespace

int32_t func_002ed360(void* arg) {
  BtlAction* a = arg ? static_cast<BtlAction*>(arg) : nullptr;
  // Mend: a scene without its action has nothing to play; it ends.
  if (!a) return 0;
  switch (get<int16_t>(68)) {
    case kSetUp: return set_up(a);
    case kResolve: return resolve(a);
    case kCleanUp: return clean_up(a);
    default: return 1;
  }
}
QZ_NATIVE(0x2ED360, func_002ed360, "ip");

int32_t func_002ecc60(int16_t* first, int16_t* second) {
  *first = *second = kNoSector;
  const BtlUnit* wheel = scene_unit(48);
  const BtlUnit* pointer = scene_unit(52);
  // A wheel without a sector table (skill 368, or none) has no sector to rest on.
  const GuestAddress table = wheel ? sectors_of(wheel->charId) : 0;
  if (!table || !pointer || !pointer->model || !wheel->model) return kNoSector;
  float h[3];
  if (!calls().helper_position(pointer->model, kPointerTipHelper, h)) return kNoSector;
  float hd[2];
  flat_dir(h, hd);
  for (GuestAddress e = table;; e += sizeof(Sector)) {
    const Sector* s = qz_guest_ptr<Sector>(e);
    if (s->first == -1) break;
    float e1[3], e2[3];
    if (!calls().helper_position(wheel->model, static_cast<uint16_t>(s->edge1), e1) ||
        !calls().helper_position(wheel->model, static_cast<uint16_t>(s->edge2), e2))
      continue;
    const float centroid[3] = {qzpc_ee_div(qzpc_ee_add(qzpc_ee_add(0.0f, e1[0]), e2[0]), 3.0f), 0.0f,
                               qzpc_ee_div(qzpc_ee_add(qzpc_ee_add(0.0f, e1[2]), e2[2]), 3.0f)};
    float c[2], d1[2], d2[2];
    flat_dir(centroid, c);
    flat_dir(e1, d1);
    flat_dir(e2, d2);
    const float ch = dot(c, hd);
    if (ch >= dot(c, d1) && ch >= dot(c, d2)) {
      *first = s->first;
      *second = static_cast<int16_t>(s->second);
      return *second;
    }
  }
  return kNoSector;
}

int32_t func_002ecf80(void* arg) {
  const BtlAction* a = static_cast<const BtlAction*>(arg);
  BtlUnit* pointer = scene_unit(52);
  // 1. The actor turns toward where the pointer points.
  if (shown(pointer) && a && a->unit) {
    SgMatrix m;
    if (mdlGetHelperMatrix(pointer->model, kPointerFacingHelper, &m)) {
      SgV3d v;
      qzsg_SgV3dTransformVector(&v, qz_guest_ptr<SgV3d>(kPointerVector), &m);
      const float from[3] = {m.pos.x, m.pos.y, m.pos.z};
      const float to[3] = {qzpc_ee_add(m.pos.x, v.x), qzpc_ee_add(m.pos.y, v.y), qzpc_ee_add(m.pos.z, v.z)};
      float q[4];
      btlTargetBlendVectors(q, from, to);
      btlUnitSetRot(a->unit, q);
    }
  }
  // 2. The sector under the pointer.
  int16_t first, second;
  func_002ecc60(&first, &second);
  // 3. The spin.
  float speed = get<float>(72);
  switch (get<int16_t>(66)) {
    case kSpinStart: {
      speed = 0.0f;
      set<int16_t>(66, kSpinUp);
      set<int16_t>(76, kNoSector);
      set<int16_t>(78, kNoSector);
      set<float>(80, 0.0f);
      FUN_001FF3D0();
      static constexpr float kQuad[2] = {405.0f, 347.0f};
      FUN_001FF410(kQuad);
      break;
    }
    case kSpinUp:
      if (speed < kTopSpeed) {
        give_speed(speed);
        speed = qzpc_ee_add(speed, *qz_guest_ptr<float>(kAcceleration));
        if (speed > kTopSpeed) speed = kTopSpeed;
      } else {
        set<int16_t>(66, kSpinWait);
      }
      break;
    case kSpinWait: {
      uint16_t pressed, dirPressed;
      std::memcpy(&pressed, qz_g2h(kwln::kPads + 14), 2);
      std::memcpy(&dirPressed, qz_g2h(kwln::kPads + 24), 2);
      if ((pressed | dirPressed) & 0x40) {
        set<int16_t>(66, kSpinDown);
        FUN_001FF3F0();
        put(btlSoundCreateCueQueuePacket(1), 1, a ? a->uid : 0);
      }
      break;
    }
    case kSpinDown:
      if (first != kNoSector) {
        set<int16_t>(76, first);
        set<int16_t>(78, second);
      }
      // Choice: a wheel without a sector table can rest on no sector; it comes to rest anyway
      // and its scene goes on to the clean-up without a skill.
      if (speed > kBrake)
        speed = qzpc_ee_sub(speed, kBrake);
      else
        speed = get<int16_t>(76) == kNoSector && has_table() ? kBrake : 0.0f;
      give_speed(speed);
      if (speed == 0.0f && (get<int16_t>(76) != kNoSector || !has_table())) {
        set<float>(72, speed);
        return 1;
      }
      break;
    default:
      break;
  }
  set<float>(72, speed);
  // 4. The tick of the spin.
  if (shown(pointer)) {
    float tick = qzpc_ee_add(get<float>(80), qzpc_ee_div(speed, kTopSpeed) * 0.5f);
    if (tick >= 1.0f) {
      put(btlSoundCreateCueQueuePacket(0), 1, a ? a->uid : 0);
      tick = 0.0f;
    }
    set<float>(80, tick);
  }
  return 0;
}
