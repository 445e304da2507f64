// The sound-driver calls: memories and their allocators, DMA, the common commands, bank,
// instrument, sequence and binding calls, reporting, and the players on the offline mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "fresh_process.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/reverb.h"
#include "platform/sound/sdr.h"
#include "platform/sound/sdr_driver.h"
#include "platform/sound/sound.h"
#include "sdr_builder.h"
#include "sound_fixture.h"
#include "wav_out.h"

namespace {

using namespace sdr_build;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

struct Descriptor {
  uint32_t source, destination;
  int32_t size;
  uint32_t attributes;
};

class SdrDriver : public OfflineMixer {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    OfflineMixer::SetUp();
    qzsdr_reset();
    qzsdr_reports_reset_for_test();  // the reports each test checks are made once per process
    qzsdr_spu_heap_init(1);
    if (!staging) staging = qz_gport_alloc(0x40000, 16);
  }
  void TearDown() override {
    qzsdr_reset();
    for (uint32_t a : iop) func_0050b710(a);
    iop.clear();
    OfflineMixer::TearDown();
  }

  // Copies bytes into processor RAM through DMA; the processor address.
  uint32_t to_iop(const std::vector<uint8_t>& bytes) {
    const uint32_t a = func_0050b690(0, static_cast<uint32_t>(bytes.size()), 0);
    EXPECT_NE(a, 0u);
    iop.push_back(a);
    std::memcpy(qz_g2h(staging), bytes.data(), bytes.size());
    Descriptor d{staging, a, static_cast<int32_t>(bytes.size()), 0};
    EXPECT_NE(sceSifSetDma(&d, 1), 0u);
    return a;
  }

  struct Loaded {
    int32_t bank, inst, seq, bound;
  };
  // The sound service's road: header and sequence into processor RAM, the body on into sound
  // memory, the bank registered, the instrument loaded, the sequence loaded and bound.
  Loaded load(const std::vector<uint8_t>& hd, const std::vector<uint8_t>& bd, const std::vector<uint8_t>& sq) {
    const uint32_t hd_iop = to_iop(hd), bd_iop = to_iop(bd), sq_iop = to_iop(sq);
    const int32_t spu = qzsdr_spu_alloc(static_cast<uint32_t>(bd.size()));
    EXPECT_GT(spu, 0);
    EXPECT_EQ(func_0051dbc0(1, int32_t(bd_iop), spu, int32_t(bd.size())), 0);
    Loaded l;
    l.bank = func_0051dc70(3, -1, int32_t(hd_iop), int32_t(hd.size()), spu, int32_t(bd.size()));
    l.inst = func_0051dc70(5, -1, l.bank, 0, 0, 0);
    l.seq = func_0051ddf0(0, -1, int32_t(sq_iop), int32_t(sq.size()));
    l.bound = func_0051ddf0(5, l.inst, l.seq, 0);
    return l;
  }

  static int sounding_voices() {
    sdr_lock();
    int n = 0;
    for (const SdrSeVoice& v : sdr_tables().voices) n += v.voice != nullptr;
    sdr_unlock();
    return n;
  }

  static inline GuestAddress staging = 0;
  std::vector<uint32_t> iop;
};

// ---- Memories, allocators and DMA ----

TEST_F(SdrDriver, SoundMemoryHeapSizesAllocationAndMerging) {
  EXPECT_EQ(qzsdr_spu_heap_init(0), 1814512);
  EXPECT_EQ(qzsdr_spu_heap_init(1), 2076656);
  EXPECT_EQ(qzsdr_spu_alloc(1), 0x5010);
  EXPECT_EQ(qzsdr_spu_alloc(17), 0x5020);
  EXPECT_EQ(qzsdr_spu_alloc(0), -1);
  EXPECT_EQ(qzsdr_spu_alloc(0x300000), -1);
  EXPECT_EQ(qzsdr_spu_free(0x5010), 3);  // free, nothing free beside it yet
  EXPECT_EQ(qzsdr_spu_free(0x5020), 1);  // merges with both neighbours
  EXPECT_EQ(qzsdr_spu_alloc(16), 0x5010);
  // Once 32 regions exist a request takes a whole free region without splitting it.
  qzsdr_spu_heap_init(1);
  std::vector<int32_t> at;
  for (int i = 0; i < 31; ++i) at.push_back(qzsdr_spu_alloc(16));
  EXPECT_EQ(qzsdr_spu_free(at[3]), 32);
  EXPECT_EQ(qzsdr_spu_alloc(16), at[3]);
  const int32_t rest = qzsdr_spu_alloc(64);  // the last, large region, taken whole
  EXPECT_EQ(rest, at.back() + 16);
  EXPECT_EQ(qzsdr_spu_alloc(16), -1);
  // The guest entry: null buffer refused, flag chooses the heap's end.
  EXPECT_EQ(func_0051d5b0(nullptr, 0, 0), -1);
  int table = 0;
  EXPECT_EQ(func_0051d5b0(&table, 0, 0), 0);
  EXPECT_EQ(func_0051d6f8(0x1C0000), 0xFFFFFFFFu);
  EXPECT_EQ(func_0051d6f8(1814512), 0x5010u);
}

