// Menu slide transitions and the camp sprite resources: slots stepped frame by frame under the
// console float mode, the camp font sets and the set-up task over a recording file service,
// message window and data store, with the kernel's task system and real sprite sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Camp/camp_menu.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg_test_arena.h"
#include "spr_builder.h"

namespace {

// ---- Recording outside world ----
std::vector<std::string> gCalls;
std::vector<GuestAddress> gMembers;  // the camp archive's member images
std::vector<std::string> gUnreadable;
bool gArchiveLoaded = false;
uint32_t gScenario = 0;
void* gOpenedImage = nullptr;

// One fake request per path, its data the .spr image planted for that path.
struct FakeRequest {
  std::string path;
  HCdvdRequest* r;
};
std::vector<FakeRequest> gRequests;
GuestAddress gFontImage = 0;

HCdvdRequest* fake_for(const std::string& path) {
  for (FakeRequest& f : gRequests)
    if (f.path == path) return f.r;
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  std::strncpy(r->name, path.c_str(), sizeof r->name - 1);
  r->data = gFontImage;
  r->size = 4096;
  gRequests.push_back({path, r});
  return r;
}
std::string path_of(HCdvdRequest* r) { return r ? r->name : "null"; }

HCdvdRequest* cr_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  return fake_for(path);
}
void cr_sync(HCdvdRequest* r) { gCalls.push_back("sync " + path_of(r)); }
int32_t cr_loaded(HCdvdRequest* r) {
  const std::string p = path_of(r);
  if (p.find(".pak") != std::string::npos) return gArchiveLoaded ? 1 : 0;
  for (const std::string& u : gUnreadable)
    if (u == p) return 0;
  return 1;
}
void* cr_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  if (size) *size = 0;
  return size_t(i) < gMembers.size() ? qz_g2h(gMembers[size_t(i)]) : nullptr;
}
int32_t cr_destroy(HCdvdRequest* r) {
  gCalls.push_back("drop " + path_of(r));
  return 1;
}
uint32_t cr_scenario() { return gScenario; }
int32_t cr_open(void* image) {
  gOpenedImage = image;
  gCalls.push_back("window open");
  return 1;
}
void cr_update() { gCalls.push_back("window update"); }
int32_t cr_teardown() {
  gCalls.push_back("window teardown");
  return 1;
}
const CampResServices kCampStandIns = {cr_request, cr_sync, cr_loaded, cr_member, cr_destroy,
                                       cr_scenario, cr_open, cr_update, cr_teardown};

// The sprite sets' own requests go to the same fake requests (not recorded).
HCdvdRequest* spr_request(const char* path, int32_t) { return fake_for(path); }
int32_t spr_destroy(HCdvdRequest*) { return 1; }
int no_raster_destroy(void*) { return 1; }
int gs_state(int32_t, uint32_t) { return 1; }
int zero() { return 0; }
const SprServices kSprStandIns = {spr_request, cr_loaded, spr_destroy, uttmxCreateRasterFromTmxBounded,
                                  no_raster_destroy, gs_state, zero, zero};

// ---- 2D strips drawn by a kind-1 slot ----
std::vector<std::vector<SgIm2DVertex>> gStrips;
int32_t rec_state(uint32_t, uint32_t) { return 1; }
int32_t rec_prim(int32_t, SgIm2DVertex* v, int32_t n) {
  gStrips.emplace_back(v, v + n);
  return 1;
}

class CampTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    // The engine's words cleared the game heap's: it starts again over the task arena.
    H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
    sprResetLists();
    sprUseServices(&kSprStandIns);
    campResUseServices(&kCampStandIns);
    std::memset(qz_g2h(kCampSharedSprSets), 0, 4 * kCampSharedSprSlots);
    gCalls.clear(), gMembers.clear(), gUnreadable.clear(), gRequests.clear(), gStrips.clear();
    gArchiveLoaded = false, gScenario = 0, gOpenedImage = nullptr;
    gFontImage = place(spr_file({}, {spr_frame(0, 0, 8, 8)}));
  }
  void TearDown() override {
    kwln::set_word(kwln::kSgRenderStateSetWord, 0);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    campResUseServices(nullptr);
    sprUseServices(nullptr);
    sprResetLists();
    sgtest::close_engine_base(false);
  }
  static GuestAddress place(const std::string& bytes) {
    void* p = sgtest::arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(p, bytes.data(), bytes.size());
    return qz_h2g(p);
  }
  static std::vector<std::string> calls_without_updates() {
    std::vector<std::string> out;
    for (const std::string& c : gCalls)
      if (c != "window update") out.push_back(c);
    return out;
  }
  static int set_count() {
    int n = 0;
    for (GuestAddress a = sprSetListHead(); a; a = qz_guest_ptr<SprSet>(a)->next) ++n;
    return n;
  }
  static CampSprSetupWork* work(KwlnTask* t) { return static_cast<CampSprSetupWork*>(kwlnTaskGetWorkData(t)); }
  QzpcEeFloatModeScope float_mode_;
};

