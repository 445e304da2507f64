// Path records and construction, and the font module.
#include <string>

#include "toolkit2d_fixture.h"

namespace t2dtest {
namespace {

// Builds paths and fonts through their guest-address functions and checks the records they leave.
// The path tests append moves and lines, then read back the normals, joins, running lengths and
// record links. The font tests fill a small font by hand and use it for widths and release, and
// steer the name lookup through a replaceable read callback. Paths and fonts come from free lists
// in the shared toolkit state, so tests compare used counts before and after. Arena failure
// settings are shared too and are switched off again within the test.
TEST_F(Paths, ANewPathIsEmptyAndEditable) {
  const GuestAddress p = func_004ac570();
  ASSERT_NE(p, 0u);
  // The -1 is a marker, not a count: it means the editable form, whose nodes sit in a list, so the
  // real number comes from count(p), here 0.
  EXPECT_EQ(rec(p)->nodeCount, -1);
  EXPECT_EQ(rec(p)->closed, 0);
  EXPECT_EQ(rec(p)->flat, 1);
  EXPECT_EQ(rec(p)->next, 0u);
  EXPECT_EQ(rec(p)->current, p);
  EXPECT_EQ(count(p), 0);
  EXPECT_EQ(func_004ac390(host(p)), 1);
  EXPECT_EQ(func_004ac390(nullptr), 0);
}

// A line's normal is (dy, -dx) over its length, so (0, 0) to (1, 0) gives (0, -1). The expected
// joins equal (n1 + n2) / (1 + n1·n2): collinear (0, -2) / 2 = (0, -1), right angle (1, -1) / 1.
// For the reversal that divisor is 0, and the join is expected to be (0, 0).
TEST_F(Paths, LinesGiveNormalsLengthsAndJoins) {
  struct Case {
    const char* name;
    float x2, y2;          // the second line's end; the first runs (0, 0) to (1, 0)
    float joinX, joinY;    // the join at (1, 0)
    float endNx, endNy;    // the second line's normal
  } cases[] = {
      {"collinear", 2, 0, 0, -1, 0, -1},
      {"right angle", 1, 1, 1, -1, 1, 0},
      {"reversal", 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GuestAddress p = func_004ac570();
    func_004ab200(host(p), 0, 0);
    func_004ab2c0(host(p), 1, 0);
    // The move node copies the first line's normal.
    EXPECT_EQ(node(p, 0)->normalX, 0.0f);
    EXPECT_EQ(node(p, 0)->normalY, -1.0f);
    EXPECT_EQ(node(p, 1)->length, 1.0f);
    // Node 1 turns from an end into a corner here: its normal is replaced by the join, while node
    // 2 gets the plain normal of the new line.
    func_004ab2c0(host(p), c.x2, c.y2);
    EXPECT_FLOAT_EQ(node(p, 1)->normalX, c.joinX);
    EXPECT_FLOAT_EQ(node(p, 1)->normalY, c.joinY);
    EXPECT_FLOAT_EQ(node(p, 2)->normalX, c.endNx);
    EXPECT_FLOAT_EQ(node(p, 2)->normalY, c.endNy);
    EXPECT_EQ(node(p, 0)->type, 0);
    EXPECT_EQ(node(p, 2)->type, 1);
    func_004ac390(host(p));
  }
}

// A join is not a unit vector. (1, -1) has a dot product of 1 with both line normals, (0, -1) and
// (1, 0), so an offset along it stays one unit from either line; that needs the length root two.
TEST_F(Paths, ARightAngleJoinHasLengthRootTwo) {
  const GuestAddress p = func_004ac570();
  func_004ab200(host(p), 0, 0);
  func_004ab2c0(host(p), 1, 0);
  func_004ab2c0(host(p), 1, 1);
  const PathNode2d* j = node(p, 1);
  EXPECT_FLOAT_EQ(std::sqrt(j->normalX * j->normalX + j->normalY * j->normalY), std::sqrt(2.0f));
  func_004ac390(host(p));
}

// Lengths run on along the subpath: the 3-4-5 line brings node 1 to 5, and the line of length 0
// leaves node 2 at 5 as well. It has no direction, so its normal must be zero and not the result
// of a division by 0.
TEST_F(Paths, AZeroLengthLineHasNoNormalAndRepeatsTheLength) {
  const GuestAddress p = func_004ac570();
  func_004ab200(host(p), 0, 0);
  func_004ab2c0(host(p), 3, 4);
  func_004ab2c0(host(p), 3, 4);
  EXPECT_EQ(node(p, 2)->normalX, 0.0f);
  EXPECT_EQ(node(p, 2)->normalY, 0.0f);
  EXPECT_EQ(node(p, 2)->length, 5.0f);
  func_004ac390(host(p));
}

TEST_F(Paths, CloseAppendsALineOnlyWhenTheEndIsNotTheStart) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "ends at the start" : "open end");
    const GuestAddress p = func_004ac570();
    func_004ab200(host(p), 0, 0);
    func_004ab2c0(host(p), 2, 0);
    func_004ab2c0(host(p), 2, 2);
    if (back) func_004ab2c0(host(p), 0, 0);
    // Three nodes for the open end, so closing makes four; with the explicit line back there are
    // four already and closing adds none.
    const int32_t before = count(p);
    func_004ab6a0(host(p));
    EXPECT_EQ(count(p), back ? before : before + 1);
    EXPECT_EQ(rec(p)->closed, 1);
    const PathNode2d* first = node(p, 0);
    const PathNode2d* last = node(p, count(p) - 1);
    EXPECT_EQ(last->x, 0.0f);
    EXPECT_EQ(last->y, 0.0f);
    // The first and last node are the same corner at the origin, so both must carry the closing
    // join and not the normal of one line.
    EXPECT_EQ(first->normalX, last->normalX);
    EXPECT_EQ(first->normalY, last->normalY);
    // The closing corner of a right triangle at the origin: between the normals (0, -1) and (-h, h).
    EXPECT_LT(first->normalX, 0.0f);
    EXPECT_LT(first->normalY, 0.0f);
    func_004ac390(host(p));
  }
}

