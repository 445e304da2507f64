// The field's party panel: its resources over a recording file service, the panel and sub panel
// tasks over a stand-in party, and each display mode's draws recorded through stand-in drawers,
// with real sprite sets, sprite records and transition slots under the console float mode.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "../platform/guestlib/decimal_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/mix_party_panel.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"
#include "spr_builder.h"

namespace {

std::vector<std::string> gCalls;
int gMembers = 18;
GuestAddress gImage = 0;
HCdvdRequest gRequest{};
std::array<int32_t, 3> gParty{};
int32_t gHp = 100, gMaxHp = 100, gSp = 50, gMaxSp = 50;
uint32_t gBad = 0, gScenario = 0, gRandom = 0;

struct Draw {
  std::string kind;  // "spr", "rect" or "mark"
  int set;           // index of the panel's set, -1 for none
  int frame;
  float x, y, depth;
  int fade;          // sprite and mark fade; the rectangle's width
  int scale = 0;     // mark scale; the rectangle's height
  float angle = 0;
};
std::vector<Draw> gDraws;

int set_index(GuestAddress set) {
  for (int i = 0; i < kMixPartyPanelSets; ++i)
    if (set && set == h_sbnmixefcPartyPanelResource(i)) return i;
  return -1;
}

HCdvdRequest* pp_request(const char* path, int32_t flags) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(flags));
  return &gRequest;
}
void pp_sync(HCdvdRequest*) { gCalls.push_back("sync"); }
void* pp_member(HCdvdRequest*, int32_t i, uint32_t*) { return i < gMembers ? qz_g2h(gImage) : nullptr; }
int32_t pp_destroy(HCdvdRequest*) {
  gCalls.push_back("drop");
  return 1;
}
int32_t party(int32_t slot) { return slot >= 0 && slot < 3 ? gParty[size_t(slot)] : 0; }
int32_t hp(int32_t) { return gHp; }
int32_t max_hp(int32_t) { return gMaxHp; }
int32_t sp(int32_t) { return gSp; }
int32_t max_sp(int32_t) { return gMaxSp; }
uint32_t bad(int32_t) { return gBad; }
uint32_t scenario() { return gScenario; }
uint32_t rnd() { return gRandom++; }
void rec_sprite(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  gDraws.push_back({"spr", set_index(set), frame, x, y, depth, fade});
}
void rec_rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  EXPECT_EQ(colour, 0xFFFFFF00u);
  gDraws.push_back({"rect", -1, 0, x, y, depth, int(w), int(h)});
}
void rec_mark(GuestAddress a, int32_t states) {
  EXPECT_EQ(states, 1);
  const CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  EXPECT_EQ(s->scaleX, s->scaleY);
  gDraws.push_back({"mark", set_index(s->set), s->frame, s->x, s->y, s->depth, s->fade, s->scaleX, s->angle});
}
const MixPartyPanelServices kStandIns = {pp_request, pp_sync, pp_member, pp_destroy, party,    hp,
                                         max_hp,     sp,      max_sp,    bad,        scenario, rnd,
                                         rec_sprite, rec_rect, rec_mark};

HCdvdRequest* spr_request(const char*, int32_t) { return nullptr; }
int32_t one(HCdvdRequest*) { return 1; }
int no_raster_destroy(void*) { return 1; }
int gs_state(int32_t, uint32_t) { return 1; }
int zero() { return 0; }
const SprServices kSprStandIns = {spr_request, one, one, uttmxCreateRasterFromTmxBounded, no_raster_destroy,
                                  gs_state, zero, zero};

class PartyPanelTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
    sprResetLists();
    sprUseServices(&kSprStandIns);
    mixPartyPanelUseServices(&kStandIns);
    // The placement's log line prints a float: the guest library's heap, reentrancy record and the
    // executable's tables of the decimal conversion.
    decimal_fixture::write_tables();
    qz_guest_write32(kGuestReentWord, decimal_fixture::kRecord);
    gCalls.clear(), gDraws.clear();
    gMembers = 18, gParty = {}, gHp = gMaxHp = 100, gSp = gMaxSp = 50, gBad = gScenario = gRandom = 0;
    std::vector<SprFrame> frames;
    for (int i = 0; i < 9; ++i) frames.push_back(spr_frame(0, 0, 16, 8));  // 16 x 8 each
    const std::string bytes = spr_file({}, frames);
    void* p = sgtest::arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(p, bytes.data(), bytes.size());
    gImage = qz_h2g(p);
    h_sbnmixefcLoadPartyPanelResources();
    gCalls.clear();
  }
  void TearDown() override {
    mixPartyPanelUseServices(nullptr);
    sprUseServices(nullptr);
    sprResetLists();
    sgtest::close_engine_base(false);
  }
  static MixPartyPanel* panel(KwlnTask* t) { return static_cast<MixPartyPanel*>(kwlnTaskGetWorkData(t)); }
  static MixPartyPanelSub* sub(KwlnTask* t) { return static_cast<MixPartyPanelSub*>(kwlnTaskGetWorkData(t)); }
  static MixPartyPanelSub* sub_of(KwlnTask* p, int i) {
    return static_cast<MixPartyPanelSub*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(panel(p)->subTasks[i])));
  }
  static MixTransition* slot(MixPartyPanelSub* s) { return qz_guest_ptr<MixTransition>(s->slot); }
  // A sub panel of the place, updated until it rests in place; the records cleared.
  static KwlnTask* settled_sub(int32_t index) {
    std::array<GuestAddress, kMixPartyPanelSets> sets{};
    for (int i = 0; i < kMixPartyPanelSets; ++i) sets[size_t(i)] = h_sbnmixefcPartyPanelResource(i);
    KwlnTask* t = h_sbnmixefcCreatePartyPnlSubDrawTask(nullptr, index, sets.data());
    for (int i = 0; i < 13; ++i) h_sbnmixefcUpdatePartyPnlSubDrawTask(t);
    gDraws.clear();
    return t;
  }
  static std::vector<Draw> update(KwlnTask* t) {
    gDraws.clear();
    h_sbnmixefcUpdatePartyPnlSubDrawTask(t);
    return gDraws;
  }
  static std::vector<Draw> of_kind(const std::vector<Draw>& d, const std::string& kind) {
    std::vector<Draw> out;
    for (const Draw& x : d)
      if (x.kind == kind) out.push_back(x);
    return out;
  }
  QzpcEeFloatModeScope float_mode_;
};

TEST_F(PartyPanelTest, The18SetsComeFromTheArchiveMembersAndMissingOnesAreSaid) {
  for (int i = 0; i < kMixPartyPanelSets; ++i) {
    ASSERT_NE(h_sbnmixefcPartyPanelResource(i), 0u) << i;
    EXPECT_EQ(H_Maestro_00111f30(h_sbnmixefcPartyPanelResource(i)), 1) << i;
  }
  gMembers = 16;
  testing::internal::CaptureStderr();
  h_sbnmixefcLoadPartyPanelResources();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "jqpc: party panel camp/ptypnl.pak: 2 of its 18 sprite sets could not be loaded; they draw nothing\n");
  EXPECT_EQ(gCalls, (std::vector<std::string>{"request camp/ptypnl.pak 1", "sync", "drop"}));
  EXPECT_NE(h_sbnmixefcPartyPanelResource(15), 0u);
  EXPECT_EQ(h_sbnmixefcPartyPanelResource(16), 0u);
  EXPECT_EQ(h_sbnmixefcPartyPanelResource(18), 0u);
}

