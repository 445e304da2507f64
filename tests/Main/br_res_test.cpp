// Result resources and the result Semblan model: the archive variants by scenario, the taking
// apart of planted archives (real pak walks) into stand-in texture sets and rasters and into own
// message file copies, the release, and the preview panel's life over recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/Battle/Result/br_semblan.h"
#include "Main/dat_record.h"
#include "host_memory_near_guest.h"
#include "pak_builder.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace {

// ---- Recording outside world ----
std::vector<std::string> gCalls;
std::vector<int> gAsserts;
uint32_t gScenario = 0;
int32_t gFlag752 = 0;
std::map<std::string, std::string> gArchives;  // planted archive images by game path
std::map<std::string, bool> gLoaded;           // whether a path's request has loaded
std::map<HCdvdRequest*, std::string> gPaths;

void on_assert(const char* source, int line) {
  const std::string s = source;
  if (s == "src/Main/Battle/Result/br_res" || s == "src/Main/Battle/Result/br_semblan") gAsserts.push_back(line);
}

// A request over the planted image, walked by the file service's own archive reader.
HCdvdRequest* fake_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  const std::string& image = gArchives[path];
  void* data = sgtest::arena_alloc(uint32_t(image.size()) + 256, 0);
  std::memcpy(data, image.data(), image.size());
  std::memset(static_cast<uint8_t*>(data) + image.size(), 0, 256);
  r->data = qz_h2g(data);
  r->size = r->size2 = uint32_t(image.size());
  r->members = 0;
  for (uint32_t i = 0; ; ++i) {  // the member count, as the archive parse leaves it
    r->members = int16_t(i + 1);
    if (!H_Cdvd_ArchiveEntryName(r, int32_t(i))) {
      r->members = int16_t(i);
      break;
    }
  }
  gPaths[r] = path;
  return r;
}
int32_t fake_loaded(HCdvdRequest* r) { return r && gLoaded[gPaths[r]] ? 1 : 0; }
int32_t fake_destroy(HCdvdRequest* r) {
  gCalls.push_back("drop " + gPaths[r]);
  return 1;
}
uint32_t scenario() { return gScenario; }
int32_t flag(int32_t f) {
  gCalls.push_back("flag " + std::to_string(f));
  return f == 752 ? gFlag752 : 0;
}
// Stand-in sets and rasters: a small block whose first bytes repeat the member's first 8 bytes.
std::string tag_of(const void* member) { return std::string(static_cast<const char*>(member), 8); }
std::vector<uint32_t> gMakerSizes;  // the size each maker was given
BpTexSet* build_set(const void* member, uint32_t size) {
  gCalls.push_back("set " + tag_of(member));
  gMakerSizes.push_back(size);
  void* b = sgtest::arena_alloc(16, 0);
  std::memcpy(b, member, 8);
  return static_cast<BpTexSet*>(b);
}
void destroy_set(BpTexSet* s) {
  gCalls.push_back("~set " + tag_of(s));
  sgtest::arena_free(s);
}
void* build_raster(const void* member, uint32_t size) {
  gCalls.push_back("raster " + tag_of(member));
  gMakerSizes.push_back(size);
  void* b = sgtest::arena_alloc(16, 0);
  std::memcpy(b, member, 8);
  return b;
}
int destroy_raster(void* r) {
  gCalls.push_back("~raster " + tag_of(r));
  sgtest::arena_free(r);
  return 1;
}
const BrResServices kStandIns = {fake_request, fake_loaded, H_Cdvd_ArchiveGetFile, fake_destroy, scenario, flag,
                                 build_set,    destroy_set, build_raster,          destroy_raster};

std::string member_bytes(const std::string& tag, size_t size) {
  std::string s = tag;
  for (size_t i = tag.size(); i < size; ++i) s.push_back(char('a' + i % 26));
  return s;
}
std::string archive(const std::vector<std::string>& tags, size_t size = 72) {
  PakBuilder p;
  for (const std::string& t : tags) p.member(t + ".bin", member_bytes(t, size));
  return p.build();
}

class BrResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    gCalls.clear(), gAsserts.clear(), gArchives.clear(), gLoaded.clear(), gPaths.clear(), gMakerSizes.clear();
    gScenario = 0, gFlag752 = 0;
    Q_AssertObserve(on_assert);
    brResUseServices(&kStandIns);
    work_ = static_cast<BrResWork*>(sgtest::arena_alloc(sizeof(BrResWork), 0));
    std::memset(work_, 0xA5, sizeof(BrResWork));
    for (const char* p : {"battle/result/br_base.bin", "battle/result/AGS_br_base.bin",
                          "battle/result/AGS2_br_base.bin"})
      gArchives[p] = archive({"BASE0___", "BASE1___"});
    gArchives["battle/result/br_level.bin"] = archive({"MESSAGE0", "MESSAGE1", "GROWTHMS", "ICON0___", "ICON1___"});
    for (const char* p : {"battle/result/br_lvh.bin", "battle/result/AGS_br_lvh.bin", "battle/result/AGS2_br_lvh.bin"})
      gArchives[p] = archive({"LVH0____", "LVH1____", "LVH2____", "LVH3____", "LVH4____", "LVH5____"});
  }
  void TearDown() override {
    if (brResGetWork()) brResShutdown();
    brResUseServices(nullptr);
    Q_AssertObserve(nullptr);
    sgtest::close_engine_base(false);
  }
  void load_all() {
    for (auto& [path, image] : gArchives) gLoaded[path] = true;
  }
  std::vector<std::string> calls_since(size_t from) const { return {gCalls.begin() + long(from), gCalls.end()}; }
  static std::string text(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
  BrResWork* work_ = nullptr;
};

