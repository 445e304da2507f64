// The sound-command layer: start-up, bank loads from memory and (in fresh processes, from a disc
// image) from the disc, their driver calls, the refusals of banks that cannot be loaded, releases
// and cues.
#include "Kernel/h_sndcom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/runtime/kernel_test_helpers.h"
#include "iso_builder.h"
#include "platform/disc/middleware_fs.h"
#include "platform/runtime/kernel.h"
#include "snd_fixture.h"

namespace {

using snd_test::s;
using snd_test::sdr_texts;
using snd_test::SndTest;
using Texts = std::vector<std::string>;

std::string spu_bytes(uint32_t at, size_t n) { return std::string(reinterpret_cast<const char*>(&s().spu[at]), n); }
std::string iop_bytes(uint32_t at, size_t n) { return std::string(reinterpret_cast<const char*>(&s().iop[at]), n); }

// The sizes of the IOP-to-SPU moves among the driver calls from `from` on, and their destinations.
std::vector<uint32_t> moves(size_t from, std::vector<uint32_t>* destinations = nullptr) {
  std::vector<uint32_t> sizes;
  for (size_t i = from; i < s().sdr.size(); ++i) {
    const SdrCall& c = s().sdr[i];
    if (c.module != 0 || c.function != 10) continue;
    sizes.push_back(c.words[3]);
    if (destinations) destinations->push_back(c.words[2]);
  }
  return sizes;
}

TEST(SndComInit, StartsTheLibrarySetsReverbAndGivesEachSlotItsRegion) {
  ASSERT_TRUE(cdvd_test::set_up_memory());
  s() = snd_test::StandIn();
  qzpc_sdr_use_driver(snd_test::driver);
  H_Snd_UsePlatform(&snd_test::calls());
  hsndcom_cue(6)->active = 1;
  func_0010cac0();
  EXPECT_EQ(s().calls, (Texts{"library_start", "heap_start 0x8338b0 32 0", "remote 1 0x8010 0x800 0xfc0",
                              "remote 1 0x8010 0x801 0xfcc"}));
  EXPECT_EQ(sdr_texts(), (Texts{"0.2 {0 143}", "0.2 {3 131 261 60}", "0.2 {3 132 60 60}", "0.2 {3 130 1}",
                                "0.2 {3 128 127 127}"}));
  uint32_t spu = snd_test::kSpuFirst;
  for (int i = 0; i < kSndComSlots; ++i) {
    EXPECT_EQ(hsndcom_slot(i)->spu, spu) << i;
    EXPECT_EQ(hsndcom_slot(i)->number, i);
    EXPECT_EQ(hsndcom_slot(i)->state, kSndComNew);
    spu += kSndComRegionSizes[i];
  }
  EXPECT_EQ(hsndcom_cue(6)->active, 0u);
  EXPECT_EQ(H_SndCom_IsBankSlotReady(0), 0);
  H_SndCom_UpdateBankSlots();
  EXPECT_EQ(H_SndCom_IsBankSlotReady(0), 1);  // idle without a bank
  EXPECT_EQ(hsndcom_slot(0)->ready, 0u);
  snd_test::stop();
}

class SndComTest : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    H_SndCom_UpdateBankSlots();  // every slot idle
  }
  // A memory bank in `slot` with a .bd of `bd_size` pattern bytes, stepped once; the index of its
  // first driver call.
  size_t load_memory(int slot, size_t bd_size) {
    hd_ = test_pattern(300, 1);
    bd_ = test_pattern(bd_size, 2);
    sq_ = test_pattern(90, 3);
    const size_t from = s().sdr.size();
    H_SndCom_RequestBankMemory(slot, kSndComMemoryRow, snd_test::guest_bytes(hd_), 300, snd_test::guest_bytes(bd_),
                               static_cast<uint32_t>(bd_size), snd_test::guest_bytes(sq_), 90);
    EXPECT_EQ(hsndcom_slot(slot)->state, kSndComMemory);
    H_SndCom_UpdateBankSlots();
    return from;
  }
  std::string hd_, bd_, sq_;
};

