// The pause menu's status screen over the kernel's task system: the root's
// banner and its page turns, the member page's load, entry, input and slides,
// the Semblan page's phases and input, the header's three modes, the social
// panel's sprites and the figure image's two quads. Drawings are recorded by
// value through the status and card services; the menu animation task is a
// plain task whose state and shown flag the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "camp_card_standins.h"
#include "camp_fixture.h"
#include "camp_picture_standins.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

using namespace camp_test;

namespace {

// Two distinct guest addresses, compared by value in the stubs, so a finished texture cannot be
// mistaken for a load that is still running.
constexpr GuestAddress kFigure = 0x1A00400, kFigureLoad = 0x1A00500;
int gWide = 0;
// Switches the figure's load between running and finished. SetUp clears it, so a page stays in its
// loading state until a test sets this.
bool gFigureDone = false;

std::string n(float v) { return card_num(v); }
void out(const std::string& s) { gOut.push_back(s); }

// The OR of the three arguments is zero only when each of them is zero, so one check covers bank,
// channel and set, and the record needs just the cue number.
void st_cue(int32_t bank, int32_t channel, int32_t set, int32_t number) {
  EXPECT_EQ(bank | channel | set, 0);
  out("cue " + std::to_string(number));
}
int st_wide() { return gWide; }
GuestAddress st_request(const char* name, int32_t line) {
  out(std::string("load ") + name + " " + std::to_string(line));
  return kFigureLoad;
}
// The done flag and the result change together: while the load runs the page gets 0 for both and
// has to ask again, and once it is finished it gets kFigure.
GuestAddress st_take(GuestAddress load, int32_t* done) {
  EXPECT_EQ(load, kFigureLoad);
  *done = gFigureDone;
  return gFigureDone ? kFigure : 0;
}
int32_t st_drop(HCdvdRequest*) { return out("drop"), 0; }
// Records 1 when the host pointer converts back to kFigure, so destroying some other texture shows
// up as "~texture 0".
int st_destroy(void* t) { return out("~texture " + std::to_string(qz_h2g(t) == kFigure)), 1; }
// Records 1 when the load handed over is the one st_request gave out. It returns null because no
// task is made here; the record alone proves the handover.
KwlnTask* st_free_later(GuestAddress load, HCdvdRequest*) {
  out("free later " + std::to_string(load == kFigureLoad));
  return nullptr;
}
// The trailing 1 or 0 tells whether the texture drawn was kTexture, which is what picture_ready
// puts into the root menu's picture.
void st_picture(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t w, int32_t h, GuestAddress t) {
  char b[96];
  std::snprintf(b, sizeof b, "picture %s,%s z%s %08X %08X %dx%d %d", n(x).c_str(), n(y).c_str(), n(depth).c_str(), rgba,
                edge, w, h, t == kTexture);
  out(b);
}
// Depth and alpha are checked here because they stay fixed in these tests, which leaves the
// position as the one thing the expected strings have to follow.
void st_figure(GuestAddress t, float x, float y, float depth, int32_t alpha) {
  EXPECT_EQ(t, kFigure);
  EXPECT_EQ(depth, 105.0f);
  EXPECT_EQ(alpha, 255);
  out("figure " + n(x) + "," + n(y));
}
void st_social(int32_t member, float x, float y, int32_t fade) {
  EXPECT_EQ(member, 1);
  EXPECT_EQ(y, 0.0f);
  out("social " + n(x) + " f" + std::to_string(fade));
}
void st_page(float x, float y, float depth, DatSemblan*, int32_t mode, int32_t step, int32_t fade) {
  EXPECT_EQ(x + y, 0.0f);
  EXPECT_EQ(depth, 100.0f);
  out("page " + std::to_string(mode) + " s" + std::to_string(step) + " f" + std::to_string(fade));
}
// Three different ranks for the three stats, so a panel row that reads the wrong stat draws a
// different frame or marker position.
int32_t st_level(int32_t stat, int32_t member) {
  EXPECT_EQ(member, 1);
  return stat == 0 ? 1 : stat == 1 ? 3 : 6;
}
// Another member would give -1, which would then appear in the recorded number text instead of
// 4321.
int32_t st_exp(int32_t member) { return member == 1 ? 4321 : -1; }
// The entries are matched to the struct by position, so their order must follow the declaration of
// CampStatusServices.
const CampStatusServices kStatus = {st_cue,     st_wide,   st_request, st_take, st_drop,  st_destroy, st_free_later,
                                    st_picture, st_figure, st_social,  st_page, st_level, st_exp};

// Writes the depth into the record, since the header and the panel draw at different depths. The
// scale is added only when it is not zero, so a missing "s" part means the sprite was drawn
// unscaled.
void sprite_any_depth(const CampCardSprite& c) {
  std::string s = card_set_name(c.set) + " " + std::to_string(c.frame) + " " + n(c.x) + "," + n(c.y) + " f" +
                  std::to_string(c.fade) + " z" + n(c.depth);
  if (c.scale) s += " s" + std::to_string(c.scale);
  out(s);
}
int32_t number_text(float x, float y, float z, int32_t alpha, int32_t font, const char* t, int32_t flags) {
  out("num " + std::string(t) + " " + n(x) + "," + n(y) + " z" + n(z) + " a" + std::to_string(alpha) + " " +
      std::to_string(font) + " " + std::to_string(flags));
  return 0;
}
// Starts from kRecording and replaces the sprite call alone; the other card calls, such as those
// behind the "card 17" lines, keep their usual records.
CampCardServices cards() {
  CampCardServices c = kRecording;
  c.sprite = sprite_any_depth;
  return c;
}
const CampCardServices kCards = cards();
const CampStatServices kNumbers = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, number_text};