TEST_F(PartyPanelTest, ThePanelIsReadyOnItsSecondUpdateWithFourSubPanelsAndPassesItsVisibilityOn) {
  KwlnTask* parent = make("field root", 100);
  KwlnTask* p = Q_Panel_CreatePartyPanel(parent);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "h_party_panel_draw_proc");
  EXPECT_EQ(p->priority, 6323u);
  EXPECT_EQ(p->parent, qz_h2g(parent));
  EXPECT_EQ(panel(p)->visible, 0);  // the field's panel starts hidden
  h_sbnmixefcSetPartyPanelMode(p, 1, 1);  // not ready: ignored
  h_sbnmixefcUpdatePartyPanelDrawProcTask(p);
  EXPECT_EQ(Q_Panel_IsPartyPanelReady(p), 0);
  h_sbnmixefcUpdatePartyPanelDrawProcTask(p);
  EXPECT_EQ(Q_Panel_IsPartyPanelReady(p), 1);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    KwlnTask* s = qz_guest_ptr<KwlnTask>(panel(p)->subTasks[i]);
    EXPECT_STREQ(s->name, "h_party_pnl_sub_draw");
    EXPECT_EQ(s->priority, 6324u);
    EXPECT_EQ(s->parent, qz_h2g(p));
    EXPECT_EQ(sub(s)->index, i);
    EXPECT_EQ(sub(s)->visible, 0);
    EXPECT_EQ(sub(s)->mode, 0);
    EXPECT_EQ(sub(s)->spriteSets[17], h_sbnmixefcPartyPanelResource(17));
  }
  Q_Panel_Show(p, 1);  // ready: at once in every sub panel
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sub_of(p, i)->visible, 1);
  // The kernel runs the panel before its sub panels; all end with the parent, their blocks given back.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_NE(sub_of(p, 0)->slot, 0u);
  ASSERT_TRUE(kwlnTaskDestroyWithHierarchy(parent));
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(p), 0);
  EXPECT_EQ(sgtest::arena_live_with_hint(kSprAllocHint), 18 * 2);  // only the sets and their frame tables
}