struct PieceCase {
  size_t bd;
  std::vector<uint32_t> pieces;
};

TEST_F(SndComTest, AMemoryBdGoesInPiecesOfSixtyFourKiBTheLastRoundedUpWithZeros) {
  const PieceCase cases[] = {{65537, {65536, 128}}, {65536, {65536}}, {1000, {1024}}, {131072 + 5, {65536, 65536, 128}}};
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.bd);
    const uint32_t region = hsndcom_slot(0)->spu;
    std::fill(s().spu.begin() + region, s().spu.begin() + region + 0x30000, 0xEE);
    std::vector<uint32_t> at;
    const size_t from = load_memory(0, c.bd);
    EXPECT_EQ(moves(from, &at), c.pieces);
    uint32_t next = region;
    for (size_t i = 0; i < at.size(); ++i) {
      EXPECT_EQ(at[i], next);
      next += c.pieces[i];
    }
    EXPECT_EQ(spu_bytes(region, c.bd), bd_);
    const size_t padded = (c.bd + 127) / 128 * 128;
    EXPECT_EQ(spu_bytes(region + static_cast<uint32_t>(c.bd), padded - c.bd), std::string(padded - c.bd, '\0'));
    HSndComBankSlot* slot = hsndcom_slot(0);
    EXPECT_EQ(slot->state, kSndComIdle);
    EXPECT_EQ(slot->ready, 1u);
    EXPECT_EQ(iop_bytes(slot->hdIop, 300), hd_);
    EXPECT_EQ(iop_bytes(slot->sqIop, 90), sq_);
    // The registration: the bank's samples at the region's start, its instance, sequence, player.
    const Texts tail = {"1.0 {3 -1 " + std::to_string(slot->hdIop) + " 300 " + std::to_string(region) + " " +
                            std::to_string(c.bd) + "}",
                        "1.0 {5 -1 2}", "4.0 {0 -1 " + std::to_string(slot->sqIop) + " 90}", "4.0 {5 4 6}"};
    const Texts got = sdr_texts(from);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(Texts(got.end() - 4, got.end()), tail);
    EXPECT_EQ(slot->bank, 2);
    EXPECT_EQ(slot->instance, 4);
    EXPECT_EQ(slot->sequence, 6);
    EXPECT_EQ(slot->player, 7);
    // Only the .hd and .sq stay in IOP memory; the bounce block is given back.
    EXPECT_EQ(s().iop_blocks.size(), 2u);
    H_SndCom_ReleaseBankSlot(0);
    EXPECT_TRUE(s().iop_blocks.empty());
  }
}

TEST_F(SndComTest, ReleaseUnregistersInReverseAndFreesTheIopCopies) {
  load_memory(2, 500);
  const size_t from = s().sdr.size();
  H_SndCom_ReleaseBankSlot(2);
  EXPECT_EQ(sdr_texts(from), (Texts{"4.1 {5 7}", "4.1 {0 6}", "1.1 {5 4}", "1.1 {3 2}"}));
  EXPECT_EQ(hsndcom_slot(2)->ready, 0u);
  EXPECT_EQ(H_SndCom_IsBankSlotReady(2), 1);
  EXPECT_TRUE(s().iop_blocks.empty());
  // Released again, or cued: no driver calls.
  H_SndCom_ReleaseBankSlot(2);
  H_SndCom_PlayCue(2, 1, 0, 1);
  H_SndCom_StopCue(2, 1);
  EXPECT_EQ(s().sdr.size(), from + 4);
  EXPECT_EQ(hsndcom_cue(1)->active, 0u);
}

