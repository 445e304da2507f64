// The social-link script commands. The commands without a guest address of their own are bound to
// their entries of the script command table (0x7B92B0 + 8 x id); the others are reached through
// the addresses the table holds.
#include "Script/scrComuCommand.h"

#include <cstring>

#include "Battle/dat_calc.h"
#include "Calendar/comu_table.h"
#include "Camp/camp_status.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/admini.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/g_data_comu.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Implements script commands for social links, social stats, Semblans, day events and some tasks
// and sounds, plus helpers for event nodes. Operands are fetched by index, and work goes to data
// functions directly or through a replaceable callee table. What must last from one call to the
// next lives in guest memory words, which makes order matter: scrComuStartEntryList comes before
// scrComuGetSemblanSkills, scrComuStartDayEventForLink before the value commands, scrComu00360090
// before the commands on the due row, and scrComu0035f680 before scrComuContinueEventSequence.
constexpr const char* kSource = "src/Script/scrComuCommand";
constexpr int32_t kField2 = 3;
constexpr int32_t kField2BlockBytes = 28;
constexpr int32_t kNoLink = 255;
constexpr int32_t kDayEventRows = 64;
constexpr int32_t kRowItems = 4;     // item ids at 4 + 2i, counts at 12 + i
constexpr int32_t kRowValues = 3;    // u32 values at 16 + 4k
constexpr int32_t kStatCount = 5;
constexpr int32_t kSkillListMax = 32;
constexpr uint32_t kSemblanRowBytes = 14;
constexpr int32_t kSemblanIds = 256;
constexpr int32_t kStatPointsMax = 999;

int32_t kwln_task_exists(const KwlnTask* task) { return kwlnTaskExists(task); }
// Adapts the size argument, signed in the callee table, to the unsigned one of adminiChangeSeq.
void change_seq(int32_t id, const void* parameters, int32_t size, int32_t markForReturn) {
  adminiChangeSeq(id, parameters, static_cast<uint32_t>(size), markForReturn);
}

// Matched to the members of ScrComuCallees by position, so a new member needs its function at the
// same place here.
const ScrComuCallees kOwnCallees = {
    FUN_003be8e0, comuEventExecStep, FUN_003bffa0, FUN_003beab0, FUN_003bded0, FUN_003beca0, FUN_003bee80,
    comuGetEventPlaceName, comuGetLinkTitle, comuTimerCreateRevMailSeqTask, clndGetCurrentMonth,
    clndGetCurrentDay, adminiGetNowSeqId, adminiGetNextSeqId, change_seq, kwln_task_exists,
    itfMesMngSetVariableText, itfMesMngSetVariableValue, itfMesMngSetVariable, h_camp_getAcademicLevelString,
    h_camp_getCharmLevelString, h_camp_getCourageLevelString, datCalcGetArcanaName, datCalcGetSkillName,
    evtCardEffectCreateTask, evtCustomEventCreateHanDenwaTask, mtMiscPlayEventAdx, mtMiscStopSoundChannel,
    evtGetCutFlag, evtNodeKindHasConditionColumn, evtMenuClearSlots, datSemblanGetRow, datSemblanAddToNaturalStatHeroSemblan,
    datSemblanAddToBonusStatByPcId, datSemblanGetEquippedHeroSemblanSlot, datSemblanGetEquippedHeroSemblanId,
    FUN_00173780, func_00176fb0,
};
// Never null, since scrUseComuCallees turns null into the built-in table; call() dereferences it
// unchecked.
const ScrComuCallees* sCallees = &kOwnCallees;
const ScrComuCallees& call() { return *sCallees; }

