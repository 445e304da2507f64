// Scene loading: the interpolation helpers, checked against bit patterns worked out from the
// console float rules (the adder truncates and keeps one guard bit), the scene source bound over
// planted scene files with recording stand-ins for the message windows, and the load request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/evt_work.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "pm_scene_builder.h"
#include "sg/sg_camera.h"

namespace {

// Kept behind a function so that the observer lambdas, which capture nothing, can reach the list.
std::vector<std::pair<std::string, int>>& asserts() {
  static std::vector<std::pair<std::string, int>> a;
  return a;
}

// Collects assertion hook calls and runs each test under the console float mode.
class SceneLoadLerp : public ::testing::Test {
 protected:
  void SetUp() override {
    asserts().clear();
    Q_AssertObserve([](const char* s, int line) { asserts().push_back({s, line}); });
  }
  void TearDown() override { Q_AssertObserve(nullptr); }
  // As a member it covers the whole test: it is built before SetUp and ends after TearDown, with a
  // new fixture object for each test.
  QzpcEeFloatModeScope mode_;
};

// Comparing bits tells apart results that differ in the last place, and also 0 from -0, which a
// float comparison takes as equal.
uint32_t bits(float f) { return qzpc_ee_bits(f); }

TEST_F(SceneLoadLerp, TheFloatLerpAddsTheWeightedEndsWithTheConsoleAdder) {
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(0, 0.75f, 3.0f, 100.0f)), bits(3.0f)) << "not enabled";
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(1, 0.25f, 4.0f, 8.0f)), 0x40A00000u);  // 3 + 2 = 5
  // 0.5 * 2 + 0.5 * (2^-23 + 2^-46): the host rounds the sum up to 1 + 2^-23, the console adder
  // drops the bits below its guard bit and gives 1.
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(1, 0.5f, 2.0f, qzpc_ee_float(0x34000001u))), 0x3F800000u);
  EXPECT_EQ(bits(evtLerpFloatIfEnabled(1, 1.0f, 2.0f, -6.0f)), 0xC0C00000u);  // 0 * 2 + -6
}

// A record is twelve words. Words 4 to 6 are angles in degrees that take the shorter way round,
// word 7 is not written, and the others are interpolated in a straight line.
TEST_F(SceneLoadLerp, MotionRecordsInterpolateAnglesTheShorterWayAndLeaveWordSeven) {
  struct Case {
    float from, to, t;
    uint32_t angle;  // bits of words 4..6
  };
  // For 10 to 350 the shorter way is -20, and a quarter of it is -5, which gives 5. In the first
  // case half of +20 on top of 350 makes 360, which has to come back as exactly 0.
  const Case cases[] = {
      {350.0f, 10.0f, 0.5f, 0x00000000u},   // 350 + 10 wraps to 0, not 180
      {10.0f, 350.0f, 0.25f, 0x40A00000u},  // 10 - 5 = 5
      {90.0f, 270.0f, 0.5f, 0x43340000u},   // a half turn goes up: 180
      {0.0f, 0.0f, 1.0f, 0x00000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    float from[12], to[12], out[12];
    for (int i = 0; i < 12; ++i) {
      from[i] = static_cast<float>(i);
      to[i] = static_cast<float>(10 * i);
      // A marker: word 7 would become 7 + 63 * t if it were interpolated like its neighbours.
      out[i] = -1.0f;
    }
    // Overwrites the ramp in the three angle words, so this has to come after the loop that fills
    // all twelve.
    for (int i = 4; i < 7; ++i) from[i] = c.from, to[i] = c.to;
    mtMiscLerpMotionMatrix(1, c.t, from, to, out);
    for (int i = 4; i < 7; ++i) EXPECT_EQ(bits(out[i]), c.angle) << i;
    EXPECT_EQ(bits(out[7]), bits(-1.0f));
    // The ends are i and 10 * i, so the result is i + 9 * i * t: word 11 at t = 0.25 gives 11 +
    // 24.75 = 35.75.
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11})
      EXPECT_EQ(bits(out[i]), bits(static_cast<float>(i) + 9.0f * i * c.t)) << i;  // exact here
  }
}

