// Card models: the model matrix (widescreen, aspect factor, quaternion, position, parent frame),
// the kind-checking setters, the screen helpers of card rows, the colour rewrite and the order of
// render states and quads of the draw, through recording stand-ins of the immediate 3D renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/gc_res.h"
#include "Main/Social/sfl_data.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"

namespace gc_model_test {

// Line numbers of the asserts reported during a test. The tests compare how many there are and not
// which lines they came from, so moving an assert in the checked source does not break them.
std::vector<int> gAsserts;
void observe(const char*, int line) { gAsserts.push_back(line); }

// ---- Platform stand-ins ----
int gWide = 0;
int32_t gW = 640, gH = 448;
std::vector<std::string>* gLog = nullptr;
// Upper-case hex without a prefix, the form of the values in the "gs" entries, such as 317F3. The
// "rs" entries are decimal, except for a raster without a name.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}
int log_gs(int32_t s, uint32_t v) {
  if (gLog) gLog->push_back("gs " + std::to_string(s) + " " + hex(v));
  return 1;
}
int wide() { return gWide; }
int32_t size(int32_t* w, int32_t* h) {
  *w = gW, *h = gH;
  return 1;
}
const PscModelCalls kCalls = {log_gs, wide, size};

// Fixture with a zeroed model and a main camera whose view window is 0.5 by 0.4375. In the 640 by
// 448 mode the aspect factor is then 280 / 224 = 1.25, which a float holds exactly, so the matrix
// tests can compare bits.
class CardModel : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    // TearDown writes this word back; otherwise it would go on naming the camera block of a
    // finished test.
    savedCamera_ = qz_guest_read32(kwln::kMainCamera);
    camera_ = block(sizeof(SgCamera));
    std::memset(qz_g2h(camera_), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(camera_)->viewWindow = {0.5f, 0.4375f};
    qz_guest_write32(kwln::kMainCamera, camera_);
    model_ = qz_guest_ptr<PscModel>(block(sizeof(PscModel)));
    std::memset(static_cast<void*>(model_), 0, sizeof(PscModel));
    gWide = 0, gW = 640, gH = 448;
    pscModelUseCalls(&kCalls);
    gAsserts.clear();
    Q_AssertObserve(observe);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    pscModelUseCalls(nullptr);
    qz_guest_write32(kwln::kMainCamera, savedCamera_);
    Objects::TearDown();
  }
  // Builds the model's matrix under the EE float mode, whose products truncate, and returns a copy
  // taken before the matrix is destroyed.
  SgMatrix build() {
    QzpcEeFloatModeScope mode;
    SgMatrix* m = qzsg_SgMatrixCreate();
    pscBuildModelMatrix(m, model_);
    const SgMatrix out = *m;
    qzsg_SgMatrixDestroy(m);
    return out;
  }
  GuestAddress savedCamera_ = 0, camera_ = 0;
  PscModel* model_ = nullptr;
};

// Compares bit patterns, so a zero of the wrong sign or a last-bit rounding difference fails, both
// of which a comparison by value or tolerance could let through.
void expect_row(const SgV3d& got, float x, float y, float z, const char* what) {
  EXPECT_EQ(qzpc_ee_bits(got.x), qzpc_ee_bits(x)) << what;
  EXPECT_EQ(qzpc_ee_bits(got.y), qzpc_ee_bits(y)) << what;
  EXPECT_EQ(qzpc_ee_bits(got.z), qzpc_ee_bits(z)) << what;
}

