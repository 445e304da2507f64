// The per-frame card update, the selection cursor over the cards and the card-game modes: the
// face-down turn, the reveal of the picked card, the skip, the lay-out fade-in, the return
// fade-out and the final spin.
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Social/card_game.h"
#include "Main/Social/sfl_card.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_card";
constexpr float kPi = 3.14159265358979f;
constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};
constexpr int32_t kTurnFrames = 12, kCentreFrames = 10;
constexpr int32_t kModeFaceDown = 0, kModeReveal = 1, kModeSkip = 2, kModeLayout = 3, kModeReturn = 4, kModeSpin = 5;
constexpr int32_t kSkipFadeFrames = 6, kSkipHoldFrames = 5, kLayoutFrames = 30, kReturnFrames = 16;
constexpr int32_t kSpinFadeFrames = 30, kSpinFrames = 90;
constexpr uint16_t kSides = kPadLeft | kPadRight;

// Asks for the table at each use, so calls replaced through sflCardUsePlayCalls take effect at
// once.
const SflCardPlayCalls& c() { return sflCardPlayCalls(); }

SflCardWork* bound() {
  SflCardWork* w = sflCardWork();
  if (!w) Q_Assert(kSource, 0);
  return w;
}

float fdiv(int32_t a, int32_t b) { return qzpc_ee_div(static_cast<float>(a), static_cast<float>(b)); }
// Maps 0 to 1 onto the 0 to 256 opacity scale that sflCardUpdateNode divides by 256.
int32_t alpha_of(float t) { return qzpc_ee_ftoi(t * 256.0f); }

// Turns a slot's card from one angle to the other over 12 frames with a shine flip program.
void turn(SflCardNode* n, float from, float to, int32_t flipKind) {
  gcPoseStartRotation(&n->turn, kUp, from, to, kTurnFrames);
  sflCardStartFlip(n, flipKind, kTurnFrames);
}

// Clears the frame count before raising the running flag, since step_mode counts from it. The
// extra flag is what the matching query function reports.
void start_mode(SflCardWork* w, int32_t mode, uint32_t flags) {
  w->modeFrame = 0;
  w->mode = mode;
  w->flags |= kSflCardModeRunning | flags;
}

void end_mode(SflCardWork* w, uint32_t flags) { w->flags &= ~(kSflCardModeRunning | flags); }

// Any slot other than `except` (-1: none) still turning.
bool turning(SflCardWork* w, int32_t except) {
  for (int32_t i = 0; i < w->slotCount; ++i) {
    if (i == except) continue;
    SflCardNode* n = sflCardFindNodeByIndex(i);
    if (n && gcPose00250e70(&n->turn)) return true;
  }
  return false;
}

void centre_position(SflCardNode* n, float* out) {
  SflCardNode* shown[kSflCardLeaves] = {};
  int32_t count = 0;
  sflCardCollectLeaves(n, shown, &count);
  // Mend: a pile without a card (never made by the actions) is placed by its own model.
  sflCardBuildFixedPosition(out, count > 0 ? &shown[0]->model : &n->model);
}

// Moves the cursor by one slot and wraps at the ends. A glide that reaches an end sets the
// direction lock: with five slots, left from 1 stops at 0, and a fresh press after release jumps
// to 4. Left wins when both sides are pressed.
void select(SflCardWork* w) {
  const HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  const uint16_t repeat = p.repeat | p.dirRepeat;
  const int32_t last = w->slotCount - 1;
  if (repeat & kPadLeft) {
    if (w->cursor > 0) {
      w->cursor -= 1;
      c().cursor_glide(w->cursor);
      if (w->cursor == 0) w->flags |= kSflCardDirectionLock;
    } else {
      w->cursor = last;
      c().cursor_jump(w->cursor);
    }
  } else if (repeat & kPadRight) {
    if (w->cursor >= last) {
      w->cursor = 0;
      c().cursor_jump(w->cursor);
    } else {
      w->cursor += 1;
      c().cursor_glide(w->cursor);
      if (w->cursor == last) w->flags |= kSflCardDirectionLock;
    }
  } else {
    return;
  }
  // Reached after any accepted press, even on a table of one card where the jump leads back to the
  // same slot.
  c().sound(0, 0, 0, 0);
}