// Covers the ways out: t taken as 0 when not enabled, a plain copy without an end, nothing written
// without a start, and the hook when there is no output.
TEST_F(SceneLoadLerp, MotionRecordsWithoutAnEndOrNotEnabled) {
  float from[12], to[12], out[12];
  for (int i = 0; i < 12; ++i) from[i] = 1.5f * i, to[i] = 100.0f + i, out[i] = -1.0f;
  // Not enabled: t is 0, so the result is from (word 7 untouched).
  mtMiscLerpMotionMatrix(0, 0.5f, from, to, out);
  for (int i = 0; i < 12; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(bits(out[i]), bits(from[i])) << i;
  }
  EXPECT_EQ(bits(out[7]), bits(-1.0f));
  // Without an end: all twelve words of from.
  std::memset(out, 0, sizeof out);
  mtMiscLerpMotionMatrix(1, 0.5f, from, nullptr, out);
  // Unlike the interpolation, the copy takes word 7 along, here 10.5.
  EXPECT_EQ(std::memcmp(out, from, sizeof out), 0);
  // Without a start: nothing.
  for (float& f : out) f = 7.0f;
  mtMiscLerpMotionMatrix(1, 0.5f, nullptr, to, out);
  for (float f : out) EXPECT_EQ(f, 7.0f);
  // A null start or end is an accepted input and raises no hook. Only the null output below does.
  EXPECT_TRUE(asserts().empty());
  mtMiscLerpMotionMatrix(1, 0.5f, from, to, nullptr);
  EXPECT_EQ(asserts().size(), 1u);
}

}  // namespace

// ---- The scene source over three planted files ----

namespace {

// An image must stay within 0x4000 bytes or it would overwrite the next file.
constexpr GuestAddress kImages = 0x1C00000;  // files 1, 2, 3, 0x4000 apart

std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
int32_t sWindowOpen = 0;

// Replaces the message window and assist window calls with recorders and plants the files directly
// in guest memory, so no reader task is involved.
class SceneSourceTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
    calls().clear();
    asserts().clear();
    sWindowOpen = 0;
    saved_ = evt_scene_calls();
    // The list is filled in by position: the two ways to open the window, the is-open question,
    // close, assist start and assist end. Their order has to match the members of EvtSceneCalls.
    evt_scene_calls() = {
        [](uint32_t*, void* f) {
          // Recorded as a distance from kImages. For a table in file 1 that equals its offset in
          // the file, so it can be compared with table_offset().
          calls().push_back("open0 " + std::to_string(qz_h2g(f) - kImages));
          return 1;
        },
        [](uint32_t*, void* f) {
          calls().push_back("open2 " + std::to_string(qz_h2g(f) - kImages));
          return 1;
        },
        [](uint32_t*) { return sWindowOpen; },
        [](uint32_t*) { calls().push_back("close"); },
        [](GuestAddress f) {
          calls().push_back("assist " + std::to_string(f - kImages));
          return 1;
        },
        [] {
          calls().push_back("assist end");
          return 1;
        }};
    Q_AssertObserve([](const char* s, int line) { asserts().push_back({s, line}); });
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    evt_scene_calls() = saved_;
  }
  // Plants file n (1 to 3) and gives its host address.
  static void* plant(int n, const std::vector<uint8_t>& bytes) {
    void* at = qz_g2h(kImages + 0x4000 * static_cast<GuestAddress>(n - 1));
    // Only the image's own bytes are written. What an earlier, longer image left behind it stays
    // there, so the bind has to go by the sizes it is given.
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }
  static GuestAddress file_at(int n, uint32_t offset) { return kImages + 0x4000 * (n - 1) + offset; }
  static uint32_t word(GuestAddress a) { return qz_guest_read32(a); }

 private:
  EvtSceneCalls saved_{};
};