TEST_F(CardModel, TheMatrixScalesByTheAspectFactorAndWidescreenThenTurnsMovesAndFollowsTheParent) {
  // k = 640 x 0.4375 / (448 x 0.5) = 1.25; the quaternion (1, 1, 1, 1) is a turn taking x to y,
  // y to z and z to x (s = 0.5, every product 0.5); all values exact.
  const float scale[3] = {2, 4, 8}, position[3] = {1, 2, 3}, q[4] = {1, 1, 1, 1};
  pscModelSetSpriteScale(model_, scale);
  pscModelSetSpritePosition(model_, position);
  pscModelSetSpriteRotation(model_, q);
  struct Case {
    int wide;
    GuestAddress parent;
    float sx;
    float px;
  };
  // The parent frame is zeroed, named as its own root and given an unturned matrix at x 10. A
  // model at x 1 must then end up at x 11 with its rows unchanged.
  const GuestAddress parent = block(sizeof(SgFrame));
  std::memset(qz_g2h(parent), 0, sizeof(SgFrame));
  SgMatrix& pm = qz_guest_ptr<SgFrame>(parent)->ltm;
  pm.right = {1, 0, 0}, pm.up = {0, 1, 0}, pm.at = {0, 0, 1}, pm.pos = {10, 0, 0};
  qz_guest_ptr<SgFrame>(parent)->root = parent;
  // Widescreen narrows local x alone: 2 x 0.75 = 1.5. The aspect factor acts on local y alone: 4 x
  // 1.25 = 5 in all three cases.
  const Case cases[] = {{0, 0, 2.0f, 1.0f}, {1, 0, 1.5f, 1.0f}, {0, parent, 2.0f, 11.0f}};
  for (const Case& c : cases) {
    gWide = c.wide;
    // The setter takes a host pointer and the model keeps a guest address, with null stored as 0.
    // The last case leaves the parent attached for the check after the loop.
    pscModelSetCameraFrame(model_, c.parent ? qz_g2h(c.parent) : nullptr);
    EXPECT_EQ(model_->parentFrame, c.parent);
    const SgMatrix m = build();
    const std::string what = "wide " + std::to_string(c.wide) + " parent " + std::to_string(c.parent != 0);
    expect_row(m.right, 0, c.sx, 0, (what + " right").c_str());
    expect_row(m.up, 0, 0, 5.0f, (what + " up").c_str());
    expect_row(m.at, 8.0f, 0, 0, (what + " at").c_str());
    expect_row(m.pos, c.px, 2, 3, (what + " pos").c_str());
  }
  // The parent is still attached here, yet the getter gives back x 1 and not 11: it returns the
  // position that was set, not the one in the built matrix.
  float back[3];
  pscModelGetSpritePosition(model_, back);
  EXPECT_EQ(std::vector<float>(back, back + 3), std::vector<float>(position, position + 3));
}

TEST_F(CardModel, AQuarterTurnQuaternionOfUnequalLengthIsNormalisedByTheFactorS) {
  // (0, 0, 2, 2) about z: s = 2 / 8 = 0.25, zz = wz = 1: right (0, 1, 0), up (-1, 0, 0), at (0, 0, 1).
  const float q[4] = {0, 0, 2, 2}, one[3] = {1, 1, 1};
  pscModelSetSpriteRotation(model_, q);
  pscModelSetSpriteScale(model_, one);
  // At the fixture's height of 448 the factor would be 1.25 and the up row (-1.25, 0, 0), which
  // would hide whether the quaternion itself was normalised.
  gH = 560;  // k = 640 x 0.4375 / (560 x 0.5) = 1
  const SgMatrix m = build();
  expect_row(m.right, 0, 1, 0, "right");
  expect_row(m.up, -1, 0, 0, "up");
  expect_row(m.at, 0, 0, 1, "at");
}

TEST_F(CardModel, TheAspectFactorRoundsItsQuotientToNearestAndTheScaleProductTowardZero) {
  // k = 640 / 448 rounds to nearest: 0x3FB6DB6E; k x 5 is 7.1428573131..., truncated to
  // 0x40E49249 (round to nearest would give 0x40E4924A).
  qz_guest_ptr<SgCamera>(camera_)->viewWindow = {1.0f, 1.0f};
  // (0, 0, 0, 1) is no turn at all, so up.y is nothing but the scale times the aspect factor, and
  // right.x shows that the factor stays out of x.
  const float q[4] = {0, 0, 0, 1}, scale[3] = {1, 5, 1};
  pscModelSetSpriteRotation(model_, q);
  pscModelSetSpriteScale(model_, scale);
  const SgMatrix m = build();
  EXPECT_EQ(qzpc_ee_bits(m.up.y), 0x40E49249u);
  EXPECT_EQ(qzpc_ee_bits(m.right.x), qzpc_ee_bits(1.0f));
}

