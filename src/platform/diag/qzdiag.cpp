// The diagnostics run: a plain-text report on standard error (and so in the player log) with a
// header naming build, machine, settings and disc, a frame-time line every 10 seconds, rate-limited
// hitch and audio lines, and at an orderly exit the summaries and the clean-exit line.
#include <cpuid.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/gl/build_id.h"
#include "platform/gl/context.h"
#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/files.h"
#include "platform/pad/pad_hooks.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/loader.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/player_log.h"
#include "platform/settings/settings.h"
#include "platform/settings/video.h"
#include "platform/sound/sound.h"

// Turns the frame boundary into a text report on standard error. qzdiag_startup prints the header,
// then installs on_frame, a refusal hook and an exit handler, so it has to run before anything
// else here reports. At each flip on_frame measures the interval and the CPU time and adds them to
// three records: the current window, the run and the current area. It also polls the area and the
// audio figures every few flips. qzdiag_shutdown flushes what is left and ranks the areas. The
// functions share one State, reached through st(), and read guest memory and clocks through
// replaceable function pointers.
extern char** environ;

namespace {

constexpr uint64_t kNsPerSec = 1000000000ull;
// A window closes at the first flip at or past this age, or earlier when the area changes.
constexpr uint64_t kWindowNs = 10 * kNsPerSec;
// An interval this long counts as a background gap and stays out of the frame statistics, so one
// long pause does not distort the averages and percentiles.
constexpr uint64_t kBackgroundGapNs = 5 * kNsPerSec;
// The limit for printing a line, apart from the 100 ms limit of the hitch counter: a 150 ms
// interval raises the counter but prints nothing.
constexpr uint64_t kHitchLineNs = 200000000ull;
// Areas met after this many have been recorded share State::overflow.
constexpr int kMaxAreas = 96;
constexpr uint32_t kMaxHitchLines = 100;
constexpr uint32_t kMaxPerfLines = 3000;
constexpr uint32_t kMaxAudioLines = 60;
// About two seconds at 60 flips per second; an area with fewer frames gets no summary line.
constexpr uint32_t kSummaryMinFrames = 120;
constexpr size_t kAreaText = 120;

// One visited area with its statistics for the whole run. The rows sit in a fixed array and do not
// move, so State::row may point at one.
struct AreaRow {
  QzdiagAreaKey key;
  QzdiagStats stats;
};

// The mixer's figures as the report keeps them.
struct Audio {
  // Set by the first snapshot that shows an active output or a callback; until then neither the
  // window line nor the audio summary is printed.
  bool seen = false;
  uint32_t device_buffer_us = 0;
  // Running totals copied over from each snapshot, not summed here, so the latest poll alone is
  // enough for the summary.
  uint64_t callbacks = 0, late = 0, slow = 0, lock_waits = 0, clipped = 0, render_ns = 0, stream_gaps = 0,
           silent = 0;
  // Largest values since the last audio line; audio_window_line sets them back to zero, while
  // run_peak stays for the summary.
  uint64_t window_render_max = 0, window_gap_max = 0, window_stream_gap_max = 0;
  float window_peak = 0, run_peak = 0;
  // The callback total at the last audio line; the line's "+n" is the difference from it.
  uint64_t last_line_callbacks = 0;
  uint32_t event_lines = 0;
  bool events_stopped = false;
};

// The whole state of the report. Frames reach it through on_frame, which is installed only after
// started is set.
struct State {
  // -1 until qzdiag_active has decided, then 0 or 1 for the rest of the run.
  int active = -1;
  bool started = false, shut_down = false;
  bool disc_said = false;
  // A copy of the path given at startup, because disc_line needs it later, when the loader has
  // given its verdict.
  char executable[1100] = "";
  uint64_t run_start = 0, window_start = 0;
  // Clock readings of the previous flip. They mean something only once first_flip is false, and
  // last_cpu only when last_cpu_ok is also true.
  uint64_t last_flip = 0, last_cpu = 0;
  bool last_cpu_ok = false;
  bool first_flip = true;
  QzdiagStats window{}, run{};
  QzdiagAreaKey area{};
  // Null until the first area poll, then a row of rows or the overflow row. Frames before that
  // poll count for the window and the run only.
  AreaRow* row = nullptr;
  AreaRow rows[kMaxAreas]{};
  int row_count = 0;
  AreaRow overflow{};
  uint32_t hitch_lines = 0, perf_lines = 0;
  bool perf_stopped = false;
  uint64_t last_hitch = 0;
  bool hitch_said = false;
  uint32_t background_gaps = 0;
  char build[200] = "";
  Audio audio;
  // Set once a poll has met a pending sound body; later polls then return at once.
  bool sound_pending = false;
};
// The object is built at the first call, so callers do not depend on the order in which globals
// are initialised.
State& st() {
  static State s;
  return s;
}

// Also 0 before the guest block exists: the report starts before the loader reserves it.
int guest_word(uint32_t address, uint32_t* out, void*) {
  // Accepts 0x100000 up to 0x1FFFFFC, the last address where a whole word still ends within 32
  // MiB. The range is tested before any read, so a wild pointer found in guest memory gives 0.
  if (address < 0x100000u || address > 0x1FFFFFCu || !qz_guest_inited()) return 0;
  *out = qz_guest_read32(address);
  return 1;
}
QzdiagReader sRead = guest_word;
void* sReadUser = nullptr;
uint64_t (*sNow)() = qz_os_now_ns;
int (*sCpu)(uint64_t*) = qz_os_thread_cpu_ns;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the line in a buffer first: text past 2047 bytes is cut, but the prefix and the line end
// are still written. Outside text must be escaped by the caller and passed as an argument, not as
// the format.
void say(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "qzdiag: %s\n", text);
}

