// The game library's formatter: conversions, flags, widths and precisions, console values
// through the kinds mask, the floating-point digits of the decimal conversion, the sinks and the
// console output path. Expected texts follow the 4.4BSD rules and the digit algorithm (rounded
// to nearest from the exact value, ties to even), not the host printf.
#include "platform/guestlib/printf.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decimal_fixture.h"
#include "fresh_process.h"
#include "platform/os/crash.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "sanitizer_skip.h"

namespace {

using decimal_fixture::set_up;

// Formats with a kinds mask into a large buffer; gives the text and checks the returned count.
std::string PK(uint32_t kinds, const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  const int n = qzpc_ee_vsnprintf(buf, sizeof buf, fmt, kinds, ap);
  va_end(ap);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << fmt;
  return buf;
}
#define P(...) PK(0, __VA_ARGS__)

struct Case {
  std::string got;
  const char* want;
};

void check(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(Printf, IntegerConversionsFlagsWidthsAndPrecisions) {
  set_up();
  const Case cases[] = {
      {P("%d|%i|%u", 42, -7, 3000000000u), "42|-7|3000000000"},
      {P("%-6d|", -42), "-42   |"},
      {P("%+05d", 42), "+0042"},
      {P("% d|% d|%+ d", 5, -5, 5), " 5|-5|+5"},
      {P("%05d|%-05d|", -3, -3), "-0003|-3   |"},
      {P("%.3d|%6.3d|%06.3d", 7, 7, 7), "007|   007|   007"},  // a precision drops "0"
      {P("%.0d|%.0x|%#.0o|%5.0d|", 0, 0, 0, 0), "||0|     |"},
      {P("%o|%#o|%#o|%#.3o", 8, 8, 0, 8), "10|010|0|010"},
      {P("%x|%X|%#x|%#X|%#x", 255, 255, 255, 255, 0), "ff|FF|0xff|0XFF|0"},
      {P("%#08x|%-#8x|", 255, 255), "0x0000ff|0xff    |"},
      {P("%+u|% x", 5u, 5u), "5|5"},                  // no sign for unsigned
      {P("%hd|%hu|%hx", 70000, 70000, 0x12345), "4464|4464|2345"},
      {P("%ld|%lld|%qd", -5000000000ll, 1ll << 40, -1ll), "-5000000000|1099511627776|-1"},
      {P("%lu|%lx|%llo", 18446744073709551615ull, 0xFEDCBA9876543210ull, 8ull), "18446744073709551615|fedcba9876543210|10"},
      {P("%D|%U|%O", -5000000000ll, 5000000000ull, 64ull), "-5000000000|5000000000|100"},
      {P("%d", -2147483647 - 1), "-2147483648"},
      {P("%*d|%-*d|%*d|", 5, 1, 4, 2, -4, 3), "    1|2   |3   |"},
      {P("%.*d|%.*d", 3, 5, -1, 5), "005|5"},
      {P("%c%c%c", 'a', 0x162, '!'), "ab!"},
      {P("%5c|%-3c|", 'x', 'y'), "    x|y  |"},
      {P("%Ld", 12), "12"},                           // L is read and ignored
  };
  check(cases, std::size(cases));
}

TEST(Printf, StringsPointersCountersAndOtherCharacters) {
  set_up();
  const char* null_text = nullptr;
  int n32 = -1;
  short n16 = -1;
  long long n64 = -1;
  const Case cases[] = {
      {P("%s|%.2s|%5s|%-5s|%05s", "abc", "abc", "ab", "ab", "ab"), "abc|ab|   ab|ab   |000ab"},
      {P("%s", null_text), "(null)"},
      {P("%.3s", "ab\0cd"), "ab"},
      {P("%p", qz_g2h(kHeapStartupBase)), "0x9acc80"},  // a host pointer prints its guest address
      {P("%p", static_cast<void*>(nullptr)), "0x0"},
      {P("%10p|%-10p|", qz_g2h(0x1234), qz_g2h(0x1234)), "    0x1234|0x1234    |"},
      {P("ab%ncd%hne%lln", &n32, &n16, &n64), "abcde"},
      {P("%y|%%|%5%|%-3%|"), "y|%|    %|%  |"},
      {P("%"), ""},
      {P("abc%"), "abc"},
      {P("%-"), ""},
  };
  check(cases, std::size(cases));
  EXPECT_EQ(n32, 2);
  EXPECT_EQ(n16, 4);
  EXPECT_EQ(n64, 5);
}

TEST(Printf, KindsMaskMarksConsoleValues) {
  set_up();
  char* text = static_cast<char*>(qz_g2h(0x7D2000));
  std::strcpy(text, "guest");
  const uint64_t g = 0x7D2000;
  // Bit 0 covers the "*" width, bit 1 the text.
  const Case cases[] = {
      {PK(1u, "%s", g), "guest"},
      {PK(1u, "%s", uint64_t{0}), "(null)"},
      {PK(2u, "%*s|", 7, g), "  guest|"},
      {PK(2u, "%s|%s", "host", g), "host|guest"},
      {PK(1u, "%p", uint64_t{0xDEADBEEF}), "0xdeadbeef"},       // printed unchanged
      {PK(1u, "%d", uint64_t{0xFFFFFFFF80000000ull}), "-2147483648"},  // cut to 32 bits
      {PK(1u, "%hd", uint64_t{70000}), "4464"},
      {PK(1u, "%u", uint64_t{0x1FFFFFFFFull}), "4294967295"},    // masked to 32 bits
      {PK(1u, "%ld", uint64_t{0x100000000ull}), "4294967296"},
  };
  check(cases, std::size(cases));
  // %n through a guest address.
  qz_guest_write32(0x7D2100, 0xFFFFFFFF);
  EXPECT_EQ(PK(1u, "abc%n%d", uint64_t{0x7D2100}, 9), "abc9");
  EXPECT_EQ(qz_guest_read32(0x7D2100), 3u);
}

TEST(Printf, FloatingPointDigitsFromTheDecimalConversion) {
  set_up();
  const Case cases[] = {
      {P("%5.2f", 3.14159), " 3.14"},
      {P("%f|%e|%g", 1.5, 1.5, 1.5), "1.500000|1.500000e+00|1.5"},
      {P("%.0f|%#.0f|%.0f|%.0f", 2.5, 2.5, 3.5, 0.5), "2|2.|4|0"},  // ties to even
      {P("%.2f|%.2f|%.2f", 0.125, 0.375, 2.675), "0.12|0.38|2.67"},
      {P("%.1f|%.3f|%.0f", 0.96, 1.0005, 0.6), "1.0|1.000|1"},  // to nearest, not toward zero
      {P("%.3e|%.5e|%E", 2.0 / 3, 1.0 / 3, 12345.678), "6.667e-01|3.33333e-01|1.234568E+04"},
      {P("%g|%g|%g", 0.0001, 0.00001, 1234567.0), "0.0001|1e-05|1.23457e+06"},
      {P("%g|%G|%g|%g", 100000.0, 1e-10, 123456.0, 0.5), "100000|1E-10|123456|0.5"},
      {P("%#g|%#.3g|%.0g|%.3g", 1.0, 2.0, 25.0, 1234.5), "1.00000|2.00|2e+01|1.23e+03"},
      {P("%f|%e|%g|%#g|%.0e|%#.0e", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
       "0.000000|0.000000e+00|0|0.00000|0e+00|0.e+00"},
      {P("%f|%+.1f|%e", -0.0, -0.0, -0.0), "-0.000000|-0.0|-0.000000e+00"},
      {P("%+.2f|% .2f|%08.2f|%-8.2f|%+08.2f", 1.0, 1.0, -1.5, 1.5, 1.5), "+1.00| 1.00|-0001.50|1.50    |+0001.50"},
      {P("%.2f|%.3f|%.2f", 0.004, 0.0005, 0.006), "0.00|0.001|0.01"},  // 0.0005 is stored above
      {P("%.10f", 0.1), "0.1000000000"},
      {P("%.20f", 0.1), "0.10000000000000000555"},
      {P("%.17g|%.17e", 0.1, 0.1), "0.10000000000000001|1.00000000000000006e-01"},
      {P("%e|%e", 1e300, 1e-300), "1.000000e+300|1.000000e-300"},
      {P("%.0f", 1e22), "10000000000000000000000"},
      {P("%.3f", 1e-7), "0.000"},
      {P("%f", 123456789.0), "123456789.000000"},
      {P("%Lf|%lf", 2.0, 2.0), "2.000000|2.000000"},
  };
  check(cases, std::size(cases));
  EXPECT_EQ(P("%.0f", 1e300).size(), 301u);
}

TEST(Printf, InfinitiesAndNaNs) {
  set_up();
  const double inf = __builtin_inf();
  const double nan = __builtin_nan("");
  const double neg_nan = -__builtin_nan("");
  const Case cases[] = {
      {P("%f|%e|%g|%E|%G", inf, inf, inf, inf, inf), "Inf|Inf|Inf|Inf|Inf"},
      {P("%f|%+f|% f", -inf, inf, inf), "-Inf|+Inf| Inf"},
      {P("%f|%e|%g|%E|%G", nan, nan, nan, nan, nan), "NaN|NaN|NaN|NaN|NaN"},
      {P("%f|%+f|% f", neg_nan, nan, neg_nan), "NaN|+NaN| NaN"},
      {P("%6f|%-6f|%.1f", inf, nan, inf), "   Inf|NaN   |Inf"},  // the precision is ignored
  };
  check(cases, std::size(cases));
}

TEST(Printf, SinksCountTruncateAndReportErrors) {
  set_up();
  char buf[16];
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(qzpf_snprintf(buf, 5, "%s", 0, "abcdefgh"), 8);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], 'z');
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(qzpf_snprintf(buf, 0, "%d", 0, 12345), 5);
  EXPECT_EQ(buf[0], 'z');  // capacity 0 stores nothing
  EXPECT_EQ(qzpf_snprintf(nullptr, 0, "%d", 0, 12345), 5);
  EXPECT_EQ(qzpf_sprintf(buf, "v%03d%03d.afs", 0, 7, 42), 11);
  EXPECT_STREQ(buf, "v007042.afs");
  EXPECT_EQ(qzpc_ee_snprintf(buf, sizeof buf, "%x", 48879), 4);
  EXPECT_STREQ(buf, "beef");
  EXPECT_EQ(func_00523ac8(buf, "%s-%d", "n", 5), 3);
  EXPECT_STREQ(buf, "n-5");

  // A stream that refuses writes: the call still formats and reports -1.
  FILE* ro = fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(qzpf_fprintf(ro, "%d", 0, 5), -1);
  fclose(ro);
  FILE* tmp = tmpfile();
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(qzpf_fprintf(tmp, "%s=%5.1f\n", 0, "x", 2.25), 8);
  rewind(tmp);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, tmp), nullptr);
  EXPECT_STREQ(line, "x=  2.2\n");
  fclose(tmp);
}

