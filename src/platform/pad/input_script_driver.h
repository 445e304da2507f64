// The input-script driver's pieces shared by the step runner, the reports and the step kinds
// that live beside them.
#pragma once
#include <cstdint>

#include "platform/pad/input_script_lang.h"

// The step log line, printed while the step log is on.
void qzpc_script_step_ok(const QzpcScriptStep& st, uint32_t flip, uint32_t waited);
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