// Discards the Semblan display's pictures, so they do not mix with the "picture" lines that
// st_picture records.
void no_picture(float, uint32_t, int32_t, float, float, int32_t, int32_t, GuestAddress) {}

// Swapping leaves gOut empty, so two calls in a row never report the same drawing twice.
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// Keeps the entries that start with the prefix, in their recorded order. It compares text, not
// whole words: "R1" would also pick up "R10" entries.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}

class CampStatusTest : public CampTest {
 protected:
  // The base SetUp has to run first, because root_ is the parent of the menu animation task made
  // below.
  void SetUp() override {
    CampTest::SetUp();
    h_campUseStatusServices(&kStatus);
    h_campUseCardServices(&kCards);
    h_campUseStatServices(&kNumbers);
    h_campUseSemblanDispServices(&kPictureStandIns, no_picture);
    gOut.clear();
    gWide = 0;
    gFigureDone = false;
    datSetScenarioMode(0);
    // The menu animation task: idle, its shown flag set by the test.
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    // The status code finds the animation task through this global, so the screens it asks for
    // arrive in anim_->screen, where the tests read them.
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);  // what each task's update reads
  }
  void TearDown() override {
    h_campUseStatusServices(nullptr);
    h_campUseCardServices(nullptr);
    h_campUseStatServices(nullptr);
    h_campUseSemblanDispServices(nullptr, nullptr);
    CampTest::TearDown();
  }
  // The menu animation task finishes whatever was asked and shows its screen.
  void shown() { anim_->state = 0, anim_->shown = 1; }
  // One frame with these buttons newly pressed.
  Names frame(uint16_t pressed = 0, uint16_t dir = 0) {
    pad_->pressed = pressed, pad_->dirPressed = dir;
    // Drops whatever was recorded between frames, for example by a direct kwlnTaskDestroy. A test
    // that wants those records must call take() before its next frame.
    gOut.clear();
    pass();
    // Releases the buttons again, so a press lasts for exactly one pass.
    pad_->pressed = pad_->dirPressed = 0;
    return take();
  }
  CampPcStatusRootWork* root() { return work<CampPcStatusRootWork>(status_); }
  // Follows the root's current page. After a page turn it gives the new page, so a test that
  // watches the old one must keep its pointer beforehand.
  KwlnTask* page() { return task_at(root()->pageTask); }
  // member() and semblan() read the work of the same current page as different types; use the one
  // that matches root()->page, 0 for the member page and 1 for the Semblan page.
  CampStatusMemberWork* member() { return work<CampStatusMemberWork>(page()); }
  CampStatusSemblanWork* semblan() { return work<CampStatusSemblanWork>(page()); }
  // The status screen opened from the pause menu, its member page showing (state 4, mode 0).
  void open() {
    status_ = h_campStatusCreatePcStatusRootTask(root_, 6336, 0);
    ASSERT_NE(status_, nullptr);
    // The root may not have its work or its page yet, hence the null check before pageTask. The
    // frame limit makes a page that never comes a failed assertion instead of an endless loop.
    for (int i = 0; i < 4 && !(root() && root()->pageTask); ++i) frame();
    ASSERT_NE(root()->pageTask, 0u);
    EXPECT_STREQ(page()->name, "H_CampStatusDraw");
    // gFigureDone is still false here, so the page stops in state 1, waiting for its figure.
    for (int i = 0; i < 4 && member()->state < 1; ++i) frame();
    ASSERT_EQ(member()->state, 1);
    EXPECT_EQ(member()->scroll, -20.0f);
    gFigureDone = true;
    for (int i = 0; i < 4 && member()->state < 3; ++i) frame();
    ASSERT_EQ(member()->state, 3);
    // In state 3 the page has asked for its screen and waits for the animation; shown() and one
    // more frame bring it to state 4, where it takes input.
    EXPECT_EQ(anim_->screen, kCampScreenStatusMember);
    shown();
    frame();
    ASSERT_EQ(member()->state, 4);
  }

  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* status_ = nullptr;
};

