// The yes/no dialog over a planted texture set, with recording stand-ins for the text service, the
// cues and the drawing calls: which texts it builds and which window ends it picks, when it takes
// an answer, where the window, marks and texts stand while it fades in and out, the order of its
// submission, and the release of its texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bp_dialog.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

constexpr GuestAddress kSet = 0x1C00000;
constexpr GuestAddress kRasters = 0x1C80000;  // raster of frame i: kRasters + 16 i
constexpr GuestAddress kWork = 0x1D00000;
constexpr GuestAddress kTexts = 0x1E00000;  // the list of record r: kTexts + 0x100 r
// The checks below reach as far as frame 90, so 91 is the smallest count that covers them.
constexpr int32_t kFrames = 91;
constexpr int32_t kHandle = 37;

// Frame i: 10 + 2i wide, 100 + i high.
BpTexSet* plant_set() {
  auto* s = qz_guest_ptr<BpTexSet>(kSet);
  // The frame table starts 20 bytes into the set, and the raster table follows it at a stride of
  // 44 bytes a frame. The loop below steps by the size of BpTexFrame, so that size has to be 44 or
  // the frame records would run into the raster table.
  s->frames = kSet + 20;
  s->frameCount = kFrames;
  s->rasters = s->frames + 44 * kFrames;
  s->rasterCount = kFrames;
  auto* f = qz_guest_ptr<BpTexFrame>(s->frames);
  auto* r = qz_guest_ptr<GuestAddress>(s->rasters);
  for (int32_t i = 0; i < kFrames; ++i) {
    f[i] = BpTexFrame{};
    f[i].set = kSet;
    f[i].rasterIndex = static_cast<uint32_t>(i);
    // Each index gets its own size, so a quad's width and height show which frame it took: 180 by
    // 185 is frame 85, 184 by 187 is frame 87.
    f[i].width = 10 + 2 * i;
    f[i].height = 100 + i;
    std::memset(f[i].colors, 128, sizeof f[i].colors);
    r[i] = kRasters + 16 * static_cast<GuestAddress>(i);
  }
  return s;
}

std::vector<std::string> log;
std::vector<int> asserts;
int32_t rows = 1;
std::map<GuestAddress, int32_t> widths;
std::map<GuestAddress, uint32_t> colours;
std::map<GuestAddress, std::pair<int32_t, int32_t>> moved;
GuestAddress raster = 0;

// Undoes the address that message_text hands out: kTexts + 0x1100 gives record 17, printed in
// decimal in the log.
int32_t record_of(GuestAddress list) { return static_cast<int32_t>((list - kTexts) / 0x100); }
std::string s(int32_t v) { return std::to_string(v); }

// Calls whose order matters go to the log. Positions and colours go to maps keyed by list address,
// where the last value wins. The width lookup yields 0 for a list that no test has planted.
const BpDialogCalls kCalls = {
    .texture_set = [](int32_t index) -> BpTexSet* { return index == 0 ? qz_guest_ptr<BpTexSet>(kSet) : nullptr; },
    .message_handle = [] { return kHandle; },
    .message_text = [](int32_t x, int32_t y, float unused, int32_t colour, int32_t slot, int32_t style,
                       int32_t handle, int32_t record) -> GuestAddress {
      char b[96];
      std::snprintf(b, sizeof b, "text %d %d %d %08x %d %d %d %d", x, y, static_cast<int32_t>(unused),
                    static_cast<uint32_t>(colour), slot, style, handle, record);
      log.push_back(b);
      return kTexts + 0x100 * static_cast<GuestAddress>(record);
    },
    .count_runs = [](GuestAddress) { return rows; },
    .center_rows = [](int32_t x, int32_t y, GuestAddress l) { moved[l] = {-x, -y}; },  // negated: centred
    .move_to = [](int32_t x, int32_t y, GuestAddress l) { moved[l] = {x, y}; },
    .width = [](GuestAddress l) { return widths[l]; },
    .set_colour = [](GuestAddress l, uint32_t c) { colours[l] = c; },
    .draw = [](GuestAddress l, int32_t mode) {
      log.push_back("draw " + s(record_of(l)) + " " + s(mode));
      return int32_t{0};
    },
    .release_when_faded = [](GuestAddress l) -> GuestAddress {
      log.push_back("release " + s(record_of(l)));
      return 0;
    },
    .cue = [](int32_t a, int32_t b, int32_t c, int32_t d) { log.push_back("cue " + s(a) + s(b) + s(c) + s(d)); },
};

