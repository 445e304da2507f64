// Card game archives: the file names (the effect file by scenario), the pending bits across
// updates, the taking apart of planted archives (real pak walks) into stand-in rasters, the common
// card textures, a texture set and own copies, the getters' slots, the ground image pack and the
// release of exactly what was made, over recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_res.h"
#include "pak_builder.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace sfl_res_test {

// The log keeps calls in the order they happen, and the tests compare it as a whole vector, so a
// raster made, released or dropped in another order fails even when the set of calls is the same.
std::vector<std::string> gCalls;
std::vector<int> gAsserts;
uint32_t gScenario = 0;
// Both maps are read with operator[]: a path nobody planted gives an empty image, and a path
// nobody marked counts as not loaded, so a request stays in flight until a test sets its flag.
std::map<std::string, std::string> gFiles;  // planted file images by game path
std::map<std::string, bool> gLoaded;
std::map<HCdvdRequest*, std::string> gPaths;

// The hook hears assertions from any source; only those raised under this module's path are kept,
// so the counts checked below are not raised by the archive or memory code.
void on_assert(const char* source, int line) {
  if (std::string(source) == "Main/Social/sfl_res") gAsserts.push_back(line);
}

// Builds the finished request at once from the planted bytes; whether it counts as loaded is
// decided separately by gLoaded. Its blocks are allocated with hint 0, so they don't enter the
// later count of blocks carrying kSflResAllocHint.
HCdvdRequest* fake_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  const std::string& image = gFiles[path];
  void* data = sgtest::arena_alloc(uint32_t(image.size()) + 256, 0);
  std::memcpy(data, image.data(), image.size());
  r->data = qz_h2g(data);
  r->size = r->size2 = uint32_t(image.size());
  r->members = 0;
  if (mode == 1)
    for (uint32_t i = 0;; ++i) {  // the member count, as the archive parse leaves it
      // The count is raised to take in entry i before its name is asked for, and goes back by one
      // at the first index without a name. With six members, index 6 finds nothing and the count
      // ends at 6.
      r->members = int16_t(i + 1);
      if (!H_Cdvd_ArchiveEntryName(r, int32_t(i))) {
        r->members = int16_t(i);
        break;
      }
    }
  gPaths[r] = path;
  return r;
}
// A null request counts as not loaded. The path recorded by fake_request leads from the request
// pointer to its flag.
int32_t fake_loaded(HCdvdRequest* r) { return r && gLoaded[gPaths[r]] ? 1 : 0; }
// Only logs the drop. The request and its data stay allocated in the arena, so a drop doesn't
// change the arena's live count.
int32_t fake_destroy(HCdvdRequest* r) {
  gCalls.push_back("drop " + gPaths[r]);
  return 1;
}
uint32_t scenario() { return gScenario; }
// Stand-in rasters and sets: a small block that repeats the source's first 8 bytes.
std::string tag_of(const void* p) { return std::string(static_cast<const char*>(p), 8); }
// Copies exactly 8 bytes, without a terminator, which is why tag_of reads a fixed length and why
// source blocks need at least 8 bytes.
void* tagged(const void* source) {
  void* b = sgtest::arena_alloc(16, 0);
  std::memcpy(b, source, 8);
  return b;
}
void* make_raster(const void* image, uint32_t) {
  gCalls.push_back("raster " + tag_of(image));
  return tagged(image);
}
// The tag is read from the block itself, so it has to be logged before the block is freed.
// destroy_set keeps the same order.
int destroy_raster(void* r) {
  gCalls.push_back("~raster " + tag_of(r));
  sgtest::arena_free(r);
  return 1;
}
BpTexSet* build_set(const void* source, uint32_t size) {
  gCalls.push_back("set " + tag_of(source) + " " + std::to_string(size));
  return static_cast<BpTexSet*>(tagged(source));
}
void destroy_set(BpTexSet* s) {
  gCalls.push_back("~set " + tag_of(s));
  sgtest::arena_free(s);
}
void common(const void* archive, uint32_t) { gCalls.push_back("common " + tag_of(archive)); }
// The initialisers are matched by position, so their order must follow the fields of
// SflResServices. H_Cdvd_ArchiveGetFile is the real function among the fakes: members are found by
// walking the planted pak.
const SflResServices kStandIns = {fake_request, fake_loaded,    H_Cdvd_ArchiveGetFile, fake_destroy, scenario,
                                  make_raster,  destroy_raster, build_set,             destroy_set,  common};

