// The shop's load node: the schedules of the shop types, and the node run through the shop's node
// sequence frame by frame with recording stand-ins for the file service, scene, camera, status
// preview, sprite pack, message layer and background.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_load.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"

namespace {

using Log = std::vector<std::string>;

constexpr GuestAddress kRequest = 0x1700000, kCamera = 0x1701000, kFrame = 0x1702000, kMatrix = 0x1703000,
                       kImage = 0x1704000, kStatus = 0x1705000, kManager = 0x1706000, kShopTask = 0x1707000,
                       kPackFiles = 0x1708000, kLayouts = 0x1709000, kPack = 0x170A000;
constexpr GuestAddress kLoadKind = 0x6A6FC0, kBgKind = 0x6A75E0;

struct World {
  Log log;
  int sceneDone = 0, fileLoaded = 0, statusReady = 0, bgReady = 0;
  std::vector<std::string> cached;  // paths the archive cache holds
  std::vector<int> asserts;
};
World w;
void say(const std::string& s) { w.log.push_back(s); }
std::string hex(GuestAddress a) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", a);
  return b;
}

// The table is positional: an entry has to sit where FclShopLoadCalls declares its member. The
// entries polled for the file, the scene, the preview and the background write nothing to the log,
// so a frame spent waiting gives an empty one.
const FclShopLoadCalls kStandIns = {
    [](const char* path, int32_t archive) {
      say(std::string("request ") + path + " " + std::to_string(archive));
      return qz_guest_ptr<HCdvdRequest>(kRequest);
    },
    [](HCdvdRequest*) { return w.fileLoaded; },
    [](const char* path, uint32_t* size) -> void* {
      // A hit hands out the same kImage and a size of 64 whatever the path; a path outside
      // w.cached gives null, which is the missing-file case.
      say(std::string("find ") + path);
      for (const auto& p : w.cached)
        if (p == path) return *size = 64, qz_g2h(kImage);
      return nullptr;
    },
    [](KwlnTask* parent, int32_t kind, int16_t in, int16_t out) {
      say("status " + hex(qz_h2g(parent)) + " " + std::to_string(kind) + " " + std::to_string(in) + " " +
          std::to_string(out));
      return qz_guest_ptr<KwlnTask>(kStatus);
    },
    [](KwlnTask* t) { return qz_h2g(t) == kStatus ? w.statusReady : 0; },
    [](GuestAddress desc, int32_t resource) {
      say("pack " + hex(desc) + " " + hex(static_cast<GuestAddress>(resource)));
      qz_guest_write32(kFclCurrentPackWord, kPack);
    },
    [](GuestAddress pack) { return say("sets " + hex(pack)), 1; },
    [](int32_t slot, void* image) { say("handle " + std::to_string(slot) + " " + hex(image ? qz_h2g(image) : 0)); },
    [](int32_t a, int32_t b) { say("scene " + std::to_string(a) + "/" + std::to_string(b)); },
    [] { return w.sceneDone; },
    [] { return qz_guest_ptr<SgMatrix>(kMatrix); },
    [] { return 45.0f; },
    []() -> void* { return qz_g2h(kCamera); },
    [](void* frame, const SgMatrix* m, int32_t combine) -> void* {
      say("transform " + hex(qz_h2g(frame)) + " " + hex(qz_h2g(m)) + " " + std::to_string(combine));
      return frame;
    },
    [](void* camera, float fov) { say("fov " + hex(qz_h2g(camera)) + " " + std::to_string(int(fov))); },
    [](int32_t v, int32_t o) { say("field " + std::to_string(v) + " " + std::to_string(o)); },
    [](GuestAddress m, GuestAddress layout) { say("layout " + hex(m) + " " + hex(layout)); },
    [](GuestAddress m) { return m == kManager ? w.bgReady : 0; },
    [](int32_t type) { return kLayouts + 16 * static_cast<GuestAddress>(type); },
    [](int32_t type) { return kPackFiles + 16 * static_cast<GuestAddress>(type); },
};

// The template is zeroed and then filled, so a slot passed as 0 stays empty. The background kind
// relies on that: it has a work area and no bodies.
void plant_kind(GuestAddress d, uint32_t init, uint32_t destroy, uint32_t update, uint32_t draw, uint32_t work) {
  std::memset(qz_g2h(d), 0, kNmSeqTemplateSize);
  qz_guest_write32(d + kNmSeqTplCreate, init);
  qz_guest_write32(d + kNmSeqTplDestroy, destroy);
  qz_guest_write32(d + kNmSeqTplUpdate, update);
  qz_guest_write32(d + kNmSeqTplDraw, draw);
  qz_guest_write32(d + kNmSeqTplWorkSize, work);
  std::strcpy(qz_guest_ptr<char>(d + kNmSeqTplName), "shopNode");
}

class ShopLoadTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    w = World{};
    fclShopUseLoadCalls(&kStandIns);
    Q_AssertObserve([](const char*, int line) { w.asserts.push_back(line); });
    datSetScenarioMode(0);
    // The node kinds as the console executable's data holds them: the load node's slots name its
    // bodies' guest functions; the background node only carries its manager in work word 2.
    plant_kind(kLoadKind, 0x3E87C0, 0x3E8830, 0x3E8860, 0x3E8E10, 88);
    plant_kind(kBgKind, 0, 0, 0, 0, 16);
    SgCamera* cam = qz_guest_ptr<SgCamera>(kCamera);
    std::memset(cam, 0, sizeof *cam);
    cam->frame = kFrame;
    // The context is allocated with room for the shop record, and the context word is how
    // fclShopRecord finds it. shop() therefore needs both this step and the write to the word
    // below.
    seq = nmSeqAllocContext(0, sizeof(FclShopContext));
    ASSERT_NE(seq, 0u);
    qz_guest_write32(kFclShopContextWord, seq);
  }
  void TearDown() override {
    qz_guest_write32(kFclShopContextWord, 0);
    nmSeqDestroyContext(seq);
    Q_AssertObserve(nullptr);
    fclShopUseLoadCalls(nullptr);
    Guest::TearDown();
  }
  static FclShopContext& shop() { return *fclShopRecord(); }
  // Zeroes the whole record first, so anything else a test wants in it, such as a busy message
  // slot, has to be planted after this call. Without a background node no step can reach kManager.
  void open(int32_t type, bool background = true) {
    std::memset(&shop(), 0, sizeof(FclShopContext));
    shop().type = type;
    shop().task = kShopTask;
    if (background) {
      shop().bgNode = nmSeqCreateNode(seq, 13, kBgKind, 0, 0);
      qz_guest_write32(nmSeqNodeGetWork(shop().bgNode) + 8, kManager);
    }
    ASSERT_NE(fclShopLoadNodeStart(&shop()), 0u);
  }
  // One frame of the shop's node sequence; the log of what the steps called in it.
  Log frame() {
    w.log.clear();
    nmSeqUpdate(seq);
    return w.log;
  }
  // Reads the finished bit through shop().loadNode, so it has to be asked before
  // fclShopLoadNodeTakeResult, which leaves that field at 0 once the node has ended.
  static bool ended() {
    const GuestAddress node = shop().loadNode;
    return qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmSeqNodeState) & kNmSeqNodeFinished;
  }
  GuestAddress seq = 0;
};

TEST_F(ShopLoadTest, SchedulesHoldTheTypesStepsAndCounts) {
  struct Case {
    int32_t type;
    std::vector<int> kinds;
  };
  // As the logs of the later tests show, kind 5 loads the room, 7 the package, 2 the sprite pack,
  // 3 the shop's own messages, 4 a message file with a handle, 1 the status preview and 6 the
  // background. Type 7 has no steps, so its step address is 0 and must not be followed.
  const Case cases[] = {{0, {5, 7, 2, 3, 6}}, {1, {5, 7, 2, 3, 6}},    {2, {5, 7, 2, 3, 6}}, {3, {7, 2, 3, 6}},
                        {4, {5, 7, 2, 3, 1, 6}}, {5, {2, 3, 6}},     {6, {2, 3, 6}},       {7, {}},
                        {8, {7, 2, 3, 4, 4, 1}}};
  for (const Case& c : cases) {
    const auto* s = qz_guest_ptr<FclShopLoadSchedule>(fclShopLoadSchedule(c.type));
    ASSERT_EQ(s->count, static_cast<int32_t>(c.kinds.size())) << c.type;
    if (c.kinds.empty()) {
      EXPECT_EQ(s->steps, 0u);
      continue;
    }
    const auto* steps = qz_guest_ptr<FclShopLoadStep>(s->steps);
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(steps[i].kind, c.kinds[i]) << c.type << " " << i;
  }
  const auto* girl = qz_guest_ptr<FclShopLoadStep>(qz_guest_ptr<FclShopLoadSchedule>(fclShopLoadSchedule(8))->steps);
  EXPECT_STREQ(qz_guest_ptr<const char>(girl[3].name), "facility/msg/msg_quest.bmd");
  // For kind 4, a is the handle slot and b the message slot: msg_quest goes to handle 8 and
  // messageSlots[1]. For the room step of kind 5 they are the two numbers in the log's scene
  // entry.
  EXPECT_EQ(girl[3].a, 8);
  EXPECT_EQ(girl[3].b, 1);
  EXPECT_EQ(girl[4].a, 9);
  EXPECT_EQ(girl[4].b, 2);
  const auto* antique = qz_guest_ptr<FclShopLoadStep>(qz_guest_ptr<FclShopLoadSchedule>(fclShopLoadSchedule(4))->steps);
  EXPECT_EQ(antique[0].a, 8);
  EXPECT_EQ(antique[0].b, 7);
}