using pm_scene::Table;

std::vector<uint8_t> bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }
// The offset of table i of a file made by the builder.
uint32_t table_offset(const std::vector<uint8_t>& file, int i) {
  // The entries follow the 32-byte header, 16 bytes each, and the last word of an entry is the
  // offset from the start of the file. For table 1 it is read at byte 32 + 16 + 12 = 60.
  uint32_t v;
  std::memcpy(&v, &file[32 + 16 * i + 12], 4);
  return v;
}

// Binds one file of each kind with most table types in it, then checks the recorded addresses and
// counts, the changes made in the images, and the calls at bind and release.
TEST_F(SceneSourceTest, BindingRecordsEveryTableOpensTheMessageWindowAndMarksTheAssistWindow) {
  // A 16-byte head followed by two entries of 140 bytes.
  std::vector<uint8_t> sequence = bytes(16 + 2 * 140, 0);
  sequence[0] = 0x34;
  sequence[2] = 2;  // entry count
  const std::vector<uint8_t> f1 = pm_scene::file(1, {{1, 32, 2, bytes(64, 'n')},
                                                     {3, 32, 1, bytes(32, 0)},
                                                     {6, 0, 1, bytes(48, 'm')},
                                                     {7, 16, 1, bytes(16, 0)},
                                                     {22, 16, 1, bytes(16, 0)},
                                                     {27, 0, 1, sequence},
                                                     {5, 16, 0, {}}});  // not a file-1 table
  pm_scene::Cut cut;
  // Bit 0x2 picks the second way to open the message window and also starts the assist window.
  cut.flags = 0x2;
  const std::vector<uint8_t> f2 = pm_scene::file(2, {pm_scene::cut_table(cut),
                                                     {4, 60, 2, bytes(120, 4)},
                                                     {13, 48, 1, bytes(48, 0)},
                                                     {21, 20, 3, bytes(60, 0)},
                                                     {26, 304, 1, bytes(304, 0)},
                                                     {3, 32, 0, {}}});  // not a file-2 table
  const std::vector<uint8_t> f3 =
      pm_scene::file(3, {{4, 60, 1, bytes(60, 5)}, {9, 4, 0, {}}, {4, 60, 2, bytes(120, 6)}});
  void* i1 = plant(1, f1);
  void* i2 = plant(2, f2);
  void* i3 = plant(3, f3);
  uint32_t window[8] = {};
  EvtSceneSource* s = evtSceneSourceCreate();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(evtSceneSourceBind(window, s, i1, i2, i3, f1.size(), f2.size(), f3.size()), s);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 304 + 508);

  EXPECT_EQ(s->file1Header, file_at(1, 0));
  EXPECT_EQ(s->file1Toc, file_at(1, 32));
  EXPECT_EQ(s->shortNames.table, file_at(1, table_offset(f1, 0)));
  EXPECT_EQ(s->shortNames.count, 2);
  EXPECT_EQ(s->modelDir.table, file_at(1, table_offset(f1, 1)));
  EXPECT_EQ(s->messageFile.table, file_at(1, table_offset(f1, 2)));
  EXPECT_EQ(s->fileDir.count, 1);
  EXPECT_EQ(s->spriteList.table, file_at(1, table_offset(f1, 4)));
  // The sequence table's address word points at its entries.
  const GuestAddress seq = file_at(1, table_offset(f1, 5));
  EXPECT_EQ(s->sequenceTable, seq);
  // In the file the word is 0. Binding writes the guest address of the first entry into it, just
  // behind the 16-byte head.
  EXPECT_EQ(word(seq + 4), seq + 16);

  EXPECT_EQ(s->file2Header, file_at(2, 0));
  EXPECT_EQ(s->cutRecord, file_at(2, table_offset(f2, 0)));
  EXPECT_EQ(s->keys60, file_at(2, table_offset(f2, 1)));
  // Only one of the two key addresses is set, and the other stays 0 to show which form the keys
  // have.
  EXPECT_EQ(s->keys16, 0u);
  EXPECT_EQ(s->keyCount, 2);
  EXPECT_EQ(s->blocks[0].table, file_at(2, table_offset(f2, 2)));
  EXPECT_EQ(s->objects.count, 3);
  EXPECT_EQ(s->pathBlocks.table, file_at(2, table_offset(f2, 4)));
  // 0x2 from the file with 0x8 added by the bind gives 0xA.
  EXPECT_EQ(word(s->cutRecord + 32), 0xAu) << "the assist window bit is set in the image";

  // File 3: the last key table wins, other types pass without the hook.
  EXPECT_EQ(s->file3Keys.table, file_at(3, table_offset(f3, 2)));
  EXPECT_EQ(s->file3Keys.count, 2);

  // The window is opened before the assist call, and both get the address of the message table.
  EXPECT_EQ(calls(), (std::vector<std::string>{"open2 " + std::to_string(table_offset(f1, 2)),
                                               "assist " + std::to_string(table_offset(f1, 2))}));
  // Type 5 in file 1 and type 3 in file 2 raise the hook once each, while type 9 in file 3 does
  // not.
  EXPECT_EQ(asserts().size(), 2u) << "one unlisted type each in files 1 and 2";

  calls().clear();
  // Set only now, so that the release finds an open window. It then closes the window and ends the
  // assist window, in that order.
  sWindowOpen = 1;
  evtSceneSourceRelease(s, window);
  EXPECT_EQ(calls(), (std::vector<std::string>{"close", "assist end"}));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 0);
}

