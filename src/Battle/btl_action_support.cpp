// The ASSIST, EVENT, ERROR, ENDURE and WAIT action states. Like the attack and skill states, the
// ones that show something create their packets in one update, owned by the action's UID, chained
// by start waits on each other's UIDs and start delays, and hand the action over to PACKET (or
// BAD DAMAGE when poisoned), which waits for them.
#include "Battle/btl_action_support.h"

#include "Battle/btl_action.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_bad_status.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_model.h"
#include "Battle/btl_unit_motion.h"
#include "Graphics/Model/mdl_model.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/ee_int.h"
#include "sg/sg_math.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"

namespace {

constexpr int16_t kOutcomeHit = 1, kHitNormal = 1;
// BtlWork::flags: a unit is enduring (the turn order waits while it is set).
constexpr uint32_t kFlagEnduring = 1u << 19;
// Packet kinds the states wait on.
constexpr uint16_t kKindCast = 0x506, kKindComment = 0x800, kKindClearFlags = 0xFF03;
// Camera states.
constexpr uint16_t kCamOwn = 9, kCamReciteP = 16, kCamReciteE = 17, kCamAll = 37;
// Effect formation slots of the battle work.
constexpr int32_t kSlotEnemyAura = 33, kSlotMemberAura = 28, kSlotItemAura = 56, kSlotRecovery = 47;
constexpr uint32_t kAuraFlags = 0x100;
// Endure ids: the item whose charge is spent, full recovery, the plain survivals.
constexpr int16_t kEndureCharm = 438, kEndureFull = 572, kEndureOnce = 571;
constexpr int32_t kCharmItem = 4039;
constexpr uint16_t kDatEndureFull = 0x400, kDatEndureOnce = 0x8;
// BtlUnit flag byte: about to endure.
constexpr uint8_t kUnitEnduring = 0x10;
constexpr int32_t kAssistFlag = 4864;
// Command kinds the WAIT state shows.
constexpr int16_t kKindWait = 7, kKindNothing = 8, kKindNothing2 = 11;

// The signature of an event callback: no arguments and an int result. call_event uses it.
constexpr FnSignature kI = qz_fn_sig_parse("i");

// Declared ahead because the initialiser of sCalls needs it before its definition below.
BtlActionSupportCalls default_calls();
// The states reach the rest of the battle through this table, so swapping it redirects their calls
// without touching the states.
BtlActionSupportCalls sCalls = default_calls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
BtlUnit* unit_of(const BtlAction* a) { return btl_unit_at(a->unit); }
// Null for a null unit as well as for one without a data record, so callers can pass the result of
// unit_of unchecked.
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }

// Describes when and where put registers a packet. A wait kind of 0 means that wait is not used,
// and an owner of 0 means the packet belongs to no action.
struct Place {
  uint8_t list = 1;
  uint64_t owner = 0;
  uint8_t waitKind = 0;
  uint64_t waitOn = 0;
  uint8_t wait2Kind = 0;
  uint64_t wait2On = 0;
  int32_t delay = 0;
  int32_t linger = -1;  // -1 keeps the creator's
  bool detached = false;
};
// Stamps the action's UID on the packet. With kind 0 the given UID is ignored and the packet has
// no start wait from here.
Place own(const BtlAction* a, uint8_t list, uint8_t kind = 0, uint64_t on = 0, int32_t delay = 0) {
  Place p;
  p.list = list;
  p.owner = a->uid;
  if (kind) p.waitKind = kind, p.waitOn = on;
  p.delay = delay;
  return p;
}
// The same placement with the owner left at 0, for packets that are not tied to the action.
Place loose(uint8_t list, uint8_t kind = 0, uint64_t on = 0, int32_t delay = 0) {
  Place p;
  p.list = list;
  if (kind) p.waitKind = kind, p.waitOn = on;
  p.delay = delay;
  return p;
}
// Fills in the placement before registering, so the packet is complete when it enters its list. A
// null packet gives UID 0, and callers pass that on as the thing to wait for or test it as
// "nothing to wait for".
uint64_t put(BtlPacket* p, const Place& at) {
  if (!p) return 0;  // a creator still without a body gives no packet and the UID 0
  // Waits of kind 0 are not written, so whatever the creator put in the packet's wait slots stays.
  if (at.waitKind) p->startWaits[0] = {at.waitKind, {}, at.waitOn};
  if (at.wait2Kind) p->startWaits[1] = {at.wait2Kind, {}, at.wait2On};
  // The delay is cut to 16 bits. A frame count of 0x7FFFFFFF plus 6 wraps to 0x80000005 and
  // arrives here as 5.
  p->startDelay = static_cast<int16_t>(at.delay);
  if (at.linger >= 0) p->linger = static_cast<int16_t>(at.linger);
  // Clears only the counted bit and leaves the creator's other flags alone.
  if (at.detached) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
  p->actionUid = at.owner;
  return btlPacketRegister(p, at.list);
}