TEST_F(Paths, TwoMovesLeaveAOneNodeSubpathThatIsRemoved) {
  const GuestAddress p = func_004ac570();
  func_004ab200(host(p), 0, 0);
  func_004ab200(host(p), 5, 5);
  // The second move finds a node in p, so it opens a new record linked behind p, which keeps its
  // single node.
  const GuestAddress second = rec(p)->next;
  ASSERT_NE(second, 0u);
  EXPECT_EQ(rec(p)->current, second);
  EXPECT_EQ(count(p), 1);
  // The call still names the head, but the node goes to the head's current record, which is now
  // the second.
  func_004ab2c0(host(p), 6, 5);
  EXPECT_EQ(count(second), 2);
  // The return value is the new head. The one-node record p has left the chain, so from here only
  // second may be used and released.
  EXPECT_EQ(func_004ac240(p), second);
  EXPECT_EQ(rec(second)->next, 0u);
  // A chain of one-node records goes altogether.
  const GuestAddress q = func_004ac570();
  func_004ab200(host(q), 0, 0);
  func_004ab200(host(q), 1, 1);
  // With no record left the result is 0, and q needs no release afterwards.
  EXPECT_EQ(func_004ac240(q), 0u);
  func_004ac390(host(second));
}

// Only the line's end point survives, as a node of type 0; there is no start from which a normal
// or length could come.
TEST_F(Paths, ALineWithoutAMoveActsAsAMove) {
  const GuestAddress p = func_004ac570();
  func_004ab2c0(host(p), 4, 2);
  ASSERT_EQ(count(p), 1);
  EXPECT_EQ(node(p, 0)->type, 0);
  EXPECT_EQ(node(p, 0)->x, 4.0f);
  func_004ac390(host(p));
}

TEST_F(Paths, AMoveWithoutARecordKeepsTheCurrentOne) {
  const GuestAddress p = func_004ac570();
  func_004ab200(host(p), 0, 0);
  // Every record the list can give taken.
  std::vector<GuestAddress> taken;
  // With no arena allocation allowed, the free list can hand out just the records it already has,
  // and the loop ends at the first 0.
  arena().fail_after = 0;
  for (GuestAddress r; (r = func_004ac570()) != 0;) taken.push_back(r);
  // No record can be had for a new subpath, so the move lands in p as a second node instead of
  // being lost.
  func_004ab200(host(p), 1, 1);
  arena().fail_after = -1;
  EXPECT_EQ(rec(p)->current, p);
  EXPECT_EQ(rec(p)->next, 0u);
  EXPECT_EQ(count(p), 2);
  for (GuestAddress r : taken) func_004ac390(host(r));
  func_004ac390(host(p));
}

// ---- Fonts ----

