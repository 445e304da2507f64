// The decision action states: COMMAND, TARGET, ANALYZE, AI, AUTO, READY and TEST, the idle
// behaviour of the waiting units and the knock-down test of READY. Each state creates its packets
// owned by the action's UID unless marked otherwise.
#include "Battle/btl_action_command.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Status bits of the data unit.
constexpr uint32_t kAilmentMask = 0xFFFFF, kStatusDown = 0x100000;
// BtlWork::flags bits.
constexpr uint32_t kFlagRushMode = 0x2000, kFlagRushAllowed = 0x4000, kFlagSideSteps = 0x10000,
                   kFlagOverview = 0x20000, kFlagQuickOption = 0x4000000;
// Pad bits as these states read them.
constexpr uint16_t kPadOverview = 0x8, kPadCancel = 0x20, kPadConfirm = 0x40;
// Packet kinds the states wait on.
constexpr uint16_t kKindCast = 0x506, kKindComment = 0x800;
// Camera states.
constexpr uint16_t kCameraEncount = 2, kCameraAnalyze = 3, kCameraCommand = 28, kCameraTarget = 29,
                   kCameraOrder = 34;
// Calculation task states.
constexpr uint16_t kCalcWithTarget = 3, kCalcNoTarget = 5, kCalcAnalysis = 7, kCalcRush = 8;
// COMMAND loads this into work[0] when a command is refused. The count drops by one per update,
// and the update that finds it at 0 reopens the input, so the refusal holds the state for 25
// updates.
constexpr int32_t kRefusalFrames = 24;
constexpr int32_t kReadyAssertLine = 2796;

// A table held by value. The states read their services through it at call time, so replacing it
// affects the very next call.
BtlActionCommandCalls sCalls = btlActionCommandDefaultCalls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
bool is_side(const BtlAction* a, uint8_t side) {
  const BtlUnit* u = unit_of(a);
  return u && u->side == side;
}
// A missing unit or data unit counts as not alive, so callers need no null test of their own
// before asking.
bool alive(const BtlUnit* u) { return u && u->datUnit && !datCalcIsDead(u->datUnit, 0); }

void to(BtlAction* a, uint16_t state) { btlActionSetState(g(a), state); }

// Registers a packet on a list with an owner (0 none) and returns its UID; a creator still
// without a body gives no packet and the UID 0.
uint64_t put(BtlPacket* p, uint8_t list, uint64_t owner) {
  // The owner is stored before the packet is registered. Callers that chain packets, such as
  // side_step, keep the returned UID to make a later packet wait on this one.
  if (!p) return 0;
  p->actionUid = owner;
  return btlPacketRegister(p, list);
}

// The pad words of port 0: held at offsets 12 and 22, newly pressed at 14 and 24.
const HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
// The button and direction words are merged, so a single mask can test either kind of input.
uint16_t held() { return pad()->held | pad()->dir; }
uint16_t pressed() { return pad()->pressed | pad()->dirPressed; }

// The skill-table row's bytes these states read; none without a table or for an id past it.
struct SkillBytes {
  uint8_t scope = 0, sides = 0, filter = 0, execClass = 0;
};
SkillBytes skill_bytes(uint32_t skill) {
  SkillBytes b;
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  // Mend: without a skill table, or for a skill id past it, the row reads as zeros.
  if (!rows || skill >= static_cast<uint32_t>(kDatSkillRows)) return b;
  // Rows are 44 bytes apart: skill 10 starts at byte 440, and its execClass is byte 476 of the
  // table.
  const uint8_t* row = qz_guest_ptr<uint8_t>(rows + 44u * skill);
  b.scope = row[8], b.sides = row[9], b.filter = row[10], b.execClass = row[36];
  return b;
}
// For scopes 1 and 2 TARGET makes all collected candidates targets and shows no cursor. Any other
// scope, including the 0 of an absent row, goes through the cursor.
bool takes_all(uint8_t scope) { return scope == 1 || scope == 2; }

// The item flag of the usability tests: 1 for items, 0 for attacks and skills.
int32_t usability(BtlAction* a, int32_t (*test)(GuestAddress, int32_t, int32_t)) {
  const int16_t k = a->command.kind;
  // Kinds outside the range from attack to item skip the test and give reason 0, which refused()
  // still turns into a message id.
  if (k < kBtlCommandAttack || k > kBtlCommandItem) return 0;
  return test(g(a), a->command.skillId, k == kBtlCommandItem ? 1 : 0);
}
// Plays the refusal and shows the message: 1 when the command was refused.
bool refused(BtlAction* a, int32_t reason) {
  // The reason only refuses the command if it maps to a nonzero message. With message 0 nothing is
  // played or shown, and the caller goes on.
  const int32_t message = sCalls.unusable_message(reason);
  if (message == 0) return false;
  sCalls.stream(0, 15, 0, 8);
  sCalls.show_message(a->unit, message);
  return true;
}

