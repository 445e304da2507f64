// Text lists and the text builder: kerning, line breaks, lists after tags, system-font codes,
// reuse of an empty list, run counts, pool exhaustion and text slots.
#include <cstring>
#include <vector>

#include "Text/fr_text_list.h"
#include "font_fixture.h"
#include "platform/runtime/registry.h"

namespace {

using fonttest::Font;
using namespace fontbuild;

// Every string the tests build goes through this one address, so a new text overwrites the last. A
// test that needs two strings at once must put the second further on, as the text slot test does
// at kText + 64.
constexpr GuestAddress kText = 0x01C40000;

int32_t gTagCalls = 0;
// Stands in the tag table as entry 5. It lays out nothing and returns 0, so a list split seen in a
// test comes from the builder's own handling of the tag.
int32_t noop_tag(int32_t, FrTextBuilder*) { ++gTagCalls; return 0; }

// Gives each test a font of uniform glyphs, so widths can be worked out by hand: 20 per glyph at
// size 32, less 2 of spacing, is 18. Tests that need other pools, scales or flags change the guest
// words after SetUp.
class Layout : public Font {
 protected:
  void SetUp() override {
    Font::SetUp();
    Spec s;
    s.glyphs.assign(460, Glyph{});
    s.metrics = true;
    s.metricEntries.assign(460, {2, 20});  // advance (32 x 20) / 32 = 20 at size 32
    font = build(s);
    // Slots 0 and 2 share the font, so a difference between them comes from the slot rule alone.
    // Slot 8 is where the system-font codes are expected to land.
    for (int slot : {0, 2, 8}) ASSERT_NE(bind(slot, font), 0u);
    rings(kFrNodeRingSize, kFrListRingSize);
    // A scale of 0 leaves the advance at 20, while 64 halves it to 10, so 128 is the neutral value
    // of a scale that is set.
    qz_guest_write32(kFrWidthScale, 0);
    qz_guest_write32(kFrHeightScale, 0);
    qz_guest_write32(kFrLineSpacing, 24);
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = 0;
    gTagCalls = 0;
  }
  // Makes new node and list pools and zeroes both in-use counters. Without the reset, the counts
  // of the earlier pools would carry over into the small ones that the exhaustion test sets up.
  // With lists at 0 the list pool has no memory at all, just a null address.
  static void rings(int32_t nodes, int32_t lists) {
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), nodes));
    qz_guest_write32(kFrListRing, lists ? fmGslContAllocNodes(int32_t(sizeof(FrTextList)), lists) : 0);
    qz_guest_write32(kFrNodesInUse, 0);
    qz_guest_write32(kFrListsInUse, 0);
  }
  static GuestAddress text(const std::string& bytes) {
    char* p = static_cast<char*>(qz_g2h(kText));
    for (char c : bytes) *p++ = c;
    *p = 0;
    return kText;
  }
  // Returns the last list built, not the first; earlier lists are reached through prev or head.
  // The final 0 means there is no list to continue, so the builder has to take one from the pool.
  static GuestAddress build_text(const std::string& bytes, uint8_t slot = 0, int32_t x = 160, int32_t y = 80) {
    return frFontBuildTextSimple(x, y, slot, 0, 0, 255, text(bytes), 0);
  }
  static std::vector<uint16_t> codes(GuestAddress list) {
    std::vector<uint16_t> out;
    for (GuestAddress n = frList(list)->first; n; n = frNode(n)->next) out.push_back(frNode(n)->code);
    return out;
  }
  fontbuild::Font font;
};

TEST_F(Layout, KerningPullsBackTBeforeLowerCaseInSlotsZeroAndOne) {
  const GuestAddress k = build_text("Tea", 0);
  ASSERT_NE(k, 0u);
  const GuestAddress t = frList(k)->first;
  EXPECT_EQ(frNode(t)->advance, 17);
  EXPECT_EQ(frList(k)->spacing, -2);                 // -(32 / 16)
  // T is pulled back by 3 to 17, and the spacing of -2 counts for the last glyph too: 57 - 6 = 51.
  EXPECT_EQ(frList(k)->width, 17 + 20 + 20 - 3 * 2);
  const GuestAddress plain = build_text("Tea", 2);
  EXPECT_EQ(frNode(frList(plain)->first)->advance, 20);
  EXPECT_EQ(frList(plain)->width, frList(k)->width + 3);
  // The scale applies to both parts: the advance becomes 20 x 64 / 128 = 10 and the pull 1.5, cut
  // to 1, which leaves 9.
  qz_guest_write32(kFrWidthScale, 64);  // (3 x 64) / 128 = 1 with a width scale
  const GuestAddress scaled = build_text("Ye", 0);
  EXPECT_EQ(frNode(frList(scaled)->first)->advance, 10 - 1);
}

