// One input-script condition token on any text: it parses or ends with a die line, never a crash;
// a parsed condition is then tested against the snapshot of guest memory as it stands (empty
// records and every planted word the input names), so the range checks meet any address.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "../fuzz_target.h"
#include "platform/pad/input_script_lang.h"
#include "platform/runtime/guest_memory.h"

namespace {

struct Died : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_die(const char* message) { throw Died(message); }

// The game's side as a running game has it: the hero's item-count table in place, and the dungeon
// floor (not built yet) from a stand-in.
bool set_up() {
  fuzz::guest_library();
  qzpc_input_script_set_die_for_test(throw_die);
  static const QzpcScriptGame game = {nullptr, nullptr, nullptr, nullptr, [] { return int32_t(2); }};
  qzpc_script_set_game_for_test(&game);
  qz_guest_write32(0x836798, 0x1F00000);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  static std::unique_ptr<QzpcScriptState> state = std::make_unique<QzpcScriptState>();
  const std::string token(reinterpret_cast<const char*>(data), size);
  QzpcScriptCond c;
  try {
    parseCond(token.c_str(), &c, 1);
  } catch (const Died& e) {
    if (!*e.what()) abort();
    return 0;
  }
  if (c.kind < 1 || c.kind > kQzpcCondKindMax || c.nwords < 0 || c.nwords > 4 || c.text[sizeof c.text - 1] != 0) abort();
  qzpc_script_snapshot(state.get(), 100);
  const int held = condTrue1(&c, state.get());
  if (held != 0 && held != 1) abort();
  qzpc_script_conds_true(&c, 1, state.get());
  return 0;
}
