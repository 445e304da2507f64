// Card node poses, update and drawing: the set-up of a round's cards and their six poses, the
// gloss light, the flip programs, the shine effect, the opacity, the tint, piles' shown cards and
// the draw order farthest first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../../sg/sg_objects_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/gc_pose.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_data.h"
#include "platform/runtime/ee_float.h"

namespace sfl_card_draw_test {

// Drives the card nodes' set-up, update and draw with the effect, model and pose-random calls
// replaced by recorders and fixed answers. The render calls write their arguments as text to
// gCalls, and drawn models go to gDrawn in order, so a test can compare a whole sequence at once.
// The fixture plants a camera and the work blocks. Tests add nodes, call sflCardBeginRender to
// give them models and poses, then update or draw them. The logs grow until cleared, so tests
// clear them before the step they want to look at.
std::vector<std::string> gCalls;
std::vector<const PscModel*> gDrawn;
int gAsserts = 0;
constexpr float kAxis[3] = {1, 0, 0};  // the stand-in of the game data's turn axis
GuestAddress gEffectImage = 0, gEffect = 0;

// std::to_string widens each byte to int, so 255 is logged as digits and not as a character.
std::string bytes(const uint8_t* c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}
// The entries are matched by position, so their order must follow the fields of
// SflCardRenderCalls. An unexpected image or scale is logged with a question mark, which makes the
// exact comparison of the log fail.
const SflCardRenderCalls kCalls = {
    [](const void* image) -> void* {
      gCalls.push_back(image == qz_g2h(gEffectImage) ? "make effect" : "make effect ?");
      return qz_g2h(gEffect);
    },
    [](int32_t n) -> const void* { return n == 0 ? qz_g2h(gEffectImage) : nullptr; },
    [](void*, const uint8_t* c) { gCalls.push_back("colour " + bytes(c)); },
    [](void*, float s) { gCalls.push_back(s == 1.2f ? "scale 1.2" : "scale ?"); },
    [](void*, const float* p) {
      // Three decimals are kept, so tiny float differences do not break the text comparison.
      char b[64];
      std::snprintf(b, sizeof b, "position %.3f,%.3f,%.3f", p[0], p[1], p[2]);
      gCalls.push_back(b);
    },
    [](void*, float x, float y, float z) {
      // The sign bit is read because -0 and +0 compare equal. Just the sign of x reaches the log,
      // not its size.
      gCalls.push_back(std::string("euler ") + (std::signbit(x) ? "-0" : "+0") + (y == 0 && z == 0 ? ",0,0" : ",?"));
    },
    [](void*) { gCalls.push_back("advance"); },
    [](void*, int32_t layer) { gCalls.push_back("queue " + std::to_string(layer)); },
    [](PscModel* m) { gDrawn.push_back(m); },
    [] { return kAxis; },
};
// Reports a 640 by 448 screen, which is where the half sizes 320 and 224 in the expected positions
// come from.
int square(int32_t* w, int32_t* h) {
  *w = 640, *h = 448;
  return 1;
}
// The card nodes' own calls with the effect's destroy left out (the effect is a planted block).
const SflCardCalls kNodeCalls = {gcPoseUnregister, [](GuestAddress) {}, [](int32_t, int32_t) {}, [](int32_t) {},
                                 [](int32_t, int32_t) {}, [](int32_t) {}};
const PscModelCalls kModelCalls = {[](int32_t, uint32_t) { return 1; }, [] { return 0; }, square};

// Owns the order in which the pose system, the card work and the replaced calls are put in place
// and taken down again.
class CardRender : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_modules();
    // The pose work is set up before the card work, because card nodes register their poses with
    // it.
    poses_ = qz_guest_ptr<GcPoseWork>(block(sizeof(GcPoseWork)));
    std::memset(static_cast<void*>(poses_), 0, sizeof(GcPoseWork));
    gcPoseInit(poses_);
    // A constant draw makes the sway and wobble poses the same on every run.
    gcPoseUseRandom([]() -> uint32_t { return 0x1234; });
    work_ = qz_guest_ptr<SflCardWork>(block(sizeof(SflCardWork)));
    std::memset(static_cast<void*>(work_), 0, sizeof(SflCardWork));
    sflCardInit(work_);
    sflCardUseRenderCalls(&kCalls);
    sflCardUseCalls(&kNodeCalls);
    pscModelUseCalls(&kModelCalls);
    sflDataUseCardLowerEdge([] { return -3.84f; });
    gCalls.clear(), gDrawn.clear(), gAsserts = 0;
    Q_AssertObserve([](const char*, int) { ++gAsserts; });
    gEffectImage = block(16), gEffect = block(16);
    // The main camera at (0, 0, -100) with a 0.5 x 0.35 view window.
    savedCamera_ = qz_guest_read32(kwln::kMainCamera);
    const GuestAddress camera = block(sizeof(SgCamera)), frame = block(sizeof(SgFrame));
    std::memset(qz_g2h(camera), 0, sizeof(SgCamera));
    std::memset(qz_g2h(frame), 0, sizeof(SgFrame));
    qz_guest_ptr<SgCamera>(camera)->frame = frame;
    qz_guest_ptr<SgCamera>(camera)->viewWindow = {0.5f, 0.35f};
    SgMatrix& m = qz_guest_ptr<SgFrame>(frame)->ltm;
    // An unrotated camera looking along +z, so a point on its axis lies z + 100 in front of the
    // eye.
    m.right = {1, 0, 0}, m.up = {0, 1, 0}, m.at = {0, 0, 1}, m.pos = {0, 0, -100};
    qz_guest_write32(kwln::kMainCamera, camera);
    // The float mode is held in an optional so that it starts after the set-up and ends first in
    // TearDown, and not with the fixture object itself.
    mode_.emplace();
  }
  void TearDown() override {
    mode_.reset();
    Q_AssertObserve(nullptr);
    qz_guest_write32(kwln::kMainCamera, savedCamera_);
    sflDataUseCardLowerEdge(nullptr);
    pscModelUseCalls(nullptr);
    sflCardUseRenderCalls(nullptr);
    // The cards shut down while kNodeCalls is still installed, so destroying a shine effect does
    // nothing to the planted block. The pose system goes after them, since the nodes still
    // unregister their poses.
    sflCardShutdown();
    sflCardUseCalls(nullptr);
    gcPoseUseRandom(nullptr);
    gcPoseShutdown();
    Objects::TearDown();
  }
  // Makes a pile of the three top-level nodes at slots 0..2, as closing them would.
  SflCardNode* pile_of_three(bool spread) {
    // Looked up before the pile is added and the slots are rewritten, while 0 to 2 still name the
    // three cards.
    SflCardNode* cards[3] = {sflCardFindNodeByIndex(0), sflCardFindNodeByIndex(1), sflCardFindNodeByIndex(2)};
    SflCardNode* pile = sflCardAddBlankNode();
    // A spread pile is also marked as moving, the state it has while its cards are still coming
    // in.
    pile->flags |= kSflNodePile | (spread ? kSflNodeSpread | kSflNodeMoving : 0);
    pile->slot = 0;
    for (int i = 0; i < 3; ++i) {
      cards[i]->flags |= kSflNodeChild;
      cards[i]->parent = qz_h2g(pile);
      // From here on the slot is the card's place within the pile, and the pile itself is the one
      // top-level slot.
      cards[i]->slot = i;
    }
    work_->slotCount = 1;
    return pile;
  }
  static void set_p(SflCardNode* n, float x, float y, float z) {
    const float v[3] = {x, y, z};
    gcPose0024fd10(&n->position);  // held, so the test's value stays
    gcPoseSetPosition(&n->position, v);
  }
  GcPoseWork* poses_ = nullptr;
  SflCardWork* work_ = nullptr;
  GuestAddress savedCamera_ = 0;
  std::optional<QzpcEeFloatModeScope> mode_;
};

