// The rule lookups of the arms-combine and the requests: a Semblan's dominant stat, the event flag
// of a skill, the key rules with their level rows, the level bands and Semblan rows of the console
// executable's data, and matching and granting the hero's equipment by an item reference.
#include <array>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

// Answers rule questions about Semblans, skills and equipment from tables, and grants equipment.
// The skill flags come from an array built at compile time; the other rules are read from guest
// memory as pairs of first record and count, which table_at turns into a typed view for linear
// searches where the first match wins. Key rules depend on the dominant stat, while level rows and
// bands depend on the Semblan's level. Item references pack id, effect and rank into one integer,
// which the matching and granting functions unpack alike.
constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kBagEntries = 300;

// Event flags of skills 19..246 (0: the skill has none).
constexpr int32_t kFirstFlaggedSkill = 19, kFlaggedSkillCount = 228;
// Expands runs of consecutive skills into one entry per skill. {50, 4739, 3} gives skills 50, 51
// and 52 the flags 4739, 4740 and 4741, stored from index 50 - 19 = 31. Skills between the runs
// keep 0.
constexpr std::array<uint16_t, kFlaggedSkillCount> make_skill_flags() {
  std::array<uint16_t, kFlaggedSkillCount> t{};
  struct Run {
    int32_t skill, flag, count;
  };
  constexpr Run runs[] = {{19, 4736, 3},  {50, 4739, 3},  {82, 4751, 3},  {114, 4748, 3}, {146, 4745, 3},
                          {178, 4742, 3}, {210, 4754, 3}, {242, 4757, 2}, {246, 4759, 1}};
  for (const Run& r : runs)
    for (int32_t i = 0; i < r.count; ++i) t[r.skill - kFirstFlaggedSkill + i] = static_cast<uint16_t>(r.flag + i);
  return t;
}
constexpr auto kSkillFlags = make_skill_flags();

template <class T>
struct Table {
  const T* rows;
  uint32_t count;
};
// A zero address or a zero count gives an empty view, so the searches need no check of their own.
template <class T>
Table<T> table_at(GuestAddress pair) {
  const GuestAddress first = qz_guest_read32(pair);
  const uint32_t count = qz_guest_read32(pair + 4);
  return {first && count ? qz_guest_ptr<const T>(first) : nullptr, first ? count : 0};
}
// Both bounds are inclusive, and where ranges overlap the earlier row wins. The Semblan must not
// be null when the table has rows.
template <class T>
const T* first_in_level(Table<T> t, const DatSemblan* s) {
  for (uint32_t i = 0; i < t.count; ++i)
    if (t.rows[i].lowest <= s->level && s->level <= t.rows[i].highest) return &t.rows[i];
  return nullptr;
}

}  // namespace

int32_t FUN_004016d0(const DatSemblan* semblan) {
  int16_t s[5];
  for (int32_t k = 0; k < 5; ++k) s[k] = static_cast<int16_t>(FUN_00173a00(semblan, k));
  // True when stat k is strictly greater than every stat before it. Testing from 4 downwards
  // therefore finds the highest, and a tie goes to the lower index: 10, 12, 12, 5, 12 gives 2, for
  // stat 1.
  auto beats = [&](int32_t k) {
    for (int32_t j = 0; j < k; ++j)
      if (s[k] <= s[j]) return false;
    return true;
  };
  if (beats(4)) return 16;
  if (beats(3)) return 8;
  if (beats(2)) return 4;
  if (s[0] > s[1]) return 1;
  // A shared lead of stats 0 and 1 sets both their bits, so it satisfies rules that ask for either
  // one.
  return s[0] == s[1] ? 3 : 2;
}

int32_t fclShopFindSkillFlag(int32_t skill) {
  // The unsigned 16-bit index lets one comparison check both ends: skill 18 wraps to 65535 and
  // skill 247 gives 228, and both are answered with 0.
  const uint16_t index = static_cast<uint16_t>(skill - kFirstFlaggedSkill);
  return index < kFlaggedSkillCount ? kSkillFlags[index] : 0;
}
int32_t FUN_00401800(int32_t skill) { return fclShopFindSkillFlag(skill); }

const FclShopKeyRule* fclShopFindKeyRule(int32_t key, const DatSemblan* semblan) {
  const auto rules = table_at<FclShopKeyRule>(kFclKeyRuleTableWord);
  // Worked out once before the search. A rule fits when its mask shares at least one bit with this
  // value, and only the low 16 bits of the key are compared.
  const uint32_t dominant = static_cast<uint32_t>(FUN_004016d0(semblan));
  for (uint32_t i = 0; i < rules.count; ++i)
    if (rules.rows[i].key == static_cast<uint16_t>(key) && (rules.rows[i].statMask & dominant)) return &rules.rows[i];
  return nullptr;
}

const FclShopLevelRow* FUN_00401c90(const uint32_t* pair, const DatSemblan* semblan) {
  // The pair is converted back to a guest address because table_at reads through guest memory, so
  // it must lie there and cannot be a host local.
  return first_in_level(table_at<FclShopLevelRow>(qz_h2g(pair)), semblan);
}

