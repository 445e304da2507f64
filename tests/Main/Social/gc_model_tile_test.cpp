// Card gloss mesh: the shared index list, the grid layout, the lighting of the vertex colours and
// the indexed draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Main/Social/gc_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"

namespace gloss_test {

// ---- The shared index list and the grid ----

struct P2 {
  // Doubles keep rounding out of the sum of 104 areas.
  double x, y;
};

// The grid as the initialiser lays it out.
std::vector<P2> grid() {
  // The fill gives any vertex the initialiser missed a wild position, which would upset the area
  // checks.
  std::vector<uint8_t> bytes(sizeof(PscTileMesh), 0xCD);
  auto* mesh = reinterpret_cast<PscTileMesh*>(bytes.data());
  func_0020cda0(mesh);
  std::vector<P2> out;
  for (const PscVertex& v : mesh->vertices) out.push_back({v.x, v.y});
  return out;
}

TEST(GlossIndexList, HoldsEightStripsOf13TrianglesThatTileTheCardFaceWithOneWinding) {
  // The table is shared by the whole program and may be filled already. Overwriting it means an
  // entry that is not written again stays 65535 and fails the check of the largest index.
  std::memset(PscTileIndexTable, 0xFF, sizeof PscTileIndexTable);
  func_0020c8d0();
  const uint16_t* t = PscTileIndexTable;
  const std::vector<uint16_t> first = {0, 1, 8, 1, 9, 8, 1, 2, 9, 2, 10, 9};
  // The strips alternate: an even one goes from a row of eight to a row of seven, an odd one the
  // other way. Either has 7 + 6 = 13 triangles, so the second strip starts at 13 x 3 = 39.
  const std::vector<uint16_t> second = {8, 16, 15, 8, 9, 16, 9, 17, 16};
  EXPECT_EQ(std::vector<uint16_t>(t, t + 12), first);
  EXPECT_EQ(std::vector<uint16_t>(t + 36, t + 39), (std::vector<uint16_t>{6, 7, 14}));  // the first strip's end
  EXPECT_EQ(std::vector<uint16_t>(t + 39, t + 48), second);
  uint16_t largest = 0;
  for (uint16_t i : PscTileIndexTable) largest = std::max(largest, i);
  // Five rows of eight and four rows of seven make 68 vertices, so 67 is both the highest valid
  // index and proof that the last row is reached.
  EXPECT_EQ(largest, 67);

  // 104 triangles, none degenerate, all wound the same way, whose areas add up to the 6 by 7.68
  // card: with every vertex on the card, they cover it without overlap.
  const std::vector<P2> p = grid();
  double total = 0;
  int positive = 0, negative = 0;
  for (int k = 0; k < kPscTileIndices; k += 3) {
    const P2 a = p[t[k]], b = p[t[k + 1]], c = p[t[k + 2]];
    // Half the cross product of two edges; its sign gives the winding. A strip is 0.96 high, so
    // triangles at the card's side, half a unit wide, have 0.24 and the others 0.48, all well
    // above the 0.1 limit. One strip adds up to (6 + 6) x 0.96 / 2 = 5.76, and eight of them to
    // 46.08.
    const double area = ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    EXPECT_GT(std::fabs(area), 0.1) << "triangle " << k / 3;
    (area > 0 ? positive : negative)++;
    total += std::fabs(area);
  }
  EXPECT_EQ(positive + negative, 104);
  // Either direction is accepted, as long as the whole mesh shares it.
  EXPECT_TRUE(positive == 0 || negative == 0) << positive << " " << negative;
  EXPECT_NEAR(total, 6.0 * 7.68, 1e-3);
}

TEST(GlossMeshLayout, NineRowsOfEightAndSevenVerticesOverTheCardQuadWithTheDefaultWeights) {
  std::vector<uint8_t> bytes(sizeof(PscTileMesh), 0xCD);
  auto* mesh = reinterpret_cast<PscTileMesh*>(bytes.data());
  func_0020cda0(mesh);
  EXPECT_EQ(mesh->flags, 0u);
  EXPECT_EQ(mesh->specularWeight, 0.5f);
  EXPECT_EQ(mesh->diffuseWeight, 0.375f);
  struct Case {
    int vertex;
    float x, y;
  };
  // Picked at row ends and inside rows. Rows start at 0, 8, 15, 23, 30, 38, 45, 53 and 60, so
  // vertex 33 is the fourth of row 4: x = 3 - 0.5 - 3 = -0.5, y = (4 / 8 - 0.5) x 7.68 = 0.
  const Case cases[] = {{0, -3.0f, -3.84f},  {1, -2.5f, -3.84f}, {6, 2.5f, -3.84f}, {7, 3.0f, -3.84f},
                        {8, -3.0f, -2.88f},  {14, 3.0f, -2.88f}, {15, -3.0f, -1.92f}, {33, -0.5f, 0.0f},
                        {53, -3.0f, 2.88f},  {60, -3.0f, 3.84f}, {63, -0.5f, 3.84f}, {67, 3.0f, 3.84f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(mesh->vertices[c.vertex].x, c.x, 1e-5) << c.vertex;
    EXPECT_NEAR(mesh->vertices[c.vertex].y, c.y, 1e-5) << c.vertex;
    EXPECT_EQ(mesh->vertices[c.vertex].z, 0.0f) << c.vertex;
  }
  // The initialiser does not touch the light.
  EXPECT_EQ(qzpc_ee_bits(mesh->light[0]), 0xCDCDCDCDu);
}

// ---- Lighting and drawing, over the engine's maths ----

float gAngle = 0;  // the stand-in model matrix: a turn about Y by this, then the model's position
// Counts the matrix builds asked for by the code under test; expected() takes its own call off
// again.
int gBuilds = 0;
// Translating after the turn keeps the model's position in world space, so the card turns on the
// spot. The model's parentFrame is deliberately not looked at, which the parent frame test relies
// on.
void turned_card(SgMatrix* m, PscModel* model) {
  ++gBuilds;
  const SgV3d y = {0, 1, 0};
  const SgV3d at = {model->position[0], model->position[1], model->position[2]};
  qzsg_SgMatrixRotate(m, &y, gAngle, CombineReplace);
  qzsg_SgMatrixTranslate(m, &at, CombinePostConcat);
}

struct V {
  double x, y, z;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dotv(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero instead of being divided by its length, as for a vertex lying exactly
// at the light or the eye.
V unit(V a) {
  const double l = std::sqrt(dotv(a, a));
  return l == 0 ? V{0, 0, 0} : V{a.x / l, a.y / l, a.z / l};
}
V of(const SgV3d& v) { return {v.x, v.y, v.z}; }

// Fixture with the camera at z 10 and the card at z -10, its face towards +z. At angle 0 the card
// therefore faces the camera from 20 units away.
class Gloss : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    savedCamera_ = qz_guest_read32(kwln::kMainCamera);
    frame_ = frame_at({0, 0, 10});
    camera_ = block(sizeof(SgCamera));
    std::memset(qz_g2h(camera_), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(camera_)->frame = frame_;
    qz_guest_write32(kwln::kMainCamera, camera_);
    model_ = qz_guest_ptr<PscModel>(block(sizeof(PscModel)));
    std::memset(static_cast<void*>(model_), 0, sizeof(PscModel));
    std::memset(model_->color, 255, 4);
    model_->position[2] = -10.0f;
    mesh_ = qz_guest_ptr<PscTileMesh>(block(sizeof(PscTileMesh)));
    // Zeroed before attaching because the grid's initialiser leaves the light as it finds it; this
    // gives the light a known place, the origin.
    std::memset(static_cast<void*>(mesh_), 0, sizeof(PscTileMesh));
    func_0020cd50(model_, mesh_);
    gAngle = 0, gBuilds = 0;
    // Replaces the real matrix builder, so the angle of the card is set by gAngle and needs no
    // quaternion, screen mode or aspect factor.
    pscTileUseModelMatrixBuilder(turned_card);
  }
  void TearDown() override {
    pscTileUseModelMatrixBuilder(nullptr);
    qz_guest_write32(kwln::kMainCamera, savedCamera_);
    Objects::TearDown();
  }
  // A frame record whose world matrix is the translation to `at`.
  static GuestAddress frame_at(SgV3d at) {
    // Everything but the world matrix stays zero, the root included.
    const GuestAddress f = block(sizeof(SgFrame));
    std::memset(qz_g2h(f), 0, sizeof(SgFrame));
    SgMatrix& m = qz_guest_ptr<SgFrame>(f)->ltm;
    m.right = {1, 0, 0}, m.up = {0, 1, 0}, m.at = {0, 0, 1}, m.pos = at;
    return f;
  }
  void relight() {
    QzpcEeFloatModeScope mode;
    pscModelBuildTileVertices(mesh_, model_);
  }
  // The colour bytes worked out in double precision from the lighting rules, over the stand-in's
  // own matrix.
  std::vector<int> expected() {
    // An independent calculation from the same matrix as the code under test, so a disagreement
    // points at the lighting and not at the placing of the card.
    SgMatrix* m = qzsg_SgMatrixCreate();
    turned_card(m, model_);
    --gBuilds;
    const V right = of(m->right), up = of(m->up), at = of(m->at), pos = of(m->pos);
    qzsg_SgMatrixDestroy(m);
    const V eye = of(qz_guest_ptr<SgFrame>(frame_)->ltm.pos);
    const V light = {mesh_->light[0], mesh_->light[1], mesh_->light[2]};
    // A card facing away is lit turned half about its Y axis: local x and the normal change sign.
    const bool flipped = dotv(at, eye - pos) < 0;
    const V normal = unit(flipped ? V{-at.x, -at.y, -at.z} : at);
    std::vector<int> out;
    for (int r = 0; r < kPscTileRows; ++r) {
      for (int j = 0; j < (r % 2 ? 7 : 8); ++j) {
        // Odd rows have whole steps 0 to 6. Even rows are shifted by half a step with both ends
        // pulled to the card's sides: 0, 0.5, 1.5 and so on to 5.5, then 6.
        double x = r % 2 ? j : j == 0 ? 0 : j == 7 ? 6 : j - 0.5;
        x -= 3;
        // A half turn about Y negates x and z; z is 0 across the mesh, so changing the sign of x
        // is enough.
        if (flipped) x = -x;
        const double y = (r / 8.0 - 0.5) * 7.68;
        const V w = {x * right.x + y * up.x + pos.x, x * right.y + y * up.y + pos.y, x * right.z + y * up.z + pos.z};
        const V v = unit(w - eye);
        // The view direction is mirrored about the world z axis and not about the card's normal.
        // Turning the card thus changes the specular term only through where its vertices lie,
        // while the diffuse term below uses the normal.
        const V refl = {-v.x, -v.y, v.z};
        const double rl = dotv(refl, unit(w - light));
        const double spec = rl > 0 ? std::pow(rl, 6) : 0;
        const double nl = dotv(unit(light - w), normal);
        const double diff = nl > 0 ? nl : 0;
        // Vertex 33 as an example, with the light at the origin, weights 0.5 and 0.375 and angle
        // 0: the specular term is about 0.983 and the diffuse 0.999, together 0.866, which gives
        // 220 for an alpha of 255. These weights add up to 0.875 at most, so the cap matters only
        // with larger ones.
        const double i = std::min(1.0, spec * mesh_->specularWeight + diff * mesh_->diffuseWeight);
        out.push_back(static_cast<int>(model_->color[3] * i));
      }
    }
    return out;
  }
  void expect_colours_near_rules(const char* what) {
    const std::vector<int> want = expected();
    int lit = 0;
    for (int k = 0; k < kPscTileVertices; ++k) {
      const PscVertex& v = mesh_->vertices[k];
      // One step of tolerance, because the product is truncated: a tiny difference between float
      // and double near a whole number moves the byte by one.
      EXPECT_NEAR(v.a, want[k], 1) << what << " vertex " << k;
      // The intensity goes into all four channels. They follow the model's alpha and not its red,
      // green and blue, which stay at 255 when a test lowers the alpha.
      EXPECT_TRUE(v.r == v.a && v.g == v.a && v.b == v.a) << what << " vertex " << k;
      lit += v.a > 0;
    }
    // Keeps a mesh that is wholly dark from passing as a match.
    EXPECT_GT(lit, 0) << what;
  }
  GuestAddress savedCamera_ = 0, frame_ = 0, camera_ = 0;
  PscModel* model_ = nullptr;
  PscTileMesh* mesh_ = nullptr;
};

TEST_F(Gloss, AttachingSetsTheModelsGlossBitAndMeshAndLeavesItsOtherFlags) {
  model_->flags = kPscModelHighlight | kPscModelColorChanged;
  // A flag left over from earlier use, which attaching must clear.
  mesh_->flags = kPscTileFlipped;
  func_0020cd50(model_, mesh_);
  EXPECT_EQ(model_->flags, kPscModelHighlight | kPscModelColorChanged | kPscModelGloss);
  EXPECT_EQ(model_->glossMesh, qz_h2g(mesh_));
  EXPECT_EQ(mesh_->flags, 0u);
}

TEST_F(Gloss, ACardTurnedPastAQuarterTurnFromTheCameraIsFlippedAndLitAsIfItFacedIt) {
  struct Case {
    float angle;
    uint32_t flipped;
  };
  // The sign of 20 x cos(angle) decides. 80 and 100 degrees lie on either side of the quarter
  // turn, at about 3.5 and -3.5; 260 is still turned away and 300 is facing again.
  const Case cases[] = {{0, 0}, {80, 0}, {100, 1}, {180, 1}, {260, 1}, {300, 0}};
  for (const Case& c : cases) {
    gAngle = c.angle;
    mesh_->flags = c.flipped ? 0 : kPscTileFlipped;  // the other value, so the call must set it
    relight();
    EXPECT_EQ(mesh_->flags & kPscTileFlipped, c.flipped) << c.angle;
    expect_colours_near_rules(std::to_string(c.angle).c_str());
  }
  // One build for each of the six relights.
  EXPECT_EQ(gBuilds, 6);
  // Facing the camera and turned half away, the card is lit alike.
  gAngle = 0;
  relight();
  std::vector<uint8_t> facing;
  for (const PscVertex& v : mesh_->vertices) facing.push_back(v.a);
  gAngle = 180;
  relight();
  // Compared vertex by vertex: the half turn mirrors local x and the flipped lighting mirrors it
  // back, so vertex k is lit at the same place both times.
  for (int k = 0; k < kPscTileVertices; ++k) EXPECT_NEAR(mesh_->vertices[k].a, facing[k], 1) << k;
}

TEST_F(Gloss, TheCardsPositionGoesThroughItsParentFrameForTheFacingTest) {
  // At z -10 under a frame at z +30 the card lies at z 20, beyond the camera at z 10: its face
  // (towards +z) points away.
  model_->parentFrame = frame_at({0, 0, 30});
  // turned_card ignores the parent, so the matrix is the same in both relights. The flag can
  // change only because the facing test takes the model's position through the parent frame by
  // itself.
  relight();
  EXPECT_EQ(mesh_->flags & kPscTileFlipped, kPscTileFlipped);
  model_->parentFrame = 0;
  relight();
  EXPECT_EQ(mesh_->flags & kPscTileFlipped, 0u);
}

TEST_F(Gloss, TheLightAndTheWeightsShapeTheColoursAndTheIntensityIsCappedAtFull) {
  // Off centre and with the light moved, against the rules.
  model_->position[0] = 1.5f, model_->position[1] = -0.75f;
  mesh_->light[0] = -2.0f, mesh_->light[1] = 1.0f, mesh_->light[2] = 4.0f;
  // Differs from the 255 of the other channels, so the check for four equal bytes also shows that
  // the alpha is the one used.
  model_->color[3] = 200;
  gAngle = 30;
  relight();
  expect_colours_near_rules("moved light");
  // Full weights: the centre's specular and diffuse terms add up past 1, which caps at the alpha.
  mesh_->light[0] = mesh_->light[1] = mesh_->light[2] = 0.0f;
  model_->position[0] = model_->position[1] = 0.0f;
  gAngle = 0;
  // Near the centre the sum is now about 1.98. Without the cap, 200 x 1.98 = 396 would not even
  // fit into a byte.
  mesh_->specularWeight = mesh_->diffuseWeight = 1.0f;
  relight();
  int full = 0;
  for (const PscVertex& v : mesh_->vertices) {
    EXPECT_LE(v.a, 200);
    full += v.a == 200;
  }
  // Some vertex has to reach exactly 200; the limit above would also hold for a mesh that is too
  // dark.
  EXPECT_GT(full, 0);
  expect_colours_near_rules("full weights");
}

TEST_F(Gloss, ATransparentCardGetsAllZeroGlossColours) {
  // Filled beforehand, so the zeros must really be written and not just left over from the
  // fixture's cleared block.
  for (PscVertex& v : mesh_->vertices) v.r = v.g = v.b = v.a = 0xAB;
  model_->color[3] = 0;
  relight();
  for (const PscVertex& v : mesh_->vertices) EXPECT_TRUE(v.r == 0 && v.g == 0 && v.b == 0 && v.a == 0);
}

TEST_F(Gloss, WithoutAMainCameraTheColoursAreLeftAsTheyWere) {
  // With no camera there is no eye point for the facing test, and the call returns before it asks
  // for a matrix, as the build count of 0 shows.
  qz_guest_write32(kwln::kMainCamera, 0);
  for (PscVertex& v : mesh_->vertices) v.a = 0xAB;
  relight();
  for (const PscVertex& v : mesh_->vertices) EXPECT_EQ(v.a, 0xAB);
  EXPECT_EQ(gBuilds, 0);
}

// The draw, through recording stand-ins of the GL immediate 3D renderer and the render states.
struct DrawLog {
  // The renderer calls and the render states share one list, which fixes their order relative to
  // each other.
  std::vector<std::string> calls;
  const void* vertices = nullptr;
  int32_t count = 0;
  SgMatrix matrix{};
  const void* matrixAt = nullptr;
  const uint16_t* indices = nullptr;
  uint32_t poolFlags = 0;
} gLog;
int log_transform(const void* vertices, int32_t n, const void* matrix) {
  gLog.calls.push_back("transform");
  gLog.vertices = vertices, gLog.count = n, gLog.matrixAt = matrix;
  // Read during the transform, while the batch is open, to catch the flags this call was made
  // with.
  gLog.poolFlags = qzsg__sgIm3DGetPool()->flags;
  // Copied on the spot: a flipped draw passes a temporary matrix, which need not exist any more
  // when the test looks at it. The address is kept just for comparison.
  std::memcpy(static_cast<void*>(&gLog.matrix), matrix, sizeof(SgMatrix));
  return 1;
}
void log_end() { gLog.calls.push_back("end"); }
int log_draw(int32_t type, const uint16_t* indices, int32_t n) {
  gLog.calls.push_back("draw " + std::to_string(type) + " " + std::to_string(n));
  gLog.indices = indices;
  return 1;
}
int32_t log_state(int32_t s, int32_t v) {
  gLog.calls.push_back("rs " + std::to_string(s) + " " + std::to_string(v));
  return 1;
}

constexpr int32_t kIm3DOffset = 0x400;  // clear of the object modules

// Adds the recorded renderer and a card matrix to the lighting fixture. The draw is given the
// matrix directly, so the matrix builder plays no part in these tests.
class GlossDraw : public Gloss {
 protected:
  void SetUp() override {
    Gloss::SetUp();
    gLog = DrawLog{};
    savedIm3D_ = sg_im3d_services();
    sg_im3d_services() = {log_transform, log_end, log_draw};
    ASSERT_EQ(qzsg__sgIm3DOpen(globals(), kIm3DOffset, 124), globals());
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&log_state), "iii"));
    // Fills the shared index table here, so these tests do not depend on another one having run
    // first.
    func_0020c8d0();
    matrix_ = qzsg_SgMatrixCreate();
    // A turn of 30 degrees and a position with three different values make the order of the two
    // steps visible: a half turn applied after this matrix would also move the position to (-1, 2,
    // -3).
    const SgV3d y = {0, 1, 0}, at = {1, 2, 3};
    qzsg_SgMatrixRotate(matrix_, &y, 30.0f, CombineReplace);
    qzsg_SgMatrixTranslate(matrix_, &at, CombinePostConcat);
  }
  void TearDown() override {
    // The matrix goes first, while the modules opened by the base fixture are still up.
    qzsg_SgMatrixDestroy(matrix_);
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(globals(), kIm3DOffset, 124);
    sg_im3d_services() = savedIm3D_;
    qzsg__sgIm3DGlobals = 0;
    Gloss::TearDown();
  }
  void draw() {
    QzpcEeFloatModeScope mode;
    pscModelDrawIndexedMesh(mesh_, matrix_);
  }
  SgMatrix* matrix_ = nullptr;
  SgIm3DServices savedIm3D_{};
  GuestAddress savedSetter_ = 0;
};

