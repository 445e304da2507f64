// The mixer: 64 voices (streams, sample voices, sources) in four categories, mixed into 48 kHz
// stereo float on the render thread (the audio device's callback, the pacer thread, or the main
// thread per VBLANK), with the master gain, a soft limiter, the audio dump and hash, and the
// counters the diagnostics poll reads. Mixer maths is plain host float: it runs off the main
// thread, where the console float helpers are not used.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kSndRate = 48000;
constexpr int kSndVoices = 64;
constexpr int kSndMaxChannels = 8;
constexpr int kSndTickHooks = 4;
constexpr int kSndCategories = 4;
constexpr uint32_t kSndChunkFrames = 240;    // one mixing step (5 ms)
constexpr uint32_t kSndRenderFrames = 1024;  // the most one render call takes

// 0 music, 1 effects, 2 voice, 3 movie.
using SndCategory = int32_t;

// A decoded mono sample, owned by the caller.
struct SndSample {
  const int16_t* data;
  uint32_t frames;      // not 0
  uint32_t loop_start;
  int32_t loop;         // non-zero: repeats from loop_start at the end
};

// Envelope times in seconds, sustain level 0..1.
struct SndEnvelope {
  float attack, decay, sustain, release, sustain_decay;
};

// A source voice's callback adds its own signal: (user, output chunk, frames, category gain).
using SndSourceFn = void (*)(void* user, float* out, uint32_t frames, float gain);
// A tick hook gets the duration in seconds of every chunk about to be mixed.
using SndTickHook = void (*)(double seconds);

struct SndVoice {
  int32_t kind;  // 0 free, 1 stream, 2 sample voice, 3 source
  int32_t playing;
  int32_t category;
  int32_t channels;
  double rate;
  float gain_l[kSndMaxChannels], gain_r[kSndMaxChannels];
  float prev_l[kSndMaxChannels], prev_r[kSndMaxChannels];
  SndSourceFn source;
  void* user;
  int16_t* ring[kSndMaxChannels];
  uint32_t capacity;               // a power of two
  std::atomic<uint32_t> write_pos;  // published by the producer (release)
  std::atomic<uint32_t> consumed;   // published by the mixer (release)
  uint32_t delay;
  uint32_t read_pos;
  double fraction;
  int32_t started;
  uint32_t underrun;
  const SndSample* sample;
  uint32_t sample_pos;
  int32_t interp;  // 1 four-point table, 0 linear
  uint32_t phase;
  uint32_t step;
  int32_t done;
  int32_t env_state;  // 0 ended, 1 attack, 2 decay, 3 sustain, 4 release
  float level;
  float attack_step, decay_factor, release_factor, sustain_level, sustain_decay_factor;
  float dry_l, dry_r, send_l, send_r;
};

// ---- Output and pacing ----
int qzsnd_open();
void qzsnd_use_offline();
void qzsnd_shutdown();
// Puts the sound engine back in the state a new process starts in, for a test's forked child,
// which inherits what the parent's earlier tests left: no output open (the render drivers
// stopped), no voice, reverb or tick hook, the gains, settings and counters at their start
// values, and the switches read once from the environment (the dump, the hash, the flip window,
// the meter, the sound log, the sample interpolation) not read yet.
void qzsnd_reset_for_test();
void qzsnd_set_master(float gain);
float qzsnd_user_volume();
int qzsnd_latency();  // 0 low, 1 normal, 2 safe
uint64_t qzsnd_frames_rendered();
uint64_t qzsnd_frames_snapshot();
// The device buffer the mixer asks SDL for, by latency setting (frames at 48 kHz).
int qzsnd_device_frames(int latency);
// Writes one diagnostic event into the ring (time now).
void qzsnd_diag_event(int kind, uint32_t value_us, uint32_t detail);
// Counters kept by the renderer for the poll.
void qzsnd_diag_note_render(uint32_t clipped, float peak);
void qzsnd_diag_note_lock_wait(uint64_t ns);
void qzsnd_diag_note_underrun(uint32_t frames, SndCategory category);
// True while the mixer is virtual (renders per VBLANK) / has a device.
bool qzsnd_is_virtual();
bool qzsnd_has_device();

