// Mix rendering: tick hooks, voice mixing in chunks of 240 frames under the mixer lock, the
// meter, the reverb send, the master gain and the soft limiter.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/prof_span.h"
#include "platform/sound/mixer.h"

namespace {

// Renders interleaved stereo float at 48 kHz. For each chunk qzsnd_render calls the tick hooks
// without the lock, then takes the mixer lock and lets mix_voice add the playing voices into the
// output. Sample voices also add to the shared send_block, which the reverb turns into more output
// before the lock is released. Once the chunks are done, the whole block gets the master gain and
// the limiter and goes to the dump and the diagnostics. Voices keep their position, envelope and
// last gains between chunks, so a sound carries on across calls.
QzpcProfSpans spans("-");

// The four-point interpolation table: a smooth kernel K with t[j] = K((511 - j) / 256), so that
// phase i weighs the four frames with t[255 - i], t[511 - i], t[256 + i] and t[i]. K is a cubic
// Hermite curve through the telling rows (centre 22,963, 4,807 one frame away falling 64 per
// step, -1 two frames away); each set of four is then scaled to sum to 32,640 around the rows.
struct InterpTable {
  int16_t t[512];
  InterpTable() {
    auto hermite = [](double u, double y0, double y1, double d0, double d1) {
      return (2 * u * u * u - 3 * u * u + 1) * y0 + (u * u * u - 2 * u * u + u) * d0 + (-2 * u * u * u + 3 * u * u) * y1 +
             (u * u * u - u * u) * d1;
    };
    auto kernel = [&](double x) {
      return x <= 1 ? hermite(x, 22963, 4807, 0, -16384) : hermite(x - 1, 4807, -1, -16384, 0);
    };
    bool fixed[512] = {};
    double raw[512];
    for (int j = 0; j < 512; ++j) raw[j] = kernel((511 - j) / 256.0);
    auto fix = [&](int j, int value) {
      t[j] = static_cast<int16_t>(value);
      fixed[j] = true;
    };
    for (int j = 0; j < 8; ++j) fix(j, -1);
    fix(255, 4807);
    fix(256, 4871);
    fix(257, 4935);
    fix(511, 22963);
    // Phases i and 255 - i use the same four rows, so 128 sets cover all 512 rows once each. Set 0
    // is made of fixed rows alone: 4,807 + 22,963 + 4,871 - 1 = 32,640.
    for (int i = 0; i < 128; ++i) {
      const int set[4] = {255 - i, 511 - i, 256 + i, i};
      double fixed_sum = 0, free_sum = 0;
      for (int j : set) (fixed[j] ? fixed_sum += t[j] : free_sum += raw[j]);
      if (free_sum == 0) continue;
      const double scale = (32640.0 - fixed_sum) / free_sum;
      int sum = 0, largest = -1;
      for (int j : set) {
        if (!fixed[j]) {
          t[j] = static_cast<int16_t>(std::lround(raw[j] * scale));
          if (largest < 0 || t[j] > t[largest]) largest = j;
        }
        sum += t[j];
      }
      // Rounding can leave the sum a little off; the largest free row takes the difference, where
      // it matters least, so that each set sums to exactly 32,640.
      if (largest >= 0) t[largest] = static_cast<int16_t>(t[largest] + (32640 - sum));
    }
  }
};
const InterpTable interp;

// The meter, switched by QZPC_AUDIO_METER (read at the first render).
struct Meter {
  bool decided = false;
  bool on = false;
  double sums[kSndCategories] = {};
  uint64_t frames = 0;
};
Meter meter_state;
Meter& the_meter() {
  if (!meter_state.decided) {
    meter_state.decided = true;
    const char* e = getenv("QZPC_AUDIO_METER");
    meter_state.on = e && e[0] == '1';
  }
  return meter_state;
}

float send_block[kSndChunkFrames * 2];

// The interpolation reads up to three frames ahead: past the end a one-shot holds its last frame
// and a loop gives its loop_start frame.
inline int16_t frame_at(const SndSample* s, uint32_t p) {
  if (p >= s->frames) p = s->loop ? s->loop_start : s->frames - 1;
  return s->data[p];
}

// A sample voice's voice end: done, envelope over, silent.
void end_sample(SndVoice* v) {
  v->done = 1;
  v->env_state = 0;
  v->playing = 0;
}

void log_done(SndVoice* v) {
  if (qzsnd_log_on())
    qzsnd_log("sample_done v=%d state=%d pos=%u level=%.4f", qzsnd_voice_index(v), v->env_state, v->sample_pos,
              v->level);
}

// One envelope step; false when the voice ended.
bool step_envelope(SndVoice* v) {
  // States run attack 1, decay 2, sustain 3, release 4; 0 is ended. Attack is linear, the others
  // multiply the level once per output frame.
  switch (v->env_state) {
    case 1:
      v->level += v->attack_step;
      if (v->level >= 1.0f) {
        v->level = 1.0f;
        v->env_state = 2;
      }
      return true;
    case 2:
      v->level *= v->decay_factor;
      if (v->level <= v->sustain_level) {
        v->level = v->sustain_level;
        v->env_state = 3;
      }
      return true;
    case 3:
      if (!(v->sustain_decay_factor < 1.0f)) return true;
      v->level *= v->sustain_decay_factor;
      break;
    case 4:
      v->level *= v->release_factor;
      break;
    default:
      return false;
  }
  if (v->level < 0.0005f) {
    end_sample(v);
    log_done(v);
    return false;
  }
  return true;
}

void mix_stream(SndVoice* v, float* out, uint32_t frames) {
  // The start delay counts output frames down across chunks: with 100 left and 240 asked, 100 stay
  // silent and the gain ramp covers the other 140.
  uint32_t first = v->delay < frames ? v->delay : frames;
  v->delay -= first;
  if (first == frames) return;
  const float g = qzsnd_category_gain(v->category);
  const uint32_t remaining = frames - first;
  const int channels = v->channels;
  float gl[kSndMaxChannels], gr[kSndMaxChannels], sl[kSndMaxChannels], sr[kSndMaxChannels];
  for (int c = 0; c < channels; ++c) {
    gl[c] = v->prev_l[c];
    gr[c] = v->prev_r[c];
    sl[c] = (v->gain_l[c] - v->prev_l[c]) / static_cast<float>(remaining);
    sr[c] = (v->gain_r[c] - v->prev_r[c]) / static_cast<float>(remaining);
  }
  // Acquire pairs with the release in qzsnd_stream_commit, so the samples before this position are
  // visible here.
  const uint32_t write = v->write_pos.load(std::memory_order_acquire);
  const uint32_t mask = v->capacity - 1;
  const double step = v->rate / 48000.0;
  uint32_t read = v->read_pos;
  double fraction = v->fraction;
  for (uint32_t f = first; f < frames; ++f) {
    // Mend: the signed difference, so a read position stepped past the write position (a stream
    // faster than 48 kHz) reads no stale ring data.
    const int32_t queued = static_cast<int32_t>(write - read);
    if (queued <= 0) {
      // Missing frames count only once the stream has played, and are reported when data comes
      // back, so the silence after the last data stays unreported.
      if (v->started) ++v->underrun;
    } else {
      if (v->underrun > 0) {
        qzsnd_diag_note_underrun(v->underrun, v->category);
        v->underrun = 0;
      }
      v->started = 1;
      const uint32_t i0 = read & mask, i1 = (read + 1) & mask;
      const bool two = queued >= 2;  // measured from the read position
      const float fr = static_cast<float>(fraction);
      float left = 0.0f, right = 0.0f;
      for (int c = 0; c < channels; ++c) {
        const float s0 = v->ring[c][i0];
        const float s1 = two ? v->ring[c][i1] : s0;
        const float s = (s0 + (s1 - s0) * fr) / 32768.0f;
        left += s * gl[c];
        right += s * gr[c];
      }
      fraction += step;
      while (fraction >= 1.0) {
        fraction -= 1.0;
        ++read;
      }
      out[f * 2] += left * g;
      out[f * 2 + 1] += right * g;
    }
    for (int c = 0; c < channels; ++c) {
      gl[c] += sl[c];
      gr[c] += sr[c];
    }
  }
  for (int c = 0; c < channels; ++c) {
    v->prev_l[c] = v->gain_l[c];
    v->prev_r[c] = v->gain_r[c];
  }
  // A step above 1 can carry read past write: at 96,000 Hz one queued frame moves it by 2. Pulling
  // it back keeps the published position within what was written.
  if (static_cast<int32_t>(write - read) < 0) {
    read = write;
    fraction = 0.0;
  }
  v->read_pos = read;
  v->fraction = fraction;
  // Release comes after the last ring read, so the writer reuses only frames the mixer has
  // finished with.
  v->consumed.store(read, std::memory_order_release);
}

void mix_sample(SndVoice* v, float* out, uint32_t frames) {
  const SndSample* s = v->sample;
  if (!s || v->done) return;
  const float g = qzsnd_category_gain(v->category);
  const float ramp_l = (v->gain_l[0] - v->prev_l[0]) / static_cast<float>(frames);
  const float ramp_r = (v->gain_r[0] - v->prev_r[0]) / static_cast<float>(frames);
  float gl = v->prev_l[0], gr = v->prev_r[0];
  const int16_t* t = interp.t;
  const double fstep = v->rate / 48000.0;
  for (uint32_t f = 0; f < frames; ++f) {
    if (!step_envelope(v)) break;
    const uint32_t p = v->sample_pos;
    float value;
    if (v->interp) {
      // 4,096 phase units make one frame, so the top eight of twelve bits pick the table row. At
      // phase 0 the centre weight falls on s1, the frame after p.
      const uint32_t i = v->phase >> 4;
      const int32_t s0 = s->data[p], s1 = frame_at(s, p + 1), s2 = frame_at(s, p + 2), s3 = frame_at(s, p + 3);
      int32_t sum = ((t[255 - i] * s0) >> 15) + ((t[511 - i] * s1) >> 15) + ((t[256 + i] * s2) >> 15) +
                    ((t[i] * s3) >> 15);
      if (sum < -32768) sum = -32768;
      if (sum > 32767) sum = 32767;
      value = static_cast<float>(sum);
    } else {
      const int32_t s0 = s->data[p];
      const int32_t s1 = p + 1 < s->frames ? s->data[p + 1] : (s->loop ? s->data[s->loop_start] : s0);
      value = static_cast<float>(s0 + (s1 - s0) * v->fraction);
    }
    const float a = value / 32768.0f * v->level * g;
    out[f * 2] += v->dry_l * gl * a;
    out[f * 2 + 1] += v->dry_r * gr * a;
    // The send carries envelope, voice gain and category gain but not the dry switches, so a voice
    // can be heard through the reverb alone.
    send_block[f * 2] += gl * a * v->send_l;
    send_block[f * 2 + 1] += gr * a * v->send_r;
    bool ended = false;
    // Moves one source frame at a time, so a loop shorter than the step still wraps. loop_start
    // must be below frames, as the position is then read unchecked.
    auto advance = [&] {
      ++v->sample_pos;
      if (v->sample_pos >= s->frames) {
        if (s->loop) {
          v->sample_pos = s->loop_start;
        } else {
          end_sample(v);
          ended = true;
        }
      }
    };
    if (v->interp) {
      // At 72,000 Hz the step is 6,144: phase 0 goes to 6,144, which moves one frame and keeps
      // 2,048; the next output frame moves two.
      v->phase += v->step;
      uint32_t n = v->phase >> 12;
      v->phase &= 0xFFF;
      while (n-- > 0 && !ended) advance();
    } else {
      v->fraction += fstep;
      while (v->fraction >= 1.0 && !ended) {
        v->fraction -= 1.0;
        advance();
      }
      if (ended) log_done(v);
    }
    gl += ramp_l;
    gr += ramp_r;
    if (ended) break;
  }
  v->prev_l[0] = v->gain_l[0];
  v->prev_r[0] = v->gain_r[0];
}

}  // namespace

