// Message strip over planted glyph lists and a planted texture set, with recording stand-ins for
// the list builders, the text draw and release and the 2D drawing: how a caption is built and
// shown, where the layout puts bar, backdrop, ornaments and text, how long a caption stays, and
// what the draw sends.
#include "Main/Battle/Cmd/bpm_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Panel/panel_fixture.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Text/fr_font.h"
#include "Text/fr_text_list.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kBlock = 0x1D00000, kSet1 = 0x1E00000, kLists = 0x1D40000, kNodes = 0x1D48000;
constexpr GuestAddress kText = 0x1D50000;
// Two chained lists: A (returned by the builders, 31 pixels wide) names B (50 pixels) before it.
constexpr GuestAddress kListA = kLists, kListB = kLists + 0x100;

std::vector<std::string> gLog;
std::vector<std::pair<std::string, int>> gAsserts;
BpTexSet* gSet = nullptr;
uint16_t gFlagsDuringBuild = 0;

void plant_list(GuestAddress at, GuestAddress before, std::initializer_list<int32_t> advances, GuestAddress nodes) {
  FrTextList* l = frList(at);
  std::memset(l, 0, sizeof *l);
  l->prev = before;
  GuestAddress prev = 0;
  for (int32_t a : advances) {
    FrGlyphNode* n = frNode(nodes);
    std::memset(n, 0, sizeof *n);
    n->advance = a;
    if (prev) frNode(prev)->next = nodes;
    else l->first = nodes;
    prev = nodes;
    nodes += sizeof(FrGlyphNode);
  }
}

uint16_t font_flags() { return *qz_guest_ptr<uint16_t>(kFrFontFlags); }

GuestAddress text_list(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list) {
  gFlagsDuringBuild = font_flags();
  gLog.push_back("build " + std::string(static_cast<const char*>(qz_g2h(text))) + " " + std::to_string(slot) + " " +
                 std::to_string(palette) + " " + std::to_string(effect) + " " + std::to_string(list));
  return kListA;
}
GuestAddress message_list(int32_t x, int32_t y, float f, int32_t colour, int32_t slot, int32_t style, int32_t handle,
                          int32_t record) {
  gLog.push_back("message " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(f) + " " +
                 std::to_string(colour) + " " + std::to_string(slot) + " " + std::to_string(style) + " " +
                 std::to_string(handle) + " " + std::to_string(record));
  return kListA;
}
int32_t draw_list(GuestAddress list, int32_t mode) {
  gLog.push_back("text " + std::to_string(list == kListA) + " " + std::to_string(mode));
  return 0;
}
GuestAddress release_list(GuestAddress list) {
  gLog.push_back("release " + std::to_string(list == kListA));
  return 0;
}
BpTexSet* texture(int32_t i) { return i == 1 ? gSet : nullptr; }
const BpmCalls kCalls = {text_list, message_list, draw_list, release_list, texture};

void render_state(uint32_t s, uint32_t v) {
  gLog.push_back(s == kOpStateRaster ? std::string(v ? "raster" : "no raster")
                                     : "state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  gLog.push_back("gs " + std::to_string(s) + "=" + std::to_string(v));
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gLog.push_back("tri " + std::to_string(n) + " " + std::to_string(a) + std::to_string(b) + std::to_string(c) + " @" +
                 std::to_string(v[0].x));
}
const OpDrawCalls kDrawCalls = {render_state, gs_state, triangle};

// Set 1: the backdrop 64 x 21, the ornament 16 x 16, the bar's left cap 24 x 32 and right cap
// 16 x 32.
panel_test::PlantedFrame set1_frame(int32_t n) {
  switch (n) {
    case kBpmBackdropFrame: return {64, 21, 0, 0};
    case kBpmOrnamentFrame: return {16, 16, 64, 0};
    case kBpmBarFrame: return {24, 32, 80, 0};
    case kBpmBarRightFrame: return {16, 32, 104, 0};
    default: return {8, 8, 0, 0};
  }
}

class Bpm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    gLog.clear();
    gAsserts.clear();
    Q_AssertObserve([](const char* s, int line) { gAsserts.emplace_back(s, line); });
    gSet = panel_test::plant_set(kSet1, 77, set1_frame);
    plant_list(kListB, 0, {20, 30}, kNodes);
    plant_list(kListA, kListB, {10, 21}, kNodes + 0x400);
    std::strcpy(static_cast<char*>(qz_g2h(kText)), "Agilao");
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = 0x0042;  // build state 2 and an unrelated bit
    bpmUseCalls(&kCalls);
    opDrawUseCalls(&kDrawCalls);
    std::memset(qz_g2h(kBlock), 0xA5, sizeof(BpmWork));
    bpmInit(qz_g2h(kBlock));
  }
  void TearDown() override {
    if (bpmWork()) bpmShutdown();
    bpmUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  static BpmWork* work() { return qz_guest_ptr<BpmWork>(kBlock); }
  static void show() { FUN_00248500(static_cast<const char*>(qz_g2h(kText))); }
};

