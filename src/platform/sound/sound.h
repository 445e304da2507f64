// The sound engine, audio middleware back ends and movies, as far as other parts call them.
#pragma once
#include <cstdint>

// Sound-processor memory allocation: (name, size, flags) -> an address in the emulated 2 MB
// sound-processor memory, or 0.
uint32_t func_0050b690(uint32_t name, uint32_t size, uint32_t flags);

// Playback by file name ("VOL:" + name): the next playback handle of a sound object, starting a
// handle on a file, starting a sound object on a file.
void* func_0054d390(void* sound, const char* name);
void func_0054b2e8(void* handle, const char* name);
void func_0054d0a0(void* sound, const char* name);
// The movie service's start: (player, movie name, loop flag) -> the player's new status.
int32_t qzpc_movie_start(uint32_t player, const char* name, int32_t loop);

// Platform start-up's settings of the mixer: the user volume (clamped to 0..1), the output
// latency mode ("low", "normal", "safe"; null or anything else is normal), the per-VBLANK render
// step and the switch of the muted frame-driven mode that the frame boundary's hooks call.
void qzsnd_set_user_volume(float volume);
void qzsnd_set_latency(const char* mode);
void qzsnd_virtual_tick();
void qzsnd_set_frame_driven(int on);

// One audio event of the mixer's diagnostic snapshot.
struct QzsndDiagEvent {
  uint64_t time_ns;  // on the qz_os_now_ns clock
  uint32_t kind;     // 1 late callback, 2 slow render, 3 lock wait, 4 stream gap
  uint32_t value1;   // µs
  uint32_t value2;   // µs, or the sound category for kind 4
  uint32_t pad;
};
static_assert(sizeof(QzsndDiagEvent) == 24);

// The mixer's counters for the diagnostics run; the maxima and the peak are since the last poll.
struct QzsndDiagSnapshot {
  uint32_t output_active;
  uint32_t device_buffer_us;
  uint64_t callbacks;
  uint64_t late_callbacks;
  uint64_t slow_renders;
  uint64_t lock_waits;
  uint64_t clipped_samples;
  uint64_t render_ns_sum;
  uint64_t stream_gaps;
  uint64_t silent_samples;  // at 48 kHz
  uint64_t max_render_ns;
  uint64_t max_callback_gap_ns;
  uint64_t max_other_ns;
  uint64_t max_stream_gap_ns;
  float peak;
  QzsndDiagEvent events[16];
  uint32_t event_count;
};
// Fills the snapshot (zeroed first) and clears the since-last-poll maxima.
void qzsnd_diag_poll(QzsndDiagSnapshot* out);
