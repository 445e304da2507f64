// Script processes: loading, the record, the script list, tasks, release, procedure lookup and
// user data, with the message manager and the battle core as recording stand-ins.
#include <gtest/gtest.h>

#include "Kernel/h_dbprt.h"
#include "script_fixture.h"

using namespace script_test;

namespace {

std::vector<GuestAddress> list() {
  std::vector<GuestAddress> v;
  for (GuestAddress a = qz_guest_read32(kScrListHead); a; a = scrRecordAt(a)->next) v.push_back(a);
  return v;
}

ScriptBuilder two_procedures() {
  ScriptBuilder s;
  s.proc("first").push_short(1).comm(kProbe).end();
  s.proc("second").push_short(2).comm(kProbe).end();
  return s;
}

TEST_F(ScriptTest, StartingReadsTheProcedureAndLinksTheRecord) {
  ScriptBuilder s = two_procedures();
  void* image = place(s.build());
  testing::internal::CaptureStdout();
  ScrProcessRecord* r = scrStartScript2(image, placed_bytes(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(out, "procedure start <second>\nstart <second>\n");
  EXPECT_STREQ(H_Dbprt_LogLine(H_Dbprt_LogCount() - 1), "procedure start <second>\n");
  EXPECT_STREQ(r->name, "second");
  EXPECT_EQ(r->pc, 4);  // "first" takes instructions 0 to 3
  EXPECT_EQ(r->depth, 0);
  EXPECT_EQ(r->procIndex, 1);
  EXPECT_EQ(r->image, kImage);
  EXPECT_EQ(r->sectionTable, kImage + 32);
  EXPECT_EQ(r->procedures, kImage + s.section_offset(bf::kProcedures));
  EXPECT_EQ(r->labels, kImage + s.section_offset(bf::kLabels));
  EXPECT_EQ(r->code, kImage + s.section_offset(bf::kCode));
  EXPECT_EQ(r->messages, 0u);
  EXPECT_EQ(r->strings, kImage + s.section_offset(bf::kStrings));
  EXPECT_EQ(r->mesHandle, -1);
  EXPECT_EQ(r->task, 0u);
  EXPECT_EQ(r->ownedCopy, 0u);
  EXPECT_EQ(r->localInts, 0u);  // no locals: no arrays
  EXPECT_EQ(r->localFloats, 0u);
  EXPECT_EQ(list(), std::vector<GuestAddress>{qz_h2g(r)});
  EXPECT_EQ(qz_guest_read32(kScrListCount), 1u);
  EXPECT_TRUE(calls().log.empty());  // no message section: no handle
  run(r);
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].value, 2);

  testing::internal::CaptureStdout();
  scrReleaseScript(r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "secondend <second>\n");
  EXPECT_STREQ(H_Dbprt_LogLine(H_Dbprt_LogCount() - 1), "procedure end <second>\n");
  EXPECT_TRUE(calls().log.empty());
  EXPECT_EQ(qz_guest_read32(kScrListHead), 0u);
  EXPECT_EQ(qz_guest_read32(kScrListTail), 0u);
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

TEST_F(ScriptTest, FilesThatDoNotStartGiveNull) {
  struct Case {
    const char* name;
    ScriptBuilder s;
    int32_t proc;
  };
  std::vector<Case> cases;
  cases.push_back({"bad magic", two_procedures().magic("FLW1"), 0});
  cases.push_back({"start index equal to the count", two_procedures(), 2});
  cases.push_back({"negative start index", two_procedures(), -1});
  cases.push_back({"section type 5", two_procedures().extra_section(5, 0, 0), 0});
  cases.push_back({"no code", two_procedures().omit(bf::kCode), 0});
  cases.push_back({"no procedures", two_procedures().omit(bf::kProcedures), 0});
  // The file is outside input: a section or section table beyond guest memory rejects it.
  cases.push_back({"section beyond guest memory", two_procedures().extra_section(bf::kStrings, 1, 0x7FFFFFF0), 0});
  cases.push_back({"code beyond guest memory", two_procedures().extra_section(bf::kCode, 0x20000000, 0), 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(start(c.s, c.proc), nullptr);
    EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
  }
  // A section table beyond guest memory.
  std::vector<uint8_t> image = two_procedures().build();
  image[16] = 0;
  image[17] = 0;
  image[18] = 0;
  image[19] = 0x10;
  testing::internal::CaptureStderr();
  EXPECT_EQ(scrStartScript2(place(image), bytes_of(image), 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("section table beyond the script image"), std::string::npos);
  // Index 0 of a file with one procedure starts it.
  ScriptBuilder one;
  one.proc("only").end();
  ScrProcessRecord* r = start(one, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "only");
  scrReleaseScript(r);
}

TEST_F(ScriptTest, LocalsAndMessagesLiveAndDieWithTheRecord) {
  ScriptBuilder s;
  s.locals(3, 2).messages({'M', 'S', 'G', '1', 0, 0, 0, 0}).proc("talk").end();
  ScrProcessRecord* r = start(s);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->localInts, 0u);
  ASSERT_NE(r->localFloats, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_ptr<int32_t>(r->localInts)[i], 0);
  EXPECT_EQ(r->messages, kImage + s.section_offset(bf::kMessages));
  EXPECT_EQ(r->mesHandle, 7);
  // The message section is bound with its own 8 bytes, not what follows it in the image.
  EXPECT_EQ(calls().log, (std::vector<std::string>{"mesInit " + std::to_string(r->messages) + " 8", "window 7 4 0"}));
  calls().log.clear();
  testing::internal::CaptureStdout();
  scrReleaseScript(r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "talkend <talk>\nfree local int  memory\nfree local float  memory\nfree message handle\n");
  EXPECT_EQ(calls().log, std::vector<std::string>{"mesDestroy 7"});
  // A message section with a count of 0 is not taken.
  ScriptBuilder empty;
  empty.messages({}).proc("quiet").end();
  r = start(empty);
  EXPECT_EQ(r->messages, 0u);
  EXPECT_EQ(r->mesHandle, -1);
  scrReleaseScript(r);
}

TEST_F(ScriptTest, TheListKeepsStartOrderThroughReleases) {
  ScriptBuilder s = two_procedures();
  place(s.build());
  ScrProcessRecord* a = scrStartScript2(qz_g2h(kImage), placed_bytes(), 0);
  ScrProcessRecord* b = scrStartScript2(qz_g2h(kImage), placed_bytes(), 1);
  ScrProcessRecord* c = scrStartScript2(qz_g2h(kImage), placed_bytes(), 0);
  EXPECT_EQ(list(), (std::vector<GuestAddress>{qz_h2g(a), qz_h2g(b), qz_h2g(c)}));
  scrReleaseScript(b);
  EXPECT_EQ(list(), (std::vector<GuestAddress>{qz_h2g(a), qz_h2g(c)}));
  EXPECT_EQ(c->prev, qz_h2g(a));
  EXPECT_EQ(qz_guest_read32(kScrListTail), qz_h2g(c));
  EXPECT_EQ(qz_guest_read32(kScrListCount), 2u);
  scrReleaseScript(a);
  EXPECT_EQ(qz_guest_read32(kScrListHead), qz_h2g(c));
  EXPECT_EQ(c->prev, 0u);
  scrReleaseScript(c);
  EXPECT_EQ(qz_guest_read32(kScrListHead), 0u);
  EXPECT_EQ(qz_guest_read32(kScrListTail), 0u);
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

// A section at an offset off a word boundary (found by the fuzzer): the procedure rows, copied
// one byte past a word boundary at the file's end, are neither looked up nor started.
TEST_F(ScriptTest, SectionsOffAWordBoundaryAreRefused) {
  ScriptBuilder s = two_procedures();
  std::vector<uint8_t> image = s.build();
  const size_t rows = s.section_offset(bf::kProcedures);
  while (image.size() % 4 != 1) image.push_back(0);
  const auto moved = static_cast<int32_t>(image.size());
  image.insert(image.end(), image.begin() + static_cast<std::ptrdiff_t>(rows),
               image.begin() + static_cast<std::ptrdiff_t>(rows + 2 * sizeof(ScrNameEntry)));
  std::vector<uint8_t> odd = image;
  std::memcpy(&odd[sizeof(ScrFileHeader) + offsetof(ScrSectionEntry, offset)], &moved, 4);  // the procedures entry
  EXPECT_EQ(scrFindPrcdIdxByName(place(image), bytes_of(image), "second"), 1);
  EXPECT_EQ(scrFindPrcdIdxByName(place(odd), bytes_of(odd), "second"), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(scrStartScript2(place(odd), bytes_of(odd), 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("off a word boundary"), std::string::npos);
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

TEST_F(ScriptTest, ProceduresAreFoundByName) {
  ScriptBuilder s = two_procedures();
  void* image = place(s.build());
  const uint32_t bytes = placed_bytes();
  EXPECT_EQ(scrFindPrcdIdxByName(image, bytes, "first"), 0);
  EXPECT_EQ(scrFindPrcdIdxByName(image, bytes, "second"), 1);
  EXPECT_EQ(scrFindPrcdIdxByName(image, bytes, "third"), -1);
  EXPECT_EQ(scrFindPrcdIdxByName(image, bytes, "secon"), -1);
  EXPECT_EQ(scrFindPrcdIdxByName(nullptr, bytes, "first"), -1);
  // The procedure rows must lie inside the given length.
  EXPECT_EQ(scrFindPrcdIdxByName(image, static_cast<uint32_t>(s.section_offset(bf::kProcedures)) + 40, "second"), -1);
  ScriptBuilder none;
  none.proc("x").end().recorded_count(bf::kProcedures, 0);
  const std::vector<uint8_t> no_rows = none.build();
  EXPECT_EQ(scrFindPrcdIdxByName(place(no_rows), bytes_of(no_rows), "x"), -1);
}

TEST_F(ScriptTest, AScriptTaskRunsEachFrameAndReleasesAtItsEnd) {
  ScriptBuilder s;
  s.proc("walker").push_short(2).comm(kWait).push_short(1).comm(kProbe).end();
  void* image = place(s.build());
  KwlnTask* t = scrCreateTaskFromHeader(300, image, placed_bytes(), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "walker");
  EXPECT_EQ(t->priority, 300u);
  auto* r = static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(t));
  EXPECT_EQ(r->task, qz_h2g(t));
  kwlnTaskMain();
  kwlnTaskMain();
  EXPECT_TRUE(probes().empty());
  kwlnTaskMain();
  EXPECT_EQ(probes().size(), 1u);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "walkerend <walker>\n");
  EXPECT_EQ(kwlnTaskExists(t), 0);
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

TEST_F(ScriptTest, AScriptFromMemoryRunsOnItsOwnCopy) {
  ScriptBuilder s;
  s.proc("copy").comm(kSync).push_short(42).comm(kProbe).end();
  const std::vector<uint8_t> image = s.build();
  place(image);
  KwlnTask* t = scrCreateTaskFromScriptMemory(50, qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  ASSERT_NE(t, nullptr);
  std::memset(qz_g2h(kImage), 0xEE, image.size());  // the caller's image is gone
  auto* r = static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(t));
  EXPECT_NE(r->ownedCopy, 0u);
  EXPECT_EQ(r->image, r->ownedCopy);
  kwlnTaskMain();
  kwlnTaskMain();
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].value, 42);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "copyend <copy>\nfree script memory\n");
  // A copy that does not start is freed again, and no task is made.
  std::vector<uint8_t> bad = image;
  bad[8] = 'X';
  place(bad);
  EXPECT_EQ(scrCreateTaskFromScriptMemory(50, qz_g2h(kImage), static_cast<uint32_t>(bad.size()), 0), nullptr);
}

TEST_F(ScriptTest, AChildRunningOnItsParentsCopyKeepsItAfterTheParentEnds) {
  // The parent starts its procedure 1 as a sibling task and ends at once.
  ScriptBuilder s;
  s.proc("parent").push_short(0).push_short(1).comm(kRunScript).end();
  s.proc("child").push_short(3).comm(kWait).push_str("still here").comm(kPutStr).push_short(42).comm(kProbe).end();
  const std::vector<uint8_t> image = s.build();
  place(image);
  KwlnTask* parent = scrCreateTaskFromScriptMemory(50, qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  auto* pr = static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(parent));
  const GuestAddress copy = pr->ownedCopy;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3 && kwlnTaskExists(parent); ++i) kwlnTaskMain();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(kwlnTaskExists(parent), 0);
  EXPECT_EQ(out.find("free script memory"), std::string::npos) << out;
  ASSERT_EQ(list().size(), 1u);
  ScrProcessRecord* child = scrRecordAt(list()[0]);
  EXPECT_STREQ(child->name, "child");
  EXPECT_EQ(child->ownedCopy, copy);  // handed over
  // Whatever the game heap hands out now must not be the copy.
  for (int i = 0; i < 4; ++i) std::memset(H_Malloc(static_cast<uint32_t>(image.size())), 0xEE, image.size());
  testing::internal::CaptureStdout();
  for (int i = 0; i < 8 && probes().empty(); ++i) kwlnTaskMain();
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(probes()[0].value, 42);
  EXPECT_NE(out.find("PUTSTR -> still here\n"), std::string::npos) << out;
  EXPECT_NE(out.find("childend <child>\nfree script memory\n"), std::string::npos) << out;
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
}

TEST_F(ScriptTest, ReleasingAllScriptsSparesTheBattleScript) {
  ScriptBuilder s = two_procedures();
  void* image = place(s.build());
  ScrProcessRecord* owned = scrStartScript2(image, placed_bytes(), 0);
  ScrProcessRecord* battle = scrStartScript2(image, placed_bytes(), 1);
  KwlnTask* t = scrCreateTaskFromHeader(10, image, placed_bytes(), 1);
  calls().battleScript = battle;
  testing::internal::CaptureStdout();
  scrAllReleaseScript();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "before = 3\nfirstscrReleaseScript\nfirstend <first>\nsecondsecondzebkKillProcess\nafter = 2\n");
  EXPECT_EQ(list(), (std::vector<GuestAddress>{qz_h2g(battle), qz_h2g(kwlnTaskGetWorkData(t))}));
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(list(), std::vector<GuestAddress>{qz_h2g(battle)});
  EXPECT_EQ(scrForceTraceCode(battle), 2);  // still runs
  (void)owned;
  scrReleaseScript(battle);
}

TEST_F(ScriptTest, UserDataGoesThroughTheTask) {
  void* data = H_Malloc(16);
  ScriptBuilder s;
  s.proc("u").comm(107).end();
  void* seen = nullptr;
  command(107, 0, [&] {
    seen = scrGetUserData();
    return 1;
  });
  void* image = place(s.build());
  KwlnTask* t = scrCreateTaskFromHeader(10, image, placed_bytes(), 0);
  scrSetUserData(t, data);
  EXPECT_EQ(static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(t))->userData, qz_h2g(data));
  kwlnTaskMain();
  EXPECT_EQ(seen, data);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
}

}  // namespace