TEST_F(GlossDraw, AMeshFacingTheCameraIsDrawnUntexturedWithTheCardsMatrixInOneIndexedBatch) {
  draw();
  const std::vector<std::string> want = {"transform", "rs 1 0", "draw 3 312", "end"};
  EXPECT_EQ(gLog.calls, want);
  EXPECT_EQ(gLog.vertices, mesh_->vertices);
  EXPECT_EQ(gLog.count, 68);
  // Unflipped, the caller's own matrix is passed on without a copy.
  EXPECT_EQ(gLog.matrixAt, matrix_);
  EXPECT_EQ(gLog.indices, PscTileIndexTable);
  // The transform flags 3 (vertex texture coordinates, all opaque) beside the pool's own.
  EXPECT_EQ(gLog.poolFlags, 3u | kSgIm3DPoolFlags);
}

TEST_F(GlossDraw, AFlippedMeshIsDrawnWithACopyTurnedHalfAboutYAndTheCardsMatrixIsUntouched) {
  const SgMatrix before = *matrix_;
  // Set by hand: the draw trusts the flag left by the last lighting pass and does not test the
  // facing again.
  mesh_->flags = kPscTileFlipped;
  draw();
  const std::vector<std::string> want = {"transform", "rs 1 0", "draw 3 312", "end"};
  EXPECT_EQ(gLog.calls, want);
  EXPECT_NE(gLog.matrixAt, matrix_);
  // The caller's matrix has to keep every byte, since the half turn belongs to this one draw.
  EXPECT_EQ(std::memcmp(&before, matrix_, sizeof(SgMatrix)), 0);
  // Turned first, then the card's matrix: right and at reversed, up and position kept.
  const SgMatrix& m = gLog.matrix;
  const float want_rows[4][3] = {{-before.right.x, -before.right.y, -before.right.z},
                                 {before.up.x, before.up.y, before.up.z},
                                 {-before.at.x, -before.at.y, -before.at.z},
                                 {before.pos.x, before.pos.y, before.pos.z}};
  const SgV3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
  for (int i = 0; i < 4; ++i) {
    // A tolerance is used here because a half turn worked out through a float sine and cosine need
    // not give exact zeros.
    EXPECT_NEAR(rows[i]->x, want_rows[i][0], 1e-5) << i;
    EXPECT_NEAR(rows[i]->y, want_rows[i][1], 1e-5) << i;
    EXPECT_NEAR(rows[i]->z, want_rows[i][2], 1e-5) << i;
  }
}

}  // namespace gloss_test
