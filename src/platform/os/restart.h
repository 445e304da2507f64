// Self-restart: the program starts itself again with the same command line after a clean exit.
// Calls return 0 or -1 and set errno.
#pragma once

// Records the arguments for a later restart and registers the restart exit handler; call it
// first thing, before anything else registers exit handlers, so that the restart runs after all
// of them. EINVAL when argc <= 0 or argv or argv[0] is null. With QZPC_TEST_RESTART naming a
// marker file it runs the restart self-test instead of returning (the process exits).
int qz_os_restart_init(int argc, char** argv);
// Schedules a restart at exit; prints one line the first time, later requests return 0 quietly.
// EINVAL before qz_os_restart_init.
int qz_os_request_restart(const char* reason);
// Starts the program's own executable again with the recorded arguments and the current
// environment and directory; does not wait for it. argc/argv are used only when no arguments
// were recorded. EIO when the executable cannot be found or started.
int qz_os_restart_self(int argc, char** argv);
