// The title intro and idle screen over planted title resources (rasters and a sprite set in the
// game heap); the title mesh service and the drawing calls are recording stand-ins.
#include "Main/OpEd/op_wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../Kernel/task_fixture.h"
#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_res.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_raster.h"

namespace {

using Log = std::vector<std::string>;
Log gLog;
std::vector<int> gAsserts;
std::map<GuestAddress, std::string> gNames;  // raster and mesh names by guest address
int gMeshes = 0;
std::map<std::string, int> gVisits;  // vertex visits by mesh name

constexpr int kVertices = 135;

std::string name(GuestAddress a) { return gNames.count(a) ? gNames[a] : (a ? "?" : "none"); }

OpTitleMesh* fake_create(int32_t layout, int32_t columns, int32_t rows) {
  auto* m = static_cast<OpTitleMesh*>(H_Malloc(sizeof(OpTitleMesh) + 64 * kVertices));
  std::memset(m, 0, sizeof(OpTitleMesh) + 64 * kVertices);
  m->vertices = qz_h2g(m) + sizeof(OpTitleMesh);
  m->vertexCount = kVertices;
  m->columns = columns, m->rows = rows, m->layout = layout;
  const std::string n = "M" + std::to_string(++gMeshes);
  gNames[qz_h2g(m)] = n;
  gLog.push_back("create " + std::to_string(layout) + "," + std::to_string(columns) + "," + std::to_string(rows) +
                 " " + n);
  return m;
}
void fake_free(OpTitleMesh* m) { gLog.push_back("free " + name(qz_h2g(m))); }
int32_t fake_draw(OpTitleMesh* m) {
  gLog.push_back("mesh " + name(qz_h2g(m)));
  return 1;
}
// Visits every vertex on a 15 x 9 grid through the function the record names by guest address.
void fake_walk(OpTitleMesh* m, const OpTitleMeshVertexFn* fn) {
  auto* args = static_cast<OpTitleMeshVertexArgs*>(H_Malloc(sizeof(OpTitleMeshVertexArgs)));
  auto* f = qz_fn_call_target<void(OpTitleMeshVertexArgs*)>(fn->fn, qz_fn_sig_parse("vp"));
  for (int i = 0; i < kVertices; ++i) {
    *args = {qz_h2g(m), float(i % 15) / 14.0f, float(i / 15) / 8.0f, fn->user, i};
    f(args);
    ++gVisits[name(qz_h2g(m))];
  }
  H_Free(args);
}
// Scripted draws of the random generator, then zeros.
std::vector<uint32_t> gDraws;
uint32_t fake_random() {
  if (gDraws.empty()) return 0;
  const uint32_t v = gDraws.front();
  gDraws.erase(gDraws.begin());
  return v;
}
const OpWaitCalls kFakes = {fake_create, fake_free, fake_draw, fake_walk, fake_random};

std::string gBlend;
const OpDrawCalls kDrawFakes = {
    [](uint32_t s, uint32_t v) {
      if (s == kOpStateRaster) gLog.push_back("raster " + name(v));
      else gLog.push_back("rs " + std::to_string(s) + "=" + std::to_string(v));
    },
    [](int32_t s, uint32_t v) {
      char t[32];
      std::snprintf(t, sizeof t, "gs %d=%X", s, v);
      gLog.push_back(t);
      return 1;
    },
    [](SgIm2DVertex*, int32_t n, int32_t a, int32_t b, int32_t c) {
      gLog.push_back("tri " + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) + std::to_string(c));
    },
};

void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/OpEd/op_wait") gAsserts.push_back(line);
}

// A raster record of the given size, named for the draw log.
GuestAddress raster(const std::string& n, int32_t w, int32_t h) {
  auto* r = static_cast<SgRaster*>(H_Malloc(sizeof(SgRaster)));
  std::memset(r, 0, sizeof *r);
  r->width = w, r->height = h;
  gNames[qz_h2g(r)] = n;
  return qz_h2g(r);
}

