// The fusion top menu on the facility's road (the sequence starting the root node from its
// descriptor, the kernel's frames, pad words planted for the command list) with recording sound
// cues, a planted event flag and recipe answers, and a recording sprite layer: the entries and
// their arc angles, the fly-in that holds back input, a choice, a cancel, leaving through "EXIT",
// the cursor brought back, and the icons and selection flash drawn.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_root.h"
#include "Event/Fcl/fcl_core.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Presentation/spr_set.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace {

constexpr GuestAddress kData = 0x1C00000;
constexpr GuestAddress kSprite = kData + 0x100, kPackDesc = kData + 0x200, kPackEntries = kData + 0x400;
constexpr GuestAddress kStubDescs = kData + 0x1000;
constexpr uint16_t kCross = 0x0040, kCircle = 0x0020, kRight = 0x2000;

std::vector<int32_t> gCues;
int32_t gFlag = 0;
std::set<int32_t> gUnlocked;
std::vector<int32_t> gAsked;
const FclCombineRootCalls kCalls = {
    [](int32_t cue) { gCues.push_back(cue); },
    [](int32_t flag) -> int32_t { return flag == kFclCombineSpreadFlag ? gFlag : 0; },
    [](const FclCombineStockSlot*, int32_t set) -> int32_t {
      gAsked.push_back(set);
      return gUnlocked.count(set) ? 1 : 0;
    },
};

// Sprites drawn: entry e of the pack draws frame 100 e, so frame = 100 x sprite + frame offset.
std::vector<CampD8Sprite> gDrawn;
const FclDrawServices kDraw = {
    [](GuestAddress, GuestAddress, int32_t frame) -> GuestAddress {
      *qz_guest_ptr<CampD8Sprite>(kSprite) = CampD8Sprite{};
      qz_guest_ptr<CampD8Sprite>(kSprite)->frame = frame;
      return kSprite;
    },
    [](GuestAddress s, int32_t) { gDrawn.push_back(*qz_guest_ptr<CampD8Sprite>(s)); },
    [](GuestAddress) {},
    [](GuestAddress) -> GuestAddress { return 0; },
    [](GuestAddress) {},
    [](int32_t) -> GuestAddress { return 0; },
    [](const char*, uint32_t*) -> void* { return nullptr; },
    [](int32_t, uint32_t) -> int { return 1; },
};
const FclCombineMessageCalls kMessages = {
    [](void*) -> int32_t { return 0; }, [](int32_t) -> int32_t { return 0; }, [](int32_t, const char*) {},
    []() -> int32_t { return 0; },      []() -> int32_t { return 0; },        []() {},
    []() -> int32_t { return 1; },
};

void descriptor(GuestAddress d, const GuestAddress (&bodies)[4], uint32_t work) {
  for (int k = 0; k < 4; ++k) qz_guest_write32(d + 4 * k, bodies[k]);
  qz_guest_write32(d + 16, work);
  std::memcpy(qz_g2h(d + 20), "fclCombineNode", 15);
}