TEST_F(SceneSourceTest, TheVersionSelectsTheKeyFormAndTheEventFlagsTheWindowType) {
  struct Case {
    uint32_t version, flags;
    int32_t messages;
    const char* open;  // "" none
    bool shortKeys;
  };
  // Version 4 has 16-byte keys, while 11 and 12 have 60-byte keys. In the last case the message
  // table is there but counts no messages, so no window is opened even with flag 0x2.
  const Case cases[] = {{4, 0, 1, "open0", true}, {12, 0, 1, "open0", false}, {11, 2, 1, "open2", false},
                        {12, 2, 0, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.flags);
    calls().clear();
    pm_scene::Cut cut;
    cut.flags = c.flags;
    const auto f1 = pm_scene::file(1, {{6, 0, static_cast<uint32_t>(c.messages), bytes(32, 'm')}});
    // 180 bytes hold three keys in either form, 3 * 60 or 3 * 16, so the key count must be 3 for
    // each version. The cut record comes second, so its flags must be found behind the keys.
    const auto f2 = pm_scene::file(2, {{4, c.version == 4 ? 16u : 60u, 3, bytes(180, 1)}, pm_scene::cut_table(cut)},
                                   c.version);
    void* i1 = plant(1, f1);
    void* i2 = plant(2, f2);
    EvtSceneSource* s = evtSceneSourceCreate();
    uint32_t window[8] = {};
    ASSERT_EQ(evtSceneSourceBind(window, s, i1, i2, nullptr, f1.size(), f2.size(), 0), s);
    EXPECT_EQ(s->keys16 != 0, c.shortKeys);
    EXPECT_EQ(s->keys60 != 0, !c.shortKeys);
    EXPECT_EQ(s->keyCount, 3);
    EXPECT_EQ(s->file3Header, 0u);
    EXPECT_EQ(calls().empty(), std::string(c.open).empty());
    if (!calls().empty()) {
      // The first five characters are the name of the call. The offset behind them is left out of
      // the comparison.
      EXPECT_EQ(calls()[0].substr(0, 5), c.open);
    }
    // A closed window: nothing to close at the release.
    calls().clear();
    evtSceneSourceRelease(s, window);
    EXPECT_TRUE(calls().empty());
  }
  EXPECT_TRUE(asserts().empty());
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 0);
}

