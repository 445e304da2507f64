// The battle's main state machine: the battle's script from the stage load through unit creation,
// the opening and the turn loop to the ending the outcome calls for, the result screens and exit.
// Each state has an init (run once on entry) and an update (every frame; it returns the next
// state id, or 0 to stay); a chosen state is entered at the next step.
#include "Battle/btl_main_state.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

// The signatures used to call handlers through their guest addresses. They must match the "vp" and
// "ip" strings that qz_ginit_1 gives when it makes those addresses.
constexpr FnSignature kVp = qz_fn_sig_parse("vp");
constexpr FnSignature kIp = qz_fn_sig_parse("ip");

// Battle flag bits the states use.
constexpr uint32_t kFlagLights = 1u << 1;
// Polled by ACTION, which does nothing until it is set. REVIVAL clears it so that the turn loop
// goes on, and ENEMY DEAD reads it to choose between the ending and more turns.
constexpr uint32_t kFlagDecided = 1u << 7;
constexpr uint32_t kFlagOpening = 1u << 8;
constexpr uint32_t kFlagResultScreens = 1u << 10;
constexpr uint32_t kFlagTurnLoop = 1u << 11;
constexpr uint32_t kFlagRushAllowed = 1u << 14;
constexpr uint32_t kFlagEnemyDead = 1u << 19;
// Set by decide_opening when the opening is announced; UNIT_LOAD cannot be left until its update
// has cleared it.
constexpr uint32_t kFlagBannerPending = 1u << 20;
constexpr uint32_t kFlagRetry = 1u << 23;
// Makes the archive request happen once: RESULT may raise it early, and EXIT makes the request
// only if it is still clear.
constexpr uint32_t kFlagArchivesRequested = 1u << 27;
constexpr uint32_t kEncounterBoss = 0x1;
constexpr uint32_t kEncounterEnemyDead = 0x2;

constexpr int32_t kRevivalSkill = 439;
constexpr int32_t kRevivalItem = 4040;
constexpr int32_t kHeroId = 1;  // the hero's stock
constexpr uint32_t kModelOwnerWord = 1016;  // the model's sound-bank owner word

// Reads a value at a guest address byte by byte through memcpy, so the address needs no alignment
// for T. There is no null test here; the helpers below that accept 0 make it themselves.
template <class T>
T rd(GuestAddress a) {
  T v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}
template <class T>
void wr(GuestAddress a, T v) {
  std::memcpy(qz_g2h(a), &v, sizeof v);
}

BtlWork* work() { return btlWork(); }
DatUnit* dat_at(GuestAddress a) { return a ? qz_guest_ptr<DatUnit>(a) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// Null passes through this helper, uid_of and datunit_of, so calls can be nested: an action of 0
// gives unit 0, then unit data 0, then a null DatUnit from dat_at.
GuestAddress unit_of(GuestAddress action) { return action ? rd<GuestAddress>(action + btl_action::kUnit) : 0; }
uint64_t uid_of(GuestAddress action) { return action ? rd<uint64_t>(action + btl_action::kUid) : 0; }
GuestAddress datunit_of(GuestAddress unit) { return unit ? rd<GuestAddress>(unit + btl_unit::kDatUnit) : 0; }
// Unlike the helpers above, side_of and options_of read at once, so the caller must have ruled out
// a unit of 0.
uint8_t side_of(GuestAddress unit) { return rd<uint8_t>(unit + btl_unit::kSide); }
uint32_t options_of(GuestAddress unit) { return rd<uint32_t>(unit + btl_unit::kOptions); }
void or_u32(GuestAddress a, uint32_t bits) { wr<uint32_t>(a, rd<uint32_t>(a) | bits); }

// The units of a side, newest first (toward the older) or oldest first (toward the newer).
template <class F>
void each_unit_newest(int side, F f) {
  // The link to the next unit is read before f runs, so f may take the unit it is given out of the
  // list without breaking the walk.
  for (GuestAddress u = work()->unitLists[side].newest; u;) {
    const GuestAddress older = rd<GuestAddress>(u + btl_unit::kOlder);
    f(u);
    u = older;
  }
}
template <class F>
void each_unit_oldest(int side, F f) {
  for (GuestAddress u = work()->unitLists[side].oldest; u;) {
    const GuestAddress newer = rd<GuestAddress>(u + btl_unit::kNewer);
    f(u);
    u = newer;
  }
}
template <class F>
void each_action(F f) {
  // As with the units, the next link is fetched first, because f may change the action's state or
  // unlink it.
  for (GuestAddress a = work()->actionList; a;) {
    const GuestAddress next = rd<GuestAddress>(a + btl_action::kNext);
    f(a);
    a = next;
  }
}

// A packet's placement: list, owner, start waits, start delay, end wait and linger.
struct Wait {
  // A kind of 0 means that there is no wait; put then leaves the packet's own wait slot as its
  // creator set it.
  uint8_t kind = 0;
  uint64_t param = 0;
};
struct Place {
  uint8_t list = 1;
  uint64_t owner = 0;
  Wait start0, start1, end0;
  int16_t delay = 0;
  int16_t linger = 0;
};

// Registers a packet made by a creator with its placement; returns its UID. A creator that is
// still a trap gives no packet: nothing is registered and the UID is 0.
uint64_t put(BtlPacket* p, const Place& at) {
  if (!p) return 0;
  if (at.start0.kind) p->startWaits[0] = {at.start0.kind, {}, at.start0.param};
  if (at.start1.kind) p->startWaits[1] = {at.start1.kind, {}, at.start1.param};
  if (at.end0.kind) p->endWaits[0] = {at.end0.kind, {}, at.end0.param};
  // Unlike the waits, the delay, linger and owner are written in every case, so a value that the
  // creator stored there is replaced, by 0 when the placement gives none.
  p->startDelay = at.delay;
  p->linger = at.linger;
  p->actionUid = at.owner;
  return btlPacketRegister(p, at.list);
}
Place on(uint8_t list, uint64_t owner = 0) {
  Place p;
  p.list = list;
  p.owner = owner;
  return p;
}
// The waits are built from UIDs that put returned. A chain starts with UID 0 in its first link, as
// there is no earlier packet to name, and each later link takes the UID of the one before.
Wait gone(uint64_t uid) { return {kBtlWaitUidGone, uid}; }
Wait running(uint64_t uid) { return {kBtlWaitUidRunning, uid}; }

// Inverted: 0 when flag 321 is set, 1 when it is clear. The voice and the sound bank loads both
// take their archive choice from here, so they agree as long as the flag does not change between
// them.
int32_t ev_flag_archive() { return datGetFlag(321) ? 0 : 1; }

// The state table, built at start-up from the native handlers.
BtlMainStateEntry sTable[kBtlStateCount];

struct Handler {
  void (*init)(BtlStateBlock*);
  int32_t (*update)(BtlStateBlock*);
  const char* name;
};
void init_condition(BtlStateBlock* b) { btlMainInitStateCondition(b); }
// Indexed by state id, so the rows must stay in the order of the kBtlState constants. Row 0 has no
// handlers because 0 is not a state: as an update's result it means "stay".
const Handler kHandlers[kBtlStateCount] = {
    {nullptr, nullptr, "NULL"},
    {btlMainInitStateNon, btlMainUpdateStateNon, "NON"},
    {btlMainInitStateInit, btlMainUpdateStateInit, "INIT"},
    {btlMainInitStateSceneSet, btlMainUpdateStateSceneSet, "SCENE_SET"},
    {btlMainInitStateUnitCreate, btlMainUpdateStateUnitCreate, "UNIT_CREATE"},
    {btlMainInitStateUnitLoad, btlMainUpdateStateUnitLoad, "UNIT_LOAD"},
    {btlMainInitStateStart, btlMainUpdateStateStart, "START"},
    {btlMainInitStateAction, btlMainUpdateStateAction, "ACTION"},
    {btlMainInitStateRevivalMes, btlMainUpdateStateRevivalMes, "REVIVAL_MES"},
    {btlMainInitStateRevival, btlMainUpdateStateRevival, "REVIVAL"},
    {btlMainInitStateWin, btlMainUpdateStateWin, "WIN"},
    {btlMainInitStateEnemyDead, btlMainUpdateStateEnemyDead, "ENEMY DEAD"},
    {init_condition, btlMainUpdateStateCondition, "CONDITION"},
    {btlMainInitStateLose, btlMainUpdateStateLose, "LOSE"},
    {btlMainInitStateFadeOut, btlMainUpdateStateFadeOut, "FADE_OUT"},
    {btlMainInitStateEnd, btlMainUpdateStateEnd, "END"},
    {btlMainInitStateResult, btlMainUpdateStateResult, "RESULT"},
    {btlMainInitStateExit, btlMainUpdateStateExit, "EXIT"},
    {btlMainInitStateTest, btlMainUpdateStateTest, "TEST"},
    {btlMainInitStateMc, btlMainUpdateStateMc, "MC"},
};

// Turns each native handler into a guest function address. A missing handler stays 0, which
// run_init and run_update test before they call.
void qz_ginit_1() {
  for (int i = 0; i < kBtlStateCount; ++i) {
    const Handler& h = kHandlers[i];
    sTable[i].init = h.init ? qz_fn_h2g_sig(reinterpret_cast<const void*>(h.init), "vp") : 0;
    sTable[i].update = h.update ? qz_fn_h2g_sig(reinterpret_cast<const void*>(h.update), "ip") : 0;
    sTable[i].name = qz_h2g(h.name);
  }
}
// Only queues the fill: the static object below runs this at program start, and sTable holds zeros
// until the guest initialisation calls qz_ginit_1.
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// Mend: an id outside the table (or entry 0) runs nothing instead of reading past the table.
const BtlMainStateEntry* entry(int32_t state) {
  return state > 0 && state < kBtlStateCount ? &sTable[state] : nullptr;
}
void run_init(int32_t state, BtlStateBlock* b) {
  const BtlMainStateEntry* e = entry(state);
  if (e && e->init) qz_fn_call_target<void(void*)>(e->init, kVp)(b);
}
// A state without an update gives 0, so the machine stays where it is until another state is set
// from outside.
int32_t run_update(int32_t state, BtlStateBlock* b) {
  const BtlMainStateEntry* e = entry(state);
  return e && e->update ? qz_fn_call_target<int32_t(void*)>(e->update, kIp)(b) : 0;
}

// The table's base address is read from guest memory on each call, and a base of 0 gives null,
// which callers treat as a row without flags or drops. The id must be a valid row number.
const EncountEntry* encounter_row(uint16_t id) {
  const GuestAddress table = qz_guest_read32(kDatEncountTableWord);
  return table ? qz_guest_ptr<EncountEntry>(table + id * uint32_t{sizeof(EncountEntry)}) : nullptr;
}
// Without an enemy group this is 0, so encounter_row then looks at row 0.
uint16_t enemy_encounter() {
  const GuestAddress enemies = work()->request.enemies;
  return enemies ? qz_guest_ptr<DatUnitGenus>(enemies)->encounter : 0;
}
bool lost() { return work()->outcome == 2; }

}  // namespace

