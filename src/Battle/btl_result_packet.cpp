// Result packets: apply one hit record, keep the knock-down chain, clear queued buffs and pay
// the command's cost, each in the first update of its packet.
#include "Battle/btl_result_packet.h"

#include <cstring>

#include "Battle/btl_boss.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

BtlResultPacketCalls sCalls = btlResultPacketDefaultCalls();

constexpr uint32_t kStatusDead = 0x80000, kStatusDown = 0x100000, kStatus200 = 0x200;

BtlUnit* unit_of(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a ? btl_unit_at(a->unit) : nullptr;
}
GuestAddress data_addr(GuestAddress action) {
  const BtlUnit* u = unit_of(action);
  return u ? u->datUnit : 0;
}
DatUnit* data_of(GuestAddress action) {
  const GuestAddress d = data_addr(action);
  return d ? qz_guest_ptr<DatUnit>(d) : nullptr;
}
GuestAddress first_word(const void* payload) {
  GuestAddress a;
  std::memcpy(&a, payload, 4);
  return a;
}
void hold(GuestAddress action, int16_t by) {
  if (BtlUnit* u = unit_of(action)) u->packetCount = static_cast<int16_t>(u->packetCount + by);
}

BtlPacket* make(uint32_t kind, int32_t size, void (*init)(void*), int32_t (*update)(void*), void (*destroy)(void*),
                GuestAddress action) {
  BtlPacket* p = btlPacketCreate(kind, size);
  if (!p) return nullptr;
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "vp");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "vp");
  std::memcpy(qz_g2h(p->payload), &action, 4);
  return p;
}

}  // namespace

BtlResultPacketCalls btlResultPacketDefaultCalls() {
  BtlResultPacketCalls c{};
  c.add_hp = datCalcAddHp;
  c.add_sp = datCalcAddSp;
  c.show_damage = bpRoot001feea0;
  c.clear_turns = btlSupportClearBadStatusTurns;
  c.set_status = datCalcSetBadStatus;
  c.clear_status = datCalcClearBadStatus;
  c.apply_buffs = FUN_00302380;
  c.kill_or_endure = btlTargetKillOrEndureUnit;
  c.rumble = H_Pad_StartRumblePattern;
  c.request = btlSoundRequestRecord;
  c.boss_result = func_002faa50;
  c.idle_anim = btlUnitUpdateIdleAnimFromStatus;
  c.skill_cost = datCalcGetSkillCost;
  c.apply_buff_clears = datCalcApplyBuffClearQueue;
  return c;
}

void btlResultPacketUseCalls(const BtlResultPacketCalls* calls) {
  sCalls = calls ? *calls : btlResultPacketDefaultCalls();
}

// ---- 0x700: one hit record on a target ----

BtlPacket* btlTargetCreateResultPacket(GuestAddress source, GuestAddress target, const void* hit, int16_t value,
                                       int16_t flags) {
  BtlPacket* p = make(kBtlPacketKindResult, sizeof(BtlResultPacketPayload), btlTargetPacketAddPending,
                      btlTargetUpdateResultPacket, btlTargetPacketReleasePending, source);
  if (!p) return nullptr;
  auto* pl = qz_guest_ptr<BtlResultPacketPayload>(p->payload);
  pl->target = target;
  // The packet keeps its own copy: the action's result block may be rewritten before it runs.
  if (hit) std::memcpy(&pl->hit, hit, sizeof(BtlResolution));
  pl->value = value;
  pl->flags = flags;
  return p;
}

void btlTargetPacketAddPending(void* payload) {
  const auto* pl = static_cast<const BtlResultPacketPayload*>(payload);
  hold(pl->source, 1);
  hold(pl->target, 1);
}
void btlTargetPacketReleasePending(void* payload) {
  const auto* pl = static_cast<const BtlResultPacketPayload*>(payload);
  hold(pl->source, -1);
  hold(pl->target, -1);
}

