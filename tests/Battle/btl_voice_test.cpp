// Battle voice: the boot load of the three archive tables, the per-battle set-up and release, the
// archive packets, line packets and the voice-scene hooks, over the sound service's stand-ins.
#include "Battle/btl_voice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../Kernel/engine_standin.h"
#include "../Kernel/snd_fixture.h"
#include "../platform/runtime/kernel_test_helpers.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_work.h"
#include "afs_builder.h"
#include "iso_builder.h"
#include "platform/disc/middleware_fs.h"
#include "platform/disc/partition.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"

namespace {

using snd_test::s;

constexpr GuestAddress kWork = 0x1A00000;

class BtlVoiceTest : public snd_test::SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    for (GuestAddress g : {kBtlVoicePartyResidentWord, kBtlVoiceNaviResidentWord, kBtlVoiceActiveWord})
      qz_guest_write32(g, 0);
  }
  void TearDown() override {
    qz_guest_write32(kBtlWorkPointer, 0);
    SndTest::TearDown();
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
};

TEST_F(BtlVoiceTest, InitClearsTheVoiceFieldsAndFreeReleasesWhatTheBattleAllocated) {
  std::memset(&w()->voiceFlags, 0xCD, offsetof(BtlWork, sceneInit) - offsetof(BtlWork, voiceFlags));
  w()->sceneInit = 0x1234;
  btlVoiceInit();
  EXPECT_EQ(w()->voiceFlags, 0);
  EXPECT_EQ(w()->voiceSlot, 3);
  EXPECT_EQ(w()->voiceTable, 0u);
  EXPECT_EQ(w()->naviVoiceFlags, 0);
  EXPECT_EQ(w()->naviVoiceSlot, 0);
  EXPECT_EQ(w()->naviVoiceTable, 0u);
  EXPECT_EQ(w()->sceneInit, 0x1234u);  // past the cleared fields
  EXPECT_EQ(qz_guest_read32(kBtlVoiceActiveWord), 1u);

  w()->voiceFlags = 0x3;
  w()->voiceTable = 0x1950000;
  w()->naviVoiceFlags = 0x3;
  w()->naviVoiceTable = 0x1960000;
  btlVoiceFreePlaybackBuffers();
  EXPECT_EQ(engine_standin::state().freed, (std::vector<GuestAddress>{0x1950000, 0x1960000}));
  EXPECT_EQ(w()->voiceFlags, 0x2);
  EXPECT_EQ(w()->naviVoiceFlags, 0x2);
  EXPECT_EQ(w()->voiceTable | w()->naviVoiceTable, 0u);
  EXPECT_EQ(qz_guest_read32(kBtlVoiceActiveWord), 0u);
  // Nothing allocated: nothing freed, and the flags stay.
  btlVoiceFreePlaybackBuffers();
  EXPECT_EQ(engine_standin::state().freed.size(), 2u);
  EXPECT_EQ(w()->voiceFlags, 0x2);
}

// Without a disc each archive's open fails: the file layer names each missing file once, and the
// boot says nothing more of it; an open that fails while the file is there (the disc layer
// refusing it) gets the boot's own line. No archive is resident either way.
TEST_F(BtlVoiceTest, WithoutADiscEachArchiveIsSaidMissingOnceAndNoneIsResident) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "refused");
    qzpc_rofs_forget_missing();
    s().missing.clear();
    if (missing)
      for (const char* n : {"450", "451", "452"}) s().missing.insert(std::string("sound/v") + n + "001.afs");
    testing::internal::CaptureStderr();
    btlVoiceLoadAfs();
    btlVoiceLoadAfs();  // a second load finds them missing again, and says nothing new
    const std::string err = testing::internal::GetCapturedStderr();
    size_t at = 0;
    for (const char* n : {"450", "451", "452"}) {
      const std::string layer = std::string("qzpc: ADXF partition open: VOL:V") + n + "001.AFS not found\n";
      const std::string boot = std::string("jqpc: btl: voice archive sound/v") + n + "001.afs cannot be opened; it is not loaded\n";
      const size_t found = err.find(layer, at);
      ASSERT_NE(found, std::string::npos) << err;
      EXPECT_EQ(err.find(layer, found + 1), std::string::npos) << err;
      EXPECT_EQ(err.find(boot) != std::string::npos, !missing) << err;
      at = found;
    }
    EXPECT_EQ(qz_guest_read32(kBtlVoicePartyResidentWord), 0u);
    EXPECT_EQ(qz_guest_read32(kBtlVoiceNaviResidentWord), 0u);
  }
  s().missing.clear();
}