// The name is padded with underscores, or cut, to 8 bytes, and a running alphabet fills the rest:
// BASE3 becomes BASE3___ followed by i, j, k and so on. The filler lets a test notice a copy that
// stops short.
std::string tag(const std::string& t, size_t size = 72) {
  std::string s = t;
  s.resize(8, '_');
  for (size_t i = 8; i < size; ++i) s.push_back(char('a' + i % 26));
  return s;
}
std::string pak(const std::vector<std::string>& tags) {
  PakBuilder p;
  for (const std::string& t : tags) p.member(t + ".bin", tag(t));
  return p.build();
}
// An image pack: {u32, i16 count, i16} and {u32 offset, u32} per image, then the images.
std::string image_pack(int16_t count, const std::vector<std::string>& images, uint32_t bad_offset = 0) {
  // Header and table are laid down as zeros first, so the first image's offset is the size of
  // both. Three images give 8 + 24 = 32 bytes, offsets 32, 96 and 160, and 224 bytes in all. The
  // count is written as passed, whatever the number of images.
  std::string s(8 + 8 * images.size(), '\0');
  std::memcpy(&s[4], &count, 2);
  for (size_t i = 0; i < images.size(); ++i) {
    // A nonzero bad_offset replaces the offset of the second image alone, so the first entry stays
    // valid in a broken pack.
    const uint32_t off = bad_offset && i == 1 ? bad_offset : uint32_t(s.size());
    std::memcpy(&s[8 + 8 * i], &off, 4);
    s += tag(images[i], 64);
  }
  return s;
}

// Fifteen members, whose positions decide their use: 0, 1, 2, 4 and 12 become base rasters, 5 to
// 10 secondary rasters, 11 goes to the common textures, and 3, 13 and 14 are copied as data.
std::vector<std::string> base_tags() {
  std::vector<std::string> t;
  for (int i = 0; i < 15; ++i) t.push_back("BASE" + std::to_string(i));
  return t;
}

class SflResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    gCalls.clear(), gAsserts.clear(), gFiles.clear(), gLoaded.clear(), gPaths.clear();
    gScenario = 0;
    Q_AssertObserve(on_assert);
    sflResUseServices(&kStandIns);
    w_ = static_cast<SflResWork*>(sgtest::arena_alloc(sizeof(SflResWork), 0));
    // The work is filled with a nonzero pattern before sflResInit, so the zero pending and loaded
    // masks expected later must come from the init itself.
    std::memset(w_, 0xA5, sizeof(SflResWork));
    gFiles["battle/shuffle/sfl_base.bin"] = pak(base_tags());
    gFiles["battle/shuffle/sfl_ground.bin"] = image_pack(3, {"GROUND0", "GROUND1", "GROUND2"});
    gFiles["battle/shuffle/sfl_effect.bin"] = pak({"EFF0", "EFF1", "EFF2", "EFF3", "EFF4", "EFF5"});
    gFiles["battle/shuffle/AGS_sfl_effect.bin"] = pak({"AEFF0", "AEFF1", "AEFF2", "AEFF3", "AEFF4", "AEFF5"});
    gFiles["battle/shuffle/sfl_tutorial.bin"] = pak({"TUT0", "TUT1"});
    gFiles["battle/shuffle/i_change_sbn01.spr"] = tag("SPRITE", 128);
    sflResInit(w_);
  }
  // Some tests end with the work already unbound, hence the check. The shutdown comes before the
  // services are reset, because the rasters and sets were made by the fakes and have to go back
  // through them.
  void TearDown() override {
    if (sflResWork()) sflResShutdown();
    sflResUseServices(nullptr);
    Q_AssertObserve(nullptr);
    sgtest::close_engine_base(false);
  }
  static void load_all() {
    for (auto& [path, image] : gFiles) gLoaded[path] = true;
  }
  static std::vector<std::string> since(size_t from) { return {gCalls.begin() + long(from), gCalls.end()}; }
  // A null pointer becomes an empty string, so a getter that returns nothing shows up as a failed
  // comparison instead of a crash.
  static std::string text(const void* p, size_t n = 8) { return p ? std::string(static_cast<const char*>(p), n) : ""; }
  SflResWork* w_ = nullptr;
};

