// The ADX stream-joint decoder over ring joints: the header step, footers, link padding, silence,
// the trap sample, and whole streams from our encoder checked against the reference decoder, an
// independent look at frequency and level, and FFmpeg's ADX decoder.
#include "platform/sound/adxsjd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../support/adx_builder.h"
#include "../../support/game_executable.h"
#include "mw_fixture.h"
#include "platform/guestlib/decimal.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "platform/sound/adxb.h"
#include "platform/sound/movie_adx.h"
#include "platform/sound/svm.h"
#include "test_reent_record.h"

namespace {

constexpr GuestAddress kInBuf = 0xA00000, kOutBuf = 0xC00000;
constexpr int32_t kInSize = 1 << 20, kOutSize = 32768, kOutExtra = 4096;

// The ring joints' interface table is bound at start-up over the executable's data; here over
// planted code words.
void bind_ring_table() {
  for (uint32_t slot = kSjSlotDestroy; slot <= kSjSlotSetErr; slot += 4) qz_guest_write32(kSjRingTable + slot, 0x2000 + slot);
  qzpc_apply_patches();
}

struct Rig {
  GuestAddress in = 0, out[2] = {0, 0}, sjd = 0;
  AdxSjdRecord* r = nullptr;
  std::vector<int16_t> pcm[2];

  explicit Rig(int channels, int32_t out_size = kOutSize, int32_t out_extra = kOutExtra) {
    *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
    bind_ring_table();
    func_00541d48();
    in = func_005623e0(kInBuf, kInSize, 0);
    for (int ch = 0; ch < channels; ++ch)
      out[ch] = func_005623e0(kOutBuf + uint32_t(ch) * uint32_t(out_size + out_extra), out_size, out_extra);
    sjd = ADXSJD_Create(in, channels, out);
    CHILD_CHECK(sjd != 0);
    r = qz_guest_ptr<AdxSjdRecord>(sjd);
  }
  void feed(const std::string& bytes) {
    SjChunk c;
    func_005626e0(in, 0, int32_t(bytes.size()), &c);
    CHILD_CHECK(c.length == int32_t(bytes.size()));
    memcpy(qz_g2h(c.data), bytes.data(), bytes.size());
    func_005628d0(in, 1, &c);
  }
  void drain() {
    for (int ch = 0; ch < r->channels; ++ch) {
      for (;;) {
        SjChunk c;
        func_005626e0(out[ch], 1, 1 << 30, &c);
        if (c.length <= 0) break;
        const auto* s = static_cast<const int16_t*>(qz_g2h(c.data));
        pcm[ch].insert(pcm[ch].end(), s, s + c.length / 2);
        func_005628d0(out[ch], 0, &c);
      }
    }
  }
  void run(int steps) {
    for (int i = 0; i < steps && r->status == kAdxSjdDecoding; ++i) {
      func_00542bc8(sjd);
      drain();
    }
  }
  int32_t input_left() { return func_00562630(in, 1); }
  uint8_t first_input_byte() {
    SjChunk c;
    func_005626e0(in, 1, 1, &c);
    const uint8_t b = *static_cast<uint8_t*>(qz_g2h(c.data));
    func_00562aa0(in, 1, &c);
    return b;
  }
};

std::vector<int16_t> sine(int channels, int rate, int frames) {
  std::vector<int16_t> v(size_t(channels * frames));
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < channels; ++ch)
      v[size_t(i * channels + ch)] = int16_t(std::lrint(10000.0 * std::sin(2 * M_PI * 440.0 * i / rate + ch)));
  return v;
}
void set_total(AdxStream& s, uint32_t total) {
  for (int i = 0; i < 4; ++i) s.header[size_t(12 + i)] = char(total >> (24 - 8 * i));
}

void leading_zeros() {
  const AdxStream s = build_adx(sine(1, 48000, 64), 1, 48000);
  {
    Rig rig(1);
    rig.feed(std::string(2, '\0') + s.bytes());
    func_00542bc8(rig.sjd);
    KT_CHECK_EQ(rig.r->status, kAdxSjdDecoding);
    KT_CHECK_EQ(rig.r->header_length, 0x24);
    KT_CHECK_EQ(rig.input_left(), int32_t(s.data.size() + 18));
  }
  adxsjd_destroy(kAdxSjdRecords);
  Rig rig(1);
  rig.feed(std::string(3, '\0') + s.bytes());
  func_00542bc8(rig.sjd);
  KT_CHECK_EQ(rig.r->status, kAdxSjdError);
  KT_CHECK_EQ(rig.input_left(), int32_t(3 + s.bytes().size()));
  KT_CHECK_EQ(mw::messages().size(), size_t(1));
}
TEST(AdxStreamJointDecoder, TwoLeadingZerosAreDroppedAndThreeAreAnError) { KT_IN_FRESH_PROCESS(leading_zeros()); }

