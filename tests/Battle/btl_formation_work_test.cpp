// Formation works: the attachment point rule (height classes, turned offsets, camera pulls), the
// per-frame update (fade and freeze, start frames, random gates, size scale, snapshots, helper
// points and rotations) and the drawing. Sets are planted already instantiated; trees, models, the
// camera, the group centre, the sphere centres and the facing are recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_unit.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kSet = 0x1E00000, kUnitA = 0x1E10000, kUnitB = 0x1E11000, kModel = 0x1E20000,
                       kAttached = 0x1E21000, kRow = 0x1E30000;

std::vector<std::string> made;
// Raised by 0x100 before it is handed out, so the first clone of a test is 0x1C00100 and the
// fourth 0x1C00400. The expected lines rely on these numbers.
GuestAddress next_tree = 0x1C00000;
bool helper_found = true;
GuestAddress boss_row = 0;
uint32_t layer = 1;

void note(const std::string& s) { made.push_back(s); }
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}
// The cast cuts each component toward zero, so 9.99 is logged as 9. Results with fractions are
// therefore checked on the floats and not through this text.
std::string vec(const float* v, int n = 3) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(static_cast<int>(v[i]));
  return s;
}

// Starts from the default calls, so an entry that is not replaced below keeps its default. The
// lambdas capture nothing and read the globals when they are called, so a change made in the
// middle of a test takes effect at once.
BtlFormationCalls recording() {
  BtlFormationCalls c = btlFormationDefaultCalls();
  c.tree_clone = [](GuestAddress t) {
    note("clone " + hex(t));
    return next_tree += 0x100;
  };
  c.tree_place = [](GuestAddress t, const float* p) { note("place " + hex(t) + " " + vec(p, 4)); };
  c.tree_rotate = [](GuestAddress t, const float* q) { note("rotate " + hex(t) + " " + vec(q, 4)); };
  c.tree_scale = [](GuestAddress t, float s) { note("scale " + hex(t) + " " + std::to_string(s)); };
  c.tree_colour = [](GuestAddress t, uint32_t colour) { note("colour " + hex(t) + " " + hex(colour)); };
  c.tree_advance = [](GuestAddress t) { note("advance " + hex(t)); };
  c.tree_queue = [](GuestAddress t) { note("queue " + hex(t)); };
  c.select_pair = [](GuestAddress a, GuestAddress b) { note("pair " + hex(a) + " " + hex(b)); };
  c.light_set = [](const SgMatrix* m) { note("lights " + hex(qz_h2g(m))); };
  c.get_layer = [] { return layer; };
  // Only logs and leaves the global alone: get_layer keeps answering 1, and a closing "layer 1"
  // line in the draw test is the value read from there.
  c.set_layer = [](uint32_t l) { note("layer " + std::to_string(l)); };
  c.camera_position = [](float* out) {
    out[0] = 0.0f;
    out[1] = 500.0f;
    out[2] = -1000.0f;
    out[3] = 0.0f;
  };
  c.helper_position = [](GuestAddress model, uint16_t helper, float* out) {
    note("helper " + hex(model) + " " + std::to_string(helper));
    // The request is logged before the refusal, and the output is left untouched, so whatever the
    // caller then places or rotates with must come from its own fallback.
    if (!helper_found) return 0;
    out[0] = 1.0f;
    out[1] = 2.0f;
    out[2] = 3.0f;
    out[3] = 0.0f;
    return 1;
  };
  c.helper_matrix = [](GuestAddress model, uint16_t helper, SgMatrix* out) {
    note("matrix " + hex(model) + " " + std::to_string(helper));
    if (!helper_found) return 0;
    // An identity rotation with 9 in the unused column and a translation of (5, 6, 7). If either
    // leaked into the conversion, the expected quaternion would not come out as (0, 0, 0, -1).
    float m[16] = {1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9, 5, 6, 7, 1};
    std::memcpy(out, m, sizeof m);
    return 1;
  };
  c.model_refresh = [](GuestAddress m) { note("refresh " + hex(m)); };
  c.boss_geometry = [](BtlUnit*) { return boss_row; };
  // A fixed roll makes the random gate repeatable, so in the gate test only the part and the flags
  // decide the outcome.
  c.rand = [](int32_t) { return 73; };
  c.group_bounds = [](int32_t mask, int32_t exclude, float* centre, float* highest, float* lowest, int32_t mode) {
    note("group " + std::to_string(mask) + " " + std::to_string(exclude) + " " + std::to_string(mode));
    EXPECT_EQ(lowest, nullptr);
    centre[0] = 10.0f;
    centre[1] = 0.0f;
    centre[2] = 20.0f;
    *highest = 300.0f;
    return 80.0f;
  };
  // Reads the unit's position at the time of the call and adds 100 to y. A live centre can so be
  // told from the snapshot taken at the first update.
  c.sphere_center = [](GuestAddress u, float* out) {
    const BtlUnit* p = qz_guest_ptr<BtlUnit>(u);
    out[0] = p->pos[0];
    out[1] = p->pos[1] + 100.0f;
    out[2] = p->pos[2];
  };
  c.face = [](float* q, const float* from, const float* to) {
    note("face " + vec(from) + " " + vec(to));
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
  };
  return c;
}