TEST_F(PartyPanelTest, SubPanelsSlideInToTheirHeightsAndGlideWhenThePartyChanges) {
  KwlnTask* p = h_sbnmixefcCreatePartyPanelDrawProcTask(nullptr);
  h_sbnmixefcUpdatePartyPanelDrawProcTask(p);
  h_sbnmixefcUpdatePartyPanelDrawProcTask(p);
  auto frame = [&] {
    for (int i = 0; i < 4; ++i) h_sbnmixefcUpdatePartyPnlSubDrawTask(qz_guest_ptr<KwlnTask>(panel(p)->subTasks[i]));
  };
  auto ys = [&] {
    std::vector<float> out;
    for (int i = 0; i < 4; ++i) out.push_back(sub_of(p, i)->character ? slot(sub_of(p, i))->pos.y : -1.0f);
    return out;
  };
  // The hero alone sits at 324.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 12; ++i) frame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ## 00 : YPOS = 324.000000 ##\n");
  EXPECT_EQ(ys(), (std::vector<float>{324, -1, -1, -1}));
  EXPECT_EQ(sub_of(p, 0)->placeState, kMixPlaceSet);
  // A party of two: the hero glides up to 234 without a fade, the two members slide in.
  gParty = {4, 6, 0};
  frame();
  EXPECT_EQ(sub_of(p, 1)->character, 4);
  EXPECT_EQ(slot(sub_of(p, 1))->from.x, 834.0f);
  EXPECT_EQ(slot(sub_of(p, 1))->fadeMode, 1);
  EXPECT_EQ(slot(sub_of(p, 0))->fadeMode, 0);
  for (int i = 0; i < 11; ++i) frame();
  EXPECT_EQ(ys(), (std::vector<float>{234, 294, 354, -1}));
  // A third member: the three glide to 195, 248, 301 while the new one slides in at 354 from x 834.
  gParty = {4, 6, 9};
  frame();
  EXPECT_EQ(slot(sub_of(p, 3))->from.x, 834.0f);
  EXPECT_EQ(slot(sub_of(p, 3))->to.y, 354.0f);
  EXPECT_EQ(slot(sub_of(p, 2))->from.y, 354.0f);
  for (int i = 0; i < 11; ++i) frame();
  EXPECT_EQ(ys(), (std::vector<float>{195, 248, 301, 354}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(slot(sub_of(p, i))->pos.x, 534.0f);
  // The last member leaving: its panel is gone at once, the others glide to the heights of two.
  gParty = {4, 6, 0};
  gDraws.clear();
  frame();
  EXPECT_EQ(sub_of(p, 3)->character, 0);
  EXPECT_EQ(slot(sub_of(p, 3))->active, 0);
  for (int i = 0; i < 11; ++i) frame();
  EXPECT_EQ(ys(), (std::vector<float>{234, 294, 354, -1}));
  // A change while still sliding in: the slide ends at the old height, then a glide follows.
  gParty = {4, 0, 0};
  frame();
  gParty = {4, 6, 0};
  frame();  // place 2 slides in at 354 (party of two)
  gParty = {4, 6, 9};
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(slot(sub_of(p, 2))->to.y, 354.0f);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(ys(), (std::vector<float>{195, 248, 301, 354}));
  kwlnTaskDestroyWithHierarchy(p);
}

TEST_F(PartyPanelTest, ModeRequestsFindTheCharactersPlaceAndTheTimedModesMoveOn) {
  gParty = {4, 6, 9};
  KwlnTask* p = h_sbnmixefcCreatePartyPanelDrawProcTask(nullptr);
  h_sbnmixefcUpdatePartyPanelDrawProcTask(p);
  h_sbnmixefcUpdatePartyPanelDrawProcTask(p);
  struct Case {
    int32_t character, request, place, mode;
  };
  const Case cases[] = {{1, 1, 0, kMixPnlFightStart}, {6, 2, 2, kMixPnlDefeated}, {9, 0, 3, kMixPnlNormal},
                        {0x10004, 1, 1, kMixPnlFightStart}};  // compared as a 16-bit id
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    sub_of(p, c.place)->modeTimer = 7;
    h_sbnmixefcSetPartyPanelMode(p, c.character, c.request);
    EXPECT_EQ(sub_of(p, c.place)->mode, c.mode);
    EXPECT_EQ(sub_of(p, c.place)->modeTimer, 0);
  }
  sub_of(p, 3)->modeTimer = 5;
  h_sbnmixefcSetPartyPanelMode(p, 12, 2);  // in no place: nothing changes
  EXPECT_EQ(sub_of(p, 3)->mode, kMixPnlNormal);
  EXPECT_EQ(sub_of(p, 3)->modeTimer, 5);
  KwlnTask* t = qz_guest_ptr<KwlnTask>(panel(p)->subTasks[3]);
  h_sbnmixefcSetPartyPnlSubMode(t, 7);  // unknown: mode kept, timer restarted
  EXPECT_EQ(sub(t)->mode, kMixPnlNormal);
  EXPECT_EQ(sub(t)->modeTimer, 0);
  // Level-up from in battle returns to in battle after 31 drawn updates; hidden updates hold it.
  h_sbnmixefcUpdatePartyPnlSubDrawTask(t);  // allocates the slot, mode 0
  sub(t)->mode = kMixPnlFighting;
  h_sbnmixefcSetPartyPnlSubMode(t, 3);
  EXPECT_EQ(sub(t)->mode, kMixPnlLevelUp);
  EXPECT_EQ(sub(t)->savedMode, kMixPnlFighting);
  h_sbnmixefcSetPartyPnlSubVisible(t, 0);
  for (int i = 0; i < 40; ++i) h_sbnmixefcUpdatePartyPnlSubDrawTask(t);
  EXPECT_EQ(sub(t)->modeTimer, 0);
  h_sbnmixefcSetPartyPnlSubVisible(t, 1);
  for (int i = 0; i < 30; ++i) h_sbnmixefcUpdatePartyPnlSubDrawTask(t);
  EXPECT_EQ(sub(t)->mode, kMixPnlLevelUp);
  h_sbnmixefcUpdatePartyPnlSubDrawTask(t);
  EXPECT_EQ(sub(t)->mode, kMixPnlFighting);
  EXPECT_EQ(sub(t)->modeTimer, 0);
  kwlnTaskDestroyWithHierarchy(p);
}

TEST_F(PartyPanelTest, TheNormalModeDrawsPortraitPlateAndGaugesFilledByHpAndSp) {
  KwlnTask* t = settled_sub(0);  // the hero at (534, 324)
  std::vector<Draw> d = update(t);
  ASSERT_EQ(d.size(), 5u);  // full HP and SP: no rectangles
  const int frames[] = {1, 0, 0, 1, 2}, sets[] = {6, 6, 1, 1, 1};
  const float x[] = {554, 554, 578, 584, 584}, y[] = {342, 342, 363, 370, 375}, depth[] = {110, 110, 110, 110, 108};
  for (size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d[i].kind, "spr");
    EXPECT_EQ(d[i].set, sets[i]);
    EXPECT_EQ(d[i].frame, frames[i]);
    EXPECT_EQ(d[i].x, x[i]);
    EXPECT_EQ(d[i].y, y[i]);
    EXPECT_EQ(d[i].depth, depth[i]);
    EXPECT_EQ(d[i].fade, 0);
  }
  // HP 0 spans the whole gauge from x + 50; SP 25 of 50 covers its right half.
  gHp = 0, gSp = 25;
  const std::vector<Draw> r = of_kind(update(t), "rect");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].x, 584.0f);
  EXPECT_EQ(r[0].y, 370.0f);
  EXPECT_EQ(r[0].fade, 32);  // width
  EXPECT_EQ(r[0].scale, 20);  // height
  EXPECT_EQ(r[0].depth, 109.0f);
  EXPECT_EQ(r[1].x, 600.0f);
  EXPECT_EQ(r[1].y, 375.0f);
  EXPECT_EQ(r[1].fade, 16);
  EXPECT_EQ(r[1].depth, 107.0f);
  // A maximum of 0 shows the gauge empty.
  gMaxHp = 0;
  EXPECT_EQ(of_kind(update(t), "rect")[0].fade, 32);
  // Defeated: portrait frames 3 and 1, the plate, the defeated marks, no gauges.
  h_sbnmixefcSetPartyPnlSubMode(t, 2);
  d = update(t);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].frame, 3);
  EXPECT_EQ(d[1].frame, 1);
  EXPECT_EQ(d[3].set, 1);
  EXPECT_EQ(d[3].frame, 3);
  EXPECT_EQ(d[3].x, 584.0f);
  EXPECT_EQ(d[4].set, 3);
  EXPECT_EQ(d[4].x, 561.0f);
  kwlnTaskDestroy(t);
}

