// The fusion load node on the facility's own road (script start, the kernel's frames, the node
// sequence calling the bodies at their guest addresses) over recording stand-ins of the file
// service, the status preview and the data store: the six steps and the frames they take, the
// epilogue names, cached files missing or taken from a request, and the background step.
#include <map>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_load.h"
#include "Event/Fcl/fcl_core.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace {

constexpr GuestAddress kData = 0x1C00000;
constexpr GuestAddress kRequest = kData + 0x1000, kOtherRequest = kData + 0x1800, kStatusTask = kData + 0x2000,
                       kPackDesc = kData + 0x3000, kPackNames = kData + 0x3100, kPackEntries = kData + 0x3200,
                       kMessageFile = kData + 0x4000, kGrowFile = kData + 0x5000, kPackBytes = kData + 0x6000,
                       kOtherBytes = kData + 0x7000;

std::vector<std::string> gCalls;
std::vector<int> gAsserts;
std::map<std::string, GuestAddress> gCached;
int32_t gArchiveLoaded = 0, gStatusLoaded = 0;
uint32_t gMode = 0;

const FclCombineLoadCalls kCalls = {
    [](const char* path, int32_t archive) -> HCdvdRequest* {
      gCalls.push_back("request " + std::string(path) + " " + std::to_string(archive));
      return qz_guest_ptr<HCdvdRequest>(kRequest);
    },
    [](HCdvdRequest* r) -> int32_t {
      EXPECT_EQ(qz_h2g(r), kRequest);
      return gArchiveLoaded;
    },
    [](const char* path, uint32_t* size) -> void* {
      gCalls.push_back("find " + std::string(path));
      const auto it = gCached.find(path);
      if (it == gCached.end()) return nullptr;
      *size = 64;
      return qz_g2h(it->second);
    },
    [](KwlnTask* parent, int32_t kind, int16_t in, int16_t out) -> KwlnTask* {
      gCalls.push_back("status " + std::to_string(qz_h2g(parent)) + " " + std::to_string(kind) + " " +
                       std::to_string(in) + " " + std::to_string(out));
      return qz_guest_ptr<KwlnTask>(kStatusTask);
    },
    [](KwlnTask* panel) -> int32_t {
      EXPECT_EQ(qz_h2g(panel), kStatusTask);
      return gStatusLoaded;
    },
    []() -> uint32_t { return gMode; },
    [](int32_t major, int32_t minor) {
      gCalls.push_back("scene " + std::to_string(major) + " " + std::to_string(minor));
    },
    []() -> int32_t { return 0; },
    [](int32_t type) -> GuestAddress {
      gCalls.push_back("pack row " + std::to_string(type));
      return kPackDesc;
    },
    [](int32_t type) -> GuestAddress {
      gCalls.push_back("layout row " + std::to_string(type));
      return 0;
    },
};

const FclCombineMessageCalls kMessages = {
    [](void*) -> int32_t { return 0; }, [](int32_t) -> int32_t { return 0; }, [](int32_t, const char*) {},
    []() -> int32_t { return 0; },      []() -> int32_t { return 0; },        []() {},
    []() -> int32_t { return 1; },
};

// The pack's sprite sets come from the file cache, recorded too.
const FclDrawServices kDraw = {
    [](GuestAddress, GuestAddress, int32_t) -> GuestAddress { return 0; },
    [](GuestAddress, int32_t) {},
    [](GuestAddress) {},
    [](GuestAddress) -> GuestAddress { return 0; },
    [](GuestAddress) {},
    [](int32_t) -> GuestAddress { return 0; },
    [](const char* path, uint32_t*) -> void* {
      gCalls.push_back("set " + std::string(path));
      return nullptr;
    },
    [](int32_t, uint32_t) -> int { return 1; },
};

