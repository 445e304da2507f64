// Field music and ambience through the sound service (its audio layer a recording stand-in): the
// floor rules, the field rules with their flags, times and dates, the ambience rules, and the
// "death se" cue periods counted in game ticks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../Kernel/snd_fixture.h"
#include "Harlow/Field/field.h"
#include "script_command.h"
#include "Kernel/h_snd.h"
#include "Harlow/Field/q_epl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/update_rate.h"

namespace {

using namespace snd_test;

// SetUp zeroes a SceneInfo at this address and points kSceneInfoWord at it, so place() can choose
// the field by writing this record's major and minor.
constexpr GuestAddress kScene = 0x1F60000;
// Sixty is not an expected track in either rule table below, so reading it back means the rules
// changed nothing.
constexpr int32_t kEarlierTrack = 60;

// The answers the choices read.
struct World {
  // The defaults describe an ordinary state: floor 0, time 3, 1 June, no flags set. A row states
  // what differs, and SetUp resets the whole struct so that no answer leaks into the next test.
  int32_t floor = 0;
  uint32_t epilogue = 0;
  int32_t aux1 = 0;
  int32_t time = 3;
  std::set<int32_t> flags;
  int32_t month = 6, day = 1;
  bool near = false;
};
World sWorld;

// The lambdas capture nothing and read the file-level sWorld, so changing sWorld between two calls
// changes the answers without installing the table again.
const FldSoundInputs kInputs = {
    [] { return sWorld.floor; },
    [] { return sWorld.epilogue; },
    [](int32_t n) { return n == 1 ? sWorld.aux1 : 0; },
    [] { return sWorld.time; },
    [](int32_t f) { return int32_t(sWorld.flags.count(f)); },
    [](int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
      // A date becomes month * 100 + day, so 18 September is 918, and both ends of the range count
      // as inside. A range running over the new year, such as 1201 to 131, would match nothing.
      const int32_t v = sWorld.month * 100 + sWorld.day;
      return int32_t(v >= m1 * 100 + d1 && v <= m2 * 100 + d2);
    },
    [](GuestAddress, float distance) {
      // Checked inside the answer itself, so a query with another distance fails whichever test is
      // running at that moment.
      EXPECT_EQ(distance, 2600.0f);
      return int32_t(sWorld.near);
    },
};

class FieldSound : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    sWorld = World{};
    // The rules keep using this table until it is replaced, which is why TearDown hands over
    // nullptr.
    Q_FldFrame_UseSoundInputs(&kInputs);
    std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
    qz_guest_write32(kSceneInfoWord, kScene);
    // Starts on a field that no row names, so a test that forgets to call place() does not match a
    // field by accident.
    place(-1, -1);
  }
  void TearDown() override {
    Q_FldFrame_UseSoundInputs(nullptr);
    // The death sound test leaves this at 0 or 1 depending on its last update; later tests must
    // start from one tick per update.
    qz_dt_ticks = 1;
    SndTest::TearDown();
  }
  static void place(int32_t major, int32_t minor) {
    auto* s = qz_guest_ptr<SceneInfo>(kScene);
    s->major = major;
    s->minor = minor;
  }
  // The BGM id after the rules ran with an earlier track playing: -1 when they stopped it.
  static int32_t bgm_after_rules() {
    // With a known track playing first, three results can be told apart: a new number is a choice,
    // -1 is a stop, and 60 means the rules left the music alone.
    H_Snd_PlayBgm(kEarlierTrack);
    Q_FldFrame_StartFieldBgm();
    return H_Snd_GetCurrentBgmId();
  }
};

TEST_F(FieldSound, DungeonFloorsChooseTheirTracks) {
  // Neighbouring floors pin the edges of the ranges: 16 gives 1 and 17 gives 70, 64 gives 70 and
  // 65 gives 81. A nonzero aux1 is itself the track, as with floor 17 and 44, yet floor 1 ignores
  // it and stays on 71.
  const struct {
    int32_t floor;
    uint32_t epilogue;
    int32_t aux1, track;
  } cases[] = {
      {1, 0, 0, 71},   {1, 1, 0, 101},  {1, 0, 44, 71},  {400, 0, 0, 1}, {401, 0, 0, 70}, {289, 0, 0, 75},
      {290, 0, 0, 1},  {16, 0, 0, 1},   {17, 0, 0, 70},  {2, 0, 0, 1},   {64, 0, 0, 70},  {65, 0, 0, 81},
      {115, 0, 0, 72}, {165, 0, 0, 73}, {254, 0, 0, 74}, {17, 0, 44, 44}, {500, 1, 55, 55}, {20, 1, 0, 94},
      {21, 1, 0, 95},  {100, 1, 0, 97}, {101, 1, 0, 98}, {161, 1, 0, 100},
  };
  for (const auto& c : cases) {
    sWorld.floor = c.floor, sWorld.epilogue = c.epilogue, sWorld.aux1 = c.aux1;
    sWorld.flags = {0xE00};  // the field rules are not reached on a floor
    EXPECT_EQ(bgm_after_rules(), c.track) << "floor " << c.floor << " epilogue " << c.epilogue << " aux " << c.aux1;
  }
}