class Fonts : public Paths {
 protected:
  static Font2d* font(GuestAddress a) { return qz_guest_ptr<Font2d>(a); }
  // A font whose glyph 0 is 'A' (advance 0.5) and glyph 1 code 0x141 (advance 0.25).
  GuestAddress two_glyph_font(bool wide) {
    const GuestAddress f = func_004a90f0();
    Font2d* r = font(f);
    auto* list = qz_guest_ptr<SgSList>(r->glyphs);
    // The order of the appends fixes the glyph numbers that the two code maps below refer to: 0
    // for advance 0.5, 1 for 0.25.
    for (float advance : {0.5f, 0.25f})
      *static_cast<Font2dGlyph*>(qzsg__sgSListGetNewEntry(list, 0x30190)) = Font2dGlyph{advance, 0, 0, 0, 0, 0, 0, 0, {}};
    r->glyphCount = 2;
    r->directMap['A'] = 0;
    // The code map covers 0x140 and 0x141, one 16-bit entry each, hence 4 bytes. Entry code -
    // firstCode holds the glyph number, and -1 means no glyph.
    r->firstCode = 0x140;
    r->codeCount = 2;
    r->codeMap = qz_h2g(arena_alloc(4, 0));
    qz_guest_ptr<int16_t>(r->codeMap)[0] = -1;
    qz_guest_ptr<int16_t>(r->codeMap)[1] = 1;
    if (wide) r->flags |= kFont2dTwoByte;
    return f;
  }
  // Copies by size, because two-byte texts contain zero bytes, and adds two zeros so that the end
  // is found in either string form.
  static GuestAddress bytes(const std::string& s) {
    const GuestAddress a = block(static_cast<uint32_t>(s.size()) + 2);
    std::memcpy(qz_g2h(a), s.data(), s.size());
    qz_guest_ptr<uint8_t>(a)[s.size()] = 0;
    qz_guest_ptr<uint8_t>(a)[s.size() + 1] = 0;
    return a;
  }
};

// Quad k uses vertices 4k to 4k + 3 as (0, 2, 3) and (0, 3, 1). The last six entries start at 378
// = 63 * 6 with vertex 252 = 63 * 4, so the table serves 64 quads.
TEST_F(Fonts, TheQuadIndexTableHoldsTwoTrianglesPerQuad) {
  const uint16_t* q = t2d().quadIndices;
  const uint16_t head[12] = {0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5};
  const uint16_t tail[6] = {252, 254, 255, 252, 255, 253};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(q[i], head[i]) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q[378 + i], tail[i]) << i;
}

TEST_F(Fonts, ANewFontHasTheDefaults) {
  const GuestAddress f = func_004a90f0();
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->outline, 1);
  EXPECT_EQ(font(f)->height, 1.0f);
  EXPECT_EQ(font(f)->showFn, kTextDrawer);
  EXPECT_NE(font(f)->glyphs, 0u);
  for (int16_t g : font(f)->directMap) EXPECT_EQ(g, -1);
  EXPECT_EQ(func_004a96b0(f), 1);
  EXPECT_EQ(func_004a96b0(0), 0);
}

TEST_F(Fonts, DestroyingAFontFreesItsGlyphPathsAndCodeMap) {
  const GuestAddress f = two_glyph_font(false);
  const GuestAddress outline = func_004ac570();
  // Glyph 1 now owns the outline; the font's destroy must give it back, which the used count shows
  // by falling by one.
  static_cast<Font2dGlyph*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(font(f)->glyphs), 1))->path = outline;
  // The addresses are noted first, since the font's fields may not be read once it is destroyed.
  const GuestAddress map = font(f)->codeMap;
  const GuestAddress list = font(f)->glyphs;
  const int paths = used(kToolkit2dState + offsetof(Toolkit2dState, pathFreeList));
  EXPECT_EQ(func_004a96b0(f), 1);
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, pathFreeList)), paths - 1);
  EXPECT_EQ(arena_header_word(qz_g2h(map), 1), kDead);
  EXPECT_EQ(arena_header_word(qz_g2h(list), 1), kDead);
  // No glyph list: the code map still goes.
  const GuestAddress g = two_glyph_font(false);
  qzsg__sgSListDestroy(qz_guest_ptr<SgSList>(font(g)->glyphs));
  font(g)->glyphs = 0;
  const GuestAddress map2 = font(g)->codeMap;
  EXPECT_EQ(func_004a96b0(g), 1);
  EXPECT_EQ(arena_header_word(qz_g2h(map2), 1), kDead);
}

// Each known glyph adds (advance + spacing) * height: 'A' gives (0.5 + 0.125) * 2 = 1.25 and 0x141
// gives (0.25 + 0.125) * 2 = 0.75, together 2.0. A code without a glyph adds no spacing either.
// Two-byte codes have their low byte first, and only a code with both bytes zero ends the text.
TEST_F(Fonts, StringWidthsSumTheKnownGlyphs) {
  struct Case {
    bool wide;
    std::string text;
    float width;  // at height 2 with spacing 0.125
  } cases[] = {
      {false, "", 0.0f},
      {false, "A", 1.25f},
      {false, "AzA", 2.5f},                      // 'z' has no glyph and adds nothing
      {false, "A\xC1", 1.25f},                   // 0xC1 lies below firstCode
      {true, std::string("A\0\0\0", 4), 1.25f},  // one code, then the end
      {true, std::string("\x41\x01" "A\0", 4), 2.0f},  // 0x141 then 'A'
      {true, std::string("\0\x01" "A\0", 4), 1.25f},   // a zero low byte does not end it
  };
  for (const Case& c : cases) {
    const GuestAddress f = two_glyph_font(c.wide);
    font(f)->spacing = 0.125f;
    EXPECT_FLOAT_EQ(func_004a9560(qz_g2h(f), static_cast<int32_t>(bytes(c.text)), 2.0f), c.width)
        << c.wide << " " << c.text.size();
    EXPECT_EQ(FUN_004a9bd0(f), c.wide ? 1 : 0);
    func_004a96b0(f);
  }
}

