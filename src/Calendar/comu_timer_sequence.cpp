// The time-slot process "comuTimerProcess". A slot without a scheduled event plays its routine as
// a chain of steps: each step is the task's update function and hands over to the next when done;
// the last ends the task, which is what the calendar waits for. Most steps wait two frames, start
// an event scene (Field2) or move the hero to a field (Field), and wait until the sequence
// administrator is idle again.
#include "Calendar/comu_timer.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Calendar/comu_table.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/admini.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

using namespace comu_timer_flag;

namespace {

constexpr const char* kSource = "comuTimerSequence.c";

const ComuTimerCalls kModuleCalls = {
    [](int32_t id, const void* parameters, uint32_t size) { adminiChangeSeq(id, parameters, size, 0); },
    adminiGetNowSeqId,
    adminiGetNextSeqId,
    FUN_003bdde0,
    FUN_003bec50,
    FUN_003c3050,
    FUN_003c3120,
    FUN_003c3190,
    FUN_003c2630,
    func_003c3e80,
    evtGetCutFlag,
    FUN_003bf270,
    FUN_00395200,
    Q_Assert,
};
const ComuTimerCalls* sCalls = &kModuleCalls;
const ComuTimerCalls& calls() { return *sCalls; }

constexpr GuestAddress kStay = 0;
constexpr GuestAddress kEnd = kKwlnTaskEnd;

ComuTimerWork* work_of(const KwlnTask* task) {
  return task ? static_cast<ComuTimerWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// Switches the task to `step`, with the step words of the work cleared.
GuestAddress go(ComuTimerWork* w, KwlnTaskUpdateFn step) {
  std::memset(w, 0, kComuTimerStepBytes);
  return qz_fn_h2g(reinterpret_cast<const void*>(step));
}

bool idle() { return calls().now_seq() == kClndSeqNone && calls().next_seq() == -1; }

void scene(int32_t major, int32_t minor, int32_t kind) {
  uint8_t block[28] = {};
  std::memcpy(block + 12, &major, 4);
  std::memcpy(block + 16, &minor, 4);
  std::memcpy(block + 20, &kind, 4);
  calls().change_seq(kClndSeqField2, block, sizeof block);
}

void field(int16_t major, int16_t minor, int16_t entry) {
  uint8_t block[28] = {};
  std::memcpy(block + 0, &major, 2);
  std::memcpy(block + 2, &minor, 2);
  std::memcpy(block + 4, &entry, 2);  // the other two entry values stay 0
  calls().change_seq(kClndSeqField, block, sizeof block);
}

void report(int line) { calls().report(kSource, line); }

bool holiday() { return clndIsHolidayOrSunday() != 0; }

// What a waiting step's action did: started something to wait for, started nothing (straight on),
// ended the process, or set the next state itself.
enum class Acted { kStarted, kNothing, kEnd, kOwnState };

// The waiting pattern: wait `wait` frames, act, wait until idle, then `after` gives the result.
// With a wait of 0 (the steps with no frame count) the action comes on the second update.
template <class Action, class After>
GuestAddress waiting_step(KwlnTask* task, int32_t wait, Action action, After after) {
  ComuTimerWork* w = work_of(task);
  if (!w) return kEnd;  // Mend: a process without its work has no routine to play.
  switch (w->state) {
    case 0:
      w->wait = wait;
      w->count = 0;
      w->state = 1;
      return kStay;
    case 1:
      if (w->count < w->wait) {
        ++w->count;
        return kStay;
      }
      w->count = 0;
      w->wait = 0;
      switch (action(w)) {
        case Acted::kEnd: return kEnd;
        case Acted::kNothing: w->state = 3; return kStay;
        case Acted::kStarted: w->state = 2; return kStay;
        case Acted::kOwnState: return kStay;
      }
      return kStay;
    case 2:
      if (idle()) w->state = 3;
      return kStay;
    case 3:
      return after(w);
    default:
      return kStay;
  }
}

// A waiting step that starts one scene.
GuestAddress scene_step(KwlnTask* task, int32_t major, int32_t minor, int32_t kind, KwlnTaskUpdateFn next) {
  return waiting_step(
      task, kComuTimerWait,
      [&](ComuTimerWork*) {
        scene(major, minor, kind);
        return Acted::kStarted;
      },
      [&](ComuTimerWork* w) { return next ? go(w, next) : kEnd; });
}

// A step with no frame count that moves the hero to a field and ends once it runs.
GuestAddress field_step(KwlnTask* task, int16_t major, int16_t minor, int16_t entry) {
  return waiting_step(
      task, 0,
      [&](ComuTimerWork*) {
        field(major, minor, entry);
        return Acted::kStarted;
      },
      [](ComuTimerWork*) { return kEnd; });
}

// The invitation the data store holds (flag 2435), with its link.
bool held_invitation(int32_t* link) {
  int16_t l = 0;
  const bool held = FUN_00172c50(&l) != nullptr;
  *link = l;
  return held;
}

template <class Row>
const Row* row_at(const ComuTableRef& t, uint32_t i) {
  return qz_guest_ptr<const Row>(t.table + sizeof(Row) * i);
}

struct DatedScene {
  uint8_t month, day, kind;
};
struct RangedScene {
  uint8_t month1, day1, month2, day2, kind;
};
static_assert(sizeof(DatedScene) == 3 && sizeof(RangedScene) == 5);

// The first row of a dated table that falls on today (month 255: its day is a date condition).
bool dated_scene(const ComuTableRef& t, int32_t month, int32_t day, int32_t* kind) {
  if (!t.table) return false;  // Mend: a table the file lacks has no rows.
  for (uint32_t i = 0; i < t.count; ++i) {
    const DatedScene* r = row_at<DatedScene>(t, i);
    const bool today = r->month == 255 ? clndIsDateConditionMet(r->day, month, day) != 0
                                       : r->month == month && r->day == day;
    if (today) {
      *kind = r->kind;
      return true;
    }
  }
  return false;
}

// A random row among the first ten of a ranged table whose range holds today, kept on a 20 % roll.
bool chance_scene(const ComuTableRef& t, int32_t month, int32_t day, int32_t* kind) {
  if (!t.table) return false;
  int32_t kinds[10];
  int32_t n = 0;
  for (uint32_t i = 0; i < t.count && n < 10; ++i) {
    const RangedScene* r = row_at<RangedScene>(t, i);
    if (calls().date_in_range(month, day, r->month1, r->day1, r->month2, r->day2)) kinds[n++] = r->kind;
  }
  if (n == 0) return false;
  const int32_t picked = kinds[calls().random_below(n)];
  if (calls().random_below(100) >= 20) return false;
  *kind = picked;
  return true;
}

KwlnTaskUpdateFn first_step(int32_t slot) {
  switch (slot) {
    case 1: return holiday() ? comuTimerStepAsaHoliday : comuTimerStepAsaSchoolDay;
    case 2: return holiday() ? nullptr : comuTimerStepClass;
    case 3: return holiday() ? nullptr : FUN_003c1300;
    case 4:
      if (holiday()) {
        calls().clear_call_flags();
        return comuTimerStepGogoHoliday;
      }
      return clndGetCurrentWeekDay() == 6 ? nullptr : comuTimerStepClass;
    case 5: return holiday() ? nullptr : FUN_003c1810;
    case 6: return comuTimerStepYoruEnterDorm;
    case 7: return FUN_003bf610;
    default: return nullptr;
  }
}

}  // namespace

void comuUseTimerCalls(const ComuTimerCalls* c) { sCalls = c ? c : &kModuleCalls; }

KwlnTask* comuTimerCreateProcessTask(KwlnTask* parent, int32_t slot) {
  const KwlnTaskUpdateFn first = first_step(slot);
  if (!first) return nullptr;
  auto* w = static_cast<ComuTimerWork*>(sg_calloc(1, sizeof(ComuTimerWork), kClndAllocHint));
  if (!w) {
    report(__LINE__);
    return nullptr;  // Mend: the steps need their work; without it the slot has no routine.
  }
  KwlnTask* task = kwlnTaskCreate(parent, "comuTimerProcess", kComuTimerPriority, first, comuTimerDestroyProcessTask, w);
  if (!task) {
    sg_free(w);  // Mend: no task to own the work: give it back rather than lose it.
    return nullptr;
  }
  w->task = qz_h2g(task);
  return task;
}

void comuTimerDestroyProcessTask(KwlnTask* task) { sg_free(work_of(task)); }
QZ_HOSTFN(comuTimerDestroyProcessTask, "vp");

int32_t FUN_003bffa0(int32_t* values) {
  const ComuTableRef* t = FUN_003bdd40();
  const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay();
  int32_t kind = 0, major = 0;
  if (dated_scene(t[0], month, day, &kind)) major = 802;
  else if (dated_scene(t[1], month, day, &kind)) major = 803;
  else if (chance_scene(t[2], month, day, &kind)) major = 802;
  else if (chance_scene(t[3], month, day, &kind)) major = 803;
  else return 0;
  values[0] = major;
  values[1] = 1;
  values[2] = kind;
  return 1;
}
QZ_NATIVE(0x3BFFA0, FUN_003bffa0, "ip");

int32_t comuTimerFindClassEvent(int32_t* major, int32_t* minor, int32_t* kind) {
  const auto* t = qz_guest_ptr<const ComuTableRef>(kComuClassEventPair);
  if (!t->table) return 0;
  const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay(), slot = datGetTime();
  for (uint32_t i = 0; i < t->count; ++i) {
    const ComuClassEvent* r = row_at<ComuClassEvent>(*t, i);
    const int32_t rowSlot = r->slotSelector == 0 ? 2 : 4;
    if (r->month != month || r->day != day || rowSlot != slot) continue;
    *major = r->major;
    *minor = r->minor;
    *kind = r->kind;
    return 1;
  }
  return 0;
}

GuestAddress FUN_003c1430() { return kComuAfterSchoolRecord; }
QZ_NATIVE(0x3C1430, FUN_003c1430, "i");

// ---- The holiday morning ----

GuestAddress comuTimerStepAsaHoliday(KwlnTask* task) {
  calls().daily_decay();
  return go(work_of(task), FUN_003bfdb0);
}
QZ_HOSTFN(comuTimerStepAsaHoliday, "ip");

GuestAddress FUN_003bfdb0(KwlnTask* task) {
  ComuTimerWork* w = work_of(task);
  int32_t link;
  if (!held_invitation(&link)) return go(w, FUN_003bf950);
  if (datGetSocialLinkLevel(link) == 10) {
    qz_guest_write32(kComuCancelLinkWord, static_cast<uint32_t>(link + 30));
    return go(w, comuTimerStepAppointmentCancelEvent);
  }
  if (FUN_001717c0(link) || FUN_00172160(link)) {
    qz_guest_write32(kComuCancelLinkWord, static_cast<uint32_t>(link));
    return go(w, comuTimerStepAppointmentCancelEvent);
  }
  if (!calls().build_invitation(link)) report(__LINE__);
  if (!calls().commit_invitation()) report(__LINE__);
  return go(w, comuTimerStepAsaHolidayMeeting);
}
QZ_HOSTFN(FUN_003bfdb0, "ip");

GuestAddress comuTimerStepAppointmentCancelEvent(KwlnTask* task) {
  return waiting_step(
      task, 0,
      [](ComuTimerWork*) {
        scene(810, 1, static_cast<int32_t>(qz_guest_read32(kComuCancelLinkWord)));
        return Acted::kStarted;
      },
      [](ComuTimerWork* w) {
        FUN_00172b20();
        return go(w, FUN_003bf950);
      });
}
QZ_HOSTFN(comuTimerStepAppointmentCancelEvent, "ip");

GuestAddress comuTimerStepAsaHolidayMeeting(KwlnTask* task) { return scene_step(task, 808, 1, 0, nullptr); }
QZ_HOSTFN(comuTimerStepAsaHolidayMeeting, "ip");

GuestAddress FUN_003bf950(KwlnTask* task) { return scene_step(task, 811, 1, 0, FUN_003bf8e0); }
QZ_HOSTFN(FUN_003bf950, "ip");

GuestAddress FUN_003bf8e0(KwlnTask* task) {
  const int32_t picked = calls().random_invitation(qz_guest_ptr<int32_t>(kComuPickedLinkWord));
  return picked ? go(work_of(task), comuTimerStepStartInvitation) : kEnd;
}
QZ_HOSTFN(FUN_003bf8e0, "ip");

GuestAddress comuTimerStepStartInvitation(KwlnTask* task) {
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork*) {
        const auto link = static_cast<int32_t>(qz_guest_read32(kComuPickedLinkWord));
        datSetActiveSocialLink(link);
        scene(809, 1, link);
        return Acted::kStarted;
      },
      [](ComuTimerWork*) {
        if (calls().cut_flag(0) == 0 && !calls().commit_invitation()) report(__LINE__);
        return kEnd;
      });
}
QZ_HOSTFN(comuTimerStepStartInvitation, "ip");