std::string raster_name(GuestAddress r) { return r ? s(static_cast<int32_t>((r - kRasters) / 16)) : "none"; }
int triangles = 0;
// State 1 is kept aside as the current raster instead of being logged, so that it appears as part
// of the quad's own entry. The other states are logged as "state=value".
const OpDrawCalls kDraw = {
    [](uint32_t st, uint32_t v) {
      if (st == 1) raster = v;
      else log.push_back(s(static_cast<int32_t>(st)) + "=" + s(static_cast<int32_t>(v)));
    },
    [](int32_t st, uint32_t v) {
      char b[32];
      std::snprintf(b, sizeof b, "gs %d %x", st, v);
      log.push_back(b);
      return 0;
    },
    [](SgIm2DVertex*, int32_t count, int32_t a, int32_t b, int32_t c) {
      EXPECT_EQ(count, 4);
      // A quad arrives as two triangles over the same four vertices, 0-1-2 and then 0-2-3. The
      // counter's parity tells them apart, and only the second one logs, which leaves one "q"
      // entry per quad.
      if (triangles++ % 2 == 0) {
        EXPECT_TRUE(a == 0 && b == 1 && c == 2);
      } else {
        EXPECT_TRUE(a == 0 && b == 2 && c == 3);
        log.push_back("q" + raster_name(raster));
      }
    },
};

HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
BpDialogWork* w() { return qz_guest_ptr<BpDialogWork>(kWork); }

struct Rect {
  float x, y, w, h;
  int a;
  // The floats are compared exactly. That works because the expected positions are whole or half
  // pixels, which a float holds without rounding.
  bool operator==(const Rect&) const = default;
};
// Takes the size from the opposite corners 0 and 2 and the alpha from corner 0 alone, cutting its
// fraction: 63.75 would read as 63.
Rect rect(const BpQuad& q) {
  return {q.v[0].x, q.v[0].y, q.v[2].x - q.v[0].x, q.v[2].y - q.v[0].y, static_cast<int>(q.v[0].a)};
}
// Lets gtest print a readable rectangle when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ", a " << r.a << "}";
}

struct Dialog : ::testing::Test {
  // As a member it is set up before SetUp runs and lasts until after TearDown, so the whole test
  // runs in this mode.
  QzpcEeFloatModeScope floatMode;  // as the program runs
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    plant_set();
    // Filling the record with junk makes the zero flags seen after bpDialogInit the work of the
    // init itself, so this has to come before that call.
    std::memset(qz_g2h(kWork), 0xAB, sizeof(BpDialogWork));
    std::memset(&pad(), 0, sizeof(HPadRecord));
    log.clear(), asserts.clear(), widths.clear(), colours.clear(), moved.clear();
    rows = 1, triangles = 0, raster = 0;
    bpDialogUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    // Keeps only the reports whose source is "bp_dialog"; the tests compare their line numbers.
    Q_AssertObserve([](const char* source, int line) {
      if (std::string(source) == "bp_dialog") asserts.push_back(line);
    });
    bpDialogInit(qz_g2h(kWork));
  }
  void TearDown() override {
    // Unbinds the record by hand, because some tests end with the dialog still open and others
    // have already shut it down, and a shutdown without a record would be reported.
    qz_guest_write32(kBpDialogWorkWord, 0);
    bpDialogUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  // Opens on records 10 (question), 11 and 12 with the choices w1 and w2 pixels wide.
  void open(int32_t w1 = 40, int32_t w2 = 61) {
    // The arguments are hexadecimal, so the records are 16, 17 and 18 in the log. The widths are
    // planted before opening, under the addresses message_text will return for the two choices.
    widths[kTexts + 0x1100] = w1;
    widths[kTexts + 0x1200] = w2;
    bpDialogOpen(0x10, 0x11, 0x12);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) bpDialogUpdate();
  }
};

TEST_F(Dialog, InitBindsTheRecordClosed) {
  EXPECT_EQ(qz_guest_read32(kBpDialogWorkWord), kWork);
  EXPECT_EQ(w()->flags, 0u);
  EXPECT_EQ(bpDialogIsAnswered(), 0);
}