const BtlMainStateEntry* btlMainStateTable() { return sTable; }

// ---- The machine ----

void btlMainSetState(int32_t state) {
  BtlStateBlock& b = work()->stateBlock;
  b.state = state;
  b.frames = 0;
  run_init(state, &b);
}

void btlMainSetStateNon() {
  BtlStateBlock& b = work()->stateBlock;
  b.state = kBtlStateNon;
  b.frames = 0;
  run_init(kBtlStateNon, &b);
  // Cleared after the init, so a state queued before or during this call is forgotten and the
  // machine rests in NON.
  b.nextState = 0;
}

// One step of the machine. When an update returns a state, that state is only stored; its init and
// first update both run in the next step. A state therefore always sees frames at 0 in its first
// update, 1 in its second, and so on.
void btlMainUpdateState() {
  BtlStateBlock& b = work()->stateBlock;
  if (b.nextState != 0) {
    b.state = b.nextState;
    b.frames = 0;
    run_init(b.state, &b);
    // Reset only after the init has run, so a value that an init writes to nextState is lost; only
    // an update's return value can queue a state.
    b.nextState = 0;
  }
  const int32_t next = run_update(b.state, &b);
  if (next != 0) b.nextState = next;
  ++b.frames;
}

void btlMainLoadScene() { MT_Scene_Load(work()->stageMajor, work()->stageMinor); }
int32_t btlMainTryLoadFinishScene() { return MT_Scene_TryLoadFinish(); }
void btlMain0029e370() { MT_Scene_Destroy(); }

// ---- NON, INIT, SCENE_SET ----

void btlMainInitStateNon(BtlStateBlock*) {}
int32_t btlMainUpdateStateNon(BtlStateBlock*) { return 0; }

// Runs once per battle on the normal path, which is why the battle counter is raised here and not
// in an update.
void btlMainInitStateInit(BtlStateBlock*) {
  btlSound002dcf80(3, 0);
  btlSound002dcf80(4, 0);
  btlSoundStopBgmFade(0);
  btlBossInitEncounter();
  datAddBattleCount(1);
}
int32_t btlMainUpdateStateInit(BtlStateBlock*) { return kBtlStateSceneSet; }

void btlMainInitStateSceneSet(BtlStateBlock*) { btlMainLoadScene(); }
int32_t btlMainUpdateStateSceneSet(BtlStateBlock*) {
  // The load is polled every frame, and the packet count is looked at only once the scene is
  // ready. Everything below therefore runs a single time, in the frame in which the state is left.
  if (btlMainTryLoadFinishScene() == 0 || btlPacketCount() != 0) return 0;
  Q_Scene_SetShouldSortChars(1);
  btlMainInitLightSetsFromScene();
  const uint64_t id = put(btlVoiceCreateIdPacket(ev_flag_archive()), on(1));
  Place load = on(1);
  // The voice load must not start before the id packet has gone. The boss package has no wait and
  // may load alongside; UNIT_CREATE's update holds until all these packets are finished.
  load.start0 = gone(id);
  put(btlVoiceCreateLoadPacket(), load);
  put(btlBossCreateLoadPakPacket(), on(1));
  return kBtlStateUnitCreate;
}

// ---- UNIT_CREATE ----

