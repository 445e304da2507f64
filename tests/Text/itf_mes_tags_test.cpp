// The message tag handlers run by the text builder: voices and their file names, social-link
// points with their cue, names, pauses, choice conditions, the commands that do nothing, the
// inline label's bounded copy and the ignored out-of-range indices.
#include <cstdio>

#include "mes_fixture.h"

namespace {

using mestest::gW;
using mestest::tag;

// Runs tagged text straight through the font's text builder, without a message request or window,
// and checks what the tags leave behind. Calls into the game are recorded in gW, pauses and glyphs
// are read from the returned list chain, and mode bits from the font's text flag word. The records
// in gW accumulate, so cases that count calls clear the relevant one first. Event flag 388 in
// gW.flags must be present for the voice tags to play.
class TagHandlers : public mestest::Mes {
 protected:
  // Builds the text as a page would be; the chain.
  GuestAddress build(const std::string& text) {
    // std::string(1, 0) appends a real zero byte to end the text; adding the literal "\0" would
    // append nothing.
    return frFontBuildTextSimple(864, 2840, 0, 0, 0, 255, place(text + std::string(1, 0)), 0);
  }
  // Holds what the latest build or tag run left, so read it before building again.
  static uint32_t text_flags() { return qz_guest_read32(kFrTextFlags); }
};

TEST_F(TagHandlers, EventVoiceFileNamesByScene) {
  gW.flags.insert(388);
  const struct {
    uint16_t m, t, o;
    const char* file;
  } cases[] = {
      {120, 3, 15, "sound/voice_e120_003/120_00300015.adx"},
      {450, 45, 7, "sound/voice_e450_002/450_045_0007.adx"},
      {501, 1, 1, ""},  // above 500: the channel starts with an empty name
  };
  for (const auto& c : cases) {
    gW.files.clear();
    build("A" + tag(0x13, {c.m, c.t, c.o}));
    ASSERT_EQ(gW.files.size(), 1u) << c.m;
    EXPECT_EQ(gW.files[0], c.file);
  }
  gW.flags.clear();  // voices off: nothing plays
  gW.files.clear();
  // 0x4A is included because it plays even while a window is awaited; only the missing event flag
  // silences it.
  build(tag(0x13, {120, 3, 15}) + tag(0x48, {9}) + tag(0x4A, {9}));
  EXPECT_TRUE(gW.files.empty());
  EXPECT_TRUE(gW.voices.empty());
}

TEST_F(TagHandlers, BankVoicesWaitForTheOpenWindowUnlessForced) {
  gW.flags.insert(388);
  frFontSetFlagBits(0x0100);  // a page being built by a request
  build(tag(0x48, {9}) + tag(0x49, {4, 6}));
  EXPECT_TRUE(gW.voices.empty());
  build(tag(0x4A, {9}) + tag(0x4B, {4, 6}));
  // The one-argument tag supplies 2 as the first value itself; the two-argument tag takes it from
  // its first argument, here 4.
  EXPECT_EQ(gW.voices, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{2, 2, 9}, {4, 2, 6}}));
  frFontClearFlagBits(0x0100);
  gW.voices.clear();
  build(tag(0x48, {9}));
  EXPECT_EQ(gW.voices, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{2, 2, 9}}));
}

TEST_F(TagHandlers, SocialLinkPointsPlayACueByAmount) {
  const struct {
    uint16_t points;
    int32_t variant;  // -1: no cue
  } cases[] = {{0, -1}, {1, 0}, {5, 0}, {7, 1}, {10, 1}, {11, 2}, {1000, 2}, {1001, 0}};
  for (const auto& c : cases) {
    gW.linkExp.clear();
    gW.cues.clear();
    build(tag(0x29, {c.points}));
    ASSERT_EQ(gW.linkExp.size(), 1u);
    EXPECT_EQ(gW.linkExp[0], std::make_pair(3, int32_t(c.points)));  // the active link
    if (c.variant < 0) {
      EXPECT_TRUE(gW.cues.empty()) << c.points;
    } else {
      ASSERT_EQ(gW.cues.size(), 1u) << c.points;
      EXPECT_EQ(gW.cues[0], std::make_tuple(0, 0, 4, c.variant)) << c.points;
    }
  }
}

