// The message-window layer: nothing happens through the handle -1, the open state while held,
// installed handles from a message file, and help texts drawn through their handle slot.
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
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

// A message member copied out of its file into an engine block (as the battle results and the
// card game keep theirs) is bound by that block: a damaged copy, whose relocation runs past it,
// gets no window and nothing after the block changes; an intact copy opens.
TEST_F(Layer, AMessageCopyInAnEngineBlockIsBoundByTheBlock) {
  constexpr GuestAddress kReentRecord = 0x1FA3000;
  if (qz_guest_read32(kGuestReentWord) != kReentRecord) {
    std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
    qz_guest_write32(kGuestReentWord, kReentRecord);
  }
  GuestAddress start, end;
  if (qzpc_heap_guest_span(&start, &end) != 0) {
    ASSERT_EQ(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize), 0);
  }
  // The game's engine memory functions, put back afterwards.
  uint32_t words[4];
  std::memcpy(words, qz_g2h(kSgMallocWord), sizeof words);
  H_ChkMem_InstallSgMemoryFunctions();

  bmdbuild::Spec spec;
  spec.records.push_back({0, 0xFFFF, {"Hi"}});
  const std::string intact = bmdbuild::build(spec).bytes;
  spec.codePastImage = true;
  const std::string damaged = bmdbuild::build(spec).bytes;
  for (const std::string* bytes : {&damaged, &intact}) {
    SCOPED_TRACE(bytes == &damaged ? "damaged" : "intact");
    const auto size = static_cast<uint32_t>(bytes->size());
    void* copy = kwln::sg_malloc(size, 0);
    void* next = kwln::sg_malloc(0x4000, 0);
    ASSERT_TRUE(copy && next);
    EXPECT_EQ(H_ChkMem_SgBlockBytes(copy), size);
    EXPECT_EQ(H_ChkMem_SgBlockBytes(static_cast<uint8_t*>(copy) + 16), 0u) << "not a block's start";
    std::memcpy(copy, bytes->data(), size);
    std::memset(next, 0x5A, 0x4000);
    const auto* after = static_cast<const uint8_t*>(copy) + size;
    const std::vector<uint8_t> before(after, after + 0x4000);
    testing::internal::CaptureStderr();
    printed([&] { nmMesWindowOpenCurrent(copy); });
    const std::string err = testing::internal::GetCapturedStderr();
    if (bytes == &damaged) {
      EXPECT_EQ(cur()->handle, -1);
      EXPECT_NE(err.find("not a sound message file; no window"), std::string::npos) << err;
    } else {
      EXPECT_GE(cur()->handle, 0);
      EXPECT_EQ(err, "");
    }
    EXPECT_TRUE(std::vector<uint8_t>(after, after + 0x4000) == before) << "the bytes after the copy changed";
    if (cur()->handle >= 0) itfMesMngDestroyHandle(cur()->handle);
    cur()->handle = -1;
    kwln::sg_free(next);
    kwln::sg_free(copy);
  }
  std::memcpy(qz_g2h(kSgMallocWord), words, sizeof words);
}

}  // namespace
