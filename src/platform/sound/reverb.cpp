// The reverb: the console sound processor's effect unit in 16-bit fixed point, each channel's core
// on alternate frames (24 kHz per channel on the 48 kHz stream), with a 39-tap half-band filter on
// the way in and out. The state is guarded by the mixer lock.
#include "platform/sound/reverb.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/prof_span.h"
#include "platform/sound/mixer.h"

namespace {

// Mixes a stereo reverb into a float stream, frame by frame. qzrev_setup sizes the work area and
// turns preset words into sample offsets; qzrev_process then puts each frame in the input rings,
// runs core for one channel and filters both output rings into the mix. The single state rv is
// shared by all of these and the qzrev_ calls touch it without locking, which is why the
// qzsnd_reverb_ wrappers hold the mixer lock around them. Setup has to come first: without a work
// area, processing returns at once.
constexpr int kTaps = 39;
// The coefficients add up to 32766, so a shift by 15 gives a gain of about 1. Their absolute
// values add up to 47526; times 32768 that is still below 2^31, so the 32-bit sum in filter cannot
// overflow.
constexpr int32_t kHalfBand[kTaps] = {-1,    0, 2,     0, -10,   0,     35,    0,     -103, 0,    266, 0,   -616,
                                      0,     1332, 0,  -2960, 0, 10246, 16384, 10246, 0,    -2960, 0,  1332, 0,
                                      -616,  0, 266,   0, -103,  0,     35,    0,     -10,  0,    2,   0,   -1};

struct Reverb {
  std::vector<int16_t> work;
  int16_t preset[32];
  uint32_t taps[32];
  uint32_t pos;
  // Every sample is stored twice, kTaps apart, so filter can read 39 samples in a row without
  // wrapping.
  int16_t in_ring[2][2 * kTaps];
  int16_t out_ring[2][2 * kTaps];
  int ring_pos;
  int phase;
  // Until the first nonzero sample the rings and work area hold only zeros, so skipping the core
  // loses nothing.
  int input_seen;
  int enable;
  int32_t vol_l, vol_r;
};
Reverb rv{};
QzpcProfSpans spans("-");

int32_t clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }
// A 32-bit signed product, as the unit computes it.
int32_t mul(int64_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a * b))); }

int32_t filter(const int16_t* ring) {
  int32_t s = 0;
  for (int i = 0; i < kTaps; ++i) s += kHalfBand[i] * ring[rv.ring_pos + 1 + i];
  return s;
}

// The work-area sample x samples after the buffer position.
int16_t& buf(int64_t x) {
  // One wrap is enough: pos and the taps are both below L, so the sum lies between -L and 2L.
  const int64_t L = static_cast<int64_t>(rv.work.size());
  int64_t i = rv.pos + x;
  if (i < 0) i += L;
  else if (i >= L) i -= L;
  return rv.work[static_cast<size_t>(i)];
}

void core(int m) {
  const int16_t* w = rv.preset;
  const uint32_t* t = rv.taps;
  const int o = 1 - m;
  const int32_t x = clamp16(filter(rv.in_ring[m]) >> 15);
  const int32_t in = mul(x, w[30 + m]) >> 15;
  if (rv.enable) {
    const int32_t r = w[2], wall = w[7];
    // A one-pole low-pass: the new value moves from p, this channel's previous result, towards the
    // input plus the wall-scaled echo by the fraction r / 32768. With p = 0, in = 1000, no echo
    // and r = 16384 it stores 500.
    auto reflect = [&](uint32_t at, uint32_t source) {
      const int32_t p = buf(int64_t(at) - 1);
      const int32_t d = buf(source);
      int32_t v = p + (mul(in + (mul(d, wall) >> 15) - p, r) >> 15);
      if (r == -32768) v = -v;
      buf(at) = static_cast<int16_t>(clamp16(v));
    };
    reflect(t[10 + m], t[16 + m]);
    reflect(t[18 + m], t[24 + o]);
  }
  const int32_t C = (mul(w[3], buf(t[12 + m])) >> 15) + (mul(w[4], buf(t[14 + m])) >> 15) +
                    (mul(w[5], buf(t[20 + m])) >> 15) + (mul(w[6], buf(t[22 + m])) >> 15);
  const int32_t a1 = w[8], a2 = w[9];
  const int32_t F = buf(int64_t(t[26 + m]) - t[0]);
  const int32_t h = C - (mul(F, a1) >> 15);
  // With enable off the work area is only read, so the comb and all-pass taps still give output
  // from what it holds.
  if (rv.enable) buf(t[26 + m]) = static_cast<int16_t>(clamp16(h));
  const int32_t M = buf(int64_t(t[28 + m]) - t[1]);
  const int32_t h2 = F + (mul(a1, h) >> 15) - (mul(a2, M) >> 15);
  if (rv.enable) buf(t[28 + m]) = static_cast<int16_t>(clamp16(h2));
  const int16_t y = static_cast<int16_t>(clamp16(M + (mul(a2, h2) >> 15)));
  rv.out_ring[m][rv.ring_pos] = rv.out_ring[m][rv.ring_pos + kTaps] = y;
}

