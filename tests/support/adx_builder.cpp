// ADX streams for the tests.
#include "adx_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCutoff = 500;

// Solves the predictor weights from the cutoff and sample rate, in fixed point where 4096 stands
// for 1.0. At 44100 Hz, c is about 0.89529, giving c1 = 7334 and c2 = -3283. Encoder and decoder
// must agree on truncating or rounding, since a one-unit difference feeds back through the
// history.
void coefficients(int rate, int& c1, int& c2, bool round = false) {
  const float x = float(kCutoff) * 6.2831855f / float(rate);
  const float a = std::sqrt(2.0f) - std::cos(x), b = std::sqrt(2.0f) - 1.0f;
  const float c = (a - std::sqrt((a + b) * (a - b))) / b;
  c1 = round ? int(std::lrint((c + c) * 4096.0f)) : int((c + c) * 4096.0f);
  c2 = round ? int(std::lrint(-(c * c) * 4096.0f)) : int(-(c * c) * 4096.0f);
}

int16_t clamp16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char((v >> 8) & 0xFF);
  s[at + 1] = char(v & 0xFF);
}
void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, v >> 16);
  put16(s, at + 2, v & 0xFFFF);
}

}  // namespace

std::string AdxStream::end_mark(int channels) {
  std::string m(size_t(18 * channels), '\0');
  m[0] = char(0x80);
  m[1] = char(0x01);
  // The byte count after these first four bytes, 32 for stereo, so the mark fills one whole group.
  // It fits this single byte up to 14 channels.
  m[3] = char(18 * channels - 4);
  return m;
}

std::string adx_header(int channels, uint32_t rate, uint8_t encoding, uint16_t offset) {
  std::string h(size_t(offset) + 4, '\0');
  h[0] = char(0x80);
  put16(h, 2, offset);
  h[4] = char(encoding);
  h[5] = 18;
  h[6] = 4;
  h[7] = char(channels);
  put32(h, 8, rate);
  put16(h, 16, kCutoff);
  h[18] = 3;
  // FFmpeg's ADX decoder (the movie road) takes a header only with these six bytes before the data.
  static constexpr char kTail[6] = {0x28, 0x63, 0x29, 0x43, 0x52, 0x49};
  // The tail ends where the data starts, at offset + 4. An offset below 21 would let it overwrite
  // the fields set above.
  h.replace(h.size() - 6, 6, kTail, sizeof kTail);
  return h;
}

AdxStream build_adx(const std::vector<int16_t>& pcm, int channels, int rate) {
  AdxStream s;
  s.channels = channels;
  s.rate = rate;
  s.header = adx_header(channels, uint32_t(rate));
  int c1, c2;
  coefficients(rate, c1, c2);
  const size_t frames = pcm.size() / size_t(channels);
  // Rounds up, so 33 frames take two groups; the last is padded with zero samples, while the
  // header keeps the true frame count.
  const size_t groups = (frames + 31) / 32;
  put32(s.header, 12, uint32_t(frames));
  std::vector<int> h1(size_t(channels), 0), h2(size_t(channels), 0);
  for (size_t g = 0; g < groups; ++g) {
    for (int ch = 0; ch < channels; ++ch) {
      auto sample = [&](size_t i) {
        const size_t f = g * 32 + i;
        return f < frames ? int(pcm[f * size_t(channels) + size_t(ch)]) : 0;
      };
      // The scale from the open-loop residual, then closed-loop quantisation with the decoded
      // history; the scale word is stored as the decoder's scale minus one.
      int p1 = h1[size_t(ch)], p2 = h2[size_t(ch)], peak = 0;
      for (size_t i = 0; i < 32; ++i) {
        const int predicted = (c1 * p1 + c2 * p2) >> 12;
        peak = std::max(peak, std::abs(sample(i) - predicted));
        p2 = p1;
        p1 = sample(i);
      }
      // Seven is the largest positive nibble, so the division rounds up: a peak of 100 gives 15,
      // which reaches 105. The floor of 1 avoids dividing by zero on silence, and the ceiling
      // keeps scale - 1 within the 13 bits the decoder reads.
      const int scale = std::clamp((peak + 6) / 7, 1, 0x2000);
      std::string block(18, '\0');
      put16(block, 0, uint32_t(scale - 1));
      p1 = h1[size_t(ch)];
      p2 = h2[size_t(ch)];
      for (size_t i = 0; i < 32; ++i) {
        const int predicted = (c1 * p1 + c2 * p2) >> 12;
        const double q = double(sample(i) - predicted) / scale;
        const int d = std::clamp(int(std::lround(q)), -8, 7);
        const int16_t out = clamp16(predicted + d * scale);
        p2 = p1;
        // Predicting from the decoded value, not the source sample, keeps the history equal to the
        // decoder's, so quantisation error doesn't build up.
        p1 = out;
        const uint8_t nib = uint8_t(d & 0xF);
        // The even sample takes the high nibble and the odd one is merged below it.
        block[2 + i / 2] = char(i % 2 == 0 ? (nib << 4) : (uint8_t(block[2 + i / 2]) | nib));
      }
      h1[size_t(ch)] = p1;
      h2[size_t(ch)] = p2;
      s.data += block;
    }
  }
  return s;
}

std::vector<int16_t> decode_adx_reference(const AdxStream& s, AdxRules rules) {
  const int channels = s.channels;
  int c1, c2;
  coefficients(s.rate, c1, c2, rules == AdxRules::kRoundedScaleAsStored);
  std::vector<int16_t> out;
  std::vector<int> h1(size_t(channels), 0), h2(size_t(channels), 0);
  const size_t group = size_t(18 * channels);
  // An incomplete trailing group is ignored.
  for (size_t at = 0; at + group <= s.data.size(); at += group) {
    const auto* g = reinterpret_cast<const uint8_t*>(s.data.data() + at);
    // A block from build_adx can't match this, as its stored scale never exceeds 0x1FFF.
    if (g[0] == 0x80 && g[1] == 0x01) break;
    std::vector<int16_t> block(size_t(32 * channels));
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t* b = g + 18 * ch;
      // kScalePlusOne undoes the encoder's minus one, so a stored 14 becomes 15; other rules use
      // the stored value unchanged.
      const int scale = (((b[0] << 8) | b[1]) & 0x1FFF) + (rules == AdxRules::kScalePlusOne ? 1 : 0);
      int p1 = h1[size_t(ch)], p2 = h2[size_t(ch)];
      for (int i = 0; i < 32; ++i) {
        const int nib = i % 2 == 0 ? b[2 + i / 2] >> 4 : b[2 + i / 2] & 0xF;
        // Restores the sign of the four-bit value: 0xD becomes -3.
        const int d = nib >= 8 ? nib - 16 : nib;
        const int16_t v = clamp16(((c1 * p1 + c2 * p2) >> 12) + d * scale);
        p2 = p1;
        p1 = v;
        block[size_t(i * channels + ch)] = v;
      }
      h1[size_t(ch)] = p1;
      h2[size_t(ch)] = p2;
    }
    // Whole groups are kept, padding included, so 33 encoded frames come back as 64.
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}
