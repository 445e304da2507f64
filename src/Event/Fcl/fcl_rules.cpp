// The fusion rules: result calculation by recipes and arcana tables, the pickers within an arcana,
// skill inheritance, the accident, wild-card and heart-item rolls, the recipe availability and
// matching against the stock, and the fusion's lookups. No state is kept between calls.
#include <cstring>
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Event/Fcl/fcl_combine.h"
#include "Event/Fcl/fcl_rules_internal.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "fclCombineMisc.c";
// Lines of the precondition reports.
constexpr int kLineNullRecord = 190, kLineMode = 214, kLineNullIngredient = 236, kLineArcanaZero = 355,
              kLineNoCandidate = 470, kLineTriangleArcana = 560, kLineNoIngredients = 702, kLineSet = 880;

// Mode m takes m + 2 ingredients, and the recipe code relies on the same relation when it demands
// set + 2 matches. A change here has to be made there too.
constexpr int32_t kIngredientCounts[kFclCombineModeCount] = {2, 3, 4, 5, 6};
constexpr int kPickedIds = 192;  // a picker never returns an id of 192 or above
constexpr int kArcanaColumns = 22;

// ---- Tables held by the program ----

struct Rule {
  // Number handed to datGetFlag. How its value is read depends on the entry's place in the table,
  // as allowed() shows.
  int32_t flag;
  int16_t id;
  int16_t kind;
};
static_assert(sizeof(Rule) == 8);
// Entries 0 to 32 hold the openable ids with their own flags, entry 33 is the one closing rule,
// and entries 34 to 66 repeat the same ids under the shared flag: 33 + 1 + 33 = 67.
constexpr int kRuleCount = 67, kRuleClosedBy = 33, kOpenedIds = 33;
constexpr int32_t kFlagEpilogueRules = 4101;

struct RuleTable {
  Rule e[kRuleCount];
};
// Gives each openable id two entries, k and 34 + k, so either flag opens it. Id 2 sits in entry 0
// with flag 4832 and in entry 34 with flag 4101.
constexpr RuleTable make_rules() {
  constexpr int16_t ids[kOpenedIds] = {2,   48,  8,   62,  28,  34,  21,  77,  55,  63,  69,
                                       57,  84,  90,  160, 104, 111, 117, 118, 139, 138, 140,
                                       97,  29,  10,  64,  107, 113, 147, 151, 155, 163, 158};
  // Paired with ids by position: flags[1] = 516 belongs to ids[1] = 48. Inserting into one list
  // alone shifts the pairs after it.
  constexpr int32_t flags[kOpenedIds] = {4832, 516, 522, 523, 519, 520, 521, 526, 525, 528, 529,
                                         524,  531, 4833, 533, 534, 535, 536, 537, 538, 4834, 530,
                                         545,  546, 547, 548, 549, 550, 560, 561, 562, 563, 564};
  RuleTable t{};
  for (int k = 0; k < kOpenedIds; ++k) {
    t.e[k] = {flags[k], ids[k], 2};
    t.e[kRuleClosedBy + 1 + k] = {kFlagEpilogueRules, ids[k], 2};
  }
  // Id 169 is not among the openable ids, so this entry alone decides it: the result stays closed
  // while flag 566 is 0.
  t.e[kRuleClosedBy] = {566, 169, 1};
  return t;
}
constexpr RuleTable sFclCombineRules = make_rules();

// Recipes: all ingredients match by id, none is required, none gives skills.
constexpr FclCombineRecipe recipe(uint16_t result, std::initializer_list<uint16_t> ids) {
  // Value initialisation leaves the unused ingredient and skill words at 0, which the matching and
  // skill loops skip.
  FclCombineRecipe r{};
  r.result = result;
  int k = 0;
  for (uint16_t id : ids) r.ingredients[k++] = id;
  return r;
}
// Within a set the order is a priority, because fclCombineFuseSpecial takes the first recipe that
// matches and is allowed.
const FclCombineRecipe sFclRecipes2Way[] = {recipe(112, {9, 133}), recipe(138, {1, 90})};
const FclCombineRecipe sFclRecipes3Way[] = {recipe(69, {75, 72, 70})};
// Each recipe here names four ids, the set + 2 matches that set 2 demands. A recipe with fewer
// could not be completed.
const FclCombineRecipe sFclRecipesCross[] = {
    recipe(34, {103, 101, 100, 99}), recipe(113, {78, 80, 82, 83}), recipe(140, {98, 47, 40, 142}),
    recipe(91, {110, 46, 10, 43}),   recipe(127, {128, 9, 95, 26}), recipe(107, {110, 95, 108, 109}),
    recipe(119, {29, 7, 6, 44}),     recipe(63, {38, 87, 30, 17}),
};
const FclCombineRecipe sFclRecipesPentagon[] = {
    recipe(36, {35, 53, 13, 73, 102}),     recipe(84, {89, 87, 86, 85, 88}),  recipe(118, {120, 100, 137, 128, 135}),
    recipe(166, {117, 141, 104, 106, 94}), recipe(162, {108, 93, 161, 154, 84}),
};
// The last recipe makes 169, the id under the closing rule, so a full match still yields nothing
// while flag 566 is 0.
const FclCombineRecipe sFclRecipesHexagon[] = {
    recipe(2, {1, 129, 12, 119, 65, 4}),        recipe(139, {137, 136, 134, 135, 165, 132}),
    recipe(104, {164, 108, 109, 161, 107, 106}), recipe(90, {159, 97, 96, 94, 93, 91}),
    recipe(169, {90, 139, 111, 140, 117, 138}),
};

// A recipe array as a guest address and a length. Entries are reached through recipe_at, which
// does no bounds check.
struct RecipeSet {
  GuestAddress first;
  int32_t count;
};
// Indexed by mode. Until the initialiser has run the counts are 0, so the recipe loops end at once
// without using the zero address.
RecipeSet sFclRecipeSets[kFclCombineModeCount] = {};