TEST_F(BrResTest, ArchivesAreRequestedInTheirScenarioVariants) {
  struct Case {
    uint32_t scenario;
    int32_t flag752;
    const char* base;
    const char* lvh;
  };
  const Case cases[] = {
      {0, 1, "battle/result/br_base.bin", "battle/result/br_lvh.bin"},
      {1, 1, "battle/result/AGS_br_base.bin", "battle/result/AGS_br_lvh.bin"},
      {1, 0, "battle/result/AGS2_br_base.bin", "battle/result/AGS2_br_lvh.bin"},
      {3, 5, "battle/result/AGS_br_base.bin", "battle/result/AGS_br_lvh.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    gScenario = c.scenario, gFlag752 = c.flag752;
    gCalls.clear();
    brResInit(work_);
    EXPECT_EQ(work_->requestFlags, 0u);
    EXPECT_EQ(work_->contentFlags, 0u);
    brResRequestBaseArchive();
    brResRequestLevelArchive();
    brResRequestLvhArchive();
    std::vector<std::string> requests;
    for (const std::string& s : gCalls)
      if (s.rfind("request", 0) == 0) requests.push_back(s);
    EXPECT_EQ(requests, (std::vector<std::string>{"request " + std::string(c.base) + " 1",
                                                   "request battle/result/br_level.bin 1",
                                                   "request " + std::string(c.lvh) + " 1"}));
    // The main story never reads the event flag.
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "flag 752"), c.scenario ? 2 : 0);
    EXPECT_NE(brResIsBaseArchiveLoading(), 0u);
    EXPECT_NE(brResIsLevelArchiveLoading(), 0u);
    EXPECT_NE(brResIsLvhArchiveLoading(), 0u);
    brResShutdown();
    EXPECT_EQ(brResGetWork(), nullptr);
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrResTest, LoadedArchivesAreTakenApartInOneUpdateAndReleased) {
  const uint32_t live_before = sgtest::arena().live;
  brResInit(work_);
  brResRequestBaseArchive();
  brResRequestLevelArchive();
  brResRequestLvhArchive();
  const uint32_t live_requested = sgtest::arena().live;
  brResUpdate();  // nothing has loaded
  EXPECT_EQ(work_->contentFlags, 0u);
  EXPECT_EQ(work_->requestFlags, 0x7u);

  load_all();
  size_t mark = gCalls.size();
  const uint32_t allocations = sgtest::arena().allocations;
  brResUpdate();
  EXPECT_EQ(calls_since(mark),
            (std::vector<std::string>{"set BASE0___", "set BASE1___", "drop battle/result/br_base.bin",
                                      "set ICON0___", "set ICON1___", "drop battle/result/br_level.bin",
                                      "set LVH0____", "raster LVH1____", "raster LVH2____", "set LVH3____",
                                      "set LVH4____", "set LVH5____", "drop battle/result/br_lvh.bin"}));
  // Every set and raster maker is bounded by its member's size (72 bytes each).
  EXPECT_EQ(gMakerSizes, std::vector<uint32_t>(10, 72u));
  EXPECT_EQ(work_->requestFlags, 0u);
  EXPECT_EQ(work_->contentFlags, 0x77u);
  EXPECT_EQ(brResIsBaseArchiveLoading(), 0u);
  EXPECT_EQ(brResIsLevelArchiveLoading(), 0u);
  EXPECT_EQ(brResIsLvhArchiveLoading(), 0u);

  // Getters by index, the hero level-up sets in the order the members give them.
  EXPECT_EQ(text(brResGetTexture(1), 8), "BASE1___");
  EXPECT_EQ(text(brResGetIcon(0), 8), "ICON0___");
  const char* lvh_sets[4] = {"LVH0____", "LVH4____", "LVH5____", "LVH3____"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text(brRes00233d70(i), 8), lvh_sets[i]);
  EXPECT_EQ(text(brRes00233df0(0), 8), "LVH1____");
  EXPECT_EQ(text(brRes00233df0(1), 8), "LVH2____");
  EXPECT_EQ(brResGetTexture(2), nullptr);
  EXPECT_EQ(brRes00233df0(-1), nullptr);

  // The message files are own copies of the whole members, made with the result's hint.
  const std::string message0 = member_bytes("MESSAGE0", 72), growth = member_bytes("GROWTHMS", 72);
  EXPECT_EQ(text(brRes002345d0(0), 72), message0);
  EXPECT_EQ(text(brRes002345d0(1), 72), member_bytes("MESSAGE1", 72));
  const GuestAddress growth_copy = brRes002347e0();
  ASSERT_NE(growth_copy, 0u);
  EXPECT_EQ(text(qz_g2h(growth_copy), 72), growth);
  EXPECT_EQ(growth_copy, work_->growthMessageFile);
  EXPECT_EQ(sgtest::arena_header(qz_g2h(growth_copy))[0], 72u);
  EXPECT_EQ(sgtest::arena_header(qz_g2h(growth_copy))[2], kBrResAllocHint);
  EXPECT_EQ(sgtest::arena_header(brRes002345d0(0))[0], 72u);
  EXPECT_EQ(sgtest::arena().allocations - allocations, 3u + 10u);  // three copies, ten stand-ins

  // Later updates build nothing more.
  mark = gCalls.size();
  brResUpdate();
  EXPECT_TRUE(calls_since(mark).empty());

  mark = gCalls.size();
  brResShutdown();
  EXPECT_EQ(calls_since(mark),
            (std::vector<std::string>{"~set BASE0___", "~set BASE1___", "~set ICON0___", "~set ICON1___",
                                      "~set LVH0____", "~set LVH4____", "~set LVH5____", "~set LVH3____",
                                      "~raster LVH1____", "~raster LVH2____"}));
  EXPECT_EQ(brResGetWork(), nullptr);
  // Everything built is back; only the stand-in requests (never freed by the stand-in drop) stay.
  EXPECT_EQ(sgtest::arena().live, live_requested);
  EXPECT_GT(live_requested, live_before);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrResTest, ShutdownAfterOnlyTheBaseArchiveDestroysTheTwoBaseSets) {
  brResInit(work_);
  brResRequestBaseArchive();
  brResRequestLevelArchive();  // still loading at shutdown: its request is not touched
  gLoaded["battle/result/br_base.bin"] = true;
  brResUpdate();
  EXPECT_EQ(work_->contentFlags, kBrResBaseSet0 | kBrResBaseSet1);
  EXPECT_EQ(work_->requestFlags, kBrResLevelRequested);
  EXPECT_EQ(brResIsBaseArchiveLoading(), 0u);
  const size_t mark = gCalls.size();
  brResShutdown();
  EXPECT_EQ(calls_since(mark), (std::vector<std::string>{"~set BASE0___", "~set BASE1___"}));
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrResTest, MisuseOnlyAssertsAndKeepsWhatIsThere) {
  brResInit(work_);
  brResInit(work_);
  EXPECT_EQ(gAsserts, (std::vector<int>{88}));
  gAsserts.clear();
  // Hero level-up content read before it is built.
  EXPECT_EQ(brRes00233d70(0), nullptr);
  EXPECT_EQ(brRes00233df0(0), nullptr);
  EXPECT_EQ(gAsserts, (std::vector<int>{179, 186}));
  gAsserts.clear();
  // Requests twice while in flight: the first request is kept.
  brResRequestBaseArchive();
  brResRequestBaseArchive();
  brResRequestLevelArchive();
  brResRequestLevelArchive();
  brResRequestLvhArchive();
  brResRequestLvhArchive();
  EXPECT_EQ(gAsserts, (std::vector<int>{101, 126, 140}));
  EXPECT_EQ(std::count_if(gCalls.begin(), gCalls.end(), [](const std::string& s) { return s.rfind("request", 0) == 0; }),
            3);
  // A second growth message copy keeps the first.
  load_all();
  brResUpdate();
  gAsserts.clear();
  const GuestAddress first = brRes002347e0();
  brRes00234710("other", 5);
  EXPECT_EQ(brRes002347e0(), first);
  // The hero level-up archive once built is not requested again.
  brResRequestLvhArchive();
  EXPECT_EQ(gAsserts, (std::vector<int>{386, 141}));
  EXPECT_EQ(brResIsLvhArchiveLoading(), 0u);
  brResShutdown();
  gAsserts.clear();
  // Without a bound record every operation asserts and does nothing.
  brResUpdate();
  EXPECT_EQ(brResIsBaseArchiveLoading(), 0u);
  EXPECT_EQ(brRes002347e0(), 0u);
  EXPECT_EQ(gAsserts, (std::vector<int>{82, 82, 82}));
}

