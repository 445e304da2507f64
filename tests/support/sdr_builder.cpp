/*
 * Lays out sound bank and sequence images byte by byte, writes the event bytes that fill a track,
 * and encodes PCM into 16-byte ADPCM blocks. Both build() methods grow one buffer and fill in
 * offsets once a part's position is known. Those offsets count from the start of the enclosing
 * chunk, while the leading header holds chunk positions from the start of the file. The event
 * helpers append to a plain byte vector, which SeqFile::build() copies unchanged behind the
 * track's header.
 */
#include "sdr_builder.h"

#include <algorithm>
#include <cstring>

namespace sdr_build {
namespace {

// Little-endian at any alignment. A write past the end grows the buffer first, and the gap reads
// as zero.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Copies exactly 8 characters without a terminator, so `t` must hold at least 8.
void tag(std::vector<uint8_t>& b, size_t at, const char* t) {
  if (b.size() < at + 8) b.resize(at + 8);
  std::memcpy(&b[at], t, 8);
}

}  // namespace

std::vector<uint8_t> Bank::build() const {
  std::vector<uint8_t> b(64, 0);
  tag(b, 0, "IECSsreV");
  tag(b, 16, "IECSdaeH");
  const uint32_t V = 64;
  put32(b, 48, V);
  tag(b, V, "IECSigaV");
  const uint32_t n = static_cast<uint32_t>(samples.size());
  put32(b, V + 12, highest_sample >= 0 ? static_cast<uint32_t>(highest_sample) : n - 1);
  // The offset table comes first, then 8-byte entries, with offsets relative to V. For two
  // samples, entries is 64 + 16 + 8 = 88, so the table holds 24 and 32.
  const uint32_t entries = V + 16 + 4 * n;
  for (uint32_t i = 0; i < n; ++i) {
    put32(b, V + 16 + 4 * i, entries + 8 * i - V);
    put32(b, entries + 8 * i, samples[i].offset);
    put16(b, entries + 8 * i + 4, samples[i].rate);
    put16(b, entries + 8 * i + 6, 0);
  }
  // Rounds up to 16: two samples end at 104, so this chunk starts at 112.
  const uint32_t S = static_cast<uint32_t>(b.size() + 15) / 16 * 16;
  b.resize(S, 0);
  put32(b, 52, S);
  tag(b, S, "IECSbteS");
  put32(b, S + 12, word_s12);
  const uint32_t T = 32;
  put32(b, S + 16, T);
  const uint32_t m = static_cast<uint32_t>(sets.size());
  put32(b, S + T, highest_set >= 0 ? static_cast<uint32_t>(highest_set) : m - 1);
  // The first set follows the count word and m offsets. With two sets it lies at S + 44; one
  // 50-byte tone after its 2-byte head puts the second at S + 96.
  uint32_t at = S + T + 4 + 4 * m;
  std::vector<uint32_t> offsets;
  for (uint32_t k = 0; k < m; ++k) {
    offsets.push_back(at - S);
    b.resize(at + 2, 0);
    at += 2;
    for (const Tone& t : sets[k]) {
      b.resize(at + 50, 0);
      put16(b, at + 6, t.sample);
      b[at + 9] = t.volume;
      b[at + 10] = t.pan;
      b[at + 11] = static_cast<uint8_t>(t.coarse);
      b[at + 12] = static_cast<uint8_t>(t.fine);
      b[at + 19] = t.routing;
      put16(b, at + 20, t.env1);
      put16(b, at + 22, t.env2);
      at += 50;
    }
    if (k < set_padding.size()) {
      b.resize(at + set_padding[k], 0);
      at += set_padding[k];
    }
  }
  // Swaps only the table entries; the set data stays in its order, so the offsets run downwards.
  if (descending && offsets.size() >= 2) std::swap(offsets[0], offsets[1]);
  for (uint32_t k = 0; k < m; ++k) put32(b, S + T + 4 + 4 * k, offsets[k]);
  put32(b, S + 8, at - S);
  return b;
}

std::vector<uint8_t> SeqFile::build() const {
  std::vector<uint8_t> b(48, 0);
  tag(b, 0, "IECSsreV");
  tag(b, 16, "IECSuqeS");
  const uint32_t Q = 48;
  put32(b, 40, Q);
  tag(b, Q, "IECSqseS");
  const uint32_t n = static_cast<uint32_t>(seqs.size());
  put32(b, Q + 12, n - 1);
  uint32_t at = Q + 32 + 4 * n;
  b.resize(at, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const Sequence& s = seqs[i];
    const uint32_t E = at;
    put32(b, Q + 32 + 4 * i, E - Q);
    const uint32_t a = static_cast<uint32_t>(s.tracks.size());
    b.resize(E + 16 + 4 * a, 0);
    put32(b, E, a - 1);
    b[E + 8] = s.volume;
    at = E + 16 + 4 * a;
    for (uint32_t t = 0; t < a; ++t) {
      const Track& tr = s.tracks[t];
      if (tr.empty) {
        // An empty track takes a table slot but no data, so `at` stays put for the next track.
        put32(b, E + 16 + 4 * t, 0xFFFFFFFFu);
        continue;
      }
      const uint32_t R = at;
      // Relative to Q, not to the sequence's own start E. One sequence with one track gives E = 84
      // and R = 104, so 56 is stored.
      put32(b, E + 16 + 4 * t, R - Q);
      b.resize(R + tr.header, 0);
      put32(b, R, tr.header);
      b[R + 4] = tr.volume;
      put16(b, R + 6, tr.rate);
      put32(b, R + 8, tr.length_override >= 0 ? static_cast<uint32_t>(tr.length_override)
                                               : static_cast<uint32_t>(tr.events.size()));
      b.insert(b.end(), tr.events.begin(), tr.events.end());
      at = static_cast<uint32_t>(b.size());
    }
  }
  return b;
}

// Seven bits per byte, high group first, with the top bit set on all but the last: 300 gives 0x82
// 0x2C, and 0 gives one zero byte. Four bytes carry 28 bits; higher bits are dropped.
std::vector<uint8_t> vlq(uint32_t v) {
  std::vector<uint8_t> out;
  int bytes = 1;
  while (bytes < 4 && (v >> (7 * bytes))) ++bytes;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(((v >> (7 * i)) & 0x7F) | (i ? 0x80 : 0)));
  return out;
}

