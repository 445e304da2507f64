// The movies' ADX decoder over streams from the tests' ADX builder: header recognition, refused
// headers, partial groups, the end mark, the buffering limit, pulling, and agreement with the
// plain fixed-point decoder of the same bytes.
#include "platform/sound/movie_adx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adx_builder.h"
#include "platform/sound/adxb.h"

namespace {

// The middleware's own decoder (scale + 1, truncated coefficients) over the stream's frame
// groups, interleaved like the movie decoder's output.
std::vector<int16_t> decode_middleware(const AdxStream& s) {
  int32_t c1, c2;
  ADX_GetCoefficient(500, s.rate, &c1, &c2);
  const auto* in = reinterpret_cast<const uint8_t*>(s.data.data());
  const int32_t frames = int32_t(s.data.size() / 18);
  std::vector<int16_t> out0(size_t(frames) * 32), out1(size_t(frames) * 32);
  int16_t h0[2] = {0, 0}, h1[2] = {0, 0};
  uint16_t key = 0;
  if (s.channels == 1) {
    func_0053a410(in, frames, out0.data(), h0, int16_t(c1), int16_t(c2), &key, 0, 0);
    return out0;
  }
  ADX_DecodeSte4AsSte(in, frames, out0.data(), h0, out1.data(), h1, int16_t(c1), int16_t(c2), &key, 0, 0);
  std::vector<int16_t> pcm;
  for (size_t i = 0; i < size_t(frames / 2) * 32; ++i) {
    pcm.push_back(out0[i]);
    pcm.push_back(out1[i]);
  }
  return pcm;
}

std::vector<int16_t> signal(size_t frames, int channels) {
  std::vector<int16_t> pcm(frames * size_t(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = double(i) / 48000.0;
      const double v = 9000 * std::sin(2 * M_PI * (440 + 300 * c) * t) + 6000 * std::sin(2 * M_PI * (3100 - 700 * c) * t) +
                       3000 * std::sin(2 * M_PI * 7300 * t + c);
      pcm[i * size_t(channels) + size_t(c)] = int16_t(v);
    }
  return pcm;
}

int feed(qzadx_decoder* d, const std::string& bytes) {
  return qzadx_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}

std::vector<int16_t> pull_all(qzadx_decoder* d) {
  std::vector<int16_t> out(size_t(qzadx_available(d)) * size_t(qzadx_channels(d)));
  const int32_t n = qzadx_pull(d, out.data(), qzadx_available(d));
  out.resize(size_t(n) * size_t(qzadx_channels(d)));
  return out;
}

double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double s = 0, e = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    s += double(ref[i]) * ref[i];
    e += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
  }
  return e == 0 ? 200.0 : 10 * std::log10(s / e);
}

TEST(MovieAdx, HeaderInPiecesOpensTheDecoder) {
  const AdxStream s = build_adx(signal(640, 2), 2, 48000);
  qzadx_decoder* d = qzadx_open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(feed(d, s.header.substr(0, 15)), 0);
  EXPECT_EQ(qzadx_sample_rate(d), 0);
  EXPECT_EQ(qzadx_channels(d), 0);
  EXPECT_EQ(feed(d, s.header.substr(15)), 0);
  EXPECT_EQ(qzadx_sample_rate(d), 48000);
  EXPECT_EQ(qzadx_channels(d), 2);
  EXPECT_EQ(qzadx_available(d), 0);
  qzadx_close(d);
  qzadx_close(nullptr);
}

TEST(MovieAdx, RefusedHeadersFailEveryFeed) {
  const AdxStream good = build_adx(signal(64, 1), 1, 44100);
  struct Case {
    const char* what;
    std::string header;
  } cases[] = {
      {"9 channels", adx_header(9, 44100)},
      {"rate 0", adx_header(1, 0)},
      {"encoding 4", adx_header(1, 44100, 4)},
      {"rate 2^31", adx_header(1, 0x80000000u)},
      {"offset 0xFFFD", adx_header(1, 44100, 3, 0xFFFD).substr(0, 64)},
  };
  for (const auto& c : cases) {
    qzadx_decoder* d = qzadx_open();
    EXPECT_EQ(feed(d, c.header), -1) << c.what;
    EXPECT_EQ(feed(d, good.data), -1) << c.what;
    EXPECT_EQ(feed(d, good.bytes()), -1) << c.what;
    EXPECT_EQ(qzadx_sample_rate(d), 0) << c.what;
    EXPECT_EQ(qzadx_available(d), 0) << c.what;
    qzadx_close(d);
  }
}