void split_footer() {
  AdxStream s = build_adx(sine(1, 48000, 64), 1, 48000);
  set_total(s, 1000);  // more than the data: the footer ends the stream
  Rig rig(1);
  const std::string footer = AdxStream::end_mark(1);
  rig.feed(s.header + s.data + footer.substr(0, 10));
  func_00542bc8(rig.sjd);
  rig.run(6);
  KT_CHECK_EQ(rig.r->status, kAdxSjdDecoding);
  KT_CHECK_EQ(rig.pcm[0].size(), size_t(64));
  KT_CHECK_EQ(rig.input_left(), 10);
  rig.feed(footer.substr(10));
  rig.run(3);
  KT_CHECK_EQ(rig.r->status, kAdxSjdEnded);
  KT_CHECK_EQ(rig.input_left(), 0);
}
TEST(AdxStreamJointDecoder, AFooterSplitAcrossChunksIsWaitedFor) { KT_IN_FRESH_PROCESS(split_footer()); }

void link_padding() {
  AdxStream s = build_adx(sine(1, 48000, 64), 1, 48000);
  set_total(s, 1000);
  Rig rig(1);
  rig.r->link_mode = 1;
  rig.feed(s.bytes() + std::string(6, '\0') + s.header);
  func_00542bc8(rig.sjd);
  rig.run(6);
  KT_CHECK_EQ(rig.r->status, kAdxSjdEnded);
  KT_CHECK_EQ(rig.input_left(), int32_t(s.header.size()));
  KT_CHECK_EQ(rig.first_input_byte(), 0x80);
}
TEST(AdxStreamJointDecoder, LinkModeConsumesTheZeroPaddingAfterAFooter) { KT_IN_FRESH_PROCESS(link_padding()); }

void silence() {
  // Channel 0 has 600 samples of room, channel 1 more.
  bind_ring_table();
  func_00541d48();
  const GuestAddress in = func_005623e0(kInBuf, 4096, 0);
  GuestAddress outs[2] = {func_005623e0(kOutBuf, 1200, 0), func_005623e0(kOutBuf + 1200, 4000, 0)};
  const GuestAddress sjd = ADXSJD_Create(in, 2, outs);
  memset(qz_g2h(kOutBuf), 0x77, 5200);
  auto* r = qz_guest_ptr<AdxSjdRecord>(sjd);
  r->silence = 1000;
  KT_CHECK_EQ(func_00542c70(sjd), 600);
  KT_CHECK_EQ(r->silence, 400);
  KT_CHECK_EQ(func_00562630(outs[0], 1), 1200);
  KT_CHECK_EQ(func_00562630(outs[1], 1), 1200);
  KT_CHECK_EQ(*static_cast<int16_t*>(qz_g2h(kOutBuf + 1198)), 0);
  // Discards take the samples back to free space.
  r->discard = 250;
  KT_CHECK_EQ(func_00542dc0(sjd), 250);
  KT_CHECK_EQ(func_00562630(outs[0], 1), 700);
  KT_CHECK_EQ(r->discard, 0);
}
TEST(AdxStreamJointDecoder, SilenceIsInsertedUpToTheSmallestRoom) { KT_IN_FRESH_PROCESS(silence()); }

std::vector<int32_t>& trap_seen() {
  static std::vector<int32_t> v;
  return v;
}
void on_trap(uint32_t object) {
  auto* r = qz_guest_ptr<AdxSjdRecord>(object);
  trap_seen().push_back(r->samples);
  r->trap = -1;  // the owner moves or clears the trap
}

