// Font description files: the search path, texture fonts, image fonts and outline fonts, and
// what the readers refuse of a hostile file. The formats and kind strings are the fixture's own:
// these tests prove the readers' mechanism, not the game's file syntax.
#include <string>

#include "toolkit2d_text_fixture.h"

namespace t2dtest {
namespace {

using sgtest::MemoryFiles;

// Each test writes a font description into the in-memory file store, registers the texture pages
// it names, reads the font by its bare name and checks the resulting record and glyphs. Failure
// tests also compare the number of fonts or paths in use before and after, so a refused file must
// give back what it had taken.
class FontFiles : public TextToolkit {
 protected:
  // A texture font on page "page" (256 x 128 unless the case sets it) with the given glyph lines.
  static void texture_font(const std::string& name, const std::string& glyphLines, const std::string& page = "page",
                           const std::string& baseline = "4\n") {
    file("fonts/" + name + ".fnt", "TEXTURE\n" + page + "\n" + baseline + glyphLines);
  }
  // An image page: markers at column 0 rows 0 and `band`, and along row 0 at the given x.
  static Page image_page(int32_t w, int32_t h, int32_t band, const std::vector<int32_t>& xs) {
    Page p;
    p.width = w, p.height = h;
    p.markers.insert({0, 0});
    p.markers.insert({0, band});
    for (int32_t x : xs) p.markers.insert({x, 0});
    return p;
  }
};

// ---- Opening along the search path ----

TEST_F(FontFiles, TheSearchPathIsTriedElementByElementWithNameAndExtension) {
  // Elements are split at semicolons and joined to the name as they stand. No slash is added, so
  // "a" gives "amenu.fnt".
  struct Case {
    const char* path;
    std::vector<std::string> tried;
  } cases[] = {
      {"a/;b/", {"a/menu.fnt", "b/menu.fnt"}},
      {"a", {"amenu.fnt"}},
      {"a/;;", {"a/menu.fnt", "menu.fnt", "menu.fnt"}},  // empty elements try the bare name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    func_004a9490(bytes(c.path));
    // The list of attempts accumulates over reads and has to be emptied for the comparison to
    // cover just this case.
    MemoryFiles::tried().clear();
    EXPECT_EQ(read("menu"), 0u);
    EXPECT_EQ(MemoryFiles::tried(), c.tried);
  }
  // The first element that opens is used.
  func_004a9490(bytes("a/;b/"));
  Textures::pages()["page"] = Page{};
  file("b/menu.fnt", "TEXTURE\npage\n0\n65 0 0 8 16\n");
  MemoryFiles::tried().clear();
  const GuestAddress f = read("menu");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(MemoryFiles::tried(), (std::vector<std::string>{"a/menu.fnt", "b/menu.fnt"}));
  EXPECT_TRUE(MemoryFiles::opened().empty());  // closed after the read
  func_004a96b0(f);
}

TEST_F(FontFiles, AFirstLineOfNoKindReadsNoFont) {
  // A refused file must also release any font record taken for it, so the count has to come back
  // to this value.
  const int before = fonts_in_use();
  // The kind has to match as a whole and in case: a longer word and a lower-case one both read no
  // font.
  for (const char* text : {"", "TEXTURES\n", "texture\n", "TEXTURE"}) {
    SCOPED_TRACE(text);
    file("fonts/odd.fnt", text);
    EXPECT_EQ(read("odd"), 0u);
    EXPECT_EQ(fonts_in_use(), before);
  }
}

// ---- Texture fonts ----

TEST_F(FontFiles, ATextureGlyphGetsItsAdvanceAndTexelCentres) {
  Textures::pages()["page"] = Page{};  // 256 x 128
  texture_font("menu", "65 0 0 8 16\n");
  const GuestAddress f = read("menu");
  ASSERT_NE(f, 0u);
  const Font2dGlyph* g = glyph(f, 0);
  // Advance is width over height: 8 / 16. The baseline below is scaled in the same way, 4 / 16 =
  // 0.25.
  EXPECT_EQ(g->advance, 0.5f);
  // Half a texel is added to each pixel edge before dividing by the page size, so sampling hits
  // texel centres: left 0 becomes 0.5 / 256 and right 8 becomes 8.5 / 256.
  EXPECT_EQ(g->texLeft, 0.5f / 256);
  EXPECT_EQ(g->texTop, 0.5f / 128);
  EXPECT_EQ(g->texRight, 8.5f / 256);
  EXPECT_EQ(g->texBottom, 16.5f / 128);
  EXPECT_EQ(g->texture, font(f)->textures[0]);
  EXPECT_NE(g->texture, 0u);
  EXPECT_EQ(g->page, 0);
  EXPECT_EQ(font(f)->outline, 0);
  EXPECT_EQ(font(f)->glyphCount, 1);
  EXPECT_EQ(font(f)->directMap['A'], 0);
  EXPECT_EQ(font(f)->height, 16.0f);
  EXPECT_EQ(font(f)->baseline, 0.25f);
  EXPECT_EQ(font(f)->spacing, 0.0f);
  EXPECT_EQ(font(f)->showFn, kBitmapTextRenderer);
  EXPECT_EQ(font(f)->codeCount, 0);
  EXPECT_EQ(font(f)->flags & kFont2dTwoByte, 0u);
  func_004a96b0(f);
}

TEST_F(FontFiles, CodesOfOneHundredTwentyEightAndMoreGoToTheCodeMap) {
  Textures::pages()["page"] = Page{};
  struct Case {
    const char* lines;
    int32_t firstCode, codeCount;
    bool wide;
  } cases[] = {
      {"65 0 0 8 16\n66 8 0 16 16\n127 0 0 8 16\n", 0, 0, false},
      {"12354 0 0 8 16\n", 0x3042, 1, true},
      {"200 0 0 8 16\n65 0 0 8 16\n210 0 0 8 16\n", 200, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    texture_font("codes", c.lines);
    const GuestAddress f = read("codes");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(font(f)->firstCode, c.firstCode);
    EXPECT_EQ(font(f)->codeCount, c.codeCount);
    EXPECT_EQ((font(f)->flags & kFont2dTwoByte) != 0, c.wide);
    if (c.codeCount == 11) {
      const int16_t* map = qz_guest_ptr<int16_t>(font(f)->codeMap);
      EXPECT_EQ(map[0], 0);
      EXPECT_EQ(map[10], 2);
      // Code 205 has no glyph; gaps in the map hold -1.
      EXPECT_EQ(map[5], -1);
      EXPECT_EQ(font(f)->directMap['A'], 1);
    }
    if (c.codeCount == 1) {
      EXPECT_EQ(qz_guest_ptr<int16_t>(font(f)->codeMap)[0], 0);
    }
    func_004a96b0(f);
  }
}

TEST_F(FontFiles, TheGlyphListGrowsByThirtyTwoAfterTheTwoHundredFiftySixthGlyph) {
  Textures::pages()["page"] = Page{};
  std::string lines;
  for (int i = 0; i < 256; ++i) lines += std::to_string(1000 + i) + " 0 0 8 16\n";
  texture_font("many", lines);
  const GuestAddress f = read("many");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 256);
  // The list grows as soon as its 256 entries are full, although no further glyph line follows:
  // 256 + 32 = 288.
  EXPECT_EQ(list_count(f), 288);
  EXPECT_EQ(font(f)->codeCount, 256);
  // The added entries must be zeroed, as no glyph line has filled them.
  for (int i = 256; i < 288; ++i) {
    const Font2dGlyph* g = glyph(f, i);
    EXPECT_EQ(g->advance, 0.0f);
    EXPECT_EQ(g->texture, 0u);
    EXPECT_EQ(g->path, 0u);
  }
  EXPECT_EQ(qz_guest_ptr<int16_t>(font(f)->codeMap)[255], 255);
  func_004a96b0(f);
}

TEST_F(FontFiles, NoGlyphLinesGiveNoGlyphsAndHeightZero) {
  Textures::pages()["page"] = Page{};
  // The second line fills code, left, top and right with 1, 2, 3 and 4 but has no bottom. It adds
  // no glyph, yet its values remain for the height calculation.
  texture_font("empty", "not a glyph\n1 2 3 4\n");  // lines of other field counts are skipped
  const GuestAddress f = read("empty");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 0);
  EXPECT_EQ(font(f)->height, 0.0f - 3.0f);  // the fields the last scan stored: top 3, bottom still 0
  texture_font("bare", "");
  const GuestAddress g = read("bare");
  ASSERT_NE(g, 0u);
  EXPECT_EQ(font(g)->glyphCount, 0);
  // With no line scanned at all, top and bottom are both still 0.
  EXPECT_EQ(font(g)->height, 0.0f);
  func_004a96b0(f);
  func_004a96b0(g);
}

TEST_F(FontFiles, TheMaskIsNamedOrProbedBesideTheTexture) {
  Textures::pages()["page"] = Page{};
  struct Case {
    const char* page;
    bool maskFile;
    const char* mask;
  } cases[] = {
      {"page given", false, "given"},
      {"page", true, "pagem"},
      {"page", false, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Removes the file left by an earlier case; otherwise the last case would still find a mask.
    MemoryFiles::files().erase("fonts/page_m");
    if (c.maskFile) file("fonts/page_m", "mask");
    texture_font("masked", "65 0 0 8 16\n", c.page);
    Textures::reads().clear();
    const GuestAddress f = read("masked");
    ASSERT_NE(f, 0u);
    ASSERT_EQ(Textures::reads().size(), 1u);
    EXPECT_EQ(Textures::reads()[0].first, "page");
    EXPECT_EQ(Textures::reads()[0].second, c.mask);
    func_004a96b0(f);
  }
}

TEST_F(FontFiles, ATextureFontFailsOnABadPageLineAMissingTextureOrACodeAbove65535) {
  Textures::pages()["page"] = Page{};
  const int before = fonts_in_use();
  for (auto [page, lines] : {std::pair<const char*, const char*>{"", "65 0 0 8 16\n"},
                             {"absent", "65 0 0 8 16\n"},
                             {"page", "65 0 0 8 16\n65536 0 0 8 16\n"}}) {
    SCOPED_TRACE(std::string(page) + " / " + lines);
    texture_font("bad", lines, page);
    EXPECT_EQ(read("bad"), 0u);
    EXPECT_EQ(fonts_in_use(), before);
  }
  // 65535 is the highest code accepted.
  texture_font("top", "65535 0 0 8 16\n");
  const GuestAddress f = read("top");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->firstCode, 65535);
  func_004a96b0(f);
}

TEST_F(FontFiles, AFailedReadLeavesNoStaleCodeForTheNextFont) {
  Textures::pages()["page"] = Page{};
  // The first code is recorded before 70000 fails the read, which leaves work in the shared
  // fontCodes array that has to be undone.
  texture_font("broken", "12354 0 0 8 16\n70000 0 0 8 16\n");
  EXPECT_EQ(read("broken"), 0u);
  texture_font("plain", "65 0 0 8 16\n");
  const GuestAddress f = read("plain");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->codeCount, 0);
  EXPECT_EQ(font(f)->flags & kFont2dTwoByte, 0u);
  // fontCodes is reused by later reads. A leftover entry would give the next font a code map for a
  // glyph it does not have.
  for (uint32_t i = 0; i < t2d().fontCodeCapacity; ++i) EXPECT_EQ(qz_guest_ptr<int32_t>(t2d().fontCodes)[i], -1);
  func_004a96b0(f);
}