TEST_F(SflResTest, FilesAreRequestedWithTheirModesAndTheEffectFileByScenario) {
  EXPECT_EQ(w_->pending, 0u);
  EXPECT_EQ(w_->loaded, 0u);
  for (uint32_t mode : {0u, 2u}) {
    SCOPED_TRACE(mode);
    // SetUp, and then the first pass, leave the work bound, and a second sflResInit on a bound
    // work asserts. The log is cleared after the shutdown so that it starts with this pass's
    // requests.
    if (sflResWork()) sflResShutdown();
    gCalls.clear();
    gScenario = mode;
    sflResInit(w_);
    sflResRequestBaseArchive();
    sflResRequestGroundArchive();
    sflResRequestEffectArchive();
    sflResRequestTutorialArchive();
    sflResRequestSemblanChangeSprite();
    const std::string effect = mode ? "battle/shuffle/AGS_sfl_effect.bin" : "battle/shuffle/sfl_effect.bin";
    EXPECT_EQ(gCalls, (std::vector<std::string>{"request battle/shuffle/sfl_base.bin 1",
                                                "request battle/shuffle/sfl_ground.bin 0", "request " + effect + " 1",
                                                "request battle/shuffle/sfl_tutorial.bin 1",
                                                "request battle/shuffle/i_change_sbn01.spr 0"}));
    // One bit for each of the five files requested.
    EXPECT_EQ(w_->pending, 0x1Fu);
  }
  // A second request of a file in flight is refused and reported.
  sflResRequestBaseArchive();
  EXPECT_EQ(std::count_if(gCalls.begin(), gCalls.end(), [](auto& s) { return s.find("sfl_base") != s.npos; }), 1);
  EXPECT_EQ(gAsserts.size(), 1u);
}