template <size_t N>
RecipeSet set_of(const FclCombineRecipe (&recipes)[N]) {
  // The length comes from the array type, so adding a recipe needs no separate count to be
  // updated.
  return {qz_h2g(recipes), static_cast<int32_t>(N)};
}
// The unit's static-data initialiser: the recipe sets' guest addresses, once guest memory exists.
void qz_ginit_13() {
  // The index must equal the mode the recipes belong to, since callers pass the mode straight
  // through as the set number.
  sFclRecipeSets[0] = set_of(sFclRecipes2Way);
  sFclRecipeSets[1] = set_of(sFclRecipes3Way);
  sFclRecipeSets[2] = set_of(sFclRecipesCross);
  sFclRecipeSets[3] = set_of(sFclRecipesPentagon);
  sFclRecipeSets[4] = set_of(sFclRecipesHexagon);
}
// Only registers the callback. Converting addresses here would come too early, as this runs during
// static construction.
void qz_gireg_13() { qz_guest_on_init(qz_ginit_13); }
// Its constructor performs the registration when the program's static objects are built, so no
// other code has to call it.
struct Registration {
  Registration() { qz_gireg_13(); }
} const registration;

// Weights by the result's inheritance type (row) and the candidate skill's attribute type.
constexpr int kWeightRows = 18, kWeightColumns = 19, kAttributeNone = 18;
// A weight of 0 keeps a skill out of the draw altogether. Rows 7, 8, 10 and 14 are all zero, so
// results with those inheritance types take over no skills.
constexpr int16_t sFclCombineSkillWeights[kWeightRows][kWeightColumns] = {
    {15, 15, 15, 119, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
    {3, 3, 3, 119, 0, 0, 0, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
    {3, 3, 3, 0, 119, 0, 0, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
    {3, 3, 3, 0, 0, 119, 0, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
    {3, 3, 3, 0, 0, 0, 119, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
    {0, 0, 0, 3, 3, 3, 3, 3, 119, 0, 0, 0, 0, 0, 0, 0, 15, 15, 15},
    {3, 3, 3, 3, 3, 3, 3, 3, 0, 119, 15, 15, 15, 15, 15, 15, 0, 0, 3},
    {0},
    {0},
    {0, 0, 0, 15, 15, 15, 15, 15, 3, 0, 3, 3, 3, 3, 3, 3, 119, 57, 15},
    {0},
    {15, 119, 15, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 15},
    {119, 15, 15, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 15},
    {15, 15, 119, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 15},
    {0},
    {0, 0, 0, 3, 3, 3, 3, 3, 0, 15, 57, 57, 57, 57, 57, 57, 0, 15, 15},
    {0, 0, 0, 3, 3, 3, 3, 3, 57, 57, 3, 3, 3, 3, 3, 3, 3, 3, 15},
    {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
};

// One step of the inheritance count: from threshold skill entries upward, count skills may be
// passed on.
struct InheritStep {
  int32_t threshold, count;
};
// Thresholds must ascend, because the reader keeps the last step that fits. With 10 entries the
// steps up to 9 apply and the count is 3; with 12 it becomes 4.
constexpr InheritStep sFclCombineInheritSteps[9] = {{0, 1}, {2, 1},   {4, 1},   {6, 2}, {9, 3},
                                                    {12, 4}, {24, 5}, {32, 6}, {42, 8}};

constexpr int kMoonPhases = 32;
// Percent applied to the heart rate. Phases 0, 13 to 15, 28 and 29 double it, and phases 30 and 31
// bring the chance to 0.
constexpr int16_t sFclCombineMoonHeartItemScale[kMoonPhases] = {
    200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 200, 200, 200,
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 200, 200, 0,   0};

constexpr int kRanks = 11;
// Indexed by link rank. Rank 0 has message 78, outside the run of 68 to 77 that serves ranks 1 to
// 10.
constexpr int16_t sFclCombineSocialLinkPromptMessages[kRanks] = {78, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77};

constexpr int kArrivalMessages = 38;
struct ArrivalTable {
  int32_t id[kArrivalMessages];
};
// Fills the table with consecutive message ids: index 0 gives 21 and index 37 gives 58.
constexpr ArrivalTable make_arrivals() {
  ArrivalTable t{};
  for (int k = 0; k < kArrivalMessages; ++k) t.id[k] = 21 + k;
  return t;
}
constexpr ArrivalTable sFclCombineArrivalMessageIds = make_arrivals();

// ---- Calls ----

const FclCombineCalls kOwnCalls = {qzsg_SgpRandom, clndGetCurrentMoonPhase};
// All random draws and the moon phase go through this pointer, so replacing the calls makes the
// rolls repeatable.
const FclCombineCalls* sCalls = &kOwnCalls;

uint32_t draw() { return sCalls->random(); }
// A draw reduced as every roll reduces it: 0..65534.
uint32_t draw_mod() { return draw() % 65535u; }

// ---- Reads of the game data ----

const SemblanBaseRow& base_row(uint32_t id) {
  // The table address is read from guest memory on each call instead of being kept. The id is cut
  // to 16 bits before it is scaled by the row size, and it is not range checked.
  return *qz_guest_ptr<const SemblanBaseRow>(qz_guest_read32(kDatSemblanBaseRowsWord) +
                                             kDatSemblanBaseRowBytes * static_cast<uint16_t>(id));
}
int32_t arcana_of(uint32_t id) { return base_row(id).arcana; }
int32_t base_level_of(uint32_t id) { return base_row(id).level; }
uint32_t inherit_type_of(uint32_t id) {
  const SemblanBaseRow& r = base_row(id);
  // Joins the two bytes low byte first, so bytes 5 and 0 give type 5.
  return static_cast<uint32_t>(r.inheritType[0] | r.inheritType[1] << 8);
}

const DatSemblan* semblan_at(GuestAddress a) { return qz_guest_ptr<const DatSemblan>(a); }
// A null address reads as id 0, which the rest of the rules treat as no Semblan.
uint16_t id_at(GuestAddress a) { return a ? semblan_at(a)->id : 0; }

// The byte of an arcana table at (smaller, larger).
int32_t arcana_table(GuestAddress base, int32_t x, int32_t y) {
  // Sorting the pair makes the lookup symmetric: arcana 5 with 3 and 3 with 5 both read offset 22
  // * 3 + 5 = 71. Only the cells with row not above column are used.
  const int32_t lo = x < y ? x : y, hi = x < y ? y : x;
  return *qz_guest_ptr<const uint8_t>(base + static_cast<GuestAddress>(kArcanaColumns * lo + hi));
}

bool stock_holds(int32_t id) { return datSemblanGetHeroSemblanById(id) != nullptr; }

// The candidate skill's attribute type: byte 0 of its row, 0xFF (none) read as 18.
int32_t attribute_type_of(int32_t skill) {
  // Rows are two bytes wide and only the first is read here. The caller must have checked the
  // skill number, as skill_weight does.
  const uint8_t t = *qz_guest_ptr<const uint8_t>(qz_guest_read32(kDatSkillClassRowsWord) + 2u * static_cast<uint32_t>(skill));
  // Mend: any type past the table's last column reads as "none" rather than the next row.
  return t >= kWeightColumns ? kAttributeNone : t;
}

// ---- The rule test ----

bool allowed(int32_t id) {
  // Set once an entry for this id is found with its flag off. An id without any entry leaves it
  // false and is therefore allowed.
  bool closed = false;
  for (int k = 0; k < kRuleCount; ++k) {
    const Rule& e = sFclCombineRules.e[k];
    if (e.id != static_cast<int16_t>(id)) continue;
    // This rule works the other way round from the rest: a clear flag forbids at once, while a set
    // flag grants nothing and lets the scan go on.
    if (k == kRuleClosedBy) {
      if (datGetFlag(e.flag) == 0) return false;
      continue;
    }
    // One set flag is enough. For id 2 with flag 4832 off, entry 0 marks it closed, yet entry 34
    // still opens it when flag 4101 is 1.
    if (datGetFlag(e.flag) == 1) return true;
    closed = true;
  }
  return !closed;
}

// ---- Recipes ----

const FclCombineRecipe* recipe_at(int32_t set, int32_t index) {
  // Both indexes must have been checked by the caller, the set with set_ok and the index against
  // the set's count.
  const RecipeSet& s = sFclRecipeSets[set];
  return qz_guest_ptr<const FclCombineRecipe>(s.first + static_cast<GuestAddress>(sizeof(FclCombineRecipe)) *
                                                             static_cast<GuestAddress>(index));
}
// Reports a set number outside 0 to 4 and returns false, so callers can leave before indexing the
// set table.
bool set_ok(int32_t set) {
  if (set >= 0 && set < kFclCombineModeCount) return true;
  Q_Assert(kSource, kLineSet);
  return false;
}

// Whether an ingredient word takes a Semblan id (its arcana with the arcana bit).
bool ingredient_takes(uint16_t word, uint16_t id) {
  // The low field is an arcana number when the arcana bit is set and a Semblan id otherwise, so
  // one word format serves both kinds of ingredient.
  const uint32_t field = word & kFclIngredientIdMask;
  return (word & kFclIngredientArcana) ? static_cast<uint32_t>(arcana_of(id)) == field : id == field;
}

// Matches a recipe's ingredients against ids, each id taken once in order: the used ids' mask
// and the matched count; false when a required ingredient found no id.
bool match_ids(const FclCombineRecipe& r, const uint16_t* ids, int32_t n, uint32_t* used, int32_t* matched) {
  *used = 0;
  *matched = 0;
  // Each word takes the first id still free and the choice is not revisited. For words 9 and 133
  // against ids {133, 9}, word 9 takes index 1 and 133 takes index 0, giving mask 3 and count 2.
  for (uint16_t word : r.ingredients) {
    if ((word & kFclIngredientIdMask) == 0) continue;
    int32_t found = -1;
    for (int32_t i = 0; i < n && found < 0; ++i)
      if (!(*used >> i & 1) && ingredient_takes(word, ids[i])) found = i;
    if (found < 0) {
      // The mask and count are only partly filled at this point, so callers must ignore them when
      // the result is false.
      if (word & kFclIngredientRequired) return false;
      // A missing ingredient that is not required merely stays uncounted. The callers that need a
      // full recipe compare the count with set + 2.
      continue;
    }
    *used |= 1u << found;
    ++*matched;
  }
  return true;
}

// The ids of the stock snapshot's 12 slots, 0 for an empty slot.
void stock_ids(const FclCombineStockSlot* stock, uint16_t ids[kFclCombineStockSlots]) {
  // Empty slots keep their place as 0, so an index into ids is also the stock slot number.
  for (int i = 0; i < kFclCombineStockSlots; ++i) ids[i] = id_at(stock[i].semblan);
}

// Gives the record the normal result's bonus stats, third stats and inherited skills.
void take_over(FclCombineResult* out, const FclCombineResult* normal) {
  FUN_003d6e60(out, normal);
  FUN_00176c80(&out->semblan, &normal->semblan);
}

// skills[i] where it differs from the copy, else 0.
void note_inherited(FclCombineResult* r, const DatSemblan& before) {
  // Compares slot by slot, so the copy must be taken before the skills are added. Skills the
  // result already had are then recorded as 0.
  for (int i = 0; i < 8; ++i)
    r->inheritedSkills[i] = r->semblan.skills[i] != before.skills[i] ? static_cast<uint16_t>(r->semblan.skills[i]) : 0;
}

// The picker: Above keeps the lowest level at or above L, Below the highest at or below it.
int32_t pick(int32_t arcana, uint8_t level, const uint16_t* exclusions, bool above) {
  // Two results are tracked in one pass: kept obeys the level limit and the exclusions, while
  // fallback is the highest level in the arcana regardless of either.
  int32_t fallback = -1, fallbackLevel = 0, kept = -1, keptLevel = 0;
  for (int32_t id = 0; id < kPickedIds; ++id) {
    const SemblanBaseRow& r = base_row(static_cast<uint32_t>(id));
    // Rows with either of the low two flag bits set and results closed by the rules are dropped
    // here, so they cannot become the fallback either.
    if (r.arcana != arcana || (r.flags & 0x3) || !allowed(id)) continue;
    const int32_t l = r.level;
    // The strict comparison keeps the lowest id when levels are equal, because ids are walked
    // upward.
    if (fallback < 0 || l > fallbackLevel) fallback = id, fallbackLevel = l;
    if (above ? l < level : l > level) continue;
    bool excluded = false;
    // A null list excludes nothing. Otherwise all kFclCombineExclusions entries are read, so
    // callers must supply a full array; its unused zeros only exclude id 0.
    for (int k = 0; exclusions && k < kFclCombineExclusions; ++k) excluded |= exclusions[k] == id;
    if (excluded) continue;
    if (kept < 0 || (above ? l < keptLevel : l > keptLevel)) kept = id, keptLevel = l;
  }
  if (kept >= 0) return kept;
  if (fallback < 0) {
    Q_Assert(kSource, kLineNoCandidate);
    return 0;
  }
  // The fallback counts only when it lies under the requested level. Asked for 50 or above in an
  // arcana that ends at 45, the picker returns the level 45 id, even an excluded one. Asked for 20
  // or below where the highest is 30 and nothing fits, it returns 0.
  return fallbackLevel < level ? fallback : 0;
}

// Weight of a candidate skill for the result's inheritance type; 0 gives no candidate.
int32_t skill_weight(uint32_t inheritType, int32_t skill) {
  if (skill < 0 || skill >= fcl_rules::kSkillCount) return 0;  // Mend: no rank past the maps' 624 skills.
  const int32_t rank = fclCombineGetSkillRankMap()[skill];
  // A rank of 0 or less marks a skill that cannot be inherited, and leaving here also avoids
  // dividing by zero.
  if (rank <= 0) return 0;
  // Mend: an inheritance type past the table's 18 rows weighs nothing instead of reading beyond.
  if (inheritType >= static_cast<uint32_t>(kWeightRows)) return 0;
  // A higher rank makes a skill rarer. Table weight 15 at rank 4 gives 150 / 4 = 37, while weight
  // 3 at rank 31 gives 30 / 31 = 0 and the skill drops out.
  return 10 * sFclCombineSkillWeights[inheritType][attribute_type_of(skill)] / rank;
}

// Picking a replacement repeats until it finds a usable id; the program bounds the search.
constexpr int kAccidentTries = 4096;

}  // namespace

// The pointer is stored, not the structure, so the caller's calls must stay alive while they are
// in use. Null brings back the built-in ones.
void fclCombineUseCalls(const FclCombineCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

// ---- Result calculation ----

int32_t fclCombineIsResultAllowed(int32_t semblanId) { return allowed(semblanId) ? 1 : 0; }

// Tries the set's recipes in order and returns the arcana of the first usable result, or 0. The
// record is left untouched unless a recipe applies, so callers can go on to the arcana tables.
int32_t fclCombineFuseSpecial(DatSemblan* p, int32_t set, const uint16_t* ids, int32_t count) {
  if (!p || !ids) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  if (!set_ok(set)) return 0;
  for (int32_t k = 0; k < sFclRecipeSets[set].count; ++k) {
    const FclCombineRecipe& r = *recipe_at(set, k);
    if (r.result == 0) continue;
    uint32_t used;
    int32_t matched;
    if (!match_ids(r, ids, count, &used, &matched)) continue;
    // All set + 2 ingredients must be present, for example four in set 2. A matching recipe whose
    // result is closed is passed over and the search continues.
    if (matched < set + 2 || used == 0 || !allowed(r.result)) continue;
    datSemblanInit(p, r.result);
    for (uint16_t skill : r.skills) {
      // Skills the new Semblan already knows are not added twice. The next line ends the loop once
      // a skill can no longer be placed.
      if (skill == 0 || datSemblanFindSkillIdx(p, skill) >= 0) continue;
      if (!datSemblanSetSkill(p, skill)) break;
    }
    // Callers test this value for truth, so a recipe counts as a success only if its result has a
    // nonzero arcana.
    return arcana_of(r.result);
  }
  return 0;
}

// Returns 2 for a recipe, 1 for a result from the arcana table and 0 for none. The two ids are
// narrowed to 16 bits before use.
int32_t fclCombineFuseNormal(DatSemblan* p, int32_t a, int32_t b) {
  if (!p) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  const uint16_t ids[2] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
  // Recipes come first, so a listed pair overrides the arcana table. If its result is still
  // closed, the pair falls through to the ordinary calculation.
  if (fclCombineFuseSpecial(p, 0, ids, 2)) return 2;
  const int32_t arcanaA = arcana_of(ids[0]), arcanaB = arcana_of(ids[1]);
  int32_t result = 0;
  if (arcanaA == 0 || arcanaB == 0) Q_Assert(kSource, kLineArcanaZero);
  // Choice: an ingredient of arcana 0 (outside the table's 1..22) fuses into nothing.
  else result = arcana_table(kFclArcanaNormalTable, arcanaA, arcanaB);
  if (result == 0) {
    std::memset(p, 0, sizeof *p);
    return 0;
  }
  // The target is the integer average of the base levels plus one: 10 and 13 give 23 / 2 + 1 = 12.
  // The ingredients' current levels play no part.
  const auto level = static_cast<uint8_t>((base_level_of(ids[0]) + base_level_of(ids[1])) / 2 + 1);
  // Keeps the fusion from picking one of its own ingredients. The remaining entries are zero.
  uint16_t exclusions[kFclCombineExclusions] = {ids[0], ids[1]};
  const int32_t id = result == arcanaA && result == arcanaB ? fclCombinePickResultBelow(result, level, exclusions)
                                                            : fclCombinePickResultAbove(result, level, exclusions);
  // Nothing was picked, and the record keeps what it held before. fclCombineFuse has already
  // cleared it for its own callers.
  if (id == 0) return 0;
  datSemblanInit(p, id);
  return 1;
}

// Sorts the three ingredients, joins the two lower ones through the pair table and then combines
// that arcana with the leader's. Order decides the result: with levels 30, 20 and 10, the 20 and
// 10 are paired first.
int32_t fclCombineGetTriangleArcana(GuestAddress first, GuestAddress second, GuestAddress third) {
  if (!first || !second || !third) {
    Q_Assert(kSource, kLineNullIngredient);
    return 0;
  }
  GuestAddress in[3] = {first, second, third};
  // Ordered by level, highest first, the lower arcana first on equal levels.
  const auto order = [&in](int x, int y) {
    const DatSemblan* a = semblan_at(in[x]);
    const DatSemblan* b = semblan_at(in[y]);
    // Uses the level stored in each record, not the base level, so a Semblan that has gained
    // levels can become the leader.
    if (a->level < b->level || (a->level == b->level && arcana_of(a->id) > arcana_of(b->id))) {
      const GuestAddress t = in[x];
      in[x] = in[y];
      in[y] = t;
    }
  };
  // Three compare-and-swap steps sort three entries. After the first two the leader is in place 0,
  // and the last one orders the remaining pair.
  order(0, 2);
  order(0, 1);
  order(1, 2);
  const int32_t lead = arcana_of(id_at(in[0])), second_ = arcana_of(id_at(in[1])), third_ = arcana_of(id_at(in[2]));
  if (lead == 0 || second_ == 0 || third_ == 0) {
    // Choice: an ingredient of arcana 0 (outside the tables' 1..22) gives no arcana.
    Q_Assert(kSource, kLineTriangleArcana);
    return 0;
  }
  const int32_t pair = arcana_table(kFclArcanaTrianglePairTable, second_, third_);
  if (pair == 0) return 0;
  return arcana_table(kFclArcanaTriangleLeadTable, lead, pair);
}

int32_t fclCombineFuseTriangle(DatSemblan* p, GuestAddress first, GuestAddress second, GuestAddress third) {
  if (!p || !first || !second || !third) {
    Q_Assert(kSource, kLineNullIngredient);
    return 0;
  }
  const uint16_t ids[3] = {id_at(first), id_at(second), id_at(third)};
  // As with two ingredients, a recipe takes precedence over the arcana tables.
  if (fclCombineFuseSpecial(p, 1, ids, 3)) return 2;
  const int32_t arcana = fclCombineGetTriangleArcana(first, second, third);
  if (arcana == 0) {
    std::memset(p, 0, sizeof *p);
    return 0;
  }
  // Average base level plus five: 10, 20 and 31 give 61 / 3 + 5 = 25.
  const auto level = static_cast<uint8_t>((base_level_of(ids[0]) + base_level_of(ids[1]) + base_level_of(ids[2])) / 3 + 5);
  uint16_t exclusions[kFclCombineExclusions] = {ids[0], ids[1], ids[2]};
  // Picks upward even when all three share the result's arcana, unlike the two-ingredient fusion.
  const int32_t id = fclCombinePickResultAbove(arcana, level, exclusions);
  if (id == 0) return 0;
  datSemblanInit(p, id);
  return 1;
}

int32_t fclCombineFuse(DatSemblan* p, int32_t mode, const GuestAddress* ingredients) {
  if (!p || !ingredients) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  // Cleared before any check on the mode, so a failed fusion does not leave an earlier result in
  // the record.
  std::memset(p, 0, sizeof *p);
  if (mode < 0 || mode >= kFclCombineModeCount) {
    // Mend: a mode past the table has no ingredient count; it gives no result.
    Q_Assert(kSource, kLineMode);
    return 0;
  }
  const int32_t n = kIngredientCounts[mode];
  int32_t r;
  if (mode == 0) {
    if (!ingredients[0] || !ingredients[1]) {
      Q_Assert(kSource, kLineNullIngredient);
      return 0;
    }
    r = fclCombineFuseNormal(p, id_at(ingredients[0]), id_at(ingredients[1]));
  } else if (mode == 1) {
    r = fclCombineFuseTriangle(p, ingredients[0], ingredients[1], ingredients[2]);
  } else {
    // Modes 2 to 4 have no arcana calculation, so without a recipe they give nothing. An empty
    // ingredient becomes id 0, which no recipe word naming an id accepts.
    uint16_t ids[kFclCombineMaxIngredients];
    for (int32_t i = 0; i < n; ++i) ids[i] = id_at(ingredients[i]);
    if (!fclCombineFuseSpecial(p, mode, ids, n)) return 0;
    r = 2;
  }
  // Runs only when a result exists, and before fclCombineBuildResult takes its copy of the record.
  if (r != 0) FUN_00176ac0(p, ingredients, n);
  return r;
}

// Fuses, passes on skills, then records what inheritance changed. It returns the code from
// fclCombineFuse: 0 none, 1 ordinary, 2 recipe.
int32_t fclCombineBuildResult(FclCombineResult* result, int32_t mode, const GuestAddress* ingredients) {
  if (!result) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  std::memset(result, 0, sizeof *result);
  const int32_t r = fclCombineFuse(&result->semblan, mode, ingredients);
  if (r == 2) result->flags |= kFclResultSpecial;
  // Mend: the ingredient count of a mode past the table (Fuse has reported it) is none.
  if (mode < 0 || mode >= kFclCombineModeCount || !ingredients) return r;
  // The copy must lie between the fusion and the inheritance. Taken earlier, the result's own
  // skills would be recorded as inherited; taken later, no difference would remain.
  const DatSemblan before = result->semblan;
  fclCombineInheritSkills(&result->semblan, ingredients, kIngredientCounts[mode]);
  // Marks a result whose level is above the player's. The fusion is still calculated and returned.
  if (datGetLevel(1) < result->semblan.level) result->flags |= kFclResultOverLevel;
  for (int i = 0; i < 5; ++i)
    result->statDelta[i] = static_cast<int8_t>(result->semblan.natural[i] - before.natural[i]);
  note_inherited(result, before);
  return r;
}

int32_t fclCombinePickResultAbove(int32_t arcana, uint8_t level, const uint16_t* exclusions) {
  return pick(arcana, level, exclusions, true);
}

int32_t fclCombinePickResultBelow(int32_t arcana, uint8_t level, const uint16_t* exclusions) {
  return pick(arcana, level, exclusions, false);
}

// Collects each distinct skill the ingredients can pass on, works out how many may be taken, then
// draws them by weight without replacement.
void fclCombineInheritSkills(DatSemblan* p, const GuestAddress* ingredients, int32_t count) {
  if (!p) {
    Q_Assert(kSource, kLineNullRecord);
    return;
  }
  if (!ingredients || count <= 0) Q_Assert(kSource, kLineNoIngredients);
  const GuestAddress list = nmListAllocContext(0, 0, 0, 0);
  if (!list) return;  // no memory for the candidate list (the list layer has reported it)
  const GuestAddress header = list + kNmListHeader;
  const uint32_t type = inherit_type_of(p->id);
  int32_t entries = 0, candidates = 0;
  for (int32_t i = 0; ingredients && i < count; ++i) {
    if (!ingredients[i]) continue;  // Mend: an empty ingredient has no skills to walk.
    const DatSemblan* in = semblan_at(ingredients[i]);
    for (int16_t skill : in->skills) {
      if (skill == 0) continue;
      // Counts each filled skill slot, including repeats and skills that cannot be inherited. This
      // total sets how many skills pass on, so sharing a skill between ingredients still raises
      // the number.
      ++entries;
      // Skills the result already knows or the list already holds are left out, so a repeated
      // skill gets no extra chance.
      if (datSemblanFindSkillIdx(p, skill) >= 0 || nmListFindNodeById(list, header, static_cast<uint16_t>(skill)))
        continue;
      if (skill_weight(type, skill) <= 0) continue;
      nmListAppendNewNode(list, static_cast<uint16_t>(skill), 0);
      ++candidates;
    }
  }
  const int32_t valid = datSemblanCountValidSkills(p);
  if (entries > 0 && candidates > 0 && valid < 8) {
    int32_t n = 0;
    for (const InheritStep& s : sFclCombineInheritSteps)
      if (s.threshold <= entries) n = s.count;
    // The number is held to the free slots out of eight: a result with six skills takes at most
    // two, whatever the steps allow.
    if (n > 8 - valid) n = 8 - valid;
    // Sized by entries, which is at least the number of candidates, so each list node has room for
    // its weight.
    const GuestAddress weights = sg_malloc_guest(4u * static_cast<uint32_t>(entries), kSgHintEngine);
    // The list shrinks with each pick, and an empty one ends the loop early when there are fewer
    // candidates than picks.
    for (int32_t pickNo = 0; pickNo < n && qz_guest_read32(header + kNmHeaderHead); ++pickNo) {
      // The weights are summed afresh for each pick, because the skill taken before has left the
      // list.
      uint32_t sum = 0;
      int32_t k = 0;
      for (GuestAddress node = qz_guest_read32(header + kNmHeaderHead); node; node = qz_guest_read32(node + kNmNodeNext)) {
        const auto w = static_cast<uint32_t>(skill_weight(type, static_cast<int32_t>(qz_guest_read32(node + kNmNodeId))));
        qz_guest_write32(weights + 4u * static_cast<uint32_t>(k++), w);
        sum += w;
      }
      // The draw is below 65535, so t stays below the sum and some node is always reached. With
      // six ingredients of eight skills the sum is at most 48 * 1190 = 57120, so the product fits
      // in 32 bits.
      const uint32_t t = (draw_mod() * sum) / 65535u;
      uint32_t running = 0;
      k = 0;
      for (GuestAddress node = qz_guest_read32(header + kNmHeaderHead); node; node = qz_guest_read32(node + kNmNodeNext)) {
        // Walks the cumulative weights to the first total above t. Weights 37, 15 and 48 with t =
        // 50 pass 37 and stop at 52, choosing the second node.
        running += qz_guest_read32(weights + 4u * static_cast<uint32_t>(k++));
        if (running <= t) continue;
        datSemblanSetSkill(p, static_cast<int32_t>(qz_guest_read32(node + kNmNodeId)));
        // Removing the node stops the skill from being drawn again. The walk must end right here,
        // since the node has been freed.
        nmListRemoveAndFreeNode(list, header, node);
        break;
      }
    }
    sg_free_guest(weights);
  }
  // Reached whether or not a skill was picked, so the list is released on each path that follows
  // its allocation.
  nmListDestroyContext(list);
}

// Passes straight on to fclCombineInheritSkills and returns 0 whatever was inherited.
int32_t fclCombineMisc003d7a30(DatSemblan* p, const GuestAddress* ingredients, int32_t count) {
  fclCombineInheritSkills(p, ingredients, count);
  return 0;
}

// ---- Random outcomes ----

int32_t fclCombineRollAccident(int32_t kind) {
  if (kind == 0 || kind == 1) {
    const uint32_t d = draw_mod();
    const bool raised = datGetFlag(3037) != 0;
    // Out of 65535, the limits are about 1 in 64 for kind 0 and 1 in 32 for kind 1. With flag 3037
    // set they rise to about 1 in 6 and 1 in 3.
    const uint32_t below = kind == 0 ? (raised ? 10923u : 1024u) : (raised ? 21845u : 2048u);
    return d < below ? 1 : 0;
  }
  // Kind 2 cannot end in an accident, but it still uses up one draw and so moves the random
  // sequence on.
  if (kind == 2) draw();
  return 0;
}

// 32768 of the 65535 possible values succeed, which is an even chance to within a rounding step.
int32_t fclCombineRollWildCard() { return draw_mod() < 32768u ? 1 : 0; }

// Rolls an arcana and a level near the player's until the picked id is neither in the stock nor
// the normal result. On 0 the caller must ignore out, which may already have been written.
int32_t fclCombineMakeAccidentSemblan(FclCombineResult* out, const FclCombineResult* normal,
                                      const uint16_t* exclusions) {
  if (!out || !normal) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  std::memset(out, 0, sizeof *out);
  int32_t id = 0, hero = 0;
  for (int tries = 0;; ++tries) {
    // Mend: the search ends (the normal result stands) when no usable id turns up at all.
    if (tries == kAccidentTries) return 0;
    // Each try uses two draws, the first for the arcana and the second for the level. Swapping
    // them would change the outcome for a given random sequence.
    const uint32_t r1 = draw_mod();
    hero = datGetLevel(1);
    const uint32_t r2 = draw_mod();
    // Scales the draw to 0 to 18 and adds 2, so the arcana lies between 2 and 20.
    const auto arcana = static_cast<int32_t>(r1 * 19u / 65535u + 2u);
    const int32_t e = hero + static_cast<int32_t>(r2 * 12u / 65535u);
    // The target runs from ten levels under the player to one over, held within 1 and 99. At level
    // 30 a roll of 5 gives 35 - 10 = 25.
    const int32_t level = e < 11 ? 1 : (e < 109 ? e : 109) - 10;
    id = fclCombinePickResultAbove(arcana, static_cast<uint8_t>(level), exclusions);
    if (!stock_holds(id) && id != normal->semblan.id) break;
  }
  if (id == 0) return 0;
  datSemblanInit(&out->semblan, id);
  // The picker may go well above the target or fall back below it, so the actual level is checked
  // again. At player level 30 only 20 to 31 are accepted.
  if (out->semblan.level < hero - 10 || out->semblan.level > hero + 1) return 0;
  take_over(out, normal);
  return 1;
}

int32_t fclCombineMakeWildCard(FclCombineResult* out, const FclCombineResult* normal, const uint16_t* exclusions) {
  if (!out || !normal) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  std::memset(out, 0, sizeof *out);
  // Takes the highest allowed Semblan of arcana 1 up to three levels above the player. There is no
  // random choice here and no second try if that one is unsuitable.
  const int32_t id = fclCombinePickResultBelow(1, static_cast<uint8_t>(datGetLevel(1) + 3), exclusions);
  if (id == 0 || stock_holds(id) || id == normal->semblan.id) return 0;
  datSemblanInit(&out->semblan, id);
  take_over(out, normal);
  return 1;
}

void FUN_003d6e60(FclCombineResult* out, const FclCombineResult* normal) {
  if (!out || !normal) {
    Q_Assert(kSource, kLineNullRecord);
    return;
  }
  // Copied before any skill is added, so that the comparison at the end shows only what was taken
  // over.
  const DatSemblan before = out->semblan;
  // Uses the skills already drawn for the normal result, so changing the outcome does not trigger
  // a new inheritance draw.
  for (uint16_t skill : normal->inheritedSkills) {
    if (skill == 0) continue;
    if (datSemblanCountValidSkills(&out->semblan) > 7) return;
    // The replacement may know the skill by itself, in which case no slot is spent on it.
    if (datSemblanFindSkillIdx(&out->semblan, skill) < 0) datSemblanSetSkill(&out->semblan, skill);
  }
  note_inherited(out, before);
}

int32_t fclCombineRollHeartItem(DatSemblan* p) {
  if (!p) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  // Below level 10 the function leaves before any draw, so the random sequence does not move.
  if (datGetLevel(1) < 10) return 0;
  const int32_t phase = sCalls->moon_phase();
  // Mend: a phase outside the table's 32 entries scales by 100 (no moon effect).
  const int32_t scale = phase >= 0 && phase < kMoonPhases ? sFclCombineMoonHeartItemScale[phase] : 100;
  // Integer percent: a heart rate of 30 at scale 200 gives 60, and at scale 0 it gives 0.
  const int32_t chance = base_row(p->id).heartRate * scale / 100;
  // The draw is scaled to 0 to 99, so a chance of 0 cannot succeed and one of 100 or more cannot
  // fail.
  if (static_cast<int32_t>(draw_mod() * 100u / 65535u) < chance) {
    p->flags |= 0x4;
    // The value is not used, but the draw advances the random sequence on a successful roll.
    draw();
    if (p->id != 0) p->flags |= 0x8;
  }
  // The return value is 0 for success and failure alike. Callers learn the outcome from flag bits
  // 0x4 and 0x8.
  return 0;
}

// ---- Availability and recipes ----

int32_t fclCombineGetRecipeCount(int32_t set) { return set_ok(set) ? sFclRecipeSets[set].count : 0; }

// Looks only at the rule flags. The stock argument is ignored, so 1 does not mean that the
// ingredients are at hand.
int32_t fclCombineHasUnlockedRecipe(const FclCombineStockSlot*, int32_t set) {
  if (!set_ok(set)) return 0;
  for (int32_t k = 0; k < sFclRecipeSets[set].count; ++k) {
    const uint16_t result = recipe_at(set, k)->result;
    // An empty recipe (result 0) is skipped, as everywhere else.
    if (result != 0 && allowed(result)) return 1;
  }
  return 0;
}

// Asks whether the stock alone can supply every ingredient of at least one allowed recipe in the
// set.
int32_t fclCombineHasCompleteRecipe(const FclCombineStockSlot* stock, int32_t set) {
  if (!stock) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  if (!set_ok(set)) return 0;
  uint16_t ids[kFclCombineStockSlots];
  stock_ids(stock, ids);
  for (int32_t k = 0; k < sFclRecipeSets[set].count; ++k) {
    const FclCombineRecipe& r = *recipe_at(set, k);
    if (r.result == 0) continue;
    uint32_t used;
    int32_t matched;
    if (!match_ids(r, ids, kFclCombineStockSlots, &used, &matched)) continue;
    // Each stock slot can fill one ingredient only, so a recipe that names the same id twice would
    // need two slots holding it.
    if (matched >= set + 2 && used != 0 && allowed(r.result)) return 1;
  }
  return 0;
}

int32_t fclCombineMatchRecipeByIndex(FclCombineRecipeMatch* match, int32_t set, int32_t index,
                                     const FclCombineStockSlot* stock) {
  if (!match || !stock) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  if (!set_ok(set) || index < 0 || index >= sFclRecipeSets[set].count) return 0;
  const FclCombineRecipe* r = recipe_at(set, index);
  if (r->result == 0 || !allowed(r->result)) return 0;
  // Cleared only after the checks have passed, so a return of 0 from them leaves the caller's
  // record as it was.
  std::memset(match, 0, sizeof *match);
  match->recipe = qz_h2g(r);
  // The number of ingredients needed follows from the set, set + 2, and not from counting the
  // recipe's words.
  return fclCombineMatchRecipe(match, r, set + 2, stock);
}

// Fills in which stock Semblan serves each ingredient position. It neither clears the match nor
// tests the rule flags, so a direct caller has to prepare both.
int32_t fclCombineMatchRecipe(FclCombineRecipeMatch* match, const FclCombineRecipe* recipe, int32_t needed,
                              const FclCombineStockSlot* stock) {
  if (!match || !recipe || !stock) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  if (recipe->result == 0) return 0;
  uint32_t used = 0;
  int32_t filled = 0;
  for (int pos = 0; pos < 8; ++pos) {
    const uint16_t word = recipe->ingredients[pos];
    if ((word & kFclIngredientIdMask) == 0) continue;
    int32_t found = -1;
    for (int32_t i = 0; i < kFclCombineStockSlots && found < 0; ++i)
      if (stock[i].semblan && !(used >> i & 1) && ingredient_takes(word, id_at(stock[i].semblan))) found = i;
    if (found < 0) {
      // Unlike match_ids this goes on after a missing required ingredient, so the positions that
      // can be filled are still reported.
      if (word & kFclIngredientRequired) match->flags |= kFclMatchIncomplete;
      continue;
    }
    // Stored at the recipe's own position, so a missing ingredient leaves a gap and the later ones
    // do not move up.
    match->semblans[pos] = stock[found].semblan;
    used |= 1u << found;
    ++filled;
  }
  if (filled < needed) match->flags |= kFclMatchIncomplete;
  // A return of 1 means the recipe was examined, not that it is complete. Completeness is read
  // from kFclMatchIncomplete.
  return 1;
}

// Returns a mask of the positions in ids that were used. The unnamed second argument has no
// effect, and the count is written only when the match succeeds.
uint32_t fclCombineMatchMaterials(const FclCombineRecipe* recipe, int32_t, const uint16_t* ids, int32_t count,
                                  int32_t* matched) {
  if (!recipe || !ids) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  if (recipe->result == 0) return 0;
  uint32_t used;
  int32_t n;
  if (!match_ids(*recipe, ids, count, &used, &n)) return 0;
  if (matched) *matched = n;
  return used;
}

// Tries a real fusion with each other slot and sets bit i where one results: partners in slots 0
// and 3 give 1 + 8 = 9.
uint32_t fclCombineGetNormalPartnerMask(const FclCombineStockSlot* stock, int32_t picked) {
  if (!stock) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  // Mend: a picked slot outside the snapshot, or an empty one, has no partners.
  if (picked < 0 || picked >= kFclCombineStockSlots || !stock[picked].semblan) return 0;
  const uint16_t other = id_at(stock[picked].semblan);
  uint32_t mask = 0;
  DatSemblan scratch{};
  for (int32_t i = 0; i < kFclCombineStockSlots; ++i) {
    if (i == picked || id_at(stock[i].semblan) == 0) continue;
    // Both return codes, 1 and 2, count, so recipe pairs are included. The scratch record is
    // overwritten and its content is not used.
    if (fclCombineFuseNormal(&scratch, id_at(stock[i].semblan), other)) mask |= 1u << i;
  }
  return mask;
}

uint32_t fclCombineGetTrianglePartnerMask(const FclCombineStockSlot* stock, int32_t first, int32_t second) {
  if (!stock) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  // Mend: picked slots outside the snapshot, or empty ones, have no partners.
  if (first < 0 || first >= kFclCombineStockSlots || second < 0 || second >= kFclCombineStockSlots ||
      !stock[first].semblan || !stock[second].semblan)
    return 0;
  uint32_t mask = 0;
  DatSemblan scratch{};
  for (int32_t i = 0; i < kFclCombineStockSlots; ++i) {
    if (i == first || i == second || id_at(stock[i].semblan) == 0) continue;
    // Passes the stock records themselves and not just ids, because the triangle arcana depends on
    // the levels stored in them.
    if (fclCombineFuseTriangle(&scratch, stock[i].semblan, stock[first].semblan, stock[second].semblan)) mask |= 1u << i;
  }
  return mask;
}

int32_t fclCombineIsResultOwned(const FclCombineResult* result) {
  if (!result) {
    Q_Assert(kSource, kLineNullRecord);
    return 0;
  }
  return stock_holds(result->semblan.id) ? 1 : 0;
}

// ---- Lookups ----

const int8_t* fclCombineGetSkillRankMap() {
  // Scenario mode 0 uses the main story's ranks and any other value the epilogue's, so the same
  // ingredients can offer different skills and weights.
  return datGetScenarioMode() == 0 ? fcl_rules::rank_map_journey() : fcl_rules::rank_map_answer();
}

int32_t fclCombineGetSocialLinkPromptMessage(int32_t semblanId) {
  // The path runs from the Semblan to its base row's arcana, from there to the link, and from the
  // link's level to the message.
  const int32_t link = datFindSocialLinkByArcana(arcana_of(static_cast<uint16_t>(semblanId)));
  // Mend: an arcana that no link has reads as rank 0 instead of a rank past the link table.
  const int32_t rank = datIsSocialLinkIdValid(link) ? datGetSocialLinkLevel(link) & 0xFF : 0;
  if (rank == 0) return sFclCombineSocialLinkPromptMessages[0];
  // Mend: a rank past 10 takes the last rank's message instead of reading beyond the table.
  return sFclCombineSocialLinkPromptMessages[rank < kRanks ? rank : kRanks - 1];
}

int32_t fclCombineGetArrivalMessage(int32_t semblanId) {
  // The index is an unsigned byte from the base row, so only its upper end needs a check.
  const uint8_t index = base_row(static_cast<uint16_t>(semblanId)).arrival;
  // Mend: an index past the table's 38 entries gives message 0 instead of reading beyond it.
  return index < kArrivalMessages ? sFclCombineArrivalMessageIds.id[index] : 0;
}

const char* fclCombineGetSocialLinkName(int32_t link) { return comuGetLinkTitle(link); }
