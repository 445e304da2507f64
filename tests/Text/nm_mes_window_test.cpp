// The message-window layer: nothing happens through the handle -1, the open state while held,
// installed handles from a message file, and help texts drawn through their handle slot.
#include "Kernel/h_cdvd.h"
#include "Text/text.h"
#include "mes_fixture.h"

namespace {

class Layer : public mestest::Mes {
 protected:
  void SetUp() override {
    Mes::SetUp();
    for (GuestAddress s = kNmHandleTable; s < kNmHandleTable + 13 * 4; s += 4) qz_guest_write32(s, uint32_t(-1));
    nmMesWindowInitCurrent();
  }
  static NmMesWindowState* cur() { return qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent); }
};

TEST_F(Layer, WithoutAHandleEveryOperationDoesNothing) {
  const int32_t other = open_pages({"Hi"});  // handle 0 exists: -1 must not reach it
  ASSERT_EQ(other, 0);
  const ItfMesObject before = *itfMesMngObject(other);
  ASSERT_EQ(cur()->handle, -1);
  EXPECT_EQ(nmMesWindowRequestCurrentMessage(0), 0);
  EXPECT_EQ(nmMesWindowQueueCurrentChoice(1), 0);
  EXPECT_EQ(nmMesWindowLatchChoice(), 0);
  EXPECT_EQ(nmMesWindowCloseCurrent(1), 0);
  EXPECT_EQ(nmMesWindowCurrentOpenState(), 0);
  EXPECT_EQ(nmMesWindowGetCurrentCursor(), -1);
  nmMesWindowUpdateCurrent(1);
  nmMesWindowSetCurrentRunning(0);
  nmMesWindowSetCurrentMesFlags(0x800000);
  nmMesWindowSetCurrentString(0, "x");
  nmMesWindowSetCurrentValue(0, 0, 5);
  FUN_003c82e0(1);
  EXPECT_EQ(cur()->state, 0);
  EXPECT_EQ(cur()->held, 0);
  EXPECT_EQ(std::memcmp(&before, itfMesMngObject(other), sizeof before), 0);
}

TEST_F(Layer, TheOpenStateIsZeroWhileHeldInStateTwo) {
  const bmdbuild::Image img = [] {
    bmdbuild::Spec spec;
    spec.records.push_back({0, 0xFFFF, {"Hi" + mestest::tag(0x04)}});
    return bmdbuild::build(spec);
  }();
  std::memcpy(qz_g2h(mestest::kImages), img.bytes.data(), img.bytes.size());
  printed([] { ASSERT_EQ(nmMesWindowOpenCurrent(qz_g2h(mestest::kImages)), 1); });
  printed([] { EXPECT_EQ(nmMesWindowRequestCurrentMessage(0), 1); });
  EXPECT_EQ(nmMesWindowCurrentOpenState(), 1);
  auto run = [] {
    printed([] {
      for (int i = 0; i < 30 && cur()->state != 2; ++i) {
        frame(i % 2 ? 0x40 : 0);
        nmMesWindowUpdateCurrent(0);
      }
    });
  };
  run();
  ASSERT_EQ(cur()->state, 2);
  EXPECT_EQ(nmMesWindowCurrentOpenState(), 2);
  nmMesWindowSetCurrentRunning(0);
  EXPECT_EQ(nmMesWindowCurrentOpenState(), 0);
  EXPECT_EQ(itfMesMngGetFlags(cur()->handle) & 0x900000, 0x900000u);
  nmMesWindowSetCurrentRunning(1);
  run();
  EXPECT_EQ(nmMesWindowCurrentOpenState(), 2);
  printed([] { EXPECT_EQ(fclDestroyMessage(), 1); });
  EXPECT_EQ(cur()->handle, -1);
  EXPECT_EQ(mestest::gW.portraitSteps, 1);
}

TEST_F(Layer, InstalledHandlesAndHelpTextsByItemCategory) {
  bmdbuild::Spec spec;
  for (int r = 0; r < 124; ++r) spec.records.push_back({0, 0xFFFF, {"Help" + std::to_string(r)}});
  const bmdbuild::Image img = bmdbuild::build(spec);
  std::memcpy(qz_g2h(mestest::kImages), img.bytes.data(), img.bytes.size());
  printed([] { nmMesWindowInstallHandle(6, qz_g2h(mestest::kImages)); });
  const int32_t h = nmMesWindowGetHandle(6);
  ASSERT_GE(h, 0);
  EXPECT_EQ(itfMesMngGetRecordCount(h), 124);
  fonttest::gDrawn.clear();
  nmHelpMessageDraw(40, 300, 0, 0x808080FF, 0, 0, 0, 5125);  // record 125: past the file's count
  EXPECT_TRUE(fonttest::gDrawn.empty());
  nmHelpMessageDraw(40, 300, 0, 0x808080FF, 0, 0, 0, 5123);  // category 5: slot 6, record 123
  EXPECT_EQ(fonttest::gDrawn.size(), 7u);  // "Help123"
  fonttest::gDrawn.clear();
  nmHelpMessageDraw(40, 300, 0, 0x808080FF, 0, 0, 9, 1);  // no slot for help kind 9
  EXPECT_TRUE(fonttest::gDrawn.empty());
  printed([] { nmMesWindowReleaseHandle(6); });
  EXPECT_EQ(nmMesWindowGetHandle(6), -1);
  EXPECT_EQ(itfMesMngObject(h), nullptr);
}

}  // namespace

namespace {

// A message file the window opens is bound with the size of the loaded file holding it: a damaged
// one (its relocation runs past the file, or the file is shorter than its header) gets no window,
// its line names the file and none of its bytes change.
TEST_F(Layer, ADamagedMessageFileGetsNoWindowAndItsLineNamesTheFile) {
  bmdbuild::Spec damaged;
  damaged.records.push_back({0, 0xFFFF, {"Hi"}});
  damaged.codePastImage = true;
  const std::string past = bmdbuild::build(damaged).bytes;
  const std::string header_cut = past.substr(0, 11);  // the magic's word would run past it
  for (const std::string* bytes : {&past, &header_cut}) {
    SCOPED_TRACE(bytes->size());
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
    std::memset(qz_g2h(mestest::kImages), 0x5A, 0x1000);  // what lies behind the file
    std::memcpy(qz_g2h(mestest::kImages), bytes->data(), bytes->size());
    H_Cdvd_CacheAdd(0x1234, qz_g2h(mestest::kImages), uint32_t(bytes->size()), "VOL:\\EVENT\\E100.BMD");
    const std::string before(static_cast<const char*>(qz_g2h(mestest::kImages)), 0x1000);
    testing::internal::CaptureStderr();
    printed([] { EXPECT_EQ(nmMesWindowOpenCurrent(qz_g2h(mestest::kImages)), 0); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("jqpc: message window: VOL:\\EVENT\\E100.BMD: not a sound message file; no window"),
              std::string::npos)
        << err;
    EXPECT_EQ(cur()->handle, -1);
    EXPECT_EQ(std::string(static_cast<const char*>(qz_g2h(mestest::kImages)), 0x1000), before);
    H_Cdvd_CacheRemove(0x1234);
  }
}

}  // namespace