namespace {

TEST_F(ScriptTest, NamesFromTheFileAreKeptInTheRecordAndPrintedAsText) {
  // A 24-byte name without its terminator keeps 23 characters; a name is never a format.
  ScriptBuilder s;
  s.proc("%s%n%d").end();
  std::vector<uint8_t> image = s.build();
  image.resize(image.size() + 32);
  const size_t procs = s.section_offset(bf::kProcedures);
  std::memset(&image[procs], 'N', 24);
  place(image);
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), placed_bytes(), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->name), std::string(23, 'N'));
  scrReleaseScript(r);
  ScriptBuilder f;
  f.proc("%s%n%d").end();
  r = start(f);
  testing::internal::CaptureStdout();
  scrReleaseScript(r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "%s%n%dend <%s%n%d>\n");
}

TEST_F(ScriptTest, AGameHeapWithoutRoomStartsNothing) {
  ScriptBuilder s;
  s.locals(30000, 0).proc("big").push_str(std::string(2000, 'x')).end();
  const std::vector<uint8_t> image = s.build();
  place(image);
  // Fill the game heap but for 1 KiB: room for a record, not for its locals or the image copy.
  void* room = H_Malloc(1024);
  for (uint32_t size = 256 * 1024; size >= 16;)
    if (!H_Malloc(size)) size /= 2;
  H_Free(room);
  testing::internal::CaptureStderr();
  EXPECT_EQ(scrStartScript2(qz_g2h(kImage), bytes_of(image), 0), nullptr);
  ASSERT_GT(image.size(), 1024u);
  EXPECT_EQ(scrCreateTaskFromScriptMemory(10, qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
  EXPECT_NE(err.find("jqpc: script: no game-heap memory for the local variables; not started"), std::string::npos)
      << err;
  EXPECT_NE(err.find("jqpc: script: no game-heap memory for the script copy; not started"), std::string::npos) << err;
  // The failed start gave its record back.
  EXPECT_NE(H_Malloc(1000), nullptr);
}

// String operands are offsets into the string section of the file: one outside it, or one whose
// text runs to the section's end without its terminator, ends the script before any command
// sees it.
TEST_F(ScriptTest, StringOffsetsOutsideTheStringSectionEndTheScript) {
  std::vector<std::string> seen;
  command(108, 1, [&] {
    const char* text = scrGetStrPara(0);
    seen.push_back(text ? text : "(null)");
    return 1;
  });
  struct Case {
    const char* what;
    int16_t offset;          // into the section "hello\0"
    int32_t section_count;   // -1: the section's own 6 bytes; 0 with no section at all
    bool ok;
  } cases[] = {
      {"the first string", 0, -1, true},         {"inside a string", 2, -1, true},
      {"past the section", 6, -1, false},        {"far past it", 3000, -1, false},
      {"before it", -4, -1, false},              {"no string section", 0, 0, false},
      {"a text cut off its terminator", 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    ScriptBuilder s;
    s.proc("str").op(bf::PushSTR, c.offset).comm(108).end();
    s.proc("texts").push_str("hello").end();  // only gives the section its text
    if (c.section_count == 0) s.omit(bf::kStrings);
    if (c.section_count > 0) s.recorded_count(bf::kStrings, c.section_count);
    ScrProcessRecord* r = start(s);
    ASSERT_NE(r, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(r), std::vector<int32_t>{2});
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.ok) {
      EXPECT_EQ(seen, std::vector<std::string>{std::string("hello").substr(static_cast<size_t>(c.offset))});
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(seen.empty());
      EXPECT_NE(err.find("outside the"), std::string::npos) << err;
    }
    scrReleaseScript(r);
  }
}

// The image's length bounds the loader: a header, a section table or a section that reaches
// past the file's end is refused, whatever lies in memory behind it.
TEST_F(ScriptTest, TheLoaderReadsNothingPastTheImagesLength) {
  const std::vector<uint8_t> image = two_procedures().build();
  place(image);
  // The header itself cut short (17 bytes with the magic at byte 8), and an empty image.
  for (uint32_t bytes : {17u, 31u, 0u}) {
    EXPECT_EQ(scrStartScript2(qz_g2h(kImage), bytes, 0), nullptr) << bytes;
    EXPECT_EQ(scrFindPrcdIdxByName(qz_g2h(kImage), bytes, "first"), -1) << bytes;
  }
  // The section table or a section past the end.
  ScriptBuilder s = two_procedures();
  const auto table_end = static_cast<uint32_t>(32 + 16 * 4);
  const auto last_section = static_cast<uint32_t>(s.section_offset(bf::kStrings));
  for (uint32_t bytes : {table_end - 1, last_section - 1}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(scrStartScript2(qz_g2h(kImage), bytes, 0), nullptr) << bytes;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("beyond the script image"), std::string::npos) << bytes;
  }
  EXPECT_EQ(qz_guest_read32(kScrListCount), 0u);
  // The whole image starts, and its record keeps the length for the interpreter.
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), bytes_of(image), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->imageBytes, bytes_of(image));
  EXPECT_EQ(scrLimitsOf(r).code, 8);
  scrReleaseScript(r);
}

}  // namespace