TEST_F(SdrDriver, ProcessorRamAllocatorFromOneMebibyte) {
  EXPECT_EQ(func_0050b690(0, 0x100001, 0), 0u);
  EXPECT_EQ(func_0050b690(0, 0, 0), 0u);
  const uint32_t a = func_0050b690(7, 0x80000, 9), b = func_0050b690(0, 0x80000, 0);
  EXPECT_EQ(a, 0x100000u);
  EXPECT_EQ(b, 0x180000u);
  EXPECT_EQ(func_0050b690(0, 0x80000, 0), 0u);
  EXPECT_EQ(func_0050b690(0, 1, 0), 0u);
  EXPECT_EQ(func_0050b710(a + 16), -1);
  EXPECT_EQ(func_0050b710(a), 0);
  EXPECT_EQ(func_0050b690(0, 5, 0), 0x100000u);  // the freed range, rounded to 16
  EXPECT_EQ(func_0050b690(0, 5, 0), 0x100010u);
  for (uint32_t x : {b, 0x100000u, 0x100010u}) EXPECT_EQ(func_0050b710(x), 0);
}

TEST_F(SdrDriver, DmaLandsInProcessorRamAndRefusesRangesOutsideEitherMemory) {
  auto* src = static_cast<uint8_t*>(qz_g2h(staging));
  for (int i = 0; i < 32; ++i) src[i] = static_cast<uint8_t>(0xA0 + i);
  Descriptor d{staging, 0x2100000, 16, 0};
  const uint32_t id = sceSifSetDma(&d, 1);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(std::memcmp(qzsdr_iop_ptr(0x100000, 16), src, 16), 0);
  EXPECT_EQ(qzsdr_iop_gaddr(0x100000), qzsdr_iop_gaddr(0) + 0x100000);
  EXPECT_EQ(qzsdr_iop_gaddr(0x200001), 0u);
  Descriptor over{staging, 0x200000 - 16, 32, 0};
  CaptureStderr();
  EXPECT_EQ(sceSifSetDma(&over, 1), 0u);
  EXPECT_EQ(GetCapturedStderr(), "qzsnd: SifSetDma to IOP 0x001ffff0 size 32 is outside IOP RAM\n");
  // Mend: a source outside guest memory is refused too.
  Descriptor wild{kGuestBlockSize - 8, 0x1000, 64, 0};
  CaptureStderr();
  EXPECT_EQ(sceSifSetDma(&wild, 1), 0u);
  EXPECT_NE(GetCapturedStderr().find("outside guest memory"), std::string::npos);
  EXPECT_EQ(sceSifSetDma(nullptr, 1), 0u);
  Descriptor negative{staging, 0, -1, 0};
  EXPECT_EQ(sceSifSetDma(&negative, 1), 0u);
  EXPECT_EQ(sceSifSetDma(&d, 1), id + 1);  // ids count successful calls
  // IOP to sound memory: both ranges checked.
  EXPECT_EQ(func_0051dbc0(1, 0x100000, 0x6000, 16), 0);
  EXPECT_EQ(std::memcmp(qzsdr_spu_ptr(0x6000, 16), src, 16), 0);
  EXPECT_EQ(func_0051dbc0(1, 0x1FFFF8, 0x6000, 16), -101);
  EXPECT_EQ(func_0051dbc0(1, 0x100000, 0x1FFFF8, 16), -101);
}

// ---- Common commands ----

