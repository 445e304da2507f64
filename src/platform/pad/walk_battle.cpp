// The walker's battles: what the battle records say about the acting character (units, skill and
// item lists, cursor moves, the target selector, charged enemies), the "battlerule:" selection,
// and the battle driver that types plans into the command menu, with the battle commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "platform/pad/walk_script.h"

// Reads the battle's guest records into plain views, chooses what the acting character should do,
// and types that choice into the command menu as timed button presses. The script's battle
// commands fill a driver record kept in the script; the driving step then watches for the menu,
// starts a turn, resolves it to a list of steps and enters them one by one. Skill and item steps
// become cursor moves through the lists, and a confirming cross is checked against the target
// selector first. Frame numbers kept in the driver must come from the same counter as those passed
// in.
#define QZWALK_STR2(x) #x
// The extra macro level lets __LINE__ expand before # turns it into text; a single level would
// give the word __LINE__ itself.
#define QZWALK_STR(x) QZWALK_STR2(x)
#define QZWALK_SITE "src/platform/pad/walk_battle.cpp:" QZWALK_STR(__LINE__)

namespace qzwalk {

namespace {

// Foreign addresses of the other layout (records with no built owner yet).
constexpr uint32_t kSkillTable = 0x7644A8;   // 40-byte entries by skill id
constexpr uint32_t kItemTable = 0x7642A0;    // from byte 52,328, 68-byte entries from item 769
constexpr uint32_t kAffinityTable = 0x7644B8;
constexpr uint32_t kOwnedItems = 0x79757A;   // a byte per item id
constexpr uint32_t kHeroSkills = 0x797F8C, kHeroSkillSet = 0x797F88;
constexpr uint32_t kPartySkills = 0x796E50;
constexpr uint32_t kPromptWindows = 0x881808;
// This game's words.
constexpr uint32_t kEnemyDataWord = kDatEnemyTableWord;
constexpr uint32_t kEventFlagWord = 0x83A220;
constexpr uint32_t kPromptWindowIndex = 0x95BE90, kPromptWindowState = 0x95BE94;
// The battle's records: the work, actions, units and their data units.
constexpr uint32_t kMainState = offsetof(BtlWork, stateBlock.state);
constexpr uint32_t kWorkFlags = offsetof(BtlWork, flags);  // kBtlFlagResetsPending holds the menu
constexpr uint32_t kPartyList = offsetof(BtlWork, unitLists[0].oldest), kEnemyList = offsetof(BtlWork, unitLists[1].oldest);
constexpr uint32_t kActionUnit = offsetof(BtlAction, unit), kActionState = offsetof(BtlAction, state);
constexpr uint32_t kActionSkill = offsetof(BtlAction, command.skillId) & ~3u;  // the aimed skill, high half
constexpr uint32_t kSelectionCount = offsetof(BtlAction, selection.count);      // count, then cursor
constexpr uint32_t kSelectionEntries = offsetof(BtlAction, selection.candidates);
constexpr uint32_t kUnitData = offsetof(BtlUnit, datUnit), kUnitNext = offsetof(BtlUnit, next);
constexpr uint32_t kUnitCharacter = offsetof(BtlUnit, charId);
constexpr uint32_t kDataFlags = offsetof(DatUnit, flags), kDataHp = offsetof(DatUnit, hp),
                   kDataStatus = offsetof(DatUnit, badStatus), kDataType = offsetof(DatUnit, secondId);
// The data unit's charge, buff and break words lie in its battle bytes, which name no fields.
constexpr uint32_t kDataCharge = 20, kDataBuffs = 28, kDataBreaks = 32;
// Mend: the command menu's list cursors, where this program keeps them: the skill and item lists
// of the battle command menu's record in the battle panel task's work (the battle work's word
// 1008 belongs to another layout; here it lies inside the boss record).
constexpr uint32_t kPanelWork = offsetof(KwlnTask, work);
// Cursor of the first list, the skills; the item list's cursor lies one BpList further on.
constexpr uint32_t kListCursor = bp_root::kBcm + bcm::kLists + offsetof(BpList, cursor);
// The readers fetch whole aligned words and take the skill id from the high half, and the count
// and cursor from the low and high halves. This assert keeps those splits true if the records
// change.
static_assert(offsetof(BtlAction, command.skillId) % 4 == 2 && offsetof(BtlAction, selection.current) == kSelectionCount + 2);

// The action playing now (an interrupting one first), as the battle's order keeps it.
uint32_t acting_action(const QzwalkHost* h, uint32_t work) {
  const uint32_t interrupt = rd(h, work + offsetof(BtlWork, interruptQueue));
  return interrupt ? interrupt : rd(h, work + offsetof(BtlWork, order));
}

// Limits on the list walks, so that a chain linked back on itself still ends.
constexpr int kMaxParty = 8, kMaxEnemies = 32, kMaxDeadScan = 64;
constexpr uint32_t kDown = 1u << kQzwalkDown, kUp = 1u << kQzwalkUp, kLeft = 1u << kQzwalkLeft,
                   kRight = 1u << kQzwalkRight, kCross = 1u << kQzwalkCross, kCircle = 1u << kQzwalkCircle;
// Steps are button masks, typed like those of a parsed plan.
constexpr uint32_t kGuard[3] = {32, 1, 16};  // circle, up, cross
// Button indices, not masks: battle_drive shifts 1 by them and follows each with a cross.
constexpr int kShufflePattern[8] = {3, 3, 3, 1, 2, 2, 2, 1};

// Ends a list walk at a null or wild pointer, before anything is read through it.
bool valid(uint32_t a) { return a >= 0x100001 && a <= 0x1FFFFFF; }
// Reads the aligned word and shifts the wanted byte down: an address ending in 2 takes bits 16 to
// 23.
uint32_t byte_at(const QzwalkHost* h, uint32_t a) { return (rd(h, a & ~3u) >> (8 * (a & 3))) & 0xFF; }
uint32_t table(const QzwalkHost* h, uint32_t foreign) { return foreign_word(h, foreign, QZWALK_SITE); }

// Passive skills that change an element's affinity (0 none); 475 is every element's second but 5.
constexpr uint32_t kAffinityPassives[8][4] = {{440, 441, 442, 443}, {444, 445, 446, 447}, {448, 449, 450, 451},
                                             {452, 453, 454, 455}, {456, 457, 458, 459}, {0, 0, 0, 0},
                                             {460, 461, 462, 0},   {463, 464, 465, 0}};
// Nibble numbers for level(), one per element; -1 means none and must not reach level(), where it
// would be a negative shift. Element 3 uses nibble 11, which is bits 12 to 15 of word32.
constexpr int kAffinityBreak[8] = {-1, 8, 9, 11, 10, -1, -1, -1};
constexpr int kAffinityWall[8] = {-1, 12, 13, 14, 15, -1, -1, -1};

// Takes nibble n (0 to 15) of the two words joined, with word32 on top. Values 1 to 7 are positive
// levels; from 8 up, 15 is subtracted, so 14 reads as -1, 8 as -7 and 15 as 0.
int level(const QzwalkUnitView& v, int n) {
  const uint64_t all = uint64_t(v.word28) | uint64_t(v.word32) << 32;
  const int x = int((all >> (4 * n)) & 0xF);
  return x < 8 ? x : x - 15;
}

bool living(const QzwalkUnitView& v) { return v.hp != 0; }

// The acting unit's slot in the party list, or -1.
int party_slot(const QzwalkHost* h, uint32_t work, uint32_t unit) {
  uint32_t u = rd(h, work + kPartyList);
  for (int i = 0; i < kMaxParty && valid(u); ++i, u = rd(h, u + kUnitNext))
    if (unit && u == unit) return i;
  return -1;
}

bool allowed(const QzwalkHost* h, uint32_t skill) {
  // Without the host's hook, ids below 440 pass; that is where the passive skills listed above
  // begin.
  return h->skill_active ? h->skill_active(h->user, int(skill)) != 0 : skill < 440;
}

bool in_battle(const QzwalkHost* h) { return task_node(h, "battle") != 0; }

// True for 3 frames out of 24 (0 to 2, 24 to 26, ...), so a press is released before the next one
// begins.
bool mash(uint32_t elapsed) { return elapsed % 24 < 3; }

}  // namespace

// Bits come in pairs for nibbles 0 to 4: the even bit asks for a raised level, the odd one for a
// lowered level, and one hit is enough. Bits 0x6 match when nibble 0 is lowered or nibble 1 is
// raised; 0 matches nothing.
int rule_buff_match(const QzwalkUnitView* v, uint32_t bits) {
  for (int k = 0; k < 5; ++k) {
    const int l = level(*v, k);
    if (((bits >> (2 * k)) & 1) && l > 0) return 1;
    if (((bits >> (2 * k + 1)) & 1) && l < 0) return 1;
  }
  return 0;
}

int battle_unit(const QzwalkHost* h, uint32_t unit, int enemy, QzwalkUnitView* v) {
  const uint32_t data = rd(h, unit + kUnitData);
  if (!valid(data)) return 0;
  const uint32_t flags = rd(h, data + kDataFlags);
  // Bit 2 of the flags is the unit's side, 1 for enemies. A unit of the wrong side returns 0 with
  // the view untouched.
  if (int((flags >> 2) & 1) != (enemy ? 1 : 0)) return 0;
  *v = QzwalkUnitView{};
  v->id = flags >> 16;
  const uint32_t w8 = rd(h, data + kDataHp);
  v->hp = w8 & 0xFFFF, v->sp = w8 >> 16;
  v->status = rd(h, data + kDataStatus);
  v->word20 = rd(h, data + kDataCharge), v->word28 = rd(h, data + kDataBuffs), v->word32 = rd(h, data + kDataBreaks);
  const uint32_t affinity = table(h, kAffinityTable), enemies = rd(h, kEnemyDataWord);
  // Party units, and enemies while either table cannot be found, keep all three element masks at
  // 0. Rule kind 10 then sees no block or resistance on them.
  if (!enemy || !affinity || !enemies) return 1;
  uint32_t skills[8];
  // Rows are the table's own 62 bytes, so a row's skills may start half a word in.
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t at = enemies + uint32_t(sizeof(DatEnemyRow)) * v->id + uint32_t(offsetof(DatEnemyRow, skills)) + 2 * i;
    skills[i] = half(h, at & ~3u, at & 3u);
  }
  // 0 marks an empty entry in the passive table, so it must not match an empty skill slot.
  const auto has = [&](uint32_t skill) {
    for (uint32_t s : skills)
      if (skill && s == skill) return true;
    return false;
  };
  const uint32_t type = half(h, data, kDataType);
  for (int e = 0; e < 8; ++e) {
    const uint32_t* passive = kAffinityPassives[e];
    uint32_t bits = 0;
    // Element 5 has no passives, not even 475, but its table word is still evaluated below.
    if (e != 5) {
      const auto granted = [&](uint32_t skill) {
        return skill && h->passive_granted && h->passive_granted(h->user, int(v->id), int(skill)) != 0;
      };
      if (has(passive[0]) || granted(passive[0])) bits |= 1;
      if (has(passive[1]) || has(475) || granted(passive[1]) || granted(475)) bits |= 2;
      if (has(passive[2]) || granted(passive[2])) bits |= 4;
      if (e <= 4 && (has(passive[3]) || granted(passive[3]))) bits |= 8;
    }
    // The range test comes first and keeps the -1 entries of the two nibble tables away from
    // level().
    const bool broken = e >= 1 && e <= 4 && level(*v, kAffinityBreak[e]) > 0;
    const bool wall = e >= 1 && e <= 4 && level(*v, kAffinityWall[e]) > 0;
    // Each type has a 32-byte row with a half word per element: type 3, element 2 is read at
    // offset 96 + 4.
    const uint32_t word = half(h, affinity + type * 32, uint32_t(2 * e));
    const uint32_t r = qzwalk_enemy_affinity(word, bits, (flags >> 9) & 1, broken, wall);
    // Bit 27 of the result means weak, bits 24 to 26 block in some form, and bit 28 resists.
    if (r & (1u << 27)) v->weak_mask |= uint16_t(1u << e);
    if (r & 0x07000000u) v->block_mask |= uint16_t(1u << e);
    if (r & (1u << 28)) v->resist_mask |= uint16_t(1u << e);
  }
  return 1;
}

