// The pause menu's social-link screen over the kernel's task system: its opening with the party's
// bust-ups and the sorted link list, the file set-up with its sets and card thumbnails, the list's
// and the detail view's input, the bust-up and card loads with their hand-over to the release task,
// and the teardown. Links, flags and the game-data tables are planted in guest memory; files, loads,
// cues and drawings are recorded by value through stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Presentation/camp_resources.h"
#include "camp_fixture.h"

using namespace camp_test;

namespace {

using Names = task_test::Names;
Names gOut;
void out(const std::string& s) { gOut.push_back(s); }
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}

// Files: every request is a fresh record whose name is the path asked for.
std::map<std::string, bool> gLoaded;  // by path
HCdvdRequest* cs_request(const char* path, int32_t archive) {
  out("request " + std::string(path) + " " + std::to_string(archive));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  std::snprintf(r->name, sizeof r->name, "%s", path);
  r->data = 0x1A00000;
  return r;
}
int32_t cs_loaded(HCdvdRequest* r) { return r && gLoaded[r->name]; }
void* cs_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  *size = 64;
  return qz_guest_ptr<void>(0x1A10000 + 0x100 * i);
}
int32_t cs_drop(HCdvdRequest* r) { return out("drop " + std::string(r ? r->name : "?")), 0; }
GuestAddress cs_make_set(GuestAddress image) { return 0x1B00000 + (image - 0x1A10000) / 0x100; }
bool gSetsReady = false;
int cs_set_loaded(GuestAddress) { return gSetsReady; }
void cs_destroy_set(GuestAddress s) { out("~set " + std::to_string(s - 0x1B00000)); }

// Background loads: handle -> (finished, texture).
struct Load {
  std::string name;
  bool done = false;
  GuestAddress texture = 0;
};
std::map<GuestAddress, Load> gLoads;
GuestAddress gNextLoad = 0x1C00000;
GuestAddress cs_texture_request(const char* name, int32_t line) {
  out("load " + std::string(name) + " " + std::to_string(line));
  gLoads[gNextLoad] = Load{name};
  return (gNextLoad += 16) - 16;
}
GuestAddress cs_take(GuestAddress load, int32_t* done) {
  const Load& l = gLoads.at(load);
  *done = l.done;
  return l.done ? l.texture : 0;
}
int cs_destroy_texture(void* t) { return out("~tex " + std::to_string(qz_h2g(t))), 0; }
KwlnTask* cs_free_later(GuestAddress load, HCdvdRequest* r) {
  out("release " + gLoads.at(load).name + " " + std::string(r ? r->name : "-"));
  return nullptr;
}
void cs_install(int32_t slot, void* image) {
  out("install " + std::to_string(slot) + " " + std::to_string(qz_h2g(image)));
}
void cs_uninstall(int32_t slot) { out("uninstall " + std::to_string(slot)); }
void cs_log(const char* t) { out(std::string("log ") + t); }
void cs_debug(const char* t) { out(std::string("debug ") + t); }
const char* cs_card_name(int32_t k) {
  static std::string names[64];
  return (names[k] = "card" + std::to_string(k)).c_str();
}
void cs_cue(int32_t, int32_t, int32_t, int32_t n) { out("cue " + std::to_string(n)); }
void cs_entrance(float, float, float depth, const int32_t*, int32_t count, int32_t top, int32_t cursor, int32_t c) {
  EXPECT_EQ(depth, 100.0f);
  out("entrance " + std::to_string(c) + " " + std::to_string(count) + " " + std::to_string(top) + "," +
      std::to_string(cursor));
}
void cs_steady(float, float, float, const int32_t*, int32_t, int32_t top, int32_t cursor, int32_t) {
  out("steady " + std::to_string(top) + "," + std::to_string(cursor));
}
void cs_steady_copy(float, float, float, const int32_t*, int32_t, int32_t top, int32_t cursor, int32_t) {
  out("steady' " + std::to_string(top) + "," + std::to_string(cursor));
}
void cs_detail(float, float, float, const int32_t*, int32_t, int32_t top, int32_t cursor, int32_t person, int32_t e,
               int32_t f) {
  out("detail " + std::to_string(top) + "," + std::to_string(cursor) + " p" + std::to_string(person) + " e" +
      std::to_string(e) + " f" + std::to_string(f));
}
const CampComuServices kComu = {cs_cue,        cs_request,         cs_loaded,      cs_member,     cs_drop,
                                cs_make_set,   cs_set_loaded,      cs_destroy_set, cs_texture_request,
                                cs_take,       cs_destroy_texture, cs_free_later,  cs_install,    cs_uninstall,
                                cs_log,        cs_debug,           cs_card_name,   cs_entrance,   cs_steady,
                                cs_steady_copy, cs_detail};