// Slots 0 to 59 are valid. Any other index, or a missing battle work, gives the address 0.
GuestAddress slot_state(int32_t k) {
  const BtlWork* w = btlWork();
  return w && k >= 0 && k < 60 ? w->formationSlots[k] : 0;
}

// A poisoned unit goes through BAD DAMAGE first, the others straight to PACKET.
void hand_over(BtlAction* a) {
  const GuestAddress ag = g(a);
  btlActionSetState(ag, sCalls.is_poisoned(ag) ? kBtlActBadDamage : kBtlActPacket);
}

// Both frame helpers ask at speed 1.0, the speed the states also give to their animation packets,
// so the counts fit what is played.
int32_t impact_of(GuestAddress unit, int32_t anim) {
  return btlUnitGetAnimFrameCount(btl_unit_at(unit), anim, 1.0f);
}
int32_t length_of(GuestAddress unit, int32_t anim) { return btlUnitGetModelAnimFrameCount(unit, anim, 1.0f); }
int32_t packets_of_kind(uint16_t kind) { return btlPacketCountById(kind); }
int32_t pick_targets(GuestAddress action) { return btlAICommandPickAi(action, 0); }
int32_t call_event(GuestAddress fn) { return qz_fn_call_target<int32_t()>(fn, kI)(); }
GuestAddress create_enemy(uint16_t id) { return btlActionCreateWithUnit(1, id, 0); }
// Turns the host pointer into a guest address and keeps a failure as 0, which the caller tests.
GuestAddress add_enemy(GuestAddress group, int32_t id) {
  DatUnit* d = datUnitEcAddEnemy(group, id);
  return d ? qz_h2g(d) : 0;
}
void init_unit(GuestAddress unit, int32_t id) { btlUnitInitFromCharId(btl_unit_at(unit), id); }
void add_obstacle(GuestAddress unit) { btlTargetAddUnitObstacle(unit, 0); }
void home_of(GuestAddress unit, float* home, float* reference) { btlUnit0027f7c0(unit, home, nullptr, reference); }

// The unit takes a model already loaded, as the battle's unit creation does for a loaded party
// model. Choice: the model has its resources when the first word of its cue bank is set.
int32_t take_model(GuestAddress unit, GuestAddress model) {
  BtlUnit* u = btl_unit_at(unit);
  // The unit gets its model before the idle animation is chosen and started below.
  u->model = model;
  u->state |= 0x2 | 0x8;
  u->modelRes = static_cast<uint16_t>(
      MT_Scene_003b6000(static_cast<uint32_t>(btlFindFreeCharResId()), qz_g2h(model)));
  // The idle animation is updated from the unit's status first, because the next call plays
  // whatever animId holds.
  btlUnitUpdateIdleAnimFromStatus(unit, 0);
  btlUnitAnimate(unit, u->animId, 0, u->animSpeed, u->animMode);
  btlUnitSetRandomAnimFrame(unit);
  // Returns 0 for a model without resources, and REINFORCE then queues a load for it.
  return qz_guest_read32(model + static_cast<GuestAddress>(offsetof(MdlModel, cues))) != 0;
}

