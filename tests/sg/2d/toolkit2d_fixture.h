// 2D toolkit tests: the engine's frames, cameras, rasters, textures and images opened over the
// test arena, a main camera with a 640 by 448 raster, the console-data block counts planted, and
// the toolkit opened and closed.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../sg_objects_fixture.h"
#include "Camp/camp_menu.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace t2dtest {

using namespace sgtest;

// Offsets into the engine globals, one block per module, spaced so that the sizes given to the
// open calls do not overlap: the raster block's 100 bytes end at 0x664, the texture block's 52 at
// 0x6B4.
constexpr int32_t kRasterAt = 0x600, kTextureAt = 0x680, kImageAt = 0x700;

// Answers 1 to whatever it is asked, so raster calls that go through the device table succeed with
// no device behind them.
inline int32_t device_accepts(void*, void*, int32_t) { return 1; }

// The widescreen answers the camera binding reads.
struct Wide {
  // Function-local statics, so the values outlive a test; Toolkit::SetUp puts them back to 0.
  static int& active() { static int v = 0; return v; }
  static int& fade() { static int v = 0; return v; }
  static int& menu() { static int v = 0; return v; }
};

class Toolkit : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    // Every slot is filled, so no standard call can land on an empty entry.
    for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
      qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&device_accepts, "ippi"));
    *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) =
        SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
    // The free-list sizes have to be in place before the opens below, which create the lists from
    // them.
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    qzsg_SgRasterSetFreeListCreateParams(8, 1);
    qzsg_SgTextureSetFreeListCreateParams(8, 1);
    qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
    ASSERT_NE(qzsg__sgRasterOpen(globals(), kRasterAt, 100), nullptr);
    ASSERT_NE(qzsg__sgTextureOpen(globals(), kTextureAt, 52), nullptr);
    ASSERT_NE(qzsg__sgImageOpen(globals(), kImageAt, 544), nullptr);
    // Console data: block counts and the default font path.
    for (GuestAddress w : {kBrushEntriesPerBlockWord, kFontEntriesPerBlockWord, kFontEntryEntriesPerBlockWord,
                           kObjectEntriesPerBlockWord, kTriVertexEntriesPerBlockWord, kTriPolygonEntriesPerBlockWord,
                           kAnimEntriesPerBlockWord})
      qz_guest_write32(w, 8);
    for (GuestAddress w : {kBrushPreallocBlocksWord, kFontPreallocBlocksWord, kFontEntryPreallocBlocksWord,
                           kObjectPreallocBlocksWord, kTriVertexPreallocBlocksWord, kTriPolygonPreallocBlocksWord,
                           kAnimPreallocBlocksWord})
      qz_guest_write32(w, 1);
    std::strcpy(static_cast<char*>(qz_g2h(kDefaultFontPath)), "host:fonts/");
    func_004ac860(32, 2);
    Wide::active() = Wide::fade() = Wide::menu() = 0;
    // The lambdas capture nothing and read Wide when called, so a test can change an answer after
    // SetUp.
    t2d_queries() = Toolkit2dQueries{[] { return Wide::active(); }, [] { return Wide::fade(); },
                                     [] { return Wide::menu(); }};
    frame_ = qzsg_SgFrameCreate();
    raster_ = qzsg_SgRasterCreate(640, 448, 0, 0);
    ASSERT_NE(raster_, nullptr);
    camera_ = make_camera(kSgPerspective);
  }
  // Closes the toolkit first if the test left it open, then the modules in the reverse of their
  // opening order, with the same offsets and sizes.
  void TearDown() override {
    if (open_) close();
    qzsg__sgImageClose(globals(), kImageAt, 544);
    qzsg__sgTextureClose(globals(), kTextureAt, 52);
    qzsg__sgRasterClose(globals(), kRasterAt, 100);
    Objects::TearDown();
  }
  // Every camera made here shares frame_ and raster_, so moving the frame moves them all. The view
  // window has the raster's proportions: 0.35 / 0.5 = 448 / 640 = 0.7.
  SgCamera* make_camera(uint32_t projection) {
    auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    qzsg__sgObjectHasFrameSetFrame(c, frame_);
    c->frameBuffer = qz_h2g(raster_);
    c->viewWindow = SgV2d{0.5f, 0.35f};
    c->projection = projection;
    return c;
  }
  // open_ is set whatever the result, so TearDown also closes after an open that did not return 1.
  int open(void* camera) {
    const int r = func_004aa550(camera);
    open_ = true;
    return r;
  }
  // Clearing open_ keeps TearDown from closing a second time, so a test that closes the toolkit
  // itself should do it through here.
  int close() {
    const int r = func_004aa5c0();
    open_ = false;
    return r;
  }
  // The stack holds guest addresses; the index is not checked against ctmTop.
  static SgMatrix* level(int i) { return qz_guest_ptr<SgMatrix>(t2d().ctmStack[i]); }
  static SgV3d map(const SgMatrix* m, float x, float y) {
    SgV3d in{x, y, 0.0f}, out;
    qzsg_SgV3dTransformPoint(&out, &in, m);
    return out;
  }
  // The list is circular: the walk ends on coming back to the head, which is not counted, so a
  // head linked to itself gives 0.
  static int free_lists_linked() {
    int n = 0;
    for (GuestAddress l = sg_link_next(kSgFreeListHead); l != kSgFreeListHead; l = sg_link_next(l)) ++n;
    return n;
  }

  void* frame_ = nullptr;
  void* raster_ = nullptr;
  SgCamera* camera_ = nullptr;
  bool open_ = false;
};

// The toolkit opened on the main camera, for the path tests.
class Paths : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    ASSERT_EQ(open(camera_), 1);
  }
  static Path2d* rec(GuestAddress a) { return qz_guest_ptr<Path2d>(a); }
  // Counts the nodes in use, not the capacity of the list.
  static int32_t count(GuestAddress a) { return qz_guest_ptr<SgSList>(rec(a)->nodes)->numElementsFilled; }
  static PathNode2d* node(GuestAddress a, int i) {
    return static_cast<PathNode2d*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(rec(a)->nodes), i));
  }
  // Path calls such as func_004ab200 take a host pointer, while func_004ac570 hands out a guest
  // address.
  static void* host(GuestAddress a) { return qz_g2h(a); }
  // As a member it is constructed before SetUp and destroyed after TearDown, so the mode covers
  // the whole test.
  QzpcEeFloatModeScope mode_;
};

}  // namespace t2dtest
