// Bank header, sequence file and VAG parsing; envelope and pitch conversion.
#include "platform/sound/sdr_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns raw sound data into checked tables and mixer terms. Bank and sequence parsing follows
// offsets found in the data and tests a range with has() or tag() before reading it; a failure
// empties the result. Parsed tracks are then read one event at a time, with the position kept by
// the caller. Sample blocks decode through a two-value history handed from block to block. The
// remaining functions convert envelope words to seconds and pitch offsets to playback rates.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Written as a subtraction because at + n could wrap for huge values. has(20, 16, 8) fails since
// only 4 bytes remain.
bool has(size_t size, uint64_t at, uint64_t n) { return at <= size && n <= size - at; }
bool tag(const uint8_t* data, size_t size, uint64_t at, const char* t) {
  return has(size, at, 8) && std::memcmp(data + at, t, 8) == 0;
}

constexpr int kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

int parse_bank(const uint8_t* d, size_t size, SdrBank* b) {
  if (!tag(d, size, 0, "IECSsreV") || !tag(d, size, 16, "IECSdaeH") || !has(size, 48, 8)) return -1;
  const uint64_t V = u32(d + 48), S = u32(d + 52);
  // Sample table.
  if (!tag(d, size, V, "IECSigaV") || !has(size, V, 16)) return -1;
  // The stored word is the highest index, so the table has n + 1 entries. Bounding n first keeps n
  // + 1 from wrapping and limits the resize.
  const uint32_t n = u32(d + V + 12);
  if (n > 65535 || !has(size, V + 16, 4ull * (n + 1))) return -1;
  b->sample_count = n + 1;
  b->samples.resize(n + 1);
  for (uint32_t i = 0; i <= n; ++i) {
    const uint64_t e = V + u32(d + V + 16 + 4ull * i);
    if (!has(size, e, 8)) return -1;
    b->samples[i] = {u32(d + e), u16(d + e + 4)};
  }
  // Tone sets.
  if (!tag(d, size, S, "IECSbteS") || !has(size, S, 20) || u32(d + S + 12) != 0) return -1;
  const uint64_t chunk = u32(d + S + 8), T = S + u32(d + S + 16);
  if (!has(size, T, 4)) return -1;
  const uint32_t m = u32(d + T);
  if (m >= 256 || !has(size, T + 4, 4ull * (m + 1))) return -1;
  b->set_count = m + 1;
  b->sets.resize(m + 1);
  // The last set has no following offset to end it, so it runs to the end of the chunk, cut to the
  // data size.
  const uint64_t last_end = std::min<uint64_t>(S + chunk, size);
  for (uint32_t k = 0; k <= m; ++k) {
    const uint64_t start = S + u32(d + T + 4 + 4ull * k);
    const uint64_t end = k < m ? S + u32(d + T + 8 + 4ull * k) : last_end;
    // Mend: a descending pair of set offsets fails the parse instead of giving a huge set.
    if (start > size || end > size || end < start) return -1;
    const uint64_t len = end - start;
    // A set is a 2-byte prefix and 50-byte tone records; leftover bytes are dropped. A length of
    // 104 gives 102 / 50 = 2 tones, and a length below 2 gives none instead of wrapping.
    const uint64_t count = len < 2 ? 0 : (len - 2) / 50;
    std::vector<SdrTone>& tones = b->sets[k].tones;
    tones.resize(count);
    for (uint64_t t = 0; t < count; ++t) {
      const uint8_t* r = d + start + 2 + 50 * t;
      // The sample index may lie past the sample table; note_on compares it with sample_count
      // before using it.
      tones[t] = {u16(r + 6), r[9], r[10], u16(r + 20), u16(r + 22), static_cast<int8_t>(r[11]),
                  static_cast<int8_t>(r[12]), r[19]};
    }
  }
  return 0;
}

