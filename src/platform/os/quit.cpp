// Quit requests: the signal handlers only post a semaphore; the game thread ends the run at its
// next check, the watcher thread when that check does not come; the backstop thread ends the
// process when the run's exit handlers do not finish.
#include "platform/os/quit.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "platform/os/box_process.h"
#include "platform/os/clock.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/float_mode.h"
#include "platform/os/crash.h"
#include "platform/os/terminal.h"

void (*qz_os_quit_poll)() = nullptr;

namespace {

constexpr uint64_t kPollIntervalNs = 10000000;     // 10 ms between window polls
constexpr long kGameThreadGraceNs = long(kQuitCheckGraceMs) * 1000000;  // the game thread's half second
// A game thread that used this much of its processor within a half second is working, not held in
// a wait; it is given up to kWorkingGameThreadNs from the request to reach its check.
constexpr uint64_t kGameThreadWorkNs = 5000000;
constexpr uint64_t kWorkingGameThreadNs = uint64_t(kQuitWorkingSeconds) * 1000000000ull;
constexpr long kParkWaitNs = 200000000;
constexpr int kStdioRetries = 50;                  // 5 ms apart

std::atomic<const char*> requested{nullptr};
// When the quit was requested (0 before): every wait on the way to the end counts from here.
std::atomic<uint64_t> requested_ns{0};
// The run's end: none yet, under way, being claimed for a box, or claimed with its box up (its
// exit not begun). The claim and its box are one state, so that no end comes between them.
enum EndState : int { kNoEnd = 0, kEnding = 1, kClaiming = 2, kBoxUp = 3 };
std::atomic<int> ending{kNoEnd};
std::atomic<int> parked_hold{0};
std::atomic<const char*> ending_why{nullptr};
std::atomic<int> ending_code{0};
// Another end took over the claimed end while its box was up.
std::atomic<int> box_taken{0};
thread_local bool this_thread_ends = false;
thread_local bool this_thread_shows_box = false;
bool installed = false;
pthread_t game_thread;
clockid_t game_thread_clock;
bool game_thread_clock_known = false;
sem_t wake;
sem_t parked;
sem_t end_started;
uint64_t last_poll_ns = 0;
int park_signal = 0;

void on_signal(int sig) {
  qz_os_quit_request(sig == SIGINT ? "SIGINT" : "SIGTERM");
}

// The game thread, parked by the watcher: it stays here while the watcher ends the run.
void on_park(int) {
  const int saved = errno;
  sem_post(&parked);
  sigset_t none;
  sigemptyset(&none);
  while (parked_hold.load()) sigsuspend(&none);
  errno = saved;
}

timespec after_ns(long ns) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_nsec += ns;
  t.tv_sec += t.tv_nsec / 1000000000;
  t.tv_nsec %= 1000000000;
  return t;
}