class FclCombineRoot : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    qz_dt_ticks = 1;
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kData), 0, 0x4000);
    qz_guest_write32(kFclEaseAngle, 0x3FC90FDB);         // pi / 2
    qz_guest_write32(kFclDegreesToRadians, 0x3C8EFA35);  // pi / 180
    gCues.clear(), gUnlocked.clear(), gAsked.clear(), gDrawn.clear();
    gFlag = 0;
    fclCombineUseRootCalls(&kCalls);
    fclCombineUseMessageCalls(&kMessages);
    fclDrawUseServices(&kDraw);
    descriptor(kFclCombineRootNodeDesc, {0x3D2D80, 0x3D2DD0, 0x3D2E00, 0x3D2EF0}, sizeof(FclCombineRootWork));
    descriptor(kFclCombineRootListNodeDesc, {0x3D32E0, 0x3D35C0, 0x3D3620, 0x3D3B00}, sizeof(FclCombineRootListWork));
    // The spread and help nodes that follow: nodes without callbacks.
    descriptor(kFclCombineSpreadNodeDesc, {0, 0, 0, 0}, 16);
    descriptor(kFclCombineHelpNodeDesc, {0, 0, 0, 0}, 16);
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    qz_guest_write32(kFclCombineSequenceWord, 0);
    *qz_guest_ptr<FclSpritePackDesc>(kPackDesc) = {kPackDesc + 16, 1, kPackEntries, 97};
    for (int e = 0; e < 97; ++e) *qz_guest_ptr<FclSpriteEntry>(kPackEntries + 8 * e) = {0, static_cast<int16_t>(100 * e), 0, 0};
  }
  // The arc's sprites (entries 2 to 7) of the last frame; the screen panels draw other entries.
  static std::vector<CampD8Sprite> arc_sprites() {
    std::vector<CampD8Sprite> out;
    for (const CampD8Sprite& s : gDrawn)
      if (s.frame >= 200 && s.frame < 800) out.push_back(s);
    return out;
  }
  void TearDown() override {
    fclCombineDestroy();
    fclSpritePackDestroy();
    fclCombineUseRootCalls(nullptr);
    fclCombineUseMessageCalls(nullptr);
    fclDrawUseServices(nullptr);
    Guest::TearDown();
  }

  static FclCombineContext* ctx() { return fclCombineGetExtra(); }
  // Opens the facility at the top menu: the sequence starts the root node in its next frame.
  static void open(int32_t rootCursor = 0) {
    fclCombineStart();
    ASSERT_NE(ctx(), nullptr);
    fclSpritePackInit(kPackDesc, 0);  // the load node's pack (the release frees it)
    ctx()->state = kFclCombineStartRoot;
    ctx()->rootCursor = rootCursor;
    frame();
    ASSERT_EQ(ctx()->state, kFclCombineWaitRoot);
  }
  // Leaves the facility the way the sequence does, its own task releasing it.
  static void close() {
    ctx()->state = kFclCombineFinish;
    for (int i = 0; i < 5 && ctx(); ++i) frame();
    ASSERT_EQ(ctx(), nullptr);
  }
  static void frame(uint16_t pressed = 0, uint16_t repeat = 0) {
    *qz_guest_ptr<uint16_t>(kwln::kWorkPads + 0x0E) = pressed;
    *qz_guest_ptr<uint16_t>(kwln::kWorkPads + 0x12) = repeat;
    gDrawn.clear();
    kwlnTaskMain();
    *qz_guest_ptr<uint16_t>(kwln::kWorkPads + 0x0E) = 0;
    *qz_guest_ptr<uint16_t>(kwln::kWorkPads + 0x12) = 0;
  }
  static GuestAddress list_handle() {
    return ctx()->rootNode ? qz_guest_ptr<FclCombineRootWork>(nmSeqNodeGetWork(ctx()->rootNode))->rootList : 0;
  }
  static FclCombineRootListWork* list() { return qz_guest_ptr<FclCombineRootListWork>(list_handle()); }
  static std::vector<FclPanel*> items() {
    std::vector<FclPanel*> out;
    const GuestAddress l = qz_guest_ptr<FclCombineArc>(list()->arc)->list;
    for (GuestAddress n = qz_guest_read32(l + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      out.push_back(qz_guest_ptr<FclPanel>(qz_guest_read32(n + kNmNodeData)));
    return out;
  }
  static std::vector<int32_t> ids() {
    std::vector<int32_t> out;
    for (GuestAddress n = qz_guest_read32(list()->menu + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      out.push_back(static_cast<int32_t>(qz_guest_read32(n + kNmNodeId)));
    return out;
  }
  static bool settled() {
    for (FclPanel* p : items())
      if (!(p->flags & kFclPanelSettled)) return false;
    return true;
  }
  static int32_t cursor_id() {
    return static_cast<int32_t>(qz_guest_read32(qz_guest_read32(list()->menu + kNmListCursor) + kNmNodeId));
  }
  // Frames until every icon has flown in (at most 40).
  static void settle() {
    for (int i = 0; i < 40 && !settled(); ++i) frame();
    ASSERT_TRUE(settled());
  }
  // Frames until the sequence has taken the root result (at most 40).
  static int run_out() {
    int n = 0;
    while (n < 40 && ctx() && ctx()->state == kFclCombineWaitRoot) frame(), ++n;
    return n;
  }
};

TEST_F(FclCombineRoot, TheEntriesFollowTheFlagAndTheUnlockedSpreadsAndSpreadOnTheArc) {
  struct Case {
    int32_t flag;
    std::set<int32_t> unlocked;
    std::vector<int32_t> ids, angles, asked;
  };
  const Case cases[] = {
      {0, {2, 3, 4}, {1, 2, 6, 7}, {112, 97, 82, 67}, {}},
      {1, {}, {1, 2, 6, 7}, {112, 97, 82, 67}, {2, 3, 4}},
      {1, {2, 4}, {1, 2, 3, 5, 6, 7}, {121, 109, 96, 84, 71, 58}, {2, 3, 4}},
      {1, {2, 3, 4}, {1, 2, 3, 4, 5, 6, 7}, {126, 114, 102, 90, 78, 66, 54}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.size());
    gFlag = c.flag, gUnlocked = c.unlocked, gAsked.clear();
    open();
    EXPECT_EQ(ids(), c.ids);
    EXPECT_EQ(gAsked, c.asked);
    const std::vector<FclPanel*> arc = items();
    ASSERT_EQ(arc.size(), c.ids.size());
    GuestAddress node = qz_guest_read32(list()->menu + kNmListHead);
    for (size_t k = 0; k < arc.size(); ++k, node = qz_guest_read32(node + kNmNodeNext)) {
      EXPECT_EQ(arc[k]->angle1, c.angles[k]) << k;
      EXPECT_EQ(arc[k]->id, c.ids[k]);
      EXPECT_EQ(arc[k]->user, node) << "the icon leads to its menu item";
      EXPECT_EQ(qz_guest_read32(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser)), qz_h2g(arc[k]))
          << "and the item to its icon";
    }
    const char* label = qz_guest_ptr<const char>(qz_guest_read32(qz_guest_read32(qz_guest_read32(list()->menu + kNmListTail) + kNmNodeData) + kNmItemLabel));
    EXPECT_STREQ(label, "EXIT");
    close();
  }
  EXPECT_EQ(fclCombineList003def10(1), 0);
  EXPECT_EQ(fclCombineList003def40(0, 1, 0), 90);
}

TEST_F(FclCombineRoot, IconsFlyInWhileInputWaitsThenAChoiceSwingsThemAndEndsTheMenu) {
  open();
  for (int i = 0; i < 8; ++i) frame();
  ASSERT_TRUE(nmCmdListGetStatus(list()->menu) & (1u << 30)) << "the list takes input by now";
  frame(kCross);  // the last icons are still flying: not acted on
  frame();
  EXPECT_EQ(ctx()->state, kFclCombineWaitRoot);
  EXPECT_EQ(ctx()->rootCursor, 0);
  EXPECT_EQ(std::count(gCues.begin(), gCues.end(), 1), 0);
  // The last icon settles after its 9-frame delay and 10-frame move.
  int frames = 10;
  while (!settled() && frames < 40) frame(), ++frames;
  EXPECT_EQ(frames, 3 * 3 + 10) << "counted from the frame the menu was made";
  const std::vector<FclPanel*> arc = items();
  EXPECT_EQ(arc[0]->x, 146);  // 112 degrees on the circle
  EXPECT_EQ(arc[0]->y, 73);
  EXPECT_EQ(arc[1]->x, 263);  // 97 degrees
  EXPECT_EQ(arc[1]->y, 43);
  EXPECT_EQ(arc[0]->alpha, 255);
  // Two steps right to "TALK": a move cue each, and no icon moves.
  frame(0, kRight);
  frame(0, kRight);
  EXPECT_EQ(cursor_id(), 6);
  EXPECT_EQ(gCues, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(settled());
  EXPECT_EQ(arc[1]->x, 263);
  frame(kCross);  // confirmed in the list's update
  frame();        // taken by the root node
  EXPECT_EQ(ctx()->rootCursor, 3) << "TALK is the third of four entries";
  EXPECT_EQ(gCues.back(), 1);
  EXPECT_NE(fclPanelStreamFind(ctx()->panelStream, 0), 0u) << "screen panel 0 comes in";
  const GuestAddress key2 = fclPanelStreamFind(ctx()->panelStream, 2);
  ASSERT_NE(key2, 0u);
  EXPECT_EQ(qz_guest_ptr<FclPanel>(key2)->alpha1, 0) << "screen panels 10 go out";
  for (FclPanel* p : items()) {
    EXPECT_EQ(p->angle1, 82) << "every icon swings to TALK's angle";
    EXPECT_EQ(p->alpha1, 0);
    EXPECT_TRUE(p->flags & kFclPanelArc);
  }
  const int more = run_out();
  EXPECT_GE(more, 10) << "the swing settles before the menu ends";
  EXPECT_EQ(ctx()->state, kFclCombineStartHelp) << "result 5: the talk pages";
  EXPECT_EQ(list_handle(), 0u);
}

TEST_F(FclCombineRoot, CancelGathersOnExitWithTheCursorKeptAndExitPlaysNoPanelZero) {
  struct Case {
    bool cancel;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.cancel);
    gCues.clear();
    open(2);  // TRIPLE was chosen last time
    settle();
    EXPECT_EQ(cursor_id(), 2);
    if (c.cancel) {
      frame(kCircle);
    } else {
      frame(0, kRight), frame(0, kRight);
      frame(kCross);
    }
    frame();
    for (FclPanel* p : items()) EXPECT_EQ(p->angle1, 67) << "EXIT's angle";
    EXPECT_EQ(cursor_id(), c.cancel ? 2 : 7);
    EXPECT_EQ(ctx()->rootCursor, c.cancel ? 2 : 4);
    EXPECT_EQ(gCues.back(), c.cancel ? 2 : 1);
    EXPECT_EQ(fclPanelStreamFind(ctx()->panelStream, 0), 0u) << "no screen panel 0";
    for (int i = 0; i < 40 && ctx() && ctx()->rootNode; ++i) frame();
    ASSERT_NE(ctx(), nullptr);
    EXPECT_EQ(ctx()->state, kFclCombineFinish) << "result 6: the facility closes";
    for (int i = 0; i < 3 && ctx(); ++i) frame();
    EXPECT_EQ(ctx(), nullptr) << "released by its own task";
  }
}

TEST_F(FclCombineRoot, TheCursorComesBackToTheLastChoiceOrStaysAtTheStart) {
  gFlag = 1, gUnlocked = {2, 3, 4};
  for (const auto& [rootCursor, id] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {5, 5}, {7, 7}, {8, 1}, {-1, 1}}) {
    SCOPED_TRACE(rootCursor);
    open(rootCursor);
    EXPECT_EQ(cursor_id(), id);
    close();
  }
}

TEST_F(FclCombineRoot, TheSelectedIconDrawsLastAndEnlargedExceptWhileSwinging) {
  open(2);
  settle();
  frame();
  std::vector<CampD8Sprite> drawn = arc_sprites();
  // Four icons, three sprites each unselected, four for TRIPLE (id 2 draws sprite 7).
  ASSERT_EQ(drawn.size(), 3u * 3 + 4);
  auto sprite = [](const CampD8Sprite& s) { return s.frame / 100; };
  auto offset = [](const CampD8Sprite& s) { return s.frame % 100; };
  // The order: NORMAL (before the selection), then EXIT and TALK from the tail, TRIPLE last.
  const int32_t expect[][2] = {{2, 0}, {3, 0}, {5, 0},  {2, 0}, {3, 12}, {5, 12}, {2, 0},
                               {3, 10}, {5, 10}, {2, 1}, {4, 2},  {6, 2},  {7, 0}};
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(sprite(drawn[i]), expect[i][0]) << i;
    EXPECT_EQ(offset(drawn[i]), expect[i][1]) << i;
  }
  const FclPanel* triple = items()[1];
  const CampD8Sprite& big = drawn[10];
  EXPECT_EQ(big.scaleX, 6062) << "1.48 in 4.12";
  EXPECT_EQ(big.pivotX, 0);
  EXPECT_FLOAT_EQ(big.angle, static_cast<float>(90 - triple->angle));
  EXPECT_EQ(drawn[9].pivotX, 38);
  EXPECT_EQ(drawn[11].pivotY, -96);
  EXPECT_EQ(drawn[12].pivotY, -113);
  // Choosing starts the swing: the enlarged icon is gone, the flash draws it growing instead.
  frame(kCross);
  frame();
  frame();
  drawn = arc_sprites();
  size_t fours = 0;
  for (const CampD8Sprite& s : drawn) fours += sprite(s) == 4;
  ASSERT_EQ(fours, 1u) << "only the flash";
  const CampD8Sprite& flash = *std::find_if(drawn.begin(), drawn.end(), [&](const CampD8Sprite& s) { return sprite(s) == 4; });
  EXPECT_GT(flash.scaleX, 6062);
  EXPECT_LT(flash.scaleX, 8110);
}