TEST_F(PartyPanelTest, ABadStatusShowsItsPortraitFrameAndTwelveParticlesOnTheirCycle) {
  gBad = 0x80;
  KwlnTask* t = settled_sub(0);
  sub(t)->particleCounter = 50;
  const std::vector<Draw> d = update(t);  // the counter reaches 51: particle 0 appears
  EXPECT_EQ(d[1].frame, 2);
  const std::vector<Draw> marks = of_kind(d, "mark");
  // Shown: the particles whose H = (51 + 15k) mod 100 is at least 51.
  std::vector<int> shown;
  for (int k = 0; k < 12; ++k)
    if ((51 + 15 * k) % 100 >= 51) shown.push_back(k);
  ASSERT_EQ(marks.size(), shown.size());
  EXPECT_EQ(marks[0].set, 2);
  EXPECT_EQ(marks[0].frame, 1);
  EXPECT_EQ(marks[0].fade, 255 - 255 / 10);  // r = 1
  EXPECT_EQ(marks[0].depth, 110.0f);
  EXPECT_EQ(marks[0].scale, 0);
  // r = 1 at 40 degrees: cos 0.77 and sin 0.64 truncate to 0; the 16 x 8 frame is centred.
  EXPECT_EQ(marks[0].x, 578.0f - 8.0f);
  EXPECT_EQ(marks[0].y, 358.0f - 4.0f);
  EXPECT_EQ(of_kind(d, "spr").size(), 5u);  // portrait twice, plate, two gauge frames
  EXPECT_EQ(d.back().kind, "spr");          // particles before the gauges
  kwlnTaskDestroy(t);
}