// ---- The school morning ----

GuestAddress comuTimerStepAsaSchoolDay(KwlnTask* task) {
  calls().daily_decay();
  return go(work_of(task), FUN_003c0b30);
}
QZ_HOSTFN(comuTimerStepAsaSchoolDay, "ip");

GuestAddress FUN_003c0b30(KwlnTask* task) {
  return go(work_of(task), datGetFlag(kSchoolMorningScene) ? FUN_003c09a0 : FUN_003c07c0);
}
QZ_HOSTFN(FUN_003c0b30, "ip");

GuestAddress FUN_003c09a0(KwlnTask* task) {
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork*) {
        scene(801, 1, 0);
        return Acted::kStarted;
      },
      [](ComuTimerWork* w) { return calls().cut_flag(0) == 0 ? kEnd : go(w, FUN_003c07c0); });
}
QZ_HOSTFN(FUN_003c09a0, "ip");

GuestAddress FUN_003c07c0(KwlnTask* task) {
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork*) {
        int32_t s[3];
        if (!FUN_003bffa0(s)) return Acted::kNothing;
        scene(s[0], s[1], s[2]);
        return Acted::kStarted;
      },
      [](ComuTimerWork* w) { return go(w, comuTimerStepAsaAprilAssemblies); });
}
QZ_HOSTFN(FUN_003c07c0, "ip");

