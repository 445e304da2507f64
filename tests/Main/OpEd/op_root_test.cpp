// The opening root over the real task system, its resources, logos and fade: the title modules,
// the kernel's fade, sound, movie, memory-card, configuration and set-up services are recording
// stand-ins; the archives are planted pak images walked by the file service's own member reader.
#include "Main/OpEd/op_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../Kernel/task_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/gm_root.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/hmalloc_import.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "pak_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "frame_bound.h"

namespace {

using Log = std::vector<std::string>;
Log gLog;
std::vector<int> gAsserts;

// ---- The outside world of the opening ----
struct World {
  int32_t bgm = -1;
  bool fadeDone = true;
  bool waitIntro = false, titleReady = false, waitTimer = false, menuIntro = false;
  std::vector<int32_t> movies;
  KwlnTask* movie = nullptr;
  KwlnTask* card = nullptr;
  KwlnTask* config = nullptr;
  KwlnTask* setup = nullptr;
  std::map<std::string, bool> loaded;  // archive loaded, by path
  std::map<std::string, std::string> archives;
  std::map<HCdvdRequest*, std::string> paths;
};
World gW;

void log(const std::string& s) { gLog.push_back(s); }
GuestAddress idle(KwlnTask*) { return 0; }
GuestAddress ends(KwlnTask*) { return kKwlnTaskEnd; }
KwlnTask* child(KwlnTask* parent, const char* name) { return kwlnTaskCreate(parent, name, 20, idle, nullptr, nullptr); }

const OpRootCalls kFakes = {
    [] { log("fadeIn"); return 1; }, [] { log("fadeOut"); return 1; },
    [](int16_t t) { log("fadeType " + std::to_string(t)); }, [](int16_t f) { log("fadeFrames " + std::to_string(f)); },
    [] { return gW.fadeDone ? 1 : 0; }, [] { return gW.bgm; },
    [](int32_t id) { log("bgm " + std::to_string(id)); gW.bgm = id; return 1; },
    [] { log("stopBgm"); gW.bgm = -1; },
    [](int32_t a, int32_t b, int32_t c, int32_t d) {
      log("cue " + std::to_string(a) + std::to_string(b) + std::to_string(c) + " " + std::to_string(d));
    },
    [](KwlnTask* p, int32_t m) { log("movie " + std::to_string(m)); gW.movies.push_back(m); return gW.movie = child(p, "H_SfdPlay"); },
    [](KwlnTask* p, int32_t op) { log("card " + std::to_string(op)); return gW.card = child(p, "mcProc"); },
    [](KwlnTask* p) { log("config"); return gW.config = child(p, "H_ConfigMenuDraw"); },
    [] {
      log("honpen");
      KwlnTask* t = kwlnTaskInitEx("HonpenFileSetup", 4207, 0, 3, ends, nullptr, nullptr);
      kwlnTaskAddChild(nullptr, t);
      return gW.setup = t;
    },
    [] {
      log("gojitudan");
      KwlnTask* t = kwlnTaskInitEx("GojitudanFileSetup", 4207, 0, 3, ends, nullptr, nullptr);
      kwlnTaskAddChild(nullptr, t);
      return gW.setup = t;
    },
    [] { log("initGameData"); }, [](uint32_t r) { log("result " + std::to_string(r)); },
    [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
      log("clear " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a));
    },
    [](void*) { log("titleInit"); }, [] { log("titleShutdown"); }, [] { log("titleStart"); },
    [] { log("titleStop"); }, [] { log("titleOutro"); }, [] { log("titleSkip"); },
    [] { return uint32_t(gW.titleReady); }, [] {}, [] { log("titleDraw"); },
    [](void*) { log("waitInit"); }, [] { log("waitShutdown"); }, [] { log("waitStart"); }, [] { log("waitStop"); },
    [] { log("waitSkip"); }, [] { log("waitOutro"); }, [] { return uint32_t(gW.waitIntro); },
    [] { return uint32_t(gW.waitTimer); }, [] {}, [] { log("waitDraw"); },
    [](void*) { log("menuInit"); }, [] { log("menuShutdown"); }, [] { log("menuStart"); }, [] { log("menuStop"); },
    [](int32_t n) { log("select " + std::to_string(n)); }, [](int32_t n) { log("select2 " + std::to_string(n)); },
    [] { log("showMain"); }, [] { log("showStory"); }, [] { return uint32_t(gW.menuIntro); }, [] {},
    [] { log("menuRasters"); }, [] { log("menuSprite"); },
};

