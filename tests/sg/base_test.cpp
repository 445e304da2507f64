// The error record's first-error rule, growable arrays, the string-function table and the
// engine's string helpers, and the chunk-group and colour modules.
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Engine = sgtest::Engine;

// The record holds one error at a time, so (1, 5) stays and the report on the next line is
// dropped. take_error empties the record, and the second read gives plug-in 0 with code
// 0x80000000, the pair for no error.
TEST_F(Engine, ErrorRecordKeepsTheFirstErrorUntilRead) {
  sg_error(1, 5);
  sg_error(0, static_cast<int32_t>(0x80000004u));
  EXPECT_TRUE(error_is(take_error(), 1, 5));
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  // Core errors keep plug-in id 0 whoever reports them.
  sg_error(7, static_cast<int32_t>(0x80000013u));
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  qzsg_rwcReportError(0x40B, 12);
  EXPECT_TRUE(error_is(take_error(), 0x40B, 12));
  EXPECT_EQ(qzsg__rwerror(0x1234), 0x1234);
  // The record lives at the module's data offset in the engine's global record.
  sg_error(2, 3);
  // Both words are read straight from guest memory before take_error empties them: the plug-in id
  // first, the code four bytes later.
  EXPECT_EQ(qz_guest_read32(kSgEngineGlobals + kErrorOffset), 2u);
  EXPECT_EQ(qz_guest_read32(kSgEngineGlobals + kErrorOffset + 4), 3u);
  take_error();
}

// A report made between close and open is lost, not held back: after the reopening the record
// still gives the empty pair, not (1, 5).
TEST_F(Engine, NoErrorIsRecordedWhileTheModuleIsClosed) {
  qzsg__sgErrorClose(globals(), kErrorOffset, 8);
  sg_error(1, 5);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
  qzsg__sgErrorOpen(globals(), kErrorOffset, 8);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000000u));
}

TEST_F(Engine, ErrorTablesHoldTheCoreTexts) {
  auto text = [](GuestAddress a) { return std::string(static_cast<const char*>(qz_g2h(a))); };
  EXPECT_EQ(text(qzsg_rw_errcomcstr[0]), "E_RW_NOERROR");
  EXPECT_EQ(text(qzsg_rw_errcomstr[19]), "Unable to allocate %d bytes of memory");
  EXPECT_EQ(text(qzsg_rw_errcomcstr[26]), "E_RW_READ");
  EXPECT_EQ(text(qzsg_rw_errcomstr[4]), "The binary file format version is incompatible with this library");
  EXPECT_EQ(text(qzsg_rw_errcomcstr[30]), "E_RW_STRING_TRUNCATION");
  // rfind from position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(text(qzsg_rw_errcomstr[29]).rfind("\n    Geometry is in an invalid format", 0), 0u);
}

// A full array grows by a quarter of its capacity, rounded down: 20 + 5 = 25, 25 + 6 = 31, 31 + 7
// = 38, 38 + 9 = 47.
TEST_F(Engine, GrowableArrayGrowsByAQuarter) {
  SgSList* list = qzsg__sgSListCreate(4, 0x412);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->numElementsAlloced, 20);
  // Creation allocates twice, the record and then the array, so the record's hint is the second to
  // last. The array's hint is the caller's 0x412 with 0x1000000 added.
  EXPECT_EQ(arena().hints[arena().hints.size() - 2], 0x30000u);
  EXPECT_EQ(arena().hints.back(), 0x1000412u);
  const struct {
    int entry;
    int32_t capacity;
  } steps[] = {{20, 20}, {21, 25}, {25, 25}, {26, 31}, {32, 38}, {39, 47}};
  int made = 0;
  // The count in made carries over, so each step adds just the entries still lacking. Entries 20
  // and 25 fill the array exactly and must not grow it, while 21, 26, 32 and 39 each need one
  // place more than there is.
  for (const auto& s : steps) {
    while (made < s.entry) {
      auto* e = static_cast<uint32_t*>(qzsg__sgSListGetNewEntry(list, 0x412));
      ASSERT_NE(e, nullptr);
      *e = static_cast<uint32_t>(made++);
    }
    EXPECT_EQ(list->numElementsAlloced, s.capacity) << s.entry;
  }
  EXPECT_EQ(qzsg__sgSListGetNumEntries(list), 39);
  // Growth kept every entry.
  for (int i = 0; i < 39; ++i) ASSERT_EQ(*static_cast<uint32_t*>(qzsg__sgSListGetEntry(list, i)), uint32_t(i));
  // The end is one past the last filled entry, 39 * 4 = 156 bytes from the start, and does not
  // depend on the capacity of 47.
  EXPECT_EQ(qz_h2g(qzsg__sgSListGetEnd(list)), list->entries + 39 * 4);
  EXPECT_EQ(qz_h2g(qzsg__sgSListGetArray(list)), list->entries);
  qzsg__sgSListDestroyEndEntries(list, 9);
  EXPECT_EQ(qzsg__sgSListGetNumEntries(list), 30);
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg__sgSListDestroy(list), 1);
  EXPECT_EQ(arena().live, live - 2);
}

