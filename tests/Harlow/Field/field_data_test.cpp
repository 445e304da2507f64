// The per-field files from the field's .pac, the pack and comu lookups over a calendar stand-in,
// hostile pack, comu and floor tables, the conditional rows and the placement entry's buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/q_data.h"
#include "Kernel/h_cdvd.h"
#include "field_fixture.h"
#include "field_table_builder.h"
#include "script_builder.h"
#include "sg/sg_memory.h"

namespace {

using namespace field_test;

// Today and the event flags as the lookups see them.
struct Today {
  int32_t month = 4, day = 5, slot = 0;
  std::vector<int32_t> flags;  // set flags
  int32_t link_level = 0;
};
Today sToday;

int32_t days(int32_t month, int32_t day) {
  // Days since 5 April in the game's year (April to March).
  static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t d = 0;
  for (int m = 4; m != month; m = m % 12 + 1) d += kLengths[m - 1];
  return d + day - 5;
}
int32_t in_range(int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
  const int32_t t = days(sToday.month, sToday.day);
  return days(m1, d1) <= t && t <= days(m2, d2) ? 1 : 0;
}
int32_t month() { return sToday.month; }
int32_t day() { return sToday.day; }
int32_t slot() { return sToday.slot; }
int32_t flag(int32_t f) {
  for (int32_t s : sToday.flags)
    if (s == f) return 1;
  return 0;
}
int32_t link_level(int32_t) { return sToday.link_level; }

class FieldDataTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    saved_ = fld_data_calls();
    fld_data_calls() = FldDataCalls{in_range, month, day, slot, flag, link_level};
    sToday = Today{};
    scene()->major = 10;
    scene()->minor = 3;
    Q_Data_InstallComuTable(0, 0);
    qz_guest_write32(kFldComuGroupCount, 0);
  }
  void TearDown() override {
    Q_Data_ReleasePackData();
    fld_data_calls() = saved_;
    FieldTest::TearDown();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  // A copy of bytes in engine memory.
  static GuestAddress block(const std::string& bytes) {
    void* b = sg_malloc(static_cast<uint32_t>(bytes.size() ? bytes.size() : 1), 0x40000);
    std::memcpy(b, bytes.data(), bytes.size());
    return qz_h2g(b);
  }
  static void install_pack(const std::string& bytes) {
    Q_Data_InstallPackImage(block(bytes), static_cast<uint32_t>(bytes.size()));
  }
  static void install_comu(const std::string& bytes) {
    Q_Data_InstallComuTable(block(bytes), static_cast<uint32_t>(bytes.size()));
  }
  static int32_t current_index() {
    const FldPackRecord* r = Q_Data_FindCurrentPackRecord();
    return r ? static_cast<int32_t>((qz_h2g(r) - state()->packRecords) / 32) : -1;
  }
  static int32_t comu_index(const FldComuRecord* r) {
    int32_t n;
    return r ? static_cast<int32_t>((qz_h2g(r) - Q_Data_GetComuTable(&n)) / 128) : -1;
  }
  // The field's .pac, loaded by hand with the given members.
  void load_pac(const std::vector<std::pair<std::string, std::string>>& members) {
    Q_Fldrc_RequestFldPac(10, 3);
    ASSERT_NE(pac(), nullptr);
    ASSERT_TRUE(load_request_by_hand(pac(), field_archive(members)));
  }

 private:
  FldDataCalls saved_{};
};