// vsprintf through a va_list that the caller formats twice.
int twice(char* a, char* b, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = func_005288c8(a, fmt, ap);
  va_end(ap);
  va_start(ap, fmt);
  func_005288c8(b, fmt, ap);
  va_end(ap);
  return n;
}

TEST(Printf, VsprintfReadsTheCallersList) {
  set_up();
  char a[64], b[64];
  EXPECT_EQ(twice(a, b, "%d %s %.1f %c", 3, "x", 0.25, 'q'), 9);
  EXPECT_STREQ(a, "3 x 0.2 q");
  EXPECT_STREQ(b, a);
}

// Runs `body` in a freshly started copy of this binary with standard output in a file, and
// writes what it printed to standard error for the death-test matcher.
void capture_stdout_then_exit(void (*body)()) {
  fflush(stdout);
  FILE* out = tmpfile();
  if (!out) _exit(2);
  dup2(fileno(out), STDOUT_FILENO);
  body();
  fflush(stdout);
  rewind(out);
  char text[4096];
  const size_t n = fread(text, 1, sizeof text, out);
  fprintf(stderr, "<%.*s>", static_cast<int>(n), text);
  _exit(0);
}

void flip_lines() {
  setenv("QZPC_TTY_FLIP", "1", 1);
  set_up();
  func_00505e48("a");
  func_00505e48("b\n");
  func_00505e48("c\nd");
  func_00505e48("%s\n", "e");
}