TEST_F(CardRender, BeginRenderSetsUpEveryCardsModelAndItsSixLinkedPoses) {
  SflCardNode* semblan = sflCardAddSemblanNode(42);
  sflCard00255170(semblan);  // the marker: a silhouette
  SflCardNode* suit = sflCardAddSuitNode(3, 12);
  sflCard00255190(suit);  // shining
  SflCardNode* blank = sflCardAddBlankNode();
  // Any value but 0 would do: it shows that the start of rendering resets the counter.
  work_->frameCounter = 99;
  sflCardBeginRender();
  EXPECT_EQ(work_->flags & kSflCardRendering, kSflCardRendering);
  EXPECT_EQ(work_->frameCounter, 0);
  EXPECT_EQ(work_->spin.kind, kGcPoseRotation);
  EXPECT_EQ(work_->spin.q.mode, kGcRotTimed);
  EXPECT_NE(work_->spin.flags & kGcPoseActive, 0u);

  EXPECT_EQ(semblan->model.kind, kPscKindSemblan);
  EXPECT_EQ(semblan->model.semblan.semblanId, 42);
  // The marker put on by sflCard00255170 arrives in the model as the lowest flag bit.
  EXPECT_EQ(semblan->model.semblan.semblanFlags & 1, 1);
  EXPECT_EQ(suit->model.kind, kPscKindSuit);
  EXPECT_EQ(suit->model.suit.suit, 3);
  EXPECT_EQ(suit->model.suit.rank, 12);
  EXPECT_EQ(blank->model.kind, kPscKindBlank);
  // Exactly one effect is made, because the suit card is the only one of the three marked as
  // shining.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"make effect"}));
  EXPECT_EQ(suit->shineEffect, gEffect);
  EXPECT_EQ(suit->shineAlpha, 256);
  for (SflCardNode* n : {semblan, suit, blank}) {
    const std::string what = "slot " + std::to_string(n->slot);
    EXPECT_NE(n->flags & kSflNodePosed, 0u) << what;
    EXPECT_EQ(n->alpha, 256) << what;
    EXPECT_EQ(std::vector<float>(n->model.scale, n->model.scale + 3), (std::vector<float>{10, 10, 10})) << what;
    // The slot's place among three: screen x 160, 320, 480 at y 184, at the depth where the
    // card is 90 pixels wide, 100 higher.
    float want[3];
    // The function's own result is first checked against the projection worked out by hand, then
    // serves as the exact reference for the model and the pose.
    sflCardBuildPosition(want, n->slot, &n->model, 3);
    // 320 is half the screen width, 10 the model scale and 0.5 the view window's x: 19200 / 45
    // gives a depth of about 426.67.
    const double depth = 320.0 * 10 * 6 / (90 * 0.5);
    EXPECT_NEAR(want[2], depth, 1e-3) << what;
    // Slot 0 is at pixel 160: 0.5 x (1 - 159.5 / 320) x 426.67 is about 107. Slot 2, at pixel 480,
    // gives about -106.3, so x falls from left to right on the screen.
    EXPECT_NEAR(want[0], 0.5 * (1 - (160.0 * (n->slot + 1) - 0.5) / 320) * depth, 1e-2) << what;
    // The height comes to 0.35 x (1 - 183.5 / 224) x 426.67 = 27, and 100 more makes 127.
    EXPECT_NEAR(want[1], 0.35 * (1 - (184 - 0.5) / 224) * depth + 100, 1e-2) << what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(n->model.position[i], want[i]) << what;
      EXPECT_EQ(n->move.v3.value[i], want[i]) << what;
    }
    // A half turn about y on the model, about the game data's axis on R.
    EXPECT_NEAR(n->model.rotation[1], 1.0, 1e-6) << what;
    EXPECT_NEAR(n->model.rotation[3], 0.0, 1e-6) << what;
    // The turn's axis is kAxis, so a half turn has all its weight in the x part and none in the
    // last.
    EXPECT_NEAR(n->turn.q.value[0], 1.0, 1e-6) << what;
    EXPECT_NEAR(n->turn.q.value[3], 0.0, 1e-6) << what;
    // The model holds the address of the node's own gloss data, so that data lives exactly as long
    // as the node.
    EXPECT_EQ(n->model.glossMesh, qz_h2g(&n->gloss)) << what;
    EXPECT_NE(n->model.flags & kPscModelGloss, 0u) << what;
    // T timed, S sway, P = T + S, R timed, W sway, Q = R x W, all running.
    EXPECT_EQ(n->move.v3.mode, kGcPosTimed) << what;
    EXPECT_EQ(n->sway.v3.mode, kGcPosSway) << what;
    EXPECT_EQ(n->position.v3.mode, kGcPosSum) << what;
    EXPECT_EQ(n->position.v3.refs[0], qz_h2g(&n->move)) << what;
    EXPECT_EQ(n->position.v3.refs[1], qz_h2g(&n->sway)) << what;
    EXPECT_EQ(n->turn.q.mode, kGcRotTimed) << what;
    EXPECT_EQ(n->wobble.q.mode, kGcRotSway) << what;
    EXPECT_EQ(n->rotation.q.mode, kGcRotProduct) << what;
    EXPECT_EQ(n->rotation.q.refs[0], qz_h2g(&n->turn)) << what;
    EXPECT_EQ(n->rotation.q.refs[1], qz_h2g(&n->wobble)) << what;
    for (GcPose* p : {&n->move, &n->sway, &n->position, &n->turn, &n->wobble, &n->rotation})
      EXPECT_NE(p->flags & kGcPoseActive, 0u) << what;
  }
  EXPECT_EQ(gAsserts, 0);
  sflCardEndRender();
  EXPECT_EQ(work_->flags & kSflCardRendering, 0u);
}

