// The event message window over the real message manager and a message file from the test
// writer: a framed message read to its end with the pad, the choice after it answered into a cut
// flag, and a frameless row placed from the page's own measured width.
#include "Event/evt_message_window.h"

#include "../Text/mes_fixture.h"
#include "Event/evt_service.h"
#include "Script/scrTraceCode.h"

namespace {

using mestest::tag;

constexpr uint16_t kConfirm = 0x40, kDown = 0x4000;

class WindowRoad : public mestest::Mes {
 protected:
  void SetUp() override {
    Mes::SetUp();
    gScrMemory = kScrGlobalArea;  // the cut flags live in the script's global words
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    for (int i = 0; i < 10; ++i) evtSetCutFlag(i, -1);
    bmdbuild::Spec spec;
    spec.records.push_back({0, 0xFFFF, {"Hello" + tag(0x04)}});
    spec.records.push_back({1, 0xFFFF, {"Yes", "No", "Maybe"}});
    spec.records.push_back({0, 0xFFFF, {"AB" + tag(0x0F) + "ABCDEF" + tag(0x04)}});
    const bmdbuild::Image img = bmdbuild::build(spec);
    std::memcpy(qz_g2h(mestest::kImages), img.bytes.data(), img.bytes.size());
  }
  void TearDown() override {
    printed([&] { evtMessageWindowClose(window_); });
    Mes::TearDown();
  }
  int32_t open(int type) {
    return printed_value([&] {
      void* file = qz_g2h(mestest::kImages);
      return type == 0 ? evtMessageWindowOpenType0(window_, file) : evtMessageWindowOpenType1(window_, file);
    });
  }
  template <class Fn>
  static int32_t printed_value(Fn&& fn) {
    int32_t v = 0;
    printed([&] { v = fn(); });
    return v;
  }
  EvtMessageWindow& w() { return *reinterpret_cast<EvtMessageWindow*>(window_); }
  ItfMesObject* o() { return itfMesMngObject(w().handle); }
  uint32_t window_[8] = {};
};

TEST_F(WindowRoad, AFramedMessageAndItsChoiceRunToTheCutFlagWithThePad) {
  const int32_t h = open(0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(o()->windowType, 4);
  evtMessageWindowRequest(window_, 0, 1, 3);
  bool moved = false, framed = false;
  int frames = 0;
  printed([&] {
    for (; frames < 400 && !evtMessageWindowIsDone(window_); ++frames) {
      evtMessageWindowUpdate(window_);
      if (frames == 0) framed = (o()->flags & kEvtMesFramedFlag) != 0 && o()->windowFrame != 0;
      uint16_t pad = 0;
      if (w().state == kEvtMesShowing && (o()->flags & 7) == 4 && frames % 2) pad = kConfirm;
      if (w().state == kEvtMesChoosing && (o()->flags & 0x38) == 0x20) pad = moved ? kConfirm : kDown, moved = true;
      frame(pad, pad == kDown ? kDown : 0, pad == kDown ? kDown : 0);
    }
  });
  ASSERT_LT(frames, 400);
  EXPECT_GT(frames, 6);  // the frame opens, the text reveals, the choice list comes and goes
  EXPECT_TRUE(framed);
  EXPECT_TRUE(moved);
  EXPECT_EQ(evtMessageWindowGetResult(window_), 1);
  EXPECT_EQ(evtGetCutFlag(3), 1);
  EXPECT_EQ(evtGetCutFlag(2), -1);
  // The closing sequence left the handle ready for the next request.
  EXPECT_EQ(o()->rowState, 1);
  EXPECT_EQ(o()->flags & 0x900000, 0u);
  EXPECT_EQ(o()->pageList, 0u);
  printed([&] { evtMessageWindowClose(window_); });
  EXPECT_EQ(itfMesMngObject(h), nullptr);
  EXPECT_EQ(evtMessageWindowIsOpen(window_), 0);
}

TEST_F(WindowRoad, AFramelessRowIsCentredByTheWidestLineOfItsFirstPage) {
  ASSERT_GE(open(1), 0);
  const int32_t width = itfMesMngMeasureText(w().handle, 2, 0);
  ASSERT_GT(width, 32);
  evtMessageWindowRequest(window_, 2, -1, -1);
  printed([&] { evtMessageWindowUpdate(window_); });
  EXPECT_EQ(w().state, kEvtMesShowing);
  EXPECT_EQ(o()->textX, 5120 - 16 * (width / 32));
  EXPECT_EQ(o()->textY, 2208);
  EXPECT_EQ(o()->flags & kEvtMesFramedFlag, 0u);  // no frame for the frameless types
  ASSERT_NE(o()->pageList, 0u);
  EXPECT_EQ(frList(frList(o()->pageList)->head)->x, 5120 - 16 * (width / 32));
}

}  // namespace
