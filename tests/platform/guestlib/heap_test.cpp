// The guest heap: set-up and its start-up state, the break, the port arena, the debug heap's
// reports, the observer, the console entry points through the registry, and the program's
// port-arena lines at start-up.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "elf_builder.h"
#include "fresh_process.h"
#include "heap_test_support.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "run_program.h"
#include "temp_dir.h"
#include "sanitizer_skip.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr GuestAddress kStartupEnd = kHeapStartupBase + kHeapStartupSize;  // 0x1EC0000

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- In this process ----

class Heap : public ::testing::Test {
 protected:
  // Guest memory has to be up before the reentrancy word can be read. That word is read before
  // heap_env_setup runs, so TearDown puts back the value from before the fixture did anything to
  // the heap.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    saved_word_ = qz_guest_read32(kGuestReentWord);
    ASSERT_TRUE(heap_env_setup());
    span_ = heap_span();
    // Saved before the reset below, so restoring it also undoes the reset and not just what the
    // test allocated.
    snapshot_.save();
    qzpc_ee_heap_reset(span_.start);
    test_record()->err = 0;
  }
  // The observer is process-wide, so it goes first; otherwise record_notice would stay installed
  // for the tests that follow. The reentrancy word is written last, so the saved value stands
  // whatever the snapshot put there.
  void TearDown() override {
    qzpc_heap_observer(nullptr);
    snapshot_.restore();
    qz_guest_write32(kGuestReentWord, saved_word_);
  }
  HeapSpan span_;
  HeapSnapshot snapshot_;
  uint32_t saved_word_ = 0;
};

// The refused call names a different region, so a start, end or break taken from its arguments
// would show up in the comparisons.
TEST_F(Heap, SecondInitFailsAndChangesNothing) {
  const GuestAddress brk = heap_break();
  EXPECT_EQ(qzpc_heap_init(qz_g2h(0x1000000), 0x100000), -1);
  EXPECT_EQ(heap_span().start, span_.start);
  EXPECT_EQ(heap_span().end, span_.end);
  EXPECT_EQ(heap_break(), brk);
  GuestAddress s;
  // Both out pointers are required: with either one null the call gives -1, even though the other
  // could be filled.
  EXPECT_EQ(qzpc_heap_guest_span(&s, nullptr), -1);
  EXPECT_EQ(qzpc_heap_guest_span(nullptr, &s), -1);
}

// sbrk returns the break as it was before the move. That is why giving back 4096 bytes returns
// start + 4096 while the break itself is at start again, and why an increment of 0 reads the
// break.
TEST_F(Heap, BreakMovesWithinTheHeapOnly) {
  const GuestAddress start = heap_break();
  EXPECT_EQ(qzpc_ee_heap_sbrk(0), start);
  EXPECT_EQ(qzpc_ee_heap_sbrk(4096), start);
  EXPECT_EQ(heap_break(), start + 4096);
  EXPECT_EQ(qzpc_ee_heap_sbrk(-4096), start + 4096) << "negative increments give memory back";
  EXPECT_EQ(heap_break(), start);

  // One byte more than the room left is the smallest increment that must fail. The break has to
  // stay put on failure, or the exact fit further down would no longer begin at start.
  const int32_t past = static_cast<int32_t>(span_.end - start + 1);
  EXPECT_EQ(qzpc_ee_heap_sbrk(past), 0xFFFFFFFFu);
  EXPECT_EQ(heap_break(), start);
  EXPECT_EQ(test_record()->err, kGuestENOMEM) << "the global record gets the error";
  // Cleared so that the last check of this test shows a successful call leaving the error field
  // alone.
  test_record()->err = 0;
  EXPECT_EQ(qzpc_ee_heap_sbrk(static_cast<int32_t>(span_.end - start)), start) << "up to the end exactly";
  EXPECT_EQ(heap_break(), span_.end);
  EXPECT_EQ(test_record()->err, 0);
}

struct Notice {
  void* payload;
  size_t length;
};
// The observer's signature carries no context argument, so the notices are collected at namespace
// scope. They outlive a test, which is why a user of this list clears it first.
std::vector<Notice> notices;
void record_notice(void* payload, size_t length) { notices.push_back({payload, length}); }
// Does nothing; it only has to be a function with an address different from record_notice.
void other_observer(void*, size_t) {}

// A notice carries the usable size of the chunk, not the size asked for: a chunk's usable part is
// 4 bytes less than the chunk, so 20 bytes asked for are reported as 28 and 100 as 108. Both the
// host and the guest entries have to reach the same observer.
TEST_F(Heap, ObserverIsToldAboutFreedAndMovedBlocks) {
  EXPECT_EQ(qzpc_heap_observer(record_notice), 0);
  EXPECT_EQ(qzpc_heap_observer(other_observer), -1) << "a different observer is refused";
  EXPECT_EQ(qzpc_heap_observer(record_notice), 0) << "the same one again is fine";
  notices.clear();

  void* a = qzpc_heap_malloc(20);  // 32-byte chunk: 28 usable bytes
  void* b = func_00520728(100);    // 112-byte chunk: 108
  func_00520748(b);
  // The old block is what gets reported, at its old address and with its old length, because that
  // is the memory whose contents stop being valid.
  void* moved = qzpc_heap_realloc(a, 300);
  qzpc_heap_free(nullptr);
  func_00520748(nullptr);
  // One notice for freeing b, then one for the realloc. The two null frees add none.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].payload, b);
  EXPECT_EQ(notices[0].length, 108u);
  EXPECT_EQ(notices[1].payload, a);
  EXPECT_EQ(notices[1].length, 28u);
  qzpc_heap_free(moved);
  EXPECT_EQ(notices.size(), 3u);

  // The count stays at 3 from here on, since the free that follows goes to other_observer.
  EXPECT_EQ(qzpc_heap_observer(nullptr), 0);
  EXPECT_EQ(qzpc_heap_observer(other_observer), 0) << "after removal another may be installed";
  qzpc_heap_free(qzpc_heap_malloc(8));
  EXPECT_EQ(notices.size(), 3u);
}

