// Clump drawing tests on the engine's own clumps, atomics, geometries and materials with "tarn*"
// material user data, a hand-made camera with one culling plane, the render-state recorder, a
// spy on the console ALPHA/TEST words and a render callback that logs each drawn atomic with the
// states in force.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "../../sg/sg_clump_fixture.h"
#include "Harlow/Field/q_clump.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_userdata.h"

namespace fieldtest {

using namespace sgtest;

constexpr GuestAddress kRecorderFns = 0x3710000, kRenderCallback = 0x3710040, kCamera = 0x3710100;

// One material: its colour and its user data.
struct Mat {
  int32_t alpha = -1;            // "tarnMatAlpha" (-1: none)
  bool transWall = false;        // "tarnTrnsWall"
  bool fogOff = false;           // "tarnFogDisable"
  uint8_t opacity = 255;         // the colour's alpha byte
};

struct Log {
  uint32_t gsAlpha = 0, gsTest = 0;
  std::vector<GuestAddress> atomics;  // to name atomics by index in the log
  std::vector<std::string> draws;     // "a<i> z<test>w<write> f<fog> <alpha>/<test>"
};
inline Log& log() {
  static Log l;
  return l;
}

class ClumpDraw : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    // Materials and frames carry the user-data extension right after the record.
    set_registry(kSgMaterialRegistry, kSgMaterialRecordSize + sizeof(SgUserDataList));
    qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataMaterialKind, kSgMaterialRecordSize);
    set_registry(kSgFrameRegistry, kSgFrameRecordSize + sizeof(SgUserDataList));
    qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataFrameKind, kSgFrameRecordSize);
    open_all();
    log() = Log{};
    engine2d_test::install(kRecorderFns);
    saved_calls_ = q_clump_calls();
    q_clump_calls().gs_state_set = [](int32_t s, uint32_t v) {
      (s == 2 ? log().gsAlpha : log().gsTest) = v;
      return engine2d_test::record_gs(s, v);
    };
    // The backup of the material colour as "tarnmodelMatColor" 0xAARRGGBB, made once.
    q_clump_calls().ensure_colour_backup = [](GuestAddress m) {
      if (Q_Clump_MatUsrDataHasData(m, "tarnmodelMatColor")) return;
      const uint8_t* c = qz_guest_ptr<SgpMaterial>(m)->colour;
      add_int(m, "tarnmodelMatColor", int32_t(uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]));
    };
    qz_fn_register_sig(kRenderCallback, reinterpret_cast<const void*>(&on_render), "ii");
    // The camera: inside when x - 10 <= radius.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->planes[0] = SgFrustumPlane{{1, 0, 0}, 10, 0, 0, 0, 0};
    qz_guest_write32(kSgCurrentCameraWord, kCamera);
    Q_Clump_InitDrawSwitches();
    Q_Clump_ClearNodeList(kSortedTransNodes);
  }
  void TearDown() override {
    q_clump_calls() = saved_calls_;
    engine2d_test::uninstall();
    qz_guest_write32(kSgCurrentCameraWord, 0);
    Clumps::TearDown();
  }

  static GuestAddress on_render(GuestAddress atomic) {
    auto& v = engine2d_test::recorder().values;
    size_t i = 0;
    while (i < log().atomics.size() && log().atomics[i] != atomic) ++i;
    char b[96];
    std::snprintf(b, sizeof b, "a%zu z%uw%u f%u %X/%X", i, v[6], v[8], v[14], log().gsAlpha, log().gsTest);
    log().draws.push_back(b);
    return atomic;
  }
  static GuestAddress text(const char* s) {
    const GuestAddress a = block(static_cast<uint32_t>(std::strlen(s)) + 1);
    std::strcpy(static_cast<char*>(qz_g2h(a)), s);
    return a;
  }
  static void add_int(GuestAddress m, const char* key, int32_t value) {
    const int32_t slot = SgpMaterialAddUserDataArray(m, text(key), 1, 1);
    ASSERT_GE(slot, 0);
    SgpUserDataArraySetInt(SgpMaterialGetUserDataArray(m, slot), 0, value);
  }
  static GuestAddress material(const Mat& spec) {
    const GuestAddress m = qz_h2g(qzsg_SgpMaterialCreate());
    EXPECT_NE(m, 0u);
    std::memset(qz_g2h(m + kSgMaterialRecordSize), 0, sizeof(SgUserDataList));
    uint8_t* c = qz_guest_ptr<SgpMaterial>(m)->colour;
    c[0] = 200, c[1] = 100, c[2] = 50, c[3] = spec.opacity;
    if (spec.alpha >= 0) add_int(m, "tarnMatAlpha", spec.alpha);
    if (spec.transWall) add_int(m, "tarnTrnsWall", 1);
    if (spec.fogOff) add_int(m, "tarnFogDisable", 1);
    return m;
  }
  // An atomic of a fresh geometry with these materials, at x with radius 1, render flag set.
  static SgpAtomic* atomic(const std::vector<Mat>& mats, float x = 0) {
    SgpGeometry* g = geometry(1, SgV3d{x, 0, 0});
    for (const Mat& m : mats)
      EXPECT_GE(qzsg__sgpMaterialListAppendMaterial(&g->matList, qz_guest_ptr<SgpMaterial>(material(m))), 0);
    SgpAtomic* a = qzsg_func_003c00e0();
    qzsg_SgpAtomicSetFrame(a, frame());
    qzsg_func_003c0210(a, g, 0);
    a->renderCallBack = kRenderCallback;
    return a;
  }
  // A clump of atomics; the log names them a0, a1, ... in the order given.
  static GuestAddress clump(const std::vector<SgpAtomic*>& atomics) {
    SgpClump* c = qzsg_SgpClumpCreate();
    for (SgpAtomic* a : atomics) {
      qzsg_SgpClumpAddAtomic(c, a);
      log().atomics.push_back(qz_h2g(a));
    }
    return qz_h2g(c);
  }
  static ClumpDrawBuckets* buckets(GuestAddress b) { return qz_guest_ptr<ClumpDrawBuckets>(b); }
  static ClumpDrawNode* node(GuestAddress n) { return qz_guest_ptr<ClumpDrawNode>(n); }
  // The node of an atomic in a bucket record.
  static ClumpDrawNode* node_of(GuestAddress b, SgpAtomic* a) {
    for (GuestAddress head : buckets(b)->lists)
      for (GuestAddress n = head; n; n = node(n)->next)
        if (node(n)->atomic == qz_h2g(a)) return node(n);
    return nullptr;
  }
  static SortedTransNodes* sorted() { return qz_guest_ptr<SortedTransNodes>(kSortedTransNodes); }

  QClumpCalls saved_calls_{};
  QzpcEeFloatModeScope mode_;
};

}  // namespace fieldtest
