// The Semblan growth preview with stand-ins for the data store and the status panel: opening,
// the load wait, the values and fade switches, and the reports of a preview not open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/OpEd/brp_semblan.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kRecord = 0x1D00000, kPanel = 0x1D01000, kStock = 0x1D02000;

std::vector<std::string> gLog;
std::vector<int> gAsserts;
int32_t gLoaded = 0;
void on_assert(const char* source, int) {
  // Reports from other sources are ignored, so the counts below belong to the preview alone.
  if (std::string(source) == "src/Main/OpEd/brp_semblan") gAsserts.push_back(0);
}
std::string panel_name(KwlnTask* p) { return p == qz_guest_ptr<KwlnTask>(kPanel) ? "panel" : "?"; }
DatSemblan* hero_semblan(int32_t id) {
  gLog.push_back("stock " + std::to_string(id));
  return qz_guest_ptr<DatSemblan>(kStock);
}
void preview(KwlnTask* p, const DatSemblan* s) {
  gLog.push_back("preview " + panel_name(p) + (s == qz_guest_ptr<DatSemblan>(kStock) ? " stock" : " ?"));
}
void state_on(KwlnTask* p, uint32_t b) { gLog.push_back("on " + panel_name(p) + " " + std::to_string(b)); }
void state_off(KwlnTask* p, uint32_t b) { gLog.push_back("off " + panel_name(p) + " " + std::to_string(b)); }
void tint(KwlnTask* p, int32_t t) { gLog.push_back("tint " + panel_name(p) + " " + std::to_string(t)); }
int32_t is_loaded(KwlnTask* p) {
  gLog.push_back("loaded? " + panel_name(p));
  return gLoaded;
}
const BrpSemblanCalls kCalls = {hero_semblan, preview, state_on, state_off, tint, is_loaded};

class BrpSemblanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Junk in the record makes the later check for zero flags prove that init clears them.
    std::memset(qz_g2h(kRecord), 0x5A, sizeof(BrpSemblanPreviewWork));
    w_ = qz_guest_ptr<BrpSemblanPreviewWork>(kRecord);
    gLog.clear(), gAsserts.clear(), gLoaded = 0;
    Q_AssertObserve(on_assert);
    brpSemblanUseCalls(&kCalls);
    brpSemblanInit(w_);
  }
  void TearDown() override {
    // One test shuts the preview down itself, so shutdown runs only while a work record is bound.
    if (brpSemblanGetWork()) brpSemblanShutdown();
    brpSemblanUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  KwlnTask* panel() { return qz_guest_ptr<KwlnTask>(kPanel); }
  BrpSemblanPreviewWork* w_ = nullptr;
};

TEST_F(BrpSemblanTest, OpenFadesTheStockRecordInAndWaitsForTheLoad) {
  EXPECT_EQ(w_->flags, 0u);
  brpSemblanOpen(panel(), 46);
  EXPECT_EQ(gLog, (std::vector<std::string>{"stock 46", "preview panel stock", "on panel 8", "tint panel -1"}));
  EXPECT_EQ(w_->flags, kBrpSemblanOpen | kBrpSemblanLoading);
  EXPECT_EQ(w_->panel, kPanel);
  EXPECT_EQ(w_->semblanId, 46u);
  EXPECT_NE(brpSemblanIsLoading(), 0);
  // gLoaded is still 0, so this update must leave the loading flag set.
  brpSemblanUpdate();
  EXPECT_NE(brpSemblanIsLoading(), 0);
  gLoaded = 1;
  brpSemblanUpdate();
  EXPECT_EQ(brpSemblanIsLoading(), 0);
  // Loaded: the panel is no longer asked.
  gLog.clear();
  brpSemblanUpdate();
  EXPECT_TRUE(gLog.empty());
}

TEST_F(BrpSemblanTest, ValuesAndFadeSwitchTheStatusPanel) {
  brpSemblanOpen(panel(), 3);
  gLog.clear();
  const struct {
    void (*op)();
    const char* call;
    uint32_t flags;
  } steps[] = {{func_00276ba0, "on panel 2", kBrpSemblanNoValues},
               {func_00276a80, "on panel 16", kBrpSemblanNoValues | kBrpSemblanFadedOut},
               {func_00276c30, "off panel 2", kBrpSemblanFadedOut},
               {func_00276b10, "on panel 8", 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.call);
    gLog.clear();
    s.op();
    EXPECT_EQ(gLog, std::vector<std::string>{s.call});
    EXPECT_EQ(w_->flags & (kBrpSemblanNoValues | kBrpSemblanFadedOut), s.flags);
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrpSemblanTest, APreviewNotOpenIsReportedAndLeftAlone) {
  // The record is bound but not open: each call must report, with no call to the panel and no flag
  // changed.
  for (void (*op)() : {func_00276ba0, func_00276c30, func_00276a80, func_00276b10}) op();
  EXPECT_EQ(gAsserts.size(), 4u);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(w_->flags, 0u);
  brpSemblanShutdown();
  EXPECT_EQ(brpSemblanGetWork(), nullptr);
  gAsserts.clear();
  // Now no record is bound at all. Open, update and the loading query give three reports in total,
  // and the query answers 0.
  brpSemblanOpen(panel(), 1);
  brpSemblanUpdate();
  EXPECT_EQ(brpSemblanIsLoading(), 0);
  EXPECT_EQ(gAsserts.size(), 3u);
}

}  // namespace