TEST_F(Layout, LineBreaksOnlyWithTheFlag) {
  // With the flag clear the line break makes no glyph and no new list; it just vanishes from the
  // text.
  const GuestAddress one = build_text("A\nB");
  EXPECT_EQ(frFontCountRuns(one), 1);
  EXPECT_EQ(codes(one), (std::vector<uint16_t>{'A', 'B'}));
  *qz_guest_ptr<uint16_t>(kFrFontFlags) = kFrFlagLineBreaks;
  const GuestAddress two = build_text("A\nB", 0, 160, 80);
  ASSERT_EQ(frFontCountRuns(two), 2);
  EXPECT_EQ(frList(two)->x, 160);
  // Positions are finer than the line spacing: one line of 24 moves y by 8 x 24 = 192, here from
  // 80 to 272, while x returns to the start.
  EXPECT_EQ(frList(two)->y, 80 + 8 * 24);
  EXPECT_EQ(codes(two), (std::vector<uint16_t>{'B'}));
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(kFrFontFlags) & kFrFlagBuildState, 2);
}

TEST_F(Layout, ATagStartsANewListRightAfterThePrevious) {
  // Table entries are 4 bytes each, and the byte after \xF1 picks the entry, here 5.
  qz_guest_write32(kFrTagTable + 4 * 5, qz_fn_h2g_sig(reinterpret_cast<const void*>(&noop_tag), "iip"));
  // The literal is split before C because C is a hex digit and would otherwise become part of the
  // \x05 escape.
  const GuestAddress last = build_text("AB\xF1\x05" "C");
  EXPECT_EQ(gTagCalls, 1);
  ASSERT_EQ(frFontCountRuns(last), 2);
  const FrTextList* first = frList(frList(last)->prev);
  // A width counts 16 position units: AB is 2 x 18 = 36 wide, so C starts 576 to the right, at
  // 736.
  EXPECT_EQ(frList(last)->x, first->x + 16 * first->width);
  EXPECT_EQ(frList(last)->y, first->y);
  EXPECT_EQ(codes(last), (std::vector<uint16_t>{'C'}));
  // Several tags with no text between them make no empty lists.
  EXPECT_EQ(frFontCountRuns(build_text("A\xF1\x05\xF1\x05" "B\xF1\x05" "C")), 3);
}

TEST_F(Layout, SystemFontCodesAndTheSpace) {
  const GuestAddress l = build_text("\xC1\x41\xC1\x85 \x81\x41");
  // Lead byte 0xC1 is 0x81 with bit 0x40 set. That bit sends the glyph to slot 8 and is dropped
  // from the stored code, so the first and last glyphs share 0x8141 but differ in slot. The space
  // gets a code of its own in the text's slot.
  const std::vector<uint16_t> expect = {0x8141, 0x8185, 0x83F7, 0x8141};
  EXPECT_EQ(codes(l), expect);
  std::vector<int> slots;
  for (GuestAddress n = frList(l)->first; n; n = frNode(n)->next) slots.push_back(frNode(n)->slot);
  EXPECT_EQ(slots, (std::vector<int>{8, 8, 0, 0}));
}

TEST_F(Layout, AnEmptyListIsReusedAndPoolsRunOut) {
  const GuestAddress empty = frFontCreateTextList(text(""), 0, 0, 0, 0);
  ASSERT_NE(empty, 0u);
  // The empty list handed in is filled and returned in place of a new one, which is why the count
  // of lists in use stays at 1.
  EXPECT_EQ(frFontBuildTextSimple(0, 0, 0, 0, 0, 255, text("AB"), empty), empty);
  EXPECT_EQ(frList(empty)->count, 2);
  EXPECT_EQ(qz_guest_read32(kFrListsInUse), 1u);
  // Two nodes only: the third glyph is left out with the console's line.
  rings(2, 1);
  testing::internal::CaptureStdout();
  const GuestAddress l = build_text("ABC");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("FONT SYS : Text buffer overflow error."), std::string::npos);
  EXPECT_EQ(frList(l)->count, 2);
  // No list left: the builder makes none and lays out nothing.
  EXPECT_EQ(build_text("D"), 0u);
  rings(4, 0);
  EXPECT_EQ(frFontCreateTextList(text("A"), 0, 0, 0, 0), 0u);
}