int parse_seq(const uint8_t* src, size_t size, SdrSeqFile* f) {
  if (!tag(src, size, 0, "IECSsreV") || !tag(src, size, 16, "IECSuqeS") || !has(size, 40, 4)) return -1;
  // Parsing runs on the copy because tracks keep raw pointers into it. The caller's buffer may go
  // away afterwards, but f->copy must not be reallocated while a track is in use.
  f->copy.assign(src, src + size);
  const uint8_t* d = f->copy.data();
  const uint64_t Q = u32(d + 40);
  if (!tag(d, size, Q, "IECSqseS") || !has(size, Q, 32)) return -1;
  const uint32_t n = u32(d + Q + 12);
  if (n >= 256 || !has(size, Q + 32, 4ull * (n + 1))) return -1;
  f->seq_count = n + 1;
  f->seqs.resize(n + 1);
  for (uint32_t i = 0; i <= n; ++i) {
    const uint64_t E = Q + u32(d + Q + 32 + 4ull * i);
    if (!has(size, E, 16)) return -1;
    const uint32_t a = u32(d + E);
    if (a >= 1024 || !has(size, E + 16, 4ull * (a + 1))) return -1;
    SdrSequence& s = f->seqs[i];
    s.volume = d[E + 8];
    s.byte9 = d[E + 9];
    s.word10 = static_cast<int16_t>(u16(d + E + 10));
    s.track_count = a + 1;
    s.tracks.resize(a + 1);
    for (uint32_t t = 0; t <= a; ++t) {
      const uint32_t off = u32(d + E + 16 + 4ull * t);
      SdrSeqTrack& tr = s.tracks[t];
      // All ones marks an absent track. It keeps its index but has null data, so the event reader
      // reports the end at once.
      if (off == 0xFFFFFFFFu) {
        tr = {0, 0, 0, 16, 0, nullptr};
        continue;
      }
      const uint64_t R = Q + off;
      if (!has(size, R, 16)) return -1;
      const uint32_t h = u32(d + R), len = u32(d + R + 8);
      if (h < 16 || !has(size, R, h) || !has(size, R + h, len)) return -1;
      tr = {d[R + 4], d[R + 5], u16(d + R + 6), h, len, d + R + h};
    }
  }
  return 0;
}

float pow2f(int e) { return std::ldexp(1.0f, e); }

// Length of a full logarithmic fall in units of 1/48000 s. From r = 12 up the step stays at 12 and
// the time doubles with each rate, so r = 13 takes 4 times as long as r = 11.
float ln_time(int r) {
  return static_cast<float>(qzsnd_adsr_ln_level(0) / qzsnd_adsr_ln_step(r < 12 ? r + 1 : 12)) *
         (r < 12 ? 1.0f : pow2f(r - 11));
}

}  // namespace

int qzhd_parse(const uint8_t* data, size_t size, SdrBank* out) {
  *out = SdrBank{};
  // A failed parse may have filled part of the tables, so they are emptied: the caller gets a
  // whole bank or an empty one.
  if (!data || parse_bank(data, size, out) != 0) {
    qzhd_free(out);
    return -1;
  }
  return 0;
}

void qzhd_free(SdrBank* bank) { *bank = SdrBank{}; }

int qzsq_parse(const uint8_t* data, size_t size, SdrSeqFile* out) {
  *out = SdrSeqFile{};
  if (!data || parse_seq(data, size, out) != 0) {
    qzsq_free(out);
    return -1;
  }
  return 0;
}

void qzsq_free(SdrSeqFile* file) { *file = SdrSeqFile{}; }

// Takes 7 bits per byte, high bits first, while the top bit is set: 0x81 0x48 gives 1 * 128 + 72 =
// 200. A fifth byte or the end of the data fails, leaving *pos and *out unchanged.
int read_vlq(const uint8_t* data, uint32_t length, uint32_t* pos, uint32_t* out) {
  uint32_t v = 0, p = *pos;
  for (int i = 0; i < 4; ++i) {
    if (p >= length) return -1;
    const uint8_t b = data[p++];
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      *pos = p;
      *out = v;
      return 0;
    }
  }
  return -1;
}