TEST_F(FontFiles, HostileTokensCodesAndProbesAreRefused) {
  Textures::pages()["page"] = Page{};
  // 159 characters and the terminating zero fill a buffer of 160 bytes. Both long names come with
  // a mask, so the mask probe plays no part in the result.
  Textures::pages()[std::string(159, 'n')] = Page{};
  // A texture name of 159 characters fits the name buffer; one of 160 fails the read.
  texture_font("fits", "65 0 0 8 16\n", std::string(159, 'n') + " m");
  const GuestAddress f = read("fits");
  ASSERT_NE(f, 0u);
  func_004a96b0(f);
  texture_font("long", "65 0 0 8 16\n", std::string(160, 'n') + " m");
  EXPECT_EQ(read("long"), 0u);
  // A negative code skips its line.
  texture_font("negative", "-5 0 0 8 16\n66 0 0 8 16\n");
  const GuestAddress g = read("negative");
  ASSERT_NE(g, 0u);
  // The skipped line takes no glyph index, so 'B' gets index 0.
  EXPECT_EQ(font(g)->glyphCount, 1);
  EXPECT_EQ(font(g)->directMap['B'], 0);
  EXPECT_EQ(font(g)->directMap[127], -1);
  func_004a96b0(g);
  // A mask probe longer than fontNameBuffer fails the read.
  const std::string folder = "mem:" + std::string(1030, 'd') + "/";
  func_004a9490(bytes(folder));
  // substr(4) drops the "mem:" prefix, which is part of the search path but not of the stored
  // file's key.
  file(folder.substr(4) + "deep.fnt", "TEXTURE\npage\n0\n65 0 0 8 16\n");
  EXPECT_EQ(read("deep"), 0u);
  // The same long folder works once the mask is named, which shows that the probe's path was the
  // cause of the failure above.
  file(folder.substr(4) + "deep.fnt", "TEXTURE\npage m\n0\n65 0 0 8 16\n");  // no probe
  const GuestAddress h = read("deep");
  EXPECT_NE(h, 0u);
  func_004a96b0(h);
}