// With the tables resident the SCENE_SET packets finish in their first update, load nothing and
// leave the navigator's bit clear; the party archive becomes ready all the same.
TEST_F(BtlVoiceTest, ResidentTablesLetTheArchivePacketsFinishAtOnce) {
  btlVoiceInit();
  qz_guest_write32(kBtlVoicePartyResidentWord, 1);
  qz_guest_write32(kBtlVoiceNaviResidentWord, 1);
  struct Case {
    int32_t which;
    uint16_t slot;
  };
  for (const Case c : {Case{1, 5}, Case{0, 4}}) {
    BtlPacket* id = btlVoiceCreateIdPacket(c.which);
    EXPECT_EQ(id->kindId, kBtlPacketKindVoiceId);
    EXPECT_EQ(id->flags & kBtlPacketCancellable, 0);
    EXPECT_EQ(qz_fn_call_target<int32_t(void*)>(id->update, qz_fn_sig_parse("ip"))(qz_g2h(id->payload)), 1);
    EXPECT_EQ(w()->naviVoiceSlot, c.slot);
    EXPECT_EQ(w()->naviVoiceFlags, 0);
  }
  BtlPacket* load = btlVoiceCreateLoadPacket();
  EXPECT_EQ(load->kindId, kBtlPacketKindVoiceLoad);
  EXPECT_EQ(load->flags & kBtlPacketCancellable, 0);
  const GuestAddress before = engine_standin::state().next;
  EXPECT_EQ(btlVoiceUpdateLoadPacket(qz_g2h(load->payload)), 1);
  EXPECT_EQ(w()->voiceFlags, 1);
  EXPECT_EQ(w()->voiceTable, 0u);
  EXPECT_EQ(engine_standin::state().next, before);  // no table buffer, no stream task
}

// Not resident: the packets load their archive through a stream task of the battle task and wait
// for it.
TEST_F(BtlVoiceTest, WithoutResidentTablesThePacketsWaitForTheirStreamTasks) {
  btlVoiceInit();
  BtlVoiceLoadPayload load{};
  EXPECT_EQ(btlVoiceUpdateLoadPacket(&load), 0);
  ASSERT_NE(load.task, 0u);
  auto* lw = static_cast<HSndAfsWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(load.task)));
  EXPECT_EQ(lw->partition, 3u);
  EXPECT_EQ(lw->first, 450);
  EXPECT_EQ(lw->spare, 4u);
  EXPECT_EQ(lw->infoBuffer, w()->voiceTable);
  EXPECT_NE(w()->voiceTable, 0u);
  BtlVoiceIdPayload id{};
  id.which = 1;
  EXPECT_EQ(btlVoiceUpdateIdPacket(&id), 0);
  auto* nw = static_cast<HSndAfsWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(id.task)));
  EXPECT_EQ(nw->partition, 5u);
  EXPECT_EQ(nw->first, 452);
  EXPECT_EQ(nw->infoBuffer, 0u);
  EXPECT_EQ(btlVoiceUpdateLoadPacket(&load), 0);  // still loading
  EXPECT_EQ(w()->voiceFlags, 0);
  lw->state = kSndAfsDone;
  nw->state = kSndAfsDone;
  EXPECT_EQ(btlVoiceUpdateLoadPacket(&load), 1);
  EXPECT_EQ(w()->voiceFlags, 1);
  EXPECT_EQ(btlVoiceUpdateIdPacket(&id), 1);
  EXPECT_EQ(w()->naviVoiceFlags, 1);
}

TEST_F(BtlVoiceTest, LinesPlayFromTheirArchivesSlotsAndTheEntryPacketWaitsWhenAsked) {
  btlVoiceInit();
  w()->naviVoiceSlot = 5;
  func_002ddba0(17);
  EXPECT_EQ(sChannels[4].index, 3u);
  EXPECT_EQ(sChannels[4].id, 17);
  func_002e2d00(40);
  EXPECT_EQ(sChannels[2].index, 5u);
  EXPECT_EQ(sChannels[2].id, 40);
  const GuestAddress line = func_002e2cb0(9);
  auto* lp = qz_guest_ptr<BtlPacket>(line);
  EXPECT_EQ(lp->kindId, kBtlPacketKindVoiceLine);
  EXPECT_EQ(func_002e2c70(qz_g2h(lp->payload)), 1);
  EXPECT_EQ(sChannels[4].id, 9);

  BtlPacket* wait = func_002e30a0(4, 2, 33, 1);
  void* payload = qz_g2h(wait->payload);
  EXPECT_EQ(func_002e3010(payload), 0);  // playing (the stand-in's handles report playing)
  EXPECT_EQ(sChannels[2].id, 33);
  sChannels[2].id = 0;
  EXPECT_EQ(func_002e3010(payload), 0);
  EXPECT_EQ(sChannels[2].id, 0);  // played once only
  s().default_status = 3;         // stopped
  EXPECT_EQ(func_002e3010(payload), 1);
  s().default_status = 2;
  BtlPacket* once = func_002e30a0(4, 2, 34, 0);
  EXPECT_EQ(func_002e3010(qz_g2h(once->payload)), 1);
}

