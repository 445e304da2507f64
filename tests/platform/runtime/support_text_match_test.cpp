// The tests' output matcher (tests/support/text_match.h): a check through it must be able to fail.
#include "text_match.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(TextMatch, WholeTextOnlyWithGroups) {
  std::vector<std::string> m;
  EXPECT_TRUE(text_matches("frame 12: 0x4a exe+0x10", "frame ([0-9]+): ([^[:space:]]+) ([^[:space:]]+)\\+0x([0-9a-f]+)", &m));
  // Entry 0 is the whole match and the groups follow; the third group gives back "+0x10" so that
  // the literal "+0x" can match.
  EXPECT_EQ(m, (std::vector<std::string>{"frame 12: 0x4a exe+0x10", "12", "0x4a", "exe", "10"}));
  // The pattern fits up to "exe+0x10", but the leftover " more" makes it fail.
  EXPECT_FALSE(text_matches("frame 12: 0x4a exe+0x10 more", "frame [0-9]+: [^ ]+ [^ ]+"));
  EXPECT_FALSE(text_matches("a frame 1", "frame [0-9]+"));
  EXPECT_FALSE(text_matches("PROF-AT x", "PROF-AT [0-9]+"));
  EXPECT_TRUE(text_matches("", "(x)*"));
  // '.' stops at a newline; an explicit newline matches one.
  EXPECT_FALSE(text_matches("MOD a\nb", "MOD .*"));
  EXPECT_TRUE(text_matches("MOD a\nb", "MOD .*\nb"));
  // A group that took no part is empty.
  EXPECT_TRUE(text_matches("ab", "a(x)?b", &m));
  // The first call left "12" here, so this also shows that old groups are overwritten.
  EXPECT_EQ(m[1], "");
}

TEST(TextMatch, ContainsFindsTheLeftmostMatch) {
  std::vector<std::string> m;
  EXPECT_TRUE(text_contains("x\nPROF-END flip 3 samples 17\ny", "\nPROF-END flip ([0-9]+) samples ([0-9]+)\n", &m));
  EXPECT_EQ(m[1], "3");
  EXPECT_EQ(m[2], "17");
  EXPECT_FALSE(text_contains("flip 2 samples", "flip 3"));
  // The length is given because a string built from the bare literal would end before the NUL.
  EXPECT_TRUE(text_contains(std::string("a\0b", 3), "b")) << "past a NUL byte";
}

TEST(TextMatch, FindAllTakesEachMatchInTurn) {
  const auto all = text_find_all("H 1\nx\nH 22\nH\n", "H ([0-9]+)\n");
  // Two, as "H\n" has no number; an assertion, since the lines below index both matches.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0][1], "1");
  EXPECT_EQ(all[1][1], "22");
  EXPECT_TRUE(text_find_all("abc", "z").empty());
  // Restarting the text after each match would give 3.
  EXPECT_EQ(text_find_all("aaa", "^a").size(), 1u) << "'^' holds only at a line's start";
}

TEST(TextMatch, ABadPatternIsTheTestsFault) {
  // A plain false would let an EXPECT_FALSE pass on a broken pattern.
  EXPECT_THROW(text_matches("a", "a("), std::invalid_argument);
}

}  // namespace
