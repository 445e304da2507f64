// The diagnostics run's pure rules: frame statistics, the percentile rule, the cadence rounding,
// the redaction of user names and home folders, and the area key over a memory image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/diag/diag.h"

namespace {

// Hands made-up frame times, texts and memory words to the diagnostics functions and compares the
// results exactly. Statistics tests add intervals to a zeroed QzdiagStats and read back its
// counters and percentiles. Redaction depends on environment variables, so its fixture clears them
// before a test and puts them back afterwards. Area tests read through a callback that looks words
// up in the shared map g_image, so a test fills that map before it reads a key.
constexpr uint64_t kMs = 1000000;

TEST(DiagnosticsStats, EachIntervalIsCountedBySlownessCadenceAndMillisecondBucket) {
  struct Case {
    uint64_t ns;
    uint32_t slow, hitch;
    int cadence;
    int bucket;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {8333333, 0, 0, 0, 8},             // under half a period: rounds to 0 periods, counted as 1
      {8333334, 0, 0, 0, 8},             // rounds to 1 period
      {16666666, 0, 0, 0, 16},
      {24999999, 0, 0, 0, 24},           // 1.4999 periods
      {25000000, 0, 0, 1, 25},           // exactly 1.5 periods rounds up to 2
      {41999999, 0, 0, 2, 41},
      {42000000, 1, 0, 2, 42},           // slow from 42 ms
      {58333333, 1, 0, 2, 58},           // 3.4999 periods
      {58333334, 1, 0, 3, 58},           // 3.5 periods and more: 4 or more
      {99999999, 1, 0, 3, 99},
      {100000000, 1, 1, 3, 100},         // hitch from 100 ms
      {254999999, 1, 1, 3, 254},
      {255000000, 1, 1, 3, 255},
      {4000000000ull, 1, 1, 3, 255},     // long intervals share the last bucket
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    QzdiagStats s{};
    // A busy time of a quarter of the interval keeps the two sums apart, so a mix-up of the
    // arguments would show.
    qzdiag_stats_add(&s, c.ns, c.ns / 4);
    EXPECT_EQ(s.frames, 1u);
    EXPECT_EQ(s.slow, c.slow);
    EXPECT_EQ(s.hitch, c.hitch);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.cadence[i], i == c.cadence ? 1u : 0u) << i;
    EXPECT_EQ(s.histogram[c.bucket], 1u);
    EXPECT_EQ(s.interval_ns, c.ns);
    EXPECT_EQ(s.busy_ns, c.ns / 4);
    EXPECT_EQ(s.max_ns, c.ns);
  }
}

TEST(DiagnosticsStats, SumsAndTheLongestIntervalAccumulate) {
  QzdiagStats s{};
  // The sum is 20 + 250 + 16 + 33 = 319 ms. The 250 ms frame passes both limits and counts as slow
  // and as hitch; 33 ms stays under the 42 ms limit.
  for (uint64_t ms : {20, 250, 16, 33}) qzdiag_stats_add(&s, ms * kMs, ms * kMs / 2);
  EXPECT_EQ(s.frames, 4u);
  EXPECT_EQ(s.interval_ns, 319 * kMs);
  EXPECT_EQ(s.busy_ns, 319 * kMs / 2);
  EXPECT_EQ(s.max_ns, 250 * kMs);
  EXPECT_EQ(s.slow, 1u);
  EXPECT_EQ(s.hitch, 1u);
}