// Requests over planted pak images; sets and rasters are small tagged blocks of the game heap.
HCdvdRequest* fake_request(const char* path, int32_t mode) {
  log(std::string("request ") + path + " " + std::to_string(mode));
  auto* r = static_cast<HCdvdRequest*>(H_Malloc(sizeof(HCdvdRequest)));
  std::memset(r, 0, sizeof *r);
  const std::string& image = gW.archives[path];
  auto* data = static_cast<uint8_t*>(H_Malloc(uint32_t(image.size()) + 256));
  std::memcpy(data, image.data(), image.size());
  std::memset(data + image.size(), 0, 256);
  r->data = qz_h2g(data);
  r->size = r->size2 = uint32_t(image.size());
  for (uint32_t i = 0;; ++i) {
    r->members = int16_t(i + 1);
    if (!H_Cdvd_ArchiveEntryName(r, int32_t(i))) {
      r->members = int16_t(i);
      break;
    }
  }
  gW.paths[r] = path;
  return r;
}
int32_t fake_loaded(HCdvdRequest* r) { return gW.loaded[gW.paths[r]] ? 1 : 0; }
int32_t fake_destroy(HCdvdRequest* r) {
  log("drop " + gW.paths[r]);
  return 1;
}
std::string tag(const void* p) { return std::string(static_cast<const char*>(p), 4); }
void* tagged(const void* member, const char* kind) {
  log(std::string(kind) + " " + tag(member));
  void* b = H_Malloc(8);
  std::memcpy(b, member, 4);
  return b;
}
BpTexSet* fake_set(const void* m, uint32_t) { return static_cast<BpTexSet*>(tagged(m, "set")); }
void* fake_raster(const void* m, uint32_t) { return tagged(m, "raster"); }
void fake_destroy_set(BpTexSet* s) { log("~set " + tag(s)); }
int fake_destroy_raster(void* r) {
  log("~raster " + tag(r));
  return 1;
}
const OpResServices kResFakes = {fake_request, fake_loaded, H_Cdvd_ArchiveGetFile, fake_destroy,
                                 fake_set,     fake_destroy_set, fake_raster,       fake_destroy_raster};

// Drawing: states and the first vertex's alpha of each triangle.
const OpDrawCalls kDrawFakes = {
    [](uint32_t s, uint32_t v) { log("rs " + std::to_string(s) + "=" + std::to_string(v)); },
    [](int32_t s, uint32_t v) { log("gs " + std::to_string(s) + "=" + std::to_string(v)); return 1; },
    [](SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
      log("tri " + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) + std::to_string(c) + " a" +
          std::to_string(int(v[0].a)));
    },
};

std::string archive(const char* prefix, int members) {
  PakBuilder p;
  for (int i = 0; i < members; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "%s%02d", prefix, i);
    p.member(std::string(t) + ".tmx", std::string(t) + std::string(60, 'x'));
  }
  return p.build();
}

void on_assert(const char* source, int line) {
  if (std::string(source).rfind("src/Main/OpEd/", 0) == 0) gAsserts.push_back(line);
}

class Opening : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    gLog.clear();
    gAsserts.clear();
    gW = World{};
    gW.archives[kOpResLogoPath] = archive("LG", 2);
    gW.archives[kOpResTitlePath] = archive("TI", 15);
    std::memset(qz_g2h(kOpRootWorkWord), 0, 4);
    qz_guest_write32(kDatLoadSuccessWord, 0);
    opRootSetMovieAlternationForTest(0);  // the first pass of a start-up plays the first movie
    Q_AssertObserve(on_assert);
    opRootUseCalls(&kFakes);
    opResUseServices(&kResFakes);
    opDrawUseCalls(&kDrawFakes);
    parent_ = kwlnTaskCreate(nullptr, "game root", 0, idle, nullptr, nullptr);
  }
  void TearDown() override {
    // An opening still alive ends with its task, which unbinds every part.
    if (op_ && kwlnTaskExists(op_)) {
      kwlnTaskDestroyWithHierarchy(op_);
      for (int i = 0; i < 4; ++i) kwlnTaskMain();
    }
    EXPECT_EQ(opRootWork(), nullptr);
    opRootUseCalls(nullptr);
    opResUseServices(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }

  KwlnTask* create() {
    KwlnTask* t = opRootCreateTask(parent_);
    EXPECT_NE(t, nullptr);
    op_ = t;
    return t;
  }
  OpWork* w() const { return opRootWork(); }
  // The pad service's records: the task pass copies them for each task it updates.
  static HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kWorkPads); }
  static void buttons(uint16_t held, uint16_t pressed, uint16_t repeat, uint16_t dir = 0, uint16_t dirRepeat = 0) {
    HPadRecord& p = pad();
    p.held = held, p.pressed = pressed, p.repeat = repeat, p.dir = dir, p.dirRepeat = dirRepeat;
  }
  // One pass of the task system; the log of that pass.
  static Log frame() {
    gLog.clear();
    kwlnTaskMain();
    return gLog;
  }
  // Frames until the mode becomes `mode` (at most `limit`); the count, or -1.
  // `trail_` gathers what those frames logged.
  int until(int32_t mode, int limit = 2000) {
    trail_.clear();
    for (int i = 1; i <= limit; ++i) {
      const Log f = frame();
      trail_.insert(trail_.end(), f.begin(), f.end());
      if (!w() || w()->mode == mode) return w() ? i : -1;
    }
    return -1;
  }
  // Frames while `done` does not hold (at most `limit`); the count, or -1 after a failure naming
  // the case and the step waited for.
  template <class Done>
  static int frames_until(Done done, int limit, const char* step) {
    return test_support::frames_until(done, [] { frame(); }, limit, step);
  }
  static bool has(const Log& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); }
  // From creation to the title screen with both archives loaded and the movie ended at once.
  void to_title() {
    gW.loaded[kOpResLogoPath] = gW.loaded[kOpResTitlePath] = true;
    ASSERT_GT(until(kOpModeMovie), 0);
    kwlnTaskDestroyWithHierarchy(gW.movie);
    ASSERT_GT(until(kOpModeTitle), 0);
  }
  void to_main_list() {
    to_title();
    buttons(0, kPadStart, kPadStart);
    frame();
    ASSERT_EQ(w()->mode, kOpModeStoryList);
    buttons(kPadCross, kPadCross, kPadCross);
    frame();
    buttons(0, 0, 0);
    ASSERT_GT(until(kOpModeMainList, 20), 0);
  }

  KwlnTask* parent_ = nullptr;
  KwlnTask* op_ = nullptr;
  Log trail_;
};