int32_t btlTargetUpdateResultPacket(void* payload) {
  auto* pl = static_cast<BtlResultPacketPayload*>(payload);
  BtlAction* T = btl_action_at(pl->target);
  BtlUnit* U = unit_of(pl->target);
  const GuestAddress dAddr = data_addr(pl->target);
  BtlWork* w = btlWork();
  if (!T || !(T->flagsB & kBtlActBHasUnit)) return 1;
  // Mend: a target without a unit or data unit, or no running battle, has nothing to apply to.
  if (!U || !dAddr || !w) return 1;
  DatUnit* D = qz_guest_ptr<DatUnit>(dAddr);
  const BtlResolution& H = pl->hit;

  const bool wasDead = datCalcIsDead(dAddr, 0) != 0;
  const bool wasLow = datCalcIsLowHp(D) != 0;
  const bool had200 = (D->badStatus & kStatus200) != 0;

  if (pl->flags & 0x2) T->flagsA |= kBtlActAHit;
  if (pl->flags & 0x4) T->flagsA |= kBtlActACritical;
  if (H.inflicted & kStatusDown) T->flagsA |= kBtlActAKnockedDown;

  if (w->flags & kBtlFlagResultsHpSp) {
    sCalls.add_hp(D, H.hpDelta);
    sCalls.add_sp(D, H.spDelta);
    if ((H.hpDelta < 0 || H.spDelta < 0) && U->side == kBtlSideParty) sCalls.show_damage(U->charId);
  }
  if (w->flags & kBtlFlagResultsStatus) {
    sCalls.clear_turns(pl->target, H.inflicted);
    sCalls.set_status(D, H.inflicted);
    sCalls.clear_status(D, H.cured);
  }
  if (H.effect != 0) sCalls.apply_buffs(dAddr, static_cast<uint32_t>(H.effect), 1);

  if (datCalcIsDead(dAddr, 0) && !wasDead) {
    if (U->side == kBtlSideEnemy) {
      ++w->enemiesDefeated;
      if (H.flags & kBtlHitHpKind16) ++w->enemiesDefeatedByKind16;
      const int32_t level = datCalcGetLevel(D);
      w->result.defeatedLevel += level;
      if (level > w->result.topDefeatedLevel) w->result.topDefeatedLevel = level;
    }
    sCalls.kill_or_endure(pl->target, (H.flags & kBtlHitEndured) ? 1 : 0);
    if (datCalcIsDead(dAddr, 0)) {
      if (pl->target == w->heroAction) {
        sCalls.rumble(25, 150, 25, 0);
        sCalls.request(pl->target, 19, (H.inflicted & kStatusDead) ? 1 : 0, 0, 2);
      } else {
        // Choice: the situation is raised with no arguments and no request flags.
        sCalls.request(pl->target, 27, 0, 0, 0);
      }
    }
  } else if (!wasLow && datCalcIsLowHp(D)) {
    sCalls.request(pl->target, 26, 0, 0, 0);
  } else if (!had200 && (D->badStatus & kStatus200)) {
    sCalls.request(pl->target, 28, 0, 0, 0);
  }

  sCalls.boss_result(pl->source, pl->target, qz_h2g(&pl->hit));
  sCalls.idle_anim(T->unit, 6);
  return 1;
}

// ---- 0x701: the knock-down chain ----

BtlPacket* btlTargetCreateActionPacket(GuestAddress action, uint32_t flags) {
  BtlPacket* p = make(kBtlPacketKindResultAction, sizeof(BtlResultActionPayload), btlTargetActionPacketAddUnitRef,
                      btlTargetStatePacketUpdate, btlTargetActionPacketReleaseUnitRef, action);
  if (p) qz_guest_ptr<BtlResultActionPayload>(p->payload)->flags = flags;
  return p;
}
void btlTargetActionPacketAddUnitRef(void* payload) { hold(first_word(payload), 1); }
void btlTargetActionPacketReleaseUnitRef(void* payload) { hold(first_word(payload), -1); }