TEST(DiagnosticsStats, ThePercentileIsTheUpperBoundOfTheBucketReachingTheRank) {
  // 100 frames: 90 of 16.x ms, 9 of 33.x ms, 1 of 300 ms.
  QzdiagStats s{};
  for (int i = 0; i < 90; ++i) qzdiag_stats_add(&s, 16700000, 0);
  for (int i = 0; i < 9; ++i) qzdiag_stats_add(&s, 33400000, 0);
  qzdiag_stats_add(&s, 300 * kMs, 0);
  struct Case {
    uint32_t percent, ms;
  };
  // Rank 90 is still the last of the 16.7 ms frames, in bucket 16, so the answer is 17; rank 91 is
  // the first in bucket 33 and gives 34. The 300 ms frame sits in the shared bucket 255, so 100 %
  // reports 256 and not its real length.
  const Case cases[] = {{1, 17}, {50, 17}, {90, 17}, {91, 34}, {99, 34}, {100, 256}};
  for (const Case& c : cases) EXPECT_EQ(qzdiag_stats_percentile_ms(&s, c.percent), c.ms) << c.percent;

  // The rank rounds up: 3 frames at 95 % is rank 3, the slowest.
  QzdiagStats three{};
  for (uint64_t ms : {10, 10, 50}) qzdiag_stats_add(&three, ms * kMs, 0);
  EXPECT_EQ(qzdiag_stats_percentile_ms(&three, 95), 51u);
  // 66 % of 3 is 1.98, rank 2, a 10 ms frame; 67 % is 2.01, which already rounds up to rank 3.
  EXPECT_EQ(qzdiag_stats_percentile_ms(&three, 66), 11u);
  EXPECT_EQ(qzdiag_stats_percentile_ms(&three, 67), 51u);

  const QzdiagStats empty{};
  EXPECT_EQ(qzdiag_stats_percentile_ms(&empty, 50), 0u);
}

// Sets and restores the variables the redaction reads.
class Redaction : public testing::Test {
 protected:
  static constexpr const char* kNames[] = {"USERPROFILE", "HOME", "LOCALAPPDATA", "APPDATA",
                                           "USERNAME",    "USER", "LOGNAME"};
  void SetUp() override {
    for (const char* n : kNames) {
      const char* v = getenv(n);
      // The value is copied before unsetenv, which may invalidate the pointer. A variable that was
      // not set gets no entry, which is how TearDown tells it from one set to an empty string.
      if (v) saved_[n] = v;
      unsetenv(n);
    }
  }
  void TearDown() override {
    for (const char* n : kNames) {
      auto it = saved_.find(n);
      if (it != saved_.end()) setenv(n, it->second.c_str(), 1);
      else unsetenv(n);
    }
  }
  // The size must be from 1 to 256: with 0 the call writes nothing, and the '#' fill would leave
  // the returned buffer without a terminator.
  static std::string redact(const char* text, size_t size = 256) {
    char buffer[256];
    memset(buffer, '#', sizeof buffer);
    qzdiag_redact(text, buffer, size);
    return buffer;
  }
  std::map<std::string, std::string> saved_;
};

TEST_F(Redaction, HomeFoldersAndUserNamesAreReplacedWithoutCaseAndWithEitherSlash) {
  // Folder and name overlap here, and the folder wins: "/HOME/Ann" becomes "~", not
  // "/HOME/<user>". Names also match inside longer words, as "annex" shows.
  setenv("USERPROFILE", "C:\\Users\\Ann", 1);
  setenv("HOME", "/home/ann", 1);
  setenv("USER", "ann", 1);
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"c:/users/ann/saves", "~/saves"},
      {"C:\\USERS\\ANN\\x", "~\\x"},
      {"/home/ann/mods", "~/mods"},
      {"/HOME/Ann", "~"},
      {"owner ann and Ann", "owner <user> and <user>"},
      {"annex", "<user>ex"},
      {"an", "an"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
}

TEST_F(Redaction, ShortValuesAndRootTakeNoPart) {
  setenv("HOME", "/root", 1);
  setenv("USER", "jo", 1);
  setenv("LOGNAME", "kim", 1);
  // "/root" stays although it is HOME, and the two letters of "jo" are too few, while the three of
  // "kim" are enough.
  EXPECT_EQ(redact("/root/jo/kim"), "/root/jo/<user>");
}

TEST_F(Redaction, OutputStopsBeforeWhatDoesNotFitAndIsAlwaysTerminated) {
  setenv("USER", "ann", 1);
  EXPECT_EQ(redact("abcdef", 4), "abc");
  EXPECT_EQ(redact("ab ann", 6), "ab ");     // "<user>" does not fit in the 2 bytes left
  // Six characters and the terminator fill the 7 bytes exactly.
  EXPECT_EQ(redact("ann", 7), "<user>");
  char untouched[4] = {'x', 'x', 'x', 0};
  qzdiag_redact("ann", untouched, 0);
  EXPECT_STREQ(untouched, "xxx");
}

std::map<uint32_t, uint32_t> g_image;
// Returns 1 and sets the word when the address is in the map, otherwise 0 with the output left
// alone. The user pointer must arrive unchanged.
int image_word(uint32_t address, uint32_t* out, void* user) {
  EXPECT_EQ(user, &g_image);
  auto it = g_image.find(address);
  if (it == g_image.end()) return 0;
  *out = it->second;
  return 1;
}

