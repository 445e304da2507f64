// The party support on the field: the "supporter proc" task that starts the navigator's support
// messages, the animation choosers of the party characters, the footsteps of party models and the
// "traest proc" escape effect.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/q_unit_enemy.h"  // the reaper countdown stage
#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Records ----

// The member list a support script reads through its process user data.
struct SupportMemberList {
  int32_t count;
  int32_t ids[3];
};
static_assert(sizeof(SupportMemberList) == 16);

constexpr int kSupportSlotCount = 16;

// The "supporter proc" task's work.
struct SupporterWork {
  int32_t state;             // 0 start, 1 watch, 3 wait for the started scripts, 4 end
  int32_t periodicDisabled;  // 1: the task does nothing
  int32_t reaperTold;        // 1 once the time-up message has been started
  uint32_t lastCheck;        // frame counter at the last check
  GuestAddress scriptTasks[kSupportSlotCount];
  SupportMemberList lists[kSupportSlotCount];
  // Addition past the record's 336 bytes: 1 once the task has said that no slot was free.
  int32_t slotsFullReported;
};
static_assert(sizeof(SupporterWork) == 340 && offsetof(SupporterWork, lastCheck) == 12 &&
              offsetof(SupporterWork, scriptTasks) == 16 && offsetof(SupporterWork, lists) == 80);

enum : int32_t { kSupporterStart = 0, kSupporterWatch = 1, kSupporterWait = 3, kSupporterEnd = 4 };

// The "traest proc" task's work.
struct TraestWork {
  int32_t state;  // 0 wait for the effect file, 1 playing, 2 end
  int32_t variant;
  int32_t counter;
  GuestAddress eplTask;
};
static_assert(sizeof(TraestWork) == 16);

// ---- Fixed guest words ----

// The footstep surface table of the console executable's data: one guest address per field major,
// each a byte table by minor id (0: surface 0).
constexpr GuestAddress kFootstepSurfaceTable = 0x67EF00;
// sFootstepCounters: four i32 step counters, one per party scene resource index. No place in the
// executable's data is known: they are among the field's run words, before the status check
// word.
constexpr FldFreeWord kFootstepCounters{kFldFreeRunWords + 0x60};
constexpr int kFootstepCounterCount = 4;

// ---- Interfaces ----

KwlnTask* Q_Support_CreateSupporterProcTask(KwlnTask* parent);
GuestAddress Q_Support_UpdateSupporterProcTask(KwlnTask* task);
void Q_Support_DestroySupporterProcTask(KwlnTask* task);
void Q_Support_SetPeriodicDisabled(KwlnTask* supporter, int32_t disabled);
// 1 when the task is null or has started (state above 0).
int32_t func_001d9fd0(KwlnTask* supporter);

int32_t Q_Support_GetIdleAnimId(int32_t character);
int32_t Q_Support_GetWalkAnimId(int32_t character);
int32_t Q_Support_GetRunAnimId(int32_t character);
int32_t Q_Support_GetFidgetAnimId(int32_t character);

void Q_Footstep_Update(void* model, int16_t charId, uint16_t resId);
int32_t Q_Footstep_Play(uint32_t resId, int32_t surface, int32_t cue);

KwlnTask* Q_Support_CreateTraestProcTask(KwlnTask* parent, int32_t variant);
GuestAddress Q_Support_UpdateTraestProcTask(KwlnTask* task);
void Q_Support_DestroyTraestProcTask(KwlnTask* task);

// ---- Neighbours not built yet (trap bodies in this folder's pending.cpp) ----

// The field skirmishes' condition lists of the followers: 1 when any follower was listed.
int32_t Q_Encount_ListPartyBelow30PercentHp(SupportMemberList* out);
int32_t func_001d94d0(SupportMemberList* out);
int32_t Q_Encount_ListPartyBetween30And60PercentHp(SupportMemberList* out);

// ---- Calls into the neighbours ----

// The support's calls into its neighbours, one replaceable table: the program uses the
// neighbours' own functions, tests put recorders in their place.
struct SupportCalls {
  int32_t (*reaper_stage)(KwlnTask* scheduler);
  // Starts procedure `procedure` of the support script with the member list as user data.
  KwlnTask* (*start_script)(int32_t procedure, SupportMemberList* list);
  int32_t (*list_below30)(SupportMemberList* out);
  int32_t (*list_bad_status)(SupportMemberList* out);
  int32_t (*list_30to60)(SupportMemberList* out);
  void (*start_stream)(int32_t bank, int32_t voice, int32_t cue, int32_t number);
  int32_t (*anim_id)(void* model, int32_t slot);
  float (*anim_frame)(void* model, int32_t slot);
  KwlnTask* (*create_epl)(KwlnTask* parent, const char* path, uint32_t stepLimit);
  int32_t (*epl_loaded)(GuestAddress task);
  int32_t (*start_epl_slot)(GuestAddress task, const float* position);
  void (*set_epl_slot_status)(GuestAddress task, int32_t slot, int32_t status);
  void (*destroy_pc_badstat_tasks)();
  void (*fade_out)(int16_t duration, int16_t type);
};

const SupportCalls& support_calls();
const SupportCalls& support_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_Support_UseCalls(const SupportCalls* calls);
