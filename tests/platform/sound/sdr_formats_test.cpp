// The sound driver's formats: bank headers, sequence files and their events, VAG decoding,
// envelope words and pitch offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sound/sdr_formats.h"
#include "sdr_builder.h"

namespace {

using namespace sdr_build;

// The second tone gives its fields distinct values, so that a parser reading a neighbouring field
// is caught; the negative coarse value also checks sign extension.
Bank two_set_bank() {
  Bank b;
  b.samples = {{0, 22050}, {0x40, 0}};
  Tone t;
  t.sample = 1;
  t.volume = 100;
  t.pan = 20;
  t.coarse = -3;
  t.fine = 5;
  t.routing = 0xF;
  t.env1 = 0x1234;
  t.env2 = 0x5678;
  b.sets = {{Tone{}, t}, {Tone{}}};
  return b;
}

// Besides the fields, this pins the counts per set and that qzhd_free() resets set_count, so a
// freed bank does not look loaded.
TEST(SdrBankHeader, ParsesSamplesAndTonesWithTheirFields) {
  const std::vector<uint8_t> hd = two_set_bank().build();
  SdrBank bank;
  ASSERT_EQ(qzhd_parse(hd.data(), hd.size(), &bank), 0);
  ASSERT_EQ(bank.sample_count, 2u);
  EXPECT_EQ(bank.samples[0].rate, 22050);
  EXPECT_EQ(bank.samples[1].offset, 0x40u);
  ASSERT_EQ(bank.set_count, 2u);
  ASSERT_EQ(bank.sets[0].tones.size(), 2u);
  ASSERT_EQ(bank.sets[1].tones.size(), 1u);
  const SdrTone& t = bank.sets[0].tones[1];
  EXPECT_EQ(t.sample, 1);
  EXPECT_EQ(t.volume, 100);
  EXPECT_EQ(t.pan, 20);
  EXPECT_EQ(t.coarse, -3);
  EXPECT_EQ(t.fine, 5);
  EXPECT_EQ(t.routing, 0xF);
  EXPECT_EQ(t.env1, 0x1234);
  EXPECT_EQ(t.env2, 0x5678);
  qzhd_free(&bank);
  EXPECT_EQ(bank.set_count, 0u);
}

// Each case starts again from the good bank and spoils one thing, so a refusal can only come from
// that change.
TEST(SdrBankHeader, RefusesBadCountsOffsetsAndTheNonZeroWord) {
  struct Case {
    const char* what;
    Bank bank;
  };
  std::vector<Case> cases;
  Bank b = two_set_bank();
  b.word_s12 = 1;
  cases.push_back({"value at S + 12 not 0", b});
  b = two_set_bank();
  b.highest_set = 256;
  cases.push_back({"highest set index 256", b});
  b = two_set_bank();
  b.highest_sample = 65536;
  cases.push_back({"highest sample index above 65,535", b});
  b = two_set_bank();
  // A highest index of 40 claims 41 samples where the bank has two, so the table would run beyond
  // the header.
  b.highest_sample = 40;
  cases.push_back({"sample table past the end", b});
  b = two_set_bank();
  b.descending = true;
  cases.push_back({"descending set offsets", b});
  for (const Case& c : cases) {
    const std::vector<uint8_t> hd = c.bank.build();
    SdrBank bank;
    EXPECT_EQ(qzhd_parse(hd.data(), hd.size(), &bank), -1) << c.what;
    // A failed parse must leave the bank empty, not partly filled.
    EXPECT_EQ(bank.set_count, 0u) << c.what;
  }
  // Every truncation of a good header fails.
  const std::vector<uint8_t> hd = two_set_bank().build();
  SdrBank bank;
  // The buffer stays whole and only the stated length shrinks, starting at 0, so the parser has to
  // go by the length it is given.
  for (size_t n = 0; n < 200 && n < hd.size(); ++n) EXPECT_EQ(qzhd_parse(hd.data(), n, &bank), -1) << n;
}

TEST(SdrBankHeader, ASetHoldsAsManyWholeTonesAsFit) {
  // Set lengths: a 2-byte head, 49 bytes of tones (none whole), then 100 bytes (two).
  Bank b;
  b.samples = {{0, 0}};
  b.sets = {{}, {Tone{}, Tone{}}, {Tone{}}};
  // A tone takes 50 bytes after the set's 2-byte head. 51 bytes leave 49, which is no whole tone,
  // and 102 leave 100, which is two; the odd bytes are ignored without an error.
  b.set_padding = {49, 0};
  const std::vector<uint8_t> hd = b.build();
  SdrBank bank;
  ASSERT_EQ(qzhd_parse(hd.data(), hd.size(), &bank), 0);
  EXPECT_EQ(bank.sets[0].tones.size(), 0u);  // 51 bytes
  EXPECT_EQ(bank.sets[1].tones.size(), 2u);  // 102 bytes
  EXPECT_EQ(bank.sets[2].tones.size(), 1u);
}

SeqFile one_track(std::vector<uint8_t> events) {
  SeqFile f;
  Track t;
  t.events = std::move(events);
  f.seqs = {Sequence{100, {t}}};
  return f;
}

TEST(SdrSequenceFile, ParsesTracksAndEmptyTracks) {
  SeqFile f = one_track({});
  end(f.seqs[0].tracks[0].events, 0);
  Track empty;
  empty.empty = true;
  Track slow;
  slow.rate = 0;
  slow.volume = 90;
  // A header longer than the 16-byte minimum moves the events, so the parser must use the stated
  // size to find them.
  slow.header = 24;
  end(slow.events, 3);
  f.seqs[0].tracks.push_back(empty);
  f.seqs.push_back(Sequence{50, {slow}});
  const std::vector<uint8_t> sq = f.build();
  SdrSeqFile file;
  ASSERT_EQ(qzsq_parse(sq.data(), sq.size(), &file), 0);
  ASSERT_EQ(file.seq_count, 2u);
  EXPECT_EQ(file.seqs[0].volume, 100);
  ASSERT_EQ(file.seqs[0].track_count, 2u);
  // An empty track still counts and keeps its place, but has no data; callers must test the
  // pointer before reading events.
  EXPECT_EQ(file.seqs[0].tracks[1].data, nullptr);
  EXPECT_EQ(file.seqs[0].tracks[1].header_size, 16u);
  const SdrSeqTrack& t = file.seqs[1].tracks[0];
  EXPECT_EQ(t.volume, 90);
  EXPECT_EQ(t.rate, 0);
  EXPECT_EQ(t.header_size, 24u);
  // One byte of delta time, 3, and one status byte, 0xFF.
  EXPECT_EQ(t.length, 2u);
  // The data is the parser's own copy.
  EXPECT_TRUE(t.data >= file.copy.data() && t.data < file.copy.data() + file.copy.size());
  uint32_t pos = 0;
  SdrSeqEvent ev;
  EXPECT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvEnd);
  EXPECT_EQ(ev.delta, 3u);
}