// The command is decided: the markers off, the strip updated, the calculation task ended.
void leave_input(bool confirm) {
  // `confirm` is true only on the way out of TARGET, where a target selection has been begun.
  // COMMAND passes false because it leaves without one.
  sCalls.markers_off();
  sCalls.update_strip();
  if (confirm) sCalls.confirm_target();
  sCalls.calc_destroy();
}

// The overview camera shared by COMMAND and TARGET: true when the update returns here.
bool overview(BtlAction* a, uint16_t stateCamera) {
  BtlWork* w = btlWork();
  // The flag records that this hold of the button has already suspended the input and sent the
  // order camera. Both therefore happen once per hold, and later updates only return true to keep
  // the state paused.
  if (held() & kPadOverview) {
    if (!sCalls.input_ready()) return false;
    if (w->flags & kFlagOverview) return true;
    sCalls.suspend_input();
    w->flags |= kFlagOverview;
    put(sCalls.camera(g(a), kCameraOrder), 0, a->uid);
    return true;
  }
  // On release the input comes back and the calling state's own camera is requested again. The
  // result is false, so the state carries on within the same update.
  if (w->flags & kFlagOverview) {
    sCalls.resume_input();
    w->flags &= ~kFlagOverview;
    put(sCalls.camera(g(a), stateCamera), 0, a->uid);
  }
  return false;
}

int32_t running_id(GuestAddress action) {
  const BtlUnit* u = unit_of(btl_action_at(action));
  return u ? u->id : 0;
}

// Everyone looks at the cursor's unit (list 1, no owner).
void look_at_cursor(GuestAddress unit) {
  // The first packet is created for unit 0 and the second turns the look-at off for the target
  // itself. They must be registered in this order, or the first would come after the exception it
  // needs.
  put(sCalls.look_at(0, unit, 1), 1, 0);
  put(sCalls.look_at_off(unit, 0), 1, 0);
}

// A waiting unit that may show idle behaviour.
bool qualifies(const BtlAction* a) {
  // Idle behaviour is limited to a unit on the field that is playing its idle animation and
  // standing still, without ailment, knock-down or low HP. Both the look-at pass and the side
  // steps rely on this test.
  const BtlUnit* u = unit_of(a);
  if (!u || !(u->options & kBtlUnitOptOnField)) return false;
  if (!sCalls.idle_anim(a->unit) || sCalls.is_moving(a->unit)) return false;
  DatUnit* d = dat_of(u);
  // Mend: a unit without a data unit has no status to read and stays still.
  if (!d || (d->badStatus & (kStatusDown | kAilmentMask)) || sCalls.low_hp(d) || !alive(u)) return false;
  // In the other states the action itself may be moving or animating the unit, so idle packets are
  // kept out of them.
  return a->state == kBtlActStandBy || a->state == kBtlActCommand || a->state == kBtlActTarget;
}

float guest_float(GuestAddress a) {
  float f;
  const uint32_t bits = qz_guest_read32(a);
  // Copying the bits keeps the value exact and avoids reading an integer through a float pointer.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// One idle side step of a waiting party unit about its focus point.
void side_step(BtlAction* a) {
  // The new point is found by turning the offset from focus to home around an axis and keeping its
  // length. Each step starts from home and not from the unit's present position, so repeated steps
  // do not drift away.
  BtlUnit* u = unit_of(a);
  float home[3] = {0, 0, 0}, focus[3] = {0, 0, 0};
  sCalls.home(a->unit, home, nullptr, focus);
  SgV3d v{qzpc_ee_sub(home[0], focus[0]), qzpc_ee_sub(home[1], focus[1]), qzpc_ee_sub(home[2], focus[2])};
  // The length is kept to scale the turned direction back. An offset of (3, 0, 4) has length 5 and
  // direction (0.6, 0, 0.8), and the rotated direction is multiplied by 5 again below.
  const float len = qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(v.x * v.x, v.y * v.y), v.z * v.z));
  v = SgV3d{qzpc_ee_div(v.x, len), qzpc_ee_div(v.y, len), qzpc_ee_div(v.z, len)};
  const uint16_t n = a->idleShuffleCount;
  a->idleShuffleCount = static_cast<uint16_t>(n + 1);
  // A random draw of 0.5 gives an angle of 10. Odd step counts negate it, so successive steps fall
  // on alternate sides of home.
  float angle = qzpc_ee_add(sCalls.eff_rand_float() * 10.0f, 5.0f);
  if (n & 1) angle = -angle;
  SgV3d axis;
  std::memcpy(&axis, qz_g2h(kBtlSideStepAxis), sizeof axis);
  SgMatrix m{};
  qzsg_SgMatrixRotate(&m, &axis, angle, CombineReplace);
  SgV3d r{};
  qzsg_SgV3dTransformVector(&r, &v, &m);
  const float point[3] = {qzpc_ee_add(focus[0], r.x * len), qzpc_ee_add(focus[1], r.y * len),
                          qzpc_ee_add(focus[2], r.z * len)};
  // Characters 5 and 2 read their speed from game data, and the others use the constant 0.4.
  const float speed = u->charId == 5 ? guest_float(kBtlSideStepSpeed5)
                      : u->charId == 2 ? guest_float(kBtlSideStepSpeed2)
                                       : 0.4f;
  // The step belongs to the stepping unit's own action.
  const uint64_t step = put(sCalls.move(a->unit, point, speed, 8), 1, a->uid);
  // The turn waits until the move packet's UID is gone, so the unit faces its focus point again
  // only after the step has ended. Starting both at once would let the turn run during the move.
  if (BtlPacket* turn = sCalls.rotate(a->unit, focus, 0)) {
    turn->startWaits[0] = {kBtlWaitUidGone, {}, step};
    put(turn, 1, a->uid);
  }
  // The next step waits at least 60 counts if the draw is not negative: a draw of 100 gives 160.
  // FUN_00289b50 counts this down only in updates where the unit qualifies.
  a->idleShuffleCountdown = static_cast<uint16_t>(sCalls.rand(180) + 60);
}

