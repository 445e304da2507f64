// Mixer voices: the voice table, streams with their lock-free rings, sample voices with their
// envelopes, sources, category gains, tick hooks and the level tables.
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sound/mixer.h"

namespace {

// Holds a fixed table of voice slots that the mixer walks for each chunk. A create call opens the
// output, claims a free slot under the mixer lock and hands out a pointer into the table; setters
// change the slot under the same lock, and destroy frees it by setting kind to 0. Stream data
// passes without the lock: the writer fills the ring and commits write_pos, and the mixer gives
// room back through consumed. A sample voice is started with its envelope, released, then polled
// until done. The lock is not recursive, so code holding it must not call functions that take it.
SndVoice voices[kSndVoices];
SndTickHook hooks[kSndTickHooks];
float category_gain[kSndCategories] = {1.0f, 1.0f, 1.0f, 1.0f};
int sample_interp = -1;  // -1: not set, read QZPC_SPU_INTERP at the first start
std::atomic<uint64_t> overruns{0};

// The first free slot, zeroed and given its kind (under the lock).
SndVoice* allocate(int kind) {
  for (SndVoice& v : voices) {
    if (v.kind != 0) continue;
    v.write_pos.store(0, std::memory_order_relaxed);
    v.consumed.store(0, std::memory_order_relaxed);
    v.kind = kind;
    v.playing = 0;
    v.category = kind == 2 ? 1 : 0;
    v.channels = 1;
    v.rate = 48000.0;
    for (int c = 0; c < kSndMaxChannels; ++c) {
      v.gain_l[c] = v.gain_r[c] = v.prev_l[c] = v.prev_r[c] = 0.0f;
      // Overwritten without a free: whoever sets kind back to 0 must have called free_rings first.
      v.ring[c] = nullptr;
    }
    v.source = nullptr;
    v.user = nullptr;
    v.capacity = 0;
    v.delay = v.read_pos = 0;
    v.fraction = 0.0;
    v.started = 0;
    v.underrun = 0;
    v.sample = nullptr;
    v.sample_pos = v.phase = 0;
    v.interp = 1;
    v.step = 4096;
    v.done = 0;
    v.env_state = 0;
    v.level = v.attack_step = v.decay_factor = v.release_factor = v.sustain_level = 0.0f;
    v.sustain_decay_factor = 1.0f;
    v.dry_l = v.dry_r = 1.0f;
    v.send_l = v.send_r = 0.0f;
    return &v;
  }
  return nullptr;
}

void free_rings(SndVoice* v) {
  for (int16_t*& r : v->ring) {
    free(r);
    r = nullptr;
  }
}

struct Locked {
  Locked() { qzsnd_lock(); }
  ~Locked() { qzsnd_unlock(); }
};

// Gives at least 2; 3,000 becomes 4,096. The caller's limit of 2^30 keeps the shift from running
// out of bits, which would loop for ever.
uint32_t round_up_pow2(uint32_t n) {
  uint32_t p = 2;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

SndVoice* qzsnd_voice_table() { return voices; }
SndTickHook qzsnd_tick_hook(int slot) { return slot >= 0 && slot < kSndTickHooks ? hooks[slot] : nullptr; }

void qzsnd_set_tick_hook(int slot, SndTickHook hook) {
  if (slot < 0 || slot >= kSndTickHooks) return;
  Locked lock;
  hooks[slot] = hook;
}
int qzsnd_voice_index(const SndVoice* v) { return v ? static_cast<int>(v - voices) : -1; }

namespace {
std::atomic<int> log_switch{-1};  // -1: not read yet
}  // namespace

bool qzsnd_log_on() {
  int on = log_switch.load(std::memory_order_relaxed);
  if (on < 0) {
    const char* e = getenv("QZPC_SOUND_LOG");
    on = e && e[0] == '1';
    log_switch.store(on, std::memory_order_relaxed);
  }
  return on != 0;
}

void qzsnd_log(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  fprintf(stderr, "[snd t=%llu] %s\n", static_cast<unsigned long long>(qzsnd_frames_rendered()), text);
}

// Goes up with each reset, so that a holder of a voice pointer can tell that its slot was cleared.
static std::atomic<uint32_t> voices_generation{0};

// Needs the mixer lock held by the caller, as it frees rings the mixer may be reading; it does not
// take the lock itself.
void qzsnd_voices_reset() {
  voices_generation.fetch_add(1, std::memory_order_relaxed);
  for (SndVoice& v : voices) {
    free_rings(&v);
    v.kind = 0;
    v.playing = 0;
  }
}

void qzsnd_voices_reset_for_test() {
  Locked lock;
  qzsnd_voices_reset();
  for (SndTickHook& h : hooks) h = nullptr;
  for (float& g : category_gain) g = 1.0f;
  sample_interp = -1;
  log_switch.store(-1, std::memory_order_relaxed);
  overruns.store(0, std::memory_order_relaxed);
}

uint32_t qzsnd_voices_generation() { return voices_generation.load(std::memory_order_relaxed); }

SndVoice* qzsnd_stream_create(int channels, uint32_t capacity) {
  if (channels < 1 || channels > kSndMaxChannels || capacity < 2 || capacity > (1u << 30)) return nullptr;
  // Mend: "position mod capacity" is continuous across the 32-bit wrap only for powers of two.
  capacity = round_up_pow2(capacity);
  qzsnd_open();
  Locked lock;
  SndVoice* v = allocate(1);
  if (!v) {
    fprintf(stderr, "qzsnd: %s\n", "no free voice for a stream");
    return nullptr;
  }
  v->channels = channels;
  v->capacity = capacity;
  for (int c = 0; c < channels; ++c) {
    v->ring[c] = static_cast<int16_t*>(calloc(capacity, sizeof(int16_t)));
    if (!v->ring[c]) {
      free_rings(v);
      v->kind = 0;
      return nullptr;
    }
  }
  return v;
}

SndVoice* qzsnd_sample_create() {
  qzsnd_open();
  Locked lock;
  SndVoice* v = allocate(2);
  if (v) v->done = 1;
  return v;
}

SndVoice* qzsnd_source_create(SndSourceFn fn, void* user) {
  if (!fn) return nullptr;
  qzsnd_open();
  Locked lock;
  SndVoice* v = allocate(3);
  if (v) {
    v->source = fn;
    v->user = user;
  }
  return v;
}

void qzsnd_voice_destroy(SndVoice* v) {
  if (!v) return;
  Locked lock;
  if (v->kind == 1 && qzsnd_log_on()) qzsnd_log("stream_destroy v=%d", qzsnd_voice_index(v));
  // qzsnd_stream_write takes no lock, so the stream's writer must have stopped before its rings
  // go.
  free_rings(v);
  v->playing = 0;
  v->kind = 0;
}

uint32_t qzsnd_pitch_step(double rate) {
  // 4,096 is one source frame per output frame at 48 kHz: 44,100 gives 3,763.2, rounded to 3,763.
  // The cap of 16,383 is just under four frames, and a NaN gives 0.
  const double s = std::floor(rate * 4096.0 / 48000.0 + 0.5);
  if (!(s > 0)) return 0;
  return s > 16383 ? 16383u : static_cast<uint32_t>(s);
}

void qzsnd_voice_set_rate(SndVoice* v, double rate) {
  if (!v || std::isnan(rate) || rate < 0) return;
  Locked lock;
  v->rate = rate;
  v->step = qzsnd_pitch_step(rate);
}

void qzsnd_voice_set_gain(SndVoice* v, int channel, float left, float right) {
  if (!v || channel < 0 || channel >= kSndMaxChannels) return;
  Locked lock;
  // The mixer ramps from the previous gain to this one over the next chunk it mixes, which avoids
  // a click.
  v->gain_l[channel] = left;
  v->gain_r[channel] = right;
}

void qzsnd_voice_set_mix(SndVoice* v, int dry_l, int dry_r, int send_l, int send_r) {
  Locked lock;
  v->dry_l = dry_l ? 1.0f : 0.0f;
  v->dry_r = dry_r ? 1.0f : 0.0f;
  v->send_l = send_l ? 1.0f : 0.0f;
  v->send_r = send_r ? 1.0f : 0.0f;
}

void qzsnd_voice_set_category(SndVoice* v, SndCategory category) {
  if (!v || category < 0 || category >= kSndCategories) return;
  Locked lock;
  v->category = category;
}

void qzsnd_voice_play(SndVoice* v, int on) {
  if (!v) return;
  Locked lock;
  // Only the flag changes, so a paused voice goes on from its position. It does not restart a
  // finished sample, whose done stays set.
  v->playing = on != 0;
  if (v->kind == 1 && qzsnd_log_on())
    qzsnd_log("stream_play v=%d on=%d rate=%.1f category=%d", qzsnd_voice_index(v), v->playing, v->rate, v->category);
}

uint64_t qzsnd_voices_play(SndVoice* const* list, int count, int on) {
  // One hold of the lock lets all the voices start in the same chunk, and the count returned is
  // that chunk's first frame.
  Locked lock;
  for (int i = 0; i < count; ++i)
    if (list[i]) list[i]->playing = on != 0;
  return qzsnd_frames_rendered();
}

int qzsnd_voice_playing(const SndVoice* v) { return v ? v->playing : 0; }

uint32_t qzsnd_stream_data(const SndVoice* v) {
  // Unsigned subtraction stays right when the positions wrap: write 5 and consumed 4,294,967,291
  // give 10.
  return v->write_pos.load(std::memory_order_acquire) - v->consumed.load(std::memory_order_acquire);
}
uint32_t qzsnd_stream_room(const SndVoice* v) {
  return v->capacity - v->write_pos.load(std::memory_order_relaxed) + v->consumed.load(std::memory_order_acquire);
}
uint32_t qzsnd_stream_consumed(const SndVoice* v) { return v->consumed.load(std::memory_order_acquire); }
uint64_t qzsnd_stream_overruns() { return overruns.load(std::memory_order_relaxed); }

// Places one channel's samples offset frames after write_pos, unseen by the mixer until
// qzsnd_stream_commit. Every channel is written before the one commit, which must cover only
// frames that fitted.
void qzsnd_stream_write(SndVoice* v, int channel, uint32_t offset, const int16_t* samples, uint32_t count) {
  if (channel < 0 || channel >= v->channels || count == 0) return;
  // Mend: a write past the free room would overwrite frames the mixer has not read yet; it is
  // clamped to the room and counted.
  const uint32_t room = qzsnd_stream_room(v);
  // With 1,000 of 1,024 frames queued the room is 24, so 30 samples at offset 8 are cut to 16.
  // Comparing with room - offset avoids an overflowing sum.
  if (offset >= room || count > room - offset) {
    overruns.fetch_add(1, std::memory_order_relaxed);
    count = offset >= room ? 0 : room - offset;
    if (count == 0) return;
  }
  int16_t* ring = v->ring[channel];
  const uint32_t mask = v->capacity - 1;
  uint32_t at = (v->write_pos.load(std::memory_order_relaxed) + offset) & mask;
  const uint32_t first = count < v->capacity - at ? count : v->capacity - at;
  memcpy(ring + at, samples, first * sizeof(int16_t));
  if (count > first) memcpy(ring, samples + first, (count - first) * sizeof(int16_t));
}

// Release order makes the samples visible before the new position; the amount is not checked
// against the room.
void qzsnd_stream_commit(SndVoice* v, uint32_t frames) { v->write_pos.fetch_add(frames, std::memory_order_release); }

void qzsnd_stream_flush(SndVoice* v) {
  Locked lock;
  const uint32_t w = v->write_pos.load(std::memory_order_acquire);
  // read_pos belongs to the mixer, hence the lock. Setting it to the write position drops all that
  // is queued and gives the writer full room again.
  v->read_pos = w;
  v->consumed.store(w, std::memory_order_release);
  v->fraction = 0.0;
  v->started = 0;
  v->underrun = 0;
}

uint32_t qzsnd_stream_discard(SndVoice* v, uint32_t frames) {
  Locked lock;
  const int32_t queued = static_cast<int32_t>(v->write_pos.load(std::memory_order_acquire) - v->read_pos);
  const uint32_t n = queued <= 0 ? 0 : (frames < uint32_t(queued) ? frames : uint32_t(queued));
  v->read_pos += n;
  v->consumed.store(v->read_pos, std::memory_order_release);
  return n;
}

void qzsnd_stream_set_delay(SndVoice* v, uint32_t frames) {
  Locked lock;
  v->delay = frames;
}
uint32_t qzsnd_stream_delay(const SndVoice* v) { return v->delay; }

double qzsnd_decay_factor(double seconds, double rate) {
  // The constant is ln 0.001: the factor, applied once per frame, brings the level to a thousandth
  // after the given seconds. The loop sums the series of e^x, so seconds * rate must not be 0 and
  // x should be small; 0.5 s at 48,000 Hz gives about 0.99971.
  const double x = -6.907755231484687 / (seconds * rate);
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 13; ++n) {
    term *= x / n;
    sum += term;
  }
  return sum;
}

void qzsnd_set_sample_interp(int mode) {
  Locked lock;
  sample_interp = mode != 0;
}

void qzsnd_sample_start(SndVoice* v, const SndSample* sample, double rate, const SndEnvelope* env) {
  if (!v || !sample || !sample->data || sample->frames == 0) return;
  Locked lock;
  // Only the pointer is kept, so the sample and its data must outlive the voice's use of them.
  v->sample = sample;
  v->sample_pos = 0;
  v->fraction = 0.0;
  v->rate = rate > 0 ? rate : 48000.0;
  if (sample_interp < 0) {
    const char* e = getenv("QZPC_SPU_INTERP");
    sample_interp = !(e && strcmp(e, "linear") == 0);
  }
  v->interp = sample_interp;
  v->phase = 0;
  v->step = qzsnd_pitch_step(v->rate);
  v->done = 0;
  v->env_state = 1;
  v->level = 0.0f;
  if (env) {
    v->attack_step = env->attack <= 0.0005f ? 1.0f : static_cast<float>(1.0 / (env->attack * 48000.0));
    v->decay_factor = env->decay <= 0.0005f ? 0.0f : static_cast<float>(qzsnd_decay_factor(env->decay, 48000.0));
    v->sustain_level = env->sustain;
    // Here no time means hold for ever, so the factor is 1 where the decay and release use 0.
    v->sustain_decay_factor =
        env->sustain_decay > 0.0005f ? static_cast<float>(qzsnd_decay_factor(env->sustain_decay, 48000.0)) : 1.0f;
    v->release_factor = env->release <= 0.0005f ? 0.0f : static_cast<float>(qzsnd_decay_factor(env->release, 48000.0));
  } else {
    // Without an envelope the first step reaches 1, the decay lands at once on a sustain of 1, and
    // a release ends the voice on its next step.
    v->attack_step = 1.0f;
    v->decay_factor = 0.0f;
    v->sustain_level = 1.0f;
    v->sustain_decay_factor = 1.0f;
    v->release_factor = 0.0f;
  }
  v->playing = 1;
  if (qzsnd_log_on()) {
    const SndEnvelope e = env ? *env : SndEnvelope{0, 0, 1, 0, 0};
    qzsnd_log("sample_start v=%d rate=%.2f frames=%u loop=%d/%u atk=%.4f dec=%.4f sus=%.3f susdec=%.2f rel=%.4f",
              qzsnd_voice_index(v), v->rate, sample->frames, sample->loop, sample->loop_start, e.attack, e.decay,
              e.sustain, e.sustain_decay, e.release);
  }
}

void qzsnd_sample_release(SndVoice* v) {
  if (!v) return;
  Locked lock;
  if (v->env_state == 0) return;
  if (qzsnd_log_on())
    qzsnd_log("sample_release v=%d level=%.3f state=%d pos=%u", qzsnd_voice_index(v), v->level, v->env_state,
              v->sample_pos);
  // The level falls from wherever it stands. The mixer does the fading, so a paused voice is not
  // done until it plays again.
  v->env_state = 4;
}

int qzsnd_sample_done(const SndVoice* v) { return !v || v->done; }

int qzsnd_set_category_gain(SndCategory category, float gain) {
  if (category < 0 || category > 3 || !(gain >= 0.0f && gain <= 1.0f)) return -1;
  Locked lock;
  category_gain[category] = gain;
  return 0;
}

float qzsnd_category_gain(SndCategory category) {
  return category >= 0 && category <= 3 ? category_gain[category] : -1.0f;
}

void qzsnd_add_tick_hook(SndTickHook hook) {
  if (!hook) return;
  Locked lock;
  for (SndTickHook& slot : hooks) {
    // A hook already present is not added twice; with every slot taken the call changes nothing.
    if (slot == hook) return;
    if (!slot) {
      slot = hook;
      return;
    }
  }
}

double qzsnd_db10_amp(int tenths) {
  static const double* table = [] {
    static double t[960];
    for (int i = 0; i < 960; ++i) t[i] = std::pow(10.0, -i / 200.0);
    return t;
  }();
  // Steps of a tenth of a decibel: -60 gives 10^-0.3, about 0.501. Positive values count as 0, and
  // below -959 is silence.
  if (tenths > 0) return table[0];
  if (tenths < -959) return 0.0;
  return table[-tenths];
}

double qzsnd_adsr_ln_level(int index) {
  // ln 0 has no finite value, so index 0 stands for a level of 0.001.
  if (index <= 0) return std::log(0.001);
  return std::log((index > 15 ? 15 : index) / 16.0);
}

double qzsnd_adsr_ln_step(int index) {
  // Index 0 would take ln 0. Index 1 gives ln 0.5, about -0.693, and higher ones smaller steps.
  if (index < 1) index = 1;
  if (index > 12) index = 12;
  return std::log(1.0 - std::ldexp(1.0, -index));
}

void qzsnd_cri_gains(int volume, int pan, float* left, float* right) {
  const double a = qzsnd_db10_amp(volume);
  if (pan < -15) pan = -15;
  if (pan > 15) pan = 15;
  // The centre leaves both sides at full level; only the far side is lowered. Pan 5 gives left
  // 10/15 and right the full amplitude.
  if (pan <= 0) {
    *left = static_cast<float>(a);
    *right = static_cast<float>(a * (pan + 15) / 15.0);
  } else {
    *left = static_cast<float>(a * (15 - pan) / 15.0);
    *right = static_cast<float>(a);
  }
}