// ---- Slide transitions ----

MixTransition started(int32_t kind, int32_t curve, int32_t fade, int32_t start, int32_t end,
                      MixVec2 from = {834, 120}, MixVec2 to = {534, 120}) {
  MixTransition t{};
  h_sbnmixefcStartTransition(&t, kind, curve, fade, from, to, 0, 0, 100.0f, start, end);
  return t;
}

TEST_F(CampTest, ASineSlideInMatchesTheWorkedExample) {
  MixTransition t{};
  t.pos = {7, 7}, t.fadeLevel = 99;
  h_sbnmixefcStartTransition(&t, 0, 2, 1, {834, 120}, {534, 120}, 0, 0, 100.0f, 0, 10);
  // Starting evaluates nothing.
  EXPECT_EQ(t.active, 1);
  EXPECT_EQ(t.counter, 0);
  EXPECT_EQ(t.pos.x, 7.0f);
  EXPECT_EQ(t.fadeLevel, 99);
  const float x[] = {787.07f, 741.30f, 697.80f, 657.66f, 621.87f, 591.30f, 566.70f, 548.68f, 537.69f, 534.0f};
  const int fade[] = {230, 204, 179, 153, 128, 102, 77, 51, 26, 0};
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE(step + 1);
    EXPECT_EQ(h_sbnmixefcStepTransition(&t), 1);
    EXPECT_NEAR(t.pos.x, x[step], 0.006);
    EXPECT_EQ(t.pos.y, 120.0f);
    EXPECT_EQ(t.fadeLevel, fade[step]);
  }
  EXPECT_EQ(t.pos.x, 534.0f);  // the end point exactly
  // Complete: every later step evaluates the end values again.
  t.pos.x = 0;
  EXPECT_EQ(h_sbnmixefcStepTransition(&t), 1);
  EXPECT_EQ(t.counter, 10);
  EXPECT_EQ(t.pos.x, 534.0f);
}

