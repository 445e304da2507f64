// Model sound cues over recording disc and sound stand-ins. The cue rows, the costume flags and
// the bank slot table are console data: each test plants its own rows at those addresses.
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_cue.h"
#include "Kernel/h_cdvd.h"
#include "model_fixture.h"
#include "platform/runtime/update_rate.h"

namespace mdltest {
namespace {

struct CueLog {
  std::vector<std::string> calls;
  bool bank_ready = true, playing = false, loaded = false;
  int32_t boss = -1, weapon = 0, rand = 0;
  uint32_t scenario = 0;
  GuestAddress request = 0;
};
CueLog& cl() {
  static CueLog l;
  return l;
}

class Cues : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    cl() = CueLog{};
    ticks_ = qz_dt_ticks;
    // Countdowns run on game ticks, so one tick per update lets a test count update calls
    // directly. TearDown puts the earlier value back.
    qz_dt_ticks = 1;
    // The slot table and stamp counter live in guest memory and would carry over between tests.
    // Clearing both makes the first enemy bank land in slot 3, which several tests expect.
    std::memset(qz_g2h(kMdlBankSlotTable), 0, 24);
    qz_guest_write32(kMdlBankStampCounter, 0);
    // Four bytes, because the terminating zero has to be copied with the three characters.
    std::memcpy(qz_g2h(kMdlSideFileRoot), "cd:", 4);
    MdlCalls& c = mdl_calls();
    c.cdvd_request = [](const char* path, int32_t archive) -> HCdvdRequest* {
      cl().calls.push_back(std::string("request ") + path + " " + std::to_string(archive));
      // The address stays in the log so that a test can fill in the request's data and size
      // itself, as a finished read would.
      cl().request = block(sizeof(HCdvdRequest));
      std::memset(qz_g2h(cl().request), 0, sizeof(HCdvdRequest));
      return qz_guest_ptr<HCdvdRequest>(cl().request);
    };
    c.cdvd_loaded = [](HCdvdRequest*) -> int32_t { return cl().loaded; };
    // Each member gets an address and size of its own, so the logged bank load proves the order:
    // member 1 is 0x501000 with 101 bytes.
    c.cdvd_member = [](HCdvdRequest*, int32_t i, uint32_t* size) -> void* {
      *size = 100u + uint32_t(i);
      return qz_g2h(0x500000u + 0x1000u * uint32_t(i));
    };
    c.cdvd_destroy = [](HCdvdRequest*) -> int32_t {
      cl().calls.push_back("destroy");
      return 1;
    };
    c.load_bank = [](int32_t slot, GuestAddress hd, uint32_t hs, GuestAddress bd, uint32_t bs, GuestAddress sq,
                     uint32_t ss) -> int32_t {
      cl().calls.push_back("load " + std::to_string(slot) + " " + hex(hd) + ":" + std::to_string(hs) + " " + hex(bd) +
                           ":" + std::to_string(bs) + " " + hex(sq) + ":" + std::to_string(ss));
      return 1;
    };
    c.bank_ready = [](int32_t) -> int32_t { return cl().bank_ready; };
    c.channel_playing = [](int32_t) -> int32_t { return cl().playing; };
    c.play_voice = [](int32_t ch, GuestAddress data, int32_t n) -> int32_t {
      cl().calls.push_back("voice " + std::to_string(ch) + " " + hex(data) + " " + std::to_string(n));
      return 1;
    };
    c.start_se = [](int32_t bank, int32_t slot, int32_t a, int32_t b) {
      cl().calls.push_back("se " + std::to_string(bank) + " " + std::to_string(slot) + " " + std::to_string(a) + " " +
                           std::to_string(b));
    };
    c.stop_se = [](int32_t bank, int32_t slot) {
      cl().calls.push_back("stop " + std::to_string(bank) + " " + std::to_string(slot));
    };
    c.boss_index = [](int32_t) { return cl().boss; };
    c.boss_pack = []() -> GuestAddress { return 0xB055; };
    // The bound must be positive because it is the divisor. The remainder keeps the planted number
    // within the asked range.
    c.rand = [](int32_t n) {
      EXPECT_GT(n, 0);
      return cl().rand % n;
    };
    c.held_weapon = [] { return cl().weapon; };
    c.scenario_mode = [] { return cl().scenario; };
    c.get_flag = [](int32_t) { return 0; };
  }
  void TearDown() override {
    qz_dt_ticks = ticks_;
    Models::TearDown();
  }
  // A cue block initialised as at model creation, with cues on, over a ready bank record.
  static MdlCueBlock fresh() {
    MdlCueBlock b{};
    mdlCueOwnerInit(reinterpret_cast<uint8_t*>(&b));
    return b;
  }
  // The meaning of data depends on the type: for a player (1) it is the address of the voice data,
  // for an enemy (2) the number of the sound bank slot. Owner init sets just the voices flag, so
  // the animation cue flag is added here.
  static void ready_bank(MdlCueBlock* b, int16_t type, int16_t id, GuestAddress data) {
    b->bank = block(sizeof(MdlCueBank));
    *qz_guest_ptr<MdlCueBank>(b->bank) = {data, 1, type, id, type, kMdlCueReady | kMdlCueSlotLoaded, 0, {}};
    b->flags |= kMdlCueAnimCues;
  }
  // Builds one 12-byte row: three voice candidates (0xFF for none), the voice delay, the effect
  // word at byte 4 and the effect delay at byte 8.
  static void plant_row(GuestAddress row, std::vector<uint8_t> voices, int8_t voice_delay, uint32_t word, int8_t delay) {
    uint8_t r[12] = {voices[0], voices[1], voices[2], uint8_t(voice_delay), 0, 0, 0, 0, uint8_t(delay), 0, 0, 0};
    std::memcpy(r + 4, &word, 4);
    std::memcpy(qz_g2h(row), r, 12);
  }
  int ticks_ = 1;
};

