// The alternative minor id (which environment variant of a field loads, by time slot, season and
// story flags) and the everyday script task that the calendar starts each day.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Q_Fldrc_GetAltMinorId (major, minor) is declared in field.h.

struct FldEverydayWork {
  uint32_t state;
  GuestAddress request;  // HCdvdRequest of the script file
  GuestAddress scriptTask;
};
static_assert(sizeof(FldEverydayWork) == 12);
constexpr uint32_t kFldEverydayBasePriority = 10, kFldEverydayScriptKind = 10;

KwlnTask* Q_Fldrc_CreateEverydayScriptTask(KwlnTask* parent);
GuestAddress Q_Fldrc_UpdateEverydayScriptTask(KwlnTask* task);
void Q_Fldrc_DestroyEverydayScriptTask(KwlnTask* task);
// The task under its name with its script file's path.
KwlnTask* fld_everyday_create(KwlnTask* parent, const char* name, const char* path);
// The everyday script's task name and file. Their place in the executable's data is not known,
// nor are their texts: a name of our own and a file beside the other field scripts. A disc
// without that file runs no everyday script (one line), and the calendar goes on.
constexpr const char* kFldEverydayScriptNameDefault = "everyday script";
constexpr const char* kFldEverydayScriptPathDefault = "field/script/everyday.bf";
const char* Q_Fldrc_EverydayScriptName();
const char* Q_Fldrc_EverydayScriptPath();
