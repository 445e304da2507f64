// The SKILL action state. One update builds the skill's whole choreography as packets chained by
// start waits on each other's UIDs and by start delays: the set-up, the casting (Semblan summon,
// item, fusion spell, assist or the unit's own cast), the screen colours, the effect script, then
// the per-target results (btl_action_skill_result.cpp) and the hand-over to PACKET (or BAD
// DAMAGE), which waits for the packets the action owns.
#include "Battle/btl_action_skill.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_attack.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_action_skill_build.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_table.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_voice_select.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_misc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_int.h"

namespace btl_skill {

// Builds a skill's performance in one go: the update fills a Skill record from the action, cast()
// queues the set-up, one of five castings, the colours and the effect script, and results() and
// ending() follow. The castings differ in their packets but report through the same fields, such
// as colourAnchor, effectAnchor, effectDelay, cutinStyle and ret, which the later steps read
// instead of asking which casting ran. Time is expressed by waits and delays between packets, not
// by further updates, so the order of building matters where one packet's UID is another's anchor.
// Services go through this replaceable table.
BtlActionSkillCalls sCalls = btlActionSkillDefaultCalls();

// Applies a Place to a fresh packet and registers it. Wait kinds of 0 and a negative linger leave
// the creator's values in force, whereas the delay and the owner are overwritten in each case.
// Clearing the counted bit is how a detached packet is marked.
uint64_t put(BtlPacket* p, const Place& at) {
  if (!p) return 0;  // a creator still without a body gives no packet and the UID 0
  if (at.waitKind) p->startWaits[0] = {at.waitKind, {}, at.waitOn};
  if (at.wait2Kind) p->startWaits[1] = {at.wait2Kind, {}, at.wait2On};
  if (at.endKind) p->endWaits[0] = {at.endKind, {}, at.endOn};
  p->startDelay = static_cast<int16_t>(at.delay);
  if (at.linger >= 0) p->linger = static_cast<int16_t>(at.linger);
  if (at.detached) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
  p->actionUid = at.owner;
  return btlPacketRegister(p, at.list);
}

// The placement for packets the action must outlast. Without a wait kind the UID in `on` is
// dropped, so callers can pass 0, 0 to give just a delay.
Place Skill::own(uint8_t list, uint8_t kind, uint64_t on, int32_t delay) const {
  Place p;
  p.list = list;
  p.owner = uid;
  if (kind) p.waitKind = kind, p.waitOn = on;
  p.delay = delay;
  return p;
}
// Same as own() but with owner 0, so PACKET does not wait for the packet to finish.
Place Skill::loose(uint8_t list, uint8_t kind, uint64_t on, int32_t delay) const {
  Place p = own(list, kind, on, delay);
  p.owner = 0;
  return p;
}

GuestAddress slot_state(int32_t k) {
  const BtlWork* w = btlWork();
  // Slots run from 0 to 59; an index outside that range, or a missing work area, gives 0.
  return w && k >= 0 && k < 60 ? w->formationSlots[k] : 0;
}

BtlResolution cleared() {
  BtlResolution r;
  btlActionResolutionReset(&r);
  return r;
}

uint64_t cue(int32_t slot, int32_t set, int32_t seq, const Place& at) {
  return put(sCalls.channel_cue(slot, set, seq), at);
}

constexpr uint32_t kEnemyTableRowSize = 232;

// For enemies alone. In own_cast the flag sets the animation mode to 0 and changes the way back to
// idle.
bool enemy_table_flag(const BtlUnit* u) {
  if (!u || u->side != kBtlSideEnemy) return false;
  const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
  return rows && (*qz_guest_ptr<uint8_t>(rows + kEnemyTableRowSize * u->charId + 24) & 0x1) != 0;
}

// Carries out the choice the casting left in s.ret, so the code that ends the skill need not know
// which casting was built.
uint64_t return_to_idle(const Skill& s, const Place& at) {
  switch (s.ret) {
    case Return::Blend: return put(sCalls.idle_blend(s.actorUnit, s.retBlend), at);
    case Return::Idle: return put(sCalls.idle_return(s.actorUnit, 0, 1.0f, 0), at);
    case Return::WaitIdle: return put(sCalls.wait_idle(s.actorUnit), at);
  }
  return 0;
}

namespace {

constexpr uint16_t kCamAssist = 4, kCamReciteP = 16, kCamReciteE = 17, kCamExecPc = 21, kCamExecEc = 22,
                   kCamExecOne = 23;
constexpr int32_t kSlotSummonAura = 28, kSlotSummonFlash = 29, kSlotSummonRing = 30, kSlotOwnAura = 33,
                  kSlotItemAura = 56, kSlotFusionFlash = 58;
constexpr uint32_t kAuraFlags = 0x100;
// Two reset bits requested together, taking effect once kBtlFlagResetsPending is raised as well.
constexpr uint16_t kResetsCameraFormation = 0x6;
constexpr uint32_t kSkillRowSize = 44;

// Row bits of the presentation table (bytes 2 and 3 read as one u16).
constexpr uint16_t kPresNoStep = 0x0040, kPresOwned = 0x0080, kPresColourFlag = 0x0002, kPresNoCastAnim = 0x0100,
                   kPresFusionCam24 = 0x0400, kPresFusionOneCam = 0x1000, kPresLead = 0x4000;

int32_t length_of(const Skill& s, int32_t anim) { return sCalls.anim_length(s.actorUnit, anim, 1.0f); }

// The same row bit that approach_class tests in btl_action_move.cpp: the skills that walk to their
// target are those cast here with the weapon animation.
bool weapon_style(int32_t skill) {
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  // Mend: without the skill table no skill is weapon-style.
  return rows && (*qz_guest_ptr<uint8_t>(rows + kSkillRowSize * static_cast<uint32_t>(skill)) & 0x2) != 0;
}

// The look-at release every one-camera variant makes, with its scene reset bits.
void release_look_at(const Skill& s) {
  put(sCalls.look_at_off(0, 3), s.own(1));
  if (BtlWork* w = btlWork()) {
    // The pending flag and the reset bits belong together: the movement states look at the reset
    // bits only when the flag is set.
    w->flags |= kBtlFlagResetsPending;
    w->pendingResets |= kResetsCameraFormation;
  }
}

// The Semblan casting. It first decides on the cut-in and the camera, then chains cast, step,
// model, call and entrance. The cut-in changes what the later packets are anchored on, so that
// decision has to come first.
void summon(Skill& s) {
  BtlAction* a = s.a;
  const bool party = s.actor->side == kBtlSideParty;
  // 1. The cut-in voice.
  bool cutin = false;
  uint16_t cutinId = 0xFFFF;
  // Limits the cut-in to once while the flag stays set on the action.
  if (!(a->flagsA & kBtlActACutInVoice)) {
    if (party) {
      const bool first = sCalls.first_time(s.actor->charId) != 0;
      const bool down = sCalls.any_down(s.ag) != 0;
      if (first || down) {
        cutinId = static_cast<uint16_t>(sCalls.cutin_character(s.ag));
        // The first use always gets the cut-in; with a downed target it takes a draw below 20.
        // Because rand stands on the left, a number is drawn in the first-use case too, and
        // swapping the operands would shift the random sequence.
        if (cutinId != 0xFFFF) cutin = sCalls.rand(100) < 20 || first;
      }
    } else {
      // Other sides need no draw: the cut-in plays whenever a character is found, 0xFFFF meaning
      // none.
      cutinId = static_cast<uint16_t>(sCalls.cutin_character(s.ag));
      cutin = cutinId != 0xFFFF;
    }
  }
  // 2. The summon formations.
  GuestAddress forms[3] = {};
  if (!sCalls.boss_formations(s.ag, forms)) {
    forms[0] = slot_state(kSlotSummonAura), forms[1] = slot_state(kSlotSummonFlash);
    forms[2] = slot_state(kSlotSummonRing);
  }
  // 3. The single camera.
  if (!sCalls.physical(s.skill) && !sCalls.any_repelled(s.ag)) {
    // With genus 2 a party summon takes the single camera on an odd draw. The draw comes from the
    // effect generator, not from the battle one used for the cut-in.
    if (party && s.genus == 2) s.single = (sCalls.eff_rand() & 1) != 0;
    else if (s.actor->side == kBtlSideEnemy && s.genus == 1) s.single = true;
  }
  const BtlWork* w = btlWork();
  if (sCalls.boss_camera(s.ag, s.semblanUnit) || (w && (*qz_guest_ptr<uint8_t>(qz_h2g(w) + 16) & 0x40)))
    s.single = true;
  if (s.lead) s.single = true;
  // 4. All targets on one side (a party support on several allies).
  if (party && sCalls.all_own_side(s.ag) && s.skill != 234) {
    // A group on one's own side gets the shared camera and loses the cut-in. This must precede the
    // line that records the cut-in, so that a cancelled one is not marked as played.
    release_look_at(s);
    s.single = s.multi = true;
    cutin = false;
  }
  // The voice is loose, so a long line does not hold the action back.
  if (sCalls.support(s.ag)) put(sCalls.voice(s.ag, 16, 0, 0), s.loose(1));
  if (cutin) a->flagsA |= kBtlActACutInVoice;
  // 5-6. The cast.
  if (cutin) put(sCalls.clear_cue20(s.actorUnit), s.own(1));
  int32_t blend = 6;
  if (!party) {
    const int32_t b = sCalls.boss_cast_blend(s.actorUnit);
    // The value -1 means no special blend, and the usual 6 applies.
    blend = b == -1 ? 6 : b;
  }
  const uint64_t cast = put(sCalls.anim(s.actorUnit, 12, static_cast<int16_t>(blend), 1.0f, 4), s.own(1));
  if (party) {
    put(sCalls.hide_weapons(s.actorUnit), s.own(1, kBtlWaitUidGone, cast));
    // The weapons are shown again 6 frames after the same anchor that hides them.
    put(sCalls.show_weapons(s.actorUnit), s.own(1, kBtlWaitUidGone, cast, 6));
  }
  // The screen colours are to change when this camera packet is gone, so its UID is kept for
  // colours().
  s.colourAnchor = put(sCalls.camera(s.ag, party ? kCamReciteP : kCamReciteE), s.own(0));
  // 7. Without the cut-in the Semblan comes after the cast; with it, after the cut-in plays.
  int32_t base;
  uint64_t anchor;
  uint64_t play = 0;
  if (!cutin) {
    // The delay covers the cast animation plus 6 frames: a length of 30 gives 36. It is counted
    // from the cast packet's end.
    base = qzpc_ee_add32(length_of(s, 12), 6);
    anchor = cast;
  } else {
    // The cut-in chain: prepare, play, speak while it plays, then the cue, the cue flag and the
    // end packet one after another. The flag set here is the one cleared before the cast, ready
    // for the next cut-in.
    const uint64_t sbn = put(sCalls.sbn(cutinId, s.semblanId), s.own(1, kBtlWaitUidGone, cast));
    play = put(sCalls.sbn_play(), s.own(1, kBtlWaitUidGone, sbn));
    const uint64_t line = put(sCalls.voice(s.ag, 12, s.semblanId, 0), s.own(1, kBtlWaitUidRunning, play));
    const uint64_t c = cue(10, 2, 18, s.own(1, kBtlWaitUidRunning, line, 5));
    const uint64_t set = put(sCalls.set_cue20(s.actorUnit), s.own(1, kBtlWaitUidGone, c));
    put(sCalls.sbn_end(), s.own(1, kBtlWaitUidGone, set));
    // The cut-in itself fills the time, so the step and the model are timed from its play packet
    // without an added delay.
    base = 0;
    anchor = play;
  }
  // 8. The step and the Semblan's place.
  s.stepPacket = put(sCalls.step(s.ag, (a->flagsA & kBtlActANoApproach) ? 1 : 0, 1),
                     s.own(0, kBtlWaitUidGone, anchor, base - (base >> 3)));
  // Starts when the step is running. A target unit is given only for the noTarget class; otherwise
  // the address is 0.
  put(sCalls.turn(s.semblanUnit, s.ag, s.noTarget ? s.firstTargetUnit : 0, s.skill),
      s.own(0, kBtlWaitUidRunning, s.stepPacket));
  // 9. The Semblan's model.
  uint64_t model;
  if (!cutin) {
    // No wait here: the delay counts from the build, not from the cast packet as the step's does.
    model = put(sCalls.model(s.semblanUnit, s.semblanId, 13), s.own(1, 0, 0, base));
  } else {
    // With the cut-in, the model packet starts while it plays, but its end wait holds it until the
    // step is running. What waits for the model to be gone therefore comes after the step has
    // begun.
    Place p = s.own(1, kBtlWaitUidRunning, play);
    p.endKind = kBtlWaitUidRunning, p.endOn = s.stepPacket;
    model = put(sCalls.model(s.semblanUnit, s.semblanId, 29), p);
  }
  // 10. The aura while a 12-frame timer after the model lives.
  const uint64_t timer = put(sCalls.timer(), s.own(1, kBtlWaitUidGone, model, 12));
  put(sCalls.play_for(forms[0], s.actorUnit, 0, timer, kAuraFlags), s.own(2));
  cue(10, 2, 0, s.own(1));
  // 11. The summon animation and its impact.
  s.summonAnim = sCalls.placement(s.semblanUnit, s.actorUnit, s.skill, s.noTarget ? 1 : 0);
  // Mend: a Semblan set-up without a Semblan unit out has no summon animation to time (0).
  BtlUnit* sem = btl_unit_at(s.semblanUnit);
  s.summonImpact = sem ? sCalls.anim_frames(sem, s.summonAnim, 1.0f) : 0;
  // 12. The actor's call, the flash and the ring.
  put(sCalls.anim(s.actorUnit, 14, 0, 1.0f, 5), s.own(1, kBtlWaitUidGone, model));
  // The frame count of animation 14 delays both the flash and its cue, which keeps picture and
  // sound together.
  const int32_t i14 = sCalls.anim_frames(s.actor, 14, 1.0f);
  put(sCalls.formation(forms[1], s.actorUnit, s.firstTargetUnit, 0, 0), s.own(2, kBtlWaitUidGone, model, i14));
  cue(12, 2, s.summonCue, s.own(1, kBtlWaitUidGone, model, i14));
  put(sCalls.formation(forms[2], s.actorUnit, s.firstTargetUnit, 0, 0), s.own(2, kBtlWaitUidGone, model));
  cue(13, 2, 2, s.own(1, kBtlWaitUidGone, model));
  // 13. The colours and the Semblan's entrance.
  put(sCalls.colour_fade(s.actorUnit, 0xFF808080u, 0, 12, 4, 0), s.own(1, kBtlWaitUidGone, model));
  // Kept in the record because the Semblan's fade and the single-target camera are timed from it.
  s.summonAnimPacket = put(sCalls.anim(s.semblanUnit, static_cast<int16_t>(s.summonAnim), 0, 1.0f, 2),
                           s.own(1, kBtlWaitUidGone, model, 15));
  put(sCalls.colour_fade(s.semblanUnit, sCalls.alpha_colour(s.semblanUnit), 8, 0, 3, 1),
      s.own(1, kBtlWaitUidGone, s.summonAnimPacket));
  // 14. The execution camera.
  if (s.single && !s.multi && !(s.pres & kPresNoStep))
    put(sCalls.camera(s.ag, party ? kCamExecPc : kCamExecEc),
        s.own(0, kBtlWaitUidGone, s.summonAnimPacket, std::max(qzpc_ee_sub32(s.summonImpact, s.lead), 0)));

  // The script is timed from the model packet, as is the summon animation, which starts 15 frames
  // after it. An impact at 40 with a lead of 12 gives 40 + 18 - 12 = 46 frames, and the clamp
  // stops a long lead from making the delay negative.
  s.effectAnchor = model;
  // Mend: frame counts add as the console's 32-bit add does, here and wherever the build adds to
  // one (an animation of speed 0 counts 0x7FFFFFFF frames, and the sum overflowed).
  s.effectDelay = std::max(qzpc_ee_sub32(qzpc_ee_add32(s.summonImpact, 18), s.lead), 0);
  // Tells effect_script to prepare the script during the cut-in. cutinWait is 0 without one and is
  // then not read there.
  s.cutinStyle = cutin;
  s.cutinWait = play;
  s.ret = Return::Blend;
  s.retBlend = sCalls.blend_frames(s.actor, 15);
}

// The item casting. It leaves effectAnchor unset, so the effect delay counts from the build, just
// as the throw animation does.
void item(Skill& s) {
  uint16_t cam = kCamExecPc;
  if (s.actor->side == kBtlSideParty && sCalls.all_own_side(s.ag) && s.skill != 234) {
    release_look_at(s);
    cam = kCamExecOne;
    s.multi = true;
  }
  const uint64_t cast = put(sCalls.anim(s.actorUnit, 21, 6, 1.0f, 0), s.own(1));
  if (!(s.pres & kPresNoStep)) {
    // A step is made only for the noTarget class; the camera change happens either way.
    if (s.noTarget) put(sCalls.step(s.ag, 0, 1), s.own(0, kBtlWaitUidGone, cast));
    put(sCalls.camera(s.ag, cam), s.own(0, kBtlWaitUidGone, cast));
  }
  put(sCalls.play_for(slot_state(kSlotItemAura), s.actorUnit, 0, 0, kAuraFlags), s.own(1, kBtlWaitUidGone, cast));
  s.colourAnchor = cast;
  // The animation's length plus the 6 frames it is given for blending in: a length of 40 puts the
  // effect at 46.
  s.effectDelay = qzpc_ee_add32(length_of(s, 21), 6);
  s.single = s.multi;
  s.ret = Return::Blend;
  s.retBlend = 6;
}

// Five spells have no voice stream of their own queued after the shared flash sound.
bool own_stream(uint16_t spell) {
  return spell != 0x113 && spell != 0x114 && spell != 0x117 && spell != 0x11C && spell != 0x11D;
}

// The fusion casting. The spell chosen on the command names the cut-in and its stream, while
// s.skill still selects the presentation bits.
void fusion(Skill& s) {
  const uint16_t spell = s.a->command.chosenSkillId;
  // 1-2. The cast, the fusion cut-in and its streams.
  const uint64_t cast = put(sCalls.anim(s.actorUnit, 12, 6, 1.0f, 4), s.own(1));
  s.colourAnchor = put(sCalls.camera(s.ag, kCamReciteP), s.own(0, kBtlWaitUidGone, cast));
  // The cut-in starts after the length of animation 12 plus 6 frames, measured from the cast
  // packet's end.
  const uint64_t voice =
      put(sCalls.fusion_cutin(s.actor->charId, spell),
          s.own(1, kBtlWaitUidGone, cast, qzpc_ee_add32(length_of(s, 12), 6)));
  const uint64_t run = put(sCalls.fusion_run(), s.own(1, kBtlWaitUidGone, voice, 23));
  put(sCalls.stream(3, "SK_FLASH.ADX"), s.own(1, kBtlWaitUidRunning, run));
  if (own_stream(spell)) {
    char name[16];
    // At least three upper-case hex digits: 0x11A becomes SK_11A.ADX. Even a four-digit id needs
    // just 12 bytes with the terminator, so the buffer holds it.
    std::snprintf(name, sizeof name, "SK_%03X.ADX", spell);
    // This packet waits on two packet kinds instead of a UID, and uses both start waits, so the
    // two conditions must hold together.
    Place p = s.own(1, kBtlWaitKindGone, 0x400);
    p.wait2Kind = kBtlWaitKindGone, p.wait2On = 0x903;
    put(sCalls.stream(3, name), p);
  }
  // 4. One camera over all targets.
  if (s.pres & kPresFusionOneCam) {
    release_look_at(s);
    // With the targets on one's own side the released look-at is enough. Otherwise multi stays
    // false, and the camera and the target's turn are queued at the impact below.
    s.multi = sCalls.all_own_side(s.ag) != 0;
  }
  // 5. Animation 23 with the summon aura, flash and ring.
  const uint64_t a23 = put(sCalls.anim(s.actorUnit, 23, 0, 1.0f, 2), s.own(1, kBtlWaitUidGone, voice));
  // Bounds the first aura; a second timer further down does the same for the spell animation.
  const uint64_t t1 = put(sCalls.timer(), s.own(1, kBtlWaitUidGone, a23, 12));
  put(sCalls.play_for(slot_state(kSlotSummonAura), s.actorUnit, 0, t1, kAuraFlags), s.own(2));
  cue(10, 2, 0, s.own(1));
  put(sCalls.formation(slot_state(kSlotSummonFlash), s.actorUnit, s.firstTargetUnit, 0, 0),
      s.own(2, kBtlWaitUidGone, a23));
  cue(12, 2, s.summonCue, s.own(1, kBtlWaitUidGone, a23));
  put(sCalls.formation(slot_state(kSlotSummonRing), s.actorUnit, s.firstTargetUnit, 0, 0),
      s.own(2, kBtlWaitUidGone, a23));
  cue(13, 2, 2, s.own(1, kBtlWaitUidGone, a23));
  // 6. The spell animation.
  const int32_t spellAnim = (s.pres & kPresFusionCam24) ? 24 : 25;
  // Follows the cut-in's run packet by the length of animation 23, which gives that animation time
  // to play.
  const uint64_t sp = put(sCalls.anim(s.actorUnit, static_cast<int16_t>(spellAnim), 0, 1.0f, 2),
                          s.own(1, kBtlWaitUidGone, run, length_of(s, 23)));
  const uint64_t t2 = put(sCalls.timer(), s.own(1, kBtlWaitUidGone, sp, 12));
  put(sCalls.play_for(slot_state(kSlotSummonAura), s.actorUnit, 0, t2, kAuraFlags), s.own(2, kBtlWaitUidGone, voice));
  cue(10, 2, 0, s.own(1, kBtlWaitUidGone, voice));
  put(sCalls.formation(slot_state(kSlotFusionFlash), s.actorUnit, s.firstTargetUnit, 0, 0),
      s.own(2, kBtlWaitUidGone, sp));
  cue(14, 2, 3, s.own(1, kBtlWaitUidGone, sp));
  put(sCalls.colour_fade(s.actorUnit, 0xFF808080u, 0, 12, 4, 0), s.own(1, kBtlWaitUidGone, sp));
  // The impact frame is taken from whichever of animations 24 and 25 was chosen, and it times the
  // camera, the turn and the effect alike.
  const int32_t impact = sCalls.anim_frames(s.actor, spellAnim, 1.0f);
  // 7. The one camera over all targets.
  if ((s.pres & kPresFusionOneCam) && !s.multi) {
    put(sCalls.camera(s.ag, kCamExecPc), s.own(0, kBtlWaitUidGone, sp, impact));
    put(sCalls.rotate_toward(s.firstTargetUnit, s.actorUnit, 2), s.own(0, kBtlWaitUidGone, sp, impact));
  }
  s.effectAnchor = sp;
  s.effectDelay = impact;
  s.cutinStyle = true;
  s.cutinWait = voice;
  // No step packet is made for a fusion, so the spell animation takes its place for whatever is
  // timed from the step.
  s.stepPacket = sp;
  s.ret = Return::Blend;
  s.retBlend = 6;
}

// The support casting: the actor itself plays no animation here. Neither colourAnchor nor
// stepPacket is set, so the colours start without a wait, and the script begins as soon as the
// cut-in's play packet is gone.
void assist(Skill& s) {
  const DatSemblan* sem = sCalls.semblan_of(6);
  // Mend: no Semblan record for the support character gives the id 0.
  const uint16_t semblan = sem ? sem->id : 0;
  const uint64_t sbn = put(sCalls.sbn(6, semblan), s.own(1));
  const uint64_t play = put(sCalls.sbn_play(), s.own(1, kBtlWaitUidGone, sbn));
  put(sCalls.stream(3, "SK_145.ADX"), s.own(1, kBtlWaitUidRunning, play));
  put(sCalls.sbn_end(), s.own(1, kBtlWaitUidGone, play));
  put(sCalls.camera(s.ag, kCamAssist), s.own(0, kBtlWaitUidGone, play, 4));
  release_look_at(s);
  s.effectAnchor = play;
  s.effectDelay = 0;
  s.multi = true;
  s.ret = Return::Blend;
  s.retBlend = 6;
}

// The casting without a Semblan. Animation and mode come from the skill's type, a boss may replace
// the animation, and the step and the effect are timed from the frame of impact.
void own_cast(Skill& s) {
  int32_t anim, mode;
  if (s.weaponStyle) {
    anim = 4, mode = 2;
  } else if (!sCalls.physical(s.skill)) {
    const int32_t b = sCalls.boss_cast_anim(s.actorUnit, s.skill);
    // The value -1 means there is no special animation: 7 is then used for non-physical skills and
    // 4 for physical ones.
    anim = b == -1 ? 7 : b, mode = 3;
  } else {
    const int32_t b = sCalls.boss_cast_anim(s.actorUnit, s.skill);
    anim = b == -1 ? 4 : b, mode = 2;
  }
  const bool tableFlag = enemy_table_flag(s.actor);
  // Placed after the choice above because it overrides the mode for every type of skill while
  // leaving the animation as chosen.
  if (tableFlag) mode = 0;
  uint64_t cast;
  if (s.pres & kPresNoCastAnim) {
    // The timer stands in for the missing animation, so the packets below still have a UID to wait
    // on. The reciting camera is dropped as well.
    cast = put(sCalls.timer(), s.own(1));
  } else {
    cast = put(sCalls.anim(s.actorUnit, static_cast<int16_t>(anim), 6, 1.0f, mode), s.own(1));
    put(sCalls.camera(s.ag, kCamReciteE), s.own(0, kBtlWaitUidGone, cast));
  }
  const int32_t impact = sCalls.anim_frames(s.actor, anim, 1.0f);
  if (!(s.pres & kPresNoStep)) {
    // The step leads the impact by 6 frames: an impact at 30 gives a delay of 24, and one at 4
    // gives 0 instead of -2.
    s.stepPacket = put(sCalls.step(s.ag, (s.a->flagsA & kBtlActANoApproach) ? 1 : 0, 1),
                       s.own(0, kBtlWaitUidGone, cast, std::max(impact, 6) - 6));
    put(sCalls.camera(s.ag, kCamExecEc), s.own(0, kBtlWaitUidGone, s.stepPacket));
  }
  if (!s.weaponStyle) {
    GuestAddress aura = sCalls.boss_aura(s.ag);
    // Slot 33 supplies the aura when the boss lookup returns none. Weapon-style skills get neither
    // aura nor cue.
    if (!aura) aura = slot_state(kSlotOwnAura);
    put(sCalls.play_for(aura, s.actorUnit, qzpc_ee_add32(impact, 12), 0, kAuraFlags),
        s.own(1, kBtlWaitUidGone, cast));
    cue(10, 2, 5, s.loose(1, kBtlWaitUidGone, cast));
  }
  s.colourAnchor = cast;
  // No effectAnchor is set, so this counts from the build: the impact frame plus 6.
  s.effectDelay = qzpc_ee_add32(impact, 6);
  s.ret = tableFlag ? Return::WaitIdle : Return::Idle;
}

// Queues what the castings have in common and settles summonCue, which the summon and fusion
// builders read afterwards.
void set_up(Skill& s) {
  BtlAction* a = s.a;
  // 2. The summon cue.
  s.summonCue = 1;
  if (s.actor->side == kBtlSideParty) {
    // These characters, and the enemies listed below, use cue sequence 16 in place of 1.
    if (s.actor->charId == 10 || s.actor->charId == 3 || sCalls.scenario_hero(s.actorUnit) ||
        sCalls.scenario_ninth(s.actorUnit))
      s.summonCue = 16;
  } else if (s.actor->side == kBtlSideEnemy) {
    const uint16_t e = s.actor->charId;
    if (e == 233 || e == 238 || e == 267 || e == 272 || e == 294) s.summonCue = 16;
  }
  // 3. Turning toward the targets, the look-at and the hit bookkeeping.
  if (!s.assist) {
    if (s.noTarget) {
      // Three ways to face the targets: the first target's unit, the centre of the target group
      // for the party, or a cell for bosses that ask for it. Another enemy is not turned here.
      put(sCalls.rotate_toward(s.actorUnit, s.firstTargetUnit, 0), s.own(0));
    } else if (s.actor->side == kBtlSideParty) {
      float centre[3] = {};
      sCalls.group_bounds(s.genus, 1, centre, nullptr, nullptr, 1);
      put(sCalls.rotate(s.actorUnit, centre, 0), s.own(0));
    } else if (sCalls.boss_faces(s.actorUnit)) {
      float cell[3] = {};
      sCalls.boss_cell(s.actorUnit, cell);
      put(sCalls.rotate(s.actorUnit, cell, 0), s.own(0));
    }
    put(sCalls.look_at(0, s.actorUnit, 3), s.own(1));
    put(sCalls.look_at_off(s.actorUnit, 0), s.own(1));
    a->flagsA |= kBtlActALookAtReleased;
    put(sCalls.hit(s.ag), s.own(1));
  }
  // 4. The caption.
  const int32_t delay = (s.pres & kPresNoCastAnim) ? 3 : 1;
  if (s.item) put(sCalls.item_name(s.actorUnit, a->command.itemId), s.own(3, 0, 0, delay));
  else put(sCalls.skill_name(s.actorUnit, s.skill), s.own(3, 0, 0, delay));
}

void colours(const Skill& s) {
  // The four colour packets share one placement so that they start together, after the casting's
  // anchor or immediately when it has none.
  const Place at = s.own(1, s.colourAnchor ? kBtlWaitUidGone : 0, s.colourAnchor);
  uint32_t fa = 0, fd = 0, ca = 0, cd = 0;
  btlMainGetCommandFieldColors(s.skill, &fa, &fd);
  btlMainGetCommandCharColors(s.skill, &ca, &cd);
  put(sCalls.colour_lerp(fa, fd, 16), at);
  put(sCalls.colour_work(FUN_0029ec00(s.skill), ca, cd, 16, (s.pres & kPresColourFlag) ? 1 : 0), at);
  put(sCalls.tint(FUN_0029ec50(s.skill), 16), at);
  put(sCalls.others_out(s.ag, s.skill, 8), at);
}

// Queues the effect script, its sound and what hangs on them, using the anchor and delay the
// casting left behind.
void effect_script(Skill& s) {
  char path[64] = {};
  sCalls.format_path(s.skill, path);
  const uint8_t anchorKind = s.effectAnchor ? kBtlWaitUidGone : 0;
  if (!s.cutinStyle) {
    // Without a cut-in the steps run in line: wait out the delay, then the named packet, then the
    // sound once that is gone.
    s.named = put(sCalls.named(s.state, path, 0), s.own(1, anchorKind, s.effectAnchor, s.effectDelay));
    s.sound = put(sCalls.skill_se(s.skill, 0), s.own(1, kBtlWaitUidGone, s.named));
  } else {
    // With a cut-in the script and sound are started while it plays, and the end wait keeps the
    // named packet alive until this timer runs. The effect therefore still begins at the planned
    // moment, but with its preparation already behind it.
    const uint64_t timer = put(sCalls.timer(), s.own(1, anchorKind, s.effectAnchor, s.effectDelay));
    Place p = s.own(1, kBtlWaitUidRunning, s.cutinWait);
    p.endKind = kBtlWaitUidRunning, p.endOn = timer;
    s.named = put(sCalls.named(s.state, path, 1), p);
    s.sound = put(sCalls.skill_se(s.skill, 1), s.own(1, kBtlWaitUidRunning, s.cutinWait));
  }
  Place e = s.own(2, kBtlWaitUidGone, s.named);
  // Both the script and the sound must be gone before the effect starts, so neither can lag behind
  // it.
  e.wait2Kind = kBtlWaitUidGone, e.wait2On = s.sound;
  // Unless the presentation row marks it as owned, the effect is cut loose and may go on after the
  // action has left PACKET.
  if (!(s.pres & kPresOwned)) e.owner = 0;
  // With exactly one target the effect is directed at that unit; with none or several it refers to
  // the caster.
  const GuestAddress toward = s.a->command.targetCount == 1 ? s.firstTargetUnit : s.actorUnit;
  s.effect = put(sCalls.formation(s.state, s.actorUnit, toward, 0, 0), e);
  put(sCalls.cue_queue(0), s.loose(1, kBtlWaitUidRunning, s.effect));
  if (const GuestAddress fn = sCalls.boss_skill_fn(s.skill))
    put(sCalls.callback(fn, s.ag), s.loose(1, kBtlWaitUidRunning, s.effect));
  // At least 1: a row value of 0, or no row, gives 1, while 8 stays 8.
  s.targetDelay = std::max<int32_t>(s.presRow ? s.presRow->targetDelay : 0, 1);
}

}  // namespace

// The order is fixed by the record: set_up provides the summon cue, the casting provides the
// anchors, and the last two steps consume them.
void cast(Skill& s) {
  set_up(s);
  if (s.semblanVariant) {
    // An item is checked before a fusion, and a fusion before a plain summon. Outside the Semblan
    // variant these two marks are not looked at, so an item then goes through own_cast.
    if (s.item) item(s);
    else if (s.fusion) fusion(s);
    else summon(s);
  } else if (s.assist) {
    assist(s);
  } else {
    own_cast(s);
  }
  colours(s);
  effect_script(s);
}

}  // namespace btl_skill

