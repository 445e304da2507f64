// The settings file "vantrel.ini": one process-wide store of its entries, lookups with
// environment overrides, in-place rewrites of chosen keys, and the player-run rule.
//
// Values that would not read back as written (leading or trailing white space, a " #" or " ;"
// that would start an inline comment, a leading double quote) are written in double quotes with
// "\"" and "\\" escaped; the reader unquotes them. Plain values keep their plain form.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/os/files.h"
#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

int qzcfg_player_run() {
  // Mend: a player may choose a sound system by SDL_AUDIODRIVER; only SDL's drivers that reach no
  // device (dummy, disk) make a testing run, as offscreen and dummy do for the video driver.
  const char* audio = getenv("SDL_AUDIODRIVER");
  if (audio && (strcmp(audio, "dummy") == 0 || strcmp(audio, "disk") == 0)) return 0;
  static const char* const kTestingVariables[] = {
      "QZPC_TURBO",          "QZPC_VIRTUAL_CLOCK",   "QZPC_HIDDEN_WINDOW", "QZPC_AUTOPRESS",
      "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES", "QZPC_CAPTURE_STATE",
      "QZPC_START_BATTLE",   "QZPC_START_MENU",      "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",
      "QZPC_BATTLE_DRIVER",  "QZPC_TITLE_FRAME",
  };
  for (const char* name : kTestingVariables)
    if (getenv(name)) return 0;  // an empty value counts as set
  const char* video = getenv("SDL_VIDEODRIVER");
  if (video && (strcmp(video, "offscreen") == 0 || strcmp(video, "dummy") == 0)) return 0;
  return 1;
}