TEST_F(CardRender, TheGlossLightCirclesWithTheFrameCounter) {
  SflCardNode* n = sflCardAddBlankNode();
  sflCardBeginRender();
  // The expected values fit x = -1000 sin(theta1), y = 120 + 100 cos(theta2) and z = 360 - 200
  // cos(theta1). At frame 75 that gives 1000, 120 + 92.388 = 212.388 and 360.
  struct Case {
    int32_t frame;
    // Frame 0 has a tolerance of 0 because both angles are 0 there and the result must be exact.
    float x, y, z, tolerance;
  };
  // At 75 frames theta1 is -pi/2 and theta2 is 15/8 pi (cos 0.92388); at 150, -pi and 15/4 pi.
  const Case cases[] = {{0, 0, 220, 160, 0}, {75, 1000, 212.388f, 360, 1e-2f}, {150, 0, 190.711f, 560, 1e-2f}};
  for (const Case& c : cases) {
    // The counter is written directly, so a single update is enough to see the light at that
    // frame.
    work_->frameCounter = c.frame;
    sflCardUpdateNode(n);
    EXPECT_NEAR(n->gloss.light[0], c.x, c.tolerance) << c.frame;
    EXPECT_NEAR(n->gloss.light[1], c.y, c.tolerance) << c.frame;
    EXPECT_NEAR(n->gloss.light[2], c.z, c.tolerance) << c.frame;
  }
}

