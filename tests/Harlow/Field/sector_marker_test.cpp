// The sector marker: its first fan, rebuilds for an angle and a radius (closing the circle at 360,
// clamping outside 0 to 360), its colours, a marker that does not draw, and its teardown; the
// yaw, pitch and roll of matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../../sg/sg_objects_fixture.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/game_heap.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// The game heap that SetUp hands to H_Malloc_Init: 640 * 1024 is 0xA0000 bytes, so it runs from
// 0x1EC0000 up to, but not including, 0x1F60000.
constexpr GuestAddress kGameArena = 0x1EC0000;
constexpr uint32_t kGameArenaSize = 640 * 1024;

// Each test starts with a live marker made by func_001a5320. The accessors follow guest addresses
// from the task's work to the shape, atomic, geometry and morph target, and do so afresh on every
// call, so a test can read the vertices again after a rebuild without holding an old pointer.
class SectorMarker : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    ASSERT_TRUE(sgtest::open_clump_objects());
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    // With no main camera, an update can follow the model but draws nothing; the draw word test
    // relies on this.
    qz_guest_write32(kwln::kMainCamera, 0);
    task_ = func_001a5320(nullptr);
    ASSERT_NE(task_, nullptr);
  }
  void TearDown() override {
    // The pointer is null when the teardown test has already destroyed the marker or when SetUp
    // failed to make one. The marker goes first, while the clump objects it was built on are still
    // open.
    if (task_) func_001a5280(task_);
    sgtest::close_clump_objects();
    Objects::TearDown();
  }
  // This goes through task_, so neither it nor the accessors below may be used once task_ is null.
  SectorShape* shape() const {
    return qz_guest_ptr<SectorShape>(static_cast<SectorMarkerWork*>(kwlnTaskGetWorkData(task_))->shape);
  }
  SgpAtomic* atomic() const { return qz_guest_ptr<SgpAtomic>(shape()->atomic); }
  SgpGeometry* geometry() const { return qz_guest_ptr<SgpGeometry>(atomic()->geometry); }
  SgV3d* v() const { return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geometry()->morphTarget)->verts); }
  // Degrees about c in the XZ plane, from +X towards +Z, with y ignored: an offset of (0, 100) in
  // x and z gives 90. atan2 wraps at 180, so expected angles must stay below that.
  static float angle_of(const SgV3d& p, const SgV3d& c) {
    return float(std::atan2(double(p.z - c.z), double(p.x - c.x)) * 180.0 / M_PI);
  }
  // As a member it covers SetUp, the test body and TearDown.
  QzpcEeFloatModeScope mode_;
  KwlnTask* task_ = nullptr;
};

// The angle field reads 0 although the first fan is a full circle. A rebuild with angle 0 gives a
// different fan, with the whole rim at one point.
TEST_F(SectorMarker, TheFirstFanIsARedHalfAlphaCircleOfRadius400) {
  EXPECT_EQ(task_->priority, kSectorTaskPriority);
  EXPECT_EQ(shape()->radius, 400.0f);
  EXPECT_EQ(shape()->angle, 0.0f);
  const auto* material = qz_guest_ptr<SgpMaterial>(shape()->material);
  // The material is white; the red and the half alpha come from the vertex colours checked below.
  EXPECT_EQ(std::vector<uint8_t>(material->colour, material->colour + 4), (std::vector<uint8_t>{255, 255, 255, 254}));
  ASSERT_EQ(geometry()->numVertices, kSectorVertices);
  ASSERT_EQ(geometry()->numTriangles, kSectorTriangles);
  const auto* tri = qz_guest_ptr<SgpTriangle>(geometry()->triangles);
  // Vertex 0 is the hub. Triangle 0 is 0, 2, 1 and triangle 1 is 0, 3, 2, so neighbours share an
  // edge and all wind the same way.
  for (int k = 0; k < kSectorTriangles; ++k)
    EXPECT_EQ((std::vector<int>{tri[k].vertIndex[0], tri[k].vertIndex[1], tri[k].vertIndex[2]}),
              (std::vector<int>{0, k + 2, k + 1}))
        << k;
  const uint8_t* lit = qz_guest_ptr<uint8_t>(geometry()->preLitLum);
  for (int k = 0; k < kSectorVertices; ++k)
    EXPECT_EQ((std::vector<uint8_t>(lit + 4 * k, lit + 4 * k + 4)), (std::vector<uint8_t>{255, 0, 0, 128})) << k;
  EXPECT_EQ(v()[0].y, 5.0f);
  EXPECT_EQ(v()[1].x, 400.0f);
  // Vertices 1 and 33 meet at angle 0. The steps between them are 360 / 32 = 11.25 degrees, so
  // vertex 9, eight steps on, lies at 90 degrees with z = 400.
  EXPECT_EQ(v()[33].x, 400.0f);
  EXPECT_NEAR(v()[9].z, 400.0f, 1e-3);
  EXPECT_EQ(geometry()->refCount, 1) << "the atomic holds the only reference";
}

