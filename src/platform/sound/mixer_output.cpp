// Audio output and pacing: who asks the mixer for audio and when (the SDL device's callback, the
// "qzsnd-pacer" thread without a device, or the kernel's VBLANK clock in virtual or muted mode),
// the mixer lock, the user volume and latency settings, and the diagnostic counters and events.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/os/exit_handlers.h"
#include "platform/sdl/sdl.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"

namespace {

std::mutex mixer_mutex;
bool opened = false;
bool offline = false;
bool virtual_mode = false;
std::atomic<int> muted{0};
uint32_t device = 0;
bool audio_started = false;  // SDL's audio subsystem
uint64_t device_buffer_ns = 0;
std::thread pacer;
std::atomic<bool> pacer_run{false};
std::atomic<bool> pacer_ended{false};
int latency = 1;
std::atomic<float> user_volume{1.0f};
std::atomic<float> master_gain{1.0f};
std::atomic<uint64_t> frames_rendered{0};
uint64_t virtual_acc = 0;
float scratch[kSndRenderFrames * 2];
float muted_scratch[kSndRenderFrames * 2];

// Counters read by the poll.
struct Stats {
  std::atomic<uint64_t> callbacks{0}, late{0}, slow{0}, lock_waits{0}, clipped{0}, callback_ns{0};
  std::atomic<uint64_t> underruns{0}, underrun_frames{0};
  std::atomic<uint64_t> max_callback{0}, max_gap{0}, max_lock{0}, max_underrun{0}, peak_milli{0};
  uint64_t last_callback_start = 0;  // the callback's own thread
};
Stats stats;

// The event ring: 32 entries and a running write count.
constexpr uint32_t kRing = 32;
std::mutex event_mutex;
QzsndDiagEvent ring[kRing];
uint32_t written = 0, read_count = 0;

void raise_max(std::atomic<uint64_t>& slot, uint64_t value) {
  uint64_t old = slot.load(std::memory_order_relaxed);
  while (value > old && !slot.compare_exchange_weak(old, value, std::memory_order_relaxed)) {
  }
}

const char* latency_name(int l) { return l == 0 ? "low" : l == 2 ? "safe" : "normal"; }

// Scales a rendered block by the user volume into the device's buffer. SDL2 has no stream gain,
// so the volume is applied here, after the dump and hash saw the block.
void to_device(float* dst, const float* src, uint32_t frames) {
  const float v = user_volume.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < frames * 2; ++k) dst[k] = src[k] * v;
}

void audio_cb(void*, uint8_t* bytes, int len) {
  const uint32_t frames = static_cast<uint32_t>(len) / 8;
  float* out = reinterpret_cast<float*>(bytes);
  if (muted.load(std::memory_order_acquire)) {
    memset(bytes, 0, static_cast<size_t>(len));
    return;
  }
  const uint64_t start = qz_os_now_ns();
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(frames - done, kSndRenderFrames);
    qzsnd_render(scratch, n);
    to_device(out + done * 2, scratch, n);
    done += n;
  }
  const uint64_t end = qz_os_now_ns();
  const uint64_t took = end - start;
  stats.callbacks.fetch_add(1, std::memory_order_relaxed);
  stats.callback_ns.fetch_add(took, std::memory_order_relaxed);
  raise_max(stats.max_callback, took);
  if (stats.last_callback_start) {
    const uint64_t gap = start - stats.last_callback_start;
    if (gap <= 1999999999ull) {
      raise_max(stats.max_gap, gap);
      if (device_buffer_ns && gap > device_buffer_ns * 7 / 4) {
        stats.late.fetch_add(1, std::memory_order_relaxed);
        qzsnd_diag_event(1, static_cast<uint32_t>(gap / 1000), static_cast<uint32_t>(device_buffer_ns / 1000));
      }
    }
  }
  stats.last_callback_start = start;
  const uint64_t produced = uint64_t(frames) * 1000000000ull / 48000;
  if (took * 10 >= produced * 8) {
    stats.slow.fetch_add(1, std::memory_order_relaxed);
    qzsnd_diag_event(2, static_cast<uint32_t>(took / 1000), static_cast<uint32_t>(produced / 1000));
  }
}