TEST_F(SflResTest, PendingBitsHoldUntilTheUpdateThatFindsTheFileLoaded) {
  sflResRequestBaseArchive();
  sflResRequestEffectArchive();
  sflResRequestSemblanChangeSprite();
  sflResUpdate();
  EXPECT_NE(sflResIsBaseArchivePending(), 0u);
  EXPECT_NE(sflResIsEffectArchivePending(), 0u);
  EXPECT_NE(sflResIsSemblanChangeSpritePending(), 0u);
  EXPECT_EQ(w_->loaded, 0u);
  // Marking the file loaded changes no pending bit by itself; the bit is cleared by the update
  // that takes the file apart, so code waiting on it never sees a file that is loaded but has no
  // rasters yet.
  gLoaded["battle/shuffle/sfl_base.bin"] = true;
  EXPECT_NE(sflResIsBaseArchivePending(), 0u);  // loaded, not yet processed
  sflResUpdate();
  EXPECT_EQ(sflResIsBaseArchivePending(), 0u);
  EXPECT_NE(sflResIsEffectArchivePending(), 0u);
  EXPECT_EQ(w_->loaded, kSflResLoadedBase);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(SflResTest, LoadedFilesBecomeRastersCopiesAndASetInTheirSlots) {
  sflResRequestBaseArchive();
  sflResRequestGroundArchive();
  sflResRequestEffectArchive();
  sflResRequestTutorialArchive();
  sflResRequestSemblanChangeSprite();
  load_all();
  const size_t mark = gCalls.size();
  sflResUpdate();
  // Member 3 is absent here because it is copied as sprite data and makes no raster. Each file is
  // dropped only after its members have been used, and the files are processed in the order base,
  // ground, effect, tutorial, sprite.
  std::vector<std::string> expect = {"raster BASE0___", "raster BASE1___", "raster BASE2___", "raster BASE4___"};
  for (int i = 5; i <= 10; ++i) expect.push_back("raster BASE" + std::to_string(i) + (i < 10 ? "___" : "__"));
  for (const char* s : {"common BASE11__", "raster BASE12__", "drop battle/shuffle/sfl_base.bin", "raster GROUND0_",
                        "raster GROUND1_", "raster GROUND2_", "drop battle/shuffle/sfl_ground.bin"})
    expect.push_back(s);
  for (int i = 0; i < 6; ++i) expect.push_back("raster EFF" + std::to_string(i) + "____");
  for (const char* s : {"drop battle/shuffle/sfl_effect.bin", "drop battle/shuffle/sfl_tutorial.bin",
                        "set SPRITE__ 128", "drop battle/shuffle/i_change_sbn01.spr"})
    expect.push_back(s);
  EXPECT_EQ(since(mark), expect);
  EXPECT_EQ(w_->pending, 0u);
  EXPECT_EQ(w_->loaded, 0x1Fu);

  EXPECT_EQ(text(sflResGetBaseRaster(3)), "BASE4___");
  // Slots are not member numbers: with member 3 kept as data, slot 3 holds member 4, and the last
  // slot holds member 12, which is made after the secondary rasters. Secondary slot i holds member
  // 5 + i.
  EXPECT_EQ(text(sflResGetBaseRaster(4)), "BASE12__");
  EXPECT_EQ(text(sflResGetBaseSecondaryRaster(0)), "BASE5___");
  EXPECT_EQ(text(sflResGetBaseSecondaryRaster(5)), "BASE10__");
  EXPECT_EQ(text(sflResGetGroundRaster(2)), "GROUND2_");
  EXPECT_EQ(text(sflResGetEffectRaster(5)), "EFF5____");
  EXPECT_EQ(text(sflResGetSemblanChangeSprite()), "SPRITE__");
  // Copies: own blocks of the engine's memory with the member's whole bytes.
  struct Copy {
    const void* got;
    std::string member;
  };
  const Copy copies[] = {{sflResGetBaseSpriteData(), "BASE3"},  {sflResGetBaseDataFile(0), "BASE13"},
                         {sflResGetBaseDataFile(1), "BASE14"},  {sflResGetTutorialFile(0), "TUT0"},
                         {sflResGetTutorialFile(1), "TUT1"}};
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.member);
    ASSERT_NE(c.got, nullptr);
    EXPECT_EQ(text(c.got, 72), tag(c.member));
  }
  // The five copies listed above are the blocks allocated with the module's own hint.
  EXPECT_EQ(std::count(sgtest::arena().hints.begin(), sgtest::arena().hints.end(), kSflResAllocHint), 5);
  EXPECT_EQ(sflResGetBaseRaster(5), nullptr);  // outside the table
  EXPECT_TRUE(gAsserts.empty());

  sflResDestroyTutorialFiles();
  // Destroying the tutorial files clears bit 0x08, so 0x1F becomes 0x17 and the shutdown has no
  // tutorial copies left to free.
  EXPECT_EQ(w_->loaded, 0x17u);
  const uint32_t live = sgtest::arena().live;
  const size_t before_shutdown = gCalls.size();
  sflResShutdown();
  const std::vector<std::string> freed = since(before_shutdown);
  // Five base, six secondary, three ground and six effect rasters make 20. With the set and the
  // three base copies, 24 blocks leave the arena.
  EXPECT_EQ(std::count_if(freed.begin(), freed.end(), [](auto& s) { return s.rfind("~raster", 0) == 0; }), 5 + 6 + 3 + 6);
  EXPECT_EQ(freed.back(), "~set SPRITE__");
  EXPECT_EQ(sgtest::arena().live, live - (20 + 1) - 3);  // rasters, set, three copies
  EXPECT_EQ(sflResWork(), nullptr);
}