constexpr float kOpaqueWhite = 255.0f;

struct Rect {
  float x, y, w, h;
};
void expect_rect(const BpQuad& q, Rect want) {
  EXPECT_FLOAT_EQ(q.v[0].x, want.x);
  EXPECT_FLOAT_EQ(q.v[0].y, want.y);
  EXPECT_FLOAT_EQ(q.v[2].x - q.v[0].x, want.w);
  EXPECT_FLOAT_EQ(q.v[2].y - q.v[0].y, want.h);
  for (const BpVertex& v : q.v) {  // corners all white, fully opaque
    EXPECT_EQ(v.r, kOpaqueWhite);
    EXPECT_EQ(v.g, kOpaqueWhite);
    EXPECT_EQ(v.b, kOpaqueWhite);
    EXPECT_EQ(v.a, kOpaqueWhite);
  }
}

TEST_F(Bpm, InitBindsTheRecordAndClearsItsFlags) {
  EXPECT_EQ(qz_guest_read32(kBpmWorkPointer), kBlock);
  EXPECT_EQ(work()->flags, 0u);
  EXPECT_EQ(bpmIsActive(), 0);
}

TEST_F(Bpm, ShowingFromATextBuildsTheListInTheStripsStyleAndStartsTheCaption) {
  work()->frame = 30;
  show();
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "build Agilao 2 6 0 0");
  EXPECT_EQ(gFlagsDuringBuild, 0x0041);  // build state 1 while the list is built
  EXPECT_EQ(font_flags(), 0x0042);       // and 2 again after
  EXPECT_EQ(work()->text, kListA);
  EXPECT_EQ(work()->frame, 0);
  EXPECT_EQ(work()->flags, kBpmShowing);
  EXPECT_EQ(bpmIsActive(), 1);
  EXPECT_EQ(frList(kListA)->x, 1600);
  EXPECT_EQ(frList(kListA)->y, 800);
  EXPECT_EQ(frList(kListA)->depth, 0u);
  EXPECT_EQ(frNode(frList(kListA)->first)->colour, 0xFFFFFFFFu);
  EXPECT_EQ(frNode(frList(kListB)->first)->colour, 0xFFFFFFFFu);  // the whole chain
  // The quads' pictures: the middle takes the left cap's one-texel strip.
  BpUvRect uv{}, mid{};
  bpTexGetFrameUv(bpTexGetFrame(gSet, kBpmBarRightFrame), &uv);
  EXPECT_FLOAT_EQ(work()->barRight.v[0].u, uv.left);
  EXPECT_FLOAT_EQ(work()->barRight.v[2].u, uv.right);
  func_0021cec0(bpTexGetFrame(gSet, kBpmBarFrame), &mid, 1);
  EXPECT_FLOAT_EQ(work()->barMiddle.v[0].u, mid.left);
  EXPECT_FLOAT_EQ(work()->barMiddle.v[2].u, mid.right);
  bpTexGetFrameUv(bpTexGetFrame(gSet, kBpmOrnamentFrame), &uv);
  EXPECT_FLOAT_EQ(work()->ornamentRight.v[0].u, uv.left);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Bpm, ShowingFromAMessageAsksForTheRecordAtTheStripsPlace) {
  func_00248580(7, 312);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "message 100 100 0.000000 -1 2 6 7 312");
  EXPECT_EQ(work()->text, kListA);
  EXPECT_EQ(bpmIsActive(), 1);
}

TEST_F(Bpm, ANewCaptionReplacesTheShowingOneAtOnce) {
  show();
  for (int i = 0; i < 10; ++i) func_00248620();
  gLog.clear();
  func_00248580(7, 5);
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0], "release 1");  // the old text first
  EXPECT_EQ(gLog[1].substr(0, 7), "message");
  EXPECT_EQ(work()->frame, 0);
  EXPECT_EQ(work()->flags, kBpmShowing);  // laid out again from scratch
}

TEST_F(Bpm, LayoutCentresTheStripOnItsTextsWidth) {
  show();
  func_00248620();
  EXPECT_EQ(work()->frame, 1);
  EXPECT_EQ(work()->flags, kBpmShowing | kBpmLaidOut);
  // W = 31 + 50 = 81: half 40.5, left 268.5, right 349.5.
  expect_rect(work()->barLeft, {211.5f, 100, 24, 32});
  expect_rect(work()->barMiddle, {235.5f, 100, 155, 32});  // to (349.5 + 57) - 16 = 390.5
  expect_rect(work()->barRight, {390.5f, 100, 16, 32});
  expect_rect(work()->backdrop, {182.5f, 54, 253, 81});     // 21 x 390 / 100 = 81.9 -> 81
  expect_rect(work()->ornamentLeft, {240.5f, 91, 16, 16});
  expect_rect(work()->ornamentRight, {361.5f, 91, 16, 16});
  // The chain's first list (A) stands right of B; both on the text row at y 83.
  EXPECT_EQ(frList(kListA)->x, 16 * 318 + 8);  // 268.5 + 50
  EXPECT_EQ(frList(kListB)->x, 16 * 268 + 8);
  EXPECT_EQ(frList(kListA)->y, 664);
  EXPECT_EQ(frList(kListB)->y, 664);
  for (GuestAddress l : {kListA, kListB})
    for (GuestAddress n = frList(l)->first; n; n = frNode(n)->next) EXPECT_EQ(frNode(n)->colour, kBpmCaptionColour);
}