TEST_F(SceneSourceTest, WithoutFileOneNothingIsBoundAndTablesPastTheEndAreCut) {
  EvtSceneSource* s = evtSceneSourceCreate();
  uint32_t window[8] = {};
  // File 1 is required. Without it the bind gives null, raises the hook once and leaves the source
  // unbound, so the same source can be bound properly further down.
  EXPECT_EQ(evtSceneSourceBind(window, s, nullptr, nullptr, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(asserts().size(), 1u);
  EXPECT_EQ(s->file1Header, 0u);
  EXPECT_EQ(s->scratch, 0u);

  // Keys counted past the file's end keep the records that fit; a table starting past the end
  // and a cut record that does not fit are not recorded.
  const auto f1 = pm_scene::file(1, {{1, 32, 1000, bytes(70, 'n')}});
  // From the first key to the end of the file are 130 + 20 = 150 bytes, room for two keys of 60.
  // The cut record needs 36 bytes and has only 20.
  const auto f2 = pm_scene::file(2, {{4, 60, 50, bytes(130, 1)}, {0, 36, 1, bytes(20, 0)}});
  const auto f3 = pm_scene::file(3, {{4, 60, 7, {}}}, 12, {-1, 0x100000, 0});
  void* i1 = plant(1, f1);
  void* i2 = plant(2, f2);
  void* i3 = plant(3, f3);
  ASSERT_EQ(evtSceneSourceBind(window, s, i1, i2, i3, f1.size(), f2.size(), f3.size()), s);
  EXPECT_EQ(s->shortNames.count, 2);
  EXPECT_EQ(s->keyCount, 2);
  EXPECT_EQ(s->cutRecord, 0u);
  // A table that starts past the end leaves both address and count at 0, so nothing can be read
  // through it.
  EXPECT_EQ(s->file3Keys.table, 0u);
  EXPECT_EQ(s->file3Keys.count, 0);
  EXPECT_TRUE(calls().empty());
  evtSceneSourceRelease(s, window);
  // Releasing a null source is allowed and leaves the pool counter as it is.
  evtSceneSourceRelease(nullptr, window);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 0);
}

// A sequence table whose head counts more entries than the file holds keeps the 140-byte entries
// that lie inside it, so the accessors never read past the file's end.
TEST_F(SceneSourceTest, ASequenceTableCountingPastTheFileKeepsTheEntriesItHolds) {
  // 419 bytes are one short of a third entry, so a count of 5 becomes 2. Room for three entries
  // does not raise a count of 1, and 139 bytes hold none at all.
  struct Case {
    uint16_t count;
    size_t entryBytes;  // bytes after the head
    uint16_t kept;
  } cases[] = {{5, 2 * 140 + 139, 2}, {2, 2 * 140, 2}, {1, 3 * 140, 1}, {4, 139, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count * 1000 + c.entryBytes);
    std::vector<uint8_t> sequence = bytes(16 + c.entryBytes, 0);
    // The entry count is the halfword at byte 2 of the head.
    std::memcpy(sequence.data() + 2, &c.count, 2);
    const auto f1 = pm_scene::file(1, {{27, 0, 1, sequence}});  // the sequence table is the file's last
    void* i1 = plant(1, f1);
    EvtSceneSource* s = evtSceneSourceCreate();
    ASSERT_NE(s, nullptr);
    uint32_t window[8] = {};
    // Files 2 and 3 may be null with size 0. File 1 alone is enough for a bind.
    ASSERT_EQ(evtSceneSourceBind(window, s, i1, nullptr, nullptr, f1.size(), 0, 0), s);
    ASSERT_EQ(s->sequenceTable, file_at(1, table_offset(f1, 0)));
    // The lowered count is written into the planted image itself, where whoever walks the table
    // reads it.
    EXPECT_EQ(qz_guest_ptr<EvtSequenceTable>(s->sequenceTable)->count, c.kept);
    evtSceneSourceRelease(s, window);
  }
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 0);
}

