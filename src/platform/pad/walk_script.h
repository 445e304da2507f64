// The walk script's records and the walker's shared routines: the parsed commands with their run
// state, the battle sub-language's records, and what the runner, navigation and the battle driver
// share (task lookup, hero reader, d-pad steering, message-window tests, the failure report).
//
// Every game word is read through the host's read hook. The walker's record layouts follow the
// Brightfold memory layout; its fixed addresses of that layout ("foreign" addresses) are handed to
// the host's translation (by default jq_no_counterpart_soft, which answers a zero window), and the
// words are read at the address it answers. A chain "X, then word N" reads the word at byte offset
// N of the record at X.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_sequence.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/pad/walk.h"

constexpr int kQzwalkMaxCommands = 1024;
constexpr int kQzwalkLineMax = 511;  // characters of a line that are used
constexpr int kQzwalkPlanMax = 32;
constexpr int kQzwalkCharacters = 8;
constexpr uint32_t kQzwalkDefaultTimeout = 3000;

// Command kinds.
enum QzwalkKind : int32_t {
  kQzwalkWalk = 0,
  kQzwalkFace = 1,
  kQzwalkPress = 2,
  kQzwalkWait = 3,
  kQzwalkWaitField = 4,
  kQzwalkWaitStep = 5,
  kQzwalkWaitState = 6,
  kQzwalkWaitControl = 7,
  kQzwalkWaitMsg = 8,
  kQzwalkSkipMsg = 9,
  kQzwalkSkip = 10,
  kQzwalkSkipField = 11,
  kQzwalkSkipEvtMsg = 12,
  kQzwalkWaitChoice = 13,
  kQzwalkChoose = 14,
  kQzwalkAutoskip = 15,
  kQzwalkBattleskip = 16,
  kQzwalkPlan = 17,
  kQzwalkBattle = 18,
  kQzwalkBattleRuleCmd = 19,
  kQzwalkBattleTurnCmd = 20,
  kQzwalkWaitBtl = 21,
  kQzwalkWaitTask = 22,
  kQzwalkSkipTask = 23,
  kQzwalkNavProbe = 24,
  kQzwalkNavDump = 25,
  kQzwalkLog = 26,
  kQzwalkPush = 27,
  kQzwalkExit = 28,
};

// The 16 button names in index order; bit i of a walker mask is button i.
extern const char* const kQzwalkButtons[16];
constexpr int kQzwalkUp = 0, kQzwalkDown = 1, kQzwalkLeft = 2, kQzwalkRight = 3, kQzwalkCross = 4, kQzwalkCircle = 5;

// Walk targets in `second` of a target walk.
constexpr uint32_t kQzwalkTargetGoal = 0x10000;
constexpr uint32_t kQzwalkTargetEntry = 0x10001;
constexpr uint32_t kQzwalkTargetObject = 1u << 17;

struct QzwalkCommand {
  int32_t kind;
  float x;       // also angles and frame counts
  float z;
  float radius;  // also the frames of "push:"
  int32_t button;
  uint32_t first;
  uint32_t second;
  uint32_t negate;
  uint32_t mode;
  uint32_t timeout;  // frames the command may wait
  char text[kQzwalkLineMax + 1];  // the command as written
};

// Plan steps: a button bit, a skill id with bit 31, an item id with bit 30.
constexpr uint32_t kQzwalkStepSkill = 1u << 31;
constexpr uint32_t kQzwalkStepItem = 1u << 30;

// A "battlerule:" or "battleturn:" line.
struct QzwalkBattleRule {
  int32_t kind;  // the condition kind, or for turns 0, 8 (enemy), 13 (ally), 1 (dead)
  uint32_t value;
  uint32_t characters;  // bit k-1 for character k; 0 every character
  uint32_t steps[kQzwalkPlanMax];
  int32_t step_count;
};

