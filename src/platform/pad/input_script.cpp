// Whether scripted input runs, and the ring of the game's console lines that script conditions
// search.
#include "platform/pad/input_script.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/input_script_lang.h"
#include <string>

namespace {

// Decides once from the environment whether scripted input is on, and keeps recent console lines
// for the script's log conditions. The first call of qzpc_input_script_active reads the settings
// and loads the script; later calls return the stored decision until a setter replaces it. Lines
// enter the ring under a lock with a rising sequence number, and a searcher passes an earlier mark
// to see just the lines that came after it.
int sActive = -1;  // -1 undecided

// The log ring: the last 256 lines, each with its sequence number.
struct RingEntry {
  // Numbering starts at 1, so 0 marks a slot that has not been written yet.
  uint32_t seq;
  char text[kQzpcScriptLineCap];
};
RingEntry sRing[kQzpcScriptRingSize];
uint32_t sSeq = 0;
std::atomic_flag sLock = ATOMIC_FLAG_INIT;

// Spins until the flag is free and holds it for the scope. It is not recursive: a holder that
// calls another ring function would wait for itself for ever.
struct RingLock {
  RingLock() {
    while (sLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~RingLock() { sLock.clear(std::memory_order_release); }
};

int sStepLog = 1;
int sStateLog = 0;

}  // namespace

void qzpc_input_script_load(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) die("cannot open %s", path);
  std::string text(kQzpcScriptFileCap, '\0');
  const size_t n = fread(text.data(), 1, text.size(), f);
  const bool error = ferror(f) != 0;
  // One more byte is tried only when the buffer is full, so a file of exactly the cap is not
  // reported as longer.
  const bool longer = n == text.size() && fgetc(f) != EOF;
  fclose(f);
  if (error) die("cannot open %s", path);  // a path that opens but cannot be read (a folder)
  // Mend: a longer file was cut without a word; say so and go on with what was read.
  if (longer)
    fprintf(stderr, "qzpc: INPUT_SCRIPT: %s is longer than %u bytes; only those are read\n",
            qzdiag_escaped(path).c_str(), kQzpcScriptFileCap);
  text.resize(n);
  parseScript(text.c_str());
  fprintf(stderr, "[input_script] %s: %d steps\n", qzdiag_escaped(path).c_str(), qzpc_input_script_step_count());
}

void qzpc_input_script_ring_print_last(FILE* out) {
  RingLock lock;
  const uint32_t last = sSeq;
  // Prints the last eight lines: with last at 20 these are 13 to 20, and below 9 it starts at 1.
  // With nothing logged the loop does not run.
  for (uint32_t n = last < 9 ? 1 : last - 7; n <= last && n != 0; ++n)
    fprintf(out, "qzpc: INPUT_SCRIPT   log[%u]: %s\n", n, sRing[n % kQzpcScriptRingSize].text);
}

int qzpc_input_script_step_log() { return sStepLog; }
int qzpc_input_script_state_log() { return sStateLog; }

int qzpc_input_script_active() {
  if (sActive >= 0) return sActive;
  const char* path = getenv("QZPC_INPUT_SCRIPT");
  const char* state_log = getenv("QZPC_INPUT_STATE_LOG");
  const bool active = (path && *path) || (state_log && atoi(state_log) > 0) || getenv("QZPC_RNG_LOAD");
  // Stored before the script is loaded, so a call that arrives during the load gets the decision
  // instead of starting a second load.
  sActive = active ? 1 : 0;
  const char* step_log = getenv("QZPC_INPUT_SCRIPT_LOG");
  sStepLog = !step_log || atoi(step_log) != 0;
  sStateLog = state_log ? atoi(state_log) : 0;
  const char* scale = getenv("QZPC_INPUT_SCRIPT_TIMEOUT_SCALE");
  qzpc_input_script_set_timeout_scale(scale ? atoi(scale) : 100);
  if (path && *path) qzpc_input_script_load(path);
  return sActive;
}

void qzpc_input_script_log_line(const char* text) {
  if (!text || !qzpc_input_script_active()) return;
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  if (n == 0) return;
  if (n > kQzpcScriptLineCap - 1) n = kQzpcScriptLineCap - 1;
  RingLock lock;
  const uint32_t seq = ++sSeq;
  RingEntry& e = sRing[seq % kQzpcScriptRingSize];
  e.seq = seq;
  memcpy(e.text, text, n);
  e.text[n] = 0;
}

int qzpc_input_script_ring_find(const char* pattern, uint32_t mark) {
  RingLock lock;
  // Raising top to the ring size keeps the subtraction from going below 1. With 256 slots, 10
  // lines give a start of 1 and 300 lines give 45, the oldest line still held.
  const uint32_t top = sSeq > kQzpcScriptRingSize ? sSeq : kQzpcScriptRingSize;
  uint32_t from = top - (kQzpcScriptRingSize - 1);
  if (mark + 1 > from) from = mark + 1;
  for (uint32_t seq = from; seq <= sSeq && seq != 0; ++seq) {
    const RingEntry& e = sRing[seq % kQzpcScriptRingSize];
    // The number is compared because a slot is shared by sequence numbers one ring size apart.
    if (e.seq == seq && strstr(e.text, pattern)) return 1;
  }
  return 0;
}

uint32_t qzpc_input_script_ring_mark() {
  RingLock lock;
  return sSeq;
}

void qzpc_input_script_set_active_for_test(int active) { sActive = active; }
void qzpc_input_script_set_active(int active) { sActive = active; }
