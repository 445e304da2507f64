// Social-link meetings: the link's status code, the records built from planted social-link tables
// (ordinary meetings with their partner rule, rank-ups, reversed links, invitations) and the run of
// a record through the Field2 sequence with its consequences for the link. The sequence
// administrator, the scene's cut flags and the invitation commit are recording stand-ins.
#include "Calendar/comu_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Calendar/comu_table.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "comu_table_builder.h"
#include "platform/runtime/guest_memory.h"

namespace {

// Drives the meeting code against tables written byte by byte: a test fills the fixture's table
// file, installs it into guest memory, pokes ranks and flags, then has a record built and steps it
// frame by frame. Scene requests land in one shared log instead of playing. The queued scene id in
// that log decides when a waiting record may go on, so a test ends a scene by setting it back to
// -1.
constexpr GuestAddress kMember = 0x1800000;
struct Seen {
  std::vector<std::string> scenes;
  int32_t now = 0, next = -1, commits = 0;
  std::map<int32_t, int32_t> cut;
} gSeen;
int gAsserts = 0;

// The scene request is logged as id:major/minor/kind plus the block size, the three words being
// read from byte 12 of the parameter block. Both ordinary meetings and rank-ups log id 3 whatever
// the link or place, so the id doesn't tell which link is playing.
const ComuEventCalls kCalls = {
    [](int32_t id, const void* p, uint32_t size) {
      int32_t w[3];
      std::memcpy(w, static_cast<const uint8_t*>(p) + 12, 12);
      gSeen.scenes.push_back(std::to_string(id) + ":" + std::to_string(w[0]) + "/" + std::to_string(w[1]) + "/" +
                             std::to_string(w[2]) + " " + std::to_string(size));
      gSeen.next = id;  // the sequence is queued
    },
    [] { return gSeen.now; },
    [] { return gSeen.next; },
    [](int32_t n) { return gSeen.cut.count(n) ? gSeen.cut[n] : 0; },
    [] { return ++gSeen.commits, 0; },
};

// Packs a six-byte scene reference with the major number in little-endian order: ref(3, 500, 1, 2)
// gives 3, 0, 0xF4, 0x01, 1, 2. The minor number and the kind get one byte each, so values above
// 255 would be cut.
std::vector<uint8_t> ref(int place, int major, int minor, int kind) {
  return {static_cast<uint8_t>(place), 0,
          static_cast<uint8_t>(major), static_cast<uint8_t>(major >> 8),
          static_cast<uint8_t>(minor), static_cast<uint8_t>(kind)};
}
// Grows the table with zeros up to the written range and never shrinks it, so slots that are
// skipped read as empty references.
void put(std::string& table, size_t at, const std::vector<uint8_t>& bytes) {
  if (table.size() < at + bytes.size()) table.resize(at + bytes.size(), '\0');
  std::memcpy(&table[at], bytes.data(), bytes.size());
}

class ComuEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    datInitSocialLink();
    datClearFlagAll();
    gSeen = Seen{};
    gAsserts = 0;
    Q_AssertObserve([](const char*, int) { ++gAsserts; });
    comuUseEventCalls(&kCalls);
  }
  void TearDown() override {
    comuUseEventCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  // Serialises the tables as they are at this moment, so they must be filled in before the call;
  // later edits need another install, which overwrites the same guest address.
  void install() {
    const std::string bytes = comu_file::build(file_);
    std::memcpy(qz_g2h(kMember), bytes.data(), bytes.size());
    comuInstallTables(kMember, static_cast<uint32_t>(bytes.size()), 0, 0);
  }
  static uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }
  // Writes the rank byte straight into the social-link block, so a test can put a link at any rank
  // without playing the steps that lead there.
  static void rank(int32_t link, int8_t r) { block()[dat_comu::kRank + link] = static_cast<uint8_t>(r); }
  static int32_t rank(int32_t link) { return datGetSocialLinkLevel(link); }
  // Each link owns 32 flags from 1024 on: link 5 with index 4 sets flag 1024 + 160 + 4 = 1188.
  static void pending_rank_up(int32_t link, int32_t k) { datSetFlag(1024 + 32 * link + k, 1); }
  // Frames of the run until it finishes (at most `limit`); the scene ends whenever one was started.
  int run(uint8_t* record, int limit = 40) {
    // Returns the number of the frame on which the record finished, or -1 when the limit runs out,
    // so a positive result means the run came to an end.
    for (int f = 1; f <= limit; ++f) {
      if (!func_003c3e80(record)) return f;
      gSeen.next = -1;  // a started scene has played out by the next frame
    }
    return -1;
  }
  comu_file::File file_;
};