// The caller's arrays need room for 8 party members and 32 enemies. Units that battle_unit refuses
// leave no gap, so an index here is not always the unit's place in the game's list.
void battle_view(const QzwalkHost* h, uint32_t work, QzwalkUnitView* party, int* party_count, QzwalkUnitView* enemies,
                 int* enemy_count) {
  *party_count = *enemy_count = 0;
  uint32_t u = rd(h, work + kPartyList);
  for (int i = 0; i < kMaxParty && valid(u); ++i, u = rd(h, u + kUnitNext))
    if (battle_unit(h, u, 0, &party[*party_count])) ++*party_count;
  // The enemy side's list holds the units themselves.
  uint32_t e = rd(h, work + kEnemyList);
  for (int i = 0; i < kMaxEnemies && valid(e) && *enemy_count < kMaxEnemies; ++i, e = rd(h, e + kUnitNext))
    if (battle_unit(h, e, 1, &enemies[*enemy_count])) ++*enemy_count;
}

// Fills values with the usable ids in list order and returns their number. The item range 769 to
// 1023 can give 255 ids, which sets the room the caller must provide. The character is written
// even when the list comes back empty.
int battle_list(const QzwalkHost* h, uint32_t work, int items, uint32_t* values, uint32_t* character) {
  // The acting character is the playing action's unit.
  const uint32_t action = acting_action(h, work);
  const uint32_t record = action ? rd(h, action + kActionUnit) : 0;
  *character = half(h, record, kUnitCharacter);
  const uint32_t skills = table(h, kSkillTable);
  int n = 0;
  // The skill must pass the host's check and carry bit 0x200 in the first word of its 40-byte
  // entry.
  const auto usable = [&](uint32_t s) { return s != 0 && allowed(h, s) && (rd(h, skills + 40 * s) & 0x200) != 0; };
  if (items) {
    const uint32_t item_table = table(h, kItemTable);
    if (!skills || !item_table) return 0;
    const uint32_t owned = foreign_at(h, kOwnedItems, QZWALK_SITE);
    for (uint32_t id = 769; id <= 1023; ++id) {
      if (!byte_at(h, owned + id)) continue;
      // An item is judged by the skill id at the start of its 68-byte entry, but it is the item's
      // own id that is listed.
      if (usable(half(h, item_table + 52328 + 68 * (id - 769), 0))) values[n++] = id;
    }
    return n;
  }
  // Character 1 takes the 48-byte set chosen by an index word. Characters 2 to 10 have 136-byte
  // records, with character 2 at offset 272 - 188 = 84; any other character has no list.
  uint32_t list = 0;
  if (*character == 1)
    list = foreign_at(h, kHeroSkills, QZWALK_SITE) +
           48 * half(h, foreign_at(h, kHeroSkillSet, QZWALK_SITE), 0);
  else if (*character >= 2 && *character <= 10)
    list = foreign_at(h, kPartySkills, QZWALK_SITE) + 136 * *character - 188;
  if (!list || !skills || (rd(h, record + offsetof(BtlUnit, packetCount)) & 0x00FF0000u)) return 0;  // its side byte
  for (uint32_t i = 0; i < 8; ++i) {
    // Slots that are empty or unusable are left out, so the positions in values are those the
    // cursor is counted in.
    const uint32_t s = half(h, list, 12 + 2 * i);
    if (usable(s)) values[n++] = s;
  }
  return n;
}

