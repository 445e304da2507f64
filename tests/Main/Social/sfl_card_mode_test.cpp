// The per-frame card update, the selection and the card-game modes frame by frame: the cursor
// with its direction lock and wrap, the texture wait, the fades and the skip, the face-down turn,
// the reveal with and without its cue, and the final spin.
#include "card_table_fixture.h"

namespace sfl_card_mode_test {
namespace {

using card_table::gRec;

// Adds nothing to the shared table fixture; it only gives these tests a suite name of their own.
class CardModes : public card_table::Table {};

// Plays one scripted input sequence on four cards, cursor 0 to 3. Reaching an end card with the
// direction still down sets the lock, and the lock holds the cursor there until a frame with no
// direction held clears it. Only the next press wraps.
TEST_F(CardModes, TheCursorRunsToTheEndCardAndWrapsOnlyOnANewPress) {
  struct Step {
    uint16_t held, repeat, dir, dirRepeat;
    int32_t cursor;
    const char* move;  // the cursor call of the frame ("" none)
    bool lock;
  };
  constexpr uint16_t L = kPadLeft, R = kPadRight;
  // Each row starts from the cursor and lock the row before left, so rows can't be reordered or
  // dropped alone. Three right repeats go 0, 1, 2, 3 and lock; the fourth does nothing; a release
  // unlocks; the next press jumps from 3 to 0. The later rows do the same to the left through dir
  // and dirRepeat, where dir alone, without a repeat, still keeps the lock.
  const Step steps[] = {
      {R, R, 0, 0, 1, "glide 1", false}, {R, R, 0, 0, 2, "glide 2", false}, {R, R, 0, 0, 3, "glide 3", true},
      {R, R, 0, 0, 3, "", true},         {0, 0, 0, 0, 3, "", false},        {R, R, 0, 0, 0, "jump 0", false},
      {0, 0, 0, 0, 0, "", false},        {L, L, 0, 0, 3, "jump 3", false},  {0, 0, L, L, 2, "glide 2", false},
      {0, 0, L, L, 1, "glide 1", false}, {0, 0, L, L, 0, "glide 0", true},  {0, 0, L, 0, 0, "", true},
      {0, 0, 0, 0, 0, "", false},        {0, R, 0, 0, 1, "glide 1", false},
  };
  deal(4);
  sflCardStartSelection();
  int n = 0;
  for (const Step& s : steps) {
    // All four fields are written on every step, so no input carries over from the previous row.
    pad().held = s.held, pad().repeat = s.repeat, pad().dir = s.dir, pad().dirRepeat = s.dirRepeat;
    // Cleared before the frame, so the checks below see only what this one step recorded.
    gRec.cursor.clear(), gRec.sounds.clear();
    frame();
    const std::string what = "step " + std::to_string(n++);
    EXPECT_EQ(work_->cursor, s.cursor) << what;
    // The test on the first character turns the empty string into an empty list: such a frame must
    // make no cursor call at all, not one with an empty name.
    EXPECT_EQ(gRec.cursor, *s.move ? std::vector<std::string>{s.move} : std::vector<std::string>{}) << what;
    // The cursor cue plays once per glide or jump.
    EXPECT_EQ(gRec.sounds, *s.move ? std::vector<std::string>{"0,0,0,0"} : std::vector<std::string>{}) << what;
    EXPECT_EQ((work_->flags & kSflCardDirectionLock) != 0, s.lock) << what;
  }
}

TEST_F(CardModes, ALockedOrStoppedSelectionHoldsTheCursorAndAStartResetsIt) {
  deal(3);
  sflCardStartSelection();
  // The repeat bit stays set for the rest of the test, so every later frame would move the cursor
  // if the selection allowed it.
  pad().repeat = kPadRight;
  frame();
  EXPECT_EQ(work_->cursor, 1);
  sflCard00258490();
  frame();
  EXPECT_EQ(work_->cursor, 1);
  sflCardStartSelection();
  EXPECT_EQ(work_->cursor, 0);
  // Masking both bits and comparing with one proves two things: selecting is on again and the
  // earlier lock is gone.
  EXPECT_EQ(work_->flags & (kSflCardSelecting | kSflCardSelectLocked), kSflCardSelecting);
  sflCardStopSelection();
  frame();
  EXPECT_EQ(work_->cursor, 0);
  // The single entry also shows that the reset to card 0 is silent: it makes neither a glide nor a
  // jump.
  EXPECT_EQ(gRec.cursor, (std::vector<std::string>{"glide 1"}));
}

TEST_F(CardModes, TheTextureWaitEndsEvenBeforeTheCardsRender) {
  struct Case {
    int32_t pending;
    bool held;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    // Assigns the whole flag word, which also clears the rendering flag; the update must still
    // poll the textures in that state.
    work_->flags = kSflCardTexturesPending;
    work_->frameCounter = 5;
    gRec.texturesPending = c.pending;
    sflCardUpdate();
    EXPECT_EQ((work_->flags & kSflCardTexturesPending) != 0, c.held) << c.pending;
    // The query returns 1 while the wait is on and 0 once it is over.
    EXPECT_EQ(sflCardIsReady(), c.held ? 1 : 0);
    EXPECT_EQ(work_->frameCounter, 5);  // not rendering: nothing else runs
  }
}

TEST_F(CardModes, TheFadesAndTheSkipStepTheGlobalAlphaFrameByFrame) {
  struct Case {
    const char* what;
    void (*start)();
    int32_t (*query)();
    uint32_t flag;
    std::vector<int32_t> alphas;  // after each frame; the mode ends on the last
  };
  std::vector<int32_t> layout, ret;
  // The cast truncates: frame 1 gives 8.53, stored as 8, and frame 30 gives exactly 256. The
  // return fade below runs the other way over 16 frames, from 240 down to 0.
  for (int f = 1; f <= 30; ++f) layout.push_back(static_cast<int32_t>(f / 30.0f * 256));
  for (int f = 1; f <= 16; ++f) ret.push_back(static_cast<int32_t>((1 - f / 16.0f) * 256));
  const Case cases[] = {
      {"lay-out", sflCard00259250, sflCard002592c0, kSflCardLayoutFade, layout},
      {"return", sflCard00259310, sflCard00259380, kSflCardReturnFade, ret},
      {"skip", sflCard00258a50, sflCard00258af0, kSflCardSkipping,
       {213, 170, 128, 85, 42, 0, 0, 0, 0, 0, 0, 42, 85, 128, 170, 213, 256}},
  };
  EXPECT_EQ(layout.front(), 8);
  EXPECT_EQ(layout.back(), 256);
  EXPECT_EQ(ret.back(), 0);
  for (const Case& c : cases) {
    // Each case needs an empty pool before it deals again, and the recorder is cleared after the
    // deal so that only calls made by the mode itself count.
    sflCardResetAllNodes();
    deal(3);
    gRec = {};
    c.start();
    EXPECT_EQ(c.query(), 1) << c.what;
    EXPECT_EQ(sflCardIsBusy(), 1) << c.what;
    std::vector<int32_t> seen;
    int shuffledOn = 0;
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      frame();
      seen.push_back(work_->globalAlpha);
      // Keeps the first frame, counted from 1, by which a random draw was taken; 0 means none. For
      // the skip that is frame 6, where the alpha first reaches 0, so the cards change order
      // unseen.
      if (!shuffledOn && gRec.drawsTaken > 0) shuffledOn = static_cast<int>(i + 1);
      // The mode must report itself running up to the frame before the last alpha and stopped on
      // the last one, so a mode one frame too long or too short fails here.
      EXPECT_EQ(c.query() != 0, i + 1 < c.alphas.size()) << c.what << " frame " << i + 1;
    }
    EXPECT_EQ(seen, c.alphas) << c.what;
    EXPECT_EQ(sflCardIsBusy(), 0) << c.what;
    EXPECT_EQ(work_->flags & c.flag, 0u) << c.what;
    if (c.flag == kSflCardSkipping) {
      EXPECT_EQ(shuffledOn, 6);  // the instant shuffle runs on the last fade-out frame
      EXPECT_EQ(gRec.sounds, (std::vector<std::string>{"0,0,0,2"}));
    }
    // A node reset leaves the rendering flag as it is, so rendering has to be ended separately
    // before the next case.
    sflCardEndRender();
  }
}

TEST_F(CardModes, TheFaceDownTurnRunsUntilEveryCardHasTurned) {
  deal(3);
  for (int i = 0; i < 3; ++i) sflCard00255190(at(i));  // shining, so the shine fades out
  sflCardPrepareNodes();
  EXPECT_EQ(sflCardIsBusy(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(at(i)->flipKind, 2);
    EXPECT_EQ(at(i)->flipLength, 12);
    EXPECT_TRUE(gcPose00250e70(&at(i)->turn));
  }
  // The turn itself takes 12 frames; the range checked below leaves room for up to two more before
  // the busy state clears.
  const int frames = frames_until_clear(sflCardIsBusy);
  EXPECT_GE(frames, 12);
  EXPECT_LE(frames, 14);
  for (int i = 0; i < 3; ++i) {
    // A quaternion and its negative are the same rotation, so only the size of the scalar part is
    // compared.
    EXPECT_NEAR(std::fabs(at(i)->turn.q.value[3]), 1.0f, 1e-4) << i;  // no turn: the back shows
    EXPECT_EQ(at(i)->shineAlpha, 0) << i;
  }
}

TEST_F(CardModes, TheRevealTurnsThePickThenTheOthersAndBringsThePickToTheCentre) {
  struct Case {
    void (*start)();
    bool cue;
  };
  for (const Case& c : {Case{sflCard002580e0, true}, Case{sflCard00258090, false}}) {
    sflCardResetAllNodes();
    deal(3);
    // The cards are first turned face-down and that turn is run to its end, since the reveal has
    // to start from backs.
    sflCardPrepareNodes();
    frames_until_clear(sflCardIsBusy);
    work_->cursor = 1;
    gRec = {};
    c.start();
    SflCardNode* picked = at(1);
    EXPECT_TRUE(gcPose00250e70(&picked->turn));
    EXPECT_FALSE(gcPose00250e70(&at(0)->turn));
    // Zero means not seen yet, which is why the loop counts frames from 1. Each variable keeps the
    // first frame on which its event shows.
    int moveFrame = 0, cueFrame = 0, othersFrame = 0;
    // The limit of 80 frames makes a reveal that doesn't finish fail the busy check below instead
    // of hanging the test.
    for (int f = 1; f <= 80 && sflCardIsBusy(); ++f) {
      frame();
      if (!othersFrame && gcPose00250e70(&at(0)->turn)) othersFrame = f;
      if (!moveFrame && gcPose00250b90(&picked->move)) moveFrame = f;
      if (!cueFrame && !gRec.sounds.empty()) cueFrame = f;
    }
    EXPECT_EQ(sflCardIsBusy(), 0);
    EXPECT_GT(othersFrame, 0);
    EXPECT_GT(moveFrame, othersFrame);  // the others turn face-up before the pick moves
    EXPECT_EQ(gRec.sounds, c.cue ? std::vector<std::string>{"1,0,6,15"} : std::vector<std::string>{});
    if (c.cue) {
      // The cue belongs to the start of the pick's move, not to the start of the reveal.
      EXPECT_EQ(cueFrame, moveFrame);
    }
    float centre[3];
    sflCardBuildFixedPosition(centre, &picked->model);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(picked->move.v3.value[k], centre[k], 1e-2) << k;
    EXPECT_NEAR(picked->sway.v3.sway.scale, 0.0f, 1e-6);
    EXPECT_NEAR(picked->wobble.q.sway.scale, 0.0f, 1e-6);
    // A y component of 1 or -1 is a half turn about the y axis, the opposite of the face-down
    // pose, whose scalar part is 1.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(at(i)->turn.q.value[1]), 1.0f, 1e-4) << i;  // face-up
    sflCardEndRender();
  }
}

TEST_F(CardModes, TheFinalSpinFadesTheOthersAndCentresTheTarget) {
  struct Case {
    uint32_t draw;
    int32_t target;
  };
  for (const Case& c : {Case{7, 3}, Case{5, 1}}) {  // 7 mod 4 = 3; 5 mod 4 = 1, the picked card itself
    sflCardResetAllNodes();
    deal(4);
    work_->cursor = 1;
    gRec = {};
    // Queues the one random value the spin uses to choose its target, taken modulo the number of
    // cards.
    gRec.draws = {c.draw};
    sflCardStartShuffleSpin();
    EXPECT_EQ(work_->spinTarget, c.target);
    EXPECT_EQ(gRec.sounds, (std::vector<std::string>{"1,2,6,2"}));
    EXPECT_EQ(sflCard002595c0(), 1);
    for (int f = 1; f <= 29; ++f) frame();
    EXPECT_EQ(at(0)->alpha, 8);  // (1 - 29/30) x 256
    // The picked card stays fully visible through frame 29. On frame 30 it drops straight to 0 if
    // another card is the target, and the target shows at 256 in its place.
    EXPECT_EQ(at(1)->alpha, 256);
    frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(i)->alpha, i == c.target ? 256 : 0) << i;
    EXPECT_EQ(work_->cursor, c.target);
    SflCardNode* won = at(c.target);
    float centre[3];
    sflCardBuildFixedPosition(centre, &won->model);
    // Compared exactly, unlike in the reveal: the target is put at the centre in one step on frame
    // 30 and doesn't glide there.
    EXPECT_EQ(std::vector<float>(won->move.v3.value, won->move.v3.value + 3),
              std::vector<float>(centre, centre + 3));
    EXPECT_EQ(won->sway.v3.sway.scale, 0.0f);
    EXPECT_EQ(won->wobble.q.sway.scale, 0.0f);
    // The spin goes on after the swap: it still runs on frame 89 and ends on frame 90.
    for (int f = 31; f <= 89; ++f) frame();
    EXPECT_EQ(sflCard002595c0(), 1);
    // The target's turn follows the spin pose.
    EXPECT_EQ(std::vector<float>(won->turn.q.value, won->turn.q.value + 4),
              std::vector<float>(work_->spin.q.value, work_->spin.q.value + 4));
    frame();
    EXPECT_EQ(sflCard002595c0(), 0);
    EXPECT_EQ(sflCardIsBusy(), 0);
    sflCardEndRender();
  }
}

}  // namespace
}  // namespace sfl_card_mode_test
