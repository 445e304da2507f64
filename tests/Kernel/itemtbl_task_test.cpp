// The read tasks of the scenarios' item table files: they wait for every file, copy it to its
// place, parse the item table and end; ended early, they drop their requests.
#include <gtest/gtest.h>

#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/hmalloc_setup.h"
#include "Main/dat.h"
#include "cdvd_fixture.h"
#include "item_table_builder.h"
#include "task_fixture.h"

namespace {

constexpr GuestAddress kFiles = 0x1A00000;

class ItemTblTask : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    ASSERT_TRUE(cdvd_test::set_up_memory());
    cdvd_test::clear_service();
    qz_guest_write32(kDatWeaponTableWord, 0);
  }
  // The queued request of `name` ("VOL:\\..." form), or null.
  static HCdvdRequest* queued(const char* name) {
    for (HCdvdRequest* r = cdvd_test::at(cdvd_test::head()->next); r; r = cdvd_test::at(r->next))
      if (std::strcmp(r->name, name) == 0) return r;
    return nullptr;
  }
  // Marks the request loaded with `bytes` as its data (a buffer the service does not own).
  static void load(HCdvdRequest* r, const std::string& bytes, GuestAddress at) {
    std::memcpy(qz_g2h(at), bytes.data(), bytes.size());
    r->caller_buffer = 1;
    r->data = at;
    r->size = r->size2 = static_cast<uint32_t>(bytes.size());
    r->state = kCdvdDone;
  }
};

TEST_F(ItemTblTask, TheMainStoryTaskReadsCopiesAndParsesItsFile) {
  KwlnTask* task = hmallocCreateHonpenItemTblDataReadTask(nullptr);
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->name, "HonpenItemTblDataRead");
  pass();
  HCdvdRequest* r = queued("VOL:\\EVENT\\ITEMTBL.BIN");
  ASSERT_NE(r, nullptr);
  pass();
  EXPECT_EQ(qz_guest_read32(kDatWeaponTableWord), 0u);  // not loaded yet: still waiting
  item_table::File f;
  f.rows[0].assign(2 * 40, 'w');
  load(r, item_table::build(f), kFiles);
  pass();
  EXPECT_EQ(qz_guest_read32(kDatWeaponTableWord), 0x83BB40u);
  EXPECT_EQ(qz_guest_read32(0x7CDFE0), 0x83BB40u + 80 + 16);
  EXPECT_EQ(*qz_guest_ptr<char>(0x83BB40), 'w');
}

// The sequence table fills at most the 4,096 bytes up to the item table image: a table of that
// size is copied whole, a larger one is refused and the place keeps the table it had.
TEST_F(ItemTblTask, TheEpilogueTaskWaitsForBothFilesAndKeepsTheSequenceTableInItsPlace) {
  std::memset(qz_g2h(kHmallocSeqTable), 'o', kHmallocSeqTableBytes);
  struct Case {
    uint32_t bytes;
    char fill, kept;
  };
  for (const Case c : {Case{kHmallocSeqTableBytes, 's', 's'}, Case{kHmallocSeqTableBytes + 1, 'u', 's'}}) {
    qz_guest_write32(kDatWeaponTableWord, 0);
    KwlnTask* task = hmallocCreateGojitudanItemTblDataReadTask(nullptr);
    ASSERT_NE(task, nullptr);
    pass();
    HCdvdRequest* table = queued("VOL:\\EVENT\\DEREZ_ITEMTBL.BIN");
    HCdvdRequest* seq = queued("VOL:\\EVENT\\DEREZ_SEQ.BIN");
    ASSERT_TRUE(table && seq);
    item_table::File f;
    f.rows[0].assign(2 * 40, 'w');
    load(table, item_table::build(f), kFiles);
    pass();
    EXPECT_EQ(qz_guest_read32(kDatWeaponTableWord), 0u);  // one file alone does not end it
    load(seq, std::string(c.bytes, c.fill), kFiles + 0x10000);
    testing::internal::CaptureStderr();
    pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(qz_guest_read32(kDatWeaponTableWord), 0x83BB40u) << c.bytes;
    EXPECT_EQ(std::string(qz_guest_ptr<const char>(kHmallocSeqTable), kHmallocSeqTableBytes),
              std::string(kHmallocSeqTableBytes, c.kept))
        << c.bytes;
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(kHmallocSeqTable + kHmallocSeqTableBytes), 2) << c.bytes;  // the item table's count
    EXPECT_EQ(err.find("it is refused") != std::string::npos, c.bytes > kHmallocSeqTableBytes) << err;
    pass();
    pass();
    cdvd_test::clear_service();
  }
}

// An item table file that is missing or fails to read: its request fails, and the task ends
// without tables instead of waiting for ever (the game then runs with empty item records).
TEST_F(ItemTblTask, AFailedRequestEndsTheTaskWithoutTables) {
  KwlnTask* task = hmallocCreateHonpenItemTblDataReadTask(nullptr);
  ASSERT_NE(task, nullptr);
  pass();
  HCdvdRequest* r = queued("VOL:\\EVENT\\ITEMTBL.BIN");
  ASSERT_NE(r, nullptr);
  r->state = kCdvdFailed;  // as the pump leaves a file that cannot be opened
  pass();
  pass();
  EXPECT_EQ(kwlnTaskExists(task), 0);
  EXPECT_EQ(qz_guest_read32(kDatWeaponTableWord), 0u);
  EXPECT_NE(datGetItemRecord(32, nullptr), nullptr);
}

TEST_F(ItemTblTask, EndingATaskBeforeItsFilesLoadDropsItsRequestsWithoutParsing) {
  KwlnTask* task = hmallocCreateGojitudanItemTblDataReadTask(nullptr);
  ASSERT_NE(task, nullptr);
  pass();
  ASSERT_EQ(cdvd_test::queue().size(), 2u);
  kwlnTaskDestroy(task);
  pass();
  pass();  // the destroy function runs in the pass after the task was marked
  EXPECT_EQ(kwlnTaskExists(task), 0);
  EXPECT_TRUE(cdvd_test::queue().empty());
  EXPECT_EQ(qz_guest_read32(kDatWeaponTableWord), 0u);
}

}  // namespace