// These two wrappers give the effect random functions the argument-free form that the call table
// uses.
uint32_t effect_rand() { return effMiscRand(nullptr); }
float effect_rand_float() { return effMiscRandFloat(); }

}  // namespace

BtlActionCommandCalls btlActionCommandDefaultCalls() {
  // Value initialisation leaves an entry that is not assigned below as null. A member added to the
  // table therefore needs its default here before a state may call it.
  BtlActionCommandCalls c{};
  c.input_ready = FUN_001FE220;
  c.suspend_input = bpRoot001fe120;
  c.resume_input = bpRoot001fe1a0;
  c.markers_on = bpRoot001fef50;
  c.markers_off = bpRoot001fef70;
  c.update_strip = bpRoot001fea70;
  c.tutorial_pending = bpRootIsAnyTutorialPending;
  c.add_selected = bpRootAddSelectedUnit;
  c.begin_target = bpRootBeginTargetSelection;
  c.selected_target = bpRootGetSelectedTargetUnitId;
  c.select_target = bpRootSelectTargetUnit;
  c.close_cursor = bpRoot001fe920;
  c.confirm_target = bpRootConfirmTargetSelection;
  c.analysis_open_full = bpRoot001fe2e0;
  c.analysis_open_short = bpRoot001fe270;
  c.analysis_close = bpRoot001fe350;
  c.analysis_busy = bpRoot001febb0;
  c.analysis_shown = bpRoot001feb70;
  c.complete_analyze = bpRootCompleteAnalyze;
  c.rush_hide = bpRootRequestRushSecondaryHide;
  c.rush_show = bpRootClearRushSecondaryHideRequest;
  c.calc_create = btlEffectCreateBattleCommandCalcTask;
  c.calc_state = btlEffectGetBattleCommandCalcState;
  c.calc_destroy = btlEffectDestroyBattleCommandCalcTaskByName;
  c.reopen_input = func_002bed10;
  c.return_selection = func_002bedd0;
  c.usable_command = func_002e4430;
  c.usable_targets = func_002e4520;
  c.unusable_message = btlSkillGetUnusableMessageId;
  c.stream = sdkSndStartStream;
  c.show_message = btlEffectShowSkillCastMessage;
  c.disarm_timer = btlActionDisarmTurnTimer;
  c.start_rush = btlTargetStartRush;
  c.rush_possible = FUN_002d1a70;
  c.collect_units = btlTargetSelectionCollectUnits;
  c.collect_for_skill = btlTargetSelectionCollectForSkill;
  c.select_by_uid = btlTargetSelectionSelectByUid;
  c.place_cursor = func_002c0ac0;
  c.move_cursor = func_002c0070;
  c.current_entry = btlFormationCurrentEntry;
  c.set_selected = btlFormationEntrySetSelected;
  c.remembered = func_002c08c0;
  c.reset = btlTargetReset;
  c.save_pair = btlTargetSavePair;
  c.calc_results = btlTargetCalcActionResults;
  c.should_move = btlActionShouldMoveToTarget;
  c.ai_pending = func_002c7250;
  c.ai_decide = btlAICommandSetUnitAction;
  c.ai_release = btlAICommandTryReleaseProc;
  c.preload_target = btlGetPreloadTarget;
  c.find_unit = btlUnitFindFromId;
  c.stop_comment = btlSoundStopRecord;
  c.fade_voice = btlVoiceFadeOutStream;
  c.analysis_line = FUN_002dbb00;
  c.play_line = func_002e2d00;
  c.stop_line = func_002e2d40;
  c.home = btlUnit0027f7c0;
  c.is_moving = btlUnitIsMoving;
  // The table passes guest addresses while these two functions take host pointers, so the lambdas
  // convert them and turn address 0 into null.
  c.idle_anim = [](GuestAddress u) { return btlUnitIsPlayingIdleAnim(u ? qz_guest_ptr<BtlUnit>(u) : nullptr); };
  c.anim_frame = [](GuestAddress u) { return btlUnitGetAnimFrame(u ? qz_guest_ptr<BtlUnit>(u) : nullptr); };
  c.boss_idle = FUN_002fd8a0;
  c.attack_skill = datCalcGetAttackSkillId;
  c.low_hp = datCalcIsLowHp;
  c.rand = datCalcRand;
  c.eff_rand = effect_rand;
  c.eff_rand_float = effect_rand_float;
  c.event_flag = datGetFlag;
  c.camera_state = btlCameraGetState;
  c.assert_hook = Q_Assert;
  c.camera = btlCameraCreateSetStatePacket;
  c.comment = btlTargetCreateTargetPacket;
  c.voice = btlVoiceCreateRequestPacket;
  c.formation_reset = btlFormationCreateResetPacket;
  c.anim = btlUnitCreateAnimPacket;
  c.move = btlUnitCreateMovePacket;
  c.rotate = btlUnitCreateRotatePacket;
  c.look_at_point = btlUnitCreateLookAtPacket;
  c.look_at = btlUnitCreateLookAtUnitPacket;
  c.look_at_off = btlUnitCreateLookAtDeactivatePacket;
  return c;
}