namespace {

constexpr int kMaxEntries = 96;
constexpr size_t kKeyCap = 40;     // 39 characters and the terminator
constexpr size_t kValueCap = 600;  // 599 characters and the terminator
constexpr size_t kPathCap = 1024;
constexpr size_t kFileMax = 65535;
// Lines of up to 1,199 characters are read; a quoted value may need up to twice its length plus
// the quotes, so the reader takes lines long enough for any line the writer makes.
constexpr size_t kLineCap = 1199 + 2 * kValueCap + 64;

struct Entry {
  char key[kKeyCap];
  char value[kValueCap];
};

struct CfgEnvPair {
  const char* key;
  const char* env;
};

Entry sEntries[kMaxEntries];
int sCount = 0;
char sPath[kPathCap];
bool sWroteTemplate = false;  // this process's load wrote the template as the settings file
// The line this process's load said of a settings file that is no regular file ("" for none): the
// load runs before the player log exists, which then tells it too.
std::string sLoadRefused;
bool sLoaded = false;
bool sVideoDone = false;

const CfgEnvPair kEnv[25] = {
    {"video.fullscreen", "QZPC_FULLSCREEN"},   {"video.width", "QZPC_WINDOW_W"},
    {"video.height", "QZPC_WINDOW_H"},         {"video.vsync", "QZPC_VSYNC"},
    {"video.resolution", "QZPC_RESOLUTION"},   {"video.fit", "QZPC_PRESENT_FIT"},
    {"video.present", "QZPC_PRESENT"},         {"audio.volume", "QZPC_VOLUME"},
    {"audio.latency", "QZPC_AUDIO_LATENCY"},   {"video.cutscene_fov", "QZPC_CUTSCENE_FOV"},
    {"input.deadzone", "QZPC_STICK_DEADZONE"}, {"video.aspect", "QZPC_ASPECT"},
    {"video.movie_fit", "QZPC_MOVIE_FIT"},     {"video.dynamic", "QZPC_DYNRES"},
    {"video.feedback", "QZPC_FEEDBACK"},       {"video.framerate", "QZPC_FRAMERATE"},
    {"lockstep.directory", "QZPC_LOCKSTEP_DIR"}, {"lockstep.hotkey", "QZPC_LOCKSTEP_HOTKEY"},
    {"lockstep.interval", "QZPC_LOCKSTEP_INTERVAL"}, {"game.mode", "QZPC_MODE"},
    {"movie.hwdecode", "QZPC_MOVIE_HWDECODE"}, {"movie.hwverify", "QZPC_MOVIE_HWVERIFY"},
    {"movie.gpuscale", "QZPC_MOVIE_GPUSCALE"}, {"movie.gpu", "QZPC_MOVIE_GPU"},
    {"updates.check", "QZPC_UPDATE_CHECK"},
};


bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void copy_cut(char* out, size_t cap, const char* s, size_t n) {
  if (n > cap - 1) n = cap - 1;
  memcpy(out, s, n);
  out[n] = 0;
}

bool equal_nocase(const char* a, size_t an, const char* b, size_t bn) {
  if (an != bn) return false;
  for (size_t i = 0; i < an; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The value part of a line: `s`/`n` is the text after "=" (no line terminator). Gives the raw
// value's span [begin, end) in `s` and the value itself (unquoted when quoted). A quoted value
// counts only when its closing quote is followed by nothing but white space or an inline
// comment; otherwise the text is a plain value.
struct ValueSpan {
  size_t begin;
  size_t end;
  bool comment;  // an inline comment follows the value
};

ValueSpan scan_value(const char* s, size_t n, std::string* out) {
  size_t b = 0;
  while (b < n && is_space(s[b])) ++b;
  size_t e = n;
  while (e > b && is_space(s[e - 1])) --e;
  if (b < e && s[b] == '"') {
    std::string v;
    size_t i = b + 1;
    bool closed = false;
    for (; i < e; ++i) {
      if (s[i] == '\\' && i + 1 < e && (s[i + 1] == '"' || s[i + 1] == '\\')) {
        v += s[++i];
      } else if (s[i] == '"') {
        closed = true;
        break;
      } else {
        v += s[i];
      }
    }
    if (closed) {
      size_t after = i + 1, k = after;
      while (k < e && is_space(s[k])) ++k;
      if (k == e || ((s[k] == '#' || s[k] == ';') && k > after)) {
        if (out) *out = v;
        return {b, after, k < e};
      }
    }
  }
  // Plain value: the first ";" or "#" after white space (not the value's first character)
  // starts an inline comment.
  size_t end = e;
  bool comment = false;
  for (size_t i = b + 1; i < e; ++i) {
    if ((s[i] == '#' || s[i] == ';') && is_space(s[i - 1])) {
      end = i;
      while (end > b && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
      comment = true;
      break;
    }
  }
  if (out) out->assign(s + b, end - b);
  return {b, end, comment};
}

// The form a value is written in: plain when it reads back unchanged, else quoted.
std::string encode_value(const char* v) {
  size_t n = strlen(v);
  bool quote = n > 0 && (is_space(v[0]) || is_space(v[n - 1]) || v[0] == '"');
  for (size_t i = 1; !quote && i < n; ++i)
    if ((v[i] == '#' || v[i] == ';') && is_space(v[i - 1])) quote = true;
  if (!quote) return std::string(v, n);
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    if (v[i] == '"' || v[i] == '\\') out += '\\';
    out += v[i];
  }
  out += '"';
  return out;
}

Entry* find_in(Entry* table, int count, const char* key) {
  for (int i = 0; i < count; ++i)
    if (strcmp(table[i].key, key) == 0) return &table[i];
  return nullptr;
}

Entry* find(const char* key) { return find_in(sEntries, sCount, key); }

// Stores into a table of kMaxEntries entries: a full table drops a new key.
void put_in(Entry* table, int* count, const char* key, const char* value, size_t value_len) {
  Entry* e = find_in(table, *count, key);
  if (!e) {
    if (*count >= kMaxEntries) return;
    e = &table[(*count)++];
    copy_cut(e->key, kKeyCap, key, strlen(key));
  }
  copy_cut(e->value, kValueCap, value, value_len);
}

void put(const char* key, const char* value, size_t value_len) { put_in(sEntries, &sCount, key, value, value_len); }

void drop_retired_mods(const char* key) {
  Entry* e = find(key);
  if (!e || !e->value[0]) return;
  std::string kept, all = e->value;
  bool removed = false;
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t comma = all.find(',', pos);
    if (comma == std::string::npos) comma = all.size();
    size_t b = pos, en = comma;
    while (b < en && is_space(all[b])) ++b;
    while (en > b && is_space(all[en - 1])) --en;
    std::string item = all.substr(b, en - b);
    if (item == "qzpc.sunvel") {
      removed = true;
    } else if (!item.empty()) {
      if (!kept.empty()) kept += ',';
      kept += item;
    }
    pos = comma + 1;
  }
  if (!removed) return;
  copy_cut(e->value, kValueCap, kept.data(), kept.size());
  fprintf(stderr, "qzpc: settings: %s: dropped a mod that no longer ships\n", key);
}

// Reads at most 65,535 bytes of an open file. False on a read error.
bool read_stream(FILE* f, std::string* out, bool* oversized) {
  std::string buf(kFileMax + 1, '\0');
  size_t got = fread(buf.data(), 1, buf.size(), f);
  bool error = ferror(f) != 0;
  if (oversized) *oversized = got > kFileMax;
  if (got > kFileMax) got = kFileMax;
  buf.resize(got);
  *out = std::move(buf);
  return !error;
}

bool write_all(FILE* f, const std::string& s) { return fwrite(s.data(), 1, s.size(), f) == s.size(); }

}  // namespace

char* qzcfg_pref_dir() {
  const char* data = qz_host_getenv("TARVIX_DATA");
  if (data && *data) {
    std::string dir = data;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    qz_os_mkdir(dir.c_str());  // a failure to create it is ignored
    return strdup(dir.c_str());
  }
  return qz_sdl_pref_path("Vantrel", "DuskmereVell");
}

char* qzcfg_pref_dir_path() {
  if (char* dir = qzcfg_pref_dir()) return dir;
  // SDL made none: the path it would have made.
  const char* xdg = qz_host_getenv("XDG_DATA_HOME");
  const char* home = qz_host_getenv("HOME");
  std::string base;
  if (xdg && *xdg) base = xdg;
  else if (home && *home) base = std::string(home) + "/.local/share";
  else return nullptr;
  if (base.back() != '/') base += '/';
  return strdup((base + "Vantrel/DuskmereVell/").c_str());
}

int qzcfg_folder_writable(const char* folder, char* why, size_t why_size) {
  if (why && why_size) why[0] = 0;
  std::string dir = folder ? folder : "";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  int error = 0;
  if (dir.empty()) {
    error = ENOENT;
  } else {
    for (size_t i = 1; i <= dir.size() && !error; ++i) {
      if (i < dir.size() && dir[i] != '/') continue;
      const std::string level = dir.substr(0, i);
      struct stat st;
      if (stat(level.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) error = ENOTDIR;
      } else if (errno != ENOENT || (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)) {
        error = errno;
      }
    }
    if (!error && access(dir.c_str(), W_OK | X_OK) != 0) error = errno;
  }
  if (!error) return 0;
  if (why && why_size) snprintf(why, why_size, "%s", strerror(error));
  return -1;
}

namespace {

// The entries of a text into `table` (kMaxEntries entries; `*count` of them in use), by the
// reader's rules; the retired mods are left as they are.
void parse_entries(const char* text, Entry* table, int* count) {
  *count = 0;
  char section[kKeyCap] = "";
  const char* p = text;
  std::string value;
  while (*p) {
    const char* nl = strchr(p, '\n');
    size_t len = nl ? size_t(nl - p) : strlen(p);
    size_t n = len < kLineCap ? len : kLineCap;
    const char* line = p;
    p += len + (nl ? 1 : 0);
    size_t b = 0, e = n;
    while (b < e && is_space(line[b])) ++b;
    while (e > b && is_space(line[e - 1])) --e;
    if (b == e || line[b] == '#' || line[b] == ';') continue;
    if (line[b] == '[') {
      const char* close = static_cast<const char*>(memchr(line + b, ']', e - b));
      if (!close) continue;
      size_t sb = b + 1, se = size_t(close - line);
      while (sb < se && is_space(line[sb])) ++sb;
      while (se > sb && is_space(line[se - 1])) --se;
      copy_cut(section, kKeyCap, line + sb, se - sb);
      for (char* c = section; *c; ++c) *c = lower(*c);
      continue;
    }
    const char* eq = static_cast<const char*>(memchr(line + b, '=', e - b));
    if (!eq) continue;
    size_t kb = b, ke = size_t(eq - line);
    while (ke > kb && is_space(line[ke - 1])) --ke;
    std::string key = section[0] ? std::string(section) + "." : std::string();
    for (size_t i = kb; i < ke; ++i) key += lower(line[i]);
    if (key.size() > kKeyCap - 1) key.resize(kKeyCap - 1);
    size_t vs = size_t(eq - line) + 1;
    scan_value(line + vs, e - vs, &value);
    put_in(table, count, key.c_str(), value.data(), value.size());
  }
}

// How much of a file's bytes a load takes: at most 65,535 of them, up to the first NUL.
size_t readable_length(const std::string& bytes) {
  const size_t n = bytes.size() < kFileMax ? bytes.size() : kFileMax;
  const void* nul = memchr(bytes.data(), 0, n);
  return nul ? size_t(static_cast<const char*>(nul) - bytes.data()) : n;
}

}  // namespace

void qzcfg_parse_text(const char* text) {
  sCount = 0;
  sLoaded = true;
  sVideoDone = false;
  parse_entries(text ? text : "", sEntries, &sCount);
  drop_retired_mods("mods.enabled");
  drop_retired_mods("mods.load_order");
}

void qzcfg_clear() {
  sCount = 0;
  sLoaded = false;
  sVideoDone = false;
  sWroteTemplate = false;
  sLoadRefused.clear();
  sPath[0] = 0;
}

int qzcfg_wrote_template() { return sWroteTemplate && sPath[0] ? 1 : 0; }

const char* qzcfg_load_refused_line() { return sLoadRefused.empty() ? nullptr : sLoadRefused.c_str(); }

// Opens the settings file for reading.
// Mend: a path that holds no regular file (a pipe, whose open waited for a writer for good, a
// socket, a device) is none: it is said, and the run goes on without a settings file.
static FILE* open_settings(const char* path) {
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f && errno == ENOTSUP) {
    // Mend: the path went out as it is, so that a folder named with a newline and the log's mark
    // wrote lines of its own; escaped, as every path from outside is.
    sLoadRefused = "qzpc: settings: " + qzdiag_escaped(path) +
                   " is not a file (a pipe, a socket or a device); the run has no settings file\n";
    fputs(sLoadRefused.c_str(), stderr);
    errno = ENOTSUP;
  }
  return f;
}

