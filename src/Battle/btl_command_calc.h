// The command calculation task: the pair of tasks "battle_command_calc" and "battle_command_draw"
// that sit between a player-commanded action's COMMAND state and the battle panel facade (or the
// debug command menu), with the refusal messages of the root commands, the panel load packet, the
// fusion-spell offer packet and the pass-throughs to the countdown time limit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlCommandResult;
struct BtlPacket;
struct DatUnit;
struct KwlnTask;

// Calculation states.
constexpr uint16_t kBtlCalcWaiting = 2, kBtlCalcWithTarget = 3, kBtlCalcNoTarget = 5, kBtlCalcReopen = 6,
                   kBtlCalcAnalysis = 7, kBtlCalcRush = 8;

constexpr const char* kBtlCommandCalcTaskName = "battle_command_calc";
constexpr const char* kBtlCommandDrawTaskName = "battle_command_draw";
constexpr uint32_t kBtlCommandCalcPriority = 10;
constexpr uint32_t kBtlCommandDrawPriority = 4207;

// Packet kinds.
constexpr uint32_t kBtlPacketKindPanelLoad = 0x508, kBtlPacketKindFusionOffer = 0x50B;

// The first page of the debug command menu (six 48-byte pages in console data from here).
constexpr GuestAddress kBtlDebugRootPage = 0x696E10;

// One page of the debug command menu (console data).
struct BtlDebugCommandPage {
  int16_t x, y;
  int16_t top, cursor;
  int16_t width, rows, count;
  uint8_t pad14[2];
  GuestAddress init;    // "vp" (page)
  GuestAddress update;  // "ipp" (page, action) -> code
  GuestAddress draw;    // "vpiip" (page, x, y, action)
  uint8_t pad28[4];
  GuestAddress parent;
  GuestAddress child;
  uint8_t pad40[8];
};
static_assert(sizeof(BtlDebugCommandPage) == 48 && offsetof(BtlDebugCommandPage, update) == 20 &&
              offsetof(BtlDebugCommandPage, parent) == 32 && offsetof(BtlDebugCommandPage, child) == 36);

// The 20-byte work both tasks share (engine allocator, zero-filled).
struct BtlCommandCalcWork {
  uint16_t state;
  uint8_t pad2[2];
  GuestAddress action;
  GuestAddress rootPage;
  GuestAddress currentPage;
  GuestAddress task;
};
static_assert(sizeof(BtlCommandCalcWork) == 20 && offsetof(BtlCommandCalcWork, action) == 4 &&
              offsetof(BtlCommandCalcWork, task) == 16);

// The calc task for the acting action (a BtlAction's guest address), or 0 when one already runs.
GuestAddress btlEffectCreateBattleCommandCalcTask(GuestAddress action);
GuestAddress btlEffectUpdateBattleCommandCalcTask(KwlnTask* task);
GuestAddress btlEffectUpdateBattleCommandDrawTask(KwlnTask* task);
void btlEffectDestroyBattleCommandCalcTask(KwlnTask* task);
void btlEffectDestroyBattleCommandCalcTaskByName();
// The calc state, or 5 when no calc task runs.
uint16_t btlEffectGetBattleCommandCalcState();
// Re-opens command input after a refused or cancelled choice.
void func_002bed10();
// Back from target selection to command input, completing a selection request with the target.
void func_002bedd0(GuestAddress target);
// The refusal message of a root command for the acting unit, and its wrappers per command.
void func_002bf690(int32_t command);
void func_002bf850();
void func_002bf880();
void func_002bf8b0();
void func_002bf8e0();
void func_002bf910();
void func_002bf940();

BtlPacket* btlEffectCreateBattlePanelLoadPacket();
int32_t btlEffectUpdateBattlePanelLoadPacket(void* payload);
BtlPacket* func_002bddd0();
int32_t btlEffectUpdateFusionOfferPacket(void* payload);

// The countdown time limit: freeze, pause, seconds left (-1 none).
void func_002bfc50(int32_t frozen);
void func_002bfc70(int32_t paused);
int32_t func_002bfc90();

// Services the task calls, in one table so that tests can stand in for them.
struct BtlCommandCalcCalls {
  // The panel facade.
  void (*begin_input)();
  void (*end_input)();
  int32_t (*has_result)();
  void (*get_result)(BtlCommandResult* result);
  void (*cancel_selection)();
  void (*reopen_menu)();
  void (*complete_selection)(int32_t unitId);
  void (*strip_message)(int32_t handle, int32_t id);
  void (*request_resources)();
  int32_t (*loading_resources)();
  int32_t (*offer_pending)();
  void (*open_offer)();
  int32_t (*offer_open)();
  void (*rush_hide)();
  void (*rush_unhide)();
  // Root commands: attack, skill, item, Semblan, escape, tactics, wait.
  void (*enable_attack)();
  void (*disable_attack)();
  void (*enable_skill)();
  void (*disable_skill)();
  void (*enable_item)();
  void (*disable_item)();
  void (*enable_semblan)();
  void (*disable_semblan)();
  void (*enable_escape)();
  void (*disable_escape)();
  void (*enable_tactics)();
  void (*enable_wait)();
  // Rules and the battle.
  int32_t (*rush_possible)();
  void (*stop_rush)();
  int32_t (*can_escape)(GuestAddress action, int32_t argument);
  void (*boss_rules)();
  int32_t (*fade_holds)();
  int32_t (*attack_skill)(DatUnit* unit);
  int32_t (*card_skill)(int32_t item);
  void (*analyse)(int32_t unitId);
  uint16_t (*encounter)();
  void (*set_flag)(int32_t flag, int32_t value);
  // The countdown time limit.
  void (*limit_frozen)(int32_t on);
  void (*limit_paused)(int32_t on);
  int32_t (*limit_seconds)();
};
BtlCommandCalcCalls btlCommandCalcDefaultCalls();
// Null restores the defaults.
void btlCommandCalcUseCalls(const BtlCommandCalcCalls* calls);

// The escape condition of the AI condition table (Battle/btl_ai_cond.h).
int32_t btlCond_ESCAPE(GuestAddress action, int32_t argument);
// The encounter fade's hold on formation updates (Battle/btl_fade.h).
int32_t btlFadeSuppressesFormationUpdates();