TEST_F(FontFiles, CodeArrayOrGlyphListThatCannotGrowFailsTheRead) {
  Textures::pages()["page"] = Page{};
  texture_font("grow", "65 0 0 8 16\n");
  const int before = fonts_in_use();
  // Prepared before the limit is set, so that the limit applies to the read alone.
  const GuestAddress name = bytes("grow");
  // Moves the first failing allocation one step further each time, so that different stages of the
  // read get to fail. Later rounds may succeed, hence the conditional release.
  for (int64_t allowed = 0; allowed < 24; ++allowed) {
    SCOPED_TRACE(allowed);
    arena().fail_after = allowed;  // allocations after the first `allowed` fail
    const GuestAddress f = func_004a98a0(name);
    arena().fail_after = -1;
    if (f) func_004a96b0(f);
    EXPECT_EQ(fonts_in_use(), before);
  }
  // A read with enough memory still works afterwards.
  const GuestAddress f = read("grow");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 1);
  func_004a96b0(f);
}

// ---- Image fonts ----

TEST_F(FontFiles, AnImagePageGivesBandsCellsAndTexelCentres) {
  // The edge at 40 lies behind the closing pair 20, 21 and must not produce a cell.
  Textures::pages()["sheet"] = image_page(256, 64, 16, {10, 20, 21, 40});
  file("fonts/img.fnt", "IMAGE\nsheet\n3\nAB\n");
  const GuestAddress f = read("img");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 2);  // cells 0-10 and 10-20; 20/21 ends the band
  EXPECT_EQ(font(f)->directMap['A'], 0);
  EXPECT_EQ(font(f)->directMap['B'], 1);
  const Font2dGlyph* a = glyph(f, 0);
  const Font2dGlyph* b = glyph(f, 1);
  // Three pixels of each cell are not part of the glyph: width 10 - 3 = 7 and height 16 - 3 = 13.
  EXPECT_FLOAT_EQ(a->advance, 7.0f / 13.0f);
  // Glyph pixels run from 2.5 past the cell's start to 0.5 before its end, here rows 2.5 to 15.5
  // of the band of 16, a span of 13.
  EXPECT_EQ(a->texTop, 2.5f * (1.0f / 64));
  EXPECT_EQ(a->texBottom, 15.5f * (1.0f / 64));
  EXPECT_EQ(a->texLeft, 2.5f * (1.0f / 256));
  EXPECT_EQ(a->texRight, 9.5f * (1.0f / 256));
  // The second cell starts at 10, so its left edge is 10 + 2.5.
  EXPECT_EQ(b->texLeft, 12.5f * (1.0f / 256));
  EXPECT_EQ(b->texRight, 19.5f * (1.0f / 256));
  EXPECT_EQ(a->page, 0);
  EXPECT_EQ(a->texture, font(f)->textures[0]);
  EXPECT_EQ(font(f)->height, 13.0f);
  EXPECT_FLOAT_EQ(font(f)->baseline, 3.0f / 13.0f);
  EXPECT_EQ(font(f)->showFn, kBitmapTextRenderer);
  func_004a96b0(f);
}

