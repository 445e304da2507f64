// The release check: at most once a day after a success (every three hours after a failure) and
// only when switched on, a detached worker asks the release service for the latest published
// release and keeps the answer for the settings screen and the start-up notice. It never downloads
// or installs anything.
#pragma once
#include <cstddef>
#include <cstdint>

struct QzupdateVersion {
  int32_t major, minor, patch;  // patch 0 when the text has none
};

// The remembered result, in memory and in the cache file "vantrel.update".
struct QzupdateCache {
  int64_t checked;  // seconds since 1970 UTC of the last attempt that was not cancelled
  int32_t ok;       // 1 when that attempt got and understood an answer
  char latest[32];  // tag of the newest regular release seen, empty when none
};

// What qzupdate_get fills.
struct QzupdateStatus {
  uint32_t enabled;
  uint32_t state;    // 0 no answer yet, 1 no newer release, 2 newer release available
  uint32_t running;  // a check is in progress
  uint32_t failed;   // the last attempt of this run failed or its thread did not start
  char latest[32];
  char page[200];    // web address of the release page of that tag
  int64_t checked;
};
static_assert(sizeof(QzupdateStatus) == 256);

// The fetch: address, body buffer, capacity, bytes received; 0, -1 failure, -2 cancelled.
using QzupdateFetch = int (*)(const char* address, char* buffer, size_t capacity, size_t* received);
using QzupdateClock = int64_t (*)();

void qzupdate_init(const char* data_folder, const char* current_version);
int qzupdate_enabled();
int qzupdate_set_enabled(int on);
int qzupdate_get(QzupdateStatus* out);
int qzupdate_check_now();
void qzupdate_cancel();
int qzupdate_wait(int milliseconds);
int qzupdate_cancelled();
int qzupdate_due(int64_t checked, int32_t ok, int64_t now);
int qzupdate_parse_version(const char* text, QzupdateVersion* out);
int qzupdate_compare(const QzupdateVersion* a, const QzupdateVersion* b);
int qzupdate_parse_release(const char* body, size_t length, char* tag, size_t capacity);
int qzupdate_cache_read(const char* data_folder, QzupdateCache* out);
int qzupdate_cache_write(const char* data_folder, const QzupdateCache* cache);
int qzupdate_net_fetch(const char* address, char* buffer, size_t capacity, size_t* received);
// Replace the fetch function and the clock (null restores the default).
void qzupdate_set_fetch(QzupdateFetch fetch);
void qzupdate_set_clock(QzupdateClock clock);
