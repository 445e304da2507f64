// The field camera: the controller's rig between the camera frame and its parent, the dead-zone
// follow in each camera type, the path projection, orbiting; the rotation tasks at both update
// rates; camera files from the field pack, the 50 rule, saved states and the camera resource.
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/cdvd_fixture.h"
#include "../../platform/guestlib/decimal_fixture.h"
#include "../../platform/runtime/kernel_test_helpers.h"
#include "Harlow/Field/q_devtools.h"
#include "platform/guestlib/printf.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_spline.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

// Pairs of source name and line that the assert observer collects. It sits at file scope because
// the observer is a lambda without captures and could not reach a fixture member.
std::vector<std::pair<std::string, int>> sCameraAsserts;

// Fixture with a camera frame under a parent frame and a hero in party row 0. It creates no
// controller itself: each test calls controller() with the type and dead zone it needs, after it
// has set up the frames, spline or pack that the creation or the type change will look at.
class FieldCamera : public FieldUnits {
 protected:
  // The two frames are linked and the camera is published before any controller exists, because
  // creation takes the main camera's frame and puts the rig between it and its parent. The hero
  // needs both his resource, which carries the control task, and his party row.
  void SetUp() override {
    FieldUnits::SetUp();
    cdvd_test::clear_service();
    decimal_fixture::write_tables();  // the console printf's decimal conversion
    ASSERT_TRUE(cdvd_test::set_up_guest_library());
    ASSERT_NE(SplineOpen(globals(), 0, 0), nullptr);
    camera_ = qz_guest_ptr<SgCamera>(zeroed(sizeof(SgCamera)));
    parent_ = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    frame_ = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    qzsg_SgFrameAddChild(parent_, frame_);
    camera_->frame = qz_h2g(frame_);
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    heroRes_ = unit_res(kResModelChar, 0, 0, 0, 0, &heroModel_);
    KwlnTask* ctl = nullptr;
    run([&] { ctl = Q_FldFrame_CreateCtlTask(nullptr, kHeroId, 0, 60.0f); });
    qz_guest_write32(heroRes_ + layout::kResCharCtl, qz_h2g(ctl));
    plant_unit_row(qz_h2g(fld_party_row(0)), 0x100, heroModel_, heroRes_, 1);
    // Emptied before the observer goes in, so a test sees just the reports made after its own
    // set-up.
    sCameraAsserts.clear();
    Q_AssertObserve([](const char* source, int line) { sCameraAsserts.push_back({source, line}); });
  }
  // The observer goes first, so nothing reported during the teardown reaches the list. The camera
  // pointer and the spline library are undone before the base fixture tears down what they were
  // built on.
  void TearDown() override {
    Q_AssertObserve(nullptr);
    qz_guest_write32(kwln::kMainCamera, 0);
    SplineClose(globals(), 0, 0);
    FieldUnits::TearDown();
  }

  // The resource type sits above the low ten bits and the index in them is 0. The same shift
  // builds the NPC id that the follow test expects to be ignored.
  static constexpr uint32_t kHeroId = kResModelChar << 10;
  // The controller, stored in FldState, following the hero.
  KwlnTask* controller(int32_t type = 0, float radius = 0, float height = 0) {
    KwlnTask* c = nullptr;
    run([&] { c = Q_FldCamera_CreateFieldCameraControlerTask(nullptr); });
    // An EXPECT and not an ASSERT, because a fatal gtest assertion needs a function returning
    // void.
    EXPECT_NE(c, nullptr);
    // The rotation tasks, ReadCmr and the scene resource call are not handed a controller, so it
    // has to be stored here before a test calls them.
    fld_state()->cameraTask = qz_h2g(c);
    FldCameraWork* w = cw(c);
    w->radius = radius;
    w->height = height;
    run([&] {
      // The type is set after the dead zone is written. For type 3 this call also samples the path
      // and makes the markers, so field_spline() has to run before controller().
      Q_FldCamera_SetType(c, type);
      Q_FldCamera_SetPlayerResrcByTypeid(c, kHeroId);
    });
    return c;
  }
  // Destroys a controller at once (the task pass runs no destroy for it afterwards).
  static void drop(KwlnTask* c) {
    // The destroy handler runs by hand, so the relinking of the camera frame can be checked
    // straight away. The handler and the work pointer are then cleared, which keeps the hierarchy
    // destroy from running it a second time on work already given up.
    run([&] { FldCamera_DestroyFieldCameraControlerTask(c); });
    c->destroy = 0;
    c->work = 0;
    kwlnTaskDestroyWithHierarchy(c);
  }
  static FldCameraWork* cw(KwlnTask* c) { return static_cast<FldCameraWork*>(kwlnTaskGetWorkData(c)); }
  static SgFrame* rig(KwlnTask* c) { return qz_guest_ptr<SgFrame>(cw(c)->rig); }
  static SgV3d rig_pos(KwlnTask* c) { return rig(c)->modelling.pos; }
  static void update(KwlnTask* c) {
    // One update of the controller. A return of 0 keeps the task alive, unlike the kKwlnTaskEnd
    // with which a rotation task finishes.
    run([&] { EXPECT_EQ(FldCamera_UpdateFieldCameraControlerTask(c), 0u); });
  }
  // Writes the position alone, so the hero keeps his heading.
  void hero_at(float x, float y, float z) { matrix(heroModel_)->pos = SgV3d{x, y, z}; }
  // A hero facing `degrees` of heading (yaw about +Y).
  void hero_heading(float degrees) {
    run([&] {
      SgMatrix* m = matrix(heroModel_);
      const SgV3d up{0, 1, 0};
      // CombineReplace drops the earlier rotation, so the heading is absolute and repeated calls
      // do not add up.
      qzsg_SgMatrixRotate(m, &up, degrees, CombineReplace);
    });
  }
  float camera_heading() {
    float h = 0;
    run([&] {
      h = QDraw_MatrixYawDeg(qzsg_SgFrameGetLTM(frame_));
      // Negative yaws are moved up by a full turn, for example -90 to 270, so that results compare
      // directly with headings counted from 0 to 360.
      if (h < 0) h += 360.0f;
    });
    return h;
  }
  // The primary world's spline through the points (open).
  void field_spline(const std::vector<float>& points) {
    void* s = nullptr;
    // The points come as flat x, y, z triples, hence the division by three: 15 floats make 5
    // control points.
    run([&] { s = func_0048dab0(static_cast<int32_t>(points.size() / 3), kSgSplineOpen, points.data()); });
    ASSERT_NE(s, nullptr);
    const GuestAddress rc = zeroed(sizeof(FldRc));
    qz_guest_ptr<FldRc>(rc)->spline = qz_h2g(s);
    // The path types look for their spline in world 0's record. Without this entry they keep their
    // type but show no markers.
    fld_state()->worlds[0] = rc;
  }
  // Vectors compare exactly, element by element, and gtest prints their values when they differ.
  static std::vector<float> v(const SgV3d& p) { return {p.x, p.y, p.z}; }
  static uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }

  SgCamera* camera_ = nullptr;
  SgFrame *parent_ = nullptr, *frame_ = nullptr;
  GuestAddress heroRes_ = 0, heroModel_ = 0;
};

