// Debug print: the character grid and its edges, the free-placed texts and their order, the log,
// the screen z of a view depth, and the quads handed to the engine's 2D primitive function (a
// recording function stands in the engine's function word).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_dbprt.h"
#include "cdvd_fixture.h"
#include "engine_2d_recorder.h"
#include "platform/runtime/registry.h"

namespace {

// Base of the three recording functions: the draw is registered here, the state set 0x10 further
// on and the state get 0x20 further on, so those addresses must stay free for them.
constexpr GuestAddress kRecordFns = 0x1F03000;

// These references stay valid for the whole run, because the recorder is a function-local static
// and its vectors are emptied in place, never replaced.
std::vector<engine2d_test::Prim>& quads = engine2d_test::recorder().prims;
std::vector<std::pair<uint32_t, uint32_t>>& states = engine2d_test::recorder().states;

// Guest words are written as integers, so the float's bits are copied rather than its value
// converted: 1.0f is stored as 0x3F800000, not as 1.
void set_float(GuestAddress a, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  qz_guest_write32(a, u);
}

// The grid as 40 lines of 53 characters.
std::vector<std::string> grid() {
  std::vector<std::string> rows;
  // The explicit length takes exactly 53 characters from each row, so blanks at the end count in
  // comparisons and no terminator is needed.
  for (int r = 0; r < kDbprtRows; ++r) rows.emplace_back(H_Dbprt_GridCell(0, r), kDbprtColumns);
  return rows;
}
std::vector<std::string> empty_grid() { return std::vector<std::string>(kDbprtRows, std::string(kDbprtColumns, ' ')); }

class Dbprt : public cdvd_test::CdvdTest {
 protected:
  void SetUp() override {
    CdvdTest::SetUp();
    engine2d_test::install(kRecordFns);
    camera = static_cast<uint8_t*>(kwln::sg_calloc(1, 256, 0));
    set_camera(2.0f, 10.0f);
    kwln::set_word(kwln::kMainCamera, qz_h2g(camera));
    set_float(kwln::kSgNearScreenZ, 1.0f);
    set_float(kwln::kSgFarScreenZ, 0.5f);
    // Printed text outlives a single draw, so the flush gives each test an empty grid and no
    // waiting texts; the record is emptied after it so that only the test's own calls are counted.
    H_Dbprt_Flush();
    quads.clear();
    states.clear();
  }
  void TearDown() override {
    H_Dbprt_Flush();
    engine2d_test::uninstall();
    // The camera block belongs to this test, so its address is taken out of the engine's word
    // before the base class tears down.
    kwln::set_word(kwln::kMainCamera, 0);
    CdvdTest::TearDown();
  }
  // The planes are floats at bytes 128 and 132 of the camera block. The near plane also decides
  // recipZ: 2 gives the 0.5 expected of the vertices.
  void set_camera(float n, float f) {
    std::memcpy(camera + 128, &n, 4);
    std::memcpy(camera + 132, &f, 4);
  }
  uint8_t* camera = nullptr;
};

TEST_F(Dbprt, PrintsIntoTheGridAndDropsWhatPassesItsEdges) {
  struct Case {
    float column, row;
    const char* text;
    std::vector<std::pair<std::pair<int, int>, std::string>> rows;  // {{column, row}, text} written
  };
  // Positions are truncated, so 2.75, 1.5 lands in cell 2, 1, but the sign counts before
  // truncation: row -0.5 is refused, not taken as 0. A line feed returns to the starting column.
  // Passing the right edge ends the whole text: from 52, 38 the '2' falls on column 53, and the
  // later lines are not printed either, though row 39 exists.
  const std::vector<Case> cases = {
      {50, 0, "abcdef", {{{50, 0}, "abc"}}},
      {5, 39, "a\nb", {{{5, 39}, "a"}}},
      {3, 2, "xy\nz", {{{3, 2}, "xy"}, {{3, 3}, "z"}}},
      {2.75f, 1.5f, "q", {{{2, 1}, "q"}}},
      {52, 38, "12\n34\n56", {{{52, 38}, "1"}}},
      {53, 0, "no", {}},
      {0, 40, "no", {}},
      {-1, 0, "no", {}},
      {0, -0.5f, "no", {}},
  };
  for (const Case& c : cases) {
    H_Dbprt_Flush();
    H_Dbprt_FmtAt(c.column, c.row, "%s", c.text);
    std::vector<std::string> want = empty_grid();
    // The replaced span is as long as the text, so the row keeps its 53 characters.
    for (const auto& [at, text] : c.rows) want[at.second].replace(at.first, text.size(), text);
    EXPECT_EQ(grid(), want) << c.text << " at " << c.column << ", " << c.row;
  }
}

TEST_F(Dbprt, FormatsItsArgumentsAndCutsLongTexts) {
  H_Dbprt_FmtAt(0, 0, "%d-%s-%03x", 12, "ab", 10);
  // The blank in the tenth column shows that the string's terminator is not copied into the grid.
  EXPECT_EQ(grid()[0].substr(0, 10), "12-ab-00a ");
  // A text longer than the line buffer is cut, not written past it: 40 rows of 52 'x' and a line
  // feed would fill the grid, but only the first 255 characters are kept (4 rows and 43).
  std::string many;
  for (int i = 0; i < 40; ++i) many += std::string(52, 'x') + "\n";
  H_Dbprt_Flush();
  H_Dbprt_FmtAt(0, 0, "%s", many.c_str());
  const std::vector<std::string> g = grid();
  // Each line uses 53 of the 255 characters, line feed included: 4 x 53 = 212 leaves 43 for the
  // fifth row. The line feed itself is not stored, so column 52 stays blank.
  for (int r = 0; r < 4; ++r) EXPECT_EQ(g[r], std::string(52, 'x') + " ") << r;
  EXPECT_EQ(g[4], std::string(43, 'x') + std::string(10, ' '));
  EXPECT_EQ(g[5], std::string(53, ' '));
}

TEST_F(Dbprt, DrawsEachGridCharacterAsATexturedQuad) {
  H_Dbprt_FmtAt(1, 2, "A");
  H_Dbprt_Main();
  const std::vector<std::pair<uint32_t, uint32_t>> want_states = {{6, 1}, {7, 2}, {8, 1}, {9, 1}, {12, 1},
                                                                     {1, 0}, {1, 0}};  // the texts set it again
  EXPECT_EQ(states, want_states);
  // Blank cells give no quad, so the one letter is all that is drawn from the 2120 cells.
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].type, 4);
  ASSERT_EQ(quads[0].count, 4);
  // 'A' is glyph column 1, row 2: u from 1/16, v from 2/16, each spanning 12/256.
  const float want[4][4] = {{12, 24, 0.0625f, 0.125f},
                            {23, 24, 0.109375f, 0.125f},
                            {12, 35, 0.0625f, 0.171875f},
                            {23, 35, 0.109375f, 0.171875f}};
  for (int i = 0; i < 4; ++i) {
    const SgIm2DVertex& v = quads[0].v[i];
    EXPECT_EQ(v.x, want[i][0]) << i;
    EXPECT_EQ(v.y, want[i][1]) << i;
    EXPECT_EQ(v.u, want[i][2]) << i;
    EXPECT_EQ(v.v, want[i][3]) << i;
    EXPECT_EQ(v.z, 1.0f);    // the near screen z
    EXPECT_EQ(v.recipZ, 0.5f);   // 1 / the camera's near plane
    for (float c : {v.r, v.g, v.b, v.a}) EXPECT_EQ(c, 255.0f);
  }
}