const CampRootServices kRoot = {h_sbnefect2CreateCampSprSetupFileTask, cs_request,
                                h_campCreateRootDrawTask,              h_campDrawRootMenuEntriesAlternate,
                                h_campDrawRootMenuEntriesClosing,      h_campRequestRootMenuTransition};

constexpr const char* kHelp = "camp/comu/datComuHelp.bmd";

class CampComuTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseComuServices(&kComu);
    h_campUseRootServices(&kRoot);
    gOut.clear();
    gLoaded.clear();
    gLoads.clear();
    gNextLoad = 0x1C00000;
    gSetsReady = false;
    for (int32_t slot = 8; slot < 76; ++slot) qz_guest_write32(kCampSharedSprSets + 4 * slot, 0);
    for (int32_t l = 0; l < kCampComuLinks; ++l) {
      datSetSocialLinkLevel(l, 0);
      for (int32_t base : {2304, 2336, 2368}) datSetFlag(base + l, 0);
      qz_guest_write32(kCampComuCardThumbs + 4 * (l % kCampComuCards), 0);
    }
    for (int32_t flag : {26, 336, 337, 338, 339, 340, 341, 342, 343, 344}) datSetFlag(flag, 0);
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    anim_->screen = kCampScreenRoot;
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  }
  void TearDown() override {
    h_campUseComuServices(nullptr);
    h_campUseRootServices(nullptr);
    CampTest::TearDown();
  }
  // Link l formed at rank r with arcana a.
  void link(int32_t l, int32_t r, int8_t a) {
    datSetSocialLinkLevel(l, r);
    qz_guest_ptr<int8_t>(kDatLinkArcanaTable)[l] = a;
  }
  Names frame(uint16_t pressed = 0, uint16_t repeat = 0) {
    pad_->pressed = pressed, pad_->repeat = repeat;
    gOut.clear();
    pass();
    pad_->pressed = pad_->repeat = 0;
    return take();
  }
  CampComuWork* w() { return work<CampComuWork>(screen_); }
  CampComuSetupWork* setup() { return work<CampComuSetupWork>(task_at(w()->setupTask)); }
  void idle() { anim_->state = 0; }
  // The screen made by the root's creator, opened up to its list's first steady frame.
  void open() {
    screen_ = h_campComuCreateDrawTask(root_, kCampScreenPriority);
    ASSERT_NE(screen_, nullptr);
    gLoaded[kHelp] = gLoaded["camp/camp_comu.pak"] = gSetsReady = true;
    anim_->shown = 1;
    for (int i = 0; i < 60 && w()->state != 5; ++i) frame(), idle(), anim_->shown = 1;
    ASSERT_EQ(w()->state, 5);
  }
  // All 23 thumbnails in; the setup finished.
  void cards_in() {
    gLoaded["camp/camp_card.pak"] = true;
    for (int i = 0; i < 3; ++i) frame();
    for (auto& [handle, l] : gLoads) l.done = true, l.texture = 0x1E00000 + (handle - 0x1C00000);
    frame();
  }
  // From the list to the detail view of the link under the cursor.
  void into_detail() {
    frame(0, kPadCross);
    for (int i = 0; i < 10 && w()->state != 11; ++i) frame(), idle(), anim_->shown = 1;
    ASSERT_EQ(w()->state, 11);
  }
  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* screen_ = nullptr;
};

