// The sound service: start-up, BGM names, levels and timing, the stream channels' records and
// sources, the watch of failing sounds, and the voice-archive task's retries.
#include "Kernel/h_snd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/runtime/kernel_test_helpers.h"
#include "afs_builder.h"
#include "iso_builder.h"
#include "platform/disc/middleware_fs.h"
#include "platform/disc/partition.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/acs.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/adxt.h"
#include "platform/sound/sound.h"
#include "snd_fixture.h"

namespace {

using snd_test::s;
using snd_test::SndTest;
using Calls = std::vector<std::string>;

constexpr GuestAddress kBgm = snd_test::kFirstHandle;  // channel 0's handle, made at start-up

TEST(SndInit, SetsUpChannelZeroAndTheWorkOfTheStreamChannels) {
  ASSERT_TRUE(cdvd_test::set_up_memory());
  s() = snd_test::StandIn();
  H_Snd_UsePlatform(&snd_test::calls());
  qz_guest_write32(kSndBattleVoiceWord, 1);
  H_Snd_Init();
  const Calls want = {"movie_init", "server_init", "highlight_enable", "server_frequency 30",
                      "create 0x100 {3 2 48000 0 1 class 1} work 4096",
                      "fade_in 0x100 1", "fade_out 0x100 30", "switch_delay 0x100 35", "volume_time 0x100 15",
                      "highlight_depth 60", "highlight_down 15", "highlight_back 180", "fade_hold 0x100 10"};
  EXPECT_EQ(s().calls, want);
  EXPECT_EQ(sChannels[0].handle, kBgm);
  for (int c : {0, 2, 3, 4}) EXPECT_NE(sChannelData0[c], 0u) << c;
  for (int c : {1, 5}) EXPECT_EQ(sChannelData0[c], 0u) << c;
  EXPECT_EQ(sBackendControls[2].klass, 2);
  EXPECT_EQ(sBackendControls[2].audioChannels, 1u);
  EXPECT_EQ(sBackendControls[4].bufferParameter, 2u);
  for (const HSndChannel& c : sChannels) EXPECT_EQ(c.previousId, -1);
  EXPECT_EQ(qz_guest_read32(kSndBattleVoiceWord), 0u);
  // The creation records go to the audio layer by guest address, through the window onto the
  // program's image, and are written at run time.
  const GuestAddress record = qz_h2g(&sBackendControls[3]);
  EXPECT_GE(record, kGuestImageWindow);
  EXPECT_EQ(qz_g2h(record), &sBackendControls[3]);
  qz_guest_ptr<AcsSndCreateParams>(record)->rate = 1234;
  EXPECT_EQ(sBackendControls[3].rate, 1234u);
  snd_test::stop();
}

// ---- BGM ----

struct BgmCase {
  int id;
  const char* name;
};

TEST_F(SndTest, BgmIdsPlayTheirTableNamesOnTheVolumeOfTheBgmArchive) {
  const BgmCase cases[] = {{0, "BGM:01.ADX"},  {1, "BGM:01.ADX"},    {2, "BGM:26.ADX"},   {18, "BGM:26.ADX"},
                           {26, "BGM:26.ADX"}, {34, "BGM:26.ADX"},   {19, "BGM:19.ADX"},  {25, "BGM:25.ADX"},
                           {41, "BGM:THEME.ADX"}, {69, "BGM:THEME.ADX"}, {70, "BGM:70.ADX"}, {115, "BGM:115.ADX"}};
  for (const BgmCase& c : cases) {
    H_Snd_StopBgm();
    take_calls();
    EXPECT_EQ(H_Snd_PlayBgm(c.id), 1);
    const Calls want = {"loop 0x100 1",          "level 0x100 -30",        "fade_in 0x100 1",
                        "fade_out 0x100 30",     "switch_delay 0x100 55",  std::string("start_name 0x100 ") + c.name,
                        "loop 0x100 1"};
    EXPECT_EQ(take_calls(), want) << c.id;
    EXPECT_EQ(H_Snd_GetCurrentBgmId(), c.id);
    EXPECT_STREQ(sChannels[0].name, c.name + 4);
  }
}

TEST_F(SndTest, IdsWithoutANameOrOutsideTheTableAreRefusedWithOneLine) {
  H_Snd_PlayBgm(20);
  take_calls();
  const int16_t previous = sChannels[0].previousId;
  for (int id : {3, 7, 9, 11, 13, 15, 17, 116, 300, -2}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(H_Snd_PlayBgm(id), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "qzsnd: BGM id " + std::to_string(id) + " has no file; nothing is played\n");
    EXPECT_TRUE(take_calls().empty()) << id;
    EXPECT_EQ(H_Snd_GetCurrentBgmId(), 20);
    EXPECT_EQ(sChannels[0].previousId, previous);
  }
}

TEST_F(SndTest, TheCurrentBgmIsNotStartedAgain) {
  H_Snd_PlayBgm(-1);  // channel 0 inactive: -1 is the current id
  EXPECT_TRUE(take_calls().empty());
  H_Snd_PlayBgm(30);
  take_calls();
  H_Snd_PlayBgm(30);
  EXPECT_TRUE(take_calls().empty());
  H_Snd_PlayBgm(31);
  EXPECT_EQ(sChannels[0].previousId, 30);
  EXPECT_EQ(func_001099a0(), 31);
  H_Snd_StopBgm();
  EXPECT_EQ(take_calls().back(), "stop 0x100");
  EXPECT_EQ(func_001099a0(), 0xFFFF);
}

TEST_F(SndTest, BgmSixtyOneSwitchesQuicklyAndBattleVoicesLowerTheLevel) {
  qz_guest_write32(kSndBattleVoiceWord, 1);
  H_Snd_PlayBgm(61);
  const Calls want = {"loop 0x100 1",         "level 0x100 -50",        "fade_in 0x100 1", "fade_out 0x100 1",
                      "switch_delay 0x100 10", "start_name 0x100 BGM:61.ADX", "loop 0x100 1"};
  EXPECT_EQ(take_calls(), want);
  qz_guest_write32(kSndBattleVoiceWord, 0);
  H_Snd_StopBgmFade(0);
  EXPECT_EQ(take_calls(), (Calls{"fade_out 0x100 0", "stop 0x100"}));
  H_Snd_PlayBgm(61);
  const Calls c = take_calls();
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(c[1], "level 0x100 -30");
  EXPECT_EQ(c[3], "fade_out 0x100 1");
}

TEST_F(SndTest, ForgettingTheBgmLetsTheSameIdStartAgain) {
  for (int channel = 0; channel <= 5; ++channel) {
    H_Snd_PlayBgm(50);
    take_calls();
    EXPECT_EQ(func_00109f60(channel, 0), 1);
    // On channel 0 the BGM's handle is stopped; on the others it keeps sounding.
    EXPECT_EQ(take_calls(), channel == 0 ? Calls{"stop 0x100"} : Calls{}) << channel;
    EXPECT_EQ(H_Snd_GetCurrentBgmId(), -1);
    H_Snd_PlayBgm(50);
    EXPECT_EQ(take_calls().size(), 7u) << channel;
    H_Snd_StopBgm();
  }
}

// ---- Stream channels ----

TEST_F(SndTest, EachStartMakesANewHandleFromTheChannelsRecordAndSource) {
  H_Snd_PlayFile(3, "SOUND2/EVENT/EVE_138.ADX");
  EXPECT_EQ(take_calls(), (Calls{"create 0x101 {2 2 24000 0 1 class 3} work 4096", "fade_in 0x101 0",
                                 "fade_out 0x101 0", "start_stream 0x101 SOUND2/EVENT/EVE_138.ADX",
                                 "loop 0x101 1"}));
  H_Snd_PlayFile(3, "sound2/event/eve_139.adx");
  EXPECT_EQ(take_calls().front(), "destroy 0x101");
  func_0010a2e0(7, 2, 12);
  EXPECT_EQ(take_calls(), (Calls{"create 0x103 {3 1 24000 0 1 class 2} work 4096", "fade_in 0x103 0",
                                 "fade_out 0x103 0", "start_afs 0x103 7 12", "loop 0x103 1"}));
  EXPECT_EQ(sChannels[2].id, 12);
  func_0010a410(4, "ENV_001.ADX");
  EXPECT_EQ(take_calls(), (Calls{"create 0x104 {2 2 24000 0 1 class 3} work 4096", "fade_in 0x104 0",
                                 "fade_out 0x104 90", "start_name 0x104 BGM:ENV_001.ADX", "loop 0x104 1"}));
  // An entry of an archive image in memory: no streams, and the loop flag is left alone. The
  // entry is taken as 16 bits.
  func_0010a240(2, 0x123400, 0x1FFFF);
  EXPECT_EQ(take_calls(), (Calls{"destroy 0x103", "create 0x105 {3 2 24000 0 0 class 3} work 4096",
                                 "fade_in 0x105 0", "fade_out 0x105 0", "start_memory_afs 0x105 0x123400 -1"}));
  // Channels above 5 are refused by the operations that check them.
  H_Snd_PlayFile(6, "x.adx");
  func_0010a410(9, "x");
  func_0010a240(6, 0x100, 1);
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(SndTest, StopsFadeOverTheirTimes) {
  func_0010a410(4, "ENV_001.ADX");
  take_calls();
  H_Snd_StopChannelFade(4, 0, 0);
  EXPECT_EQ(take_calls(), (Calls{"fade_out 0x101 0", "stop 0x101"}));
  func_0010a410(4, "ENV_001.ADX");
  take_calls();
  func_00109e30(4);
  EXPECT_EQ(take_calls(), (Calls{"fade_out 0x102 10", "stop 0x102"}));
  func_0010a410(4, "ENV_001.ADX");
  take_calls();
  func_00109f60(4, 0);  // the 90 frames of its start
  EXPECT_EQ(take_calls(), Calls{"stop 0x103"});
  EXPECT_EQ(sChannels[4].id, -1);
  // A stop of an inactive channel does nothing.
  H_Snd_StopChannelFade(4, 0, 5);
  func_00109e30(4);
  EXPECT_EQ(H_Snd_StopChannel(4), 1);
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(SndTest, IsChannelPlayingReadsTheHandleOfChannelsTwoToFour) {
  H_Snd_PlayBgm(20);
  for (int c = 2; c <= 4; ++c) H_Snd_PlayFile(c, "a.adx");
  for (int status : {0, 1, 2, 3, 4}) {
    s().default_status = status;
    for (int c : {0, 1, 5, 6}) EXPECT_EQ(H_Snd_IsChannelPlaying(c), 0) << c;
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(H_Snd_IsChannelPlaying(c), status == 3 ? 0 : 1) << c << " " << status;
  }
  H_Snd_StopChannel(3);
  s().default_status = 2;
  EXPECT_EQ(H_Snd_IsChannelPlaying(3), 0);
}

TEST_F(SndTest, NamesThatDoNotFitTheRecordAreRefused) {
  testing::internal::CaptureStderr();
  H_Snd_PlayFile(3, std::string(256, 'a').c_str());
  func_0010a410(4, std::string(252, 'b').c_str());  // with "BGM:" 256 characters
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzsnd: sound name of 256 characters refused"), std::string::npos) << err;
  EXPECT_TRUE(take_calls().empty());
  EXPECT_EQ(sChannels[3].active, 0u);
  EXPECT_EQ(sChannels[4].active, 0u);
  H_Snd_PlayFile(3, std::string(255, 'a').c_str());
  EXPECT_EQ(sChannels[3].active, 1u);
}

// ---- The watch of each tick ----

TEST_F(SndTest, EachTickStepsTheServersSetsTheMasterVolumeAndEndsFinishedSounds) {
  H_Snd_PlayBgm(20);
  H_Snd_PlayFile(2, "v.adx");
  take_calls();
  H_Snd_Update();
  EXPECT_EQ(take_calls(), Calls{"server_step"});
  EXPECT_EQ(snd_test::sdr_texts(), std::vector<std::string>{"0.2 {3 128 127 127}"});
  s().default_status = 3;
  H_Snd_Update();
  EXPECT_EQ(H_Snd_GetCurrentBgmId(), -1);
  EXPECT_EQ(sChannels[2].active, 0u);
  EXPECT_EQ(sChannels[0].id, 20);  // the id stays
}

TEST_F(SndTest, AFailingSoundIsRestartedThenStoppedWithOneLine) {
  H_Snd_PlayFile(2, "missing.adx");
  H_Snd_PlayBgm(20);
  take_calls();
  s().default_status = 4;
  H_Snd_Update();
  // Each failing channel is stopped and started again with looping on.
  const Calls c = take_calls();
  const Calls bgm = {"stop 0x100", "level 0x100 -30", "fade_in 0x100 1", "fade_out 0x100 30",
                     "switch_delay 0x100 55", "start_name 0x100 BGM:20.ADX", "loop 0x100 1", "loop 0x100 1"};
  ASSERT_GE(c.size(), bgm.size() + 1);
  EXPECT_EQ(Calls(c.begin() + 1, c.begin() + 1 + static_cast<long>(bgm.size())), bgm);
  EXPECT_EQ(c.back(), "loop 0x102 1");
  EXPECT_EQ(H_Snd_IsChannelPlaying(2), 1);

  testing::internal::CaptureStderr();
  for (int tick = 1; tick < kSndRestartLimit; ++tick) H_Snd_Update();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(H_Snd_GetCurrentBgmId(), 20);
  testing::internal::CaptureStderr();
  for (int tick = 0; tick < 10; ++tick) H_Snd_Update();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "qzsnd: sound channel 0 (20.ADX) kept failing; stopped after 180 restarts\n"
            "qzsnd: sound channel 2 (missing.adx) kept failing; stopped after 180 restarts\n");
  EXPECT_EQ(H_Snd_GetCurrentBgmId(), -1);
  EXPECT_EQ(H_Snd_IsChannelPlaying(2), 0);
  // A new play counts afresh.
  H_Snd_PlayFile(2, "missing.adx");
  H_Snd_Update();
  EXPECT_EQ(H_Snd_IsChannelPlaying(2), 1);
}

TEST_F(SndTest, ASoundThatPlaysBetweenFailuresIsNotStopped) {
  H_Snd_PlayFile(3, "flaky.adx");
  testing::internal::CaptureStderr();
  for (int round = 0; round < 3 * kSndRestartLimit; ++round) {
    s().default_status = round % 10 == 9 ? 2 : 4;
    H_Snd_Update();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(H_Snd_IsChannelPlaying(3), 1);
}

// ---- The voice-archive task ----

TEST_F(SndTest, TheArchiveTaskRetriesAFailedLoadAndReportsFinishedAfterSuccess) {
  KwlnTask* task = H_Snd_CreateStreamTask(nullptr, 5, 0, 9, 450, 1);
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->name, "H_AfsSetProc");
  EXPECT_EQ(task->priority, 6335u);
  auto* w = static_cast<HSndAfsWork*>(kwlnTaskGetWorkData(task));
  EXPECT_EQ(w->partition, 5u);
  EXPECT_EQ(w->spare, 9u);
  s().partition_statuses = {1, 4, 1, 1, 3};
  const uint32_t states[] = {kSndAfsLoading, kSndAfsLoading, kSndAfsStart, kSndAfsLoading,
                             kSndAfsLoading, kSndAfsLoading, kSndAfsDone};
  for (uint32_t want : states) {
    EXPECT_EQ(H_Snd_StreamTaskIsFinished(task), 0);
    EXPECT_EQ(H_Snd_StreamTaskUpdate(task), 0u);
    EXPECT_EQ(w->state, want);
  }
  EXPECT_EQ(w->frames, 3);
  EXPECT_EQ(H_Snd_StreamTaskIsFinished(task), 1);
  EXPECT_EQ(kwlnTaskGetState(task), kKwlnTaskEnding);
}

TEST_F(SndTest, AnArchiveThatNeverLoadsIsGivenUpWithOneLineWithinASecondOfUpdates) {
  KwlnTask* task = H_Snd_CreateStreamTask(nullptr, 6, 0, 0, 490, 1);
  ASSERT_NE(task, nullptr);
  s().partition_statuses.assign(10 * kSndRestartLimit, 4);
  testing::internal::CaptureStderr();
  int updates = 0;
  while (!H_Snd_StreamTaskIsFinished(task) && updates < 4 * kSndRestartLimit) {
    H_Snd_StreamTaskUpdate(task);
    ++updates;
  }
  // (The file layer reports each failed open on its own.)
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "qzsnd: voice archive sound/v490001.afs could not be loaded; given up after 8 tries\n";
  const size_t at = err.find(line);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(line, at + 1), std::string::npos);
  EXPECT_EQ(err.find("qzsnd:"), at);
  // Two updates a try (a start and a failed status): under a second of the game's 30 updates.
  EXPECT_EQ(updates, 2 * kSndAfsLoadTries);
  EXPECT_LT(updates, 30);
}

// An archive the disc does not hold stays missing: the task does not ask again and reports
// finished, whether the start itself fails or the load's status does; it prints nothing (the
// file layer says which file, once). A negative status (the loader serving another partition)
// counts as a failed try rather than a wait for ever.
TEST_F(SndTest, AnArchiveTheDiscLacksEndsTheTaskAtOnceWithoutALine) {
  struct Case {
    const char* what;
    std::vector<int32_t> statuses;
    int missing_from;  // the update from which the disc lacks the file; -1: it holds it
    int updates;
  };
  const Case cases[] = {
      {"the start fails, the file missing", {}, 0, 1},
      {"the status fails, the file missing by then", {4}, 1, 2},
      {"the status is negative, the file present", std::vector<int32_t>(100, -3), -1, 2 * kSndAfsLoadTries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s().missing.clear();
    s().partition_statuses = c.statuses;
    KwlnTask* task = H_Snd_CreateStreamTask(nullptr, 2, 0, 2, 452, 1);
    ASSERT_NE(task, nullptr);
    testing::internal::CaptureStderr();
    int updates = 0;
    while (!H_Snd_StreamTaskIsFinished(task) && updates < 1000) {
      if (updates == c.missing_from) s().missing.insert("sound/v452001.afs");
      H_Snd_StreamTaskUpdate(task);
      ++updates;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(updates, c.updates);
    if (c.missing_from >= 0) {
      EXPECT_EQ(err.find("qzsnd:"), std::string::npos) << err;
    }
  }
  s().missing.clear();
}

// A voice archive from a disc image (in a fresh process with the console kernel): the task's path
// becomes the file service's volume path, and the file layer's partition load reads its table.
void voice_archive_scenario() {
  IsoBuilder data, btl, bgm, root;
  AfsBuilder afs;
  afs.member(test_pattern(3000, 1)).member(test_pattern(100, 2)).member("three");
  data.file("SOUND/V450001.AFS", afs.build());
  bgm.file("01.ADX", "bgm");
  snd_test::SoundDisc disc(build_game_disc(root, data, bgm, btl));
  // The executable's directory table names the directory of the image that partition loads
  // pass (its first row here).
  qz_guest_write32(kDirTableANames, qz_h2g("\\SOUND\\"));
  qz_guest_write32(kDirTableAImages, 0x638320);
  qz_guest_write32(kDirTableANames + 4, 0);
  static HSndPlatformCalls calls = snd_test::calls();
  calls.partition_status = qzpc_adxf_partition_status;  // the file layer's loader stands in
  H_Snd_UsePlatform(&calls);

  KwlnTask* task = H_Snd_CreateStreamTask(nullptr, 2, 0, 0, 450, 1);
  CHILD_CHECK(task != nullptr);
  int updates = 0;
  testing::internal::CaptureStdout();
  while (!H_Snd_StreamTaskIsFinished(task) && updates < 50) {
    H_Snd_StreamTaskUpdate(task);
    qzpc_wait_frame_boundary();
    ++updates;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  CHILD_CHECK(updates < 50);
  // Every update after the one that started the load counts as a loading frame.
  KT_CHECK_STR(out, "##### AFS =[450:001]  : TIME[" + std::to_string(updates - 1) + "] \n");
  // "sound/v450001.afs" became "VOL:\SOUND\V450001.AFS", loaded by its file name from the
  // directory of the image; the table went into the shared default buffer.
  KT_CHECK_STR(qzpc_adxf_partition_name(2), "VOL:V450001.AFS");
  KT_CHECK_EQ(qz_guest_ptr<AdxfPartitionInfo>(kSndAfsDefaultInfo)->file_count, 3);
  KT_CHECK_EQ(kwlnTaskGetState(task), kKwlnTaskEnding);
}

TEST(SndDisc, AVoiceArchiveTaskLoadsTheArchivesTableAndReportsItsTime) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(voice_archive_scenario());
}

// ---- Front records of the bank slots ----

TEST_F(SndTest, FrontRecordsForwardRequestsAndReportReadyWhenTheSlotIsIdle) {
  for (int slot = 0; slot < kSndComSlots; ++slot) EXPECT_EQ(H_Snd_IsBankSlotReady(slot), 0);
  H_SndCom_UpdateBankSlots();
  H_Snd_Update();
  for (int slot = 0; slot < kSndComSlots; ++slot) EXPECT_EQ(H_Snd_IsBankSlotReady(slot), 1);

  const std::string hd(100, 'h'), bd(300, 'b'), sq(50, 'q');
  const GuestAddress h = snd_test::guest_bytes(hd), b = snd_test::guest_bytes(bd), q = snd_test::guest_bytes(sq);
  EXPECT_EQ(H_Snd_LoadBankFromMemory(3, h, 100, b, 300, q, 50), 1);
  EXPECT_EQ(H_Snd_IsBankSlotReady(3), 0);
  H_SndCom_UpdateBankSlots();
  H_Snd_Update();  // forwarded: the layer takes it at its next step
  EXPECT_EQ(sSlotWork[3].state, kSndFrontLoading);
  EXPECT_EQ(hsndcom_slot(3)->state, kSndComMemory);
  H_SndCom_UpdateBankSlots();
  EXPECT_EQ(hsndcom_slot(3)->ready, 1u);
  H_Snd_Update();
  EXPECT_EQ(H_Snd_IsBankSlotReady(3), 1);
  EXPECT_EQ(sSlotWork[3].loaded, 1u);
  // A memory bank is loaded again on every request.
  H_Snd_LoadBankFromMemory(3, h, 100, b, 300, q, 50);
  EXPECT_EQ(sSlotWork[3].state, kSndFrontPending);
  // A disc row that an idle front record holds counts as loaded.
  sSlotWork[4].row = 2;
  H_Snd_LoadBankFile(4, 2);
  EXPECT_EQ(sSlotWork[4].state, kSndFrontIdle);
  H_Snd_LoadBankFile(4, 1);
  EXPECT_EQ(sSlotWork[4].state, kSndFrontPending);
  EXPECT_EQ(sSlotWork[4].row, 1);
}

TEST_F(SndTest, CuesAreForwardedToTheSlotsLayer) {
  const GuestAddress h = snd_test::guest_bytes("hd"), b = snd_test::guest_bytes("bd"), q = snd_test::guest_bytes("sq");
  H_SndCom_UpdateBankSlots();
  H_SndCom_RequestBankMemory(1, kSndComMemoryRow, h, 2, b, 2, q, 2);
  H_SndCom_UpdateBankSlots();
  const size_t from = s().sdr.size();
  sdkSndStartStream(1, 0, 2, 5);
  H_Snd_StopSeCue(1, 0);
  EXPECT_EQ(snd_test::sdr_texts(from),
            (std::vector<std::string>{"4.2 {4 0 10 2 5}", "4.3 {4 1 10 3}", "4.2 {4 2 10 3}"}));
}

// ---- Over the real engine ----

// The sound service's start-up over the sound control and the ADX player (no stand-in): the
// music sound is made in channel 0's work with the service's timing, and the highlight takes
// its settings.
void service_over_the_engine() {
  CHILD_CHECK(cdvd_test::set_up_memory());  // (the movie layer's start still traps and goes on)
  qz_guest_write32(kAcsServerWord, 0x793F50);
  for (uint32_t i = 0; i < 16; ++i)
    qz_guest_write32(kAcsAdxTable + 4 * i, i == 9 ? 0x532310 : i == 14 ? 0x532420 : i == 15 ? 0x532438 : 0x532100 + 0x20 * i);
  for (const auto& [word, value] : {std::pair{kStmSmallStart, 0u}, {kStmSmallCount, 20u}, {kStmLargeStart, 20u}, {kStmLargeCount, 20u}})
    qz_guest_write32(word, value);
  qzpc_apply_patches();
  H_Snd_UsePlatform(nullptr);
  H_Snd_Init();
  const GuestAddress h = sChannels[0].handle;
  CHILD_CHECK(h == sChannelData0[0]);  // the sound's record opens its work
  const AcsSound* snd = qz_guest_ptr<AcsSound>(h);
  KT_CHECK_EQ(snd->initialised, 1);
  KT_CHECK_EQ(snd->params.kind, kAcsKindMusic);
  KT_CHECK_EQ(snd->params.channels, 2);
  KT_CHECK_EQ(snd->params.rate, 48000);
  KT_CHECK_EQ(sChannelData1[0], uint32_t(acs_work_size(&snd->params)));
  const int32_t timing[] = {snd->fade_out, snd->fade_in, snd->vol_time, snd->xfade, snd->hold};
  const int32_t want[] = {30, 1, 15, 35, 10};
  for (int i = 0; i < 5; ++i) KT_CHECK_EQ(timing[i], want[i]);
  const AcsVoiceHighlight& v = qz_guest_ptr<AcsServer>(0x793F50)->vhl;
  KT_CHECK_EQ(v.enabled, 1);
  KT_CHECK_EQ(v.fade_down, 15);
  KT_CHECK_EQ(v.fade_back, 180);
  KT_CHECK_EQ(v.depth, 60);
  KT_CHECK_EQ(qz_guest_read32(kAdxtDefaultFreq), 30u);
  // The player behind it reads from a stream: it has an input buffer.
  const GuestAddress player = ACSSND_GetAdxt(h, 0);
  CHILD_CHECK(player != 0);
  CHILD_CHECK(qz_guest_ptr<AdxtHandle>(player)->in_size > 0);
  // The tick steps the servers: the idle music sound reports stopped.
  H_Snd_Update();
  KT_CHECK_EQ(func_0054d148(h), 0);
}
TEST(SndOverTheEngine, TheStartUpMakesTheMusicSoundAndSetsItsTimingAndTheHighlight) {
  KT_IN_FRESH_PROCESS(service_over_the_engine());
}

}  // namespace