TEST_F(Heap, HostAndGuestEntriesShareTheAllocator) {
  void* a = qzpc_heap_malloc(40);
  ASSERT_NE(a, nullptr);
  const GuestAddress ga = qz_h2g(a);
  EXPECT_GE(ga, span_.start);
  EXPECT_LT(ga, span_.end);
  EXPECT_EQ(ga % 16, 0u);
  qzpc_heap_free(a);
  // Host and guest malloc must draw on the same free chunks. Two separate allocators over one heap
  // would each hand out memory the other had in use.
  EXPECT_EQ(func_00520728(40), a) << "the guest malloc reuses what the host freed";

  auto* z = static_cast<uint8_t*>(qzpc_heap_calloc(7, 9));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(z[i], 0);
  // The product is 0x100010000, which cut to 32 bits is 0x10000. An allocator that multiplied
  // without a check would succeed with a 64 KiB block, far smaller than the caller believes.
  EXPECT_EQ(qzpc_heap_calloc(0x10000, 0x10001), nullptr) << "no 32-bit product";
  EXPECT_EQ(func_0051e150(0x10000, 0x10001), nullptr);
  EXPECT_EQ(test_record()->err, kGuestENOMEM);

  std::memcpy(z, "guest", 6);
  void* r = func_00522f98(z, 4000);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(static_cast<char*>(r), "guest");

  // The reentrant forms report through the caller's record.
  test_record(kTestRecord2)->err = 0;
  // The whole span cannot be had as one payload, since chunk overhead and the blocks above already
  // take part of it. The error must land in the second record, the one passed in.
  EXPECT_EQ(func_005209c0(test_record(kTestRecord2), span_.end - span_.start), nullptr);
  EXPECT_EQ(test_record(kTestRecord2)->err, kGuestENOMEM);
  void* c = func_005209c0(test_record(kTestRecord2), 24);
  ASSERT_NE(c, nullptr);
  func_0051fbb0(test_record(kTestRecord2), c);
  // The record passed in decides where errors go, not which heap is used: a chunk freed through
  // the second record comes back from the plain host malloc.
  EXPECT_EQ(qzpc_heap_malloc(24), c);
  // An empty text means that no broken rule was found in the allocator's structures.
  EXPECT_EQ(heap_invariants(), "");
}

// The two ranges are ones the debug heap would report: the first begins in front of the payload,
// and the second runs past the top of the 32-bit address space. Without it the query answers 0 to
// both, and so does the verification.
TEST_F(Heap, OverlapQueryIsOffWithoutTheDebugHeap) {
  void* a = qzpc_heap_malloc(40);
  const GuestAddress g = qz_h2g(a);
  EXPECT_EQ(qzpc_heap_guest_host_overlap(g - 8, 64), 0);
  EXPECT_EQ(qzpc_heap_guest_host_overlap(0xFFFFFFF0, 0x100), 0);
  EXPECT_EQ(qzpc_heap_verify(), 0);
}

// ---- Fresh processes: set-up ----

void startup_state_child() {
  // Runs in the child process. The state and the break word are filled with junk first, so the
  // values checked afterwards can only come from qzpc_heap_init.
  HEAP_CHILD_CHECK(qz_guest_init() == 0);
  std::memset(gbytes(kHeapStateBase), 0x5A, 0x460);  // whatever the executable's data held
  qz_guest_write32(kHeapBreakWord, 0x12345678);
  qz_guest_write32(kGuestReentWord, kTestRecord);
  HEAP_CHILD_CHECK(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0);
  const HeapSpan s = heap_span();
  HEAP_CHILD_CHECK(s.start == 0x9ACC80 && s.end == 0x1EC0000);
  HEAP_CHILD_CHECK(heap_break() == 0x9ACC80);
  HEAP_CHILD_CHECK(g32(0x782F40) == 0 && g32(0x782F44) == 0);
  // Each of the 128 bins is a pair of links, and an empty bin links to itself. The bin is
  // addressed as if it were a chunk whose links lie 8 bytes in, so for i = 0 the words at 0x782F48
  // and 0x782F4C both hold 0x782F40.
  for (GuestAddress i = 0; i < 128; ++i) {
    HEAP_CHILD_CHECK(g32(0x782F48 + 8 * i) == 0x782F40 + 8 * i);
    HEAP_CHILD_CHECK(g32(0x782F4C + 8 * i) == 0x782F40 + 8 * i);
  }
  HEAP_CHILD_CHECK(g32(0x783348) == 0x20000);
  HEAP_CHILD_CHECK(g32(0x783358) == 0xFFFFFFFF);
  // The other words up to 0x7833A0 must be zero; 0x783358 is left out because it was checked just
  // above with its own value.
  for (GuestAddress a = 0x78334C; a < 0x7833A0; a += 4)
    if (a != 0x783358) HEAP_CHILD_CHECK(g32(a) == 0);

  // A break that initialization would not choose: if the refused second call reset the state after
  // all, 0x9B0000 would be gone.
  qz_guest_write32(kHeapBreakWord, 0x9B0000);
  HEAP_CHILD_CHECK(qzpc_heap_init(qz_g2h(0x1000000), 0x10000) == -1);
  HEAP_CHILD_CHECK(heap_break() == 0x9B0000);
  HEAP_CHILD_CHECK(heap_span().end == 0x1EC0000);

  // The first block: the heap start aligned for a 16-byte payload.
  qz_guest_write32(kHeapBreakWord, 0x9ACC80);
  // With the break back at the start the address is predictable: 0x9ACC80 + 16 = 0x9ACC90.
  HEAP_CHILD_CHECK(qz_h2g(qzpc_heap_malloc(1)) == 0x9ACC90);
  // Leaves at once, without exit handlers or destructors inherited from the test process, and
  // gives the exit code the parent waits for.
  _exit(0);
}