TEST_F(CardModel, TheKindCheckingSettersStoreAndReportAWrongKind) {
  model_->kind = kPscKindSemblan;
  // The id is stored in 16 bits, so 0x12345 keeps its low half, 0x2345.
  func_0020c590(model_, 0x12345);
  pscModel0020d6c0(model_);
  EXPECT_EQ(model_->semblan.semblanId, 0x2345);
  EXPECT_EQ(model_->semblan.semblanFlags, 1);
  // Checked before the wrong-kind calls, so the two reports counted below can come from those
  // calls alone.
  EXPECT_TRUE(gAsserts.empty());
  func_0020c5f0(model_, 2, 13);  // wrong kind: reported and stored anyway
  pscModel0020d770(model_, 0.5f);
  EXPECT_EQ(gAsserts.size(), 2u);
  EXPECT_EQ(model_->suit.suit, 2);
  EXPECT_EQ(model_->suit.rank, 13);
  EXPECT_EQ(model_->suit.shadeStrength, 0.5f);
}

TEST_F(CardModel, RowPositionsScreenPointsAndOnScreenWidth) {
  struct Row {
    int32_t i, n;
    float x;
  };
  // Rows of three to five cards follow 640 x (i + 1) / (n + 1): card 3 of 4 is at 640 x 4 / 5 =
  // 512. Rows of two and six have their own spacing, 200 and 100 pixels, centred on 320: 320 - 2.5
  // x 100 = 70 for the first of six.
  const Row rows[] = {{0, 4, 128.0f}, {3, 4, 512.0f}, {1, 3, 320.0f}, {4, 5, 533.3333f},
                      {0, 6, 70.0f},  {5, 6, 570.0f}, {0, 2, 220.0f}, {1, 2, 420.0f}};
  {
    QzpcEeFloatModeScope mode;
    for (const Row& r : rows) EXPECT_NEAR(func_0020c660(r.i, r.n), r.x, 1e-3) << r.i << " of " << r.n;
    EXPECT_TRUE(gAsserts.empty());
    // Counts outside 2 to 6 give a plain zero and one report apiece, hence the three asserts
    // expected after this block.
    for (int32_t n : {0, 1, 7}) EXPECT_EQ(qzpc_ee_bits(func_0020c660(0, n)), 0u) << n;
  }
  EXPECT_EQ(gAsserts.size(), 3u);

  QzpcEeFloatModeScope mode;
  float out[3];
  const float centre[2] = {320, 224};
  // The offset from the screen centre is scaled by the view window and the depth: the centre gives
  // 0, the corner 20 x 0.5 = 10 and 20 x 0.4375 = 8.75. The top left corner is positive in both,
  // so x grows to the left and y upwards.
  pscModelScreenPos(nullptr, centre, 20.0f, out);
  expect_row({out[0], out[1], out[2]}, 0, 0, 20.0f, "centre");
  const float corner[2] = {0, 0};
  pscModelScreenPos(nullptr, corner, 20.0f, out);
  expect_row({out[0], out[1], out[2]}, 10.0f, 8.75f, 20.0f, "corner");
  // An odd mode width halves by a shift: 641 >> 1 = 320, so x 320 is still the centre.
  gW = 641;
  // Halving 641 as a float would give 320.5 and an x slightly above zero, so the comparison with
  // zero bits tells the two apart.
  pscModelScreenPos(nullptr, centre, 20.0f, out);
  EXPECT_EQ(qzpc_ee_bits(out[0]), 0u);
  gW = 640;
  const float half[2] = {0.5f, 0.5f};
  // This variant gives for (0.5, 0.5) what pscModelScreenPos gives for (0, 0).
  func_0020c400(nullptr, half, 20.0f, out);
  expect_row({out[0], out[1], out[2]}, 10.0f, 8.75f, 20.0f, "pixel centre");
  // (640 / 2) x 10 x 6 / (60 x 0.5) = 640 pixels.
  model_->scale[0] = 10.0f;
  EXPECT_EQ(qzpc_ee_bits(pscModelPanelScale(model_, 60.0f)), qzpc_ee_bits(640.0f));
}

