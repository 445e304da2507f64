// Boss encounters: the set-up that makes a battle a boss battle, the boss record, and the hooks
// of the battle core, actions and units with their dispatch on the encounter id. The rules that
// a case carries out live with their encounter (Battle/btl_boss_rules.h); the cases small enough
// to state in a line are carried here.
#include "Battle/btl_boss.h"

#include <cstring>
#include <initializer_list>

#include "Battle/btl_action.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Script/scrScriptProcess.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

static_assert(sizeof(BtlBossRecord) == sizeof(BtlWork::bossRecord));

BtlBossCalls default_calls() {
  return {btlFormationAllocState,  btlFormationCopyRecord,    btlBossGetPakFile,
          btlFormationCreatePacket, btlFormationReleaseState, btlOrderMoveGenusFirst,
          btlOrderMoveActionToFront, btlOrderAddAction,       btlUnitInitSemblan,
          bpRootDisableAttackCommand, bpRootDisableWaitCommand, bpRootDisableItemCommand,
          bpRootDisableSemblanCommand, bpRootDisableOperationCommand, bpRootDisableEscapeCommand};
}
BtlBossCalls& calls() {
  static BtlBossCalls c = default_calls();
  return c;
}

constexpr int32_t kNoGenus = -1;

// The encounter id: the u16 at +8 of the battle's enemy genus, read afresh on every call; -1
// while no battle runs or the battle names no enemy genus.
int32_t encounter() {
  const BtlWork* w = btlWork();
  if (!w || !w->request.enemies) return kNoGenus;
  return qz_guest_ptr<DatUnitGenus>(w->request.enemies)->encounter;
}
bool in_row(int32_t id) { return id >= kBtlBossFirst && id <= kBtlBossLast; }

BtlBossRecord* record_of(BtlWork* w) { return qz_guest_ptr<BtlBossRecord>(qz_h2g(w->bossRecord)); }

GuestAddress hero_unit(const BtlWork* w) {
  const BtlAction* a = btl_action_at(w->heroAction);
  return a ? a->unit : 0;
}

// Choice: the enemy AI script carries no size of its own; a lookup may read up to the end of the
// battle table arena it is loaded into (or of guest RAM for an image placed elsewhere).
uint32_t script_bytes(GuestAddress image) {
  if (image >= kBtlTableArena && image < kBtlTableArenaEnd) return kBtlTableArenaEnd - image;
  return image && image < kGuestRamEnd ? kGuestRamEnd - image : 0;
}

int32_t find_procedure(const char* format, int32_t id) {
  const GuestAddress image = qz_guest_read32(kBtlEnemyScriptWord);
  const uint32_t bytes = script_bytes(image);
  if (bytes == 0) return -1;
  char name[72];
  qzpc_ee_snprintf(name, sizeof name, format, id);
  return scrFindPrcdIdxByName(qz_g2h(image), bytes, name);
}

// Walks the enemy list from its head toward the older units.
template <class F>
void each_enemy(const BtlWork* w, F f) {
  for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u;) {
    BtlUnit* older = btl_unit_at(u->prev);
    f(u);
    u = older;
  }
}

// 1 when no enemy unit with one of the ids is alive (also when the list is empty).
int32_t none_alive(std::initializer_list<uint16_t> ids) {
  const BtlWork* w = btlWork();
  if (!w) return 1;
  bool alive = false;
  each_enemy(w, [&](BtlUnit* u) {
    for (uint16_t id : ids)
      if (u->charId == id && u->datUnit && !datCalcIsDead(u->datUnit, 0)) alive = true;
  });
  return alive ? 0 : 1;
}

// The action-creation rules carried here; each asks for an acting unit that is an enemy.
constexpr uint32_t kUnitBoss = 0x540;  // unit flags word bits of a single boss
constexpr uint8_t kDataBoss = 0x40;    // the data record's flag byte bit

void mark_data(BtlUnit* u) {
  if (u->datUnit) *qz_guest_ptr<uint8_t>(u->datUnit) |= kDataBoss;
}

