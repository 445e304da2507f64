// Card game Semblan preview over recording stand-ins: the panel's creation, the fade counts
// frame by frame, the switch, the exit and the destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_semblan.h"
#include "Main/dat_record.h"

namespace sfl_semblan_test {
namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kPanel = 0x1C10000;
constexpr GuestAddress kOwned = 0x1C20000;  // the hero's record of Semblan 7

struct Rec {
  std::vector<std::string> log;
  // Zero means the panel's files are not in yet, which holds the preview in its loading state
  // until a test sets this to 1.
  int32_t loaded = 0;
  std::vector<int> asserts;
  // A byte copy of the record last shown, taken during the call so that a test can compare it
  // after the caller's record is gone.
  std::vector<uint8_t> lastPreview;
} gRec;

KwlnTask* panel() { return qz_guest_ptr<KwlnTask>(kPanel); }
SflSemblanWork* work() { return qz_guest_ptr<SflSemblanWork>(kWork); }

// Matched to the members of SflSemblanCalls by position. The first entry finds a record for id 7
// alone; every other id gets null and so takes the path through the base record.
const SflSemblanCalls kRec = {
    [](int32_t id) -> DatSemblan* {
      gRec.log.push_back("own " + std::to_string(id));
      return id == 7 ? qz_guest_ptr<DatSemblan>(kOwned) : nullptr;
    },
    [](DatSemblan* r, int32_t id) {
      gRec.log.push_back("base " + std::to_string(id));
      // Writes just the first byte, the low byte of the id. Whatever else the record holds was put
      // there by the caller, which lets a test check that it was zeroed.
      reinterpret_cast<uint8_t*>(r)[0] = static_cast<uint8_t>(id);
    },
    [](KwlnTask* parent, int32_t kind, int16_t in, int16_t out) {
      gRec.log.push_back("start " + std::to_string(parent != nullptr) + " " + std::to_string(kind) + " " +
                         std::to_string(in) + " " + std::to_string(out));
      return panel();
    },
    [](KwlnTask* p, const DatSemblan* s, const void* cmp) {
      gRec.log.push_back(std::string("preview ") + (p == panel() ? "panel" : "?") +
                         (s == qz_guest_ptr<DatSemblan>(kOwned) ? " own" : " base") + (cmp ? " cmp" : ""));
      const auto* b = reinterpret_cast<const uint8_t*>(s);
      gRec.lastPreview.assign(b, b + sizeof(DatSemblan));
    },
    [](KwlnTask*, int32_t t) { gRec.log.push_back("tint " + std::to_string(t)); },
    [](KwlnTask*, uint32_t b) { gRec.log.push_back("on " + std::to_string(b)); },
    [](KwlnTask*, int32_t m) { gRec.log.push_back("label " + std::to_string(m)); },
    [](KwlnTask*) { return gRec.loaded; },
    [](KwlnTask* t) {
      gRec.log.push_back(std::string("destroy ") + (t == panel() ? "panel" : "?"));
      return true;
    },
};

class SflSemblan : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gRec = Rec{};
    // The work starts as garbage, not zeros, so the exact flag checks in the tests hold only if
    // sflSemblanInit sets the fields itself.
    std::memset(qz_g2h(kWork), 0xCD, sizeof(SflSemblanWork));
    Q_AssertObserve([](const char* src, int line) {
      if (std::string(src) == "Main/Social/sfl_semblan") gRec.asserts.push_back(line);
    });
    sflSemblanUseCalls(&kRec);
    sflSemblanInit(work());
  }
  void TearDown() override {
    sflSemblanShutdown();
    sflSemblanUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  // Transitioning after each of n updates.
  std::string run(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      sflSemblanUpdate();
      s += std::to_string(sflSemblanIsTransitioning());
    }
    return s;
  }
};

TEST_F(SflSemblan, LoadCreatesTheBattlePanelAndFadesInForFiveUpdatesOnceLoaded) {
  sflSemblanLoad(7);
  // The start entry reads as no parent, kind 0, and 5 for both the fade in and the fade out.
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"own 7", "start 0 0 5 5", "preview panel own", "tint -1", "on 8",
                                                "label 1"}));
  EXPECT_EQ(work()->flags, kSflSemblanCreated | kSflSemblanLoading);
  EXPECT_EQ(work()->semblanId, 7);
  // Files not in yet: loading, no fade.
  EXPECT_EQ(run(3), "000");
  EXPECT_NE(sflSemblanIsLoading(), 0);
  gRec.loaded = 1;
  // The first update that finds the files loaded already counts as part of the fade, and the sixth
  // is the first at rest.
  EXPECT_EQ(run(7), "1111100");
  EXPECT_EQ(sflSemblanIsLoading(), 0);
  EXPECT_EQ(work()->flags, kSflSemblanCreated);
}

