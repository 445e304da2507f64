// The ending staff roll over the real task system and engine allocator: script command 468 is
// called once a frame as the interpreter does, the archive is a planted pak image walked by the
// file service's own member reader with a staff table made by the table builder, and the kernel
// fade, the movie, the fonts and the text lists are recording stand-ins. A planted main camera
// and the engine's render-state words record the draw task's frame.
#include "Main/OpEd/ed_sr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "../../Kernel/task_fixture.h"
#include "../../Script/script_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Main/OpEd/ed_calls.h"
#include "pak_builder.h"
#include "param_table_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"
#include "sg_test_arena.h"
#include "Kernel/process.h"
#include "frame_bound.h"

namespace ed_sr_test {

constexpr GuestAddress kFns = 0x1F04000;
constexpr GuestAddress kCameraFns = 0x1F04100;
constexpr GuestAddress kCamera = 0x1C00000;
constexpr int32_t kGlyphWidth = 8;  // the stand-in font: every byte is 8 pixels wide

struct List {
  std::string text;
  int slot = -1, palette = -1, effect = -1;
  int32_t x = -1, y = -1;
  uint32_t colour = 0;
  bool released = false;
};

struct World {
  bool loaded = false, fadeDone = true, white = false;
  uint32_t scenario = 0;
  std::string archive;
  std::vector<std::string> log;
  std::map<GuestAddress, List> lists;
  std::vector<GuestAddress> order;  // lists in creation order
  std::map<int, std::string> fonts;  // slot: bytes bound
  std::map<int, GuestAddress> fontBuffers;
  std::vector<std::string> printed;
  KwlnTask* movie = nullptr;
  std::vector<std::string> drawn;
};
World gW;

void log(const std::string& s) { gW.log.push_back(s); }
GuestAddress idle(KwlnTask*) { return 0; }

HCdvdRequest* fake_request(const char* path, int32_t mode) {
  log(std::string("request ") + path + " " + std::to_string(mode));
  auto* r = static_cast<HCdvdRequest*>(H_Malloc(sizeof(HCdvdRequest)));
  std::memset(r, 0, sizeof *r);
  auto* data = static_cast<uint8_t*>(H_Malloc(uint32_t(gW.archive.size()) + 256));
  std::memcpy(data, gW.archive.data(), gW.archive.size());
  std::memset(data + gW.archive.size(), 0, 256);
  r->data = qz_h2g(data);
  r->size = r->size2 = uint32_t(gW.archive.size());
  for (uint32_t i = 0;; ++i) {
    r->members = int16_t(i + 1);
    if (!H_Cdvd_ArchiveEntryName(r, int32_t(i))) {
      r->members = int16_t(i);
      break;
    }
  }
  return r;
}

const EdCalls kFakes = {
    [] { log("fadeIn"); return 1; },
    [] { log("fadeOut"); return 1; },
    [] { return gW.fadeDone ? 1 : 0; },
    [](KwlnTask* parent, int32_t m) {
      log("movie " + std::to_string(m) + (parent ? std::string(" under ") + parent->name : ""));
      return gW.movie = kwlnTaskCreate(parent, "H_SfdPlay", 7383, idle, nullptr, nullptr);
    },
    [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
      log("clear " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a));
    },
    [](int32_t f) { return f == kEdFlagWhite && gW.white ? 1 : 0; },
    [] { return gW.scenario; },
    fake_request,
    [](HCdvdRequest*) { return gW.loaded ? 1 : 0; },
    H_Cdvd_ArchiveGetFile,
    [](HCdvdRequest*) { log("drop"); return 1; },
    [](uint8_t slot, GuestAddress image, GuestAddress buffer, uint32_t size) {
      gW.fonts[slot] = buffer ? std::string(static_cast<const char*>(qz_g2h(buffer)), size) : "";
      gW.fontBuffers[slot] = buffer;
      log("font " + std::to_string(slot) + (image ? " image" : ""));
      return buffer;
    },
    [](int32_t slot) {
      // As the font service does, the slot's own buffer is freed.
      if (gW.fontBuffers[slot]) sg_free(qz_g2h(gW.fontBuffers[slot]));
      gW.fontBuffers[slot] = 0;
      log("freeFont " + std::to_string(slot));
      return 1;
    },
    [](uint16_t b) { log("setFlags " + std::to_string(b)); return uint16_t(0); },
    [](uint16_t b) { log("clearFlags " + std::to_string(b)); return uint16_t(0); },
    [](GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress append) {
      EXPECT_EQ(append, 0u);
      const GuestAddress a = qz_h2g(H_Malloc(16));
      List& l = gW.lists[a];
      l.text = static_cast<const char*>(qz_g2h(text));
      l.slot = slot, l.palette = palette, l.effect = effect;
      gW.order.push_back(a);
      return a;
    },
    [](GuestAddress list) { return int32_t(gW.lists[list].text.size()) * kGlyphWidth; },
    [](GuestAddress list, int32_t x, int32_t y) { gW.lists[list].x = x, gW.lists[list].y = y; },
    [](GuestAddress list, float depth) { EXPECT_EQ(depth, 0.0f) << gW.lists[list].text; },
    [](GuestAddress list, uint32_t colour) { gW.lists[list].colour = colour; },
    [](GuestAddress list, int32_t mode) {
      gW.drawn.push_back(gW.lists[list].text + " " + std::to_string(mode));
      return 1;
    },
    [](GuestAddress list) {
      EXPECT_FALSE(gW.lists[list].released) << "released twice: " << gW.lists[list].text;
      gW.lists[list].released = true;
      return list;
    },
    [](const char* line) { gW.printed.push_back(line); },
};

