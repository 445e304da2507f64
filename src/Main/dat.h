// The game data store: the accessors through which every game subsystem reads and changes the
// game state record (see dat_record.h for its layout).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Event/evt_flags.h"  // the one-argument flag forms, with the event helpers
#include "Main/dat_record.h"

struct HCdvdRequest;

// ---- Event flags (0..5631) ----
// 1 when flag n is set, else 0; 0 for a number outside 0..5631.
int32_t datGetFlag(int32_t flag);
// Sets (value not 0) or clears flag n; a number outside 0..5631 is reported and sets nothing.
void datSetFlag(int32_t flag, int32_t value);
void datClearFlagAll();

// ---- Auxiliary counters (0..127) ----
int32_t datGetAuxData(int32_t n);
void datSetAuxData(int32_t n, int32_t value);
// Counters 0..126 become 0; counter 127 keeps its value.
void datClearAuxData();

// ---- Money (0..9,999,999) ----
uint32_t datGetMoney();
void datSetMoney(uint32_t amount);
uint32_t datAddMoney(int32_t delta);
// Whether money + delta would leave the range: 1 above, -1 below, 0 inside.
int32_t func_0016ea40(int32_t delta);
int32_t datScrCmd_GET_MONEY();
int32_t datScrCmd_ADD_MONEY();
int32_t datScrCmd_REMOVE_MONEY();

// ---- Calendar words ----
int32_t datGetDaysSinceApr5();
void datSetDaysSinceApr5(int32_t day);
int32_t datGetTime();
void datSetTime(int32_t slot);
uint32_t datGetSkipToTarget();
void datSetSkipToTarget(uint32_t value);
int32_t datGetDaysSkipTarget();
void datSetDaysSkipTarget(int32_t day);
int32_t datGetTimeSkipTarget();
void datSetTimeSkipTarget(int32_t slot);

// ---- Scenario and epilogue ----
uint32_t datGetScenarioMode();
void datSetScenarioMode(uint32_t mode);
uint32_t FUN_0017d810();
void func_0017d820(uint32_t n);

// ---- Options and the Semblan-stock capacity ----
void datInitDefaultOptions();
void func_001754a0(int32_t level);
// Usable slots of the hero's Semblan stock: 4, 6, 8, 9, 10 or 12.
int32_t datSemblanGetHeroStockCapacity();

// ---- Characters ----
// The character's unit record (hero 1, members 2..11), or null for another id.
DatUnit* datGetUnit(int32_t id);
void datInitUnit(int32_t id);
int32_t datGetLevel(int32_t id);
void datSetLevel(int32_t id, int32_t level);
int32_t datGetHp(int32_t id);
void datSetHp(int32_t id, int32_t hp);
int32_t datGetSp(int32_t id);
void datSetSp(int32_t id, int32_t sp);
int32_t datGetMaxHp(int32_t id);
int32_t datGetMaxSp(int32_t id);
int32_t datGetBaseMaxHp(int32_t id);
int32_t datGetBaseMaxSp(int32_t id);
int32_t datGetAcademicPoint(int32_t id);
void datSetAcademicPoint(int32_t id, int32_t points);
int32_t datGetCharmPoint(int32_t id);
void datSetCharmPoint(int32_t id, int32_t points);
int32_t datGetCouragePoint(int32_t id);
void datSetCouragePoint(int32_t id, int32_t points);
uint32_t datGetExp(int32_t id);
void datSetExp(int32_t id, uint32_t exp);
int32_t datGetPhysicalCondition(int32_t id);
void datSetPhysicalCondition(int32_t id, int32_t condition);
int32_t datGetFatigueCounter(int32_t id);
void datSetFatigueCounter(int32_t id, int32_t n);
void datAddFatigueCounter(int32_t id, int32_t delta);
int32_t datGetOldFatigueCounter(int32_t id);
void datSetOldFatigueCounter(int32_t id, int32_t n);
uint32_t datGetBadStatusNoDown(int32_t id);
void datSetBadStatus(int32_t id, uint32_t bits);
void datClearBadStatus(int32_t id, uint32_t bits);
int32_t datGetEquipmentIdx(int32_t id, int32_t slot);
void datSetEquipmentIdx(int32_t id, int32_t slot, int32_t index);
int32_t datGetAiTactic(int32_t id);
void datSetAiTactic(int32_t id, int32_t tactic);