TEST_F(Cues, OwnerInitSetsTheVoiceFlagAndIdleCountdowns) {
  const MdlCueBlock b = fresh();
  EXPECT_EQ(b.flags, kMdlCueVoices);
  EXPECT_EQ(b.voice_countdown, -1);
  EXPECT_EQ(b.se_countdown, -1);
  EXPECT_EQ(b.se_last_bank, -1);
}

TEST_F(Cues, BankSlotsAreReusedLeastRecentlyUsed) {
  // Enemy banks share slots 3 to 5. Three ids fill them, and the fourth takes the slot stamped
  // first, that of id 10.
  EXPECT_EQ(mdlFileSelectCacheSlot(2, 10), 3);
  EXPECT_EQ(mdlFileSelectCacheSlot(2, 11), 4);
  EXPECT_EQ(mdlFileSelectCacheSlot(2, 12), 5);
  EXPECT_EQ(mdlFileSelectCacheSlot(2, 13), 3);  // the first kind's slot
  std::vector<uint8_t> before(24);
  std::memcpy(before.data(), qz_g2h(kMdlBankSlotTable), 24);
  // Id 11 still holds slot 4, so it is found again without a new stamp. The counter therefore
  // stays at 4, one for each placement above.
  EXPECT_EQ(mdlFileSelectCacheSlot(2, 11), 4);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(kMdlBankSlotTable), 24), 0);  // stamps unchanged
  EXPECT_EQ(qz_guest_read32(kMdlBankStampCounter), 4u);
}

TEST_F(Cues, EnemyLoadFromDiscThroughBankHandOverToReady) {
  MdlCueBlock b = fresh();
  // The id is written into the file name as three hexadecimal digits, so 0x1A gives em01A. The
  // bank slot is already chosen at this point, before any data has arrived.
  FUN_0031e4d0(&b, 2, 0x1A);
  ASSERT_NE(b.bank, 0u);
  const MdlCueBank* r = qz_guest_ptr<MdlCueBank>(b.bank);
  EXPECT_EQ(r->data, 3u);
  EXPECT_EQ(r->state, kMdlCueLoading);
  EXPECT_EQ(cl().calls, (std::vector<std::string>{"request cd:enemy/em01A.se 1"}));
  EXPECT_EQ(mdlCueOwnerPoll(&b), 0);  // not loaded yet
  // Loading takes separate polls: one finds the file loaded and hands its three members to the
  // bank slot, and a later one sees the slot ready. The disc request is destroyed and cleared by
  // the time the record is ready.
  cl().loaded = true;
  cl().bank_ready = false;
  EXPECT_EQ(mdlCueOwnerPoll(&b), 0);  // handed over
  EXPECT_EQ(cl().calls.back(), "load 3 0x500000:100 0x501000:101 0x502000:102");
  EXPECT_EQ(mdlCueOwnerPoll(&b), 0);  // the bank slot is not ready
  cl().bank_ready = true;
  EXPECT_EQ(mdlCueOwnerPoll(&b), 1);
  EXPECT_EQ(r->state, kMdlCueReady | kMdlCueSlotLoaded);
  EXPECT_EQ(r->request, 0u);
  EXPECT_EQ(cl().calls.back(), "destroy");
  // Enemies without a side file.
  for (int16_t id : {226, 231, 278, 280}) {
    MdlCueBlock none = fresh();
    FUN_0031e4d0(&none, 2, id);
    EXPECT_EQ(none.bank, 0u) << id;
  }
}