TEST_F(ComuEvent, TheStatusCodeFollowsRankBreakReversalAndAHeldBackRankUp) {
  std::string held;
  put(held, 0, {5, 0});
  // The bytes are little-endian, 0x0B10 = 2832. The slot is the third two-byte entry after the
  // eight-byte head, and 26 bytes hold nine such entries.
  put(held, 8 + 2 * 2, {0x10, 0x0B});  // rank 3 waits for flag 2832
  held.resize(26);
  file_.tables[123] = held;
  install();
  // The cases also fix the precedence: rank 10, a broken link and a reversed link each win over a
  // pending rank-up. At rank 3 the pending rank-up gives 2 until flag 2832 is set, then 1; rank 4
  // has a zero entry and gives 1 at once.
  const struct {
    int8_t rank;
    std::vector<int32_t> flags;
    bool pending;
    int32_t code;
  } cases[] = {{10, {}, true, 5}, {4, {2368 + 5}, true, 4}, {4, {2304 + 5}, true, 3}, {4, {2336 + 5}, false, 3},
               {4, {}, false, 0}, {3, {}, true, 2},         {3, {2832}, true, 1},     {4, {}, true, 1}};
  for (const auto& c : cases) {
    datClearFlagAll();
    rank(5, c.rank);
    for (int32_t f : c.flags) datSetFlag(f, 1);
    if (c.pending) pending_rank_up(5, 4);
    EXPECT_EQ(FUN_003bded0(5), c.code) << int(c.rank) << " " << c.flags.size();
  }
  rank(5, 3);
  datClearFlagAll();
  EXPECT_EQ(FUN_003be1c0(5, 4), 1);  // the flag for rank 3 is clear
  EXPECT_EQ(FUN_003be1c0(5, 3), 0);
  EXPECT_EQ(FUN_003be1c0(5, 1), 0);
}

TEST_F(ComuEvent, OrdinaryMeetingsTakeTheProgressEntryAndAPartnerSceneWhenThePartnerRuleAccepts) {
  std::string events;
  // Each rank takes 140 bytes, ten entries of 14, so this is 8 + 140 + 126 = 274. The counter
  // planted below is 12, which would run into the next rank's entries without the cap.
  const size_t entry = 8 + 140 * 1 + 14 * 9;  // rank 2, counter capped at 9
  put(events, entry, ref(3, 500, 1, 2));
  put(events, entry + 6, ref(4, 501, 2, 3));
  put(events, entry + 12, {7});
  // 1268 is 8 + 140 * 9, the first entry of rank 10, which the type 5 request at the end reads.
  put(events, 1268, ref(9, 900, 0, 0));
  file_.tables[2] = events;
  // Link 7 is accepted as a partner from rank 3 on.
  file_.tables[117] = comu_file::rows({{6, 0}, {7, 3}});
  std::string partners;
  put(partners, 6, ref(5, 777, 1, 1));
  partners.resize(36);
  file_.tables[122] = partners;
  install();
  rank(2, 2);
  block()[dat_comu::kEventCounter + 2] = 12;
  rank(7, 4);
  ComuEventRecord r;
  ASSERT_EQ(FUN_003be2a0(0, nullptr, 2, 0, reinterpret_cast<uint8_t*>(&r)), 1);
  EXPECT_EQ(r.status, 3u);
  EXPECT_EQ(r.partner, 7);
  // Checks two scenes in one number: 500 * 100 + 501 % 100 = 50001.
  EXPECT_EQ(r.scenes[0].major * 100 + r.scenes[1].major % 100, 50001);
  EXPECT_EQ(r.scenes[2].major, 777);
  EXPECT_EQ(FUN_003be1a0(reinterpret_cast<uint8_t*>(&r)), 1);
  datSetFlag(2304 + 7, 1);  // a reversed partner is refused
  FUN_003be2a0(0, nullptr, 2, 0, reinterpret_cast<uint8_t*>(&r));
  EXPECT_EQ(r.status, 2u);
  EXPECT_EQ(r.scenes[2].major, 0);
  rank(7, 2);  // below the partner's minimum rank
  // Clears the reversal flag as well, so that only the low rank can be the reason for the refusal.
  datClearFlagAll();
  FUN_003be2a0(0, nullptr, 2, 0, reinterpret_cast<uint8_t*>(&r));
  EXPECT_EQ(r.status, 2u);
  rank(2, 0);
  EXPECT_EQ(FUN_003be2a0(0, nullptr, 2, 0, reinterpret_cast<uint8_t*>(&r)), 0);
  // Even a failed build writes the link and the type into the record: 2 * 10 + 0 = 20.
  EXPECT_EQ(r.link * 10 + r.type, 20);
  EXPECT_EQ(r.status, 0u);
  rank(2, 10);
  ASSERT_EQ(FUN_003be2a0(0, nullptr, 2, 5, reinterpret_cast<uint8_t*>(&r)), 1);
  EXPECT_EQ(r.scenes[0].major, 900);
  EXPECT_EQ(r.status, 1u);
}

