// Three pages of the event editor drawn on real GL through the immediate 2D renderer: the cursor
// panels the pages place (the project page alone; an integer value page over it; the delete
// prompt over it), read back and compared pixel by pixel with rectangles worked out from the
// pages' layout (cell positions of 12 pixels, the page origin 3 cells down, the panel sizes and
// the two panel colours blended over the black ground), and written as PNG files.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Event/evt_menu.h"
#include "Event/evt_viewer.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cursor.h"
#include "Kernel/h_dbprt.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "../../../platform/gl/sprite_gl_fixture.h"
#include "test_picture.h"

namespace {

constexpr int kW = 640, kH = 448;

struct Panel {
  int x, y, w, h;
  bool current;
};

class EditorPagesGl : public SpriteGl {
 protected:
  void SetUp() override {
    SpriteGl::SetUp();
    const GuestAddress camera = qz_guest_read32(kwln::kMainCamera);
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel words: no task lists
    qz_guest_write32(kwln::kMainCamera, camera);  // but the fixture's main camera
    H_Malloc_Init(sgtest::arena_alloc(1024 * 1024, 0), 1024 * 1024);
    work_ = static_cast<EvtWork*>(sgtest::arena_alloc(sizeof(EvtWork), 0));
    std::memset(work_, 0, sizeof(EvtWork));
    work_->self = qz_h2g(work_);
    evtMenuCreatePanels(work_);
    for (GuestAddress p : work_->panels) ASSERT_NE(p, 0u);
  }
  void TearDown() override {
    qzgl_im2d_flush();
    H_Dbprt_Flush();
    SpriteGl::TearDown();
  }
  // One editor frame of the stacked pages (the frame's own loop, without the pad), its panels
  // drawn, read back.
  std::vector<uint8_t> frame() {
    evtMenuHidePanels(work_);
    work_->pageY = 3;
    for (int32_t level = 1; level <= work_->stackTop; ++level) {
      const EvtWork::PageEntry& e = work_->pageStack[level];
      evtMenuRunPage(e.id, level, work_->pageX + e.x, work_->pageY + e.y, work_);
    }
    EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (GuestAddress p : work_->panels) H_Cursor_UpdateTask(qz_guest_ptr<KwlnTask>(p));
    qzgl_im2d_flush();
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, rgba.data()), 0);
    H_Dbprt_Flush();
    return rgba;
  }
  // The picture the panels make: each blended over what lies below, in placing order.
  static std::vector<std::array<int, 3>> reference(const std::vector<Panel>& panels) {
    std::vector<std::array<int, 3>> want(size_t(kW) * kH, {0, 0, 0});
    for (const Panel& p : panels) {
      const int c[3] = {p.current ? 30 : 10, p.current ? 80 : 60, p.current ? 30 : 10};
      const int a = p.current ? 210 : 100;
      for (int y = p.y; y < p.y + p.h && y < kH; ++y)
        for (int x = p.x; x < p.x + p.w && x < kW; ++x)
          for (int i = 0; i < 3; ++i) {
            int& v = want[size_t(y) * kW + x][i];
            v = (c[i] * a + v * (255 - a)) / 255;
          }
    }
    return want;
  }
  // Compares the read-back with the reference away from the panels' edges (the edge rule may
  // differ by a pixel between drivers), within 2 of each byte; writes the PNG.
  static void check(const std::vector<uint8_t>& got, const std::vector<Panel>& panels, const std::string& png) {
    const auto want = reference(panels);
    auto near_edge = [&](int x, int y) {
      for (const Panel& p : panels)
        for (int ex : {p.x, p.x + p.w})
          if (std::abs(x - ex) <= 1 && y >= p.y - 1 && y <= p.y + p.h) return true;
      for (const Panel& p : panels)
        for (int ey : {p.y, p.y + p.h})
          if (std::abs(y - ey) <= 1 && x >= p.x - 1 && x <= p.x + p.w) return true;
      return false;
    };
    int bad = 0, checked = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (near_edge(x, y)) continue;
        ++checked;
        for (int i = 0; i < 3; ++i)
          if (std::abs(int(got[(size_t(y) * kW + x) * 4 + i]) - want[size_t(y) * kW + x][i]) > 2) {
            if (bad < 5)
              ADD_FAILURE() << png << ": pixel (" << x << ", " << y << ") channel " << i << " is "
                            << int(got[(size_t(y) * kW + x) * 4 + i]) << ", not " << want[size_t(y) * kW + x][i];
            ++bad;
            break;
          }
      }
    EXPECT_EQ(bad, 0) << png << ": of " << checked << " pixels";
    EXPECT_TRUE(put_test_png(png, got.data(), kW, kH, true));
  }
  EvtWork* work_ = nullptr;
};

TEST_F(EditorPagesGl, TheProjectPageAValuePageOverItAndTheDeletePromptOverItDrawTheirPanels) {
  // The project page at (2, 2): 264 x 204 at (24, 60), the current page.
  evtMenuPushPage(1, 2, 2, work_);
  check(frame(), {{24, 60, 264, 204, true}}, "editor-project-page.png");
  // An integer value page at (15, 10) over it: 264 x 108 at (180, 156); the project page's panel
  // in the colour of a page under another.
  work_->intValue = 5, work_->intMin = 0, work_->intMax = 10;
  evtMenuPushPage(7, 15, 10, work_);
  check(frame(), {{24, 60, 264, 204, false}, {180, 156, 264, 108, true}}, "editor-value-page.png");
  // The delete prompt at (18, 11) instead: 12 x 17 wide ("DELETE FRAME.OK? "), 3 rows + 36 high.
  evtMenuPopPage(work_);
  work_->choiceSelection = 0;
  work_->choiceCount = 3;
  work_->choiceTitle = qz_h2g("DELETE FRAME.OK? ");
  work_->choiceLabels = qz_h2g(sYesNoDeleteAllNames);
  evtMenuPushPage(2, 18, 11, work_);
  check(frame(), {{24, 60, 264, 204, false}, {216, 168, 12 * 17, 3 * 12 + 36, true}}, "editor-delete-prompt.png");
}

}  // namespace