void btlActionCommandUseCalls(const BtlActionCommandCalls* calls) {
  // The table is copied, so the caller's own may go away after the call, and later changes to it
  // have no effect here.
  sCalls = calls ? *calls : btlActionCommandDefaultCalls();
}

// ---- Idle behaviour and the knock-down test ----

void FUN_002899e0(BtlAction* acting) {
  // Sends each waiting unit except the acting one a look-at packet for its own focus point.
  // COMMAND and TARGET run this once on entry, not on every update.
  const BtlWork* w = btlWork();
  for (GuestAddress cur = w ? w->actionList : 0; cur;) {
    BtlAction* a = btl_action_at(cur);
    // The link is taken before the filters, so `continue` moves on to the next action and does not
    // loop on the same one.
    cur = a->next;
    if (a == acting || !qualifies(a)) continue;
    float focus[3] = {0, 0, 0};
    sCalls.home(a->unit, nullptr, nullptr, focus);
    put(sCalls.look_at_point(a->unit, focus, 0), 1, 0);
  }
}

int32_t btlActionIdleWeaponAnim(BtlAction* a) {
  // The timer has three phases: negative means a new delay must be drawn, positive counts down,
  // and zero tries to start the animation. A result of 1 means the animation claims this update,
  // and the caller then skips the side step.
  const int32_t timer = a->idleAnimTimer;
  if (timer < 0) {
    // The remainder is 0 to 239, so the delay is 119 to 358 updates. A draw of 500 leaves 20 and
    // gives 139.
    a->idleAnimTimer = static_cast<int32_t>(sCalls.eff_rand() % 240u) + 119;
    return 0;
  }
  if (timer > 0) {
    a->idleAnimTimer = timer - 1;
    return 0;
  }
  const BtlUnit* u = unit_of(a);
  DatUnit* d = dat_of(u);
  // Mend: without a unit or a data unit there is no animation to start.
  if (!d || !sCalls.idle_anim(a->unit) || (d->badStatus & (kStatusDown | kAilmentMask)) || sCalls.low_hp(d) ||
      !alive(u))
    return 0;
  // The animation starts only within the idle loop's frames up to 3. Past that the function
  // returns 1 with the timer still at 0, which holds off side steps until the loop comes round.
  if (sCalls.anim_frame(a->unit) > 3) return 1;
  put(sCalls.anim(a->unit, 16, 4, 1.0f, 0), 1, 0);
  // The negative value makes the next call draw a fresh delay.
  a->idleAnimTimer = -1;
  return 1;
}

void FUN_00289b50(BtlAction* acting) {
  // The per-update idle pass, called first by both COMMAND and TARGET. Units outside the party get
  // only the boss idle call, and the timers and steps below are for party units.
  const BtlWork* w = btlWork();
  for (GuestAddress cur = w ? w->actionList : 0; cur;) {
    BtlAction* a = btl_action_at(cur);
    cur = a->next;
    const BtlUnit* u = unit_of(a);
    if (!u) continue;
    if (u->side != kBtlSideParty) {
      sCalls.boss_idle(g(a));
      continue;
    }
    // The order of these tests matters. The weapon timer runs only for qualifying units, and it
    // runs even while side steps are switched off because that flag is read last.
    if (!qualifies(a) || btlActionIdleWeaponAnim(a) != 0 || !(w->flags & kFlagSideSteps)) continue;
    if (a->idleShuffleCountdown != 0) {
      --a->idleShuffleCountdown;
      continue;
    }
    // The acting unit and character 4 never step. Their countdown stays at 0 once it gets there,
    // since only side_step sets a new one.
    if (a != acting && u->charId != 4) side_step(a);
  }
}