int32_t word(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

int32_t handle() { return scrGetMesHandleIdx(); }
bool has_handle() { return handle() >= 0; }
// The three setters pass the current handle on without testing it; has_handle() is the separate
// test for a negative one.
void var_text(int32_t slot, const char* text) { call().mesSetText(handle(), slot, text); }
void var_value(int32_t slot, int32_t value) { call().mesSetValue(handle(), slot, value); }
void var_number(int32_t slot, int32_t value) { call().mesSetVariable(handle(), slot, value, 0); }

bool formed(int32_t link) { return datSocialLinkLevelIsNotZero(link) != 0; }

// Reports a link outside 0..29; the commands that index a table by it then leave it alone.
bool link_ok(int32_t link, int line) {
  if (datIsSocialLinkIdValid(link)) return true;
  Q_Assert(kSource, line);
  return false;
}

// Accepts 0 to 4. The unsigned cast turns a negative number into a very large one, so a single
// comparison refuses both ends.
bool stat_ok(int32_t stat, int line) {
  if (static_cast<uint32_t>(stat) < kStatCount) return true;
  Q_Assert(kSource, line);
  return false;
}

// Copies the bytes instead of casting the pointer, so a field may lie at an unaligned offset. The
// caller must keep offset plus the size of T inside the row.
template <class T>
T row_field(const uint8_t* row, uint32_t offset) {
  T v;
  std::memcpy(&v, row + offset, sizeof v);
  return v;
}

// Both tests are needed: with the current id at 0, a next id other than -1 still means that a
// sequence is waiting to start.
bool no_sequence_runs() { return call().nowSeq() == 0 && call().nextSeq() == -1; }

// Switches to the Field2 sequence with three values in words 3..5 of its parameter block.
void start_field2(int32_t a, int32_t b, int32_t c) {
  // 28 bytes make seven words; those not assigned below are sent as 0.
  int32_t block[kField2BlockBytes / 4] = {};  // word 6 stays 0
  block[3] = a;
  block[4] = b;
  block[5] = c;
  call().changeSeq(kField2, block, kField2BlockBytes, 0);
}

// One step of the pending social-link event on a sequence-state word: 1 while it runs.
int32_t scrComuStartEventSequence(GuestAddress stateWord) {
  uint8_t* block = FUN_00172990();
  int32_t resume = 0;
  // State 1 means this event started a Field2 sequence. Once that sequence is over, the step is
  // told to resume exactly once, because the word is cleared here.
  if (word(stateWord) == 1 && no_sequence_runs()) {
    set_word(stateWord, 0);
    resume = 1;
  }
  int32_t out = 0;
  // The step also runs, with resume 0, while the sequence is still going. A result other than 1
  // ends the event, and out is then ignored.
  if (call().eventExecStep(block, &out, resume) != 1) return 0;
  if (out != 0) {
    // out counts from 1 and 0 means no request. Rows are 6 bytes from offset 32, so out = 3 reads
    // at 32 + 12 = 44.
    const uint8_t* row = block + 32 + 6 * (out - 1);
    // Remembers the running sequence so that a later call can notice its end.
    set_word(stateWord, 1);
    start_field2(row_field<uint16_t>(row, 0), row[2], row[3]);
  }
  return 1;
}

// Turns the meaning round: the step gives 1 while the event runs, but a command must return 0
// until it is finished.
int32_t run_event_step(GuestAddress stateWord) { return scrComuStartEventSequence(stateWord) ? 0 : 1; }

// Best link among candidates that are formed and in none of the states: position from 1, or 0.
int32_t best_link(const int16_t* links, int n) {
  // Starting at -1 lets a candidate of rank 0 win when there is nothing better.
  int32_t best = -1, found = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t link = links[i];
    if (!formed(link) || FUN_001717c0(link) == 1 || FUN_00172160(link) == 1) continue;
    const auto rank = static_cast<int8_t>(datGetSocialLinkLevel(link));
    // The strict comparison keeps the earlier candidate on a tie: eligible ranks 3, 5, 5 give
    // position 2.
    if (rank > best) {
      best = rank;
      found = i + 1;
    }
  }
  return found;
}

// A command that starts a task on its first call and waits for its end.
int32_t wait_for_task(GuestAddress taskWord, KwlnTask* (*start)()) {
  // Timer 0 marks the first call. It returns 0 even if no task was created; the next call then
  // finds address 0 and finishes.
  if (scrGetCmdTimer() == 0) {
    KwlnTask* task = start();
    // The task is kept as a guest address in the caller's own word, so each waiting command tracks
    // its task separately.
    set_word(taskWord, task ? qz_h2g(task) : 0);
    return 0;
  }
  const auto task = static_cast<GuestAddress>(word(taskWord));
  if (task && call().taskExists(qz_guest_ptr<KwlnTask>(task))) return 0;
  // Clears the word so that the address of an ended task does not stay behind.
  set_word(taskWord, 0);
  return 1;
}

}  // namespace