std::vector<int> gAsserts;
void on_assert(const char* source, int line) {
  if (std::string(source).rfind("src/Main/OpEd/ed", 0) == 0) gAsserts.push_back(line);
}

void* camera_begin(void* camera) { return camera; }
void* camera_end(void* camera) { return camera; }

std::string archive_of(const std::string& table) {
  return PakBuilder()
      .member("ed_sr.tbl", table)
      .member("font_l.fnt", "FONT-LINE" + std::string(40, 'l'))
      .member("font_c.fnt", "FONT-CAPTION" + std::string(20, 'c'))
      .build();
}

class StaffRoll : public task_test::TaskTest {
 protected:
  void SetUp() override {
    // The engine base first: it clears the kernel's words that the task fixture then sets up.
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    TaskTest::SetUp();
    gW = World{};
    gAsserts.clear();
    Q_AssertObserve(on_assert);
    edUseCalls(&kFakes);
    engine2d_test::install(kFns);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    auto* camera = qz_guest_ptr<SgCamera>(kCamera);
    qz_fn_register_sig(kCameraFns, reinterpret_cast<const void*>(&camera_begin), "pp");
    qz_fn_register_sig(kCameraFns + 0x10, reinterpret_cast<const void*>(&camera_end), "pp");
    camera->beginUpdate = kCameraFns;
    camera->endUpdate = kCameraFns + 0x10;
    kwln::set_word(kwln::kMainCamera, kCamera);
  }
  void TearDown() override {
    end_roll();
    EXPECT_EQ(edSrWork(), nullptr);
    EXPECT_EQ(edScrollWork(), nullptr);
    EXPECT_EQ(edResWork(), nullptr);
    // Every block of the roll (work, table, font copies, word buffers) went back.
    EXPECT_EQ(sgtest::arena_live_with_hint(kEdSrAllocHint), 0);
    EXPECT_TRUE(gAsserts.empty());
    Q_AssertObserve(nullptr);
    kwln::set_word(kwln::kMainCamera, 0);
    engine2d_test::uninstall();
    edUseCalls(nullptr);
  }