TEST(SdrSequenceFile, ATrackRunningPastTheEndFailsTheWholeFile) {
  SeqFile f = one_track({0xFF});
  // The track claims two bytes but holds one, so it reaches one byte past the end of the file.
  f.seqs[0].tracks[0].length_override = 2;
  const std::vector<uint8_t> sq = f.build();
  SdrSeqFile file;
  EXPECT_EQ(qzsq_parse(sq.data(), sq.size(), &file), -1);
  EXPECT_EQ(file.seq_count, 0u);
  SeqFile g = one_track({0xFF});
  g.seqs[0].tracks[0].header = 8;  // below 16
  const std::vector<uint8_t> bad = g.build();
  EXPECT_EQ(qzsq_parse(bad.data(), bad.size(), &file), -1);
}

TEST(SdrEvents, EachKindDecodesWithItsOperands) {
  std::vector<uint8_t> e;
  // Delta times carry seven bits per byte, high bits first, with bit 7 meaning more follows: 0x90
  // is written as 0x81 0x10. The slide's duration, 0x4000, needs 0x81 0x80 0x00.
  note_on(e, 0x90, 2, 5, 100);          // two-byte delta
  note_off(e, 0, 2, 5);
  slide(e, 1, 0, 1, 15, 0x4000, 250);  // three-byte duration
  loop(e, 0, 1, 7, 0x123, 2);
  e.insert(e.end(), {0x00, 0xC0, 127});  // marker
  end(e, 0);
  // The track points into e without copying, so e must not grow from here on.
  SdrSeqTrack t{127, 0, 1000, 16, static_cast<uint32_t>(e.size()), e.data()};
  uint32_t pos = 0;
  SdrSeqEvent ev;
  ASSERT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvNoteOn);
  EXPECT_EQ(ev.delta, 0x90u);
  // The two operand bytes are joined with the first one high: 2 and 5 give 0x0205.
  EXPECT_EQ(ev.note, 0x0205);
  EXPECT_EQ(ev.velocity, 100);
  EXPECT_EQ(ev.loop_kind, -1);
  ASSERT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvNoteOff);
  ASSERT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvSlide);
  EXPECT_EQ(ev.direction, 15);
  EXPECT_EQ(ev.duration, 0x4000u);
  EXPECT_EQ(ev.amount, 250);
  ASSERT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvLoop);
  EXPECT_EQ(ev.loop_kind, 1);
  EXPECT_EQ(ev.loop_id, 7);
  EXPECT_EQ(ev.loop_target, 0x123);
  EXPECT_EQ(ev.loop_count, 2);
  ASSERT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvLoop);
  // A marker shares the loop's status byte and is reported as a loop event; loop_kind -1 is what
  // tells a player not to jump.
  EXPECT_EQ(ev.loop_kind, -1);
  ASSERT_EQ(qzsq_next_event(&t, &pos, &ev), 1);
  EXPECT_EQ(ev.kind, kSdrEvEnd);
  // Running out of data exactly between events gives 0, unlike the -1 for an event cut short, and
  // leaves pos at the end.
  EXPECT_EQ(qzsq_next_event(&t, &pos, &ev), 0);
  EXPECT_EQ(pos, e.size());
  // Without a delta time the status comes first.
  const uint8_t bare[] = {0xFF};
  SdrSeqTrack b{0, 0, 0, 16, 1, bare};
  // pos is still at the end of the previous track and has to go back to 0.
  pos = 0;
  EXPECT_EQ(qzsq_read_event(&b, &pos, &ev, 0), 1);
  EXPECT_EQ(ev.kind, kSdrEvEnd);
}

