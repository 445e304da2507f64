// Card node poses, the per-frame node update and the drawing: the six poses of every card (move,
// sway, shown position, turn, wobble, shown rotation), the flip programs, the shine effect, the
// moving gloss light and the cards' opacity, and the draw of the cards farthest first.
#include <cstring>

#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_res.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"

// Departure: the axis's place in the executable's data is not known; the up axis, a choice.
const float* sflCardTurnAxis() {
  qzpc_unknown_place("the card turn axis (sflCardTurnAxis)", "(0, 1, 0), a choice");
  return kSflCardTurnAxisDefault;
}

namespace {

constexpr const char* kSource = "Main/Social/sfl_card";
constexpr float kPi = 3.14159265358979f;
constexpr int32_t kShinePhases = 90;
constexpr int32_t kShineLayer = 5;

// The entries fill the struct by position, so their order has to follow the field order of
// SflCardRenderCalls.
const SflCardRenderCalls kOwnCalls = {FUN_0034fcd0,           sflResGetBaseDataFile, mdlEffectSetPackedColor,
                                      FUN_0034ff70,           mdlEffectSetChildPositionVec,
                                      mdlEffectSetEulerRotation, FUN_0034fd30,       func_0034fd70,
                                      pscModelDraw,           sflCardTurnAxis};
const SflCardRenderCalls* sCalls = &kOwnCalls;

// These sums, differences and quotients go through the ee_float helpers, while products in this
// file use the plain operator.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

// Guest address 0 stands for no node, which is how the list walks find their end.
SflCardNode* node_at(GuestAddress a) { return a ? qz_guest_ptr<SflCardNode>(a) : nullptr; }

// The main camera's position from its frame's world matrix; the origin without one.
SgV3d camera_position() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Mend: without a main camera (or its frame) the cards are seen from the origin.
  if (!camera || !camera->frame) return {0.0f, 0.0f, 0.0f};
  return qz_guest_ptr<SgFrame>(camera->frame)->ltm.pos;
}

// A half turn about the axis as a quaternion.
void half_turn(const SgV3d& axis, float* out) {
  SgtQuat q{};
  qzsg_SgtQuatRotate(&q, &axis, 180.0f, CombineReplace);
  std::memcpy(out, &q, sizeof q);
}

// Each pose set up in sflCardInitNodePose or sflCardBeginRender passes through here after its own
// setup call.
void start(GcPose* pose) {
  gcPoseRegister(pose);
  gcPose0024f090(pose);
}

void set_colour(SflCardNode* card, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t rgba[4] = {r, g, b, a};
  pscPanelSetColor(&card->model, rgba);
}

// Copies a node's P and Q values into a card's model.
void place(SflCardNode* card, SflCardNode* from) {
  // A lone card passes itself as both arguments. A closed pile passes its first card and itself,
  // so that the card follows the pile's motion and not its own.
  float p[3], q[4];
  gcPoseGetPosition(&from->position, p);
  gcPoseGetRotation(&from->rotation, q);
  pscModelSetSpritePosition(&card->model, p);
  pscModelSetSpriteRotation(&card->model, q);
}

// True just for a node still flagged as moving whose move pose has finished, so a node at rest
// gives false and callers can clear the flag at the moment of arrival.
bool stopped(SflCardNode* n) { return (n->flags & kSflNodeMoving) && gcPose00250b90(&n->move) == 0; }

