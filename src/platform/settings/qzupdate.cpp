// The release check: the once-a-day rule, the cache file "vantrel.update", the detached worker
// "qzupdate", the fetch over libcurl and the parsing of the release service's answer.
//
// The module's state is plain data (a statically initialised mutex, an atomic flag, arrays), so a
// worker still inside the network call when the process exits never meets a destroyed object.
#include "platform/settings/qzupdate.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os/clock.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/files.h"
#include "platform/settings/settings.h"

// The release service's API host and the address prefix of its release pages; the build may set
// others.
#ifndef VANTREL_UPDATE_API_HOST
#define VANTREL_UPDATE_API_HOST "api.github.com"
#endif
#ifndef VANTREL_RELEASE_PAGE_PREFIX
#define VANTREL_RELEASE_PAGE_PREFIX "https://github.com/Tolwen/Vantrel/releases/tag/"
#endif

namespace {

constexpr size_t kFolderCap = 1100;
constexpr size_t kBodyCap = 262144;
constexpr size_t kFilePathCap = 1200;
constexpr int64_t kDay = 86400;
constexpr int64_t kRetry = 10800;

int64_t system_seconds() { return int64_t(time(nullptr)); }

pthread_mutex_t sMutex = PTHREAD_MUTEX_INITIALIZER;
char sFolder[kFolderCap];
char sVersionText[32];
QzupdateVersion sVersion;
bool sVersionParsed = false;
QzupdateCache sCache;
bool sRunning = false;
bool sFailed = false;
std::atomic<int> sCancel{0};
bool sAtExit = false;
QzupdateFetch sFetch = qzupdate_net_fetch;
QzupdateClock sClock = system_seconds;

struct Lock {
  Lock() { pthread_mutex_lock(&sMutex); }
  ~Lock() { pthread_mutex_unlock(&sMutex); }
};

bool running() {
  Lock lock;
  return sRunning;
}

void wait_ms(int milliseconds) { qz_os_sleep_ns(uint64_t(milliseconds) * 1000000u); }

bool tag_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == '_'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// One JSON-like string from just after its opening quote; false when it does not end. A string
// longer than 95 characters comes out empty.
bool read_string(const char*& p, const char* end, char (&out)[96]) {
  size_t n = 0;
  bool too_long = false;
  auto add = [&](char c) {
    if (n < 95) out[n++] = c;
    else too_long = true;
  };
  while (p < end) {
    const char c = *p++;
    if (c == '"') {
      out[too_long ? 0 : n] = 0;
      return true;
    }
    if (c == '\\' && p < end) {
      const char next = *p++;
      if (next != '"' && next != '\\') add('\\');
      add(next);
      continue;
    }
    add(c);
  }
  return false;
}

void* worker(void*) {
  qz_os_thread_float_defaults();
  pthread_setname_np(pthread_self(), "qzupdate");
  QzupdateFetch fetch;
  QzupdateClock clock;
  {
    Lock lock;
    fetch = sFetch;
    clock = sClock;
  }
  char tag[32] = "";
  int fetched = -1, parsed = -1;
  char* body = static_cast<char*>(malloc(kBodyCap));
  if (body) {
    size_t received = 0;
    fetched = fetch("https://" VANTREL_UPDATE_API_HOST "/repos/Tolwen/Vantrel/releases/latest", body, kBodyCap,
                    &received);
    // Mend: an answer that fills the whole buffer may go on past it; parsing its first part could
    // take a tag from a cut answer, so it counts as a failed fetch.
    if (fetched == 0 && received >= kBodyCap - 1) fetched = -1;
    if (fetched == 0) parsed = qzupdate_parse_release(body, received, tag, sizeof tag);
  }
  free(body);
  Lock lock;
  if (fetched != -2 && !sCancel.load()) {
    QzupdateCache next = sCache;
    next.checked = clock();
    if (fetched == 0 && parsed >= 0) {
      next.ok = 1;
      sFailed = false;
      if (parsed == 0) snprintf(next.latest, sizeof next.latest, "%s", tag);
    } else {
      next.ok = 0;
      sFailed = true;
    }
    sCache = next;
    qzupdate_cache_write(sFolder, &sCache);
  }
  sRunning = false;
  return nullptr;
}

// Starts the worker; the caller holds the mutex and has checked that none runs.
void start_locked() {
  sCancel.store(0);
  sRunning = true;
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    started = pthread_create(&thread, &attr, worker, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    sRunning = false;
    sFailed = true;
  }
}

void at_exit() { qzupdate_cancel(); }

// ---- libcurl ----

struct Transfer {
  CURL* easy;
  char* buffer;
  size_t capacity;
  size_t received;
  bool cancelled;
  bool full;
  bool bad_status;
};

size_t take_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200) {
    t->bad_status = true;
    return 0;
  }
  const size_t room = t->capacity - 1 - t->received;
  const size_t piece = std::min(n, room);
  memcpy(t->buffer + t->received, data, piece);
  t->received += piece;
  if (qzupdate_cancelled()) {
    t->cancelled = true;
    return 0;
  }
  if (t->received == t->capacity - 1) {
    t->full = true;
    return 0;  // the buffer is full: stop reading
  }
  return n;
}