namespace {

// A party unit whose model is already loaded is set up at once.
void set_up_loaded_unit(GuestAddress unit, GuestAddress model) {
  or_u32(unit + btl_unit::kState, 0x2 | 0x8);
  // Choice: the character resource takes a free battle character index.
  const uint32_t res = MT_Scene_003b6000(static_cast<uint32_t>(btlFindFreeCharResId()), qz_g2h(model));
  wr<uint16_t>(unit + btl_unit::kModelRes, static_cast<uint16_t>(res));
  SceneDraw_SetDirectionalOnly(res, 1);
  FUN_00287b20(unit, 1);
  // The idle animation is updated from the unit's status first, and the animation fields are read
  // only afterwards, so that the call below plays what the update has stored.
  btlUnitUpdateIdleAnimFromStatus(unit, 0);
  btlUnitAnimate(unit, rd<uint16_t>(unit + btl_unit::kAnimId), 0, rd<float>(unit + btl_unit::kAnimSpeed),
                 rd<uint16_t>(unit + btl_unit::kAnimMode));
  btlUnitSetRandomAnimFrame(unit);
  // Only for a model whose owner word is still 0; one that already has an owner keeps it.
  if (rd<uint32_t>(model + kModelOwnerWord) == 0) func_0031c7e0(model);
  FUN_00287b20(unit, 4);
  btlUnitShowModel(unit);
}

// Makes an action and a unit for the hero and up to three members, in that order. A model found in
// memory is set up at once; the others are loaded one after another through packets.
void create_party() {
  BtlWork* w = work();
  const GuestAddress slots[4] = {w->request.hero, w->request.members[0], w->request.members[1],
                                 w->request.members[2]};
  uint64_t previous = 0;
  int taken = 0;
  for (GuestAddress slot : slots) {
    // The slots must be filled without gaps: the first empty one ends the party, and a member
    // after it is not created.
    if (!slot) break;
    ++taken;
    const GuestAddress du = qz_guest_ptr<DatUnitGenus>(slot)->unit;
    const uint16_t id = du ? static_cast<uint16_t>(dat_at(du)->charId) : 0;
    const GuestAddress action = btlActionCreateWithUnit(0, id, du);
    const GuestAddress unit = unit_of(action);
    // The slot has been counted by now, so partyCount is the number of filled slots, even if no
    // unit came of one.
    if (!unit) continue;
    const GuestAddress model = mdlSearch(side_of(unit) + 1, static_cast<int16_t>(id), 0);
    wr<GuestAddress>(unit + btl_unit::kModel, model);
    if (model) {
      set_up_loaded_unit(unit, model);
    } else {
      Place p = on(1);
      p.start0 = gone(previous);
      // Only units that need loading move the chain on. If the hero is already loaded and two
      // members are not, the first member waits on UID 0 and the second on the first one's packet.
      previous = put(btlUnitCreateModelPacket(unit, id, 54), p);
    }
  }
  w->partyCount = static_cast<uint8_t>(taken);
}

void create_enemies() {
  const GuestAddress enemies = work()->request.enemies;
  if (!enemies) return;
  const GuestAddress first = qz_guest_ptr<DatUnitGenus>(enemies)->unit;
  if (!first) return;
  // The group points at the first of kDatEnemySlots records that lie one after another,
  // kDatDataUnitBytes apart. Empty and dead slots are skipped, not taken as the end, so gaps are
  // allowed here, unlike in the party. The models follow in UNIT_LOAD.
  for (int i = 0; i < kDatEnemySlots; ++i) {
    const GuestAddress du = first + i * kDatDataUnitBytes;
    DatUnit* d = dat_at(du);
    if (d->charId == 0 || datCalcChkBadStatus(d, kDatStatusDead)) continue;
    btlActionCreateWithUnit(1, static_cast<uint16_t>(d->charId), du);
  }
}

// May give status 0x2 to weaker enemies before the first turn. It needs opening side 1 or request
// flag 0x8, and row flag 0x100 forbids it; a missing row forbids nothing.
void weak_enemies_fall(const EncountEntry* row) {
  BtlWork* w = work();
  const bool chance = w->openingSide == 1 || (w->request.flags & 0x8);
  if (!chance || (row && (row->flags & 0x100))) return;
  const uint16_t avg = btlTargetGetAverageLevel(1, 0);
  const int32_t attribute = FUN_00308120(-1, 0x2);
  each_unit_newest(1, [&](GuestAddress unit) {
    const GuestAddress du = datunit_of(unit);
    if (!du) return;
    if (datCalcGetUnitAffinity(dat_at(du), attribute) & 0x27000000u) return;
    // Only enemies at least two levels below the average go on to the roll. With an average of 10,
    // level 8 passes (8 + 2 is not above 10) and level 9 is left alone.
    if (datCalcGetLevel(dat_at(du)) + 2 > avg) return;
    if (datCalcRand(100) < 33) datCalcSetBadStatus(dat_at(du), 0x2);
  });
}

// Chooses who acts first. Row flag 0x20 fixes the result in advance, with 0x10 putting side 1
// first; otherwise btlTargetGetOpeningSide decides: 2 puts side 1 first, 1 puts side 0 first, and
// 0 favours neither. Row flag 0x200 suppresses only the announcement, not the advantage.
void decide_opening() {
  BtlWork* w = work();
  const EncountEntry* row = encounter_row(enemy_encounter());
  const uint32_t rowFlags = row ? row->flags : 0;
  if (rowFlags & 0x20) {
    if (rowFlags & 0x10) {
      btlOrderMoveGenusFirst(1);
    } else {
      func_002fac80();
      w->openingSide = 0;
    }
  } else {
    w->openingSide = static_cast<int16_t>(btlTargetGetOpeningSide());
    if (w->openingSide == 2) {
      btlOrderMoveGenusFirst(1);
      w->orderFlags |= 1u << 2;
      if (!(rowFlags & 0x200)) {
        bpRoot001febf0(1);
        w->flags |= kFlagBannerPending;
      }
    } else if (w->openingSide == 1) {
      btlOrderMoveGenusFirst(0);
      // Must follow the group move: the hero's action is brought to the front of a side that is
      // already in front, so it comes first of all.
      btlOrderMoveActionToFront(w->heroAction);
      w->orderFlags |= 1u << 1;
      if (!(rowFlags & 0x200)) {
        bpRoot001febf0(0);
        w->flags |= kFlagBannerPending;
      }
    } else if (w->openingSide == 0) {
      FUN_0029a750();
      if (w->request.flags & 0x4) {
        // Request flag 0x4 shifts the starting point of an even opening by a random number of
        // steps. The playing action is asked for again in each round, since the call may change
        // it.
        const int32_t n = datCalcRand(12);
        for (int32_t i = 0; i < n; ++i) FUN_0029abe0(btlOrderGetActionPlaying());
      }
    }
  }
  // Comes last because it reads openingSide, which the branches above settle.
  weak_enemies_fall(row);
}

}  // namespace

// The order matters: placement needs the units of both sides, and the opening rearranges actions
// that exist only after they have been created.
void btlMainInitStateUnitCreate(BtlStateBlock*) {
  create_party();
  create_enemies();
  btlFormationPlaceUnits();
  if (work()->flags & kFlagOpening) decide_opening();
}

