// The game data store: the accessors through which every game subsystem reads and changes the
// game state record (see dat_record.h for its layout).
#pragma once
#include <cstdint>

#include "Event/evt_flags.h"  // the one-argument flag forms, with the event helpers
#include "Main/dat_record.h"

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
// Loads the help message files and the item tables.
void datLoadHelpAndItemTables();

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
void datSetEquipmentId(int32_t owner, int32_t index, int32_t itemId);
void datSetEquipPairId(int32_t owner, int32_t pair, int32_t itemId);
void datSetEquipPairValue(int32_t owner, int32_t pair, int32_t count);
void datSetItemCount(int32_t owner, int32_t itemId, int32_t count);
void datClearPartySavedEquipments();
void datSetEquipPresetLevel(int32_t member, int32_t level);
int32_t datCreateEquipmentPlain(int32_t itemId, DatEquipEntry* out);
int32_t datAddHeroEquipment(const DatEquipEntry* record);
void datResetTotalBtl();
void datClearCharIdBits();
void datInitShufflePickCounter();
void datInitShopStockHistory();
void datClearShopDelivery();
// Fills a 52-byte Semblan record from its static row.
void datSemblanInit(DatSemblan* record, int32_t semblanId);
// Registers a Semblan record in the compendium slot of its id unless that slot already holds a
// valid record or the id's row excludes it.
void FUN_0017cd30(const DatSemblan* record);
void datClearSemblanSlotBits();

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
};
// Replaces the outside calls (null: the subsystems' own functions again).
void datUseOutsideCalls(const DatOutsideCalls* calls);