int32_t btlActionHasKnockdownOrStumble(BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  // The test depends on the actor's side: a party attack looks for the knock-down status it
  // inflicted, an enemy attack for bit 0x4 of the result flags. Any other side gives 0.
  if (!u || (u->side != kBtlSideParty && u->side != kBtlSideEnemy)) return 0;
  const bool party = u->side == kBtlSideParty;
  // Mend: the counts are bounded by the record's 12 target slots and 32 entries.
  const uint32_t targets = a->command.targetCount < 12 ? a->command.targetCount : 12;
  for (uint32_t i = 0; i < targets; ++i) {
    const BtlAction* t = btl_action_at(a->command.targets[i]);
    if (!t) continue;
    // The entries are read from the targets' actions, not from the actor's, so the results must
    // have been calculated before this is called. READY does that just beforehand.
    const uint32_t n = t->result.entryCount < 32 ? t->result.entryCount : 32;
    for (uint32_t j = 0; j < n; ++j) {
      const BtlResolution& r = t->result.entries[j];
      if (party ? (r.inflicted & kStatusDown) != 0 : (r.flags & 0x4) != 0) return 1;
    }
  }
  return 0;
}

// ---- COMMAND ----

void btlActionInitStateCommand(BtlAction* a) {
  btlActionFlushPendingResets(g(a));
  const uint16_t prev = a->prevState;
  // Coming back from a formation change, from TARGET or from COMMAND itself is not a new turn, so
  // units are not turned again, the formation is not reset and no comment is made.
  const bool back = prev == kBtlActChangeFormation || prev == kBtlActCommand || prev == kBtlActTarget;
  if (!back && sCalls.camera_state() != kCameraEncount) {
    float focus[3] = {0, 0, 0};
    sCalls.home(a->unit, nullptr, nullptr, focus);
    put(sCalls.rotate(a->unit, focus, 2), 0, a->uid);
    for (GuestAddress e = btlWork()->unitLists[kBtlSideEnemy].oldest; e;) {
      const GuestAddress newer = btl_unit_at(e)->next;
      // Enemies already on the move are left alone, so the turn does not interfere with their
      // movement packet.
      if (!sCalls.is_moving(e)) {
        float f[3] = {0, 0, 0};
        sCalls.home(e, nullptr, nullptr, f);
        put(sCalls.rotate(e, f, 2), 0, a->uid);
      }
      e = newer;
    }
    put(sCalls.formation_reset(3, static_cast<int16_t>(0x8001)), 0, a->uid);
    if (!sCalls.tutorial_pending()) put(sCalls.comment(g(a), 29, 0, 0, 0), 1, a->uid);
  }
  // On an enemy's turn the general look-at is switched off; otherwise it points at the acting
  // unit. The packet after it exempts the acting unit, which would have to look at itself.
  if (is_side(a, kBtlSideEnemy)) put(sCalls.look_at_off(0, 2), 1, a->uid);
  else put(sCalls.look_at(0, a->unit, 2), 1, a->uid);
  put(sCalls.look_at_off(a->unit, 0), 1, 0);
  put(sCalls.camera(g(a), kCameraCommand), 0, a->uid);
  // The old command is cleared before the calculation task is created for this action, so the task
  // does not start with the last turn's choice.
  sCalls.reset(&a->command);
  sCalls.calc_create(g(a));
  FUN_002899e0(a);
  // work[1] marks a running refusal and work[0] holds its remaining count. Both must start at 0,
  // or the update would begin in the refusal wait.
  a->work[0] = 0;
  a->work[1] = 0;
}

void btlActionUpdateStateCommand(BtlAction* a) {
  FUN_00289b50(a);
  sCalls.markers_on();
  // While a refusal is running, neither the overview camera nor the calculation task is looked at,
  // so no new choice is taken until the input has been reopened.
  if (a->work[1] == 1) {
    const auto left = static_cast<uint16_t>(a->work[0]);
    if (left != 0) {
      a->work[0] = static_cast<uint16_t>(left - 1);
    } else {
      sCalls.reopen_input();
      a->work[1] = 0;
    }
    return;
  }
  if (overview(a, kCameraCommand)) return;
  // The calculation task reports the player's choice through its state. A state not listed here
  // keeps COMMAND waiting.
  switch (sCalls.calc_state()) {
    case kCalcWithTarget:
      // A command that needs a target is tested before TARGET opens, so an unusable one is refused
      // without showing a cursor. TARGET tests again once the targets are known.
      if (refused(a, usability(a, sCalls.usable_command))) {
        a->work[0] = kRefusalFrames;
        a->work[1] = 1;
        return;
      }
      to(a, kBtlActTarget);
      return;
    case kCalcNoTarget:
      // The decided flag stays set until READY has finished waiting and clears it.
      a->flagsA |= kBtlActADecided;
      leave_input(false);
      to(a, kBtlActReady);
      return;
    case kCalcAnalysis:
      sCalls.disarm_timer(2);
      to(a, kBtlActAnalyze);
      return;
    case kCalcRush:
      sCalls.start_rush();
      leave_input(false);
      to(a, kBtlActAuto);
      return;
    default:
      return;
  }
}

