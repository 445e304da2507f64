// The Semblan status preview panel on the kernel's frames over recording stand-ins of the file
// layer, the sprite sets, the camp resources and the picture control: the task tree and record at
// start, the load states, the fades, the comparison slide, the picture requests, the draw layers,
// the steering operations and what the destroy gives back.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kData = 0x1C00000;
constexpr GuestAddress kRequest = kData, kControl = kData + 0x1000, kFiles = kData + 0x2000;
constexpr GuestAddress kSetBase = 0x50000;  // sprite set n of the stand-in: kSetBase + file index

std::vector<std::string> gCalls;
std::vector<int> gAsserts;
int32_t gLoaded = 0;
uint32_t gPictureColour = 0;
int32_t gFiles = 5;
std::vector<std::string> gDrawn;

void log(const std::string& s) { gCalls.push_back(s); }

const PsStatusServices kSvc = {
    [](const char* path, int32_t archive) -> HCdvdRequest* {
      log("request " + std::string(path) + " " + std::to_string(archive));
      return qz_guest_ptr<HCdvdRequest>(kRequest);
    },
    [](HCdvdRequest*) -> int32_t { return gLoaded; },
    [](HCdvdRequest* r, int32_t index, uint32_t*) -> void* {
      EXPECT_EQ(qz_h2g(r), kRequest);
      return index < gFiles ? qz_g2h(kFiles + 0x100 * index) : nullptr;
    },
    [](HCdvdRequest* r) -> int32_t {
      log("release " + std::to_string(qz_h2g(r) == kRequest));
      return 1;
    },
    [] { log("clear camp"); },
    [](int32_t slot, GuestAddress set) {
      log("camp " + std::to_string(slot) + " " + (set ? std::to_string(set - kSetBase) : std::string("-")));
    },
    [](int32_t slot) -> GuestAddress { return kSetBase + 0x10 + slot; },
    [](GuestAddress image) -> GuestAddress { return kSetBase + (image - kFiles) / 0x100; },
    [](GuestAddress set) { log("destroy " + std::to_string(set - kSetBase)); },
    [](KwlnTask* parent, uint32_t priority, float depth, uint32_t semblan, uint32_t colour) -> KwlnTask* {
      log("control " + std::string(parent->name) + " " + std::to_string(priority) + " " + std::to_string(depth) +
          " " + std::to_string(semblan) + " " + std::to_string(colour));
      return qz_guest_ptr<KwlnTask>(kControl);
    },
    [](KwlnTask* c, uint32_t semblan, uint32_t colour) {
      EXPECT_EQ(qz_h2g(c), kControl);
      char b[48];
      std::snprintf(b, sizeof b, "picture %u %08X", semblan, colour);
      log(b);
    },
    [](KwlnTask*, uint8_t alpha) { log("alpha " + std::to_string(alpha)); },
    [](KwlnTask*) -> uint32_t { return gPictureColour; },
};

int32_t record_low(PsStatusWork* w) { return gDrawn.push_back("low " + std::to_string(w->alpha)), 0; }
int32_t record_high(PsStatusWork* w) { return gDrawn.push_back("high " + std::to_string(w->alpha)), 0; }

class PsStatus : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gCalls.clear();
    gAsserts.clear();
    gDrawn.clear();
    gLoaded = 0;
    gPictureColour = 0x000000FFu;
    gFiles = 5;
    psStatusUseServices(&kSvc);
    Q_AssertObserve([](const char* unit, int line) {
      EXPECT_STREQ(unit, "src/Event/Fcl/fclMisc");
      gAsserts.push_back(line);
    });
    // The executable's kind table: the update slots hold the no-op, the draw slots our recorders.
    const GuestAddress low = qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_low), "ip");
    const GuestAddress high = qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_high), "ip");
    for (int k = 0; k < kPsStatusKindCount; ++k) {
      qz_guest_write32(kPsStatusKindTable + 12 * k, 0x3C9840);
      qz_guest_write32(kPsStatusKindTable + 12 * k + 4, low);
      qz_guest_write32(kPsStatusKindTable + 12 * k + 8, high);
    }
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    psStatusUseServices(nullptr);
    Guest::TearDown();
  }
  static PsStatusWork* work(KwlnTask* t) { return static_cast<PsStatusWork*>(kwlnTaskGetWorkData(t)); }
  // A started, loaded panel, its start and load calls forgotten.
  KwlnTask* loaded(int32_t kind, int16_t in, int16_t out) {
    KwlnTask* t = psStatusStart(nullptr, kind, in, out);
    gLoaded = 1;
    kwlnTaskMain();
    kwlnTaskMain();
    EXPECT_EQ(work(t)->state, 4u);
    gCalls.clear();
    return t;
  }
  static DatSemblan semblan(uint16_t id) {
    DatSemblan s{};
    s.id = id;
    s.level = 7;
    return s;
  }
};