// Turns a skill or item step into signed cursor moves, positive for down. Returns 1 with the
// moves, or 0 with a message naming the entry and the first eight ids of the list.
int battle_list_key_moves(const QzwalkHost* h, uint32_t work, uint32_t step, int* moves, char* error, int size) {
  const int items = (step & kQzwalkStepItem) != 0;
  uint32_t values[256], character = 0;
  const int count = battle_list(h, work, items, values, &character);
  const uint32_t task = rd(h, kBpRootTask);
  const uint32_t panel = valid(task) ? rd(h, task + kPanelWork) : 0;
  int cursor = 0;
  // The menu's stored cursor is used only while the top four bits of this word are not all 0;
  // otherwise the moves are counted from the first entry.
  if (valid(panel) && (rd(h, kEventFlagWord) >> 28) != 0)
    cursor = int(rd(h, panel + kListCursor + uint32_t(sizeof(BpList)) * uint32_t(items)));
  if (qzwalk_battle_list_moves(values, count, cursor, step & 0xFFFF, moves)) return 1;
  std::string text;
  char part[96];
  snprintf(part, sizeof part, "%s:%#x is not in character %u's %s list (%d entries:", items ? "item" : "skill",
           step & 0xFFFF, character, items ? "Item" : "Skill", count);
  text = part;
  for (int i = 0; i < count && i < 8; ++i) {
    snprintf(part, sizeof part, " %#x", values[i]);
    text += part;
  }
  text += count > 8 ? " ...)" : ")";
  // The cap of 192 characters fits type_step's 200-byte buffer, and a size of 0 or less writes
  // nothing.
  snprintf(error, size_t(size > 0 ? size : 0), "%.192s", text.c_str());
  return 0;
}

