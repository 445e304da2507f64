// Every script command row that has a body (the binding tables' patch rows that lie in the
// command table, gathered by the build from every unit), reached from a script while no battle
// runs: byte 0 chooses the procedure to start (bit 7: a left-over action of a battle as the
// script's user data), the rest is a .bf image placed in guest memory with the bytes after it
// fenced, run frame by frame until it ends or 32 frames pass, under the harness of scr_commands.
// The executable's argument counts are not known here: every command pops nothing. Each input
// starts from the executable's data as the set-up left it (the words the commands keep, the task
// words of the clocks and screens they open among them), from the same lists, and gives back
// every engine block it took.
#include <cstddef>
#include <cstdint>

#include "../command_rows.h"
#include "../scr_command_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint32_t> rows = command_rows::with_body();
  return scr_command_fuzz::run(rows, data, size);
}