TEST_F(FieldDataTest, WithThePacLoadedTheRequestsAreMarkersAndTheImagesComeFromItsMembers) {
  ScriptBuilder script;
  script.proc("phase0").end();
  const std::vector<uint8_t> code = script.build();
  const std::string fieldScript(code.begin(), code.end());
  const std::string pack = pack_file({{4, 5, 0}, {5, 1, 3, 77}}, {2, 1});
  load_pac({{"n010_003.bin", pack}, {"nm010_003.bmd", "message"}, {"ns010_003.bf", "npc script"},
            {"f010.bf", fieldScript}});
  const GuestAddress packRequest = Q_Data_RequestPackData();
  const GuestAddress nmRequest = Q_Data_RequestNmScript();
  const GuestAddress nsRequest = Q_Data_RequestNsScript();
  const GuestAddress scriptRequest = Q_VPad_RequestFieldScript(10);
  EXPECT_EQ(packRequest, kFldPacMarker);
  EXPECT_EQ(nmRequest, kFldPacMarker);
  EXPECT_EQ(nsRequest, kFldPacMarker);
  EXPECT_EQ(scriptRequest, kFldPacMarker);

  EXPECT_EQ(Q_Data_InstallPackData(packRequest), 1);
  EXPECT_EQ(Q_Data_InstallNmScript(nmRequest), 1);
  EXPECT_EQ(Q_Data_InstallNsScript(nsRequest), 1);
  EXPECT_EQ(Q_VPad_InstallFieldScript(scriptRequest, 10), 1);
  FldState* f = state();
  ASSERT_NE(f->pack, 0u);
  EXPECT_EQ(std::string(qz_guest_ptr<char>(f->pack), pack.size()), pack);
  EXPECT_EQ(f->packRecordCount, 2);
  EXPECT_EQ(f->packRecords, f->pack + 32);
  EXPECT_EQ(f->talkGroups, f->pack + 32 + 64);
  EXPECT_EQ(std::string(qz_guest_ptr<char>(f->message), 7), "message");
  EXPECT_EQ(f->npcScriptSize, 10u);
  EXPECT_EQ(std::string(qz_guest_ptr<char>(f->npcScript), 10), "npc script");
  EXPECT_EQ(f->scriptSize, fieldScript.size());
  EXPECT_EQ(std::string(qz_guest_ptr<char>(f->scriptImage), f->scriptSize), fieldScript);
  // The images are copies, not the archive's bytes.
  uint32_t size = 0;
  EXPECT_NE(qz_h2g(H_Cdvd_CacheFindFile("field/pack/n010_003.bin", &size)), f->pack);

  // Talk groups: group 0 starts the area; group 1 follows the first end entry; none past the end.
  EXPECT_EQ(qz_h2g(Q_Data_GetNpcTalkGroup(0)), f->talkGroups);
  EXPECT_EQ(qz_h2g(Q_Data_GetNpcTalkGroup(1)), f->talkGroups + 3 * 32);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(Q_Data_GetNpcTalkGroup(1)), 100);
  EXPECT_EQ(Q_Data_GetNpcTalkGroup(2), nullptr);
  EXPECT_EQ(Q_Data_GetNpcTalkGroup(-1), nullptr);

  Q_Data_ReleasePackData();
  Q_Data_ReleaseNmScript();
  Q_Data_ReleaseNsScript();
  Q_VPad_ReleaseFieldBuffer();
  EXPECT_EQ(f->pack, 0u);
  EXPECT_EQ(f->packRecordCount, 0);
  EXPECT_EQ(f->packRecords, 0u);
  EXPECT_EQ(f->talkGroups, 0u);
  EXPECT_EQ(f->message, 0u);
  EXPECT_EQ(f->npcScript, 0u);
  EXPECT_EQ(f->npcScriptSize, 0u);
  EXPECT_EQ(f->scriptImage, 0u);
}

TEST_F(FieldDataTest, AMemberMissingFromThePacInstallsNothingAndReportsDone) {
  load_pac({{"x.bin", "x"}});
  EXPECT_EQ(Q_Data_InstallPackData(Q_Data_RequestPackData()), 1);
  EXPECT_EQ(Q_VPad_InstallFieldScript(Q_VPad_RequestFieldScript(10), 10), 1);
  EXPECT_EQ(state()->pack, 0u);
  EXPECT_EQ(state()->scriptImage, 0u);
  // A null request (no .pac, no disc file) is done at once as well.
  EXPECT_EQ(Q_Data_InstallNmScript(0), 1);
  EXPECT_EQ(state()->message, 0u);
}