TEST_F(Layout, RowsWidthsPositionsAndCentring) {
  qz_guest_write32(kFrTagTable + 4 * 5, qz_fn_h2g_sig(reinterpret_cast<const void*>(&noop_tag), "iip"));
  *qz_guest_ptr<uint16_t>(kFrFontFlags) = kFrFlagLineBreaks;
  // Makes three runs on two lines: AB and C side by side, then DEF. The row functions take a run's
  // index, not a line's, so 0 and 1 both lie on the first line.
  const GuestAddress last = build_text("AB\xF1\x05" "C\nDEF", 0, 160, 80);
  ASSERT_EQ(frFontCountRuns(last), 3);
  const int32_t ab = 2 * (20 - 2), c = 20 - 2, def = 3 * (20 - 2);
  // Run 0 measures from itself to the end of its line: 16 x (36 + 18) = 864.
  EXPECT_EQ(frFontListRowWidth(0, last), 16 * (ab + c));
  EXPECT_EQ(frFontListRowWidth(1, last), 16 * c);   // the second list of a line and the rest of it
  EXPECT_EQ(frFontListRowWidth(2, last), 16 * def);
  EXPECT_EQ(frFontListRowWidth(9, last), 16 * def);  // past the end: the last run's row
  int32_t pos[2];
  frFontListRowPosition(pos, 2, last);
  EXPECT_EQ(pos[0], 160);
  EXPECT_EQ(pos[1], 80 + 8 * 24);
  frFontListCenterRows(3200, 400, last);
  const GuestAddress head = frList(last)->head, second = frList(head)->next;
  // Half of the 54 wide line is 27, so it starts at 3200 - 432 = 2768, and C follows 576 further
  // on.
  EXPECT_EQ(frList(head)->x, 3200 - 16 * ((ab + c) / 2));
  EXPECT_EQ(frList(second)->x, frList(head)->x + 16 * ab);
  EXPECT_EQ(frList(head)->y, 400);
  EXPECT_EQ(frList(last)->x, 3200 - 16 * (def / 2));
  EXPECT_EQ(frList(last)->y, 400 + 8 * 24);
  // Moves the whole chain, not just the list passed in: the head goes to x 0 and the second line
  // keeps its distance of 192.
  FUN_003b1c40(0, 0, last);
  EXPECT_EQ(frList(head)->x, 0);
  EXPECT_EQ(frList(last)->y, 8 * 24);
  frFontSetListPalette(last, 3);
  frFontSetListColor(last, 0x11223344);
  for (GuestAddress a = head; a; a = frList(a)->next)
    for (GuestAddress n = frList(a)->first; n; n = frNode(n)->next) {
      EXPECT_EQ(frNode(n)->palette, 3);
      EXPECT_EQ(frNode(n)->colour, 0x11223344u);
    }
}

TEST_F(Layout, TextSlotsOutsideTheTableAreIgnored) {
  // The words on either side of the table are where an unchecked index of 32 or -1 would write.
  const GuestAddress guard = kFrTextSlots + 4 * kFrTextSlotCount;
  const uint32_t before = qz_guest_read32(guard), below = qz_guest_read32(kFrTextSlots - 4);
  frFontSetTextSlot(32, kText);
  frFontSetTextSlot(-1, kText);
  EXPECT_EQ(qz_guest_read32(guard), before);
  EXPECT_EQ(qz_guest_read32(kFrTextSlots - 4), below);
  // Kept 64 bytes away because text("") below writes its terminator at kText. The 3 bytes copied
  // include the 0 after XY.
  std::memcpy(qz_g2h(kText + 64), "XY", 3);
  frFontSetTextSlot(31, kText + 64);
  FrTextBuilder b{};
  b.list = frFontCreateTextList(text(""), 0, 0, 0, 0);
  b.list = frFontCreateTextList(qz_guest_read32(kFrTextSlots + 4 * 31), 0, 0, 0, b.list);
  // Slot 40 does not exist, so the count stays at the 2 glyphs of XY; slot 31 then appends the
  // same text again and makes it 4.
  frFontLayoutSlotText(40, &b);
  EXPECT_EQ(frList(b.list)->count, 2);
  frFontLayoutSlotText(31, &b);
  EXPECT_EQ(frList(b.list)->count, 4);
}

}  // namespace