// Creation changes the chain from parent, camera frame to parent, rig, camera frame, and
// destroying the controller closes the gap again. The rig is still at the origin when it is taken
// out, so the position (1, 2, 3) relative to the rig is also the position relative to the parent.
TEST_F(FieldCamera, CreationPutsTheRigBetweenTheCameraFrameAndItsParentAndTheDestroyTakesItOut) {
  KwlnTask* c = controller();
  EXPECT_STREQ(c->name, "field camera controler");
  EXPECT_EQ(c->priority, 10u);
  EXPECT_EQ(frame_->parent, cw(c)->rig);
  EXPECT_EQ(rig(c)->parent, qz_h2g(parent_));
  EXPECT_EQ(cw(c)->cameraParent, qz_h2g(parent_));
  ASSERT_NE(c->child, 0u);
  EXPECT_STREQ(qz_guest_ptr<KwlnTask>(c->child)->name, "field camera cylinder");
  EXPECT_EQ(cw(c)->type, 0);
  EXPECT_EQ(cw(c)->followed, heroRes_);
  frame_->modelling.pos = SgV3d{1, 2, 3};
  drop(c);
  EXPECT_EQ(frame_->parent, qz_h2g(parent_));
  EXPECT_EQ(v(frame_->modelling.pos), (std::vector<float>{1, 2, 3})) << "the matrix is now relative to the parent";
  EXPECT_TRUE(sCameraAsserts.empty());
}

TEST_F(FieldCamera, ACameraFrameWithoutParentIsReportedAndLeftAlone) {
  // Takes the camera frame off its parent before the controller is created, so there is no link
  // for the rig to go into.
  qzsg_func_003e99a0(frame_);
  KwlnTask* c = nullptr;
  run([&] { c = Q_FldCamera_CreateFieldCameraControlerTask(nullptr); });
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(sCameraAsserts, (std::vector<std::pair<std::string, int>>{{"q_fldCamera", 436}}));
  EXPECT_EQ(frame_->parent, 0u);
  EXPECT_EQ(rig(c)->parent, 0u);
  // The follow types find no parent to link to and still move the rig.
  fld_state()->cameraTask = qz_h2g(c);
  run([&] { Q_FldCamera_SetPlayerResrcByTypeid(c, kHeroId); });
  hero_at(10, 0, 0);
  update(c);
  // The dead zone was never set and is 0, so the rig lands exactly on the hero's x of 10 although
  // it hangs under no frame.
  EXPECT_EQ(rig_pos(c).x, 10.0f);
  EXPECT_EQ(frame_->parent, 0u);
  drop(c);
}

// The rig moves by just what the hero exceeds the dead zone. On the ground that is the distance
// minus the radius: 150 - 50 = 100. In height it is the excess over half the height: 70 - 50 = 20,
// and -65 + 50 = -15.
TEST_F(FieldCamera, TheRigFollowsThroughTheDeadZone) {
  struct Case {
    const char* what;
    int32_t type;
    SgV3d hero;
    SgV3d rig;  // after one update from the origin
  };
  // In the first row the ground distance is the root of 30² + 40², exactly 50, so a hero standing
  // on the radius still counts as inside. The last three rows place him far outside and expect no
  // movement from their types.
  const Case cases[] = {
      {"inside the radius and half the height", 0, {30, 20, 40}, {0, 0, 0}},
      {"100 beyond the radius", 0, {150, 0, 0}, {100, 0, 0}},
      {"diagonally beyond the radius", 5, {0, 0, -80}, {0, 0, -30}},
      {"above half the height", 0, {0, 70, 0}, {0, 20, 0}},
      {"below half the height", 2, {0, -65, 0}, {0, -15, 0}},
      {"held", 1, {500, 500, 500}, {0, 0, 0}},
      {"path markers", 4, {500, 0, 0}, {0, 0, 0}},
      {"unknown type", 9, {500, 0, 0}, {0, 0, 0}},
  };
  // The follow step depends on distances only: the same at a half time step.
  for (float dt : {1.0f, 0.5f}) {
    qz_dt = dt;
    for (const Case& k : cases) {
      // A new controller for each case puts the rig back at the origin; otherwise the previous
      // case's movement would shift the expected position.
      KwlnTask* c = controller(k.type, 50.0f, 100.0f);
      hero_at(k.hero.x, k.hero.y, k.hero.z);
      update(c);
      EXPECT_EQ(v(rig_pos(c)), v(k.rig)) << k.what << " at " << dt;
      drop(c);
    }
  }
}