TEST_F(Dbprt, GlyphCellsFollowTheCharacterCode) {
  struct Case {
    char c;
    float u, v;
  };
  // The low four bits of the code give the glyph column and the high four bits less 2 the row: '~'
  // is 0x7E, so column 14, row 5.
  const std::vector<Case> cases = {{'A', 1 / 16.0f, 2 / 16.0f}, {'0', 0, 1 / 16.0f}, {'~', 14 / 16.0f, 5 / 16.0f},
                                   {'!', 1 / 16.0f, 0}};
  for (const Case& c : cases) {
    quads.clear();
    H_Dbprt_Flush();
    H_Dbprt_FmtAt(0, 0, "%c", c.c);
    H_Dbprt_Main();
    ASSERT_EQ(quads.size(), 1u) << c.c;
    EXPECT_EQ(quads[0].v[0].u, c.u) << c.c;
    EXPECT_EQ(quads[0].v[0].v, c.v) << c.c;
    quads.clear();
    // Without this flush the grid's character would still be waiting when the same glyph is
    // checked through the free-placed path.
    H_Dbprt_Flush();
    H_Dbprt_Fmt3D(0, 0, "%c", c.c);
    H_Dbprt_DrawText3D();
    ASSERT_EQ(quads.size(), 1u) << c.c;
    EXPECT_EQ(quads[0].v[0].u, c.u) << c.c;
    EXPECT_EQ(quads[0].v[0].v, c.v) << c.c;
  }
}