// ---- Levels and experience ----
int32_t datLevelFromExp(int32_t exp);
int32_t datGetExpUntilNextLevel(int32_t id);
int32_t datDidCharacterLevelUp(int32_t id, int32_t gain);
int32_t datGetAcademicLevel(int32_t points);
int32_t datGetCharmLevel(int32_t points);
int32_t datGetCourageLevel(int32_t points);

// ---- Semblans of characters ----
DatSemblan* datSemblanGetByPcId(int32_t id);
uint32_t datSemblanGetExp(const DatSemblan* record);
int32_t datGetSemblanId(int32_t id);
int32_t datGetEquippedSemblan();
int32_t datSemblanHeroSemblanValid(int32_t slot);
DatSemblan* datSemblanGetHeroSemblan(int32_t slot);
int32_t datSemblanGetArcana(int32_t semblanId);

// ---- Party line-up (slots 0..3) ----
int32_t datGetPartyId(int32_t slot);
void datSetPartyId(int32_t slot, int32_t id);
int32_t func_0016ea80();              // script command 133: add a member
int32_t datScrCmd_CLEAR_PARTY_ID();   // 134
int32_t datScrCmd_GET_PARTY_ID();     // 212
int32_t func_0016ecd0();              // 213: remove a member and close the gap
int32_t datScrCmd_SAVE_PARTY();       // 326
int32_t datScrCmd_RESTORE_PARTY();    // 327
// The hero's physical condition set by an event (flag 2442), and that flag.
void FUN_00172820(int32_t condition);
int32_t FUN_00172860();

// ---- Names ----
int32_t datSetHeroNameParts(const char* family, const char* given);
int32_t datBuildSemblanDisplayName();
int32_t datSemblanClearHeroName();
const char* datSemblanGetFullName(int32_t id);
const char* datSemblanGetFamilyName(int32_t id);
const char* datSemblanGetGivenName(int32_t id);
const char* datSemblanGetBattleName(int32_t id);
// The display name of an item id in name cell `cell` (the rank for equipment).
const char* datGetItemName(int32_t id, int32_t cell);
// The weekday names, Sunday first, as guest addresses.
extern GuestAddress daysStrings[7];

// ---- Equipment and items ----
// Allocates the hero's equipment bag and item counts; the program stops when it cannot.
void datAllocHeroEquipmentBag();
void datClearRequestSlots();
// A rolled equipment record of an item id below 4000 (1); 0 for ids from 4000.
int32_t datCreateEquipmentRolled(int32_t itemId, DatEquipEntry* out);
// Writes the record into entry `index` of the owner's list.
int32_t datSetEquipmentRecord(int32_t owner, int32_t index, const DatEquipEntry* record);
// Loads the help message files and the item tables.
void datLoadHelpAndItemTables();

// Equipment entries of an owner: 1 the hero's bag (300), -1 the pending store (20), a member id
// 2..11 the member's equipped entries (4), 256 + member id the member's collected store (20).
// No index is tested: callers keep it inside the owner's list, of datEquipmentListLength entries.
DatEquipEntry* func_0016fdb0(int32_t owner, int32_t index);
int32_t datEquipmentListLength(int32_t owner);
int32_t datGetEquipmentId(int32_t owner, int32_t index);
uint32_t datGetEquipmentType(int32_t owner, int32_t index);
int32_t datGetEquipmentRank(int32_t owner, int32_t index);
int32_t datGetEquipmentEffect(int32_t owner, int32_t index);
int32_t datGetEquipmentAttack(int32_t owner, int32_t index);
int32_t datGetEquipmentAccuracy(int32_t owner, int32_t index);
int32_t datGetEquipmentDefense(int32_t owner, int32_t index);
int32_t datGetEquipmentEvasion(int32_t owner, int32_t index);
void datSetEquipmentId(int32_t owner, int32_t index, int32_t itemId);
void datSetEquipmentType(int32_t owner, int32_t index, uint32_t type);
void datSetEquipmentRank(int32_t owner, int32_t index, int32_t rank);
void datSetEquipmentEffect(int32_t owner, int32_t index, int32_t effect);
void datSetEquipmentAttack(int32_t owner, int32_t index, int32_t value);
void datSetEquipmentAccuracy(int32_t owner, int32_t index, int32_t value);
void datSetEquipmentDefense(int32_t owner, int32_t index, int32_t value);
void datSetEquipmentEvasion(int32_t owner, int32_t index, int32_t value);
// How many of the owner's entries hold an item (all of them examined).
int32_t datCountEquipments(int32_t owner);