static void append(std::vector<uint8_t>& e, std::vector<uint8_t> bytes) { e.insert(e.end(), bytes.begin(), bytes.end()); }

void note_on(std::vector<uint8_t>& e, uint32_t delta, uint8_t set, uint8_t tone, uint8_t velocity) {
  append(e, vlq(delta));
  append(e, {0x90, set, tone, velocity});
}
void note_off(std::vector<uint8_t>& e, uint32_t delta, uint8_t set, uint8_t tone) {
  append(e, vlq(delta));
  append(e, {0xA0, set, tone, 0});
}
void slide(std::vector<uint8_t>& e, uint32_t delta, uint8_t set, uint8_t tone, uint8_t direction, uint32_t ticks,
           uint16_t cents) {
  append(e, vlq(delta));
  append(e, {0xB0, set, tone, direction});
  append(e, vlq(ticks));
  append(e, {static_cast<uint8_t>(cents), static_cast<uint8_t>(cents >> 8)});
}
void loop(std::vector<uint8_t>& e, uint32_t delta, uint8_t kind, uint8_t id, uint16_t target, uint8_t count) {
  append(e, vlq(delta));
  append(e, {0xC0, kind, id, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8), count});
}
void end(std::vector<uint8_t>& e, uint32_t delta) {
  append(e, vlq(delta));
  e.push_back(0xFF);
}

Vag vag_encode(const std::vector<int16_t>& pcm, int shift, int filter, std::vector<uint8_t> flags) {
  static const int k[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
  Vag v;
  const size_t blocks = (pcm.size() + 27) / 28;
  if (flags.empty()) {
    flags.assign(blocks, 0);
    if (blocks) flags.back() = 0x01;
  }
  int p1 = 0, p2 = 0;
  // Shifts 13 to 15 decode as 9, and the filter is capped at 4 for prediction, yet the block
  // header keeps the low four bits of the values passed in.
  const int eff_shift = shift > 12 ? 9 : shift;
  const int f = std::min(filter, 4);
  // The flags set the block count: extra flags encode padding towards zero, and too few cut the
  // PCM short.
  for (size_t blk = 0; blk < flags.size(); ++blk) {
    uint8_t block[16] = {};
    block[0] = static_cast<uint8_t>((filter & 0xF) << 4 | (shift & 0xF));
    block[1] = flags[blk];
    for (int i = 0; i < 28; ++i) {
      const size_t at = blk * 28 + i;
      const int target = at < pcm.size() ? pcm[at] : 0;
      // Predicts from decoded samples, not the input, so encoder and decoder stay in step. With
      // filter 1 and p1 = 100 this is (6000 + 32) >> 6 = 94.
      const int predicted = (k[f][0] * p1 + k[f][1] * p2 + 32) >> 6;
      // The nibble whose step (nibble << 12 >> shift) comes closest to the residual.
      int best = 0, best_err = 1 << 30, best_s = 0;
      for (int nib = -8; nib <= 7; ++nib) {
        const int s = std::clamp(((nib * 4096) >> eff_shift) + predicted, -32768, 32767);
        const int err = std::abs(s - target);
        if (err < best_err) {
          best_err = err;
          best = nib;
          best_s = s;
        }
      }
      // The even sample goes in the low nibble, the odd one in the high nibble.
      block[2 + i / 2] |= static_cast<uint8_t>((best & 0xF) << ((i & 1) * 4));
      v.decoded.push_back(static_cast<int16_t>(best_s));
      p2 = p1;
      p1 = best_s;
    }
    v.bytes.insert(v.bytes.end(), block, block + 16);
  }
  return v;
}

}  // namespace sdr_build
