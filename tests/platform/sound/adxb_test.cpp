// The ADX decoder: coefficients, frames computed by hand, headers (hostile ones included) and the
// format dispatch.
#include "platform/sound/adxb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../support/adx_builder.h"
#include "mw_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/svm.h"

namespace {

// Input and the two output buffers in guest memory, for the tests that go through decoder handles.
// The tests that call the frame functions directly pass host arrays instead.
constexpr GuestAddress kIn = 0x900000, kOut0 = 0x920000, kOut1 = 0x930000;

// Builds one 18-byte frame: the scale word, high byte first, then 16 bytes holding 32 four-bit
// steps, high nibble first. A shorter nibble string leaves the remaining steps zero. It must not
// exceed 16 bytes, or the frame grows and every frame appended after it is misplaced.
std::string frame(uint16_t scale_word, const std::string& nibbles16) {
  std::string f(18, '\0');
  f[0] = char(scale_word >> 8);
  f[1] = char(scale_word & 0xFF);
  f.replace(2, nibbles16.size(), nibbles16);
  return f;
}
void put(GuestAddress at, const std::string& s) { memcpy(qz_g2h(at), s.data(), s.size()); }
int16_t* out(GuestAddress at) { return static_cast<int16_t*>(qz_g2h(at)); }
// Routes the library's error texts into mw::messages(). It has to run before the calls whose
// messages, or silence, a test checks.
void catch_errors() { *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0}; }

TEST(AdxDecoder, CoefficientsForACutoffOf500) {
  // The coefficients are in units of 1/4096, which is why prediction shifts right by 12. The
  // second follows from the first as about -(c1 / 2)^2 / 4096: for 48000, 3700 x 3700 / 4096 =
  // 3342.
  struct Case {
    int rate, c1, c2;
  } cases[] = {{44100, 7334, -3283}, {48000, 7400, -3342}, {22050, 6569, -2634}};
  for (const Case& c : cases) {
    int32_t a = 0, b = 0;
    ADX_GetCoefficient(500, c.rate, &a, &b);
    EXPECT_EQ(a, c.c1) << c.rate;
    EXPECT_EQ(b, c.c2) << c.rate;
  }
}

TEST(AdxDecoder, AZeroScaleWordWithAZeroKeyDecodesWithScaleOne) {
  // d = 1, 7, 0...: 1; (1 x 7334 >> 12) + 7 = 8; (8 x 7334 - 3283) >> 12 = 13.
  const std::string f = frame(0x0000, std::string("\x17", 1));
  int16_t o[32];
  int16_t hist[2] = {0, 0};
  uint16_t key = 0;
  ASSERT_EQ(func_0053a410(reinterpret_cast<const uint8_t*>(f.data()), 1, o, hist, 7334, -3283, &key, 0, 0), 1);
  EXPECT_EQ(o[0], 1);
  EXPECT_EQ(o[1], 8);
  EXPECT_EQ(o[2], 13);
  // The history is kept newest first and written back, so the next frame's prediction continues
  // from this one's last two samples.
  EXPECT_EQ(hist[0], o[31]);
  EXPECT_EQ(hist[1], o[30]);
  // An end mark stops the pass before its frame.
  const std::string two = f + frame(0x8001, "");
  // Two frames are offered and one is counted. The history still holds the first call's values, so
  // the samples may differ from those above and only the count is compared.
  EXPECT_EQ(func_0053a410(reinterpret_cast<const uint8_t*>(two.data()), 2, o, hist, 7334, -3283, &key, 0, 0), 1);
}

TEST(AdxDecoder, TheKeyTripleChangesTheScaleAndSteps) {
  // scale word 0x0003 XOR key 0x0002 = 1, plus 1: d = 1 gives 2; the key steps to 2 x 3 + 5 = 11.
  const std::string f = frame(0x0003, std::string("\x10", 1));
  int16_t o[32], hist[2] = {0, 0};
  uint16_t key = 2;
  // Zero coefficients remove the prediction, so the first sample is just step times scale. The
  // last two arguments are the key's multiplier and addend, and the stepped key is written back
  // for the next frame.
  func_0053a410(reinterpret_cast<const uint8_t*>(f.data()), 1, o, hist, 0, 0, &key, 3, 5);
  EXPECT_EQ(o[0], 2);
  EXPECT_EQ(key, 11);
}