void action_rule(int32_t id, GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return;
  BtlUnit* u = btl_unit_at(a->unit);
  if (!u || u->side != kBtlSideEnemy) return;
  const uint16_t enemy = u->charId;
  const auto retainer = [&] {
    mark_data(u);
    u->options |= 0x100;
  };
  switch (id) {
    case 0x1A0:
      if (enemy == 256) u->options |= kUnitBoss;
      break;
    case 0x1A2:
      if (enemy == 259) u->options |= kUnitBoss;
      break;
    case 0x1A3:
      if (enemy == 260) u->options |= kUnitBoss;
      break;
    case 0x1A5:
      if (enemy == 263) u->options |= kUnitBoss;
      break;
    case 0x1A1:
      if (enemy == 257 || enemy == 258) retainer();
      break;
    case 0x1A6:
      if (enemy == 265 || enemy == 266) retainer();
      break;
    case 0x1A8:
      if (enemy >= 278 && enemy <= 280) {
        retainer();
      } else if (enemy == 269) {
        a->flagsB &= static_cast<uint16_t>(~kBtlActBInBattle);
        u->options |= kUnitBoss;
      }
      break;
    case 0x1A9:
    case 0x1AA:
    case 0x1AB: {
      static constexpr struct {
        uint16_t enemy;
        int32_t semblan;
      } kBearers[] = {{264, 210}, {271, 209}, {272, 208}};
      const auto& b = kBearers[id - 0x1A9];
      if (enemy != b.enemy) break;
      a->flagsB |= kBtlActBSemblan;
      u->options |= 0x1C0;
      calls().init_semblan(u, b.semblan);
      break;
    }
    case 0x1AC:
      if (enemy != 273) break;
      u->options |= 0x140 | 0x400;
      mark_data(u);
      calls().add_action(action);
      break;
    default:
      break;
  }
}

int32_t end_check_1A4() { return none_alive({261, 262}); }
int32_t end_check_1B4() { return none_alive({241}); }

