// A forked child for the sound tests that check what a process decides once (the mixer's output,
// the virtual clock, the dump, hash, meter and log switches): it starts with the sound engine and
// the clock switch as a new process has them, whatever the parent's earlier tests did to them,
// so that these tests pass in any order in one process.
#pragma once
#include <cstdlib>
#include <functional>

#include "child.h"
#include "platform/os/clock.h"
#include "platform/sound/mixer.h"

// Runs body as child_with_stderr does, after that reset; when body returns the child ends as a
// process does, through exit(0): the sound engine's exit handlers end the dump and the hash.
inline ChildRun sound_child(const std::function<void()>& body) {
  return child_with_stderr([&] {
    qzsnd_reset_for_test();
    qz_os_virtual_clock_reset_for_test();
    body();
    exit(0);
  });
}