TEST_F(Engine, GrowableArrayFailuresReportNoMemory) {
  const uint32_t live = arena().live;
  // fail_after counts the allocations that still succeed, and -1 turns failing off. With 1 the
  // record is made and the array is not, so the record has to be given back for the live count to
  // stay the same.
  arena().fail_after = 1;  // the list record, not its array
  EXPECT_EQ(qzsg__sgSListCreate(8, 0), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  EXPECT_EQ(arena().live, live);
  arena().fail_after = -1;
  SgSList* list = qzsg__sgSListCreate(8, 0);
  // Twenty entries fill the first array, so the next request has to grow it and meets the failure.
  // Both counts must stay at 20, as the list remains in use until it is destroyed below.
  for (int i = 0; i < 20; ++i) qzsg__sgSListGetNewEntry(list, 0);
  arena().fail_after = 0;
  EXPECT_EQ(qzsg__sgSListGetNewEntry(list, 0), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013u));
  EXPECT_EQ(list->numElementsFilled, 20);
  EXPECT_EQ(list->numElementsAlloced, 20);
  arena().fail_after = -1;
  qzsg__sgSListDestroy(list);
}

TEST_F(Engine, StringHelpers) {
  EXPECT_EQ(qzsg_StrICmp("Hello", "hELLO"), 0);
  // This order holds only with the case folded: as raw bytes, 'a' (97) comes after 'B' (66).
  EXPECT_LT(qzsg_StrICmp("a", "B"), 0);
  EXPECT_GT(qzsg_StrICmp("abd", "ABC"), 0);
  EXPECT_LT(qzsg_StrICmp("ab", "abc"), 0);
  // A null string gives 0, the same result as two equal strings.
  EXPECT_EQ(qzsg_StrICmp(nullptr, "x"), 0);
  // The brackets lie between 'Z' and 'a' in ASCII, so a letter range that is too wide would change
  // them.
  char text[] = "MiXed [Case] 09z";
  EXPECT_STREQ(qzsg_StrUpr(text), "MIXED [CASE] 09Z");
  EXPECT_STREQ(qzsg_StrLwr(text), "mixed [case] 09z");
  EXPECT_EQ(qzsg_StrUpr(nullptr), nullptr);
  const char* s = "a/b/c";
  EXPECT_EQ(qzsg_StrChr(s, '/'), s + 1);
  EXPECT_EQ(qzsg_StrRChr(s, '/'), s + 3);
  // Looking for 0 finds the terminator, from either end, instead of giving null.
  EXPECT_EQ(qzsg_StrChr(s, 0), s + 5);
  EXPECT_EQ(qzsg_StrRChr(s, 0), s + 5);
  EXPECT_EQ(qzsg_StrChr(s, 'x'), nullptr);
  EXPECT_EQ(qzsg_StrRChr(nullptr, 'x'), nullptr);
}