TEST_F(SflSemblan, AnIdOutsideTheStockIsShownFromItsZeroFilledBaseRecord) {
  sflSemblanLoad(0x1F4);
  EXPECT_EQ(gRec.log[0], "own 500");
  EXPECT_EQ(gRec.log[1], "base 500");
  EXPECT_EQ(gRec.log[3], "preview panel base");
  std::vector<uint8_t> expected(sizeof(DatSemblan), 0);
  expected[0] = 0xF4;
  EXPECT_EQ(gRec.lastPreview, expected);
}

TEST_F(SflSemblan, SwitchClearsLoadingAtOnceAndCountsAnotherEntry) {
  gRec.loaded = 1;
  sflSemblanLoad(7);
  // Five updates of fade and one at rest, so the switch begins with the first entry finished.
  run(6);
  gRec.log.clear();
  sflSemblanSetSemblan(9);
  // There is no start entry here: the switch shows the new record on the existing panel.
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"own 9", "base 9", "preview panel base"}));
  EXPECT_EQ(work()->semblanId, 9);
  EXPECT_NE(sflSemblanIsLoading(), 0);
  EXPECT_EQ(run(7), "1111100");
  EXPECT_TRUE(gRec.asserts.empty());
  // The same Semblan again is reported and still shown.
  sflSemblanSetSemblan(9);
  // 107 is the line the assert reports. The repeated id is not refused, since the loading flag is
  // set again.
  EXPECT_EQ(gRec.asserts, (std::vector<int>{107}));
  EXPECT_NE(sflSemblanIsLoading(), 0);
}

TEST_F(SflSemblan, ExitFadesOutForFiveUpdatesAndDestroyEndsThePanel) {
  gRec.loaded = 1;
  sflSemblanLoad(7);
  run(6);
  gRec.log.clear();
  sflSemblanStartExitTransition();
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"on 16"}));
  // The exit runs for the same five updates as the entry. The panel remains until
  // sflSemblanDestroy is called.
  EXPECT_EQ(run(7), "1111100");
  sflSemblanDestroy();
  EXPECT_EQ(gRec.log.back(), "destroy panel");
  EXPECT_EQ(work()->flags & kSflSemblanCreated, 0u);
  // Without a panel the update does nothing.
  gRec.log.clear();
  run(2);
  EXPECT_TRUE(gRec.log.empty());
}

TEST_F(SflSemblan, DestroyDuringAFadeKeepsItsBitAndShutdownEndsARemainingPanel) {
  gRec.loaded = 1;
  sflSemblanLoad(7);
  // One update with the files loaded turns loading into entering, so the destroy below lands in
  // the middle of the fade.
  sflSemblanUpdate();
  sflSemblanDestroy();
  // Destroying clears the created bit but leaves the entering one, so the preview still reports a
  // transition with no panel there to finish it.
  EXPECT_EQ(work()->flags, kSflSemblanEntering);
  EXPECT_EQ(sflSemblanIsTransitioning(), 1);
  EXPECT_EQ(run(3), "111");  // no panel: nothing counts
  sflSemblanLoad(7);
  // Loading adds its bits to those already set, so the leftover entering bit is still there beside
  // them.
  EXPECT_EQ(work()->flags, kSflSemblanCreated | kSflSemblanLoading | kSflSemblanEntering);
  gRec.log.clear();
  sflSemblanShutdown();
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"destroy panel"}));
  sflSemblanInit(work());  // rebinding after the shutdown is clean
  EXPECT_TRUE(gRec.asserts.empty());
}

TEST_F(SflSemblan, BindingTwiceAndCallsWithoutAWorkAreReported) {
  sflSemblanInit(work());
  EXPECT_EQ(gRec.asserts, (std::vector<int>{48}));
  sflSemblanShutdown();
  gRec.asserts.clear();
  sflSemblanUpdate();
  EXPECT_EQ(sflSemblanIsLoading(), 0);
  EXPECT_EQ(gRec.asserts, (std::vector<int>{41, 41}));
  // Binds again so that the shutdown in TearDown has a work.
  sflSemblanInit(work());
}

}  // namespace
}  // namespace sfl_semblan_test