void stereo_frames() {
  func_00537790();
  const GuestAddress pd = func_0054cbc8();
  CHILD_CHECK(pd != 0);
  std::string in;
  for (int i = 0; i < 5; ++i) in += frame(0x0000, std::string("\x10", 1));
  put(kIn, in);
  // Marks the first 256 samples, so that 0x5555 later means a sample the decoder did not write.
  memset(qz_g2h(kOut0), 0x55, 512);
  // One frame: nothing decoded, result 1.
  CHILD_CHECK(ADXPD_EntrySte(pd, kIn, 1, kOut0, kOut1) == 1);
  ADXPD_Start(pd);
  ADXPD_ExecHndl(pd);
  KT_CHECK_EQ(qz_guest_ptr<AdxPdRecord>(pd)->decoded, 1);
  KT_CHECK_EQ(out(kOut0)[0], 0x5555);
  CHILD_CHECK(ADXPD_Reset(pd) == 3);
  // Cleared by hand so that the 1 read below can only come from the five-frame decode.
  qz_guest_write32(kAdxOddFrameFlag, 0);
  CHILD_CHECK(ADXPD_EntrySte(pd, kIn, 5, kOut0, kOut1) == 1);
  ADXPD_Start(pd);
  // An entry made between the start and the pass that executes it is turned down, and the five
  // frames already entered are decoded as asked.
  CHILD_CHECK(ADXPD_EntrySte(pd, kIn, 5, kOut0, kOut1) == 0);  // busy
  ADXPD_ExecHndl(pd);
  // The count covers all five frames, including the fifth, which has no partner and gives no
  // samples.
  KT_CHECK_EQ(qz_guest_ptr<AdxPdRecord>(pd)->decoded, 5);
  KT_CHECK_EQ(qz_guest_read32(kAdxOddFrameFlag), 1u);
  // Two pairs: 64 samples per channel, the 65th untouched.
  KT_CHECK_EQ(out(kOut0)[0], 1);
  KT_CHECK_EQ(out(kOut1)[0], 1);
  CHILD_CHECK(out(kOut0)[63] != 0x5555 && out(kOut1)[63] != 0x5555);
  KT_CHECK_EQ(out(kOut0)[64], 0x5555);
}
TEST(AdxDecoder, AStereoDecodeOfFiveFramesDecodesTwoPairsAndSetsTheOddFlag) { KT_IN_FRESH_PROCESS(stereo_frames()); }

TEST(AdxDecoder, TheAsMonoFormAddsSevenTenthsAndLimits) {
  struct Case {
    uint16_t scale_word;
    char nibble;
    int16_t expected;
  } cases[] = {{3999, 0x50, 28000}, {4999, 0x60, 32767}};
  for (const Case& c : cases) {
    const std::string f = frame(c.scale_word, std::string(1, c.nibble));
    const std::string pair = f + f;
    int16_t o0[32], o1[32], h0[2] = {0, 0}, h1[2] = {0, 0};
    uint16_t key = 0;
    EXPECT_EQ(ADX_DecodeSte4AsMono(reinterpret_cast<const uint8_t*>(pair.data()), 2, o0, h0, o1, h1, 0, 0, &key, 0, 0), 2);
    EXPECT_EQ(o0[0], c.expected);
    EXPECT_EQ(o1[0], c.expected);
  }
}

TEST(AdxDecoder, HeaderReaders) {
  std::string h = adx_header(1, 44100, 3, 15);
  // Bytes 18 and 19 are the version and flags. Here they hold 4 and 9, but the reader gives 0 for
  // both with this header, built with 15 as its last argument. The outputs start at -1 to show
  // that the zeros were really written.
  h.resize(32, '\0');
  h[18] = 4;
  h[19] = 9;
  int32_t v = -1, f = -1;
  func_00539c60(reinterpret_cast<const uint8_t*>(h.data()), int32_t(h.size()), &v, &f);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(f, 0);
  const std::string footer = AdxStream::end_mark(1);
  EXPECT_EQ(func_0053a358(reinterpret_cast<const uint8_t*>(footer.data()), 18), 18);
  EXPECT_EQ(func_0053a358(reinterpret_cast<const uint8_t*>(footer.data()), 3), 0);
  // The AC-3 check: sync words at 0 or at 16; bytes 16 and 17 only when present.
  uint8_t b[18] = {};
  b[16] = 0x77;
  b[17] = 0x0B;
  // Bytes 0 and 1 are still zero, so only the pair at offset 16 can match. With 17 bytes the
  // second half of that pair is absent and the check fails.
  EXPECT_EQ(func_00535f38(b, 18), 1);
  EXPECT_EQ(func_00535f38(b, 17), 0);
  EXPECT_EQ(func_00535f38(b, 16), 0);
  b[0] = 0x0B;
  b[1] = 0x77;
  EXPECT_EQ(func_00535f38(b, 2), 1);
}