TEST_F(FontFiles, ImageCharactersAreUtf8) {
  Textures::pages()["sheet"] = image_page(256, 64, 16, {10, 20, 30, 31});
  file("fonts/utf.fnt", "IMAGE\nsheet\n0\nA\xC3\xA9\xE3\x81\x82\n");
  const GuestAddress f = read("utf");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 3);
  EXPECT_EQ(font(f)->directMap[0x41], 0);
  EXPECT_NE(font(f)->flags & kFont2dTwoByte, 0u);
  EXPECT_EQ(font(f)->firstCode, 0xE9);
  const int16_t* map = qz_guest_ptr<int16_t>(font(f)->codeMap);
  EXPECT_EQ(map[0], 1);
  // The code map is indexed by code minus firstCode.
  EXPECT_EQ(map[0x3042 - 0xE9], 2);
  func_004a96b0(f);
}

TEST_F(FontFiles, Utf8DecodingTable) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
    int length;
  } cases[] = {
      {{0x41}, 0x41, 1},
      {{0xC3, 0xA9}, 0xE9, 2},
      {{0xE3, 0x81, 0x82}, 0x3042, 3},
      {{0xF0, 0x80, 0x81, 0x82}, 0x42, 4},
      {{0xF0, 0x90, 0x80, 0x80}, -1, 0},  // 0x10000 or more
      {{0xF8, 0x80, 0x80, 0x81, 0x82}, 0x42, 5},
      {{0xFC, 0x80, 0x80, 0x80, 0x81, 0x82}, 0x42, 6},
      {{0x80}, -1, 0},
      {{0xFE}, -1, 0},
      {{0xFF}, -1, 0},
      {{0xC3, 0x29}, 0xE9, 2},  // continuation bytes' top bits are not tested
      {{0xE3, 0x81, 0x00}, -1, 0},  // a 0 is the end of the text, not a continuation
      {{0xC3, 0x00}, -1, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.bytes;
    // The decoder works on zero-terminated text, and the terminator stops it from reading past a
    // cut-off sequence.
    b.push_back(0);
    int n = 0;
    const int32_t code = t2dfont::decode(b.data(), &n);
    EXPECT_EQ(code, c.code) << int(c.bytes[0]) << " " << c.bytes.size();
    if (c.code >= 0) {
      EXPECT_EQ(n, c.length);
    }
  }
}