// ---- The draw ----

std::map<const void*, std::string> gQuads;
// Names of the planted rasters by guest address, so that a log entry reads "rs 1 back" and not an
// address that changes with the allocation.
std::map<uint32_t, std::string> gRasters;
// Vertices are recognised by the address of their array. An unknown array is logged as "?", which
// fails the comparison of the logs and still shows where in the order it came.
int log_transform(const void* vertices, int32_t n, const void*) {
  const auto q = gQuads.find(vertices);
  gLog->push_back("T " + (q == gQuads.end() ? std::string("?") : q->second) + " " + std::to_string(n));
  return 1;
}
void log_end() { gLog->push_back("E"); }
// The index count tells which shared list is due: 312 for the gloss mesh, anything else for the
// two triangles of a quad.
int log_draw(int32_t type, const uint16_t* indices, int32_t n) {
  EXPECT_EQ(indices, n == kPscTileIndices ? PscTileIndexTable : sGcModelQuadIndices);
  gLog->push_back("D " + std::to_string(type) + " " + std::to_string(n));
  return 1;
}
// State 1 carries a raster address and is logged by name. Address 0 has no name and comes out as
// "rs 1 0", the untextured state of the gloss.
int32_t log_state(int32_t s, int32_t v) {
  if (s == 1) {
    const auto r = gRasters.find(uint32_t(v));
    gLog->push_back("rs 1 " + (r == gRasters.end() ? hex(uint32_t(v)) : r->second));
  } else {
    gLog->push_back("rs " + std::to_string(s) + " " + std::to_string(v));
  }
  return 1;
}

constexpr int32_t kIm3DOffset = 0x400;

