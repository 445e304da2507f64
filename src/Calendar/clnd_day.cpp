// The day opening (the per-day flags, the party's default item slots, the flags the social-link
// table pins to today, the everyday script) and the scheduled events: the first row of the
// social-link table that is due at today's date and slot fires an event scene or a social-link
// script, and the calendar continues at the date and slot the row names.
#include "Calendar/clnd_day.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Calendar/comu_table.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldAltMinor.h"
#include "Kernel/h_dbprt.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

const ClndDayCalls kModuleCalls = {
    Q_Fldrc_CreateEverydayScriptTask,
    func_003bdd60,
    [](KwlnTask* parent, int32_t major, int32_t minor, int32_t parameter) {
      return Q_Field_CreateRootTask(parent, 0, 0, 0, 0, 0, 0, 0, 0, 0, major, minor, parameter, 0);
    },
    [](const char* line) { qzpf_printf("%s", 0, line); },
    [](const char* line) { H_Dbprt_FmtLog("%s", line); },
};
const ClndDayCalls* sCalls = &kModuleCalls;

template <class Row>
const Row* row_at(const ComuTableRef* t, uint32_t i) {
  return qz_guest_ptr<const Row>(t->table + sizeof(Row) * i);
}

void line(void (*sink)(const char*), const char* format, int32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  sink(text);
}

// A scheduled-event row's conditions: its flags and its link's rank.
bool conditions_hold(const ComuSiteibiEvt& e) {
  bool ok = true;
  if (e.requiredFlag1 != 0) ok = datGetFlag(e.requiredFlag1) != 0;
  if (e.requiredFlag2 != 0 && datGetFlag(e.requiredFlag2) == 0) ok = false;
  if (e.blockingFlag1 != 0 && datGetFlag(e.blockingFlag1) != 0) ok = false;
  if (e.blockingFlag2 != 0 && datGetFlag(e.blockingFlag2) != 0) ok = false;
  if (e.link != kClndSiteibiNoLink) {
    const int32_t rank = static_cast<int8_t>(datGetSocialLinkLevel(e.link));
    if (rank < static_cast<int32_t>(e.minRank)) return false;
  }
  return ok;
}

}  // namespace

void clndUseDayCalls(const ClndDayCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }
const ClndDayCalls& clndDayCalls() { return *sCalls; }

int32_t datScrCmd_RESET_PARTY_ITEM_SLOTS() {
  const auto* defaults = qz_guest_ptr<const int16_t>(kClndDefaultItemSlots);
  for (int32_t m = kClndSlotMemberFirst; m <= kClndSlotMemberLast; ++m) {
    for (int32_t s = 0; s < kClndItemSlots; ++s) {
      const int16_t* d = defaults + 2 * (kClndItemSlots * (m - kClndSlotMemberFirst) + s);
      uint16_t* slot = datGetItemSlotPtr(m, s);
      slot[0] = static_cast<uint16_t>(d[0]);
      slot[1] = static_cast<uint16_t>(d[1]);
    }
  }
  return 1;
}
// Script command 494's slot in the script command table.
QZ_PATCH(0x7BA220, datScrCmd_RESET_PARTY_ITEM_SLOTS, "i");

KwlnTask* clndStartDay(KwlnTask* calendar) {
  for (int32_t f = kClndDayFlagFirst; f <= kClndDayFlagLast; ++f) datSetFlag(f, 0);
  for (int32_t f : {2561, 2562, 2564}) datSetFlag(f, 0);
  datScrCmd_RESET_PARTY_ITEM_SLOTS();
  const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay();
  const ComuTableRef* t = func_003bd8a0();
  for (uint32_t i = 0; i < t->count; ++i) {
    const ClndDatedFlag* r = row_at<ClndDatedFlag>(t, i);
    if (r->month != month || r->day != day) continue;
    if (r->set != 0) datSetFlag(r->set, 1);
    if (r->clear != 0) datSetFlag(r->clear, 0);
  }
  return sCalls->everyday_script(calendar);
}

int32_t clndFindAndExecSiteibiEvents() {
  const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay(), slot = datGetTime();
  const ComuTableRef* t = Comu_GetSiteibiEvtTable();
  for (uint32_t i = 0; i < t->count; ++i) {
    const ComuSiteibiEvt& e = *row_at<ComuSiteibiEvt>(t, i);
    if (e.month != month || e.day != day || e.slot != slot) continue;
    if (!conditions_hold(e)) continue;
    line(sCalls->console, "## EXEC EVENT = %d ##\n", static_cast<int32_t>(i));
    datSetFlag(e.firedFlag, 1);
    return static_cast<int32_t>(i);
  }
  sCalls->console("## NO EVENT ##\n");
  return -1;
}

KwlnTask* clndExecSiteibiEvent(KwlnTask* calendar, int32_t index) {
  const ComuTableRef* t = Comu_GetSiteibiEvtTable();
  // Mend: an index outside the table names no row; start nothing rather than read past it.
  if (index < 0 || static_cast<uint32_t>(index) >= t->count) return nullptr;
  const ComuSiteibiEvt& e = *row_at<ComuSiteibiEvt>(t, static_cast<uint32_t>(index));
  KwlnTask* started;
  if (e.kind == kClndSiteibiScript) {
    line(sCalls->debug_log, "Exe script = %d", e.number);
    started = sCalls->script_procedure(kClndSiteibiScriptKind, e.number);
  } else {
    line(sCalls->debug_log, "Exe Event = %d", e.number);
    started = sCalls->event_root(calendar, e.number, e.minor, e.kind);
    clnd::refresh_display(clnd::work_of(calendar));
  }
  datSetDaysSkipTarget(clndGetDaysSinceStartFromDate(e.skipMonth, e.skipDay));
  datSetTimeSkipTarget(e.skipSlot);
  datSetSkipToTarget(1);
  return started;
}