// Returns 1 when cross may be pressed now, 0 when the wanted unit is listed but the cursor is
// elsewhere, and -1 when it is not listed in the wanted state.
int battle_bound_target(const QzwalkHost* h, uint32_t work, uint32_t id, int ally, int dead) {
  // The target selector is the playing action's candidate list.
  const uint32_t action = acting_action(h, work);
  const uint32_t selector = action ? rd(h, action + kSelectionCount) : 0;
  const uint32_t count = selector & 0xFFFF, cursor = selector >> 16;
  // Refuses a count or cursor that cannot be a real selection before any entry is read; an empty
  // list also ends here, as its cursor 0 is not below 0.
  if (count >= 13 || cursor >= count) return -1;
  int allies = 0;
  bool matched = false, on_cursor = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = rd(h, action + kSelectionEntries + 4 * i);
    const uint32_t unit = valid(entry) ? rd(h, entry + kActionUnit) : 0;
    const uint32_t data = valid(unit) ? rd(h, unit + kUnitData) : 0;
    if (!valid(data)) continue;
    const uint32_t flags = rd(h, data + kDataFlags);
    if (!(flags & 4)) ++allies;
    const uint32_t hp = rd(h, data + kDataHp) & 0xFFFF;
    // A living target needs some HP and status bit 0x80000 clear; a fallen one is known by its HP
    // of 0 alone.
    const bool state = dead ? hp == 0 : hp != 0 && !(rd(h, data + kDataStatus) & 0x80000);
    // The side bit is 1 for enemies, so an ally is looked for among units with side 0 and an enemy
    // among those with side 1.
    if (int((flags >> 2) & 1) != (ally ? 1 : 0) && (flags >> 16) == id && state) {
      matched = true;
      on_cursor = on_cursor || i == cursor;
    }
  }
  // An ally was asked for, but the selector offers only the other side, so the ally target does
  // not apply to this choice and the cross goes ahead.
  if (ally && allies == 0) return 1;
  if (!matched) return -1;
  if (on_cursor) return 1;
  const uint32_t skills = table(h, kSkillTable);
  if (!skills) return 0;
  // For skills whose byte 8 is 1 or 2 the cursor's place does not matter, as long as the wanted
  // unit is among the candidates.
  const uint32_t kind = byte_at(h, skills + 40 * (rd(h, action + kActionSkill) >> 16) + 8);
  return kind == 1 || kind == 2 ? 1 : 0;
}

int battle_enemy_charged(const QzwalkHost* h, uint32_t work, uint32_t id) {
  uint32_t e = rd(h, work + kEnemyList);
  for (int i = 0; i < kMaxEnemies && valid(e); ++i, e = rd(h, e + kUnitNext)) {
    const uint32_t data = rd(h, e + kUnitData);
    if (!valid(data) || (rd(h, data + kDataFlags) >> 16) != id) continue;
    // Several enemies can share an id, so the search goes on past a fallen or uncharged one.
    if ((rd(h, data + kDataHp) & 0xFFFF) != 0 && (rd(h, data + kDataCharge) & 0xC0000)) return 1;
  }
  return 0;
}

}  // namespace qzwalk

using namespace qzwalk;

// Finds the shortest way round a list that wraps; negative moves go up. With 10 entries, cursor 1
// and the value at 8, the way down is 7 and the way up 3, so the result is -3. Equal ways go down.
// A value not in the list returns 0 and leaves moves unset.
int qzwalk_battle_list_moves(const uint32_t* values, int count, int current, uint32_t value, int* moves) {
  if (current < 0 || current >= count) current = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] != value) continue;
    // Adding count before the second remainder keeps the distance non-negative when the entry lies
    // above the cursor.
    int m = ((i - current) % count + count) % count;
    if (count - m < m) m -= count;
    *moves = m;
    return 1;
  }
  return 0;
}

// The result keeps its flags in bits 24 to 31 and a percentage in the low half. The steps run in a
// fixed order, each seeing what the earlier ones left: table word, g, passives, break, wall.
uint32_t qzwalk_enemy_affinity(uint32_t a, uint32_t p, int g, int brk, int wall) {
  const uint32_t low = a & 0xFF;
  uint32_t r = ((a << 16) & 0xFF000000u) | low * 5;
  // Bits 8 to 15 of the table word move up to 24 to 31 and the low byte counts in steps of 5
  // percent: 0x0814 gives bit 27 and 20 * 5 = 100.
  if (low == 0) {
    if (a & (1u << 11)) r = (a << 16) + 125;
    else if (a & 0x2700) r = (a << 16) + 100;
    else if (a & (1u << 12)) r = (a << 16) + 50;
  }
  // With g set, the weakness bit is removed and the percentage becomes a plain 100.
  if ((r & (1u << 27)) && g) r = (r & 0xF7FF0000u) | 100;
  const uint32_t r2 = r;
  // Each passive clears bits 24 to 28 and the percentage before setting its own, and yields to
  // stronger results already there: resist gives way to any block, and the bit 24 block to those
  // of bits 25 and 26.
  if ((p & 1) && !(r & 0x07000000u)) r = (r & 0xE0FF0000u) | 0x10000032u;
  if ((p & 2) && !(r & 0x06000000u)) r = (r2 & 0xE0FF0000u) | 0x01000064u;
  if (p & 8) r = (r & 0xE0FF0000u) | 0x04000064u;
  else if ((p & 4) && !(r & (1u << 26))) r = (r & 0xE0FF0000u) | 0x02000064u;
  // A break removes resist and block alike and leaves 100 percent; a weakness is not touched.
  if (brk && (r & 0x17000000u)) r = (r & 0xE8FF0000u) | 100;
  // A wall turns a weak or plain result into resist at 50 percent and leaves a block alone. Coming
  // after the break it can still apply: 0x0100 gives 0x01000064, the break makes it 100, and the
  // wall then gives 0x10000032.
  if (wall && ((r & (1u << 27)) || !(r & 0xF7000000u))) r = (r & 0x00FF0000u) | 0x10000032u;
  return r;
}

