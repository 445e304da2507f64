// State capture: QZPC_CAPTURE_STATE names a moment of the game by a predicate over its state and a
// frame offset; at the matching frame the present step asks for a RAM dump and a screen capture,
// the renderer draws the frames leading up to it, and a missed moment ends the run with code 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"

namespace {

enum Mode : int { kNone = 0, kProc = 1, kCamera = 2, kEvent = 3, kBattleMenu = 4, kRankup = 5, kBattleCommand = 6 };

constexpr uint32_t kBattleWorkSlot = 0x7CE3EC;  // the battle work record's address

struct Capture {
  bool parsed;
  int mode;
  uint32_t matched;
  int draw;
  uint32_t window;
  uint32_t lo, hi, offset;
  bool held;
  uint32_t start;
  char name[25];
  uint32_t numbers[16];
  float floats[14];
};
Capture sCapture;

// One unsigned decimal number that starts with a digit, fits 32 bits and is followed by the
// separator (or the end for separator 0); advances past the separator.
int captureUnsigned(const char** cursor, uint32_t* out, char separator) {
  const char* p = *cursor;
  if (*p < '0' || *p > '9') return 0;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + uint64_t(*p++ - '0');
    if (v > 0xFFFFFFFFu) return 0;
  }
  if (*p != separator) return 0;
  *out = uint32_t(v);
  *cursor = separator ? p + 1 : p;
  return 1;
}

// One finite float in plain decimal form followed by a comma; advances past the comma.
int captureFloat(const char** cursor, float* out) {
  const char* p = *cursor;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  int digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (digits == 0 || *p != ',') return 0;
  char text[64];
  const size_t n = size_t(p - start);
  if (n >= sizeof text) return 0;
  memcpy(text, start, n);
  text[n] = 0;
  const float v = strtof(text, nullptr);
  if (!std::isfinite(v)) return 0;
  *out = v;
  *cursor = p + 1;
  return 1;
}

[[noreturn]] void invalid(const char* value) {
  fprintf(stderr, "qzpc: invalid QZPC_CAPTURE_STATE: %s\n", qzdiag_escaped(value).c_str());
  exit(1);
}

[[noreturn]] void miss(uint32_t frame) {
  fprintf(stderr, "qzpc: capture state missed its predicate/offset or sanity bounds [%u,%u] at flip %u\n", sCapture.lo,
          sCapture.hi, frame);
  exit(1);
}

struct Form {
  const char* keyword;
  int mode;
  bool named;
  const char* fields;  // 'u' an unsigned number, 'f' a float, in order
};
constexpr Form kForms[] = {
    {"proc,", kProc, true, "uuuuu"},
    {"camera,", kCamera, false, "uuffffffffffffffuuu"},
    {"event,", kEvent, true, "uuuuuuuuuuuu"},
    {"battle-menu,", kBattleMenu, false, "uuu"},
    {"rankup,", kRankup, true, "uuuuuuuu"},
    {"battle-command,", kBattleCommand, false, "uuu"},
};

void parse() {
  Capture& c = sCapture;
  c.parsed = true;
  const char* window = getenv("QZPC_TURBO_WINDOW");
  const long w = window ? atol(window) : 0;
  c.window = w < 1 ? 30 : uint32_t(w);
  const char* value = getenv("QZPC_CAPTURE_STATE");
  if (!value) return;
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (strncmp(value, f.keyword, strlen(f.keyword)) == 0) form = &f;
  if (!form) invalid(value);
  const char* p = value + strlen(form->keyword);
  if (form->named) {
    const char* comma = strchr(p, ',');
    const size_t n = comma ? size_t(comma - p) : 0;
    if (n < 1 || n > 24) invalid(value);
    memcpy(c.name, p, n);
    c.name[n] = 0;
    p = comma + 1;
  }
  int u = 0, f = 0;
  for (const char* k = form->fields; *k; ++k) {
    const bool last = k[1] == 0;
    if (*k == 'u' ? !captureUnsigned(&p, &c.numbers[u++], last ? 0 : ',') : !captureFloat(&p, &c.floats[f++]))
      invalid(value);
  }
  c.lo = c.numbers[u - 2];
  c.hi = c.numbers[u - 1];
  if (form->mode == kCamera || form->mode == kBattleMenu || form->mode == kBattleCommand) c.offset = c.numbers[u - 3];
  if (form->mode == kCamera && (!(c.floats[3] > 0) || !(c.floats[13] > 0))) invalid(value);
  if (c.lo == 0 || c.lo > c.hi) invalid(value);
  c.mode = form->mode;
}

Capture& capture() {
  if (!sCapture.parsed) parse();
  return sCapture;
}

bool word(uint32_t address, uint32_t* out) { return qzdiag_read_word(address, out) == 1; }

// The battle work record when one lies in guest memory.
bool battle_work(uint32_t* battle) {
  return word(kBattleWorkSlot, battle) && *battle >= 0x100000u && *battle < 0x2000000u;
}

void matched(uint32_t frame) {
  Capture& c = sCapture;
  if (frame < c.lo || frame > c.hi) miss(frame);
  c.matched = frame;
  fprintf(stderr, "qzpc: capture state matched at flip %u (%s)\n", frame, "party COMMAND menu");
}

}  // namespace

int captureBattleMenu(uint32_t* counter) {
  uint32_t battle = 0, state = 0, flags = 0, menu = 0, kind = 0, unit = 0, next = 0;
  if (!battle_work(&battle) || !word(battle + 764, &state) || state != 8 || !word(battle + 12, &flags) ||
      (flags & 0x400000u) || !word(battle + 260, &menu) || !word(menu + 12, &kind) || (kind & 0xFFFFu) != 5 ||
      !word(menu + 48, &unit) || unit == 0 || !word(battle + 376, &next))
    return 0;
  bool found = false;
  for (int i = 0; i < 8 && next && !found; ++i) {
    if (next == unit) found = true;
    else if (!word(next + 2668, &next)) return 0;
  }
  if (!found || !word(menu + 28, counter)) return 0;
  return 1;
}

void qzpc_capture_state_flip(uint32_t frame) {
  Capture& c = capture();
  c.draw = 0;
  if (c.mode == kNone || c.matched) return;
  if (frame > c.hi) miss(frame);
  // The process, task, message and camera records these modes test are absent in this game: their
  // predicates never hold, so they end with the miss above once the frame passes hi.
  if (c.mode != kBattleMenu && c.mode != kBattleCommand) return;
  uint32_t counter = 0;
  const bool holds = captureBattleMenu(&counter) == 1;
  if (c.mode == kBattleCommand) {
    uint32_t battle = 0, state = 0;
    if (battle_work(&battle) && word(battle + 764, &state) && state == 8) c.draw = 1;
    if (!holds) return;
    if (counter > c.offset) miss(frame);
    if (counter == c.offset) matched(frame);
    return;
  }
  if (!holds) {
    c.held = false;
    return;
  }
  if (!c.held) {
    c.held = true;
    c.start = frame;
  }
  const uint64_t target = uint64_t(c.start) + c.offset;
  if (frame > target) miss(frame);
  if (target - frame <= uint64_t(c.window) + 1) c.draw = 1;
  if (frame == target) matched(frame);
}

int qzpc_capture_state_wanted(uint32_t frame) {
  const Capture& c = capture();
  return c.mode != kNone && c.matched && c.matched == frame ? 1 : 0;
}

int qzpc_capture_state_draw() { return capture().draw; }

int qzpc_capture_state_gate(uint32_t frame) {
  const Capture& c = capture();
  if (c.mode == kNone) return -1;
  return c.matched && c.matched < frame ? 1 : 0;
}