TEST_F(SdrDriver, MasterVolumeAndMuteSetTheMixersMasterGain) {
  EXPECT_EQ(func_0051db00(3, 128, 127, 127, 0), 0);
  EXPECT_FLOAT_EQ(qzsnd_master(), 1.0f);
  EXPECT_EQ(func_0051db00(3, 128, 64, 0, 0), 0);
  EXPECT_NEAR(qzsnd_master(), 0.252, 0.0005);
  EXPECT_EQ(func_0051db00(3, 129, 1, 0, 0), 0);
  EXPECT_EQ(qzsnd_master(), 0.0f);
  EXPECT_EQ(func_0051db00(3, 128, 127, 127, 0), 0);
  EXPECT_EQ(qzsnd_master(), 0.0f);  // still muted
  EXPECT_EQ(func_0051db00(3, 129, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(qzsnd_master(), 1.0f);
  EXPECT_EQ(func_0051db00(3, 999, 0, 0, 0), -101);
  const int32_t one[] = {3};
  EXPECT_EQ(qzsdr_command(0, 2, one, 1), -101);
}

TEST_F(SdrDriver, TheStartUpSequenceRunsWithoutAReport) {
  qzsdr_expect_preset_digests(nullptr, nullptr);
  CaptureStderr();
  EXPECT_EQ(func_00512868(), 0);
  int table = 0;
  EXPECT_EQ(func_0051d5b0(&table, 0, 0), 0);
  EXPECT_EQ(func_0051db00(0, 143, 0, 0, 0), 0);
  EXPECT_EQ(func_0051db00(3, 131, 261, 60, 0), 0);
  EXPECT_EQ(func_0051db00(3, 132, 60, 60, 0), 0);
  EXPECT_EQ(func_0051db00(3, 130, 1, 0, 0), 0);
  EXPECT_EQ(func_005129c0(1, 0x8010, 0x800, 0xFC0), 0);
  EXPECT_EQ(func_005129c0(1, 0x8010, 0x801, 0xFCC), 0);
  EXPECT_EQ(func_0051db00(3, 128, 127, 127, 0), 0);
  EXPECT_EQ(func_0051d6f8(0x1000), 0x5010u);
  const std::string err = GetCapturedStderr();
  // No disc here: the effect presets are missing (said once), and nothing else is reported.
  EXPECT_EQ(err,
            "[sound] LIB31/LIBSD.IRX cannot be opened: no reverb\n"
            "[sound] not implemented: handler 0 sub 3 cmd 5 (the effect presets (LIB31/LIBSD.IRX) are unavailable "
            "or unverified: no reverb)\n");
  EXPECT_FLOAT_EQ(qzsnd_master(), 1.0f);
}

TEST_F(SdrDriver, EffectModeTenChangesNothingAndModeZeroTurnsTheReverbOff) {
  static const int16_t preset[32] = {};
  qzsnd_reverb_setup(preset, 64);
  qzsnd_reverb_enable(1);
  EXPECT_EQ(qzrev_active(), 1);
  EXPECT_EQ(func_0051db00(3, 131, 10, 0, 0), 0);
  EXPECT_EQ(qzrev_work_length(), 32u);
  EXPECT_EQ(func_0051db00(3, 131, 0x100, 0, 0), 0);  // low byte 0
  EXPECT_EQ(qzrev_work_length(), 0u);
  EXPECT_EQ(qzrev_active(), 0);
}

// ---- Bank and instrument calls ----

TEST_F(SdrDriver, BankSlotsAreRangeCheckedAndRunOut) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(func_0051dc70(1, -1, 0, 16, 0, 0), i);
  EXPECT_EQ(func_0051dc70(1, -1, 0, 16, 0, 0), -101);
  // Mend: slots outside 0..7 are refused, in loads and in clears.
  EXPECT_EQ(func_0051dc70(2, 8, 0, 16, 0, 0), -101);
  EXPECT_EQ(func_0051dc70(3, -2, 0, 16, 0, 16), -101);
  EXPECT_EQ(func_0051dd48(1, 8), -101);
  EXPECT_EQ(func_0051dd48(3, -1), -101);
  EXPECT_EQ(func_0051dd48(5, 99), -101);
  EXPECT_EQ(func_0051dd48(3, 2), 0);
  EXPECT_EQ(func_0051dc70(1, -1, 0, 16, 0, 0), 2);
  // An instrument from a slot with only its header: -201; a fourth argument above 15: -102.
  EXPECT_EQ(func_0051dc70(5, -1, 2, 0, 0, 0), -201);
  EXPECT_EQ(func_0051dc70(2, 2, 0, 16, 0, 0), 2);
  EXPECT_EQ(func_0051dc70(5, 0, 2, 16, 0, 0), -102);
  EXPECT_EQ(func_0051dc70(5, 8, 2, 0, 0, 0), -101);
  // A header that does not parse.
  CaptureStderr();
  EXPECT_EQ(func_0051dc70(5, 0, 2, 0, 0, 0), -402);
  EXPECT_EQ(GetCapturedStderr(), "[sound] bank header at IOP 0x0 (16 bytes) is not a sound header\n");
  EXPECT_EQ(func_0051dc70(9, 0, 0, 0, 0, 0), -310);
}

TEST_F(SdrDriver, CallsNotCarriedOutReturnMinus310AndReportOnce) {
  CaptureStderr();
  EXPECT_EQ(func_0051ddf0(0, 0, 0, 0), 0);  // data that does not parse: the slot, which cannot be bound
  const SdrCall midi{0x2000000, 4, {11}};
  EXPECT_EQ(qzpc_sdr_call(midi), -310);
  EXPECT_EQ(qzpc_sdr_call(midi), -310);
  EXPECT_EQ(func_0051df58(0, 0, 9, 0, 0), 0);  // a third argument other than 10: no effect
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("[sound] sequence data at IOP 0x0 (0 bytes) is not an SE sequence file (first words 00000000 "
                     "00000000 00000000 00000000, mapped)\n"),
            std::string::npos)
      << err;
  const std::string line = "[sound] not implemented: handler 2 sub 4 cmd 11 (module the game does not use (midi, midi stream))\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line), err.rfind(line));
}