class Wait : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    gLog.clear(), gAsserts.clear(), gNames.clear(), gVisits.clear();
    gMeshes = 0;
    gDraws.clear();
    Q_AssertObserve(on_assert);
    opWaitUseCalls(&kFakes);
    opDrawUseCalls(&kDrawFakes);
    const float nearZ = 0.5f;
    std::memcpy(qz_g2h(kBpNearScreenZ), &nearZ, 4);
    // Title rasters 0..13 (raster 12: 1024 x 512) and a set of 40 frames, frame n w = n + 100,
    // h = n + 50, on raster n % 2 of the set.
    res_ = static_cast<OpResWork*>(H_Malloc(sizeof(OpResWork)));
    opResInit(res_);
    for (int i = 0; i < kOpResTitleRasters; ++i)
      res_->titleRasters[i] = raster("R" + std::to_string(i), i == 12 ? 1024 : 256, i == 12 ? 512 : 256);
    const uint32_t frames = 40, size = sizeof(BpTexSet) + frames * sizeof(BpTexFrame) + 8;
    auto* set = static_cast<BpTexSet*>(H_Malloc(size));
    std::memset(set, 0, size);
    set->frames = qz_h2g(set) + sizeof(BpTexSet);
    set->rasters = set->frames + frames * sizeof(BpTexFrame);
    set->frameCount = frames, set->rasterCount = 2;
    for (uint32_t i = 0; i < 2; ++i) qz_guest_write32(set->rasters + 4 * i, raster("S" + std::to_string(i), 512, 512));
    for (uint32_t i = 0; i < frames; ++i) {
      BpTexFrame& f = qz_guest_ptr<BpTexFrame>(set->frames)[i];
      f.set = qz_h2g(set), f.rasterIndex = i % 2, f.width = int32_t(i) + 100, f.height = int32_t(i) + 50;
      f.x = 0, f.y = 0;
      std::memset(f.colors, 255, sizeof f.colors);
    }
    res_->titleSet = qz_h2g(set);
    w_ = static_cast<OpWaitWork*>(H_Malloc(sizeof(OpWaitWork)));
    std::memset(w_, 0xA5, sizeof *w_);  // the opening's block is not zeroed
    opWaitInit(w_);
  }
  void TearDown() override {
    if (opWaitWork()) opWaitShutdown();
    opResShutdown();
    opWaitUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  static int alpha(const BpQuad& q) { return int(q.v[0].a); }
  void updates(int n) {
    for (int i = 0; i < n; ++i) opWaitUpdate();
  }

  QzpcEeFloatModeScope mode_;
  OpResWork* res_ = nullptr;
  OpWaitWork* w_ = nullptr;
};