  // Ends a roll still running with its task, which unbinds every part, and lets the command
  // forget it (a command that finds no roll starts one: that one is ended too).
  static void end_roll() {
    for (int i = 0; i < 2; ++i) {
      if (KwlnTask* t = kwlnTaskGetTaskByName("edsr")) {
        kwlnTaskDestroyWithHierarchy(t);
        for (int k = 0; k < 4; ++k) kwlnTaskMain();
      }
      if (edSrRunCredits() == 1) return;
    }
  }
  // One frame as the program runs it: the script calls the command, then the task pass.
  int32_t frame() {
    const int32_t r = edSrRunCredits();
    kwlnTaskMain();
    return r;
  }
  // Starts a roll over the table and runs it to the first frame of the credits.
  void start(const ParamTableBuilder& table) {
    gW.archive = archive_of(table.build());
    ASSERT_EQ(frame(), 0);
    gW.loaded = true;
    for (int i = 0; i < 4 && (!edSrWork() || edSrWork()->state != kEdSrCredits); ++i) ASSERT_EQ(frame(), 0);
    ASSERT_EQ(edSrWork()->state, kEdSrCredits);
  }
  static EdScrollWork* scroll() { return edScrollWork(); }
  // The list made for the word `text` (the latest when several).
  static List* word(const std::string& text) {
    for (auto it = gW.order.rbegin(); it != gW.order.rend(); ++it)
      if (gW.lists[*it].text == text) return &gW.lists[*it];
    return nullptr;
  }
  static const EdScrollRecord* record_of(const std::string& text) {
    for (const EdScrollRecord& r : scroll()->records)
      if ((r.flags & kEdRecordInUse) && r.count > 0 && gW.lists[r.words[0].list].text == text) return &r;
    return nullptr;
  }
};

// The log's lines that begin with `prefix`.
std::vector<std::string> only(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : gW.log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

// A long roll: a caption, its name, then filler lines with blank and half lines between, then the
// last line.
ParamTableBuilder long_roll(int filler) {
  ParamTableBuilder t;
  t.entry("STAFF").entry("Alpha Beta");
  t.caption().line().line().blank(2).half();
  for (int i = 0; i < filler; ++i) t.entry("line" + std::to_string(i)).line();
  return t.entry("END").line().end();
}

// ---- The table ----

TEST(ParamTableReader, UnpacksTheEntriesTextAndCommandsIntoOneAlignedBlock) {
  ASSERT_EQ(qz_guest_init(), 0);
  sgtest::open_engine_base(false);
  ParamTableBuilder b;
  b.header(0xABCD1234).entry("ab").entry("").entry("xyz").line().blank(3).half().end();
  const std::string image = b.build();
  ParamTable* t = func_00279940(image.data(), uint32_t(image.size()));
  ASSERT_NE(t, nullptr);
  const GuestAddress base = qz_h2g(t);
  EXPECT_EQ(t->header, 0xABCD1234u);
  EXPECT_EQ(brpParamReadWord1(t), 3);
  EXPECT_EQ(t->entries, base + 20);
  EXPECT_EQ(t->text, base + 32);  // five words and three entry words, on a multiple of 4
  EXPECT_EQ(t->text % 4, 0u);
  EXPECT_EQ(brpParamReadWord4(t) % 4, 0u);
  EXPECT_GE(brpParamReadWord4(t), t->text + 3 + 1 + 4);
  const std::vector<std::string> texts = {"ab", "", "xyz"};
  const std::vector<GuestAddress> at = {t->text, t->text + 3, t->text + 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(brpParamGetEntry(t, i), at[size_t(i)]);
    EXPECT_STREQ(static_cast<const char*>(qz_g2h(brpParamGetEntry(t, i))), texts[size_t(i)].c_str());
  }
  EXPECT_EQ(std::memcmp(qz_g2h(brpParamReadWord4(t)), "\x01\x03\x03\x04\x00", 5), 0);
  for (int n : {-1, 3, 1000}) EXPECT_EQ(brpParamGetEntry(t, n), 0u) << n;
  func_00279ac0(t);
  EXPECT_EQ(sgtest::arena_live_with_hint(kParamTableAllocHint), 0);
}

TEST(ParamTableReader, RefusesATableWhoseBlocksLieOutsideItsMember) {
  ASSERT_EQ(qz_guest_init(), 0);
  sgtest::open_engine_base(false);
  struct Case {
    const char* what;
    ParamTableBuilder table;
  };
  auto base = [] { return ParamTableBuilder().entry("one").entry("two").line().line().end(); };
  const std::vector<Case> cases = {
      {"command block past the end", base().field(1, 0x7FFFFFF0)},
      {"command size past the end", base().field(2, 0x1000)},
      {"entry count past the end", base().field(3, 0x10000)},
      {"size table past the end", base().field(4, 0xFFFFFFF0)},
      {"text block past the end", base().field(5, 0x8000)},
      {"text size past the end", base().field(6, 0xFFFFFFFF)},
      {"entry sizes beyond the text", base().size_byte(1, 200)},
  };
  for (const Case& c : cases) {
    const std::string image = c.table.build();
    EXPECT_EQ(func_00279940(image.data(), uint32_t(image.size())), nullptr) << c.what;
  }
  const std::string image = base().build();
  EXPECT_EQ(func_00279940(image.data(), 27), nullptr) << "shorter than its header";
  EXPECT_EQ(func_00279940(nullptr, 0), nullptr);
}

// ---- Start and resources ----

TEST_F(StaffRoll, TheCommandStartsTheTaskAndItsDrawTaskAndRequestsTheArchiveOfTheScenario) {
  struct Case {
    uint32_t scenario;
    bool white;
    const char* path;
    const char* clear;
  };
  for (const Case& c : {Case{0, true, "oped/ed_sr.bin", "clear 255,255,255,255"},
                        Case{0, false, "oped/ed_sr.bin", "clear 15,31,40,255"},
                        Case{1, false, "oped/ed_sr_f.bin", "clear 15,31,40,255"}}) {
    gW = World{};
    gW.scenario = c.scenario, gW.white = c.white;
    gW.archive = archive_of(long_roll(1).build());
    EXPECT_EQ(edSrRunCredits(), 0);
    KwlnTask* task = kwlnTaskGetTaskByName("edsr");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->parent, 0u);
    EXPECT_EQ(task->priority, kEdSrTaskPriority);
    const EdSrWork* w = edSrWork();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->task, qz_h2g(task));
    auto* draw = qz_guest_ptr<KwlnTask>(w->drawTask);
    EXPECT_STREQ(draw->name, "edsr draw");
    EXPECT_EQ(draw->priority, kEdSrDrawPriority);
    EXPECT_EQ(draw->parent, qz_h2g(task));
    EXPECT_EQ(w->state, kEdSrLoading);
    EXPECT_EQ(w->flags, kEdSrRunning);
    EXPECT_EQ(gW.log, (std::vector<std::string>{c.clear, std::string("request ") + c.path + " 1"})) << c.path;
    // Not loaded: the roll waits in state 0 and the command keeps the script waiting.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 0);
    EXPECT_EQ(edSrWork()->state, kEdSrLoading);
    EXPECT_EQ(edResCheckRequest(), kEdResBit);
    end_roll();
  }
}

