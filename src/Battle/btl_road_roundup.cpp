// The all-out attack offer: at the end of a turn that left every living enemy on the field knocked
// down, the party may rush them together when the hero can fight and at least one other member
// can join. The offer's test also gathers the joining members.
#include "Battle/btl_action.h"
#include "Battle/btl_action_end.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"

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
