// The social-link table file: the start-up load from the social-link archive with its version
// check, the directory turned into `ComuTables`, and the accessors and searches over the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Kernel/h_cdvd.h"
#include "comu_table_builder.h"
#include "platform/runtime/guest_memory.h"

namespace {

using comu_file::File;
using comu_file::rows;

// The planted regions lie 64 KiB or more apart, so strings, request, table file and script image
// cannot overlap while a test's file stays under 1 MiB.
constexpr GuestAddress kStrings = 0x1700000;   // the console data's strings, planted
constexpr GuestAddress kRequest = 0x1710000;   // the archive request the stand-in hands out
constexpr GuestAddress kMember = 0x1800000;    // the table member's bytes
constexpr GuestAddress kScript = 0x1900000;    // the script member's bytes
constexpr uint32_t kScriptBytes = 0x300;

struct Seen {
  std::vector<std::string> calls;
  std::vector<std::string> console;
  std::map<std::string, std::pair<GuestAddress, uint32_t>> members;  // by member name
  std::set<int32_t> flags;
  std::map<int32_t, int32_t> ranks;
  std::vector<std::pair<int32_t, int32_t>> subtracted;
};
Seen& seen() {
  static Seen s;
  return s;
}

// The entries fill `ComuTableCalls` by position. The flag, link-validity and rank entries sit side
// by side and have the same shape, one int32_t in and an int out, so their order needs care when
// the struct changes.
const ComuTableCalls kStandIns = {
    [](const char* path, int32_t mode) {
      seen().calls.push_back("request " + std::string(path) + " " + std::to_string(mode));
      return qz_guest_ptr<HCdvdRequest>(kRequest);
    },
    [](HCdvdRequest* r) { seen().calls.push_back(r == qz_guest_ptr<HCdvdRequest>(kRequest) ? "read sync" : "read ?"); },
    [](const char* path, uint32_t* size) -> void* {
      seen().calls.push_back("find " + std::string(path));
      auto m = seen().members.find(path);
      // A member that was not registered gives null and leaves `*size` untouched, which is how a
      // test presents an archive lacking that member.
      if (m == seen().members.end()) return nullptr;
      *size = m->second.second;
      return qz_g2h(m->second.first);
    },
    [](const char* line) { seen().console.push_back(line); },
    [](uint32_t kind, void* image, uint32_t bytes, int32_t procedure) -> KwlnTask* {
      // The image pointer is logged as a guest address in decimal, so an expected line can be
      // built from `kScript` without knowing where guest memory is mapped in the host.
      seen().calls.push_back("script " + std::to_string(kind) + " " + std::to_string(qz_h2g(image)) + " " +
                             std::to_string(bytes) + " " + std::to_string(procedure));
      // The task is never looked into here. The request's address merely serves as a pointer that
      // is not null.
      return qz_guest_ptr<KwlnTask>(kRequest);
    },
    [](int32_t n) { return seen().flags.count(n) ? 1 : 0; },
    [](int32_t link) { return link >= 0 && link <= 29 ? 1 : 0; },
    [](int32_t link) {
      // A link without an entry has rank 0, so a test lists just the ranks it needs.
      auto r = seen().ranks.find(link);
      return r == seen().ranks.end() ? 0 : r->second;
    },
    [](int32_t link, int32_t days) { seen().subtracted.push_back({link, days}); },
};

// Takes ints so that rows can be written with values such as 255 or 0xE3 without narrowing errors.
// Wider fields are spelled low byte first: 0xE3, 0x03 is 0x03E3, or 995.
std::vector<uint8_t> b(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
GuestAddress table_word(int n) { return word(kComuTableAddressWords + 4 * n); }

// Fixture for the loader. SetUp plants the names that the load looks up, a test describes its file
// in a `File`, and `load` registers the bytes and runs the start-up load. What it left in guest
// memory is then read through `word`, `table_word` and `pair`.
class ComuTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Guest memory has to be up before the strings are planted, since `plant_string` writes both
    // the text and the word that points to it.
    ASSERT_EQ(qz_guest_init(), 0);
    seen() = Seen{};
    comuUseTableCalls(&kStandIns);
    plant_string(kComuArchivePathWord, 0, "comu/comu_dat");
    plant_string(kComuTableMemberNameWord, 64, "comu/comutable.bin");
    plant_string(kComuScriptMemberNameWord, 128, "comu/comu.bf");
  }
  void TearDown() override { comuUseTableCalls(nullptr); }

