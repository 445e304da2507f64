// The input-script driver's pieces shared by the step runner, the reports and the step kinds
// that live beside them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/pad/input_script_lang.h"

// The step log line, printed while the step log is on.
void stepOk(const QzpcScriptStep& st, uint32_t flip, uint32_t waited);
// The failure report; ends the process with status 4.
[[noreturn]] void qzpc_script_fail(const QzpcScriptStep& st, int step, QzpcScriptState* s, const char* reason);
// Ends the process with `status` from inside the pad read.
[[noreturn]] void qzpc_script_exit(int status);
// 1 while an `exit` step still waits for a pending shot.
int qzpc_script_shot_waiting(uint32_t frame);
// Pushes the key-down and key-up events of a `key` step.
void qzpc_script_key_push(const QzpcScriptStep& st);
// The step kinds run outside the main runner (teleport, talk, nav, foehp, shot, dump, the roll
// steps); 1 when the step finished and the next one runs in the same frame, 0 when it waits.
int qzpc_script_step_other(QzpcScriptStep& st, uint32_t frame, uint32_t elapsed, int* pc, QzpcScriptState* s,
                           uint16_t* out);
// Jumps to step `target` (else, goto): resets the steps from it on and sets the mark.
void qzpc_script_jump(int target, int* pc);
// Disarms an armed teleport when the scene's field resource or the field changed.
void qzpc_script_teleport_check(const QzpcScriptState* s);
// The floor's access point position; 0 when it is not present.
int qzpc_script_access_point(float out[3]);
// `foehp N` on the battle's first 8 enemies; the count changed, -1 without battle work.
int qzpc_script_set_foe_hp(int hp);
// The roll steps (rng, rngarm, rngload); 1 when the step finished.
int qzpc_script_roll_step(QzpcScriptStep& st, uint32_t frame);
// The hero hook: party unit 0..2's updated position, overwritten by an armed teleport.
void qzpc_input_script_hero(int unit, float pos[3]);
// The last hero position the hook recorded and its frame; 0 when none was recorded.
int qzpc_script_hero_pos(float out[3], uint32_t* flip);
// The state line's first part for a snapshot (no line end).
void describeState(FILE* out, const QzpcScriptState* s);
// One item " [kind:yes|NO]" per condition of the step: whether it holds now, after its negation,
// against this frame's snapshot.
void describeConds(FILE* out, const QzpcScriptStep& st);
// The state logs of one new frame at the given level (0: none).
void qzpc_script_state_logs(const QzpcScriptState* s, uint32_t frame, int level);
// QZPC_DT_HERO (read once): the period of the hero print, negative for a print at each update.
int qzpc_script_dt_hero();
// The hero print of a new frame.
void qzpc_script_dt_hero_print(uint32_t frame);
// The timeout rule of waiting steps: 1 when it jumped to the else target; without one it fails.
int qzpc_script_timeout_rule(QzpcScriptStep& st, uint32_t elapsed, int* pc, QzpcScriptState* s);
// The frames from `frame` until the next `shot` step runs, at the earliest, with step `pc` the
// current one (waits on the game count 0 frames, a stable count its remaining frames); -1 when a
// jump, an exit or the end comes first.
int qzpc_script_shot_soonest(const QzpcScriptStep* steps, int n, int pc, uint32_t frame);