TEST_F(Cues, PlayerSideFilesCopyTheAcxIntoMemory) {
  cl().weapon = 3;
  MdlCueBlock b = fresh();
  FUN_0031e4d0(&b, 1, 1);
  EXPECT_EQ(cl().calls.back(), "request cd:player/bc001_wp3.acx 0");
  // Plays the part of the disc read: five bytes of voice data in a block owned by the test.
  HCdvdRequest* q = qz_guest_ptr<HCdvdRequest>(cl().request);
  q->data = block(8);
  q->size = 5;
  std::memcpy(qz_g2h(q->data), "VOICE", 5);
  cl().loaded = true;
  const uint32_t live = arena().live;
  // Player data needs no sound bank slot, so a single poll after loading copies it and makes the
  // record ready.
  EXPECT_EQ(mdlCueOwnerPoll(&b), 1);
  const MdlCueBank* r = qz_guest_ptr<MdlCueBank>(b.bank);
  EXPECT_EQ(std::memcmp(qz_g2h(r->data), "VOICE", 5), 0);
  EXPECT_EQ(r->state, kMdlCueReady);
  MdlCueBlock copy = fresh();
  // Both blocks now share one record. The first release just drops a reference, and the second
  // frees the record and its data.
  mdlCueRetain(&copy, &b);
  EXPECT_EQ(r->refs, 2);
  mdlCueRelease(&b);
  // The count was taken before the poll, with the record already live. The voice copy adds one;
  // freeing copy and record then takes two away, giving live - 1.
  EXPECT_EQ(arena().live, live + 1);
  mdlCueRelease(&copy);
  EXPECT_EQ(copy.bank, 0u);
  EXPECT_EQ(arena().live, live - 1);  // the copy and the record freed
  char path[64];
  // In scenario mode 1 the name ends in f and the held weapon, still 3, does not appear in it.
  cl().scenario = 1;
  ASSERT_TRUE(mdlCueSideFilePath(1, 9, path, sizeof path));
  EXPECT_STREQ(path, "cd:player/bc009f.acx");
  EXPECT_FALSE(mdlCueSideFilePath(5, 9, path, sizeof path));
}

TEST_F(Cues, EnemyFromMemoryWalksThePackMembers) {
  const GuestAddress pack = block(1024);
  std::memset(qz_g2h(pack), 0, 1024);
  // Each member is a 256-byte header with the data size at offset 252, then data filled up to a
  // multiple of 64. Member 1 thus starts at 256 + 128 = 384 and member 2 at 384 + 256 + 64 = 704,
  // with its data at 960.
  qz_guest_write32(pack + 252, 70);               // member 0: 70 bytes, filled to 128
  qz_guest_write32(pack + 256 + 128 + 252, 4);    // member 1 at 384
  qz_guest_write32(pack + 384 + 256 + 64 + 252, 0);  // member 2 at 704
  MdlCueBlock b = fresh();
  func_0031e8d0(&b, 2, 7, pack, 1024);
  EXPECT_EQ(cl().calls.back(), "load 3 " + hex(pack + 256) + ":70 " + hex(pack + 640) + ":4 " + hex(pack + 960) + ":0");
  // Data from memory skips the disc wait and is handed over at once, so one poll with a ready slot
  // completes it.
  EXPECT_EQ(qz_guest_ptr<MdlCueBank>(b.bank)->state, kMdlCueHandedOver | kMdlCueLoading);
  EXPECT_EQ(mdlCueOwnerPoll(&b), 1);
  // A member size past the block loads nothing.
  qz_guest_write32(pack + 252, 0xFFFFFF00u);
  // The planted size 0xFFFFFF00 plus the 256-byte header wraps to 0 in 32 bits, so a bounds check
  // on the plain 32-bit sum would not notice it.
  MdlCueBlock bad = fresh();
  cl().calls.clear();
  func_0031e8d0(&bad, 2, 8, pack, 1024);
  EXPECT_TRUE(cl().calls.empty());
  EXPECT_EQ(qz_guest_ptr<MdlCueBank>(bad.bank)->state & kMdlCueReady, 0);
}