void flip(SflCardNode* n) {
  // The frame is counted before t is taken, so a program of 12 frames runs from 1/12 to exactly 1
  // and its last step lands on the end value.
  n->flipFrame += 1;
  // Mend: a flip length of 0 or less ends the program at once instead of dividing by it.
  const float t = n->flipLength > 0 ? div(static_cast<float>(n->flipFrame), static_cast<float>(n->flipLength)) : 1.0f;
  switch (n->flipKind) {
    // A closing pile calms its cards: the sway and wobble of each child shrink to 0 as t reaches
    // 1. Child entries can be null, hence the test in the loop.
    case 0: {
      SflCardNode* children[kSflCardLeaves] = {};
      int32_t count = 0;
      sflCard00259190(n, children, &count);
      for (SflCardNode* c : children)
        if (c) sflCardSetSwayScales(c, sub(1.0f, t));
      break;
    }
    // The reverse for a card released from an opened pile: its sway grows from near 0 back to
    // full.
    case 1: sflCardSetSwayScales(n, t); break;
    // Kind 2 fades the shine out and kind 3 fades it in. Frame 3 of 12 gives t = 0.25, so kind 2
    // stores 192 and kind 3 stores 64.
    case 2: n->shineAlpha = qzpc_ee_ftoi(256.0f * sub(1.0f, t)); break;
    case 3: n->shineAlpha = qzpc_ee_ftoi(256.0f * t); break;
    default: break;
  }
  // The flag falls after the last value has been applied. A length of 0 or less counts as t = 1
  // and ends in the same call.
  if (n->flipFrame == n->flipLength || n->flipLength <= 0) n->flags &= ~kSflNodeFlipping;
}

}  // namespace

// Null puts the built-in table back. The pointer itself is kept, so a table passed in has to
// outlive its use.
void sflCardUseRenderCalls(const SflCardRenderCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

// Scales sway and wobble together and then evaluates the shown poses at once, so that the new
// scale is visible in whatever reads them next.
void sflCardSetSwayScales(SflCardNode* n, float scale) {
  gcPose0024f2c0(&n->sway, scale);
  gcPose00250ef0(&n->wobble, scale);
  sflCardEvaluateShown(n);
}

// Refreshes the two shown poses from their sources: position takes move and sway, rotation takes
// turn and wobble, as wired in sflCardInitNodePose.
void sflCardEvaluateShown(SflCardNode* n) {
  gcPose00251030(&n->position);
  func_0024dc90(&n->position);
  gcPose00251030(&n->rotation);
  func_0024dc90(&n->rotation);
}

// The horizontal place depends on both the slot and the number of slots, so a changed count shifts
// cards whose slot stayed the same. The height is raised by 100 after the conversion.
void sflCardBuildPosition(float* out, int32_t slot, PscModel* model, int32_t count) {
  const float point[2] = {func_0020c660(slot, count), 184.0f};
  func_0020c400(nullptr, point, pscModelPanelScale(model, 90.0f), out);
  out[1] = add(out[1], 100.0f);
}

// Takes no slot or count, so any card given to it ends at the same central point. The panel scale
// argument is 200 here against 90 for a card in the row.
void sflCardBuildFixedPosition(float* out, PscModel* model) {
  const float point[2] = {320.0f, 184.0f};
  func_0020c400(nullptr, point, pscModelPanelScale(model, 200.0f), out);
  out[1] = add(out[1], 100.0f);
}

// Prepares the model of a single card, then wires the poses of cards and piles alike. Kind, slot,
// values and flags must be set beforehand, since they choose the panel, the place and whether a
// shine effect is made.
void sflCardInitNodePose(SflCardNode* node) {
  node->flags |= kSflNodePosed;
  // A pile has no panel of its own to place, so it starts at the origin. The close action sets its
  // real position after this call.
  float at[3] = {0.0f, 0.0f, 0.0f};
  if (!(node->flags & kSflNodePile)) {
    PscModel* m = &node->model;
    switch (node->kind) {
      case kSflCardSemblan:
        sflDataSetupLayoutPanel(m);
        func_0020c590(m, node->valueA);
        if (node->flags & kSflNodeMarker) pscModel0020d6c0(m);
        break;
      case kSflCardSuit:
        sflDataSetupFramePanel(m);
        func_0020c5f0(m, node->valueA, node->valueB);
        break;
      case kSflCardBlank: sflDataSetupQuadPanel(m); break;
      default: Q_Assert(kSource, 0); break;
    }
    const float ten[3] = {10.0f, 10.0f, 10.0f};
    pscModelSetSpriteScale(m, ten);
    // The count is read at the time of the call, so the top-level list should already be complete
    // when cards are posed.
    sflCardBuildPosition(at, node->slot, m, sflCardGetRootCount());
    pscModelSetSpritePosition(m, at);
    float q[4];
    half_turn({0.0f, 1.0f, 0.0f}, q);
    pscModelSetSpriteRotation(m, q);
    func_0020cd50(m, &node->gloss);
  }
  gcPose0024fd80(&node->move);
  gcPoseSetPosition(&node->move, at);
  start(&node->move);
  gcPose0024fd20(&node->sway);
  start(&node->sway);
  gcPose0024fd40(&node->position);
  // The shown position has the travel as source 0 and the sway as source 1, which lets the sway be
  // scaled without disturbing the travel.
  gcPose002503f0(&node->position, 0, &node->move);
  gcPose002503f0(&node->position, 1, &node->sway);
  start(&node->position);
  gcPose0024fe00(&node->turn);
  // Without an axis (a stand-in may give none) the turn keeps the selector's value.
  if (const float* axis = sCalls->turn_axis()) {
    float q[4];
    // With the up axis this half turn matches the angle pi from which sflCardPrepareNodes starts
    // turning the cards.
    half_turn({axis[0], axis[1], axis[2]}, q);
    gcPoseSetRotation(&node->turn, q);
  }
  start(&node->turn);
  gcPose0024fe20(&node->wobble);
  start(&node->wobble);
  gcPose0024fdc0(&node->rotation);
  start(&node->rotation);
  gcPoseSetRotationVectorElement(&node->rotation, 0, &node->turn);
  gcPoseSetRotationVectorElement(&node->rotation, 1, &node->wobble);
  if (node->flags & kSflNodeShining) {
    void* tree = sCalls->make_effect(sCalls->base_data_file(0));
    // A failed effect is stored as 0, and sflCardUpdateNode tests for that before it places any
    // shine.
    node->shineEffect = tree ? qz_h2g(tree) : 0;
    node->shineAlpha = kSflCardFullAlpha;
  }
  node->alpha = kSflCardFullAlpha;
}

void sflCardBeginRender() {
  SflCardWork* w = sflCardWork();
  if (!w) {
    Q_Assert(kSource, 0);
    return;
  }
  // The poses of all listed nodes are built before the rendering flag is raised, because
  // sflCardUpdate and sflCardDraw rely on them once they see it.
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next)) sflCardInitNodePose(n);
  // Starting again at 0 also restarts the path of the gloss light, which is computed from this
  // counter.
  w->frameCounter = 0;
  gcPose0024fe00(&w->spin);
  start(&w->spin);
  w->flags |= kSflCardRendering;
}