void qzcfg_load() {
  if (sLoaded) return;
  sLoaded = true;
  sCount = 0;
  sPath[0] = 0;
  const char* config = qz_host_getenv("QZPC_CONFIG");
  if (config && strcmp(config, "none") == 0) return;
  bool named = config && *config;
  FILE* f = nullptr;
  if (named) {
    // A path that does not fit is not cut: the cut path would name some other file.
    if (strlen(config) >= kPathCap) return;
    copy_cut(sPath, kPathCap, config, strlen(config));
    f = open_settings(sPath);
  } else {
    char* dir = qzcfg_pref_dir();
    if (!dir) return;
    std::string path = std::string(dir) + "vantrel.ini";
    free(dir);
    if (path.size() >= kPathCap) return;
    copy_cut(sPath, kPathCap, path.data(), path.size());
    f = open_settings(sPath);
    if (!f && errno == ENOTSUP) {
      sPath[0] = 0;
      return;
    }
    if (!f && !config) {
      // First run: a player run gets the template.
      FILE* out = qzcfg_player_run() ? qz_os_fopen_utf8(sPath, "wbx") : nullptr;
      if (!out) {
        sPath[0] = 0;
        return;
      }
      const char* text = qzcfg_template();
      size_t n = strlen(text);
      bool ok = fwrite(text, 1, n, out) == n;
      ok = fclose(out) == 0 && ok;
      if (!ok) {
        qz_os_remove_utf8(sPath);
        sPath[0] = 0;
        return;
      }
      fprintf(stderr, "qzpc: wrote the settings file %s\n", qzdiag_escaped(sPath).c_str());
      sWroteTemplate = true;
      qzcfg_parse_text(text);
      return;
    }
  }
  if (f) {
    std::string text;
    read_stream(f, &text, nullptr);
    fclose(f);
    qzcfg_parse_text(text.c_str());
    return;
  }
  // The named file is missing.
  if (named && errno == ENOENT && qz_host_getenv("QZPC_SETTINGS_TEST")) {
    FILE* out = qz_os_fopen_utf8(sPath, "wb");
    if (out) {
      fputs("# written by a settings test\n", out);
      fclose(out);
    }
    return;
  }
  sPath[0] = 0;
}