// ---- TARGET ----

namespace {
// The skill whose scope decides the cursor (the command's skill for every kind).
SkillBytes target_skill(const BtlAction* a) { return skill_bytes(a->command.skillId); }
}  // namespace

void btlActionInitStateTarget(BtlAction* a) {
  BtlTargetSelection* sel = &a->selection;
  const SkillBytes s = target_skill(a);
  int32_t cursorSkill = a->command.skillId;
  // Candidates are collected in one of three ways: a fixed side value of 2 for a selection
  // command, the row's sides and filter for skills that take all, and the skill's own rule for the
  // rest.
  if (a->command.kind == kBtlCommandSelect) {
    sCalls.collect_units(g(a), sel, 2, 0, 0);
    if (a->command.skillId == 0) cursorSkill = -1;
  } else if (takes_all(s.scope)) {
    sCalls.collect_units(g(a), sel, s.sides, s.filter, 0);
  } else {
    sCalls.collect_for_skill(g(a), sel, a->command.skillId, 0);
  }
  sCalls.select_by_uid(sel);
  GuestAddress cursor = 0;
  if (!takes_all(s.scope)) {
    // The cursor must be placed before the current entry is read, because that entry is what gets
    // marked on the panel and looked at below.
    sCalls.place_cursor(g(a), sel);
    cursor = sCalls.current_entry(sel);
    sCalls.add_selected(running_id(cursor));
  } else {
    const uint32_t n = sel->count < 12 ? sel->count : 12;  // Mend: bounded by the 12 candidate slots
    for (uint32_t i = 0; i < n; ++i) sCalls.add_selected(running_id(sel->candidates[i]));
  }
  sCalls.begin_target(cursorSkill);
  put(sCalls.camera(g(a), kCameraTarget), 0, a->uid);
  sCalls.markers_on();
  FUN_002899e0(a);
  if (!takes_all(s.scope)) {
    const BtlAction* c = btl_action_at(cursor);
    look_at_cursor(c ? c->unit : 0);
  }
}

void btlActionUpdateStateTarget(BtlAction* a) {
  FUN_00289b50(a);
  if (overview(a, kCameraTarget)) return;
  BtlTargetSelection* sel = &a->selection;
  BtlCommand& cmd = a->command;
  // The targets are rewritten on every update, so a confirm later in this update acts on the
  // cursor's present position.
  if (!takes_all(target_skill(a).scope)) {
    sCalls.move_cursor(g(a), sel);
    const GuestAddress cur = sCalls.current_entry(sel);
    cmd.targets[0] = cur;
    cmd.targetCount = 1;
    sCalls.set_selected(sel, cur);
    const int32_t id = running_id(cur);
    // The panel and the look-at packets are renewed only when the cursor reaches another unit.
    // Without this test two more packets would be registered on every update.
    if (id != sCalls.selected_target()) {
      sCalls.select_target(id);
      const BtlAction* c = btl_action_at(cur);
      look_at_cursor(c ? c->unit : 0);
    }
  } else {
    const uint16_t n = sel->count < 12 ? sel->count : 12;  // Mend: bounded by the 12 target slots
    for (uint16_t i = 0; i < n; ++i) cmd.targets[i] = sel->candidates[i];
    cmd.targetCount = n;
  }
  const uint16_t p = pressed();
  // Cancel is tested before confirm, so pressing both in one update goes back to COMMAND.
  if (p & kPadCancel) {
    put(sCalls.look_at_off(0, 1), 1, 0);
    sCalls.close_cursor();
    sCalls.reopen_input();
    to(a, kBtlActCommand);
    return;
  }
  if (!(p & kPadConfirm)) return;
  // A refusal here simply stays in TARGET with the cursor open. There is no counted wait as in
  // COMMAND.
  if (refused(a, usability(a, sCalls.usable_targets))) return;
  // A selection command only hands the chosen target back to the input and returns to COMMAND. The
  // turn is not decided yet, so the decided flag is left alone.
  if (cmd.kind == kBtlCommandSelect) {
    sCalls.confirm_target();
    sCalls.return_selection(cmd.targets[0]);
    to(a, kBtlActCommand);
    return;
  }
  a->flagsA |= kBtlActADecided;
  leave_input(true);
  to(a, kBtlActReady);
}