namespace {

// Registers the unit as an obstacle and turns it to the rotation of its place. The position is
// fetched too but not applied; only run_in uses it.
void turn_to_place(GuestAddress unit) {
  btlTargetAddUnitObstacle(unit, 0);
  float home[3] = {}, rot[4] = {};
  btlUnit0027f7c0(unit, home, rot, nullptr);
  btlUnitSetRot(unit, rot);
}

// Brings a member who enters the battle dead into a consistent state (status, 0 HP, option bit
// 0x1) and then into pose: animation 18 is started and set to its frame count, so that the fall is
// not played out. The cue flag is cleared before this and set again after it.
void dead_member(GuestAddress unit, GuestAddress du) {
  DatUnit* d = dat_at(du);
  datCalcSetBadStatus(d, kDatStatusDead);
  datCalcSetHp(d, 0);
  or_u32(unit + btl_unit::kOptions, 0x1);
  btlUnitUpdateIdleAnimFromStatus(unit, 0);
  put(btlSoundCreateClearCueFlag20Packet(unit), on(1));
  put(btlUnitCreateAnimPacket(unit, 18, 0, 1.0f, 2), on(1));
  put(btlUnitCreateSetAnimFramePacket(unit, btlUnitGetModelAnimFrameCount(unit, 18, 1.0f)), on(1));
  put(btlSoundCreateSetCueFlag20Packet(unit), on(1));
}

// Starts a member 150 units from the group centre, on the line towards its place, and moves it
// there. With the centre at (0, 0, 0) and the place at (0, 0, 300), the direction is (0, 0, 1) and
// the start is (0, 0, 150).
void run_in(GuestAddress unit, GuestAddress du, const float* centre) {
  float home[3] = {}, rot[4] = {};
  btlUnit0027f7c0(unit, home, rot, nullptr);
  const SgV3d toward = {qzpc_ee_sub(home[0], centre[0]), qzpc_ee_sub(home[1], centre[1]),
                       qzpc_ee_sub(home[2], centre[2])};
  SgV3d dir{};
  qzsg_SgV3dNormalize(&dir, &toward);
  const float start[3] = {qzpc_ee_add(centre[0], 150.0f * dir.x), qzpc_ee_add(centre[1], 150.0f * dir.y),
                          qzpc_ee_add(centre[2], 150.0f * dir.z)};
  btlUnitSetPos(unit, start);
  const uint64_t move = put(btlUnitCreateMovePacket(unit, home, 0.4f, 8), on(1));
  Place turn = on(1);
  // The turn to the final rotation waits until the move has gone, so the two do not work on the
  // unit's rotation at the same time.
  turn.start0 = gone(move);
  put(btlUnitCreateRotatePacket(unit, rot, 0), turn);
  DatUnit* d = dat_at(du);
  // Members with a field ailment or low HP do not get animation 16 after the move.
  if (d && !(datCalcGetBadStatus(d) & kDatAilmentField) && !datCalcIsLowHp(d)) {
    Place anim = on(1);
    anim.start0 = gone(move);
    anim.delay = 4;
    put(btlUnitCreateAnimPacket(unit, 16, 4, 1.0f, 0), anim);
  }
}

// Works in two passes because skills 589, 590 and 591 count for the whole side: the first pass
// finds whether any unit has them, and the second applies the boosts to each unit. One holder of
// 590 is enough for every unit of the side to get boost 0x5.
void boosts(int side) {
  bool has589 = false, has590 = false, has591 = false;
  each_unit_newest(side, [&](GuestAddress unit) {
    DatUnit* d = dat_at(datunit_of(unit));
    if (!d) return;
    has589 |= datCalcHasSkill(d, 589) != 0;
    has590 |= datCalcHasSkill(d, 590) != 0;
    has591 |= datCalcHasSkill(d, 591) != 0;
  });
  each_unit_newest(side, [&](GuestAddress unit) {
    const GuestAddress du = datunit_of(unit);
    DatUnit* d = dat_at(du);
    if (!d) return;
    auto has = [&](int32_t skill, int32_t effect, bool sideSkill) {
      return datCalcHasSkill(d, skill) || datCalcCountEquipmentWithEffect(d, effect) != 0 || sideSkill;
    };
    // Each boost has three sources: the unit's own skill, its equipment, or the side-wide skill.
    // The pairs do not run in number order: 557 goes with 590 and 558 with 589.
    if (has(557, 180, has590)) FUN_00302380(du, 0x5, 1);
    if (has(558, 181, has589)) FUN_00302380(du, 0x40, 1);
    if (has(559, 182, has591)) FUN_00302380(du, 0x110, 1);
    // Done for every unit with data, whether or not it was boosted.
    d->flags = static_cast<uint16_t>(d->flags & ~(0x8 | 0x400));
  });
}

}  // namespace

int32_t btlMainUpdateStateUnitCreate(BtlStateBlock*) {
  BtlWork* w = work();
  // Holds until the party's models and the loads from SCENE_SET are finished. The rest runs once,
  // in the frame that moves on to UNIT_LOAD.
  if (btlPacketCount() != 0 || bpRoot001fec30() != 0) return 0;
  btlSoundPlayBgm();
  if (!bpRootIsAnyTutorialPending() && FUN_002d1a70() == 1) {
    w->flags |= kFlagRushAllowed;
    bpRootClearRushSecondaryHideRequest();
  } else {
    w->flags &= ~kFlagRushAllowed;
    btlTargetStopRush();
  }
  each_unit_newest(0, turn_to_place);
  each_unit_newest(1, turn_to_place);
  float centre[3] = {};
  // Measured before any member is moved to its starting point, so that all the run-ins share one
  // centre.
  btlUnitGetGroupBounds(2, 0, centre, nullptr, nullptr, 1);
  each_unit_newest(0, [&](GuestAddress unit) {
    btlUnitShowModel(unit);
    const GuestAddress du = datunit_of(unit);
    if (du && datCalcChkBadStatus(dat_at(du), kDatStatusDead)) {
      dead_member(unit, du);
    } else if (w->partyCount > 1 && !(w->encounterFlags & kEncounterBoss)) {
      run_in(unit, du, centre);
    }
  });
  boosts(0);
  boosts(1);
  // A fixed drop needs both an item and a count; if either is 0, the drops stay as they are.
  if (const EncountEntry* row = encounter_row(enemy_encounter()); row && row->values[0] != 0 && row->values[1] != 0) {
    w->result.drops[0].item = row->values[0];
    w->result.drops[0].count = row->values[1];
    w->result.dropCount = 1;
  }
  put(btlCameraCreateSetStatePacket(0, 2), on(0));
  // A boss battle leaves its fade to btlMainInitStateStart, which starts it once everything is
  // loaded.
  if (!(w->encounterFlags & kEncounterBoss)) btlFadeStartImmediate();
  func_002bfc70(0);
  func_002bfc50(0);
  return kBtlStateUnitLoad;
}

// ---- UNIT_LOAD, START ----