TEST_F(SectorMarker, ANinetyDegreeSectorAroundAnOffsetCentre) {
  const float centre[3] = {0.0f, 50.0f, 0.0f};
  func_001a56d0(task_, centre);
  func_001a57a0(task_, 90.0f, 100.0f);
  const SgV3d c{0.0f, 50.0f, 0.0f};
  EXPECT_EQ(v()[0].y, 50.0f);
  for (int k = 0; k < 32; ++k) {
    // The sector is centred on +Z: it starts at 90 - 90 / 2 = 45 degrees and advances 90 / 32 =
    // 2.8125 a vertex, so k = 31 lies at 132.1875.
    EXPECT_NEAR(angle_of(v()[1 + k], c), 45.0 + k * 90.0 / 32.0, 1e-3) << k;
    EXPECT_NEAR(std::hypot(v()[1 + k].x, v()[1 + k].z), 100.0, 1e-3) << k;
    EXPECT_EQ(v()[1 + k].y, 50.0f) << k;
  }
  // Below a full circle the last rim vertex is a copy, so the triangle between the two has no
  // area.
  EXPECT_EQ(std::memcmp(&v()[33], &v()[32], sizeof(SgV3d)), 0) << "vertex 33 repeats vertex 32";
}

TEST_F(SectorMarker, AnglesAreClampedAndAFullCircleCloses) {
  func_001a57a0(task_, 400.0f, 100.0f);
  EXPECT_EQ(shape()->angle, 360.0f);
  // The bytes must match, which a copy guarantees; a sine taken one full turn later could differ
  // in its last bits.
  EXPECT_EQ(std::memcmp(&v()[33], &v()[1], sizeof(SgV3d)), 0) << "vertex 33 is vertex 1";
  func_001a57a0(task_, -10.0f, 100.0f);
  // Angle 0 makes both the half angle and the step 0, so the whole rim falls on (0, 100) in x and
  // z.
  EXPECT_EQ(shape()->angle, 0.0f);
  for (int k = 1; k < kSectorVertices; ++k) {
    EXPECT_NEAR(v()[k].x, 0.0f, 1e-4) << k;
    EXPECT_NEAR(v()[k].z, 100.0f, 1e-4) << "every rim vertex at 90 degrees";
  }
}

TEST_F(SectorMarker, ColoursAndAMarkerThatDoesNotDraw) {
  // Four different bytes, so a swapped channel would show. In memory they are 10, 20, 30, 40 hex,
  // red first and alpha last.
  const uint32_t colour = 0x40302010;
  func_001a5700(task_, &colour);
  const uint8_t* lit = qz_guest_ptr<uint8_t>(geometry()->preLitLum);
  for (int k = 0; k < kSectorVertices; ++k) {
    uint32_t word;
    std::memcpy(&word, lit + 4 * k, 4);
    EXPECT_EQ(word, colour) << k;
  }
  // With the draw word 0 the marker neither follows its model nor draws; with 1 it follows.
  auto* model = static_cast<MdlModel*>(sg_calloc(1, sizeof(MdlModel), 0));
  // The model is zero filled, so three ones on the diagonal are enough for an unrotated matrix.
  model->matrix.right.x = model->matrix.up.y = model->matrix.at.z = 1.0f;
  model->matrix.pos = SgV3d{7.0f, 8.0f, 9.0f};
  func_001a56c0(task_, qz_h2g(model));
  const auto frame_pos = [&] { return qz_guest_ptr<SgFrame>(atomic()->frame)->modelling.pos; };
  // The update returns 0 in both cases, so only the frame position shows whether the marker
  // followed.
  EXPECT_EQ(func_001a50f0(task_), 0u);
  EXPECT_EQ(frame_pos().x, 0.0f);
  func_001a56b0(task_, 1);
  EXPECT_EQ(func_001a50f0(task_), 0u);  // no main camera: followed, not drawn
  EXPECT_EQ(frame_pos().x, 7.0f);
  EXPECT_EQ(frame_pos().z, 9.0f);
  sg_free(model);
}