TEST_F(SndComTest, ARequestOnAReadySlotReleasesTheOldBankFirstAndBusySlotsIgnoreRequests) {
  load_memory(3, 200);
  const size_t from = s().sdr.size();
  H_SndCom_RequestBankMemory(3, kSndComMemoryRow, snd_test::guest_bytes("h"), 1, snd_test::guest_bytes("b"), 1,
                             snd_test::guest_bytes("s"), 1);
  EXPECT_EQ(sdr_texts(from), (Texts{"4.1 {5 7}", "4.1 {0 6}", "1.1 {5 4}", "1.1 {3 2}"}));
  EXPECT_EQ(hsndcom_slot(3)->state, kSndComMemory);
  H_SndCom_RequestBankFile(3, 1);
  H_SndCom_RequestBankMemory(3, 5, 0, 0, 0, 0, 0, 0);
  H_SndCom_ReleaseBankSlot(3);
  EXPECT_EQ(hsndcom_slot(3)->state, kSndComMemory);
  EXPECT_EQ(hsndcom_slot(3)->hdSize, 1u);
  EXPECT_EQ(hsndcom_slot(3)->row, kSndComMemoryRow);
  EXPECT_EQ(H_SndCom_IsBankSlotReady(3), 0);
  H_SndCom_UpdateBankSlots();
  EXPECT_EQ(hsndcom_slot(3)->ready, 1u);
}

TEST_F(SndComTest, AMemoryBdLargerThanItsRegionIsRefused) {
  const uint32_t region = kSndComRegionSizes[2];
  struct Case {
    uint32_t bd;
    bool refused;
  };
  for (const Case c : {Case{region + 1, true}, Case{region - 1, false}, Case{region, false}}) {
    SCOPED_TRACE(c.bd);
    s().sdr.clear();
    testing::internal::CaptureStderr();
    load_memory(2, c.bd);
    const std::string err = testing::internal::GetCapturedStderr();
    HSndComBankSlot* slot = hsndcom_slot(2);
    EXPECT_EQ(slot->state, kSndComIdle);
    if (c.refused) {
      EXPECT_EQ(err, "qzsnd: bank slot 2: the .bd in memory is larger than the slot's sound-memory region; the slot "
                     "stays without a bank\n");
      EXPECT_EQ(slot->ready, 0u);
      EXPECT_TRUE(s().sdr.empty());
      EXPECT_TRUE(s().iop_blocks.empty());
      // The next region is untouched.
      EXPECT_EQ(spu_bytes(hsndcom_slot(3)->spu, 16), std::string(16, '\0'));
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(slot->ready, 1u);
      H_SndCom_ReleaseBankSlot(2);
    }
  }
}

TEST_F(SndComTest, AFailedIopAllocationAbandonsTheLoadWithoutWritingToAddressZero) {
  // The .hd block, the bounce block and the .sq block in turn.
  for (int fail = 0; fail < 3; ++fail) {
    SCOPED_TRACE(fail);
    s().iop_allocs = 0;
    s().iop_fail_at = fail;
    s().sdr.clear();
    testing::internal::CaptureStderr();
    load_memory(4, 3000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("qzsnd: bank slot 4: the ."), std::string::npos) << err;
    EXPECT_NE(err.find("found no IOP memory; the slot stays without a bank\n"), std::string::npos) << err;
    HSndComBankSlot* slot = hsndcom_slot(4);
    EXPECT_EQ(slot->state, kSndComIdle);
    EXPECT_EQ(slot->ready, 0u);
    EXPECT_TRUE(s().iop_blocks.empty());
    for (const SdrCall& c : s().sdr) EXPECT_FALSE(c.module == 0x1000000 && c.function == 0) << "registered";
  }
  s().iop_fail_at = -1;
}