void btlMainInitStateUnitLoad(BtlStateBlock*) {
  BtlWork* w = work();
  uint64_t previousModel = 0, previousAppearance = 0;
  bool first = true;
  each_unit_newest(1, [&](GuestAddress unit) {
    Place mp = on(1);
    mp.start0 = gone(previousModel);
    const uint64_t model = put(btlUnitCreateModelPacket(unit, rd<uint16_t>(unit + btl_unit::kCharId), 62), mp);
    previousModel = model;
    if (w->encounterFlags & kEncounterBoss) {
      Place cp = on(1);
      cp.start0 = gone(model);
      cp.delay = 2;
      put(btlUnitCreateColorFadePacket(unit, 0xFFFFFFFFu, 0, 0, 3, 1), cp);
      // Boss units only get their colour fade, with a delay of 2 after their own model; the
      // staggered appearance below is not for them.
      return;
    }
    Place ap = on(2);
    ap.start0 = gone(model);
    if (first) {
      ap.delay = 1;
    } else {
      // An effect needs its own model to be loaded and the previous effect to be running. With
      // three enemies, the first starts with a delay of 1 after its model and the others with a
      // delay of 8, so they appear in turn but may overlap.
      ap.start1 = running(previousAppearance);
      ap.delay = 8;
    }
    first = false;
    const uint64_t appearance = put(func_002bb2f0(qz_guest_read32(kBtlEffectBootFormation), unit, 0, 0, 0), ap);
    previousAppearance = appearance;
    Place cp = on(1);
    cp.start0 = gone(model);
    cp.start1 = running(appearance);
    // The unit's colour comes in only when its effect has been running for a while: the delay of
    // 29 counts from the point where the model is loaded and the effect runs.
    cp.delay = 29;
    put(btlUnitCreateColorFadePacket(unit, 0xFFFFFFFFu, 8, 0, 3, 1), cp);
  });
  Place p = on(1);
  p.start0 = gone(previousModel);
  const uint64_t effects = put(btlEffectCreateLoadPacket(), p);
  p.start0 = gone(effects);
  const uint64_t panel = put(btlEffectCreateBattlePanelLoadPacket(), p);
  p.start0 = gone(panel);
  put(btlSoundCreateBankLoadPacket(ev_flag_archive()), p);
}

int32_t btlMainUpdateStateUnitLoad(BtlStateBlock*) {
  BtlWork* w = work();
  // The announcement is closed only after the fade has ended. The bit is cleared before the test
  // below, so the state can be left in the same frame if no packets remain.
  if ((w->flags & kFlagBannerPending) && btlFadeIsActive() != 1) {
    bpRoot001fec50();
    w->flags &= ~kFlagBannerPending;
  }
  if (btlPacketCount() != 0 || (w->flags & kFlagBannerPending)) return 0;
  if (!bpRootIsAnyTutorialPending()) put(btlTargetCreateTargetPacket(w->heroAction, 0, 0, 0, 0), on(1));
  each_unit_newest(1, [](GuestAddress unit) {
    // Option bit 0x8 decides which enemies are visible from the start; the others are hidden
    // explicitly, whatever the loading left behind.
    if (options_of(unit) & 0x8)
      btlUnitShowModel(unit);
    else
      btlUnitHideModel(unit);
  });
  btlBossOnUnitLoad();
  return kBtlStateStart;
}

void btlMainInitStateStart(BtlStateBlock*) {
  if (!(work()->encounterFlags & kEncounterBoss)) return;
  btlFadeStart(3);
  btlBossStart();
}

int32_t btlMainUpdateStateStart(BtlStateBlock*) {
  BtlWork* w = work();
  if (bpRoot001fecc0() != 0 || btlPacketCount() != 0 || func_002e42c0() != 0) return 0;
  // Asked only after all the waits above have passed, and again every frame until it returns 0;
  // only then does the turn loop begin.
  if (btlVoiceStartBattleStartEvent(w->heroAction) != 0) return 0;
  FUN_0029b040();
  bpRoot001fdd20();
  // Marks the turns as running; FADE_OUT's init takes the bit away again.
  w->flags |= kFlagTurnLoop;
  return kBtlStateAction;
}

// ---- ACTION ----

void btlMainInitStateAction(BtlStateBlock*) {}

namespace {

int32_t after_defeat() { return btlCanReviveOnDefeat() ? kBtlStateRevivalMes : kBtlStateLose; }

// Completes the result record from the work record. It must run once per result, because the level
// is divided in place.
void fill_result() {
  BtlWork* w = work();
  BtlResultRecord& r = w->result;
  int32_t alive = 0, all = 0;
  each_unit_oldest(0, [&](GuestAddress unit) {
    ++all;
    DatUnit* d = dat_at(datunit_of(unit));
    if (!d || datCalcChkBadStatus(d, kDatStatusDead)) return;
    // Mend: a fifth living unit would overrun the four alive ids; it is counted, not stored.
    if (alive < 4) r.aliveIds[alive] = d->charId;
    ++alive;
  });
  r.aliveCount = alive;
  r.partyCount = all;
  r.defeatedCount = w->enemiesDefeated;
  // Turns the gathered level into an average: 36 over 3 defeated enemies becomes 12. The test
  // keeps a battle without defeated enemies from dividing by zero.
  if (w->enemiesDefeated != 0) r.defeatedLevel /= w->enemiesDefeated;
  r.encounterId = btlGetEncountId();
}

}  // namespace

// Waits for the decision and then picks the ending. A defeat leaves before any result is filled or
// its task started; a win and a battle without a winner share the code below, but only a win goes
// on to WIN or ENEMY DEAD.
int32_t btlMainUpdateStateAction(BtlStateBlock*) {
  BtlWork* w = work();
  if (!(w->flags & kFlagDecided)) return 0;
  FUN_0029b070();
  FUN_001FF390();
  bpRootRequestRushSecondaryHide();
  switch (w->outcome) {
    case 2: return after_defeat();
    case 1:
      if (btlTargetRollShuffleTime(btlOrderGetActionPlaying()) == 1) w->result.resultFlags |= 0x1;
      break;
    // Without a winner, everything gathered so far is dropped, including a fixed drop from
    // UNIT_CREATE. fill_result then puts the counts and ids back in.
    case 3: std::memset(&w->result, 0, sizeof w->result); break;
    default: return 0;
  }
  fill_result();
  // Comes after fill_result, which still has to see who is dead. The mask holds every status bit
  // except 7 and 19.
  each_unit_newest(0, [](GuestAddress unit) {
    if (DatUnit* d = dat_at(datunit_of(unit))) datCalcClearBadStatus(d, 0xFFF7FF7Fu);
  });
  w->resultTask = g(brRootStartBattleResult(&w->result));
  if (w->outcome != 1) return kBtlStateFadeOut;
  return (w->encounterFlags & kEncounterEnemyDead) ? kBtlStateEnemyDead : kBtlStateWin;
}

// ---- REVIVAL_MES, REVIVAL ----

void btlMainInitStateRevivalMes(BtlStateBlock*) {
  BtlWork* w = work();
  nmMesWindowOpenCurrent(qz_g2h(kBtlRevivalMessageImage));
  nmMesWindowRequestCurrentMessage(1);
  // Choice 0 is the one that accepts the revival, and it is both preset and queued here.
  nmMesWindowSetCurrentDefaultChoice(0);
  nmMesWindowQueueCurrentChoice(0);
  const uint64_t hero = uid_of(w->heroAction);
  put(btlFormationCreateResetPacket(3, 0xFFF), on(0, hero));
  put(btlCameraCreateSetStatePacket(w->heroAction, 36), on(0, hero));
}