GuestAddress comuTimerStepAsaAprilAssemblies(KwlnTask* task) {
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork*) {
        const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay();
        if (month == 4 && day == 21) {
          datSetFlag(kFirstAssembly, 1);
          scene(141, 1, 0);
        } else if (month == 4 && day == 27) {
          datSetFlag(kSecondAssembly, 1);
          scene(111, 2, 0);
        }
        return Acted::kStarted;
      },
      [](ComuTimerWork* w) { return go(w, FUN_003c03f0); });
}
QZ_HOSTFN(comuTimerStepAsaAprilAssemblies, "ip");

GuestAddress FUN_003c03f0(KwlnTask* task) { return scene_step(task, 140, 4, 0, nullptr); }
QZ_HOSTFN(FUN_003c03f0, "ip");

// ---- Classes and lunch ----

GuestAddress comuTimerStepClass(KwlnTask* task) {
  const ComuTimerWork* w = work_of(task);
  if (w && w->state == 0 && datGetTime() == 4 && datGetFlag(kForenoonClassPlayed)) return kEnd;
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork*) {
        int32_t major, minor, kind;
        if (!comuTimerFindClassEvent(&major, &minor, &kind)) return Acted::kEnd;
        scene(major, minor, kind);
        return Acted::kStarted;
      },
      [](ComuTimerWork*) {
        if (datGetTime() == 2) datSetFlag(kForenoonClassPlayed, 1);
        return kEnd;
      });
}
QZ_HOSTFN(comuTimerStepClass, "ip");