TEST_F(Opening, CreationBuildsBothTasksInitialisesThePartsAndRequestsTheLogos) {
  KwlnTask* t = create();
  ASSERT_NE(w(), nullptr);
  EXPECT_STREQ(t->name, "op");
  EXPECT_EQ(t->parent, qz_h2g(parent_));
  KwlnTask* draw = qz_guest_ptr<KwlnTask>(w()->drawTask);
  EXPECT_STREQ(draw->name, "op draw");
  EXPECT_EQ(draw->priority, 4207u);
  EXPECT_EQ(draw->parent, qz_h2g(t));
  EXPECT_EQ(draw->startDelay, 1);
  EXPECT_EQ(draw->destroyDelay, 2);
  EXPECT_EQ(qz_guest_read32(kOpRootWorkWord), qz_h2g(w()));
  const Log expected = {"titleInit", "waitInit", "menuInit", "clear 0,0,0,255", "fadeIn", "fadeType 5",
                        "fadeFrames 10", "request oped/op_logo.bin 1"};
  EXPECT_EQ(gLog, expected);
  EXPECT_EQ(w()->mode, kOpModeLogoLoad);
  EXPECT_EQ(w()->flags, kOpRootRunning);
  EXPECT_EQ(w()->cursor, 0);
  // The own fade starts fully covered in opaque black.
  EXPECT_EQ(w()->fade.direction, kOpFadeCover);
  EXPECT_EQ(w()->fade.counter, w()->fade.duration);
}

// A field leaves its own near clip plane on the main camera; the title starts with the one the
// start-up gave it (the reciprocal depth of its 2D draws follows it).
TEST_F(Opening, CreationPutsBackTheMainCamerasStartUpNearClipPlane) {
  constexpr GuestAddress kCamera = 0x1E80000;
  auto* camera = qz_guest_ptr<SgCamera>(kCamera);
  std::memset(camera, 0, sizeof(SgCamera));
  camera->farPlane = 25600.0f;
  camera->nearPlane = 100.0f;
  kwln::set_word(kwln::kMainCamera, kCamera);
  create();
  EXPECT_EQ(camera->nearPlane, kwln::kMainCameraNearClip);
  kwln::set_word(kwln::kMainCamera, 0);
}

TEST_F(Opening, LogosThenMovieThenTitleScreenAndTheMoviesAlternate) {
  create();
  gW.fadeDone = false;
  gW.loaded[kOpResLogoPath] = true;
  frame();  // the archive converts in the part updates; the kernel fade still runs
  EXPECT_EQ(w()->mode, kOpModeLogoLoad);
  gW.fadeDone = true;
  Log f = frame();
  EXPECT_EQ(w()->mode, kOpModeLogos);
  // Two logos: each a 20-frame fade in, 75 frames shown, a 20-frame fade out.
  const int logos = until(kOpModeMovieStart);
  EXPECT_GT(logos, 2 * (20 + 75 + 20));
  EXPECT_LT(logos, 2 * (20 + 75 + 20) + 10);
  f = frame();
  EXPECT_TRUE(has(f, "~raster LG00") && has(f, "~raster LG01") && has(f, "movie 35")) << testing::PrintToString(f);
  EXPECT_EQ(w()->mode, kOpModeMovie);
  EXPECT_EQ(frame(), Log{}) << "nothing draws while the movie plays";
  kwlnTaskDestroyWithHierarchy(gW.movie);
  ASSERT_GT(until(kOpModeTitleLoad, 5), 0);
  EXPECT_TRUE(has(gLog, "request oped/op_title.bin 1"));
  gW.loaded[kOpResTitlePath] = true;
  f = frame();  // converted in this frame's part updates: the title screen starts next frame
  EXPECT_TRUE(has(f, "set TI00") && has(f, "raster TI14"));
  f = frame();
  EXPECT_EQ(w()->mode, kOpModeTitle);
  for (const char* s : {"titleStart", "waitStart", "bgm 115"}) EXPECT_TRUE(has(f, s)) << s;
  EXPECT_EQ(w()->idleFrames, 0);

  // Idle restarts: the second pass plays movie 1, the third 35 again.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_GT(until(kOpModeIdleRestart), 0);
    ASSERT_GT(until(kOpModeLogoLoad), 0);
    ASSERT_GT(until(kOpModeMovie), 0);
    kwlnTaskDestroyWithHierarchy(gW.movie);
    ASSERT_GT(until(kOpModeTitle), 0);
  }
  EXPECT_EQ(gW.movies, (std::vector<int32_t>{35, 1, 35}));
  EXPECT_EQ(gAsserts, std::vector<int>{});
}