// The "battle:" configuration; the battle driver keeps its per-battle state after it.
struct QzwalkBattleDriver {
  int32_t active;
  uint32_t plan[kQzwalkPlanMax];
  int32_t plan_count;
  uint32_t first_plan[kQzwalkPlanMax];
  int32_t first_count;  // -1 until set
  uint32_t character_plans[kQzwalkCharacters][kQzwalkPlanMax];
  int32_t character_counts[kQzwalkCharacters];  // 0 not given
  uint32_t character_first_plans[kQzwalkCharacters][kQzwalkPlanMax];
  int32_t character_first_counts[kQzwalkCharacters];
  uint32_t targets[kQzwalkCharacters];  // fixed target unit per character, 0 none
  uint32_t skip;
  uint32_t delay;
  uint32_t guard_id;          // 0 none
  uint32_t guard_characters;  // 0 all
  int32_t semblan_modal;
  // Per-battle state (cleared with the configuration by "battle:").
  int32_t in_battle;
  int32_t last_state;  // -2 after "battle:"
  uint32_t state_frame;
  int32_t menu_ready;
  uint32_t ready_frame;
  int32_t turn_active;
  uint32_t turn_action;
  int32_t step;
  uint32_t step_frame;
  int32_t repeat;  // cursor moves left of a skill or item step, -1 none
  uint32_t move_button;
  int32_t target_retries;
  uint32_t mask;
  uint32_t press_until;
  int32_t first_turn;
  uint8_t first_done[8];
  int32_t character;  // the acting character's number - 1
  int32_t guard_pending;
  int32_t rule;  // -1 none
  uint32_t ally_target, enemy_target;
  QzwalkBattleRule rules[16];
  int32_t rule_count;
  QzwalkBattleRule turns[256];
  int32_t turn_count;
  int32_t next_turn;
  int32_t turn_index;    // -1 none, -2 the host's turn
  int32_t pending_turn;  // -1 none: a turn to replay
  int32_t host_turns;
  QzwalkBattleRule host_turn;
  int32_t shuffle_step;
  uint32_t shuffle_next;
  uint32_t out_next;
  uint32_t prompt_next;
};

// One battle unit as the rule selection sees it.
struct QzwalkUnitView {
  uint32_t id, hp, sp, status, word20, word28, word32;
  uint16_t weak_mask, block_mask, resist_mask;
};

// What the rule selection is asked about the acting character's turn.
struct QzwalkRuleRequest {
  uint32_t character;  // 1 to 8
  QzwalkUnitView party[8];
  int32_t party_count;
  QzwalkUnitView enemies[32];
  int32_t enemy_count;
  uint32_t skip_mask;  // bit i: rule i must not be chosen
};

// The Semblan skill prompt as the driver reads it.
struct QzwalkSkillPrompt {
  uint32_t state;
  int32_t menu;        // flag 0x800 of the prompt's flags
  uint32_t entry;      // the entry byte
  uint32_t entry_mask;
  int32_t on_entry;    // the cursor is on the wanted entry
  int32_t ready;       // the message window is ready
  int32_t window;      // the window is usable
  uint32_t window_value;
};

// The index of the first matching rule, or -1; the targets it names (0 none).
int qzwalk_battle_rule_select(const QzwalkBattleRule* rules, int count, const QzwalkRuleRequest* request,
                              uint32_t* ally_target, uint32_t* enemy_target);
// The affinity result word of an enemy's element.
uint32_t qzwalk_enemy_affinity(uint32_t affinity, uint32_t passives, int weak_guard, int broken, int wall);
// 1 and the signed cursor moves (positive down) from `current` to `value` in a list, else 0.
int qzwalk_battle_list_moves(const uint32_t* values, int count, int current, uint32_t value, int* moves);
// The skill prompt's answer (button mask, 0 none).
uint32_t qzwalk_skill_prompt_buttons(const QzwalkSkillPrompt* prompt);