class FclCombineLoad : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    qz_dt_ticks = 1;
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kData), 0, 0x10000);
    gCalls.clear(), gAsserts.clear(), gCached.clear();
    gArchiveLoaded = gStatusLoaded = 0, gMode = 0;
    gCached["facility/msg/msg_combine.bmd"] = kMessageFile;
    gCached["facility/msg/AGS_msg_combine.bmd"] = kMessageFile + 0x100;
    gCached["battle/result/brp_base.bin"] = kGrowFile;
    qz_guest_ptr<HCdvdRequest>(kRequest)->data = kPackBytes;
    qz_guest_ptr<HCdvdRequest>(kOtherRequest)->data = kOtherBytes;
    fclCombineUseLoadCalls(&kCalls);
    fclCombineUseMessageCalls(&kMessages);
    fclDrawUseServices(&kDraw);
    Q_AssertObserve([](const char* unit, int line) {
      if (std::string(unit) == "fclCombine.c") gAsserts.push_back(line);
    });
    // The load node's descriptor as the executable holds it: the bodies' guest addresses.
    const GuestAddress bodies[] = {0x3D26C0, 0x3D2710, 0x3D2740, 0x3D2C00};
    for (int k = 0; k < 4; ++k) qz_guest_write32(kFclCombineLoadNodeDesc + 4 * k, bodies[k]);
    qz_guest_write32(kFclCombineLoadNodeDesc + 16, sizeof(FclCombineLoadWork));
    std::memcpy(qz_g2h(kFclCombineLoadNodeDesc + 20), "fclCombineLoad", 15);
    // The fusion pack: one set file, two entries.
    *qz_guest_ptr<FclSpritePackDesc>(kPackDesc) = {kPackNames, 1, kPackEntries, 2};
    std::memcpy(qz_g2h(kPackNames + 0x40), "facility/combine/spr/i_gattai01.spr", 36);
    qz_guest_write32(kPackNames, kPackNames + 0x40);
    qz_guest_write32(kFclCombineSequenceWord, 0);
    qz_guest_write32(kFclCurrentPackWord, 0);
    std::memset(&datGameData(), 0, sizeof(DatGameData));
  }
  void TearDown() override {
    fclCombineDestroy();
    fclSpritePackDestroy();
    Q_AssertObserve(nullptr);
    fclCombineUseLoadCalls(nullptr);
    fclCombineUseMessageCalls(nullptr);
    fclDrawUseServices(nullptr);
    Guest::TearDown();
  }
  static FclCombineContext* ctx() { return fclCombineGetExtra(); }
  // Opens the facility and runs frames until the load node has been started.
  static void open() {
    fclCombineStart();
    ASSERT_NE(ctx(), nullptr);
    ctx()->packRequest = 0;  // the facility's own release must not destroy the planted request
    for (int i = 0; i < 5 && ctx()->state != kFclCombineWaitLoad; ++i) kwlnTaskMain();
    ASSERT_EQ(ctx()->state, kFclCombineWaitLoad);
  }
  static void frame() {
    gCalls.push_back("-");
    kwlnTaskMain();
  }
  static bool loading() { return ctx() && ctx()->state == kFclCombineWaitLoad; }
  static void forget_request() {  // the stand-in request is not the file service's to free
    if (ctx()) ctx()->packRequest = 0, ctx()->messageRequest = 0, ctx()->growRequest = 0;
  }
};

