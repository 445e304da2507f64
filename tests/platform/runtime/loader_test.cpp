// The console executable loader: segments at their guest addresses, section ranges, refusals
// of bad executables as the user meets them (the built program), and the provider entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "elf_builder.h"
#include "run_program.h"
#include "temp_dir.h"
#include "text_match.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/loader.h"

namespace {

// Only sections with this flag get a range. In the recorded ranges kWrite becomes bit 1 and kExec
// bit 2, so a section with both has flags 3 and one with neither has 0.
constexpr uint32_t kAlloc = ElfBuilder::kShfAlloc;
constexpr uint32_t kWrite = ElfBuilder::kShfWrite;
constexpr uint32_t kExec = ElfBuilder::kShfExecInstr;

// Bytes that differ from one seed to the next and are never all zero.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // The cast drops all but the low byte, and the OR then makes it odd, so it cannot be zero: seed
  // 3 starts 112|1 = 113, then 125. A byte that was never copied into zeroed memory therefore
  // shows up.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed * 37 + i * 13 + 1) | 0x01;
  return v;
}

// Compares through the host address of `a`, so the whole run of bytes must lie inside guest
// memory.
bool guest_holds(GuestAddress a, const std::vector<uint8_t>& bytes) {
  return std::memcmp(qz_g2h(a), bytes.data(), bytes.size()) == 0;
}

