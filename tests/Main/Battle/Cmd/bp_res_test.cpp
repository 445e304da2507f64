// Panel resources over planted archives (walked by the file service's own member reader), with
// recording stand-ins for the requests, the data store and the texture-set maker: the archive
// variant, the party record, the one-frame taking apart into sets and own message copies, the
// getters, the tutorial cycle and the release.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "pak_builder.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace {

std::vector<std::string> gCalls;
std::vector<int> gAsserts;
uint32_t gScenario = 0;
int32_t gFlag752 = 0;
int32_t gParty[3] = {};
std::map<std::string, std::string> gArchives;
std::map<std::string, bool> gLoaded;
std::map<HCdvdRequest*, std::string> gPaths;

// Keeps the line numbers of this module's asserts, which the tests compare as a list.
void on_assert(const char* source, int line) {
  if (std::string(source) == "bp_res") gAsserts.push_back(line);
}

// Hands back a request with its data already in place; gLoaded alone decides when the code under
// test may see it as finished. Each call takes two arena blocks, the request and its image, which
// the live counts below rely on.
HCdvdRequest* fake_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  const std::string& image = gArchives[path];
  // The image is followed by 256 zero bytes, so a walk that looks past the last member meets zeros
  // and not old arena contents.
  void* data = sgtest::arena_alloc(uint32_t(image.size()) + 256, 0);
  std::memcpy(data, image.data(), image.size());
  std::memset(static_cast<uint8_t*>(data) + image.size(), 0, 256);
  r->data = qz_h2g(data);
  r->size = r->size2 = uint32_t(image.size());
  // The count is raised to i + 1 before entry i is asked for, so that entry lies within it. The
  // first entry without a name sets it back to i: with 21 members the probe at i = 21 fails and
  // leaves 21.
  for (uint32_t i = 0;; ++i) {  // the member count, as the archive parse leaves it
    r->members = int16_t(i + 1);
    if (!H_Cdvd_ArchiveEntryName(r, int32_t(i))) {
      r->members = int16_t(i);
      break;
    }
  }
  gPaths[r] = path;
  return r;
}
// Not logged, so polling leaves no mark in the traces. A null request and a path that was never
// marked both count as not loaded.
int32_t fake_loaded(HCdvdRequest* r) { return r && gLoaded[gPaths[r]] ? 1 : 0; }
// Logs the drop but keeps both blocks, so a request and its image stay in the arena's live count.
int32_t fake_destroy(HCdvdRequest* r) {
  gCalls.push_back("drop " + gPaths[r]);
  return 1;
}
uint32_t scenario() { return gScenario; }
// Logs each question, which lets a test see that a flag was not asked for at all.
int32_t flag(int32_t f) {
  gCalls.push_back("flag " + std::to_string(f));
  return f == 752 ? gFlag752 : 0;
}
int32_t party(int32_t position) { return gParty[position]; }
// A stand-in set: a block that repeats the member's first 4 bytes (its tag) and its size.
std::string tag_of(const void* p) { return std::string(static_cast<const char*>(p), 4); }
// The size goes into the log alone; the block holds just the tag. Being a copy, it can still be
// identified after the archive has been dropped.
BpTexSet* build_set(const void* member, uint32_t size) {
  gCalls.push_back("set " + tag_of(member) + " " + std::to_string(size));
  void* b = sgtest::arena_alloc(16, 0);
  std::memcpy(b, member, 4);
  return static_cast<BpTexSet*>(b);
}
// The tag is read out of the block, so the log entry has to come before the free.
void destroy_set(BpTexSet* set) {
  gCalls.push_back("~set " + tag_of(set));
  sgtest::arena_free(set);
}
// Filled by position. The member reader is the real one, so the planted archives must be well
// formed; the other entries are recorders or fixed answers.
const BpResServices kStandIns = {fake_request, fake_loaded, H_Cdvd_ArchiveGetFile, fake_destroy, scenario,
                                 flag,         party,       build_set,             destroy_set};

// Four characters and the terminator fill the buffer exactly: member 7 of kind T is "T007".
std::string tag(int i, char kind = 'M') {
  char t[5];
  std::snprintf(t, sizeof t, "%c%03d", kind, i);
  return t;
}
// Member i: its tag, then 30 + i bytes of filler.
std::string member_bytes(int i, char kind = 'M') {
  std::string s = tag(i, kind);
  // The filler starts at a letter shifted by i, so members differ in content as well as in tag.
  // With the 4 tag bytes the length is 34 + i, for example 43 for member 9.
  for (int k = 0; k < 30 + i; ++k) s.push_back(char('a' + (k + i) % 26));
  return s;
}
std::string archive(int members, char kind = 'M') {
  PakBuilder p;
  for (int i = 0; i < members; ++i) p.member(tag(i, kind), member_bytes(i, kind));
  return p.build();
}

class BpResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    gCalls.clear(), gAsserts.clear(), gArchives.clear(), gLoaded.clear(), gPaths.clear();
    gScenario = 0, gFlag752 = 0;
    // The default party has a gap at position 1 and an id with a bit above the low 16, so both the
    // packing of slots and the cutting of ids are put to use.
    gParty[0] = 4, gParty[1] = 0, gParty[2] = 0x10009;
    Q_AssertObserve(on_assert);
    bpResUseServices(&kStandIns);
    // All three variants get the same 21 members, 0 to 20, so the request path is what tells them
    // apart.
    for (const char* p : {"snd_benc/panel/bp_all.bin", "snd_benc/panel/AGS_bp_all.bin",
                          "snd_benc/panel/AGS2_bp_all.bin"})
      gArchives[p] = archive(21);
    gArchives[kBpResTutorialFile] = archive(3, 'T');
    // The facade's block is not zeroed by the engine's allocator.
    work_ = static_cast<BpResWork*>(sgtest::arena_alloc(sizeof(BpResWork), 0));
    // Any field that init does not set reads as 0xA5 bytes instead of passing for a zero.
    std::memset(work_, 0xA5, sizeof(BpResWork));
  }
  void TearDown() override {
    if (bp_res_work()) bpResShutdown();
    bpResUseServices(nullptr);
    Q_AssertObserve(nullptr);
    sgtest::close_engine_base(false);
  }
  // The calls logged after a mark taken earlier with gCalls.size(), which leaves the trace itself
  // whole.
  std::vector<std::string> since(size_t from) const { return {gCalls.begin() + long(from), gCalls.end()}; }
  // A null pointer turns into the word "null", so a missing resource fails the comparison instead
  // of crashing the test.
  static std::string text(const void* p, size_t n) { return p ? std::string(static_cast<const char*>(p), n) : "null"; }
  BpResWork* work_ = nullptr;
};