TEST_F(Dbprt, TextsAreDrawnInTheOrderPrintedAndGoneAfterTheFlush) {
  H_Dbprt_Fmt3D(100, 50, "B");
  const uint8_t colour[4] = {0x10, 0x20, 0x40, 0x80};
  uint32_t word;
  // The bytes are copied in memory order, red first and alpha last, so red is expected as 16 and
  // alpha as 128.
  std::memcpy(&word, colour, 4);
  H_Dbprt_FmtCol3D(10, 20, word, "C D");
  H_Dbprt_FmtZOff3D(0, 0, 0.25f, word, "E");
  H_Dbprt_Main();
  // The space in "C D" gives no quad but still advances by 12, which puts the 'D' at x 10 + 24 =
  // 34.
  ASSERT_EQ(quads.size(), 4u);
  struct Want {
    float x, y, z, r, a;
  };
  const Want want[4] = {{100, 50, 1.0f, 255, 255}, {10, 20, 1.0f, 16, 128}, {34, 20, 1.0f, 16, 128},
                        {0, 0, 0.75f, 16, 128}};
  for (int i = 0; i < 4; ++i) {
    const SgIm2DVertex& v = quads[static_cast<size_t>(i)].v[0];
    EXPECT_EQ(v.x, want[i].x) << i;
    EXPECT_EQ(v.y, want[i].y) << i;
    EXPECT_EQ(v.z, want[i].z) << i;
    EXPECT_EQ(v.r, want[i].r) << i;
    EXPECT_EQ(v.a, want[i].a) << i;
  }
  EXPECT_EQ(quads[1].v[0].g, 32.0f);
  EXPECT_EQ(quads[1].v[0].b, 64.0f);
  EXPECT_EQ(quads[1].v[3].x, 21.0f);

  H_Dbprt_Flush();
  quads.clear();
  H_Dbprt_Main();
  EXPECT_TRUE(quads.empty());
  EXPECT_EQ(grid(), empty_grid());
}

TEST_F(Dbprt, WithoutTheEnginesPrimitiveFunctionNothingIsDrawn) {
  // Both the grid and the free-placed texts have something to draw, so each path has to cope with
  // the zero word. The next SetUp installs the function again.
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
  H_Dbprt_FmtAt(0, 0, "abc");
  H_Dbprt_Fmt3D(0, 0, "abc");
  H_Dbprt_Main();
  EXPECT_TRUE(quads.empty());
}

TEST_F(Dbprt, TheLogKeepsTheLast15Lines) {
  for (int i = 1; i <= 16; ++i) H_Dbprt_FmtLog("line %d", i);
  ASSERT_EQ(H_Dbprt_LogCount(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(H_Dbprt_LogLine(i), ("line " + std::to_string(i + 2)).c_str());
  EXPECT_EQ(H_Dbprt_LogLine(15), nullptr);
  // A long line is cut to 255 characters.
  const std::string longer(400, 'L');
  H_Dbprt_FmtLog("%s", longer.c_str());
  EXPECT_EQ(std::string(H_Dbprt_LogLine(14)), longer.substr(0, 255));
  EXPECT_STREQ(H_Dbprt_LogLine(0), "line 3");
}

TEST_F(Dbprt, ScreenZRunsFromTheNearToTheFarScreenZ) {
  // Near plane 2, far plane 10, screen z 1.0 near and 0.5 far.
  EXPECT_EQ(H_Dbprt_CalculateScreenZ(2.0f), 1.0f);
  EXPECT_EQ(H_Dbprt_CalculateScreenZ(10.0f), 0.5f);
  // 0.5 + (2 / 4) x (4 - 10) x 0.5 / (2 - 10) = 0.6875.
  EXPECT_EQ(H_Dbprt_CalculateScreenZ(4.0f), 0.6875f);
}

}  // namespace