TEST_F(SndComTest, ASecondCueOnAChannelStopsTheFirstVoice) {
  load_memory(0, 256);
  size_t from = s().sdr.size();
  H_SndCom_StopCue(0, 5);  // inactive: nothing
  H_SndCom_PlayCue(0, 5, 1, 2);
  EXPECT_EQ(sdr_texts(from), Texts{"4.2 {4 0 10 1 2}"});
  EXPECT_EQ(hsndcom_cue(5)->voice, 3);
  EXPECT_EQ(hsndcom_cue(5)->slot, 0);
  from = s().sdr.size();
  s().voice = 6;
  H_SndCom_PlayCue(0, 5, -1, 0x10003);  // 16-bit values, sign-extended
  EXPECT_EQ(sdr_texts(from), (Texts{"4.3 {4 1 10 3}", "4.2 {4 2 10 3}", "4.2 {4 0 10 -1 3}"}));
  EXPECT_EQ(hsndcom_cue(5)->voice, 6);
  from = s().sdr.size();
  H_SndCom_StopCue(0, 5);
  H_SndCom_StopCue(0, 5);
  EXPECT_EQ(sdr_texts(from), (Texts{"4.3 {4 1 10 6}", "4.2 {4 2 10 6}"}));
  // A slot that is loading takes no cues.
  H_SndCom_RequestBankMemory(0, kSndComMemoryRow, 0, 0, 0, 0, 0, 0);
  from = s().sdr.size();
  H_SndCom_PlayCue(0, 5, 1, 1);
  EXPECT_EQ(s().sdr.size(), from);
  EXPECT_EQ(hsndcom_cue(5)->active, 0u);
}

TEST_F(SndComTest, TransfersOfNothingAreNotHandedToTheChannel) {
  EXPECT_EQ(H_SndCom_TransferToIop(0x100000, 0x100, 0), 0);
  EXPECT_EQ(H_SndCom_TransferToIop(0x100000, 0x100, -4), 0);
  const GuestAddress src = snd_test::guest_bytes("abcdef");
  EXPECT_EQ(H_SndCom_TransferToIop(0x100040, src, 6), 6);
  EXPECT_EQ(iop_bytes(0x100040, 6), "abcdef");
}

// ---- From a disc image (each case in a fresh process with the console kernel) ----

// DATA: SOUND/SPU/BSE.{HD,BD,SQ} with a 10,000-byte .bd; SOUND/BSE.HD of 65,537 bytes with its
// .bd and .sq; no SOUND/SPU/COMSE.*.
std::string build_disc() {
  IsoBuilder data, btl, bgm, root;
  data.file("SOUND/SPU/BSE.HD", test_pattern(700, 11))
      .file("SOUND/SPU/BSE.BD", test_pattern(10000, 12))
      .file("SOUND/SPU/BSE.SQ", test_pattern(333, 13))
      .file("SOUND/BSE.HD", test_pattern(65537, 14))
      .file("SOUND/BSE.BD", test_pattern(100, 15))
      .file("SOUND/BSE.SQ", test_pattern(100, 16));
  bgm.file("01.ADX", "bgm");
  return build_game_disc(root, data, bgm, btl);
}

// The kernel's tick order: file requests, bank slots, sound service; then the frame boundary.
void tick() {
  H_Cdvd_Read();
  H_SndCom_UpdateBankSlots();
  H_Snd_Update();
  qzpc_wait_frame_boundary();
}

void disc_bank_scenario() {
  snd_test::SoundDisc disc(build_disc());
  // The boot's requests: row 1 (missing on this disc) in slot 0, row 2 in slot 1.
  H_Snd_LoadBankFile(0, 1);
  H_Snd_LoadBankFile(1, 2);
  int ticks = 0;
  while (!(H_Snd_IsBankSlotReady(0) && H_Snd_IsBankSlotReady(1)) && ticks < 100) {
    tick();
    ++ticks;
  }
  KT_CHECK_EQ(H_Snd_IsBankSlotReady(0), 1);
  KT_CHECK_EQ(H_Snd_IsBankSlotReady(1), 1);
  KT_CHECK_EQ(hsndcom_slot(0)->ready, 0);
  KT_CHECK_EQ(hsndcom_slot(0)->request, 0);
  HSndComBankSlot* slot = hsndcom_slot(1);
  KT_CHECK_EQ(slot->ready, 1);
  CHILD_CHECK(ticks >= 6);
  // The .bd went to the region in pieces at consecutive addresses, through one 4,096-byte bounce.
  std::vector<uint32_t> at;
  const std::vector<uint32_t> sizes = moves(0, &at);
  KT_CHECK_EQ(sizes.size(), 3);
  KT_CHECK_EQ(sizes[0], 4096);
  KT_CHECK_EQ(sizes[1], 4096);
  KT_CHECK_EQ(sizes[2], 1808);
  KT_CHECK_EQ(at[0], slot->spu);
  KT_CHECK_EQ(at[1], slot->spu + 4096);
  KT_CHECK_EQ(at[2], slot->spu + 8192);
  KT_CHECK_STR(spu_bytes(slot->spu, 10000), test_pattern(10000, 12));
  KT_CHECK_STR(iop_bytes(slot->hdIop, 700), test_pattern(700, 11));
  KT_CHECK_STR(iop_bytes(slot->sqIop, 333), test_pattern(333, 13));
  KT_CHECK_EQ(slot->bdSize, 10000);
  // The bank is registered with its samples at the region's start.
  bool registered = false;
  for (const SdrCall& c : s().sdr)
    if (c.module == 0x1000000 && c.function == 0 && c.words[0] == 3)
      registered = c.words[4] == slot->spu && c.words[5] == 10000 && c.words[2] == slot->hdIop;
  CHILD_CHECK(registered);
  KT_CHECK_EQ(s().iop_blocks.size(), 2);
  H_Cdvd_Read();  // the pump drops the last released request
  KT_CHECK_EQ(cdvd_test::head()->next, 0);  // every request given back
}

