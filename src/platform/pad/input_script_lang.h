// The input-script language: step and condition records, the parser and the condition tests over
// the per-frame game-state snapshot.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kQzpcScriptMaxSteps = 20000;
constexpr int kQzpcScriptMaxConds = 12;
constexpr int kQzpcScriptMaxTokens = 40;
constexpr int kQzpcScriptMaxRngLines = 512;
constexpr int kQzpcScriptCounters = 8;
constexpr uint32_t kQzpcScriptFileCap = 2097151;  // bytes of a script file that are read

struct QzpcScriptCond {
  int32_t kind;
  int32_t value;
  int32_t arg;
  float nx, ny, nr;
  char text[96];
  int32_t words[4];
  int32_t nwords;
  int32_t alt;
  int32_t negate;
};

struct QzpcScriptStep {
  int32_t kind;
  uint32_t line;
  uint16_t buttons;
  int32_t a, b, c;
  int32_t timeout;
  int32_t stable;
  float x, y, z;
  uint32_t maxgroup;
  int32_t hit;
  int32_t else_step;
  char else_label[48];
  QzpcScriptCond conds[kQzpcScriptMaxConds];
  int32_t ncond;
  char text[200];
  int32_t started;
  uint32_t start_flip;
  int32_t count;
  uint32_t last_press;
  uint32_t nav_sig;
  int32_t nav_ready;
};

// Step kinds.
enum : int32_t {
  kStepWait = 1, kStepPress, kStepHoldCount, kStepHoldUntil, kStepSpam, kStepSleep, kStepTeleport,
  kStepAssert, kStepLog, kStepShot, kStepExit, kStepTalk, kStepLabel, kStepGoto, kStepFoehp, kStepNav,
  kStepCounter, kStepDump, kStepRngload, kStepRnglog, kStepRng, kStepRngarm, kStepKey,
};

// Condition kinds used by name outside the tests.
enum : int32_t { kCondControl = 2, kCondOr = 37 };
// The largest condition kind the parser makes (kinds run from 1): the bound a check of a parsed
// condition takes.
constexpr int32_t kQzpcCondKindMax = 87;

