// Crash-report archives and the crash notice.
#pragma once
#include <cstddef>
#include <cstdint>

// What a caller fills to build one report.
struct CrashReportRequest {
  const char* support_dir;  // the settings file's folder, required
  const char* mods_dir;
  const char* packs_dir;
  const char* save_dir;
  int32_t include_saves;
  const char* version;      // null or empty: "unknown"
  const char* build_id;     // null or empty: "unknown"
  int64_t time;             // seconds since 1970, 0 for now
  int64_t log_limit;        // bytes per log member, 0 for 2 MiB
};

// Builds one report: 0 with the zip's path in `out`, or -1 with a short reason in `error`.
int qzreport_create(const CrashReportRequest* request, char* out, size_t out_size, char* error,
                    size_t error_size);
// 1 when a crash notice is due for the folder, else 0.
int qzreport_pending(const char* support_dir);
// Acknowledges the current crash stamp: 0 or -1.
int qzreport_ack(const char* support_dir);
// "<folder>/crash-reports": 0, or -1 when the folder is null or the result does not fit.
int qzreport_folder(const char* support_dir, char* out, size_t size);