TEST_F(TagHandlers, FullNameByScenarioMode) {
  std::vector<uint16_t> full = ascii("Given");
  full.push_back(0x83F7);
  for (uint16_t c : ascii("Family")) full.push_back(c);
  EXPECT_EQ(codes(build(tag(0x0C))), full);
  gW.scenario = 1;
  EXPECT_EQ(codes(build(tag(0x0C))), ascii("Family"));
  // Insertions join the builder's palette: 0x1D sets palette 3 around its icon and name only.
  const GuestAddress l = build(tag(0x02, {1}) + tag(0x1D, {5}) + "Z");
  std::vector<uint8_t> palettes;
  for (GuestAddress a = frList(l)->head; a; a = frList(a)->next)
    for (GuestAddress n = frList(a)->first; n; n = frNode(n)->next) palettes.push_back(frNode(n)->palette);
  EXPECT_EQ(codes(l), (std::vector<uint16_t>{0x83D5, 'I', 't', 'e', 'm', 'Z'}));
  // The icon and the four letters of "Item" are the five 3s; Z returns to the 1 chosen by tag
  // 0x02.
  EXPECT_EQ(palettes, (std::vector<uint8_t>{3, 3, 3, 3, 3, 1}));
}

TEST_F(TagHandlers, PausesHoldTheirCountOnTheCurrentList) {
  const struct {
    std::string text;
    bool voices;
    uint32_t code;
    int32_t count;
    uint32_t flags;
  } cases[] = {
      {"A" + tag(0x14, {40}), false, 0xF214, 40, 0},
      {"A" + tag(0x15, {12}), false, 0xF215, 35, 0},  // voices off: 35 frames whatever the argument
      {"A" + tag(0x15, {12}), true, 0xF215, 12, 0},
      {"A" + tag(0x15, {0x8000}), true, 0xF215, 0, 0},  // a negative count is 0
      {"A" + tag(0x46, {8}), false, 0xF246, 8, 0x80},
  };
  for (const auto& c : cases) {
    // The flag has to be erased as well as set, since gW keeps it from one row to the next.
    if (c.voices) gW.flags.insert(388); else gW.flags.erase(388);
    const GuestAddress l = build(c.text);
    ASSERT_NE(l, 0u);
    EXPECT_EQ(frList(l)->waitCode, c.code);
    EXPECT_EQ(frList(l)->waitCount, c.count);
    EXPECT_EQ(text_flags() & 0xC0, c.flags);
  }
  // 0x47 acts only with event flag 389.
  EXPECT_EQ(frList(build("A" + tag(0x47, {8})))->waitCode, 0u);
  gW.flags.insert(389);
  const GuestAddress l = build("A" + tag(0x47, {8}));
  EXPECT_EQ(frList(l)->waitCode, 0xF247u);
  // Exactly 0x40 also shows that the 0x80 left by the 0x46 row is gone.
  EXPECT_EQ(text_flags() & 0xC0, 0x40u);
}

TEST_F(TagHandlers, ChoiceConditionsHideByTheirTest) {
  gW.academic = 9;
  gW.stat = 0x1FF;  // read as the byte 255
  gW.condition = 2;
  // Conditions 12 and 13 both name this flag by the value 7 and must give opposite results.
  gW.flags.insert(1024 + 7);
  const struct {
    uint16_t c, v;
    // Equality passes: with academic at 9, a value of 10 hides the choice and 9 does not.
    bool hidden;
  } cases[] = {
      {0, 10, true},  {0, 9, false},  {3, 255, false}, {8, 2, true},   {9, 2, false}, {10, 0, true},
      {11, 0, false}, {13, 7, true},  {12, 7, false},  {18, 7, false}, {17, 7, true}, {22, 0, false},
  };
  for (const auto& c : cases) {
    // The code combines 0xF, the argument count plus one and the tag byte: two arguments to 0x40
    // give 0xF340.
    frFontRunTagInText(place(tag(0x40, {c.c, c.v}) + "Opt" + std::string(1, 0)), 0, 0xF340);
    // A visible row after a hidden one, such as 0/9 after 0/10, proves that the bit is reset by
    // each run.
    EXPECT_EQ((text_flags() & 0x20) != 0, c.hidden) << c.c << " " << c.v;
  }
}