// The table starts zeroed, so an entry added to the struct but not assigned here would be a null
// pointer when a state calls it.
BtlActionSupportCalls default_calls() {
  BtlActionSupportCalls c{};
  c.flush_resets = btlActionFlushPendingResets;
  c.is_poisoned = btlActionIsPoisoned;
  c.packets_of_kind = packets_of_kind;
  c.impact = impact_of;
  c.length = length_of;
  c.physical = btlSkillIsPhysical;
  c.pick_oracle = btlSkillPickRandomOracle;
  c.pick_targets = pick_targets;
  c.set_game_flag = datSetFlag;
  c.item_count = datGetItemCount;
  c.add_item = datAddItemCount;
  c.max_hp = datCalcGetMaxHp;
  c.call_event = call_event;
  c.find_model = mdlSearch;
  c.take_model = take_model;
  c.add_obstacle = add_obstacle;
  c.show = btlUnitShowModel;
  c.prepare_place = func_002b77c0;
  c.home = home_of;
  c.alloc_state = btlFormationAllocState;
  c.release_state = btlFormationReleaseState;
  c.format_path = btlEffectFormatSkillBedPath;
  c.create_enemy = create_enemy;
  c.add_enemy = add_enemy;
  c.init_unit = init_unit;
  c.rebuild_panel = bpRoot001fdd40;
  c.hit = btlTargetCreateHitPacket;
  c.named = btlFormationCreateNamedPacket;
  c.skill_se = btlSoundCreateSkillSEPacket;
  c.timer = btlPacketCreatePostUpdatePacket;
  c.channel_cue = btlSoundCreateChannelCuePacket;
  c.replace = btlFormation002b8f40;
  c.release_effects = btlEffectCreateReleasePacket;
  c.colour_lerp = btlMainCreateColorLerpPacket;
  c.colour_work = btlMainCreateColorWorkPacket;
  c.tint = btlMainCreateTintPacket;
  c.others_out = btlMainCreateOtherUnitsFadeOutPacket;
  c.timing = btlCreateTimingPacket;
  c.screen_fade = btlMainCreateFadePacket;
  c.colour_fade_all = btlMainCreateColorFadePacket;
  c.fade_in = btlMainCreateUnitFadeInPacket;
  c.model = btlUnitCreateModelPacket;
  c.res_load = btlUnitCreateResourceLoadPacket;
  c.colour_fade = btlUnitCreateColorFadePacket;
  c.move = btlUnitCreateMovePacket;
  c.skill_name = btlEffectCreateSkillNameMessagePacket;
  c.item_name = btlEffectCreateTextMessagePacket;
  c.command_name = btlEffectCreateCommandNameMessagePacket;
  c.cast_message = btlPacketCreateCastMessage;
  c.camera = btlCameraCreateSetStatePacket;
  c.anim = btlUnitCreateAnimPacket;
  c.wait_idle = btlUnitCreateWaitIdleAnimPacket;
  c.look_at_off = btlUnitCreateLookAtDeactivatePacket;
  c.formation = btlFormationCreatePacket;
  c.play_for = func_002bb2f0;
  c.formation_reset = btlFormationCreateResetPacket;
  c.result = btlTargetCreateResultPacket;
  c.hp_ratio = btlPacketCreateHpRatio;
  c.counter = btlPacketCreateUnitCounter;
  c.popup = btlFormationCreate050aPacket;
  c.turn_bonus = btlTargetCreateActionPacket;
  c.comment = btlTargetCreateTargetPacket;
  c.voice = btlVoiceCreateRequestPacket;
  c.set_flags = btlCreateSetFlagsPacket;
  c.remove_flags = btlCreateRemoveFlagsPacket;
  return c;
}

}  // namespace

BtlActionSupportCalls btlActionSupportDefaultCalls() { return default_calls(); }
// Copies the whole table, so the caller's struct need not live on. Null puts the defaults back.
void btlActionSupportUseCalls(const BtlActionSupportCalls* c) { sCalls = c ? *c : default_calls(); }