TEST_F(CampComuTest, OpeningInstallsTheHelpFileBuildsThePartyAndSortsTheLinksByArcana) {
  // Links of equal arcana are left as the exchange sort leaves them: 2, 2, 1 in id order end reversed.
  link(4, 3, 2), link(7, 1, 2), link(9, 6, 1);
  for (int32_t flag : {336, 337, 26}) datSetFlag(flag, 1);
  screen_ = h_campComuCreateDrawTask(root_, kCampScreenPriority);
  ASSERT_NE(screen_, nullptr);
  EXPECT_STREQ(screen_->name, "H_CampComuDraw");
  EXPECT_EQ(take(), (Names{"request camp/comu/datComuHelp.bmd 0"}));
  EXPECT_EQ(frame(), Names{});  // the help file is not in yet
  gLoaded[kHelp] = true;
  EXPECT_EQ(frame(), (Names{"install 11 " + std::to_string(0x1A00000)}));
  const int16_t* party = qz_guest_ptr<int16_t>(kCampComuPartyList);
  EXPECT_EQ(std::vector<int16_t>(party, party + 4), (std::vector<int16_t>{2, 3, 7, 0}));
  anim_->state = 5;  // busy: the screen waits
  frame();
  EXPECT_EQ(w()->state, 2);
  idle();
  frame();
  EXPECT_EQ(w()->state, 3);
  EXPECT_EQ(anim_->state, 33);
  EXPECT_EQ(anim_->screen, kCampScreenSocial);
  ASSERT_NE(w()->setupTask, 0u);
  EXPECT_STREQ(task_at(w()->setupTask)->name, "H_CampComuFileSetup");
  EXPECT_EQ(w()->count, 3);
  EXPECT_EQ(std::vector<int32_t>(w()->list, w()->list + 4), (std::vector<int32_t>{9, 7, 4, -1}));
  // The entrance waits for the hand-over and then for the setup's sprite sets.
  frame();
  EXPECT_EQ(w()->state, 3);
  anim_->shown = 1;
  frame();
  EXPECT_EQ(w()->state, 4);
  EXPECT_EQ(only(frame(), "entrance"), Names{});
  gLoaded["camp/camp_comu.pak"] = gSetsReady = true;
  Names seen;
  for (int i = 0; i < 40 && w()->state == 4; ++i) {
    const Names f = only(frame(), "entrance");
    seen.insert(seen.end(), f.begin(), f.end());
  }
  ASSERT_EQ(seen.size(), 31u);
  EXPECT_EQ(seen.front(), "entrance 1 3 0,0");
  EXPECT_EQ(seen.back(), "entrance 31 3 0,0");
  EXPECT_EQ(frame(), (Names{"steady 0,0"}));
}

TEST_F(CampComuTest, TheFileSetupPublishesElevenSetsAndThenPollsTheCardThumbnails) {
  link(1, 2, 3);
  screen_ = h_campComuCreateDrawTask(root_, kCampScreenPriority);
  gLoaded[kHelp] = true;
  frame(), frame();
  CampComuSetupWork* s = setup();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(only(frame(), "request"), (Names{"request camp/camp_comu.pak 1"}));
  frame();
  EXPECT_EQ(s->state, 1);
  gLoaded["camp/camp_comu.pak"] = true;
  frame(), frame();
  EXPECT_EQ(s->state, 2);  // the sets are loading
  EXPECT_EQ(campComuSet(0), 0u);
  gSetsReady = true;
  EXPECT_EQ(only(frame(), "drop"), (Names{"drop camp/camp_comu.pak"}));
  for (int32_t n = 0; n < kCampComuSetCount; ++n) EXPECT_EQ(campComuSet(n), 0x1B00000u + n);
  EXPECT_EQ(only(frame(), "request"), (Names{"request camp/camp_card.pak 1"}));
  gLoaded["camp/camp_card.pak"] = true;
  const Names loads = only(frame(), "load");
  ASSERT_EQ(loads.size(), 23u);
  EXPECT_EQ(loads[0], "load card0 203");
  EXPECT_EQ(loads[22], "load card22 203");
  // Card 3 arrives first; the others are still pending.
  gLoads[0x1C00000 + 16 * 3] = Load{"card3", true, 0x1E00003};
  EXPECT_EQ(only(frame(), "log"), (Names{"log #!#!#!#! comu card tex end 3\n"}));
  EXPECT_EQ(qz_guest_read32(kCampComuCardThumbs + 12), 0x1E00003u);
  EXPECT_EQ(s->state, 5);
  for (auto& [h, l] : gLoads) l.done = true, l.texture = 0x1E00000 + (h - 0x1C00000) / 16;
  const Names end = frame();
  EXPECT_EQ(only(end, "log").size(), 22u);
  EXPECT_EQ(only(end, "debug"), (Names{"debug camp comu free\n", "debug camp comu free end \n"}));
  EXPECT_EQ(only(end, "drop"), (Names{"drop camp/camp_card.pak"}));
  EXPECT_EQ(s->state, 9);
  EXPECT_EQ(s->loaded, 23);
  EXPECT_EQ(qz_guest_read32(kCampComuCardThumbs + 4 * 22), 0x1E00016u);
  EXPECT_EQ(only(frame(), "log"), Names{});  // finished: nothing more
}