TEST_F(Dialog, OpeningBuildsTheThreeTextsAndPicksTheWindowEndsByTheQuestionsRows) {
  struct Case {
    int32_t rows;
    int32_t previousTwoLines;
    int32_t twoLines;
    uint32_t left, right;
    std::vector<int> asserts;
  };
  const Case cases[] = {
      {1, 1, 0, 85, 86, {}},    {2, 0, 1, 87, 88, {}},
      {3, 1, 1, 87, 88, {123}},  // any other count keeps the previous ends
      {0, 0, 0, 85, 86, {123}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    log.clear(), asserts.clear();
    // The texts flag is left out, so the opening has nothing to release and the log holds just the
    // three new texts.
    w()->flags = kBpDialogArmed | kBpDialogAnswered | kBpDialogClosing;
    w()->twoLines = c.previousTwoLines;
    w()->answer = 1;
    w()->openCounter = w()->closeCounter = 5;
    rows = c.rows;
    open();
    // The question is built with style 6 and the choices with style 0, all with handle 37.
    EXPECT_EQ(log, (std::vector<std::string>{"text 100 100 0 ffffffff 0 6 37 16", "text 100 100 0 ffffffff 0 0 37 17",
                                             "text 100 100 0 ffffffff 0 0 37 18"}));
    EXPECT_EQ(w()->questionText, kTexts + 0x1000);
    EXPECT_EQ(w()->firstText, kTexts + 0x1100);
    EXPECT_EQ(w()->secondText, kTexts + 0x1200);
    EXPECT_EQ(w()->twoLines, c.twoLines);
    EXPECT_EQ(w()->frameLeft, c.left);
    EXPECT_EQ(w()->frameRight, c.right);
    EXPECT_EQ(asserts, c.asserts);
    // Open and with texts; answered and closing cleared; armed kept; the answer kept.
    EXPECT_EQ(w()->flags, kBpDialogOpen | kBpDialogTexts | kBpDialogArmed);
    EXPECT_EQ(w()->answer, 1);
    EXPECT_EQ(w()->openCounter, 0);
    EXPECT_EQ(w()->closeCounter, 0);
    // The quads take their frames' colours (the set's 128s) until the first layout.
    EXPECT_EQ(w()->windowQuads[1].v[0].r, 128.0f);
    // The shutdown clears the work word, so the record must be bound again before the next case
    // opens. The releases it logs are dropped at the top of the loop.
    bpDialogShutdown();
    bpDialogInit(qz_g2h(kWork));
  }
}

TEST_F(Dialog, TheAnswerIsTakenOnlyAfterTheFadeIn) {
  struct Case {
    const char* what;
    uint32_t armedBefore;
    uint16_t buttons;
    int firstFrame;  // 1-based frame whose update takes the answer
    int32_t answer;
    std::string cue;
  };
  // The choices reach full alpha on frame 8. A dialog that is already armed answers on frame 9;
  // one that is not needs one more frame. The cue strings are the four arguments run together, so
  // "cue 0001" is 0, 0, 0, 1.
  const Case cases[] = {
      {"first opening, Cross", 0, kPadCross, 10, 0, "cue 0001"},
      {"first opening, Circle", 0, kPadCircle, 10, 1, "cue 0002"},
      {"both: Cross wins", 0, kPadCross | kPadCircle, 10, 0, "cue 0001"},
      {"opened again, still armed", kBpDialogArmed, kPadCircle, 9, 1, "cue 0002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Plain assignment also drops the open, texts and answered bits left by the previous case.
    w()->flags = c.armedBefore;
    // Neither button gives 7, so the answer read later must have been written by the update.
    w()->answer = 7;
    open();
    // The buttons stay set from the first frame on, which also proves that presses during the fade
    // are ignored.
    pad().pressed = c.buttons;
    int answered = 0;
    for (int f = 1; f <= 12 && !answered; ++f) {
      // Cleared before each update, so after the loop the log holds only what the answering frame
      // produced.
      log.clear();
      bpDialogUpdate();
      if (bpDialogIsAnswered()) answered = f;
    }
    EXPECT_EQ(answered, c.firstFrame);
    EXPECT_EQ(bpDialog0025c1e0(), c.answer);
    EXPECT_EQ(log, std::vector<std::string>{c.cue});
    // Answered once: later presses change nothing; the dialog stays until it is closed.
    pad().pressed = kPadCross | kPadCircle;
    log.clear();
    frames(3);
    EXPECT_EQ(bpDialog0025c1e0(), c.answer);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(w()->flags & kBpDialogOpen);
    pad().pressed = 0;
  }
}

TEST_F(Dialog, TheWindowMarksAndTextsFadeInAndStandWhereTheChoicesWidthsPutThem) {
  // The row runs from the first mark to the end of the second text. The second mark stands at 159
  // + 40 + 55 = 254, and each text 30 pixels right of its mark, so the row ends at 284 + 61 = 345,
  // and the middle of 159 and 345 is 252.
  open(40, 61);  // rowX = 252 - (40 + 61 + 85) / 2 = 159
  struct Step {
    int frames;
    int questionAlpha, choiceAlpha;
  };
  // Alphas from the counter after each frame's step: question in 4 frames, choices in 8.
  const Step steps[] = {{1, 63, 31}, {1, 127, 63}, {2, 255, 127}, {3, 255, 223}, {1, 255, 255}, {5, 255, 255}};
  for (const Step& st : steps) {
    frames(st.frames);
    SCOPED_TRACE(w()->openCounter);
    const int q = st.questionAlpha, c = st.choiceAlpha;
    EXPECT_EQ(rect(w()->windowQuads[0]), (Rect{32, 282, 180, 185, q}));
    EXPECT_EQ(rect(w()->windowQuads[1]), (Rect{212, 282, 419, 185, q}));
    EXPECT_EQ(rect(w()->windowQuads[2]), (Rect{462, 282, 182, 186, q}));
    EXPECT_EQ(rect(w()->markQuads[0]), (Rect{159, 339, 188, 189, c}));
    EXPECT_EQ(rect(w()->markQuads[1]), (Rect{254, 339, 190, 190, c}));
    EXPECT_EQ(colours[kTexts + 0x1000], 0xFFFFFF00u | static_cast<uint32_t>(q));
    EXPECT_EQ(colours[kTexts + 0x1100], 0xFFFFFF00u | static_cast<uint32_t>(c));
    EXPECT_EQ(colours[kTexts + 0x1200], 0xFFFFFF00u | static_cast<uint32_t>(c));
  }
  // Text positions are passed in sixteenths of a pixel across and eighths down. The negative pair
  // shows that the question went through center_rows and not move_to.
  EXPECT_EQ(moved[kTexts + 0x1000], (std::pair<int32_t, int32_t>{-252 * 16, -302 * 8}));  // centred
  EXPECT_EQ(moved[kTexts + 0x1100], (std::pair<int32_t, int32_t>{189 * 16, 334 * 8}));
  EXPECT_EQ(moved[kTexts + 0x1200], (std::pair<int32_t, int32_t>{284 * 16, 334 * 8}));
}

TEST_F(Dialog, ATwoLineQuestionPutsTheChoices28PixelsLowerAndHalfPixelsAreCutForTheTexts) {
  // Must be set before opening, since the row count is read there to choose the window ends.
  rows = 2;
  open(40, 60);  // rowX = 252 - 185 / 2 = 159.5
  frames(8);
  EXPECT_EQ(rect(w()->windowQuads[0]), (Rect{32, 282, 184, 187, 255}));  // frame 87
  EXPECT_EQ(rect(w()->windowQuads[2]), (Rect{462, 282, 186, 188, 255}));  // frame 88
  EXPECT_EQ(rect(w()->markQuads[0]), (Rect{159.5f, 367, 188, 189, 255}));
  EXPECT_EQ(rect(w()->markQuads[1]), (Rect{254.5f, 367, 190, 190, 255}));
  // The text would stand at 159.5 + 30 = 189.5. It is cut to 189 before scaling, giving 3024 and
  // not 3032, while the mark quads keep their half pixel.
  EXPECT_EQ(moved[kTexts + 0x1100], (std::pair<int32_t, int32_t>{189 * 16, 362 * 8}));
  EXPECT_EQ(moved[kTexts + 0x1200], (std::pair<int32_t, int32_t>{284 * 16, 362 * 8}));
}

TEST_F(Dialog, ClosingFadesOutOverFourFramesThenReleasesTheTexts) {
  open();
  frames(10);
  bpDialogClose();
  EXPECT_TRUE(asserts.empty());
  // Closing uses one four-frame fade for window, marks and texts alike: 255 * 3 / 4 = 191, then
  // 127, then 63. The fourth update reaches zero and releases the texts.
  const int alphas[] = {191, 127, 63};
  for (int a : alphas) {
    log.clear();
    bpDialogUpdate();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rect(w()->windowQuads[0]).a, a);
    EXPECT_EQ(rect(w()->markQuads[1]).a, a);
    EXPECT_EQ(colours[kTexts + 0x1000] & 0xFF, static_cast<uint32_t>(a));
  }
  colours.clear();
  log.clear();
  bpDialogUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"release 16", "release 17", "release 18"}));
  EXPECT_EQ(w()->flags & (kBpDialogOpen | kBpDialogTexts), 0u);
  EXPECT_TRUE(colours.empty());  // released texts are not touched again
  log.clear();
  frames(2);
  bpDialogDraw();
  bpDialogShutdown();  // closed: nothing to release
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(qz_guest_read32(kBpDialogWorkWord), 0u);
}