// REINFORCE
constexpr uint8_t kUnitReinforcing = 0x8;
constexpr uint8_t kTimerFlagExpired = 0x1;
constexpr uint16_t kCamReinforce = 5;
// Extends the line from the reference point to the home by 300, ignoring height. With home (100,
// 0, 400) and reference (100, 0, 100) the direction is (0, 0, 1) and the start is (100, 0, 700).
// The height stays that of the home.
void btlActionReinforceStart(const float* home, const float* reference, float* out) {
  SgV3d d{qzpc_ee_sub(home[0], reference[0]), 0.0f, qzpc_ee_sub(home[2], reference[2])};
  qzsg_SgV3dNormalize(&d, &d);
  out[0] = qzpc_ee_add(home[0], 300.0f * d.x);
  out[1] = qzpc_ee_add(home[1], 300.0f * d.y);
  out[2] = qzpc_ee_add(home[2], 300.0f * d.z);
}

// REINFORCE: a newly arrived enemy fades in behind its place and walks to it.
void btlActionInitStateReinforce(BtlAction* a) {
  BtlUnit* u = unit_of(a);
  if (u) u->flags |= kUnitReinforcing;
  // Clears the expired bit alone and keeps the other turn timer flags.
  btlWork()->turnTimerFlags &= static_cast<uint8_t>(~kTimerFlagExpired);
}
QZ_PATCH(0x5A5154, btlActionInitStateReinforce, "vp");

// Runs once: it queues the whole arrival and moves on to PACKET in the same update.
void btlActionUpdateStateReinforce(BtlAction* a) {
  const GuestAddress ag = g(a);
  BtlUnit* u = unit_of(a);
  const GuestAddress unit = a->unit;
  // The voice line and the comment that waits for its end are loose, so neither carries the
  // action's UID.
  const uint64_t voice = put(sCalls.voice(ag, 20, 0, 0), loose(1));
  put(sCalls.comment(ag, 6, 0, 0, 2), loose(1, kBtlWaitUidGone, voice));
  put(sCalls.camera(ag, kCamReinforce), own(a, 0));
  if (!u) {  // Mend: an action without a unit has nobody to bring in
    btlActionSetState(ag, kBtlActPacket);
    return;
  }
  const int32_t id = u->charId;
  // The UID of the resource load that the fade and the walk must wait for. It stays 0 when the
  // model is already complete, and both then start without a wait.
  uint64_t ready = 0;
  const GuestAddress found = sCalls.find_model(static_cast<uint16_t>(u->side + 1), static_cast<int16_t>(id), 0);
  if (found) {
    // A model already in memory is shared, and a load is queued only if it still lacks its
    // resources.
    if (!sCalls.take_model(unit, found)) ready = put(sCalls.res_load(unit, id, 16), own(a, 1));
    sCalls.add_obstacle(unit);
    sCalls.show(unit);
  } else {
    const uint64_t model = put(sCalls.model(unit, id, 126), own(a, 1));
    // The resources can only be loaded into a model that exists, so this waits until the model
    // packet is gone.
    ready = put(sCalls.res_load(unit, id, 16), loose(1, kBtlWaitUidGone, model));
  }
  // The delay of 1 starts the fade just after the walk, which has the same wait and no delay.
  Place fade = ready ? own(a, 1, kBtlWaitUidGone, ready, 1) : own(a, 1, 0, 0, 1);
  fade.linger = 45;
  put(sCalls.colour_fade(unit, 0xFFFFFFFFu, 12, 0, 3, 1), fade);
  sCalls.prepare_place(unit);
  float home[4] = {}, reference[4] = {};
  sCalls.home(unit, home, reference);
  // Writes the start point straight into the unit's position. The move packet below then brings it
  // from there to its home.
  btlActionReinforceStart(home, reference, u->pos);
  put(sCalls.move(unit, home, 0.5f, 0), ready ? own(a, 1, kBtlWaitUidGone, ready) : own(a, 1));
  btlActionSetState(ag, kBtlActPacket);
}

// SUMMON: the acting enemy casts and calls the enemies of its command, one after another.
void btlActionInitStateSummon(BtlAction*) {}