TEST_F(PsStatus, StartBuildsTheTaskTreeAndTheRecordOfItsKind) {
  KwlnTask* t = psStatusStart(nullptr, 2, 0, -3);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "psStatus");
  EXPECT_EQ(t->priority, 10u);
  EXPECT_EQ(t->update, 0x3CA230u);
  EXPECT_EQ(t->destroy, 0x3CA6B0u);
  PsStatusWork* w = work(t);
  EXPECT_EQ(w->kind, 2u);
  EXPECT_EQ(w->state, 1u);
  EXPECT_EQ(w->flags, 0u);
  EXPECT_EQ(w->fadeInFrames, 1);  // 0 and -3 both become one frame
  EXPECT_EQ(w->fadeOutFrames, 1);
  EXPECT_EQ(w->pictureTint, 0xFFFFFFFFu);
  EXPECT_EQ(w->updateFn, 0x3C9840u);
  EXPECT_EQ(w->drawLowFn, qz_guest_read32(kPsStatusKindTable + 28));
  EXPECT_STREQ(qz_guest_ptr<const char>(w->archivePath), "facility/pss_combine.pak");
  EXPECT_EQ(w->pictureControl, kControl);
  // The two draw tasks hang under the panel and share its record.
  std::vector<std::pair<std::string, uint32_t>> children;
  for (GuestAddress c = t->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling) {
    const KwlnTask* k = qz_guest_ptr<KwlnTask>(c);
    EXPECT_EQ(k->work, t->work);
    EXPECT_EQ(k->destroy, 0u);
    children.emplace_back(k->name, k->priority);
  }
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children, (std::vector<std::pair<std::string, uint32_t>>{{"psStatusDrawHigh", 6314}, {"psStatusDrawLow", 4208}}));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"control psStatus 5256 0.000000 0 4294967295"}));
  // A kind above 4 is reported and makes no panel.
  EXPECT_EQ(psStatusStart(nullptr, 5, 5, 5), nullptr);
  EXPECT_EQ(gAsserts, std::vector<int>{1633});
}

TEST_F(PsStatus, LoadWaitsForTheArchiveThenMakesTheSpriteSets) {
  const struct {
    int32_t kind;
    const char* archive;
    bool fileFourIsB;
  } cases[] = {{0, "facility/pss_battle.pak", false}, {3, "facility/pss_antique.pak", false},
               {4, "facility/pss_book.pak", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    gCalls.clear();
    gLoaded = 0;
    KwlnTask* t = psStatusStart(nullptr, c.kind, 5, 5);
    gCalls.clear();
    for (int i = 0; i < 3; ++i) kwlnTaskMain();  // states 1 and 2 pass in the first frame, then the wait
    PsStatusWork* w = work(t);
    EXPECT_EQ(w->state, 3u);
    EXPECT_EQ(psStatusIsLoaded(t), 0);
    EXPECT_EQ(w->request, kRequest);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"request " + std::string(c.archive) + " 1"}));
    gCalls.clear();
    gLoaded = 1;
    kwlnTaskMain();
    EXPECT_EQ(w->state, 4u);
    EXPECT_NE(psStatusIsLoaded(t), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"clear camp", "camp 6 0", "camp 8 1", "camp 10 2"}));
    EXPECT_EQ(w->sprites3, kSetBase + 3);
    EXPECT_EQ(w->sprites4, c.fileFourIsB ? 0 : kSetBase + 4);
    EXPECT_EQ(w->sprites4b, c.fileFourIsB ? kSetBase + 4 : 0);
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  // An archive of three files: the panel loads, the missing files make no sets.
  gFiles = 3;
  KwlnTask* t = psStatusStart(nullptr, 0, 5, 5);
  kwlnTaskMain();
  PsStatusWork* w = work(t);
  EXPECT_NE(psStatusIsLoaded(t), 0);
  EXPECT_EQ(w->sprites3, 0u);
  EXPECT_EQ(w->sprites4, 0u);
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  // A task without work reads as not loaded and is reported.
  KwlnTask* bare = kwlnTaskCreate(nullptr, "bare", 10, nullptr, nullptr, nullptr);
  EXPECT_EQ(psStatusIsLoaded(bare), 0);
  EXPECT_EQ(gAsserts, std::vector<int>{1667});
}

