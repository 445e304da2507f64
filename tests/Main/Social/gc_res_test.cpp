// Card textures: file names, shared loads by reference count, the blank card, the common image
// archive and the release of everything, over recording stand-ins of the file service and the
// raster calls.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Social/gc_res.h"
#include "platform/runtime/guest_memory.h"

namespace gc_res_test {

constexpr GuestAddress kWork = 0x1D00000;
constexpr GuestAddress kRequests = 0x1D10000;  // the stand-in's file requests, 0x200 apart
constexpr GuestAddress kRasters = 0x1D40000;   // the stand-in's rasters, 0x100 apart

struct Log {
  std::vector<std::string> paths;
  std::map<GuestAddress, bool> loaded;
  std::vector<GuestAddress> dropped;                // requests
  std::vector<std::pair<uint32_t, uint32_t>> made;  // (image guest address, size)
  std::vector<GuestAddress> destroyed;              // rasters
  std::vector<int> asserts;
} gLog;

HCdvdRequest* request(const char* path, int32_t mode) {
  EXPECT_EQ(mode, 0);
  const GuestAddress r = kRequests + 0x200 * GuestAddress(gLog.paths.size());
  gLog.paths.push_back(path);
  auto* q = qz_guest_ptr<HCdvdRequest>(r);
  std::memset(static_cast<void*>(q), 0, sizeof(HCdvdRequest));
  q->data = r + 0x1C0, q->size = 64;  // the stand-in's file bytes
  return q;
}
int32_t is_loaded(HCdvdRequest* r) { return gLog.loaded[qz_h2g(r)] ? 1 : 0; }
int32_t drop(HCdvdRequest* r) {
  gLog.dropped.push_back(qz_h2g(r));
  return 1;
}
void* tmx_raster(const void* image, uint32_t size) {
  gLog.made.push_back({qz_h2g(image), size});
  return qz_g2h(kRasters + 0x100 * GuestAddress(gLog.made.size()));
}
int raster_destroy(void* r) {
  gLog.destroyed.push_back(qz_h2g(r));
  return 1;
}
const GcResServices kStandIns = {request, is_loaded, drop, tmx_raster, raster_destroy};
void record_assert(const char*, int line) { gLog.asserts.push_back(line); }

GuestAddress raster_no(int n) { return kRasters + 0x100 * GuestAddress(n); }
GuestAddress request_no(int n) { return kRequests + 0x200 * GuestAddress(n); }

class CardTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0xA5, sizeof(GcResWork));  // an owner's block that was used before
    gLog = Log{};
    gcResUseServices(&kStandIns);
    Q_AssertObserve(record_assert);
    gcResInit(qz_g2h(kWork));
    w_ = gcResWork();
  }
  void TearDown() override {
    if (gcResWork()) func_0021a1b0();
    Q_AssertObserve(nullptr);
    gcResUseServices(nullptr);
  }
  static void load(int n) { gLog.loaded[request_no(n)] = true; }
  GcResWork* w_ = nullptr;
};

TEST_F(CardTextures, RequestsBuildTheFileNamesOfSuitSemblanAndBlankCards) {
  gcResRequestSuitCardTexture(0, 12);
  gcResRequestSuitCardTexture(3, 10);
  gcResRequestSuitCardTexture(1, 7);
  gcResRequestSuitCardTexture(2, 14);
  gcResRequestSuitCardTexture(4, 1);  // a suit above 3 has an empty word
  gcResRequestSemblanCardTexture(0x1A);
  gcResRequestSemblanCardTexture(0x2BC);
  gcResRequestMiscCardTexture();
  EXPECT_EQ(gLog.paths, (std::vector<std::string>{"card/sarcana/sord_c0n.tmx", "card/sarcana/cup_c10.tmx",
                                                  "card/sarcana/coin_c07.tmx", "card/sarcana/wand_c0k.tmx",
                                                  "card/sarcana/_c01.tmx", "card/semblan/i_prc01a.tmx",
                                                  "card/semblan/i_prc2bc.tmx", "card/misc/w_c00.tmx"}));
  EXPECT_EQ(w_->slots[7].kind, kGcResKindBlank);
  EXPECT_EQ(w_->slots[7].index, 1);
  EXPECT_EQ(w_->slots[5].kind, kGcResKindSemblan);
  EXPECT_EQ(w_->slots[5].index, 0);
  EXPECT_EQ(w_->slots[1].index, 1);
  EXPECT_TRUE(gLog.asserts.empty());
}

TEST_F(CardTextures, TheSameCardSharesOneLoadAndItsRasterGoesWithTheLastReference) {
  EXPECT_EQ(gcResHasPendingRequests(), 0);
  gcResRequestSuitCardTexture(1, 7);
  gcResRequestSuitCardTexture(1, 7);
  EXPECT_EQ(gLog.paths.size(), 1u);
  EXPECT_EQ(w_->suits[0].references, 2);
  EXPECT_EQ(gcResHasPendingRequests(), 1);
  gcResUpdate();  // not loaded yet
  EXPECT_EQ(gcResHasPendingRequests(), 1);
  EXPECT_TRUE(gLog.made.empty());
  load(0);
  gcResUpdate();
  EXPECT_EQ(gcResHasPendingRequests(), 0);
  EXPECT_EQ(gLog.made, (std::vector<std::pair<uint32_t, uint32_t>>{{request_no(0) + 0x1C0, 64}}));
  EXPECT_EQ(gLog.dropped, (std::vector<GuestAddress>{request_no(0)}));
  EXPECT_EQ(w_->slots[0].state, kGcResDone);
  EXPECT_EQ(qz_h2g(func_0021a480(1, 7)), raster_no(1));
  EXPECT_TRUE(gLog.asserts.empty());

  gcResReleaseSuitCardTexture(1, 7);
  EXPECT_TRUE(gLog.destroyed.empty());
  gcResReleaseSuitCardTexture(1, 7);
  EXPECT_EQ(gLog.destroyed, (std::vector<GuestAddress>{raster_no(1)}));
  EXPECT_EQ(func_0021ac90(1, 7), 0);
  EXPECT_EQ(func_0021af30(), 0);  // the entry is free again
  // A getter or a release of a texture that is not there reaches the hook.
  EXPECT_EQ(func_0021a480(1, 7), nullptr);
  gcResReleaseSuitCardTexture(1, 7);
  EXPECT_EQ(gLog.asserts.size(), 2u);
  EXPECT_EQ(gLog.destroyed.size(), 1u);

  // Semblan pictures work the same, keyed by their 16-bit id.
  gcResRequestSemblanCardTexture(0x1A);
  gcResRequestSemblanCardTexture(0x1A);
  load(1);
  gcResUpdate();
  EXPECT_EQ(w_->semblans[0].references, 2);
  EXPECT_EQ(qz_h2g(func_0021a590(0x1A)), raster_no(2));
}