void plain_lines() {
  setenv("QZPC_TTY_FLIP", "0", 1);
  set_up();
  func_00505e48("a");
  func_00505e48("b %d\n", 5);
}

void unprefixed_vprintf() {
  setenv("QZPC_TTY_FLIP", "1", 1);
  set_up();
  func_00505e48("x\n");
  struct Call {
    static void run(const char* fmt, ...) {
      va_list ap;
      va_start(ap, fmt);
      qzonly_func_00446e88(fmt, ap);
      va_end(ap);
    }
  };
  Call::run("y%d\n", 1);
}

void long_line() {
  setenv("QZPC_TTY_FLIP", "yes", 1);
  set_up();
  fflush(stdout);
  FILE* out = tmpfile();
  if (!out) _exit(2);
  dup2(fileno(out), STDOUT_FILENO);
  const std::string s(9000, 'q');
  const int n = func_00505e48("%s", s.c_str());
  fflush(stdout);  // the line is unfinished: standard output still holds its end
  rewind(out);
  std::string text(10000, 0);
  text.resize(fread(text.data(), 1, text.size(), out));
  const size_t qs = text.size() >= 5 ? text.find_first_not_of('q', 5) : 0;
  fprintf(stderr, "count %d, %zu characters after <%.5s>, then %s", n, text.size() - 5, text.c_str(),
          qs == std::string::npos ? "the end" : "more");
  _exit(0);
}