TEST_F(Cues, BlendAndDelayStartTheEffectOnTheNinthTick) {
  MdlCueBlock b = fresh();
  ready_bank(&b, 1, 0, 0xACC);
  // A player's table is 276 bytes, 23 rows of 12, and the animation number selects the row.
  plant_row(kMdlCueRowsPlayer + 0 * 276 + 12 * 3, {0xFF, 0xFF, 0xFF}, 0, 0x20ABC123u, 3);
  func_0031ef80(&b, 3, 5);
  EXPECT_EQ(b.voice_countdown, -1);  // no voice candidates
  // Blend 5 plus row delay 3. The effect word 0x20ABC123 supplies 0xAB from bits 16 to 23 and
  // 0xC123 from the low half, which is -16093 as a signed 16-bit value.
  EXPECT_EQ(b.se_countdown, 8);
  EXPECT_EQ(b.se_bank, 0);
  EXPECT_EQ(b.se_slot, 11);
  EXPECT_EQ(b.se_a, 0xAB);
  EXPECT_EQ(b.se_b, int16_t(0xC123));
  for (int t = 1; t <= 8; ++t) {
    FUN_0031f5c0(&b);
    EXPECT_TRUE(cl().calls.empty()) << t;
  }
  FUN_0031f5c0(&b);
  EXPECT_EQ(cl().calls, (std::vector<std::string>{"se 0 11 171 -16093"}));
  EXPECT_EQ(b.se_last_bank, 0);
  // A tick update without a game tick counts nothing.
  func_0031ef80(&b, 3, 0);
  qz_dt_ticks = 0;
  FUN_0031f5c0(&b);
  EXPECT_EQ(b.se_countdown, 3);  // blend 0 + row delay 3, not counted down
  // A row without an effect stops the last one.
  qz_dt_ticks = 1;
  plant_row(kMdlCueRowsPlayer + 12 * 4, {0xFF, 0xFF, 0xFF}, 0, 0xFFFFFFFFu, 0);
  func_0031ef80(&b, 4, 0);
  // -2 marks a pending stop, unlike -1 for idle. The next update stops the bank and slot started
  // last and then forgets them.
  EXPECT_EQ(b.se_countdown, -2);
  cl().calls.clear();
  FUN_0031f5c0(&b);
  EXPECT_EQ(cl().calls, (std::vector<std::string>{"stop 0 11"}));
  EXPECT_EQ(b.se_last_bank, -1);
}

TEST_F(Cues, VoiceOfAnimation2IsNotRestartedWhilePlaying) {
  MdlCueBlock b = fresh();
  ready_bank(&b, 1, 4, 0xACC);
  plant_row(kMdlCueRowsPlayer + 4 * 276 + 12 * 2, {7, 9, 0xFF}, 2, 0x00010002u, 0);
  // Index 1 of the candidates {7, 9} is voice 9. Its countdown is blend 1 plus voice delay 2.
  cl().rand = 1;
  func_0031ef80(&b, 2, 1);
  EXPECT_EQ(b.voice_channel, 3);
  EXPECT_EQ(b.voice_countdown, 3);
  EXPECT_EQ(b.voice_number, 9);
  EXPECT_EQ(b.voice_data, 0xACCu);
  // Three updates count down from 3 and the fourth plays the voice.
  for (int t = 0; t < 4; ++t) FUN_0031f5c0(&b);
  EXPECT_EQ(cl().calls.back(), "voice 3 0xACC 9");
  cl().playing = true;
  // Set to idle so that the value 1 checked below can come from the new cue alone.
  b.se_countdown = -1;
  func_0031ef80(&b, 2, 1);
  EXPECT_EQ(b.voice_countdown, -1);  // not restarted
  EXPECT_EQ(b.se_countdown, 1);      // the effect is still scheduled
  // Without the voices flag no voice is scheduled.
  cl().playing = false;
  b.flags &= uint8_t(~kMdlCueVoices);
  func_0031ef80(&b, 2, 1);
  EXPECT_EQ(b.voice_countdown, -1);
}