TEST_F(ComuEvent, ReversedLinksPlayTheirSceneAsKindZeroAndInvitationsSeeOnlyTheFirstThirtyTwoRows) {
  std::string reversed;
  // Rank 5 reads the fifth six-byte reference. Its kind is planted as 9 so that the 0 expected
  // below can't have come from the table.
  put(reversed, 6 * 4, ref(2, 610, 3, 9));
  reversed.resize(180);
  file_.tables[119] = reversed;
  std::vector<std::vector<uint8_t>> rows;
  for (int i = 0; i < 33; ++i) {
    std::vector<uint8_t> row(24, 0);
    row[0] = 4;
    const std::vector<uint8_t> a = ref(1, 1000 + i, 0, 0), b = ref(1, 2000 + i, 0, 0);
    std::copy(a.begin(), a.end(), row.begin() + 2);
    std::copy(b.begin(), b.end(), row.begin() + 8);
    row[14] = static_cast<uint8_t>(i);
    rows.push_back(row);
  }
  // This row sits between the link's own rows, so row numbers must count matching rows only: rank
  // 5 takes the link's row 3, which is at table position 4.
  rows.insert(rows.begin() + 1, std::vector<uint8_t>(24, 3));  // another link's row
  file_.tables[114] = comu_file::rows(rows);
  install();
  rank(4, 5);
  ComuEventRecord r;
  uint8_t* p = reinterpret_cast<uint8_t*>(&r);
  ASSERT_EQ(FUN_003be2a0(0, nullptr, 4, 3, p), 1);
  EXPECT_EQ(r.scenes[0].major, 610);
  EXPECT_EQ(r.scenes[0].kind, 0);
  EXPECT_EQ(r.status, 1u);
  ASSERT_EQ(FUN_003be2a0(0, nullptr, 4, 7, p), 1);  // by rank: row 5 - 2
  EXPECT_EQ(r.scenes[0].major * 10000 + r.scenes[1].major, 10032003);
  EXPECT_EQ(r.values[0], 3);
  EXPECT_EQ(r.status, 2u);
  // The link has 33 rows, so index 32 does exist in the table; it is still refused, with one
  // assert.
  const int32_t last = 31, past = 32;
  ASSERT_EQ(FUN_003be2a0(1, &last, 4, 7, p), 1);
  EXPECT_EQ(r.scenes[0].major, 1031);
  EXPECT_EQ(FUN_003be2a0(1, &past, 4, 7, p), 0);
  EXPECT_EQ(gAsserts, 1);
  rank(4, 1);  // below rank 2 no invitation row is chosen by rank
  EXPECT_EQ(FUN_003be2a0(0, nullptr, 4, 7, p), 0);
}

