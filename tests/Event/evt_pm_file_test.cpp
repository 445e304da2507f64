// The event scene file reader over the kernel's task system with a stand-in file service: the
// three files requested one after the other, the file-1-only reader with its templates, the
// event flag held while the reader lives, the cut record query, the social-link answer, the
// paths, and the frame counter.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_service.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "pm_scene_builder.h"

namespace {

// Blocks are handed out from here by number, and 75 of them fit (75 * 868 = 65100) before the next
// one would run into kFiles, 65536 bytes further on.
constexpr GuestAddress kRequests = 0x1C00000;  // stand-in requests, 868 bytes apart
// An image longer than 4096 bytes would spill into the place of the next file.
constexpr GuestAddress kFiles = 0x1C10000;     // planted file images, 0x1000 apart

struct Disc {
  std::map<std::string, std::vector<uint8_t>> files;  // by path
  std::vector<std::string> calls;
  // Filled by load() alone, so a request stays pending until the test says otherwise.
  std::set<GuestAddress> loaded;  // requests whose file has loaded
  std::map<GuestAddress, std::string> paths;
  std::vector<std::pair<std::string, int>> asserts;
  int32_t eventFlag = 0;
  // Negative means no row. Row 0 is a real row.
  int32_t socialRow = -1;
  int next = 0;
};
Disc& disc() {
  static Disc d;
  return d;
}
void note(const std::string& s) { disc().calls.push_back(s); }

// Gives each request its own zeroed block and remembers the path under the block's guest address,
// which is how release() and load() get from a request back to its file.
HCdvdRequest* request(const char* path, int32_t archive) {
  note("request " + std::string(path) + " " + std::to_string(archive));
  const GuestAddress a = kRequests + 868 * static_cast<GuestAddress>(disc().next++);
  std::memset(qz_g2h(a), 0, 868);
  disc().paths[a] = path;
  return qz_guest_ptr<HCdvdRequest>(a);
}
int32_t is_loaded(HCdvdRequest* r) { return disc().loaded.count(qz_h2g(r)) ? 1 : 0; }
int32_t release(HCdvdRequest* r) {
  note("release " + disc().paths[qz_h2g(r)]);
  return 1;
}
// Each planted file sits at its own place in guest memory, in the order of the map.
void* find(const char* path, uint32_t* size) {
  GuestAddress at = kFiles;
  for (const auto& [name, bytes] : disc().files) {
    if (name == path) {
      // The bytes are copied in again at each lookup, so the image starts out as planted.
      std::memcpy(qz_g2h(at), bytes.data(), bytes.size());
      *size = static_cast<uint32_t>(bytes.size());
      return qz_g2h(at);
    }
    // The place moves on for names that do not match too, so a path keeps its address from call to
    // call. With all three files planted, the second one lies at 0x1C11000.
    at += 0x1000;
  }
  // For a path that was not planted the size is left unwritten.
  return nullptr;
}
int32_t event_flag(int32_t major, int32_t minor) {
  note("event flag " + std::to_string(major) + " " + std::to_string(minor));
  return disc().eventFlag;
}
int32_t social_row(int32_t major, int32_t minor, int32_t index) {
  note("social " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(index));
  return disc().socialRow;
}
void set_flag(int32_t flag, int32_t value) { note("flag " + std::to_string(flag) + " " + std::to_string(value)); }
void on_assert(const char* source, int line) { disc().asserts.push_back({source, line}); }

using pm_scene::Table;
// The same builder number 2 and version 12 serve for whichever of the three paths the bytes are
// planted under.
std::vector<uint8_t> scene(const std::vector<Table>& tables, pm_scene::Faults faults = {}) {
  return pm_scene::file(2, tables, 12, faults);
}
Table cut(int32_t major, int32_t minor, uint8_t placement, int16_t environment) {
  pm_scene::Cut c;
  c.fieldMajor = major;
  c.fieldMinor = minor;
  c.placement = placement;
  c.environment = environment;
  c.flags = 0xF;
  return pm_scene::cut_table(c);
}

constexpr const char* kPath1 = "event/E120/E123_045.PM1";
constexpr const char* kPath2 = "event/E120/E123_045.PM2";
constexpr const char* kPath3 = "event/E120/E123_045.PM3";

class PMFileTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    // The tests compare these byte counters with exact values, so they have to start from zero.
    std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
    disc() = Disc{};
    saved_ = evt_pm_reader_calls();
    evt_pm_reader_calls() = {request, is_loaded, release, find, event_flag, social_row, set_flag};
    Q_AssertObserve(on_assert);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    evt_pm_reader_calls() = saved_;
  }
  static EvtPMReaderWork* work(KwlnTask* t) { return static_cast<EvtPMReaderWork*>(kwlnTaskGetWorkData(t)); }
  // Frames until the reader's state stops changing, with every state met on the way.
  static std::vector<int> run(KwlnTask* t, int frames = 12) {
    // The list opens with the state the reader is in now, so a run that goes on from state 1
    // reports 1, 2, 3 and not just 2, 3.
    std::vector<int> states{work(t)->state};
    for (int i = 0; i < frames; ++i) {
      kwlnTaskMain();
      // States are compared once a frame: a state that lasts for several frames is listed once.
      if (work(t)->state != states.back()) states.push_back(work(t)->state);
    }
    return states;
  }
  // The task has a destroy delay, so it can outlive the call by some frames. Up to four are run
  // before the task must be gone.
  static void destroy(KwlnTask* t) {
    kwlnTaskDestroy(t);
    for (int i = 0; i < 4 && kwlnTaskExists(t); ++i) kwlnTaskMain();
    ASSERT_FALSE(kwlnTaskExists(t));
  }
  // Marks requests that have already been made. Calling it before the reader has asked for the
  // path does nothing, so frames must be run first.
  static void load(const char* path) {
    for (const auto& [a, p] : disc().paths)
      if (p == path) disc().loaded.insert(a);
  }

 private:
  EvtPMReaderCalls saved_{};
};