// The walking state of one command, cleared when a command starts.
struct QzwalkWalkState {
  float best_distance;
  uint32_t progress_frame;
  uint32_t out_of_control;  // frames not counted against a walk's timeout
  int32_t stall;
  uint32_t hold_until;
  int32_t sub_state;
  uint32_t sub_deadline;
  int32_t retries;
  int32_t blocked_count;
  int32_t planned_direction;  // -1 nothing planned
  float aim_x, aim_z;
  uint32_t remembered_field;
  int32_t remembered_step;
  int32_t remembered;
  int32_t gate;  // the grid route crosses a gate (at route_gate_x/z)
  int32_t detour_off;
  float waypoint_x, waypoint_z;
  // Gate sub-states and the blocked coarse edges {column, row, direction}.
  float gate_x, gate_z;
  int32_t blocked[16][3];
  int32_t planned_column, planned_row;
  int32_t navigated;
  // The grid route.
  int32_t grid_valid;
  uint32_t next_route;
  float target_x, target_z;
  float remaining;
  int32_t logged;  // a waypoint has been logged
  float logged_x, logged_z;
  float route_gate_x, route_gate_z;
  int32_t stuck_marks;
  int32_t gate_uses;
};

// The probed collision grid of the walk's route search: 100 units a cell, cell (c, r) covering
// x from 100c - 600 and z from 100r - 600.
struct QzwalkNavGrid {
  static constexpr int kColumns = 192, kRows = 288, kCells = kColumns * kRows;
  static constexpr int kHeapMax = 221184;
  struct HeapEntry {
    float priority;
    int32_t cell;
  };
  uint8_t state[kCells];        // 0 not probed, 1 free, 2 blocked, 3 no ground, 4 gate (passable)
  uint8_t probe_cache[kCells];  // the wide sphere: 0 not probed, 1 clear, 2 hit
  uint8_t stuck[kCells];
  uint8_t closed[kCells];
  float height[kCells];
  float cost[kCells];
  int32_t parent[kCells];
  HeapEntry heap[kHeapMax];
  int32_t heap_size;
  float reference_y, lift;
  uint32_t gate_hash;
  int32_t gate_count;
  float gates_x[16], gates_z[16];
  int32_t avoid_count;
  float avoid_x[8], avoid_z[8];
  int32_t path_length;
  int32_t path[kCells];
};

// The choice state of "choose:".
struct QzwalkChoiceState {
  uint32_t last_window;
  uint32_t wait_until;
  uint32_t press_until;
  uint32_t mask;
  int32_t confirm_pending;
};

struct QzwalkScript {
  QzwalkCommand commands[kQzwalkMaxCommands];
  int32_t count;
  int32_t autoskip;
  int32_t battleskip;
  int32_t plan;
  int32_t status;  // 0 running, 1 finished, -1 failed
  // The runner's state.
  int32_t index;
  int32_t started;
  uint32_t start_frame;
  QzwalkWalkState walk;
  uint32_t quiet_frames;
  QzwalkChoiceState choice;
  uint32_t waitbtl_count;
  uint32_t last_game_frame;
  uint32_t last_buttons;
  QzwalkBattleDriver driver;
  QzwalkNavGrid* grid;  // allocated on the first route, kept for the run
};

// Releases a parsed script.
void qzwalk_free(QzwalkScript* script);

// ---- The battle sub-language: 1 when the text is valid. Each clears its record first. ----

int qzwalk_battle_rule_parse(const char* text, QzwalkBattleRule* rule);
int qzwalk_battle_turn_parse(const char* text, QzwalkBattleRule* rule);

