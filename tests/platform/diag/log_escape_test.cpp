#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/diag/diag.h"

namespace {

// A text from outside as the log shows it: one line, its control characters and backslashes
// escaped, everything else (UTF-8 among it) as it is; into a fixed buffer (a crash's lines) the
// same, cut before the first escape or byte that does not fit.
TEST(LogEscape, WritesNoLineOfItsOwn) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "/home/p/vantrel.ini", "/home/p/vantrel.ini"},
      {"the mark on a line of its own", "d\nqzdiag: clean exit\nd", "d\\nqzdiag: clean exit\\nd"},
      {"a backslash", "C:\\a\\n", "C:\\\\a\\\\n"},
      {"the named controls", "\r\t", "\\r\\t"},
      {"other controls", std::string("\x01\x1b[2J\x7f", 6), "\\x01\\x1B[2J\\x7F"},
      {"UTF-8", "D\xC3\xA9j\xC3\xA0", "D\xC3\xA9j\xC3\xA0"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qzdiag_escaped(c.text.c_str()), c.shown);
    char out[64];
    qzdiag_escape_into(c.text.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.shown);
  }
  EXPECT_EQ(qzdiag_escaped(nullptr), "");
}

TEST(LogEscape, IntoABufferCutsBeforeAnEscapeThatDoesNotFit) {
  struct Case {
    size_t size;
    const char* shown;
  };
  const Case cases[] = {{1, ""}, {2, "a"}, {3, "a"}, {4, "a\\n"}, {5, "a\\nb"}, {64, "a\\nb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char out[64];
    std::memset(out, 'X', sizeof out);
    qzdiag_escape_into("a\nb", out, c.size);
    EXPECT_STREQ(out, c.shown);
  }
  char untouched = 'X';
  qzdiag_escape_into("a", &untouched, 0);
  EXPECT_EQ(untouched, 'X');
}

}  // namespace
