// Random-roll injection and roll snapshot files, and the input script's roll steps (rng, rngarm,
// rngload) with the driver's automatic load of QZPC_RNG_LOAD.
#include "platform/pad/roll_inject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/diag/diag.h"
#include "platform/pad/input_script_driver.h"
#include "platform/pad/pad_hooks.h"
#include "platform/runtime/kernel.h"

namespace {

// Reads recorded random-generator state from text, writes it into guest memory, and replaces
// battle rolls with recorded values. Lines pass through the parser into a snapshot, either the
// route's own or a fresh one for a file, and applying it writes just the parts whose set flags are
// up. Recorded rolls are copied into a separate injection table that outlives the snapshot and
// serves one draw at a time. An armed snapshot waits for the next draw's pre step, which has to
// run before that draw asks for an injected value.
constexpr uint32_t kTableBytes = kSgRandomWords * 4;

// Collects the route's lines until a load without a file applies it or an arm step moves it to
// sRngArmed; both leave it empty again.
QzpcRollSnapshot sRngPending;
// Meaningful only while sRngIsArmed is true.
QzpcRollSnapshot sRngArmed;
bool sRngIsArmed = false;
// The route snapshot starts empty: its cursors are -1, not the zero of static storage.
const bool sPendingReady = (rngEmpty(&sRngPending), true);

struct Injection {
  uint16_t roll_max[kQzpcRollTableMax];
  uint16_t roll_value[kQzpcRollTableMax];
  int count = 0;
  // Index of the next entry to hand out; it moves only when a draw's maximum matches.
  int position = 0;
  bool active = false;
};
Injection sInject;

// The driver's automatic load: done, and the frames counted in battle command input (-1 until
// QZPC_RNG_LOAD was seen).
bool sAutoDone = false;
int sAutoCount = -1;

// The next token of the line (cut in place), or null.
char* token(char** cursor) {
  static const char kBlanks[] = " \t\r\n";
  char* p = *cursor + strspn(*cursor, kBlanks);
  if (!*p) {
    *cursor = p;
    return nullptr;
  }
  char* end = p + strcspn(p, kBlanks);
  // The cursor steps past a blank that was cut, but stays on the line's own terminator, so the
  // next call returns null instead of reading beyond the string.
  if (*end) *end++ = 0;
  *cursor = end;
  return p;
}

// Text without hex digits gives 0 and no error.
uint32_t hex_word(const char* t) { return uint32_t(strtoul(t, nullptr, 16)); }

// A file's snapshot, on the heap (it holds some 11 KB).
std::unique_ptr<QzpcRollSnapshot> fresh_snapshot() {
  auto s = std::make_unique<QzpcRollSnapshot>();
  rngEmpty(s.get());
  return s;
}

bool script_loads_itself() {
  const QzpcScriptStep* steps = qzpc_input_script_steps();
  const int n = qzpc_input_script_step_count();
  for (int i = 0; steps && i < n; ++i)
    if (steps[i].kind == kStepRngload) return true;
  return false;
}

}  // namespace

void rngEmpty(QzpcRollSnapshot* s) {
  memset(s, 0, sizeof *s);
  // 0 is a valid cursor index, so -1 marks a cursor not given, and rngApply then leaves the
  // guest's pointers alone.
  s->rpj = -1;
  s->rpk = -1;
}

void rngParseLine(QzpcRollSnapshot* s, char* line, const char* label) {
  // Only a '#' in the first column makes a comment; after leading blanks it would be read as an
  // unknown key.
  if (line[0] == '#') return;
  char* cursor = line;
  const char* key = token(&cursor);
  if (!key) return;
  const char* v = nullptr;
  if (!strcmp(key, "rp")) {
    uint32_t words[kSgRandomWords];
    int n = 0;
    while (n < int(kSgRandomWords) && (v = token(&cursor))) words[n++] = hex_word(v);
    // The additive table is all or nothing: a short line ends the run, while words past the last
    // are ignored.
    if (n < int(kSgRandomWords)) die("rngload: %s: rp has %d words, not %d", label, n, int(kSgRandomWords));
    memcpy(s->rp, words, sizeof words);
    s->rp_set = 1;
  } else if (!strcmp(key, "rpj") || !strcmp(key, "rpk")) {
    // Base 0 takes decimal, 0x hex and octal with a leading 0. The third letter of the key picks
    // the cursor.
    if ((v = token(&cursor))) (key[2] == 'j' ? s->rpj : s->rpk) = int32_t(strtol(v, nullptr, 0));
  } else if (!strcmp(key, "mt")) {
    while ((v = token(&cursor))) {
      if (s->mt_count >= int(kSgRandomMTWords)) die("rngload: %s: more than %d MT words", label, int(kSgRandomMTWords));
      s->mt[s->mt_count++] = hex_word(v);
    }
    // Words add up over several mt lines and count only once the state is full: with 624 words in
    // two lines of 312, the flag stays 0 after the first and becomes 1 after the second.
    s->mt_set = s->mt_count == int(kSgRandomMTWords);
  } else if (!strcmp(key, "mti")) {
    if ((v = token(&cursor))) {
      s->mti = uint32_t(strtoul(v, nullptr, 0));
      s->mti_set = 1;
    }
  } else if (!strcmp(key, "eff")) {
    int n = 0;
    while (n < kQzpcEffRandWords && (v = token(&cursor))) s->eff[n++] = hex_word(v);
    s->eff_set = n == kQzpcEffRandWords;
  } else if (!strcmp(key, "prev")) {
    if ((v = token(&cursor))) {
      s->prev = hex_word(v);
      s->prev_set = 1;
    }
  } else if (!strcmp(key, "frame")) {
    if ((v = token(&cursor))) s->frame = uint32_t(strtoul(v, nullptr, 0));
  } else if (!strcmp(key, "rolls")) {
    while ((v = token(&cursor))) {
      const char* value = token(&cursor);
      // Pairs also add up over lines. A maximum without its value, or a pair beyond the table's
      // room, ends the run.
      if (!value || s->roll_count >= kQzpcRollTableMax)
        die("rngload: %s: rolls wants MAX VALUE pairs (at most %d)", label, kQzpcRollTableMax);
      s->roll_max[s->roll_count] = uint16_t(strtol(v, nullptr, 10));
      s->roll_value[s->roll_count] = uint16_t(strtol(value, nullptr, 10));
      ++s->roll_count;
    }
  } else {
    die("rngload: %s: unknown key '%s'", label, key);
  }
}