TEST_F(Dialog, OpeningAgainReleasesTheOldTextsAndRestartsTheFadeIn) {
  open();
  frames(9);
  log.clear();
  bpDialogOpen(0x20, 0x21, 0x22);
  // The old texts go before the new ones are built, so the three releases fill log entries 0 to 2
  // and the new question, record 0x20 = 32, comes fourth.
  EXPECT_EQ(log.front(), "release 16");
  EXPECT_EQ(log[2], "release 18");
  EXPECT_EQ(log[3], "text 100 100 0 ffffffff 0 6 37 32");
  EXPECT_EQ(w()->openCounter, 0);
  bpDialogUpdate();
  // 63 is the alpha of a first frame; had the counter run on from frame 9, it would be 255.
  EXPECT_EQ(rect(w()->windowQuads[0]).a, 63);
}

TEST_F(Dialog, TheSubmissionDrawsTheWindowThenTheMarksThenTheTexts) {
  bpDialogDraw();  // closed: nothing
  EXPECT_TRUE(log.empty());
  open();
  // One update lays out the quads before they are drawn.
  frames(1);
  log.clear();
  bpDialogDraw();
  // The window takes three quads, the middle one sharing raster 85 with the left end. The two gs
  // settings are sent again before the marks, and the texts follow in the order question, first,
  // second.
  const std::vector<std::string> want = {
      "9=2",       "20=2",      "8=0",  "6=0",  "gs 3 717fb", "gs 2 44", "q85",    "q85",    "q86", "gs 3 717fb",
      "gs 2 44",   "q89",       "q90",  "draw 16 1",          "draw 17 1", "draw 18 1"};
  EXPECT_EQ(log, want);
}