int qzcfg_refresh_startup() {
  if (!sLoaded || !sPath[0]) return -1;
  FILE* f = qz_os_fopen_regular_rb(sPath);
  if (!f) return -1;
  std::string text;
  bool oversized = false;
  bool ok = read_stream(f, &text, &oversized);
  ok = fclose(f) == 0 && ok;
  if (!ok || oversized) return -1;
  qzcfg_parse_text(text.c_str());
  sVideoDone = false;
  return 0;
}

const char* qzcfg_path() { return sPath[0] ? sPath : nullptr; }

int qzcfg_file_path(char* out, size_t size) {
  if (!out || size == 0) return -1;
  out[0] = 0;
  const char* config = qz_host_getenv("QZPC_CONFIG");
  std::string path;
  if (config && strcmp(config, "none") == 0) return -1;
  if (config && *config) {
    path = config;
  } else {
    char* dir = qzcfg_pref_dir();
    if (!dir) return -1;
    path = std::string(dir) + "vantrel.ini";
    free(dir);
  }
  if (path.size() >= size) return -1;
  memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

int qzcfg_video_done() { return sVideoDone ? 1 : 0; }
void qzcfg_video_mark_done() { sVideoDone = true; }

const char* qzcfg_get(const char* key) {
  if (!key) return nullptr;
  for (const CfgEnvPair& pair : kEnv) {
    if (strcmp(pair.key, key) == 0) {
      const char* v = qz_host_getenv(pair.env);
      if (v && *v) return v;
      break;
    }
  }
  Entry* e = find(key);
  if (!e) return nullptr;
  if (strcmp(key, "sunvel.hca_key") == 0 && e->value[0]) return "[redacted]";
  return e->value;
}

int qzcfg_int(const char* key, int def) {
  const char* v = qzcfg_get(key);
  if (!v || !*v) return def;
  char* end = nullptr;
  errno = 0;
  long n = strtol(v, &end, 10);
  if (end == v) return def;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return int(n);
}

double qzcfg_float(const char* key, double def) {
  const char* v = qzcfg_get(key);
  if (!v || !*v) return def;
  char* end = nullptr;
  double d = strtod(v, &end);
  return end == v ? def : d;
}

const char* qzcfg_str(const char* key, const char* def) {
  const char* v = qzcfg_get(key);
  return (v && *v) ? v : def;
}

int boolValue(const char* value, int def) {
  if (!value || !*value) return def;
  static const char* const kFalse[] = {"0", "off", "false", "no"};
  static const char* const kTrue[] = {"1", "on", "true", "yes"};
  for (const char* w : kFalse)
    if (strcasecmp(value, w) == 0) return 0;
  for (const char* w : kTrue)
    if (strcasecmp(value, w) == 0) return 1;
  return def;
}

int qzcfg_hca_key(uint64_t* result) {
  if (result) *result = 0;
  qzcfg_load();
  Entry* e = find("sunvel.hca_key");
  if (!e || !e->value[0]) return 0;
  const char* s = e->value;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  if (!*s) return -1;
  uint64_t v = 0;
  int digits = 0;
  for (; *s; ++s) {
    char c = *s;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    if (++digits > 16) return -1;
    v = (v << 4) | uint64_t(d);
  }
  if (result) *result = v;
  return v ? 1 : 0;
}

// Whether a key written as "[section]" and "name = ..." reads back as itself: the reader trims
// white space around both, ends a section at its first "]", ends a name at its first "=", takes
// a line starting with "#", ";" or "[" for a comment or a section, and lower-cases keys.
static bool file_can_hold(const char* part, size_t n, bool is_name) {
  if (n == 0 || is_space(part[0]) || is_space(part[n - 1])) return false;
  if (is_name && (part[0] == '#' || part[0] == ';' || part[0] == '[')) return false;
  for (size_t i = 0; i < n; ++i) {
    if (part[i] >= 'A' && part[i] <= 'Z') return false;
    if (is_name ? part[i] == '=' : part[i] == ']') return false;
  }
  return true;
}

int qzcfg_set_batch(const QzCfgItem* items, int count) {
  qzcfg_load();
  if (!items || count < 1 || count > kMaxEntries || !sPath[0]) return -1;
  struct Split {
    std::string section, name, line_value;
    bool written = false;
  };
  Split split[kMaxEntries];
  for (int i = 0; i < count; ++i) {
    const char* k = items[i].key;
    const char* v = items[i].value;
    if (!k || !v) return -1;
    const char* dot = strchr(k, '.');
    size_t kl = strlen(k);
    if (!dot || dot == k || dot[1] == 0 || kl > kKeyCap - 1) return -1;
    // Mend: a key that the file cannot hold would be written but never read back after a reload.
    if (!file_can_hold(k, size_t(dot - k), false) || !file_can_hold(dot + 1, kl - size_t(dot + 1 - k), true)) return -1;
    if (strlen(v) > kValueCap - 1 || strchr(v, '\r') || strchr(v, '\n')) return -1;
    split[i].section.assign(k, size_t(dot - k));
    split[i].name.assign(dot + 1);
    split[i].line_value = encode_value(v);
  }

  // Mend: a new key that the store has no room for (it holds 96) would be written to the file,
  // answered 0 and dropped again by the next load; the batch is refused.
  for (int i = 0, fresh = 0; i < count; ++i) {
    bool known = find(items[i].key) != nullptr;
    for (int j = 0; j < i && !known; ++j) known = strcmp(items[j].key, items[i].key) == 0;
    if (!known && sCount + ++fresh > kMaxEntries) {
      fprintf(stderr, "qzpc: settings: %s: the settings hold %d keys, the most they can; %s is not written\n",
              qzdiag_escaped(sPath).c_str(), kMaxEntries, items[i].key);
      return -1;
    }
  }

  std::string old;
  {
    FILE* f = qz_os_fopen_regular_rb(sPath);
    if (f) {
      // The whole file: the rewrite must not drop the part beyond what the store reads.
      std::string chunk(65536, '\0');
      size_t got;
      while ((got = fread(chunk.data(), 1, chunk.size(), f)) > 0) old.append(chunk.data(), got);
      bool bad = ferror(f) != 0;
      fclose(f);
      if (bad) return -1;
    } else if (errno != ENOENT) {
      return -1;
    }
  }
  // Mend: a load reads up to the first NUL, so in a file with one (a tail that a crash filled
  // with zeros) the rewrite works on the text before it and keeps what follows it after the new
  // text, unless that is zeros only; a key written past the NUL would be lost at the next start.
  std::string tail;
  const size_t readable = readable_length(old);
  if (readable < old.size() && old[readable] == '\0') {
    tail = old.substr(readable);
    old.resize(readable);
    if (tail.find_first_not_of('\0') == std::string::npos) tail.clear();
  }

  std::string text;
  std::string section;
  auto write_key = [&](Split& s) {
    text += s.name + " = " + s.line_value + "\n";
    s.written = true;
  };
  size_t pos = 0;
  while (pos < old.size()) {
    size_t nl = old.find('\n', pos);
    size_t end = nl == std::string::npos ? old.size() : nl;
    std::string line = old.substr(pos, end - pos);
    std::string term = nl == std::string::npos ? "" : "\n";
    pos = nl == std::string::npos ? old.size() : nl + 1;
    // Mend: a line is taken apart as the reader takes it, by its first characters only (a longer
    // line is cut there), so that no key is rewritten where the reader does not see one.
    const size_t cut = line.size() < kLineCap ? line.size() : kLineCap;
    size_t b = 0;
    while (b < cut && is_space(line[b])) ++b;
    if (b == cut || line[b] == '#' || line[b] == ';') {
      text += line + term;
      continue;
    }
    const size_t close = line.find(']', b);
    if (line[b] == '[' && close < cut) {
      for (int i = 0; i < count; ++i)
        if (!split[i].written && equal_nocase(split[i].section.data(), split[i].section.size(),
                                              section.data(), section.size()))
          write_key(split[i]);
      size_t sb = b + 1, se = close;
      while (sb < se && is_space(line[sb])) ++sb;
      while (se > sb && is_space(line[se - 1])) --se;
      section = line.substr(sb, se - sb);
      if (section.size() > kKeyCap - 1) section.resize(kKeyCap - 1);
      text += line + term;
      continue;
    }
    size_t eq = line.find('=');
    if (eq >= cut) {
      text += line + term;
      continue;
    }
    size_t ke = eq;
    while (ke > b && is_space(line[ke - 1])) --ke;
    // The last matching item gives the value; every matching item counts as written, so that
    // no earlier duplicate is appended later as a line that would win over this one.
    int match = -1;
    for (int i = 0; i < count; ++i)
      if (equal_nocase(split[i].section.data(), split[i].section.size(), section.data(),
                       section.size()) &&
          equal_nocase(split[i].name.data(), split[i].name.size(), line.data() + b, ke - b)) {
        match = i;
        split[i].written = true;
      }
    if (match < 0) {
      text += line + term;
      continue;
    }
    bool cr = !line.empty() && line.back() == '\r';
    const char* after = line.data() + eq + 1;
    size_t after_len = line.size() - eq - 1;
    ValueSpan span = scan_value(after, after_len, nullptr);
    size_t vstart = eq + 1;
    while (vstart < line.size() && (line[vstart] == ' ' || line[vstart] == '\t')) ++vstart;
    // A key written with nothing after "=" (the template's empty keys) gets its value after a space.
    const bool bare = vstart == line.size() - (cr ? 1 : 0) && vstart == eq + 1;
    std::string rewritten = line.substr(0, vstart) + (bare ? " " : "") + split[match].line_value;
    if (span.comment) {
      // An empty value before a kept comment is written as "" so the comment stays a comment.
      if (split[match].line_value.empty()) rewritten += "\"\"";
      rewritten += line.substr(eq + 1 + span.end);
    } else if (cr) {
      rewritten += '\r';
    }
    split[match].written = true;
    text += rewritten + term;
  }
  bool newline_done = false;
  for (int i = 0; i < count; ++i) {
    if (split[i].written) continue;
    if (!newline_done && !old.empty() && old.back() != '\n') text += "\n";
    newline_done = true;
    if (!equal_nocase(section.data(), section.size(), split[i].section.data(),
                      split[i].section.size())) {
      text += "\n[" + split[i].section + "]\n";
      section = split[i].section;
    }
    write_key(split[i]);
  }

  // Mend: the new text is read as the next load will read it (96 keys, the first 65,535 bytes),
  // and the write is refused unless every item reads back as written.
  {
    std::vector<Entry> check(kMaxEntries);
    int checked = 0;
    parse_entries(text.substr(0, readable_length(text)).c_str(), check.data(), &checked);
    auto refuse = [&](const char* key) {
      fprintf(stderr, "qzpc: settings: %s: %s would not read back from the file%s; not rewritten\n",
              qzdiag_escaped(sPath).c_str(), qzdiag_escaped(key).c_str(),
              checked == kMaxEntries ? " (a load keeps 96 keys)" : "");
      return -1;
    };
    for (int i = 0; i < count; ++i) {
      bool later = false;
      for (int j = i + 1; j < count && !later; ++j) later = strcmp(items[j].key, items[i].key) == 0;
      const Entry* e = later ? nullptr : find_in(check.data(), checked, items[i].key);
      if (!later && (!e || strcmp(e->value, items[i].value) != 0)) return refuse(items[i].key);
    }
    // Mend: a longer value or a new key earlier in the file could push a key the store held past
    // what a load reads (byte 65,535 or the 96th key), to be lost or cut short at the next start:
    // every key the store held that the batch does not write must read back with the value the
    // file gave it. (The store's own value may differ, as for a mod list a load dropped a retired
    // mod from; a store key the file no longer holds has nothing to lose.)
    std::vector<Entry> before(kMaxEntries);
    int held = 0;
    parse_entries(old.substr(0, readable_length(old)).c_str(), before.data(), &held);
    for (int i = 0; i < sCount; ++i) {
      const char* key = sEntries[i].key;
      bool written = false;
      for (int j = 0; j < count && !written; ++j)
        written = equal_nocase(items[j].key, strlen(items[j].key), key, strlen(key));
      const Entry* was = written ? nullptr : find_in(before.data(), held, key);
      if (!was) continue;
      const Entry* now = find_in(check.data(), checked, key);
      if (!now || strcmp(now->value, was->value) != 0) return refuse(key);
    }
  }

  std::string tmp = std::string(sPath) + ".tmp";
  if (tmp.size() > 1099) return -1;
  // Mend: the temporary name is the store's own: whatever holds it (a pipe, whose open waited for
  // a reader for good, a link) goes, and the new file is made afresh.
  FILE* out = qz_os_fopen_fresh_wb(tmp.c_str());
  if (!out) return -1;
  bool ok = write_all(out, text) && write_all(out, tail);
  ok = fflush(out) == 0 && ok;
  ok = fclose(out) == 0 && ok;
  // Mend: a move whose folder commit failed has put the new file in place: the store follows it.
  if (!ok || qz_os_replace_file_durable(tmp.c_str(), sPath) < 0) {
    qz_os_remove_utf8(tmp.c_str());
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    char key[kKeyCap];
    copy_cut(key, kKeyCap, items[i].key, strlen(items[i].key));
    put(key, items[i].value, strlen(items[i].value));
  }
  sVideoDone = false;
  return 0;
}

int qzcfg_set_str(const char* key, const char* value) {
  QzCfgItem item{key, value};
  return qzcfg_set_batch(&item, 1);
}

const char* qzcfg_pad_sdl_name(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < kQzPadNameCount; ++i)
    if (strcasecmp(kQzPadNames[i].name, name) == 0) return kQzPadNames[i].sdl;
  return nullptr;
}