// ---- ANALYZE ----

void btlActionInitStateAnalyze(BtlAction* a) { a->work[0] = 1; }

void btlActionUpdateStateAnalyze(BtlAction* a) {
  // Every step waits until no comment packet is left, so the comment made in step 4 finishes
  // before step 6 leaves the state.
  if (btlPacketCountById(kKindComment) > 0) return;
  BtlWork* w = btlWork();
  switch (a->work[0]) {
    case 1: {
      const GuestAddress unit = sCalls.find_unit(static_cast<uint32_t>(sCalls.preload_target()));
      const BtlUnit* u = btl_unit_at(unit);
      if (alive(u) && (u->options & kBtlUnitOptOnField)) {
        // Event flag 320 takes precedence over 321 and opens the full panel. With neither set no
        // panel is opened, but the steps run on in the same way.
        if (sCalls.event_flag(320)) sCalls.analysis_open_full(u->id);
        else if (sCalls.event_flag(321)) sCalls.analysis_open_short(u->id);
        btlActionFlushPendingResets(g(a));
        put(sCalls.formation_reset(3, 0xFFF), 0, a->uid);
        put(sCalls.camera(btlActionFindByUnit(unit), kCameraAnalyze), 0, a->uid);
        sCalls.stop_comment();
        sCalls.fade_voice();
        // The rush is withdrawn while the panel is up, and step 3 gives it back under the same
        // test.
        if (sCalls.rush_possible()) {
          w->flags &= ~kFlagRushAllowed;
          sCalls.rush_hide();
        }
        a->work[0] = 2;
      } else {
        sCalls.stop_comment();
        a->work[0] = 4;
      }
      return;
    }
    case 2: {
      if (sCalls.analysis_busy()) return;
      const GuestAddress unit = sCalls.find_unit(static_cast<uint32_t>(sCalls.preload_target()));
      if (unit) {
        const int32_t line = sCalls.analysis_line(unit);
        // A negative line id means there is nothing to play, and the step moves on regardless.
        if (line >= 0) sCalls.play_line(line);
      }
      a->work[0] = 3;
      return;
    }
    case 3:
      if (!(pressed() & (kPadConfirm | kPadCancel))) return;
      sCalls.analysis_close();
      if (sCalls.rush_possible()) {
        w->flags |= kFlagRushAllowed;
        sCalls.rush_show();
      }
      a->work[0] = 5;
      return;
    case 4:
      put(sCalls.comment(g(a), 10, 0, 0, 0), 1, 0);
      a->work[0] = 6;
      return;
    case 5:
      if (sCalls.analysis_busy()) return;
      // Being idle is not enough: the panel must also no longer be shown before the state may
      // leave.
      if (sCalls.analysis_shown() == 0) a->work[0] = 6;
      return;
    case 6:
      sCalls.stop_line();
      // An analysis made out of turn has no decision to return to, so it requests the crossfade
      // and camera resets and goes to PACKET. Otherwise the input is reopened and the action
      // returns to the state it was deciding in.
      if (a->flagsA & kBtlActAOutOfTurn) {
        w->flags |= kBtlFlagResetsPending;
        w->pendingResets |= kBtlResetCrossfade | kBtlResetCamera;
        to(a, kBtlActPacket);
      } else {
        sCalls.complete_analyze();
        sCalls.reopen_input();
        to(a, a->decisionState);
      }
      a->work[0] = 0;
      return;
    default:
      return;
  }
}

// ---- AI ----

void btlActionInitStateAI(BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  DatUnit* d = dat_of(u);
  // Tactic 7 depends on a remembered selection. When there is none, the party unit falls back to
  // tactic 1 and requests a voice line.
  if (u && u->side == kBtlSideParty && d && d->aiTactic == 7 && sCalls.remembered(&a->selection) == 0) {
    d->aiTactic = 1;
    put(sCalls.voice(g(a), 11, 0, 0), 1, 0);
  }
  sCalls.reset(&a->command);
}

void btlActionUpdateStateAI(BtlAction* a) {
  // A decision is started only if none is pending for this command. The state then polls the
  // release on each update and stays here while it returns 0.
  if (!sCalls.ai_pending(&a->command)) sCalls.ai_decide(g(a), &a->command);
  if (sCalls.ai_release(&a->command) == 0) return;
  const uint32_t flags = btlWork()->flags;
  // An enemy's plain attack is marked quick only when rush mode and the quick option are both on.
  if ((flags & kFlagRushMode) && (flags & kFlagQuickOption) && is_side(a, kBtlSideEnemy) &&
      a->command.kind == kBtlCommandAttack)
    a->flagsA |= kBtlActAQuick;
  a->flagsA |= kBtlActADecided;
  to(a, kBtlActReady);
}