int32_t btlMainUpdateStateRevivalMes(BtlStateBlock*) {
  nmMesWindowUpdateCurrentAndRelease();
  if (nmMesWindowCurrentOpenState() != 0) return 0;
  // Choice 0 goes to the revival. Any other choice clears the retry bit and returns to ACTION;
  // since the battle is still marked as decided, ACTION takes the defeat branch again and asks
  // btlCanReviveOnDefeat anew.
  if (nmMesWindowGetCurrentChoice() == 0) {
    FUN_001FF3B0();
    return kBtlStateRevival;
  }
  work()->flags &= ~kFlagRetry;
  return kBtlStateAction;
}

namespace {

// The result record of the revival on one member (the 28-byte resolution).
struct Resolution {
  int32_t hpDelta;
  int32_t spDelta;
  uint32_t inflicted;
  uint32_t cured;
  int32_t effect;
  uint8_t rest[8];
};
// Five 4-byte fields and 8 further bytes make 28. The record is handed by address to packet
// creators that expect this layout, so a change in size must fail to compile.
static_assert(sizeof(Resolution) == 28);

// The skill colours of a skill, each over `frames`, in list 1 with the owner.
void skill_colours(int32_t skill, int32_t frames, uint64_t owner) {
  const uint16_t s = static_cast<uint16_t>(skill);
  uint32_t amb = 0, dir = 0;
  btlMainGetCommandFieldColors(s, &amb, &dir);
  put(btlMainCreateColorLerpPacket(amb, dir, frames), on(1, owner));
  const uint32_t stage = FUN_0029ec00(s);
  btlMainGetCommandCharColors(s, &amb, &dir);
  // A stage colour of 0 stands for none and becomes opaque white. Any other gets full alpha:
  // 0x00204060 becomes 0xFF204060.
  put(btlMainCreateColorWorkPacket(stage ? (stage | 0xFF000000u) : 0xFFFFFFFFu, amb, dir, frames, 0), on(1, owner));
  put(btlMainCreateTintPacket(FUN_0029ec50(s), frames), on(1, owner));
}

}  // namespace

// Builds the whole revival as packets in one call. All of them carry the hero's UID as owner,
// which is how btlMainUpdateStateRevival knows when the sequence is over. The effect file loads
// first, then its sound, then the hero's formation, then each member in turn.
void btlMainInitStateRevival(BtlStateBlock*) {
  BtlWork* w = work();
  const GuestAddress heroAction = w->heroAction;
  const uint64_t hero = uid_of(heroAction);
  const GuestAddress heroUnit = unit_of(heroAction);
  const GuestAddress state = btlFormationAllocState(0);
  char path[64];
  btlEffectFormatSkillBedPath(kRevivalSkill, path);
  const uint64_t named = put(btlFormationCreateNamedPacket(state, path, 0), on(1, hero));
  Place se = on(1, hero);
  se.start0 = gone(named);
  const uint64_t sound = put(btlSoundCreateSkillSEPacket(kRevivalSkill, 0), se);
  skill_colours(kRevivalSkill, 16, hero);
  Place hf = on(2, hero);
  hf.start0 = gone(sound);
  const uint64_t heroFormation = put(btlFormationCreatePacket(state, heroUnit, heroUnit, 0, 0), hf);
  Place cq = on(1, hero);
  cq.start0 = running(heroFormation);
  put(btlSoundCreateCueQueuePacket(0), cq);
  // The UID of the previous member's camera packet. Each member's formation waits for it to go, so
  // the members are shown one after another.
  uint64_t b = 0;
  each_unit_newest(0, [&](GuestAddress unit) {
    DatUnit* d = dat_at(datunit_of(unit));
    if (!d) return;
    const GuestAddress action = btlActionFindByUnit(unit);
    const bool dead = datCalcChkBadStatus(d, kDatStatusDead) != 0;
    Resolution r{};
    btlActionResolutionReset(&r);
    // The deltas fill HP and SP completely: a member with 0 of 200 HP gets +200. Those who are not
    // dead are healed as well, but only the dead have a status to cure.
    r.hpDelta = datCalcGetMaxHp(d) - datCalcGetHp(d);
    r.spDelta = datCalcGetMaxSp(d) - datCalcGetSp(d);
    if (dead) r.cured = kDatStatusDead;
    put(btlPacketCreateHpRatio(unit), on(1, hero));
    Place fp = on(2, hero);
    fp.start0 = gone(sound);
    fp.start1 = gone(b);
    const uint64_t formation = put(btlFormationCreatePacket(state, unit, unit, 1, 0), fp);
    Place q = on(1, hero);
    q.start0 = running(formation);
    put(btlSoundCreateCueQueuePacket(1), q);
    Place cam = on(0, hero);
    cam.start0 = running(formation);
    // The camera starts with the member's formation, ends on the query of that same formation and
    // then lingers for 18, which also delays the next member.
    cam.end0 = {kBtlWaitUidQuery, formation};
    cam.linger = 18;
    b = put(btlCameraCreateSetStatePacket(action, 23), cam);
    Place after = on(1, hero);
    after.start0 = {kBtlWaitUidQuery, formation};
    // Animation 19 is only for the dead whose option bit 0x200 is set; the result packet below
    // starts on the same query either way.
    if (dead && (options_of(unit) & 0x200)) put(btlUnitCreateAnimPacket(unit, 19, 0, 1.0f, 0), after);
    const uint64_t result = put(btlTargetCreateResultPacket(action, action, &r, 1, 1), after);
    Place pop = on(3, hero);
    pop.start0 = gone(result);
    // Removes the counted bit before registration. Null is handed on, so that put can answer it
    // with UID 0.
    auto hidden = [](BtlPacket* p) {
      if (p) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
      return p;
    };
    if (r.hpDelta != 0) put(hidden(btlPacketCreateUnitCounter(unit, 0, 0)), pop);
    put(hidden(btlFormationCreate050aPacket(unit, unit, -1, 0, 0, 0, 1, &r)), pop);
  });
  // Here b names the last member's camera, so the colours return to normal only after everyone has
  // been shown.
  Place fade = on(1, hero);
  fade.start0 = gone(b);
  put(btlCreateTimingPacket(16), fade);
  put(btlMainCreateFadePacket(16, 0), fade);
  put(btlMainCreateColorFadePacket(16), fade);
  // Belongs to btlFormationAllocState above and must stay after the last packet creator that is
  // given the state.
  btlFormationReleaseState(state);
}

int32_t btlMainUpdateStateRevival(BtlStateBlock*) {
  BtlWork* w = work();
  // Stays until no packet owned by the hero's action is left, which covers the whole sequence from
  // the init.
  if (btlPacketFindFirstByActionUID(uid_of(w->heroAction), kBtlUidMask)) return 0;
  // The item is used up here, once the revival has been shown, and not when the player accepts it.
  datSetItemCount(kHeroId, kRevivalItem, datGetItemCount(kHeroId, kRevivalItem) - 1);
  func_002bfc50(0);
  FUN_0029b040();
  if (FUN_002fd7c0() == 1) bpRootClearRushSecondaryHideRequest();
  // Without this, ACTION would see the battle as still decided and leave again at once.
  w->flags &= ~kFlagDecided;
  put(btlCameraCreateSetStatePacket(w->heroAction, 31), on(0, uid_of(w->heroAction)));
  return kBtlStateAction;
}