const ScrComuCallees& scrComuCallees() { return *sCallees; }
// Keeps the pointer, not a copy, so the table must outlive its use.
void scrUseComuCallees(const ScrComuCallees* callees) { sCallees = callees ? callees : &kOwnCallees; }

// ---- Links ----

int32_t scrComuStartSocialLink() {
  func_0016dfb0(scrGetIntPara(0));
  return 1;
}
QZ_PATCH(0x7B9688, scrComuStartSocialLink, "i");

int32_t scrComuIsSocialLinkOpen() {
  scrSetIntReturnVal(formed(scrGetIntPara(0)) ? 1 : 0);
  return 1;
}
QZ_PATCH(0x7B9690, scrComuIsSocialLinkOpen, "i");

int32_t scrComuStartLinkEvent() {
  // The first call stages the event and the later ones step it until it ends.
  if (scrGetCmdTimer() != 0) return run_event_step(kScrComuLinkEventState);
  const int32_t link = scrGetIntPara(0);
  // Finishing here, on the first call, means that an unformed link never reaches the stepping
  // branch.
  if (!formed(link)) return 1;
  uint8_t record[dat_comu::kEventRecordBytes] = {};
  // A 1 left by an earlier event would make the first step resume a sequence that this event never
  // started.
  set_word(kScrComuLinkEventState, 0);
  if (!call().fillInvitation(link, record)) Q_Assert(kSource, 0);
  FUN_001728d0(record);
  return 0;
}
QZ_PATCH(0x7B9698, scrComuStartLinkEvent, "i");

int32_t scrComuEndActiveLink() {
  // After the first call the command only waits for the Field2 sequence it started to finish.
  if (scrGetCmdTimer() != 0) return no_sequence_runs() ? 1 : 0;
  int32_t values[3] = {};
  // With no dated event today the command ends at once and the active link stays as it was.
  if (!call().datedEventToday(values)) return 1;
  datSetActiveSocialLink(kNoLink);
  start_field2(values[0], values[1], values[2]);
  return 0;
}
QZ_PATCH(0x7B9858, scrComuEndActiveLink, "i");

int32_t scrComuFindBestReverseLink() {
  // The script receives the position in this list, not the link number: 1 stands for link 6, 6 for
  // link 11, and 0 for no match.
  const int16_t links[6] = {6, 7, 8, 9, 10, 11};
  scrSetIntReturnVal(best_link(links, 6));
  return 1;
}
QZ_PATCH(0x7B9880, scrComuFindBestReverseLink, "i");

int32_t scrComuFindBestForwardLink() {
  // The four candidates are 16-bit link numbers in guest memory; the result is again a position
  // from 1, or 0.
  scrSetIntReturnVal(best_link(qz_guest_ptr<const int16_t>(kScrComuForwardCandidates), 4));
  return 1;
}
QZ_PATCH(0x7B9888, scrComuFindBestForwardLink, "i");

int32_t scrComuGetSocialLinkLevel() {
  const int32_t link = scrGetIntPara(0);
  // Mend: the rank table has 30 entries; another link reads as rank 0.
  scrSetIntReturnVal(link_ok(link, 0) ? static_cast<int8_t>(datGetSocialLinkLevel(link)) : 0);
  return 1;
}
QZ_PATCH(0x7B9980, scrComuGetSocialLinkLevel, "i");

int32_t scrComu00360300() {
  const int32_t link = scrGetIntPara(0);
  // An unformed link gives 0 without its state being asked. This state and the one scrComu003603d0
  // tests are the two that best_link passes over.
  scrSetIntReturnVal(formed(link) && FUN_001717c0(link) == 1 ? 1 : 0);
  return 1;
}
QZ_NATIVE(0x360300, scrComu00360300, "i");