// Queues the complete casting and the arrival of up to three enemies in one update. The cast
// animation leads to the named packet, that to the timer, and the enemies hang on the timer one
// behind the other.
void btlActionUpdateStateSummon(BtlAction* a) {
  constexpr uint16_t kCamEnemyAll = 38;
  constexpr uint16_t kPresKeepEffects = 0x0040, kPresColourFlag = 0x0002;
  const GuestAddress ag = g(a);
  const GuestAddress unit = a->unit;
  const uint16_t skill = a->command.skillId;
  sCalls.flush_resets(ag);
  // Borrowed for the formations of this action and given back at the end. There is no return in
  // between, so a new early exit would have to release it too.
  const GuestAddress state = sCalls.alloc_state(1);
  put(sCalls.skill_name(unit, skill), own(a, 3));
  put(sCalls.hit(ag), own(a, 1));
  put(sCalls.turn_bonus(ag, 0), own(a, 1));
  const uint64_t cast = put(sCalls.anim(unit, 7, 6, 1.0f, 0), own(a, 1));
  put(sCalls.camera(ag, kCamReciteE), own(a, 0, kBtlWaitUidGone, cast));
  // Each skill has a row of 28 bytes, so skill 5 starts at byte 140.
  const GuestAddress rows = qz_guest_read32(kBtlSkillPresentationWord);
  // Mend: without the presentation table the row reads as zero bytes.
  const uint16_t pres = rows ? qz_guest_ptr<BtlSkillPresentation>(rows + 28u * skill)->flags : 0;
  {
    const Place at = own(a, 1, kBtlWaitUidGone, cast);
    // Set to zero first, so the packets below get defined colours even if a lookup leaves one
    // unwritten.
    uint32_t fa = 0, fd = 0, ca = 0, cd = 0;
    btlMainGetCommandFieldColors(skill, &fa, &fd);
    btlMainGetCommandCharColors(skill, &ca, &cd);
    put(sCalls.colour_lerp(fa, fd, 16), at);
    put(sCalls.colour_work(FUN_0029ec00(skill), ca, cd, 16, (pres & kPresColourFlag) ? 1 : 0), at);
    put(sCalls.tint(FUN_0029ec50(skill), 16), at);
    put(sCalls.others_out(ag, skill, 16), at);
  }
  char path[64] = {};
  sCalls.format_path(skill, path);
  // Mend: frame counts add as the console's 32-bit add does (a speed of 0 counts 0x7FFFFFFF).
  const uint64_t named = put(sCalls.named(state, path, 0), own(a, 1, 0, 0, qzpc_ee_add32(sCalls.impact(unit, 7), 6)));
  // The sound waits for the named packet. The script formations below wait on the sound too, so
  // they do not start ahead of it.
  const uint64_t sound = put(sCalls.skill_se(skill, 0), own(a, 1, kBtlWaitUidGone, named));
  Place self = own(a, 2, kBtlWaitUidGone, named);
  self.wait2Kind = kBtlWaitUidGone, self.wait2On = sound;
  put(sCalls.formation(state, unit, unit, 0, 0), self);
  // The first link of the enemies' chain: nobody arrives until 24 after the named packet is gone
  // and this timer has ended.
  const uint64_t timer = put(sCalls.timer(), own(a, 1, kBtlWaitUidGone, named, 24));
  put(sCalls.play_for(slot_state(kSlotEnemyAura), unit, 0, timer, kAuraFlags), own(a, 1, kBtlWaitUidGone, cast));
  put(sCalls.channel_cue(10, 2, 5), loose(1, kBtlWaitUidGone, cast));
  // chain is what the next enemy waits for. lastScript stays 0 if nobody joins, and the closing
  // steps then run without that wait.
  uint64_t chain = timer, lastScript = 0;
  const GuestAddress group = btlWork()->request.enemies;
  bool first = true;  // the first enemy that joins (the first id unless one is left out)
  // The list ends at its first 0, so the ids 12, 0, 7 call only enemy 12.
  for (int i = 0; i < 3 && a->command.summonIds[i] != 0; ++i) {
    const int16_t id = a->command.summonIds[i];
    // Mend: an id past the enemy table is left out with a line (its unit read past the table).
    if (!datUnitEnemyIdInTable(static_cast<uint16_t>(id), "a summon calls")) continue;
    const GuestAddress made = sCalls.create_enemy(static_cast<uint16_t>(id));
    const BtlAction* na = btl_action_at(made);
    const GuestAddress nu = na ? na->unit : 0;
    if (!nu) continue;  // Mend: no free action or unit, nobody joins
    // The data record is linked before the unit is initialised. If no record could be added, the
    // unit keeps the one it has.
    if (const GuestAddress d = sCalls.add_enemy(group, id)) btl_unit_at(nu)->datUnit = d;
    sCalls.init_unit(nu, id);
    // Clearing the old effects and moving the camera is done once, when the first enemy really
    // joins, and not at all if nobody does.
    if (first) {
      first = false;
      put(sCalls.replace(0), own(a, 0, kBtlWaitUidGone, chain));
      if (!(pres & kPresKeepEffects)) {
        put(sCalls.release_effects(8), own(a, 0, kBtlWaitUidGone, chain));
        put(sCalls.camera(ag, kCamEnemyAll), own(a, 0, kBtlWaitUidGone, chain));
      }
    }
    const uint64_t model = put(sCalls.model(nu, id, 126), own(a, 1, kBtlWaitUidGone, chain));
    const uint64_t load = put(sCalls.res_load(nu, id, 16), loose(1, kBtlWaitUidGone, model));
    Place sp = own(a, 2, kBtlWaitUidGone, load);
    // The script for this enemy needs both its loaded resources and the skill's sound.
    sp.wait2Kind = kBtlWaitUidGone, sp.wait2On = sound;
    lastScript = put(sCalls.formation(state, unit, nu, 1, 0x100), sp);
    Place fp = own(a, 1, kBtlWaitUidGone, load, 1);
    // The fade also waits for the query of the enemy's own script, so the unit does not appear
    // before the script reaches that point.
    fp.wait2Kind = kBtlWaitUidQuery, fp.wait2On = lastScript;
    put(sCalls.colour_fade(nu, 0xE0FFFFFFu, 12, 0, 3, 1), fp);
    // The next enemy's model waits for this load, which gives timer, model A, load A, model B,
    // load B. Enemies are therefore loaded one at a time.
    chain = load;
  }
  put(sCalls.comment(ag, 5, 0, 0, 0), loose(1, lastScript ? kBtlWaitUidQuery : 0, lastScript));
  // Done once after the loop, when the new enemies have joined the group.
  sCalls.rebuild_panel();
  Place close = own(a, 1, kBtlWaitUidGone, cast);
  close.detached = true;
  put(sCalls.timing(16), close);
  put(sCalls.screen_fade(16, 0), close);
  put(sCalls.colour_fade_all(16), close);
  // Units fade back in after the last enemy's script, or at once when none joined.
  Place in = own(a, 0, lastScript ? kBtlWaitUidGone : 0, lastScript);
  in.detached = true;
  put(sCalls.fade_in(8), in);
  // Comes after the last formation packet that is created with this state.
  sCalls.release_state(state);
  hand_over(a);
}