// ---- WIN, ENEMY DEAD, CONDITION, LOSE ----

namespace {

// Picks who strikes the victory pose: the acting action, or the previous one if the acting one is
// out of turn. If that gives no action, no unit or an enemy, as when the last enemy falls in its
// own turn, the hero takes the pose.
GuestAddress winner() {
  BtlWork* w = work();
  GuestAddress a = btlOrderGetActionPlaying();
  if (a && (rd<uint16_t>(a + btl_action::kFlagsA) & btl_action::kOutOfTurn)) a = w->prevAction;
  const GuestAddress unit = unit_of(a);
  if (!a || !unit || side_of(unit) == 1) a = w->heroAction;
  return a;
}

}  // namespace

void btlMainInitStateWin(BtlStateBlock* b) {
  BtlWork* w = work();
  const GuestAddress win = winner();
  const GuestAddress unit = unit_of(win);
  // The same 24 as the start delay of the packets below, so the frame limits in the update count
  // from the moment the pose begins.
  b->wait = 24;
  b->poseFrames = static_cast<uint16_t>(btlUnitGetModelAnimFrameCount(unit, 20, 1.0f));
  b->skipped = 0;
  b->poseWait = win == w->heroAction ? 48 : 24;
  const uint64_t owner = uid_of(win);
  auto at = [&](uint8_t list) {
    Place p = on(list, owner);
    p.delay = 24;
    return p;
  };
  each_action([&](GuestAddress a) {
    const GuestAddress u = unit_of(a);
    // The unit is tested before side_of, which cannot take 0.
    if (!u || side_of(u) != 1) return;
    DatUnit* d = dat_at(datunit_of(u));
    if (d && datCalcChkBadStatus(d, kDatStatusDead)) put(btlUnitCreateClearEffectFlagsPacket(u), at(0));
  });
  put(btlTargetCreateTargetPacket(win, 15, 0, 0, 3), at(1));
  put(btlVoiceCreateRequestPacket(win, 7, 0, 0), at(1));
  put(btlUnitCreateAnimPacket(unit, 20, 0, 1.0f, 2), at(0));
  put(btlCameraCreateSetStatePacket(win, 32), at(0));
}

int32_t btlMainUpdateStateWin(BtlStateBlock* b) {
  const HPadRecord* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  // Both button words of the pad record: the buttons and the face-button/direction set.
  const bool input = ((pad->held | pad->dir) & kPadTriangle) || ((pad->pressed | pad->dirPressed) & kPadCross);
  // The pose can be cut short only after a minimum time. For the hero that is 24 + 48 = 72, so
  // input counts from frame 73; for others it is 24 + 24 = 48, so from frame 49.
  if (b->frames > b->wait + b->poseWait && !b->skipped && input) {
    Place p = on(1);
    // The empty packet lingers for 12 so that the skip does not cut off at once: the test below
    // still waits for the packet count to reach 0.
    p.linger = 12;
    put(btlTargetCreateEmptyPacket(), p);
    btlVoiceFadeOutStream();
    b->skipped = 1;
  }
  // Without a skip, the full pose must also have passed: with 90 pose frames the state lasts at
  // least until frame 24 + 90 = 114.
  if (btlPacketCount() != 0 || (!b->skipped && b->frames < b->wait + b->poseFrames)) return 0;
  return kBtlStateCondition;
}

void btlMainInitStateEnemyDead(BtlStateBlock*) {
  btlBossRunEnemyDeadHook();
  work()->flags |= kFlagEnemyDead;
}
int32_t btlMainUpdateStateEnemyDead(BtlStateBlock*) {
  BtlWork* w = work();
  if (btlPacketCount() != 0) return 0;
  w->flags &= ~kFlagEnemyDead;
  // Normally the battle is still decided and ends here. If the decision was withdrawn while this
  // state ran, the fight goes on in ACTION.
  return (w->flags & kFlagDecided) ? kBtlStateFadeOut : kBtlStateAction;
}

int32_t btlMainUpdateStateCondition(BtlStateBlock*) { return btlPacketCount() == 0 ? kBtlStateFadeOut : 0; }

void btlMainInitStateLose(BtlStateBlock*) {}
// Frames 0 to 30 stay, so the 32nd update is the one that moves on.
int32_t btlMainUpdateStateLose(BtlStateBlock* b) { return b->frames <= 30 ? 0 : kBtlStateFadeOut; }

// ---- FADE_OUT, END, RESULT, EXIT ----

void btlMainInitStateFadeOut(BtlStateBlock*) {
  BtlWork* w = work();
  w->flags &= ~kFlagTurnLoop;
  if (lost()) {
    H_Fade_FadeOut();
    H_Fade_SetType(8);
    H_Fade_SetCustomColor(0, 0, 0);
    H_Fade_SetDuration(30);
  } else if (w->flags & kFlagResultScreens) {
    func_001f1b20(task_at(w->resultTask));
  }
}

int32_t btlMainUpdateStateFadeOut(BtlStateBlock*) {
  // Each ending waits for what the init started: a defeat for the screen fade, the others for the
  // result task.
  if (lost()) return H_Fade_IsFadeOutDone() == 1 ? kBtlStateEnd : 0;
  return func_001f1b40(task_at(work()->resultTask)) ? 0 : kBtlStateEnd;
}

void btlMainInitStateEnd(BtlStateBlock*) {
  BtlWork* w = work();
  const bool won = w->outcome == 1;
  if (won) {
    each_unit_newest(0, [](GuestAddress unit) {
      DatUnit* d = dat_at(datunit_of(unit));
      if (!d) return;
      // Skill 606 restores everything and takes precedence over 605, so the two do not add up.
      if (datCalcHasSkill(d, 606)) {
        datCalcSetHp(d, datCalcGetMaxHp(d));
        datCalcSetSp(d, datCalcGetMaxSp(d));
      } else if (datCalcHasSkill(d, 605)) {
        // Multiplies before dividing, because 8 / 100 alone would be 0 in whole numbers: a maximum
        // of 230 gives 1840 / 100 = 18.
        datCalcAddHp(d, datCalcGetMaxHp(d) * 8 / 100);
        datCalcAddSp(d, datCalcGetMaxSp(d) * 8 / 100);
      }
    });
  }
  btlCameraFreeze();
  btlEffectDestroyBattleCommandCalcTaskByName();
  if (won && w->specialDefeats != 0) {
    // Bits 0 to 3 map to the flags 4097 to 4100, so bit 2 sets flag 4099. They are only set, never
    // cleared, here.
    for (int i = 0; i < 4; ++i)
      if (w->specialDefeats & (1u << i)) datSetFlag(4097 + i, 1);
  }
  each_unit_newest(0, [](GuestAddress unit) {
    if (const GuestAddress du = datunit_of(unit)) datCalcClearAllBuffs(du);
  });
  for (int32_t id = 1; id <= 10; ++id) {
    if (!datGetUnit(id)) continue;
    const int32_t tactic = datGetAiTactic(id);
    // Tactics 7 and 10 do not outlast the battle and go back to 1. While flag 391 is clear, every
    // tactic does.
    if (tactic == 7 || tactic == 10 || !datGetFlag(391)) datSetAiTactic(id, 1);
  }
  each_action([](GuestAddress a) {
    // Actions already leaving are passed over, so their exit state is not entered a second time.
    // The update waits until the list is empty.
    if (rd<uint16_t>(a + btl_action::kState) != btl_action::kStateExit) btlActionSetState(a, btl_action::kStateExit);
  });
  btlPacket0027e4d0();
}