TEST_F(Opening, TheTitleScreenRestartsAfter450IdleFramesAndTheFade) {
  create();
  to_title();
  gLog.clear();
  buttons(kPadL3 | kPadR3 | kPadUp, 0, 0);  // held buttons do not count as input on the title screen
  const int idle = until(kOpModeIdleRestart);
  EXPECT_EQ(idle, 451);
  EXPECT_EQ(w()->restartMode, kOpModeTitle);
  EXPECT_EQ(w()->fade.direction, kOpFadeCover);
  const int fade = until(kOpModeLogoLoad);
  // The fade's first update ran in the frame the restart began; it reports running for 21 updates.
  EXPECT_EQ(fade, 21);
  const Log l = trail_;
  for (const char* s : {"stopBgm", "waitStop", "titleStop", "~set TI00", "~raster TI13", "request oped/op_logo.bin 1"})
    EXPECT_TRUE(has(l, s)) << s;
  EXPECT_FALSE(has(l, "menuStop"));
}

TEST_F(Opening, AButtonSkipsTheIntroAndAnotherOpensTheStoryList) {
  create();
  to_title();
  gW.waitIntro = gW.titleReady = gW.waitTimer = true;
  buttons(0, kPadCircle, kPadCircle);
  Log f = frame();
  EXPECT_TRUE(has(f, "waitSkip") && has(f, "titleSkip"));
  EXPECT_EQ(w()->mode, kOpModeTitle);
  gW.waitIntro = false;
  buttons(0, kPadL3, kPadL3);  // L3 is not one of the buttons that open the lists
  frame();
  EXPECT_EQ(w()->mode, kOpModeTitle);
  buttons(0, kPadStart, kPadStart);
  f = frame();
  const Log expected = {"menuStart", "waitOutro", "titleOutro", "cue 000 1", "bgm 54"};
  EXPECT_TRUE(std::search(f.begin(), f.end(), expected.begin(), expected.end()) != f.end()) << testing::PrintToString(f);
  EXPECT_EQ(w()->mode, kOpModeStoryList);
}

// Main list cursor moves by the repeat word with the hold at the ends.
TEST_F(Opening, HoldingADirectionStopsAtTheEndAndAFreshPressWraps) {
  create();
  to_main_list();
  ASSERT_EQ(w()->cursor, 0);
  struct Step {
    uint16_t held, repeat;
    int32_t cursor;
  };
  const Step steps[] = {{kPadDown, kPadDown, 1}, {kPadDown, kPadDown, 2}, {kPadDown, kPadDown, 3},
                        {kPadDown, kPadDown, 3}, {kPadDown, kPadDown, 3}, {0, 0, 3},
                        {kPadDown, kPadDown, 0}, {kPadUp, kPadUp, 3},   {kPadUp, kPadUp, 2},
                        {kPadUp, kPadUp, 1},     {kPadUp, kPadUp, 0},   {kPadUp, kPadUp, 0}};
  int i = 0;
  for (const Step& s : steps) {
    buttons(s.held, 0, s.repeat);
    frame();
    EXPECT_EQ(w()->cursor, s.cursor) << "step " << i++;
  }
  // The stick's words move the cursor the same way.
  buttons(0, 0, 0);
  frame();
  buttons(0, 0, 0, kPadDown, kPadDown);
  Log f = frame();
  EXPECT_EQ(w()->cursor, 1);
  EXPECT_TRUE(has(f, "cue 000 0") && has(f, "select 1"));
}

TEST_F(Opening, OnTheListsADirectionHeldIsInputButL3OrR3AloneIsNot) {
  create();
  to_main_list();
  w()->idleFrames = 300;
  buttons(kPadL3 | kPadR3, 0, 0);
  frame();
  EXPECT_EQ(w()->idleFrames, 301);
  buttons(0, 0, 0, kPadLeft);
  frame();
  EXPECT_EQ(w()->idleFrames, 0);
  buttons(0, 0, 0);
  w()->idleFrames = 449;
  frame();
  EXPECT_EQ(w()->mode, kOpModeMainList);
  frame();
  EXPECT_EQ(w()->mode, kOpModeIdleRestart);
  ASSERT_GT(until(kOpModeLogoLoad), 0);
  EXPECT_TRUE(has(trail_, "menuStop"));
}