TEST_F(FieldCamera, TheFollowOffsetIsAddedAndNothingMovesWhileSuspendedOrWithoutAResource) {
  KwlnTask* c = controller(0, 10.0f, 10.0f);
  // The followed point is the hero plus this offset, here (0, 0, 40). With a radius of 10 the rig
  // stops at z = 30, once the suspend flag is cleared.
  cw(c)->offset = SgV3d{0, 0, 40};
  hero_at(0, 0, 0);
  cw(c)->suspend = 1;
  update(c);
  EXPECT_EQ(v(rig_pos(c)), (std::vector<float>{0, 0, 0}));
  cw(c)->suspend = 0;
  update(c);
  EXPECT_EQ(v(rig_pos(c)), (std::vector<float>{0, 0, 30}));
  // A resource id of another type leaves the followed resource as it was.
  run([&] { Q_FldCamera_SetPlayerResrcByTypeid(c, kResModelNpc << 10); });
  EXPECT_EQ(cw(c)->followed, heroRes_);
  // Without a followed resource the update leaves the rig where it was, though the hero has gone
  // 500 away.
  cw(c)->followed = 0;
  hero_at(500, 0, 0);
  update(c);
  EXPECT_EQ(v(rig_pos(c)), (std::vector<float>{0, 0, 30}));
}

// In type 2 the rig leaves the chain, so its movement no longer carries the camera: the camera
// keeps its place and just turns towards the rig. Going back to type 0 restores the chain at the
// next update, not in SetType itself as far as this test checks.
TEST_F(FieldCamera, FixedEyeHangsTheCameraUnderItsParentAimsItWhenTheRigMovesAndFollowRelinks) {
  frame_->modelling.pos = SgV3d{0, 0, -200};
  KwlnTask* c = controller(2, 50.0f, 100.0f);
  hero_at(10, 0, 0);  // inside the dead zone: the frames change but no aim
  // The whole matrix is kept and compared by bytes, which also catches an aim that would change
  // the axes very slightly.
  const SgMatrix before = frame_->modelling;
  update(c);
  EXPECT_EQ(frame_->parent, qz_h2g(parent_));
  EXPECT_EQ(rig(c)->parent, 0u);
  EXPECT_EQ(std::memcmp(&before, &frame_->modelling, sizeof before), 0);
  hero_at(0, 0, 250);  // 200 beyond: the rig moves to (0, 0, 200) and the camera looks along +z
  update(c);
  EXPECT_EQ(v(rig_pos(c)), (std::vector<float>{0, 0, 200}));
  EXPECT_NEAR(frame_->modelling.at.z, 1.0f, 1e-6);
  EXPECT_EQ(v(frame_->modelling.pos), (std::vector<float>{0, 0, -200}));
  run([&] { Q_FldCamera_SetType(c, 0); });
  update(c);
  EXPECT_EQ(frame_->parent, cw(c)->rig);
  EXPECT_EQ(rig(c)->parent, qz_h2g(parent_));
}

// The marker is the controller's first child task. Its centre is the rig after this update's move,
// 150 - 50 = 100, and not the hero at 150; the radius and height are the dead zone's.
TEST_F(FieldCamera, TheCylinderMarkerTakesTheRigAndTheDeadZone) {
  KwlnTask* c = controller(0, 50.0f, 80.0f);
  cw(c)->flags = kFldCameraDrawCylinder;
  hero_at(150, 0, 0);
  update(c);
  const auto* m = static_cast<DrawCylinderWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(c->child)));
  EXPECT_EQ(m->draw, 1);
  EXPECT_EQ(v(m->centre), (std::vector<float>{100, 0, 0}));
  EXPECT_EQ(m->radius, 50.0f);
  EXPECT_EQ(m->height, 80.0f);
}

TEST_F(FieldCamera, OrbitingTurnsTheFollowingCameraOnlyAndAimsItAtTheRig) {
  for (int32_t type : {0, 5, 2}) {
    KwlnTask* c = controller(type);
    // The frame is shared by the three rounds, so each one starts again from the same upright
    // matrix, 100 behind the rig.
    frame_->modelling = SgMatrix{};
    frame_->modelling.right = SgV3d{1, 0, 0};
    frame_->modelling.up = SgV3d{0, 1, 0};
    frame_->modelling.at = SgV3d{0, 0, 1};
    frame_->modelling.pos = SgV3d{0, 0, -100};
    // A quarter turn about the up axis takes (0, 0, -100) to (-100, 0, 0). From there the rig at
    // the origin lies along +x, which is the view direction expected for type 0; types 5 and 2
    // must ignore the call.
    run([&] { Q_FldCamera_RotateAroundUp(c, 90.0f); });
    if (type == 0) {
      EXPECT_NEAR(frame_->modelling.pos.x, -100.0f, 1e-3);
      EXPECT_NEAR(frame_->modelling.pos.z, 0.0f, 1e-3);
      EXPECT_NEAR(frame_->modelling.at.x, 1.0f, 1e-6) << "looks at the rig";
    } else {
      EXPECT_EQ(v(frame_->modelling.pos), (std::vector<float>{0, 0, -100})) << type;
    }
    drop(c);
  }
}