void pacer_main() {
  qz_os_thread_float_defaults();
  pthread_setname_np(pthread_self(), "qzsnd-pacer");
  static float buffer[480 * 2];
  uint64_t deadline = qz_os_now_ns();
  while (pacer_run.load(std::memory_order_acquire)) {
    if (!muted.load(std::memory_order_acquire)) qzsnd_render(buffer, 480);
    deadline += 10000000ull;
    const uint64_t now = qz_os_now_ns();
    if (deadline > now) {
      // qz_os_now_ns is CLOCK_MONOTONIC, so its deadline is an absolute time of that clock.
      timespec ts{static_cast<time_t>(deadline / 1000000000ull), static_cast<long>(deadline % 1000000000ull)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
      }
    } else {
      deadline = now;  // late: no catch-up
    }
  }
  pacer_ended.store(true, std::memory_order_release);
}

// How long the device's close is waited for. SDL's close waits for the device's thread, which
// waits for the device to take its last buffer: a device that stays blocked would hold the
// program's exit for ever. The audio subsystem's stop at exit gets as long.
constexpr auto kCloseWait = std::chrono::milliseconds(1000);

// Runs `work` on a thread of its own named `name`, waiting for it at most kCloseWait: true when
// it ended in time; otherwise it is left running (the process ends it at exit).
bool run_bounded(const char* name, void (*work)(uint32_t), uint32_t arg) {
  struct Run {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto state = std::make_shared<Run>();
  std::thread runner([state, name, work, arg] {
    qz_os_thread_float_defaults();
    pthread_setname_np(pthread_self(), name);
    work(arg);
    std::lock_guard<std::mutex> lock(state->m);
    state->done = true;
    state->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(state->m);
  if (state->cv.wait_for(lock, kCloseWait, [&] { return state->done; })) {
    lock.unlock();
    runner.join();
    return true;
  }
  lock.unlock();
  runner.detach();
  return false;
}

// Closes the device within kCloseWait; a close that does not end in time is said in the log.
bool close_device_bounded(uint32_t id) {
  if (run_bounded("qzsnd-close", qz_sdl_audio_close, id)) return true;
  fprintf(stderr,
          "qzsnd: the sound device did not close within %lld ms (its output is blocked); going on without "
          "waiting for it\n",
          static_cast<long long>(kCloseWait.count()));
  return false;
}

// Stops SDL's audio at exit within kCloseWait.
// Mend: SDL's device watcher (the ALSA driver's hotplug thread) runs at the lowest
// priority and was left to the process's end, whose last thread it then was: on a loaded machine
// it took minutes to tear the process down after the log's last line, the save folders' locks
// held all the while. It ends with the audio subsystem here.
void quit_audio_bounded() {
  if (run_bounded("qzsnd-quit", [](uint32_t) { qz_sdl_audio_quit(); }, 0)) return;
  fprintf(stderr, "qzsnd: SDL's audio did not stop within %lld ms; going on without waiting for it\n",
          static_cast<long long>(kCloseWait.count()));
}

// How long the exit waits for the pacer to stop: it renders under the mixer's lock, which a game
// thread the quit layer parked may hold for good.
constexpr auto kPacerStopWait = std::chrono::milliseconds(1000);

// Stops the pacer; at exit it is waited for at most kPacerStopWait, and left running (the process
// ends it) when it does not stop in time.
void stop_pacer(bool at_exit) {
  if (!pacer.joinable()) return;
  pacer_run.store(false, std::memory_order_release);
  if (at_exit) {
    // Mend: the exit's join had no bound, and a pacer waiting for the mixer's lock that a parked
    // game thread holds kept the run from ending.
    const uint64_t until = qz_os_now_ns() + uint64_t(std::chrono::nanoseconds(kPacerStopWait).count());
    while (!pacer_ended.load(std::memory_order_acquire) && qz_os_now_ns() < until) qz_os_sleep_ns(1000000);
    if (!pacer_ended.load(std::memory_order_acquire)) {
      pacer.detach();
      fprintf(stderr,
              "qzsnd: the pacer did not stop within %lld ms (it waits for the mixer's lock); going on without "
              "waiting for it\n",
              static_cast<long long>(kPacerStopWait.count()));
      return;
    }
  }
  pacer.join();
}

// Stops the render drivers: the pacer thread and the device's callback thread; at exit SDL's audio
// too, once no device is left closing.
void stop_drivers(bool at_exit) {
  stop_pacer(at_exit);
  bool closed = true;
  if (device) {
    closed = close_device_bounded(device);
    device = 0;
  }
  if (at_exit && audio_started && closed) {
    audio_started = false;
    quit_audio_bounded();
  }
}

void stop_drivers_at_exit() { stop_drivers(true); }

void start_pacer() {
  pacer_ended.store(false, std::memory_order_release);
  pacer_run.store(true, std::memory_order_release);
  pacer = std::thread(pacer_main);
}

// Frames of device buffer by latency: low 256 (5.3 ms), normal 1,024 (21.3 ms), safe 2,048.
constexpr int kDeviceFrames[3] = {256, 1024, 2048};

}  // namespace

void qzsnd_lock() { mixer_mutex.lock(); }
bool qzsnd_try_lock() { return mixer_mutex.try_lock(); }
void qzsnd_unlock() { mixer_mutex.unlock(); }
void qzsnd_add_frames(uint32_t frames) { frames_rendered.fetch_add(frames, std::memory_order_relaxed); }
float qzsnd_master() { return master_gain.load(std::memory_order_relaxed); }
bool qzsnd_is_virtual() { return virtual_mode; }
bool qzsnd_has_device() { return device != 0; }
int qzsnd_latency() { return latency; }
float qzsnd_user_volume() { return user_volume.load(std::memory_order_relaxed); }
int qzsnd_device_frames(int l) { return kDeviceFrames[l < 0 || l > 2 ? 1 : l]; }

int qzsnd_open() {
  if (opened) return offline || device ? 0 : -1;
  opened = true;
  // A run that ends without a shutdown stops the render threads before the statics go.
  static const bool at_exit = QZ_OS_AT_EXIT(stop_drivers_at_exit) == 0;
  (void)at_exit;
  if (qz_os_virtual_clock()) {
    offline = true;
    virtual_mode = true;
    const char* live = getenv("QZPC_LOCKSTEP_LIVE");
    if (!(live && strcmp(live, "1") == 0)) return 0;
  }
  const char* second = virtual_mode ? "retaining virtual audio clock" : "pacing without a device";
  qz_sdl_set_hint("SDL_ANDROID_LOW_LATENCY_AUDIO", latency == 0 ? "1" : "0");
  if (qz_sdl_audio_init() != 0) {
    fprintf(stderr, "qzsnd: SDL audio init failed: %s; %s\n", qz_sdl_error(), second);
    if (!virtual_mode) start_pacer();
    return -1;
  }
  audio_started = true;
  QzSdlAudioSpec spec;
  // SDL2 takes a buffer size at open time in place of SDL3's stream; the virtual device with no
  // callback is fed through SDL's queue.
  device = qz_sdl_audio_open(48000, 2, qzsnd_device_frames(latency), virtual_mode ? nullptr : audio_cb, nullptr, &spec);
  if (!device) {
    fprintf(stderr, "qzsnd: no audio device (%s); %s\n", qz_sdl_error(), second);
    if (!virtual_mode) start_pacer();
    return -1;
  }
  char name[256];
  if (!qz_sdl_audio_default_name(name, sizeof name)) snprintf(name, sizeof name, "?");
  const std::string shown = qzdiag_escaped(name);
  const char* driver = qz_sdl_audio_driver();
  if (spec.rate > 0 && spec.buffer_frames > 0) {
    device_buffer_ns = uint64_t(spec.buffer_frames) * 1000000000ull / uint64_t(spec.rate);
    fprintf(stderr,
            "qzsnd: output \"%s\" via %s: device %d Hz, %d ch, %s, buffer %d frames (%.1f ms); mixer %d Hz stereo "
            "float\n",
            shown.c_str(), qzdiag_escaped(driver ? driver : "?").c_str(), spec.rate, spec.channels, spec.format,
            spec.buffer_frames, double(device_buffer_ns) / 1e6, 48000);
    fprintf(stderr, "qzsnd: audio.latency=%s: the platform's low-latency path %s%s\n", latency_name(latency),
            latency == 0 ? "requested" : "not requested",
            latency == 2 ? " (the OpenSL ES output did not open or is not available here)" : "");
  } else {
    fprintf(stderr, "qzsnd: output \"%s\": the device format is not known (%s)\n", shown.c_str(), qz_sdl_error());
  }
  qz_sdl_audio_pause(device, false);
  return 0;
}

void qzsnd_use_offline() {
  opened = true;
  offline = true;
}

void qzsnd_shutdown() {
  stop_drivers(false);
  qzsnd_lock();
  qzsnd_voices_reset();
  qzsnd_unlock();
  opened = offline = virtual_mode = false;
}

void qzsnd_reset_for_test() {
  stop_drivers(false);
  qzsnd_voices_reset_for_test();
  qzsnd_meter_reset_for_test();
  qzsnd_dump_reset_for_test();
  qzsnd_lock();
  qzrev_reset_for_test();
  qzsnd_unlock();
  opened = offline = virtual_mode = false;
  muted.store(0, std::memory_order_relaxed);
  device_buffer_ns = 0;
  latency = 1;
  user_volume.store(1.0f, std::memory_order_relaxed);
  master_gain.store(1.0f, std::memory_order_relaxed);
  frames_rendered.store(0, std::memory_order_relaxed);
  virtual_acc = 0;
  for (std::atomic<uint64_t>* c : {&stats.callbacks, &stats.late, &stats.slow, &stats.lock_waits, &stats.clipped,
                                   &stats.callback_ns, &stats.underruns, &stats.underrun_frames, &stats.max_callback,
                                   &stats.max_gap, &stats.max_lock, &stats.max_underrun, &stats.peak_milli})
    c->store(0, std::memory_order_relaxed);
  stats.last_callback_start = 0;
  std::lock_guard<std::mutex> lock(event_mutex);
  written = read_count = 0;
}

void qzsnd_set_latency(const char* mode) {
  latency = 1;
  if (!mode) return;
  if (strcasecmp(mode, "low") == 0) latency = 0;
  else if (strcasecmp(mode, "safe") == 0) latency = 2;
}

void qzsnd_set_user_volume(float volume) {
  if (!(volume > 0.0f)) volume = 0.0f;  // also a NaN
  if (volume > 1.0f) volume = 1.0f;
  user_volume.store(volume, std::memory_order_relaxed);  // the device callback reads it
}

void qzsnd_set_master(float gain) { master_gain.store(gain, std::memory_order_relaxed); }

uint64_t qzsnd_frames_rendered() { return frames_rendered.load(std::memory_order_relaxed); }
uint64_t qzsnd_frames_snapshot() {
  std::lock_guard<std::mutex> lock(mixer_mutex);
  return frames_rendered.load(std::memory_order_relaxed);
}

void qzsnd_virtual_tick() {
  const bool is_muted = muted.load(std::memory_order_acquire) != 0;
  if (!virtual_mode && !is_muted) return;
  virtual_acc += 48048000ull;
  uint64_t frames = virtual_acc / 60000;
  virtual_acc %= 60000;
  while (frames > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kSndRenderFrames));
    if (virtual_mode) {
      qzsnd_render(scratch, n);
      if (device) {
        float out[kSndRenderFrames * 2];
        to_device(out, scratch, n);
        qz_sdl_audio_queue(device, out, n * 8);
      }
    } else {
      qzsnd_render(muted_scratch, n);
    }
    frames -= n;
  }
}