int32_t scrComu003603d0() {
  const int32_t link = scrGetIntPara(0);
  scrSetIntReturnVal(formed(link) && FUN_00172160(link) == 1 ? 1 : 0);
  return 1;
}
QZ_NATIVE(0x3603D0, scrComu003603d0, "i");

int32_t scrComu0035f680() {
  const int32_t link = scrGetIntPara(0);
  if (!link_ok(link, 0)) return 1;  // Mend: no invitation for a link outside 0..29
  // The invitation is built in a guest record, not a local one, because
  // scrComuContinueEventSequence reads it in a later command.
  uint8_t* record = qz_guest_ptr<uint8_t>(kScrComuInvitation);
  if (!call().fillInvitation(link, record)) Q_Assert(kSource, 0);
  datSetActiveSocialLink(link);
  // The place number is byte 30 of the invitation just filled; without a message handle the name
  // is skipped but the link is still made active.
  if (has_handle()) var_text(0, call().eventPlaceName(record[30]));
  return 1;
}
QZ_NATIVE(0x35F680, scrComu0035f680, "i");

int32_t scrComuContinueEventSequence() {
  if (scrGetCmdTimer() != 0) return run_event_step(kScrComuContinueState);
  // This command has its own state word, separate from that of scrComuStartLinkEvent, and it too
  // must be cleared before the first step.
  set_word(kScrComuContinueState, 0);
  FUN_001728d0(qz_guest_ptr<const uint8_t>(kScrComuInvitation));
  return 0;
}
QZ_PATCH(0x7B99A0, scrComuContinueEventSequence, "i");

int32_t scrComuAddSocialLinkExp() {
  const int32_t link = scrGetIntPara(0), points = scrGetIntPara(1);
  if (points < 0) Q_Assert(kSource, 0);
  if (formed(link)) datAddSocialLinkExp(link, points);
  return 1;
}
QZ_PATCH(0x7B9A00, scrComuAddSocialLinkExp, "i");

int32_t scrComu00360570() {
  const int32_t link = scrGetIntPara(0);
  if (!formed(link)) return 1;
  const auto rank = static_cast<int8_t>(datGetSocialLinkLevel(link));
  // Raises ranks 1 to 9 by one, so 9 becomes 10, while 0 and 10 stay unchanged.
  if (rank >= 1 && rank <= 9) datSetSocialLinkLevel(link, rank + 1);
  return 1;
}
QZ_NATIVE(0x360570, scrComu00360570, "i");

int32_t scrComu00360640() {
  const int32_t link = scrGetIntPara(0), on = scrGetIntPara(1);
  // Any non-zero parameter is stored as 1, and a link that is not formed is left alone.
  if (formed(link)) datSetSocialLinkReversedFlag(link, on != 0 ? 1 : 0);
  return 1;
}
QZ_NATIVE(0x360640, scrComu00360640, "i");

int32_t scrComu003606f0() {
  const int32_t link = scrGetIntPara(0), on = scrGetIntPara(1);
  if (formed(link)) FUN_00172200(link, on != 0 ? 1 : 0);
  return 1;
}
QZ_NATIVE(0x3606F0, scrComu003606f0, "i");

int32_t scrComuGetLinkArcana() {
  const int32_t link = scrGetIntPara(0);
  if (!link_ok(link, 0)) return 1;  // Mend: no title or arcana past the link tables
  var_text(0, call().linkTitle(link));
  var_text(1, call().arcanaName(datGetSocialLinkArcana(link)));
  // An unformed link shows rank 0 without its level being read; title and arcana are filled in
  // either way.
  var_number(2, formed(link) ? datGetSocialLinkLevel(link) : 0);
  return 1;
}
QZ_PATCH(0x7B9BD0, scrComuGetLinkArcana, "i");

int32_t scrComu003608e0() {
  const int32_t link = scrGetIntPara(0);
  // Mend: the link table has 30 rows; another link has status 0.
  scrSetIntReturnVal(link_ok(link, 0) ? call().linkStatus(link) : 0);
  return 1;
}
QZ_NATIVE(0x3608E0, scrComu003608e0, "i");