const char* qzcfg_pad_file_name(const char* sdl_name) {
  if (!sdl_name) return nullptr;
  for (size_t i = 0; i < kQzPadNameCount; ++i)
    if (strcasecmp(kQzPadNames[i].sdl, sdl_name) == 0) return kQzPadNames[i].name;
  return nullptr;
}

const char* qzcfg_key_file_name(int scancode) {
  for (size_t i = 0; i < kQzKeyNameCount; ++i)
    if (kQzKeyNames[i].scancode == scancode) return kQzKeyNames[i].name;
  return qz_sdl_scancode_name(scancode);
}

int qzcfg_key_scancode(const char* name) {
  if (!name || !*name) return 0;
  for (size_t i = 0; i < kQzKeyNameCount; ++i)
    if (strcasecmp(kQzKeyNames[i].name, name) == 0) return kQzKeyNames[i].scancode;
  return qz_sdl_scancode_from_name(name);
}

// The settings operations offered to game code.
QZ_HOSTFN(qzcfg_pref_dir, "p");
QZ_HOSTFN(qzcfg_load, "v");
QZ_HOSTFN(qzcfg_parse_text, "vp");
QZ_HOSTFN(qzcfg_clear, "v");
QZ_HOSTFN(qzcfg_refresh_startup, "i");
QZ_HOSTFN(qzcfg_path, "p");
QZ_HOSTFN(qzcfg_template, "p");
QZ_HOSTFN(qzcfg_get, "pp");
QZ_HOSTFN(qzcfg_int, "ipi");
QZ_HOSTFN(qzcfg_str, "ppp");
QZ_HOSTFN(qzcfg_hca_key, "ip");
QZ_HOSTFN(qzcfg_player_run, "i");
QZ_HOSTFN(qzcfg_set_batch, "ipi");
QZ_HOSTFN(qzcfg_set_str, "ipp");
QZ_HOSTFN(boolValue, "ipi");