// Item counts (usable items 4000..4299; a collected store keeps twenty {id, count} pairs).
int32_t datGetItemCount(int32_t owner, int32_t itemId);
int32_t datGetItemCount_impl(int32_t owner, int32_t itemId);
// A count of 100 or more is reported and stored all the same.
void datSetItemCount(int32_t owner, int32_t itemId, int32_t count);
// Adds delta (signed 16-bit), clamps to 0..99, stores and returns the new count.
int32_t datAddItemCount(int32_t owner, int32_t itemId, int32_t delta);
// Collected-item pairs 0..19 of a member (owner m or 256 + m).
int32_t func_00170a40(int32_t owner, int32_t pair);
int32_t datGetEquipPairValue(int32_t owner, int32_t pair);
void datSetEquipPairId(int32_t owner, int32_t pair, int32_t itemId);
void datSetEquipPairValue(int32_t owner, int32_t pair, int32_t count);

// Item slots 0..11 of member m ({u16 item id, u16 count}).
uint16_t* datGetItemSlotPtr(int32_t member, int32_t slot);
int32_t datGetItemSlotId(int32_t member, int32_t slot);
int32_t datGetItemSlotValue(int32_t member, int32_t slot);
void datSetItemSlotValue(int32_t member, int32_t slot, int32_t count);

// Key items 5000..5127, held as event flags 512..639.
int32_t datIsKeyItemId(int32_t itemId);
void datAddKeyItem(int32_t itemId);

// Saved entries and player-equipped flags of member m (slot 0..3).
int32_t func_00177a40(int32_t member, int32_t saved);
DatEquipEntry* func_00177a90(int32_t member, int32_t saved);
void func_00177b50(int32_t member, int32_t saved);
void func_00177b90(int32_t member, int32_t saved, int32_t equipped);
void func_00177c10(int32_t member, int32_t slot);
void func_00177c50(int32_t member, int32_t slot);
int32_t func_00177ca0(int32_t member, int32_t slot);
void datClearPartySavedEquipments();
void datSetEquipPresetLevel(int32_t member, int32_t level);
int32_t datGetEquipPresetLevel(int32_t member);

// ---- Item records (the tables of the item table file) ----
struct DatWeaponRecord {
  uint16_t rankWeightRow;
  uint8_t pad2[2];
  uint32_t kind;
  uint16_t attack;
  uint16_t attackRange;
  uint16_t accuracy;
  uint16_t accuracyRange;
  uint8_t pad16[4];
  uint16_t effectRow;
  uint8_t pad22[2];
  uint32_t price;
  uint16_t rankPriceRow;
  uint16_t skill;
  uint16_t order;
  uint16_t equippable;
  uint8_t pad36[4];
};
static_assert(sizeof(DatWeaponRecord) == 40 && offsetof(DatWeaponRecord, effectRow) == 20 &&
              offsetof(DatWeaponRecord, equippable) == 34);
// Armour and footwear share one layout; `base` is the defense or the evasion.
struct DatArmorRecord {
  uint16_t rankWeightRow;
  uint8_t pad2[2];
  uint32_t kind;
  uint16_t base;
  uint16_t range;
  uint16_t effectRow;
  uint8_t pad14[2];
  uint32_t price;
  uint8_t pad20[2];
  uint16_t order;
  uint16_t equippable;
  uint8_t pad26[6];
};
static_assert(sizeof(DatArmorRecord) == 32 && offsetof(DatArmorRecord, equippable) == 24);
struct DatAccessoryRecord {
  uint32_t kind;
  uint16_t stats[5];
  uint8_t pad14[2];
  uint32_t price;
  uint16_t order;
  uint16_t equippable;
  uint8_t pad24[12];
};
static_assert(sizeof(DatAccessoryRecord) == 36 && offsetof(DatAccessoryRecord, equippable) == 22);
struct DatUsableRecord {
  uint32_t kind;
  uint32_t useClass;
  uint16_t skill;
  uint8_t pad10[2];
  uint32_t price;
  uint8_t pad16[12];
};
static_assert(sizeof(DatUsableRecord) == 28);