TEST_F(SectorMarker, TeardownGivesBackEveryByteItTook) {
  // The fixture's marker is destroyed before the baseline is read, so anything allocated once, by
  // the first marker, does not count against the second.
  func_001a5280(task_);
  task_ = nullptr;
  const uint32_t live = sgtest::arena().live;
  const int frames = used_frames();
  KwlnTask* again = func_001a5320(nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_GT(sgtest::arena().live, live);
  EXPECT_EQ(used_frames(), frames + 1);
  func_001a5280(again);
  EXPECT_EQ(sgtest::arena().live, live) << "work, shape, material, geometry and atomic";
  EXPECT_EQ(used_frames(), frames);
  EXPECT_EQ(sgtest::arena().bad_frees, 0u);
}

// Builds a matrix from a right axis in the XZ plane and an up axis. The two must be unit length
// and perpendicular for the result to be a rotation; the position stays zero.
SgMatrix turned(float right_x, float right_z, SgV3d up) {
  SgMatrix m{};
  m.right = SgV3d{right_x, 0.0f, right_z};
  m.up = up;
  // at = right x up
  m.at = SgV3d{m.right.y * up.z - m.right.z * up.y, m.right.z * up.x - m.right.x * up.z,
               m.right.x * up.y - m.right.y * up.x};
  return m;
}

TEST(MatrixAngles, YawPitchAndRollInDegrees) {
  QzpcEeFloatModeScope mode;
  ASSERT_EQ(qz_guest_init(), 0);
  const SgMatrix identity = turned(1.0f, 0.0f, SgV3d{0.0f, 1.0f, 0.0f});
  EXPECT_EQ(QDraw_MatrixYawDeg(&identity), 0.0f);
  EXPECT_EQ(QDraw_MatrixPitchDeg(&identity), 0.0f);
  EXPECT_EQ(QDraw_MatrixRollDeg(&identity), 0.0f);
  const SgMatrix quarter = turned(0.0f, -1.0f, SgV3d{0.0f, 1.0f, 0.0f});  // 90 degrees about +Y
  EXPECT_NEAR(QDraw_MatrixYawDeg(&quarter), 90.0f, 1e-4f);
  EXPECT_EQ(QDraw_MatrixPitchDeg(&quarter), 0.0f);
  // A matrix scaled by 3 gives the same angles: the copy is orthonormalised first.
  SgMatrix scaled = quarter;
  scaled.right.z *= 3.0f;
  scaled.up.y *= 3.0f;
  scaled.at.x *= 3.0f;
  EXPECT_NEAR(QDraw_MatrixYawDeg(&scaled), 90.0f, 1e-4f);
  // 45 degrees about +Z (right (c, s, 0), up (-s, c, 0)) and about +X (up (0, c, s)).
  const float c = 0.70710677f;
  // Written out by hand because turned() keeps right.y at 0, and a roll needs it.
  SgMatrix rolled{};
  rolled.right = SgV3d{c, c, 0.0f}, rolled.up = SgV3d{-c, c, 0.0f}, rolled.at = SgV3d{0.0f, 0.0f, 1.0f};
  // The signs differ by axis: a turn of +90 about +Y reads as yaw +90, but +45 about +Z reads as
  // roll -45, and pitch about +X is negated likewise.
  EXPECT_NEAR(QDraw_MatrixRollDeg(&rolled), -45.0f, 1e-3f);
  EXPECT_NEAR(QDraw_MatrixYawDeg(&rolled), 0.0f, 1e-3f);
  SgMatrix pitched{};
  pitched.right = SgV3d{1.0f, 0.0f, 0.0f}, pitched.up = SgV3d{0.0f, c, c}, pitched.at = SgV3d{0.0f, -c, c};
  EXPECT_NEAR(QDraw_MatrixPitchDeg(&pitched), -45.0f, 1e-3f);
  EXPECT_NEAR(QDraw_MatrixRollDeg(&pitched), 0.0f, 1e-3f);
}

}  // namespace
