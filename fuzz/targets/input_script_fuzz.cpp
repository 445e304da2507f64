// The input-script parser on any text: it ends with a parsed table or a die line, never a crash.
// A parsed table keeps the limits: step and condition counts, resolved labels and jumps.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "../fuzz_target.h"
#include "platform/pad/input_script_lang.h"

namespace {

struct Died : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_die(const char* message) { throw Died(message); }

void check_table() {
  const int n = qzpc_input_script_step_count();
  const QzpcScriptStep* steps = qzpc_input_script_steps();
  if (n < 0 || n > kQzpcScriptMaxSteps) abort();
  for (int i = 0; i < n; ++i) {
    const QzpcScriptStep& st = steps[i];
    if (st.kind < kStepWait || st.kind > kStepKey || st.ncond < 0 || st.ncond > kQzpcScriptMaxConds) abort();
    if (st.else_step < -1 || st.else_step >= n) abort();
    if (st.else_step >= 0 && steps[st.else_step].kind != kStepLabel) abort();
    if (st.kind == kStepGoto && (st.c < 0 || st.c >= n || steps[st.c].kind != kStepLabel)) abort();
    for (int k = 0; k < st.ncond; ++k)
      if (st.conds[k].kind < 1 || st.conds[k].kind > kQzpcCondKindMax || st.conds[k].nwords < 0 ||
          st.conds[k].nwords > 4)
        abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qzpc_input_script_set_die_for_test(throw_die), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);  // the text ends at a NUL
  try {
    parseScript(text.c_str());
    check_table();
  } catch (const Died& e) {
    if (!*e.what()) abort();  // every die has a message
  }
  return 0;
}