// ---- Voice requests ----

constexpr GuestAddress kAction = 0x1A40000, kUnit = 0x1A41000, kModel = 0x1A44000, kSelector = 0x1F04100;

std::vector<std::string>& selector_calls() {
  static std::vector<std::string> l;
  return l;
}
int32_t selector_line = -1;
int32_t selector(uint32_t action, int32_t a, int32_t b) {
  selector_calls().push_back(std::to_string(action) + " " + std::to_string(a) + " " + std::to_string(b));
  return selector_line;
}

class BtlVoiceRequest : public BtlVoiceTest {
 protected:
  void SetUp() override {
    BtlVoiceTest::SetUp();
    btlVoiceInit();
    std::memset(qz_g2h(kAction), 0, 1200);
    std::memset(qz_g2h(kUnit), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(kModel), 0, 1100);
    const uint16_t has_unit = 0x01;
    std::memcpy(qz_g2h(kAction + 26), &has_unit, 2);
    qz_guest_write32(kAction + 44, kUnit);
    auto* u = qz_guest_ptr<BtlUnit>(kUnit);
    u->flags = kBtlUnitHasModel;
    u->model = kModel;
    *voices() = 0x21;
    qz_fn_register_sig(kSelector, reinterpret_cast<const void*>(&selector), "iiii");
    for (int k = 0; k <= kBtlVoiceSelectorKinds; ++k) qz_guest_write32(kBtlVoiceSelectors + 4 * k, 0);
    qz_guest_write32(kBtlVoiceSelectors + 4 * 7, kSelector);
    selector_calls().clear();
    selector_line = -1;
  }
  static uint8_t* voices() { return qz_guest_ptr<uint8_t>(kModel + 1022); }
  static int32_t update(BtlPacket* p) { return btlVoiceUpdateRequestPacket(qz_g2h(p->payload)); }
};

TEST_F(BtlVoiceRequest, ARequestIsDroppedBeforeTheArchiveIsReadyOrWithoutAUnitOrALine) {
  BtlPacket* p = btlVoiceCreateRequestPacket(kAction, 7, 3, 4);
  EXPECT_EQ(p->kindId, kBtlPacketKindVoiceRequest);
  EXPECT_EQ(update(p), 1);  // the archive is not ready: the selector is not asked
  EXPECT_TRUE(selector_calls().empty());
  w()->voiceFlags = 1;
  std::memset(qz_g2h(kAction + 26), 0, 2);  // no unit
  EXPECT_EQ(update(p), 1);
  EXPECT_TRUE(selector_calls().empty());
  std::memset(qz_g2h(kAction + 26), 1, 1);
  EXPECT_EQ(update(p), 1);  // the selector finds no line
  EXPECT_EQ(selector_calls(), std::vector<std::string>{std::to_string(kAction) + " 3 4"});
  // Kind 0 and kinds past the table name no selector.
  for (int32_t kind : {0, 27, 300}) EXPECT_EQ(update(btlVoiceCreateRequestPacket(kAction, kind, 0, 0)), 1) << kind;
  EXPECT_EQ(selector_calls().size(), 1u);
  EXPECT_EQ(*voices(), 0x21);
  EXPECT_EQ(sChannels[4].active, 0u);
}

TEST_F(BtlVoiceRequest, TheSpeakerStaysMutedWhileTheLinePlaysAndIsAllowedAgainWhenItStops) {
  w()->voiceFlags = 1;
  selector_line = 55;
  BtlPacket* p = btlVoiceCreateRequestPacket(kAction, 7, -1, 9);
  EXPECT_EQ(update(p), 0);
  EXPECT_EQ(sChannels[4].index, 3u);
  EXPECT_EQ(sChannels[4].id, 55);
  EXPECT_EQ(*voices(), 0x01);
  *voices() |= 0x20;  // an animation allowed them again
  EXPECT_EQ(update(p), 0);
  EXPECT_EQ(*voices(), 0x01);
  EXPECT_EQ(selector_calls().size(), 1u);  // chosen once
  // Fading the line out: the channel stops and the next update ends the request.
  btlVoiceFadeOutStream();
  s().default_status = 3;
  EXPECT_EQ(update(p), 1);
  EXPECT_EQ(*voices(), 0x21);
  s().default_status = 2;
}

// ---- Voice scenes ----