// ---- Social stats and the hero's Semblan ----

int32_t scrComuAddSocialStatPoints() {
  // Without a message handle nothing happens at all: no points are added and no return value is
  // set.
  if (!has_handle()) return 1;
  const int32_t kind = scrGetIntPara(0), added = scrGetIntPara(1);
  // One row of functions per stat lets the steps below serve all three; the script's kind 0, 1 or
  // 2 picks the row.
  struct Stat {
    int32_t (*get)(int32_t);
    void (*set)(int32_t, int32_t);
    int32_t (*level)(int32_t);
    const char* (*name)(int32_t);
  };
  const Stat stats[3] = {
      {datGetAcademicPoint, datSetAcademicPoint, datGetAcademicLevel, call().academicLevelName},
      {datGetCharmPoint, datSetCharmPoint, datGetCharmLevel, call().charmLevelName},
      {datGetCouragePoint, datSetCouragePoint, datGetCourageLevel, call().courageLevelName},
  };
  if (static_cast<uint32_t>(kind) > 2) {
    Q_Assert(kSource, 0);
    scrSetIntReturnVal(0);
    return 1;
  }
  const Stat& s = stats[kind];
  const int32_t p = s.get(1);
  const int32_t before = s.level(p);
  const int32_t sum = p + added;
  // Caps the total at 999: 990 points plus 20 would be 1010 and is stored as 999.
  const int32_t now = sum < kStatPointsMax ? sum : kStatPointsMax;
  s.set(1, now);
  const int32_t after = s.level(now);
  // The script gets 1 only when the level changes, not whenever points do. Slots 0 and 1 then hold
  // the old and new level names.
  if (static_cast<int16_t>(before) != static_cast<int16_t>(after)) {
    var_text(0, s.name(before));
    var_text(1, s.name(after));
    scrSetIntReturnVal(1);
  } else {
    scrSetIntReturnVal(0);
  }
  return 1;
}
QZ_PATCH(0x7B9928, scrComuAddSocialStatPoints, "i");

int32_t scrComu0035fbd0() {
  const int32_t stat = scrGetIntPara(0), amount = scrGetIntPara(1);
  if (stat_ok(stat, 0)) call().addNaturalStatHeroSemblan(call().equippedSlot(), stat, amount);
  return 1;
}
QZ_NATIVE(0x35FBD0, scrComu0035fbd0, "i");

int32_t scrComu0035fd00() {
  const int32_t stat = scrGetIntPara(0);
  // Only the low byte is returned, so the script sees 0 to 255, and a refused stat gives 0.
  scrSetIntReturnVal(stat_ok(stat, 0) ? call().statWithEquipment(call().equippedSlot(), stat) & 0xFF : 0);
  return 1;
}
QZ_NATIVE(0x35FD00, scrComu0035fd00, "i");

int32_t scrComuGetEquippedSemblanId() {
  // The id is widened without sign, so it reaches the script as 0 to 65535.
  scrSetIntReturnVal(static_cast<uint16_t>(call().equippedId()));
  return 1;
}
QZ_PATCH(0x7BA230, scrComuGetEquippedSemblanId, "i");

int32_t scrComu0035fc70() {
  const int32_t character = scrGetIntPara(0), stat = scrGetIntPara(1), amount = scrGetIntPara(2);
  if (stat_ok(stat, 0)) call().addBonusStatByPcId(character, stat, amount);
  return 1;
}
QZ_NATIVE(0x35FC70, scrComu0035fc70, "i");

int32_t scrComu00360b70() {
  int32_t semblan = 0;
  // Without a matching Semblan the result is 0 and the message variable keeps its earlier text.
  if (!datFindHeroSemblanForSocialLink(scrGetIntPara(0), &semblan)) {
    scrSetIntReturnVal(0);
    return 1;
  }
  if (has_handle()) var_text(0, call().semblanName(static_cast<uint16_t>(semblan)));
  scrSetIntReturnVal(semblan);
  return 1;
}
QZ_NATIVE(0x360B70, scrComu00360b70, "i");