TEST_F(FontFiles, AnImageEncodingErrorFailsTheRead) {
  Textures::pages()["sheet"] = image_page(256, 64, 16, {10, 20, 21});
  const int before = fonts_in_use();
  // The cases are a four-byte character cut short, a stray continuation byte and a file that ends
  // inside a character. The second literal is split because "\x80B" would take the B as another
  // hex digit.
  for (const char* chars : {"A\xF0\x90\n", "\x80" "B\n", "A\xC3"}) {
    SCOPED_TRACE(chars);
    file("fonts/err.fnt", std::string("IMAGE\nsheet\n0\n") + chars);
    EXPECT_EQ(read("err"), 0u);
    EXPECT_EQ(fonts_in_use(), before);
  }
  file("fonts/ok.fnt", "IMAGE\nsheet\n0\nA\xF0\x80\x81\x82\n");
  const GuestAddress f = read("ok");
  ASSERT_NE(f, 0u);
  // The four-byte form decodes to 0x42 and so lands in directMap as the second glyph.
  EXPECT_EQ(font(f)->directMap[0x42], 1);
  func_004a96b0(f);
}

TEST_F(FontFiles, ALongCharacterLineIsReadInPartsWithoutAGap) {
  // 300 cells of width 4; characters U+0100 onwards, two bytes each: a 600-byte line.
  std::vector<int32_t> xs;
  for (int i = 1; i <= 300; ++i) xs.push_back(4 * i);
  // The last edge is at 1200; 1201 makes the adjacent pair that closes the band.
  xs.push_back(1201);
  Textures::pages()["wide"] = image_page(1300, 32, 8, xs);
  std::string chars;
  for (int i = 0; i < 300; ++i) {
    const int c = 0x100 + i;
    chars += static_cast<char>(0xC0 | (c >> 6));
    chars += static_cast<char>(0x80 | (c & 0x3F));
  }
  file("fonts/long.fnt", "IMAGE\nwide\n0\n" + chars + "\n");
  const GuestAddress f = read("long");
  ASSERT_NE(f, 0u);
  ASSERT_EQ(font(f)->glyphCount, 300);
  ASSERT_EQ(font(f)->firstCode, 0x100);
  ASSERT_EQ(font(f)->codeCount, 300);
  const int16_t* map = qz_guest_ptr<int16_t>(font(f)->codeMap);
  // A byte lost or read twice where two parts of the line meet would shift or break the codes
  // after it, so every entry is checked.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(map[i], i) << i;
  func_004a96b0(f);
}