int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (qzupdate_cancelled()) t->cancelled = true;
  return t->cancelled ? 1 : 0;
}

pthread_once_t sCurlOnce = PTHREAD_ONCE_INIT;
bool sCurlReady = false;
void curl_start() { sCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

// Runs the transfer through the multi interface, so the cancel flag is looked at every 20 ms
// whatever the transfer is waiting for (name lookup, connect, TLS, the answer).
int run_transfer(Transfer* t) {
  CURLM* multi = curl_multi_init();
  if (!multi) return -1;
  int result = -1;
  CURLcode done = CURLE_OK;
  bool finished = false;
  if (curl_multi_add_handle(multi, t->easy) == CURLM_OK) {
    for (;;) {
      if (qzupdate_cancelled()) {
        t->cancelled = true;
        break;
      }
      int active = 0;
      if (curl_multi_perform(multi, &active) != CURLM_OK) break;
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg == CURLMSG_DONE) {
          done = m->data.result;
          finished = true;
        }
      }
      if (finished || active == 0) break;
      if (curl_multi_poll(multi, nullptr, 0, 20, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi, t->easy);
  }
  curl_multi_cleanup(multi);
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (t->cancelled || qzupdate_cancelled()) result = -2;
  else if (finished && !t->bad_status && code == 200 && (done == CURLE_OK || t->full) && t->received > 0) result = 0;
  return result;
}

}  // namespace

int qzupdate_cancelled() { return sCancel.load() ? 1 : 0; }

int qzupdate_due(int64_t checked, int32_t ok, int64_t now) {
  if (checked <= 0 || now < checked) return 1;
  return now - checked >= (ok == 1 ? kDay : kRetry) ? 1 : 0;
}

int qzupdate_parse_version(const char* text, QzupdateVersion* out) {
  if (!text) return -1;
  const char* p = text;
  if (*p == 'v' || *p == 'V') ++p;
  int32_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (*p != '.') {
        if (i == 2) break;
        return -1;
      }
      ++p;
    }
    int digits = 0;
    int32_t v = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      if (++digits > 6) return -1;
      v = v * 10 + (*p++ - '0');
    }
    if (digits == 0) return -1;
    parts[i] = v;
  }
  if (*p && *p != '+' && *p != '-' && !is_space(*p)) return -1;
  if (out) *out = QzupdateVersion{parts[0], parts[1], parts[2]};
  return 0;
}