TEST(HeapStartup, InitResetsTheAllocatorStateOnce) {
  FreshProcess fresh;
  EXPECT_EXIT(startup_state_child(), ::testing::ExitedWithCode(0), "");
}

// Four ways in: host malloc, guest malloc, the break, and the form that takes a record. No child
// has an _exit after the call, so a call that came back would fail the death test rather than pass
// unnoticed.
TEST(HeapStartup, UseBeforeInitEndsTheProgram) {
  FreshProcess fresh;
  const char* line = "qzpc: heap used before qzpc_heap_init\n";
  EXPECT_EXIT(
      {
        qz_guest_init();
        qzpc_heap_malloc(16);
      },
      ::testing::ExitedWithCode(3), line);
  EXPECT_EXIT(
      {
        qz_guest_init();
        func_00520728(16);
      },
      ::testing::ExitedWithCode(3), line);
  EXPECT_EXIT(
      {
        qz_guest_init();
        qzpc_ee_heap_sbrk(16);
      },
      ::testing::ExitedWithCode(3), line);
  EXPECT_EXIT(
      {
        qz_guest_init();
        qz_guest_write32(kGuestReentWord, kTestRecord);
        qzpc_ee_heap_malloc(kTestRecord, 16);
      },
      ::testing::ExitedWithCode(3), line);
}

// The record can be absent in two places: in the global word, which host entries read, and as the
// argument of a reentrant entry. The second message names the entry. The parentheses are escaped
// in the first because a plain string here is a regular expression.
TEST(HeapStartup, MissingReentrancyRecordEndsTheProgramClearly) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        heap_child_setup();
        qz_guest_write32(kGuestReentWord, 0);
        qzpc_heap_malloc(16);
      },
      ::testing::ExitedWithCode(3), "reentrancy record \\(word 0x782F30\\) is not set");
  EXPECT_EXIT(
      {
        heap_child_setup();
        func_005209c0(nullptr, 16);
      },
      ::testing::ExitedWithCode(3), "qzpc: malloc_r: the guest library's reentrancy record");
}