TEST_F(CampTest, DelaysWindowsAndFadesStepAsThePartSays) {
  struct Case {
    const char* what;
    MixTransition t;
    std::vector<int> returns;    // per step
    std::vector<int> fades;      // per step (-1: not checked)
    std::vector<float> xs;       // per step (NaN-free; -1: not checked)
  };
  const Case cases[] = {
      {"(5, 5) fade-out: a delayed hide", started(0, 2, 2, 5, 5), {0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, 255, 255},
       {-1, -1, -1, -1, 534, 534}},
      {"(5, 5) fade-in: a delayed show", started(0, 2, 1, 5, 5), {0, 0, 0, 0, 1, 1}, {-1, -1, -1, -1, 0, 0},
       {-1, -1, -1, -1, 534, 534}},
      {"(0, 0) fade-in: the end point at once", started(0, 2, 1, 0, 0), {1}, {0}, {534}},
      {"(0, 0) fade-out", started(0, 2, 2, 0, 0), {0}, {255}, {534}},
      {"(4, 8) sine: start point at the first evaluation, end point on step 8", started(0, 2, 0, 4, 8),
       {0, 0, 0, 1, 1, 1, 1, 1}, {-1, -1, -1, 0, 0, 0, 0, 0}, {-1, -1, -1, 834, -1, -1, -1, 534}},
      {"(0, 10) fade-out", started(0, 2, 2, 0, 10), {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
       {25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255}, {}},
      {"(0, 4) linear: multiply before dividing", started(0, 1, 0, 0, 4, {0, 0}, {10, 3}), {1, 1, 1, 1},
       {0, 0, 0, 0}, {2.5f, 5.0f, 7.5f, 10.0f}},
      {"curve 0 holds the end point", started(0, 0, 1, 0, 3), {1, 1, 1}, {170, 85, 0}, {534, 534, 534}},
      {"curve 3 runs back to the start point", started(0, 3, 0, 0, 2), {1, 1}, {0, 0}, {-1, 834}},
      {"an unknown curve stores (0, 0); an unknown fade mode 0", started(0, 9, 7, 0, 2), {1, 1}, {0, 0}, {0, 0}},
      {"end before start: never drawn", started(0, 2, 1, 6, 3), {0, 0, 0, 0, 0, 0, 0}, {}, {}},
      {"kind 2 counts but never draws", started(2, 2, 1, 0, 4), {0, 0, 0, 0, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixTransition t = c.t;
    t.pos = {-1, -1}, t.fadeLevel = -1;
    for (size_t i = 0; i < c.returns.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const MixVec2 before = t.pos;
      const int32_t fade_before = t.fadeLevel;
      EXPECT_EQ(h_sbnmixefcStepTransition(&t), c.returns[i]);
      EXPECT_LE(t.counter, std::max(t.endFrame, 0));
      if (t.counter < t.startFrame || t.kind > 1) {  // untouched while delayed and for other kinds
        EXPECT_EQ(t.pos.x, before.x);
        EXPECT_EQ(t.fadeLevel, fade_before);
      }
      if (i < c.fades.size() && c.fades[i] >= 0) {
        EXPECT_EQ(t.fadeLevel, c.fades[i]);
      }
      if (i < c.xs.size() && c.xs[i] >= 0) {
        EXPECT_FLOAT_EQ(t.pos.x, c.xs[i]);
      }
    }
  }
  // The kind-2 slot's counter ran to its end.
  MixTransition k2 = started(2, 2, 1, 0, 4);
  for (int i = 0; i < 6; ++i) h_sbnmixefcStepTransition(&k2);
  EXPECT_EQ(k2.counter, 4);
}

TEST_F(CampTest, AnIdleSlotStepsToNothingButItsUpdateStillEvaluates) {
  MixTransition zero{};
  MixTransition t{};
  EXPECT_EQ(h_sbnmixefcStepTransition(&t), 0);
  EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0);
  // An idle slot with a window (0, 4) at counter 2, fading out: the update evaluates anyway and
  // does not count.
  t.curve = 1, t.fadeMode = 2, t.endFrame = 4, t.counter = 2, t.from = {0, 0}, t.to = {8, 4};
  EXPECT_EQ(h_sbnmixefcUpdateTransition(&t), 1);
  EXPECT_EQ(t.counter, 2);
  EXPECT_EQ(t.pos.x, 4.0f);
  EXPECT_EQ(t.pos.y, 2.0f);
  EXPECT_EQ(t.fadeLevel, 127);
  // The evaluators leave their output alone for an unknown curve or fade mode.
  t.curve = 4, t.fadeMode = 3;
  MixVec2 out{5, 6};
  uint8_t alpha = 77;
  h_sbnmixefcEvalTransitionPosition(&t, &out);
  h_sbnmixefcEvalTransitionAlpha(&t, &alpha);
  EXPECT_EQ(out.x, 5.0f);
  EXPECT_EQ(alpha, 77);
}

TEST_F(CampTest, SlotsComeZeroedInOneBlockAndAKindOneSlotDrawsItsFrameFaded) {
  MixTransition* slots = h_sbnmixefcAllocTransitions(200);
  ASSERT_NE(slots, nullptr);
  const std::vector<uint8_t> zeros(200 * sizeof(MixTransition), 0);
  EXPECT_EQ(std::memcmp(slots, zeros.data(), zeros.size()), 0);

  // A kind-1 slot draws frame 0 of a loaded set through the one-shot draw; its fade level is
  // subtracted from the sprite's alpha.
  kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));
  const GuestAddress camera = qz_h2g(sgtest::arena_calloc(1, 0x100, 0));
  qz_guest_write32(kwln::kMainCamera, camera);
  const GuestAddress set = func_00112420(place(spr_file({}, {spr_frame(0, 0, 16, 16)})));
  func_00112110(set);
  func_00112110(set);  // header, then frames (no images)
  ASSERT_EQ(H_Maestro_00111f30(set), 1);
  MixTransition& t = slots[7];
  h_sbnmixefcStartTransition(&t, 1, 1, 2, {0, 0}, {100, 50}, set, 0, 100.0f, 0, 4);
  EXPECT_EQ(h_sbnmixefcStepTransition(&t), 1);  // counter 1: fade level 63
  ASSERT_EQ(gStrips.size(), 1u);
  EXPECT_EQ(gStrips[0][0].a, float(255 - 63));
  EXPECT_EQ(gStrips[0][0].x, 25.0f);
  for (int i = 0; i < 3; ++i) h_sbnmixefcStepTransition(&t);
  EXPECT_EQ(t.fadeLevel, 255);
  EXPECT_EQ(gStrips.back()[0].a, 0.0f);  // drawn fully hidden; the step reports 0
  EXPECT_EQ(h_sbnmixefcStepTransition(&t), 0);
  func_001124b0(set);
  kwln::sg_free(slots);
}