using namespace btl_skill;

namespace {

BtlPacket* callback_packet(GuestAddress fn, GuestAddress arg) {
  // The lambda is a placeholder needed to create the packet; the word written below replaces it as
  // the function to run.
  BtlPacket* p = btlPacketCreateCallbackPacket([](void*) { return 1; }, arg);
  // The callback payload's first word is the guest function the packet runs.
  if (p && p->payload) qz_guest_write32(p->payload, fn);
  return p;
}
// Adapts the effect generator to the table, whose entry takes no argument.
uint32_t eff_rand_global() { return effMiscRand(nullptr); }
DatSemblan* semblan_of(int32_t c) { return datSemblanGetByPcId(c); }

BtlActionSkillCalls default_calls() {
  // Zeroed first, so a service added without an assignment below is a null pointer when the build
  // calls it.
  BtlActionSkillCalls c{};
  c.flush_resets = btlActionFlushPendingResets;
  c.alloc_state = btlFormationAllocState;
  c.release_state = btlFormationReleaseState;
  c.is_fusion = datCalcIsFusionSpell;
  c.no_target_class = btlActionHasNoTargetClass;
  c.physical = btlSkillIsPhysical;
  c.any_down = btlActionAnyTargetResultHasDownStatus;
  c.any_repelled = btlActionAnyTargetRepelled;
  c.nullified = btlActionAnyTargetNullifiedAbsorbedOrRepelled;
  c.all_own_side = FUN_002d62d0;
  c.support = FUN_002d5fb0;
  c.revives = FUN_002d6090;
  c.damaged = FUN_002d6130;
  c.scenario_hero = FUN_002d5bf0;
  c.scenario_ninth = FUN_002d5c70;
  c.genus = btlTargetGetGenusMask;
  c.group_bounds = btlUnitGetGroupBounds;
  c.first_time = func_002ddc80;
  c.cutin_character = func_002e33f0;
  c.rand = datCalcRand;
  c.eff_rand = eff_rand_global;
  c.placement = btlCommandGetPlacementCategory;
  c.anim_frames = btlUnitGetAnimFrameCount;
  c.anim_length = btlUnitGetModelAnimFrameCount;
  c.blend_frames = btlUnitGetAnimBlendFrames;
  c.alpha_colour = btlUnitGetSemblanAlphaColor;
  c.semblan_of = semblan_of;
  c.formation_scale = btlFormationGetScale;
  c.result_flags = btlFormationGetFlags;
  c.count_living = btlTargetCountUnitsWithoutBadStatus;
  c.skill_attribute = datCalcGetSkillAttribute;
  c.format_path = btlEffectFormatSkillBedPath;
  c.boss_formations = func_002fcaa0;
  c.boss_cast_blend = func_002f9690;
  c.boss_cast_anim = func_002f8fd0;
  c.boss_aura = func_002fd060;
  c.boss_camera = FUN_002fdbb0;
  c.boss_faces = FUN_002fdcb0;
  c.boss_cell = FUN_002fddb0;
  c.boss_skill_fn = FUN_002fded0;
  c.repel_formation = func_002fd160;
  c.is_poisoned = btlActionIsPoisoned;
  c.skill_name = btlEffectCreateSkillNameMessagePacket;
  c.item_name = btlEffectCreateTextMessagePacket;
  c.cast_message = btlPacketCreateCastMessage;
  c.hp_ratio = btlPacketCreateHpRatio;
  c.counter = btlPacketCreateUnitCounter;
  c.popup = btlFormationCreate050aPacket;
  c.camera = btlCameraCreateSetStatePacket;
  c.anim = btlUnitCreateAnimPacket;
  c.idle_blend = btlUnitCreateReturnToIdleAnimPacket;
  c.idle_return = btlUnit00284f50;
  c.wait_idle = btlUnitCreateWaitIdleAnimPacket;
  c.rotate = btlUnitCreateRotatePacket;
  c.rotate_toward = btlUnitCreateRotateTowardUnitPacket;
  c.look_at_point = btlUnitCreateLookAtPacket;
  c.look_at = btlUnitCreateLookAtUnitPacket;
  c.look_at_off = btlUnitCreateLookAtDeactivatePacket;
  c.model = btlUnitCreateModelPacket;
  c.colour_fade = btlUnitCreateColorFadePacket;
  c.hide_weapons = btlUnitCreateHideWeaponsPacket;
  c.show_weapons = btlUnitCreateShowWeaponsPacket;
  c.res_release = btlUnitCreateResReleasePacket;
  c.hit = btlTargetCreateHitPacket;
  c.step = btlFormationCreateStepPacket;
  c.turn = btlFormationCreateTurnPacket;
  c.dash = btlFormationCreateMovePacket;
  c.named = btlFormationCreateNamedPacket;
  c.formation = btlFormationCreatePacket;
  c.play_for = func_002bb2f0;
  c.result = btlTargetCreateResultPacket;
  c.record = btlTargetCreateRecordPacket;
  c.turn_bonus = btlTargetCreateActionPacket;
  c.comment = btlTargetCreateTargetPacket;
  c.channel_cue = btlSoundCreateChannelCuePacket;
  c.skill_se = btlSoundCreateSkillSEPacket;
  c.cue_queue = btlSoundCreateCueQueuePacket;
  c.stream = btlSoundCreateStreamPacket;
  c.set_cue20 = btlSoundCreateSetCueFlag20Packet;
  c.clear_cue20 = btlSoundCreateClearCueFlag20Packet;
  c.voice = btlVoiceCreateRequestPacket;
  c.sbn = btlVoiceCreateSbnEfect0Packet;
  c.sbn_play = btlVoiceCreateSbnEfect0PlayPacket;
  c.sbn_end = btlVoiceCreateSbnEfect0EndPacket;
  c.fusion_cutin = func_002e3de0;
  c.fusion_run = func_002e3f20;
  c.colour_lerp = btlMainCreateColorLerpPacket;
  c.colour_work = btlMainCreateColorWorkPacket;
  c.tint = btlMainCreateTintPacket;
  c.others_out = btlMainCreateOtherUnitsFadeOutPacket;
  c.timing = btlCreateTimingPacket;
  c.screen_fade = btlMainCreateFadePacket;
  c.colour_fade_all = btlMainCreateColorFadePacket;
  c.fade_in = btlMainCreateUnitFadeInPacket;
  c.set_flags = btlCreateSetFlagsPacket;
  c.callback = callback_packet;
  c.timer = btlPacketCreatePostUpdatePacket;
  return c;
}

}  // namespace

