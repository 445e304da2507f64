// The game data store's social links (ranks, points, reversal, dates, the pending-event and
// invitation records, the date list), the static social-link data, and the records the shops and
// the request counter keep (request slots, day-event orders, the shop delivery, pair counters and
// the shop stock history).
#pragma once
#include <cstdint>

#include "Main/dat.h"

constexpr int kDatSocialLinks = 30;

// Offsets within the 1,288-byte social-link block.
namespace dat_comu {
constexpr uint32_t kActiveLink = 0;
constexpr uint32_t kRank = 2;
constexpr uint32_t kPoints = 32;
constexpr uint32_t kEventCounter = 152;
constexpr uint32_t kStoredDay = 182;
constexpr uint32_t kDaysToReverse = 242;
constexpr uint32_t kSecondReversalDay = 302;
constexpr uint32_t kReversalCount = 362;
constexpr uint32_t kLinkWord422 = 422;
constexpr uint32_t kPendingEvent = 484;
constexpr uint32_t kSeenMark = 540;
constexpr uint32_t kSeenValue = 542;
constexpr uint32_t kSeenDay = 544;
constexpr uint32_t kDayEvent = 548;
constexpr uint32_t kInvitation = 584;
constexpr uint32_t kTaken = 640;
constexpr uint32_t kDelivered = 896;
constexpr uint32_t kChoice = 1152;
constexpr uint32_t kStampMonth = 1216;
constexpr uint32_t kStampDay = 1246;
constexpr uint32_t kEightCounters = 1279;
constexpr uint32_t kEventRecordBytes = 56;
constexpr uint32_t kDayEventBytes = 36;
}  // namespace dat_comu

// Static data of the console executable.
constexpr GuestAddress kDatLinkArcanaTable = 0x5E3220;     // i8 per link
constexpr GuestAddress kComuLinkTypeTable = 0x6A3D70;      // 4-byte rows: i8 type, u16 resource id at +2
constexpr GuestAddress kComuPairTable = 0x6A38E8;          // entry (a, b) at + 24 b + 4 a, links 6..11
constexpr GuestAddress kComuNextMeetingTexts = 0x6A3BE0;   // 8 text addresses: weekdays, then tomorrow
constexpr GuestAddress kComuUltimateNames = 0x6A3CA0;      // 22 text addresses, index 1..22
constexpr GuestAddress kComuPlaceholderTextWord = 0x7CD6EC;

// ---- Block and ranks ----
void datInitSocialLink();
int32_t datGetActiveSocialLink();
void datSetActiveSocialLink(int32_t link);
uint8_t* datGetActiveSocialLinkPtr();
int32_t datIsSocialLinkIdValid(int32_t link);
int32_t datGetSocialLinkLevel(int32_t link);
int32_t datSocialLinkLevelIsNotZero(int32_t link);
int32_t datGetSocialLinkArcana(int32_t link);
void datSetSocialLinkLevel(int32_t link, int32_t rank);
void func_0016dfb0(int32_t link);                  // forms the link at rank 1
int32_t FUN_00172660(int32_t link);                // a rank-up is pending
void FUN_001725a0(int32_t link);                   // grants the pending rank
void FUN_001723a0(int32_t link, int32_t k, int32_t on);  // the points-reached flag of rank k
void FUN_001724a0(int32_t link, int32_t k, int32_t on);  // the granted flag of rank k
int32_t datFindSocialLinkByArcana(int32_t arcana);

// ---- Points ----
void datAddSocialLinkExp(int32_t link, int32_t points);
int32_t datFindHeroSemblanForSocialLink(int32_t link, int32_t* semblanId);

// ---- Reversal ----
void datSetSocialLinkReversedFlag(int32_t link, int32_t on);
void FUN_00172200(int32_t link, int32_t on);       // the third state
void FUN_00171f50(int32_t link, int32_t on);       // the second reversal state
int32_t FUN_001717c0(int32_t link);                // reversed or in the second state
int32_t FUN_00172160(int32_t link);                // in the third state
int32_t FUN_001720c0(int32_t link, int16_t* day);
int32_t datGetSocialLinkDaysToReverse(int32_t link);
void datResetSocialLinkDaysToReverse(int32_t link);
void datSubtractSocialLinkDaysToReverse(int32_t link, int32_t days);
void FUN_001718b0(int32_t link);
void FUN_00171e90(int32_t link, int32_t n);

// ---- Counters and dates ----
int32_t func_0016dd20(int32_t link);
void func_0016e5f0(int32_t link, int32_t n);
void func_0016e670(int32_t link);
void func_0016e7a0(int32_t link, int32_t day);
int32_t func_0016e850(int32_t link);
void FUN_00172cc0(int32_t link);
int32_t FUN_00172d70(int32_t* links);
void func_0016ddd0(int32_t i);
int32_t func_0016de50(int32_t i);
int32_t func_0016e190(int32_t row);