int reads = 0;
bool read_fails = false;
// Changes the image path on purpose, so that the tests can see whether the lookup puts the
// caller's path back.
GuestAddress read_font(GuestAddress) {
  ++reads;
  qzsg_SgImageSetPath("host:elsewhere/");
  return read_fails ? 0 : func_004a90f0();
}

TEST_F(Fonts, ANameIsReadOnceAndAFailedReadIsRetried) {
  FUN_004a9550(fn(&read_font, "ii"));
  qzsg_SgImageSetPath("host:images/");
  const GuestAddress name = bytes("menu");
  reads = 0;
  read_fails = true;
  EXPECT_EQ(func_004a9a80(name), 0u);
  EXPECT_STREQ(qzsg_SgImageGetPath(), "host:images/");
  read_fails = false;
  const GuestAddress e = func_004a9a80(name);
  ASSERT_NE(e, 0u);
  // The name lies at a new address here, so the entry is found by its characters. Of three lookups
  // only the failed one and the first good one read.
  EXPECT_EQ(func_004a9a80(bytes("menu")), e);
  EXPECT_EQ(reads, 2);
  EXPECT_STREQ(qzsg_SgImageGetPath(), "host:images/");
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(qz_guest_ptr<Font2dEntry>(e)->name)), "menu");
}

TEST_F(Fonts, AnEntryThatCannotBeMadeDestroysTheFont) {
  FUN_004a9550(fn(&read_font, "ii"));
  read_fails = false;
  const GuestAddress name = bytes("menu");
  const int before = used(kToolkit2dState + offsetof(Toolkit2dState, fontFreeList));
  // The font itself is read successfully; only the step after it fails, so the lookup must destroy
  // a font that no entry holds.
  arena().fail_hint = 0x30190;  // the name copy
  EXPECT_EQ(func_004a9a80(name), 0u);
  arena().fail_hint = 0;
  EXPECT_EQ(used(kToolkit2dState + offsetof(Toolkit2dState, fontFreeList)), before);
  EXPECT_EQ(t2d().fontEntries, 0u);
}

TEST_F(Fonts, TheSearchPathGrowsAndKeepsItsBuffer) {
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(t2d().fontPath)), "host:fonts/");
  EXPECT_EQ(t2d().fontPathSize, 81u);
  const std::string longer(100, 'd');
  const GuestAddress l = bytes(longer);
  EXPECT_EQ(func_004a9490(l), l);
  // A path of 100 characters needs 101 bytes with its end. The shorter path after it reuses that
  // buffer, so the recorded size does not shrink.
  EXPECT_EQ(t2d().fontPathSize, 101u);
  EXPECT_EQ(static_cast<const char*>(qz_g2h(t2d().fontPath)), longer);
  const GuestAddress s = bytes("a;b");
  EXPECT_EQ(func_004a9490(s), s);
  EXPECT_EQ(t2d().fontPathSize, 101u);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(t2d().fontPath)), "a;b");
  EXPECT_EQ(func_004a9490(0), 0u);
}

int shown[6];
int record_show(GuestAddress f, GuestAddress s, GuestAddress p, GuestAddress b, float h) {
  shown[0] = static_cast<int>(f), shown[1] = static_cast<int>(s), shown[2] = static_cast<int>(p);
  shown[3] = static_cast<int>(b), shown[4] = static_cast<int>(h);
  return 77;
}

TEST_F(Fonts, ShowForwardsEveryArgumentToTheFontsDrawer) {
  const GuestAddress f = func_004a90f0();
  font(f)->showFn = fn(&record_show, "iiiiix");
  // Distinct numbers make swapped arguments visible, and 77 shows that the drawer's own result is
  // passed back.
  EXPECT_EQ(FUN_004a9a70(f, 11, 12, 13, 24.0f), 77);
  EXPECT_EQ(shown[0], static_cast<int>(f));
  EXPECT_EQ(shown[1], 11);
  EXPECT_EQ(shown[2], 12);
  EXPECT_EQ(shown[3], 13);
  EXPECT_EQ(shown[4], 24);
  func_004a96b0(f);
}

}  // namespace
}  // namespace t2dtest
