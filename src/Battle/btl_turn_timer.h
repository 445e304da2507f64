// Turn timers: three battle events that come a few completed turns after the command menu set
// them up — a reserve party member joins (timer 0), the navigator's assist turn (timer 1) and
// the analysis of a marked enemy (timer 2). The end of every action advances them; a timer that
// runs out puts the hero's action (or a new action for the reserve member) into the turn order
// with the action state that carries the event out.
// (btlActionArmTurnTimer, btlActionDisarmTurnTimer, btlActionIsTurnTimerRunning and
// FUN_002db650 are also declared in Battle/btl_core_calls.h, btlActionUpdateTurnTimers in
// Battle/btl_action_end.h, btlGetPreloadTarget in Battle/btl_action_command.h.)
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int32_t kBtlTimerReserve = 0, kBtlTimerAssist = 1, kBtlTimerAnalysis = 2;
// Game flags that set the analysis timer's length.
constexpr int32_t kBtlTimerAnalysisFlagShort = 320, kBtlTimerAnalysisFlagLong = 321;
// The navigator situation raised when timer 0 chooses its reserve member.
constexpr int32_t kBtlSituationReserveFound = 7;
// `BtlWork::turnTimerFlags` bit: a reserve member has joined through timer 0.
constexpr uint8_t kBtlTimerReserveJoined = 0x1;
// `DatUnitGenus` byte +10 bit 0: the reserve group has joined.
constexpr uint32_t kBtlGenusJoinedByte = 10;

void btlActionArmTurnTimer(int32_t timer);
void btlActionDisarmTurnTimer(int32_t timer);
int32_t btlActionIsTurnTimerRunning(int32_t timer);
// Records the unit (running id) the analysis timer watches, with its character id.
void FUN_002db650(int32_t unitId);
// The running id of the watched unit.
int32_t btlGetPreloadTarget();
// count 0: the turn ended with another action earned (the timers do not advance); 1 otherwise.
void btlActionUpdateTurnTimers(int32_t count);

struct DatUnit;

// What the timers call of other modules; tests put stand-ins here (null restores the defaults).
struct BtlTurnTimerCalls {
  int32_t (*rand)(int32_t n);                                   // datCalcRand
  int32_t (*flag)(int32_t flag);                                // datGetFlag
  int32_t (*queued)(GuestAddress action);                       // FUN_0029adf0
  int32_t (*append)(GuestAddress action);                       // btlOrderAppendAction2
  GuestAddress (*create_action)(int16_t side, uint16_t charId, GuestAddress dataUnit);  // btlActionCreateWithUnit
  void (*rebuild_panel)();                                      // bpRoot001fdd40
  int32_t (*request)(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags);  // btlSoundRequestRecord
  int32_t (*reserve_state)();                                   // FUN_002db480
  int32_t (*genus_defeated)(uint32_t genus);                    // datUnitIsGenusDefeated
};
BtlTurnTimerCalls btlTurnTimerDefaultCalls();
void btlTurnTimerUseCalls(const BtlTurnTimerCalls* calls);