TEST_F(StaffRoll, TheLoadedArchiveBecomesTheTableAndTheTwoFontsThenThePictureFadesIn) {
  gW.archive = archive_of(long_roll(1).build());
  frame();
  gW.loaded = true;
  gW.fadeDone = false;
  gW.log.clear();
  frame();  // the state step sees the request pending; the resources update converts it
  EXPECT_EQ(gW.log, (std::vector<std::string>{"font 6", "font 7", "drop"}));
  EXPECT_EQ(gW.fonts[6], "FONT-LINE" + std::string(40, 'l'));
  EXPECT_EQ(gW.fonts[7], "FONT-CAPTION" + std::string(20, 'c'));
  ASSERT_NE(edResGetStream(), nullptr);
  EXPECT_EQ(brpParamReadWord1(edResGetStream()), 4);
  EXPECT_EQ(edResWork()->loaded, kEdResBit);
  EXPECT_EQ(edSrWork()->state, kEdSrLoading);
  gW.log.clear();
  frame();
  EXPECT_EQ(gW.log, (std::vector<std::string>{"fadeIn"}));
  EXPECT_EQ(edSrWork()->state, kEdSrFadeIn);
  // The credits wait for the kernel fade.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(edSrWork()->state, kEdSrFadeIn);
  EXPECT_FALSE(edScrollIsRunning());
  gW.fadeDone = true;
  frame();
  EXPECT_EQ(edSrWork()->state, kEdSrCredits);
  EXPECT_TRUE(edScrollIsRunning());
}

TEST_F(StaffRoll, TheCreditsMovieIsTheEpiloguesOrTheMainStorysByTheFlag) {
  struct Case {
    uint32_t scenario;
    bool white;
    int movie;
  };
  for (const Case& c : {Case{0, true, 32}, Case{0, false, 33}, Case{1, true, 42}, Case{2, false, 42}}) {
    gW = World{};
    gW.scenario = c.scenario, gW.white = c.white;
    start(long_roll(1));
    EXPECT_EQ(only("movie"), std::vector<std::string>{"movie " + std::to_string(c.movie) + " under edsr"});
    EXPECT_EQ(edSrWork()->movieTask, qz_h2g(gW.movie));
    end_roll();
  }
}