TEST(SdrReports, AFullReportTableCountsFurtherKeysWithOneLine) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        qz_guest_init();
        const int32_t args[14] = {};
        for (int i = 0; i < 70; ++i) {
          int32_t a[14] = {i};
          qzsdr_command(0x5000000, 1, a, 14);
        }
        qzsdr_command(0x5000000, 1, args, 14);
        fflush(stderr);
        _exit(qzsdr_unreported_keys() == 6 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "cmd 63 \\(module.*\n\\[sound\\] not implemented: the report table is full; further kinds are counted, not "
      "printed\n$");
}

// ---- Players ----

// Runs a body that renders in a forked child: the dump and hash decide at the first render,
// once per process, and other tests' children must still find them undecided.
template <class F>
void in_child(F body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (see above)";
}

std::vector<int16_t> cosine(size_t n, double period, double amplitude) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(amplitude * std::cos(2 * M_PI * i / period)));
  return s;
}

// A looping cosine of period 40 at 48 kHz (10 blocks, 7 periods), and the decoded samples.
Vag looping_cosine() {
  std::vector<uint8_t> flags(10, 0);
  flags[0] = 0x04;
  flags[9] = 0x03;
  return vag_encode(cosine(280, 40.0, 16000), 2, 1, flags);
}

double magnitude_at(const std::vector<float>& out, size_t first, size_t n, int channel, double hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
    const double x = out[2 * (first + i) + channel] * w;
    re += x * std::cos(2 * M_PI * hz * i / 48000.0);
    im -= x * std::sin(2 * M_PI * hz * i / 48000.0);
  }
  return std::hypot(re, im);
}
double peak_frequency(const std::vector<float>& out, size_t first, size_t n) {
  double best = 0, at = 0;
  for (double hz = 200; hz <= 5000; hz += 2) {
    const double m = magnitude_at(out, first, n, 0, hz);
    if (m > best) best = m, at = hz;
  }
  return at;
}
double rms(const std::vector<float>& out, size_t first, size_t n, int channel) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += double(out[2 * (first + i) + channel]) * out[2 * (first + i) + channel];
  return std::sqrt(s / n);
}

