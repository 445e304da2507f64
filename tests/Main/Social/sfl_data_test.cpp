// Card game data unit: the rule tables and their scenario variants, the coin entry kinds, and the
// card model set-up with its per-frame face animation (checked against console float patterns).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/sfl_data.h"
#include "platform/runtime/ee_float.h"

namespace sfl_data_test {

using dat_test::DatTest;

std::vector<int> gAsserts;
void observe(const char*, int line) { gAsserts.push_back(line); }

// ---- Tables ----

SflCoinRow gCoin[2][kSflSuitRewardRows];
// The result points into gCoin, so a test can tell by address which variant was asked for. There
// are two variants, so scenario modes such as 2 and 7 have to arrive here as index 1.
const SflCoinRow* coin_rows(int32_t variant) { return gCoin[variant]; }

// Steps the mode through 0, 1, 7 and back to 0 and compares the addresses returned. Mode 7 must
// give the table of mode 1, and the return to 0 must give the first address again, which fails if
// an accessor remembers its first choice.
TEST_F(DatTest, EveryVariantAccessorFollowsTheScenarioModeOnEachCall) {
  sflDataUseCoinRewardRows(coin_rows);
  struct Variant {
    const char* name;
    const void* (*get)();
  };
  const Variant variants[] = {
      {"value ranges", [] { return static_cast<const void*>(func_00209e20()); }},
      {"equipment", [] { return static_cast<const void*>(func_00209c40()); }},
      {"stats", [] { return static_cast<const void*>(func_00209cc0()); }},
      {"conditions", [] { return static_cast<const void*>(func_00209d00()); }},
      {"coins", [] { return static_cast<const void*>(func_00209c80()); }},
  };
  for (const Variant& v : variants) {
    datSetScenarioMode(0);
    const void* journey = v.get();
    datSetScenarioMode(1);
    const void* answer = v.get();
    datSetScenarioMode(7);
    EXPECT_EQ(v.get(), answer) << v.name;
    datSetScenarioMode(0);
    EXPECT_EQ(v.get(), journey) << v.name;
    EXPECT_NE(journey, answer) << v.name;
    EXPECT_NE(qz_h2g(journey), 0u) << v.name;  // guest callers reach the tables
  }
  datSetScenarioMode(0);
  EXPECT_EQ(func_00209c80(), gCoin[0]);
  datSetScenarioMode(2);
  EXPECT_EQ(func_00209c80(), gCoin[1]);
  // Journey: Sword value 2 starts with item 0x02C; Answer: value 1 with item 0x001.
  EXPECT_EQ(func_00209c40()[1].entries[0].item, 0x001);
  datSetScenarioMode(0);
  EXPECT_EQ(func_00209c40()[2].entries[0].item, 0x02C);
  sflDataUseCoinRewardRows(nullptr);
}

TEST_F(DatTest, TheValueRangeVariantsDifferOnlyInRows24To31) {
  datSetScenarioMode(0);
  const SflBlankRange* journey = func_00209e20();
  datSetScenarioMode(1);
  const SflBlankRange* answer = func_00209e20();
  // Both pointers stay in use although the mode changed between the two calls, so the variants
  // must live in separate storage. The comparison works both ways: a row below 24 must match byte
  // for byte, and a row from 24 on must differ in at least one byte.
  for (int r = 0; r < kSflBlankRangeRows; ++r)
    EXPECT_EQ(std::memcmp(&journey[r], &answer[r], sizeof(SflBlankRange)) != 0, r >= 24) << r;
  // Spot rows: Answer 24 is 9..10 everywhere; Journey 26 is 1..4; row 11 differs per suit.
  EXPECT_EQ(answer[24].coin[0], 9);
  EXPECT_EQ(journey[26].sword[1], 4);
  const uint8_t row11[8] = {1, 2, 3, 5, 3, 4, 3, 4};
  EXPECT_EQ(std::memcmp(&answer[11], row11, 8), 0);
}

// The results match a lookup at position kind + 1 in the bytes 2, 0, 1 that start 192 bytes after
// the first rate row: kind -1 gives 2, kind 0 gives 0 and kind 1 gives 1. The other kinds tried
// give -1 and one assertion. Adding or widening a rate row would shift those bytes.
TEST_F(DatTest, CoinEntryKindsMapThroughTheBytesAfterTheShuffleRates) {
  Q_AssertObserve(observe);
  struct Case {
    int16_t kind;
    int32_t result;
    size_t asserts;
  };
  const Case cases[] = {{-1, 2, 0}, {0, 0, 0}, {1, 1, 0}, {2, -1, 1}, {-2, -1, 1}, {0x7FFF, -1, 1}};
  for (const Case& c : cases) {
    gAsserts.clear();
    SflCoinEntry e{};
    e.kind = c.kind;
    EXPECT_EQ(func_00209d40(&e), c.result) << c.kind;
    ASSERT_EQ(gAsserts.size(), c.asserts) << c.kind;
    if (c.asserts) {
      // The hook is handed 140 as the line number, so the assertion must go on reporting that
      // number when the code around it moves.
      EXPECT_EQ(gAsserts[0], 140);
    }
  }
  Q_AssertObserve(nullptr);
  const auto* rates = reinterpret_cast<const uint8_t*>(func_00209e80());
  EXPECT_EQ(std::vector<int>(rates + 192, rates + 195), (std::vector<int>{2, 0, 1}));
}

TEST_F(DatTest, TheRuleTablesHoldTheirRowsWhereTheRoundSetUpLooksForThem) {
  const SflCardRankRow* ranks = func_00209dc0();
  struct Rank {
    int row, unused, first, shining, further, column, range;
  };
  // Rows 80 and 81 differ only in shining, 0 against 100, so a slip by one row shows. Rows 139 and
  // 143 point at value ranges 24 and 25, which change with the scenario mode; row 125 points at
  // range 11, which does not.
  const Rank rank_cases[] = {{0, 0, 0, 0, 0, 0, 0},        {1, 255, 100, 5, 10, 1, 1},   {80, 255, 100, 0, 0, 6, 6},
                             {81, 255, 100, 100, 0, 6, 6}, {83, 255, 100, 5, 10, 2, 2},  {125, 100, 0, 0, 0, 1, 11},
                             {139, 255, 100, 5, 10, 9, 24}, {143, 255, 100, 5, 10, 9, 25}, {144, 0, 0, 0, 0, 0, 0},
                             {195, 0, 0, 0, 0, 0, 0}};
  for (const Rank& c : rank_cases) {
    const SflCardRankRow& r = ranks[c.row];
    EXPECT_EQ(r.unused, c.unused) << c.row;
    EXPECT_EQ(r.firstDraw, c.first) << c.row;
    EXPECT_EQ(r.secondDraw, 0) << c.row;
    EXPECT_EQ(r.shining, c.shining) << c.row;
    EXPECT_EQ(r.furtherShining, c.further) << c.row;
    EXPECT_EQ(r.layoutColumn, c.column) << c.row;
    EXPECT_EQ(r.valueRangeRow, c.range) << c.row;
  }
  // Action rows by layout column; layout rows by action.
  const SflActionRows* actions = func_00209e70();
  EXPECT_EQ(actions->rows[0][0], 1);
  EXPECT_EQ(actions->rows[1][9], 38);
  EXPECT_EQ(actions->rows[2][4], 19);
  EXPECT_EQ(actions->rows[3][9], 36);
  const SflRewardRows* layouts = func_00209e10();
  // The tables chain together: card rows 139 and 143 carry layout column 9, action row 1 holds 38
  // in that column, and 38 is the layout row read here, which allows 4 to 5 cards.
  const SflRewardRow& l38 = layouts->rows[38];
  EXPECT_EQ(l38.minCards, 4);
  EXPECT_EQ(l38.maxCards, 5);
  const int rates38[8] = {1, 10, 4, 20, 8, 20, 0, 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(l38.rates[i].row, rates38[2 * i]);
    EXPECT_EQ(l38.rates[i].weight, rates38[2 * i + 1]);
  }
  EXPECT_EQ(l38.rates[4].weight + l38.rates[5].weight, 0);
  EXPECT_EQ(layouts->rows[12].speeds[2].row, 2);
  EXPECT_EQ(layouts->rows[12].speeds[2].weight, 30);
  EXPECT_EQ(layouts->rows[40].maxCards, 0);
  EXPECT_EQ(func_00209e80()->rows[7].out, 50);
  EXPECT_EQ(func_00209e80()->rows[7].close, 50);
  EXPECT_EQ(func_00209e80()->rows[9].swap, 0);
  EXPECT_EQ(func_00209e90()[0].lastFrames, 9);
  EXPECT_EQ(func_00209e90()[9].lastFrames, 12);
  EXPECT_EQ(func_00209e90()[10].actions, 0);
  const int8_t* spans = func_00209e60();
  EXPECT_EQ(std::vector<int>(spans, spans + 8), (std::vector<int>{50, 50, -1, -1, 30, 30, 40, -1}));

  // Reward rows of the suit cards: ends of rows and the chances of every value adding up to 100.
  datSetScenarioMode(1);
  // Rows are indexed by card value, and an item of -1 ends the used entries. Answer value 10 has
  // 20 entries, 0 to 19, and Journey value 10 has nine, 0 to 8. A reader must also cope with -1 in
  // entry 0, as in Journey value 1.
  const SflEquipmentRow* answer = func_00209c40();
  EXPECT_EQ(answer[10].entries[19].item, 0x0F1);
  EXPECT_EQ(answer[10].entries[20].item, -1);
  EXPECT_EQ(answer[2].entries[4].rank, 2);
  EXPECT_EQ(answer[2].entries[4].effect, 68);
  EXPECT_EQ(answer[2].entries[4].weight, 10);
  datSetScenarioMode(0);
  const SflEquipmentRow* journey = func_00209c40();
  EXPECT_EQ(journey[1].entries[0].item, -1);  // no Journey entries for value 1
  EXPECT_EQ(journey[10].entries[9].item, -1);
  EXPECT_EQ(journey[10].entries[8].item, 0x08A);
  for (int mode : {0, 1}) {
    datSetScenarioMode(mode);
    for (int v = 1; v <= 10; ++v) {
      const SflStatRow& s = func_00209cc0()[v];
      // The chances sit at the even positions. The odd ones, such as values[11] with 340 below,
      // stay out of the sum.
      EXPECT_EQ(s.values[0] + s.values[2] + s.values[4] + s.values[6] + s.values[8] + s.values[10], 100) << v;
      int weights = 0;
      for (const SflConditionPair& p : func_00209d00()[v].effects) weights += p.weight;
      EXPECT_EQ(weights, 100) << v;
    }
  }
  // The loop ends with the mode at 1, so this and the condition rows below come from the Answer
  // tables.
  EXPECT_EQ(func_00209cc0()[10].values[11], 340);
  EXPECT_EQ(func_00209d00()[10].effects[1].percent, 100);
  EXPECT_EQ(func_00209d00()[3].effects[5].weight, 20);
  EXPECT_EQ(sCardLevels[3], 3);
  EXPECT_EQ(sScenarioCardLevels[9], 29);
}

TEST_F(DatTest, TheNameTablesHoldGuestAddressesOfTheSuitAndStatNames) {
  const char* suits[4] = {"Sword", "Coin", "Wand", "Cup"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(qz_guest_ptr<const char>(sSflSuitNames[i]), suits[i]);
  const char* stats[5] = {"Strength", "Magic", "Endurance", "Agility", "Luck"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(qz_guest_ptr<const char>(sSflStatNames[i]), stats[i]);
  // A zero address follows the five names, so a reader can walk the list without a count.
  EXPECT_EQ(sSflStatNames[5], 0u);
}

// ---- Card model set-up ----

constexpr GuestAddress kCard = 0x1D00000;
float gLowerEdge = -2.5f;
float lower_edge() { return gLowerEdge; }

// The card always sits at kCard, so a second call wipes the card made before. A fill of 0xCD
// reveals what a set-up leaves unwritten, since zeros found later must have been stored; a fill of
// 0 gives the animation tests zeroed timers.
PscModel* fresh_card(uint8_t fill) {
  auto* card = qz_guest_ptr<PscModel>(kCard);
  std::memset(static_cast<void*>(card), fill, sizeof(PscModel));
  return card;
}

uint32_t bits(float f) { return qzpc_ee_bits(f); }

struct QuadCase {
  const char* name;
  const PscQuad* quad;
  float x, top, bottom;
  uint8_t rgba[4];
  float uv[8];
};
// Corners run from (+x, top) through (-x, top) and (-x, bottom) to (+x, bottom). With x = 3, top =
// 3.84 and bottom = -2.5 that is (3, 3.84), (-3, 3.84), (-3, -2.5), (3, -2.5). The uv pairs follow
// the same order.
void expect_quad(const QuadCase& c) {
  const float xs[4] = {c.x, -c.x, -c.x, c.x};
  const float ys[4] = {c.top, c.top, c.bottom, c.bottom};
  for (int i = 0; i < 4; ++i) {
    const PscVertex& v = c.quad->v[i];
    EXPECT_EQ(bits(v.x), bits(xs[i])) << c.name << " " << i;
    EXPECT_EQ(bits(v.y), bits(ys[i])) << c.name << " " << i;
    EXPECT_EQ(bits(v.z), 0u) << c.name << " " << i;
    EXPECT_EQ((std::vector<int>{v.r, v.g, v.b, v.a}), (std::vector<int>{c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]}))
        << c.name << " " << i;
    EXPECT_EQ(v.u, c.uv[2 * i]) << c.name << " " << i;
    EXPECT_EQ(v.v, c.uv[2 * i + 1]) << c.name << " " << i;
  }
}

void expect_common(const PscModel* card, int32_t kind) {
  EXPECT_EQ(card->flags, 0u);
  EXPECT_EQ(card->kind, kind);
  const float rot[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(card->rotation[i]), bits(rot[i]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bits(card->position[i]), 0u);
    EXPECT_EQ(card->scale[i], 1.0f);
  }
  EXPECT_EQ(card->parentFrame, 0u);
  EXPECT_EQ(bits(card->animClock), 0u);
  EXPECT_EQ(std::memcmp(card->color, "\xFF\xFF\xFF\xFF", 4), 0);
  EXPECT_EQ(card->glossMesh, 0u);
  // The standard back quad, wound against the faces.
  const float back[4][4] = {{3.0f, 3.84f, 0.9921875f, 0.0078125f},
                            {3.0f, -3.84f, 0.9921875f, 0.63671875f},
                            {-3.0f, -3.84f, 0.0f, 0.63671875f},
                            {-3.0f, 3.84f, 0.0f, 0.0078125f}};
  for (int i = 0; i < 4; ++i) {
    const PscVertex& v = card->back.v[i];
    EXPECT_EQ(v.x, back[i][0]);
    EXPECT_EQ(v.y, back[i][1]);
    EXPECT_EQ(v.u, back[i][2]);
    EXPECT_EQ(v.v, back[i][3]);
    EXPECT_EQ(v.r & v.g & v.b & v.a, 255);
  }
}

constexpr float kUnit[8] = {1, 0, 0, 0, 0, 1, 1, 1};
// An inset of 29/256 at the sides and 23/256 at top and bottom. These fractions are exact in a
// float, so plain equality works on them.
constexpr float kInner[8] = {0.88671875f, 0.08984375f, 0.11328125f, 0.08984375f,
                             0.11328125f, 0.91015625f, 0.88671875f, 0.91015625f};

TEST_F(DatTest, ASemblanCardGetsItsEightQuadsWithTheInnerQuadsJustBelow315) {
  PscModel* card = fresh_card(0xCD);
  sflDataSetupLayoutPanel(card);
  expect_common(card, kPscKindSemblan);
  // Rounding 3.15 to nearest gives 0x4049999A, so a set-up that used that value would fail the bit
  // comparison.
  const float in = qzpc_ee_float(0x40499999u);  // one unit below the float nearest 3.15
  const PscSemblanFace& f = card->semblan;
  EXPECT_EQ(f.semblanFlags, 0);
  EXPECT_EQ(f.semblanId, 0);
  const QuadCase cases[] = {
      {"highlight", &card->highlight, 3.0f, 3.84f, -3.84f, {255, 255, 255, 64}, {1, 0, 0, 0, 0, 1, 1, 1}},
      {"inner frame", &f.innerFrame, 2.3203125f, in, -in, {255, 255, 255, 255}, {}},
      {"outer frame", &f.outerFrame, 3.0f, 3.84f, -3.84f, {255, 255, 255, 255}, {}},
      {"overlay 1", &f.overlay1, 2.3203125f, in, -in, {255, 255, 255, 127}, {}},
      {"overlay 2", &f.overlay2, 2.3203125f, in, -in, {255, 255, 255, 127}, {}},
      {"overlay 3", &f.overlay3, 3.0f, 3.84f, -3.84f, {255, 255, 255, 153}, {}},
      {"picture", &f.picture, 2.3203125f, in, -in, {255, 255, 255, 255}, {}},
      {"picture glow", &f.pictureGlow, 2.3203125f, in, -in, {255, 255, 255, 255}, {}},
  };
  // One entry per row of cases, in the same order: true for the inner frame, the picture and its
  // glow. Overlays 1 and 2 share the small rectangle but take the full texture, so size alone does
  // not decide the coordinates.
  const bool inner_uv[8] = {false, true, false, false, false, false, true, true};
  for (int i = 0; i < 8; ++i) {
    QuadCase c = cases[i];
    std::memcpy(c.uv, inner_uv[i] ? kInner : kUnit, sizeof c.uv);
    expect_quad(c);
  }
}

TEST_F(DatTest, SuitAndBlankCardsTakeTheirLowerEdgeFromTheExecutablesWord) {
  sflDataUseCardLowerEdge(lower_edge);
  PscModel* card = fresh_card(0xCD);
  const PscQuad highlight_before = card->highlight;
  sflDataSetupFramePanel(card);
  expect_common(card, kPscKindSuit);
  const float face_uv[8] = {1, 0, 0, 0, 0, 0.63671875f, 1, 0.63671875f};
  QuadCase face = {"suit face", &card->suit.face, 3.0f, 3.84f, gLowerEdge, {255, 255, 255, 255}, {}};
  std::memcpy(face.uv, face_uv, sizeof face.uv);
  expect_quad(face);
  face.name = "suit frame", face.quad = &card->suit.frame;
  expect_quad(face);
  // The shade is a square from 3 to -3 and ignores the lower edge that the face and the frame take
  // from the hook.
  QuadCase shade = {"shade", &card->suit.shade, 3.0f, 3.0f, -3.0f, {0, 0, 0, 255}, {}};
  std::memcpy(shade.uv, kUnit, sizeof shade.uv);
  expect_quad(shade);
  EXPECT_EQ(bits(card->suit.shadeStrength), 0u);
  EXPECT_EQ(bits(card->suit.shadeFade), 0u);
  // Only Semblan cards write the highlight quad; suit and rank come later.
  EXPECT_EQ(std::memcmp(&card->highlight, &highlight_before, sizeof(PscQuad)), 0);
  EXPECT_EQ(static_cast<uint32_t>(card->suit.suit), 0xCDCDCDCDu);

  card = fresh_card(0xCD);
  gLowerEdge = -1.75f;
  sflDataSetupQuadPanel(card);
  expect_common(card, kPscKindBlank);
  QuadCase blank = {"blank", &card->blank.face, 3.0f, 3.84f, -1.75f, {255, 255, 255, 255},
                    {0.9921875f, 0.0078125f, 0, 0.0078125f, 0, 0.63671875f, 0.9921875f, 0.63671875f}};
  expect_quad(blank);
  sflDataUseCardLowerEdge(nullptr);
}

// Bit patterns worked out with the console float model (truncating adds and multiplies, rounded
// divides): the clock advances by 1/30 (0x3D088889) a call.
TEST_F(DatTest, TheSuitShadePulsesOverTwoSecondsInConsoleFloats) {
  // The expected bits count on the shortfall of truncating sums: after 30 calls the clock stands
  // at 0x3F7FFFF8, eight units below the 0x3F800000 of 1.0. The mode therefore has to stay on
  // through the updates.
  QzpcEeFloatModeScope mode;
  sflDataUseCardLowerEdge(lower_edge);
  struct Case {
    int calls;
    uint32_t clock, fade, u0, v0;
  };
  // The fade climbs by 0.8 a second for one second and then falls back: about 0.0267 after one
  // call, just under 0.8 after 30 and almost 0 after 60. Meanwhile u at corner 0 drops from about
  // 1.05 to 0.93 and v rises from about -0.083 to 0.044, so the sampled part of the texture
  // shrinks.
  const Case cases[] = {{1, 0x3D088889, 0x3CDA740E, 0x3F866110, 0xBDAA5018},
                        {2, 0x3D888889, 0x3D5A740E, 0x3F860C13, 0xBDA4ADE8},
                        {30, 0x3F7FFFF8, 0x3F4CCCC6, 0x3F7BC000, 0xBC500040},
                        {60, 0x3FFFFFF4, 0x35999999, 0x3F6E0001, 0x3D355540}};
  PscModel* card = fresh_card(0);
  sflDataSetupFramePanel(card);
  int done = 0;
  for (const Case& c : cases) {
    // done carries over between cases, so the calls add up on one card: the case of 30 makes only
    // 28 more. The cases must stay in rising order.
    for (; done < c.calls; ++done) func_0020ac90(card);
    EXPECT_EQ(bits(card->animClock), c.clock) << c.calls;
    EXPECT_EQ(bits(card->suit.shadeFade), c.fade) << c.calls;
    const PscQuad& s = card->suit.shade;
    EXPECT_EQ(bits(s.v[0].u), c.u0) << c.calls;
    EXPECT_EQ(bits(s.v[0].v), c.v0) << c.calls;
    EXPECT_EQ(bits(s.v[3].u), c.u0) << c.calls;  // (0.5 + hu, 0.5 + hv) mirrors (0.5 - hu, 0.5 - hv)
  }
  EXPECT_EQ(bits(card->suit.shadeStrength), 0u);  // the shade strength is the owner's
  sflDataUseCardLowerEdge(nullptr);
}

TEST_F(DatTest, TheSemblanOverlaysScrollAndTheGlowPulsesInConsoleFloats) {
  QzpcEeFloatModeScope mode;
  struct Case {
    int calls;
    uint32_t clock, v1top, v1bottom, v2top, overlay3, glow, glow_u0;
  };
  // Overlay 1 scrolls by clock / 8 and overlay 2 by clock / 6, so after 45 calls, near 1.5
  // seconds, their tops stand just under 0.1875 and 0.25. The glow takes the same path as the suit
  // shade's fade and is on its way down, at about 0.8 * (2 - 1.5) = 0.4.
  const Case cases[] = {{1, 0x3D088889, 0x3B888889, 0x3F808888, 0x3BB60B61, 0x3E9C28F6, 0x3CDA740E, 0x3F62ABCD},
                        {45, 0x3FBFFFF8, 0x3E3FFFF8, 0x3F97FFFF, 0x3E7FFFF5, 0x3F066664, 0x3ECCCCE6, 0x3F561643}};
  PscModel* card = fresh_card(0);
  sflDataSetupLayoutPanel(card);
  const PscQuad picture = card->semblan.picture;
  int done = 0;
  for (const Case& c : cases) {
    for (; done < c.calls; ++done) func_0020ac90(card);
    const PscSemblanFace& f = card->semblan;
    EXPECT_EQ(bits(card->animClock), c.clock) << c.calls;
    EXPECT_EQ(bits(f.overlay1.v[0].v), c.v1top) << c.calls;
    EXPECT_EQ(bits(f.overlay1.v[1].v), c.v1top) << c.calls;
    EXPECT_EQ(bits(f.overlay1.v[2].v), c.v1bottom) << c.calls;
    // The expected bottom is built with the console addition, because a host sum could round up
    // where the code truncates.
    EXPECT_EQ(bits(f.overlay2.v[3].v), bits(qzpc_ee_add(qzpc_ee_float(c.v2top), 1.0f))) << c.calls;
    EXPECT_EQ(bits(f.overlay2.v[0].v), c.v2top) << c.calls;
    EXPECT_EQ(bits(f.overlay3Strength), c.overlay3) << c.calls;
    EXPECT_EQ(bits(f.glowStrength), c.glow) << c.calls;
    EXPECT_EQ(bits(f.pictureGlow.v[0].u), c.glow_u0) << c.calls;
    EXPECT_EQ(f.overlay1.v[0].u, 1.0f) << c.calls;  // the scroll touches v only
  }
  EXPECT_EQ(std::memcmp(&card->semblan.picture, &picture, sizeof(PscQuad)), 0);
}

TEST_F(DatTest, TheHighlightSwitchesItselfOffAfter30FramesUnlessSuppressed) {
  struct Case {
    int32_t suppress;
    bool on_after_30;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    PscModel* card = fresh_card(0);
    sflDataSetupLayoutPanel(card);
    card->highlightSuppress = c.suppress;
    for (int i = 0; i < 5; ++i) func_0020ac90(card);
    EXPECT_EQ(card->highlightTimer, 0) << "the timer runs only while the highlight is on";
    card->flags |= kPscModelHighlight;
    for (int i = 0; i < 29; ++i) func_0020ac90(card);
    EXPECT_TRUE(card->flags & kPscModelHighlight) << c.suppress;
    func_0020ac90(card);
    EXPECT_EQ((card->flags & kPscModelHighlight) != 0, c.on_after_30) << c.suppress;
    // The timer gains 0x10000 a call and reaches the same value in both cases: suppression keeps
    // the flag set without holding back the count, and switching the highlight off does not reset
    // it.
    EXPECT_EQ(card->highlightTimer, 30 * 0x10000) << c.suppress;
  }
}

TEST_F(DatTest, ABlankCardsAnimationOnlyRunsTheClockAndTheEmptyHookChangesNothing) {
  sflDataUseCardLowerEdge(lower_edge);
  PscModel* card = fresh_card(0);
  sflDataSetupQuadPanel(card);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(card), reinterpret_cast<uint8_t*>(card) + sizeof(PscModel));
  func_0020ac80(card);
  EXPECT_EQ(std::memcmp(card, before.data(), before.size()), 0);
  func_0020ac90(card);
  // Only the clock may have moved, so putting it back to 0 lets one comparison of the whole
  // structure catch a change in another field.
  card->animClock = 0.0f;
  EXPECT_EQ(std::memcmp(card, before.data(), before.size()), 0);
  sflDataUseCardLowerEdge(nullptr);
}

}  // namespace sfl_data_test