// Advances a local position and stores it only on success, so a failed read leaves *pos at the
// start of the event.
int qzsq_read_event(const SdrSeqTrack* track, uint32_t* pos, SdrSeqEvent* out, int with_delta) {
  *out = SdrSeqEvent{};
  out->loop_kind = -1;
  const uint32_t len = track->data ? track->length : 0;
  uint32_t p = *pos;
  if (p >= len) return 0;
  const uint8_t* d = track->data;
  if (with_delta && read_vlq(d, len, &p, &out->delta) != 0) return -1;
  if (p >= len) return -1;
  const uint8_t status = d[p++];
  const uint32_t left = len - p;
  switch (status) {
    case 0x90:
    case 0xA0:
      if (left < 3) return -1;
      out->kind = status == 0x90 ? kSdrEvNoteOn : kSdrEvNoteOff;
      // Notes are stored high byte first, unlike the little-endian slide amounts and loop targets.
      out->note = static_cast<uint16_t>(d[p] << 8 | d[p + 1]);
      out->velocity = d[p + 2];
      p += 3;
      break;
    case 0xB0: {
      if (left < 3) return -1;
      out->kind = kSdrEvSlide;
      out->note = static_cast<uint16_t>(d[p] << 8 | d[p + 1]);
      out->direction = d[p + 2];
      p += 3;
      if (out->direction != 14 && out->direction != 15) return -1;
      if (read_vlq(d, len, &p, &out->duration) != 0 || len - p < 2) return -1;
      out->amount = u16(d + p);
      p += 2;
      break;
    }
    case 0xC0: {
      if (left < 1) return -1;
      out->kind = kSdrEvLoop;
      const uint8_t k = d[p++];
      // Kind 127 carries no operands; loop_kind stays -1 and the player passes over the event.
      if (k == 127) break;
      if (k > 1 || len - p < 4) return -1;
      out->loop_kind = k;
      out->loop_id = d[p];
      out->loop_target = u16(d + p + 1);
      out->loop_count = d[p + 3];
      p += 4;
      break;
    }
    case 0xFF:
      out->kind = kSdrEvEnd;
      break;
    default:
      return -1;
  }
  *pos = p;
  return 1;
}

int qzsq_next_event(const SdrSeqTrack* track, uint32_t* pos, SdrSeqEvent* out) {
  return qzsq_read_event(track, pos, out, 1);
}