TEST_F(SdrDriver, ThreeNotesRenderWithTheirOnsetsPitchesAndLevels) {
  in_child([&] {
  const Vag vag = looping_cosine();
  Bank bank;
  bank.samples = {{0, 48000}};
  Tone t0, t1, t2;
  t1.coarse = 12;
  t2.coarse = -12;
  bank.sets = {{t0, t1, t2}};
  SeqFile sq;
  Track tr;
  note_on(tr.events, 0, 0, 0, 127);
  note_off(tr.events, 77, 0, 0);
  note_on(tr.events, 25, 0, 1, 64);
  note_off(tr.events, 77, 0, 1);
  note_on(tr.events, 25, 0, 2, 127);
  note_off(tr.events, 77, 0, 2);
  end(tr.events, 0);
  sq.seqs = {Sequence{127, {tr}}};
  const Loaded l = load(bank.build(), vag.bytes, sq.build());
  ASSERT_GE(l.bound, 0);
  // Mend: the samples are decoded at instrument load.
  sdr_lock();
  EXPECT_EQ(sdr_tables().insts[l.inst].cache[0].state, 1);
  sdr_unlock();
  EXPECT_EQ(func_0051df58(l.inst, 0, 10, 0, 0), 0);
  EXPECT_EQ(sounding_voices(), 1);  // the first note sounds during the start call
  // Rendered in whole chunks of 240 frames, so each chunk is 5 ticks.
  std::vector<float> out;
  for (int i = 0; i < 17; ++i) {
    std::vector<float> part(960 * 2);
    qzsnd_render(part.data(), 960);
    out.insert(out.end(), part.begin(), part.end());
  }
  write_wav(std::string(VANTREL_TEST_OUTPUT_DIR) + "/sdr-three-notes.wav", out);
  // A tick hook advances through the chunk about to be mixed: an event at tick T (none on a chunk
  // boundary) sounds from the first 240-frame chunk k with (k + 1) * 5 >= T.
  auto onset_of = [](int tick) { return ((tick + 4) / 5 - 1) * 240; };
  const int onsets[3] = {0, onset_of(102), onset_of(204)};
  const double freqs[3] = {1200, 2400, 600};
  const double gains[3] = {1.0, 64.0 / 127.0, 1.0};
  double sample_rms = 0;
  for (int16_t s : vag.decoded) sample_rms += double(s) * s;
  sample_rms = std::sqrt(sample_rms / vag.decoded.size()) / 32768.0;
  for (int n = 0; n < 3; ++n) {
    size_t first = onsets[n] ? onsets[n] - 60 : 0;
    while (first < out.size() / 2 && std::fabs(out[2 * first]) < 1e-3) ++first;
    EXPECT_NEAR(double(first), onsets[n], 2) << "note " << n;
    const size_t window = first + 600;
    EXPECT_NEAR(peak_frequency(out, window, 2048), freqs[n], 6) << "note " << n;
    EXPECT_NEAR(20 * std::log10(rms(out, window, 2048, 0) / (gains[n] * sample_rms)), 0.0, 0.3) << "note " << n;
    EXPECT_NEAR(rms(out, window, 2048, 1), rms(out, window, 2048, 0), 1e-6);
  }
  // After the last note off and its release the sample voice is freed.
  render(4800);
  EXPECT_EQ(sounding_voices(), 0);
  });
}

TEST_F(SdrDriver, LoopsPlayCountPlusOneTimesAndNotesBeyondTheSlotsAreDropped) {
  in_child([&] {
  const Vag vag = looping_cosine();
  Bank bank;
  bank.samples = {{0, 48000}, {0x100000, 0}};  // sample 1 lies outside the body
  Tone bad;
  bad.sample = 1;
  bank.sets = {{Tone{}, bad}};
  Track looped;
  note_on(looped.events, 0, 0, 0, 100);
  note_off(looped.events, 10, 0, 0);
  loop(looped.events, 0, 0, 1, 16, 2);
  end(looped.events, 0);
  Track crowd;
  for (int i = 0; i < 17; ++i) note_on(crowd.events, 0, 0, 0, 100);
  note_on(crowd.events, 0, 0, 1, 100);
  note_on(crowd.events, 0, 0, 1, 100);
  end(crowd.events, 100000);
  SeqFile sq;
  sq.seqs = {Sequence{127, {looped, crowd}}};
  const Loaded l = load(bank.build(), vag.bytes, sq.build());
  ASSERT_GE(l.bound, 0);
  setenv("QZPC_SOUND_LOG", "1", 1);
  CaptureStderr();
  EXPECT_EQ(func_0051df58(l.inst, 0, 10, 0, 0), 0);
  render(48000 / 5);
  std::string err = GetCapturedStderr();
  unsetenv("QZPC_SOUND_LOG");
  size_t notes = 0;
  for (size_t at = err.find("note_on play="); at != std::string::npos; at = err.find("note_on play=", at + 1)) ++notes;
  EXPECT_EQ(notes, 3u) << err;
  // 17 notes on one player: 16 sound, the 17th is dropped without a report; the tone outside
  // the body reports once and never sounds.
  CaptureStderr();
  const int32_t p = func_0051df58(l.inst, 0, 10, 0, 1);
  EXPECT_GE(p, 0);
  err = GetCapturedStderr();
  EXPECT_EQ(sounding_voices(), 16);
  EXPECT_EQ(err.find("no free mixer voice"), std::string::npos) << err;
  const std::string bad_line = "tone whose VAG cannot be decoded";
  EXPECT_NE(err.find(bad_line), std::string::npos) << err;
  EXPECT_EQ(err.find(bad_line), err.rfind(bad_line)) << err;
  // Stop (kind 1) then free (operation 2); a second stop finds nothing playing.
  EXPECT_EQ(func_0051e028(l.inst, 1, 10, p), 0);
  EXPECT_EQ(func_0051e028(l.inst, 1, 10, p), -299);
  EXPECT_EQ(func_0051df58(l.inst, 2, 10, p, 0), 0);
  EXPECT_EQ(func_0051df58(l.inst, 5, 10, p, 0), -310);
  EXPECT_EQ(func_0051df58(l.inst, 0, 10, 3, 0), -101);  // no such sequence
  });
}