TEST_F(Wait, TheIntroFadesEachLayerInOnItsOwnFramesAndTheTimerAndIntroEnd) {
  // Sixteen swaps of the sprite order: entries 2 and 0 (e 5 % 3, r 0 < e), then entries 0 and 1
  // fifteen times (e 0, r 0, so j = 1): the order (1, 2, 0).
  gDraws = {5, 4};
  opWaitStart();
  EXPECT_EQ(w_->flags, kOpWaitRunning | kOpWaitMeshes | kOpWaitTimer | kOpWaitIntroRunning);
  EXPECT_EQ(w_->sprites[0].start, 160);
  EXPECT_EQ(w_->sprites[1].start, 260);
  EXPECT_EQ(w_->sprites[2].start, 60);

  struct Row {
    int t, raster6, raster8, background, panel, frame10, frame38, frame19, frame16;
    float meshFade;
  };
  const Row rows[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f},           {37, 94, 47, 157, 0, 0, 0, 0, 0, 0.0f},
      {55, 140, 70, 233, 0, 0, 0, 0, 0, 0.13636364f}, {60, 153, 76, 255, 255, 0, 0, 0, 0, 0.18181819f},
      {100, 255, 127, 255, 255, 0, 0, 0, 95, 0.54545456f}, {150, 255, 191, 255, 255, 0, 0, 0, 255, 1.0f},
      {210, 255, 255, 255, 255, 255, 127, 127, 255, 1.0f}, {220, 255, 255, 255, 255, 255, 255, 255, 255, 1.0f},
  };
  int t = 0;
  for (const Row& r : rows) {
    updates(r.t - t);
    t = r.t;
    ASSERT_EQ(w_->timer, r.t);
    EXPECT_EQ(alpha(w_->raster6), r.raster6) << r.t;
    EXPECT_EQ(alpha(w_->raster8), r.raster8) << r.t;
    EXPECT_EQ(alpha(w_->background), r.background) << r.t;
    EXPECT_EQ(alpha(w_->panel), r.panel) << r.t;
    EXPECT_EQ(alpha(w_->frame10), r.frame10) << r.t;
    EXPECT_EQ(alpha(w_->frame38), r.frame38) << r.t;
    EXPECT_EQ(alpha(w_->frame19), r.frame19) << r.t;
    EXPECT_EQ(alpha(w_->frame16), r.frame16) << r.t;
    EXPECT_FLOAT_EQ(w_->meshFade, r.meshFade) << r.t;
    if (r.t == 55) {  // the panel starts from the left and below
      EXPECT_EQ(w_->panel.v[0].x, -35.0f);
      EXPECT_EQ(w_->panel.v[0].y, 132.0f);
    }
    if (r.t == 100 || r.t == 220) {  // and settles at (335, 32)
      EXPECT_EQ(w_->panel.v[0].x, 335.0f);
      EXPECT_EQ(w_->panel.v[2].x, 567.0f);
      EXPECT_EQ(w_->panel.v[2].y, 448.0f);
    }
  }
  // Frames 38 and 19 sit at their places with their frames' sizes.
  EXPECT_EQ(w_->frame38.v[0].x, 350.0f);
  EXPECT_EQ(w_->frame38.v[2].x, 350.0f + 138.0f);
  EXPECT_EQ(w_->frame19.v[2].y, 401.0f + 69.0f);
  EXPECT_EQ(w_->intro, 190);
  EXPECT_EQ(opWaitIsIntroRunning(), 0u);  // cleared on the 191st update
  EXPECT_NE(opWaitIsTimerRunning(), 0u);
  opWaitUpdate();
  EXPECT_EQ(w_->timer, 220);
  EXPECT_EQ(opWaitIsTimerRunning(), 0u);
  // The counters keep the picture moving after the timer.
  EXPECT_EQ(w_->ripple, 221);
  EXPECT_EQ(w_->pulse, 221 % 70);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Wait, SkippingAtT37ShowsTheFinalIntroAtTheNextUpdateAndASecondSkipChangesNothing) {
  opWaitStart();
  updates(37);
  EXPECT_NE(opWaitIsIntroRunning(), 0u);
  opWaitSkipIntro();
  EXPECT_EQ(opWaitIsIntroRunning(), 0u);
  EXPECT_EQ(w_->timer, 220);
  EXPECT_EQ(w_->intro, 220);
  opWaitUpdate();  // the timer at 220 stops here
  EXPECT_EQ(opWaitIsTimerRunning(), 0u);
  for (const BpQuad* q : {&w_->raster6, &w_->raster8, &w_->background, &w_->panel, &w_->frame10, &w_->frame38,
                          &w_->frame19, &w_->frame16})
    EXPECT_EQ(alpha(*q), 255);
  EXPECT_EQ(w_->panel.v[0].x, 335.0f);
  EXPECT_EQ(w_->meshFade, 1.0f);
  EXPECT_TRUE(gAsserts.empty());
  // The timer has stopped: a skip now is reported and leaves the timer at 220.
  opWaitSkipIntro();
  EXPECT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(w_->timer, 220);
}

TEST_F(Wait, TheOutroFliesThePanelAwayZoomsTheBackgroundAndEndsWithEveryLayerClear) {
  opWaitStart();
  updates(230);
  opWaitBeginOutro();
  EXPECT_EQ(w_->timerMode, kOpWaitOutro);
  EXPECT_NE(opWaitIsTimerRunning(), 0u);
  updates(9);
  EXPECT_EQ(alpha(w_->panel), 255);
  opWaitUpdate();  // t = 10: the panel is gone, three times its size towards the lower right
  EXPECT_EQ(alpha(w_->panel), 0);
  const float panel[4][2] = {{573, 16}, {1269, 16}, {1269, 1264}, {573, 1264}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w_->panel.v[i].x, panel[i][0]) << i;
    EXPECT_EQ(w_->panel.v[i].y, panel[i][1]) << i;
  }
  // Frames 38 and 19 slid right and down, frame 10 left and up; all three are clear.
  EXPECT_EQ(w_->frame38.v[0].x, 450.0f);
  EXPECT_EQ(w_->frame38.v[0].y, 451.0f);
  EXPECT_EQ(w_->frame10.v[0].x, -88.0f);
  EXPECT_EQ(w_->frame10.v[0].y, -35.0f);
  for (const BpQuad* q : {&w_->frame38, &w_->frame19, &w_->frame10}) EXPECT_EQ(alpha(*q), 0);
  updates(30);  // t = 40: the background 5.5 times as wide and 7.75 times as high about (140, 150)
  EXPECT_EQ(w_->background.v[0].x, -630.0f);
  EXPECT_EQ(w_->background.v[0].y, -1012.5f);
  EXPECT_EQ(w_->background.v[2].x, 2890.0f);
  EXPECT_EQ(w_->background.v[2].y, 2459.5f);
  for (const BpQuad* q : {&w_->raster6, &w_->raster7, &w_->raster8, &w_->background, &w_->panel, &w_->frame16,
                          &w_->sprites[0].quad, &w_->sprites[1].quad, &w_->sprites[2].quad})
    EXPECT_EQ(alpha(*q), 0);
  EXPECT_EQ(w_->meshFade, 0.0f);
  EXPECT_NE(w_->flags & kOpWaitRunning, 0u);  // the module keeps running
}