// A guest call's icon image has no size and is taken to run to the end of guest RAM: an image in
// host memory whose distance from the guest block the slow conversion's wrap makes guest RAM is no
// such image, and no set is built from it.
TEST_F(BrResTest, AnIconImageInHostMemoryNearTheGuestBlockBuildsNoSet) {
  constexpr GuestAddress kImage = kGuestRamEnd - 0x10000;  // in guest RAM, put back afterwards
  auto* guest = qz_guest_ptr<uint8_t>(kImage);
  const std::vector<uint8_t> kept(guest, guest + 8);
  HostMemoryWrappingTo host(kImage, 64);
  if (!host.get()) GTEST_SKIP() << "no host memory can be placed 4 GiB from the image here";
  std::memcpy(guest, "ICONG___", 8);
  std::memcpy(host.get(), "ICONH___", 8);
  brResInit(work_);
  const size_t from = gCalls.size();
  brRes00234690(0, host.get());
  brRes00234690(1, guest);
  EXPECT_EQ(calls_since(from), (std::vector<std::string>{"set ICONG___"}));
  EXPECT_EQ(gMakerSizes, (std::vector<uint32_t>{0x10000}));
  EXPECT_EQ(work_->iconTextures[0], 0u);
  EXPECT_NE(work_->iconTextures[1], 0u);
  brResShutdown();
  std::memcpy(guest, kept.data(), kept.size());
}

TEST_F(BrResTest, MissingMembersBuildNothingAndShutDownCleanly) {
  gArchives["battle/result/br_level.bin"] = archive({"MESSAGE0"});
  gArchives["battle/result/br_lvh.bin"] = archive({"LVH0____"});
  gArchives["battle/result/br_base.bin"] = archive({});
  const uint32_t live_before = sgtest::arena().live;
  brResInit(work_);
  brResRequestBaseArchive();
  brResRequestLevelArchive();
  brResRequestLvhArchive();
  const uint32_t requests = sgtest::arena().live - live_before;
  load_all();
  brResUpdate();
  EXPECT_EQ(work_->requestFlags, 0u);
  EXPECT_EQ(brResGetTexture(0), nullptr);
  EXPECT_EQ(brRes002345d0(1), nullptr);
  EXPECT_EQ(brRes002347e0(), 0u);
  EXPECT_EQ(brRes00233df0(1), nullptr);
  EXPECT_EQ(text(brRes00233d70(0), 8), "LVH0____");
  brResShutdown();
  EXPECT_EQ(sgtest::arena().live - live_before, requests);
}