void rngApply(const QzpcRollSnapshot* s, const char* label, uint32_t flip) {
  if (s->rp_set) {
    const GuestAddress g = sg_random_globals();
    // Mend: a globals address outside guest memory (a wild plug-in offset) is refused like an
    // uninitialised block rather than read, and the table's end is checked without wrapping.
    const bool readable = qz_guest_range_ok(g, sizeof(SgpRandomGlobals));
    // The globals hold the table's address at 0, the two cursors at 4 and 8 and the table's end at
    // 12. The end must equal start plus kTableBytes, checked before the first write.
    const uint32_t table = readable ? qz_guest_read32(g) : 0;
    const uint32_t end = readable ? qz_guest_read32(g + 12) : 0;
    if (!readable || table < 0x100000 || uint64_t(table) + kTableBytes > 0x3FFFFFC || end != table + kTableBytes)
      die("rngload: SgpRandomGlobals at 0x%08x does not look initialised (state 0x%08x end 0x%08x)", g, table, end);
    for (uint32_t i = 0; i < kSgRandomWords; ++i) qz_guest_write32(table + 4 * i, s->rp[i]);
    // Cursors are stored as guest pointers, so index 3 becomes table + 12. Unless both lie in
    // 0..30, neither is written.
    if (s->rpj >= 0 && s->rpj <= 30 && s->rpk >= 0 && s->rpk <= 30) {
      qz_guest_write32(g + 4, table + 4 * uint32_t(s->rpj));
      qz_guest_write32(g + 8, table + 4 * uint32_t(s->rpk));
    }
  }
  if (s->mt_set)
    for (uint32_t i = 0; i < kSgRandomMTWords; ++i) qz_guest_write32(kSgRandomMTState + 4 * i, s->mt[i]);
  if (s->mti_set) qz_guest_write32(kSgRandomMTPosition, s->mti);
  if (s->eff_set)
    for (int i = 0; i < kQzpcEffRandWords; ++i) qz_guest_write32(kQzpcEffRandState + 4 * uint32_t(i), s->eff[i]);
  if (s->prev_set) qz_guest_write32(kQzpcLastPercentRoll, s->prev);
  // A snapshot without rolls leaves an injection already running as it is.
  if (s->roll_count > 0) {
    memcpy(sInject.roll_max, s->roll_max, sizeof sInject.roll_max);
    memcpy(sInject.roll_value, s->roll_value, sizeof sInject.roll_value);
    sInject.count = s->roll_count;
    sInject.position = 0;
    sInject.active = true;
  }
  fprintf(stderr,
          "[input_script] rngload %s: flip=%u rp=%d(j=%d k=%d) mt=%d eff=%d prev=%d rolls=%d (retail frame %u)\n",
          qzdiag_escaped(label).c_str(), flip, s->rp_set, s->rpj, s->rpk, s->mt_set, s->eff_set, s->prev_set,
          s->roll_count, s->frame);
}