// SetType(3) samples the spline at nine parameters, 0 to 1 in steps of 1/8, and makes three
// markers. Each update then finds the sample nearest the hero, projects him onto the stretch
// between its two neighbours, turns the result into a spline parameter and shows that point.
TEST_F(FieldCamera, PathTypeProjectsTheHeroOntoThePathAndShowsTheSplinePoint) {
  auto marker = [](GuestAddress t) { return static_cast<DrawPointWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(t))); };
  // A straight path along x from 0 to 800.
  field_spline({0, 0, 0, 200, 0, 0, 400, 0, 0, 600, 0, 0, 800, 0, 0});
  KwlnTask* c = controller(3);
  FldCameraWork* w = cw(c);
  ASSERT_NE(w->projectionMarker, 0u);
  void* spline = qz_g2h(qz_guest_ptr<FldRc>(fld_state()->worlds[0])->spline);
  for (int i = 0; i < 9; ++i) {
    SgV3d s{};
    // The expected points come from the same evaluation call as the path, so they can be compared
    // exactly. The distance to the nominal end at x = 800 needs a tolerance.
    run([&] { func_0048d480(spline, 10, 0.125f * i, &s.x, nullptr); });
    EXPECT_EQ(v(w->path[i]), v(s)) << i;
  }
  EXPECT_NEAR(w->path[8].x, 800.0f, 0.05f);
  EXPECT_EQ(v(marker(w->projectionMarker)->centre), (std::vector<float>{0, 0, 0})) << "control point 0";
  EXPECT_EQ(std::vector<uint8_t>(marker(w->projectionMarker)->colour, marker(w->projectionMarker)->colour + 4),
            (std::vector<uint8_t>{255, 0, 0, 200}));
  EXPECT_EQ(std::vector<uint8_t>(marker(w->segmentEndMarker)->colour, marker(w->segmentEndMarker)->colour + 4),
            (std::vector<uint8_t>{0, 0, 255, 200}));
  EXPECT_EQ(marker(w->segmentStartMarker)->draw, 1);
  // Setting the type again keeps the same markers.
  const GuestAddress first = w->projectionMarker;
  run([&] { Q_FldCamera_SetType(c, 3); });
  EXPECT_EQ(w->projectionMarker, first);

  // Exact path points from here on: point i at x = 100 i.
  for (int i = 0; i < 9; ++i) w->path[i] = SgV3d{100.0f * i, 0, 0};
  struct Case {
    const char* what;
    float x;
    int32_t nearest;
    float sum, u;  // the parameter before and after the clamp
  };
  // With a as the segment's start index and r as the ratio along it, the parameter is a/8 + r/4.
  // For x = 350 the segment runs from 200 to 400, so r = 0.75 and 2/8 + 0.1875 = 0.4375. At the
  // last point the segment is P[7] to P[8] but the step is still 1/4: 7/8 + 1/4 = 1.125, which is
  // why a clamp to 1 is needed.
  const Case cases[] = {
      {"on P[0]: r = 0", 0, 0, 0.0f, 0.0f},
      {"on P[3], between P[2] and P[4]", 300, 3, 0.375f, 0.375f},
      {"equally near P[3] and P[4]: the lower index", 350, 3, 0.4375f, 0.4375f},
      {"beyond the last point: r = 1", 1000, 8, 1.125f, 1.0f},
      {"before the first point: r = 0", -300, 0, 0.0f, 0.0f},
  };
  kt_test::ScopedEnv notPlayer(kt_test::ScopedEnv::Vars{{"SDL_AUDIODRIVER", "dummy"}});
  for (const Case& k : cases) {
    hero_at(k.x, 0, 0);
    int32_t n = -1;
    run([&] { n = FldCamera_FindNearestPathPoint(c); });
    EXPECT_EQ(n, k.nearest) << k.what;
    // The capture starts after the direct nearest-point call and covers the update alone, so the
    // line count belongs to one update.
    testing::internal::CaptureStdout();
    update(c);
    const std::string out = testing::internal::GetCapturedStdout();
    // The segment joins the neighbours on both sides of the nearest point, cut to the ends of the
    // path: nearest 3 gives 2 and 4, nearest 0 gives 0 and 1, nearest 8 gives 7 and 8.
    const int a = n > 0 ? n - 1 : 0;
    EXPECT_EQ(v(marker(w->segmentStartMarker)->centre), v(w->path[a])) << k.what;
    EXPECT_EQ(v(marker(w->segmentEndMarker)->centre), v(w->path[n < 8 ? n + 1 : 8])) << k.what;
    SgV3d s{};
    run([&] { func_0048d480(spline, 10, k.u, &s.x, nullptr); });
    EXPECT_EQ(v(marker(w->projectionMarker)->centre), v(s)) << k.what;
    // Four trace lines, the last the parameter before its clamp.
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 4u) << out;
    char last[32];
    // The leading newline makes the match cover the complete last line and not just the end of a
    // longer number.
    std::snprintf(last, sizeof last, "\n%f\n", double(k.sum));
    EXPECT_EQ(out.substr(out.size() - std::strlen(last)), last) << k.what << "\n" << out;
  }
  // The camera does not move in the path type; type 0 removes the markers.
  EXPECT_EQ(v(rig_pos(c)), (std::vector<float>{0, 0, 0}));
  run([&] { Q_FldCamera_SetType(c, 0); });
  EXPECT_EQ(w->projectionMarker, 0u);
  // The old address is used because the work's own field is already 0. The task has been told to
  // end but can still be read.
  EXPECT_EQ(kwlnTaskGetState(qz_guest_ptr<KwlnTask>(first)), static_cast<int>(kKwlnTaskEnding));
}

// All nine points coincide, so the tie goes to index 0 and the segment from P[0] to P[1] has
// length 0. The ratio must come out as 0, which gives parameter 0, and a NaN would show in the
// trace. The marker lands at the spline's start because the spline itself was not changed.
TEST_F(FieldCamera, APathWithTwoEqualPointsGivesRatioZeroNotADivisionByZero) {
  field_spline({0, 0, 0, 200, 0, 0, 400, 0, 0, 600, 0, 0, 800, 0, 0});
  KwlnTask* c = controller(3);
  for (SgV3d& p : cw(c)->path) p = SgV3d{5, 0, 5};
  hero_at(5, 0, 5);
  kt_test::ScopedEnv notPlayer(kt_test::ScopedEnv::Vars{{"SDL_AUDIODRIVER", "dummy"}});
  testing::internal::CaptureStdout();
  update(c);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "0.000000 0.000000 0.000000  0.000000\n0.000000\n0.000000\n0.000000\n");
  const auto* m = static_cast<DrawPointWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(cw(c)->projectionMarker)));
  EXPECT_NEAR(m->centre.x, 0.0f, 1e-3) << "the spline's start";
}

