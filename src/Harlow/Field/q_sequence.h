// The field's rows of the sequence table (Field, Field2 and Dungeon), the main camera's view
// angle, and small field helpers and tasks: the next free scene resource index, the holiday flags
// of the day, delayed model release, model alpha fades, deferred task shutdown and the search for
// material user data by name.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The guest word that holds the "automatic dungeon " task (its destroy clears it).
constexpr GuestAddress kFldDungeonTaskWord = 0x7CE268;

// The Field2 sequence's parameter block.
struct FldSeq2Params {
  uint32_t unused0[3];
  int32_t eventMajor, eventMinor, eventVariant;
  uint32_t unused24;
};
static_assert(sizeof(FldSeq2Params) == 28);

// The Dungeon sequence's parameter block: the two words handed to the dungeon task.
struct FldSeqDungeonParams {
  int32_t floor, arrival;
};
static_assert(sizeof(FldSeqDungeonParams) == 8);

// Sequence rows: call (restoring flag, parameter block), exit (0), check (1 once finished).
void Q_Seq_CallField(int32_t restoring, void* parameters);
int32_t Q_Seq_ExitField();
int32_t Q_Seq_CheckField();
void Q_Seq_CallField2(int32_t restoring, void* parameters);
int32_t Q_Seq_ExitField2();
int32_t Q_Seq_CheckField2();
void Q_Seq_CallDungeon(int32_t restoring, void* parameters);
int32_t Q_Seq_ExitDungeon();
int32_t Q_Seq_CheckDungeon();

// The dungeon task (the dungeon builds it).
KwlnTask* Q_FldDungeon_CreateTask(KwlnTask* parent, int32_t floor, int32_t arrival);

// ---- View angle ----
// Q_View_SetFov (camera, degrees) is declared in field.h. The view angle of a camera in degrees.
float Q_View_GetFov(void* camera);
// The console's pi and radians-to-degrees words, whose places in its data are not known (the
// field's angle helpers read them too).
constexpr uint32_t kFldPiBits = 0x40490FDB;
constexpr uint32_t kFldRadToDegBits = 0x42652EE1;
// The view window's aspect in the widescreen mode and otherwise.
constexpr uint32_t kQViewAspectWideBits = 0x3FE38E38;
constexpr uint32_t kQViewAspectNarrowBits = 0x3FAAAAAB;

// ---- Helpers and tasks ----
// The smallest index from 0 that no scene resource of the type has; -1 when all 1024 are taken.
int32_t Q_Misc_FindNextFreeResId(uint32_t type);
// The holiday flags of the day (the calendar's morning step).
void func_001a5cd0();
// The calendar's answers the holiday flags read (the program: the calendar's own functions).
struct FldCalendarQueries {
  int32_t (*holiday_or_sunday)();
  int32_t (*date_in_range)(int32_t month1, int32_t day1, int32_t month2, int32_t day2);
};
// Replaces them (null: the calendar's own again).
void Q_Misc_UseCalendar(const FldCalendarQueries* queries);
constexpr int32_t kFldFlagHolidayPlain = 2696;
constexpr int32_t kFldFlagHolidaySeason = 2697;

// "delay model free": destroys a model once it has finished loading.
struct FldDelayMdlFreeWork {
  uint32_t state;
  GuestAddress model;
};
static_assert(sizeof(FldDelayMdlFreeWork) == 8);
KwlnTask* Q_Misc_CreateDelayMdlFreeTask(GuestAddress model);
GuestAddress Q_Misc_UpdateDelayMdlFreeTask(KwlnTask* task);
void Q_Misc_DestroyDelayMdlFreeTask(KwlnTask* task);

// "rmd fade(harlow)": fades a model's alpha to a target (0 to 255) over a number of frames.
struct FldRmdFadeWork {
  uint32_t unused;
  GuestAddress model;
  float target;
  float current;
  int32_t framesLeft;
};
static_assert(sizeof(FldRmdFadeWork) == 20);
KwlnTask* Q_Misc_CreateRmdFadeTask(KwlnTask* parent, GuestAddress model, int32_t target, int32_t frames);
GuestAddress Q_Misc_UpdateRmdFadeTask(KwlnTask* task);
void Q_Misc_DestroyRmdFadeTask(KwlnTask* task);

// "script shutdown(harlow)": ends a task with its children on its first update.
KwlnTask* Q_Misc_CreateScrShutdownTask(KwlnTask* task);
GuestAddress Q_Misc_UpdateScrShutdownTask(KwlnTask* task);
void Q_Misc_DestroyScrShutdownTask(KwlnTask* task);

// The first user-data array of the material with the name, or 0.
GuestAddress Q_Misc_FindMaterialUserDataByName(GuestAddress material, const char* name);
