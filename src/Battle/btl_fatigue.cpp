// The party's fatigue: the morning roll of every character's fatigue counter from its level and
// its range in the battle tables, and the won battle's wear on the counters and the one change of
// physical condition it may bring (the main state CONDITION).
#include <cstdint>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kFatigueRangesWord = 0x7CE490;  // per character id: u16 low, u16 high
constexpr GuestAddress kLevelFactor = 0x7CAD60;        // f32 of the console executable's data
constexpr int32_t kDoubleFatigueFlag = 3026;

uint16_t read16(GuestAddress a) { return *qz_guest_ptr<uint16_t>(a); }
}  // namespace

void btlRollPartyFatigue() {
  const float k = *qz_guest_ptr<float>(kLevelFactor);
  const GuestAddress ranges = qz_guest_read32(kFatigueRangesWord);
  for (int32_t c = 1; c <= 10; ++c) {
    const float level = static_cast<float>(datGetLevel(c));
    const float sum = qzpc_ee_add(level * k, level * 0.5f);
    const auto rise = static_cast<uint16_t>(qzpc_ee_ftoi(sum) + datCalcRand(8) + 1);
    // Mend: without the range table (its word 0) the rise stands unclamped; nothing is read
    // through 0.
    const uint16_t low = ranges ? read16(ranges + 4u * c) : 0, high = ranges ? read16(ranges + 4u * c + 2) : 0xFFFF;
    uint16_t value = rise < low ? low : (high < rise ? high : rise);
    if (datGetFlag(kDoubleFatigueFlag)) value = static_cast<uint16_t>(value * 2);
    DatUnit* unit = datGetUnit(c);
    // Mend: a character without a unit record has no skills to add (none is read through null).
    const auto has = [unit](int32_t skill) { return unit && datCalcHasSkill(unit, skill); };
    const int32_t counter = value + (has(522) ? value / 5 : 0) + (has(524) ? value : 0) + (has(523) ? value / 2 : 0);
    datSetFatigueCounter(c, static_cast<int16_t>(counter));
    datSetOldFatigueCounter(c, static_cast<int16_t>(counter));
  }
}

namespace {
constexpr int32_t kConditionOffFlag = 370;
constexpr int32_t kCondTired = 3, kCondBad = 4, kCondContagious = 5;

// Every party unit, newest first.
template <class F>
void each_party_unit(F f) {
  for (GuestAddress u = btlWork()->unitLists[kBtlSideParty].newest; u;) {
    BtlUnit* unit = btl_unit_at(u);
    const GuestAddress older = unit->prev;
    f(unit);
    u = older;
  }
}
// Mend: a unit without a data unit has no life to read and counts as dead.
bool alive(const BtlUnit* u) { return u->datUnit && datCalcIsDead(u->datUnit, 0) == 0; }

// Registers p in the list with the start wait; the UID, 0 when no packet was made.
uint64_t put(BtlPacket* p, uint8_t list, uint8_t waitKind = 0, uint64_t waitUid = 0) {
  if (!p) return 0;
  if (waitKind) p->startWaits[0] = {waitKind, {}, waitUid};
  return btlPacketRegister(p, list);
}
}  // namespace

void btlMainInitStateCondition(void*) {
  if (datGetFlag(kConditionOffFlag)) return;
  const bool mainStory = datGetScenarioMode() == 0;
  int32_t contagious = 0;
  each_party_unit([&](BtlUnit* u) {
    const int32_t c = u->charId;
    const int32_t s = datGetPhysicalCondition(c);
    if (mainStory && (s < kCondTired || s > kCondContagious)) datAddFatigueCounter(c, -1);
    if (alive(u) && s == kCondContagious) ++contagious;
  });
  const bool contagion = contagious != 0 && datCalcRand(100) <= 9;
  static constexpr int32_t kContagionPercent[4] = {25, 10, 5, 60};

  BtlUnit* changed = nullptr;
  int32_t next = 0;
  each_party_unit([&](BtlUnit* u) {
    if (changed || !alive(u)) return;
    const int32_t c = u->charId;
    const int32_t s = datGetPhysicalCondition(c);
    int32_t n;
    if (s <= 2) {
      n = datGetFatigueCounter(c) == 0 ? kCondTired : s;
    } else if (s == kCondTired) {
      n = kCondTired;
    } else if (s == kCondBad) {
      const uint32_t total = datGetTotalBtl();
      const int32_t roll = datCalcRand(100);
      n = c != 3 && roll < static_cast<uint16_t>(total + 10) ? kCondContagious : kCondBad;
    } else {
      return;
    }
    // Mend: a condition below 0 (never stored by the calendar) takes no contagion threshold.
    if (s >= 0 && s <= kCondTired && contagion) {
      const int32_t roll = datCalcRand(100);
      if (c != 3 && roll < kContagionPercent[s]) n = kCondContagious;
    }
    if (n != s) changed = u, next = n;
  });
  if (!changed) return;

  const int32_t c = changed->charId;
  datSetPhysicalCondition(c, next);
  const GuestAddress unit = qz_h2g(changed);
  const GuestAddress action = btlActionFindByUnit(unit);
  const BtlAction* a = btl_action_at(action);
  uint64_t camera = 0;
  if (BtlPacket* p = btlCameraCreateSetStatePacket(action, 33)) {
    p->actionUid = a ? a->uid : 0;
    p->startDelay = 8;
    camera = btlPacketRegister(p, 0);
  }
  const int32_t voiceKind = next == kCondTired ? 19 : 18;
  const int32_t comment = next == kCondTired ? 18 : 16;
  put(btlEffectCreateReleasePacket(8), 1, kBtlWaitUidRunning, camera);
  put(btlUnitCreateAnimPacket(unit, 3, 0, 1.0f, 1), 1, kBtlWaitUidRunning, camera);
  put(btlSoundCreateChannelCuePacket(14, 2, 9), 1, kBtlWaitUidRunning, camera);
  const uint64_t voice = put(btlVoiceCreateRequestPacket(action, voiceKind, 0, 0), 1, kBtlWaitUidRunning, camera);
  put(btlTargetCreateTargetPacket(action, comment, 0, 0, 1), 1, kBtlWaitUidGone, voice);
}
