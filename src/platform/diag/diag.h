// Developer diagnostics switched by environment variables: the diagnostics run, the latency
// trace, the sampling profiler, the float-state checks and the RAM dumps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Diagnostics run ----

// Frame statistics: one record for the current window, one for the run, one per area.
struct QzdiagStats {
  uint32_t frames;
  uint32_t slow;         // intervals of at least 42 ms
  uint32_t hitch;        // intervals of at least 100 ms
  uint32_t cadence[4];   // by length in 1/60 s periods: 1, 2, 3, 4 or more
  uint64_t interval_ns;
  uint64_t busy_ns;      // game-thread CPU time over the intervals
  uint64_t max_ns;
  uint32_t histogram[256];  // whole milliseconds; 255 ms or more in the last bucket
};

// The game area a frame belongs to.
struct QzdiagAreaKey {
  uint32_t in_field, in_event, in_battle;
  uint32_t field_id, room_id;
  uint32_t event_major, event_minor, event_sub;
};

// Reads one 32-bit guest word: 1 and the word, or 0.
using QzdiagReader = int (*)(uint32_t address, uint32_t* out, void* user);

// 0 or 1, decided once: QZPC_DIAG starting "0" or "1", else whether this is a player run.
int qzdiag_active();
// Writes the report's header and hooks the run into the frame boundary and the process exit.
void qzdiag_startup(const char* executable_path);
// The header's disc line once the loader took the executable (a refusal writes its own).
void qzdiag_image_loaded();
// The exit summary and the clean-exit line; once, only after a start. 1 when it ran.
int qzdiag_shutdown();

void qzdiag_stats_add(QzdiagStats* stats, uint64_t interval_ns, uint64_t busy_ns);
// Upper bound in whole ms of the percent-th percentile; 0 for an empty record, 256 past the last bucket.
uint32_t qzdiag_stats_percentile_ms(const QzdiagStats* stats, uint32_t percent);
int qzdiag_area_read_with(QzdiagAreaKey* key, QzdiagReader read, void* user);
int qzdiag_area_read(QzdiagAreaKey* key);
int qzdiag_area_equal(const QzdiagAreaKey* a, const QzdiagAreaKey* b);
void qzdiag_area_format(const QzdiagAreaKey* key, char* buffer, size_t size);
// A text as the log shows values from outside (the environment, a display's name): control
// characters as "\n", "\r", "\t" or "\xNN", a backslash doubled, so that it writes no line of its own.
std::string qzdiag_escaped(const char* text);
// The same into `out` (`size` bytes, terminated), cut before the escape that would not fit; no
// allocation, for a crash's lines.
void qzdiag_escape_into(const char* text, char* out, size_t size);
// Copies text with the user's home folders and user names replaced by "~" and "<user>".
void qzdiag_redact(const char* text, char* buffer, size_t size);
// The header's environment line from its entries ("NAME=value", redacted), within `size` bytes:
// each entry escaped (control characters as "\n", "\r", "\t" or "\xNN", a backslash doubled),
// long values cut where the entries after them would not fit; entries that do not fit are left out,
// and the line then ends "… and N more".
void qzdiag_environment_text(const std::vector<std::string>& entries, char* out, size_t size);
// Installs the reader of area keys (null restores the live guest memory).
void qzdiag_use_memory(QzdiagReader read, void* user);
// One guest word through the installed reader: 1 and the word, or 0.
int qzdiag_read_word(uint32_t address, uint32_t* out);
// Test seam: the clocks of the per-flip step (null restores the host clocks).
void qzdiag_use_clocks(uint64_t (*now_ns)(), int (*thread_cpu_ns)(uint64_t* out));

// ---- Input-to-photon latency trace ----

struct QzlatHist {
  uint64_t count, sum, max;
  uint32_t buckets[400];  // 0.25 ms each
};

// The counters of a window or of the run.
struct QzlatCounters {
  uint64_t frames;
  uint64_t platform_blanks;
  uint64_t swaps_within_1ms;
  uint64_t pad_reads;
  uint64_t pad_held_back;
  QzlatHist pad_to_blank, pad_to_handoff, handoff_to_swap, swap_block, swap_to_blank, swap_interval,
      event_age;
};

// The vertical-blank source: the blank after a swap return, or 0 when it has none.
using QzlatBlankSource = uint64_t (*)(uint64_t swap_ret_ns, uint64_t reserved, void* user);

int qzlat_enabled();
int qzlat_install();
void qzlat_pad_read(uint64_t now_ns, uint64_t pump_ns, int pumped);
void qzlat_handoff(uint64_t t);
void qzlat_rt_start();
void qzlat_rt_begin(uint64_t t);
void qzlat_pre_swap();
void qzlat_rt_swap(uint64_t call_ns, uint64_t ret_ns);
void qzlat_rt_end(uint64_t t);
void qzlat_inline_swap(uint64_t handoff_ns, uint64_t call_ns, uint64_t ret_ns);
// The window's (run = 0) or the run's summary text; 0 when there is nothing or size < 64.
int qzlat_format(char* buffer, size_t size, int run, int reset);
void qzlat_diag_attach();
uint32_t qzlat_hist_add(QzlatHist* hist, uint64_t value_ns);
uint64_t qzlat_hist_percentile_ns(const QzlatHist* hist, uint32_t percent);
uint64_t qzlat_grid_after(uint64_t phase_ns, uint64_t period_ns, uint64_t t);
void qzlat_use_blank_source(QzlatBlankSource source, void* user);
void qzlat_test_start(const char* csv_path);
void qzlat_test_stop();
const QzlatCounters* qzlat_total();

// ---- Sampling profiler and float-state checks ----

void qzpc_profile_flip(uint32_t frame);
// Restores the console float mode when a host call changed it.
void qzpc_fpu_check(const char* label);
// Logs the float state when QZPC_FPU_LOG is set.
void qzpc_fpu_state_log(const char* label);

// ---- RAM dumps ----

void qzpc_state_dump_request(uint32_t frame);
void qzpc_state_dump_flip(uint32_t frame);
// The file a dump of `frame` is written to (from QZPC_DUMP_RAM, read once); false without one.
bool qzpc_state_dump_path(uint32_t frame, char* out, size_t size);
// Admits one 31 MiB dump under the run's cap, or ends the run; the bytes admitted in all.
uint64_t qzpc_dump_ram_admit(const char* path);

// ---- State capture ----

// Once per game-tick frame (counted from 1): reads QZPC_CAPTURE_STATE on the first call and checks
// its predicate; ends the run with exit code 1 when the described moment is missed.
void qzpc_capture_state_flip(uint32_t frame);
// 1 when a capture is set and `frame` is the frame it matched.
int qzpc_capture_state_wanted(uint32_t frame);
// 1 when the renderer should draw the current frame even where it would skip it.
int qzpc_capture_state_draw();
// -1 without a capture; 1 when it matched at an earlier frame, else 0.
int qzpc_capture_state_gate(uint32_t frame);
// The command-menu predicate over the battle work record: 1 with the menu's counter, or 0.
int captureBattleMenu(uint32_t* counter);