// No world has a spline here. The hero stands 100 away with a radius of 20, so a follow type would
// move the rig by 80; type 3 must leave it alone even without its path.
TEST_F(FieldCamera, PathTypesWithoutASplineKeepTheirTypeAndShowNoMarkers) {
  KwlnTask* c = controller(3, 20.0f, 20.0f);
  EXPECT_EQ(cw(c)->type, 3);
  EXPECT_EQ(cw(c)->projectionMarker, 0u);
  hero_at(100, 0, 0);
  update(c);
  EXPECT_EQ(v(rig_pos(c)), (std::vector<float>{0, 0, 0}));
}

// ---- Rotation tasks ----

class CameraRotation : public FieldCamera {
 protected:
  // Runs the task to its end: the number of updates until it ends.
  static int run_out(KwlnTask* t) {
    // Counts the calls including the one that returns kKwlnTaskEnd. The limit of 100 turns a task
    // that never ends into a wrong count instead of a hang.
    int updates = 0;
    GuestAddress r = 0;
    while (r != kKwlnTaskEnd && updates < 100) {
      run([&] { r = Q_FldCamera_UpdateFieldCameraRotationTask(t); });
      ++updates;
    }
    return updates;
  }
  // The signed angle that the task will turn by, fixed when the task is created.
  static float total(KwlnTask* t) { return static_cast<FldCameraRotationWork*>(kwlnTaskGetWorkData(t))->totalAngle; }
  void camera_heading_to(float degrees) {
    run([&] {
      frame_->modelling = SgMatrix{};
      const SgV3d up{0, 1, 0};
      qzsg_SgFrameRotate(frame_, &up, degrees, CombineReplace);
      frame_->modelling.pos = SgV3d{0, 0, 0};
    });
  }
};

// The turn is the target minus the camera's heading, brought into the range from -180 up to but
// not including 180. An exact half turn therefore comes out as -180.
TEST_F(CameraRotation, TheTargetAndTheShorterDirection) {
  struct Case {
    const char* what;
    float camera, hero;
    bool toHero;
    int32_t argument;
    float total;
  };
  // For the player task an argument of -1 snaps the hero's heading to the nearest quarter: 10
  // becomes 0, and from a camera at 350 the turn is +10. Another argument is added to his heading:
  // 300 + 90 = 390, that is 30. The heading task takes its argument as the target itself: -400 is
  // the same as -40.
  const Case cases[] = {
      {"camera 350, hero 10, snapped", 350, 10, true, -1, 10},
      {"camera 90, heading 270: equal ways take the alternative", 90, 0, false, 270, -180},
      {"hero 300 plus 90 gives 30", 0, 300, true, 90, 30},
      {"heading -400 gives -40", 0, 0, false, -400, -40},
      {"hero 100 snapped to 90", 0, 100, true, -1, 90},
      {"hero 200 snapped to 180: equal ways", 0, 200, true, -1, -180},
      {"hero 250 snapped to 270", 0, 250, true, -1, -90},
  };
  KwlnTask* c = controller();
  (void)c;
  for (const Case& k : cases) {
    camera_heading_to(k.camera);
    hero_heading(k.hero);
    KwlnTask* t = nullptr;
    run([&] {
      t = k.toHero ? Q_FldCamera_CreateRotationToPlayerHeadingTask(nullptr, 10, k.argument)
                   : Q_FldCamera_CreateRotationToHeadingTask(nullptr, 10, k.argument);
    });
    ASSERT_NE(t, nullptr) << k.what;
    EXPECT_STREQ(t->name, "field camera rotation");
    EXPECT_NEAR(total(t), k.total, 2e-3) << k.what;
    // The handler is run by hand and then cleared, so it does not run again when the task is
    // removed later.
    run([&] { Q_FldCamera_DestroyFieldCameraRotationTask(t); });
    t->destroy = 0;
  }
}

TEST_F(CameraRotation, TheTurnEasesToItsTargetInTheSameTimeAtBothRates) {
  for (float dt : {1.0f, 0.5f}) {
    KwlnTask* c = controller();
    frame_->modelling.pos = SgV3d{0, 0, -100};
    // An orbit of 0 degrees leaves the camera in place but still aims it at the rig, which gives
    // the turn a proper starting heading.
    run([&] { Q_FldCamera_RotateAroundUp(c, 0.0f); });  // aimed at the rig
    const float start = camera_heading();
    qz_dt = dt;
    KwlnTask* t = nullptr;
    run([&] { t = Q_FldCamera_CreateRotationToHeadingTask(nullptr, 4, 90); });
    ASSERT_NE(t, nullptr);
    const int updates = run_out(t);
    // 2 x 4 half frames: 4 updates at full rate, 8 at half, then one that sees the end, one that ends.
    EXPECT_EQ(updates, (dt == 1.0f ? 4 : 8) + 2) << dt;
    EXPECT_NEAR(camera_heading(), 90.0f, 0.01f) << "from " << start;
    // The eased share has to end at exactly 1, so the steps add up to the full angle whatever the
    // update rate was.
    EXPECT_EQ(static_cast<FldCameraRotationWork*>(kwlnTaskGetWorkData(t))->eased, 1.0f);
    drop(c);
    // Back to the full rate, so the next round creates and aims its controller under the same
    // conditions as the first.
    qz_dt = 1.0f;
  }
}

// In type 2 the task still takes its 4 + 2 updates, so anything waiting for its end is not held
// up, but the camera matrix stays the same to the byte. Creation has two conditions: a missing
// hero model stops the player heading task, and a missing scene resource stops both kinds.
TEST_F(CameraRotation, WithAnotherTypeTheTaskRunsItsCourseWithoutTurningAndNoHeroMeansNoTask) {
  KwlnTask* c = controller(2);
  (void)c;
  frame_->modelling.pos = SgV3d{0, 0, -100};
  const SgMatrix before = frame_->modelling;
  KwlnTask* t = nullptr;
  run([&] { t = Q_FldCamera_CreateRotationToHeadingTask(nullptr, 4, 90); });
  EXPECT_EQ(run_out(t), 6);
  EXPECT_EQ(std::memcmp(&before, &frame_->modelling, sizeof before), 0);
  fld_party_row(0)->model = 0;
  run([&] { t = Q_FldCamera_CreateRotationToPlayerHeadingTask(nullptr, 4, -1); });
  EXPECT_EQ(t, nullptr) << "no hero model";
  fld_party_row(0)->model = heroModel_;
  fld_party_row(0)->sceneRes = 0;
  for (bool toHero : {true, false}) {
    run([&] {
      t = toHero ? Q_FldCamera_CreateRotationToPlayerHeadingTask(nullptr, 4, -1)
                 : Q_FldCamera_CreateRotationToHeadingTask(nullptr, 4, 90);
    });
    EXPECT_EQ(t, nullptr) << "no hero on the field";
  }
}