TEST(PrintfConsole, FramePrefixAtEachLineStart) {
  FreshProcess fresh;
  EXPECT_EXIT(capture_stdout_then_exit(flip_lines), ::testing::ExitedWithCode(0),
              "^<\\[f0\\] ab\n\\[f0\\] c\n\\[f0\\] de\n>$");
  EXPECT_EXIT(capture_stdout_then_exit(plain_lines), ::testing::ExitedWithCode(0), "^<ab 5\n>$");
  EXPECT_EXIT(capture_stdout_then_exit(unprefixed_vprintf), ::testing::ExitedWithCode(0),
              "^<\\[f0\\] x\ny1\n>$");
}

TEST(PrintfConsole, PrefixedOutputKeepsAtMost8191Characters) {
  FreshProcess fresh;
  // The count still tells the full length; the text is cut after 8,191 characters.
  EXPECT_EXIT(long_line(), ::testing::ExitedWithCode(0), "^count 9000, 8191 characters after <\\[f0\\] >, then the end$");
}

// Runs body in a forked child with standard output in a file; what the file holds once the child
// ended, however it ended.
std::string stdout_of_child(void (*body)(), int* exit_code = nullptr) {
  fflush(nullptr);
  FILE* out = tmpfile();
  if (!out) return "no file";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char text[256];
  const ssize_t n = pread(fileno(out), text, sizeof text, 0);
  fclose(out);
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

off_t stdout_size() {
  struct stat st {};
  return fstat(STDOUT_FILENO, &st) == 0 ? st.st_size : -1;
}

void console_fragments() {
  setenv("QZPC_TTY_FLIP", "0", 1);
  set_up();
  func_00505e48("un");
  func_00505e48("%s", "finished");
}

int gPrefixed = 0;

void lines_go_out_at_their_end() {
  setenv("QZPC_TTY_FLIP", gPrefixed ? "1" : "0", 1);
  set_up();
  func_00505e48("a");
  func_00505e48("%d", 2);
  if (stdout_size() != 0) _exit(10);  // the fragments wait for their line's end
  func_00505e48("b\n");
  const off_t line = stdout_size();
  func_00505e48("c\nd");  // a line feed inside the text sends everything written so far
  const off_t more = stdout_size();
  func_00505e48("e");
  if (stdout_size() != more) _exit(11);
  _exit(line > 0 && more > line ? 0 : 12);
}

TEST(PrintfConsole, ALineWrittenInFragmentsGoesOutAtItsEnd) {
  for (int prefixed : {0, 1}) {
    gPrefixed = prefixed;
    int code = -1;
    const std::string text = stdout_of_child(lines_go_out_at_their_end, &code);
    EXPECT_EQ(code, 0) << "prefixed " << prefixed;
    // _exit leaves stdio unflushed: what is out is what the line ends sent.
    EXPECT_EQ(text, prefixed ? "[f0] a2b\n[f0] c\n" : "a2b\nc\nd");
  }
}

TEST(PrintfConsole, AnUnfinishedLineSurvivesExitTrapStopCrashAndAbort) {
  SKIP_UNDER_SANITIZER("its crash case raises a fault on purpose, which meets the sanitizer's own handler first");
  struct Case {
    const char* how;
    void (*end)();
  };
  static int* volatile null_pointer = nullptr;
  const Case cases[] = {
      {"exit", [] { exit(0); }},
      {"trap stop",
       [] {
         unsetenv("QZPC_TRAP_CONTINUE");
         qzpc_trap_configure();
         qzpc_trap("printf test trap", 0, nullptr);
       }},
      {"crash",
       [] {
         qz_os_init();
         static volatile int read_value;
         read_value = *null_pointer;
         (void)read_value;
       }},
      {"abort",
       [] {
         qz_os_init();
         abort();
       }},
  };
  static void (*sEnd)() = nullptr;
  for (const Case& c : cases) {
    sEnd = c.end;
    const std::string text = stdout_of_child([] {
      dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);  // the reports are not under test here
      console_fragments();
      sEnd();
    });
    EXPECT_EQ(text, "unfinished") << c.how;
  }
}

}  // namespace
