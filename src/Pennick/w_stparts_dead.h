// Two small tasks of the enemy think tasks: the removal effect "w_ene_dead effect proc", which
// takes an enemy off the floor at once and starts a vanish effect where it stood, and the
// "w wait task", a frame counter that can start a procedure of the field's script when it runs out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct FldUnit;

constexpr char kEneDeadEffectTaskName[] = "w_ene_dead effect proc";
constexpr uint32_t kEneDeadEffectPriority = 4207;  // base of the automatic priority
constexpr int32_t kEneDeadEffectSlot = 4;          // battle-effect task of "F_SIBOU.EPL"
constexpr float kEneDeadEffectRise = 100.0f;       // the effect starts this far above the controller
constexpr char kWaitTaskName[] = "w wait task";
constexpr uint32_t kWaitTaskPriority = 10;

enum : uint8_t { kEneDeadStart = 0, kEneDeadDone = 1 };

struct EneDeadEffectWork {
  uint8_t state;
  uint8_t unused1[3];
  float position[3];
};
static_assert(sizeof(EneDeadEffectWork) == 16 && offsetof(EneDeadEffectWork, position) == 4);

struct WaitTaskWork {
  int16_t frames;
  int16_t counter;
  int16_t procedure;  // sign-extended from the creator's 8 bits; 0 none
  uint16_t unused6;
  GuestAddress scriptTask;
};
static_assert(sizeof(WaitTaskWork) == 12 && offsetof(WaitTaskWork, procedure) == 4 &&
              offsetof(WaitTaskWork, scriptTask) == 8);

// The removal effect (W_StParts_CreateEneDeadEffectProcTask is declared in w_stparts_ene_route.h).
GuestAddress W_StParts_UpdateEneDeadEffectProcTask(KwlnTask* task);
void W_StParts_DestroyEneDeadEffectProcTask(KwlnTask* task);

// The wait task (W_StParts_CreateWaitTask is declared in w_stparts_kyoto.h); its update and
// destroy are in w_stparts_wait.cpp.
GuestAddress W_StParts_UpdateWaitTask(KwlnTask* task);
void W_StParts_DestroyWaitTask(KwlnTask* task);
// What the wait task calls to start its procedure (scrCreateTaskFromScriptMemory).
struct WaitTaskCalls {
  KwlnTask* (*script_from_memory)(uint32_t priority, const void* image, uint32_t length, int32_t procedure);
  void (*console)(const char* line);
};
void W_StParts_UseWaitTaskCalls(const WaitTaskCalls* calls);  // null: the interpreter's own again

// ---- Neighbours, replaceable ----
struct EneDeadCalls {
  float* (*ctl_pos)(float* out, KwlnTask* ctl);       // a collision controller's position
  int32_t (*start_effect)(int32_t k, const float* p);  // an effect of battle-effect task k
  int32_t (*destroy_unit)(FldUnit* row);
};
const EneDeadCalls& ene_dead_calls();
void W_StParts_UseEneDeadCalls(const EneDeadCalls* calls);  // null: the neighbours' own again