TEST_F(CampComuTest, LeavingEndsBothTasksAndReleasesWhatTheyHold) {
  link(1, 2, 3);
  open();
  gLoaded["camp/camp_card.pak"] = true;
  frame(), frame();
  ASSERT_EQ(setup()->state, 5);
  gLoads[0x1C00000].done = true, gLoads[0x1C00000].texture = 0x1E00000;
  frame();  // card 0 is in, cards 1 to 22 still load
  // The screen holds a bust-up still loading and a large card already taken.
  w()->bustFile = qz_h2g(cs_request("camp/commu/tim2_bustup/i_bust44_a.tmx", 0));
  w()->bustLoad = cs_texture_request("camp/commu/tim2_bustup/i_bust44_a.tmx", 787);
  w()->cardTex = 0x1E00100;
  qz_guest_write32(kCampComuPortraitTex, 0x1E00200);
  qz_guest_write32(kCampComuArcanaTex, 0x1E00100);
  Names all = frame(kPadCircle);
  EXPECT_EQ(only(all, "cue"), (Names{"cue 2"}));
  for (int i = 0; i < 4; ++i) {
    const Names f = frame();
    all.insert(all.end(), f.begin(), f.end());
  }
  EXPECT_FALSE(kwlnTaskExists(screen_));
  screen_ = nullptr;
  // The screen's destroy.
  EXPECT_EQ(only(all, "release camp"),
            (Names{"release camp/commu/tim2_bustup/i_bust44_a.tmx camp/commu/tim2_bustup/i_bust44_a.tmx"}));
  EXPECT_EQ(only(all, "uninstall"), (Names{"uninstall 11"}));
  EXPECT_EQ(only(all, "drop camp/comu"), (Names{"drop camp/comu/datComuHelp.bmd"}));
  EXPECT_EQ(qz_guest_read32(kCampComuPortraitTex), 0u);
  EXPECT_EQ(qz_guest_read32(kCampComuArcanaTex), 0u);
  // The setup's destroy: the card taken and the large card destroyed, every set, the loads in flight.
  EXPECT_EQ(only(all, "~tex"), (Names{"~tex " + std::to_string(0x1E00000), "~tex " + std::to_string(0x1E00100)}));
  EXPECT_EQ(only(all, "~set").size(), 11u);
  const Names active = only(all, "log");
  ASSERT_EQ(active.size(), 22u);
  EXPECT_EQ(active.front(), "log #!#!#!#! tex is active = [1]\n");
  EXPECT_EQ(active.back(), "log #!#!#!#! tex is active = [22]\n");
  const Names released = only(all, "release card");
  ASSERT_EQ(released.size(), 22u);
  EXPECT_EQ(released.front(), "release card1 -");
  EXPECT_EQ(only(all, "debug"), (Names{"debug  comu file free \n"}));
  EXPECT_EQ(only(all, "drop camp/camp_card"), (Names{"drop camp/camp_card.pak"}));
  EXPECT_EQ(qz_guest_read32(kCampComuCardThumbs), 0u);
  for (int32_t n = 0; n < kCampComuSetCount; ++n) EXPECT_EQ(campComuSet(n), 0u);
}

TEST_F(CampComuTest, ListInputEndsOnCircleAndOpensTheLinkOnCross) {
  open();  // no link formed
  EXPECT_EQ(w()->count, 0);
  EXPECT_EQ(only(frame(0, kPadCross), "cue"), Names{});
  EXPECT_EQ(w()->state, 5);
  EXPECT_EQ(frame(kPadCircle), (Names{"cue 2"}));
  EXPECT_EQ(kwlnTaskGetState(screen_), int(kKwlnTaskEnding));
}

