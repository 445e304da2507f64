// The optional daily release check.
#pragma once
#include <cstddef>
#include <cstdint>

// What qzupdate_get fills (zeroed first).
struct QzupdateStatus {
  uint32_t enabled;
  uint32_t state;    // 0 no answer yet, 1 no newer release, 2 newer release available
  uint32_t running;  // a check is in progress
  uint32_t failed;   // the last attempt of this run failed
  char latest[32];   // the newest release's tag
  char page[200];    // the release page of that tag
  int64_t checked;   // seconds since 1970 of the last check
};
static_assert(sizeof(QzupdateStatus) == 256 && offsetof(QzupdateStatus, checked) == 248);

// Stores the data folder and the current version and starts a check when enabled and due.
void qzupdate_init(const char* data_dir, const char* version);
int qzupdate_enabled();
// Writes updates.check; the settings write's result.
int qzupdate_set_enabled(int on);
int qzupdate_get(QzupdateStatus* out);
// Starts a check now: 0 when a thread started, -1 otherwise.
int qzupdate_check_now();