TEST_F(BpResTest, TheArchiveFollowsTheScenarioAndThePartyIsRecordedWithoutGaps) {
  struct Case {
    uint32_t scenario;
    int32_t flag752;
    const char* path;
  };
  // The first two rows differ in the flag alone: scenario 0 takes the plain archive either way.
  const Case cases[] = {{0, 1, "snd_benc/panel/bp_all.bin"},
                        {0, 0, "snd_benc/panel/bp_all.bin"},
                        {1, 1, "snd_benc/panel/AGS_bp_all.bin"},
                        {2, 0, "snd_benc/panel/AGS2_bp_all.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    gScenario = c.scenario, gFlag752 = c.flag752;
    // The record is spoiled again for each row, so nothing set by the previous row can help this
    // one.
    std::memset(work_, 0xA5, sizeof(BpResWork));
    bpResInit(work_);
    EXPECT_EQ(qz_guest_read32(kBpResWorkPointer), qz_h2g(work_));
    EXPECT_EQ(work_->pendingFlags, 0u);
    EXPECT_EQ(bpResGetTexture(0), nullptr);  // nothing before the archive
    gCalls.clear();
    bpResRequestPanelArchive();
    std::vector<std::string> expected;
    // Flag 752 is consulted for a nonzero scenario and left alone for scenario 0.
    if (c.scenario) expected.push_back("flag 752");
    expected.push_back("request " + std::string(c.path) + " 1");
    EXPECT_EQ(gCalls, expected);
    // Positions 0 and 2 taken: two slots, ids cut to 16 bits.
    EXPECT_EQ(work_->partyCount, 2);
    // The taken positions close up: position 2 lands in slot 1, and 0x10009 cut to 16 bits is 9.
    EXPECT_EQ(work_->partyIds[0], 4);
    EXPECT_EQ(work_->partyIds[1], 9);
    EXPECT_EQ(work_->slotReserved[0], 0u);
    EXPECT_EQ(work_->slotReserved[1], 0u);
    EXPECT_NE(bpRes0021bab0(), 0);
    bpResUpdate();  // not loaded yet: still pending
    EXPECT_NE(bpRes0021bab0(), 0);
    EXPECT_EQ(work_->loadedFlags, 0u);
    // Shuts down while the request is still pending; the record must unbind all the same.
    bpResShutdown();
    EXPECT_EQ(qz_guest_read32(kBpResWorkPointer), 0u);
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BpResTest, TheLoadedArchiveIsTakenApartInOneFrameAndReleasedWhole) {
  gParty[0] = 5, gParty[1] = 6, gParty[2] = 0xFFF0000A;  // both 5 and 6 select member 16; 10 member 20
  // Taken before init, so the difference at the end covers the whole life of the resources.
  const uint32_t live = sgtest::arena().live;
  bpResInit(work_);
  bpResRequestPanelArchive();
  gLoaded["snd_benc/panel/bp_all.bin"] = true;
  size_t mark = gCalls.size();
  bpResUpdate();
  const auto set = [](int i) { return "set " + tag(i) + " " + std::to_string(34 + i); };
  // The seven shared sets are built in archive order, then one set for each party slot. Ids 5 and
  // 6 both use member 16 and still get a set each, so each slot can later destroy its own. The
  // drop comes after the last set is built from the archive's data.
  EXPECT_EQ(since(mark), (std::vector<std::string>{set(0), set(1), set(2), set(3), set(4), set(8), set(10),
                                                   set(16), set(16), set(20), "drop snd_benc/panel/bp_all.bin"}));
  EXPECT_EQ(bpRes0021bab0(), 0);  // cleared in the same frame
  EXPECT_EQ(work_->loadedFlags, 0x71u);
  EXPECT_EQ(work_->panelRequest, 0u);

  const int shared[7] = {0, 4, 10, 1, 2, 3, 8};  // texture set n comes from member shared[n]
  for (int n = 0; n < 7; ++n) EXPECT_EQ(text(bpResGetTexture(n), 4), tag(shared[n])) << n;
  EXPECT_EQ(text(func_0021c450(1), 4), tag(3));  // the hero: set 5
  // Looked up by party id, not by slot: 5, 6 and 10 are the ids stored in slots 0, 1 and 2.
  EXPECT_EQ(text(func_0021c450(5), 4), tag(16));
  EXPECT_EQ(text(func_0021c450(6), 4), tag(16));
  EXPECT_EQ(text(func_0021c450(10), 4), tag(20));
  // Message files: whole byte-exact copies in their own blocks, with the panel hint.
  const std::pair<void*, int> files[] = {{func_0021c640(), 9},   {bpResGetTacticsMessage(), 7},
                                         {func_0021c6b0(), 11},  {func_0021c550(0), 5},
                                         {func_0021c550(1), 6},  {func_0021c550(2), 12},
                                         {func_0021c720(), 12}};
  for (const auto& [file, m] : files) {
    SCOPED_TRACE(m);
    ASSERT_NE(file, nullptr);
    // Compares the full length, 34 + m bytes, so a copy that is cut short or starts at the wrong
    // member fails.
    EXPECT_EQ(text(file, 34 + m), member_bytes(m));
    // The arena header tells the requested size in word 0 and the hint in word 2, which shows that
    // the block was allocated for exactly this file.
    EXPECT_EQ(sgtest::arena_header(file)[0], uint32_t(34 + m));
    EXPECT_EQ(sgtest::arena_header(file)[2], kBpResAllocHint);
  }
  // Two getters, one block: member 12 is copied once, so the release must free it once.
  EXPECT_EQ(func_0021c550(2), func_0021c720());

  mark = gCalls.size();
  bpResUpdate();  // nothing more to do
  EXPECT_TRUE(since(mark).empty());
  mark = gCalls.size();
  bpResShutdown();
  // Sets go in the order of their numbers, not in the order they were built: members 0, 4, 10, 1,
  // 2, 3, 8 as in shared above, then the party slots.
  EXPECT_EQ(since(mark), (std::vector<std::string>{"~set " + tag(0), "~set " + tag(4), "~set " + tag(10),
                                                   "~set " + tag(1), "~set " + tag(2), "~set " + tag(3),
                                                   "~set " + tag(8), "~set " + tag(16), "~set " + tag(16),
                                                   "~set " + tag(20)}));
  EXPECT_EQ(qz_guest_read32(kBpResWorkPointer), 0u);
  // Only the stand-in request and its image stay (the stand-in drop frees nothing).
  EXPECT_EQ(sgtest::arena().live, live + 2);
  // Would count a second free of the copy that two getters share.
  EXPECT_EQ(sgtest::arena().bad_frees, 0u);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BpResTest, AShortArchiveAndAnEmptyPartyStillFinish) {
  gParty[0] = gParty[1] = gParty[2] = 0;
  gArchives["snd_benc/panel/bp_all.bin"] = archive(8);  // members 8 to 20 missing
  bpResInit(work_);
  bpResRequestPanelArchive();
  EXPECT_EQ(work_->partyCount, 0);
  gLoaded["snd_benc/panel/bp_all.bin"] = true;
  bpResUpdate();
  // Missing members do not hold up the load: the pending state clears in the same frame.
  EXPECT_EQ(bpRes0021bab0(), 0);
  EXPECT_EQ(bpResGetTexture(6), nullptr);  // member 8
  EXPECT_EQ(func_0021c640(), nullptr);     // member 9
  // Member 7 is the last one in the eight-member archive, so the lookups around it fail while this
  // one succeeds.
  EXPECT_EQ(text(bpResGetTacticsMessage(), 4), tag(7));
  EXPECT_EQ(bpResGetTexture(7), nullptr);
  EXPECT_EQ(func_0021c450(7), nullptr);  // not in the party
  // A single assert for the whole test: the other empty results come back as plain nulls.
  EXPECT_EQ(gAsserts, std::vector<int>{414});
}

TEST_F(BpResTest, TheTutorialArchiveCanBeLoadedReleasedAndLoadedAgain) {
  bpResInit(work_);
  // Taken after init and before the first request, so what remains later belongs to the cycles.
  const uint32_t live = sgtest::arena().live;
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    // The second cycle would otherwise find the file loaded from the first and never show the
    // waiting state.
    gLoaded[kBpResTutorialFile] = false;
    // Another letter in the second cycle, so copies kept from the first would be noticed.
    gArchives[kBpResTutorialFile] = archive(3, cycle ? 'U' : 'T');
    size_t mark = gCalls.size();
    bpResRequestTutorialArchive();
    EXPECT_EQ(since(mark), std::vector<std::string>{"request battle/panel/bp_tutorial.bin 1"});
    EXPECT_NE(bpRes0021c860(), 0);
    bpResUpdate();
    EXPECT_NE(bpRes0021c860(), 0);
    gLoaded[kBpResTutorialFile] = true;
    mark = gCalls.size();
    bpResUpdate();
    // The drop is the sole service call: the tutorial members are copied as files and no texture
    // set is made from them.
    EXPECT_EQ(since(mark), std::vector<std::string>{"drop battle/panel/bp_tutorial.bin"});
    EXPECT_EQ(bpRes0021c860(), 0);
    // Compared as a whole value, so no panel bit may appear beside the tutorial one.
    EXPECT_EQ(work_->loadedFlags, kBpResTutorialLoaded);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text(func_0021c8b0(i), 34 + i), member_bytes(i, cycle ? 'U' : 'T'));
    // Frees the three copies and clears the loaded bit, which readies the record for another
    // request.
    bpRes0021c930();
    EXPECT_EQ(work_->loadedFlags, 0u);
  }
  // Each cycle's copies are freed; the stand-in requests and images stay.
  EXPECT_EQ(sgtest::arena().live, live + 4);
  EXPECT_TRUE(gAsserts.empty());
  // Shutdown with the tutorial files present releases them too.
  bpResRequestTutorialArchive();
  // The file is still marked loaded from the second cycle, so one update is enough here.
  bpResUpdate();
  const uint32_t loaded = sgtest::arena().live;
  bpResShutdown();
  EXPECT_EQ(sgtest::arena().live, loaded - 3);
}