// ---- Lines and words ----

TEST_F(StaffRoll, WordsAreSplitAtTabsAndSpacesAndPlacedFiftySevenPixelsIn) {
  ParamTableBuilder t;
  t.entry("ab\tcdef g").entry("  x  y").entry("\t").line().line().line().end();
  start(t);
  // The stand-in font is 8 pixels a byte.
  for (int i = 0; i < 40 && edSrWork()->scroll.nextEntry < 3; ++i) frame();
  const EdScrollRecord* first = record_of("ab");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->count, 3);
  const float x1[] = {0.0f, 16.0f + 40.0f, 16.0f + 40.0f + 32.0f + 10.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first->words[i].x, x1[i]);
    EXPECT_EQ(gW.lists[first->words[i].list].x, int32_t((x1[i] + 57.0f) * 16.0f));
  }
  const EdScrollRecord* second = record_of("x");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->count, 2);
  EXPECT_EQ(second->words[0].x, 20.0f);  // two leading spaces
  EXPECT_EQ(second->words[1].x, 20.0f + 8.0f + 20.0f);
  // A line of only blanks makes no word.
  EXPECT_EQ(gW.order.size(), 5u);
  // Each line is built between the font flag changes and restores them.
  std::vector<std::string> flags;
  for (const std::string& s : gW.log)
    if (s.rfind("setFlags", 0) == 0 || s.rfind("clearFlags", 0) == 0) flags.push_back(s);
  ASSERT_EQ(flags.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(flags.begin(), flags.begin() + 4),
            (std::vector<std::string>{"setFlags 1", "clearFlags 2", "clearFlags 1", "setFlags 2"}));
}

TEST_F(StaffRoll, ACaptionLineUsesSlotSevenAndTheLinesAfterItSlotSixAgain) {
  ParamTableBuilder t;
  t.entry("Director").entry("Name").entry("Other").caption().line().line().caption().line().end();
  start(t);
  for (int i = 0; i < 40 && !word("Other"); ++i) frame();
  ASSERT_NE(word("Other"), nullptr);
  struct Case {
    const char* text;
    int slot, palette;
  };
  for (const Case& c : {Case{"Director", 7, 1}, Case{"Name", 6, 0}, Case{"Other", 7, 1}}) {
    EXPECT_EQ(word(c.text)->slot, c.slot) << c.text;
    EXPECT_EQ(word(c.text)->palette, c.palette) << c.text;
    EXPECT_EQ(word(c.text)->effect, 0) << c.text;
  }
  EXPECT_EQ(gW.printed, (std::vector<std::string>{"caption\n", "regist string\n", "regist string\n", "caption\n",
                                                  "regist string\n"}));
}

TEST_F(StaffRoll, LinesEnterAtTheBottomScrollUpByTheSpeedAndAreReleasedAboveTheTop) {
  struct Case {
    uint32_t scenario;
    float v;
    int framesToNextLine;  // the next line is read once (line position - v) < 448
  };
  for (const Case& c : {Case{0, 2.1f, 11}, Case{1, 1.9864641f, 12}}) {
    gW = World{};
    gW.scenario = c.scenario;
    QzpcEeFloatModeScope mode;
    start(long_roll(30));
    // The first frame of the credits read the caption and its line at 448 and moved them by v.
    const EdScrollRecord* staff = record_of("STAFF");
    ASSERT_NE(staff, nullptr);
    float y = qzpc_ee_sub(448.0f, c.v);
    EXPECT_EQ(staff->y, y);
    List* staffList = &gW.lists[staff->words[0].list];
    EXPECT_EQ(staffList->y, qzpc_ee_ftoi(y * 8.0f));
    EXPECT_EQ(staffList->x, 57 * 16);
    EXPECT_EQ(staffList->colour, 0xFFFFFFFFu);
    EXPECT_EQ(word("Alpha"), nullptr) << "the next line is not yet due";
    int frames = 0;
    auto step = [&] {
      frame();
      ++frames;
      y = qzpc_ee_sub(y, c.v);
    };
    while (!word("Alpha") && frames < 30) step();
    EXPECT_EQ(frames, c.framesToNextLine);
    EXPECT_EQ(record_of("STAFF")->y, y);
    EXPECT_EQ(staffList->y, qzpc_ee_ftoi(y * 8.0f));
    EXPECT_NEAR(record_of("Alpha")->y - y, 24.0f, 0.001f);
    // Two blank lines (2 x 24) and a half line (12) open their gap before the next line.
    while (!word("line0") && frames < 100) step();
    ASSERT_NE(record_of("line0"), nullptr);
    EXPECT_NEAR(record_of("line0")->y - record_of("Alpha")->y, 24.0f + 48.0f + 12.0f, 0.001f);
    // A line is released once it would be more than 24 pixels above the top; its record is freed.
    while (!staffList->released && frames < 400) step();
    ASSERT_TRUE(staffList->released);
    EXPECT_LT(qzpc_ee_add(y, 24.0f), 0.0f);
    EXPECT_GE(qzpc_ee_add(qzpc_ee_add(y, c.v), 24.0f), 0.0f);
    EXPECT_EQ(record_of("STAFF"), nullptr);
    EXPECT_FALSE(word("Beta")->released);
    end_roll();
  }
}