// ---- Camp font sets ----

TEST_F(CampTest, TheCampFontSetsLoadAtOnceInTheirOrder) {
  H_Maestro_LoadCampFontSprites();
  const std::vector<std::string> want = {
      "request camp/font/i_font01a.spr 0", "request camp/font/i_font02a.spr 0", "request camp/font/i_font02b.spr 0",
      "sync camp/font/i_font01a.spr",      "sync camp/font/i_font02a.spr",      "sync camp/font/i_font02b.spr",
      "drop camp/font/i_font01a.spr",      "drop camp/font/i_font02a.spr",      "drop camp/font/i_font02b.spr"};
  EXPECT_EQ(gCalls, want);
  for (int i = 0; i < 3; ++i) {
    const GuestAddress s = H_Maestro_001120a0(i);
    ASSERT_NE(s, 0u) << i;
    EXPECT_EQ(H_Maestro_00111f30(s), 1) << i;
    EXPECT_STREQ(qz_guest_ptr<SprSet>(s)->fileName, ("camp/font/i_font0" + std::string(i ? "2" : "1") +
                                                     (i == 2 ? "b" : "a") + ".spr").c_str());
  }
  EXPECT_EQ(H_Maestro_001120a0(0), sprSetListHead());
  // The shared words past the camp font sets: the camp resources lie at slots 76 to 89.
  h_sbnefect2SetCampResource(3, 0x4242);
  EXPECT_EQ(H_Maestro_001120a0(79), 0x4242u);
  EXPECT_EQ(H_Maestro_001120a0(90), 0u);
  EXPECT_EQ(H_Maestro_001120a0(-1), 0u);
}

TEST_F(CampTest, AnUnreadableCampFontLeavesItsSetEmptyAndStartUpGoesOn) {
  gUnreadable = {"camp/font/i_font02a.spr"};
  testing::internal::CaptureStderr();
  H_Maestro_LoadCampFontSprites();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "jqpc: camp font camp/font/i_font02a.spr could not be loaded; its sprite set stays empty\n");
  EXPECT_EQ(H_Maestro_00111f30(H_Maestro_001120a0(0)), 1);
  EXPECT_EQ(H_Maestro_00111f30(H_Maestro_001120a0(1)), 0);
  EXPECT_EQ(H_Maestro_00111f30(H_Maestro_001120a0(2)), 1);
  EXPECT_EQ(gCalls.back(), "drop camp/font/i_font02b.spr");
}

// ---- Camp resources and the set-up task ----

