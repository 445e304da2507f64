// The program's own script commands with script-given arguments: byte 0 chooses the procedure to
// start (bit 7: a left-over action of a battle as the script's user data), the rest is a .bf image
// placed in guest memory with the bytes after it fenced. The
// command table holds the program's bodies of the common, social-link, field data and resource,
// party, battle flow and calendar commands (the rows the build gathers from those units); the script runs
// frame by frame until it ends or 32 frames pass, its commands reading whatever arguments it
// pushed. The executable's argument counts are not known here: every command pops nothing, so a
// script's stack fills and is refused as the interpreter refuses it. Calls into subsystems not
// built yet trap and go on; a script that never yields meets the interpreter's bound.
#include <cstddef>
#include <cstdint>

#include "../scr_command_run.h"
#include "scr_command_rows.h"  // kScrCommandRows: the table locations of the units' commands

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return scr_command_fuzz::run(kScrCommandRows, data, size);
}