int32_t scrComuStartEntryList() {
  int32_t count = 0;
  // Rewinds the cursor so that scrComuGetSemblanSkills starts at the first entry of the new list.
  set_word(kScrComuListCursor, 0);
  const GuestAddress list = call().semblanEntryList(scrGetIntPara(0), &count);
  set_word(kScrComuList, list);
  set_word(kScrComuListCount, static_cast<uint32_t>(count));
  // The count tells the script how many times it can call scrComuGetSemblanSkills, which handles
  // one entry per call.
  scrSetIntReturnVal(count);
  return 1;
}
QZ_PATCH(0x7B9FF0, scrComuStartEntryList, "i");

int32_t scrComuGetSemblanSkills() {
  const int32_t cursor = word(kScrComuListCursor);
  const auto list = static_cast<GuestAddress>(word(kScrComuList));
  if (cursor >= word(kScrComuListCount) || cursor < 0 || list == 0) {
    Q_Assert(kSource, 0);
    return 1;  // Mend: nothing is read past the list
  }
  // Entries are two bytes each, so cursor 3 reads at list + 6.
  const int32_t id = *qz_guest_ptr<const int16_t>(list + 2 * static_cast<GuestAddress>(cursor));
  const auto rows = static_cast<GuestAddress>(word(kScrComuSemblanRowsWord));
  // Mend: the Semblan table has rows for ids 0..255 only.
  const bool rowOk = rows != 0 && id >= 0 && id < kSemblanIds;
  // Takes byte 3 of a 14-byte row: id 10 reads at 140 + 3 = 143. An id without a row shows 0.
  var_number(0, rowOk ? *qz_guest_ptr<const uint8_t>(rows + kSemblanRowBytes * static_cast<uint32_t>(id) + 3) : 0);
  var_text(1, call().semblanName(id));
  // Slots 2 to 4 are filled first, so an entry with fewer than three skills does not keep the
  // previous entry's names.
  for (int slot = 2; slot <= 4; ++slot) var_text(slot, FUN_003c43f0());
  int16_t skills[kSkillListMax] = {};
  int32_t n = 0;
  call().startSkills(id, skills, &n);
  // Limits the count to the array's size before the loop reads from it.
  if (n > kSkillListMax) n = kSkillListMax;
  for (int32_t i = 0; i < n; ++i) var_text(2 + i, call().skillName(skills[i]));
  // The cursor moves only after an entry has been shown; a refused call leaves it where it was.
  set_word(kScrComuListCursor, static_cast<uint32_t>(cursor + 1));
  return 1;
}
QZ_PATCH(0x7B9FF8, scrComuGetSemblanSkills, "i");

// ---- Day-event offers ----

int32_t scrComuStartDayEventForLink() {
  if (!has_handle()) Q_Assert(kSource, 0);
  int32_t index = 0;
  // If today has no row, the index and row saved by an earlier call stay in place.
  if (!call().findDayEventRow(call().currentMonth(), call().currentDay(), &index)) {
    scrSetIntReturnVal(0);
    return 1;
  }
  const uint8_t* row = FUN_003beb10(index);
  // Both forms are saved: the value commands read through the row's address, and
  // scrComuSetDayEventValue also passes the index on.
  set_word(kScrComuDayEventIndex, static_cast<uint32_t>(index));
  set_word(kScrComuDayEventRow, row ? qz_h2g(row) : 0);
  if (row && has_handle()) {
    // Item 3, for example, has its id at byte 10; it goes to slot 3, and slot 16 gets 2.
    for (int i = 0; i < kRowItems; ++i) {
      var_value(i, row_field<int16_t>(row, 4 + 2 * i));
      var_value(13 + i, 2);
    }
    var_text(4, comuDataGetDayEventPitch(row_field<uint16_t>(row, 28)));
    for (int k = 0; k < kRowValues; ++k) var_number(5 + k, row_field<int32_t>(row, 16 + 4 * k));
    // The first three item counts, bytes 12 to 14, go to slots 9 to 11.
    for (int i = 0; i < 3; ++i) var_number(9 + i, row[12 + i]);
  }
  scrSetIntReturnVal(1);
  return 1;
}
QZ_PATCH(0x7B99A8, scrComuStartDayEventForLink, "i");