void put_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, sizeof v);
}

// The identity rotation and the unequal radius (50) and height (200) make a mix-up visible. The
// zeroed model field puts a fresh unit on the road without a model.
BtlUnit* put_unit(GuestAddress a, uint8_t side) {
  auto* u = qz_guest_ptr<BtlUnit>(a);
  std::memset(u, 0, sizeof *u);
  u->side = side;
  u->scale = 1.0f;
  u->rot[3] = 1.0f;
  u->radius = 50.0f;
  u->height = 200.0f;
  return u;
}

// A loaded set: nodes of part 0 and part 1 with the given attachments, trees 0x1B00000 + 0x10 i.
void plant_set(int part, std::vector<BtlFormationNode> nodes) {
  auto* s = qz_guest_ptr<BtlFormationSet>(kSet);
  s->parts[part].nodeCount = static_cast<uint16_t>(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    s->parts[part].nodes[i] = nodes[i];
    s->parts[part].nodes[i].tree = 0x1B00000 + 0x10 * static_cast<uint32_t>(i);
  }
  s->setFlags = kBtlSetLoaded;
}

// With the defaults a node is due at the first update and has no random gate.
BtlFormationNode make_node(uint8_t kind, uint8_t height, uint8_t dir, uint16_t value, uint32_t start = 0,
                           uint16_t gate = 0) {
  BtlFormationNode n{};
  n.nodeType = 1;
  n.attach = {kind, height, dir, 0, value};
  n.startFrame = start;
  n.randomGate = gate;
  return n;
}

void set_up() {
  // The guest memory must exist before anything below writes to it. A fatal failure here fails
  // SetUp, and gtest then skips the test body.
  ASSERT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  // Static because the table is handed over by address and is used long after this function
  // returns.
  static const BtlFormationCalls c = recording();
  btlFormationUseCalls(&c);
  made.clear();
  next_tree = 0x1C00000;
  helper_found = true;
  boss_row = 0;
  layer = 1;
  put_vec(0x697890, 0, 0, 1);  // forward
  put_vec(0x697880, 0, 1, 0);  // up
  std::memset(qz_g2h(kSet), 0, sizeof(BtlFormationSet));
  put_unit(kUnitA, kBtlSideParty);
  put_unit(kUnitB, kBtlSideEnemy);
  // The cleared block covers the word at offset 952, so attached model slots read as empty until a
  // test fills one.
  std::memset(qz_g2h(kModel), 0, 1024);
}

// Comparing bit patterns demands exact results and tells -0.0 from 0.0, which a plain float
// comparison does not.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct BtlFormationWorkTest : ::testing::Test {
  void SetUp() override { set_up(); }
  void TearDown() override { btlFormationUseCalls(nullptr); }
};

