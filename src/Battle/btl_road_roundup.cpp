// The all-out attack offer: at the end of a turn that left every living enemy on the field knocked
// down, the party may rush them together when the hero can fight and at least one other member
// can join. The offer's test also gathers the joining members.
#include "Battle/btl_action.h"
#include "Battle/btl_action_end.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_command_calc.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_cutin.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {
// Knocked down, charm, freeze, shock or status bit 9: the member cannot join (or lead).
constexpr uint32_t kCannotJoin = 0x100261;

DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
// Mend: a unit without a data unit has no life to read and counts as dead.
bool dead(const BtlUnit* u) { return !u || !u->datUnit || datCalcIsDead(u->datUnit, 0) != 0; }
}  // namespace

int32_t btlActionCanRoundUp(GuestAddress action) {
  BtlWork* w = btlWork();
  const BtlAction* hero = btl_action_at(w->heroAction);
  const BtlUnit* heroUnit = hero ? btl_unit_at(hero->unit) : nullptr;
  // Mend: without the hero's action or unit there is nobody to lead the rush.
  if (dead(heroUnit) || datCalcChkBadStatus(dat_of(heroUnit), kCannotJoin)) return 0;
  const BtlAction* actor = btl_action_at(action);
  const BtlUnit* actorUnit = actor ? btl_unit_at(actor->unit) : nullptr;
  if (actorUnit && actorUnit->side == kBtlSideEnemy && dead(actorUnit)) return 0;
  w->allOutMemberCount = 0;
  int32_t downed = 0;
  if (!w->actionList) return 0;
  for (GuestAddress cur = w->actionList; cur;) {
    const BtlAction* a = btl_action_at(cur);
    const GuestAddress here = cur;
    cur = a->next;
    if (!(a->flagsB & kBtlActBHasUnit)) continue;
    const BtlUnit* u = btl_unit_at(a->unit);
    if (!u || !(u->options & kBtlUnitOptOnField) || dead(u)) continue;
    DatUnit* d = dat_of(u);
    if (u->side == kBtlSideEnemy) {
      if (!datCalcChkBadStatus(d, kDatStatusDown)) return 0;
      ++downed;
    } else if (here != w->heroAction && !datCalcChkBadStatus(d, kCannotJoin)) {
      // Mend: at most four members are kept; the party never holds more.
      if (w->allOutMemberCount < 4) w->allOutMembers[w->allOutMemberCount++] = here;
    }
  }
  if (downed == 0) return 0;
  return w->allOutMemberCount != 0 ? 1 : 0;
}

// ---- ROUNDUP_MES: the prompt ----
// State work: [0] the speaking action, [1] step (0 until the cut-ins are set up), [2] 1 once the
// prompt has been answered, work4 frames until the prompt opens (-1 once open).

namespace {

constexpr uint32_t kFlagRushShown = 0x4000, kFlagResetsPendingBit = 0x400000;
constexpr uint16_t kResetFormation = 0x02;
constexpr uint32_t kDownOrDead = 0x180000;
constexpr uint16_t kCameraRoundUp = 6;
constexpr uint32_t kKindPromptCutInMaking = 0xC03, kKindAllOutCutInMaking = 0xC06;
constexpr int kPromptEffectSlot = 59;
constexpr uint16_t kStateRoundUp = 29, kStatePacket = 30;
constexpr float kNearHome = 75.0f;

uint64_t reg(BtlPacket* p, uint8_t list, uint64_t owner, uint8_t waitKind = 0, uint64_t wait = 0) {
  if (!p) return 0;
  p->actionUid = owner;
  if (waitKind) p->startWaits[0] = {waitKind, {}, wait};
  return btlPacketRegister(p, list);
}
bool member(const BtlWork* w, GuestAddress a) {
  for (int i = 0; i < w->allOutMemberCount && i < 4; ++i)
    if (w->allOutMembers[i] == a) return true;
  return false;
}
uint16_t char_of(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  return u ? u->charId : 0;
}
bool fit(const BtlUnit* u) { return !dead(u) && !datCalcChkBadStatus(dat_of(u), kDownOrDead); }

}  // namespace

int32_t btlActionIsRoundUpPromptDone(void* action) {
  return action ? static_cast<int32_t>(static_cast<BtlAction*>(action)->work[2]) : 1;
}