TEST_F(PsStatus, FadesRunInThenOutAndTheLayersDrawOnlyWhileShown) {
  KwlnTask* t = loaded(3, 5, 5);
  PsStatusWork* w = work(t);
  DatSemblan s = semblan(12);
  psStatusSetPreview(t, &s, nullptr);
  kwlnTaskMain();
  EXPECT_TRUE(gDrawn.empty());  // hidden: nothing drawn
  // Both fades asked at once: the fade-in runs to its end first, then the fade-out hides the panel.
  psStatusSetStateON(t, kPsStatusFadeIn | kPsStatusFadeOut);
  std::vector<int> alphas;
  std::vector<bool> shown;
  for (int i = 0; i < 11; ++i) {
    kwlnTaskMain();
    alphas.push_back(w->alpha);
    shown.push_back(w->flags & kPsStatusShown);
  }
  EXPECT_EQ(alphas, (std::vector<int>{51, 102, 153, 204, 255, 204, 153, 102, 51, 0, 0}));
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false, false}));
  EXPECT_EQ(w->flags & (kPsStatusFadeIn | kPsStatusFadeOut), 0u);
  // Low and high layers drew in each shown frame, at the frame's opacity.
  ASSERT_EQ(gDrawn.size(), 18u);
  EXPECT_EQ(gDrawn[0], "low 51");
  EXPECT_EQ(gDrawn[1], "high 51");
  EXPECT_EQ(gDrawn[17], "high 51");
  // A one-frame fade reaches full opacity at once; an empty Semblan draws nothing though shown.
  gDrawn.clear();
  psStatusSetFadeInFrames(t, 0);
  EXPECT_EQ(w->fadeInFrames, 1);
  psStatusSetPreview(t, nullptr, nullptr);
  psStatusSetStateON(t, kPsStatusFadeIn);
  kwlnTaskMain();
  EXPECT_EQ(w->alpha, 255);
  EXPECT_TRUE(w->flags & kPsStatusShown);
  EXPECT_TRUE(gDrawn.empty());
}

TEST_F(PsStatus, ThePictureFollowsTheShownStateTintAndReloadBit) {
  KwlnTask* t = loaded(2, 2, 2);
  DatSemblan s = semblan(33);
  psStatusSetPreview(t, &s, nullptr);
  psStatusSetSemblanTint(t, static_cast<int32_t>(0x80C0E011u));
  gPictureColour = 0x123456A0u;  // only its alpha byte is kept
  kwlnTaskMain();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"picture 0 80C0E0A0"}));  // hidden: Semblan 0
  gCalls.clear();
  psStatusSetStateON(t, kPsStatusFadeIn);
  gCalls.clear();
  kwlnTaskMain();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"picture 33 80C0E0A0", "alpha 127"}));
  gCalls.clear();
  psStatusSetStateON(t, kPsStatusPictureReload);
  gCalls.clear();
  kwlnTaskMain();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"picture 0 80C0E0A0", "picture 33 80C0E0A0", "alpha 255"}));
  EXPECT_EQ(work(t)->flags & kPsStatusPictureReload, 0u);
}

