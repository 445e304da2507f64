// The calendar's script commands (skip slots, set the date, the floor save) and the game-clear
// save prompt "GameClearDraw" with its two commands, and the calls they make outside (a seam that
// tests fill with recording stand-ins).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The memory-card operation task of the floor save, while the script waits for it.
constexpr GuestAddress kClndFloorSaveTaskWord = 0x7CE000;
// The game-clear task, while the script waits for it.
constexpr GuestAddress kGameClearTaskWord = 0x7CE004;

// The game-clear task's work (12 bytes, zeroed, from the engine's allocation).
struct GameClearWork {
  int32_t state;              // 0 to 5
  GuestAddress window;        // the memory-card window task
  GuestAddress operation;     // the memory-card operation task
};
static_assert(sizeof(GameClearWork) == 12);
// Memory-card messages: save the clear data?, the save question, not saved (try again?).
constexpr int32_t kGameClearMsgAsk = 17, kGameClearMsgSave = 18, kGameClearMsgNotSaved = 19;

// Script commands.
int32_t clndScrCmd_SKIP_TIME_SLOTS();   // 295
int32_t func_001885a0();                // 399 CALL_FLOOR_SAVE
int32_t func_001885f0();                // 400 WAIT_FLOOR_SAVE
int32_t clndScrCmd_SET_DATE();          // 491
int32_t func_00188b50();                // 480: start the game-clear task
int32_t func_00188be0();                // 481: wait for it
// Hooks with no effect.
int32_t func_00188640(GuestAddress unused);
void func_00188650();

GuestAddress func_00188900(KwlnTask* task);  // the game-clear task's update
void func_00188b20(KwlnTask* task);          // and destroy

struct ClndScrCmdCalls {
  int32_t (*current_floor)();                              // Q_FldDungeon_GetCurrentFloor
  KwlnTask* (*create_operation)(KwlnTask* parent, int32_t mode);  // mcCreateProcTask
  int32_t (*save_completed)(KwlnTask* operation);           // mcIsSaveCompleted
  void (*reset_for_new_cycle)();                            // kwlnResetGameDataForNewCycle
  KwlnTask* (*create_window)(KwlnTask* parent, int32_t variant);  // mcCreateWndProcTask
  void (*show_message)(KwlnTask* window, int32_t id);       // mcShowMessage
  int32_t (*poll_answer)(KwlnTask* window);                 // mcPollMessageAnswer: 0 none yet, else 1 or 2
  void (*close_message)(KwlnTask* window);                  // mcCloseMessage
  void (*console)(const char* line);                        // the game's printf
};
void clndUseScrCmdCalls(const ClndScrCmdCalls* calls);  // null: the real calls