TEST_F(BpResTest, WithoutARecordEveryOperationAssertsAndGivesNothing) {
  // SetUp allocates the block but does not bind it; the word is cleared here so that the test does
  // not depend on what the guest memory held.
  qz_guest_write32(kBpResWorkPointer, 0);
  bpResRequestPanelArchive();
  bpResUpdate();
  bpRes0021bb00(1);
  bpResShutdown();
  EXPECT_EQ(bpRes0021bab0(), 0);
  EXPECT_EQ(bpResGetTexture(0), nullptr);
  EXPECT_EQ(func_0021c450(1), nullptr);
  EXPECT_EQ(func_0021c640(), nullptr);
  EXPECT_EQ(func_0021c8b0(0), nullptr);
  // Each operation stops before it reaches a service.
  EXPECT_TRUE(gCalls.empty());
  // Nine calls up to this point, and each asserts once at the same line.
  EXPECT_EQ(gAsserts, std::vector<int>(9, 89));
  EXPECT_EQ(func_0021bb50(), 0);
  // The record exists but nothing is loaded: the message getters assert at their own lines.
  bpResInit(work_);
  gAsserts.clear();
  EXPECT_EQ(bpResGetTacticsMessage(), nullptr);
  EXPECT_EQ(func_0021c720(), nullptr);
  EXPECT_EQ(func_0021c8b0(2), nullptr);
  bpRes0021bb00(1);
  EXPECT_EQ(work_->overlayKind, 1);
  // One entry for each of the three message getters, in call order; setting the overlay kind with
  // a record bound adds none.
  EXPECT_EQ(gAsserts, (std::vector<int>{433, 457, 492}));
}

}  // namespace