// The variables are set before heap_child_setup, so that they are in place when the heap starts.
// 0x2000000 is 33554432 bytes, more than the roughly 21 MiB between start and limit, so that step
// fails and the following one still begins at 0x9ACC80. In the pad case 10 bytes need a 16-byte
// chunk, which gives the distance between the two blocks.
TEST(HeapStartup, TraceAndPad) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_HEAP_TRACE", "", 1);
        heap_child_setup();
        HEAP_CHILD_CHECK(qzpc_ee_heap_sbrk(0x2000000) == 0xFFFFFFFF);
        HEAP_CHILD_CHECK(heap_break() == 0x9ACC80);
        HEAP_CHILD_CHECK(test_record()->err == kGuestENOMEM);
        HEAP_CHILD_CHECK(qzpc_ee_heap_sbrk(16) == 0x9ACC80);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      AllOf(HasSubstr("qzpc heap: sbrk(33554432) at 009acc80 (limit 01ec0000) FAILS\n"),
            HasSubstr("qzpc heap: sbrk(16) at 009acc80 (limit 01ec0000)\n")));
  // A pad of 4,096 bytes takes a 4,112-byte chunk before the first block.
  EXPECT_EXIT(
      {
        setenv("QZPC_HEAP_PAD", "0x1000", 1);
        heap_child_setup();
        HEAP_CHILD_CHECK(qz_h2g(func_00520728(10)) == 0x9ACC90 + 4112);
        HEAP_CHILD_CHECK(qz_h2g(qzpc_heap_malloc(10)) == 0x9ACC90 + 4112 + 16);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Guest code calls with guest addresses: through the registry the bodies take and give them.
void guest_calls_child() {
  heap_child_setup();
  qzpc_apply_patches();
  // The first letter is the result and the rest are the arguments: "vi" returns nothing and takes
  // one 32-bit value. Addresses cross as plain numbers here, and the translation to host pointers
  // is the registry's part.
  const FnSignature i1 = qz_fn_sig_parse("ii"), i2 = qz_fn_sig_parse("iii"), v1 = qz_fn_sig_parse("vi"),
                    v2 = qz_fn_sig_parse("vii");
  auto* malloc_g = qz_fn_call_target<uint32_t(uint32_t)>(0x520728, i1);
  auto* free_g = qz_fn_call_target<void(uint32_t)>(0x520748, v1);
  auto* calloc_g = qz_fn_call_target<uint32_t(uint32_t, uint32_t)>(0x51E150, i2);
  auto* realloc_g = qz_fn_call_target<uint32_t(uint32_t, uint32_t)>(0x522F98, i2);
  auto* malloc_r = qz_fn_call_target<uint32_t(uint32_t, uint32_t)>(0x5209C0, i2);
  auto* free_r = qz_fn_call_target<void(uint32_t, uint32_t)>(0x51FBB0, v2);
  const GuestAddress a = malloc_g(30);
  HEAP_CHILD_CHECK(a == 0x9ACC90);
  std::memcpy(gbytes(a), "abc", 4);
  // Far more than the first chunk holds, so the text must survive whether the block grows in place
  // or moves.
  const GuestAddress b = realloc_g(a, 5000);
  HEAP_CHILD_CHECK(b != 0 && std::strcmp(reinterpret_cast<char*>(gbytes(b)), "abc") == 0);
  free_g(b);
  const GuestAddress c = calloc_g(3, 10);
  // Everything taken so far has been freed, so 30 bytes (3 x 10) fit at the heap's first address
  // again.
  HEAP_CHILD_CHECK(c == a);
  const GuestAddress d = malloc_r(kTestRecord2, 100);
  HEAP_CHILD_CHECK(d > c && d < 0x1EC0000);
  free_r(kTestRecord2, d);
  HEAP_CHILD_CHECK(malloc_g(100) == d);
  // Just under 2 GiB, still positive as a signed number but far beyond the heap: guest code must
  // see a plain 0.
  HEAP_CHILD_CHECK(malloc_g(0x7FFFFF00) == 0);
  _exit(0);
}

TEST(HeapEntries, GuestCallSitesReachTheBodies) {
  FreshProcess fresh;
  EXPECT_EXIT(guest_calls_child(), ::testing::ExitedWithCode(0), "");
}

// ---- Port arena ----

constexpr GuestAddress kArena1 = kStartupEnd - 0x100000;  // a 1 MiB arena

// The header words of an arena block: size, prev, used, magic.
struct ArenaView {
  // Points straight into guest memory, so each accessor reads the header as it is now, and a test
  // can damage the header by writing through it.
  uint32_t* w;
  // Size of the whole block, its 16-byte header included.
  uint32_t size() const { return w[0]; }
  // Size of the block in front, not its address. Stepping back by it finds the neighbour to merge
  // with.
  uint32_t prev() const { return w[1]; }
  // 1 while the block is handed out, 0 while it is free.
  uint32_t used() const { return w[2]; }
  // 0xA11CA7ED while these words head a block; set to 0 once the block has been merged into the
  // one in front of it.
  uint32_t magic() const { return w[3]; }
};

// Valid only for a payload inside the arena, where the header is the 16 bytes in front of it. A
// guest-heap pointer would give unrelated words.
ArenaView arena_header(const void* payload) { return {qz_guest_ptr<uint32_t>(qz_h2g(payload) - 16)}; }

// The debug heap turns the arena off, so a QZPC_HEAP_CHECK inherited from the environment has to
// go before the heap is set up.
void arena_child_setup(const char* mib) {
  setenv("QZPC_PORT_ARENA", mib, 1);
  unsetenv("QZPC_HEAP_CHECK");
  heap_child_setup();
}

void arena_blocks_child() {
  arena_child_setup("1");
  HEAP_CHILD_CHECK(heap_span().end == kArena1);
  // The first header sits at offset 48, which puts its payload at offset 64 and keeps payloads on
  // 64-byte boundaries. The single free block has 0x100000 - 64 bytes, so it ends 16 bytes before
  // the end of the arena.
  HEAP_CHILD_CHECK(g32(kArena1 + 48) == 0x100000 - 64 && g32(kArena1 + 60) == 0xA11CA7ED);
  struct Case {
    size_t request;
    uint32_t block;
  };
  // A block is the request plus 16 header bytes, rounded up to a multiple of 64: 48 + 16 = 64 just
  // fits, 49 + 16 = 65 takes 128, and 100 + 16 = 116 takes 128. A request of 0 still takes a block
  // of 64.
  const Case cases[] = {{1, 64}, {49, 128}, {48, 64}, {0, 64}, {100, 128}};
  std::vector<void*> got;
  GuestAddress expect = kArena1 + 64;
  for (const Case& c : cases) {
    void* p = qzpc_heap_malloc(c.request);
    HEAP_CHILD_CHECK(qz_h2g(p) == expect);
    HEAP_CHILD_CHECK(arena_header(p).size() == c.block && arena_header(p).used() == 1);
    HEAP_CHILD_CHECK(arena_header(p).magic() == 0xA11CA7ED);
    got.push_back(p);
    // Blocks lie back to back, so the next payload is one block size further on.
    expect += c.block;
  }
  HEAP_CHILD_CHECK(arena_header(got[1]).prev() == 64);

  // Free the outer two of three adjacent blocks, then the middle one: one free block spans all.
  qzpc_heap_free(got[1]);
  qzpc_heap_free(got[3]);
  func_00520748(got[2]);  // the guest's free knows arena blocks too
  // Freeing the middle block has to merge in both directions. The headers swallowed by the merge
  // lose their magic, so an old pointer to them is recognized, and the block behind must learn the
  // new size, 256, or a later merge would step back to the wrong place.
  const ArenaView merged = arena_header(got[1]);
  HEAP_CHILD_CHECK(merged.size() == 128 + 64 + 64 && merged.used() == 0);
  HEAP_CHILD_CHECK(arena_header(got[2]).magic() == 0 && arena_header(got[3]).magic() == 0);
  HEAP_CHILD_CHECK(arena_header(got[4]).prev() == 256);

  // First fit: a small request splits the merged block; the rest keeps its links.
  std::memset(got[1], 0xEE, 200);
  // 15 bytes take a 64-byte block, and all 48 payload bytes must be zero, not just the 15 asked
  // for. The 0xEE bytes written above make sure the zeros come from calloc.
  auto* again = static_cast<uint8_t*>(qzpc_heap_calloc(3, 5));
  HEAP_CHILD_CHECK(again == got[1]);
  HEAP_CHILD_CHECK(arena_header(again).size() == 64);
  for (int i = 0; i < 48; ++i) HEAP_CHILD_CHECK(again[i] == 0);
  // 256 - 64 = 192 bytes remain, with a header of their own right behind the new block. The block
  // after them must now point back by 192 instead of 256.
  const ArenaView rest = arena_header(static_cast<uint8_t*>(again) + 64);
  HEAP_CHILD_CHECK(rest.size() == 192 && rest.prev() == 64 && rest.used() == 0);
  HEAP_CHILD_CHECK(arena_header(got[4]).prev() == 192);
  _exit(0);
}

TEST(PortArena, BlocksSplitAndCoalesce) {
  FreshProcess fresh;
  EXPECT_EXIT(arena_blocks_child(), ::testing::ExitedWithCode(0), "qzpc: port arena 1 MB at 01dc0000..01ec0000 \\(the guest heap ends at 01dc0000\\)\n");
}

// p has its magic overwritten, q is freed twice. After its first free q has merged with the free
// rest, giving 0x100000 - 64 less the 64 bytes of p. It still heads that block, so its magic is
// intact, and the second free is recognized by used being 0. Reallocating the damaged p must
// return null and leave it allocated.
TEST(PortArena, BadFreesAreReportedAndIgnored) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        arena_child_setup("1");
        void* p = qzpc_heap_malloc(10);
        void* q = qzpc_heap_malloc(10);
        arena_header(p).w[3] = 0x12345678;
        qzpc_heap_free(p);
        HEAP_CHILD_CHECK(arena_header(p).used() == 1 && arena_header(p).size() == 64);
        qzpc_heap_free(q);
        qzpc_heap_free(q);  // already free
        HEAP_CHILD_CHECK(arena_header(q).size() == 0x100000 - 64 - 64);
        HEAP_CHILD_CHECK(qzpc_heap_realloc(p, 100) == nullptr);
        HEAP_CHILD_CHECK(arena_header(p).used() == 1);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      AllOf(HasSubstr("qzpc: port arena: bad free of 01dc0040 (magic 12345678 used 1)\n"),
            HasSubstr("qzpc: port arena: bad free of 01dc0080 (magic a11ca7ed used 0)\n")));
}

