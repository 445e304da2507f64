// END_STATUS_CHECK: its stages, the follower's model change, the waits and the healing fields.
#include <algorithm>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_cmd.h"
#include "party_fixture.h"

namespace field_test {
namespace {

// Steps Q_Cmd_END_STATUS_CHECK one call at a time and checks the stage word, the logged calls and
// the party rows after each. A return of 0 asks for another call and 1 means done, so the tests
// walk the stages in order. The fixture builds the party on field 3/1 and zeroes the stage; a test
// then picks its path through the parameter, the models' readiness or the field.
class StatusCheck : public PartyUnits {
 protected:
  void SetUp() override {
    PartyUnits::SetUp();
    const float axis[3] = {0, 1, 0};
    std::memcpy(qz_g2h(kFldTurnAxis), axis, sizeof axis);
    party().partyIds[0] = 3, party().partyIds[1] = 4;
    field(3, 1);
    run([] {
      Q_FldUnit_CreatePcUnits(0);
      ASSERT_EQ(Q_FldUnit_SetupPcUnits(), 1);
    });
    // The stage stays in guest memory between calls, so it is zeroed for each test to start at the
    // first stage.
    fld_word<int32_t>(kFldStatusCheckStage) = 0;
  }
  static int32_t call() {
    int32_t r = 0;
    run([&] { r = Q_Cmd_END_STATUS_CHECK(); });
    return r;
  }
  static int32_t stage() { return fld_word<int32_t>(kFldStatusCheckStage); }
};

TEST_F(StatusCheck, AFollowerChangesItsModelAndTheUnitsComeBack) {
  party().param = 4;
  // Character 4 is in party slot 1, which is row 2, so that row's model is the one to change.
  const GuestAddress old = fld_party_row(2)->model;
  const GuestAddress hero = fld_party_row(0)->sceneRes;
  // Emptied after the setup, so that the lines found below come from the command itself.
  party().lines.clear();
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(stage(), 1);
  EXPECT_TRUE(logged("save_think"));
  EXPECT_TRUE(logged("release_enemies"));
  EXPECT_TRUE(logged("purge"));
  EXPECT_EQ(fld_party_row(0)->sceneRes, hero);  // the hero stays
  for (int m = 1; m < 3; ++m) EXPECT_EQ(fld_party_row(m)->sceneRes, 0u) << m;
  const GuestAddress fresh = fld_party_row(2)->model;
  EXPECT_NE(fresh, old);
  EXPECT_NE(std::find(party().destroyedModels.begin(), party().destroyedModels.end(), old),
            party().destroyedModels.end());
  // Stage 1 waits for the new model.
  party().notReady.insert(fresh);
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(stage(), 1);
  party().notReady.clear();
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(stage(), 2);
  for (int m = 0; m < 3; ++m) {  // the hero and the two followers in the party
    EXPECT_NE(fld_party_row(m)->sceneRes, 0u) << m;
    EXPECT_NE(fld_party_row(m)->badstatTask, 0u) << m;
  }
  EXPECT_TRUE(logged("restore_enemies"));
  EXPECT_TRUE(logged("show_enemies"));
  EXPECT_TRUE(logged("shadow_paused 0"));
  // Stage 2 waits for the enemy fades, then finishes.
  party().enemyFadesDone = false;
  EXPECT_EQ(call(), 0);
  party().enemyFadesDone = true;
  EXPECT_EQ(call(), 1);
  EXPECT_TRUE(logged("pause_skirmishes 1"));
  EXPECT_FALSE(logged("restore_all_characters"));
  // Finishing leaves the stage at 2; BEGIN_STATUS_CHECK is what puts it back to 0.
  EXPECT_EQ(stage(), 2);
}

TEST_F(StatusCheck, ACharacterOutsideTheFollowersChangesNoModel) {
  party().param = 9;
  party().lines.clear();
  EXPECT_EQ(call(), 0);
  EXPECT_FALSE(logged("purge"));
  EXPECT_EQ(count_of("create_model"), 0);
  for (int m = 1; m < 4; ++m) EXPECT_EQ(fld_party_row(m)->sceneRes, 0u) << m;
  // Held unready on purpose: if the command waited here, the stage would stay at 1 and the check
  // below would fail.
  for (GuestAddress model : {fld_party_row(1)->model, fld_party_row(2)->model}) party().notReady.insert(model);
  EXPECT_EQ(call(), 0);  // no wait for a model
  EXPECT_EQ(stage(), 2);
  EXPECT_NE(fld_party_row(1)->sceneRes, 0u);
}

TEST_F(StatusCheck, TheBeginningEndsTheBadStatusTasksAndResetsTheStage) {
  fld_word<int32_t>(kFldStatusCheckStage) = 5;
  for (int m = 0; m < 3; ++m) ASSERT_NE(fld_party_row(m)->badstatTask, 0u) << m;
  party().lines.clear();
  int32_t r = 0;
  run([&] { r = Q_Cmd_BEGIN_STATUS_CHECK(); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(stage(), 0);
  EXPECT_TRUE(logged("shadow_paused 1"));
  for (int m = 0; m < 3; ++m) EXPECT_EQ(fld_party_row(m)->badstatTask, 0u) << m;
  // The end builds the hero's task anew, as the hero is not rebuilt.
  party().param = 9;
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(call(), 0);
  EXPECT_NE(fld_party_row(0)->badstatTask, 0u);
}

TEST_F(StatusCheck, TheFinalCheckHealsOnThreeFields) {
  for (auto [major, minor, heals] : {std::tuple{32, 2, true}, std::tuple{39, 1, true}, std::tuple{39, 3, true},
                                     std::tuple{39, 2, false}, std::tuple{32, 1, false}}) {
    party().lines.clear();
    field(major, minor);
    // Stage 3 is set directly and ends in a single call. The log is cleared for each case, so one
    // field's healing cannot count for the next.
    fld_word<int32_t>(kFldStatusCheckStage) = 3;
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(logged("restore_all_characters"), heals) << major << "/" << minor;
  }
}

}  // namespace
}  // namespace field_test