// Pack records: 0 from 4/5, 1 from 6/1 slot 3, 2 from 7/1 with flag 50, 3 from 9/1.
TEST_F(FieldDataTest, TheCurrentPackRecordFollowsTheDateTheSlotAndTheFlags) {
  install_pack(pack_file({{4, 5, 0}, {6, 1, 3}, {7, 1, 0, 50}, {9, 1, 0}}));
  struct Case {
    int32_t month, day, slot;
    std::vector<int32_t> flags;
    int32_t want;
  } cases[] = {
      {4, 5, 0, {}, 0},      {5, 31, 8, {}, 0},   {6, 1, 2, {}, 0},  // start day, slot below 3: record 0
      {6, 1, 3, {}, 1},      {6, 30, 8, {}, 1},   {7, 1, 0, {}, 1},  // flag 50 clear: record 1 runs on
      {7, 1, 0, {50}, 2},    {8, 31, 8, {50}, 2}, {9, 1, 0, {50}, 3},
      {3, 31, 8, {}, 3},     {2, 1, 4, {50}, 3},
  };
  for (const Case& c : cases) {
    sToday = Today{c.month, c.day, c.slot, c.flags};
    EXPECT_EQ(current_index(), c.want) << c.month << "/" << c.day << " slot " << c.slot;
  }
}

TEST_F(FieldDataTest, ALaterRecordWithoutAFlagWinsOverEarlierMatchesAndAFutureFirstRecordGivesNone) {
  install_pack(pack_file({{4, 5, 0}, {4, 20, 0}}));
  sToday = Today{5, 1, 4, {}};
  EXPECT_EQ(current_index(), 1);
  Q_Data_ReleasePackData();
  install_pack(pack_file({{5, 1, 0}}));
  sToday = Today{4, 10, 0, {}};
  EXPECT_EQ(current_index(), -1);
}

// Comu groups: group 0 = records 0..2 (end at 3), group 1 = records 4..5 (end at 6).
TEST_F(FieldDataTest, TheActiveComuRecordOfAGroupFollowsFieldDateSlotAndFlags) {
  install_comu(comu_table({
      {false, 4, 5, 0, {100}, {}, 10, 3},     // 0
      {false, 6, 1, 3, {100}, {200}, 10, 3},  // 1
      {false, 5, 1, 0, {100}, {}, 11, 0},     // 2: another field
      comu_end_mark(),                             // 3
      {false, 4, 5, 0, {-1, -1}, {}, 10, 3},  // 4: requires nothing: never applies
      {false, 4, 5, 0, {101, 102}, {}, 10, 3},
      comu_end_mark(),
  }));
  EXPECT_EQ(qz_guest_read32(kFldComuGroupCount), 2u);
  EXPECT_EQ(comu_index(Q_Data_GetEmptyComuRecord(0)), 0);
  EXPECT_EQ(comu_index(Q_Data_GetEmptyComuRecord(1)), 4);
  EXPECT_EQ(comu_index(Q_Data_GetEmptyComuRecord(2)), -1);  // past the last end: the record count
  struct Case {
    int32_t group, month, day, slot;
    std::vector<int32_t> flags;
    int32_t want;
  } cases[] = {
      {0, 7, 1, 0, {100}, 1},
      // The start day below its own start slot does not count (the pack's rule); record 0 then
      // runs up to record 1's start.
      {0, 6, 1, 2, {100}, 0},
      {0, 6, 1, 3, {100}, 1},
      // A forbidding flag: record 1 does not apply, and its start still ends record 0's range.
      {0, 7, 1, 0, {100, 200}, -1},
      {0, 5, 31, 8, {100, 200}, 0},
      {0, 7, 1, 0, {}, -1},         // no requiring flag set
      {1, 4, 5, 0, {}, -1},
      {1, 4, 5, 0, {102}, 5},
      {1, 4, 5, 0, {101}, 5},
  };
  for (const Case& c : cases) {
    sToday = Today{c.month, c.day, c.slot, c.flags};
    EXPECT_EQ(comu_index(Q_Data_FindActiveComuRecord(c.group)), c.want)
        << "group " << c.group << " " << c.month << "/" << c.day << " slot " << c.slot;
  }
  scene()->minor = 4;  // another field: nothing of group 0 applies
  sToday = Today{7, 1, 0, {100}};
  EXPECT_EQ(Q_Data_FindActiveComuRecord(0), nullptr);
}