TEST_F(CampTest, TheSetupTaskFillsTheCampResourcesOnceItsSetsHaveLoaded) {
  for (int i = 0; i < 12; ++i) gMembers.push_back(place(spr_file({}, {spr_frame(0, 0, i + 1, 4)})));
  KwlnTask* parent = make("camp parent", 100);
  KwlnTask* task = h_sbnefect2CreateCampSprSetupFileTask(parent, 0);
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->name, "H_CampSprSetupFile");
  EXPECT_EQ(task->priority, 6335u);
  EXPECT_EQ(task->parent, qz_h2g(parent));
  EXPECT_EQ(qz_guest_read32(kCampSprSetupTask), qz_h2g(task));
  EXPECT_EQ(jqws_menu_open(), 1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"request camp/camp_all.pak 1"});
  EXPECT_EQ(gOpenedImage, nullptr);

  // A second creation changes nothing.
  EXPECT_EQ(h_sbnefect2CreateCampSprSetupFileTask(parent, 1), nullptr);
  EXPECT_EQ(qz_guest_read32(kCampSprSetupTask), qz_h2g(task));
  EXPECT_EQ(gCalls.size(), 1u);

  // The archive not loaded: the task waits, and updates the message window every frame.
  gCalls.clear();
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(gCalls, std::vector<std::string>(3, "window update"));
  EXPECT_EQ(work(task)->state, kCampSetupWaitArchive);
  EXPECT_EQ(set_count(), 0);

  // Loaded: 12 members make 12 sets (slots 12 and 13 stay empty), 200 slots are allocated.
  gArchiveLoaded = true;
  pass();
  CampSprSetupWork* w = work(task);
  EXPECT_EQ(w->state, kCampSetupWaitSets);
  EXPECT_EQ(set_count(), 12);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(w->sets[i] != 0, i < 12) << i;
  ASSERT_NE(w->transitions, 0u);
  EXPECT_EQ(qz_guest_read32(kCampTransitionSlots), w->transitions);
  // The sets have not been stepped: the resources stay empty.
  pass();
  EXPECT_EQ(w->state, kCampSetupWaitSets);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(h_sbnefect2GetCampResource(i), 0u);
  // The 2D phase steps the sets (an image-less set reads its header, then its frames); the next
  // update publishes them.
  func_001120c0();
  pass();
  EXPECT_EQ(w->state, kCampSetupWaitSets);
  func_001120c0();
  pass();
  EXPECT_EQ(w->state, kCampSetupDone);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(h_sbnefect2GetCampResource(i), w->sets[i]) << i;
  EXPECT_EQ(qz_guest_ptr<SprSet>(h_sbnefect2GetCampResource(11))->frameCount, 1);
  // Done: the task keeps running.
  pass();
  EXPECT_EQ(kwlnTaskGetState(task), kKwlnTaskRunning);

  // Destroyed: every slot emptied, another writer's too; sets, request, slots and word given back.
  h_sbnefect2SetCampResource(13, 0x5150);
  gCalls.clear();
  ASSERT_TRUE(kwlnTaskDestroyWithHierarchy(task));
  for (int i = 0; i < 4 && qz_guest_read32(kCampSprSetupTask); ++i) pass();
  EXPECT_EQ(qz_guest_read32(kCampSprSetupTask), 0u);
  EXPECT_EQ(jqws_menu_open(), 0);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(h_sbnefect2GetCampResource(i), 0u) << i;
  EXPECT_EQ(qz_guest_read32(kCampTransitionSlots), 0u);
  EXPECT_EQ(set_count(), 0);
  EXPECT_EQ(calls_without_updates(), std::vector<std::string>{"drop camp/camp_all.pak"});
  // A new task may start now.
  KwlnTask* again = h_sbnefect2CreateCampSprSetupFileTask(nullptr, 0);
  EXPECT_NE(again, nullptr);
  h_sbnefect2DestroyCampSprSetupFileTask(again);
}

TEST_F(CampTest, TheSecondScenarioAndTheMessageFlag) {
  gScenario = 1;
  KwlnTask* task = h_sbnefect2CreateCampSprSetupFileTask(nullptr, 1);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"request camp/camp_all2.pak 1", "window open"}));
  EXPECT_EQ(gOpenedImage, qz_g2h(kCampMessageImage));
  EXPECT_EQ(work(task)->messageFlag, 1);
  gCalls.clear();
  h_sbnefect2DestroyCampSprSetupFileTask(task);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"drop camp/camp_all2.pak", "window teardown"}));
  EXPECT_EQ(qz_guest_read32(kCampSprSetupTask), 0u);
}

TEST_F(CampTest, StartUpClearsTheCampResourcesWithoutDestroyingThem) {
  const GuestAddress set = func_00112420(gFontImage);
  h_sbnefect2SetCampResource(0, set);
  h_sbnefect2SetCampResource(13, set);
  h_sbnefect2SetCampResource(14, 0x9999);  // outside the table: refused
  EXPECT_EQ(qz_guest_read32(kCampResources + 14 * 4), 0u);
  EXPECT_EQ(h_sbnefect2GetCampResource(13), set);
  h_sbnefect2ClearCampResources();
  for (int i = 0; i < 14; ++i) EXPECT_EQ(h_sbnefect2GetCampResource(i), 0u);
  EXPECT_EQ(sprSetListHead(), set);  // the set itself lives on
}

}  // namespace
