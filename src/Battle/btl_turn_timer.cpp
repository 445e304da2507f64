// Turn timers for the reserve member, the assist and the analysis.
#include "Battle/btl_turn_timer.h"

#include "Battle/btl_action.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_order.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

BtlTurnTimerCalls sCalls = btlTurnTimerDefaultCalls();

constexpr uint16_t kStateAnalyze = kBtlActAnalyze, kStateAssist = kBtlActAssist, kStateReinforce = kBtlActReinforce;
constexpr int32_t kTimersCounted = 3, kTimerBits = 16;
constexpr int32_t kRequestWhilePlaying = 0x4;

bool alive(const BtlUnit* u) { return u && u->datUnit && datCalcIsDead(u->datUnit, 0) == 0; }

// The hero's action is neither playing nor waiting for its turn.
bool hero_free(const BtlWork* w) { return sCalls.queued(w->heroAction) == 0; }

DatUnitGenus* genus_at(GuestAddress g) { return g ? qz_guest_ptr<DatUnitGenus>(g) : nullptr; }
uint8_t& joined_byte(GuestAddress g) { return *qz_guest_ptr<uint8_t>(g + kBtlGenusJoinedByte); }

// Timer 2 keeps its unit: a dead or vanished unit is replaced by another enemy on the field with
// the same enemy id; with none the timer runs out now.
void keep_watched_unit(BtlWork* w) {
  BtlNaviWork& n = w->navi;
  if (alive(btl_unit_at(btlUnitFindFromId(n.watchedUnitId)))) return;
  for (const BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if ((u->options & kBtlUnitOptOnField) && alive(u) && static_cast<int16_t>(u->charId) == n.watchedCharId) {
      n.watchedUnitId = static_cast<uint32_t>(u->id);
      n.watchedCharId = static_cast<int16_t>(u->charId);
      return;
    }
  }
  n.timers[kBtlTimerAnalysis].count = n.timers[kBtlTimerAnalysis].length;
}

// Timer 0 draws one of the reserve groups that can still join and has the navigator name it.
void choose_group(BtlWork* w) {
  GuestAddress listed[3];
  int32_t count = 0;
  for (const BtlRequest::Absent& a : w->request.absent)
    if (a.genus && !(joined_byte(a.genus) & 1) && sCalls.genus_defeated(a.genus) == 0) listed[count++] = a.genus;
  if (count == 0) {
    btlActionDisarmTurnTimer(kBtlTimerReserve);
    return;
  }
  const GuestAddress g = listed[sCalls.rand(count)];
  w->navi.chosenGroup = g;
  const GuestAddress first = genus_at(g)->unit;
  const int32_t charId = first ? qz_guest_ptr<DatUnit>(first)->charId : 0;
  sCalls.request(0, kBtlSituationReserveFound, charId, 0, kRequestWhilePlaying);
}

// The hero's action takes the event turn in the given state; the timer is done.
void queue_hero(BtlWork* w, int32_t timer, uint16_t state) {
  btl_action_at(w->heroAction)->outOfTurnState = state;
  sCalls.append(w->heroAction);
  btlActionDisarmTurnTimer(timer);
}

// Timer 0 ran out: the chosen reserve member joins with a REINFORCE turn. Returns true when it
// joined (the update ends).
bool join_reserve(BtlWork* w) {
  const GuestAddress g = w->navi.chosenGroup;
  if (sCalls.reserve_state() != 0 || !g) {
    btlActionDisarmTurnTimer(kBtlTimerReserve);
    return false;
  }
  const GuestAddress first = genus_at(g)->unit;
  const auto charId = static_cast<uint16_t>(first ? qz_guest_ptr<DatUnit>(first)->charId : 0);
  const GuestAddress action = sCalls.create_action(kBtlSideParty, charId, first);
  joined_byte(g) |= 1;
  sCalls.rebuild_panel();
  // Mend: a member whose action could not be made joins the panel but queues no turn.
  if (BtlAction* a = btl_action_at(action)) {
    a->outOfTurnState = kStateReinforce;
    sCalls.append(action);
  }
  w->turnTimerFlags |= kBtlTimerReserveJoined;
  btlActionArmTurnTimer(kBtlTimerReserve);
  return true;
}

}  // namespace

