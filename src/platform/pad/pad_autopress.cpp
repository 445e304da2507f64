// The tooling clock, the start gate and autopress: buttons pressed on the timetable of
// QZPC_AUTOPRESS, in seconds since the first pad read or in frames of the tooling clock.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_sources.h"
#include "platform/pad/pad_tooling.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/sdl/sdl.h"

namespace {

uint32_t (*sFrameClock)() = nullptr;
uint64_t (*sTicks)() = qz_sdl_ticks_ms;

double sOriginShift = 0;
bool sOriginSet = false;
bool sGateWarned = false;

QzpcAutopressEntry sAuto[kQzpcAutopressCapacity];
int sAutoCount = 0;
bool sAutoParsed = false;
uint64_t sAutoStartMs = 0;
int sFramesMode = -1;  // -1 not read yet

struct ButtonName {
  const char* name;
  uint16_t bit;
};
constexpr ButtonName kButtonNames[] = {
    {"start", 0x0008}, {"select", 0x0001}, {"cross", 0x4000}, {"circle", 0x2000},   {"triangle", 0x1000},
    {"square", 0x8000}, {"l1", 0x0400},    {"r1", 0x0800},    {"l2", 0x0100},       {"r2", 0x0200},
    {"l3", 0x0002},     {"r3", 0x0004},    {"up", 0x0010},    {"down", 0x0040},     {"left", 0x0080},
    {"right", 0x0020}};

// The bit of an exactly matching button name of `n` characters, 0 for none.
uint16_t button_of(const char* name, size_t n) {
  for (const ButtonName& b : kButtonNames)
    if (strlen(b.name) == n && memcmp(b.name, name, n) == 0) return b.bit;
  return 0;
}

// One entry of `n` characters (no comma inside): true and the entry, or false when it is bad.
bool parse_entry(const char* entry, size_t n, QzpcAutopressEntry* out) {
  const char* at = static_cast<const char*>(memchr(entry, '@', n));
  if (!at) return false;
  const uint16_t bit = button_of(entry, size_t(at - entry));
  if (!bit) return false;
  // The numbers are read from a copy that ends with the entry, so that none runs on past it.
  const std::string text(at + 1, size_t(entry + n - (at + 1)));
  const char* const begin = text.c_str();
  QzpcNearestFloatScope nearest;
  char* p = nullptr;
  QzpcAutopressEntry e{bit, 0, 0.3, 0, 0};
  e.start = strtod(begin, &p);
  if (p == begin) return false;
  if (*p == ':') e.hold = strtod(p + 1, &p);
  if (*p == '/') {
    e.period = strtod(p + 1, &p);
    if (*p == '*') e.count = static_cast<int32_t>(strtol(p + 1, &p, 10));
  }
  if (e.start < 0 || e.hold <= 0 || e.period < 0) return false;
  *out = e;
  return true;
}

bool frames_mode() {
  if (sFramesMode < 0) {
    const char* v = getenv("QZPC_AUTOPRESS_FRAMES");
    sFramesMode = v && v[0] == '1' ? 1 : 0;
  }
  return sFramesMode == 1;
}

}  // namespace

void qzpc_pad_autopress_set_clock(uint32_t (*clock)()) { sFrameClock = clock; }

bool qzpc_pad_tool_clock(uint32_t* clock) {
  if (!sFrameClock) return false;
  *clock = sFrameClock();
  return true;
}

bool qzpc_pad_start_gate_open() {
  if (sOriginSet || !(getenv("QZPC_AUTOPRESS_NEWGAME") || getenv("QZPC_AUTOPRESS_LOAD"))) return true;
  // Mend: nothing in the program sets the origin, so a closed gate stays closed for the whole run;
  // say so once rather than leave the scripted sources silently off.
  if (!sGateWarned) {
    sGateWarned = true;
    fprintf(stderr,
            "qzpc: QZPC_AUTOPRESS_NEWGAME/QZPC_AUTOPRESS_LOAD is set and no autopress origin was set: autopress, "
            "the walk script and input-script buttons stay off\n");
    fflush(stderr);
  }
  return false;
}

int qzpc_pad_autopress_set_origin(int origin, float x) {
  sOriginShift = double(x) - double(origin);
  sOriginSet = true;
  return origin;
}
QZ_HOSTFN(qzpc_pad_autopress_set_origin, "iix");

void qzpc_pad_autopress_set_ticks(uint64_t (*ticks)()) { sTicks = ticks ? ticks : qz_sdl_ticks_ms; }

int qzpc_pad_autopress_parse(const char* text, QzpcAutopressEntry* entries, int capacity) {
  int count = 0;
  const char* p = text;
  while (true) {
    const char* comma = strchr(p, ',');
    const size_t n = comma ? size_t(comma - p) : strlen(p);
    if (n > 0) {
      if (count >= capacity || !parse_entry(p, n, &entries[count])) {
        fprintf(stderr, "qzpc: QZPC_AUTOPRESS: bad entry '%.*s'\n", int(n), p);
        fflush(stderr);
        return -1;
      }
      ++count;
    }
    if (!comma) return count;
    p = comma + 1;
  }
}

void qzpc_pad_autopress_apply(const QzpcAutopressEntry* entries, int count, double t, QzpcPadSnapshot* snapshot) {
  QzpcNearestFloatScope nearest;
  for (int i = 0; i < count; ++i) {
    const QzpcAutopressEntry& e = entries[i];
    double a = t - e.start;
    if (a < 0) continue;
    if (e.period > 0) {
      if (e.count > 0 && a >= double(e.count) * e.period) continue;
      a = std::fmod(a, e.period);
    }
    if (a < e.hold) qzpc_pad_press(snapshot, e.button);
  }
}

void qzpc_pad_autopress_buttons(QzpcPadSnapshot* snapshot) {
  if (!sAutoParsed) {
    sAutoParsed = true;
    if (const char* text = getenv("QZPC_AUTOPRESS")) {
      const int n = qzpc_pad_autopress_parse(text, sAuto, kQzpcAutopressCapacity);
      sAutoCount = n < 1 ? 0 : n;
    }
    sAutoStartMs = sTicks();
  }
  if (sAutoCount == 0 || !qzpc_pad_start_gate_open()) return;
  uint32_t clock = 0;
  double t;
  // The time as well as the timetable's arithmetic rounds to nearest: under the game's truncating
  // mode 1,300 ms would come out just below 1.3 s and still press a hold of 0.3 s from 1.0.
  QzpcNearestFloatScope nearest;
  if (frames_mode() && qzpc_pad_tool_clock(&clock)) t = double(clock) + sOriginShift;
  else t = double(sTicks() - sAutoStartMs) / 1000.0;
  qzpc_pad_autopress_apply(sAuto, sAutoCount, t, snapshot);
}