// ---- Pending event ----
void FUN_001728d0(const uint8_t* record);
void FUN_00172890();
int32_t datHasPendingComuEvent();
uint8_t* FUN_00172990();
int32_t FUN_00172a10();
int32_t FUN_001729d0(int32_t* link);
void FUN_00172a20(int32_t mode);
int32_t FUN_00172a30();
void FUN_00172ab0(int32_t value);
void FUN_00172e10();
uint8_t* FUN_00172e40();                           // the day's event record
void FUN_001727e0();
int32_t FUN_00172750(const uint8_t* record);

// ---- Invitation and the date list ----
uint32_t FUN_00172b80(int32_t month, int32_t day, const uint8_t* record, int32_t unused);
void func_0017ac60(uint32_t entry);
uint8_t* FUN_00172c50(int16_t* link);
void FUN_00172ae0();
void FUN_00172b20();
void FUN_0017ad90();
void datClearSocialLinkDates();
uint8_t* FUN_0017ae30(int32_t index);

// ---- Day-event orders ----
int32_t datFindDueDayEvent(int32_t* order);
void FUN_00172e50(int32_t order, int32_t option, int32_t fee);   // takes an offer
void FUN_00173040(int32_t order);                                // hands the goods over
int32_t FUN_00172a50(int32_t link);

// ---- Request slots: four {i16 request id, i16 count}, id -1 empty ----
struct DatRequestSlot {
  int16_t id;
  int16_t count;
};
void datClearRequestSlots();
int32_t FUN_0017c4e0(int32_t request);
void datRemoveRequest(int32_t request);
DatRequestSlot* datFindRequestSlot(int32_t request);
DatRequestSlot* datGetRequestSlotValue(int32_t slot);
int32_t datCountRequests();
void datRequestCountEnemyDefeat(int32_t enemy);
void FUN_0017c350();  // sorts the slots by their requests' order keys
int32_t dat0017c6c0(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
int32_t dat0017c6e0(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);

// ---- Shop delivery (28 bytes) ----
void datClearShopDelivery();
void datSetShopDelivery(const uint8_t* record);
void datGetShopDelivery(uint8_t* destination);

// ---- Pair counters: 32 entries {u16 mode, u16 tag, i16 item id, i16 quantity} ----
struct DatPairCounter {
  uint16_t mode;
  uint16_t tag;
  int16_t itemId;
  int16_t quantity;
};
DatPairCounter* FUN_0017d060(uint32_t key, int32_t itemId, int32_t quantity);
int32_t FUN_0017d1a0(int32_t mode, int32_t itemId, int32_t amount);
int32_t FUN_0017d250(int32_t mode, int32_t itemId);
uint32_t datGetPairCounterSeq();
void FUN_0017d040();

// ---- Shop stock history: 9 x {current, previous} snapshots ----
struct DatStockSnapshot {
  uint8_t a;
  uint8_t b;
  uint16_t c;
  uint32_t d;
};
void datInitShopStockHistory();
int32_t FUN_0017d610(int32_t type);
int32_t FUN_0017d450(int32_t type, const DatStockSnapshot* s);
void dat0017d6d0(int32_t type, DatStockSnapshot* destination);
void FUN_0017d700(int32_t type, int32_t half, DatStockSnapshot* destination);

// ---- Static social-link data ----
int32_t comuDataGetLinkType(int32_t link);
int32_t comuDataGetLinkResourceId(int32_t link);
GuestAddress* comuDataGetLinkPairEntry(int32_t a, int32_t b);
const char* comuDataGetWeekdayName(int32_t month, int32_t day);
const char* comuDataGetNextMeetingDayString(int32_t month, int32_t day);
const char* comuDataGetDayEventPitch(int32_t i);
const char* comuDataGetUltimateSemblanName(int32_t i);
const char* ComuData_GetUltSLSemblansString(int32_t i);
const char* FUN_003c43f0();
extern GuestAddress sDayEventPitches[6];
extern GuestAddress ultSLSemblansStrings[22];

// ---- Calls into the calendar and the shops ----
// As the social-link and shop records call them; tests put stand-ins in their place.
struct DatComuOutsideCalls {
  int32_t (*current_month)();
  int32_t (*current_day)();
  int32_t (*days_from_date)(int32_t month, int32_t day);
  int32_t (*week_day)(int32_t day);
  int32_t (*request_wants_enemy_defeat)(int32_t request, int32_t enemy);
  int32_t (*request_order_key)(int32_t request);
  void (*shop_snapshot)(int32_t type, DatStockSnapshot* out);
  void* (*shop_buy_list)(int32_t type, int32_t mode);
  int32_t (*create_equipment_rolled)(int32_t itemId, DatEquipEntry* out);
  int32_t (*set_equipment_record)(int32_t owner, int32_t index, const DatEquipEntry* record);
};
// Replaces the outside calls (null: the subsystems' own functions again).
void datUseComuOutsideCalls(const DatComuOutsideCalls* calls);
namespace dat {
const DatComuOutsideCalls& comu_outside();
}