TEST_F(PsStatus, TheComparisonSlidesToTheSideTheIndexPointsTo) {
  KwlnTask* t = loaded(4, 5, 5);
  PsStatusWork* w = work(t);
  const DatSemblan a = semblan(1), b = semblan(2);
  FUN_003c9e30(t, 2, 1);
  FUN_003c9fb0(t, 7, 8);
  EXPECT_EQ(fclMisc003c9c10(t, &a, &b), 1);
  EXPECT_EQ(w->slidePos, 15);
  EXPECT_EQ(w->entry.semblan.id, 1);
  EXPECT_EQ(w->compareEntry.semblan.id, 2);
  FUN_003c9e70(t, 0);
  int frames = 0;
  while ((w->flags & kPsStatusSliding) && frames < 40) {
    kwlnTaskMain();
    ++frames;
  }
  EXPECT_EQ(frames, 15);
  EXPECT_EQ(w->slidePos, 0);
  // A running slide keeps its position and only takes the new Semblans.
  w->slidePos = 4;
  w->flags |= kPsStatusSliding;
  const DatSemblan c = semblan(3);
  fclMisc003c9c10(t, &c, &a);
  EXPECT_EQ(w->slidePos, 4);
  EXPECT_EQ(w->entry.semblan.id, 3);
  // With no slide length the slide ends in its first frame.
  w->flags &= ~kPsStatusSliding;
  w->slideFrames = 0;
  FUN_003c9e70(t, 1);
  fclMisc003c9c10(t, &a, &b);
  kwlnTaskMain();
  EXPECT_EQ(w->flags & kPsStatusSliding, 0u);
  // Either Semblan missing: reported, nothing starts.
  w->entry.semblan.id = 9;
  EXPECT_EQ(fclMisc003c9c10(t, nullptr, &b), 0);
  EXPECT_EQ(w->entry.semblan.id, 9);
  EXPECT_EQ(w->flags & kPsStatusSliding, 0u);
  EXPECT_EQ(gAsserts, std::vector<int>{1694});
}

TEST_F(PsStatus, SteeringOperationsStoreWhatTheyAreGiven) {
  KwlnTask* t = psStatusStart(nullptr, 1, 5, 5);
  PsStatusWork* w = work(t);
  // The index is clamped to the count.
  FUN_003c9e30(t, 2, 0);
  for (auto [in, out] : std::vector<std::pair<int, int>>{{-1, 0}, {5, 1}, {1, 1}, {0, 0}}) {
    FUN_003c9e70(t, in);
    EXPECT_EQ(w->index, out) << in;
    EXPECT_EQ(FUN_003c9ee0(t), static_cast<uint32_t>(out));
  }
  // Fade frames are taken unsigned: only 0 and 1 are raised to 1.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {-3, -3}, {0x10000, 1}}) {
    psStatusSetFadeOutFrames(t, in);
    EXPECT_EQ(w->fadeOutFrames, out) << in;
  }
  // A preview without an entry clears the whole entry before the Semblan goes in.
  w->entry.bonusExp = 2500;
  w->entry.preview.gains[0] = 4;
  const DatSemblan s = semblan(21);
  psStatusSetPreview(t, &s, nullptr);
  EXPECT_EQ(w->entry.bonusExp, 0u);
  EXPECT_EQ(w->entry.preview.gains[0], 0);
  EXPECT_EQ(w->entry.semblan.id, 21);
  PsStatusEntry e{};
  e.bonusExp = 77;
  e.semblan.id = 5;
  psStatusSetPreview(t, nullptr, &e);
  EXPECT_EQ(w->entry.bonusExp, 77u);
  EXPECT_EQ(w->entry.semblan.id, 5);
  psStatusSetPreviewSemblan(t, nullptr);
  EXPECT_EQ(gAsserts, std::vector<int>{1687});
  psStatusSetPreviewSemblan(t, &s);
  EXPECT_EQ(w->entry.semblan.id, 21);
  EXPECT_EQ(w->entry.bonusExp, 77u);
  psStatusSetStateON(t, 0x06);
  psStatusSetStateOFF(t, 0x04);
  EXPECT_EQ(w->flags, 0x02u);
  psStatusSetLabelMode(t, 3);
  EXPECT_EQ(w->labelMode, 3);
}

TEST_F(PsStatus, DestroyGivesBackOnlyWhatThePanelMade) {
  // Ended while loading: the request and the record only.
  KwlnTask* t = psStatusStart(nullptr, 0, 5, 5);
  kwlnTaskMain();
  gCalls.clear();
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"release 1"}));
  // Loaded: the three camp sets (their slots emptied), file 3's and file 4's sets, then the request.
  t = loaded(0, 5, 5);
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"destroy 22", "camp 6 -", "destroy 24", "camp 8 -", "destroy 26",
                                              "camp 10 -", "destroy 3", "destroy 4", "release 1"}));
}

}  // namespace