std::vector<std::string>& scene_log() {
  static std::vector<std::string> l;
  return l;
}
int scene_frames = 0;
void scene_start(void* arg) { scene_log().push_back("start " + std::to_string(qz_h2g(arg))); }
int32_t scene_update(void* arg) {
  scene_log().push_back("update " + std::to_string(qz_h2g(arg)));
  return --scene_frames > 0 ? 7 : 0;
}

TEST_F(BtlVoiceTest, AQueuedSceneStartsAtTheActionEndAndIsClearedWhenItsUpdateEnds) {
  constexpr GuestAddress kStart = 0x1F04000, kUpdate = 0x1F04010, kArg = 0x1A10000;
  qz_fn_register_sig(kStart, reinterpret_cast<const void*>(&scene_start), "vp");
  qz_fn_register_sig(kUpdate, reinterpret_cast<const void*>(&scene_update), "ip");
  EXPECT_EQ(btlVoiceHasQueuedScene(), 0);
  btlVoiceQueueScene(kStart, kUpdate, 0x1A20000);
  func_002e4240(kArg);
  EXPECT_EQ(btlVoiceHasQueuedScene(), 1);
  // No boss event task: the queued start function runs with the argument. (The boss rules are
  // not built: their trap answers 0.)
  cdvd_test::traps_continue(true);
  scene_log().clear();
  scene_frames = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(btlVoiceStartActionEndEvent(0x1A30000), 1);
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 7);
  EXPECT_EQ(btlVoiceHasQueuedScene(), 1);
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 0);  // the boss's answer once the scene ends
  testing::internal::GetCapturedStderr();
  const std::string arg = std::to_string(kArg);
  EXPECT_EQ(scene_log(), (std::vector<std::string>{"start " + arg, "update " + arg, "update " + arg}));
  EXPECT_EQ(btlVoiceHasQueuedScene(), 0);
  EXPECT_EQ(w()->sceneArg, 0u);
}

// ---- The boot load from a disc ----

// In a fresh process with the console kernel: archives 450 and 452 on the disc, 451 missing.
// The first load of 450 reports a failure and is started again; the real partition loader then
// reads each table into its own buffer.
void boot_load_scenario() {
  IsoBuilder data, btl, bgm, root;
  AfsBuilder party, navi;
  party.member("a").member("b").member("c");
  navi.member(std::string(3000, 'n')).member("m");
  data.file("SOUND/V450001.AFS", party.build());
  data.file("SOUND/V452001.AFS", navi.build());
  bgm.file("01.ADX", "bgm");
  snd_test::SoundDisc disc(build_game_disc(root, data, bgm, btl));
  engine_standin::install();
  qz_guest_write32(kDirTableANames, qz_h2g("\\SOUND\\"));
  qz_guest_write32(kDirTableAImages, 0x638320);
  qz_guest_write32(kDirTableANames + 4, 0);
  static int failures = 1;
  static HSndPlatformCalls calls = snd_test::calls();
  calls.partition_status = [](int32_t slot) {
    const int32_t r = qzpc_adxf_partition_status(slot);
    if (r == 3 && slot == 3 && failures > 0) {
      --failures;
      return int32_t{4};
    }
    return r;
  };
  H_Snd_UsePlatform(&calls);
  for (GuestAddress g : {kBtlVoicePartyResidentWord, kBtlVoiceNaviResidentWord}) qz_guest_write32(g, 0);
  testing::internal::CaptureStderr();
  btlVoiceLoadAfs();
  const std::string err = testing::internal::GetCapturedStderr();
  CHILD_CHECK(failures == 0);
  KT_CHECK_EQ(qz_guest_read32(kBtlVoicePartyResidentWord), 1u);
  KT_CHECK_EQ(qz_guest_read32(kBtlVoiceNaviResidentWord), 1u);
  CHILD_CHECK(err.find("jqpc: btl: voice archive sound/v451001.afs cannot be opened; it is not loaded\n") !=
              std::string::npos);
  CHILD_CHECK(err.find("v450001") == std::string::npos && err.find("v452001") == std::string::npos);
  // The buffers were allocated in archive order (2,764, 1,344 and 2,572 bytes, by sixteens).
  const GuestAddress first = engine_standin::kArena, third = first + 2768 + 1344;
  KT_CHECK_EQ(qz_guest_ptr<AdxfPartitionInfo>(first)->file_count, 3);
  KT_CHECK_EQ(qz_guest_ptr<AdxfPartitionInfo>(third)->file_count, 2);
  KT_CHECK_EQ(qz_guest_read32(kAdxfPartitionTable + 4 * 3), first);
  KT_CHECK_EQ(qz_guest_read32(kAdxfPartitionTable + 4 * 5), third);
}

TEST(BtlVoiceDisc, TheBootLoadsTheTablesOnTheDiscRetryingAFailedLoad) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(boot_load_scenario());
}

}  // namespace
