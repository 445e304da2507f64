// The scripted pad sources and autopress: the timetable's syntax and timing, injected presses, the
// start gate, and the walk script's stage of the read over a walker double.
#include <gmock/gmock.h>

#include "pad_fixture.h"
#include "platform/diag/diag.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_tooling.h"
#include "temp_dir.h"

using namespace pad_test;
using ::testing::HasSubstr;

namespace {

// The frame clock that the tests step by hand. Injected presses, the walk stage and autopress in
// frames all follow it once start_scripted has registered test_clock.
uint32_t sClock = 0;
uint32_t test_clock() { return sClock; }

// Reads port 0 at clock value `clock` (a port opened without the host devices: only the scripted
// sources reach the packet).
uint16_t buttons_at(uint32_t clock) {
  // The clock is set before the read because the scripted sources look it up while scePadRead
  // runs. Reading the same value twice stands for two reads inside one frame.
  sClock = clock;
  CHILD_CHECK(scePadRead(0, 0, packet()) == 32);
  return buttons();
}

// Tests set their environment variables and walk file before this and their first read. A test
// that needs no clock opens the port itself instead.
void start_scripted() {
  qzpc_pad_autopress_set_clock(test_clock);
  CHILD_CHECK(scePadPortOpen(0, 0, nullptr) == 1);
}

// ---- The timetable's syntax ----

struct ParseCase {
  const char* text;
  int count;             // -1 refused
  const char* bad;       // the entry the refusal names
  // Left empty in refused rows, since the loop goes on to the next case before comparing it.
  QzpcAutopressEntry first;
};

// An entry is name@start, then optionally :hold, /period and *count, so start@2:0.5/4*3 gives
// start 2, hold 0.5, period 4 and count 3. Without them the hold is 0.3 and the period and count
// are 0. Empty entries between commas are skipped and text after a space is ignored. Names are
// case-sensitive, and one bad entry refuses the whole text, even with a good one beside it.
TEST(AutopressParse, EntriesAndRefusals) {
  const ParseCase cases[] = {
      {"cross@1", 1, nullptr, {0x4000, 1.0, 0.3, 0, 0}},
      {"start@2:0.5/4*3", 1, nullptr, {0x0008, 2.0, 0.5, 4.0, 3}},
      {"cross@1,,circle@2", 2, nullptr, {0x4000, 1.0, 0.3, 0, 0}},
      {",r3@0.25:1/2 trailing text", 1, nullptr, {0x0004, 0.25, 1.0, 2.0, 0}},
      {"cross@1,Cross@2", -1, "Cross@2", {}},
      {"cross@-1", -1, "cross@-1", {}},
      {"cross@1:0", -1, "cross@1:0", {}},
      {"cross@1/-2", -1, "cross@1/-2", {}},
      {"cross1", -1, "cross1", {}},
      {"cross@", -1, "cross@", {}},
      {"cross@x,up@1", -1, "cross@x", {}},
      {"jump@1", -1, "jump@1", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    QzpcAutopressEntry entries[kQzpcAutopressCapacity];
    testing::internal::CaptureStderr();
    const int n = qzpc_pad_autopress_parse(c.text, entries, kQzpcAutopressCapacity);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, c.count);
    // Only refused rows carry a name in bad. It is null in the others, so the message may be built
    // only inside this branch.
    if (c.count < 0) {
      EXPECT_EQ(err, std::string("qzpc: QZPC_AUTOPRESS: bad entry '") + c.bad + "'\n");
      continue;
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(entries[0].button, c.first.button);
    EXPECT_EQ(entries[0].start, c.first.start);
    EXPECT_EQ(entries[0].hold, c.first.hold);
    EXPECT_EQ(entries[0].period, c.first.period);
    EXPECT_EQ(entries[0].count, c.first.count);
  }
}

// up@0 to up@255 make 256 entries, which still parse. One more turns the result into -1 for the
// whole text, and the message names the entry that did not fit.
TEST(AutopressParse, The257thEntryIsRefused) {
  std::string text = "up@0";
  for (int i = 1; i < 256; ++i) text += ",up@" + std::to_string(i);
  std::vector<QzpcAutopressEntry> entries(kQzpcAutopressCapacity);
  EXPECT_EQ(qzpc_pad_autopress_parse(text.c_str(), entries.data(), kQzpcAutopressCapacity), 256);
  text += ",down@9";
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzpc_pad_autopress_parse(text.c_str(), entries.data(), kQzpcAutopressCapacity), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzpc: QZPC_AUTOPRESS: bad entry 'down@9'\n");
}

// ---- Timing ----

TEST(AutopressApply, EntriesPressWhileTheirWindowRuns) {
  // Windows include their start and exclude their end. The cross entry runs from 1.0 up to 1.3 and
  // never repeats. The start entry has three windows, 2.0 to 2.5, 6.0 to 6.5 and 10.0 to 10.5; its
  // count of 3 is used up by then, so 14.0 and 14.2 press nothing.
  QzpcAutopressEntry entries[2];
  ASSERT_EQ(qzpc_pad_autopress_parse("cross@1,start@2:0.5/4*3", entries, 2), 2);
  const struct {
    double t;
    uint16_t want;
  } times[] = {{0.99, 0},    {1.0, 0x4000}, {1.29, 0x4000}, {1.3, 0},  {1.99, 0},  {2.0, 0x0008}, {2.49, 0x0008},
               {2.5, 0},     {5.99, 0},     {6.0, 0x0008},  {6.49, 0x0008}, {6.5, 0}, {10.0, 0x0008},
               {10.49, 0x0008}, {10.5, 0},  {14.0, 0},      {14.2, 0}, {18.1, 0}, {102.0, 0}};
  for (const auto& row : times) {
    SCOPED_TRACE(row.t);
    QzpcPadSnapshot s;
    // Each row starts from a neutral snapshot, because apply adds presses to what it is given and
    // a press from the row before would otherwise remain.
    qzpc_pad_snapshot_neutral(&s);
    {
      // The console's truncating float mode around the call: the time windows must not move.
      QzpcEeFloatModeScope console;
      qzpc_pad_autopress_apply(entries, 2, row.t, &s);
    }
    EXPECT_EQ(s.buttons, row.want);
    EXPECT_EQ(s.pressure[6], row.want == 0x4000 ? 255 : 0);  // cross's pressure slot
  }
}

PAD_CHILD_TEST(AutopressRead, InFramesCrossAt100For2PressesOnClocks100And101Only) {
  setenv("QZPC_AUTOPRESS", "cross@100:2", 1);
  setenv("QZPC_AUTOPRESS_FRAMES", "1", 1);
  start_scripted();
  // The clock runs up to 200 here and then goes back to 100, so the press has to follow from the
  // clock value of the read and not from the number of reads before it.
  for (uint32_t clock : {0u, 99u, 102u, 103u, 200u}) CHILD_CHECK(buttons_at(clock) == 0);
  CHILD_CHECK(buttons_at(100) == 0x4000 && packet()[8 + 6] == 255);
  CHILD_CHECK(buttons_at(101) == 0x4000);
  CHILD_CHECK(buttons_at(102) == 0);
}

// Milliseconds, as the rows below show: one second after a first read at 5000 is 6000.
uint64_t sTicks = 0;

PAD_CHILD_TEST(AutopressRead, InSecondsTheTimetableRunsFromTheFirstRead) {
  setenv("QZPC_AUTOPRESS", "cross@1", 1);
  // A value inherited from the environment would make the timetable count frames instead of
  // seconds.
  unsetenv("QZPC_AUTOPRESS_FRAMES");
  qzpc_pad_autopress_set_ticks([] { return sTicks; });
  start_scripted();
  sTicks = 5000;  // the first read takes the start time
  CHILD_CHECK(buttons_at(0) == 0);
  const struct {
    uint64_t ms;
    uint16_t want;
  } rows[] = {{5999, 0}, {6000, 0x4000}, {6299, 0x4000}, {6300, 0}, {90000, 0}};
  // With the start taken at 5000, 5999 is 0.999 s and still too early, 6000 is 1.0 s, 6299 is
  // 1.299 s and 6300 is the excluded end of the 0.3 s hold.
  for (const auto& row : rows) {
    sTicks = row.ms;
    CHILD_CHECK(buttons_at(uint32_t(row.ms)) == row.want);
  }
}

PAD_CHILD_TEST(AutopressRead, ABadEntryDisablesTheWholeTimetable) {
  setenv("QZPC_AUTOPRESS", "cross@0,Cross@0", 1);
  setenv("QZPC_AUTOPRESS_FRAMES", "1", 1);
  start_scripted();
  // The text is parsed inside the read, which is why the message is captured around it. cross@0
  // alone would press at clock 0, so the neutral read shows that the good entry is dropped along
  // with the bad one.
  const std::string err = stderr_of([] { CHILD_CHECK(buttons_at(0) == 0); });
  CHILD_CHECK(err.find("qzpc: QZPC_AUTOPRESS: bad entry 'Cross@0'\n") != std::string::npos);
  CHILD_CHECK(buttons_at(1) == 0);
}

// ---- Injection and the start gate ----

PAD_CHILD_TEST(PadInject, ThreeFramesAtClock100PressCrossAt100To102) {
  start_scripted();
  sClock = 100;
  // The result is the first clock value without the press, 100 + 3 = 103. The clock must be set
  // before the call, since the press starts at its current value.
  CHILD_CHECK(qzpc_pad_inject(0x4000, 3) == 103);
  for (uint32_t clock : {100u, 101u, 102u}) CHILD_CHECK(buttons_at(clock) == 0x4000 && packet()[8 + 6] == 255);
  CHILD_CHECK(buttons_at(103) == 0);
  // Several bits are pressed one by one, each with its pressure.
  sClock = 200;
  CHILD_CHECK(qzpc_pad_inject(0x4000 | 0x0010, 1) == 201);
  CHILD_CHECK(buttons_at(200) == 0x4010 && packet()[8 + 6] == 255 && packet()[8 + 2] == 255);
}

PAD_CHILD_TEST(PadInject, WithoutAClockNothingIsPressed) {
  CHILD_CHECK(scePadPortOpen(0, 0, nullptr) == 1);
  // With no clock registered the sum starts from 0, hence 3.
  CHILD_CHECK(qzpc_pad_inject(0x4000, 3) == 3);
  CHILD_CHECK(scePadRead(0, 0, packet()) == 32 && buttons() == 0);
}

PAD_CHILD_TEST(StartGate, AClosedGateKeepsAutopressOutButLetsInjectionThroughAndWarnsOnce) {
  setenv("QZPC_AUTOPRESS_NEWGAME", "1", 1);
  // The window covers clocks 0 to 999, so at clocks 5 and 6 it is the gate and not the timing that
  // keeps cross out.
  setenv("QZPC_AUTOPRESS", "cross@0:1000", 1);
  setenv("QZPC_AUTOPRESS_FRAMES", "1", 1);
  start_scripted();
  sClock = 5;
  // Ten frames from clock 5 hold circle on clocks 5 to 14. That still covers the read at 7 below
  // and is long over at 1006.
  qzpc_pad_inject(0x2000, 10);
  const std::string err = stderr_of([] {
    CHILD_CHECK(buttons_at(5) == 0x2000);
    CHILD_CHECK(buttons_at(6) == 0x2000);
  });
  const std::string warning =
      "qzpc: QZPC_AUTOPRESS_NEWGAME/QZPC_AUTOPRESS_LOAD is set and no autopress origin was set: autopress, the "
      "walk script and input-script buttons stay off\n";
  CHILD_CHECK(err.find(warning) != std::string::npos);
  // The first and the last match are the same one, so two reads gave a single warning.
  CHILD_CHECK(err.find(warning) == err.rfind(warning));
  // An origin opens the gate; frames count from the shift x - origin.
  CHILD_CHECK(qzpc_pad_autopress_set_origin(7, 0.0f) == 7);
  CHILD_CHECK(buttons_at(1006) == 0x4000);  // t = 999
  CHILD_CHECK(buttons_at(7) == (0x2000 | 0x4000));  // t = 0, still injected
  // t = 1000, the first frame past the hold.
  CHILD_CHECK(buttons_at(1007) == 0);
}

// ---- The walk script's stage ----

int sFrames = 0, sStatus = 0;
// Decides whether the double reports a hero; both the position and the matrix address follow it.
// None of these variables is set back between tests, so the counts rely on each test running in a
// child process of its own.
bool sHero = false;
constexpr uint32_t kHeroMatrix = 0x200000;
std::vector<uint32_t> sChecks;
// The mask the double returns for a frame. Bits are button indexes, not packet bits: bit 4 is
// cross, which reaches the packet as 0x4000.
uint32_t sMask = 0;
std::string sParsed;
// A made-up address used only as a handle. The double compares it and never reads through it.
QzwalkScript* const kScript = reinterpret_cast<QzwalkScript*>(uintptr_t(0x1000));

// Stands in for the walker so that the read's own work can be tested: when it calls, what it does
// with the results, and which host functions it offers at each stage. The entries are matched by
// position, so their order must stay that of QzpcWalkerCalls.
const QzpcWalkerCalls kDouble = {
    [](const char* text, char* error, int size) -> QzwalkScript* {
      // Copied before the text is judged, so tests can check exactly what was handed over,
      // including its length.
      sParsed = text;
      // Matches only at the very start of the text. The read puts the file's path in front of this
      // error and ends the program.
      if (sParsed.rfind("bad", 0) == 0) {
        snprintf(error, size_t(size), "line 1: bad command '%s'", text);
        return nullptr;
      }
      return kScript;
    },
    [](const QzwalkScript*) { return sStatus; },
    [](QzwalkScript* s, const QzwalkHost* host, uint32_t) {
      CHILD_CHECK(s == kScript && host->read32 && host->log && !host->skill_active && !host->passive_granted);
      ++sFrames;
      return sMask;
    },
    [](QzwalkScript*, const QzwalkHost*) { return 0u; },
    [](const QzwalkHost*, float* x, float* z, float* fx, float* fz) {
      // Without a hero the outputs are left unwritten, so the caller has to go by the result.
      if (!sHero) return 0;
      *x = 12.25f, *z = -3.5f, *fx = 1.0f, *fz = 1.0f;  // facing 45 degrees
      return 1;
    },
    [](const QzwalkHost*) { return sHero ? kHeroMatrix : 0u; },
    [](const QzwalkHost* host, uint32_t flip) {
      CHILD_CHECK(host->read32 && host->log && !host->probe && !host->battle_turn);
      sChecks.push_back(flip);
    },
    [](const QzwalkHost* host, uint32_t flip, uint32_t every, uint32_t* roll, char* buffer, int size) {
      CHILD_CHECK(host->read32 && !host->log && every == 100 && *roll == 0x811C9DC5);
      // The digest's reads reach above the game's 32 MB, up to 64 MB.
      CHILD_CHECK(host->read32(0, 0x3000000) == 0x5A5A5A5A && host->read32(0, 0x4000000) == 0);
      snprintf(buffer, size_t(size), "dungeon digest %u", flip);
      return 1;
    },
};

// Has to come before the first read, because the file is opened and parsed from inside the read.
std::string walk_file(const TempDir& dir, const std::string& text) {
  const std::string path = dir.write("run.walk", text);
  setenv("QZPC_WALK_SCRIPT", path.c_str(), 1);
  qzpc_pad_set_walker_for_test(&kDouble);
  return path;
}

TEST(PadWalk, WithoutAWalkScriptTheStatusIsMinus2) {
  EXPECT_EQ(run_in_child([] {
              unsetenv("QZPC_WALK_SCRIPT");
              _exit(qzpc_pad_walk_status() == -2 ? 0 : 1);
            }),
            0);
}

PAD_CHILD_TEST(PadWalk, TheWalkerRunsOncePerClockValueAndItsMaskIsPressedOnEveryRead) {
  TempDir dir;
  walk_file(dir, "walk 1 2\n");
  start_scripted();
  sMask = 1u << 4 | 1u << 0;  // cross and up
  CHILD_CHECK(buttons_at(40) == (0x4000 | 0x0010));
  CHILD_CHECK(buttons_at(40) == (0x4000 | 0x0010));
  // Two reads at clock 40 ran the walker once, yet both returned its mask, so the mask is kept for
  // the whole clock value.
  CHILD_CHECK(sFrames == 1 && sParsed == "walk 1 2\n");
  CHILD_CHECK(qzpc_pad_walk_status() == 0);
  sMask = 1u << 15;  // r3
  CHILD_CHECK(buttons_at(41) == 0x0004 && sFrames == 2);
  // The hold test stops the mask at the first button index it holds.
  qzpc_pad_set_walk_hold([](int i) { return i >= 2 ? 1 : 0; });
  // Index 1 is not held and is pressed as 0x0040. Index 4 is held, so cross stays out.
  sMask = 1u << 1 | 1u << 4;
  CHILD_CHECK(buttons_at(42) == 0x0040);
}

PAD_CHILD_TEST(PadWalk, AClosedStartGateKeepsTheWalkerFromRunning) {
  TempDir dir;
  walk_file(dir, "walk\n");
  setenv("QZPC_AUTOPRESS_LOAD", "", 1);
  start_scripted();
  // If the walker ran despite the gate, this mask would show up as cross in the reads.
  sMask = 1u << 4;
  stderr_of([] { CHILD_CHECK(buttons_at(1) == 0 && buttons_at(2) == 0); });
  CHILD_CHECK(sFrames == 0);
}

TEST(PadWalk, AFailedWalkEndsTheProgramWithCode3AndTheRunReportStillEnds) {
  const ChildRun r = child_with_stderr([] {
    pad_test::child_start();
    setenv("QZPC_DIAG", "1", 1);
    qzdiag_startup(nullptr);
    TempDir dir;
    walk_file(dir, "walk\n");
    start_scripted();
    sStatus = -1;
    buttons_at(1);
    // Reached only if the read returns. The status would then be 0 instead of the 3 that the
    // failed walk gives.
    _exit(0);
  });
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string last = "qzdiag: clean exit\n";
  ASSERT_GE(r.err.size(), last.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
}

TEST(PadWalk, AnUnparsableWalkScriptEndsTheProgramWithCode2AndTheReason) {
  TempDir dir;
  // The folder belongs to the parent, which needs the path for the expected message, while the
  // child writes the file into it.
  const std::string path = dir / "run.walk";
  const ChildRun r = child_with_stderr([&] {
    pad_test::child_start();
    walk_file(dir, "bad x");
    start_scripted();
    buttons_at(1);
    _exit(0);
  });
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: QZPC_WALK_SCRIPT " + path + ": line 1: bad command 'bad x'\n"));
}

TEST(PadWalk, AFolderInPlaceOfTheFileCannotBeOpened) {
  TempDir dir;
  const ChildRun r = child_with_stderr([&] {
    pad_test::child_start();
    // On Linux a folder can be opened for reading and only the read itself fails, so this case
    // needs its own check to be reported as a file that cannot be opened.
    setenv("QZPC_WALK_SCRIPT", dir.path().c_str(), 1);
    qzpc_pad_set_walker_for_test(&kDouble);
    start_scripted();
    buttons_at(1);
    _exit(0);
  });
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: QZPC_WALK_SCRIPT: cannot open " + dir.path() + "\n"));
}

PAD_CHILD_TEST(PadWalk, AFileLongerThanTheBufferIsCutWithAWarning) {
  TempDir dir;
  // 1,048,575 is one byte less than 1 MiB. The four bytes of "tail" go over it and must be the
  // ones cut.
  const std::string path = walk_file(dir, std::string(1048575, 'w') + "tail");
  start_scripted();
  const std::string err = stderr_of([] { buttons_at(1); });
  CHILD_CHECK(sParsed.size() == 1048575);
  CHILD_CHECK(err.find("qzpc: QZPC_WALK_SCRIPT " + path +
                       ": the file is longer than 1048575 bytes; only those are read\n") != std::string::npos);
}

PAD_CHILD_TEST(PadWalk, AFileOfExactlyTheBufferIsReadWhole) {
  TempDir dir;
  // The limit itself: a file of this length loses nothing, so it must not bring the warning.
  walk_file(dir, std::string(1048575, 'w'));
  start_scripted();
  const std::string err = stderr_of([] { buttons_at(1); });
  CHILD_CHECK(sParsed.size() == 1048575);
  CHILD_CHECK(err.find("longer than") == std::string::npos);
}

PAD_CHILD_TEST(PadWalk, ThePositionLogMatrixAndPeekLinesFollowTheirSwitches) {
  TempDir dir;
  walk_file(dir, "walk\n");
  setenv("QZPC_WALK_LOG", "", 1);
  setenv("QZPC_WALK_LOG_EVERY", "x", 1);  // not a number: every 30
  setenv("QZPC_WALK_LOG_M", "1", 1);
  // The entry that is not a number ends the list, so 0x100004 after it does not appear in the
  // expected line. 0x2000000 is the first address past 32 MB and shows as 0.
  setenv("QZPC_WALK_PEEK", "0x100000,0x2000000,zz,0x100004", 1);
  start_scripted();
  sHero = true;
  qz_guest_write32(0x100000, 0xCAFEF00D);
  for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kHeroMatrix + 4 * i, i);
  buttons_at(1);  // the first read's button line
  // 29 is not a multiple of 30, so every switch stays silent here.
  CHILD_CHECK(stderr_of([] { buttons_at(29); }) == "");
  const std::string err = stderr_of([] { buttons_at(30); });
  // 12.25 has an exact binary form, and printf rounds such a tie to the even digit, which gives
  // 12.2 and not 12.3.
  const std::string want =
      "qzpc: walk pos flip 30 x 12.2 z -3.5 face 45\n"
      "qzpc: walk matrix 00200000: 00000000 00000001 00000002 00000003 00000004 00000005 00000006 00000007 "
      "00000008 00000009 0000000a 0000000b 0000000c 0000000d 0000000e 0000000f\n"
      "qzpc: walk peek flip 30 00100000=cafef00d 02000000=00000000\n";
  if (err != want) fprintf(stderr, "got:\n%s", err.c_str());
  CHILD_CHECK(err == want);
  // The same clock value logs nothing again.
  CHILD_CHECK(stderr_of([] { buttons_at(30); }) == "");
}

PAD_CHILD_TEST(PadWalk, TheDungeonDigestLineAndTheCheckDumpRunOncePerClockValue) {
  TempDir dir;
  walk_file(dir, "walk\n");
  setenv("QZPC_DUNGEON_DIGEST", "1", 1);
  setenv("QZPC_DUMP_CHECKS", "1", 1);
  start_scripted();
  // Stored before the first read, because the double checks this word on every digest call, the
  // one at clock 6 included.
  qz_guest_write32(0x3000000, 0x5A5A5A5A);
  buttons_at(6);  // the first read's button line
  std::string err = stderr_of([] {
    buttons_at(7);
    buttons_at(7);
  });
  // The double is called on each new clock value and answers each time, so two reads at 7 leave
  // one line. Printing only every 100 flips is left to the walker, which gets that number as an
  // argument.
  CHILD_CHECK(err == "qzpc: dungeon digest 7\n");
  CHILD_CHECK((sChecks == std::vector<uint32_t>{6, 7}));
  buttons_at(8);
  CHILD_CHECK((sChecks == std::vector<uint32_t>{6, 7, 8}));
}

PAD_CHILD_TEST(PadWalk, TheWalkDigestFoldsTheHeroMatrixAndTheTwisterState) {
  TempDir dir;
  walk_file(dir, "walk\n");
  setenv("QZPC_WALK_DIGEST", "1", 1);
  start_scripted();
  sHero = true;
  // All state words 0: the hash over the 16 matrix words and 624 zero words, worked out below.
  uint32_t h = 0x811C9DC5;
  auto fold = [&h](uint32_t w) {
    // The 32-bit FNV-1a hash, taking each word's bytes from the lowest up.
    for (int i = 0; i < 4; ++i) h = (h ^ ((w >> (8 * i)) & 0xFF)) * 16777619u;
  };
  for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kHeroMatrix + 4 * i, 0x01010101u * i);
  // 50 samples over 500 flips is one in ten. The hash runs on from sample to sample without a
  // restart, and it can be worked out in advance only because the matrix and the state stay
  // unchanged during the reads.
  for (uint32_t step = 0; step < 50; ++step) {
    for (uint32_t i = 0; i < 16; ++i) fold(0x01010101u * i);
    for (uint32_t i = 0; i < 624; ++i) fold(qz_guest_read32(0x95D410 + 4 * i));
  }
  buttons_at(1);  // the first read's button line
  std::string err;
  // The output of all these reads is joined, so the comparison also shows that no flip before 500
  // printed anything.
  for (uint32_t clock = 2; clock <= 500; ++clock) err += stderr_of([clock] { buttons_at(clock); });
  char want[96];
  snprintf(want, sizeof want, "qzpc: walk digest flip 500 %08x (50 samples)\n", h);
  if (err != want) fprintf(stderr, "got %s want %s", err.c_str(), want);
  CHILD_CHECK(err == want);
}

}  // namespace
