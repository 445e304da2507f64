// The sequence administrator.
#include "Kernel/admini.h"

#include "Battle/btl_main.h"
#include "Event/Fcl/fcl_shop.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Switches between sequences with a three-step task: Check polls the running sequence, Exit ends
// it, and Call starts the requested one and hands back to Check. Requests are only recorded in the
// task's AdminiWork, which the accessors find through the task's name, and later updates act on
// them. An eight-slot ring remembers the sequences started, and a mark on a slot makes Check go
// back to it when its successor is done. The battle, facility and test sequences at the end are
// bound into the table that the three steps read.
constexpr const char* kSource = "src/Main/admini";
constexpr const char* kTaskName = "admini";
constexpr uint32_t kAllocHint = 0x40000;

struct SeqEntry {
  GuestAddress call;
  GuestAddress exit;
  GuestAddress check;
};

// The table entry of a sequence id; ids outside the table have no functions.
SeqEntry seq_entry(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(kAdminiSeqCount)) return {};
  // Entry 6, for example, starts at 0x68F020 + 72 = 0x68F068.
  const GuestAddress e = kAdminiSeqTable + static_cast<uint32_t>(id) * kAdminiSeqEntrySize;
  return {qz_guest_read32(e), qz_guest_read32(e + 4), qz_guest_read32(e + 8)};
}

int32_t call_int(GuestAddress fn) { return qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))(); }

AdminiWork* work_of(KwlnTask* task) { return static_cast<AdminiWork*>(kwlnTaskGetWorkData(task)); }

// The administrator's work for the accessors, with their reports.
AdminiWork* find_work() {
  KwlnTask* task = kwlnTaskGetTaskByName(kTaskName);
  if (!task) {
    Q_Assert(kSource, 46);
    return nullptr;
  }
  AdminiWork* w = work_of(task);
  if (!w) Q_Assert(kSource, 48);
  return w;
}

void free_params(AdminiWork* w) {
  if (w->params) kwln::sg_free(qz_guest_ptr<void>(w->params));
  // Clearing the address keeps a later request or the destroy function from freeing the block
  // twice.
  w->params = 0;
  w->paramSize = 0;
}

GuestAddress update_fn(KwlnTaskUpdateFn fn) { return qz_fn_h2g(reinterpret_cast<const void*>(fn)); }

// Wraps both ways round the ring: -1 becomes 7 and 8 becomes 0.
uint8_t wrap8(int v) { return static_cast<uint8_t>(v & 7); }

}  // namespace

KwlnTask* adminiCreateTask() {
  if (kwlnTaskGetTaskByName(kTaskName)) return nullptr;
  auto* w = static_cast<AdminiWork*>(kwln::sg_malloc(sizeof(AdminiWork), kAllocHint));
  if (!w) {
    Q_Assert(kSource, 435);
    return nullptr;
  }
  // callDelay is not set here; whatever raises a request sets it before Call reads it.
  w->flags = 0;
  w->polls = 0;
  w->current = -1;
  w->requested = -1;
  w->position = 0;
  for (int i = 0; i < 8; ++i) {
    w->history[i] = -1;
    w->marks[i] = 0;
  }
  w->params = 0;
  w->paramSize = 0;
  return kwlnTaskCreate(nullptr, kTaskName, 1, adminiUpdateTask_Check, adminiDestroyTask, w);
}

void adminiChangeSeq(int32_t id, const void* parameters, uint32_t size, int32_t markForReturn) {
  AdminiWork* w = find_work();
  if (!w) return;
  // Dropping the step-back bit makes a new request replace a restore that has not been carried out
  // yet.
  w->flags = (w->flags & ~(kAdminiChangePending | (1u << 3) | kAdminiStepBack)) | kAdminiChangePending;
  w->requested = static_cast<int8_t>(id);
  w->callDelay = 1;
  // The block of an earlier request is released even when this one brings no parameters.
  free_params(w);
  if (parameters) {
    void* copy = kwln::sg_malloc(size, kAllocHint);
    if (!copy) {
      Q_Assert(kSource, 93);
    } else {
      func_00521250(copy, parameters, size);
      w->params = qz_h2g(copy);
      // Only this field is cut to 8 bits, the copy is full length: a size of 300 is recorded as
      // 44.
      w->paramSize = static_cast<uint8_t>(size);
    }
  }
  if (static_cast<uint8_t>(markForReturn) != 0)
    w->flags |= kAdminiMarkForReturn;
  else
    w->flags &= ~kAdminiMarkForReturn;
}