TEST_F(BtlFormationWorkTest, TheAttachmentRuleSetsHeightOffsetAndCameraPull) {
  const float b[3] = {10.0f, 20.0f, 30.0f};
  const float id[4] = {0, 0, 0, 1};
  struct Case {
    const char* what;
    uint8_t height, dir;
    uint16_t value;
    float d, h;
    float want[3];
  } cases[] = {
      {"class 4, mode 8 with a value: the distance is the height", 4, 8, 300, 300, 50, {10, 300, 30}},
      {"class 4, mode 8 without a value: height 2.0", 4, 8, 0, 300, 50, {10, 2, 30}},
      {"class 2 (factor 1.0) over the base", 2, 8, 0, 70, 50, {10, 70, 30}},
      {"class 0 (factor -1.0), raised by the distance of a value", 0, 8, 40, 40, 50, {10, 10, 30}},
      {"class 3 (factor 1.5), mode 0 straight ahead by 100", 3, 0, 0, 100, 40, {10, 80, 130}},
      {"mode 10: pulled toward the camera in the ground plane by the larger of d and h", 1, 10, 0, 30, 50,
       {10, 20, -20}},
  };
  // The heights start from the base y of 20. Class 2 gives 20 + 1.0 * 50 = 70, class 0 gives 20 -
  // 50 + 40 = 10, and class 3 gives 20 + 1.5 * 40 = 80 while mode 0 moves z from 30 to 130.
  for (const Case& c : cases) {
    BtlFormationAttach a{0, c.height, c.dir, 0, c.value};
    // Filled with 9 so that a component the rule fails to write is noticed, the fourth one
    // included, which must come back as 0.
    float out[4] = {9, 9, 9, 9};
    btlFormationVuTransform(c.d, c.h, b, id, &a, out);
    // Mode 10 from (10, 20, 30) with the camera at (0, 500, -1000): w = (10, 0, 1030) normalised.
    if (c.dir == 10) {
      // The pull is the larger of 30 and 50. Subtracting 50 times the unit vector from camera to
      // point moves the point toward the camera, to about (9.51, 20, -20.00); y must stay bit for
      // bit the same.
      EXPECT_NEAR(out[0], 10.0f - 10.0f / 1030.05f * 50.0f, 1e-3f) << c.what;
      EXPECT_EQ(bits(out[1]), bits(20.0f)) << c.what;
      EXPECT_NEAR(out[2], 30.0f - 1030.0f / 1030.05f * 50.0f, 1e-3f) << c.what;
    } else {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(out[i]), bits(c.want[i])) << c.what << " " << i;
    }
    EXPECT_EQ(out[3], 0.0f) << c.what;
  }
  // Mode 2 turns the facing by 90 degrees about the up axis: the point lies 100 to that side.
  BtlFormationAttach side{0, 1, 2, 0, 0};
  float out[4];
  btlFormationVuTransform(100.0f, 0.0f, b, id, &side, out);
  SgtQuat q{0, 0, 0, 1};
  const SgV3d up{0, 1, 0}, fwd{0, 0, 1};
  // The expected direction is built with the engine's own quaternion functions, so the turn's sign
  // follows their convention. The check on the absolute value separately makes sure that the full
  // 100 went into x.
  qzsg_SgtQuatRotate(&q, &up, 90.0f, CombinePostConcat);
  SgV3d f{};
  qzsg_SgtQuatTransformVectors(&f, &fwd, 1, &q);
  EXPECT_NEAR(std::abs(out[0] - 10.0f), 100.0f, 1e-3f);
  EXPECT_NEAR(out[0] - 10.0f, f.x * 100.0f, 1e-3f);
  EXPECT_NEAR(out[2], 30.0f, 1e-3f);
  EXPECT_EQ(out[1], 20.0f);
  // Mode 9 at the camera itself: a zero pull vector stays zero.
  BtlFormationAttach pull{0, 1, 9, 0, 0};
  // Point and camera coincide, so the pull has no length to normalise by. Dividing by it would
  // give NaN, while the expected result is the point itself.
  const float at_camera[3] = {0.0f, 500.0f, -1000.0f};
  btlFormationVuTransform(100.0f, 50.0f, at_camera, id, &pull, out);
  EXPECT_EQ(vec(out, 4), "0,500,-1000,0");
}