TEST_F(Opening, ACancelledCardScreenReturnsToTheMainListWithItsMusicAgain) {
  create();
  to_main_list();
  qz_guest_write32(kDatLoadSuccessWord, 1);
  qz_guest_write32(kHmallocImportModeWord, 1);
  gW.fadeDone = false;
  buttons(kPadCross, kPadCross, kPadCross);
  Log f = frame();
  EXPECT_TRUE(has(f, "fadeOut") && has(f, "fadeFrames 20") && has(f, "stopBgm"));
  EXPECT_EQ(w()->mode, kOpModeLoadFade);
  buttons(0, 0, 0);
  frame();
  EXPECT_EQ(w()->mode, kOpModeLoadFade);
  gW.fadeDone = true;
  f = frame();
  EXPECT_TRUE(has(f, "card 0"));
  EXPECT_EQ(w()->mode, kOpModeCard);
  EXPECT_EQ(qz_guest_read32(kDatLoadSuccessWord), 0u);
  EXPECT_EQ(qz_guest_read32(kHmallocImportModeWord), 0u);
  // While the card screen runs only the logo, wait screen and fade parts draw.
  f = frame();
  EXPECT_TRUE(has(f, "waitDraw"));
  for (const char* s : {"menuRasters", "menuSprite", "titleDraw"}) EXPECT_FALSE(has(f, s)) << s;
  kwlnTaskDestroyWithHierarchy(gW.card);
  ASSERT_GT(until(kOpModeBackFromCard, 5), 0);
  EXPECT_TRUE(has(trail_, "fadeIn") && has(trail_, "fadeFrames 20"));
  f = frame();
  EXPECT_TRUE(has(f, "bgm 54"));
  EXPECT_EQ(w()->mode, kOpModeMainList);
}

TEST_F(Opening, ALoadedSaveEndsTheOpeningWithResultOne) {
  create();
  to_main_list();
  buttons(kPadCross, kPadCross, kPadCross);
  frame();
  buttons(0, 0, 0);
  ASSERT_GT(until(kOpModeCard, 5), 0);
  qz_guest_write32(kDatLoadSuccessWord, 1);
  kwlnTaskDestroyWithHierarchy(gW.card);
  gLog.clear();
  for (int i = 0; i < 8; ++i) kwlnTaskMain();
  EXPECT_TRUE(has(gLog, "result 1"));
  EXPECT_FALSE(has(gLog, "fadeIn"));
  EXPECT_FALSE(kwlnTaskExists(op_));
  EXPECT_EQ(qz_guest_read32(kOpRootWorkWord), 0u);
}

TEST_F(Opening, NewGameEndsWithResultZeroOnceTheKernelFadeOutIsDone) {
  create();
  to_main_list();
  buttons(0, 0, kPadDown);
  frame();
  ASSERT_EQ(w()->cursor, 1);
  gW.fadeDone = false;
  buttons(kPadCross, kPadCross, kPadCross);
  Log f = frame();
  EXPECT_TRUE(has(f, "result 0") && has(f, "fadeOut") && has(f, "fadeFrames 20"));
  EXPECT_FALSE(has(f, "stopBgm"));
  EXPECT_EQ(w()->mode, kOpModeNewGame);
  buttons(0, 0, 0);
  frame();
  EXPECT_TRUE(kwlnTaskExists(op_));
  gW.fadeDone = true;
  gLog.clear();
  for (int i = 0; i < 5; ++i) kwlnTaskMain();
  EXPECT_FALSE(kwlnTaskExists(op_));
  EXPECT_FALSE(has(gLog, "stopBgm"));
  for (const char* s : {"titleShutdown", "waitShutdown", "menuShutdown", "~set TI00"}) EXPECT_TRUE(has(gLog, s)) << s;
  EXPECT_EQ(qz_guest_read32(kOpRootWorkWord), 0u);
}