TEST_F(FieldSound, FieldRulesTakeTheFirstMatch) {
  constexpr int32_t kStopped = -1, kUnchanged = kEarlierTrack;
  // Rows hit both sides of a condition. Field 6/1 gives 50 on 31 August and 51 on 1 September;
  // field 7/1 on 10 May stops at times 1 and 7, but at time 3 falls through to a later rule and
  // gives 53.
  const struct {
    int32_t major, minor, time;
    std::set<int32_t> flags;
    int32_t month, day, bgm;
  } cases[] = {
      {7, 6, 8, {0xE00}, 6, 1, 71},       // rule 1 before the flag
      {7, 6, 3, {0xE00}, 6, 1, 19},       // another time: rule 2
      {9, 1, 8, {}, 6, 1, 71},            //
      {10, 1, 3, {0xE60}, 6, 1, kStopped},
      {10, 1, 3, {0xEEF}, 6, 1, 20},      //
      {31, 1, 3, {}, 6, 1, 20},           //
      {33, 2, 3, {}, 6, 1, kStopped},     //
      {34, 1, 3, {}, 6, 1, 22},           //
      {35, 1, 3, {}, 6, 1, 21},           //
      {37, 1, 3, {}, 6, 1, 71},           //
      {14, 5, 3, {}, 6, 1, kStopped},     //
      {8, 3, 3, {}, 6, 1, 54},            //
      {8, 9, 3, {}, 6, 1, kStopped},      //
      {7, 1, 1, {}, 5, 10, kStopped},     // rule 12
      {7, 1, 7, {}, 5, 10, kStopped},     //
      {7, 1, 3, {}, 5, 10, 53},           // past rule 12, May: rule 18
      {5, 2, 3, {}, 6, 1, 87},            //
      {8, 1, 3, {}, 3, 3, 25},            // rule 14
      {12, 4, 3, {}, 2, 1, 80},           //
      {7, 9, 3, {}, 3, 10, kUnchanged},   // no range of rule 14
      {5, 1, 3, {}, 6, 1, 25},            //
      {14, 2, 3, {}, 6, 1, 32},           //
      {6, 1, 3, {}, 8, 31, 50},           // rule 17
      {6, 1, 3, {}, 9, 1, 51},            //
      {6, 1, 3, {}, 1, 20, 52},           //
      {6, 1, 3, {}, 3, 10, kUnchanged},   //
      {7, 2, 3, {}, 2, 28, 77},           // rule 18
      {7, 2, 3, {}, 3, 5, 92},            //
      {7, 2, 3, {}, 3, 10, kUnchanged},   //
      {4, 1, 3, {}, 6, 1, 77},            //
      {39, 1, 3, {}, 6, 1, 101},          //
      {39, 2, 3, {}, 6, 1, kUnchanged},   // anything else
  };
  // The floor stays 0 from SetUp, so the floor rules do not take these rows and the field rules
  // decide.
  for (const auto& c : cases) {
    place(c.major, c.minor);
    sWorld.time = c.time, sWorld.flags = c.flags, sWorld.month = c.month, sWorld.day = c.day;
    EXPECT_EQ(bgm_after_rules(), c.bgm) << c.major << "/" << c.minor << " t " << c.time << " on " << c.month << "/"
                                        << c.day;
  }
}

TEST_F(FieldSound, AStopFadesOverTwentyFrames) {
  place(33, 1);
  H_Snd_PlayBgm(kEarlierTrack);
  // Drops the calls made by starting the earlier track, so the front of the next list is the first
  // thing the rules did.
  take_calls();
  Q_FldFrame_StartFieldBgm();
  const std::vector<std::string> c = take_calls();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.front().substr(0, 8), "fade_out");
  // Compares the last word of the logged line, with its leading space, so 120 would not pass for
  // 20.
  EXPECT_EQ(c.front().substr(c.front().rfind(' ')), " 20");
}