TEST_F(BtlFormationWorkTest, NodesGetTheirTreeAtTheirStartFrameAndArePlacedFromTheNextUpdate) {
  // The third node has type 0xFE. It gets a tree address like the others, so a clone of 1B00020
  // would show up in the log if the update took it for a normal node.
  plant_set(0, {make_node(0, 4, 8, 300, 0), make_node(0, 1, 8, 0, 1), BtlFormationNode{0xFE, {}, 0, {}, 0, 0, {}}});
  qz_guest_ptr<BtlUnit>(kUnitA)->pos[0] = 40.0f;
  const GuestAddress w = btlFormationCreateWork(kSet, 0, kUnitA, kUnitA, 0);
  auto* work = qz_guest_ptr<BtlFormationWork>(w);
  EXPECT_EQ(func_002ba3a0(w), 0);
  EXPECT_EQ(made, (std::vector<std::string>{"pair 1E10000 1E10000", "clone 1B00000"}));
  EXPECT_EQ(work->frame, 1);
  EXPECT_EQ(work->snapPos[0], 40.0f);
  EXPECT_EQ(work->snapRadius, 50.0f);
  EXPECT_EQ(work->snapHeight, 200.0f);
  made.clear();
  qz_guest_ptr<BtlUnit>(kUnitA)->pos[0] = 80.0f;  // the snapshot is not refreshed
  func_002ba3a0(w);
  // Kind 0, class 4 and mode 8 with value 300: (snapshot x, 300, z); the yaw of the facing, 0.
  EXPECT_EQ(made, (std::vector<std::string>{"pair 1E10000 1E10000", "place 1C00100 40,300,0,0",
                                            "rotate 1C00100 0,0,0,1", "colour 1C00100 FFFFFFFF",
                                            "advance 1C00100", "clone 1B00010"}));
  // Faded to alpha 0: nothing moves and the frame is not counted; frozen answers 1.
  made.clear();
  work->color = 0x00FFFFFFu;
  EXPECT_EQ(func_002ba3a0(w), 0);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(work->frame, 2);
  // Alpha is made opaque again first, so that the answer 1 comes from the frozen flag and not from
  // the faded case, which answers 0.
  work->color = 0xFF000000u;
  work->workFlags = kBtlWorkFrozen;
  EXPECT_EQ(func_002ba3a0(w), 1);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(work->frame, 2);
}

TEST_F(BtlFormationWorkTest, RandomGatedNodesRunOnlyInCleanPartOneWorksWithAHighRoll) {
  // The same gated node goes into both parts, which leaves the part number and the work flags as
  // the only differences between the cases.
  plant_set(0, {make_node(12, 1, 8, 0, 0, 1)});
  plant_set(1, {make_node(12, 1, 8, 0, 0, 1)});
  struct Case {
    int part;
    uint32_t flags;
    bool runs;
  } cases[] = {{0, 0, false}, {1, 0, true}, {1, 0x2, false}, {1, 0x10, false}, {1, 0x20, true}};
  for (const Case& c : cases) {
    made.clear();
    const GuestAddress w = btlFormationCreateWork(kSet, static_cast<uint16_t>(c.part), kUnitA, kUnitB, c.flags);
    func_002ba3a0(w);
    // The second update is needed because the first one only clones the tree; a node that runs
    // leaves its "place" line here.
    func_002ba3a0(w);
    const bool placed = std::find_if(made.begin(), made.end(), [](const std::string& s) {
                          return s.rfind("place", 0) == 0;
                        }) != made.end();
    EXPECT_EQ(placed, c.runs) << c.part << " " << c.flags;
  }
}