TEST_F(FclCombineRoot, TheFlashScaleAndIconOffsetFollowTheConsoleFloatRules) {
  // An icon at 90 degrees (offset angle 0) at (300, 40), flashes at alpha 255 (scale 1.48) and 0 (1.98).
  fclSpritePackInit(kPackDesc, 0);
  FclPanel item{}, flash{};
  item.x = 300, item.y = 40, item.angle = 90;
  struct Case {
    int32_t id;
    int16_t alpha;
    uint32_t x, y;
    uint16_t scale;
  };
  const Case cases[] = {{2, 255, 0x4379AE15, 0x41AA8F5C, 6062},
                        {6, 255, 0x436B5C29, 0x4212147B, 6062},
                        {2, 0, 0x4368AE15, 0x3F51EB80, 8110},
                        {6, 0, 0x43495C29, 0x4210147B, 8110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id * 1000 + c.alpha);
    item.id = c.id;
    flash.alpha = c.alpha;
    gDrawn.clear();
    FUN_003d38b0(nullptr, &flash, &item);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(qzpc_ee_bits(gDrawn[0].x), c.x);
    EXPECT_EQ(qzpc_ee_bits(gDrawn[0].y), c.y);
    EXPECT_EQ(gDrawn[0].scaleX, c.scale);
    EXPECT_EQ(gDrawn[0].frame, 400 + 2 * c.id - 2);
    EXPECT_EQ(gDrawn[0].fade, 255 - c.alpha);
  }
  flash.id = 1;  // not a flash panel
  gDrawn.clear();
  FUN_003d38b0(nullptr, &flash, &item);
  EXPECT_TRUE(gDrawn.empty());
}

}  // namespace