// Fixture that turns a draw into a list of strings: render states, GS registers and renderer
// batches go to one log in call order, so a test can compare a whole draw with a written-out
// sequence.
class CardDraw : public CardModel {
 protected:
  void SetUp() override {
    CardModel::SetUp();
    log_.clear();
    gLog = &log_;
    savedIm3D_ = sg_im3d_services();
    sg_im3d_services() = {log_transform, log_end, log_draw};
    ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    // The setter is called through a guest word, so the host function has to be registered and
    // stored as a guest address.
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&log_state), "iii"));
    // Card textures planted in a bound work: every raster a distinct guest block.
    res_ = qz_guest_ptr<GcResWork>(block(sizeof(GcResWork)));
    std::memset(static_cast<void*>(res_), 0, sizeof(GcResWork));
    gcResInit(res_);
    gRasters.clear();
    // Only the address of such a block matters to the log; each plant call makes a new block, so
    // no two names share a key.
    auto plant = [](const std::string& name) {
      const GuestAddress r = block(64);
      gRasters[r] = name;
      return r;
    };
    res_->back = plant("back");
    res_->blank = plant("blank");
    for (int i = 0; i < kGcResParts; ++i) res_->parts[i] = plant("part" + std::to_string(i));
    for (int i = 0; i < kGcResExtras; ++i) res_->extras[i] = plant("extra" + std::to_string(i));
    // Marks the four groups as made, so that the draw takes the planted addresses from the work
    // bound by gcResInit.
    res_->loaded = kGcResBackMade | kGcResBlankMade | kGcResPartsMade | kGcResExtrasMade;
    // The entries are keyed by suit 2 with rank 13 and by semblan 77. Tests must set the same
    // values on the model for the names "suit" and "semblan" to appear in the log.
    res_->suits[0] = {kGcResInUse | kGcResRasterMade, 2, 13, plant("suit"), 1};
    res_->semblans[0] = {kGcResInUse | kGcResRasterMade, 77, plant("semblan"), 1};
    mesh_ = qz_guest_ptr<PscTileMesh>(block(sizeof(PscTileMesh)));
  }
  void TearDown() override {
    // The made and in-use bits are cleared before func_0021a1b0, so that by then the work no
    // longer claims rasters that were merely planted.
    res_->loaded = 0;
    res_->suits[0].flags = res_->semblans[0].flags = 0;
    func_0021a1b0();
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
    sg_im3d_services() = savedIm3D_;
    qzsg__sgIm3DGlobals = 0;
    gLog = nullptr;
    CardModel::TearDown();
  }
  // Must run after the panel setup, because the model's kind decides which face quads are named.
  // Old names are dropped first, so an address named for one kind cannot carry its name into a
  // draw of another.
  void name_quads() {
    gQuads.clear();
    gQuads[model_->back.v] = "back";
    gQuads[model_->highlight.v] = "highlight";
    gQuads[mesh_->vertices] = "gloss";
    if (model_->kind == kPscKindSemblan) {
      PscSemblanFace& f = model_->semblan;
      gQuads[f.innerFrame.v] = "inner", gQuads[f.outerFrame.v] = "outer", gQuads[f.overlay1.v] = "overlay1";
      gQuads[f.overlay2.v] = "overlay2", gQuads[f.overlay3.v] = "overlay3", gQuads[f.picture.v] = "picture";
      gQuads[f.pictureGlow.v] = "glow";
    } else if (model_->kind == kPscKindSuit) {
      gQuads[model_->suit.face.v] = "face", gQuads[model_->suit.frame.v] = "frame";
      gQuads[model_->suit.shade.v] = "shade";
    } else {
      gQuads[model_->blank.face.v] = "face";
    }
  }
  // Clears the log first, so each call leaves the entries of one draw and a test may draw several
  // times.
  void draw() {
    name_quads();
    log_.clear();
    QzpcEeFloatModeScope mode;
    pscModelDraw(model_);
  }
  // A quad's batch: transform of four vertices, the six indices of a triangle list, the end.
  static void quad(std::vector<std::string>& v, const std::string& name) {
    v.push_back("T " + name + " 4");
    v.push_back("D 3 6");
    v.push_back("E");
  }
  // Raster first, then blend. Where a pass sets them the other way round or puts a state between
  // them, the tests spell the entries out.
  static void use(std::vector<std::string>& v, const std::string& raster, const std::string& blend) {
    v.push_back("rs 1 " + raster);
    v.push_back("gs 2 " + blend);
  }
  static std::vector<std::string> opening() { return {"rs 9 2", "rs 20 2", "rs 6 0"}; }
  // The two states are expected between the blend and the quad, after the face has already been
  // drawn.
  static void back(std::vector<std::string>& v) {
    use(v, "back", "44");
    v.insert(v.end(), {"rs 6 0", "rs 8 0"});
    quad(v, "back");
  }
  std::vector<std::string> log_;
  SgIm3DServices savedIm3D_{};
  GuestAddress savedSetter_ = 0;
  GcResWork* res_ = nullptr;
  PscTileMesh* mesh_ = nullptr;
};

TEST_F(CardDraw, ASemblanCardDrawsItsSevenFaceQuadsInLayerOrderThenItsBack) {
  sflDataSetupLayoutPanel(model_);
  func_0020c590(model_, 77);
  draw();
  std::vector<std::string> want = opening();
  want.insert(want.end(), {"rs 8 0", "gs 3 317F3", "rs 3 1", "rs 4 1"});
  // Paired by index with the quads below. The semblan raster appears twice, for the picture and
  // again for the glow with another blend; the overlays go 3, 2, 1.
  const std::pair<const char*, const char*> layers[] = {{"part0", "44"}, {"part4", "48"},   {"semblan", "44"},
                                                         {"part3", "48"}, {"part2", "48"},   {"semblan", "48"},
                                                         {"part1", "44"}};
  const char* quads[] = {"inner", "overlay3", "picture", "overlay2", "overlay1", "glow", "outer"};
  for (int i = 0; i < 7; ++i) {
    use(want, layers[i].first, layers[i].second);
    quad(want, quads[i]);
  }
  back(want);
  EXPECT_EQ(log_, want);
}