TEST_F(CardTextures, TheBlankCardLoadsOncePerBindingAndLaterRequestsAddReferences) {
  gcResRequestMiscCardTexture();
  load(0);
  gcResUpdate();
  EXPECT_EQ(w_->loaded, kGcResBlankMade);
  EXPECT_EQ(qz_h2g(func_0021a410()), raster_no(1));
  gcResRequestMiscCardTexture();
  EXPECT_EQ(gLog.paths.size(), 1u);
  EXPECT_EQ(w_->blankReferences, 2);
  EXPECT_EQ(gcResHasPendingRequests(), 0);
}

TEST_F(CardTextures, TheCommonArchiveMakesTenRastersInImageOrderAndReleaseAllDestroysEverything) {
  // Header {word, count 10, half}, ten {offset, word} entries, images at 0x100 + 0x40 i.
  constexpr GuestAddress kArchive = 0x1D80000;
  constexpr uint32_t kSize = 0x100 + 0x40 * 10;
  auto* a = static_cast<uint8_t*>(qz_g2h(kArchive));
  std::memset(a, 0, kSize);
  const int16_t count = 10;
  std::memcpy(a + 4, &count, 2);
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t at = 0x100 + 0x40 * i;
    std::memcpy(a + 8 + 8 * i, &at, 4);
  }
  // An archive too short for its image table, or with an image past its end, makes nothing.
  gc_res_make_common_rasters(a, 40);
  uint32_t far = kSize;
  std::memcpy(a + 8 + 8 * 9, &far, 4);
  gc_res_make_common_rasters(a, kSize);
  EXPECT_TRUE(gLog.made.empty());
  EXPECT_EQ(w_->loaded, 0u);
  far = 0x100 + 0x40 * 9;
  std::memcpy(a + 8 + 8 * 9, &far, 4);

  gc_res_make_common_rasters(a, kSize);
  ASSERT_EQ(gLog.made.size(), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(gLog.made[i].first, kArchive + 0x100 + 0x40 * i) << i;
    EXPECT_EQ(gLog.made[i].second, kSize - 0x100 - 0x40 * i) << i;
  }
  EXPECT_EQ(w_->loaded, kGcResBackMade | kGcResPartsMade | kGcResExtrasMade);
  for (int n = 0; n < 7; ++n) EXPECT_EQ(qz_h2g(func_0021b3a0(n)), raster_no(n + 1)) << n;
  EXPECT_EQ(qz_h2g(func_0021a3a0()), raster_no(8));
  EXPECT_EQ(qz_h2g(func_0021b420(0)), raster_no(9));
  EXPECT_EQ(qz_h2g(func_0021b420(1)), raster_no(10));
  EXPECT_TRUE(gLog.asserts.empty());
  // Made again: reported.
  func_0021b4a0(a);
  EXPECT_EQ(gLog.asserts.size(), 3u);

  gcResRequestSuitCardTexture(2, 3);
  gcResRequestSemblanCardTexture(7);
  load(0), load(1);
  gcResUpdate();
  gLog.destroyed.clear();
  gLog.asserts.clear();
  func_0021a1b0();
  EXPECT_EQ(gcResWork(), nullptr);
  // The second common set replaced the first: its ten, then the suit and the Semblan rasters.
  std::vector<GuestAddress> want;
  want.push_back(raster_no(18));                         // card back
  for (int n = 0; n < 7; ++n) want.push_back(raster_no(11 + n));  // parts
  want.push_back(raster_no(19)), want.push_back(raster_no(20));   // extras
  want.push_back(raster_no(21)), want.push_back(raster_no(22));   // suit, Semblan
  EXPECT_EQ(gLog.destroyed, want);
  EXPECT_TRUE(gLog.asserts.empty());
}

TEST_F(CardTextures, InitClearsAnEarlierBindingsStateAndEveryOperationNeedsABinding) {
  EXPECT_EQ(w_->flags, 0u);
  EXPECT_EQ(w_->loaded, 0u);
  for (const GcResSlot& s : w_->slots) EXPECT_EQ(s.flags & kGcResInUse, 0u);
  for (const GcResSuitEntry& e : w_->suits) EXPECT_EQ(e.flags & kGcResInUse, 0u);
  func_0021a1b0();
  gLog.asserts.clear();
  gcResRequestSuitCardTexture(0, 1);
  gcResUpdate();
  EXPECT_EQ(gcResHasPendingRequests(), 0);
  EXPECT_TRUE(gLog.paths.empty());
  EXPECT_EQ(gLog.asserts.size(), 3u);
}

}  // namespace gc_res_test