TEST_F(Cues, EnemyWithoutBossIndexCuesOnlyAnimations4And5) {
  MdlCueBlock b = fresh();
  ready_bank(&b, 2, 0x30, 4);
  for (int16_t anim : {0, 3, 6, 18}) {
    func_0031ef80(&b, anim, 2);
    EXPECT_EQ(b.se_countdown, -1) << anim;
  }
  // Animations 4 and 5 need no planted row: the enemy's own bank 4, slot 2 and the value anim - 4
  // are used, delayed by the blend alone.
  for (int16_t anim : {4, 5}) {
    func_0031ef80(&b, anim, 2);
    EXPECT_EQ(b.se_countdown, 2);
    EXPECT_EQ(b.se_bank, 4);
    EXPECT_EQ(b.se_slot, 2);
    EXPECT_EQ(b.se_b, anim - 4);
    b.se_countdown = -1;
  }
  // A bank slot that is not ready suppresses the cue when it is scheduled, even though the record
  // itself is marked ready.
  cl().bank_ready = false;
  func_0031ef80(&b, 4, 2);
  EXPECT_EQ(b.se_countdown, -1);
}

TEST_F(Cues, BossRowsAndIdsBeyondTheRowsGiveNoCue) {
  MdlCueBlock b = fresh();
  ready_bank(&b, 2, 240, 5);
  cl().boss = 2;
  // A boss table is 228 bytes, 19 rows of 12, so row 18 is the last valid one. Boss voices use
  // channel 4 and the shared boss pack, not the record's data.
  plant_row(kMdlCueRowsBoss + 2 * 228 + 12 * 18, {1, 0xFF, 0xFF}, 0, 0x00002005u, 1);  // bit 13: own slot
  func_0031ef80(&b, 18, 0);
  EXPECT_EQ(b.voice_channel, 4);
  EXPECT_EQ(b.voice_data, 0xB055u);
  EXPECT_EQ(b.se_bank, 5);
  EXPECT_EQ(b.se_slot, 3);
  // Row 19 would be the next boss's row 0; row 26 of a weapon table the next table's.
  plant_row(kMdlCueRowsBoss + 3 * 228, {1, 2, 3}, 0, 0, 0);
  b = fresh();
  ready_bank(&b, 2, 240, 5);
  func_0031ef80(&b, 19, 0);
  func_0031ef80(&b, -1, 0);
  EXPECT_EQ(b.se_countdown, -1);
  EXPECT_EQ(b.voice_countdown, -1);
  MdlCueBlock p = fresh();
  ready_bank(&p, 1, 1, 0xACC);
  plant_row(kMdlCueRowsWeapon + 312, {1, 2, 3}, 0, 0, 0);
  func_0031ef80(&p, 26, 0);
  EXPECT_EQ(p.se_countdown, -1);
  MdlCueBlock q = fresh();
  ready_bank(&q, 1, 2, 0xACC);
  // Player tables without weapon rows hold 23 rows, 0 to 22, so animation 23 is the first one out
  // of range.
  func_0031ef80(&q, 23, 0);
  EXPECT_EQ(q.se_countdown, -1);
}

TEST_F(Cues, DirectPlayNeedsAReadyLoadedBank) {
  MdlCueBlock b = fresh();
  // With no bank record the call does nothing, so the log below holds just the second call, whose
  // bank number 4 comes from the record.
  FUN_0031f6d0(&b, 1, 2, 3);
  ready_bank(&b, 2, 0x30, 4);
  FUN_0031f6d0(&b, 1, 2, 3);
  EXPECT_EQ(cl().calls, (std::vector<std::string>{"se 4 1 2 3"}));
}

}  // namespace
}  // namespace mdltest