// The signature strings name the result first and then the arguments, p for a pointer and i for a
// 32-bit integer: "ppi" takes a pointer and an integer and returns a pointer.
TEST_F(Engine, StringTableCallsThroughTheRegistry) {
  for (uint32_t i = 0; i < kSgStringSlots; ++i) EXPECT_NE(sg_string_slot(static_cast<SgStringSlot>(i)), 0u) << i;
  const GuestAddress buf = block(64);
  char* b = static_cast<char*>(qz_g2h(buf));
  using Copy = char*(char*, const char*);
  qz_fn_call_target<Copy>(sg_string_slot(kSgStrCpy), qz_fn_sig_parse("ppp"))(b, "abc");
  qz_fn_call_target<Copy>(sg_string_slot(kSgStrCat), qz_fn_sig_parse("ppp"))(b, "DEF");
  EXPECT_STREQ(b, "abcDEF");
  EXPECT_EQ((qz_fn_call_target<uint32_t(const char*)>(sg_string_slot(kSgStrLen), qz_fn_sig_parse("ip"))(b)), 6u);
  EXPECT_EQ((qz_fn_call_target<int32_t(const char*, const char*)>(sg_string_slot(kSgStrICmp),
                                                                   qz_fn_sig_parse("ipp"))(b, "ABCdef")),
            0);
  EXPECT_EQ((qz_fn_call_target<char*(const char*, int32_t)>(sg_string_slot(kSgStrRChr), qz_fn_sig_parse("ppi"))(b, 'c')),
            b + 2);
  qz_fn_call_target<char*(char*)>(sg_string_slot(kSgStrUpr), qz_fn_sig_parse("pp"))(b);
  EXPECT_STREQ(b, "ABCDEF");
  EXPECT_EQ((qz_fn_call_target<char*(const char*, const char*)>(sg_string_slot(kSgStrStr), qz_fn_sig_parse("ppp"))(b, "CD")),
            b + 2);
  qz_fn_call_target<char*(char*, const char*, uint32_t)>(sg_string_slot(kSgStrNCpy), qz_fn_sig_parse("pppi"))(b, "xyz", 2);
  // A count of 2 copies 'x' and 'y' and adds no terminator, so the old 'C' stays in third place.
  EXPECT_EQ(std::string(b, 3), "xyC");
  EXPECT_EQ(qz_guest_read32(0x96013C), sg_string_slot(kSgStrCpy));  // the word the file service uses
  EXPECT_EQ(qz_guest_read32(0x960164), sg_string_slot(kSgStrLen));
  void* t = arena_alloc(8, 0);
  EXPECT_EQ(qzsg__sgStringDestroy(t), 1);
  EXPECT_EQ(arena_header(t)[1], kDead);
  EXPECT_EQ(qzsg__sgStringClose(), 1);
}

TEST_F(Engine, ChunkGroupAndColourModules) {
  // The open takes its sizes from these two words, so they have to be set before it.
  qz_guest_write32(kSgChunkGroupEntriesPerBlock, 8);
  qz_guest_write32(kSgChunkGroupBlocksAtOnce, 1);
  ASSERT_EQ(qzsg__sgChunkGroupOpen(globals(), kChunkGroupOffset, 4), globals());
  EXPECT_EQ(qz_guest_read32(kSgEngineGlobals + kChunkGroupOffset), kSgChunkGroupFreeListRecord);
  EXPECT_EQ(qz_guest_ptr<SgFreeList>(kSgChunkGroupFreeListRecord)->entrySize, 36u);
  EXPECT_EQ(qz_guest_read32(kSgChunkGroupOpenCount), 1u);
  EXPECT_EQ(arena().hints.back(), 0x40412u);
  qzsg__sgChunkGroupClose(globals(), kChunkGroupOffset, 4);
  EXPECT_EQ(qz_guest_read32(kSgEngineGlobals + kChunkGroupOffset), 0u);
  EXPECT_EQ(qz_guest_read32(kSgChunkGroupOpenCount), 0u);
  // Without entries per block the free list cannot be made: the open fails.
  qz_guest_write32(kSgChunkGroupEntriesPerBlock, 0);
  EXPECT_EQ(qzsg__sgChunkGroupOpen(globals(), kChunkGroupOffset, 4), nullptr);
  EXPECT_EQ(qz_guest_read32(kSgChunkGroupOpenCount), 0u);
  EXPECT_EQ(qzsg__sgColorOpen(globals(), 0, 0), globals());
  EXPECT_EQ(qz_guest_read32(kSgColorOpenCount), 1u);
  qzsg__sgColorClose(globals(), 0, 0);
  EXPECT_EQ(qz_guest_read32(kSgColorOpenCount), 0u);
}

}  // namespace
