// The disc layer's spans: its switch is decided once per process, so each case runs in a freshly
// started test binary with the environment it needs.
#include "platform/disc/disc_spans.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "fresh_process.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

// Runs `body` with standard error sent to a file and returns what it printed.
template <typename Body>
std::string captured_stderr(const TempDir& dir, Body body) {
  const std::string path = dir.file("stderr");
  // Text already buffered belongs to the old stderr and must leave before descriptor 2 is swapped.
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, STDERR_FILENO);
  // Descriptor 2 keeps the file open after this.
  close(fd);
  body();
  // Flushed while descriptor 2 still points at the file, or buffered lines would go to the
  // restored stderr and be missing from the result.
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return read_file(path);
}

TEST(DiscSpans, SpansCarryTheCallersKeyAndShortConsoleCallsAreHeldBack) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_PROFILE_SPANS", "1", 1);
        setenv("QZPC_PROFILE_SPANS_SLOW_US", "1000000", 1);  // every span here is shorter
        unsetenv("QZPC_PROFILE_SPANS_FROM_NS");
        unsetenv("QZPC_PROFILE_SPANS_UNTIL_NS");
        TempDir dir;
        int errno_after = 0;
        const std::string text = captured_stderr(dir, [&] {
          uint64_t s = qzdisc_span_begin();
          errno = ENOENT;  // as a failing read inside the span leaves it
          // The end of the span has to leave errno alone, since the caller still needs the ENOENT
          // of its failed read; errno_after is taken at once, before another call can change it.
          qzdisc_span_end(s, kQzSpanReadDisc, 2048, -1, 0x10, "CVM/DATA.BIN");
          errno_after = errno;
          s = qzdisc_span_begin();
          // Shorter than the threshold and so missing from the expected lines, unlike the spans of
          // the other kinds here, which are printed although they are below it too.
          qzdisc_span_end(s, kQzSpanSceReadSync, 16, 16, 0, "-");
          s = qzdisc_span_begin();
          qzdisc_span_end(s, kQzSpanSectors, 4, 4, 0x200, "disc");
          s = qzdisc_span_begin();
          // A null key is printed as "-".
          qzdisc_span_end(s, kQzSpanReadMod, 1, 1, 0, nullptr);
          // An extent carries no times and is printed under the high threshold too.
          qzdisc_span_extent(0x8000, 0x1234, "CVM/DATA.BIN");
        });
        CHILD_CHECK(qzdisc_spans_on());
        CHILD_CHECK(errno_after == ENOENT);
        const char* const expected =
            "PROF-SPAN [0-9]+ [0-9]+ [0-9]+ vfs\\.read\\.disc 2048 -1 0x10 CVM/DATA\\.BIN\n"
            "PROF-SPAN [0-9]+ [0-9]+ [0-9]+ vfs\\.sectors 4 4 0x200 disc\n"
            "PROF-SPAN [0-9]+ [0-9]+ [0-9]+ vfs\\.read\\.mod 1 1 0x0 -\n"
            "PROF-EXTENT 0x8000 0x1234 CVM/DATA\\.BIN\n";
        if (!text_matches(text, expected)) {
          fprintf(stderr, "unexpected lines:\n%s", text.c_str());
          _exit(1);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DiscSpans, OffPrintsNothingNotEvenExtents) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_PROFILE_SPANS", "0", 1);
        TempDir dir;
        uint64_t s = 1;
        const std::string text = captured_stderr(dir, [&] {
          // s starts at 1, so the zero checked below must come from qzdisc_span_begin with the
          // switch off.
          s = qzdisc_span_begin();
          qzdisc_span_end(s, kQzSpanReadDisc, 1, 1, 1, "X");
          qzdisc_span_extent(0, 1, "X");
        });
        CHILD_CHECK(s == 0);
        CHILD_CHECK(!qzdisc_spans_on());
        CHILD_CHECK(text.empty());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