TEST_F(Opening, ConfigurationAndBothStoryChoicesReturnToTheMainList) {
  create();
  to_main_list();
  buttons(0, 0, kPadUp);  // 0 -> 3 (wraps), then 3 -> 2
  frame();
  buttons(0, 0, 0);
  frame();
  buttons(0, 0, kPadUp);
  frame();
  ASSERT_EQ(w()->cursor, 2);
  buttons(kPadCross, kPadCross, kPadCross);
  frame();
  buttons(0, 0, 0);
  EXPECT_EQ(w()->mode, kOpModeConfigStart);
  Log f = frame();
  EXPECT_TRUE(has(f, "config"));
  EXPECT_EQ(w()->mode, kOpModeConfig);
  frame();
  EXPECT_EQ(w()->mode, kOpModeConfig);
  kwlnTaskDestroyWithHierarchy(gW.config);
  ASSERT_GT(until(kOpModeBackFromConfig, 5), 0);
  frame();
  EXPECT_EQ(w()->mode, kOpModeMainList);

  for (const int story : {0, 1}) {
    SCOPED_TRACE(story);
    buttons(0, 0, kPadUp);  // to item 3, the story list
    frame();
    buttons(0, 0, 0);
    frame();
    for (int moves = 0; w()->cursor != 3; ++moves) {
      ASSERT_LT(moves, 4) << "the cursor never reached the story list";
      buttons(0, 0, kPadDown);
      frame();
      buttons(0, 0, 0);
      frame();
    }
    buttons(kPadCross, kPadCross, kPadCross);
    f = frame();
    EXPECT_TRUE(has(f, "showStory") && has(f, "select2 0"));
    ASSERT_EQ(w()->mode, kOpModeStoryList);
    buttons(0, 0, 0);
    frame();
    if (story == 1) {
      buttons(0, 0, kPadDown);
      frame();
      buttons(0, 0, 0);
      frame();
    }
    buttons(kPadCross, kPadCross, kPadCross);
    f = frame();
    buttons(0, 0, 0);
    EXPECT_TRUE(has(f, story == 0 ? "honpen" : "gojitudan"));
    EXPECT_EQ(w()->mode, kOpModeStorySetup);
    const int n = until(kOpModeMainList, 10);
    EXPECT_GT(n, 0);
    for (const char* s : {"initGameData", "showMain", "select 0"}) EXPECT_TRUE(has(trail_, s)) << s;
    EXPECT_EQ(w()->cursor, 0);
    EXPECT_EQ(w()->setupTask, 0u);
  }
}

// An opening ended during the logos destroys only the logo rasters it made. The game heap's
// blocks need not be zeroed (QZPC_HEAP_ZERO=0): a part bound over stale words destroys none.
TEST_F(Opening, EndedBeforeItsTitleLoadedItDestroysOnlyWhatItMade) {
  create();
  gW.loaded[kOpResLogoPath] = true;
  frame();
  frame();
  ASSERT_EQ(w()->mode, kOpModeLogos);
  gLog.clear();
  kwlnTaskDestroyWithHierarchy(op_);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  Log destroyed;
  for (const std::string& s : gLog)
    if (s[0] == '~') destroyed.push_back(s);
  EXPECT_EQ(destroyed, (Log{"~raster LG00", "~raster LG01"}));
  EXPECT_EQ(opRootWork(), nullptr);
  EXPECT_EQ(opResWork(), nullptr);
  EXPECT_EQ(opLogoWork(), nullptr);
  EXPECT_EQ(opFadeWork(), nullptr);

  auto* stale = static_cast<OpResWork*>(H_Malloc(sizeof(OpResWork)));
  std::memset(stale, 0x01, sizeof *stale);  // words 0x01010101: inside guest memory
  opResInit(stale);
  gLog.clear();
  opResDestroyTitle();
  opResShutdown();
  EXPECT_EQ(gLog, Log{});
}

// ---- The opening fade ----
class Fade : public Opening {
 protected:
  void SetUp() override {
    Opening::SetUp();
    part_ = static_cast<OpFadeWork*>(H_Malloc(sizeof(OpFadeWork)));
    std::memset(part_, 0xCD, sizeof *part_);
    opFadeInit(part_);
  }
  void TearDown() override {
    opFadeShutdown();
    Opening::TearDown();
  }
  float alpha() const { return part_->quad.v[0].a; }
  OpFadeWork* part_ = nullptr;
};

TEST_F(Fade, ATwentyFrameFadeCoversInTwentyStepsAndRunsFor21Updates) {
  opFadeStart(20);
  opFadeStartIn();
  int running = 0;
  std::vector<float> alphas;
  for (int i = 0; i < 25; ++i) {
    if (opFadeIsRunning()) ++running;
    opFadeUpdate();
    alphas.push_back(alpha());
  }
  EXPECT_EQ(running, 21);
  // Step k: 255 x (k / 20) truncated, with the console's division and multiplication.
  for (int k = 1; k <= 20; ++k) {
    const float f = qzpc_ee_div(float(k), 20.0f);
    EXPECT_EQ(alphas[size_t(k - 1)], float(qzpc_ee_ftoi(255.0f * f))) << k;
  }
  EXPECT_EQ(alphas[19], 255.0f);
  opFadeStartOut();
  opFadeUpdate();
  EXPECT_EQ(alpha(), float(qzpc_ee_ftoi(255.0f * qzpc_ee_sub(1.0f, qzpc_ee_div(1.0f, 20.0f)))));
}