// ---- The end of the roll ----

TEST_F(StaffRoll, TheLastLineDeceleratesToRestAtTwoHundredEightHoldsAndTheTextFadesOut) {
  struct Case {
    uint32_t scenario;
    float v;
    int hold;
  };
  for (const Case& c : {Case{0, 2.1f, 30}, Case{1, 1.9864641f, 60}}) {
    gW = World{};
    gW.scenario = c.scenario;
    QzpcEeFloatModeScope mode;
    start(long_roll(3));
    ASSERT_GE(test_support::frames_until([&] { return word("END") != nullptr; }, [&] { frame(); }, 1000,
                                         "the last line is read"),
              0);
    EXPECT_EQ(gW.log.back().rfind("clear", 0), std::string::npos) << "black only once the stop begins";
    List* end = word("END");
    const EdScrollRecord* last = record_of("END");
    EXPECT_EQ(scroll()->lastRecord, qz_h2g(last));
    // The stop begins in the next frame: the clear colour turns black.
    gW.log.clear();
    frame();
    EXPECT_EQ(gW.log, (std::vector<std::string>{"clear 0,0,0,255"}));
    EXPECT_EQ(scroll()->phase, 1);
    const float stopY = scroll()->stopY;
    ASSERT_GT(stopY, 208.0f);
    // Deceleration: the line's step shrinks each frame until it rests at y 208.
    std::vector<float> ys = {stopY, last->y};
    while (last->y != 208.0f && ys.size() < 400) {
      frame();
      ys.push_back(last->y);
    }
    ASSERT_EQ(last->y, 208.0f);
    const int decelerating = int(ys.size()) - 2;  // frames before the first frame at rest
    EXPECT_NEAR(decelerating, 2.0f * (stopY - 208.0f) / c.v, 2.0f);
    for (size_t i = 2; i + 1 < ys.size(); ++i) {
      EXPECT_LT(ys[i], ys[i - 1]) << i;
      EXPECT_LE(ys[i - 1] - ys[i], ys[i - 2] - ys[i - 1] + 0.001f) << i;
    }
    EXPECT_EQ(end->y, 208 * 8);
    // The hold: H frames at rest in full white (the first of them is the frame just run).
    int held = 1;
    for (; held < 200; ++held) {
      frame();
      if ((end->colour & 0xFF) != 255) break;
      EXPECT_EQ(last->y, 208.0f);
    }
    EXPECT_EQ(held, c.hold);
    // The fade: 45 frames of alpha truncate(k x 255 / 45) for k = 44 down to 0, on every line.
    std::vector<int> alphas = {int(end->colour & 0xFF)};
    while (edScrollIsRunning() && alphas.size() < 60) {
      frame();
      alphas.push_back(int(end->colour & 0xFF));
    }
    std::vector<int> want;
    for (int k = 44; k >= 0; --k) want.push_back(k * 255 / 45);
    want.push_back(0);  // the frame that ends the scroll
    EXPECT_EQ(alphas, want);
    EXPECT_EQ(end->colour >> 8, 0xFFFFFFu);
    EXPECT_FALSE(edScrollIsRunning());
    end_roll();
  }
}