TEST_F(TagHandlers, TheFourteenCommandsThatDoNothing) {
  for (uint8_t cmd : {0x05, 0x08, 0x0D, 0x0E, 0x21, 0x23, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x34, 0x35, 0x36}) {
    // Copied before the build, so the comparison below is not made against the same live memory.
    const std::string before(reinterpret_cast<const char*>(qz_g2h(0x7CE620)), 32);
    const GuestAddress l = build("A" + tag(cmd, {1, 2, 3}) + "B");
    EXPECT_EQ(codes(l), ascii("AB")) << int(cmd);
    EXPECT_EQ(text_flags() & 0xFF, 0u) << int(cmd);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(qz_g2h(0x7CE620)), 32), before) << int(cmd);
  }
  EXPECT_TRUE(gW.setFlags.empty() && gW.files.empty() && gW.cues.empty() && gW.linkExp.empty());
}

TEST_F(TagHandlers, ALongInlineLabelIsCutAndTheSlotsBehindItKept) {
  // A marker value that an unbounded label copy would overwrite.
  qz_guest_write32(kFrTextSlots, 0x12345678);
  const std::string label(200, 'L');
  const GuestAddress l = build(tag(0x2F) + label + "\nAB");
  const auto* buffer = qz_guest_ptr<char>(kMesInlineLabel);
  EXPECT_EQ(std::string(buffer, 128), std::string(127, 'L') + '\0');
  EXPECT_EQ(qz_guest_read32(kFrTextSlots), 0x12345678u);
  EXPECT_EQ(text_flags() & 0x10, 0x10u);
  // All 200 letters up to the newline are consumed, including the 73 that did not fit beside the
  // terminator.
  EXPECT_EQ(codes(l), ascii("AB"));  // the label is not page text
  build(tag(0x2F) + "Yukari\nHi");
  // The shorter name needs its own terminator, or the old L characters would follow it.
  EXPECT_STREQ(buffer, "Yukari");
}

TEST_F(TagHandlers, OutOfRangeIndicesAreIgnoredWithALine) {
  testing::internal::CaptureStderr();
  build(tag(0x32, {5, 1}) + tag(0x33, {9, 1}) + tag(0x2D, {8, 1}) + tag(0x2D, {2, 4}) + tag(0x2C, {8}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(gW.setFlags.empty());
  EXPECT_TRUE(gW.variantsChosen.empty());
  EXPECT_NE(err.find("flag section 5 ignored"), std::string::npos) << err;
  EXPECT_NE(err.find("variant 4 ignored"), std::string::npos) << err;
  // These sit just inside the limits: section 4 against 5, and 7 with variant 3 against 8 and 4.
  // Section 1 starts at 1024, so index 5 is flag 1029; 0x32 writes 1 and 0x33 writes 0.
  build(tag(0x32, {1, 5}) + tag(0x33, {4, 2}) + tag(0x2D, {7, 3}));
  EXPECT_EQ(gW.setFlags, (std::vector<std::pair<int32_t, int32_t>>{{1029, 1}, {5122, 0}}));
  EXPECT_EQ(gW.variantsChosen, (std::vector<std::pair<int32_t, int32_t>>{{7, 3}}));
}

TEST_F(TagHandlers, ChoiceActionsRunOnlyWhileTheChoiceScansThem) {
  const std::string text = tag(0x41, {0, 2, 9, 1}) + tag(0x41, {2, 0, 0, 6}) + "Opt";
  // Without bit 0x0080 neither action may run. The single linkExp entry expected at the end covers
  // the second one.
  frFontRunTagInText(place(text + std::string(1, 0)), 0, 0xF541);
  EXPECT_TRUE(gW.setFlags.empty());
  frFontSetFlagBits(0x0080);
  frFontRunTagInText(place(text + std::string(1, 0)), 0, 0xF541);
  frFontClearFlagBits(0x0080);
  // One call ran both tags: the first set flag 3072 + 9, the second gave 6 points to link 3.
  EXPECT_EQ(gW.setFlags, (std::vector<std::pair<int32_t, int32_t>>{{3081, 1}}));
  EXPECT_EQ(gW.linkExp, (std::vector<std::pair<int32_t, int32_t>>{{3, 6}}));
}

}  // namespace