void trap_sample() {
  const AdxStream s = build_adx(sine(1, 44100, 50000), 1, 44100);
  Rig rig(1);
  rig.r->trap = 44100;
  rig.r->trap_fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&on_trap), "vi");
  rig.r->trap_obj = rig.sjd;
  rig.feed(s.bytes());
  func_00542bc8(rig.sjd);
  int32_t stopped_at = -1;
  for (int i = 0; i < 1000 && rig.r->status == kAdxSjdDecoding; ++i) {
    func_00542bc8(rig.sjd);
    rig.drain();
    if (trap_seen().empty()) CHILD_CHECK(rig.r->samples <= 44100);
    if (rig.r->samples == 44100 && stopped_at < 0) stopped_at = int32_t(trap_seen().size());
  }
  KT_CHECK_EQ(stopped_at, 0);  // the pass stopped at the trap before the callback ran
  KT_CHECK_EQ(trap_seen().size(), size_t(1));
  KT_CHECK_EQ(trap_seen()[0], 44100);
  KT_CHECK_EQ(rig.r->status, kAdxSjdEnded);
  // The trap block's samples past the trap are dropped with its bytes (the owner jumps there):
  // 1,563 frames of 32 less the 28 after sample 44,100.
  KT_CHECK_EQ(rig.pcm[0].size(), size_t(1563 * 32 - 28));
  const std::vector<int16_t> ref = decode_adx_reference(s, AdxRules::kScalePlusOne);
  CHILD_CHECK(std::equal(rig.pcm[0].begin(), rig.pcm[0].begin() + 44100, ref.begin()));
}
TEST(AdxStreamJointDecoder, ATrapSampleStopsThePassAndCallsBackAtTheNextStart) { KT_IN_FRESH_PROCESS(trap_sample()); }

double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double sig = 0, err = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); ++i) {
    sig += double(ref[i]) * ref[i];
    err += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
  }
  return err == 0 ? 200 : 10 * std::log10(sig / err);
}

void round_trip(int channels, int rate) {
  const int frames = rate;  // one second
  const AdxStream s = build_adx(sine(channels, rate, frames), channels, rate);
  Rig rig(channels);
  rig.feed(s.bytes());
  func_00542bc8(rig.sjd);
  rig.run(100000);
  KT_CHECK_EQ(rig.r->status, kAdxSjdEnded);
  KT_CHECK_EQ(ADXSJD_GetSfreq(rig.sjd), rate);
  std::vector<int16_t> mine;
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < channels; ++ch) mine.push_back(rig.pcm[ch].at(size_t(i)));
  KT_CHECK_EQ(rig.pcm[0].size(), size_t(frames));
  // The reference decoder of the test helpers, under the middleware's rules, sample for sample.
  const std::vector<int16_t> ref = decode_adx_reference(s, AdxRules::kScalePlusOne);
  CHILD_CHECK(std::equal(mine.begin(), mine.end(), ref.begin()));
  // Frequency and level, looked at independently: upward zero crossings and RMS per channel.
  for (int ch = 0; ch < channels; ++ch) {
    const auto& p = rig.pcm[ch];
    int ups = 0;
    double sq = 0;
    for (size_t i = 1; i < p.size(); ++i) {
      if (p[i - 1] < 0 && p[i] >= 0) ++ups;
      sq += double(p[i]) * p[i];
    }
    CHILD_CHECK(ups >= 438 && ups <= 442);
    const double rms = std::sqrt(sq / double(p.size()));
    CHILD_CHECK(std::fabs(rms - 10000 / std::sqrt(2.0)) < 0.05 * 10000 / std::sqrt(2.0));
  }
  // FFmpeg's ADX decoder on the same bytes. It reads the scale word as stored and rounds the
  // coefficients, so the two differ by a small residual (measured, not bit-exact).
  qzadx_decoder* ff = qzadx_open();
  const std::string bytes = s.bytes();
  qzadx_feed(ff, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  std::vector<int16_t> theirs(size_t(frames * channels));
  const int32_t got = qzadx_pull(ff, theirs.data(), frames);
  qzadx_close(ff);
  CHILD_CHECK(got == frames);
  const std::vector<int16_t> as_ffmpeg = decode_adx_reference(s, AdxRules::kRoundedScaleAsStored);
  CHILD_CHECK(std::equal(theirs.begin(), theirs.end(), as_ffmpeg.begin()));
  const double snr = snr_db(mine, theirs);
  fprintf(stderr, "native vs FFmpeg adpcm_adx: %.1f dB\n", snr);
  CHILD_CHECK(snr > 20.0);
}
TEST(AdxStreamJointDecoder, RoundTripMono48k) { KT_IN_FRESH_PROCESS(round_trip(1, 48000)); }
TEST(AdxStreamJointDecoder, RoundTripStereo44k) { KT_IN_FRESH_PROCESS(round_trip(2, 44100)); }