bool guest_zero(GuestAddress a, size_t n) {
  const auto* p = static_cast<const uint8_t*>(qz_g2h(a));
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Text without a closing newline comes back whole, so it cannot equal an expected line that ends
// in one.
std::string last_line(const std::string& text) {
  if (text.empty() || text.back() != '\n') return text;
  // The search starts before the closing newline, which would otherwise be the one found: for
  // "a\nb\n" it starts at index 2, finds the newline at 1 and returns "b\n".
  const size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// The bound of a run whose executable is refused: the refusal comes within tens of milliseconds
// of the start, so a run that waits for good (an open of a pipe) fails its row at this bound, far
// beyond a loaded machine's start, rather than at the entry's.
constexpr int kRefusalBoundMs = 5000;

// Runs the built program on an executable, away from the user's home and without a diagnostics
// run; `bound_ms` (when above 0) ends a run that takes longer, with exit code 128 + SIGKILL.
RunResult run_vantrel(const TempDir& dir, const std::string& executable, int bound_ms = 0) {
  RunLimits limits;
  limits.timeout_ms = bound_ms;
  // The hidden window makes this a testing run, which goes on without a display instead of ending
  // with the "no display" line.
  return run_program(VANTREL_EXE, {executable},
                     {{"HOME", dir.path()}, {"XDG_DATA_HOME", dir.file("config")}, {"QZPC_DIAG", "0"},
                      {"QZPC_HIDDEN_WINDOW", "1"}},
                     {}, limits);
}

// Checks ElfBuilder against an independent reader, since the loader tests below rely on the images
// it writes.
TEST(ElfBuilderTest, ReadelfReadsTheDefaultImage) {
  const std::string readelf = find_in_path("readelf");
  if (readelf.empty()) GTEST_SKIP() << "readelf is not installed";
  TempDir dir;
  ElfBuilder b;
  b.entry(0x100008);
  // The file data follows the 52-byte ELF header and two 32-byte program headers, at 52 + 64 =
  // 0x74. The next segment's data comes 0x40 bytes later, at 0xB4.
  b.segment(0x100000, pattern(0x40, 1), 0x100);
  b.segment(0x200000, pattern(0x20, 2));
  b.section(0x100000, 0x40, kAlloc | kExec, ".text");
  // Starts where the segment's 0x40 file bytes end and fills the rest of its 0x100 bytes of
  // memory, which is why readelf must call it NOBITS.
  b.section(0x100040, 0xC0, kAlloc | kWrite, ".bss");
  b.section(0x200000, 0x20, kAlloc | kWrite, ".data");
  b.write(dir.file("a.elf"));

  const RunResult r = run_program(readelf, {"-W", "-h", "-l", "-S", dir.file("a.elf")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // readelf can warn about a malformed file on stderr and still exit with 0, so the exit code
  // alone is not enough.
  EXPECT_EQ(r.err, "");
  // Each pattern is searched for on its own, so their order is not checked. The five section
  // headers are the three added here, the null one and .shstrtab.
  for (const char* expected : {
           "Class:[[:space:]]+ELF32\n",
           "Data:[[:space:]]+2's complement, little endian\n",
           "Type:[[:space:]]+EXEC",
           "Machine:[[:space:]]+MIPS R3000\n",
           "Entry point address:[[:space:]]+0x100008\n",
           "Number of program headers:[[:space:]]+2\n",
           "Number of section headers:[[:space:]]+5\n",
           "LOAD[[:space:]]+0x000074 0x00100000 0x00100000 0x00040 0x00100 RWE",
           "LOAD[[:space:]]+0x0000b4 0x00200000 0x00200000 0x00020 0x00020 RWE",
           "\\.text[[:space:]]+PROGBITS[[:space:]]+00100000 000074 000040 00[[:space:]]+AX",
           "\\.bss[[:space:]]+NOBITS[[:space:]]+00100040 0000b4 0000c0 00[[:space:]]+WA",
           "\\.data[[:space:]]+PROGBITS[[:space:]]+00200000 0000b4 000020 00[[:space:]]+WA",
           "\\.shstrtab[[:space:]]+STRTAB",
       }) {
    EXPECT_TRUE(text_contains(r.out, expected)) << expected << "\nin:\n" << r.out;
  }
}

TEST(LoaderTest, CopiesSegmentsToTheirGuestAddressesAndRecordsSections) {
  TempDir dir;
  // 0x180 bytes cover .text (0x100) and .data (0x80) exactly; .bss takes the remaining 0x1000 -
  // 0x180 = 0xE80 bytes of the segment.
  const std::vector<uint8_t> code = pattern(0x180, 3);
  const std::vector<uint8_t> tail = pattern(0x20, 4);
  ElfBuilder b;
  b.entry(0x100008);
  b.segment(0x100000, code, 0x1000);              // code, then 0xE80 bytes of bss
  b.segment(0x1FFFFE0, tail);                     // ends exactly at the end of guest RAM
  b.section(0x100000, 0x100, kAlloc | kExec, ".text");
  b.section(0x100100, 0x80, kAlloc | kWrite, ".data");
  b.section(0x100180, 0xE80, kAlloc | kWrite | kExec, ".bss");
  // Address 0x400000 lies in no segment, and a range there would discard the whole table. The two
  // skipped sections must therefore be passed over before their addresses are checked.
  b.section(0x400000, 0x10, kWrite, ".comment");  // not allocated: skipped
  b.section(0x400000, 0, kAlloc, ".empty");       // empty: skipped
  b.section(0x1FFFFE0, 0x20, kAlloc, ".rodata");
  b.write(dir.file("game.elf"));

  EXPECT_EQ(qzpc_load_image(dir.file("game.elf").c_str()), 0x100008u);
  EXPECT_EQ(qzpc_image_loaded(), 1);
  EXPECT_TRUE(guest_holds(0x100000, code));
  EXPECT_TRUE(guest_zero(0x100180, 0x1000 - 0x180));
  EXPECT_TRUE(guest_holds(0x1FFFFE0, tail));

  struct Expected {
    uint32_t start, end, flags;
  };
  // Ranges keep the order of the section table, and `end` is exclusive: .rodata ends at 0x2000000,
  // the first address past guest RAM.
  const Expected expected[] = {
      {0x100000, 0x100100, 2}, {0x100100, 0x100180, 1}, {0x100180, 0x101000, 3}, {0x1FFFFE0, 0x2000000, 0}};
  // A value the loader would not produce here, so a call that leaves the count unwritten is
  // noticed.
  unsigned count = 99;
  const QzpcImageRange* ranges = qzpc_image_guest_ranges(&count);
  ASSERT_NE(ranges, nullptr);
  // Stops the test on a mismatch, because the loop below indexes both arrays with this count.
  ASSERT_EQ(count, std::size(expected));
  for (unsigned i = 0; i < count; ++i) {
    EXPECT_EQ(ranges[i].start, expected[i].start) << i;
    EXPECT_EQ(ranges[i].end, expected[i].end) << i;
    EXPECT_EQ(ranges[i].flags, expected[i].flags) << i;
  }
  // The count pointer is optional, and a second call returns the same table.
  EXPECT_EQ(qzpc_image_guest_ranges(nullptr), ranges);
}

// Section ranges are all or nothing; segments load either way.
TEST(LoaderTest, SectionRangesAreAllOrNothing) {
  struct Case {
    const char* name;
    std::function<void(ElfBuilder&)> change;
    // Expected number of ranges; 0 also means that the returned pointer is null.
    unsigned ranges;
  };
  // Every case starts from one segment 0x300000..0x301000 with sections .text and .data.
  const Case cases[] = {
      {"as built", [](ElfBuilder&) {}, 2},
      {"section in the bss part", [](ElfBuilder& b) { b.section(0x300800, 0x800, kAlloc | kWrite, ".bss"); }, 3},
      {"128 program headers",
       [](ElfBuilder& b) {
         // With the base segment this makes 128 headers, the most for which ranges are kept. The
         // added segments are empty, so only the number of headers changes.
         for (int i = 0; i < 127; ++i) b.segment(0x300000, {}, 0);
       },
       2},
      {"129 program headers",
       [](ElfBuilder& b) {
         // One header over the limit costs the ranges, but the image still loads.
         for (int i = 0; i < 128; ++i) b.segment(0x300000, {}, 0);
       },
       0},
      {"256 sections",
       [](ElfBuilder& b) {
         // With .text and .data this makes 256 ranges. The builder's null and .shstrtab headers
         // come on top, so the limit is on recorded ranges, not on headers. The last one ends at
         // 0x3004F8, well inside the segment.
         for (uint32_t i = 0; i < 254; ++i) b.section(0x300100 + 4 * i, 4, kAlloc);
       },
       256},
      {"257 sections",
       [](ElfBuilder& b) {
         for (uint32_t i = 0; i < 255; ++i) b.section(0x300100 + 4 * i, 4, kAlloc);
       },
       0},
      {"program-header entry size 0x38", [](ElfBuilder& b) { b.program_header_entry_size(0x38); }, 0},
      {"section entry size 41", [](ElfBuilder& b) { b.section_header_entry_size(41); }, 0},
      {"section count 0", [](ElfBuilder& b) { b.section_count(0); }, 0},
      {"section headers past the end of the file", [](ElfBuilder& b) { b.section_count(4096); }, 0},
      {"section outside every segment", [](ElfBuilder& b) { b.section(0x400000, 0x10, kAlloc); }, 0},
      {"section below the load area", [](ElfBuilder& b) { b.section(0xFFFF0, 0x10, kAlloc); }, 0},
      {"section crossing the segment's end", [](ElfBuilder& b) { b.section(0x300FF0, 0x20, kAlloc); }, 0},
      {"section spanning two adjacent segments",
       [](ElfBuilder& b) {
         // This segment begins where the first ends, so the section 0x300FF0..0x301010 is covered
         // by the two together but by neither alone, and that is not enough.
         b.segment(0x301000, pattern(0x10, 9));
         b.section(0x300FF0, 0x20, kAlloc);
       },
       0},
      {"section wrapping past 4 GiB", [](ElfBuilder& b) { b.section(0x300000, 0xFFFFFFF0u, kAlloc); }, 0},
  };
  TempDir dir;
  uint8_t seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New bytes for each case, so the check below cannot pass on what the previous case left at
    // the same address.
    const std::vector<uint8_t> bytes = pattern(0x100, ++seed);
    ElfBuilder b;
    b.entry(0x300000);
    b.segment(0x300000, bytes, 0x1000);
    b.section(0x300000, 0x40, kAlloc | kExec, ".text");
    b.section(0x300040, 0x40, kAlloc | kWrite, ".data");
    // Applied after the valid base is built, so the one change decides the outcome.
    c.change(b);
    b.write(dir.file("case.elf"));

    EXPECT_EQ(qzpc_load_image(dir.file("case.elf").c_str()), 0x300000u);
    EXPECT_EQ(qzpc_image_loaded(), 1);
    EXPECT_TRUE(guest_holds(0x300000, bytes));
    unsigned count = 99;
    const QzpcImageRange* ranges = qzpc_image_guest_ranges(&count);
    // All cases load in one process, so a rejected table must also clear the ranges of the load
    // before it.
    EXPECT_EQ(count, c.ranges);
    EXPECT_EQ(ranges == nullptr, c.ranges == 0);
  }
}

// What the user sees when the program is started on a broken executable.
TEST(LoaderCommandLineTest, RefusesBrokenExecutablesWithOneLine) {
  static const char* const kNotMips =
      "qzpc: %s is not the game's executable (SLUS_730.18): it is an ELF file, but not a little-endian 32-bit MIPS "
      "one (the console's)";
  struct Case {
    const char* name;
    std::function<void(ElfBuilder&)> change;
    const char* line;  // "%s" stands for the executable's path
  };
  // Addresses sit at the edges of 0x100000..0x2000000. 0x1FFF000 + 0x1001 ends one byte too far,
  // and 0xFFFFF starts one byte too low. 0x1000000 + 0xFF100000 wraps to 0x100000, so both ends
  // look valid and only the end being below the start gives it away.
  const Case cases[] = {
      {"bad magic", [](ElfBuilder& b) { b.magic({0x7F, 'E', 'L', 'G'}); },
       "qzpc: %s is not the game's executable (SLUS_730.18): it is not an ELF file, nor a disc image"},
      {"64-bit class", [](ElfBuilder& b) { b.elf_class(2); }, kNotMips},
      {"big-endian", [](ElfBuilder& b) { b.encoding(2); }, kNotMips},
      {"x86 machine", [](ElfBuilder& b) { b.machine(3); }, kNotMips},
      {"51-byte file", [](ElfBuilder& b) { b.truncate(51); },
       "qzpc: %s is not the game's executable (SLUS_730.18): it ends inside its ELF header"},
      {"3-byte file", [](ElfBuilder& b) { b.truncate(3); },
       "qzpc: %s is not the game's executable (SLUS_730.18): it ends inside its ELF header"},
      {"program headers past the end", [](ElfBuilder& b) { b.program_header_offset(0x10000); },
       "qzpc: %s is not the game's executable (SLUS_730.18): it ends inside its program headers"},
      {"segment ending at 0x2000001", [](ElfBuilder& b) { b.segment(0x1FFF000, pattern(0x10, 1), 0x1001); },
       "qzpc: %s is not the game's executable (SLUS_730.18): its segment 0x01fff000..0x02000001 lies outside the "
       "console's memory"},
      {"segment starting at 0xFFFFF", [](ElfBuilder& b) { b.segment(0xFFFFF, pattern(0x10, 1)); },
       "qzpc: %s is not the game's executable (SLUS_730.18): its segment 0x000fffff..0x0010000f lies outside the "
       "console's memory"},
      {"segment wrapping past 4 GiB", [](ElfBuilder& b) { b.segment(0x1000000, {}, 0xFF100000u); },
       "qzpc: %s is not the game's executable (SLUS_730.18): its segment 0x01000000..0x00100000 lies outside the "
       "console's memory"},
      {"file size above memory size", [](ElfBuilder& b) { b.segment(0x1FFFFF0, pattern(0x20, 1), 0x10); },
       "qzpc: %s is not the game's executable (SLUS_730.18): its segment 0x01fffff0..0x02000000 has file size 0x20 "
       "larger than its memory size 0x10"},
      {"short segment data",
       [](ElfBuilder& b) {
         const size_t s = b.segment(0x180000, pattern(0x100, 1));
         // Cuts the second segment's 0x100 bytes in half, leaving the headers and first segment
         // whole. The offset is asked for after the segment is added, because each program header
         // moves the data by 0x20.
         b.truncate(b.segment_file_offset(s) + 0x80);
       },
       "qzpc: %s is not the game's executable (SLUS_730.18): it ends inside a loadable segment"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good segment first, so that a refused segment is refused after others loaded.
    ElfBuilder b;
    b.entry(0x100008);
    b.segment(0x100000, pattern(0x40, 7), 0x1000);
    c.change(b);
    const std::string path = dir.file("bad.elf");
    b.write(path);

    const RunResult r = run_vantrel(dir, path, kRefusalBoundMs);
    std::string line = c.line;
    if (const size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, path);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // Only the last line is compared, since the guest block and segments loaded before the refusal
    // can be reported above it.
    EXPECT_EQ(last_line(r.err), line + "\n") << r.err;
  }
}

TEST(LoaderCommandLineTest, ReportsAMissingFileAFolderAPipeAndAnEmptyFileInWords) {
  TempDir dir;
  RunResult r = run_vantrel(dir, dir.file("missing.elf"), kRefusalBoundMs);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(last_line(r.err), "qzpc: " + dir.file("missing.elf") +
                                  " does not exist: name your disc image (.iso) or the game's executable (SLUS_730.18)\n")
      << r.err;

  r = run_vantrel(dir, dir.path(), kRefusalBoundMs);  // a directory opens, but is no file
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(last_line(r.err),
            "qzpc: " + dir.path() + " is a folder, not a disc image or the game's executable (SLUS_730.18)\n")
      << r.err;

  // A pipe held the start in its open for good.
  ASSERT_EQ(mkfifo(dir.file("pipe.elf").c_str(), 0600), 0);
  r = run_vantrel(dir, dir.file("pipe.elf"), kRefusalBoundMs);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(last_line(r.err), "qzpc: " + dir.file("pipe.elf") +
                                  " is not a file (a pipe, a socket or a device), not a disc image or the game's "
                                  "executable (SLUS_730.18)\n")
      << r.err;

  // An empty file has its own wording, unlike the 3-byte file above, which ends inside its ELF
  // header.
  r = run_vantrel(dir, dir.write("empty.elf", ""), kRefusalBoundMs);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(last_line(r.err), "qzpc: " + dir.file("empty.elf") + " is not the game's executable (SLUS_730.18): it is empty\n")
      << r.err;
}

TEST(LoaderCommandLineTest, ReportsTheGuestBlockAndEachLoadedSegment) {
  TempDir dir;
  ElfBuilder b;
  b.entry(0x1FFF000);
  b.segment(0x1FFF000, pattern(0x10, 5), 0x1000);  // ends exactly at 0x2000000
  b.segment(0x1000000, {}, 0x1000);                // bss only: reads nothing
  b.segment(0x1800000, {}, 0);                     // empty: skipped without a line
  b.write(dir.file("game.elf"));

  const RunResult r = run_vantrel(dir, dir.file("game.elf"));
  // The entry point holds pattern bytes, not a program, so how the run ends is left open; only the
  // refusal's code 2 is ruled out.
  EXPECT_NE(r.exit_code, 2) << r.err;
  // One pattern spans the three lines, so they must be adjacent and in program-header order, not
  // address order. The first bss is 0x1000 - 0x10 = 0xff0.
  EXPECT_TRUE(text_contains(r.err, "qzpc: guest block 0x04000000 bytes at 0x[0-9a-f]+\n"
                                   "qzpc: loaded 0x01fff000\\.\\.0x02000000 \\(file 0x10, bss 0xff0\\)\n"
                                   "qzpc: loaded 0x01000000\\.\\.0x01001000 \\(file 0x0, bss 0x1000\\)\n"))
      << r.err;
  EXPECT_EQ(r.err.find("0x01800000"), std::string::npos) << r.err;
}

// The provider entry forbids ELF loading for the rest of the process, so each case runs in a
// child process.
struct ProviderCall {
  void* ram;
  uint32_t guest_start, size;
  unsigned why_size;
};
// A global because the provider callback has no context parameter; the callback and the checks
// that read it run in the same child process.
ProviderCall provider_call;

// Marks the first and last four bytes of the area it is given; with size 0x1F00000 the tail lands
// at 0x1FFFFFC, the end of guest RAM.
int fill_provider(void* ram, uint32_t guest_start, uint32_t size, char*, unsigned why_size) {
  provider_call = {ram, guest_start, size, why_size};
  auto* p = static_cast<uint8_t*>(ram);
  std::memcpy(p, "HEAD", 4);
  std::memcpy(p + size - 4, "TAIL", 4);
  return 0;
}

int refusing_provider(void*, uint32_t, uint32_t, char* why, unsigned why_size) {
  std::snprintf(why, why_size, "no disc in the drive");
  return 1;
}

// Fills the buffer to its last byte, so the loader must end the text itself. It returns -5 where
// the other refusal returns 1, and the caller gets -1 for both.
int flooding_provider(void*, uint32_t, uint32_t, char* why, unsigned why_size) {
  std::memset(why, 'x', why_size);  // no terminator
  return -5;
}

// A gtest expectation that fails in the child would not reach the parent. Exit code 1 does, as the
// tests below expect 0 or 2.
[[noreturn]] void check_failed(const char* what) {
  std::fprintf(stderr, "check failed: %s\n", what);
  std::exit(1);
}

TEST(LoaderProviderDeathTest, FillsGuestRamThenForbidsElfLoading) {
  TempDir dir;
  ElfBuilder b;
  b.segment(0x100000, pattern(0x10, 1));
  // A valid executable, so the refusal at the end can only come from the provider having been
  // chosen.
  b.write(dir.file("game.elf"));
  const std::string path = dir.file("game.elf");

  // The last call must end the process itself: if it returned, the child would outlive the
  // statement and the test would fail. The closing $ allows no output after the refusal.
  EXPECT_EXIT(
      {
        if (qzpc_load_composed_image(fill_provider) != 0) check_failed("result");
        if (provider_call.ram != qz_g2h(0x100000) || provider_call.guest_start != 0x100000 ||
            provider_call.size != 0x1F00000 || provider_call.why_size != 256)
          check_failed("provider arguments");
        if (std::memcmp(qz_g2h(0x100000), "HEAD", 4) != 0 || std::memcmp(qz_g2h(0x1FFFFFC), "TAIL", 4) != 0)
          check_failed("guest bytes");
        if (qzpc_image_loaded() != 1) check_failed("loaded flag");
        unsigned count = 99;
        if (qzpc_image_guest_ranges(&count) != nullptr || count != 0) check_failed("section ranges");
        qzpc_load_image(path.c_str());
      },
      testing::ExitedWithCode(2),
      "qzpc: guest block 0x04000000 bytes at 0x[0-9a-f]+\n"
      "qzpc: image provider=sunvel_composed \\(no PS2 ELF\\)\n"
      "qzpc: open PS2 ELF: forbidden after sunvel_composed selection\n$");
}

TEST(LoaderProviderDeathTest, RefusalIsReportedAndReturned) {
  // A refusal returns to the caller instead of ending the process, so the child exits with 0
  // itself once its checks pass.
  EXPECT_EXIT(
      {
        if (qzpc_load_composed_image(refusing_provider) != -1) check_failed("result");
        if (qzpc_image_loaded() != 0) check_failed("loaded flag");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "qzpc: sunvel_composed refuses boot: no disc in the drive\n$");
  // A reason that fills the whole buffer is cut to 255 characters.
  EXPECT_EXIT(
      {
        if (qzpc_load_composed_image(flooding_provider) != -1) check_failed("result");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "qzpc: sunvel_composed refuses boot: x{255}\n$");
}

TEST(LoaderProviderDeathTest, NullProviderFailsAndStillForbidsElfLoading) {
  // The leading ^ means that no guest block line comes first. The path does not exist, yet the
  // message is about the ban, so that is checked before the file is opened.
  EXPECT_EXIT(
      {
        if (qzpc_load_composed_image(nullptr) != -1) check_failed("result");
        qzpc_load_image("/nonexistent/game.elf");
      },
      testing::ExitedWithCode(2), "^qzpc: open PS2 ELF: forbidden after sunvel_composed selection\n$");
}

}  // namespace
