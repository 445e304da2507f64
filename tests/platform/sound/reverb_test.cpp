// The reverb, checked sample for sample against a small model written here from the unit's
// description, and the effect presets read from the sound library's module file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "platform/disc/pathspace.h"
#include "platform/runtime/digest.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/reverb.h"
#include "platform/sound/sdr.h"
#include "platform/sound/sdr_driver.h"
#include "temp_dir.h"

namespace {

// The model: plain arrays, explicit modulo, 64-bit sums narrowed where the unit narrows.
struct Model {
  std::vector<int> work;
  int w[32];
  // Each preset word is kept in two readings, signed in w as a gain and unsigned in tap as an
  // offset. frame() takes words 2 to 9, 30 and 31 from w, and words 0, 1 and 10 to 29 from tap.
  int tap[32];
  int pos = 0, ring = 0, phase = 1, seen = 0, enable = 1, vol_l = 0, vol_r = 0;
  std::vector<int> in_hist[2], out_hist[2];  // newest last, 39 kept

  Model(const int16_t* preset, int bytes) : work(bytes / 2, 0) {
    for (int i = 0; i < 32; ++i) {
      w[i] = preset[i];
      // An offset unit is four samples, wrapped at the work size: with 2048 bytes, so 1024
      // samples, word 200 gives 800. The unsigned cast keeps a negative word from giving a
      // negative index.
      tap[i] = int((uint16_t(preset[i]) * 4u) % work.size());
    }
    // Full-length zero histories let fir() read 39 values from the first frame, and let frame()
    // drop the oldest before adding the newest.
    for (auto* h : {&in_hist[0], &in_hist[1], &out_hist[0], &out_hist[1]}) h->assign(39, 0);
  }
  static int sat(long long v) { return int(std::max(-32768LL, std::min(32767LL, v))); }
  // The coefficients sum to 32766, so a steady input comes through a shift by 15 almost unchanged.
  // Their absolute values sum to 47526; times 32768 that is 1557331968, which still fits the int
  // returned.
  static int fir(const std::vector<int>& h) {
    static const int c[39] = {-1, 0, 2, 0, -10, 0, 35, 0, -103, 0, 266, 0, -616, 0, 1332, 0, -2960, 0, 10246, 16384,
                              10246, 0, -2960, 0, 1332, 0, -616, 0, 266, 0, -103, 0, 35, 0, -10, 0, 2, 0, -1};
    long long s = 0;
    for (int i = 0; i < 39; ++i) s += (long long)c[i] * h[i];
    return int(s);
  }
  // Indexes work as a ring that starts at pos. x can be negative, so the remainder is brought back
  // into range: at pos 0 with 1024 samples, -1 reads cell 1023.
  int& at(int x) {
    const int L = int(work.size());
    return work[((pos + x) % L + L) % L];
  }
  // The product is cut to 32 bits before the shift, and the shift rounds down, not toward zero:
  // pr(-1, 1) is -1.
  static int pr(long long a, long long b) { return int(a * b) >> 15; }
  void frame(float sl, float sr, float* out) {
    // Out-of-range input is limited before scaling, so -2.0 becomes -32768; 1.0 would scale to
    // 32768 and is held at 32767.
    auto q = [](float v) { return int(std::min(32767.0f, std::max(-1.0f, std::min(1.0f, v)) * 32768.0f)); };
    const int in[2] = {q(sl), q(sr)};
    // Before the first non-zero sample the filters and the work area are skipped, but pos and
    // phase below still advance, so the length of the lead-in decides which channel is due when
    // sound arrives.
    if (seen || in[0] || in[1]) {
      seen = 1;
      for (int c = 0; c < 2; ++c) {
        in_hist[c].erase(in_hist[c].begin());
        in_hist[c].push_back(in[c]);
        out_hist[c].erase(out_hist[c].begin());
        out_hist[c].push_back(0);
      }
      // One channel is computed per frame, the right one first because phase starts at 1. Each
      // channel therefore runs at half the frame rate.
      const int m = phase, o = 1 - m;
      const int x = sat(fir(in_hist[m]) >> 15);
      const int inp = pr(x, w[30 + m]);
      if (enable) {
        for (int side = 0; side < 2; ++side) {
          const int ref = tap[side ? 18 + m : 10 + m];
          // Side 1 reads its source from the other channel's tap, which crosses the two channels;
          // side 0 stays within its own.
          const int src = tap[side ? 24 + o : 16 + m];
          // pos moves by one between two turns of a channel, so ref - 1 is the cell this channel
          // wrote on its last turn. That makes p the previous output of a low-pass weighted by
          // w[2].
          const int p = at(ref - 1), d = at(src);
          int v = p + pr(inp + pr(d, w[7]) - p, w[2]);
          if (w[2] == -32768) v = -v;
          at(ref) = sat(v);
        }
      }
      const int C = pr(w[3], at(tap[12 + m])) + pr(w[4], at(tap[14 + m])) + pr(w[5], at(tap[20 + m])) +
                    pr(w[6], at(tap[22 + m]));
      const int F = at(tap[26 + m] - tap[0]);
      const int h = C - pr(F, w[8]);
      if (enable) at(tap[26 + m]) = sat(h);
      const int M = at(tap[28 + m] - tap[1]);
      // The unlimited h is used here; only the copy stored in work is saturated. Feeding the
      // stored value back in would change loud passages.
      const int h2 = F + pr(w[8], h) - pr(w[9], M);
      if (enable) at(tap[28 + m]) = sat(h2);
      // Replaces the 0 pushed above. The other channel keeps its 0, so an output history
      // alternates samples and zeros, and the shift by 14 instead of 15 makes up for the halved
      // level.
      out_hist[m].back() = sat(M + pr(w[9], h2));
      out[0] += float(pr(sat(fir(out_hist[0]) >> 14), vol_l)) / 32768.0f;
      out[1] += float(pr(sat(fir(out_hist[1]) >> 14), vol_r)) / 32768.0f;
    }
    // Moving once per two frames makes 1024 work samples span 2048 frames.
    if (phase == 1) pos = (pos + 1) % int(work.size());
    ring = (ring + 1) % 39;
    phase ^= 1;
  }
};

const int16_t kPreset[32] = {13, 7, 28000, 12000, -11000, 9000, -8000, 20000, 24000, -18000,
                             51,  45, 90, 86, 70, 66, 110, 104, 30, 27, 40, 37, 60, 57, 200, 190,
                             150, 144, 120, 117, 30000, 26000};

TEST(Reverb, AnImpulseMatchesTheModelSampleForSample) {
  for (int enable : {1, 0}) {
    qzrev_setup(kPreset, 2048);
    qzrev_enable(enable);
    qzrev_volume(30000, 20000);
    Model model(kPreset, 2048);
    model.enable = enable;
    model.vol_l = 30000;
    model.vol_r = 20000;
    constexpr int kFrames = 6000;
    // Both outputs start at 0.25, so a reverb that overwrote the buffer instead of adding to it
    // would fail.
    std::vector<float> send(kFrames * 2, 0.0f), out(kFrames * 2, 0.25f), want(kFrames * 2, 0.25f);
    for (int f = 0; f < 8; ++f) send[2 * (100 + f)] = 0.5f;  // after 100 silent frames
    // A value beyond full scale, on the other channel, exercises the input limit.
    send[2 * 300 + 1] = -2.0f;
    for (int done = 0; done < kFrames; done += 240)
      qzrev_process(send.data() + 2 * done, out.data() + 2 * done, std::min(240, kFrames - done));
    for (int f = 0; f < kFrames; ++f) model.frame(send[2 * f], send[2 * f + 1], &want[2 * f]);
    for (int k = 0; k < kFrames * 2; ++k) ASSERT_EQ(out[k], want[k]) << "sample " << k << " enable " << enable;
    // Something came out, and the silent lead-in left the output untouched.
    EXPECT_EQ(out[2 * 50], 0.25f);
    // With the reverb disabled nothing is written to the work area, so the taps read 0 and 0.25
    // stays as it was.
    if (enable) {
      EXPECT_NE(*std::max_element(out.begin(), out.end()), 0.25f);
    }
  }
}

TEST(Reverb, NoWorkAreaLeavesTheOutputAloneAndSilenceLeavesTheWorkAreaZero) {
  qzrev_setup(kPreset, 1);
  qzrev_enable(1);
  EXPECT_EQ(qzrev_active(), 0);
  std::vector<float> send(480, 0.5f), out(480, 0.0f);
  qzrev_process(send.data(), out.data(), 240);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  qzrev_setup(kPreset, 512);
  EXPECT_EQ(qzrev_active(), 1);
  std::vector<float> quiet(480, 0.0f);
  qzrev_process(quiet.data(), out.data(), 240);
  for (uint32_t i = 0; i < qzrev_work_length(); ++i) ASSERT_EQ(qzrev_work_sample(i), 0) << i;
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
}

// ---- Presets from the sound library's module file ----

std::vector<uint8_t> library_file(int16_t first_word) {
  // The preset block fills the end of the file: nine records of 68 bytes, each 4 bytes of head and
  // 32 words, make 612, and 20180 + 612 is 20792.
  std::vector<uint8_t> f(20792, 0x5A);
  for (int k = 0; k < 9; ++k)
    for (int w = 0; w < 32; ++w) {
      // Record k serves mode k + 1: with a first word of 1000, mode 3 is record 2 and starts at
      // 1200.
      const int16_t v = static_cast<int16_t>(first_word + 100 * k + w);
      f[20180 + 68 * k + 4 + 2 * w] = static_cast<uint8_t>(v);
      f[20180 + 68 * k + 5 + 2 * w] = static_cast<uint8_t>(v >> 8);
    }
  return f;
}
std::string digest(const uint8_t* p, size_t n) {
  char t[kQzDigestTextSize];
  qz_content_digest(p, n, t);
  return t;
}

// In a child: the file in an override folder, the digests given, then mode 3 selected.
void select_mode_with(const std::vector<uint8_t>& file, const std::string& file_digest, const std::string& block_digest) {
  TempDir dir;
  dir.mkdirs("LIB31");
  dir.write("LIB31/LIBSD.IRX", std::string(file.begin(), file.end()));
  qz_guest_init();
  if (vfs_mount(nullptr, dir.path().c_str()) != 0) _exit(3);  // the file in the developer folder
  // The digests must be set before the command below, which is what loads and checks the file.
  qzsdr_expect_preset_digests(file_digest.c_str(), block_digest.c_str());
  const int32_t a[14] = {3, 131, 3};
  qzsdr_command(0, 2, a, 14);
  fflush(stderr);
}

TEST(ReverbPresets, VerifiedPresetsSetUpTheReverbForTheirMode) {
  FreshProcess fresh;
  const std::vector<uint8_t> f = library_file(1000);
  const std::string fd = digest(f.data(), f.size()), bd = digest(f.data() + 20180, 612);
  EXPECT_EXIT(
      {
        select_mode_with(f, fd, bd);
        CHILD_CHECK(qzsdr_presets_loaded());
        CHILD_CHECK(qzsdr_preset(3)[0] == 1200 && qzsdr_preset(3)[31] == 1231 && qzsdr_preset(0)[5] == 0);
        CHILD_CHECK(qzrev_work_length() == 18496 / 2);
        fprintf(stderr, "done\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^done\n$");
}

TEST(ReverbPresets, MismatchedOrMissingDigestsAndShortFiles) {
  FreshProcess fresh;
  const std::vector<uint8_t> f = library_file(7);
  const std::string fd = digest(f.data(), f.size()), bd = digest(f.data() + 20180, 612);
  const std::string wrong(64, '0');
  const struct {
    std::vector<uint8_t> file;
    std::string fd, bd, line;
  } cases[] = {
      {f, wrong, bd, "\\[sound\\] LIB31/LIBSD.IRX file SHA-256 mismatch: no reverb\n"},
      {f, fd, wrong, "\\[sound\\] LIB31/LIBSD.IRX preset block SHA-256 mismatch: no reverb\n"},
      {std::vector<uint8_t>(f.begin(), f.end() - 1), fd, bd,
       "\\[sound\\] LIB31/LIBSD.IRX has an invalid size or cannot be rewound: no reverb\n"},
  };
  // The short file also fails its digest, yet only the size line is expected, so the size has to
  // be checked first.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          select_mode_with(c.file, c.fd, c.bd);
          _exit(qzsdr_presets_loaded() || qzrev_work_length() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "^" + c.line + "\\[sound\\] not implemented: handler 0 sub 3 cmd 3 .*\n$");
  }
  // Digests not known: one line says the presets are taken unchecked, and the reverb is set up.
  EXPECT_EXIT(
      {
        select_mode_with(f, "", "");
        _exit(qzsdr_presets_loaded() && qzrev_work_length() == 18496 / 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^\\[sound\\] LIB31/LIBSD.IRX: the expected SHA-256 digests are not known; the "
                                    "presets are taken unchecked\n$");
}

}  // namespace