// Releases the spin pose started by sflCardBeginRender. With the flag cleared, sflCardUpdate stops
// before its node work and sflCardDraw returns at once.
void sflCardEndRender() {
  SflCardWork* w = sflCardWork();
  if (!w) {
    Q_Assert(kSource, 0);
    return;
  }
  gcPoseUnregister(&w->spin);
  w->flags &= ~kSflCardRendering;
}

// Expects a top-level node and treats the children of a pile along with it. The flip and the
// motion flags come first, then the poses are copied into the models, and shine and opacity follow
// from the settled state.
void sflCardUpdateNode(SflCardNode* n) {
  SflCardWork* w = sflCardWork();
  if (!w) {
    Q_Assert(kSource, 0);
    return;
  }
  const bool shines = (n->flags & kSflNodeShining) != 0;
  if (shines) n->shinePhase = (n->shinePhase + 1) % kShinePhases;

  SflCardNode* shown[kSflCardLeaves] = {};
  int32_t count = 0;
  sflCardCollectLeaves(n, shown, &count);

  // The gloss light circles the table every 300 frames and rises and falls every 80.
  const float f = static_cast<float>(w->frameCounter);
  // t1 makes one negative turn in 300 frames and t2 one positive turn in 80. Frame 150 gives t1 =
  // -pi and frame 40 gives t2 = pi, and the joint path repeats after 1200 frames.
  const float t1 = div(f, 300.0f) * -2.0f * kPi;
  const float t2 = add(div(f, 80.0f), div(f, 80.0f)) * kPi;
  const float light[3] = {func_0052e878(t1) * -1000.0f, add(func_0052e6d8(t2) * 100.0f, 120.0f),
                          add(func_0052e6d8(t1) * -200.0f, 360.0f)};
  for (int32_t i = 0; i < count; ++i) std::memcpy(shown[i]->gloss.light, light, sizeof light);

  // Runs before the poses are copied below, so a changed sway scale reaches the model in the same
  // frame.
  if (n->flags & kSflNodeFlipping) flip(n);

  if (!(n->flags & kSflNodePile)) {
    if (stopped(n)) n->flags &= ~kSflNodeMoving;
    place(n, n);
    func_0020ac90(&n->model);
  } else {
    SflCardNode* children[kSflCardLeaves] = {};
    int32_t c = 0;
    sflCard00259190(n, children, &c);
    // A pile that is no longer spread travels as one body, so its own move pose alone decides when
    // it has arrived.
    if (!(n->flags & kSflNodeSpread)) {
      if (stopped(n)) n->flags &= ~kSflNodeMoving;
    } else {
      // Spread and moving belong together: the close action sets both on the new pile, and both
      // are cleared below in one step.
      if (!(n->flags & kSflNodeMoving)) Q_Assert(kSource, 0);
      bool moving = false;
      for (SflCardNode* child : children) {
        if (!child) continue;
        if (stopped(child)) child->flags &= ~kSflNodeMoving;
        moving = moving || (child->flags & kSflNodeMoving);
      }
      // The pile counts as closed when its last child has arrived. One child still under way keeps
      // the whole pile spread.
      if (!moving) n->flags &= ~(kSflNodeSpread | kSflNodeMoving);
    }
    // A pile that closed just now shows its first card only.
    sflCardCollectLeaves(n, shown, &count);
    if (!(n->flags & kSflNodeSpread)) {
      if (count > 0) place(shown[0], n);
    } else {
      // While the pile is spread, each shown card still follows the poses of its own child node.
      for (int32_t i = 0; i < count; ++i)
        if (children[i]) place(shown[i], children[i]);
    }
    for (int32_t i = 0; i < count; ++i) func_0020ac90(&shown[i]->model);
  }

  // Mend: a shining card whose effect could not be made places none.
  if (shines && n->shineAlpha != 0 && n->shineEffect) {
    void* tree = qz_g2h(n->shineEffect);
    const SgV3d eye = camera_position();
    for (int32_t i = 0; i < count; ++i) {
      float p[3];
      gcPoseGetPosition(&n->position, p);
      p[1] = sub(p[1], 50.0f);
      // The unit vector from the eye to the effect's point pushes the shine one unit farther away,
      // behind the card. With the eye at the origin and a card at (0, 50, 500), the shine lands at
      // (0, 0, 501).
      SgV3d d = {sub(p[0], eye.x), sub(p[1], eye.y), sub(p[2], eye.z)};
      qzsg_SgV3dNormalize(&d, &d);
      // Scales 0 to 256 down to 0 to 255, so a full 256 becomes 255 and does not wrap to 0 in the
      // byte. A value of 128 becomes 127.
      const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(n->shineAlpha * 255 / 256)};
      sCalls->effect_color(tree, rgba);
      sCalls->effect_scale(tree, 1.2f);
      const float at[3] = {add(p[0], d.x), add(p[1], d.y), add(p[2], d.z)};
      sCalls->effect_position(tree, at);
      sCalls->effect_euler(tree, -0.0f, 0.0f, 0.0f);
      // Colour, scale, position and angles are all handed over before the effect is advanced and
      // queued.
      sCalls->effect_advance(tree);
      sCalls->effect_queue(tree, kShineLayer);
    }
  }

  // Table and card opacity multiply. Both at 128 leave a quarter, 63.75 before the conversion to a
  // whole number.
  const float global = div(static_cast<float>(w->globalAlpha), 256.0f) * 255.0f;
  for (int32_t i = 0; i < count; ++i) {
    SflCardNode* c = shown[i];
    const float a = global * div(static_cast<float>(c->alpha), 256.0f);
    set_colour(c, 255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(a)));
    // Mend: only a suit card has a shade; on another kind the store would land in its face quads.
    if (shines && c->model.kind == kPscKindSuit) pscModel0020d770(&c->model, 1.0f);
  }
}