int16_t to16(float v) {
  const float c = std::clamp(v, -1.0f, 1.0f) * 32768.0f;
  return static_cast<int16_t>(std::min(c, 32767.0f));
}

}  // namespace

void qzrev_setup(const int16_t* preset, uint32_t work_bytes) {
  rv.work.assign(work_bytes >= 2 ? work_bytes / 2 : 0, 0);
  rv.pos = 0;
  std::memcpy(rv.preset, preset, sizeof rv.preset);
  std::memset(rv.in_ring, 0, sizeof rv.in_ring);
  std::memset(rv.out_ring, 0, sizeof rv.out_ring);
  rv.ring_pos = 0;
  rv.phase = 1;
  rv.input_seen = 0;
  const uint32_t L = static_cast<uint32_t>(rv.work.size());
  // Preset offsets count units of 4 samples: a word of 125 becomes tap 500. The modulo keeps taps
  // below L, as buf needs.
  for (int i = 0; i < 32; ++i) rv.taps[i] = L ? (uint32_t(uint16_t(rv.preset[i])) * 4) % L : 0;
}

void qzrev_enable(int flag) { rv.enable = flag != 0; }
void qzrev_volume(int left, int right) {
  rv.vol_l = left;
  rv.vol_r = right;
}
int qzrev_active() { return !rv.work.empty() && rv.enable; }
void qzrev_reset_for_test() { rv = Reverb{}; }

void qzrev_process(const float* send, float* out, int frames) {
  if (rv.work.empty() || frames < 1) return;
  const uint32_t L = static_cast<uint32_t>(rv.work.size());
  for (int f = 0; f < frames; ++f) {
    const int16_t l = to16(send[2 * f]), r = to16(send[2 * f + 1]);
    if (rv.input_seen || l || r) {
      rv.input_seen = 1;
      const int p = rv.ring_pos;
      rv.in_ring[0][p] = rv.in_ring[0][p + kTaps] = l;
      rv.in_ring[1][p] = rv.in_ring[1][p + kTaps] = r;
      // Both channels get a zero here and core overwrites only one, so each output ring holds a
      // real sample on alternate frames. The shift by 14 instead of 15 below makes up for the
      // halved level.
      rv.out_ring[0][p] = rv.out_ring[0][p + kTaps] = 0;
      rv.out_ring[1][p] = rv.out_ring[1][p + kTaps] = 0;
      core(rv.phase);
      const int32_t ol = clamp16(filter(rv.out_ring[0]) >> 14), orr = clamp16(filter(rv.out_ring[1]) >> 14);
      out[2 * f] += static_cast<float>(mul(ol, rv.vol_l) >> 15) / 32768.0f;
      out[2 * f + 1] += static_cast<float>(mul(orr, rv.vol_r) >> 15) / 32768.0f;
    }
    // The position moves once per two frames, after channel 1, so both channels work at the same
    // position.
    if (rv.phase == 1 && ++rv.pos >= L) rv.pos = 0;
    rv.ring_pos = rv.ring_pos == kTaps - 1 ? 0 : rv.ring_pos + 1;
    rv.phase ^= 1;
  }
}

uint32_t qzrev_work_length() { return static_cast<uint32_t>(rv.work.size()); }
int16_t qzrev_work_sample(uint32_t index) { return index < rv.work.size() ? rv.work[index] : 0; }

void qzsnd_reverb_setup(const int16_t* preset, uint32_t work_bytes) {
  const uint64_t span = spans.qzpc_prof_span_begin();
  qzsnd_lock();
  qzrev_setup(preset, work_bytes);
  qzsnd_unlock();
  spans.qzpc_prof_span_end(span, "audio.reverb.setup", work_bytes, 0, 0);
}
void qzsnd_reverb_enable(int flag) {
  const uint64_t span = spans.qzpc_prof_span_begin();
  qzsnd_lock();
  qzrev_enable(flag);
  qzsnd_unlock();
  spans.qzpc_prof_span_end(span, "audio.reverb.enable", flag, 0, 0);
}
void qzsnd_reverb_volume(int left, int right) {
  const uint64_t span = spans.qzpc_prof_span_begin();
  qzsnd_lock();
  qzrev_volume(left, right);
  qzsnd_unlock();
  spans.qzpc_prof_span_end(span, "audio.reverb.volume", 0, 0, 0);
}