TEST_F(BtlFormationWorkTest, SnapshotsScaleHelperPointsAndSideCentresFollowTheirKinds) {
  BtlUnit* a = qz_guest_ptr<BtlUnit>(kUnitA);
  BtlUnit* b = qz_guest_ptr<BtlUnit>(kUnitB);
  a->pos[2] = -300.0f;
  b->pos[2] = 300.0f;
  plant_set(0, {make_node(1, 1, 8, 7), make_node(9, 1, 8, 4), make_node(3, 2, 8, 0), make_node(8, 1, 8, 2)});
  qz_guest_ptr<BtlFormationSet>(kSet)->parts[0].scaleSource = 1;
  // No model yet: kind 1 takes the live sphere centre, kind 9 too, kind 8 turns by the identity.
  const GuestAddress w = btlFormationCreateWork(kSet, 0, kUnitA, kUnitB, 0);
  func_002ba3a0(w);
  EXPECT_EQ(made, (std::vector<std::string>{"face 0,100,-300 0,100,300", "pair 1E10000 1E11000",
                                            "clone 1B00000", "scale 1C00100 0.937500", "clone 1B00010",
                                            "clone 1B00020", "clone 1B00030"}));
  made.clear();
  // Moved after the snapshot was taken. An x of 5 in the lines below therefore means the live
  // sphere centre was used, and an x of 0 means the snapshot.
  a->pos[0] = 5.0f;
  func_002ba3a0(w);
  const std::vector<std::string> without_model = {
      "pair 1E10000 1E11000",
      "place 1C00100 5,100,-300,0", "rotate 1C00100 0,0,0,1", "colour 1C00100 FFFFFFFF", "advance 1C00100",
      "place 1C00200 5,100,-300,0", "rotate 1C00200 0,0,0,1", "colour 1C00200 FFFFFFFF", "advance 1C00200",
      // Kind 3 of a party member: the enemy side's centre raised by half its top, no value: its radius.
      "group 2 0 0", "place 1C00300 10,150,20,0", "rotate 1C00300 0,0,0,1", "colour 1C00300 FFFFFFFF",
      "advance 1C00300",
      "place 1C00400 5,100,-300,0", "rotate 1C00400 0,0,0,1", "colour 1C00400 FFFFFFFF", "advance 1C00400"};
  EXPECT_EQ(made, without_model);

  // With a model: kind 1 uses the helper point and matrix; kind 9 the model in slot 0 (brought up
  // to date first); kind 8 with slot 1 empty refreshes the own model and produces no rotation.
  a->state |= kBtlUnitStateModel;
  a->model = kModel;
  // Fills slot 0 only, so kind 9 finds an attached model while kind 8, which asks for slot 1,
  // still finds none.
  qz_guest_write32(kModel + 952, kAttached);
  made.clear();
  func_002ba3a0(w);
  const std::vector<std::string> with_model = {
      "pair 1E10000 1E11000",
      // The identity helper matrix converts to the quaternion (0, 0, 0, -1).
      "helper 1E20000 7", "place 1C00100 1,2,3,0", "matrix 1E20000 7", "rotate 1C00100 0,0,0,-1",
      "colour 1C00100 FFFFFFFF", "advance 1C00100",
      "refresh 1E21000", "helper 1E21000 4", "place 1C00200 1,2,3,0", "matrix 1E21000 4", "rotate 1C00200 0,0,0,-1",
      "colour 1C00200 FFFFFFFF", "advance 1C00200",
      "group 2 0 0", "place 1C00300 10,150,20,0", "rotate 1C00300 0,0,0,1", "colour 1C00300 FFFFFFFF",
      "advance 1C00300",
      "refresh 1E20000", "helper 1E20000 2", "place 1C00400 1,2,3,0", "colour 1C00400 FFFFFFFF",
      "advance 1C00400"};
  EXPECT_EQ(made, with_model);
  // A model without the helper: the snapshot's sphere centre, and the identity.
  helper_found = false;
  made.clear();
  func_002ba3a0(w);
  EXPECT_EQ(made[1], "helper 1E20000 7");
  // The unit stands at x = 5 by now, so the 0 shows the fallback is the stored position. Entry 3,
  // skipped here, is the refused matrix request.
  EXPECT_EQ(made[2], "place 1C00100 0,0,-300,0");  // snapshot pos (0, 0, -300), offset 0
  EXPECT_EQ(made[4], "rotate 1C00100 0,0,0,1");
}