TEST_F(Wait, DriftingSpritesFadeInHoldAndLeaveEachInItsOwnWay) {
  opWaitStart();
  updates(220);
  w_->sprites[0].start = 60, w_->sprites[1].start = 160, w_->sprites[2].start = 260;
  struct Row {
    int clock, a0, a1, a2;
  };
  const Row rows[] = {
      {59, 0, 0, 0},         // all before their start
      {259, 6, 252, 0},      // sprite 0 at age 199: 1 - 39/40; sprite 1 at 99: 0.99; sprite 2 at -1
      {240, 127, 204, 0},    // sprite 0 at age 180 fades; sprite 1 at 80
      {320, 0, 0, 153},      // sprite 1 at age 160 vanishes without fading
  };
  for (const Row& r : rows) {
    w_->driftClock = r.clock;
    opWaitUpdateQuads();
    EXPECT_EQ(alpha(w_->sprites[0].quad), r.a0) << r.clock;
    EXPECT_EQ(alpha(w_->sprites[1].quad), r.a1) << r.clock;
    EXPECT_EQ(alpha(w_->sprites[2].quad), r.a2) << r.clock;
  }
  // Half way along its path (age 100 of 200) sprite 0 stands upright at the middle of its track.
  w_->driftClock = 160;
  opWaitUpdateQuads();
  EXPECT_EQ(w_->sprites[0].quad.v[0].x, 40.5f);
  EXPECT_EQ(w_->sprites[0].quad.v[0].y, 158.5f);
  EXPECT_EQ(w_->sprites[0].quad.v[2].x, 296.5f);
  EXPECT_EQ(w_->sprites[0].quad.v[2].y, 286.5f);
  // At its start it leans -30 degrees about its centre.
  w_->driftClock = 60;
  opWaitUpdateQuads();
  const BpQuad& q = w_->sprites[0].quad;
  EXPECT_NEAR(std::atan2(q.v[1].y - q.v[0].y, q.v[1].x - q.v[0].x), -M_PI / 6, 1e-5);
  EXPECT_NEAR((q.v[0].x + q.v[2].x) / 2, 128 + 196, 1e-3);
  EXPECT_NEAR((q.v[0].y + q.v[2].y) / 2, 64 + 84, 1e-3);
}

