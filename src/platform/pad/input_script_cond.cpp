// The game-state snapshot that input-script conditions share each frame, and the test of every
// condition kind over it and over the game's records in guest memory.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Calendar/w_name_entry.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/OpEd/op_root.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Text/fm_gsl_cont.h"
#include "Text/itfMesMng.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/tooling_reads.h"
#include "platform/runtime/guest_memory.h"

namespace {

using namespace qzpc_reads;

// Fixed guest words and records the conditions read.
constexpr GuestAddress kRunningTasks = kwln::kRunningHead;
constexpr GuestAddress kStartingTasks = kwln::kStartingHead;
constexpr GuestAddress kSceneWord = kSceneInfoWord;
constexpr GuestAddress kHeroRecord = DAT_AT(heroUnit);
// The message manager's handle pool: its used list of handle entries, each with its current object.
constexpr GuestAddress kWindowList = kMesPool + offsetof(FmPool, usedHead);
constexpr GuestAddress kEnemyCount = kFldEnemyCount;
// The field enemy rows: each row's model and its genus (the group).
constexpr GuestAddress kEnemyUnits = kFldEnemyRows + offsetof(FldUnit, model);
constexpr GuestAddress kEnemyGroups = kFldEnemyRows + offsetof(FldUnit, genus);
// The model and genus addresses above belong to row 0; row i lies this many bytes times i further
// on.
constexpr uint32_t kEnemySlot = sizeof(FldUnit);
constexpr GuestAddress kAccessPointState = kFldTeleportPad;
constexpr GuestAddress kBattleWork = kBtlWorkPointer;
// Words whose owners have no built record yet keep their addresses.
constexpr GuestAddress kAffinityTable = 0x7CE414;
constexpr GuestAddress kOfferWork = 0x7CE2E8;
constexpr GuestAddress kPanelRoot = kBpRootTask;  // a task: the command menu is its work
constexpr GuestAddress kOpeningRoot = kOpRootWorkWord;
constexpr GuestAddress kTitleScreen = 0x7CE3AC;
constexpr GuestAddress kTitleWait = 0x7CE3B8;
constexpr GuestAddress kTitleMenu = 0x7CE3B4;
constexpr GuestAddress kSocialRanks = DAT_AT(socialLink) + 2;  // the link bytes carry no named rank field
constexpr GuestAddress kActiveLink = DAT_AT(socialLink);
constexpr GuestAddress kEquippedSlot = DAT_AT(equippedStockSlot);
constexpr GuestAddress kStockIds = DAT_AT(stock) + offsetof(DatSemblan, id);
constexpr uint32_t kStockSize = sizeof(DatSemblan);
constexpr GuestAddress kWcmdWord = 0x83A5A8;

// Task records (name first), battle units, actions and data units by their records' fields.
constexpr uint32_t kTaskWork = offsetof(KwlnTask, work), kTaskNext = offsetof(KwlnTask, next);
// A side's unit list runs from its oldest unit through the next links.
constexpr uint32_t kUnitNumber = offsetof(BtlUnit, charId), kUnitData = offsetof(BtlUnit, datUnit),
                   kUnitNext = offsetof(BtlUnit, next);
// List 0 is the party's and list 1 the enemies'; each offset leads to the word that holds the
// list's first unit.
constexpr uint32_t kPartyList = offsetof(BtlWork, unitLists[0].oldest), kEnemyList = offsetof(BtlWork, unitLists[1].oldest);
constexpr uint32_t kActionState = offsetof(BtlAction, state), kActionUnit = offsetof(BtlAction, unit);
// The target record is the first target's action; its unit is that action's unit.
constexpr uint32_t kActionTarget = offsetof(BtlAction, command.targets[0]);
constexpr uint32_t kActionCount = offsetof(BtlAction, selection.count);
// The battle keeps one action list (first action, then each action's next link); a walk covers
// both of the lists' 48-action caps.
constexpr uint32_t kActionList = offsetof(BtlWork, actionList), kActionNext = offsetof(BtlAction, next);
constexpr int kActionCap = 96;
constexpr uint32_t kDataHp = offsetof(DatUnit, hp), kDataSp = offsetof(DatUnit, sp),
                   kDataStatus = offsetof(DatUnit, badStatus), kDataTactic = offsetof(DatUnit, aiTactic),
                   kDataType = offsetof(DatUnit, secondId);
// Bits of the status word, 0x80000 and 0x100000. Other status bits are tested through the
// condition's own mask in kind 43.
constexpr uint32_t kDead = 1u << 19, kDown = 1u << 20;

// Log conditions look at lines numbered above this mark, so a line from before the mark cannot
// satisfy a later step.
uint32_t sMark = 0;
uint32_t sCounters[kQzpcScriptCounters];
float sHero[3];
// Flip of the last reported position. Kind 20 uses it to turn down a position that has gone stale.
uint32_t sHeroFlip = 0;
bool sHeroSeen = false;
// Replacement game queries. A null member falls through to the game's own function, so a test can
// replace just some of them.
QzpcScriptGame sGame = {};

int32_t get_flag(int32_t f) { return sGame.get_flag ? sGame.get_flag(f) : datGetFlag(f); }
int32_t days() { return sGame.days_since_apr5 ? sGame.days_since_apr5() : datGetDaysSinceApr5(); }
int32_t time_of_day() { return sGame.time_of_day ? sGame.time_of_day() : datGetTime(); }
int32_t item_count(int32_t owner, int32_t id) { return sGame.item_count ? sGame.item_count(owner, id) : datGetItemCount(owner, id); }
// The current dungeon floor: the dungeon task's work word +4, 0 without the task. Read from the
// task's record as the dungeon run lays it out while the dungeon code has no body yet (its query
// would stop the run at every state line).
int32_t floor_number(const QzpcScriptState* s) {
  if (sGame.current_floor) return sGame.current_floor();
  const GuestAddress work = rd32(findTask(s, "automatic dungeon ") + kTaskWork);
  return readable(work) ? static_cast<int32_t>(rd32(work + 4)) : 0;
}

// The first `cap` units of a battle unit list.
template <class F>
void for_units(GuestAddress head, int cap, F&& f) {
  // The callback returns true to stop the walk. cap counts the units visited and not those that
  // matched, and it also ends a list whose links loop.
  GuestAddress u = head;
  for (int i = 0; i < cap && readable(u); ++i, u = rd32(u + kUnitNext))
    if (f(u)) return;
}
// The first unit of a list with the given number, or 0.
GuestAddress unit_numbered(GuestAddress head, int cap, int number) {
  GuestAddress found = 0;
  // The comma expression stores the unit and yields true, so the walk stops at the first match;
  // duplicates further on are not looked at.
  for_units(head, cap, [&](GuestAddress u) { return rd16(u + kUnitNumber) == number ? (found = u, true) : false; });
  return found;
}
// The pointer is read afresh on each call, so a battle that begins or ends is noticed without any
// reset here.
GuestAddress battle_work() { return rd32(kBattleWork); }
GuestAddress party_list() { return battle_work() ? rd32(battle_work() + kPartyList) : 0; }
GuestAddress enemy_list() { return battle_work() ? rd32(battle_work() + kEnemyList) : 0; }
GuestAddress data_of(GuestAddress unit) { return unit ? rd32(unit + kUnitData) : 0; }
// Tests the dead bit and not the HP: a unit at 0 HP without that bit still counts as alive, so
// callers that need HP check it themselves. An unreadable record is not alive.
bool alive(GuestAddress data) { return readable(data) && !(rd32(data + kDataStatus) & kDead); }
int hp_of(GuestAddress data) { return static_cast<int>(rdu16(data + kDataHp)); }
int sp_of(GuestAddress data) { return static_cast<int>(rdu16(data + kDataSp)); }

// Copies at most cap - 1 characters, stops at a zero byte or at the first unreadable byte, and
// ends the text in each case. cap must be at least 1, because the terminator is written
// regardless.
void read_name(GuestAddress a, char* out, size_t cap) {
  size_t i = 0;
  for (; i + 1 < cap && readable(a + i, 1); ++i) {
    const char ch = static_cast<char>(rd8(a + i));
    if (!ch) break;
    out[i] = ch;
  }
  out[i] = 0;
}

// Lists the running tasks first, then the starting ones. findTask searches this copy and takes the
// first match, so a running task wins over a starting one of the same name. The later snap
// functions look tasks up here and need this one to have run.
void snap_tasks(QzpcScriptState* s) {
  s->ntasks = 0;
  for (GuestAddress head : {kRunningTasks, kStartingTasks}) {
    // The table's capacity also bounds the walk, so looping links cannot hold it up; tasks beyond
    // the capacity are left out.
    for (GuestAddress t = rd32(head); readable(t) && s->ntasks < kQzpcScriptMaxTasks; t = rd32(t + kTaskNext)) {
      QzpcScriptTask& e = s->tasks[s->ntasks++];
      e.addr = t;
      read_name(t, e.name, sizeof e.name);
    }
  }
}

GuestAddress work_of(GuestAddress task) { return task ? rd32(task + kTaskWork) : 0; }

void snap_field(QzpcScriptState* s) {
  const GuestAddress scene = rd32(kSceneWord);
  if (readable(scene)) {
    s->major = rd16(scene + offsetof(SceneInfo, major)) & 0xFFFF;
    s->minor = rdu16(scene + offsetof(SceneInfo, minor));
    s->mgr = rd32(scene + offsetof(SceneInfo, manager));
  }
  s->field_event = findTask(s, "field event");
  s->pad_proc = findTask(s, "player pad proc");
  const GuestAddress ev = work_of(s->field_event);
  // -1 stands for "no event work", because the cleared value 0 would match a condition that asks
  // for state 0.
  s->event = -1;
  if (readable(ev)) {
    s->event = static_cast<int32_t>(rd32(ev + offsetof(FldEventWork, state)));
    s->locks[0] = rd32(ev + offsetof(FldEventWork, inputLock));
    s->locks[1] = rd32(ev + offsetof(FldEventWork, interactionLock));
    // The pointers here are reduced to yes or no: conditions ask whether a script, a battle or a
    // target exists, not where it is.
    s->obj = rd32(ev + offsetof(FldEventWork, scriptTask)) != 0;
    s->btl = rd32(ev + offsetof(FldEventWork, battleTask)) != 0;
    s->prompt = rd32(ev + offsetof(FldEventWork, prompt)) == 1;
    s->hit = rdu16(ev + offsetof(FldEventWork, hitId));
    s->npc = rd32(ev + offsetof(FldEventWork, npcRes)) != 0;
    s->tgt = rd32(ev + offsetof(FldEventWork, enemyRow)) != 0;
    s->fc = rd32(ev + offsetof(FldEventWork, talkCooldown));
    s->f8 = rd32(ev + offsetof(FldEventWork, graceTicks));
    s->open = rdu16(ev + offsetof(FldEventWork, battleRequest));  // the pending request's flags, low half
  }
  s->camp = findTask(s, "H_CampDraw") != 0;
  const GuestAddress pad = work_of(s->pad_proc);
  // As with the event state, -1 keeps a missing pad task from looking like mode 0.
  s->pad_mode = -1;
  if (readable(pad)) {
    s->pad_mode = static_cast<int32_t>(rd32(pad + offsetof(VPadWork, state)));
    s->pad_a = static_cast<int32_t>(rd32(pad + offsetof(VPadWork, controlMode)));
    s->pad_b = static_cast<int32_t>(rd32(pad + offsetof(VPadWork, controlFlags)));
  }
  // The pad is free in mode 1 while neither of the other two words is exactly 1; different
  // non-zero values there do not block it.
  s->padfree = s->pad_mode == 1 && s->pad_a != 1 && s->pad_b != 1;
}

void snap_windows(QzpcScriptState* s) {
  s->choice_cursor = 0;
  GuestAddress node = rd32(kWindowList);
  // Visits at most 64 handles. A handle without a readable current object is passed over, and so
  // are the rest once the window table is full.
  for (int i = 0; i < 64 && readable(node); ++i, node = rd32(node + offsetof(MesHandleEntry, next))) {
    const GuestAddress w = rd32(node + offsetof(MesHandleEntry, current));
    if (!readable(w) || s->nmsg >= kQzpcScriptMaxWindows) continue;
    QzpcScriptWindow& e = s->windows[s->nmsg++];
    e.flags = rd32(w + offsetof(ItfMesObject, flags));
    e.row = rd8(w + offsetof(ItfMesObject, rowState));
    e.sel = rdu16(w + offsetof(ItfMesObject, choiceState));
    e.cur = rdu16(w + offsetof(ItfMesObject, choiceCursor));
    e.cnt = rdu16(w + offsetof(ItfMesObject, visibleOptions));
    e.box = rd32(w + offsetof(ItfMesObject, labelFrame));
    e.handle = rd32(node + offsetof(MesHandleEntry, index));
    e.addr = w;
    if (e.row >= 1 || e.sel >= 1) s->msg = 1;
    // Of the low three flag bits just bit 2 may be set: flags 0xC give 4 and count as ready, flags
    // 5 do not.
    if (e.row >= 1 && (e.flags & 7) == 4) s->msg_ready = 1;
    if (e.sel >= 1) s->choice = 1;
    // Choice state 2 is the ready one, while state 1 merely shows that a choice exists. With
    // several ready windows the cursor of the last in the list is kept.
    if (e.sel == 2) s->choice_ready = 1, s->choice_cursor = e.cur;
  }
}

void snap_title_and_town(QzpcScriptState* s) {
  const GuestAddress open = rd32(kOpeningRoot);
  // -1 means that no opening work is readable, which kind 25 tests before it compares the second
  // title word.
  s->title = -1;
  if (readable(open)) {
    s->title = static_cast<int32_t>(rd32(open + 4));
    s->title_a = static_cast<int32_t>(rd32(open + 17696));
    s->title_b = static_cast<int32_t>(rd32(open + 17704));
  }
  if (s->title == 8) {
    // Title state 8 is ready when bit 2 of the screen's first byte is set and the wait word has
    // both bits 2 and 3. A wait word of 4 has one of them and is not enough.
    const GuestAddress screen = rd32(kTitleScreen), wait = rd32(kTitleWait);
    s->title_ready = readable(screen) && (rd8(screen) & 4) && readable(wait) && (rd32(wait) & 0xC) == 0xC;
  } else if (s->title == 9 || s->title == 17) {
    // In states 9 and 17 the sense is reversed: the menu is ready while bit 3 of its first byte is
    // clear.
    const GuestAddress menu = rd32(kTitleMenu);
    s->title_ready = readable(menu) && !(rd8(menu) & 8);
  }
  const GuestAddress town = work_of(findTask(s, "w_LMapMenu proc"));
  s->town = -1;
  s->town_slot = -1;
  if (readable(town)) {
    s->town = rd8(town);
    s->town_cursor = rd8(town + 150);
    s->town_b = rd8(town + 142) & 0xFF;
    // The six slot bytes lie at 143 to 148, so cursor 5 reads 148. The range test keeps a cursor
    // outside them from reading other fields, and town_slot then stays -1.
    if (s->town_cursor >= 0 && s->town_cursor < 6) s->town_slot = rd8(town + 143 + uint32_t(s->town_cursor));
  }
  s->townmap = s->town == 5;
}

// Result and offer are read whether or not a battle runs. The battle fields get their "none"
// values before the early return, so conditions outside battle do not see the zeros of the cleared
// snapshot as real ids.
void snap_battle(QzpcScriptState* s) {
  const GuestAddress bw = battle_work();
  s->battle = readable(bw);
  const GuestAddress result = br_root_work_global();
  s->result = readable(result) ? static_cast<int32_t>(rd32(result + offsetof(BrRootWork, state))) : -1;
  const GuestAddress offer = rd32(kOfferWork);
  s->offer = -1;
  if (readable(offer)) {
    s->offer = static_cast<int32_t>(rd32(offer + 16));
    s->offer_flags = rd32(offer);
    s->offer_idle = s->offer == 0 && !(s->offer_flags & 0x20);
  }
  s->target_hp = -1;
  s->enemy_max_hp = 0;
  // Starts at the largest value so that the first living enemy with HP replaces it. It stays there
  // when no such enemy is found.
  s->enemy_min_hp = 0x7FFFFFFF;
  s->turn = s->target = -1;
  s->skill = s->item = s->sbn = -1;
  if (!s->battle) return;
  GuestAddress state6 = 0, last5 = 0;
  GuestAddress a = rd32(bw + kActionList);
  for (int i = 0; i < kActionCap && readable(a); ++i, a = rd32(a + kActionNext)) {
    const int state = rd16(a + kActionState) & 0xFFFF;
    // Collects which states occur in the list, one bit for each: actions in states 5 and 6 give
    // 0x60. States of 32 and more are left out because the shift would exceed the word.
    if (state < 32) s->action_bits |= 1u << state;
    // A later action in the same state replaces an earlier one, so both variables end on the last
    // match in list order.
    if (state == kBtlActTarget) state6 = a;
    if (state == kBtlActCommand) last5 = a;
  }
  // An action that is choosing a target takes precedence over one in the command state; its unit
  // is reported as the one whose turn it is.
  if (const GuestAddress acting = state6 ? state6 : last5) {
    const GuestAddress u = rd32(acting + kActionUnit);
    if (readable(u)) s->turn = rd16(u + kUnitNumber);
  }
  if (state6) {
    const GuestAddress tr = rd32(state6 + kActionTarget);
    const GuestAddress tu = readable(tr) ? rd32(tr + kActionUnit) : 0;
    if (readable(tu)) {
      s->target = rd16(tu + kUnitNumber);
      const GuestAddress d = data_of(tu);
      if (readable(d)) s->target_hp = hp_of(d);
    }
    s->target_count = rdu16(state6 + kActionCount);
  }
  // The callback returns false throughout so that the walk covers the whole side, up to eight
  // units. An enemy at 0 HP without the dead bit is kept out of the minimum, which it would
  // otherwise pull down to 0.
  for_units(rd32(bw + kEnemyList), 8, [&](GuestAddress u) {
    const GuestAddress d = data_of(u);
    if (!alive(d)) return false;
    const int hp = hp_of(d);
    if (hp > s->enemy_max_hp) s->enemy_max_hp = hp;
    if (hp != 0 && hp < s->enemy_min_hp) s->enemy_min_hp = hp;
    return false;
  });
  const GuestAddress root = rd32(kPanelRoot);
  const GuestAddress m = readable(root) ? rd32(root + kTaskWork) : 0;
  s->menu = readable(m);
  if (s->menu) {
    // The three words are at 0, 32 and 36: i = 1 gives 28 + 4 and i = 2 gives 28 + 8.
    for (int i = 0; i < 3; ++i) s->menu_flags[i] = rd32(m + (i == 0 ? 0u : 28u + 4u * uint32_t(i)));
    s->menu_state = static_cast<int32_t>(rd32(m + 48));
    s->menu_sub = static_cast<int32_t>(rd32(m + 52));
    s->wheel = static_cast<int32_t>(rd32(m + 68));
    s->tactic_cursor = static_cast<int32_t>(rd32(m + 30548));
    s->skill_cursor = static_cast<int32_t>(rd32(m + 30340));
    // The cursor is a game word and is checked before it becomes an index. Rows are 8 bytes, so
    // cursor 2 reads the flags at 88 and the id at 92. Outside the range the id stays -1.
    if (s->skill_cursor >= 0 && s->skill_cursor < 8) {
      s->skill = rdu16(m + 76 + 8 * uint32_t(s->skill_cursor));
      s->skill_flags = rd32(m + 72 + 8 * uint32_t(s->skill_cursor));
    }
    s->item_cursor = static_cast<int32_t>(rd32(m + 30392));
    // Item ids are packed two bytes apart, so cursor 3 reads the word at 194.
    if (s->item_cursor >= 0 && s->item_cursor < 224) s->item = rdu16(m + 188 + 2 * uint32_t(s->item_cursor));
    s->sbn_cursor = static_cast<int32_t>(rd32(m + 30444));
    // Twelve slots of 8 bytes: cursor 3 reads at 648 + 24 = 672.
    if (s->sbn_cursor >= 0 && s->sbn_cursor < 12) s->sbn = rdu16(m + 648 + 8 * uint32_t(s->sbn_cursor));
    const uint32_t f0 = s->menu_flags[0], f32 = s->menu_flags[1], f36 = s->menu_flags[2];
    const bool bit5 = s->action_bits & (1u << 5);
    // Without bit 2 in the first flag word the menu is not ready in any state, and ready keeps the
    // 0 from the clearing of the snapshot.
    if (f0 & 4) {
      switch (s->menu_state) {
        // The mask covers bits 0, 5, 6 and 29 of the word at 32, and one of them is enough to hold
        // input back. State 0 also needs the word at 36 to be zero and an action in state 5.
        case 0: s->ready = f36 == 0 && !(f32 & 0x20000061) && bit5; break;
        case 1:
        case 2: s->ready = !(f32 & 0x20000061); break;
        // This state ignores bits 0 and 29, but it needs the sub-state to be 0.
        case 3: s->ready = s->menu_sub == 0 && !(f32 & 0x60); break;
        case 4: s->ready = f36 == 0 && !(f32 & 0x20000061); break;
        default: break;
      }
    }
  }
  // Runs after the menu tests and overrides them: choosing a target counts as ready whatever the
  // menu's flags say, even with no menu readable.
  if ((s->action_bits & (1u << 6)) && state6) s->ready = 1;
}

void snap_enemies(QzpcScriptState* s) {
  uint32_t count = rd32(kEnemyCount);
  // Limited before the loop because the same number bounds both the rows read and the entries
  // written to the snapshot.
  if (count > kQzpcScriptMaxEnemies) count = kQzpcScriptMaxEnemies;
  for (uint32_t i = 0; i < count; ++i) {
    const GuestAddress unit = rd32(kEnemyUnits + kEnemySlot * i);
    if (!readable(unit)) continue;
    const GuestAddress group = rd32(kEnemyGroups + kEnemySlot * i);
    // Rows without a readable model are skipped without leaving a gap, so an index in the snapshot
    // need not be the row number in the game's table.
    QzpcScriptEnemy& e = s->enemies[s->nenemies++];
    for (int k = 0; k < 3; ++k) e.pos[k] = rdf(unit + offsetof(MdlModel, matrix.pos) + 4 * uint32_t(k));
    e.group = group != 0;
    // The row counts as grouped from the non-zero pointer alone; a pointer that cannot be read
    // gives 0 members.
    e.members = readable(group) ? static_cast<int32_t>(rdu16(group + offsetof(DatUnitGenus, count))) : 0;
  }
}

// The equipped Semblan's id, -1 for a stock slot of 12 or more.
int equipped_id() {
  const int slot = rd16(kEquippedSlot);
  return slot >= 0 && slot < 12 ? static_cast<int>(rdu16(kStockIds + kStockSize * uint32_t(slot))) : -1;
}

// The glyphs of a name of the name entry that are not the blank glyph.
int name_glyphs(const char* name) {
  if (!readable(kNameEntryBlankGlyph, 2)) return 0;
  const auto* blank = static_cast<const char*>(qz_g2h(kNameEntryBlankGlyph));
  int n = 0;
  // Glyphs are two bytes wide and are compared one by one, so a blank in the middle of a name is
  // left out of the count just as a trailing one is.
  for (int i = 0; i < kNameEntryFieldGlyphs; ++i) n += memcmp(name + 2 * i, blank, 2) != 0;
  return n;
}

// The character record of the data store: the hero's for id 1, else the member's.
// Members are characters 2 onward.
GuestAddress character(int id) {
  // Member records start at character 2: id 4 takes record 2. Ids below 1 are not valid here,
  // since id - 2 would point before the array.
  return id == 1 ? kHeroRecord
                 : DAT_AT(members) + static_cast<GuestAddress>(sizeof(DatMemberRecord)) * static_cast<uint32_t>(id - 2) +
                       static_cast<GuestAddress>(offsetof(DatMemberRecord, unit));
}
bool in_use(GuestAddress r) { return readable(r) && (rd8(r + offsetof(DatUnit, flags)) & 1); }
// A character is present when its record is in use and it is dead or has HP.
bool present(GuestAddress r) { return in_use(r) && ((rd32(r + kDataStatus) & kDead) || hp_of(r) != 0); }

// Follows a watch's chain of offsets; false on a broken chain.
bool follow(GuestAddress start, const QzpcScriptCond* c, GuestAddress* out) {
  // The caller has already applied words[0], so the loop starts at 1. With words 8 and 12 after
  // it, the word at start plus 8 is the next address, and the word found there plus 12 is the
  // result. A single word returns start itself, and the caller loads the final value.
  GuestAddress a = start;
  for (int i = 1; i < c->nwords && i < 4; ++i) {
    const uint32_t w = rd32(a);
    // A zero pointer inside the chain counts as broken, and *out is then left unwritten.
    if (!readable(a) || w == 0) return false;
    a = w + static_cast<uint32_t>(c->words[i]);
  }
  *out = a;
  return true;
}

// arg is the enemy's unit number and value packs two things: value / 16 % 16 picks the element
// column, and value % 4 picks the test. For 49 that is column 3 and the 0x800 bit; a remainder
// other than 1 tests 0x2700 instead.
bool slot_enemy_affinity(const QzpcScriptCond* c) {
  bool held = false;
  for_units(enemy_list(), 8, [&](GuestAddress u) {
    if (rd16(u + kUnitNumber) != c->arg) return false;
    const GuestAddress d = data_of(u);
    // The numbered unit has been found, so true ends the walk here with the answer still false: it
    // has no record, no HP, or lacks bit 2 of its flags.
    if (!readable(d) || hp_of(d) == 0 || !(rd8(d + offsetof(DatUnit, flags)) & 4)) return true;
    const GuestAddress table = rd32(kAffinityTable);
    const GuestAddress row = table + 32 * rdu16(d + kDataType);
    const uint32_t element = rdu16(row + 2 * uint32_t((c->value / 16) % 16));
    held = (c->value % 4 == 1) ? (element & 0x800) != 0 : (element & 0x2700) != 0;
    if (!readable(table)) held = false;
    return true;
  });
  return held;
}

}  // namespace