// Uses the model positions that sflCardUpdateNode wrote, so the update has to run first for the
// order to fit the frame. A missing work area is no error here.
void sflCardDraw() {
  SflCardWork* w = sflCardWork();
  if (!w || !(w->flags & kSflCardRendering)) return;
  const SgV3d eye = camera_position();
  int32_t n = sflCardGetRootCount();
  if (n > kSflCardLeaves) n = kSflCardLeaves;
  int32_t order[kSflCardLeaves];
  float distance[kSflCardLeaves];
  for (int32_t i = 0; i < n; ++i) {
    order[i] = i;
    // A slot without a node or card keeps distance 0, sorts towards the end and draws nothing.
    distance[i] = 0.0f;
    SflCardNode* node = sflCardFindNodeByIndex(i);
    if (!node) continue;
    SflCardNode* shown[kSflCardLeaves] = {};
    int32_t count = 0;
    sflCardCollectLeaves(node, shown, &count);
    if (count < 1) continue;
    // The first shown card alone gives the distance of a whole pile.
    const float* p = shown[0]->model.position;
    const SgV3d d = {sub(p[0], eye.x), sub(p[1], eye.y), sub(p[2], eye.z)};
    distance[i] = qzsg_SgV3dLength(&d);
  }
  // Distances 300, 500 and 400 give the slot order 1, 2, 0. The strict comparison leaves equal
  // distances in slot order, so ties do not flicker between frames.
  for (int32_t pass = 0; pass < n - 1; ++pass)
    for (int32_t i = 0; i + 1 < n; ++i)
      if (distance[i] < distance[i + 1]) {
        std::swap(distance[i], distance[i + 1]);
        std::swap(order[i], order[i + 1]);
      }
  for (int32_t i = 0; i < n; ++i) {
    SflCardNode* node = sflCardFindNodeByIndex(order[i]);
    if (!node) continue;  // Mend: a slot without a node draws nothing.
    SflCardNode* shown[kSflCardLeaves] = {};
    int32_t count = 0;
    sflCardCollectLeaves(node, shown, &count);
    for (int32_t k = 0; k < count; ++k) sCalls->draw_model(&shown[k]->model);
  }
}