// Returns the index of the first rule that matches, so the order of the lines is their priority,
// or -1. The ally or enemy it names is written only for the kinds that aim at a unit; otherwise
// both are 0.
int qzwalk_battle_rule_select(const QzwalkBattleRule* rules, int count, const QzwalkRuleRequest* q, uint32_t* ally,
                              uint32_t* enemy) {
  *ally = *enemy = 0;
  if (q->character < 1 || q->character > 8) return -1;
  const int parties = q->party_count < 8 ? q->party_count : 8, foes = q->enemy_count < 32 ? q->enemy_count : 32;
  // Stays null when the acting character is not in the party view; the kinds that test the
  // character itself then never match.
  const QzwalkUnitView* p = nullptr;
  for (int i = 0; i < parties && !p; ++i)
    if (q->party[i].id == q->character) p = &q->party[i];
  for (int i = 0; i < count && i < 32; ++i) {
    const QzwalkBattleRule& r = rules[i];
    // A character mask of 0 means everyone; otherwise bit 2 stands for character 3. Bit i of
    // skip_mask leaves out rule i.
    if ((r.characters && !((r.characters >> (q->character - 1)) & 1)) || ((q->skip_mask >> i) & 1)) continue;
    const uint32_t n = r.value;
    const QzwalkUnitView* hit = nullptr;
    bool match = false;
    const auto first_party = [&](auto test) {
      for (int k = 0; k < parties && !hit; ++k)
        if (test(q->party[k])) hit = &q->party[k];
      return hit != nullptr;
    };
    // Passes over fallen enemies by itself, unlike first_party, whose tests must ask for living
    // members where they need them.
    const auto first_enemy = [&](auto test) {
      for (int k = 0; k < foes && !hit; ++k)
        if (living(q->enemies[k]) && test(q->enemies[k])) hit = &q->enemies[k];
      return hit != nullptr;
    };
    switch (r.kind) {
      case 1:
        if ((match = first_party([](const QzwalkUnitView& v) { return v.hp == 0; }))) *ally = hit->id;
        break;
      case 2:
        // Picks the lowest HP below the limit, the earlier member on a tie: with a limit of 100
        // and HP of 120, 80 and 80, the second member is chosen.
        for (int k = 0; k < parties; ++k)
          if (living(q->party[k]) && q->party[k].hp < n && (!hit || q->party[k].hp < hit->hp)) hit = &q->party[k];
        if ((match = hit != nullptr)) *ally = hit->id;
        break;
      case 3: match = p && p->sp < n; break;
      case 4:
        // A charged enemy makes the rule match, but no target is named, so the cursor check falls
        // back to the character's own target.
        match = first_enemy([&](const QzwalkUnitView& v) { return v.id == n && (v.word20 & 0xC0000); });
        break;
      case 5: match = p && (p->status & n); break;
      case 6: match = p && rule_buff_match(p, n); break;
      case 7:
        if ((match = first_party([&](const QzwalkUnitView& v) { return living(v) && (v.status & n); }))) *ally = hit->id;
        break;
      case 8:
        if ((match = first_enemy([&](const QzwalkUnitView& v) { return v.id == n; }))) *enemy = n;
        break;
      // Mend: an element past the masks' bits matches nothing, where a shift of 32 or more was
      // undefined (a script's line gives 0 to 7 only: its parse refuses more, with the line).
      case 9:
        if (n < 32 && (match = first_enemy([&](const QzwalkUnitView& v) { return (v.weak_mask >> n) & 1; })))
          *enemy = hit->id;
        break;
      case 10:
        if (n < 32 &&
            (match = first_enemy([&](const QzwalkUnitView& v) { return !(((v.block_mask | v.resist_mask) >> n) & 1); })))
          *enemy = hit->id;
        break;
      case 11: match = p && !rule_buff_match(p, n); break;
      case 12:
        if ((match = first_enemy([&](const QzwalkUnitView& v) { return rule_buff_match(&v, n) != 0; }))) *enemy = hit->id;
        break;
      default: break;
    }
    if (match) return i;
    *ally = *enemy = 0;
  }
  return -1;
}

// Gives the one button that brings the prompt closer to its end, or 0 to wait; the caller asks
// again after each press.
uint32_t qzwalk_skill_prompt_buttons(const QzwalkSkillPrompt* p) {
  switch (p->state) {
    case 2:
      // Moves left until entry 8 is under the cursor, then confirms. An entry with its top bit set
      // or an empty entry mask means there is nothing to press yet.
      if (p->menu && !(p->entry & 0x80) && p->entry_mask) return p->entry == 8 ? kCross : kLeft;
      return 0;
    case 3:
      if (p->window) {
        // The wanted answer is 0 when the prompt is on its entry and 1 otherwise. With 0 wanted
        // and the window at 1, the first press is up, and the cross follows once it reads 0.
        const uint32_t d = p->on_entry ? 0 : 1;
        return p->window_value == d ? kCross : (d == 0 ? kUp : kDown);
      }
      // With no choice window open, state 3 is answered like a plain message.
      [[fallthrough]];
    case 0:
    case 1:
    case 6:
      return p->ready ? kCross : 0;
    default:
      return 0;
  }
}