TEST_F(CardDraw, ASuitCardsHighlightIsMaskedByItsFrameAndItsGlossByTheFrameAlpha) {
  sflDataUseCardLowerEdge([] { return -3.84f; });
  sflDataSetupFramePanel(model_);
  sflDataUseCardLowerEdge(nullptr);
  func_0020c5f0(model_, 2, 13);
  // Also clears the mesh's flags, so the first draw takes the unflipped path with the mask quad.
  func_0020cd50(model_, mesh_);
  model_->flags |= kPscModelHighlight;
  draw();
  std::vector<std::string> want = opening();
  want.insert(want.end(), {"rs 8 0", "gs 3 317F3"});
  use(want, "suit", "44");
  quad(want, "face");
  use(want, "part1", "6A");  // the frame writes only the alpha
  quad(want, "frame");
  want.insert(want.end(), {"gs 2 58", "rs 4 3", "rs 1 part6"});
  quad(want, "highlight");
  want.insert(want.end(), {"rs 4 1", "rs 6 0", "rs 8 0", "gs 3 717FB", "gs 2 44", "rs 1 extra1"});
  quad(want, "shade");
  back(want);
  // The frame is sent a second time, with another raster, so that its alpha is in place before the
  // gloss is blended over it.
  want.insert(want.end(), {"rs 6 0", "rs 8 0", "gs 2 6A", "rs 1 extra0"});
  quad(want, "frame");
  want.insert(want.end(), {"gs 2 58", "T gloss 68", "rs 1 0", "D 3 312", "E"});
  EXPECT_EQ(log_, want);

  // A suppressed highlight is not drawn; a flipped gloss skips the mask pass.
  model_->highlightSuppress = 1;
  // Set directly, as attaching the mesh again would clear it. With the highlight suppressed, the
  // frame pass that masked it goes as well, although the highlight flag is still set on the model.
  mesh_->flags = kPscTileFlipped;
  draw();
  want = opening();
  want.insert(want.end(), {"rs 8 0", "gs 3 317F3"});
  use(want, "suit", "44");
  quad(want, "face");
  want.insert(want.end(), {"rs 6 0", "rs 8 0", "gs 3 717FB", "gs 2 44", "rs 1 extra1"});
  quad(want, "shade");
  back(want);
  want.insert(want.end(), {"gs 3 71801", "gs 2 48", "T gloss 68", "rs 1 0", "D 3 312", "E"});
  EXPECT_EQ(log_, want);
}

TEST_F(CardDraw, ABlankCardsGlossHasNoMaskQuadAndAWrongKindDrawsNothing) {
  sflDataUseCardLowerEdge([] { return -3.84f; });
  sflDataSetupQuadPanel(model_);
  sflDataUseCardLowerEdge(nullptr);
  func_0020cd50(model_, mesh_);
  draw();
  std::vector<std::string> want = opening();
  want.insert(want.end(), {"rs 8 0", "gs 2 44", "gs 3 317F3", "rs 1 blank"});
  quad(want, "face");
  back(want);
  // 6A and 48 are both replaced before any vertices are sent, so the gloss itself is drawn with
  // 58.
  want.insert(want.end(), {"rs 6 0", "rs 8 0", "gs 2 6A", "gs 3 71801", "gs 2 48", "gs 2 58", "T gloss 68", "rs 1 0",
                           "D 3 312", "E"});
  EXPECT_EQ(log_, want);

  // A kind outside the three known ones is reported once and returns before even the opening
  // states. name_quads treats it as blank, which does no harm as nothing is looked up.
  model_->kind = 3;
  draw();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(gAsserts.size(), 1u);
}