// ASSIST: the support character picks a random helping skill and its targets, then READY resolves it.
void btlActionInitStateAssist(BtlAction* a) {
  const GuestAddress ag = g(a);
  sCalls.flush_resets(ag);
  // The command is initialised first, so the kind and skill written below are not lost and nothing
  // of an earlier command remains.
  btlTargetInit(&a->command);
  a->command.kind = kBtlCommandSkill;
  a->command.skillId = static_cast<uint16_t>(sCalls.pick_oracle());
  sCalls.set_game_flag(kAssistFlag, 1);
  // Needs the skill already stored in the command, because the targets are picked for that action.
  sCalls.pick_targets(ag);
  sCalls.flush_resets(ag);
  put(sCalls.formation_reset(3, 0xFFF), own(a, 0));
  put(sCalls.camera(ag, kCamAll), own(a, 0));
  // The long linger also holds the state: the update below does not go on while a comment packet
  // exists.
  Place said = own(a, 1);
  said.linger = 100;
  put(sCalls.comment(ag, 11, 0, 0, 2), said);
  a->flagsA |= kBtlActADecided;
}

void btlActionUpdateStateAssist(BtlAction* a) {
  // Tried again on each update until no packet of either kind is left. The count goes by kind and
  // not by owner, so such packets from elsewhere hold the state as well.
  if (sCalls.packets_of_kind(kKindCast) > 0 || sCalls.packets_of_kind(kKindComment) > 0) return;
  a->flagsA |= kBtlActAAssist;
  btlActionSetState(g(a), kBtlActReady);
}