void header_decoding() {
  catch_errors();
  func_00537790();
  const GuestAddress dec = func_00537890(2, kOut0, 4096, 4096);
  CHILD_CHECK(dec != 0);
  auto* d = qz_guest_ptr<AdxbRecord>(dec);
  const std::string good = adx_header(2, 48000);
  // A positive result accepts the header. Below, 0 stands for input too short to judge or AC-3
  // without a decoder, and -1 for a header that is refused.
  KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(good.data()), int32_t(good.size())), 0x24);
  // An 18-byte block less its 2-byte scale word leaves 16 bytes, or 32 steps of four bits.
  KT_CHECK_EQ(d->block_samples, 32);
  KT_CHECK_EQ(d->rate, 48000);
  KT_CHECK_EQ(d->out_channels, 2);
  KT_CHECK_EQ(d->format, 0);
  // Accepting the header also sets up the attached frame decoder: 7400 is the first coefficient
  // for 48000 in the coefficient test.
  KT_CHECK_EQ(qz_guest_ptr<AdxPdRecord>(d->pd)->coef1, 7400);
  // A footer is not a header; a 16-byte-only input matching nothing is -1.
  const std::string footer = AdxStream::end_mark(1);
  KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(footer.data()), 18), -1);
  // 0x77 0x0B at offset 16: the AC-3 check passes, and without an AC-3 decoder the result is 0.
  std::string ac3(32, '\x11');
  ac3[16] = 0x77;
  ac3[17] = 0x0B;
  KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(ac3.data()), 32), 0);
  // Hostile headers are refused like a header matching no format.
  struct Hostile {
    int at;
    // Byte 5 is the block size, 6 the bits per sample, 7 the channel count and 8 to 11 the rate.
    // Zero bits per sample, for one, would be a divisor when the samples per block are worked out.
    char value;
  } hostile[] = {{6, 0}, {5, 0}, {7, 0}, {7, 9}, {8, 0}, {6, 8}, {5, 36}};
  for (const Hostile& x : hostile) {
    // Each case starts again from the good header, so a refusal can only come from the one field
    // changed.
    std::string h = good;
    if (x.at == 8)
      h[8] = h[9] = h[10] = h[11] = 0;  // rate 0
    else
      h[size_t(x.at)] = x.value;
    KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(h.data()), int32_t(h.size())), -1);
  }
  // More channels than the output has.
  const GuestAddress mono = func_00537890(1, kOut1, 4096, 4096);
  KT_CHECK_EQ(func_00537d90(mono, reinterpret_cast<const uint8_t*>(good.data()), int32_t(good.size())), -1);
  // Short and foreign bytes.
  KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(good.data()), 10), 0);
  std::string other = good;
  other[1] = 0x02;
  KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(other.data()), int32_t(other.size())), -1);
  // Refusals are told by the result alone; none of them reports an error text.
  CHILD_CHECK(mw::messages().empty());
}
TEST(AdxDecoder, HeaderDecodingAcceptsADXAndRefusesHostileHeaders) { KT_IN_FRESH_PROCESS(header_decoding()); }

void wav_stream() {
  catch_errors();
  func_00537790();
  const GuestAddress dec = func_00537890(2, kOut0, 4096, 4096);
  // The explicit length keeps the zero bytes of the size field, which would otherwise end the
  // string early.
  std::string wav("RIFF\x24\0\0\0WAVEfmt ", 16);
  wav.resize(44, '\0');
  KT_CHECK_EQ(func_00537d90(dec, reinterpret_cast<const uint8_t*>(wav.data()), 44), 12);
  // The result above is positive although the stream cannot be played, so a caller has to look at
  // the status as well.
  KT_CHECK_EQ(qz_guest_ptr<AdxbRecord>(dec)->status, kAdxbStatusError);
  // Entering data and running the decoder again neither clears the error nor adds a second
  // message.
  for (int i = 0; i < 2; ++i) {
    func_005382c8(dec, kIn, 64);
    func_00538348(dec);
    func_005389b0(dec);
    KT_CHECK_EQ(qz_guest_ptr<AdxbRecord>(dec)->status, kAdxbStatusError);
  }
  KT_CHECK_EQ(mw::messages().size(), size_t(1));
  KT_CHECK_STR(mw::messages()[0].c_str(), "ADXB: unsupported WAV stream");
}
TEST(AdxDecoder, AWavStreamIsReportedOnceAsUnsupported) { KT_IN_FRESH_PROCESS(wav_stream()); }