// Compares the full name, including any trailing space such as the one in the dungeon task's name.
// The address comes from the snapshot and is good for that frame only.
uint32_t findTask(const QzpcScriptState* s, const char* name) {
  for (int i = 0; i < s->ntasks; ++i)
    if (strcmp(s->tasks[i].name, name) == 0) return s->tasks[i].addr;
  return 0;
}

// Takes the middle of the bounds of the box's four corners for x and z. out is written only when
// the id is found, so callers must look at the result first.
int findHit(int id, float out[3]) {
  const GuestAddress scene = rd32(kSceneWord);
  const GuestAddress res = readable(scene) ? rd32(scene + offsetof(SceneInfo, manager)) : 0;
  GuestAddress box = readable(res) ? rd32(res + offsetof(ResrcManager, head[kResFldHit])) : 0;
  for (int i = 0; i < 300 && readable(box); ++i, box = rd32(box + offsetof(SceneRes, next))) {
    // Resource ids are 16 bits wide, so the wanted id is cut to match: 0x10005 finds resource 5.
    if (static_cast<int>(rdu16(box + offsetof(SceneRes, resID))) != (id & 0xFFFF)) continue;
    // The limits start inside out so that the first corner replaces both: corners with x from 10
    // to 30 give a middle of 20.
    float lo_x = 1e30f, hi_x = -1e30f, lo_z = 1e30f, hi_z = -1e30f;
    for (uint32_t k = 0; k < 4; ++k) {
      // Corners are (x, y, z) points; the centre's y is the box's height.
      const float x = rdf(box + scene_res::kHitCorners + 12 * k), z = rdf(box + scene_res::kHitCorners + 8 + 12 * k);
      lo_x = std::fmin(lo_x, x), hi_x = std::fmax(hi_x, x);
      lo_z = std::fmin(lo_z, z), hi_z = std::fmax(hi_z, z);
    }
    out[0] = (lo_x + hi_x) / 2;
    out[1] = rdf(box + scene_res::kHitCentre + 4);
    out[2] = (lo_z + hi_z) / 2;
    return 1;
  }
  return 0;
}