TEST_F(StaffRoll, AfterTheTextTheRollWaitsForTheMovieFadesToDarkEndsAndLetsTheScriptGoOn) {
  start(long_roll(1));
  for (int i = 0; i < 400 && edScrollIsRunning(); ++i) EXPECT_EQ(frame(), 0);
  ASSERT_FALSE(edScrollIsRunning());
  gW.log.clear();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(), 0);
  EXPECT_EQ(edSrWork()->state, kEdSrCredits) << "the movie still plays";
  EXPECT_TRUE(gW.log.empty());
  kwlnTaskDestroyWithHierarchy(gW.movie);
  gW.fadeDone = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 0);
  EXPECT_EQ(gW.log, (std::vector<std::string>{"fadeOut"}));
  EXPECT_EQ(edSrWork()->state, kEdSrFadeOut);
  // The fade-out done, the task ends: its destroy releases the lines, the table and the fonts.
  gW.fadeDone = true;
  gW.log.clear();
  for (int i = 0; i < 4 && edSrWork(); ++i) EXPECT_EQ(frame(), 0);
  EXPECT_EQ(edSrWork(), nullptr);
  EXPECT_EQ(gW.log, (std::vector<std::string>{"freeFont 6", "freeFont 7"}));
  for (const auto& [a, l] : gW.lists) EXPECT_TRUE(l.released || l.text == "STAFF" || l.text == "Alpha" || l.text == "Beta") << l.text;
  EXPECT_TRUE(word("END")->released);
  // The command notices the end in its next call, then a new call starts a new roll.
  int answers = 0;
  while (frame() == 0 && answers < 5) ++answers;
  EXPECT_LE(answers, 2);
  gW.log.clear();
  gW.loaded = false;
  EXPECT_EQ(frame(), 0);
  EXPECT_NE(edSrWork(), nullptr);
  EXPECT_EQ(gW.log, (std::vector<std::string>{"clear 15,31,40,255", "request oped/ed_sr.bin 1"}));
}

TEST_F(StaffRoll, TheTextEndsBeforeTheMovieOrAfterItAndTheFadeOutWaitsForTheLaterOfTheTwo) {
  start(long_roll(1));
  // The movie ends first: the roll still waits for the text.
  kwlnTaskDestroyWithHierarchy(gW.movie);
  frame();
  gW.log.clear();
  int frames = 0;
  while (edScrollIsRunning() && frames < 400) {
    EXPECT_EQ(edSrWork()->state, kEdSrCredits);
    frame();
    ++frames;
  }
  EXPECT_TRUE(only("fade").empty());
  frame();
  EXPECT_EQ(only("fade"), std::vector<std::string>{"fadeOut"});
}

// ---- Faults ----

TEST_F(StaffRoll, AnUndefinedCommandIsPassedOverAndTheLinesAfterItStillShow) {
  ParamTableBuilder t;
  t.entry("one").entry("two").line().byte(9).byte(200).line().end();
  start(t);
  for (int i = 0; i < 40 && !word("two"); ++i) frame();
  ASSERT_NE(word("two"), nullptr);
  EXPECT_EQ(scroll()->lastRecord, qz_h2g(record_of("two")));
}

TEST_F(StaffRoll, ARollWithoutItsLastLineOrWithoutATableEndsInsteadOfScrollingForEver) {
  struct Case {
    const char* what;
    std::string table;
  };
  const std::vector<Case> cases = {
      {"end before the last entry", ParamTableBuilder().entry("a").entry("b").line().end().build()},
      {"more lines than entries", ParamTableBuilder().entry("a").line().line().line().build()},
      {"no end command", ParamTableBuilder().entry("a").entry("b").line().build()},
      {"a refused table", ParamTableBuilder().entry("a").line().end().field(5, 0x7FFFFFFF).build()},
  };
  for (const Case& c : cases) {
    gW = World{};
    gW.archive = archive_of(c.table);
    frame();
    gW.loaded = true;
    int frames = 0;
    while (edSrWork() && edSrWork()->state != kEdSrFadeOut && frames < 1000) {
      if (gW.movie && frames == 10) kwlnTaskDestroyWithHierarchy(gW.movie);
      frame();
      ++frames;
    }
    ASSERT_NE(edSrWork(), nullptr) << c.what;
    EXPECT_EQ(edSrWork()->state, kEdSrFadeOut) << c.what;
    EXPECT_LT(frames, 400) << c.what;
    end_roll();
  }
}

