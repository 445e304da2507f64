// The common script commands. Each is bound to its entry of the script command table in the
// executable's data (8 bytes per entry from 0x7B92B0, so the entry of id n lies at 0x7B92B0 + 8n).
#include "Script/scrCommonCommand.h"

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Implements basic script commands as functions that fetch their operands by index and leave a
// result through the script return-value setters. Each is tied to its command table entry by the
// QZ_PATCH below it. A command that has to wait returns 0 and is judged again on a later call,
// from the command timer or from whether a task still exists. Task handles reach the script as
// guest addresses in plain integers, with 0 for no task.
constexpr const char* kSource = "src/Script/scrCommonCommand";
constexpr int32_t kLastFlag = 5631;

const HPadRecord& pad0() { return *qz_guest_ptr<const HPadRecord>(kwln::kPads); }

// Maps address 0 to null. The script may still hold the address of a task that has ended, so the
// callers ask zebkProcessExists before they use the pointer.
KwlnTask* task_para(int32_t n) {
  const auto a = static_cast<GuestAddress>(scrGetIntPara(n));
  return a ? qz_guest_ptr<KwlnTask>(a) : nullptr;
}

// Sets or clears the event flag of parameter 0 (0 to 5631; a larger number is reported first).
int32_t change_flag(void (*change)(int32_t), int line) {
  const int32_t flag = scrGetIntPara(0);
  if (flag > kLastFlag) Q_Assert(kSource, line);
  change(flag);
  return 1;
}

}  // namespace

// Reads the same kind of event flag that LOAD_RESOURCE sets and UNLOAD_RESOURCE clears, and
// normalises the answer to 0 or 1.
int32_t scrCommand_RESOURCE_LOADED() {
  scrSetIntReturnVal(scrCallees().isFlagSet(scrGetIntPara(0)) ? 1 : 0);
  return 1;
}
QZ_PATCH(0x7B92E8, scrCommand_RESOURCE_LOADED, "i");

int32_t scrCommand_LOAD_RESOURCE() { return change_flag(scrCallees().setFlagOn, 60); }
QZ_PATCH(0x7B92F0, scrCommand_LOAD_RESOURCE, "i");

int32_t scrCommand_UNLOAD_RESOURCE() { return change_flag(scrCallees().clearFlag, 71); }
QZ_PATCH(0x7B92F8, scrCommand_UNLOAD_RESOURCE, "i");

int32_t scrCommand_RAND() {
  const uint32_t draw = scrCallees().random();
  // The parameter is the highest value wanted, so 9 gives a range of 10 and a draw of 37 returns
  // 7. Unsigned arithmetic makes -1 wrap to 0, which the next step handles.
  const uint32_t range = static_cast<uint32_t>(scrGetIntPara(0)) + 1u;
  // n = -1 asks for a value from 0 to 2^32 - 1: the whole draw, where the game divides by 0.
  scrSetIntReturnVal(static_cast<int32_t>(range == 0 ? draw : draw % range));
  return 1;
}
QZ_PATCH(0x7B9300, scrCommand_RAND, "i");

// Unfinished while the command timer is 0, so the script gives way once and continues on a later
// call.
int32_t scrCommand_SYNC() { return scrGetCmdTimer() == 0 ? 0 : 1; }
QZ_PATCH(0x7B9308, scrCommand_SYNC, "i");

int32_t scrCommand_WAIT() {
  const int32_t frames = scrGetIntPara(0);
  // A wait of 3 stays unfinished at timer values 0, 1 and 2 and ends at 3; zero or a negative
  // number ends at once.
  return frames <= 0 || scrGetCmdTimer() >= frames ? 1 : 0;
}
QZ_PATCH(0x7B9310, scrCommand_WAIT, "i");

int32_t scrCommand_SWITCH() {
  const int32_t selector = scrGetIntPara(0);
  if (selector < 0) return 1;
  // Only seven label slots follow the selector: a larger selector jumps nowhere.
  if (selector > 6) {
    scrReportRefused(scrGetCurrent(), kSource, 120, "SWITCH selector above 6 ignored");
    return 1;
  }
  // Parameter 0 is the selector itself, so selector 2 reads its label from parameter 3. A negative
  // label leaves the script to run on to its next command.
  const int32_t label = scrGetIntPara(selector + 1);
  if (label >= 0) scrSetPC(scrGetLabelAddr(label));
  return 1;
}
QZ_PATCH(0x7B9328, scrCommand_SWITCH, "i");

int32_t scrCommand_PUT() {
  qzpf_printf("PUT -> %d\n", 0, scrGetIntPara(0));
  return 1;
}
QZ_PATCH(0x7B9330, scrCommand_PUT, "i");