// EVENT: polls the event callback; 0 goes on to the event return state.
void btlActionInitStateEvent(BtlAction*) {}

void btlActionUpdateStateEvent(BtlAction* a) {
  // Mend: an action without a callback has nothing to wait for and goes on at once.
  if (a->eventCallback && sCalls.call_event(a->eventCallback) != 0) return;
  // The callback is asked once per update, and the first 0 leads here. The next state comes from
  // the action, so whoever starts an event must set it beforehand.
  btlActionSetState(g(a), a->eventReturnState);
}

// ERROR: the command's caption and casting animation, then the refusal text.
void btlActionInitStateError(BtlAction*) {}

void btlActionUpdateStateError(BtlAction* a) {
  const GuestAddress ag = g(a);
  sCalls.flush_resets(ag);
  BtlUnit* u = unit_of(a);
  const GuestAddress unit = a->unit;
  const bool item = a->command.kind == kBtlCommandItem;
  if (item) put(sCalls.item_name(unit, a->command.itemId), own(a, 3));
  else put(sCalls.skill_name(unit, a->command.skillId), own(a, 3));
  int32_t anim, length, slot;
  uint16_t cam;
  // The side decides the set of animation, camera and aura. An action without a unit takes the
  // party branch.
  if (u && u->side != kBtlSideParty) {
    // A physical skill shows animation 4, the others 7. An enemy's length comes from the unit's
    // frame count, a party member's from the model's.
    anim = sCalls.physical(a->command.skillId) ? 4 : 7;
    length = sCalls.impact(unit, anim);
    cam = kCamReciteE;
    slot = kSlotEnemyAura;
  } else {
    anim = item ? 21 : 12;
    length = sCalls.length(unit, anim);
    cam = kCamReciteP;
    slot = item ? kSlotItemAura : kSlotMemberAura;
  }
  // The cast packet lives for the animation plus 6, so 40 frames give a linger of 46. A count that
  // wraps below zero is not applied by put, and the creator's linger stays.
  Place ap = own(a, 1);
  ap.linger = qzpc_ee_add32(length, 6);  // Mend: wraps as the console's add (a speed of 0 counts 0x7FFFFFFF)
  const uint64_t cast = put(sCalls.anim(unit, static_cast<int16_t>(anim), 6, 1.0f, 0), ap);
  put(sCalls.play_for(slot_state(slot), unit, 0, cast, kAuraFlags), own(a, 2));
  put(sCalls.camera(ag, cam), own(a, 0));
  // The refusal text and the turn bonus wait until the casting has ended, so the player sees the
  // attempt first.
  put(sCalls.cast_message(unit, a->result.messageId), own(a, 3, kBtlWaitUidGone, cast));
  put(sCalls.turn_bonus(ag, 0), own(a, 1, kBtlWaitUidGone, cast));
  hand_over(a);
}

// ENDURE: a unit that survived a killing blow through an item or skill.
void btlActionInitStateEndure(BtlAction* a) {
  BtlUnit* u = unit_of(a);
  if (u) u->flags = static_cast<uint8_t>(u->flags & ~kUnitEnduring);
  // Only the two skill ids leave a mark in the data record. The charm sets none, since its cost is
  // the item taken in the update.
  DatUnit* d = dat_of(u);
  if (d && a->endureId == kEndureFull) d->flags |= kDatEndureFull;
  if (d && a->endureId == kEndureOnce) d->flags |= kDatEndureOnce;
  // Id 0 means that there is nothing to endure, and the action goes straight to STAND BY.
  if (a->endureId == 0) btlActionSetState(g(a), kBtlActStandBy);
}