// Returns 0 without touching the outputs when the record is not in use. A record in use with 0 HP
// and no dead bit also returns 0, though its outputs have been written.
int fieldUnit(int id, int* hp, int* sp, int* dead) {
  const GuestAddress r = character(id);
  if (!in_use(r)) return 0;
  *hp = hp_of(r);
  *sp = sp_of(r);
  *dead = (rd32(r + kDataStatus) & kDead) != 0;
  return *hp != 0 || *dead;
}

// Looks for unit number 1 among the first four party units. It also stores the status word in the
// snapshot, which kind 43 reads straight after this call.
int partyHero(QzpcScriptState* s, int* hp, int* sp, int* dead) {
  const GuestAddress d = data_of(unit_numbered(party_list(), 4, 1));
  if (!readable(d)) return 0;
  *hp = hp_of(d);
  *sp = sp_of(d);
  s->party_status = rd32(d + kDataStatus);
  *dead = (s->party_status & kDead) != 0;
  return 1;
}

int ringFind(const char* pattern, uint32_t mark) { return qzpc_input_script_ring_find(pattern, mark); }

void qzpc_script_snapshot(QzpcScriptState* s, uint32_t flip) {
  // The window and enemy counters and the action bits start from this clearing; the snap functions
  // only add to them.
  memset(s, 0, sizeof *s);
  s->flip = flip;
  snap_tasks(s);
  snap_field(s);
  snap_windows(s);
  snap_title_and_town(s);
  snap_battle(s);
  snap_enemies(s);
  // Computed last because it combines results of the field, window, town and battle parts. A
  // single one of them is enough to take control away.
  s->control = s->padfree && s->event == 1 && s->locks[0] == 0 && s->locks[1] == 0 && !s->obj && !s->btl &&
               !s->camp && !s->msg && s->town < 0 && !s->battle;
}