TEST_F(FontFiles, ShortLinesTakeTheNextLineAndTheEndOfTheFileEndsThePage) {
  Textures::pages()["sheet"] = image_page(256, 64, 16, {10, 20, 30, 40, 41});
  file("fonts/lines.fnt", "IMAGE\nsheet\n0\nAB\nC");  // four cells, three characters
  const GuestAddress f = read("lines");
  ASSERT_NE(f, 0u);
  // The fourth cell has no character left and gives no glyph, but the read still succeeds.
  EXPECT_EQ(font(f)->glyphCount, 3);
  EXPECT_EQ(font(f)->directMap['C'], 2);
  EXPECT_EQ(font(f)->height, 13.0f);
  func_004a96b0(f);
}

// The band height is the first marker below the top-left pixel in column 0, row 1 included: a
// band of one row, whose glyphs run from texel centre 2.5 up to 0.5 and whose height is 1 - 3.
TEST_F(FontFiles, ASecondMarkerInRowOneGivesBandsOfOneRow) {
  Textures::pages()["rows"] = image_page(64, 16, 1, {10, 20, 21});
  file("fonts/rows.fnt", "IMAGE\nrows\n0\nAB\n");
  const GuestAddress f = read("rows");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 2);
  EXPECT_EQ(font(f)->height, -2.0f);
  EXPECT_EQ(glyph(f, 0)->texTop, 2.5f * (1.0f / 16));
  // The bottom is the band height less half a texel, 1 - 0.5, which puts it above the top at 2.5.
  EXPECT_EQ(glyph(f, 0)->texBottom, 0.5f * (1.0f / 16));
  EXPECT_EQ(glyph(f, 1)->texLeft, 12.5f * (1.0f / 64));
  func_004a96b0(f);
}

TEST_F(FontFiles, PagesOfEqualSizeShareTheWorkImage) {
  Textures::pages()["one"] = image_page(128, 32, 8, {10, 11});
  Textures::pages()["two"] = image_page(128, 32, 8, {10, 11});
  Textures::pages()["big"] = image_page(256, 32, 16, {10, 11});
  // A page takes three lines: name, baseline and characters. The blank line after C stands where
  // the next name would be and ends the pages, so "sheet" is not read.
  file("fonts/pages.fnt", "IMAGE\none\n0\nA\ntwo\n\nB\nbig\n2\nC\n\nsheet\n");
  const GuestAddress f = read("pages");
  ASSERT_NE(f, 0u);
  ASSERT_EQ(Textures::images().size(), 3u);
  // The second page is read into the same image as the first, as both are 128 x 32.
  EXPECT_EQ(Textures::images()[0], Textures::images()[1]);
  EXPECT_EQ(font(f)->glyphCount, 3);
  EXPECT_EQ(glyph(f, 1)->page, 1);
  EXPECT_EQ(glyph(f, 2)->page, 2);
  EXPECT_NE(font(f)->textures[2], 0u);
  EXPECT_EQ(font(f)->textures[3], 0u);
  EXPECT_EQ(font(f)->height, 13.0f);  // the last page's band
  EXPECT_FLOAT_EQ(font(f)->baseline, 2.0f / 13.0f);
  func_004a96b0(f);
}

TEST_F(FontFiles, AnImageFontFailsWithoutABandOrItsWorkImage) {
  Page flat;
  flat.width = 64, flat.height = 16;
  // The one marker in column 0 is the corner itself, so no band height can be found.
  flat.markers = {{0, 0}, {10, 0}};
  Textures::pages()["flat"] = flat;
  Textures::pages()["sheet"] = image_page(128, 64, 8, {10, 11});
  file("fonts/flat.fnt", "IMAGE\nflat\n0\nA\n");
  EXPECT_EQ(read("flat"), 0u);
  file("fonts/sheet.fnt", "IMAGE\nsheet\n0\nA\n");
  const int before = fonts_in_use();
  // The work image takes 128 * 64 * 4 = 32768 bytes; a limit one byte lower refuses it while
  // smaller allocations still succeed.
  arena().fail_above = 128 * 64 * 4 - 1;  // the work image's pixels
  EXPECT_EQ(read("sheet"), 0u);
  arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(fonts_in_use(), before);
}

// ---- Outline fonts ----