// Runs before the nodes are updated, so the opacities and scales set here show in the same frame.
// The face-down mode has no step here and is ended by check_mode.
void step_mode(SflCardWork* w) {
  switch (w->mode) {
    case kModeReveal:
      // While the picked card travels to the centre its sway fades in ten steps, from 0.9 on the
      // first frame to 0 on the tenth.
      if (w->modeState == 2) {
        w->modeFrame += 1;
        const float t = fdiv(w->modeFrame, kCentreFrames);
        if (SflCardNode* n = sflCardGetCurrentNode()) sflCardSetSwayScales(n, qzpc_ee_sub(1.0f, t));
      }
      break;
    case kModeSkip:
      w->modeFrame += 1;
      if (w->skipPhase == 0) {
        w->globalAlpha = alpha_of(qzpc_ee_sub(1.0f, fdiv(w->modeFrame, kSkipFadeFrames)));
        // The shuffle waits for the frame on which opacity reaches 0, so the jump of the cards is
        // not seen.
        if (w->modeFrame == kSkipFadeFrames) {
          sflCardShuffleCards();
          w->skipPhase = 1;
          w->modeFrame = 0;
        }
      } else if (w->skipPhase == 1) {
        // Opacity stays 0 for these five frames. With six frames of fading on either side, the
        // skip takes 17 frames in all.
        if (w->modeFrame == kSkipHoldFrames) {
          w->skipPhase = 2;
          w->modeFrame = 0;
        }
      } else {
        w->globalAlpha = alpha_of(fdiv(w->modeFrame, kSkipFadeFrames));
        if (w->modeFrame == kSkipFadeFrames) end_mode(w, kSflCardSkipping);
      }
      break;
    case kModeLayout:
      w->modeFrame += 1;
      // Frame 15 of 30 gives 128, and the last frame leaves the full 256.
      w->globalAlpha = alpha_of(fdiv(w->modeFrame, kLayoutFrames));
      if (w->modeFrame == kLayoutFrames) end_mode(w, kSflCardLayoutFade);
      break;
    case kModeReturn:
      w->modeFrame += 1;
      // The mode ends with the table opacity at 0, and the cards stay invisible until something
      // raises it again.
      w->globalAlpha = alpha_of(qzpc_ee_sub(1.0f, fdiv(w->modeFrame, kReturnFrames)));
      if (w->modeFrame == kReturnFrames) end_mode(w, kSflCardReturnFade);
      break;
    case kModeSpin: {
      w->modeFrame += 1;
      const float t = fdiv(w->modeFrame, kSpinFadeFrames);
      // Over 30 frames every card but the picked one fades out, the coming target included.
      if (w->modeFrame <= kSpinFadeFrames) {
        const int32_t alpha = alpha_of(qzpc_ee_sub(1.0f, t));
        for (int32_t i = 0; i < w->slotCount; ++i)
          if (i != w->cursor)
            if (SflCardNode* n = sflCardFindNodeByIndex(i)) n->alpha = alpha;
      }
      if (w->modeFrame == kSpinFadeFrames) {
        // The old card is hidden before the cursor moves and the new one is shown after. If the
        // target is the picked card itself, it is back at full opacity within the same step.
        if (SflCardNode* n = sflCardGetCurrentNode()) n->alpha = 0;
        w->cursor = w->spinTarget;
        if (SflCardNode* n = sflCardGetCurrentNode()) {
          n->alpha = kSflCardFullAlpha;
          float at[3];
          // Puts the new card where the reveal left the picked one, at the centre with sway and
          // wobble at 0, so that the exchange has no jump.
          centre_position(n, at);
          gcPoseSetPosition(&n->move, at);
          gcPose0024f2c0(&n->sway, 0.0f);
          gcPose00250ef0(&n->wobble, 0.0f);
        }
      }
      if (SflCardNode* n = sflCardGetCurrentNode()) {
        float q[4];
        // The angle comes from one pose shared by both cards, so the spin runs on unbroken when
        // the card changes at frame 30. The shown poses are evaluated at once so that the node
        // update copies this angle.
        gcPoseGetRotation(&w->spin, q);
        gcPoseSetRotation(&n->turn, q);
        sflCardEvaluateShown(n);
      }
      if (w->modeFrame == kSpinFrames) end_mode(w, kSflCardFinalSpin);
      break;
    }
    default: break;
  }
}