// These inputs must give -1, not 0: a player could otherwise take damaged data for a normal end.
TEST(SdrEvents, MalformedEventsAreErrors) {
  const std::vector<std::vector<uint8_t>> cases = {
      {0x80, 0x80, 0x80, 0x80, 0x00, 0xFF},  // a fourth delta byte with bit 7 set
      {0x00},                                 // a delta with no status
      {0x00, 0x90, 1, 2},                     // a note on cut short
      {0x00, 0xB0, 0, 1, 13, 0, 1, 0},        // direction 13
      {0x00, 0xB0, 0, 1, 14, 0, 1},           // slide amount cut short
      {0x00, 0xC0, 2, 0, 0, 0, 0},            // loop kind 2
      {0x00, 0xC0, 0, 1, 2},                  // loop cut short
      {0x00, 0x42},                           // unknown status
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SdrSeqTrack t{0, 0, 0, 16, static_cast<uint32_t>(cases[i].size()), cases[i].data()};
    uint32_t pos = 0;
    SdrSeqEvent ev;
    EXPECT_EQ(qzsq_next_event(&t, &pos, &ev), -1) << "case " << i;
  }
  uint32_t pos = 0, v = 0;
  const uint8_t four[] = {0x81, 0x80, 0x80, 0x00};
  EXPECT_EQ(read_vlq(four, 4, &pos, &v), 0);
  // The leading 1 is moved up seven bits by each of the three bytes after it, 21 in all. Four
  // bytes is the longest form accepted.
  EXPECT_EQ(v, 1u << 21);
  EXPECT_EQ(pos, 4u);
}

std::vector<int16_t> sine(size_t n, double period, double amplitude) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
  return s;
}

// The encoder also records the samples its own quantised data stands for, so the comparison can be
// exact although the coding is lossy. Six blocks of 28 samples let the filter history carry over
// from block to block.
TEST(SdrVag, DecodesWhatTheEncoderQuantisedForEveryFilterAndShift) {
  const std::vector<int16_t> pcm = sine(28 * 6, 37.0, 9000);
  for (int filter : {0, 1, 2, 3, 4, 7}) {
    for (int shift : {0, 4, 8, 12, 14}) {
      const Vag v = vag_encode(pcm, shift, filter);
      std::vector<int16_t> out(pcm.size());
      SdrVagInfo info;
      ASSERT_EQ(qzvag_decode(v.bytes.data(), v.bytes.size(), out.data(), &info), pcm.size());
      EXPECT_EQ(out, v.decoded) << "filter " << filter << " shift " << shift;
      EXPECT_EQ(info.bytes, v.bytes.size());
    }
  }
}

