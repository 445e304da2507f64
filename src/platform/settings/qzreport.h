// Crash-report archives and the crash notice: one zip in the "crash-reports" folder beside the
// settings file with a summary, the logs, the filtered settings, the mod and pack listings, crash
// dumps and, only when asked, the saves; user names and the home folder are replaced in every text
// member. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// What the caller fills in for one report.
struct CrashReportRequest {
  const char* support_folder;  // required: the folder of the settings file
  const char* mods_folder;
  const char* packs_folder;
  const char* save_folder;
  int32_t include_saves;       // non-zero: the save folder's tree goes in
  const char* version;         // null or empty: "unknown"
  const char* build_id;        // null or empty: "unknown"
  int64_t time;                // seconds since 1970, 0 for now
  uint64_t log_limit;          // bytes per log member, 0 for 2 MiB
};

// Builds one report; 0 with the archive's path in `out`, or -1 with a short reason in `error`.
int qzreport_create(const CrashReportRequest* request, char* out, size_t out_size, char* error, size_t error_size);
// The latest modification time (seconds) of the crash files of the folder; 0 when none.
int64_t qzreport_crash_stamp(const char* support_folder);
// 1 when a crash notice is due (a crash newer than the acknowledged one), else 0.
int qzreport_pending(const char* support_folder);
// Acknowledges the current crash stamp; 0 or -1.
int qzreport_ack(const char* support_folder);
// The crash-reports folder of the support folder into `out`; 0, or -1 when it does not fit.
int qzreport_folder(const char* support_folder, char* out, size_t size);
// Copies text with the home folder replaced by "~" and the user name by "<user>"; the output length.
size_t qzreport_redact(const char* text, size_t length, char* out, size_t capacity);
// Fixes the identity the redaction replaces (null for empty) instead of reading the environment.
void qzreport_redact_identity(const char* home, const char* user);
// Copies settings text with lines of paths and private values replaced; the output length.
size_t qzreport_filter_settings(const char* text, size_t length, char* out, char* out_end);
// The standard CRC-32 of ZIP continued over more bytes (0 as the first running value).
uint32_t qzreport_crc32(uint32_t crc, const void* bytes, size_t length);
