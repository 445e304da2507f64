// Whether scripted input runs, and the ring of the game's console lines that script conditions
// search.
#include "platform/pad/input_script.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pad/input_script_ring.h"

namespace {

int sActive = -1;  // -1 undecided

// The log ring: the last 256 lines, each with its sequence number.
struct RingEntry {
  uint32_t seq;
  char text[kQzpcScriptLineCap];
};
RingEntry sRing[kQzpcScriptRingSize];
uint32_t sSeq = 0;
std::atomic_flag sLock = ATOMIC_FLAG_INIT;

struct RingLock {
  RingLock() {
    while (sLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~RingLock() { sLock.clear(std::memory_order_release); }
};

}  // namespace

int qzpc_input_script_active() {
  if (sActive >= 0) return sActive;
  const char* path = getenv("QZPC_INPUT_SCRIPT");
  const char* state_log = getenv("QZPC_INPUT_STATE_LOG");
  const bool active = (path && *path) || (state_log && atoi(state_log) > 0) || getenv("QZPC_RNG_LOAD");
  sActive = 0;
  if (active) {
    // The script driver is not part of the program yet: a run that asks for it stops here.
    fprintf(stderr, "qzpc: INPUT_SCRIPT: input scripts are not built into this program\n");
    fflush(stderr);
    exit(2);
  }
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
  const uint32_t top = sSeq > kQzpcScriptRingSize ? sSeq : kQzpcScriptRingSize;
  uint32_t from = top - (kQzpcScriptRingSize - 1);
  if (mark + 1 > from) from = mark + 1;
  for (uint32_t seq = from; seq <= sSeq && seq != 0; ++seq) {
    const RingEntry& e = sRing[seq % kQzpcScriptRingSize];
    if (e.seq == seq && strstr(e.text, pattern)) return 1;
  }
  return 0;
}

uint32_t qzpc_input_script_ring_mark() {
  RingLock lock;
  return sSeq;
}

void qzpc_input_script_set_active_for_test(int active) { sActive = active; }