TEST_F(FieldSound, AmbienceRulesPlayOnChannelFourOrStopIt) {
  // A null file means the rules must stop the channel. The date edge is pinned by field 7/1 at
  // time 4: 18 September gives ENV_007 and 19 September gives ENV_003.
  const struct {
    int32_t major, minor, time;
    std::set<int32_t> flags;
    int32_t month, day;
    const char* file;
  } cases[] = {
      {6, 1, 5, {}, 6, 1, "ENV_001.ADX"},  {6, 1, 4, {}, 6, 1, nullptr},        {6, 2, 3, {}, 8, 1, "ENV_003.ADX"},
      {7, 1, 4, {}, 9, 18, "ENV_007.ADX"}, {7, 1, 4, {}, 9, 19, "ENV_003.ADX"}, {7, 1, 7, {}, 6, 1, "ENV_008.ADX"},
      {7, 1, 1, {}, 6, 1, "ENV_005.ADX"},  {12, 1, 4, {}, 8, 1, "ENV_003.ADX"}, {12, 1, 6, {}, 11, 1, "ENV_004.ADX"},
      {6, 9, 2, {0xE60}, 6, 1, "ENV_008.ADX"}, {14, 1, 2, {}, 6, 1, "ENV_050.ADX"}, {14, 5, 2, {}, 6, 1, "ENV_011.ADX"},
      {33, 1, 2, {}, 6, 1, "ENV_010.ADX"}, {33, 4, 2, {}, 6, 1, "ENV_054.ADX"}, {20, 1, 2, {}, 6, 1, nullptr},
  };
  for (const auto& c : cases) {
    place(c.major, c.minor);
    sWorld.time = c.time, sWorld.flags = c.flags, sWorld.month = c.month, sWorld.day = c.day;
    // A stop can only be seen if the channel is busy, so each row first starts a file that no rule
    // is expected to choose.
    func_0010a410(4, "ENV_099.ADX");  // something playing before
    take_calls();
    Q_FldFrame_StartFieldAmbience();
    const std::vector<std::string> calls = take_calls();
    const std::string trace = std::to_string(c.major) + "/" + std::to_string(c.minor) + " t " + std::to_string(c.time);
    bool started = false, stopped = false;
    for (const std::string& line : calls) {
      if (line.find("start_name") == 0) {
        started = true;
        EXPECT_NE(c.file, nullptr) << trace;
        if (c.file) { EXPECT_NE(line.find(std::string("BGM:") + c.file), std::string::npos) << line << " " << trace; }
      }
      stopped |= line.find("stop") == 0;
    }
    // Together these two checks demand exactly one outcome: a row with a file must start it
    // without a logged stop, and a row without one must stop and start nothing.
    EXPECT_EQ(started, c.file != nullptr) << trace;
    EXPECT_EQ(stopped, c.file == nullptr) << trace;
  }
}

TEST_F(FieldSound, TheRootsMusicStartPlaysTheBgmOnlyWhenAskedAndAlwaysTheAmbience) {
  place(14, 1);  // track 32, "ENV_050.ADX"
  for (const int32_t bgm : {0, 1}) {
    // Restarting the earlier track on each pass gives channel 0 a known id, so 60 afterwards
    // proves that argument 0 left the BGM alone.
    H_Snd_PlayBgm(kEarlierTrack);
    take_calls();
    Q_FldMusic_Start(bgm);
    bool ambience = false;
    for (const std::string& line : take_calls()) ambience |= line.find("BGM:ENV_050.ADX") != std::string::npos;
    EXPECT_TRUE(ambience) << bgm;
    // Channel 4's start leaves the BGM word alone; the BGM is the field's only when asked.
    EXPECT_EQ(sChannels[0].id, bgm ? 32 : kEarlierTrack) << bgm;
  }
}

// The cue numbers the sound driver was asked to start (set 1 of slot 0's instance).
std::vector<int32_t> cues_from(size_t from) {
  // The caller passes the log length taken before its action, so requests from earlier updates are
  // not counted again.
  std::vector<int32_t> out;
  for (size_t i = from; i < s().sdr.size(); ++i) {
    const SdrCall& c = s().sdr[i];
    if (c.module == 0x4000000 && c.function == 2 && c.words[1] == 0 && c.words[2] == 10 && c.words[3] == 1)
      out.push_back(int32_t(c.words[4]));
  }
  return out;
}