TEST(DiagnosticsArea, TheKeyComesFromTheFieldStateAndBattleWorkWords) {
  struct Case {
    const char* name;
    std::map<uint32_t, uint32_t> words;
    QzdiagAreaKey key;
    const char* text;
  };
  // The word at 0x7CD540 is the address of the field state, whose first two words give field and
  // room in their low 16 bits: 0x12340042 becomes 0x42, printed as 66. Addresses from 0x100000 to
  // 0x1FFFFEC are accepted. For battle an address in range at 0x7CE3EC is enough; nothing is
  // mapped behind it in the battle case.
  const Case cases[] = {
      {"nothing readable", {}, {}, "no-scene"},
      {"a field and room", {{0x7CD540, 0x300000}, {0x300000, 0x12340042}, {0x300004, 0xFFFF0007}},
       {1, 0, 0, 0x42, 7, 0, 0, 0}, "f66:r7"},
      {"room unreadable", {{0x7CD540, 0x1FFFFEC}, {0x1FFFFEC, 9}}, {1, 0, 0, 9, 0, 0, 0, 0}, "f9:r0"},
      {"field address past the range", {{0x7CD540, 0x1FFFFED}}, {}, "no-scene"},
      {"field address below the range", {{0x7CD540, 0xFFFFF}}, {}, "no-scene"},
      {"battle", {{0x7CE3EC, 0x1FEFFF0}}, {0, 0, 1, 0, 0, 0, 0, 0}, "no-scene battle"},
      {"battle address past the range", {{0x7CE3EC, 0x1FEFFF4}}, {}, "no-scene"},
      {"field and battle", {{0x7CD540, 0x100000}, {0x100000, 1}, {0x100004, 2}, {0x7CE3EC, 0x100000}},
       {1, 0, 1, 1, 2, 0, 0, 0}, "f1:r2 battle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_image = c.words;
    QzdiagAreaKey key;
    // Filled with a pattern so that a member the read forgets to set cannot pass for zero.
    memset(&key, 0xEE, sizeof key);
    // The return value is the battle flag, not success: a readable field without a battle gives 0.
    EXPECT_EQ(qzdiag_area_read_with(&key, image_word, &g_image), int(c.key.in_battle));
    EXPECT_TRUE(qzdiag_area_equal(&key, &c.key));
    EXPECT_EQ(key.in_event, 0u);
    char text[120];
    qzdiag_area_format(&key, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(DiagnosticsArea, TheInstalledReaderServesTheKeyAndNullRestoresTheGuestMemory) {
  g_image = {{0x7CE3EC, 0x200000}};
  qzdiag_use_memory(image_word, &g_image);
  QzdiagAreaKey key;
  EXPECT_EQ(qzdiag_area_read(&key), 1);
  // The installed reader outlives the test, so it is taken out again before another test can read
  // through it.
  qzdiag_use_memory(nullptr, nullptr);
}

TEST(DiagnosticsArea, KeysDifferingInAnyWordDiffer) {
  const QzdiagAreaKey base{1, 0, 1, 5, 3, 0, 0, 0};
  for (int word = 0; word < 8; ++word) {
    QzdiagAreaKey other = base;
    // Flips one bit in each word in turn. This treats the key as eight 32-bit words, so a change
    // to its layout needs a new loop bound.
    reinterpret_cast<uint32_t*>(&other)[word] ^= 1;
    EXPECT_FALSE(qzdiag_area_equal(&base, &other)) << word;
  }
  EXPECT_TRUE(qzdiag_area_equal(&base, &base));
}

TEST(DiagnosticsArea, TheTextStaysWithinTheGivenSize) {
  // 4000000000 is above the signed 32-bit range and must be printed unsigned.
  const QzdiagAreaKey key{1, 1, 1, 65535, 65535, 4000000000u, 7, 9};
  char text[120];
  qzdiag_area_format(&key, text, sizeof text);
  EXPECT_STREQ(text, "f65535:r65535 ev 4000000000.7.9 battle");
  char small[8];
  qzdiag_area_format(&key, small, sizeof small);
  // Seven characters and the terminator; the text is simply cut where the buffer ends.
  EXPECT_STREQ(small, "f65535:");
}

}  // namespace
