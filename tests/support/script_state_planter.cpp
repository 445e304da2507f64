/*
 * Writes game state straight into guest memory: tasks, the scene, windows, characters, battle
 * units and flags. New records come from an arena that the constructor zeroes, so a field left
 * unset reads as zero, and each is then reached through a list link or a global pointer word. The
 * scene, the battle and the command menu are made on first use and shared by later calls. Many
 * methods return a guest address, through which a test can set further fields. Constructing
 * another planter wipes the arena, so addresses from an earlier one no longer hold its records.
 */
#include "script_state_planter.h"

#include <cstddef>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_blocks.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Text/fm_gsl_cont.h"
#include "Text/itfMesMng.h"

namespace {
constexpr GuestAddress kArena = 0x1800000;
constexpr uint32_t kArenaSize = 0x400000;

// Returns the address of the link word that holds zero, not of the last record. For an empty list
// that is the head word itself, so one write through the result appends in both cases.
GuestAddress tail_of(GuestAddress head_word, uint32_t next_offset) {
  GuestAddress at = head_word;
  while (qz_guest_read32(at)) at = qz_guest_read32(at) + next_offset;
  return at;
}
template <class T>
T* at(GuestAddress a) {
  return qz_guest_ptr<T>(a);
}
}  // namespace

ScriptStatePlanter::ScriptStatePlanter() : next_(kArena) {
  // Kernel words, game data, field records, message windows: 0x7C0000..0x960000.
  memset(qz_g2h(0x7C0000), 0, 0x960000 - 0x7C0000);
  memset(qz_g2h(kArena), 0, kArenaSize);
  // 600 bytes hold 300 counts of 16 bits, enough for item ids 4000 to 4299.
  w32(DAT_AT(heroCounts), block(600));  // the hero's item-count table
}