TEST_F(CardRender, AFaceDownFlipOfTwelveFramesFadesTheShineOutOnItsTwelfthUpdate) {
  SflCardNode* n = sflCardAddSuitNode(0, 1);
  sflCard00255190(n);
  sflCardBeginRender();
  n->flags |= kSflNodeFlipping;
  // With the frame at 0 and a length of 12, each update takes one twelfth off the shine, and the
  // flip ends on the twelfth update.
  n->flipKind = 2, n->flipFrame = 0, n->flipLength = 12;
  for (int i = 1; i <= 11; ++i) sflCardUpdateNode(n);
  EXPECT_EQ(n->shineAlpha, 21);  // 256 x 1/12, truncated
  EXPECT_NE(n->flags & kSflNodeFlipping, 0u);
  // The first eleven updates logged their effect calls, so the log is emptied to show that the
  // twelfth makes none.
  gCalls.clear();
  sflCardUpdateNode(n);
  EXPECT_EQ(n->shineAlpha, 0);
  EXPECT_EQ(n->flags & kSflNodeFlipping, 0u);
  EXPECT_TRUE(gCalls.empty()) << "no shine effect at alpha 0";
  // Face up again: the shine and its effect come back, placed 50 below P and one unit further from the eye at (0, 0, -100).
  n->flags |= kSflNodeFlipping;
  // Starting at frame 5 of 6 lets a single update finish the flip and bring the alpha back to 256.
  n->flipKind = 3, n->flipFrame = 5, n->flipLength = 6;
  set_p(n, 0, 150, -50);
  sflCardUpdateNode(n);
  EXPECT_EQ(n->shineAlpha, 256);
  // P less 50 in y is (0, 100, -50), which lies (0, 100, 50) from the eye, a distance of about
  // 111.8. One unit along that line adds 0.894 to y and 0.447 to z, giving 100.894 and -49.553.
  const std::vector<std::string> want = {"colour 255,255,255,255", "scale 1.2", "position 0.000,100.894,-49.553",
                                         "euler -0,0,0",           "advance",   "queue 5"};
  EXPECT_EQ(gCalls, want);
  // The phase matches all thirteen updates, 11 + 1 + 1, including the one at alpha 0 that placed
  // no effect.
  EXPECT_EQ(n->shinePhase, 13);
  EXPECT_EQ(n->model.suit.shadeStrength, 1.0f);
}