namespace qzwalk {

namespace {

// Reads the Semblan skill prompt; false when it is not in a state the driver answers.
bool read_prompt(const QzwalkHost* h, QzwalkSkillPrompt* p) {
  const uint32_t task = task_node(h, "shdSemblanSkillSelectSe");
  const uint32_t work = task ? rd(h, task + offsetof(KwlnTask, work)) : 0;  // the prompt's work: no built record yet
  const uint32_t holder = work ? rd(h, work + 12) : 0;
  const uint32_t prompt = holder ? rd(h, holder + 56) : 0;
  if (!prompt) return false;
  *p = QzwalkSkillPrompt{};
  p->state = rd(h, work + 8);
  // Leaves states 0 to 3 and 6, the ones qzwalk_skill_prompt_buttons answers.
  if (p->state > 6 || p->state == 4 || p->state == 5) return false;
  p->menu = (rd(h, prompt + 1332) & 0x800) != 0;
  p->entry = byte_at(h, prompt + 136);
  p->entry_mask = half(h, prompt, 688 + (prompt & 2));
  p->on_entry = half(h, work, 6) == half(h, prompt, 242);
  const uint32_t index = rd(h, kPromptWindowIndex), state = rd(h, kPromptWindowState);
  // Without an open window, ready and window keep the false they were reset to, so states 0, 1, 3
  // and 6 press nothing.
  if ((state == 1 || state == 2) && index <= 255) {
    const uint32_t window = rd(h, foreign_at(h, kPromptWindows, QZWALK_SITE) + 32 * index);
    if (window) {
      p->ready = (rd(h, window + 36) & 0xFF) == 1;
      p->window_value = half(h, window, 74);
      p->window = half(h, window, 72) == 2 && half(h, window, 78) == 2;
    }
  }
  return true;
}

const QzwalkBattleRule* current_turn(const QzwalkBattleDriver& d) {
  // -2 stands for the turn the host supplied, -1 for no turn, and other values index the script's
  // own turns.
  if (d.turn_index == -2) return &d.host_turn;
  return d.turn_index >= 0 ? &d.turns[d.turn_index] : nullptr;
}
uint32_t turn_number(const QzwalkBattleDriver& d) {
  // Counts from 1, with the host's turns after the script's. host_turns has already been raised
  // when this is asked, so with 3 script turns the first host turn is number 4.
  return d.turn_index == -2 ? uint32_t(d.host_turns + d.turn_count) : uint32_t(d.turn_index + 1);
}

// A step of a rule or turn that is not in the character's current lists.
bool unusable(const QzwalkBattleRule& r, const uint32_t* skills, int nskills, const uint32_t* items, int nitems) {
  for (int i = 0; i < r.step_count; ++i) {
    const uint32_t s = r.steps[i];
    // Plain button steps need no list entry and cannot rule a plan out.
    if (!(s & (kQzwalkStepSkill | kQzwalkStepItem))) continue;
    const uint32_t* list = (s & kQzwalkStepItem) ? items : skills;
    const int n = (s & kQzwalkStepItem) ? nitems : nskills;
    bool found = false;
    for (int k = 0; k < n && !found; ++k) found = list[k] == (s & 0xFFFF);
    if (!found) return true;
  }
  return false;
}

// Starts a turn of the acting character; false when the script failed.
bool start_turn(QzwalkScript* s, const QzwalkHost* h, uint32_t work, uint32_t action, uint32_t unit, int slot,
                uint32_t frame) {
  QzwalkBattleDriver& d = s->driver;
  d.turn_active = 1;
  d.step_frame = frame;
  d.turn_action = action;
  d.step = 0;
  d.target_retries = 0;
  d.repeat = -1;
  d.press_until = 0;
  // Kept per party slot, so each member has a first turn of its own in a battle.
  d.first_turn = !d.first_done[slot];
  // The unit's number counts from 1, the driver's from 0.
  d.character = int32_t(half(h, unit, 164)) - 1;
  // A guard character mask of 0 means everyone. The guard is chosen only while the named enemy is
  // charged and alive.
  d.guard_pending = d.guard_id && (d.guard_characters == 0 || (d.character >= 0 && d.character < 32 &&
                                                               ((d.guard_characters >> d.character) & 1))) &&
                    battle_enemy_charged(h, work, d.guard_id);
  d.rule = -1;
  d.ally_target = d.enemy_target = 0;
  d.turn_index = -1;
  // A turn that type_step gave back is taken up again before next_turn moves on; this also works
  // for -2, since host_turn still holds the host's line.
  if (d.pending_turn != -1) {
    d.turn_index = d.pending_turn;
    d.pending_turn = -1;
  } else if (d.next_turn < d.turn_count) {
    d.turn_index = d.next_turn++;
  } else if (h->battle_turn) {
    char text[512] = {};
    // The host is asked for its line by an index that carries on after the script's turns;
    // returning 0 leaves the choice to the guard, rules or plans.
    if (h->battle_turn(h->user, d.host_turns + d.turn_count, text, int(sizeof text))) {
      text[sizeof text - 1] = 0;
      if (strncmp(text, "battleturn:", 11) != 0 || !qzwalk_battle_turn_parse(text + 11, &d.host_turn)) {
        fail(s, h, "the host's battle turn is not a battleturn: line");
        return false;
      }
      d.turn_index = -2;
      ++d.host_turns;
    }
  }
  if (const QzwalkBattleRule* t = current_turn(d)) {
    // A written turn outranks the guard. Clearing the flag here also matters to plan_of, which
    // looks at the guard first.
    d.guard_pending = 0;
    if (t->kind == 13 || t->kind == 1) d.ally_target = t->value;
    if (t->kind == 8) d.enemy_target = t->value;
    log_line(h, "battle turn %u for character %u", turn_number(d), uint32_t(d.character + 1));
  } else if (!d.guard_pending && d.rule_count > 0) {
    QzwalkRuleRequest q{};
    q.character = uint32_t(d.character + 1);
    battle_view(h, work, q.party, &q.party_count, q.enemies, &q.enemy_count);
    uint32_t skills[256], items[256], character = 0;
    const int nskills = battle_list(h, work, 0, skills, &character);
    const int nitems = battle_list(h, work, 1, items, &character);
    // Rules with an entry the character cannot use now are skipped, so a later rule may match
    // instead. The limit of 16 rules keeps the shift within the mask.
    for (int i = 0; i < d.rule_count; ++i)
      if (unusable(d.rules[i], skills, nskills, items, nitems)) q.skip_mask |= 1u << i;
    d.rule = qzwalk_battle_rule_select(d.rules, d.rule_count, &q, &d.ally_target, &d.enemy_target);
    if (d.rule >= 0)
      log_line(h, "battle rule %d for character %u (ally %u, enemy %u)", d.rule + 1, uint32_t(d.character + 1),
               d.ally_target, d.enemy_target);
  }
  // A guard or a matched rule does not use up the first plan; it stays due for the member's next
  // turn.
  if (!d.guard_pending && d.rule < 0) d.first_done[slot] = 1;
  return true;
}

// The plan being typed in the active turn.
void plan_of(const QzwalkBattleDriver& d, const uint32_t** steps, int* count) {
  if (d.guard_pending) {
    *steps = kGuard, *count = 3;
  } else if (const QzwalkBattleRule* t = current_turn(d)) {
    *steps = t->steps, *count = t->step_count;
  } else if (d.rule >= 0) {
    *steps = d.rules[d.rule].steps, *count = d.rules[d.rule].step_count;
  } else {
    const bool own = d.character >= 0 && d.character < kQzwalkCharacters;
    // The general plan is the default, and the character's own plan replaces it when it has at
    // least one step.
    if (d.first_turn) {
      *steps = d.first_plan, *count = d.first_count > 0 ? d.first_count : 0;
      if (own && d.character_first_counts[d.character] >= 1)
        *steps = d.character_first_plans[d.character], *count = d.character_first_counts[d.character];
    } else {
      *steps = d.plan, *count = d.plan_count;
      if (own && d.character_counts[d.character] >= 1)
        *steps = d.character_plans[d.character], *count = d.character_counts[d.character];
    }
  }
}

// Types the next step of the active turn; false when the script failed.
bool type_step(QzwalkScript* s, const QzwalkHost* h, uint32_t work, uint32_t action_state, uint32_t frame) {
  QzwalkBattleDriver& d = s->driver;
  const uint32_t* steps = nullptr;
  int count = 0;
  plan_of(d, &steps, &count);
  if (d.step >= count) {
    // All steps are typed, yet the turn is still open 601 frames after its schedule's base, so it
    // is typed again from the start.
    if (frame - d.step_frame >= 601 && d.turn_active) {
      d.turn_active = 0;
      // Moved back by the delay, so battle_drive need not wait it out a second time.
      d.ready_frame -= d.delay;
      if (d.turn_index != -1) d.pending_turn = d.turn_index;
    }
    return true;
  }
  // Steps are due 14 frames apart from step_frame: 0, 14, 28 and so on. Code that delays a step
  // shifts step_frame instead.
  if (frame < d.step_frame + 14 * uint32_t(d.step)) return true;
  const uint32_t step = steps[d.step];
  if (step & (kQzwalkStepSkill | kQzwalkStepItem)) {
    // -1 means the moves for this step are not worked out yet. The cursor is read once, before the
    // first move, and the moves are then counted down.
    if (d.repeat == -1) {
      int moves = 0;
      char error[200] = {};
      if (!battle_list_key_moves(h, work, step, &moves, error, int(sizeof error))) {
        fail(s, h, error);
        return false;
      }
      d.move_button = moves >= 0 ? kDown : kUp;
      d.repeat = abs(moves);
    }
    if (d.repeat > 0) {
      d.mask = d.move_button;
      --d.repeat;
      // Puts the next move 14 frames later without advancing the step. Two moves at step 1 are
      // pressed at 14 and 28, slot 42 presses nothing, and step 2 comes at 56.
      d.step_frame += 14;
    } else {
      ++d.step;
      d.repeat = -1;
      d.mask = 0;
    }
    d.press_until = frame + 5;
    return true;
  }
  // A button step, with the target check before a confirming cross.
  uint32_t target = 0;
  int ally = 0;
  const char* whose = nullptr;  // "ally" or "enemy" of a rule's or turn's target
  if (d.ally_target) target = d.ally_target, ally = 1, whose = "ally";
  else if (d.enemy_target) target = d.enemy_target, whose = "enemy";
  else if (d.character >= 0 && d.character < kQzwalkCharacters) target = d.targets[d.character];
  // Only a cross in action state 6 is checked, the state in which the target selector is up; the
  // guard plan goes through unchecked.
  if ((step & kCross) && !d.guard_pending && target && action_state == 6) {
    const QzwalkBattleRule* t = current_turn(d);
    const QzwalkBattleRule* from = t ? t : (d.rule >= 0 ? &d.rules[d.rule] : nullptr);
    // Kind 1 aims at a fallen member, so the search wants HP 0.
    const int bound = battle_bound_target(h, work, target, ally, from && from->kind == 1);
    if (bound == 0 && d.target_retries < 12) {
      ++d.target_retries;
      d.mask = kRight;
      d.press_until = frame + 5;
      // Chosen so that the same step comes due again 14 frames from now: step 3 at frame 100 gives
      // 114 - 42 = 72, and 72 + 42 = 114.
      d.step_frame = frame + 14 - 14 * uint32_t(d.step);
      return true;
    }
    // Either the target is not in the selector, or 12 presses to the right did not bring the
    // cursor to it; the script fails rather than confirm another unit.
    if (bound != 1) {
      char text[200];
      const bool absent = bound == -1;
      if (whose && t)
        snprintf(text, sizeof text, "battle turn %u's %s %u is %s", turn_number(d), whose, target,
                 absent ? "absent from TARGET" : "not reachable with TARGET input");
      else if (whose && d.rule >= 0)
        snprintf(text, sizeof text, "battle rule %d's %s %u is %s", d.rule + 1, whose, target,
                 absent ? "absent from TARGET" : "not reachable with TARGET input");
      else
        snprintf(text, sizeof text, "battle target%u=%u is %s", uint32_t(d.character + 1), target,
                 absent ? "dead or absent from TARGET" : "not reachable with TARGET input");
      fail(s, h, text);
      return false;
    }
  }
  d.mask = step;
  ++d.step;
  d.target_retries = 0;
  d.press_until = frame + 5;
  return true;
}

}  // namespace

// Returns 1 when the command is done and 0 to be called again, or after a failure recorded in the
// script.
int battle_command(QzwalkScript* s, const QzwalkHost* h, uint32_t, uint32_t elapsed, uint32_t* buttons) {
  const QzwalkCommand& c = s->commands[s->index];
  QzwalkBattleDriver& d = s->driver;
  switch (c.kind) {
    case kQzwalkBattle:
      battle_parse(c.text + strlen("battle:"), &d);
      // Differs from the states the driver expects, so battle_drive notes a fresh state_frame on
      // its next pass.
      d.last_state = -2;
      d.rule = d.turn_index = d.pending_turn = d.repeat = -1;
      return 1;
    case kQzwalkBattleRuleCmd:
    case kQzwalkBattleTurnCmd: {
      const bool rule = c.kind == kQzwalkBattleRuleCmd;
      if (!d.active) {
        fail(s, h, rule ? "battlerule: needs an active battle: driver" : "battleturn: needs an active battle: driver");
        return 0;
      }
      // Checked before the count is used as an index, so a full array is never written past.
      if (rule ? d.rule_count == 16 : d.turn_count == 256) {
        fail(s, h, rule ? "more than 16 battlerule: lines" : "more than 256 battleturn: lines");
        return 0;
      }
      if (rule) qzwalk_battle_rule_parse(c.text + strlen("battlerule:"), &d.rules[d.rule_count++]);
      else qzwalk_battle_turn_parse(c.text + strlen("battleturn:"), &d.turns[d.turn_count++]);
      return 1;
    }
    default:
      break;
  }
  // "waitbtl:".
  const uint32_t work = rd(h, kQzwalkBattleWorkWord);
  const bool battle = in_battle(h) && work;
  // Mode 2 waits for every enemy with the given id to fall: at least one must be found, none may
  // have HP left, and the list must have been followed to its null end within 64 nodes.
  if (c.mode == 2) {
    if (!battle) return 0;
    bool found = false, alive = false, ended = false;
    uint32_t e = rd(h, work + kEnemyList);
    for (int i = 0; i < kMaxDeadScan; ++i, e = rd(h, e + kUnitNext)) {
      if (!e) {
        ended = true;
        break;
      }
      const uint32_t data = rd(h, e + kUnitData);
      if (!data || (rd(h, data + kDataFlags) >> 16) != c.second) continue;
      found = true;
      alive = alive || (rd(h, data + kDataHp) & 0xFFFF) != 0;
    }
    return found && !alive && ended;
  }
  if (!battle) {
    s->waitbtl_count = 0;
    // Outside a battle, cross is tapped to get through whatever stands before it.
    if (mash(elapsed)) *buttons = kCross;
    return 0;
  }
  const uint32_t state = rd(h, work + kMainState), action = acting_action(h, work);
  const uint32_t unit = action ? rd(h, action + kActionUnit) : 0, action_state = action ? half(h, action, kActionState) : 0;
  const bool held = (rd(h, work + kWorkFlags) & kBtlFlagResetsPending) != 0, message = text_window_open(h, 0) != 0;
  const bool ready = state == 8 && action_state == 5 && !held && !message && party_slot(h, work, unit) >= 0 &&
                     (c.second == 0 || half(h, unit, kUnitCharacter) == c.second);
  s->waitbtl_count = ready ? s->waitbtl_count + 1 : 0;
  // The menu must be ready for 40 calls in a row; one call without it starts the count again.
  if (s->waitbtl_count > 39) return 1;
  if (mash(elapsed)) {
    if (state != 8) *buttons = kCross;
    else if (action_state == 30) *buttons = kCircle;
    else if (message && action_state != 5 && action_state != 6) *buttons = kCross;
  }
  return 0;
}

// Outside a battle the caller's buttons pass through unchanged; inside one they are replaced by
// the driver's own mask, or by 0 after a failure.
uint32_t battle_drive(QzwalkScript* s, const QzwalkHost* h, uint32_t frame, uint32_t buttons) {
  QzwalkBattleDriver& d = s->driver;
  if (!in_battle(h)) {
    d.in_battle = 0;
    d.last_state = -2;
    d.menu_ready = 0;
    // The next battle begins again with the first-turn plans.
    memset(d.first_done, 0, sizeof d.first_done);
    return buttons;
  }
  d.in_battle = 1;
  const uint32_t work = rd(h, kQzwalkBattleWorkWord);
  const int32_t state = work ? int32_t(rd(h, work + kMainState)) : 0;
  if (state != d.last_state) {
    d.last_state = state;
    d.state_frame = frame;
  }
  const uint32_t action = work ? acting_action(h, work) : 0;
  const uint32_t unit = action ? rd(h, action + kActionUnit) : 0, action_state = action ? half(h, action, kActionState) : 0;
  const bool held = work && (rd(h, work + kWorkFlags) & kBtlFlagResetsPending);
  const int slot = work ? party_slot(h, work, unit) : -1;
  // A turn belongs to one action record. When another action is playing, what is left of the plan
  // is dropped, since its steps would land in another unit's menu.
  if (d.turn_active && action != d.turn_action) {
    d.turn_active = 0;
    d.menu_ready = 0;
    d.press_until = 0;
  }
  // Action state 6 counts as ready only within a turn the driver itself started, so target
  // selection does not end the turn being typed.
  const bool ready = (action_state == 5 || (action_state == 6 && d.turn_active && action == d.turn_action)) && !held &&
                     slot >= 0 && state == 8 && frame - d.state_frame >= d.skip;
  // On each change of readiness the turn is dropped and the delay starts anew.
  if (int32_t(ready) != d.menu_ready) {
    d.menu_ready = ready;
    d.turn_active = 0;
    d.press_until = 0;
    d.ready_frame = frame;
  }
  QzwalkSkillPrompt prompt;
  if (state == 16 && !ready && read_prompt(h, &prompt)) {
    // At most one press each 10 frames, held for 5, so the prompt sees a release between presses.
    if (frame >= d.prompt_next) {
      if (const uint32_t m = qzwalk_skill_prompt_buttons(&prompt)) {
        d.mask = m;
        d.press_until = frame + 5;
        d.prompt_next = frame + 10;
      }
    }
  } else if (ready) {
    // type_step runs in the same call as a successful start, so the first step goes out without
    // losing a frame.
    if (!d.turn_active && frame - d.ready_frame >= d.delay && !start_turn(s, h, work, action, unit, slot, frame))
      return 0;
    if (d.turn_active && !type_step(s, h, work, action_state, frame)) return 0;
  } else if (task_node(h, "battle_shuffle") && !(d.semblan_modal && task_node(h, "shdSemblanStatusDraw"))) {
    if (frame >= d.shuffle_next) {
      const int step = d.shuffle_step++;
      // Even steps press the pattern's button and odd ones confirm: steps 0, 1 and 2 give index 3,
      // cross, index 3, and after 16 steps the pattern starts over.
      d.mask = (step & 1) ? kCross : 1u << kShufflePattern[(step / 2) % 8];
      d.press_until = frame + 5;
      d.shuffle_next = frame + 45;
    }
  } else {
    // Away from the shuffle the pattern is rewound, and cross is tapped every 24 frames to move
    // the battle along.
    d.shuffle_step = 0;
    if (frame >= d.out_next) {
      d.mask = kCross;
      d.press_until = frame + 5;
      d.out_next = frame + 24;
    }
  }
  // A press lasts 5 frames, from the one that set it; after that 0 releases the button, so the
  // next press counts as a new one.
  return frame < d.press_until ? d.mask : 0;
}

}  // namespace qzwalk