// Sizes round up to 16, so a request for 17 bytes advances by 32. Blocks are not freed, and
// together they must stay within the arena's 4 MiB.
GuestAddress ScriptStatePlanter::block(uint32_t size) {
  const GuestAddress a = next_;
  next_ += (size + 15) & ~15u;
  return a;
}
void ScriptStatePlanter::w32(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
// Copied as bytes, so the address needs no alignment.
void ScriptStatePlanter::w16(GuestAddress a, uint16_t v) { memcpy(qz_g2h(a), &v, 2); }
void ScriptStatePlanter::w8(GuestAddress a, uint8_t v) { *static_cast<uint8_t*>(qz_g2h(a)) = v; }
void ScriptStatePlanter::wf(GuestAddress a, float v) { memcpy(qz_g2h(a), &v, 4); }

GuestAddress ScriptStatePlanter::task(const char* name, uint32_t work_size, bool starting) {
  const GuestAddress t = block(sizeof(KwlnTask));
  // The name is cut one byte short of its field, and the zeroed block supplies the final NUL.
  strncpy(at<KwlnTask>(t)->name, name, sizeof(KwlnTask::name) - 1);
  const GuestAddress work = work_size ? block(work_size) : 0;
  at<KwlnTask>(t)->work = work;
  // Appended at the tail, so tasks stand in the list in the order they were planted. The caller
  // gets the work's address, which is 0 when no work was asked for.
  w32(tail_of(starting ? kwln::kStartingHead : kwln::kRunningHead, offsetof(KwlnTask, next)), t);
  return work;
}

GuestAddress ScriptStatePlanter::title(uint32_t state) {
  const GuestAddress work = block(17712);  // the opening's work: its state at 4
  w32(0x7CE388, work);
  w32(work + 4, state);
  if (state == 9 || state == 17) w32(0x7CE3B4, block(16));  // the list's menu, taking input
  return work;
}

GuestAddress ScriptStatePlanter::scene(uint16_t major, uint16_t minor) {
  // An existing scene is reused and takes the new numbers, while its manager and the resources
  // linked there stay.
  GuestAddress s = qz_guest_read32(kSceneInfoWord);
  if (!s) {
    s = block(sizeof(SceneInfo));
    w32(kSceneInfoWord, s);
    at<SceneInfo>(s)->manager = block(sizeof(ResrcManager));
  }
  at<SceneInfo>(s)->major = major;
  at<SceneInfo>(s)->minor = minor;
  return s;
}

void ScriptStatePlanter::hit_box(uint16_t id, float height, std::initializer_list<float> corners) {
  ResrcManager* res = at<ResrcManager>(at<SceneInfo>(scene(0, 0))->manager);
  const GuestAddress box = block(resrcMngRecordSize(kResFldHit));
  at<SceneRes>(box)->resID = id;
  wf(box + scene_res::kHitCentre + 4, height);
  uint32_t k = 0;
  // Values come in pairs, one pair for each 12-byte corner. The first goes to offset 0 and the
  // second to offset 8, leaving the float between them zero. The sixth value (k = 5) lands at 24 +
  // 8 = 32.
  for (float v : corners) wf(box + scene_res::kHitCorners + 12 * (k / 2) + 8 * (k % 2), v), ++k;
  // Linked at the head, so the box planted last is met first.
  at<SceneRes>(box)->next = res->head[kResFldHit];
  res->head[kResFldHit] = box;
}

GuestAddress ScriptStatePlanter::window(int8_t row, uint16_t sel, uint32_t flags, uint16_t cur, uint32_t handle) {
  const GuestAddress node = block(sizeof(MesHandleEntry)), w = block(sizeof(ItfMesObject));
  at<MesHandleEntry>(node)->index = int32_t(handle);
  at<MesHandleEntry>(node)->current = w;
  ItfMesObject* o = at<ItfMesObject>(w);
  o->flags = flags;
  // A negative row is kept as its byte pattern: -1 is stored as 0xFF.
  o->rowState = uint8_t(row);
  o->choiceState = int16_t(sel);
  o->choiceCursor = int16_t(cur);
  // The list links the handle entry, which in turn points to the window; the caller gets the
  // window's address.
  w32(tail_of(kMesPool + offsetof(FmPool, usedHead), offsetof(MesHandleEntry, next)), node);
  return w;
}

GuestAddress ScriptStatePlanter::character(int id, uint16_t hp, uint16_t sp, uint32_t status, uint8_t level, bool in_use) {
  DatGameData* g = at<DatGameData>(kDatGameDataAddress);
  // Id 1 is the hero, kept apart from the others, so id 2 is members[0] and ids start at 1.
  DatUnit* u = id == 1 ? &g->heroUnit : &g->members[id - 2].unit;
  u->flags = in_use ? 1 : 0;
  u->level = level;
  u->hp = hp;
  u->sp = sp;
  u->badStatus = status;
  return qz_h2g(u);
}

void ScriptStatePlanter::field_enemy(int i, float x, float y, float z, int members) {
  const GuestAddress model = block(sizeof(MdlModel));
  MdlModel* m = at<MdlModel>(model);
  m->matrix.pos.x = x, m->matrix.pos.y = y, m->matrix.pos.z = z;
  FldUnit* row = at<FldUnit>(kFldEnemyRows) + i;
  row->model = model;
  // A negative count leaves the row's group as it was, while 0 plants a group with no members.
  if (members >= 0) {
    const GuestAddress group = block(sizeof(DatUnitGenus));
    at<DatUnitGenus>(group)->count = uint16_t(members);
    row->genus = group;
  }
  // The count only grows, so rows can be planted in any order: row 4 makes it 5, and planting row
  // 1 afterwards keeps it at 5.
  if (qz_guest_read32(kFldEnemyCount) < uint32_t(i + 1)) w32(kFldEnemyCount, uint32_t(i + 1));
}

GuestAddress ScriptStatePlanter::battle() {
  GuestAddress b = qz_guest_read32(kBtlWorkPointer);
  // Made once, so that units and actions planted separately join the same battle.
  if (!b) w32(kBtlWorkPointer, b = block(sizeof(BtlWork)));
  return b;
}

GuestAddress ScriptStatePlanter::battle_unit(bool enemy, int16_t number, uint16_t hp, uint16_t sp, uint32_t status,
                                             uint8_t flags, uint16_t table_index, uint8_t tactic) {
  const GuestAddress u = block(sizeof(BtlUnit)), d = block(sizeof(DatUnit));
  BtlUnit* unit = at<BtlUnit>(u);
  unit->charId = uint16_t(number);
  unit->side = enemy ? 1 : 0;
  unit->datUnit = d;
  DatUnit* data = at<DatUnit>(d);
  data->flags = flags;
  data->secondId = int16_t(table_index);
  data->hp = hp;
  data->sp = sp;
  data->badStatus = status;
  data->aiTactic = tactic;
  // A new unit is its side's newest: it links after the newest, which links back to it.
  auto& list = at<BtlWork>(battle())->unitLists[enemy ? 1 : 0];
  // The old newest unit is needed for both links, so list.newest is replaced last. With A planted
  // and then B, B.prev is A, A.next is B, and A stays the oldest.
  unit->prev = list.newest;
  if (list.newest) at<BtlUnit>(list.newest)->next = u;
  else list.oldest = u;
  list.newest = u;
  return u;
}

GuestAddress ScriptStatePlanter::action(uint16_t state, GuestAddress unit, GuestAddress target_unit, uint16_t count) {
  const GuestAddress a = block(sizeof(BtlAction));
  BtlAction* act = at<BtlAction>(a);
  act->state = state;
  act->unit = unit;
  // The target slot holds an action, not a unit, so the target unit is wrapped in an action of its
  // own. That one is not put in the battle's action list.
  if (target_unit) {
    const GuestAddress t = block(sizeof(BtlAction));
    at<BtlAction>(t)->unit = target_unit;
    act->command.targets[0] = t;
  }
  act->selection.count = count;
  w32(tail_of(battle() + offsetof(BtlWork, actionList), offsetof(BtlAction, next)), a);
  return a;
}

// The root task and its work are checked separately, so a task that exists without work gets only
// the work.
GuestAddress ScriptStatePlanter::command_menu() {
  GuestAddress root = qz_guest_read32(kBpRootTask);
  if (!root) w32(kBpRootTask, root = block(sizeof(KwlnTask)));
  GuestAddress m = at<KwlnTask>(root)->work;
  if (!m) at<KwlnTask>(root)->work = m = block(30608);
  return m;
}

GuestAddress ScriptStatePlanter::affinity_table(int rows) {
  // Each row takes 32 bytes. A further call points the word at a new zeroed table.
  const GuestAddress t = block(32u * uint32_t(rows));
  w32(0x7CE414, t);
  return t;
}

void ScriptStatePlanter::flag(int id, bool on) {
  // Flags are packed 32 to a word, lowest bit first. Flag 37 is bit 5 of the second word: address
  // 0x83A220, mask 0x20. Reading the word first keeps its other 31 flags.
  const GuestAddress a = 0x83A21C + 4u * uint32_t(id / 32);
  const uint32_t bit = 1u << (id % 32);
  w32(a, on ? (qz_guest_read32(a) | bit) : (qz_guest_read32(a) & ~bit));
}

void ScriptStatePlanter::calendar(int16_t day, uint8_t time) {
  w16(DAT_AT(dayCount), uint16_t(day));
  w8(DAT_AT(timeSlot), time);
}

// Goes through the table pointer set by the constructor. Counts are 2 bytes each from id 4000, so
// id 4003 is at offset 6.
void ScriptStatePlanter::item(int id, uint16_t count) { w16(qz_guest_read32(DAT_AT(heroCounts)) + 2u * uint32_t(id - 4000), count); }