BtlActionSkillCalls btlActionSkillDefaultCalls() { return default_calls(); }
// Takes a copy, so the caller's table may go away afterwards; null brings the real functions back.
void btlActionSkillUseCalls(const BtlActionSkillCalls* c) { sCalls = c ? *c : default_calls(); }

// Empty because the update derives everything it needs from the action when it runs.
void btlActionInitStateSkill(BtlAction*) {}

// Runs once per skill: it ends by switching the state, so the build is not repeated. BAD DAMAGE
// follows when the action is poisoned, otherwise PACKET.
void btlActionUpdateStateSkill(BtlAction* a) {
  const GuestAddress ag = qz_h2g(a);
  Skill s{};
  s.a = a;
  s.ag = ag;
  s.actor = a->unit ? btl_unit_at(a->unit) : nullptr;
  // Mend: an action without a unit has nobody to cast; it goes on to its packets.
  if (!s.actor) {
    // Returns before a script state is allocated, so there is nothing to release on this path.
    btlActionSetState(ag, sCalls.is_poisoned(ag) ? kBtlActBadDamage : kBtlActPacket);
    return;
  }
  // 1. Pending resets and the script state.
  sCalls.flush_resets(ag);
  // Paired with the release near the end. A return added between the two would have to release the
  // state as well.
  s.state = sCalls.alloc_state(0);
  s.actorUnit = a->unit;
  s.uid = a->uid;
  s.skill = a->command.skillId;
  s.item = a->command.kind == kBtlCommandItem;
  s.assist = (a->flagsA & kBtlActAAssist) != 0;
  // Fusion is judged by the spell chosen on the command, whereas weapon style and presentation go
  // by skillId.
  s.fusion = sCalls.is_fusion(a->command.chosenSkillId) != 0;
  s.weaponStyle = weapon_style(s.skill);
  // Support skills and weapon-style skills are excluded even if the action carries the Semblan
  // flag; they go to assist and own_cast.
  s.semblanVariant = !s.assist && (a->flagsB & kBtlActBSemblan) && !s.weaponStyle;
  s.noTarget = sCalls.no_target_class(ag) != 0;
  s.genus = sCalls.genus(&a->command);
  const BtlAction* first = btl_action_at(a->command.targets[0]);
  // The command stores actions as targets, so the unit is looked up through the first one and is 0
  // when there is none.
  s.firstTargetUnit = first ? first->unit : 0;
  s.semblanUnit = s.actor->semblan;
  if (const BtlUnit* sem = btl_unit_at(s.semblanUnit)) s.semblanId = sem->charId;
  const GuestAddress rows = qz_guest_read32(kBtlSkillPresentationWord);
  // Mend: without the presentation table every row reads as zero bytes.
  s.presRow = rows ? qz_guest_ptr<BtlSkillPresentation>(rows + 28u * s.skill) : nullptr;
  s.pres = s.presRow ? s.presRow->flags : 0;
  // A lead of 12 frames brings the summon's camera and effect forward and also forces its single
  // camera.
  s.lead = (s.pres & kPresLead) ? 12 : 0;

  // The results and the ending are built on the UIDs and delays that cast() leaves in the record,
  // so this order cannot change.
  cast(s);
  results(s);
  ending(s);

  sCalls.release_state(s.state);
  btlActionSetState(ag, sCalls.is_poisoned(ag) ? kBtlActBadDamage : kBtlActPacket);
}