TEST_F(SdrDriver, NotesBeyondTheSampleVoicesOrTheMixersVoicesAreDroppedWithOneReport) {
  in_child([&] {
    const Vag vag = looping_cosine();
    Bank bank;
    bank.samples = {{0, 48000}};
    bank.sets = {{Tone{}}};
    Track crowd;
    for (int i = 0; i < 16; ++i) note_on(crowd.events, 0, 0, 0, 10);
    end(crowd.events, 100000);
    SeqFile sq;
    sq.seqs = {Sequence{127, {crowd}}};
    const Loaded l = load(bank.build(), vag.bytes, sq.build());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(func_0051df58(l.inst, 0, 10, 0, 0), i);
    EXPECT_EQ(sounding_voices(), 48);
    CaptureStderr();
    EXPECT_EQ(func_0051df58(l.inst, 0, 10, 0, 0), 3);  // the 49th note and on
    std::string err = GetCapturedStderr();
    const std::string line = "[sound] not implemented: handler 4 sub 92 cmd 0 (no free mixer voice for a note)\n";
    EXPECT_EQ(err, line);
    EXPECT_EQ(sounding_voices(), 48);
    // Mend: with the mixer's voices taken, a failed sample voice drops the note (no null voice).
    EXPECT_EQ(func_0051deb0(5, l.inst), 0);
    render(4800);
    EXPECT_EQ(sounding_voices(), 0);
    std::vector<SndVoice*> taken;
    while (SndVoice* v = qzsnd_stream_create(1, 256)) taken.push_back(v);
    EXPECT_EQ(func_0051ddf0(5, l.inst, l.seq, 0), l.inst);
    CaptureStderr();
    EXPECT_EQ(func_0051df58(l.inst, 0, 10, 0, 0), 0);
    err = GetCapturedStderr();
    EXPECT_EQ(err, "");  // reported once already
    EXPECT_EQ(sounding_voices(), 0);
    sdr_lock();
    for (const SdrSeVoice& v : sdr_tables().voices) EXPECT_EQ(v.inst, -1);
    sdr_unlock();
    for (SndVoice* v : taken) qzsnd_voice_destroy(v);
  });
}

TEST_F(SdrDriver, ANinthTrackOnAFullBindingIsRefused) {
  in_child([&] {
  const Vag vag = looping_cosine();
  Bank bank;
  bank.samples = {{0, 48000}};
  bank.sets = {{Tone{}}};
  Track hold;
  note_on(hold.events, 0, 0, 0, 20);
  end(hold.events, 100000);
  SeqFile sq;
  sq.seqs = {Sequence{127, {hold}}};
  const Loaded l = load(bank.build(), vag.bytes, sq.build());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(func_0051df58(l.inst, 0, 10, 0, 0), i);
  EXPECT_EQ(func_0051df58(l.inst, 7, 10, 0, 0), -101);
  // The release of the binding stops its players; the sequence can then be freed.
  EXPECT_EQ(func_0051ddf0(0, -1, 0, 16) >= 0, true);
  EXPECT_EQ(func_0051deb0(0, l.seq), -101);  // bound
  EXPECT_EQ(func_0051deb0(5, l.inst), 0);
  EXPECT_EQ(func_0051deb0(0, l.seq), 0);
  EXPECT_EQ(func_0051deb0(5, l.inst), -101);
  EXPECT_EQ(func_0051dd48(5, l.inst), 0);
  render(4800);
  EXPECT_EQ(sounding_voices(), 0);
  });
}

}  // namespace