int qzupdate_compare(const QzupdateVersion* a, const QzupdateVersion* b) {
  const int32_t x[3] = {a->major, a->minor, a->patch}, y[3] = {b->major, b->minor, b->patch};
  for (int i = 0; i < 3; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

int qzupdate_parse_release(const char* body, size_t length, char* tag, size_t capacity) {
  if (!tag || !body || capacity == 0) return -1;
  tag[0] = 0;
  const char* p = body;
  const char* end = body + length;
  while (p < end && is_space(*p)) ++p;
  if (p >= end || *p != '{') return -1;
  int depth = 0;
  bool have_tag = false, flagged = false;
  char found[96] = "", text[96];
  while (p < end) {
    const char c = *p++;
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == '"') {
      if (!read_string(p, end, text)) break;
      while (p < end && is_space(*p)) ++p;
      if (depth != 1 || p >= end || *p != ':') continue;
      ++p;
      while (p < end && is_space(*p)) ++p;
      if (strcmp(text, "tag_name") == 0 && p < end && *p == '"') {
        ++p;
        if (!read_string(p, end, found)) break;
        have_tag = true;
      } else if ((strcmp(text, "draft") == 0 || strcmp(text, "prerelease") == 0) && end - p > 3) {
        if (end - p >= 4 && memcmp(p, "true", 4) == 0) flagged = true;
      }
    }
  }
  if (!have_tag) return -1;
  const size_t n = strlen(found);
  if (n < 1 || n > 31 || n >= capacity || qzupdate_parse_version(found, nullptr) != 0) return -1;
  for (size_t i = 0; i < n; ++i)
    if (!tag_char(found[i])) return -1;
  memcpy(tag, found, n + 1);
  return flagged ? 1 : 0;
}

int qzupdate_cache_read(const char* data_folder, QzupdateCache* out) {
  if (!out) return -1;
  *out = QzupdateCache{};
  if (!data_folder || !*data_folder) return -1;
  char path[kFilePathCap];
  const int n = snprintf(path, sizeof path, "%s/%s%s", data_folder, "vantrel.update", "");
  if (n < 0 || size_t(n) >= sizeof path) return -1;
  // Mend: a name that holds no regular file (a pipe, whose open waited for a writer for good, a
  // terminal, a device) is a cache that cannot be read, as a missing one.
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f) return -1;
  char line[128];
  while (fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    while (len > 0 && is_space(line[len - 1])) line[--len] = 0;
    if (strncmp(line, "checked=", 8) == 0) {
      const char* v = line + 8;
      char* stop = nullptr;
      const long long n = strtoll(v, &stop, 10);
      if ((isdigit(static_cast<unsigned char>(*v)) || (*v == '-' && isdigit(static_cast<unsigned char>(v[1])))) &&
          *stop == 0)
        out->checked = n;
    } else if (strncmp(line, "ok=", 3) == 0) {
      out->ok = line[3] == '1' ? 1 : 0;
    } else if (strncmp(line, "latest=", 7) == 0) {
      const size_t m = strlen(line + 7);
      if (m >= 1 && m <= 31 && qzupdate_parse_version(line + 7, nullptr) == 0) memcpy(out->latest, line + 7, m + 1);
    }
  }
  fclose(f);
  return 0;
}

int qzupdate_cache_write(const char* data_folder, const QzupdateCache* cache) {
  if (!data_folder || !*data_folder || !cache) return -1;
  char path[kFilePathCap], temporary[kFilePathCap];
  const int a = snprintf(path, sizeof path, "%s/%s%s", data_folder, "vantrel.update", "");
  const int b = snprintf(temporary, sizeof temporary, "%s/%s%s", data_folder, "vantrel.update", ".tmp");
  if (a < 0 || b < 0 || size_t(a) >= sizeof path || size_t(b) >= sizeof temporary) return -1;
  // Mend: the temporary is made afresh, so that a pipe under its name (whose open waited for a
  // reader for good) is no wait.
  FILE* f = qz_os_fopen_fresh_wb(temporary);
  if (!f) return -1;
  char latest[32];
  snprintf(latest, sizeof latest, "%s", cache->latest);
  const bool written = fprintf(f, "checked=%lld\nok=%d\nlatest=%s\n", (long long)cache->checked, int(cache->ok), latest) > 0;
  if (fclose(f) != 0 || !written || qz_os_replace_file(temporary, path) != 0) {
    qz_os_remove_utf8(temporary);
    return -1;
  }
  return 0;
}

int qzupdate_enabled() {
  // Read and compared at once, so the plain environment read serves (the settings file keeps its own reader).
  const char* launcher = getenv("TARVIX");
  if (launcher && strcmp(launcher, "1") == 0) return 0;
  return qzcfg_int("updates.check", 0) != 0 ? 1 : 0;
}

int qzupdate_set_enabled(int on) { return qzcfg_set_str("updates.check", on ? "1" : "0"); }