void qzsnd_set_frame_driven(int on) {
  if (virtual_mode) return;
  if (!on) virtual_acc = 0;
  fprintf(stderr, "qzsnd: %s at %llu frames rendered\n",
          on ? "muted, rendering per VBLANK period" : "device plays in real time",
          static_cast<unsigned long long>(qzsnd_frames_rendered()));
  muted.store(on != 0, std::memory_order_release);
}

void qzsnd_diag_event(int kind, uint32_t value_us, uint32_t detail) {
  std::lock_guard<std::mutex> lock(event_mutex);
  QzsndDiagEvent& e = ring[written % kRing];
  e.time_ns = qz_os_now_ns();
  e.kind = static_cast<uint32_t>(kind);
  e.value1 = value_us;
  e.value2 = detail;
  e.pad = 0;
  ++written;
}

void qzsnd_diag_note_render(uint32_t clipped, float peak) {
  stats.clipped.fetch_add(clipped, std::memory_order_relaxed);
  if (peak > 0.0f) raise_max(stats.peak_milli, peak >= 1000.0f ? 1000000ull : uint64_t(peak * 1000.0f));
}

void qzsnd_diag_note_lock_wait(uint64_t ns) {
  if (ns < 1000000ull) return;
  stats.lock_waits.fetch_add(1, std::memory_order_relaxed);
  raise_max(stats.max_lock, ns);
  qzsnd_diag_event(3, static_cast<uint32_t>(ns / 1000), 0);
}