void key_triples() {
  catch_errors();
  func_00537790();
  const int16_t fallback[3] = {0x1234, 0x0567, 0x0089};
  // Plants the default key triple in guest memory: start value, multiplier and addend, 16 bits
  // each.
  memcpy(qz_g2h(kAdxbDefaultKey), fallback, 6);
  struct Case {
    int version, flags;
    bool keyed, failed;
  } cases[] = {{3, 9, false, false}, {4, 7, false, false}, {4, 8, true, false}, {4, 16, false, true}};
  for (const Case& c : cases) {
    const GuestAddress dec = func_00537890(1, kOut0, 64, 64);
    std::string h = adx_header(1, 44100, 3, 0x2C);
    h[18] = char(c.version);
    h[19] = char(c.flags);
    func_00537d90(dec, reinterpret_cast<const uint8_t*>(h.data()), int32_t(h.size()));
    auto* d = qz_guest_ptr<AdxbRecord>(dec);
    const auto* p = qz_guest_ptr<AdxPdRecord>(d->pd);
    KT_CHECK_EQ(p->key_state, c.keyed ? 0x1234 : 0);
    KT_CHECK_EQ(p->key_add, c.keyed ? 0x0089 : 0);
    KT_CHECK_EQ(d->status == kAdxbStatusError, c.failed);
    adxb_destroy(dec);
  }
  KT_CHECK_EQ(mw::messages().size(), size_t(1));  // the keyed stream, reported once
}
TEST(AdxDecoder, KeyTriplesFollowVersionAndFlags) { KT_IN_FRESH_PROCESS(key_triples()); }

void record_exhaustion() {
  func_00537790();
  // None of the records is given back, so the next request finds the pool empty and must return 0.
  for (int i = 0; i < kAdxRecordCount; ++i) CHILD_CHECK(func_00537890(1, kOut0, 64, 64) != 0);
  KT_CHECK_EQ(func_00537890(1, kOut0, 64, 64), 0u);
}
TEST(AdxDecoder, AllRecordsInUseGiveZero) { KT_IN_FRESH_PROCESS(record_exhaustion()); }

// The hook is a plain function with no context argument, so its calls are gathered in a static
// list.
std::vector<uint32_t>& ac3_calls() {
  static std::vector<uint32_t> calls;
  return calls;
}
void record_ac3(uint32_t decoder) { ac3_calls().push_back(decoder); }

void ac3_pass() {
  qzpc_apply_patches();  // the game's entries by guest address
  func_00537790();
  const GuestAddress dec = func_00537890(1, kOut0, 64, 64);
  CHILD_CHECK(dec != 0);
  auto* d = qz_guest_ptr<AdxbRecord>(dec);
  // The hook is a guest word holding a guest function address, so the host function is converted
  // first; "vi" describes a function returning nothing and taking one integer.
  qz_guest_write32(kAdxbAc3PassHook, qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_ac3), "vi"));
  const auto pass = qz_fn_call_target<void(GuestAddress)>(0x535E58, qz_fn_sig_parse("vi"));
  pass(dec);
  KT_CHECK_EQ(ac3_calls().size(), size_t(0));  // no AC-3 decoder attached: nothing
  d->ac3 = 0x123450;
  pass(dec);
  KT_CHECK_EQ(ac3_calls().size(), size_t(1));
  KT_CHECK_EQ(ac3_calls()[0], 0x123450u);
  // The format dispatch runs the same pass for format 15.
  d->format = 15;
  // No header was decoded here, so the format and status that the dispatch looks at are set by
  // hand.
  d->status = 1;
  func_005389b0(dec);
  KT_CHECK_EQ(ac3_calls().size(), size_t(2));
  // Without a hook nothing is called.
  qz_guest_write32(kAdxbAc3PassHook, 0);
  pass(dec);
  KT_CHECK_EQ(ac3_calls().size(), size_t(2));
}
TEST(AdxDecoder, TheAc3PassCallsTheHookWithTheAttachedDecoderOnly) { KT_IN_FRESH_PROCESS(ac3_pass()); }

}  // namespace
