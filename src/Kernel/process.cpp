// Assertion hooks and the process API.
#include "Kernel/process.h"

#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/bindings.h"

namespace {
// Gives the kernel's task functions a second set of names and passes assertions to one optional
// observer. The process calls forward straight to their kwlnTask counterparts and keep nothing
// themselves; the only state here is the observer pointer, null until Q_AssertObserve sets it.
QAssertObserver sAssertObserver = nullptr;
}

void Q_Assert(const char* sourcePath, int line) {
  if (sAssertObserver) sAssertObserver(sourcePath, line);
}
void Q_AssertObserve(QAssertObserver observer) { sAssertObserver = observer; }
// Does not reach the observer, so a test that watches assertions is not told of aborts.
void Q_Abort(const char*, const char*, int) {}

KwlnTask* zebkInitProcess(const char* name, uint32_t priority, int32_t, int32_t,
                          GuestAddress (*update)(KwlnTask*), void (*destroy)(KwlnTask*), void* work) {
  return kwlnTaskInit(name, priority, update, destroy, work);
}
int zebkKillProcess(KwlnTask* task, int32_t) { return kwlnTaskDestroyWithHierarchy(task) ? 1 : 0; }
int zebkProcessExists(const KwlnTask* task) { return kwlnTaskExists(task); }
uint32_t zebkGetProcessTimer(const KwlnTask* task) { return kwlnTaskGetTimer(task); }
void* zebkGetProcessWorkData(const KwlnTask* task) { return kwlnTaskGetWorkData(task); }
void zebkSetProcessWorkData(KwlnTask* task, void* work) { kwlnTaskSetWorkData(task, work); }

// The string in each binding is the signature and must match the function: "v" returns nothing,
// "i" an int.
void FUN_0035ae50() {}
QZ_NATIVE(0x35AE50, FUN_0035ae50, "v");
void FUN_0035ae60() {}
QZ_NATIVE(0x35AE60, FUN_0035ae60, "v");
void FUN_0035ae70() {}
QZ_NATIVE(0x35AE70, FUN_0035ae70, "v");
void FUN_0035ae80() {}
QZ_NATIVE(0x35AE80, FUN_0035ae80, "v");
int FUN_0035ae90() { return 0; }
QZ_NATIVE(0x35AE90, FUN_0035ae90, "i");
int FUN_0035aea0() { return 0; }
QZ_NATIVE(0x35AEA0, FUN_0035aea0, "i");