// 60000 + 16 rounds up to 60032, and nine of those are 540288 bytes, or 527 KB. About 496 KB
// remain, too little for 600000 bytes, and 2 MiB exceeds the arena altogether. Both requests must
// succeed from the guest heap, each with its own numbered line, while the peak is reported once
// and not for every block that raises it.
TEST(PortArena, FullArenaFallsBackToTheGuestHeapAndLogs) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_PORT_ARENA_LOG", "", 1);
        arena_child_setup("1");
        std::vector<void*> blocks;
        for (int i = 0; i < 9; ++i) blocks.push_back(qzpc_heap_malloc(60000));  // 60,032 bytes each
        for (void* p : blocks) HEAP_CHILD_CHECK(qz_h2g(p) >= kArena1);
        void* big = qzpc_heap_malloc(600000);
        HEAP_CHILD_CHECK(big != nullptr && qz_h2g(big) < kArena1);
        void* huge = qzpc_heap_calloc(1, 2 << 20);
        HEAP_CHILD_CHECK(huge != nullptr && qz_h2g(huge) < kArena1);
        qzpc_heap_free(big);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      AllOf(HasSubstr("qzpc: port arena peak 527 KB of 1024 KB (fallbacks 0, 0 KB)\n"),
            HasSubstr("qzpc: port arena cannot take 600000 bytes (live 527 KB of 1024 KB): guest heap (fallback 1)\n"),
            HasSubstr("qzpc: port arena cannot take 2097152 bytes (live 527 KB of 1024 KB): guest heap (fallback 2)\n"),
            ::testing::Truly([](const std::string& err) { return count_of(err, "port arena peak") == 1; })));
}