// Loads the files one at a time and follows the states: 1, 3 and 5 wait for files 1, 2 and 3, and
// 7 is ready. The next request goes out only once the file before it has loaded.
TEST_F(PMFileTest, TheThreeFilesAreRequestedOneAfterTheOtherAndHeldUntilTheReaderEnds) {
  disc().files[kPath1] = scene({{1, 32, 1, std::vector<uint8_t>(32, 'a')}});
  // The cut record is not the first table: the search still finds it.
  disc().files[kPath2] = scene({{21, 20, 1, std::vector<uint8_t>(20)}, cut(7, 12, 200, -3)});
  disc().files[kPath3] = scene({{4, 60, 0, {}}});
  // A number other than 0 makes the reader set this flag when it gets ready and clear it when it
  // ends.
  disc().eventFlag = 2345;
  KwlnTask* t = evtPMFileReaderCreateTask(123, 45, 2, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "evtPMFileReader");
  EXPECT_EQ(t->priority, 15u);
  EXPECT_EQ(t->startDelay, 1);
  EXPECT_EQ(t->destroyDelay, 1);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 64);
  EXPECT_EQ(work(t)->variant, 2);

  // Nothing loads: the reader waits in state 1 with a single request.
  EXPECT_EQ(run(t), (std::vector<int>{0, 1}));
  EXPECT_EQ(disc().calls, (std::vector<std::string>{std::string("request ") + kPath1 + " 0"}));
  // -9 is not among the values of the planted record, so an output that was written to would show.
  int32_t out[4] = {-9, -9, -9, -9};
  EXPECT_EQ(func_00398140(t, &out[0], &out[1], &out[2], &out[3]), 0);
  EXPECT_EQ(out[0], -9);
  load(kPath1);
  EXPECT_EQ(run(t), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(disc().calls.size(), 2u);
  load(kPath2);
  EXPECT_EQ(run(t), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(evtPMFileReaderIsReady(t), 0);
  load(kPath3);
  EXPECT_EQ(run(t), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(evtPMFileReaderIsReady(t), 1);
  EXPECT_EQ(disc().calls, (std::vector<std::string>{std::string("request ") + kPath1 + " 0",
                                                    std::string("request ") + kPath2 + " 0",
                                                    std::string("request ") + kPath3 + " 0", "event flag 123 45",
                                                    "flag 2345 1"}));
  const EvtPMReaderWork* w = evtPMFileReaderGetWork(t);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->eventFlag, 2345);
  // With all three files read from disc no template is needed, and the images come from the files.
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(w->templates[f], 0u);
    EXPECT_NE(w->images[f], 0u);
  }
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile1], static_cast<int32_t>(disc().files[kPath1].size()));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile2], static_cast<int32_t>(disc().files[kPath2].size()));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile3], static_cast<int32_t>(disc().files[kPath3].size()));
  EXPECT_EQ(std::memcmp(qz_g2h(w->images[1]), disc().files[kPath2].data(), disc().files[kPath2].size()), 0);

  // 200 does not fit a signed byte and -3 needs its sign, so the query has to widen the two fields
  // differently.
  EXPECT_EQ(func_00398140(t, &out[0], &out[1], &out[2], &out[3]), 1);
  EXPECT_EQ((std::vector<int32_t>(out, out + 4)), (std::vector<int32_t>{7, 12, 200, -3}));

  // Emptied so that the list below holds only what the shutdown does: the flag is cleared first,
  // then the files are released in the order of their requests.
  disc().calls.clear();
  destroy(t);
  EXPECT_EQ(disc().calls, (std::vector<std::string>{"flag 2345 0", std::string("release ") + kPath1,
                                                    std::string("release ") + kPath2,
                                                    std::string("release ") + kPath3}));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 0);
  EXPECT_TRUE(disc().asserts.empty());
  // A reader that is gone: the assertion hook, and no answer from freed memory.
  EXPECT_EQ(evtPMFileReaderIsReady(t), 0);
  EXPECT_EQ(evtPMFileReaderGetWork(t), nullptr);
  EXPECT_EQ(disc().asserts.size(), 2u);
}

