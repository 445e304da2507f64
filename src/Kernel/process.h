// Assertion hooks and the process API: the game's reports of broken expectations (which never
// stop the game here) and a second set of names for kernel task operations.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// A check of the caller did not hold: returns at once, no output, no effect.
void Q_Assert(const char* sourcePath, int line);
// Seam for tests: an observer told the source and line of every assertion (null: none).
using QAssertObserver = void (*)(const char* sourcePath, int line);
void Q_AssertObserve(QAssertObserver observer);
// A condition the game treats as fatal: returns at once as well; the caller continues.
void Q_Abort(const char* message, const char* sourcePath, int line);

// kwlnTaskInit; extra1 and extra2 are ignored.
KwlnTask* zebkInitProcess(const char* name, uint32_t priority, int32_t extra1, int32_t extra2,
                          GuestAddress (*update)(KwlnTask*), void (*destroy)(KwlnTask*), void* work);
// kwlnTaskDestroyWithHierarchy; extra is ignored.
int zebkKillProcess(KwlnTask* task, int32_t extra);
int zebkProcessExists(const KwlnTask* task);
uint32_t zebkGetProcessTimer(const KwlnTask* task);
void* zebkGetProcessWorkData(const KwlnTask* task);
void zebkSetProcessWorkData(KwlnTask* task, void* work);

// Empty entries of the process API (the event release calls them).
void FUN_0035ae50();
void FUN_0035ae60();
void FUN_0035ae70();
void FUN_0035ae80();
// Entries that answer 0 (the font manager calls them).
int FUN_0035ae90();
int FUN_0035aea0();