int32_t btlMainUpdateStateEnd(BtlStateBlock*) {
  BtlWork* w = work();
  // The scene and the panel may only go once the last action has left the list, since actions
  // still refer to units placed in that scene.
  if (w->actionList != 0) return 0;
  w->flags &= ~kFlagLights;
  MT_Scene_Destroy();
  if (KwlnTask* panel = task_at(w->panelTask)) kwlnTaskDestroyWithHierarchy(panel);
  func_002bfc50(1);
  // A defeat skips the result screens even if their flag is set.
  return ((w->flags & kFlagResultScreens) && !lost()) ? kBtlStateResult : kBtlStateExit;
}

void btlMainInitStateResult(BtlStateBlock*) { brRootBeginResult(task_at(work()->resultTask)); }

int32_t btlMainUpdateStateResult(BtlStateBlock*) {
  BtlWork* w = work();
  // Lets the field archives start loading while the result is still on screen, as soon as
  // func_001f1f40 reports 1.
  if (!(w->flags & kFlagArchivesRequested) && func_001f1f40() == 1) {
    Q_Fldrc_RequestArchives();
    w->flags |= kFlagArchivesRequested;
  }
  if (brRootIsResultActive(task_at(w->resultTask))) return 0;
  func_001f1c20(task_at(w->resultTask));
  // Cleared together with the task's release, so that no later code finds the address of a task
  // that has ended.
  w->resultTask = 0;
  if (w->noRequest == 1 && (w->flags & kFlagResultScreens)) H_Fade_FadeIn();
  return kBtlStateExit;
}

void btlMainInitStateExit(BtlStateBlock*) {
  BtlWork* w = work();
  btlPacket0027e4d0();
  // Covers every path that did not make the request in RESULT, such as a defeat or a battle
  // without result screens.
  if (!(w->flags & kFlagArchivesRequested)) {
    Q_Fldrc_RequestArchives();
    w->flags |= kFlagArchivesRequested;
  }
}

int32_t btlMainUpdateStateExit(BtlStateBlock*) {
  if (btlPacketCount() != 0 || FUN_002dba60() != 0) return 0;
  btlSoundStopBattleBgm();
  // Clearing the running bit is how the machine reports the end. It returns 0 and stays in EXIT,
  // so these lines repeat each step until the battle is torn down.
  work()->flags &= ~kBtlFlagRunning;
  return 0;
}

// ---- TEST, MC ----

void btlMainInitStateTest(BtlStateBlock*) {}
// Joins the normal path at INIT after starting a sound stream and the fade task.
int32_t btlMainUpdateStateTest(BtlStateBlock*) {
  sdkSndStartStream(0, 0, 3, 0);
  btlFadeCreateTask(0);
  return kBtlStateInit;
}

void btlMainInitStateMc(BtlStateBlock*) {}
// Never leaves by itself; another state has to be set from outside.
int32_t btlMainUpdateStateMc(BtlStateBlock*) { return 0; }

// The console executable's table is bound to the same handlers.
QZ_PATCH(0x69376C, btlMainInitStateNon, "vp");
QZ_PATCH(0x693770, btlMainUpdateStateNon, "ip");
// Each table entry takes 12 bytes: init, update and name. State n has its init at 0x69376C + (n -
// 1) * 12 and its update 4 bytes later, so INIT, state 2, begins at 0x693778. The names are not
// patched.
QZ_PATCH(0x693778, btlMainInitStateInit, "vp");
QZ_PATCH(0x69377C, btlMainUpdateStateInit, "ip");
QZ_PATCH(0x693784, btlMainInitStateSceneSet, "vp");
QZ_PATCH(0x693788, btlMainUpdateStateSceneSet, "ip");
QZ_PATCH(0x693790, btlMainInitStateUnitCreate, "vp");
QZ_PATCH(0x693794, btlMainUpdateStateUnitCreate, "ip");
QZ_PATCH(0x69379C, btlMainInitStateUnitLoad, "vp");
QZ_PATCH(0x6937A0, btlMainUpdateStateUnitLoad, "ip");
QZ_PATCH(0x6937A8, btlMainInitStateStart, "vp");
QZ_PATCH(0x6937AC, btlMainUpdateStateStart, "ip");
QZ_PATCH(0x6937B4, btlMainInitStateAction, "vp");
QZ_PATCH(0x6937B8, btlMainUpdateStateAction, "ip");
QZ_PATCH(0x6937C0, btlMainInitStateRevivalMes, "vp");
QZ_PATCH(0x6937C4, btlMainUpdateStateRevivalMes, "ip");
QZ_PATCH(0x6937CC, btlMainInitStateRevival, "vp");
QZ_PATCH(0x6937D0, btlMainUpdateStateRevival, "ip");
QZ_PATCH(0x6937D8, btlMainInitStateWin, "vp");
QZ_PATCH(0x6937DC, btlMainUpdateStateWin, "ip");
QZ_PATCH(0x6937E4, btlMainInitStateEnemyDead, "vp");
QZ_PATCH(0x6937E8, btlMainUpdateStateEnemyDead, "ip");
// Binds the local wrapper, as kHandlers does, so both tables reach btlMainInitStateCondition in
// the same way.
QZ_PATCH(0x6937F0, init_condition, "vp");
QZ_PATCH(0x6937F4, btlMainUpdateStateCondition, "ip");
QZ_PATCH(0x6937FC, btlMainInitStateLose, "vp");
QZ_PATCH(0x693800, btlMainUpdateStateLose, "ip");
QZ_PATCH(0x693808, btlMainInitStateFadeOut, "vp");
QZ_PATCH(0x69380C, btlMainUpdateStateFadeOut, "ip");
QZ_PATCH(0x693814, btlMainInitStateEnd, "vp");
QZ_PATCH(0x693818, btlMainUpdateStateEnd, "ip");
QZ_PATCH(0x693820, btlMainInitStateResult, "vp");
QZ_PATCH(0x693824, btlMainUpdateStateResult, "ip");
QZ_PATCH(0x69382C, btlMainInitStateExit, "vp");
QZ_PATCH(0x693830, btlMainUpdateStateExit, "ip");
QZ_PATCH(0x693838, btlMainInitStateTest, "vp");
QZ_PATCH(0x69383C, btlMainUpdateStateTest, "ip");
QZ_PATCH(0x693844, btlMainInitStateMc, "vp");
QZ_PATCH(0x693848, btlMainUpdateStateMc, "ip");