TEST(SndComDisc, BootBanksLoadInPiecesAndAMissingBankEndsTheWaitWithOneLine) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  const std::string line = "qzsnd: bank slot 0: sound/spu/comse.hd is missing; the slot stays without a bank";
  KT_IN_FRESH_PROCESS_MATCHING(disc_bank_scenario(), line);
}

void oversized_hd_scenario() {
  snd_test::SoundDisc disc(build_disc());
  H_Snd_LoadBankFile(2, 0);
  for (int i = 0; i < 40 && !H_Snd_IsBankSlotReady(2); ++i) tick();
  KT_CHECK_EQ(H_Snd_IsBankSlotReady(2), 1);
  KT_CHECK_EQ(hsndcom_slot(2)->ready, 0);
  KT_CHECK_EQ(hsndcom_slot(2)->state, kSndComIdle);
  CHILD_CHECK(s().iop_blocks.empty());
  CHILD_CHECK(s().sdr.size() == 0 || moves(0).empty());
  // The cue records below the staging buffer are untouched.
  for (int c = 0; c < kSndComCues; ++c) KT_CHECK_EQ(hsndcom_cue(c)->active, 0);
  H_Cdvd_Read();
  KT_CHECK_EQ(cdvd_test::head()->next, 0);
}

TEST(SndComDisc, AHeaderLargerThanTheStagingBufferIsRefused) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS_MATCHING(oversized_hd_scenario(),
                               "qzsnd: bank slot 2: sound/BSE.hd is larger than the 65,536-byte staging buffer");
}

// A bank file that exists but fails every read: the request fails, the slot ends without a bank
// (the .hd copy given back) instead of waiting for ever, and the queue is empty again.
void unreadable_bd_scenario() {
  snd_test::SoundDisc disc(build_disc());
  H_Snd_LoadBankFile(1, 2);
  for (int i = 0; i < 60 && !H_Snd_IsBankSlotReady(1); ++i) {
    const HSndComBankSlot* slot = hsndcom_slot(1);
    if (slot->state == kSndComBdLoading && slot->request) {
      const auto* r = qz_guest_ptr<HCdvdRequest>(slot->request);
      cdvd_test::fail_device_read(r);
    }
    tick();
  }
  KT_CHECK_EQ(H_Snd_IsBankSlotReady(1), 1);
  KT_CHECK_EQ(hsndcom_slot(1)->ready, 0);
  KT_CHECK_EQ(hsndcom_slot(1)->request, 0);
  CHILD_CHECK(s().iop_blocks.empty());
  H_Cdvd_Read();
  KT_CHECK_EQ(cdvd_test::head()->next, 0);
}

TEST(SndComDisc, ABankFileThatFailsToReadEndsTheWaitWithOneLine) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS_MATCHING(unreadable_bd_scenario(), "could not be read; the slot stays without a bank");
}

}  // namespace