void btlActionInitStateRoundUpMes(BtlAction* a) {
  BtlWork* w = btlWork();
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  BtlUnit* u = btl_unit_at(a->unit);
  GuestAddress speaker = u && u->side == kBtlSideParty ? action : a->command.targets[0];
  // Mend: with nobody gathered the speaker stays as found (no draw from an empty list).
  if ((!speaker || !member(w, speaker)) && w->allOutMemberCount != 0)
    speaker = w->allOutMembers[datCalcRand(w->allOutMemberCount)];
  reg(btlVoiceCreateSbnEfect1Packet(static_cast<int16_t>(char_of(speaker))), 1, owner);
  if (const BtlAction* hero = btl_action_at(w->heroAction)) {
    reg(btlUnitCreateLookAtUnitPacket(0, hero->unit, 1), 1, owner);
    reg(btlUnitCreateLookAtDeactivatePacket(hero->unit, 0), 1, owner);
  }
  const bool resetsPending = (w->flags & kFlagResetsPendingBit) && (w->pendingResets & kResetFormation);
  if (btlActionFormationChangePending(action)) {
    const uint64_t p = reg(btlFormation002b8f40(1), 0, owner);
    const float speed = qzpc_ee_float(qz_guest_read32(kBtlReformSpeed));
    for (BtlUnit* m = btl_unit_at(w->unitLists[kBtlSideParty].newest); m; m = btl_unit_at(m->prev))
      if (fit(m)) reg(btlUnitCreateMovePacket(qz_h2g(m), nullptr, speed, 24), 1, owner, kBtlWaitUidGone, p);
  } else {
    reg(btlFormationCreateResetPacket(2, 0xFFF), 0, owner);
    if (resetsPending) {
      reg(btlFormationCreateResetPacket(1, 0xFFF), 0, owner);
    } else if (u && fit(u)) {
      float home[3] = {0, 0, 0}, blend[4] = {0, 0, 0, 0}, focus[3] = {0, 0, 0};
      btlUnit0027f7c0(a->unit, home, blend, focus);
      const float dx = qzpc_ee_sub(u->pos[0], home[0]), dz = qzpc_ee_sub(u->pos[2], home[2]);
      if (qzpc_ee_sqrt(qzpc_ee_add(dx * dx, dz * dz)) > kNearHome) {
        const uint64_t m = reg(btlUnitCreateMovePacket(a->unit, home, btlActionWalkSpeed(a), 0), 1, owner);
        reg(btlUnitCreateRotatePacket(a->unit, focus, 0), 1, owner, kBtlWaitUidGone, m);
      }
    }
  }
  if (resetsPending) {
    for (GuestAddress cur = w->actionList; cur; cur = btl_action_at(cur)->next) {
      const BtlAction* o = btl_action_at(cur);
      const BtlUnit* ou = (o->flagsB & kBtlActBHasUnit) ? btl_unit_at(o->unit) : nullptr;
      if (ou && !dead(ou)) reg(btlUnitCreateReturnToIdleAnimPacket(o->unit, 0), 1, owner);
    }
  }
  reg(btlMainCreateUnitFadeInPacket(0), 0, owner);
  reg(btlCameraCreateSetStatePacket(action, kCameraRoundUp), 0, owner);
  w->flags &= ~kFlagResetsPendingBit;
  w->pendingResets = 0;
  if (FUN_002d1a70() == 1) {
    w->flags &= ~kFlagRushShown;
    bpRootRequestRushSecondaryHide();
  }
  a->work[0] = speaker;
  a->work[1] = 0;
  a->work4 = 18;
}

void btlActionUpdateStateRoundUpMes(BtlAction* a) {
  BtlWork* w = btlWork();
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  const GuestAddress speaker = a->work[0];
  if (a->work[1] == 0) {
    if (btlPacketCountById(static_cast<uint16_t>(kKindPromptCutInMaking)) > 0) return;
    uint32_t c[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < w->allOutMemberCount; ++i) c[i] = char_of(w->allOutMembers[i]);
    reg(btlVoiceCreateSbnEfect2Packet(c[0], c[1], c[2]), 1, 0);
    reg(btlVoiceCreateSbnEfect1PlayPacket(), 1, owner);
    reg(btlVoiceCreateRequestPacket(speaker, 4, 0, 0), 1, 0);
    reg(btlSoundCreateChannelCuePacket(10, 2, 18), 1, 0);
    const uint64_t q = reg(btlPacketCreateCallbackPacket(btlActionIsRoundUpPromptDone, action), 1, 0);
    // The prompt's background effect is drawn with its own matrix (type flags 3).
    SgMatrix m{};
    m.right = {0.999967992f, 0.000019141371f, 0.00800270587f};
    m.flags = 3;
    m.up = {-0.000380767859f, 0.998978376f, 0.0451889448f};
    m.at = {-0.00799366459f, -0.0451905467f, 0.998946428f};
    m.pos = {202.57f, 469.88f, -832.57f};
    btlFormationSetDrawMatrix(&m);
    reg(func_002bb2f0(w->formationSlots[kPromptEffectSlot], a->unit, 0, q, 0xC000), 2, 0);
    a->work[1] = 1;
  }
  if (a->work4 == 0) {
    FUN_001FEF90(char_of(speaker));
    a->work4 = -1;
  } else if (a->work4 > 0) {
    --a->work4;
  }
  if (btlPacketFindFirstByActionUID(owner, kBtlUidMask)) return;
  if (a->work[2] == 1) {
    btlActionSetState(action, kStatePacket);
    return;
  }
  if (!bpRoot001ff100()) return;
  const bool declined = bpRoot001ff120() != 0;
  if (declined) {
    reg(btlVoiceCreateRequestPacket(speaker, 6, 0, 0), 1, 0);
    reg(func_002e3d10(), 1, owner, kBtlWaitKindGone, kKindAllOutCutInMaking);
  } else {
    reg(btlTargetCreateActionPacket(action, 2), 1, owner);
    if (BtlAction* hero = btl_action_at(w->heroAction)) {
      hero->work5 = speaker;
      hero->outOfTurnState = kStateRoundUp;
      btlOrderAppendAction2(w->heroAction);
    }
  }
  bpRoot001ff140();
  reg(btlVoiceCreateSbnEfect1EndPacket(), 1, declined ? owner : 0);
  reg(btlUnitCreateLookAtDeactivatePacket(0, 1), 1, owner);
  a->flagsA = static_cast<uint16_t>(a->flagsA & ~kBtlActAKnockDown);
  if (FUN_002d1a70() == 1) {
    w->flags |= kFlagRushShown;
    bpRootClearRushSecondaryHideRequest();
  }
  a->work[2] = 1;
}