TEST_F(FieldDataTest, HostilePackAndComuTablesAreCutToTheirImages) {
  // A count that runs past the image and a negative count.
  int32_t huge = 1000, negative = -5;
  testing::internal::CaptureStderr();
  install_pack(pack_file({{4, 5, 0}, {5, 1, 0}}, {}, &huge));
  EXPECT_EQ(state()->packRecordCount, 2);
  Q_Data_ReleasePackData();
  install_pack(pack_file({{4, 5, 0}}, {1}, &negative));
  EXPECT_EQ(state()->packRecordCount, 0);
  EXPECT_EQ(Q_Data_FindCurrentPackRecord(), nullptr);
  Q_Data_ReleasePackData();
  // A file shorter than its header.
  install_pack(std::string(3, '\x7f'));
  EXPECT_EQ(state()->packRecordCount, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("record count 1000 does not fit its 96 bytes; 2 records kept"), std::string::npos) << err;
  EXPECT_NE(err.find("record count -5"), std::string::npos) << err;
  Q_Data_ReleasePackData();
  // Talk groups without an end mark: the walk stops at the image's end.
  install_pack(pack_file({{4, 5, 0}}, {3}, nullptr, 32 + 32 + 3 * 32));
  EXPECT_NE(Q_Data_GetNpcTalkGroup(0), nullptr);
  EXPECT_EQ(Q_Data_GetNpcTalkGroup(1), nullptr);
  // A comu table with no end mark and a torn last record.
  install_comu(comu_table({{false, 4, 5, 0, {1}, {}, 10, 3}, {false, 4, 6, 0, {1}, {}, 10, 3}}, 128 + 100));
  sToday = Today{4, 7, 0, {1}};
  EXPECT_EQ(comu_index(Q_Data_FindActiveComuRecord(0)), 0);
  EXPECT_EQ(Q_Data_FindActiveComuRecord(1), nullptr);
}

TEST_F(FieldDataTest, AFloorTableAboveTheAreaIsClippedWithOneLine) {
  const GuestAddress after = kFldFloorTable + kFldFloorTableSize;
  qz_guest_write32(after, 0xA5A5A5A5);
  testing::internal::CaptureStderr();
  Q_Data_InstallFloorTable(floor_table(kFldFloorTableFileMax).data(), kFldFloorTableFileMax, 170);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string big = floor_table(9000);
  testing::internal::CaptureStderr();
  Q_Data_InstallFloorTable(big.data(), static_cast<uint32_t>(big.size()), 205);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "jqpc: field: the floor table holds 9000 bytes; only the first 8192 are kept\n");
  EXPECT_EQ(std::memcmp(qz_g2h(kFldFloorTable), big.data(), kFldFloorTableSize), 0);
  EXPECT_EQ(qz_guest_read32(after), 0xA5A5A5A5u);
}

TEST_F(FieldDataTest, ConditionalRowsGiveTheFirstValueWhoseConditionHolds) {
  const FldCondRow rows[] = {{2, 11, 300}, {3, 22, 4}, {1, 33, 0}, {2, 44, 301}};
  struct Case {
    std::vector<int32_t> flags;
    int32_t level, size, want;
  } cases[] = {
      {{300}, 4, 48, 11}, {{}, 4, 48, 22}, {{}, 3, 48, 33}, {{301}, 0, 48, 33},
      {{301}, 0, 12, 0},  {{}, 0, 24, 0},  {{}, 0, 0, 0},   {{}, 4, 20, 0},  // 20 bytes: one whole row
  };
  for (const Case& c : cases) {
    sToday.flags = c.flags;
    sToday.link_level = c.level;
    EXPECT_EQ(func_001b8fd0(7, rows, c.size), c.want) << c.size << " level " << c.level;
  }
}

TEST_F(FieldDataTest, ThePlacementEntrysTwoBuffersAreFreedAndCleared) {
  const GuestAddress entry = qz_h2g(sg_calloc(1, 36, 0x40000));
  qz_guest_write32(entry + 24, block("a"));
  qz_guest_write32(entry + 20, 0x1234);
  func_001b8cf0(entry);
  EXPECT_EQ(qz_guest_read32(entry + 24), 0u);
  EXPECT_EQ(qz_guest_read32(entry + 32), 0u);
  EXPECT_EQ(qz_guest_read32(entry + 20), 0x1234u);
}

}  // namespace