// Runs after the node update and looks at the poses as they stand then. The timed modes end
// themselves in step_mode, so just the face-down turn and the reveal are judged here.
void check_mode(SflCardWork* w) {
  if (w->mode == kModeFaceDown) {
    if (!turning(w, -1)) end_mode(w, 0);
    return;
  }
  if (w->mode != kModeReveal) return;
  SflCardNode* picked = sflCardGetCurrentNode();
  if (!picked) return;  // the lookup has reported the empty slot
  switch (w->modeState) {
    case 0:
      // State 0 waits for the picked card's turn, and after it the other cards turn together.
      if (gcPose00250e70(&picked->turn)) return;
      for (int32_t i = 0; i < w->slotCount; ++i)
        if (i != w->cursor)
          if (SflCardNode* n = sflCardFindNodeByIndex(i)) turn(n, 0.0f, kPi, 3);
      w->modeState = 1;
      break;
    case 1: {
      // State 1 waits for those others, then sends the picked card to the centre. The frame count
      // restarts here because the sway fade in step_mode divides it by the ten frames of that
      // move.
      if (turning(w, w->cursor)) return;
      float at[3];
      centre_position(picked, at);
      gcPose00250500(&picked->move, at, kCentreFrames);
      if (!(w->flags & kSflCardQuietReveal)) c().sound(1, 0, 6, 15);
      w->modeFrame = 0;
      w->modeState = 2;
      break;
    }
    default:
      // State 2 lasts until the move to the centre has finished.
      if (!gcPose00250b90(&picked->move)) end_mode(w, 0);
      break;
  }
}

}  // namespace

void sflCardUpdate() {
  SflCardWork* w = bound();
  if (!w) return;
  // Stands before the rendering test so that the pending flag can fall while nothing is being
  // drawn.
  if ((w->flags & kSflCardTexturesPending) && !c().textures_pending()) w->flags &= ~kSflCardTexturesPending;
  if (!(w->flags & kSflCardRendering)) return;
  w->frameCounter += 1;
  const HPadRecord& p = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  // The lock opens when neither the held buttons nor the direction field shows a side any more, so
  // holding a direction cannot carry the cursor past the end.
  if ((w->flags & kSflCardDirectionLock) && !(p.held & kSides) && !(p.dir & kSides))
    w->flags &= ~kSflCardDirectionLock;
  // Matches only when selecting is on and both locks are off. A running shuffle is stepped just in
  // frames that do not take cursor input.
  if ((w->flags & (kSflCardSelecting | kSflCardSelectLocked | kSflCardDirectionLock)) == kSflCardSelecting)
    select(w);
  else if (w->flags & kSflCardShuffling)
    sflCardStepShuffle();
  if (w->flags & kSflCardModeRunning) step_mode(w);
  // Counted after the mode step, because the skip's shuffle can open piles and change the number
  // of top-level nodes.
  const int32_t slots = sflCardGetRootCount();
  for (int32_t i = 0; i < slots; ++i)
    if (SflCardNode* n = sflCardFindNodeByIndex(i)) sflCardUpdateNode(n);
  // The flag is tested again because step_mode may have ended the mode in this frame.
  if (w->flags & kSflCardModeRunning) check_mode(w);
}