GuestAddress FUN_003c1300(KwlnTask* task) { return go(work_of(task), comuTimerStepHiruSasoi); }
QZ_HOSTFN(FUN_003c1300, "ip");

GuestAddress comuTimerStepHiruSasoi(KwlnTask* task) {
  ComuTimerWork* w = work_of(task);
  // State 4: candidates were found on the update before; the lunch scene starts now.
  if (w && w->state == 4) {
    scene(812, 2, 0);
    w->state = 2;
    return kStay;
  }
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork* work) {
        if (!calls().lunch_candidates(0, nullptr, 0)) return Acted::kEnd;
        work->state = 4;
        return Acted::kOwnState;
      },
      [](ComuTimerWork*) { return kEnd; });
}
QZ_HOSTFN(comuTimerStepHiruSasoi, "ip");

// ---- Afternoon, after school, evening and night ----

GuestAddress comuTimerStepGogoHoliday(KwlnTask* task) {
  int32_t link;
  return go(work_of(task), held_invitation(&link) ? FUN_003bf510 : comuTimerStepEnterYourRoom);
}
QZ_HOSTFN(comuTimerStepGogoHoliday, "ip");

GuestAddress FUN_003bf510(KwlnTask*) {
  return calls().run_record(qz_guest_ptr<uint8_t>(kComuInvitationRecord)) ? kStay : kEnd;
}
QZ_HOSTFN(FUN_003bf510, "ip");