TEST_F(Bpm, ASingleListOfOddWidthIsCentredToTheHalfPixel) {
  frList(kListA)->prev = 0;  // A alone: 31 pixels
  show();
  func_00248620();
  EXPECT_EQ(frList(kListA)->x, 16 * 293 + 8);  // 309 - 15.5
  expect_rect(work()->ornamentLeft, {265.5f, 91, 16, 16});
  expect_rect(work()->ornamentRight, {336.5f, 91, 16, 16});  // 324.5 + 28 - 16
}

TEST_F(Bpm, ACaptionIsReleasedByItsFortySixthLayout) {
  show();
  for (int i = 1; i <= kBpmFrames; ++i) {
    func_00248620();
    ASSERT_EQ(bpmIsActive(), 1) << i;
    ASSERT_EQ(work()->frame, i);
  }
  gLog.clear();
  func_00248620();
  EXPECT_EQ(gLog, std::vector<std::string>{"release 1"});
  EXPECT_EQ(bpmIsActive(), 0);
  EXPECT_EQ(work()->frame, kBpmFrames);
  gLog.clear();
  func_00248620();  // hidden: nothing more
  bpmDraw();
  EXPECT_TRUE(gLog.empty());
}

TEST_F(Bpm, HidingEndsACaptionEarlyAndOnlyOnce) {
  bpmUpdate();  // nothing shows: no release
  EXPECT_TRUE(gLog.empty());
  show();
  func_00248620();
  gLog.clear();
  bpmUpdate();
  EXPECT_EQ(gLog, std::vector<std::string>{"release 1"});
  EXPECT_EQ(bpmIsActive(), 0);
  bpmUpdate();
  EXPECT_EQ(gLog.size(), 1u);
}

TEST_F(Bpm, ACaptionShownAndDrawnInOneFrameIsLaidOutByTheDraw) {
  show();
  gLog.clear();
  bpmDraw();
  EXPECT_EQ(work()->frame, 1);  // the draw's layout is the caption's first frame
  const std::vector<std::string> want = {
      "state 9=2", "state 20=2", "state 8=0", "state 6=0",
      "raster", "gs 3=464891", "gs 2=68", "tri 4 012 @182.500000", "tri 4 023 @182.500000",
      "raster", "gs 3=464891", "gs 2=68", "tri 4 012 @211.500000", "tri 4 023 @211.500000",
      "tri 4 012 @235.500000", "tri 4 023 @235.500000", "tri 4 012 @390.500000", "tri 4 023 @390.500000",
      "text 1 1",
      "raster", "gs 3=464891", "gs 2=68", "tri 4 012 @240.500000", "tri 4 023 @240.500000",
      "tri 4 012 @361.500000", "tri 4 023 @361.500000"};
  EXPECT_EQ(gLog, want);
  // Laid out since the show: the next draw lays nothing out, the update's layout counts on.
  bpmDraw();
  EXPECT_EQ(work()->frame, 1);
  func_00248620();
  EXPECT_EQ(work()->frame, 2);
}

TEST_F(Bpm, ShutdownReleasesAShowingCaptionAndUnbinds) {
  struct Case {
    bool showing;
    std::vector<std::string> log;
  };
  for (const Case& c : {Case{false, {}}, Case{true, {"release 1"}}}) {
    SCOPED_TRACE(c.showing);
    bpmInit(qz_g2h(kBlock));
    if (c.showing) show();
    gLog.clear();
    bpmShutdown();
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(qz_guest_read32(kBpmWorkPointer), 0u);
  }
}

TEST_F(Bpm, OperationsWithoutTheRecordAreReportedAndDoNothing) {
  bpmShutdown();
  gAsserts.clear();
  show();
  func_00248580(1, 2);
  func_00248620();
  bpmUpdate();
  bpmDraw();
  FUN_002491f0();
  EXPECT_EQ(bpmIsActive(), 0);
  bpmShutdown();
  EXPECT_EQ(gAsserts.size(), 8u);
  for (const auto& a : gAsserts) EXPECT_EQ(a, (std::pair<std::string, int>{"bpm_main", 61}));
  // Showing builds nothing and draws nothing without a record; the list built for a text is
  // still handed back by the builder the strip uses.
  EXPECT_EQ(FUN_00248f40(static_cast<const char*>(qz_g2h(kText))), kListA);
}

}  // namespace