BtlTurnTimerCalls btlTurnTimerDefaultCalls() {
  BtlTurnTimerCalls c{};
  c.rand = datCalcRand;
  c.flag = datGetFlag;
  c.queued = FUN_0029adf0;
  c.append = btlOrderAppendAction2;
  c.create_action = btlActionCreateWithUnit;
  c.rebuild_panel = bpRoot001fdd40;
  c.request = btlSoundRequestRecord;
  c.reserve_state = FUN_002db480;
  c.genus_defeated = datUnitIsGenusDefeated;
  return c;
}

void btlTurnTimerUseCalls(const BtlTurnTimerCalls* calls) { sCalls = calls ? *calls : btlTurnTimerDefaultCalls(); }

void btlActionArmTurnTimer(int32_t timer) {
  BtlWork* w = btlWork();
  // Mend: no battle, or a timer number outside the 16 bits of the armed word, arms nothing.
  if (!w || timer < 0 || timer >= kTimerBits) return;
  w->turnTimers = static_cast<uint16_t>(w->turnTimers | (1u << timer));
  if (timer >= kTimersCounted) return;
  BtlTurnTimer& t = w->navi.timers[timer];
  t.count = 0;
  if (timer == kBtlTimerReserve) {
    t.length = static_cast<uint16_t>(2 + sCalls.rand(2));
    w->navi.chosenGroup = 0;
  } else if (timer == kBtlTimerAssist) {
    t.length = static_cast<uint16_t>(2 + sCalls.rand(1));
  } else if (sCalls.flag(kBtlTimerAnalysisFlagShort)) {
    t.length = static_cast<uint16_t>(2 + sCalls.rand(2));
  } else if (sCalls.flag(kBtlTimerAnalysisFlagLong)) {
    t.length = static_cast<uint16_t>(3 + sCalls.rand(2));
  } else {
    t.length = 0;
  }
}

void btlActionDisarmTurnTimer(int32_t timer) {
  BtlWork* w = btlWork();
  if (!w || timer < 0 || timer >= kTimerBits) return;
  w->turnTimers = static_cast<uint16_t>(w->turnTimers & ~(1u << timer));
}

int32_t btlActionIsTurnTimerRunning(int32_t timer) {
  const BtlWork* w = btlWork();
  if (!w || timer < 0 || timer >= kTimerBits) return 0;
  return (w->turnTimers >> timer) & 1;
}

void FUN_002db650(int32_t unitId) {
  BtlWork* w = btlWork();
  if (!w) return;
  w->navi.watchedUnitId = static_cast<uint32_t>(unitId);
  // Mend: an id with no unit stores enemy id -1, so the analysis runs out at the next check
  // instead of reading a character id through a null unit.
  const BtlUnit* u = btl_unit_at(btlUnitFindFromId(static_cast<uint32_t>(unitId)));
  w->navi.watchedCharId = u ? static_cast<int16_t>(u->charId) : int16_t{-1};
}
QZ_NATIVE(0x2DB650, FUN_002db650, "vi");

int32_t btlGetPreloadTarget() {
  const BtlWork* w = btlWork();
  return w ? static_cast<int32_t>(w->navi.watchedUnitId) : 0;
}

void btlActionUpdateTurnTimers(int32_t count) {
  BtlWork* w = btlWork();
  if (!w) return;
  for (int32_t i = 0; i < kTimersCounted; ++i) {
    if (!(w->turnTimers & (1u << i))) continue;
    BtlTurnTimer& t = w->navi.timers[i];
    if (count != 0) ++t.count;
    if (i == kBtlTimerAnalysis) keep_watched_unit(w);
    if (i == kBtlTimerReserve && !w->navi.chosenGroup && hero_free(w)) choose_group(w);
    if (t.count < t.length) continue;
    // Mend: without a hero's action the analysis and assist timers wait instead of writing
    // through a null action.
    if (i != kBtlTimerReserve && (!w->heroAction || !hero_free(w))) continue;
    if (i == kBtlTimerAnalysis) {
      queue_hero(w, i, kStateAnalyze);
      return;
    }
    if (i == kBtlTimerAssist) {
      queue_hero(w, i, kStateAssist);
      return;
    }
    if ((w->turnTimerFlags & kBtlTimerReserveJoined) || !hero_free(w)) continue;
    if (join_reserve(w)) return;
  }
}