TEST_F(Dialog, ShutdownReleasesTheTextsOfAnOpenDialog) {
  open();
  log.clear();
  // Unlike a close, a shutdown releases at once, with no fade and no further update.
  bpDialogShutdown();
  EXPECT_EQ(log, (std::vector<std::string>{"release 16", "release 17", "release 18"}));
  EXPECT_EQ(qz_guest_read32(kBpDialogWorkWord), 0u);
}

TEST_F(Dialog, WithoutARecordEveryOperationReportsAndDoesNothing) {
  bpDialogClose();  // closing a closed dialog is reported and goes on
  EXPECT_EQ(asserts, std::vector<int>{167});
  EXPECT_EQ(w()->flags, kBpDialogClosing);
  asserts.clear();
  qz_guest_write32(kBpDialogWorkWord, 0);
  bpDialogOpen(1, 2, 3);
  bpDialogUpdate();
  bpDialogDraw();
  bpDialogClose();
  EXPECT_EQ(bpDialogIsAnswered(), 0);
  EXPECT_EQ(bpDialog0025c1e0(), 0);
  FUN_0025cd30();
  bpDialogShutdown();
  EXPECT_EQ(asserts, std::vector<int>(8, 60));
  EXPECT_TRUE(log.empty());
}

}  // namespace
