// The input macro's meeting points with the input-script driver.
#pragma once

#include "platform/pad/input_script_lang.h"

// Thrown by a failing step of a macro (after the drop message) and caught by the driver's step
// loop, which then ends the macro: a macro's failure never ends the process.
struct QzpcMacroDrop {};
// The drop of a failing macro step: prints the drop message and unwinds to the step loop.
[[noreturn]] void qzpc_input_macro_drop(const QzpcScriptStep& st, const char* reason);
// Ends the running macro and gives the interrupted script back (the driver's end of the steps).
void qzpc_input_macro_end();

// The driver's place in the current table.
struct QzpcScriptRun {
  int pc;
  bool done;
};
QzpcScriptRun qzpc_script_run();
// Sets the place; the next pad read then starts a new frame, taking its number as the first
// frame, and this frame's buttons are cleared.
void qzpc_script_set_run(QzpcScriptRun run);