TEST_F(CardRender, OpacityIsTheGlobalAlphaTimesTheCardsAndTheTintFollowsTheFactor) {
  SflCardNode* n = sflCardAddBlankNode();
  sflCardBeginRender();
  n->alpha = 128;
  sflCardUpdateNode(n);
  // An alpha of 256 is full, so 128 halves the opacity: 255 x 128 / 256 = 127.5, cut to 127.
  EXPECT_EQ(std::vector<int>(n->model.color, n->model.color + 4), (std::vector<int>{255, 255, 255, 127}));
  EXPECT_NE(n->model.flags & kPscModelColorChanged, 0u);
  struct Tint {
    float f;
    std::vector<int> rgba;
  };
  // Red stays at 255, while green loses 102 and blue 70 at a factor of 1. At 0.5 that is 255 - 51
  // = 204 and 255 - 35 = 220.
  for (const Tint& t : {Tint{0, {255, 255, 255, 255}}, Tint{0.5f, {255, 204, 220, 255}}, Tint{1, {255, 153, 185, 255}}}) {
    // The call writes all four colour bytes, so the opacity of 127 left by the update becomes 255
    // although the card's alpha is still 128.
    sflCardApplyGlobalAlpha(t.f, n);
    EXPECT_EQ(std::vector<int>(n->model.color, n->model.color + 4), t.rgba) << t.f;
  }
}

TEST_F(CardRender, AShiningSemblanCardKeepsItsFaceQuadsWhereASuitCardGetsFullShade) {
  SflCardNode* semblan = sflCardAddSemblanNode(7);
  SflCardNode* suit = sflCardAddSuitNode(1, 5);
  sflCard00255190(semblan);
  sflCard00255190(suit);
  sflCardBeginRender();
  sflCardUpdateNode(semblan);
  // Read after the first update and compared after the second, so that any shift added on each
  // update would show.
  const float y = semblan->model.semblan.overlay2.v[0].y;
  sflCardUpdateNode(semblan);
  EXPECT_EQ(semblan->model.semblan.overlay2.v[0].y, y);
  EXPECT_EQ(gAsserts, 0);
  sflCardUpdateNode(suit);
  // The suit card takes the other path: its shine is expressed as full shade strength, not through
  // the face quads.
  EXPECT_EQ(suit->model.suit.shadeStrength, 1.0f);
}