// Answers one condition, without its negation, from the snapshot and from direct reads of guest
// memory. The kinds are the script language's numbers and share their operands, so what value, arg
// and text mean depends on the kind. An unknown kind is false.
int condTrue1(const QzpcScriptCond* c, QzpcScriptState* s) {
  const bool battle = s->battle != 0;
  const bool menu = battle && s->menu;
  const bool bit5 = s->action_bits & (1u << 5), bit6 = s->action_bits & (1u << 6);
  int hp = 0, sp = 0, dead = 0;
  switch (c->kind) {
    // The manager test comes first so that a scene without one does not match on its field
    // numbers.
    case 1: return s->mgr != 0 && s->major == c->value && s->minor == c->arg;
    case 2: return s->control;
    case 3: return !s->control;
    case 4: return s->msg;
    case 5: return !s->msg;
    case 6: return s->choice;
    case 7: return !s->choice;
    case 8: return s->choice_ready && s->choice_cursor == c->value;
    case 9: return ringFind(c->text, sMark);
    case 10: return findTask(s, c->text) != 0;
    case 11: return findTask(s, c->text) == 0;
    case 12: return s->townmap;
    case 13: return s->townmap && s->town_cursor == c->value;
    case 14: return s->townmap && s->town_slot == c->value;
    case 15: return battle;
    case 16: return battle && (bit5 || s->offer_idle);
    case 17: return !battle;
    case 18: {
      const int32_t v = get_flag(c->value);
      // arg 1 accepts any non-zero flag value, while other numbers must match exactly: a flag at 3
      // passes for 1 and fails for 2.
      return c->arg == 1 ? v != 0 : v == c->arg;
    }
    case 19: return static_cast<uint32_t>(c->value) <= s->flip;
    case 20:
      // The position must be under 4 flips old: one from flip 1000 passes at 1003 and fails at
      // 1004. The area is a square in x and z, so nx 100 with nr 20 accepts x from 80 to 120.
      // Height is not compared.
      return sHeroSeen && s->flip - sHeroFlip < 4 && std::fabs(sHero[0] - c->nx) <= c->nr &&
             std::fabs(sHero[2] - c->ny) <= c->nr;
    case 21: return s->event == c->value;
    case 22: return s->msg_ready;
    case 23: return s->choice_ready;
    case 24: return s->title == c->value;
    case 25: return s->title >= 0 && s->title_a == c->value;
    case 26: {
      GuestAddress a = 0;
      // A broken chain has no value, so "equals" fails and "differs" holds.
      if (!follow(static_cast<GuestAddress>(c->words[0]), c, &a)) return c->alt;
      const int32_t w = static_cast<int32_t>(rd32(a));
      return c->alt ? w != c->value : w == c->value;
    }
    case 27: return s->title_ready;
    case 28: return s->prompt && s->event == 1;
    case 29: return battle && bit6;
    case 30: return days() == c->value;
    case 31: return (time_of_day() & 0xFF) == c->value;
    case 32:
    case 36: {
      float pos[3];
      // Kind 36 asks for absence, so without this test it would hold while no field is loaded.
      if (s->mgr == 0) return 0;
      const int found = findHit(c->value, pos);
      return c->kind == 32 ? found : !found;
    }
    case 33: return rd32(kAccessPointState) == 1;
    case 34: return floor_number(s) == c->value;
    case 35: return battle && (s->action_bits & (1u << 28));
    // The order of the tests matters: partyHero must have succeeded before hp holds a reading.
    case 38: return battle && partyHero(s, &hp, &sp, &dead) && hp < c->value;
    case 39: return battle && partyHero(s, &hp, &sp, &dead) && sp < c->value;
    case 40: {
      if (!battle) return 0;
      bool held = false;
      for_units(party_list(), 4, [&](GuestAddress u) {
        const GuestAddress d = data_of(u);
        // held is both the answer and the signal to stop, so the walk ends at the first living
        // member other than unit 1 below the limit.
        return held = rd16(u + kUnitNumber) != 1 && alive(d) && hp_of(d) < c->value;
      });
      return held;
    }
    case 41: {
      if (!battle) return 0;
      bool held = false;
      for_units(party_list(), 4, [&](GuestAddress u) {
        const GuestAddress d = data_of(u);
        // Readability is tested separately because alive is false for an unreadable record too,
        // which would pass here for a dead unit.
        return held = readable(d) && !alive(d);
      });
      return held;
    }
    case 42:
    case 53:
      for (int i = 0; i < s->nenemies; ++i)
        if (s->enemies[i].group && (c->kind == 42 || s->enemies[i].members < c->value)) return 1;
      return 0;
    case 43: return battle && partyHero(s, &hp, &sp, &dead) && (s->party_status & uint32_t(c->value)) != 0;
    case 44:
    case 47: {
      if (battle) return 0;
      // Covers the hero and characters 2 to 5 and skips those not present. Kind 44 wants a living
      // one below the HP limit, and kind 47 a dead one.
      for (int id = 1; id <= 5; ++id) {
        const GuestAddress r = character(id);
        if (!present(r)) continue;
        const bool d = rd32(r + kDataStatus) & kDead;
        if (c->kind == 44 ? (!d && hp_of(r) < c->value) : d) return 1;
      }
      return 0;
    }
    case 45: return !battle && present(kHeroRecord) && hp_of(kHeroRecord) < c->value;
    case 46: return !battle && present(kHeroRecord) && sp_of(kHeroRecord) < c->value;
    case 48: return !battle && fieldUnit(c->arg, &hp, &sp, &dead) && !dead && hp < c->value;
    // Unlike the HP test above, this one does not rule out a dead character.
    case 49: return !battle && fieldUnit(c->arg, &hp, &sp, &dead) && sp < c->value;
    case 50: return (rd8(kHeroRecord + offsetof(DatUnit, level)) & 0xFF) < c->value;
    case 51:
    case 70:
    case 71: {
      if (!battle) return 0;
      const GuestAddress d = data_of(unit_numbered(party_list(), 4, c->arg));
      if (!readable(d)) return 0;
      // The record is known to be readable here, so "not alive" does mean the dead bit.
      if (c->kind == 71) return !alive(d);
      return alive(d) && (c->kind == 51 ? hp_of(d) : sp_of(d)) < c->value;
    }
    case 52:
    case 57:
    case 68:
    case 69: {
      if (!battle) return 0;
      const GuestAddress d = data_of(unit_numbered(enemy_list(), 6, c->arg));
      // These four kinds share the demand for an enemy that is not dead and has HP; kind 52 asks
      // nothing more.
      if (!alive(d) || hp_of(d) == 0) return 0;
      if (c->kind == 52) return 1;
      if (c->kind == 57) return (rd32(d + kDataStatus) & kDown) != 0;
      return (c->kind == 68 ? hp_of(d) : sp_of(d)) < c->value;
    }
    case 54: return battle && slot_enemy_affinity(c);
    case 55: {
      if (!battle) return 0;
      const GuestAddress d = data_of(unit_numbered(party_list(), 8, c->arg));
      return readable(d) && (rd8(d + kDataTactic) & 0xFF) == c->value;
    }
    case 56: return menu && s->menu_state == 4 && s->tactic_cursor == c->value;
    case 58:
      if (!battle || !s->ready) return 0;
      // value 1 takes any ready moment, target choice included. Otherwise the menu must be in
      // state 0 with an action in state 5 and none in state 6.
      return c->value == 1 || (s->menu_state == 0 && bit5 && !bit6);
    case 59: return menu && s->menu_state == 0 && s->wheel == c->value;
    case 60: return menu && s->menu_state == c->value;
    case 61: return menu && s->menu_sub == c->value;
    case 62: return menu && s->menu_state == 1 && s->skill == c->value;
    case 63: return menu && s->menu_state == 1 && s->skill_cursor == c->value;
    case 64: return menu && s->menu_state == 2 && s->item == c->value;
    case 65: return menu && s->menu_state == 3 && s->sbn == c->value;
    case 66: return battle && s->turn == c->value;
    case 86: return s->result == c->value;
    case 87:
      return findTask(s, "M_Name_KeyProc") != 0 && name_glyphs(sNameEntryRow0) == c->value &&
             name_glyphs(sNameEntryRow1) == c->arg;
    // value 0 accepts whichever unit is targeted.
    case 67: return battle && bit6 && (c->value == 0 || s->target == c->value);
    case 72: return battle && bit6 && s->target_count == c->value;
    case 73: return (item_count(1, c->value) & 0xFFFF) >= c->arg;
    case 74: return equipped_id() == c->value;
    // Both low flag bits must be clear; the state line marks a skill that has either of them with
    // an x.
    case 75: return menu && s->menu_state == 1 && s->skill >= 0 && !(s->skill_flags & 3);
    // The range test on arg comes before it is used as an index. The count only has to reach
    // value, so going past it still passes.
    case 76: return c->arg >= 0 && c->arg < kQzpcScriptCounters && sCounters[c->arg] >= static_cast<uint32_t>(c->value);
    // Ties pass: with the highest enemy HP at 50, a target at 50 qualifies.
    case 77: return battle && bit6 && s->target_hp > 0 && s->enemy_max_hp <= s->target_hp;
    case 78: return battle && bit6 && s->target_hp > 0 && s->target_hp <= s->enemy_min_hp;
    case 79: {
      // An index outside 0 to 29 reads nothing and counts as rank 0.
      const int rank = c->value >= 0 && c->value < 30 ? rd8(kSocialRanks + uint32_t(c->value)) : 0;
      return c->alt ? rank > c->arg : rank == c->arg;
    }
    case 80: return rd16(kActiveLink) == c->value;
    case 81: {
      const GuestAddress work = work_of(findTask(s, c->text));
      if (!readable(work)) return 0;
      GuestAddress a = 0;
      // arg is the width in bytes of the value at the end of the chain, and that whole width must
      // be readable. A missing task or a broken chain fails here for both senses, unlike kind 26.
      if (!follow(work + static_cast<uint32_t>(c->words[0]), c, &a) || !readable(a, uint32_t(c->arg))) return 0;
      const int32_t v = c->arg == 1 ? rd8(a) : c->arg == 2 ? rd16(a) : static_cast<int32_t>(rd32(a));
      return c->alt ? v != c->value : v == c->value;
    }
    default: return 0;
  }
}