// The encounter table. Columns: ids, place, own opening, mode packet member, start answer,
// action-creation answer, action creation, unit load, ENEMY DEAD, end check, per frame, result.
const BtlBossRow kRows[] = {
    {0x1A0, 0x1A0, btlBossPlaceUnits1A0, btlBossStart1A0, 1, 1, 1, nullptr, nullptr, btlBossEnemyDead1A0,
     btlBossCheck1A0, nullptr, nullptr},
    {0x1A1, 0x1A1, btlBossPlaceUnits1A1, btlBossStart1A1, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {0x1A2, 0x1A2, btlBossPlaceUnits1A2, nullptr, 1, 1, 1, nullptr, nullptr, btlBossEnemyDead1A2, nullptr, nullptr,
     nullptr},
    {0x1A3, 0x1A3, btlBossPlaceUnits1A3, nullptr, 1, 1, 1, nullptr, nullptr, btlBossEnemyDead1A3, nullptr, nullptr,
     nullptr},
    {0x1A4, 0x1A4, btlBossPlaceUnits1A4, nullptr, 1, 1, 1, btlBossOnActionCreate1A4, btlBossOnUnitLoad1A4, nullptr,
     end_check_1A4, nullptr, nullptr},
    {0x1A5, 0x1A5, btlBossPlaceUnits1A5, nullptr, 1, 1, 1, nullptr, btlBossOnUnitLoad1A5, btlBossEnemyDead1A5,
     nullptr, func_002ec4b0, func_002ec190},
    {0x1A6, 0x1A6, btlBossPlaceUnits1A6, btlBossStart1A6, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, func_002ec990,
     nullptr},
    {0x1A7, 0x1A7, btlBossPlaceUnits1A7, nullptr, 1, 1, 1, btlBossOnActionCreate1A7, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {0x1A8, 0x1A8, btlBossPlaceUnits1A8, btlBossStart1A8, 1, 1, 1, nullptr, btlBossOnUnitLoad1A8,
     btlBossEnemyDead1A8, func_002ef9d0, func_002efb40, nullptr},
    {0x1A9, 0x1A9, btlBossPlaceUnits1A9, nullptr, 1, 0, 0, nullptr, nullptr, btlBossEnemyDead1A9, nullptr, nullptr,
     nullptr},
    {0x1AA, 0x1AA, btlBossPlaceUnits1AA, nullptr, 1, 0, 0, nullptr, nullptr, btlBossEnemyDead1AA, nullptr, nullptr,
     nullptr},
    {0x1AB, 0x1AB, btlBossPlaceUnits1AB, nullptr, 1, 0, 0, nullptr, nullptr, btlBossEnemyDead1AB, nullptr, nullptr,
     nullptr},
    {0x1AC, 0x1AC, btlBossPlaceUnits1AC, nullptr, 1, 1, 1, nullptr, btlBossOnUnitLoad1AC, nullptr, nullptr,
     btlBossUpdateUnit1AC, nullptr},
    {0x1AD, 0x1AD, btlBossPlaceUnits1AD, nullptr, 1, 1, 1, btlBossOnActionCreate1AD, nullptr, btlBossEnemyDead1AD,
     nullptr, nullptr, nullptr},
    {0x1AE, 0x1AE, btlBossPlaceUnits1AE, nullptr, 1, 1, 1, btlBossOnActionCreate1AE, nullptr, btlBossEnemyDead1AE,
     nullptr, nullptr, nullptr},
    {0x1AF, 0x1AF, btlBossPlaceUnits1AF, nullptr, 1, 1, 0, btlBossOnActionCreate1AF, nullptr, btlBossEnemyDead1AF,
     nullptr, nullptr, nullptr},
    {0x1B0, 0x1B0, btlBossPlaceUnits1B0, nullptr, 1, 1, 0, btlBossOnActionCreate1B0, nullptr, btlBossEnemyDead1B0,
     nullptr, nullptr, nullptr},
    {0x1B1, 0x1B3, btlBossPlaceUnits1B1To1B3, nullptr, 1, 1, 0, btlBossOnActionCreate1B1To1B3, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {0x1B4, 0x1B4, btlBossPlaceUnits1B4, nullptr, 1, 1, 0, btlBossOnActionCreate1B4, btlBossOnUnitLoad1B4,
     btlBossEnemyDead1B4, end_check_1B4, func_002f5d80, func_002f5bf0},
    {kBtlBoss1C8, kBtlBoss1C8, btlBossPlaceUnits1C8, nullptr, 0, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

struct Rows {
  const BtlBossRow* rows = kRows;
  size_t count = kRowCount;
};
Rows& rows() {
  static Rows r;
  return r;
}

// The row of the running encounter, or null for an ordinary battle.
const BtlBossRow* row_of(int32_t id) {
  for (size_t i = 0; i < rows().count; ++i) {
    const BtlBossRow& r = rows().rows[i];
    if (id >= r.first && id <= r.last) return &r;
  }
  return nullptr;
}

}  // namespace

BtlBossCalls btlBossDefaultCalls() { return default_calls(); }
void btlBossUseCalls(const BtlBossCalls* c) { calls() = c ? *c : default_calls(); }

const BtlBossRow* btlBossDefaultRows(size_t* count) {
  if (count) *count = kRowCount;
  return kRows;
}
void btlBossUseRows(const BtlBossRow* r, size_t count) { rows() = r ? Rows{r, count} : Rows{}; }

int32_t btlBossEncounterId() { return encounter(); }
uint32_t btlBossEnemyScriptBytes(GuestAddress image) { return script_bytes(image); }

BtlBossRecord* btlBossRecord() {
  BtlWork* w = btlWork();
  return w ? record_of(w) : nullptr;
}
uint32_t& btlBossScratch(BtlBossRecord* record, uint32_t position) { return record->scratch[(position - 48) / 4]; }

// ---- Set-up ----

void btlBossInitEncounter() {
  BtlWork* w = btlWork();
  if (!w) return;
  BtlBossRecord* r = record_of(w);
  std::memset(r, 0, sizeof *r);
  r->cameraSet = 0;
  const int32_t id = encounter();
  const GuestAddress cameras = qz_guest_read32(kBtlBossCameraTableWord);
  if (in_row(id)) {
    w->flags &= ~(kBtlOptionIdleFidget | kBtlOptionRushMarking);
    w->encounterFlags |= kBtlBossOpening | kBtlBossEnemyDead | kBtlBossKeepOthers | kBtlBossCamera;
    switch (id) {
      case 0x1A0:
      case 0x1A8:
      case 0x1A9:
      case 0x1AA:
      case 0x1AB:
      case 0x1AE:
      case 0x1AF:
      case 0x1B0:
        w->encounterFlags |= kBtlBossTurnRule;
        break;
      default:
        break;
    }
    if (id == 0x1AD) {
      w->encounterFlags |= kBtlBossNoTurnStart;
      w->flags &= ~kBtlOptionResultScreens;
      r->cameraSet = 2;
    }
    if (id == 0x1B4) w->flags &= ~kBtlOptionResultScreens;
    r->cameraBlock = cameras + kBtlBossCameraBlockBytes * static_cast<uint32_t>(id - kBtlBossFirst + 1);
    w->flags |= kBtlOptionBossBattle;
  } else if (id == kBtlBoss1C8) {
    w->flags &= ~(kBtlOptionIdleFidget | kBtlOptionRushMarking);
    w->encounterFlags |= kBtlBossSkillPath | kBtlBossOpening | kBtlBossCamera;
    r->cameraBlock = cameras;
    r->cameraSet = 1;
  }
  // Every battle looks its event procedures up, boss or not.
  if (id == kNoGenus) {
    // Mend: a battle without an enemy genus (test and memory-card battles) has no encounter id to
    // name procedures by; it gets none instead of a read through a null genus.
    r->procBattleStart = r->procActionStart = r->procActionEnd = -1;
  } else {
    r->procBattleStart = find_procedure("AI_EVENT_%03X_BTLSTART", id);
    r->procActionStart = find_procedure("AI_EVENT_%03X_ACTSTART", id);
    r->procActionEnd = find_procedure("AI_EVENT_%03X_ACTEND", id);
  }
  r->eventTask = 0;
}

// ---- Placement, opening order, unit load, start ----

int32_t btlBossPlaceUnits() {
  const BtlBossRow* r = row_of(encounter());
  if (!r) return 0;
  if (r->place) r->place();
  return 1;
}

void func_002fac80() {
  const BtlWork* w = btlWork();
  if (!w) return;
  calls().move_genus_first(0);
  calls().move_action_to_front(w->heroAction);
}
QZ_NATIVE(0x2FAC80, func_002fac80, "v");

void btlBossOnUnitLoad() {
  const BtlBossRow* r = row_of(encounter());
  if (r && r->unitLoad) r->unitLoad();
}

void btlBossCreateModePacket(int32_t member) {
  const BtlWork* w = btlWork();
  if (!w) return;
  const BtlBossCalls& c = calls();
  const GuestAddress state = c.alloc_state(0);
  c.copy_record(state, c.pak_file(static_cast<uint16_t>(member)));
  const GuestAddress hero = hero_unit(w);
  // A creator that gives no packet registers nothing.
  if (BtlPacket* p = c.formation_packet(state, hero, hero, 0, 512)) btlPacketRegister(p, 2);
  c.release_state(state);
}

int32_t btlBossStart() {
  const BtlBossRow* r = row_of(encounter());
  if (!r) return 0;
  if (r->start)
    r->start();
  else
    btlBossCreateModePacket(r->startMember);
  return r->startAnswer;
}

// ---- Actions ----

int32_t btlBossOnActionCreate(GuestAddress action) {
  const int32_t id = encounter();
  const BtlBossRow* r = row_of(id);
  if (!r) return 0;
  if (r->actionCreate)
    r->actionCreate(action);
  else
    action_rule(id, action);
  return r->createAnswer;
}

void FUN_002fd820() {
  if (encounter() != 0x1AD) return;
  BtlBossRecord* r = btlBossRecord();
  const BtlBossCalls& c = calls();
  // The low halfword of scratch word +52 counts the duel's stages.
  if (static_cast<int16_t>(btlBossScratch(r, 52) & 0xFFFF) >= 4) {
    c.disable_attack();
    c.disable_wait();
  }
  c.disable_item();
  c.disable_semblan();
  c.disable_operation();
  c.disable_escape();
}
QZ_NATIVE(0x2FD820, FUN_002fd820, "v");

int32_t FUN_002fd7c0() {
  const int32_t id = encounter();
  return id == kNoGenus || id == 0x1AD || id == kBtlBoss1C8 ? 0 : 1;
}
QZ_NATIVE(0x2FD7C0, FUN_002fd7c0, "i");

int32_t func_002faa50(GuestAddress source, GuestAddress target, GuestAddress result) {
  const BtlBossRow* r = row_of(encounter());
  return r && r->result ? r->result(source, target, result) : 0;
}
QZ_NATIVE(0x2FAA50, func_002faa50, "iiii");

// ---- Units, the end of the battle ----

void FUN_002fd520(GuestAddress unit) {
  const BtlBossRow* r = row_of(encounter());
  if (r && r->perFrame) r->perFrame(unit);
}
QZ_NATIVE(0x2FD520, FUN_002fd520, "vi");

int32_t FUN_002fd660() {
  const BtlBossRow* r = row_of(encounter());
  return r && r->endCheck ? r->endCheck() : 0;
}
QZ_NATIVE(0x2FD660, FUN_002fd660, "i");

int32_t btlBossRunEnemyDeadHook() {
  const BtlBossRow* r = row_of(encounter());
  if (!r || !r->enemyDead) return 0;
  r->enemyDead();
  return 1;
}
