// The day opening and the scheduled events of the social-link table file: the guest data they
// read and the calls they make into other subsystems (a seam that tests fill with stand-ins).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Default item slots in the console executable's data: members 2..10, 12 slots of {i16, i16}.
constexpr GuestAddress kClndDefaultItemSlots = 0x5E3C20;
constexpr int32_t kClndSlotMemberFirst = 2, kClndSlotMemberLast = 10, kClndItemSlots = 12;

// Flags cleared when a day opens: 3024..3071, then 2561, 2562 and 2564.
constexpr int32_t kClndDayFlagFirst = 3024, kClndDayFlagLast = 3071;

// The dated-flag row of table 107.
struct ClndDatedFlag {
  uint8_t month, day;
  uint16_t set, clear;  // 0: none
};
static_assert(sizeof(ClndDatedFlag) == 6);

// A script row's kind byte: run the number as a social-link script procedure.
constexpr uint8_t kClndSiteibiScript = 255;
constexpr uint8_t kClndSiteibiNoLink = 255;
constexpr int32_t kClndSiteibiScriptKind = 15;

struct ClndDayCalls {
  KwlnTask* (*everyday_script)(KwlnTask* parent);               // Q_Fldrc_CreateEverydayScriptTask
  KwlnTask* (*script_procedure)(int32_t kind, int32_t procedure);  // func_003bdd60
  KwlnTask* (*event_root)(KwlnTask* parent, int32_t major, int32_t minor, int32_t parameter);  // Q_Field_CreateRootTask
  void (*console)(const char* line);                            // qzpf_printf
  void (*debug_log)(const char* line);                          // H_Dbprt_FmtLog
};
void clndUseDayCalls(const ClndDayCalls* calls);  // null: the real calls
const ClndDayCalls& clndDayCalls();

// Script command 494 (RESET_PARTY_ITEM_SLOTS): the default item slots back; always 1.
int32_t datScrCmd_RESET_PARTY_ITEM_SLOTS();