  // `at` is an offset into the string region. Callers space the offsets so that no text, with its
  // terminating zero, runs into the next one.
  static void plant_string(GuestAddress pointer_word, uint32_t at, const char* text) {
    std::strcpy(qz_guest_ptr<char>(kStrings + at), text);
    qz_guest_write32(pointer_word, kStrings + at);
  }
  // The file as the table member of the archive (and the script member beside it); then the load.
  static void load(const std::string& bytes, bool with_script = true) {
    // Bytes of a longer file loaded earlier stay in memory behind the new one. The size registered
    // on the next line is what marks the end of the current file.
    std::memcpy(qz_g2h(kMember), bytes.data(), bytes.size());
    seen().members["comu/comutable.bin"] = {kMember, static_cast<uint32_t>(bytes.size())};
    // `with_script` can add the script member but does not remove it. A test that wants an archive
    // without one after an earlier load must clear `members` first.
    if (with_script) seen().members["comu/comu.bf"] = {kScript, kScriptBytes};
    func_003bd280();
  }
  static const ComuTableRef& pair(GuestAddress a) { return *qz_guest_ptr<ComuTableRef>(a); }
};

// The tables get distinct fill bytes and sizes that are whole multiples of their row sizes, so a
// count taken from the wrong table or with the wrong row size shows up: 72 bytes at 24 a row are 3
// rows, 12 bytes at 3 a row are 4.
TEST_F(ComuTable, StartUpLoadsTheArchiveAndTurnsTheDirectoryIntoTablePointersAndCounts) {
  File f;
  f.tables[96] = std::string(24 * 3, '\x01');
  f.tables[99] = std::string(3 * 4, '\x02');
  f.tables[114] = std::string(24, '\x03');
  f.tables[115] = std::string(2 * 5, '\x04');
  f.tables[123] = std::string(26 * 2, '\x05');
  f.tables[124] = std::string(32 * 64, '\x06');
  f.tables[0] = std::string(1274, '\x07');
  f.tables[33] = std::string(224, '\x08');
  f.tables[65] = std::string(36, '\x09');
  f.tables[143] = std::string(4, '\x0A');
  const std::string bytes = comu_file::build(f);
  testing::internal::CaptureStderr();
  load(bytes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> calls = {"request comu/comu_dat 1", "read sync", "find comu/comutable.bin",
                                          "find comu/comu.bf"};
  EXPECT_EQ(seen().calls, calls);
  EXPECT_EQ(word(kComuArchiveRequestWord), kRequest);
  // The 7 is not a count of the tables present: `f` holds ten, and the 22-byte member further down
  // prints the same line.
  EXPECT_EQ(seen().console, std::vector<std::string>{"comuTableBinFile Load version=1 tableno=7\n"});
  EXPECT_EQ(FUN_003bd870(), kComuTablesWord);
  EXPECT_EQ(word(kComuTablesWord), kMember);
  EXPECT_EQ(word(kComuScriptWord), kScript);
  // Tables in file order after the directory; absent ones at zero.
  uint32_t at = kMember + comu_file::kDirectoryBytes;
  for (int n : {0, 33, 65, 96, 99, 114, 115, 123, 124, 143}) {
    // Tables start on 4-byte boundaries. Table 0 has 1274 bytes, two more than a multiple of 4, so
    // two bytes of padding precede table 33; the 10 bytes of table 115 leave the same gap.
    at = (at + 3) & ~3u;
    EXPECT_EQ(table_word(n), at) << n;
    at += static_cast<uint32_t>(f.tables[n].size());
  }
  EXPECT_EQ(table_word(1), 0u);
  EXPECT_EQ(table_word(112), 0u);
  EXPECT_EQ(word(kComuTableSizeWords + 4 * 96), 72u);
  // Table 143's address lies on size 0's word.
  EXPECT_EQ(word(kComuTableSizeWords), table_word(143));
  // The three per-link arrays.
  EXPECT_EQ(word(kComuLinkEventWords), table_word(0));
  // Link 1's rank-up table is number 33, that is 32 + 1. The next array starts at 64 in the same
  // way, so table 65 answers for link 1 below.
  EXPECT_EQ(word(kComuLinkRankUpWords + 4), table_word(33));
  EXPECT_EQ(FUN_003bdd90(1), qz_guest_ptr<int32_t>(table_word(65)));
  EXPECT_EQ(FUN_003bdd90(2), nullptr);
  EXPECT_EQ(FUN_003bdd90(31), nullptr);
  // Derived pairs and single words.
  EXPECT_EQ(Comu_GetSiteibiEvtTable(), &pair(kComuSiteibiPair));
  EXPECT_EQ(pair(kComuSiteibiPair).table, table_word(96));
  EXPECT_EQ(pair(kComuSiteibiPair).count, 3u);
  // This accessor and the next return the first of several adjacent pairs, so indexing the result
  // walks from table 99 to its neighbour, which is absent here and counts 0.
  const ComuTableRef* morning = FUN_003bdd40();
  EXPECT_EQ(morning[0].table, table_word(99));
  EXPECT_EQ(morning[0].count, 4u);
  EXPECT_EQ(morning[1].count, 0u);
  const ComuTableRef* invitations = FUN_003bdd50();
  EXPECT_EQ(invitations[0].count, 1u);
  EXPECT_EQ(invitations[1].table, table_word(115));
  EXPECT_EQ(invitations[1].count, 5u);
  EXPECT_EQ(pair(0x95B710).count, 2u);
  // Row 63 is the last of table 124's 64 rows of 32 bytes.
  EXPECT_EQ(FUN_003beb10(63), qz_guest_ptr<uint8_t>(table_word(124) + 32 * 63));
  // Tables 106 and 107 are absent: their pairs stay zero.
  EXPECT_EQ(func_003bd890()->table, 0u);
  EXPECT_EQ(func_003bd8a0()->count, 0u);
}

// A good file is loaded first on purpose. The refused load must then clear what the earlier one
// left behind, which a test starting from empty words could not show.
TEST_F(ComuTable, AWrongVersionLeavesEveryTableEmptyAndEverySearchAnswersItsMissingRowValue) {
  File good;
  good.tables[96] = std::string(48, '\0');
  good.tables[135] = rows({b({0xE3, 0x03, 1, 255, 9, 0})});
  load(comu_file::build(good));
  ASSERT_EQ(pair(kComuSiteibiPair).count, 2u);

  File bad = good;
  bad.version = 2;
  seen().console.clear();
  load(comu_file::build(bad));
  EXPECT_EQ(seen().console,
            std::vector<std::string>{"error!! comuTableBinFile Version Invalid  SupportVersion=1 (2)"});
  EXPECT_EQ(word(kComuTablesWord), 0u);
  // The range runs from the first table address to the end of the block, so it takes in addresses,
  // sizes and the derived pairs alike.
  for (GuestAddress a = kComuTableAddressWords; a < kComuTablesEnd; a += 4) ASSERT_EQ(word(a), 0u) << std::hex << a;
  EXPECT_EQ(Comu_GetSiteibiEvtTable()->count, 0u);
  // The good file had a row for 995/1 with cue 9, so a leftover table 135 would answer 9. Without
  // rows the answer depends on the major: 0 for 995, -1 for 1200.
  EXPECT_EQ(FUN_003bd8b0(995, 1, 0), 0);
  EXPECT_EQ(FUN_003bd8b0(1200, 1, 0), -1);
  EXPECT_EQ(FUN_003bda60(4, 5, 100, 0), -1);
  EXPECT_EQ(FUN_003bd9a0(100, 0), 0);
  EXPECT_EQ(FUN_003bdd90(0), nullptr);
  EXPECT_EQ(func_003bddd0(), nullptr);
  EXPECT_EQ(FUN_003beb10(0), nullptr);
  EXPECT_EQ(FUN_003bdbb0(), 0);
}

// Row counts are the byte size divided by the row size, rounded down: 71 bytes at 24 a row give 2,
// and 31 bytes at 8 a row give 3.
TEST_F(ComuTable, RowCountsDropAPartialLastRowAndAnAbsentTableCountsNone) {
  File f;
  struct Case {
    int table;
    uint32_t bytes;
    GuestAddress pair;
    uint32_t rows;
  };
  const Case cases[] = {{96, 24 * 2 + 23, kComuSiteibiPair, 2}, {106, 9, kComuScheduledConditionPair, 2},
                        {107, 5, kComuScheduledFlagPair, 0},   {135, 13, kComuEventMusicPair, 2},
                        {136, 8 * 3 + 7, kComuEventFlagPair, 3}, {131, 11, 0x95B6E4, 0}};
  for (const Case& c : cases) f.tables[c.table] = std::string(c.bytes, '\x11');
  // An absent table whose size word is not 0 still counts no rows.
  f.overrides[112] = {0, 100};
  load(comu_file::build(f));
  for (const Case& c : cases) {
    // The address is kept even where the count comes out as 0, as for tables 107 and 131, so a
    // reader has to go by the count and not by a null test.
    EXPECT_EQ(pair(c.pair).table, table_word(c.table)) << c.table;
    EXPECT_EQ(pair(c.pair).count, c.rows) << c.table;
  }
  EXPECT_EQ(pair(kComuDatedMessagePair).table, 0u);
  EXPECT_EQ(pair(kComuDatedMessagePair).count, 0u);
  EXPECT_EQ(FUN_003bda60(0, 0, 0, 0), -1);
}

// A row holds the major as two bytes, the minor, the index (255 matches any) and the cue. Rows are
// searched in order, so a row for one index must stand before the row for any index: 600/2 at
// index 3 gives 4, and at index 4 it falls through to 5.
TEST_F(ComuTable, EventMusicIsTheFirstMatchingRowOrZeroOrAllBitsByTheMajor) {
  File f;
  f.tables[135] = rows({
      b({0x58, 0x02, 1, 255, 9, 0}),  // 600/1, any index: cue 9
      b({0x58, 0x02, 2, 3, 4, 0}),    // 600/2 at index 3: cue 4
      b({0x58, 0x02, 2, 255, 5, 0}),  // 600/2, any other index: cue 5
      b({0x58, 0x02, 1, 255, 7, 0}),  // a later row of 600/1 is never reached
      b({0xE3, 0x03, 0, 2, 200, 0}),  // 995/0 at index 2: cue 200 (zero-extended)
  });
  load(comu_file::build(f));
  struct Case {
    int32_t major, minor, index, cue;
  };
  // The cases without a row pin the edges of the default: 0 for 499, 990 and 999, but -1 for 500,
  // 989, 1000 and a negative major. 0x10258 has 600 in its low 16 bits and must still miss, so the
  // major is compared at full width.
  const Case cases[] = {
      {600, 1, 0, 9},  {600, 1, 77, 9},  {600, 2, 3, 4},   {600, 2, 4, 5},   {600, 3, 0, -1}, {995, 0, 2, 200},
      {995, 0, 1, 0},  {1200, 0, 0, -1}, {42, 0, 0, 0},    {499, 0, 0, 0},   {500, 0, 0, -1}, {989, 0, 0, -1},
      {990, 0, 0, 0},  {999, 0, 0, 0},   {1000, 0, 0, -1}, {0x10258, 1, 0, -1}, {-1, 0, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FUN_003bd8b0(c.major, c.minor, c.index), c.cue) << c.major << "/" << c.minor << " @" << c.index;
}

TEST_F(ComuTable, EventFlagsAndDatedMessagesFollowTheirFlags) {
  File f;
  // After major 100 and the minor come two 16-bit values, here 0x0110 and 0x0220. The first is the
  // answer while `kComuFlagEventFlagFirst` is set, the second while it is clear.
  f.tables[136] = rows({b({0x64, 0, 1, 0, 0x10, 0x01, 0x20, 0x02}), b({0x64, 0, 2, 0, 0x30, 0, 0x40, 0})});
  // Four rows of 10 bytes: month, day, major, minor, message and, in the last two bytes, the
  // once-flag, low byte first, so 0x00, 0x04 is 1024.
  f.tables[112] = rows({
      b({5, 10, 0x64, 0, 1, 0, 11, 0, 0x00, 0x04}),  // once-flag 1024
      b({5, 10, 0x64, 0, 1, 0, 12, 0, 0x01, 0x04}),  // once-flag 1025
      b({5, 10, 0x64, 0, 1, 0, 13, 0, 0, 0}),        // no once-flag
      b({5, 11, 0x64, 0, 1, 0, 14, 0, 0, 0}),
  });
  load(comu_file::build(f));
  EXPECT_EQ(FUN_003bd9a0(100, 1), 0x0220);
  EXPECT_EQ(FUN_003bd9a0(100, 2), 0x40);
  EXPECT_EQ(FUN_003bd9a0(100, 3), 0);
  seen().flags = {kComuFlagEventFlagFirst};
  EXPECT_EQ(FUN_003bd9a0(100, 1), 0x0110);
  EXPECT_EQ(FUN_003bd9a0(100, 2), 0x30);

  seen().flags = {};
  EXPECT_EQ(FUN_003bda60(5, 10, 100, 1), 11);
  // A row whose once-flag is set is passed over and the search goes on to the next match. With
  // 1024 and 1025 both set it ends at message 13, whose once-flag of 0 means it cannot be used up.
  seen().flags = {1024};
  EXPECT_EQ(FUN_003bda60(5, 10, 100, 1), 12);
  seen().flags = {1024, 1025};
  EXPECT_EQ(FUN_003bda60(5, 10, 100, 1), 13);
  EXPECT_EQ(FUN_003bda60(5, 11, 100, 1), 14);
  EXPECT_EQ(FUN_003bda60(5, 11, 100, 2), -1);
  EXPECT_EQ(FUN_003bda60(6, 10, 100, 1), -1);
}

TEST_F(ComuTable, AMeetingWithAPartnerLinkTakesDaysFromTheOtherPartnersAtTheirThreshold) {
  File f;
  // Stored as 0xFFFD. Reading it without sign would hand on 65533 instead of -3.
  f.tables[138] = comu_file::u16(static_cast<uint16_t>(-3));  // a signed value
  f.tables[140] = rows({b({1, 2, 3, 1, 5, 0})});                // thresholds of links 6..11
  load(comu_file::build(f));
  // Link 6 sits exactly at its threshold of 1 and still qualifies. Link 8 also reaches its own, 3
  // at 3, so being the link met is what keeps it out. Link 11 would pass a bare comparison of 0
  // with 0 and is left out because it is unformed.
  seen().ranks = {{6, 1}, {7, 1}, {8, 3}, {9, 4}, {10, 4}, {11, 0}};
  FUN_003bdbd0(8);
  // 6 (1 >= 1) and 9 (4 >= 1) qualify; 7 is below 2, 10 below 5, 11 unformed (threshold 0), 8 met.
  const std::vector<std::pair<int32_t, int32_t>> want = {{6, -3}, {9, -3}};
  EXPECT_EQ(seen().subtracted, want);
  seen().subtracted.clear();
  // 5 and 12 are the links just outside the group 6 to 11 that table 140 covers.
  for (int32_t other : {5, 12, 0, -1}) FUN_003bdbd0(other);
  EXPECT_TRUE(seen().subtracted.empty());
  // Without table 138 nothing is taken.
  File none;
  none.tables[140] = f.tables[140];
  load(comu_file::build(none));
  FUN_003bdbd0(8);
  EXPECT_TRUE(seen().subtracted.empty());
}

TEST_F(ComuTable, SmallTablesReadThroughTheirAccessors) {
  File f;
  // Thirty 16-bit day counts, one for each link, so link 4's low byte is at offset 8.
  f.tables[130] = std::string(60, '\0');
  f.tables[130][2 * 4] = 14;  // link 4 starts with 14 days
  float multiplier = 1.5f;
  f.tables[133] = std::string(reinterpret_cast<const char*>(&multiplier), 4);
  f.tables[134] = comu_file::u16(30) + comu_file::u16(80);
  f.tables[137] = comu_file::u16(6);
  load(comu_file::build(f));
  ASSERT_NE(func_003bddd0(), nullptr);
  EXPECT_EQ(func_003bddd0()[4], 14);
  EXPECT_EQ(FUN_003bdb80(), 1.5f);
  ASSERT_NE(Comu_GetGiftThresholds(), nullptr);
  EXPECT_EQ(Comu_GetGiftThresholds()[0], 30);
  EXPECT_EQ(Comu_GetGiftThresholds()[1], 80);
  EXPECT_EQ(FUN_003bdbb0(), 6);
}

TEST_F(ComuTable, ScheduledEventScriptsStartFromTheScriptMember) {
  load(comu_file::build(File{}));
  // Drops the request and find entries logged by the load, leaving the script start as the one
  // expected call.
  seen().calls.clear();
  EXPECT_NE(func_003bdd60(2, 17), nullptr);
  EXPECT_EQ(seen().calls, std::vector<std::string>{"script 2 " + std::to_string(kScript) + " " +
                                                   std::to_string(kScriptBytes) + " 17"});
  // An archive without the script member starts nothing.
  seen().members.clear();
  load(comu_file::build(File{}), false);
  seen().calls.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(func_003bdd60(2, 17), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no social-link script"), std::string::npos);
  EXPECT_TRUE(seen().calls.empty());
}

// No table file is loaded here: the names are read through pointer words planted directly. The
// text offsets start at 256, clear of the three strings from SetUp.
TEST_F(ComuTable, PlaceNamesTitlesAndShortNamesComeFromTheConsoleData) {
  plant_string(kComuPlaceNames + 4 * 0, 256, "Dormitory");
  plant_string(kComuPlaceNames + 4 * 41, 288, "Shrine");
  plant_string(kComuLinkTitles + 4 * 29, 320, "The Star");
  plant_string(kComuLinkShortNames + 4 * 0, 352, "Club");
  // The word points at real text, so a lookup without an upper bound would return a string where
  // null is expected.
  qz_guest_write32(kComuPlaceNames + 4 * 42, kStrings);  // a word past place 41 is never read
  EXPECT_STREQ(comuGetEventPlaceName(0), "Dormitory");
  EXPECT_STREQ(comuGetEventPlaceName(41), "Shrine");
  // 0x129 masked to its low byte is 0x29, which is 41.
  EXPECT_STREQ(comuGetEventPlaceName(0x129), "Shrine");  // the low byte
  EXPECT_EQ(comuGetEventPlaceName(42), nullptr);
  EXPECT_STREQ(comuGetLinkTitle(29), "The Star");
  EXPECT_STREQ(comuGetLinkShortName(0), "Club");
  EXPECT_EQ(comuGetLinkTitle(30), nullptr);
  EXPECT_EQ(comuGetLinkShortName(-1), nullptr);
}

// A bad directory entry costs just its own table. Those rejected here lie outside the file, have a
// negative size, are shorter than their reader needs or start on an unsuitable boundary, while the
// remaining tables load as usual.
TEST_F(ComuTable, ADirectoryThatPointsOutsideTheFileLeavesThoseTablesOut) {
  File f;
  f.tables[96] = std::string(48, '\0');
  f.tables[135] = std::string(12, '\0');
  f.tables[124] = std::string(32 * 63, '\0');  // one row short of the 64 its reader takes
  f.tables[1] = std::string(1274, '\0');
  // The file is built once without overrides to learn its length, because two of the entries below
  // are placed relative to its end.
  const uint32_t size = static_cast<uint32_t>(comu_file::build(f).size());
  f.overrides[112] = {-8, 10};                                  // before the file
  // Starts inside the file but ends 14 bytes past it, so checking the start alone would let it
  // through.
  f.overrides[114] = {static_cast<int32_t>(size) - 10, 24};     // past its end
  f.overrides[116] = {1200, -1};                                // a negative size
  f.overrides[117] = {static_cast<int32_t>(size), 0};           // empty, at the very end: kept
  // 1158 leaves 2 when divided by 4, so it would suit a 16-bit table but not a float. 1157 is odd
  // and suits byte rows alone.
  f.overrides[133] = {1158, 4};                                 // a float off its 4-byte boundary
  f.overrides[130] = {1157, 60};                                // 16-bit days off their 2-byte boundary
  f.overrides[139] = {1157, 3};                                 // byte rows: any offset
  testing::internal::CaptureStderr();
  load(comu_file::build(f));
  const std::string err = testing::internal::GetCapturedStderr();
  for (int n : {112, 114, 116})
    EXPECT_NE(err.find("jqpc: comu: table " + std::to_string(n) + " "), std::string::npos) << err;
  EXPECT_NE(err.find("jqpc: comu: table 124 holds 2016 bytes, fewer than its 2048; it is left out"), std::string::npos)
      << err;
  for (int n : {133, 130})
    EXPECT_NE(err.find("jqpc: comu: table " + std::to_string(n) + " at offset " + std::to_string(1158 - (n == 130)) +
                       " is not on a " + std::to_string(n == 133 ? 4 : 2) + "-byte boundary; it is left out"),
              std::string::npos)
        << err;
  // With its table left out, the multiplier falls back to 1, which leaves a product unchanged.
  EXPECT_EQ(FUN_003bdb80(), 1.0f);
  EXPECT_EQ(func_003bddd0(), nullptr);
  EXPECT_EQ(table_word(139), kMember + 1157);
  EXPECT_EQ(pair(0x95B6C0).count, 1u);
  for (int n : {112, 114, 116, 124, 130, 133}) {
    EXPECT_EQ(table_word(n), 0u) << n;
    // The size is cleared along with the address, so a rejected table looks the same as an absent
    // one to code that reads just one of the two words.
    EXPECT_EQ(word(kComuTableSizeWords + 4 * n), 0u) << n;
  }
  EXPECT_EQ(FUN_003beb10(0), nullptr);
  EXPECT_EQ(pair(kComuDatedMessagePair).count, 0u);
  EXPECT_EQ(FUN_003bdd50()[0].count, 0u);
  EXPECT_EQ(table_word(117), kMember + size);
  EXPECT_EQ(pair(kComuSiteibiPair).count, 2u);
  EXPECT_EQ(pair(kComuEventMusicPair).count, 2u);
  EXPECT_EQ(word(kComuLinkEventWords + 4), table_word(1));
  // Without this line the comparison above would also pass if both words were 0.
  EXPECT_NE(table_word(1), 0u);
}

TEST_F(ComuTable, AMemberShorterThanItsDirectoryHasNoTablesPastItsEnd) {
  // 22 bytes: entries 0 and 1 whole, then half of entry 2's offset word (which would be 9).
  std::string bytes = comu_file::build(File{}).substr(0, 20) + std::string("\x09\x00", 2);
  testing::internal::CaptureStderr();
  load(bytes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen().console, std::vector<std::string>{"comuTableBinFile Load version=1 tableno=7\n"});
  // The loop stops before 143, whose address word doubles as the size word of table 0.
  for (int n = 0; n < 143; ++n) ASSERT_EQ(table_word(n), 0u) << n;
  // Too short for its version word: the version check refuses it.
  seen().console.clear();
  // The byte behind this one still holds the previous member's data, so a reader ignoring the size
  // would find version 1 there. The 0 in the message shows that a partial version word is not
  // used.
  load(std::string(1, '\x01'));
  EXPECT_EQ(seen().console,
            std::vector<std::string>{"error!! comuTableBinFile Version Invalid  SupportVersion=1 (0)"});
  EXPECT_EQ(word(kComuTablesWord), 0u);
}

TEST_F(ComuTable, WithoutThePathOrTheTableMemberNothingIsLoaded) {
  File f;
  f.tables[96] = std::string(24, '\0');
  load(comu_file::build(f));
  ASSERT_EQ(pair(kComuSiteibiPair).count, 1u);
  // The archive holds no table member: every word is zero again and nothing is printed.
  seen().members.erase("comu/comutable.bin");
  seen().console.clear();
  testing::internal::CaptureStderr();
  // Called directly because `load` would register the table member again.
  func_003bd280();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("comu/comu_dat holds no social-link table file"),
            std::string::npos);
  EXPECT_TRUE(seen().console.empty());
  EXPECT_EQ(word(kComuTablesWord), 0u);
  // The script is looked up on its own, so a missing table member does not take it away. Without
  // an archive path, further down, this word is cleared as well.
  EXPECT_EQ(word(kComuScriptWord), kScript);
  EXPECT_EQ(pair(kComuSiteibiPair).count, 0u);
  // An executable without the archive's path requests nothing.
  qz_guest_write32(kComuArchivePathWord, 0);
  seen().calls.clear();
  testing::internal::CaptureStderr();
  func_003bd280();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("names no social-link archive"), std::string::npos);
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(word(kComuScriptWord), 0u);
}

}  // namespace