void qzsnd_meter_reset_for_test() { meter_state = Meter{}; }

const int16_t* qzsnd_interp_table() { return interp.t; }

// Adds the voice into out; the caller holds the mixer lock. That lock is not recursive, so a
// source function must not call anything that takes it.
void mix_voice(SndVoice* v, float* out, uint32_t frames) {
  switch (v->kind) {
    case 1: mix_stream(v, out, frames); break;
    case 2: mix_sample(v, out, frames); break;
    case 3: v->source(v->user, out, frames, qzsnd_category_gain(v->category)); break;
    default: break;
  }
}

// Up to 0.9 the value passes unchanged; above, tanh bends the rest towards 1. The slope is 1 at
// the knee, so there is no kink: 1.0 gives about 0.976.
float qzsnd_soft_limit(float x) {
  const float k = 0.9f;
  const float a = std::fabs(x);
  if (a <= k) return x;
  const float rest = 1.0f - k;
  const float u = (a - k) / rest;
  float m = u >= 10.0f ? 1.0f : k + rest * std::tanh(u);
  if (m > 1.0f) m = 1.0f;
  return x < 0 ? -m : m;
}

void qzsnd_render(float* out, uint32_t frames) {
  const uint64_t render_span = spans.qzpc_prof_span_begin();
  Meter& meter = the_meter();
  memset(out, 0, sizeof(float) * 2 * frames);
  SndVoice* table = qzsnd_voice_table();
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = frames - done < kSndChunkFrames ? frames - done : kSndChunkFrames;
    float* chunk = out + done * 2;
    const uint64_t chunk_span = spans.qzpc_prof_span_begin();
    // Hooks run before the lock is taken, so they may call voice functions that take it
    // themselves. The first empty slot ends the walk, so hooks must fill the slots from 0 without
    // gaps.
    for (int slot = 0; slot < kSndTickHooks; ++slot) {
      const SndTickHook hook = qzsnd_tick_hook(slot);
      if (!hook) break;
      const uint64_t tick_span = spans.qzpc_prof_span_begin();
      hook(n / 48000.0);
      spans.qzpc_prof_span_end(tick_span, "audio.tick", n, 0, 0);
    }
    const uint64_t lock_span = spans.qzpc_prof_span_begin();
    if (!qzsnd_try_lock()) {
      const uint64_t t0 = qz_os_now_ns();
      qzsnd_lock();
      qzsnd_diag_note_lock_wait(qz_os_now_ns() - t0);
    }
    spans.qzpc_prof_span_end(lock_span, "audio.mix.lock", 0, 0, 0);
    memset(send_block, 0, sizeof send_block);
    for (int i = 0; i < kSndVoices; ++i) {
      SndVoice* v = &table[i];
      if (v->kind == 0 || !v->playing) continue;
      if (!meter.on) {
        mix_voice(v, chunk, n);
        continue;
      }
      // The meter needs each voice alone, so it is mixed into a cleared block, measured, then
      // added.
      float temp[kSndChunkFrames * 2] = {};
      mix_voice(v, temp, n);
      double sq = 0;
      for (uint32_t k = 0; k < n * 2; ++k) {
        chunk[k] += temp[k];
        sq += double(temp[k]) * temp[k];
      }
      meter.sums[v->category & 3] += sq;
    }
    if (meter.on) {
      meter.frames += n;
      if (meter.frames >= 48000) {
        static const char* const names[kSndCategories] = {"music", "effects", "voice", "movie"};
        fprintf(stderr, "qzsnd: meter");
        for (int c = 0; c < kSndCategories; ++c)
          fprintf(stderr, " %s=%.4f", names[c], std::sqrt(meter.sums[c] / (2.0 * double(meter.frames))));
        fprintf(stderr, "\n");
        for (double& s : meter.sums) s = 0;
        meter.frames = 0;
      }
    }
    // Audio that nobody hears or records skips the reverb.
    if (!(qzsnd_is_virtual() && !qzsnd_has_device() && !qzsnd_dump_active()) &&
        qzrev_active())
      qzrev_process(send_block, chunk, static_cast<int>(n));
    // Counted while the lock is held, so a reader under the lock sees a count that matches a chunk
    // boundary.
    qzsnd_add_frames(n);
    qzsnd_unlock();
    spans.qzpc_prof_span_end(chunk_span, "audio.mix.chunk", n, 0, 0);
    done += n;
  }
  const float master = qzsnd_master();
  float peak = 0.0f;
  uint32_t clipped = 0;
  for (uint32_t k = 0; k < frames * 2; ++k) {
    const float x = out[k] * master;
    const float a = std::fabs(x);
    if (a > peak) peak = a;
    if (a > 1.0f) ++clipped;
    out[k] = qzsnd_soft_limit(x);
  }
  // The dump sees the limited block, before the user volume that the device path applies.
  qzsnd_dump_block(out, frames);
  qzsnd_diag_note_render(clipped, peak);
  spans.qzpc_prof_span_end(render_span, "audio.render", frames, 0, 0);
}