TEST_F(Fade, JumpsAndAZeroDurationAndAHalfAlphaColour) {
  opFadeStart(20);
  opFadeIn();
  EXPECT_FALSE(opFadeIsRunning());
  opFadeUpdate();
  EXPECT_EQ(alpha(), 255.0f);
  opFadeOut();
  opFadeUpdate();
  EXPECT_EQ(alpha(), 0.0f);
  EXPECT_FALSE(opFadeIsRunning());
  // Before any logo start the duration is 0: a started fade acts at once and stops next update.
  struct Zero {
    const char* what;
    void (*start)();
    float alpha;
  };
  for (const Zero& z : {Zero{"towards the colour", opFadeStartIn, 255.0f}, Zero{"away from the colour", opFadeStartOut, 0.0f}}) {
    opFadeStart(0);
    z.start();
    EXPECT_TRUE(opFadeIsRunning()) << z.what;
    opFadeUpdate();
    EXPECT_EQ(alpha(), z.alpha) << z.what;
    EXPECT_FALSE(opFadeIsRunning()) << z.what;
  }
  const uint8_t grey[4] = {10, 20, 30, 128};
  opFadeSetColor(grey);
  opFadeStart(20);
  opFadeIn();
  opFadeUpdate();
  EXPECT_EQ(alpha(), 128.0f);
  EXPECT_EQ(part_->quad.v[2].r, 10.0f);
  gLog.clear();
  opFadeDraw();
  const Log expected = {"rs 8=0", "gs 3=464891", "gs 2=68", "rs 1=0", "tri 4:012 a128", "tri 4:023 a128"};
  Log draws;
  for (const std::string& s : gLog)
    if (s != "rs 6=0" && s != "rs 9=2") draws.push_back(s);
  EXPECT_EQ(draws, expected);
  EXPECT_TRUE(has(gLog, "rs 6=0") && has(gLog, "rs 9=2"));
}

// ---- The logos ----
// The first logo shows until a button is triggered or for 75 updates; the second still shows
// from its own fade-in.
struct LogoCase {
  const char* what;
  int pressOn;  // the shown update in which a button is triggered (0: none)
  int shown;    // the updates of the showing phase, and its shown frames when the fade-out starts
};
void PrintTo(const LogoCase& c, std::ostream* os) { *os << c.what; }
class Logos : public Opening, public testing::WithParamInterface<LogoCase> {};

TEST_P(Logos, TheFirstShowsUntilAPressOrFor75UpdatesAndTheSecondStillFadesIn) {
  const LogoCase& c = GetParam();
  create();
  gW.loaded[kOpResLogoPath] = true;
  frame();
  frame();
  ASSERT_EQ(w()->mode, kOpModeLogos);
  OpLogoWork& logo = w()->logo;
  ASSERT_GE(frames_until([&] { return logo.phase != kOpLogoFadingIn; }, 100, "the first logo's fade-in ends"), 0);
  ASSERT_EQ(logo.phase, kOpLogoShowing);
  int updates = 0;
  while (logo.phase == kOpLogoShowing && updates < 200) {
    ++updates;
    if (updates == c.pressOn) buttons(0, kPadCross, 0);
    frame();
    buttons(0, 0, 0);
  }
  EXPECT_EQ(updates, c.shown);
  EXPECT_EQ(logo.phase, kOpLogoFadingOut);
  EXPECT_EQ(logo.shownFrames, c.shown);
  const int n = frames_until([&] { return logo.logo != 0; }, 100, "the second logo starts");
  ASSERT_GE(n, 0);
  EXPECT_EQ(n, 21);
  EXPECT_EQ(logo.phase, kOpLogoFadingIn);
  // The second logo draws its own raster over a full-screen quad.
  Log f = frame();
  const std::string raster = "rs 1=" + std::to_string(w()->res.logoRasters[1]);
  EXPECT_TRUE(has(f, raster)) << testing::PrintToString(f);
  EXPECT_EQ(logo.quad.v[2].x, 640.0f);
  EXPECT_EQ(logo.quad.v[2].y, 448.0f);
  EXPECT_EQ(logo.quad.v[2].u, 0.625f);
  EXPECT_EQ(logo.quad.v[2].v, 0.875f);
}

INSTANTIATE_TEST_SUITE_P(Opening, Logos,
                         testing::Values(LogoCase{"APressInTheThirdShownUpdate", 3, 3}, LogoCase{"NoPress", 0, 75}),
                         [](const testing::TestParamInfo<LogoCase>& i) { return std::string(i.param.what); });