TEST_F(FclCombineLoad, TheProgramRunsItsStepsInOrderAndEndsInTheFrameTheStatusPreviewLoads) {
  struct Case {
    uint32_t mode;
    const char *archive, *message;
    GuestAddress messageData;
  };
  const Case cases[] = {{0, "request facility/fcl_combine.pak 1", "find facility/msg/msg_combine.bmd", kMessageFile},
                        {1, "request facility/AGS_fcl_combine.pak 1", "find facility/msg/AGS_msg_combine.bmd",
                         kMessageFile + 0x100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    gMode = c.mode, gArchiveLoaded = 0, gStatusLoaded = 0;
    open();
    gCalls.clear();
    const uint32_t task = ctx()->task;
    frame();  // the archive is requested and awaited
    frame();  // still loading: no second request
    ASSERT_TRUE(loading());
    gArchiveLoaded = 1;
    frame();  // loaded: the pack is built and the status preview started
    ASSERT_TRUE(loading());
    EXPECT_EQ(ctx()->packData, kPackBytes);
    const GuestAddress pack = qz_guest_read32(kFclCurrentPackWord);
    ASSERT_NE(pack, 0u);
    EXPECT_EQ(qz_guest_ptr<FclSpritePack>(pack)->desc, kPackDesc);
    EXPECT_EQ(qz_guest_ptr<FclSpritePack>(pack)->loaded, 1) << "the sets are loaded in the step";
    EXPECT_EQ(qz_guest_read32(kFclCurrentPackResourceWord), kRequest);
    EXPECT_EQ(ctx()->statusPreview, kStatusTask);
    frame();  // the preview is not loaded yet
    ASSERT_TRUE(loading());
    gStatusLoaded = 1;
    frame();  // the last three steps and the end of the node
    if (loading()) frame();  // the sequence takes the result in its next pass
    EXPECT_EQ(ctx()->state, kFclCombineOpenMessages);
    EXPECT_EQ(ctx()->messageData, c.messageData);
    EXPECT_EQ(ctx()->growData, kGrowFile);
    EXPECT_TRUE(gAsserts.empty());
    const std::vector<std::string> want = {"-",
                                           c.archive,
                                           "-",
                                           "-",
                                           "pack row 7",
                                           "set facility/combine/spr/i_gattai01.spr",
                                           "status " + std::to_string(task) + " 2 5 5",
                                           "-",
                                           "-",
                                           c.message,
                                           "find battle/result/brp_base.bin"};
    std::vector<std::string> got(gCalls.begin(), gCalls.begin() + std::min(gCalls.size(), want.size()));
    EXPECT_EQ(got, want);
    forget_request();
    fclCombineDestroy();
  }
}

TEST_F(FclCombineLoad, WithTheArchiveLoadedTheFirstFrameRunsThreeStepsAndTheResultIsZero) {
  gArchiveLoaded = 1, gStatusLoaded = 1;
  open();
  gCalls.clear();
  frame();
  EXPECT_EQ(ctx()->messageData, kMessageFile) << "every step ran in the first frame";
  if (loading()) frame();
  EXPECT_EQ(ctx()->state, kFclCombineOpenMessages) << "a result other than -1 was taken";
  EXPECT_EQ(ctx()->loadNode, 0u);
  forget_request();
}

TEST_F(FclCombineLoad, CachedFilesMissingOrAlreadyRequested) {
  // Not cached: both data words stay 0, with assertion lines 915 and 933.
  gArchiveLoaded = 1, gStatusLoaded = 1;
  gCached.clear();
  open();
  frame();
  EXPECT_EQ(ctx()->messageData, 0u);
  EXPECT_EQ(ctx()->growData, 0u);
  EXPECT_EQ(gAsserts, (std::vector<int>{915, 933}));
  forget_request();
  fclCombineDestroy();

  // Requests already set: lines 903 and 927, and their data buffers win over the cached files.
  gAsserts.clear();
  gCached["facility/msg/msg_combine.bmd"] = kMessageFile;
  gCached["battle/result/brp_base.bin"] = kGrowFile;
  open();
  ctx()->messageRequest = kOtherRequest;
  ctx()->growRequest = kOtherRequest;
  frame();
  EXPECT_EQ(ctx()->messageData, kOtherBytes);
  EXPECT_EQ(ctx()->growData, kOtherBytes);
  EXPECT_EQ(gAsserts, (std::vector<int>{903, 927}));
  forget_request();
}

TEST_F(FclCombineLoad, TheBackgroundStepWithoutABackgroundNodeIsDoneAtOnce) {
  EXPECT_EQ(fclCombine003d54a0(), 1) << "no facility open";
  EXPECT_EQ(fclCombine003d5420(), 0);
  open();
  EXPECT_EQ(fclCombine003d5420(), 0);
  EXPECT_EQ(fclCombine003d54a0(), 1);
  for (const std::string& call : gCalls) EXPECT_NE(call, "layout row 7") << "no layout is installed";
}

TEST_F(FclCombineLoad, TheSpritePackRowIsReachableByItsGuestAddress) {
  auto row = qz_fn_call_target<GuestAddress(int32_t)>(0x3EFED0, qz_fn_sig_parse("ii"));
  EXPECT_EQ(row(7), kPackDesc);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"pack row 7"}));
}

}  // namespace
