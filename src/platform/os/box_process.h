// The processes a run starts to show a box or a dialog: SDL's message box forks one, the desktop's
// dialog programs (zenity, kdialog) are forked and run. They end with the run: a process forked
// between qz_os_box_process_begin and qz_os_box_process_end on a thread gets the default SIGTERM
// and SIGINT handlers (not the quit layer's, which no thread of it serves), SIGTERM should the
// thread that forked it end (the run's end), and is kept until the scope's end, so that the run's
// end ends it (qz_os_box_processes_end).
#pragma once

// A scope on the calling thread (they nest): its forks are the run's box processes.
void qz_os_box_process_begin();
void qz_os_box_process_end();
// Ends the box processes that are up: SIGTERM to each, then a wait for their end, at most
// kBoxProcessEndMs. Takes no lock and allocates nothing (callable from any thread in an end).
void qz_os_box_processes_end();
constexpr int kBoxProcessEndMs = 1000;