// Begins at slot 0 and lifts the lock set by sflCard00258490.
void sflCardStartSelection() {
  SflCardWork* w = bound();
  if (!w) return;
  w->cursor = 0;
  w->flags = (w->flags & ~kSflCardSelectLocked) | kSflCardSelecting;
}

void sflCardStopSelection() {
  if (SflCardWork* w = bound()) w->flags &= ~kSflCardSelecting;
}

void sflCard00258490() {
  // Leaves the selecting flag set but blocks input until sflCardStartSelection clears the lock.
  if (SflCardWork* w = bound()) w->flags |= kSflCardSelectLocked;
}

void sflCardPrepareNodes() {
  SflCardWork* w = bound();
  if (!w) return;
  // All cards turn from pi to 0 at once while their shine fades out, and check_mode ends the mode
  // when the last has stopped.
  for (int32_t i = 0; i < w->slotCount; ++i)
    if (SflCardNode* n = sflCardFindNodeByIndex(i)) turn(n, kPi, 0.0f, 2);
  w->mode = kModeFaceDown;
  w->flags |= kSflCardModeRunning;
}

// Starts the reveal with the card under the cursor, which must already be chosen. check_mode
// carries out the later stages.
void sflCardStartReturnAnim() {
  SflCardWork* w = bound();
  if (!w) return;
  if (SflCardNode* n = sflCardGetCurrentNode()) turn(n, 0.0f, kPi, 3);
  w->mode = kModeReveal;
  w->modeState = 0;
  w->flags |= kSflCardModeRunning;
}

void sflCard00258090() {
  // The flag outlives the reveal, which is why this function and sflCard002580e0 each set it
  // explicitly before starting.
  if (SflCardWork* w = bound()) w->flags |= kSflCardQuietReveal;
  sflCardStartReturnAnim();
}

void sflCard002580e0() {
  if (SflCardWork* w = bound()) w->flags &= ~kSflCardQuietReveal;
  sflCardStartReturnAnim();
}

// Reports a mode of any kind, while the queries further down each look at the flag of a single
// mode.
int32_t sflCardIsBusy() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardModeRunning) ? 1 : 0;
}

void sflCard00258a50() {
  SflCardWork* w = bound();
  if (!w) return;
  c().sound(0, 0, 0, 2);
  // The phase is set back before the mode starts, since step_mode picks fade-out, hold or fade-in
  // by it.
  w->skipPhase = 0;
  start_mode(w, kModeSkip, kSflCardSkipping);
}

int32_t sflCard00258af0() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardSkipping) ? 1 : 0;
}

void sflCard00259250() {
  // Opacity is first written by the next step, which gives 8 for frame 1 of 30.
  if (SflCardWork* w = bound()) start_mode(w, kModeLayout, kSflCardLayoutFade);
}

int32_t sflCard002592c0() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardLayoutFade) ? 1 : 0;
}

void sflCard00259310() {
  if (SflCardWork* w = bound()) start_mode(w, kModeReturn, kSflCardReturnFade);
}

int32_t sflCard00259380() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardReturnFade) ? 1 : 0;
}

// The target is drawn from all slots, so it can be the picked card again. With four slots a draw
// of 10 gives slot 2.
void sflCardStartShuffleSpin() {
  SflCardWork* w = bound();
  if (!w) return;
  // Mend: an empty table has no card to spin to; the target stays the picked card.
  w->spinTarget = w->slotCount > 0 ? static_cast<int32_t>(c().random() % static_cast<uint32_t>(w->slotCount))
                                   : w->cursor;
  // From pi to 3 pi is one full turn, so the card ends at the angle it started from. The length
  // equals that of the mode, so both finish together.
  gcPoseStartRotation(&w->spin, kUp, kPi, 3.0f * kPi, kSpinFrames);
  c().sound(1, 2, 6, 2);
  start_mode(w, kModeSpin, kSflCardFinalSpin);
}

int32_t sflCard002595c0() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardFinalSpin) ? 1 : 0;
}