void hostile_stream() {
  struct Knob {
    int at;
    char value;
  } knobs[] = {{6, 0}, {5, 0}, {7, 0}, {7, 9}, {8, 0}};
  for (const Knob& k : knobs) {
    AdxStream s = build_adx(sine(1, 48000, 64), 1, 48000);
    if (k.at == 8)
      s.header[8] = s.header[9] = s.header[10] = s.header[11] = 0;
    else
      s.header[size_t(k.at)] = k.value;
    Rig rig(1);
    rig.feed(s.bytes());
    func_00542bc8(rig.sjd);
    KT_CHECK_EQ(rig.r->status, kAdxSjdError);
    adxsjd_destroy(rig.sjd);
  }
  // A WAV header: one "unsupported" line, the stream fails.
  Rig rig(1);
  std::string wav("RIFF\x24\0\0\0WAVEfmt ", 16);
  wav.resize(64, '\0');
  mw::messages().clear();
  rig.feed(wav);
  func_00542bc8(rig.sjd);
  rig.run(4);
  KT_CHECK_EQ(rig.r->status, kAdxSjdError);
  KT_CHECK_EQ(mw::messages().size(), size_t(1));
  KT_CHECK_STR(mw::messages()[0].c_str(), "ADXB: unsupported WAV stream");
}
TEST(AdxStreamJointDecoder, HostileHeadersAndWavEndTheStreamAsFailed) { KT_IN_FRESH_PROCESS(hostile_stream()); }

// The synthetic executable's reentrancy record and the decoders' table share the bss: every
// decoder the table holds, created between two decimal conversions, leaves the record's result
// and free lists alone, and the conversions leave the decoders alone.
std::string digits_of(double v) {
  int decpt = 0, sign = 0;
  char* end = nullptr;
  const char* s = qz_decimal_dtoa(qz_reent(), std::bit_cast<uint64_t>(v), 0, 0, &decpt, &sign, &end);
  CHILD_CHECK(s && end);
  return std::string(s, static_cast<size_t>(end - s)) + "e" + std::to_string(decpt);
}
void record_beside_decoders() {
  GameExecutable exe;
  uint32_t record = 0;
  memcpy(&record, exe.at(kGuestReentWord), 4);
  qz_guest_write32(kGuestReentWord, record);
  CHILD_CHECK(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0);
  KT_CHECK_STR(digits_of(2.5), "25e1");
  const GuestReent before = *qz_reent();
  CHILD_CHECK(before.result != 0 && before.freelist != 0);

  bind_ring_table();
  func_00541d48();
  const GuestAddress in = func_005623e0(kInBuf, 4096, 0);
  GuestAddress outs[2] = {func_005623e0(kOutBuf, 4096, 0), func_005623e0(kOutBuf + 4096, 4096, 0)};
  std::vector<GuestAddress> sjds;
  for (GuestAddress sjd; sjds.size() < 16 && (sjd = ADXSJD_Create(in, 2, outs)) != 0;) sjds.push_back(sjd);
  CHILD_CHECK(sjds.size() >= 2);
  KT_CHECK_EQ(qz_reent()->result, before.result);
  KT_CHECK_EQ(qz_reent()->result_k, before.result_k);
  KT_CHECK_EQ(qz_reent()->freelist, before.freelist);

  KT_CHECK_STR(digits_of(0.125), "125e0");
  KT_CHECK_STR(digits_of(-1e300), "1e301");
  KT_CHECK_EQ(qz_reent()->freelist, before.freelist);
  for (GuestAddress sjd : sjds) {
    const auto* r = qz_guest_ptr<AdxSjdRecord>(sjd);
    KT_CHECK_EQ(r->in_use, 1);
    KT_CHECK_EQ(r->status, kAdxSjdWaiting);
    KT_CHECK_EQ(r->channels, 2);
    KT_CHECK_EQ(r->out[1], outs[1]);
  }
}
// Both records the tests place (0x400 bytes each at most) lie in the unused stretch of the bss
// below the decoders' count word and table.
static_assert(kTestReentRecord >= 0x7886A0 && kTestReentRecord2 + 0x400 <= kAdxSjdInitCount &&
              kAdxSjdInitCount < kAdxSjdRecords);
TEST(AdxStreamJointDecoder, TheTestExecutablesReentrancyRecordLiesClearOfTheDecoders) {
  KT_IN_FRESH_PROCESS(record_beside_decoders());
}

}  // namespace