TEST_F(SflResTest, ShutdownAfterBaseAndGroundFreesExactlyThose) {
  sflResRequestBaseArchive();
  sflResRequestGroundArchive();
  sflResRequestEffectArchive();
  gLoaded["battle/shuffle/sfl_base.bin"] = gLoaded["battle/shuffle/sfl_ground.bin"] = true;
  sflResUpdate();
  EXPECT_EQ(w_->loaded, kSflResLoadedBase | kSflResLoadedGround);
  const size_t mark = gCalls.size();
  sflResShutdown();
  std::vector<std::string> expect;
  // The release goes by slot and not by member, so member 12, held in the fifth base slot, goes
  // before members 5 to 10.
  for (int i : {0, 1, 2, 4, 12}) expect.push_back("~raster " + tag("BASE" + std::to_string(i)).substr(0, 8));
  for (int i = 5; i <= 10; ++i) expect.push_back("~raster " + tag("BASE" + std::to_string(i)).substr(0, 8));
  for (int i = 0; i < 3; ++i) expect.push_back("~raster GROUND" + std::to_string(i) + "_");
  EXPECT_EQ(since(mark), expect);  // the effect request still pending is not dropped
}

TEST_F(SflResTest, GroundImagePacksMakeThreeRastersOrNoneWhenBroken) {
  struct Case {
    const char* name;
    std::string pack;
    bool made;
    size_t asserts;
  };
  // A wrong count is reported but three rasters are still made. An offset past the end of the
  // second image stops the first one too, so nothing is made from a partly valid pack. A cut at 20
  // bytes leaves the header and one and a half entries of a table that ends at byte 32.
  const Case cases[] = {
      {"three", image_pack(3, {"G0", "G1", "G2"}), true, 0},
      {"wrong count", image_pack(4, {"G0", "G1", "G2"}), true, 1},
      {"offset past end", image_pack(3, {"G0", "G1", "G2"}, 0x7FFFFFF0), false, 0},
      {"table cut short", image_pack(3, {"G0", "G1", "G2"}).substr(0, 20), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (sflResWork()) sflResShutdown();
    sflResInit(w_);
    gCalls.clear(), gAsserts.clear();
    sfl_res_load_ground_rasters(c.pack.data(), uint32_t(c.pack.size()));
    // The loaded bit is set even when the pack was broken, so the getter then returns null without
    // an assertion.
    EXPECT_EQ(w_->loaded, kSflResLoadedGround);
    EXPECT_EQ(gCalls.size(), c.made ? 3u : 0u);
    EXPECT_EQ(text(sflResGetGroundRaster(0)), c.made ? "G0______" : "");
    EXPECT_EQ(gAsserts.size(), c.asserts);
  }
  // A second pack is refused: the rasters made stay.
  gCalls.clear(), gAsserts.clear();
  // The case just run left the loaded bit set without any raster, and this valid pack is still
  // refused with one assertion.
  const std::string again = image_pack(3, {"H0", "H1", "H2"});
  sfl_res_load_ground_rasters(again.data(), uint32_t(again.size()));
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(gAsserts.size(), 1u);
}

TEST_F(SflResTest, MisuseReachesTheAssertionHook) {
  EXPECT_EQ(sflResGetBaseRaster(0), nullptr);  // before the base archive
  sflResInit(w_);                              // bound twice
  EXPECT_EQ(gAsserts.size(), 2u);
  sflResShutdown();
  gAsserts.clear();
  // With no work bound, the update, the request and the getter each report one assertion and
  // return, and no file is requested.
  sflResUpdate();
  sflResRequestGroundArchive();
  EXPECT_EQ(sflResGetEffectRaster(0), nullptr);
  EXPECT_EQ(gAsserts.size(), 3u);
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace sfl_res_test