TEST_F(PartyPanelTest, BattleStartGrowsItsMarksAndBecomesInBattle) {
  KwlnTask* t = settled_sub(0);
  h_sbnmixefcSetPartyPnlSubMode(t, 1);
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE(n);
    const std::vector<Draw> m = of_kind(update(t), "mark");
    const int timer = n - 1;
    ASSERT_EQ(m.size(), timer >= 5 && timer <= 12 ? 2u : 1u);
    const int tt = timer < 5 ? timer : 5;
    EXPECT_EQ(m[0].set, 5);
    EXPECT_EQ(m[0].frame, 1);
    EXPECT_EQ(m[0].scale, tt * 4096 / 5 + 1);
    EXPECT_EQ(m[0].fade, 255 - 51 * tt);
    EXPECT_EQ(m[0].angle, 90.0f);
    EXPECT_EQ(m[0].depth, 106.0f);
    if (m.size() == 2) {
      const int u = timer - 5;
      EXPECT_EQ(m[1].frame, 0);
      EXPECT_EQ(m[1].scale, u * 512 + 1);
      EXPECT_EQ(m[1].fade, 255 - ((u * 255) >> 3));
    }
  }
  EXPECT_EQ(sub(t)->mode, kMixPnlFighting);
  const std::vector<Draw> m = of_kind(update(t), "mark");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].scale, 4096);
  EXPECT_EQ(m[0].fade, 40);
  // Full size: the 16 x 8 frame's centre at (x + 6 + 32 + 10, y + 22 + 16 + 5).
  EXPECT_EQ(m[0].x, 534.0f + 48.0f - 8.0f);
  EXPECT_EQ(m[0].y, 324.0f + 43.0f - 4.0f);
  kwlnTaskDestroy(t);
}

TEST_F(PartyPanelTest, TheLevelUpEffectShowsItsGlowAndFlickeringSparklesThenReturns) {
  KwlnTask* t = settled_sub(0);
  h_sbnmixefcSetPartyPnlSubMode(t, 3);
  for (int n = 1; n <= 31; ++n) {
    SCOPED_TRACE(n);
    gRandom = 200;
    const std::vector<Draw> d = update(t);
    const int timer = n - 1;
    std::vector<Draw> sparkles;
    for (const Draw& x : d)
      if (x.kind == "spr" && x.set == 4) sparkles.push_back(x);
    ASSERT_EQ(sparkles.size(), timer < 5 ? 4u : 5u);
    for (size_t i = 0; i < sparkles.size(); ++i) {
      const int want = timer < 5 ? 255 - 51 * timer : timer < 10 ? 0 : int((200 + i) % 153);
      EXPECT_EQ(sparkles[i].fade, want) << i;
      EXPECT_EQ(sparkles[i].depth, 106.0f);
    }
    const std::vector<Draw> glow = of_kind(d, "mark");
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0].scale, (timer < 5 ? timer : 5) * 4096 / 5);
  }
  EXPECT_EQ(sub(t)->mode, kMixPnlNormal);
  kwlnTaskDestroy(t);
}

TEST_F(PartyPanelTest, TheSecondScenarioDrawsItsOwnPortraits) {
  gScenario = 1;
  struct Case {
    int32_t character;
    int set;
  };
  for (const Case c : {Case{1, 16}, Case{3, 16}, Case{9, 17}, Case{4, 9}}) {
    SCOPED_TRACE(c.character);
    gParty = {c.character == 1 ? 0 : c.character, 0, 0};
    KwlnTask* t = settled_sub(c.character == 1 ? 0 : 1);
    const std::vector<Draw> d = update(t);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0].set, c.set);
    kwlnTaskDestroy(t);
  }
}

}  // namespace