int32_t btlTargetStatePacketUpdate(void* payload) {
  const auto* pl = static_cast<const BtlResultActionPayload*>(payload);
  if (BtlAction* a = btl_action_at(pl->action)) {
    if (pl->flags & 0x2)
      a->extraTurns = 0;
    else if (pl->flags & 0x1)
      ++a->extraTurns;
    else
      a->extraTurns = 0;
  }
  return 1;
}

// ---- 0x702: the command's cost ----

BtlPacket* btlTargetCreateHitPacket(GuestAddress action) {
  return make(kBtlPacketKindResultHit, 4, btlTargetHitPacketAddUnitRef, FUN_002d8110, btlTargetHitPacketReleaseUnitRef,
              action);
}
void btlTargetHitPacketAddUnitRef(void* payload) { hold(first_word(payload), 1); }
void btlTargetHitPacketReleaseUnitRef(void* payload) { hold(first_word(payload), -1); }

int32_t FUN_002d8110(void* payload) {
  const GuestAddress action = first_word(payload);
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(action);
  DatUnit* d = data_of(action);
  if (!a || !u || !d) return 1;
  const BtlCommand& c = a->command;
  if (c.kind == kBtlCommandItem) {
    if (u->side != kBtlSideParty) return 1;
    if (d->charId == 1) {
      datSetItemCount(1, c.itemId, datGetItemCount(1, c.itemId) - 1);
    } else {
      // A member whose 12 slots do not hold the item has nothing to pay; no other slot is written.
      for (int k = 0; k < 12; ++k)
        if (datGetItemSlotId(d->charId, k) == c.itemId) {
          datSetItemSlotValue(d->charId, k, datGetItemSlotValue(d->charId, k) - 1);
          break;
        }
    }
  } else if (c.kind == kBtlCommandSkill) {
    const int32_t cost = sCalls.skill_cost(d, c.skillId);
    const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
    // Mend: without the skill table, or for a skill past it, the cost kind reads as 0.
    const uint8_t costKind = (rows && c.skillId < kDatSkillRows) ? *qz_guest_ptr<uint8_t>(rows + 44u * c.skillId + 3) : 0;
    if (cost != 0) {
      if (costKind == 2)
        sCalls.add_sp(d, -cost);
      else if (costKind == 1)
        sCalls.add_hp(d, -cost);
    }
  }
  return 1;
}
QZ_NATIVE(0x2D8110, FUN_002d8110, "ip");

// ---- 0x703: queued buff clears ----

BtlPacket* btlTargetCreateRecordPacket(GuestAddress action) {
  return make(kBtlPacketKindResultRecord, 4, btlTargetRecordPacketAddUnitRef, btlTargetRecordPacketApplyBuffClears,
              btlTargetRecordPacketReleaseUnitRef, action);
}
void btlTargetRecordPacketAddUnitRef(void* payload) { hold(first_word(payload), 1); }
void btlTargetRecordPacketReleaseUnitRef(void* payload) { hold(first_word(payload), -1); }

int32_t btlTargetRecordPacketApplyBuffClears(void* payload) {
  if (DatUnit* d = data_of(first_word(payload))) sCalls.apply_buff_clears(d);
  return 1;
}

QZ_HOSTFN(btlTargetPacketAddPending, "vp");
QZ_HOSTFN(btlTargetPacketReleasePending, "vp");
QZ_HOSTFN(btlTargetUpdateResultPacket, "ip");
QZ_HOSTFN(btlTargetActionPacketAddUnitRef, "vp");
QZ_HOSTFN(btlTargetActionPacketReleaseUnitRef, "vp");
QZ_HOSTFN(btlTargetStatePacketUpdate, "ip");
QZ_HOSTFN(btlTargetHitPacketAddUnitRef, "vp");
QZ_HOSTFN(btlTargetHitPacketReleaseUnitRef, "vp");
QZ_HOSTFN(btlTargetRecordPacketAddUnitRef, "vp");
QZ_HOSTFN(btlTargetRecordPacketReleaseUnitRef, "vp");
QZ_HOSTFN(btlTargetRecordPacketApplyBuffClears, "ip");
