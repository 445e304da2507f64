// The field archives and the world resource queue.
#include "field_fixture.h"

#include "Kernel/h_cdvd.h"

namespace {

using namespace field_test;
using Names = std::vector<std::string>;
using Entry = std::pair<int, int>;

// Copies the first queueCount entries in queue order, so comparing against a Case list checks the
// order as well as the contents. Anything stored beyond queueCount is ignored.
std::vector<Entry> queued() {
  std::vector<Entry> out;
  for (int i = 0; i < fld_state()->queueCount; ++i) out.emplace_back(fld_state()->queue[i].first, fld_state()->queue[i].second);
  return out;
}
// Reads the guest word afresh on each call. Check that the word is not zero before using the
// result, as the tests do with ASSERT_NE.
HCdvdRequest* fpc() { return qz_guest_ptr<HCdvdRequest>(qz_guest_read32(kFldFpcRequest)); }
// Plants addresses 16 apart, one per resource word: from 0x1F90000, word 8 holds 0x1F90080.
void keep_rooms(GuestAddress first) {
  for (int i = 0; i < kFldDungeonResourceCount; ++i) qz_guest_write32(kFldDungeonResources + 4 * i, first + 16 * i);
}

TEST_F(FieldTest, ArchivesAreRequestedOnceAndReleased) {
  EXPECT_EQ(Q_Fldrc_ArePacksLoaded(), 1);  // no root
  Q_Fldrc_RequestFldPac(10, 1);
  HCdvdRequest* first = pac();
  ASSERT_NE(first, nullptr);
  Q_Fldrc_RequestFldPac(10, 1);
  // Neither the same field nor another one replaces the pending request, and its reference count
  // stays at 1.
  Q_Fldrc_RequestFldPac(11, 2);
  EXPECT_EQ(pac(), first);
  EXPECT_EQ(first->references, 1);
  EXPECT_EQ(Q_Fldrc_IsFldPacLoaded(), 0);
  EXPECT_EQ(Q_Fldrc_IsFpcLoaded(), 1);  // not requested
  KwlnTask* root = field_root(10, 1);
  EXPECT_EQ(pac(), first);
  Q_Fldrc_RequestArchives();
  ASSERT_NE(qz_guest_read32(kFldFpcRequest), 0u);
  EXPECT_STREQ(fpc()->name, "VOL:\\FIELD\\PACK\\F010_001.FPC");
  EXPECT_EQ(fpc()->archive, 1u);
  EXPECT_EQ(Q_Fldrc_ArePacksLoaded(), 0);
  // Only the first of the two archives is filled here. The combined answer stays 0 until the FPC
  // is loaded as well.
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f010.bf", "script"}})));
  EXPECT_EQ(Q_Fldrc_ArePacksLoaded(), 0);
  ASSERT_TRUE(load_request_by_hand(fpc(), field_archive({{"f010_001.rws", "world"}})));
  EXPECT_EQ(Q_Fldrc_ArePacksLoaded(), 1);
  EXPECT_NE(H_Cdvd_CacheFindFile("field/pack/f010.bf", nullptr), nullptr);
  Q_Fldrc_DestroyArchives();
  EXPECT_EQ(Q_Fldrc_GetFldPacCdvd(), nullptr);
  EXPECT_EQ(qz_guest_read32(kFldFpcRequest), 0u);
  // One read pass runs after the release, so the queue and the cache are checked in the state it
  // leaves.
  H_Cdvd_Read();
  EXPECT_EQ(cdvd_test::queue(), Names{});
  EXPECT_EQ(cdvd_test::cache_in_use(), 0);
  (void)root;
}

TEST_F(FieldTest, QueueByFieldKind) {
  // The expected order is 18 first, then 8 down to 1: nine entries.
  const std::vector<Entry> rooms21 = {{21, 18}, {21, 8}, {21, 7}, {21, 6}, {21, 5},
                                      {21, 4},  {21, 3}, {21, 2}, {21, 1}};
  // One field entry with its starting flags and everything the queueing call should leave behind.
  // The worlds and step members are the expected worldCount and initStep.
  struct Case {
    const char* what;
    int32_t major, minor, floorFlags;
    bool kept;
    std::vector<Entry> queue;
    int32_t worlds, step;
    const char* fpc;  // null: none requested
    Names models;
  } cases[] = {
      {"ordinary", 10, 1, 0, false, {{10, 1}}, 0, 0, "VOL:\\FIELD\\PACK\\F010_001.FPC", {}},
      {"battle-effect major", 33, 1, 0, false, {{33, 1}}, 0, 0, "VOL:\\FIELD\\PACK\\F033_001.FPC", {}},
      {"boss floor", 51, 3, 0, true, rooms21, 0, 0, "VOL:\\FIELD\\PACK\\F051_003.FPC",
       {"model 4 ffff field/grmd/fobj000.RMD", "model 4 fffe field/grmd/fobj001.RMD",
        "model 4 fffd field/grmd/fobj002.RMD"}},
      {"fresh random floor", 22, 0, kFldFloorFlagsFresh, true,
       {{22, 18}, {22, 8}, {22, 7}, {22, 6}, {22, 5}, {22, 4}, {22, 3}, {22, 2}, {22, 1}}, 0, 0,
       "VOL:\\FIELD\\PACK\\F022_000.FPC",
       {"model 4 fffe field/grmd/fobj001.RMD", "model 4 fffd field/grmd/fobj002.RMD"}},
      {"kept random floor", 22, 0, 0, true, {}, 9, 4, nullptr,
       {"model 4 fffe field/grmd/fobj001.RMD", "model 4 fffd field/grmd/fobj002.RMD"}},
      {"random floor with an empty kept world", 22, 0, 0, false,
       {{22, 18}, {22, 8}, {22, 7}, {22, 6}, {22, 5}, {22, 4}, {22, 3}, {22, 2}, {22, 1}}, 0, 0,
       "VOL:\\FIELD\\PACK\\F022_000.FPC",
       {"model 4 fffe field/grmd/fobj001.RMD", "model 4 fffd field/grmd/fobj002.RMD"}},
      {"dungeon block field", 23, 4, 0, false, {{23, 4}}, 0, 0, "VOL:\\FIELD\\PACK\\F023_004.FPC",
       {"model 4 fffe field/grmd/fobj001.RMD", "model 4 fffd field/grmd/fobj002.RMD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Drops the requests of the previous case. Otherwise a leftover FPC word could pass for a new
    // request, or fail the case that expects none.
    Q_Fldrc_DestroyArchives();
    Q_Field_Init();
    qz_guest_write32(kFldDungeonFloorModel, 0);
    keep_rooms(0x1F90000);
    // Clearing one word is enough to make the kept set incomplete. With the same flags of 0, floor
    // 22 then queues all nine entries instead of taking over nine worlds.
    if (!c.kept) qz_guest_write32(kFldDungeonResources + 4 * 5, 0);
    FldState* f = fld_state();
    f->floorFlags = c.floorFlags;
    // A value that no case expects, so a final 0 or 4 must have been written by the call.
    f->initStep = 77;
    Q_Fldrc_QueueFieldResources(c.major, c.minor);
    EXPECT_EQ(queued(), c.queue);
    EXPECT_EQ(f->worldCount, c.worlds);
    EXPECT_EQ(f->initStep, static_cast<uint32_t>(c.step));
    if (c.worlds) {
      // Word 8 is the last of the nine kept worlds, which shows that the addresses keep their
      // index.
      EXPECT_EQ(f->worlds[8], 0x1F90000u + 16 * 8);
    }
    if (c.fpc) {
      ASSERT_NE(qz_guest_read32(kFldFpcRequest), 0u);
      EXPECT_STREQ(fpc()->name, c.fpc);
    } else {
      EXPECT_EQ(qz_guest_read32(kFldFpcRequest), 0u);
    }
    EXPECT_EQ(calls_of("model"), c.models);
    EXPECT_EQ(called("request_map 51 3"), c.major == 51);
    if (c.major == 51) {
      // The boss case starts with floorFlags 0, so the call itself must have set this bit.
      EXPECT_NE(f->floorFlags & kFldFloorFlagsFresh, 0);
    }
    EXPECT_EQ(qz_guest_read32(kFldMemoryWord), qz_guest_read32(kSgByteTotal));
  }
}

}  // namespace