void adminiForcePassedCheck() {
  if (AdminiWork* w = find_work()) w->flags |= kAdminiCheckPassed;
}

int32_t adminiGetNowSeqId() {
  AdminiWork* w = find_work();
  return w ? w->current : -1;
}

int32_t adminiGetNextSeqId() {
  AdminiWork* w = find_work();
  return w ? w->requested : -1;
}

GuestAddress adminiUpdateTask_Check(KwlnTask* task) {
  AdminiWork* w = work_of(task);
  if (!w) {
    Q_Assert(kSource, 333);
    return 0;
  }
  // Once the bit is set the check function is not polled again. A sequence without one stays until
  // a change is requested or the bit is forced.
  if (!(w->flags & kAdminiCheckPassed) && w->current >= 0) {
    const SeqEntry e = seq_entry(w->current);
    if (e.check && call_int(e.check) != 0) w->flags |= kAdminiCheckPassed;
    ++w->polls;
  }
  if ((w->flags & kAdminiCheckPassed) && w->current >= 0) {
    // The slot behind the position holds the sequence that ran before this one.
    const uint8_t prev = wrap8(w->position - 1);
    if (w->history[prev] >= 0 && (w->marks[prev] & 1)) {
      qzpf_printf("restore sequence!!\n", 0);
      // Written directly, because adminiChangeSeq would clear the step-back bit. It overrides a
      // pending request, and the restored sequence gets no parameters.
      w->requested = w->history[prev];
      w->callDelay = 1;
      w->flags = (w->flags | kAdminiChangePending | kAdminiStepBack) & ~kAdminiMarkForReturn;
      free_params(w);
    }
    // With nothing to return to and no request waiting, the finished sequence gives way to "none".
    if (!(w->flags & kAdminiChangePending)) adminiChangeSeq(kAdminiSeqNone, nullptr, 0, 0);
    w->flags &= ~kAdminiCheckPassed;
  }
  if ((w->flags & kAdminiChangePending) && w->requested >= 0) return update_fn(adminiUpdateTask_Exit);
  return 0;
}

GuestAddress adminiUpdateTask_Exit(KwlnTask* task) {
  AdminiWork* w = work_of(task);
  if (!w) {
    Q_Assert(kSource, 296);
    return 0;
  }
  if (w->current >= 0) {
    const SeqEntry e = seq_entry(w->current);
    if (e.exit) {
      const int32_t r = call_int(e.exit);
      if (r < 0) return 0;  // not finished: exit again next update
      // The result is a number of extra updates to wait: 0 gives a delay of 1, and 2 gives 3, so
      // Call starts the sequence on its fourth update.
      w->callDelay = static_cast<uint8_t>(r + 1);
      // Keeps adminiDestroyTask from running the same exit again if the task ends before the call.
      w->current = -1;
    }
  }
  return update_fn(adminiUpdateTask_Call);
}

