// The field's area panel: its resource load over a recording file service, and the panel task's
// slides and draws recorded through stand-in drawers, under the console float mode with the
// kernel's task system and real sprite sets and transition slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/mix_area_panel.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"
#include "spr_builder.h"

namespace {

std::vector<std::string> gCalls;
GuestAddress gMember = 0;  // member 0 of the archive; 0: the archive could not be read
HCdvdRequest gRequest{};

struct Draw {
  std::string what;  // "sprite <frame>" or the text drawn
  float x, y, depth;
  uint32_t colour;   // the sprite's fade, or the text's colour word
  GuestAddress set;
  bool operator==(const Draw&) const = default;
};
std::vector<Draw> gDraws;

HCdvdRequest* ap_request(const char* path, int32_t flags) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(flags));
  return &gRequest;
}
void ap_sync(HCdvdRequest*) { gCalls.push_back("sync"); }
void* ap_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  gCalls.push_back("member " + std::to_string(i));
  if (size) *size = 0;
  return gMember ? qz_g2h(gMember) : nullptr;
}
int32_t ap_destroy(HCdvdRequest*) {
  gCalls.push_back("drop");
  return 1;
}
void ap_sprite(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  gDraws.push_back({"sprite " + std::to_string(frame), x, y, depth, fade, set});
}
int32_t ap_text(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                int32_t flags) {
  EXPECT_EQ(palette, 5);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(flags, 16);
  gDraws.push_back({text, x, y, depth, colour, 0});
  return 0;
}
const MixAreaPanelServices kStandIns = {ap_request, ap_sync, ap_member, ap_destroy, ap_sprite, ap_text};

HCdvdRequest* spr_request(const char*, int32_t) { return nullptr; }
int32_t spr_loaded(HCdvdRequest*) { return 1; }
int32_t spr_destroy(HCdvdRequest*) { return 1; }
int no_raster_destroy(void*) { return 1; }
int gs_state(int32_t, uint32_t) { return 1; }
int zero() { return 0; }
const SprServices kSprStandIns = {spr_request, spr_loaded, spr_destroy, uttmxCreateRasterFromTmxBounded,
                                  no_raster_destroy, gs_state, zero, zero};

class AreaPanelTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
    sprResetLists();
    sprUseServices(&kSprStandIns);
    mixAreaPanelUseServices(&kStandIns);
    gCalls.clear(), gDraws.clear();
    const std::string bytes = spr_file({}, {spr_frame(0, 0, 200, 40), spr_frame(0, 0, 8, 8), spr_frame(0, 0, 20, 8)});
    void* p = sgtest::arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(p, bytes.data(), bytes.size());
    gMember = qz_h2g(p);
  }
  void TearDown() override {
    mixAreaPanelUseServices(nullptr);
    sprUseServices(nullptr);
    sprResetLists();
    sgtest::close_engine_base(false);
  }
  static MixAreaPanel* work(KwlnTask* t) { return static_cast<MixAreaPanel*>(kwlnTaskGetWorkData(t)); }
  // A panel past its two set-up updates, with nothing drawn.
  static KwlnTask* ready_panel() {
    KwlnTask* t = h_sbnmixefcCreateAreaPanelDrawProcTask(nullptr);
    EXPECT_NE(t, nullptr);
    h_sbnmixefcUpdateAreaPanelDrawProcTask(t);
    h_sbnmixefcUpdateAreaPanelDrawProcTask(t);
    return t;
  }
  static std::vector<Draw> update(KwlnTask* t) {
    gDraws.clear();
    EXPECT_EQ(h_sbnmixefcUpdateAreaPanelDrawProcTask(t), 0u);
    return gDraws;
  }
  QzpcEeFloatModeScope float_mode_;
};

uint32_t text_colour(int fade) { return 0xFFFFFF00u | uint32_t(255 - fade); }

TEST_F(AreaPanelTest, TheResourceIsMember0OfTheArchiveLoadedAtOnce) {
  h_sbnmixefcLoadAreaPanelResource();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"request camp/areapnl.pak 1", "sync", "member 0", "drop"}));
  const GuestAddress set = h_sbnmixefcAreaPanelResource();
  ASSERT_NE(set, 0u);
  EXPECT_EQ(H_Maestro_00111f30(set), 1);
  EXPECT_EQ(qz_guest_ptr<SprSet>(set)->frameCount, 3);

  // An archive that could not be read: no set, a line, the request still dropped.
  gMember = 0;
  gCalls.clear();
  testing::internal::CaptureStderr();
  h_sbnmixefcLoadAreaPanelResource();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "jqpc: area panel camp/areapnl.pak could not be loaded; the panel draws no plate\n");
  EXPECT_EQ(h_sbnmixefcAreaPanelResource(), 0u);
  EXPECT_EQ(gCalls.back(), "drop");
  func_001124b0(set);
}