TEST_F(BtlFormationWorkTest, ABossRowReplacesTheSnapshotGeometryAndRefreshFlagsRetakeIt) {
  // The entries used are 30 as the y offset, 400 as the height and 120 as the radius; they take
  // the place of the unit's own 200 and 50.
  int16_t row[5] = {0, 30, 0, 400, 120};
  std::memcpy(qz_g2h(kRow), row, sizeof row);
  boss_row = kRow;
  plant_set(0, {make_node(0, 1, 8, 0)});
  // Set on part 1 although the work runs part 0, since the refresh is timed by part 1's switch
  // frame. The updates see frames 0, 1 and 2, so the third one retakes the snapshot.
  qz_guest_ptr<BtlFormationSet>(kSet)->parts[1].switchFrame = 2;
  put_unit(kUnitB, kBtlSideEnemy);
  BtlUnit* a = put_unit(kUnitA, kBtlSideEnemy);
  const GuestAddress w = btlFormationCreateWork(kSet, 0, kUnitA, kUnitB, kBtlWorkRefreshAtSwitch);
  auto* work = qz_guest_ptr<BtlFormationWork>(w);
  func_002ba3a0(w);
  EXPECT_EQ(vec(work->snapOffset), "0,30,0");
  EXPECT_EQ(work->snapHeight, 400.0f);
  EXPECT_EQ(work->snapRadius, 120.0f);
  // Both enemies: the first unit's own rotation, no facing asked.
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& s) { return s.rfind("face", 0) == 0; }), 0);
  // Without the row the retaken snapshot falls back to the unit's own geometry, which is why the
  // height ends at 200.
  boss_row = 0;
  a->pos[0] = 70.0f;
  func_002ba3a0(w);
  EXPECT_EQ(work->snapPos[0], 0.0f);  // frame 1: kept
  func_002ba3a0(w);
  EXPECT_EQ(work->snapPos[0], 70.0f);  // frame 2, part 1's switch frame: retaken
  EXPECT_EQ(work->snapHeight, 200.0f);
}

TEST_F(BtlFormationWorkTest, DrawingQueuesTheTreesAtTheCurrentLayerOrUnderTheLightBlockInLayerFour) {
  // The second node starts at frame 5 and has no tree after one update, so drawing must pass over
  // it and queue one tree only.
  plant_set(0, {make_node(0, 1, 8, 0), make_node(0, 1, 8, 0, 5)});
  struct Case {
    uint32_t flags;
    std::vector<std::string> want;
  } cases[] = {
      {0, {"queue 1C00100"}},
      {kBtlWorkNotDrawn, {}},
      {kBtlWorkLitLayer, {"lights 957100", "layer 4", "queue 1C00100", "layer 1"}},
  };
  for (const Case& c : cases) {
    // Each case creates a new work; starting the numbers over lets all of them expect the same
    // tree, 1C00100.
    next_tree = 0x1C00000;
    const GuestAddress w = btlFormationCreateWork(kSet, 0, kUnitA, kUnitA, c.flags);
    func_002ba3a0(w);
    // Drops the update's lines so that the comparison sees the drawing alone. In the lit case the
    // lights and layer 4 must come before the queued tree, and the old layer after it.
    made.clear();
    func_002ba900(w);
    EXPECT_EQ(made, c.want) << c.flags;
  }
}

}  // namespace