GuestAddress adminiUpdateTask_Call(KwlnTask* task) {
  AdminiWork* w = work_of(task);
  if (!w) {
    Q_Assert(kSource, 217);
    return 0;
  }
  // The request can be withdrawn during the exit or the delay, for instance by requesting -1;
  // nothing is started then.
  if (!(w->flags & kAdminiChangePending) || w->requested < 0) return update_fn(adminiUpdateTask_Check);
  if (w->callDelay != 0) {
    --w->callDelay;
    return 0;
  }
  w->polls = 0;
  w->current = w->requested;
  w->requested = -1;
  w->flags &= ~(kAdminiChangePending | kAdminiCheckPassed);
  if (w->flags & kAdminiMarkForReturn) {
    // Must come before the position moves, while it still names the sequence being left.
    w->marks[w->position] |= 1;
    w->flags &= ~(kAdminiChangePending | kAdminiCheckPassed | kAdminiMarkForReturn);
  }
  int32_t restoring = 0;
  if (w->flags & kAdminiStepBack) {
    // If A in slot 1 was marked when B took slot 2, B's end moves the position back to 1 and A is
    // called with restoring 1.
    w->position = wrap8(w->position - 1);
    w->flags &= ~(kAdminiChangePending | kAdminiCheckPassed | kAdminiStepBack);
    restoring = 1;
  } else {
    w->position = wrap8(w->position + 1);
  }
  w->history[w->position] = w->current;
  // Clears the mark just used, or an old one left in a reused slot, so it cannot trigger another
  // return.
  w->marks[w->position] = 0;
  const SeqEntry e = seq_entry(w->current);
  if (e.call) {
    // The work still owns the block, which lasts until the next request, a restore or the task's
    // end.
    void* params = w->params ? qz_guest_ptr<void>(w->params) : nullptr;
    qz_fn_call_target<void(int32_t, void*)>(e.call, qz_fn_sig_parse("vip"))(restoring, params);
  }
  return update_fn(adminiUpdateTask_Check);
}

void adminiDestroyTask(KwlnTask* task) {
  AdminiWork* w = work_of(task);
  if (!w) return;
  if (w->current >= 0) {
    const SeqEntry e = seq_entry(w->current);
    // The result is ignored here: an exit that reports "not finished" gets no second call.
    if (e.exit) call_int(e.exit);
  }
  // The block's address is stored in the work, so it has to be freed first.
  free_params(w);
  kwln::sg_free(w);
}

QZ_HOSTFN(adminiUpdateTask_Check, "ip");
QZ_HOSTFN(adminiUpdateTask_Exit, "ip");
QZ_HOSTFN(adminiUpdateTask_Call, "ip");
QZ_HOSTFN(adminiDestroyTask, "vp");

// ---- The administrator's own sequences ----

void adminiSeqCallTest(int32_t, void*) { qzpf_printf("+++ call\n", 0); }
int32_t adminiSeqExitTest() {
  qzpf_printf("+++ exit\n", 0);
  return 0;
}
int32_t adminiSeqCheckTest() {
  qzpf_printf("+++ check\n", 0);
  // Passes at the first poll, so this sequence ends as soon as it is checked.
  return 1;
}

void adminiSeqCallBtl(int32_t, void* parameters) {
  btlStart(parameters);
  btl0027d8b0();
}
int32_t adminiSeqExitBtl() {
  if (KwlnTask* battle = btlGetTask()) kwlnTaskDestroyWithHierarchy(battle);
  return 0;
}
// The battle counts as done once its task no longer exists.
int32_t adminiSeqCheckBtl() { return btlGetTask() ? 0 : 1; }

void adminiSeqCallFacility(int32_t, void* parameters) {
  // The parameter block is the u32 shop id.
  fclShopCreateTasks(parameters ? *static_cast<const uint32_t*>(parameters) : 0);
}
int32_t adminiSeqExitFacility() { return 0; }
int32_t adminiSeqCheckFacility() { return fclShopIsActive() ? 0 : 1; }

// Whatever the executable's sequence table holds in the slots of these sequences is bound to
// them (the slots of entries 2 to 5 belong to the field and the town map).
QZ_PATCH(0x68F02C, adminiSeqCallTest, "vip");
QZ_PATCH(0x68F030, adminiSeqExitTest, "i");
QZ_PATCH(0x68F034, adminiSeqCheckTest, "i");
QZ_PATCH(0x68F068, adminiSeqCallBtl, "vip");
QZ_PATCH(0x68F06C, adminiSeqExitBtl, "i");
QZ_PATCH(0x68F070, adminiSeqCheckBtl, "i");
QZ_PATCH(0x68F074, adminiSeqCallFacility, "vip");
QZ_PATCH(0x68F078, adminiSeqExitFacility, "i");
QZ_PATCH(0x68F07C, adminiSeqCheckFacility, "i");
