// The game's script commands with the battle AI's command rows bound beside the common,
// social-link, field data and resource, battle flow and calendar ones, reached from a script while
// no battle runs: byte 0 chooses the procedure to start (bit 7: a left-over action of a battle as
// the script's user data), the rest is a .bf image placed in guest memory with the bytes after it
// fenced, run frame by frame until it ends or 32 frames pass. The
// executable's argument counts are not known here: every command pops nothing, so a script's
// stack fills and is refused as the interpreter refuses it. Calls into subsystems not built yet
// trap and go on; a script that never yields meets the interpreter's bound. Each input starts from
// the same lists and gives back every engine block it took.
#include <cstddef>
#include <cstdint>

#include "../scr_command_run.h"
#include "scr_battle_ai_rows.h"  // kScrBattleAiRows: the table locations of the units' commands

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return scr_command_fuzz::run(kScrBattleAiRows, data, size);
}