TEST_F(CampStatusTest, TheMemberPageLoadsTheFigureOfItsScenarioAndReleasesIt) {
  for (const bool finished : {false, true}) {
    for (const uint32_t mode : {0u, 2u}) {
      // Set before the page is created, because the scenario decides which file name the load asks
      // for.
      datSetScenarioMode(mode);
      gFigureDone = finished;
      KwlnTask* t = h_campStatusCreatePartsTask(root_, 6334, 0.0f, 0, 1, 0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(anim_->shown, 0);  // creating a page clears the shown flag
      // Two frames are joined so that the request and the first poll of the load are both covered,
      // and so that a second request would show up as an extra entry.
      Names seen = frame();
      for (const std::string& s : frame()) seen.push_back(s);
      EXPECT_EQ(only(seen, "load"), (Names{mode ? "load camp/status/AGS_i_camp_hum_blue_03.tmx 1775"
                                                : "load camp/status/i_camp_hum_blue.tmx 1777"}));
      EXPECT_EQ(work<CampStatusMemberWork>(t)->state, finished ? 2 : 1);
      // A load still running is handed to the deferred release; a finished one's texture is destroyed.
      kwlnTaskDestroy(t);
      // Collected at once, since the next frame() would clear it. The four frames after it catch
      // releases that happen late, and the exact comparison rules out releasing twice.
      Names gone = take();
      for (int i = 0; i < 4; ++i)
        for (const std::string& s : frame()) gone.push_back(s);
      EXPECT_EQ(gone, (Names{finished ? "~texture 1" : "free later 1"}));
    }
  }
}

TEST_F(CampStatusTest, CircleOnTheFirstFrameClosesEvenWithRightAndTheBannerFadesOut) {
  open();
  EXPECT_STREQ(task_at(member()->header)->name, "H_PcStatusParts00");
  EXPECT_EQ(work<CampStatusHeaderWork>(task_at(member()->header))->mode, 0);
  // 0x2020 holds circle (0x20) and right (0x2000) together. The result is -1, a close, where right
  // alone would have given 1, a page turn.
  const Names first = frame(0x2020);
  EXPECT_EQ(only(first, "figure"), Names{});  // not before step 8
  // The panel gains 10 of opacity per frame, so its first frame has fade 255 - 10 = 245. Circle is
  // accepted although this fade-in has barely begun.
  EXPECT_EQ(only(first, "social"), (Names{"social 0 f245"}));
  EXPECT_EQ(only(first, "cue"), (Names{"cue 2"}));
  EXPECT_EQ(member()->result, -1);
  // The page only leaves its result; the root acts on it in the next frame and goes to state 4.
  frame();
  EXPECT_EQ(root()->state, 4);
  std::vector<int32_t> fades;
  // The existence check comes before root() is used in the body, because the work goes away with
  // the task.
  for (int i = 0; i < 10 && kwlnTaskExists(status_); ++i) {
    fades.push_back(root()->bannerFade);
    frame();
  }
  EXPECT_FALSE(kwlnTaskExists(status_));
  EXPECT_EQ(anim_->screen, kCampScreenRoot);
  ASSERT_GE(fades.size(), 2u);
  for (size_t i = 0; i < fades.size(); ++i) EXPECT_EQ(fades[i], 5 * int32_t(i + 1));
}

TEST_F(CampStatusTest, TheBannerScrollsWithoutASeam) {
  // Two copies 640 apart at depth 104; the scroll runs 320, 319, ... -400, then 239.
  status_ = h_campStatusCreatePcStatusRootTask(root_, 6336, 0);
  Names banner;
  // Early frames may draw no banner yet, so the loop goes on until two frames of two copies each
  // have been collected.
  for (int i = 0; i < 6 && banner.size() < 4; ++i)
    for (const std::string& s : only(frame(), "R10")) banner.push_back(s);
  EXPECT_EQ(banner,
            (Names{"R10 30 320,0 f0 z104", "R10 30 960,0 f0 z104", "R10 30 319,0 f0 z104", "R10 30 959,0 f0 z104"}));
  // At -400 the second copy stands at 240 and would be at 239 one frame later. The wrap puts the
  // first copy there, -401 + 640 = 239, so the picture moves on by one pixel without a jump.
  h_campStatusBannerScroll() = -400;
  EXPECT_EQ(only(frame(), "R10"), (Names{"R10 30 -400,0 f0 z104", "R10 30 240,0 f0 z104"}));
  EXPECT_EQ(h_campStatusBannerScroll(), 239);
}

TEST_F(CampStatusTest, TheFigureScrollsUpAndRepeats) {
  open();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(only(frame(), "figure"), Names{});
  EXPECT_EQ(only(frame(), "figure"), (Names{"figure 188,-20"}));
  EXPECT_EQ(only(frame(), "figure"), (Names{"figure 188,-21"}));
  // Puts the scroll at its last position, to reach the wrap without running over a thousand
  // frames.
  member()->scroll = -1104.0f;
  gWide = 1;
  // Widescreen moves the figure 116 to the right, 188 to 304. At -1104 the lower of its two quads
  // stands at -1104 + 1104 = 0, just where the upper one is drawn after the reset, so the repeat
  // does not show.
  EXPECT_EQ(only(frame(), "figure"), (Names{"figure 304,-1104"}));
  EXPECT_EQ(member()->scroll, 0.0f);  // below -1104 after the step: back to the top
  EXPECT_EQ(only(frame(), "figure"), (Names{"figure 304,0"}));
  EXPECT_EQ(member()->scroll, -1.0f);
}

TEST_F(CampStatusTest, AShownPageClosesOverElevenFrames) {
  open();
  // The fade-in adds 10 per frame: 25 frames give 250 and the 26th is held at 255, after which the
  // panel is drawn with fade 0.
  for (int i = 0; i < 26; ++i) frame();
  ASSERT_EQ(member()->fadeIn, 255);
  EXPECT_EQ(only(frame(), "social"), (Names{"social 0 f0"}));
  EXPECT_EQ(only(frame(0x20), "social"), (Names{"social 0 f0"}));
  // One frame asking for the root screen, then the fade-out; the page and the screen end.
  Names fades;
  while (kwlnTaskExists(status_)) {
    for (const std::string& s : only(frame(), "social")) fades.push_back(s);
    // Ends the loop with a failure if the page keeps drawing and never closes.
    ASSERT_LE(fades.size(), 12u);
  }
  EXPECT_EQ(anim_->screen, kCampScreenRoot);
  // The fade-out adds 25 per frame. Ten steps reach 250; an eleventh would pass 255, and nothing
  // is drawn for it.
  EXPECT_EQ(fades,
            (Names{"social 0 f0", "social 0 f25", "social 0 f50", "social 0 f75", "social 0 f100", "social 0 f125",
                   "social 0 f150", "social 0 f175", "social 0 f200", "social 0 f225", "social 0 f250"}));
}

TEST_F(CampStatusTest, PageTurnsSlideThePagesAndIgnoreInputWhileTheyMove) {
  open();
  EXPECT_EQ(only(frame(0, 0x2000), "cue"), (Names{"cue 0"}));  // right on the stick turns the page
  ASSERT_EQ(member()->result, 1);
  // Kept before the turn, because page() will give the Semblan page once the root has acted on the
  // result.
  KwlnTask* old = page();
  auto* leaving = work<CampStatusMemberWork>(old);
  frame();
  ASSERT_EQ(root()->page, 1);
  EXPECT_STREQ(page()->name, "H_CampStatusSemblanDraw");
  EXPECT_EQ(leaving->state, 7);
  for (int i = 0; i < 3 && semblan()->state < 1; ++i) frame();
  ASSERT_EQ(semblan()->state, 1);
  EXPECT_EQ(anim_->screen, kCampScreenStatusSemblan);
  ASSERT_NE(semblan()->display, 0u);
  shown();
  // The old member page slides out over 8 frames while the Semblan page runs its transition to step 20;
  // left pressed on every frame is ignored until then.
  Names slides, phases, cues;
  for (int i = 0; i < 24 && semblan()->result == 0; ++i) {
    for (const std::string& s : frame(0, 0x8000)) {
      // "social 0 f0" is the panel at rest, before its slide starts, and is left out so that the
      // list holds the moving frames alone.
      if (s.rfind("social", 0) == 0 && s != "social 0 f0") slides.push_back(s);
      if (s.rfind("page", 0) == 0) phases.push_back(s);
      if (s.rfind("cue", 0) == 0) cues.push_back(s);
    }
  }
  // Step k of 8 draws the panel at -500 * k / 8 with fade 255 * k / 8, both cut to whole numbers:
  // step 3 gives -187.5, so -187, and 95.6, so 95. Step 8 draws nothing.
  EXPECT_EQ(slides, (Names{"social -62 f31", "social -125 f63", "social -187 f95", "social -250 f127",
                           "social -312 f159", "social -375 f191", "social -437 f223"}));
  EXPECT_FALSE(kwlnTaskExists(old));
  // Twenty steps and one repeat: the step holds at 20, and the loop stops once left has been
  // accepted.
  ASSERT_EQ(phases.size(), 21u);
  for (int s = 1; s <= 20; ++s) EXPECT_EQ(phases[s - 1], "page 0 s" + std::to_string(s) + " f0");
  EXPECT_EQ(phases[20], "page 0 s20 f0");
  EXPECT_EQ(cues, (Names{"cue 0"}));  // left only once step 20 was reached
  // Left gives 1 here just as right did on the member page: the value asks for a page turn, and
  // the root then goes from page 1 back to 0.
  EXPECT_EQ(semblan()->result, 1);

  // Back: the Semblan page leaves, a member page in mode 1 loads again and slides in.
  KwlnTask* sem = page();
  auto* semLeaving = work<CampStatusSemblanWork>(sem);
  frame();
  ASSERT_EQ(root()->page, 0);
  EXPECT_EQ(semLeaving->state, 4);
  EXPECT_EQ(member()->mode, 1);
  // The new member page makes its own load request. gFigureDone is still true from open(), so the
  // load finishes without help from the test.
  for (int i = 0; i < 6 && member()->state < 3; ++i) frame();
  ASSERT_EQ(member()->state, 3);
  shown();
  frame();
  ASSERT_EQ(member()->state, 4);
  EXPECT_EQ(work<CampStatusHeaderWork>(task_at(member()->header))->mode, 1);
  Names in, out_phases;
  for (int i = 0; i < 12; ++i) {
    for (const std::string& s : frame(0x20)) {  // circle on every frame
      if (s.rfind("figure", 0) == 0 || s.rfind("social", 0) == 0 || s.rfind("cue", 0) == 0) in.push_back(s);
      if (s.rfind("page", 0) == 0) out_phases.push_back(s);
    }
    // Stops at the first accepted circle; otherwise later presses could add to the list.
    if (member()->result) break;
  }
  // The figure moves 25 per frame, from -12 to 188, while the panel covers 500 in the same eight
  // steps. The panel's fade is 255 minus the cut value of 255 * k / 8, so step 1 gives 255 - 31 =
  // 224. The figure's scroll runs on during the slide, -20 to -28, and circle is taken only at
  // step 8, with both at rest.
  const Names want = {"figure -12,-20", "social -500 f255", "figure 13,-21",  "social -437 f224",
                      "figure 38,-22",  "social -375 f192", "figure 63,-23",  "social -312 f160",
                      "figure 88,-24",  "social -250 f128", "figure 113,-25", "social -187 f96",
                      "figure 138,-26", "social -125 f64",  "figure 163,-27", "social -62 f32",
                      "figure 188,-28", "social 0 f0",      "cue 2"};
  EXPECT_EQ(in, want);
  EXPECT_EQ(member()->result, -1);
  // The Semblan page's leave: the entering phase for steps 1 to 10, then it ends.
  Names wantOut;
  // The loop above ended after nine frames, so step 10 falls in the separate frame checked next.
  for (int s = 1; s <= 9; ++s) wantOut.push_back("page 1 s" + std::to_string(s) + " f0");
  EXPECT_EQ(out_phases, wantOut);
  EXPECT_EQ(only(frame(), "page"), (Names{"page 1 s10 f0"}));
  EXPECT_EQ(only(frame(), "page"), Names{});
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(kwlnTaskExists(sem));
}

// The header task stepped on its own, by mode, with and without the root menu's Semblan picture.
class CampStatusHeaderTest : public CampStatusTest {
 protected:
  // Calls the update directly instead of running the whole task system, so one call is exactly one
  // step. The mode is written before the first update, and the "|" entries mark where each step's
  // drawings end.
  Names run(int16_t mode, int frames) {
    KwlnTask* t = h_campMakeTask(root_, "H_PcStatusParts00", 6334, sizeof(CampStatusHeaderWork),
                                 h_campStatusUpdatePcStatusPartsTask, h_campStatusDestroyPcStatusPartsTask);
    EXPECT_NE(t, nullptr);
    work<CampStatusHeaderWork>(t)->mode = mode;
    gOut.clear();
    for (int i = 0; i < frames; ++i) {
      EXPECT_EQ(h_campStatusUpdatePcStatusPartsTask(t), 0u);
      gOut.push_back("|");
    }
    kwlnTaskDestroy(t);
    return take();
  }
  // Each "|" opens a new list, so the last list holds whatever followed the final mark, such as
  // records made while the task was destroyed. It is dropped: "a | b |" becomes {a}, {b}.
  static std::vector<Names> frames(const Names& all) {
    std::vector<Names> r(1);
    for (const std::string& s : all)
      if (s == "|")
        r.emplace_back();
      else
        r.back().push_back(s);
    r.pop_back();
    return r;
  }
  static Names guide(int32_t fade) {
    const std::string f = " f" + std::to_string(fade) + " z100";
    return {"R1 0 34,415" + f, "R1 9 50,415" + f, "R1 11 194,415" + f, "R12 1 561,415" + f, "R12 4 382,415" + f};
  }
  static Names with(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // State 3 with a texture makes the header draw the picture; state 2 without one makes it leave
  // the picture out. The global must be set before run(), since the header looks the picture up
  // there.
  void picture_ready(bool ready) {
    auto* tex = static_cast<CampSemblanTexWork*>(sgtest::arena_calloc(1, sizeof(CampSemblanTexWork), 0));
    tex->state = ready ? 3 : 2, tex->texture = ready ? kTexture : 0;
    sCampSemblanControlTask = qz_h2g(
        kwlnTaskCreate(root_, "CampSemblanTexControl", kCampRootPriority, task_test::logging_update, nullptr, tex));
  }
};

TEST_F(CampStatusHeaderTest, EnteringFromThePauseMenuThePictureLeavesAndTheEmblemShrinks) {
  picture_ready(true);
  const std::vector<Names> f = frames(run(0, 22));
  ASSERT_EQ(f.size(), 22u);
  // The same distance moves the picture left and down, so it leaves along a diagonal from 0,-87.
  const auto pic = [](int32_t d) {
    return "picture " + std::to_string(-d) + "," + std::to_string(d - 87) + " z102 FFFFFFFF 4FA4FF19 640x640 1";
  };
  EXPECT_EQ(f[0], (Names{pic(0), "R2 0 428,27 f0 z101"}));
  EXPECT_EQ(f[4], (Names{pic(0), "R2 0 428,27 f0 z101"}));
  EXPECT_EQ(f[5], (Names{pic(0), "R2 0 428,27 f0 z101 s4096"}));
  // From step 5 the picture's distance is 800 * (step - 5) / 15, cut: step 10 gives 266. The
  // emblem takes ten steps from 428,27 to 449,29 while its scale goes from 4096 to 3624: halfway,
  // 4096 - 236 = 3860 at 438.5,28.
  EXPECT_EQ(f[10], (Names{pic(266), "R2 0 438.5,28 f0 z101 s3860"}));
  EXPECT_EQ(f[14], (Names{pic(480), "R2 0 446.9,28.8 f0 z101 s3672"}));
  EXPECT_EQ(f[15], with({pic(533), "R2 0 449,29 f0 z101 s3624"}, guide(255)));
  EXPECT_EQ(f[19], with({pic(746), "R2 0 449,29 f0 z101 s3624"}, guide(251)));
  // At step 20 the distance would be 800, and the picture is no longer drawn. The guide, at fade
  // 255 in step 15 and 251 in step 19, is now at fade 0.
  EXPECT_EQ(f[20], with({"R2 0 449,29 f0 z101 s3624"}, guide(0)));
  EXPECT_EQ(f[21], f[20]);  // the step stays at 20
}

TEST_F(CampStatusHeaderTest, WithoutThePictureOnlyTheEmblemAndInWidescreenFurtherRight) {
  picture_ready(false);
  // Widescreen moves the emblem 52 to the right at both ends, 428 to 480 and 449 to 501; its scale
  // follows the same steps.
  gWide = 1;
  const std::vector<Names> f = frames(run(0, 21));
  EXPECT_EQ(f[0], (Names{"R2 0 480,27 f0 z101"}));
  EXPECT_EQ(f[10], (Names{"R2 0 490.5,28 f0 z101 s3860"}));
  EXPECT_EQ(f[20], with({"R2 0 501,29 f0 z101 s3624"}, guide(0)));
}

TEST_F(CampStatusHeaderTest, AfterAPageTurnItFadesInAndLeavingItFadesOut) {
  picture_ready(true);  // never drawn outside mode 0
  // Entry i is 255 - 255 * i / 8 in whole numbers, held at 0 from the eighth on: for i = 3, 255 -
  // 95 = 160.
  const std::vector<int32_t> in = {255, 224, 192, 160, 128, 96, 64, 32, 0, 0};
  const std::vector<Names> f1 = frames(run(1, 10));
  const std::vector<Names> f2 = frames(run(2, 10));
  for (size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f1[i], with({"R2 0 449,29 f" + std::to_string(in[i]) + " z101 s3624"}, guide(in[i])));
    if (i < 8) {
      // Multiplied before dividing, so the remainder is lost once: for i = 3, 765 / 8 = 95. In
      // mode 2 nothing at all is drawn from index 8 on.
      const int32_t out = int32_t(i) * 255 / 8;
      EXPECT_EQ(f2[i], with({"R2 0 449,29 f" + std::to_string(out) + " z101 s3624"}, guide(out)));
    } else {
      EXPECT_EQ(f2[i], Names{});  // gone
    }
  }
}

TEST_F(CampStatusTest, TheSocialPanelShowsTheThreeRanksAndTheExperienceLeft) {
  h_campStatusDrawPanelFrame(1, 10.5f, 20.0f, 7);
  const std::string f = " f7 z100";
  // Ranks 1, 3 and 6 put frame 29 at 138.5 + 20 * (rank - 1), that is 138.5, 178.5 and 238.5, and
  // the name frames 0, 9 and 19 fit 7 * stat + rank - 1. The number takes an alpha, not a fade, so
  // fade 7 becomes 255 - 7 = 248.
  EXPECT_EQ(
      take(),
      (Names{
          "R9 22 31.5,69" + f,   "R9 25 137.5,69" + f,   "R9 22 31.5,69" + f,     "R9 25 137.5,69" + f,
          "R9 0 139.5,92" + f,   "R9 28 137.5,83" + f,   "R9 29 138.5,83" + f,    "R9 23 31.5,117" + f,
          "R9 26 137.5,117" + f, "R9 9 139.5,140" + f,   "R9 28 137.5,131" + f,   "R9 29 178.5,131" + f,
          "R9 24 31.5,167" + f,  "R9 27 137.5,167" + f,  "R9 19 139.5,190" + f,   "R9 28 137.5,181" + f,
          "R9 29 238.5,181" + f, "card 17 61.5,359" + f, "card 34 315.5,359" + f, "num 4321 315,361 z100 a248 4 1"}));
}

// The figure image through the engine's immediate 2D path: two quads 1,104 pixels apart.
std::vector<std::pair<uint32_t, uint32_t>> gStates;
// Holds copies of the vertices, so the checks do not depend on the drawing code's buffer after the
// call.
std::vector<std::vector<SgIm2DVertex>> gStrips;
std::vector<std::pair<uint32_t, uint32_t>> gAxesAtDraw;  // the U and V address states at each strip
// Searches from the newest entry back. A state that was never set counts as 0, the same value as
// one that has been put back.
uint32_t last_state(uint32_t state) {
  for (auto it = gStates.rbegin(); it != gStates.rend(); ++it)
    if (it->first == state) return it->second;
  return 0;
}
int32_t rec_state(uint32_t s, uint32_t v) { return gStates.push_back({s, v}), 1; }
int32_t rec_prim(int32_t type, SgIm2DVertex* v, int32_t count) {
  EXPECT_EQ(type, 4);
  gStrips.emplace_back(v, v + count);
  // The address states are read during the draw, because they are put back afterwards and the
  // final values would not show the clamping.
  gAxesAtDraw.push_back({last_state(3), last_state(4)});
  return 1;
}

TEST_F(CampStatusTest, TheFigureImageIsTwoQuadsOneBelowTheOther) {
  QzpcEeFloatModeScope float_mode;
  // The engine calls these two functions through guest words that outlive the test, so both are
  // set to 0 again at the end.
  kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));
  const float near_z = 1000.0f;
  std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
  auto* raster = static_cast<SgRaster*>(sgtest::arena_calloc(1, sizeof(SgRaster), 0));
  raster->width = 256, raster->height = 512;
  auto* texture = static_cast<uint32_t*>(sgtest::arena_calloc(1, 16, 0));
  // The texture's first word leads to its raster, which is where the 256 by 512 size comes from.
  texture[0] = qz_h2g(raster);
  // Texel position t along a side of n texels at GL's texel centres (31/64 of a texel on; the
  // renderer adds the other 1/64).
  auto centre = [](float t, float n) { return (t + 31.0f / 64) / n; };
  for (const int wide : {0, 1}) {
    SCOPED_TRACE(wide);
    gWide = wide;
    gStates.clear(), gStrips.clear(), gAxesAtDraw.clear();
    h_campStatusDrawViewport(qz_h2g(texture), 188.0f, -20.0f, 105.0f, 200);
    using States = std::vector<std::pair<uint32_t, uint32_t>>;
    // Must hold before the next check, which takes the first eight entries by iterator.
    ASSERT_GE(gStates.size(), 8u);
    EXPECT_EQ(States(gStates.begin(), gStates.begin() + 8),
              (States{{6, 1}, {7, 2}, {8, 1}, {11, 6}, {10, 5}, {9, 2}, {12, 1}, {2, 4}}));
    const std::pair<uint32_t, uint32_t> raster_state{1, qz_h2g(raster)};
    // The raster is set twice, matching the two quads drawn.
    EXPECT_EQ(std::count(gStates.begin(), gStates.end(), raster_state), 2);
    ASSERT_EQ(gStrips.size(), 2u);
    // The image clamps at its edges while it is drawn (address state 3 for u, 4 for v), along u
    // only outside widescreen, and both states are put back.
    for (const auto& axes : gAxesAtDraw) EXPECT_EQ(axes, (std::pair<uint32_t, uint32_t>{wide ? 0 : 3, 3}));
    EXPECT_EQ(last_state(3), 0u);
    EXPECT_EQ(last_state(4), 0u);
    // The second quad starts 1104 below the first, -20 + 1104 = 1084. Each is 1024 high, which
    // leaves a gap of 80 between them.
    const float tops[2] = {-20.0f, 1084.0f};
    // In widescreen the second vertex alone takes the wider u, 1.3359375 * 256 = 342 texels; the
    // fourth keeps 256.
    const float us[4] = {centre(0, 256), centre(wide ? 1.3359375f * 256 : 256, 256), centre(0, 256), centre(256, 256)};
    const float vs[4] = {centre(0, 512), centre(0, 512), centre(512, 512), centre(512, 512)};
    for (int q = 0; q < 2; ++q) {
      const float xs[4] = {188, 700, 188, 700}, ys[4] = {tops[q], tops[q], tops[q] + 1024, tops[q] + 1024};
      for (int j = 0; j < 4; ++j) {
        const SgIm2DVertex& v = gStrips[q][j];
        EXPECT_EQ(v.x, xs[j]);
        EXPECT_EQ(v.y, ys[j]);
        EXPECT_EQ(v.u, us[j]);
        EXPECT_EQ(v.v, vs[j]);
        // The depth is counted back from the near plane's screen z: 1000 - 105 = 895.
        EXPECT_EQ(v.z, 895.0f);
        EXPECT_EQ(v.r + v.g + v.b, 765.0f);
        EXPECT_EQ(v.a, 200.0f);
      }
    }
  }
  kwln::set_word(kwln::kSgRenderStateSetWord, 0);
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
}

}  // namespace