// Here the waiting states 3 and 5 are skipped, as files 2 and 3 are never requested. Their images
// are the reader's own templates.
TEST_F(PMFileTest, AFileOneOnlyReaderMakesOneRequestAndTakesTheTemplates) {
  disc().files[kPath1] = scene({});
  KwlnTask* t = FUN_00397f80(123, 45, 0, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(work(t)->mode, 0);
  // Takes the reader as far as state 1, so that a request exists for load() to mark.
  run(t, 3);
  load(kPath1);
  std::vector<int> states = run(t);
  EXPECT_EQ(states, (std::vector<int>{1, 2, 4, 6, 7}));
  EXPECT_EQ(disc().calls, (std::vector<std::string>{std::string("request ") + kPath1 + " 0", "event flag 123 45"}));
  const EvtPMReaderWork* w = work(t);
  EXPECT_EQ(w->requests[1], 0u);
  EXPECT_EQ(w->requests[2], 0u);
  EXPECT_EQ(w->images[1], w->templates[1]);
  EXPECT_EQ(w->images[2], w->templates[2]);
  // 84 bytes are a 32-byte header, one 16-byte table entry and the 36-byte cut record. The 32
  // bytes of file 3 are a header alone.
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile2], 84);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile3], 32);
  EXPECT_EQ(evtPMFileReaderImageSize(w, 1), 84u);
  // The empty scene of file 2 holds one zero cut record; file 3 no table.
  int32_t out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(func_00398140(t, &out[0], &out[1], &out[2], &out[3]), 1);
  EXPECT_EQ((std::vector<int32_t>(out, out + 4)), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(qz_guest_ptr<EvtPMHeader>(w->images[2])->entryCount, 0u);
  // No event flag: none is set and none cleared.
  destroy(t);
  EXPECT_EQ(disc().calls.back(), std::string("release ") + kPath1);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile2], 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolFile3], 0);
}