// ---- The result Semblan model ----

std::vector<std::string> gPanelCalls;
DatSemblan gSemblans[2];
KwlnTask* panel() { return static_cast<KwlnTask*>(qz_g2h(0x1C00000)); }
std::string name_of(const DatSemblan* s) { return s == &gSemblans[0] ? "A" : s == &gSemblans[1] ? "B" : "none"; }
DatSemblan* hero_semblan(int32_t id) {
  gPanelCalls.push_back("hero " + std::to_string(id));
  return id == 30 ? &gSemblans[0] : id == 31 ? &gSemblans[1] : nullptr;
}
KwlnTask* start(KwlnTask* parent, int32_t kind, int16_t in, int16_t out) {
  gPanelCalls.push_back("start " + std::to_string(parent != nullptr) + " " + std::to_string(kind) + " " +
                        std::to_string(in) + " " + std::to_string(out));
  return panel();
}
std::string panel_name(KwlnTask* p) { return p == panel() ? "panel" : "other"; }
void preview(KwlnTask* p, const DatSemblan* s, const void* entry) {
  gPanelCalls.push_back("preview " + panel_name(p) + " " + name_of(s) + (entry ? " entry" : ""));
}
void tint(KwlnTask* p, int32_t t) { gPanelCalls.push_back("tint " + panel_name(p) + " " + std::to_string(t)); }
void state_on(KwlnTask* p, uint32_t b) { gPanelCalls.push_back("on " + panel_name(p) + " " + std::to_string(b)); }
bool destroy(KwlnTask* p) {
  gPanelCalls.push_back("destroy " + panel_name(p));
  return true;
}
const BrSemblanServices kPanelStandIns = {hero_semblan, start, preview, tint, state_on, destroy};

TEST_F(BrResTest, TheSemblanModelShowsSwitchesAndEndsItsPreviewPanel) {
  brSemblanUseServices(&kPanelStandIns);
  gPanelCalls.clear();
  BrSemblanWork& w = *static_cast<BrSemblanWork*>(sgtest::arena_alloc(sizeof(BrSemblanWork), 0));
  std::memset(&w, 0xA5, sizeof w);
  brSemblanInit(&w);
  EXPECT_EQ(w.flags, 0u);
  brSemblanShutdown();  // not loaded: nothing destroyed
  EXPECT_TRUE(gPanelCalls.empty());
  brSemblanInit(&w);
  brSemblanLoad(30);
  EXPECT_EQ(gPanelCalls, (std::vector<std::string>{"hero 30", "start 0 0 0 0", "preview panel A", "tint panel -1",
                                                   "on panel 8"}));
  EXPECT_EQ(w.flags, kBrSemblanLoaded);
  EXPECT_EQ(w.semblanId, 30);
  EXPECT_EQ(brSemblanGetResource(), panel());
  gPanelCalls.clear();
  brSemblanSetSemblan(31);
  brSemblanSetSemblan(30);  // the id it was loaded with: asserts, and still shows it
  EXPECT_EQ(gPanelCalls,
            (std::vector<std::string>{"hero 31", "preview panel B", "hero 30", "preview panel A"}));
  EXPECT_EQ(w.semblanId, 30);  // the recorded id stays
  EXPECT_EQ(gAsserts, (std::vector<int>{89}));
  gPanelCalls.clear();
  brSemblanShutdown();
  EXPECT_EQ(gPanelCalls, (std::vector<std::string>{"destroy panel"}));
  EXPECT_EQ(w.flags & kBrSemblanLoaded, 0u);
  gAsserts.clear();
  EXPECT_EQ(brSemblanGetResource(), nullptr);
  brSemblanLoad(30);
  EXPECT_EQ(gAsserts, (std::vector<int>{39, 39}));
  brSemblanUseServices(nullptr);
}

}  // namespace