TEST_F(FieldSound, TheDeathSoundRepeatsByModeAndCountsOnlyTicks) {
  ready_bank_slot(0);
  // A running hero wins over nearness: both rows with running set expect cue 34. Otherwise near
  // gives 33 and far gives 32 with the longer period. The first cue comes one tick later than the
  // repeat period.
  const struct {
    int32_t running;
    bool near;
    int32_t cue, first, period;
  } cases[] = {{1, false, 34, 152, 151}, {0, true, 33, 152, 151}, {0, false, 32, 182, 181}, {1, true, 34, 152, 151}};
  for (const auto& c : cases) {
    sWorld.near = c.near;
    KwlnTask* task = Q_FldFrame_CreateDeathSeTask(nullptr, 0x1234);
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(task->name, "death se");
    Q_FldFrame_SetDeathSeRunning(task, c.running);
    std::vector<int> at;
    int ticks = 0;
    // The bound is in ticks, not updates, and ends on the second cue: 152 + 151 = 303 for the
    // short period. A third cue would fall at 454, outside the loop.
    for (int update = 0; ticks < c.first + c.period; ++update) {
      // Two of three updates carry a tick. If the task counted updates instead, its first cue
      // would come at update 152, when only 102 ticks have passed, and the comparison below would
      // fail.
      qz_dt_ticks = update % 3 == 2 ? 0 : 1;  // every third update is an interpolated one
      ticks += qz_dt_ticks;
      const size_t from = s().sdr.size();
      EXPECT_EQ(Q_FldFrame_UpdateDeathSeTask(task), 0u);
      for (int32_t cue : cues_from(from)) {
        EXPECT_EQ(cue, c.cue);
        EXPECT_EQ(qz_dt_ticks, 1) << "an interpolated update plays nothing";
        at.push_back(ticks);
      }
    }
    // Comparing the whole list catches a missing, extra or shifted cue at once.
    EXPECT_EQ(at, (std::vector<int>{c.first, c.first + c.period})) << c.running << " " << c.near;
    // The next row creates its own task, so its count starts from zero.
    kwlnTaskDestroy(task);
  }
}

// The sound commands of the field scripts, run through their command table slots.
TEST_F(FieldSound, PlaySoundCuePlaysCuesOneToThreeOnVoiceSlotsOneSixSevenAndOthersOnSlotZero) {
  script_command::bind_script_commands({0x168, 0x185});
  ready_bank_slot(0);
  const struct {
    int32_t cue, value, slot;
  } cases[] = {{1, 11, 1}, {2, 12, 6}, {3, 13, 7}, {4, 14, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cue);
    // Clears the eight voice slots, so an active mark left by the previous row cannot satisfy the
    // check below.
    for (int k = 0; k < 8; ++k) std::memset(hsndcom_cue(k), 0, sizeof(HSndComCue));
    const size_t from = s().sdr.size();
    EXPECT_EQ(script_command::run(0x168, {c.cue, c.value}).done, 1);
    // Looks at the other slots too, since a cue started on a second slot would be as wrong as one
    // on none.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(hsndcom_cue(k)->active, k == c.slot ? 1u : 0u) << "voice slot " << k;
    EXPECT_EQ(hsndcom_cue(c.slot)->slot, 0);  // sound bank 0
    bool played = false;
    for (size_t i = from; i < s().sdr.size(); ++i) {
      const SdrCall& d = s().sdr[i];
      if (d.module == 0x4000000 && d.function == 2 && d.words[1] == 0)
        played = played || (int32_t(d.words[3]) == c.cue && int32_t(d.words[4]) == c.value);
    }
    EXPECT_TRUE(played);
  }
}

TEST_F(FieldSound, PlayBgmLeavesTheTrackAlreadyPlayingAlone) {
  script_command::bind_script_commands({0x185});
  H_Snd_PlayBgm(kEarlierTrack);
  take_calls();
  EXPECT_EQ(script_command::run(0x185, {kEarlierTrack}).done, 1);
  // Asking for the playing track must not reach the audio layer at all; a restart would leave the
  // id unchanged and show only here.
  EXPECT_TRUE(take_calls().empty());
  EXPECT_EQ(H_Snd_GetCurrentBgmId(), kEarlierTrack);
  EXPECT_EQ(script_command::run(0x185, {kEarlierTrack + 1}).done, 1);
  EXPECT_FALSE(take_calls().empty());
  EXPECT_EQ(H_Snd_GetCurrentBgmId(), kEarlierTrack + 1);
}

}  // namespace
