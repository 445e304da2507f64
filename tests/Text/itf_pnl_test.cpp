// Panels: registration with the kind's data block and steps, the geometry setters through the kind
// table, the window kinds' open and close steps, refused kinds and the printed call lines.
#include "mes_fixture.h"

namespace {

class Panels : public mestest::Mes {
 protected:
  static GuestAddress make(int32_t kind) {
    GuestAddress p = 0;
    printed([&] { p = itfPnlRegist2(kind, 0x1234); });
    return p;
  }
  static const FmPoint* points(GuestAddress p) { return qz_guest_ptr<FmPoint>(itfPnl(p)->block); }
  // Steps until done; the number of calls (at most 40).
  static int32_t steps(GuestAddress p, int32_t (*step)(GuestAddress)) {
    int32_t n = 1;
    while (!step(p) && n < 40) ++n;
    return n;
  }
};

TEST_F(Panels, RegistrationPlacementAndColourPrintTheirLines) {
  GuestAddress p = 0;
  const std::string out = printed([&] {
    p = itfPnlRegist2(0, 0);
    itfPnlSetPosition(p, 100, 200, 3000, 400, 5);
    itfPnlSetColor(p, 10, 20, 30, 40);
    itfPnlRelease(p);
    itfPnlRelease(0);
  });
  EXPECT_EQ(out, "itfPnlRegist2()\nitfPnlSetPosition()\nitfPnlSetColor()\nitfPnlRelease()\nitfPnlRelease()\n");
  const GuestAddress frame = make(6);
  EXPECT_EQ(qz_guest_read32(itfPnl(frame)->block), 0x1234u);  // kinds 6..9 keep the owner word
  printed([&] { itfPnlRelease(frame); });
}

TEST_F(Panels, StripsColumnsMeetAtTheMidpointWhenNarrow) {
  const GuestAddress p = make(0);
  printed([&] { itfPnlSetPosition(p, 1000, 80, 1900, 160, 0); });
  const FmPoint* v = points(p);
  EXPECT_EQ(v[0].x, 1000);
  EXPECT_EQ(v[2].x, 1450);
  EXPECT_EQ(v[4].x, 1450);
  EXPECT_EQ(v[6].x, 1900);
  EXPECT_EQ(v[7].y, 160);
  printed([&] { itfPnlSetPosition(p, 1000, 80, 3000, 160, 0); });
  EXPECT_EQ(v[2].x, 1512);
  EXPECT_EQ(v[4].x, 2488);
  printed([&] { itfPnlSetPositionOffset(p, 16, 8, 16, 8, 0); });
  EXPECT_EQ(v[0].x, 1016);
  EXPECT_EQ(v[1].y, 168);
  printed([&] { itfPnlRelease(p); });
}

TEST_F(Panels, WindowKindsOpenAndCloseInTheirFrames) {
  const GuestAddress dialog = make(10), choice = make(11), assist = make(12), popup = make(13), none = make(14);
  EXPECT_EQ(steps(choice, itfPnlRunCloseStep), 1);  // a kind-11 close finishes at once
  EXPECT_EQ(steps(dialog, itfPnlRunCloseStep), 10);
  EXPECT_EQ(itfPnlSteps(dialog)->alpha, 0);
  itfPnlRunResetStep(dialog);
  itfPnlRunOpenStep(dialog);
  itfPnlRunOpenStep(dialog);
  itfPnlRunOpenStep(dialog);  // n = 3
  EXPECT_EQ(itfPnlSteps(dialog)->offset, 50);
  EXPECT_EQ(itfPnlSteps(dialog)->alpha, 127);
  EXPECT_EQ(steps(dialog, itfPnlRunOpenStep), 3);
  EXPECT_EQ(itfPnlSteps(dialog)->state, 2);
  EXPECT_EQ(itfPnlSteps(dialog)->alpha, 255);
  EXPECT_EQ(steps(choice, itfPnlRunOpenStep), 10);
  EXPECT_EQ(steps(assist, itfPnlRunOpenStep), 15);
  EXPECT_EQ(steps(assist, itfPnlRunCloseStep), 5);
  EXPECT_EQ(steps(popup, itfPnlRunOpenStep), 6);
  EXPECT_EQ(itfPnlRunOpenStep(none), 1);  // no steps: done at once
  EXPECT_EQ(itfPnlRunIdleStep(dialog), 1);
  printed([&] {
    for (GuestAddress p : {dialog, choice, assist, popup, none}) itfPnlRelease(p);
  });
}

TEST_F(Panels, AKindPastTheTablesIsRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(make(15), 0u);
  EXPECT_EQ(make(-1), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("panel kind 15 refused"), std::string::npos);
  itfPnlSetPosition(0, 1, 2, 3, 4, 5);  // a null panel: nothing
  EXPECT_EQ(itfPnlRunOpenStep(0), 1);
}

}  // namespace