TEST_F(FontFiles, AnOutlineGlyphTakesTheFirstNumberOfItsLastPointLine) {
  const std::string body = "BEGIN\nM 0 0\nL 0.5 1\nL 1 0\nCLOSE\n";
  // A move after CLOSE only supplies the advance, 0.6, and adds neither a node nor a subpath.
  // Without it, the last point line is "L 1 0" and the advance is 1.
  for (auto [moveAfter, advance] : {std::pair<bool, float>{true, 0.6f}, {false, 1.0f}}) {
    SCOPED_TRACE(moveAfter);
    file("fonts/outline.fnt", "OUTLINE\n1\n A\n" + body + (moveAfter ? "M 0.6 0\n" : "") + "END\n");
    const GuestAddress f = read("outline");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(font(f)->outline, 1);
    EXPECT_EQ(font(f)->height, 1.0f);
    EXPECT_EQ(font(f)->showFn, kOutlineTextDrawer);
    ASSERT_EQ(font(f)->glyphCount, 1);
    const Font2dGlyph* g = glyph(f, 0);
    EXPECT_FLOAT_EQ(g->advance, advance);  // the scan narrows to a console single
    EXPECT_EQ(g->texture, 0u);
    ASSERT_NE(g->path, 0u);
    const Path2d* p = qz_guest_ptr<Path2d>(g->path);
    EXPECT_EQ(p->next, 0u);  // one subpath
    EXPECT_EQ(p->closed, 1);
    EXPECT_EQ(p->nodeCount, 4);  // packed: move, two lines and the closing line
    EXPECT_EQ(font(f)->directMap['A'], 0);
    func_004a96b0(f);
  }
}

TEST_F(FontFiles, TheLaterOfTwoGlyphsForOneCharacterWinsAndBothStay) {
  file("fonts/twice.fnt",
       "OUTLINE\n1\n\n A\nBEGIN\nM 0 0\nL 1 1\nEND\n A\nBEGIN\nM 0 0\nL 2 1\nEND\nxe\nBEGIN\nEND\n \xE3\x81\x82\nBEGIN\nEND\n");
  const GuestAddress f = read("twice");
  ASSERT_NE(f, 0u);
  ASSERT_EQ(font(f)->glyphCount, 4);  // the empty line is skipped; "xe" starts a glyph for 'e'
  EXPECT_EQ(font(f)->directMap['A'], 1);
  EXPECT_EQ(font(f)->directMap['e'], 2);
  EXPECT_EQ(glyph(f, 0)->advance, 1.0f);
  EXPECT_EQ(glyph(f, 1)->advance, 2.0f);
  // Both glyphs must keep a path of their own, even though the map no longer leads to the first.
  EXPECT_NE(glyph(f, 0)->path, glyph(f, 1)->path);
  EXPECT_EQ(font(f)->firstCode, 0x3042);
  EXPECT_NE(font(f)->flags & kFont2dTwoByte, 0u);
  func_004a96b0(f);
}

TEST_F(FontFiles, AnOutlineHeaderThatGivesNoValueReadsNoGlyphs) {
  file("fonts/nohead.fnt", "OUTLINE\nno value\n A\nBEGIN\nM 0 0\nL 1 1\nEND\n");
  const GuestAddress f = read("nohead");
  // The read still returns an outline font; without a header value, the glyph that follows is left
  // out.
  ASSERT_NE(f, 0u);
  EXPECT_EQ(font(f)->glyphCount, 0);
  EXPECT_EQ(font(f)->showFn, kOutlineTextDrawer);
  func_004a96b0(f);
}

TEST_F(FontFiles, OutlinePathsAreNotLeaked) {
  const int before = paths_in_use();
  struct Case {
    const char* what;
    const char* text;
    bool reads;
  } cases[] = {
      {"two begin-path lines", "OUTLINE\n1\n A\nBEGIN\nM 0 0\nL 1 1\nBEGIN\nM 0 0\nL 2 2\nEND\n", true},
      {"a glyph open at the end", "OUTLINE\n1\n A\nBEGIN\nM 0 0\nL 1 1\nEND\n B\nBEGIN\nM 0 0\nL 1 1\n", true},
      {"an encoding error after glyphs", "OUTLINE\n1\n A\nBEGIN\nM 0 0\nL 1 1\nEND\n \x80\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file("fonts/leak.fnt", c.text);
    const GuestAddress f = read("leak");
    EXPECT_EQ(f != 0, c.reads);
    if (f) {
      EXPECT_EQ(font(f)->glyphCount, 1);
      func_004a96b0(f);
    }
    // Checked after both outcomes: releasing a font that was read and refusing one must each bring
    // the path count back.
    EXPECT_EQ(paths_in_use(), before);
  }
}

}  // namespace
}  // namespace t2dtest