namespace qzwalk {

int battle_parse(const char* text, QzwalkBattleDriver* driver);
// Parses `length` characters of a plan into at most 32 steps.
int battle_plan(const char* text, int length, uint32_t* steps, int* count);
// An unsigned number that starts with a decimal digit, ends exactly at `end` and lies in min..max.
int rule_number(const char* text, const char* end, int base, unsigned long min, unsigned long max, uint32_t* value);
// A float as strtof reads it, in round-to-nearest.
float parse_float(const char* text, char** end);

// ---- Shared routines of the walker ----

// The word at a guest address through the host's read hook, and the float it holds.
inline uint32_t rd(const QzwalkHost* h, uint32_t address) { return h->read32(h->user, address); }
inline float rdf(const QzwalkHost* h, uint32_t address) {
  const uint32_t w = rd(h, address);
  float f;
  __builtin_memcpy(&f, &w, 4);
  return f;
}
// 32-bit FNV-1a over a word's four bytes, lowest first.
constexpr uint32_t kFnvBasis = 0x811C9DC5;
inline uint32_t fnv_word(uint32_t hash, uint32_t word) {
  for (int i = 0; i < 4; ++i) hash = (hash ^ ((word >> (8 * i)) & 0xFF)) * 16777619u;
  return hash;
}

// The address the host's translation answers for a foreign address; `site` names the reader.
uint32_t foreign_at(const QzwalkHost* host, uint32_t address, const char* site);
// The word at a foreign address.
uint32_t foreign_word(const QzwalkHost* host, uint32_t address, const char* site);
// The 16-bit value at byte offset `offset` of a record (the high half when bit 1 is set).
uint32_t half(const QzwalkHost* host, uint32_t record, uint32_t offset);
uint32_t task_node(const QzwalkHost* host, const char* name);
uint32_t steer(const QzwalkHost* host, float dx, float dz);
uint32_t choice_window(const QzwalkHost* host, uint32_t* cursor, uint32_t* items, int* any_window);
int text_window_open(const QzwalkHost* host, int wider);
// The field id word (major low, minor high), 0xFFFFFFFF when a pointer is 0.
uint32_t field_id(const QzwalkHost* host);
// The dungeon step, or -1 while a pointer on the way is 0.
int32_t dungeon_step(const QzwalkHost* host);
// The message-state word.
uint32_t message_state(const QzwalkHost* host);
void fail(QzwalkScript* script, const QzwalkHost* host, const char* reason);
// Logs one line through the host's log hook (nothing without one).
void log_line(const QzwalkHost* host, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- What navigation, the battle driver and the state line do (built apart) ----

// One frame of the current command of kind walk (0), navprobe/navdump (24, 25), the battle
// commands (18 to 21) or log (26): 1 when it is done; `buttons` gets the mask meanwhile.
int walk_command(QzwalkScript* script, const QzwalkHost* host, uint32_t frame, uint32_t elapsed, uint32_t* buttons);
int nav_command(QzwalkScript* script, const QzwalkHost* host, uint32_t frame, uint32_t elapsed, uint32_t* buttons);
int battle_command(QzwalkScript* script, const QzwalkHost* host, uint32_t frame, uint32_t elapsed,
                   uint32_t* buttons);
int log_command(QzwalkScript* script, const QzwalkHost* host, uint32_t frame);
// The battle driver's step at the end of a frame: the buttons that stand.
uint32_t battle_drive(QzwalkScript* script, const QzwalkHost* host, uint32_t frame, uint32_t buttons);
// Logs the dungeon floor's cell grid rows.
void note_grid(const QzwalkHost* host);

// ---- Battle ----

int rule_buff_match(const QzwalkUnitView* view, uint32_t bits);
void battle_view(const QzwalkHost* host, uint32_t work, QzwalkUnitView* party, int* party_count,
                 QzwalkUnitView* enemies, int* enemy_count);
int battle_unit(const QzwalkHost* host, uint32_t unit, int enemy, QzwalkUnitView* view);
// The skill ids (items 0) or item ids (items 1) the acting character can pick; `values` holds 256.
int battle_list(const QzwalkHost* host, uint32_t work, int items, uint32_t* values, uint32_t* character);
int battle_list_key_moves(const QzwalkHost* host, uint32_t work, uint32_t step, int* moves, char* error, int size);
int battle_bound_target(const QzwalkHost* host, uint32_t work, uint32_t unit_id, int ally, int dead);
int battle_enemy_charged(const QzwalkHost* host, uint32_t work, uint32_t unit_id);

// The hash advanced over the engine random generator's state.
uint32_t digest_rng(const QzwalkHost* host, uint32_t hash);

// ---- Navigation ----

// 1 with an aim point and the remaining route cost over the probed grid, 0 when it cannot route.
int nav_step(QzwalkScript* script, const QzwalkHost* host, float hero_x, float hero_z, float hero_y, float target_x,
             float target_z, float* aim_x, float* aim_z, float* remaining, uint32_t frame);
// 1 with an aim point, the remaining distance and the edge {column, row, direction} it crosses on
// the floor's coarse cell grid, 0 when it cannot route.
int plan_step(const QzwalkHost* host, float hero_x, float hero_z, float target_x, float target_z, float* aim_x,
              float* aim_z, float* remaining, int32_t* edge, int allow_detour);
// A cell's state, probed the first time.
int nav_state(const QzwalkHost* host, QzwalkNavGrid* grid, int column, int row);
// The nearest free cell within `rings` rings of the point, or -1.
int nav_nearest_free(const QzwalkHost* host, QzwalkNavGrid* grid, float x, float z, int rings);
// 1 and the nearest field object within 900 units whose position is not (0, 0).
int nearest_gate(const QzwalkHost* host, float x, float z, float* gate_x, float* gate_z);

}  // namespace qzwalk

// This game's own words that the walker reads.
constexpr uint32_t kQzwalkDungeonTaskWord = kFldDungeonTaskWord;  // the running dungeon task
constexpr uint32_t kQzwalkFieldWorkWord = kSceneInfoWord;         // the current scene; its manager the unit record
constexpr uint32_t kQzwalkBattleWorkWord = kBtlWorkPointer;       // the battle work
constexpr uint32_t kQzwalkRandomOffsetWord = 0x7CE778; // the random generator's plug-in offset
constexpr uint32_t kQzwalkEngineGlobals = 0x960070;
constexpr uint32_t kQzwalkTwisterState = 0x95D410;     // 624 words

// The field's scene resources as the walker reads them: the manager's list heads by type and
// the records' fields.
constexpr uint32_t kQzwalkResNext = offsetof(SceneRes, next), kQzwalkResFlags = offsetof(SceneRes, flags);
constexpr uint32_t kQzwalkResPos = offsetof(SceneRes, pos);
constexpr uint32_t kQzwalkUnitModel = scene_res::kModelCharNpc;  // characters: the MdlModel
constexpr uint32_t kQzwalkObjectModel = scene_res::kModelFld, kQzwalkObjectCollision = scene_res::kModelFldCollision;
constexpr uint32_t kQzwalkAreaCorners = scene_res::kHitCorners;  // four (x, y, z) points
constexpr uint32_t kQzwalkPointPos = scene_res::kPosPosition;
constexpr uint32_t kQzwalkModelX = offsetof(MdlModel, matrix.pos.x), kQzwalkModelY = offsetof(MdlModel, matrix.pos.y),
                   kQzwalkModelZ = offsetof(MdlModel, matrix.pos.z);
constexpr uint32_t qzwalk_res_list(int type) {
  return static_cast<uint32_t>(offsetof(ResrcManager, head)) + 4u * static_cast<uint32_t>(type);
}

namespace qzwalk {
// The field unit record F (the scene's resource manager), or 0.
inline uint32_t field_units(const QzwalkHost* h) {
  const uint32_t scene = rd(h, kQzwalkFieldWorkWord);
  return scene ? rd(h, scene + offsetof(SceneInfo, manager)) : 0;
}
}  // namespace qzwalk