namespace {
// Value k (0..2) of the row found today; a k outside 0..2 is reported and reads nothing.
const uint8_t* found_row_for_value(int32_t k) {
  if (static_cast<uint32_t>(k) >= kRowValues) {
    Q_Assert(kSource, 0);
    return nullptr;
  }
  // Depends on scrComuStartDayEventForLink having saved a row; address 0 gives null, which callers
  // treat as no value.
  const auto row = static_cast<GuestAddress>(word(kScrComuDayEventRow));
  return row ? qz_guest_ptr<const uint8_t>(row) : nullptr;
}
}  // namespace

int32_t scrComuGetDayEventValue() {
  const int32_t k = scrGetIntPara(0);
  const uint8_t* row = found_row_for_value(k);
  // k = 2 reads the four bytes at 24. A result of 0 can be a stored value, a missing row or a
  // refused k.
  scrSetIntReturnVal(row ? row_field<int32_t>(row, 16 + 4 * static_cast<uint32_t>(k)) : 0);
  return 1;
}
QZ_PATCH(0x7B99B0, scrComuGetDayEventValue, "i");

int32_t scrComuSetDayEventValue() {
  const int32_t k = scrGetIntPara(0);
  if (const uint8_t* row = found_row_for_value(k))
    FUN_00172e50(word(kScrComuDayEventIndex), k, row_field<int32_t>(row, 16 + 4 * static_cast<uint32_t>(k)));
  return 1;
}
QZ_PATCH(0x7B99B8, scrComuSetDayEventValue, "i");

int32_t scrComu00360090() {
  int32_t index = 0;
  const int32_t found = datFindDueDayEvent(&index);
  // The index is saved only on success, so a failed search leaves the earlier due row selected.
  if (found) set_word(kScrComuDueIndex, static_cast<uint32_t>(index));
  scrSetIntReturnVal(found);
  return 1;
}
QZ_NATIVE(0x360090, scrComu00360090, "i");

namespace {
// The due row's index, 0..63 (reported otherwise).
bool due_index(int32_t* index) {
  *index = word(kScrComuDueIndex);
  if (static_cast<uint32_t>(*index) < kDayEventRows) return true;
  Q_Assert(kSource, 0);
  return false;
}
}  // namespace

int32_t scrComuGetLinkProgressCount() {
  int32_t index;
  const uint8_t* row = due_index(&index) ? FUN_003beb10(index) : nullptr;
  if (!row) {
    scrSetIntReturnVal(0);
    return 1;
  }
  // The active link's data holds one choice byte per day-event row, addressed by the row's index.
  const int32_t k = datGetActiveSocialLinkPtr()[dat_comu::kChoice + static_cast<uint32_t>(index)];
  // Mend: the row holds four items; an option above 2 lists those four and no further bytes.
  const int32_t n = k + 2 > kRowItems ? kRowItems : k + 2;
  for (int32_t i = 0; i < n; ++i) {
    // Each item takes a pair of slots, id then count: item 3 uses 6 and 7, with the value 2 in
    // slot 16.
    var_value(2 * i, row_field<int16_t>(row, 4 + 2 * static_cast<uint32_t>(i)));
    var_number(2 * i + 1, row[12 + i]);
    var_value(13 + i, 2);
  }
  scrSetIntReturnVal(n);
  return 1;
}
QZ_PATCH(0x7B9D10, scrComuGetLinkProgressCount, "i");

int32_t scrComuRestartLinkEvent() {
  int32_t index;
  if (due_index(&index)) FUN_00173040(index);
  return 1;
}
QZ_PATCH(0x7B9D18, scrComuRestartLinkEvent, "i");

int32_t scrComuReadNameResult() {
  int32_t links[32] = {};
  // Only the number of links matters here; the list itself is dropped.
  scrSetIntReturnVal(call().linksInvitingToday(links) >= 1 ? 1 : 0);
  return 1;
}
QZ_PATCH(0x7B9E40, scrComuReadNameResult, "i");

// ---- Waits and sounds ----