// Mask of a button name or '+'-joined names; 0 when a part is not a button name or the text is empty.
uint16_t buttonBit(const char* name);
// A decimal number (sign, digits, point, fraction; no exponent) at *cursor; advances the cursor.
float parseNum(const char** cursor);
// One condition token that may begin with '!'; a token that is no condition ends through die.
void parseCond(const char* token, QzpcScriptCond* out, int line);
void parseCond1(const char* token, QzpcScriptCond* out, int line);
// Parses a whole text into a fresh step table and makes it the current table.
void parseScript(const char* text);
// "qzpc: INPUT_SCRIPT: <message>" on standard error and exit status 2.
[[noreturn]] void die(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The current table (null before the first parse) and its step count.
QzpcScriptStep* qzpc_input_script_steps();
int qzpc_input_script_step_count();
// Takes the current table out (null and 0 when none), leaving none; putting a table back frees
// the one current then (the input macro's save and restore).
QzpcScriptStep* qzpc_input_script_take_table(int* count);
void qzpc_input_script_put_table(QzpcScriptStep* steps, int count);
// The stored rng lines (never reset within a process) and their count.
const char* qzpc_input_script_rng_line(int index);
int qzpc_input_script_rng_count();
// Test seam: drops the stored rng lines past the first `count` (a test puts back what it added).
void qzpc_input_script_rng_truncate_for_test(int count);
// Percentage applied to timeouts by parseScript (values of 0 or less are ignored: 100).
void qzpc_input_script_set_timeout_scale(int percent);

// Test seam: die hands its message (without prefix and newline) to this function, which must not
// return (tests throw); null restores the real exit.
using QzpcScriptDieFn = void (*)(const char* message);
void qzpc_input_script_set_die_for_test(QzpcScriptDieFn fn);

// ---- The game-state snapshot ----

struct QzpcScriptWindow {
  uint32_t flags;
  int32_t row, sel, cur, cnt;
  uint32_t box, handle, addr;
};
struct QzpcScriptTask {
  uint32_t addr;
  char name[64];
};
struct QzpcScriptEnemy {
  float pos[3];
  int32_t group;
  int32_t members;
};

constexpr int kQzpcScriptMaxTasks = 1024;
constexpr int kQzpcScriptMaxWindows = 16;
constexpr int kQzpcScriptMaxEnemies = 64;

struct QzpcScriptState {
  uint32_t flip;
  int32_t major, minor;
  uint32_t mgr;
  int32_t ntasks;
  uint32_t field_event, pad_proc;
  int32_t event;
  uint32_t locks[2];
  int32_t obj, btl, camp, prompt, hit, npc, tgt;
  uint32_t fc, f8;
  int32_t open;
  int32_t pad_mode, pad_a, pad_b, padfree;
  int32_t control;
  int32_t nmsg, msg, msg_ready, choice, choice_ready, choice_cursor;
  int32_t title, title_a, title_b, title_ready;
  int32_t town, town_cursor, town_b, town_slot, townmap;
  int32_t battle;
  int32_t result;  // the battle result's state, -1 while no result runs
  int32_t offer;
  uint32_t offer_flags;
  int32_t offer_idle;
  uint32_t action_bits;
  int32_t tactic_cursor;
  int32_t menu;
  uint32_t menu_flags[3];
  int32_t menu_state, menu_sub, wheel;
  int32_t skill_cursor, skill;
  uint32_t skill_flags;
  int32_t item_cursor, item, sbn_cursor, sbn;
  int32_t target_hp, enemy_max_hp, enemy_min_hp;
  int32_t turn, target, target_count, ready;
  uint32_t party_status;  // the hero's status word as partyHero last found it
  QzpcScriptWindow windows[kQzpcScriptMaxWindows];
  int32_t nenemies;
  QzpcScriptEnemy enemies[kQzpcScriptMaxEnemies];
  QzpcScriptTask tasks[kQzpcScriptMaxTasks];
};

// The state line's parts after its first (the battle or the field party, then the equipped Semblan,
// data-store words, floor, access point, date and time), read from the game's records.
void qzpc_script_describe_records(FILE* out, const QzpcScriptState* s);
// Rebuilds the snapshot from the game's records for frame `flip`.
void qzpc_script_snapshot(QzpcScriptState* s, uint32_t flip);
// 1 when the condition holds (the token's '!' is applied by the caller).
int condTrue1(const QzpcScriptCond* c, QzpcScriptState* s);
// A step's conditions: an OR of AND groups split by `or`, short-circuit.
int qzpc_script_conds_true(const QzpcScriptCond* conds, int n, QzpcScriptState* s);
uint32_t findTask(const QzpcScriptState* s, const char* name);
int findHit(int id, float out[3]);
int fieldUnit(int id, int* hp, int* sp, int* dead);
int partyHero(QzpcScriptState* s, int* hp, int* sp, int* dead);
int ringFind(const char* pattern, uint32_t mark);

// Script-run state the conditions read: the log mark, the counters and the hero position.
void qzpc_script_set_mark(uint32_t mark);
uint32_t qzpc_script_mark();
uint32_t* qzpc_script_counters();
void qzpc_input_script_hero(const float pos[3], uint32_t flip);

// Game services the conditions call, replaceable by tests (null entries: the game's own).
struct QzpcScriptGame {
  int32_t (*get_flag)(int32_t flag);
  int32_t (*days_since_apr5)();
  int32_t (*time_of_day)();
  int32_t (*item_count)(int32_t owner, int32_t item);
  int32_t (*current_floor)();
};
void qzpc_script_set_game_for_test(const QzpcScriptGame* game);

// The day count of M/D from 5 April (day 0); -1000 for a date that is no game day.
int qzpc_script_date_days(int month, int day);

// Reads and parses a script file (the loading step of qzpc_input_script_active).
void qzpc_input_script_load(const char* path);
// The loading's settings: the step log (QZPC_INPUT_SCRIPT_LOG) and the state-log level.
int qzpc_input_script_step_log();
int qzpc_input_script_state_log();