TEST_F(Wait, MeshesAreCreatedPerStartFreedBeforeARecreateAndOnStopAndWalkedEveryUpdate) {
  opWaitStart();
  EXPECT_EQ(gLog, (Log{"create 1,12,9 M1", "create 1,12,9 M2"}));
  EXPECT_EQ(gVisits["M1"], kVertices);  // walked once by the start
  EXPECT_EQ(gVisits["M2"], kVertices);
  gLog.clear();
  opWaitCreateMeshes();
  EXPECT_EQ(gLog, (Log{"free M1", "free M2", "create 1,12,9 M3", "create 1,12,9 M4"}));
  gLog.clear();
  opWaitStop();
  EXPECT_EQ(gLog, (Log{"free M3", "free M4"}));
  EXPECT_EQ(w_->flags & (kOpWaitRunning | kOpWaitMeshes), 0u);
  gLog.clear();
  opWaitUpdate();
  opWaitDraw();
  opWaitShutdown();  // no meshes left to free
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(opWaitWork(), nullptr);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Wait, WarpAndShadeFillTheirMeshesOnTheScreenGridWithTheFade) {
  opWaitStart();
  updates(150);  // mesh fade 1
  const OpTitleMesh* a = qz_guest_ptr<OpTitleMesh>(w_->meshA);
  const OpTitleMesh* b = qz_guest_ptr<OpTitleMesh>(w_->meshB);
  for (int i = 0; i < kVertices; ++i) {
    const float u = float(i % 15) / 14.0f, v = float(i / 15) / 8.0f;
    const SgIm2DVertex& wa = qz_guest_ptr<SgIm2DVertex>(a->vertices)[i];
    const SgIm2DVertex& sh = qz_guest_ptr<SgIm2DVertex>(b->vertices)[i];
    for (const SgIm2DVertex* x : {&wa, &sh}) {
      EXPECT_EQ(x->x, 640.0f * u);
      EXPECT_EQ(x->y, 448.0f * v);
      EXPECT_EQ(x->z, 0.5f);
    }
    // The warp samples the picture up to 5 % nearer (100, 100), never farther.
    const double px = 640.0 * u - 100, py = 448.0 * v - 100, r = std::hypot(px, py);
    const double tr = std::hypot(wa.u * 640.0 - 100, wa.v * 448.0 - 100);
    EXPECT_LE(tr, r * 1.0001 + 1e-3) << i;
    EXPECT_GE(tr, r * 0.95 - 1e-3) << i;
    EXPECT_EQ(wa.r, 255.0f);
    EXPECT_GE(wa.a, 50.0f);  // 0.2 .. 1 of the fade
    EXPECT_LE(wa.a, 255.0f);
    EXPECT_EQ(wa.a, std::floor(wa.a));
    // The shade brightens between 0.6 and 1, its alpha 204 of that, on the untouched texture.
    EXPECT_GE(sh.r, 152.0f);
    EXPECT_LE(sh.r, 255.0f);
    EXPECT_NEAR(sh.a, sh.r * 0.8, 2.0);
    EXPECT_NEAR(sh.u, u, 1e-6);
    EXPECT_NEAR(sh.v, v, 1e-6);
  }
  // With the fade at 0 (intro start) both meshes are clear.
  opWaitBeginIntroTimer();
  opWaitUpdateQuads();
  for (int i = 0; i < kVertices; ++i) {
    EXPECT_EQ(qz_guest_ptr<SgIm2DVertex>(a->vertices)[i].a, 0.0f);
    EXPECT_EQ(qz_guest_ptr<SgIm2DVertex>(b->vertices)[i].a, 0.0f);
  }
}

TEST_F(Wait, DrawingGoesLayerByLayerWithNormalAndAdditiveBlending) {
  opWaitDraw();  // not started: nothing
  EXPECT_TRUE(gLog.empty());
  opWaitStart();
  gLog.clear();
  opWaitDraw();
  const std::string n = "gs 3=717FB", nb = "gs 2=44", ad = "gs 3=71801", ab = "gs 2=48", q1 = "tri 4:012",
                    q2 = "tri 4:023";
  const Log expected = {"rs 8=0", "rs 6=0", "rs 9=2",
                        n, nb, "raster R6", q1, q2, n, nb, "raster R7", q1, q2, n, nb, "raster R8", q1, q2,
                        n, nb, "raster R9", q1, q2, "raster R10", q1, q2, "raster R11", q1, q2,
                        n, nb, "raster R12", q1, q2, n, nb, "raster R12", q1, q2,
                        n, nb, "raster R13", "mesh M1", ad, ab, "mesh M2",
                        n, nb, "raster S1", q1, q2, "raster S0", q1, q2, "raster S0", q1, q2,
                        ad, ab, "raster S0", q1, q2};
  EXPECT_EQ(gLog, expected);
}

TEST_F(Wait, TexturesComeFromTheRastersAndFrames) {
  opWaitStart();
  // Background: pixels (2, 2) to (642, 450) of the 1024 x 512 raster 12; panel from x 651.
  EXPECT_EQ(w_->background.v[0].u, 2.0f / 1024);
  EXPECT_EQ(w_->background.v[2].u, 642.0f / 1024);
  EXPECT_EQ(w_->background.v[2].v, 450.0f / 512);
  EXPECT_EQ(w_->panel.v[0].u, 651.0f / 1024);
  EXPECT_EQ(w_->panel.v[2].v, 418.0f / 512);
  for (const BpQuad* q : {&w_->raster6, &w_->background, &w_->panel, &w_->sprites[1].quad}) EXPECT_EQ(q->v[0].z, 0.0f);
  EXPECT_EQ(w_->frame16.v[0].z, 0.5f);  // the frames take the near screen z
  // A second init while bound is reported.
  opWaitInit(w_);
  EXPECT_EQ(gAsserts.size(), 1u);
}

}  // namespace