void btlActionUpdateStateEndure(BtlAction* a) {
  // As long as a flag-clearing packet is in the lists nothing is created here, so the enduring
  // flag set below is not cleared by one queued earlier.
  if (sCalls.packets_of_kind(kKindClearFlags) > 0) return;
  const GuestAddress ag = g(a);
  BtlUnit* u = unit_of(a);
  const GuestAddress unit = a->unit;
  // Set without a wait and removed at the end of this method once the message is gone. The two
  // packets belong together, because the turn order waits for as long as the flag is set.
  put(sCalls.set_flags(kFlagEnduring), own(a, 0));
  int32_t message;
  if (a->endureId == kEndureCharm) {
    message = 223;
  } else {
    // Full recovery has message 67 and the plain survival 65. For a party member the number is one
    // lower, 66 or 64. The charm's 223 is the same for both sides.
    message = a->endureId == kEndureFull ? 67 : 65;
    if (u && u->side == kBtlSideParty) --message;
  }
  const uint64_t said = put(sCalls.cast_message(unit, message), own(a, 3, 0, 0, 8));
  const uint64_t idle = put(sCalls.wait_idle(unit), own(a, 1));
  // One charm is spent, but only if the count is above 0, so it cannot go below zero.
  if (a->endureId == kEndureCharm && u && sCalls.item_count(u->charId, kCharmItem) > 0)
    sCalls.add_item(u->charId, kCharmItem, -1);
  if (a->endureId == kEndureFull) {
    BtlResolution r;
    btlActionResolutionReset(&r);
    DatUnit* d = dat_of(u);
    // The missing HP as a difference: a maximum of 320 with 1 HP left gives 319. Without a data
    // record the change stays as the reset left it.
    if (d) r.hpDelta = sCalls.max_hp(d) - d->hp;
    // The recovery packets share one wait, so result, gauge, report, counter and effect begin
    // together once the unit is idle.
    put(sCalls.result(ag, ag, &r, kOutcomeHit, kHitNormal), own(a, 1, kBtlWaitUidGone, idle));
    put(sCalls.hp_ratio(unit), own(a, 1, kBtlWaitUidGone, idle));
    put(sCalls.popup(unit, unit, -1, 0, 0, 0, 1, &r), own(a, 3, kBtlWaitUidGone, idle));
    put(sCalls.counter(unit, 0, 0), own(a, 3, kBtlWaitUidGone, idle));
    put(sCalls.formation(slot_state(kSlotRecovery), unit, unit, 1, 0), own(a, 2, kBtlWaitUidGone, idle));
  }
  put(sCalls.remove_flags(kFlagEnduring), own(a, 0, kBtlWaitUidGone, said));
  // Goes to STAND BY without a poison check, unlike the states that end in hand_over.
  btlActionSetState(ag, kBtlActStandBy);
}

// WAIT: the Wait command, and the turns that do nothing.
void btlActionInitStateWait(BtlAction*) {}

void btlActionUpdateStateWait(BtlAction* a) {
  const GuestAddress ag = g(a);
  const int16_t kind = a->command.kind;
  // Only the Wait command shows anything. Kinds 8 and 11 skip the display but still get the turn
  // bonus packet below.
  if (kind == kKindWait) {
    sCalls.flush_resets(ag);
    put(sCalls.look_at_off(0, 3), own(a, 0));
    put(sCalls.camera(ag, kCamOwn), own(a, 0));
    // A message stored in the result takes the place of the command's name.
    if (a->result.messageId != 0) put(sCalls.cast_message(a->unit, a->result.messageId), own(a, 3));
    else put(sCalls.command_name(a->unit, kKindWait), own(a, 3));
    put(sCalls.voice(ag, 26, 0, 0), own(a, 1));
  } else if (kind != kKindNothing && kind != kKindNothing2) {
    // A kind other than 7, 8 and 11 is not expected in this state.
    Q_Assert(__FILE__, __LINE__);
  }
  put(sCalls.turn_bonus(ag, 0), loose(1));
  // Kind 8 goes to PACKET even for a poisoned unit. Kinds 7 and 11 take the poison damage first.
  btlActionSetState(ag, kind != kKindNothing && sCalls.is_poisoned(ag) ? kBtlActBadDamage : kBtlActPacket);
}