// Channels are ints so that a failed comparison prints numbers; bytes would be printed as
// characters.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgba& c) { return o << c.r << "," << c.g << "," << c.b << "," << c.a; }
// Returns the colour of the first vertex after checking that the other three match it, so one
// comparison covers the quad.
Rgba of(const PscQuad& q) {
  for (const PscVertex& v : q.v)
    EXPECT_TRUE(v.r == q.v[0].r && v.g == q.v[0].g && v.b == q.v[0].b && v.a == q.v[0].a);
  return {q.v[0].r, q.v[0].g, q.v[0].b, q.v[0].a};
}

TEST_F(CardDraw, AColourChangeRewritesTheQuadsOnceAndASilhouetteIsBlackWithoutGlow) {
  sflDataSetupLayoutPanel(model_);
  func_0020c590(model_, 77);
  model_->semblan.overlay3Strength = 0.5f;
  model_->semblan.glowStrength = 0.25f;
  const uint8_t colour[4] = {200, 150, 100, 201};
  pscPanelSetColor(model_, colour);
  // Setting the colour merely raises this flag. The draw rewrites the quads and clears it.
  EXPECT_EQ(model_->flags & kPscModelColorChanged, kPscModelColorChanged);
  draw();
  const PscSemblanFace& f = model_->semblan;
  EXPECT_EQ(model_->flags & kPscModelColorChanged, 0u);
  EXPECT_EQ(of(model_->back), (Rgba{200, 150, 100, 201}));
  EXPECT_EQ(of(f.innerFrame), (Rgba{200, 150, 100, 201}));
  EXPECT_EQ(of(f.outerFrame), (Rgba{200, 150, 100, 201}));
  EXPECT_EQ(of(f.overlay1), (Rgba{200, 150, 100, 60}));  // 201 x 30 / 100
  EXPECT_EQ(of(f.overlay2), (Rgba{200, 150, 100, 60}));
  EXPECT_EQ(of(f.picture), (Rgba{200, 150, 100, 201}));
  EXPECT_EQ(of(f.overlay3), (Rgba{200, 150, 100, 100}));  // 100.5 truncated
  EXPECT_EQ(of(f.pictureGlow), (Rgba{200, 150, 100, 50}));  // 50.25 truncated

  // Without a colour change the quads keep their colours; overlay 3 and the glow follow their
  // strengths on every draw.
  pscPanelWriteVertexColors(&model_->back, colour);
  // A marker in one vertex: had the second draw rewritten the back, this would be 200 again.
  model_->back.v[0].r = 1;
  model_->semblan.overlay3Strength = 1.0f;
  draw();
  EXPECT_EQ(model_->back.v[0].r, 1);
  EXPECT_EQ(of(f.overlay3), (Rgba{200, 150, 100, 201}));

  // The picture is rewritten on a colour change only, so the colour is set again to make the
  // silhouette show. The glow's alpha drops to 0 although its strength is still 0.25.
  pscModel0020d6c0(model_);
  pscPanelSetColor(model_, colour);
  draw();
  EXPECT_EQ(of(f.picture), (Rgba{0, 0, 0, 201}));
  EXPECT_EQ(of(f.pictureGlow), (Rgba{200, 150, 100, 0}));
}

TEST_F(CardDraw, ASuitCardsShadeTakesTheAlphaTimesStrengthAndFade) {
  sflDataUseCardLowerEdge([] { return -3.84f; });
  sflDataSetupFramePanel(model_);
  sflDataUseCardLowerEdge(nullptr);
  func_0020c5f0(model_, 2, 13);
  pscModel0020d770(model_, 0.5f);
  model_->suit.shadeFade = 0.75f;
  const uint8_t colour[4] = {10, 20, 30, 201};
  pscPanelSetColor(model_, colour);
  draw();
  EXPECT_EQ(of(model_->suit.face), (Rgba{10, 20, 30, 201}));
  EXPECT_EQ(of(model_->suit.frame), (Rgba{10, 20, 30, 201}));
  // The shade stays black whatever the card's colour; only the alpha is taken from it, and the
  // fraction is cut off.
  EXPECT_EQ(of(model_->suit.shade), (Rgba{0, 0, 0, 75}));  // 201 x 0.5 x 0.75 = 75.375
}

}  // namespace gc_model_test