TEST_F(PMFileTest, TheCutRecordQueryAnswersZeroAndLeavesTheOutputsForAFileTwoWithoutACutRecordInside) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file2;
  };
  pm_scene::Faults past, counted, beyond;
  past.cutShort = 1;  // the record ends one byte past the file
  counted.entryCount = 200;  // more entries counted than the file holds
  // Added to any offset behind the 32-byte header this passes 0x7FFFFFFF, so the bounds test has
  // to hold for sums that no longer fit a signed 32-bit value.
  beyond.offsetDelta = 0x7FFFFFF0;
  const Case cases[] = {
      {"no type-0 table", scene({{21, 20, 1, std::vector<uint8_t>(20)}, {26, 304, 0, {}}})},
      {"no table at all", scene({})},
      {"cut record past the end", scene({cut(1, 2, 3, 4)}, past)},
      {"cut record offset far past the end", scene({cut(1, 2, 3, 4)}, beyond)},
      {"entry count past the end", scene({{21, 20, 0, {}}}, counted)},
      {"shorter than a header", std::vector<uint8_t>(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Request addresses start over with each reader. Loaded marks kept from the case before would
    // make the new requests count as loaded at once.
    disc() = Disc{};
    disc().files[kPath1] = scene({});
    disc().files[kPath2] = c.file2;
    disc().files[kPath3] = scene({});
    KwlnTask* t = evtPMFileReaderCreateTask(123, 45, 0, 0);
    // Three frames bring out the request for the next path, which load() then marks.
    for (const char* p : {kPath1, kPath2, kPath3}) {
      run(t, 3);
      load(p);
    }
    run(t);
    // A malformed file 2 does not keep the reader from getting ready. It is the query that turns
    // it down.
    ASSERT_EQ(evtPMFileReaderIsReady(t), 1);
    int32_t out[4] = {-9, -9, -9, -9};
    EXPECT_EQ(func_00398140(t, &out[0], &out[1], &out[2], &out[3]), 0);
    EXPECT_EQ((std::vector<int32_t>(out, out + 4)), (std::vector<int32_t>{-9, -9, -9, -9}));
    destroy(t);
  }
}

TEST_F(PMFileTest, TheSocialLinkAnswerComesFromTheEventNumbersEvenBeforeTheReaderIsReady) {
  KwlnTask* t = evtPMFileReaderCreateTask(301, 7, 3, 0);
  disc().socialRow = -1;
  EXPECT_EQ(func_003982d0(t), 0);
  EXPECT_EQ(disc().asserts.size(), 1u) << "not ready";
  // Row 0 must count as found, so the answer rests on the row not being negative.
  disc().socialRow = 0;
  EXPECT_EQ(func_003982d0(t), 1);
  EXPECT_EQ(disc().calls.back(), "social 301 7 3");
  disc().socialRow = 46;
  EXPECT_EQ(func_003982d0(t), 1);
  destroy(t);
  const size_t before = disc().asserts.size();
  EXPECT_EQ(func_003982d0(t), 0);
  EXPECT_EQ(disc().asserts.size(), before + 1);
}

TEST_F(PMFileTest, PathsAreFormattedWithTheTensOfTheMajorTheMajorAndTheMinor) {
  char p[4][kEvtPMPathBytes];
  // The folder number drops the last digit of the major, 123 to 120, and each number is padded to
  // three digits, so major 7 gives E000/E007.
  evtPMBuildFilePaths(123, 45, p[0], p[1], p[2], p[3]);
  EXPECT_STREQ(p[0], kPath1);
  EXPECT_STREQ(p[1], kPath2);
  EXPECT_STREQ(p[2], kPath3);
  EXPECT_STREQ(p[3], "event/E120/E123_045.PAK");
  char h[3][kEvtPMHddPathBytes];
  evtPMBuildHddFilePaths(7, 1, h[0], h[1], h[2]);
  EXPECT_STREQ(h[0], "hdd:/event/E000/E007_001.PM1");
  EXPECT_STREQ(h[2], "hdd:/event/E000/E007_001.PM3");
  // Every output must be given.
  std::strcpy(p[0], "kept");
  // One null output is enough for nothing to be written to the others, and each of the two calls
  // raises the hook once.
  evtPMBuildFilePaths(1, 1, p[0], p[1], nullptr, p[3]);
  evtPMBuildHddFilePaths(1, 1, h[0], nullptr, h[2]);
  EXPECT_STREQ(p[0], "kept");
  EXPECT_EQ(disc().asserts.size(), 2u);
}

TEST_F(PMFileTest, TheFrameCounterAnswersOnceTheCountHasReachedTheLimit) {
  // 77 shows that starting the counter really sets the count to 0.
  int32_t counter[2] = {77, 77};
  FUN_00398390(counter, 2);
  EXPECT_EQ(counter[0], 0);
  std::vector<int32_t> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(FUN_003983a0(counter));
  // With limit 2 the first two calls take the count from 0 to 2 and answer 0. The third finds the
  // limit reached and answers 1, and the count stays at 2 from then on.
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 1, 1}));
  EXPECT_EQ(counter[0], 2);
  // A limit of 0 is reached from the start, so the first call already answers 1.
  FUN_00398390(counter, 0);
  EXPECT_EQ(FUN_003983a0(counter), 1);
}

}  // namespace