TEST_F(ComuEvent, AOneSceneMeetingStartsItsSceneWaitsForItAndAppliesTheMeetingAtTheEnd) {
  std::string events;
  put(events, 8 + 140 * 2, ref(3, 520, 4, 6));  // rank 3, counter 0: scene A only
  events.resize(1274);
  file_.tables[3] = events;
  install();
  rank(3, 3);
  datSetFlag(2432, 1);
  *qz_guest_ptr<uint16_t>(0x83679C) = 40;  // today
  ComuEventRecord r;
  uint8_t* p = reinterpret_cast<uint8_t*>(&r);
  ASSERT_EQ(FUN_003be8e0(3, p), 1);  // no rank-up pending: status code 0, an ordinary meeting
  ASSERT_EQ(r.status, 2u);
  // With this cut flag at 0 each finished scene is followed by an invitation commit, as the
  // rank-up test counts; here the count must stay 0.
  gSeen.cut[7] = 1;  // no invitation handling after the scene
  EXPECT_EQ(func_003c3e80(p), 1);
  EXPECT_EQ(datGetActiveSocialLink(), 3);
  EXPECT_EQ(func_003c3e80(p), 1);
  EXPECT_EQ(gSeen.scenes, (std::vector<std::string>{"3:520/4/6 28"}));
  // Set while the scene is still queued. The break flag of link 3, 2368 + 3, is checked only once
  // the scene has left the queue and the meeting has been applied.
  datSetFlag(2582, 1);             // the scene broke the link
  EXPECT_EQ(func_003c3e80(p), 1);  // still queued: not ready
  EXPECT_EQ(r.state, 2u);
  gSeen.next = -1;
  EXPECT_EQ(func_003c3e80(p), 1);
  EXPECT_EQ(r.substate, 4);
  EXPECT_TRUE(datGetFlag(2368 + 3));
  EXPECT_EQ(gSeen.commits, 0);
  EXPECT_EQ(func_003c3e80(p), 1);  // to the finish
  EXPECT_EQ(func_003c3e80(p), 0);
  EXPECT_EQ(func_0016dd20(3), 1);
  EXPECT_FALSE(datGetFlag(2432));
  EXPECT_EQ(gSeen.scenes.size(), 1u);
}

TEST_F(ComuEvent, RankUpsRaiseTheRankBeforeTheFirstSceneAndCutFlagNineSkipsTheSecond) {
  // Without a second reference the run ends after the first scene, although the third and fourth
  // are planted. Cut flag 9 drops only the second and lets the later ones play.
  const struct {
    bool second;
    int32_t cut9;
    std::vector<std::string> scenes;
  } cases[] = {{false, 0, {"3:700/0/0 28"}},
               {true, 0, {"3:700/0/0 28", "3:701/0/0 28", "3:702/0/0 28", "3:703/0/0 28"}},
               {true, 1, {"3:700/0/0 28", "3:702/0/0 28", "3:703/0/0 28"}}};
  for (const auto& c : cases) {
    std::string ups;
    // Rank-up rows are 24 bytes, four references each, and the row is picked by the rank before
    // the raise: rank 2 reads the one at 8 + 24 = 32.
    put(ups, 8 + 24 * 1, ref(1, 700, 0, 0));
    if (c.second) put(ups, 8 + 24 * 1 + 6, ref(1, 701, 0, 0));
    put(ups, 8 + 24 * 1 + 12, ref(1, 702, 0, 0));
    put(ups, 8 + 24 * 1 + 18, ref(1, 703, 0, 0));
    file_.tables[32 + 8] = ups;
    install();
    datInitSocialLink();
    datClearFlagAll();
    // The log is shared between passes, so it must be emptied before the cut flags are set, or the
    // reset would wipe them.
    gSeen = Seen{};
    gSeen.cut[7] = 0;
    gSeen.cut[9] = c.cut9;
    rank(8, 2);
    pending_rank_up(8, 2);
    ComuEventRecord r;
    uint8_t* p = reinterpret_cast<uint8_t*>(&r);
    ASSERT_EQ(FUN_003be8e0(8, p), 1);
    ASSERT_EQ(r.type, 1);
    func_003c3e80(p);
    func_003c3e80(p);  // the first scene starts with the rank already raised
    EXPECT_EQ(rank(8), 3);
    // The first scene is still queued when this starts, so the first frame only waits; the helper
    // then clears the queue after each frame.
    EXPECT_GT(run(p), 0);
    EXPECT_EQ(gSeen.scenes, c.scenes) << c.second << c.cut9;
    EXPECT_EQ(gSeen.commits, static_cast<int>(c.scenes.size()));
  }
}

}  // namespace