// ---- Voices ----
SndVoice* qzsnd_stream_create(int channels, uint32_t capacity);
SndVoice* qzsnd_sample_create();
SndVoice* qzsnd_source_create(SndSourceFn fn, void* user);
void qzsnd_voice_destroy(SndVoice* v);
void qzsnd_voice_set_rate(SndVoice* v, double rate);
void qzsnd_voice_set_gain(SndVoice* v, int channel, float left, float right);
void qzsnd_voice_set_mix(SndVoice* v, int dry_l, int dry_r, int send_l, int send_r);
void qzsnd_voice_set_category(SndVoice* v, SndCategory category);
void qzsnd_voice_play(SndVoice* v, int on);
uint64_t qzsnd_voices_play(SndVoice* const* voices, int count, int on);
int qzsnd_voice_playing(const SndVoice* v);
int qzsnd_voice_index(const SndVoice* v);
// Lock-free stream data path (one producer).
void qzsnd_stream_write(SndVoice* v, int channel, uint32_t offset, const int16_t* samples, uint32_t count);
void qzsnd_stream_commit(SndVoice* v, uint32_t frames);
uint32_t qzsnd_stream_data(const SndVoice* v);
uint32_t qzsnd_stream_room(const SndVoice* v);
uint32_t qzsnd_stream_consumed(const SndVoice* v);
// Writes clamped to the free room so far (a producer that overran its room).
uint64_t qzsnd_stream_overruns();
void qzsnd_stream_flush(SndVoice* v);
uint32_t qzsnd_stream_discard(SndVoice* v, uint32_t frames);
void qzsnd_stream_set_delay(SndVoice* v, uint32_t frames);
uint32_t qzsnd_stream_delay(const SndVoice* v);
void qzsnd_sample_start(SndVoice* v, const SndSample* sample, double rate, const SndEnvelope* env);
void qzsnd_sample_release(SndVoice* v);
int qzsnd_sample_done(const SndVoice* v);
void qzsnd_set_sample_interp(int mode);
int qzsnd_set_category_gain(SndCategory category, float gain);
float qzsnd_category_gain(SndCategory category);
void qzsnd_add_tick_hook(SndTickHook hook);
double qzsnd_decay_factor(double seconds, double rate);
void qzsnd_cri_gains(int volume, int pan, float* left, float* right);
double qzsnd_db10_amp(int tenths);
double qzsnd_adsr_ln_level(int index);
double qzsnd_adsr_ln_step(int index);
// The step of a pitch: floor(rate * 4096 / 48000 + 0.5) clamped to 0..16383.
uint32_t qzsnd_pitch_step(double rate);
// The sound log ("QZPC_SOUND_LOG" beginning with "1"): "[snd t=N] " + text.
bool qzsnd_log_on();
void qzsnd_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Rendering ----
void qzsnd_render(float* out, uint32_t frames);
void mix_voice(SndVoice* v, float* out, uint32_t frames);
float qzsnd_soft_limit(float x);
// The four-point interpolation table (512 coefficients).
const int16_t* qzsnd_interp_table();

// Inside the mixer: the voice table, tick hooks, category gains and the mixer lock.
SndVoice* qzsnd_voice_table();
void qzsnd_lock();
bool qzsnd_try_lock();
void qzsnd_unlock();
SndTickHook qzsnd_tick_hook(int slot);
// Puts `hook` (or null) in one slot (under the lock): how a test gives back the slots it filled.
void qzsnd_set_tick_hook(int slot, SndTickHook hook);
// Adds frames to the frames-rendered count (under the lock).
void qzsnd_add_frames(uint32_t frames);
float qzsnd_master();
// Frees every voice (under the lock).
void qzsnd_voices_reset();
// Counts the resets: a voice pointer kept across one names a slot another owner may have now.
uint32_t qzsnd_voices_generation();
// The parts of qzsnd_reset_for_test that each unit owns: the voices with the hooks, gains and
// the switches read at a voice's start; the meter; the dump and hash; the reverb (under the lock).
void qzsnd_voices_reset_for_test();
void qzsnd_meter_reset_for_test();
void qzsnd_dump_reset_for_test();
void qzrev_reset_for_test();

// ---- Audio dump and hash ----
FILE* diag_dump_file();
int diag_hash_on();
void diag_hash_write(int final);
void diag_hash_at_exit();
// Hands a limited block to the dump and hash.
void qzsnd_dump_block(const float* block, uint32_t frames);
// Whether either is active (the reverb runs for audio that is recorded).
bool qzsnd_dump_active();

// ---- Reverb (reverb.h has its settings) ----
int qzrev_active();
void qzrev_process(const float* send, float* out, int frames);