// The 10-byte block lands right behind p and forces the move. When q leaves the arena its header
// may either stay as the head of a free block or be swallowed by a neighbour, so the check accepts
// both. The guest's realloc takes a block out of the arena even for a smaller size.
TEST(PortArena, ReallocMovesBetweenArenaAndHeap) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        arena_child_setup("1");
        auto* p = static_cast<char*>(qzpc_heap_realloc(nullptr, 100));
        HEAP_CHILD_CHECK(qz_h2g(p) == kArena1 + 64);
        std::strcpy(p, "arena data");
        qzpc_heap_malloc(10);  // p cannot grow in place
        auto* q = static_cast<char*>(qzpc_heap_realloc(p, 300));
        HEAP_CHILD_CHECK(qz_h2g(q) > kArena1 && std::strcmp(q, "arena data") == 0);
        HEAP_CHILD_CHECK(arena_header(p).used() == 0);
        // Too big for the arena: a guest-heap block with the same bytes; the arena block goes.
        auto* r = static_cast<char*>(qzpc_heap_realloc(q, 2 << 20));
        HEAP_CHILD_CHECK(r != nullptr && qz_h2g(r) < kArena1 && std::strcmp(r, "arena data") == 0);
        HEAP_CHILD_CHECK(arena_header(q).magic() != 0xA11CA7ED || arena_header(q).used() == 0);
        // The guest's realloc moves arena blocks to the guest heap even when they shrink.
        auto* s = static_cast<char*>(qzpc_heap_malloc(40));
        std::strcpy(s, "shrink");
        auto* t = static_cast<char*>(func_00522f98(s, 20));
        HEAP_CHILD_CHECK(t != nullptr && qz_h2g(t) < kArena1 && std::strcmp(t, "shrink") == 0);
        HEAP_CHILD_CHECK(arena_header(s).used() == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Both variables are set and the debug heap wins: the guest heap keeps its full span, and no arena
// line is printed.
TEST(PortArena, DebugHeapTurnsTheArenaOff) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_HEAP_CHECK", "1", 1);
        setenv("QZPC_PORT_ARENA", "1", 1);
        heap_child_setup();
        HEAP_CHILD_CHECK(heap_span().end == kStartupEnd);
        HEAP_CHILD_CHECK(qz_h2g(qzpc_heap_malloc(10)) < kArena1);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), AllOf(HasSubstr("qzpc: heap check on (mode 1)\n"), Not(HasSubstr("port arena"))));
}

// ---- Debug heap ----

void debug_child_setup(const char* mode, bool keep_going = false) {
  // The settings go into the environment before heap_child_setup. This runs in the death test's
  // child, so they do not leak into other tests.
  setenv("QZPC_HEAP_CHECK", mode, 1);
  if (keep_going) setenv("QZPC_HEAP_CHECK_CONTINUE", "1", 1);
  heap_child_setup();
}

// A 10-byte block has 16 guard bytes of 0xA5 right behind it, at offsets 10 to 25, so even the
// first byte too far is noticed. The write itself raises nothing: the marker line has to come out
// before the report, which qzpc_heap_verify makes.
TEST(DebugHeap, OverflowIsReportedAtTheNextVerification) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("1");
        auto* p = static_cast<uint8_t*>(qzpc_heap_malloc(10));
        p[10] = 0x00;
        fprintf(stderr, "written\n");
        qzpc_heap_verify();
        _exit(0);
      },
      ::testing::ExitedWithCode(3),
      AllOf(HasSubstr("written\nqzpc: guard bytes after the block (offsets 10..25 from its start): 00 a5 a5 a5 a5 "
                      "a5 a5 a5 a5 a5 a5 a5 a5 a5 a5 a5\n"),
            ::testing::ContainsRegex("qzpc: HEAP CORRUPTION: tail guard written \\(overflow\\): block 0x[0-9a-f]+ "
                                     "size 10 allocated by 0x[0-9a-f]+ \\(nil\\) \\(nil\\) \\(state 0\\)\n")));
}

// The first free must pass quietly, which the marker line shows. In the report, state 1 stands for
// a freed block where the overflow report has state 0, and the place of the first free is named as
// well.
TEST(DebugHeap, DoubleFreeIsReported) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("1");
        void* p = func_00520728(24);
        func_00520748(p);
        fprintf(stderr, "freed once\n");
        func_00520748(p);
        _exit(0);
      },
      ::testing::ExitedWithCode(3),
      AllOf(HasSubstr("freed once\nqzpc: HEAP CORRUPTION: double free: block "),
            HasSubstr(" size 24 allocated by "), ::testing::ContainsRegex("\\(state 1\\)\nqzpc: freed by 0x[0-9a-f]+ ")));
}

// Freeing fills the payload with 0xDD and keeps the block aside, so a later write shows as a byte
// that differs. The dump starts at the changed byte: offsets 3 to 9 of the 10-byte block give 42
// and six dd.
TEST(DebugHeap, WriteIntoAFreedBlockIsReported) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("1");
        auto* p = static_cast<uint8_t*>(qzpc_heap_malloc(10));
        qzpc_heap_free(p);
        HEAP_CHILD_CHECK(p[0] == 0xDD && p[9] == 0xDD);
        qzpc_heap_verify();  // intact so far
        p[3] = 0x42;
        fprintf(stderr, "written\n");
        qzpc_heap_verify();
        _exit(0);
      },
      ::testing::ExitedWithCode(3),
      AllOf(HasSubstr("written\nqzpc: first stale write at block offset 3 (42), block holds: 42 dd dd dd dd dd dd\n"),
            HasSubstr("qzpc: HEAP CORRUPTION: freed block written (use after free): block "),
            HasSubstr("(state 1)\nqzpc: freed by ")));
}

// Three frees give two double-free reports, since the first one is legitimate. Offset 39 is the
// last payload byte of p, and offset 8 is the first guard byte of q. Each is verified twice, yet
// must be reported once.
void keep_going_child() {
  debug_child_setup("1", true);
  auto* p = static_cast<uint8_t*>(qzpc_heap_malloc(40));
  qzpc_heap_free(p);
  qzpc_heap_free(p);
  qzpc_heap_free(p);
  p[39] = 1;
  qzpc_heap_verify();
  qzpc_heap_verify();  // the same damage is reported once
  auto* q = static_cast<uint8_t*>(qzpc_heap_malloc(8));
  q[8] = 7;
  qzpc_heap_verify();
  qzpc_heap_verify();
  // Push every quarantined block out: the doubly freed block is released once only.
  qzpc_heap_free(qzpc_heap_malloc(3 << 20));
  HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(qz_h2g(p), 1) == 0);
  HEAP_CHILD_CHECK(heap_invariants().empty());
  // Had p entered the quarantine more than once, it would be given back to the allocator more than
  // once, and two live blocks could end up at the same address.
  void* a = qzpc_heap_malloc(40);
  void* b = qzpc_heap_malloc(40);
  HEAP_CHILD_CHECK(a != b);
  fprintf(stderr, "still running\n");
  _exit(0);
}