double seconds_since_start(uint64_t now) { return double(now - st().run_start) / 1e9; }

void utc_text(time_t t, char* out, size_t size) {
  struct tm tm;
  if (!gmtime_r(&t, &tm) || strftime(out, size, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) snprintf(out, size, "?");
}

// The bytes of the escape or the UTF-8 character at `at` of an escaped text.
size_t unit_at(const std::string& text, size_t at) {
  // The input is already escaped, so a backslash always begins a unit: "\x1B" is 4 bytes, "\n" and
  // a doubled backslash are 2. A UTF-8 lead byte takes up to three continuation bytes with it.
  const unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n = 1;
  if (c == '\\') n = at + 1 < text.size() && text[at + 1] == 'x' ? 4 : 2;
  else if (c >= 0xC0)
    while (n < 4 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  // A sequence cut off at the end of the text must not report bytes beyond it.
  return std::min(n, text.size() - at);
}

// The longest start of an escaped text of at most `most` bytes that cuts no escape or character.
size_t cut_at(const std::string& text, size_t most) {
  if (most >= text.size()) return text.size();
  // Walks from the start because a boundary cannot be found from the middle: a backslash there
  // could be the first or the second half of a pair. With "ab\x1Bc" and most = 5 the escape would
  // end at 6, so the result is 2.
  size_t at = 0;
  while (at < text.size() && at + unit_at(text, at) <= most) at += unit_at(text, at);
  return at;
}

// Copies an escaped text into `out` (`size` bytes), cut where cut_at allows.
void copy_cut(const std::string& text, char* out, size_t size) {
  if (size == 0) return;
  const size_t n = cut_at(text, size - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
}

// Appends the escaped `piece` after a space (none before the first) while it fits in `size` bytes.
void append_piece(char* buffer, size_t size, const std::string& piece) {
  size_t used = strlen(buffer);
  // Without room for one more byte and the terminator the buffer is left as it was.
  if (used + 1 >= size) return;
  if (used) buffer[used++] = ' ';
  const size_t n = cut_at(piece, size - 1 - used);
  memcpy(buffer + used, piece.data(), n);
  buffer[used + n] = 0;
}

}  // namespace

// Mend: the line names every variable, its value cut where the rest would not fit; stopping
// once fewer than 100 bytes remained left the names after a long value out, unseen. An entry that
// does not fit is left out without stopping those after it, and the line ends saying how many
// were left out ("… and 16 more"); the entries are escaped as the header's other texts are.
void qzdiag_environment_text(const std::vector<std::string>& entries, char* out, size_t size) {
  if (size == 0) return;
  *out = 0;
  // Leaves the empty string, which the header takes as a reason to print no environment line.
  if (entries.empty()) return;
  // Each entry escaped, the length of its name with its "=", and the least of it the line keeps:
  // a short entry whole, a long one its name and the first bytes of its value.
  constexpr size_t kValueKept = 32;
  struct Entry {
    std::string text;
    size_t name, least;
  };
  std::vector<Entry> all;
  for (const std::string& e : entries) {
    Entry entry{qzdiag_escaped(e.c_str()), 0, 0};
    const size_t eq = entry.text.find('=');
    entry.name = eq == std::string::npos ? entry.text.size() : eq + 1;
    // With "QZPC_DIAG=1" the name part is 10 bytes and the whole 11 bytes are kept; a value of 100
    // plain characters keeps its first 32 here and may get more from the spare room below.
    entry.least = std::max(entry.name, cut_at(entry.text, entry.name + kValueKept));
    all.push_back(std::move(entry));
  }
  const size_t room = size - 1;
  // The entries shown, in order, with `reserve` bytes kept back; the bytes they take at least.
  std::vector<size_t> shown;
  // One pass in order that skips entries too big for what is left and goes on to later, smaller
  // ones. Each entry after the first also costs one byte for its space.
  auto choose = [&](size_t reserve) {
    shown.clear();
    size_t used = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const size_t cost = all[i].least + (shown.empty() ? 0 : 1);
      // The test on reserve comes first because these are unsigned: reserve above room would wrap
      // to a huge number. used cannot exceed room - reserve, since each accepted cost was checked
      // against it.
      if (reserve > room || cost > room - reserve - used) continue;
      shown.push_back(i);
      used += cost;
    }
    return used;
  };
  static constexpr char kMore[] = "\xE2\x80\xA6 and %zu more";
  char more[64];
  // The first try reserves nothing, so a list that fits whole loses no room to a count it does not
  // print.
  size_t used = choose(0);
  if (shown.size() < all.size()) {
    // Room for the count, at its widest.
    snprintf(more, sizeof more, kMore, all.size());
    // Choosing again with the reserve may drop further entries. The count was formatted with
    // all.size(), which is at least as wide as any number left out, so the final text fits the
    // reserve.
    used = choose(strlen(more) + 1);
  }
  const size_t left_out = all.size() - shown.size();
  // What the least of every entry leaves goes to the first ones cut.
  size_t spare = room - used - (left_out ? std::min(room - used, strlen(more) + 1) : 0);
  size_t at = 0;
  for (const size_t i : shown) {
    const Entry& e = all[i];
    // An uncut entry uses no spare bytes. A cut one takes as much as it can up to a character
    // boundary, and what it does not use passes to the next cut entry.
    const size_t n = e.least < e.text.size() ? cut_at(e.text, e.least + spare) : e.text.size();
    spare -= n - e.least;
    if (at) out[at++] = ' ';
    memcpy(out + at, e.text.data(), n);
    at += n;
  }
  out[at] = 0;
  if (left_out) {
    snprintf(more, sizeof more, kMore, left_out);
    if (at + (at ? 1 : 0) + strlen(more) <= room) snprintf(out + at, size - at, "%s%s", at ? " " : "", more);
  }
}

namespace {

// The program's own folder, with the trailing slash.
std::string program_folder() {
  char path[4096];
  // readlink writes no terminator, hence the byte held back for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  std::string s(path);
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "" : s.substr(0, slash + 1);
}

void read_build_text(char* out, size_t size) {
  const char* app = getenv("QZPC_APP_VERSION");
  // A version given by the environment wins over any file on disk.
  if (app && *app) {
    copy_cut(qzdiag_escaped(app) + " (app version)", out, size);
    return;
  }
  std::string folder = program_folder();
  // Looks in the program's folder and up to four folders above it, taking the nearest version
  // file.
  for (int up = 0; up < 5 && !folder.empty(); ++up) {
    // Mend: a version file that is no regular file (a pipe, whose open waited for a writer for
    // good, a terminal, a device) is passed over as a missing one.
    FILE* f = qz_os_fopen_regular_rb((folder + "VERSION.txt").c_str());
    if (f) {
      std::string joined;
      char line[1024];
      int lines = 0;
      // Joins the first two lines that are not blank with " | "; blank ones do not count towards
      // the two.
      while (lines < 2 && fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
        bool blank = true;
        for (size_t i = 0; i < n; ++i)
          if (line[i] != ' ' && line[i] != '\t') blank = false;
        if (blank) continue;
        if (lines++) joined += " | ";
        joined += line;
      }
      fclose(f);
      copy_cut(qzdiag_escaped(joined.c_str()), out, size);
      return;
    }
    // One folder up: drop the last component.
    folder.pop_back();
    // The trailing slash was just removed, so this finds the one before the last name: "/a/b/"
    // becomes "/a/b" and then "/a/". From "/" the result is empty, which ends the loop.
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
  }
  // Mend: with no version file the build names itself as --version does, not "unknown".
  qz_build_describe(out, size);
}

// Size of the file at path through its file identity; false when it cannot be opened.
bool file_size(const char* path, uint64_t* size) {
  // Mend: a pipe named as the disc held the stop's line in this open for good.
  FILE* f = path && *path ? qz_os_fopen_regular_rb(path) : nullptr;
  if (!f) return false;
  QzFileIdentity id;
  bool ok = qz_os_file_identity(f, &id) == 0;
  fclose(f);
  if (ok) *size = id.size;
  return ok;
}

void cpu_brand(char* out, size_t size) {
  unsigned regs[12] = {};
  // The brand text lies in the extended CPUID leaves 0x80000002 to 0x80000004, so the highest
  // extended leaf is checked before they are read.
  unsigned top = __get_cpuid_max(0x80000000u, nullptr);
  if (top < 0x80000004u) {
    snprintf(out, size, "unknown");
    return;
  }
  for (unsigned i = 0; i < 3; ++i)
    __get_cpuid(0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
  char brand[49];
  // Three leaves of four 4-byte registers give 48 bytes; the 49th holds a terminator in case the
  // processor fills them all.
  memcpy(brand, regs, 48);
  brand[48] = 0;
  const char* p = brand;
  while (*p == ' ') ++p;
  snprintf(out, size, "%s", *p ? p : "unknown");
}

void header(const char* executable_path) {
  State& s = st();
  say("---- diagnostic header (format 1; the GPU is the next \"qzgl:\" line, the audio device the \"qzsnd: output\" line) ----");
  char when[64];
  utc_text(time(nullptr), when, sizeof when);
  say("started %s UTC; t= values below are seconds since then", when);
  read_build_text(s.build, sizeof s.build);
  say("build: %s", s.build);

  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  struct stat info;
  if (n > 0) {
    self[n] = 0;
    if (stat(self, &info) == 0) {
      const char* name = self;
      for (const char* p = self; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
      char modified[64];
      utc_text(info.st_mtime, modified, sizeof modified);
      say("program: %s, %llu bytes, modified %s", qzdiag_escaped(name).c_str(), (unsigned long long)info.st_size, modified);
    }
  }

  // Linux adaptation: the system text is uname's kernel name, release and machine.
  char system[400] = "";
  struct utsname u;
  if (uname(&u) == 0) snprintf(system, sizeof system, "%s %s %s", u.sysname, u.release, u.machine);
  say("os: %s, %s, SDL platform %s", qzdiag_escaped(*system ? system : "unknown").c_str(), "x86_64", qz_sdl_platform());

  char brand[64];
  cpu_brand(brand, sizeof brand);
  say("cpu: %s, %d logical cores; memory %d MiB", brand, qz_sdl_cpu_count(), qz_sdl_system_ram_mib());

  static const char* const keys[] = {"video.fullscreen", "video.width",   "video.height",   "video.resolution",
                                     "video.fit",        "video.aspect",  "video.movie_fit", "video.feedback",
                                     "video.dynamic",    "video.present", "video.vsync",    "audio.volume",
                                     "audio.latency",    "input.deadzone", "input.touch_scroll", "game.mode"};
  char settings[600] = "";
  for (const char* key : keys) {
    // Stops while a useful piece still fits, rather than ending the line with a stub of a key.
    if (sizeof settings - strlen(settings) < 80) break;
    char value[600];
    const char* raw = qzcfg_get(key);
    // Redaction comes before escaping: it compares with the raw environment values, and doubled
    // backslashes would keep a folder name from matching.
    if (raw) qzdiag_redact(raw, value, sizeof value);
    else snprintf(value, sizeof value, "(default)");
    append_piece(settings, sizeof settings, std::string(key) + "=" + qzdiag_escaped(value));
  }
  say("settings: %s", settings);

  const VideoSettings* v = qzcfg_video();
  // Departure: render is the render size the settings give (the window they open, fitted and
  // within native:N's limit), not the record's fixed size, which read 0x0 at every native:N; and
  // native names its limit (native:3).
  char render[120];
  qzgl_render_size_policy(v, render, sizeof render);
  char resolution[24];
  if (v->resolution_mode == 1 && v->native_limit > 0) snprintf(resolution, sizeof resolution, "native:%d", v->native_limit);
  else snprintf(resolution, sizeof resolution, "%s", v->resolution_mode == 1 ? "native" : v->resolution_mode == 2 ? "explicit" : "scale");
  say("video policy: present=%s resolution=%s scale=%d render=%s fit=%d aspect=%d fullscreen=%d window=%dx%d vsync=%d",
      v->present == 1 ? "blit" : "direct", resolution, v->scale, render, v->fit, v->aspect, v->fullscreen,
      v->window_width, v->window_height, v->vsync);

  auto redacted_setting = [](const char* key, const char* fallback, char* out, size_t size) {
    // An empty setting is shown by the fallback word just like an unset one.
    const char* raw = qzcfg_get(key);
    qzdiag_redact(raw && *raw ? raw : fallback, out, size);
  };
  char enabled[600], order[600], packs[600];
  redacted_setting("mods.enabled", "none", enabled, sizeof enabled);
  redacted_setting("mods.load_order", "default", order, sizeof order);
  redacted_setting("packs.enabled", "none", packs, sizeof packs);
  const char* mods = getenv("QZPC_MODS");
  say("mods: enabled=%s load_order=%s packs=%s switch=%s", qzdiag_escaped(enabled).c_str(), qzdiag_escaped(order).c_str(),
      qzdiag_escaped(packs).c_str(), mods ? qzdiag_escaped(mods).c_str() : "(unset)");

  // Names left out of the environment line. The "=" belongs to the match, so a longer name that
  // merely begins the same way is still listed.
  static const char* const kept_out[] = {"QZPC_ISO=",    "QZPC_ELF=",         "QZPC_SAVE_DIR=", "QZPC_LOG_FILE=",
                                         "QZPC_CONFIG=", "QZPC_APP_VERSION=", "QZPC_LOGCAT="};
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) {
    if (strncmp(*e, "QZPC_", 5) != 0) continue;
    bool skip = false;
    for (const char* k : kept_out)
      if (strncmp(*e, k, strlen(k)) == 0) skip = true;
    if (skip) continue;
    char entry[600];
    qzdiag_redact(*e, entry, sizeof entry);
    entries.emplace_back(entry);
  }
  char environment[600];
  qzdiag_environment_text(entries, environment, sizeof environment);
  if (*environment) say("environment: %s", environment);

  // The disc line waits for the loader's verdict (qzdiag_image_loaded, or its refusal).
  snprintf(s.executable, sizeof s.executable, "%s", executable_path ? executable_path : "");
}

// Writes its own prefix and line instead of going through say. A record without frames prints
// zeros, as the averages would otherwise divide by zero.
void print_stats_line(const char* label, const QzdiagStats& r, const char* suffix) {
  double avg = 0, max = double(r.max_ns) / 1e6, busy = 0;
  uint32_t p50 = 0, p95 = 0, p99 = 0;
  if (r.frames) {
    avg = double(r.interval_ns) / r.frames / 1e6;
    busy = double(r.busy_ns) / r.frames / 1e6;
    p50 = qzdiag_stats_percentile_ms(&r, 50);
    p95 = qzdiag_stats_percentile_ms(&r, 95);
    p99 = qzdiag_stats_percentile_ms(&r, 99);
  }
  // Game-thread CPU time as a share of the measured time: 5 ms busy in a 16.7 ms interval gives 29
  // percent, rounded down.
  int percent = r.interval_ns ? int(r.busy_ns * 100 / r.interval_ns) : 0;
  fprintf(stderr,
          "qzdiag: %s n=%u avg=%.1fms p50=%u p95=%u p99=%u max=%.0fms slow=%u hitch=%u cad=%u/%u/%u/%u "
          "busy=%.1fms(%d%%)%s\n",
          label, r.frames, avg, p50, p95, p99, max, r.slow, r.hitch, r.cadence[0], r.cadence[1], r.cadence[2],
          r.cadence[3], busy, percent, suffix);
}

// The caller's buffer must hold kAreaText bytes, as the size is not passed. It describes the area
// of the last poll, not a fresh read of guest memory.
void area_text(char* out) { qzdiag_area_format(&st().area, out, kAreaText); }

// Closes the window under the area still in State, so a caller that changes the area must call
// this first. A window of fewer than 30 frames prints nothing but is reset all the same; its
// frames are already in the run and area records.
void flush_window(uint64_t now) {
  State& s = st();
  if (s.window.frames >= 30) {
    if (s.perf_lines < kMaxPerfLines) {
      ++s.perf_lines;
      char area[kAreaText], label[256];
      area_text(area);
      double length = double(now - s.window_start) / 1e9;
      // The rate divides by the wall time since window_start, not by the summed intervals.
      snprintf(label, sizeof label, "perf t=%.0fs area=\"%s\" fps=%.1f", seconds_since_start(now), area,
               length > 0 ? s.window.frames / length : 0.0);
      print_stats_line(label, s.window, "");
    } else if (!s.perf_stopped) {
      s.perf_stopped = true;
      say("perf lines stop here (%d): the summary at exit still counts everything", int(kMaxPerfLines));
    }
  }
  s.window = QzdiagStats{};
  s.window_start = now;
}

void poll_audio() {
  State& s = st();
  Audio& a = s.audio;
  QzsndDiagSnapshot snap;
  memset(&snap, 0, sizeof snap);
  // While the sound engine is not built, its snapshot is a pending body: no audio figures then,
  // rather than a stop of the run at a diagnostics poll.
  if (s.sound_pending) return;
  // The probe brackets the snapshot call, so that a pending sound body is reported by the end
  // call. Begin and end must stay paired around this one call.
  qzpc_pending_probe_begin();
  qzsnd_diag_poll(&snap);
  if (qzpc_pending_probe_end()) {
    s.sound_pending = true;
    return;
  }
  if (!snap.output_active && snap.callbacks == 0) return;
  a.seen = true;
  a.device_buffer_us = snap.device_buffer_us;
  a.callbacks = snap.callbacks;
  a.late = snap.late_callbacks;
  a.slow = snap.slow_renders;
  a.lock_waits = snap.lock_waits;
  a.clipped = snap.clipped_samples;
  a.render_ns = snap.render_ns_sum;
  a.stream_gaps = snap.stream_gaps;
  a.silent = snap.silent_samples;
  // Folded with max because several polls fall into one window: a poll every 30 flips is about
  // twenty in 10 seconds at 60 flips per second.
  a.window_render_max = std::max(a.window_render_max, snap.max_render_ns);
  a.window_gap_max = std::max(a.window_gap_max, snap.max_callback_gap_ns);
  a.window_stream_gap_max = std::max(a.window_stream_gap_max, snap.max_stream_gap_ns);
  a.window_peak = std::max(a.window_peak, snap.peak);
  a.run_peak = std::max(a.run_peak, snap.peak);
  uint32_t count = std::min<uint32_t>(snap.event_count, 16);
  char area[kAreaText];
  area_text(area);
  for (uint32_t i = 0; i < count; ++i) {
    // Only the event lines stop; the totals above were copied before this loop.
    if (a.events_stopped) break;
    if (a.event_lines >= kMaxAudioLines) {
      a.events_stopped = true;
      say("audio event lines stop here (%d): the counters in the summary still count everything", int(kMaxAudioLines));
      break;
    }
    ++a.event_lines;
    const QzsndDiagEvent& e = snap.events[i];
    // An event stamped before the run started shows as 0.0, since the unsigned difference would
    // wrap.
    double t = e.time_ns >= s.run_start ? double(e.time_ns - s.run_start) / 1e9 : 0.0;
    switch (e.kind) {
      case 1:
        say("audio underrun? t=%.1fs area=\"%s\": the device callback came %.1f ms after the last one (device buffer %.1f ms)",
            t, area, e.value1 / 1000.0, e.value2 / 1000.0);
        break;
      case 2:
        say("audio slow render t=%.1fs area=\"%s\": the callback took %.1f ms to make %.1f ms of audio", t, area,
            e.value1 / 1000.0, e.value2 / 1000.0);
        break;
      case 4:
        say("audio stream gap t=%.1fs area=\"%s\": a sound stream (category %u) ran dry for %.1f ms and then had data again",
            t, area, e.value2, e.value1 / 1000.0);
        break;
      default:
        say("audio lock wait t=%.1fs area=\"%s\": the mixer lock was held by the game thread for %.1f ms", t, area,
            e.value1 / 1000.0);
        break;
    }
  }
}

// Called when a window reaches its full age. An area change restarts that age without clearing the
// audio maxima, so these may cover more than 10 seconds.
void audio_window_line(uint64_t now) {
  Audio& a = st().audio;
  say("audio t=%.0fs callbacks=%llu(+%llu) late=%llu slow=%llu lock-waits=%llu clipped=%llu peak=%.2f render-avg=%.2fms "
      "render-max=%.2fms gap-max=%.1fms device-buffer=%.1fms stream-gaps=%llu stream-gap-max=%.1fms",
      seconds_since_start(now), (unsigned long long)a.callbacks,
      (unsigned long long)(a.callbacks - a.last_line_callbacks), (unsigned long long)a.late,
      (unsigned long long)a.slow, (unsigned long long)a.lock_waits, (unsigned long long)a.clipped,
      double(a.window_peak), a.callbacks ? double(a.render_ns) / double(a.callbacks) / 1e6 : 0.0,
      double(a.window_render_max) / 1e6, double(a.window_gap_max) / 1e6, a.device_buffer_us / 1000.0,
      (unsigned long long)a.stream_gaps, double(a.window_stream_gap_max) / 1e6);
  a.last_line_callbacks = a.callbacks;
  a.window_render_max = a.window_gap_max = a.window_stream_gap_max = 0;
  a.window_peak = 0;
}

void latency_text(int run, int reset) {
  if (!qzlat_enabled()) return;
  char text[2048];
  if (qzlat_format(text, sizeof text, run, reset) > 0) say("%s", text);
}

// Prepares the crash text ahead of time, so a crash can name the area, time and flip without
// working them out. Refreshed on an area change and at every 60th flip otherwise.
void crash_note(uint64_t now, uint32_t flip) {
  char area[kAreaText], note[300];
  area_text(area);
  snprintf(note, sizeof note, "build=%.100s area=%s t=%.0fs flip=%u", st().build, area, seconds_since_start(now), flip);
  qz_os_crash_note_set(note);
}

void display_line() {
  const char* driver = qz_sdl_video_driver();
  SDL_Window* window = qzpc_pad_sdl_window();
  if (!window) {
    say("display: SDL video driver %s, no window", driver ? driver : "none");
    return;
  }
  QzSdlWindowInfo w;
  qz_sdl_window_info(window, &w);
  say("display: SDL video driver %s, window %dx%d px%s, display \"%s\" %dx%d @ %.1f Hz, pixel density %.2f, swap interval %d",
      driver ? driver : "none", w.width, w.height, w.fullscreen ? " (fullscreen)" : "",
      qzdiag_escaped(w.display_name ? w.display_name : "?").c_str(), w.mode_width, w.mode_height, double(w.refresh_hz),
      double(w.pixel_density), w.swap_interval);
}

void on_frame(uint32_t flip) {
  State& s = st();
  // Both clocks are read before any reporting. Time spent writing lines below therefore falls into
  // the next interval.
  const uint64_t now = sNow();
  uint64_t cpu = 0;
  const bool cpu_ok = sCpu(&cpu) == 0;
  if (s.first_flip) {
    display_line();
  } else {
    const uint64_t interval = now - s.last_flip;
    // Busy time is 0 when either reading failed or a clock went backwards, which keeps a wrapped
    // difference out of the sums.
    const uint64_t busy = cpu_ok && s.last_cpu_ok && cpu >= s.last_cpu && now >= s.last_flip ? cpu - s.last_cpu : 0;
    if (interval >= kBackgroundGapNs) {
      ++s.background_gaps;
    } else {
      qzdiag_stats_add(&s.window, interval, busy);
      qzdiag_stats_add(&s.run, interval, busy);
      if (s.row) qzdiag_stats_add(&s.row->stats, interval, busy);
    }
    // Not tied to the gap test above: a 6 s interval adds no frame to the statistics but can still
    // print here. Lines are at least a second apart: after one at 3.0 s, a hitch at 3.5 s is
    // silent and one at 4.1 s prints. Silent ones do not move last_hitch.
    if (interval >= kHitchLineNs && s.hitch_lines < kMaxHitchLines &&
        (!s.hitch_said || now - s.last_hitch > kNsPerSec)) {
      ++s.hitch_lines;
      s.hitch_said = true;
      s.last_hitch = now;
      char area[kAreaText];
      area_text(area);
      say("hitch t=%.1fs area=\"%s\": one flip took %.0f ms, %.0f ms of it game-thread CPU", seconds_since_start(now),
          area, double(interval) / 1e6, double(busy) / 1e6);
    }
  }
  // Runs before the area poll, so the closing line carries the area its frames were counted for.
  if (now - s.window_start >= kWindowNs) {
    flush_window(now);
    if (s.audio.seen) audio_window_line(now);
    latency_text(0, 1);
  }
  s.last_flip = now;
  s.last_cpu = cpu;
  s.last_cpu_ok = cpu_ok;
  s.first_flip = false;

  // The area is polled four times a second at 60 flips per second. Flips between a change and the
  // next poll still count for the previous row.
  if (flip % 15 == 0) {
    QzdiagAreaKey key;
    qzdiag_area_read(&key);
    // The missing row makes the first poll enter this branch even if the key equals the blank one
    // in State.
    if (!s.row || !qzdiag_area_equal(&key, &s.area)) {
      flush_window(now);  // a window never spans two areas
      s.area = key;
      AreaRow* found = nullptr;
      for (int i = 0; i < s.row_count && !found; ++i)
        if (qzdiag_area_equal(&s.rows[i].key, &key)) found = &s.rows[i];
      if (!found && s.row_count < kMaxAreas) {
        found = &s.rows[s.row_count++];
        found->key = key;
        found->stats = QzdiagStats{};
      }
      // With the table full, a new area falls to the shared row, while areas already listed keep
      // finding their own.
      s.row = found ? found : &s.overflow;
      crash_note(now, flip);
    } else if (flip % 60 == 0) {
      crash_note(now, flip);
    }
  }
  if (flip % 30 == 0) poll_audio();
}

// Slowest area first, by 95th percentile and then by number of slow frames. Full ties keep the
// order of first visit, because the caller uses a stable sort.
bool row_order(const AreaRow* a, const AreaRow* b) {
  uint32_t pa = qzdiag_stats_percentile_ms(&a->stats, 95), pb = qzdiag_stats_percentile_ms(&b->stats, 95);
  if (pa != pb) return pa > pb;
  return a->stats.slow > b->stats.slow;
}

void shutdown_at_exit() { qzdiag_shutdown(); }

}  // namespace

int qzdiag_active() {
  State& s = st();
  if (s.active < 0) {
    const char* v = getenv("QZPC_DIAG");
    if (v && v[0] == '0') s.active = 0;
    else if (v && v[0] == '1') s.active = 1;
    else s.active = qzcfg_player_run();
  }
  return s.active;
}

namespace {

// The header's disc line: the image and the executable, and what the loader made of the
// executable (null `refusal`: it loaded).
void disc_line(const char* refusal) {
  State& s = st();
  // A call before the start leaves disc_said unset; after it the first verdict wins, whether
  // loaded or refused.
  if (!s.started || s.disc_said) return;
  s.disc_said = true;
  const char* image = getenv("QZPC_ISO");
  uint64_t image_size = 0, exe_size = 0;
  const bool exe_readable = file_size(s.executable, &exe_size);
  char verdict[2200];
  if (refusal)
    copy_cut("refused by the loader: " + qzdiag_escaped(refusal), verdict, sizeof verdict);
  else
    snprintf(verdict, sizeof verdict, "loaded");
  if (!image || !*image) {
    if (exe_readable)
      say("disc: no disc image named (started from an extracted executable); executable %llu bytes, %s",
          (unsigned long long)exe_size, verdict);
    else
      say("disc: no disc image named (started from an extracted executable); executable not readable, %s", verdict);
  } else {
    // The result is not tested: image_size stays 0 when the image cannot be opened, and the line
    // then says 0 bytes.
    file_size(image, &image_size);
    if (exe_readable && !refusal)
      say("disc: image %llu bytes; SLUS_730.18 (%llu bytes) found in its root and loaded: Duskmere Vell USA "
          "(SLUS-73018) check passed",
          (unsigned long long)image_size, (unsigned long long)exe_size);
    else if (exe_readable)
      say("disc: image %llu bytes; SLUS_730.18 (%llu bytes) found in its root, %s", (unsigned long long)image_size,
          (unsigned long long)exe_size, verdict);
    else
      say("disc: image %llu bytes; the game executable could not be read from it, %s", (unsigned long long)image_size,
          verdict);
  }
}

void on_refusal(const char* text) { disc_line(text); }

}  // namespace

void qzdiag_image_loaded() { disc_line(nullptr); }

void qzdiag_startup(const char* executable_path) {
  State& s = st();
  if (s.started || !qzdiag_active()) return;
  s.started = true;
  if (qzlat_enabled()) qzlat_diag_attach();
  // Later times are differences from this reading, so replaced clocks have to be installed before
  // the start; mixing two clocks would make the differences meaningless.
  s.run_start = s.window_start = sNow();
  // Comes before the hooks and the crash note: it fills the build text the note uses and the
  // executable path the refusal hook reads through disc_line.
  header(executable_path);
  qzpc_set_refusal_hook(on_refusal);
  char note[160];
  snprintf(note, sizeof note, "build=%.120s", s.build);
  qz_os_crash_note_set(note);
  qzpc_frame_hook = on_frame;
  qz_os_at_exit_closing(shutdown_at_exit, "shutdown_at_exit");
}

int qzdiag_shutdown() {
  State& s = st();
  if (!s.started || s.shut_down) return 0;
  // Set before any output, so the exit handler does nothing when the summary was already requested
  // directly.
  s.shut_down = true;
  const uint64_t now = sNow();
  // Flush and poll first, so the last partial window gets its line and the audio summary uses the
  // final totals.
  flush_window(now);
  poll_audio();
  char label[256], suffix[64];
  snprintf(label, sizeof label, "summary run=%.0fs", seconds_since_start(now));
  snprintf(suffix, sizeof suffix, " background-gaps=%u", s.background_gaps);
  print_stats_line(label, s.run, suffix);

  // One slot more than the table, for the overflow row.
  const AreaRow* ranked[kMaxAreas + 1];
  int n = 0;
  for (int i = 0; i < s.row_count; ++i)
    if (s.rows[i].stats.frames >= kSummaryMinFrames) ranked[n++] = &s.rows[i];
  if (s.overflow.stats.frames >= kSummaryMinFrames && n < kMaxAreas) ranked[n++] = &s.overflow;
  std::stable_sort(ranked, ranked + n, row_order);
  for (int i = 0; i < n && i < 8; ++i) {
    char area[kAreaText];
    // The overflow row is recognised by its address; its key is blank and would print as if it
    // were a place.
    if (ranked[i] == &s.overflow) snprintf(area, sizeof area, "other areas");
    else qzdiag_area_format(&ranked[i]->key, area, sizeof area);
    snprintf(label, sizeof label, "summary area \"%s\"", area);
    print_stats_line(label, ranked[i]->stats, "");
  }

  const Audio& a = s.audio;
  if (a.seen)
    say("audio summary: callbacks=%llu late=%llu slow-renders=%llu lock-waits=%llu clipped-samples=%llu peak=%.2f "
        "render-avg=%.2fms device-buffer=%.1fms stream-gaps=%llu (%.0f ms of silence in all)",
        (unsigned long long)a.callbacks, (unsigned long long)a.late, (unsigned long long)a.slow,
        (unsigned long long)a.lock_waits, (unsigned long long)a.clipped, double(a.run_peak),
        a.callbacks ? double(a.render_ns) / double(a.callbacks) / 1e6 : 0.0, a.device_buffer_us / 1000.0,
        (unsigned long long)a.stream_gaps, double(a.silent) * 1000.0 / 48000.0);
  latency_text(1, 1);
  // Stays last: the log's rotation takes this line as the sign of an orderly end, so everything
  // before it should already be written.
  qziso_clean_exit_line();
  return 1;
}

void qzdiag_stats_add(QzdiagStats* r, uint64_t interval_ns, uint64_t busy_ns) {
  ++r->frames;
  if (interval_ns >= 42000000ull) ++r->slow;
  if (interval_ns >= 100000000ull) ++r->hitch;
  // Rounds to the nearest 1/60 s: 16.7 ms gives 1 period, 33.4 ms gives 2, and 42 ms gives 3, so a
  // slow frame is one that missed at least two periods.
  uint64_t periods = (interval_ns * 60 + 500000000ull) / kNsPerSec;
  // An interval under half a period rounds to 0 and is counted with the single periods instead of
  // wrapping below zero.
  uint64_t index = periods == 0 ? 0 : periods - 1;
  ++r->cadence[index > 3 ? 3 : index];
  r->interval_ns += interval_ns;
  r->busy_ns += busy_ns;
  if (interval_ns > r->max_ns) r->max_ns = interval_ns;
  uint64_t bucket = interval_ns / 1000000ull;
  ++r->histogram[bucket > 255 ? 255 : bucket];
}

uint32_t qzdiag_stats_percentile_ms(const QzdiagStats* r, uint32_t percent) {
  if (r->frames == 0) return 0;
  // The rank is rounded up: for 200 frames the 95th percentile is the 190th smallest interval, for
  // 10 frames it is the 10th.
  const uint64_t rank = (uint64_t(r->frames) * percent + 99) / 100;
  uint64_t running = 0;
  for (uint32_t b = 0; b < 256; ++b) {
    running += r->histogram[b];
    // Bucket b holds b up to just under b + 1 ms, so the upper bound is returned: intervals of
    // 16.7 ms lie in bucket 16 and give 17.
    if (running >= rank) return b + 1;
  }
  return 256;
}

int qzdiag_area_read_with(QzdiagAreaKey* key, QzdiagReader read, void* user) {
  *key = QzdiagAreaKey{};
  uint32_t field = 0;
  // The word is used as a pointer only if it lies in guest memory, with room left above it for the
  // second read at +4.
  if (read(0x7CD540u, &field, user) && field >= 0x100000u && field <= 0x1FFFFECu) {
    key->in_field = 1;
    uint32_t word = 0;
    // Only the low half is the id: 0x00030012 gives 18.
    if (read(field, &word, user)) key->field_id = word & 0xFFFFu;
    word = 0;
    if (read(field + 4, &word, user)) key->room_id = word & 0xFFFFu;
  }
  uint32_t battle = 0;
  // Only the range of the pointer is tested; nothing behind it is read.
  if (read(0x7CE3ECu, &battle, user) && battle >= 0x100000u && battle <= 0x1FEFFF0u) key->in_battle = 1;
  // This game supplies no event lookup: the event part stays 0.
  return int(key->in_battle);
}

int qzdiag_area_read(QzdiagAreaKey* key) { return qzdiag_area_read_with(key, sRead, sReadUser); }

int qzdiag_read_word(uint32_t address, uint32_t* out) { return sRead(address, out, sReadUser); }

// Comparing bytes works because the key is eight 32-bit words without padding. A field of another
// size could add padding with undefined bytes and make equal areas differ.
int qzdiag_area_equal(const QzdiagAreaKey* a, const QzdiagAreaKey* b) { return memcmp(a, b, sizeof *a) == 0; }

void qzdiag_area_format(const QzdiagAreaKey* k, char* buffer, size_t size) {
  if (size == 0) return;
  int n = k->in_field ? snprintf(buffer, size, "f%u:r%u", k->field_id, k->room_id) : snprintf(buffer, size, "no-scene");
  // snprintf returns the length it wanted, not what it wrote, so the value is limited before it
  // serves as an offset. A full result looks like "f18:r3 battle".
  size_t used = n < 0 ? 0 : std::min(size_t(n), size - 1);
  if (k->in_event) {
    n = snprintf(buffer + used, size - used, " ev %u.%u.%u", k->event_major, k->event_minor, k->event_sub);
    used = n < 0 ? used : std::min(used + size_t(n), size - 1);
  }
  if (k->in_battle) snprintf(buffer + used, size - used, " battle");
}

void qzdiag_redact(const char* text, char* buffer, size_t size) {
  if (size == 0) return;
  static const char* const kTable[][2] = {{"USERPROFILE", "~"}, {"HOME", "~"},       {"LOCALAPPDATA", "~"},
                                          {"APPDATA", "~"},     {"USERNAME", "<user>"}, {"USER", "<user>"},
                                          {"LOGNAME", "<user>"}};
  const char* values[7];
  size_t lengths[7];
  for (int i = 0; i < 7; ++i) {
    const char* v = getenv(kTable[i][0]);
    // Values of one or two characters would match all over ordinary text, and "/root" names no
    // one, so neither is replaced.
    values[i] = v && strlen(v) > 2 && strcmp(v, "/root") != 0 ? v : nullptr;
    lengths[i] = values[i] ? strlen(values[i]) : 0;
  }
  // Ignores ASCII case and treats both slashes as equal, so a path still matches when it is
  // written in another style.
  auto same = [](char a, char b) {
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
  };
  size_t out = 0;
  const char* p = text ? text : "";
  while (*p) {
    int match = -1;
    // Table order decides, and the home folders come before the user names: with home "/home/kit"
    // and user "kit", "/home/kit/saves" becomes "~/saves" and not "/home/<user>/saves".
    for (int i = 0; i < 7 && match < 0; ++i) {
      if (!values[i]) continue;
      size_t j = 0;
      while (j < lengths[i] && p[j] && same(p[j], values[i][j])) ++j;
      if (j == lengths[i]) match = i;
    }
    if (match >= 0) {
      const char* r = kTable[match][1];
      size_t rn = strlen(r);
      // A replacement that does not fit ends the copy; neither half a marker nor the text it
      // stands for is written.
      if (out + rn > size - 1) break;
      memcpy(buffer + out, r, rn);
      out += rn;
      p += lengths[match];
    } else {
      if (out + 1 > size - 1) break;
      buffer[out++] = *p++;
    }
  }
  buffer[out] = 0;
}

void qzdiag_use_memory(QzdiagReader read, void* user) {
  sRead = read ? read : guest_word;
  // The user pointer belongs to the installed reader and is dropped with it.
  sReadUser = read ? user : nullptr;
}

// Each clock falls back to the host's on its own, so one can be replaced without the other.
void qzdiag_use_clocks(uint64_t (*now_ns)(), int (*thread_cpu_ns)(uint64_t*)) {
  sNow = now_ns ? now_ns : qz_os_now_ns;
  sCpu = thread_cpu_ns ? thread_cpu_ns : qz_os_thread_cpu_ns;
}