TEST_F(AreaPanelTest, ThePanelTaskTakesTheSetOnItsSecondUpdateAndDrawsNothingWithoutAName) {
  h_sbnmixefcLoadAreaPanelResource();
  KwlnTask* parent = make("field root", 100);
  const int blocks = sgtest::arena_live_with_hint(kSprAllocHint);
  KwlnTask* t = h_sbnmixefcCreateAreaPanelDrawProcTask(parent);
  EXPECT_EQ(sgtest::arena_live_with_hint(kSprAllocHint), blocks + 2);  // the work and the slot block
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "h_area_panel_draw_proc");
  EXPECT_EQ(t->priority, 6324u);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  MixAreaPanel* w = work(t);
  EXPECT_EQ(w->visible, 1);
  EXPECT_EQ(w->hasLabel, 0);
  ASSERT_NE(w->slots, 0u);
  const std::vector<uint8_t> zeros(10 * sizeof(MixTransition), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(w->slots), zeros.data(), zeros.size()), 0);
  // The kernel runs it: the third update draws, and with no name nothing shows.
  for (int i = 0; i < 6 && w->state != kMixAreaDrawing; ++i) pass();
  EXPECT_EQ(w->state, kMixAreaDrawing);
  EXPECT_EQ(w->spriteSet, h_sbnmixefcAreaPanelResource());
  EXPECT_TRUE(update(t).empty());
  EXPECT_TRUE(update(t).empty());
  // Ended with its parent: the slot block and the work go back.
  ASSERT_TRUE(kwlnTaskDestroyWithHierarchy(parent));
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  EXPECT_EQ(sgtest::arena_live_with_hint(kSprAllocHint), blocks);
}

TEST_F(AreaPanelTest, TheFirstNameBringsThePlateInAndLaterNamesSlideOverIt) {
  h_sbnmixefcLoadAreaPanelResource();
  const GuestAddress set = h_sbnmixefcAreaPanelResource();
  KwlnTask* t = ready_panel();
  h_sbnmixefcSetAreaPanelLabel(t, "Port Island Station");
  // Update 1: the sine slide's first step (x -6 + 200 x sin(9 degrees)), fade level 230.
  std::vector<Draw> d = update(t);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].what, "sprite 0");
  EXPECT_NEAR(d[0].x, 25.29f, 0.01f);
  EXPECT_EQ(d[0].y, 399.0f);
  EXPECT_EQ(d[0].colour, 230u);
  EXPECT_EQ(d[0].depth, 100.0f);
  EXPECT_EQ(d[0].set, set);
  EXPECT_EQ(d[1].what, "sprite 2");
  EXPECT_NEAR(d[1].x, 25.29f - 180.0f, 0.01f);
  EXPECT_EQ(d[1].y, 415.0f);
  EXPECT_EQ(d[2].what, "Port Island Station");
  EXPECT_EQ(d[2].x, float(int(-160.0f + 200.0f * 0.15643f) - 10));  // truncated, then 10 left
  EXPECT_EQ(d[2].y, 412.0f);
  EXPECT_EQ(d[2].colour, text_colour(230));
  for (int i = 0; i < 8; ++i) update(t);
  // Update 10: in place and shown.
  d = update(t);
  const std::vector<Draw> settled = {{"sprite 0", 194, 399, 100, 0, set},
                                     {"sprite 2", 14, 415, 100, 0, set},
                                     {"Port Island Station", 30, 412, 100, text_colour(0), 0}};
  EXPECT_EQ(d, settled);
  for (int i = 0; i < 9; ++i) update(t);

  // 20 updates later a second name: the old one slides out to text x 230 and is gone from
  // update 10; the new one slides in as the first did; the plate stays.
  h_sbnmixefcSetAreaPanelLabel(t, "Velvet Room");
  EXPECT_STREQ(work(t)->previousLabel, "Port Island Station");
  d = update(t);
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0], settled[0]);
  EXPECT_EQ(d[1], settled[1]);
  EXPECT_EQ(d[2].what, "Velvet Room");
  EXPECT_EQ(d[2].colour, text_colour(230));
  EXPECT_EQ(d[3].what, "Port Island Station");
  EXPECT_EQ(d[3].x, float(int(40.0f + 200.0f * 0.15643f) - 10));
  EXPECT_EQ(d[3].colour, text_colour(25));
  for (int i = 0; i < 8; ++i) d = update(t);
  EXPECT_EQ(d.back().x, 227.0f);  // update 9: x 237.54
  EXPECT_EQ(d.back().colour, text_colour(229));
  d = update(t);  // update 10: faded out, no longer drawn
  const std::vector<Draw> second = {settled[0], settled[1], {"Velvet Room", 30, 412, 100, text_colour(0), 0}};
  EXPECT_EQ(d, second);
  EXPECT_EQ(update(t), second);
  kwlnTaskDestroy(t);
}
TEST_F(AreaPanelTest, HiddenPanelsKeepSlidingAndTheSameNameSlidesOutAndInAgain) {
  h_sbnmixefcLoadAreaPanelResource();
  KwlnTask* t = ready_panel();
  h_sbnmixefcSetAreaPanelLabel(t, "Tartarus");
  for (int i = 0; i < 12; ++i) update(t);
  // The same name again, hidden through the field's show call: the slides step unseen.
  h_sbnmixefcSetAreaPanelLabel(t, "Tartarus");
  EXPECT_STREQ(work(t)->previousLabel, "Tartarus");
  Q_Panel_Show(t, 0);
  EXPECT_EQ(work(t)->visible, 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(update(t).empty());
  Q_Panel_Show(t, 1);
  const std::vector<Draw> d = update(t);  // update 5 of the change: fade levels 128 and 127
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[2].what, "Tartarus");
  EXPECT_EQ(d[2].colour, text_colour(128));
  EXPECT_EQ(d[3].what, "Tartarus");
  EXPECT_EQ(d[3].colour, text_colour(127));
  // A name longer than the field is cut to 255 characters.
  const std::string longer(300, 'x');
  h_sbnmixefcSetAreaPanelLabel(t, longer.c_str());
  EXPECT_EQ(std::string(work(t)->label), longer.substr(0, 255));
  EXPECT_STREQ(work(t)->previousLabel, "Tartarus");
  kwlnTaskDestroy(t);
}

}  // namespace