void qzvag_block(const uint8_t* block, int32_t* prev, int32_t* before, int16_t* out28) {
  int shift = block[0] & 0x0F;
  if (shift > 12) shift = 9;
  const int filter = std::min(block[0] >> 4, 4);
  const int k0 = kFilters[filter][0], k1 = kFilters[filter][1];
  int32_t p1 = *prev, p2 = *before;
  for (int i = 0; i < 28; ++i) {
    const int v = (block[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
    // Moving the nibble to the top of a 16-bit value gives it its sign: 0xF becomes -4096, and a
    // shift of 4 makes that -256.
    const int32_t base = static_cast<int16_t>(static_cast<uint16_t>(v << 12));
    // The weights are 64ths and the 32 rounds. Filter 1 with p1 = 640 predicts (38400 + 32) >> 6 =
    // 600. The clamped result feeds the history, so clipping also shapes later samples.
    int32_t s = (base >> shift) + ((k0 * p1 + k1 * p2 + 32) >> 6);
    s = std::clamp(s, -32768, 32767);
    if (out28) out28[i] = static_cast<int16_t>(s);
    p2 = p1;
    p1 = s;
  }
  *prev = p1;
  *before = p2;
}

// A null out still counts frames, so a caller can size its buffer with one pass and decode with a
// second.
uint32_t qzvag_decode(const uint8_t* data, size_t size, int16_t* out, SdrVagInfo* info) {
  SdrVagInfo r{0, 0, 0, 0};
  int32_t p1 = 0, p2 = 0;
  size_t pos = 0;
  while (data && size - pos >= 16) {
    const uint8_t* b = data + pos;
    // If several blocks carry the loop-start flag, the last one wins.
    if (b[1] & 4) r.loop_start = r.frames;
    qzvag_block(b, &p1, &p2, out ? out + r.frames : nullptr);
    r.frames += 28;
    pos += 16;
    // Tested after decoding, so the end block's 28 frames are included.
    if (b[1] & 1) {
      r.loop = (b[1] & 2) ? 1 : 0;
      break;
    }
  }
  r.bytes = static_cast<uint32_t>(pos);
  if (info) *info = r;
  return r.frames;
}

void qzhd_adsr_to_env(uint16_t w1, uint16_t w2, SndEnvelope* out) {
  // Attack.
  const int a = (w1 >> 10) & 0x1F;
  const float k = static_cast<float>(7 - ((w1 >> 8) & 3));
  const float R = a < 11 ? k * pow2f(11 - a) : k;
  const float M = a > 11 ? pow2f(a - 11) : 1.0f;
  // The exponential form covers the first 24576 at full speed and the last 8191 at a quarter of
  // it, hence the factor 4. With a = 11 and k = 7 the linear form takes 32767 / 7 / 48000, about
  // 0.098 s.
  float attack = (w1 & 0x8000) ? (24576.0f / R * M + 4.0f * 8191.0f / R * M) / 48000.0f : 32767.0f / R * M / 48000.0f;
  attack = std::clamp(attack, 0.0f, 30.0f);
  // Sustain level and decay.
  const int l = (w1 & 0x0F) + 1;
  const float level = static_cast<float>(l) / 16.0f;
  float decay = 0.0f;
  if (l != 16) {
    const int d = (w1 >> 4) & 0x0F;
    decay = static_cast<float>(qzsnd_adsr_ln_level(l) / qzsnd_adsr_ln_step(d < 12 ? d + 1 : 12)) *
            (d < 12 ? 1.0f : pow2f(d - 11)) / 48000.0f;
    decay = std::clamp(decay, 0.0f, 30.0f);
  }
  // Sustain decay.
  float sustain_decay = 0.0f;
  if (w2 & 0x4000) {
    const int r = (w2 >> 8) & 0x1F;
    float u;
    if (w2 & 0x8000) {
      u = ln_time(r);
    } else {
      const float v = static_cast<float>(8 - ((w2 >> 6) & 3));
      // A linear fall starts at the sustain level, so its time scales with it.
      u = level * 32767.0f / (r < 11 ? v * pow2f(11 - r) : v) * (r > 11 ? pow2f(r - 11) : 1.0f);
    }
    const float t = u / 48000.0f;
    // Falls longer than 60 s become 0, as if there were no decay. At full level with v = 8, r = 20
    // gives about 43.7 s and is kept, while r = 21 gives about 87 s and is not.
    sustain_decay = t > 60.0f ? 0.0f : std::clamp(t, 0.0f, 60.0f);
  }
  // Release.
  const int r = w2 & 0x1F;
  const float u = (w2 & 0x20) ? ln_time(r)
                              : 32767.0f / (r < 11 ? 8.0f * pow2f(11 - r) : 8.0f) * (r > 11 ? pow2f(r - 11) : 1.0f);
  const float release = std::clamp(u / 48000.0f, 0.003f, 30.0f);
  *out = SndEnvelope{attack, decay, level, release, sustain_decay};
}

// The offset counts 128ths of a semitone; 4096 means unchanged pitch. At 0 the product is 16384
// and a shift of -2 leaves 4096. At 1536, one octave up, the shift is -1 and the result 8192.
uint32_t qzspu_pitch_for_offset(int32_t offset) {
  static uint32_t note[12], fine[128];
  static const bool tables = [] {
    for (int i = 0; i < 12; ++i) note[i] = static_cast<uint32_t>(std::floor(32768.0 * std::exp2(i / 12.0)));
    for (int i = 0; i < 128; ++i) fine[i] = static_cast<uint32_t>(std::floor(32768.0 * std::exp2(i / 1536.0)));
    return true;
  }();
  (void)tables;
  const int32_t s = static_cast<int16_t>(offset / 128);
  const int32_t o = s / 12;
  int32_t n = s % 12;
  const int32_t f = offset % 128;
  int32_t shift;
  // Division rounds toward zero, so negative offsets borrow an octave to keep the note index
  // valid. For -128, n goes from -1 to 11 and shift is -3, giving 3866.
  if (n < 0 || (f < 0 && n == 0)) {
    n += 12;
    shift = o - 3;
  } else {
    shift = o - 2;
  }
  // Mend: the fine index is a non-negative modulo (C's % gave -1..-127 for a negative f).
  const uint32_t fi = static_cast<uint32_t>(((f % 128) + 128) % 128);
  // A negative fine part also borrows a semitone: offset -1 uses note 11 with fine index 127.
  uint32_t p = static_cast<uint32_t>((uint64_t(fine[fi]) * note[f < 0 ? n - 1 : n]) >> 16);
  // Shifting 32 bits by 32 or more is undefined, so those pitches become 0.
  if (shift <= -32) p = 0;
  else if (shift < 0) p = (p + (1u << (-shift - 1))) >> -shift;
  return p;
}

double qzspu_pitch_rate(double base_rate, int32_t offset) {
  return base_rate * static_cast<uint16_t>(qzspu_pitch_for_offset(offset)) / 4096.0;
}