// Conditions between two "or" marks must hold together, and one such group is enough. For A, B,
// or, C with B false the result depends on C alone. An empty list is true.
int qzpc_script_conds_true(const QzpcScriptCond* conds, int n, QzpcScriptState* s) {
  bool group = true;
  for (int i = 0; i < n; ++i) {
    // At the mark a group that still holds settles the answer at once; otherwise a new group
    // starts as true.
    if (conds[i].kind == kCondOr) {
      if (group) return 1;
      group = true;
    } else if (group) {
      // The comparison flips the result when negate is 1. Once a group has failed, its remaining
      // conditions are not evaluated.
      group = (condTrue1(&conds[i], s) != 0) != (conds[i].negate == 1);
    }
  }
  return group;
}

void qzpc_script_set_mark(uint32_t mark) { sMark = mark; }
uint32_t qzpc_script_mark() { return sMark; }
// Hands out the live array, so a write through the pointer is what kind 76 compares next.
uint32_t* qzpc_script_counters() { return sCounters; }
void qzpc_input_script_hero(const float pos[3], uint32_t flip) {
  memcpy(sHero, pos, sizeof sHero);
  sHeroFlip = flip;
  sHeroSeen = true;
}
// Null clears the table, which brings back the game's own queries.
void qzpc_script_set_game_for_test(const QzpcScriptGame* game) { sGame = game ? *game : QzpcScriptGame{}; }