TEST_F(CardRender, SlotsAreDrawnFarthestFirstAndOnlyWhileRendering) {
  SflCardNode* cards[3] = {sflCardAddBlankNode(), sflCardAddBlankNode(), sflCardAddBlankNode()};
  // The nodes exist but rendering has not begun, so the draw must do nothing.
  sflCardDraw();
  EXPECT_TRUE(gDrawn.empty());
  sflCardBeginRender();
  const float distances[3] = {5, 9, 7};
  for (int i = 0; i < 3; ++i) {
    // The eye is at z = -100, so the cards stand at -95, -91 and -93. Positions are set after the
    // start of rendering, which would otherwise overwrite them with the slots' places.
    const float at[3] = {0, 0, -100 + distances[i]};
    pscModelSetSpritePosition(&cards[i]->model, at);
  }
  sflCardDraw();
  // Farthest first means the distances 9, 7, 5, which are the cards at slots 1, 2 and 0.
  EXPECT_EQ(gDrawn, (std::vector<const PscModel*>{&cards[1]->model, &cards[2]->model, &cards[0]->model}));
  float p[3] = {7, 7, 7};
  set_p(cards[2], 1, 2, 3);
  // Despite its name the call copies the position out of the node at that slot into p, where the
  // sevens would show that nothing was written.
  sflCardSetNodePos(2, p);
  EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{1, 2, 3}));
  sflCardSetNodePos(5, p);  // no node at that slot: reported, out untouched
  EXPECT_EQ(gAsserts, 1);
  EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{1, 2, 3}));
}

TEST_F(CardRender, AClosedPileShowsOneCardOnItsOwnPosesAndASpreadPileEachOnItsChilds) {
  SflCardNode* cards[3] = {sflCardAddBlankNode(), sflCardAddBlankNode(), sflCardAddBlankNode()};
  sflCardBeginRender();
  SflCardNode* pile = pile_of_three(false);
  // The pile was made after rendering began, so it needs its own poses before it can be updated.
  sflCardInitNodePose(pile);
  set_p(pile, 10, 20, 30);
  // Each child gets its own x, so the model positions show whether a card follows its pile or its
  // child.
  for (int i = 0; i < 3; ++i) set_p(cards[i], float(i), 0, 0);
  sflCardUpdateNode(pile);
  // A closed pile puts its first card's model on the pile's position and ignores the child's own,
  // which would be (0, 0, 0).
  EXPECT_EQ(std::vector<float>(cards[0]->model.position, cards[0]->model.position + 3), (std::vector<float>{10, 20, 30}));
  sflCardDraw();
  EXPECT_EQ(gDrawn, (std::vector<const PscModel*>{&cards[0]->model}));

  // Spread and moving, with one child still travelling: each card on its child's poses.
  pile->flags |= kSflNodeSpread | kSflNodeMoving;
  cards[1]->flags |= kSflNodeMoving;
  const float target[3] = {50, 0, 0};
  // A ten-frame move that has just begun keeps one child travelling, and that alone must hold the
  // pile open.
  gcPose00250500(&cards[1]->move, target, 10);
  sflCardUpdateNode(pile);
  EXPECT_NE(pile->flags & kSflNodeSpread, 0u);
  // The x values 0, 1 and 2 are those of the children. The pile's own place would give 10 for
  // each.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cards[i]->model.position[0], float(i)) << i;
  gDrawn.clear();
  sflCardDraw();
  EXPECT_EQ(gDrawn.size(), 3u);
  // Once no child moves any more the pile closes, and from that update on shows one card.
  gcPose00250480(&cards[1]->move);
  // The clock is taken before the closing update. If the hidden card were still animated in that
  // update, its clock would have moved on.
  const float clock = cards[1]->model.animClock;
  sflCardUpdateNode(pile);
  EXPECT_EQ(cards[1]->model.animClock, clock) << "a card no longer shown is not animated";
  // The update that closes the pile also clears the moving mark of the children that have arrived.
  EXPECT_EQ(cards[1]->flags & kSflNodeMoving, 0u);
  EXPECT_EQ(pile->flags & (kSflNodeSpread | kSflNodeMoving), 0u);
  EXPECT_EQ(gAsserts, 0);
}

}  // namespace sfl_card_draw_test