// ---- AUTO ----

void btlActionInitStateAuto(BtlAction* a) {
  // The reset comes first because the update fills in the command again. Skill 0 is used only to
  // collect candidates, and the actual attack skill is looked up in the update.
  sCalls.reset(&a->command);
  sCalls.collect_for_skill(g(a), &a->selection, 0, 0);
  sCalls.select_by_uid(&a->selection);
}

void btlActionUpdateStateAuto(BtlAction* a) {
  BtlCommand& cmd = a->command;
  const BtlUnit* u = unit_of(a);
  DatUnit* d = dat_of(u);
  // The whole decision is made in one update: the attack goes to the selection's current entry,
  // without input or AI.
  cmd.kind = kBtlCommandAttack;
  // Mend: a unit without a data unit attacks with skill 0, the plain attack.
  cmd.skillId = static_cast<uint16_t>(d ? sCalls.attack_skill(d) : 0);
  const GuestAddress cur = sCalls.current_entry(&a->selection);
  cmd.targets[0] = cur;
  cmd.targetCount = 1;
  sCalls.set_selected(&a->selection, cur);
  if (u && u->side == kBtlSideParty && u->charId == 1) put(sCalls.comment(g(a), 1, 0, 0, 0), 1, 0);
  a->flagsA |= kBtlActADecided;
  if (btlWork()->flags & kFlagQuickOption) a->flagsA |= kBtlActAQuick;
  to(a, kBtlActReady);
}

// ---- READY ----

void btlActionInitStateReady(BtlAction*) {}

void btlActionUpdateStateReady(BtlAction* a) {
  if (btlPacketCountById(kKindCast) > 0) return;
  BtlCommand& cmd = a->command;
  const uint32_t targets = cmd.targetCount < 12 ? cmd.targetCount : 12;  // Mend: the 12 target slots
  for (uint32_t i = 0; i < targets; ++i) {
    const BtlAction* t = btl_action_at(cmd.targets[i]);
    // The action waits until its other living targets are back in stand-by. The actor is exempt,
    // since it is in READY itself, and dead targets are not waited for.
    if (t && t != a && alive(unit_of(t)) && t->state != kBtlActStandBy) return;
  }
  // An action taken out of turn does not overwrite the saved pair.
  if (!(a->flagsA & kBtlActAOutOfTurn)) sCalls.save_pair(&cmd);
  a->flagsA &= static_cast<uint16_t>(~kBtlActADecided);
  const int16_t kind = cmd.kind;
  bool down = false;
  switch (kind) {
    case kBtlCommandAttack:
    case kBtlCommandSkill:
    case kBtlCommandItem:
    case kBtlCommandSummon:
      // The results are worked out before any movement, because the refusal test and the
      // knock-down test below both read them.
      sCalls.calc_results(g(a));
      // Class 10 goes straight to PACKET. It is tested first, so neither cannotUse nor the
      // approach test affects it.
      if (skill_bytes(cmd.skillId).execClass == 10) {
        to(a, kBtlActPacket);
      } else if (a->result.cannotUse) {
        to(a, kBtlActError);
      } else if (sCalls.should_move(g(a))) {
        a->flagsA &= static_cast<uint16_t>(~kBtlActANoApproach);
        to(a, kBtlActMoveTarget);
      } else {
        a->flagsA |= kBtlActANoApproach;
        to(a, kBtlActMoveHome);
      }
      // A summon is never tested for knock-down, although it takes the same path through the
      // calculation.
      down = kind != kBtlCommandSummon && btlActionHasKnockdownOrStumble(a);
      break;
    case kBtlCommandSemblan:
      to(a, kBtlActSemblan);
      break;
    case kBtlCommandEscape: {
      const BtlUnit* u = unit_of(a);
      // Party members other than character 1 go through the escape message state, and everyone
      // else goes directly to ESCAPE.
      to(a, u && u->side == kBtlSideParty && u->charId != 1 ? kBtlActEscapeMes : kBtlActEscape);
      break;
    }
    case kBtlCommandEnemyEscape:
      to(a, kBtlActEscape);
      break;
    case 7:
    case 8:
    case 11:
      to(a, kBtlActWait);
      break;
    case kBtlCommandAnalyze:
      to(a, kBtlActAnalyze);
      break;
    default:
      sCalls.assert_hook("Battle/btlAction", kReadyAssertLine);
      break;
  }
  // `down` starts false and the flag is written for each kind of command, so a knock-down from an
  // earlier action does not carry over.
  if (down) a->flagsA |= kBtlActAKnockDown;
  else a->flagsA &= static_cast<uint16_t>(~kBtlActAKnockDown);
}

// ---- TEST ----

void btlActionInitStateTest(BtlAction*) {}
void btlActionUpdateStateTest(BtlAction* a) { to(a, kBtlActCommand); }