// The sequence table is read by halfwords and words: one off a 4-byte boundary (a 1- to 3-byte
// table before it) is refused with a line naming file 1; one on a boundary is taken.
TEST_F(SceneSourceTest, ASequenceTableOffAFourByteBoundaryIsRefusedNamingTheFile) {
  // Header and two entries take 64 bytes, so the filler table decides the alignment: lengths 1 to
  // 3 put the sequence table off a boundary and 4 puts it back on one.
  for (size_t before : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(before);
    std::vector<uint8_t> sequence = bytes(16 + 140, 0);
    sequence[2] = 1;  // entry count
    const auto f1 = pm_scene::file(1, {{2, 0, 1, bytes(before, 0)}, {27, 0, 1, sequence}});
    void* i1 = plant(1, f1);
    EvtSceneSource* s = evtSceneSourceCreate();
    ASSERT_NE(s, nullptr);
    // The refusal line names the file by these two numbers, so they must be set before the bind.
    s->major = 123;
    s->minor = 45;
    uint32_t window[8] = {};
    // The capture has to start before the bind, since the line is written to stderr while the
    // tables are gone through.
    testing::internal::CaptureStderr();
    ASSERT_EQ(evtSceneSourceBind(window, s, i1, nullptr, nullptr, f1.size(), 0, 0), s);
    const std::string err = testing::internal::GetCapturedStderr();
    const uint32_t at = table_offset(f1, 1);
    // Refusing the table does not fail the bind, which still gives the source. Only the table's
    // address stays 0.
    if (before % 4 != 0) {
      EXPECT_EQ(s->sequenceTable, 0u);
      EXPECT_NE(err.find("mt_evtLoad: event/E120/E123_045.PM1: the sequence table at byte " + std::to_string(at) +
                         " is not on a 4-byte boundary"),
                std::string::npos)
          << err;
    } else {
      EXPECT_EQ(s->sequenceTable, file_at(1, at));
      EXPECT_EQ(err.find("4-byte boundary"), std::string::npos) << err;
    }
    evtSceneSourceRelease(s, window);
  }
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolScene], 0);
}

}  // namespace

// ---- The load request ----

namespace {

// The event numbers are globals, so they are saved and put back around each test.
class LoadRequestTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    major_ = gEvtMajorNo;
    minor_ = gEvtMinorNo;
  }
  void TearDown() override {
    // The camera belongs to the test and is freed there, so its address must not stay behind in
    // the global.
    qz_guest_write32(kwln::kMainCamera, 0);
    gEvtMajorNo = major_;
    gEvtMinorNo = minor_;
  }

 private:
  int16_t major_ = 0, minor_ = 0;
};

TEST_F(LoadRequestTest, InPlayModeTheRequestSavesTheMainCamerasFieldOfView) {
  QzpcEeFloatModeScope mode;
  // Taken from the game heap so that it has a guest address, which is what the main camera global
  // holds.
  void* camera = H_Calloc(1, sizeof(SgCamera));
  ASSERT_NE(camera, nullptr);
  Q_View_SetFov(camera, 40.0f);
  qz_guest_write32(kwln::kMainCamera, qz_h2g(camera));
  EvtWork work{};
  work.flags = kEvtPlayMode;
  // The address passed last comes back as the result, and the read state goes to 1.
  EXPECT_EQ(evtRequestLoad(&work, 12, 3, 0, 0, 0x1F00100), 0x1F00100u);
  EXPECT_EQ(work.readState, 1);
  EXPECT_NEAR(work.savedFov, 40.0f, 1e-4f);
  H_Free(camera);
}

}  // namespace
