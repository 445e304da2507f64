// The input macro: a built-in input script that the program runs through the driver on the
// player's behalf (the settings screen's Config request), giving back the developer script it
// interrupted exactly where that script stood.
#include "platform/pad/input_macro.h"

#include <cstdio>

#include "platform/pad/input_script.h"
#include "platform/os/quit.h"
#include "platform/pad/pad_hooks.h"

namespace {

bool sRunning = false;

// The interrupted script.
struct Saved {
  QzpcScriptStep* steps = nullptr;
  int count = 0;
  QzpcScriptRun run = {0, false};
  int active = 0;
};
Saved sSaved;

}  // namespace

int qzpc_input_macro(const char* text) {
  qzpc_input_script_active();
  if (sRunning) return -1;
  sSaved.active = qzpc_input_script_active();
  sSaved.run = qzpc_script_run();
  sSaved.steps = qzpc_input_script_take_table(&sSaved.count);
  parseScript(text);
  sRunning = true;
  qzpc_input_script_set_active(1);
  qzpc_script_set_run({0, false});
  return 0;
}

int qzpc_input_macro_running() { return sRunning ? 1 : 0; }

void qzpc_input_macro_end() {
  if (!sRunning) return;
  qzpc_input_script_put_table(sSaved.steps, sSaved.count);
  sSaved.steps = nullptr;
  qzpc_script_set_run(sSaved.run);
  qzpc_input_script_set_active(sSaved.active);
  sRunning = false;
}

void qzpc_input_macro_cancel() { qzpc_input_macro_end(); }

void qzpc_input_macro_drop(const QzpcScriptStep& st, const char* reason) {
  // The player asked for the settings screen and nothing opened: the terminal is told too.
  qz_os_quit_line_to_terminal("qzpc: the Config request was dropped (the game was not ready for it: %s: %s)\n", reason,
                              st.text);
  throw QzpcMacroDrop{};
}