void qzupdate_init(const char* data_folder, const char* current_version) {
  bool register_exit = false;
  {
    Lock lock;
    // A folder that does not fit is no folder: a cut name would point somewhere else.
    if (data_folder && strlen(data_folder) < kFolderCap) snprintf(sFolder, sizeof sFolder, "%s", data_folder);
    else sFolder[0] = 0;
    snprintf(sVersionText, sizeof sVersionText, "%s", current_version ? current_version : "");
    sVersionParsed = qzupdate_parse_version(sVersionText, &sVersion) == 0;
    qzupdate_cache_read(sFolder, &sCache);
    sFailed = false;
    register_exit = sVersionParsed && !sAtExit;
    if (register_exit) sAtExit = true;
  }
  if (register_exit) {
    // The library's own exit handlers are registered first, so the cancel runs before them.
    pthread_once(&sCurlOnce, curl_start);
    qz_os_at_exit(at_exit, "qzupdate_at_exit");
  }
  const bool enabled = qzupdate_enabled();
  Lock lock;
  if (enabled && sVersionParsed && sFolder[0] && !sRunning && qzupdate_due(sCache.checked, sCache.ok, sClock()))
    start_locked();
}

int qzupdate_check_now() {
  Lock lock;
  if (sRunning || !sVersionParsed || !sFolder[0]) return -1;
  start_locked();
  return sRunning ? 0 : -1;
}

void qzupdate_cancel() {
  sCancel.store(1);
  for (int waited = 0; waited < 300 && running(); waited += 5) wait_ms(5);
}

int qzupdate_wait(int milliseconds) {
  for (int waited = 0;; waited += 5) {
    if (!running()) return 1;
    if (waited >= milliseconds) return 0;
    wait_ms(5);
  }
}

int qzupdate_get(QzupdateStatus* out) {
  if (!out) return -1;
  memset(out, 0, sizeof *out);
  out->enabled = uint32_t(qzupdate_enabled());
  Lock lock;
  out->running = sRunning;
  out->failed = sFailed;
  out->checked = sCache.checked;
  QzupdateVersion latest;
  if (out->enabled && sVersionParsed && sCache.latest[0] && qzupdate_parse_version(sCache.latest, &latest) == 0) {
    out->state = qzupdate_compare(&latest, &sVersion) > 0 ? 2 : 1;
    snprintf(out->latest, sizeof out->latest, "%s", sCache.latest);
    snprintf(out->page, sizeof out->page, "%s%s", VANTREL_RELEASE_PAGE_PREFIX, sCache.latest);
  }
  return 0;
}

void qzupdate_set_fetch(QzupdateFetch fetch) {
  Lock lock;
  sFetch = fetch ? fetch : qzupdate_net_fetch;
}

void qzupdate_set_clock(QzupdateClock clock) {
  Lock lock;
  sClock = clock ? clock : system_seconds;
}

// libcurl in place of WinHTTP: HTTPS only (redirects too, as WinHTTP never follows one from HTTPS
// to HTTP), the peer's certificate and name verified, no cookie engine, the same user agent,
// headers and timeouts (name lookup and connect share one 12 s bound; an answer idle for 8 s ends
// the transfer). A "host:port" address reaches that port, where WinHTTP always took 443; the
// release address names none. Files open through the OS layer's strict UTF-8 open.
int qzupdate_net_fetch(const char* address, char* buffer, size_t capacity, size_t* received) {
  if (received) *received = 0;
  if (!address || !buffer || capacity == 0 || strncmp(address, "https://", 8) != 0) return -1;
  const char* host = address + 8;
  const char* slash = strchr(host, '/');
  if (!slash || slash == host || size_t(slash - host) > 127 || strlen(slash) > 511) return -1;
  buffer[0] = 0;
  pthread_once(&sCurlOnce, curl_start);
  if (!sCurlReady) return -1;
  if (qzupdate_cancelled()) return -2;
  Transfer t{curl_easy_init(), buffer, capacity, 0, false, false, false};
  if (!t.easy) return -1;
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/vnd.github+json");
  curl_slist* both = headers ? curl_slist_append(headers, "X-GitHub-Api-Version: 2022-11-28") : nullptr;
  int result = -1;
  if (both) {
    headers = both;
    curl_easy_setopt(t.easy, CURLOPT_URL, address);
    curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(t.easy, CURLOPT_USERAGENT, "Vantrel-update-check");
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, 12000L);
    curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_TIME, 8L);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFOFUNCTION, check_cancel);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(t.easy, CURLOPT_NOPROGRESS, 0L);
    result = run_transfer(&t);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(t.easy);
  buffer[std::min(t.received, capacity - 1)] = 0;
  if (received) *received = t.received;
  return result;
}