// Categories: 0 weapons (below 1000), 1 armour, 2 footwear, 3 accessories, 4 usable and key items.
int32_t datGetItemCategory(int32_t itemId);
int32_t datGetItemIndexInCategory(int32_t itemId);
// Records by id; null for an id of another category (and while no item table is loaded).
DatWeaponRecord* datGetWeaponRecord(int32_t itemId);
DatArmorRecord* datGetArmorRecord(int32_t itemId);
DatArmorRecord* datGetFootwearRecord(int32_t itemId);
DatAccessoryRecord* datGetAccessoryRecord(int32_t itemId);
DatUsableRecord* datGetSkillCardRecord(int32_t itemId);
// The record of any item id, never null: while its table is not loaded, a record of zeros (and
// one line on standard error naming the table).
void* datGetItemRecord(int32_t itemId, int32_t* category);
// The equippable mask (bit 4 + character id) of an equipment item; 0 for category 4.
int32_t func_001712d0(int32_t itemId);
// The certain added effect of a weapon, armour or footwear, else 255; 0 from accessories up.
int32_t func_001715f0(int32_t itemId);
uint8_t* datGetRankWeightRow(int32_t row);
uint16_t* datGetStatRangeRow(int32_t row);
float* func_001714f0(int32_t effect);
float func_00171510(int32_t row, int32_t rank);
// One draw: an added effect from added-effect row `row` (rank and kind do not matter).
int32_t datRollEquipmentEffect(int32_t rank, int32_t kind, int32_t row);

// ---- Equipment creation ----
int32_t datRollEquipmentRank(int32_t row);
int32_t datCreateEquipmentRolled(int32_t itemId, DatEquipEntry* out);
int32_t datCreateEquipmentWithRank(int32_t itemId, int32_t rank, int32_t effect, DatEquipEntry* out);
int32_t datCreateEquipmentPlain(int32_t itemId, DatEquipEntry* out);
// Stores into the hero's first empty bag entry: 1, or 0 when the bag is full.
int32_t datAddHeroEquipment(const DatEquipEntry* record);
int32_t datSetEquipmentRecord(int32_t owner, int32_t index, const DatEquipEntry* record);

// ---- The item table file ----
constexpr GuestAddress kDatItemTableImage = 0x83BB30;
// The next fixed block (the memory card's icon.sys buffer) starts at 0x846780: the item table
// file must fit in between.
constexpr GuestAddress kDatItemTableImageEnd = 0x846780;
constexpr uint32_t kDatItemTableMaxBytes = kDatItemTableImageEnd - kDatItemTableImage;
constexpr GuestAddress kDatItemTableRequestWord = 0x7CDFE8;
constexpr GuestAddress kDatCalendarRecordWords = 0x83AAA0;  // 35 words
constexpr GuestAddress kDatWeaponTableWord = 0x7CDFE4;
constexpr GuestAddress kDatArmorTableWord = 0x7CDFDC;
constexpr GuestAddress kDatFootwearTableWord = 0x7CDFD8;
constexpr GuestAddress kDatAccessoryTableWord = 0x7CDFD4;
constexpr GuestAddress kDatUsableTableWord = 0x7CDFCC;
constexpr GuestAddress kDatRankWeightTableWord = 0x7CDFC4;
constexpr GuestAddress kDatStatRangeTableWord = 0x7CDFC0;
constexpr GuestAddress kDatRankPriceTableWord = 0x7CDFBC;
constexpr GuestAddress kDatEffectTableWord = 0x7CDFB4;
constexpr GuestAddress kDatEffectPriceTableWord = 0x7CDFC8;
// The dated-entry table: 12-byte records {month, day, event flag, name index, word}, month 0 ends it.
constexpr GuestAddress kDatDatedEntryTableWord = 0x7CDFB8;
// Copies a loaded item table file to its place and parses it: false (with one line on standard
// error, nothing changed) when it does not fit there or its row counts run past its end.
bool datInstallItemTblFile(const void* data, uint32_t size);
// Walks the image at 0x83BB30 and stores the table addresses (see datInstallItemTblFile).
void datParseItemTblFile();
namespace dat {
// Where the item table file's blocks lie: the thirteen table offsets and the first of the 35
// calendar records, from the file's start; false when the counts run past `size`.
bool item_table_layout(const uint8_t* file, uint32_t size, uint32_t tables[13], uint32_t* records);
// Lets the log name each missing table again (done by every parse of the item table file).
void forget_missing_item_tables();
}  // namespace dat