// ---- Camera files, saved states and the camera resource ----

class CameraFiles : public FieldCamera {
 protected:
  void SetUp() override {
    FieldCamera::SetUp();
    // The camera file's name is built from these two numbers, so they have to agree with the
    // members a test puts in its pack: 6 and 1 give f006_001.CMR.
    qz_guest_ptr<SceneInfo>(kScene)->major = 6;
    qz_guest_ptr<SceneInfo>(kScene)->minor = 1;
  }
  void TearDown() override {
    // The pack request is destroyed and its global cleared before the base teardown, so no later
    // test finds a pack it did not load.
    if (void* pac = Q_Fldrc_GetFldPacCdvd()) {
      H_Cdvd_Destroy(static_cast<HCdvdRequest*>(pac));
      qz_guest_write32(kFldPacRequest, 0);
    }
    FieldCamera::TearDown();
  }
  static void load_pack(const std::vector<std::pair<std::string, std::string>>& members) {
    Q_Fldrc_RequestFldPac(6, 1);
    ASSERT_NE(Q_Fldrc_GetFldPacCdvd(), nullptr);
    ASSERT_TRUE(load_request_by_hand(static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()), field_archive(members)));
  }
  // Returns the image held in the cache and not a copy, which lets a test see what a read has
  // written back into it.
  static CmrFile* cached(const char* name) {
    uint32_t size = 0;
    return static_cast<CmrFile*>(H_Cdvd_CacheFindFile(name, &size));
  }
  static CmrBuilder camera_file(uint16_t type, float radius) {
    CmrBuilder b;
    b.fov = 50.0f;
    b.type = type;
    // Elements 12 to 14 are the matrix's position, which places the camera at (0, 300, -500).
    b.matrix[12] = 0;
    b.matrix[13] = 300;
    b.matrix[14] = -500;
    b.offset[1] = 80;
    b.radius = radius;
    b.height = 120;
    return b;
  }
};

TEST_F(CameraFiles, ReadingWithOutputsGivesTheFileAsItIs) {
  load_pack({{"f006_001.CMR", camera_file(2, 0).build()}});
  void* request = Q_FldCamera_RequestCmr();
  EXPECT_EQ(request, qz_g2h(1)) << "the pack marker";
  SgMatrix m{};
  float fov = 0, offset[3] = {}, radius = -1, height = 0;
  int32_t type = -1;
  // Given outputs, the call fills them from the file and needs no controller; none exists in this
  // test. Null outputs make it apply the file instead.
  EXPECT_EQ(Q_FldCamera_ReadCmr(request, &m, &fov, &type, offset, &radius, &height), 1);
  EXPECT_EQ(fov, 50.0f);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(v(m.pos), (std::vector<float>{0, 300, -500}));
  EXPECT_EQ(offset[1], 80.0f);
  EXPECT_EQ(radius, 0.0f) << "no 50 rule for the outputs";
  EXPECT_EQ(height, 120.0f);
}

TEST_F(CameraFiles, ADiscRequestIsReadOnceLoadedAndAShortFileIsRefused) {
  CmrBuilder shortFile = camera_file(1, 30);
  shortFile.size = 60;
  // Both files pass through the same steps: 0 while loading, then 1 with the request dropped. A
  // return of 1 means that the read is over, not that it gave a camera, since the 60-byte file
  // returns it too and leaves the outputs at -1.
  for (const CmrBuilder& b : {camera_file(5, 0), shortFile}) {
    const std::string path = b.size == 104 ? "field/env/f006_001.CMR" : "field/env/f006_002.CMR";
    qz_guest_ptr<SceneInfo>(kScene)->minor = b.size == 104 ? 1 : 2;
    HCdvdRequest* r = H_Cdvd_Request(path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    SgMatrix m{};
    float fov = -1, offset[3] = {}, radius = -1, height = 0;
    int32_t type = -1;
    EXPECT_EQ(Q_FldCamera_ReadCmr(r, &m, &fov, &type, offset, &radius, &height), 0) << "still loading";
    ASSERT_TRUE(load_request_by_hand(r, b.build()));
    const std::string err = stderr_of([&] {
      EXPECT_EQ(Q_FldCamera_ReadCmr(r, &m, &fov, &type, offset, &radius, &height), 1);
    });
    if (b.size == 104) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(fov, 50.0f);
      EXPECT_EQ(type, 5);
      EXPECT_EQ(radius, 0.0f);
    } else {
      EXPECT_EQ(err, "jqpc: field: field/env/f006_002.CMR is 60 bytes, shorter than a camera file (104); it is not used\n");
      EXPECT_EQ(fov, -1.0f);
      EXPECT_EQ(type, -1);
    }
    EXPECT_EQ(r->releases_pending, 1) << "the request is dropped";
  }
}

// Without a pack the field's camera file is asked of the disc by its name, the field's two numbers
// in three digits each; a disc without it gives no request.
TEST_F(CameraFiles, WithoutAPackTheDiscIsAskedForTheFieldsCameraFile) {
  struct Case {
    int32_t major, minor;
    const char* asked;
  };
  const Case cases[] = {{6, 1, " Exist field/env/f006_001.CMR\n"}, {12, 34, " Exist field/env/f012_034.CMR\n"}};
  ASSERT_EQ(Q_Fldrc_GetFldPacCdvd(), nullptr);
  for (const Case& c : cases) {
    qz_guest_ptr<SceneInfo>(kScene)->major = c.major;
    qz_guest_ptr<SceneInfo>(kScene)->minor = c.minor;
    // Starts as a non-null pointer, so the null checked below must come from the call.
    void* request = &request;
    const std::string out = stdout_of([&] { request = Q_FldCamera_RequestCmr(); });
    EXPECT_NE(out.find(c.asked), std::string::npos) << out;
    EXPECT_EQ(request, nullptr) << c.asked;
  }
}