TEST(DebugHeap, ContinueModeReportsEachDamageOnceAndGoesOn) {
  FreshProcess fresh;
  EXPECT_EXIT(keep_going_child(), ::testing::ExitedWithCode(0),
              ::testing::Truly([](const std::string& err) {
                // These are exact counts, so a repeated report fails the test just as an absent
                // one does. The last line shows that the child got to its end.
                return count_of(err, "HEAP CORRUPTION: double free") == 2 &&
                       count_of(err, "freed block written (use after free)") == 1 &&
                       count_of(err, "first stale write at block offset 39 (01)") == 1 &&
                       count_of(err, "tail guard written (overflow)") == 1 &&
                       count_of(err, "still running\n") == 1;
              }));
}

// Each block counts with 96 bytes on top of its payload, 80 in front and 16 guard bytes behind.
// Two of them make 2097344 bytes against a limit of 2097152, so the older one goes. Once released,
// neither its payload nor the 80 bytes in front are reported any longer, and its payload reads as
// zero.
TEST(DebugHeap, QuarantineReleasesTheOldestByBytes) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("1");
        auto* a = static_cast<uint8_t*>(qzpc_heap_malloc(1 << 20));
        std::memset(a, 0x33, 1 << 20);
        qzpc_heap_free(a);
        const GuestAddress ga = qz_h2g(a);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(ga + 100, 1) == 1);
        auto* b = static_cast<uint8_t*>(qzpc_heap_malloc(1 << 20));
        qzpc_heap_free(b);  // 2 x (1 MiB + 96) passes 2 MiB: a leaves the quarantine
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(ga + 100, 1) == 0);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(ga - 80, 80) == 0);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(qz_h2g(b) + 100, 1) == 1);
        for (int i = 0; i < (1 << 20); ++i) HEAP_CHILD_CHECK(a[i] == 0);
        HEAP_CHILD_CHECK(heap_invariants().empty());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The quarantine keeps 8191 blocks, and the 8192nd free pushes out the oldest, and only that one.
// One-byte blocks stay far below the 2 MiB limit (8192 x 97 is 794624 bytes), so the count alone
// decides.
TEST(DebugHeap, QuarantineReleasesTheOldestByCount) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("1");
        std::vector<void*> blocks;
        for (int i = 0; i < 8192; ++i) blocks.push_back(qzpc_heap_malloc(1));
        for (int i = 0; i < 8191; ++i) qzpc_heap_free(blocks[i]);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(qz_h2g(blocks[0]), 1) == 1);
        qzpc_heap_free(blocks[8191]);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(qz_h2g(blocks[0]), 1) == 0);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(qz_h2g(blocks[1]), 1) == 1);
        HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(qz_h2g(blocks[8191]), 1) == 1);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

void overlap_child() {
  debug_child_setup("1");
  const GuestAddress p = qz_h2g(qzpc_heap_malloc(100));
  qzpc_heap_malloc(100);
  struct Case {
    GuestAddress at;
    size_t n;
    // Expected answer while the block is allocated: its payload may be touched, but the header and
    // guard bytes around it may not.
    int live;
    // Expected answer after the free, when the payload is off limits too.
    int freed;
  };
  // The block covers p - 80 to p + 115: 80 bytes in front, 100 of payload, 16 of guard. An empty
  // range overlaps nothing. The range from p - 200 ends at p - 51, inside the front part, and the
  // last one wraps past the top of the address space and is always reported.
  const Case cases[] = {
      {p - 80, 1, 1, 1},  {p - 1, 1, 1, 1},   {p, 100, 0, 1},    {p + 99, 1, 0, 1},          {p + 100, 1, 1, 1},
      {p + 115, 1, 1, 1}, {p + 10, 0, 0, 0},  {p - 200, 150, 1, 1}, {0xFFFFFFF0u, 0x20, 1, 1},
  };
  for (const Case& c : cases) HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(c.at, c.n) == c.live);
  qzpc_heap_free(qz_g2h(p));
  for (const Case& c : cases) HEAP_CHILD_CHECK(qzpc_heap_guest_host_overlap(c.at, c.n) == c.freed);
  _exit(0);
}

TEST(DebugHeap, OverlapCoversHeadersGuardsAndFreedPayloads) {
  FreshProcess fresh;
  EXPECT_EXIT(overlap_child(), ::testing::ExitedWithCode(0), "");
}