void qzsnd_diag_note_underrun(uint32_t frames, SndCategory category) {
  stats.underruns.fetch_add(1, std::memory_order_relaxed);
  stats.underrun_frames.fetch_add(frames, std::memory_order_relaxed);
  raise_max(stats.max_underrun, uint64_t(frames) * 1000000000ull / 48000);
  qzsnd_diag_event(4, static_cast<uint32_t>(uint64_t(frames) * 1000000ull / 48000), static_cast<uint32_t>(category));
}

uint32_t qzsnd_diag_poll(QzsndDiagSnapshot* out) {
  memset(out, 0, sizeof *out);
  out->output_active = device != 0 && !virtual_mode;
  out->device_buffer_us = static_cast<uint32_t>(device_buffer_ns / 1000);
  out->callbacks = stats.callbacks.load(std::memory_order_relaxed);
  out->late_callbacks = stats.late.load(std::memory_order_relaxed);
  out->slow_renders = stats.slow.load(std::memory_order_relaxed);
  out->lock_waits = stats.lock_waits.load(std::memory_order_relaxed);
  out->clipped_samples = stats.clipped.load(std::memory_order_relaxed);
  out->render_ns_sum = stats.callback_ns.load(std::memory_order_relaxed);
  out->stream_gaps = stats.underruns.load(std::memory_order_relaxed);
  out->silent_samples = stats.underrun_frames.load(std::memory_order_relaxed);
  out->max_render_ns = stats.max_callback.exchange(0, std::memory_order_relaxed);
  out->max_callback_gap_ns = stats.max_gap.exchange(0, std::memory_order_relaxed);
  out->max_other_ns = stats.max_lock.exchange(0, std::memory_order_relaxed);
  out->max_stream_gap_ns = stats.max_underrun.exchange(0, std::memory_order_relaxed);
  out->peak = static_cast<float>(stats.peak_milli.exchange(0, std::memory_order_relaxed)) / 1000.0f;
  std::lock_guard<std::mutex> lock(event_mutex);
  if (written - read_count > kRing) read_count = written - kRing;
  uint32_t n = 0;
  while (read_count != written && n < 16) out->events[n++] = ring[read_count++ % kRing];
  out->event_count = n;
  return read_count;
}