TEST_F(CampComuTest, CrossWaitsForTheLastThumbnailAndTheSetupThenOpensTheDetail) {
  link(17, 4, 5);
  open();
  qz_guest_write32(kCampComuStripPos, 7);
  EXPECT_EQ(frame(0, kPadCross), (Names{"cue 1", "cue 1", "steady 0,0"}));
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kCampComuStripPos)), -200);
  EXPECT_EQ(w()->state, 6);
  EXPECT_EQ(frame(0, kPadCircle), (Names{"steady' 0,0"}));  // the pad is ignored
  EXPECT_EQ(w()->state, 6);
  gLoaded["camp/camp_card.pak"] = true;
  frame(), frame();
  gLoads[0x1C00000 + 16 * 22].done = true, gLoads[0x1C00000 + 16 * 22].texture = 0x1E00022;
  anim_->state = 1;  // the menu's animation is busy
  frame();             // the setup takes card 22 before the screen looks
  EXPECT_EQ(w()->state, 7);
  w()->person = 3;
  frame();
  EXPECT_EQ(w()->person, 0);
  EXPECT_EQ(w()->state, 8);
  EXPECT_EQ(only(frame(), "request"), Names{});  // waits for the menu's animation
  anim_->state = 0, anim_->shown = 0;
  // Link 17 is reversed: the "_b" bust-up of character 44, two upper-case hex digits.
  datSetFlag(2304 + 17, 1);
  const Names open_detail = frame();
  EXPECT_EQ(only(open_detail, "request"),
            (Names{"request card27 0", "request camp/commu/tim2_bustup/i_bust2C_b.tmx 0"}));
  EXPECT_EQ(anim_->state, 35);
  EXPECT_EQ(anim_->screen, kCampScreenSocialDetail);
  EXPECT_EQ(w()->state, 9);
  EXPECT_EQ(frame(), Names{});  // the setup has not finished: nothing is drawn
  for (auto& [h, l] : gLoads) l.done = true, l.texture = 0x1E00000 + (h - 0x1C00000) / 16;
  frame();
  EXPECT_EQ(w()->state, 9);
  anim_->shown = 1;
  frame();
  EXPECT_EQ(w()->state, 11);
}

TEST_F(CampComuTest, TheDetailViewLoadsTheCardAndTheBustUpAndCountsItsFrames) {
  link(5, 3, 4);
  open();
  cards_in();
  into_detail();
  EXPECT_NE(w()->cardFile, 0u);
  EXPECT_NE(w()->bustFile, 0u);
  // The files are not in yet: nothing is queued, the frame counter runs.
  EXPECT_EQ(frame(), (Names{"detail 0,0 p0 e1 f0"}));
  gLoaded["card26"] = gLoaded["camp/commu/tim2_bustup/i_bust47_a.tmx"] = true;
  EXPECT_EQ(only(frame(), "load"), (Names{"load card26 746", "load camp/commu/tim2_bustup/i_bust47_a.tmx 787"}));
  const GuestAddress card = w()->cardLoad, bust = w()->bustLoad;
  gLoads[card].done = true, gLoads[card].texture = 0x1E00300;
  EXPECT_EQ(only(frame(), "drop"), (Names{"drop card26"}));
  EXPECT_EQ(qz_guest_read32(kCampComuArcanaTex), 0x1E00300u);
  EXPECT_EQ(qz_guest_read32(kCampComuPortraitTex), 0u);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(w()->frame, 13);
  EXPECT_EQ(w()->detail, 4);  // from frame 10 on
  gLoads[bust].done = true, gLoads[bust].texture = 0x1E00400;
  EXPECT_EQ(only(frame(), "detail"), (Names{"detail 0,0 p0 e14 f0"}));  // a new bust-up restarts the fade
  EXPECT_EQ(qz_guest_read32(kCampComuPortraitTex), 0x1E00400u);
  EXPECT_EQ(w()->bustFile, 0u);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(w()->frame, 20);
  EXPECT_EQ(w()->detail, 10);
  // Link 5 has two persons: down selects the second (character 73), a second down does nothing.
  Names d = frame(0, kPadDown);
  EXPECT_EQ(only(d, "cue"), (Names{"cue 0"}));
  EXPECT_EQ(only(d, "request"), (Names{"request camp/commu/tim2_bustup/i_bust49_a.tmx 0"}));
  EXPECT_EQ(only(d, "~tex"), (Names{"~tex " + std::to_string(0x1E00400)}));
  EXPECT_EQ(qz_guest_read32(kCampComuPortraitTex), 0u);
  EXPECT_EQ(only(frame(0, kPadDown), "cue"), Names{});
  EXPECT_EQ(w()->person, 1);
  // Up while the bust-up's load runs hands that load over to the release task.
  gLoaded["camp/commu/tim2_bustup/i_bust49_a.tmx"] = true;
  frame();
  d = frame(0, kPadUp);
  EXPECT_EQ(only(d, "release"), (Names{"release camp/commu/tim2_bustup/i_bust49_a.tmx "
                                       "camp/commu/tim2_bustup/i_bust49_a.tmx"}));
  EXPECT_EQ(w()->person, 0);
  // Circle goes back to the list through the menu's transition, keeping the counter.
  idle();
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 2"}));
  EXPECT_EQ(w()->state, 2);
  frame();
  EXPECT_EQ(anim_->state, 37);
  EXPECT_EQ(anim_->screen, kCampScreenSocial);
  anim_->shown = 1;
  frame();
  const Names tail = only(frame(), "entrance");
  EXPECT_EQ(tail, (Names{"entrance 21 1 0,0"}));
}