// ---- Drawing ----

TEST_F(StaffRoll, TheDrawTaskDrawsEveryWordWithFogOffAndRestoresTheFog) {
  engine2d_test::recorder().values[14] = 1;
  ParamTableBuilder t;
  t.entry("A B").line().entry("C").line().entry("D").line().end();
  start(t);
  gW.drawn.clear();
  engine2d_test::recorder().events.clear();
  frame();
  EXPECT_EQ(gW.drawn, (std::vector<std::string>{"A 1", "B 1"}));
  EXPECT_EQ(engine2d_test::recorder().events, (std::vector<std::string>{"get 14", "set 14=0", "set 14=1"}));
  EXPECT_EQ(engine2d_test::recorder().values[14], 1u);
  // Once the text has ended nothing is drawn, though the task still runs for the movie.
  ASSERT_GE(test_support::frames_until([] { return !edScrollIsRunning(); }, [&] { frame(); }, 1000, "the text ends"), 0);
  gW.drawn.clear();
  frame();
  EXPECT_TRUE(gW.drawn.empty());
}

// ---- From a script ----

// Engine blocks from the game heap, counted, for the script fixture's guest state.
int gLive = 0;
void* heap_allocate(uint32_t size, uint32_t) {
  void* p = H_Malloc(size);
  if (p) ++gLive;
  return p;
}
void heap_release(void* p) {
  if (p) --gLive;
  H_Free(p);
}

class EdSrScript : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    gW = World{};
    gLive = 0;
    qz_guest_write32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&heap_allocate), "pii"));
    qz_guest_write32(kSgFreeWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&heap_release), "vp"));
    edUseCalls(&kFakes);
    // Entry 468 holds a function address of the executable (here one of the fixture's); the
    // program's binding tables bind the staff roll's command to it.
    entry(468, script_test::kCommonFns + 8 * 468, 0);
    qzpc_apply_patches();
  }
  void TearDown() override {
    qz_guest_write32(kSgMallocWord, 0);
    qz_guest_write32(kSgFreeWord, 0);
    edUseCalls(nullptr);
    ScriptTest::TearDown();
  }
};

TEST_F(EdSrScript, AScriptWaitsAtCommand468UntilTheWholeStaffRollHasEndedTwice) {
  gW.archive = archive_of(long_roll(1).build());
  gW.loaded = true;
  ScriptBuilder s;
  s.proc("ending").comm(468).push_short(1).comm(script_test::kProbe).comm(468).push_short(2).comm(script_test::kProbe);
  s.end();
  ScrProcessRecord* r = start(s);
  ASSERT_NE(r, nullptr);
  for (int roll = 1; roll <= 2; ++roll) {
    int frames = 0, waitedWithoutRoll = 0;
    while (script_test::probes().size() < size_t(roll) && frames < 2000) {
      scrForceTraceCode(r);
      kwlnTaskMain();
      // The movie ends by itself a while after it starts.
      if (gW.movie && kwlnTaskExists(gW.movie) && frames % 300 == 299) kwlnTaskDestroyWithHierarchy(gW.movie);
      ++frames;
      if (script_test::probes().size() < size_t(roll) && !kwlnTaskGetTaskByName("edsr")) ++waitedWithoutRoll;
    }
    // The command notices the task's end in the next frame it runs.
    EXPECT_EQ(waitedWithoutRoll, 1);
    ASSERT_EQ(script_test::probes().size(), size_t(roll));
    EXPECT_EQ(script_test::probes().back().value, roll);
    // The script went on only once the roll had faded out and its task had gone.
    EXPECT_EQ(only("fadeOut").size(), size_t(roll));
    EXPECT_GT(frames, 200);
    // In the same frame the script went on to the next command 468, which starts the next roll.
    EXPECT_EQ(only("request").size(), 2u);
    EXPECT_EQ(kwlnTaskGetTaskByName("edsr") != nullptr, roll == 1);
  }
  EXPECT_EQ(gLive, 0) << "every block of both rolls went back";
}

}  // namespace ed_sr_test