// ---- The Semblan model table ("facility/ps_model.bin") ----
constexpr GuestAddress kDatPsModelTableWord = 0x7CDFB0;
void datPsModelLoadTable();
float datPsModelGetScale(int32_t set, int32_t index);
float datPsModelGetOffsetX(int32_t set, int32_t index);
float datPsModelGetOffsetY(int32_t set, int32_t index);
float datPsModelGetOffsetZ(int32_t set, int32_t index);
float datPsModelGetStartAnimation(int32_t set, int32_t index);
// {red, green, blue, alpha} in 0..1.
void datPsModelGetAmbientColor(int32_t set, int32_t index, float* out);
void datPsModelGetDirectionalColor(int32_t set, int32_t index, float* out);
void datPsModelGetLightRotation(int32_t set, int32_t index, void* out);
void datPsModelGetRecord(int32_t set, int32_t index, void* out);
namespace dat {
// The four counts of a model file (N0, R0, N1, R1) when they are sound and the arrays they give
// lie inside `size` bytes; false otherwise.
bool ps_model_counts(const uint8_t* file, uint32_t size, int32_t counts[4]);
}  // namespace dat

// ---- The save image ----
constexpr uint32_t kDatSaveImageBytes = 36182;    // a version-3 image
constexpr uint32_t kDatSaveBufferBytes = 131072;  // the buffer the build allocates
constexpr GuestAddress kDatCarryOverModeWord = 0x7CE00C;
// Guest addresses of the carry-over buffers of chunks 2, 16, 17 and 24.
constexpr GuestAddress kDatCarryOverUnitWord = 0x7CE050;
constexpr GuestAddress kDatCarryOverCompendiumWord = 0x7CE054;
constexpr GuestAddress kDatCarryOverFlagsWord = 0x7CE058;
constexpr GuestAddress kDatCarryOverCharIdBitsWord = 0x7CE05C;
constexpr GuestAddress kDatLoadSuccessWord = 0x7CDFFC;
// A new image of the record in a zeroed buffer from engine memory (free it with the engine's
// free function); its length goes to *size. Null and size 0 when no buffer can be had.
uint8_t* datBuildSaveImage(int32_t version, int32_t* size);
// `data` points just past the version word, `length` counts the bytes from there. 1 good, 0 bad.
int32_t datVerifySaveImage(uint32_t version, const uint8_t* data, int32_t length);
// Applies the chunks to the record (or, in carry-over mode, the four chunks to their buffers).
int32_t datApplySaveImage(uint32_t version, const uint8_t* data, int32_t length);
void datApplySaveChunk(uint32_t id, uint32_t size, const uint8_t* bytes);
void FUN_0017a430(uint32_t id, uint32_t size, const uint8_t* bytes);
// The cycle count (at most 99).
uint32_t func_0017d7b0();
void func_0017d7c0(uint32_t n);

// ---- What a new game and a new cycle set up in the store's other blocks ----
void datClearSocialLinkDates();
void datInitSocialLink();
void datCompendiumInit();
// Clears the character's Semblan (for the hero the whole stock, equipped index -1).
void datInitSemblan(int32_t character);
int32_t datSemblanSetPcSemblan(int32_t character, int32_t semblanId);
// The Semblan-stock capacity level 0..5.
int32_t func_001755c0();
void datResetTotalBtl();
void datClearCharIdBits();
void datInitShufflePickCounter();
void datInitShopStockHistory();
void datClearShopDelivery();
void datClearSemblanSlotBits();

// ---- Battle count, character-id bits, known affinities, message choices ----
uint32_t datGetTotalBtl();
uint32_t datAddBattleCount(uint32_t n);
uint32_t FUN_0017b1e0(int32_t n);  // sets character-id bit n; returns its mask
void datClearCharIdBit(int32_t n);
uint32_t datIsCharIdBitSet(int32_t n);
void datSetAffinityKnown(int32_t enemy, int32_t attribute, int32_t on);
int32_t datIsAffinityKnown(int32_t enemy, int32_t attribute);
void func_0017c7f0(int32_t slot, int32_t value);  // message text choice of a slot 0..7
int32_t FUN_0017c860(int32_t slot);
// The social-link date list entry (4 bytes: month, day, link, value).
uint8_t* FUN_0017ae30(int32_t index);

// ---- The hero's bag by item reference (bit 15: bag entry, else an item id) ----
int32_t FUN_0017ae50(int32_t ref);  // the hero has it
int32_t FUN_0017afd0(int32_t ref);  // it would fit
void FUN_0017af20(int32_t ref);     // gives the hero one
int32_t FUN_0017b070(int32_t ref);  // takes one away
const char* datGetBagItemName(int32_t ref);