bool wait_for(sem_t* s, long ns) {
  const timespec until = after_ns(ns);
  for (;;) {
    if (sem_timedwait(s, &until) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Parks the game thread where neither standard stream is held by it (a held lock would stop the
// exit handlers' writes); false when that did not come about.
bool park_game_thread() {
  for (int attempt = 0; attempt < kStdioRetries; ++attempt) {
    while (sem_trywait(&parked) == 0) {  // posts of an earlier release
    }
    parked_hold.store(1);
    if (pthread_kill(game_thread, park_signal) != 0) return false;
    if (!wait_for(&parked, kParkWaitNs)) return false;
    if (ftrylockfile(stderr) == 0) {
      const bool out_free = ftrylockfile(stdout) == 0;
      if (out_free) funlockfile(stdout);
      funlockfile(stderr);
      if (out_free) return true;
    }
    parked_hold.store(0);
    pthread_kill(game_thread, park_signal);  // lets it out of the handler
    timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// The time of the quit's request (taken now should the request's own not be stored yet).
uint64_t request_time_ns() {
  uint64_t at = requested_ns.load();
  if (at == 0 && !requested_ns.compare_exchange_strong(at, qz_os_now_ns())) return at;
  return requested_ns.load();
}

// Holds on the run's end (a save being written): a requested quit waits while one is taken, at
// most kQuitHoldBoundSeconds from the request.
std::atomic<int> holds{0};
std::atomic<int> hold_said{0};  // 1 once the wait was said, 2 while its bound is said, 3 once it was

bool a_hold_keeps_the_end() {
  if (holds.load() <= 0 || ending.load() != kNoEnd) return false;
  // Mend: the hold's bound counted from the first time a hold kept the end, and the game thread's
  // grace started again once it was over, so that a quit's waits added up past any bound said
  // (25.5 s with a working game thread): each counts from the request.
  if (qz_os_now_ns() - request_time_ns() < uint64_t(kQuitHoldBoundSeconds) * 1000000000ull) {
    const char* why = requested.load();
    int none = 0;
    // Mend: the line reached the log alone, and a player who pressed Ctrl+C in the terminal saw
    // nothing while the run waited: the terminal the run was started from shows it too.
    if (hold_said.compare_exchange_strong(none, 1))
      qz_os_quit_line_to_terminal("qzpc: a save is being written; the run ends once it is whole (%s)\n",
                                  why ? why : "quit requested");
    return true;
  }
  // Mend: a second thread past the bound went on to end the run while the first still wrote the
  // bound's line, whose line then came after the end's: the bound is said before any end goes on
  // (a wait bounded at a second, should the line's writer be held).
  int said = hold_said.load();
  if (said < 2 && hold_said.compare_exchange_strong(said, 2)) {
    qz_os_quit_line_to_terminal("qzpc: the save was not whole within %d s; the run ends without it\n",
                                kQuitHoldBoundSeconds);
    hold_said.store(3);
  }
  for (int waited_ms = 0; hold_said.load() != 3 && waited_ms < 1000; ++waited_ms) usleep(1000);
  return false;
}

// The game thread's processor time so far (0 when it cannot be read).
uint64_t game_thread_cpu_ns() {
  timespec t;
  if (!game_thread_clock_known || clock_gettime(game_thread_clock, &t) != 0) return 0;
  return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

// Half a second for the game thread's check; while a hold keeps the end the game thread steps the
// save, and it has half a second more once the hold is gone. A game thread that works has up to
// kWorkingGameThreadNs from the request. True when the game thread worked all the while it was
// given and still reached no check.
bool wait_for_the_game_threads_check() {
  const uint64_t asked = request_time_ns();
  for (;;) {
    const uint64_t cpu_before = game_thread_cpu_ns();
    timespec grace{0, kGameThreadGraceNs};
    while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {
    }
    if (a_hold_keeps_the_end()) {
      do {
        timespec pause{0, long(kQuitHoldPollMs) * 1000000};
        nanosleep(&pause, nullptr);
      } while (a_hold_keeps_the_end());
      continue;
    }
    // Mend: a game thread whose frames took longer than half a second (a loaded machine) was
    // parked wherever it was, holding what it held (the render ring's lock, the driver's), and the
    // exit handlers that wait for those took the run's end past its bound. A game thread that uses
    // its processor is working toward its check, not held in a wait: it gets the time to reach it,
    // up to kWorkingGameThreadNs from the request; one that does not (a native wait) is parked.
    if (game_thread_cpu_ns() - cpu_before < kGameThreadWorkNs) return false;
    if (qz_os_now_ns() - asked >= kWorkingGameThreadNs) return true;
  }
}

}  // namespace

namespace {

void quit_line(bool to_terminal, const char* format, va_list args) {
  char line[400];
  const int n = vsnprintf(line, sizeof line, format, args);
  for (FILE* stream : {stdout, stderr}) {
    if (ftrylockfile(stream) != 0) continue;
    fflush(stream);
    funlockfile(stream);
  }
  if (n <= 0) return;
  size_t length = size_t(n);
  if (length >= sizeof line) {
    // Mend: a line cut at the buffer lost its newline, and the next line ran on; it ends "…\n",
    // cut before a whole character.
    static const char kCutEnd[] = "\xE2\x80\xA6\n";
    length = sizeof line - sizeof kCutEnd;
    while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80) --length;
    memcpy(line + length, kCutEnd, sizeof kCutEnd - 1);
    length += sizeof kCutEnd - 1;
  }
  const ssize_t written = write(STDERR_FILENO, line, length);
  (void)written;  // nothing more can be said
  if (to_terminal) {
    line[length] = '\0';
    qz_os_terminal_write(line);
  }
}

}  // namespace

void qz_os_quit_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  quit_line(false, format, args);
  va_end(args);
}

void qz_os_quit_line_to_terminal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  quit_line(true, format, args);
  va_end(args);
}

namespace {

// The first thread to end the run claims it; another end that comes meanwhile keeps to it.
bool claim_end() {
  int none = kNoEnd;
  if (!ending.compare_exchange_strong(none, kEnding)) return false;
  this_thread_ends = true;
  return true;
}

// An end came while another is under way, which keeps its cause and its code. On the thread of
// that end (an exit handler that ends the run again) the exit handlers go on; any other thread,
// and the thread of a box whose end another took over, waits for the end.
[[noreturn]] void follow_end_under_way() {
  if (this_thread_ends && !(this_thread_shows_box && box_taken.load())) exit(ending_code.load());
  for (;;) pause();
}

// From here the backstop gives the run's end its bound.
void start_bound(const char* why, int code) {
  ending_why.store(why);
  ending_code.store(code);
  if (installed) sem_post(&end_started);
}

// The claimed end whose box is up, for the one caller that takes it: the box's own exit, or an
// end that came while the box was up. A claim being made is waited for (its few stores).
bool take_box_end() {
  for (;;) {
    int state = kBoxUp;
    if (ending.compare_exchange_strong(state, kEnding)) return true;
    if (state != kClaiming) return false;
    sched_yield();
  }
}

// Mend: an end that shows a box (a stop in order, a start-up problem) claimed the run's end only
// once the box was closed, so that a quit or a lost display while it was up ended the run with 0
// in place of the end's own code. The end that came now ends the claimed one, with its cause and
// code, on this thread; its bound starts here.
[[noreturn]] void end_claimed_now(const char* came) {
  box_taken.store(1);
  this_thread_ends = true;
  this_thread_shows_box = false;
  const char* why = ending_why.load();
  const int code = ending_code.load();
  start_bound(why, code);
  if (installed && !pthread_equal(pthread_self(), game_thread) && !park_game_thread())
    qz_os_quit_line("qzpc: the game thread could not be parked; the run ends beside it\n");
  qz_os_quit_line("qzpc: %s while the run's end (%s) showed its box; the run ends with its exit code %d\n", came, why, code);
  qz_os_box_processes_end();
  exit(code);
}

// The end of a claimed run whose bound has started: its line (when it has one) and exit().
[[noreturn]] void end_run(const char* why, int code, bool with_line) {
  if (with_line) qz_os_quit_line("qzpc: %s, exiting\n", why);
  // Mend: a box's process (SDL forks one for its box, a dialog program) outlived the run, its
  // window on the screen: it ends before the run.
  qz_os_box_processes_end();
  exit(code);
}

void* watcher(void*) {
  qz_os_float_mode_set_mxcsr(0x1F80);  // the default float mode, whatever the game thread's is
  qz_os_thread_signal_stack();
  while (sem_wait(&wake) != 0) {
  }
  // The game thread's own check ends the run; this thread only when that does not come.
  const bool worked = wait_for_the_game_threads_check();
  const char* why = requested.load();
  if (!why) why = "quit requested";
  if (!claim_end()) {
    if (take_box_end()) end_claimed_now(why);
    return nullptr;
  }
  // Mend: the bound started only after this thread's lines, written through standard error's
  // lock, which a game thread that could not be parked may hold for good: the run then never
  // ended. The bound starts first, and the lines take no lock.
  start_bound(why, 0);
  const bool parked_now = park_game_thread();
  qz_os_quit_line("qzpc: the game thread reached no quit check within %s (%s); the quit watcher ends the run\n",
      worked ? "5 s, though it was working" : "half a second", parked_now ? "parked" : "not parked");
  end_run(why, 0, true);
}

// Mend: exit() ran the exit handlers with nothing to bound them, and one that waits for good (a
// join of a render thread held in the driver, a lock a parked thread holds) kept the process
// alive after its last line. From the run's end on this thread gives them kQuitEndBoundSeconds,
// then ends the process with the end's own code.
void* backstop(void*) {
  qz_os_float_mode_set_mxcsr(0x1F80);
  qz_os_thread_signal_stack();
  while (sem_wait(&end_started) != 0) {
  }
  timespec bound{kQuitEndBoundSeconds, 0};
  while (nanosleep(&bound, &bound) != 0 && errno == EINTR) {
  }
  const char* why = ending_why.load();
  qz_os_quit_line("qzpc: the run's end (%s) did not finish within %d s; the process ends now\n", why ? why : "quit requested",
      kQuitEndBoundSeconds);
  _exit(ending_code.load());
}

// The testing seam QZPC_TEST_HELD_END=1: an exit handler that never returns, so that a test sees a
// run's end cut short at its bound.
void held_end() {
  qz_os_quit_line("qzpc: QZPC_TEST_HELD_END: an exit handler holds the run's end\n");
  for (;;) pause();
}

void start_detached(void* (*body)(void*), const char* what) {
  pthread_t t;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(&t, &attr, body, nullptr) != 0) fprintf(stderr, "qzpc: no %s thread\n", what);
  pthread_attr_destroy(&attr);
}

}  // namespace

void qz_os_quit_install() {
  if (installed) return;
  installed = true;
  game_thread = pthread_self();
  game_thread_clock_known = pthread_getcpuclockid(game_thread, &game_thread_clock) == 0;
  sem_init(&wake, 0, 0);
  sem_init(&parked, 0, 0);
  park_signal = SIGRTMIN + 4;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_park;
  sigaction(park_signal, &sa, nullptr);
  sem_init(&end_started, 0, 0);
  // The watcher and the backstop run with the quit signals blocked: they reach the game thread or
  // another one.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  start_detached(watcher, "quit watcher");
  start_detached(backstop, "quit backstop");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  const char* held = getenv("QZPC_TEST_HELD_END");
  if (held && strcmp(held, "1") == 0) QZ_OS_AT_EXIT(held_end);
}

void qz_os_quit_request(const char* why) {
  const char* none = nullptr;
  if (!requested.compare_exchange_strong(none, why)) return;
  request_time_ns();
  if (installed) sem_post(&wake);
}

bool qz_os_quit_requested() { return requested.load() != nullptr; }

void qz_os_quit_check(bool poll_window) {
  if (poll_window && !requested.load() && qz_os_quit_poll) {
    const uint64_t now = qz_os_now_ns();
    if (now - last_poll_ns >= kPollIntervalNs) {
      last_poll_ns = now;
      qz_os_quit_poll();
    }
  }
  // Mend: a quit taken here between the steps of a save left its slot cut (a folder without its
  // files, a game file without its icons): while the save holds the end, the run goes on.
  if (const char* why = requested.load()) {
    if (a_hold_keeps_the_end()) return;
    qz_os_quit_now(why);
  }
}

void qz_os_quit_hold() { holds.fetch_add(1); }
void qz_os_quit_release() { holds.fetch_sub(1); }
bool qz_os_quit_held() { return holds.load() > 0; }

void qz_os_quit_now(const char* why) {
  if (!claim_end()) {
    if (take_box_end()) end_claimed_now(why);
    follow_end_under_way();
  }
  start_bound(why, 0);
  end_run(why, 0, true);
}

void qz_os_quit_now_from_any_thread(const char* why, int code) {
  if (!claim_end()) {
    if (take_box_end()) end_claimed_now(why);
    follow_end_under_way();
  }
  start_bound(why, code);
  if (installed && !pthread_equal(pthread_self(), game_thread) && !park_game_thread())
    qz_os_quit_line("qzpc: the game thread could not be parked; the run ends beside it\n");
  end_run(why, code, true);
}

bool qz_os_quit_claim(const char* why, int code) {
  // Mend: the end was claimed, then its box marked up in a second step: an end that came between
  // the two found the run ending with no box to take over, and was dropped (the box stayed until
  // its OK). An end that comes now waits out the claim's stores and takes the box's end.
  int none = kNoEnd;
  if (!ending.compare_exchange_strong(none, kClaiming)) return false;
  this_thread_ends = true;
  ending_why.store(why);
  ending_code.store(code);
  this_thread_shows_box = true;
  ending.store(kBoxUp);
  return true;
}

void qz_os_quit_exit(const char* why, int code) {
  if (!claim_end()) {
    // The exit of the end this thread claimed before its box: its bound starts now.
    if (this_thread_shows_box && take_box_end()) {
      this_thread_shows_box = false;
      start_bound(ending_why.load(), ending_code.load());
      end_run(ending_why.load(), ending_code.load(), false);
    }
    follow_end_under_way();
  }
  start_bound(why, code);
  end_run(why, code, false);
}