int32_t scrCommand_PUTSTR() {
  qzpf_printf("PUTSTR -> %s\n", 0, scrGetStrPara(0));
  return 1;
}
QZ_PATCH(0x7B9340, scrCommand_PUTSTR, "i");

int32_t scrCommand_GET_TRIGGERED_BUTTONS() {
  scrSetIntReturnVal(scrGetIntPara(0) & pad0().pressed);
  return 1;
}
QZ_PATCH(0x7B9348, scrCommand_GET_TRIGGERED_BUTTONS, "i");

int32_t scrCommand_GET_HELD_BUTTONS() {
  scrSetIntReturnVal(scrGetIntPara(0) & pad0().held);
  return 1;
}
QZ_PATCH(0x7B9350, scrCommand_GET_HELD_BUTTONS, "i");

int32_t scrCommand_NOOP3() {
  scrGetIntPara(0);
  scrGetIntPara(1);
  scrGetIntPara(2);
  return 1;
}
QZ_PATCH(0x7B9358, scrCommand_NOOP3, "i");

int32_t scrCommand_NOOP() { return 1; }
QZ_PATCH(0x7B9360, scrCommand_NOOP, "i");

int32_t scrCommand_SCR_RUN() {
  const int32_t p = scrGetIntPara(0);
  ScrProcessRecord* r = scrGetCurrent();
  if (!r) return 1;
  // The priority below is read from this task, so a record without one can only be reported.
  if (!r->task) {
    qzpf_printf("warning %s %d  \xA2\xA8\xB7\xD9\xB9\xF0:SCR_RUN()\xA4\xB3\xA4\xCE\xA5\xB3\xA5\xDE\xA5\xF3\xA5\xC9\xA4\xCF"
                "\xA5\xD7\xA5\xED\xA5\xBB\xA5\xB9\xB7\xBF\xA5\xB9\xA5\xAF\xA5\xEA\xA5\xD7\xA5\xC8\xA4\xC7\xA4\xCE\xA4\xDF"
                "\xCD\xAD\xB8\xFA\xA4\xC7\xA4\xB9\xA1\xA3\n",
                0, "scrCommonCommand", 459);
    return 1;
  }
  // A procedure index outside the script's own table ends the command with no task created and no
  // return value set.
  if (p < 0 || p >= scrLimitsOf(r).procedures) return 1;
  // The second parameter is an offset from the running task's priority. Unsigned wrap lets it be
  // negative: priority 10 with offset -1 gives 9.
  const uint32_t priority = qz_guest_ptr<KwlnTask>(r->task)->priority + static_cast<uint32_t>(scrGetIntPara(1));
  auto h = [](GuestAddress a) { return a ? qz_g2h(a) : nullptr; };
  // The new task gets the running script's image and sections and differs in its start procedure
  // and priority.
  KwlnTask* t = scrCreateTask(priority, h(r->image), r->imageBytes, h(r->sectionTable), h(r->procedures),
                              h(r->labels), h(r->code), h(r->messages), h(r->strings), p);
  scrSetIntReturnVal(static_cast<int32_t>(t ? qz_h2g(t) : 0));
  return 1;
}
QZ_PATCH(0x7B9368, scrCommand_SCR_RUN, "i");

int32_t scrCommand_SCR_KILL() {
  KwlnTask* t = task_para(0);
  if (zebkProcessExists(t)) zebkKillProcess(t, 0);
  return 1;
}
QZ_PATCH(0x7B9370, scrCommand_SCR_KILL, "i");

// Unfinished for as long as the task exists, so a script can use it after SCR_KILL to wait for the
// end.
int32_t scrCommand_SCR_KILL_SYNC() { return zebkProcessExists(task_para(0)) ? 0 : 1; }
QZ_PATCH(0x7B9378, scrCommand_SCR_KILL_SYNC, "i");

int32_t scrCommand_SCR_EXISTS() {
  scrSetIntReturnVal(zebkProcessExists(task_para(0)) ? 1 : 0);
  return 1;
}
QZ_PATCH(0x7B9380, scrCommand_SCR_EXISTS, "i");

int32_t scrCommand_SCR_GET_TIMER() {
  KwlnTask* t = task_para(0);
  // The timer is read only from a task that exists; one that has ended gives 0.
  scrSetIntReturnVal(zebkProcessExists(t) ? static_cast<int32_t>(zebkGetProcessTimer(t)) : 0);
  return 1;
}
QZ_PATCH(0x7B9388, scrCommand_SCR_GET_TIMER, "i");

int32_t scrCommand_SQRT() {
  scrSetFloatReturnVal(func_0052c398(scrGetFloatPara(0)));
  return 1;
}
QZ_PATCH(0x7B9420, scrCommand_SQRT, "i");