GuestAddress comuTimerStepEnterYourRoom(KwlnTask* task) { return field_step(task, 7, 1, 0); }
QZ_HOSTFN(comuTimerStepEnterYourRoom, "ip");

GuestAddress FUN_003c1810(KwlnTask* task) {
  return go(work_of(task), datHasPendingComuEvent() ? FUN_003c15d0 : FUN_003c1440);
}
QZ_HOSTFN(FUN_003c1810, "ip");

GuestAddress FUN_003c15d0(KwlnTask* task) {
  ComuTimerWork* w = work_of(task);
  if (!w) return kEnd;
  // The scene by link type that states 1 and 2 would prepare is never reached: state 0 skips it.
  if (w->state != 3) {
    w->state = 3;
    return kStay;
  }
  return go(w, FUN_003bf370);
}
QZ_HOSTFN(FUN_003c15d0, "ip");

GuestAddress FUN_003c1440(KwlnTask* task) {
  ComuTimerWork* w = work_of(task);
  if (!w) return kEnd;
  if (w->state == 0) {
    w->wait = kComuTimerWait;
    w->count = 0;
    w->state = 1;
    return kStay;
  }
  if (w->count < w->wait) {
    ++w->count;
    return kStay;
  }
  return go(w, comuTimerStepEnterClassroom2F);
}
QZ_HOSTFN(FUN_003c1440, "ip");

GuestAddress comuTimerStepEnterClassroom2F(KwlnTask* task) { return field_step(task, 6, 3, 2); }
QZ_HOSTFN(comuTimerStepEnterClassroom2F, "ip");

GuestAddress FUN_003bf370(KwlnTask* task) {
  ComuTimerWork* w = work_of(task);
  if (!w) return kEnd;
  // State 5: the pending-event record runs; then the usual wait before scene (861, 1, 0).
  if (w->state == 0) w->state = 5;
  if (w->state == 5) {
    if (calls().run_record(qz_guest_ptr<uint8_t>(kComuPendingEventRecord))) return kStay;
    w->state = 0;
  }
  return scene_step(task, 861, 1, 0, nullptr);
}
QZ_HOSTFN(FUN_003bf370, "ip");

GuestAddress comuTimerStepYoruEnterDorm(KwlnTask* task) {
  return waiting_step(
      task, kComuTimerWait,
      [](ComuTimerWork*) {
        if (datGetFlag(kDormEntry)) field(7, 1, 5);
        else field(7, 2, 0);
        return Acted::kStarted;
      },
      [](ComuTimerWork*) { return kEnd; });
}
QZ_HOSTFN(comuTimerStepYoruEnterDorm, "ip");

GuestAddress FUN_003bf610(KwlnTask* task) { return field_step(task, 7, 1, 0); }
QZ_HOSTFN(FUN_003bf610, "ip");