// Mode 2 fills new memory with 0xCD, including the bytes a realloc adds, while calloc still has to
// return zeros. An allocation that cannot be met is reported but does not end the program: the
// caller gets null.
TEST(DebugHeap, ModesFillNewBlocksAndReportFailures) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("2");
        auto* p = static_cast<uint8_t*>(func_00520728(32));
        for (int i = 0; i < 32; ++i) HEAP_CHILD_CHECK(p[i] == 0xCD);
        auto* z = static_cast<uint8_t*>(func_0051e150(4, 8));
        for (int i = 0; i < 32; ++i) HEAP_CHILD_CHECK(z[i] == 0);
        HEAP_CHILD_CHECK(qzpc_heap_malloc(64u << 20) == nullptr);
        auto* r = static_cast<uint8_t*>(qzpc_heap_realloc(p, 100));
        HEAP_CHILD_CHECK(r != p && r[0] == 0xCD && r[99] == 0xCD);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      AllOf(HasSubstr("qzpc: heap check on (mode 2)\n"),
            ::testing::ContainsRegex("qzpc: heap check: allocation of 67108864 bytes failed \\(caller 0x[0-9a-f]+\\): "
                                     "footprint [0-9]+\n")));
  // Mode 1 does not use the 0xCD pattern: a first block from the fresh heap reads as zeros.
  EXPECT_EXIT(
      {
        debug_child_setup("1");
        auto* p = static_cast<uint8_t*>(func_00520728(32));
        for (int i = 0; i < 32; ++i) HEAP_CHILD_CHECK(p[i] == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Offset 8192 is the middle of the payload, well inside the pages that can be protected as a whole
// even if the block does not begin on a page boundary. The pointer is volatile so that the
// compiler cannot drop a read whose value is unused.
TEST(DebugHeap, ModeThreeTakesAccessToLargeFreedBlocks) {
  SKIP_UNDER_SANITIZER("the fault raised on purpose meets the sanitizer's own handler first");
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        debug_child_setup("3");
        auto* p = static_cast<volatile uint8_t*>(qzpc_heap_malloc(16384));
        qzpc_heap_free(const_cast<uint8_t*>(p));
        fprintf(stderr, "reading\n");
        (void)p[8192];
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "reading\n");
  // Verification has to skip the protected payload, or looking for stale writes would itself raise
  // the fault. Freeing 3 MiB pushes the block out of the quarantine, and access must be restored
  // before the allocator can use that memory again.
  EXPECT_EXIT(
      {
        debug_child_setup("3");
        auto* p = static_cast<volatile uint8_t*>(qzpc_heap_malloc(16384));
        qzpc_heap_free(const_cast<uint8_t*>(p));
        qzpc_heap_verify();  // skips the protected payload
        qzpc_heap_free(qzpc_heap_malloc(3 << 20));  // releases it: access comes back
        HEAP_CHILD_CHECK(p[8192] == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- The program ----

extern "C" char** environ;

// Starts the program and collects its standard error until a line containing `marker` and the
// line after it have arrived (or the program ends), then stops it: with its pending traps
// passed, the program runs on past start-up for as long as it is let.
// Start-up runs on into the game loop: stop the program once the line of interest is out.
std::string program_stderr_through(const std::vector<std::string>& args,
                                   const std::vector<std::pair<std::string, std::string>>& env_set,
                                   const std::vector<std::string>& env_unset, const std::string& marker) {
  // A testing run: standard error stays this test's, and no player log is made.
  std::vector<std::pair<std::string, std::string>> env = env_set;
  env.push_back({"QZPC_HIDDEN_WINDOW", "1"});
  return run_program(VANTREL_EXE, args, env, env_unset, RunLimits{marker, 30000}).err;
}

TEST(HeapProgram, PortArenaLinesAtStartUp) {
  TempDir dir;
  ElfBuilder elf;
  elf.entry(0x100000);
  elf.segment(0x100000, std::vector<uint8_t>(0x100, 0), 0x800000);
  const std::string exe = dir / "SLUS_000.00";
  elf.write(exe);
  struct Case {
    const char* mib;
    // Serves both as the text to expect and as the marker that ends the run.
    const char* line;
  };
  // The arena is cut from the top of the heap: 0x1EC0000 less 10 MiB is 0x14C0000. Half of 21 MB
  // is 10.5, so 10 is accepted and 11 is not. 4096 MiB is 2^32 bytes, which is 0 in 32-bit
  // arithmetic, so a size check done after such a multiplication would let it through.
  const Case cases[] = {
      {"10", "qzpc: port arena 10 MB at 014c0000..01ec0000 (the guest heap ends at 014c0000)\n"},
      {"0x2", "qzpc: port arena 2 MB at 01cc0000..01ec0000 (the guest heap ends at 01cc0000)\n"},
      {"11", "qzpc: QZPC_PORT_ARENA=11 MB is more than half of the heap (21 MB): ignored\n"},
      {"4096", "qzpc: QZPC_PORT_ARENA=4096 MB is more than half of the heap (21 MB): ignored\n"},
  };
  // The two variables are removed because the debug heap would turn the arena off, and the arena
  // log could add lines that upset the count.
  for (const Case& c : cases) {
    const std::string err = program_stderr_through(
        {exe}, {{"QZPC_DIAG", "0"}, {"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_PORT_ARENA", c.mib}},
        {"QZPC_HEAP_CHECK", "QZPC_PORT_ARENA_LOG"}, c.line);
    EXPECT_THAT(err, HasSubstr(c.line)) << c.mib;
    // An accepted size prints "port arena" and a refused one "QZPC_PORT_ARENA="; the search is
    // case-sensitive, so one line never counts as both. The sum must be exactly 1.
    EXPECT_EQ(count_of(err, "port arena") + count_of(err, "QZPC_PORT_ARENA="), 1u) << err;
    EXPECT_THAT(err, Not(HasSubstr("heap used before"))) << err;
  }
}

}  // namespace