void rngLoadFile(const char* path, uint32_t flip) {
  if (!path || !*path) {
    // Only rp or eff data makes the route count as filled here.
    if (!sRngPending.rp_set && !sRngPending.eff_set)
      die("rngload: no FILE, QZPC_RNG_LOAD is not set and the route has no `rng` lines");
    rngApply(&sRngPending, "(the route's rng lines)", flip);
    // Emptied after use, so a second load without a file does not apply the same state again.
    rngEmpty(&sRngPending);
    return;
  }
  const std::unique_ptr<QzpcRollSnapshot> s = fresh_snapshot();
  {
    const std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path, "r"), fclose);
    if (!f) die("rngload: cannot open %s", path);
    // Mend: whole lines of any length are parsed as one (a 624-word "mt" line runs past 5,000
    // characters), not cut into pieces of 4,095 that would each be read as a line.
    std::string line;
    // c keeps the EOF seen by the inner loop, so a last line without a newline is still parsed
    // before the loop ends.
    for (int c = 0; c != EOF;) {
      line.clear();
      while ((c = getc(f.get())) != EOF && c != '\n') line += char(c);
      if (c == EOF && line.empty()) break;
      rngParseLine(s.get(), line.data(), path);
    }
  }
  // Applied only after the whole file has parsed, so a bad line ends the run before guest memory
  // is touched.
  rngApply(s.get(), path, flip);
}

QzpcRollSnapshot* qzpc_rng_route() { return &sRngPending; }

QzpcRollInjection qzpc_rng_injection() { return {sInject.active, sInject.count, sInject.position}; }

void qzpc_dcr_pre() {
  if (!sRngIsArmed) return;
  // Dropped first, so one arm step serves exactly one draw.
  sRngIsArmed = false;
  rngApply(&sRngArmed, "(armed: before the next datCalcRand)", qzpc_flip_count());
}

// Returns the value to use, or -1 when the game should roll for itself. With pairs (100, 42) and
// (3, 1), a request of 100 returns 42; a following request of 8 does not match 3, so injection
// stops with -1.
int qzpc_dcr_inject(uint32_t request) {
  if (!sInject.active) return -1;
  if (sInject.position < sInject.count) {
    const int at = sInject.position;
    if (request == sInject.roll_max[at]) {
      ++sInject.position;
      const uint16_t value = sInject.roll_value[at];
      // Mend: a value outside 0..maximum-1 (a hand-edited table) would index the game's tables
      // out of range; it is named here and still injected, so the replay stays as recorded.
      if (value >= request)
        fprintf(stderr, "[input_script] rolls: roll %d injects %u, not below its maximum %u (flip %u)\n", at,
                unsigned(value), request, qzpc_flip_count());
      return value;
    }
    fprintf(stderr,
            "[input_script] rolls: MAXIMUM MISMATCH at roll %d: retail max %u, port max %u (flip %u): the injection "
            "stops here\n",
            at, unsigned(sInject.roll_max[at]), request, qzpc_flip_count());
    sInject.active = false;
    return -1;
  }
  // Exhaustion is noticed at the draw after the last entry, so the message is printed once and
  // later draws return at the first test.
  sInject.active = false;
  fprintf(stderr, "[input_script] rolls: the table (%d rolls) is used up at flip %u\n", sInject.count,
          qzpc_flip_count());
  return -1;
}

int qzpc_script_roll_step(QzpcScriptStep& st, uint32_t frame) {
  switch (st.kind) {
    case kStepRngload:
      // The step's own file name comes first, then the environment variable; with neither, the
      // route snapshot is loaded.
      rngLoadFile(st.text[0] ? st.text : getenv("QZPC_RNG_LOAD"), frame);
      break;
    case kStepRng: {
      const char* stored = qzpc_input_script_rng_line(st.a);
      // The parser cuts its line in place, so it works on a copy and the stored line stays whole
      // for another run of the step.
      std::string line = stored ? stored : "";
      rngParseLine(&sRngPending, line.data(), "rng step");
      break;
    }
    case kStepRngarm:
      // A full copy, so later rng steps can build a new route snapshot while this one waits.
      // Arming again before a draw replaces the waiting one.
      sRngArmed = sRngPending;
      sRngIsArmed = true;
      rngEmpty(&sRngPending);
      fprintf(stderr, "[input_script] rngarm at flip=%u: the snapshot loads before the next datCalcRand\n", frame);
      break;
    default:
      return 0;
  }
  stepOk(st, frame, 0);
  return 1;
}

void qzpc_script_roll_autoload(const QzpcScriptState* s, uint32_t frame) {
  if (sAutoDone) return;
  const char* path = getenv("QZPC_RNG_LOAD");
  if (!path) return;
  // The script is scanned once, at the first call with the variable set; a script with its own
  // rngload step turns the automatic load off for the run.
  if (sAutoCount < 0) {
    if (script_loads_itself()) {
      sAutoDone = true;
      return;
    }
    sAutoCount = 0;
  }
  // Counts consecutive calls in battle with action bit 5 set; any other call starts the count
  // again from 0.
  sAutoCount = s->battle && (s->action_bits & (1u << 5)) ? sAutoCount + 1 : 0;
  const char* stable = getenv("QZPC_RNG_LOAD_STABLE");
  // With the default of 2 the load happens on the second such frame in a row. A setting of 0 is
  // met at once, even outside battle.
  if (sAutoCount >= (stable ? atoi(stable) : 2)) {
    sAutoDone = true;
    rngLoadFile(path, frame);
  }
}