TEST_F(ShopLoadTest, WeaponShopLoadsRoomPackageSpritesMessagesAndBackgroundThenEnds) {
  std::memset(qz_g2h(kRequest), 0, sizeof(HCdvdRequest));
  qz_guest_ptr<HCdvdRequest>(kRequest)->data = 0x1234540;
  w.cached = {"facility/msg/msg_weapon.bmd"};
  open(kFclShopWeapon);
  EXPECT_EQ(frame(), (Log{"scene 8/5"}));  // the room is loading
  EXPECT_EQ(frame(), Log{});
  w.sceneDone = 1;
  // The room's camera replaces the main camera's transform and view angle, then the package is asked for.
  EXPECT_EQ(frame(), (Log{"transform 1702000 1703000 0", "fov 1701000 45", "field 1 1",
                          "request facility/fcl_weapon.pak 1"}));
  EXPECT_EQ(shop().packageRequest, kRequest);
  w.fileLoaded = 1;
  // The sprite pack and message file are immediate: they run in the frame the package arrives.
  EXPECT_EQ(frame(), (Log{"pack 1708000 1700000", "sets 170A000", "find facility/msg/msg_weapon.bmd",
                          "layout 1706000 1709000"}));
  EXPECT_EQ(shop().packageData, 0x1234540u);
  EXPECT_EQ(shop().messageSlots[0].image, kImage);
  // The layout went out in this frame but the background is not ready, so the node still runs and
  // taking the result gives -1. After the next frame the same call gives 0.
  EXPECT_FALSE(ended());
  EXPECT_EQ(fclShopLoadNodeTakeResult(&shop()), -1);
  w.bgReady = 1;
  frame();
  EXPECT_TRUE(ended());
  EXPECT_EQ(fclShopLoadNodeTakeResult(&shop()), 0);
  EXPECT_EQ(shop().loadNode, 0u);
  EXPECT_TRUE(w.asserts.empty());
}

// Scenario mode 1 puts AGS_ before the package and the shop's own message file, while msg_quest
// and datMyth keep their names. With the file reported as loaded from the start, one frame runs
// the whole schedule down to the status preview, the first step that has to wait.
TEST_F(ShopLoadTest, EpiloguePrefixesOnlyPackageAndFacilityMessagesAndRequestCounterInstallsHandles) {
  datSetScenarioMode(1);
  w.fileLoaded = 1;
  w.cached = {"facility/msg/AGS_msg_elevator_girl.bmd", "facility/msg/msg_quest.bmd", "help/datMyth.bmd"};
  open(kFclShopElevatorGirl, false);
  EXPECT_EQ(frame(), (Log{"request facility/AGS_fcl_elevatorgirl.pak 1", "pack 1708080 1700000", "sets 170A000",
                          "find facility/msg/AGS_msg_elevator_girl.bmd", "find facility/msg/msg_quest.bmd",
                          "handle 8 1704000", "find help/datMyth.bmd", "handle 9 1704000",
                          "status 1707000 4 5 5"}));
  EXPECT_EQ(shop().statusTask, kStatus);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(shop().messageSlots[s].image, kImage) << s;
  EXPECT_EQ(frame(), Log{});  // the preview is not ready
  EXPECT_FALSE(ended());
  w.statusReady = 1;
  frame();
  EXPECT_TRUE(ended());
}

// The cache is empty and slot 0 already holds a request, so the message step raises two reports
// and leaves the image at 0. The step does not stop the schedule: with the background ready, the
// node ends in the same frame.
TEST_F(ShopLoadTest, MissingOrBusyMessageSlotIsReportedAndTheScheduleGoesOn) {
  open(kFclShopLot);
  shop().messageSlots[0].request = 0x1000;  // a file still held in the slot
  w.bgReady = 1;
  frame();
  EXPECT_EQ(w.asserts, (std::vector<int>{2210, 2221}));
  EXPECT_EQ(shop().messageSlots[0].image, 0u);
  EXPECT_TRUE(ended());
}

// The room and the package are ready at once, so the first frame runs up to the preview. The
// background step comes after it in the schedule, which is why the layout call appears only once
// statusReady is set.
TEST_F(ShopLoadTest, AntiqueShopStartsTheCompendiumPreviewOfKindThreeAndWaitsForIt) {
  w.sceneDone = w.fileLoaded = 1;
  w.cached = {"facility/msg/msg_antique.bmd"};
  open(kFclShopAntique);
  const Log first = frame();
  EXPECT_EQ(first.back(), "status 1707000 3 5 5");
  EXPECT_EQ(frame(), Log{});
  w.statusReady = 1;
  EXPECT_EQ(frame(), (Log{"layout 1706000 1709040"}));
  w.bgReady = 1;
  frame();
  EXPECT_TRUE(ended());
}

// bgReady is 1, but that answer is given for kManager alone and there is no node to supply it. No
// layout call is logged and the node is still running after a second frame. The pack gets resource
// 0 because this schedule has no package step.
TEST_F(ShopLoadTest, BackgroundStepWaitsWithoutABackgroundNode) {
  open(kFclShopSouvenir, false);
  w.bgReady = 1;
  EXPECT_EQ(frame(), (Log{"pack 1708050 0", "sets 170A000", "find facility/msg/msg_souvenir.bmd"}));
  EXPECT_EQ(fclShopIsBgReady(0), 0);
  frame();
  EXPECT_FALSE(ended());
}

}  // namespace