// `foehp N`: sets the HP of the first 8 enemy units that have a data unit; -1 without battle work.
int qzpc_script_set_foe_hp(int hp) {
  if (!battle_work()) return -1;
  int changed = 0;
  for_units(enemy_list(), 8, [&](GuestAddress u) {
    const GuestAddress d = data_of(u);
    if (readable(d + kDataHp, 2)) {
      // HP is a 16-bit field, so a larger number keeps its low half: 70000 is stored as 4464.
      const uint16_t v = static_cast<uint16_t>(hp);
      memcpy(qz_g2h(d + kDataHp), &v, 2);
      ++changed;
    }
    return false;
  });
  return changed;
}

namespace {

// Month and day of a day count from 5 April (day 0).
void calendar_date(int d, int* month, int* day) {
  static const int kStarts[] = {26, 57, 87, 118, 149, 179, 210, 240, 271, 302, 330};  // first day of May..March
  static const int kMonths[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3};
  // i counts the month starts already passed. Day 40 is past 26 but not 57, so i is 1, the month
  // is 5 and the day is 40 - 26 + 1 = 15. From day 330 on the month is March.
  int i = 0;
  while (i < 11 && d >= kStarts[i]) ++i;
  *month = kMonths[i];
  *day = i == 0 ? d + 5 : d - kStarts[i - 1] + 1;
}

void describe_battle(FILE* out, const QzpcScriptState* s) {
  const GuestAddress bw = battle_work();
  const GuestAddress m = rd32(rd32(kPanelRoot) + kTaskWork);
  if (s->menu)
    fprintf(out, " menu=%d/%d/f%x/u%x wheel=%d skill=%d:%d%s item=%d:%d sbns=%d:%d turn=%d tgt=%d/%d ready=%d",
            s->menu_state, s->menu_sub, s->menu_flags[1], s->menu_flags[2], s->wheel, s->skill_cursor, s->skill,
            (s->skill_flags & 3) ? "x" : "", s->item_cursor, s->item, s->sbn_cursor, s->sbn, s->turn, s->target,
            s->target_count, s->ready);
  // Prints number, HP, SP and status, and returns true for a unit without readable data. Inside
  // for_units that ends the side's listing at that unit.
  const auto unit_line = [&](const char* tag, GuestAddress u) {
    const GuestAddress d = data_of(u);
    if (!readable(d)) return true;
    fprintf(out, " %s%u:%d/%d/%x", tag, unsigned(rd16(u + kUnitNumber) & 0xFFFF), hp_of(d), sp_of(d), rd32(d + kDataStatus));
    return false;
  };
  fputs(" party", out);
  for_units(party_list(), 4, [&](GuestAddress u) { return unit_line("c", u); });
  fprintf(out, " tac%d", s->menu && s->menu_state == 4 ? s->tactic_cursor : -1);
  if (s->menu) {
    fputs(" sel=", out);
    // The six words are 52 bytes apart from 30340. The first three and the fifth, at 30548, are
    // the skill, item, sbn and tactic cursors of the snapshot.
    for (int i = 0; i < 6; ++i) fprintf(out, i ? "/%d" : "%d", static_cast<int32_t>(rd32(m + 30340 + 52 * uint32_t(i))));
  }
  for_units(party_list(), 4, [&](GuestAddress u) {
    const GuestAddress d = data_of(u);
    if (readable(d)) fprintf(out, " t%u:%d", unsigned(rd16(u + kUnitNumber) & 0xFFFF), rd8(d + kDataTactic) & 0xFF);
    return false;
  });
  fputs(" aff", out);
  const GuestAddress table = rd32(kAffinityTable);
  if (readable(table)) {
    int shown = 0;
    // Goes through up to 64 units but stops after six have been printed; units without data or
    // without flag bit 2 do not count towards the six.
    for_units(enemy_list(), 64, [&](GuestAddress u) {
      const GuestAddress d = data_of(u);
      if (!readable(d) || !(rd8(d + offsetof(DatUnit, flags)) & 4)) return false;
      const GuestAddress row = table + 32 * rdu16(d + kDataType);
      unsigned weak = 0, none = 0;
      for (uint32_t e = 0; e < 7; ++e) {
        const uint32_t w = rdu16(row + 2 * e);
        // Each mask has one bit for each column: the 0x800 bit in columns 0 and 2 prints as w5.
        if (w & 0x800) weak |= 1u << e;
        if (w & 0x2700) none |= 1u << e;
      }
      fprintf(out, " e%u:w%x/n%x", unsigned(rd16(u + kUnitNumber) & 0xFFFF), weak, none);
      return ++shown == 6;
    });
  }
  // The battle's four side lists, under the labels the line has always carried.
  for (uint32_t side = 0; side < 4; ++side) {
    fprintf(out, " L%x", 0x154 + 4 * side);
    // The loop steps from list to list by 8 bytes, so a change in the size of a list record must
    // stop the build.
    static_assert(sizeof(BtlWork::unitLists[0]) == 8);
    for_units(rd32(bw + offsetof(BtlWork, unitLists[0].oldest) + 8 * side), 6,
              [&](GuestAddress u) { return unit_line("e", u); });
  }
}

}  // namespace