TEST(MovieAdx, MatchesThePlainDecoderInAnyPieces) {
  for (int channels : {1, 2}) {
    const AdxStream s = build_adx(signal(48000, channels), channels, 48000);
    const std::vector<int16_t> ref = decode_adx_reference(s, AdxRules::kRoundedScaleAsStored);
    const std::string bytes = s.bytes();
    qzadx_decoder* d = qzadx_open();
    size_t at = 0, piece = 1;
    while (at < bytes.size()) {
      const size_t n = std::min(piece, bytes.size() - at);
      ASSERT_EQ(feed(d, bytes.substr(at, n)), 0) << at;
      at += n;
      piece = piece * 7 % 4099 + 1;
    }
    EXPECT_EQ(qzadx_total(d), int64_t(ref.size()) / channels);
    const std::vector<int16_t> got = pull_all(d);
    ASSERT_EQ(got.size(), ref.size());
    EXPECT_EQ(got, ref) << channels;  // channels interleaved from libavcodec's planar output
    // The middleware's own reading (scale + 1, truncated coefficients) drifts from it through the
    // predictor's gain at low frequencies: on this signal it measures about 35 to 37 dB, short of
    // 60 dB; the floor here catches a decoder that is wrong rather than differently rounded.
    const double snr = snr_db(decode_middleware(s), got);
    EXPECT_GE(snr, 30.0) << channels;
    RecordProperty("snr_db_against_middleware_rules_" + std::to_string(channels), std::to_string(snr));
    qzadx_close(d);
  }
}

TEST(MovieAdx, PartialGroupWaitsForItsRest) {
  const AdxStream s = build_adx(signal(64, 2), 2, 48000);
  qzadx_decoder* d = qzadx_open();
  ASSERT_EQ(feed(d, s.header + s.data.substr(0, 35)), 0);
  EXPECT_EQ(qzadx_available(d), 0);
  ASSERT_EQ(feed(d, s.data.substr(35, 1)), 0);
  EXPECT_EQ(qzadx_available(d), 32);
  ASSERT_EQ(feed(d, s.data.substr(36)), 0);
  EXPECT_EQ(qzadx_available(d), 64);
  qzadx_close(d);
}

TEST(MovieAdx, EndMarkDropsTheRestAndLaterFeeds) {
  const AdxStream s = build_adx(signal(96, 1), 1, 48000);
  qzadx_decoder* d = qzadx_open();
  ASSERT_EQ(feed(d, s.header + s.data.substr(0, 36) + AdxStream::end_mark(1) + s.data.substr(36)), 0);
  EXPECT_EQ(qzadx_available(d), 64);
  EXPECT_EQ(feed(d, s.data), 0);  // after the end: dropped
  EXPECT_EQ(qzadx_available(d), 64);
  EXPECT_EQ(qzadx_total(d), 64);
  // What was decoded can still be pulled; a pull of 0 frames takes nothing.
  int16_t out[64];
  EXPECT_EQ(qzadx_pull(d, out, 0), 0);
  EXPECT_EQ(qzadx_pull(d, out, -3), 0);
  EXPECT_EQ(qzadx_available(d), 64);
  EXPECT_EQ(qzadx_pull(d, out, 40), 40);
  EXPECT_EQ(qzadx_pull(d, out, 40), 24);
  EXPECT_EQ(qzadx_pull(d, out, 40), 0);
  qzadx_close(d);
}

// Only a group beginning 0x80 0x01 is the end mark: one beginning 0x80 0x02 goes to the decoder as
// data (libavcodec's ends its own decoding at a scale word with the top bit set, so it gives no
// samples from there on), and the end mark after it still ends the stream.
TEST(MovieAdx, AGroupBeginning8002IsDataNotTheEndMark) {
  AdxStream s = build_adx(signal(96, 1), 1, 48000);
  s.data[18] = char(0x80);
  s.data[19] = char(0x02);
  qzadx_decoder* d = qzadx_open();
  ASSERT_EQ(feed(d, s.header + s.data), 0);
  EXPECT_EQ(qzadx_ended(d), 0) << "taken for the end mark";
  EXPECT_GE(qzadx_total(d), 32) << "the group before it";
  ASSERT_EQ(feed(d, AdxStream::end_mark(1)), 0);
  EXPECT_EQ(qzadx_ended(d), 1);
  qzadx_close(d);
}

// A limit keeps the newest frames once more than twice the limit are held (nothing pulls them):
// then the newest of them within the limit; up to twice the limit every frame stays.
TEST(MovieAdx, LimitKeepsTheNewestFrames) {
  struct Case {
    size_t frames;  // of the stream
    size_t kept;
  };
  const Case cases[] = {
      {1000032, 480000},  // 31,251 groups: 20 packets of 1,500 groups (960,000 frames) and one of 1,251
      {600000, 600000},   // above the limit, within twice it: kept whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const AdxStream s = build_adx(signal(c.frames, 1), 1, 48000);
    qzadx_decoder* unlimited = qzadx_open();
    ASSERT_EQ(feed(unlimited, s.bytes()), 0);
    const std::vector<int16_t> all = pull_all(unlimited);
    qzadx_close(unlimited);
    ASSERT_EQ(all.size(), c.frames);
    qzadx_decoder* d = qzadx_open();
    qzadx_set_limit(d, 480000);
    ASSERT_EQ(feed(d, s.bytes()), 0);
    EXPECT_EQ(qzadx_available(d), int32_t(c.kept));
    EXPECT_EQ(qzadx_total(d), int64_t(c.frames));
    const std::vector<int16_t> kept = pull_all(d);
    ASSERT_EQ(kept.size(), c.kept);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - ptrdiff_t(c.kept)));
    qzadx_close(d);
  }
}

}  // namespace