const FclShopLevelBand* FUN_00401cf0(const DatSemblan* semblan) {
  if (!semblan) {
    // Mend: reported and answered with none instead of reading through the null record.
    Q_Assert(kMiscSource, 0);
    return nullptr;
  }
  return first_in_level(table_at<FclShopLevelBand>(kFclLevelBandTableWord), semblan);
}

const FclShopSemblanRow* FUN_00401d90(const DatSemblan* semblan) {
  const auto rows = table_at<FclShopSemblanRow>(kFclSemblanRowTableWord);
  for (uint32_t i = 0; i < rows.count; ++i)
    if (static_cast<uint16_t>(rows.rows[i].id) == semblan->id) return &rows.rows[i];
  return nullptr;
}

// ---- Equipment by item reference ----

int32_t FUN_00402510(int32_t reference, int32_t slot, int32_t flags, int32_t bag) {
  // Example: 0x03120045 unpacks to id 0x45, effect 0x12 and rank 3.
  const uint32_t ref = static_cast<uint32_t>(reference), f = static_cast<uint32_t>(flags);
  const uint16_t id = static_cast<uint16_t>(ref);
  const uint32_t effect = (ref >> 16) & 0xFF, rank = (ref >> 24) & 0x0F;
  if (static_cast<uint16_t>(datGetEquipmentId(1, bag)) != id) return 0;
  if (!(f & kFclMatchWorn)) {
    // A slot of -1 means the slot of the item's own category. The entry worn there does not match
    // unless the flags allow worn items.
    const int32_t s = slot == -1 ? datGetItemCategory(id) : slot;
    if (static_cast<int16_t>(datGetEquipmentIdx(1, s)) == bag) return 0;
  }
  const uint32_t entry_rank = static_cast<uint32_t>(datGetEquipmentRank(1, bag));
  // The exact rank test comes first, so the at-most limit further down widens the match only
  // together with the any-rank flag: with both set and rank 3 asked for, an entry of rank 2 passes
  // and one of rank 4 fails.
  if (!(f & kFclMatchAnyRank) && entry_rank != rank) return 0;
  if (!(f & kFclMatchAnyEffect) && static_cast<uint32_t>(datGetEquipmentEffect(1, bag)) != effect) return 0;
  if ((f & kFclMatchRankAtMost) && entry_rank > rank) return 0;
  return 1;
}

int32_t FUN_004026b0(int32_t reference, int32_t count, int32_t flags) {
  const uint32_t ref = static_cast<uint32_t>(reference), f = static_cast<uint32_t>(flags);
  const uint16_t id = static_cast<uint16_t>(ref);
  const uint32_t effect = (ref >> 16) & 0xFF, rank = (ref >> 24) & 0x0F;
  // Category 4 items report success without adding any equipment.
  if (datGetItemCategory(id) == 4) return 1;
  // Checked for the whole count before anything is added, so a grant is never cut short for lack
  // of room: with 298 entries held, a count of 3 returns 0 and adds none.
  if (kBagEntries - datCountEquipments(1) < count) return 0;
  for (int32_t i = 0; i < count; ++i) {
    if ((f & kFclGrantDrawRandom) && (rank || (f & kFclGrantDrawAlways))) (void)fclShopMenuPanelCalls().random();
    DatEquipEntry e{};
    datCreateEquipmentRolled(id, &e);
    // The effect rolled at creation is replaced by the reference's own unless the caller asks to
    // keep it.
    if (!(f & kFclGrantRolledEffect)) e.effect = static_cast<uint8_t>(effect);
    datAddHeroEquipment(&e);
  }
  return 1;
}

// ---- Skill flags of items ----

// The item's skill is the skill its weapon record teaches; other items have none.
static int32_t item_skill_flag(int32_t item) {
  const DatWeaponRecord* w = datGetWeaponRecord(item);
  return w ? fclShopFindSkillFlag(w->skill) : 0;
}

// Gives 1 only when the item's skill has a flag that is not set yet; items without a flag give 0.
int32_t fclShopIsSkillFlagNew(int32_t item) {
  const int32_t flag = item_skill_flag(item);
  return flag && !datGetFlag(flag) ? 1 : 0;
}

// Returns 0 whether or not a flag was set, so the result tells the caller nothing.
int32_t fclShopSetSkillFlag(int32_t item) {
  if (const int32_t flag = item_skill_flag(item)) datSetFlag(flag, 1);
  return 0;
}

QZ_NATIVE(0x4016D0, FUN_004016d0, "ip");
QZ_NATIVE(0x401800, FUN_00401800, "ii");
QZ_NATIVE(0x401C90, FUN_00401c90, "ppp");
QZ_NATIVE(0x401CF0, FUN_00401cf0, "pp");
QZ_NATIVE(0x401D90, FUN_00401d90, "pp");
QZ_NATIVE(0x402510, FUN_00402510, "iiiii");
QZ_NATIVE(0x4026B0, FUN_004026b0, "iiii");
