// What the two halves of the SKILL state's build share: the packet placement, the values one
// build reads and keeps, and the halves themselves. Private to btl_action_skill*.cpp.
#pragma once
#include <cstdint>

#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_light.h"
#include "Battle/btl_unit.h"

namespace btl_skill {

extern BtlActionSkillCalls sCalls;

// A packet's placement: list, owner, up to two start waits and one end wait, start delay, end
// linger, counted or detached.
struct Place {
  uint8_t list = 1;
  uint64_t owner = 0;
  uint8_t waitKind = 0;
  uint64_t waitOn = 0;
  uint8_t wait2Kind = 0;
  uint64_t wait2On = 0;
  uint8_t endKind = 0;
  uint64_t endOn = 0;
  int32_t delay = 0;
  int32_t linger = -1;  // -1 keeps the creator's
  bool detached = false;
};
// Registers the packet as placed; its UID (0 for no packet).
uint64_t put(BtlPacket* p, const Place& at);

// How the actor returns to idle after its variant.
enum class Return { Blend, Idle, WaitIdle };

struct Skill {
  BtlAction* a;
  GuestAddress ag;
  BtlUnit* actor;
  GuestAddress actorUnit, firstTargetUnit, semblanUnit;
  uint16_t semblanId;
  uint64_t uid;
  uint16_t skill;
  GuestAddress state;  // the script state
  const BtlSkillPresentation* presRow;
  uint16_t pres;  // bytes 2 and 3 of the row
  int32_t lead;
  bool item, assist, fusion, weaponStyle, semblanVariant, noTarget;
  uint16_t genus;
  int32_t summonCue;
  // What the casting variant yields.
  uint64_t colourAnchor, effectAnchor, stepPacket, cutinWait, summonAnimPacket;
  int32_t effectDelay;
  bool cutinStyle, single, multi;
  Return ret;
  int32_t retBlend;
  int32_t summonAnim, summonImpact;
  // The effect script.
  uint64_t named, sound, effect;
  int32_t targetDelay;
  // The results.
  uint64_t lastHit, lastReaction;
  int32_t endTime, linger;
  bool battleEnd, collapse;

  Place own(uint8_t list, uint8_t kind = 0, uint64_t on = 0, int32_t delay = 0) const;
  Place loose(uint8_t list, uint8_t kind = 0, uint64_t on = 0, int32_t delay = 0) const;
};

GuestAddress slot_state(int32_t k);
BtlResolution cleared();
uint64_t cue(int32_t slot, int32_t set, int32_t seq, const Place& at);
uint64_t return_to_idle(const Skill& s, const Place& at);
bool enemy_table_flag(const BtlUnit* u);

// The set-up, casting, colours and effect script; the per-target results and comments; the
// actor's own fate and the closing packets.
void cast(Skill& s);
void results(Skill& s);
void ending(Skill& s);

}  // namespace btl_skill
