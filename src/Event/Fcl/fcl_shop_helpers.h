// Small rules the shop sequence asks between its steps, and the request counter's records.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Chatter table of the console executable: 8-byte entries {u32 message id, u32 span}.
constexpr GuestAddress kFclShopChatterTable = 0x6AEDC0;
// The request table: the address of record 0 and the number of records.
constexpr GuestAddress kFclRequestTableWord = 0x7CD8F0;
constexpr GuestAddress kFclRequestCountWord = 0x7CD8F4;

// The open shop's type, -1 with no shop open.
int32_t fclShopOpenType();
// The social-link value of an item: the word of its static record at 36, 28, 28, 32 or 24 by
// category; 0 for other categories.
int32_t fclShopItemLinkValue(int32_t item);
// The social link a shop type's points go to and the points a value is worth there (-1 link: none).
int32_t fclShopLinkPointsOf(int32_t type, int32_t value, int32_t* link);

// ---- Request records ----
struct FclRequest {
  uint8_t unused0[4];
  uint16_t listFlags[2];  // 0xFFFF none
  uint16_t weekdays;      // the availability condition (a shop condition)
  int16_t conditionFlag;
  uint16_t startWord;
  uint16_t endWord;
  uint8_t options;  // bit 0 consumed on hand-in, bit 1 compendium Semblan
  uint8_t unused17[3];
  uint16_t takenFlag;
  uint16_t doneFlag;
  uint16_t matchMode;
  uint8_t needKind;
  uint8_t needCount;
  uint16_t needTarget;  // or a u32 over +28..+31
  int16_t needExtra;
  uint8_t unused32[4];
  uint16_t rewardMode;
  uint8_t rewardKind;
  uint8_t rewardCount;
  uint16_t rewardTarget;  // or a u32 over +40..+43
  uint16_t rewardExtra;
  uint32_t fee;
  int16_t titleId;
  int16_t detailId;
  uint16_t handInMessage;
  uint16_t rewardMessage;
  int16_t linkPoints;
  int16_t listNumber;
  int16_t difficulty;
  uint8_t unused62[2];
};
static_assert(sizeof(FclRequest) == 64);
constexpr uint32_t kFclRequestCondition = 8, kFclRequestNeedBlock = 16, kFclRequestRewardBlock = 32;

// The record of a request id (no bound check, as the counter's callers keep ids in the table).
GuestAddress fclShopRequestRecordAddress(int32_t request);
const FclRequest* fclShopRequestRecord(int32_t request);
// Sets (non-zero) or clears the request's taken flag unless it is 0xFFFF.
void fclShopSetRequestTakenFlag(int32_t request, int32_t value);
// Fills the current message window's variables from the request.
void fclShopSetRequestWindowVariables(int32_t request);


// The console executable's integer format and enemy-name table word (19-byte entries).
constexpr GuestAddress kFclIntegerFormat = 0x7CD900;
constexpr GuestAddress kFclEnemyNamesWord = 0x7CE4E8;
// Writes the name of a requirement or reward (kind, address of its target field) into a 32-byte
// buffer.
void fclShopFormatSlotName(char* buffer, int32_t kind, GuestAddress target);
// Fills the variables of message handle 8 from the request.
void fclShopSetRequestTextVariables(int32_t request);

// Request state: 0 open, 1 taken, 2 not available (the condition fails today), 3 done.
int32_t fclShopGetRequestState(int32_t request);
// 1 when the request is listed at the counter (listing flags, weekday, flag, start date, number).
int32_t fclShopIsRequestListed(int32_t request);
// 3 no end, 2 ends today, 1 before the end, 0 past the end.
int32_t fclShopGetRequestDeadlineStanding(int32_t request);
int32_t fclShopGetRequestEndMonth(int32_t request);
int32_t fclShopGetRequestEndDay(int32_t request);
GuestAddress fclShopGetRequestAvailability(int32_t request);
GuestAddress fclShopGetRequestRequirement(int32_t request);
GuestAddress fclShopGetRequestReward(int32_t request);
int32_t FUN_00403900(int32_t request);  // difficulty
uint32_t fclShopGetRequestFee(int32_t request);
int32_t fclShopGetRequestTitleId(int32_t request);
int32_t fclShopGetRequestDetailId(int32_t request);
int32_t fclShopGetRequestHandInMessageId(int32_t request);
int32_t fclShopGetRequestRewardMessageId(int32_t request);
// Takes the request (1), or 0 when the three slots are full (the taken flag stays set).
int32_t fclShopAcceptRequest(int32_t request);
void fclShopCancelRequest(int32_t request);