TEST(SdrVag, FramesLoopStartAndLoopFlagFromTheBlockFlags) {
  const std::vector<int16_t> pcm = sine(28 * 4, 20.0, 5000);
  const Vag looped = vag_encode(pcm, 6, 1, {0x04, 0x00, 0x03, 0x00});
  SdrVagInfo info;
  // With a null output the decoder only measures. The end flag in the third block stops it there:
  // 3 blocks of 28 samples are 84, and 3 of 16 bytes are 48, so the fourth is not counted.
  EXPECT_EQ(qzvag_decode(looped.bytes.data(), looped.bytes.size(), nullptr, &info), 84u);
  EXPECT_EQ(info.loop_start, 0u);
  EXPECT_EQ(info.loop, 1);
  EXPECT_EQ(info.bytes, 48u);
  // 40 bytes: two whole blocks, no end flag.
  const Vag open = vag_encode(pcm, 6, 1, {0x00, 0x00, 0x00});
  // The 8 bytes left over after two 16-byte blocks are dropped, giving 2 times 28 samples.
  EXPECT_EQ(qzvag_decode(open.bytes.data(), 40, nullptr, &info), 56u);
  EXPECT_EQ(info.loop, 0);
  // The last loop-start block wins.
  const Vag later = vag_encode(pcm, 6, 1, {0x04, 0x04, 0x01});
  qzvag_decode(later.bytes.data(), later.bytes.size(), nullptr, &info);
  // The start is counted in samples, so block 1 gives 28. The end flag 0x01 stops without looping,
  // where 0x03 above looped.
  EXPECT_EQ(info.loop_start, 28u);
  EXPECT_EQ(info.loop, 0);
}

TEST(SdrEnvelope, AttackLevelAndReleaseFromTheWords) {
  SndEnvelope e;
  qzhd_adsr_to_env(0x000F, 0x001F, &e);
  // At shift 0 the step of 7 is scaled by 2048, so the level climbs 14336 per sample and needs
  // about 2.3 samples at 48 kHz.
  EXPECT_FLOAT_EQ(e.attack, 32767.0f / (7.0f * 2048.0f) / 48000.0f);
  EXPECT_NEAR(e.attack, 4.7618e-5, 1e-8);
  EXPECT_EQ(e.decay, 0.0f);
  EXPECT_EQ(e.sustain, 1.0f);
  EXPECT_EQ(e.release, 30.0f);  // the ceiling
  EXPECT_EQ(e.sustain_decay, 0.0f);
  qzhd_adsr_to_env(0x0000, 0x0000, &e);
  // The low four bits of the first word set the sustain level as (n + 1) / 16: 0 gives 1/16, and
  // 15 above gave 1.0.
  EXPECT_EQ(e.sustain, 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(e.release, 0.003f);  // the floor
  // Linear attack, shift 12, step 7: 32767 / 7 * 2 / 48000.
  qzhd_adsr_to_env(0x3000, 0x000B, &e);
  // Shift 12 takes a step of 7 every second sample: about 4681 steps, 9362 samples or 0.195 s.
  EXPECT_FLOAT_EQ(e.attack, 32767.0f / 7.0f * 2.0f / 48000.0f);
  // Shift 11 drops the level by 8 each sample, about 0.085 s, so neither the floor nor the ceiling
  // applies and the formula itself is checked.
  EXPECT_FLOAT_EQ(e.release, 32767.0f / 8.0f / 48000.0f);
  // A linear sustain decay of shift 31 takes about 5600 s: above 60 s there is none.
  qzhd_adsr_to_env(0x0000, 0x5F00, &e);
  EXPECT_EQ(e.sustain_decay, 0.0f);
}

// A semitone is 128 offset units and an octave 1536, so 1536 doubles 4096 and -1 gives 4094.15,
// cut to 4094. Two octaves reach 16384, which is also the limit: three would be 32768 but stay
// there. The sweep at the end allows equal neighbours, because near 2048 one unit changes the
// pitch by less than 1.
TEST(SdrPitch, OffsetsGiveTheConsolePitchValues) {
  const struct {
    int32_t offset;
    uint32_t pitch;
  } cases[] = {{0, 4096}, {1536, 8192}, {-1536, 2048}, {-1, 4094}, {24 * 128, 16384}, {36 * 128, 16384}};
  for (const auto& c : cases) EXPECT_EQ(qzspu_pitch_for_offset(c.offset), c.pitch) << c.offset;
  EXPECT_DOUBLE_EQ(qzspu_pitch_rate(22050, 1536), 44100.0);
  // Every fine step below an octave lies between its neighbours (negative fine offsets included).
  for (int32_t o = -1535; o < 1536; ++o) EXPECT_LE(qzspu_pitch_for_offset(o - 1), qzspu_pitch_for_offset(o)) << o;
}

}  // namespace