int32_t scrComuAdvanceRankUpSequence() {
  // The parameters are read inside the start function, so only the first call fetches them.
  return wait_for_task(kScrComuCardEffectTask, [] {
    return call().cardEffectTask(nullptr, scrGetIntPara(0), scrGetIntPara(1), 1024);
  });
}
QZ_PATCH(0x7B9BE0, scrComuAdvanceRankUpSequence, "i");

int32_t scrComuStartRevMailSeq() {
  return wait_for_task(kScrComuRevMailTask, [] { return call().createRevMailTask(nullptr, 3072); });
}
QZ_PATCH(0x7B9BF8, scrComuStartRevMailSeq, "i");

int32_t scrComuStartHanDenwaTask() {
  return wait_for_task(kScrComuHanDenwaTask, [] { return call().hanDenwaTask(nullptr, 3072); });
}
QZ_PATCH(0x7B9C00, scrComuStartHanDenwaTask, "i");

int32_t scrComuPlayCue() {
  const int32_t mode = scrGetIntPara(0), channel = scrGetIntPara(1), clip = scrGetIntPara(2);
  // The script's channel 0 is sound channel 3. Mode 1 stops the channel, mode 0 plays the clip,
  // and other modes do nothing.
  if (mode == 1) call().stopSoundChannel(channel + 3, 0);
  else if (mode == 0) call().playEventAdx(0, clip, channel + 3);
  return 1;
}
QZ_PATCH(0x7B9FA0, scrComuPlayCue, "i");

// ---- Event-runtime helpers ----

int32_t FUN_00360ed0(uint8_t* node) {
  const int32_t kind = row_field<int32_t>(node, 56);
  const uint8_t condition = node[12];
  // A node whose kind has no condition, or whose condition type is 0, passes.
  if (!call().nodeKindHasCondition(kind) || condition == 0) return 1;
  const int16_t number = row_field<int16_t>(node, 8), expected = row_field<int16_t>(node, 10);
  if (condition == 2) {
    // The bank picks the base that is added to the number: number 5 in bank 1 is flag 1029, in
    // bank 2 flag 4101.
    static constexpr int32_t kBankBase[3] = {0, 1024, 4096};
    const uint8_t bank = node[14];
    if (bank > 2) return 0;
    const bool set = datGetFlag(number + kBankBase[bank]) != 0;
    // Compares truth values only, so any non-zero expected value matches a set flag; condition
    // type 1 below needs an exact match.
    return (expected != 0) == set ? 1 : 0;
  }
  if (condition == 1) return call().cutFlag(number) == expected ? 1 : 0;
  func_005225a8("ASSERT!! Comp flag Invalid Value!! objtype =%d\n", kind);
  // Clears bytes 8 to 15, which include the condition type at 12. The node therefore passes now
  // and, unless refilled, on later checks without a new report.
  std::memset(node + 8, 0, 8);
  return 1;
}
QZ_NATIVE(0x360ED0, FUN_00360ed0, "ip");

// Stores the frame at offset 40 and a 1 at offset 36; memcpy avoids any demand on the block's
// alignment.
void evtWorkSetJumpFrame(uint8_t* work, int32_t frame) {
  const int32_t one = 1;
  std::memcpy(work + 40, &frame, 4);
  std::memcpy(work + 36, &one, 4);
}

void FUN_00361070(uint8_t* viewer) {
  // The reset spares the first 4 bytes and the 92 bytes from 2344 to 2435; the second memset
  // clears the last 12.
  constexpr uint32_t kBytes = 2448, kKeptAt = 2344, kKept = 92;
  std::memset(viewer + 4, 0, kKeptAt - 4);
  std::memset(viewer + kKeptAt + kKept, 0, kBytes - kKeptAt - kKept);
  call().menuClearSlots();
  // This bit and the three values below must come after the clearing, which covers their offsets
  // 4, 12, 20 and 140.
  viewer[4] |= 1;
  const int32_t values[3][2] = {{12, 540}, {20, 539}, {140, 1}};
  for (const auto& v : values) std::memcpy(viewer + v[0], &v[1], 4);
}
QZ_NATIVE(0x361070, FUN_00361070, "vp");