TEST_F(CampComuTest, L1AndR1StepThroughTheLinksWithTheirWraps) {
  for (int32_t l : {1, 4, 5, 6, 7, 8, 9}) link(l, 2, static_cast<int8_t>(l));  // each with a person
  open();
  cards_in();
  struct Case {
    int32_t top, cursor;
    uint16_t button;
    int32_t top_after, cursor_after, cues;
  };
  const Case cases[] = {
      {2, 4, kPadR1, 0, 0, 2},  // the last link wraps to the first, with a cue at once and one for the change
      {0, 3, kPadR1, 1, 3, 2},  // scrolls while the window can
      {2, 3, kPadR1, 2, 4, 2},
      {1, 1, kPadL1, 0, 1, 1},  // scrolls back with the cursor in row 1
      {0, 1, kPadL1, 0, 0, 1},
      {0, 0, kPadL1, 2, 4, 1},  // the first wraps to the last
      {0, 2, kPadL1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + "," + std::to_string(c.cursor) + " " + std::to_string(c.button));
    w()->top = c.top, w()->cursor = c.cursor, w()->state = 11, w()->person = 1, w()->frame = 20;
    const Names seen = frame(0, c.button);
    EXPECT_EQ(w()->top, c.top_after);
    EXPECT_EQ(w()->cursor, c.cursor_after);
    EXPECT_EQ(only(seen, "cue").size(), static_cast<size_t>(c.cues));
    EXPECT_EQ(w()->person, 0);
    EXPECT_EQ(w()->frame, 0);
    EXPECT_EQ(only(seen, "request").size(), 2u);  // the card and the bust-up of the new link
  }
}

TEST_F(CampComuTest, WithFewLinksR1WrapsAndASingleLinkStaysSilent) {
  link(6, 2, 1), link(8, 2, 2);
  open();
  cards_in();
  w()->state = 11;
  w()->cursor = 1;
  Names seen = frame(0, kPadR1);
  EXPECT_EQ(w()->cursor, 0);
  EXPECT_EQ(only(seen, "cue"), (Names{"cue 0", "cue 0"}));
  datSetSocialLinkLevel(8, 0);
  w()->count = 1;
  for (const uint16_t b : {kPadL1, kPadR1}) {
    seen = frame(0, b);
    EXPECT_EQ(only(seen, "cue"), Names{});
    EXPECT_EQ(only(seen, "request"), Names{});
    EXPECT_EQ(w()->top + w()->cursor, 0);
  }
}

TEST_F(CampComuTest, ALinkWithoutPersonsRequestsNoBustUp) {
  link(2, 5, 3);
  open();
  cards_in();
  frame(0, kPadCross);
  for (int i = 0; i < 10 && w()->state != 11; ++i) {
    const Names f = frame();
    for (const std::string& r : only(f, "request")) EXPECT_EQ(r, "request card25 0");
    idle(), anim_->shown = 1;
  }
  EXPECT_EQ(w()->bustFile, 0u);
  EXPECT_EQ(qz_guest_read32(kCampComuPortraitTex), 0u);
}

TEST_F(CampComuTest, ThePartyLinkShowsTheBustUpsOfThePartyInOrder) {
  for (int32_t flag : {336, 337, 26}) datSetFlag(flag, 1);
  link(0, 4, 1);
  open();
  cards_in();
  Names seen;
  frame(0, kPadCross);
  for (int i = 0; i < 10 && w()->state != 11; ++i) {
    const Names f = only(frame(), "request camp/commu");
    seen.insert(seen.end(), f.begin(), f.end());
    idle(), anim_->shown = 1;
  }
  for (int i = 0; i < 3; ++i) {
    const Names f = only(frame(0, kPadDown), "request camp/commu");
    seen.insert(seen.end(), f.begin(), f.end());
  }
  EXPECT_EQ(seen, (Names{"request camp/commu/tim2_bustup/i_bust02_a.tmx 0",
                         "request camp/commu/tim2_bustup/i_bust03_a.tmx 0",
                         "request camp/commu/tim2_bustup/i_bust07_a.tmx 0"}));
  EXPECT_EQ(w()->person, 2);
}

}  // namespace