// Tints the shown cards: factor 0 gives white, factor 1 gives (255, 153, 185), and alpha takes the
// red value, 255. The next sflCardUpdateNode writes white again, so a lasting tint must be applied
// after each update.
void sflCardApplyGlobalAlpha(float factor, SflCardNode* node) {
  const uint8_t r = static_cast<uint8_t>(qzpc_ee_ftoi(add(0.0f * factor, 255.0f)));
  const uint8_t g = static_cast<uint8_t>(qzpc_ee_ftoi(sub(255.0f, 102.0f * factor)));
  const uint8_t b = static_cast<uint8_t>(qzpc_ee_ftoi(sub(255.0f, 70.0f * factor)));
  SflCardNode* shown[kSflCardLeaves] = {};
  int32_t count = 0;
  sflCardCollectLeaves(node, shown, &count);
  for (int32_t i = 0; i < count; ++i) set_colour(shown[i], r, g, b, r);
}

// Gives the shown position, sway included, and not the bare move position. The buffer needs room
// for three floats.
void sflCardSetNodePos(int32_t slot, float* out) {
  // The lookup reports a slot without a top-level node; out is then left as it was.
  if (SflCardNode* n = sflCardFindNodeByIndex(slot)) gcPoseGetPosition(&n->position, out);
}