// Appends the part of the state line that comes from game records: the battle's units during a
// battle, else the five field characters, then the values common to both. It needs a snapshot from
// the same frame, because the battle branch relies on its flags and cursors.
void qzpc_script_describe_records(FILE* out, const QzpcScriptState* s) {
  if (s->battle) {
    describe_battle(out, s);
  } else {
    fputs(" fparty", out);
    // Records are printed without an in-use test, so an unused character appears too; the low bit
    // of its f value shows whether it is in use.
    for (int id = 1; id <= 5; ++id) {
      const GuestAddress r = character(id);
      fprintf(out, " %d:%d/%d/f%x/b%x/L%u", id, hp_of(r), sp_of(r), rdu16(r), rd32(r + kDataStatus), unsigned(rd8(r + offsetof(DatUnit, level)) & 0xFF));
    }
  }
  const int d = days();
  int month = 0, day = 0;
  calendar_date(d, &month, &day);
  fprintf(out, " equipped=%d wcmd=%u nexp=%u floor=%d access=%u date=%d/%d(day %d) time=%d", equipped_id(),
          rd32(kWcmdWord), rd32(kHeroRecord + offsetof(DatUnit, exp)), floor_number(s), rd32(kAccessPointState), month, day, d,
          time_of_day() & 0xFF);
}