// A disc request that failed (a missing camera file) ends the read: the camera keeps what it had,
// and the request is dropped.
TEST_F(CameraFiles, AFailedDiscRequestEndsTheReadWithNothingTaken) {
  qz_guest_ptr<SceneInfo>(kScene)->minor = 3;
  HCdvdRequest* r = H_Cdvd_Request("field/env/f006_003.CMR", 0);
  ASSERT_NE(r, nullptr);
  // Sets the failed state directly. The return of 1 lets a caller that polls stop, and the -1
  // values show that no output was written.
  r->state = kCdvdFailed;
  SgMatrix m{};
  float fov = -1, offset[3] = {}, radius = -1, height = 0;
  int32_t type = -1;
  EXPECT_EQ(Q_FldCamera_ReadCmr(r, &m, &fov, &type, offset, &radius, &height), 1);
  EXPECT_EQ(fov, -1.0f);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(r->releases_pending, 1) << "the request is dropped";
}

// A radius of 0 becomes 50 when the file is applied on field 6/1 but stays 0 on 21/0. The
// controller starts as type 0 and the file says 1, so the type seen afterwards must have come from
// the file.
TEST_F(CameraFiles, ApplyingSetsTheCameraAndTheControllerWithTheFiftyRule) {
  struct Case {
    const char* what;
    int32_t major, minor;
    float radius;
  };
  const Case cases[] = {{"field 6/1", 6, 1, 50.0f}, {"a random floor", 21, 0, 0.0f}};
  for (const Case& k : cases) {
    qz_guest_ptr<SceneInfo>(kScene)->major = k.major;
    qz_guest_ptr<SceneInfo>(kScene)->minor = k.minor;
    char name[32];
    std::snprintf(name, sizeof name, "f%03d_%03d.CMR", k.major, k.minor);
    Q_Fldrc_RequestFldPac(k.major, k.minor);
    ASSERT_TRUE(load_request_by_hand(static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()),
                                     field_archive({{name, camera_file(1, 0).build()}})));
    KwlnTask* c = controller(0);
    int32_t done = 0;
    run([&] { done = Q_FldCamera_ReadCmr(Q_FldCamera_RequestCmr(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(cw(c)->type, 1) << k.what;
    EXPECT_EQ(cw(c)->radius, k.radius) << k.what;
    EXPECT_EQ(cw(c)->height, 120.0f);
    EXPECT_EQ(cw(c)->offset.y, 80.0f);
    EXPECT_EQ(v(frame_->modelling.pos), (std::vector<float>{0, 300, -500}));
    float fov = 0;
    run([&] { fov = Q_View_GetFov(camera_); });
    EXPECT_NEAR(fov, 50.0f, 1e-3);
    char path[48];
    std::snprintf(path, sizeof path, "field/pack/%s", name);
    // The replaced radius also goes into the cached file, so a later read of the same image finds
    // 50 and not 0.
    EXPECT_EQ(cached(path)->radius, k.radius) << "written into the cached image";
    drop(c);
    // The request and its global are dropped in each round, so the next field loads a pack of its
    // own.
    H_Cdvd_Destroy(static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()));
    qz_guest_write32(kFldPacRequest, 0);
  }
}

// A member of 100 bytes is refused with a message, while a missing member is passed over silently;
// both return 1. The controller starts with 7 and 9, values not found in the file, so a partial
// apply would show.
TEST_F(CameraFiles, AShortFileOrAMissingMemberChangesNothing) {
  CmrBuilder shortFile = camera_file(1, 30);
  shortFile.size = 100;
  load_pack({{"f006_001.CMR", shortFile.build()}});
  KwlnTask* c = controller(0, 7.0f, 9.0f);
  std::string err = stderr_of([&] {
    run([&] { EXPECT_EQ(Q_FldCamera_ReadCmr(qz_g2h(1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1); });
  });
  EXPECT_EQ(err, "jqpc: field: field/pack/f006_001.CMR is 100 bytes, shorter than a camera file (104); it is not used\n");
  EXPECT_EQ(cw(c)->type, 0);
  EXPECT_EQ(cw(c)->radius, 7.0f);
  qz_guest_ptr<SceneInfo>(kScene)->minor = 2;  // no member of that name
  err = stderr_of([&] {
    run([&] { EXPECT_EQ(Q_FldCamera_ReadCmr(qz_g2h(1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1); });
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(cw(c)->radius, 7.0f);
  // No request at all; no field.
  EXPECT_EQ(Q_FldCamera_ReadCmr(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  // A negative field number means that there is no field, and so no request is made.
  qz_guest_ptr<SceneInfo>(kScene)->major = -1;
  EXPECT_EQ(Q_FldCamera_RequestCmr(), nullptr);
}

TEST_F(CameraFiles, AFixedEyeFileAimsTheCameraAtTheRigAndAFixedHeadingFileKeepsItsMatrix) {
  for (uint16_t type : {uint16_t{2}, uint16_t{5}}) {
    // The type doubles as the field's second number, so each round has a file name of its own and
    // cannot pick up the other's cached image.
    qz_guest_ptr<SceneInfo>(kScene)->minor = type;
    char name[32];
    std::snprintf(name, sizeof name, "f006_%03d.CMR", type);
    Q_Fldrc_RequestFldPac(6, type);
    ASSERT_TRUE(load_request_by_hand(static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()),
                                     field_archive({{name, camera_file(type, 10).build()}})));
    KwlnTask* c = controller(0);
    run([&] { Q_FldCamera_ReadCmr(qz_g2h(1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(cw(c)->type, type);
    if (type == 2) {
      // From (0, 300, -500) at the rig at the origin.
      EXPECT_NEAR(frame_->modelling.at.y, -0.5145f, 1e-3);
      EXPECT_NEAR(frame_->modelling.at.z, 0.8575f, 1e-3);
    } else {
      EXPECT_EQ(v(frame_->modelling.at), (std::vector<float>{0, 0, 1}));
    }
    drop(c);
    H_Cdvd_Destroy(static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()));
    qz_guest_write32(kFldPacRequest, 0);
  }
}

TEST_F(CameraFiles, SaveThenRestoreGivesTheSameCameraByBits) {
  KwlnTask* c = controller(0, 35.0f, 90.0f);
  cw(c)->offset = SgV3d{1, 2, 3};
  frame_->modelling.pos = SgV3d{40, 150, -300};
  run([&] {
    Q_View_SetFov(camera_, 45.0f);
    Q_FldCamera_RotateAroundUp(c, 0.0f);
  });
  FldCameraState saved{}, again{};
  // Filled with a pattern first, so the zero field must really be written. A byte that the save
  // skipped after the type would also show, as the second state starts from zeros.
  std::memset(&saved, 0xAB, sizeof saved);
  run([&] { Q_FldCamera_SaveCmr(&saved, c); });
  EXPECT_EQ(saved.zero, 0u);
  EXPECT_EQ(saved.type, 0);
  EXPECT_EQ(saved.radius, 35.0f);
  // Another camera, then the state back.
  run([&] {
    Q_View_SetFov(camera_, 70.0f);
    Q_FldCamera_SetType(c, 1);
    Q_FldCamera_RotateAroundUp(c, 33.0f);
  });
  // Each saved value is moved away from its original before the restore, so none can match merely
  // because it never changed.
  frame_->modelling.pos = SgV3d{1, 1, 1};
  cw(c)->radius = 0.0f;
  cw(c)->offset = SgV3d{};
  run([&] {
    Q_FldCamera_RestoreCmr(c, &saved);
    Q_FldCamera_SaveCmr(&again, c);
  });
  // The matrix, the type, the offset and the dead zone come back by bits; the field of view
  // goes through the view window (a tangent, then an arc tangent), within a few units in the last place.
  EXPECT_EQ(std::memcmp(&saved.matrix, &again.matrix, sizeof saved.matrix), 0);
  EXPECT_EQ(std::memcmp(&saved.type, &again.type, sizeof saved - offsetof(FldCameraState, type)), 0);
  EXPECT_NEAR(again.fov, saved.fov, 2e-5);
  // A saved radius of 0 stays 0.
  saved.radius = 0.0f;
  // Restoring does not apply the 50 rule, although this is the same field 6/1 where a camera
  // file's 0 becomes 50.
  run([&] { Q_FldCamera_RestoreCmr(c, &saved); });
  EXPECT_EQ(cw(c)->radius, 0.0f);
}

// Axes of length 2 come out with length 1 on the camera frame, while the position is taken over
// unscaled. The work is done on a copy of the matrix, yet the 50 rule does write its radius back
// into the resource.
TEST_F(CameraFiles, TheSceneCameraResourceIsOrthonormalisedAndApplied) {
  KwlnTask* c = controller(0);
  EXPECT_EQ(Q_FldCamera_ApplySceneCameraResource(), 0) << "no camera resource";
  const GuestAddress m = zeroed(sizeof(SgMatrix));
  auto* mm = qz_guest_ptr<SgMatrix>(m);
  mm->right = SgV3d{2, 0, 0};
  mm->up = SgV3d{0, 2, 0};
  mm->at = SgV3d{0, 0, 2};
  mm->pos = SgV3d{0, 10, -60};
  const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFldCamera, 0);
  auto* res = qz_guest_ptr<SceneRes>(r);
  res_word(res, scene_res::kCamInt) = 1;
  res_float(res, scene_res::kCamFloat) = 40.0f;
  res_word(res, scene_res::kCamMatrix) = m;
  res_float(res, scene_res::kCamFloat2) = 0.0f;
  res_float(res, scene_res::kCamFloat3) = 66.0f;
  int32_t applied = 0;
  run([&] { applied = Q_FldCamera_ApplySceneCameraResource(); });
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(cw(c)->type, 1);
  EXPECT_EQ(cw(c)->radius, 50.0f);
  EXPECT_EQ(res_float(res, scene_res::kCamFloat2), 50.0f) << "written into the resource";
  EXPECT_EQ(cw(c)->height, 66.0f);
  EXPECT_NEAR(frame_->modelling.right.x, 1.0f, 1e-6);
  EXPECT_EQ(v(frame_->modelling.pos), (std::vector<float>{0, 10, -60}));
  EXPECT_EQ(mm->right.x, 2.0f) << "the resource's matrix is left as it is";
}

// Here the field's own code creates and stores the controller, without the fixture's helper.
// Creation already applies the resource, as the height of 44 shows, but follows nobody. FollowHero
// is the separate later step that sets the followed resource and starts a rotation task.
TEST_F(CameraFiles, TheFieldRootCreatesTheControllerAppliesTheResourceAndFollowsTheHero) {
  const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFldCamera, 0);
  res_word(qz_guest_ptr<SceneRes>(r), scene_res::kCamInt) = 0;
  res_float(qz_guest_ptr<SceneRes>(r), scene_res::kCamFloat3) = 44.0f;
  KwlnTask* c = nullptr;
  run([&] { c = Q_FldCamera_CreateTask(nullptr); });
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(fld_state()->cameraTask, qz_h2g(c));
  EXPECT_EQ(cw(c)->height, 44.0f);
  EXPECT_EQ(cw(c)->followed, 0u);
  run([&] { Q_FldCamera_FollowHero(); });
  EXPECT_EQ(cw(c)->followed, heroRes_);
  EXPECT_NE(kwlnTaskGetTaskByName("field camera rotation"), nullptr);
}

}  // namespace
}  // namespace field_test