// ---- Resources ----
TEST_F(Opening, TitleMembersBecomeTheSetAndFourteenRastersAndAMissingMemberLeavesAGap) {
  create();
  gW.archives[kOpResTitlePath] = archive("TI", 10);  // members 10 to 14 are missing
  opResRequestTitle();
  EXPECT_NE(opResCheckRequestTitle(), 0u);
  opResRequestTitle();  // asked twice: the assertion hook hears of it
  EXPECT_EQ(gAsserts.size(), 1u);
  gW.loaded[kOpResTitlePath] = true;
  gLog.clear();
  opResUpdate();
  EXPECT_EQ(opResCheckRequestTitle(), 0u);
  EXPECT_EQ(gLog.front(), "set TI00");
  EXPECT_TRUE(has(gLog, "raster TI09"));
  EXPECT_TRUE(has(gLog, "drop oped/op_title.bin"));
  EXPECT_EQ(w()->res.loaded & kOpResTitle, kOpResTitle);
  EXPECT_EQ(tag(opResGetTitleRaster(0)), "TI01");
  EXPECT_EQ(opResGetTitleRaster(9), nullptr);
  EXPECT_EQ(opResGetTitleRaster(14), nullptr);
  EXPECT_EQ(tag(opResGetTitleSprite(0)), "TI00");
  gLog.clear();
  opResDestroyTitle();
  EXPECT_EQ(std::count_if(gLog.begin(), gLog.end(), [](const std::string& s) { return s.rfind("~raster", 0) == 0; }), 9);
  EXPECT_TRUE(has(gLog, "~set TI00"));
  EXPECT_EQ(w()->res.loaded & kOpResTitle, 0u);
}

// ---- The real title menu under the root ----
// A title set of 36 blank frames: what the title menu's images are made from.
BpTexSet* blank_set(const void* m, uint32_t) {
  log("set " + tag(m));
  constexpr int kFrames = 36;
  auto* block = static_cast<uint8_t*>(H_Malloc(20 + 44 * kFrames));
  std::memset(block, 0, 20 + 44 * kFrames);
  auto* set = reinterpret_cast<BpTexSet*>(block);
  std::memcpy(&set->unused, m, 4);
  set->frames = qz_h2g(block + 20);
  set->frameCount = kFrames;
  auto* frames = reinterpret_cast<BpTexFrame*>(block + 20);
  for (int i = 0; i < kFrames; ++i) frames[i].set = qz_h2g(set), frames[i].width = 10, frames[i].height = 10;
  return set;
}

TEST_F(Opening, TheTitleMenuPlaysItsIntroThenFollowsTheListsAndCursorTheRootChooses) {
  // The tables outlive the test body: the fixture's TearDown still ends the opening through them
  // (tables on this function's stack left the destroy calls jumping into a dead frame).
  static OpRootCalls calls;
  calls = kFakes;
  const OpRootCalls& own = opRootOwnCalls();
  calls.menu_init = own.menu_init, calls.menu_shutdown = own.menu_shutdown, calls.menu_start = own.menu_start;
  calls.menu_stop = own.menu_stop, calls.menu_select = own.menu_select, calls.menu_select_second = own.menu_select_second;
  calls.menu_show_main = own.menu_show_main, calls.menu_show_story = own.menu_show_story;
  calls.menu_intro_playing = own.menu_intro_playing, calls.menu_update = own.menu_update;
  calls.menu_draw_rasters = own.menu_draw_rasters, calls.menu_draw_sprite = own.menu_draw_sprite;
  opRootUseCalls(&calls);
  static OpResServices res;
  res = kResFakes;
  res.tex_set_build = blank_set;
  opResUseServices(&res);
  create();
  to_title();
  EXPECT_EQ(opMenuWork(), reinterpret_cast<OpMenuWork*>(w()->menu));
  EXPECT_FALSE(opMenuWork()->flags & kOpMenuRunning);
  buttons(0, kPadStart, kPadStart);
  frame();
  buttons(0, 0, 0);
  ASSERT_EQ(w()->mode, kOpModeStoryList);
  EXPECT_TRUE(opMenuIsIntroPlaying());
  // While the intro plays the story list takes no input.
  buttons(0, 0, kPadDown);
  frame();
  EXPECT_EQ(opMenuWork()->storyCursor, 0);
  for (int i = 0; i < 40 && opMenuIsIntroPlaying(); ++i) frame();
  EXPECT_FALSE(opMenuIsIntroPlaying());
  // The draw task draws the background (its glow triangle among it) and the story list.
  const Log f = frame();
  EXPECT_TRUE(has(f, "tri 3:012 a0"));
  EXPECT_EQ(opMenuWork()->storyCursor, 1);
  buttons(0, 0, 0);
  frame();
  buttons(0, 0, kPadUp);
  frame();
  buttons(kPadCross, kPadCross, kPadCross);
  frame();
  buttons(0, 0, 0);
  ASSERT_GT(until(kOpModeMainList, 20), 0);
  EXPECT_TRUE(opMenuWork()->flags & kOpMenuMainShown);
  EXPECT_EQ(opMenuWork()->mainCursor, 0);
  buttons(0, 0, kPadDown);
  frame();
  buttons(0, 0, 0);
  EXPECT_EQ(opMenuWork()->mainCursor, 1);
  // The idle restart stops the menu; its lists start again from the story list.
  w()->idleFrames = 450;
  ASSERT_GT(until(kOpModeLogoLoad), 0);
  EXPECT_FALSE(opMenuWork()->flags & (kOpMenuRunning | kOpMenuMainShown));
  EXPECT_EQ(opMenuWork()->mainCursor, 0);
}

}  // namespace
