// Calendar and social links: the date of the game's year and the loaded social-link table file,
// as the game data store and the social-link script commands reach them.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Guest words of the loaded social-link table file.
constexpr GuestAddress kComuDefaultDaysWord = 0x95B280;    // u16 per link: default days to reversal
constexpr GuestAddress kComuThresholdRowWords = 0x95B5E0;  // + 4 x link: row of 9 i32 point totals
constexpr GuestAddress kComuMultiplierWord = 0x95B6F4;     // the point multiplier, a float
constexpr GuestAddress kComuDayEventRowsWord = 0x95B718;   // 64 rows of 32 bytes

int32_t clndGetCurrentMonth();
int32_t clndGetCurrentDay();
int32_t clndGetDaysSinceStartFromDate(int32_t month, int32_t day);
// The weekday (0 Sunday) of a day count.
int32_t clndGetWeekDay(int32_t day);

// The link's row of 9 cumulative point thresholds, or null (link 31 or more, or no row).
int32_t* FUN_003bdd90(int32_t link);
// The default days to reversal, one u16 per link, or null when the table is not loaded.
uint16_t* func_003bddd0();
// The point multiplier for links whose arcana the hero holds (1 when no table is loaded).
float FUN_003bdb80();
// Day-event row n (0..63), or null when the table is not loaded.
uint8_t* FUN_003beb10(int32_t n);

// The social-link event layer, as the social-link script commands call it.
int32_t FUN_003be8e0(int32_t link, uint8_t* record);
int32_t comuEventExecStep(uint8_t* block, int32_t* rowIndex, int32_t resume);
int32_t FUN_003bffa0(int32_t* values);
int32_t FUN_003beab0(int32_t month, int32_t day, int32_t* row);
int32_t FUN_003bded0(int32_t link);
int32_t FUN_003beca0(int32_t* links);
GuestAddress FUN_003bee80(int32_t link, int32_t* count);
const char* comuGetEventPlaceName(int32_t place);
const char* comuGetLinkTitle(int32_t link);
struct KwlnTask;
KwlnTask* comuTimerCreateRevMailSeqTask(KwlnTask* parent, int32_t priority);