// ---- Skills of party characters outside battle ----
int32_t datIsSkillUsableInCamp(int32_t skill);
int32_t datGetPcSkillCostType(int32_t character, int32_t skill);
int32_t datGetPcSkillCost(int32_t character, int32_t skill);
// 0 usable, 1..3 the battle rules' reasons, 4 already used (skills 415 and 425).
int32_t datGetPcSkillUsability(int32_t character, int32_t skill);
int32_t datApplyPcSkill(int32_t user, int32_t target, int32_t skill, int32_t extra);
int32_t datCanPcSkillTakeEffect(int32_t user, int32_t target, int32_t skill, int32_t extra);
int32_t FUN_0017be10(int32_t user, int32_t target, int32_t skill, int32_t extra, int32_t* hp, int32_t* sp,
                     int32_t* buffs);

// ---- Skill and Semblan table rows ----
int32_t datGetSkillKind(int32_t skill);
int32_t datGetSkillTargetKind(int32_t skill);
int32_t FUN_0017c070(int32_t skill);
int32_t FUN_0017b480(int32_t skill);  // the skill's class byte
int32_t dat0017bf70(int32_t id);      // 1 for the special ids 447..463
int32_t FUN_0017bfa0(int32_t id, int32_t index);
int32_t datGetSkillIconIndex(int32_t skill);
int32_t FUN_0017c0e0(int32_t semblanId);
int32_t datGetSemblanArrivalMessage(int32_t semblanId);

// ---- The compendium ----
DatSemblan* datGetSemblanByCompendium(int32_t semblanId);
void datSetCompendiumSemblan(const DatSemblan* record);
// -1 when the id has no compendium record, 0 when the record matches it, 1 when it differs.
int32_t FUN_0017ca10(const DatSemblan* record);
int32_t datGetCompendiumCompletionPercent();

// ---- Calls into subsystems outside the store ----
// The battle layer, the calendar and the script interpreter, as the store calls them; tests put
// stand-ins in their place.
struct DatOutsideCalls {
  int32_t (*calc_get_level)(DatUnit* unit);
  int32_t (*calc_get_max_hp)(DatUnit* unit);
  int32_t (*calc_get_max_sp)(DatUnit* unit);
  uint32_t (*calc_get_bad_status_no_down)(DatUnit* unit);
  uint32_t (*calc_set_bad_status)(DatUnit* unit, uint32_t bits);
  uint32_t (*calc_clear_bad_status)(DatUnit* unit, uint32_t bits);
  int32_t (*current_week_day)();
  int32_t (*is_holiday_or_sunday)();
  int32_t (*get_int_para)(int32_t index);
  void (*set_int_return)(int32_t value);
  int32_t (*current_floor)();
  int32_t (*calc_rand)(int32_t n);
  uint32_t (*calc_unpack_affinity)(int32_t flag, int32_t packed);
  int32_t (*calc_count_equipment_with_effect)(int32_t character, int32_t effect);
  int32_t (*calc_is_skill_usable_in_camp)(int32_t skill);
  int32_t (*calc_get_skill_cost_type)(DatUnit* unit, int32_t skill);
  int32_t (*calc_get_skill_cost)(DatUnit* unit, int32_t skill);
  int32_t (*calc_get_skill_usability)(DatUnit* unit, int32_t skill);
  int32_t (*calc_apply_skill)(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra);
  int32_t (*calc_would_skill_have_effect)(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra);
  int32_t (*calc_preview_skill)(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra, int32_t* hp,
                                int32_t* sp, int32_t* buffs);
  int32_t (*calc_get_skill_attribute)(DatUnit* unit, int32_t skill);
  int32_t (*combine_get_arrival_message)(int32_t semblanId);
  // The engine random generator, from which the equipment rolls draw.
  uint32_t (*random)();
  // The file service and the message handles, for the tables loaded at start-up.
  HCdvdRequest* (*file_request)(const char* path, int32_t archive);
  void (*file_read_sync)(HCdvdRequest* request);
  int32_t (*file_destroy)(HCdvdRequest* request);
  void* (*file_find)(const char* path, uint32_t* size_out);
  void (*install_message_handle)(int32_t slot, void* image);
};
// Replaces the outside calls (null: the subsystems' own functions again).
void datUseOutsideCalls(const DatOutsideCalls* calls);
